#pragma once

// The physics world: the simulation, the broadphase and its pair dispatcher,
// the collision dispatcher, filters and input, the simulation islands, the
// deferred operations, the listener arrays and extensions, and the solver
// tuning of every step. A world is built from a construction record; the
// simulation kinds reach it through process-wide creation slots.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Types/zvStepInfo.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfo.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpStepResult.h>

class zvCriticalSection;
class zvJobQueue;
class zvSemaphore;
class zvThreadPool;
class zvpCdBodyPairCollector;
class zvpCdPointCollector;
class zvpCollidable;
class zvpRayHitCollector;
struct zvpCollisionInput;
struct zvpLinearCastInput;
struct zvpWorldGetClosestPointsCommand;
struct zvpWorldLinearCastCommand;
struct zvpWorldRayCastCommand;
struct zvpWorldRayCastInput;
struct zvpWorldRayCastOutput;
class zvpAction;
class zvpBodyOperation;
class zvpConstraintData;
class zvpConstraintInstance;
class zvpEntity;
class zvpPhysicsSystem;
struct zvpWorldOperation;
namespace zvWorldOperation
{
    class UserCallback;
}
class zvAabb;
class zvJobQueue;
class zvThreadPool;
class zvpActionListener;
class zvpBroadPhase;
class zvpBroadPhaseBorder;
class zvpBroadPhaseBorderListener;
class zvpCollisionDispatcher;
class zvpCollisionFilter;
class zvpConstraintListener;
class zvpContactImpulseLimitBreachedListener;
class zvpContactListener;
class zvpConvexListFilter;
class zvpEntityEntityBroadPhaseListener;
class zvpEntityListener;
class zvpIslandActivationListener;
class zvpIslandPostCollideListener;
class zvpIslandPostIntegrateListener;
class zvpPhantom;
class zvpPhantomBroadPhaseListener;
class zvpPhantomListener;
class zvpRigidBody;
class zvpSimulation;
class zvpSimulationIsland;
class zvpTypedBroadPhaseDispatcher;
class zvpWorldDeletionListener;
class zvpWorldCinfo;
class zvpWorldExtension;
class zvpWorldMaintenanceMgr;
class zvpWorldOperationQueue;
class zvpWorldPostCollideListener;
class zvpWorldPostIntegrateListener;
class zvpWorldPostSimulationListener;
class zvWorldMemoryAvailableWatchDog;
struct zvpDebugInfoOnPendingOperationQueues;
struct zvpMtThreadStructure;
struct zvpProcessCollisionInput;
struct zvpViolatedConstraintArray;

enum zvpUpdateCollisionFilterOnWorldMode
{
    ZV_UPDATE_FILTER_ON_WORLD_FULL_CHECK = 0,
    ZV_UPDATE_FILTER_ON_WORLD_DISABLE_ENTITY_ENTITY_COLLISIONS_ONLY = 1
};

enum zvpUpdateCollectionFilterMode
{
    ZV_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS = 0,
    /// Re-runs the shape-collection filter inside every kept agent.
    ZV_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS = 1
};

/// Step times and the solver tuning the world hands every step.
struct zvpWorldDynamicsStepInfo
{
    zvStepInfo m_stepInfo;
    zvpSolverInfo m_solverInfo;
};

class zvpWorld : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpWorld)

    enum ReintegrationRecollideMode
    {
        RR_MODE_REINTEGRATE = 1,
        RR_MODE_RECOLLIDE_BROADPHASE = 2,
        RR_MODE_RECOLLIDE_NARROWPHASE = 4,
        RR_MODE_ALL = 7
    };

    enum MtAccessChecking
    {
        MT_ACCESS_CHECKING_ENABLED = 0,
        MT_ACCESS_CHECKING_DISABLED = 1
    };

    enum CachedAabbUpdate
    {
        SHIFT_BROADPHASE_UPDATE_ENTITY_AABBS = 0,
        SHIFT_BROADPHASE_IGNORE_ENTITY_AABBS = 1
    };

    /// The version callers pass to the constructor.
    static constexpr zvUint32 KIT_VERSION = 20140100;

    /// A world of empty arrays and no components, unlocked and unmarked, with
    /// its violated-constraint record; its caller fills in the components.
    zvpWorld();
    /// Gives zero-filled memory the world's virtual table and nothing else: the world is never stored, so
    /// no loaded world is finished.
    explicit zvpWorld(zvFinishFlag) {}
    /// The world the record describes: broadphase, dispatchers, filters,
    /// collision input, simulation, fixed island and fixed body. kitVersion is
    /// the version the caller was built against (KIT_VERSION).
    zvpWorld(const zvpWorldCinfo& info, zvUint32 kitVersion);
    /// Empties the world, then tells extensions and deletion listeners while
    /// broadphase, dispatcher and simulation still exist, then releases them.
    ~zvpWorld() override;

    /// Removes every phantom and every entity but the fixed body, then tells
    /// the deletion listeners once.
    void removeAll();

    /// One broadphase call and one agent pass for the whole array; uids follow
    /// array order. Queued while critical operations are locked.
    void addEntityBatch(zvpEntity* const* entities, int numEntities,
                        zvpEntityActivation activation = ZV_ENTITY_ACTIVATION_DO_ACTIVATE);
    void removeEntityBatch(zvpEntity* const* entities, int numEntities);
    /// The phantom-added listeners run before the phantoms enter the broadphase,
    /// the removed ones before they leave it. Queued while locked for phantoms.
    void addPhantomBatch(zvpPhantom* const* phantoms, int numPhantoms);
    void removePhantomBatch(zvpPhantom* const* phantoms, int numPhantoms);

    // The simulation kinds. Their classes fill these slots at start-up; a
    // world whose kind has no creation function reports it and runs without
    // a simulation.

    typedef zvpSimulation* (*CreateSimulationFunc)(zvpWorld* world);
    typedef void (*SimulationFunc)(zvpSimulation* simulation);
    typedef void (*SimulationRealFunc)(zvpSimulation* simulation, zvReal value);
    /// flags: the simulation's collision-information bits (1 time-of-impact events, 2 time memories, 4 boxes).
    typedef void (*SimulationEntitiesFunc)(zvpSimulation* simulation, zvpEntity** entities, int numEntities,
                                           zvpWorld* world, int flags);
    /// The simulation's clock; m_simulateUntilTime is -1 when unset.
    struct SimulationClock
    {
        zvReal m_currentTime;
        zvReal m_currentPsiTime;
        zvReal m_simulateUntilTime;
    };
    typedef void (*GetSimulationClockFunc)(const zvpSimulation* simulation, SimulationClock& clockOut);
    typedef void (*SetSimulationClockFunc)(zvpSimulation* simulation, const SimulationClock& clock);
    struct SimulationSlots
    {
        CreateSimulationFunc m_createDiscrete;
        CreateSimulationFunc m_createContinuous;
        CreateSimulationFunc m_createMultithreaded;
        /// Drops the world's reference.
        SimulationFunc m_release;
        SimulationRealFunc m_setFrameMarkerPsiSnap;
        /// Drops the pending time-of-impact events of entities leaving the world.
        SimulationEntitiesFunc m_removeToiEventsOfEntities;
        SimulationEntitiesFunc m_resetCollisionInformation;
        GetSimulationClockFunc m_getClock;
        SetSimulationClockFunc m_setClock;
        /// Shifts the queued time-of-impact events by the value.
        SimulationRealFunc m_warpTime;
    };
    static SimulationSlots s_simulationSlots;

    // Stepping. Every step operation returns the simulation's result; a world
    // without a simulation reports it and answers a failure before integration.

    /// One single-threaded step under the world lock.
    zvpStepResult stepDeltaTime(zvReal deltaTime);
    zvpStepResult integrate(zvReal physicsDeltaTime);
    zvpStepResult collide();
    zvpStepResult advanceTime();
    /// Multithreaded simulations only: the single-threaded start that posts the first jobs.
    zvpStepResult initMtStep(zvJobQueue* jobQueue, zvReal deltaTime);
    zvpStepResult stepMultithreaded(zvJobQueue* jobQueue, zvThreadPool* threadPool, zvReal deltaTime);
    zvpStepResult finishMtStep(zvJobQueue* jobQueue, zvThreadPool* threadPool);

    zvReal getCurrentTime() const;
    zvReal getCurrentPsiTime() const;
    /// The marker is the simulation's current time plus frameDeltaTime.
    void setFrameTimeMarker(zvReal frameDeltaTime);
    bool isSimulationAtMarker() const;
    bool isSimulationAtPsi() const;
    /// Wakes every entity whose broadphase box overlaps aabb; deferred while critical operations are locked.
    void activateRegion(const zvAabb& aabb);

    // Constraints, actions and physics systems. While critical operations are
    // locked the adds and removes are queued; a refused request is reported
    // and changes nothing.

    /// The constraint, or null when it was queued or refused. A null entity binds the world's fixed body.
    zvpConstraintInstance* addConstraint(zvpConstraintInstance* constraint);
    /// A new instance of the data over the two entities; the caller owns the creation reference.
    zvpConstraintInstance* createAndAddConstraintInstance(zvpEntity* entityA, zvpEntity* entityB,
                                                          zvpConstraintData* data);
    /// True when removed now; false when queued or refused (contact constraints belong to their agents).
    bool removeConstraint(zvpConstraintInstance* constraint);
    /// The action, or null when it was queued or refused. It joins the islands of its movable entities.
    zvpAction* addAction(zvpAction* action);
    void removeAction(zvpAction* action);
    void removeActionImmediately(zvpAction* action);
    /// Only for an action in this world changing its entities.
    void attachActionToEntity(zvpAction* action, zvpEntity* entity);
    void detachActionFromEntity(zvpAction* action, zvpEntity* entity);
    /// Bodies, phantoms, actions, then constraints; batches unless an entry is null.
    void addPhysicsSystem(const zvpPhysicsSystem* system);
    /// Constraints, actions, bodies, then phantoms.
    void removePhysicsSystem(const zvpPhysicsSystem* system);
    /// Appends an inactive system (fixed and sleeping content) when there is any, then an active one.
    void collectIntoPhysicsSystem(zvArray<zvpPhysicsSystem*>& systemsOut) const;
    /// Everything in one new system; the caller owns the creation reference.
    zvpPhysicsSystem* getWorldAsOneSystem() const;

    // Settings and maintenance.

    zvWorldMemoryAvailableWatchDog* getMemoryWatchDog() const;
    /// Takes a reference on the new watchdog before releasing the old one.
    void setMemoryWatchDog(zvWorldMemoryAvailableWatchDog* watchDog);
    /// The settings as a construction record; its referenced members reference the world's objects.
    void getCinfo(zvpWorldCinfo& infoOut) const;
    zvpBroadPhaseBorder* getBroadPhaseBorder() const;
    /// Deactivates and releases the old border, references the new one.
    void setBroadPhaseBorder(zvpBroadPhaseBorder* border);
    zvpBroadPhase* getBroadPhase() const;
    const zvArray<zvpPhantom*>& getPhantoms() const;
    void setGravity(const zvVector4f& gravity);
    /// Collides the entities again at the simulation's current PSI time, with extra contact points.
    void collideEntitiesAtCurrentTime(zvpEntity** entities, int numEntities);
    /// collideEntitiesAtCurrentTime for every active island, then every inactive one.
    void collideAllEntitiesAtCurrentTime();

    struct SolverMemoryRequirement
    {
        zvInt32 m_largestSize;
        zvInt32 m_totalSize;
        zvpSimulationIsland* m_largestIsland;
    };
    /// Settles the dirty islands, then sizes the solver buffer of every active island.
    void calcSolverMemoryRequirement(SolverMemoryRequirement& out);
    ZV_FORCE_INLINE void calcRequiredSolverBufferSize(SolverMemoryRequirement& out)
    {
        calcSolverMemoryRequirement(out);
    }

    zvpWorld(const zvpWorld&) = delete;
    zvpWorld& operator=(const zvpWorld&) = delete;

    // Access marks. Reads and writes of the world are bracketed by these; the
    // broadphase is marked with the world.

    /// Marks the world, then its broadphase, for reading (recursive mode, whatever the argument).
    void markForRead(zvMultiThreadCheck::ReadMode mode = zvMultiThreadCheck::RECURSIVE);
    void unmarkForRead();
    /// The world first, then its broadphase.
    void markForWrite();
    /// The broadphase first, then the world.
    void unmarkForWrite();
    /// The process-wide referenced-object lock, the write mark and the lock count.
    void lock();
    void unlock();

    void setMultithreadedAccessChecking(MtAccessChecking mode);
    MtAccessChecking getMultithreadedAccessChecking() const;

    /// Reports when the calling thread holds the write mark or the world is read-marked recursively.
    bool checkUnmarked() const;
    /// Reports unless the world is marked by the caller or the simulation is multithreaded.
    void checkMarkedOrMultithreaded() const;
    ZV_FORCE_INLINE void checkReadOnly() const { m_multiThreadCheck.accessCheck(zvMultiThreadCheck::ACCESS_RO); }
    ZV_FORCE_INLINE void checkReadWrite() const { m_multiThreadCheck.accessCheck(zvMultiThreadCheck::ACCESS_RW); }

    /// Only for a world with the constraint-modification section (the
    /// multithreaded simulation): the caller must hold the write mark or the
    /// island must be in a multithreaded collide job.
    void beginConstraintModification(zvpSimulationIsland* island) const;
    void endConstraintModification(zvpSimulationIsland* island) const;
    /// The same without the caller test, for the island code.
    void beginConstraintModificationUnchecked(zvpSimulationIsland* island) const;
    void endConstraintModificationUnchecked(zvpSimulationIsland* island) const;

    // Listener arrays: the world keeps no reference on its listeners. A
    // duplicate add reports and appends again; a remove nulls the slot, which
    // the callback passes compact.

    void addActionListener(zvpActionListener* listener);
    void removeActionListener(zvpActionListener* listener);
    void addEntityListener(zvpEntityListener* listener);
    void removeEntityListener(zvpEntityListener* listener);
    void addPhantomListener(zvpPhantomListener* listener);
    void removePhantomListener(zvpPhantomListener* listener);
    void addWorldConstraintListener(zvpConstraintListener* listener);
    void removeWorldConstraintListener(zvpConstraintListener* listener);
    void addWorldDeletionListener(zvpWorldDeletionListener* listener);
    void removeWorldDeletionListener(zvpWorldDeletionListener* listener);
    void addIslandActivationListener(zvpIslandActivationListener* listener);
    void removeIslandActivationListener(zvpIslandActivationListener* listener);
    void addWorldPostSimulationListener(zvpWorldPostSimulationListener* listener);
    void removeWorldPostSimulationListener(zvpWorldPostSimulationListener* listener);
    void addWorldPostIntegrateListener(zvpWorldPostIntegrateListener* listener);
    void removeWorldPostIntegrateListener(zvpWorldPostIntegrateListener* listener);
    void addWorldPostCollideListener(zvpWorldPostCollideListener* listener);
    void removeWorldPostCollideListener(zvpWorldPostCollideListener* listener);
    void addIslandPostIntegrateListener(zvpIslandPostIntegrateListener* listener);
    void removeIslandPostIntegrateListener(zvpIslandPostIntegrateListener* listener);
    void addIslandPostCollideListener(zvpIslandPostCollideListener* listener);
    void removeIslandPostCollideListener(zvpIslandPostCollideListener* listener);
    void addContactListener(zvpContactListener* listener);
    void removeContactListener(zvpContactListener* listener);
    void addContactImpulseLimitBreachedListener(zvpContactImpulseLimitBreachedListener* listener);
    void removeContactImpulseLimitBreachedListener(zvpContactImpulseLimitBreachedListener* listener);

    // Extensions: referenced by the world while added.

    /// The first extension of the id, or null; -1 is not an id.
    zvpWorldExtension* findWorldExtension(int id) const;
    void addWorldExtension(zvpWorldExtension* extension);
    /// Moves the last extension into the freed slot.
    void removeWorldExtension(zvpWorldExtension* extension);

    /// Tells the constraint listeners about the constraints the solver recorded
    /// as violated in the last step (the first 128), then empties the record.
    void fireViolatedConstraintCallbacks();
    ZV_FORCE_INLINE void processViolatedConstraints() { fireViolatedConstraintCallbacks(); }

    // Critical operations. While the lock count is above zero, structural
    // changes are queued and run in request order when it returns to zero.

    enum Result
    {
        POSTPONED = 0,
        DONE = 1
    };

    void lockCriticalOperations();
    void unlockCriticalOperations();
    bool areCriticalOperationsLocked() const;
    /// The phantom count goes from 0 to -1 and back; any other value is reported.
    void lockCriticalOperationsForPhantoms();
    void unlockCriticalOperationsForPhantoms();
    bool areCriticalOperationsLockedForPhantoms() const;
    /// Setting the value it already has is reported (and done).
    void allowCriticalOperations(bool allow);
    /// At lock count 0 and unblocked: the pending operations, then the body operations.
    void attemptToExecutePendingOperations();
    void unlockAndAttemptToExecutePendingOperations();
    void executePendingOperations();
    void executePendingBodyOperations();
    void queueOperation(const zvpWorldOperation& operation);
    void queueBodyOperation(zvpEntity* entity, zvpBodyOperation* operation, zvUint32 priority, zvUint32 hint);

    /// The entity, or null when the add was queued or refused.
    zvpEntity* addEntity(zvpEntity* entity, zvpEntityActivation activation = ZV_ENTITY_ACTIVATION_DO_ACTIVATE);
    Result removeEntity(zvpEntity* entity);
    /// The phantom, or null when the add was queued or refused.
    zvpPhantom* addPhantom(zvpPhantom* phantom);
    Result removePhantom(zvpPhantom* phantom);
    // Collision filter updates: agents and phantom overlaps are brought in
    // line with the filter's current answers. Queued while locked.

    /// The full check also creates agents for overlapping pairs that have none yet.
    void updateCollisionFilterOnEntity(zvpEntity* entity, zvpUpdateCollisionFilterOnEntityMode mode,
                                       zvpUpdateCollectionFilterMode collectionMode);
    void updateCollisionFilterOnPhantom(zvpPhantom* phantom, zvpUpdateCollectionFilterMode collectionMode);
    /// Runs no deferred operation until the whole world is done.
    void updateCollisionFilterOnWorld(zvpUpdateCollisionFilterOnWorldMode mode,
                                      zvpUpdateCollectionFilterMode collectionMode);
    /// Null installs a filter that lets everything collide; without updateNow
    /// the agents already there keep the old filter's answers.
    void setCollisionFilter(
        zvpCollisionFilter* filter, bool updateNow = true,
        zvpUpdateCollisionFilterOnWorldMode mode = ZV_UPDATE_FILTER_ON_WORLD_FULL_CHECK,
        zvpUpdateCollectionFilterMode collectionMode = ZV_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS);

    /// Creates an agent for the pair when the broadphase has it and the filter allows it.
    void updateCollisionFilterOnEntityPair(zvpEntity* entityA, zvpEntity* entityB);
    void reintegrateAndRecollideEntities(zvpEntity** entities, int numEntities, ReintegrationRecollideMode mode);
    /// Calls the callback with the user data now, or queued while locked.
    void queueCallback(zvWorldOperation::UserCallback* callback, zvUint32 userData);

    /// Points the entity and body seams (queue, activation, removal) at the world's operations.
    static void installWorldOperations();
    /// The runners of the deferred filter updates.
    static void installCollisionFilterOperations();
    static void installPhantomBatchOperations();
    /// The runners of the deferred constraint and action operations and the seams actions and constraints call.
    static void installConstraintOperations();

    /// The entity's removal: releaseReference false for an entity that is being destroyed.
    Result removeEntityImpl(zvpEntity* entity, bool releaseReference);

    // Queries through the broadphase, on the calling thread under a read mark.

    /// Every hit to the collector (which must be reset), through the world's filter.
    void castRay(const zvpWorldRayCastInput& input, zvpRayHitCollector& collector) const;
    /// The nearest hit into the output (which must be reset).
    void castRay(const zvpWorldRayCastInput& input, zvpWorldRayCastOutput& output) const;
    /// The collidable's shape swept to input.m_to; the collidable itself is never reported.
    void linearCast(const zvpCollidable* collidable, const zvpLinearCastInput& input,
                    zvpCdPointCollector& castCollector, zvpCdPointCollector* startPointCollector = ZV_NULL) const;
    /// Closest points within the input's tolerance against everything the world's filter lets the collidable meet.
    void getClosestPoints(const zvpCollidable* collidable, const zvpCollisionInput& input,
                          zvpCdPointCollector& collector) const;
    /// Overlapping pairs; stops once the collector sets its early-out flag.
    void getPenetrations(const zvpCollidable* collidable, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) const;

    // The same for arrays of commands, in jobs of the shared queue that the pool and the calling thread process;
    // each returns when every command is done. A batch that fails a check is reported and not cast.

    void castRayMt(zvpWorldRayCastCommand* commands, int numCommands, zvJobQueue* jobQueue, zvThreadPool* threadPool,
                   zvSemaphore* semaphore, int numCommandsPerJob = 32) const;
    void linearCastMt(zvpWorldLinearCastCommand* commands, int numCommands, zvJobQueue* jobQueue,
                      zvThreadPool* threadPool, zvSemaphore* semaphore, int numCommandsPerJob = 32) const;
    void getClosestPointsMt(zvpWorldGetClosestPointsCommand* commands, int numCommands, zvJobQueue* jobQueue,
                            zvThreadPool* threadPool, zvSemaphore* semaphore, int numCommandsPerJob = 32) const;

    /// Moves the broadphase (not the bodies) by what its grid allows of the request, and the world's record of
    /// it with it. Not from inside a callback: while critical operations are locked it reports and shifts nothing.
    void shiftBroadPhase(const zvVector4f& shiftDistance, zvVector4f& effectiveShiftDistanceOut,
                         CachedAabbUpdate updateMode);

public:
    zvpSimulation* m_simulation;
    zvVector4f m_gravity;
    zvpSimulationIsland* m_fixedIsland;
    zvpRigidBody* m_fixedRigidBody;
    zvArray<zvpSimulationIsland*> m_activeSimulationIslands;
    zvArray<zvpSimulationIsland*> m_inactiveSimulationIslands;
    zvArray<zvpSimulationIsland*> m_dirtySimulationIslands;
    zvpWorldMaintenanceMgr* m_maintenanceMgr;
    zvWorldMemoryAvailableWatchDog* m_memoryWatchDog;
    zvBool m_assertOnRunningOutOfSolverMemory;
    zvInt8 m_broadPhaseType;
    zvpBroadPhase* m_broadPhase;
    zvpTypedBroadPhaseDispatcher* m_broadPhaseDispatcher;
    zvpPhantomBroadPhaseListener* m_phantomBroadPhaseListener;
    zvpEntityEntityBroadPhaseListener* m_entityEntityBroadPhaseListener;
    zvpBroadPhaseBorderListener* m_broadPhaseBorderListener;
    zvpMtThreadStructure* m_multithreadedSimulationJobData;
    zvpProcessCollisionInput* m_collisionInput;
    zvpCollisionFilter* m_collisionFilter;
    zvpCollisionDispatcher* m_collisionDispatcher;
    zvpConvexListFilter* m_convexListFilter;
    zvpWorldOperationQueue* m_pendingOperations;
    zvInt32 m_pendingOperationsCount;
    zvInt32 m_pendingBodyOperationsCount;
    zvInt32 m_criticalOperationsLockCount;
    zvInt32 m_criticalOperationsLockCountForPhantoms;
    zvBool m_blockExecutingPendingOperations;
    zvBool m_criticalOperationsAllowed;
    zvpDebugInfoOnPendingOperationQueues* m_pendingOperationQueues;
    zvInt32 m_pendingOperationQueueCount;
    mutable zvMultiThreadCheck m_multiThreadCheck;
    zvBool m_processActionsInSingleThread;
    zvBool m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob;
    zvUint32 m_minDesiredIslandSize;
    /// Only with the multithreaded simulation.
    zvCriticalSection* m_modifyConstraintCriticalSection;
    /// Depth of lock().
    zvInt32 m_isLocked;
    zvCriticalSection* m_islandDirtyListCriticalSection;
    /// Guards world-object property changes; only with the multithreaded simulation.
    zvCriticalSection* m_propertyMasterLock;
    zvBool m_wantSimulationIslands;
    zvReal m_snapCollisionToConvexEdgeThreshold;
    zvReal m_snapCollisionToConcaveEdgeThreshold;
    zvBool m_enableToiWeldRejection;
    zvBool m_wantDeactivation;
    zvBool m_shouldActivateOnRigidBodyTransformChange;
    zvReal m_deactivationReferenceDistance;
    zvReal m_toiCollisionResponseRotateNormal;
    zvInt32 m_maxSectorsPerMidphaseCollideTask;
    zvInt32 m_maxSectorsPerNarrowphaseCollideTask;
    zvBool m_processToisMultithreaded;
    zvInt32 m_maxEntriesPerToiMidphaseCollideTask;
    zvInt32 m_maxEntriesPerToiNarrowphaseCollideTask;
    zvInt32 m_maxNumToiCollisionPairsSinglethreaded;
    /// A zvpWorldCinfo::SimulationType.
    zvInt32 m_simulationType;
    zvReal m_numToisTillAllowedPenetrationSimplifiedToi;
    zvReal m_numToisTillAllowedPenetrationToi;
    zvReal m_numToisTillAllowedPenetrationToiHigher;
    zvReal m_numToisTillAllowedPenetrationToiForced;
    zvUint32 m_lastEntityUid;
    /// No world operation sets or reads it.
    zvUint32 m_lastIslandUid;
    zvUint32 m_lastConstraintUid;
    zvArray<zvpPhantom*> m_phantoms;
    zvArray<zvpActionListener*> m_actionListeners;
    zvArray<zvpEntityListener*> m_entityListeners;
    zvArray<zvpPhantomListener*> m_phantomListeners;
    zvArray<zvpConstraintListener*> m_constraintListeners;
    zvArray<zvpWorldDeletionListener*> m_worldDeletionListeners;
    zvArray<zvpIslandActivationListener*> m_islandActivationListeners;
    zvArray<zvpWorldPostSimulationListener*> m_worldPostSimulationListeners;
    zvArray<zvpWorldPostIntegrateListener*> m_worldPostIntegrateListeners;
    zvArray<zvpWorldPostCollideListener*> m_worldPostCollideListeners;
    zvArray<zvpIslandPostIntegrateListener*> m_islandPostIntegrateListeners;
    zvArray<zvpIslandPostCollideListener*> m_islandPostCollideListeners;
    zvArray<zvpContactListener*> m_contactListeners;
    zvArray<zvpContactImpulseLimitBreachedListener*> m_contactImpulseLimitBreachedListeners;
    zvArray<zvpWorldExtension*> m_worldExtensions;
    zvpViolatedConstraintArray* m_violatedConstraintArray;
    zvpBroadPhaseBorder* m_broadPhaseBorder;
    /// An optional world of breakable objects; none is used here.
    void* m_destructionWorld;
    /// No world operation sets or reads it.
    void* m_npWorld;
    // Not reflected from here on.
    zvpWorldDynamicsStepInfo m_dynamicsStepInfo;
    zvVector4f m_broadPhaseExtents[2];
    zvInt32 m_broadPhaseNumMarkers;
    zvInt32 m_sizeOfToiEventQueue;
    zvInt32 m_broadPhaseQuerySize;
    /// Half the query size, truncated.
    zvInt32 m_broadPhaseUpdateSize;
    zvInt8 m_contactPointGeneration;
    zvBool m_useCompoundSpuElf;
    /// The deactivation round the bodies' inactive-frame counters are updated under.
    zvUint8 m_deactivationNumInactiveFramesSelectFlag0;
    zvUint8 m_deactivationNumInactiveFramesSelectFlag1;
    zvUint8 m_deactivationIntegrateCounter;
};
