// Fast bodies in stepping worlds: the continuous simulation stops them at thin
// walls, the discrete one lets them through, and both runs of one scene agree.

#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpContinuousSimulation.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfoSetup.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>
#include <Rigidsim/Dynamics/Collide/zvpDynamicsContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverResources.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
    constexpr float STEP = 1.0f / 60.0f;
    /// The collidable quality of fast bodies that must not pass through fixed ones.
    constexpr zvInt8 QUALITY_MOVING = 4;

    /// A world without gravity, fixed walls and fast spheres of radius 0.1.
    class Range
    {
    public:
        // The box is given by half extents: 0.025 along x makes a wall 0.05 thick, and 8 along y
        // and z makes it 16 wide and high.
        explicit Range(int simulationType)
            : m_sphere(new zvpSphereShape(0.1f)), m_wallShape(new zvpBoxShape(zvVector4f(0.025f, 8.0f, 8.0f, 0.0f)))
        {
            zvpWorldCinfo info;
            info.m_simulationType = zvInt8(simulationType);
            info.m_gravity.setZero();
            m_world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            // The agents must be known to the dispatcher before bodies meet, or it would have no
            // suitable agent for a sphere and a box.
            zvpAgentRegisterUtil::registerAllAgents(m_world->m_collisionDispatcher);
            // The world stays marked for writing between steps, so tests can add bodies and read
            // state without marking it themselves.
            m_world->markForWrite();
        }
        ~Range()
        {
            // The world goes first and drops its hold on the bodies, then the bodies, and last the
            // shapes they use.
            m_world->removeReference();
            for (zvpRigidBody* body : m_bodies)
            {
                // The world's mark no longer covers the body, so it needs its own before its last
                // reference goes.
                body->markForWrite();
                body->removeReference();
            }
            m_sphere->removeReference();
            m_wallShape->removeReference();
        }
        Range(const Range&) = delete;
        Range& operator=(const Range&) = delete;

        /// A fixed wall 0.05 thick whose faces are normal to x.
        zvpRigidBody* addWall(float x, float y = 0.0f, float z = 0.0f)
        {
            zvpRigidBodyCinfo c;
            c.m_shape = m_wallShape;
            c.m_motionType = zvpMotion::MOTION_FIXED;
            c.m_position.set(x, y, z);
            return add(c);
        }
        zvpRigidBody* addSphere(const zvVector4f& position, const zvVector4f& velocity)
        {
            zvpRigidBodyCinfo c;
            c.m_shape = m_sphere;
            c.m_motionType = zvpMotion::MOTION_SPHERE_INERTIA;
            c.m_qualityType = QUALITY_MOVING;
            // Without restitution a sphere that hits a wall does not bounce back, so its final
            // position near the wall can be checked.
            c.m_restitution = 0.0f;
            zvMassProperties mass;
            zvInertiaTensorComputer::computeSphereVolumeMassProperties(0.1f, 1.0f, mass);
            c.setMassProperties(mass);
            c.m_position = position;
            c.m_linearVelocity = velocity;
            // The limit lies well above the 200 m/s used here; a lower one would cut the speed and
            // change how far a step carries the sphere.
            c.m_maxLinearVelocity = 500.0f;
            // With damping and gravity both off, a free sphere covers the same distance in each
            // step, which the start positions rely on.
            c.m_linearDamping = 0.0f;
            return add(c);
        }
        // Stepping wants the world unmarked. The result is kept until the mark is back, so a
        // failed step also leaves the world ready for use.
        zvpStepResult step()
        {
            m_world->unmarkForWrite();
            const zvpStepResult result = m_world->stepDeltaTime(STEP);
            m_world->markForWrite();
            return result;
        }
        int toiCount() const
        {
            // The cast is valid only for a continuous world, so the type is checked first. A
            // discrete world counts as 0 impacts.
            return m_world->m_simulationType == zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS
                       ? static_cast<zvpContinuousSimulation*>(m_world->m_simulation)->m_toiCount
                       : 0;
        }
        /// Positions, rotations and velocities of the dynamic bodies, bit by bit.
        std::vector<std::uint32_t> state() const
        {
            std::vector<std::uint32_t> out;
            auto put = [&out](const zvVector4f& v)
            {
                for (int i = 0; i < 4; i++)
                {
                    const float f = v.getComponent(i);
                    std::uint32_t bits;
                    // Copying the bits makes the comparison exact: 0 and -0 differ, and a NaN
                    // equals itself, which comparing floats would not give.
                    std::memcpy(&bits, &f, sizeof(bits));
                    out.push_back(bits);
                }
            };
            // The bodies come in the order they were added, so two runs that build the scene alike
            // give lists that match entry by entry.
            for (const zvpRigidBody* body : m_bodies)
                if (!body->isFixed())
                {
                    put(body->getPosition());
                    put(body->getRotation().m_vec);
                    put(body->getLinearVelocity());
                    put(body->getAngularVelocity());
                }
            return out;
        }

        zvpWorld* m_world;

    private:
        zvpRigidBody* add(const zvpRigidBodyCinfo& c)
        {
            zvpRigidBody* body = new zvpRigidBody(c);
            // The world takes a hold of its own, while the creating reference stays with the list
            // and is released in the destructor.
            m_world->addEntity(body);
            m_bodies.push_back(body);
            return body;
        }

        zvpSphereShape* m_sphere;
        zvpBoxShape* m_wallShape;
        std::vector<zvpRigidBody*> m_bodies;
    };

    class ContinuousWorld : public ::testing::Test
    {
    protected:
        // The module is registered once, before the first test of the suite, because the worlds
        // and shapes need the library's types.
        static void SetUpTestSuite() { zvModuleRegistration::registerModule(); }
    };

    TEST_F(ContinuousWorld, FastSphereStopsAtThinWallOnlyWhenContinuous)
    {
        // Both types run the same scene, so the simulation type is the only thing that can make
        // the difference.
        for (int type : {zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, zvpWorldCinfo::SIMULATION_TYPE_DISCRETE})
        {
            SCOPED_TRACE(type);
            zvTest::MessageCapture capture;
            Range range(type);
            range.addWall(0.0f);
            // 200 m/s moves 3.33 m a step: the step ends at x = -1.7 and 1.63, never inside the wall.
            zvpRigidBody* sphere = range.addSphere(zvVector4f(-1.7f, 0.0f, 0.0f), zvVector4f(200.0f, 0.0f, 0.0f));
            if (type == zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS)
            {
                // The impact is queued by the collide and handled by the advance before the next instant.
                zvpContinuousSimulation* sim = static_cast<zvpContinuousSimulation*>(range.m_world->m_simulation);
                range.m_world->unmarkForWrite();
                // The step is split into its three phases here, so the queue can be looked at
                // between the collide that finds the impact and the advance that handles it.
                ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, range.m_world->integrate(STEP));
                ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, range.m_world->collide());
                EXPECT_EQ(sim->m_toiEvents.getSize(), 1);
                EXPECT_EQ(sim->m_toiCount, 0);
                ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, range.m_world->advanceTime());
                range.m_world->markForWrite();
                EXPECT_EQ(sim->m_toiEvents.getSize(), 0);
                EXPECT_EQ(sim->m_toiCount, 1);
            }
            for (int i = 0; i < 10; i++)
                ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, range.step());
            // The discrete sphere passes from -1.7 to 1.63 in its first step and flies on. The
            // continuous one touches when its centre is near -0.125, which is the radius of 0.1
            // plus half the wall's thickness.
            const float x = sphere->getPosition().getComponent<0>();
            if (type == zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS)
            {
                EXPECT_LT(x, 0.0f) << "stopped in front of the wall";
                EXPECT_GT(x, -0.5f) << "and near it";
                // The speed is checked too: a sphere placed at the wall but still flying at 200
                // m/s would pass the position checks alone.
                EXPECT_LT(sphere->getLinearVelocity().getComponent<0>(), 1.0f);
                EXPECT_GT(range.toiCount(), 0);
            }
            else
                EXPECT_GT(x, 1.0f) << "the discrete step passes the wall";
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }
    }

    TEST_F(ContinuousWorld, TwohundredFastSpheresGiveTheSameResultTwice)
    {
        std::vector<std::uint32_t> first;
        int firstToiCount = 0;
        for (int run = 0; run < 2; run++)
        {
            zvTest::MessageCapture capture;
            Range range(zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS);
            range.addWall(0.0f);
            // The second wall closes the range behind the spheres, which start halfway at x = -3,
            // so one thrown back by a collision is caught as well.
            range.addWall(-6.0f);
            std::vector<zvpRigidBody*> spheres;
            // Ten columns by twenty rows, 0.5 apart: y runs from -2.25 to 2.25 and z from -4.75 to
            // 4.75, inside the wall's 8. With a radius of 0.1 no two spheres touch at the start.
            for (int i = 0; i < 200; i++)
            {
                // Some fly straight at the wall, some slant into their neighbours' paths.
                const zvVector4f position(-3.0f, -2.25f + 0.5f * float(i % 10), -4.75f + 0.5f * float(i / 10), 0.0f);
                // Speeds along x run from 120 to 180 in steps of 10, and along y from -12 to 12 in
                // steps of 6. Even the slowest covers 2 m per step, 40 times the wall's thickness.
                const zvVector4f velocity(120.0f + 10.0f * float(i % 7), 6.0f * float(i % 5 - 2), 0.0f, 0.0f);
                spheres.push_back(range.addSphere(position, velocity));
            }
            for (int i = 0; i < 30; i++)
                ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, range.step());
            for (const zvpRigidBody* sphere : spheres)
            {
                const float x = sphere->getPosition().getComponent<0>();
                ASSERT_TRUE(x < 0.0f && x > -6.0f) << "every sphere stays between the walls: " << x;
            }
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
            EXPECT_GT(range.toiCount(), 100) << "most spheres reach the wall between two steps";
            if (run == 0)
            {
                // The first run's state is kept as plain numbers, because its world and bodies are
                // gone when the second run is compared.
                first = range.state();
                firstToiCount = range.toiCount();
            }
            else
            {
                EXPECT_EQ(firstToiCount, range.toiCount());
                // The vectors hold 200 * 16 = 3200 words. Comparing them inside a truth check
                // keeps a failure from printing them.
                EXPECT_TRUE(first == range.state());
            }
        }
    }

    /// The contact constraint of the body's first agent once it is in the world, else null.
    zvpConstraintInstance* contactOf(zvpEntity* body)
    {
        // The loop returns in its first round, so only the first entry counts. A body without
        // entries gives null.
        for (const zvpLinkedCollidable::CollisionEntry& e : body->getCollidable()->getCollisionEntries())
        {
            zvpConstraintInstance* c =
                static_cast<zvpDynamicsContactMgr*>(e.m_agentEntry->m_contactMgr)->getConstraintInstance();
            // An instance may exist without being in the world; its internal pointer is null then,
            // and it is treated like no contact.
            return c != ZV_NULL && c->m_internal != ZV_NULL ? c : ZV_NULL;
        }
        return ZV_NULL;
    }

    TEST_F(ContinuousWorld, ImpactSolveBuildsAndSolvesOnlyWhatIsNew)
    {
        // The discrete step gives the resting pair its contact constraint; the solve of an impact takes it from there.
        Range range(zvpWorldCinfo::SIMULATION_TYPE_DISCRETE);
        range.addWall(0.0f);
        // The centre lies 0.126 from the wall's middle. Less the radius of 0.1 and the half
        // thickness of 0.025, that leaves a gap of 0.001, close enough for a contact without
        // overlap.
        zvpRigidBody* sphere = range.addSphere(zvVector4f(-0.126f, 0.0f, 0.0f), zvVector4f(0.0f, 0.0f, 0.0f, 0.0f));
        for (int i = 0; i < 2; i++)
            ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, range.step());
        zvpConstraintInstance* contact = contactOf(sphere);
        ASSERT_NE(contact, nullptr) << "the resting sphere touches the wall";
        // Set after the stepping, so the contact was built at rest and the solve below is the
        // first to see an approach at 5 m/s.
        sphere->setLinearVelocity(zvVector4f(5.0f, 0.0f, 0.0f, 0.0f));

        zvStepInfo step;
        step.m_startTime = range.m_world->getCurrentTime();
        step.m_deltaTime = STEP;
        step.m_endTime = step.m_startTime + STEP;
        step.m_invDeltaTime = 1.0f / STEP;
        zvpSolverInfo info;
        // The settings are copied from the world's own and adapted to the step length, so the
        // world's solver info stays unchanged.
        zvpSolverInfoSetup::makeToiCopy(range.m_world->m_dynamicsStepInfo.m_solverInfo, STEP, info);
        zvpConstraintQueryIn in;
        zvpSolverInfoSetup::setQueryIn(info, STEP, 1.0f / STEP, ZV_NULL, in);
        alignas(16) static char buffer[8192];
        const zvUint8 map[] = {0, 0, 0, 0, 1, 2};
        const zvReal ratios[] = {0.3f, 0.3f, 0.3f};
        zvpConstraintSolverResources r;
        zvpConstraintSolverSetup::subSolverBuffers(&step, &info, &in, buffer, int(sizeof(buffer)), map, ratios, r);

        zvpEntity* bodies[1] = {sphere};
        // This must come before the build: it gives the sphere its accumulator and stores in the
        // body where to find it.
        zvpConstraintSolverSetup::backupAccumulators(r, bodies, 1);
        EXPECT_EQ(sphere->m_solverData, 128u) << "behind the fixed accumulator";
        // Two accumulators are in use, the fixed one at index 0 and the sphere's at index 1, so
        // the next free one is at index 2.
        ASSERT_EQ(r.m_accumulatorsCurrent, r.m_accumulators + 2);
        zvpVelocityAccumulator& acc = r.m_accumulators[1];
        EXPECT_EQ(acc.m_context, zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER);

        zvInplaceArray<zvpConstraintSchemaInfo, 4> statuses;
        zvpConstraintSolverSetup::buildAccumulatorsAndJacobians(r, &contact, 1, statuses);
        ASSERT_EQ(statuses.getSize(), 1);
        EXPECT_EQ(statuses[0].m_constraint, contact);
        EXPECT_EQ(acc.m_context, zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER) << "back after the build";
        // With true, only constraints built since the last solve are worked on. The contact is new
        // here, so the speed of 5 must fall close to zero.
        zvpConstraintSolverSetup::clearSumVelocities(r, true);
        EXPECT_LT(acc.m_linearVel.getComponent<0>(), 0.5f) << "the new contact stops the approach";

        // The approach is written back by hand, so the next calls show by the velocity alone
        // whether anything was solved.
        acc.m_linearVel.setComponent<0>(5.0f);
        zvpConstraintSolverSetup::clearSumVelocities(r, true);
        EXPECT_EQ(acc.m_linearVel.getComponent<0>(), 5.0f) << "nothing new, nothing solved";
        zvpConstraintSolverSetup::clearSumVelocities(r, false);
        EXPECT_LT(acc.m_linearVel.getComponent<0>(), 0.5f) << "a full pass solves everything again";

        // More bodies than the accumulator area holds are refused before anything is written.
        zvpEntity* many[64];
        for (zvpEntity*& e : many)
            e = sphere;
        zvTest::MessageCapture capture;
        zvpConstraintSolverSetup::backupAccumulators(r, many, 64);
        EXPECT_TRUE(capture.hasId(0xF03412DF));
        // The end of the used area and the sphere's offset are the same as before, so the refused
        // call left the earlier setup usable.
        EXPECT_EQ(r.m_accumulatorsCurrent, r.m_accumulators + 2);
        EXPECT_EQ(sphere->m_solverData, 128u);
    }
} // namespace
