/*
 * Shoots single rays, a four-lane bundle and a swept sphere at one right triangle in the plane z =
 * 0. The two single-ray functions share a signature, so they go through the same tables; they part
 * ways in the edge tolerance test. For rays and bundles the fraction is both input bound and
 * output, which lets a caller keep the nearest hit over several triangles. The sphere cast takes
 * its limit from the ray instead. Sentinel values in the outputs reveal unwanted writes on a miss.
 */
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectRayTriangle.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Wound so that the normal points to +z; a point of the plane is inside when x and y are not
    // negative and x + y is at most 1.
    const zvVector4f V0(0, 0, 0, 0), V1(1, 0, 0, 0), V2(0, 1, 0, 0);

    // Takes a direction but stores end points, so fraction 1 is the origin plus the full
    // direction.
    zvcdRay ray(float ox, float oy, float oz, float dx, float dy, float dz)
    {
        zvcdRay r;
        r.setEndPoints(zvVector4f(ox, oy, oz, 0), zvVector4f(ox + dx, oy + dy, oz + dz, 0));
        return r;
    }

    typedef int (*RayTriangleFn)(const zvcdRay&, const zvVector4f&, const zvVector4f&, const zvVector4f&, int, zvVector4f&, zvVector4f&);

    // Resets fraction and normal on every call, so hits from an earlier call cannot act as the
    // bound.
    int call(RayTriangleFn fn, const zvcdRay& r, int flags, zvVector4f& fraction, zvVector4f& normal, float bound = 1.0f)
    {
        fraction.setAll(bound);
        normal.set(7, 7, 7, 7);
        return fn(r, V0, V1, V2, flags, fraction, normal);
    }
}

TEST(zvcdIntersectRayTriangle, SidesFractionAndNormal)
{
    // The ray covers z = 1 to -1, so it crosses the plane at 1 / 2 = 0.5. The result names the
    // side the ray starts on, 2 for above and 1 for below, and the normal faces that start.
    for (RayTriangleFn fn : {&zvcdIntersectRayTriangle, &zvcdIntersectRayTriangleFraction})
    {
        zvVector4f f, n;
        EXPECT_EQ(call(fn, ray(0.2f, 0.2f, 1, 0, 0, -2), 0, f, n), 2);
        EXPECT_NEAR(f.getComponent<0>(), 0.5f, 1e-5f);
        EXPECT_NEAR(f.getComponent<3>(), 0.5f, 1e-5f);
        EXPECT_TRUE(n.allEqual<3>(zvVector4f(0, 0, 1, 0), zvSimdReal(1e-6f)));
        EXPECT_EQ(call(fn, ray(0.2f, 0.2f, -1, 0, 0, 2), 0, f, n), 1);
        EXPECT_NEAR(f.getComponent<0>(), 0.5f, 1e-5f);
        EXPECT_TRUE(n.allEqual<3>(zvVector4f(0, 0, -1, 0), zvSimdReal(1e-6f)));
        // Flag 1 rejects side 1 hits, so this side 2 hit must still come through.
        EXPECT_EQ(call(fn, ray(0.2f, 0.2f, 1, 0, 0, -2), 1, f, n), 2);
    }
}

TEST(zvcdIntersectRayTriangle, RejectedSidesAndMissesLeaveOutputsUntouched)
{
    struct Row
    {
        zvcdRay m_ray;
        int m_flags;
        float m_bound;
    };
    // The bound of 0.4 ends the search before the crossing at 0.5. A start exactly on the plane is
    // no hit for these functions, although the bundle version accepts it.
    const Row rows[] = {
        {ray(0.2f, 0.2f, 1, 0, 0, -2), 2, 1.0f},   // side 2 rejected
        {ray(0.2f, 0.2f, -1, 0, 0, 2), 1, 1.0f},   // side 1 rejected
        {ray(2.0f, 2.0f, 1, 0, 0, -2), 0, 1.0f},   // crosses the plane outside the triangle
        {ray(0.2f, 0.2f, 1, 0, 0, -2), 0, 0.4f},   // ends before the plane
        {ray(0.2f, 0.2f, 0, 0, 0, -2), 0, 1.0f},   // starts on the plane
        {ray(0.2f, 0.2f, 1, 0, 0, 0), 0, 1.0f},    // zero direction
        {ray(std::nanf(""), 0.2f, 1, 0, 0, -2), 0, 1.0f},
    };
    for (RayTriangleFn fn : {&zvcdIntersectRayTriangle, &zvcdIntersectRayTriangleFraction})
    {
        for (const Row& r : rows)
        {
            zvVector4f f, n;
            EXPECT_EQ(call(fn, r.m_ray, r.m_flags, f, n, r.m_bound), 0);
            EXPECT_EQ(f.getComponent<0>(), r.m_bound);
            EXPECT_EQ(n.getComponent<0>(), 7.0f);
        }
    }
}

TEST(zvcdIntersectRayTriangle, NearestHitSurvivesAMissInBetween)
{
    // The first triangle is hit at 0.5; a later triangle whose plane is crossed earlier
    // outside its edges must not shorten the kept fraction.
    const zvcdRay r = ray(0.2f, 0.2f, 1, 0, 0, -2);
    zvVector4f f, n;
    f.setAll(1.0f);
    // Asserted because the next step needs 0.5 kept in f; the fraction is deliberately not reset
    // in between.
    ASSERT_EQ(zvcdIntersectRayTriangle(r, V0, V1, V2, 0, f, n), 2);
    // The plane z = 0.8 is crossed at 0.2 / 2 = 0.1, earlier than 0.5, but at (0.2, 0.2), far from
    // this triangle.
    const zvVector4f w0(5, 5, 0.8f, 0), w1(6, 5, 0.8f, 0), w2(5, 6, 0.8f, 0);
    EXPECT_EQ(zvcdIntersectRayTriangle(r, w0, w1, w2, 0, f, n), 0);
    EXPECT_NEAR(f.getComponent<0>(), 0.5f, 1e-5f);
}

// zvcdIntersectRayTriangle accepts a thin band outside the edges, while the fraction variant
// rejects every row. The band grows with distance: 3e-4 outside is a miss from height 10 and a hit
// from height 1000. Flag 8 trims the band at the corners, so 1.9e-4 out in both x and y is dropped
// while 1.2e-4 is kept.
TEST(zvcdIntersectRayTriangle, EdgeToleranceAndVertexTrimming)
{
    struct Row
    {
        float m_x, m_y, m_height;
        int m_flags;
        int m_tolerant, m_exact;
    };
    const Row rows[] = {
        {0.5f, -1e-4f, 1, 0, 2, 0},          // 1e-4 outside edge V0V1
        {0.5f, -1e-3f, 1, 0, 0, 0},          // 1e-3 outside
        {-1.9e-4f, -1.9e-4f, 1, 0, 2, 0},    // beyond the corner V0
        {-1.9e-4f, -1.9e-4f, 1, 8, 0, 0},    // trimmed
        {-1.2e-4f, -1.2e-4f, 1, 8, 2, 0},    // inside the trimmed band
        {0.5f, -3e-4f, 1000, 0, 2, 0},       // tolerance grows with the distance
        {0.5f, -3e-4f, 10, 0, 0, 0},
    };
    for (const Row& r : rows)
    {
        // Scaling the direction with the height keeps the crossing at fraction 0.5 in every row,
        // so the height changes nothing but the distance.
        const zvcdRay rr = ray(r.m_x, r.m_y, r.m_height, 0, 0, -2 * r.m_height);
        zvVector4f f, n;
        EXPECT_EQ(call(&zvcdIntersectRayTriangle, rr, r.m_flags, f, n), r.m_tolerant) << r.m_x << " " << r.m_y << " " << r.m_height;
        EXPECT_EQ(call(&zvcdIntersectRayTriangleFraction, rr, r.m_flags, f, n), r.m_exact);
    }
}

namespace
{
    // Transposes four rays into lanes: m_start[c] holds component c of rays 0 to 3. Bit i of
    // activeMask switches on lane i.
    zvcdRayBundle bundle(const zvVector4f* from, const zvVector4f* to, int activeMask)
    {
        zvcdRayBundle b;
        for (int c = 0; c < 3; ++c)
        {
            b.m_start[c].set(from[0].getComponent(c), from[1].getComponent(c), from[2].getComponent(c), from[3].getComponent(c));
            b.m_end[c].set(to[0].getComponent(c), to[1].getComponent(c), to[2].getComponent(c), to[3].getComponent(c));
        }
        b.m_activeMask.set(activeMask);
        return b;
    }
}

TEST(zvcdIntersectRayTriangle, BundleLanes)
{
    // Lane 3 passes 5e-5 outside the edge V0V1, within the 1e-4 tolerance given below, so it
    // counts as a hit.
    const zvVector4f from[4] = {zvVector4f(0.2f, 0.2f, 1, 0), zvVector4f(0.2f, 0.2f, 1, 0), zvVector4f(0.3f, 0.3f, 0, 0),
                                zvVector4f(0.5f, -5e-5f, -1, 0)};
    const zvVector4f to[4] = {zvVector4f(0.2f, 0.2f, -1, 0), zvVector4f(0.2f, 0.2f, -1, 0), zvVector4f(0.3f, 0.3f, -1, 0),
                              zvVector4f(0.5f, -5e-5f, 1, 0)};
    // Lane 1 is idle; lane 2 starts on the plane.
    const zvcdRayBundle b = bundle(from, to, 1 | 4 | 8);
    zvFourTransposedPoints normals;
    normals.set(zvVector4f(7, 7, 7, 7), zvVector4f(7, 7, 7, 7), zvVector4f(7, 7, 7, 7), zvVector4f(7, 7, 7, 7));
    zvVector4f fractions(1, 1, 1, 1);
    const zvVector4fComparison hit = zvcdIntersectRayBundleTriangle(b, V0, V1, V2, zvSimdReal(1e-4f), normals, fractions);
    EXPECT_EQ(hit.getMask(), 1 | 4 | 8);
    EXPECT_NEAR(fractions.getComponent<0>(), 0.5f, 1e-6f);
    EXPECT_EQ(fractions.getComponent<1>(), 1.0f);
    // Starting on the plane is a hit at fraction 0 here, in contrast to the single-ray functions.
    EXPECT_EQ(fractions.getComponent<2>(), 0.0f);
    // Index 2 selects the z components, one per lane.
    EXPECT_NEAR(normals.m_vertices[2].getComponent<0>(), 1.0f, 1e-6f);  // lane 0 faces its start above
    EXPECT_NEAR(normals.m_vertices[2].getComponent<3>(), -1.0f, 1e-6f); // lane 3 starts below
    // The idle lane keeps its sentinel even though the same ray hits in lane 0.
    EXPECT_EQ(normals.m_vertices[2].getComponent<1>(), 7.0f);

    // A lane whose fraction equals the crossing is not hit (strict), and misses touch nothing.
    zvVector4f again = fractions;
    const zvcdRayBundle only0 = bundle(from, to, 1);
    EXPECT_EQ(zvcdIntersectRayBundleTriangle(only0, V0, V1, V2, zvSimdReal(1e-4f), normals, again).getMask(), 0);
    EXPECT_EQ(again.getComponent<0>(), fractions.getComponent<0>());
    // 5e-4 outside the edge V0V1 is beyond the tolerance band.
    const zvVector4f farFrom[4] = {zvVector4f(0.5f, -5e-4f, 1, 0), from[1], from[2], from[3]};
    const zvVector4f farTo[4] = {zvVector4f(0.5f, -5e-4f, -1, 0), to[1], to[2], to[3]};
    // Fresh bounds make sure that the miss comes from the edge and not from a fraction kept
    // earlier.
    zvVector4f ones(1, 1, 1, 1);
    EXPECT_EQ(zvcdIntersectRayBundleTriangle(bundle(farFrom, farTo, 1), V0, V1, V2, zvSimdReal(1e-4f), normals, ones).getMask(), 0);
}

TEST(zvcdIntersectRayTriangle, SphereCast)
{
    struct Row
    {
        zvVector4f m_from, m_dir;
        float m_maxFraction;
        int m_hit;
        float m_fraction;
        zvVector4f m_plane;
    };
    // The radius is 0.1. The first two spheres already overlap the triangle, from above and across
    // the edge V0V1, so they hit at fraction 0 with a plane facing the sphere. From z = 1 contact
    // comes at centre height 0.1, giving (1 - 0.1) / 2 = 0.45, which a limit of 0.4 excludes.
    const Row rows[] = {
        {zvVector4f(0.2f, 0.2f, 0.05f, 0), zvVector4f(0, 0, -1, 0), 1.0f, 1, 0.0f, zvVector4f(0, 0, 1, 0)},
        {zvVector4f(0.5f, -0.05f, 0, 0), zvVector4f(0, 0, -1, 0), 1.0f, 1, 0.0f, zvVector4f(0, -1, 0, 0)},
        {zvVector4f(0.2f, 0.2f, 1, 0), zvVector4f(0, 0, -2, 0), 1.0f, 1, 0.45f, zvVector4f(0, 0, 1, 0)},
        {zvVector4f(0.2f, 0.2f, 1, 0), zvVector4f(0, 0, -2, 0), 0.4f, 0, 0, zvVector4f()},  // beyond the maximum fraction
        {zvVector4f(0.2f, 0.2f, 1, 0), zvVector4f(0, 0, 2, 0), 1.0f, 0, 0, zvVector4f()},   // moving away
        {zvVector4f(3, 3, 1, 0), zvVector4f(0, 0, -2, 0), 1.0f, 0, 0, zvVector4f()},        // passing beside
        {zvVector4f(std::nanf(""), 0.2f, 1, 0), zvVector4f(0, 0, -2, 0), 1.0f, 0, 0, zvVector4f()},
    };
    for (const Row& r : rows)
    {
        zvcdRay ry;
        zvVector4f to;
        to.setAdd(r.m_from, r.m_dir);
        // The limit travels with the ray; the end point stays at the full direction, so fractions
        // keep their scale when the limit is shortened.
        ry.setEndPoints(r.m_from, to, zvSimdReal(r.m_maxFraction));
        zvVector4f fraction(9, 9, 9, 9), plane(9, 9, 9, 9);
        ASSERT_EQ(zvcdIntersectSphereCastTriangle(ry, zvSimdReal(0.1f), V0, V1, V2, fraction, plane), r.m_hit);
        if (r.m_hit)
        {
            EXPECT_NEAR(fraction.getComponent<0>(), r.m_fraction, 1e-4f);
            // Compares four components, so the plane offset is covered too; it is 0 in the hit
            // rows, whose contact planes pass through the origin.
            EXPECT_TRUE(plane.allEqual<4>(r.m_plane, zvSimdReal(1e-4f))) << plane.getComponent<0>() << " " << plane.getComponent<1>() << " " << plane.getComponent<2>() << " " << plane.getComponent<3>() << " row " << (&r - rows);
        }
        else
        {
            EXPECT_EQ(fraction.getComponent<0>(), 9.0f);
            EXPECT_EQ(plane.getComponent<0>(), 9.0f);
        }
    }
}
