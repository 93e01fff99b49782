/*
 * Checks how partition borders are traced into segments and what is then derived from them, on
 * small meshes whose expected result can be counted by hand. Each test builds a mesh, turns a list
 * with one partition per face into the tables that tracing takes, and traces the segments. The
 * segments and the same tables then go on to validation, vertex assignment, the search for
 * unremovable vertices or the choice of material and settings. Tables and mesh must describe the
 * same faces in the same order, since the partition list is indexed by face.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;
    typedef Utils::Segment Segment;

    /// Partition tables from the partition of every face.
    struct Tables
    {
        // Groups the face numbers by partition and counts them: {0, 0, 1, 0} gives counts 3, 1 and
        // faces 0, 1, 3, 2. Within a partition the faces stay in rising order. The number of
        // partitions is the highest id plus one, so an id that no face uses gets a count of 0.
        explicit Tables(const std::vector<int>& partitionOfFace)
        {
            int numPartitions = 0;
            for (int p : partitionOfFace)
                numPartitions = std::max(numPartitions, p + 1);
            for (int p = 0; p < numPartitions; ++p)
            {
                int n = 0;
                for (int f = 0; f < int(partitionOfFace.size()); ++f)
                    if (partitionOfFace[size_t(f)] == p)
                    {
                        m_faces.pushBack(f);
                        ++n;
                    }
                m_perPartition.pushBack(n);
            }
        }
        zvArray<int> m_perPartition, m_faces;
    };

    // Reduces each segment to partition, opposite partition and number of edges, in the order
    // traced, so comparing the result also pins the order of the segments.
    std::vector<std::tuple<int, int, int>> keys(const zvArray<Segment>& segments)
    {
        std::vector<std::tuple<int, int, int>> out;
        for (const Segment& s : segments)
            out.emplace_back(s.m_partition, s.m_oppositePartition, s.m_boundary.getSize());
        return out;
    }

    /// Six triangles around vertex 6 at the origin; triangle k runs (6, k, k + 1).
    void buildFan(zvaiNavMesh& mesh)
    {
        std::vector<zvVector4f> v;
        // The step is a sixth of a full turn in radians, which puts the six rim vertices on the
        // unit circle counter-clockwise.
        for (int k = 0; k < 6; ++k)
            v.push_back(zvVector4f(std::cos(k * 1.0471976f), std::sin(k * 1.0471976f), 0.0f, 0.0f));
        v.push_back(zvVector4f(0, 0, 0, 0));
        std::vector<std::vector<int>> faces;
        // The modulo closes the fan: the last triangle is (6, 5, 0).
        for (int k = 0; k < 6; ++k)
            faces.push_back({6, k, (k + 1) % 6});
        zvaiTest::buildIndexedMesh(mesh, v, faces);
    }

    // Each edge has to start where the one before it ended. Whether the last edge leads back to
    // the first is not checked here, because open segments pass through as well.
    void expectChained(const zvaiNavMesh& mesh, const Segment& s)
    {
        for (int i = 1; i < s.m_boundary.getSize(); ++i)
            EXPECT_EQ(mesh.getEdge(s.m_boundary[i - 1]).m_b, mesh.getEdge(s.m_boundary[i]).m_a);
    }
} // namespace

TEST(zvaiNavMeshSimplificationTraceTest, AnIslandGivesTwinLoopsInsideTheOuterBoundary)
{
    zvaiNavMesh mesh;
    zvaiTest::buildGrid(mesh, 3, 3);
    // Face 4 is the middle cell of the 3 x 3 grid and forms partition 1; the eight cells around it
    // form partition 0.
    Tables tables({0, 0, 0, 0, 1, 0, 0, 0, 0});
    zvArray<Segment> segments;
    segments.setSize(5); // replaced
    const zvArray<int> noRemovable;
    ASSERT_EQ(ZV_SUCCESS, Utils::traceSegments(mesh, tables.m_perPartition, tables.m_faces, segments, noRemovable));
    // The outer boundary has 4 * 3 = 12 edges. The border round the middle cell has 4 and is
    // traced twice, once from each partition.
    ASSERT_EQ((std::vector<std::tuple<int, int, int>>{{0, -1, 12}, {0, 1, 4}, {1, 0, 4}}), keys(segments));
    for (const Segment& s : segments)
    {
        expectChained(mesh, s);
        EXPECT_EQ(mesh.getEdge(s.m_boundary.back()).m_b, mesh.getEdge(s.m_boundary[0]).m_a) << "closed";
    }
    zvResult result;
    EXPECT_TRUE(Utils::areTwinSegments(mesh.m_vertices, segments[1], segments[2], mesh, result));
    // A segment is not its own twin.
    EXPECT_FALSE(Utils::areTwinSegments(mesh.m_vertices, segments[1], segments[1], mesh, result));
    EXPECT_EQ(ZV_SUCCESS, result);

    // Bookkeeping on the traced segments.
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(ZV_SUCCESS,
                  Utils::validateSegments(mesh, segments, tables.m_perPartition, tables.m_faces, noRemovable));
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
    zvArray<zvVector4f> vertices;
    zvArray<int> map;
    ASSERT_EQ(ZV_SUCCESS, Utils::assignSegmentVertices(mesh, segments, vertices, map));
    // A 3 x 3 grid has 4 * 4 = 16 vertices: 12 on the outer boundary and 4 round the middle cell.
    // Both twin loops use those 4, so a count of 20 would mean they were duplicated.
    EXPECT_EQ(16, vertices.getSize()) << "each border vertex once";
    for (const Segment& s : segments)
    {
        EXPECT_TRUE(s.isOK());
        EXPECT_TRUE(s.isClosed());
    }
    // A closed segment repeats its first index at the end, which is dropped here. Sorting is
    // needed because the twin loops run in opposite directions and need not start at the same
    // vertex.
    std::vector<int> inner(segments[1].m_indices.begin(), segments[1].m_indices.end() - 1);
    std::vector<int> island(segments[2].m_indices.begin(), segments[2].m_indices.end() - 1);
    std::sort(inner.begin(), inner.end());
    std::sort(island.begin(), island.end());
    EXPECT_EQ(inner, island) << "twins share their output vertices";
    // Removing one edge leaves the island's segment out of step with the mesh, which validation
    // has to report exactly once.
    segments[2].m_boundary.popBack();
    zvTest::MessageCapture capture;
    Utils::validateSegments(mesh, segments, tables.m_perPartition, tables.m_faces, noRemovable);
    EXPECT_EQ(1, capture.count("Segment keys don't match."));
}

TEST(zvaiNavMeshSimplificationTraceTest, RemovableEdgesAreNeverTraced)
{
    zvaiNavMesh mesh;
    zvaiTest::GridOptions options;
    options.m_nx = 3;
    options.m_ny = 3;
    // Leaving out the middle cell leaves 8 faces, hence the 8 entries in the tables below.
    options.m_holes = {4};
    options.m_faceDataStriding = 0;
    zvaiTest::buildGrid(mesh, options);
    Tables tables(std::vector<int>(8, 0));
    zvArray<Segment> segments;
    zvArray<int> removable;
    ASSERT_EQ(ZV_SUCCESS, Utils::traceSegments(mesh, tables.m_perPartition, tables.m_faces, segments, removable));
    EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{0, -1, 4}, {0, -1, 12}}), keys(segments));
    for (int e = 0; e < mesh.getNumEdges(); ++e)
    {
        zvVector4f a, b;
        mesh.getEdgePoints(e, a, b);
        // Selects the edges round the hole: they have no opposite and both ends lie in the square
        // from 1 to 2. An edge of the outer boundary such as (1, 0)-(2, 0) fails because its y is
        // 0.
        const bool rim = !mesh.getEdge(e).hasOpposite() && a.getComponent<0>() >= 1 && a.getComponent<0>() <= 2 &&
                         a.getComponent<1>() >= 1 && a.getComponent<1>() <= 2 && b.getComponent<0>() >= 1 &&
                         b.getComponent<0>() <= 2 && b.getComponent<1>() >= 1 && b.getComponent<1>() <= 2;
        if (rim)
            removable.pushBack(e);
    }
    ASSERT_EQ(4, removable.getSize());
    ASSERT_EQ(ZV_SUCCESS, Utils::traceSegments(mesh, tables.m_perPartition, tables.m_faces, segments, removable));
    // With all four of its edges removable the hole gives no segment at all, and the outer
    // boundary is unchanged.
    EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{0, -1, 12}}), keys(segments));
    for (int e : removable)
        for (int t : segments[0].m_boundary)
            EXPECT_NE(e, t);
}

TEST(zvaiNavMeshSimplificationTraceTest, AThirdPartitionAtABorderVertexSplitsTheBorder)
{
    for (bool third : {false, true})
    {
        SCOPED_TRACE(third ? "B, C, B above A" : "B above A");
        zvaiNavMesh mesh;
        buildFan(mesh);
        // Triangles 0 to 2 are A and 3 to 5 are B, except that triangle 4 becomes C in the second
        // case. C then separates the two triangles of B, and all three partitions meet at vertex
        // 6.
        Tables tables({0, 0, 0, 1, third ? 2 : 1, 1});
        zvArray<Segment> segments;
        ASSERT_EQ(ZV_SUCCESS,
                  Utils::traceSegments(mesh, tables.m_perPartition, tables.m_faces, segments, zvArray<int>()));
        std::vector<std::tuple<int, int, int>> expected;
        // A and B touch along two spokes that meet at vertex 6. Without C that is one segment of 2
        // edges; with C at the vertex it becomes two segments of 1 edge. The outer boundary of B
        // falls apart too, from 3 edges in a row into two single ones.
        if (third)
            expected = {{0, -1, 3}, {0, 1, 1}, {0, 1, 1}, {1, -1, 1}, {1, -1, 1}, {1, 0, 1},
                        {1, 0, 1},  {1, 2, 1}, {1, 2, 1}, {2, -1, 1}, {2, 1, 1},  {2, 1, 1}};
        else
            expected = {{0, -1, 3}, {0, 1, 2}, {1, -1, 3}, {1, 0, 2}};
        EXPECT_EQ(expected, keys(segments));
        for (const Segment& s : segments)
            expectChained(mesh, s);

        zvBitField unremovable(mesh.getNumVertices(), 0);
        ASSERT_EQ(ZV_SUCCESS,
                  Utils::findUnremovableVertices(mesh, tables.m_perPartition, tables.m_faces, segments, unremovable));
        // Every shared segment is one open edge, and an open segment's end is not examined.
        for (int v = 0; v < 7; ++v)
            EXPECT_EQ(0, unremovable.get(v)) << v;
    }
}

TEST(zvaiNavMeshSimplificationTraceTest, AVertexOfAClosedBorderThatAThirdPartitionTouchesIsUnremovable)
{
    // An island cell inside a 3 x 3 grid, and a loose triangle on the island's corner (1, 1).
    zvaiNavMesh mesh;
    zvaiTest::buildGrid(mesh, 3, 3);
    mesh.setFaceDataStriding(0, 0);
    // Each cell owns four edges in a row, so those of cell 4 start at 16; the bottom edge starts
    // at the cell's corner (1, 1).
    const int corner = mesh.getEdge(4 * 4 + zvaiTest::SIDE_BOTTOM).m_a;
    const int v0 = mesh.getNumVertices();
    std::vector<zvVector4f> extra = {zvVector4f(1, 1, 1, 0), zvVector4f(0, 1, 1, 0)};
    // The two new vertices lie at height 1, so the triangle shares nothing with the grid but the
    // one corner index.
    mesh.m_vertices.pushBack(extra[0]);
    mesh.m_vertices.pushBack(extra[1]);
    const int f = mesh.getNumFaces();
    mesh.expandFacesBy(1);
    mesh.expandEdgesBy(3);
    mesh.m_faces[f] = zvaiNavMesh::Face();
    // All nine earlier faces have four edges, so the edges of face 9 start at 36.
    mesh.m_faces[f].m_startEdgeIndex = 4 * f;
    mesh.m_faces[f].m_numEdges = 3;
    const int loop[3] = {corner, v0, v0 + 1};
    for (int k = 0; k < 3; ++k)
    {
        zvaiNavMesh::Edge& e = mesh.m_edges[4 * f + k];
        // Edge 0 supplies the remaining fields. Its ends and opposite links have to be replaced,
        // or the new edge would keep edge 0's connections.
        e = mesh.m_edges[0];
        e.m_a = loop[k];
        e.m_b = loop[(k + 1) % 3];
        e.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
        e.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
    }
    Tables tables({0, 0, 0, 0, 1, 0, 0, 0, 0, 2});
    zvArray<Segment> segments;
    ASSERT_EQ(ZV_SUCCESS, Utils::traceSegments(mesh, tables.m_perPartition, tables.m_faces, segments, zvArray<int>()));
    zvBitField unremovable(mesh.getNumVertices(), 0);
    ASSERT_EQ(ZV_SUCCESS,
              Utils::findUnremovableVertices(mesh, tables.m_perPartition, tables.m_faces, segments, unremovable));
    // The other three corners of the island touch only partitions 0 and 1, so only the corner
    // shared with the loose triangle is marked.
    for (int v = 0; v < mesh.getNumVertices(); ++v)
        EXPECT_EQ(v == corner ? 1 : 0, unremovable.get(v)) << v;
}

TEST(zvaiNavMeshSimplificationTraceTest, SegmentsTakeTheLaterVolumelessOverrideOfTheirMaterial)
{
    zvaiNavMesh mesh;
    zvaiTest::buildGrid(mesh, 2, 1);
    mesh.getFaceDataPtr(0)[0] = 3;
    mesh.getFaceDataPtr(1)[0] = 4;
    Tables tables({0, 1});
    zvArray<Segment> segments;
    ASSERT_EQ(ZV_SUCCESS, Utils::traceSegments(mesh, tables.m_perPartition, tables.m_faces, segments, zvArray<int>()));
    zvaiNavMeshGenerationSettings settings;
    // The entries get indices 0, 1 and 2. Material 3 appears at 0 and 2, and the later one has to
    // win, so 2 is expected below.
    for (int material : {3, 9, 3})
    {
        settings.m_overrideSettings.pushBack(zvaiNavMeshGenerationSettings::OverrideSettings());
        settings.m_overrideSettings.back().m_material = material;
    }
    ASSERT_EQ(ZV_SUCCESS, Utils::assignSegmentMaterialsAndSettings(settings, mesh, tables.m_perPartition,
                                                                   tables.m_faces, segments));
    for (const Segment& s : segments)
    {
        SCOPED_TRACE(s.m_partition);
        EXPECT_EQ(s.m_partition == 0 ? 3 : 4, s.m_material);
        // Material 4 has no entry: its border with material 3 and its boundary take 3's entry or none.
        const int expected = s.m_partition == 0 || s.m_oppositePartition == 0 ? 2 : -1;
        EXPECT_EQ(expected, s.m_settingsIndex);
    }
    EXPECT_EQ(ZV_SUCCESS, Utils::reserveSegments(segments, 40));
    // Compares with >= because an array may reserve more than it was asked for.
    EXPECT_GE(segments.getCapacity(), 40);
}
