// Every closed-form agent's closest point against the general convex search
// on seeded random poses, apart and overlapping (cores apart).

#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentTestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGsk.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskCache.h>

#include <gtest/gtest.h>

#include <random>

namespace
{
    // The corners differ in z and no two sides are equal, so the triangle has no symmetry that
    // could hide swapped vertices. Its radius is zero.
    zvpTriangleShape makeTriangle()
    {
        zvpTriangleShape t(0.0f);
        t.m_vertexA.set(-0.5f, -0.4f, 0.1f);
        t.m_vertexB.set(0.8f, -0.2f, 0);
        t.m_vertexC.set(0.1f, 0.9f, -0.1f);
        return t;
    }
} // namespace

TEST(zvpConvexAgents, ClosestPointsMatchTheConvexSearch)
{
    zvpSphereShape sphere(0.4f);
    zvpCapsuleShape capsule(zvVector4f(-0.5f, 0, 0), zvVector4f(0.5f, 0.1f, 0), 0.2f);
    zvpBoxShape box(zvVector4f(0.6f, 0.4f, 0.3f));
    const zvpTriangleShape triangle = makeTriangle();
    // The triangle must be b: the cache set-up below looks only there for it.
    struct Pair
    {
        const char* name;
        const zvpConvexShape* a;
        const zvpConvexShape* b;
    };
    const Pair pairs[] = {{"sphere-sphere", &sphere, &sphere},
                          {"sphere-capsule", &sphere, &capsule},
                          {"sphere-box", &sphere, &box},
                          {"sphere-triangle", &sphere, &triangle},
                          {"capsule-capsule", &capsule, &capsule},
                          {"capsule-triangle", &capsule, &triangle},
                          {"box-box", &box, &box}};
    // One generator with a fixed seed runs through all pairs, so adding a pair or another draw
    // changes the poses of everything after it.
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto randomRotation = [&]
    {
        zvQuaternionf q(u(rng), u(rng), u(rng), u(rng));
        q.normalize();
        return q;
    };
    for (const Pair& pair : pairs)
    {
        zvTest::AgentPair p(pair.a, pair.b);
        // The centers are at most 1.5 * sqrt(3), about 2.6, apart, so with this tolerance
        // separated poses must report a point too.
        p.m_input.m_tolerance = 10.0f;
        int compared = 0, overlapping = 0;
        for (int i = 0; i < 400; ++i)
        {
            const zvVector4f posA(1.5f * u(rng), 1.5f * u(rng), 1.5f * u(rng));
            p.m_a.m_motion.initMotionState(posA, randomRotation());
            p.m_b.m_motion.initMotionState(zvVector4f(0, 0, 0), randomRotation());
            const zvpCdBody& bodyA = p.m_a;
            const zvpCdBody& bodyB = p.m_b;

            zvTransformf aTb;
            // B's transform in A's space, inverse(A) * B, which both the cache and the search
            // take.
            aTb.setMulInverseMul(bodyA.getTransform(), bodyB.getTransform());
            zvpGskCache cache;
            // A triangle has its own cache set-up; the other shapes share the general one.
            if (pair.b == &triangle)
                cache.initTriangle(pair.a, &triangle, aTb);
            else
                cache.init(pair.a, pair.b, aTb);
            zvpGsk::GetClosesetPointInput in;
            in.m_aTb = &aTb;
            in.m_transformA = &bodyA.getTransform();
            in.m_shapeA = pair.a;
            in.m_shapeB = pair.b;
            in.m_tolerance = p.m_input.m_tolerance;
            zvVector4f normal, position;
            if (zvpGsk::getClosestPointUsingCache(in, cache, normal, position) != ZV_SUCCESS)
                continue;
            const zvReal d = normal.getComponent<3>();
            // Adding the radii back turns the surface distance into the distance of the cores. Two
            // spheres of radius 0.4 at d = -0.7 have cores 0.1 apart and are compared; at d =
            // -0.79 it is 0.01 and the pose is skipped.
            if (d + pair.a->getRadius() + pair.b->getRadius() < 0.02f)
                continue; // cores touch or overlap: the search has no unique closest point there
            zvpCollisionAgent* agent = p.create(ZV_NULL);
            const std::vector<zvpCdPoint> points = p.closestPoints(agent);
            agent->cleanup(ZV_NULL);
            // Exactly one point is required before points[0] is read; a failure ends the whole
            // test.
            ASSERT_EQ(1u, points.size()) << pair.name << " " << i;
            const zvContactPoint& c = points[0].m_contact;
            // The distance is held to a tighter bound than the normal and position.
            EXPECT_NEAR(d, c.getDistance(), 2e-4f) << pair.name << " " << i;
            EXPECT_TRUE(c.m_separatingNormal.allEqual<3>(normal, 2e-3f)) << pair.name << " " << i;
            EXPECT_TRUE(c.m_position.allEqual<3>(position, 2e-3f)) << pair.name << " " << i;
            ++compared;
            overlapping += d < 0.0f ? 1 : 0;
        }
        // Skipped poses are not failures, so this guards against a run that compares almost
        // nothing: over 100 of the 400 must remain.
        EXPECT_GT(compared, 100) << pair.name;
        // With both radii zero, any d below 0 is also below 0.02 and was skipped above, so the
        // overlap count could only be zero.
        if (pair.a->getRadius() > 0.0f)
        {
            EXPECT_GT(overlapping, 0) << pair.name; // boxes without a radius overlap only with their cores
        }
    }
}
