// The sweep-line face cutter on whole faces: its pieces checked for shape
// and links, and their areas against a double-precision polygon reference.

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutter.h>
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterOutput.h>
#include <Ai/Internal/Triangulation/zvaiFaceCutter.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include "../FaceCutter/zvaiCutFace.h"

#include <Support/Ai/zvaiReferenceFaceCutter.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace
{
    using zvaiTest::area;
    using zvaiTest::areasOf;
    using zvaiTest::cellOf;
    using zvaiTest::checkPieces;
    using zvaiTest::EDGE_TOLERANCE_CELLS;
    using zvaiTest::Face;
    using zvaiTest::Loop;
    using zvaiTest::P2;
    using zvaiTest::Piece;
    using zvaiTest::Poly;
    using zvaiTest::Summary;

    using zvaiTest::SQUARE;
    const Poly BIG = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};

} // namespace

// No face loop is added, so there is nothing to decompose: the call succeeds, hands on the key
// given to reset and leaves the results without a data block.
TEST(zvaiNewFaceCutterTest, ResetGivesNoCutsAndNoBlock)
{
    zvTest::MessageCapture capture;
    Face face(SQUARE);
    auto cutter = std::make_unique<zvaiNewFaceCutter>();
    cutter->reset(7);
    zvArray<zvVector4f> none;
    zvArray<zvInt32> noRemap;
    EXPECT_TRUE(cutter->computeCxDecompOfCutFace(face.m_results, none, noRemap));
    EXPECT_TRUE(face.m_results.hasNoCuts());
    EXPECT_EQ(face.m_results.m_data, nullptr);
    EXPECT_EQ(face.m_results.m_faceKey, 7u);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(zvaiNewFaceCutterTest, WholeFaceCases)
{
    typedef zvaiTest::WholeFaceRow Row;
    const Poly& inner = zvaiTest::SQUARE_INNER;
    const Poly& cover = zvaiTest::SQUARE_COVER;
    const Poly far = {{20, 20}, {25, 20}, {25, 25}};
    const Poly& leftHalf = zvaiTest::SQUARE_LEFT_HALF;
    const Poly hexagon = {{0, 0}, {4, -1}, {8, 0}, {9, 4}, {4, 8}, {-1, 4}};
    // Each row lists the face, the loops with their material (-1 is a cutter), the number of
    // pieces (-1 leaves it unchecked), the walkable area and the area per material, where -1
    // stands for unpainted. The inner square covers 9 of the 100. In the last row the left half
    // takes 50 for material 2, and the inner square, with 6 of its 9 inside that half, keeps 3 for
    // material 5, so 47 stay unpainted.
    const Row rows[] = {
        {"a cutter missing the face keeps a convex face in one piece", SQUARE, {{far, -1}}, 1, 100, {{-1, 100}}},
        {"a convex hexagon stays one piece", hexagon, {{far, -1}}, 1, area(hexagon), {{-1, area(hexagon)}}},
        {"full cover removes the face", SQUARE, {{cover, -1}}, 0, 0, {}},
        {"a cutter inside leaves a ring", SQUARE, {{inner, -1}}, -1, 91, {{-1, 91}}},
        {"a clockwise cutter inside cuts the same",
         SQUARE,
         {{Poly(inner.rbegin(), inner.rend()), -1}},
         -1,
         91,
         {{-1, 91}}},
        {"a painter over half", SQUARE, {{leftHalf, 9}}, -1, 100, {{-1, 50}, {9, 50}}},
        {"a covering painter paints all", SQUARE, {{cover, 4}}, 1, 100, {{4, 100}}},
        {"two painters over one area paint it once", SQUARE, {{inner, 4}, {inner, 4}}, -1, 100, {{-1, 91}, {4, 9}}},
        {"overlapping cutters stay cut",
         SQUARE,
         {{inner, -1}, {Poly(inner.rbegin(), inner.rend()), -1}},
         -1,
         91,
         {{-1, 91}}},
        {"the first painter wins", SQUARE, {{leftHalf, 2}, {inner, 5}}, -1, 100, {{-1, 50 - 3}, {2, 50}, {5, 3}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        zvTest::MessageCapture capture;
        Face face(row.m_face);
        auto cutter = std::make_unique<zvaiNewFaceCutter>();
        // Loop direction must not matter: the memberships of a cutter and its reverse cancel, so
        // without bringing loops to one direction, the row with two opposite cutters would keep
        // 100 instead of 91.
        ASSERT_TRUE(face.cut(*cutter, row.m_loops));
        // Even a cutter that misses the face gives written-out pieces here, not the "no cuts"
        // state of a bare reset.
        EXPECT_FALSE(face.m_results.hasNoCuts());
        const double cell = cellOf(row.m_face);
        const Summary s = checkPieces(face, cell);
        if (row.m_pieces >= 0)
        {
            EXPECT_EQ(row.m_pieces, s.m_pieces);
        }
        // For a face 10 units wide, the tolerance is about 0.12, wide enough for boundaries that
        // move by a few cells when they are rounded to the grid.
        EXPECT_NEAR(row.m_walkable, s.m_total, 200 * cell);
        for (const auto& [material, a] : row.m_byMaterial)
        {
            // A material without pieces counts as area 0, so a painter that has vanished fails by
            // its full area. Materials the row doesn't list are not looked at here.
            EXPECT_NEAR(a, s.m_byMaterial.count(material) ? s.m_byMaterial.at(material) : 0.0, 200 * cell)
                << "material " << material;
        }
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
}

#if defined(ZV_TEST_HAVE_CLIPPER)
#include <polyclipping/clipper.hpp>

namespace
{
    // The clipper works on integers, so coordinates are scaled to a millionth of a unit, and areas
    // have to be divided by the square of the scale.
    constexpr double CLIPPER_SCALE = 1e6;

    ClipperLib::Path toPath(const Poly& p)
    {
        ClipperLib::Path path;
        for (const P2& q : p)
            path.push_back({ClipperLib::cInt(std::llround(q.x * CLIPPER_SCALE)),
                            ClipperLib::cInt(std::llround(q.y * CLIPPER_SCALE))});
        return path;
    }

    /// Area of subject inside the union of clips (when given) outside every remover.
    double clipperArea(const Poly& subject, const std::vector<Poly>* clips, const std::vector<Poly>& removers)
    {
        ClipperLib::Paths base = {toPath(subject)};
        if (clips)
        {
            // Nonzero filling makes overlapping clips act as their union, so an area under two
            // painters isn't counted twice.
            ClipperLib::Clipper c;
            c.AddPath(toPath(subject), ClipperLib::ptSubject, true);
            for (const Poly& clip : *clips)
                c.AddPath(toPath(clip), ClipperLib::ptClip, true);
            base.clear();
            c.Execute(ClipperLib::ctIntersection, base, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        }
        ClipperLib::Paths out = base;
        // With no removers, the base is measured as it is.
        if (!removers.empty())
        {
            ClipperLib::Clipper c;
            c.AddPaths(base, ClipperLib::ptSubject, true);
            for (const Poly& r : removers)
                c.AddPath(toPath(r), ClipperLib::ptClip, true);
            out.clear();
            c.Execute(ClipperLib::ctDifference, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        }
        // Area is signed, and the clipper gives holes the opposite direction to outlines, so the
        // plain sum already subtracts them.
        double a = 0.0;
        for (const ClipperLib::Path& p : out)
            a += ClipperLib::Area(p);
        return a / (CLIPPER_SCALE * CLIPPER_SCALE);
    }

    double perimeter(const Poly& p)
    {
        double l = 0.0;
        for (size_t i = 0; i < p.size(); ++i)
            l += std::hypot(p[(i + 1) % p.size()].x - p[i].x, p[(i + 1) % p.size()].y - p[i].y);
        return l;
    }

    // Points on a circle taken in order of angle form a convex, counterclockwise polygon. The
    // angles may bunch together, so it can be a sliver and need not contain (cx, cy).
    Poly randomConvex(std::mt19937& rng, double cx, double cy, double r, int n)
    {
        std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
        std::vector<double> angles;
        for (int i = 0; i < n; ++i)
            angles.push_back(angle(rng));
        std::sort(angles.begin(), angles.end());
        Poly p;
        for (double a : angles)
            p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        return p;
    }
} // namespace

namespace
{
    /// A seeded face of 3-12 corners (every fourth one not planar) and its 1, 4 or 16 loops as generators
    /// make them: cutters and painters, along face edges, on face corners, crossing the border. With
    /// anyShape, every third free loop is a star or a pentagram instead of convex.
    struct SeededCase
    {
        // The corners run counterclockwise, and m_heights has one entry for each of them.
        Poly m_face;
        std::vector<double> m_heights;
        std::vector<Loop> m_loops;
    };

    // The star has ten points 36 degrees apart, with every second one pulled in to between 0.35
    // and 0.65 of the radius. The pentagram steps by 144 degrees and crosses itself, winding twice
    // around its middle, which nonzero filling still counts as inside.
    Poly starLoop(std::mt19937& rng, double cx, double cy, double r, bool crossing)
    {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        Poly p;
        const int n = crossing ? 5 : 10;
        for (int i = 0; i < n; ++i)
        {
            // The pentagram visits every second corner of a pentagon; the star alternates radii.
            const double a = 6.283185307179586 * (crossing ? double(2 * i) / 5.0 : double(i) / 10.0);
            const double k = crossing ? 1.0 : (i % 2 ? 0.35 + 0.3 * unit(rng) : 1.0);
            p.push_back({cx + r * k * std::cos(a), cy + r * k * std::sin(a)});
        }
        return p;
    }

    // Answers false for a face too small to use, with out only partly filled. The generator runs
    // on from case to case and a rejected case uses numbers too, so case c can't be rebuilt
    // without running those before it, and a changed draw changes all later cases.
    bool makeSeededCase(std::mt19937& rng, int c, bool anyShape, SeededCase& out)
    {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::uniform_int_distribution<int> faceCorners(3, 12);
        std::uniform_int_distribution<int> loopCorners(4, 16);
        const int loopCounts[] = {1, 4, 16};
        const int nf = faceCorners(rng);
        out.m_face = randomConvex(rng, 0.0, 0.0, 2.0 + 3.0 * unit(rng), nf);
        if (area(out.m_face) < 0.5)
            return false;
        // Heights go by c modulo 4 and loop counts by c modulo 3. These have no common factor, so
        // 12 cases in a row cover each pairing once, unless a face is rejected.
        const bool nonPlanar = c % 4 == 0;
        out.m_heights.clear();
        for (size_t i = 0; i < out.m_face.size(); ++i)
            out.m_heights.push_back(nonPlanar ? 0.2 * unit(rng) : 0.0);
        out.m_loops.clear();
        const Poly& facePoly = out.m_face;
        const int numLoops = loopCounts[c % 3];
        for (int l = 0; l < numLoops; ++l)
        {
            // 0 and 1 give the loops on an edge and on a corner; 2 and 3 both give a free loop, so
            // about half of the loops are free.
            const int kind = int(unit(rng) * 4.0);
            // About three loops in ten are painters, with material 1, 2 or 3. With 16 loops,
            // materials repeat, which is where the two painter orders of expectClipperAreas can
            // differ.
            const int material = unit(rng) < 0.3 ? 1 + int(unit(rng) * 3.0) : -1;
            Poly loop;
            if (kind == 0)
            {
                // Along a face edge: one side on the edge's line.
                const size_t e = size_t(unit(rng) * double(facePoly.size())) % facePoly.size();
                const P2 a = facePoly[e], b = facePoly[(e + 1) % facePoly.size()];
                const double d = 0.3 + unit(rng);
                // (nx, ny) is the left normal of the edge, which points into a counterclockwise
                // face. The rectangle thus lies on the face's side of the edge, between 0.3 and
                // 1.3 deep, with one side exactly on the edge's line.
                const double nx = -(b.y - a.y), ny = b.x - a.x;
                const double len = std::hypot(nx, ny);
                loop = {b, a, {a.x + nx / len * d, a.y + ny / len * d}, {b.x + nx / len * d, b.y + ny / len * d}};
            }
            else if (kind == 1)
            {
                // A corner on a face vertex.
                const P2 v = facePoly[size_t(unit(rng) * double(facePoly.size())) % facePoly.size()];
                loop = {v, {v.x + 1.0, v.y + 0.2}, {v.x + 0.6, v.y + 1.1}, {v.x - 0.3, v.y + 0.7}};
            }
            else
            {
                const double r = 0.3 + 1.5 * unit(rng);
                const double cx = 5.0 * (unit(rng) - 0.5), cy = 5.0 * (unit(rng) - 0.5);
                // The index l counts all loops, so a case with a single loop never has a star: it
                // takes at least l = 2.
                loop = anyShape && l % 3 == 2 ? starLoop(rng, cx, cy, r, unit(rng) < 0.5)
                                              : randomConvex(rng, cx, cy, r, loopCorners(rng));
            }
            // The edge rectangle is listed clockwise, for one. Reversing such loops makes all of a
            // case's loops counterclockwise.
            if (area(loop) < 0)
                loop = Poly(loop.rbegin(), loop.rend());
            out.m_loops.push_back({loop, material});
        }
        return true;
    }

    /// Walkable and per-material area (the first painter over an area wins) against the clipper's, within
    /// cells times the loop length inside the face plus the face's perimeter.
    /// materialOrder: the painter whose material was seen first wins (the triangulating cutter), else the
    /// first painter listed.
    void expectClipperAreas(const SeededCase& sc, const Summary& s, double cells, const char* who,
                            bool materialOrder = false, double materialCells = 0.0)
    {
        // Moving a boundary sideways by d changes an area by about d times the boundary's length.
        // The tolerance therefore grows with the face's perimeter and with the part of each loop
        // inside the face; what lies outside can't change the result.
        double length = perimeter(sc.m_face);
        std::vector<Poly> cutters;
        for (const Loop& l : sc.m_loops)
        {
            length += perimeter(zvaiTest::intersect(l.m_points, sc.m_face));
            if (l.m_material == -1)
                cutters.push_back(l.m_points);
        }
        const double tolerance = cells * length;
        EXPECT_NEAR(clipperArea(sc.m_face, ZV_NULL, cutters), s.m_total, tolerance) << who;
        // Starts with all cutters, wherever they stand in the list, because a cut area is lost to
        // each painter. Painters are added once measured, so later ones get only what is left.
        std::vector<Poly> earlier = cutters;
        std::map<int, double> painted;
        // The materials in order of first appearance. For loops 2, 1, 2 this is 2, 1, and with
        // materialOrder both loops of material 2 come before the loop of material 1.
        std::vector<int> order;
        for (const Loop& l : sc.m_loops)
        {
            if (l.m_material != -1 && std::find(order.begin(), order.end(), l.m_material) == order.end())
                order.push_back(l.m_material);
        }
        for (const Loop& l : sc.m_loops)
        {
            if (l.m_material == -1 || materialOrder)
                continue;
            const std::vector<Poly> clip = {l.m_points};
            // Several loops may share a material, so their shares add up. With materialOrder the
            // loops of one material are measured as a single union instead, and one assignment is
            // enough.
            painted[l.m_material] += clipperArea(sc.m_face, &clip, earlier);
            earlier.push_back(l.m_points);
        }
        for (size_t k = 0; k < order.size() && materialOrder; ++k)
        {
            std::vector<Poly> clip;
            for (const Loop& l : sc.m_loops)
                if (l.m_material == order[k])
                    clip.push_back(l.m_points);
            painted[order[k]] = clipperArea(sc.m_face, &clip, earlier);
            earlier.insert(earlier.end(), clip.begin(), clip.end());
        }
        // A materialCells of 0 means that materials get the same tolerance as the walkable total.
        const double materialTolerance = (materialCells > 0.0 ? materialCells : cells) * length;
        for (const auto& [material, a] : painted)
        {
            EXPECT_NEAR(a, s.m_byMaterial.count(material) ? s.m_byMaterial.at(material) : 0.0, materialTolerance)
                << who << ", material " << material;
        }
    }

    /// Every output vertex on the face, within the given distance.
    void expectVerticesOnFace(const Face& face, double tolerance)
    {
        const Poly& facePoly = face.m_corners;
        const zvVector4f* v = face.m_results.getVertices();
        for (int i = 0; i < face.m_results.m_numVertices; ++i)
        {
            const P2 q = {v[i].getComponent(0), v[i].getComponent(1)};
            for (size_t k = 0; k < facePoly.size(); ++k)
            {
                const P2 a = facePoly[k], b = facePoly[(k + 1) % facePoly.size()];
                // The signed distance from the edge's line, positive on the left. For a convex,
                // counterclockwise face, a point is inside when no edge gives a negative value.
                // Only x and y are used, so heights don't matter.
                const double d =
                    ((b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x)) / std::hypot(b.x - a.x, b.y - a.y);
                EXPECT_GE(d, -tolerance) << "vertex " << i << " off face edge " << k;
            }
        }
    }

    /// The triangulating cutter's cell: the face's box grown by the fixture's margin of 1 on each side.
    double triangulatorCellOf(const Poly& face)
    {
        // The box is (w + 2) / 32765 per cell, while cellOf is w / 16383, which the factor
        // converts. A width of 10 gives 12 / 32765, about 0.00037.
        return cellOf(face) * 16383.0 / 32765.0 + 2.0 / 32765.0;
    }
} // namespace

TEST(zvaiNewFaceCutterTest, SeededFacesAgreeWithThePolygonClipperAndTheReferenceOnWalkableAndPaintedArea)
{
    std::mt19937 rng(197);
    int cases = 0;
    SeededCase sc;
    for (int c = 0; c < 240; ++c)
    {
        SCOPED_TRACE(c);
        if (!makeSeededCase(rng, c, false, sc))
            continue;
        Face face(sc.m_face, 0, 0, 0, sc.m_heights);
        // Stays active over all three cutters below, so a message from the reference or the
        // triangulating cutter fails the case as well.
        zvTest::MessageCapture capture;
        // The double-precision reference and the triangulating cutter are further opinions; their pieces
        // may be laid out otherwise.
        auto reference = std::make_unique<zvaiReferenceFaceCutter>(true);
        // The three cutters write to the same face.m_results, so each result is checked before the
        // next cut.
        ASSERT_TRUE(face.cut(*reference, sc.m_loops));
        expectClipperAreas(sc, areasOf(face.m_results, sc.m_face), 3.0 * cellOf(sc.m_face), "reference");
        auto triangulating = std::make_unique<zvaiFaceCutter>();
        ASSERT_TRUE(face.cut(*triangulating, sc.m_loops));
        const double triangulatorCell = triangulatorCellOf(sc.m_face);
        expectClipperAreas(sc, checkPieces(face, 2.0 * triangulatorCell, false), 2.0 * triangulatorCell,
                           "triangulating", true);
        auto cutter = std::make_unique<zvaiNewFaceCutter>();
        ASSERT_TRUE(face.cut(*cutter, sc.m_loops));
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        const double cell = cellOf(sc.m_face);
        expectClipperAreas(sc, checkPieces(face, cell), 3.0 * cell, "sweep-line");
        expectVerticesOnFace(face, EDGE_TOLERANCE_CELLS * cell);
        ++cases;
    }
    // Rejected faces are skipped silently; this makes sure that enough of the 240 cases were
    // really compared.
    EXPECT_GT(cases, 150);
}

// Only the triangulating cutter can be held to these shapes. The sweep-line cutter replaces a
// silhouette by its convex hull, which would fill the notches of a star.
TEST(zvaiNewFaceCutterTest, TheTriangulatingCutterAgreesWithTheClipperOnStarsAndPentagramsToo)
{
    std::mt19937 rng(198);
    int cases = 0;
    SeededCase sc;
    for (int c = 0; c < 240; ++c)
    {
        SCOPED_TRACE(c);
        if (!makeSeededCase(rng, c, true, sc))
            continue;
        Face face(sc.m_face, 0, 0, 0, sc.m_heights);
        zvTest::MessageCapture capture;
        auto cutter = std::make_unique<zvaiFaceCutter>();
        ASSERT_TRUE(face.cut(*cutter, sc.m_loops));
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        const double cell = triangulatorCellOf(sc.m_face);
        // A crossing whose neighbouring triangles are too thin to hold the rounded point is moved along
        // the crossed edge by the triangulator (seed 7: about 250 cells); the painter's share next to it
        // moves with it, the walkable total does not.
        expectClipperAreas(sc, checkPieces(face, 2.0 * cell, false), 2.0 * cell, "triangulating", true, 8.0 * cell);
        expectVerticesOnFace(face, 2.0 * cell);
        ++cases;
    }
    EXPECT_GT(cases, 150);
}
TEST(zvaiNewFaceCutterTest, EdgeOnFacesKeepWhatTheClipperKeepsOfTheirSegment)
{
    // A wall face standing on the segment a..b: the pieces are the segment's parts outside the cutters,
    // as the clipper's difference of the segment taken as an open path leaves them.
    std::mt19937 rng(1984);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const zvVector4f up(0.0f, 0.0f, 1.0f, 0.0f);
    int cases = 0;
    for (int c = 0; c < 200; ++c)
    {
        SCOPED_TRACE(c);
        const P2 a = {8.0 * (unit(rng) - 0.5), 8.0 * (unit(rng) - 0.5)};
        const P2 b = {a.x + 6.0 * (unit(rng) - 0.5), a.y + 6.0 * (unit(rng) - 0.5)};
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (length < 0.5)
            continue;
        // The wall is 2 high and its lower side is added first, so edges 0 and 1 start at a and b.
        // Seen along up it has no area, only this segment.
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::addPolygon(*mesh,
                             {zvVector4f(float(a.x), float(a.y), 0, 0), zvVector4f(float(b.x), float(b.y), 0, 0),
                              zvVector4f(float(b.x), float(b.y), 2, 0), zvVector4f(float(a.x), float(a.y), 2, 0)});
        zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
        instance->tempInit(mesh);
        // The face's own float corners, which both sides measure from.
        const zvVector4f& fa = mesh->m_vertices[mesh->m_edges[0].m_a];
        const zvVector4f& fb = mesh->m_vertices[mesh->m_edges[1].m_a];
        const P2 pa = {fa.getComponent(0), fa.getComponent(1)}, pb = {fb.getComponent(0), fb.getComponent(1)};
        auto cutter = std::make_unique<zvaiFaceCutter>();
        zvArray<zvVector4f> loop;
        zvArray<zvInt32> remap;
        // Has to come before the silhouettes and the decomposition: it sets the cutter up for this
        // face and fills loop and remap, which computeCxDecompOfCutFace gets back below.
        ASSERT_TRUE(cutter->addFaceLoop(*instance, up, false, 0, zvVector4f(1, 1, 1, 1), loop, remap));
        ASSERT_TRUE(cutter->isDegenerate());
        std::vector<Poly> cutters;
        const int numCutters = 1 + int(unit(rng) * 5.0);
        for (int l = 0; l < numCutters; ++l)
        {
            const double t = unit(rng);
            // Centres lie within 0.5 in x and y of a random point of the segment and radii run
            // from 0.2 to 1, so cutters may miss the wall, split it or cover one of its ends.
            cutters.push_back(randomConvex(rng, a.x + t * (b.x - a.x) + unit(rng) - 0.5,
                                           a.y + t * (b.y - a.y) + unit(rng) - 0.5, 0.2 + 0.8 * unit(rng),
                                           4 + int(unit(rng) * 8.0)));
            std::vector<zvVector4f> v;
            for (const P2& q : cutters.back())
                v.push_back(zvVector4f(float(q.x), float(q.y), 1.0f, 0.0f));
            ASSERT_TRUE(cutter->addSilLoop(v.data(), int(v.size()), -1));
        }
        zvaiFaceCutResults results;
        ASSERT_TRUE(cutter->computeCxDecompOfCutFace(results, loop, remap));
        // The kept parts as distances from the face's first corner.
        std::vector<std::pair<double, double>> kit;
        const zvVector4f* vertices = results.getVertices();
        auto along = [&](const zvVector4f& q)
        { return std::hypot(q.getComponent(0) - pa.x, q.getComponent(1) - pa.y); };
        // The parts aren't sorted, though the clipper's are, and the two lists are compared by
        // index. The test thus also requires the cutter to list its pieces from the first corner
        // onward, each with its nearer end first.
        for (const Piece& p : zvaiTest::readPieces(results))
            kit.push_back({along(vertices[p.m_vertices[0]]), along(vertices[p.m_vertices[1]])});
        ClipperLib::Clipper clipper;
        // The false marks the path as open, so the segment isn't closed into an area. The clipper
        // hands out open results only through a PolyTree, which is why no plain path list is used
        // here.
        clipper.AddPath(toPath({pa, pb}), ClipperLib::ptSubject, false);
        for (const Poly& q : cutters)
            clipper.AddPath(toPath(q), ClipperLib::ptClip, true);
        ClipperLib::PolyTree tree;
        clipper.Execute(ClipperLib::ctDifference, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        ClipperLib::Paths open;
        ClipperLib::OpenPathsFromPolyTree(tree, open);
        std::vector<std::pair<double, double>> peer;
        for (const ClipperLib::Path& path : open)
        {
            // An open path may come back in either direction, so its ends are put in order by
            // distance.
            double lo = 1e300, hi = -1e300;
            for (const ClipperLib::IntPoint& q : path)
            {
                const double d = std::hypot(double(q.X) / CLIPPER_SCALE - pa.x, double(q.Y) / CLIPPER_SCALE - pa.y);
                lo = std::min(lo, d), hi = std::max(hi, d);
            }
            // Drops parts that are mere rounding leftovers, which would otherwise upset the count
            // of pieces.
            if (hi - lo > 1e-5)
                peer.push_back({lo, hi});
        }
        std::sort(peer.begin(), peer.end());
        ASSERT_EQ(kit.size(), peer.size());
        for (size_t k = 0; k < kit.size(); ++k)
        {
            // The clipper rounds to a micrometre; the cutter clips in single precision, where a silhouette
            // edge meeting the segment at a shallow angle moves the end by up to about 1e-5 m.
            EXPECT_NEAR(kit[k].first, peer[k].first, 2e-5) << k;
            EXPECT_NEAR(kit[k].second, peer[k].second, 2e-5) << k;
        }
        // The results block and the arrays outlive the cutter's call and are freed by hand in each
        // round; the instance goes before the mesh it was set up on.
        results.releaseData();
        loop.clearAndDeallocate();
        remap.clearAndDeallocate();
        instance->removeReference();
        mesh->removeReference();
        ++cases;
    }
    EXPECT_GT(cases, 150);
}

#else
// The three tests keep their names without the library, so a run lists them as skipped instead of
// leaving them out.
TEST(zvaiNewFaceCutterTest, SeededFacesAgreeWithThePolygonClipperAndTheReferenceOnWalkableAndPaintedArea)
{
    GTEST_SKIP() << "libpolyclipping-dev is not installed";
}
TEST(zvaiNewFaceCutterTest, TheTriangulatingCutterAgreesWithTheClipperOnStarsAndPentagramsToo)
{
    GTEST_SKIP() << "libpolyclipping-dev is not installed";
}
TEST(zvaiNewFaceCutterTest, EdgeOnFacesKeepWhatTheClipperKeepsOfTheirSegment)
{
    GTEST_SKIP() << "libpolyclipping-dev is not installed";
}
#endif

TEST(zvaiNewFaceCutterTest, AFaceWithANonFiniteCornerIsLeftUncut)
{
    zvTest::MessageCapture capture;
    Face face({{0, 0}, {10, 0}, {std::numeric_limits<double>::quiet_NaN(), 10}, {0, 10}});
    auto cutter = std::make_unique<zvaiNewFaceCutter>();
    // The cut still answers true for this face. The "no cuts" state and the message are what tell
    // a caller that the cutter inside the face had no effect.
    ASSERT_TRUE(face.cut(*cutter, {{{{1, 1}, {2, 1}, {2, 2}}, -1}}));
    EXPECT_TRUE(face.m_results.hasNoCuts());
    EXPECT_TRUE(capture.contains("non-finite"));
}

TEST(zvaiNewFaceCutterTest, PlaneFittingFollowsTheFaceFan)
{
    const zvVector4f up(0, 0, 1, 0);
    // A square with one corner raised: the centre takes the centroid's height, an edge point its edge's.
    const zvVector4f face[] = {zvVector4f(0, 0, 0, 0), zvVector4f(4, 0, 0, 0), zvVector4f(4, 4, 4, 0),
                               zvVector4f(0, 4, 0, 0)};
    // The corner heights are 0, 0, 4 and 0, so the centroid is at 1, while a split along a
    // diagonal would give 0 or 2 there. (4, 2) is halfway up the edge from 0 to 4 and gets 2, and
    // (2, 0) is on a flat edge and gets 0. The heights the points come with are overwritten.
    zvVector4f points[] = {zvVector4f(2, 2, 9, 0), zvVector4f(4, 2, -3, 0), zvVector4f(2, 0, 5, 0),
                           zvVector4f(3, 3, 0, 0)};
    {
        zvTest::MessageCapture capture;
        zvaiNewFaceCutterUtil::fitPlanes(up, face, 4, points, 4);
        EXPECT_FLOAT_EQ(1.0f, points[0].getComponent(2));
        EXPECT_FLOAT_EQ(2.0f, points[1].getComponent(2));
        EXPECT_FLOAT_EQ(0.0f, points[2].getComponent(2));
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
    {
        // Flat: every point ends in the plane.
        const zvVector4f flat[] = {zvVector4f(0, 0, 2, 0), zvVector4f(4, 0, 2, 0), zvVector4f(5, 3, 2, 0),
                                   zvVector4f(1, 5, 2, 0), zvVector4f(-1, 2, 2, 0)};
        // The points start below, above and off the plane, so a height that was merely kept would
        // show.
        zvVector4f p[] = {zvVector4f(1, 1, 0, 0), zvVector4f(4, 3, 7, 0), zvVector4f(0, 2, -1, 0)};
        zvaiNewFaceCutterUtil::fitPlanes(up, flat, 5, p, 3);
        for (const zvVector4f& q : p)
            EXPECT_FLOAT_EQ(2.0f, q.getComponent(2));
    }
    {
        // A point at the centroid lies on every ray of the fan: any sector fits it, silently.
        zvTest::MessageCapture capture;
        zvVector4f centre[] = {zvVector4f(2, 2, 0, 0)};
        zvaiNewFaceCutterUtil::fitPlanes(up, face, 4, centre, 1);
        EXPECT_FLOAT_EQ(1.0f, centre[0].getComponent(2));
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
}

TEST(zvaiNewFaceCutterTest, AClimbingFaceIsCutInItsOwnPlane)
{
    zvTest::MessageCapture capture;
    // The face on the plane z = y (tilted 45 degrees about x).
    Face face(SQUARE, 0, 1, 0);
    auto cutter = std::make_unique<zvaiNewFaceCutter>();
    zvArray<zvVector4f> loop;
    zvArray<zvInt32> remap;
    const zvVector4f up(0, 0, 1, 0);
    // With true as the third argument, the cutter takes the face's own normal as its up vector in
    // place of the one passed in, as the next checks show.
    ASSERT_TRUE(cutter->addFaceLoop(*face.m_instance, up, true, 0, up, loop, remap));
    // The plane z = y has the normal (0, -1, 1), and scaling it to unit length gives components of
    // about 0.707.
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(0.0f, cutter->getUp().getComponent(0), 1e-6f);
    EXPECT_NEAR(-h, cutter->getUp().getComponent(1), 1e-5f);
    EXPECT_NEAR(h, cutter->getUp().getComponent(2), 1e-5f);
    // A cutter square in the face's plane.
    const zvVector4f box[] = {zvVector4f(3, 3, 3, 0), zvVector4f(6, 3, 3, 0), zvVector4f(6, 6, 6, 0),
                              zvVector4f(3, 6, 6, 0)};
    ASSERT_TRUE(cutter->addSilLoop(box, 4, -1));
    ASSERT_TRUE(cutter->computeCxDecompOfCutFace(face.m_results, loop, remap));
    const zvVector4f* v = face.m_results.getVertices();
    ASSERT_GT(face.m_results.m_numVertices, 4);
    double total = 0.0;
    for (const Piece& p : zvaiTest::readPieces(face.m_results))
    {
        Poly poly;
        for (int i : p.m_vertices)
            poly.push_back({v[i].getComponent(0), v[i].getComponent(1)});
        // Only x and y go in, so this is the area seen from above: 100 for the face and 9 for the
        // cutter. Measured in the tilted plane, both would be larger by a factor of about 1.414.
        total += area(poly);
    }
    EXPECT_NEAR(100.0 - 9.0, total, 0.05) << "the projected ring";
    for (int i = 0; i < face.m_results.m_numVertices; ++i)
    {
        // The vertices must be brought back from the cutter's grid to the tilted plane, where z
        // equals y.
        EXPECT_NEAR(v[i].getComponent(1), v[i].getComponent(2), 1e-3) << "on the face's plane";
    }
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    loop.clearAndDeallocate();
}

TEST(zvaiNewFaceCutterTest, AdversarialInputsPassTheCuttersOwnChecksSilently)
{
    // A 16 x 16 face maps a world unit to 1024 grid cells, so world points land on grid points.
    const Poly face = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    struct Row
    {
        const char* m_name;
        std::vector<Loop> m_loops;
        double m_walkable;
    };
    // The removed area counts overlaps once. In the first row, 24 and 16 share 8, which leaves 32;
    // in the second, the triangle has a base of 6 and a height of 4, so 12. The last row's two
    // triangles come to about 1.5 each, their tips about one cell from the border. A walkable area
    // of -1 means that only the shape checks and the silence count.
    const Row rows[] = {
        {"collinear overlapping edges of two loops",
         {{{{2, 2}, {8, 2}, {8, 6}, {2, 6}}, -1}, {{{4, 2}, {12, 2}, {12, 4}, {4, 4}}, -1}},
         256 - 32},
        {"a vertex on another loop's edge",
         {{{{2, 2}, {8, 2}, {8, 8}, {2, 8}}, -1}, {{{8, 4}, {12, 1}, {12, 7}}, -1}},
         256 - 36 - 12},
        {"a loop edge along the face border", {{{{4, 0}, {8, 0}, {8, 3}, {4, 3}}, -1}}, 256 - 12},
        {"loops meeting at a vertex",
         {{{{2, 2}, {6, 2}, {6, 6}, {2, 6}}, -1}, {{{6, 6}, {10, 6}, {10, 10}, {6, 10}}, -1}},
         256 - 32},
        {"crossings rounded near a third edge",
         {{{{1, 1}, {9.3, 2.7}, {5.1, 9.9}}, -1},
          {{{2.2, 8.1}, {9.9, 1.3}, {11.7, 6.6}}, -1},
          {{{3.3, 3.3}, {12.9, 4.1}, {7.7, 12.2}}, 5}},
         -1},
        {"walls stopped on the face border",
         {{{{13, 7}, {15.999, 7.5}, {13, 8}}, -1}, {{{7, 13}, {7.5, 15.999}, {8, 13}}, -1}},
         256 - 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        zvTest::MessageCapture capture;
        Face f(face);
        auto cutter = std::make_unique<zvaiNewFaceCutter>();
        ASSERT_TRUE(f.cut(*cutter, row.m_loops));
        const double cell = cellOf(face);
        const Summary s = checkPieces(f, cell);
        if (row.m_walkable >= 0)
        {
            // Much tighter than in the tests above, since these corners fall on grid points or
            // very near them.
            EXPECT_NEAR(row.m_walkable, s.m_total, 0.01);
        }
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
}

TEST(zvaiNewFaceCutterTest, AResultsBlockThatCannotBeHadAnswersFalse)
{
    Face face(SQUARE);
    auto cutter = std::make_unique<zvaiNewFaceCutter>();
    const std::vector<Loop> loops = {{{{3, 3}, {6, 3}, {6, 6}, {3, 6}}, -1}};
    ASSERT_TRUE(face.cut(*cutter, loops));
    // The first cut is made to learn the block's size. The same face and loops ask for the same
    // size again, which lets the allocator below refuse just that request.
    const int size = face.m_results.m_dataSize;
    ASSERT_GT(size, 0);
    zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), size);
    {
        // The face and cutter already exist, so the refusing heap is in place only during the
        // second cut and is gone again before the results are checked.
        zvTest::ScopedHeap scoped(refusing);
        EXPECT_FALSE(face.cut(*cutter, loops));
    }
    // Shows that the failure came from the refused block and that the request wasn't repeated. The
    // results must not keep a pointer to the first cut's data either.
    EXPECT_EQ(1, refusing.m_refused);
    EXPECT_EQ(face.m_results.m_data, nullptr);
}
