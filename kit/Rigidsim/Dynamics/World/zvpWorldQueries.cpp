// The world's queries through its broadphase: casts, closest points and
// penetrations (single and batched), and the broadphase shift.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpSimpleWorldRayCaster.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpWorldLinearCaster.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpWorldRayCaster.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpShapePhantom.h>
#include <Rigidsim/Dynamics/World/BroadPhaseBorder/zvpBroadPhaseBorder.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldBroadPhaseUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorldQueryJobs.h>

namespace
{
    constexpr int HEADER_BYTES = int(sizeof(zvpCollisionQueryJobHeader));

    /// Builds the job over the whole array (which checks it) and, when it passed, runs it as a batch.
    template <typename JOB, typename... ARGS>
    void runQueryBatch(const zvpWorld& world, zvJobQueue* queue, zvThreadPool* pool, int numCommandsPerJob,
                       ARGS&&... args)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        // The header holds the open-job count that finishing jobs decrement, so it is allocated
        // before the job is built and freed only after the batch has run.
        zvpCollisionQueryJobHeader* header = static_cast<zvpCollisionQueryJobHeader*>(heap.allocateBlock(HEADER_BYTES));
        world.checkReadOnly();
        JOB job(world.m_collisionInput, header, args...);
        // The constructor reports bad input and leaves m_valid false; nothing is run then, and the
        // header is still freed below.
        if (job.m_valid)
        {
            zvpWorldQueryJobs::registerJobHandlersOnce(*queue);
            zvpWorldQueryJobs::runBatch(job, queue, pool, numCommandsPerJob);
        }
        heap.freeBlock(header, HEADER_BYTES);
    }

    /// The broadphase already moved: the border's phantoms follow without touching it again.
    void shiftBorderPhantoms(const zvpBroadPhaseBorder& border, const zvVector4f& shift)
    {
        for (zvpPhantom* phantom : border.m_phantoms)
        {
            if (phantom == ZV_NULL)
                continue;
            switch (phantom->getPhantomType())
            {
            case ZV_PHANTOM_AABB:
            {
                // Both corners move by the same amount, so the size stays: an x range of -10 to 10
                // shifted by 5 becomes -5 to 15.
                zvAabb& box = static_cast<zvpAabbPhantom*>(phantom)->m_aabb;
                box.m_min.add(shift);
                box.m_max.add(shift);
                break;
            }
            case ZV_PHANTOM_SIMPLE_SHAPE:
            case ZV_PHANTOM_CACHING_SHAPE:
                // A shape phantom follows through the translation of its transform; its rotation
                // is left as it was.
                static_cast<zvpShapePhantom*>(phantom)->m_motionState.getTransform().getTranslation().add(shift);
                break;
            default:
                ZV_ASSERT(0x0F041604, false, "Unknown Phantom Type");
            }
        }
    }
} // namespace

// Reports hits to a collector supplied by the caller, while the overload below fills an output.
// Both dereference the broadphase, so the world must have one.
void zvpWorld::castRay(const zvpWorldRayCastInput& input, zvpRayHitCollector& collector) const
{
    checkReadOnly();
    ZV_TIMER_BEGIN("TtworldCastRayCollector");
    zvpWorldRayCaster caster;
    caster.castRay(*m_broadPhase, input, m_collisionFilter, ZV_NULL, collector);
    ZV_TIMER_END();
}

void zvpWorld::castRay(const zvpWorldRayCastInput& input, zvpWorldRayCastOutput& output) const
{
    checkReadOnly();
    ZV_TIMER_BEGIN("TtworldCastRay");
    zvpSimpleWorldRayCaster caster;
    caster.castRay(*m_broadPhase, input, m_collisionFilter, ZV_NULL, output);
    ZV_TIMER_END();
}

// The cast runs with the world's own collision input and config. startPointCollector may be null,
// as the batched linear cast passes null to the same caster.
void zvpWorld::linearCast(const zvpCollidable* collidable, const zvpLinearCastInput& input,
                          zvpCdPointCollector& castCollector, zvpCdPointCollector* startPointCollector) const
{
    checkReadOnly();
    ZV_TIMER_BEGIN("TtworldLinCast");
    zvpWorldLinearCaster caster;
    caster.linearCast(*m_broadPhase, collidable, input, m_collisionFilter, *m_collisionInput,
                      m_collisionInput->m_config, ZV_NULL, castCollector, startPointCollector);
    ZV_TIMER_END();
}

void zvpWorld::getClosestPoints(const zvpCollidable* collidable, const zvpCollisionInput& input,
                                zvpCdPointCollector& collector) const
{
    checkReadOnly();
    ZV_TIMER_BEGIN_LIST("LtzvpWorld::getClosestPoints", "StBroadPhase");
    // The query's tolerance less half of the world's: 0.1 for both gives 0.05. An input of 0.02
    // against 0.1 gives -0.03, which is passed on as it is.
    const zvReal expansion = input.m_tolerance - 0.5f * m_collisionInput->m_tolerance;
    zvpWorldQueryJobs::getClosestPoints(*m_broadPhase, *collidable, input, expansion, collector);
    ZV_TIMER_END_LIST();
}

void zvpWorld::getPenetrations(const zvpCollidable* collidable, const zvpCollisionInput& input,
                               zvpCdBodyPairCollector& collector) const
{
    checkReadOnly();
    ZV_TIMER_BEGIN_LIST("LtzvpWorld::getPenetrations", "StBroadPhase");
    zvReal expansion = input.m_tolerance - 0.5f * m_collisionInput->m_tolerance;
    // Negative expansions are cut off at zero: a query tolerance of 0.02 against a world tolerance
    // of 0.1 would give -0.03 and becomes 0.
    expansion = expansion > 0.0f ? expansion : 0.0f;
    zvpWorldQueryJobs::forEachCandidate(*m_broadPhase, *collidable, input, expansion,
                                        [&](const zvpCollidable& other, const zvpCollisionDispatcher::AgentFuncs& funcs)
                                        {
                                            funcs.m_getPenetrationsFunc(*collidable, other, input, collector);
                                            // False ends the search over the candidates, so a
                                            // collector that sets m_earlyOut at its first
                                            // penetration spares the remaining agent calls.
                                            return collector.m_earlyOut == 0;
                                        });
    ZV_TIMER_END_LIST();
}

// The whole array is handed over, to be split by numCommandsPerJob. Commands and result buffers
// must stay valid until the call returns. The job header is freed at that point, so no job of the
// batch may still be running then.
void zvpWorld::castRayMt(zvpWorldRayCastCommand* commands, int numCommands, zvJobQueue* jobQueue,
                         zvThreadPool* threadPool, zvSemaphore* semaphore, int numCommandsPerJob) const
{
    runQueryBatch<zvpWorldRayCastJob>(*this, jobQueue, threadPool, numCommandsPerJob, commands, numCommands,
                                      m_broadPhase, semaphore);
}

void zvpWorld::linearCastMt(zvpWorldLinearCastCommand* commands, int numCommands, zvJobQueue* jobQueue,
                            zvThreadPool* threadPool, zvSemaphore* semaphore, int numCommandsPerJob) const
{
    runQueryBatch<zvpWorldLinearCastJob>(*this, jobQueue, threadPool, numCommandsPerJob, commands, numCommands,
                                         m_broadPhase, semaphore);
}

// The world's own tolerance is passed as the query tolerance, so the expansion worked out in the
// job is half of it: 0.1 gives 0.1 - 0.05 = 0.05.
void zvpWorld::getClosestPointsMt(zvpWorldGetClosestPointsCommand* commands, int numCommands, zvJobQueue* jobQueue,
                                  zvThreadPool* threadPool, zvSemaphore* semaphore, int numCommandsPerJob) const
{
    runQueryBatch<zvpWorldGetClosestPointsJob>(*this, jobQueue, threadPool, numCommandsPerJob, commands, numCommands,
                                               m_broadPhase, m_collisionInput->m_tolerance, semaphore);
}

// Moves the broadphase first and then what has to stay in step with it: offsets, extents, pairs,
// border phantoms and, on request, the entities' boxes. The positions of the entities themselves
// are not changed here.
void zvpWorld::shiftBroadPhase(const zvVector4f& shiftDistance, zvVector4f& effectiveShiftDistanceOut,
                               CachedAabbUpdate updateMode)
{
    checkReadWrite();
    checkReadOnly();
    if (areCriticalOperationsLocked())
    {
        // Agents and islands may be in use by the caller: nothing moves.
        ZV_ASSERT(0xF0DF2DFE, false, "You cannot call this function from a callback");
        // A zero shift tells the caller that nothing moved, so it must not move its own data
        // either.
        effectiveShiftDistanceOut.setZero();
        return;
    }
    ZV_TIMER_BEGIN("TtBroadphase Shift");
    zvInplaceArray<zvpBroadPhaseHandlePair, 128> newPairs;
    // The broadphase reports the shift it really made, which may differ from the one asked for.
    // The steps below use the reported amount, or extents and border would drift away from the
    // broadphase.
    m_broadPhase->shiftBroadPhase(shiftDistance, effectiveShiftDistanceOut, newPairs);
    zvpProcessCollisionInput::Aabb32Info& info = m_collisionInput->m_aabb32Info;
    // The collision input keeps its own copy of these offsets, which is refreshed before pairs are
    // added or entity boxes updated.
    m_broadPhase->get32BitOffsets(info.m_bitOffsetLow, info.m_bitOffsetHigh);
    m_broadPhaseExtents[0].add(effectiveShiftDistanceOut);
    m_broadPhaseExtents[1].add(effectiveShiftDistanceOut);

    lockCriticalOperations();
    checkReadOnly();
    zvpWorldBroadPhaseUtil::addPairs(this, newPairs);
    if (m_broadPhaseBorder != ZV_NULL)
        shiftBorderPhantoms(*m_broadPhaseBorder, effectiveShiftDistanceOut);
    else
        ZV_WARN(0xAD906071, "No broad phase border exists. You need to handle out-of-broadphase objects manaully");

    if (updateMode == SHIFT_BROADPHASE_UPDATE_ENTITY_AABBS)
    {
        checkMarkedOrMultithreaded();
        zvArray<zvpEntity*> entities;
        auto gather = [&entities](const zvpSimulationIsland* island)
        {
            // Entities without a shape, such as the world's shapeless fixed body, have no box to
            // update.
            for (zvpEntity* entity : island->m_entities)
                if (entity->getCollidable()->getShape() != ZV_NULL)
                    entities.pushBack(entity);
        };
        if (m_fixedIsland)
            gather(m_fixedIsland);
        for (const zvpSimulationIsland* island : m_activeSimulationIslands)
            gather(island);
        for (const zvpSimulationIsland* island : m_inactiveSimulationIslands)
            gather(island);
        // Fixed, active and sleeping entities were gathered into one list, so a single call
        // updates their boxes.
        zvpEntityAabbUtil::updateAabbs(m_collisionInput, entities.begin(), entities.getSize());
    }
    // Pending operations run after the boxes have been updated and with this method's lock already
    // released.
    unlockCriticalOperations();
    attemptToExecutePendingOperations();
    ZV_TIMER_END();
}
