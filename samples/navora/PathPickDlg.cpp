/*
 * Turns a click into a ray from the main camera, casts it at the navigation mesh and keeps the hit
 * as the start or end of the path. The ray is built in engine units, scaled to kit units for the
 * cast, and the hit is scaled back before it is stored. The world comes from a replaceable
 * function, and an end point changes only after a successful cast.
 */
#include "PathPickDlg.h"

#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>

#include <Orvex/Engine/Orvex.h>
#include <Orvex/vZentov/vZentovAi.h>
#include <Orvex/vZentov/vZentovPhysics.h>

V_IMPLEMENT_TYPE(PathPickDlg, VDialog, Orvex::GetEngineModule());

namespace
{
    zvaiWorld* aiModuleWorld()
    {
        vZentovAiModule* ai = vZentovAiModule::GetInstance();
        return ai ? static_cast<zvaiWorld*>(ai->GetAiWorld()) : nullptr;
    }

    // Shared by all dialogs and read at each click, so a replacement takes effect from the next
    // click on.
    PathPickDlg::WorldSource s_worldSource = &aiModuleWorld;
} // namespace

PathPickDlg::PathPickDlg() : m_vStartPoint(-500.0f, -500.0f, 0.0f), m_vEndPoint(500.0f, 500.0f, 0.0f) {}

PathPickDlg::~PathPickDlg() = default;

void PathPickDlg::setWorldSource(WorldSource source)
{
    s_worldSource = source ? source : &aiModuleWorld;
}

void PathPickDlg::OnSetFocus(bool)
{
    VCursor* cursor = GetMenuManager()->LoadCursorResource("GUI/mouseNorm.TGA", nullptr);
    if (cursor != m_spCursor)
    {
        m_spCursor = cursor;
    }
}

VCursor* PathPickDlg::GetCurrentCursor(VGUIUserInfo_t&)
{
    return m_spCursor;
}

void PathPickDlg::OnClick(VMenuEventDataObject* event)
{
    VDialog::OnClick(event);
    VGUIMainContext* context = GetContext();
    if (!event || !context)
    {
        return;
    }
    // Counted before the world lookup, so a click that finds no world, no mediator or no mesh
    // raises this count but not m_iPicks.
    ++m_iClicks;
    const VGUIUserInfo_t& user = context->GetUser(0);
    zvvVec3 direction;
    Orvex::Contexts.GetCurrentContext()->GetTraceDirFromScreenPos(user.m_fMouseX, user.m_fMouseY, direction,
                                                                  PICK_RANGE);
    const zvvVec3 camera = Orvex::Camera.GetMainCamera()->GetPosition();
    const float s = vZentovConversionUtils::m_cachedOrvex2ZentovScale;
    // direction is added as it stands, so it has to carry the full PICK_RANGE length already.
    const zvvVec3 to = camera + direction;
    zvaiWorld* world = s_worldSource();
    zvaiDynamicNavMeshQueryMediator* mediator = world ? world->getDynamicQueryMediator() : nullptr;
    if (!mediator)
    {
        return;
    }
    zvaiNavMeshQueryMediator::RaycastInput input;
    input.m_filterInfo = 0;
    input.m_layerMask = 0xFFFFFFFFu;
    input.m_userData = 0;
    input.m_instance = ZV_NULL;
    input.m_localToWorldTransform = ZV_NULL;
    input.m_from.set(camera.x * s, camera.y * s, camera.z * s, 0.0f);
    input.m_to.set(to.x * s, to.y * s, to.z * s, 0.0f);
    zvaiNavMeshQueryMediator::HitDetails hit;
    hit.m_hitFraction = zvSimdReal(-1.0f);
    hit.m_hitFaceKey = ZVAI_INVALID_PACKED_KEY;
    if (!mediator->castRay(input, hit))
    {
        return;
    }
    zvVector4f point;
    // The fraction runs from 0 at the camera to 1 at the end of the range: with a range of 10000,
    // 0.25 lies 2500 engine units out.
    point.setInterpolate(input.m_from, input.m_to, hit.m_hitFraction);
    const float back = vZentovConversionUtils::m_cachedZentov2OrvexScale;
    const zvvVec3 picked(point.getComponent<0>() * back, point.getComponent<1>() * back,
                         point.getComponent<2>() * back);
    ++m_iPicks;
    if (event->m_iButtons & 1)
    {
        m_vStartPoint = picked;
    }
    else
    {
        m_vEndPoint = picked;
    }
}
