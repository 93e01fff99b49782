#pragma once

// The discrete simulation of a world: one physics step in three phases
// (integrate, collide, advance time) with the step's time bookkeeping, and
// the entity-level collide, reset and re-integrate operations the world and
// the other simulations use. A phase that runs out of memory records itself
// and the next step resumes there.

#include <Common/Base/Math/Types/zvStepInfo.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpStepResult.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

class zvOptionalComponent;
class zvJobQueue;
class zvThreadPool;
class zvpConstraintQueryIn;
class zvpEntity;
class zvpSimulationIsland;
struct zvpAgentNnEntry;
struct zvpProcessCollisionInput;
struct zvpProcessCollisionOutput;
struct zvpMultithreadConfig;
struct zvpToiEvent;

class zvpSimulation : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSimulation)

    enum LastProcessingStep
    {
        INTEGRATE = 0,
        COLLIDE = 1
    };
    enum FindContacts
    {
        FIND_CONTACTS_DEFAULT = 0,
        FIND_CONTACTS_EXTRA = 1
    };
    enum ResetCollisionInformation
    {
        RESET_TOI = 1,
        RESET_TIM = 2,
        RESET_AABB = 4,
        RESET_ALL = 7
    };

    /// Called once per agent by processAgentsOfEntities.
    typedef void (*AgentCallback)(zvpSimulation* simulation, zvpAgentNnEntry* entry,
                                  const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output);

    /// The world memory utility's parts the step hands memory failures to; until the world supplies them
    /// they may be left null (no recovery, no retry of the memory check).
    struct MemoryHooks
    {
        /// Frees memory through the watchdog and runs the failed phases again.
        void (*m_recoverFromStepFailure)(zvpWorld* world) = ZV_NULL;
        /// Frees memory and splits the largest island until its solver buffer fits.
        void (*m_checkMemoryForIntegration)(zvpWorld* world) = ZV_NULL;
        /// The full collision filter update the resumed collide starts with.
        void (*m_updateCollisionFilterOnWorld)(zvpWorld* world) = ZV_NULL;
    };
    static MemoryHooks s_memoryHooks;

    explicit zvpSimulation(zvpWorld* world);
    /// For a simulation loaded in place: every byte stays as loaded.
    explicit zvpSimulation(zvFinishFlag) {}
    ~zvpSimulation() override;

    virtual zvpStepResult stepDeltaTime(zvReal deltaTime);
    virtual zvpStepResult integrate(zvReal deltaTime);
    virtual zvpStepResult collide();
    virtual zvpStepResult advanceTime();
    virtual zvpStepResult stepBeginSt(zvJobQueue* jobQueue, zvReal deltaTime);
    virtual zvpStepResult finishMtStep(zvJobQueue* jobQueue, zvThreadPool* threadPool);
    virtual void getMultithreadConfig(zvpMultithreadConfig& config);
    virtual void setMultithreadConfig(const zvpMultithreadConfig& config, zvJobQueue* queue);
    virtual void collideEntitiesDiscrete(zvpEntity** entities, int numEntities, zvpWorld* world,
                                         const zvStepInfo& stepInfo, FindContacts findExtraContacts);
    virtual void resetCollisionInformation(zvpEntity** entities, int numEntities, zvpWorld* world, int resetInfo);
    virtual void checkNoCollisionInformationForEntities(zvpEntity** entities, int numEntities, zvpWorld* world);
    virtual void removeAgentCollisionInformation(zvpAgentNnEntry* agent);
    virtual void checkNoAgentCollisionInformation(zvpAgentNnEntry* agent);
    virtual void reintegrateAndRecollide(zvpEntity** entities, int numEntities, zvpWorld* world, int mode);
    virtual void collideWithStepInfo(const zvStepInfo& stepInfo);
    virtual void warpTime(zvReal warpDeltaTime);

    ZV_FORCE_INLINE bool isSimulationAtPsi() const { return m_currentPsiTime == m_currentTime; }
    ZV_FORCE_INLINE bool isSimulationAtMarker() const { return m_currentTime == m_simulateUntilTime; }
    void setFrameTimeMarker(zvReal frameDeltaTime);
    zvReal getSimulateUntilTime() const;
    /// Asserts a usable delta time and warns when it shrank by more than a factor of 4.
    void checkDeltaTime(zvReal deltaTime);

    ZV_FORCE_INLINE zvReal getCurrentTime() const { return m_currentTime; }
    ZV_FORCE_INLINE zvReal getCurrentPsiTime() const { return m_currentPsiTime; }
    ZV_FORCE_INLINE zvReal getPhysicsDeltaTime() const { return m_physicsDeltaTime; }
    ZV_FORCE_INLINE zvpStepResult getPreviousStepResult() const { return zvpStepResult(m_previousStepResult); }

    /// The collide phase after a memory failure: a full filter update, then the failed interval again.
    zvpStepResult reCollideAfterStepFailure();

    // The working operations of the phases.

    zvpStepResult integrateInternal(const zvStepInfo& stepInfo);
    void applyActions();
    void integrateIsland(zvpSimulationIsland* island, const zvpWorldDynamicsStepInfo& stepInfo,
                         zvpConstraintQueryIn& queryIn);
    void collideIslandNarrowPhase(zvpSimulationIsland* island, const zvpProcessCollisionInput& input);
    void collideEntitiesBroadPhaseDiscrete(zvpEntity** entities, int numEntities, zvpWorld* world);
    void collideEntitiesNarrowPhaseDiscrete(zvpEntity** entities, int numEntities,
                                            const zvpProcessCollisionInput& input, FindContacts findExtraContacts);
    void processAgentsOfEntities(zvpEntity** entities, int numEntities, const zvpProcessCollisionInput& input,
                                 AgentCallback callback, FindContacts findExtraContacts);
    /// The entry processed again with the entity turned three ways about its centre of mass and a wider
    /// tolerance, then once more in its own pose, so that contacts it is about to make are found now.
    void searchExtraContacts(zvpEntity* entity, zvpAgentNnEntry* entry, const zvpProcessCollisionInput& input,
                             AgentCallback callback, zvpProcessCollisionOutput& output);
    static void processAgentCollideDiscrete(zvpSimulation* simulation, zvpAgentNnEntry* entry,
                                            const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output);
    static void processAgentResetTim(zvpSimulation* simulation, zvpAgentNnEntry* entry,
                                     const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output);

    /// One phase of the collide for one island.
    typedef void (*IslandPhase)(zvpSimulation* simulation, zvpSimulationIsland* island);
    /// The collide of every active island: the step info stored, the broadphase of all islands, then the
    /// narrow phase island by island with the post-collide callbacks; stops when memory runs out.
    void collideActiveIslands(const zvStepInfo& stepInfo, IslandPhase broadPhase, IslandPhase narrowPhase);

    /// The largest solver buffer one active island needs, after the dirty islands were settled.
    static int calcLargestSolverBufferSize(zvpWorld* world);

    /// The single-contact response to a confirmed time of impact; lists the bodies whose new velocity
    /// must be followed from the impact on.
    static void toiCollisionResponse(zvpWorld* world, zvpToiEvent& event, zvReal rotateNormal,
                                     zvArray<zvpEntity*>& toBeActivated);

public:
    zvUint32 m_determinismCheckFrameCounter;
    zvpWorld* m_world;
    zvUint8 m_lastProcessingStep;
    zvReal m_currentTime;
    zvReal m_currentPsiTime;
    zvReal m_physicsDeltaTime;
    mutable zvReal m_simulateUntilTime;
    zvReal m_frameMarkerPsiSnap;
    zvUint32 m_previousStepResult;
};

/// The discrete simulation's factory: the object from the calling thread's heap, null when refused.
zvpSimulation* zvpSimulation_createForWorld(zvpWorld* world);

/// The "zvpSimulation" component: when requested, its factory fills the world's discrete-simulation slot.
zvOptionalComponent& zvpSimulation_registerComponent();
