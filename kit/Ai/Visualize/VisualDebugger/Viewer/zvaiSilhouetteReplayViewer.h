#pragma once

// "AI - Silhouette Replay": the silhouette recorder as a visual-debugger
// process. It draws nothing; every event goes to the client as one object
// packet, and the receiving side rebuilds a world from them with replayEvent.

#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSilhouetteRecorder.h>
#include <Ai/Visualize/VisualDebugger/zvaiViewerBase.h>

class zvTaskQueue;
class zvThreadPool;

class zvaiSilhouetteReplayViewer : public zvaiViewerBase, public zvaiSilhouetteRecorder
{
public:
    ZVAI_DECLARE_VIEWER(zvaiSilhouetteReplayViewer);

    explicit zvaiSilhouetteReplayViewer(const zvArrayBase<zvProcessContext*>& contexts);
    ~zvaiSilhouetteReplayViewer() override;

    void init() override { addContextWorlds(this); }
    void worldAddedCallback(zvaiWorld* world) override { world->addListener(this); }
    void worldRemovedCallback(zvaiWorld* world) override { world->removeListener(this); }

    /// One connect event for the viewer's life, whichever world comes first.
    bool isWorldConnected(zvaiWorld*) override { return m_worldConnected; }
    void setWorldConnected(zvaiWorld*) override { m_worldConnected = true; }
    /// Writes the event to the client as one tagfile object packet, under the client's output lock.
    void sendEvent(const ReplayEvent& event) override;

    /// Replays one received event into world, which the caller owns (null before the connect event;
    /// a connect event replaces it and keeps a reference on the new one). The task queue and the
    /// thread pool may be null; they serve multi-threaded steps only. Events read from outside bytes
    /// that would hand the world a null object are reported and skipped.
    static void replayEvent(const ReplayEvent& event, zvaiWorld*& world, zvTaskQueue* taskQueue,
                            zvThreadPool* threadPool);

    bool m_worldConnected;
};
