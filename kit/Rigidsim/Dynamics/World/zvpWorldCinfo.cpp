/*
 * Builds, copies, repairs and releases the record of tuning values that a world is created from.
 * The default constructor gives a complete set of values, which setupSolverInfo and
 * setBroadPhaseWorldSize then overwrite in part. A record loaded in place takes another path:
 * zvpWorldCinfo_finishCtor finishes the object first and then lets finishLoadedObject replace
 * values that mark a missing member. The filter and watchdog pointers are reference counted, so
 * the copy constructor and the destructor must treat the same set of pointers.
 */
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Filter/zvpConvexListFilter.h>
#include <Rigidsim/Dynamics/World/Memory/zvWorldMemoryAvailableWatchDog.h>
#include <Rigidsim/Dynamics/World/Util/zvpReferenceUtil.h>

#include <bit>
#include <cstring>

namespace
{
    // One stiffness column. It holds no iteration count, because setupSolverInfo computes that
    // from the preset's row.
    struct SolverPreset
    {
        zvReal m_tau;
        zvReal m_damp;
    };
    /// Soft, medium and hard columns; the iteration rows are 2, 4 and 8.
    constexpr SolverPreset s_solverStiffness[3] = {{0.3f, 0.9f}, {0.6f, 1.0f}, {0.9f, 1.1f}};

} // namespace

// The solver defaults equal SOLVER_TYPE_4ITERS_MEDIUM: tau 0.6, damping 1.0, 4 iterations. The
// violation limit lies just under 2^64, so its square still fits in a 32-bit float. The resting
// velocity and the two TOI entry counts are repeated in finishLoadedObject and should change
// together with it.
zvpWorldCinfo::zvpWorldCinfo()
    : m_gravity(0.0f, -9.8f, 0.0f, 0.0f), m_broadPhaseQuerySize(1024), m_contactRestingVelocity(1.0f),
      m_broadPhaseType(BROADPHASE_TYPE_SAP), m_broadPhaseBorderBehaviour(BROADPHASE_BORDER_ASSERT),
      m_mtPostponeAndSortBroadPhaseBorderCallbacks(false),
      m_broadPhaseWorldAabb(zvVector4f(-500.0f, -500.0f, -500.0f, 0.0f), zvVector4f(500.0f, 500.0f, 500.0f, 0.0f)),
      m_collisionTolerance(0.1f), m_collisionFilter(ZV_NULL), m_convexListFilter(ZV_NULL),
      m_expectedMaxLinearVelocity(200.0f), m_sizeOfToiEventQueue(250), m_expectedMinPsiDeltaTime(1.0f / 30.0f),
      m_memoryWatchDog(ZV_NULL), m_broadPhaseNumMarkers(0), m_contactPointGeneration(CONTACT_POINT_REJECT_MANY),
      m_allowToSkipConfirmedCallbacks(false), m_solverTau(0.6f), m_solverDamp(1.0f), m_solverIterations(4),
      m_solverMicrosteps(1), m_maxConstraintViolation(std::bit_cast<zvReal>(0x5F7FFFF0u)),
      m_forceCoherentConstraintOrderingInSolver(false), m_snapCollisionToConvexEdgeThreshold(0.524f),
      m_snapCollisionToConcaveEdgeThreshold(0.698f), m_enableToiWeldRejection(false), m_enableDeprecatedWelding(false),
      m_iterativeLinearCastEarlyOutDistance(0.01f), m_iterativeLinearCastMaxIterations(20),
      m_deactivationNumInactiveFramesSelectFlag0(0), m_deactivationNumInactiveFramesSelectFlag1(0),
      m_deactivationIntegrateCounter(0), m_shouldActivateOnRigidBodyTransformChange(true),
      m_deactivationReferenceDistance(0.02f), m_toiCollisionResponseRotateNormal(0.2f), m_useCompoundSpuElf(false),
      m_maxSectorsPerMidphaseCollideTask(2), m_maxSectorsPerNarrowphaseCollideTask(4), m_processToisMultithreaded(true),
      m_maxEntriesPerToiMidphaseCollideTask(4), m_maxEntriesPerToiNarrowphaseCollideTask(12),
      m_maxNumToiCollisionPairsSinglethreaded(0), m_numToisTillAllowedPenetrationSimplifiedToi(3.0f),
      m_numToisTillAllowedPenetrationToi(3.0f), m_numToisTillAllowedPenetrationToiHigher(4.0f),
      m_numToisTillAllowedPenetrationToiForced(20.0f), m_enableDeactivation(true),
      m_simulationType(SIMULATION_TYPE_CONTINUOUS), m_enableSimulationIslands(true), m_minDesiredIslandSize(64),
      m_processActionsInSingleThread(true), m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob(false),
      m_frameMarkerPsiSnap(0.0001f), m_fireCollisionCallbacks(false)
{
}

zvpWorldCinfo::zvpWorldCinfo(const zvpWorldCinfo& other) : zvReferencedObject(other)
{
    // Every member is plain data or a counted pointer: copy the bytes behind the
    // reference word, then count the pointers.
    constexpr std::size_t start = sizeof(zvReferencedObject);
    // The base is left out because its own copy constructor has already set it up. A new member
    // that owns something needs its own handling after this copy, or two records would share one
    // ownership.
    std::memcpy(reinterpret_cast<char*>(this) + start, reinterpret_cast<const char*>(&other) + start,
                sizeof(zvpWorldCinfo) - start);
    zvpAddReferenceIfSet(m_collisionFilter);
    zvpAddReferenceIfSet(m_convexListFilter);
    zvpAddReferenceIfSet(m_memoryWatchDog);
}

// A pointer assigned straight to a member must already carry a reference for this record, since
// one is dropped here.
zvpWorldCinfo::~zvpWorldCinfo()
{
    zvpReleaseAndClear(m_memoryWatchDog);
    zvpReleaseAndClear(m_convexListFilter);
    zvpReleaseAndClear(m_collisionFilter);
}

void zvpWorldCinfo::finishLoadedObject(int flag)
{
    if (!flag)
        return;
    // Exactly zero counts as "not stored", so a record saved with 0 comes back as 1.
    if (m_contactRestingVelocity == 0.0f)
    {
        ZV_WARN(0xF03243ED, "m_contactRestingVelocity not set, setting it to 1.0f, so that the new collision "
                            "restitution code will be disabled");
        m_contactRestingVelocity = 1.0f;
    }
    // Only -1 marks an absent count; other values, 0 included, pass through unchanged.
    if (m_maxEntriesPerToiMidphaseCollideTask == -1)
        m_maxEntriesPerToiMidphaseCollideTask = 4;
    if (m_maxEntriesPerToiNarrowphaseCollideTask == -1)
        m_maxEntriesPerToiNarrowphaseCollideTask = 12;
}

const zvClass* zvpWorldCinfo::getReflectedClass() const
{
    return &zvpWorldCinfoClass;
}

void zvpWorldCinfo::setupSolverInfo(SolverType type)
{
    if (type <= SOLVER_TYPE_INVALID || type >= SOLVER_TYPE_MAX_ID)
    {
        ZV_ASSERT(0x32BA3A5B, false, "Unknown solver type");
        return;
    }
    // The remainder picks the stiffness and the quotient the iterations. SOLVER_TYPE_4ITERS_HARD
    // is 6, so index is 5: column 2 gives 0.9 and 1.1, and row 1 gives 2 << 1 = 4.
    const int index = int(type) - 1;
    const SolverPreset& preset = s_solverStiffness[index % 3];
    m_solverTau = preset.m_tau;
    m_solverDamp = preset.m_damp;
    m_solverIterations = 2 << (index / 3);
}

// A size of 1000 spans -500 to 500. The size should be positive, as a negative one would put the
// minimum above the maximum.
void zvpWorldCinfo::setBroadPhaseWorldSize(zvReal size)
{
    m_broadPhaseWorldAabb.m_min.setAll(size * -0.5f);
    m_broadPhaseWorldAabb.m_max.setAll(size * 0.5f);
}

void zvpWorldCinfo_finishCtor(void* object, int finishFlag)
{
    if (object)
    {
        zvFinishInPlace<zvpWorldCinfo>(object, finishFlag);
        // Runs after the finishing step because it is a member call and needs a finished object.
        static_cast<zvpWorldCinfo*>(object)->finishLoadedObject(finishFlag);
    }
}

void zvpWorldCinfo_cleanup(void* object)
{
    zvCleanupInPlace<zvpWorldCinfo>(object);
}
