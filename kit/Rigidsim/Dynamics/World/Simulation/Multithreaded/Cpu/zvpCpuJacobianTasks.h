#pragma once

// Groups the constraints of an island into build-Jacobian tasks of at most
// 144 constraints and, unless a chain makes the island solve on one thread,
// into solve tasks in batches whose tasks touch disjoint bodies (a fixed
// body never conflicts), so that one batch's tasks can be solved at once.
// Constraints of the two highest priorities come in batches after all
// others. Schema and temporary areas of consecutive tasks follow each other
// in the island's solver buffer.

#include <Common/Base/Container/Array/zvArray.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>

/// The running state of the task creation that saving a task advances.
struct zvpJacobianTaskBuildState
{
    zvpBuildJacobianTaskHeader* m_header = ZV_NULL;
    zvpBuildJacobianTaskCollection* m_tasks = ZV_NULL;
    zvpSolveJacobiansTaskCollection* m_solveTasks = ZV_NULL;
    bool m_makeSolveTasks = false;
    /// Threads that solve the batches: a batch of fewer tasks has its tasks' solves cut into parts.
    int m_numSolveThreads = 1;

    zvpBuildJacobianTask* m_lastTask = ZV_NULL;
    /// Tasks taken from the collection's shared block so far.
    int m_numBlockTasksTaken = 0;
    zvpSolveConstraintBatchTask* m_lastSolveTask = ZV_NULL;
    zvpSolveConstraintBatchTask* m_firstTaskOfCurrentBatch = ZV_NULL;
    zvpSolveConstraintBatchTask* m_firstTaskOfPreviousBatch = ZV_NULL;
    int m_currentBatch = -1;
    int m_numTasksInCurrentBatch = 0;
    int m_numTasksInPreviousBatch = 0;
    /// Where the next task's schemas and temporaries go.
    char* m_schemas = ZV_NULL;
    char* m_solverTemps = ZV_NULL;
    /// Constraints that asked for set-up callbacks, with their atom information: room for every such
    /// constraint of the island (null when the heap refused it), and the pairs written so far.
    zvpBuildJacobianTaskCollection::CallbackPair* m_callbacks = ZV_NULL;
    int m_numCallbacks = 0;
    int m_callbackCapacity = 0;
    /// Where the tasks' atom information is left to be written later; null writes it with the layout.
    zvpJacobianTaskFills* m_deferredFills = ZV_NULL;
    /// The deferred entries that belong to saved tasks. Entries past it were laid out in place ahead of
    /// their tasks, which then take them without a copy.
    int m_numFillEntries = 0;
};

/// Saves the entries as one build task (and, with solve tasks, its solve task) in batch batchIndex.
/// With deferred fills the entries are copied to the fills' next entries, unless they are those entries
/// already. Returns false when the heap refused the task.
bool zvpSaveBuildJacobianTask(zvpJacobianTaskBuildState& state, const zvpJacobianTaskEntry* entries, int numEntries,
                              int batchIndex);

/// The island's tasks into the collections; lays them over the header's schema and temporary areas.
/// Returns false when the heap refused a task (the tasks made so far stay in the collections). With
/// deferredFills the layout (which decides every order and offset) is all that is done: the tasks' atom
/// information and callback pairs are written by zvpFillJacobianTasks over the fills, in any grouping.
/// With the header's listings all listed, the constraints come from them instead of a walk of the bodies.
/// The solve tasks of a batch of fewer tasks than numSolveThreads are cut into parts.
bool zvpCreateJacobianTasks(const zvpSimulationIsland* island, bool oneTaskPerBatch, zvpBuildJacobianTaskHeader* header,
                            zvpBuildJacobianTaskCollection& tasksOut, zvpSolveJacobiansTaskCollection& solveTasksOut,
                            zvpJacobianTaskFills* deferredFills = ZV_NULL, int numSolveThreads = 1);

/// Where the parts of the task's solve begin, once its schemas are written; the parts stay empty (the
/// first solves all) when they cannot be cut apart.
void zvpFindSolveTaskParts(zvpSolveConstraintBatchTask& task);

/// Lists the constraints whose master is one of the island's bodies [first, first + num) into listing (a
/// heap block the task creation frees). False when the heap refused the block.
bool zvpListJacobianTaskEntries(const zvpSimulationIsland* island, int first, int num, zvpJacobianTaskListing& listing);

/// The header's listings, the array and each block, and the colour pass over them (the task creation frees
/// them once it has read them).
void zvpFreeJacobianTaskListings(zvpBuildJacobianTaskHeader& header);

/// A colour pass for the header's listings of an island of numEntities bodies with room for numEntries
/// entries; null when the heap refused it. The header keeps it in m_colourPass.
zvpJacobianColourPass* zvpAllocateJacobianColourPass(int numEntities, int numListings, int numEntries);

/// Colours the header's listings that are done, in order from the first not yet coloured, unless another
/// thread is colouring them (it then looks again for those done meanwhile). Any thread, any time after
/// the pass was allocated and before the task creation.
void zvpColourListingsAhead(const zvpBuildJacobianTaskHeader& header);

/// The callback pairs a fill wrote: [m_first, m_first + m_count) of the callback array.
struct zvpFilledCallbacks
{
    int m_first;
    int m_count;
};

/// Writes the atom information and callback pairs of fills [first, first + num) into their tasks.
zvpFilledCallbacks zvpFillJacobianTasks(const zvpJacobianTaskFills& fills,
                                        zvpBuildJacobianTaskCollection::CallbackPair* callbacks, int first, int num);

/// Frees the callback array and lifts the read mark the task creation left for the callbacks.
void zvpReleaseJacobianCallbacks(zvpBuildJacobianTaskCollection& tasks);

/// Frees the tasks of both collections and the callback array.
void zvpFreeJacobianTasks(zvpBuildJacobianTaskCollection& tasks, zvpSolveJacobiansTaskCollection& solveTasks);
