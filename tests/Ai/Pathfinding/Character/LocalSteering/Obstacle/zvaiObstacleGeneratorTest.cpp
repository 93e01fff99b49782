/*
 * Checks how obstacle generators hand spheres and boundary segments to a collector for a query
 * box, and how the clipping and cached bounds behind that behave. The collection tests fill a
 * generator, query it with the box from -1 to 1 on each axis, change one switch, reset the
 * collector and query again. The other tests call the segment clipper directly and compare a
 * simple generator's cached bounds with obstacles edited afterwards.
 */
#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiObstacleCollector.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    const zvAabb s_box(zvVector4f(-1, -1, -1), zvVector4f(1, 1, 1));

    zvaiAvoidanceSolver::SphereObstacle sphere(const zvVector4f& c, zvReal r, const zvVector4f& v)
    {
        zvaiAvoidanceSolver::SphereObstacle s;
        s.m_sphere = zvSphere(c, zvSimdReal(r));
        s.m_velocity = v;
        return s;
    }
} // namespace

TEST(zvaiObstacleGeneratorTest, SpheresTouchingTheBoxAreCollectedWithTheirVelocityUnrotated)
{
    zvaiObstacleGenerator* generator = new zvaiObstacleGenerator();
    zvQuaternionf q;
    q.setAxisAngle(zvVector4f(0, 0, 1), zvSimdReal(1.5707964f));
    generator->m_transform.set(q, zvVector4f(0, 0, 0));
    // In generator space (0, -2): world (2, 0), exactly its radius 1 from the box.
    generator->m_spheres.pushBack(sphere(zvVector4f(0, -2, 0), 1.0f, zvVector4f(0, 3, 0)));
    // This one lands at world (2.01, 0), 1.01 from the box and so beyond its radius of 1. Together
    // with the sphere above it shows that exact contact still counts.
    generator->m_spheres.pushBack(sphere(zvVector4f(0, -2.01f, 0), 1.0f, zvVector4f(0, 0, 0)));
    zvaiObstacleCollector collector(0, zvVector4f(0, 0, 0), zvVector4f(0, 0, 1));
    generator->collectObstacles(s_box, collector);
    ASSERT_EQ(1, collector.m_spheres.getSize());
    EXPECT_NEAR(2.0f, collector.m_spheres[0].m_sphere.getPosition().getComponent<0>(), 1e-5f);
    // Turned by the quarter turn like the position, the velocity would read (-3, 0, 0).
    EXPECT_TRUE(collector.m_spheres[0].m_velocity.allExactlyEqual<3>(zvVector4f(0, 3, 0)));

    generator->m_useSpheres = false;
    collector.reset(0, zvVector4f(0, 0, 0), zvVector4f(0, 0, 1));
    generator->collectObstacles(s_box, collector);
    EXPECT_EQ(0, collector.m_spheres.getSize());
    generator->removeReference();
}

TEST(zvaiObstacleGeneratorTest, BoundariesAreClippedToTheBoxOrAddedWhole)
{
    zvaiObstacleGenerator* generator = new zvaiObstacleGenerator();
    generator->m_boundaries.pushBack({zvVector4f(-3, 0, 0), zvVector4f(3, 0, 0)});
    generator->m_boundaries.pushBack({zvVector4f(-3, 5, 0), zvVector4f(3, 5, 0)});
    zvaiObstacleCollector collector(0, zvVector4f(0, 0, 0), zvVector4f(0, 0, 1));
    generator->collectObstacles(s_box, collector);
    ASSERT_EQ(1, collector.m_boundaries.getSize());
    EXPECT_TRUE(collector.m_boundaries[0].m_start.allEqual<3>(zvVector4f(-1, 0, 0), zvSimdReal(1e-6f)));
    EXPECT_TRUE(collector.m_boundaries[0].m_end.allEqual<3>(zvVector4f(1, 0, 0), zvSimdReal(1e-6f)));

    // Without clipping, the segment at y = 5, which misses the box, is collected as well, and the
    // first keeps its start at x = -3.
    generator->m_clipBoundaries = false;
    collector.reset(0, zvVector4f(0, 0, 0), zvVector4f(0, 0, 1));
    generator->collectObstacles(s_box, collector);
    ASSERT_EQ(2, collector.m_boundaries.getSize());
    EXPECT_TRUE(collector.m_boundaries[0].m_start.allEqual<3>(zvVector4f(-3, 0, 0), zvSimdReal(1e-6f)));
    generator->removeReference();
}

TEST(zvaiObstacleGeneratorTest, SegmentClipping)
{
    // The rows that miss repeat their input as the expected result, since a miss must leave both
    // ends as they were. The row at x = 1 runs along a face of the box and counts as a hit, cut to
    // y = -1 and 1.
    struct Row
    {
        zvVector4f a, b;
        bool hit;
        zvVector4f clippedA, clippedB;
    } rows[] = {
        {zvVector4f(-0.5f, 0, 0), zvVector4f(0.5f, 0, 0), true, zvVector4f(-0.5f, 0, 0), zvVector4f(0.5f, 0, 0)},
        {zvVector4f(0, 0, 0), zvVector4f(0, 4, 0), true, zvVector4f(0, 0, 0), zvVector4f(0, 1, 0)},
        {zvVector4f(-2, -2, 0), zvVector4f(2, 2, 0), true, zvVector4f(-1, -1, 0), zvVector4f(1, 1, 0)},
        {zvVector4f(2, -2, 0), zvVector4f(2, 2, 0), false, zvVector4f(2, -2, 0), zvVector4f(2, 2, 0)},
        {zvVector4f(1, -2, 0), zvVector4f(1, 2, 0), true, zvVector4f(1, -1, 0), zvVector4f(1, 1, 0)},
        {zvVector4f(-3, 2, 0), zvVector4f(3, 2.5f, 0), false, zvVector4f(-3, 2, 0), zvVector4f(3, 2.5f, 0)},
    };
    for (const Row& row : rows)
    {
        // The clipper writes the cut ends back into its arguments, so it gets copies.
        zvVector4f a = row.a, b = row.b;
        EXPECT_EQ(row.hit, segmentIntersectsAabb(s_box, a, b));
        EXPECT_TRUE(a.allEqual<3>(row.clippedA, zvSimdReal(1e-5f)))
            << a.getComponent<0>() << " " << a.getComponent<1>();
        EXPECT_TRUE(b.allEqual<3>(row.clippedB, zvSimdReal(1e-5f)))
            << b.getComponent<0>() << " " << b.getComponent<1>();
    }
}

TEST(zvaiObstacleGeneratorTest, BoxesShiftAndSphereVelocities)
{
    zvaiSimpleObstacleGenerator* generator = new zvaiSimpleObstacleGenerator();
    EXPECT_TRUE(generator->m_localAabb.isEmpty());
    generator->m_spheres.pushBack(sphere(zvVector4f(1, 0, 0), 0.5f, zvVector4f(0, 0, 0)));
    generator->m_boundaries.pushBack({zvVector4f(-2, 0, 0), zvVector4f(0, 3, 0)});
    generator->recalcCachedData();
    zvTest::MessageCapture capture;
    zvAabb box;
    generator->shift(zvVector4f(10, 0, 0));
    generator->getAabb(box);
    EXPECT_EQ(0, capture.count("[0x"));
    // Before the shift the obstacles span x from -2, where the segment starts, to 1 + 0.5 = 1.5,
    // where the sphere ends. Moving by 10 gives 8 and 11.5.
    EXPECT_TRUE(box.m_min.allEqual<3>(zvVector4f(8, -0.5f, -0.5f), zvSimdReal(1e-5f)));
    EXPECT_TRUE(box.m_max.allEqual<3>(zvVector4f(11.5f, 3, 0.5f), zvSimdReal(1e-5f)));

    // Obstacles changed without recalcCachedData.
    generator->m_spheres[0] = sphere(zvVector4f(1.5f, 0, 0), 0.5f, zvVector4f(0, 0, 0));
    // The sphere now reaches x = 2, past the 1.5 that held when recalcCachedData ran, which brings
    // the first message alone. The centre at -5 below lies outside that old range altogether and
    // brings the second.
    generator->getAabb(box);
    EXPECT_TRUE(capture.hasId(0x575F51F4));
    EXPECT_FALSE(capture.hasId(0x575F51F3));
    generator->m_spheres[0] = sphere(zvVector4f(-5, 0, 0), 0.5f, zvVector4f(0, 0, 0));
    generator->getAabb(box);
    EXPECT_TRUE(capture.hasId(0x575F51F3));

    generator->m_spheres[0] = sphere(zvVector4f(1, 0, 0), 0.5f, zvVector4f(0, 0, 0));
    generator->updateSphereVelocities(zvVector4f(1, 0, 0), zvVector4f(0, 0, 2));
    // Linear velocity plus angular velocity cross the sphere's position in the generator: (0, 0,
    // 2) x (1, 0, 0) = (0, 2, 0), added to (1, 0, 0). The shift by 10 does not lengthen the arm.
    EXPECT_TRUE(generator->m_spheres[0].m_velocity.allEqual<3>(zvVector4f(1, 2, 0), zvSimdReal(1e-6f)));
    generator->removeReference();
}
