/*
 * Checks the two hit filters that decide whether a raycast hit is ignored, and the triangle test
 * that ignores facing. The position filter is probed with unit segments around its distance band.
 * The unreachable filter gets small hand-made face tables, and its answer is followed while single
 * bits of the marked field change. That works because the filter sees later changes to the field
 * the test passed in.
 */
#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryHitFilter.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

namespace
{
    zvVector4f v(float x, float y, float z, float w = 0.0f)
    {
        zvVector4f r;
        r.set(x, y, z, w);
        return r;
    }

    /// A hit at distance d along a unit segment of direction dir (length 1).
    bool filtered(const zvaiEdgeGeometryHitFilter& f, float d, const zvVector4f& dir, const zvVector4f& plane,
                  int face = 1)
    {
        // From the origin the end point equals dir, and at length 1 the fraction equals the
        // distance, so d can be passed as it is.
        const zvVector4f from = v(0, 0, 0);
        const zvSimdReal frac(d);
        return f.isHitFiltered(face, from, dir, &frac, plane);
    }
} // namespace

TEST(zvaiPositionHitFilter, BandAroundEpsilon)
{
    zvaiPositionHitFilter f(0.001f);
    // The band reaches 5 percent to either side of epsilon: 0.001 * 0.95 = 0.00095 and 0.001 *
    // 1.05 = 0.00105.
    EXPECT_FLOAT_EQ(0.00095f, f.m_minDistance.getComponent<0>());
    EXPECT_FLOAT_EQ(0.00105f, f.m_maxDistance.getComponent<3>());
    const zvVector4f up = v(0, 0, 1);
    const zvVector4f down = v(0, 0, -1);
    const zvVector4f across = v(1, 0, 0);
    const zvVector4f planeUp = v(0, 0, 1, 0);
    struct Case
    {
        float d;
        zvVector4f dir;
        bool ignored;
    };
    // Below the band a hit is ignored whether the segment runs up or down, and above it the hit is
    // kept. Inside it, at 0.001, only the segment running against the plane normal is ignored.
    const Case cases[] = {
        {0.0009f, up, true},     {0.0009f, down, true},    {0.00106f, down, false}, {0.002f, up, false},
        {0.001f, up, false},     {0.001f, across, false},  {0.001f, down, true},
    };
    for (const Case& k : cases)
    {
        EXPECT_EQ(k.ignored, filtered(f, k.d, k.dir, planeUp)) << k.d;
    }
    // A zero epsilon shrinks the band to 0, so even a hit at distance 0 is kept.
    f.setEpsilon(0.0f);
    EXPECT_FALSE(filtered(f, 0.0f, down, planeUp));
    EXPECT_FALSE(filtered(f, 0.5f, down, planeUp));
}

namespace
{
    /// Two walkable faces over one square each, the second with the same original face index.
    struct Walkable
    {
        Walkable()
        {
            // Triangles of face 0 at z = 0 and of face 1 at z = 0, side by side.
            const zvVector4f vs[] = {v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), v(2, 0, 0), v(3, 0, 0), v(2, 1, 0)};
            for (const zvVector4f& x : vs)
            {
                verts.pushBack(x);
            }
            for (int i = 0; i < 6; i++)
            {
                indices.pushBack(i);
            }
            numTris.pushBack(1);
            numTris.pushBack(1);
            // This table has one entry more than numTris, so walkable face i is described by entry
            // i + 1. Both faces carry 7, which makes a duplicate key for the map.
            original.pushBack(-1); // the zero face
            original.pushBack(7);
            original.pushBack(7);
            marked.setSizeAndFill(2, 0);
        }
        zvArray<zvVector4f> verts;
        zvArray<zvInt32> indices;
        zvArray<zvInt32> numTris;
        zvArray<zvInt32> original;
        zvBitField marked;
    };
} // namespace

TEST(zvaiRemoveUnreachableHitFilter, MarkedTriangleNearTheStart)
{
    Walkable w;
    zvaiRemoveUnreachableHitFilter f(w.verts, ZV_NULL, &w.original, w.numTris, w.indices, w.marked, 0.001f);
    ASSERT_TRUE(f.init().isSuccess());
    EXPECT_EQ(1, f.m_origToWalkableFaceMap.getWithDefault(7, -1)); // the later face
    // Offsets are running sums of the triangle counts: 0, then 0 + 1 = 1.
    EXPECT_EQ(0, f.m_triOffsets[0]);
    EXPECT_EQ(1, f.m_triOffsets[1]);
    const zvVector4f plane = v(0, 0, 1, 0);
    // A segment starting just above triangle 1 (face 1 of the map) going down, hit 0.002 away.
    const zvVector4f from = v(2.2f, 0.2f, 0.0005f);
    const zvVector4f to = v(2.2f, 0.2f, -0.2495f);
    // The segment is 0.25 long, so the hit lies 0.008 * 0.25 = 0.002 away, while the start is
    // 0.0005 above the triangle and so within the epsilon of 0.001.
    const zvSimdReal frac(0.008f);
    EXPECT_FALSE(f.isHitFiltered(7, from, to, &frac, plane));
    // The query stays the same and one bit changes, so the mark alone turns the answer.
    w.marked.set(1);
    EXPECT_TRUE(f.isHitFiltered(7, from, to, &frac, plane));
    // A face outside the map passes; the same start over triangle 0 (not marked) passes.
    EXPECT_FALSE(f.isHitFiltered(8, from, to, &frac, plane));
    w.marked.set(0);
    w.marked.clear(1);
    EXPECT_FALSE(f.isHitFiltered(7, from, to, &frac, plane));
}

TEST(zvaiRemoveUnreachableHitFilter, BadTablesPassTheHit)
{
    Walkable w;
    w.indices.setSize(3); // the second face's triangle has no indices
    // Both triangles are marked, so the hit cannot pass for want of a mark.
    w.marked.setSizeAndFill(2, 1);
    zvaiRemoveUnreachableHitFilter f(w.verts, ZV_NULL, &w.original, w.numTris, w.indices, w.marked, 0.001f);
    ASSERT_TRUE(f.init().isSuccess());
    zvError::getInstance().setEnabled(0x5E0A1612, true);
    zvTest::MessageCapture capture;
    const zvSimdReal frac(0.008f);
    EXPECT_FALSE(f.isHitFiltered(7, v(2.2f, 0.2f, 0.0005f), v(2.2f, 0.2f, -0.2495f), &frac, v(0, 0, 1, 0)));
    EXPECT_FALSE(f.isHitFiltered(7, v(2.2f, 0.2f, 0.0005f), v(2.2f, 0.2f, -0.2495f), &frac, v(0, 0, 1, 0)));
    // Two calls meet the bad table, yet the message appears once.
    EXPECT_EQ(1, capture.countId(0x5E0A1612));
    zvError::getInstance().setEnabled(0x5E0A1612, true);
}

TEST(zvaiRemoveUnreachableHitFilter, TwoSidedTriangleTest)
{
    zvReal d;
    // The second argument is a direction, not an end point: from z = 1 going down, the plane z = 0
    // is met at distance 1.
    EXPECT_TRUE(intersectRayTriangleTwoSided(v(0.2f, 0.2f, 1), v(0, 0, -1), v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), d));
    EXPECT_FLOAT_EQ(1.0f, d);
    EXPECT_TRUE(intersectRayTriangleTwoSided(v(0.2f, 0.2f, -1), v(0, 0, 1), v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), d));
    EXPECT_FALSE(intersectRayTriangleTwoSided(v(2, 2, 1), v(0, 0, -1), v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), d));
    // Parallel: determinant 0.
    EXPECT_FALSE(intersectRayTriangleTwoSided(v(0.2f, 0.2f, 1), v(1, 0, 0), v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), d));
}
