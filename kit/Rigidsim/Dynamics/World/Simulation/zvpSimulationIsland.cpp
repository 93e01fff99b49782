/*
 * Keeps one island's entity and action lists consistent with the back references held in those
 * entities and actions, and answers questions about the island as a whole. Entities sit densely,
 * each at its own m_storageIndex, and these indices double as the node numbers of the union-find
 * in buildConnectivity, which finds out whether contacts, constraints and actions still hold the
 * island together. Removing an entity or action sets m_needsSplitCheck, since the link lost with
 * it may have been the last one between two groups. The summed constraint info feeds
 * estimateSolverMemory, and isValid recounts it along with the back references.
 */
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>

#include <Common/Base/Algorithm/UnionFind/zvUnionFind.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Util/zvpIslandPrefetch.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <atomic>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

namespace
{
    // The result is tested for null in joinLinks, which treats a collidable without a body as no
    // link.
    zvpEntity* entityOf(const zvpLinkedCollidable* collidable)
    {
        return zvpGetRigidBodyFromCollidable(collidable);
    }

    // Called from the thread that runs buildConnectivity: the serial walk passes it straight in as
    // onForeign, while the parallel walk counts first and calls it once per counted partner
    // afterwards.
    void reportForeignPartner()
    {
        // An edge to another island would index outside the union-find: it is left out.
        ZV_ASSERT(0xAD805131, false,
                  "Some non-fixed partner entities are not in this island. The engine will crash now.");
    }

    /// Joins the entities [begin, end) of the island to their moving partners (by their agents) and to the
    /// bodies of the constraints they are master of. Stops as soon as join returns true and then returns
    /// true; onForeign is told of each partner in another island.
    template <typename JOIN, typename FOREIGN>
    bool joinLinks(const zvpSimulationIsland* island, zvpEntity* const* entities, int begin, int end, JOIN&& join,
                   FOREIGN&& onForeign)
    {
        // Contacts come before constraints, so an island held together by contacts alone can
        // finish without reading a constraint.
        for (int i = begin; i < end; i++)
        {
            zvpIslandPrefetch::contactsAhead(entities, end, i);
            for (const zvpLinkedCollidable::CollisionEntry& entry : entities[i]->getCollidable()->getCollisionEntries())
            {
                const zvpEntity* partner = entityOf(entry.m_partner);
                // A fixed partner makes no link. Two stacks resting on the same fixed ground
                // therefore stay two groups and can be split.
                if (partner == ZV_NULL || partner->isFixed())
                    continue;
                if (partner->m_simulationIsland != island)
                    onForeign();
                else if (join(i, partner->m_storageIndex))
                    return true;
            }
        }
        for (int i = begin; i < end; i++)
        {
            zvpIslandPrefetch::constraintsAhead(entities, end, i);
            // Only the master holds the constraint's record, so walking the master lists meets
            // each constraint once, and the slave needs no walk of its own.
            for (const zvConstraintInternal& intern : entities[i]->m_constraintsMaster)
            {
                const zvpEntity* a = intern.m_entities[0];
                const zvpEntity* b = intern.m_entities[1];
                if (a == ZV_NULL || b == ZV_NULL || a->isFixed() || b->isFixed())
                    continue;
                if (join(a->m_storageIndex, b->m_storageIndex))
                    return true;
            }
        }
        return false;
    }

    /// A big island's links, walked in pieces on the step's threads.
    struct ParallelLinks
    {
        const zvpSimulationIsland* m_island;
        zvpEntity* const* m_entities;
        int m_numEntities;
        // Shared by all pieces, so edges go in through addEdgeConcurrently, between
        // beginAddEdgesConcurrently and endAddEdgesConcurrently.
        zvUnionFind* m_unionFind;
        /// Counted here and reported by the caller: a piece may run on any thread.
        std::atomic<int> m_numForeign;
    };

    // Maps a piece number to a range of entities. If a piece held 100 entities, piece 2 of an
    // island with 250 would cover indices 200 to 249, the minimum cutting off the last piece.
    // Partners may lie outside the range, so pieces do touch each other's nodes.
    void joinLinksOfPiece(void* context, int piece)
    {
        ParallelLinks& links = *static_cast<ParallelLinks*>(context);
        const int begin = piece * zvpSimulationIsland::SPLIT_ENTITIES_PER_PIECE;
        const int end = zvMin2(begin + zvpSimulationIsland::SPLIT_ENTITIES_PER_PIECE, links.m_numEntities);
        // Counted locally so that the shared atomic is touched at most once per piece.
        int numForeign = 0;
        joinLinks(
            links.m_island, links.m_entities, begin, end,
            [&links](int i, int j)
            {
                links.m_unionFind->addEdgeConcurrently(i, j);
                // False keeps the walk going. Whether everything is joined is tested by
                // buildConnectivity after all pieces have finished.
                return false;
            },
            [&numForeign]() { numForeign++; });
        if (numForeign != 0)
            links.m_numForeign.fetch_add(numForeign, std::memory_order_relaxed);
    }
} // namespace

// A new island starts out marked as active and as a member of the active array, but not on the
// dirty list, which the invalid index expresses. Whoever creates it must make the world's arrays
// agree with these marks.
zvpSimulationIsland::zvpSimulationIsland(zvpWorld* world)
    : m_world(world), m_numConstraints(0), m_storageIndex(0), m_dirtyListIndex(ZV_INVALID_OBJECT_INDEX),
      m_splitCheckCounter(0), m_needsSplitCheck(0), m_looselyConnected(0), m_actionCompactionNeeded(0),
      m_collisionJobRunning(0), m_isInActiveIslandsArray(1), m_activeMark(1), m_growRequested(0), m_inIntegrateJob(0),
      m_deactivationCheckRequests(3), m_auxValue0(0.0f), m_auxValue1(0.0f), m_timeOfDeactivation(-10.0f),
      m_midphaseAgentTrack(ZV_AGENT3_MIDPHASE_TRACK), m_narrowphaseAgentTrack(ZV_AGENT3_NARROWPHASE_TRACK)
{
    m_constraintInfo.clear();
}

// The island must be emptied before it is destroyed. Nothing is detached here, so an entity still
// listed would keep an m_simulationIsland that points to freed memory.
zvpSimulationIsland::~zvpSimulationIsland()
{
    ZV_WARN_IF(m_dirtyListIndex != ZV_INVALID_OBJECT_INDEX, 0x27B43FDD,
               "Island was not properly removed from the zvpWorld::m_dirtySimulationIsland list.");
    // The action list may still have null slots left by removeAction, so each slot is tested
    // instead of the list's size.
    for (zvpAction* action : m_actions)
        ZV_ASSERT(0xF0FF0093, action == ZV_NULL,
                  "Internal error: actions present in a simulation island upon its destruction.");
    ZV_ASSERT(0xF0FF0023, m_numConstraints == 0, "m_numConstraints == 0");
    ZV_ASSERT(0xF0FF0094, m_entities.isEmpty(),
              "Internal error: entities present in a simulation island upon its destruction.");
    ZV_ASSERT(0xF0FF0095, m_midphaseAgentTrack.m_sectors.isEmpty() && m_narrowphaseAgentTrack.m_sectors.isEmpty(),
              "Internal error: agents present in a simulation island upon its destruction.");
}

void zvpSimulationIsland::checkAccess(zvMultiThreadCheck::AccessType type) const
{
    // The world's own check is passed as the parent, with read access, whatever access the island
    // itself is asked for. An island without a world passes a null parent.
    zvMultiThreadCheck::accessCheckWithParent(m_world != ZV_NULL ? &m_world->m_multiThreadCheck : ZV_NULL,
                                              zvMultiThreadCheck::ACCESS_RO, m_islandAccessMark, type);
}

// Appends the entity and sets both of its back references. On false, neither the entity nor the
// list has changed, so the caller still has an entity without an island to deal with.
bool zvpSimulationIsland::addEntity(zvpEntity* entity)
{
    checkAccess(zvMultiThreadCheck::ACCESS_RW);
    ZV_ASSERT(0x6CF66CF2, entity->m_simulationIsland == ZV_NULL, "addEntity - entity already added to an island");
    if (m_entities.getSize() >= MAX_ENTITIES)
    {
        // The entity's 16-bit storage index could not hold its place: it stays outside.
        ZV_ASSERT(0x6CF66CF3, false, "Island exceeds the maximum of 65535 entities.");
        return false;
    }
    // Room is secured before the entity is written to, so a failed allocation cannot leave it
    // pointing to an island that does not list it.
    if (m_entities.reserve(m_entities.getSize() + 1) != ZV_SUCCESS)
        return false;
    entity->m_simulationIsland = this;
    entity->m_storageIndex = zvUint16(m_entities.getSize());
    m_entities.pushBack(entity);
    return true;
}

// Removes in constant time by moving the last entity into the gap, so the order of the list is not
// kept. From A, B, C, D, removing B leaves A, D, C, and D's storage index changes from 3 to 1.
// Storage indices remembered from before the call may be stale.
void zvpSimulationIsland::removeEntity(zvpEntity* entity)
{
    checkAccess(zvMultiThreadCheck::ACCESS_RW);
    ZV_ASSERT(0x42CEA5F3, entity->m_simulationIsland == this, "removeEntity - entity not added to this island");
    const int index = entity->m_storageIndex;
    ZV_ASSERT(0x74438D73, index < m_entities.getSize() && m_entities[index] == entity, "Internal error");
    // A stale index would make the swap below overwrite some other entity, so the list is left
    // untouched on a mismatch.
    if (index >= m_entities.getSize() || m_entities[index] != entity)
        return;
    zvpEntity* last = m_entities.back();
    m_entities[index] = last;
    last->m_storageIndex = zvUint16(index);
    m_entities.popBack();
    // This must follow the swap: when the entity is itself the last one, the swap has just written
    // its old index back into it.
    entity->m_simulationIsland = ZV_NULL;
    entity->m_storageIndex = ZV_INVALID_OBJECT_INDEX;
    m_needsSplitCheck = 1;
}

void zvpSimulationIsland::addAction(zvpAction* action)
{
    checkAccess(zvMultiThreadCheck::ACCESS_RW);
    ZV_ASSERT(0xF0FF0028, action->m_island == ZV_NULL, "act->getSimulationIsland() == ZV_NULL");
    m_actions.pushBack(action);
    action->m_island = this;
}

// Leaves a null slot instead of closing the gap, so the other actions keep their positions. Every
// walk over m_actions has to skip nulls until compactActions has run.
void zvpSimulationIsland::removeAction(zvpAction* action)
{
    checkAccess(zvMultiThreadCheck::ACCESS_RW);
    const int index = m_actions.indexOf(action);
    ZV_ASSERT(0x1AA2186F, index >= 0, "Action is unknown to the physics");
    if (index < 0)
        return;
    m_actions[index] = ZV_NULL;
    action->m_island = ZV_NULL;
    // An action ties its entities together in buildConnectivity, so without it the island may fall
    // apart.
    m_needsSplitCheck = 1;
    m_actionCompactionNeeded = 1;
}

// Closes the gaps in place and keeps the order: A, null, B becomes A, B. The write position never
// passes the read position, so no action is overwritten before it has been moved.
void zvpSimulationIsland::compactActions()
{
    int kept = 0;
    for (int i = 0; i < m_actions.getSize(); i++)
        if (m_actions[i] != ZV_NULL)
            m_actions[kept++] = m_actions[i];
    m_actions.setSizeUnchecked(kept);
    m_actionCompactionNeeded = 0;
}

// Folds another island's totals into this one. The largest schema size is a maximum and the rest
// are sums: maxima of 200 and 300 give 300, while schema totals of 1000 and 500 give 1500. The
// other island's info is left as it was, and m_numConstraints is not touched here.
void zvpSimulationIsland::mergeConstraintInfo(const zvpSimulationIsland& other)
{
    m_constraintInfo.m_maxSizeOfSchema =
        zvMath::max2(m_constraintInfo.m_maxSizeOfSchema, other.m_constraintInfo.m_maxSizeOfSchema);
    m_constraintInfo.m_sizeOfSchemas += other.m_constraintInfo.m_sizeOfSchemas;
    m_constraintInfo.m_numSolverResults += other.m_constraintInfo.m_numSolverResults;
    m_constraintInfo.m_numSolverElemTemps += other.m_constraintInfo.m_numSolverElemTemps;
}

// Gives the bytes to reserve for solving this island. With 200 constraints, 50 element
// temporaries, 10 entities and 20000 bytes of schemas, c is 2, elemTemps is 48 + 200 + 119 = 367
// cut down to 352, and the sum is 20000 + 352 + 1280 + 64 + 288 = 21984 before extraBytes.
int zvpSimulationIsland::estimateSolverMemory() const
{
    const int c = m_numConstraints / 80;
    const int elemTemps = (24 * c + 4 * m_constraintInfo.m_numSolverElemTemps + 119) & ~15;
    // Constraints meeting at shared bodies can make more build tasks than the full shares the sum allows for,
    // each with its own terminator and temporaries in the solver buffer (16 more for the temporaries' rounding).
    const int fullShareTasks = 2 * (m_numConstraints / zvpConstraintSolverSetup::CONSTRAINTS_PER_BUILD_TASK) + 8;
    const int extraTasks = zvpConstraintSolverSetup::maxBuildTasks(m_numConstraints) - fullShareTasks;
    // A negative task count must not lower the estimate, so it adds nothing.
    const int extraBytes = extraTasks > 0 ? zvpConstraintSolverSetup::BYTES_PER_BUILD_TASK * extraTasks + 16 : 0;
    const int estimate =
        m_constraintInfo.m_sizeOfSchemas + elemTemps + 128 * m_entities.getSize() + 32 * c + 288 + extraBytes;
    // The solver lays its buffer out by its own rule: an estimate below it would starve the step.
    ZV_WARN_IF(zvpConstraintSolverSetup::checkIslandSchemaBuffer(*this) > estimate, 0xF0462376,
               "Inconsistent internal memory check. You can disable this warning but you should contact Zentov "
               "support");
    return estimate;
}

// Asks only the yes or no question: the groups live in a scratch buffer and are dropped on return.
// A caller that needs them passes its own union-find to buildConnectivity.
bool zvpSimulationIsland::isFullyConnected()
{
    zvLocalBuffer<int> parents(m_entities.getSize());
    zvUnionFind unionFind(parents, m_entities.getSize());
    return buildConnectivity(unionFind);
}

// Joins entities that share a contact, a constraint or an action, and returns true when a single
// group remains. On false every link has been walked, so the union-find holds the complete groups.
// On true the serial walk may have stopped early, as further links could change nothing.
bool zvpSimulationIsland::buildConnectivity(zvUnionFind& unionFind)
{
    checkAccess(zvMultiThreadCheck::ACCESS_RO);
    const int numNodes = m_entities.getSize();
    // Node 0 is always its group's root, so its (negative) entry is minus its group's size.
    auto join = [&](int i, int j)
    {
        unionFind.addEdge(i, j);
        return -unionFind.m_parents[0] == numNodes;
    };
    // An empty or single-entity island counts as connected. This also keeps an empty island from
    // reading m_parents[0], because the later tests are skipped once connected is true.
    bool connected = numNodes <= 1;
    // Null selects the serial walk below.
    zvpBroadPhaseParallelFor* threads =
        zvpBroadPhaseParallelFor::getForThisThread(numNodes, SPLIT_PARALLEL_MIN_ENTITIES);
    if (!connected && threads != ZV_NULL)
    {
        // Every link is walked: the groups do not depend on the order the threads join them in.
        unionFind.beginAddEdgesConcurrently();
        ParallelLinks links = {this, m_entities.begin(), numNodes, &unionFind, {0}};
        // The division rounds up so that a last, partly filled piece is walked as well.
        threads->run(&joinLinksOfPiece, &links, (numNodes + SPLIT_ENTITIES_PER_PIECE - 1) / SPLIT_ENTITIES_PER_PIECE);
        unionFind.endAddEdgesConcurrently();
        for (int k = links.m_numForeign.load(std::memory_order_relaxed); k > 0; k--)
            reportForeignPartner();
        connected = -unionFind.m_parents[0] == numNodes;
    }
    else
    {
        unionFind.beginAddEdges();
        connected = connected || joinLinks(this, m_entities.begin(), 0, numNodes, join, &reportForeignPartner);
    }
    // Actions are joined on the calling thread after either walk, and only while the island is
    // still in several groups.
    for (int a = 0; a < m_actions.getSize() && !connected; a++)
    {
        if (m_actions[a] == ZV_NULL)
            continue;
        zvLocalArray<zvpEntity*> entities(10);
        m_actions[a]->getEntities(entities);
        // The first moving entity becomes the hub and the others are joined to it, which is enough
        // to make them one group. For a fixed body and entities 4, 7 and 9, the edges are 4-7 and
        // 4-9.
        int hub = -1;
        for (const zvpEntity* entity : entities)
        {
            if (entity == ZV_NULL || entity->isFixed())
                continue;
            if (hub < 0)
                hub = entity->m_storageIndex;
            else if ((connected = join(hub, entity->m_storageIndex)))
                break;
        }
    }
    unionFind.endAddEdges();
    return connected || -unionFind.m_parents[0] == numNodes;
}

void zvpSimulationIsland::setConstraintOwner(zvpConstraintInstance* constraint, zvpSimulationIsland* island)
{
    constraint->m_owner = island;
}

// Checks the island's invariants by assertion and changes nothing. It compares every entity
// against every pair of its contacts, so it is meant for checking rather than for each step of a
// large world.
void zvpSimulationIsland::isValid() const
{
    ZV_ASSERT(0x5AC9BC59,
              m_dirtyListIndex == ZV_INVALID_OBJECT_INDEX ||
                  (m_dirtyListIndex < m_world->m_dirtySimulationIslands.getSize() &&
                   m_world->m_dirtySimulationIslands[m_dirtyListIndex] == this),
              "m_dirtyListIndex == ZV_INVALID_OBJECT_INDEX || m_world->m_dirtySimulationIslands[m_dirtyListIndex] == "
              "this");
    // The merge test takes non-const islands, though it does not modify them here.
    zvpSimulationIsland* self = const_cast<zvpSimulationIsland*>(this);
    zvpConstraintInfo sumInfo;
    sumInfo.clear();
    for (int e = 0; e < m_entities.getSize(); e++)
    {
        const zvpEntity* entity = m_entities[e];
        ZV_ASSERT(0xF045DFED, entity->m_storageIndex == e, "m_entities[e]->m_storageIndex == e");
        ZV_ASSERT(0xAD000106, entity->getSimulationIsland() == this, "entity->getSimulationIsland() == this");
        for (const zvConstraintInternal& intern : entity->m_constraintsMaster)
        {
            const zvpEntity* master = intern.getMasterEntity();
            const zvpEntity* slave = intern.getSlaveEntity();
            ZV_ASSERT(0x624A30FF, master->getSimulationIsland() == this, "masterEntity->getSimulationIsland() == this");
            ZV_ASSERT(0x3BD0155E, master == entity, "masterEntity == entity");
            if (intern.m_constraint != ZV_NULL)
            {
                ZV_ASSERT(0xAD000700, intern.m_priority == intern.m_constraint->m_priority,
                          "intern->m_priority == intern->m_constraint->getPriority()");
                ZV_ASSERT(0x285D5D6D, intern.m_constraint->m_internal == &intern,
                          "intern points to a wrong constraint");
            }
            // A moving slave may sit in another island as long as a merge of the two is still
            // queued.
            if (slave != ZV_NULL && slave->getWorld() == m_world && !slave->isFixed())
                ZV_ASSERT(0x23CDD060,
                          zvSimulationIsland_isSameIslandOrToBeMerged(m_world, slave->getSimulationIsland(), self),
                          "Constraints connected to two islands, which are not going to be merged");
            if (slave != ZV_NULL)
            {
                ZV_ASSERT(0x3C719C12, slave->isFixed() || master->getSimulationIsland() == this,
                          "slaveEntity->isFixed() || (masterEntity->getSimulationIsland() == this)");
                const zvArray<zvpConstraintInstance*>& slots = slave->m_constraintsSlave;
                ZV_ASSERT(0x5052CC14, intern.m_slaveIndex < slots.getSize(),
                          "Constraint slave does not point to the right constraint");
                // The first clause keeps the lookup inside the array if the bound check above has
                // failed and execution goes on.
                ZV_ASSERT(0x22BB9606,
                          intern.m_slaveIndex >= slots.getSize() || slots[intern.m_slaveIndex] == intern.m_constraint,
                          "Constraint slave does not point to the right constraint");
            }
            // The records already carry the response-modifier reserve of contact constraints.
            sumInfo.m_maxSizeOfSchema = zvMath::max2(sumInfo.m_maxSizeOfSchema, int(intern.m_sizeOfSchemas));
            sumInfo.add(intern.m_sizeOfSchemas, intern.m_numSolverResults, intern.m_numSolverElemTemps);
        }
        const zvArray<zvpLinkedCollidable::CollisionEntry>& entries = entity->getCollidable()->getCollisionEntries();
        for (int i = 0; i < entries.getSize(); i++)
            for (int j = i + 1; j < entries.getSize(); j++)
                ZV_ASSERT(0xF0FF0028, entries[i].m_partner != entries[j].m_partner,
                          "There are two top level agents between one pair of entities");
        for (const zvpAction* action : entity->getActions())
            ZV_ASSERT(0xF0FF0029,
                      action == ZV_NULL || action->getWorld() != m_world || action->getSimulationIsland() == this ||
                          this == m_world->m_fixedIsland,
                      "action == zvpNullAction::getNullAction() || action->getWorld() != getWorld() || "
                      "action->getSimulationIsland() == this || this == m_world->getFixedIsland()");
    }
    // The maximum only has to be an upper bound, whereas the sums below must match exactly. If
    // schemas of 100 and 300 bytes lose the larger one, a maximum of 300 is still accepted, but
    // the sum must be 100.
    ZV_ASSERT(0x471403EC, m_constraintInfo.m_maxSizeOfSchema >= sumInfo.m_maxSizeOfSchema,
              "this->m_constraintInfo.m_maxSizeOfSchema >= sumInfo.m_maxSizeOfSchema");
    ZV_ASSERT(0x6135EDAE, m_constraintInfo.m_sizeOfSchemas == sumInfo.m_sizeOfSchemas,
              "this->m_constraintInfo.m_sizeOfSchemas == sumInfo.m_sizeOfSchemas");
    ZV_ASSERT(0x4A8CB6CF, m_constraintInfo.m_numSolverResults == sumInfo.m_numSolverResults,
              "this->m_constraintInfo.m_numSolverResults == sumInfo.m_numSolverResults");
    ZV_ASSERT(0x4A8CB6D0, m_constraintInfo.m_numSolverElemTemps == sumInfo.m_numSolverElemTemps,
              "this->m_constraintInfo.m_numSolverElemTemps == sumInfo.m_numSolverElemTemps");
    // The fixed island is done here; its action list and agent tracks are not checked.
    if (isFixed())
        return;
    for (zvpAction* action : m_actions)
    {
        if (action == ZV_NULL)
            continue;
        ZV_ASSERT(0x49414A00, action->getSimulationIsland() == this,
                  "m_actions[i]->getSimulationIsland() == this || m_actions[i] == zvpNullAction::getNullAction()");
        zvLocalArray<zvpEntity*> entities(10);
        action->getEntities(entities);
        for (const zvpEntity* entity : entities)
            if (entity != ZV_NULL)
                ZV_ASSERT(
                    0x58F9423F,
                    zvSimulationIsland_isSameIslandOrToBeMerged(m_world, entity->getSimulationIsland(), self),
                    "zvSimulationIsland_isSameIslandOrToBeMerged( m_world, actionEntities[j]->getSimulationIsland(), "
                    "this )");
    }
    zvAgentNnMachine_CheckTrack(m_midphaseAgentTrack);
    zvAgentNnMachine_CheckTrack(m_narrowphaseAgentTrack);
}

// Tells whether two islands may be linked right now. Equal pointers pass first, even two nulls,
// while a single null fails. A fixed island goes with any other, since links to fixed bodies never
// join islands. Otherwise a merge of exactly this pair must be found among the world's pending
// operations.
bool zvSimulationIsland_isSameIslandOrToBeMerged(zvpWorld* world, zvpSimulationIsland* islandA,
                                                 zvpSimulationIsland* islandB)
{
    if (islandA == islandB)
        return true;
    if (islandA == ZV_NULL || islandB == ZV_NULL)
        return false;
    ZV_ASSERT(0xF0458745, islandA->m_world == islandB->m_world, "islandA->m_world == islandB->m_world");
    if (islandA->isFixed() || islandB->isFixed())
        return true;
    return world->m_pendingOperations != ZV_NULL &&
           world->m_pendingOperations->findIslandMerge(islandA, islandB) != ZV_NULL;
}

// The world is taken from the constraint's entity A, not from this island's m_world, so entity A
// must already be in a world. Neither this call nor its removing counterpart reads any state of
// the island.
void zvpSimulationIsland::addConstraintToCriticalLockedIsland(zvpConstraintInstance* constraint)
{
    zvpWorldOperationUtil::addConstraintImmediately(constraint->getEntityA()->getWorld(), constraint);
}

void zvpSimulationIsland::removeConstraintFromCriticalLockedIsland(zvpConstraintInstance* constraint)
{
    zvpWorldOperationUtil::removeConstraintImmediately(constraint->getEntityA()->getWorld(), constraint);
}

// Adds request bits to those already set: 1 held and 4 requested gives 5. Only the low 8 bits of
// the request are kept. A constraint without an internal record has nowhere to store them, so the
// request is dropped.
void zvpSimulationIsland::addCallbackRequest(zvpConstraintInstance* constraint, int request)
{
    zvpWorld* world = constraint->getEntityA()->getWorld();
    // The write mark must be released on every path, which is why the null test below wraps the
    // assignment instead of returning early.
    world->markForWrite();
    if (constraint->m_internal != ZV_NULL)
        constraint->m_internal->m_callbackRequest |= zvUint8(request);
    world->unmarkForWrite();
}

ZV_CONST_CLASS_RECORD(zvpSimulationIsland, zvpSimulationIsland, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL,
                      ZV_NULL);
