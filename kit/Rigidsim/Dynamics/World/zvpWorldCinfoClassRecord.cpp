// Class record of the world construction record and of the watchdog it references.

#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Dynamics/World/Memory/zvWorldMemoryAvailableWatchDog.h>

#include <bit>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvpWorldCinfo C;

    constexpr zvClassEnum::Item s_solverTypeItems[] = {
        ZV_ENUM_ITEM(C, SOLVER_TYPE_INVALID),       ZV_ENUM_ITEM(C, SOLVER_TYPE_2ITERS_SOFT),
        ZV_ENUM_ITEM(C, SOLVER_TYPE_2ITERS_MEDIUM), ZV_ENUM_ITEM(C, SOLVER_TYPE_2ITERS_HARD),
        ZV_ENUM_ITEM(C, SOLVER_TYPE_4ITERS_SOFT),   ZV_ENUM_ITEM(C, SOLVER_TYPE_4ITERS_MEDIUM),
        ZV_ENUM_ITEM(C, SOLVER_TYPE_4ITERS_HARD),   ZV_ENUM_ITEM(C, SOLVER_TYPE_8ITERS_SOFT),
        ZV_ENUM_ITEM(C, SOLVER_TYPE_8ITERS_MEDIUM), ZV_ENUM_ITEM(C, SOLVER_TYPE_8ITERS_HARD),
        ZV_ENUM_ITEM(C, SOLVER_TYPE_MAX_ID),
    };
    constexpr zvClassEnum::Item s_simulationTypeItems[] = {
        ZV_ENUM_ITEM(C, SIMULATION_TYPE_INVALID),
        ZV_ENUM_ITEM(C, SIMULATION_TYPE_DISCRETE),
        ZV_ENUM_ITEM(C, SIMULATION_TYPE_CONTINUOUS),
        ZV_ENUM_ITEM(C, SIMULATION_TYPE_MULTITHREADED),
    };
    constexpr zvClassEnum::Item s_contactPointGenerationItems[] = {
        ZV_ENUM_ITEM(C, CONTACT_POINT_ACCEPT_ALWAYS),
        ZV_ENUM_ITEM(C, CONTACT_POINT_REJECT_DUBIOUS),
        ZV_ENUM_ITEM(C, CONTACT_POINT_REJECT_MANY),
    };
    constexpr zvClassEnum::Item s_broadPhaseTypeItems[] = {
        ZV_ENUM_ITEM(C, BROADPHASE_TYPE_SAP),
        ZV_ENUM_ITEM(C, BROADPHASE_TYPE_TREE),
        ZV_ENUM_ITEM(C, BROADPHASE_TYPE_HYBRID),
    };
    constexpr zvClassEnum::Item s_borderBehaviourItems[] = {
        ZV_ENUM_ITEM(C, BROADPHASE_BORDER_ASSERT),
        ZV_ENUM_ITEM(C, BROADPHASE_BORDER_FIX_ENTITY),
        ZV_ENUM_ITEM(C, BROADPHASE_BORDER_REMOVE_ENTITY),
        ZV_ENUM_ITEM(C, BROADPHASE_BORDER_DO_NOTHING),
    };
    constexpr zvClassEnum s_enums[] = {
        {"SolverType", ZVP_TABLE(s_solverTypeItems), ZV_NULL, 0},
        {"SimulationType", ZVP_TABLE(s_simulationTypeItems), ZV_NULL, 0},
        {"ContactPointGeneration", ZVP_TABLE(s_contactPointGenerationItems), ZV_NULL, 0},
        {"BroadPhaseType", ZVP_TABLE(s_broadPhaseTypeItems), ZV_NULL, 0},
        {"BroadPhaseBorderBehaviour", ZVP_TABLE(s_borderBehaviourItems), ZV_NULL, 0},
    };
    constexpr const zvClassEnum& SIMULATION_TYPE = s_enums[1];
    constexpr const zvClassEnum& CONTACT_POINT_GENERATION = s_enums[2];
    constexpr const zvClassEnum& BROAD_PHASE_TYPE = s_enums[3];
    constexpr const zvClassEnum& BORDER_BEHAVIOUR = s_enums[4];

    constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_gravity, VECTOR4, VOID),
        ZV_MEMBER(C, m_broadPhaseQuerySize, INT32, VOID),
        ZV_MEMBER(C, m_contactRestingVelocity, REAL, VOID),
        ZV_MEMBER(C, m_broadPhaseType, ENUM, INT8, ZV_NULL, &(BROAD_PHASE_TYPE)),
        ZV_MEMBER(C, m_broadPhaseBorderBehaviour, ENUM, INT8, ZV_NULL, &(BORDER_BEHAVIOUR)),
        ZV_MEMBER(C, m_mtPostponeAndSortBroadPhaseBorderCallbacks, BOOL, VOID),
        ZV_MEMBER(C, m_broadPhaseWorldAabb, STRUCT, VOID, &zvAabbClass),
        ZV_MEMBER(C, m_collisionTolerance, REAL, VOID),
        ZV_MEMBER(C, m_collisionFilter, POINTER, STRUCT, &zvpCollisionFilterClass),
        ZV_MEMBER(C, m_convexListFilter, POINTER, STRUCT, &zvpConvexListFilterClass),
        ZV_MEMBER(C, m_expectedMaxLinearVelocity, REAL, VOID),
        ZV_MEMBER(C, m_sizeOfToiEventQueue, INT32, VOID),
        ZV_MEMBER(C, m_expectedMinPsiDeltaTime, REAL, VOID),
        ZV_MEMBER(C, m_memoryWatchDog, POINTER, STRUCT, &zvWorldMemoryAvailableWatchDogClass),
        ZV_MEMBER(C, m_broadPhaseNumMarkers, INT32, VOID),
        ZV_MEMBER(C, m_contactPointGeneration, ENUM, INT8, ZV_NULL, &(CONTACT_POINT_GENERATION)),
        ZV_MEMBER(C, m_allowToSkipConfirmedCallbacks, BOOL, VOID),
        ZV_MEMBER(C, m_solverTau, REAL, VOID),
        ZV_MEMBER(C, m_solverDamp, REAL, VOID),
        ZV_MEMBER(C, m_solverIterations, INT32, VOID),
        ZV_MEMBER(C, m_solverMicrosteps, INT32, VOID),
        ZV_MEMBER(C, m_maxConstraintViolation, REAL, VOID),
        ZV_MEMBER(C, m_forceCoherentConstraintOrderingInSolver, BOOL, VOID),
        ZV_MEMBER(C, m_snapCollisionToConvexEdgeThreshold, REAL, VOID),
        ZV_MEMBER(C, m_snapCollisionToConcaveEdgeThreshold, REAL, VOID),
        ZV_MEMBER(C, m_enableToiWeldRejection, BOOL, VOID),
        ZV_MEMBER(C, m_enableDeprecatedWelding, BOOL, VOID),
        ZV_MEMBER(C, m_iterativeLinearCastEarlyOutDistance, REAL, VOID),
        ZV_MEMBER(C, m_iterativeLinearCastMaxIterations, INT32, VOID),
        ZV_MEMBER(C, m_deactivationNumInactiveFramesSelectFlag0, UINT8, VOID),
        ZV_MEMBER(C, m_deactivationNumInactiveFramesSelectFlag1, UINT8, VOID),
        ZV_MEMBER(C, m_deactivationIntegrateCounter, UINT8, VOID),
        ZV_MEMBER(C, m_shouldActivateOnRigidBodyTransformChange, BOOL, VOID),
        ZV_MEMBER(C, m_deactivationReferenceDistance, REAL, VOID),
        ZV_MEMBER(C, m_toiCollisionResponseRotateNormal, REAL, VOID),
        ZV_MEMBER(C, m_useCompoundSpuElf, BOOL, VOID),
        ZV_MEMBER(C, m_maxSectorsPerMidphaseCollideTask, INT32, VOID),
        ZV_MEMBER(C, m_maxSectorsPerNarrowphaseCollideTask, INT32, VOID),
        ZV_MEMBER(C, m_processToisMultithreaded, BOOL, VOID),
        ZV_MEMBER(C, m_maxEntriesPerToiMidphaseCollideTask, INT32, VOID),
        ZV_MEMBER(C, m_maxEntriesPerToiNarrowphaseCollideTask, INT32, VOID),
        ZV_MEMBER(C, m_maxNumToiCollisionPairsSinglethreaded, INT32, VOID),
        ZV_MEMBER(C, m_numToisTillAllowedPenetrationSimplifiedToi, REAL, VOID),
        ZV_MEMBER(C, m_numToisTillAllowedPenetrationToi, REAL, VOID),
        ZV_MEMBER(C, m_numToisTillAllowedPenetrationToiHigher, REAL, VOID),
        ZV_MEMBER(C, m_numToisTillAllowedPenetrationToiForced, REAL, VOID),
        ZV_MEMBER(C, m_enableDeactivation, BOOL, VOID),
        ZV_MEMBER(C, m_simulationType, ENUM, INT8, ZV_NULL, &(SIMULATION_TYPE)),
        ZV_MEMBER(C, m_enableSimulationIslands, BOOL, VOID),
        ZV_MEMBER(C, m_minDesiredIslandSize, UINT32, VOID),
        ZV_MEMBER(C, m_processActionsInSingleThread, BOOL, VOID),
        ZV_MEMBER(C, m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob, BOOL, VOID),
        ZV_MEMBER(C, m_frameMarkerPsiSnap, REAL, VOID),
        ZV_MEMBER(C, m_fireCollisionCallbacks, BOOL, VOID),
    };
    static_assert(ZV_COUNT_OF(s_members) == 54);

    /// Values of the defaults table: the constructor's, except where stored
    /// data from before a member existed must load differently.
    struct Defaults
    {
        zvInt32 m_entries[54];
        alignas(16) zvReal m_gravity[4];
        zvInt32 m_broadPhaseQuerySize;
        zvReal m_collisionTolerance;
        zvReal m_expectedMaxLinearVelocity;
        zvInt32 m_sizeOfToiEventQueue;
        zvReal m_expectedMinPsiDeltaTime;
        zvReal m_solverDamp;
        zvInt32 m_solverIterations;
        zvInt32 m_solverMicrosteps;
        zvReal m_maxConstraintViolation;
        zvReal m_snapCollisionToConvexEdgeThreshold;
        zvReal m_snapCollisionToConcaveEdgeThreshold;
        zvReal m_iterativeLinearCastEarlyOutDistance;
        zvInt32 m_iterativeLinearCastMaxIterations;
        zvBool m_true;
        zvReal m_deactivationReferenceDistance;
        zvReal m_toiCollisionResponseRotateNormal;
        zvInt32 m_maxSectorsPerMidphaseCollideTask;
        zvInt32 m_maxSectorsPerNarrowphaseCollideTask;
        /// The loading repair replaces these.
        zvInt32 m_maxEntriesPerToiMidphaseCollideTask;
        zvInt32 m_maxEntriesPerToiNarrowphaseCollideTask;
        zvReal m_numToisTillAllowedPenetrationSimplifiedToi;
        zvReal m_numToisTillAllowedPenetrationToi;
        zvReal m_numToisTillAllowedPenetrationToiHigher;
        zvReal m_numToisTillAllowedPenetrationToiForced;
        zvUint32 m_minDesiredIslandSize;
        zvReal m_frameMarkerPsiSnap;
    };

#define D(FIELD) ZVP_DEFAULT_AT(Defaults, FIELD)
    constexpr int NONE = ZVP_NO_DEFAULT;
    constexpr int ZERO = ZVP_ZERO_DEFAULT;
    constexpr Defaults s_defaults = {{D(m_gravity),
                                      D(m_broadPhaseQuerySize),
                                      NONE, // contactRestingVelocity
                                      NONE, // broadPhaseType
                                      NONE, // broadPhaseBorderBehaviour
                                      ZERO, // mtPostponeAndSortBroadPhaseBorderCallbacks
                                      NONE, // broadPhaseWorldAabb
                                      D(m_collisionTolerance),
                                      NONE, // collisionFilter
                                      NONE, // convexListFilter
                                      D(m_expectedMaxLinearVelocity),
                                      D(m_sizeOfToiEventQueue),
                                      D(m_expectedMinPsiDeltaTime),
                                      NONE, // memoryWatchDog
                                      NONE, // broadPhaseNumMarkers
                                      NONE, // contactPointGeneration
                                      ZERO, // allowToSkipConfirmedCallbacks
                                      NONE, // solverTau
                                      D(m_solverDamp),
                                      D(m_solverIterations),
                                      D(m_solverMicrosteps),
                                      D(m_maxConstraintViolation),
                                      ZERO, // forceCoherentConstraintOrderingInSolver
                                      D(m_snapCollisionToConvexEdgeThreshold),
                                      D(m_snapCollisionToConcaveEdgeThreshold),
                                      ZERO, // enableToiWeldRejection
                                      ZERO, // enableDeprecatedWelding
                                      D(m_iterativeLinearCastEarlyOutDistance),
                                      D(m_iterativeLinearCastMaxIterations),
                                      ZERO,      // deactivationNumInactiveFramesSelectFlag0
                                      ZERO,      // deactivationNumInactiveFramesSelectFlag1
                                      ZERO,      // deactivationIntegrateCounter
                                      D(m_true), // shouldActivateOnRigidBodyTransformChange
                                      D(m_deactivationReferenceDistance),
                                      D(m_toiCollisionResponseRotateNormal),
                                      ZERO, // useCompoundSpuElf
                                      D(m_maxSectorsPerMidphaseCollideTask),
                                      D(m_maxSectorsPerNarrowphaseCollideTask),
                                      D(m_true), // processToisMultithreaded
                                      D(m_maxEntriesPerToiMidphaseCollideTask),
                                      D(m_maxEntriesPerToiNarrowphaseCollideTask),
                                      ZERO, // maxNumToiCollisionPairsSinglethreaded
                                      D(m_numToisTillAllowedPenetrationSimplifiedToi),
                                      D(m_numToisTillAllowedPenetrationToi),
                                      D(m_numToisTillAllowedPenetrationToiHigher),
                                      D(m_numToisTillAllowedPenetrationToiForced),
                                      D(m_true), // enableDeactivation
                                      NONE,      // simulationType
                                      D(m_true), // enableSimulationIslands
                                      D(m_minDesiredIslandSize),
                                      D(m_true), // processActionsInSingleThread
                                      ZERO,      // allowIntegrationOfIslandsWithoutConstraintsInASeparateJob
                                      D(m_frameMarkerPsiSnap),
                                      ZERO}, // fireCollisionCallbacks
                                     {0.0f, -9.8f, 0.0f, 0.0f},
                                     1024,
                                     0.1f,
                                     200.0f,
                                     250,
                                     1.0f / 30.0f,
                                     0.6f,
                                     4,
                                     1,
                                     std::bit_cast<zvReal>(0x5F7FFFF0u),
                                     0.524f,
                                     0.698f,
                                     0.01f,
                                     20,
                                     true,
                                     0.02f,
                                     0.2f,
                                     2,
                                     4,
                                     -1,
                                     -1,
                                     3.0f,
                                     3.0f,
                                     4.0f,
                                     20.0f,
                                     64,
                                     0.0001f};
#undef D
} // namespace

ZVP_CLASS_RECORD(zvWorldMemoryAvailableWatchDog, &zvReferencedObjectClass, zvWorldMemoryAvailableWatchDog, 0,
                 ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL, 1);
ZVP_CLASS_RECORD(zvpWorldCinfo, &zvReferencedObjectClass, zvpWorldCinfo, 0, ZVP_TABLE(s_enums), ZVP_TABLE(s_members),
                 &s_defaults, 18);
