/*
 * Turns overlapping pairs of collidables into narrowphase agents stored in the tracks of
 * simulation islands, and takes them out again when the pairs part. A broadphase report passes
 * from the listener to a planning step that only reads, then either straight to creation or
 * through a slower path that can merge islands, unwrap transform shapes and raise reports. The
 * process input is shared and rewritten for each pair, so the quality settings must be in place
 * before a contact manager or agent is made. Pairs refused for lack of memory wait on the
 * listener's list, which a later step works through.
 */
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/System/Error/zvError.h>
#include <Geometry/Internal/Types/zvcdShape.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseHandlePair.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <utility>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

namespace
{
    // The three limits are exclusive: a quality type runs from 0 to 9, a collision quality index
    // and a response type from 0 to 7. They are compared after a cast to unsigned, so a negative
    // value fails the same single test: -1 becomes the largest unsigned number.
    constexpr int MAX_QUALITY_TYPES = 10;
    constexpr int MAX_COLLISION_QUALITIES = 8;
    constexpr int MAX_RESPONSE_TYPES = 8;

    zvpEntity* entityOf(const zvpLinkedCollidable* collidable)
    {
        return zvpGetRigidBodyFromCollidable(collidable);
    }

    // The implicit conversion to the base class needs the full island type, which this file
    // includes.
    zvpConstraintOwner* ownerOf(zvpSimulationIsland* island)
    {
        return island;
    }

    // The entry's own track type picks between the island's two tracks. The result doesn't prove
    // that the entry lies in that island; a caller unsure of the island has to search the track.
    zvpAgentNnTrack& trackOf(zvpSimulationIsland* island, const zvpAgentNnEntry* entry)
    {
        return entry->m_nnTrackType == ZV_AGENT3_NARROWPHASE_TRACK ? island->m_narrowphaseAgentTrack
                                                                   : island->m_midphaseAgentTrack;
    }
    // Order doesn't matter: (a, b) equals (b, a), since the same overlap can be reported or
    // queried from either side.
    bool samePair(const zvpBroadPhaseHandlePair& p, const zvpBroadPhaseHandlePair& q)
    {
        return (p.m_a == q.m_a && p.m_b == q.m_b) || (p.m_a == q.m_b && p.m_b == q.m_a);
    }

    // Walks the raw bytes of each sector in steps of one entry: with entries of 128 bytes and a
    // sector size of 384, f gets offsets 0, 128 and 256. The pointers lead straight into the
    // sectors, so f may change an entry but must not add or remove any.
    template <typename F> void forEachEntry(zvpAgentNnTrack& track, F f)
    {
        const int size = track.getEntrySize();
        for (int s = 0; s < track.m_sectors.getSize(); s++)
            for (int offset = 0; offset < track.getSectorSize(s); offset += size)
                f(reinterpret_cast<zvpAgentNnEntry*>(track.m_sectors[s]->m_data + offset));
    }
} // namespace

zvpLinkedCollidable* zvpWorldAgentUtil::collidableOf(const zvpTypedBroadPhaseHandle* handle)
{
    if (!handle->isOwnerSet())
    {
        ZV_ASSERT(0xFE456F35, false, "Owner offset for typed broadphase handle incorrect. Did you call setOwner()?");
        return ZV_NULL;
    }
    // The downcast isn't checked at run time, so it relies on the handle's owner being a linked
    // collidable. Callers that can meet other kinds of object test the handle's type first, as
    // findLostAgents does.
    return static_cast<zvpLinkedCollidable*>(static_cast<zvpCollidable*>(handle->getOwner()));
}

void zvpWorldAgentUtil::warpTime(zvpSimulationIsland* island, zvReal oldTime, zvReal newTime,
                                 const zvpCollisionInput& input)
{
    // Read access to the island is enough here: the entries' time values change, but no entry
    // joins or leaves a track.
    island->checkAccess(zvMultiThreadCheck::ACCESS_RO);
    auto warp = [&](zvpAgentNnEntry* entry) { zvAgentNnMachine_WarpTimeInEntry(entry, oldTime, newTime, input); };
    forEachEntry(island->m_narrowphaseAgentTrack, warp);
    forEachEntry(island->m_midphaseAgentTrack, warp);
}

void zvpWorldAgentUtil::warpTime(zvpSimulationIsland* island, zvReal oldTime, zvReal newTime, const zvpWorld* world)
{
    if (world->m_collisionInput != ZV_NULL)
        warpTime(island, oldTime, newTime, *world->m_collisionInput);
}

// Reaches the agents through the entity's own collision entries instead of scanning island tracks,
// so it costs only as much as the entity has agents.
void zvpWorldAgentUtil::invalidateTim(zvpEntity* entity, const zvpCollisionInput& input)
{
    entity->checkWriteAccess();
    for (const zvpLinkedCollidable::CollisionEntry& entry : entity->getCollidable()->getCollisionEntries())
        zvAgentNnMachine_InvalidateTimInEntry(entry.m_agentEntry, input);
}

// Joins the islands if needed, picks the agent type, makes the contact manager and finally the
// entry. The input's quality settings must already be those of this pair. A merge isn't undone
// when a later step returns null, so null doesn't mean that the islands are as they were.
zvpAgentNnEntry* zvpWorldAgentUtil::addAgent(zvpLinkedCollidable* collA, zvpLinkedCollidable* collB,
                                             zvpProcessCollisionInput& input)
{
    if (zvpAgentNnEntry* existing = zvAgentNnMachine_FindAgent(collA, collB))
    {
        // A second agent for one pair would corrupt both collidables' entry lists.
        ZV_ASSERT(0xAD000710, false, "An agent already exists between the two collidables specified.");
        return existing;
    }
    zvpEntity* entityA = entityOf(collA);
    zvpEntity* entityB = entityOf(collB);
    zvpWorld* world = entityA->getWorld();
    world->checkReadOnly();

    // Read before any flip below, so that the factory lookup keeps the caller's order even when
    // the agent stores the two collidables swapped.
    const int responseA = entityA->getMaterial().getResponseType();
    const int responseB = entityB->getMaterial().getResponseType();
    ZV_ASSERT(0x34F4A8BD, unsigned(responseA) < unsigned(MAX_RESPONSE_TYPES),
              "unsigned(responseA) < ZV_MAX_RESPONSE_TYPE\nResponse Type A is outside [ 0 .. " << MAX_RESPONSE_TYPES - 1
                                                                                               << "]");
    ZV_ASSERT(0x28956F94, unsigned(responseB) < unsigned(MAX_RESPONSE_TYPES),
              "unsigned(responseB) < ZV_MAX_RESPONSE_TYPE\nResponse Type B is outside [ 0 .. " << MAX_RESPONSE_TYPES - 1
                                                                                               << "]");
    if (unsigned(responseA) >= unsigned(MAX_RESPONSE_TYPES) || unsigned(responseB) >= unsigned(MAX_RESPONSE_TYPES))
        return ZV_NULL;

    // An agent joins its bodies' islands: refused that merge, the pair stays without an agent.
    if (!entityA->isFixed() && !entityB->isFixed() && entityA->getSimulationIsland() != entityB->getSimulationIsland() &&
        !zvpWorldOperationUtil::mergeIslandsOfEntities(world, entityA, entityB))
        return ZV_NULL;
    // Must be read after the merge above, which can change the island an entity belongs to.
    zvpSimulationIsland* island = entityA->getSimulationIsland();
    // A fixed island gives way to the other body's, so the agent of a fixed and a moving body
    // lives with the moving one. When both bodies share the one fixed island, the agent stays
    // there.
    if (island->isFixed())
    {
        zvpSimulationIsland* islandB = entityB->getSimulationIsland();
        if (islandB->isFixed() && islandB != island)
            ZV_ASSERT(0x48AF8302, false, "Internal error: two different fixed islands.");
        else
            island = islandB;
    }
    island->checkAccess(zvMultiThreadCheck::ACCESS_RW);

    // The bodies unwrapped from transform shapes are built in these levels, so the array has to
    // outlive every use of bodyA and bodyB, down to the creation of the entry.
    zvpAgentNnTransformLevels levels[2];
    zvUint8 transformFlag = 0;
    const zvpCdBody* bodyA = collA;
    const zvpCdBody* bodyB = collB;
    if (collA->getShape()->getType() == zvcdShapeType::TRANSFORM)
        bodyA = zvAgentNnMachine_InitCdBodies(collA, levels[0], transformFlag);
    if (collB->getShape()->getType() == zvcdShapeType::TRANSFORM)
    {
        // B's flag is gathered apart and then OR-ed in, so that whatever A's transform set
        // survives.
        zvUint8 flagB = 0;
        bodyB = zvAgentNnMachine_InitCdBodies(collB, levels[1], flagB);
        transformFlag = zvUint8(transformFlag | flagB);
    }
    // Tested before anything is allocated, so there is nothing to clean up on this way out.
    if (bodyA == ZV_NULL || bodyB == ZV_NULL)
        return ZV_NULL;
    int agentType = 0, isFlipped = 0;
    zvAgentNnMachine_GetAgentType(bodyA, bodyB, input, agentType, isFlipped);
    // The agent type returned holds for the flipped order. Collidables and bodies must be swapped
    // together, or an entry would pair one collidable with the other's body.
    if (isFlipped)
    {
        std::swap(collA, collB);
        std::swap(bodyA, bodyB);
    }
    // The manager follows the response types of the pair as it was passed in.
    zvpContactMgr* mgr =
        input.m_dispatcher->getContactMgrFactory(responseA, responseB)->createContactMgr(*collA, *collB, input);
    // Refused its memory, the pair stays without an agent, as when its bodies cannot have one.
    if (mgr == ZV_NULL)
        return ZV_NULL;
    zvpAgentNnEntry* entry = zvAgentNnMachine_CreateAgent(island->m_narrowphaseAgentTrack, collA, bodyA, collB, bodyB,
                                                          transformFlag, agentType, input, mgr);
    // Without an entry nothing else holds the new manager, so it is cleaned up here.
    if (entry == ZV_NULL)
        mgr->cleanup();
    return entry;
}

// Finds the island whose track holds the entry, destroys the entry there and then cleans up its
// contact manager. The entry must not be used afterwards.
void zvpWorldAgentUtil::removeAgentNoToiEvents(zvpAgentNnEntry* entry, zvpWorld* world)
{
    zvpEntity* entityA = entityOf(entry->m_collidable[0]);
    zvpEntity* entityB = entityOf(entry->m_collidable[1]);
    zvpSimulationIsland* islandA = entityA->getSimulationIsland();
    zvpSimulationIsland* islandB = entityB->getSimulationIsland();
    zvpSimulationIsland* island;
    // Both bodies in one island: the agent may have been what linked them, so the island is marked
    // for a check whether it now falls apart. The branches with a fixed body set no such mark.
    if (islandA == islandB)
    {
        island = islandA;
        island->m_needsSplitCheck = 1;
    }
    else if (entityA->isFixed())
        island = islandB;
    else if (entityB->isFixed())
        island = islandA;
    else
    {
        // Two movable islands while their merge is pending: the one whose track holds the entry.
        const bool searchA = trackOf(islandA, entry).m_sectors.getSize() <= trackOf(islandB, entry).m_sectors.getSize();
        // The track with fewer sectors is searched, as a miss there settles the matter as well as
        // a hit. With 2 sectors in A and 5 in B, A is searched; if the entry isn't in it, the
        // island is B without a second search.
        zvpSimulationIsland* searched = searchA ? islandA : islandB;
        island =
            zvAgentNnMachine_CheckTrackType(trackOf(searched, entry), entry) ? searched : (searchA ? islandB : islandA);
        islandA->m_needsSplitCheck = 1;
        islandB->m_needsSplitCheck = 1;
    }
    island->checkAccess(zvMultiThreadCheck::ACCESS_RW);
    world->checkReadOnly();
    // Taken out before the entry is destroyed, because the entry's memory can't be read after
    // that. The cleanup itself comes last, once no entry refers to the manager.
    zvpContactMgr* mgr = entry->m_contactMgr;
    zvpAgentNnTrack& track = trackOf(island, entry);
    zvAgentNnMachine_DestroyAgentEntry(
        track, entry, world->m_collisionInput ? world->m_collisionInput->m_dispatcher : ZV_NULL, ownerOf(island));
    if (mgr != ZV_NULL)
        mgr->cleanup();
}

// Searches only the track matching the entry's type, so the entry itself must still be readable.
bool zvpWorldAgentUtil::islandHoldsAgent(zvpSimulationIsland* island, const zvpAgentNnEntry* entry)
{
    return zvAgentNnMachine_CheckTrackType(trackOf(island, entry), entry);
}

// The plan is filled only for PLAN_AGENT; with the other results its fields are left unset. It
// describes the world at the time of the call: a later merge of islands or a new agent for the
// pair makes it stale.
zvpWorldAgentUtil::PlanResult zvpWorldAgentUtil::planAgentWithQuality(zvpLinkedCollidable* collA,
                                                                      zvpLinkedCollidable* collB,
                                                                      const zvpProcessCollisionInput& input,
                                                                      PlannedAgent& plan)
{
    // The checks of addAgentWithQuality and addAgent, in their order; whatever would report is left to them.
    const int qualityA = collA->getBroadPhaseHandle()->m_objectQualityType;
    const int qualityB = collB->getBroadPhaseHandle()->m_objectQualityType;
    if (unsigned(qualityA) >= unsigned(MAX_QUALITY_TYPES) || unsigned(qualityB) >= unsigned(MAX_QUALITY_TYPES))
        return PLAN_UNPLANNED;
    zvpCollisionDispatcher* dispatcher = input.m_dispatcher;
    const int index = dispatcher->getCollisionQualityIndex(qualityA, qualityB);
    // Index 0 is the dispatcher's answer for a pair that needs no agent, which is a final result
    // and not an error.
    if (index == 0)
        return PLAN_NO_AGENT;
    // Two qualities of 0 or 1 bring a warning, and an existing agent an assertion, so both cases
    // go to the path that raises them.
    if (unsigned(index) >= unsigned(MAX_COLLISION_QUALITIES) || (qualityA <= 1 && qualityB <= 1) ||
        zvAgentNnMachine_FindAgent(collA, collB) != ZV_NULL)
        return PLAN_UNPLANNED;
    const zvpEntity* entityA = entityOf(collA);
    const zvpEntity* entityB = entityOf(collB);
    const int responseA = entityA->getMaterial().getResponseType();
    const int responseB = entityB->getMaterial().getResponseType();
    if (unsigned(responseA) >= unsigned(MAX_RESPONSE_TYPES) || unsigned(responseB) >= unsigned(MAX_RESPONSE_TYPES))
        return PLAN_UNPLANNED;
    zvpSimulationIsland* islandA = entityA->getSimulationIsland();
    zvpSimulationIsland* islandB = entityB->getSimulationIsland();
    // Agents of two moving bodies need a common island, and merging would write to the world.
    if (!entityA->isFixed() && !entityB->isFixed() && islandA != islandB)
        return PLAN_UNPLANNED;
    zvpSimulationIsland* island = islandA;
    if (island->isFixed())
    {
        if (islandB->isFixed() && islandB != island)
            return PLAN_UNPLANNED;
        island = islandB;
    }
    // A plan has no room for unwrapped bodies: addPlannedAgent passes each collidable as its own
    // body, with a transform flag of 0.
    if (collA->getShape()->getType() == zvcdShapeType::TRANSFORM ||
        collB->getShape()->getType() == zvcdShapeType::TRANSFORM)
        return PLAN_UNPLANNED;
    // The predictive setting has to be in place before the agent type is asked for. It goes into a
    // local copy, because the caller's input may be read by other threads planning at the same
    // time.
    zvpCollisionInput typeInput = input;
    typeInput.m_createPredictiveAgents = zvUint32(dispatcher->getCollisionQualityInfo(index)->m_continuous);
    int agentType = 0, isFlipped = 0;
    zvAgentNnMachine_GetAgentType(collA, collB, typeInput, agentType, isFlipped);
    // Collidables are stored in the agent's order, while the factory below is looked up with the
    // responses in the pair's order, just as addAgent does.
    plan.m_collidables[0] = isFlipped ? collB : collA;
    plan.m_collidables[1] = isFlipped ? collA : collB;
    plan.m_island = island;
    plan.m_factory = dispatcher->getContactMgrFactory(responseA, responseB);
    plan.m_contactMgr = ZV_NULL;
    plan.m_agentType = agentType;
    plan.m_qualityIndex = index;
    return PLAN_AGENT;
}

// Overwrites what the previous pair left in input, so it has to run before each creation that
// reads the quality from there.
void zvpWorldAgentUtil::setPlannedQuality(const PlannedAgent& plan, zvpProcessCollisionInput& input)
{
    input.m_collisionQualityInfo = input.m_dispatcher->getCollisionQualityInfo(plan.m_qualityIndex);
    input.m_createPredictiveAgents = zvUint32(input.m_collisionQualityInfo->m_continuous);
}

// Runs no search for an existing agent and no range checks, relying on the plan for both. After a
// null from a failed entry the plan still points to the manager that was cleaned up, so that plan
// must not be used again.
zvpAgentNnEntry* zvpWorldAgentUtil::addPlannedAgent(const PlannedAgent& plan, zvpProcessCollisionInput& input)
{
    setPlannedQuality(plan, input);
    zvpLinkedCollidable* collA = plan.m_collidables[0];
    zvpLinkedCollidable* collB = plan.m_collidables[1];
    entityOf(collA)->checkReadAccess();
    entityOf(collB)->checkReadAccess();
    entityOf(collA)->getWorld()->checkReadOnly();
    plan.m_island->checkAccess(zvMultiThreadCheck::ACCESS_RW);
    // A manager made beforehand is used as it is. From here on this function answers for it,
    // whether it came with the plan or from the factory.
    zvpContactMgr* mgr =
        plan.m_contactMgr != ZV_NULL ? plan.m_contactMgr : plan.m_factory->createContactMgr(*collA, *collB, input);
    if (mgr == ZV_NULL)
        return ZV_NULL;
    zvpAgentNnEntry* entry = zvAgentNnMachine_CreateAgent(plan.m_island->m_narrowphaseAgentTrack, collA, collA, collB,
                                                          collB, 0, plan.m_agentType, input, mgr);
    if (entry == ZV_NULL)
        mgr->cleanup();
    return entry;
}

bool zvpWorldAgentUtil::addPlannedAgents(PlannedAgent* plans, int numPlans, zvpProcessCollisionInput& input,
                                         zvpBroadPhaseParallelFor* parallelFor)
{
    // An empty batch succeeds at once, which also keeps plans[0] below from being read.
    if (numPlans == 0)
        return true;
    zvLocalArray<zvpAgentNnNewAgent> agents(numPlans);
    // The local array may have been refused its memory. Checking the capacity once here is what
    // allows the unchecked pushes in the loop.
    if (agents.getCapacity() < numPlans)
        return false;
    zvpSimulationIsland* island = plans[0].m_island;
    island->checkAccess(zvMultiThreadCheck::ACCESS_RW);
    entityOf(plans[0].m_collidables[0])->getWorld()->checkReadOnly();
    for (int k = 0; k < numPlans; k++)
    {
        PlannedAgent& plan = plans[k];
        // The whole batch goes into a single track, and access was checked for that island alone.
        // Managers made for earlier plans stay in them.
        if (plan.m_island != island)
            return false;
        zvpLinkedCollidable* collA = plan.m_collidables[0];
        zvpLinkedCollidable* collB = plan.m_collidables[1];
        entityOf(collA)->checkReadAccess();
        entityOf(collB)->checkReadAccess();
        // Each new manager is stored in its plan straight away. If the third of three is refused,
        // the first two plans keep theirs, and adding the plans one by one afterwards makes none
        // twice.
        if (plan.m_contactMgr == ZV_NULL)
        {
            setPlannedQuality(plan, input);
            plan.m_contactMgr = plan.m_factory->createContactMgr(*collA, *collB, input);
            if (plan.m_contactMgr == ZV_NULL)
                return false;
        }
        // The quality index travels with each record, since input holds the settings of just one
        // pair at a time.
        agents.pushBackUnchecked({{collA, collB}, plan.m_contactMgr, plan.m_agentType, plan.m_qualityIndex});
    }
    return zvAgentNnMachine_CreateAgents(island->m_narrowphaseAgentTrack, agents.begin(), numPlans, input, parallelFor);
}

// Ignores the collision filter and any agent already there; callers that care about these test
// them separately. It raises no reports, so it can be asked again on later steps.
bool zvpWorldAgentUtil::wantsAgent(const zvpLinkedCollidable* collA, const zvpLinkedCollidable* collB,
                                   const zvpProcessCollisionInput& input)
{
    const int qualityA = collA->getBroadPhaseHandle()->m_objectQualityType;
    const int qualityB = collB->getBroadPhaseHandle()->m_objectQualityType;
    if (unsigned(qualityA) >= unsigned(MAX_QUALITY_TYPES) || unsigned(qualityB) >= unsigned(MAX_QUALITY_TYPES))
        return false;
    const int index = input.m_dispatcher->getCollisionQualityIndex(qualityA, qualityB);
    if (index == 0 || unsigned(index) >= unsigned(MAX_COLLISION_QUALITIES))
        return false;
    const int responseA = entityOf(collA)->getMaterial().getResponseType();
    const int responseB = entityOf(collB)->getMaterial().getResponseType();
    return unsigned(responseA) < unsigned(MAX_RESPONSE_TYPES) && unsigned(responseB) < unsigned(MAX_RESPONSE_TYPES);
}

zvpAgentNnEntry* zvpWorldAgentUtil::addAgentWithQuality(zvpLinkedCollidable* collA, zvpLinkedCollidable* collB,
                                                        zvpProcessCollisionInput& input)
{
    PlannedAgent plan;
    // The plan settles the usual pair without a second round of checks. An unplanned pair goes
    // through them again below, this time with the assertions and warnings that planning held
    // back.
    switch (planAgentWithQuality(collA, collB, input, plan))
    {
    case PLAN_NO_AGENT:
        return ZV_NULL;
    case PLAN_AGENT:
        return addPlannedAgent(plan, input);
    case PLAN_UNPLANNED:
        break;
    }
    const int qualityA = collA->getBroadPhaseHandle()->m_objectQualityType;
    const int qualityB = collB->getBroadPhaseHandle()->m_objectQualityType;
    ZV_ASSERT(0xF056AEF3, unsigned(qualityA) < unsigned(MAX_QUALITY_TYPES),
              "unsigned(a) < ZV_COLLIDABLE_QUALITY_MAX\nYou can only use types between [0.." << MAX_QUALITY_TYPES - 1
                                                                                             << "]");
    ZV_ASSERT(0xF056AEF4, unsigned(qualityB) < unsigned(MAX_QUALITY_TYPES),
              "unsigned(b) < ZV_COLLIDABLE_QUALITY_MAX\nYou can only use types between [0.." << MAX_QUALITY_TYPES - 1
                                                                                             << "]");
    if (unsigned(qualityA) >= unsigned(MAX_QUALITY_TYPES) || unsigned(qualityB) >= unsigned(MAX_QUALITY_TYPES))
        return ZV_NULL;
    zvpCollisionDispatcher* dispatcher = input.m_dispatcher;
    const int index = dispatcher->getCollisionQualityIndex(qualityA, qualityB);
    if (index == 0)
        return ZV_NULL;
    ZV_ASSERT(0xF056AEF4, unsigned(index) < unsigned(MAX_COLLISION_QUALITIES),
              "unsigned(index) < ZV_MAX_COLLISION_QUALITIES\nYou can only use types between [0.."
                  << MAX_COLLISION_QUALITIES - 1 << "]");
    if (unsigned(index) >= unsigned(MAX_COLLISION_QUALITIES))
        return ZV_NULL;
    // Must precede addAgent, which hands this same input to the choice of agent type, to the
    // contact manager factory and to the creation of the entry.
    input.m_collisionQualityInfo = dispatcher->getCollisionQualityInfo(index);
    // Pairs of a time-of-impact quality get the agents that search the swept transforms.
    input.m_createPredictiveAgents = zvUint32(input.m_collisionQualityInfo->m_continuous);
    entityOf(collA)->checkReadAccess();
    entityOf(collB)->checkReadAccess();
    // Only a warning: the agent is still made.
    if (qualityA <= 1 && qualityB <= 1)
        ZV_WARN(0xAD16C0E6, "Creating an agent between two fixed or keyframed objects. Check the quality types.");
    return addAgent(collA, collB, input);
}

void zvpEntityEntityBroadPhaseListener::addCollisionPair(zvpTypedBroadPhaseHandlePair& pair)
{
    zvpLinkedCollidable* collA = zvpWorldAgentUtil::collidableOf(pair.getElementA());
    zvpLinkedCollidable* collB = zvpWorldAgentUtil::collidableOf(pair.getElementB());
    if (collA == ZV_NULL || collB == ZV_NULL)
        return;
    m_world->checkReadOnly();
    // Null covers both a pair that needs no agent and one refused its memory; awaitAgent tells
    // them apart and keeps only the second kind.
    if (zvpWorldAgentUtil::addAgentWithQuality(collA, collB, *m_world->m_collisionInput) == ZV_NULL)
        awaitAgent(pair);
}

void zvpEntityEntityBroadPhaseListener::awaitAgent(const zvpTypedBroadPhaseHandlePair& pair)
{
    zvpLinkedCollidable* collA = zvpWorldAgentUtil::collidableOf(pair.getElementA());
    zvpLinkedCollidable* collB = zvpWorldAgentUtil::collidableOf(pair.getElementB());
    if (collA == ZV_NULL || collB == ZV_NULL ||
        !zvpWorldAgentUtil::wantsAgent(collA, collB, *m_world->m_collisionInput))
        return;
    // Refused (the agent, its manager, its records or the islands' merge): a later step asks again.
    for (const zvpTypedBroadPhaseHandlePair& awaiting : m_awaitingAgents)
        if (samePair(awaiting, pair))
            return;
    // Room is reserved before the push, so a full heap shows up here, where the loss can still be
    // recorded. The pair itself isn't stored then; only the flag tells that one is missing.
    if (m_awaitingAgents.reserve(m_awaitingAgents.getSize() + 1) != ZV_SUCCESS)
    {
        reportLost();
        return;
    }
    m_awaitingAgents.pushBack(pair);
    ZV_WARN(0x5A17E4A1, "Out of memory making the agent of a new pair: a later step makes it.");
}

void zvpEntityEntityBroadPhaseListener::reportLost()
{
    // Relaxed order is enough, as the flag publishes no other data: the search that follows it
    // takes the pairs from the broadphase.
    m_awaitingLost.store(true, std::memory_order_relaxed);
    ZV_WARN(0x5A17E4A2, "Out of memory making the agent of a new pair: a later step checks every pair for it.");
}

// Rebuilds the missing pairs from the broadphase's current overlaps. Each early return leaves the
// flag set, so a search cut short by a full heap starts afresh on a later call, with nothing added
// from the partial list.
void zvpEntityEntityBroadPhaseListener::findLostAgents()
{
    zvpWorld* world = m_world;
    if (!m_awaitingLost.load(std::memory_order_relaxed) || world->m_broadPhase == ZV_NULL ||
        world->m_broadPhaseDispatcher == ZV_NULL)
        return;
    // Every moving body's overlaps without an agent, gathered first: making an agent may merge islands.
    zvArray<zvpTypedBroadPhaseHandlePair> lost;
    constexpr int IN_PLACE_PAIRS = 64;
    for (const zvArray<zvpSimulationIsland*>* islands :
         {&world->m_activeSimulationIslands, &world->m_inactiveSimulationIslands})
        for (const zvpSimulationIsland* island : *islands)
            for (const zvpEntity* entity : island->m_entities)
            {
                const zvpTypedBroadPhaseHandle* own = entity->getCollidable()->getBroadPhaseHandle();
                // A fresh list for each entity, with room for 64 overlaps asked for up front; a
                // body with more makes it grow, which is the growth the watch looks out for.
                zvLocalArray<zvpBroadPhaseHandlePair> pairs(IN_PLACE_PAIRS);
                {
                    // A list refused its growth is short, and a full one need not be: the watch tells them apart.
                    zvAllocationWatch watch;
                    world->m_broadPhase->queryObjectOverlaps(own, pairs);
                    if (watch.failed())
                        return;
                }
                for (const zvpBroadPhaseHandlePair& pair : pairs)
                {
                    zvpTypedBroadPhaseHandle* a = static_cast<zvpTypedBroadPhaseHandle*>(pair.m_a);
                    zvpTypedBroadPhaseHandle* b = static_cast<zvpTypedBroadPhaseHandle*>(pair.m_b);
                    // Only overlaps between two entities count; other kinds of broadphase object
                    // are passed over before their owners are read as collidables.
                    if (b->getType() != zvpWorldObject::BROAD_PHASE_ENTITY || a->getType() != b->getType())
                        continue;
                    zvpLinkedCollidable* collA = zvpWorldAgentUtil::collidableOf(a);
                    zvpLinkedCollidable* collB = zvpWorldAgentUtil::collidableOf(b);
                    if (collA == ZV_NULL || collB == ZV_NULL || zvAgentNnMachine_FindAgent(collA, collB) != ZV_NULL)
                        continue;
                    // Two moving bodies find each other: the pair is taken once, by the same body on every run.
                    if (!entityOf(collB)->isFixed() && b->m_id < a->m_id)
                        continue;
                    // Giving up here drops the gathered pairs, but the flag still stands, so they
                    // are found again.
                    if (lost.reserve(lost.getSize() + 1) != ZV_SUCCESS)
                        return;
                    lost.pushBackUnchecked(zvpTypedBroadPhaseHandlePair(a, b));
                }
            }
    // Cleared before the pairs are handed out: one refused again may fail to join the list and set
    // the flag anew, and clearing it afterwards would wipe that out.
    m_awaitingLost.store(false, std::memory_order_relaxed);
    for (zvpTypedBroadPhaseHandlePair& pair : lost)
        world->m_broadPhaseDispatcher->addPairs(&pair, 1, world->m_collisionFilter);
}

// The lost pairs come first, so those refused once more are already on the list when the loop
// below reaches its end.
void zvpEntityEntityBroadPhaseListener::addAwaitingAgents()
{
    findLostAgents();
    // In place: a pair refused again is listed already and keeps its room, so that a heap refusing every
    // request loses none of them.
    for (int i = 0; i < m_awaitingAgents.getSize(); i++)
    {
        // A copy, since the dispatcher gets a pointer to the pair and its listeners may touch the
        // list during the call.
        zvpTypedBroadPhaseHandlePair pair = m_awaitingAgents[i];
        zvpLinkedCollidable* collA = zvpWorldAgentUtil::collidableOf(pair.getElementA());
        zvpLinkedCollidable* collB = zvpWorldAgentUtil::collidableOf(pair.getElementB());
        // The pair goes back through the dispatcher with the world's filter, the same route as a
        // fresh overlap, so a pair the filter now rejects gets no agent. One that has its agent by
        // now is skipped.
        if (zvAgentNnMachine_FindAgent(collA, collB) == ZV_NULL)
            m_world->m_broadPhaseDispatcher->addPairs(&pair, 1, m_world->m_collisionFilter);
    }
    // Runs after the loop and not inside it, so that no removal shifts the indices while pairs are
    // being retried.
    dropAwaitingDone();
}

void zvpEntityEntityBroadPhaseListener::dropAwaitingDone()
{
    const zvpCollidableCollidableFilter* filter = m_world->m_collisionFilter;
    // Packs the list in place: kept never passes the pair being read, so no unread pair is
    // overwritten. Of four pairs where the second has its agent, the others move to places 0, 1
    // and 2 and the size becomes 3.
    int kept = 0;
    for (const zvpTypedBroadPhaseHandlePair& pair : m_awaitingAgents)
    {
        // A pair that parted or left the broadphase was taken off the list by removeCollisionPair.
        const zvpLinkedCollidable* collA = zvpWorldAgentUtil::collidableOf(pair.getElementA());
        const zvpLinkedCollidable* collB = zvpWorldAgentUtil::collidableOf(pair.getElementB());
        if (zvAgentNnMachine_FindAgent(collA, collB) == ZV_NULL &&
            (filter == ZV_NULL || filter->isCollisionEnabled(*collA, *collB)) &&
            zvpWorldAgentUtil::wantsAgent(collA, collB, *m_world->m_collisionInput))
            m_awaitingAgents[kept++] = pair;
    }
    // The size can only shrink or stay the same here, so no memory is needed.
    m_awaitingAgents.setSizeUnchecked(kept);
}

void zvpEntityEntityBroadPhaseListener::removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair)
{
    zvpLinkedCollidable* collA = zvpWorldAgentUtil::collidableOf(pair.getElementA());
    zvpLinkedCollidable* collB = zvpWorldAgentUtil::collidableOf(pair.getElementB());
    if (collA == ZV_NULL || collB == ZV_NULL)
        return;
    // It may have got its agent since, through a filter update.
    forgetAwaiting(pair);
    // A pair may have no agent, because it was filtered out, needed none or was still waiting;
    // then there is nothing to remove.
    if (zvpAgentNnEntry* entry = zvAgentNnMachine_FindAgent(collA, collB))
        zvpWorldAgentUtil::removeAgentNoToiEvents(entry, m_world);
}

// Stops at the first match, because awaitAgent never lists a pair twice in either order. A pair
// that isn't listed changes nothing.
void zvpEntityEntityBroadPhaseListener::forgetAwaiting(const zvpTypedBroadPhaseHandlePair& pair)
{
    for (int i = 0; i < m_awaitingAgents.getSize(); i++)
        if (samePair(m_awaitingAgents[i], pair))
        {
            m_awaitingAgents.removeAtAndCopy(i);
            return;
        }
}

void zvpWorldAgentUtil::removeAgentBetween(zvpEntity* entityA, zvpEntity* entityB)
{
    entityA->checkWriteAccess();
    entityB->checkWriteAccess();
    zvpAgentNnEntry* agent = zvAgentNnMachine_FindAgent(entityA->getCollidable(), entityB->getCollidable());
    zvpWorld* world = entityA->getWorld();
    // Without an agent or a world it returns before taking the lock, so no unlock is owed.
    if (agent == ZV_NULL || world == ZV_NULL)
        return;
    world->checkReadWrite();
    // Whatever asks for a critical operation during the removal is put off until the unlock. The
    // pending operations are run last, when the agent is gone and the tracks are whole again.
    world->lockCriticalOperations();
    removeAgent(agent, world);
    world->unlockCriticalOperations();
    world->attemptToExecutePendingOperations();
}
