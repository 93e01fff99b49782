/*
 * Exercises the conversion of triangle meshes into edge geometries, where neighbouring triangles
 * in one plane and with one material become a single face without inner edges. The table test
 * states how many edges each resulting face must have, and two further tests cover the face order
 * and triangles that cannot be used. The last test builds random flat regions from grid cells and
 * turns the converter's faces back into closed loops. It then compares those loops with the cells
 * through a polygon clipper, an independent judge of the shape; without that library the test is
 * skipped.
 */
#include <Ai/Internal/Boolean/GeometryToEdgeGeometryConverter/zvaiGeometryToEdgeGeometryConverter.h>
#include <Ai/Internal/Boolean/zvaiFaceEdges.h>

#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#if defined(ZV_TEST_HAVE_CLIPPER)
#include <polyclipping/clipper.hpp>
#endif

namespace
{
    typedef zvaiEdgeGeometry EG;
    typedef zvaiGeometryToEdgeGeometryConverter Converter;

    struct Tri
    {
        int a, b, c, material;
    };

    // Indices are passed on unchecked, which lets a test supply triangles that point outside the
    // vertex array.
    void makeGeometry(zvGeometry& g, const std::vector<zvVector4f>& vertices, const std::vector<Tri>& tris)
    {
        g.clear();
        for (const zvVector4f& v : vertices)
        {
            g.m_vertices.pushBack(v);
        }
        for (const Tri& t : tris)
        {
            zvGeometry::Triangle tri;
            tri.set(t.a, t.b, t.c, t.material);
            g.m_triangles.pushBack(tri);
        }
    }

    // A plain scan over the edges, so the expected counts do not depend on the face index class.
    int countFaceEdges(const EG& g, zvUint32 face)
    {
        int n = 0;
        for (const EG::Edge& e : g.m_edges)
        {
            n += e.m_face == face ? 1 : 0;
        }
        return n;
    }

    const std::vector<zvVector4f> s_square = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0),
                                              zvVector4f(0, 1, 0)};
} // namespace

TEST(zvaiGeometryToEdgeGeometryConverter, GroupsTrianglesIntoFaces)
{
    const std::vector<zvVector4f> tetra = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0),
                                           zvVector4f(0, 0, 1)};
    struct Case
    {
        const char* name;
        std::vector<zvVector4f> vertices;
        std::vector<Tri> tris;
        bool ignoreMaterials;
        std::vector<int> edgesPerFace; // faces 1..
    };
    // The two fold entries lift one corner by 0.0019 and 0.0021 and so bracket the tolerance: the
    // first gives one face of four edges, the second two faces of three. In "same winding" the
    // second and third triangles are the same one with rotated indices, so 0->2 is used twice in
    // one direction and none of the three are merged.
    const std::vector<Case> cases = {
        {"flat square, one material", s_square, {{0, 1, 2, 3}, {0, 2, 3, 3}}, false, {4}},
        {"flat square, two materials", s_square, {{0, 1, 2, 3}, {0, 2, 3, 4}}, false, {3, 3}},
        {"two materials ignored", s_square, {{0, 1, 2, 3}, {0, 2, 3, 4}}, true, {4}},
        {"fold just inside the tolerance",
         {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0), zvVector4f(0, 1, 0.0019f)},
         {{0, 1, 2, 0}, {0, 2, 3, 0}},
         false,
         {4}},
        {"fold beyond the tolerance",
         {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0), zvVector4f(0, 1, 0.0021f)},
         {{0, 1, 2, 0}, {0, 2, 3, 0}},
         false,
         {3, 3}},
        {"tetrahedron", tetra, {{0, 2, 1, 0}, {0, 1, 3, 0}, {1, 2, 3, 0}, {0, 3, 2, 0}}, false, {3, 3, 3, 3}},
        // Same winding across the shared edge 0->2: never merged, both keep it.
        {"same winding", s_square, {{0, 1, 2, 0}, {0, 2, 3, 0}, {3, 0, 2, 0}}, false, {3, 3, 3}},
        // Opposite windings over the same three edges: the merged boundary is empty, so all six stay.
        {"closed flat pair", s_square, {{0, 1, 2, 0}, {0, 2, 1, 0}}, false, {6}},
        {"no triangles", s_square, {}, false, {}},
    };
    // One converter runs through all entries, so state left over from one mesh would show in the
    // next.
    Converter converter;
    for (const Case& c : cases)
    {
        zvGeometry g;
        makeGeometry(g, c.vertices, c.tris);
        // The switch keeps its value between conversions, so it is set for each entry.
        converter.m_ignoreMaterials = c.ignoreMaterials;
        EG out;
        ASSERT_TRUE(converter.convert(g, EG::FLAGS_INPUT_GEOMETRY, out).isSuccess()) << c.name;
        // One more than listed, for the zero face.
        ASSERT_EQ(out.getNumFaces(), int(c.edgesPerFace.size()) + 1) << c.name;
        // The vertex array keeps its size, even in the entry without triangles, where no edge uses
        // it.
        EXPECT_EQ(out.getNumVertices(), int(c.vertices.size())) << c.name;
        EXPECT_EQ(out.m_faces[0].m_flags, EG::FLAGS_NONE) << c.name;
        for (int f = 1; f < out.getNumFaces(); f++)
        {
            EXPECT_EQ(countFaceEdges(out, zvUint32(f)), c.edgesPerFace[f - 1]) << c.name << " face " << f;
            EXPECT_EQ(out.m_faces[f].m_faceIndex, zvUint32(f)) << c.name;
            EXPECT_EQ(out.m_faces[f].m_flags, EG::FLAGS_INPUT_GEOMETRY) << c.name;
        }
        EXPECT_TRUE(out.checkConsistency().isSuccess()) << c.name;
    }
    // The flat square keeps no diagonal.
    zvGeometry g;
    makeGeometry(g, s_square, {{0, 1, 2, 3}, {0, 2, 3, 3}});
    converter.m_ignoreMaterials = false;
    EG out;
    ASSERT_TRUE(converter.convert(g, EG::FLAGS_INPUT_GEOMETRY, out).isSuccess());
    // The lookup respects direction, so both have to fail before the diagonal counts as gone.
    EXPECT_EQ(out.findEdge(0, 2), -1);
    EXPECT_EQ(out.findEdge(2, 0), -1);
    EXPECT_EQ(out.m_faces[1].m_data, 3u);
}

TEST(zvaiGeometryToEdgeGeometryConverter, SeedsAreTheLargestTrianglesAndGiveTheirMaterial)
{
    // A large triangle of material 7 and a small one of material 9 in different planes.
    const std::vector<zvVector4f> v = {zvVector4f(0, 0, 0), zvVector4f(0.1f, 0, 0), zvVector4f(0, 0.1f, 0),
                                       zvVector4f(5, 5, 5), zvVector4f(9, 5, 5),    zvVector4f(5, 9, 5)};
    zvGeometry g;
    // The small triangle comes first in the input and has an area of 0.005 against 8 for the large
    // one, so input order and size order differ.
    makeGeometry(g, v, {{0, 1, 2, 9}, {3, 4, 5, 7}});
    Converter converter;
    EG out;
    ASSERT_TRUE(converter.convert(g, EG::FLAGS_CARVER, out).isSuccess());
    ASSERT_EQ(out.getNumFaces(), 3);
    // The large triangle was second in the input but gives face 1, so faces are numbered by seed
    // size and not by input position.
    EXPECT_EQ(out.m_faces[1].m_data, 7u);
    EXPECT_EQ(out.m_faces[2].m_data, 9u);
    EXPECT_EQ(out.m_edges[0].m_face, 1u);
    EXPECT_EQ(out.m_edges[0].m_a, 5u); // (i2 -> i0) first
    EXPECT_EQ(out.m_faces[2].m_flags, EG::FLAGS_CARVER);
}

TEST(zvaiGeometryToEdgeGeometryConverter, BadTrianglesAreReportedOnceAndSkipped)
{
    std::vector<zvVector4f> v = s_square;
    v.push_back(zvVector4f(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    zvGeometry g;
    // Two good triangles are followed by three bad ones: index 7 with just five vertices, a
    // negative index, and a use of vertex 4, whose x is not a number.
    makeGeometry(g, v, {{0, 1, 2, 0}, {0, 2, 3, 0}, {0, 1, 7, 0}, {-1, 1, 2, 0}, {0, 4, 1, 0}});
    zvTest::MessageCapture capture;
    Converter converter;
    EG out;
    ASSERT_TRUE(converter.convert(g, EG::FLAGS_INPUT_GEOMETRY, out).isSuccess());
    // Three triangles are dropped but the message appears once for the whole conversion.
    EXPECT_EQ(capture.count("left out of the edge geometry"), 1);
    // The two good triangles still merge into the square: the zero face and one face with four
    // edges.
    ASSERT_EQ(out.getNumFaces(), 2);
    EXPECT_EQ(out.getNumEdges(), 4);
    EXPECT_TRUE(out.checkConsistency().isSuccess());
}

#if defined(ZV_TEST_HAVE_CLIPPER)
namespace
{
    /// A random set of grid cells without diagonal-only contacts (so every
    /// boundary vertex has one way out), triangulated counter-clockwise.
    struct CellRegion
    {
        int n;
        // Stored row by row: cell (x, y) is at y * n + x.
        std::vector<char> cells;
        // A position outside the grid reads as empty, so callers can look at neighbours without
        // treating the border separately.
        bool at(int x, int y) const { return x >= 0 && y >= 0 && x < n && y < n && cells[y * n + x]; }
    };

    // Fills about 55 in 100 cells, then repairs blocks of two by two whose filled cells touch at a
    // corner alone. Without the repair a boundary vertex there would have two outgoing edges, and
    // walking a loop through it would be ambiguous.
    CellRegion randomRegion(std::mt19937& rng, int n)
    {
        CellRegion r{n, std::vector<char>(size_t(n * n), 0)};
        for (char& c : r.cells)
        {
            c = (rng() % 100) < 55 ? 1 : 0;
        }
        // Filling a block can create a new corner contact with cells the sweep has already passed,
        // so sweeps repeat until one changes nothing. This ends because cells are filled and never
        // emptied.
        for (bool changed = true; changed;)
        {
            changed = false;
            for (int y = 0; y + 1 < n; y++)
            {
                for (int x = 0; x + 1 < n; x++)
                {
                    const bool a = r.at(x, y), b = r.at(x + 1, y), c = r.at(x, y + 1), d = r.at(x + 1, y + 1);
                    if ((a && d && !b && !c) || (b && c && !a && !d))
                    {
                        // Filling the whole block joins the two cells by edges.
                        r.cells[y * n + x] = r.cells[y * n + x + 1] = 1;
                        r.cells[(y + 1) * n + x] = r.cells[(y + 1) * n + x + 1] = 1;
                        changed = true;
                    }
                }
            }
        }
        return r;
    }

    // Counts groups of filled cells by flood fill over the four side neighbours. Corner contacts
    // do not join cells, just as triangles merge across a shared edge and not at a shared vertex.
    int countComponents(const CellRegion& r)
    {
        std::vector<int> seen(r.cells.size(), 0);
        int count = 0;
        for (int s = 0; s < int(r.cells.size()); s++)
        {
            if (!r.cells[s] || seen[s])
            {
                continue;
            }
            count++;
            std::vector<int> stack = {s};
            // A cell is marked when it is pushed, not when it is popped, so it enters the stack
            // once.
            seen[s] = 1;
            while (!stack.empty())
            {
                const int c = stack.back();
                stack.pop_back();
                const int x = c % r.n, y = c / r.n;
                const int nx[4] = {x + 1, x - 1, x, x};
                const int ny[4] = {y, y, y + 1, y - 1};
                for (int k = 0; k < 4; k++)
                {
                    // The bounds test in at comes first and keeps the index into seen within
                    // range.
                    if (r.at(nx[k], ny[k]) && !seen[ny[k] * r.n + nx[k]])
                    {
                        seen[ny[k] * r.n + nx[k]] = 1;
                        stack.push_back(ny[k] * r.n + nx[k]);
                    }
                }
            }
        }
        return count;
    }

    // Areas are signed: in clipper output a hole runs opposite to its outline and is subtracted. A
    // ring of 3 by 3 cells with an empty centre gives 9 - 1 = 8.
    double pathsArea(const ClipperLib::Paths& paths)
    {
        double a = 0;
        for (const ClipperLib::Path& p : paths)
        {
            a += ClipperLib::Area(p);
        }
        return a;
    }
} // namespace

TEST(zvaiGeometryToEdgeGeometryConverter, FlatRegionsMatchAPolygonClipper)
{
    std::mt19937 rng(159);
    Converter converter;
    for (int round = 0; round < 40; round++)
    {
        const int n = 3 + int(rng() % 10);
        const CellRegion region = randomRegion(rng, n);
        // A whole number from -3 to 3. One height for the whole grid keeps the region in a single
        // plane.
        const float z = float(int(rng() % 7)) - 3.0f;
        zvGeometry g;
        for (int y = 0; y <= n; y++)
        {
            for (int x = 0; x <= n; x++)
            {
                g.m_vertices.pushBack(zvVector4f(float(x), float(y), z));
            }
        }
        // Holds one square for each filled cell, the reference shape that does not pass through
        // the converter.
        ClipperLib::Paths input;
        double triangleArea = 0;
        for (int y = 0; y < n; y++)
        {
            for (int x = 0; x < n; x++)
            {
                if (!region.at(x, y))
                {
                    continue;
                }
                // With n = 3, the cell at x = 1, y = 2 has v00 = 9, v10 = 10, v01 = 13 and v11 =
                // 14.
                const int v00 = y * (n + 1) + x, v10 = v00 + 1, v01 = v00 + n + 1, v11 = v01 + 1;
                zvGeometry::Triangle t;
                // Alternate the diagonal so the faces are not all alike.
                if ((x + y) & 1)
                {
                    t.set(v00, v10, v11, 0);
                    g.m_triangles.pushBack(t);
                    t.set(v00, v11, v01, 0);
                }
                else
                {
                    t.set(v00, v10, v01, 0);
                    g.m_triangles.pushBack(t);
                    t.set(v10, v11, v01, 0);
                }
                // Adds the second triangle of whichever split was chosen; the first was added
                // inside the branch.
                g.m_triangles.pushBack(t);
                triangleArea += 1.0;
                input.push_back({{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}});
            }
        }
        EG out;
        ASSERT_TRUE(converter.convert(g, EG::FLAGS_INPUT_GEOMETRY, out).isSuccess());
        ASSERT_TRUE(out.checkConsistency().isSuccess());
        // The region is flat and has one material, so each connected group of cells must come out
        // as exactly one face.
        EXPECT_EQ(out.getNumFaces() - 1, countComponents(region)) << "round " << round;

        // Every loop of every face, walked until the face's edges are used up.
        zvaiFaceEdges fe;
        ASSERT_TRUE(fe.setEdgeGeometry(out).isSuccess());
        ClipperLib::Paths loops;
        for (int f = 1; f < out.getNumFaces(); f++)
        {
            // A private list of the face's edge pointers that shrinks as loops are taken out. A
            // face with holes has several loops, and extractVertexLoop follows the one that the
            // first remaining edge belongs to.
            std::vector<const EG::Edge*> left(fe.getFaceEdgesBegin(zvUint32(f)), fe.getFaceEdgesEnd(zvUint32(f)));
            while (!left.empty())
            {
                zvArray<int> loop;
                EG::extractVertexLoop(left.data(), left.data() + left.size(), loop);
                ASSERT_GE(loop.getSize(), 3);
                ClipperLib::Path path;
                for (int i = 0; i < loop.getSize(); i++)
                {
                    const zvVector4f& p = out.m_vertices[loop[i]];
                    // Grid coordinates are whole numbers, so the conversion to the clipper's
                    // integers loses nothing.
                    path.push_back({ClipperLib::cInt(p.getComponent<0>()), ClipperLib::cInt(p.getComponent<1>())});
                    const int a = loop[i], b = loop[(i + 1) % loop.getSize()];
                    bool found = false;
                    // Each step of the loop must use up one edge that is still in the list, so no
                    // edge can serve twice. Removing them also ends the outer loop, since each
                    // pass takes at least three.
                    for (size_t k = 0; k < left.size() && !found; k++)
                    {
                        if (int(left[k]->m_a) == a && int(left[k]->m_b) == b)
                        {
                            left.erase(left.begin() + long(k));
                            found = true;
                        }
                    }
                    ASSERT_TRUE(found) << "loop step without an edge";
                }
                loops.push_back(path);
            }
        }
        ClipperLib::Clipper unionLoops;
        unionLoops.AddPaths(loops, ClipperLib::ptSubject, true);
        ClipperLib::Paths merged;
        // With the even-odd rule, a point inside a hole is enclosed by the outline and by the
        // hole's loop, an even number, and so counts as outside.
        unionLoops.Execute(ClipperLib::ctUnion, merged, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        EXPECT_NEAR(pathsArea(merged), triangleArea, 1e-5 * triangleArea) << "round " << round;

        ClipperLib::Clipper xorInput;
        xorInput.AddPaths(loops, ClipperLib::ptSubject, true);
        xorInput.AddPaths(input, ClipperLib::ptClip, true);
        ClipperLib::Paths difference;
        // The cells are filled by the non-zero rule, which counts a point as inside wherever a
        // square covers it. An empty difference shows that the shapes are the same, which equal
        // areas alone would not.
        xorInput.Execute(ClipperLib::ctXor, difference, ClipperLib::pftEvenOdd, ClipperLib::pftNonZero);
        // An exact comparison works because the clipper computes on integer coordinates.
        EXPECT_EQ(std::fabs(pathsArea(difference)), 0.0) << "round " << round;
    }
}
#else
// Keeps the test's name in the results when the library is not installed, reported as skipped.
TEST(zvaiGeometryToEdgeGeometryConverter, FlatRegionsMatchAPolygonClipper)
{
    GTEST_SKIP() << "libpolyclipping-dev (the polygon clipper) is not installed";
}
#endif
