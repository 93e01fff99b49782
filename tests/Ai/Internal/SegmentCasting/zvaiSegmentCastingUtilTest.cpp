/*
 * Checks the casts of a moving segment against polygons, where a result piece gives the stretch of
 * the segment that hits, in the parameter u from 0 to 1. A straight cast also records the fraction
 * of the displacement at the hit, while a turned cast, whose ends move separately, records 0.
 * Hand-computed cases come first, then the wrappers that build polygons from edges, triangles and
 * mesh faces. Finally both kernels are compared with a point-by-point reference in double
 * precision on random convex polygons.
 */
#include <Ai/Internal/SegmentCasting/zvaiSegmentCastingUtil.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include "zvaiIntervalPartitionTestUtil.h"

#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

using namespace zvaiIntervalPartitionTest;

namespace
{
    typedef zvaiSegmentCastingUtil U;
    typedef zvaiIntervalPartition P;

    // Marks an end without bound in the expected rows of the range helpers.
    const float s_max = 3.40282e38f;

    zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    // Writes each edge as a start and an end point, and the modulo closes the loop. The size
    // passed to the casts is thus the number of points, 8 for a square, not the number of edges.
    std::vector<zvVector4f> loopEdges(const std::vector<zvVector4f>& corners)
    {
        std::vector<zvVector4f> edges;
        for (size_t i = 0; i < corners.size(); ++i)
        {
            edges.push_back(corners[i]);
            edges.push_back(corners[(i + 1) % corners.size()]);
        }
        return edges;
    }

    // The segment lies on the x axis from 0 to 1, so u equals x. s_up serves both as the
    // displacement and as the normal of the square.
    const zvVector4f s_left = v(0.0f, 0.0f, 0.0f);
    const zvVector4f s_right = v(1.0f, 0.0f, 0.0f);
    const zvVector4f s_up = v(0.0f, 1.0f, 0.0f);
    // The square at y = 0.5 over x 0.25 to 0.75, z -1 to 1.
    const std::vector<zvVector4f> s_square =
        loopEdges({v(0.25f, 0.5f, -1.0f), v(0.75f, 0.5f, -1.0f), v(0.75f, 0.5f, 1.0f), v(0.25f, 0.5f, 1.0f)});
} // namespace

TEST(zvaiSegmentCastingUtil, TranslationKernelCases)
{
    P p;
    // Moving up by 1, the segment meets the plane y = 0.5 half-way, hence the offset 0.5. The
    // square limits the hit to x from 0.25 to 0.75.
    EXPECT_TRUE(U::castSegmentAgainstPolygon(s_left, s_right, s_up, s_square.data(), int(s_square.size()), s_up, 7, p));
    EXPECT_TRUE(matches(p, {{0.25f, 0.75f, 0.0f, 0.5f, 7}}, 1e-5f));

    // The plane x = 0.5 is cut along u = 0.5 only: the cut line runs along the displacement.
    const std::vector<zvVector4f> edgeOn = loopEdges({v(0.5f, 0.5f, -1.0f), v(0.5f, 0.5f, 1.0f), v(0.5f, 0.6f, 0.0f)});
    // Casts append to the partition, so it has to be emptied between cases that check its content.
    p.clear();
    EXPECT_FALSE(U::castSegmentAgainstPolygon(s_left, s_right, s_up, edgeOn.data(), int(edgeOn.size()),
                                              v(1.0f, 0.0f, 0.0f), 7, p));
    EXPECT_EQ(0, p.getNumIntervals());

    // Without a displacement nothing is swept. p is not cleared between these misses, so the
    // checks for zero pieces also show that a failed cast adds nothing.
    EXPECT_FALSE(U::castSegmentAgainstPolygon(s_left, s_right, v(0.0f, 0.0f, 0.0f), s_square.data(),
                                              int(s_square.size()), s_up, 7, p));
    EXPECT_EQ(0, p.getNumIntervals());
    // Displacement along the segment, and a plane beyond the displacement's reach.
    EXPECT_FALSE(U::castSegmentAgainstPolygon(s_left, s_right, v(2.0f, 0.0f, 0.0f), s_square.data(),
                                              int(s_square.size()), s_up, 7, p));
    // The plane lies at 0.5, and the sweep ends at 0.4.
    EXPECT_FALSE(U::castSegmentAgainstPolygon(s_left, s_right, v(0.0f, 0.4f, 0.0f), s_square.data(),
                                              int(s_square.size()), s_up, 7, p));
    EXPECT_EQ(0, p.getNumIntervals());

    // The triangle form answers its single interval.
    P::Interval hit;
    // Seen from above, the sides run from z = -1 to the tip at z = 3. The segment at z = 0 is a
    // quarter of the way up, so each side has moved in by a quarter of 0.25: 0.25 + 0.0625 =
    // 0.3125 and 0.75 - 0.0625 = 0.6875.
    EXPECT_TRUE(U::castSegmentAgainstTriangle(s_left, s_right, s_up, v(0.25f, 0.5f, -1.0f), v(0.75f, 0.5f, -1.0f),
                                              v(0.5f, 0.5f, 3.0f), 4, hit));
    EXPECT_NEAR(0.3125f, hit.m_leftX, 1e-5f);
    EXPECT_NEAR(0.6875f, hit.m_rightX, 1e-5f);
    EXPECT_NEAR(0.5f, hit.m_offset, 1e-5f);
    EXPECT_EQ(4, hit.m_intData);
}

TEST(zvaiSegmentCastingUtil, TurnedKernelCases)
{
    // The square wound counter-clockwise about +y, as the turned kernel needs.
    const std::vector<zvVector4f> square =
        loopEdges({v(0.25f, 0.5f, -1.0f), v(0.25f, 0.5f, 1.0f), v(0.75f, 0.5f, 1.0f), v(0.75f, 0.5f, -1.0f)});
    P p;
    // The right end swings from (1, 0, 0) to (1, 1, 0): only points beyond u = 0.5 reach y = 0.5.
    EXPECT_TRUE(U::castTurnedSegmentAgainstPolygon(s_left, s_right, s_left, v(1.0f, 1.0f, 0.0f), square.data(),
                                                   int(square.size()), s_up, 3, p));
    EXPECT_TRUE(matches(p, {{0.5f, 0.75f, 0.0f, 0.0f, 3}}, 1e-5f));
    p.clear();
    // The end position equals the start position, so the segment sweeps no area.
    EXPECT_FALSE(U::castTurnedSegmentAgainstPolygon(s_left, s_right, s_left, s_right, square.data(), int(square.size()),
                                                    s_up, 3, p));
    EXPECT_EQ(0, p.getNumIntervals());
}

TEST(zvaiSegmentCastingUtil, RangeHelpersCases)
{
    P p;
    // With only the last two components set, the answer is the same for all u: -0.5 accepts the
    // whole of 0 to 1, and -1.5 accepts none of it.
    EXPECT_TRUE(U::appendRangeWithinPatch(zvVector4f(0.0f, 0.0f, 1.0f, -0.5f), p));
    EXPECT_TRUE(matches(p, {{0.0f, 1.0f, 0.0f, 0.0f, -1}}));
    p.clear();
    EXPECT_FALSE(U::appendRangeWithinPatch(zvVector4f(0.0f, 0.0f, 1.0f, -1.5f), p));
    EXPECT_FALSE(U::appendRangeWithinPatch(zvVector4f(0.0f, 1.0f, 0.0f, 0.0f), p));

    // h = m = 0 with a > 0 and o > 0: positive right of the pole.
    EXPECT_TRUE(U::appendRangeInsideEdge(zvVector4f(2.0f, 1.0f, -1.0f, 0.0f), zvVector4f(0.0f, 0.0f, -2.0f, -1.0f), p));
    EXPECT_TRUE(matches(p, {{0.5f, s_max, 0.0f, 0.0f, -1}}));

    // A double root at u = 0 with h > 0: Q(u) = u^2 / u is positive right of 0 only.
    p.clear();
    // This helper does not limit its ranges to 0..1; an open side extends to s_max.
    EXPECT_TRUE(U::appendRangeInsideEdge(zvVector4f(1.0f, 0.0f, 0.0f, 0.0f), zvVector4f(0.0f, 1.0f, 0.0f, 0.0f), p));
    EXPECT_TRUE(matches(p, {{0.0f, s_max, 0.0f, 0.0f, -1}}));
    // The same with the denominator flipped: Q(u) = u^2 / -u, positive left of 0.
    p.clear();
    EXPECT_TRUE(U::appendRangeInsideEdge(zvVector4f(-1.0f, 0.0f, 0.0f, 0.0f), zvVector4f(0.0f, -1.0f, 0.0f, 0.0f), p));
    EXPECT_TRUE(matches(p, {{-s_max, 0.0f, 0.0f, 0.0f, -1}}));
}

TEST(zvaiSegmentCastingUtil, WrappersBuildTheirPolygons)
{
    P p;
    // Extruded edge: the square again, as edge (0.25, 0.5, -1)-(0.75, 0.5, -1) raised by (0, 0, 2).
    EXPECT_TRUE(U::castSegmentAgainstExtrudedEdge(s_left, s_right, s_up, v(0.25f, 0.5f, -1.0f), v(0.75f, 0.5f, -1.0f),
                                                  v(0.0f, 0.0f, 2.0f), 9, p));
    EXPECT_TRUE(matches(p, {{0.25f, 0.75f, 0.0f, 0.5f, 9}}, 1e-5f));
    p.clear();
    // The raise runs along the edge itself, so the polygon has no area and no usable plane. The
    // turned form has to refuse it in the same way.
    EXPECT_FALSE(U::castSegmentAgainstExtrudedEdge(s_left, s_right, s_up, v(0.25f, 0.5f, -1.0f), v(0.75f, 0.5f, -1.0f),
                                                   v(1.0f, 0.0f, 0.0f), 9, p));
    EXPECT_FALSE(U::castTurnedSegmentAgainstExtrudedEdge(s_left, s_right, s_left, v(1.0f, 1.0f, 0.0f),
                                                         v(0.25f, 0.5f, -1.0f), v(0.75f, 0.5f, -1.0f),
                                                         v(1.0f, 0.0f, 0.0f), 9, p));

    zvGeometry geometry;
    geometry.m_vertices.pushBack(v(0.25f, 0.5f, -1.0f));
    geometry.m_vertices.pushBack(v(0.75f, 0.5f, -1.0f));
    geometry.m_vertices.pushBack(v(0.5f, 0.5f, 3.0f));
    zvGeometry::Triangle t;
    t.set(0, 1, 2);
    geometry.m_triangles.pushBack(t);
    // The second triangle exists, but its last corner names vertex 5 of a geometry that has only
    // three.
    t.set(0, 1, 5);
    geometry.m_triangles.pushBack(t);
    // Only triangle 0 is read, so the broken one beside it does no harm. The ends are those of the
    // triangle case above.
    EXPECT_TRUE(U::castSegmentAgainstGeometryTriangle(s_left, s_right, s_up, geometry, 0, 1, p));
    EXPECT_TRUE(matches(p, {{0.3125f, 0.6875f, 0.0f, 0.5f, 1}}, 1e-5f));
    // A bad triangle or vertex index is reported and never read.
    for (int bad : {1, 2, -1})
    {
        p.clear();
        zvTest::MessageCapture capture;
        EXPECT_FALSE(U::castSegmentAgainstGeometryTriangle(s_left, s_right, s_up, geometry, bad, 1, p));
        EXPECT_FALSE(U::castTurnedSegmentAgainstGeometryTriangle(s_left, s_right, s_left, v(1.0f, 1.0f, 0.0f), geometry,
                                                                 bad, 1, p));
        EXPECT_TRUE(capture.contains("Index out-of-range"));
        EXPECT_EQ(0, p.getNumIntervals());
    }

    // A unit square face at z = 0, met from above.
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 1, 1);
    // The segment is 2 long and starts at x = -0.5, so the face from x = 0 to 1 covers u from 0.25
    // to 0.75. It starts at height 1 and moves down by 2, reaching the face half-way.
    const zvVector4f l = v(-0.5f, 0.25f, 1.0f), r = v(1.5f, 0.25f, 1.0f), down = v(0.0f, 0.0f, -2.0f);
    p.clear();
    EXPECT_TRUE(U::castSegmentAgainstNavMeshFace(l, r, down, *mesh, 0, 5, p));
    EXPECT_TRUE(matches(p, {{0.25f, 0.75f, 0.0f, 0.5f, 5}}, 1e-5f));
    p.clear();
    // The end positions are the start positions moved by down, so the same stretch is hit; only
    // the recorded offset differs, being 0.
    EXPECT_TRUE(
        U::castTurnedSegmentAgainstNavMeshFace(l, r, v(-0.5f, 0.25f, -1.0f), v(1.5f, 0.25f, -1.0f), *mesh, 0, 5, p));
    EXPECT_TRUE(matches(p, {{0.25f, 0.75f, 0.0f, 0.0f, 5}}, 1e-5f));

    // A face of 12 edges, more than the edge list holds in place: x from 2 to 4 along y = 0 at z = 0.
    std::vector<zvVector4f> corners;
    for (int k = 0; k < 12; ++k)
    {
        // Steps of a twelfth of a turn around (3, 0) with radius 1. Corners 0 and 6 lie on y = 0
        // at x = 4 and x = 2, which on the segment from 1 to 5 are u = 0.75 and u = 0.25.
        const float a = 0.5235988f * float(k);
        corners.push_back(v(3.0f + std::cos(a), std::sin(a), 0.0f));
    }
    const int round = zvaiTest::addPolygon(*mesh, corners);
    // Both kernels gather the edges of the face, so both are run on the long list.
    for (const bool turned : {false, true})
    {
        p.clear();
        const zvVector4f l2 = v(1.0f, 0.0f, 1.0f), r2 = v(5.0f, 0.0f, 1.0f);
        EXPECT_TRUE(turned ? U::castTurnedSegmentAgainstNavMeshFace(l2, r2, v(1.0f, 0.0f, -1.0f), v(5.0f, 0.0f, -1.0f),
                                                                    *mesh, round, 8, p)
                           : U::castSegmentAgainstNavMeshFace(l2, r2, down, *mesh, round, 8, p));
        EXPECT_TRUE(matches(p, {{0.25f, 0.75f, 0.0f, turned ? 0.0f : 0.5f, 8}}, 1e-5f));
    }

    zvaiNavMeshInstance instance;
    instance.init(mesh, 0, false);
    p.clear();
    EXPECT_TRUE(U::castSegmentAgainstNavMeshInstanceFace(l, r, down, instance, 0, 6, p));
    EXPECT_TRUE(matches(p, {{0.25f, 0.75f, 0.0f, 0.5f, 6}}, 1e-5f));
    // Hides the face through the flags of the instance, without touching the mesh. The cast that
    // hit a moment ago must now miss.
    instance.m_faceFlags[0] = zvaiNavMesh::FACE_HIDDEN;
    p.clear();
    EXPECT_FALSE(U::castSegmentAgainstNavMeshInstanceFace(l, r, down, instance, 0, 6, p));
    EXPECT_EQ(0, p.getNumIntervals());
    // Gives up the reference from the creation above, so it has to follow the last use of the mesh
    // in this test.
    mesh->removeReference();
}

TEST(zvaiSegmentCastingUtil, SegmentFrame)
{
    zvMatrix4f frame;
    zvSimdReal length;
    // The segment runs by (3, 4) and has length 5, so the first axis is (0.6, 0.8). The second is
    // up crossed with the first, (-0.8, 0.6), the third is up, and the last column holds the start
    // point with w = 1.
    U::calcSegmentFrame(v(1.0f, 1.0f, 0.0f), v(4.0f, 5.0f, 0.0f), v(0.0f, 0.0f, 1.0f), frame, length);
    EXPECT_NEAR(5.0f, length.getReal(), 1e-5f);
    EXPECT_NEAR(0.6f, frame.getColumn<0>().getComponent<0>(), 1e-5f);
    EXPECT_NEAR(0.8f, frame.getColumn<0>().getComponent<1>(), 1e-5f);
    EXPECT_NEAR(-0.8f, frame.getColumn<1>().getComponent<0>(), 1e-5f);
    EXPECT_NEAR(0.6f, frame.getColumn<1>().getComponent<1>(), 1e-5f);
    EXPECT_EQ(1.0f, frame.getColumn<2>().getComponent<2>());
    EXPECT_EQ(1.0f, frame.getColumn<3>().getComponent<0>());
    EXPECT_EQ(1.0f, frame.getColumn<3>().getComponent<3>());
}

namespace
{
    // Doubles keep the rounding of the reference far below the margin of 1e-4 used in the
    // comparison.
    struct D3
    {
        double x, y, z;
    };
    D3 d3(const zvVector4f& p)
    {
        return {p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()};
    }
    D3 operator-(D3 a, D3 b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    D3 operator+(D3 a, D3 b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    D3 operator*(D3 a, double s)
    {
        return {a.x * s, a.y * s, a.z * s};
    }
    double dot(D3 a, D3 b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    D3 cross(D3 a, D3 b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }

    // A convex polygon, counter-clockwise about its normal.
    struct Polygon
    {
        std::vector<zvVector4f> corners;
        zvVector4f normal;
    };

    Polygon randomPolygon(std::mt19937& rng)
    {
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        const D3 n0 = {u(rng), u(rng), u(rng)};
        const D3 n = n0 * (1.0 / std::sqrt(dot(n0, n0)));
        // The helper axis must not be nearly parallel to n, or the cross product below would
        // shrink towards zero and its normalisation would lose all precision.
        const D3 helper = std::fabs(n.x) < 0.9 ? D3{1, 0, 0} : D3{0, 1, 0};
        const D3 e0c = cross(n, helper);
        const D3 e0 = e0c * (1.0 / std::sqrt(dot(e0c, e0c)));
        // e0, e1 and n form a right-handed set, so growing angles run counter-clockwise about n,
        // the winding that the turned kernel needs.
        const D3 e1 = cross(n, e0);
        const D3 centre = {0.5 + 0.3 * u(rng), 0.5 + 0.3 * u(rng), 0.3 * u(rng)};
        // Gives 3 to 6 corners.
        const int count = 3 + int(rng() % 4);
        std::vector<double> angles;
        for (int i = 0; i < count; ++i)
        {
            angles.push_back(3.14159265 * (1.0 + u(rng)));
        }
        // All corners lie on one circle, so visiting them by rising angle makes the loop convex.
        // Unsorted, its edges could cross.
        std::sort(angles.begin(), angles.end());
        Polygon poly;
        const double radius = 0.2 + 0.4 * (1.0 + u(rng));
        for (double a : angles)
        {
            const D3 p = centre + e0 * (radius * std::cos(a)) + e1 * (radius * std::sin(a));
            poly.corners.push_back(zvVector4f(float(p.x), float(p.y), float(p.z), 0.0f));
        }
        poly.normal = zvVector4f(float(n.x), float(n.y), float(n.z), 0.0f);
        return poly;
    }

    // Where the line from a along dir (t in [0, 1]) meets the polygon's plane; false when it misses
    // the polygon or comes within margin of its border or of the ends of its reach.
    bool lineHit(const Polygon& poly, D3 a, D3 dir, double margin, double& tOut, bool& nearBorder)
    {
        const D3 n = d3(poly.normal);
        const D3 p0 = d3(poly.corners[0]);
        const double denom = dot(n, dir);
        nearBorder = false;
        // The line runs along the plane and t would be undefined. Reporting it as near the border
        // makes the caller skip the sample.
        if (std::fabs(denom) < 1e-9)
        {
            nearBorder = true;
            return false;
        }
        const double t = dot(n, p0 - a) / denom;
        const double reach = std::sqrt(dot(dir, dir));
        // Multiplying by the length of dir turns a difference in t into a distance, so margin
        // means the same here as at the edges. The test precedes the range check so that near
        // misses just outside 0..1 are flagged too.
        if (std::fabs(t) * reach < margin || std::fabs(t - 1.0) * reach < margin)
        {
            nearBorder = true;
        }
        if (t < 0.0 || t > 1.0)
        {
            return false;
        }
        const D3 x = a + dir * t;
        bool inside = true;
        for (size_t i = 0; i < poly.corners.size(); ++i)
        {
            const D3 q0 = d3(poly.corners[i]);
            const D3 q1 = d3(poly.corners[(i + 1) % poly.corners.size()]);
            // For a counter-clockwise loop, the normal crossed with an edge points into the
            // polygon. Divided by its length, the dot product becomes the signed distance from
            // that edge.
            const D3 inward = cross(n, q1 - q0);
            const double side = dot(inward, x - q0) / std::sqrt(dot(inward, inward));
            if (std::fabs(side) < margin)
            {
                nearBorder = true;
            }
            // The loop goes on after a failed edge, because a later edge may still have to set
            // nearBorder.
            inside = inside && side > 0.0;
        }
        tOut = t;
        return inside;
    }
} // namespace

TEST(zvaiSegmentCastingUtil, KernelsMatchABruteForceOnRandomConvexPolygons)
{
    // The fixed seed makes the trials repeatable, so a reported trial number can be run again.
    std::mt19937 rng(0x0C457u);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int hits = 0, failures = 0;
    // Five mismatches end the test, which keeps a broken kernel from flooding the log.
    for (int trial = 0; trial < 400 && failures < 5; ++trial)
    {
        const Polygon poly = randomPolygon(rng);
        const std::vector<zvVector4f> edges = loopEdges(poly.corners);
        const zvVector4f ls = v(-0.5f + 0.3f * u(rng), 0.5f * u(rng), -1.0f + 0.3f * u(rng));
        const zvVector4f rs = v(1.5f + 0.3f * u(rng), 0.5f * u(rng), -1.0f + 0.3f * u(rng));
        // Even trials run the straight cast, odd ones the turned cast.
        const bool turned = trial % 2 == 1;
        const zvVector4f disp = v(0.3f * u(rng), 0.3f * u(rng), 2.0f + 0.5f * u(rng));
        zvVector4f le, re;
        le.setAdd(ls, disp);
        // The right end gets a displacement of its own, so in turned trials the segment changes
        // direction and length on its way. The draw happens in each trial, so both kinds consume
        // the same amount of random numbers.
        re.setAdd(rs, v(0.5f * u(rng), 0.5f * u(rng), 2.0f + 0.5f * u(rng)));
        P p;
        if (turned)
        {
            // The return value is not used; the pieces in p are judged sample by sample below.
            U::castTurnedSegmentAgainstPolygon(ls, rs, le, re, edges.data(), int(edges.size()), poly.normal, trial, p);
        }
        else
        {
            U::castSegmentAgainstPolygon(ls, rs, disp, edges.data(), int(edges.size()), poly.normal, trial, p);
        }
        EXPECT_TRUE(p.isOk());
        for (int i = 0; i <= 1000 && failures < 5; ++i)
        {
            const double s = i / 1000.0;
            const D3 a = d3(ls) + (d3(rs) - d3(ls)) * s;
            // The end of this point's path: interpolated between the moved ends when turned,
            // otherwise the start plus the common displacement.
            const D3 b = turned ? d3(le) + (d3(re) - d3(le)) * s : a + d3(disp);
            double t = 0.0;
            bool nearBorder = false;
            const bool hit = lineHit(poly, a, b - a, 1e-4, t, nearBorder);
            // Within the margin, float rounding may decide hit or miss either way, so such samples
            // prove nothing.
            if (nearBorder)
            {
                continue;
            }
            float y = 0.0f;
            const bool got = p.evaluate(float(s), y);
            hits += hit ? 1 : 0;
            // Hit or miss must agree for both kernels. The height is compared with t only for
            // straight casts, since turned pieces hold 0 instead of the hit fraction.
            const bool ok = got == hit && (!hit || turned || std::fabs(y - t) <= 1e-4);
            if (!ok)
            {
                ++failures;
                ADD_FAILURE() << "trial " << trial << (turned ? " turned" : " cast") << " u " << s << " want "
                              << (hit ? "hit at " : "miss ") << t << " got " << describe(p);
            }
        }
    }
    // Enough of the samples hit for the comparison to mean something.
    EXPECT_GT(hits, 10000);
}
