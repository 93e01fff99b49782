/*
 * Turns the collision callbacks of a trigger body into entered and left events for the bodies
 * overlapping it, while disabling the physical response. During a step the callbacks only queue
 * operations; postSimulationCallback sorts them by body, runs each body's sequence through a state
 * table and fires the resulting events. updateOverlaps instead rebuilds the set from the current
 * contact points, and bodies that leave the world or change shape are handled at once. The overlap
 * list stays sorted by uid and holds one reference per body, and each queued event holds another.
 */
#include <Rigidsim/Utilities/Collide/TriggerVolume/zvpTriggerVolume.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Color/zvColor.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Dynamics/Collide/Util/zvpCollisionCallbackUtil.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleConstraintContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintUtils.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpContactPointProperties.h>

#include <atomic>
#include <thread>

namespace
{
    constexpr zvUint32 DISPLAY_COLOR = zvColor::rgbaToUint32(255, 255, 255, 112);

    /// T[state][operation]; 0 marks an impossible sequence.
    constexpr zvUint8 TRANSITIONS[7][4] = {
        {0, 0, 0, 0}, {0, 6, 1, 1}, {3, 0, 0, 5}, {0, 2, 4, 4}, {0, 5, 4, 4}, {4, 0, 0, 5}, {1, 0, 0, 6},
    };

    bool hasProperty(const zvpEntity* entity, zvUint32 key)
    {
        entity->checkReadAccess();
        for (const zvSimpleProperty& p : entity->m_properties)
            if (p.m_key == key)
                return true;
        return false;
    }

    bool uidLess(const zvpRigidBody* a, const zvpRigidBody* b)
    {
        return a->getUid() < b->getUid();
    }

    /// A spin lock on a plain word, so that the volume's layout stays plain data.
    class QueueLock
    {
    public:
        // Waits until the word was 0. The lock is not recursive: taking it twice on one thread
        // would spin forever.
        explicit QueueLock(zvUint32& word) : m_word(word)
        {
            while (m_word.exchange(1, std::memory_order_acquire) != 0)
                std::this_thread::yield();
        }
        // The release store pairs with the acquire above, so the next holder sees the finished
        // queue entry.
        ~QueueLock() { m_word.store(0, std::memory_order_release); }

    private:
        std::atomic_ref<zvUint32> m_word;
    };
} // namespace

// Needs a non-null body that has no trigger volume yet. The volume registers itself as listener
// and leaves its own address in a property of the body.
zvpTriggerVolume::zvpTriggerVolume(zvpRigidBody* triggerBody)
    : m_triggerBody(triggerBody), m_sequenceNumber(0), m_isProcessingBodyOverlaps(false), m_queueLock(0)
{
    triggerBody->checkReadAccess();
    ZV_ASSERT(0x4A7B1E00, !hasProperty(triggerBody, TRIGGER_VOLUME_PROPERTY),
              "This body is already the triggerBody of a triggerVolume.");
    triggerBody->addContactListener(this);
    triggerBody->addEntityListener(this);
    triggerBody->addProperty(TRIGGER_VOLUME_PROPERTY, zvSimplePropertyValue{zvUint64(reinterpret_cast<zvUlong>(this))});
    triggerBody->addProperty(DISPLAY_COLOR_PROPERTY, zvSimplePropertyValue{zvUint64(zvInt64(zvInt32(DISPLAY_COLOR)))});
    // A body that is already in a world brings no added callback, so the world set-up is done
    // here.
    if (zvpWorld* world = triggerBody->getWorld())
        triggerBodyEnteredWorld(world);
    // The volume keeps itself alive for its trigger body; entityDeletedCallback gives this
    // reference back.
    addReference();
}

zvpTriggerVolume::~zvpTriggerVolume()
{
    // Null once the trigger body has been deleted; its listeners are then already gone.
    if (m_triggerBody != ZV_NULL)
    {
        m_triggerBody->removeProperty(DISPLAY_COLOR_PROPERTY);
        m_triggerBody->removeProperty(TRIGGER_VOLUME_PROPERTY);
        m_triggerBody->removeEntityListener(this);
        m_triggerBody->removeContactListener(this);
    }
    // The listeners come off while the list's references still keep the bodies alive.
    for (zvpRigidBody* body : m_overlappingBodies)
        stopListeningTo(body);
    zvReferencedObject::removeReferences(
        reinterpret_cast<const zvReferencedObject* const*>(m_overlappingBodies.begin()), m_overlappingBodies.getSize(),
        int(sizeof(zvpRigidBody*)));
    releaseEventQueue();
}

void zvpTriggerVolume::listenTo(zvpRigidBody* body)
{
    body->addEntityListener(this);
}

void zvpTriggerVolume::stopListeningTo(zvpRigidBody* body)
{
    body->removeEntityListener(this);
}

// Binary search that relies on ascending uids; gives -1 when nothing matches. Both callers also
// compare the pointer before they treat the hit as the same body.
int zvpTriggerVolume::findByUid(const zvArray<zvpRigidBody*>& list, const zvpRigidBody* body)
{
    int lo = 0, hi = list.getSize() - 1;
    const zvUint32 uid = body->getUid();
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        const zvUint32 u = list[mid]->getUid();
        if (u == uid)
            return mid;
        if (u < uid)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// Recording

zvpRigidBody* zvpTriggerVolume::otherBody(const zvpCollisionEvent& event) const
{
    const int source = int(event.m_source);
    if (source != 0 && source != 1)
    {
        ZV_ASSERT(0x4A7B1E01, false, "The bodyIdx must be 0 or 1.");
        return ZV_NULL;
    }
    if (event.m_bodies[source] != m_triggerBody)
    {
        ZV_ASSERT(0x4A7B1E02, false, "This object should only be a contact listener for the triggerBody.");
        return ZV_NULL;
    }
    // The source index names the trigger body's side: with source 1 the other body is number 0.
    return event.m_bodies[1 - source];
}

// Records one operation and takes a reference, so the body outlives the step even if everyone else
// drops it. The lock lets several threads record at once. Code that reads or empties the queue
// does not take it, so no thread may be recording then.
void zvpTriggerVolume::queueEvent(zvpRigidBody* body, Operation operation)
{
    QueueLock lock(m_queueLock);
    EventInfo info;
    // The uid in the high half groups a body's events, and the sequence number in the low half
    // keeps them in recorded order. Uid 5 with number 3 gives 5 * 2^32 + 3, which sorts after
    // every event of uid 4.
    info.m_sortValue = (zvUint64(body->getUid()) << 32) | m_sequenceNumber;
    info.m_body = body;
    info.m_operation = operation;
    m_eventQueue.pushBack(info);
    ++m_sequenceNumber;
    body->addReference();
}

void zvpTriggerVolume::contactPointCallback(const zvpContactPointEvent& event)
{
    zvpRigidBody* other = otherBody(event);
    if (other == ZV_NULL)
        return;
    // The flag is set before the type is looked at, so points that queue nothing are disabled as
    // well.
    if (event.m_contactPointProperties != ZV_NULL)
        event.m_contactPointProperties->m_flags |= zvpContactPointProperties::CONTACT_IS_DISABLED;
    // Points of the regular solver set-up and of a TOI solve both count as touching; end-of-step
    // repeats of known points add nothing.
    if (event.m_type == zvpContactPointEvent::TYPE_TOI)
        queueEvent(other, TOI_OP);
    else if (event.m_type == zvpContactPointEvent::TYPE_MANIFOLD_FOR_TOI ||
             event.m_type == zvpContactPointEvent::TYPE_MANIFOLD)
        queueEvent(other, CONTACT_OP);
}

void zvpTriggerVolume::collisionAddedCallback(const zvpCollisionEvent& event)
{
    zvpRigidBody* other = otherBody(event);
    if (other == ZV_NULL)
        return;
    if (event.m_contactMgr != ZV_NULL)
    {
        // Disabling the contact constraint keeps the pair from pushing each other apart.
        zvpConstraintInstance* constraint = event.m_contactMgr->getConstraintInstance();
        zvpConstraintUtils::disableConstraint(constraint, constraint->getOwner());
    }
    queueEvent(other, ADDED_OP);
}

void zvpTriggerVolume::collisionRemovedCallback(const zvpCollisionEvent& event)
{
    if (zvpRigidBody* other = otherBody(event))
        queueEvent(other, REMOVED_OP);
}

// End of step

void zvpTriggerVolume::releaseEventAt(int index, bool keepOrder)
{
    // The pointer is read before the entry goes, and the reference is dropped last because it may
    // be the final one.
    zvpRigidBody* body = m_eventQueue[index].m_body;
    if (keepOrder)
        m_eventQueue.removeAtAndCopy(index);
    else
        m_eventQueue.removeAt(index);
    body->removeReference();
}

void zvpTriggerVolume::releaseEventQueue()
{
    for (const EventInfo& info : m_eventQueue)
        info.m_body->removeReference();
    m_eventQueue.clear();
}

// Makes room for the bodies that stay. Growth at least doubles: with 5 needed and a capacity of 4,
// it reserves 8.
void zvpTriggerVolume::reserveNewOverlaps()
{
    const int needed = m_overlappingBodies.getSize();
    if (m_newOverlappingBodies.getCapacity() < needed)
        m_newOverlappingBodies.reserve(zvMath::max2(needed, 2 * m_newOverlappingBodies.getCapacity()));
}

void zvpTriggerVolume::finishProcessing()
{
    // The references move with the pointers, so the old list is cleared without releasing
    // anything. Bodies that left were released when they were handled.
    m_overlappingBodies.swap(m_newOverlappingBodies);
    m_newOverlappingBodies.clear();
    m_isProcessingBodyOverlaps = false;
}

// Merges the sorted events with the sorted overlap list in one pass. Bodies without events are
// carried over unchanged, and m_newOverlappingBodies stays in uid order as it grows.
void zvpTriggerVolume::postSimulationCallback(zvpWorld*)
{
    m_isProcessingBodyOverlaps = true;
    reserveNewOverlaps();
    zvAlgorithm::sort(m_eventQueue.begin(), m_eventQueue.getSize(),
                      [](const EventInfo& a, const EventInfo& b) { return a.m_sortValue < b.m_sortValue; });

    int next = 0; // the next overlapping body not yet carried over or handled
    int e = 0;
    while (e < m_eventQueue.getSize())
    {
        zvpRigidBody* body = m_eventQueue[e].m_body;
        const zvUint32 uid = body->getUid();
        while (next < m_overlappingBodies.getSize() && m_overlappingBodies[next]->getUid() < uid)
            m_newOverlappingBodies.pushBack(m_overlappingBodies[next++]);

        int state = 2;
        if (next < m_overlappingBodies.getSize() && m_overlappingBodies[next] == body)
        {
            state = 1;
            ++next;
        }
        else
            body->addReference(); // for the group
        const bool wasInside = state == 1;

        // Moves e past the whole group before any callback runs.
        for (; e < m_eventQueue.getSize() && m_eventQueue[e].m_body == body; ++e)
        {
            const zvInt32 op = m_eventQueue[e].m_operation;
            state = (op >= 0 && op < 4) ? TRANSITIONS[state][op] : 0;
            body->removeReference();
        }

        switch (state)
        {
        case 1:
            m_newOverlappingBodies.pushBack(body);
            break;
        // Added and removed again without counting as an overlap: no event, and no listener to
        // take off.
        case 2:
            body->removeReference();
            break;
        case 3:
        case 4:
            // The body is listed and listened to before the callback, so if the callback takes it
            // out of the world, removeImmediately finds it in the new list.
            m_newOverlappingBodies.pushBack(body);
            listenTo(body);
            triggerEventCallback(body, ENTERED_EVENT);
            break;
        case 5:
            triggerEventCallback(body, ENTERED_AND_LEFT_EVENT);
            body->removeReference();
            break;
        case 6:
            // Listening stops before the callback, so a removal made there cannot reach
            // removeImmediately and release the body a second time.
            stopListeningTo(body);
            triggerEventCallback(body, LEFT_EVENT);
            body->removeReference();
            break;
        default:
            ZV_ASSERT(0x4A7B1E03, false, "State-machine error while processing trigger volume event queue.");
            // The body leaves the set quietly, holding nothing of the volume's.
            if (wasInside)
                stopListeningTo(body);
            body->removeReference();
            break;
        }
    }
    while (next < m_overlappingBodies.getSize())
        m_newOverlappingBodies.pushBack(m_overlappingBodies[next++]);

    // No release here: the loop has already dropped each event's reference.
    m_eventQueue.clear();
    m_sequenceNumber = 0;
    finishProcessing();
}

// Compares the bodies touching now with the stored set and fires events for the differences.
// Events still queued are discarded, since the contact points read here replace them.
void zvpTriggerVolume::updateOverlaps()
{
    const bool inWorld = m_triggerBody != ZV_NULL && m_triggerBody->getWorld() != ZV_NULL;
    ZV_ASSERT(0x4A7B1E04, inWorld, "Update overlaps should only be called when the trigger body is in the world.");
    if (!inWorld)
        return;
    m_isProcessingBodyOverlaps = true;
    releaseEventQueue();
    m_triggerBody->checkWriteAccess();

    zvArray<zvpRigidBody*> touching;
    for (const zvpLinkedCollidable::CollisionEntry& entry : m_triggerBody->getCollidable()->getCollisionEntries())
    {
        const zvpContactMgr* mgr = entry.m_agentEntry->m_contactMgr;
        // The type tag is checked before the downcast. Pairs without contact points are merely
        // close to each other and do not count.
        if (mgr == ZV_NULL || mgr->m_type != zvpContactMgr::TYPE_SIMPLE_CONSTRAINT_CONTACT_MGR)
            continue;
        const auto* simple = static_cast<const zvpSimpleConstraintContactMgr*>(mgr);
        if (simple->m_contactConstraintData.getNumContactPoints() == 0)
            continue;
        const zvpCollidable* partner = entry.m_partner;
        // The owner may be cast to a rigid body only when the broad phase marks it as an entity.
        if (partner->getBroadPhaseHandle()->getType() != zvpWorldObject::BROAD_PHASE_ENTITY)
            continue;
        touching.pushBack(static_cast<zvpRigidBody*>(static_cast<zvpWorldObject*>(partner->getOwner())));
    }
    zvAlgorithm::sort(touching.begin(), touching.getSize(), &uidLess);
    reserveNewOverlaps();

    // Both lists ascend by uid. With 2 and 5 touching and 5 and 9 stored, 2 enters, 5 stays and 9
    // leaves. Kept bodies hand their existing reference to the new list, and only entering ones
    // get a new one.
    int i = 0, j = 0;
    while (i < touching.getSize() || j < m_overlappingBodies.getSize())
    {
        zvpRigidBody* now = i < touching.getSize() ? touching[i] : ZV_NULL;
        zvpRigidBody* before = j < m_overlappingBodies.getSize() ? m_overlappingBodies[j] : ZV_NULL;
        if (before == ZV_NULL || (now != ZV_NULL && now->getUid() < before->getUid()))
        {
            now->addReference();
            listenTo(now);
            m_newOverlappingBodies.pushBack(now);
            triggerEventCallback(now, ENTERED_EVENT);
            ++i;
        }
        else if (now == ZV_NULL || before->getUid() < now->getUid())
        {
            stopListeningTo(before);
            triggerEventCallback(before, LEFT_EVENT);
            before->removeReference();
            ++j;
        }
        else
        {
            m_newOverlappingBodies.pushBack(before);
            ++i;
            ++j;
        }
    }
    finishProcessing();
}

// Bodies leaving

void zvpTriggerVolume::removeImmediately(zvpRigidBody* body)
{
    const int last = m_eventQueue.getSize() - 1;
    const bool scheduled =
        last >= 0 && m_eventQueue[last].m_operation == REMOVED_OP && m_eventQueue[last].m_body == body;
    ZV_ASSERT(0x4A7B1E05, scheduled, "Trying to execute instant removal for a body that was not scheduled for removal");

    // Outside a pass the new list is not in use, so the search is skipped.
    const int inNew = m_isProcessingBodyOverlaps ? findByUid(m_newOverlappingBodies, body) : -1;
    if (inNew >= 0 && m_newOverlappingBodies[inNew] == body)
    {
        // Handled earlier in this pass.
        m_newOverlappingBodies.removeAtAndCopy(inNew);
        if (scheduled)
            releaseEventAt(last, true);
    }
    else
    {
        const int index = findByUid(m_overlappingBodies, body);
        if (index < 0 || m_overlappingBodies[index] != body)
        {
            ZV_ASSERT(0x4A7B1E06, false, "Trying to remove a body that was not overlapping");
            return;
        }
        m_overlappingBodies.removeAtAndCopy(index);
        if (!m_isProcessingBodyOverlaps)
        {
            // The order may be lost here because the next pass sorts again. Going backward keeps
            // the indices still to be visited valid.
            for (int k = m_eventQueue.getSize() - 1; k >= 0; --k)
                if (m_eventQueue[k].m_body == body)
                    releaseEventAt(k, false);
        }
        else
        {
            // The body's sorted run lies ahead of the pass; drop it, keeping the order, then the final removal.
            const int finalEvent = scheduled ? last : last + 1;
            // Finds the end and then the start of the body's run; end is -1 if it has none, and
            // the release loop is then skipped.
            int end = finalEvent - 1;
            while (end >= 0 && m_eventQueue[end].m_body != body)
                --end;
            int start = end;
            while (start > 0 && m_eventQueue[start - 1].m_body == body)
                --start;
            for (int k = end; k >= start && end >= 0; --k)
                releaseEventAt(k, true);
            if (scheduled)
                releaseEventAt(m_eventQueue.getSize() - 1, true);
        }
    }
    // The list's reference is released last, so the body is still alive for the callback and the
    // listener removal.
    triggerEventCallback(body, LEFT_EVENT);
    stopListeningTo(body);
    body->removeReference();
}

void zvpTriggerVolume::entityRemovedCallback(zvpEntity* entity)
{
    if (entity == m_triggerBody)
        triggerBodyLeftWorld();
    else
        removeImmediately(static_cast<zvpRigidBody*>(entity));
}

// A shape change matters here only if it has just queued a removal; otherwise the overlap goes on
// as before.
void zvpTriggerVolume::entityShapeSetCallback(zvpEntity* entity)
{
    if (m_eventQueue.isEmpty() || m_eventQueue.back().m_operation != REMOVED_OP)
        return;
    if (entity == m_triggerBody)
        reportTriggerBodyLeft();
    else
        removeImmediately(static_cast<zvpRigidBody*>(entity));
}

// The trigger body and its world

void zvpTriggerVolume::entityAddedCallback(zvpEntity* entity)
{
    if (entity != m_triggerBody)
    {
        ZV_ASSERT(0x4A7B1E07, false, "This object should only be an entity listener for the triggerBody.");
        return;
    }
    triggerBodyEnteredWorld(entity->getWorld());
}

bool zvpTriggerVolume::shapeContainsBox(const zvpShape* shape)
{
    if (shape == ZV_NULL)
        return false;
    // Searches nested containers recursively and stops at the first box found.
    if (shape->getType() == zvcdShapeType::BOX)
        return true;
    const zvpShapeContainer* container = shape->getContainer();
    if (container == ZV_NULL)
        return false;
    for (zvpShapeKey key = container->getFirstKey(); key != zvpShapeKey(0xFFFFFFFF); key = container->getNextKey(key))
    {
        // Storage for a child that the container builds on request; it has to last until the
        // recursive call returns.
        zvpShapeBufferStorage buffer;
        if (shapeContainsBox(container->getChildShape(key, buffer)))
            return true;
    }
    return false;
}

void zvpTriggerVolume::triggerBodyEnteredWorld(zvpWorld* world)
{
    world->addWorldPostSimulationListener(this);
    // Paired with releaseFromWorld in triggerBodyLeftWorld.
    zvpCollisionCallbackUtil::findOrCreate(world);
    world->checkReadOnly();
    const zvpCollisionDispatcher* dispatcher = world->m_collisionDispatcher;
    // A differing entry means that box pairs have an agent of their own instead of the one used
    // for a box against convex vertices.
    const bool boxBoxAgent = dispatcher->m_agent2Types[zvcdShapeType::BOX][zvcdShapeType::BOX] !=
                             dispatcher->m_agent2Types[zvcdShapeType::BOX][zvcdShapeType::CONVEX_VERTICES];
    m_triggerBody->checkReadAccess();
    if (boxBoxAgent && shapeContainsBox(m_triggerBody->getCollidable()->getShape()))
        ZV_WARN(0x4A7B1E08, "The zvpBoxBoxAgent agent does not handle deep collisions well, so avoid using it with the "
                            "zvpTriggerVolume. We recommend either unregistering the box-box agent, or replacing any "
                            "boxes in the zvpTriggerVolume by equivalent zvpConvexVerticesShapes.");
}

// Undoes triggerBodyEnteredWorld, which needs the world pointer, so it must run before the body
// loses its world.
void zvpTriggerVolume::triggerBodyLeftWorld()
{
    zvpWorld* world = m_triggerBody->getWorld();
    ZV_ASSERT(0x4A7B1E09, world != ZV_NULL, "Don't call this function unless the body is still in the world.");
    if (world == ZV_NULL)
        return;
    world->removeWorldPostSimulationListener(this);
    zvpCollisionCallbackUtil::releaseFromWorld(world);
    reportTriggerBodyLeft();
}

// Empties the set with one event per overlapping body. Bodies known only from queued events get no
// callback, just their references back. The world listener stays, since a shape change brings the
// trigger body here while it remains in the world.
void zvpTriggerVolume::reportTriggerBodyLeft()
{
    for (zvpRigidBody* body : m_overlappingBodies)
    {
        stopListeningTo(body);
        triggerEventCallback(body, TRIGGER_BODY_LEFT_EVENT);
        body->removeReference();
    }
    releaseEventQueue();
    m_overlappingBodies.clear();
}

void zvpTriggerVolume::entityDeletedCallback(zvpEntity* entity)
{
    if (entity != m_triggerBody)
    {
        ZV_ASSERT(0x4A7B1E0A, false, "This object should only be an entity listener for the triggerBody.");
        return;
    }
    if (m_triggerBody->getWorld() != ZV_NULL)
        triggerBodyLeftWorld();
    m_triggerBody->removeEntityListener(this);
    m_triggerBody->removeContactListener(this);
    // Cleared before the release, so that the destructor does not touch the body being deleted.
    // The release comes last because it may destroy this volume.
    m_triggerBody = ZV_NULL;
    removeReference();
}
