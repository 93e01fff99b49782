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
    // The enumerator, member and default macros below all take the class through this alias; the
    // two class records at the end spell their names out.
    typedef zvpWorldCinfo C;

    // No entry of s_members is typed by this enum, so it reaches the record only as s_enums[0].
    // The solver's own settings travel as separate members: tau, damp, iterations and microsteps.
    constexpr zvClassEnum::Item s_solverTypeItems[] = {
        ZV_ENUM_ITEM(C, SOLVER_TYPE_INVALID),       ZV_ENUM_ITEM(C, SOLVER_TYPE_2ITERS_SOFT),
        ZV_ENUM_ITEM(C, SOLVER_TYPE_2ITERS_MEDIUM), ZV_ENUM_ITEM(C, SOLVER_TYPE_2ITERS_HARD),
        ZV_ENUM_ITEM(C, SOLVER_TYPE_4ITERS_SOFT),   ZV_ENUM_ITEM(C, SOLVER_TYPE_4ITERS_MEDIUM),
        ZV_ENUM_ITEM(C, SOLVER_TYPE_4ITERS_HARD),   ZV_ENUM_ITEM(C, SOLVER_TYPE_8ITERS_SOFT),
        ZV_ENUM_ITEM(C, SOLVER_TYPE_8ITERS_MEDIUM), ZV_ENUM_ITEM(C, SOLVER_TYPE_8ITERS_HARD),
        ZV_ENUM_ITEM(C, SOLVER_TYPE_MAX_ID),
    };
    // m_simulationType is recorded with INT8 storage, so an enumerator added here has to fit -128
    // to 127. The same limit holds for the three lists after it, whose members are recorded as
    // INT8 too.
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
    // These items describe m_broadPhaseBorderBehaviour, which refers to them through
    // BORDER_BEHAVIOUR, the last entry of s_enums.
    constexpr zvClassEnum::Item s_borderBehaviourItems[] = {
        ZV_ENUM_ITEM(C, BROADPHASE_BORDER_ASSERT),
        ZV_ENUM_ITEM(C, BROADPHASE_BORDER_FIX_ENTITY),
        ZV_ENUM_ITEM(C, BROADPHASE_BORDER_REMOVE_ENTITY),
        ZV_ENUM_ITEM(C, BROADPHASE_BORDER_DO_NOTHING),
    };
    // The order matters, because the references below pick entries by position. With a new enum
    // put in front, s_enums[3] would become ContactPointGeneration and m_broadPhaseType would be
    // described by the wrong enumerators, with no error from the compiler. New enums therefore go
    // at the end, or the indices move with them.
    constexpr zvClassEnum s_enums[] = {
        ZV_ENUM("SolverType", s_solverTypeItems),
        ZV_ENUM("SimulationType", s_simulationTypeItems),
        ZV_ENUM("ContactPointGeneration", s_contactPointGenerationItems),
        ZV_ENUM("BroadPhaseType", s_broadPhaseTypeItems),
        ZV_ENUM("BroadPhaseBorderBehaviour", s_borderBehaviourItems),
    };
    // These references bind to elements of an array with static storage, so their addresses are
    // constant expressions and can be used in the constexpr member table. Index 0 has no reference
    // because no member uses SolverType.
    constexpr const zvClassEnum& SIMULATION_TYPE = s_enums[1];
    constexpr const zvClassEnum& CONTACT_POINT_GENERATION = s_enums[2];
    constexpr const zvClassEnum& BROAD_PHASE_TYPE = s_enums[3];
    constexpr const zvClassEnum& BORDER_BEHAVIOUR = s_enums[4];

    // Each entry has to agree with the declaration in zvpWorldCinfo. An ENUM entry also gives its
    // storage type and its enum. The embedded AABB is a STRUCT with VOID as its second type, while
    // the two filters and the watchdog are a POINTER to STRUCT; all four name the class record of
    // the type they hold or point to. A member whose type changes in the class has to change here
    // as well.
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
    // Adding or dropping a table entry stops the build here until the number is changed, which is
    // the moment to look at the defaults as well. Of the 54 members, 43 have an entry there. The
    // other 11 are the four enums, the three pointers, the world AABB, m_contactRestingVelocity,
    // m_broadPhaseNumMarkers and m_solverTau.
    static_assert(ZV_COUNT_OF(s_members) == 54);

    /// Values of the defaults table: the constructor's, except where stored
    /// data from before a member existed must load differently (the loading
    /// repair replaces the two per-task entry counts).
    constexpr auto s_defaults = zvReflect::defaults(
        s_members, ZV_DEFAULT_VECTOR(C, m_gravity, 0.0f, -9.8f, 0.0f, 0.0f),
        ZV_DEFAULT_VALUE(C, m_broadPhaseQuerySize, 1024), ZV_DEFAULT_ZERO(C, m_mtPostponeAndSortBroadPhaseBorderCallbacks),
        ZV_DEFAULT_VALUE(C, m_collisionTolerance, 0.1f), ZV_DEFAULT_VALUE(C, m_expectedMaxLinearVelocity, 200.0f),
        ZV_DEFAULT_VALUE(C, m_sizeOfToiEventQueue, 250), ZV_DEFAULT_VALUE(C, m_expectedMinPsiDeltaTime, 1.0f / 30.0f),
        ZV_DEFAULT_ZERO(C, m_allowToSkipConfirmedCallbacks), ZV_DEFAULT_VALUE(C, m_solverDamp, 0.6f),
        ZV_DEFAULT_VALUE(C, m_solverIterations, 4), ZV_DEFAULT_VALUE(C, m_solverMicrosteps, 1),
        ZV_DEFAULT_VALUE(C, m_maxConstraintViolation, std::bit_cast<zvReal>(0x5F7FFFF0u)),
        ZV_DEFAULT_ZERO(C, m_forceCoherentConstraintOrderingInSolver),
        ZV_DEFAULT_VALUE(C, m_snapCollisionToConvexEdgeThreshold, 0.524f),
        ZV_DEFAULT_VALUE(C, m_snapCollisionToConcaveEdgeThreshold, 0.698f), ZV_DEFAULT_ZERO(C, m_enableToiWeldRejection),
        ZV_DEFAULT_ZERO(C, m_enableDeprecatedWelding), ZV_DEFAULT_VALUE(C, m_iterativeLinearCastEarlyOutDistance, 0.01f),
        ZV_DEFAULT_VALUE(C, m_iterativeLinearCastMaxIterations, 20),
        ZV_DEFAULT_ZERO(C, m_deactivationNumInactiveFramesSelectFlag0),
        ZV_DEFAULT_ZERO(C, m_deactivationNumInactiveFramesSelectFlag1), ZV_DEFAULT_ZERO(C, m_deactivationIntegrateCounter),
        ZV_DEFAULT_VALUE(C, m_shouldActivateOnRigidBodyTransformChange, true),
        ZV_DEFAULT_VALUE(C, m_deactivationReferenceDistance, 0.02f),
        ZV_DEFAULT_VALUE(C, m_toiCollisionResponseRotateNormal, 0.2f), ZV_DEFAULT_ZERO(C, m_useCompoundSpuElf),
        ZV_DEFAULT_VALUE(C, m_maxSectorsPerMidphaseCollideTask, 2),
        ZV_DEFAULT_VALUE(C, m_maxSectorsPerNarrowphaseCollideTask, 4),
        ZV_DEFAULT_SAME_AS(C, m_processToisMultithreaded, m_shouldActivateOnRigidBodyTransformChange),
        ZV_DEFAULT_VALUE(C, m_maxEntriesPerToiMidphaseCollideTask, -1),
        ZV_DEFAULT_VALUE(C, m_maxEntriesPerToiNarrowphaseCollideTask, -1),
        ZV_DEFAULT_ZERO(C, m_maxNumToiCollisionPairsSinglethreaded),
        ZV_DEFAULT_VALUE(C, m_numToisTillAllowedPenetrationSimplifiedToi, 3.0f),
        ZV_DEFAULT_VALUE(C, m_numToisTillAllowedPenetrationToi, 3.0f),
        ZV_DEFAULT_VALUE(C, m_numToisTillAllowedPenetrationToiHigher, 4.0f),
        ZV_DEFAULT_VALUE(C, m_numToisTillAllowedPenetrationToiForced, 20.0f),
        ZV_DEFAULT_SAME_AS(C, m_enableDeactivation, m_shouldActivateOnRigidBodyTransformChange),
        ZV_DEFAULT_SAME_AS(C, m_enableSimulationIslands, m_shouldActivateOnRigidBodyTransformChange),
        ZV_DEFAULT_VALUE(C, m_minDesiredIslandSize, zvUint32(64)),
        ZV_DEFAULT_SAME_AS(C, m_processActionsInSingleThread, m_shouldActivateOnRigidBodyTransformChange),
        ZV_DEFAULT_ZERO(C, m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob),
        ZV_DEFAULT_VALUE(C, m_frameMarkerPsiSnap, 0.0001f), ZV_DEFAULT_ZERO(C, m_fireCollisionCallbacks));
} // namespace

// The three null arguments mean that this record has no enums, no members and no defaults of its
// own, only a name and a base class. It is here because m_memoryWatchDog in s_members refers to
// the watchdog's class.
ZV_CONST_CLASS_RECORD(zvWorldMemoryAvailableWatchDog, zvWorldMemoryAvailableWatchDog, &zvReferencedObjectClass, 1, 0,
                      ZV_NULL, ZV_NULL, ZV_NULL);
// The record ties the three tables together, so they have to stay consistent with each other. In
// s_defaults, four flags take their value from m_shouldActivateOnRigidBodyTransformChange:
// m_processToisMultithreaded, m_enableDeactivation, m_enableSimulationIslands and
// m_processActionsInSingleThread. Changing that one default from true to false would turn all four
// off too. The default of m_maxConstraintViolation is given as a 32-bit pattern, and std::bit_cast
// compiles only while zvReal has that same size.
ZV_CONST_CLASS_RECORD(zvpWorldCinfo, zvpWorldCinfo, &zvReferencedObjectClass, 18, 0, s_enums, s_members, &s_defaults);
