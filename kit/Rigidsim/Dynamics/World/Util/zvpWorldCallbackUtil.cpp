/*
 * Announces world events to the listeners registered for them. Apart from two cases, a fire method
 * picks one of the world's listener lists, a timer label and a lambda holding the single listener
 * call, and leaves the walk to runAndCompact. Island activation also reaches lists that hang on
 * the entities, and holds the world's critical-operation lock from the first call to the last. The
 * post-simulation pass walks its list itself, so that it can react when the list gets shorter
 * under it. No state is kept here: the lists belong to the world or the entity, and the events to
 * the caller.
 */
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>

#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactListener.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpCallbackPass.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityActivationListener.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityListener.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityWorldAccess.h>
#include <Rigidsim/Dynamics/World/Listener/zvpActionListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpContactImpulseLimitBreachedListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpIslandActivationListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpIslandPostCollideListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpIslandPostIntegrateListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpPhantomListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldDeletionListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldPostCollideListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldPostIntegrateListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldPostSimulationListener.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

using zvpCallbackPass::runAndCompact;

// Sets the pattern for the simple methods below: the list to walk, the label for the timer stream
// and the call to make on one listener. The lambda copies the pointer and not the action, so
// listeners work on the caller's object.
void zvpWorldCallbackUtil::fireActionAdded(zvpWorld* world, zvpAction* action)
{
    runAndCompact(world->m_actionListeners, "TtactAddCb",
                  [action](zvpActionListener* l) { l->actionAddedCallback(action); });
}

void zvpWorldCallbackUtil::fireActionRemoved(zvpWorld* world, zvpAction* action)
{
    runAndCompact(world->m_actionListeners, "TtactRemCb",
                  [action](zvpActionListener* l) { l->actionRemovedCallback(action); });
}

// Reaches the world's list only. The extended listeners that hang on the entity itself are not
// called from here, unlike in fireIslandActivation.
void zvpWorldCallbackUtil::fireEntityAdded(zvpWorld* world, zvpEntity* entity)
{
    runAndCompact(world->m_entityListeners, "TtentAddCb",
                  [entity](zvpEntityListener* l) { l->entityAddedCallback(entity); });
}

void zvpWorldCallbackUtil::fireEntityRemoved(zvpWorld* world, zvpEntity* entity)
{
    runAndCompact(world->m_entityListeners, "TtentRemCb",
                  [entity](zvpEntityListener* l) { l->entityRemovedCallback(entity); });
}

// Shares its timer label with firePhantomShapeSet, so the label alone does not tell the two passes
// apart in the timings.
void zvpWorldCallbackUtil::fireEntityShapeSet(zvpWorld* world, zvpEntity* entity)
{
    runAndCompact(world->m_entityListeners, "TtsetShapeCb",
                  [entity](zvpEntityListener* l) { l->entityShapeSetCallback(entity); });
}

void zvpWorldCallbackUtil::fireEntitySetMotionType(zvpWorld* world, zvpEntity* entity)
{
    runAndCompact(world->m_entityListeners, "TtsetMotionTypeCb",
                  [entity](zvpEntityListener* l) { l->entitySetMotionTypeCallback(entity); });
}

void zvpWorldCallbackUtil::firePhantomAdded(zvpWorld* world, zvpPhantom* phantom)
{
    runAndCompact(world->m_phantomListeners, "TtphntAddCb",
                  [phantom](zvpPhantomListener* l) { l->phantomAddedCallback(phantom); });
}

void zvpWorldCallbackUtil::firePhantomRemoved(zvpWorld* world, zvpPhantom* phantom)
{
    runAndCompact(world->m_phantomListeners, "TtphntRemCb",
                  [phantom](zvpPhantomListener* l) { l->phantomRemovedCallback(phantom); });
}

void zvpWorldCallbackUtil::firePhantomShapeSet(zvpWorld* world, zvpPhantom* phantom)
{
    runAndCompact(world->m_phantomListeners, "TtsetShapeCb",
                  [phantom](zvpPhantomListener* l) { l->phantomShapeSetCallback(phantom); });
}

void zvpWorldCallbackUtil::fireConstraintAdded(zvpWorld* world, zvpConstraintInstance* constraint)
{
    runAndCompact(world->m_constraintListeners, "TtconAddCb",
                  [constraint](zvpConstraintListener* l) { l->constraintAddedCallback(constraint); });
}

void zvpWorldCallbackUtil::fireConstraintRemoved(zvpWorld* world, zvpConstraintInstance* constraint)
{
    runAndCompact(world->m_constraintListeners, "TtconRemCb",
                  [constraint](zvpConstraintListener* l) { l->constraintRemovedCallback(constraint); });
}

// Added, removed, violated, broken and repaired all go through this one list, so a constraint
// listener registers once and tells the events apart by the method called.
void zvpWorldCallbackUtil::fireConstraintViolated(zvpWorld* world, zvpConstraintInstance* constraint)
{
    runAndCompact(world->m_constraintListeners, "TtconVioCb",
                  [constraint](zvpConstraintListener* l) { l->constraintViolatedCallback(constraint); });
}

// The listener method is constraintBreakingCallback, a different word from this method's name;
// search for that one to find the receivers.
void zvpWorldCallbackUtil::fireConstraintBroken(zvpWorld* world, const zvpConstraintBrokenEvent& event)
{
    runAndCompact(world->m_constraintListeners, "TtconBrokenCb",
                  [&event](zvpConstraintListener* l) { l->constraintBreakingCallback(event); });
}

void zvpWorldCallbackUtil::fireConstraintRepaired(zvpWorld* world, const zvpConstraintRepairedEvent& event)
{
    runAndCompact(world->m_constraintListeners, "TtconRepairedCb",
                  [&event](zvpConstraintListener* l) { l->constraintRepairedCallback(event); });
}

// The event is const here, and no field is reset before the pass, in contrast to the three contact
// events that listeners may write to.
void zvpWorldCallbackUtil::fireContactPointCallback(zvpWorld* world, const zvpContactPointEvent& event)
{
    runAndCompact(world->m_contactListeners, "TtcpCb",
                  [&event](zvpContactListener* l) { l->contactPointCallback(event); });
}

void zvpWorldCallbackUtil::fireCollisionAdded(zvpWorld* world, const zvpCollisionEvent& event)
{
    runAndCompact(world->m_contactListeners, "TtNewCollCb",
                  [&event](zvpContactListener* l) { l->collisionAddedCallback(event); });
}

void zvpWorldCallbackUtil::fireCollisionRemoved(zvpWorld* world, const zvpCollisionEvent& event)
{
    runAndCompact(world->m_contactListeners, "TtFinCollCb",
                  [&event](zvpContactListener* l) { l->collisionRemovedCallback(event); });
}

void zvpWorldCallbackUtil::fireContactPointAdded(zvpWorld* world, zvpContactPointAddedEvent& event)
{
    // Cleared before the walk, so that listeners on the world's list find null here whatever the
    // caller left in the field.
    event.m_callbackFiredFrom = ZV_NULL;
    runAndCompact(world->m_contactListeners, "TtcpAddCb",
                  [&event](zvpContactListener* l) { l->contactPointAddedCallback(event); });
}

// The event is not const: what one listener writes into it is seen by the listeners called after
// it, and by the caller once the pass is over.
void zvpWorldCallbackUtil::fireContactPointRemoved(zvpWorld* world, zvpContactPointRemovedEvent& event)
{
    event.m_callbackFiredFrom = ZV_NULL;
    runAndCompact(world->m_contactListeners, "TtcpRemCb",
                  [&event](zvpContactListener* l) { l->contactPointRemovedCallback(event); });
}

void zvpWorldCallbackUtil::fireContactProcess(zvpWorld* world, zvpContactProcessEvent& event)
{
    // The same reset as for added and removed points. An event object used for several passes
    // would otherwise carry an old value into this one.
    event.m_callbackFiredFrom = ZV_NULL;
    runAndCompact(world->m_contactListeners, "TtcpProcCb",
                  [&event](zvpContactListener* l) { l->contactProcessCallback(event); });
}

// Listeners receive the world itself, and the pass works on a list stored in it, so this has to
// run before the world's members are torn down.
void zvpWorldCallbackUtil::fireWorldDeleted(zvpWorld* world)
{
    runAndCompact(world->m_worldDeletionListeners, "TtworldDelCb",
                  [world](zvpWorldDeletionListener* l) { l->worldDeletedCallback(world); });
}

// Uses the same list and timer label as fireWorldDeleted; only the callback differs. A deletion
// listener therefore also hears of a world that is emptied but lives on.
void zvpWorldCallbackUtil::fireWorldRemoveAll(zvpWorld* world)
{
    runAndCompact(world->m_worldDeletionListeners, "TtworldDelCb",
                  [world](zvpWorldDeletionListener* l) { l->worldRemoveAllCallback(world); });
}

// There is no list of its own for this event: it goes to the post-simulation listeners, the same
// ones that fireWorldPostSimulation calls.
void zvpWorldCallbackUtil::fireEntityMoved(zvpWorld* world, zvpEntity* entity)
{
    runAndCompact(world->m_worldPostSimulationListeners, "TtentMvdCb",
                  [entity](zvpWorldPostSimulationListener* l) { l->inactiveEntityMovedCallback(entity); });
}

void zvpWorldCallbackUtil::fireWorldPostIntegrate(zvpWorld* world, const zvStepInfo& stepInfo)
{
    runAndCompact(world->m_worldPostIntegrateListeners, "TtpostIntCb",
                  [world, &stepInfo](zvpWorldPostIntegrateListener* l) { l->postIntegrateCallback(world, stepInfo); });
}

void zvpWorldCallbackUtil::fireWorldPostCollide(zvpWorld* world, const zvStepInfo& stepInfo)
{
    runAndCompact(world->m_worldPostCollideListeners, "TtpostCollCb",
                  [world, &stepInfo](zvpWorldPostCollideListener* l) { l->postCollideCallback(world, stepInfo); });
}

// Listeners get the island and not the world. The label is the one fireWorldPostIntegrate uses, so
// timings of both passes appear under one name.
void zvpWorldCallbackUtil::fireIslandPostIntegrate(zvpWorld* world, zvpSimulationIsland* island,
                                                   const zvStepInfo& stepInfo)
{
    runAndCompact(world->m_islandPostIntegrateListeners, "TtpostIntCb",
                  [island, &stepInfo](zvpIslandPostIntegrateListener* l)
                  { l->postIntegrateCallback(island, stepInfo); });
}

void zvpWorldCallbackUtil::fireIslandPostCollide(zvpWorld* world, zvpSimulationIsland* island,
                                                 const zvStepInfo& stepInfo)
{
    runAndCompact(world->m_islandPostCollideListeners, "TtpostCollCb",
                  [island, &stepInfo](zvpIslandPostCollideListener* l) { l->postCollideCallback(island, stepInfo); });
}

// Makes one call per listener for the whole batch, not one per entry. The array stays the
// caller's, and numBreached is the listener's only bound on it.
void zvpWorldCallbackUtil::fireContactImpulseLimitBreached(zvpWorld* world,
                                                           const zvpContactImpulseLimitBreachedListenerInfo* breached,
                                                           int numBreached)
{
    runAndCompact(world->m_contactImpulseLimitBreachedListeners, "TtimpLimitCb",
                  [breached, numBreached](zvpContactImpulseLimitBreachedListener* l)
                  { l->contactImpulseLimitBreachedCallback(breached, numBreached); });
}

namespace
{
    // Holds the steps that activation and deactivation have in common. The two callables choose
    // the listener method, so the order and the locking cannot drift apart between the two events.
    template <typename IslandCall, typename EntityCall>
    void fireIslandActivation(zvpWorld* world, zvpSimulationIsland* island, const char* islandLabel,
                              const char* entityLabel, IslandCall islandCall, EntityCall entityCall)
    {
        // Taken before the first listener runs, so that critical operations asked for during the
        // callbacks wait instead of changing the island while it is being walked.
        zvpEntityWorldAccess::lockCriticalOperations(world);
        runAndCompact(world->m_islandActivationListeners, islandLabel,
                      [&](zvpIslandActivationListener* l) { islandCall(l, island); });
        for (int i = 0; i < island->m_entities.getSize(); ++i)
        {
            zvpEntity* entity = island->m_entities[i];
            // Null means that the entity has no extended listeners, and it is passed over.
            if (zvpEntity::ExtendedListeners* ext = entity->getExtendedListeners())
                runAndCompact(ext->m_activationListeners, entityLabel,
                              [&](zvpEntityActivationListener* l) { entityCall(l, entity); });
        }
        // Has to stay last: the operations released here may remove entities or merge islands,
        // after which neither the island nor its entity list can be relied on. There is no return
        // between the lock and this line, so the two stay balanced.
        zvpEntityWorldAccess::unlockAndAttemptToExecutePendingOperations(world);
    }
} // namespace

void zvpWorldCallbackUtil::fireIslandActivated(zvpWorld* world, zvpSimulationIsland* island)
{
    fireIslandActivation(
        world, island, "TtislActCb", "TtentActCb",
        [](zvpIslandActivationListener* l, zvpSimulationIsland* i) { l->islandActivatedCallback(i); },
        [](zvpEntityActivationListener* l, zvpEntity* e) { l->entityActivatedCallback(e); });
}

// Keeps the order of activation: the world's island listeners hear first and the entities' own
// listeners after them, not the reverse.
void zvpWorldCallbackUtil::fireIslandDeactivated(zvpWorld* world, zvpSimulationIsland* island)
{
    fireIslandActivation(
        world, island, "TtislDeacCb", "TtentDeacCb",
        [](zvpIslandActivationListener* l, zvpSimulationIsland* i) { l->islandDeactivatedCallback(i); },
        [](zvpEntityActivationListener* l, zvpEntity* e) { l->entityDeactivatedCallback(e); });
}

void zvpWorldCallbackUtil::fireWorldPostSimulation(zvpWorld* world)
{
    // A reference and not a copy, so the walk sees slots that listeners clear and entries they
    // remove while it is under way.
    zvArray<zvpWorldPostSimulationListener*>& listeners = world->m_worldPostSimulationListeners;
    int lastSize = listeners.getSize();
    for (int i = lastSize - 1; i >= 0; --i)
    {
        // A listener that removed entries (rather than clearing slots) moves the walk down by as many.
        const int size = listeners.getSize();
        if (size < lastSize)
        {
            // Keeps the index inside the shortened list: i was at most lastSize - 1, so after the
            // subtraction it is at most size - 1. With lastSize 5 and i 3, a list now holding 4
            // entries gives i 2 and lastSize 4.
            i -= lastSize - size;
            lastSize = size;
            // The loop condition is not tested again before the list is read, so a negative index
            // has to be caught here.
            if (i < 0)
                break;
        }
        zvpWorldPostSimulationListener* listener = listeners[i];
        // A listener cleared during the pass leaves a null slot, which stays in place until the
        // walk is over.
        if (listener == ZV_NULL)
            continue;
        // Opens the timer that the Et entry closes, one pair per listener. Null slots are skipped
        // first, so they write neither.
        zvMonitorStream::writeTimer("TtpostSimCb");
        listener->postSimulationCallback(world);
        zvMonitorStream::writeTimer("Et");
    }
    // Squeezing the list only now keeps the indices steady during the walk.
    removeNullListeners(listeners);
}
