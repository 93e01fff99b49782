/*
 * Keeps a world's steps within the available memory with the help of its watchdog. Before a step,
 * heap memory is freed if the requested amount cannot be granted. Before integration, the largest
 * island is split, marked loose or reduced until its solver buffer fits in one block. After a
 * failed step, memory is freed and the phases still owed are run again, and the result stored in
 * the simulation decides both where to resume and when to stop.
 */
#include <Rigidsim/Dynamics/World/Memory/zvpWorldMemoryUtil.h>

#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/World/Memory/zvWorldMemoryAvailableWatchDog.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

namespace
{
    constexpr int MAX_RECOVERY_ATTEMPTS = 10;
    /// The watchdog reports a reduction that has not helped by then; the check stops with it.
    constexpr int MAX_REDUCTION_ATTEMPTS = 1000;

    ZV_FORCE_INLINE bool solverBlockFits(const zvpWorld::SolverMemoryRequirement& requirement)
    {
        return zvMemorySystem::getInstance().solverCanAllocSingleBlock(requirement.m_largestSize);
    }

    ZV_FORCE_INLINE bool sameRequirement(const zvpWorld::SolverMemoryRequirement& a,
                                         const zvpWorld::SolverMemoryRequirement& b)
    {
        return a.m_largestIsland == b.m_largestIsland && a.m_largestSize == b.m_largestSize &&
               a.m_totalSize == b.m_totalSize;
    }

    /// Splits the loose island until the split helps or the minimum island size reaches 0.
    void splitLooseIslands(zvpWorld* world, zvpWorld::SolverMemoryRequirement& requirement)
    {
        zvpSimulationIsland* island = requirement.m_largestIsland;
        while (island != ZV_NULL && island->m_looselyConnected && world->m_minDesiredIslandSize != 0)
        {
            // The record is copied because the recalculation overwrites it, and the copy is what
            // shows whether the split helped.
            const zvpWorld::SolverMemoryRequirement before = requirement;
            zvpWorldOperationUtil::splitSimulationIsland(world, island);
            world->calcSolverMemoryRequirement(requirement);
            if (requirement.m_largestIsland == before.m_largestIsland &&
                requirement.m_largestSize == before.m_largestSize)
            {
                ZV_WARN(0xF03465FD,
                        "Your zvpWorld::m_minDesiredIslandSize is bigger than supported by the largest runtime block");
                // A lower minimum lets the next split produce smaller islands. Starting from 20
                // the values are 10, 5, 2, 1 and 0, so at most five fruitless splits happen before
                // the loop ends.
                world->m_minDesiredIslandSize >>= 1;
            }
            else
                island = requirement.m_largestIsland;
        }
    }
} // namespace

void zvpWorldMemoryUtil::watchDogCheck(zvpWorld* world)
{
    zvWorldMemoryAvailableWatchDog* watchDog = world->m_memoryWatchDog;
    if (watchDog == ZV_NULL)
        return;
    if (!zvMemorySystem::getInstance().heapCanGrant(watchDog->getRequestedFreeHeapMemory()))
    {
        ZV_TIMER_BEGIN("TtWatchDog:FreeMem");
        watchDog->freeHeapMemory(world);
        ZV_TIMER_END();
    }
    // The state is cleared even when nothing had to be freed, so an earlier failure does not carry
    // over into the coming step.
    if (zvGetOutOfMemoryState() != 0)
        zvSetOutOfMemoryState(0);
}

void zvpWorldMemoryUtil::checkMemoryForIntegration(zvpWorld* world)
{
    world->lock();
    zvWorldMemoryAvailableWatchDog* watchDog = world->m_memoryWatchDog;
    // Saved because splitLooseIslands may halve it down to 0; the lowered value holds across the
    // passes below but must not outlast this call.
    const zvUint32 minDesiredIslandSize = world->m_minDesiredIslandSize;
    if (watchDog == ZV_NULL)
        ZV_ASSERT(0xAD907073, false, "Memory watchdog required.");
    else
    {
        zvpWorld::SolverMemoryRequirement requirement;
        world->calcSolverMemoryRequirement(requirement);
        // Each pass must change something (a split, a reduction or a loose mark); a pass that does
        // not would repeat for ever.
        for (int attempt = 1; !solverBlockFits(requirement) && requirement.m_largestIsland != ZV_NULL; attempt++)
        {
            const zvpWorld::SolverMemoryRequirement before = requirement;
            splitLooseIslands(world, requirement);
            if (solverBlockFits(requirement))
                break;
            zvpSimulationIsland* island = requirement.m_largestIsland;
            bool markedLoose = false;
            // Marking only prepares the island: the next pass splits it. With a minimum of 8, pass
            // 1 marks the island and pass 2 splits it; if it stays loose and no split helps, the
            // minimum falls through 4, 2 and 1 to 0, and that same pass goes on to the reduction.
            // Once the minimum is 0, only reductions are left.
            if (world->m_minDesiredIslandSize != 0 && !island->m_looselyConnected && !island->isFullyConnected())
            {
                island->m_looselyConnected = 1;
                markedLoose = true;
            }
            else
            {
                watchDog->reduceIslandMemory(requirement, attempt);
                // Measured again because the reduction may have changed or deleted the island the
                // record points to.
                world->calcSolverMemoryRequirement(requirement);
            }
            // A pass that only marked the island leaves the requirement as it was, so it is exempt
            // from the no-change test; otherwise the loop would end before the split it prepared.
            if (attempt >= MAX_REDUCTION_ATTEMPTS || (!markedLoose && sameRequirement(before, requirement)))
                break;
        }
    }
    world->m_minDesiredIslandSize = minDesiredIslandSize;
    world->unlock();
}

void zvpWorldMemoryUtil::resumeStep(zvpWorld* world)
{
    zvpSimulation* simulation = world->m_simulation;
    zvpStepResult result = simulation->getPreviousStepResult();
    // A failure in the time-of-impact solve skips this call, as collision is already done. If
    // collide fails again, its result also keeps advanceTime from running.
    if (result == ZV_STEP_RESULT_SUCCESS || result == ZV_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE)
        result = simulation->collide();
    if (result == ZV_STEP_RESULT_SUCCESS || result == ZV_STEP_RESULT_MEMORY_FAILURE_DURING_TOI_SOLVE)
        simulation->advanceTime();
}

void zvpWorldMemoryUtil::recoverFromStepFailure(zvpWorld* world)
{
    zvWorldMemoryAvailableWatchDog* watchDog = world->m_memoryWatchDog;
    zvpSimulation* simulation = world->m_simulation;
    if (watchDog == ZV_NULL || simulation == ZV_NULL)
        return;
    for (int attempt = 0;
         attempt < MAX_RECOVERY_ATTEMPTS && simulation->getPreviousStepResult() != ZV_STEP_RESULT_SUCCESS; attempt++)
    {
        watchDog->freeHeapMemory(world);
        // Cleared after freeing and before resuming, so that the retried phases do not start with
        // the old failure still set.
        zvSetOutOfMemoryState(0);
        resumeStep(world);
    }
    // The loop ends on success or when the attempts run out, so the result is read once more to
    // tell the two apart.
    if (simulation->getPreviousStepResult() != ZV_STEP_RESULT_SUCCESS)
        ZV_WARN(0xAD907041, "Critical error: Failed to recover simluation after 10 attempts. Simulation will stall, "
                            "and you must correct the problem by reducing the zvpWorld's memory.");
}

void zvpWorldMemoryUtil::installHooks()
{
    // Only these two run through hooks; watchDogCheck is not installed here and has to be called
    // directly.
    zvpSimulation::s_memoryHooks.m_recoverFromStepFailure = &recoverFromStepFailure;
    zvpSimulation::s_memoryHooks.m_checkMemoryForIntegration = &checkMemoryForIntegration;
}
