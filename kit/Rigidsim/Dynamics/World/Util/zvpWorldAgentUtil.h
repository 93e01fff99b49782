#pragma once

// The world's side of collision agents: which island holds a new agent
// (merging islands first), its contact manager, its removal with the island
// bookkeeping, and the passes over agents (time warp of an island that wakes,
// invalidation of an entity's time-of-impact memories).

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Types/zvBaseTypes.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseHandlePair.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseListener.h>

#include <atomic>

class zvpBroadPhaseParallelFor;
class zvpConstraintOwner;
class zvpContactMgr;
class zvpContactMgrFactory;
class zvpEntity;
class zvpLinkedCollidable;
class zvpSimulationIsland;
class zvpWorld;
struct zvpAgentNnEntry;
struct zvpCollisionInput;
struct zvpProcessCollisionInput;

class zvpWorldAgentUtil
{
public:
    /// The collidable owning a handle; null (after the report) when its owner was never set.
    static zvpLinkedCollidable* collidableOf(const zvpTypedBroadPhaseHandle* handle);
    /// The new agent, or the existing one between the two; null when a quality or response type is out of range,
    /// or when the heap refuses the agent's memory (the contact manager made for it is then cleaned up).
    static zvpAgentNnEntry* addAgent(zvpLinkedCollidable* collA, zvpLinkedCollidable* collB,
                                     zvpProcessCollisionInput& input);
    /// The agent of the pair's collision quality (the input's quality info set for it); null when the two
    /// quality types call for no agent or are out of range.
    static zvpAgentNnEntry* addAgentWithQuality(zvpLinkedCollidable* collA, zvpLinkedCollidable* collB,
                                                zvpProcessCollisionInput& input);
    /// The agent addAgentWithQuality would add, found by reading alone.
    struct PlannedAgent
    {
        /// In the agent's order: the pair's, or swapped for the agent type.
        zvpLinkedCollidable* m_collidables[2];
        zvpSimulationIsland* m_island;
        /// The factory of the pair's response types, in the pair's order.
        zvpContactMgrFactory* m_factory;
        /// Null for addPlannedAgent to make; a caller may make it beforehand, on any thread when the
        /// factory allows.
        zvpContactMgr* m_contactMgr;
        int m_agentType;
        int m_qualityIndex;
    };
    enum PlanResult
    {
        PLAN_NO_AGENT,
        PLAN_AGENT,
        /// A report, an island merge or a transform shape: the pair takes addAgentWithQuality itself.
        PLAN_UNPLANNED
    };
    /// What addAgentWithQuality(collA, collB, input) would do; changes and reports nothing, so that threads
    /// plan many pairs at once.
    static PlanResult planAgentWithQuality(zvpLinkedCollidable* collA, zvpLinkedCollidable* collB,
                                           const zvpProcessCollisionInput& input, PlannedAgent& plan);
    /// The planned agent, added as addAgentWithQuality would add it, with the same settings left in input; null,
    /// with the plan's contact manager cleaned up, when the heap refuses the agent's memory.
    static zvpAgentNnEntry* addPlannedAgent(const PlannedAgent& plan, zvpProcessCollisionInput& input);
    /// addPlannedAgent on each plan in turn, for plans of one island, but the contact managers still to
    /// make are made first, in order; the collidables' records are written on the given threads (null: this
    /// one; see zvAgentNnMachine_CreateAgents) and the agents then made in order here. False, with no agent
    /// made, when the track cannot take the batch; the managers made by then stay in their plans for
    /// addPlannedAgent.
    static bool addPlannedAgents(PlannedAgent* plans, int numPlans, zvpProcessCollisionInput& input,
                                 zvpBroadPhaseParallelFor* parallelFor);
    /// The input a planned pair is created with: input with the pair's quality.
    static void setPlannedQuality(const PlannedAgent& plan, zvpProcessCollisionInput& input);
    /// Whether the pair's qualities and responses call for an agent, so that a null agent was a refusal.
    static bool wantsAgent(const zvpLinkedCollidable* collA, const zvpLinkedCollidable* collB,
                           const zvpProcessCollisionInput& input);

    /// True when the entry lies in the island's track of its kind.
    static bool islandHoldsAgent(zvpSimulationIsland* island, const zvpAgentNnEntry* entry);
    /// For an agent without pending time-of-impact events (the simulation's events are not here yet).
    static void removeAgentNoToiEvents(zvpAgentNnEntry* entry, zvpWorld* world);
    static ZV_FORCE_INLINE void removeAgentOnly(zvpAgentNnEntry* entry, zvpWorld* world)
    {
        removeAgentNoToiEvents(entry, world);
    }
    static ZV_FORCE_INLINE void removeAgent(zvpAgentNnEntry* entry, zvpWorld* world)
    {
        removeAgentNoToiEvents(entry, world);
    }
    /// Ends the contacts of two entities at once: their agent, when they have one in a world, goes under the
    /// world's critical-operation lock, and what was queued meanwhile runs.
    static void removeAgentBetween(zvpEntity* entityA, zvpEntity* entityB);

    /// Moves the time memories of every agent of the island from oldTime to newTime.
    static void warpTime(zvpSimulationIsland* island, zvReal oldTime, zvReal newTime, const zvpCollisionInput& input);
    /// The same with the world's collision input; nothing without one.
    static void warpTime(zvpSimulationIsland* island, zvReal oldTime, zvReal newTime, const zvpWorld* world);
    static void invalidateTim(zvpEntity* entity, const zvpCollisionInput& input);
};

/// Creates and destroys the agents of entity pairs the broadphase reports.
class zvpEntityEntityBroadPhaseListener : public zvReferencedObject, public zvpBroadPhaseListener
{
public:
    explicit zvpEntityEntityBroadPhaseListener(zvpWorld* world) : m_world(world) {}
    void addCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;
    void removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override;
    /// Asks again for the agents of the pairs awaiting one; the step calls it after its broadphase.
    void addAwaitingAgents();
    /// After a refused room on the list: a full filter check of the world, now or once the world is unlocked.
    void findLostAgents();
    /// The report of a pair that could not join the list.
    void reportLost();
    /// Takes off the list the pairs that have their agents, or that the filter or their qualities no longer
    /// give one; the others keep their order.
    void dropAwaitingDone();
    /// After a null agent for an overlapping pair: a pair that wants one waits for a later step, reported.
    void awaitAgent(const zvpTypedBroadPhaseHandlePair& pair);
    /// Takes the pair off the awaiting list, where it is.
    void forgetAwaiting(const zvpTypedBroadPhaseHandlePair& pair);

    zvpWorld* m_world;
    /// Overlapping pairs whose agent the heap refused: the broadphase reports a pair once, so these would
    /// otherwise pass through each other for as long as they overlap.
    zvArray<zvpTypedBroadPhaseHandlePair> m_awaitingAgents;
    /// Set when a refused pair could not join the list either: the next retry then checks every pair of
    /// the world, which finds it again.
    std::atomic<bool> m_awaitingLost{false};
};
