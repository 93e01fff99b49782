#pragma once

// "AI - Silhouette Replay": the silhouette recorder as a visual-debugger
// process. It draws nothing; every event goes to the client as one object
// packet, and the receiving side rebuilds a world from them with replayEvent.

#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSilhouetteRecorder.h>
#include <Ai/Visualize/VisualDebugger/zvaiViewerBase.h>
#include <Common/Visualize/Serialize/zvObjectSerialize.h>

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

    /// A replayed world with the loads its parts live in. A received world's trees, like those of the
    /// instances, mediators and graphs loaded into it, are storage of the packet's load, so the world
    /// keeps each load it uses: a connect event's for the world's life, a load event's until its
    /// unload, the latest step's until the next. Do not keep the world past reset or the destructor.
    class ReplayedWorld
    {
    public:
        ReplayedWorld() = default;
        ReplayedWorld(const ReplayedWorld&) = delete;
        ReplayedWorld& operator=(const ReplayedWorld&) = delete;
        ~ReplayedWorld() { reset(); }

        /// Null before the first connect event.
        zvaiWorld* get() const { return m_world; }
        /// Drops the world, then the loads it used.
        void reset();

    private:
        friend class zvaiSilhouetteReplayViewer;
        struct SectionLoad
        {
            const void* m_part;
            zvResource* m_load;
        };
        /// Drops every load held, not the world.
        void releaseLoads();
        /// Drops the loads of the parts that left the world.
        void releaseSectionLoads(const void* part0, const void* part1);

        zvaiWorld* m_world = ZV_NULL;
        zvResource* m_worldLoad = ZV_NULL;
        zvResource* m_stepLoad = ZV_NULL;
        zvArray<SectionLoad> m_sectionLoads;
        /// A load was skipped, said, for want of room since the world connected: the recording's later steps
        /// may name sections this world lacks.
        bool m_diverged = false;
    };

    /// Replays one object packet as read from the client stream; the caller may release loaded right
    /// after, since world keeps the load for as long as it needs it. Anything but an event is reported.
    static void replayEvent(const zvObjectSerialize::LoadedObject& loaded, ReplayedWorld& world, zvTaskQueue* taskQueue,
                            zvThreadPool* threadPool);

    bool m_worldConnected;
};
