/*
 * Tests a shape that pairs a bounding volume with a child and divides the work between them:
 * getAabb uses the volume, while ray casts go straight to the child. The second test covers
 * reference counts and what is left working when either member is null.
 */
#include <Rigidsim/Collide/Shape/Misc/Bv/zvpBvShape.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Shape/zvpShapeTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvpBvShape, BoxFromVolumeRaysToChild)
{
    // The volume is much smaller than the child, so each result shows which of the two answered.
    const zvpSphereShape volume(0.1f);
    const zvpBoxShape child(zvVector4f(1, 1, 1), 0.0f);
    const zvpBvShape shape(&volume, &child);
    EXPECT_EQ(shape.getType(), zvcdShapeType::BV);

    zvAabb aabb;
    shape.getAabb(zvTransformf::getIdentity(), 0.0f, aabb);
    EXPECT_TRUE(aabb.m_max.allEqual<3>(zvVector4f(0.1f, 0.1f, 0.1f), zvSimdReal(1e-6f)));

    // Misses the volume, hits the child.
    zvpShapeRayCastOutput out;
    ASSERT_TRUE(shape.castRay(zvShapeTest::ray(zvVector4f(-5, 0.5f, 0), zvVector4f(5, 0.5f, 0)), out));
    // The ray is 10 long and enters the box at x = -1, so 4 / 10.
    EXPECT_NEAR(out.m_hitFraction, 0.4f, 1e-5f);
    EXPECT_EQ(out.m_shapeKeys[0], 0u);
    EXPECT_EQ(out.m_shapeKeys[1], ZV_INVALID_SHAPE_KEY);

    const zvpCollidable collidable(&shape, &zvTransformf::getIdentity());
    zvpClosestRayHitCollector collector;
    shape.castRayWithCollector(zvShapeTest::ray(zvVector4f(-5, 0.5f, 0), zvVector4f(5, 0.5f, 0)), collidable,
                               collector);
    ASSERT_TRUE(collector.hasHit());
    EXPECT_EQ(collector.getHit().m_shapeKeys[0], 0u);
}

TEST(zvpBvShape, ReferencesAndNullMembers)
{
    zvpSphereShape* volume = new zvpSphereShape(2.0f);
    zvpBoxShape* child = new zvpBoxShape(zvVector4f(1, 1, 1), 0.0f);
    zvpBvShape* shape = new zvpBvShape(volume, child);
    // The shape adds a reference to each member and drops it when destroyed, so the creator still
    // has to release its own.
    EXPECT_EQ(volume->getReferenceCount(), 2);
    EXPECT_EQ(child->getReferenceCount(), 2);
    shape->removeReference();
    EXPECT_EQ(volume->getReferenceCount(), 1);
    EXPECT_EQ(child->getReferenceCount(), 1);

    {
        zvTest::MessageCapture cap;
        const zvpBvShape noVolume(ZV_NULL, child);
        EXPECT_TRUE(cap.hasId(0x2D058DD7));
        zvAabb aabb;
        // With no volume the box falls back to that of the child.
        noVolume.getAabb(zvTransformf::getIdentity(), 0.0f, aabb);
        EXPECT_TRUE(aabb.m_max.allEqual<3>(zvVector4f(1, 1, 1), zvSimdReal(1e-6f)));
    }
    {
        zvTest::MessageCapture cap;
        const zvpBvShape noChild(volume, ZV_NULL);
        EXPECT_TRUE(cap.hasId(0x1F5E7FF0));
        zvpShapeRayCastOutput out;
        // The ray passes through the volume, which plays no part in casts, so without a child
        // there is nothing to hit.
        EXPECT_FALSE(noChild.castRay(zvShapeTest::ray(zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0)), out));
    }
    // Both shapes above have gone out of scope, so a count over 1 would mean a leaked reference.
    EXPECT_EQ(volume->getReferenceCount(), 1);
    EXPECT_EQ(child->getReferenceCount(), 1);
    volume->removeReference();
    child->removeReference();
}
