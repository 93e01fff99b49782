#pragma once

// The AI module: nav meshes generated from the loaded scene's statics, an AI
// world stepped after physics each frame, walkers that follow the last path
// found, and the frame's drawing kept for the picture. Its plug-in "vZentovAi"
// loads in programs that link zvEngineAi.

#include <Orvex/Base/VBase.h>
#include <Orvex/Engine/OrvEntity.h>

#include <memory>
#include <string>
#include <vector>

class IVRenderInterface;
class zvaiWorld;
class zvaiNavMeshInstance;
class zvaiCharacter;
class vZentovAiDisplay;
class zvGeometry;
class zvaiNavMeshGenerationSettings;

/// A walker: the module gives its owner a character on the mesh that walks to the end of the last path
/// ComputeAndDrawPath found. Set before the mesh loads.
class vZentovAiCharacter : public IOrvObjectComponent
{
    V_DECLARE_TYPE(vZentovAiCharacter)
public:
    enum State
    {
        STATE_IDLE,    ///< no goal yet
        STATE_WALK,    ///< on its way
        STATE_ARRIVED, ///< within 0.6 m of the goal
        STATE_NOPATH,  ///< no path to the goal
        STATE_OFFMESH  ///< its face's section is not loaded; it waits for it
    };

    ~vZentovAiCharacter() override;
    void SetOwner(OrvObject3D_cl* owner) override;

    State GetState() const { return m_eState; }
    static const char* GetStateName(State state);
    /// Null while no mesh is loaded.
    zvaiCharacter* GetAiCharacter() const { return m_pCharacter; }

    float Radius = 20.0f;  ///< engine units, > 0
    float Height = 150.0f; ///< engine units, > 0
    float Speed = 150.0f;  ///< engine units per second, > 0

    // The module's own state of the walker.
    State m_eState = STATE_IDLE;
    int m_iPathRequests = 0; ///< path requests made for it
    zvaiCharacter* m_pCharacter = nullptr;
};

/// The lines and triangles drawn this frame, in engine units, colour 0xAARRGGBB.
struct VAiDrawing
{
    struct Line
    {
        zvvVec3 a, b;
        unsigned colour;
    };
    struct Triangle
    {
        zvvVec3 a, b, c;
        unsigned colour;
    };
    /// Text whose top left is at the point.
    struct Label
    {
        zvvVec3 at;
        std::string text;
        unsigned colour;
    };
    std::vector<Line> lines;
    std::vector<Triangle> triangles;
    std::vector<Label> labels;
};

/// Bit of the engine's debug-render flags (Orvex::Profiling) that shows the streaming zones: DebugRender
/// then draws each zone's outline with its UID, each section's faces in the section's colour and the
/// connections across the seams.
constexpr unsigned VAI_DEBUG_STREAMING_ZONES = 0x8000u;

class vZentovAiModule
{
public:
    /// Null until the "vZentovAi" plug-in is loaded.
    static vZentovAiModule* GetInstance();

    vZentovAiModule();
    ~vZentovAiModule();
    vZentovAiModule(const vZentovAiModule&) = delete;
    vZentovAiModule& operator=(const vZentovAiModule&) = delete;

    /// Generates the catalogued nav mesh from the loaded scene's statics, passes it through a binary
    /// tagfile in memory and loads it into the AI world; the new instances are appended to the list when
    /// given. False, with a report and a failed run, when the name is unknown or generation fails; a
    /// name already loaded adds nothing and answers true.
    bool LoadNavMeshDeprecated(const char* file, std::vector<zvaiNavMeshInstance*>* createdInstances);
    /// Movable bodies of the physics world cut the mesh and are avoided; bidirectional is refused.
    void SetConnectToPhysicsWorld(bool connect, bool bidirectional);
    /// Draws the loaded sections the offset (engine units) above the mesh into this frame's drawing, with
    /// every edge connection when asked; see VAI_DEBUG_STREAMING_ZONES for what the zones add.
    void DebugRender(float displayOffset, bool showConnections);
    /// The colour (0xAARRGGBB) a section's faces take under VAI_DEBUG_STREAMING_ZONES.
    static unsigned GetSectionColour(unsigned uid);
    /// A path for a character of the radius and height (engine units) from start to end, drawn the
    /// offset above the mesh in the colour (0xAARRGGBB); searched again only when an end point or the
    /// mesh changed. False, nothing drawn, before any mesh, for a point off it or non-finite.
    bool ComputeAndDrawPath(IVRenderInterface* renderer, const zvvVec3& start, const zvvVec3& end, float radius,
                            float height, float displayOffset, unsigned colour);
    zvaiWorld* GetAiWorld() const;

    /// The loaded scene's statics as the generation's input: each static's box as 12 triangles in metres, and
    /// the settings (up z, a walker's height, the mesh eroded by a walker's radius, the statics' box grown
    /// 1 m). False when there is no static; a static with a non-finite place, rotation, scaling or box is
    /// skipped with a warning.
    static bool CollectStatics(zvGeometry& geometry, zvaiNavMeshGenerationSettings& settings);
    /// The same of the given entities alone.
    static bool CollectStatics(const std::vector<OrvBaseEntity_cl*>& entities, zvGeometry& geometry,
                               zvaiNavMeshGenerationSettings& settings);

    /// A section for each streaming zone of the loaded scene (VStreamingZones), generated from the zone's
    /// statics within its box, each as a task on the physics module's pool, and joined to its neighbours
    /// across the seams; each then comes and goes, from Step, by its zone's schedule. A zone without statics
    /// gets no section (a warning); a failed generation, or no section at all, fails the run. The plug-in
    /// calls it when a scene has loaded; a scene without zones changes nothing.
    void BuildZoneSections();
    struct SectionInfo
    {
        unsigned uid;
        bool loaded;
        double generationMs; ///< wall clock, never for a trace
    };
    /// The generated sections in order of generation.
    std::vector<SectionInfo> GetSections() const;

    /// One frame after the physics step: silhouettes, path searches, walkers. The engine calls it.
    void Step(float dt);

    // What the run's trace and picture read.

    /// This frame's drawing; the next frame starts empty.
    const VAiDrawing& GetDrawing() const;
    /// Length in metres of the last path found, negative when the last search found none.
    float GetLastPathLength() const;
    /// The points of the last path found (engine units); empty when the last search found none.
    std::vector<zvvVec3> GetLastPathPoints() const;
    /// Searches ComputeAndDrawPath ran.
    int GetNumPathSearches() const;
    struct Counts
    {
        int sections = 0;
        int faces = 0;  ///< visible faces
        int cut = 0;    ///< of them, cut pieces
        int hidden = 0; ///< originals hidden by cuts
    };
    Counts GetCounts() const;
    /// Walkable area (square metres) of the visible faces.
    double GetVisibleArea() const;
    /// Triangles of the statics the loaded meshes were generated from.
    int GetStaticTriangleCount() const;
    /// Goals of found paths that every walker arrived at, each once.
    int GetGoalsReached() const;
    /// Nav-mesh queries the walkers' searches for free places beside arrived walkers made so far.
    long GetPlaceMeshQueries() const;
    // Wall-clock figures for the run's summary; they vary from run to run, so they never go into a trace.
    /// Milliseconds spent generating the loaded meshes.
    double GetGenerationMs() const;
    /// Milliseconds spent in Step, and the number of Step calls.
    double GetStepMs() const;
    int GetNumSteps() const;

    struct Impl;

private:
    /// The loaded sections' UIDs, "1,2,3", or "none".
    std::string loadedUids() const;

    std::unique_ptr<Impl> m_impl;
};
