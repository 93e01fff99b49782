#pragma once

// The multithreaded simulation: one world step as three calls. stepBeginSt
// prepares the step on one thread and posts the first job; any number of
// threads then process the job queue, the dispatcher below routing every
// dynamics job to its job function; finishMtStep ends the step on one thread.
// What the jobs produce in thread order (islands split off, pairs between two
// islands, agent-sector results) is put in a fixed order before it changes
// the world, so the result does not depend on the number of threads.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb16.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseHandlePair.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseListener.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpContinuousSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuBroadPhaseParallelFor.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpMtSimulationServices.h>

#include <atomic>

class zvpCollidableCollidableFilter;
class zvpContactMgr;
class zvOptionalComponent;
class zvThreadPool;
struct zvpAgentSectorHeader;
struct zvpMtThreadStructure;
struct zvpPostCollideJob;

class zvpMultiThreadedSimulation : public zvpContinuousSimulation
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpMultiThreadedSimulation)

    /// Pairs of two moving bodies of two islands wait for finishMtStep while a step runs.
    class MtEntityEntityBroadPhaseListener : public zvpBroadPhaseListener
    {
    public:
        void addCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;
        void removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;

        zvpMultiThreadedSimulation* m_simulation = ZV_NULL;
    };

    /// Both phantom sides of a pair learn of the other collidable, each under its write mark.
    class MtPhantomBroadPhaseListener : public zvpBroadPhaseListener
    {
    public:
        void addCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;
        void removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;

        zvCriticalSection* m_criticalSection = ZV_NULL;
    };

    /// The border's phantoms; a pair of two border handles changes nothing.
    class MtBroadPhaseBorderListener : public zvpBroadPhaseListener
    {
    public:
        void addCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;
        void removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;

        zvCriticalSection* m_criticalSection = ZV_NULL;
    };

    /// The job functions the dispatcher calls, by sub-type (each reads its thread structure from its job):
    /// the dynamics jobs' table at first; a null entry finishes the job without running it. Entry 14 is
    /// not read: the post-collide job is this simulation's own. Every sub-type before the dummy has one.
    static constexpr int NUM_JOB_FUNCTIONS = 18;
    static zvJobQueue::ProcessJobFunc s_jobFunctions[NUM_JOB_FUNCTIONS];

    /// Maxima of the agent-entry jobs' tasks.
    static constexpr int MAX_AGENT_NN_ENTRIES_PER_TASK = 32;
    /// The queue's finishing flags for the time-of-impact phase: the collide job types 1 and 13.
    static constexpr zvUint32 TOI_FINISHING_FLAGS = 0x2002;

    explicit zvpMultiThreadedSimulation(zvpWorld* world);
    ~zvpMultiThreadedSimulation() override;

    zvpStepResult stepBeginSt(zvJobQueue* jobQueue, zvReal deltaTime) override;
    zvpStepResult finishMtStep(zvJobQueue* jobQueue, zvThreadPool* threadPool) override;
    void getMultithreadConfig(zvpMultithreadConfig& config) override;
    void setMultithreadConfig(const zvpMultithreadConfig& config, zvJobQueue* queue) override;
    void checkNoCollisionInformationForEntities(zvpEntity** entities, int numEntities, zvpWorld* world) override;
    void checkNoAgentCollisionInformation(zvpAgentNnEntry* agent) override;
    void collideIslandEntitiesContinuous(zvpEntity** entities, int numEntities, const zvpProcessCollisionInput& input,
                                         EntitySet& psiSet) override;
    void recollideEntitiesAtPsi(const zvpProcessCollisionInput& input, EntitySet& psiSet) override;
    /// Callers that find the broadphase busy leave their update to its holder: while thousands of small
    /// islands update one after the other, one thread runs a whole batch with the broadphase in its cache
    /// instead of the lock and the broadphase's lines moving between cores for every island. Each update
    /// is still made alone and reports into its own caller's arrays, as it would without the batch.
    void updateBroadPhase(zvpBroadPhaseHandle** handles, const zvAabbUint32* aabbs, int numHandles,
                          zvArray<zvpBroadPhaseHandlePair>& newPairs,
                          zvArray<zvpBroadPhaseHandlePair>& removedPairs) override;

    /// The dynamics job dispatcher the queue calls for every job of the dynamics and collide types.
    static zvJobQueue::JobStatus processNextJob(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry);
    /// Installs the job graph and the dispatcher on a queue that does not have them yet.
    static void registerJobHandlersOnce(zvJobQueue& queue);

    /// The event insertion for threads that run agents concurrently: the slot is claimed and filled
    /// inside the section, so the event checks under the same section never see half an event.
    void addToiEvent(const zvpProcessCollisionOutput& output, const zvpAgentNnEntry& entry,
                     zvCriticalSection* criticalSection);

    // The time-of-impact narrow phase spread over the queue.

    /// One island's entries as they lie in the shared entry array: kind 0 mid-phase, 1 narrow-phase.
    struct IslandEntriesInfo
    {
        zvpSimulationIsland* m_island;
        zvInt32 m_numEntries[2];
        zvInt32 m_offset[2];
        zvInt32 m_cursor[2];
    };
    void collideAgentEntriesOfIsland(zvpAgentNnEntry** entries, int numEntries, const zvpProcessCollisionInput& input,
                                     const IslandEntriesInfo& info, CollisionQualityOverride qualityOverride);
    void collideAgentEntriesOfIslands(zvpAgentNnEntry** entries, int numEntries, const IslandEntriesInfo* infos,
                                      int numInfos, const zvpProcessCollisionInput& input,
                                      CollisionQualityOverride qualityOverride);
    /// Posts the island's agent-entry job; with postCollideOut the job that merges its results.
    void createAgentEntryJobs(zvpAgentNnEntry** entries, const zvpProcessCollisionInput& input,
                              const IslandEntriesInfo& info, CollisionQualityOverride qualityOverride,
                              zvpPostCollideJob* postCollideOut);

    /// An update waiting for the broadphase; it lives on its caller's stack.
    struct BroadPhaseUpdate;
    /// With the broadphase held: runs every waiting update, until none waits.
    void runWaitingBroadPhaseUpdates();

    /// The pairs between islands collected during the step: duplicates out, a fixed order, merges,
    /// agents created and collided once, lost agents removed.
    void handleCrossIslandPairs();
    /// After a refused room on the removed pairs' list: removes the agents of moving bodies whose boxes no
    /// longer overlap, in the pairs' uid order; refused its own list, it tries again at the next step's end.
    void removeAgentsOfPartedPairs();

    /// Keeps header as the spare (the larger of it and the one kept) and frees the other.
    void keepSpareAgentSectorHeader(zvpAgentSectorHeader* header);

public:
    /// Removes the agents of an island's lost pairs as the entity listener would, one pair after the other:
    /// the look-ups and the track's and records' edits spread over the calling thread's broadphase
    /// threads, the agents go in the pairs' order. False, with nothing done, when the pairs ask for the
    /// one-by-one path: too few of them or no threads, a pair for another listener or a reported fault,
    /// or an agent outside the island's narrow-phase track.
    bool removeAgentsOfLostPairs(zvpSimulationIsland* island, zvpTypedBroadPhaseHandlePair* pairs, int numPairs);
    /// Adds the agents of an island's new pairs as the dispatcher and the entity listener would, one pair
    /// after the other: the filter, the checks, the agent types and (where the factory allows) the contact
    /// managers on the broadphase threads, the agents in the pairs' order. False, with nothing done, on the
    /// same terms as removeAgentsOfLostPairs: a pair that reports, merges islands or has a transform shape
    /// asks for the one-by-one path.
    bool addAgentsOfNewPairs(zvpSimulationIsland* island, zvpTypedBroadPhaseHandlePair* pairs, int numPairs,
                             const zvpCollidableCollidableFilter* filter);

    /// While it lives, the pairs between islands that the calling thread's entity listener collects one by one
    /// wait in lists of its own, which go into the step's lists when it goes, each under one turn of its lock:
    /// an island's broadphase job of a few pairs at a time otherwise took a turn per pair. The step's end
    /// sorts the lists, so that where other jobs' pairs fall between its own changes nothing.
    class CrossIslandPairsGather
    {
    public:
        /// A null simulation gathers nothing.
        explicit CrossIslandPairsGather(zvpMultiThreadedSimulation* simulation);
        ~CrossIslandPairsGather();
        CrossIslandPairsGather(const CrossIslandPairsGather&) = delete;
        CrossIslandPairsGather& operator=(const CrossIslandPairsGather&) = delete;

        /// Whether the pair waits here (for one of the simulation's lists); false when it must go in now.
        bool gather(const zvArray<zvpBroadPhaseHandlePair>& list, const zvpBroadPhaseHandlePair& pair);
        /// The gather of this thread for the simulation, or null.
        static CrossIslandPairsGather* forThisThread(const zvpMultiThreadedSimulation* simulation);

    private:
        /// Appends what waits for one list to it and empties the waiting list.
        void flush(zvArray<zvpBroadPhaseHandlePair>& waiting, zvArray<zvpBroadPhaseHandlePair>& list,
                   zvCriticalSection& section);

        zvpMultiThreadedSimulation* m_simulation;
        CrossIslandPairsGather* m_previous;
        zvArray<zvpBroadPhaseHandlePair> m_added;
        zvArray<zvpBroadPhaseHandlePair> m_removed;
    };

    /// Lost pairs' contact managers whose clean-up only frees storage, in blocks: the narrow phase's jobs take
    /// a block each and free it beside their work, and the step's end frees what is left. Returns how many
    /// of the managers are kept (the first ones; fewer when the heap refuses a block).
    int keepSpentContactMgrs(zvpContactMgr* const* mgrs, int numMgrs);
    /// Cleans up the managers of one kept block; false when none is kept.
    bool freeSpentContactMgrs();
    void freeAllSpentContactMgrs()
    {
        while (freeSpentContactMgrs())
        {
        }
    }

    /// A header for numTasks agent-sector tasks: the spare one when it fits (not more than twice the room
    /// needed, so that small islands leave a big island's spare alone), else a new one with an eighth more
    /// room, since a settling pile makes a few more tasks every step. Null when the heap refuses.
    zvpAgentSectorHeader* takeAgentSectorHeader(int numTasks, int numCommandsPerTask);
    /// Takes back a header whose results are merged, emptied, for a later collide.
    void giveBackAgentSectorHeader(zvpAgentSectorHeader* header);

    // The step's one broadphase update. Each island's broadphase job gathers its boxes into the step's
    // lists instead of updating the sweep itself; the last island to arrive updates every island's
    // boxes at once on the step's threads (the islands' bodies in the order each island gives them, so
    // that each island's pairs come out as its own update would report them) and hands each island its
    // own new and removed pairs. Thousands of small islands then no longer queue for the sweep's lock,
    // each moving its bodies one by one through a sweep of every body in the world.

    /// An island's boxes in the step's lists and, after the update, its pairs in the sorted lists.
    struct DeferredIsland
    {
        zvpSimulationIsland* m_island;
        zvInt32 m_first;
        zvInt32 m_count;
        /// The island's bodies hold the read marks of its integration.
        zvInt32 m_bodiesHeld;
    };
    /// Prepares the step's lists for numIslands islands of numEntities bodies in all; the islands update
    /// the broadphase one by one (as outside a step) when the heap refuses the lists.
    void beginDeferredBroadPhase(int numIslands, int numEntities);
    /// Islands split off during the step, each of which arrives at the broadphase too.
    void addIslandsBeforeBroadPhase(int numIslands);
    /// Whether the calling thread's broadphase updates go to the step's lists, for the island given, whose
    /// bodies hold their integration's read marks or not.
    static void deferBroadPhaseOfIsland(zvpSimulationIsland* island, bool bodiesHeld);
    /// Ends the deferral of the calling thread; whether an update was deferred since it began.
    static bool endDeferral();
    /// One island (or an island whose step failed) needs the broadphase no more before the update; true
    /// for the last one, which then runs the update.
    bool arriveAtBroadPhase();
    /// Updates the step's boxes at once with the step's threads and sorts the pairs by island; false when
    /// no island deferred its update.
    bool runDeferredBroadPhase(zvpBroadPhaseParallelFor* threads);
    /// The island's new and removed pairs of the step's update, and whether its bodies hold their
    /// integration's read marks; false when the island's boxes were not deferred this step or its pairs
    /// cannot be found, when bodiesHeld still says whether the bodies hold marks for them.
    bool takeDeferredPairs(const zvpSimulationIsland* island, zvpBroadPhaseHandlePair*& newPairs, int& numNew,
                           zvpBroadPhaseHandlePair*& removedPairs, int& numRemoved, bool& bodiesHeld);

    MtEntityEntityBroadPhaseListener m_entityEntityBroadPhaseListener;
    MtPhantomBroadPhaseListener m_phantomBroadPhaseListener;
    MtBroadPhaseBorderListener m_broadPhaseBorderListener;
    zvBool m_collectCrossIslandPairs;
    zvArray<zvpBroadPhaseHandlePair> m_addedCrossIslandPairs;
    zvCriticalSection m_addCrossIslandPairCriticalSection;
    zvArray<zvpBroadPhaseHandlePair> m_removedCrossIslandPairs;
    zvCriticalSection m_removeCrossIslandPairCriticalSection;
    /// Set when a pair that parted could not join m_removedCrossIslandPairs: the broadphase reports a
    /// removal once, so the step's end looks for the pair's agent itself.
    mutable std::atomic<bool> m_removedPairsLost{false};
    zvpMultithreadConfig m_multithreadConfig;
    zvInt32 m_numActiveIslandsAtPartitionStart;
    zvInt32 m_numInactiveIslandsAtPartitionStart;
    zvJobQueue* m_jobQueueHandleForToiSolve;
    zvCriticalSection m_toiQueueCriticalSection;
    zvCriticalSection m_phantomCriticalSection;
    /// The blocks of keepSpentContactMgrs: a count, then the managers.
    struct SpentContactMgrs
    {
        SpentContactMgrs* m_next;
        zvInt32 m_numMgrs;
        ZV_FORCE_INLINE zvpContactMgr** mgrs() { return reinterpret_cast<zvpContactMgr**>(this + 1); }
    };
    SpentContactMgrs* m_spentContactMgrs = ZV_NULL;
    zvCriticalSection m_spentContactMgrsSection;
    /// The step's threads for the broadphase job's large sweep updates.
    zvpCpuBroadPhaseParallelFor m_broadPhaseParallelFor;
    /// The step's threads for a large island's split check, which runs beside the solver and the
    /// broadphase jobs of other islands.
    zvpCpuBroadPhaseParallelFor m_splitParallelFor;
    /// The updates waiting for the broadphase's holder, the last to come first.
    std::atomic<BroadPhaseUpdate*> m_waitingBroadPhaseUpdates;
    /// 0 while the step's jobs run with no impact event queued: the event list only grows then, under
    /// m_toiQueueCriticalSection, and the checks for an island's events have nothing to look at. 1 at
    /// any other time or once an event is queued.
    std::atomic<zvUint8> m_toiEventsToCheck;
    /// The header a collide gave back, for the next one: a big island makes thousands of tasks a step,
    /// whose job information blocks, made and given back one by one, cost the step's serial parts.
    std::atomic<zvpAgentSectorHeader*> m_spareAgentSectorHeader;
    /// The step's one broadphase update: whether it is on this step, the islands yet to arrive, the
    /// gathered boxes and the claims on them, the update's pairs and those sorted by island, and by island
    /// storage index its place in m_deferredIslands (-1 for none).
    bool m_deferBroadPhase = false;
    std::atomic<zvInt32> m_islandsBeforeBroadPhase{0};
    std::atomic<zvInt32> m_numDeferredBoxes{0};
    std::atomic<zvInt32> m_numDeferredIslands{0};
    zvArray<zvpBroadPhaseHandle*> m_deferredHandles;
    zvArray<zvAabbUint32> m_deferredAabbs;
    zvArray<DeferredIsland> m_deferredIslands;
    zvArray<zvpBroadPhaseHandlePair> m_stepNewPairs;
    zvArray<zvpBroadPhaseHandlePair> m_stepRemovedPairs;
    zvArray<zvpBroadPhaseHandlePair> m_sortedNewPairs;
    zvArray<zvpBroadPhaseHandlePair> m_sortedRemovedPairs;
    /// By deferred island: where its new and removed pairs start in the sorted lists (one more at the end).
    zvArray<zvInt32> m_newPairsAt;
    zvArray<zvInt32> m_removedPairsAt;
    zvArray<zvInt32> m_deferredIslandOf;
};

/// The post-collide job: merges every agent-sector result of the island in task order (solver totals,
/// then the recorded commands) and frees the header. With a queue the queue's next status, else 2.
zvJobQueue::JobStatus zvpProcessPostCollideJob(zvpMtThreadStructure& ts, zvJobQueue* queue, zvpPostCollideJob& job);

/// The factory: the object from the calling thread's heap, null when refused.
zvpSimulation* zvpMultiThreadedSimulation_createForWorld(zvpWorld* world);
/// The request function of the "zvpMultiThreadedSimulation" component: fills the world's continuous and
/// multithreaded creation slots.
void zvpMultiThreadedSimulation_registerFeature(zvOptionalComponent* component);
zvOptionalComponent& zvpMultiThreadedSimulation_registerComponent();
