/*
 * Sweeps segments through small triangle sets and compares the resulting partitions with
 * hand-worked values or with a reference that casts against every primitive without a tree. A
 * geometry and a triangle mask are built into acceleration data, which holds a face tree and, on
 * request, edges with their own tree; both are then added to a caster. A cast fills a partition
 * that maps the position along the segment, 0 to 1, to the fraction of the motion at the first
 * hit, with the packed hit as integer data. Partitions are cleared before they are reused for
 * another comparison.
 */
#include <Ai/Internal/SegmentCasting/zvaiGeometrySegmentCaster.h>

#include <Ai/Internal/SegmentCasting/zvaiSegmentCastingUtil.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include "zvaiIntervalPartitionTestUtil.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace zvaiIntervalPartitionTest;

namespace
{
    typedef zvaiGeometrySegmentCaster Caster;
    typedef zvaiSegmentCastingUtil U;
    typedef zvaiIntervalPartition P;

    // Sets the fourth component to 0 for points and directions alike. Planes are written out as
    // zvVector4f instead, since their fourth component is the plane's offset.
    zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    // Always appends three new vertices, so triangles added this way never share an index even
    // where they touch. The second triangle of a geometry gets vertices 3, 4 and 5, which the
    // extremal-profile test relies on.
    void addTriangle(zvGeometry& g, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
    {
        const int i = g.m_vertices.getSize();
        g.m_vertices.pushBack(a);
        g.m_vertices.pushBack(b);
        g.m_vertices.pushBack(c);
        zvGeometry::Triangle t;
        t.set(i, i + 1, i + 2);
        g.m_triangles.pushBack(t);
    }

    /// A triangle in the plane y, across the segments the tests cast along +y.
    void addWall(zvGeometry& g, float y)
    {
        // The triangle narrows towards z = 1, so at z = 0 it spans only x = 0.25 to 0.75. A
        // segment from x = 0.4 to 0.6 therefore meets it along its whole length.
        addTriangle(g, v(0.0f, y, -1.0f), v(1.0f, y, -1.0f), v(0.5f, y, 1.0f));
    }

    /// Releases the builder's reference once the caster holds its own.
    struct Data
    {
        // Takes over the reference returned by the builder without adding one, so the destructor's
        // single release balances it. Do not copy a Data: each copy would release that same
        // reference again.
        explicit Data(Caster::AccelerationData* d) : m_data(d) {}
        ~Data() { m_data->removeReference(); }
        Caster::AccelerationData* m_data;
    };

    /// Where the two partitions disagree: every x at which one is defined and the other not
    /// (away from both's breakpoints), or their values differ by more than tol.
    ::testing::AssertionResult sameFunction(const P& a, const P& b, float tol)
    {
        // Breakpoints of both partitions are collected, because either one may end a piece
        // slightly to the side of the other.
        std::vector<float> breaks;
        for (const P* p : {&a, &b})
        {
            for (int i = 0; i < p->getNumIntervals(); ++i)
            {
                breaks.push_back(p->getInterval(i).m_leftX);
                breaks.push_back(p->getInterval(i).m_rightX);
            }
        }
        // Samples are 0.00025 apart and the skipped zone around a breakpoint is 0.0002 wide, so
        // one breakpoint hides at most one sample. Pieces narrower than a step can go unnoticed.
        const int samples = 4000;
        for (int s = 0; s <= samples; ++s)
        {
            const float x = float(s) / float(samples);
            const bool nearBreak =
                std::any_of(breaks.begin(), breaks.end(), [x](float e) { return std::fabs(e - x) < 1e-4f; });
            // Rounding can place the same breakpoint a little differently in the two partitions; a
            // sample between the two would report a false mismatch.
            if (nearBreak)
            {
                continue;
            }
            float ya = 0.0f, yb = 0.0f;
            const bool da = a.evaluate(x, ya), db = b.evaluate(x, yb);
            // Steep pieces far from the origin carry float error in their offsets.
            const float scale = da ? 1.0f + std::fabs(a.getInterval(a.findInterval(x)).m_offset) : 1.0f;
            // Being undefined in both counts as agreement, and values are compared only where both
            // are defined. The tolerance grows with the piece's offset: with tol 1e-5 and an
            // offset of 99, differences up to 1e-3 pass.
            if (da != db || (da && std::fabs(ya - yb) > tol * scale))
            {
                return ::testing::AssertionFailure() << "at x " << x << ": " << describe(a) << " vs " << describe(b);
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Runs one cast into an empty partition and merges it only if the cast reports a hit. The
    // union keeps every x covered by either side, and the minimum keeps the earliest hit where
    // both are defined: 0.5 and 0.3 at the same x give 0.3.
    void mergeMin(P& result, const std::function<bool(P&)>& cast)
    {
        P temp;
        if (cast(temp))
        {
            result.combineUnion<P::OP_MIN>(temp);
        }
    }

    /// Every primitive of every triangle, no tree: the reference of the casts.
    void bruteForce(const std::vector<const zvGeometry*>& geometries, const U::Motion& motion,
                    const zvVector4f* extrusion, bool faces, P& result)
    {
        // Moving the segment by minus the extrusion is equivalent to moving the triangles by plus
        // the extrusion. The far cap of each prism can thus be tested without copying the
        // geometry.
        U::Motion shifted = motion;
        // A turned motion needs all four points shifted, or its path would change shape; otherwise
        // two suffice, since a translation's direction is unaffected by the shift. With a null
        // extrusion the loop does not run.
        for (int i = 0; extrusion && i < (motion.m_turned ? 4 : 2); ++i)
        {
            shifted.m_points[i].setSub(motion.m_points[i], *extrusion);
        }
        for (const zvGeometry* g : geometries)
        {
            for (int t = 0; t < g->m_triangles.getSize(); ++t)
            {
                // With faces false only the side walls remain, which is what
                // castSegmentAgainstExtrudedEdges is compared with.
                if (faces)
                {
                    mergeMin(result, [&](P& p) { return U::castAgainstGeometryTriangle(motion, *g, t, 0, p); });
                    if (extrusion)
                    {
                        mergeMin(result, [&](P& p) { return U::castAgainstGeometryTriangle(shifted, *g, t, 0, p); });
                    }
                }
                const zvGeometry::Triangle& tri = g->m_triangles[t];
                const int corners[3] = {tri.m_a, tri.m_b, tri.m_c};
                // Visits sides 0-1, 1-2 and 2-0. A side shared by two triangles would be cast
                // twice, which leaves the minimum unchanged.
                for (int k = 0; extrusion && k < 3; ++k)
                {
                    const zvVector4f& a = g->m_vertices[corners[k]];
                    const zvVector4f& b = g->m_vertices[corners[(k + 1) % 3]];
                    mergeMin(result, [&](P& p) { return U::castAgainstExtrudedEdge(motion, a, b, *extrusion, 0, p); });
                }
            }
        }
    }

    // Each triangle has a centre in the cube from 0 to 4 and corners within 1 of it on every axis,
    // which keeps triangles small compared with the scene. The engine is taken by reference, so
    // successive calls continue one sequence.
    void randomTriangles(std::mt19937& rng, int n, zvGeometry& g)
    {
        std::uniform_real_distribution<float> pos(0.0f, 4.0f), off(-1.0f, 1.0f);
        for (int i = 0; i < n; ++i)
        {
            const zvVector4f c = v(pos(rng), pos(rng), pos(rng));
            zvVector4f corners[3];
            for (zvVector4f& corner : corners)
            {
                corner.setAdd(c, v(off(rng), off(rng), off(rng)));
            }
            addTriangle(g, corners[0], corners[1], corners[2]);
        }
    }
} // namespace

// Checks packing in both directions at the low and high ends of the fields, then the first values
// that no longer fit.
TEST(zvaiGeometrySegmentCaster, PacksHitTypeGeometryAndNode)
{
    struct Case
    {
        Caster::HitType type;
        int geometry;
        int node;
        zvUint32 packed;
    };
    // The type occupies the top two bits, the geometry the next two and the node the low 28. Type
    // 1, geometry 1, node 5 gives 0x40000000 + 0x10000000 + 5 = 0x50000005.
    const Case cases[] = {{Caster::HITTYPE_FACE, 0, 0, 0x00000000u},
                          {Caster::HITTYPE_EXTRUDED_FACE, 1, 5, 0x50000005u},
                          {Caster::HITTYPE_EXTRUDED_EDGE, 3, 0x0FFFFFFF, 0xBFFFFFFFu}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.packed, Caster::packHitData(c.type, c.geometry, c.node));
        Caster::HitType type;
        int geometry, node;
        Caster::unpackHitData(c.packed, type, geometry, node);
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.geometry, geometry);
        EXPECT_EQ(c.node, node);
    }
    // The capture must exist before the two calls below. Geometry 4 needs a third bit and node
    // 0x10000000 a 29th, so each is the first value beyond its field.
    zvTest::MessageCapture capture;
    Caster::packHitData(Caster::HITTYPE_FACE, 4, 0);
    Caster::packHitData(Caster::HITTYPE_FACE, 0, 0x10000000);
    EXPECT_TRUE(capture.contains("geometryIndex < 4"));
    EXPECT_TRUE(capture.contains("nodeIndex < 0x10000000"));
}

// Covers the three kinds of mask, namely empty, all clear and one bit set, and the merging of
// edges that triangles share.
TEST(zvaiGeometrySegmentCaster, MasksSelectTrianglesAndSharedEdgesAreOne)
{
    // Two triangles sharing the edge 1-2, and a third with a repeated vertex.
    zvGeometry g;
    g.m_vertices.pushBack(v(0.0f, 1.0f, -1.0f));
    g.m_vertices.pushBack(v(1.0f, 1.0f, -1.0f));
    g.m_vertices.pushBack(v(0.0f, 1.0f, 1.0f));
    g.m_vertices.pushBack(v(1.0f, 1.0f, 1.0f));
    zvGeometry::Triangle t;
    t.set(0, 1, 2);
    g.m_triangles.pushBack(t);
    t.set(1, 3, 2);
    g.m_triangles.pushBack(t);
    t.set(3, 3, 0);
    g.m_triangles.pushBack(t);

    // A bit field without any bits means no mask, so all triangles are taken. That differs from
    // the three-bit field with every bit clear further down, which selects none.
    zvBitField noBits;
    Data all(Caster::buildAccelerationData(g, noBits, true));
    EXPECT_EQ(3, all.m_data->m_faceTree->getNumLeaves());
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i < all.m_data->m_edges.getSize(); ++i)
    {
        edges.emplace_back(all.m_data->m_edges[i].m_a, all.m_data->m_edges[i].m_b);
    }
    // The test does not depend on the order in which the builder stores edges, so they are sorted
    // before the comparison.
    std::sort(edges.begin(), edges.end());
    // The three triangles have nine sides. 1-2 and 0-3 each occur twice and are stored once,
    // leaving seven, each with its lower index first. The repeated vertex contributes the edge
    // 3-3.
    const std::vector<std::pair<int, int>> expected = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(expected, edges);
    EXPECT_EQ(int(expected.size()), all.m_data->m_edgeTree->getNumLeaves());
    EXPECT_GT(all.m_data->getMemorySize(), int(sizeof(Caster::AccelerationData)));

    zvBitField cleared(3, 0);
    Data none(Caster::buildAccelerationData(g, cleared, true));
    EXPECT_EQ(0, none.m_data->m_faceTree->getNumLeaves());
    EXPECT_EQ(0, none.m_data->m_edges.getSize());

    zvBitField second(3, 0);
    second.set(1);
    Data one(Caster::buildAccelerationData(g, second, false));
    EXPECT_EQ(1, one.m_data->m_faceTree->getNumLeaves());
    // Without the extrusion flag there is no edge tree at all, rather than an empty one.
    EXPECT_EQ(nullptr, one.m_data->m_edgeTree.val());

    // The wall at y = 1: the whole segment meets it half-way without a mask, never with an all-clear one.
    const zvVector4f l = v(0.1f, 0.0f, 0.0f), r = v(0.9f, 0.0f, 0.0f), d = v(0.0f, 2.0f, 0.0f);
    Caster selected, empty;
    selected.addGeometry(&g, all.m_data);
    empty.addGeometry(&g, none.m_data);
    P p;
    selected.castSegment(l, r, d, p);
    // At z = 0 the first triangle covers x from 0 to 0.5 and the second from 0.5 to 1, so full
    // coverage needs both of them.
    EXPECT_TRUE(p.coversRange(0.0f, 1.0f)) << describe(p);
    // The motion is 2 long and the wall is at distance 1, hence 0.5. The fallback of -1 cannot be
    // mistaken for a fraction of the motion.
    EXPECT_NEAR(0.5f, p.evaluateOrDefault(0.5f, -1.0f), 1e-5f);
    p.clear();
    empty.castSegment(l, r, d, p);
    empty.castSegmentWithExtrusion(l, r, d, v(0.0f, 0.0f, 1.0f), p);
    EXPECT_EQ(0, p.getNumIntervals());
}

// The geometry field of the packed hit data has two bits, so only indices 0 to 3 can be reported.
TEST(zvaiGeometrySegmentCaster, FifthGeometryWarnsAndIsLeftOut)
{
    zvGeometry g;
    addWall(g, 1.0f);
    zvBitField noBits;
    Data data(Caster::buildAccelerationData(g, noBits, false));
    zvGeometry far;
    // This wall would be hit at 0.5 / 2 = 0.25, before the 0.5 of the other four, so the value of
    // the profile reveals whether the fifth geometry took part.
    addWall(far, 0.5f);
    Data farData(Caster::buildAccelerationData(far, noBits, false));

    Caster caster;
    zvTest::MessageCapture capture;
    for (int i = 0; i < 4; ++i)
    {
        // The same geometry and data may be added repeatedly; each call still takes up one
        // geometry index.
        caster.addGeometry(&g, data.m_data);
    }
    EXPECT_EQ(0, capture.countId(0x6A5FF5AA));
    // The fifth holds the only triangle the segment can reach first: it stays in the caster, out of the casts.
    caster.addGeometry(&far, farData.m_data);
    EXPECT_EQ(1, capture.countId(0x6A5FF5AA));
    EXPECT_TRUE(capture.contains("Too many concurrent geometries for reliable profile reconstruction"));
    EXPECT_EQ(5, caster.m_geometries.getSize());

    P p;
    caster.castSegment(v(0.4f, 0.0f, 0.0f), v(0.6f, 0.0f, 0.0f), v(0.0f, 2.0f, 0.0f), p);
    ASSERT_GT(p.getNumIntervals(), 0);
    EXPECT_NEAR(0.5f, p.evaluateOrDefault(0.5f, -1.0f), 1e-5f);
    Caster::HitType type;
    int geometry, node;
    Caster::unpackHitData(zvUint32(p.getInterval(0).m_intData), type, geometry, node);
    // The four walls coincide, so the test does not fix which of them is reported, only that it is
    // not the fifth.
    EXPECT_LT(geometry, 4);
}

// Data built without edges makes the extruded casts and the extremal profile report a message and
// leave their outputs empty.
TEST(zvaiGeometrySegmentCaster, ExtrusionNeedsEdgeData)
{
    zvGeometry g;
    addWall(g, 1.0f);
    zvBitField noBits;
    Data plain(Caster::buildAccelerationData(g, noBits, false));
    Caster caster;
    caster.addGeometry(&g, plain.m_data);
    caster.addGeometry(&g, plain.m_data);

    zvTest::MessageCapture capture;
    P p, u, w;
    caster.castSegmentWithExtrusion(v(0.0f, 0.0f, 0.0f), v(1.0f, 0.0f, 0.0f), v(0.0f, 2.0f, 0.0f), v(0.0f, 0.0f, 1.0f),
                                    p);
    // One message per geometry, which is why the same one was added twice.
    EXPECT_EQ(2, capture.count("Acceleration data must be built with extrusion enabled"));
    EXPECT_EQ(0, p.getNumIntervals());
    caster.castTurnedSegmentWithExtrusion(v(0.0f, 0.0f, 0.0f), v(1.0f, 0.0f, 0.0f), v(0.0f, 2.0f, 0.0f),
                                          v(1.0f, 2.0f, 0.0f), v(0.0f, 0.0f, 1.0f), p);
    EXPECT_EQ(0, p.getNumIntervals());
    // With n . p + w <= 0 inside, these planes bound x, y and z from -1 to 2. The wall lies within
    // that box, so an empty profile comes from the absent edge data and not from the volume.
    const zvVector4f box[6] = {zvVector4f(-1, 0, 0, -1), zvVector4f(1, 0, 0, -2),  zvVector4f(0, -1, 0, -1),
                               zvVector4f(0, 1, 0, -2),  zvVector4f(0, 0, -1, -1), zvVector4f(0, 0, 1, -2)};
    // The casts above logged the same text, so without this the next check could pass on an old
    // message.
    capture.clear();
    caster.getExtremalProfile(box, 6, v(0, 0, 0), v(1, 0, 0), v(0, 0, 1), v(0, 1, 0), v(0, 0, 1), u, w);
    EXPECT_TRUE(capture.contains("Acceleration data must be built with extrusion enabled"));
    EXPECT_EQ(0, u.getNumIntervals());
    EXPECT_EQ(0, w.getNumIntervals());
}

// The wall has vertices 0 to 2, so index 7 is past the end and -1 before the start. Building
// reports them and carries on with the valid triangle.
TEST(zvaiGeometrySegmentCaster, BadTrianglesAreLeftOut)
{
    zvGeometry g;
    addWall(g, 1.0f);
    zvGeometry::Triangle t;
    t.set(0, 1, 7);
    g.m_triangles.pushBack(t);
    t.set(-1, 1, 2);
    g.m_triangles.pushBack(t);
    zvTest::MessageCapture capture;
    zvBitField noBits;
    Data data(Caster::buildAccelerationData(g, noBits, true));
    EXPECT_TRUE(capture.contains("Index out-of-range"));
    EXPECT_EQ(1, data.m_data->m_faceTree->getNumLeaves());
    // Just the wall's own three sides: no edge with an out-of-range index was stored.
    EXPECT_EQ(3, data.m_data->m_edges.getSize());
}

// Checks both the time of the hit and its identity, by following the packed node back to the
// stored edge.
TEST(zvaiGeometrySegmentCaster, SideWallsOfThePrismAreHitFirst)
{
    // A horizontal triangle extruded up by 1; the segment at height 0.5 moves along +y through the prism.
    zvGeometry g;
    addTriangle(g, v(0.0f, 1.0f, 0.0f), v(1.0f, 1.0f, 0.0f), v(0.5f, 2.0f, 0.0f));
    zvBitField noBits;
    Data data(Caster::buildAccelerationData(g, noBits, true));
    Caster caster;
    caster.addGeometry(&g, data.m_data);
    P p;
    caster.castSegmentWithExtrusion(v(0.0f, 0.0f, 0.5f), v(1.0f, 0.0f, 0.5f), v(0.0f, 3.0f, 0.0f), v(0.0f, 0.0f, 1.0f),
                                    p);
    ASSERT_TRUE(p.coversRange(0.0f, 1.0f)) << describe(p);
    // The front wall (edge 0-1) at y = 1: a third of the motion.
    EXPECT_NEAR(1.0f / 3.0f, p.evaluateOrDefault(0.5f, -1.0f), 1e-5f);
    // The side wall 1-2 touches the segment's end point x = 1 at the same time: only pieces of length count.
    for (int i = 0; i < p.getNumIntervals(); ++i)
    {
        // A piece of practically no length may carry the hit of a neighbouring wall, so its
        // identity is not checked.
        if (p.getInterval(i).m_rightX - p.getInterval(i).m_leftX < 1e-6f)
        {
            continue;
        }
        Caster::HitType type;
        int geometry, node;
        Caster::unpackHitData(zvUint32(p.getInterval(i).m_intData), type, geometry, node);
        EXPECT_EQ(Caster::HITTYPE_EXTRUDED_EDGE, type);
        EXPECT_EQ(0, geometry);
        // For an extruded-edge hit the node is an index into the m_edges of that geometry's
        // acceleration data.
        const Caster::ExtrudedEdge& e = data.m_data->m_edges[node];
        EXPECT_EQ(0, e.m_a);
        EXPECT_EQ(1, e.m_b);
    }
    // The walls alone give the same here; the plain cast passes under the triangle's plane.
    P walls;
    caster.castSegmentAgainstExtrudedEdges(v(0.0f, 0.0f, 0.5f), v(1.0f, 0.0f, 0.5f), v(0.0f, 3.0f, 0.0f),
                                           v(0.0f, 0.0f, 1.0f), walls);
    // The caps lie at z = 0 and z = 1 while the motion stays at z = 0.5, so they add nothing and
    // both casts must agree.
    EXPECT_TRUE(sameFunction(p, walls, 1e-6f));
    P plain;
    caster.castSegment(v(0.0f, 0.0f, 0.5f), v(1.0f, 0.0f, 0.5f), v(0.0f, 3.0f, 0.0f), plain);
    EXPECT_EQ(0, plain.getNumIntervals());
}

// Runs five kinds of cast on random input and compares each with the reference. The seed is fixed,
// so a failing round can be repeated.
TEST(zvaiGeometrySegmentCaster, CastsMatchTreeLessBruteForce)
{
    std::mt19937 rng(212104);
    std::uniform_real_distribution<float> pos(0.0f, 4.0f), dir(-3.0f, 3.0f);
    zvGeometry a, b;
    randomTriangles(rng, 60, a);
    randomTriangles(rng, 40, b);
    zvBitField noBits;
    Data dataA(Caster::buildAccelerationData(a, noBits, true));
    Data dataB(Caster::buildAccelerationData(b, noBits, true));
    Caster caster;
    caster.addGeometry(&a, dataA.m_data);
    caster.addGeometry(&b, dataB.m_data);
    const std::vector<const zvGeometry*> geometries = {&a, &b};

    int nonEmpty = 0;
    for (int round = 0; round < 60; ++round)
    {
        const zvVector4f ls = v(pos(rng), pos(rng), pos(rng)), rs = v(pos(rng), pos(rng), pos(rng));
        const zvVector4f d = v(dir(rng), dir(rng), dir(rng)), e = v(0.3f * dir(rng), 0.3f * dir(rng), dir(rng));
        // Each end gets its own random displacement, so the segment turns and changes length as it
        // moves instead of just translating.
        zvVector4f le, re;
        le.setAdd(ls, v(dir(rng), dir(rng), dir(rng)));
        re.setAdd(rs, v(dir(rng), dir(rng), dir(rng)));
        const U::Motion translation(ls, rs, d), turn(ls, rs, le, re);

        P got, want;
        caster.castSegment(ls, rs, d, got);
        bruteForce(geometries, translation, nullptr, true, want);
        EXPECT_TRUE(sameFunction(got, want, 1e-5f)) << "castSegment, round " << round;
        // Adds 1 for each round in which the plain cast hit something.
        nonEmpty += got.getNumIntervals() > 0;

        // bruteForce merges into whatever the partition already holds, so leftovers from the
        // previous cast would mix into this comparison.
        got.clear();
        want.clear();
        caster.castSegmentWithExtrusion(ls, rs, d, e, got);
        bruteForce(geometries, translation, &e, true, want);
        EXPECT_TRUE(sameFunction(got, want, 1e-5f)) << "castSegmentWithExtrusion, round " << round;

        got.clear();
        want.clear();
        caster.castSegmentAgainstExtrudedEdges(ls, rs, d, e, got);
        bruteForce(geometries, translation, &e, false, want);
        EXPECT_TRUE(sameFunction(got, want, 1e-5f)) << "castSegmentAgainstExtrudedEdges, round " << round;

        got.clear();
        want.clear();
        caster.castTurnedSegment(ls, rs, le, re, got);
        bruteForce(geometries, turn, nullptr, true, want);
        EXPECT_TRUE(sameFunction(got, want, 1e-5f)) << "castTurnedSegment, round " << round;

        got.clear();
        want.clear();
        caster.castTurnedSegmentWithExtrusion(ls, rs, le, re, e, got);
        bruteForce(geometries, turn, &e, true, want);
        EXPECT_TRUE(sameFunction(got, want, 1e-5f)) << "castTurnedSegmentWithExtrusion, round " << round;
        EXPECT_TRUE(got.isOk());
    }
    // Two empty partitions count as equal, so without enough real hits the comparisons could pass
    // while proving nothing.
    EXPECT_GT(nonEmpty, 10);
}

// The profile follows the highest edge point at each x of the volume and splits it into two
// partitions, one along uDir and one along vDir.
TEST(zvaiGeometrySegmentCaster, ExtremalProfileIsTheHighestEdgeInTheVolume)
{
    // Volume 0 <= x <= 1, -1 <= y <= 1, 0 <= z <= 2 (n . p + w <= 0 inside).
    const zvVector4f planes[6] = {zvVector4f(-1, 0, 0, 0), zvVector4f(1, 0, 0, -1), zvVector4f(0, -1, 0, -1),
                                  zvVector4f(0, 1, 0, -1), zvVector4f(0, 0, -1, 0), zvVector4f(0, 0, 1, -2)};
    zvGeometry g;
    // Reaches from x = -0.5 to 1.5, so the profile must be clipped to the volume and still cover
    // all of 0 to 1.
    addTriangle(g, v(-0.5f, 0.0f, 0.5f), v(1.5f, 0.0f, 0.5f), v(0.5f, 0.5f, 0.2f));
    // Rises above the first triangle only between x = 0.2 and 0.6, which forces the profile to
    // switch edges there and back.
    addTriangle(g, v(0.2f, -0.2f, 1.0f), v(0.6f, -0.4f, 1.2f), v(0.4f, -0.3f, 0.9f));
    // Higher than everything but narrower than 1/127 in x: ignored.
    addTriangle(g, v(0.5f, 0.0f, 1.9f), v(0.505f, 0.1f, 1.95f), v(0.502f, 0.2f, 1.8f));
    // Outside the volume.
    addTriangle(g, v(0.0f, 3.0f, 1.5f), v(1.0f, 3.0f, 1.5f), v(0.5f, 3.5f, 1.5f));
    zvBitField noBits;
    Data data(Caster::buildAccelerationData(g, noBits, true));
    Caster caster;
    caster.addGeometry(&g, data.m_data);

    // With these directions the first output is the y of the highest point and the second its z.
    const zvVector4f left = v(0, 0, 0), right = v(1, 0, 0), up = v(0, 0, 1), uDir = v(0, 1, 0), vDir = v(0, 0, 1);
    P u, w;
    caster.getExtremalProfile(planes, 6, left, right, up, uDir, vDir, u, w);
    ASSERT_GT(u.getNumIntervals(), 1);
    // Must hold before the loop, which uses one index for both partitions.
    ASSERT_EQ(u.getNumIntervals(), w.getNumIntervals());
    EXPECT_TRUE(u.isOk());
    for (int i = 0; i < u.getNumIntervals(); ++i)
    {
        EXPECT_EQ(u.getInterval(i).m_leftX, w.getInterval(i).m_leftX);
        EXPECT_EQ(u.getInterval(i).m_rightX, w.getInterval(i).m_rightX);
        // Profile pieces carry -1 rather than packed hit data, so they must not be passed to
        // unpackHitData.
        EXPECT_EQ(-1, u.getInterval(i).m_intData);
    }
    EXPECT_NEAR(0.0f, u.getInterval(0).m_leftX, 1e-5f);
    EXPECT_NEAR(1.0f, u.getInterval(u.getNumIntervals() - 1).m_rightX, 1e-5f);

    // The reference: at each x the highest point over the edges of the first two triangles.
    const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}};
    for (float x = 0.01f; x < 1.0f; x += 0.01f)
    {
        float best = -1.0f, bestY = 0.0f;
        for (const auto& e : edges)
        {
            const zvVector4f& a = g.m_vertices[e[0]];
            const zvVector4f& b = g.m_vertices[e[1]];
            const float ax = a.getComponent<0>(), bx = b.getComponent<0>();
            // A positive product puts x beyond both ends of the edge. An edge with equal x at both
            // ends is skipped because the division below would be by zero.
            if ((x - ax) * (x - bx) > 0.0f || ax == bx)
                continue;
            const float t = (x - ax) / (bx - ax);
            const float z = a.getComponent<2>() + t * (b.getComponent<2>() - a.getComponent<2>());
            // At x = 0.4 edge 0-1 gives z = 0.5, then edge 3-4 with t = 0.5 gives z = 1.1 and y =
            // -0.3, which remains the best.
            if (z > best)
            {
                best = z;
                bestY = a.getComponent<1>() + t * (b.getComponent<1>() - a.getComponent<1>());
            }
        }
        float uy = 0.0f, vz = 0.0f;
        ASSERT_TRUE(u.evaluate(x, uy) && w.evaluate(x, vz)) << x;
        EXPECT_NEAR(bestY, uy, 1e-4f) << x;
        EXPECT_NEAR(best, vz, 1e-4f) << x;
    }

    // Nothing inside the volume: both outputs stay empty.
    zvGeometry outside;
    addTriangle(outside, v(0.0f, 3.0f, 1.5f), v(1.0f, 3.0f, 1.5f), v(0.5f, 3.5f, 1.5f));
    Data outsideData(Caster::buildAccelerationData(outside, noBits, true));
    Caster other;
    other.addGeometry(&outside, outsideData.m_data);
    // Both still hold the profile from above, so they are emptied before checking that this call
    // adds nothing.
    u.clear();
    w.clear();
    other.getExtremalProfile(planes, 6, left, right, up, uDir, vDir, u, w);
    EXPECT_EQ(0, u.getNumIntervals());
    EXPECT_EQ(0, w.getNumIntervals());

    // A volume that is not a solid answers nothing.
    zvTest::MessageCapture capture;
    // Passing 2 uses just the first two planes, 0 <= x <= 1, a slab that is unbounded in y and z.
    caster.getExtremalProfile(planes, 2, left, right, up, uDir, vDir, u, w);
    EXPECT_TRUE(capture.contains("dim == 3"));
    EXPECT_EQ(0, u.getNumIntervals());
}
