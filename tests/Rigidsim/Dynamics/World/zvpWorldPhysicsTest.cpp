// The world against answers known from mechanics: bounces, resting friction,
// joint energy, hinge stops and free spin, each a small default world stepped
// a few hundred times and reduced to one figure with a tolerance.

#include "zvpPhysicsScenes.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactListener.h>

#include <gtest/gtest.h>

namespace
{
    class WorldPhysics : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { zvModuleRegistration::registerModule(); }
    };

    TEST_F(WorldPhysics, BallReboundsToRestitutionSquaredTimesItsDropHeight)
    {
        const struct
        {
            float m_restitution;
            double m_height, m_tolerance;
        } cases[] = {{0.5f, 0.5, 0.15}, {1.0f, 2.0, 0.1}};
        for (const auto& c : cases)
        {
            const double h = zvScenes::reboundHeight(c.m_restitution);
            EXPECT_NEAR(h, c.m_height, c.m_height * c.m_tolerance) << "restitution " << c.m_restitution;
        }
    }

    // A box landing flat hits with four corners at once: it bounces straight, without a spin.
    TEST_F(WorldPhysics, BoxLandingFlatBouncesWithoutSpin)
    {
        zvScenes::World w;
        zvpRigidBodyCinfo ground;
        ground.m_position.set(0.0f, -0.5f, 0.0f);
        ground.m_restitution = 0.5f;
        w.addBox(ground, 0.0f, zvVector4f(20.0f, 0.5f, 20.0f, 0.0f));
        zvpRigidBodyCinfo c;
        c.m_position.set(0.0f, 2.5f, 0.0f);
        c.m_restitution = 0.5f;
        zvpRigidBody* box = w.addBox(c, 1.0f, zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
        float spin = 0.0f, rise = 0.0f;
        for (int i = 0; i < 240; i++)
        {
            w.step();
            spin = std::max(spin, box->getAngularVelocity().length<3>().getReal());
            rise = std::max(rise, i > 40 ? box->getLinearVelocity().getComponent<1>() : 0.0f);
        }
        EXPECT_LT(spin, 0.01f);
        EXPECT_GT(rise, 1.0f) << "it bounced";
    }

    /// The separating velocities of the new points the world's listeners hear of.
    struct NewPoints : public zvpContactListener
    {
        void contactPointCallback(const zvpContactPointEvent& event) override
        {
            if (event.m_separatingVelocity != ZV_NULL)
                m_velocities.push_back(*event.m_separatingVelocity);
        }
        std::vector<zvReal> m_velocities;
    };

    TEST_F(WorldPhysics, ListenersHearOfEachNewContactPointWithItsSeparatingVelocity)
    {
        for (float restitution : {0.0f, 0.5f})
        {
            SCOPED_TRACE(restitution);
            zvScenes::World w;
            NewPoints listener;
            w.m_world->addContactListener(&listener);
            zvpRigidBody* ball = zvScenes::groundAndBall(w, restitution, 1.0f);
            std::vector<zvReal> before;
            for (int i = 0; i < 60 && listener.m_velocities.empty(); i++)
            {
                before.push_back(ball->getLinearVelocity().getComponent<1>());
                w.step();
            }
            // The ball's speed towards the ground as the step that found the point began.
            ASSERT_EQ(listener.m_velocities.size(), 1u);
            EXPECT_NEAR(listener.m_velocities[0], before.back(), 1e-4f);
            EXPECT_LT(listener.m_velocities[0], -3.0f);
            if (restitution == 0.0f)
            {
                for (int i = 0; i < 120; i++)
                    w.step();
                EXPECT_EQ(listener.m_velocities.size(), 1u) << "a ball resting on its point hears of no new one";
                EXPECT_NEAR(ball->getPosition().getComponent<1>(), 0.25f, 0.02f);
            }
            w.m_world->removeContactListener(&listener);
        }
    }

    // Friction above the slope's tangent holds the box still once it has landed.
    TEST_F(WorldPhysics, BoxRestsOnAnInclineItsFrictionHolds)
    {
        const zvScenes::Incline s = zvScenes::inclineCreep();
        EXPECT_LT(std::fabs(s.m_creep), 0.001);
        EXPECT_LT(std::fabs(s.m_landing), 0.005);
    }

    // The default angular damping and the solver's slowing of slow bodies near the ends of the swings take
    // their share; the joint itself must not add energy.
    TEST_F(WorldPhysics, PendulumGainsNoEnergy)
    {
        for (double degrees : {10.0, 60.0})
        {
            const double change = zvScenes::pendulumEnergyChange(degrees);
            EXPECT_LE(change, 0.0) << degrees << " degrees";
            EXPECT_GT(change, -0.5) << degrees << " degrees";
        }
    }

    // Without damping and without the slowing of slow bodies, what is left is the joint's rows being built
    // once a frame: the velocity along the last tangent is cut to the new one, a loss that grows with the
    // speed to the fourth power and shrinks with the step. A small swing keeps nearly all of its energy.
    TEST_F(WorldPhysics, UndampedPendulumLosesOnlyWhatTheStepCosts)
    {
        const struct
        {
            double m_degrees, m_worstLoss;
        } cases[] = {{10.0, 0.02}, {60.0, 0.25}};
        for (const auto& c : cases)
        {
            const double change = zvScenes::pendulumEnergyChange(c.m_degrees, true);
            EXPECT_LE(change, 0.0) << c.m_degrees << " degrees";
            EXPECT_GT(change, -c.m_worstLoss) << c.m_degrees << " degrees";
        }
    }

    // The door's centre of mass is half a metre off the pivot: the stop must hold it as a swing about the pivot,
    // not only as a spin about its centre, and pulling it back within the stop must not send it off again
    // (0.012 of the swing comes back).
    TEST_F(WorldPhysics, LimitedHingeStopsTheDoorAtItsLimit)
    {
        const zvScenes::HingeStop s = zvScenes::hingeStop();
        EXPECT_LT(s.m_overshoot, 0.5);
        EXPECT_GT(s.m_overshoot, -0.5);
        EXPECT_LT(s.m_rebound, 0.1);
    }

    // A flap on a level hinge falls onto its lower stop and must rest there under its weight, neither sinking
    // through the stop nor jittering off it.
    TEST_F(WorldPhysics, LimitedHingeHoldsAFlapOnItsStopUnderGravity)
    {
        zvScenes::World w;
        zvpRigidBodyCinfo c;
        c.m_position.set(0.55f, 0.0f, 0.0f);
        zvpRigidBody* flap = w.addBox(c, 10.0f, zvVector4f(0.5f, 0.05f, 0.5f, 0.0f));
        zvpLimitedHingeConstraintData* hinge = new zvpLimitedHingeConstraintData;
        hinge->setInWorldSpace(flap->getTransform(), zvTransformf::getIdentity(), zvVector4f(0.05f, 0.0f, 0.0f, 0.0f),
                               zvVector4f(0.0f, 0.0f, 1.0f, 0.0f));
        const double stop = -0.3;
        hinge->m_atoms.m_angLimit.m_minAngle = float(stop);
        hinge->m_atoms.m_angLimit.m_maxAngle = 1.0f;
        w.addConstraint(flap, ZV_NULL, hinge);
        double lowest = 0.0, highestLate = -1.0;
        for (int i = 0; i < 300; i++)
        {
            w.step();
            zvVector4f along;
            along.setRotatedDir(flap->getTransform().getRotation(), zvVector4f(1.0f, 0.0f, 0.0f, 0.0f));
            const double angle = std::atan2(double(along.getComponent<1>()), double(along.getComponent<0>()));
            lowest = std::min(lowest, angle);
            if (i >= 120)
                highestLate = std::max(highestLate, angle);
        }
        EXPECT_GT(lowest, stop - 0.5 * zvScenes::PI / 180.0);
        EXPECT_LT(highestLate, stop + 0.1 * zvScenes::PI / 180.0);
        EXPECT_GT(highestLate, stop - 0.1 * zvScenes::PI / 180.0);
    }

    TEST_F(WorldPhysics, SpinningThinBoxKeepsItsAxisAndMomentum)
    {
        const zvScenes::Spin s = zvScenes::spinningThinBox();
        EXPECT_LT(s.m_wobble, 0.5);
        EXPECT_LT(std::fabs(s.m_momentumChange), 0.01);
    }
} // namespace

#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>

namespace
{
    /// Lets everything collide once opened.
    class Gate : public zvpNullCollisionFilter
    {
    public:
        bool isCollisionEnabled(const zvpCollidable&, const zvpCollidable&) const override { return m_open; }
        using zvpNullCollisionFilter::isCollisionEnabled;
        bool m_open = false;
    };

    struct Added : public zvpContactListener
    {
        void contactPointAddedCallback(zvpContactPointAddedEvent&) override { m_count++; }
        int m_count = 0;
    };

    TEST_F(WorldPhysics, DeferredPairFilterUpdateAndRecollisionRunNowAndFromTheQueue)
    {
        for (bool queued : {false, true})
        {
            SCOPED_TRACE(queued);
            zvScenes::World w;
            Gate* gate = new Gate;
            w.m_world->setCollisionFilter(gate);
            gate->removeReference();
            zvpRigidBodyCinfo c;
            zvpRigidBody* a = w.addBox(c, 1.0f, zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
            c.m_position.set(0.8f, 0.0f, 0.0f);
            zvpRigidBody* b = w.addBox(c, 1.0f, zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
            ASSERT_EQ(zvAgentNnMachine_FindAgent(a->getCollidable(), b->getCollidable()), ZV_NULL);
            gate->m_open = true;
            if (queued)
                w.m_world->lockCriticalOperations();
            w.m_world->updateCollisionFilterOnEntityPair(a, b);
            if (queued)
            {
                EXPECT_EQ(zvAgentNnMachine_FindAgent(a->getCollidable(), b->getCollidable()), ZV_NULL);
                w.m_world->unlockAndAttemptToExecutePendingOperations();
            }
            EXPECT_NE(zvAgentNnMachine_FindAgent(a->getCollidable(), b->getCollidable()), ZV_NULL)
                << "the pair the filter now allows has its agent";

            // The new agent has found no points yet; recolliding the body finds them without a step.
            Added added;
            w.m_world->addContactListener(&added);
            zvpEntity* entities[] = {a};
            if (queued)
                w.m_world->lockCriticalOperations();
            w.m_world->reintegrateAndRecollideEntities(entities, 1, zvpWorld::RR_MODE_ALL);
            if (queued)
            {
                EXPECT_EQ(added.m_count, 0);
                w.m_world->unlockAndAttemptToExecutePendingOperations();
            }
            EXPECT_GT(added.m_count, 0);
            w.m_world->removeContactListener(&added);
        }
    }
} // namespace

#include <Rigidsim/Dynamics/Entity/zvpEntityListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldPostSimulationListener.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Support/zvTestSupport.h>

namespace
{
    /// Writes who heard what: "w" the world's listeners, "e" the entity's.
    struct Heard : public zvpEntityListener, public zvpWorldPostSimulationListener
    {
        explicit Heard(std::string* log, const char* who) : m_log(log), m_who(who) {}
        void entityShapeSetCallback(zvpEntity*) override { *m_log += std::string(m_who) + "shape "; }
        void entitySetMotionTypeCallback(zvpEntity*) override { *m_log += std::string(m_who) + "motion "; }
        void postSimulationCallback(zvpWorld*) override {}
        void inactiveEntityMovedCallback(zvpEntity*) override { *m_log += std::string(m_who) + "moved "; }
        std::string* m_log;
        const char* m_who;
    };

    TEST_F(WorldPhysics, ShapeAndMotionTypeChangesTellTheWorldFirstAndMovingAnInactiveBodyTellsItToo)
    {
        zvScenes::World w;
        std::string log;
        Heard world(&log, "w"), entity(&log, "e");
        w.m_world->addEntityListener(&world);
        w.m_world->addWorldPostSimulationListener(&world);
        zvpRigidBodyCinfo c;
        zvpRigidBody* box = w.addBox(c, 1.0f, zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
        zvpRigidBodyCinfo fixedInfo;
        fixedInfo.m_position.set(5.0f, 0.0f, 0.0f);
        zvpRigidBody* fixed = w.addBox(fixedInfo, 0.0f, zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
        box->addEntityListener(&entity);

        box->setShape(box->getCollidable()->getShape());
        box->updateShape(ZV_NULL);
        box->setMotionType(zvpMotion::MOTION_SPHERE_INERTIA);
        EXPECT_EQ(log, "wshape eshape wshape eshape wmotion emotion ");

        log.clear();
        box->setPosition(zvVector4f(0.0f, 1.0f, 0.0f, 0.0f));
        EXPECT_EQ(log, "") << "an active body moving is no news";
        fixed->setPosition(zvVector4f(6.0f, 0.0f, 0.0f, 0.0f));
        EXPECT_EQ(log, "wmoved ");
        box->removeEntityListener(&entity);
        w.m_world->removeWorldPostSimulationListener(&world);
        w.m_world->removeEntityListener(&world);
    }

    // A body whose island is about to go to sleep is kept awake by a move, with the warning that says so, and its
    // island may grow again. The grow bit checks the whole wake path: activating the body marks its island active,
    // which sets the bit as well, so the move's own request cannot be told apart here.
    TEST_F(WorldPhysics, MovingABodyWhoseIslandIsFallingAsleepWarnsAndWakesIt)
    {
        zvScenes::World w;
        std::string log;
        Heard world(&log, "w");
        w.m_world->addWorldPostSimulationListener(&world);
        zvpRigidBody* box = w.addBox(zvpRigidBodyCinfo(), 1.0f, zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
        zvpSimulationIsland* island = box->getSimulationIsland();
        zvpWorldOperationUtil::markIslandInactive(w.m_world, island);
        ASSERT_FALSE(box->isActive());
        ASSERT_TRUE(island->m_isInActiveIslandsArray);
        island->m_growRequested = 0;

        zvTest::MessageCapture capture;
        box->setPosition(zvVector4f(0.0f, 1.0f, 0.0f, 0.0f));
        EXPECT_EQ(1, capture.countId(0xf034546f));
        EXPECT_TRUE(box->isActive());
        EXPECT_EQ(1, island->m_growRequested);
        EXPECT_EQ(log, "wmoved ");
        w.m_world->removeWorldPostSimulationListener(&world);
    }
} // namespace

#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>
#include <Rigidsim/Dynamics/World/zvpShapeModifier.h>

namespace
{
    /// Doubles a box's half extents and says which shape it was given.
    class GrowBox : public zvpShapeModifier
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(GrowBox)
        void modifyShape(zvpShape* shape) override
        {
            m_shape = shape;
            zvpBoxShape* box = static_cast<zvpBoxShape*>(shape);
            zvVector4f half;
            half.setMul(box->getHalfExtents(), zvSimdReal_2);
            box->setHalfExtents(half);
        }
        const zvpShape* m_shape = ZV_NULL;
    };

    // A fixed box grown in place is found by a ray at its new size straight away, whether the update runs now or
    // from the queue.
    TEST_F(WorldPhysics, UpdateShapeRunsTheModifierOnTheBodysShapeBeforeRefreshingIt)
    {
        for (bool queued : {false, true})
        {
            SCOPED_TRACE(queued);
            zvScenes::World w;
            zvpRigidBody* wall = w.addBox(zvpRigidBodyCinfo(), 0.0f, zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
            zvpWorldRayCastInput ray;
            ray.m_from.set(0.8f, 5.0f, 0.0f);
            ray.m_to.set(0.8f, -5.0f, 0.0f);
            auto hits = [&]
            {
                zvpWorldRayCastOutput out;
                w.m_world->castRay(ray, out);
                return out.hasHit();
            };
            ASSERT_FALSE(hits());
            GrowBox grow;
            if (queued)
                w.m_world->lockCriticalOperations();
            wall->updateShape(&grow);
            if (queued)
            {
                EXPECT_EQ(grow.m_shape, ZV_NULL);
                w.m_world->unlockAndAttemptToExecutePendingOperations();
            }
            EXPECT_EQ(grow.m_shape, wall->getCollidable()->getShape());
            EXPECT_TRUE(hits());
        }
    }
} // namespace
