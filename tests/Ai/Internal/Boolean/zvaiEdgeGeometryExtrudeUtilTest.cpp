/*
 * Exercises the extrusion of edge geometries into solids and the grouping of edges by their vertex
 * pair. The extrusion tests build a source by hand or get it from the triangle converter, pass it
 * with a work record to an extrude call, and then compare the destination with what the call left
 * in that record. The record's maps describe its latest extrusion, so they have to be read before
 * the record is used again. The randomised test keeps one converter and one record over all its
 * rounds, so leftovers from one source would disturb the next.
 */
#include <Ai/Internal/Boolean/GeometryToEdgeGeometryConverter/zvaiGeometryToEdgeGeometryConverter.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometryExtrudeUtil.h>

#include <Common/Base/Types/Geometry/zvGeometry.h>

#include "zvaiEdgeGeometryTestBuild.h"

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
    typedef zvaiEdgeGeometry EG;
    typedef zvaiEdgeGeometryExtrudeUtil Extrude;

    typedef zvaiEdgeGeometryTest::TestEdge E;
    using zvaiEdgeGeometryTest::build;

    // Counts the entries that are zero or more; a negative entry stands for a vertex pair that got
    // no side face. The result belongs to the latest extrusion made with w.
    int countSideFaces(const zvaiGeometryExtrudeUtil& w)
    {
        int n = 0;
        for (zvInt32 k : w.m_edgeToSideFaceMap)
        {
            n += k >= 0 ? 1 : 0;
        }
        return n;
    }

    /// The documented counts: 2V vertices, S + 2F - 1 faces, 2E + 4S edges.
    void expectCounts(const zvaiGeometryExtrudeUtil& w, const EG& s, const EG& d, const char* what)
    {
        // For one triangle V is 3, F is 2 with the zero face, E is 3 and S is 3. That gives 6
        // vertices, 3 + 4 - 1 = 6 faces and 6 + 12 = 18 edges. The 1 is taken off because the zero
        // face is counted in both copies but exists once in the destination.
        const int sides = countSideFaces(w);
        EXPECT_EQ(d.getNumVertices(), 2 * s.getNumVertices()) << what;
        EXPECT_EQ(d.getNumFaces(), sides + 2 * s.getNumFaces() - 1) << what;
        EXPECT_EQ(d.getNumEdges(), 2 * s.getNumEdges() + 4 * sides) << what;
    }

    const std::vector<zvVector4f> s_triangle = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)};
    const std::vector<E> s_triangleEdges = {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}};
} // namespace

TEST(zvaiEdgeGeometryExtrudeUtil, OneTriangleBothWays)
{
    EG src;
    build(src, s_triangle, 2, s_triangleEdges);
    zvaiGeometryExtrudeUtil work;
    for (float dz : {-2.0f, 2.0f})
    {
        EG dst;
        ASSERT_TRUE(Extrude::extrude(work, src, zvVector4f(0, 0, dz), dst).isSuccess());
        // The triangle's normal is +z. Its dot product with (0, 0, -2) is negative, which makes
        // the face forward, and with (0, 0, 2) it is positive, which does not.
        EXPECT_EQ(work.m_forwardFaces.get(1), dz < 0 ? 1 : 0);
        ASSERT_EQ(dst.getNumVertices(), 6);
        // The back copy of source vertex i sits at i + V, so index 4 is vertex 1, (1, 0, 0), moved
        // by dz.
        EXPECT_EQ(dst.m_vertices[4].getComponent<2>(), dz);
        EXPECT_EQ(dst.m_vertices[4].getComponent<0>(), 1.0f);
        ASSERT_EQ(dst.getNumFaces(), 6);
        // Face 1 keeps the source flags. Faces 2 to 4 are the sides and face 5 is the back copy of
        // face 1; both kinds carry the extruded flag.
        EXPECT_EQ(dst.m_faces[1].m_flags, EG::FLAGS_INPUT_GEOMETRY);
        for (int f = 2; f <= 5; f++)
        {
            EXPECT_EQ(dst.m_faces[f].m_flags, EG::FLAGS_EXTRUDED);
        }
        ASSERT_EQ(dst.getNumEdges(), 18);
        // Front and back copies interleaved, the back keeping the front's direction.
        EXPECT_EQ(dst.m_edges[0].m_a, 0u);
        EXPECT_EQ(dst.m_edges[0].m_face, 1u);
        EXPECT_EQ(dst.m_edges[1].m_a, 3u);
        EXPECT_EQ(dst.m_edges[1].m_b, 4u);
        EXPECT_EQ(dst.m_edges[1].m_face, 5u);
        // The first 2E = 6 edges are the two copies; the other 12 are four for each of the three
        // side faces.
        for (int i = 6; i < 18; i++)
        {
            EXPECT_TRUE(dst.m_edges[i].m_face >= 2 && dst.m_edges[i].m_face <= 4);
        }
        expectCounts(work, src, dst, "triangle");
        EXPECT_TRUE(dst.checkConsistency().isSuccess());
    }
}

TEST(zvaiEdgeGeometryExtrudeUtil, SharedEdgesAndVerticalFaces)
{
    // A square of two faces sharing the diagonal in opposite directions.
    EG square;
    build(square, {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0), zvVector4f(0, 1, 0)}, 3,
          {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {0, 2, 2}, {2, 3, 2}, {3, 0, 2}});
    zvaiGeometryExtrudeUtil work;
    EG dst;
    ASSERT_TRUE(Extrude::extrude(work, square, zvVector4f(0, 0, -1), dst).isSuccess());
    // The square has five vertex pairs. The diagonal is walked once each way by two faces that
    // face the same way, so it gets no side, which leaves the four outline pairs.
    EXPECT_EQ(countSideFaces(work), 4);
    expectCounts(work, square, dst, "square");
    EXPECT_TRUE(dst.checkConsistency().isSuccess());

    // A wall (normal -y) against a vertical extrusion: dot 0, forward.
    EG wall;
    build(wall, {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 0, 1)}, 2, s_triangleEdges);
    EG dst2;
    ASSERT_TRUE(Extrude::extrudeWithTempData(wall, zvVector4f(0, 0, -1), dst2).isSuccess());
    // dst still holds the extruded square, so it is emptied before it serves as a destination
    // again.
    dst.clear();
    ASSERT_TRUE(Extrude::extrude(work, wall, zvVector4f(0, 0, -1), dst).isSuccess());
    EXPECT_EQ(work.m_forwardFaces.get(1), 1);
    EXPECT_EQ(dst2.getNumFaces(), 6);

    // Only face 0: doubled vertices, no faces, no edges.
    EG empty;
    // A new geometry already has its zero face, so with one vertex pushed V is 1, F is 1 and E is
    // 0. The formulas then give 2 vertices, 0 + 2 - 1 = 1 face and no edges.
    empty.m_vertices.pushBack(zvVector4f(1, 2, 3));
    EG dst3;
    ASSERT_TRUE(Extrude::extrude(work, empty, zvVector4f(0, 0, 1), dst3).isSuccess());
    EXPECT_EQ(dst3.getNumVertices(), 2);
    EXPECT_EQ(dst3.getNumFaces(), 1);
    EXPECT_EQ(dst3.getNumEdges(), 0);
}

TEST(zvaiEdgeGeometryExtrudeUtil, ClosedConverterOutputsStayClosedAndTheWorkRecordIsReused)
{
    // A fixed seed makes the sequence the same on each run, so the round number in a failure
    // message is enough to repeat it.
    std::mt19937 rng(1590);
    zvaiGeometryToEdgeGeometryConverter converter;
    zvaiGeometryExtrudeUtil work;
    for (int round = 0; round < 30; round++)
    {
        // A bumpy grid: flat runs merge, steps and slopes split.
        const int n = 2 + int(rng() % 6);
        zvGeometry g;
        // Vertices are stored row by row, so (x, y) has index y * (n + 1) + x. n lies between 2
        // and 7.
        for (int y = 0; y <= n; y++)
        {
            for (int x = 0; x <= n; x++)
            {
                // About a third of the vertices draw a height of 0, 0.5 or 1 and the rest stay at
                // 0, which leaves flat runs between the bumps.
                const float h = (rng() % 3 == 0) ? float(rng() % 3) * 0.5f : 0.0f;
                g.m_vertices.pushBack(zvVector4f(float(x), float(y), h));
            }
        }
        for (int y = 0; y < n; y++)
        {
            for (int x = 0; x < n; x++)
            {
                // About one cell in five is left out, so the sources also have holes and ragged
                // outlines.
                if (rng() % 5 == 0)
                {
                    continue;
                }
                // With n = 2, the cell at x = 1, y = 0 has v00 = 1, v10 = 2, v01 = 4 and v11 = 5.
                const int v00 = y * (n + 1) + x, v10 = v00 + 1, v01 = v00 + n + 1, v11 = v01 + 1;
                zvGeometry::Triangle t;
                t.set(v00, v10, v11, int(rng() % 2));
                g.m_triangles.pushBack(t);
                t.set(v00, v11, v01, int(rng() % 2));
                g.m_triangles.pushBack(t);
            }
        }
        EG src;
        ASSERT_TRUE(converter.convert(g, EG::FLAGS_INPUT_GEOMETRY, src).isSuccess());
        ASSERT_TRUE(src.checkConsistency().isSuccess());
        // The direction goes down by 2 and sideways by -0.2 to 0.2. The cast to int comes before
        // the subtraction because an unsigned 0 - 2 would wrap to a huge value.
        const zvVector4f x(0.1f * float(int(rng() % 5) - 2), 0.0f, -2.0f);
        EG dst;
        ASSERT_TRUE(Extrude::extrude(work, src, x, dst).isSuccess());
        expectCounts(work, src, dst, "converted");
        EXPECT_TRUE(dst.checkConsistency().isSuccess()) << "round " << round;

        // Once warmed up on this source, neither the work record nor the destination allocates.
        dst.clear();
        // Recording starts after the first extrusion has grown the buffers and after the clear, so
        // it sees nothing but the second, identical call.
        zvTest::ScopedRecordingHeap heap;
        ASSERT_TRUE(Extrude::extrude(work, src, x, dst).isSuccess());
        EXPECT_TRUE(heap.m_events.empty()) << "round " << round;
    }
}

TEST(zvaiEdgeGeometryExtrudeUtil, DeprecatedVariantMovesBackwardFacesToTheExtrudedPosition)
{
    // A tent over a ridge along y: face 1 leans to -x (forward against +x), face 2 to +x.
    EG tent;
    build(tent, {zvVector4f(-1, 0, 0), zvVector4f(0, 0, 1), zvVector4f(0, 1, 1), zvVector4f(1, 0, 0)}, 3,
          {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}, {3, 2, 2}, {2, 1, 2}, {1, 3, 2}});
    zvaiGeometryExtrudeUtil work;
    EG dst;
    ASSERT_TRUE(Extrude::silhouetteExtrudeDeprecated(work, tent, zvVector4f(1, 0, 0), dst).isSuccess());
    EXPECT_EQ(work.m_forwardFaces.get(1), 1);
    EXPECT_EQ(work.m_forwardFaces.get(2), 0);
    // All five vertex pairs get a side, the ridge between 1 and 2 included, because it separates a
    // forward face from a backward one.
    EXPECT_EQ(countSideFaces(work), 5);
    // Destination vertices below nf are the front copies and those from nf on are the moved ones.
    // The checks below use this split to tell which copy a face was built on.
    const int nf = work.m_frontVertexMap.getNumIndices();
    EXPECT_EQ(nf, 4);
    EXPECT_EQ(dst.getNumVertices(), 8);
    // The backward face appears once instead of twice, so expectCounts does not apply. The nine
    // faces are the three source faces with the zero face, five sides and one back copy of face 1,
    // which is the last, number 8. The edges are 6 + 3 + 20 = 29.
    ASSERT_EQ(dst.getNumFaces(), 5 + 1 + 3);
    EXPECT_EQ(dst.getNumEdges(), 6 + 3 + 4 * 5);
    int forwardFront = 0, forwardBack = 0, backward = 0;
    for (const EG::Edge& e : dst.m_edges)
    {
        if (e.m_face == 1)
        {
            forwardFront++;
            EXPECT_LT(int(e.m_a), nf);
        }
        else if (e.m_face == 8)
        {
            forwardBack++;
            EXPECT_GE(int(e.m_a), nf);
        }
        else if (e.m_face == 2)
        {
            backward++;
            EXPECT_GE(int(e.m_a), nf);
            if (backward == 1)
            {
                // Its first edge starts at source vertex 3, (1, 0, 0), moved by +x.
                EXPECT_TRUE(dst.m_vertices[int(e.m_a)].allExactlyEqual<3>(zvVector4f(2, 0, 0)));
            }
        }
    }
    EXPECT_EQ(forwardFront, 3);
    EXPECT_EQ(forwardBack, 3);
    EXPECT_EQ(backward, 3);
}

TEST(zvaiUniqueEdges, GroupsBothDirectionsOfAVertexPair)
{
    for (int copies : {1, 4})
    {
        // Few edges take the comparison sort, many the radix sort.
        EG g;
        std::vector<E> edges;
        // Repeating the same five edges leaves the number of groups at four and scales their
        // sizes: the pair (0,2) holds 2 edges for one copy and 8 for four.
        for (int c = 0; c < copies; c++)
        {
            edges.insert(edges.end(), {{2, 0, 1}, {0, 1, 1}, {1, 2, 1}, {0, 2, 2}, {2, 3, 2}});
        }
        build(g, {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0), zvVector4f(0, 1, 0)}, 3, edges);
        // The groups point into g.m_edges instead of holding copies, as the last check shows, so g
        // has to outlive them and its edge array must not be reallocated meanwhile.
        zvaiUniqueEdges unique;
        ASSERT_TRUE(unique.setEdgeGeometry(g).isSuccess());
        ASSERT_EQ(unique.getNumUniqueEdges(), 4);
        const int sizes[] = {1, 2, 1, 1}; // (0,1) (0,2) (1,2) (2,3)
        for (int u = 0; u < 4; u++)
        {
            EXPECT_EQ(unique.getUniqueEdgeEnd(u) - unique.getUniqueEdgeBegin(u), sizes[u] * copies) << u;
        }
        // The group keeps edge order: 2->0 comes before 0->2.
        EXPECT_EQ(*unique.getUniqueEdgeBegin(1), &g.m_edges[0]);
    }
}
