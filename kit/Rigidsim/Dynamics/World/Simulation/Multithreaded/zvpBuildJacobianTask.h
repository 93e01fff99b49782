#pragma once

// What the jobs of one island's multithreaded step share: the task header,
// created by the island's integrate job and freed by its last broadphase
// job; the build-Jacobian tasks (at most 144 constraints each) and the solve
// tasks, one per build task, in batches over disjoint bodies; and the agent
// sector header through which parallel narrow-phase jobs hand back their
// constraint totals and commands.

#include <Common/Base/Container/Array/zvArray.h>
#include <Physics/Constraint/Data/zvpConstraintInfo.h>
#include <Rigidsim/Dynamics/World/CommandQueue/zvpPhysicsCommandQueue.h>

#include <atomic>

struct zvpConstraintAtom;
class zvpConstraintInstance;
class zvpConstraintQueryIn;
class zvpEntity;
class zvpJacobianSchema;
class zvpSimulationIsland;
class zvpVelocityAccumulator;
class zvTransformf;
struct zvConstraintInternal;
struct zvpBuildJacobianTaskHeader;
struct zvpImpulseLimitBreachedHeader;
struct zvpSolveConstraintBatchTask;

/// Bytes of one velocity accumulator, the unit of the accumulator ranges the jobs split.
constexpr int ZV_ACCUMULATOR_BYTES = 128;

struct zvpBuildJacobianTask
{
    static constexpr int MAX_NUM_ATOM_INFOS = 144;

    struct AtomInfo
    {
        zvpConstraintAtom* m_atoms;
        zvpConstraintInstance* m_instance;
        void* m_runtime;
        const zvTransformf* m_transformA;
        const zvTransformf* m_transformB;
        zvUint16 m_atomsSize;
        zvUint16 m_runtimeSize;
        /// Entity index + 1; 0 is the fixed world's accumulator.
        zvUint16 m_accumulatorIndexA;
        zvUint16 m_accumulatorIndexB;
    };

    zvpBuildJacobianTask* m_next;
    zvpBuildJacobianTaskHeader* m_taskHeader;
    zvpVelocityAccumulator* m_accumulators;
    /// Where this task writes its schemas.
    zvpJacobianSchema* m_schemas;
    /// End of this task's schema area, where the next task's begin.
    zvpJacobianSchema* m_schemasOfNextTask;
    zvInt32 m_numAtomInfos;
    // The next three fill the hole before the atom records.
    /// Set by the build job that takes the task where the stage's jobs claim them.
    zvUint8 m_claimed;
    /// Whether the task has a solve task, and its body place (see zvpSolveConstraintBatchTask): the build job
    /// of the thread that solves the task first takes it, so that its schemas are written in that cache.
    zvUint8 m_hasBodyPlace;
    zvUint8 m_bodyPlace;
    AtomInfo m_atomInfos[MAX_NUM_ATOM_INFOS];
    /// The task's solve task, whose parts the build job finds once the schemas are written; null without one.
    zvpSolveConstraintBatchTask* m_solveTask;
};

struct zvpSolveConstraintBatchTask
{
    zvpSolveConstraintBatchTask* m_next;
    zvpBuildJacobianTaskHeader* m_taskHeader;
    zvpVelocityAccumulator* m_accumulators;
    zvpJacobianSchema* m_schemas;
    void* m_solverElemTemp;
    zvInt32 m_sizeOfSchemaBuffer;
    zvInt32 m_sizeOfSolverElemTempBuffer;
    zvUint8 m_isLastTaskInBatch;
    // The next two fill holes of the line a claim scan reads anyway (m_next, m_isLastTaskInBatch).
    /// Where the task's bodies lie in the island: their mean index as a share (0 to 255) of its bodies.
    zvUint8 m_bodyPlace;
    zvUint16 m_numTasksInNextBatch;
    /// The solve pass that last claimed the task, counted from 1 over the micro steps and their iterations:
    /// a later pass has a larger number.
    zvUint32 m_claimedInPass;
    zvpSolveConstraintBatchTask* m_firstTaskInNextBatch;
    /// The first task of this one's batch, where a solving thread looks for a task to claim.
    zvpSolveConstraintBatchTask* m_firstTaskInBatch;

    // A batch of fewer tasks than the step has threads leaves most of them waiting for its longest task:
    // its tasks' solves are cut into parts, each solved by a job of its own. A batch's constraints share no
    // body, so the parts give the same result in any order and on any thread.
    static constexpr int MAX_PARTS = 4;
    /// Where parts 1 and on begin, at a constraint's header, with their temporaries; set by the build job.
    /// A null start leaves the part empty (the part before it then solves to its end).
    const zvpJacobianSchema* m_partSchemas[MAX_PARTS - 1];
    void* m_partTemps[MAX_PARTS - 1];
    /// As m_claimedInPass, for parts 1 and on.
    zvUint32 m_partClaimedInPass[MAX_PARTS - 1];
    /// Parts the solve is cut into, the same for every task of the batch: jobs handed out per task.
    zvUint8 m_numParts = 1;
    /// Set by the export job that takes the task where the stage's jobs claim them (fills a hole).
    zvUint8 m_exportClaimed = 0;
    /// On a batch's first task: the parts of the batch solved so far in the step, over all its passes. The
    /// batch jobs move on to the next batch once it holds every part of the passes so far.
    zvUint32 m_partsSolved = 0;
};

struct zvpBuildJacobianTaskCollection
{
    struct CallbackPair
    {
        const zvConstraintInternal* m_callbackConstraints;
        zvpBuildJacobianTask::AtomInfo* m_atomInfo;
    };

    zvpBuildJacobianTask* m_buildJacobianTasks;
    zvInt32 m_numBuildJacobianTasks;
    CallbackPair* m_callbackConstraints;
    zvInt32 m_numCallbackConstraints;
    /// Pairs the callback array has room for (its block's size).
    zvInt32 m_callbackCapacity;
    /// One solver block the tasks of the coloured batches share (null when every task has its own), and
    /// the tasks it has room for.
    zvpBuildJacobianTask* m_taskBlock;
    zvInt32 m_taskBlockCapacity;
};

/// One constraint while tasks are made: its record, the island indices of its bodies and what the task
/// layout needs of the record, read once when the island's constraints are listed.
struct zvpJacobianTaskEntry
{
    const zvConstraintInternal* m_internal;
    /// 0xFFFF for a body outside the island (e.g. fixed).
    zvUint16 m_bodyIndexA;
    zvUint16 m_bodyIndexB;
    zvUint16 m_sizeOfSchemas;
    zvUint16 m_numSolverElemTemps;
    zvUint8 m_wantsSetupCallback;
};

/// Tasks whose atom information is written after the layout, by several jobs at once: each task's
/// constraints lie in m_entries from m_firstEntry, its set-up callback pairs from m_firstCallback (-1:
/// none recorded).
struct zvpJacobianTaskFills
{
    struct Fill
    {
        zvpBuildJacobianTask* m_task;
        zvInt32 m_firstEntry;
        zvInt32 m_firstCallback;
    };
    zvArray<zvpJacobianTaskEntry> m_entries;
    zvArray<Fill> m_fills;
};

/// The constraints of one range of an island's bodies, listed by the job that builds the range's
/// accumulators: in the bodies' order, those of the two late priorities from the block's end backwards.
struct zvpJacobianTaskListing
{
    /// Null with a non-zero capacity when the heap refused the block.
    zvpJacobianTaskEntry* m_entries;
    zvInt32 m_capacity;
    zvInt32 m_numNormal;
    zvInt32 m_numLate;
    zvInt32 m_numChains;
    zvInt32 m_numCallbacks;
    /// Set once the range is listed: a release store, since the colour pass reads the listings while other
    /// pieces still list theirs.
    zvUint8 m_listed;
};

/// The task creation's colour pass, run over the listings in their order while the accumulator pieces still
/// make them: whichever piece finds the next listing done colours it, so that the task creation after the
/// last piece only colours what is left. One block, laid out by zvpAllocateJacobianColourPass.
struct zvpJacobianColourPass
{
    /// Per body (and one slot for bodies outside the island), the batches it is in so far, as bits.
    zvUint64* m_used;
    /// Every normal entry's colour, in the listings' order.
    zvUint8* m_colours;
    /// Per listing, the entries of each colour (and the leftovers after them).
    zvInt32* m_counts;
    zvInt32 m_numEntities;
    zvInt32 m_numListings;
    /// Room in m_colours.
    zvInt32 m_capacity;
    /// The listings coloured so far, and their entries; changed only by the thread holding m_busy.
    zvInt32 m_numColoured;
    zvInt32 m_numColouredEntries;
    /// Set when the pass is of no use: a listing with chains, or more entries than room.
    zvUint8 m_abandoned;
    /// Held, by an exchange, by the thread colouring.
    zvUint8 m_busy;
};

struct zvpSolveJacobiansTaskCollection
{
    zvpSolveConstraintBatchTask* m_firstSolveJacobiansTask;
    zvUint16 m_firstBatchSize;
    /// The parts of the batch with the most: the threads a pass can keep busy.
    zvUint16 m_widestBatchParts;
};

struct alignas(16) zvpBuildJacobianTaskHeader
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpBuildJacobianTaskHeader)

    enum ExportStatus
    {
        EXPORT_PENDING = 0,
        EXPORT_FINISHED = 1,
        EXPORT_CALLBACKS_FIRED = 2
    };

    /// Release store: the broadphase jobs of the island and its split-off islands poll it.
    ZV_FORCE_INLINE void setExportStatus(ExportStatus status)
    {
        std::atomic_ref<zvUint8>(m_exportFinished).store(zvUint8(status), std::memory_order_release);
    }
    ZV_FORCE_INLINE ExportStatus getExportStatus() const
    {
        return ExportStatus(
            std::atomic_ref<zvUint8>(const_cast<zvUint8&>(m_exportFinished)).load(std::memory_order_acquire));
    }

    /// Pieces of the current stage still running; the finish function starts the next stage at 0.
    zvInt32 m_openJobs = 0;
    /// Integrate-motion pieces plus a pending split job.
    zvInt32 m_numUnfinishedJobsForBroadphase = 0;
    /// Cleared when an integration result says a body moved recently.
    zvInt32 m_islandShouldBeDeactivated = 0;
    /// Counted down by the broadphase jobs of the island and the islands split off it.
    zvInt32 m_numIslandsAfterSplit = 0;
    zvInt32 m_numAllIslands = 0;
    /// The jobs of the current build-Jacobian or export stage when they claim its tasks (0: a job per task),
    /// and those the stage's entry still has to hand out; changed under the queue's lock.
    zvUint16 m_claimingJobs = 0;
    zvUint16 m_claimingJobsLeft = 0;
    void* m_buffer = ZV_NULL;
    /// Bytes of m_buffer laid out by the solver set-up.
    zvInt32 m_bufferSize = 0;
    /// Bytes allocated, given back with m_buffer.
    zvInt32 m_solverBufferSize = 0;
    /// An ExportStatus; written with release stores once jobs share the header.
    zvUint8 m_exportFinished = 0;
    zvUint8 m_splitCheckRequested = 0;
    /// Set when a set-up callback of the step may write more than its own constraint's points (a listener
    /// hears of it, a point bounces) or was not looked at: the callbacks then run in one job, in order.
    zvUint8 m_callbacksReachOut = 0;
    /// Pieces of the local set-up callbacks still running (counted down by the pieces themselves).
    zvInt32 m_callbackPiecesLeft = 0;
    zvpImpulseLimitBreachedHeader* m_impulseLimitsBreached = ZV_NULL;
    zvpVelocityAccumulator* m_accumulatorsBase = ZV_NULL;
    zvpVelocityAccumulator* m_accumulatorsEnd = ZV_NULL;
    zvUint16 m_numApplyGravityJobs = 0;
    zvUint16 m_numIntegrateVelocitiesJobs = 0;
    /// The accumulator pieces of the current claiming stage taken so far, in order (the build and export jobs
    /// mark the tasks they take in the tasks themselves).
    zvUint32 m_tasksClaimed = 0;
    zvpJacobianSchema* m_schemasBase = ZV_NULL;
    void* m_solverTempBase = ZV_NULL;
    zvInt32 m_numSolverResults = 0;
    zvInt32 m_numSolverElemTemps = 0;
    const zvpConstraintQueryIn* m_constraintQueryIn = ZV_NULL;
    /// The island's entity array at the start of the step; a split leaves it here.
    zvpEntity** m_allEntities = ZV_NULL;
    zvUint16 m_numAllEntities = 0;
    zvUint16 m_entitiesCapacity = 0;
    zvUint8 m_solveInSingleThread = 0;
    zvUint8 m_solveInSingleThreadOnPpuOnly = 0;
    /// Set (with the checks on) when the accumulator pieces leave their bodies read-marked for the integration
    /// pieces to release (zvpCpuJobUtil::holdReadMarks).
    zvUint8 m_bodiesHeldForRead = 0;
    /// Set when the checks were on as the island's integration began: its bodies leave the integration
    /// read-marked for the collide to let go, whatever the checks are by then.
    zvUint8 m_bodiesHeldForCollide = 0;
    zvArray<zvpSimulationIsland*> m_newSplitIslands;
    zvpBuildJacobianTaskCollection m_tasks = {};
    zvpSolveJacobiansTaskCollection m_solveTasks = {};
    /// The tasks' atom information still to be written once they are laid out.
    zvpJacobianTaskFills m_fills;
    /// One listing per accumulator piece, which the task creation takes in the pieces' order (null: the task
    /// creation lists the constraints itself).
    zvpJacobianTaskListing* m_listings = ZV_NULL;
    zvInt32 m_numListings = 0;
    /// The colour pass over the listings, freed with them (null: the task creation makes the whole pass).
    zvpJacobianColourPass* m_colourPass = ZV_NULL;
    /// The gravity and integrate-velocities pieces that the batch jobs claimed and finished, counted over
    /// the step: the batch jobs that go on to the last batch run them before the first batch and after
    /// each solver step.
    zvUint32 m_velocityPiecesClaimed = 0;
    zvUint32 m_velocityPiecesDone = 0;
    /// The integrate-motion pieces the motion jobs claimed when one job per thread takes them; the export's
    /// claiming stage, handed out from the same entry, keeps its own count.
    zvUint32 m_motionPiecesClaimed = 0;
};

/// Where the parallel agent jobs of one island's collide put their results.
struct zvpAgentSectorHeader
{
    /// The piece's constraint-info totals, then its command queue and the commands.
    struct alignas(16) JobInfo
    {
        zvpConstraintInfo m_constraintInfo;
        zvpPhysicsCommandQueue m_commandQueue;

        /// Stores the totals and the commands; a queue larger than this block's room moves the job
        /// information to a heap block that fits (the header's slot then points at it).
        static void store(zvpAgentSectorHeader* header, int taskIndex, const zvpConstraintInfo& info,
                          const zvpPhysicsCommandQueue& commands);
        ZV_FORCE_INLINE int getBlockSize() const { return 16 + m_commandQueue.getBlockSize(); }
    };
    static_assert(sizeof(JobInfo) == 32, "job information header");

    /// Null when the heap refuses. Blocks for capacity tasks (at least numTasks) are made, so that a header
    /// kept for reuse serves a later collide of more tasks.
    static zvpAgentSectorHeader* allocate(int numTasks, int numCommandsPerTask, int capacity = 0);
    static void deallocate(zvpAgentSectorHeader* header);
    /// Empties the job information of the tasks used and sets the task count to 0, for reuse; a block that
    /// grew keeps its room.
    static void reset(zvpAgentSectorHeader* header);

    ZV_FORCE_INLINE JobInfo*& jobInfo(int i) { return reinterpret_cast<JobInfo**>(this + 1)[i]; }
    /// Per task, set once a job stored its results there: a job stores at its first task only, so that most
    /// tasks' blocks stay empty and the post-collide job need not fetch them.
    ZV_FORCE_INLINE zvUint8* storedFlags() { return reinterpret_cast<zvUint8*>(&jobInfo(m_capacity)); }
    /// Bytes of one job information block with room for numCommandsPerTask commands.
    ZV_FORCE_INLINE static int getJobInfoSize(int numCommandsPerTask)
    {
        return numCommandsPerTask * zvpPhysicsCommandQueue::COMMAND_SIZE + int(sizeof(JobInfo));
    }
    /// The header, a pointer and a stored flag per task.
    ZV_FORCE_INLINE static int getSize(int numTasks)
    {
        return int(sizeof(zvpAgentSectorHeader)) + (int(sizeof(JobInfo*)) + 1) * numTasks;
    }

    zvInt32 m_numTotalTasks;
    /// Tasks left to finish, or the claiming jobs left when the jobs claim the tasks.
    zvInt32 m_openJobs;
    zvInt32 m_sizeOfJobInfo;
    /// Per agent job of the collide (its m_claimTrack), the tasks its claiming jobs have taken.
    zvUint16 m_tasksClaimed[2];
    /// The 16-byte records the post-collide job processes and frees.
    void* m_shapeKeyQueue;
    zvInt32 m_numShapeKeys;
    /// Tasks with a job information block (at least m_numTotalTasks).
    zvInt32 m_capacity;
    // One JobInfo pointer per task follows, then one stored flag per task.
};
static_assert(sizeof(zvpAgentSectorHeader) == 32, "agent sector header (64-bit)");
static_assert(sizeof(zvpBuildJacobianTask) <= 8192, "build task block");
