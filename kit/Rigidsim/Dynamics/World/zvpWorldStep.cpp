// The world's step entry points: the checks and the world lock around the
// simulation's phases, the per-step maintenance of a tree broadphase, the
// time queries and the region wake-up.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Pool/zvThreadPool.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseHandlePair.h>
#include <Rigidsim/Collide/BroadPhase/zvpTypedBroadPhaseHandle.h>
#include <Rigidsim/Dynamics/World/Memory/zvpWorldMemoryUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Internal/BroadPhase/zvpWorldBroadPhaseHooks.h>

#include <cstring>

namespace
{
    /// A world whose simulation could not be created cannot step: say so and leave it untouched.
    bool hasSimulation(const zvpWorld* world)
    {
        // The assert only reports; the returned value is what stops the step. Callers turn false
        // into ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION.
        ZV_ASSERT(0x5A17A0E1, world->m_simulation != ZV_NULL, "The world has no simulation and cannot step.");
        return world->m_simulation != ZV_NULL;
    }

    // Reports a wrong simulation type but returns nothing, so the caller carries on after the
    // assert.
    void checkMultithreaded(const zvpWorld* world)
    {
        ZV_ASSERT(0x1298AF35, world->m_simulationType == zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED,
                  "You cannot call this function on the world if you are not using a multithreaded simulation.");
    }

    /// One split-step phase under the world lock.
    template <typename Phase> zvpStepResult lockedPhase(zvpWorld* world, Phase phase)
    {
        // Tested before the lock is taken, so this early return has nothing to unlock.
        if (!hasSimulation(world))
            return ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION;
        world->lock();
        const zvpStepResult result = phase(*world->m_simulation);
        world->unlock();
        return result;
    }

    // Its constructor installs the executor that replays a queued region wake-up. The cast to
    // zvAabb relies on activateRegion having placed a box at the start of the operation's block.
    struct ActivateRegionRegistration
    {
        ActivateRegionRegistration()
        {
            zvpWorldOperationQueue::s_executors[zvpWorldOperation::ACTIVATE_REGION] =
                [](zvpWorld* world, const zvpWorldOperation& op)
            { world->activateRegion(*static_cast<const zvAabb*>(op.m_object)); };
        }
    };
    // Exists only for its constructor, which runs during static initialisation and so fills the
    // table entry without an explicit call.
    const ActivateRegionRegistration s_activateRegionRegistration;
} // namespace

// A complete step under a single hold of the world lock: memory check, simulation, then broadphase
// maintenance. The maintenance runs whatever the simulation returned, whereas finishMtStep skips
// it on failure.
zvpStepResult zvpWorld::stepDeltaTime(zvReal deltaTime)
{
    if (!hasSimulation(this))
        return ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION;
    zvMath::checkFlushDenormals();
    lock();
    zvpWorldMemoryUtil::watchDogCheck(this);
    const zvpStepResult result = m_simulation->stepDeltaTime(deltaTime);
    zvpWorldBroadPhaseHooks::afterStep(m_broadPhase, deltaTime);
    unlock();
    return result;
}

// This phase, collide and advanceTime each take and release the lock on their own, so it is free
// between the calls. The watchdog check and afterStep are not part of this path.
zvpStepResult zvpWorld::integrate(zvReal physicsDeltaTime)
{
    return lockedPhase(this, [physicsDeltaTime](zvpSimulation& s) { return s.integrate(physicsDeltaTime); });
}

zvpStepResult zvpWorld::collide()
{
    return lockedPhase(this, [](zvpSimulation& s) { return s.collide(); });
}

zvpStepResult zvpWorld::advanceTime()
{
    return lockedPhase(this, [](zvpSimulation& s) { return s.advanceTime(); });
}

// First part of a multithreaded step, to be followed by processing the queue and then
// finishMtStep. The lock covers only the memory check and is released before stepBeginSt.
zvpStepResult zvpWorld::initMtStep(zvJobQueue* jobQueue, zvReal deltaTime)
{
    checkMultithreaded(this);
    if (!hasSimulation(this))
        return ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION;
    if (m_memoryWatchDog != ZV_NULL)
    {
        lock();
        zvpWorldMemoryUtil::watchDogCheck(this);
        unlock();
    }
    return m_simulation->stepBeginSt(jobQueue, deltaTime);
}

// Drives a whole multithreaded step: begin, process the jobs, wait, finish. A failed begin returns
// before any job is processed. Without a pool the calling thread works through the queue alone.
zvpStepResult zvpWorld::stepMultithreaded(zvJobQueue* jobQueue, zvThreadPool* threadPool, zvReal deltaTime)
{
    if (!hasSimulation(this))
        return ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION;
    zvMath::checkFlushDenormals();
    const zvpStepResult result = initMtStep(jobQueue, deltaTime);
    if (result != ZV_STEP_RESULT_SUCCESS)
        return result;
    if (threadPool != ZV_NULL)
        threadPool->processJobQueue(jobQueue);
    if (jobQueue != ZV_NULL)
        jobQueue->processAllJobs(true);
    // The calling thread can run out of jobs while pool threads are still busy with theirs, so the
    // pool has to complete before the step is finished.
    if (threadPool != ZV_NULL)
        threadPool->waitForCompletion();
    return finishMtStep(jobQueue, threadPool);
}

zvpStepResult zvpWorld::finishMtStep(zvJobQueue* jobQueue, zvThreadPool* threadPool)
{
    checkMultithreaded(this);
    if (!hasSimulation(this))
        return ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION;
    const zvpStepResult result = m_simulation->finishMtStep(jobQueue, threadPool);
    if (result != ZV_STEP_RESULT_SUCCESS)
        return result;
    markForRead();
    // The step length is asked of the simulation because this function is not given it; initMtStep
    // received it earlier.
    zvpWorldBroadPhaseHooks::afterStep(m_broadPhase, m_simulation->getPhysicsDeltaTime());
    unmarkForRead();
    return ZV_STEP_RESULT_SUCCESS;
}

// A world without a simulation reports 0, which looks the same as one whose time has not advanced
// yet.
zvReal zvpWorld::getCurrentTime() const
{
    checkReadOnly();
    return m_simulation != ZV_NULL ? m_simulation->getCurrentTime() : 0.0f;
}

zvReal zvpWorld::getCurrentPsiTime() const
{
    checkReadOnly();
    return m_simulation != ZV_NULL ? m_simulation->getCurrentPsiTime() : 0.0f;
}

void zvpWorld::setFrameTimeMarker(zvReal frameDeltaTime)
{
    if (m_simulation == ZV_NULL)
        return;
    markForWrite();
    m_simulation->setFrameTimeMarker(frameDeltaTime);
    unmarkForWrite();
}

bool zvpWorld::isSimulationAtMarker() const
{
    return m_simulation != ZV_NULL && m_simulation->isSimulationAtMarker();
}

bool zvpWorld::isSimulationAtPsi() const
{
    return m_simulation != ZV_NULL && m_simulation->isSimulationAtPsi();
}

// Wakes the entities whose broadphase boxes overlap the region. While critical operations are
// locked the request is queued instead, and the executor registered above calls this method again
// with the stored box.
void zvpWorld::activateRegion(const zvAabb& aabb)
{
    checkReadOnly();
    if (areCriticalOperationsLocked())
    {
        zvpWorldOperation op;
        std::memset(static_cast<void*>(&op), 0, sizeof(op));
        op.m_type = zvpWorldOperation::ACTIVATE_REGION;
        // The caller's box may be gone by the time the operation runs, so it is copied into a heap
        // block. BLOCK_SIZE must therefore be at least sizeof(zvAabb).
        void* block = zvMemoryRouter::getInstance().heap().allocateBlock(zvpWorldOperation::BLOCK_SIZE);
        std::memcpy(block, &aabb, sizeof(zvAabb));
        op.m_object = block;
        queueOperation(op);
        return;
    }
    // Write access is required only from here on; the queued path above gets by with the read
    // check.
    checkReadWrite();
    if (m_broadPhase == ZV_NULL)
        return;
    zvArray<zvpBroadPhaseHandlePair> pairs;
    m_broadPhase->querySingleAabb(aabb, pairs);
    for (const zvpBroadPhaseHandlePair& pair : pairs)
    {
        // A single box query has no first object, so m_a is null and the overlapping handle is in
        // m_b.
        ZV_ASSERT(0xF0FF0098, pair.m_a == ZV_NULL, "Internal check.");
        const zvpTypedBroadPhaseHandle* handle = static_cast<const zvpTypedBroadPhaseHandle*>(pair.m_b);
        // getOwner depends on the owner having been set, so a handle without one is reported and
        // passed over while the remaining pairs are still handled.
        if (!handle->isOwnerSet())
        {
            ZV_ASSERT(0xFE456F35, false,
                      "Owner offset for typed broadphase handle incorrect. Did you call setOwner()?");
            continue;
        }
        // The casts below hold only for entities; other kinds of broadphase object, such as
        // phantoms, must be filtered out first.
        if (handle->getType() != BROAD_PHASE_ENTITY)
            continue;
        const zvpCollidable* collidable = static_cast<const zvpCollidable*>(handle->getOwner());
        static_cast<zvpEntity*>(static_cast<zvpWorldObject*>(collidable->getOwner()))->activate();
    }
}
