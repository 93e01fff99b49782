#pragma once

// Every tuning value of a world that is fixed when it is built. Filled from
// the constructor's defaults, optionally through a solver preset, and copied
// by the world's constructor; a reflected record, so it can also be stored
// and loaded.

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvClass;
class zvpCollisionFilter;
class zvpConvexListFilter;
class zvWorldMemoryAvailableWatchDog;

class zvpWorldCinfo : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpWorldCinfo)

    enum SolverType
    {
        SOLVER_TYPE_INVALID = 0,
        SOLVER_TYPE_2ITERS_SOFT = 1,
        SOLVER_TYPE_2ITERS_MEDIUM = 2,
        SOLVER_TYPE_2ITERS_HARD = 3,
        SOLVER_TYPE_4ITERS_SOFT = 4,
        SOLVER_TYPE_4ITERS_MEDIUM = 5,
        SOLVER_TYPE_4ITERS_HARD = 6,
        SOLVER_TYPE_8ITERS_SOFT = 7,
        SOLVER_TYPE_8ITERS_MEDIUM = 8,
        SOLVER_TYPE_8ITERS_HARD = 9,
        SOLVER_TYPE_MAX_ID = 10
    };

    enum SimulationType
    {
        SIMULATION_TYPE_INVALID = 0,
        SIMULATION_TYPE_DISCRETE = 1,
        SIMULATION_TYPE_CONTINUOUS = 2,
        SIMULATION_TYPE_MULTITHREADED = 3
    };

    enum ContactPointGeneration
    {
        CONTACT_POINT_ACCEPT_ALWAYS = 0,
        CONTACT_POINT_REJECT_DUBIOUS = 1,
        CONTACT_POINT_REJECT_MANY = 2
    };

    enum BroadPhaseType
    {
        BROADPHASE_TYPE_SAP = 0,
        BROADPHASE_TYPE_TREE = 1,
        BROADPHASE_TYPE_HYBRID = 2
    };

    enum BroadPhaseBorderBehaviour
    {
        BROADPHASE_BORDER_ASSERT = 0,
        BROADPHASE_BORDER_FIX_ENTITY = 1,
        BROADPHASE_BORDER_REMOVE_ENTITY = 2,
        BROADPHASE_BORDER_DO_NOTHING = 3
    };

    /// The largest counts a world is built from: a larger value (a damaged or hostile record) is reported
    /// once and the limit used. The pair buffers of m_broadPhaseQuerySize come from the stack allocator.
    static constexpr zvInt32 MAX_BROADPHASE_QUERY_SIZE = 1 << 16;
    static constexpr zvInt32 MAX_SOLVER_ITERATIONS = 256;
    static constexpr zvInt32 MAX_SOLVER_MICROSTEPS = 64;

    zvpWorldCinfo();
    /// Takes one more reference on each filter and the watchdog it holds.
    zvpWorldCinfo(const zvpWorldCinfo& other);
    zvpWorldCinfo& operator=(const zvpWorldCinfo&) = delete;
    /// Releases the watchdog, the convex list filter and the collision filter, in that order.
    ~zvpWorldCinfo() override;

    /// For a record loaded in place: every byte stays as loaded.
    explicit zvpWorldCinfo(zvFinishFlag) {}
    /// Repairs a just-loaded record (flag set) written before some members existed.
    void finishLoadedObject(int flag);

    const zvClass* getReflectedClass() const override;

    /// Tau, damping and iterations of a preset; outside 1..9 asserts and changes nothing.
    void setupSolverInfo(SolverType type);
    /// A cube of edge size about the origin, w lanes included.
    void setBroadPhaseWorldSize(zvReal size);

public:
    zvVector4f m_gravity;
    /// Capacity of the broadphase pair buffers; the update size is half of it.
    zvInt32 m_broadPhaseQuerySize;
    zvReal m_contactRestingVelocity;
    zvInt8 m_broadPhaseType;
    zvInt8 m_broadPhaseBorderBehaviour;
    zvBool m_mtPostponeAndSortBroadPhaseBorderCallbacks;
    zvAabb m_broadPhaseWorldAabb;
    /// Distance at which contact points are created, > 0.
    zvReal m_collisionTolerance;
    /// Null: the world uses a null filter.
    zvpCollisionFilter* m_collisionFilter;
    /// Null: the world uses the default convex list filter.
    zvpConvexListFilter* m_convexListFilter;
    /// Metres per second.
    zvReal m_expectedMaxLinearVelocity;
    zvInt32 m_sizeOfToiEventQueue;
    /// Seconds.
    zvReal m_expectedMinPsiDeltaTime;
    zvWorldMemoryAvailableWatchDog* m_memoryWatchDog;
    /// Must stay 0.
    zvInt32 m_broadPhaseNumMarkers;
    zvInt8 m_contactPointGeneration;
    zvBool m_allowToSkipConfirmedCallbacks;
    zvReal m_solverTau;
    zvReal m_solverDamp;
    zvInt32 m_solverIterations;
    zvInt32 m_solverMicrosteps;
    /// Stored squared in the world.
    zvReal m_maxConstraintViolation;
    zvBool m_forceCoherentConstraintOrderingInSolver;
    /// Welding angle thresholds, radians.
    zvReal m_snapCollisionToConvexEdgeThreshold;
    zvReal m_snapCollisionToConcaveEdgeThreshold;
    zvBool m_enableToiWeldRejection;
    zvBool m_enableDeprecatedWelding;
    zvReal m_iterativeLinearCastEarlyOutDistance;
    zvInt32 m_iterativeLinearCastMaxIterations;
    zvUint8 m_deactivationNumInactiveFramesSelectFlag0;
    zvUint8 m_deactivationNumInactiveFramesSelectFlag1;
    zvUint8 m_deactivationIntegrateCounter;
    zvBool m_shouldActivateOnRigidBodyTransformChange;
    /// Metres; scales the deactivation distance thresholds.
    zvReal m_deactivationReferenceDistance;
    zvReal m_toiCollisionResponseRotateNormal;
    zvBool m_useCompoundSpuElf;
    /// Job sizes, each > 0.
    zvInt32 m_maxSectorsPerMidphaseCollideTask;
    zvInt32 m_maxSectorsPerNarrowphaseCollideTask;
    zvBool m_processToisMultithreaded;
    zvInt32 m_maxEntriesPerToiMidphaseCollideTask;
    zvInt32 m_maxEntriesPerToiNarrowphaseCollideTask;
    zvInt32 m_maxNumToiCollisionPairsSinglethreaded;
    /// Each > 1.
    zvReal m_numToisTillAllowedPenetrationSimplifiedToi;
    zvReal m_numToisTillAllowedPenetrationToi;
    zvReal m_numToisTillAllowedPenetrationToiHigher;
    zvReal m_numToisTillAllowedPenetrationToiForced;
    zvBool m_enableDeactivation;
    zvInt8 m_simulationType;
    zvBool m_enableSimulationIslands;
    /// Islands below this are merged (multithreaded simulation only).
    zvUint32 m_minDesiredIslandSize;
    zvBool m_processActionsInSingleThread;
    zvBool m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob;
    zvReal m_frameMarkerPsiSnap;
    /// True makes the world create its collision-callback utility.
    zvBool m_fireCollisionCallbacks;
};

static_assert(sizeof(zvpWorldCinfo) == 256, "zvpWorldCinfo layout (64-bit): the three references take 8 bytes");

extern const zvClass zvpWorldCinfoClass;

/// Loader entry points: finishing restores the virtual table and repairs a just-loaded record.
void zvpWorldCinfo_finishCtor(void* object, int finishFlag);
void zvpWorldCinfo_cleanup(void* object);
