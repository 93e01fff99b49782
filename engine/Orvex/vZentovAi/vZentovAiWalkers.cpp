#include <Orvex/vZentovAi/vZentovAiWalkers.h>

#include <Orvex/Engine/Orvex.h>
#include <Orvex/vZentov/vZentovPhysics.h>
#include <Orvex/vZentovAi/vZentovAi.h>
#include <Orvex/vZentovAi/vZentovAiDisplay.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringInput.h>
#include <Ai/Pathfinding/Character/Utilities/zvaiCharacterUtil.h>
#include <Ai/Pathfinding/Character/Utilities/zvaiEdgePathFollowUtil.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Character/zvaiEdgePath.h>
#include <Ai/Pathfinding/Character/zvaiEdgePathSteeringUtil.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
    constexpr float TO_KIT = vZentovConversionUtils::m_cachedOrvex2ZentovScale;
    /// How near (metres) the free place beside the walkers that arrived on a goal before it a walker makes for
    /// counts as there.
    constexpr zvReal PLACE_REACHED = 0.1f;
    /// Fewest steps between two requests of one walker.
    constexpr int REPLAN_INTERVAL = 15;
    /// Speed shed per second on the way into the goal, m/s^2.
    constexpr float GOAL_DECELERATION = 1.5f;
    /// How near (metres) a walker comes to a jump's or drop-down's edge before it goes over.
    constexpr float USER_EDGE_REACH = 0.2f;

    vZentovAiWalkers* s_live = nullptr;

    /// Distance across the floor (x, y), the way the goal's circle is measured.
    zvReal planarDistance(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f d;
        d.setSub(a, b);
        d.setComponent<2>(0.0f);
        return d.length<3>().getReal();
    }

    /// The generated mesh links a floor edge to the side of a ramp or step above it (up to half a metre
    /// higher): the vertical ray must reach that face, or a walker crossing the link is pulled back onto
    /// the floor's edge and stays there.
    zvaiCharacterUtil::ProjectToMeshSettings projectionSettings()
    {
        zvaiCharacterUtil::ProjectToMeshSettings settings;
        settings.m_verticalRayExtent.setAll(0.75f);
        return settings;
    }
} // namespace

/// One walker's character, path and where it is along it.
struct vZentovAiFollower : public zvaiPathRequestInfoOwner
{
    bool prepareNavMeshPathRequest(zvaiNavMeshPathRequestInfo&) override { return true; }
    void prepareVolumePathRequest(zvaiNavVolumePathRequestInfo&) override {}

    vZentovAiCharacter* m_component = nullptr;
    zvaiCharacter* m_character = nullptr;
    zvaiEdgePath* m_path = nullptr;
    zvaiEdgePath::TraversalState m_state;
    bool m_wantsPath = false;
    bool m_pending = false;
    /// Steps since its last request.
    int m_sinceRequest = REPLAN_INTERVAL;
    float m_speed = 1.5f; ///< m/s
    /// No loaded section holds its face: it stands and asks for nothing.
    bool m_offMesh = false;
};

vZentovAiWalkers::vZentovAiWalkers(zvaiWorld* world) : zvaiBehavior(world)
{
    m_goal.setZero();
    m_properties = new zvaiAvoidanceProperties();
    m_properties->m_localSensorAabb = zvAabb(zvVector4f(-3, -3, -1), zvVector4f(3, 3, 1));
    // Boundaries flooded from a walker's face stop it dead on the ramp's side edge, where the mesh links
    // the ramp's side to the floor below; those of its face's neighbours keep it off walls all the same.
    m_properties->m_nearbyBoundariesSearchType = zvaiAvoidanceProperties::SEARCH_NEIGHBORS;
    world->addListener(this);
    s_live = this;
}

vZentovAiWalkers::~vZentovAiWalkers()
{
    if (s_live == this)
    {
        s_live = nullptr;
    }
    m_world->removeListener(this);
    while (!m_followers.empty())
    {
        drop(m_followers.back()->m_component);
    }
    m_properties->removeReference();
}

void vZentovAiWalkers::Forget(vZentovAiCharacter* component)
{
    if (s_live)
    {
        s_live->drop(component);
    }
}

void vZentovAiWalkers::drop(vZentovAiCharacter* component)
{
    for (size_t i = 0; i < m_followers.size(); ++i)
    {
        vZentovAiFollower* f = m_followers[i];
        if (f->m_component != component)
        {
            continue;
        }
        m_world->cancelRequestedPath(f);
        if (f->m_path)
        {
            f->m_path->removeReference();
        }
        f->m_character->removeReference();
        component->m_pCharacter = nullptr;
        component->m_eState = vZentovAiCharacter::STATE_IDLE;
        delete f;
        m_followers.erase(m_followers.begin() + std::ptrdiff_t(i));
        return;
    }
}

void vZentovAiWalkers::adopt(vZentovAiCharacter* component)
{
    OrvObject3D_cl* owner = component->GetOwner();
    const zvvVec3 p = owner->GetPosition();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !(component->Radius > 0.0f) ||
        !(component->Speed > 0.0f) || !std::isfinite(component->Radius) || !std::isfinite(component->Speed))
    {
        return;
    }
    zvaiCharacter::Cinfo cinfo;
    cinfo.m_initialPosition = zvVector4f(p.x * TO_KIT, p.y * TO_KIT, p.z * TO_KIT);
    cinfo.m_up = m_world->m_up;
    cinfo.m_radius = component->Radius * TO_KIT;
    cinfo.m_desiredSpeed = component->Speed * TO_KIT;
    cinfo.m_avoidanceProperties = m_properties;
    vZentovAiFollower* f = new vZentovAiFollower();
    f->m_component = component;
    f->m_character = new zvaiCharacter(cinfo);
    f->m_speed = component->Speed * TO_KIT;
    f->m_wantsPath = m_hasGoal;
    m_world->updateCharacterFace(*f->m_character);
    if (f->m_character->getCurrentNavMeshFace() == ZVAI_INVALID_PACKED_KEY && m_world->m_streamingCollection)
    {
        // The mesh is eroded by the walkers' radius: a walker placed nearer a wall than that starts from
        // the closest point left on the mesh.
        zvaiNavMeshQueryMediator::QueryInputBase query;
        zvaiCharacterUtil::GetFaceForPathfindingSettings settings;
        zvVector4f onMesh;
        if (zvaiCharacterUtil::getFaceForPath(*m_world->m_streamingCollection, cinfo.m_initialPosition, m_world->m_up,
                                              *m_world->getDynamicQueryMediator(), query, settings,
                                              onMesh) != ZVAI_INVALID_PACKED_KEY)
        {
            f->m_character->setPosition(onMesh);
            m_world->updateCharacterFace(*f->m_character);
        }
    }
    f->m_offMesh = f->m_character->getCurrentNavMeshFace() == ZVAI_INVALID_PACKED_KEY;
    component->m_pCharacter = f->m_character;
    component->m_eState = f->m_offMesh ? vZentovAiCharacter::STATE_OFFMESH : vZentovAiCharacter::STATE_IDLE;
    m_followers.push_back(f);
}

void vZentovAiWalkers::setGoal(const zvVector4f& goal)
{
    if (m_hasGoal && goal.allExactlyEqual<3>(m_goal))
    {
        return;
    }
    m_goal = goal;
    m_hasGoal = true;
    m_goalCounted = false;
    for (vZentovAiFollower* f : m_followers)
    {
        f->m_wantsPath = true;
        f->m_sinceRequest = REPLAN_INTERVAL;
        if (!f->m_offMesh)
        {
            f->m_component->m_eState = vZentovAiCharacter::STATE_WALK;
        }
    }
}

void vZentovAiWalkers::replan(vZentovAiFollower& f) const
{
    if (f.m_component->m_eState != vZentovAiCharacter::STATE_ARRIVED && m_hasGoal)
    {
        f.m_wantsPath = true;
        f.m_sinceRequest = REPLAN_INTERVAL;
    }
}

void vZentovAiWalkers::dynamicNavMeshModifiedCallback(zvaiWorld::NavMeshModifiedCallbackContext&)
{
    // A cut or restored face may lie on any walker's corridor: every walker still on its way asks again.
    for (vZentovAiFollower* f : m_followers)
    {
        replan(*f);
    }
}

void vZentovAiWalkers::navMeshInstanceLoadedCallback(zvaiWorld*, const zvaiNavMeshInstance*,
                                                     const zvaiNavMeshQueryMediator*, const zvaiDirectedGraphInstance*)
{
    for (vZentovAiFollower* f : m_followers)
    {
        replan(*f);
    }
}

void vZentovAiWalkers::navMeshInstanceUnloadedCallback(zvaiWorld*, const zvaiNavMeshInstance* instance,
                                                       const zvaiDirectedGraphInstance*)
{
    const int leaving = instance->getRuntimeId();
    for (vZentovAiFollower* f : m_followers)
    {
        m_world->cancelRequestedPath(f);
        f->m_pending = false;
        if (f->m_path)
        {
            f->m_path->removeReference();
            f->m_path = nullptr;
        }
        const zvaiPackedKey face = f->m_character->getCurrentNavMeshFace();
        if (face != ZVAI_INVALID_PACKED_KEY && int(zvaiGetRuntimeIdFromPacked(face)) == leaving)
        {
            f->m_character->setCurrentNavMeshFace(ZVAI_INVALID_PACKED_KEY);
            f->m_offMesh = true;
            f->m_component->m_eState = vZentovAiCharacter::STATE_OFFMESH;
        }
        replan(*f);
    }
}

void vZentovAiWalkers::requestPaths()
{
    for (vZentovAiFollower* f : m_followers)
    {
        ++f->m_sinceRequest;
        if (!f->m_wantsPath || f->m_pending || f->m_offMesh || (f->m_path && f->m_sinceRequest < REPLAN_INTERVAL))
        {
            continue;
        }
        zvaiPathfindingUtil::FindPathInput* input =
            zvaiEdgePathFollowUtil::createRequestInput(*m_world, *f->m_character, m_goal);
        if (input == ZV_NULL)
        {
            // The heap refused the request (said by the kit): the follower still wants its path and asks again.
            continue;
        }
        input->m_agentInfo.m_diameter = 2.0f * clearance(*f->m_character);
        // Refused its place in the queue (said by the world), the follower asks again on the next frame.
        if (m_world->requestPath(f, input, 0) == ZV_SUCCESS)
        {
            f->m_wantsPath = false;
            f->m_pending = true;
            f->m_sinceRequest = 0;
            ++f->m_component->m_iPathRequests;
        }
        input->removeReference();
    }
}

zvReal vZentovAiClearance(const zvaiWorld& world, zvaiPackedKey face, zvReal radius)
{
    return zvMax2(zvReal(0),
                  radius - (face == ZVAI_INVALID_PACKED_KEY ? zvReal(0) : world.getErosionRadiusForFace(face)));
}

zvReal vZentovAiWalkers::clearance(const zvaiCharacter& character) const
{
    return vZentovAiClearance(*m_world, character.getCurrentNavMeshFace(), character.getRadius());
}

void vZentovAiWalkers::navMeshPathRequestProcessedCallback(zvaiNavMeshPathRequestInfo& request)
{
    vZentovAiFollower* f = static_cast<vZentovAiFollower*>(request.m_owner);
    f->m_pending = false;
    // The corridor keeps the character's own radius from its edges (the edge path needs one above 0);
    // the search asked only for the clearance the eroded mesh had not given.
    const zvReal radius = f->m_character->getRadius();
    zvaiEdgePath* path =
        zvaiEdgePathFollowUtil::createEdgePath(*m_world, request, radius, radius, radius, m_world->m_up);
    if (!path)
    {
        f->m_component->m_eState = vZentovAiCharacter::STATE_NOPATH;
        return;
    }
    if (f->m_path)
    {
        f->m_path->removeReference();
    }
    f->m_path = path;
    f->m_state = path->initTraversalState();
    if (f->m_component->m_eState != vZentovAiCharacter::STATE_ARRIVED)
    {
        f->m_component->m_eState = vZentovAiCharacter::STATE_WALK;
    }
}

int vZentovAiWalkers::calcVelocities(zvReal, zvaiLocalSteeringInput* outputs, int outputsBufferSize)
{
    const int n = zvMin2(int(m_followers.size()), outputsBufferSize);
    // The mesh and the arrived walkers hold still for the step's searches: what was asked of the mesh and the
    // places beside the arrived walkers are worked out once for all walkers.
    m_places.m_arrived.clear();
    for (size_t k = 0; k < m_followers.size(); ++k)
    {
        if (m_followers[k]->m_component->m_eState == vZentovAiCharacter::STATE_ARRIVED)
        {
            m_places.m_arrived.push_back(int(k));
        }
    }
    m_places.m_built = false;
    m_places.m_onMesh.clear();
    for (int i = 0; i < n; ++i)
    {
        vZentovAiFollower& f = *m_followers[size_t(i)];
        const zvaiCharacter& c = *f.m_character;
        zvaiLocalSteeringInput& input = outputs[i];
        zvaiEdgePathFollowUtil::initSteeringInput(c, input);
        if (!m_hasGoal || f.m_path == ZV_NULL)
        {
            continue;
        }
        const zvReal goalDistance = planarDistance(m_goal, c.getPosition());
        // Walkers that arrived first may stand on the goal: this one makes for a free place beside them, where
        // it pressed on to the goal itself and circled them or stood pressing for ever, and standing there it
        // has arrived with them. The place is looked for only where it decides something.
        zvVector4f place;
        bool searched = false;
        bool covered = false;
        zvReal placeDistance = goalDistance;
        const auto search = [&]()
        {
            if (!searched)
            {
                searched = true;
                covered = freePlace(i, place);
                placeDistance = covered ? planarDistance(place, c.getPosition()) : goalDistance;
            }
            return covered;
        };
        const auto atPlace = [&]() { return mayStandAtPlace(i) && search() && placeDistance < PLACE_REACHED; };
        if (goalDistance < ARRIVAL_DISTANCE || atPlace())
        {
            if (f.m_component->m_eState != vZentovAiCharacter::STATE_ARRIVED)
            {
                f.m_component->m_eState = vZentovAiCharacter::STATE_ARRIVED;
                m_places.m_arrived.insert(std::lower_bound(m_places.m_arrived.begin(), m_places.m_arrived.end(), i), i);
                m_places.m_built = false;
            }
        }
        // An arrived walker still closes in to half the arrival distance, so that it does not stand on
        // the rim of the goal's circle in the way of those behind it.
        const vZentovAiCharacter::State state = f.m_component->m_eState;
        if (state != vZentovAiCharacter::STATE_WALK &&
            (state != vZentovAiCharacter::STATE_ARRIVED || goalDistance < 0.5f * ARRIVAL_DISTANCE || atPlace()))
        {
            continue;
        }
        if (zvaiEdgePathFollowUtil::steer(*m_world, *f.m_path, f.m_state, c, goalDistance, f.m_speed, GOAL_DECELERATION,
                                          input))
        {
            f.m_wantsPath = true;
        }
        // With the goal in plain view (the local goal is the goal itself) the way to the free place is straight.
        if (std::fabs(input.m_distToLocalGoal - goalDistance) < 0.01f && search() && placeDistance > 0.0f)
        {
            bool limited;
            const zvReal speed = zvaiEdgePathSteeringUtil::calcReachableSpeed(placeDistance, f.m_speed, 0.0f,
                                                                              GOAL_DECELERATION, limited);
            zvVector4f toPlace;
            toPlace.setSub(place, c.getPosition());
            toPlace.setComponent<2>(0.0f);
            input.m_desiredVelocity.setMul(toPlace, zvSimdReal(speed / placeDistance));
            input.m_distToLocalGoal = placeDistance;
        }
    }
    return n;
}

size_t vZentovAiWalkers::PlaceSearch::KeyHash::operator()(const Key& k) const
{
    size_t h = 1469598103934665603ull;
    const auto mix = [&](zvUint64 v) { h = (h ^ size_t(v)) * 1099511628211ull; };
    mix(k.m_x);
    mix(k.m_y);
    mix(k.m_filterInfo);
    mix(k.m_layer);
    mix(zvUint64(k.m_userData));
    mix(zvUint64(reinterpret_cast<zvUlong>(k.m_hitFilter)));
    return h;
}

bool vZentovAiWalkers::project(const zvaiCharacter& c, zvReal x, zvReal y, zvVector4f& onMesh) const
{
    PlaceSearch::Key key;
    std::memcpy(&key.m_x, &x, sizeof(x));
    std::memcpy(&key.m_y, &y, sizeof(y));
    key.m_filterInfo = c.getAgentFilterInfo();
    key.m_layer = c.getLayer();
    key.m_userData = c.m_userData;
    key.m_hitFilter = c.getHitFilter();
    const auto known = m_places.m_onMesh.find(key);
    if (known != m_places.m_onMesh.end())
    {
        onMesh = known->second.m_point;
        return known->second.m_onMesh;
    }
    ++m_places.m_meshQueries;
    zvaiNavMeshQueryMediator::QueryInputBase query;
    zvaiCharacterUtil::setupQueryInput(c, query);
    const zvaiCharacterUtil::GetFaceForPathfindingSettings settings;
    const bool found = zvaiCharacterUtil::getFaceForPath(
                           *m_world->m_streamingCollection, zvVector4f(x, y, m_goal.getComponent<2>()), m_world->m_up,
                           *m_world->getDynamicQueryMediator(), query, settings, onMesh) != ZVAI_INVALID_PACKED_KEY;
    m_places.m_onMesh.emplace(key, PlaceSearch::Projection{onMesh, found});
    return found;
}

void vZentovAiWalkers::buildPlaces(const zvaiCharacter& c) const
{
    PlaceSearch& s = m_places;
    const zvReal radius = c.getRadius();
    if (s.m_built && s.m_radius == radius && s.m_filterInfo == c.getAgentFilterInfo() && s.m_layer == c.getLayer() &&
        s.m_userData == c.m_userData && s.m_hitFilter == c.getHitFilter())
    {
        return;
    }
    s.m_built = true;
    s.m_radius = radius;
    s.m_filterInfo = c.getAgentFilterInfo();
    s.m_layer = c.getLayer();
    s.m_userData = c.m_userData;
    s.m_hitFilter = c.getHitFilter();
    s.m_candidates.clear();
    s.m_anyOnGoal = false;
    s.m_min.setAll(std::numeric_limits<zvReal>::max());
    s.m_max.setAll(-std::numeric_limits<zvReal>::max());
    const auto keep = [&](int a, int b, zvReal x, zvReal y)
    {
        zvVector4f onMesh;
        if (project(c, x, y, onMesh))
        {
            // Which arrived walkers' discs the walker's would overlap there: for all but one of them, none.
            int blockers = 0, blocker = -1;
            for (int k : s.m_arrived)
            {
                const zvaiCharacter* o = m_followers[size_t(k)]->m_character;
                if (planarDistance(onMesh, o->getPosition()) < radius + o->getRadius() - 0.001f)
                {
                    blocker = k;
                    if (++blockers > 1)
                    {
                        break;
                    }
                }
            }
            s.m_candidates.push_back({onMesh, a, b, blockers, blocker});
            s.m_min.setMin(s.m_min, onMesh);
            s.m_max.setMax(s.m_max, onMesh);
        }
    };
    // A free place nearest the goal touches one arrived walker, on its side towards the goal, or two, in the
    // pocket between them. The order is the search's, whose first of equal places wins.
    const zvReal gx = m_goal.getComponent<0>(), gy = m_goal.getComponent<1>();
    const std::vector<int>& arrived = s.m_arrived;
    for (size_t ia = 0; ia < arrived.size(); ++ia)
    {
        const zvaiCharacter* oa = m_followers[size_t(arrived[ia])]->m_character;
        const zvReal ax = oa->getPosition().getComponent<0>(), ay = oa->getPosition().getComponent<1>();
        zvReal ux = gx - ax, uy = gy - ay, u = std::sqrt(ux * ux + uy * uy);
        const zvReal ra = radius + oa->getRadius();
        if (!(u > 1e-4f))
        {
            // On the goal itself: the side each walker comes from, worked out for each.
            zvVector4f none;
            none.setZero();
            s.m_candidates.push_back({none, arrived[ia], ON_GOAL, 0, -1});
            s.m_anyOnGoal = true;
        }
        else
        {
            keep(arrived[ia], -1, ax + ux * (ra / u), ay + uy * (ra / u));
        }
        for (size_t ib = ia + 1; ib < arrived.size(); ++ib)
        {
            const zvaiCharacter* ob = m_followers[size_t(arrived[ib])]->m_character;
            const zvReal bx = ob->getPosition().getComponent<0>(), by = ob->getPosition().getComponent<1>();
            const zvReal rb = radius + ob->getRadius(), dx = bx - ax, dy = by - ay, d = std::sqrt(dx * dx + dy * dy);
            if (!(d > 1e-4f) || d > ra + rb || d < std::fabs(ra - rb))
            {
                continue;
            }
            const zvReal along = (ra * ra - rb * rb + d * d) / (2.0f * d);
            const zvReal h = std::sqrt(zvMax2(zvReal(0), ra * ra - along * along));
            const zvReal mx = ax + dx * (along / d), my = ay + dy * (along / d);
            keep(arrived[ia], arrived[ib], mx - dy * (h / d), my + dx * (h / d));
            keep(arrived[ia], arrived[ib], mx + dy * (h / d), my - dx * (h / d));
        }
    }
}

bool vZentovAiWalkers::goalCovered(int index) const
{
    const zvaiCharacter& c = *m_followers[size_t(index)]->m_character;
    for (int k : m_places.m_arrived)
    {
        const zvaiCharacter* o = m_followers[size_t(k)]->m_character;
        if (k != index && planarDistance(m_goal, o->getPosition()) < c.getRadius() + o->getRadius() - 0.001f)
        {
            return true;
        }
    }
    return false;
}

bool vZentovAiWalkers::mayStandAtPlace(int index) const
{
    // Without a covered goal there are no places, and the mesh need not be asked for them.
    if (!m_world->m_streamingCollection || !m_world->getDynamicQueryMediator() || !goalCovered(index))
    {
        return false;
    }
    const zvaiCharacter& c = *m_followers[size_t(index)]->m_character;
    buildPlaces(c);
    if (m_places.m_anyOnGoal)
    {
        return true;
    }
    // Farther than the place's reach from every candidate, it stands at none (the margin covers rounding).
    const zvReal margin = PLACE_REACHED + 0.01f;
    const zvReal x = c.getPosition().getComponent<0>(), y = c.getPosition().getComponent<1>();
    return x > m_places.m_min.getComponent<0>() - margin && x < m_places.m_max.getComponent<0>() + margin &&
           y > m_places.m_min.getComponent<1>() - margin && y < m_places.m_max.getComponent<1>() + margin;
}

bool vZentovAiWalkers::freePlace(int index, zvVector4f& place) const
{
    const zvaiCharacter& c = *m_followers[size_t(index)]->m_character;
    const std::vector<int>& arrived = m_places.m_arrived;
    // Where the walker's disc overlaps no arrived walker's.
    const auto isFree = [&](const zvVector4f& p)
    {
        for (int k : arrived)
        {
            const zvaiCharacter* o = m_followers[size_t(k)]->m_character;
            if (k != index && planarDistance(p, o->getPosition()) < c.getRadius() + o->getRadius() - 0.001f)
            {
                return false;
            }
        }
        return true;
    };
    if (!goalCovered(index))
    {
        return false;
    }
    // A place off the mesh (in a wall, or on the mesh's eroded rim) is taken at the mesh's nearest point.
    if (!m_world->m_streamingCollection || !m_world->getDynamicQueryMediator())
    {
        return false;
    }
    buildPlaces(c);
    // Of the places from which the walker has arrived, the nearest to it, so that it need not go round the
    // others; else the nearest to the goal.
    const zvReal within = ARRIVAL_DISTANCE - PLACE_REACHED;
    bool inside = false;
    zvReal best = std::numeric_limits<zvReal>::max();
    bool found = false;
    for (const PlaceSearch::Candidate& candidate : m_places.m_candidates)
    {
        if (candidate.m_a == index || candidate.m_b == index)
        {
            continue;
        }
        zvVector4f onMesh = candidate.m_place;
        if (candidate.m_b == ON_GOAL)
        {
            const zvaiCharacter* oa = m_followers[size_t(candidate.m_a)]->m_character;
            const zvReal ax = oa->getPosition().getComponent<0>(), ay = oa->getPosition().getComponent<1>();
            const zvReal ux = c.getPosition().getComponent<0>() - ax, uy = c.getPosition().getComponent<1>() - ay;
            const zvReal u = std::sqrt(ux * ux + uy * uy);
            const zvReal ra = c.getRadius() + oa->getRadius();
            if (!(u > 1e-4f) || !project(c, ax + ux * (ra / u), ay + uy * (ra / u), onMesh))
            {
                continue;
            }
        }
        if (candidate.m_b == ON_GOAL
                ? !isFree(onMesh)
                : candidate.m_blockers > 1 || (candidate.m_blockers == 1 && candidate.m_blocker != index))
        {
            continue;
        }
        const zvReal d = planarDistance(onMesh, m_goal);
        const bool in = d < within;
        const zvReal cost = in ? planarDistance(onMesh, c.getPosition()) : d;
        if ((in && !inside) || (in == inside && cost < best))
        {
            inside = in;
            best = cost;
            place = onMesh;
            found = true;
        }
    }
    return found;
}

int vZentovAiWalkers::getNumCharacters() const
{
    return int(m_followers.size());
}

zvaiCharacter* vZentovAiWalkers::getCharacter(int index) const
{
    return m_followers[size_t(index)]->m_character;
}

void vZentovAiWalkers::getCharacters(zvArray<zvaiCharacter*>& charactersOut) const
{
    for (const vZentovAiFollower* f : m_followers)
    {
        charactersOut.pushBack(f->m_character);
    }
}

void vZentovAiWalkers::step(float dt, zvTaskQueue* queue, zvCpuThreadPool* pool)
{
    for (OrvBaseEntity_cl* entity : Orvex::Game.GetEntities())
    {
        vZentovAiCharacter* component = entity->GetComponentOfType<vZentovAiCharacter>();
        if (component && !component->m_pCharacter)
        {
            adopt(component);
        }
    }
    requestPaths();
    if (pool)
    {
        m_world->stepPathSearchesMT(queue, pool);
    }
    else
    {
        m_world->stepPathSearches();
    }
    if (m_followers.empty())
    {
        return;
    }
    zvArray<zvaiCharacter*> characters;
    getCharacters(characters);
    zvArray<zvaiBehavior*> behaviors;
    behaviors.pushBack(this);
    m_world->stepCharacters(dt, characters, behaviors, pool ? queue : ZV_NULL, pool);
    zvaiCharacterUtil::integrateMotionAndProjectToMesh(zvSimdReal(dt), *m_world, characters.begin(),
                                                       characters.getSize(), projectionSettings());
    for (vZentovAiFollower* f : m_followers)
    {
        zvaiCharacter& c = *f->m_character;
        m_world->updateCharacterFace(c);
        if (f->m_path && zvaiEdgePathFollowUtil::crossUserEdge(*m_world, *f->m_path, f->m_state, c, USER_EDGE_REACH))
        {
            m_world->updateCharacterFace(c);
        }
        if (f->m_offMesh && c.getCurrentNavMeshFace() != ZVAI_INVALID_PACKED_KEY)
        {
            // Its section came back: on its way again.
            f->m_offMesh = false;
            f->m_component->m_eState = m_hasGoal ? vZentovAiCharacter::STATE_WALK : vZentovAiCharacter::STATE_IDLE;
            replan(*f);
        }
        OrvObject3D_cl* owner = f->m_component->GetOwner();
        owner->SetPosition(vZentovAiToEngine(c.getPosition()));
        const zvVector4f& forward = c.m_forward;
        const float fx = forward.getComponent<0>(), fy = forward.getComponent<1>();
        if (fx != 0.0f || fy != 0.0f)
        {
            zvvVec3 o = owner->GetOrientation();
            o.x = std::atan2(fy, fx) * (180.0f / 3.14159265358979f);
            owner->SetOrientation(o);
        }
    }
    if (m_hasGoal && !m_goalCounted && !m_followers.empty() &&
        std::all_of(m_followers.begin(), m_followers.end(),
                    [](const vZentovAiFollower* f)
                    { return f->m_component->m_eState == vZentovAiCharacter::STATE_ARRIVED; }))
    {
        m_goalCounted = true;
        ++m_goalsReached;
    }
}

std::string vZentovAiWalkers::describe() const
{
    std::string text;
    for (const vZentovAiFollower* f : m_followers)
    {
        const zvvVec3 p = vZentovAiToEngine(f->m_character->getPosition());
        char buffer[96];
        std::snprintf(buffer, sizeof(buffer), "%s%.1f,%.1f,%.1f,%s", text.empty() ? "" : ";", double(p.x), double(p.y),
                      double(p.z), vZentovAiCharacter::GetStateName(f->m_component->m_eState));
        text += buffer;
    }
    return text;
}
