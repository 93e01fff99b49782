/*
 * Gives the world's code one static entry point per event, so that callers need not know which
 * listener list or callback an event uses. The caller passes the world and the object or event
 * concerned; methods taking a const event only report it, while those taking a plain reference let
 * listeners write answers back. The class has no data, and the methods do not depend on one
 * another's calls.
 */
#pragma once

// Calls the listeners that hang on a world, last registered first, and
// squeezes the cleared slots out of each list after the pass.

#include <Common/Base/Container/Array/zvArray.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpCallbackPass.h>

// Forward declarations are enough because the signatures use pointers and references only; the
// listener headers are needed by the source file alone.
class zvpAction;
class zvpConstraintInstance;
class zvpEntity;
class zvpPhantom;
class zvpSimulationIsland;
class zvpWorld;
struct zvStepInfo;
struct zvpCollisionEvent;
struct zvpConstraintBrokenEvent;
struct zvpConstraintRepairedEvent;
struct zvpContactImpulseLimitBreachedListenerInfo;
struct zvpContactPointAddedEvent;
struct zvpContactPointEvent;
struct zvpContactPointRemovedEvent;
struct zvpContactProcessEvent;

class zvpWorldCallbackUtil
{
public:
    static void fireActionAdded(zvpWorld* world, zvpAction* action);
    static void fireActionRemoved(zvpWorld* world, zvpAction* action);
    static void fireEntityAdded(zvpWorld* world, zvpEntity* entity);
    static void fireEntityRemoved(zvpWorld* world, zvpEntity* entity);
    static void fireEntityShapeSet(zvpWorld* world, zvpEntity* entity);
    static void fireEntitySetMotionType(zvpWorld* world, zvpEntity* entity);
    static void firePhantomAdded(zvpWorld* world, zvpPhantom* phantom);
    static void firePhantomRemoved(zvpWorld* world, zvpPhantom* phantom);
    static void firePhantomShapeSet(zvpWorld* world, zvpPhantom* phantom);
    static void fireConstraintAdded(zvpWorld* world, zvpConstraintInstance* constraint);
    static void fireConstraintRemoved(zvpWorld* world, zvpConstraintInstance* constraint);
    static void fireConstraintViolated(zvpWorld* world, zvpConstraintInstance* constraint);
    static void fireConstraintBroken(zvpWorld* world, const zvpConstraintBrokenEvent& event);
    static void fireConstraintRepaired(zvpWorld* world, const zvpConstraintRepairedEvent& event);
    static void fireContactPointCallback(zvpWorld* world, const zvpContactPointEvent& event);
    static void fireCollisionAdded(zvpWorld* world, const zvpCollisionEvent& event);
    static void fireCollisionRemoved(zvpWorld* world, const zvpCollisionEvent& event);
    /// These three set the event's m_callbackFiredFrom to null first.
    static void fireContactPointAdded(zvpWorld* world, zvpContactPointAddedEvent& event);
    // Listeners may change the event, so the caller should read it again after the call.
    static void fireContactPointRemoved(zvpWorld* world, zvpContactPointRemovedEvent& event);
    static void fireContactProcess(zvpWorld* world, zvpContactProcessEvent& event);
    // Call this while the world is still whole, since listeners are handed the world pointer.
    static void fireWorldDeleted(zvpWorld* world);
    static void fireWorldRemoveAll(zvpWorld* world);
    /// The world's island listeners, then each island entity's own, all under the world's
    /// critical-operation lock: what the listeners queue runs after the whole island was told.
    static void fireIslandActivated(zvpWorld* world, zvpSimulationIsland* island);
    static void fireIslandDeactivated(zvpWorld* world, zvpSimulationIsland* island);
    /// Follows the list down when a listener shortens it.
    static void fireWorldPostSimulation(zvpWorld* world);
    // Calls inactiveEntityMovedCallback on the world's post-simulation listeners, so there is no
    // separate list to register with.
    static void fireEntityMoved(zvpWorld* world, zvpEntity* entity);
    static void fireWorldPostIntegrate(zvpWorld* world, const zvStepInfo& stepInfo);
    static void fireWorldPostCollide(zvpWorld* world, const zvStepInfo& stepInfo);
    static void fireIslandPostIntegrate(zvpWorld* world, zvpSimulationIsland* island, const zvStepInfo& stepInfo);
    static void fireIslandPostCollide(zvpWorld* world, zvpSimulationIsland* island, const zvStepInfo& stepInfo);
    // The array has to hold at least numBreached entries and stay alive for the length of the
    // call.
    static void fireContactImpulseLimitBreached(zvpWorld* world,
                                                const zvpContactImpulseLimitBreachedListenerInfo* breached,
                                                int numBreached);

    // Works for any list of listener pointers. It shifts entries, so do not call it on a list that
    // a loop further up the stack is still walking by index.
    template <typename T> static void removeNullListeners(zvArray<T*>& listeners)
    {
        zvpCallbackPass::removeNullListeners(listeners);
    }
};
