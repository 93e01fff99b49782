/*
 * Runs face triangulation on small hand-made faces and checks the triangles, the flags and the
 * warnings that come out. The table test turns each Case into an edge geometry, triangulates it
 * with a triangulator info that outlives the call, then compares the output arrays with the
 * expected values; some cases also look inside the triangulator mesh. Two further tests cover
 * coordinates that are not finite or are huge, and a heap that fails at one allocation after
 * another. The warning switches and the heap router are process-wide, so a test that changes them
 * affects whatever runs after it.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshTriangulationInfo.h>
#include <Common/Base/System/Error/zvError.h>

#include "zvaiNavMeshGenerationTestFaces.h"

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

using namespace zvaiGenerationTest;

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshGenTriangulator Tri;

    const zvUint32 LOCAL_DOMAIN_WARNING = 0x56FD42AA;
    const zvUint32 NON_FINITE_FACE_WARNING = 0x56FD42AB;

    // Copied to a standard vector so that gtest can compare whole arrays and print both on a
    // mismatch.
    std::vector<zvInt32> vec(const zvArray<zvInt32>& a)
    {
        return std::vector<zvInt32>(a.begin(), a.end());
    }

    // The arrays run in parallel: three entries per triangle in m_tris and m_connectivity, one per
    // triangle in m_faceData, one per input face in m_perFace.
    struct Output
    {
        zvArray<zvInt32> m_tris;
        zvArray<zvInt32> m_perFace;
        zvArray<zvInt32> m_connectivity;
        zvArray<zvInt32> m_faceData;
    };

    /// The signed area about +z of the triangles, each positive unless it repeats an index (a
    /// crossing vertex lending the index of an end point beside it; such slivers go later).
    double area(const zvaiEdgeGeometry& g, const zvArray<zvInt32>& tris)
    {
        double sum = 0.0;
        for (int t = 0; t + 2 < tris.getSize(); t += 3)
        {
            const zvVector4f& a = g.m_vertices[tris[t]];
            const zvVector4f& b = g.m_vertices[tris[t + 1]];
            const zvVector4f& c = g.m_vertices[tris[t + 2]];
            const double cross = (double(b.getComponent<0>()) - a.getComponent<0>()) *
                                     (double(c.getComponent<1>()) - a.getComponent<1>()) -
                                 (double(b.getComponent<1>()) - a.getComponent<1>()) *
                                     (double(c.getComponent<0>()) - a.getComponent<0>());
            // With two equal corners the cross product is exactly zero, so such a triangle would
            // fail the check for a positive area but adds nothing to the sum.
            const bool repeats = tris[t] == tris[t + 1] || tris[t] == tris[t + 2] || tris[t + 1] == tris[t + 2];
            if (!repeats)
            {
                EXPECT_GT(cross, 0.0) << "triangle " << t / 3;
            }
            sum += cross;
        }
        // Each cross product is twice a triangle's area: (0,0), (4,0), (0,3) gives 4 * 3 - 0 * 0 =
        // 12, so 6.
        return 0.5 * sum;
    }

    // Applies m_toDomain column by column, the translation first, and rounds with the
    // triangulator's own quantize, so the results can be compared with m_x and m_y of its
    // vertices.
    void toDomain(const Tri& tri, const zvVector4f& w, int& x, int& y)
    {
        zvVector4f d = tri.m_toDomain.getColumn<3>();
        d.addMul(tri.m_toDomain.getColumn<0>(), zvSimdReal(w.getComponent<0>()));
        d.addMul(tri.m_toDomain.getColumn<1>(), zvSimdReal(w.getComponent<1>()));
        d.addMul(tri.m_toDomain.getColumn<2>(), zvSimdReal(w.getComponent<2>()));
        tri.quantize(d, x, y);
    }

    /// The triangulator vertex nearest to a world point, within a few domain units.
    const Tri::Vertex* nearestVertex(const Tri& tri, const zvVector4f& w)
    {
        int x, y;
        toDomain(tri, w, x, y);
        const Tri::Vertex* best = ZV_NULL;
        // The starting value is also the limit: a vertex whose x and y distances add up to 100 or
        // more is not taken, and with none nearer the result is null.
        long bestD = 100;
        for (Tri::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (const Tri::Vertex* v : t->vertices)
            {
                const long d = std::labs(long(v->m_x) - x) + std::labs(long(v->m_y) - y);
                if (d < bestD)
                {
                    best = v;
                    bestD = d;
                }
            }
        }
        return best;
    }

    /// The count on the constrained edge between the triangulator vertices at two input points, or -1.
    int edgeCount(const Tri& tri, const zvVector4f& p, const zvVector4f& q)
    {
        int px, py, qx, qy;
        toDomain(tri, p, px, py);
        toDomain(tri, q, qx, qy);
        for (Tri::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int k = 0; k < 3; k++)
            {
                const Tri::Edge e(t, k);
                // Only the direction from p to q matches, and the integers must be equal. An edge
                // inside the mesh is met once in each direction, from the triangles on its two
                // sides, so one order of the points is enough there.
                const bool forward =
                    e.start()->m_x == px && e.start()->m_y == py && e.end()->m_x == qx && e.end()->m_y == qy;
                if (forward)
                {
                    const Tri::EdgeData* a = tri.getEdgeData(e);
                    // The count may be held on either side of the edge, so both are added. A naked
                    // edge has no triangle across it, and its link must not be followed.
                    const Tri::EdgeData* b = e.isNaked() ? ZV_NULL : tri.getEdgeData(e.link());
                    return (a ? a->m_count : 0) + (b ? b->m_count : 0);
                }
            }
        }
        return -1;
    }

    struct Case
    {
        const char* m_name;
        std::vector<Face> m_faces;
        bool m_forceLocal;
        std::vector<zvInt32> m_perFace;
        /// The area the triangles cover.
        double m_area;
        /// Triangle edges flagged as lying on an input edge; -1 skips.
        int m_constrained;
        /// Local-domain warnings over the whole case.
        int m_localWarnings;
        // Optional further checks, run last; an empty function is skipped.
        std::function<void(const zvaiEdgeGeometry&, const zvaiNavMeshTriangulationInfo&, const Output&)> m_check;
    };

    void run(const Case& c)
    {
        SCOPED_TRACE(c.m_name);
        // The switch may have been left off by another test, as the out-of-memory test does, and
        // the warnings counted below would then be missing.
        zvError::getInstance().setEnabled(int(LOCAL_DOMAIN_WARNING), true);
        zvTest::MessageCapture capture;
        zvaiEdgeGeometry g;
        buildFaces(g, c.m_faces);
        zvaiNavMeshGenerationSettings settings;
        settings.m_up = zvVector4f(0.0f, 0.0f, 1.0f, 0.0f);
        zvaiNavMeshTriangulationInfo info(settings.m_up);
        zvaiCsgTriangulateTimers timers;
        Output out;
        ASSERT_TRUE(Utils::triangulateFaces(settings, g, timers, info, out.m_tris, out.m_perFace, out.m_connectivity,
                                            &out.m_faceData, c.m_forceLocal)
                        .isSuccess());
        EXPECT_EQ(c.m_perFace, vec(out.m_perFace));
        // The sizes are asserted, not just expected, because the loops below index these arrays by
        // one another.
        ASSERT_EQ(out.m_tris.getSize(), out.m_connectivity.getSize());
        ASSERT_EQ(out.m_tris.getSize(), 3 * out.m_faceData.getSize());
        EXPECT_NEAR(c.m_area, area(g, out.m_tris), 1e-3 * (1.0 + c.m_area));
        if (c.m_constrained >= 0)
        {
            // The flags are summed per triangle side, so an input edge with triangles on both
            // sides would count twice. The square with a hole has triangles on one side of each of
            // its 8 edges, which gives 8.
            int n = 0;
            for (zvInt32 flag : out.m_connectivity)
            {
                n += flag;
            }
            EXPECT_EQ(c.m_constrained, n);
        }
        EXPECT_EQ(c.m_localWarnings, capture.countId(LOCAL_DOMAIN_WARNING));
        // Face data follow their faces.
        int t = 0;
        // t runs on across the faces, as the triangles of face 0 come first, then those of face 1;
        // a face with no triangles leaves t where it is.
        for (size_t f = 0; f < c.m_perFace.size(); f++)
        {
            for (int k = 0; k < out.m_perFace[int(f)]; k++, t++)
            {
                EXPECT_EQ(zvInt32(c.m_faces[f].m_data), out.m_faceData[t]);
            }
        }
        if (c.m_check)
        {
            c.m_check(g, info, out);
        }
    }

    // Reversing the points turns the winding round and keeps the shape.
    Loop reversed(Loop l)
    {
        return Loop(l.rbegin(), l.rend());
    }
} // namespace

TEST(zvaiNavMeshGenerationTriangulation, FacesGiveTheirInsideTriangles)
{
    const Loop tri = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}};
    // All four edges have zero length, yet the face keeps its entry in m_perFace, with the value
    // 0.
    const Loop point = {{5, 5, 0}, {5, 5, 0}, {5, 5, 0}, {5, 5, 0}};
    // The expected numbers can be worked out by hand. A square with a square hole has 8 corners
    // and one hole, so 8 + 2 - 2 = 8 triangles over 100 - 16 = 84. The two strips that go local
    // cover 6.5 * 5 each, together 65. With the segment inside the square there are 6 vertices, 4
    // of them on the border, so 2 * 6 - 2 - 4 = 6 triangles.
    const Case cases[] = {
        {"one triangle",
         {{{tri}, 7}},
         false,
         {1},
         6.0,
         3,
         0,
         [](const zvaiEdgeGeometry&, const zvaiNavMeshTriangulationInfo&, const Output& o)
         {
             EXPECT_EQ(std::vector<zvInt32>({0, 1, 2}), vec(o.m_tris));
             EXPECT_EQ(std::vector<zvInt32>({1, 1, 1}), vec(o.m_connectivity));
         }},
        {"one triangle, edges from another start",
         {{{{{4, 0, 0}, {0, 3, 0}, {0, 0, 0}}}, 7}},
         false,
         {1},
         6.0,
         3,
         0,
         [](const zvaiEdgeGeometry&, const zvaiNavMeshTriangulationInfo&, const Output& o) {
             EXPECT_EQ(std::vector<zvInt32>({0, 1, 2}), vec(o.m_tris));
         }},
        {"zero-length edges give no triangles",
         {{{square(0, 0, 2, 2)}, 1}, {{point}, 2}},
         false,
         {2, 0},
         4.0,
         4,
         0,
         {}},
        {"square with a square hole", {{{square(0, 0, 10, 10), square(3, 3, 7, 7)}, 3}}, false, {8}, 84.0, 8, 0, {}},
        {"a hole wound either way",
         {{{square(0, 0, 10, 10), reversed(square(3, 3, 7, 7))}}},
         false,
         {8},
         84.0,
         8,
         0,
         {}},
        {"global domain at any height",
         {{{square(1990, -1996, 1996, 1996, 1e6f)}}, {{square(-1996, 0, -1990, 1, -1e6f)}}},
         false,
         {2, 2},
         6.0 * 3992.0 + 6.0,
         -1,
         0,
         [](const zvaiEdgeGeometry&, const zvaiNavMeshTriangulationInfo& info, const Output&)
         { EXPECT_EQ(4, info.m_localTriangulator.getNumVertices()); }},
        {"reaching 1996.5 goes local, warned once",
         {{{square(1990, 0, 1996.5f, 5)}}, {{square(1990, 10, 1996.5f, 15)}}},
         false,
         {2, 2},
         65.0,
         8,
         1,
         {}},
        {"a forced local domain is no fall-back and not warned about, even far out",
         {{{square(0, 0, 1, 1)}}, {{square(1990, 0, 1996.5f, 5)}}},
         true,
         {2, 2},
         33.5,
         8,
         0,
         {}},
        {"an edge given both ways counts 2 and does not separate",
         {{{square(0, 0, 10, 10), {{2, 2, 0}, {6, 5, 0}}}}},
         false,
         {6},
         100.0,
         -1,
         0,
         [](const zvaiEdgeGeometry& g, const zvaiNavMeshTriangulationInfo& info, const Output& o)
         {
             // A loop of two points runs there and back, so its one edge is given twice. The even
             // count leaves both sides inside, and the area stays 100.
             EXPECT_EQ(2, edgeCount(info.m_globalTriangulator, g.m_vertices[4], g.m_vertices[5]));
             (void)o;
         }},
        {"a crossing vertex takes the nearest end's index",
         {{{square(0, 0, 10, 10), {{1, -5, 0}, {1, 5, 0}}}}},
         false,
         {5},
         100.0,
         -1,
         0,
         [](const zvaiEdgeGeometry& g, const zvaiNavMeshTriangulationInfo& info, const Output& o)
         {
             // The segment crosses the bottom side at (1, 0), nearest to vertex 0 of the square.
             for (zvInt32 i : o.m_tris)
             {
                 // The crossing has no input vertex of its own, so it must borrow an index. With
                 // index 0 the triangle between vertex 0, the crossing and (1, 5) shrinks from 2.5
                 // to nothing, while the one towards vertex 1 grows from 22.5 to 25, so the sum is
                 // still 100.
                 EXPECT_TRUE(i >= 0 && i < g.getNumVertices());
             }
             const Tri::Vertex* crossing = nearestVertex(info.m_globalTriangulator, zvVector4f(1, 0, 0, 0));
             ASSERT_NE(nullptr, crossing);
             // The index sits above the two low bits of m_data, and the lowest bit is set on this
             // crossing vertex.
             EXPECT_EQ(0, zvInt32(crossing->m_data) >> 2);
             EXPECT_EQ(1u, crossing->m_data & 1u);
         }},
    };
    // A failed ASSERT inside run returns from that call only, so the remaining cases are still
    // tried.
    for (const Case& c : cases)
    {
        run(c);
    }
}

// A face with a NaN or an infinite coordinate gives no triangles and does not fail the call or
// disturb the faces around it.
TEST(zvaiNavMeshGenerationTriangulation, NonFiniteAndHugeCoordinates)
{
    const zvReal inf = std::numeric_limits<zvReal>::infinity();
    const zvReal nan = std::numeric_limits<zvReal>::quiet_NaN();
    const Loop withNan = {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}};
    const Loop withInf = {{0, 0, 0}, {inf, 0, 0}, {1, 1, 0}};
    // These values are finite and fit a float, but a product of two such extents, about 4e60, does
    // not. The face must still give its one triangle.
    const Loop huge = {{-1e30f, -1e30f, 0}, {1e30f, -1e30f, 0}, {0, 1e30f, 0}};
    zvTest::MessageCapture capture;
    zvaiEdgeGeometry g;
    buildFaces(g, {{{square(0, 0, 1, 1)}}, {{withNan}}, {{withInf}}, {{huge}}});
    zvaiNavMeshGenerationSettings settings;
    settings.m_up = zvVector4f(0.0f, 0.0f, 1.0f, 0.0f);
    Output out;
    ASSERT_TRUE(
        Utils::triangulate(settings, g, out.m_tris, out.m_perFace, out.m_connectivity, ZV_NULL, false).isSuccess());
    ASSERT_EQ(4, out.m_perFace.getSize());
    EXPECT_EQ(2, out.m_perFace[0]);
    EXPECT_EQ(0, out.m_perFace[1]);
    EXPECT_EQ(0, out.m_perFace[2]);
    EXPECT_EQ(1, out.m_perFace[3]);
    // One warning for each of the two faces, unlike the local-domain warning, which the table
    // expects once for two faces.
    EXPECT_EQ(2, capture.countId(NON_FINITE_FACE_WARNING));
}

TEST(zvaiNavMeshGenerationTriangulation, OutOfMemoryFailsCleanly)
{
    zvTest::MessageCapture quiet;
    zvaiEdgeGeometry g;
    buildFaces(g, {{{square(0, 0, 10, 10), square(3, 3, 7, 7)}, 1}, {{square(1990, 0, 1997, 5)}, 2}});
    zvaiNavMeshGenerationSettings settings;
    settings.m_up = zvVector4f(0.0f, 0.0f, 1.0f, 0.0f);
    // The second face goes local; its warning is switched off before the heap fails, so the
    // handler's switch table need not grow under the failing heap.
    zvError::getInstance().setEnabled(int(LOCAL_DOMAIN_WARNING), false);
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& heap = router.heap();
    bool succeeded = false;
    int failures = 0;
    // Each round lets one more allocation through, so the failure moves through the whole run
    // until nothing fails. The upper bound ends the loop if success never comes.
    for (int granted = 0; !succeeded && granted < 10000; granted++)
    {
        zvTest::FailingAllocator failing(granted);
        router.setHeap(&failing);
        zvResult r = ZV_FAILURE;
        int numTris = -1, numFlags = -1, counted = 0;
        {
            // This scope frees the arrays and the triangulators while the failing heap is still
            // installed, so their blocks go back to the allocator that gave them. The sizes are
            // copied out first, for the checks after it.
            Output out;
            zvaiNavMeshTriangulationInfo info(settings.m_up);
            zvaiCsgTriangulateTimers timers;
            r = Utils::triangulateFaces(settings, g, timers, info, out.m_tris, out.m_perFace, out.m_connectivity,
                                        &out.m_faceData, false);
            numTris = out.m_tris.getSize();
            numFlags = out.m_connectivity.getSize();
            for (zvInt32 n : out.m_perFace)
            {
                counted += n;
            }
            EXPECT_EQ(counted, out.m_faceData.getSize()) << granted;
        }
        router.setHeap(&heap);
        succeeded = r.isSuccess();
        failures += succeeded ? 0 : 1;
        // Must come after the scope has closed, or blocks still owned by live objects would count
        // as leaks.
        EXPECT_EQ(0, failing.getNumBlocksInUse()) << granted;
        // What a failed run keeps is whole faces.
        EXPECT_EQ(3 * counted, numTris) << granted;
        EXPECT_EQ(numTris, numFlags) << granted;
        if (succeeded)
        {
            // 8 triangles for the square with the hole and 2 for the strip reaching 1997.
            EXPECT_EQ(8 + 2, counted);
        }
    }
    EXPECT_TRUE(succeeded);
    // Guards against a loop that succeeds almost at once and so tests hardly any failure.
    EXPECT_GT(failures, 10);
}
