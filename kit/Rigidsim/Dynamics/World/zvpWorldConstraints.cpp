// Constraints and actions entering and leaving the world: the checks that
// keep a refused request from changing anything, the islands they join, the
// colliding-bodies warnings and the queueing while critical operations are
// locked.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Constraint/Breakable/zvpBreakableConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintWorldOperations.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <cstdio>

namespace
{
    // Holds four entities in place, so the usual action with few entities needs no allocation.
    typedef zvInplaceArray<zvpEntity*, 4> EntityList;

    /// Names as the reports print them; an unnamed object prints nothing.
    const char* nameOf(const zvStringPtr& name)
    {
        return name.cString() != ZV_NULL ? name.cString() : "";
    }

    zvUint32 filterInfoOf(const zvpEntity* entity)
    {
        return entity->getCollidable()->getBroadPhaseHandle()->getCollisionFilterInfo();
    }

    /// An agent joins the two, so the broadphase and the filter let them meet.
    bool agentJoins(const zvpEntity* a, const zvpEntity* b)
    {
        return zvAgentNnMachine_FindAgent(a->getCollidable(), b->getCollidable()) != ZV_NULL;
    }

    /// Whether the constraint joins two movable bodies of one island that touch now.
    bool bodiesCollide(const zvpWorld* world, const zvpConstraintInstance* constraint)
    {
        const zvpEntity* a = constraint->getEntityA();
        const zvpEntity* b = constraint->getEntityB();
        // The null tests come first because a constraint may name only one entity until the
        // world's fixed body is substituted. Without an agent the answer is false even if the
        // shapes touch, because the filter or the broadphase keeps the two apart anyway.
        if (a == ZV_NULL || b == ZV_NULL || a->isFixedOrKeyframed() || b->isFixedOrKeyframed() ||
            a->getSimulationIsland() != b->getSimulationIsland() || !agentJoins(a, b))
            return false;
        const zvpCollidable& collA = *a->getCollidable();
        const zvpCollidable& collB = *b->getCollidable();
        const zvpShapeType typeA = collA.getShape()->getType();
        const zvpShapeType typeB = collB.getShape()->getType();
        ZV_ASSERT(0xF0323412, int(typeA) < 35 && int(typeB) < 35, "shape type out of range");
        zvpClosestCdPointCollector collector;
        // The closest points are computed afresh from the current positions, so the answer does
        // not depend on contacts found in an earlier step. Having any hit counts as touching.
        world->m_collisionDispatcher->getAgent2Funcs(typeA, typeB, false)
            .m_getClosestPointsFunc(collA, collB, *world->m_collisionInput, collector);
        return collector.hasHit();
    }

    // Warns when the bodies touched before the constraint was added and an agent still joins them
    // now. If adding the constraint led to the agent being removed, nothing is reported.
    void warnCollidingBodies(const zvpConstraintInstance* constraint, bool collidedBefore, bool collidesAfter)
    {
        const zvpEntity* a = constraint->getEntityA();
        const zvpEntity* b = constraint->getEntityB();
        // The order of the tests matters: collidedBefore is true only when both entities exist, so
        // agentJoins may then use them without a null test.
        if (!collidedBefore || !agentJoins(a, b))
            return;
        // The two outcomes have separate ids: one for bodies that still collide after the
        // addition, the other for bodies that no longer do although their agent is still there.
        const zvUint32 id = collidesAfter ? 0x2A1DB936 : 0x68C4E1DC;
        if (collidesAfter)
            ZV_WARN(id, "Constraint added between two *colliding* dynamic rigid bodies. Check your collision filter "
                        "logic and setup. Collision between constrained bodies typically leads to unintended "
                        "artifacts e.g. adjacent, constrained ragdoll limbs colliding leading to 'ragdoll jitter'.");
        else
            ZV_WARN(id, "Constraint added between two *colliding* dynamic rigid bodies. The bodies will collide with "
                        "one another unless one of the functions zvpWorld::updateCollisionFilter...() is called. "
                        "Collision between constrained bodies typically leads to unintended artifacts e.g. "
                        "adjacent, constrained ragdoll limbs colliding leading to 'ragdoll jitter'.");
        // snprintf cuts text that is too long and still ends it with a zero, so long names shorten
        // the report and cannot overrun the buffer.
        char text[512];
        // Names are printed only if all three objects have one. A single missing name switches the
        // whole report to pointers.
        const bool named =
            a->m_name.cString() != ZV_NULL && b->m_name.cString() != ZV_NULL && constraint->m_name.cString() != ZV_NULL;
        if (named)
            std::snprintf(text, sizeof(text),
                          "Colliding body and constraint info; zvpRigidBody A name:'%s', pointer:0x%p, filter info:%d. "
                          "zvpRigidBody B name:'%s', pointer:0x%p, filter info:%d. Constraint name:'%s', pointer:0x%p.",
                          nameOf(a->m_name), static_cast<const void*>(a), int(filterInfoOf(a)), nameOf(b->m_name),
                          static_cast<const void*>(b), int(filterInfoOf(b)), nameOf(constraint->m_name),
                          static_cast<const void*>(constraint));
        else
            std::snprintf(text, sizeof(text),
                          "Colliding body and constraint info; zvpRigidBody A pointer:0x%p, filter info:%d. "
                          "zvpRigidBody B pointer:0x%p, filter info:%d. Constraint pointer:0x%p.",
                          static_cast<const void*>(a), int(filterInfoOf(a)), static_cast<const void*>(b),
                          int(filterInfoOf(b)), static_cast<const void*>(constraint));
        ZV_WARN(id, text);
    }

    // Gives the first position of the action, or -1 when the list does not hold it.
    int indexIn(const zvSmallArray<zvpAction*>& list, const zvpAction* action)
    {
        for (int i = 0; i < list.getSize(); i++)
            if (list[i] == action)
                return i;
        return -1;
    }

    // Null counts as not in the world, so callers need no test of their own.
    bool entityIn(const zvpWorld* world, const zvpEntity* entity)
    {
        return entity != ZV_NULL && entity->getWorld() == world;
    }

    /// False (reported) for what the world cannot take: an invalid or inconsistent constraint, one in a
    /// world already, entities outside this world, a chain of too few bodies or constraint infos.
    bool canAdd(const zvpWorld* world, zvpConstraintInstance* constraint)
    {
        zvpConstraintData* data = constraint->getData();
        if (data == ZV_NULL || !data->isValid())
        {
            ZV_ASSERT(0x3C77F996, false,
                      "constraint->getData()->isValid()\nConstraintInstance "
                          << static_cast<const void*>(constraint) << " with name: " << nameOf(constraint->m_name)
                          << " is invalid!");
            return false;
        }
        const bool isChain = constraint->getType() == zvpConstraintInstance::TYPE_CHAIN;
        // Instance and data must both be of the chain kind or both not. The chain types have the
        // highest numbers, so one comparison covers them all. The casts to the chain classes
        // further down rely on this check.
        if (isChain != (data->getType() >= zvpConstraintData::BEGIN_CONSTRAINT_CHAIN_TYPES))
        {
            ZV_ASSERT(0xAD675544, false,
                      "You're adding an inconsistent constraint which uses zvpConstraintChainData+"
                      "zvpConstraintInstance or vice versa.");
            return false;
        }
        // The owner is the island that holds the constraint, so any owner means that it is in a
        // world already, this one included.
        if (constraint->getOwner() != ZV_NULL)
        {
            ZV_ASSERT(0xAD000103, false,
                      "Error: you are trying to add a constraint, that has already been added to some world");
            return false;
        }
        zvpEntity* a = constraint->getEntityA();
        zvpEntity* b = constraint->getEntityB();
        // One entity may be null, as the world's fixed body takes its place later, but not both.
        // An entity that is named must already be in this world.
        if ((a == ZV_NULL && b == ZV_NULL) || (a != ZV_NULL && !entityIn(world, a)) ||
            (b != ZV_NULL && !entityIn(world, b)))
        {
            ZV_ASSERT(0xF0FF0066, false,
                      "One of the constraint's entities has been already removed from the world (or has not been "
                      "added yet?).");
            return false;
        }
        if (!isChain)
            return true;
        const zvpConstraintChainInstance* chain = static_cast<const zvpConstraintChainInstance*>(constraint);
        const int n = chain->getNumChainedEntities();
        const int k = static_cast<const zvpConstraintChainData*>(data)->getNumConstraintInfos();
        // A chain of n bodies has n - 1 links and needs a constraint info for each. Four bodies
        // need three: two infos are refused below, while five pass here and only bring a warning
        // in addConstraint.
        if (n < 2)
        {
            ZV_ASSERT(0xAD7877DE, false, "zvpConstraintChainInstance has less than 2 chained bodies.");
            return false;
        }
        if (k < n - 1)
        {
            ZV_ASSERT(0xAD7877DD, false,
                      "zvpConstraintChainInstance requires more constraintInfos than it has in its "
                      "zvpConstraintChainData (it has too many zvEntities).");
            return false;
        }
        for (int i = 0; i < n; i++)
            if (!entityIn(world, chain->getChainedEntity(i)))
            {
                ZV_ASSERT(0x3A26883F, false,
                          "Error: You tried to add an action which depends on Entities which are not added to the "
                          "physics");
                return false;
            }
        const zvpAction* action = chain->getInstanceAction();
        // An action that is already in this world is accepted, and addConstraint then leaves it as
        // it is. Only membership in another world is refused.
        if (action != ZV_NULL && action->getWorld() != ZV_NULL && action->getWorld() != world)
        {
            ZV_ASSERT(0xAD000108, false, "Error: trying to add an action, that already has been added to some world");
            return false;
        }
        return true;
    }

    void reportNotFromAction()
    {
        ZV_ASSERT(0xAD000230, false,
                  "Error: this function is only meant to be called from action, and only when they are inserted "
                  "into the world");
    }

    /// Grows a full list by its pushBack's rule; false when refused.
    bool hasRoomForOneMore(zvSmallArray<zvpAction*>& list)
    {
        // Reserving ahead lets the caller find out about missing memory before it changes
        // anything. A full list of 4 must have a capacity of at least 5 afterwards; if it still
        // has 4, the request was refused and the contents are untouched.
        list.reserve(list.getSize() + 1);
        return list.getCapacity() > list.getSize();
    }

    /// Moves the action from its island into another.
    void moveAction(zvpAction* action, zvpSimulationIsland* island)
    {
        // The action has to leave its old island first, since that island is found through the
        // action itself.
        action->getSimulationIsland()->removeAction(action);
        island->addAction(action);
    }
} // namespace

// Checks everything first, then gives the constraint its fixed body and uid, puts it into an
// island and, for a chain, adds the chain's action. The result is null when the request was
// refused and also when it was queued, so null alone does not mean that the constraint will stay
// out.
zvpConstraintInstance* zvpWorld::addConstraint(zvpConstraintInstance* constraint)
{
    checkReadOnly();
    if (areCriticalOperationsLocked())
    {
        queueOperation(zvWorldOperation::make(zvpWorldOperation::ADD_CONSTRAINT, constraint));
        return ZV_NULL;
    }
    checkReadWrite();
    // All of canAdd's checks run before the first change, so a refused constraint is left as it
    // was.
    if (!canAdd(this, constraint))
        return ZV_NULL;

    zvpConstraintData* data = constraint->getData();
    if (data->getType() == zvpConstraintData::CONSTRAINT_TYPE_BREAKABLE)
    {
        zvpBreakableConstraintData* breakable = static_cast<zvpBreakableConstraintData*>(data);
        // Both sizes at zero mean that they have not been computed yet. They have to be known
        // before the constraint joins an island.
        if (breakable->m_childRuntimeSize == 0 && breakable->m_childNumSolverResults == 0)
            breakable->computeChildSizes();
    }

    lockCriticalOperations();
    // The contact is tested before the insertion because adding the constraint may change whether
    // the two may collide. The result is compared with a second test at the end.
    const bool collidedBefore = bodiesCollide(this, constraint);
    unlockCriticalOperations();

    // Keeps operations queued during the insertion waiting until the chain's action is in as well.
    // Otherwise the unlock inside addAction could run them while the chain is only half added.
    zvpWorldOperationUtil::blockExecutingPendingOperations(this, true);
    // Done before the constraint joins an island, so that it has two entities by then.
    // removeConstraint undoes it with releaseWorldFixedBody.
    constraint->substituteWorldFixedBody();
    // The number is used up even if the insertion below is refused, so uids rise but can have
    // gaps.
    constraint->m_uid = ++m_lastConstraintUid;
    zvpWorldOperationUtil::addConstraintToCriticalLockedIsland(this, constraint, true);
    // The insertion's success is read from the owner: with none set, no island took the constraint
    // and the function returns null.
    zvpConstraintInstance* result = constraint->getOwner() != ZV_NULL ? constraint : ZV_NULL;
    if (result != ZV_NULL && constraint->getType() == zvpConstraintInstance::TYPE_CHAIN)
    {
        zvpConstraintChainInstance* chain = static_cast<zvpConstraintChainInstance*>(constraint);
        // The test is needed because addAction refuses an action that is already in a world,
        // including this one.
        if (chain->getInstanceAction()->getWorld() == ZV_NULL)
            addAction(chain->getInstanceAction());
        const int n = chain->getNumChainedEntities();
        if (static_cast<const zvpConstraintChainData*>(data)->getNumConstraintInfos() > n - 1)
            ZV_WARN(0xAD7877DE, "zvpConstraintChainInstance does not use all ConstraintInfos supplied in its "
                                "zvConstralintChainData.");
    }
    zvpWorldOperationUtil::blockExecutingPendingOperations(this, false);

    if (result != ZV_NULL)
    {
        lockCriticalOperations();
        // bodiesCollide runs again to see whether the two still collide now that the constraint is
        // in. The lock keeps the bodies and their agent in place until the report is written.
        warnCollidingBodies(constraint, collidedBefore, bodiesCollide(this, constraint));
        unlockAndAttemptToExecutePendingOperations();
    }
    return result;
}

// The new constraint is returned even when the world refused or queued it, so a caller who needs
// to know has to look at its owner. The reference from its creation stays with the caller. The
// data must not be null, as its user data is copied before addConstraint makes its checks.
zvpConstraintInstance* zvpWorld::createAndAddConstraintInstance(zvpEntity* entityA, zvpEntity* entityB,
                                                                zvpConstraintData* data)
{
    zvpConstraintInstance* constraint =
        new zvpConstraintInstance(entityA, entityB, data, zvpConstraintInstance::PRIORITY_PSI);
    constraint->m_userData = data->m_userData;
    addConstraint(constraint);
    return constraint;
}

// False covers both a refused and a queued request. In the second case the constraint is still in
// the world and leaves it when the queue runs.
bool zvpWorld::removeConstraint(zvpConstraintInstance* constraint)
{
    checkReadOnly();
    if (areCriticalOperationsLocked())
    {
        queueOperation(zvWorldOperation::make(zvpWorldOperation::REMOVE_CONSTRAINT, constraint));
        return false;
    }
    checkReadWrite();
    const zvpSimulationIsland* owner = static_cast<const zvpSimulationIsland*>(constraint->getOwner());
    // The constraint names its island and the island names its world, so this test catches both a
    // constraint that was never added and one that belongs to another world.
    if (owner == ZV_NULL || owner->getWorld() != this)
    {
        ZV_ASSERT(0x6C6F226B, false,
                  "Trying to remove a constraint, that has not been added to the world or was added to a different "
                  "world.");
        return false;
    }
    if (constraint->getData()->getType() == zvpConstraintData::CONSTRAINT_TYPE_CONTACT)
    {
        ZV_ASSERT(0xAD000114, false,
                  "Error: trying to remove a constactConstraint which is owned and managed by agents only");
        return false;
    }
    lockCriticalOperations();
    // The chain's action goes first, while the constraint is still in its island. It may have been
    // removed on its own before, hence the test of its world.
    if (constraint->getType() == zvpConstraintInstance::TYPE_CHAIN)
    {
        zvpAction* action = static_cast<zvpConstraintChainInstance*>(constraint)->getInstanceAction();
        if (action->getWorld() == this)
            removeActionImmediately(action);
    }
    // The island may hold the last reference. This extra one keeps the constraint alive until its
    // fixed body has been released.
    constraint->addReference();
    zvpWorldOperationUtil::removeConstraintFromCriticalLockedIsland(this, constraint, true);
    constraint->releaseWorldFixedBody(this);
    constraint->removeReference();
    unlockAndAttemptToExecutePendingOperations();
    return true;
}

// Null is returned for a refused and for a queued action alike. An action is accepted only with at
// least one entity and with all of them in this world, and those that are not in the fixed island
// end up sharing one island.
zvpAction* zvpWorld::addAction(zvpAction* action)
{
    checkReadOnly();
    if (areCriticalOperationsLocked())
    {
        queueOperation(zvWorldOperation::make(zvpWorldOperation::ADD_ACTION, action));
        return ZV_NULL;
    }
    checkReadWrite();
    if (action->getWorld() != ZV_NULL)
    {
        ZV_ASSERT(0xAD000108, false, "Error: trying to add an action, that already has been added to some world");
        return ZV_NULL;
    }
    EntityList entities;
    action->getEntities(entities);
    // The action's island is found through its entities, so an action without any has nowhere to
    // go.
    if (entities.isEmpty())
    {
        ZV_ASSERT(0xAD34FE33, false, "You tried to add an action which has no entities specified.");
        return ZV_NULL;
    }
    for (const zvpEntity* entity : entities)
        if (!entityIn(this, entity))
        {
            ZV_ASSERT(0x3A26883F, false,
                      "Error: You tried to add an action which depends on Entities which are not added to the "
                      "physics");
            return ZV_NULL;
        }

    // This becomes the world's reference if the action is accepted, and removeActionImmediately
    // gives it back. Every refusal from here on has to release it.
    action->addReference();
    lockCriticalOperations();
    // The action joins its entities' islands: refused a merge, it stays out of the world.
    zvpEntity* first = ZV_NULL;
    // The first entity outside the fixed island is the anchor and the islands of the others are
    // merged with its island. For a fixed F, A in island 1, B in island 2 and C in island 1, F is
    // skipped, A becomes the anchor, B causes a merge, and C needs none.
    for (zvpEntity* entity : entities)
    {
        zvpSimulationIsland* island = entity->getSimulationIsland();
        // The fixed island is left out of the merging. Otherwise bodies that merely share a fixed
        // entity would all be drawn into one island.
        if (island == m_fixedIsland)
            continue;
        if (first == ZV_NULL)
            first = entity;
        else if (island != first->getSimulationIsland() &&
                 !zvpWorldOperationUtil::mergeIslandsOfEntities(this, first, entity))
        {
            // Merges made earlier in the loop are not undone. The islands may stay larger, but the
            // action is in none of their lists.
            unlockAndAttemptToExecutePendingOperations();
            action->removeReference();
            return ZV_NULL;
        }
    }
    // So does the room in its island's and its entities' lists.
    zvpSimulationIsland* home = (first != ZV_NULL ? first : entities[0])->getSimulationIsland();
    // If all the entities are fixed, home is the fixed island. All the room is reserved before any
    // list changes, so the action cannot end up in some lists and not in others. After a first
    // refusal the remaining lists are not asked.
    bool room = zvpWorldOperationUtil::takeRoomForOneMoreAction(this, home);
    for (zvpEntity* entity : entities)
        room = room && hasRoomForOneMore(entity->getActionsRw());
    if (!room)
    {
        ZV_WARN(0x5A17E021, "Out of memory adding an action: it stays out of the world.");
        unlockAndAttemptToExecutePendingOperations();
        action->removeReference();
        return ZV_NULL;
    }
    // Nothing can be refused from here on, so the world pointer, the entities' lists and the
    // island's list change together.
    action->m_world = this;
    for (zvpEntity* entity : entities)
        entity->getActionsRw().pushBack(action);
    home->addAction(action);
    unlockAndAttemptToExecutePendingOperations();
    // Listeners are called after the unlock, so they see the action fully added and can change the
    // world directly instead of having their requests queued.
    zvpWorldCallbackUtil::fireActionAdded(this, action);
    return action;
}

// The general entry point, which waits in the queue while critical operations are locked. Code
// that cannot wait calls removeActionImmediately.
void zvpWorld::removeAction(zvpAction* action)
{
    checkReadOnly();
    if (areCriticalOperationsLocked())
    {
        queueOperation(zvWorldOperation::make(zvpWorldOperation::REMOVE_ACTION, action));
        return;
    }
    if (action->getWorld() != this)
    {
        ZV_ASSERT(0xAD000107, false,
                  "Error: removing an action that already has been removed from the world (note: it may still be "
                  "hanging on the actionList of some entity, as it is only removed form it in actionRemovedCallbacks. "
                  "And those callbacks are not ordered.)");
        return;
    }
    removeActionImmediately(action);
}

// Does not test the lock, so it also works in the middle of an entity's removal. It undoes what
// addAction did: the entries in the entities' lists, the one in the island, the world pointer and
// the reference.
void zvpWorld::removeActionImmediately(zvpAction* action)
{
    checkReadWrite();
    if (action->getWorld() != this)
    {
        ZV_ASSERT(0xAD000600, false, "Removing an action which is not in this world.");
        return;
    }
    // Keeps the action alive to the end of the function, past the point where the world's own
    // reference is dropped.
    action->addReference();
    lockCriticalOperations();
    // Listeners are told first, while the action still has its world, its island and its place in
    // the entities' lists.
    zvpWorldCallbackUtil::fireActionRemoved(this, action);

    EntityList entities;
    action->getEntities(entities);
    for (zvpEntity* entity : entities)
    {
        // An entity outside this world is reported and passed over, so the action is still taken
        // off the others.
        if (!entityIn(this, entity))
        {
            ZV_ASSERT(0xAD000220, false,
                      "Error: action being removed is attached to an entity not insterted into its world.");
            continue;
        }
        zvSmallArray<zvpAction*>& list = entity->getActionsRw();
        const int index = indexIn(list, action);
        ZV_ASSERT(0xAD000240, index >= 0,
                  "You tried to remove an action that was never added while removing an action");
        if (index >= 0)
            list.removeAt(index);
    }

    zvpSimulationIsland* island = action->getSimulationIsland();
    if (island != ZV_NULL)
    {
        island->removeAction(action);
        zvpWorldOperationUtil::addIslandToDirtyList(this, island);
    }
    action->m_world = ZV_NULL;
    // Gives back the reference taken in addAction. The one taken at the top is released only after
    // the unlock, because operations run there may still refer to the action.
    action->removeReference();
    unlockAndAttemptToExecutePendingOperations();
    action->removeReference();
}

// For an action that is already in the world and takes on another entity. It is not queued, and
// all refusals come before the entity's list changes.
void zvpWorld::attachActionToEntity(zvpAction* action, zvpEntity* entity)
{
    checkReadWrite();
    if (action->getWorld() == ZV_NULL)
        return reportNotFromAction();
    if (entity->getWorld() != this)
    {
        ZV_ASSERT(0xAD000221, false, "Error: attaching an entity not inserted into the world");
        return;
    }
    zvSmallArray<zvpAction*>& list = entity->getActionsRw();
    if (indexIn(list, action) >= 0)
    {
        ZV_ASSERT(0xAD000222, false, "Error: You tried to add the same action twice");
        return;
    }
    // There are four cases. A fixed entity, or one in the action's own island, needs only the list
    // entry. If the action is in the fixed island, it moves to the entity's island. If both are in
    // different islands that are not the fixed one, the islands are merged.
    zvpSimulationIsland* island = entity->getSimulationIsland();
    zvpSimulationIsland* actionIsland = action->getSimulationIsland();
    // Refused the room in the entity's list, in the island the action moves to (and in the islands its queued
    // merges may leave as the survivor) or the merge of the entity's island with the action's, the entity stays
    // unattached.
    const bool moves = island != m_fixedIsland && island != actionIsland && actionIsland == m_fixedIsland;
    // The island is asked for room only if the entity's list has some and the action really moves,
    // so a plain attachment cannot fail because of the island.
    if (!hasRoomForOneMore(list) || (moves && !zvpWorldOperationUtil::takeRoomForOneMoreAction(this, island)))
    {
        ZV_WARN(0x5A17E021, "Out of memory attaching an action: the entity stays unattached.");
        return;
    }
    // The merge is asked for by entity and not by island, so the first entity of the action's
    // island is passed for the whole of it.
    if (island != m_fixedIsland && island != actionIsland && actionIsland != m_fixedIsland &&
        !zvpWorldOperationUtil::mergeIslandsOfEntities(this, entity, actionIsland->m_entities[0]))
        return;
    // Comes after the merge, so that a refused merge leaves the entity's list unchanged.
    list.pushBack(action);
    if (moves)
        moveAction(action, island);
}

// Takes one entity off an action that stays in the world. The action must still report that entity
// from getEntities, so this has to be called before the action itself forgets it.
void zvpWorld::detachActionFromEntity(zvpAction* action, zvpEntity* entity)
{
    checkReadWrite();
    if (action->getWorld() == ZV_NULL)
        return reportNotFromAction();
    if (entity->getWorld() != this)
    {
        ZV_ASSERT(0xAD000223, false, "Error: detaching from entity not inserted to the world");
        return;
    }
    zvSmallArray<zvpAction*>& list = entity->getActionsRw();
    const int index = indexIn(list, action);
    if (index < 0)
    {
        ZV_ASSERT(0x3EF53A57, false, "You tried to remove an action that was never added");
        return;
    }
    EntityList entities;
    action->getEntities(entities);
    if (entities.indexOf(entity) < 0)
    {
        ZV_ASSERT(0x46FE7C1A, false, "Error: detaching from entity not attached to the action");
        return;
    }
    // The action needs an entity to give it an island. With two entities one may go; with one the
    // request is refused, and the whole action has to be removed instead.
    if (entities.getSize() < 2)
    {
        ZV_ASSERT(0x69E11690, false, "Cannot have an action with no entities in the world");
        return;
    }
    // Looks for an entity that is not fixed among those that remain. Detaching E from E, F, A and
    // B, with only F fixed, first sets F's island and then stops at A with A's island. If all the
    // others are fixed, the last one's island is used.
    zvpSimulationIsland* target = ZV_NULL;
    for (const zvpEntity* other : entities)
    {
        if (other == entity)
            continue;
        target = other->getSimulationIsland();
        if (!other->isFixed())
            break;
    }
    // The action moves to the island of another of its entities: that island's room comes first, and
    // refused it the action stays attached where it was.
    const bool moves = target != ZV_NULL && target != action->getSimulationIsland();
    if (moves && !zvpWorldOperationUtil::takeRoomForOneMoreAction(this, target))
    {
        ZV_WARN(0x5A17E028, "Out of memory detaching an action from an entity: it stays attached.");
        return;
    }
    // The list changes only after every check and the reservation have passed.
    list.removeAt(index);
    // The action may have been what kept this entity together with the rest of its island, so the
    // island is marked to be tested for a split.
    entity->getSimulationIsland()->m_needsSplitCheck = 1;
    if (moves)
        moveAction(action, target);
}

// Connects the queue and the function pointers used by bodies and constraints with the functions
// above. Until this has run, deferred constraint and action requests have no functions to carry
// them out.
void zvpWorld::installConstraintOperations()
{
    typedef zvpWorldOperationQueue Queue;
    // A queued request runs the same public function again, with all its checks, as the world may
    // have changed while it waited. The result is dropped, so a late refusal shows only in the
    // reports.
    Queue::s_executors[zvpWorldOperation::ADD_CONSTRAINT] = [](zvpWorld* world, const zvpWorldOperation& op)
    { world->addConstraint(static_cast<zvpConstraintInstance*>(op.m_object)); };
    Queue::s_executors[zvpWorldOperation::REMOVE_CONSTRAINT] = [](zvpWorld* world, const zvpWorldOperation& op)
    { world->removeConstraint(static_cast<zvpConstraintInstance*>(op.m_object)); };
    Queue::s_executors[zvpWorldOperation::ADD_ACTION] = [](zvpWorld* world, const zvpWorldOperation& op)
    { world->addAction(static_cast<zvpAction*>(op.m_object)); };
    Queue::s_executors[zvpWorldOperation::REMOVE_ACTION] = [](zvpWorld* world, const zvpWorldOperation& op)
    { world->removeAction(static_cast<zvpAction*>(op.m_object)); };
    // Both run inside the entity removal, under the critical-operation lock: a queued removal would leave
    // the constraint or action on the entity that is leaving.
    zvpConstraintInstance::s_removeFromWorld = [](zvpConstraintInstance* constraint, zvpEntity* entity)
    { zvpWorldOperationUtil::removeConstraintFromCriticalLockedIsland(entity->getWorld(), constraint, true); };
    zvpBodyWorldOperations::s_removeAction = [](zvpWorld* world, zvpAction* action)
    {
        // An action that is not in this world goes to removeAction, which queues the request under
        // the lock and otherwise reports it.
        if (action->getWorld() == world)
            world->removeActionImmediately(action);
        else
            world->removeAction(action);
    };
    zvpBodyWorldOperations::s_attachActionToEntity = [](zvpWorld* world, zvpAction* action, zvpEntity* entity)
    { world->attachActionToEntity(action, entity); };
    zvpBodyWorldOperations::s_detachActionFromEntity = [](zvpWorld* world, zvpAction* action, zvpEntity* entity)
    { world->detachActionFromEntity(action, entity); };
    // Unlike s_removeFromWorld above, this goes through the public function, so it makes all the
    // checks and is queued while critical operations are locked.
    zvpConstraintWorldOperations::s_removeConstraint = [](zvpWorld* world, zvpConstraintInstance* constraint)
    { world->removeConstraint(constraint); };
}
