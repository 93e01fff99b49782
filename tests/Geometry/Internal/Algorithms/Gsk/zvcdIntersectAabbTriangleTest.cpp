/*
 * Runs tables of box-triangle and triangle-triangle pairs and compares the 0 or 1 result, with
 * touching counted as an intersection. Triangle pairs are tested in both orders, so the answer
 * must not depend on which comes first.
 */
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectAabbTriangle.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    zvVector4f p(float x, float y, float z) { return zvVector4f(x, y, z, 0.0f); }
}

TEST(zvcdIntersectAabbTriangle, CaseTable)
{
    const zvAabb unit(p(0, 0, 0), p(1, 1, 1));
    struct Row
    {
        zvVector4f m_v[3];
        int m_expected;
    };
    // The two slanting rows differ in where they pass the box edge at x = y = 1. Seen along z, the
    // first runs from (1.5, 0.2) to (-0.6, 2.2) and is at y = 0.68 when x = 1, so it cuts the box.
    // The second keeps x + y = 2.1, above the edge's 2, and misses although the bounding boxes
    // overlap; an axis-aligned test alone would get it wrong.
    const Row rows[] = {
        {{p(1, 0, 0), p(1, 1, 0), p(1, 0, 1)}, 1},                 // on the face x = 1 (touching)
        {{p(1.001f, 0, 0), p(1.001f, 1, 0), p(1.001f, 0, 1)}, 0},
        {{p(0.5f, 0.5f, 0.5f), p(0.5f, 0.5f, 0.5f), p(0.5f, 0.5f, 0.5f)}, 1}, // collapsed inside
        {{p(2, 2, 2), p(2, 2, 2), p(2, 2, 2)}, 0},                 // collapsed outside
        {{p(1.5f, 0.2f, -1), p(1.5f, 0.2f, 2), p(-0.6f, 2.2f, 0.5f)}, 1}, // slanting past a corner
        {{p(1.5f, 0.6f, -1), p(1.5f, 0.6f, 2), p(0.6f, 1.5f, 0.5f)}, 0},  // same box overlap, beyond the corner edge
        {{p(-1, -1, 3), p(3, -1, 3), p(-1, 3, 3)}, 0},             // plane above the box
        {{p(-1, -1, 0.5f), p(3, -1, 0.5f), p(-1, 3, 0.5f)}, 1},    // large triangle through the middle
    };
    // Streams the row index, so a failure names its row.
    for (const Row& r : rows)
        EXPECT_EQ(zvcdIntersectAabbTriangle(unit, r.m_v[0], r.m_v[1], r.m_v[2]), r.m_expected) << &r - rows;
}

TEST(zvcdIntersectAabbTriangle, InvalidBoxIsReported)
{
    zvTest::MessageCapture cap;
    const zvAabb bad(p(NAN, 0, 0), p(1, 1, 1));
    // The result is ignored; what counts is that a NaN corner gets reported.
    zvcdIntersectAabbTriangle(bad, p(0, 0, 0), p(1, 0, 0), p(0, 1, 0));
    EXPECT_TRUE(cap.contains("Invalid AABB in zvAabb::overlaps."));
}

TEST(zvcdIntersectTriangleTriangle, CaseTable)
{
    struct Row
    {
        zvVector4f m_p[3];
        zvVector4f m_q[3];
        int m_expected;
    };
    // The piercing triangle has an edge crossing z = 0 at (0.25, 0.2), inside the other. In the
    // last row the second triangle meets z = 0 from (0.6, 0.6) outwards, where x + y is at least
    // 1.2 and so beyond the hypotenuse x + y = 1.
    const Row rows[] = {
        {{p(0, 0, 0), p(1, 0, 0), p(0, 1, 0)}, {p(2, 0, 0), p(3, 0, 0), p(2, 1, 0)}, 0},          // coplanar apart
        {{p(0, 0, 0), p(1, 0, 0), p(0, 1, 0)}, {p(1, 0, 0), p(2, 0, 0), p(1, 1, 0)}, 1},          // shared vertex
        {{p(0, 0, 0), p(1, 0, 0), p(0, 1, 0)}, {p(0, 0, 1), p(1, 0, 1), p(0, 1, 1)}, 0},          // parallel, one apart
        {{p(0, 0, 0), p(1, 0, 0), p(0, 1, 0)}, {p(0.2f, 0.2f, -1), p(0.3f, 0.2f, 1), p(0.2f, 0.3f, 1)}, 1}, // piercing
        {{p(0, 0, 0), p(2, 0, 0), p(0, 2, 0)}, {p(0.2f, 0.2f, 0), p(0.5f, 0.2f, 0), p(0.2f, 0.5f, 0)}, 1},  // coplanar contained
        {{p(0, 0, 0), p(1, 0, 0), p(0, 1, 0)}, {p(0.6f, 0.6f, -1), p(0.6f, 0.6f, 1), p(2, 2, 0)}, 0},       // beside the hypotenuse
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(zvcdIntersectTriangleTriangle(r.m_p, r.m_q), r.m_expected) << &r - rows;
        EXPECT_EQ(zvcdIntersectTriangleTriangle(r.m_q, r.m_p), r.m_expected) << &r - rows;
    }
}
