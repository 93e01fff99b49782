/*
 * Checks the sphere, box and capsule shapes against hand-worked results: ray casts, support
 * vertices and their ids, bounding boxes, projections and the messages sent for bad input. A ray
 * cast takes its cut-off from the output's m_hitFraction and writes its hit to the same object, so
 * the tests seed the output first and compare it afterwards. The later tests take the same ray
 * arithmetic through the four-lane bundle cast and the collector cast, which must agree with the
 * plain one. Bad input is expected to be reported through a message id or text while the shape
 * stays usable, so those checks run with a MessageCapture alive.
 */
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayBundleCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    // One row of the cast table. The shape pointer is borrowed from a local declared before the
    // table, and fraction, normal and extraInfo are read only when hit is true, so a miss row
    // fills them with placeholders.
    struct RayCase
    {
        const char* name;
        const zvpConvexShape* shape;
        zvVector4f from, to;
        // Copied into m_hitFraction before the cast; a surface at or beyond this fraction must not
        // count as a hit.
        zvReal earlyOut;
        bool hit;
        zvReal fraction;
        zvVector4f normal;
        // For the capsule this tells which part was struck: 0 is the cap at A, 1 the cap at B and
        // 2 the body between them. Sphere and box rows expect -1.
        int extraInfo;
    };

    // Sets w to 0 for points and directions alike, which keeps w out of the dot products and
    // lengths the tests work out by hand.
    zvVector4f v(zvReal x, zvReal y, zvReal z)
    {
        return zvVector4f(x, y, z, 0);
    }

    ::testing::AssertionResult near3(const zvVector4f& a, const zvVector4f& b, zvReal eps)
    {
        // Compares x, y and z only, so ids or radii kept in w don't matter here. Several callers
        // pass an eps of 0 to ask for exact equality.
        if (a.allEqual<3>(b, zvSimdReal(eps)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "(" << a.getComponent<0>() << ", " << a.getComponent<1>() << ", " << a.getComponent<2>() << ") vs ("
               << b.getComponent<0>() << ", " << b.getComponent<1>() << ", " << b.getComponent<2>() << ")";
    }
} // namespace

TEST(zvpConvexPrimitives, RayCastTable)
{
    // A ray from x = -3 to 3 meets this sphere at x = -1, after 2 of 6 units, hence the fraction
    // 1/3. An early-out of 0.3 lies just before that and turns the same ray into a miss.
    const zvpSphereShape sphere(1.0f);
    // The convex radius pushes the faces out to 1.5, so a ray from -5 to 5 enters after 3.5 of 10
    // units, at 0.35. The early-out row uses 0.345 to sit just below it.
    const zvpBoxShape box(v(1, 1, 1), 0.5f);
    // The body has radius 0.5 about the y axis and the caps reach y = 1.5 and -1.5. From x = -2 to
    // 2 the body is met after 1.5 of 4 units (0.375); from y = 3 to -3 the cap is met after 1.5 of
    // 6 (0.25).
    const zvpCapsuleShape capsule(v(0, -1, 0), v(0, 1, 0), 0.5f);
    // Beside plain hits the rows fix the boundary rules: a start inside is a miss, a tangent ray
    // hits, a sphere ray leaving from the surface misses, and a box ray entering from its face
    // hits at 0. The diagonal box ray enters the x and y slabs at the same 0.35, where x wins the
    // tie. The NaN row must end as a miss, although comparisons with NaN are false.
    const RayCase cases[] = {
        {"sphere through", &sphere, v(-3, 0, 0), v(3, 0, 0), 1.0f, true, 1.0f / 3.0f, v(-1, 0, 0), -1},
        {"sphere early-out", &sphere, v(-3, 0, 0), v(3, 0, 0), 0.3f, false, 0, v(0, 0, 0), -1},
        {"sphere from inside", &sphere, v(0, 0, 0), v(3, 0, 0), 1.0f, false, 0, v(0, 0, 0), -1},
        {"sphere tangent", &sphere, v(-3, 1, 0), v(3, 1, 0), 1.0f, true, 0.5f, v(0, 1, 0), -1},
        {"sphere zero length", &sphere, v(2, 0, 0), v(2, 0, 0), 1.0f, false, 0, v(0, 0, 0), -1},
        {"sphere leaving from surface", &sphere, v(1, 0, 0), v(3, 0, 0), 1.0f, false, 0, v(0, 0, 0), -1},
        {"box through", &box, v(-5, 0, 0), v(5, 0, 0), 1.0f, true, 0.35f, v(-1, 0, 0), -1},
        {"box from inside", &box, v(0, 0, 0), v(5, 0, 0), 1.0f, false, 0, v(0, 0, 0), -1},
        {"box edge tie takes x", &box, v(-5, -5, 0), v(5, 5, 0), 1.0f, true, 0.35f, v(-1, 0, 0), -1},
        {"box parallel outside", &box, v(-5, 2, 0), v(5, 2, 0), 1.0f, false, 0, v(0, 0, 0), -1},
        {"box from +z", &box, v(0.2f, 0.3f, 5), v(0.2f, 0.3f, -5), 1.0f, true, 0.35f, v(0, 0, 1), -1},
        {"box start on face", &box, v(1.5f, 0, 0), v(-1.5f, 0, 0), 1.0f, true, 0.0f, v(1, 0, 0), -1},
        {"box early-out", &box, v(-5, 0, 0), v(5, 0, 0), 0.345f, false, 0, v(0, 0, 0), -1},
        {"box NaN", &box, v(NAN, 0, 0), v(5, 0, 0), 1.0f, false, 0, v(0, 0, 0), -1},
        {"capsule body", &capsule, v(-2, 0, 0), v(2, 0, 0), 1.0f, true, 0.375f, v(-1, 0, 0), 2},
        {"capsule cap B", &capsule, v(0, 3, 0), v(0, -3, 0), 1.0f, true, 0.25f, v(0, 1, 0), 1},
        {"capsule cap A", &capsule, v(0, -3, 0), v(0, 3, 0), 1.0f, true, 0.25f, v(0, -1, 0), 0},
        {"capsule from inside", &capsule, v(0, 0.2f, 0), v(2, 0, 0), 1.0f, false, 0, v(0, 0, 0), -1},
        {"capsule miss", &capsule, v(-2, 0, 0.6f), v(2, 0, 0.6f), 1.0f, false, 0, v(0, 0, 0), -1},
        {"capsule parallel outside", &capsule, v(0.7f, 3, 0), v(0.7f, -3, 0), 1.0f, false, 0, v(0, 0, 0), -1},
        {"capsule early-out", &capsule, v(-2, 0, 0), v(2, 0, 0), 0.37f, false, 0, v(0, 0, 0), -1},
    };
    for (const RayCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        zvpShapeRayCastInput in;
        in.m_from = c.from;
        in.m_to = c.to;
        zvpShapeRayCastOutput out;
        // The field is input and output at once: the cut-off before the cast and the hit's
        // fraction after it.
        out.m_hitFraction = c.earlyOut;
        // A marker that differs from the invalid key, so that a hit has to overwrite it and a miss
        // has to keep it.
        out.m_shapeKeys[0] = 1234;
        // Taken after the seeding, since it must hold the cut-off and the marker that a miss
        // should leave behind.
        zvpShapeRayCastOutput before = out;
        // A wrong answer ends the whole test here, because the checks below would compare fields
        // the cast had no reason to write.
        ASSERT_EQ(c.shape->castRay(in, out), c.hit);
        if (!c.hit)
        {
            EXPECT_EQ(std::memcmp(&out, &before, sizeof(out)), 0) << "a miss leaves the output alone";
            continue;
        }
        EXPECT_NEAR(out.m_hitFraction, c.fraction, 2e-6f);
        EXPECT_TRUE(near3(out.m_normal, c.normal, 1e-5f));
        EXPECT_EQ(out.m_extraInfo, c.extraInfo);
        // A primitive has no children, so its hit closes the key path at the first level with the
        // invalid key.
        EXPECT_EQ(out.m_shapeKeys[0], ZV_INVALID_SHAPE_KEY);
        EXPECT_EQ(out.m_shapeKeyIndex, 0);
    }
}

TEST(zvpConvexPrimitives, SupportAndVertexIds)
{
    const zvpBoxShape box(v(1, 2, 3));
    zvcdVertex s;
    // Each axis takes the corner on the side of the direction's sign. A negative x adds 1 to the
    // id, y adds 2 and z adds 4, so (-1, 1, -1) gives 1 + 4 = 5.
    box.getSupportingVertex(v(-1, 1, -1), s);
    EXPECT_TRUE(near3(s, v(-1, 2, -3), 0));
    EXPECT_EQ(s.getInt24W(), 5);
    // The id lives in the bits of w: the low 24 bits hold the 5 and the top byte is 0x3F. Reading
    // w as a number would not give the id.
    EXPECT_EQ(s.getWBits(), 0x3F000005);
    // Zero counts as positive on each axis, so a zero direction still yields a definite corner, id
    // 0.
    box.getSupportingVertex(v(0, 0, 0), s);
    EXPECT_EQ(s.getInt24W(), 0);
    box.getSupportingVertex(v(-0.0f, 1, 1), s);
    EXPECT_EQ(s.getInt24W(), 1) << "-0 selects the negative face";

    zvpVertexId ids[8];
    for (int i = 0; i < 8; ++i)
        ids[i] = zvpVertexId(i);
    zvcdVertex verts[8];
    box.convertVertexIdsToVertices(ids, 8, verts);
    for (int i = 0; i < 8; ++i)
    {
        // Turns the bits of i back into signs, so corner i is the support for its own direction: i
        // = 6 gives (1, -1, -1).
        zvVector4f dir(i & 1 ? -1.0f : 1.0f, i & 2 ? -1.0f : 1.0f, i & 4 ? -1.0f : 1.0f);
        box.getSupportingVertex(dir, s);
        EXPECT_EQ(s.getInt24W(), i);
        // All four components must match, so both ways to reach a vertex have to put the same id
        // bits in w.
        EXPECT_TRUE(s.allExactlyEqual<4>(verts[i])) << i;
    }
    {
        zvTest::MessageCapture cap;
        // A box has ids 0 to 7, so 9 names no corner and must be reported.
        zvpVertexId bad = 9;
        box.convertVertexIdsToVertices(&bad, 1, verts);
        EXPECT_TRUE(cap.hasId(0x00347791));
    }
    // Eight is the most any shape here needs, one sphere for each box corner.
    zvSphere spheres[8];
    const zvpBoxShape rounded(v(1, 2, 3), 0.25f);
    // The returned pointer must be the buffer passed in, which shows that the spheres were written
    // there.
    ASSERT_EQ(rounded.getCollisionSpheres(spheres), spheres);
    EXPECT_EQ(rounded.getNumCollisionSpheres(), 8);
    // Spheres follow the vertex ids: 6 is binary 110, which makes y and z negative. The convex
    // radius goes into w.
    EXPECT_TRUE(spheres[6].m_pos.allExactlyEqual<4>(zvVector4f(1, -2, -3, 0.25f)));
    zvVector4f first;
    rounded.getFirstVertex(first);
    // Here w is a plain 1, unlike a support vertex, whose w carries id bits.
    EXPECT_TRUE(first.allExactlyEqual<4>(zvVector4f(1, 2, 3, 1)));

    const zvpCapsuleShape capsule(v(0, -1, 0), v(0, 1, 0), 0.5f);
    // A direction square to the axis gives both ends the same projection, and the tie goes to B.
    // The ids are 0 for A and 16 for B, not 0 and 1.
    capsule.getSupportingVertex(v(1, 0, 0), s);
    EXPECT_TRUE(near3(s, v(0, 1, 0), 0));
    EXPECT_EQ(s.getInt24W(), 16);
    // A slight tilt toward A is enough to change the choice.
    capsule.getSupportingVertex(v(1, -0.1f, 0), s);
    EXPECT_EQ(s.getInt24W(), 0);
    // B comes first on purpose: the output has to follow the order of the ids given, not the order
    // in which the capsule stores its ends.
    const zvpVertexId capIds[2] = {16, 0};
    capsule.convertVertexIdsToVertices(capIds, 2, verts);
    EXPECT_TRUE(near3(verts[0], v(0, 1, 0), 0));
    EXPECT_EQ(verts[0].getInt24W(), 16);
    EXPECT_TRUE(near3(verts[1], v(0, -1, 0), 0));
    EXPECT_EQ(verts[1].getInt24W(), 0);
    ASSERT_EQ(capsule.getCollisionSpheres(spheres), spheres);
    EXPECT_TRUE(spheres[0].m_pos.allExactlyEqual<4>(zvVector4f(0, -1, 0, 0.5f)));
    EXPECT_TRUE(spheres[1].m_pos.allExactlyEqual<4>(zvVector4f(0, 1, 0, 0.5f)));

    const zvpSphereShape sphere(2.0f);
    sphere.getSupportingVertex(v(1, 2, 3), s);
    // A sphere is its centre plus a radius, so its support vertex is the origin whatever the
    // direction; the radius is left out.
    EXPECT_TRUE(s.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
    ASSERT_EQ(sphere.getCollisionSpheres(spheres), spheres);
    EXPECT_TRUE(spheres[0].m_pos.allExactlyEqual<4>(zvVector4f(0, 0, 0, 2)));
}

TEST(zvpConvexPrimitives, BoxesCentresAndProjections)
{
    zvAabb box;
    zvTransformf t;
    t.set(zvQuaternionf::getIdentity(), v(1, 2, 3));
    // Radius and tolerance add up to 2.5 around (1, 2, 3), which gives -1.5 to 3.5 on x.
    zvpSphereShape(2.0f).getAabb(t, 0.5f, box);
    EXPECT_TRUE(near3(box.m_min, v(-1.5f, -0.5f, 0.5f), 0));
    EXPECT_TRUE(near3(box.m_max, v(3.5f, 4.5f, 5.5f), 0));
    // The direction is not normalised: its length 5 scales the radius 2 to 10.
    EXPECT_FLOAT_EQ(zvpSphereShape(2.0f).getMaximumProjection(v(0, 3, 4)), 10.0f);

    zvQuaternionf q;
    // A quarter turn about z swaps the x and y extents, so the world box reaches 2 + 0.1 on x and
    // 1 + 0.1 on y.
    q.setAxisAngle(v(0, 0, 1), 3.14159265f * 0.5f);
    zvTransformf rz;
    rz.set(q, v(10, 20, 30));
    zvpBoxShape(v(1, 2, 3), 0.1f).getAabb(rz, 0.0f, box);
    EXPECT_TRUE(near3(box.m_min, v(10 - 2.1f, 20 - 1.1f, 30 - 3.1f), 1e-5f));
    EXPECT_TRUE(near3(box.m_max, v(10 + 2.1f, 20 + 1.1f, 30 + 3.1f), 1e-5f));

    const zvpCapsuleShape capsule(v(0, -1, 0), v(0, 1, 0), 0.5f);
    capsule.getAabb(zvTransformf::getIdentity(), 0.0f, box);
    EXPECT_TRUE(near3(box.m_min, v(-0.5f, -1.5f, -0.5f), 0));
    EXPECT_TRUE(near3(box.m_max, v(0.5f, 1.5f, 0.5f), 0));
    zvVector4f c;
    capsule.getCentre(c);
    EXPECT_TRUE(near3(c, v(0, 0, 0), 0));
    // The far end gives 1 * 2 and the radius 0.5 * 2, since the direction has length 2.
    EXPECT_FLOAT_EQ(capsule.getMaximumProjection(v(0, 2, 0)), 3.0f);
    // The signs of the direction drop out: 1 * 1 + 2 * 1 = 3, plus the radius times the
    // direction's length, the root of 2.
    EXPECT_FLOAT_EQ(zvpBoxShape(v(1, 2, 3), 0.5f).getMaximumProjection(v(1, -1, 0)), 3.0f + 0.5f * 1.41421356f);
}

TEST(zvpConvexPrimitives, ConstructionChecks)
{
    {
        zvTest::MessageCapture cap;
        zvpSphereShape s(-1.0f);
        EXPECT_TRUE(cap.hasId(0x20B67DE1));
        // The bad radius is reported but kept as given, so the object exists and a later cast has
        // to cope with it.
        EXPECT_EQ(s.m_radius, -1.0f);
        zvpShapeRayCastOutput out;
        s.castRay(zvpShapeRayCastInput(), out);
        EXPECT_TRUE(cap.hasId(0x6C989739));
    }
    {
        zvTest::MessageCapture cap;
        // A test for a negative value is false for NaN, so the constructor's check must be one
        // that NaN fails as well.
        zvpSphereShape s(NAN);
        EXPECT_TRUE(cap.hasId(0x20B67DE1));
    }
    {
        zvTest::MessageCapture cap;
        zvpBoxShape b(v(1, 0, 2));
        EXPECT_TRUE(cap.contains("zvpBoxShape passed a NONPOSITIVE-valued extent"));
        EXPECT_TRUE(cap.hasId(0x1CDA850C));
        // In both cases below w equals the smallest of the three extents: 0 for (1, 0, 2) and -2
        // for (3, -2, 1). The setter has to refresh it together with the extents.
        EXPECT_EQ(b.m_halfExtents.getComponent<3>(), 0.0f);
        b.setHalfExtents(v(3, -2, 1));
        EXPECT_TRUE(cap.hasId(0x5E756678));
        EXPECT_EQ(b.m_halfExtents.getComponent<3>(), -2.0f);
    }
    {
        zvTest::MessageCapture cap;
        zvpCapsuleShape c(v(1, 1, 1), v(1, 1, 1), 0.5f);
        EXPECT_TRUE(cap.hasId(0x0F010345));
        // Degenerate capsules are cast as a sphere.
        zvpShapeRayCastInput in;
        // Both ends lie at (1, 1, 1), so the ray meets a sphere of radius 0.5 at x = 0.5, after
        // 3.5 of 6 units.
        in.m_from = v(-3, 1, 1);
        in.m_to = v(3, 1, 1);
        zvpShapeRayCastOutput out;
        EXPECT_TRUE(c.castRay(in, out));
        EXPECT_NEAR(out.m_hitFraction, 3.5f / 6.0f, 1e-6f);
    }
    zvVector4f p;
    // The point projects to x = 5, past the end, and is clamped to 2. The next two calls cover a
    // projection inside the segment and one before its start.
    zvpCapsuleShape::closestPointOnSegment(v(5, 5, 0), v(0, 0, 0), v(2, 0, 0), p);
    EXPECT_TRUE(near3(p, v(2, 0, 0), 0));
    zvpCapsuleShape::closestPointOnSegment(v(1, 5, 0), v(0, 0, 0), v(2, 0, 0), p);
    EXPECT_TRUE(near3(p, v(1, 0, 0), 1e-6f));
    zvpCapsuleShape::closestPointOnSegment(v(-1, 5, 0), v(0, 0, 0), v(2, 0, 0), p);
    EXPECT_TRUE(near3(p, v(0, 0, 0), 0));
    zvTest::MessageCapture cap;
    // With equal ends there is no direction to project on, so the call must report it.
    zvpCapsuleShape::closestPointOnSegment(v(1, 0, 0), v(0, 0, 0), v(0, 0, 0), p);
    EXPECT_TRUE(cap.hasId(0x58206027));
}

TEST(zvpConvexPrimitives, SphereBundleTouchesOnlyActiveLanes)
{
    const zvpSphereShape sphere(1.0f);
    zvpShapeRayBundleCastInput in;
    // Lanes 0 and 1 run through the centre, lane 2 passes above the sphere at y = 2, and lane 3
    // cuts it at y = 0.5.
    in.m_from.set(v(-3, 0, 0), v(-3, 0, 0), v(-3, 2, 0), v(-3, 0.5f, 0));
    in.m_to.set(v(3, 0, 0), v(3, 0, 0), v(3, 2, 0), v(3, 0.5f, 0));
    zvpShapeRayBundleCastOutput out;
    const zvpShapeRayBundleCastOutput before = out;
    zvVector4fComparison mask;
    // Bits 0 and 2 switch on lanes 0 and 2. Lane 2 misses, so bit 0 alone comes back; lane 1 would
    // hit but must be ignored.
    mask.set(0x5);
    EXPECT_EQ(sphere.castRayBundle(in, out, mask).getMask(), 0x1);
    EXPECT_NEAR(out.m_outputs[0].m_hitFraction, 1.0f / 3.0f, 1e-6f);
    EXPECT_TRUE(near3(out.m_outputs[0].m_normal, v(-1, 0, 0), 1e-5f));
    // Lanes 1 and 3 were inactive and lane 2 was cast but missed; both kinds must leave their
    // output bytes untouched.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(std::memcmp(&out.m_outputs[i], &before.m_outputs[i], sizeof(zvpShapeRayCastOutput)), 0) << i;

    // All lanes: the bundle agrees with the single cast.
    mask.set(0xF);
    zvpShapeRayBundleCastOutput all;
    // Each lane has its own cut-off. Lane 1 would hit at 1/3, beyond 0.2, so lanes 0 and 3 remain
    // and the mask is 0x9.
    all.m_outputs[1].m_hitFraction = 0.2f;
    EXPECT_EQ(sphere.castRayBundle(in, all, mask).getMask(), 0x9);
    zvpShapeRayCastInput single;
    single.m_from = v(-3, 0.5f, 0);
    single.m_to = v(3, 0.5f, 0);
    zvpShapeRayCastOutput ref;
    ASSERT_TRUE(sphere.castRay(single, ref));
    EXPECT_NEAR(all.m_outputs[3].m_hitFraction, ref.m_hitFraction, 1e-6f);
    EXPECT_TRUE(near3(all.m_outputs[3].m_normal, ref.m_normal, 1e-5f));
    EXPECT_EQ(all.m_outputs[3].m_normal.getComponent<3>(), 0.0f);

    zvTest::MessageCapture cap;
    // An empty mask is a reported misuse that still returns an empty result.
    mask.set(0);
    EXPECT_EQ(sphere.castRayBundle(in, out, mask).getMask(), 0);
    EXPECT_TRUE(cap.contains("Calling castRayBundle with no active rays!"));
}

TEST(zvpConvexPrimitives, CollectorCastRotatesTheNormalIntoWorldSpace)
{
    const zvpBoxShape box(v(1, 1, 1));
    zvQuaternionf q;
    // The ray is given in the box's own space, where it hits the -x face after 4 of 10 units.
    // Turning that normal by 90 degrees about z gives (0, -1, 0), so a normal left in local space
    // would fail.
    q.setAxisAngle(v(0, 0, 1), 3.14159265f * 0.5f);
    zvTransformf t;
    t.set(q, v(0, 0, 0));
    zvpCollidable root(&box, &t);
    zvpClosestRayHitCollector collector;
    zvpShapeRayCastInput in;
    in.m_from = v(-5, 0, 0);
    in.m_to = v(5, 0, 0);
    box.castRayWithCollector(in, root, collector);
    ASSERT_TRUE(collector.hasHit());
    EXPECT_NEAR(collector.getHit().m_hitFraction, 0.4f, 1e-6f);
    EXPECT_TRUE(near3(collector.getHit().m_normal, v(0, -1, 0), 1e-5f));
    // The hit keeps the address of the collidable passed in, so root has to outlive the
    // collector's use of it.
    EXPECT_EQ(collector.getHit().m_rootCollidable, &root);
    EXPECT_EQ(collector.getHit().m_shapeKeys[0], ZV_INVALID_SHAPE_KEY);

    // Only hits below the collector's early-out fraction are reported.
    zvpClosestRayHitCollector cut;
    // The hit lies at 0.4, beyond this limit, so the collector must stay empty.
    cut.m_earlyOutHitFraction = 0.3f;
    box.castRayWithCollector(in, root, cut);
    EXPECT_FALSE(cut.hasHit());

    zvpSphereShape sphere(1.0f);
    zvpShapeRayCastInput far;
    far.m_from = v(-5, 0, 0);
    far.m_to = v(5, 0, 0);
    // The cast gives the null a type, which picks the constructor that takes a transform.
    zvpCdBody noMotion(&sphere, static_cast<const zvTransformf*>(ZV_NULL));
    zvTest::MessageCapture cap;
    zvpClosestRayHitCollector c2;
    sphere.castRayWithCollector(far, noMotion, c2);
    EXPECT_TRUE(cap.contains("null m_motion"));
    // The null motion is reported, yet the hit still reaches the collector.
    EXPECT_TRUE(c2.hasHit());
}
