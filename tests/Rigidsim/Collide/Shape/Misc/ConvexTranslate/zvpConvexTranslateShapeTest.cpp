/*
 * Tests a shape that moves a convex child by a fixed translation. Points that the child produces
 * have the translation added, rays are brought into the child's space instead, and results that do
 * not depend on position, such as radius, vertex ids, fractions and normals, pass through
 * unchanged. The size report and a null child are covered too. One warning is shown once per
 * process, so its test first resets error state shared with the rest of the program.
 */
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Shape/zvpShapeTestUtil.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvpConvexTranslateShape, SupportBoxAndCentre)
{
    const zvpSphereShape sphere(1.0f);
    const zvpConvexTranslateShape shape(&sphere, zvVector4f(0, 2, 0, 7.0f));
    EXPECT_EQ(shape.getType(), zvcdShapeType::CONVEX_TRANSLATE);
    EXPECT_TRUE(shape.isConvex());
    EXPECT_EQ(shape.getRadius(), 1.0f);
    // The 7 passed as w must not survive, since vertices carry their id in w.
    EXPECT_EQ(shape.getTranslation().getComponent<3>(), 0.0f);

    zvcdVertex v;
    shape.getSupportingVertex(zvVector4f(0, 1, 0), v);
    // For a sphere the support point is its centre; the radius of 1 is reported apart from it, yet
    // getMaximumProjection below includes it: 2 + 1 = 3.
    EXPECT_TRUE(v.allEqual<3>(zvVector4f(0, 2, 0), zvSimdReal(1e-6f)));
    EXPECT_EQ(v.getInt24W(), 0);

    zvTransformf t;
    // A quarter turn about z carries the offset (0, 2, 0) to (-2, 0, 0), so the translation has to
    // be rotated along with the child.
    t.m_rotation.setAxisAngle(zvVector4f(0, 0, 1), 1.57079632679f);
    t.m_translation.setZero();
    zvAabb aabb;
    shape.getAabb(t, 0.0f, aabb);
    zvVector4f c;
    aabb.getCenter(c);
    EXPECT_TRUE(c.allEqual<3>(zvVector4f(-2, 0, 0), zvSimdReal(1e-5f)));

    zvVector4f centre;
    shape.getCentre(centre);
    EXPECT_TRUE(centre.allEqual<3>(zvVector4f(0, 2, 0), zvSimdReal(1e-6f)));
    EXPECT_NEAR(shape.getMaximumProjection(zvVector4f(0, 1, 0)), 3.0f, 1e-5f);
}

TEST(zvpConvexTranslateShape, VerticesAndSpheresKeepIds)
{
    const zvpBoxShape box(zvVector4f(1, 1, 1), 0.1f);
    const zvpConvexTranslateShape shape(&box, zvVector4f(3, 0, 0));
    const zvpVertexId ids[2] = {0, 7};
    zvcdVertex childV[2], v[2];
    box.convertVertexIdsToVertices(ids, 2, childV);
    shape.convertVertexIdsToVertices(ids, 2, v);
    for (int i = 0; i < 2; ++i)
    {
        zvVector4f expected;
        expected.setAdd(childV[i], zvVector4f(3, 0, 0));
        EXPECT_TRUE(v[i].allEqual<3>(expected, zvSimdReal(1e-6f)));
        EXPECT_EQ(v[i].getInt24W(), childV[i].getInt24W());
    }

    ASSERT_EQ(shape.getNumCollisionSpheres(), 8);
    zvSphere childS[8], s[8];
    box.getCollisionSpheres(childS);
    const zvSphere* got = shape.getCollisionSpheres(s);
    EXPECT_EQ(got, s);
    for (int i = 0; i < 8; ++i)
    {
        zvVector4f expected;
        expected.setAdd(childS[i].m_pos, zvVector4f(3, 0, 0));
        // Four components are compared: the translation must leave the w of the child's sphere as
        // it was.
        EXPECT_TRUE(got[i].m_pos.allEqual<4>(expected, zvSimdReal(1e-6f)));
    }
}

TEST(zvpConvexTranslateShape, RayCastsInChildSpace)
{
    const zvpSphereShape sphere(1.0f);
    const zvpConvexTranslateShape shape(&sphere, zvVector4f(0, 2, 0));
    zvpShapeRayCastOutput out;
    ASSERT_TRUE(shape.castRay(zvShapeTest::ray(zvVector4f(-5, 2, 0), zvVector4f(5, 2, 0)), out));
    // In child space the ray starts at (-5, 0, 0) and meets the unit sphere at x = -1, so 4 / 10.
    // A pure translation leaves fraction and normal as they are.
    EXPECT_NEAR(out.m_hitFraction, 0.4f, 1e-5f);
    EXPECT_TRUE(out.m_normal.allEqual<3>(zvVector4f(-1, 0, 0), zvSimdReal(1e-5f)));
    EXPECT_EQ(out.m_shapeKeys[0], 0u);
    EXPECT_EQ(out.m_shapeKeys[1], ZV_INVALID_SHAPE_KEY);

    zvTransformf world;
    world.setIdentity();
    // The offset of 4 along z would make the ray below miss if it were taken as a world ray.
    world.m_translation.set(0, 0, 4);
    const zvpCollidable collidable(&shape, &world);
    zvpClosestRayHitCollector collector;
    // Local ray: the collector form gets the ray in the shape's space as well.
    shape.castRayWithCollector(zvShapeTest::ray(zvVector4f(-5, 2, 0), zvVector4f(5, 2, 0)), collidable, collector);
    ASSERT_TRUE(collector.hasHit());
    EXPECT_NEAR(collector.getHit().m_hitFraction, 0.4f, 1e-5f);
    EXPECT_EQ(collector.getHit().m_shapeKeys[0], 0u);
}

TEST(zvpConvexTranslateShape, StackedTranslatesWarnOncePerProcess)
{
    // The warning is switched off after it is first shown, so its id is enabled again here;
    // otherwise an earlier stacked shape in the same process would make the count 0.
    zvError::getInstance().setEnabled(0x6ACF0521, true);
    zvTest::MessageCapture cap;
    const zvpSphereShape sphere(1.0f);
    const zvpConvexTranslateShape inner(&sphere, zvVector4f(1, 0, 0));
    EXPECT_EQ(cap.count("You have two translate shapes on top of each other. Slight performance decrease."), 0);
    const zvpConvexTranslateShape outer1(&inner, zvVector4f(1, 0, 0));
    const zvpConvexTranslateShape outer2(&inner, zvVector4f(1, 0, 0));
    EXPECT_EQ(cap.count("You have two translate shapes on top of each other. Slight performance decrease."), 1);
    EXPECT_TRUE(cap.hasId(0x6ACF0521));

    zvcdVertex v;
    outer2.getSupportingVertex(zvVector4f(1, 0, 0), v);
    // Both translations add up: the sphere's centre ends at 1 + 1 = 2.
    EXPECT_TRUE(v.allEqual<3>(zvVector4f(2, 0, 0), zvSimdReal(1e-6f)));
}

TEST(zvpConvexTranslateShape, SizeForSpuAndNullChild)
{
    const zvpSphereShape sphere(1.0f);
    const zvpConvexTranslateShape shape(&sphere, zvVector4f(1, 0, 0));
    const int self = int(sizeof(zvpConvexTranslateShape));
    // The returned size covers the outer object only; the child's is kept in
    // m_childShapeSizeForSpu.
    EXPECT_EQ(shape.calcSizeForSpu(zvpShape::CalcSizeForSpuInput(), 1000), self);
    EXPECT_EQ(shape.m_childShapeSizeForSpu, int(sizeof(zvpSphereShape)));
    {
        zvTest::MessageCapture cap;
        // Four bytes are left for the child, too few for a sphere shape, and that failure gives
        // -1.
        EXPECT_EQ(shape.calcSizeForSpu(zvpShape::CalcSizeForSpuInput(), self + 4), -1);
        EXPECT_TRUE(cap.contains("zvpConvexTranslateShape child ("));
        EXPECT_TRUE(cap.hasId(0xDBC05911));
    }

    zvTest::MessageCapture cap;
    const zvpConvexTranslateShape empty(ZV_NULL, zvVector4f(1, 0, 0));
    EXPECT_TRUE(cap.contains("Child shape cannot be NULL"));
    zvcdVertex v;
    // The vertex is not checked: the call just has to return although there is no child to ask.
    empty.getSupportingVertex(zvVector4f(1, 0, 0), v);
    zvpShapeRayCastOutput out;
    EXPECT_FALSE(empty.castRay(zvShapeTest::ray(zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0)), out));
    EXPECT_EQ(empty.getNumCollisionSpheres(), 0);
}
