/*
 * Tests a wrapper that gives a convex child a translation, rotation and scale. The child's radius
 * is not simply scaled along, so the wrapper keeps an extra scale that corrects the core until
 * core plus radius reaches the scaled surface. A table fixes radius and extra scale for chosen
 * scales, and a brute-force search over mapped vertices then checks support queries under random
 * transforms. The remaining tests cover ray casts, boxes, collision spheres, reports and the
 * reference the wrapper holds on its child.
 */
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Shape/zvpShapeTestUtil.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    // Reads the points with a stride of a whole vector, so the fourth component is stepped over.
    // The caller owns the returned reference and has to release it.
    zvpConvexVerticesShape* makeHull(const std::vector<zvVector4f>& points, zvReal radius)
    {
        zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(points.data()), int(points.size()),
                             int(sizeof(zvVector4f)));
        zvArray<zvVector4f> noPlanes;
        return new zvpConvexVerticesShape(sv, noPlanes, radius);
    }

    std::vector<zvVector4f> cubeCorners(zvReal h)
    {
        std::vector<zvVector4f> p;
        // Bits 0, 1 and 2 of i choose the signs of x, y and z: i = 5 gives (h, -h, h).
        for (int i = 0; i < 8; ++i)
            p.push_back(zvVector4f(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h, 0));
        return p;
    }

    zvQsTransformf scaleOnly(const zvVector4f& s)
    {
        zvQsTransformf t;
        t.setIdentity();
        t.m_scale = s;
        return t;
    }

    zvVector4f extra(const zvpConvexTransformShape& s)
    {
        zvVector4f e = s.getExtraScale();
        e.zeroComponent3();
        return e;
    }
} // namespace

TEST(zvpConvexTransformShape, RadiusAndExtraScaleTable)
{
    zvpConvexVerticesShape* cube = makeHull(cubeCorners(1.0f), 0.1f);
    const zvpSphereShape sphere(0.5f);
    struct Case
    {
        const char* name;
        const zvpConvexShape* child;
        zvVector4f scale;
        zvReal radius;
        zvVector4f extra;
    };
    // The scaled surface minus the radius gives the new core, and the extra scale is what the core
    // needs beyond the plain scale. Scale 2 puts the surface at 2.2, so the core ends at 2.1 and
    // the extra is 0.1. Scale 0.01 puts it at 0.011 on x, less than the radius, so the radius
    // drops to 0.011 and the x core shrinks to zero, an extra of -0.01; y then needs 1.1 - 0.011 -
    // 1 = 0.089. A mirrored axis takes the sign of its scale. The sphere's core is a point, so its
    // radius takes the whole scale.
    const Case cases[] = {
        {"unit scale", cube, zvVector4f(1, 1, 1), 0.1f, zvVector4f(0, 0, 0)},
        {"uniform 2", cube, zvVector4f(2, 2, 2), 0.1f, zvVector4f(0.1f, 0.1f, 0.1f)},
        {"thin x", cube, zvVector4f(0.01f, 1, 1), 0.011f, zvVector4f(-0.01f, 0.089f, 0.089f)},
        {"negative x", cube, zvVector4f(-2, 2, 2), 0.1f, zvVector4f(-0.1f, 0.1f, 0.1f)},
        {"sphere 3", &sphere, zvVector4f(3, 3, 3), 1.5f, zvVector4f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        const zvpConvexTransformShape shape(c.child, scaleOnly(c.scale));
        EXPECT_NEAR(shape.getRadius(), c.radius, 1e-5f) << c.name;
        EXPECT_TRUE(extra(shape).allEqual<3>(c.extra, zvSimdReal(1e-5f))) << c.name;
    }

    // A core corner lands at 2.1 under scale 2; with the radius the surface is at 2.2 = 2 * 1.1.
    const zvpConvexTransformShape doubled(cube, scaleOnly(zvVector4f(2, 2, 2)));
    zvcdVertex v;
    doubled.getSupportingVertex(zvVector4f(1, 1, 1), v);
    EXPECT_TRUE(v.allEqual<3>(zvVector4f(2.1f, 2.1f, 2.1f), zvSimdReal(1e-5f)));
    EXPECT_NEAR(doubled.getMaximumProjection(zvVector4f(1, 0, 0)), 2.2f, 1e-5f);

    // A later, thicker scale gives the child's radius back.
    zvpConvexTransformShape reset(cube, scaleOnly(zvVector4f(0.01f, 1, 1)));
    // The radius must be worked out from the child again, not from the 0.011 that the thin scale
    // left behind.
    reset.setTransform(scaleOnly(zvVector4f(1, 1, 1)));
    EXPECT_NEAR(reset.getRadius(), 0.1f, 1e-7f);
    // The wrappers on the stack still hold the cube here; this gives up only the test's own
    // reference.
    cube->removeReference();
}

TEST(zvpConvexTransformShape, ReducedRadiusWarnsOnce)
{
    // The warning silences itself after its first report, so its id is enabled here in case an
    // earlier test has used it up.
    zvError::getInstance().setEnabled(0x1592e03a, true);
    zvpConvexVerticesShape* cube = makeHull(cubeCorners(1.0f), 0.1f);
    zvTest::MessageCapture cap;
    const zvpConvexTransformShape a(cube, scaleOnly(zvVector4f(0.01f, 1, 1)));
    // This scale reduces the radius just as the one before does, but on y, and must add no second
    // message.
    const zvpConvexTransformShape b(cube, scaleOnly(zvVector4f(1, 0.01f, 1)));
    EXPECT_EQ(cap.count("The convex radius has been reduced to fit the scaled shape"), 1);
    EXPECT_TRUE(cap.hasId(0x1592e03a));
    cube->removeReference();
}

TEST(zvpConvexTransformShape, NonUniformScaleOfCapsuleAsserts)
{
    const zvpCapsuleShape capsule(zvVector4f(0, -1, 0), zvVector4f(0, 1, 0), 0.25f);
    zvTest::MessageCapture cap;
    // Stretching a capsule along one axis would turn its round caps into ellipsoids, which a core
    // with a single radius cannot describe.
    const zvpConvexTransformShape shape(&capsule, scaleOnly(zvVector4f(1, 2, 1)));
    EXPECT_TRUE(cap.hasId(0x7faacf3e));
    EXPECT_TRUE(cap.contains("Non-uniform scale is not supported for this child shape type"));
    EXPECT_NEAR(shape.getRadius(), 0.25f, 1e-7f);

    zvTest::MessageCapture none;
    const zvpBoxShape box(zvVector4f(1, 1, 1), 0.05f);
    const zvpConvexTransformShape boxShape(&box, scaleOnly(zvVector4f(1, 2, 3)));
    EXPECT_FALSE(none.hasId(0x7faacf3e));
}

TEST(zvpConvexTransformShape, SupportMatchesBruteForceOverMappedVertices)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_real_distribution<float> scaleDist(0.2f, 3.0f);
    for (int trial = 0; trial < 40; ++trial)
    {
        std::vector<zvVector4f> points;
        // Even trials use a box, odd ones a hull of random points. The hull's points are shifted
        // off the origin so that the core's centre matters in the mapping below.
        const bool isBox = trial % 2 == 0;
        const zvVector4f half(0.5f + 0.5f * (u(rng) + 1), 0.5f + 0.5f * (u(rng) + 1), 0.5f + 0.5f * (u(rng) + 1));
        if (isBox)
        {
            for (int i = 0; i < 8; ++i)
                points.push_back(zvVector4f(i & 1 ? half.getComponent<0>() : -half.getComponent<0>(),
                                            i & 2 ? half.getComponent<1>() : -half.getComponent<1>(),
                                            i & 4 ? half.getComponent<2>() : -half.getComponent<2>(), 0));
        }
        else
        {
            for (int i = 0; i < 12; ++i)
                points.push_back(zvVector4f(u(rng) + 0.3f, u(rng) - 0.2f, u(rng) + 0.7f, 0));
        }
        const zvReal radius = 0.05f;
        // The casts give both branches the common base type that the conditional needs.
        zvpConvexShape* child = isBox ? static_cast<zvpConvexShape*>(new zvpBoxShape(half, radius))
                                      : static_cast<zvpConvexShape*>(makeHull(points, radius));

        zvQsTransformf t;
        t.m_translation.set(u(rng) * 3, u(rng) * 3, u(rng) * 3);
        // The added 1.5 keeps z at 0.5 or more, so the axis cannot be zero when it is normalized.
        zvVector4f axis(u(rng), u(rng), u(rng) + 1.5f);
        axis.normalize<3>();
        t.m_rotation.setAxisAngle(axis, u(rng) * 3.0f);
        // Each third trial mirrors x; trial 0 does so with a box and trial 3 with a hull.
        t.m_scale.set(scaleDist(rng) * (trial % 3 == 0 ? -1.0f : 1.0f), scaleDist(rng), scaleDist(rng), 0);
        const zvpConvexTransformShape shape(child, t);

        // Independent mapping: p = t + R (s v + e (v - c)), c the child's core centre.
        zvAabb box;
        // This box includes the radius, but equally on opposite sides, so its centre is still that
        // of the core.
        child->getAabb(zvTransformf::getIdentity(), 0.0f, box);
        zvVector4f c;
        box.getCenter(c);
        const zvVector4f e = shape.getExtraScale();
        zvRotationf rot;
        rot.setFromQuaternion(t.m_rotation);
        std::vector<zvVector4f> mapped;
        for (const zvVector4f& p : points)
        {
            // The scale works about the origin, the extra scale about the core's centre. With s =
            // 2, e = 0.1, c = 1 and v = 1.5 the result is 3 + 0.05. Doubles keep the reference's
            // own rounding small.
            double q[3];
            for (int k = 0; k < 3; ++k)
                q[k] = double(t.m_scale.getComponent(k)) * p.getComponent(k) +
                       double(e.getComponent(k)) * (p.getComponent(k) - c.getComponent(k));
            const zvVector4f local{zvReal(q[0]), zvReal(q[1]), zvReal(q[2]), 0.0f};
            zvVector4f world;
            world.setRotatedDir(rot, local);
            world.add(t.m_translation);
            mapped.push_back(world);
        }
        for (int d = 0; d < 20; ++d)
        {
            zvVector4f dir(u(rng), u(rng), u(rng));
            dir.normalize<3>();
            zvcdVertex v;
            shape.getSupportingVertex(dir, v);
            double best = -1e30;
            for (const zvVector4f& m : mapped)
                best = std::max(best, double(m.dot<3>(dir).getReal()));
            // Compares the distance along the direction rather than the vertex itself, because two
            // vertices may be almost equally far out.
            EXPECT_NEAR(v.dot<3>(dir).getReal(), best, 1e-4) << "trial " << trial << " dir " << d;
        }
        child->removeReference();
    }
}

TEST(zvpConvexTransformShape, RayCastThroughScaleAndRotation)
{
    const zvpBoxShape box(zvVector4f(1, 1, 1), 0.0f);
    zvQsTransformf t;
    t.m_translation.set(0, 0, 5);
    t.m_rotation.setAxisAngle(zvVector4f(0, 0, 1), 1.57079632679f);
    t.m_scale.set(2, 1, 1, 0);
    const zvpConvexTransformShape shape(&box, t);

    // The box's x (scaled to 2) lies along y after the turn.
    zvpShapeRayCastOutput out;
    ASSERT_TRUE(shape.castRay(zvShapeTest::ray(zvVector4f(0, -10, 5), zvVector4f(0, 10, 5)), out));
    // The scaled box reaches from y = -2 to 2, so the ray from -10 enters after 8 of its 20 units.
    EXPECT_NEAR(out.m_hitFraction, 0.4f, 1e-5f);
    EXPECT_TRUE(out.m_normal.allEqual<3>(zvVector4f(0, -1, 0), zvSimdReal(1e-5f)));
    // The wrapper adds one key level, 0 for its only child, and the invalid key ends the path.
    EXPECT_EQ(out.m_shapeKeys[0], 0u);
    EXPECT_EQ(out.m_shapeKeys[1], ZV_INVALID_SHAPE_KEY);

    zvAabb aabb;
    shape.getAabb(zvTransformf::getIdentity(), 0.0f, aabb);
    EXPECT_TRUE(aabb.m_min.allEqual<3>(zvVector4f(-1, -2, 4), zvSimdReal(1e-5f)));
    EXPECT_TRUE(aabb.m_max.allEqual<3>(zvVector4f(1, 2, 6), zvSimdReal(1e-5f)));

    const zvpCollidable collidable(&shape, &zvTransformf::getIdentity());
    zvpClosestRayHitCollector collector;
    shape.castRayWithCollector(zvShapeTest::ray(zvVector4f(0, -10, 5), zvVector4f(0, 10, 5)), collidable, collector);
    ASSERT_TRUE(collector.hasHit());
    EXPECT_NEAR(collector.getHit().m_hitFraction, 0.4f, 1e-5f);
    EXPECT_EQ(collector.getHit().m_shapeKeys[0], 0u);

    zvpShapeRayCastOutput deep;
    // At this depth the wrapper's additional key level is reported, and the index must still come
    // back unchanged.
    deep.m_shapeKeyIndex = 7;
    zvTest::MessageCapture cap;
    shape.castRay(zvShapeTest::ray(zvVector4f(0, -10, 5), zvVector4f(0, 10, 5)), deep);
    EXPECT_TRUE(cap.hasId(0x7ee30341));
    EXPECT_EQ(deep.m_shapeKeyIndex, 7);
}

TEST(zvpConvexTransformShape, SpheresUserDataAndObjectSize)
{
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(1, 1, 1), 0.1f);
    box->m_userData = 42;
    zvQsTransformf t = scaleOnly(zvVector4f(2, 2, 2));
    t.m_translation.set(1, 0, 0);
    zvpConvexTransformShape* shape = new zvpConvexTransformShape(box, t);
    EXPECT_EQ(shape->m_userData, 42u);
    // One reference belongs to the test and one to the wrapper.
    EXPECT_EQ(box->getReferenceCount(), 2);
    ASSERT_EQ(shape->getNumCollisionSpheres(), 8);
    zvSphere spheres[8];
    shape->getCollisionSpheres(spheres);
    for (const zvSphere& s : spheres)
    {
        // The fourth component is the sphere's radius, which stays at 0.1 under scale 2. The
        // centre makes up for it at 2 + 0.1 = 2.1; y is checked because the translation shifts x.
        EXPECT_NEAR(s.m_pos.getComponent<3>(), 0.1f, 1e-6f);
        EXPECT_NEAR(std::fabs(s.m_pos.getComponent<1>()), 2.1f, 1e-5f);
    }
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(shape->getObjectSize(), 0);
        EXPECT_TRUE(cap.contains("Not implemented"));
    }
    // The size is that of the wrapper object alone, without its child.
    EXPECT_EQ(shape->calcSizeForSpu(zvpShape::CalcSizeForSpuInput(), 1000), int(sizeof(zvpConvexTransformShape)));
    // Destroying the wrapper has to give back its reference, which takes the box's count from 2 to
    // 1.
    shape->removeReference();
    EXPECT_EQ(box->getReferenceCount(), 1);
    box->removeReference();
}
