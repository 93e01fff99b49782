// Building a world from its construction record, emptying it and tearing it
// down.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Rigidsim/Dynamics/Collide/Util/zvpCollisionCallbackUtil.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchema.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Filter/zvpConvexListFilter.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>
#include <Rigidsim/Dynamics/World/BroadPhaseBorder/zvpBroadPhaseBorder.h>
#include <Rigidsim/Dynamics/Collide/zvpReportContactMgr.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleConstraintContactMgr.h>
#include <Rigidsim/Dynamics/World/ContactMgr/zvpNullContactMgr.h>
#include <Rigidsim/Dynamics/World/Extension/zvpWorldExtension.h>
#include <Rigidsim/Dynamics/World/Maintenance/Default/zvpDefaultWorldMaintenanceMgr.h>
#include <Rigidsim/Dynamics/World/Memory/zvWorldMemoryAvailableWatchDog.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpPhantomBroadPhaseListener.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpMtThreadStructure.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>
#include <Rigidsim/Dynamics/World/Util/zvpReferenceUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

// One set of function slots shared by all worlds. It starts zeroed, so each create pointer is null
// until something fills it. The constructor picks one slot by simulation type, and the destructor
// hands the simulation back through m_release.
zvpWorld::SimulationSlots zvpWorld::s_simulationSlots = {};

// Leaves m_simulation null and the scratch buffer empty, with size 0. The world's constructor
// fills in m_simulation right after making this object, so code that runs inside this constructor
// can't rely on it.
zvpMtThreadStructure::zvpMtThreadStructure(zvpWorld* world)
    : m_world(world), m_constraintQueryIn(), m_collisionInput(), m_simulation(ZV_NULL), m_dynamicsStepInfo(),
      m_weldingTable(zvpWeldingUtility::s_sinCosTable), m_scratchBuffer(ZV_NULL), m_scratchBufferSize(0)
{
    // The query input starts with the header schema writer as its begin function and with no
    // constraint instance and no violation array. Whoever builds Jacobians with it has to supply
    // those two per use if they are needed.
    m_constraintQueryIn.m_beginConstraints = &zvpWriteJacobianHeaderSchema;
    m_constraintQueryIn.m_violatedConstraints = ZV_NULL;
    m_constraintQueryIn.m_constraintInstance = ZV_NULL;
}

namespace
{
    // Passed to each of the three locks the constructor makes. Only the constraint-modification
    // lock also gets a backoff cap.
    constexpr int CRITICAL_SECTION_SPIN_COUNT = 4000;
    /// Longest run of pauses between two looks at the constraint-modification lock once a thread finds it
    /// held. A hold is one island's agent changes, a few microseconds, and its waiters are the other
    /// threads' collide jobs: with the default backoff of tens of microseconds the lock stayed free, its
    /// waiters pausing, for longer than it was held.
    constexpr int MODIFY_CONSTRAINT_LOCK_MAX_SPIN_BACKOFF = 16;
    /// The step length the plausibility checks and deactivation levels assume.
    constexpr zvReal EXPECTED_DELTA_TIME = 0.016f;

    // Length over x, y and z only, so whatever the fourth component of the gravity vector holds
    // has no influence.
    zvReal gravityLength(const zvVector4f& gravity)
    {
        return gravity.length<3, ZV_ACCURACY_FULL>().getReal();
    }

    // Reports tolerances that don't fit the gravity, without changing any of them. With g = 9.81
    // and the 0.016 step, a collision tolerance below about 0.00063 or above about 0.126 is
    // reported, and so is a resting velocity below about 0.157.
    void checkTolerances(const zvpWorldCinfo& info, zvReal g)
    {
        // Written as a negated comparison so that a NaN length leaves here too, along with zero
        // gravity, for which the limits below would mean nothing.
        if (!(g > 0.0f))
            return;
        // The distance fallen from rest in one step, 0.5 * 9.81 * 0.016 * 0.016 = 0.00126, must
        // not exceed twice the tolerance.
        if (0.5f * g * EXPECTED_DELTA_TIME * EXPECTED_DELTA_TIME > 2.0f * info.m_collisionTolerance)
            ZV_WARN(0xF0DE4354, "Your m_collisionTolerance seems to be very small");
        const zvReal tenSteps = 10.0f * EXPECTED_DELTA_TIME;
        // The upper bound is the fall over ten steps: 0.5 * 9.81 * 0.16 * 0.16 = 0.126.
        if (info.m_collisionTolerance > 0.5f * g * tenSteps * tenSteps)
            ZV_WARN(0xF0DE4355, "Your m_collisionTolerance seems to be very big");
        // Gravity alone adds g * 0.016 = 0.157 of speed per step. A resting velocity below that
        // would be exceeded by a body that has only been pulled down for one step.
        if (g * EXPECTED_DELTA_TIME > info.m_contactRestingVelocity)
            ZV_WARN(0xF0DE4356, "Your m_contactRestingVelocity seems to be too small");
    }

    /// Stored counts become divisors of the solver: below 1 is reported and 1 used.
    zvInt32 atLeastOne(zvInt32 value, zvUint32 id, const char* text)
    {
        if (value >= 1)
            return value;
        ZV_ASSERT(id, false, text);
        return 1;
    }

    /// A count above its limit is reported and the limit used.
    zvInt32 atMost(zvInt32 value, zvInt32 limit, zvUint32 id, const char* name)
    {
        if (value <= limit)
            return value;
        ZV_WARN(id, name << " " << value << " is above its limit " << limit << "; " << limit << " is used.");
        return limit;
    }

    /// Finite corners, a finite span and min < max on every axis: the grid's scale divides by the span.
    bool isUsableWorldBox(const zvAabb& box)
    {
        // The span is tested on its own because two finite corners can still overflow when
        // subtracted: -3e38 and 3e38 are both valid floats, but their difference is infinite. The
        // strict less also rejects a flat axis, where the span would be 0.
        zvVector4f span;
        span.setSub(box.m_max, box.m_min);
        return box.m_min.isFinite<3>() && box.m_max.isFinite<3>() && span.isFinite<3>() &&
               box.m_min.less(box.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
    }

    // Derives the solver constants from the record. It divides by tau, damp and g, so all three
    // must be nonzero; the constructor passes its fallback gravity rather than a zero length for
    // this reason. With tau 0.6 and damp 1, m_tauDivDamp is 0.6, m_dampDivTau 1.667, m_frictionTau
    // 0.3 and m_dampDivFrictionTau 3.333.
    void setupSolverInfo(const zvpWorldCinfo& info, zvReal g, zvpSolverInfo& solver)
    {
        const zvReal tau = info.m_solverTau;
        const zvReal damp = info.m_solverDamp;
        const zvReal invDamp = 1.0f / damp;
        solver.m_tau = tau;
        solver.m_damping = damp;
        // Friction uses half the tau. The two friction ratios further down read this field, so it
        // has to be set before them.
        solver.m_frictionTau = tau * 0.5f;
        solver.m_integrateVelocityFactor.setAll(tau * invDamp);
        solver.m_invIntegrateVelocityFactor.setAll(damp / tau);
        solver.m_dampDivTau = damp / tau;
        solver.m_tauDivDamp = tau * invDamp;
        solver.m_dampDivFrictionTau = damp / solver.m_frictionTau;
        solver.m_frictionTauDivDamp = invDamp * solver.m_frictionTau;
        solver.m_contactRestingVelocity = info.m_contactRestingVelocity;

        // The lower bound is applied first and the upper one to its result, so the count ends
        // between 1 and the limit. A value of 0 becomes 1, which keeps the inverse counts below
        // finite.
        const zvInt32 iterations =
            atMost(atLeastOne(info.m_solverIterations, 0x2F41A5E1, "m_solverIterations must be at least 1; 1 is used."),
                   zvpWorldCinfo::MAX_SOLVER_ITERATIONS, 0x2F41A5E3, "m_solverIterations");
        const zvInt32 microSteps =
            atMost(atLeastOne(info.m_solverMicrosteps, 0x2F41A5E2, "m_solverMicrosteps must be at least 1; 1 is used."),
                   zvpWorldCinfo::MAX_SOLVER_MICROSTEPS, 0x2F41A5E4, "m_solverMicrosteps");
        // The solver's step length and its inverse stay 0 here. The constructor later gives the
        // step info a default of 1/60 but doesn't touch these two.
        solver.m_deltaTime = 0.0f;
        solver.m_invDeltaTime = 0.0f;
        solver.m_numSteps = iterations;
        solver.m_numMicroSteps = microSteps;
        solver.m_invNumMicroSteps = 1.0f / zvReal(microSteps);
        solver.m_invNumSteps = 1.0f / zvReal(iterations);
        solver.m_forceCoherentConstraintOrderingInSolver = info.m_forceCoherentConstraintOrderingInSolver;
        solver.m_deactivationNumInactiveFramesSelectFlag0 = info.m_deactivationNumInactiveFramesSelectFlag0;
        solver.m_deactivationNumInactiveFramesSelectFlag1 = info.m_deactivationNumInactiveFramesSelectFlag1;
        solver.m_deactivationIntegrateCounter = info.m_deactivationIntegrateCounter;
        solver.m_maxConstraintViolationSqrd = info.m_maxConstraintViolation * info.m_maxConstraintViolation;

        // Per deactivation class: the velocity a body must stay below (b) and the
        // part of it that counts as slow (a).
        struct Level
        {
            zvReal b, a;
        };
        // The first two classes have a = 0 and a tiny b. That makes their velocity thresholds
        // almost zero, so in effect no moving body falls below them.
        static constexpr Level levels[zvpSolverInfo::NUM_DEACTIVATION_CLASSES] = {
            {1.1920929e-7f, 0.0f}, {1.1920929e-7f, 0.0f}, {0.01f, 0.08f},
            {0.017f, 0.2f},        {0.02f, 0.3f},         {0.025f, 0.4f}};
        // One solver iteration's share of the expected step: with 4 iterations, 0.25 * 0.016 =
        // 0.004.
        const zvReal s = solver.m_invNumSteps * EXPECTED_DELTA_TIME;
        const zvReal d = info.m_deactivationReferenceDistance;
        for (int i = 0; i < zvpSolverInfo::NUM_DEACTIVATION_CLASSES; i++)
        {
            zvpSolverInfo::DeactivationInfo& level = solver.m_deactivationInfo[i];
            // Class 2 with g = 9.81: bg = 0.01 * 9.81 = 0.0981, so the linear inverse is about
            // 10.19. The angular one divides by 0.0981 * 0.1 * 9.81 = 0.0962, giving about 10.39.
            // Inverses are stored, so a larger value means a stricter threshold.
            const zvReal bg = levels[i].b * g;
            level.m_linearVelocityThresholdInv = 1.0f / bg;
            level.m_angularVelocityThresholdInv = 1.0f / (bg * 0.1f * g);
            // Gravity cancels out here, leaving 1 - (a / b) * s. For class 2 with s = 0.004 that
            // is 1 - 8 * 0.004 = 0.968. With a = 0 the multiplier is exactly 1.
            level.m_slowObjectVelocityMultiplier = 1.0f - (levels[i].a * g) * (1.0f / bg) * s;
            // For class 2 this is 0.004 / 0.08 = 0.05. The classes with a = 0 get a huge constant
            // in place of a division by zero.
            level.m_relativeSleepVelocityThreshold = levels[i].a > 0.0f ? s / levels[i].a : 2.1267625e37f;
            // Squares of d, 4d, 2d and 8d. The order is not ascending, so an index can't be read
            // as a growing distance. With d = 0.02 the entries are 0.0004, 0.0064, 0.0016 and
            // 0.0256.
            level.m_maxDistSqrd[0] = d * d;
            level.m_maxDistSqrd[1] = (4.0f * d) * (4.0f * d);
            level.m_maxDistSqrd[2] = (2.0f * d) * (2.0f * d);
            level.m_maxDistSqrd[3] = (8.0f * d) * (8.0f * d);
        }
    }

    // Makes a sweep broadphase for each type except the tree, and a tree for the tree and hybrid
    // types. The hybrid is therefore a tree wrapped around a sweep child. The result can be null
    // when the needed create function isn't registered, so callers must test it; the returned
    // reference belongs to the caller.
    zvpBroadPhase* createBroadPhase(const zvpWorldCinfo& info, const zvVector4f extents[2])
    {
        zvpBroadPhase* broadPhase = ZV_NULL;
        if (info.m_broadPhaseType != zvpWorldCinfo::BROADPHASE_TYPE_TREE)
        {
            ZV_ASSERT(0x7372AB86, zvpBroadPhase::s_createSweepBroadPhaseFunction != ZV_NULL,
                      "zvp3AxisSweepBroadPhase is not registered");
            if (zvpBroadPhase::s_createSweepBroadPhaseFunction != ZV_NULL)
                broadPhase =
                    zvpBroadPhase::s_createSweepBroadPhaseFunction(extents[0], extents[1], info.m_broadPhaseNumMarkers);
        }
        if (info.m_broadPhaseType == zvpWorldCinfo::BROADPHASE_TYPE_TREE ||
            info.m_broadPhaseType == zvpWorldCinfo::BROADPHASE_TYPE_HYBRID)
        {
            ZV_ASSERT(0x3A6E4912, zvpBroadPhase::s_createTreeBroadPhaseFunction != ZV_NULL,
                      "zvpTreeBroadPhase is not registered");
            if (zvpBroadPhase::s_createTreeBroadPhaseFunction != ZV_NULL)
            {
                // For the plain tree type the child is null. For the hybrid it is the sweep made
                // above, and the reference held here is dropped once the tree has been given it,
                // so the tree must hold its own for the child to live on.
                zvpBroadPhase* child = broadPhase;
                broadPhase = zvpBroadPhase::s_createTreeBroadPhaseFunction(child);
                if (child != ZV_NULL)
                    child->removeReference();
            }
        }
        return broadPhase;
    }

    /// offset low = -min, offset high = (max - min) * 2^-31 (a little more) - min, scale = (2^31 - 2^17) / (max - min).
    void setup32BitConversion(const zvVector4f extents[2], zvpCollisionInput::Aabb32Info& info)
    {
        // Maps world positions onto integers: adding the low offset moves the box minimum to 0,
        // and the scale then takes the maximum to 2^31 - 2^17, which still fits a signed 32-bit
        // integer. For an axis from -500 to 500 the offset is 500 and the scale about 2147352.6,
        // so position 0 lands near 1073676288.
        zvVector4f span;
        span.setSub(extents[1], extents[0]);
        info.m_bitOffsetLow.setNeg<4>(extents[0]);
        info.m_bitOffsetHigh.setMul(span, zvSimdReal(4.656897e-10f));
        info.m_bitOffsetHigh.sub(extents[0]);
        zvVector4f inverse;
        inverse.setReciprocal<ZV_ACCURACY_FAST>(span);
        info.m_bitScale.setMul(inverse, zvSimdReal(2147352576.0f));
        // The fourth components come from whatever the corners held, and the reciprocal of a zero
        // span there isn't finite. Clearing them last keeps such values out of the conversion.
        info.m_bitOffsetLow.zeroComponent3();
        info.m_bitOffsetHigh.zeroComponent3();
        info.m_bitScale.zeroComponent3();
    }

    /// The cells of the pairs each listener serves, by the two handles' types.
    void installBroadPhaseListeners(zvpWorld& world)
    {
        // Fills all nine cells of the three handle types. Each mixed pair is entered in both
        // orders, so the listener found doesn't depend on which handle comes first. A pair with a
        // border goes to the border listener, even when the other handle is a phantom. The
        // listeners must exist before this runs, because the cells take their current pointers.
        constexpr int ENTITY = BROAD_PHASE_ENTITY;
        constexpr int PHANTOM = BROAD_PHASE_PHANTOM;
        constexpr int BORDER = BROAD_PHASE_BORDER;
        zvpBroadPhaseListener*(&cells)[ZV_MAX_BROADPHASE_TYPE][ZV_MAX_BROADPHASE_TYPE] =
            world.m_broadPhaseDispatcher->m_broadPhaseListeners;
        cells[ENTITY][PHANTOM] = cells[PHANTOM][ENTITY] = cells[PHANTOM][PHANTOM] = world.m_phantomBroadPhaseListener;
        cells[ENTITY][ENTITY] = world.m_entityEntityBroadPhaseListener;
        cells[ENTITY][BORDER] = cells[BORDER][ENTITY] = cells[PHANTOM][BORDER] = cells[BORDER][PHANTOM] =
            cells[BORDER][BORDER] = world.m_broadPhaseBorderListener;
    }
} // namespace

// Builds the world in dependency order: broadphase, dispatchers, filters, collision input,
// simulation, islands, and then the fixed body, which goes through the ordinary addEntity and so
// needs all of those in place. Settings are read from the local copy of the record. A broadphase
// or simulation that couldn't be made leaves a null pointer, which later steps here test before
// use.
zvpWorld::zvpWorld(const zvpWorldCinfo& cinfo, zvUint32 kitVersion) : zvpWorld()
{
    // Step 1 and 2 happened in the delegated constructor; the copy holds its own references.
    const zvpWorldCinfo info(cinfo);
    // Two gravity values are kept. The true length decides whether the tolerance checks run at
    // all, while g falls back to 9.81 for zero gravity so that the deactivation levels and
    // collision quality have a nonzero scale. m_gravity itself still gets the record's vector.
    const zvReal givenGravity = gravityLength(info.m_gravity);
    const zvReal g = givenGravity > 0.0f ? givenGravity : 9.81f;
    checkTolerances(info, givenGravity);

    // The extents are stored first and overwritten below if the box is unusable. Later code must
    // read m_broadPhaseExtents and not the record's box, as the broadphase and the 32-bit
    // conversion both do.
    m_broadPhaseExtents[0] = info.m_broadPhaseWorldAabb.m_min;
    m_broadPhaseExtents[1] = info.m_broadPhaseWorldAabb.m_max;
    if (!isUsableWorldBox(info.m_broadPhaseWorldAabb))
    {
        // A grid over a non-finite or inverted box would place every body outside or nowhere: the
        // default box is used instead.
        ZV_ASSERT(0x1570B067, false, "Each axis of world size MUST be > 0.0 !");
        const zvpWorldCinfo defaults;
        m_broadPhaseExtents[0] = defaults.m_broadPhaseWorldAabb.m_min;
        m_broadPhaseExtents[1] = defaults.m_broadPhaseWorldAabb.m_max;
    }
    ZV_ASSERT(0x465FE452, info.m_broadPhaseNumMarkers == 0,
              "There is currently an issue with markers that can cause a crash. You should disable markers until "
              "this is fixed");
    m_broadPhaseNumMarkers = info.m_broadPhaseNumMarkers;
    m_broadPhaseType = info.m_broadPhaseType;
    m_broadPhase = createBroadPhase(info, m_broadPhaseExtents);

    // A negative size would size the pair arrays negatively, a huge one overflow their byte counts.
    m_broadPhaseQuerySize = atMost(zvMath::max2(info.m_broadPhaseQuerySize, 0),
                                   zvpWorldCinfo::MAX_BROADPHASE_QUERY_SIZE, 0x2F41A5E5, "m_broadPhaseQuerySize");
    m_sizeOfToiEventQueue = info.m_sizeOfToiEventQueue;
    // Half the query size, rounded down: 1025 gives 512. It is taken from the clamped member, so a
    // negative size in the record gives 0 here as well.
    m_broadPhaseUpdateSize = m_broadPhaseQuerySize / 2;
    // Opens the write section that the unmarkForWrite near the end closes. The steps in between,
    // addEntity among them, run while this thread holds the mark.
    markForWrite();

    if (kitVersion != KIT_VERSION)
        ZV_ERROR(0x53C94B42, "** Zentov libs built with version [" << KIT_VERSION << "], used with code built with ["
                                                                   << kitVersion << "]. **");

    m_gravity = info.m_gravity;
    // The table is set up through the utility class and not through a member of this world. It has
    // to come before the thread structure is made at the end, which takes its welding table from
    // there.
    zvpWeldingUtility::initWeldingTable(info.m_snapCollisionToConvexEdgeThreshold,
                                        info.m_snapCollisionToConcaveEdgeThreshold);
    m_snapCollisionToConvexEdgeThreshold = info.m_snapCollisionToConvexEdgeThreshold;
    m_snapCollisionToConcaveEdgeThreshold = info.m_snapCollisionToConcaveEdgeThreshold;
    m_enableToiWeldRejection = info.m_enableToiWeldRejection;
    m_shouldActivateOnRigidBodyTransformChange = info.m_shouldActivateOnRigidBodyTransformChange;
    m_toiCollisionResponseRotateNormal = info.m_toiCollisionResponseRotateNormal;
    m_useCompoundSpuElf = info.m_useCompoundSpuElf;

    ZV_ASSERT(0x34FEBC22, info.m_maxSectorsPerMidphaseCollideTask >= 1,
              "maxSectorsPerMidphaseCollideTask must be greater than 0.");
    ZV_ASSERT(0x34FEBC22, info.m_maxSectorsPerNarrowphaseCollideTask >= 1,
              "maxSectorsPerNarrowphaseCollideTask must be greater than 0.");
    ZV_ASSERT(0x34FEBC22, info.m_maxEntriesPerToiMidphaseCollideTask >= 1,
              "maxSectorsPerMidphaseToiCollideTask must be greater than 0.");
    ZV_ASSERT(0x34FEBC22, info.m_maxEntriesPerToiNarrowphaseCollideTask >= 1,
              "maxSectorsPerNarrowphaseToiCollideTask must be greater than 0.");
    m_maxSectorsPerMidphaseCollideTask = info.m_maxSectorsPerMidphaseCollideTask;
    m_maxSectorsPerNarrowphaseCollideTask = info.m_maxSectorsPerNarrowphaseCollideTask;
    m_maxEntriesPerToiMidphaseCollideTask = info.m_maxEntriesPerToiMidphaseCollideTask;
    m_maxEntriesPerToiNarrowphaseCollideTask = info.m_maxEntriesPerToiNarrowphaseCollideTask;
    m_processToisMultithreaded = info.m_processToisMultithreaded;
    m_deactivationReferenceDistance = info.m_deactivationReferenceDistance;
    m_maxNumToiCollisionPairsSinglethreaded = info.m_maxNumToiCollisionPairsSinglethreaded;

    setupSolverInfo(info, g, m_dynamicsStepInfo.m_solverInfo);
    m_deactivationNumInactiveFramesSelectFlag0 = info.m_deactivationNumInactiveFramesSelectFlag0;
    m_deactivationNumInactiveFramesSelectFlag1 = info.m_deactivationNumInactiveFramesSelectFlag1;
    m_deactivationIntegrateCounter = info.m_deactivationIntegrateCounter;

    m_memoryWatchDog = info.m_memoryWatchDog;
    zvpAddReferenceIfSet(m_memoryWatchDog);
    m_wantSimulationIslands = info.m_enableSimulationIslands;
    m_wantDeactivation = info.m_enableDeactivation;
    // Deactivation depends on simulation islands, so asking for it without them turns it off with
    // a warning instead of failing.
    if (!m_wantSimulationIslands && m_wantDeactivation)
    {
        m_wantDeactivation = false;
        ZV_WARN(0xAD678954, "Cannot use deactivation when not using simulation islands. Deactivation disabled.");
    }
    m_processActionsInSingleThread = info.m_processActionsInSingleThread;
    m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob =
        info.m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob;

    // The listeners are installed before the first entity is added, since that is when pairs can
    // start to be reported.
    m_broadPhaseDispatcher = new zvpTypedBroadPhaseDispatcher();
    m_phantomBroadPhaseListener = new zvpPhantomBroadPhaseListener();
    m_entityEntityBroadPhaseListener = new zvpEntityEntityBroadPhaseListener(this);
    m_broadPhaseBorderListener = new zvpBroadPhaseBorderListener();
    installBroadPhaseListeners(*this);

    zvpContactMgrFactory* defaultFactory = new zvpSimpleConstraintContactMgr::Factory(this);
    m_collisionDispatcher = new zvpCollisionDispatcher(&zvpNullAgent::createNullAgent, defaultFactory);
    // Drops the reference that came with new; from here the factory lives by the dispatcher's hold
    // on it.
    defaultFactory->removeReference();

    // A filter from the record is shared, so the world takes its own reference, matching the
    // release in the destructor. Its init runs in mid-construction: the broadphase and dispatchers
    // exist, but the collision input, the simulation and the fixed body haven't been made yet, so
    // an init must not use them.
    if (info.m_collisionFilter)
    {
        m_collisionFilter = info.m_collisionFilter;
        m_collisionFilter->addReference();
        m_collisionFilter->init(this);
    }
    else
        m_collisionFilter = new zvpNullCollisionFilter();
    if (info.m_convexListFilter)
    {
        m_convexListFilter = info.m_convexListFilter;
        m_convexListFilter->addReference();
    }
    else
        m_convexListFilter = new zvpDefaultConvexListFilter();

    // The input only borrows the dispatcher and the two filters, which the world releases itself.
    // The config made below belongs to it alone and is deleted together with it in the destructor.
    m_collisionInput = new zvpProcessCollisionInput();
    zvpProcessCollisionInput& input = *m_collisionInput;
    input.m_dispatcher = m_collisionDispatcher;
    input.m_tolerance = info.m_collisionTolerance;
    input.m_filter = m_collisionFilter;
    input.m_convexListFilter = m_convexListFilter;
    input.m_allowToSkipConfirmedCallbacks = info.m_allowToSkipConfirmedCallbacks;
    input.m_enableDeprecatedWelding = info.m_enableDeprecatedWelding;
    zvpCollisionAgentConfig* config = new zvpCollisionAgentConfig();
    config->m_iterativeLinearCastEarlyOutDistance = info.m_iterativeLinearCastEarlyOutDistance;
    config->m_iterativeLinearCastMaxIterations = info.m_iterativeLinearCastMaxIterations;
    input.m_config = config;
    input.m_collisionQualityInfo = m_collisionDispatcher->getCollisionQualityInfo(0);
    m_contactPointGeneration = info.m_contactPointGeneration;
    setup32BitConversion(m_broadPhaseExtents, input.m_aabb32Info);
    // The broadphase gets the same offsets and scale as the collision input, so both turn a
    // position into the same integer. Changing one without the other would make their boxes
    // disagree.
    if (m_broadPhase)
        m_broadPhase->set32BitOffsetAndScale(input.m_aabb32Info.m_bitOffsetLow, input.m_aabb32Info.m_bitOffsetHigh,
                                             input.m_aabb32Info.m_bitScale);

    checkReadOnly();
    zvpRegisterWorldContactMgrFactories(*m_collisionDispatcher, new zvpSimpleConstraintContactMgr::Factory(this),
                                        new zvpReportContactMgr::Factory(this));

    m_simulationType = info.m_simulationType;
    // Stays 0 except for the multithreaded simulation, which takes the record's value in its case
    // below.
    m_minDesiredIslandSize = 0;
    CreateSimulationFunc create = ZV_NULL;
    // The switch only selects a create function; the call comes after it. An unknown type or an
    // empty slot leaves the function null, and the world is then built without a simulation.
    switch (info.m_simulationType)
    {
    case zvpWorldCinfo::SIMULATION_TYPE_DISCRETE:
        create = s_simulationSlots.m_createDiscrete;
        ZV_ASSERT(0x3965F694, create != ZV_NULL, "zvpSimulation is not registered");
        break;
    case zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS:
        create = s_simulationSlots.m_createContinuous;
        ZV_ASSERT(0x09D83A22, create != ZV_NULL, "zvpContinuousSimulation is not registered");
        break;
    case zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED:
        // Only the multithreaded type gets these two locks, and they are made before its
        // simulation is created. For the other types the pointers stay as the delegated
        // constructor left them.
        m_modifyConstraintCriticalSection =
            new zvCriticalSection(CRITICAL_SECTION_SPIN_COUNT, MODIFY_CONSTRAINT_LOCK_MAX_SPIN_BACKOFF);
        m_propertyMasterLock = new zvCriticalSection(CRITICAL_SECTION_SPIN_COUNT);
        create = s_simulationSlots.m_createMultithreaded;
        ZV_ASSERT(0x2727D0E1, create != ZV_NULL, "zvpMultithreadedSimulation is not registered");
        m_minDesiredIslandSize = info.m_minDesiredIslandSize;
        break;
    default:
        ZV_ASSERT(0xF032ED54, false, "Invalid simulation type. Please select a valid type.");
        break;
    }
    if (create != ZV_NULL)
        m_simulation = create(this);

    // Made for every simulation type, and before the first island exists. The destructor keeps the
    // mirrored order: the last island leaves the dirty list before this lock is deleted.
    m_islandDirtyListCriticalSection = new zvCriticalSection(CRITICAL_SECTION_SPIN_COUNT);
    if (m_simulation && s_simulationSlots.m_setFrameMarkerPsiSnap)
        s_simulationSlots.m_setFrameMarkerPsiSnap(m_simulation, info.m_frameMarkerPsiSnap);

    ZV_ASSERT(0xAF2141E0, info.m_numToisTillAllowedPenetrationSimplifiedToi > 1.0f,
              "m_numToisTillAllowedPenetrationSimplifiedToi has to be > 1.0");
    ZV_ASSERT(0xAF2141E1, info.m_numToisTillAllowedPenetrationToi > 1.0f,
              "m_numToisTillAllowedPenetrationToi has to be > 1.0");
    ZV_ASSERT(0xAF2141E2, info.m_numToisTillAllowedPenetrationToiHigher > 1.0f,
              "m_numToisTillAllowedPenetrationToiHigher has to be > 1.0");
    ZV_ASSERT(0xAF2141E3, info.m_numToisTillAllowedPenetrationToiForced > 1.0f,
              "m_numToisTillAllowedPenetrationToiForced has to be > 1.0");
    m_numToisTillAllowedPenetrationSimplifiedToi = info.m_numToisTillAllowedPenetrationSimplifiedToi;
    m_numToisTillAllowedPenetrationToi = info.m_numToisTillAllowedPenetrationToi;
    m_numToisTillAllowedPenetrationToiHigher = info.m_numToisTillAllowedPenetrationToiHigher;
    m_numToisTillAllowedPenetrationToiForced = info.m_numToisTillAllowedPenetrationToiForced;

    // Gathers what the dispatcher needs to work out its quality levels. The gravity is the
    // fallback value g, so it is above zero even in a world without gravity.
    zvpCollisionDispatcher::InitCollisionQualityInfo quality;
    quality.m_gravityLength = g;
    quality.m_collisionTolerance = input.m_tolerance;
    quality.m_minDeltaTime = info.m_expectedMinPsiDeltaTime;
    quality.m_maxLinearVelocity = info.m_expectedMaxLinearVelocity;
    quality.m_numToisTillAllowedPenetrationSimplifiedToi = m_numToisTillAllowedPenetrationSimplifiedToi;
    quality.m_numToisTillAllowedPenetrationToi = m_numToisTillAllowedPenetrationToi;
    quality.m_numToisTillAllowedPenetrationToiHigher = m_numToisTillAllowedPenetrationToiHigher;
    quality.m_numToisTillAllowedPenetrationToiForced = m_numToisTillAllowedPenetrationToiForced;
    // The comparison relies on the order of the enum: types that come after the continuous one
    // want continuous detection too. The contact point options below mix both styles: rejecting
    // many needs the exact value, while rejecting dubious points also applies to any higher value.
    quality.m_wantContinuousCollisionDetection = info.m_simulationType >= zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS;
    quality.m_rejectManyContactPoints = info.m_contactPointGeneration == zvpWorldCinfo::CONTACT_POINT_REJECT_MANY;
    quality.m_rejectDubiousContactPoints = info.m_contactPointGeneration >= zvpWorldCinfo::CONTACT_POINT_REJECT_DUBIOUS;
    quality.m_enableToiWeldRejection = info.m_enableToiWeldRejection;
    m_collisionDispatcher->initCollisionQualityInfo(quality);
    // Fetched again now that the quality levels have been initialised; the earlier assignment was
    // made before they had their values.
    input.m_collisionQualityInfo = m_collisionDispatcher->getCollisionQualityInfo(0);

    // Holds the fixed entities and is kept apart from the active and inactive arrays, hence the
    // invalid storage index and the cleared flags. Code that walks all entities has to visit it
    // separately, as removeAll does.
    m_fixedIsland = new zvpSimulationIsland(this);
    m_fixedIsland->m_storageIndex = ZV_INVALID_OBJECT_INDEX;
    m_fixedIsland->m_isInActiveIslandsArray = 0;
    m_fixedIsland->m_activeMark = 0;
    // Constraint changes on the fixed island are accepted at any time.
    m_fixedIsland->m_collisionJobRunning = 1;
    // Without it the world is as removeAll leaves it: the first movable entity added brings it back.
    if (!m_wantSimulationIslands && zvpWorldOperationUtil::addSingleActiveIsland(this) == ZV_NULL)
        ZV_WARN(0x5A17E00D, "Out of memory making the world's island: the first entity added makes it.");

    // An immovable body with zero mass that belongs to the world itself. It is added like any
    // other entity, so it appears in the fixed island's list, and removeAll has to pick it out to
    // keep it.
    zvpRigidBodyCinfo fixedInfo;
    fixedInfo.m_motionType = zvpMotion::MOTION_FIXED;
    fixedInfo.m_mass = 0.0f;
    m_fixedRigidBody = new zvpRigidBody(fixedInfo);
    m_fixedRigidBody->m_solverData = 0;
    addEntity(m_fixedRigidBody, ZV_ENTITY_ACTIVATION_DO_ACTIVATE);
    // Only the reference taken by addEntity remains, so m_fixedRigidBody is a plain pointer kept
    // valid by the body's membership in the world. Removing the body can destroy it, which is why
    // the destructor clears the pointer straight after.
    m_fixedRigidBody->removeReference();

    // A default step of 1/60 from time 0, so code that reads the step info before the first real
    // step finds a nonzero length and a matching inverse.
    zvStepInfo& step = m_dynamicsStepInfo.m_stepInfo;
    step.m_startTime = 0.0f;
    step.m_endTime = 1.0f / 60.0f;
    step.m_deltaTime = 1.0f / 60.0f;
    step.m_invDeltaTime = 59.999996f;
    // Points into this world object, so the collision input must not outlive the world.
    input.m_dynamicsInfo = &m_dynamicsStepInfo;
    // This mark outlives construction: the broadphase stays write-marked by the building thread.
    if (m_broadPhase)
        m_broadPhase->m_multiThreadCheck.markForWrite();

    if (info.m_broadPhaseBorderBehaviour != zvpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING)
        m_broadPhaseBorder = new zvpBroadPhaseBorder(this, info.m_broadPhaseBorderBehaviour,
                                                     info.m_mtPostponeAndSortBroadPhaseBorderCallbacks);

    m_maintenanceMgr = new zvpDefaultWorldMaintenanceMgr();
    m_maintenanceMgr->init(this);

    if (info.m_fireCollisionCallbacks)
        zvpCollisionCallbackUtil::findOrCreate(this);

    unmarkForWrite();
    // The access checks are kept only for the multithreaded type. They are switched off after the
    // unmark, so construction itself was still checked.
    if (m_simulationType != zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED)
        m_multiThreadCheck.disableChecks();

    // Made last, because its own constructor leaves the simulation null and the line below copies
    // the finished pointer. The destructor deletes it first.
    m_multithreadedSimulationJobData = new zvpMtThreadStructure(this);
    m_multithreadedSimulationJobData->m_simulation = m_simulation;
    zvpJacobianSchema::verifySchemaSizes();
}

// Tears the world down roughly in reverse: helpers, then entities, islands and extensions, then
// the deletion callback, and last the broadphase, dispatchers, filters and simulation that the
// earlier steps still use. The world must not be locked and must have no pending operations.
zvpWorld::~zvpWorld()
{
    checkReadWrite();
    ZV_ASSERT(0xF0DF2321, m_isLocked == 0, "You cannot delete the world when its locked, use markForWrite instead");
    checkReadOnly();
    ZV_ASSERT(0xAD000086, !areCriticalOperationsLocked() && !m_pendingOperationsCount,
              "!areCriticalOperationsLocked() && !m_pendingOperationsCount");

    delete m_multithreadedSimulationJobData;
    m_multithreadedSimulationJobData = ZV_NULL;
    zvpReleaseAndClear(m_maintenanceMgr);
    delete m_modifyConstraintCriticalSection;
    m_modifyConstraintCriticalSection = ZV_NULL;
    delete m_propertyMasterLock;
    m_propertyMasterLock = ZV_NULL;

    // Skipped when no fixed body was ever set. Otherwise removeAll goes first and spares this
    // body, so it needs its own removal; after that the fixed island is empty and can be deleted.
    if (m_fixedRigidBody)
    {
        removeAll();
        removeEntity(m_fixedRigidBody);
        m_fixedRigidBody = ZV_NULL;
    }
    if (m_fixedIsland)
    {
        // An island still named in the dirty list after its deletion would leave a dangling
        // pointer there, so it is taken out first.
        zvpWorldOperationUtil::removeIslandFromDirtyList(this, m_fixedIsland);
        delete m_fixedIsland;
        m_fixedIsland = ZV_NULL;
    }
    delete m_islandDirtyListCriticalSection;
    m_islandDirtyListCriticalSection = ZV_NULL;

    for (zvpWorldExtension* extension : m_worldExtensions)
    {
        // Detaching comes before the world pointer is cleared, and the reference is dropped last,
        // because that may destroy the extension. One that is still referenced elsewhere lives on
        // with a null world.
        extension->performDetachments(this);
        extension->m_world = ZV_NULL;
        extension->removeReference();
    }
    m_worldExtensions.clear();
    // Listeners are told at a point where entities and extensions are gone, but the broadphase,
    // dispatchers, filters and simulation still exist.
    zvpWorldCallbackUtil::fireWorldDeleted(this);

    zvpReleaseAndClear(m_broadPhase);
    zvpReleaseAndClear(m_collisionDispatcher);
    // Its cells name the listeners, so it is deleted before they are released below.
    delete m_broadPhaseDispatcher;
    m_broadPhaseDispatcher = ZV_NULL;
    zvpReleaseAndClear(m_broadPhaseBorder);
    zvpReleaseAndClear(m_phantomBroadPhaseListener);
    zvpReleaseAndClear(m_entityEntityBroadPhaseListener);
    zvpReleaseAndClear(m_broadPhaseBorderListener);
    zvpReleaseAndClear(m_collisionFilter);
    zvpReleaseAndClear(m_convexListFilter);
    if (m_collisionInput)
    {
        // Collisions run outside a step (a body moved, its motion type changed) may have left one.
        zvAgent1nMachine_ReleaseSpareSector(*m_collisionInput);
        delete m_collisionInput->m_config;
        delete m_collisionInput;
        m_collisionInput = ZV_NULL;
    }
    // The simulation is released through the registered function, the counterpart of the create
    // function that made it.
    if (m_simulation && s_simulationSlots.m_release)
        s_simulationSlots.m_release(m_simulation);
    m_simulation = ZV_NULL;

    zvpDebugInfoOnPendingOperationQueues::destroyDebugInfo(this);
    delete m_pendingOperations;
    m_pendingOperations = ZV_NULL;
    // The destructor is called by hand and the block returned to the router's heap, since this
    // array isn't deleted with plain delete. The size passed to freeBlock has to match the one it
    // was allocated with.
    m_violatedConstraintArray->~zvpViolatedConstraintArray();
    zvMemoryRouter::getInstance().heap().freeBlock(m_violatedConstraintArray, int(sizeof(zvpViolatedConstraintArray)));
    // Goes last, so the watchdog is still set while everything above is being freed.
    zvpReleaseAndClear(m_memoryWatchDog);
}

// Empties the world but leaves it usable: phantoms go first, then every entity of the active,
// inactive and fixed islands except the world's own fixed body. Without simulation islands the
// single active island goes as well. Listeners hear of it once at the end, when the world is
// already empty.
void zvpWorld::removeAll()
{
    checkReadWrite();
    checkMarkedOrMultithreaded();

    if (!m_phantoms.isEmpty())
    {
        // The batch shrinks the world's array while it walks the copy.
        zvArray<zvpPhantom*> phantoms;
        phantoms.append(m_phantoms.begin(), m_phantoms.getSize());
        removePhantomBatch(phantoms.begin(), phantoms.getSize());
    }

    // Entities are gathered into a separate array because removing them changes the island lists
    // being read. Counting first lets one reserve cover all the appends.
    zvArray<zvpEntity*> entities;
    int total = m_fixedIsland ? m_fixedIsland->m_entities.getSize() : 0;
    for (const zvpSimulationIsland* island : m_activeSimulationIslands)
        total += island->m_entities.getSize();
    for (const zvpSimulationIsland* island : m_inactiveSimulationIslands)
        total += island->m_entities.getSize();
    entities.reserve(total);
    for (const zvpSimulationIsland* island : m_activeSimulationIslands)
        entities.append(island->m_entities.begin(), island->m_entities.getSize());
    for (const zvpSimulationIsland* island : m_inactiveSimulationIslands)
        entities.append(island->m_entities.begin(), island->m_entities.getSize());
    if (m_fixedIsland)
    {
        // Only the tail that came from the fixed island is searched. With 5 active, 2 inactive and
        // 3 fixed entities, the total is 10 and firstFixed is 7, so indices 7 to 9 are looked at.
        // If the body is found at 7, the entry at 9 moves there and 9 entities are removed.
        const int firstFixed = entities.getSize();
        entities.append(m_fixedIsland->m_entities.begin(), m_fixedIsland->m_entities.getSize());
        int fixedBody = -1;
        for (int i = firstFixed; i < entities.getSize(); i++)
            if (entities[i] == m_fixedRigidBody)
                fixedBody = i;
        ZV_ASSERT(0x2DB9267F, fixedBody >= 0, "The world's fixed rigid body cannot be located");
        if (fixedBody >= 0)
            entities.removeAt(fixedBody); // the last one moves into its place
    }
    removeEntityBatch(entities.begin(), entities.getSize());

    // With islands switched off, all movable entities share one active island, which must be empty
    // by now. It is deleted rather than kept, and the next movable entity added makes a new one,
    // so code running after removeAll must not assume that an active island exists.
    if (!m_wantSimulationIslands && !m_activeSimulationIslands.isEmpty())
    {
        ZV_ASSERT(0x2D89367F,
                  m_activeSimulationIslands.getSize() == 1 && m_activeSimulationIslands[0]->m_entities.isEmpty(),
                  "activeIslands.getSize() == 1 && activeIslands[0]->getEntities().getSize() == 0");
        zvpSimulationIsland* island = m_activeSimulationIslands.back();
        zvpWorldOperationUtil::removeIslandFromDirtyList(this, island);
        delete island;
        m_activeSimulationIslands.popBack();
    }
    zvpWorldCallbackUtil::fireWorldRemoveAll(this);
}
