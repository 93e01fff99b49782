// Bringing agents and phantom overlaps in line with the collision filter
// after its answers changed, and replacing the world's filter.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldBroadPhaseUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>

namespace
{
    // KEEP leaves the agent in place and REMOVE takes it away for good. REPLACE means that the
    // pair may still collide but with another quality: the update of one entity removes the agent
    // and hands the pair back for a new one, while the disable-only update of the world just
    // removes it.
    enum AgentVerdict
    {
        KEEP,
        REPLACE,
        REMOVE
    };

    /// What the filter and the quality table now say of an agent between a and b.
    AgentVerdict checkAgent(const zvpWorld* world, const zvpAgentNnEntry* entry, const zvpLinkedCollidable* a,
                            const zvpLinkedCollidable* b)
    {
        // The filter is asked first, so a pair it disables is removed whatever its qualities are.
        if (!world->m_collisionFilter->isCollisionEnabled(*a, *b))
            return REMOVE;
        // The qualities are read from the broadphase handles now and not from the agent, so a
        // quality changed since the agent was made is noticed.
        const int qualityA = a->getBroadPhaseHandle()->m_objectQualityType;
        const int qualityB = b->getBroadPhaseHandle()->m_objectQualityType;
        // The lookup reports a quality outside the table; such a pair cannot keep an agent.
        const int quality = world->m_collisionDispatcher->getCollisionQualityIndex(qualityA, qualityB);
        // The cast to unsigned covers both ends of the range with one comparison: a quality of -1
        // becomes 4294967295 and fails the test just like one that is too large.
        if (unsigned(qualityA) >= ZV_COLLIDABLE_QUALITY_MAX || unsigned(qualityB) >= ZV_COLLIDABLE_QUALITY_MAX ||
            quality == zvpCollisionDispatcher::COLLISION_QUALITY_INVALID)
            return REMOVE;
        // The agent carries the quality index it was set up with. If it holds 3 and the table now
        // gives 4, the verdict is REPLACE.
        return quality == entry->m_collisionQualityIndex ? KEEP : REPLACE;
    }

    // Border handles count as phantoms here, so whoever gets true may treat the owner as a
    // zvpPhantom.
    ZV_FORCE_INLINE bool isPhantomHandle(const zvpTypedBroadPhaseHandle* handle)
    {
        return handle->getType() == BROAD_PHASE_PHANTOM || handle->getType() == BROAD_PHASE_BORDER;
    }

    // The casts are not checked at run time. The collidable must belong to a phantom, which
    // callers establish with isPhantomHandle or by already holding a phantom's collidable.
    ZV_FORCE_INLINE zvpPhantom* phantomOf(const zvpCollidable* collidable)
    {
        return static_cast<zvpPhantom*>(static_cast<zvpWorldObject*>(collidable->getOwner()));
    }

    /// Lists or unlists other in the phantom's overlaps as the filter now answers.
    void updatePhantomOverlap(const zvpCollisionFilter* filter, zvpPhantom* phantom, zvpCollidable* other)
    {
        // The phantom's own collidable is the filter's first argument. For two phantoms the
        // question is therefore asked once in each order.
        const zvpCollidable* own = phantom->getCollidable();
        const bool listed = phantom->isOverlappingCollidableAdded(other);
        const bool enabled = filter->isCollisionEnabled(*own, *other);
        // Only a difference between the list and the filter leads to a call. A collidable that is
        // enabled and already listed is not added a second time, and one that is disabled and not
        // listed is not removed again.
        if (enabled && !listed)
            phantom->addOverlappingCollidable(other);
        else if (!enabled && listed)
            phantom->removeOverlappingCollidable(other);
    }

    /// The rule from the phantom's side and, when the other is a phantom too, from the other's side.
    void updatePhantomPair(const zvpCollisionFilter* filter, zvpPhantom* phantom, zvpLinkedCollidable* other)
    {
        // Each phantom keeps its own list of overlaps, so for two phantoms both lists need the
        // update. When the other object is an entity, only this first call applies.
        updatePhantomOverlap(filter, phantom, other);
        if (isPhantomHandle(other->getBroadPhaseHandle()))
            updatePhantomOverlap(filter, phantomOf(other), phantom->getCollidableRw());
    }

    /// The pair list starts with room for this many pairs on the stack.
    constexpr int IN_PLACE_PAIRS = 128;
    // Starting room for the agents collected from one track during the disable-only update of the
    // world.
    constexpr int IN_PLACE_AGENTS = 32;
} // namespace

// Works in three stages under the critical-operation lock. A full check first asks the broadphase
// for overlaps, settles those with phantoms and keeps the pairs that have no agent yet. Then every
// existing agent of the entity is judged by checkAgent, and pairs whose agent must be replaced
// join the same list. Last, the list goes to addPairs. In the other mode the first stage is
// skipped, so only replaced agents are made anew.
void zvpWorld::updateCollisionFilterOnEntity(zvpEntity* entity, zvpUpdateCollisionFilterOnEntityMode mode,
                                             zvpUpdateCollectionFilterMode collectionMode)
{
    checkReadOnly();
    if (areCriticalOperationsLocked())
    {
        // The request is stored with both modes cut down to one byte each. The executor in
        // installCollisionFilterOperations reads slot 0 as the entity mode and slot 1 as the
        // collection mode, so the two places must agree.
        zvpWorldOperation op = zvWorldOperation::make(zvpWorldOperation::UPDATE_FILTER_ON_ENTITY, entity);
        op.m_filterModes[0] = zvUint8(mode);
        op.m_filterModes[1] = zvUint8(collectionMode);
        queueOperation(op);
        return;
    }
    if (entity->getWorld() != this)
    {
        ZV_ASSERT(0xAD000103, false, "Error: updatingCollisionFilter on a body not inserted into this world.");
        return;
    }
    entity->checkWriteAccess();
    // A world built without these has no agents to update.
    if (m_broadPhase == ZV_NULL || m_broadPhaseDispatcher == ZV_NULL || m_collisionInput == ZV_NULL)
        return;
    ZV_TIMER_BEGIN_LIST("LtUpdateFilterOnEntity", "Stinit");
    // While the lock is held, the operations that test it queue themselves instead of changing the
    // entries and pairs being walked here. They get their turn at the unlock at the end.
    lockCriticalOperations();

    zvpLinkedCollidable* collidable = entity->getCollidableRw();
    if (entity->getMotion()->getType() == zvpMotion::MOTION_FIXED)
        collidable->getCollisionEntriesDeterministic();

    zvLocalArray<zvpBroadPhaseHandlePair> pairs(IN_PLACE_PAIRS);
    // An entity without a shape skips the broadphase stage, but its existing agents are still
    // judged below.
    if (mode == ZV_UPDATE_FILTER_ON_ENTITY_FULL_CHECK && collidable->getShape() != ZV_NULL)
    {
        ZV_TIMER_SPLIT_LIST("Stbroadphase");
        m_broadPhase->queryObjectOverlaps(collidable->getBroadPhaseHandle(), pairs);

        ZV_TIMER_SPLIT_LIST("Stphantom");
        // The index moves on only when a pair stays, because removeAt brings an unexamined pair
        // into slot i. With entity E1, phantom P and entity E2, E1 is kept at 0, P is removed at
        // 1, and E2 is then examined at 1.
        for (int i = 0; i < pairs.getSize();)
        {
            const zvpTypedBroadPhaseHandle* other = static_cast<const zvpTypedBroadPhaseHandle*>(pairs[i].m_b);
            if (!isPhantomHandle(other))
            {
                i++;
                continue;
            }
            // A phantom handle that yields no collidable has no list to update, yet its pair is
            // still dropped below.
            if (zvpLinkedCollidable* phantomCollidable = zvpWorldAgentUtil::collidableOf(other))
            {
                zvpPhantom* phantom = phantomOf(phantomCollidable);
                // Only the phantom keeps an overlap list, so the entity's side needs nothing.
                updatePhantomOverlap(m_collisionFilter, phantom, collidable);
                if (collectionMode == ZV_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS)
                    phantom->updateShapeCollectionFilter();
            }
            // Pairs with phantoms must not reach addPairs, because what is left in the list is
            // meant to become agents.
            pairs.removeAt(i);
        }

        // What remains after taking out the pairs that have agents are the pairs still without one.
        zvLocalArray<zvpBroadPhaseHandlePair> present(IN_PLACE_PAIRS);
        // Each collision entry stands for one existing agent, so this list holds the pairs that
        // need no new one.
        for (const zvpLinkedCollidable::CollisionEntry& entry : collidable->getCollisionEntries())
            present.pushBack(
                zvpBroadPhaseHandlePair(collidable->getBroadPhaseHandle(), entry.m_partner->getBroadPhaseHandle()));
        zvpTypedBroadPhaseDispatcher::removeDuplicates(pairs, present);
        // The assert expects removeDuplicates to have used up the whole list, which means that
        // each existing agent's pair was also among the overlaps the broadphase reported.
        ZV_ASSERT(0xF0764312, present.getSize() == 0, "presentPairs.getSize() == 0");
    }

    ZV_TIMER_SPLIT_LIST("StcheckAgts");
    zvArray<zvpLinkedCollidable::CollisionEntry>& entries = collidable->getCollisionEntries();
    // removeAgent takes the entry out of the array being walked, so the index stays where it is
    // after a removal and the next entry is judged in the same slot.
    for (int i = 0; i < entries.getSize();)
    {
        zvpAgentNnEntry* agent = entries[i].m_agentEntry;
        zvpLinkedCollidable* partner = entries[i].m_partner;
        const AgentVerdict verdict = checkAgent(this, agent, collidable, partner);
        if (verdict == KEEP)
        {
            if (collectionMode == ZV_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS)
            {
                // The shape collection update needs the island that simulates the pair. A fixed
                // entity sits in the fixed island, so the partner's island is used in that case.
                zvpEntity* owner = entity->isFixed() ? zvpGetRigidBodyFromCollidable(partner) : entity;
                zvAgentNnMachine_UpdateShapeCollectionFilter(agent, *m_collisionInput, owner->getSimulationIsland());
            }
            i++;
            continue;
        }
        // Only a replaced pair goes back into the list. After REMOVE nothing is added, so the pair
        // is left without an agent. Duplicates were taken out before this loop, while these pairs
        // still had their agents, so the pair has to be added here by hand.
        if (verdict == REPLACE)
            pairs.pushBack(zvpBroadPhaseHandlePair(collidable->getBroadPhaseHandle(), partner->getBroadPhaseHandle()));
        // The size is taken before the call because the loop judges by it whether the entry really
        // went.
        const int oldSize = entries.getSize();
        zvpWorldAgentUtil::removeAgent(agent, this);
        ZV_ASSERT(0xF0FF002A, oldSize - 1 == entries.getSize(), "oldSize - 1 == collisionEntries.getSize()");
        if (oldSize == entries.getSize())
            i++; // never stall on an entry that did not go
    }

    ZV_TIMER_SPLIT_LIST("StaddAgts");
    // The list now holds the overlaps without an agent, as the broadphase gave them, and the
    // replaced pairs. Only the latter have been through checkAgent.
    zvpWorldBroadPhaseUtil::addPairs(this, pairs);
    // This also gives the operations queued during the update their chance to run, so the entity's
    // agents may change again before the function returns.
    unlockAndAttemptToExecutePendingOperations();
    ZV_TIMER_END_LIST();
}

// A phantom has overlap lists and no agents, so this update needs only the broadphase and neither
// the dispatcher nor the collision input. Overlaps with other phantoms are settled on both sides.
void zvpWorld::updateCollisionFilterOnPhantom(zvpPhantom* phantom, zvpUpdateCollectionFilterMode collectionMode)
{
    checkReadOnly();
    if (areCriticalOperationsLocked())
    {
        zvpWorldOperation op = zvWorldOperation::make(zvpWorldOperation::UPDATE_FILTER_ON_PHANTOM, phantom);
        // A phantom request has no mode of its own, so the collection mode takes slot 0 here,
        // where an entity request keeps it in slot 1. The executor reads it back from the same
        // slot.
        op.m_filterModes[0] = zvUint8(collectionMode);
        queueOperation(op);
        return;
    }
    if (phantom->getWorld() != this)
    {
        ZV_ASSERT(0x6C6FBB7E, false, "Trying to update a phantom that has not been added to the world");
        return;
    }
    phantom->checkWriteAccess();
    if (m_broadPhase == ZV_NULL)
        return;
    ZV_TIMER_BEGIN_LIST("LtUpdateFilterOnPhantom", "Stbroadphase");
    lockCriticalOperations();

    // The list starts with room for the world's configured query size instead of the fixed number
    // used for entities.
    zvLocalArray<zvpBroadPhaseHandlePair> pairs(m_broadPhaseQuerySize);
    const zvpTypedBroadPhaseHandle* own = phantom->getCollidable()->getBroadPhaseHandle();
    m_broadPhase->queryObjectOverlaps(own, pairs);

    ZV_TIMER_SPLIT_LIST("StUpdateOverlaps");
    for (const zvpBroadPhaseHandlePair& pair : pairs)
    {
        if (pair.m_b == own)
        {
            ZV_ASSERT(0xF043DEFD, false, "Error in Broadphase: query object returned in query result");
            continue;
        }
        // Handles that yield no collidable are skipped. The pairs are only read, so unlike the
        // entity update this loop removes nothing and can walk the list directly.
        if (zvpLinkedCollidable* other =
                zvpWorldAgentUtil::collidableOf(static_cast<const zvpTypedBroadPhaseHandle*>(pair.m_b)))
            updatePhantomPair(m_collisionFilter, phantom, other);
    }
    // Warns when the query returned more pairs than the room reserved above, since the list then
    // had to be reallocated.
    zvpWorldBroadPhaseUtil::warnIfReallocated(pairs, 0x61DDB841);

    ZV_TIMER_SPLIT_LIST("StcollectionFilter");
    // This runs once, after the overlaps have been brought up to date, so it works on the new
    // list.
    if (collectionMode == ZV_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS)
        phantom->updateShapeCollectionFilter();
    unlockAndAttemptToExecutePendingOperations();
    ZV_TIMER_END_LIST();
}

// Offers two ways through the world. The disable-only mode goes over the agents directly and can
// only remove them. Any other mode runs a full check on each entity of the active and inactive
// islands and then updates each phantom, which can also create agents and overlaps.
void zvpWorld::updateCollisionFilterOnWorld(zvpUpdateCollisionFilterOnWorldMode mode,
                                            zvpUpdateCollectionFilterMode collectionMode)
{
    checkReadOnly();
    if (areCriticalOperationsLocked())
    {
        zvpWorldOperation op = zvWorldOperation::make(zvpWorldOperation::UPDATE_FILTER_ON_WORLD, ZV_NULL);
        // World requests use their own mode array and carry no object. The executor takes both
        // values from that array.
        op.m_worldFilterModes[0] = zvUint8(mode);
        op.m_worldFilterModes[1] = zvUint8(collectionMode);
        queueOperation(op);
        return;
    }
    checkReadWrite();
    ZV_TIMER_BEGIN("TtUpdateFilterOnWorld");
    ZV_ASSERT(0xAD000400, !m_blockExecutingPendingOperations,
              "Internal Error: blocking/unblocking executing pending operations performed multiple times...");
    // Each entity and phantom update below ends by trying to run pending operations. This flag
    // holds them back until the whole world is done; otherwise a queued removal could take away an
    // entity or phantom that the copied lists still point to.
    m_blockExecutingPendingOperations = true;
    checkMarkedOrMultithreaded();

    if (mode == ZV_UPDATE_FILTER_ON_WORLD_DISABLE_ENTITY_ENTITY_COLLISIONS_ONLY)
    {
        // The lock is taken in this branch only. The other branch must not hold it, because the
        // entity and phantom updates it calls would then queue themselves instead of running.
        lockCriticalOperations();
        zvLocalArray<zvpAgentNnEntry*> doomed(IN_PLACE_AGENTS);
        // Agents live in the tracks of the islands, so both kinds of island and both tracks of
        // each have to be visited. Each agent is met once this way, whereas going by entity would
        // meet an agent between two movable bodies from either side.
        for (const zvArray<zvpSimulationIsland*>* islands : {&m_activeSimulationIslands, &m_inactiveSimulationIslands})
            for (zvpSimulationIsland* island : *islands)
                for (zvpAgentNnTrack* track : {&island->m_narrowphaseAgentTrack, &island->m_midphaseAgentTrack})
                {
                    // Entries lie one behind the other in raw sector bytes, with a size set per
                    // track. A sector filled with three entries is read at offsets 0, size and 2 *
                    // size.
                    const int size = track->getEntrySize();
                    for (int s = 0; s < track->m_sectors.getSize(); s++)
                        for (int offset = 0; offset < track->getSectorSize(s); offset += size)
                        {
                            zvpAgentNnEntry* agent =
                                reinterpret_cast<zvpAgentNnEntry*>(track->m_sectors[s]->m_data + offset);
                            // Agents to be dropped are only collected during the walk. Removing
                            // one at once would move another entry into its slot, and the walk
                            // would pass over it.
                            const AgentVerdict verdict =
                                checkAgent(this, agent, agent->m_collidable[0], agent->m_collidable[1]);
                            // This mode creates no agents, so a pair whose quality changed loses
                            // its agent just like a disabled one. The warning is there because the
                            // filter itself still allows the pair.
                            if (verdict == REPLACE)
                                ZV_WARN(0xAD381441,
                                        "Collision quality between two entities has changed. The agent is removed "
                                        "and collision between the objects is effectively disabled. Run "
                                        "updateCollisionFilterOnWorld() with ZV_UPDATE_FILTER_ON_WORLD_FULL_CHECK "
                                        "option to recreate the agent.");
                            if (verdict != KEEP)
                                doomed.pushBack(agent);
                            else if (collectionMode == ZV_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS)
                                zvAgentNnMachine_UpdateShapeCollectionFilter(agent, *m_collisionInput, island);
                        }
                    // The track's last entry fills a freed slot: going backwards keeps the collected ones in place.
                    for (int i = doomed.getSize() - 1; i >= 0; i--)
                        zvpWorldAgentUtil::removeAgent(doomed[i], this);
                    // The list is reused for the next track. Left filled, it would make the next
                    // round remove agents that are already gone.
                    doomed.clear();
                }
        unlockCriticalOperations();
    }
    else
    {
        // Entities go one at a time, so the island arrays are copied first; fixed bodies are reached through their
        // partners.
        zvArray<zvpEntity*> entities;
        for (const zvArray<zvpSimulationIsland*>* islands : {&m_activeSimulationIslands, &m_inactiveSimulationIslands})
            for (const zvpSimulationIsland* island : *islands)
                entities.append(island->m_entities.begin(), island->m_entities.getSize());
        for (zvpEntity* entity : entities)
            updateCollisionFilterOnEntity(entity, ZV_UPDATE_FILTER_ON_ENTITY_FULL_CHECK, collectionMode);
        // The phantoms are copied as well, so the loop does not depend on m_phantoms while the
        // updates call into phantoms.
        zvArray<zvpPhantom*> phantoms;
        phantoms.append(m_phantoms.begin(), m_phantoms.getSize());
        for (zvpPhantom* phantom : phantoms)
            updateCollisionFilterOnPhantom(phantom, collectionMode);
    }

    ZV_ASSERT(0xAD000400, m_blockExecutingPendingOperations,
              "Internal Error: blocking/unblocking executing pending operations performed multiple times...");
    // The flag has to be cleared before the attempt below, or the operations held back during the
    // update would stay blocked.
    m_blockExecutingPendingOperations = false;
    attemptToExecutePendingOperations();
    ZV_TIMER_END();
}

// The world always ends up with a filter: null is replaced by a zvpNullCollisionFilter, so the
// update functions can use m_collisionFilter without testing it. The world holds one reference to
// the filter it uses.
void zvpWorld::setCollisionFilter(zvpCollisionFilter* filter, bool updateNow, zvpUpdateCollisionFilterOnWorldMode mode,
                                  zvpUpdateCollectionFilterMode collectionMode)
{
    checkReadWrite();
    // The new reference is taken before the old one is given up. Setting the current filter again
    // with a count of 1 goes to 2 and back to 1 and never reaches 0. A null filter made here is
    // kept on the reference it was created with.
    if (filter)
        filter->addReference();
    else
        filter = new zvpNullCollisionFilter();
    if (m_collisionFilter)
        m_collisionFilter->removeReference();
    m_collisionFilter = filter;
    // The collision input has its own pointer to the filter. Both must change together, or agents
    // would go on using the old filter.
    if (m_collisionInput)
        m_collisionInput->m_filter = filter;
    // The filter is installed before init runs, so init sees a world that already uses it.
    filter->init(this);

    if (updateNow)
    {
        updateCollisionFilterOnWorld(mode, collectionMode);
        return;
    }
    checkMarkedOrMultithreaded();
    // Without the update, existing agents and overlaps stay as the previous filter left them. The
    // warning is given only when there is an active or inactive island, that is, when entities may
    // be affected.
    if (!m_activeSimulationIslands.isEmpty() || !m_inactiveSimulationIslands.isEmpty())
        ZV_WARN(0x4A5454CB, "You are setting the collision filter after adding entities. Collisions between these "
                            "entities will not have been filtered correctly. You can use "
                            "zvpWorld::updateCollisionFilter() to make sure the entities are filtered according to "
                            "the new filter");
}

// Fills the table through which the operation queue runs deferred requests. Each function reads
// the record fields in the way the matching request wrote them, so a change to one side needs the
// same change to the other.
void zvpWorld::installCollisionFilterOperations()
{
    zvpWorldOperationQueue::s_executors[zvpWorldOperation::UPDATE_FILTER_ON_ENTITY] =
        [](zvpWorld* world, const zvpWorldOperation& op)
    {
        zvpEntity* entity = static_cast<zvpEntity*>(op.m_object);
        // The entity may have left the world while the request was waiting. If it is in no world
        // the request is dropped silently; if it is in another world that is reported and nothing
        // is updated.
        if (entity->getWorld() == world)
            world->updateCollisionFilterOnEntity(entity, zvpUpdateCollisionFilterOnEntityMode(op.m_filterModes[0]),
                                                 zvpUpdateCollectionFilterMode(op.m_filterModes[1]));
        else if (entity->getWorld() != ZV_NULL)
            ZV_ASSERT(0xF0FF00A4, false,
                      "Warning: have you removed an entity and then immediately added it to another world in a "
                      "callback ?");
    };
    zvpWorldOperationQueue::s_executors[zvpWorldOperation::UPDATE_FILTER_ON_PHANTOM] =
        [](zvpWorld* world, const zvpWorldOperation& op)
    {
        // The object goes through the common base first, because its handle type has to be read
        // before the cast to zvpPhantom is allowed.
        zvpWorldObject* object = static_cast<zvpWorldObject*>(op.m_object);
        // Only phantoms run: a record naming another kind of object is dropped.
        if (!isPhantomHandle(object->getCollidable()->getBroadPhaseHandle()))
            return;
        zvpPhantom* phantom = static_cast<zvpPhantom*>(object);
        if (phantom->getWorld() == world)
            world->updateCollisionFilterOnPhantom(phantom, zvpUpdateCollectionFilterMode(op.m_filterModes[0]));
        else if (phantom->getWorld() != ZV_NULL)
            ZV_ASSERT(0xF0FF00A5, false,
                      "Warning: have you removed an phantom and then immediately added it to another world in a "
                      "callback ?");
    };
    // A pair the filter now lets collide gets its agent, when the broadphase has the two overlapping and
    // no agent exists yet; the broadphase reports no new pair for objects that already overlapped.
    zvpWorldOperationQueue::s_executors[zvpWorldOperation::UPDATE_FILTER_ON_ENTITY_PAIR] =
        [](zvpWorld* world, const zvpWorldOperation& op)
    {
        zvpEntity* a = static_cast<zvpEntity*>(op.m_object);
        zvpEntity* b = static_cast<zvpEntity*>(op.m_second.m_object);
        // Both entities must still be in this world when the request runs. If either has left,
        // there is no pair to update.
        if (a->getWorld() != world || b->getWorld() != world || world->m_broadPhase == ZV_NULL)
            return;
        zvpLinkedCollidable* ca = a->getCollidableRw();
        zvpLinkedCollidable* cb = b->getCollidableRw();
        // The search for an existing agent keeps the pair from getting a second one. This
        // operation can only add an agent; it does not remove one that the filter now disables.
        if (!world->m_broadPhase->areAabbsOverlapping(ca->getBroadPhaseHandle(), cb->getBroadPhaseHandle()) ||
            !world->m_collisionFilter->isCollisionEnabled(*ca, *cb) || zvAgentNnMachine_FindAgent(ca, cb) != ZV_NULL)
            return;
        // The lock covers the creation of the agent, so changes asked for meanwhile are queued and
        // tried right after.
        world->lockCriticalOperations();
        zvpTypedBroadPhaseHandlePair pair(ca->getBroadPhaseHandle(), cb->getBroadPhaseHandle());
        world->m_broadPhaseDispatcher->addPairs(&pair, 1, world->m_collisionFilter);
        world->unlockAndAttemptToExecutePendingOperations();
    };
    zvpWorldOperationQueue::s_executors[zvpWorldOperation::UPDATE_FILTER_ON_WORLD] =
        [](zvpWorld* world, const zvpWorldOperation& op)
    {
        world->updateCollisionFilterOnWorld(zvpUpdateCollisionFilterOnWorldMode(op.m_worldFilterModes[0]),
                                            zvpUpdateCollectionFilterMode(op.m_worldFilterModes[1]));
    };
}
