/*
 * Checks that closed and open border segments are turned into triangles with the right indices,
 * edge tags, face data and partition numbers. Most tests fill a Partitions fixture with corners
 * and segments, run the triangulation over all partitions and compare the area and the records of
 * the resulting mesh. The fixture's mesh is both input and output: it holds the border vertices
 * beforehand and gains the faces. One test calls the step for a single partition with its own
 * triangulator, so that it can look into the triangulator's mesh afterwards.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulator.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;
    typedef Utils::Segment Segment;

    // The tests count messages by this id as well as by their text.
    const zvUint32 LOCAL_DOMAIN_WARNING = 0x19B3707E;

    zvVector4f p(float x, float y, float z = 0.0f)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    /// Output vertices and segments of partitions; edge ids of segment k start at 100 k.
    struct Partitions
    {
        // Returns the index of the new vertex. Nothing is merged, so equal corners of two segments
        // get separate indices.
        int addVertex(const zvVector4f& v)
        {
            mesh.m_vertices.pushBack(v);
            return mesh.getNumVertices() - 1;
        }
        /// A segment through the listed corners (closed when first == last).
        void addSegment(int partition, const std::vector<zvVector4f>& corners, bool closed)
        {
            // The segment is created first and then held by reference. That stays valid below,
            // since addVertex grows the mesh's vertex array and not this one.
            segments.setSize(segments.getSize() + 1);
            Segment& s = segments.back();
            s.m_partition = partition;
            std::vector<int> ids;
            for (const zvVector4f& c : corners)
                ids.push_back(addVertex(c));
            // Repeating the first index is what marks the segment as closed; no second vertex is
            // added for it.
            if (closed)
                ids.push_back(ids.front());
            // Writes one edge id fewer than indices. A closed square as segment 1 gets 5 indices
            // and the ids 100 to 103. Segments must stay below 101 edges, or their ids would run
            // into those of the next one.
            for (size_t i = 0; i < ids.size(); ++i)
            {
                s.m_indices.pushBack(ids[i]);
                if (i + 1 < ids.size())
                    s.m_boundary.pushBack(100 * (segments.getSize() - 1) + int(i));
            }
        }
        zvResult run(bool wallClimbing = false)
        {
            facesPerPartition.clear();
            partitionFaces.clear();
            // Each partition owns exactly one input face with its own number, and face q carries
            // the data value 40 + q. The output can thus be traced back to the partition it came
            // from.
            for (int q = 0; q < numPartitions; ++q)
            {
                facesPerPartition.pushBack(1);
                partitionFaces.pushBack(q);
                inputFaceData.pushBack(40 + q);
            }
            return Utils::triangulatePartitions(settings, wallClimbing, input, mesh, segments, partitionFaces,
                                                facesPerPartition, axes, facePartitions, boundaryEdges, usedUsers,
                                                inputFaceData);
        }
        // Adds up half the length of the cross product in three dimensions, so it also works for
        // upright partitions. The sum has no sign, so overlapping or flipped triangles add to it
        // instead of cancelling out. It reads the first three corners and hence expects triangles.
        double area() const
        {
            double a = 0;
            for (int f = 0; f < mesh.getNumFaces(); ++f)
            {
                const zvaiNavMesh::Face& face = mesh.getFace(f);
                zvVector4f v0 = mesh.getVertex(mesh.getEdge(face.m_startEdgeIndex).m_a);
                zvVector4f v1 = mesh.getVertex(mesh.getEdge(face.m_startEdgeIndex + 1).m_a);
                zvVector4f v2 = mesh.getVertex(mesh.getEdge(face.m_startEdgeIndex + 2).m_a);
                zvVector4f e1, e2, n;
                e1.setSub(v1, v0);
                e2.setSub(v2, v0);
                n.setCross(e1, e2);
                a += 0.5 * std::sqrt(double(n.lengthSquared<3>().getReal()));
            }
            return a;
        }

        int numPartitions = 1;
        zvaiNavMeshGenerationSettings settings;
        zvaiNavMesh input, mesh;
        zvArray<Segment> segments;
        // facesPerPartition and partitionFaces are rebuilt by run, whereas axes is filled by the
        // tests that climb walls, with one entry per partition.
        zvArray<int> facesPerPartition, partitionFaces, axes, facePartitions, inputFaceData;
        zvBitField boundaryEdges, usedUsers;
    };

    // Tests expect exact counts of this message, so its id is enabled on entry whatever ran
    // before, and again on exit for the tests that follow.
    struct WarningEnabled
    {
        WarningEnabled() { zvError::getInstance().setEnabled(int(LOCAL_DOMAIN_WARNING), true); }
        ~WarningEnabled() { zvError::getInstance().setEnabled(int(LOCAL_DOMAIN_WARNING), true); }
    };
} // namespace

TEST(zvaiNavMeshSimplificationTriangulateTest, ASquareWithASquareHoleGivesTheRingAsTrianglesWithTheirRecords)
{
    Partitions t;
    t.mesh.setFaceDataStriding(1, 0);
    t.mesh.setEdgeDataStriding(1, 0);
    t.addSegment(0, {p(0, 0), p(10, 0), p(10, 10), p(0, 10)}, true);
    // The hole is wound clockwise, against the counter-clockwise outer square. The ring then has
    // an area of 100 - 16 = 84.
    t.addSegment(0, {p(3, 3), p(3, 7), p(7, 7), p(7, 3)}, true);
    const int numVertices = t.mesh.getNumVertices();
    ASSERT_EQ(ZV_SUCCESS, t.run());
    EXPECT_NEAR(84.0, t.area(), 1e-6);
    // Without extra vertices the triangles may use only the eight border corners.
    EXPECT_EQ(numVertices, t.mesh.getNumVertices());
    ASSERT_EQ(t.mesh.getNumFaces(), t.facePartitions.getSize());
    ASSERT_GT(t.mesh.getNumFaces(), 0);
    std::set<int> tags;
    for (int f = 0; f < t.mesh.getNumFaces(); ++f)
    {
        const zvaiNavMesh::Face& face = t.mesh.getFace(f);
        EXPECT_EQ(3, face.m_numEdges);
        // Triangles are packed without gaps, so face f owns the edges 3f to 3f + 2.
        EXPECT_EQ(3 * f, face.m_startEdgeIndex);
        EXPECT_EQ(-1, face.m_startUserEdgeIndex);
        EXPECT_EQ(0, face.m_numUserEdges);
        EXPECT_EQ(-1, face.m_clusterIndex);
        EXPECT_EQ(0xCDCD, face.m_padding);
        EXPECT_EQ(40, t.mesh.getFaceDataValue(f));
        EXPECT_EQ(0, t.facePartitions[f]);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const zvaiNavMesh::Edge& edge = t.mesh.getEdge(e);
            EXPECT_FALSE(edge.hasOpposite());
            EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, edge.m_oppositeFace);
            EXPECT_EQ(zvaiNavMesh::EDGE_ORIGINAL, edge.m_flags);
            EXPECT_NE(edge.m_a, edge.m_b);
            tags.insert(t.mesh.getEdgeDataValue(e));
        }
    }
    // Every border edge keeps its input edge id (on one side); all other edges are inside.
    for (int id : {0, 1, 2, 3, 100, 101, 102, 103})
        EXPECT_EQ(1u, tags.count(id)) << id;
    // Inner edges carry the tag -2. Together with the eight border ids that makes 9 different
    // tags, so no edge has any other value.
    EXPECT_EQ(1u, tags.count(-2));
    EXPECT_EQ(9u, tags.size());
}

TEST(zvaiNavMeshSimplificationTriangulateTest, CrossingBordersShareTheNearestEndsIndex)
{
    // Inside a square, a piece (2, 5)-(8, 5) crossed by (5, 4)-(5, 8): the crossing at (5, 5) is
    // nearest to (5, 4).
    Partitions t;
    t.addSegment(0, {p(0, 0), p(10, 0), p(10, 10), p(0, 10)}, true);
    t.addSegment(0, {p(2, 5), p(8, 5)}, false);
    t.addSegment(0, {p(5, 4), p(5, 8)}, false);
    // The crossing at (5, 5) is 1 away from this vertex and 3 away from each of the other three
    // ends.
    const int nearest = t.segments[2].m_indices[0];
    const int numVertices = t.mesh.getNumVertices();

    zvaiPartitionTriangulator tri;
    zvAabb box;
    // The box is slightly smaller than the domain set up below, 1996 against 2000, and has no
    // limit along z, the direction of projection.
    box.m_min = p(-1996, -1996, -ZV_REAL_MAX);
    box.m_max = p(1996, 1996, ZV_REAL_MAX);
    const zvVector4f corners[2] = {zvVector4f(-2000, -2000, -2000, -2000), zvVector4f(2000, 2000, 2000, 2000)};
    tri.setDomainFromPlane(reinterpret_cast<const zvReal*>(corners), 2, 16, p(0, 0, 1), false, true, false);
    zvArray<int> segmentIndices, indices, tags, slice;
    zvArray<zvVector4f> points;
    for (int s = 0; s < 3; ++s)
    {
        segmentIndices.pushBack(s);
        // Points follow the order of the segments and of the indices within them, repeated first
        // corner included.
        for (int i : t.segments[s].m_indices)
            points.pushBack(t.mesh.m_vertices[i]);
    }
    Utils::ExtraVertexSettings settings;
    ASSERT_EQ(ZV_SUCCESS, Utils::triangulatePartition(settings, settings.m_userVertices, t.input, t.mesh.m_vertices,
                                                      t.segments, segmentIndices, points, slice, p(0, 0, 1), indices,
                                                      tags, t.boundaryEdges, t.usedUsers, &tri, &box));
    // The crossing is a new point for the triangulator but must not add a vertex to the output
    // mesh.
    EXPECT_EQ(numVertices, t.mesh.getNumVertices());
    ASSERT_EQ(0, indices.getSize() % 3);
    ASSERT_GT(indices.getSize(), 0);
    // The crossing shares its index with (5, 4), so a triangle that uses both would name one
    // vertex twice. Such triangles must not reach the output.
    for (int k = 0; k < indices.getSize(); k += 3)
    {
        EXPECT_NE(indices[k], indices[k + 1]);
        EXPECT_NE(indices[k + 1], indices[k + 2]);
        EXPECT_NE(indices[k], indices[k + 2]);
    }
    std::set<const zvaiPartitionTriangulator::Vertex*> withNearestIndex;
    for (zvaiPartitionTriangulator::Triangle* tr = tri.m_mesh.m_triangles.getFirst(); tr; tr = tr->next)
        for (int k = 0; k < 3; ++k)
            if ((zvInt32(tr->vertices[k]->m_data) >> 2) == nearest)
                withNearestIndex.insert(tr->vertices[k]);
    // Two separate triangulator vertices carry the index: the end (5, 4) itself and the crossing.
    EXPECT_EQ(2u, withNearestIndex.size());
}

TEST(zvaiNavMeshSimplificationTriangulateTest, PartitionsOutsideTheSharedBoxUseALocalDomainSaidOnce)
{
    WarningEnabled enabled;
    Partitions t;
    t.numPartitions = 3;
    // Partition 0 lies too far out in x and partition 1 in y, so both need a local domain, yet the
    // message is expected only once.
    t.addSegment(0, {p(3000, 0), p(3010, 0), p(3010, 10), p(3000, 10)}, true);
    t.addSegment(1, {p(0, 3000), p(10, 3000), p(10, 3010), p(0, 3010)}, true);
    // Far along the up axis the shared domain still serves.
    t.addSegment(2, {p(0, 0, 9000), p(10, 0, 9000), p(10, 10, 9000), p(0, 10, 9000)}, true);
    zvTest::MessageCapture capture;
    ASSERT_EQ(ZV_SUCCESS, t.run());
    EXPECT_EQ(1, capture.countId(LOCAL_DOMAIN_WARNING));
    EXPECT_EQ(1, capture.count("Partition vertices lie outside global domain. Using local domain instead."));
    EXPECT_NEAR(300.0, t.area(), 1e-3);
    // Each partition must have produced at least one face, including the two that fell back to a
    // local domain.
    for (int q = 0; q < 3; ++q)
        EXPECT_NE(t.facePartitions.end(), std::find(t.facePartitions.begin(), t.facePartitions.end(), q)) << q;
}

TEST(zvaiNavMeshSimplificationTriangulateTest, WallClimbingProjectsEachPartitionAlongItsAxis)
{
    struct Case
    {
        const char* name;
        // Index into the projection directions; the cases use 5 for +Z and 0 for -X.
        int axis;
        std::vector<zvVector4f> corners;
        bool local;
    };
    // The offset of 5000 lies beyond the shared box. Along the projection axis it makes no
    // difference, across the axis it forces a local domain. Corners are wound so that the normal
    // points along the named axis: the first -X case gives (0, 0, 10) x (0, 10, 10) = (-100, 0,
    // 0).
    const Case cases[] = {
        {"+Z leaves z unbounded", 5, {p(0, 0, 5000), p(10, 0, 5000), p(10, 10, 5000), p(0, 10, 5000)}, false},
        {"+Z bounds x", 5, {p(5000, 0, 0), p(5010, 0, 0), p(5010, 10, 0), p(5000, 10, 0)}, true},
        {"-X leaves x unbounded", 0, {p(5000, 0, 0), p(5000, 0, 10), p(5000, 10, 10), p(5000, 10, 0)}, false},
        {"-X bounds z", 0, {p(0, 0, 5000), p(0, 0, 5010), p(0, 10, 5010), p(0, 10, 5000)}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WarningEnabled enabled;
        Partitions t;
        t.axes.pushBack(c.axis);
        t.addSegment(0, c.corners, true);
        zvTest::MessageCapture capture;
        ASSERT_EQ(ZV_SUCCESS, t.run(true));
        EXPECT_EQ(c.local ? 1 : 0, capture.countId(LOCAL_DOMAIN_WARNING));
        EXPECT_NEAR(100.0, t.area(), 1e-3);
    }
}

TEST(zvaiNavMeshSimplificationTriangulateTest, MeshBoundaryEdgesTakeUserVerticesOnlyOutsideWallClimbing)
{
    for (bool wallClimbing : {false, true})
    {
        SCOPED_TRACE(wallClimbing);
        Partitions t;
        t.axes.pushBack(5);
        // Lies in the middle of the bottom side from (0, 0) to (10, 0), the edge with id 0.
        t.settings.m_simplificationSettings.m_extraVertexSettings.m_userVertices.pushBack(p(5, 0));
        t.settings.m_simplificationSettings.m_extraVertexSettings.m_vertexFraction = 0.0f;
        t.usedUsers.setSizeAndFill(1, 0);
        t.boundaryEdges.setSizeAndFill(1, 1); // edge id 0 starts the segment: a mesh-boundary segment
        t.addSegment(0, {p(0, 0), p(10, 0), p(10, 10), p(0, 10)}, true);
        const int numVertices = t.mesh.getNumVertices();
        ASSERT_EQ(ZV_SUCCESS, t.run(wallClimbing));
        // Outside wall climbing the user vertex splits the bottom side, adds one vertex and sets
        // its bit in usedUsers. It lies on the side, so the area stays 100 either way.
        EXPECT_EQ(numVertices + (wallClimbing ? 0 : 1), t.mesh.getNumVertices());
        EXPECT_EQ(wallClimbing ? 0 : 1, t.usedUsers.get(0));
        EXPECT_NEAR(100.0, t.area(), 1e-4);
    }
}

TEST(zvaiNavMeshSimplificationTriangulateTest, APartitionWithoutSegmentsAddsNothingButKeepsTheFaceSlices)
{
    Partitions t;
    t.numPartitions = 2;
    t.mesh.setFaceDataStriding(1, 0);
    // Partition 0 gets no segment but still owns input face 0. The search for partition 1's face
    // data has to step over it; otherwise the faces would carry 40 instead of 41.
    t.addSegment(1, {p(0, 0), p(1, 0), p(1, 1), p(0, 1)}, true);
    ASSERT_EQ(ZV_SUCCESS, t.run());
    // A square without extra vertices splits into two triangles.
    ASSERT_EQ(2, t.mesh.getNumFaces());
    for (int f = 0; f < t.mesh.getNumFaces(); ++f)
    {
        EXPECT_EQ(1, t.facePartitions[f]);
        EXPECT_EQ(41, t.mesh.getFaceDataValue(f)); // partition 1's first input face
    }
}

TEST(zvaiNavMeshSimplificationTriangulateTest, DisconnectingAnEdgeClearsBothSides)
{
    zvaiNavMesh mesh;
    zvaiTest::buildIndexedMesh(mesh, {p(0, 0), p(1, 0), p(1, 1), p(0, 1)}, {{0, 1, 2}, {0, 2, 3}});
    int shared = -1;
    // Both sides of the diagonal from 0 to 2 match and the loop keeps the later one. Either would
    // do, since the check covers both.
    for (int e = 0; e < mesh.getNumEdges(); ++e)
        if (mesh.getEdge(e).hasOpposite())
            shared = e;
    ASSERT_GE(shared, 0);
    // Has to be read before the call, which clears the link that leads to the other side.
    const int o = mesh.getEdge(shared).getOppositeEdgeIndex();
    Utils::disconnectEdge(mesh, shared);
    EXPECT_FALSE(mesh.getEdge(shared).hasOpposite());
    EXPECT_FALSE(mesh.getEdge(o).hasOpposite());
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, mesh.getEdge(o).m_oppositeFace);
}
