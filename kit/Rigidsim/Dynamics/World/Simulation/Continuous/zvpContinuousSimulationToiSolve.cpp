// The local solve around one full impact: the collision response starts it,
// then bodies whose constraints would be violated are activated and the
// growing set is solved again, until nothing new is touched. The active
// bodies are re-integrated from the impact to the step end; when resources
// run out the resource manager may have the island held at the impact instead.

#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpContinuousSimulation.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Contact/zvpSimpleContactConstraintAtom.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Solve/zvpSolver.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverToi.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Dynamics/Collide/zvpDynamicsContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverResources.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Motion/Util/zvpRigidMotionUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/ToiResourceMgr/zvpToiResourceMgr.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <cstdint>

namespace
{
    constexpr int MEMORY_STATE_OUT_OF_MEMORY = 1;
    typedef zvpConstraintInstance CI;
    // Both the size of the stack buffers that receive one constraint's row velocities and the
    // limit handed to the solver with them, so the two stay equal through this one constant.
    constexpr int MAX_TOI_VELOCITIES = 256;
    // Turns the byte offset in m_solverData into a slot number: an offset of 3 * ACC_BYTES is slot
    // 3.
    constexpr std::uintptr_t ACC_BYTES = sizeof(zvpVelocityAccumulator);

    // States are indexed by the body's storage index and returned by reference, so a write through
    // the result changes the array shared by the whole solve. The code that walks partners tests
    // isFixed() first and keeps no state for fixed bodies.
    ZV_FORCE_INLINE zvUint8& stateOf(zvUint8* states, const zvpEntity* e)
    {
        return states[e->m_storageIndex];
    }

    // m_solverData is a byte offset from the start of the accumulator buffer, not an index, hence
    // the char arithmetic. Fixed bodies are expected to have offset 0, so they all share the first
    // accumulator.
    ZV_FORCE_INLINE zvpVelocityAccumulator* accumulatorOf(const zvpConstraintSolverResources& r, const zvpEntity* e)
    {
        return reinterpret_cast<zvpVelocityAccumulator*>(reinterpret_cast<char*>(r.m_accumulators) + e->m_solverData);
    }

    /// The rotation the accumulator was built with (world to principal), from its backup.
    ZV_FORCE_INLINE const zvMatrix3f& rotationOf(const zvpConstraintSolverResources& r, const zvpEntity* e)
    {
        // Backups lie in the same slot order as the accumulators, so the same offset finds both.
        // The body must have gone through backupAccumulators before this is read.
        return *reinterpret_cast<const zvMatrix3f*>(&r.m_accumulatorsBackup[e->m_solverData / ACC_BYTES]);
    }

    // Writes the interpolated pose to the current transform and leaves the sweep as the source,
    // which is why restoreEndOfStepTransform can later undo it without a saved copy.
    void setTransformAtTime(zvpEntity* e, zvReal time)
    {
        ZV_ASSERT(0xF0FF0047, !e->isFixed(), "!entity->isFixed()");
        zvMotionState& ms = *e->getMotion()->getMotionState();
        zvSweptTransformfUtil::calcTransformAtTime(ms.getSweptTransform(), time, ms.getTransform());
    }

    /// The body back at the end of the step: the swept transform's second rotation and centre of mass.
    void restoreEndOfStepTransform(zvpEntity* entity)
    {
        zvMotionState& ms = *entity->getMotion()->getMotionState();
        // The 1.0f is a fraction of the sweep, not a time: it selects the sweep's end.
        zvSweptTransformfUtil::calcTransformAtT(ms.getSweptTransform(), zvSimdReal(1.0f), ms.getTransform());
    }

    // Called at the end of the solve, once the motions of these bodies have changed, both after a
    // normal integration and after the island was held at the impact.
    void invalidateTims(const zvArray<zvpEntity*>& entities, zvpWorld* world)
    {
        for (zvpEntity* e : entities)
            zvpWorldAgentUtil::invalidateTim(e, *world->m_collisionInput);
    }

    /// The warning and assert every constraint walked in a time-of-impact solve passes; false skips it.
    bool acceptConstraint(const CI* c, int minPriority)
    {
        // This reports only; the constraint is still judged by the comparison at the end.
        if (minPriority == CI::PRIORITY_PSI)
            ZVP_WARN_ONCE(0xADBDD88D, "You should not process PRIORITY_PSI constraints in TOI events..");
        // A chain of priority PRIORITY_PSI passes without the assert when the minimum lies above
        // that priority, because the return below rejects it anyway. Any other chain would enter
        // the solve and so asserts.
        if (c->getType() == CI::TYPE_CHAIN && !(c->m_priority == CI::PRIORITY_PSI && minPriority > CI::PRIORITY_PSI))
            ZV_ASSERT(0xADBC7DDD, false,
                      "Only zvpConstraintInstance::TYPE_NORMAL constraints can be processed in TOI events. "
                      "(Processing constraint chains will very likely cause a crash.)");
        // The minimum itself is accepted, so a constraint exactly at minPriority takes part.
        return c->m_priority >= minPriority;
    }

    /// Growth of the local lists: a capacity at least double the needed size, so appends stay cheap.
    template <typename T> void reserveDoubling(zvArray<T>& a, int extra)
    {
        const int need = a.getSize() + extra;
        // Growth is at least to twice the old capacity. With size 10, capacity 12 and 4 extra,
        // need is 14 and the array reserves max(14, 24) = 24; with 2 extra it is left alone.
        if (need > a.getCapacity())
            a.reserve(zvMax2(need, 2 * a.getCapacity()));
    }

    // The status list is partitioned by swapping, so its order is not kept. Code must not hold an
    // index into it across a call that moves constraints to the front.
    void swapStatuses(zvArray<zvpConstraintSchemaInfo>& s, int i, int j)
    {
        const zvpConstraintSchemaInfo t = s[i];
        s[i] = s[j];
        s[j] = t;
    }

    /// The TOI velocities of one constraint's rows over the current accumulators.
    int toiVelocitiesOf(const zvpConstraintSolverResources& r, const zvpConstraintSchemaInfo& status, zvReal* out)
    {
        // The result depends on what the accumulators hold at the moment of the call. Callers
        // therefore load the velocities they want judged first: averages over the step while the
        // set grows, motion velocities for touched bodies in the final check.
        return zvpSolverGetToiVelocities(*r.m_solverInfo, status.m_schema, r.m_accumulators, MAX_TOI_VELOCITIES, out);
    }
} // namespace

// Returns the row with the largest violation, or -1 when no row exceeds the allowance. Callers use
// the sign as the yes or no answer, and collectViolations also uses the index to find the contact
// point.
int zvpContinuousSimulation::findViolatingContact(zvReal deltaTime, const zvpConstraintSchemaInfo& status,
                                                  const zvReal* toiVelocities, int numVelocities,
                                                  const zvpProcessCollisionInput& input)
{
    // The constraint's priority is used below directly as a collision quality index, which works
    // only while the two enumerations share these values.
    static_assert(int(CI::PRIORITY_TOI) == int(zvpCollisionDispatcher::COLLISION_QUALITY_TOI) &&
                      int(CI::PRIORITY_TOI_FORCED) == int(zvpCollisionDispatcher::COLLISION_QUALITY_TOI_FORCED),
                  "Internal error: ConstraintPriority and CollisionQuality enumerations must have properly assigned, "
                  "correlated values.");
    const int priority = status.m_constraint->m_priority;
    if (priority != CI::PRIORITY_PSI && priority != CI::PRIORITY_TOI && priority != CI::PRIORITY_TOI_HIGHER &&
        priority != CI::PRIORITY_TOI_FORCED)
    {
        ZV_ASSERT(0xF0FF0048, false, "Unknown or invalid constraint priority");
        return -1;
    }
    // The allowance is a distance, and each row velocity becomes one through deltaTime. With
    // factor 0.5, depth 0.1 and step 0.02 the limit is 0.05; velocities 1, -4 and 3 give 0.02,
    // 0.08 and 0.06, so index 1 is returned.
    zvReal worst =
        input.m_dispatcher->getCollisionQualityInfo(priority)->m_toiViolationFactor * status.m_allowedPenetrationDepth;
    int index = -1;
    for (int i = 0; i < numVelocities; i++)
    {
        const zvReal value = zvMath::fabs(toiVelocities[i]) * deltaTime;
        // The comparison is strict: a row exactly at the limit is accepted, and of two equally bad
        // rows the first is reported.
        if (value > worst)
        {
            worst = value;
            index = i;
        }
    }
    return index;
}

// Walks the constraints from first on and finds the inactive bodies that they would force into the
// solve. Those bodies are marked pending and listed once, and their constraints are swapped below
// first. The caller passes a copy of its own boundary, so nothing is settled until the activation
// has been found to fit.
void zvpContinuousSimulation::gatherConstraintsToCheck(zvpConstraintSolverResources& r,
                                                       const zvpProcessCollisionInput& input,
                                                       zvArray<zvpConstraintSchemaInfo>& statuses, int& first,
                                                       int minPriority, zvUint8* states,
                                                       const zvArray<zvpEntity*>& touched,
                                                       zvArray<zvpEntity*>& toBeActivated)
{
    ZV_ASSERT(0xAD000015, toBeActivated.isEmpty(), "!toBeActivated .getSize()");
    ZV_ASSERT(0xAD000016, !touched.isEmpty(), "touchedEntities.getSize()");
    ZV_ASSERT(0xAD000014, first < statuses.getSize(), "firstNonActiveConstraintStatus < constraintStatus.getSize()");

    // Touched bodies are judged on their paths over the step: their accumulators take the average velocities.
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    // Two vectors per touched body, linear then angular. The same byte count must be given back to
    // freeBlock at the end, so it is kept in a variable.
    const int savedBytes = zvMax2(touched.getSize(), 1) * int(2 * sizeof(zvVector4f));
    zvVector4f* saved = static_cast<zvVector4f*>(stack.allocateBlock(savedBytes));
    for (int i = 0; i < touched.getSize(); i++)
    {
        const zvpEntity* e = touched[i];
        zvpVelocityAccumulator* a = accumulatorOf(r, e);
        saved[2 * i] = a->m_linearVel;
        saved[2 * i + 1] = a->m_angularVel;
        zvVector4f angular;
        // The linear average goes straight into the accumulator, while the angular one arrives in
        // world space and has to be rotated into the accumulator's frame first.
        zvpRigidMotionUtil::getMovedVelocities(*e->getMotion()->getMotionState(), a->m_linearVel, angular);
        a->m_angularVel.setRotatedDir(rotationOf(r, e), angular);
    }

    zvReal velocities[MAX_TOI_VELOCITIES];
    // Skipped constraints use continue, never return, so the loop always reaches the code that
    // restores the accumulators and frees the block.
    for (int c = first; c < statuses.getSize(); c++)
    {
        const CI* constraint = statuses[c].m_constraint;
        if (!acceptConstraint(constraint, minPriority))
            continue;
        zvpEntity* e[2] = {constraint->getEntityA(), constraint->getEntityB()};
        ZV_ASSERT(0xF0FF0050, !e[0]->isFixedOrKeyframed() && !e[1]->isFixedOrKeyframed(),
                  "!e[0]->isFixed() && !e[1]->isFixed() && !e[0]->isFixedOrKeyframed() && "
                  "!e[1]->isFixedOrKeyframed()");
        ZV_ASSERT(0xAD56BFEA,
                  stateOf(states, e[0]) != ZV_TOI_ENTITY_STATE_ACTIVE ||
                      stateOf(states, e[1]) != ZV_TOI_ENTITY_STATE_ACTIVE,
                  "ENTITY_STATE(e[0]) != ZV_TOI_ENTITY_STATE_ACTIVE || ENTITY_STATE(e[1]) != "
                  "ZV_TOI_ENTITY_STATE_ACTIVE");
        // Picks the end that is not active. The other end must be active or fixed, because
        // constraints with two active ends, or with a fixed or keyframed end, were moved below
        // first after the previous activation.
        const int idx = stateOf(states, e[0]) == ZV_TOI_ENTITY_STATE_ACTIVE ? 1 : 0;
        zvpEntity* entity = e[idx];
        ZV_ASSERT(0xF0FF0051, e[1 - idx]->isFixed() || stateOf(states, e[1 - idx]) == ZV_TOI_ENTITY_STATE_ACTIVE,
                  "e[1-tmpIdx]->isFixed() || ENTITY_STATE(e[1-tmpIdx]) == ZV_TOI_ENTITY_STATE_ACTIVE");
        ZV_ASSERT(0xF0FF0052, stateOf(states, entity) != ZV_TOI_ENTITY_STATE_ACTIVE,
                  "ENTITY_STATE(entity) != ZV_TOI_ENTITY_STATE_ACTIVE");
        zvUint8& state = stateOf(states, entity);
        // A body already pending needs no new measurement: it will be activated whatever this
        // constraint says. Its further constraints are still moved to the front, but the body is
        // not listed a second time.
        if ((state & ZV_TOI_ENTITY_STATE_PENDING_FLAG) == 0)
        {
            const int n = toiVelocitiesOf(r, statuses[c], velocities);
            if (findViolatingContact(r.m_stepInfo->m_deltaTime, statuses[c], velocities, n, input) < 0)
                continue;
            ZV_ASSERT(0xF0FF0053,
                      state == ZV_TOI_ENTITY_STATE_TOUCHED || state == ZV_TOI_ENTITY_STATE_TRANSFORM_UPDATED ||
                          state == ZV_TOI_ENTITY_STATE_MANIFOLD_UPDATED,
                      "ENTITY_STATE(entity) == ZV_TOI_ENTITY_STATE_TOUCHED || ENTITY_STATE(entity) == "
                      "ZV_TOI_ENTITY_STATE_TRANSFORM_UPDATED || ENTITY_STATE(entity) == "
                      "ZV_TOI_ENTITY_STATE_MANIFOLD_UPDATED");
            // The flag is added to the existing state instead of replacing it. activateEntities
            // asserts that the flag is there and then overwrites the whole value.
            state |= ZV_TOI_ENTITY_STATE_PENDING_FLAG;
            toBeActivated.pushBack(entity);
        }
        // Entries between first and c were already examined and not taken, so the swap loses none.
        // With first = 2 and c = 5, entry 5 goes to slot 2, the old entry 2 goes to slot 5, and
        // first becomes 3.
        swapStatuses(statuses, c, first);
        first++;
    }

    // The averages served the judgement only. The solver must continue from its own velocities, so
    // both are put back before returning.
    for (int i = 0; i < touched.getSize(); i++)
    {
        zvpVelocityAccumulator* a = accumulatorOf(r, touched[i]);
        a->m_linearVel = saved[2 * i];
        a->m_angularVel = saved[2 * i + 1];
    }
    stack.freeBlock(saved, savedBytes);
}

// Collects the agents of one body whose manifolds must be refreshed at the impact time and brings
// untouched partners to that time as well. The caller appends the results for several bodies into
// one array and processes them together.
void zvpContinuousSimulation::collectAgentsForManifoldUpdate(zvpEntity* entity, int minPriority, zvReal time,
                                                             zvUint8* states, zvArray<zvpAgentNnEntry*>& agents)
{
    entity->checkReadAccess();
    zvInplaceArray<zvpLinkedCollidable::CollisionEntry, 16> entries;
    // Refused the copy of its agents' list, the step learns it is out of memory.
    if (!entity->getCollidable()->getCollisionEntriesSorted(entries))
    {
        // The function returns with no agents added for this body; the failure is reported through
        // the memory state, not through a return value.
        zvSetOutOfMemoryState(MEMORY_STATE_OUT_OF_MEMORY);
        return;
    }
    for (const zvpLinkedCollidable::CollisionEntry& e : entries)
    {
        zvpAgentNnEntry* entry = e.m_agentEntry;
        static_assert(int(zvpCollisionDispatcher::COLLISION_QUALITY_PSI) == int(CI::PRIORITY_PSI),
                      "Enumeration values corrupted.");
        ZV_ASSERT(0xAD000061,
                  entry->m_collisionQualityIndex >= zvpCollisionDispatcher::COLLISION_QUALITY_PSI &&
                      entry->m_collisionQualityIndex <= zvpCollisionDispatcher::COLLISION_QUALITY_CHARACTER,
                  "entry->m_collisionQualityIndex >= zvpCollisionDispatcher::COLLISION_QUALITY_PSI && "
                  "entry->m_collisionQualityIndex <= zvpCollisionDispatcher::COLLISION_QUALITY_CHARACTER");
        // Quality index and constraint priority are compared directly, so the same minimum filters
        // agents here and constraints in acceptConstraint.
        if (entry->m_collisionQualityIndex < minPriority)
            continue;
        zvpEntity* partner = static_cast<zvpEntity*>(e.m_partner->getOwner());
        if (!partner->isFixed())
        {
            if (stateOf(states, partner) > 7)
                continue;
            ZV_ASSERT(0xF0FF0046, partner->getSimulationIsland() == entity->getSimulationIsland(),
                      "otherEntity->getSimulationIsland() == entity->getSimulationIsland()");
            // Both bodies of a pair have to stand at the same time for the narrow phase. The new
            // state records that this partner was moved, so writeBackTouchedEntities puts it back
            // at the end of the step if it is never activated.
            if (stateOf(states, partner) == ZV_TOI_ENTITY_STATE_UNTOUCHED)
            {
                stateOf(states, partner) = ZV_TOI_ENTITY_STATE_TRANSFORM_UPDATED;
                setTransformAtTime(partner, time);
            }
        }
        agents.pushBack(entry);
    }
}

// Works in two passes: first the manifolds of all bodies in the batch are refreshed, then each
// body becomes active and hands out its constraints. Both output arrays must come in empty, and
// the caller decides afterwards whether the result fits its resources.
void zvpContinuousSimulation::activateEntities(const zvpProcessCollisionInput& input, int minPriority, zvReal time,
                                               const zvArray<zvpEntity*>& toBeActivated, zvUint8* states,
                                               zvArray<zvpEntity*>& newTouched,
                                               zvArray<zvpConstraintInstance*>& newConstraints)
{
    ZV_ASSERT(0xF0FF0054, !toBeActivated.isEmpty(), "toBeActivated.getSize()");
    ZV_ASSERT(0xF0FF0055, newTouched.isEmpty(), "!newTouchedEntities .getSize()");
    ZV_ASSERT(0xF0FF0056, newConstraints.isEmpty(), "!newTouchedConstraints.getSize()");
    if (toBeActivated.isEmpty())
        return;

    // The manifolds of the bodies to activate, at the impact time.
    {
        zvInplaceArray<zvpAgentNnEntry*, 1000> agents;
        for (zvpEntity* entity : toBeActivated)
        {
            zvUint8& state = stateOf(states, entity);
            if (state == ZV_TOI_ENTITY_STATE_UNTOUCHED)
            {
                state = ZV_TOI_ENTITY_STATE_TRANSFORM_UPDATED;
                setTransformAtTime(entity, time);
            }
            ZV_ASSERT(0xAD763432, (state & ZV_TOI_ENTITY_STATE_PENDING_FLAG) != 0,
                      "All entities to be activated are expected to be pending.");
            // A plain assignment, so the pending flag is dropped here; the caller later asserts
            // that no touched body still carries it.
            state = ZV_TOI_ENTITY_STATE_MANIFOLD_UPDATED;
            collectAgentsForManifoldUpdate(entity, minPriority, time, states, agents);
        }
        // An entry listed twice would go through narrowPhaseToi twice in the same call, so
        // duplicates are asserted against.
        for (int i = 0; i < agents.getSize(); i++)
            for (int j = i + 1; j < agents.getSize(); j++)
                ZV_ASSERT(0xAF341E32, agents[i] != agents[j], "entryA != entryB");
        zvpProcessCollisionInput& in = const_cast<zvpProcessCollisionInput&>(input);
        // The collision input belongs to the world and is shared, so its step is shortened to end
        // at the impact for this one call and then restored. With a start of 2.00 and an impact at
        // 2.01, the delta is 0.01 and its inverse 100.
        const zvStepInfo saved = in.m_stepInfo;
        in.m_stepInfo.m_endTime = time;
        in.m_stepInfo.m_deltaTime = time - in.m_stepInfo.m_startTime;
        // An impact exactly at the start of the step gives a delta of 0; the inverse then becomes
        // 0 instead of a division by zero.
        in.m_stepInfo.m_invDeltaTime = in.m_stepInfo.m_deltaTime > 0.0f ? 1.0f / in.m_stepInfo.m_deltaTime : 0.0f;
        // One island is passed for the whole batch, taken from the first body, so all bodies to
        // activate must belong to the same island.
        narrowPhaseToi(agents.begin(), agents.getSize(), input, toBeActivated[0]->getSimulationIsland(),
                       DISABLE_TOI_AND_EXPAND_MANIFOLD);
        in.m_stepInfo = saved;
    }

    for (zvpEntity* entity : toBeActivated)
    {
        // Bodies turn active one at a time, which takes a constraint between two bodies of the
        // batch exactly once: when A is handled B is not active yet and the constraint is added,
        // and when B is handled A is active and it is skipped.
        stateOf(states, entity) = ZV_TOI_ENTITY_STATE_ACTIVE;
        // Constraints to bodies that are not active join the solve; their bodies become touched.
        auto take = [&](CI* constraint, zvpEntity* other, zvUint32 assertId)
        {
            // A constraint to a fixed body is taken, but the body is not reported as touched, as
            // it needs no accumulator of its own and no state.
            if (other->isFixed())
            {
                newConstraints.pushBack(constraint);
                ZV_ASSERT(0xF0212345, other->m_solverData == 0, "otherEntity->m_solverData == 0");
                return;
            }
            zvUint8& otherState = stateOf(states, other);
            if (otherState == ZV_TOI_ENTITY_STATE_ACTIVE)
                return;
            if (other->getCollidable()->getBroadPhaseHandle()->m_objectQualityType ==
                ZV_COLLIDABLE_QUALITY_DEBRIS_SIMPLE_TOI)
                ZVP_WARN_ONCE(0xAD810213,
                              "An entity of quality type ZV_COLLIDABLE_QUALITY_DEBRIS_SIMPLE_TOI gets included in "
                              "full toi solving (caused by other non-simplified-toi interaction). This is likely to "
                              "cause penetrations for collisions of simplified-toi quality. Adjust your constraint "
                              "priorities or change minimum quality of constraints to be included in toi solving.");
            newConstraints.pushBack(constraint);
            // The state changes with the first constraint that reaches the body, so a body joined
            // by two constraints yields two entries in newConstraints but one in newTouched.
            if (otherState < ZV_TOI_ENTITY_STATE_TOUCHED)
            {
                newTouched.pushBack(other);
                if (otherState == ZV_TOI_ENTITY_STATE_UNTOUCHED)
                {
                    otherState = ZV_TOI_ENTITY_STATE_TRANSFORM_UPDATED;
                    setTransformAtTime(other, time);
                }
                ZV_ASSERT(assertId, otherState == ZV_TOI_ENTITY_STATE_TRANSFORM_UPDATED,
                          "ENTITY_STATE(otherEntity) == ZV_TOI_ENTITY_STATE_TRANSFORM_UPDATED");
                otherState = ZV_TOI_ENTITY_STATE_TOUCHED;
            }
        };
        for (const zvConstraintInternal& c : entity->getConstraintMasters())
            if (acceptConstraint(c.m_constraint, minPriority))
                take(c.m_constraint, c.m_constraint->getOtherEntity(entity), 0x514613B4);
        ZV_ASSERT(0xF0323454, !entity->isFixed(), "!entity->isFixed()");

        // Marks where this body's slave part begins. Only the entries after these marks are
        // sorted; those from the master list, and from bodies handled earlier, keep their places.
        const int firstSlaveConstraint = newConstraints.getSize();
        const int firstSlaveEntity = newTouched.getSize();
        for (CI* constraint : entity->getConstraintSlavesImpl())
            if (acceptConstraint(constraint, minPriority))
                take(constraint, constraint->getOtherEntity(entity), 0x693AB4AA);

        // The slave list's order depends on history; sorted, the solve does not.
        CI** slaves = newConstraints.begin() + firstSlaveConstraint;
        const int numSlaves = newConstraints.getSize() - firstSlaveConstraint;
        for (int i = 1; i < numSlaves; i++)
            ZV_ASSERT(0xAD567BDC, slaves[i]->m_internal->getSlaveEntity() == slaves[0]->m_internal->getSlaveEntity(),
                      "Slave entity must be shared between constraints.");
        // Constraints are ordered by the uid of their master. Several constraints from the same
        // master compare equal on that, so the address of their internal record decides between
        // them.
        zvAlgorithm::sort(slaves, numSlaves,
                          [](const CI* x, const CI* y)
                          {
                              const zvUint32 ux = x->m_internal->getMasterEntity()->getUid();
                              const zvUint32 uy = y->m_internal->getMasterEntity()->getUid();
                              return ux != uy ? ux < uy
                                              : reinterpret_cast<std::uintptr_t>(x->m_internal) <
                                                    reinterpret_cast<std::uintptr_t>(y->m_internal);
                          });
        // This order carries on into backupAccumulators, which receives newTouched as it stands,
        // so it is made independent of the list history too.
        zvAlgorithm::sort(newTouched.begin() + firstSlaveEntity, newTouched.getSize() - firstSlaveEntity,
                          [](const zvpEntity* x, const zvpEntity* y) { return x->getUid() < y->getUid(); });
    }
}

// A constraint with a fixed or keyframed end has no further body to activate, so it leaves the
// range to be checked. Only the last numAtTheEnd entries are examined, since older ones were
// sorted when they were added. With 10 entries, 3 new and first = 6, slots 7 to 9 are tested; a
// hit in 8 swaps with 6 and first becomes 7.
void zvpContinuousSimulation::moveFixedConstraintsToFront(zvArray<zvpConstraintSchemaInfo>& statuses, int& first,
                                                          int numAtTheEnd)
{
    ZV_ASSERT(
        0xF0FF0056, first <= statuses.getSize() - numAtTheEnd,
        "firstNonActiveConstraintStatus <= constraintStatus.getSize() - numOfConstraintsToCheckAtTheEndOfTheList");
    for (int i = statuses.getSize() - numAtTheEnd; i < statuses.getSize(); i++)
    {
        const CI* c = statuses[i].m_constraint;
        if (c->getEntityA()->isFixedOrKeyframed() || c->getEntityB()->isFixedOrKeyframed())
        {
            swapStatuses(statuses, i, first);
            first++;
        }
    }
}

// Scans the whole unsettled range, not just the new entries, because an activation can also
// complete an older constraint whose second body was merely touched until now.
// gatherConstraintsToCheck asserts that no such constraint remains in its range.
void zvpContinuousSimulation::moveActiveConstraintsToFront(zvArray<zvpConstraintSchemaInfo>& statuses, int& first,
                                                           zvUint8* states)
{
    for (int i = first; i < statuses.getSize(); i++)
    {
        const CI* c = statuses[i].m_constraint;
        if (stateOf(states, c->getEntityA()) == ZV_TOI_ENTITY_STATE_ACTIVE &&
            stateOf(states, c->getEntityB()) == ZV_TOI_ENTITY_STATE_ACTIVE)
        {
            swapStatuses(statuses, i, first);
            first++;
        }
    }
}

// Tests constraints of priority PRIORITY_TOI_FORCED and returns true when none is violated.
// Without an output array it stops at the first violation, a cheap test between passes; with one
// it records them all.
bool zvpContinuousSimulation::collectViolations(zvpConstraintSolverResources& r,
                                                const zvArray<zvpConstraintSchemaInfo>& statuses,
                                                const zvpProcessCollisionInput& input,
                                                zvArray<zvpToiResourceMgr::ConstraintViolationInfo>* violations)
{
    ZV_ASSERT(0xF0FF0057, !statuses.isEmpty(), "constraintStatus.getSize()");
    bool ok = true;
    zvReal velocities[MAX_TOI_VELOCITIES];
    for (const zvpConstraintSchemaInfo& status : statuses)
    {
        CI* constraint = status.m_constraint;
        if (constraint->m_priority != CI::PRIORITY_TOI_FORCED)
            continue;
        const int n = toiVelocitiesOf(r, status, velocities);
        const int violated = findViolatingContact(r.m_stepInfo->m_deltaTime, status, velocities, n, input);
        if (violated < 0)
            continue;
        ok = false;
        if (violations == ZV_NULL)
            return false;
        // The new element is filled completely here. The contact fields start as null and stay so
        // for constraints that are not contacts.
        zvpToiResourceMgr::ConstraintViolationInfo& info = *violations->expandBy(1);
        info.m_constraint = constraint;
        info.m_contactPoint = ZV_NULL;
        info.m_contactPointProperties = ZV_NULL;
        zvpConstraintData* data = constraint->getData();
        if (data->getType() == zvpConstraintData::CONSTRAINT_TYPE_CONTACT)
        {
            zvpSimpleContactConstraintData* contact = static_cast<zvpSimpleContactConstraintData*>(data);
            // A contact constraint can have more rows than contact points. With 4 points, a worst
            // row of 2 names point 2, while row 4 belongs to no point and leaves the pointers
            // null.
            if (violated < contact->m_atom->getNumActiveContactPoints())
            {
                info.m_contactPoint = &contact->m_atom->getContactPoints()[violated];
                info.m_contactPointProperties = contact->m_atom->getContactPointProperties(violated);
            }
        }
    }
    return ok;
}

// Loads the motions' velocities into the accumulators, turning the angular part from world space
// into the accumulator's frame. writeBackTouchedEntities does the opposite conversion. The bodies
// need their backups already, since rotationOf reads them.
void zvpContinuousSimulation::writeVelocitiesToAccumulators(zvpConstraintSolverResources& r,
                                                            const zvArray<zvpEntity*>& entities)
{
    for (const zvpEntity* e : entities)
    {
        zvpVelocityAccumulator* a = accumulatorOf(r, e);
        const zvpMotion* m = e->getMotion();
        a->m_linearVel = m->getLinearVelocity();
        a->m_angularVel.setRotatedDir(rotationOf(r, e), m->getAngularVelocity());
    }
}

// Settles the bodies that took part in the solve without being re-integrated. Active bodies match
// neither condition, as integrateSingleBodies has already dealt with them.
void zvpContinuousSimulation::writeBackTouchedEntities(zvpSimulationIsland* island, zvUint8* states,
                                                       zvpConstraintSolverResources& r)
{
    for (zvpEntity* e : island->m_entities)
    {
        const zvUint8 state = stateOf(states, e);
        // A body that was merely moved to the impact time gets its pose back and nothing else: it
        // may have no accumulator, so its velocity must not be read from one.
        if (state == ZV_TOI_ENTITY_STATE_TRANSFORM_UPDATED || state == ZV_TOI_ENTITY_STATE_TOUCHED)
            restoreEndOfStepTransform(e);
        if (state == ZV_TOI_ENTITY_STATE_MANIFOLD_UPDATED || state == ZV_TOI_ENTITY_STATE_TOUCHED)
        {
            const zvpVelocityAccumulator* a = accumulatorOf(r, e);
            zvVector4f angular;
            angular.setRotatedInverseDir(rotationOf(r, e), a->m_angularVel);
            e->getMotion()->setLinearVelocity(a->m_linearVel);
            e->getMotion()->setAngularVelocity(angular);
        }
    }
}

// Returns ZV_FAILURE when the response yields no body to activate, and ZV_SUCCESS otherwise,
// including when the island is held at the impact. After a normal solve activeEntities lists the
// re-integrated bodies; after a hold it is empty. The array must be empty on entry.
zvResult zvpContinuousSimulation::solveToiLocally(const zvpToiResources& resources,
                                                  zvpConstraintSolverResources& solver, zvpToiEvent& event,
                                                  zvpWorld* world, zvArray<zvpEntity*>& activeEntities, zvUint8* states,
                                                  zvReal rotateNormal)
{
    ZV_ASSERT(0xF0FF0058, activeEntities.isEmpty(), "!activeEntities.getSize()");
    zvpSimulationIsland* island = getIslandOfEvent(event);
    zvArray<zvpEntity*> touched;
    touched.reserve(zvMax2(island->getNumEntities(), 2));
    for (zvpEntity* e : event.m_entities)
    {
        if (e->isFixed())
            continue;
        touched.pushBack(e);
        // The poses have to be at the impact before confirmToi runs, and the touched state set
        // here decides later which bodies are written back.
        setTransformAtTime(e, event.m_time);
        stateOf(states, e) = ZV_TOI_ENTITY_STATE_TOUCHED;
    }

    zvInplaceArray<zvpEntity*, 64> toBeActivated;
    event.m_contactMgr->confirmToi(event, rotateNormal, toBeActivated);
    if (toBeActivated.isEmpty())
    {
        // No accumulators exist yet on this path, so returning the poses to the end of the step is
        // enough.
        for (zvpEntity* e : touched)
            restoreEndOfStepTransform(e);
        return ZV_FAILURE;
    }
    // Remembered now because toBeActivated is cleared and refilled as the set grows; they are
    // needed again if no activation goes through.
    zvpEntity* first = toBeActivated[0];
    zvpEntity* second = toBeActivated.getSize() > 1 ? toBeActivated[1] : ZV_NULL;
    // Bodies chosen by the response get the same pending mark that gatherConstraintsToCheck would
    // give them, because activateEntities expects it.
    for (zvpEntity* e : toBeActivated)
        stateOf(states, e) = ZV_TOI_ENTITY_STATE_TOUCHED | ZV_TOI_ENTITY_STATE_PENDING_FLAG;
    zvpConstraintSolverSetup::backupAccumulators(solver, touched.begin(), touched.getSize());

    const zvpProcessCollisionInput& input = *world->m_collisionInput;
    const int minPriority = resources.m_minPriorityToProcess;
    zvInplaceArray<zvpEntity*, 64> newTouched;
    zvInplaceArray<zvpConstraintInstance*, 64> newConstraints;
    zvInplaceArray<zvpConstraintSchemaInfo, 64> statuses;
    // Statuses below this index need no more checking: both ends are active, or one is fixed or
    // keyframed. Those from it on lead to a body that may still have to be activated.
    int firstNonActive = 0;
    // True until the first activation has been tried: that one takes the response's bodies, later
    // ones come from gatherConstraintsToCheck.
    bool preset = true;
    bool backstep = false;

    // With an iteration count of 0 nothing is activated here, and the response's bodies are
    // handled by the empty-list case further down.
    for (int cycle = 0; cycle < resources.m_numToiSolverIterations && !backstep; cycle++)
    {
        ZV_ASSERT(0xAD000004, !touched.isEmpty() || firstNonActive == statuses.getSize(),
                  "touchedEntities.getSize() || firstNonActiveConstraintStatus == constraintStatus.getSize()");
        // Each round activates the violated neighbours of the current set and starts over. It ends
        // when no constraint is left to check, none is violated, an activation adds nothing new,
        // or the room runs out.
        for (;;)
        {
            newTouched.clear();
            newConstraints.clear();
            // A working copy of the boundary. It is committed only after the activation fits, so a
            // refused round leaves its constraints in the range still to be checked.
            int candidateFirst = firstNonActive;
            if (!preset)
            {
                if (firstNonActive == statuses.getSize())
                    break;
                toBeActivated.clear();
                gatherConstraintsToCheck(solver, input, statuses, candidateFirst, minPriority, states, touched,
                                         toBeActivated);
                if (toBeActivated.isEmpty())
                    break;
            }
            else
                ZV_ASSERT(0x01234442, !toBeActivated.isEmpty() && !touched.isEmpty() && activeEntities.isEmpty(),
                          "!toBeActivatedArrayIsAlreadyPreSet || (toBeActivated.getSize() && "
                          "touchedEntities.getSize() && !activeEntities.getSize())");
            world->checkReadWrite();
            activateEntities(input, minPriority, event.m_time, toBeActivated, states, newTouched, newConstraints);
            preset = false;

            // The room of the solve: accumulators (the fixed one first), schemas, and the three count limits.
            const std::uintptr_t accumulatorNeed =
                (std::uintptr_t(newTouched.getSize()) + (solver.m_accumulatorsCurrent == solver.m_accumulators)) *
                    ACC_BYTES +
                16;
            // With 3 newly touched bodies the first successful round needs 4 accumulators plus 16
            // bytes, because the fixed body's one is counted too; later rounds need 3 plus 16.
            bool fits = reinterpret_cast<std::uintptr_t>(solver.m_accumulatorsCurrent) + accumulatorNeed <=
                        reinterpret_cast<std::uintptr_t>(solver.m_accumulatorsEnd);
            bool schemasFit = false;
            zvpConstraintSolverSetup::hasEnoughResources(schemasFit, solver, newConstraints.begin(),
                                                         newConstraints.getSize());
            // All limits are tested before any list grows or any schema is built. A refusal
            // therefore only has to correct the states that activateEntities changed.
            fits = fits && schemasFit &&
                   statuses.getSize() + newConstraints.getSize() <= resources.m_maxNumConstraints &&
                   activeEntities.getSize() + newTouched.getSize() + touched.getSize() <= resources.m_maxNumEntities &&
                   activeEntities.getSize() + toBeActivated.getSize() <= resources.m_maxNumActiveEntities;
            if (!fits)
            {
                for (zvpEntity* e : toBeActivated)
                    stateOf(states, e) = ZV_TOI_ENTITY_STATE_MANIFOLD_UPDATED;
                // These bodies never received accumulators. Going back to the transform-only state
                // makes writeBackTouchedEntities restore their poses without reading velocities
                // that were not set up.
                for (zvpEntity* e : newTouched)
                    stateOf(states, e) = ZV_TOI_ENTITY_STATE_TRANSFORM_UPDATED;
                // Any other answer keeps what has been solved so far and goes on with the bodies
                // already active.
                backstep = m_toiResourceMgr->resourcesDepleted() == ZV_TOI_LISTENER_RESPONSE_BACKSTEP;
                break;
            }

            // Only the newly touched bodies need this, as the bodies being activated were touched
            // earlier and have their accumulators. It comes before the Jacobians are built over
            // them.
            zvpConstraintSolverSetup::backupAccumulators(solver, newTouched.begin(), newTouched.getSize());
            // The new statuses have to be appended at the end of the list, since
            // moveFixedConstraintsToFront finds them by counting back from it.
            zvpConstraintSolverSetup::buildAccumulatorsAndJacobians(solver, newConstraints.begin(),
                                                                    newConstraints.getSize(), statuses);
            firstNonActive = candidateFirst;
            // Activated bodies leave the touched list. Walking backwards keeps removal from
            // skipping an element, because everything behind i has already been examined.
            for (int i = touched.getSize() - 1; i >= 0; i--)
            {
                ZV_ASSERT(0xF0FF0509, (stateOf(states, touched[i]) & ZV_TOI_ENTITY_STATE_PENDING_FLAG) == 0,
                          "!(ENTITY_STATE(touchedEntities[i]) & ZV_TOI_ENTITY_STATE_PENDING_FLAG)");
                if (stateOf(states, touched[i]) == ZV_TOI_ENTITY_STATE_ACTIVE)
                    touched.removeAt(i);
            }
            activeEntities.append(toBeActivated.begin(), toBeActivated.getSize());
            reserveDoubling(touched, newTouched.getSize());
            // Keyframed bodies are not judged for activation, so they stay out of the touched
            // list; their constraints are moved to the front just below.
            for (zvpEntity* e : newTouched)
                if (e->getMotionType() != zvpMotion::MOTION_KEYFRAMED)
                    touched.pushBack(e);
            // Constraints with a fixed end go first, so that moveActiveConstraintsToFront does not
            // have to look up a state for a fixed body.
            moveFixedConstraintsToFront(statuses, firstNonActive, newConstraints.getSize());
            moveActiveConstraintsToFront(statuses, firstNonActive, states);
            zvpConstraintSolverSetup::clearSumVelocities(solver, true);
            if (newConstraints.isEmpty() && newTouched.isEmpty())
                break;
        }
        if (!backstep)
            zvpConstraintSolverSetup::clearSumVelocities(solver, false);
    }

    // Forced-priority constraints get final passes of their own class; what stays violated goes to the manager.
    zvpConstraintSolverResources::BufferState& forced = solver.m_schemas[2];
    // Runs only if at least one schema was written to the forced buffer; an empty buffer has its
    // current pointer still at the start.
    if (!backstep && forced.m_current != forced.m_begin && !statuses.isEmpty())
    {
        // Bodies that are touched but not active keep the velocities of their motions, so
        // violations are measured against those and not against what the solver left in the
        // accumulators.
        writeVelocitiesToAccumulators(solver, touched);
        bool ok = collectViolations(solver, statuses, input, ZV_NULL);
        for (int pass = 0; !ok && pass < resources.m_numForcedToiFinalSolverIterations; pass++)
        {
            // Solving can change the touched bodies' accumulators again, so the motion velocities
            // are written back before every check. With a limit of 3 passes, at most 3 are run,
            // and the loop stops as soon as a check finds no violation.
            zvpSolveConstraintsToi(*solver.m_solverInfo, forced.m_begin, solver.m_accumulators, solver.m_elemTemp);
            writeVelocitiesToAccumulators(solver, touched);
            ok = collectViolations(solver, statuses, input, ZV_NULL);
        }
        if (!ok)
        {
            zvInplaceArray<zvpToiResourceMgr::ConstraintViolationInfo, 32> violations;
            // The checks above stopped at the first violation, so the list for the manager is
            // gathered in a separate call.
            collectViolations(solver, statuses, input, &violations);
            const zvpToiResourceMgrResponse answer = m_toiResourceMgr->cannotSolve(violations);
            ZV_ASSERT(0xF0325478,
                      answer == ZV_TOI_LISTENER_RESPONSE_CONTINUE || answer == ZV_TOI_LISTENER_RESPONSE_BACKSTEP,
                      "zvpToiResourceMgr::cannotSolve should only return ZV_TOI_LISTENER_RESPONSE_CONTINUE or "
                      "ZV_TOI_LISTENER_RESPONSE_BACKSTEP ");
            backstep = answer == ZV_TOI_LISTENER_RESPONSE_BACKSTEP;
        }
    }

    if (backstep)
    {
        // The order matters: backstepEntities adds the remaining bodies of the island to
        // activeEntities, invalidateTims needs that full list, and only then is it cleared, so the
        // caller sees no re-integrated bodies.
        backstepEntities(event.m_time, island, states, activeEntities);
        invalidateTims(activeEntities, world);
        activeEntities.clear();
        return ZV_SUCCESS;
    }

    // The list is also empty when the very first activation did not fit and the manager did not
    // ask for a hold: later cycles then find no statuses and end at once.
    if (activeEntities.isEmpty())
    {
        // No cycle ran: the bodies the response changed move on their new velocities alone.
        if (second != ZV_NULL)
            activeEntities.insertAt(0, second);
        // Inserted at the front after second, so the order is first, second, as the response gave
        // it.
        activeEntities.insertAt(0, first);
        for (zvpEntity* e : activeEntities)
            stateOf(states, e) = ZV_TOI_ENTITY_STATE_ACTIVE;
    }
    // The sweep must end at the impact before integration, so that the new motion starts there and
    // not at the old end of the step.
    for (zvpEntity* e : activeEntities)
        zvSweptTransformfUtil::backStepMotionState(zvSimdReal(event.m_time), *e->getMotion()->getMotionState());
    zvpConstraintSolverSetup::integrateSingleBodies(*solver.m_solverInfo, *solver.m_stepInfo, solver.m_accumulators,
                                                    activeEntities.begin(), activeEntities.getSize());
    // Comes after the integration and reads the same accumulators, this time for bodies whose path
    // over the step is kept.
    writeBackTouchedEntities(island, states, solver);
    invalidateTims(activeEntities, world);
    return ZV_SUCCESS;
}

// Holds the whole island at the impact, including bodies the solve never reached. On return each
// body of the island is active and listed in activeEntities, which must already hold those marked
// active on entry.
void zvpContinuousSimulation::backstepEntities(zvReal time, zvpSimulationIsland* island, zvUint8* entityStates,
                                               zvArray<zvpEntity*>& activeEntities)
{
    for (zvpEntity* body : island->m_entities)
    {
        zvMotionState& ms = *body->getMotion()->getMotionState();
        zvSweptTransformf& st = ms.getSweptTransform();
        const zvReal invDt = st.getInvDeltaTime().getReal();
        // The sweep ends at base time plus 1 / invDt: base 1.00 and an inverse of 50 give 1.02. An
        // end within 1e-5 of the impact suggests the body was already cut back; an inverse of 0
        // marks a sweep without duration and is exempt.
        ZV_ASSERT(0xF0FF009D, invDt == 0.0f || zvMath::fabs(time - (st.getBaseTime().getReal() + 1.0f / invDt)) > 1e-5f,
                  "Internal: Optimization note: Backstepping for this entity might alrady have been performed.");
        zvSweptTransformfUtil::backStepMotionState(zvSimdReal(time), ms);
        zvUint8& state = entityStates[body->m_storageIndex];
        // The active state stands for membership in the list, so a body solved earlier is not
        // added twice.
        if (state != ZV_TOI_ENTITY_STATE_ACTIVE)
        {
            ZV_ASSERT(0xF0FF005A, activeEntities.indexOf(body) < 0, "activeEntities.indexOf(&body) < 0");
            activeEntities.pushBack(body);
            state = ZV_TOI_ENTITY_STATE_ACTIVE;
        }
        ZV_ASSERT(0xF0FF005B, activeEntities.indexOf(body) >= 0, "activeEntities.indexOf(&body) >= 0");
        // Stationary from the impact to the synchronisation instant.
        st.m_centerOfMass0 = st.m_centerOfMass1;
        // After the cut the sweep's second pose is the one at the impact. With both ends equal,
        // interpolation gives that pose at any time; copying before the cut would have frozen the
        // body at the old end of the step.
        st.m_rotation0 = st.m_rotation1;
        // The motionless sweep covers the rest of the step: an impact at 1.01 and a current time
        // of 1.02 give a span of 0.01 and an inverse of 100. An impact at the very end gives a
        // span of 0, for which the inverse is set to 0 instead of dividing.
        const zvReal span = m_currentPsiTime - time;
        zvSweptTransformfUtil::setTimeInformation(time, span != 0.0f ? 1.0f / span : 0.0f, ms);
    }
}
