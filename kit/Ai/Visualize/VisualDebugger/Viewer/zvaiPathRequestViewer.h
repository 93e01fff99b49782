#pragma once

// "AI - Path Requests": every processed path request of the worlds it
// listens to goes to the client as an object, with its input and output;
// nav-mesh results are drawn too: the path found, or straight lines from
// the start to each goal when none was reachable.

#include <Ai/Visualize/VisualDebugger/zvaiViewerBase.h>

class zvaiPathRequestViewer : public zvaiViewerBase, public zvaiWorld::Listener
{
public:
    ZVAI_DECLARE_VIEWER(zvaiPathRequestViewer);

    static constexpr zvUint32 UNREACHABLE_COLOR = 0xFFFFFF00u;
    static constexpr zvUint32 PATH_COLOR = 0xFF00FFFFu;
    static constexpr zvUint32 TRUNCATED_PATH_COLOR = 0xFFFFA500u;
    static constexpr float UP_OFFSET = 0.001f;

    explicit zvaiPathRequestViewer(const zvArrayBase<zvProcessContext*>& contexts);
    ~zvaiPathRequestViewer() override;

    void init() override { addContextWorlds(this); }
    void worldAddedCallback(zvaiWorld* world) override { world->addListener(this); }
    void worldRemovedCallback(zvaiWorld* world) override { world->removeListener(this); }

    /// Sent, never drawn.
    void navVolumePathRequestProcessedCallback(zvaiNavVolumePathRequestInfo& request) override;
    void navMeshPathRequestProcessedCallback(zvaiNavMeshPathRequestInfo& request) override
    {
        showNavMeshRequest(request);
    }
    void showNavMeshRequest(const zvaiNavMeshPathRequestInfo& request);
};
