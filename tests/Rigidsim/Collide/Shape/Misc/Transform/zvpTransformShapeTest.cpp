/*
 * Checks that a wrapper which places a child shape by a transform answers ray casts, boxes,
 * projections and size queries in its own space rather than the child's. The wrapper holds a
 * reference to its child, so the child is declared first and destroyed last. Ray results carry the
 * child's key 0 followed by the invalid key as terminator. A null child is also accepted and gives
 * empty answers.
 */
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Shape/zvpShapeTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <new>

namespace
{
    // A quarter turn about z takes x to y and y to -x, and the translation is applied after it.
    zvTransformf rotZ90At(const zvVector4f& t)
    {
        zvTransformf x;
        x.m_rotation.setAxisAngle(zvVector4f(0, 0, 1), 1.57079632679f);
        x.m_translation = t;
        return x;
    }
} // namespace

TEST(zvpTransformShape, RotatedBoxRayHitsInWrapperSpace)
{
    const zvpBoxShape box(zvVector4f(1, 2, 0.5f), 0.0f);
    const zvpTransformShape shape(&box, rotZ90At(zvVector4f(5, 0, 0)));
    EXPECT_EQ(shape.getType(), zvcdShapeType::TRANSFORM);
    EXPECT_FALSE(shape.isConvex());

    zvpShapeRayCastOutput out;
    // The turned box reaches from y = -1 to y = 1, so the ray from y = -10 travels 9 of its 20
    // units: 0.45. In the child's space the face normal is (-1, 0, 0), and it must come back
    // turned into the wrapper's space.
    ASSERT_TRUE(shape.castRay(zvShapeTest::ray(zvVector4f(5, -10, 0), zvVector4f(5, 10, 0)), out));
    // The box's x half extent (1) lies along the wrapper's y after the turn.
    EXPECT_NEAR(out.m_hitFraction, 0.45f, 1e-5f);
    EXPECT_TRUE(out.m_normal.allEqual<3>(zvVector4f(0, -1, 0), zvSimdReal(1e-5f)));
    EXPECT_EQ(out.m_shapeKeys[0], 0u);
    EXPECT_EQ(out.m_shapeKeys[1], ZV_INVALID_SHAPE_KEY);
    EXPECT_EQ(out.m_shapeKeyIndex, 0);

    zvpShapeRayCastOutput miss;
    // After the turn the half extent of 2 lies along x, so the box covers x = 3 to 7 and a ray at
    // x = 0 passes it. A miss must leave the key path empty.
    EXPECT_FALSE(shape.castRay(zvShapeTest::ray(zvVector4f(0, -10, 0), zvVector4f(0, 10, 0)), miss));
    EXPECT_EQ(miss.m_shapeKeys[0], ZV_INVALID_SHAPE_KEY);

    zvAabb aabb;
    shape.getAabb(zvTransformf::getIdentity(), 0.0f, aabb);
    EXPECT_TRUE(aabb.m_min.allEqual<3>(zvVector4f(3, -1, -0.5f), zvSimdReal(1e-5f)));
    EXPECT_TRUE(aabb.m_max.allEqual<3>(zvVector4f(7, 1, 0.5f), zvSimdReal(1e-5f)));
}

TEST(zvpTransformShape, CollectorCastGivesChildBodyWithComposedTransform)
{
    const zvpBoxShape box(zvVector4f(1, 2, 0.5f), 0.0f);
    const zvpTransformShape shape(&box, rotZ90At(zvVector4f(5, 0, 0)));
    zvTransformf world;
    world.setIdentity();
    // The ray is given in the shape's space, so moving the body by 10 in z changes neither the
    // fraction nor the normal. Taken as a world space ray it would miss, since the box then spans
    // z = 9.5 to 10.5.
    world.m_translation.set(0, 0, 10);
    const zvpCollidable collidable(&shape, &world);

    zvpClosestRayHitCollector collector;
    shape.castRayWithCollector(zvShapeTest::ray(zvVector4f(5, -10, 0), zvVector4f(5, 10, 0)), collidable, collector);
    ASSERT_TRUE(collector.hasHit());
    EXPECT_NEAR(collector.getHit().m_hitFraction, 0.45f, 1e-5f);
    EXPECT_TRUE(collector.getHit().m_normal.allEqual<3>(zvVector4f(0, -1, 0), zvSimdReal(1e-5f)));
    EXPECT_EQ(collector.getHit().m_shapeKeys[0], 0u);
    EXPECT_EQ(collector.getHit().m_shapeKeys[1], ZV_INVALID_SHAPE_KEY);
}

TEST(zvpTransformShape, MaximumProjectionAndReferences)
{
    zvpSphereShape* sphere = new zvpSphereShape(1.0f);
    zvTransformf t;
    t.setIdentity();
    t.m_translation.set(1, 2, 3);
    zvpTransformShape* shape = new zvpTransformShape(sphere, t);
    EXPECT_EQ(sphere->getReferenceCount(), 2);
    // The sphere's centre has z = 3 and its radius adds 1, giving 4.
    EXPECT_NEAR(shape->getMaximumProjection(zvVector4f(0, 0, 1)), 4.0f, 1e-5f);
    EXPECT_EQ(shape->getContainer()->getNumChildShapes(), 1);
    shape->removeReference();
    EXPECT_EQ(sphere->getReferenceCount(), 1);
    sphere->removeReference();
}

TEST(zvpTransformShape, NullChildAssertsAndAnswersEmpty)
{
    zvTest::MessageCapture cap;
    const zvpTransformShape shape(ZV_NULL, zvTransformf::getIdentity());
    EXPECT_TRUE(cap.hasId(0x6ACF0520));
    zvpShapeRayCastOutput out;
    EXPECT_FALSE(shape.castRay(zvShapeTest::ray(zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0)), out));
    zvAabb aabb;
    shape.getAabb(zvTransformf::getIdentity(), 0.0f, aabb);
    EXPECT_TRUE(aabb.isEmpty());
    EXPECT_EQ(shape.calcSizeForSpu(zvpShape::CalcSizeForSpuInput(), 1000), -1);
}

TEST(zvpTransformShape, SizeForSpu)
{
    const zvpShape::CalcSizeForSpuInput input;
    const int self = int(sizeof(zvpTransformShape));
    const int sphereSize = int(sizeof(zvpSphereShape));
    {
        const zvpSphereShape sphere(1.0f);
        const zvpTransformShape shape(&sphere, zvTransformf::getIdentity());
        // The child lies elsewhere, so the result counts the wrapper alone and the child's bytes
        // are reported in m_childShapeSize. Both must still fit together: the exact sum passes and
        // one byte less gives -1.
        EXPECT_EQ(shape.calcSizeForSpu(input, self + sphereSize), self);
        EXPECT_EQ(shape.m_childShapeSize, sphereSize);

        zvTest::MessageCapture cap;
        EXPECT_EQ(shape.calcSizeForSpu(input, self + sphereSize - 1), -1);
        EXPECT_TRUE(cap.contains("zvpTransformShape child ("));
        EXPECT_TRUE(cap.contains(") will not fit on SPU."));
        EXPECT_TRUE(cap.hasId(0xAD23432A));
    }
    {
        // A child placed directly behind the wrapper travels with it.
        alignas(16) unsigned char block[sizeof(zvpTransformShape) + sizeof(zvpSphereShape)];
        zvpSphereShape* sphere = new (block + sizeof(zvpTransformShape)) zvpSphereShape(1.0f);
        // The child is built first because the wrapper takes a reference to it. Both live in raw
        // storage, so their destructors are called by hand, wrapper first.
        zvpTransformShape* shape = new (block) zvpTransformShape(sphere, zvTransformf::getIdentity());
        EXPECT_EQ(shape->calcSizeForSpu(input, 1000), self + sphereSize);
        EXPECT_EQ(shape->m_childShapeSize, 0);
        shape->~zvpTransformShape();
        sphere->~zvpSphereShape();
    }
}
