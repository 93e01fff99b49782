/*
 * Steps small worlds through the discrete simulation and checks its phases: integrate, collide and
 * advanceTime, in that order. A scene class wires a world to the dispatcher, the collision input
 * and a listener by hand, so tests can run whole steps or single phases and inject memory
 * failures. A failed step must resume where it stopped, which the tests judge by return codes,
 * listener counts and times. The out-of-memory state and some message switches are global, so
 * tests that change them put them back. The last tests use a fully built world to examine contact
 * search and resting bodies.
 */
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfoSetup.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>
#include <Rigidsim/Dynamics/World/Listener/zvpIslandPostCollideListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldPostIntegrateListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldPostSimulationListener.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpScriptedMemorySystem.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpIslandTestWorld.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    constexpr zvReal kDt = 1.0f / 60.0f;

    /// Counts the world's post-integrate and post-simulation calls; can fail the collide of the step.
    struct Listener : zvpWorldPostIntegrateListener, zvpWorldPostSimulationListener, zvpIslandPostCollideListener
    {
        void postIntegrateCallback(zvpWorld*, const zvStepInfo&) override { ++m_integrates; }
        void postSimulationCallback(zvpWorld*) override { ++m_simulations; }
        void postCollideCallback(zvpSimulationIsland*, const zvStepInfo&) override
        {
            // The comma puts both assignments under the if. Clearing the flag makes the failure
            // happen once, so a retried step passes unless the test sets it again.
            if (m_failCollide)
                zvSetOutOfMemoryState(1), m_failCollide = false;
        }
        int m_integrates = 0;
        int m_simulations = 0;
        bool m_failCollide = false;
    };

    /// A world stepped by the discrete simulation: islands of unit boxes, a broadphase the bodies are in,
    /// the pair dispatcher with its null listeners and the collision input, until the world builds these.
    class StepScene
    {
    public:
        // The order follows the dependencies: the world must have its simulation, solver settings,
        // broadphase scale and collision input before the first body is added, because adding a
        // body computes its box with them.
        StepScene()
        {
            zvpWorld* w = world();
            m_simulation = new zvpSimulation(w);
            w->m_simulation = m_simulation;
            zvpSolverInfoSetup::init(zvpSolverConfig(), w->m_dynamicsStepInfo.m_solverInfo);
            w->m_gravity.set(0, -9.8f, 0, 0);
            // The broadphase's box (-10 to 10) over the 32-bit range, as the world sets it up.
            const zvReal cell = 20.0f / zvReal(0x7FFE0000);
            // Adding the low offset and multiplying by the scale sends -10 to 0 and 10 to about
            // 0x7FFE0000. The high offset is one cell larger, so a box's upper bound does not
            // round down onto its true edge.
            const zvVector4f low(10, 10, 10), high(10 + cell, 10 + cell, 10 + cell),
                scale(1 / cell, 1 / cell, 1 / cell);
            w->m_broadPhase->set32BitOffsetAndScale(low, high, scale);
            // The collision input carries its own copy of the scale. It must match the broadphase,
            // or boxes computed for bodies would not line up with the broadphase's own
            // coordinates.
            m_input.m_aabb32Info.m_bitOffsetLow = low;
            m_input.m_aabb32Info.m_bitOffsetHigh = high;
            m_input.m_aabb32Info.m_bitScale = scale;
            m_input.m_tolerance = 0.1f;
            w->m_collisionInput = &m_input;
            w->m_broadPhaseDispatcher = &m_dispatcher;
            w->m_broadPhaseUpdateSize = 64;
            w->m_wantDeactivation = true;
            w->addWorldPostIntegrateListener(&m_listener);
            w->addWorldPostSimulationListener(&m_listener);
            w->addIslandPostCollideListener(&m_listener);
        }
        // Takes the scene apart in reverse: constraints first, while their bodies are still in the
        // world, then the broadphase entries, then the simulation. removeReference gives up the
        // reference each constraint has had since join created it.
        ~StepScene()
        {
            for (zvpConstraintInstance* c : m_constraints)
            {
                zvpWorldConstraintUtil::removeConstraintImmediately(c);
                c->removeReference();
            }
            zvArray<zvpBroadPhaseHandlePair> pairs;
            for (zvpRigidBody* b : m_w.m_bodies)
                if (b->getWorld() != ZV_NULL)
                    world()->m_broadPhase->removeObject(b->getCollidableRw()->getBroadPhaseHandle(), pairs);
            // The world's pointer is cleared before the scene drops its own reference, so the
            // world cannot release the same simulation a second time.
            world()->m_simulation = ZV_NULL;
            m_simulation->removeReference();
            // Borrowed: the world must not free them.
            world()->m_collisionInput = ZV_NULL;
            world()->m_broadPhaseDispatcher = ZV_NULL;
        }
        StepScene(const StepScene&) = delete;
        StepScene& operator=(const StepScene&) = delete;

        zvpWorld* world() const { return m_w.world(); }
        zvpSimulation& sim() { return *m_simulation; }

        zvpRigidBody* add(const zvVector4f& position, int motionType = zvpMotion::MOTION_DYNAMIC)
        {
            zvpRigidBody* body = m_w.newBody(motionType);
            // Placed before the body joins the world, so it enters the broadphase at its final
            // position. Moving it afterwards would trigger an immediate collision update.
            body->setPosition(position);
            // The world puts the body into its broadphase.
            world()->addEntity(body);
            return body;
        }
        /// A ball-and-socket joint between the two at a's +x face.
        void join(zvpEntity* a, zvpEntity* b)
        {
            zvpBallAndSocketConstraintData* data = new zvpBallAndSocketConstraintData;
            data->setInBodySpace(zvVector4f(0.5f, 0, 0), zvVector4f(-0.5f, 0, 0));
            zvpConstraintInstance* c = new zvpConstraintInstance(a, b, data);
            // The instance keeps the data in use from here on, so the scene gives up the reference
            // it got from new. The reference to the instance itself is held until the scene is
            // destroyed.
            data->removeReference();
            // Uids follow the order of joining, starting at 100, so two scenes built alike give
            // their constraints the same uids and can be compared bit for bit.
            c->m_uid = zvUint32(100 + m_constraints.size());
            // Two moving bodies must share an island before a constraint between them is added.
            // With a fixed body on one side there is nothing to merge, as it stays in the fixed
            // island.
            if (!a->isFixed() && !b->isFixed())
                zvpWorldOperationUtil::mergeIslandsOfEntities(world(), a, b);
            zvpWorldConstraintUtil::addConstraint(world(), c);
            m_constraints.push_back(c);
        }
        /// The phases run as the world's step does: unmarked, the phases mark the world themselves.
        zvpStepResult step(zvReal dt = kDt)
        {
            world()->unmarkForWrite();
            const zvpStepResult r = m_simulation->stepDeltaTime(dt);
            world()->markForWrite();
            return r;
        }
        // Runs one phase with the world's write mark lifted and then sets it again. The result
        // goes through a local variable, so f has to return a value; a callable with nothing to
        // report returns a dummy.
        template <class F> auto unmarked(F f)
        {
            world()->unmarkForWrite();
            auto r = f();
            world()->markForWrite();
            return r;
        }

        /// Every transform and velocity, bit for bit.
        zvUint64 stateHash() const
        {
            // Each byte is mixed in by an exclusive or and then a multiplication, so the result
            // depends on the order of the bytes as well as their values. Working on raw bytes
            // makes even 0.0 and -0.0 differ, which a float comparison would not.
            zvUint64 h = 1469598103934665603ull;
            auto mix = [&h](const void* p, size_t n)
            {
                const unsigned char* b = static_cast<const unsigned char*>(p);
                for (size_t i = 0; i < n; i++)
                    h = (h ^ b[i]) * 1099511628211ull;
            };
            for (const zvpRigidBody* b : m_w.m_bodies)
            {
                const zvpMotion* m = b->getMotion();
                mix(&m->getTransform(), sizeof(zvTransformf));
                mix(&m->m_linearVelocity, sizeof(zvVector4f));
                mix(&m->m_angularVelocity, sizeof(zvVector4f));
            }
            return h;
        }

        // Declared first and so destroyed last among the members: when the world goes, the
        // collision input and the dispatcher are already gone. The destructor must have cleared
        // the world's pointers to both by then.
        zvTest::IslandWorld m_w;
        zvpProcessCollisionInput m_input{};
        zvpTypedBroadPhaseDispatcher m_dispatcher;
        Listener m_listener;
        zvpSimulation* m_simulation;
        std::vector<zvpConstraintInstance*> m_constraints;
    };

    /// The installed memory system, except that solver blocks and heap grants over their limits are refused.
    class RefusingMemorySystem : public zvTest::ScriptedMemorySystem
    {
    public:
        RefusingMemorySystem()
        {
            // The callbacks read the limits through this on each request, so a test can tighten a
            // limit after construction. The defaults are large enough that nothing is refused
            // until then.
            m_solver = [this](int size) { return size <= m_solverLimit; };
            m_heap = [this](int size) { return size <= m_heapLimit; };
        }

        int m_solverLimit = 0x7FFFFFFF;
        int m_heapLimit = 0x7FFFFFFF;
    };
} // namespace

TEST(zvpSimulation, DeltaTimeChecks)
{
    struct Row
    {
        zvReal m_previous;
        zvReal m_next;
        zvUint32 m_id; ///< 0: nothing reported
    };
    // The drop is judged by the ratio to the previous step. From 0.1 to 1/60 it is 6, above the
    // factor of 4, and is reported; from 0.1 to 1/40 it is just 4 and passes. A step of zero or
    // about 1.2e-7 is reported whatever came before.
    const Row rows[] = {
        {0.0f, 0.0f, 0x7486D67E},
        {0.0f, 1.1920929e-7f, 0x7486D67E},
        {0.1f, 1.0f / 60.0f, 0x2A2CDE91},
        {0.1f, 1.0f / 40.0f, 0},
    };
    for (const Row& row : rows)
    {
        StepScene s;
        // The previous step length is written straight into the world's step info, so no real step
        // is needed. A value of 0 stands for a world that has not been stepped.
        s.world()->m_dynamicsStepInfo.m_stepInfo.m_deltaTime = row.m_previous;
        zvTest::MessageCapture capture;
        s.sim().checkDeltaTime(row.m_next);
        if (row.m_id == 0)
        {
            EXPECT_EQ(capture.lines().size(), 0u) << capture.text();
        }
        else
        {
            EXPECT_TRUE(capture.hasId(row.m_id)) << row.m_next;
        }
        if (row.m_id == 0x2A2CDE91)
        {
            EXPECT_TRUE(capture.contains("Simulation may become unstable, the time step has decreased by more than a "
                                         "factor of 4.000000 from the previous step"));
        }
    }
}

TEST(zvpSimulation, PhaseOrderIsChecked)
{
    StepScene s;
    s.add(zvVector4f(0, 0, 0));
    {
        zvTest::MessageCapture capture;
        // Integrate may not follow integrate. The first call is in order; the second comes without
        // a collide in between and must be reported.
        s.unmarked([&] { return s.sim().integrate(kDt); });
        s.unmarked([&] { return s.sim().integrate(kDt); });
        EXPECT_TRUE(capture.hasId(0x9764EA25));
    }
    StepScene t;
    t.add(zvVector4f(0, 0, 0));
    t.unmarked([&] { return t.sim().integrate(kDt); });
    t.unmarked([&] { return t.sim().collide(); });
    // Integrate has moved the target time on to kDt while the current time is still 0, so the two
    // disagree until advanceTime is called. The next integrate is refused for that reason.
    EXPECT_FALSE(t.sim().isSimulationAtPsi());
    zvTest::MessageCapture capture;
    t.unmarked([&] { return t.sim().integrate(kDt); });
    EXPECT_TRUE(capture.hasId(0xA0750079));
    EXPECT_TRUE(capture.contains("Common error: advanceTime() not called."));
}

TEST(zvpSimulation, CollideFailureResumesAtCollide)
{
    StepScene s;
    s.add(zvVector4f(0, 0, 0));
    // The failure strikes inside collide, after integrate has finished. That is why the integrate
    // count is 1 but the time has not moved and no post-simulation call was made.
    s.m_listener.m_failCollide = true;
    EXPECT_EQ(s.step(), ZV_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE);
    EXPECT_EQ(s.sim().getCurrentPsiTime(), 0.0f);
    EXPECT_EQ(s.m_listener.m_integrates, 1);
    EXPECT_EQ(s.m_listener.m_simulations, 0);

    // The out-of-memory state is global and a failed step leaves it set, so the caller clears it
    // before trying again.
    zvSetOutOfMemoryState(0);
    EXPECT_EQ(s.step(), ZV_STEP_RESULT_SUCCESS);
    EXPECT_EQ(s.m_listener.m_integrates, 1) << "integrate is not run again";
    EXPECT_EQ(s.sim().getCurrentPsiTime(), kDt);
    EXPECT_EQ(s.sim().getCurrentTime(), kDt);
    EXPECT_EQ(s.m_listener.m_simulations, 1);
}

TEST(zvpSimulation, IntegrateFailureKeepsTheDeltaTime)
{
    StepScene s;
    s.add(zvVector4f(0, 0, 0));
    {
        // The block bounds the shortage: leaving it destroys the refusing memory system, and the
        // retry below runs with the normal one. A solver limit of 1 byte refuses the buffer that
        // integrate needs before it can move anything.
        RefusingMemorySystem memory;
        memory.m_solverLimit = 1;
        EXPECT_EQ(s.step(), ZV_STEP_RESULT_MEMORY_FAILURE_BEFORE_INTEGRATION);
    }
    EXPECT_EQ(s.m_listener.m_integrates, 0);
    zvTest::MessageCapture capture;
    // The failed step had already settled on kDt, so retrying with half of it is reported. The
    // step still succeeds, which means a changed delta time is a warning here and not an error.
    EXPECT_EQ(s.step(kDt * 0.5f), ZV_STEP_RESULT_SUCCESS);
    EXPECT_TRUE(capture.hasId(0xCBA47962));
}

TEST(zvpSimulation, WatchdogRecoveryIsAskedForAFailedStep)
{
    // Static so that the captureless lambda below can reach it, since the hook is a plain function
    // pointer. It is set to zero on each run because its value outlives the test.
    static int s_recoveries;
    s_recoveries = 0;
    StepScene s;
    s.add(zvVector4f(0, 0, 0));
    // This is only a non-null value to make the world appear to have a watchdog; behind it is an
    // int. It must be set back to null before the scene ends, so that the world does not treat it
    // as an object.
    s.world()->m_memoryWatchDog = reinterpret_cast<zvWorldMemoryAvailableWatchDog*>(&s_recoveries);
    zvpSimulation::s_memoryHooks.m_recoverFromStepFailure = [](zvpWorld*) { ++s_recoveries; };
    s.m_listener.m_failCollide = true;
    s.step();
    // The hook is shared by all simulations, so it is removed right after the step and cannot
    // count failures from later tests.
    zvpSimulation::s_memoryHooks.m_recoverFromStepFailure = ZV_NULL;
    s.world()->m_memoryWatchDog = ZV_NULL;
    zvSetOutOfMemoryState(0);
    EXPECT_EQ(s_recoveries, 1);
}

TEST(zvpSimulation, FrameMarkers)
{
    struct Row
    {
        zvReal m_marker;
        zvReal m_time;
        bool m_atPsi;
    };
    // Both markers lie inside a step of 0.01. The first stops the time at 0.005, halfway. The
    // second is 0.00005 short of the end, closer than the snap distance of 0.0001, so the time
    // goes to the end itself and the step counts as complete.
    const Row rows[] = {{0.005f, 0.005f, false}, {0.00995f, 0.01f, true}};
    for (const Row& row : rows)
    {
        StepScene s;
        s.unmarked(
            [&]
            {
                s.sim().setFrameTimeMarker(row.m_marker);
                return 0;
            });
        s.step(0.01f);
        EXPECT_EQ(s.sim().getCurrentTime(), row.m_time) << row.m_marker;
        EXPECT_EQ(s.sim().isSimulationAtPsi(), row.m_atPsi) << row.m_marker;
        // The callback comes once even when the marker stops the time short of the step's end.
        EXPECT_EQ(s.m_listener.m_simulations, 1) << row.m_marker;
    }
}

TEST(zvpSimulation, UnconstrainedIslandsFallAndReportRest)
{
    StepScene s;
    zvpRigidBody* body = s.add(zvVector4f(0, 0, 0));
    const zvUint32 minYBefore = body->getCollidable()->m_boundingVolumeData.m_min[1];
    s.step();
    EXPECT_LT(body->getMotion()->getCenterOfMassInWorld().getComponent<1>(), 0.0f);
    EXPECT_LT(body->getCollidable()->m_boundingVolumeData.m_min[1], minYBefore);

    // Only a count above 5 hands the island to the deactivation pass.
    for (int frames : {5, 6})
    {
        zvpMotion* m = body->getMotion();
        m->m_deactivationIntegrateCounter = zvpMotion::DEACTIVATION_DISABLED;
        m->m_deactivationNumInactiveFrames[0] = zvUint16(frames);
        m->m_deactivationNumInactiveFrames[1] = 0;
        // The list and the island's own index into it must agree, so both are reset together. If
        // one were left over from the previous pass, the island could seem to be listed already
        // and the size check would mislead.
        s.world()->m_dirtySimulationIslands.clear();
        body->getSimulationIsland()->m_dirtyListIndex = ZV_INVALID_OBJECT_INDEX;
        s.unmarked([&] { return s.sim().integrate(kDt); });
        EXPECT_EQ(s.world()->m_dirtySimulationIslands.getSize(), frames > 5 ? 1 : 0) << frames;
        // Collide and advanceTime complete the step, so that integrate in the second pass is
        // called in order and not refused.
        s.unmarked([&] { return s.sim().collide(); });
        s.unmarked([&] { return s.sim().advanceTime(); });
    }
    s.world()->m_dirtySimulationIslands.clear();
    body->getSimulationIsland()->m_dirtyListIndex = ZV_INVALID_OBJECT_INDEX;
}

TEST(zvpSimulation, MovedBodyCollidesAgainAtOnce)
{
    StepScene s;
    zvpRigidBody* body = s.add(zvVector4f(0, 0, 0), zvpMotion::MOTION_KEYFRAMED);
    const zvUint32 minXBefore = body->getCollidable()->m_boundingVolumeData.m_min[0];
    zvTest::MessageCapture capture;
    // No step is run in this test. Whatever changes in the box has to happen inside setPosition,
    // and a box left invalid would fail the check that follows.
    body->setPosition(zvVector4f(3, 0, 0));
    EXPECT_EQ(capture.lines().size(), 0u) << capture.text();
    // Reset (the box invalidated) and collided again (the box recomputed at the new place) in one call.
    const zvpCollidableBoundingVolumeData& box = body->getCollidable()->m_boundingVolumeData;
    EXPECT_TRUE(box.isValid());
    EXPECT_GT(box.m_min[0], minXBefore);
}

TEST(zvpSimulation, DeactivationFlagsOverSixteenSteps)
{
    StepScene s;
    s.add(zvVector4f(0, 0, 0));
    std::vector<int> flag0, flag1;
    for (int i = 0; i < 16; i++)
    {
        s.step();
        flag0.push_back(s.world()->m_deactivationNumInactiveFramesSelectFlag0);
        flag1.push_back(s.world()->m_deactivationNumInactiveFramesSelectFlag1);
    }
    // The first flag changes on steps 4, 8, 12 and 16 and goes through 0, 1, 3, 2 and back to 0.
    // The second flag changes only on step 16. After 16 steps the counter is at 0 again and the
    // pattern starts over.
    EXPECT_EQ(flag0, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 3, 3, 3, 3, 2, 2, 2, 2, 0}));
    EXPECT_EQ(flag1, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(s.world()->m_deactivationIntegrateCounter, 0);
}

TEST(zvpSimulation, SameEntityTwiceIsReported)
{
    StepScene s;
    zvpEntity* body = s.add(zvVector4f(0, 0, 0));
    zvpEntity* twice[] = {body, body};
    zvTest::MessageCapture capture;
    // Agents are processed under the same lock that the world holds while colliding, so changes
    // asked for by callbacks wait until the unlock.
    s.world()->lockCriticalOperations();
    s.sim().processAgentsOfEntities(twice, 2, s.m_input, &zvpSimulation::processAgentResetTim,
                                    zvpSimulation::FIND_CONTACTS_DEFAULT);
    s.world()->unlockCriticalOperations();
    EXPECT_TRUE(capture.hasId(0x0AD45DB3));
}

TEST(zvpSimulation, BroadPhaseOverflowWarnsOnce)
{
    StepScene s;
    // The pair arrays get room for one entry. The boxes are one unit wide, so moving the three
    // bodies from 3 apart to 0.1 apart makes all three pairs overlap at once: 0-1, 0-2 and 1-2.
    s.world()->m_broadPhaseUpdateSize = 1;
    std::vector<zvpRigidBody*> bodies;
    for (int i = 0; i < 3; i++)
        bodies.push_back(s.add(zvVector4f(zvReal(3 * i), 5, 0), zvpMotion::MOTION_KEYFRAMED));
    // The warning turns itself off once given, so it is enabled first in case an earlier test has
    // used it up, and again at the end for later tests.
    zvError::getInstance().setEnabled(0x0B249528, true);
    zvTest::MessageCapture capture;
    for (int round = 0; round < 2; round++)
    {
        // Together: three new pairs where the arrays hold one; apart again: three removed.
        for (int i = 0; i < 3; i++)
        {
            // The position is set on the motion, because setting it on the body would collide at
            // once and not wait for the step. The motion does not touch the stored box, so the box
            // is invalidated by hand for the step to find the new pairs.
            bodies[i]->getMotion()->setPosition(zvVector4f(round == 0 ? 0.1f * zvReal(i) : zvReal(3 * i), 5, 0));
            zvpEntity* e = bodies[i];
            zvpEntityAabbUtil::invalidateAabbs(&e, 1);
        }
        s.step();
    }
    // Two overflows, one from added pairs and one from removed pairs, give a single report between
    // them.
    EXPECT_EQ(capture.countId(0x0B249528), 1);
    zvError::getInstance().setEnabled(0x0B249528, true);
}

TEST(zvpSimulation, AgentMemoryRefusedFailsTheCollide)
{
    StepScene s;
    zvpRigidBody* a = s.add(zvVector4f(0, 5, 0), zvpMotion::MOTION_KEYFRAMED);
    s.add(zvVector4f(3, 5, 0), zvpMotion::MOTION_KEYFRAMED);
    // Moves the body to within 0.1 of the other one, so their boxes overlap and the next step has
    // one new pair to make an agent for.
    a->getMotion()->setPosition(zvVector4f(2.9f, 5, 0));
    zvpEntity* e = a;
    zvpEntityAabbUtil::invalidateAabbs(&e, 1);
    // Created after the scene, so it refuses nothing during the setup, and destroyed before it, so
    // the scene is taken down with normal memory.
    RefusingMemorySystem memory;
    memory.m_heapLimit = 639; // one new pair asks for 640 bytes
    EXPECT_EQ(s.step(), ZV_STEP_RESULT_MEMORY_FAILURE_DURING_COLLIDE);
    // The failed step leaves the state set for its caller to see. The test clears it afterwards,
    // or the next test would start out of memory.
    EXPECT_EQ(zvGetOutOfMemoryState(), 1);
    zvSetOutOfMemoryState(0);
}

TEST(zvpSimulation, SameSceneSameState)
{
    // Builds the same scene from scratch, steps it 600 times, about ten seconds, and returns the
    // hash of its final state. With failOnce, step 100 fails in collide and is repeated, so the
    // number of completed steps is still 600.
    auto run = [](bool failOnce)
    {
        StepScene s;
        zvpRigidBody* anchor = s.add(zvVector4f(-1, 0, 0), zvpMotion::MOTION_FIXED);
        zvpRigidBody* previous = anchor;
        for (int i = 0; i < 3; i++)
        {
            // Boxes at x = 0, 1 and 2 follow the anchor at -1, so neighbours touch. The anchor's
            // +x face and the first box's -x face are both at -0.5, and every joint starts without
            // an error to correct.
            zvpRigidBody* link = s.add(zvVector4f(zvReal(i), 0, 0), zvpMotion::MOTION_BOX_INERTIA);
            link->setAngularVelocity(zvVector4f(0.1f * zvReal(i), 0.2f, 0, 0));
            s.join(previous, link);
            previous = link;
        }
        s.add(zvVector4f(5, 2, 0), zvpMotion::MOTION_SPHERE_INERTIA)->setLinearVelocity(zvVector4f(1, 3, 0));
        for (int i = 0; i < 600; i++)
        {
            // Assigned on every pass and not just on pass 100, so the flag is known to be off in
            // all the others.
            s.m_listener.m_failCollide = failOnce && i == 100;
            if (s.step() != ZV_STEP_RESULT_SUCCESS)
            {
                zvSetOutOfMemoryState(0);
                EXPECT_EQ(s.step(), ZV_STEP_RESULT_SUCCESS);
            }
        }
        // The joints hold in the world: every pair of pivots still meets.
        for (zvpConstraintInstance* c : s.m_constraints)
        {
            zvVector4f a, b;
            a.setTransformedPos(c->getEntityA()->getMotion()->getTransform(), zvVector4f(0.5f, 0, 0));
            b.setTransformedPos(c->getEntityB()->getMotion()->getTransform(), zvVector4f(-0.5f, 0, 0));
            EXPECT_LT(a.distanceTo(b).getReal(), 0.05f);
        }
        EXPECT_EQ(anchor->getMotion()->getPosition().getComponent<0>(), -1.0f);
        return s.stateHash();
    };
    EXPECT_EQ(run(false), run(false));
    // A run with the failure is compared with another such run and not with an undisturbed one:
    // recovery has to be repeatable, while the same bits as a run without failure are not
    // demanded.
    EXPECT_EQ(run(true), run(true));
}

TEST(zvpSimulation, ComponentInstallsTheFactory)
{
    zvOptionalComponent& component = zvpSimulation_registerComponent();
    component.request();
    ASSERT_EQ(zvpWorld::s_simulationSlots.m_createDiscrete, &zvpSimulation_createForWorld);
    zvTest::TestWorld w;
    zvpSimulation* sim = zvpWorld::s_simulationSlots.m_createDiscrete(w.m_world);
    ASSERT_NE(sim, nullptr);
    EXPECT_TRUE(component.isUsed());
    EXPECT_EQ(sim->m_world, w.m_world);
    // A new simulation counts collide as its last phase, which makes integrate the first call that
    // is in order.
    EXPECT_EQ(sim->m_lastProcessingStep, zvpSimulation::COLLIDE);
    EXPECT_EQ(sim->m_simulateUntilTime, -1.0f);
    EXPECT_EQ(sim->m_frameMarkerPsiSnap, 0.0001f);
    // The factory hands its caller a reference. The simulation was not stored in the test world
    // here, so it is released by hand.
    sim->removeReference();
}

namespace
{
    /// What the agent saw on each call of the extra contact search: the body's pose and the tolerance.
    struct SearchCall
    {
        zvTransformf m_transform;
        zvReal m_tolerance;
        int m_numPoints;
    };
    std::vector<SearchCall> s_searchCalls;
    // The agent callback has no parameter for the body, so it is passed through this pointer. It
    // must be set before recordSearchCall runs, because the pose is read from it.
    const zvpRigidBody* s_searched = ZV_NULL;

    // Runs the normal agent first and records afterwards, so the point count is that of the
    // finished call. The transform is copied, since the search turns the body between calls.
    void recordSearchCall(zvpSimulation* sim, zvpAgentNnEntry* entry, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output)
    {
        zvpSimulation::processAgentCollideDiscrete(sim, entry, input, output);
        s_searchCalls.push_back({s_searched->getTransform(), input.m_tolerance, output.getNumContactPoints()});
    }

    /// A stepping world with a fixed ground box (top at y = 0) and one body resting on it.
    class RestingBody : public ::testing::Test
    {
    protected:
        // Registers the built-in types once before the first test of the suite, because these
        // tests build a complete world and not the hand-wired scene.
        static void SetUpTestSuite() { zvModuleRegistration::registerModule(); }

        // Every test has to call this before it ends, since TearDown uses the world and the body
        // without checking them. The world stays marked for write on return, so a test that steps
        // it must unmark it first.
        void rest(const zvpShape* shape, zvReal height, const zvpShape* groundShape = ZV_NULL,
                  zvReal groundHeight = -0.5f)
        {
            zvpWorldCinfo info;
            info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
            m_world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            // Collision agents are registered while the world is still empty, so that the first
            // pair formed by adding bodies finds one for its shapes.
            zvpAgentRegisterUtil::registerAllAgents(m_world->m_collisionDispatcher);
            m_world->markForWrite();
            zvpRigidBodyCinfo ground;
            ground.m_shape = groundShape != ZV_NULL ? groundShape : m_groundShape;
            ground.m_motionType = zvpMotion::MOTION_FIXED;
            ground.m_position.set(0.0f, groundHeight, 0.0f);
            zvpRigidBody* groundBody = new zvpRigidBody(ground);
            m_world->addEntity(groundBody);
            groundBody->removeReference();
            zvpRigidBodyCinfo c;
            c.m_shape = shape;
            c.m_position.set(0.0f, height, 0.0f);
            m_body = new zvpRigidBody(c);
            m_world->addEntity(m_body);
        }
        // The world is released first and the body after it. The fixture still holds the reference
        // from creating the body, so m_body stays valid until its own release.
        void TearDown() override
        {
            m_world->removeReference();
            m_body->markForWrite();
            m_body->removeReference();
            m_groundShape->removeReference();
        }

        /// The body's agents run through the search recorder.
        void search(zvpSimulation::FindContacts findContacts)
        {
            s_searchCalls.clear();
            s_searched = m_body;
            zvpEntity* e = m_body;
            // The agents are called outside a step here, so the lock that a step would hold is
            // taken by hand around them.
            m_world->lockCriticalOperations();
            m_world->m_simulation->processAgentsOfEntities(&e, 1, *m_world->m_collisionInput, &recordSearchCall,
                                                           findContacts);
            m_world->unlockCriticalOperations();
        }

        zvpBoxShape* m_groundShape = new zvpBoxShape(zvVector4f(10.0f, 0.5f, 10.0f, 0.0f));
        zvpWorld* m_world = ZV_NULL;
        zvpRigidBody* m_body = ZV_NULL;
    };
} // namespace

TEST_F(RestingBody, ExtraSearchTurnsABoxAboutItsCentreWithAWiderToleranceAndPutsItBack)
{
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
    rest(box, 0.5f);
    box->removeReference();
    const zvTransformf before = m_body->getTransform();
    const zvVector4f centre = m_body->getCenterOfMassInWorld();
    const zvReal tolerance = m_world->m_collisionInput->m_tolerance;

    search(zvpSimulation::FIND_CONTACTS_DEFAULT);
    ASSERT_EQ(s_searchCalls.size(), 1u);
    ASSERT_GT(s_searchCalls[0].m_numPoints, 0);

    // A corner point is off the line through the centre: three turned poses, then the own pose again.
    search(zvpSimulation::FIND_CONTACTS_EXTRA);
    // One call in the body's own pose, three in turned poses and one more in the own pose make
    // five. The last one matters because the turned calls leave contact data that belongs to poses
    // the body is not in.
    ASSERT_EQ(s_searchCalls.size(), 5u);
    for (int i = 1; i <= 3; i++)
    {
        const SearchCall& call = s_searchCalls[size_t(i)];
        EXPECT_EQ(call.m_tolerance, 20.0f * tolerance);
        EXPECT_FALSE(call.m_transform.getRotation().isApproximatelyEqual(before.getRotation(), 1e-4f)) << i;
        // The centre of mass stays where it was.
        zvVector4f c;
        // Each recorded pose maps the local centre of mass back to the world. If the body had been
        // turned about its origin without correcting the position, a body with an offset centre
        // would be shifted by the search.
        c.setTransformedPos(call.m_transform, m_body->getCenterOfMassLocal());
        EXPECT_TRUE(c.allEqual<3>(centre, zvSimdReal(1e-5f))) << i;
    }
    EXPECT_EQ(s_searchCalls[4].m_tolerance, tolerance);
    // Compared byte for byte and not within a tolerance: the pose has to be restored from a saved
    // copy, because turning it back would leave rounding errors that build up over many searches.
    EXPECT_EQ(std::memcmp(&s_searchCalls[4].m_transform, &before, sizeof(before)), 0);
    EXPECT_EQ(std::memcmp(&m_body->getTransform(), &before, sizeof(before)), 0);
    EXPECT_EQ(m_world->m_collisionInput->m_tolerance, tolerance);
}

TEST_F(RestingBody, ExtraSearchSkipsAPointStraightBelowTheCentre)
{
    zvpSphereShape* ball = new zvpSphereShape(0.5f);
    rest(ball, 0.5f);
    ball->removeReference();
    search(zvpSimulation::FIND_CONTACTS_EXTRA);
    // The ball touches the ground right under its centre, so the extra search adds no turned poses
    // and the single normal call is all that is recorded.
    ASSERT_EQ(s_searchCalls.size(), 1u);
    EXPECT_GT(s_searchCalls[0].m_numPoints, 0);
}

TEST_F(RestingBody, ASphereStaysOnATriangleMeshUnderATree)
{
    // 4 x 4 flat quads around the origin at y = 0; each triangle's agent finds its own contacts.
    std::vector<zvFloat32> vertices;
    std::vector<zvInt32> indices;
    for (int z = 0; z <= 4; z++)
        for (int x = 0; x <= 4; x++)
            vertices.insert(vertices.end(), {zvFloat32(x - 2), 0.0f, zvFloat32(z - 2)});
    for (int z = 0; z < 4; z++)
        for (int x = 0; x < 4; x++)
        {
            // For the first quad a, b, c, d are 0, 1, 5, 6, giving the triangles 0, 5, 1 and 1, 5,
            // 6. Both are wound so that their normals point up, towards the ball. The sixteen
            // quads make 32 triangles over 25 vertices.
            const int a = z * 5 + x, b = a + 1, c = a + 5, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    zvpExtendedMeshShape* mesh = new zvpExtendedMeshShape(0.0f);
    zvpExtendedMeshShape::TrianglesSubpart part;
    part.m_numTriangleShapes = int(indices.size() / 3);
    part.m_vertexBase = vertices.data();
    part.m_numVertices = int(vertices.size() / 3);
    part.m_vertexStriding = zvUint16(3 * sizeof(zvFloat32));
    part.m_indexBase = indices.data();
    part.m_indexStriding = zvUint16(3 * sizeof(zvInt32));
    part.m_stridingType = zvpExtendedMeshShape::INDICES_INT32;
    mesh->addTrianglesSubpart(part);
    mesh->m_disableWelding = true;
    zvpTazuCompilerInput compilerInput;
    zvpTazuCode* code = zvpTazuUtility::buildTazuCode(mesh->getContainer(), compilerInput);
    zvpTazuBvTreeShape* tree = new zvpTazuBvTreeShape(mesh, code);
    zvpSphereShape* ball = new zvpSphereShape(0.5f);
    // The ball starts with its lowest point 0.1 above the mesh. It comes down at the origin, on a
    // vertex shared by six triangles, so several agents report contacts at the same spot.
    rest(ball, 0.6f, tree, 0.0f);
    ball->removeReference();
    // These references came from new and from the code builder. The ground body keeps the tree in
    // use, and the tree its mesh and code, so the test can let go of them before stepping.
    tree->removeReference();
    code->removeReference();
    mesh->removeReference();

    m_world->unmarkForWrite();
    for (int i = 0; i < 120; i++)
        m_world->stepDeltaTime(1.0f / 60.0f);
    m_world->markForWrite();
    // After two seconds the centre should be one radius above the mesh and almost still. A much
    // lower value would mean that the ball fell through; a remaining speed, that it has not
    // settled.
    EXPECT_NEAR(m_body->getPosition().getComponent<1>(), 0.5f, 0.05f);
    EXPECT_LT(m_body->getLinearVelocity().length<3>().getReal(), 0.05f);
}
