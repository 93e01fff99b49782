/*
 * Reports contact constraints that are added or removed as collision events, fired to the
 * callbacks of the world and of both entities. The utility lives in the world as an extension and
 * carries the end-of-step utility along, attaching and detaching both together. Users share it by
 * count: each findOrCreate needs one releaseFromWorld, and the last release takes it out.
 */
#include <Rigidsim/Dynamics/Collide/Util/zvpCollisionCallbackUtil.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Rigidsim/Dynamics/Collide/zvpContactEventFiring.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleConstraintContactMgr.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

namespace
{
    /// The collision event of a contact constraint, or false for any other constraint.
    bool collisionEventOf(zvpConstraintInstance* constraint, zvpCollisionEvent& event)
    {
        // For other constraints the event stays unfilled, so callers must test the result before
        // firing.
        if (constraint->getData()->getType() != zvpConstraintData::CONSTRAINT_TYPE_CONTACT)
            return false;
        event.m_bodies[0] = static_cast<zvpRigidBody*>(constraint->m_entities[0]);
        event.m_bodies[1] = static_cast<zvpRigidBody*>(constraint->m_entities[1]);
        event.m_contactMgr = zvpSimpleConstraintContactMgr::fromContactData(
            static_cast<zvpSimpleContactConstraintData*>(constraint->getData()));
        return true;
    }
} // namespace

void zvpCollisionCallbackUtil::performAttachments(zvpWorld* world)
{
    world->addWorldConstraintListener(this);
    world->addWorldPostSimulationListener(&m_endOfStepCallbackUtil);
}

void zvpCollisionCallbackUtil::performDetachments(zvpWorld* world)
{
    // Undoes the attachments in reverse order.
    world->removeWorldPostSimulationListener(&m_endOfStepCallbackUtil);
    world->removeWorldConstraintListener(this);
}

void zvpCollisionCallbackUtil::constraintAddedCallback(zvpConstraintInstance* constraint)
{
    ZV_TIMER_BEGIN("TtCollLtUtil");
    zvpCollisionEvent event;
    // The world is taken from the first entity, so the constraint's entities must still be set
    // when this runs.
    if (collisionEventOf(constraint, event))
        zvpContactEventFiring::fireBySource<zvpCollisionEvent>(
            constraint->m_entities[0]->getWorld(), constraint->m_entities[0], constraint->m_entities[1], event,
            &zvpWorldCallbackUtil::fireCollisionAdded, &zvpEntityCallbackUtil::fireCollisionAdded);
    ZV_TIMER_END();
}

void zvpCollisionCallbackUtil::constraintRemovedCallback(zvpConstraintInstance* constraint)
{
    ZV_TIMER_BEGIN("TtCollLfUtil");
    zvpCollisionEvent event;
    if (collisionEventOf(constraint, event))
        zvpContactEventFiring::fireBySource<zvpCollisionEvent>(
            constraint->m_entities[0]->getWorld(), constraint->m_entities[0], constraint->m_entities[1], event,
            &zvpWorldCallbackUtil::fireCollisionRemoved, &zvpEntityCallbackUtil::fireCollisionRemoved);
    ZV_TIMER_END();
}

zvpCollisionCallbackUtil* zvpCollisionCallbackUtil::findOrCreate(zvpWorld* world)
{
    auto* util = static_cast<zvpCollisionCallbackUtil*>(world->findWorldExtension(EXTENSION_ID));
    if (util == ZV_NULL)
    {
        util = new zvpCollisionCallbackUtil();
        world->addWorldExtension(util);
        // Drops the creator's own reference, leaving the world as the holder; the pointer stays
        // usable while the extension is in the world.
        util->removeReference();
    }
    // Stops at 0xFFFF instead of wrapping to 0: from 0xFFFE one more call reaches the top, and
    // further calls leave it there. The utility then remains despite releases.
    if (util->m_attachmentCount < MAX_USERS)
        ++util->m_attachmentCount;
    return util;
}

void zvpCollisionCallbackUtil::releaseFromWorld(zvpWorld* world)
{
    zvpWorldExtension* util = world->findWorldExtension(EXTENSION_ID);
    if (util == ZV_NULL)
    {
        ZV_ASSERT(0x3E9F0001, false, "Cannot release an extension when it hasn't been added to the world.");
        return;
    }
    // A saturated count never comes back down: its users can no longer be told apart.
    if (util->m_attachmentCount >= MAX_USERS)
        return;
    // After two findOrCreate calls the first release leaves 1 and keeps the utility; the second
    // reaches 0 and removes it.
    if (--util->m_attachmentCount <= 0)
        world->removeWorldExtension(util);
}
