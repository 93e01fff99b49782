#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuConstraintJobs.h>

#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Memory/Util/zvMemUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/Spin/zvSpinWait.h>
#include <Common/Base/Thread/JobQueue/zvWorkerIndex.h>
#include <Physics/Constraint/Atom/zvpConstraintAtom.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpBuildJacobianFromAtoms.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Physics/ConstraintSolver/Solve/zvpSolver.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverExport.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>
#include <Rigidsim/Dynamics/Motion/Util/zvpRigidMotionUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuJacobianTasks.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuJobUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJobQueueUtils.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpIslandPrefetch.h>
#include <Rigidsim/Dynamics/World/Util/zvpMtThreadStructure.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Internal/Solver/Contact/zvpSimpleContactConstraintInfo.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

using Entry = zvJobQueue::JobQueueEntry;
using Status = zvJobQueue::JobStatus;
using zvpCpuJobUtil::finishAndGetNext;
using zvpCpuJobUtil::ScopedEntityMarks;

namespace
{
    /// Runs piece(first, num) on each piece of perPiece items of [0, count) this job claims from counter: a
    /// claiming job holds the whole range and takes the pieces the entry would hand out one job each.
    template <typename Piece>
    void forEachClaimedPiece(zvUint32& counter, int count, int perPiece, Piece&& piece)
    {
        const int numPieces = (count + perPiece - 1) / perPiece;
        std::atomic_ref<zvUint32> claimed(counter);
        for (int p = int(claimed.fetch_add(1, std::memory_order_relaxed)); p < numPieces;
             p = int(claimed.fetch_add(1, std::memory_order_relaxed)))
        {
            const int first = p * perPiece;
            piece(first, zvMath::min2(perPiece, count - first));
        }
    }

    bool isAligned16(const void* p)
    {
        return (reinterpret_cast<std::uintptr_t>(p) & 0xF) == 0;
    }

    char* bytes(void* p)
    {
        return static_cast<char*>(p);
    }

    zvpVelocityAccumulator* accumulatorAt(zvpVelocityAccumulator* base, int index)
    {
        return reinterpret_cast<zvpVelocityAccumulator*>(bytes(base) + index * ZV_ACCUMULATOR_BYTES);
    }

    const zvpSolverInfo& solverInfo(const zvpMtThreadStructure& tl)
    {
        return tl.m_dynamicsStepInfo.m_solverInfo;
    }

    /// The bodies of the task's constraints (accumulator 0 is the fixed world's).
    void markTaskBodies(const zvpBuildJacobianTask& task, zvpEntity* const* islandEntities,
                        zvpCpuJobUtil::ScopedTaskReadMarks& marks)
    {
        if (!marks.isActive())
            return;
        for (int i = 0; i < task.m_numAtomInfos; i++)
            for (const zvUint16 index :
                 {task.m_atomInfos[i].m_accumulatorIndexA, task.m_atomInfos[i].m_accumulatorIndexB})
                if (index != 0)
                    marks.add(islandEntities[index - 1]);
        marks.mark();
    }

    void writeTerminator(char* at, bool gotoNext, std::ptrdiff_t distance)
    {
        std::memset(at, 0, sizeof(zvpJacobianGotoSchema));
        if (!gotoNext)
            return;
        zvpJacobianGotoSchema* jump = reinterpret_cast<zvpJacobianGotoSchema*>(at);
        jump->m_type = zvpJacobianSchema::SCHEMA_TYPE_GOTO;
        jump->m_offset = zvInt32(distance);
    }

    constexpr int MANIFOLD_REQUESTS = zvpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT |
                                      zvpConstraintAtom::CALLBACK_REQUEST_CONTACT_POINT_CALLBACK;

    /// The query of the callback's constraint: its instance, both bodies' accumulators and transforms.
    void setCallbackQuery(const zvConstraintInternal& c, zvpConstraintQueryIn& in, zvpVelocityAccumulator* accumulators)
    {
        zvpConstraintInstance* instance = c.m_constraint;
        in.m_constraintInstance = instance;
        const zvpEntity* a = instance->getEntityA();
        const zvpEntity* b = instance->getEntityB();
        in.m_bodyA = reinterpret_cast<const zvpVelocityAccumulator*>(bytes(accumulators) + a->m_solverData);
        in.m_bodyB = reinterpret_cast<const zvpVelocityAccumulator*>(bytes(accumulators) + b->m_solverData);
        in.m_transformA = &a->getMotion()->getTransform();
        in.m_transformB = &b->getMotion()->getTransform();
    }

    /// Whether the callback writes nothing but its own constraint's points, so that it may run beside the
    /// step's other such callbacks. Writes nothing.
    bool callbackStaysLocal(const zvpBuildJacobianTaskCollection::CallbackPair& pair, zvpConstraintQueryIn& in,
                            zvpVelocityAccumulator* accumulators)
    {
        const zvConstraintInternal& c = *pair.m_callbackConstraints;
        const int request = c.m_callbackRequest;
        if ((request & zvpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK) != 0)
            return false; // the constraint's own code, which may touch anything
        if ((request & MANIFOLD_REQUESTS) == 0 || zvpConstraintSolverSetup::s_fireManifoldEvent == ZV_NULL)
            return true;
        if (zvpConstraintSolverSetup::s_manifoldEventStaysLocal == ZV_NULL)
            return false;
        const zvpConstraintInstance* instance = c.m_constraint;
        if (instance->getEntityA()->getMotion() == ZV_NULL || instance->getEntityB()->getMotion() == ZV_NULL)
            return false; // reported by the callback itself
        setCallbackQuery(c, in, accumulators);
        return zvpConstraintSolverSetup::s_manifoldEventStaysLocal(instance->getData(), in);
    }

    /// bodiesWritten: the callback may change its bodies' velocities (marked for writing, else for reading).
    /// bodiesHeld: the bodies hold the chain's read marks, which a write mark borrows and which cover a read.
    void fireCallback(const zvpBuildJacobianTaskCollection::CallbackPair& pair, zvpConstraintQueryIn& in,
                      zvpVelocityAccumulator* accumulators, bool bodiesWritten, bool bodiesHeld)
    {
        const zvConstraintInternal& c = *pair.m_callbackConstraints;
        zvpConstraintInstance* instance = c.m_constraint;
        zvpConstraintQueryOut out;
        out.m_constraintRuntime = c.m_runtime;
        out.m_constraintRuntimeInMainMemory = c.m_runtime;
        zvpEntity* a = instance->getEntityA();
        zvpEntity* b = instance->getEntityB();
        zvpEntity* movable[2];
        int numMovable = 0;
        for (zvpEntity* e : {a, b})
            if (!e->isFixed())
                movable[numMovable++] = e;
        ScopedEntityMarks marks(movable, bodiesWritten || !bodiesHeld ? numMovable : 0, bodiesWritten,
                                bodiesWritten && bodiesHeld ? ScopedEntityMarks::HELD_LEND
                                                            : ScopedEntityMarks::HELD_NONE);
        for (zvpEntity* e : {a, b})
        {
            e->checkReadAccess();
            ZV_ASSERT(0x733AAE9D, e->getMotion() != ZV_NULL,
                      "You cannot call getTransform() on a zvpCdBody with null m_motion (eg, a zvpAabbPhantom)");
        }
        setCallbackQuery(c, in, accumulators);
        const int request = c.m_callbackRequest;
        if ((request & MANIFOLD_REQUESTS) != 0)
        {
            // The record's own kind says how it is held (normal, chained...); the data says what it is.
            ZV_ASSERT(0x0451ACE7, instance->getData()->getType() == zvpConstraintData::CONSTRAINT_TYPE_CONTACT,
                      "Only contact constraints can have these callback requests");
            if (zvpConstraintSolverSetup::s_fireManifoldEvent != ZV_NULL)
                zvpConstraintSolverSetup::s_fireManifoldEvent(instance->getData(), in,
                                                              zvpConstraintSolverSetup::MANIFOLD_EVENT_TYPE_MANIFOLD);
            // A callback that replaced the atom list: the task builds from the new one.
            if (pair.m_atomInfo->m_atoms != c.m_atoms)
            {
                pair.m_atomInfo->m_atoms = c.m_atoms;
                pair.m_atomInfo->m_atomsSize = c.m_atomsSize;
            }
        }
        if ((request & zvpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK) != 0)
            instance->getData()->buildJacobianCallback(in, out);
    }

    /// The callbacks of an island run on one thread, each chasing pointers (record, instance, its data
    /// and both bodies) through memory the step has not touched yet: each link is fetched some callbacks
    /// ahead (see zvpIslandPrefetch).
    ZV_FORCE_INLINE void prefetchCallbacksAhead(const zvpBuildJacobianTaskCollection::CallbackPair* pairs, int i, int n)
    {
        constexpr int RECORD_AHEAD = 24;
        constexpr int INSTANCE_AHEAD = 16;
        constexpr int DATA_AHEAD = 8;
        if (i + RECORD_AHEAD < n)
            __builtin_prefetch(pairs[i + RECORD_AHEAD].m_callbackConstraints, 0, 0);
        if (i + INSTANCE_AHEAD < n)
            __builtin_prefetch(pairs[i + INSTANCE_AHEAD].m_callbackConstraints->m_constraint, 0, 0);
        if (i + DATA_AHEAD < n)
        {
            const zvpConstraintInstance* instance = pairs[i + DATA_AHEAD].m_callbackConstraints->m_constraint;
            __builtin_prefetch(instance->getData(), 0, 0);
            zvpIslandPrefetch::body(instance->getEntityA());
            zvpIslandPrefetch::body(instance->getEntityB());
        }
    }

    /// What building a constraint's rows reads beyond its record: its atoms (a contact's first points), its
    /// solver results, both bodies' transforms and accumulators. They lie all over memory, and other
    /// threads wrote most of them: each is a miss unless fetched some constraints ahead.
    ZV_FORCE_INLINE void fetchConstraint(const zvpBuildJacobianTaskInput& task, int i)
    {
        constexpr int ATOM_BYTES_AHEAD = 256;
        constexpr int TRANSFORM_BYTES = int(sizeof(zvTransformf));
        const zvpBuildJacobianTask::AtomInfo& info = task.m_atomInfos[i];
        zvMemUtil::prefetch(info.m_atoms, std::min(int(info.m_atomsSize), ATOM_BYTES_AHEAD));
        __builtin_prefetch(info.m_runtime);
        zvMemUtil::prefetch(info.m_transformA, TRANSFORM_BYTES);
        zvMemUtil::prefetch(info.m_transformB, TRANSFORM_BYTES);
        zvMemUtil::prefetch(accumulatorAt(task.m_accumulators, info.m_accumulatorIndexA), ZV_ACCUMULATOR_BYTES);
        zvMemUtil::prefetch(accumulatorAt(task.m_accumulators, info.m_accumulatorIndexB), ZV_ACCUMULATOR_BYTES);
    }
} // namespace

zvpJacobianSchema* zvpBuildJacobiansOfTask(const zvpConstraintQueryIn& queryIn, const zvpBuildJacobianTaskInput& task)
{
    constexpr int CONSTRAINTS_AHEAD = 4;
    zvpConstraintQueryIn in = queryIn;
    zvpConstraintQueryOut out;
    out.m_jacobianSchemas = task.m_schemas;
    for (int i = 0; i < std::min(CONSTRAINTS_AHEAD, task.m_numAtomInfos); i++)
        fetchConstraint(task, i);
    for (int i = 0; i < task.m_numAtomInfos; i++)
    {
        if (i + CONSTRAINTS_AHEAD < task.m_numAtomInfos)
            fetchConstraint(task, i + CONSTRAINTS_AHEAD);
        const zvpBuildJacobianTask::AtomInfo& info = task.m_atomInfos[i];
        in.m_transformA = info.m_transformA;
        in.m_transformB = info.m_transformB;
        in.m_bodyA = accumulatorAt(task.m_accumulators, info.m_accumulatorIndexA);
        in.m_bodyB = accumulatorAt(task.m_accumulators, info.m_accumulatorIndexB);
        in.m_accumulatorIndexA = info.m_accumulatorIndexA;
        in.m_accumulatorIndexB = info.m_accumulatorIndexB;
        in.m_constraintInstance = info.m_instance;
        out.m_constraintRuntime = info.m_runtime;
        out.m_constraintRuntimeInMainMemory = info.m_runtime;
        if (info.m_atoms->getType() == zvpConstraintAtom::TYPE_CONTACT)
            zvSimpleContactGroup::buildJacobian(reinterpret_cast<zvpSimpleContactConstraintAtom*>(info.m_atoms), in,
                                                true, out);
        else
            zvpBuildJacobianFromAtoms(info.m_atoms, info.m_atomsSize, in, out);
    }
    char* end = reinterpret_cast<char*>(out.m_jacobianSchemas);
    const std::ptrdiff_t distance = reinterpret_cast<char*>(task.m_schemasOfNextTask) - end;
    writeTerminator(end, task.m_chainToNextTask && distance > 0, distance);
    ZV_ASSERT(0xAF6451ED, out.m_jacobianSchemas <= task.m_schemasOfNextTask,
              "queryOut.m_jacobianSchemas.val() <= input.m_schemasOfNextTask");
    return reinterpret_cast<zvpJacobianSchema*>(end + sizeof(zvpJacobianGotoSchema));
}

void zvpCpuSplitSimulationIsland(zvpSimulationIsland* island, zvArray<zvpSimulationIsland*>& islandsOut)
{
    island->m_needsSplitCheck = 0;
    island->m_islandAccessMark.markForWrite();
    ZV_ASSERT(0xAD342938, islandsOut.isEmpty(), "newSplitIslands is expected to be empty.");
    // Jobs of this step still read the entity storage the task header lists: the island goes on with a
    // copy, and the header frees the old storage once the split islands are done with the step.
    zvArray<zvpEntity*> old;
    const bool ownStorage = (island->m_entities.getCapacityAndFlags() & zvArray<zvpEntity*>::DONT_DEALLOCATE_FLAG) == 0;
    if (ownStorage)
    {
        old.append(island->m_entities.begin(), island->m_entities.getSize());
        island->m_entities.swap(old);
    }
    zvpWorldOperationUtil::splitIsland(island, island->getWorld(), islandsOut);
    if (ownStorage)
    {
        if (islandsOut.isEmpty())
            island->m_entities.swap(old); // nothing split off: the island keeps its storage
        else
            old.setDataUserFree(ZV_NULL, 0, 0);
    }
    // The split marks every island it makes for this thread, which is done with them now: left marked, each
    // would report every later job on it as a conflict.
    for (zvpSimulationIsland* split : islandsOut)
        if (split->m_islandAccessMark.getMarkCount() > 0)
            split->m_islandAccessMark.unmarkForWrite();
    island->m_islandAccessMark.unmarkForWrite();
}

namespace
{
    /// The accumulators of the job's bodies [first, first + num), one piece.
    void buildAccumulatorPiece(const zvpMtThreadStructure& tl, const zvpBuildAccumulatorsJob& job, int first, int num)
    {
        const zvpBuildJacobianTaskHeader& header = *job.m_taskHeader;
        if (header.m_bodiesHeldForRead)
            zvpCpuJobUtil::holdReadMarks(job.m_islandEntitiesArray + first, num);
        // The same bodies' constraints, for the task creation that follows the last piece.
        if (header.m_listings != ZV_NULL)
        {
            const int piece = first / zvpDynamicsJobQueueUtils::NUM_ENTITIES_PER_PIECE;
            ZV_ASSERT(0x4C1E7A02, piece < header.m_numListings, "An accumulator piece without its listing");
            if (piece < header.m_numListings)
                zvpListJacobianTaskEntries(job.m_island, first, num, header.m_listings[piece]);
        }
        zvpRigidMotionUtil::buildAccumulators(tl.m_dynamicsStepInfo.m_stepInfo, job.m_islandEntitiesArray + first, num,
                                              zvpRigidMotionUtil::entityMotionOffset(),
                                              accumulatorAt(header.m_accumulatorsBase, first + 1));
        // The task creation's colour pass takes the listings done so far while the other pieces run.
        zvpColourListingsAhead(header);
    }
} // namespace

Status zvpCpuBuildAccumulatorsJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry)
{
    ZV_TIMER_BEGIN_LIST("LtIntegrate", "StBuildAccumulators");
    const zvpBuildAccumulatorsJob& job = zvpJobOf<zvpBuildAccumulatorsJob>(entry);
    zvpBuildJacobianTaskHeader& header = *job.m_taskHeader;
    if (header.m_claimingJobs == 0)
        buildAccumulatorPiece(tl, job, job.m_firstEntityIdx, job.m_numEntities);
    else
        forEachClaimedPiece(header.m_tasksClaimed, int(job.m_numEntities),
                            zvpDynamicsJobQueueUtils::NUM_ENTITIES_PER_PIECE, [&](int first, int num)
                            { buildAccumulatorPiece(tl, job, job.m_firstEntityIdx + first, num); });
    ZV_TIMER_END_LIST();
    return finishAndGetNext(queue, entry);
}

Status zvpCpuCreateJacobianTasksJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry)
{
    ZV_TIMER_BEGIN_LIST("LtIntegrate", "StCreateJacobianTasks");
    const zvpDynamicsJob& job = zvpJobOf<zvpDynamicsJob>(entry);
    zvpBuildJacobianTaskHeader& header = *job.m_taskHeader;
    zvpSimulationIsland* island = job.m_island;
    {
        // The accumulator pieces' held marks cover the bodies already.
        ScopedEntityMarks marks(island->m_entities.begin(), header.m_bodiesHeldForRead ? 0 : island->getNumEntities(),
                                false);
        zvpCpuJobUtil::ScopedReadMark islandMark(island->m_islandAccessMark);
        // A large island's constraints are sorted into their batches on whichever of the step's threads are free.
        const zvpBroadPhaseParallelFor::Scope threads(
            zvpCpuJobUtil::stepThreads(tl, &zvpMultiThreadedSimulation::m_broadPhaseParallelFor));
        zvpBuildJacobianTaskCollection tasks = {};
        zvpSolveJacobiansTaskCollection solveTasks = {};
        // The fill pieces, queued when this job finishes, write the tasks' atom information.
        zvpCreateJacobianTasks(island, tl.m_dynamicsStepInfo.m_solverInfo.m_forceCoherentConstraintOrderingInSolver,
                               &header, tasks, solveTasks, &header.m_fills, queue.getHwSetup().m_numCpuThreads);
        header.m_tasks = tasks;
        header.m_solveTasks = solveTasks;
    }
    ZV_TIMER_END_LIST();
    return finishAndGetNext(queue, entry);
}

namespace
{
    /// Writes the atom information of fills [first, first + num) and looks at their set-up callbacks.
    void fillPiece(const zvpMtThreadStructure& tl, zvpBuildJacobianTaskHeader& header, int first, int num)
    {
        const zvpBuildJacobianTaskCollection::CallbackPair* callbacks = header.m_tasks.m_callbackConstraints;
        const zvpFilledCallbacks filled =
            zvpFillJacobianTasks(header.m_fills, header.m_tasks.m_callbackConstraints, first, num);
        // Whether the callbacks may run side by side, looked at where their records were just read.
        std::atomic_ref<zvUint8> reachOut(header.m_callbacksReachOut);
        zvpConstraintQueryIn in = tl.m_constraintQueryIn;
        const int end = filled.m_first + filled.m_count;
        for (int i = filled.m_first; i < end && reachOut.load(std::memory_order_relaxed) == 0; i++)
        {
            prefetchCallbacksAhead(callbacks, i, end);
            if (!callbackStaysLocal(callbacks[i], in, header.m_accumulatorsBase))
                reachOut.store(1, std::memory_order_relaxed);
        }
    }
} // namespace

Status zvpCpuFillJacobianTasksJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry)
{
    ZV_TIMER_BEGIN_LIST("LtIntegrate", "StFillJacobianTasks");
    const zvpFillJacobianTasksJob& job = zvpJobOf<zvpFillJacobianTasksJob>(entry);
    zvpBuildJacobianTaskHeader& header = *job.m_taskHeader;
    if (header.m_claimingJobs == 0)
        fillPiece(tl, header, job.m_firstFill, job.m_numFills);
    else
        forEachClaimedPiece(header.m_tasksClaimed, job.m_numFills, zvpDynamicsJobQueueUtils::NUM_TASKS_PER_FILL_PIECE,
                            [&](int first, int num) { fillPiece(tl, header, job.m_firstFill + first, num); });
    ZV_TIMER_END_LIST();
    return finishAndGetNext(queue, entry);
}

Status zvpCpuFireJacobianSetupCallbackJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry)
{
    zvpBuildJacobianTaskHeader& header = *zvpJobOf<zvpDynamicsJob>(entry).m_taskHeader;
    zvpBuildJacobianTaskCollection& tasks = header.m_tasks;
    if (tasks.m_numCallbackConstraints > 0)
    {
        ZV_TIMER_BEGIN_LIST("LtIntegrate", "StConstraintCallbacks");
        zvpConstraintQueryIn in = tl.m_constraintQueryIn;
        const int n = tasks.m_numCallbackConstraints;
        for (int i = 0; i < n; i++)
        {
            prefetchCallbacksAhead(tasks.m_callbackConstraints, i, n);
            fireCallback(tasks.m_callbackConstraints[i], in, header.m_accumulatorsBase, true,
                         header.m_bodiesHeldForRead != 0);
        }
        ZV_TIMER_END_LIST();
    }
    zvpReleaseJacobianCallbacks(tasks);
    return finishAndGetNext(queue, entry);
}

Status zvpCpuFireLocalSetupCallbacksJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry)
{
    const zvpFireLocalSetupCallbacksJob& job = zvpJobOf<zvpFireLocalSetupCallbacksJob>(entry);
    zvpBuildJacobianTaskHeader& header = *job.m_taskHeader;
    zvpBuildJacobianTaskCollection& tasks = header.m_tasks;
    ZV_TIMER_BEGIN_LIST("LtIntegrate", "StConstraintCallbacks");
    zvpConstraintQueryIn in = tl.m_constraintQueryIn;
    const int end = job.m_firstCallback + job.m_numCallbacks;
    for (int i = job.m_firstCallback; i < end; i++)
    {
        prefetchCallbacksAhead(tasks.m_callbackConstraints, i, end);
        // Each writes only its own constraint's points: the bodies are only read, by several pieces at once.
        fireCallback(tasks.m_callbackConstraints[i], in, header.m_accumulatorsBase, false,
                     header.m_bodiesHeldForRead != 0);
    }
    ZV_TIMER_END_LIST();
    // The last piece to finish firing gives the array back.
    if (std::atomic_ref<zvInt32>(header.m_callbackPiecesLeft).fetch_sub(1, std::memory_order_acq_rel) == 1)
        zvpReleaseJacobianCallbacks(tasks);
    return finishAndGetNext(queue, entry);
}

namespace
{
    /// Whether the job takes the task whose flag this is: each task goes to one job of its stage.
    bool takeTask(zvUint8& flag)
    {
        std::atomic_ref<zvUint8> taken(flag);
        return taken.load(std::memory_order_relaxed) == 0 && taken.exchange(1, std::memory_order_acq_rel) == 0;
    }

    /// Runs the tasks of the list from first, numTasks of them, that the job takes, each task once over the
    /// stage's jobs (one per thread): first those whose bodies lie in the thread's share of the island (place
    /// gives a task's body place, or -1 for none), as the solve's batch jobs take them, then any left. A task's
    /// schemas are then written, solved and read for the export mostly on one thread, in whose cache they stay,
    /// where a task taken in turn was built on one thread and solved on another. Which job runs a task changes
    /// nothing of what the task writes.
    template <typename TASK, typename PLACE, typename FLAG, typename RUN>
    void runClaimedTasks(TASK* first, int numTasks, int numThreads, PLACE place, FLAG flag, RUN run)
    {
        const int thread = zvWorkerIndex;
        for (int own = 1; own >= 0; own--)
        {
            TASK* task = first;
            for (int at = 0; at < numTasks && task != ZV_NULL; at++, task = task->m_next)
            {
                if (own != 0)
                {
                    const int p = place(*task);
                    if (p < 0 || zvpDynamicsJobQueueUtils::threadOfBodyPlace(p, numThreads) != thread)
                        continue;
                }
                if (takeTask(flag(*task)))
                    run(*task);
            }
        }
    }

    void buildJacobians(const zvpMtThreadStructure& tl, const zvpBuildJacobiansJob& job,
                        const zvpBuildJacobianTask& task)
    {
        zvpCpuJobUtil::ScopedTaskReadMarks marks(job.m_island);
        if (!job.m_taskHeader->m_bodiesHeldForRead)
            markTaskBodies(task, job.m_taskHeader->m_allEntities, marks);
        const zvpBuildJacobianTaskInput input = {
            task.m_atomInfos, task.m_numAtomInfos,      task.m_accumulators,
            task.m_schemas,   task.m_schemasOfNextTask, job.m_solveInSingleThread != 0 && task.m_next != ZV_NULL};
        zvpBuildJacobiansOfTask(tl.m_constraintQueryIn, input);
        // The schemas just written are in this thread's cache: the parts of their solve are found here.
        if (job.m_solveInSingleThread == 0 && task.m_solveTask != ZV_NULL && task.m_solveTask->m_numParts > 1)
            zvpFindSolveTaskParts(*task.m_solveTask);
    }
} // namespace

Status zvpCpuBuildJacobiansJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry)
{
    ZV_TIMER_BEGIN_LIST("LtIntegrate", "StBuildJacobians");
    const zvpBuildJacobiansJob& job = zvpJobOf<zvpBuildJacobiansJob>(entry);
    zvpBuildJacobianTaskHeader& header = *job.m_taskHeader;
    if (header.m_claimingJobs == 0)
        buildJacobians(tl, job, *job.m_buildJacobianTask);
    else
        runClaimedTasks(
            header.m_tasks.m_buildJacobianTasks, header.m_tasks.m_numBuildJacobianTasks,
            queue.getHwSetup().m_numCpuThreads,
            [](const zvpBuildJacobianTask& task) { return task.m_hasBodyPlace != 0 ? int(task.m_bodyPlace) : -1; },
            [](zvpBuildJacobianTask& task) -> zvUint8& { return task.m_claimed; },
            [&](const zvpBuildJacobianTask& task) { buildJacobians(tl, job, task); });
    ZV_TIMER_END_LIST();
    return finishAndGetNext(queue, entry);
}

Status zvpCpuSplitSimulationIslandJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry)
{
    ZV_TIMER_BEGIN("TtSplitIsle");
    const zvpDynamicsJob& job = zvpJobOf<zvpDynamicsJob>(entry);
    // A large island's links are walked on whichever of the step's threads are free.
    const zvpBroadPhaseParallelFor::Scope threads(
        zvpCpuJobUtil::stepThreads(tl, &zvpMultiThreadedSimulation::m_splitParallelFor));
    zvpCpuSplitSimulationIsland(job.m_island, job.m_taskHeader->m_newSplitIslands);
    ZV_TIMER_END();
    return finishAndGetNext(queue, entry);
}

Status zvpCpuSolveConstraintsJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry)
{
    ZV_TIMER_BEGIN_LIST("LtIntegrate", "StSolve");
    const zvpSolveConstraintsJob& job = zvpJobOf<zvpSolveConstraintsJob>(entry);
    zvpBuildJacobianTaskHeader& header = *job.m_taskHeader;
    char* b = bytes(job.m_buffer);
    zvpVelocityAccumulator* accumulators = reinterpret_cast<zvpVelocityAccumulator*>(b + job.m_accumulatorsOffset);
    const zvpJacobianSchema* schemas = reinterpret_cast<const zvpJacobianSchema*>(b + job.m_schemasOffset);
    char* temps = b + job.m_solverElemTempOffset;
    const std::ptrdiff_t tempBytes = (std::ptrdiff_t(job.m_numSolverElemTemps) * 4 + 15) & ~std::ptrdiff_t(15);
    const bool fits = temps + tempBytes <= b + job.m_bufferSize;
    const bool aligned = isAligned16(temps);
    ZV_ASSERT(0xAD7855DD, fits, "Internal Error: elemTemp doesn't fit into buffer.");
    ZV_ASSERT(0xAD8766DD, aligned, "SolverElemTemp buffer not aligned !");
    // Solving anyway would write past the buffer: this island keeps its motions this step.
    const bool solve = fits && aligned;
    if (solve)
    {
        std::memset(temps, 0, size_t(tempBytes));
        zvpSolveConstraints(solverInfo(tl), schemas, accumulators, reinterpret_cast<zvpSolverElemTemp*>(temps));
    }
    ZV_ASSERT(0xAD876555, header.m_solveTasks.m_firstSolveJacobiansTask == ZV_NULL,
              "This must be zero to prevent this job from morphing into a SolverResultsExport job.");
    zvpIntegrateMotionJob motion(job, header.m_solveTasks.m_firstSolveJacobiansTask, header.m_buffer, 0,
                                 header.m_numAllEntities, false, 2);
    motion.m_applyForcesAndStepMotionOnly =
        zvUint8(solve ? zvpCpuConstraintJobs::FROM_ACCUMULATORS : zvpCpuConstraintJobs::KEEP_MOTIONS);
    queue.addJob(motion, zvJobQueue::JOB_HIGH_PRIORITY);
    if (solve)
    {
        ZV_TIMER_SPLIT_LIST("StSolverExport");
        zvpExportSolverResults(solverInfo(tl), reinterpret_cast<const zvpSolverElemTemp*>(header.m_solverTempBase),
                               header.m_schemasBase, header.m_accumulatorsBase);
    }
    ZV_TIMER_END_LIST();
    return finishAndGetNext(queue, entry);
}

Status zvpCpuSolveApplyGravityJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry)
{
    ZV_TIMER_BEGIN_LIST("LtIntegrate", "StAppGrav");
    const zvpSolveApplyGravityJob& job = zvpJobOf<zvpSolveApplyGravityJob>(entry);
    zvSolver::applyStepGravity(solverInfo(tl), job.m_accumulators, job.m_accumulatorsEnd);
    ZV_TIMER_END_LIST();
    return finishAndGetNext(queue, entry);
}

namespace
{
    /// A part of a solve task: the one a batch job solves.
    struct SolvePart
    {
        const zvpSolveConstraintBatchTask* m_task;
        int m_part;
    };

    /// The job's solve pass, counted from 1 over the micro steps and their iterations: a later pass has a
    /// larger number. It stamps the parts claimed in it and counts a batch's solved parts.
    zvUint32 solvePass(const zvpSolveConstraintBatchJob& job)
    {
        return zvUint32(job.m_currentSolverMicroStep * job.m_numIterations + job.m_currentSolverIteration + 1);
    }

    /// A part of the job's batch no job has taken in this pass, taken; false when every part is taken. The
    /// batch's jobs (one per thread) take parts until none is left, and a batch's tasks share no body, so
    /// any part solved by any job gives the same result. A thread takes first the parts of tasks whose
    /// bodies lie in its share of the island: a body's accumulator then stays in one thread's cache from
    /// batch to batch, where a task handed out in turn finds most of its accumulators last written by
    /// another thread. The passes' stamps grow, and a part taken in a later pass is not free either: a job
    /// handed out late, which walks the passes the others have solved, takes nothing in them.
    bool claimPart(const zvpSolveConstraintBatchJob& job, int numThreads, SolvePart& claimed)
    {
        zvpSolveConstraintBatchTask* const first = job.m_solveConstraintBatchTask->m_firstTaskInBatch;
        const zvUint32 pass = solvePass(job);
        const int thread = zvWorkerIndex;
        auto claim = [pass](zvUint32& slot)
        {
            std::atomic_ref<zvUint32> claimed(slot);
            zvUint32 seen = claimed.load(std::memory_order_relaxed);
            return seen < pass && claimed.compare_exchange_strong(seen, pass, std::memory_order_acq_rel);
        };
        for (int own = 1; own >= 0; own--)
            for (zvpSolveConstraintBatchTask* t = first;; t = t->m_next)
            {
                if (own == 0 || zvpDynamicsJobQueueUtils::threadOfBodyPlace(t->m_bodyPlace, numThreads) == thread)
                    for (int p = 0; p < zvpDynamicsJobQueueUtils::numSolveParts(*t); p++)
                        if (claim(p == 0 ? t->m_claimedInPass : t->m_partClaimedInPass[p - 1]))
                        {
                            claimed = {t, p};
                            return true;
                        }
                if (t->m_isLastTaskInBatch)
                    break;
            }
        return false;
    }

    /// Solves one pass of the part; the first pass zeroes the part's temporaries first.
    void solvePart(const zvpSolverInfo& info, const zvpSolveConstraintBatchJob& job, const SolvePart& claimed)
    {
        const zvpSolveConstraintBatchTask& task = *claimed.m_task;
        const int p = claimed.m_part;
        const int numParts = zvpDynamicsJobQueueUtils::numSolveParts(task);
        const zvpJacobianSchema* begin = p == 0 ? task.m_schemas : task.m_partSchemas[p - 1];
        // An empty part: the schemas ended before it, or could not be cut, and the part before solves them.
        if (begin == ZV_NULL)
            return;
        const bool last = p + 1 == numParts || task.m_partSchemas[p] == ZV_NULL;
        const zvpJacobianSchema* end = last ? ZV_NULL : task.m_partSchemas[p];
        char* const allTemps = static_cast<char*>(task.m_solverElemTemp);
        char* const temps = p == 0 ? allTemps : static_cast<char*>(task.m_partTemps[p - 1]);
        if (job.m_currentSolverMicroStep == 0 && job.m_currentSolverIteration == 0)
        {
            ZV_ASSERT(0xAD8766DE, isAligned16(task.m_solverElemTemp), "SolverElemTemp buffer not aligned");
            char* const tempsEnd = last ? allTemps + (task.m_sizeOfSolverElemTempBuffer + 15) / 16 * 16
                                        : static_cast<char*>(task.m_partTemps[p]);
            std::memset(temps, 0, size_t(tempsEnd - temps));
        }
        zvpSolveConstraintsBatchPart(info, job.m_currentSolverMicroStep, begin, end, task.m_accumulators,
                                     reinterpret_cast<zvpSolverElemTemp*>(temps));
    }

    std::atomic_ref<zvUint32> partsSolved(zvpSolveConstraintBatchTask* firstOfBatch)
    {
        return std::atomic_ref<zvUint32>(firstOfBatch->m_partsSolved);
    }

    /// The batch's last task, and in numParts the batch's parts (each of its tasks has as many).
    const zvpSolveConstraintBatchTask* lastOfBatch(const zvpSolveConstraintBatchTask* firstOfBatch, zvUint32& numParts)
    {
        const zvpSolveConstraintBatchTask* t = firstOfBatch;
        zvUint32 numTasks = 1;
        for (; !t->m_isLastTaskInBatch; t = t->m_next)
            numTasks++;
        numParts = numTasks * zvUint32(zvpDynamicsJobQueueUtils::numSolveParts(*firstOfBatch));
        return t;
    }

    /// Until done() holds; the wait yields once a spin has not seen it, so a thread held up in its part
    /// gets a core.
    template <typename DONE> void waitUntil(DONE done)
    {
        if (zvSpinWait::spinUntil(done))
            return;
        while (!done())
            std::this_thread::yield();
    }

    /// Claims pieces of the island's accumulators, in the pieces the gravity and integrate-velocities jobs
    /// would take, and runs each on them: round 0 applies the step's gravity, round s + 1 integrates the
    /// velocities after the solver's step s. Every round's pieces come after those of the rounds before it in
    /// the header's counts. With wait, returns once every piece of the round is done.
    template <typename RUN> void runAccumulatorPieces(zvpBuildJacobianTaskHeader& header, int round, bool wait, RUN run)
    {
        constexpr int PIECE_BYTES = zvpDynamicsJobQueueUtils::ACCUMULATOR_BYTES_PER_PIECE;
        char* const base = bytes(header.m_accumulatorsBase);
        const std::ptrdiff_t total = bytes(header.m_accumulatorsEnd) - base;
        const zvUint32 numPieces = zvUint32((total + PIECE_BYTES - 1) / PIECE_BYTES);
        const zvUint32 firstOfRound = zvUint32(round) * numPieces;
        const zvUint32 endOfRound = firstOfRound + numPieces;
        std::atomic_ref<zvUint32> claimed(header.m_velocityPiecesClaimed);
        std::atomic_ref<zvUint32> done(header.m_velocityPiecesDone);
        for (zvUint32 c = claimed.load(std::memory_order_relaxed); c < endOfRound;)
        {
            if (!claimed.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
                continue;
            const std::ptrdiff_t begin = std::ptrdiff_t(c - firstOfRound) * PIECE_BYTES;
            const std::ptrdiff_t end = zvMath::min2(begin + PIECE_BYTES, total);
            run(reinterpret_cast<zvpVelocityAccumulator*>(base + begin),
                reinterpret_cast<zvpVelocityAccumulator*>(base + end));
            done.fetch_add(1, std::memory_order_acq_rel);
            c = claimed.load(std::memory_order_relaxed);
        }
        if (wait)
            waitUntil([&] { return done.load(std::memory_order_acquire) >= endOfRound; });
    }

    void integrateVelocitiesAfterStep(const zvpSolverInfo& info, zvpBuildJacobianTaskHeader& header, int step,
                                      bool wait)
    {
        runAccumulatorPieces(header, step + 1, wait,
                             [&](zvpVelocityAccumulator* begin, zvpVelocityAccumulator* end)
                             {
                                 bool finished = false;
                                 zvSolver::integrateStepVelocities(info, step, begin, end, finished);
                             });
    }

    /// Applies the step's gravity, solves the parts of the job's batch it can claim, then those of every
    /// batch after it once the batch before is solved, through the solver's steps and their iterations,
    /// integrating the velocities after each step, the last one's included, where the job is left. Every
    /// thread waits for each batch to be solved before it claims in the next, so the batches are solved in
    /// order, as the queue would hand them out, but at the cost of a few atomic operations instead of the
    /// queue's turns (the gravity and the last integration were a queue turn of a job per piece each).
    void solveToLastBatch(const zvpSolverInfo& info, zvpSolveConstraintBatchJob& job, int numThreads)
    {
        zvpBuildJacobianTaskHeader& header = *job.m_taskHeader;
        // The whole step's gravity goes in before the first batch, as the gravity jobs would put it; a job
        // handed out late finds every piece taken and done.
        runAccumulatorPieces(header, 0, true,
                             [&](zvpVelocityAccumulator* begin, zvpVelocityAccumulator* end)
                             { zvSolver::applyStepGravity(info, begin, end); });
        for (;;)
        {
            zvpSolveConstraintBatchTask* const first = job.m_solveConstraintBatchTask->m_firstTaskInBatch;
            SolvePart claimed;
            while (claimPart(job, numThreads, claimed))
            {
                solvePart(info, job, claimed);
                partsSolved(first).fetch_add(1, std::memory_order_acq_rel);
            }
            zvUint32 numParts = 0;
            const zvpSolveConstraintBatchTask* const last = lastOfBatch(first, numParts);
            const bool lastOfPass = last->m_numTasksInNextBatch == 0;
            const bool lastOfStep = lastOfPass && job.m_currentSolverIteration + 1 >= job.m_numIterations;
            // Every pass solves every batch once, so a batch is solved in this pass once it holds this many
            // times its parts.
            const zvUint32 solved = solvePass(job) * numParts;
            waitUntil([&] { return partsSolved(first).load(std::memory_order_acquire) >= solved; });
            if (lastOfStep && job.m_currentSolverMicroStep + 1 >= info.m_numSteps)
            {
                // The last step's velocities, without a wait: the jobs' finish counts them all done.
                integrateVelocitiesAfterStep(info, header, job.m_currentSolverMicroStep, false);
                return;
            }
            if (!lastOfPass)
            {
                job.m_solveConstraintBatchTask = last->m_firstTaskInNextBatch;
                continue;
            }
            if (lastOfStep)
            {
                integrateVelocitiesAfterStep(info, header, job.m_currentSolverMicroStep, true);
                job.m_currentSolverMicroStep++;
                job.m_currentSolverIteration = 0;
            }
            else
                job.m_currentSolverIteration++;
            job.m_solveConstraintBatchTask = header.m_solveTasks.m_firstSolveJacobiansTask;
        }
    }
} // namespace

Status zvpCpuSolveConstraintBatchJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry)
{
    ZV_TIMER_BEGIN_LIST("LtIntegrate", "StSolve");
    zvpSolveConstraintBatchJob& job = zvpJobOf<zvpSolveConstraintBatchJob>(entry);
    const zvpSolverInfo& info = solverInfo(tl);
    job.m_numIterations = info.m_numMicroSteps > 1 ? info.m_numMicroSteps : 1;
    const int numThreads = queue.getHwSetup().m_numCpuThreads;
    if (!zvpDynamicsJobQueueUtils::claimsSolveParts(*job.m_solveConstraintBatchTask, numThreads))
        solvePart(info, job, {job.m_solveConstraintBatchTask, job.m_part});
    else if (zvpDynamicsJobQueueUtils::solvesToLastBatch(*job.m_taskHeader, numThreads))
        solveToLastBatch(info, job, numThreads);
    else
    {
        SolvePart claimed;
        while (claimPart(job, numThreads, claimed))
            solvePart(info, job, claimed);
    }
    ZV_TIMER_END_LIST();
    return finishAndGetNext(queue, entry);
}

Status zvpCpuSolveIntegrateVelocitiesJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry)
{
    ZV_TIMER_BEGIN_LIST("LtIntegrate", "StIntVel");
    zvpSolveIntegrateVelocitiesJob& job = zvpJobOf<zvpSolveIntegrateVelocitiesJob>(entry);
    bool finished = false;
    zvSolver::integrateStepVelocities(solverInfo(tl), job.m_currentSolverMicroStep, job.m_accumulators,
                                      job.m_accumulatorsEnd, finished);
    job.m_solvingFinished = zvUint8(finished);
    ZV_TIMER_END_LIST();
    return finishAndGetNext(queue, entry);
}

Status zvpCpuSolveExportResultsJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry)
{
    ZV_TIMER_BEGIN_LIST("LtIntegrate", "StSolverExport");
    const zvpSolveExportResultsJob& job = zvpJobOf<zvpSolveExportResultsJob>(entry);
    zvpBuildJacobianTaskHeader& header = *job.m_taskHeader;
    const zvpSolverInfo& info = solverInfo(tl);
    auto exportTask = [&info](const zvpSolveConstraintBatchTask& task)
    {
        return zvpExportSolverResults(info, static_cast<const zvpSolverElemTemp*>(task.m_solverElemTemp),
                                      task.m_schemas, task.m_accumulators);
    };
    if (header.m_claimingJobs == 0)
        exportTask(*job.m_solveConstraintBatchTask);
    else
        runClaimedTasks(header.m_solveTasks.m_firstSolveJacobiansTask, header.m_tasks.m_numBuildJacobianTasks,
                        queue.getHwSetup().m_numCpuThreads,
                        [](const zvpSolveConstraintBatchTask& task) { return int(task.m_bodyPlace); },
                        [](zvpSolveConstraintBatchTask& task) -> zvUint8& { return task.m_exportClaimed; },
                        [&](const zvpSolveConstraintBatchTask& task)
                        {
                            // A breach is only marked: the stage's finish lists them in the tasks' order.
                            if (zvpImpulseLimitBreachedHeader* breached = exportTask(task); breached->m_numBreached != 0)
                                std::atomic_ref<zvpImpulseLimitBreachedHeader*>(header.m_impulseLimitsBreached)
                                    .store(breached, std::memory_order_relaxed);
                        });
    ZV_TIMER_END_LIST();
    return finishAndGetNext(queue, entry);
}

namespace
{
    /// Integrates the job's bodies [first, first + n) and updates their boxes; the integrators' inactive-frame
    /// result.
    int integrateMotionPiece(zvpMtThreadStructure& tl, const zvpIntegrateMotionJob& job, int first, int n)
    {
        const zvpBuildJacobianTaskHeader& header = *job.m_taskHeader;
        zvpEntity* const* entities = header.m_allEntities + first;
        // The bodies leave read-marked for their islands' broadphase jobs.
        ScopedEntityMarks marks(entities, n, true,
                                header.m_bodiesHeldForRead ? ScopedEntityMarks::HELD_LEND
                                                           : ScopedEntityMarks::HELD_TAKE_AFTER);
        const zvpWorldDynamicsStepInfo& step = tl.m_dynamicsStepInfo;
        int numInactiveFrames;
        switch (job.m_applyForcesAndStepMotionOnly)
        {
        case zvpCpuConstraintJobs::WITHOUT_SOLVER:
            numInactiveFrames = zvpRigidMotionUtil::integrateUnconstrained(
                step.m_solverInfo, step.m_stepInfo, step.m_solverInfo.m_globalAccelerationPerStep, entities, n);
            break;
        case zvpCpuConstraintJobs::FROM_ACCUMULATORS:
            numInactiveFrames = zvpRigidMotionUtil::integrateFromAccumulators(
                step.m_solverInfo, step.m_stepInfo, accumulatorAt(header.m_accumulatorsBase, first + 1), entities, n,
                zvpRigidMotionUtil::entityMotionOffset());
            break;
        default:
            // Not solved: nothing moved, and the island must not go to sleep on it.
            numInactiveFrames = 0;
            break;
        }
        tl.m_world->checkReadOnly();
        zvpEntityAabbUtil::updateAabbs(tl.m_world->m_collisionInput, const_cast<zvpEntity**>(entities), n);
        return numInactiveFrames;
    }
} // namespace

Status zvpCpuIntegrateMotionJob(zvpMtThreadStructure& tl, zvJobQueue& queue, Entry& entry)
{
    ZV_TIMER_BEGIN_LIST("LtIntegrate", "StIntegrateMotions");
    zvpIntegrateMotionJob& job = zvpJobOf<zvpIntegrateMotionJob>(entry);
    if (job.m_claimingJobsLeft == 0)
        job.m_numInactiveFrames = integrateMotionPiece(tl, job, job.m_firstEntityIdx, job.m_numEntities);
    else
    {
        // The island stays awake when any piece's result says so, as when each piece was a job.
        int numInactiveFrames = zvpRigidMotionUtil::NO_MOTION_COUNTED;
        forEachClaimedPiece(job.m_taskHeader->m_motionPiecesClaimed, int(job.m_numEntities),
                            zvpDynamicsJobQueueUtils::NUM_ENTITIES_PER_PIECE,
                            [&](int first, int num)
                            {
                                numInactiveFrames = zvMath::min2(
                                    numInactiveFrames, integrateMotionPiece(tl, job, job.m_firstEntityIdx + first, num));
                            });
        job.m_numInactiveFrames = numInactiveFrames;
    }
    ZV_TIMER_END_LIST();
    return finishAndGetNext(queue, entry);
}
