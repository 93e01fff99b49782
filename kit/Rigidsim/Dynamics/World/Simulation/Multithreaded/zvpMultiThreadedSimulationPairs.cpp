// The multithreaded broadphase listeners and the cross-island step of
// finishMtStep: pairs of two moving bodies of two islands found by parallel
// broadphase jobs wait until the step ends and are then handled in an order
// made from the bodies' uids alone.

#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpScopedProcessOutput.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollidableCollidableFilter.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpPhantomBroadPhaseListener.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpRepeatedKeys.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace
{
    typedef zvpBroadPhaseHandlePair Pair;

    /// Looks at its update and the broadphase lock before a waiter blocks in the lock: some hundred
    /// small updates' time.
    constexpr int BROADPHASE_UPDATE_SPINS = 20000;

    zvpTypedBroadPhaseHandle* typed(zvpBroadPhaseHandle* handle)
    {
        return static_cast<zvpTypedBroadPhaseHandle*>(handle);
    }

    /// The entity owning a handle, null (reported) when the handle's owner is not a rigid body's.
    zvpEntity* entityOf(zvpBroadPhaseHandle* handle)
    {
        zvpLinkedCollidable* collidable = zvpWorldAgentUtil::collidableOf(typed(handle));
        if (collidable == ZV_NULL)
            return ZV_NULL;
        if (typed(handle)->getType() != zvpWorldObject::BROAD_PHASE_ENTITY)
        {
            ZV_ASSERT(0xAD904061, false, "Collidable is not of the rigid body type.");
            return ZV_NULL;
        }
        return static_cast<zvpEntity*>(collidable->getOwner());
    }

    /// The entity's island, read while another island's split job may rewrite it (see splitIsland).
    const zvpSimulationIsland* islandOf(const zvpEntity* entity)
    {
        return std::atomic_ref<zvpSimulationIsland*>(const_cast<zvpEntity*>(entity)->m_simulationIsland)
            .load(std::memory_order_relaxed);
    }

    /// A pair the step collects: two moving bodies of different islands. One body is of the calling job's
    /// island, whose split is done; the other's island may be mid-split only when it is some other island's,
    /// and then both its old island and its new one differ from the first body's: the answer is the same
    /// whenever the other split writes.
    bool waitsForStepEnd(const zvpMultiThreadedSimulation& sim, const zvpEntity* a, const zvpEntity* b)
    {
        return sim.m_collectCrossIslandPairs && !a->isFixed() && !b->isFixed() && islandOf(a) != islandOf(b);
    }

    /// A pair of the step's end that its list had no room for: the broadphase reports it only once, so the
    /// step's end looks for a new one among every overlap of the world, and for a parted one among the
    /// agents of the moving bodies.
    void pushOrReport(const zvpMultiThreadedSimulation& sim, zvArray<Pair>& pairs, const Pair& pair)
    {
        if (pairs.reserve(pairs.getSize() + 1) == ZV_SUCCESS)
        {
            pairs.pushBackUnchecked(pair);
            return;
        }
        if (&pairs == &sim.m_removedCrossIslandPairs)
        {
            if (!sim.m_removedPairsLost.exchange(true, std::memory_order_relaxed))
                ZV_WARN(0x5A17E4A3, "Out of memory listing a pair that parted: the step's end looks through the "
                                    "moving bodies' agents for it.");
            return;
        }
        zvpEntityEntityBroadPhaseListener* listener = sim.m_world->m_entityEntityBroadPhaseListener;
        if (&pairs == &sim.m_addedCrossIslandPairs && listener != ZV_NULL)
            listener->reportLost();
    }

    void append(const zvpMultiThreadedSimulation& sim, zvArray<Pair>& pairs, zvCriticalSection& section,
                const zvpTypedBroadPhaseHandlePair& pair)
    {
        zvCriticalSectionLock lock(&section);
        pushOrReport(sim, pairs, Pair(pair.m_a, pair.m_b));
    }

    /// Appends the pairs forEach hands to its argument (count of them), in that order, under one turn of the
    /// lock. Refused the room, each pair is pushed as a pair's own turn would push it.
    template <typename FOR_EACH>
    void appendUnderLock(const zvpMultiThreadedSimulation& sim, zvArray<Pair>& pairs, zvCriticalSection& section,
                         int count, FOR_EACH forEach)
    {
        if (count == 0)
            return;
        zvCriticalSectionLock lock(&section);
        const bool room = pairs.reserve(pairs.getSize() + count) == ZV_SUCCESS;
        forEach(
            [&](const Pair& pair)
            {
                if (room)
                    pairs.pushBackUnchecked(pair);
                else
                    pushOrReport(sim, pairs, pair);
            });
    }

    /// Appends the batch's pairs whose action is the given one, in the batch's order, under one turn of the
    /// lock: the island jobs of a step collect at once, and a turn per pair queued them on the lock. The
    /// step's end sorts the pairs by uid, so where other jobs' pairs fall between this batch's changes
    /// nothing.
    void appendWithAction(const zvpMultiThreadedSimulation& sim, zvArray<Pair>& pairs, zvCriticalSection& section,
                          const zvpTypedBroadPhaseHandlePair* batch, const zvUint8* actions, int numPairs,
                          zvUint8 action)
    {
        int numCollected = 0;
        for (int k = 0; k < numPairs; k++)
            numCollected += actions[k] == action ? 1 : 0;
        appendUnderLock(sim, pairs, section, numCollected,
                        [&](auto push)
                        {
                            for (int k = 0; k < numPairs; k++)
                                if (actions[k] == action)
                                    push(Pair(batch[k].m_a, batch[k].m_b));
                        });
    }

    thread_local zvpMultiThreadedSimulation::CrossIslandPairsGather* t_crossIslandPairsGather = ZV_NULL;

    /// A pair for the step's end: into the calling thread's gather where one is open, else into the list.
    void collect(const zvpMultiThreadedSimulation& sim, zvArray<Pair>& pairs, zvCriticalSection& section,
                 const zvpTypedBroadPhaseHandlePair& pair)
    {
        zvpMultiThreadedSimulation::CrossIslandPairsGather* gather =
            zvpMultiThreadedSimulation::CrossIslandPairsGather::forThisThread(&sim);
        if (gather == ZV_NULL || !gather->gather(pairs, Pair(pair.m_a, pair.m_b)))
            append(sim, pairs, section, pair);
    }

    /// Tells the sides of the given type about the other collidable, each phantom under its write mark.
    void notifySides(zvpTypedBroadPhaseHandlePair& pair, int type, bool added)
    {
        zvpTypedBroadPhaseHandle* handles[2] = {pair.getElementA(), pair.getElementB()};
        for (int i = 0; i < 2; i++)
        {
            if (handles[i]->getType() != type)
                continue;
            zvpCollidable* self = static_cast<zvpCollidable*>(zvpWorldAgentUtil::collidableOf(handles[i]));
            zvpCollidable* other = static_cast<zvpCollidable*>(zvpWorldAgentUtil::collidableOf(handles[1 - i]));
            if (self == ZV_NULL || other == ZV_NULL)
                continue;
            zvpPhantom* phantom = static_cast<zvpPhantom*>(self->getOwner());
            phantom->markForWrite();
            if (added)
                phantom->addOverlappingCollidable(other);
            else
                phantom->removeOverlappingCollidable(other);
            phantom->m_multiThreadCheck.unmarkForWrite();
        }
    }

    bool bothBorder(const zvpTypedBroadPhaseHandlePair& pair)
    {
        return pair.getElementA()->getType() == zvpWorldObject::BROAD_PHASE_BORDER &&
               pair.getElementB()->getType() == zvpWorldObject::BROAD_PHASE_BORDER;
    }

    /// Every pair against every later one, through a sorted copy: a step can collect thousands.
    void checkNoRepeats(const zvArray<Pair>& pairs, zvUint32 id, const char* text)
    {
        std::vector<std::pair<const void*, const void*>> sorted;
        sorted.reserve(size_t(pairs.getSize()));
        for (const Pair& p : pairs)
            sorted.emplace_back(p.m_a, p.m_b);
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 1; i < sorted.size(); i++)
            ZV_ASSERT(id, sorted[i] != sorted[i - 1], text);
    }

    /// A has the smaller handle id; then by (uid of A, uid of B).
    void normalise(zvArray<Pair>& pairs)
    {
        for (Pair& p : pairs)
            if (zvInt32(typed(p.m_a)->m_id) > zvInt32(typed(p.m_b)->m_id))
                std::swap(p.m_a, p.m_b);
        auto uid = [](zvpBroadPhaseHandle* h) -> zvInt32
        {
            const zvpEntity* e = entityOf(h);
            return e != ZV_NULL ? zvInt32(e->getUid()) : 0;
        };
        std::stable_sort(pairs.begin(), pairs.end(),
                         [&uid](const Pair& x, const Pair& y)
                         {
                             const zvInt32 ax = uid(x.m_a), ay = uid(y.m_a);
                             return ax != ay ? ax < ay : uid(x.m_b) < uid(y.m_b);
                         });
    }
} // namespace

namespace
{
    /// The pair's collidables, or false; a pair of two moving bodies of two islands goes into the
    /// array while the step collects such pairs, and false is returned as well.
    bool handleNow(zvpTypedBroadPhaseHandlePair& pair, zvArray<Pair>& collected, zvCriticalSection& section,
                   const zvpMultiThreadedSimulation& sim, zvpLinkedCollidable*& collA, zvpLinkedCollidable*& collB)
    {
        collA = zvpWorldAgentUtil::collidableOf(pair.getElementA());
        collB = zvpWorldAgentUtil::collidableOf(pair.getElementB());
        if (collA == ZV_NULL || collB == ZV_NULL)
            return false;
        if (waitsForStepEnd(sim, static_cast<const zvpEntity*>(collA->getOwner()),
                            static_cast<const zvpEntity*>(collB->getOwner())))
        {
            collect(sim, collected, section, pair);
            return false;
        }
        return true;
    }

    /// A pair whose agent came back null. While the step's jobs run, one that wants an agent joins the pairs
    /// of the step's end, which asks again on one thread and puts it on the world's awaiting list if still
    /// refused (that list is the step's end's alone); otherwise it is awaited at once.
    void awaitRefusedAgent(zvpMultiThreadedSimulation& sim, const zvpTypedBroadPhaseHandlePair& pair,
                           const zvpLinkedCollidable* collA, const zvpLinkedCollidable* collB)
    {
        zvpWorld* world = sim.m_world;
        zvpEntityEntityBroadPhaseListener* listener = world->m_entityEntityBroadPhaseListener;
        if (listener == ZV_NULL || !zvpWorldAgentUtil::wantsAgent(collA, collB, *world->m_collisionInput))
            return;
        if (!sim.m_collectCrossIslandPairs)
        {
            listener->awaitAgent(pair);
            return;
        }
        zvCriticalSectionLock lock(&sim.m_addCrossIslandPairCriticalSection);
        pushOrReport(sim, sim.m_addedCrossIslandPairs, Pair(pair.m_a, pair.m_b));
    }
} // namespace

zvpMultiThreadedSimulation::CrossIslandPairsGather::CrossIslandPairsGather(zvpMultiThreadedSimulation* simulation)
    : m_simulation(simulation), m_previous(t_crossIslandPairsGather)
{
    t_crossIslandPairsGather = this;
}

zvpMultiThreadedSimulation::CrossIslandPairsGather::~CrossIslandPairsGather()
{
    t_crossIslandPairsGather = m_previous;
    if (m_simulation == ZV_NULL)
        return;
    flush(m_added, m_simulation->m_addedCrossIslandPairs, m_simulation->m_addCrossIslandPairCriticalSection);
    flush(m_removed, m_simulation->m_removedCrossIslandPairs, m_simulation->m_removeCrossIslandPairCriticalSection);
}

zvpMultiThreadedSimulation::CrossIslandPairsGather*
zvpMultiThreadedSimulation::CrossIslandPairsGather::forThisThread(const zvpMultiThreadedSimulation* simulation)
{
    CrossIslandPairsGather* gather = t_crossIslandPairsGather;
    return gather != ZV_NULL && gather->m_simulation == simulation ? gather : ZV_NULL;
}

bool zvpMultiThreadedSimulation::CrossIslandPairsGather::gather(const zvArray<Pair>& list, const Pair& pair)
{
    const bool added = &list == &m_simulation->m_addedCrossIslandPairs;
    if (!added && &list != &m_simulation->m_removedCrossIslandPairs)
        return false;
    zvArray<Pair>& waiting = added ? m_added : m_removed;
    const int size = waiting.getSize();
    if (size == waiting.getCapacity() && waiting.reserve(zvMax2(2 * size, 16)) != ZV_SUCCESS)
    {
        // Those waiting go first, so that the list still takes the pairs in the order they came.
        if (added)
            flush(m_added, m_simulation->m_addedCrossIslandPairs, m_simulation->m_addCrossIslandPairCriticalSection);
        else
            flush(m_removed, m_simulation->m_removedCrossIslandPairs,
                  m_simulation->m_removeCrossIslandPairCriticalSection);
        return false;
    }
    waiting.pushBackUnchecked(pair);
    return true;
}

void zvpMultiThreadedSimulation::CrossIslandPairsGather::flush(zvArray<Pair>& waiting, zvArray<Pair>& list,
                                                               zvCriticalSection& section)
{
    appendUnderLock(*m_simulation, list, section, waiting.getSize(),
                    [&](auto push)
                    {
                        for (const Pair& pair : waiting)
                            push(pair);
                    });
    waiting.clear();
}

void zvpMultiThreadedSimulation::MtEntityEntityBroadPhaseListener::addCollisionPair(zvpTypedBroadPhaseHandlePair& pair)
{
    zvpLinkedCollidable* collA;
    zvpLinkedCollidable* collB;
    if (!handleNow(pair, m_simulation->m_addedCrossIslandPairs, m_simulation->m_addCrossIslandPairCriticalSection,
                   *m_simulation, collA, collB))
        return;
    zvpWorld* world = m_simulation->m_world;
    world->checkReadOnly();
    if (zvpWorldAgentUtil::addAgentWithQuality(collA, collB, *world->m_collisionInput) == ZV_NULL)
        awaitRefusedAgent(*m_simulation, pair, collA, collB);
}

void zvpMultiThreadedSimulation::MtEntityEntityBroadPhaseListener::removeCollisionPair(
    zvpTypedBroadPhaseHandlePair& pair)
{
    zvpLinkedCollidable* collA;
    zvpLinkedCollidable* collB;
    if (!handleNow(pair, m_simulation->m_removedCrossIslandPairs, m_simulation->m_removeCrossIslandPairCriticalSection,
                   *m_simulation, collA, collB))
        return;
    // While the step's jobs run the step's end drops awaiting pairs that no longer overlap.
    zvpEntityEntityBroadPhaseListener* listener = m_simulation->m_world->m_entityEntityBroadPhaseListener;
    if (!m_simulation->m_collectCrossIslandPairs && listener != ZV_NULL)
        listener->forgetAwaiting(pair);
    if (zvpAgentNnEntry* entry = zvAgentNnMachine_FindAgent(collA, collB))
    {
        m_simulation->checkNoAgentCollisionInformation(entry);
        zvpWorldAgentUtil::removeAgentOnly(entry, m_simulation->m_world);
    }
}

void zvpMultiThreadedSimulation::MtPhantomBroadPhaseListener::addCollisionPair(zvpTypedBroadPhaseHandlePair& pair)
{
    notifySides(pair, zvpWorldObject::BROAD_PHASE_PHANTOM, true);
}

void zvpMultiThreadedSimulation::MtPhantomBroadPhaseListener::removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair)
{
    notifySides(pair, zvpWorldObject::BROAD_PHASE_PHANTOM, false);
}

void zvpMultiThreadedSimulation::MtBroadPhaseBorderListener::addCollisionPair(zvpTypedBroadPhaseHandlePair& pair)
{
    if (!bothBorder(pair))
        notifySides(pair, zvpWorldObject::BROAD_PHASE_BORDER, true);
}

void zvpMultiThreadedSimulation::MtBroadPhaseBorderListener::removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair)
{
    if (!bothBorder(pair))
        notifySides(pair, zvpWorldObject::BROAD_PHASE_BORDER, false);
}

namespace
{
    /// Fewer pairs than this go one by one.
    constexpr int MIN_PAIRS_FOR_PIECES = 64;
    constexpr int PAIRS_PER_PIECE = 32;

    int numPairPieces(int numPairs)
    {
        return (numPairs + PAIRS_PER_PIECE - 1) / PAIRS_PER_PIECE;
    }

    /// Whether the dispatcher hands a pair of these handle types to the simulation's entity listener.
    bool goesToEntityListener(const zvpMultiThreadedSimulation& sim, const zvpBroadPhaseListener* listener, int typeA,
                              int typeB)
    {
        return typeA == zvpWorldObject::BROAD_PHASE_ENTITY && typeB == zvpWorldObject::BROAD_PHASE_ENTITY &&
               sim.m_world->m_broadPhaseDispatcher->m_broadPhaseListeners[typeA][typeB] == listener;
    }

    /// The dispatcher the batches need, or null when the world has none.
    zvpCollisionDispatcher* dispatcherOf(const zvpWorld* world)
    {
        return world->m_collisionInput != ZV_NULL ? world->m_collisionInput->m_dispatcher : ZV_NULL;
    }

    enum LostPairAction : zvUint8
    {
        LOST_PAIR_SKIP,
        LOST_PAIR_REMOVE,
        /// Like REMOVE, and the island's split check is due.
        LOST_PAIR_REMOVE_IN_ISLAND,
        LOST_PAIR_COLLECT,
        LOST_PAIR_ONE_BY_ONE
    };

    struct LostPairs
    {
        const zvpMultiThreadedSimulation* m_simulation;
        const zvpBroadPhaseListener* m_listener;
        const zvpSimulationIsland* m_island;
        const zvpTypedBroadPhaseHandlePair* m_pairs;
        int m_numPairs;
        zvpAgentNnEntry** m_entries;
        zvpContactMgr** m_contactMgrs;
        zvUint8* m_actions;
        /// Whether the pair's manager, once its agent is gone, only frees storage.
        zvUint8* m_spent;
    };

    /// What the entity listener and the agent removal would do with the pair; reads only, so that pieces
    /// decide at once, and leaves whatever reports to the one-by-one path.
    LostPairAction lostPairAction(const LostPairs& lost, const zvpTypedBroadPhaseHandlePair& pair,
                                  zvpAgentNnEntry*& entryOut)
    {
        const zvpTypedBroadPhaseHandle* handleA = pair.getElementA();
        const zvpTypedBroadPhaseHandle* handleB = pair.getElementB();
        if (!goesToEntityListener(*lost.m_simulation, lost.m_listener, handleA->getType(), handleB->getType()) ||
            !handleA->isOwnerSet() || !handleB->isOwnerSet())
            return LOST_PAIR_ONE_BY_ONE;
        const zvpLinkedCollidable* collA = zvpWorldAgentUtil::collidableOf(handleA);
        const zvpLinkedCollidable* collB = zvpWorldAgentUtil::collidableOf(handleB);
        const zvpEntity* a = static_cast<const zvpEntity*>(collA->getOwner());
        const zvpEntity* b = static_cast<const zvpEntity*>(collB->getOwner());
        if (waitsForStepEnd(*lost.m_simulation, a, b))
            return LOST_PAIR_COLLECT;
        zvpAgentNnEntry* entry = zvAgentNnMachine_FindAgent(collA, collB);
        if (entry == ZV_NULL)
            return LOST_PAIR_SKIP;
        const zvpSimulationIsland* islandA = islandOf(a);
        const zvpSimulationIsland* islandB = islandOf(b);
        const zvpSimulationIsland* owner = islandA == islandB ? islandA
                                           : a->isFixed()     ? islandB
                                           : b->isFixed()     ? islandA
                                                              : ZV_NULL;
        if (owner != lost.m_island || entry->m_nnTrackType != ZV_AGENT3_NARROWPHASE_TRACK)
            return LOST_PAIR_ONE_BY_ONE;
        entryOut = entry;
        return islandA == islandB ? LOST_PAIR_REMOVE_IN_ISLAND : LOST_PAIR_REMOVE;
    }

    void findLostAgents(void* context, int piece)
    {
        const LostPairs& lost = *static_cast<const LostPairs*>(context);
        const int end = zvMin2(lost.m_numPairs, (piece + 1) * PAIRS_PER_PIECE);
        for (int k = piece * PAIRS_PER_PIECE; k < end; k++)
        {
            lost.m_entries[k] = ZV_NULL;
            lost.m_actions[k] = zvUint8(lostPairAction(lost, lost.m_pairs[k], lost.m_entries[k]));
            zvpContactMgr* mgr = lost.m_entries[k] != ZV_NULL ? lost.m_entries[k]->m_contactMgr : ZV_NULL;
            lost.m_contactMgrs[k] = mgr;
            // An agent's destruction only takes contact points away.
            lost.m_spent[k] = zvUint8(mgr != ZV_NULL && mgr->cleansUpOnAnyThread());
        }
    }
} // namespace

bool zvpMultiThreadedSimulation::removeAgentsOfLostPairs(zvpSimulationIsland* island,
                                                         zvpTypedBroadPhaseHandlePair* pairs, int numPairs)
{
    zvpBroadPhaseParallelFor* threads = zvpBroadPhaseParallelFor::getForThisThread(numPairs, MIN_PAIRS_FOR_PIECES);
    zvpWorld* world = m_world;
    zvpCollisionDispatcher* dispatcher = dispatcherOf(world);
    if (threads == ZV_NULL || dispatcher == ZV_NULL)
        return false;
    zvLocalArray<zvpAgentNnEntry*> entries(numPairs);
    zvLocalArray<zvpContactMgr*> contactMgrs(numPairs);
    zvLocalArray<zvUint8> actions(numPairs);
    zvLocalArray<zvUint8> spent(numPairs);
    if (entries.getCapacity() < numPairs || contactMgrs.getCapacity() < numPairs || actions.getCapacity() < numPairs ||
        spent.getCapacity() < numPairs)
        return false;
    entries.setSizeUnchecked(numPairs);
    contactMgrs.setSizeUnchecked(numPairs);
    actions.setSizeUnchecked(numPairs);
    spent.setSizeUnchecked(numPairs);
    LostPairs lost{this,
                   &m_entityEntityBroadPhaseListener,
                   island,
                   pairs,
                   numPairs,
                   entries.begin(),
                   contactMgrs.begin(),
                   actions.begin(),
                   spent.begin()};
    threads->run(&findLostAgents, &lost, numPairPieces(numPairs));

    int numRemoved = 0;
    bool splitCheck = false;
    for (int k = 0; k < numPairs; k++)
    {
        const int action = actions[k];
        if (action == LOST_PAIR_ONE_BY_ONE)
            return false;
        if (action == LOST_PAIR_REMOVE || action == LOST_PAIR_REMOVE_IN_ISLAND)
        {
            entries[numRemoved] = entries[k];
            contactMgrs[numRemoved] = contactMgrs[k];
            spent[numRemoved++] = spent[k];
        }
        splitCheck |= action == LOST_PAIR_REMOVE_IN_ISLAND;
    }
    if (numRemoved > 0)
    {
        island->checkAccess(zvMultiThreadCheck::ACCESS_RW);
        world->checkReadOnly();
        for (int k = 0; k < numRemoved; k++)
            checkNoAgentCollisionInformation(entries[k]);
        if (!zvAgentNnMachine_DestroyAgentEntries(island->m_narrowphaseAgentTrack, entries.begin(), numRemoved,
                                                  dispatcher, island, threads))
            return false;
        // The others clean up now, in order; the spent ones are freed beside the narrow phase.
        int numSpent = 0;
        for (int k = 0; k < numRemoved; k++)
            if (spent[k] != 0)
                contactMgrs[numSpent++] = contactMgrs[k];
            else if (contactMgrs[k] != ZV_NULL)
                contactMgrs[k]->cleanup();
        for (int k = keepSpentContactMgrs(contactMgrs.begin(), numSpent); k < numSpent; k++)
            contactMgrs[k]->cleanup();
        if (splitCheck)
            island->m_needsSplitCheck = 1;
    }
    appendWithAction(*this, m_removedCrossIslandPairs, m_removeCrossIslandPairCriticalSection, pairs, actions.begin(),
                     numPairs, LOST_PAIR_COLLECT);
    return true;
}

namespace
{
    using PairKey = std::pair<const void*, const void*>;

    enum NewPairAction : zvUint8
    {
        NEW_PAIR_SKIP,
        NEW_PAIR_ADD,
        NEW_PAIR_COLLECT,
        NEW_PAIR_ONE_BY_ONE
    };

    struct NewPairs
    {
        const zvpMultiThreadedSimulation* m_simulation;
        const zvpBroadPhaseListener* m_listener;
        const zvpSimulationIsland* m_island;
        const zvpCollidableCollidableFilter* m_filter;
        const zvpProcessCollisionInput* m_input;
        const zvpTypedBroadPhaseHandlePair* m_pairs;
        int m_numPairs;
        /// Whether the pieces make the contact managers.
        bool m_makeContactMgrs;
        zvpWorldAgentUtil::PlannedAgent* m_plans;
        zvUint8* m_actions;
        /// Per pair its agent's two collidables in address order, or two nulls where it plans none: the
        /// repeat check reads these instead of the plans, whose lines the planning threads hold.
        PairKey* m_keys;
    };

    /// What the dispatcher, the entity listener and the agent's addition would do with the pair; reads only,
    /// and leaves whatever reports or merges islands to the one-by-one path.
    NewPairAction newPairAction(const NewPairs& added, const zvpTypedBroadPhaseHandlePair& pair,
                                zvpWorldAgentUtil::PlannedAgent& plan)
    {
        const zvpTypedBroadPhaseHandle* handleA = pair.getElementA();
        const zvpTypedBroadPhaseHandle* handleB = pair.getElementB();
        if (!handleA->isOwnerSet() || !handleB->isOwnerSet())
            return NEW_PAIR_ONE_BY_ONE;
        zvpLinkedCollidable* collA = zvpWorldAgentUtil::collidableOf(handleA);
        zvpLinkedCollidable* collB = zvpWorldAgentUtil::collidableOf(handleB);
        if (added.m_filter != ZV_NULL && !added.m_filter->isCollisionEnabled(*collA, *collB))
            return NEW_PAIR_SKIP;
        if (!goesToEntityListener(*added.m_simulation, added.m_listener, handleA->getType(), handleB->getType()))
            return NEW_PAIR_ONE_BY_ONE;
        if (waitsForStepEnd(*added.m_simulation, static_cast<const zvpEntity*>(collA->getOwner()),
                            static_cast<const zvpEntity*>(collB->getOwner())))
            return NEW_PAIR_COLLECT;
        switch (zvpWorldAgentUtil::planAgentWithQuality(collA, collB, *added.m_input, plan))
        {
        case zvpWorldAgentUtil::PLAN_NO_AGENT:
            return NEW_PAIR_SKIP;
        case zvpWorldAgentUtil::PLAN_AGENT:
            return plan.m_island == added.m_island ? NEW_PAIR_ADD : NEW_PAIR_ONE_BY_ONE;
        default:
            return NEW_PAIR_ONE_BY_ONE;
        }
    }

    void planNewPairs(void* context, int piece)
    {
        const NewPairs& added = *static_cast<const NewPairs*>(context);
        zvpProcessCollisionInput input = *added.m_input;
        input.m_spareAgentSector = ZV_NULL;
        const int end = zvMin2(added.m_numPairs, (piece + 1) * PAIRS_PER_PIECE);
        for (int k = piece * PAIRS_PER_PIECE; k < end; k++)
        {
            zvpWorldAgentUtil::PlannedAgent& plan = added.m_plans[k];
            plan.m_contactMgr = ZV_NULL;
            const NewPairAction action = newPairAction(added, added.m_pairs[k], plan);
            added.m_actions[k] = zvUint8(action);
            const void* a = action == NEW_PAIR_ADD ? plan.m_collidables[0] : ZV_NULL;
            const void* b = action == NEW_PAIR_ADD ? plan.m_collidables[1] : ZV_NULL;
            added.m_keys[k] = a < b ? PairKey(a, b) : PairKey(b, a);
            if (action == NEW_PAIR_ADD && added.m_makeContactMgrs && plan.m_factory->createsOnAnyThread())
            {
                zvpWorldAgentUtil::setPlannedQuality(plan, input);
                plan.m_contactMgr =
                    plan.m_factory->createContactMgr(*plan.m_collidables[0], *plan.m_collidables[1], input);
            }
        }
    }

    /// What an agent's addition writes and reads of its collidables, some pairs ahead: the planning threads
    /// left them in their caches.
    void fetchPlannedAhead(const zvpWorldAgentUtil::PlannedAgent* plans, int numPlans, int k)
    {
        constexpr int COLLIDABLES_AHEAD = 8;
        constexpr int RECORDS_AHEAD = 4;
        if (k + COLLIDABLES_AHEAD < numPlans)
            for (const zvpLinkedCollidable* c : plans[k + COLLIDABLES_AHEAD].m_collidables)
                __builtin_prefetch(&c->getCollisionEntries(), 1, 0);
        if (k + RECORDS_AHEAD < numPlans)
            for (const zvpLinkedCollidable* c : plans[k + RECORDS_AHEAD].m_collidables)
            {
                __builtin_prefetch(c->getCollisionEntries().end(), 1, 0);
                __builtin_prefetch(c->getMotionState(), 0, 0);
            }
    }

    /// Whether two planned agents join the same two collidables (the sweep's lists may repeat a pair), from
    /// the keys the planning pieces left.
    bool plansRepeatAPair(const PairKey* keys, int numPairs)
    {
        auto hash = [](const PairKey& key)
        { return zvpRepeatedKeys::hashPointer(key.first) ^ (zvpRepeatedKeys::hashPointer(key.second) >> 17); };
        return zvpRepeatedKeys::anyRepeated(keys, numPairs, PairKey(ZV_NULL, ZV_NULL), hash);
    }
} // namespace

bool zvpMultiThreadedSimulation::addAgentsOfNewPairs(zvpSimulationIsland* island, zvpTypedBroadPhaseHandlePair* pairs,
                                                     int numPairs, const zvpCollidableCollidableFilter* filter)
{
    zvpBroadPhaseParallelFor* threads = zvpBroadPhaseParallelFor::getForThisThread(numPairs, MIN_PAIRS_FOR_PIECES);
    zvpWorld* world = m_world;
    zvpCollisionDispatcher* dispatcher = dispatcherOf(world);
    if (threads == ZV_NULL || dispatcher == ZV_NULL)
        return false;
    zvLocalArray<zvpWorldAgentUtil::PlannedAgent> plans(numPairs);
    zvLocalArray<zvUint8> actions(numPairs);
    zvLocalArray<PairKey> keys(numPairs);
    if (plans.getCapacity() < numPairs || actions.getCapacity() < numPairs || keys.getCapacity() < numPairs)
        return false;
    plans.setSizeUnchecked(numPairs);
    actions.setSizeUnchecked(numPairs);
    keys.setSizeUnchecked(numPairs);
    zvpProcessCollisionInput& input = *world->m_collisionInput;
    // The step's own threads run jobs, so each has its memory router: the managers can be made there.
    NewPairs added{this,     &m_entityEntityBroadPhaseListener,   island,        filter,          &input,      pairs,
                   numPairs, threads == &m_broadPhaseParallelFor, plans.begin(), actions.begin(), keys.begin()};
    threads->run(&planNewPairs, &added, numPairPieces(numPairs));

    bool oneByOne = false;
    for (int k = 0; k < numPairs && !oneByOne; k++)
        oneByOne = actions[k] == NEW_PAIR_ONE_BY_ONE;
    if (oneByOne || plansRepeatAPair(keys.begin(), numPairs))
    {
        for (int k = 0; k < numPairs; k++)
            if (actions[k] == NEW_PAIR_ADD && plans[k].m_contactMgr != ZV_NULL)
                plans[k].m_contactMgr->cleanup();
        return false;
    }
    appendWithAction(*this, m_addedCrossIslandPairs, m_addCrossIslandPairCriticalSection, pairs, actions.begin(),
                     numPairs, NEW_PAIR_COLLECT);
    int numAdded = 0;
    for (int k = 0; k < numPairs; k++)
        if (actions[k] == NEW_PAIR_ADD)
            plans[numAdded++] = plans[k];
    // The collidables' records grow on the threads only where the helpers have memory routers of their own.
    if (!zvpWorldAgentUtil::addPlannedAgents(plans.begin(), numAdded, input,
                                             threads == &m_broadPhaseParallelFor ? threads : ZV_NULL))
    {
        for (int k = 0; k < numAdded; k++)
        {
            fetchPlannedAhead(plans.begin(), numAdded, k);
            if (zvpWorldAgentUtil::addPlannedAgent(plans[k], input) == ZV_NULL)
            {
                zvpLinkedCollidable* collA = plans[k].m_collidables[0];
                zvpLinkedCollidable* collB = plans[k].m_collidables[1];
                awaitRefusedAgent(
                    *this, zvpTypedBroadPhaseHandlePair(collA->getBroadPhaseHandle(), collB->getBroadPhaseHandle()),
                    collA, collB);
            }
        }
    }
    return true;
}

struct zvpMultiThreadedSimulation::BroadPhaseUpdate
{
    zvpBroadPhaseHandle** m_handles;
    const zvAabbUint32* m_aabbs;
    int m_numHandles;
    zvArray<Pair>* m_newPairs;
    zvArray<Pair>* m_removedPairs;
    /// The caller's threads for a large update: the update runs with them on whichever thread runs it.
    zvpBroadPhaseParallelFor* m_parallelFor;
    BroadPhaseUpdate* m_next;
    /// Set by the thread that ran the update, once it touches the update no more.
    std::atomic<zvUint32> m_done;
};

void zvpMultiThreadedSimulation::runWaitingBroadPhaseUpdates()
{
    zvpBroadPhase* broadPhase = m_world->m_broadPhase;
    while (BroadPhaseUpdate* update = m_waitingBroadPhaseUpdates.exchange(ZV_NULL, std::memory_order_acquire))
    {
        while (update != ZV_NULL)
        {
            BroadPhaseUpdate* next = update->m_next;
            const zvpBroadPhaseParallelFor::Scope threads(update->m_parallelFor);
            broadPhase->updateAabbsUint32(update->m_handles, update->m_aabbs, update->m_numHandles, *update->m_newPairs,
                                          *update->m_removedPairs);
            update->m_done.store(1, std::memory_order_release);
            update = next;
        }
    }
}

namespace
{
    /// The island whose broadphase update the calling thread's broadphase job defers, and whether it did.
    thread_local zvpSimulationIsland* t_deferringIsland = ZV_NULL;
    thread_local bool t_deferred = false;
    thread_local bool t_deferringHeld = false;

    /// The deferred island of the pair's first handle (the body the update moved, always one of the step's),
    /// or -1 unreported, so that any thread may ask.
    int findIslandOfPair(const Pair& pair, const zvArray<zvInt32>& islandOf)
    {
        const zvpEntity* entity = entityOf(pair.m_a);
        const zvpSimulationIsland* island = entity != ZV_NULL ? entity->getSimulationIsland() : ZV_NULL;
        const int index = island != ZV_NULL ? int(island->m_storageIndex) : -1;
        return index >= 0 && index < islandOf.getSize() ? islandOf[index] : -1;
    }

    void reportIslandOfPair(int r)
    {
        ZV_ASSERT(0x5C0A61D3, r >= 0, "A pair of the step's update whose body no island deferred.");
    }

    int islandOfPair(const Pair& pair, const zvArray<zvInt32>& islandOf)
    {
        const int r = findIslandOfPair(pair, islandOf);
        reportIslandOfPair(r);
        return r;
    }

    /// Pairs per piece of finding their islands on the step's threads: each look-up misses the cache three
    /// times (the handle's body, its island, the table), which on one thread held the others at the step's
    /// broadphase for about half a millisecond a step where ten thousand pairs come and go. Small pieces,
    /// so that a few hundred pairs already share out.
    constexpr int ISLAND_PIECE_PAIRS = 256;

    struct IslandsOfPairs
    {
        const Pair* m_pairs;
        int m_numPairs;
        const zvArray<zvInt32>* m_islandOf;
        zvInt32* m_islands;
    };

    void findIslandsOfPairs(void* context, int piece)
    {
        const IslandsOfPairs& job = *static_cast<const IslandsOfPairs*>(context);
        const int end = zvMin2(job.m_numPairs, (piece + 1) * ISLAND_PIECE_PAIRS);
        for (int k = piece * ISLAND_PIECE_PAIRS; k < end; k++)
            job.m_islands[k] = findIslandOfPair(job.m_pairs[k], *job.m_islandOf);
    }

    /// Merges the sorted runs [first, mid) and [mid, last) in place, keeping the order of equal keys.
    void mergeInPlace(Pair* first, Pair* mid, Pair* last, const zvArray<zvInt32>& islandOf)
    {
        if (first == mid || mid == last)
            return;
        const auto less = [&islandOf](const Pair& a, const Pair& b)
        { return islandOfPair(a, islandOf) < islandOfPair(b, islandOf); };
        if (mid - first == 1 && last - mid == 1)
        {
            if (less(*mid, *first))
                std::swap(*first, *mid);
            return;
        }
        Pair* cutFirst;
        Pair* cutLast;
        if (mid - first > last - mid)
        {
            cutFirst = first + (mid - first) / 2;
            cutLast = std::lower_bound(mid, last, *cutFirst, less);
        }
        else
        {
            cutLast = mid + (last - mid) / 2;
            cutFirst = std::upper_bound(first, mid, *cutLast, less);
        }
        Pair* newMid = std::rotate(cutFirst, mid, cutLast);
        mergeInPlace(first, cutFirst, newMid, islandOf);
        mergeInPlace(newMid, cutLast, last, islandOf);
    }

    /// Pairs of one array, stably sorted by the deferred island of their first handle; at[r] to at[r + 1]
    /// are island r's. at has its room from the step's start. When the heap refuses the sorted list or
    /// the scratch, the pairs are sorted in place, which gives the same order, and become the sorted list.
    /// The pairs' islands are found on the threads, when there are any, and reported in order here.
    void sortByIsland(zvArray<Pair>& pairs, const zvArray<zvInt32>& islandOf, int numIslands, zvArray<zvInt32>& at,
                      zvArray<Pair>& sorted, zvArray<zvInt32>& scratch, zvpBroadPhaseParallelFor* threads)
    {
        const int n = pairs.getSize();
        at.setSizeUnchecked(numIslands + 1);
        for (int r = 0; r <= numIslands; r++)
            at[r] = 0;
        const bool cached = scratch.reserve(n).isSuccess();
        if (cached)
        {
            scratch.setSizeUnchecked(n);
            IslandsOfPairs job{pairs.begin(), n, &islandOf, scratch.begin()};
            const int numPieces = (n + ISLAND_PIECE_PAIRS - 1) / ISLAND_PIECE_PAIRS;
            if (threads != ZV_NULL && numPieces > 1)
                threads->run(&findIslandsOfPairs, &job, numPieces);
            else
                for (int piece = 0; piece < numPieces; piece++)
                    findIslandsOfPairs(&job, piece);
        }
        int numUnlisted = 0;
        for (int k = 0; k < n; k++)
        {
            int r;
            if (cached)
            {
                r = scratch[k];
                reportIslandOfPair(r);
            }
            else
                r = islandOfPair(pairs[k], islandOf);
            if (r >= 0)
                at[r + 1]++;
            else
                numUnlisted++;
        }
        for (int r = 0; r < numIslands; r++)
            at[r + 1] += at[r];
        if (cached && sorted.reserve(at[numIslands]).isSuccess())
        {
            sorted.setSizeUnchecked(at[numIslands]);
            zvInt32* next = at.begin();
            // Scatter, then at[] is back to each island's start by shifting the ends down.
            for (int k = 0; k < n; k++)
                if (scratch[k] >= 0)
                    sorted[next[scratch[k]]++] = pairs[k];
            for (int r = numIslands; r > 0; r--)
                at[r] = at[r - 1];
            at[0] = 0;
            return;
        }
        // Bottom-up merges of growing runs; pairs no island lists sort first and are passed over.
        for (int width = 1; width < n; width *= 2)
            for (int lo = 0; lo + width < n; lo += 2 * width)
                mergeInPlace(pairs.begin() + lo, pairs.begin() + lo + width, pairs.begin() + zvMin2(lo + 2 * width, n),
                             islandOf);
        for (int r = 0; r <= numIslands; r++)
            at[r] += numUnlisted;
        sorted.swap(pairs);
    }

    /// Handles and boxes per piece of a large island's hand-over to the step's lists.
    constexpr int DEFERRED_BOXES_PER_PIECE = 1024;

    struct DeferredCopy
    {
        zvpBroadPhaseHandle* const* m_handles;
        const zvAabbUint32* m_aabbs;
        int m_count;
        zvpBroadPhaseHandle** m_handlesOut;
        zvAabbUint32* m_aabbsOut;
    };

    void copyDeferredPiece(void* context, int piece)
    {
        const DeferredCopy& c = *static_cast<const DeferredCopy*>(context);
        const int begin = piece * DEFERRED_BOXES_PER_PIECE;
        const int end = zvMin2(c.m_count, begin + DEFERRED_BOXES_PER_PIECE);
        std::copy(c.m_handles + begin, c.m_handles + end, c.m_handlesOut + begin);
        std::copy(c.m_aabbs + begin, c.m_aabbs + end, c.m_aabbsOut + begin);
    }

    /// An island's gathered boxes into the step's lists; a large island's on the step's threads, as its
    /// gather was (some 400 KB for 10,000 bodies, which the other threads waited for).
    void copyDeferredBoxes(zvpBroadPhaseHandle* const* handles, const zvAabbUint32* aabbs, int count,
                           zvpBroadPhaseHandle** handlesOut, zvAabbUint32* aabbsOut)
    {
        DeferredCopy c{handles, aabbs, count, handlesOut, aabbsOut};
        const int numPieces = (count + DEFERRED_BOXES_PER_PIECE - 1) / DEFERRED_BOXES_PER_PIECE;
        if (zvpBroadPhaseParallelFor* threads = zvpBroadPhaseParallelFor::getForThisThread(numPieces, 4))
            threads->run(&copyDeferredPiece, &c, numPieces);
        else
            for (int p = 0; p < numPieces; p++)
                copyDeferredPiece(&c, p);
    }
} // namespace

void zvpMultiThreadedSimulation::beginDeferredBroadPhase(int numIslands, int numEntities)
{
    m_islandsBeforeBroadPhase.store(numIslands, std::memory_order_relaxed);
    m_numDeferredBoxes.store(0, std::memory_order_relaxed);
    m_numDeferredIslands.store(0, std::memory_order_relaxed);
    // An island split off holds bodies of its island only, so there are never more islands than bodies,
    // nor more active islands at the update than those of the start and one more per body.
    m_deferBroadPhase =
        numIslands > 0 && m_world->m_broadPhase->getCriticalSection() != ZV_NULL &&
        m_deferredHandles.reserve(numEntities).isSuccess() && m_deferredAabbs.reserve(numEntities).isSuccess() &&
        m_deferredIslands.reserve(numEntities).isSuccess() &&
        m_deferredIslandOf.reserve(numIslands + numEntities).isSuccess() &&
        m_newPairsAt.reserve(numEntities + 1).isSuccess() && m_removedPairsAt.reserve(numEntities + 1).isSuccess();
    if (m_deferBroadPhase)
    {
        m_deferredHandles.setSizeUnchecked(numEntities);
        m_deferredAabbs.setSizeUnchecked(numEntities);
        m_deferredIslands.setSizeUnchecked(numEntities);
    }
}

void zvpMultiThreadedSimulation::addIslandsBeforeBroadPhase(int numIslands)
{
    m_islandsBeforeBroadPhase.fetch_add(numIslands, std::memory_order_relaxed);
}

void zvpMultiThreadedSimulation::deferBroadPhaseOfIsland(zvpSimulationIsland* island, bool bodiesHeld)
{
    t_deferringIsland = island;
    t_deferringHeld = bodiesHeld;
    t_deferred = false;
}

bool zvpMultiThreadedSimulation::endDeferral()
{
    t_deferringIsland = ZV_NULL;
    const bool deferred = t_deferred;
    t_deferred = false;
    return deferred;
}

bool zvpMultiThreadedSimulation::arriveAtBroadPhase()
{
    return m_islandsBeforeBroadPhase.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

bool zvpMultiThreadedSimulation::runDeferredBroadPhase(zvpBroadPhaseParallelFor* threads)
{
    const int numIslands = m_numDeferredIslands.load(std::memory_order_acquire);
    m_stepNewPairs.clear();
    m_stepRemovedPairs.clear();
    m_newPairsAt.clear();
    m_removedPairsAt.clear();
    m_deferredIslandOf.clear();
    if (numIslands == 0)
        return false;
    // The claims that fit lie one after the other from the lists' start.
    int numBoxes = 0;
    for (int r = 0; r < numIslands; r++)
        numBoxes += m_deferredIslands[r].m_count;
    ZV_TIMER_BEGIN_LIST("LtStepBroadPhase", "St3AxisSweep");
    // The sweep's update and the pairs' sorting are a string of runs on the step's threads.
    const zvpCpuBroadPhaseParallelFor::RunsScope runs(threads == &m_broadPhaseParallelFor ? &m_broadPhaseParallelFor
                                                                                          : ZV_NULL);
    {
        const zvpBroadPhaseParallelFor::Scope scope(threads);
        zvpContinuousSimulation::updateBroadPhase(m_deferredHandles.begin(), m_deferredAabbs.begin(), numBoxes,
                                                  m_stepNewPairs, m_stepRemovedPairs);
    }
    ZV_TIMER_SPLIT_LIST("StSortPairs");
    const zvArray<zvpSimulationIsland*>& active = m_world->m_activeSimulationIslands;
    // Within the room the step's start reserved, so the table is never short of an island.
    ZV_ASSERT(0x5C0A61D4, active.getSize() <= m_deferredIslandOf.getCapacity(),
              "More active islands at the step's broadphase update than its start allowed for.");
    m_deferredIslandOf.setSize(zvMin2(active.getSize(), m_deferredIslandOf.getCapacity()));
    const int numIndices = m_deferredIslandOf.getSize();
    for (int i = 0; i < numIndices; i++)
        m_deferredIslandOf[i] = -1;
    for (int r = 0; r < numIslands; r++)
    {
        const int index = int(m_deferredIslands[r].m_island->m_storageIndex);
        if (index >= 0 && index < numIndices)
            m_deferredIslandOf[index] = r;
    }
    zvArray<zvInt32> scratch;
    sortByIsland(m_stepNewPairs, m_deferredIslandOf, numIslands, m_newPairsAt, m_sortedNewPairs, scratch, threads);
    sortByIsland(m_stepRemovedPairs, m_deferredIslandOf, numIslands, m_removedPairsAt, m_sortedRemovedPairs, scratch,
                 threads);
    ZV_TIMER_END_LIST();
    return true;
}

bool zvpMultiThreadedSimulation::takeDeferredPairs(const zvpSimulationIsland* island, Pair*& newPairs, int& numNew,
                                                   Pair*& removedPairs, int& numRemoved, bool& bodiesHeld)
{
    const int index = int(island->m_storageIndex);
    const bool listed = index >= 0 && index < m_deferredIslandOf.getSize();
    const int r = listed ? m_deferredIslandOf[index] : -1;
    bodiesHeld = false;
    if (r >= 0 && m_deferredIslands[r].m_island == island)
    {
        bodiesHeld = m_deferredIslands[r].m_bodiesHeld != 0;
    }
    else
    {
        // Never expected: an island the table does not list may still have claimed boxes, and its bodies then
        // hold marks for the pairs it cannot take.
        if (listed && r < 0)
            return false;
        const int numClaims = zvMin2(m_numDeferredIslands.load(std::memory_order_acquire), m_deferredIslands.getSize());
        for (int k = 0; k < numClaims; k++)
            if (m_deferredIslands[k].m_island == island)
                bodiesHeld = m_deferredIslands[k].m_bodiesHeld != 0;
        return false;
    }
    newPairs = m_sortedNewPairs.begin() + m_newPairsAt[r];
    numNew = m_newPairsAt[r + 1] - m_newPairsAt[r];
    removedPairs = m_sortedRemovedPairs.begin() + m_removedPairsAt[r];
    numRemoved = m_removedPairsAt[r + 1] - m_removedPairsAt[r];
    return true;
}

void zvpMultiThreadedSimulation::updateBroadPhase(zvpBroadPhaseHandle** handles, const zvAabbUint32* aabbs,
                                                  int numHandles, zvArray<Pair>& newPairs, zvArray<Pair>& removedPairs)
{
    if (t_deferringIsland != ZV_NULL && m_deferBroadPhase && numHandles > 0)
    {
        const int first = m_numDeferredBoxes.fetch_add(numHandles, std::memory_order_relaxed);
        if (first + numHandles <= m_deferredHandles.getSize())
        {
            copyDeferredBoxes(handles, aabbs, numHandles, m_deferredHandles.begin() + first,
                              m_deferredAabbs.begin() + first);
            const int r = m_numDeferredIslands.fetch_add(1, std::memory_order_relaxed);
            m_deferredIslands[r] = DeferredIsland{t_deferringIsland, first, numHandles, t_deferringHeld ? 1 : 0};
            t_deferred = true;
            return;
        }
        // Never expected (the step's bodies are counted at its start): this and every later claim lie past
        // the lists, and those islands update alone.
    }
    zvpBroadPhase* broadPhase = m_world->m_broadPhase;
    zvCriticalSection* section = broadPhase->getCriticalSection();
    if (section == ZV_NULL)
    {
        zvpContinuousSimulation::updateBroadPhase(handles, aabbs, numHandles, newPairs, removedPairs);
        return;
    }
    BroadPhaseUpdate update{
        handles, aabbs, numHandles, &newPairs, &removedPairs, zvpBroadPhaseParallelFor::getForThisThread(),
        ZV_NULL, {0}};
    BroadPhaseUpdate* head = m_waitingBroadPhaseUpdates.load(std::memory_order_relaxed);
    do
    {
        update.m_next = head;
    } while (!m_waitingBroadPhaseUpdates.compare_exchange_weak(head, &update, std::memory_order_release,
                                                               std::memory_order_relaxed));
    // The holder takes waiting updates until none is left, so one that waits is either run by the present
    // holder or finds the lock free once it leaves. Meanwhile the waiter takes pieces of the holder's
    // update, which a big island spreads over the step's threads, and a long hold with none to take
    // ends the spin in the lock's own wait.
    for (int spin = 0; update.m_done.load(std::memory_order_acquire) == 0; spin++)
    {
        const bool entered = spin < BROADPHASE_UPDATE_SPINS ? section->tryEnter() : (section->enter(), true);
        if (!entered)
        {
            if (m_broadPhaseParallelFor.help())
            {
                spin = 0;
            }
            zvPlatform::spinPause();
            continue;
        }
        broadPhase->m_multiThreadCheck.markForWrite();
        runWaitingBroadPhaseUpdates();
        broadPhase->unlock();
    }
}

void zvpMultiThreadedSimulation::handleCrossIslandPairs()
{
    zvpWorld* world = m_world;
    ZV_TIMER_BEGIN_LIST("LtInterIsland", "Stduplicates");
    zvpTypedBroadPhaseDispatcher::removeDuplicates(m_addedCrossIslandPairs, m_removedCrossIslandPairs);
    checkNoRepeats(m_addedCrossIslandPairs, 0xAD8355DD, "Duplicated entries in m_addedCrossIslandPairs.");
    checkNoRepeats(m_removedCrossIslandPairs, 0xAD8255DD, "Duplicated entries in m_removedCrossIslandPairs.");

    ZV_TIMER_SPLIT_LIST("StsortPairs");
    normalise(m_addedCrossIslandPairs);
    normalise(m_removedCrossIslandPairs);

    ZV_TIMER_SPLIT_LIST("StaddAgt");
    zvpProcessCollisionInput& input = *world->m_collisionInput;
    zvpProcessCollisionOutput output(ZV_NULL);
    // The agent of a pair of two bodies, their islands merged first; false when refused.
    auto addAgentOf = [&](zvpEntity* a, zvpEntity* b)
    {
        // A pair the search for lost pairs found again may be listed twice.
        if (zvAgentNnMachine_FindAgent(a->getCollidable(), b->getCollidable()) != ZV_NULL)
            return true;
        if (!a->isFixed() && !b->isFixed() && a->getSimulationIsland() != b->getSimulationIsland())
        {
            // Refused the merge, the pair stays without an agent: an agent across two islands would let two
            // threads write one body.
            if (!zvpWorldOperationUtil::mergeIslands(world, a->getSimulationIsland(), b->getSimulationIsland()))
                return false;
            ZV_ASSERT(0xAD903251, a->getSimulationIsland() == b->getSimulationIsland(),
                      "Internal error: Merged island lost !?");
        }
        zvpAgentNnEntry* entry =
            zvpWorldAgentUtil::addAgentWithQuality(a->getCollidableRw(), b->getCollidableRw(), input);
        if (entry == ZV_NULL)
            return false;
        const zvpCollisionQualityInfo* info = getAgentQuality(input, entry);
        zvpResetProcessOutput(output, a->getSimulationIsland());
        zvCriticalSectionLock lock(&m_toiQueueCriticalSection);
        runAgentWithToi(entry, input, output, info, 0xF0324354,
                        "input.m_stepInfo.m_startTime <= processOutput.m_toi.m_time", 0xAD8765DD);
        return true;
    };
    // Out of memory, the rest are not tried.
    bool outOfMemory = zvGetOutOfMemoryState() != 0;
    zvpEntityEntityBroadPhaseListener* listener = world->m_entityEntityBroadPhaseListener;
    if (listener != ZV_NULL)
    {
        // Pairs refused their agents on an earlier step ask again before this step's, in place: one refused
        // again keeps its room on the list. The jobs' listeners leave the list alone, so a pair that parted
        // during them is dropped here.
        listener->findLostAgents();
        for (const zvpTypedBroadPhaseHandlePair& pair : listener->m_awaitingAgents)
        {
            const zvpLinkedCollidable* collA = zvpWorldAgentUtil::collidableOf(pair.getElementA());
            const zvpLinkedCollidable* collB = zvpWorldAgentUtil::collidableOf(pair.getElementB());
            zvpEntity* a = entityOf(pair.m_a);
            zvpEntity* b = entityOf(pair.m_b);
            if (outOfMemory || a == ZV_NULL || b == ZV_NULL || zvAgentNnMachine_FindAgent(collA, collB) != ZV_NULL ||
                !world->m_broadPhase->areAabbsOverlapping(pair.m_a, pair.m_b) ||
                (world->m_collisionFilter != ZV_NULL && !world->m_collisionFilter->isCollisionEnabled(*collA, *collB)))
                continue;
            addAgentOf(a, b);
            outOfMemory = zvGetOutOfMemoryState() != 0;
        }
        int kept = 0;
        for (const zvpTypedBroadPhaseHandlePair& pair : listener->m_awaitingAgents)
            if (world->m_broadPhase->areAabbsOverlapping(pair.m_a, pair.m_b))
                listener->m_awaitingAgents[kept++] = pair;
        listener->m_awaitingAgents.setSizeUnchecked(kept);
        listener->dropAwaitingDone();
    }
    for (const Pair& pair : m_addedCrossIslandPairs)
    {
        zvpEntity* a = entityOf(pair.m_a);
        zvpEntity* b = entityOf(pair.m_b);
        if (a == ZV_NULL || b == ZV_NULL)
            continue;
        // Refused, the pair waits on the world's list for a later step, as in the single-threaded step.
        if ((outOfMemory || !addAgentOf(a, b)) && listener != ZV_NULL)
            listener->awaitAgent(zvpTypedBroadPhaseHandlePair(typed(pair.m_a), typed(pair.m_b)));
        outOfMemory = zvGetOutOfMemoryState() != 0;
    }
    m_addedCrossIslandPairs.clear();

    ZV_TIMER_SPLIT_LIST("StremoveAgt");
    world->checkReadWrite();
    for (const Pair& pair : m_removedCrossIslandPairs)
    {
        zvpLinkedCollidable* collA = zvpWorldAgentUtil::collidableOf(typed(pair.m_a));
        zvpLinkedCollidable* collB = zvpWorldAgentUtil::collidableOf(typed(pair.m_b));
        if (collA == ZV_NULL || collB == ZV_NULL)
            continue;
        if (zvpAgentNnEntry* entry = zvAgentNnMachine_FindAgent(collA, collB))
        {
            removeAgentCollisionInformation(entry);
            zvpWorldAgentUtil::removeAgent(entry, world);
        }
    }
    m_removedCrossIslandPairs.clear();
    if (m_removedPairsLost.load(std::memory_order_relaxed))
        removeAgentsOfPartedPairs();
    ZV_TIMER_END_LIST();
}

void zvpMultiThreadedSimulation::removeAgentsOfPartedPairs()
{
    zvpWorld* world = m_world;
    const zvpBroadPhase* broadPhase = world->m_broadPhase;
    if (broadPhase == ZV_NULL)
        return;
    // Gathered first: a removal rewrites both bodies' lists of agents.
    zvArray<Pair> parted;
    for (const zvArray<zvpSimulationIsland*>* islands :
         {&world->m_activeSimulationIslands, &world->m_inactiveSimulationIslands})
        for (const zvpSimulationIsland* island : *islands)
            for (zvpEntity* entity : island->m_entities)
            {
                zvpLinkedCollidable* own = entity->getCollidableRw();
                zvpTypedBroadPhaseHandle* ownHandle = own->getBroadPhaseHandle();
                for (const zvpLinkedCollidable::CollisionEntry& entry : own->getCollisionEntries())
                {
                    zvpTypedBroadPhaseHandle* other = entry.m_partner->getBroadPhaseHandle();
                    if (other->getType() != zvpWorldObject::BROAD_PHASE_ENTITY)
                        continue;
                    const zvpEntity* partner = static_cast<const zvpEntity*>(entry.m_partner->getOwner());
                    // Both bodies list the pair: it is taken by the one of the smaller handle id.
                    if (partner->isFixed() || other->m_id < ownHandle->m_id ||
                        broadPhase->areAabbsOverlapping(ownHandle, other))
                        continue;
                    if (parted.reserve(parted.getSize() + 1) != ZV_SUCCESS)
                        return;
                    parted.pushBackUnchecked(Pair(ownHandle, other));
                }
            }
    m_removedPairsLost.store(false, std::memory_order_relaxed);
    normalise(parted);
    for (const Pair& pair : parted)
    {
        zvpLinkedCollidable* collA = zvpWorldAgentUtil::collidableOf(typed(pair.m_a));
        zvpLinkedCollidable* collB = zvpWorldAgentUtil::collidableOf(typed(pair.m_b));
        if (zvpAgentNnEntry* entry = zvAgentNnMachine_FindAgent(collA, collB))
        {
            removeAgentCollisionInformation(entry);
            zvpWorldAgentUtil::removeAgent(entry, world);
        }
    }
}
