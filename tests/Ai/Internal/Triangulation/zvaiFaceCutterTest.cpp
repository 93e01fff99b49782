// The triangulating face cutter on whole faces: loops into constrained edges,
// the convex pieces, their links and vertices, and faces seen edge-on.

#include "../FaceCutter/zvaiCutFace.h"

#include <Ai/Internal/FaceCutter/zvaiAbstractFaceCutter.h>
#include <Ai/Internal/Triangulation/zvaiFaceCutter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvTimerCapture.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace
{
    using zvaiTest::area;
    using zvaiTest::cellOf;
    using zvaiTest::checkPieces;
    using zvaiTest::Face;
    using zvaiTest::Loop;
    using zvaiTest::P2;
    using zvaiTest::Piece;
    using zvaiTest::Poly;
    using zvaiTest::Summary;
    typedef zvaiFaceCutter::Triangulator Tri;

    using zvaiTest::SQUARE;

    // Collects the constrained edges as pairs of integer coordinates, not as triangle or vertex
    // pointers, so that sets taken from two separate triangulations of the same face can be
    // compared with ==.
    std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> constrainedEdges(const Tri& tri)
    {
        std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> out;
        for (Tri::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
            for (int i = 0; i < 3; ++i)
            {
                const Tri::Edge e(t, i);
                if (tri.isConstrained(e))
                {
                    const std::pair<int, int> a = {e.start()->m_x, e.start()->m_y};
                    const std::pair<int, int> b = {e.end()->m_x, e.end()->m_y};
                    // An inner edge is met once from each of its two triangles, with start and end
                    // swapped. Putting the smaller end first makes both visits the same set entry:
                    // (4,2)-(2,2) and (2,2)-(4,2) are both stored as (2,2)-(4,2).
                    out.insert(a < b ? std::make_pair(a, b) : std::make_pair(b, a));
                }
            }
        return out;
    }

    // Lifts a 2-D loop to height 5, which lies off the wall face and the tilted faces used below.
    // The cutters look along up, so the expected results depend on x and y alone. With repeatFirst
    // the loop must not be empty, because its first point is read back.
    std::vector<zvVector4f> points(const Poly& p, bool repeatFirst = false)
    {
        std::vector<zvVector4f> v;
        for (const P2& q : p)
            v.push_back(zvVector4f(float(q.x), float(q.y), 5.0f, 0.0f));
        if (repeatFirst)
            v.push_back(v.front());
        return v;
    }

    /// Loads the face into the cutter and gives back the face loop it filled.
    zvArray<zvVector4f> load(zvaiFaceCutter& cutter, Face& face, zvArray<zvInt32>& remap)
    {
        zvArray<zvVector4f> loop;
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
        // The remap array belongs to the caller and is not emptied here, so tests that load again
        // clear it first.
        EXPECT_TRUE(cutter.addFaceLoop(*face.m_instance, zvVector4f(0.0f, 0.0f, 1.0f, 0.0f), false, 0,
                                       zvVector4f(1, 1, 1, 1), loop, remap));
        return loop;
    }
} // namespace

// The steps share one cutter, one face and one remap array. Each step that adds new silhouettes to
// the face clears remap and loads the face anew before it does so; a new step should do the same,
// or it works on top of the loops before it.
TEST(zvaiFaceCutterTest, LoopsBecomeConstrainedEdgesWithTheirMaterials)
{
    Face face(SQUARE);
    auto cutter = std::make_unique<zvaiFaceCutter>();
    const Poly hole = {{2, 2}, {4, 2}, {4, 4}, {2, 4}};
    zvArray<zvInt32> remap;
    zvArray<zvVector4f> loop = load(*cutter, face, remap);
    EXPECT_EQ(cutter->getNumFaceLoopVertices(), 4);
    EXPECT_EQ(remap.getSize(), 4);
    const std::vector<zvVector4f> open = points(hole);
    ASSERT_TRUE(cutter->addSilLoop(open.data(), int(open.size()), -1));
    // The set holds the edges of the face as well as those of the hole, so the comparison below
    // also shows that the face loop came out the same in both loads.
    const auto once = constrainedEdges(cutter->m_triangulator);
    remap.clear();
    loop = load(*cutter, face, remap);
    const std::vector<zvVector4f> closed = points(hole, true);
    ASSERT_TRUE(cutter->addSilLoop(closed.data(), int(closed.size()), -1));
    EXPECT_EQ(constrainedEdges(cutter->m_triangulator), once) << "a repeated first vertex adds nothing";

    // Fifteen materials: fourteen paint, the fifteenth cuts; a repeated material keeps its index.
    remap.clear();
    loop = load(*cutter, face, remap);
    // This capture lives to the end of the test, so the later checks for reports read it too. The
    // check for empty text is valid only while nothing has been reported, which is up to the
    // fourteenth strip.
    zvTest::MessageCapture capture;
    for (int m = 0; m < 15; ++m)
    {
        // Strips are 0.3 wide with gaps of 0.3, so they never overlap and each material keeps an
        // area of its own. The last one, m = 14, spans x 8.9 to 9.2 and still lies inside the
        // face.
        const Poly strip = {{0.5 + 0.6 * m, 1}, {0.8 + 0.6 * m, 1}, {0.8 + 0.6 * m, 9}, {0.5 + 0.6 * m, 9}};
        const std::vector<zvVector4f> v = points(strip);
        ASSERT_TRUE(cutter->addSilLoop(v.data(), int(v.size()), 100 + m));
        // m = 13 is the fourteenth material, the last that fits. The silence is checked here so
        // that the report looked for after the loop can only come from the fifteenth.
        if (m == 13)
        {
            EXPECT_EQ(capture.text(), "");
        }
    }
    EXPECT_TRUE(capture.contains("materialIndex != -1 || material == zvaiSilhouetteGenerator::CUTTING_MATERIAL"));
    // Lies above the strips, which end at y = 9, so material 100 gets a second patch without
    // touching another painter. The count of materials stays at 14.
    const std::vector<zvVector4f> again = points({{1, 9.2}, {2, 9.2}, {2, 9.6}, {1, 9.6}});
    ASSERT_TRUE(cutter->addSilLoop(again.data(), int(again.size()), 100));
    EXPECT_EQ(cutter->getMaterialsUsed().getSize(), 14);
    zvaiFaceCutResults results;
    ASSERT_TRUE(cutter->computeCxDecompOfCutFace(results, loop, remap));
    std::set<int> materials;
    for (const Piece& p : zvaiTest::readPieces(results))
        materials.insert(p.m_faceData);
    EXPECT_EQ(materials.size(), 15u) << "-1 and fourteen painters";
    EXPECT_EQ(materials.count(114), 0u) << "the fifteenth material cut";
    results.releaseData();

    // A far vertex is clamped to the domain's border, inside the margin.
    remap.clear();
    loop = load(*cutter, face, remap);
    const std::vector<zvVector4f> far = points({{5, 5}, {1e6, 5}, {5, 6}});
    ASSERT_TRUE(cutter->addSilLoop(far.data(), int(far.size()), -1));
    int maxX = 0;
    // Takes the largest x among the vertices in use. The triangulation's own corner vertices are
    // left out, so the maximum comes from the face and the silhouette alone.
    for (Tri::Triangle* t = cutter->m_triangulator.m_mesh.m_triangles.getFirst(); t; t = t->next)
        for (int i = 0; i < 3; ++i)
            if (t->vertices[i]->m_data != Tri::CORNER_VERTEX_DATA)
                maxX = std::max(maxX, t->vertices[i]->m_x);
    EXPECT_EQ(maxX, Tri::MAX_COORD - 1);

    // A silhouette with a non-finite point is dropped with a report, leaving the triangulation as it was.
    remap.clear();
    loop = load(*cutter, face, remap);
    const auto before = constrainedEdges(cutter->m_triangulator);
    std::vector<zvVector4f> bad = points({{2, 2}, {4, 2}, {4, 4}});
    bad[1].setComponent<0>(std::numeric_limits<float>::quiet_NaN());
    // Dropping the loop still answers true. A false from addSilLoop stands for a failure such as a
    // refused allocation, so the drop can be seen only in the report and in the unchanged edges.
    ASSERT_TRUE(cutter->addSilLoop(bad.data(), int(bad.size()), -1));
    EXPECT_EQ(capture.countId(0x6A1D3E05), 1);
    EXPECT_EQ(constrainedEdges(cutter->m_triangulator), before);

    // A key that names no face is refused unread.
    zvArray<zvVector4f> none;
    zvArray<zvInt32> noRemap;
    EXPECT_FALSE(cutter->addFaceLoop(*face.m_instance, zvVector4f(0.0f, 0.0f, 1.0f, 0.0f), false, 5,
                                     zvVector4f(1, 1, 1, 1), none, noRemap));
    EXPECT_TRUE(capture.contains("fIdx < m_numOriginalFaces"));
}

// Each row gives a face, its silhouettes with their materials in list order, the piece count, the
// area left and the area for each material. A piece count of -1 means the number of pieces is not
// checked, only their areas.
TEST(zvaiFaceCutterTest, WholeFaceCases)
{
    typedef zvaiTest::WholeFaceRow Row;
    const Poly& inner = zvaiTest::SQUARE_INNER;
    const Poly& cover = zvaiTest::SQUARE_COVER;
    const Poly& leftHalf = zvaiTest::SQUARE_LEFT_HALF;
    const Poly bottom = {{-1, -1}, {11, -1}, {11, 4}, {-1, 4}};
    // The inner loop has area 9, of which 6 lies in the left half and 3 in the right. As a cut
    // over the painter it leaves 50 - 6 = 44 painted and 50 - 3 = 47 plain. As a second painter it
    // gets just the 3 that the first did not take. The bottom cut removes 10 * 4 = 40 of 100.
    const Row rows[] = {
        {"full cover removes the face", SQUARE, {{cover, -1}}, 0, 0, {}},
        {"a painter over a cut loses the overlap", SQUARE, {{leftHalf, 4}, {inner, -1}}, -1, 91, {{-1, 47}, {4, 44}}},
        {"the first listed material wins", SQUARE, {{leftHalf, 2}, {inner, 5}}, -1, 100, {{-1, 47}, {2, 50}, {5, 3}}},
        {"a cut across an edge", SQUARE, {{bottom, -1}}, -1, 60, {{-1, 60}}},
        {"a covering painter paints all", SQUARE, {{cover, 4}}, 1, 100, {{4, 100}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        zvTest::MessageCapture capture;
        Face face(row.m_face, 0.1, 0.2, 1.0);
        auto cutter = std::make_unique<zvaiFaceCutter>();
        ASSERT_TRUE(face.cut(*cutter, row.m_loops));
        // Holds for a face that vanished and for one painted all over as well: "no cuts" is the
        // answer for an untouched face only, and here the caller has a change to take over.
        EXPECT_FALSE(face.m_results.hasNoCuts());
        if (row.m_pieces == 0)
        {
            EXPECT_EQ(face.m_results.m_numFaces, 0);
            EXPECT_EQ(face.m_results.m_data, nullptr);
        }
        const Summary s = checkPieces(face, cellOf(SQUARE) * 2, false);
        if (row.m_pieces >= 0)
        {
            EXPECT_EQ(s.m_pieces, row.m_pieces);
        }
        // The loops are rounded onto cells of about 12 / 32767 units.
        const double tol = 0.02;
        // One cell is about 0.00037 units. Moving the whole border of the square, 40 units long,
        // by a full cell changes the area by about 0.015, which stays inside the tolerance.
        EXPECT_NEAR(s.m_total, row.m_walkable, tol);
        // A listed material without pieces counts as area 0. In the rows that list materials their
        // areas add up to the walkable area, so a piece with an unlisted material would upset the
        // total or one of these sums.
        for (const auto& [material, a] : row.m_byMaterial)
            EXPECT_NEAR(s.m_byMaterial.count(material) ? s.m_byMaterial.at(material) : 0.0, a, tol) << material;
        // Every vertex lies on the face's plane; new vertices on a crossed edge lie on the 3-D edge.
        const zvVector4f* v = face.m_results.getVertices();
        for (int i = 0; i < face.m_results.m_numVertices; ++i)
        {
            const float x = v[i].getComponent(0), y = v[i].getComponent(1);
            EXPECT_NEAR(v[i].getComponent(2), 0.1f * x + 0.2f * y + 1.0f, 1e-4f);
        }
        for (const Piece& p : zvaiTest::readPieces(face.m_results))
        {
            for (size_t k = 0; k < p.m_vertices.size(); ++k)
            {
                const zvVector4f& q = v[p.m_vertices[k]];
                // Bit 4 picks the new vertices, and the 1e-3 window, wider than a cell, picks
                // those on the bottom edge y = 0. The checks inside are exact: such a vertex must
                // be computed on the 3-D edge itself and not from its rounded cell. At x = 5 the
                // height has to be 1.5.
                if ((p.m_bytes[k] & 4) != 0 && std::fabs(q.getComponent(1)) < 1e-3f)
                {
                    EXPECT_EQ(q.getComponent(1), 0.0f) << "a new vertex on the bottom edge";
                    EXPECT_EQ(q.getComponent(2), 0.1f * q.getComponent(0) + 1.0f);
                }
            }
        }
        EXPECT_EQ(capture.text(), "");
    }
}

TEST(zvaiFaceCutterTest, AFaceWithoutSilhouettesIsUncutAndOpensNoTimer)
{
    Face face(SQUARE);
    auto cutter = std::make_unique<zvaiFaceCutter>();
    zvArray<zvInt32> remap;
    zvArray<zvVector4f> loop = load(*cutter, face, remap);
    zvaiFaceCutResults results;
    {
        // The block ends this capture before the second one starts, so the labels of the uncut run
        // and the cut run stay apart.
        zvTest::TimerCapture timers;
        ASSERT_TRUE(cutter->computeCxDecompOfCutFace(results, loop, remap));
        EXPECT_TRUE(results.hasNoCuts());
        EXPECT_TRUE(timers.labels().empty());
    }
    // The hole goes onto the face loaded above: an uncut answer does not use up the loaded face,
    // so loop and remap serve for the second run too.
    const std::vector<zvVector4f> hole = points({{3, 3}, {6, 3}, {6, 6}, {3, 6}});
    ASSERT_TRUE(cutter->addSilLoop(hole.data(), int(hole.size()), -1));
    results = zvaiFaceCutResults();
    zvTest::TimerCapture timers;
    ASSERT_TRUE(cutter->computeCxDecompOfCutFace(results, loop, remap));
    // The list and its sections; timers of the helpers it calls sit inside them.
    const std::vector<std::string> expected = {"LtcomputeCxDecompOfCutFace", "StRegionFlood",
                                               "StTriangle merge to convex", "StConvex piece extract", "lt"};
    std::vector<std::string> got;
    // Keeps the labels that open a list (Lt), split it (St) or close it (lt), and passes over the
    // other timers in between.
    for (const std::string& l : timers.labels())
        if (l[0] == 'L' || l[0] == 'S' || l[0] == 'l')
            got.push_back(l);
    EXPECT_EQ(got, expected);
    results.releaseData();
}

TEST(zvaiFaceCutterTest, AFaceSeenEdgeOnIsCutAlongItsSegment)
{
    // A wall face in the plane y = 0: seen from up it is the segment x 0..10.
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::addPolygon(
        *mesh, {zvVector4f(0, 0, 0, 0), zvVector4f(10, 0, 0, 0), zvVector4f(10, 0, 3, 0), zvVector4f(0, 0, 3, 0)});
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    instance->tempInit(mesh);
    auto cutter = std::make_unique<zvaiFaceCutter>();
    zvArray<zvVector4f> loop;
    zvArray<zvInt32> remap;
    ASSERT_TRUE(cutter->addFaceLoop(*instance, zvVector4f(0.0f, 0.0f, 1.0f, 0.0f), false, 0, zvVector4f(1, 1, 1, 1),
                                    loop, remap));
    // The wall's normal is at right angles to up, so its outline has no area when seen from above
    // and cannot be triangulated.
    EXPECT_TRUE(cutter->isDegenerate());
    zvTest::MessageCapture capture;
    // The report must be enabled on entry, or the count below could be 0. The painter is added
    // twice and still gives one report; both calls answer true.
    zvError::getInstance().setEnabled(0x6A1D3D01, true);
    const std::vector<zvVector4f> painter = points({{1, -1}, {2, -1}, {2, 1}, {1, 1}});
    ASSERT_TRUE(cutter->addSilLoop(painter.data(), int(painter.size()), 3));
    ASSERT_TRUE(cutter->addSilLoop(painter.data(), int(painter.size()), 3));
    EXPECT_EQ(capture.count("Non-cutting silhouettes are ignored on degenerate faces"), 1);
    // Along the segment of length 10 this cut covers 0.2 to 0.4, and the next one 0.4 to 0.6. They
    // only touch, yet must join into one interval, or an empty piece would be left at 0.4.
    const std::vector<zvVector4f> cut = points({{2, -1}, {4, -1}, {4, 1}, {2, 1}});
    ASSERT_TRUE(cutter->addSilLoop(cut.data(), int(cut.size()), -1));
    const std::vector<zvVector4f> cut2 = points({{4, -1}, {6, -1}, {6, 1}, {4, 1}});
    ASSERT_TRUE(cutter->addSilLoop(cut2.data(), int(cut2.size()), -1));
    zvaiFaceCutResults results;
    ASSERT_TRUE(cutter->computeCxDecompOfCutFace(results, loop, remap));
    ASSERT_EQ(results.m_numFaces, 2) << "[0.2, 0.4] and [0.4, 0.6] merge";
    const std::vector<Piece> pieces = zvaiTest::readPieces(results);
    // The pieces are x 0 to 2 and x 6 to 10. They share no vertices: each has four of its own, so
    // vertex 1 ends the first piece and vertex 4 starts the second.
    EXPECT_EQ(pieces[0].m_vertices, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(pieces[1].m_vertices, (std::vector<int>{4, 5, 6, 7}));
    EXPECT_EQ(pieces[0].m_bytes, (std::vector<int>{4, 5, 4, 5}));
    // Edges 1 and 3 stand upright at the ends of the piece and link to nothing, while edges 0 and
    // 2 run along the segment.
    EXPECT_EQ(pieces[0].m_connections[1], -1);
    EXPECT_EQ(pieces[0].m_connections[3], -1);
    const zvVector4f* v = results.getVertices();
    EXPECT_NEAR(v[1].getComponent(0), 2.0f, 1e-5f);
    EXPECT_NEAR(v[4].getComponent(0), 6.0f, 1e-5f);
    results.releaseData();
    instance->removeReference();
    mesh->removeReference();
}

TEST(zvaiFaceCutterTest, TheDegenerateCutterKeepsItsIntervals)
{
    zvaiDegenerateFaceCutter d;
    const zvVector4f up(0.0f, 0.0f, 1.0f, 0.0f);
    // The segment runs from x = 0 to x = 1, so an interval's bounds can be read directly as x. The
    // indices 0 and 2 come back below as the connections of the two long edges.
    d.init(zvVector4f(0, 0, 0, 0), zvVector4f(1, 0, 0, 0), 0, 2, up);
    zvaiFaceCutResults results;
    // Only painters: one piece from 0 to 1.
    ASSERT_TRUE(d.computeCxDecomp(results, 9, 2));
    EXPECT_EQ(results.m_numFaces, 1);
    // Even without an interval this class reports a cut result with one full piece; it does not
    // give the "no cuts" answer that the face cutter gives for a face without silhouettes.
    EXPECT_FALSE(results.hasNoCuts());
    std::vector<Piece> pieces = zvaiTest::readPieces(results);
    EXPECT_EQ(pieces[0].m_connections, (std::vector<int>{0, -1, 2, -1}));
    EXPECT_EQ(results.getVertices()[1].getComponent(0), 1.0f);

    // Cuts from below 1e-6 and from 0.999999 leave nothing before and after them.
    d.reset();
    d.addInterval(0.0000005f, 0.3f);
    d.addInterval(0.5f, 0.999999f);
    ASSERT_TRUE(d.computeCxDecomp(results, 9, 2));
    // Only the gap from 0.3 to 0.5 becomes a piece. The slivers at both ends are at most about
    // 1e-6 long and are dropped.
    ASSERT_EQ(results.m_numFaces, 1);
    EXPECT_NEAR(results.getVertices()[0].getComponent(0), 0.3f, 1e-6f);
    EXPECT_NEAR(results.getVertices()[1].getComponent(0), 0.5f, 1e-6f);

    // A seventeenth disjoint cut widens its nearest interval.
    d.reset();
    for (int i = 0; i < 16; ++i)
        d.addInterval(0.05f * float(i) + 0.01f, 0.05f * float(i) + 0.02f);
    // All 16 places are taken and the last interval is 0.76 to 0.77. It grows to 0.76 to 0.91, so
    // the stretch from 0.77 to 0.9 is cut as well: when space runs out, too much is removed rather
    // than too little.
    d.addInterval(0.9f, 0.91f);
    EXPECT_EQ(d.getNumIntervals(), 16);
    EXPECT_NEAR(d.getInterval(15).m_right, 0.91f, 1e-6f);
    EXPECT_NEAR(d.getInterval(15).m_left, 0.76f, 1e-6f);

    // A covering cut removes the face; an open chain is closed from its last vertex to its first.
    d.reset();
    const std::vector<zvVector4f> cover = points({{-1, -1}, {2, -1}, {2, 1}, {-1, 1}});
    d.addSilLoop(cover.data(), int(cover.size()), true, up);
    ASSERT_TRUE(d.computeCxDecomp(results, 9, 2));
    EXPECT_EQ(results.m_numFaces, 0);
    zvReal t0, t1;
    const std::vector<zvVector4f> right = points({{0.5, -1}, {2, -1}, {2, 1}, {0.5, 1}});
    // The crossing at x = 0.5 lies on the edge from the last point back to the first, so it is
    // found only if the chain is closed. The other crossing, at x = 2, is beyond the segment, and
    // t1 stops at 1.
    ASSERT_TRUE(d.clipSegment(right.data(), int(right.size()), up, t0, t1));
    EXPECT_NEAR(t0, 0.5f, 1e-6f);
    EXPECT_NEAR(t1, 1.0f, 1e-6f);
    results.releaseData();
}

TEST(zvaiFaceCutterTest, OutOfMemoryAnywhereAnswersFalseAndLeavesNothingBehind)
{
    Face face(SQUARE);
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    // Taking and freeing a block shows where the top of the stack is. After each pass the same
    // request must return the same address, which it does only if every stack block was given
    // back.
    void* probe = stack.allocateBlock(128);
    stack.freeBlock(probe, 128);
    zvMemoryAllocator* saved = &zvMemoryRouter::getInstance().heap();
    const std::vector<zvVector4f> hole = points({{3, 3}, {6, 3}, {6, 6}, {3, 6}});
    const std::vector<zvVector4f> paint = points({{-1, -1}, {5, -1}, {5, 11}, {-1, 11}});
    // The first pass is unlimited and counts what a whole face takes; every shorter allowance fails.
    int needed = -1;
    // After the unlimited pass the allowance restarts at 0 and rises by one, which also avoids
    // adding 1 to the largest int. If a face needs 6 allocations, passes 0 to 5 must fail and pass
    // 6 must succeed and end the loop.
    for (int allowed = 0x7FFFFFFF; allowed >= 0; allowed = allowed == 0x7FFFFFFF ? 0 : allowed + 1)
    {
        SCOPED_TRACE(allowed);
        zvTest::FailingAllocator failing;
        // Swapped in before the cutter and the arrays exist, so that all their blocks come from
        // this allocator. Use no ASSERT until the heap is restored: it would return from the test
        // with the router still pointing at a destroyed local.
        zvMemoryRouter::getInstance().setHeap(&failing);
        int constructed = 0;
        bool ok = true;
        zvaiFaceCutResults results;
        {
            zvTest::MessageCapture capture;
            zvaiAbstractFaceCutter facade(false);
            zvaiAbstractFaceCutter* cutter = &facade;
            // Counted from the first face on: the sweep-line stand-by's construction is not this cutter's.
            constructed = failing.getNumAllocations();
            failing.setAllocationsBeforeFailure(allowed);
            zvArray<zvVector4f> loop;
            zvArray<zvInt32> remap;
            // The call stands to the left of && ok so that it is made even after an earlier
            // failure. The other way round, the first false would skip the rest, and the cutter
            // would not be tried in its half-loaded state.
            ok = cutter->addFaceLoop(*face.m_instance, zvVector4f(0.0f, 0.0f, 1.0f, 0.0f), false, 0,
                                     zvVector4f(1, 1, 1, 1), loop, remap) &&
                 ok;
            ok = cutter->addSilLoop(hole.data(), int(hole.size()), -1) && ok;
            ok = cutter->addSilLoop(paint.data(), int(paint.size()), 4) && ok;
            const bool decomposed = cutter->computeCxDecompOfCutFace(results, loop, remap);
            if (!decomposed)
            {
                EXPECT_EQ(results.m_data, nullptr);
                EXPECT_EQ(results.m_numFaces, 0);
                EXPECT_EQ(results.m_numEdges, 0);
                EXPECT_EQ(results.m_numVertices, 0);
            }
            ok = decomposed && ok;
            // Runs after a failed decomposition too, so releasing empty results has to be
            // harmless.
            results.releaseData();
            loop.clearAndDeallocate();
            remap.clearAndDeallocate();
        }
        // Comes after the inner block, whose cutter, capture and arrays must hand their blocks
        // back to the allocator they came from.
        zvMemoryRouter::getInstance().setHeap(saved);
        void* top = stack.allocateBlock(128);
        stack.freeBlock(top, 128);
        EXPECT_EQ(top, probe) << "the stack blocks came back in order";
        EXPECT_EQ(failing.getNumBlocksInUse(), 0) << "nothing leaks";
        if (needed < 0)
        {
            ASSERT_TRUE(ok);
            // The allocations made while constructing the cutter are subtracted, because the
            // allowance is set only after construction. Both numbers then count from the same
            // point and can be compared below.
            needed = failing.getNumAllocations() - constructed;
            ASSERT_GT(needed, 5);
            continue;
        }
        EXPECT_EQ(ok, allowed >= needed) << "a refused allocation is answered with false";
        if (allowed >= needed)
        {
            break;
        }
    }
}
