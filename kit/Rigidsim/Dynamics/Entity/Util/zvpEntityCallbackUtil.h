#pragma once

// Calls the listeners that hang on one entity, last registered first. The
// entity-listener passes leave null slots for the entity's add operations to
// reuse; the contact-listener passes compact their list.

#include <Common/Base/Container/Array/zvSmallArray.h>

class zvpAction;
class zvpEntity;
class zvpContactListener;
struct zvpCollisionEvent;
struct zvpContactPointAddedEvent;
struct zvpContactPointEvent;
struct zvpContactPointRemovedEvent;
struct zvpContactProcessEvent;

class zvpEntityCallbackUtil
{
public:
    static void fireEntityAdded(zvpEntity* entity);
    /// The entity listeners, then every master constraint, the sorted slave constraints and the
    /// actions are told, each of which must detach itself.
    static void fireEntityRemoved(zvpEntity* entity);
    static void fireEntityShapeSet(zvpEntity* entity);
    static void fireEntitySetMotionType(zvpEntity* entity);
    static void fireEntityDeleted(zvpEntity* entity);

    static void fireContactPointCallback(zvpEntity* entity, const zvpContactPointEvent& event);
    static void fireCollisionAdded(zvpEntity* entity, const zvpCollisionEvent& event);
    static void fireCollisionRemoved(zvpEntity* entity, const zvpCollisionEvent& event);
    /// These three set the event's m_callbackFiredFrom to the entity first.
    static void fireContactPointAdded(zvpEntity* entity, zvpContactPointAddedEvent& event);
    static void fireContactPointRemoved(zvpEntity* entity, zvpContactPointRemovedEvent& event);
    static void fireContactProcess(zvpEntity* entity, zvpContactProcessEvent& event);

    static void removeNullListeners(zvSmallArray<zvpContactListener*>& listeners);

    /// Tells an action that one of its entities leaves the world; installed with the actions.
    typedef void (*ActionEntityRemovedFunc)(zvpAction* action, zvpEntity* entity);
    static ActionEntityRemovedFunc s_actionEntityRemoved;
};
