/*
 * Checks that a transform shape makes its child collide as if the child were posed directly in the
 * world. The agent multiplies the body's transform by the shape's and passes the result to a child
 * agent, which may itself be a transform agent. The tests compare this with directly posed shapes,
 * examine the motion state handed to the child, and try both body orders as well as a transform on
 * each side. They also cover creation without a contact manager or without a motion state, and
 * registration beside the multi-sphere agent.
 */
#include <Rigidsim/Collide/Agent/MiscAgent/Transform/zvpTransformAgent.h>

#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentTestUtil.h>
#include <Rigidsim/Collide/Agent/Deprecated/MultiSphere/zvpMultiSphereAgent.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>
#include <Rigidsim/Collide/Agent/zvpWrapperAgentTestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <random>

namespace
{
    zvTransformf pose(const zvVector4f& axis, zvReal angle, const zvVector4f& t)
    {
        zvVector4f a;
        // The quaternion needs a unit axis, and callers pass directions such as (1, 1, 0).
        a.setNormalized<3>(axis);
        zvQuaternionf q;
        q.setAxisAngle(a, angle);
        zvTransformf out;
        out.set(q, t);
        return out;
    }

    /// A box inside two nested transform shapes, and a sphere; a base of the pair below so that they
    /// exist before the pair takes their addresses.
    struct TransformShapes
    {
        zvpBoxShape m_box{zvVector4f(0.4f, 0.3f, 0.2f)};
        zvpSphereShape m_sphere{0.5f};
        // Each shape points at the one declared before it, so the order box, inner, outer has to
        // stay.
        zvpTransformShape m_inner{&m_box, pose(zvVector4f(0, 0, 1), 0.7f, zvVector4f(0, 0.3f, 0))};
        zvpTransformShape m_outer{&m_inner, pose(zvVector4f(1, 1, 0), -0.4f, zvVector4f(0.5f, 0, 0.2f))};
    };

    /// Body A: the nested box; body B: the sphere. The same box posed directly is the reference.
    struct TransformPair : TransformShapes, zvTest::AgentPair
    {
        TransformPair() : zvTest::AgentPair(&m_outer, &m_sphere), m_direct(&m_box) {}
        /// The box's world pose: body · outer · inner.
        void placeDirect()
        {
            zvTransformf t;
            t.setMul(m_a.m_motion.m_transform, m_outer.getTransform());
            // The inner transform is multiplied last because it acts first on the box's points;
            // with these rotations the reverse order would give a different pose.
            t.setMulEq(m_inner.getTransform());
            m_direct.m_motion.m_transform = t;
        }
        zvTest::MovingBody m_direct;
    };
} // namespace

TEST(zvpTransformAgent, NestedTransformsChainAndMultiplyDown)
{
    TransformPair p;
    zvpCollisionAgent* agent = p.create(&p.m_mgr);
    zvpTransformAgent* outer = dynamic_cast<zvpTransformAgent*>(agent);
    ASSERT_NE(nullptr, outer);
    EXPECT_NE(nullptr, dynamic_cast<zvpTransformAgent*>(outer->m_childAgent)) << "the child is again a transform agent";

    // The agent, the agentless query and the box posed directly agree at random poses of body B.
    std::mt19937 rng(50);
    std::uniform_real_distribution<float> u(-1.5f, 1.5f);
    // Wide enough for hits at most distances drawn here. A pose may still lie beyond it, and then
    // all three ways must agree on finding nothing.
    p.m_input.m_tolerance = 2.0f;
    for (int i = 0; i < 20; ++i)
    {
        p.place(zvVector4f(0.2f, -0.1f, 0.3f), zvVector4f(u(rng), u(rng), u(rng)));
        p.placeDirect();
        zvpClosestCdPointCollector viaAgent, direct;
        agent->getClosestPoints(p.m_a, p.m_b, p.m_input, viaAgent);
        const std::vector<zvpCdPoint> agentless = p.query();
        // Looks up the plain box and sphere query, so no transform shape takes part in the
        // reference result.
        p.m_dispatcher->getAgent2Funcs(zvcdShapeType::BOX, zvcdShapeType::SPHERE, false)
            .m_getClosestPointsFunc(p.m_direct, p.m_b, p.m_input, direct);
        ASSERT_EQ(direct.hasHit(), viaAgent.hasHit()) << "pose " << i;
        ASSERT_EQ(direct.hasHit() ? 1u : 0u, agentless.size()) << "pose " << i;
        if (direct.hasHit())
        {
            EXPECT_TRUE(zvTest::samePoint(direct.getHitContact(), viaAgent.getHitContact())) << "pose " << i;
            EXPECT_TRUE(zvTest::samePoint(direct.getHitContact(), agentless[0].m_contact)) << "pose " << i;
        }
    }
    agent->cleanup(ZV_NULL);
}

TEST(zvpTransformAgent, ChildMotionStateAndBodyLevel)
{
    zvpSphereShape child(0.5f), other(0.5f);
    const zvTransformf local = pose(zvVector4f(0, 1, 0), 0.9f, zvVector4f(0.25f, 0, 0));
    zvpTransformShape shape(&child, local);
    zvTest::AgentPair p(&shape, &other);
    // The two ends of the motion differ in position here and in rotation below, so mixing up start
    // and end would show in the checks.
    p.m_a.sweep(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0.1f), 0.5f);
    zvQuaternionf q0, q1;
    q0.setAxisAngle(zvVector4f(1, 0, 0), 0.2f);
    q1.setAxisAngle(zvVector4f(1, 0, 0), 0.3f);
    // Written straight into the swept transform; m_transform is not recomputed. The expected child
    // transform below starts from m_transform as it stands.
    p.m_a.m_motion.m_sweptTransform.m_rotation0 = q0;
    p.m_a.m_motion.m_sweptTransform.m_rotation1 = q1;
    p.m_a.m_motion.m_sweptTransform.m_centerOfMassLocal.set(0.1f, 0.2f, 0.3f, 0.0f);
    // The child's centre is 0.25 along x, so the centres are about 0.85 apart. That is less than
    // the two radii together, which ensures a contact.
    p.m_b.place(zvVector4f(1.1f, 0, 0));

    zvTest::MotionRecordingContactMgr mgr;
    mgr.setNotOwned();
    zvpCollisionAgent* agent = p.create(&mgr);
    ASSERT_GT(p.step(agent), 0);
    ASSERT_TRUE(mgr.m_seen);
    // The child is reported with key 0 under the real body's collidable, not under the temporary
    // body built for the child.
    EXPECT_EQ(0u, mgr.m_keyA);
    EXPECT_EQ(&p.m_a.m_collidable, mgr.m_parentA);

    const zvMotionState& m = mgr.m_motionA;
    const zvSweptTransformf& from = p.m_a.m_motion.m_sweptTransform;
    zvTransformf expected;
    expected.setMul(p.m_a.m_motion.m_transform, local);
    EXPECT_TRUE(m.m_transform.isApproximatelyEqual(expected, 1e-6f));
    // The child moves rigidly with the body, so the world centre of mass is the same for both. It
    // is compared exactly, in all four components, because nothing needs recomputing.
    EXPECT_TRUE(m.m_sweptTransform.m_centerOfMass0.allExactlyEqual<4>(from.m_centerOfMass0)) << "w word kept";
    EXPECT_TRUE(m.m_sweptTransform.m_centerOfMass1.allExactlyEqual<4>(from.m_centerOfMass1)) << "w word kept";
    zvQuaternionf r0;
    // The child's rotation at the start of the step is the body's start rotation followed on the
    // right by the shape's own.
    r0.setMul(q0, shape.getRotation());
    EXPECT_TRUE(m.m_sweptTransform.m_rotation0.m_vec.allEqual<4>(r0.m_vec, zvSimdReal(1e-6f)));
    zvVector4f offset, comLocal;
    // The centre of mass is re-expressed in the child's frame: (0.1, 0.2, 0.3) less (0.25, 0, 0)
    // gives (-0.15, 0.2, 0.3), which is then turned back by the local rotation.
    offset.setSub(from.m_centerOfMassLocal, local.getTranslation());
    comLocal.setRotatedInverseDir(local.getRotation(), offset);
    EXPECT_TRUE(m.m_sweptTransform.m_centerOfMassLocal.allEqual<3>(comLocal, zvSimdReal(1e-6f)));
    agent->cleanup(ZV_NULL);
    EXPECT_TRUE(mgr.m_live.empty());
}

TEST(zvpTransformAgent, QueryOnlyAgentAndFaultyBodies)
{
    zvpSphereShape child(0.5f), other(0.5f);
    zvpTransformShape shape(&child, pose(zvVector4f(0, 0, 1), 0.0f, zvVector4f(0.5f, 0, 0)));
    zvTest::AgentPair p(&shape, &other);
    // The child sits at 0.5 and the other sphere at 1.3. Their distance of 0.8 is below 1, so they
    // overlap by 0.2.
    p.place(zvVector4f(0, 0, 0), zvVector4f(1.3f, 0, 0));

    // No contact manager: the queries answer, the per-step collision reports and writes nothing.
    zvpCollisionAgent* agent = p.create(ZV_NULL);
    zvTest::PairCounter pairs;
    agent->getPenetrations(p.m_a, p.m_b, p.m_input, pairs);
    EXPECT_EQ(1, pairs.m_count);
    EXPECT_EQ(1u, p.closestPoints(agent).size());
    // Has no result to check; the call just has to get through without a contact manager or a
    // filter.
    agent->updateShapeCollectionFilter(p.m_a, p.m_b, p.m_input, ZV_NULL);
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(0, p.step(agent));
        EXPECT_TRUE(capture.hasId(0x1792C490));
    }
    agent->cleanup(ZV_NULL);

    // A body over a plain transform cannot give its child a motion state: the shared null agent.
    zvTransformf at = zvTransformf::getIdentity();
    zvpCdBody plain(&shape, &at);
    zvTest::MessageCapture capture;
    EXPECT_EQ(zvpNullAgent::getNullAgent(), zvpTransformAgent::create(plain, p.m_b, p.m_input, &p.m_mgr));
    EXPECT_EQ(zvpNullAgent::getNullAgent(), zvpTransformAgent::createFlipped(p.m_b, plain, p.m_input, &p.m_mgr));
    // One report for each body order.
    EXPECT_EQ(2, capture.countId(0x733AAE9E));
}

TEST(zvpTransformAgent, FlippedPairAndPairOfTransforms)
{
    zvpSphereShape sphere(0.5f);
    zvpTransformShape shapeA(&sphere, pose(zvVector4f(0, 0, 1), 0.0f, zvVector4f(0.5f, 0, 0)));
    zvpTransformShape shapeB(&sphere, pose(zvVector4f(0, 0, 1), 0.0f, zvVector4f(-0.5f, 0, 0)));

    // (sphere, transform) and (transform, transform): the points sit where the posed spheres meet.
    struct Case
    {
        const zvpShape* a;
        const zvpShape* b;
        /// World centres of the posed spheres; body B lies 0.5 beyond its sphere.
        zvReal centreA, centreB;
    };
    // Both cases leave a gap of 0.05: 1.05 - 0 - 1 and 1.55 - 0.5 - 1.
    const Case cases[] = {{&sphere, &shapeB, 0.0f, 1.05f}, {&shapeA, &shapeB, 0.5f, 1.55f}};
    for (const Case& c : cases)
    {
        zvTest::AgentPair p(c.a, c.b);
        // Shape B shifts its sphere by -0.5, so the body is placed 0.5 further out to bring the
        // sphere to centreB.
        p.place(zvVector4f(0, 0, 0), zvVector4f(c.centreB + 0.5f, 0, 0));
        zvpCollisionAgent* agent = p.create(&p.m_mgr);
        ASSERT_EQ(1, p.step(agent));
        const zvContactPoint& point = p.m_output->m_contactPoints[0].m_contact;
        const zvReal gap = c.centreB - c.centreA - 1.0f;
        EXPECT_NEAR(gap, point.getDistance(), 1e-5f);
        EXPECT_NEAR(-1.0f, point.getSeparatingNormal().getComponent<0>(), 1e-5f) << "from B towards A";
        // B's sphere faces A with its left side, at 0.55 in the first case and 1.05 in the second.
        EXPECT_NEAR(c.centreB - 0.5f, point.getPosition().getComponent<0>(), 1e-5f) << "on B's surface";
        const std::vector<zvpCdPoint> q = p.query();
        ASSERT_EQ(1u, q.size());
        EXPECT_TRUE(zvTest::samePoint(point, q[0].m_contact));
        agent->cleanup(ZV_NULL);
    }
}

TEST(zvpTransformAgent, RegisteredWithTheMultiSphereAgentWithoutOverrideWarnings)
{
    // Has to be open before the dispatcher is built, since agents are registered during its
    // construction.
    zvTest::MessageCapture capture;
    zvTest::AgentDispatcher d;
    EXPECT_FALSE(capture.hasId(0x62B50E8A)) << capture.text();
    EXPECT_FALSE(capture.hasId(0x3E3A6C67)) << capture.text();
    using Create = zvpCollisionDispatcher::CreateFunc;
    // The dispatcher looks up create functions separately for predictive pairs, so both settings
    // are checked.
    for (bool predictive : {false, true})
    {
        const zvpCollisionDispatcher& t = *d.m_dispatcher;
        EXPECT_EQ(Create(zvpTransformAgent::create),
                  t.getCreateFunc(zvcdShapeType::TRANSFORM, zvcdShapeType::BOX, predictive));
        EXPECT_EQ(Create(zvpTransformAgent::createFlipped),
                  t.getCreateFunc(zvcdShapeType::SPHERE, zvcdShapeType::TRANSFORM, predictive));
        // Both agents must keep their own pairs: neither registration may replace the entries of
        // the other, in either body order.
        EXPECT_EQ(Create(zvpMultiSphereAgent::create),
                  t.getCreateFunc(zvcdShapeType::MULTI_SPHERE, zvcdShapeType::BOX, predictive));
        EXPECT_EQ(Create(zvpMultiSphereAgent::createFlipped),
                  t.getCreateFunc(zvcdShapeType::CAPSULE, zvcdShapeType::MULTI_SPHERE, predictive));
    }
}
