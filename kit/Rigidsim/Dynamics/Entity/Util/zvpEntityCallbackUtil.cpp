/*
 * Runs the callbacks an entity owes its listeners by handing its lists to the walking helpers of
 * zvpCallbackPass. Entity listeners sit in the optional extended block, so an entity without that
 * block skips the pass, while contact listeners sit in an array of the entity itself. Removal goes
 * further than the other notifications: after the listeners have been told, it empties the
 * entity's master constraints, slave constraints and actions, in that order. Actions are reached
 * through a function pointer that has to be installed first.
 */
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityCallbackUtil.h>

#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactListener.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpCallbackPass.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityListener.h>

// While this is null, the actions of a leaving entity hear nothing, and detachAll reports them and
// takes them out itself.
zvpEntityCallbackUtil::ActionEntityRemovedFunc zvpEntityCallbackUtil::s_actionEntityRemoved = ZV_NULL;

namespace
{
    template <typename Call> void fireEntityListeners(zvpEntity* entity, const char* label, Call call)
    {
        // The first added entity or activation listener creates the block, so null means there is
        // nobody to tell.
        if (zvpEntity::ExtendedListeners* ext = entity->getExtendedListeners())
            zvpCallbackPass::run(ext->m_entityListeners, label, call);
    }

    /// Tells the first entry of the list until the list is empty. An entry that does not take itself
    /// out is reported and taken out here, so that the loop ends.
    template <typename List, typename Tell> void detachAll(List& list, int failId, const char* failText, Tell tell)
    {
        // The size is read anew in each round because one callback may take out several entries:
        // with three entries, where the first callback removes two, the loop runs twice.
        while (!list.isEmpty())
        {
            zvMonitorStream::writeTimer("TtentRemCb");
            const int sizeBefore = list.getSize();
            tell(list[0]);
            // Sizes are compared instead of looking at list[0] again, since after the callback
            // that slot may hold another entry or none.
            const bool detached = list.getSize() < sizeBefore;
            ZV_ASSERT(failId, detached, failText);
            if (!detached)
                list.removeAtAndCopy(0);
            zvMonitorStream::writeTimer("Et");
        }
    }
} // namespace

void zvpEntityCallbackUtil::fireEntityAdded(zvpEntity* entity)
{
    fireEntityListeners(entity, "TtentAddCb", [entity](zvpEntityListener* l) { l->entityAddedCallback(entity); });
    // The checks come after the listener pass, so a constraint or action attached from within
    // entityAddedCallback trips them too.
    ZV_ASSERT(0xf0356434, entity->m_constraintsMaster.getSize() + entity->m_constraintsSlave.getSize() == 0,
              "Constraints are alreade attached to the entity before the entity is added to the world");
    ZV_ASSERT(0xad000240, entity->m_actions.isEmpty(),
              "Actions are already attached to the entity before the entity is added to the world");
}

void zvpEntityCallbackUtil::fireEntityRemoved(zvpEntity* entity)
{
    // The listeners go first, while the constraints and actions are still attached, and may detach
    // some themselves; the loops below deal with what is left.
    fireEntityListeners(entity, "TtentRemCb", [entity](zvpEntityListener* l) { l->entityRemovedCallback(entity); });

    static const char* const constraintText = "You have to remove the constraint in the entityRemovedCallback";
    // The record lives in the array being emptied, so the reference serves to fetch the constraint
    // and must not be used once the callback has run.
    detachAll(entity->m_constraintsMaster, 0xf0403423, constraintText,
              [entity](zvConstraintInternal& record) { record.m_constraint->entityRemovedCallback(entity); });
    // Puts the slaves of a fixed entity into a repeatable order, so that their callbacks run in
    // the same order in each run; for other entities it returns at once.
    entity->sortConstraintsSlavesDeterministically();
    detachAll(entity->m_constraintsSlave, 0xf0403423, constraintText,
              [entity](zvpConstraintInstance* c) { c->entityRemovedCallback(entity); });
    detachAll(entity->m_actions, 0xad78dd56, "You have to remove the action in the entityRemovedCallback.",
              [entity](zvpAction* action)
              {
                  if (s_actionEntityRemoved != ZV_NULL)
                      s_actionEntityRemoved(action, entity);
              });
}

void zvpEntityCallbackUtil::fireEntityShapeSet(zvpEntity* entity)
{
    fireEntityListeners(entity, "TtsetShapeCb", [entity](zvpEntityListener* l) { l->entityShapeSetCallback(entity); });
}

void zvpEntityCallbackUtil::fireEntitySetMotionType(zvpEntity* entity)
{
    fireEntityListeners(entity, "TtsetMotionTypeCb",
                        [entity](zvpEntityListener* l) { l->entitySetMotionTypeCallback(entity); });
}

void zvpEntityCallbackUtil::fireEntityDeleted(zvpEntity* entity)
{
    // The entity's destructor calls this before it frees the extended block, because the listeners
    // to be told are stored there.
    fireEntityListeners(entity, "TtentDelCb", [entity](zvpEntityListener* l) { l->entityDeletedCallback(entity); });
}

void zvpEntityCallbackUtil::fireContactPointCallback(zvpEntity* entity, const zvpContactPointEvent& event)
{
    // removeContactListener clears a slot without moving the others, so a listener may leave
    // during the walk. Compacting closes the gaps, so a slot index taken before a pass may name
    // another listener after it.
    zvpCallbackPass::runAndCompact(entity->m_contactListeners, "TtcpCb",
                                   [&event](zvpContactListener* l) { l->contactPointCallback(event); });
}

void zvpEntityCallbackUtil::fireCollisionAdded(zvpEntity* entity, const zvpCollisionEvent& event)
{
    zvpCallbackPass::runAndCompact(entity->m_contactListeners, "TtNewCollCb",
                                   [&event](zvpContactListener* l) { l->collisionAddedCallback(event); });
}

void zvpEntityCallbackUtil::fireCollisionRemoved(zvpEntity* entity, const zvpCollisionEvent& event)
{
    zvpCallbackPass::runAndCompact(entity->m_contactListeners, "TtFinCollCb",
                                   [&event](zvpContactListener* l) { l->collisionRemovedCallback(event); });
}

void zvpEntityCallbackUtil::fireContactPointAdded(zvpEntity* entity, zvpContactPointAddedEvent& event)
{
    // Has to be written before the pass, as the listeners read it to learn whose list they are
    // called from. An event passed on for a second entity gets the field overwritten.
    event.m_callbackFiredFrom = entity;
    zvpCallbackPass::runAndCompact(entity->m_contactListeners, "TtcpAddCb",
                                   [&event](zvpContactListener* l) { l->contactPointAddedCallback(event); });
}

void zvpEntityCallbackUtil::fireContactPointRemoved(zvpEntity* entity, zvpContactPointRemovedEvent& event)
{
    event.m_callbackFiredFrom = entity;
    zvpCallbackPass::runAndCompact(entity->m_contactListeners, "TtcpRemCb",
                                   [&event](zvpContactListener* l) { l->contactPointRemovedCallback(event); });
}

void zvpEntityCallbackUtil::fireContactProcess(zvpEntity* entity, zvpContactProcessEvent& event)
{
    event.m_callbackFiredFrom = entity;
    zvpCallbackPass::runAndCompact(entity->m_contactListeners, "TtcpProCb",
                                   [&event](zvpContactListener* l) { l->contactProcessCallback(event); });
}

void zvpEntityCallbackUtil::removeNullListeners(zvSmallArray<zvpContactListener*>& listeners)
{
    zvpCallbackPass::removeNullListeners(listeners);
}
