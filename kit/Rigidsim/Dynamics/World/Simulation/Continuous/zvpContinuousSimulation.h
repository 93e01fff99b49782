#pragma once

// The continuous simulation: the discrete step, plus agents of time-of-impact
// qualities that report the earliest impact inside the step. Each report is a
// queued event; advancing time handles the events in time order before the
// next synchronisation instant, so fast bodies stop at what they hit.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/ToiResourceMgr/zvpToiResourceMgr.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpToiEvent.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>

#include <atomic>

struct zvAabbUint32;
class zvOptionalComponent;
class zvpBroadPhaseHandle;
class zvpBroadPhaseHandlePair;
class zvpConstraintInstance;
struct zvpCollisionQualityInfo;
struct zvpConstraintSchemaInfo;
struct zvpConstraintSolverResources;

/// A body's part in one local impact solve (one byte per entity of the island).
enum zvpToiEntityState : zvUint8
{
    ZV_TOI_ENTITY_STATE_UNTOUCHED = 0,
    ZV_TOI_ENTITY_STATE_TRANSFORM_UPDATED = 1,
    ZV_TOI_ENTITY_STATE_TOUCHED = 2,
    ZV_TOI_ENTITY_STATE_PENDING_FLAG = 4,
    ZV_TOI_ENTITY_STATE_MANIFOLD_UPDATED = 8,
    ZV_TOI_ENTITY_STATE_ACTIVE = 16
};

class zvpContinuousSimulation : public zvpSimulation
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpContinuousSimulation)

    enum CollisionQualityOverride : zvInt32
    {
        COLLISION_QUALITY_OVERRIDE_NONE = 0,
        DISABLE_TOI = 1,
        DISABLE_TOI_AND_EXPAND_MANIFOLD = 2
    };

    /// The collidable quality whose impacts freeze the body instead of solving.
    static constexpr int ZV_COLLIDABLE_QUALITY_DEBRIS_SIMPLE_TOI = 3;

    typedef zvPointerMap<zvUint32, zvpEntity*> EntitySet;

    explicit zvpContinuousSimulation(zvpWorld* world);
    ~zvpContinuousSimulation() override;

    zvpStepResult advanceTime() override;
    void resetCollisionInformation(zvpEntity** entities, int numEntities, zvpWorld* world, int resetInfo) override;
    void checkNoCollisionInformationForEntities(zvpEntity** entities, int numEntities, zvpWorld* world) override;
    void removeAgentCollisionInformation(zvpAgentNnEntry* agent) override;
    void checkNoAgentCollisionInformation(zvpAgentNnEntry* agent) override;
    void reintegrateAndRecollide(zvpEntity** entities, int numEntities, zvpWorld* world, int mode) override;
    void collideWithStepInfo(const zvStepInfo& stepInfo) override;
    void warpTime(zvReal warpDeltaTime) override;
    virtual void collideIslandEntitiesContinuous(zvpEntity** entities, int numEntities,
                                                 const zvpProcessCollisionInput& input, EntitySet& psiSet);
    virtual void recollideEntitiesAtPsi(const zvpProcessCollisionInput& input, EntitySet& psiSet);
    virtual void handleToi(zvpWorld* world, zvpToiEvent& event, zvReal physicsDeltaTime, zvReal rotateNormal);

    zvpStepResult advanceTimeInternal();

    // Event queue

    void addToiEvent(const zvpProcessCollisionOutput& output, const zvpAgentNnEntry& entry);
    zvpStepResult handleToiEvents(zvReal timeLimit);
    void handleSimpleToi(zvpWorld* world, zvpToiEvent& event, zvReal physicsDeltaTime, zvReal rotateNormal);
    void deleteToiEventsForActiveEntitiesInIsland(const zvpSimulationIsland* island, const zvUint8* entityStates,
                                                  zvArray<zvpToiEvent>& toiEvents);
    void removeToiEventsOfEntities(zvpEntity** entities, int numEntities);
    void removeToiEventsOfEntity(zvpEntity* entity);
    /// The island the event's constraint lives in: the first body's, or the second's when the first is fixed.
    static zvpSimulationIsland* getIslandOfEvent(const zvpToiEvent& event);
    /// The agent's own quality info; an index above 7 is reported and clamped.
    static const zvpCollisionQualityInfo* getAgentQuality(const zvpProcessCollisionInput& input,
                                                          const zvpAgentNnEntry* entry);
    /// The quality an entry collides with under an override: its own, the PSI quality, or expanded manifolds
    /// (characters keep theirs); an unknown override is reported and gives its own.
    static const zvpCollisionQualityInfo* getOverriddenQuality(const zvpProcessCollisionInput& input,
                                                               const zvpAgentNnEntry* entry,
                                                               CollisionQualityOverride qualityOverride);
    /// The island all entities share, with the checks of an island's continuous collision (world read-only
    /// and its critical operations locked, one island for all); null for no entities.
    static zvpSimulationIsland* checkCommonIsland(zvpEntity** entities, int numEntities);
    /// Puts entity into psiSet once, holding a reference.
    static void addToPsiSet(EntitySet& psiSet, zvpEntity* entity);

    /// The local solve around one full impact; on success activeEntities holds the bodies to collide again.
    zvResult solveToiLocally(const zvpToiResources& resources, zvpConstraintSolverResources& solverResources,
                             zvpToiEvent& event, zvpWorld* world, zvArray<zvpEntity*>& activeEntities,
                             zvUint8* entityStates, zvReal rotateNormal);
    /// Moves the statuses from first on whose free body must be activated (or already is pending) before first;
    /// toBeActivated receives the bodies newly found violating.
    void gatherConstraintsToCheck(zvpConstraintSolverResources& solverResources, const zvpProcessCollisionInput& input,
                                  zvArray<zvpConstraintSchemaInfo>& statuses, int& first, int minPriority,
                                  zvUint8* entityStates, const zvArray<zvpEntity*>& touchedEntities,
                                  zvArray<zvpEntity*>& toBeActivated);
    /// The manifolds of the bodies at time, then their constraints to bodies that are not active yet.
    void activateEntities(const zvpProcessCollisionInput& input, int minPriority, zvReal time,
                          const zvArray<zvpEntity*>& toBeActivated, zvUint8* entityStates,
                          zvArray<zvpEntity*>& newTouchedEntities,
                          zvArray<zvpConstraintInstance*>& newTouchedConstraints);
    void collectAgentsForManifoldUpdate(zvpEntity* entity, int minPriority, zvReal time, zvUint8* entityStates,
                                        zvArray<zvpAgentNnEntry*>& agents);
    /// The row whose approach over deltaTime goes deepest past the constraint quality's threshold, or -1.
    static int findViolatingContact(zvReal deltaTime, const zvpConstraintSchemaInfo& status,
                                    const zvReal* toiVelocities, int numVelocities,
                                    const zvpProcessCollisionInput& input);
    static void moveFixedConstraintsToFront(zvArray<zvpConstraintSchemaInfo>& statuses, int& first, int numAtTheEnd);
    static void moveActiveConstraintsToFront(zvArray<zvpConstraintSchemaInfo>& statuses, int& first,
                                             zvUint8* entityStates);
    /// False when a forced-priority constraint is still violated; with a list, every such one is appended.
    static bool collectViolations(zvpConstraintSolverResources& solverResources,
                                  const zvArray<zvpConstraintSchemaInfo>& statuses,
                                  const zvpProcessCollisionInput& input,
                                  zvArray<zvpToiResourceMgr::ConstraintViolationInfo>* violations);
    static void writeVelocitiesToAccumulators(zvpConstraintSolverResources& solverResources,
                                              const zvArray<zvpEntity*>& entities);
    /// Bodies that took part without becoming active: back at the step end with their solved velocities.
    static void writeBackTouchedEntities(zvpSimulationIsland* island, zvUint8* entityStates,
                                         zvpConstraintSolverResources& solverResources);
    /// Every body of the island back at time and at rest until the synchronisation instant; all become active.
    void backstepEntities(zvReal time, zvpSimulationIsland* island, zvUint8* entityStates,
                          zvArray<zvpEntity*>& activeEntities);

    // Detection

    void broadPhase(zvpEntity** entities, int numEntities, zvpWorld* world, zvArray<zvpBroadPhaseHandlePair>& newPairs,
                    zvArray<zvpBroadPhaseHandlePair>& removedPairs);
    /// The broadphase's update of the given boxes under its lock; the pairs it reports go into the arrays.
    virtual void updateBroadPhase(zvpBroadPhaseHandle** handles, const zvAabbUint32* aabbs, int numHandles,
                                  zvArray<zvpBroadPhaseHandlePair>& newPairs,
                                  zvArray<zvpBroadPhaseHandlePair>& removedPairs);
    void collideEntitiesBroadPhaseContinuous(zvpEntity** entities, int numEntities, zvpWorld* world,
                                             const std::atomic<zvUint8>* exportDone);
    void narrowPhase(zvpSimulationIsland* island, const zvpProcessCollisionInput& input);
    static void processAgentWithToi(zvpSimulation* simulation, zvpAgentNnEntry* entry,
                                    const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output);
    void collideEntitiesNarrowPhaseContinuous(zvpEntity** entities, int numEntities,
                                              const zvpProcessCollisionInput& input);
    void narrowPhaseToi(zvpAgentNnEntry** entries, int numEntries, const zvpProcessCollisionInput& input,
                        zvpSimulationIsland* island, CollisionQualityOverride qualityOverride);
    void collideEntitiesOfOneIslandContinuous_toiOnly(zvpEntity** entities, int numEntities, zvpWorld* world,
                                                      const zvpProcessCollisionInput& input, EntitySet& psiSet);

    /// Runs one agent with the given quality info and its own continuous setting; queues the impact it
    /// reports. False when the process ran out of memory.
    bool runAgentWithToi(zvpAgentNnEntry* entry, const zvpProcessCollisionInput& input,
                         zvpProcessCollisionOutput& output, const zvpCollisionQualityInfo* quality, zvUint32 startId,
                         const char* startText, zvUint32 currentId);

public:
    zvArray<zvpToiEvent> m_toiEvents;
    EntitySet m_entitiesNeedingPsiCollisionDetection;
    zvpToiResourceMgr* m_toiResourceMgr;
    zvInt32 m_toiCount;
};

/// The continuous simulation's factory: the object from the calling thread's heap, null when refused.
zvpSimulation* zvpContinuousSimulation_createForWorld(zvpWorld* world);
/// The "zvpContinuousSimulation" component: when requested, its factory fills the world's continuous slot.
zvOptionalComponent& zvpContinuousSimulation_registerComponent();
