// Class record of the world construction record and of the watchdog it references.

#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Dynamics/World/Memory/zvWorldMemoryAvailableWatchDog.h>

#include <bit>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvpWorldCinfo C;

    constexpr zvClassEnum::Item s_solverTypeItems[] = {
        {C::SOLVER_TYPE_INVALID, "SOLVER_TYPE_INVALID"},
        {C::SOLVER_TYPE_2ITERS_SOFT, "SOLVER_TYPE_2ITERS_SOFT"},
        {C::SOLVER_TYPE_2ITERS_MEDIUM, "SOLVER_TYPE_2ITERS_MEDIUM"},
        {C::SOLVER_TYPE_2ITERS_HARD, "SOLVER_TYPE_2ITERS_HARD"},
        {C::SOLVER_TYPE_4ITERS_SOFT, "SOLVER_TYPE_4ITERS_SOFT"},
        {C::SOLVER_TYPE_4ITERS_MEDIUM, "SOLVER_TYPE_4ITERS_MEDIUM"},
        {C::SOLVER_TYPE_4ITERS_HARD, "SOLVER_TYPE_4ITERS_HARD"},
        {C::SOLVER_TYPE_8ITERS_SOFT, "SOLVER_TYPE_8ITERS_SOFT"},
        {C::SOLVER_TYPE_8ITERS_MEDIUM, "SOLVER_TYPE_8ITERS_MEDIUM"},
        {C::SOLVER_TYPE_8ITERS_HARD, "SOLVER_TYPE_8ITERS_HARD"},
        {C::SOLVER_TYPE_MAX_ID, "SOLVER_TYPE_MAX_ID"},
    };
    constexpr zvClassEnum::Item s_simulationTypeItems[] = {
        {C::SIMULATION_TYPE_INVALID, "SIMULATION_TYPE_INVALID"},
        {C::SIMULATION_TYPE_DISCRETE, "SIMULATION_TYPE_DISCRETE"},
        {C::SIMULATION_TYPE_CONTINUOUS, "SIMULATION_TYPE_CONTINUOUS"},
        {C::SIMULATION_TYPE_MULTITHREADED, "SIMULATION_TYPE_MULTITHREADED"},
    };
    constexpr zvClassEnum::Item s_contactPointGenerationItems[] = {
        {C::CONTACT_POINT_ACCEPT_ALWAYS, "CONTACT_POINT_ACCEPT_ALWAYS"},
        {C::CONTACT_POINT_REJECT_DUBIOUS, "CONTACT_POINT_REJECT_DUBIOUS"},
        {C::CONTACT_POINT_REJECT_MANY, "CONTACT_POINT_REJECT_MANY"},
    };
    constexpr zvClassEnum::Item s_broadPhaseTypeItems[] = {
        {C::BROADPHASE_TYPE_SAP, "BROADPHASE_TYPE_SAP"},
        {C::BROADPHASE_TYPE_TREE, "BROADPHASE_TYPE_TREE"},
        {C::BROADPHASE_TYPE_HYBRID, "BROADPHASE_TYPE_HYBRID"},
    };
    constexpr zvClassEnum::Item s_borderBehaviourItems[] = {
        {C::BROADPHASE_BORDER_ASSERT, "BROADPHASE_BORDER_ASSERT"},
        {C::BROADPHASE_BORDER_FIX_ENTITY, "BROADPHASE_BORDER_FIX_ENTITY"},
        {C::BROADPHASE_BORDER_REMOVE_ENTITY, "BROADPHASE_BORDER_REMOVE_ENTITY"},
        {C::BROADPHASE_BORDER_DO_NOTHING, "BROADPHASE_BORDER_DO_NOTHING"},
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
        ZVP_MEMBER("gravity", TYPE_VECTOR4, C, m_gravity),
        ZVP_MEMBER("broadPhaseQuerySize", TYPE_INT32, C, m_broadPhaseQuerySize),
        ZVP_MEMBER("contactRestingVelocity", TYPE_REAL, C, m_contactRestingVelocity),
        ZVP_MEMBER_ENUM("broadPhaseType", BROAD_PHASE_TYPE, TYPE_INT8, C, m_broadPhaseType),
        ZVP_MEMBER_ENUM("broadPhaseBorderBehaviour", BORDER_BEHAVIOUR, TYPE_INT8, C, m_broadPhaseBorderBehaviour),
        ZVP_MEMBER("mtPostponeAndSortBroadPhaseBorderCallbacks", TYPE_BOOL, C,
                   m_mtPostponeAndSortBroadPhaseBorderCallbacks),
        ZVP_MEMBER_CLASS("broadPhaseWorldAabb", zvAabbClass, TYPE_STRUCT, TYPE_VOID, 0, C, m_broadPhaseWorldAabb),
        ZVP_MEMBER("collisionTolerance", TYPE_REAL, C, m_collisionTolerance),
        ZVP_MEMBER_CLASS("collisionFilter", zvpCollisionFilterClass, TYPE_POINTER, TYPE_STRUCT, 0, C,
                         m_collisionFilter),
        ZVP_MEMBER_CLASS("convexListFilter", zvpConvexListFilterClass, TYPE_POINTER, TYPE_STRUCT, 0, C,
                         m_convexListFilter),
        ZVP_MEMBER("expectedMaxLinearVelocity", TYPE_REAL, C, m_expectedMaxLinearVelocity),
        ZVP_MEMBER("sizeOfToiEventQueue", TYPE_INT32, C, m_sizeOfToiEventQueue),
        ZVP_MEMBER("expectedMinPsiDeltaTime", TYPE_REAL, C, m_expectedMinPsiDeltaTime),
        ZVP_MEMBER_CLASS("memoryWatchDog", zvWorldMemoryAvailableWatchDogClass, TYPE_POINTER, TYPE_STRUCT, 0, C,
                         m_memoryWatchDog),
        ZVP_MEMBER("broadPhaseNumMarkers", TYPE_INT32, C, m_broadPhaseNumMarkers),
        ZVP_MEMBER_ENUM("contactPointGeneration", CONTACT_POINT_GENERATION, TYPE_INT8, C, m_contactPointGeneration),
        ZVP_MEMBER("allowToSkipConfirmedCallbacks", TYPE_BOOL, C, m_allowToSkipConfirmedCallbacks),
        ZVP_MEMBER("solverTau", TYPE_REAL, C, m_solverTau),
        ZVP_MEMBER("solverDamp", TYPE_REAL, C, m_solverDamp),
        ZVP_MEMBER("solverIterations", TYPE_INT32, C, m_solverIterations),
        ZVP_MEMBER("solverMicrosteps", TYPE_INT32, C, m_solverMicrosteps),
        ZVP_MEMBER("maxConstraintViolation", TYPE_REAL, C, m_maxConstraintViolation),
        ZVP_MEMBER("forceCoherentConstraintOrderingInSolver", TYPE_BOOL, C, m_forceCoherentConstraintOrderingInSolver),
        ZVP_MEMBER("snapCollisionToConvexEdgeThreshold", TYPE_REAL, C, m_snapCollisionToConvexEdgeThreshold),
        ZVP_MEMBER("snapCollisionToConcaveEdgeThreshold", TYPE_REAL, C, m_snapCollisionToConcaveEdgeThreshold),
        ZVP_MEMBER("enableToiWeldRejection", TYPE_BOOL, C, m_enableToiWeldRejection),
        ZVP_MEMBER("enableDeprecatedWelding", TYPE_BOOL, C, m_enableDeprecatedWelding),
        ZVP_MEMBER("iterativeLinearCastEarlyOutDistance", TYPE_REAL, C, m_iterativeLinearCastEarlyOutDistance),
        ZVP_MEMBER("iterativeLinearCastMaxIterations", TYPE_INT32, C, m_iterativeLinearCastMaxIterations),
        ZVP_MEMBER("deactivationNumInactiveFramesSelectFlag0", TYPE_UINT8, C,
                   m_deactivationNumInactiveFramesSelectFlag0),
        ZVP_MEMBER("deactivationNumInactiveFramesSelectFlag1", TYPE_UINT8, C,
                   m_deactivationNumInactiveFramesSelectFlag1),
        ZVP_MEMBER("deactivationIntegrateCounter", TYPE_UINT8, C, m_deactivationIntegrateCounter),
        ZVP_MEMBER("shouldActivateOnRigidBodyTransformChange", TYPE_BOOL, C,
                   m_shouldActivateOnRigidBodyTransformChange),
        ZVP_MEMBER("deactivationReferenceDistance", TYPE_REAL, C, m_deactivationReferenceDistance),
        ZVP_MEMBER("toiCollisionResponseRotateNormal", TYPE_REAL, C, m_toiCollisionResponseRotateNormal),
        ZVP_MEMBER("useCompoundSpuElf", TYPE_BOOL, C, m_useCompoundSpuElf),
        ZVP_MEMBER("maxSectorsPerMidphaseCollideTask", TYPE_INT32, C, m_maxSectorsPerMidphaseCollideTask),
        ZVP_MEMBER("maxSectorsPerNarrowphaseCollideTask", TYPE_INT32, C, m_maxSectorsPerNarrowphaseCollideTask),
        ZVP_MEMBER("processToisMultithreaded", TYPE_BOOL, C, m_processToisMultithreaded),
        ZVP_MEMBER("maxEntriesPerToiMidphaseCollideTask", TYPE_INT32, C, m_maxEntriesPerToiMidphaseCollideTask),
        ZVP_MEMBER("maxEntriesPerToiNarrowphaseCollideTask", TYPE_INT32, C, m_maxEntriesPerToiNarrowphaseCollideTask),
        ZVP_MEMBER("maxNumToiCollisionPairsSinglethreaded", TYPE_INT32, C, m_maxNumToiCollisionPairsSinglethreaded),
        ZVP_MEMBER("numToisTillAllowedPenetrationSimplifiedToi", TYPE_REAL, C,
                   m_numToisTillAllowedPenetrationSimplifiedToi),
        ZVP_MEMBER("numToisTillAllowedPenetrationToi", TYPE_REAL, C, m_numToisTillAllowedPenetrationToi),
        ZVP_MEMBER("numToisTillAllowedPenetrationToiHigher", TYPE_REAL, C, m_numToisTillAllowedPenetrationToiHigher),
        ZVP_MEMBER("numToisTillAllowedPenetrationToiForced", TYPE_REAL, C, m_numToisTillAllowedPenetrationToiForced),
        ZVP_MEMBER("enableDeactivation", TYPE_BOOL, C, m_enableDeactivation),
        ZVP_MEMBER_ENUM("simulationType", SIMULATION_TYPE, TYPE_INT8, C, m_simulationType),
        ZVP_MEMBER("enableSimulationIslands", TYPE_BOOL, C, m_enableSimulationIslands),
        ZVP_MEMBER("minDesiredIslandSize", TYPE_UINT32, C, m_minDesiredIslandSize),
        ZVP_MEMBER("processActionsInSingleThread", TYPE_BOOL, C, m_processActionsInSingleThread),
        ZVP_MEMBER("allowIntegrationOfIslandsWithoutConstraintsInASeparateJob", TYPE_BOOL, C,
                   m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob),
        ZVP_MEMBER("frameMarkerPsiSnap", TYPE_REAL, C, m_frameMarkerPsiSnap),
        ZVP_MEMBER("fireCollisionCallbacks", TYPE_BOOL, C, m_fireCollisionCallbacks),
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
                 ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpWorldCinfo, &zvReferencedObjectClass, zvpWorldCinfo, 0, ZVP_TABLE(s_enums), ZVP_TABLE(s_members),
                 &s_defaults, 18);
