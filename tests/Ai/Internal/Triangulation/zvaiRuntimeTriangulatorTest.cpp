// The face cutter's triangulator: loop data on constrained edges, the flood of
// loop sets into triangles and the grouping of odd regions into convex pieces.

#include <Ai/Internal/Triangulation/zvaiTriangulationCommon.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

namespace
{
    typedef zvaiRuntimeTriangulator Tri;
    typedef zvaiRuntimeTriangulatorEdgeData Data;
    typedef Tri::Edge Edge;
    typedef std::pair<int, int> Pt;

    // The triangulator is reset before it is handed out, so a test can insert into it at once. The
    // triangles and edge data that the tests read are raw pointers into its mesh, so the returned
    // owner has to outlive them.
    std::unique_ptr<Tri> makeTri()
    {
        std::unique_ptr<Tri> tri(new Tri());
        tri->reset(true);
        return tri;
    }

    /// A closed counter-clockwise loop of the given points, each edge carrying data (the edge's number
    /// for the face).
    void addLoop(Tri& tri, const std::vector<Pt>& pts, zvInt32 index, zvUint32 set, bool numberEdges = false)
    {
        // All corners go in before the first edge, so each edge below joins two points that are
        // already vertices.
        for (const Pt& p : pts)
            tri.insertVertex(p.first, p.second, true);
        for (size_t i = 0; i < pts.size(); ++i)
        {
            // The modulo closes the loop: with four points, i = 3 joins pts[3] to pts[0]. The
            // order of the points sets the direction of each edge, and with it the side that
            // counts as inside.
            const Pt a = pts[i], b = pts[(i + 1) % pts.size()];
            // With numberEdges the index argument is ignored and edge i carries i. Otherwise the
            // whole loop shares one index: -1 for the cut and -2 for the painters below.
            const Data d(numberEdges ? zvInt32(i) : index, set);
            EXPECT_TRUE(tri.insertCrossingEdge(a.first, a.second, b.first, b.second, true, &d).isSuccess());
        }
        // Moves the data of each edge to the one half that answers for both directions, so that it
        // can be read and flooded whichever way the loop ran.
        zvaiRuntimeTriangulatorUtil::gatherOnCanonicalSides(tri);
    }

    /// The half-edge from a to b.
    Edge halfEdge(const Tri& tri, Pt a, Pt b)
    {
        // A linear search over the three sides of each triangle. Both end points are compared in
        // order, because the two halves of an edge differ only in direction. Without a match the
        // result is a default Edge.
        for (Tri::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
            for (int i = 0; i < 3; ++i)
            {
                const Edge e(t, i);
                if (e.start()->m_x == a.first && e.start()->m_y == a.second && e.end()->m_x == b.first &&
                    e.end()->m_y == b.second)
                    return e;
            }
        return Edge();
    }

    /// The set mask of the triangle holding the point (strictly inside it).
    int setsAt(const Tri& tri, int x, int y)
    {
        // EXPECT_EQ does not leave the function, so a point that misses a triangle's inside still
        // reaches the return. An invalid location then gives -1, which none of the expected masks
        // equals.
        const Tri::Location loc = tri.locate(x, y);
        EXPECT_EQ(loc.m_type, Tri::Location::IN_TRIANGLE);
        return loc.m_edge.isValid() ? loc.m_edge.m_triangle->m_sets : -1;
    }

    // Counter-clockwise, as addLoop needs. INNER lies strictly inside OUTER, so the two share no
    // vertex and no edge.
    const std::vector<Pt> OUTER = {{1000, 1000}, {9000, 1000}, {9000, 9000}, {1000, 9000}};
    const std::vector<Pt> INNER = {{3000, 3000}, {6000, 3000}, {6000, 6000}, {3000, 6000}};
} // namespace

TEST(zvaiRuntimeTriangulatorTest, EdgeDataMergesSplitsAndLivesOnTheCanonicalSide)
{
    struct Row
    {
        const char* m_name;
        zvInt32 m_firstIndex;
        zvUint32 m_firstSet;
        zvInt32 m_secondIndex;
        zvUint32 m_secondSet;
        // The value expected after both insertions. The index comes from the first data whose set
        // is not empty, and the sets are joined bit by bit: 0x1 | 0x8000 = 0x8001.
        zvInt32 m_index;
        zvUint32 m_sets;
    };
    // The second loop runs back along the first one's edge from (1000, 1000) to (9000, 1000).
    const Row rows[] = {
        {"face edge then cut", 5, Data::SET_FACE, -1, Data::SET_CUT, 5, 0x8001},
        {"cut then face edge", -1, Data::SET_CUT, 5, Data::SET_FACE, -1, 0x8001},
        {"an empty set names the edge until a set arrives", 7, 0, -2, 0x4, -2, 0x4},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        auto tri = makeTri();
        const Pt a = {1000, 1000}, b = {9000, 1000};
        tri->insertVertex(a.first, a.second, true);
        tri->insertVertex(b.first, b.second, true);
        const Data first(row.m_firstIndex, row.m_firstSet);
        const Data second(row.m_secondIndex, row.m_secondSet);
        tri->insertCrossingEdge(a.first, a.second, b.first, b.second, true, &first);
        zvaiRuntimeTriangulatorUtil::gatherOnCanonicalSides(*tri);
        // Data with an empty set is still stored: the edge has index 7 and no set bits before the
        // second insertion. As no set has claimed the edge yet, that insertion replaces 7 by -2.
        if (row.m_firstSet == 0)
        {
            const Data* d = tri->getEdgeData(halfEdge(*tri, a, b));
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->m_index, row.m_firstIndex);
            EXPECT_EQ(d->m_sets, 0u);
        }
        tri->insertCrossingEdge(b.first, b.second, a.first, a.second, true, &second);
        zvaiRuntimeTriangulatorUtil::gatherOnCanonicalSides(*tri);
        const Data* d = tri->getEdgeData(halfEdge(*tri, a, b));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->m_index, row.m_index);
        EXPECT_EQ(d->m_sets, row.m_sets);
        EXPECT_EQ(tri->getEdgeData(halfEdge(*tri, b, a)), nullptr) << "the other half reads nothing";
    }

    // A split edge gives both halves its value.
    auto tri = makeTri();
    tri->insertVertex(1000, 5000, true);
    tri->insertVertex(9000, 5000, true);
    // Two insertions with index 3 build 0x4 | 0x1 = 0x5, so the split has to hand on a merged
    // value, not that of a single insertion.
    const Data d(3, 0x4);
    tri->insertCrossingEdge(1000, 5000, 9000, 5000, true, &d);
    const Data more(3, 0x1);
    tri->insertCrossingEdge(1000, 5000, 9000, 5000, true, &more);
    tri->insertVertex(5000, 1000, true);
    tri->insertVertex(5000, 9000, true);
    // This edge carries no data and crosses the first one at (5000, 5000), which splits it there.
    // Gathering follows the split, so each half is settled on its own canonical side.
    tri->insertCrossingEdge(5000, 1000, 5000, 9000, true);
    zvaiRuntimeTriangulatorUtil::gatherOnCanonicalSides(*tri);
    for (Pt end : {Pt{1000, 5000}, Pt{9000, 5000}})
    {
        // std::pair compares x first, then y, and the data sits on the half from the lower to the
        // higher point: (1000, 5000) to the centre on the left, the centre to (9000, 5000) on the
        // right.
        const Pt lo = std::min(end, Pt{5000, 5000}), hi = std::max(end, Pt{5000, 5000});
        const Data* half = tri->getEdgeData(halfEdge(*tri, lo, hi));
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(*half, Data(3, 0x5));
        EXPECT_EQ(tri->getEdgeData(halfEdge(*tri, hi, lo)), nullptr);
    }

    // Defaults and the construction checks.
    EXPECT_EQ(Data().m_index, zvInt32(0xCDCDCDCDu));
    EXPECT_EQ(Data().m_sets, 0u);
    zvTest::MessageCapture capture;
    Data(0, 0);
    EXPECT_EQ(capture.text(), "");
    // 0x10000 is a power of two, so it is the upper bound, 0x8000, that turns it down.
    Data(0, 0x10000);
    EXPECT_TRUE(capture.contains("set <= SET_CUT"));
    capture.clear();
    // 0x3 is within the bound but has two bits set; the next power of two is 4. The capture was
    // cleared so that this message is looked for on its own.
    Data(0, 0x3);
    EXPECT_TRUE(capture.contains("zvNextPowerOf2(set) == set"));
}

TEST(zvaiRuntimeTriangulatorTest, TheFloodGivesEveryTriangleTheSetsOfTheLoopsAroundIt)
{
    {
        // Vertices alone put no set on an edge. The flood has nothing to spread, yet it succeeds
        // and leaves 0 on each triangle.
        auto tri = makeTri();
        for (const Pt& p : INNER)
            tri->insertVertex(p.first, p.second, true);
        ASSERT_TRUE(tri->floodFillEdgeSets());
        for (Tri::Triangle* t = tri->m_mesh.m_triangles.getFirst(); t; t = t->next)
            EXPECT_EQ(t->m_sets, 0);
    }
    {
        SCOPED_TRACE("a face around a cut");
        auto tri = makeTri();
        addLoop(*tri, OUTER, 0, Data::SET_FACE, true);
        addLoop(*tri, INNER, -1, Data::SET_CUT);
        ASSERT_TRUE(tri->floodFillEdgeSets());
        // Each probe has a y one above its x. (2000, 2000) lies on the line from (1000, 1000) to
        // (3000, 3000), where a triangle side may run, and setsAt needs a point strictly inside a
        // triangle.
        EXPECT_EQ(setsAt(*tri, 2000, 2001), 0x1);
        EXPECT_EQ(setsAt(*tri, 4500, 4501), 0x8001);
        EXPECT_EQ(setsAt(*tri, 500, 501), 0);
    }
    {
        SCOPED_TRACE("two painters overlapping");
        auto tri = makeTri();
        addLoop(*tri, OUTER, 0, Data::SET_FACE, true);
        // The two squares overlap from (4000, 4000) to (5000, 5000). Their borders cross at (5000,
        // 4000) and (4000, 5000), which are corners of neither, so the insertion has to split
        // edges there. The overlap reads 0x1 | 0x2 | 0x4 = 0x7.
        addLoop(*tri, {{2000, 2000}, {5000, 2000}, {5000, 5000}, {2000, 5000}}, -2, 0x2);
        addLoop(*tri, {{4000, 4000}, {7000, 4000}, {7000, 7000}, {4000, 7000}}, -2, 0x4);
        ASSERT_TRUE(tri->floodFillEdgeSets());
        EXPECT_EQ(setsAt(*tri, 3000, 3001), 0x3);
        EXPECT_EQ(setsAt(*tri, 4500, 4501), 0x7);
        EXPECT_EQ(setsAt(*tri, 6000, 6001), 0x5);
        EXPECT_EQ(setsAt(*tri, 8000, 8001), 0x1);
    }
    {
        // Loops of one set nested, and meeting along an edge from both sides: the set covers them all.
        SCOPED_TRACE("loops of one set inside and beside each other");
        auto tri = makeTri();
        addLoop(*tri, OUTER, 0, Data::SET_FACE, true);
        addLoop(*tri, INNER, -2, 0x2);
        // Lies wholly within INNER and carries the same set, so crossing its border must not
        // switch the bit off: (4500, 4501), inside both loops, reads 0x3 just as (3500, 3501)
        // does, inside one.
        addLoop(*tri, {{4000, 4000}, {5000, 4000}, {5000, 5000}, {4000, 5000}}, -2, 0x2);
        addLoop(*tri, {{6000, 3000}, {7000, 3000}, {7000, 6000}, {6000, 6000}}, -2, 0x2);
        ASSERT_TRUE(tri->floodFillEdgeSets());
        EXPECT_EQ(setsAt(*tri, 4500, 4501), 0x3);
        EXPECT_EQ(setsAt(*tri, 3500, 3501), 0x3);
        EXPECT_EQ(setsAt(*tri, 6500, 4501), 0x3);
        EXPECT_EQ(setsAt(*tri, 8000, 8001), 0x1);
        // INNER runs up the line x = 6000 and its neighbour runs down it, so set 0x2 lies on both
        // sides. The edge keeps its data, but no set begins or ends there.
        const Data* shared = tri->getEdgeData(halfEdge(*tri, {6000, 3000}, {6000, 6000}));
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->getBoundarySets(), 0u) << "the shared edge bounds neither";
    }
    {
        // Both sloped edges hold their data on the outside: only the border edge can seed the inside.
        SCOPED_TRACE("a set edge on the domain border");
        auto tri = makeTri();
        // The sides run from (8000, 0) to (6000, 4000) and on to (4000, 0), against the
        // lower-to-higher order of canonical halves, which puts their data on the outer triangles.
        // The base from (4000, 0) to (8000, 0) already runs in that order.
        addLoop(*tri, {{4000, 0}, {8000, 0}, {6000, 4000}}, 0, Data::SET_FACE, true);
        ASSERT_TRUE(tri->floodFillEdgeSets());
        EXPECT_EQ(setsAt(*tri, 6000, 1001), 0x1);
        EXPECT_EQ(setsAt(*tri, 2000, 9001), 0);
    }
}

TEST(zvaiRuntimeTriangulatorTest, OddRegionsAreTiledByConvexPiecesOfTheirTriangles)
{
    // The fixed seed repeats the same draws on each run, and the trace below names the round that
    // failed.
    std::mt19937 rng(198);
    std::uniform_int_distribution<int> coord(1, Tri::MAX_COORD - 1);
    std::uniform_int_distribution<int> region(0, 3);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        auto tri = makeTri();
        std::vector<Pt> pts;
        for (int i = 0; i < 60; ++i)
        {
            pts.push_back({coord(rng), coord(rng)});
            tri->insertVertex(pts.back().first, pts.back().second, true);
        }
        // Regions in blobs: a triangle takes the region of the seed point nearest its centroid.
        std::vector<std::pair<Pt, int>> seeds;
        for (int i = 0; i < 8; ++i)
            seeds.push_back({{coord(rng), coord(rng)}, region(rng)});
        std::vector<Tri::Triangle*> odd;
        std::int64_t oddArea = 0;
        for (Tri::Triangle* t = tri->m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            const std::int64_t cx = (t->vertices[0]->m_x + t->vertices[1]->m_x + t->vertices[2]->m_x) / 3;
            const std::int64_t cy = (t->vertices[0]->m_y + t->vertices[1]->m_y + t->vertices[2]->m_y) / 3;
            int best = 0;
            std::int64_t bestD = INT64_MAX;
            for (size_t s = 0; s < seeds.size(); ++s)
            {
                const std::int64_t dx = cx - seeds[s].first.first, dy = cy - seeds[s].first.second;
                if (dx * dx + dy * dy < bestD)
                    bestD = dx * dx + dy * dy, best = seeds[s].second;
            }
            t->setRegion(best);
            if (best & 1)
            {
                odd.push_back(t);
                // orient gives twice the area of the triangle. The cross products summed over a
                // piece's edges further down also give twice its area, so the totals compare
                // without a division.
                oddArea += Tri::orient(t->vertices[0], t->vertices[1], t->vertices[2]->m_x, t->vertices[2]->m_y);
            }
        }
        // The worst case is one piece per triangle, which takes three edges and one size entry
        // each. The spare element keeps the storage non-empty when no triangle is odd.
        const int capacity = 3 * int(odd.size());
        std::vector<Edge> storage(size_t(capacity) + 1);
        zvArray<int> sizes;
        sizes.reserve(int(odd.size()));
        // Neither output can properly be -7, so the checks below show that both are written, even
        // when there is no odd triangle.
        int total = -7, largest = -7;
        const int numPieces = tri->decomposeIntoConvexPieces(sizes, storage.data(), capacity, total, largest);
        ASSERT_EQ(numPieces, sizes.getSize());
        std::int64_t pieceArea = 0;
        std::vector<int> coveredBy(odd.size(), 0);
        int offset = 0;
        for (int p = 0; p < numPieces; ++p)
        {
            const int n = sizes[p];
            // The pieces lie end to end in the storage, sizes[p] edges each, so a piece starts
            // where the sizes before it add up to.
            const Edge* e = storage.data() + offset;
            int inside = 0;
            for (int k = 0; k < n; ++k)
            {
                const Edge& cur = e[k];
                const Edge& nxt = e[(k + 1) % n];
                ASSERT_EQ(cur.end(), nxt.start()) << "a closed chain";
                // Zero is accepted: neighbouring edges on one straight line stay separate, and the
                // edge count checked below relies on that.
                EXPECT_GE(Tri::orient(cur, nxt.end()->m_x, nxt.end()->m_y), 0) << "convex, counter-clockwise";
                pieceArea +=
                    std::int64_t(cur.start()->m_x) * cur.end()->m_y - std::int64_t(cur.end()->m_x) * cur.start()->m_y;
            }
            for (size_t i = 0; i < odd.size(); ++i)
            {
                // Three times the centroid, tested against three times each edge's line.
                const Tri::Triangle* t = odd[i];
                // A centroid lies strictly inside its own triangle, so the strict comparison below
                // never has to settle a tie for a triangle of the piece. Widening to 64 bits first
                // keeps the sums and products out of int arithmetic.
                const std::int64_t cx = std::int64_t(t->vertices[0]->m_x) + t->vertices[1]->m_x + t->vertices[2]->m_x;
                const std::int64_t cy = std::int64_t(t->vertices[0]->m_y) + t->vertices[1]->m_y + t->vertices[2]->m_y;
                bool in = true;
                for (int k = 0; k < n && in; ++k)
                {
                    const auto *a = e[k].start(), *b = e[k].end();
                    in = (std::int64_t(b->m_x - a->m_x) * (cy - 3 * std::int64_t(a->m_y)) -
                          std::int64_t(b->m_y - a->m_y) * (cx - 3 * std::int64_t(a->m_x))) > 0;
                }
                if (in)
                    ++coveredBy[i], ++inside;
            }
            // Joining k triangles across k - 1 shared sides removes two edges per join: 3k - 2(k -
            // 1) = k + 2. Two triangles give 6 - 2 = 4.
            EXPECT_EQ(n, inside + 2) << "k triangles give k + 2 edges";
            offset += n;
        }
        EXPECT_EQ(total, offset);
        EXPECT_EQ(pieceArea, oddArea);
        // Exactly one piece per odd triangle rules out an overlap that makes up for a gap, which
        // equal areas alone would not show.
        for (int c : coveredBy)
            EXPECT_EQ(c, 1);
        if (odd.empty())
        {
            EXPECT_EQ(largest, -1);
        }
    }

    // A full piece list is reported, not overrun.
    auto tri = makeTri();
    for (Tri::Triangle* t = tri->m_mesh.m_triangles.getFirst(); t; t = t->next)
        t->setRegion(1);
    // Nothing is reserved here, unlike in the rounds above, so the first piece already finds the
    // list full. The call then returns 0 pieces.
    zvArray<int> none;
    Edge storage[6];
    int total = 0, largest = 0;
    zvTest::MessageCapture capture;
    EXPECT_EQ(tri->decomposeIntoConvexPieces(none, storage, 6, total, largest), 0);
    EXPECT_TRUE(capture.contains("m_size < getCapacity()"));
}
