/*
 * Keeps a navigation mesh on show, with set-up after the scene loads and then one fixed sequence
 * per frame. AfterSceneLoaded creates the pick dialog, the camera and the plan of the static
 * faces. Run then switches the dialog with Alt, drops a box when the timer allows, lets the AI
 * module draw, and turns that drawing into a plan view and a trace. The module has to draw first,
 * since drawPlan reads its result. deInit prints the totals before it lets go of the dialog. The
 * ring index and drop clock live at namespace scope, outside the object that holds the boxes.
 */
#include "NavoraApp.h"
#include "NavoraCommandLine.h"
#include "NavoraStatics.h"

#include <Orvex/Camera/VOrbitCamera.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/vZentov/vZentovAi.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // A second application object would go on from this index with an empty m_boxes; dropBox copes
    // because it tests the slot itself, not the number of drops.
    int s_boxIndex = 0;
    float s_lastDropTime = 0.0f;
    // False until the first Run, which starts the drop clock there, so the first box waits its
    // full interval however long loading took.
    bool s_dropTimeSet = false;

    const zvvVec3 s_dropPosition(0.0f, 0.0f, 1500.0f);
    constexpr unsigned PATH_COLOUR = 0xFFFFFF00u;

    // The casts keep the low eight bits of each shift, which drops the alpha: 0xFFFFFF00 becomes
    // {255, 255, 0}.
    VRgb rgb(unsigned argb)
    {
        return {static_cast<unsigned char>(argb >> 16), static_cast<unsigned char>(argb >> 8),
                static_cast<unsigned char>(argb)};
    }

    // Two decimals keep trace lines short; snprintf cuts off a text that would not fit in the
    // buffer.
    std::string vec(const zvvVec3& v)
    {
        char buffer[96];
        std::snprintf(buffer, sizeof(buffer), "%.2f,%.2f,%.2f", double(v.x), double(v.y), double(v.z));
        return buffer;
    }
} // namespace

NavoraApp::NavoraApp() = default;

NavoraApp::~NavoraApp()
{
    m_spDialog = nullptr;
}

int NavoraApp::GetBoxIndex()
{
    return s_boxIndex;
}

float NavoraApp::GetLastDropTime()
{
    return s_lastDropTime;
}

void NavoraApp::loadPlugins()
{
    // EngineDeInit takes the same function out again, so the two calls have to change together.
    registerStaticsSyncHandler(navoraStaticsSyncHandler);
    if (!Orvex::Plugins.LoadEnginePlugin("vZentovAi"))
    {
        zvvLog::FatalError("Could not load vZentovAi.vPlugin(D)");
    }
}

void NavoraApp::AfterEngineInit()
{
    VAppImpl::AfterEngineInit();
    setupHelpTexts();
    if (m_bStreaming)
    {
        // XOR flips the bit instead of setting it: if the bit is already on at this point, it goes
        // off.
        Orvex::Profiling.SetDebugRenderFlags(Orvex::Profiling.GetDebugRenderFlags() ^ 0x8000u);
    }
}

void NavoraApp::Init()
{
    // The flag can only be switched on here; once true it stays true and the command line is not
    // read again.
    m_bStreaming = m_bStreaming || parseStreamingSwitch(GetCommandLineA());
    // A constant seed, not the clock, so that the boxes' spins can repeat from run to run.
    m_spins.Seed(1);
    OrvAppLoadSettings settings(m_bStreaming ? "Scenes/NavoraStreaming.vscene" : "Scenes/Navora.vscene");
    settings.AddSearchPath(":zentov_sdk/Data/Orvex/Samples/Engine/Navora");
    settings.AddSearchPath(":zentov_sdk/Data/Orvex/Samples/Engine/Common");
    LoadScene(settings);
}

void NavoraApp::setupHelpTexts()
{
    const std::vector<std::string> help = {"", "KEYBOARD - ALT : Show the cursor",
                                           "LEFT MOUSE CLICK : Set start position",
                                           "RIGHT MOUSE CLICK : Set end position"};
    if (!help.empty())
    {
        RegisterAppModule(new VHelp(help));
    }
}

void NavoraApp::mapAltTrigger()
{
    VKeyboard& keyboard = VInputManagerPC::GetKeyboard();
    // Both Alt keys feed one trigger number, so Run reads a single value and either key works.
    GetInputMap()->MapTrigger(NAVORA_TRIGGER_ALT, keyboard, VKeyboard::KEY_LALT, VInputMap::DEFAULT_INPUT_OPTIONS);
    GetInputMap()->MapTrigger(NAVORA_TRIGGER_ALT, keyboard, VKeyboard::KEY_RALT, VInputMap::DEFAULT_INPUT_OPTIONS);
}

namespace
{
    /// The statics' upward faces in engine units, grey from dark (lowest top) to light (highest), each just
    /// below its height so the mesh on top of it draws over it.
    void addStatics(VTopView::Plan& plan)
    {
        zvGeometry* geometry = new zvGeometry();
        zvaiNavMeshGenerationSettings settings;
        if (vZentovAiModule::CollectStatics(*geometry, settings))
        {
            // Starting values far outside the scene, so the first vertex replaces both. The
            // vertices of undersides count too, so lowest is usually the bottom of a block, not a
            // visible top.
            float lowest = 1e30f, highest = -1e30f;
            for (int v = 0; v < geometry->m_vertices.getSize(); ++v)
            {
                lowest = std::min(lowest, float(geometry->m_vertices[v].getComponent<2>()));
                highest = std::max(highest, float(geometry->m_vertices[v].getComponent<2>()));
            }
            for (int t = 0; t < geometry->m_triangles.getSize(); ++t)
            {
                const zvGeometry::Triangle& tri = geometry->m_triangles[t];
                const zvVector4f& a = geometry->m_vertices[tri.m_a];
                const zvVector4f& b = geometry->m_vertices[tri.m_b];
                const zvVector4f& c = geometry->m_vertices[tri.m_c];
                const float ux = float(b.getComponent<0>() - a.getComponent<0>()),
                            uy = float(b.getComponent<1>() - a.getComponent<1>());
                const float vx = float(c.getComponent<0>() - a.getComponent<0>()),
                            vy = float(c.getComponent<1>() - a.getComponent<1>());
                // This is the z part of the edges' cross product, positive when the corners run
                // counter-clockwise seen from above. Corners (0,0), (1,0), (0,1) give 1 and stay;
                // the reverse order gives -1, and an upright face gives 0. A ramp's sloping top
                // passes as well.
                if (ux * vy - uy * vx <= 0.0f)
                {
                    continue; // a side or the bottom
                }
                // The highest corner stands for the whole face, so a sloping face gets one height
                // and one grey.
                const float z =
                    std::max({float(a.getComponent<2>()), float(b.getComponent<2>()), float(c.getComponent<2>())});
                // With everything at one height the division would be by zero, so such faces take
                // the lightest grey. With lowest -0.2 and highest 2.0, a face at 0 gets shade 0.09
                // and grey 81, one at 1.0 gets grey 140, and the top gets 200, the grey of the
                // legend's swatch.
                const float shade = highest > lowest ? (z - lowest) / (highest - lowest) : 1.0f;
                const unsigned char g = (unsigned char)(70.0f + 130.0f * shade);
                // The geometry is in metres, hence the factor 100; a top at 1.0 is stored at
                // height 99 after the one-unit drop.
                plan.triangles.push_back({{float(a.getComponent<0>()) * 100.0f, float(b.getComponent<0>()) * 100.0f,
                                           float(c.getComponent<0>()) * 100.0f},
                                          {float(a.getComponent<1>()) * 100.0f, float(b.getComponent<1>()) * 100.0f,
                                           float(c.getComponent<1>()) * 100.0f},
                                          z * 100.0f - 1.0f,
                                          {g, g, g}});
            }
            plan.legend.push_back({{200, 200, 200}, VPicture::Swatch::BOX, "statics, lighter is higher"});
        }
        // Gives back the reference that came with new. There is no early return above, so this
        // also runs when nothing was collected.
        geometry->removeReference();
    }
} // namespace

void NavoraApp::AfterSceneLoaded(bool)
{
    vZentovAiModule* ai = vZentovAiModule::GetInstance();
    // The streaming scene gets its mesh from its zones' sections, so the ready-made file is loaded
    // only for the plain scene.
    if (ai && !m_bStreaming)
    {
        ai->LoadNavMeshDeprecated("Scenes/Navora.NavMeshData/navmesh_0.zvt", nullptr);
    }
    if (ai)
    {
        ai->SetConnectToPhysicsWorld(true, false);
    }
    m_spDialog = new PathPickDlg;
    m_spDialog->InitDialog(GetContext(), nullptr, nullptr, 0);
    // The cast gives null if the entity is missing or of another type, which is why each use of
    // m_pCamera is guarded.
    m_pCamera = vdynamic_cast<VFreeCamera*>(
        Orvex::Game.CreateEntity("VFreeCamera", zvvVec3(484.0f, 753.8f, 920.7f), nullptr, nullptr));
    if (m_pCamera)
    {
        m_pCamera->SetOrientation(zvvVec3(-118.5f, 49.5f, 0.0f));
    }
    mapAltTrigger();
    // addStatics appends to the plan it is given, so a second call on m_statics would double the
    // faces and the legend row.
    addStatics(m_statics);
}

bool NavoraApp::Run()
{
    // Before the dialog exists there is neither a cursor to show nor points
    // to draw a path between; the boxes still fall and the mesh is drawn.
    if (m_spDialog)
    {
        const bool pressed = GetInputMap()->GetTrigger(NAVORA_TRIGGER_ALT) != 0.0f;
        // Acts only when the key changes state, so the dialog is shown or closed once per press or
        // release and not on every frame that Alt is held.
        if (pressed != m_bCursorShown)
        {
            VSmartPtr<VGUIMainContext> context = GetContext();
            if (pressed)
            {
                context->ShowDialog(m_spDialog);
            }
            else
            {
                context->CloseDialog(m_spDialog);
            }
            if (m_pCamera)
            {
                // With its think function off, the camera stays put while the mouse is used for
                // picking.
                m_pCamera->SetThinkFunctionStatus(!pressed);
            }
            m_bCursorShown = pressed;
        }
    }
    if (!s_dropTimeSet)
    {
        s_lastDropTime = Orvex::GetTimer()->GetTickCount();
        s_dropTimeSet = true;
    }
    const float now = Orvex::GetTimer()->GetTickCount();
    // The comparison is strict: at 60 frames a second, 60 frames make 1.0, which is not enough, so
    // the drop comes on the 61st.
    if (now - s_lastDropTime > 1.0f)
    {
        dropBox(now);
    }
    vZentovAiModule* ai = vZentovAiModule::GetInstance();
    if (ai)
    {
        ai->DebugRender(0.1f, false);
        if (m_spDialog)
        {
            IVRenderInterface* renderer = Orvex::Contexts.GetMainRenderContext()->GetRenderInterface();
            ai->ComputeAndDrawPath(renderer, zvvVec3(m_spDialog->GetStartPoint()), zvvVec3(m_spDialog->GetEndPoint()),
                                   20.0f, 150.0f, 0.2f, PATH_COLOUR);
        }
        // Tracks are extended before the plan is built, so the plan includes this frame's
        // positions. drawPlan must also stay after DebugRender and ComputeAndDrawPath, whose
        // output it reads.
        recordTracks();
        drawPlan(*ai);
        // Keeps the peak, because the count of cut pieces can fall again before deInit reports it.
        m_iMostCut = std::max(m_iMostCut, ai->GetCounts().cut);
    }
    // Stands outside the module check, so a frame is traced even without the AI module.
    traceFrame();
    return true;
}

// Fills an empty ring slot with a new box or sends the slot's old box back to the top. On an early
// return neither the clock, the index nor the count has moved, so Run tries the same slot again
// next frame.
void NavoraApp::dropBox(float now)
{
    // A reference to the slot, so the entity created below is stored in m_boxes by the assignment
    // itself.
    OrvBaseEntity_cl*& box = m_boxes[std::size_t(s_boxIndex)];
    vZentovRigidBody* body = nullptr;
    if (!box)
    {
        box = Orvex::Game.CreateEntity("OrvBaseEntity_cl", s_dropPosition, "Models/AmmoBox/ammobox3.model");
        if (!box)
        {
            return;
        }
        box->SetScaling(zvvVec3(2.0f, 2.0f, 2.0f));
        box->SetCastShadows(true);
        body = new vZentovRigidBody(0);
        box->AddComponent(body);
        body->SetRestitution(0.3f);
    }
    else
    {
        body = box->GetComponentOfType<vZentovRigidBody>();
        if (!body)
        {
            return;
        }
        // Body and entity are moved together so that they agree at once; traceFrame reads the
        // entity's position later in this same frame.
        body->SetPosition(s_dropPosition);
        box->SetPosition(s_dropPosition);
    }
    // A reused box would otherwise keep the speed it had when it was last moving.
    body->SetLinearVelocity(zvvVec3(0.0f, 0.0f, 0.0f));
    // Separate initialisers fix the order of the three draws as x, y, z; as arguments of one call
    // their order would be unspecified. A draw of 37 leaves 7, which becomes a spin of 350.
    const float x = float(m_spins.Next() % 10), y = float(m_spins.Next() % 10), z = float(m_spins.Next() % 10);
    body->SetAngularVelocity(zvvVec3(x * 50.0f, y * 50.0f, z * 50.0f));
    s_lastDropTime = now;
    // Slot 19 is followed by 0, so the 21st drop of a run that began at slot 0 reuses the first
    // box.
    s_boxIndex = s_boxIndex == BOX_COUNT - 1 ? 0 : s_boxIndex + 1;
    ++m_iDrops;
}

// A track belongs to the walker's place among the entities, not to the entity itself, so it relies
// on the walkers keeping their order between frames.
void NavoraApp::recordTracks()
{
    std::size_t walker = 0;
    for (OrvBaseEntity_cl* entity : Orvex::Game.GetEntities())
    {
        if (!entity->GetComponentOfType<vZentovAiCharacter>())
        {
            continue;
        }
        if (m_tracks.size() <= walker)
        {
            m_tracks.emplace_back();
        }
        std::vector<std::pair<float, float>>& track = m_tracks[walker++];
        const zvvVec3 p = entity->GetPosition();
        // Distance is measured from the last stored point, not from the last frame, so slow
        // movement adds up: at 2 units a frame a point is stored on the third, at 6. The empty
        // test must come first, as back() needs an element.
        if (track.empty() || std::hypot(p.x - track.back().first, p.y - track.back().second) >= 5.0f)
        {
            track.emplace_back(p.x, p.y);
        }
    }
}

void NavoraApp::drawPlan(const vZentovAiModule& ai) const
{
    // The module's drawing of this frame: the mesh's faces (cut pieces in
    // their own colours) and edges, and the path; then the picked points.
    const VAiDrawing& drawing = ai.GetDrawing();
    VTopView::Plan plan;
    // The plan is built anew on each call, starting from a copy of the statics, so m_statics stays
    // unchanged.
    plan.triangles = m_statics.triangles;
    plan.legend = m_statics.legend;
    // Marks where the module's faces begin; the legend uses it to tell whether there are any and
    // to take the first one's colour.
    const std::size_t firstFace = plan.triangles.size();
    // Alpha is masked out, so 0x80FFFF00 still counts as the path's colour.
    const auto isPath = [](unsigned colour) { return (colour & 0xFFFFFFu) == (PATH_COLOUR & 0xFFFFFFu); };
    bool anyPath = false;
    for (const VAiDrawing::Triangle& t : drawing.triangles)
    {
        anyPath = anyPath || isPath(t.colour);
        plan.triangles.push_back(
            {{t.a.x, t.b.x, t.c.x}, {t.a.y, t.b.y, t.c.y}, std::max({t.a.z, t.b.z, t.c.z}), rgb(t.colour)});
    }
    for (const VAiDrawing::Line& l : drawing.lines)
    {
        anyPath = anyPath || isPath(l.colour);
        plan.lines.push_back({l.a.x, l.a.y, l.b.x, l.b.y, rgb(l.colour)});
    }
    for (const VAiDrawing::Label& l : drawing.labels)
    {
        plan.labels.push_back({l.at.x, l.at.y, l.text, rgb(l.colour)});
    }
    if ((Orvex::Profiling.GetDebugRenderFlags() & VAI_DEBUG_STREAMING_ZONES) != 0)
    {
        // Each section in its own colour, its zone outlined in it.
        for (const vZentovAiModule::SectionInfo& section : ai.GetSections())
        {
            // Sections that are not loaded are listed too, with the note added. As the plan is
            // replaced each frame, the note that remains describes the last one.
            plan.legend.push_back({rgb(vZentovAiModule::GetSectionColour(section.uid)), VPicture::Swatch::BOX,
                                   "zone " + std::to_string(section.uid) + "'s section" +
                                       (section.loaded ? "" : " (not loaded at the end)")});
        }
        plan.legend.push_back({{255, 255, 255}, VPicture::Swatch::LINE, "connections across the seams"});
    }
    else if (plan.triangles.size() > firstFace)
    {
        plan.legend.push_back({plan.triangles[firstFace].colour, VPicture::Swatch::BOX,
                               "nav mesh, last frame (cut pieces in their colours)"});
    }
    if (anyPath)
    {
        plan.legend.push_back({rgb(PATH_COLOUR), VPicture::Swatch::LINE, "path, last found"});
    }
    const VRgb trackColour = {120, 255, 200};
    for (const std::vector<std::pair<float, float>>& track : m_tracks)
    {
        // Starts at 1 because each line joins a point to the one before it; a track with a single
        // point draws nothing.
        for (std::size_t i = 1; i < track.size(); ++i)
        {
            plan.lines.push_back(
                {track[i - 1].first, track[i - 1].second, track[i].first, track[i].second, trackColour});
        }
    }
    if (!m_tracks.empty())
    {
        plan.legend.push_back({trackColour, VPicture::Swatch::LINE, "walker tracks"});
    }
    if (m_spDialog)
    {
        const VRgb start = {60, 220, 90}, end = {235, 70, 60};
        plan.squares.push_back({m_spDialog->GetStartPoint().x, m_spDialog->GetStartPoint().y, start});
        plan.squares.push_back({m_spDialog->GetEndPoint().x, m_spDialog->GetEndPoint().y, end});
        plan.legend.push_back({start, VPicture::Swatch::BOX, "start"});
        plan.legend.push_back({end, VPicture::Swatch::BOX, "end"});
    }
    VTopView::Current().SetPlan(std::move(plan));
}

void NavoraApp::deInit()
{
    // The run in one line: picks, drops, the mesh at the end and what the AI module took (the
    // milliseconds vary from run to run, so only this line holds them, never the trace).
    std::string mesh = "no AI module";
    if (const vZentovAiModule* ai = vZentovAiModule::GetInstance())
    {
        char buffer[320];
        const int steps = ai->GetNumSteps();
        // The AI time is a total divided by the steps, 90 ms over 600 steps being 0.150; with no
        // steps it prints 0 instead of dividing by zero.
        std::snprintf(buffer, sizeof(buffer),
                      "%d faces (%.1f m2 walkable) at the end from %d static triangles, generated in %.1f ms, at most "
                      "%d cut pieces at once; %d path ends reached by every walker; AI %.3f ms per frame",
                      ai->GetCounts().faces, ai->GetVisibleArea(), ai->GetStaticTriangleCount(), ai->GetGenerationMs(),
                      m_iMostCut, ai->GetGoalsReached(), steps > 0 ? ai->GetStepMs() / steps : 0.0);
        // The string takes its own copy, which frees the buffer for the zone texts below.
        mesh = buffer;
        if (m_bStreaming)
        {
            // Each zone's own generation time; together they ran on the workers in the time above.
            mesh += "; each zone's generation:";
            for (const vZentovAiModule::SectionInfo& section : ai->GetSections())
            {
                std::snprintf(buffer, sizeof(buffer), " %u: %.1f ms", section.uid, section.generationMs);
                mesh += buffer;
            }
        }
    }
    // Must come before the dialog is released, since both click counts are read from it; without a
    // dialog they print as 0.
    std::printf("navora: %d of %d clicks picked a point on the mesh, %d boxes dropped; mesh %s\n",
                m_spDialog ? m_spDialog->GetPickCount() : 0, m_spDialog ? m_spDialog->GetClickCount() : 0, m_iDrops,
                mesh.c_str());
    if (m_spDialog)
    {
        // The local reference keeps the dialog alive while the member is cleared. If it is the
        // last one, the dialog is destroyed at the end of this block, when GetDialog() already
        // returns null.
        VSmartPtr<PathPickDlg> dialog = m_spDialog;
        m_spDialog = nullptr;
    }
}

void NavoraApp::EngineDeInit()
{
    deregisterStaticsSyncHandler(navoraStaticsSyncHandler);
}

void NavoraApp::traceFrame() const
{
    VTrace::AddField("alt", m_bCursorShown ? "1" : "0");
    // Fixed points stand in while there is no dialog, so start and end appear in each frame's
    // trace.
    const zvvVec3 start = m_spDialog ? m_spDialog->GetStartPoint() : zvvVec3(-500.0f, -500.0f, 0.0f);
    const zvvVec3 end = m_spDialog ? m_spDialog->GetEndPoint() : zvvVec3(500.0f, 500.0f, 0.0f);
    VTrace::AddField("start", vec(start));
    VTrace::AddField("end", vec(end));
    VTrace::AddField("drops", std::to_string(m_iDrops));
    for (int slot = 0; slot < BOX_COUNT; ++slot)
    {
        const OrvBaseEntity_cl* box = m_boxes[std::size_t(slot)];
        // Slots not yet filled and disposed entities are left out, so the number of box fields can
        // differ between frames. The number in the name is the ring slot, not the drop.
        if (box && !box->IsObjectFlagSet(VOBJECTFLAG_DISPOSED))
        {
            const zvvVec3 o = box->GetActualOrientation();
            VTrace::AddField("box" + std::to_string(slot), vec(box->GetPosition()) + "," + vec(o));
        }
    }
}

// The figures in these texts are typed by hand: the ring of 20 is BOX_COUNT, and the 61 frames
// follow from the limit in Run. A change there has to be repeated here.
VProgramUsage NavoraUsage()
{
    VProgramUsage usage;
    usage.name = "navora";
    usage.summary =
        "Navora: a navigation mesh on a deck, boxes dropped on it every 61 frames (a ring of 20), and the path\n"
        "between two points picked with the mouse, drawn by the AI module. Hold Alt to show the cursor and the\n"
        "pick dialog (the camera stands still meanwhile); a click then casts a ray from the camera through the\n"
        "mouse onto the mesh, at most 100 m: mask bit 0 (left, 1 or 3) moves the start there, masks 2 and 4\n"
        "(right, middle) the end. Clicks go out before the frame reads Alt: hold Alt from the frame before.";
    // The arrival frames follow the scene's schedule of 30 * uid - 29, which gives 1, 31, 61 and
    // 91 for zones 1 to 4.
    usage.switches = {{"-streaming",
                       "load Scenes/NavoraStreaming.vscene, without the navigation-mesh file:\n"
                       "                    four 20 m zones whose sections, generated on the workers, come at frames\n"
                       "                    1, 31, 61 and 91, zone 4's leaving at 900 and returning at 1500;\n"
                       "                    debug-render bit 0x8000 draws the zones and the seams"}};
    usage.keys = {{VKeyboard::KEY_LALT, "left Alt: show the cursor and the pick dialog while held"},
                  {VKeyboard::KEY_RALT, "right Alt: the same"}};
    usage.output =
        "  clicks: --click x,y,mask@F (pixels of the 1024x768 screen, from the top left; mask 1 left, 2 right,\n"
        "          4 middle)\n"
        "  trace:  per frame alt=0|1 start=x,y,z end=x,y,z drops=N and box<slot>=x,y,z,yaw,pitch,roll for\n"
        "          each dropped box (engine units, 100 per metre; degrees), then the AI module's fields\n"
        "          (sections= the count, or with -streaming the loaded zones' UIDs, e.g. 1,2,3)\n"
        "  image:  the run from above (plan view): the boxes' tracks, with title, scale bar and legend";
    return usage;
}
