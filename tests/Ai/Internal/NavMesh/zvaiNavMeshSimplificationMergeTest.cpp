/*
 * Runs hertelMehlhorn, which joins neighbouring faces across shared edges, on small hand-made
 * meshes and checks which faces it joins and which it keeps apart. A test builds a mesh from
 * positions and index loops, sets the limits it is about, merges in place and reads the faces that
 * remain. Corner shape, face data, partitions, edge count, planarity and height can each prevent a
 * merge, and one setting changes the order in which edges are tried. Several tests then check that
 * the edge links still agree, and two geometry functions, isWithinHeightLimit and
 * projectToPlane2d, are also called directly.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;

    zvVector4f p(float x, float y, float z = 0.0f)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    /// Faces over the vertices with one material word each (none when materials is empty).
    void build(zvaiNavMesh& mesh, const std::vector<zvVector4f>& v, const std::vector<std::vector<int>>& faces,
               const std::vector<int>& materials = {})
    {
        zvaiTest::buildIndexedMesh(mesh, v, faces);
        if (!materials.empty())
        {
            // The stride of one word per face has to be set before the words are written through
            // getFaceDataPtr.
            ASSERT_EQ(ZV_SUCCESS, mesh.setFaceDataStriding(1, 0));
            for (int f = 0; f < int(materials.size()); ++f)
                mesh.getFaceDataPtr(f)[0] = materials[size_t(f)];
        }
    }

    // Returns a set, so a comparison does not depend on the vertex where a merged loop starts.
    std::set<int> faceVertices(const zvaiNavMesh& mesh, int f)
    {
        std::set<int> out;
        const zvaiNavMesh::Face& face = mesh.getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            out.insert(mesh.getEdge(e).m_a);
        return out;
    }

    /// Every edge's opposite links back to it, and the faces chain their edges.
    void expectConsistent(const zvaiNavMesh& mesh)
    {
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
                // The last edge of a face wraps round to its first.
                const int next = e + 1 < face.endEdgeIndex() ? e + 1 : face.m_startEdgeIndex;
                EXPECT_EQ(edge.m_b, mesh.getEdge(next).m_a);
                if (edge.hasOpposite())
                {
                    const zvaiNavMesh::Edge& o = mesh.getEdge(edge.getOppositeEdgeIndex());
                    EXPECT_EQ(zvUint32(e), o.m_oppositeEdge);
                    EXPECT_EQ(zvUint32(f), o.m_oppositeFace);
                    // One end is enough here: when the loops reach the opposite edge, the same
                    // line compares its m_a with this edge's m_b.
                    EXPECT_EQ(edge.m_a, o.m_b);
                }
            }
        }
    }

    // Two triangles over the quad 0 1 2 3 sharing the diagonal 0-2.
    std::vector<std::vector<int>> quadFaces()
    {
        return {{0, 1, 2}, {0, 2, 3}};
    }
} // namespace

TEST(zvaiNavMeshSimplificationMergeTest, CornersDecideWhetherTwoTrianglesMerge)
{
    struct Case
    {
        const char* name;
        std::vector<zvVector4f> corners; // the quad 0 1 2 3, split along 0-2
        float nonconvexity;
        bool merges;
    };
    // The threshold is an angle in degrees. At (0.8, 0.8) the outline turns back by 22.6 degrees,
    // which fails 0.1 and passes 30; at (0.99, 0.99) it turns back by about 1.1 degrees, which
    // fails 0. The last two rows test the sharp corner at vertex 0: atan(0.4 / 10) is 2.3 degrees
    // and is refused, atan(1 / 10) is 5.7 degrees and is accepted.
    const Case cases[] = {
        {"convex quad", {p(0, 0), p(1, 0), p(1, 1), p(0, 1)}, 0.1f, true},
        {"reflex corner 22.6 degrees from straight", {p(0, 0), p(2, 0), p(0.8f, 0.8f), p(0, 2)}, 0.1f, false},
        {"the same corner within a 30 degree threshold", {p(0, 0), p(2, 0), p(0.8f, 0.8f), p(0, 2)}, 30.0f, true},
        {"slightly reflex corner without a threshold", {p(0, 0), p(2, 0), p(0.99f, 0.99f), p(0, 2)}, 0.0f, false},
        {"exactly straight corner", {p(0, 0), p(2, 0), p(1, 1), p(0, 2)}, 0.0f, true},
        {"spike of 2.3 degrees", {p(0, 0), p(10, 0), p(10, 0.2f), p(10, 0.4f)}, 0.1f, false},
        {"acute corner of 5.7 degrees", {p(0, 0), p(10, 0), p(10, 0.5f), p(10, 1.0f)}, 0.1f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        zvaiNavMesh mesh;
        build(mesh, c.corners, quadFaces());
        zvaiNavMeshGenerationSettings settings;
        settings.m_simplificationSettings.m_nonconvexityThreshold = c.nonconvexity;
        ASSERT_EQ(ZV_SUCCESS, Utils::hertelMehlhorn(settings, mesh, ZV_NULL, ZV_NULL));
        ASSERT_EQ(c.merges ? 1 : 2, mesh.getNumFaces());
        if (c.merges)
        {
            // The triangles bring six edges, and both halves of the diagonal go. The mesh total is
            // also 4, so the dropped edges do not stay behind in the array.
            EXPECT_EQ(4, mesh.getFace(0).m_numEdges);
            EXPECT_EQ(4, mesh.getNumEdges());
            EXPECT_EQ(0xCDCD, mesh.getFace(0).m_padding);
            EXPECT_EQ(-1, mesh.getFace(0).m_clusterIndex);
            for (int e = 0; e < 4; ++e)
                EXPECT_FALSE(mesh.getEdge(e).hasOpposite());
        }
        expectConsistent(mesh);
    }
}

TEST(zvaiNavMeshSimplificationMergeTest, MaterialsPartitionsAndTheEdgeLimitKeepFacesApart)
{
    struct Case
    {
        const char* name;
        std::vector<int> materials;
        std::vector<int> partitions;
        int maxNumEdgesPerFace;
        bool merges;
    };
    // Merging two triangles gives 3 + 3 - 2 = 4 edges. A limit of 4 refuses that and 5 allows it,
    // so the merged count must stay below the limit.
    const Case cases[] = {
        {"other materials", {1, 2}, {}, 255, false},      {"same material", {3, 3}, {}, 255, true},
        {"other partitions", {}, {0, 1}, 255, false},     {"same partition", {}, {4, 4}, 255, true},
        {"four edges at a limit of 4", {}, {}, 4, false}, {"four edges at a limit of 5", {}, {}, 5, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        zvaiNavMesh mesh;
        build(mesh, {p(0, 0), p(1, 0), p(1, 1), p(0, 1)}, quadFaces(), c.materials);
        zvaiNavMeshGenerationSettings settings;
        settings.m_maxNumEdgesPerFace = c.maxNumEdgesPerFace;
        // Passed in with one entry per face and changed by the merge; a case without partitions
        // passes null instead.
        zvArray<int> partitions;
        for (int q : c.partitions)
            partitions.pushBack(q);
        ASSERT_EQ(ZV_SUCCESS,
                  Utils::hertelMehlhorn(settings, mesh, ZV_NULL, c.partitions.empty() ? ZV_NULL : &partitions));
        ASSERT_EQ(c.merges ? 1 : 2, mesh.getNumFaces());
        if (c.merges && !c.materials.empty())
        {
            EXPECT_EQ(c.materials[0], mesh.getFaceDataValue(0));
        }
        if (!c.partitions.empty())
        {
            // The array shrinks with the faces, so the merged face's partition is found at its new
            // index.
            ASSERT_EQ(mesh.getNumFaces(), partitions.getSize());
            EXPECT_EQ(c.partitions[0], partitions[0]);
        }
    }
}

TEST(zvaiNavMeshSimplificationMergeTest, AFaceWrappedAroundAnotherIsNotMerged)
{
    // Face 1 runs along two sides of triangle 0.
    zvaiNavMesh mesh;
    // The faces share both 1-2 and 2-0. Joining them across one of these would leave the other
    // with the merged face on both sides.
    build(mesh, {p(0, 0), p(1, 0), p(0.5f, 1), p(2, 0), p(0.5f, 2)}, {{0, 1, 2}, {1, 3, 4, 0, 2}});
    zvaiNavMeshGenerationSettings settings;
    // A wide allowance for reflex corners, so that the default corner limit is not what decides.
    settings.m_simplificationSettings.m_nonconvexityThreshold = 90.0f;
    ASSERT_EQ(ZV_SUCCESS, Utils::hertelMehlhorn(settings, mesh, ZV_NULL, ZV_NULL));
    EXPECT_EQ(2, mesh.getNumFaces());
    expectConsistent(mesh);
}

TEST(zvaiNavMeshSimplificationMergeTest, LongestEdgesGoFirstWhenAsked)
{
    // Triangle 1 has a neighbour across its 4 m edge (face 2) and across its 1 m edge (face 0, whose
    // edges come first); a limit of 5 lets it merge with one of them only.
    const std::vector<zvVector4f> v = {p(0, 0), p(4, 0), p(0, 1), p(2, -1), p(-1, 0.5f)};
    for (bool longestFirst : {true, false})
    {
        SCOPED_TRACE(longestFirst ? "longest first" : "index order");
        zvaiNavMesh mesh;
        build(mesh, v, {{0, 2, 4}, {0, 1, 2}, {0, 3, 1}});
        zvaiNavMeshGenerationSettings settings;
        // The first merge gives 4 edges, which is below 5. Adding the third triangle would give 4
        // + 3 - 2 = 5, which is not, so the edge tried first decides the result.
        settings.m_maxNumEdgesPerFace = 5;
        settings.m_simplificationSettings.m_mergeLongestEdgesFirst = longestFirst;
        ASSERT_EQ(ZV_SUCCESS, Utils::hertelMehlhorn(settings, mesh, ZV_NULL, ZV_NULL));
        ASSERT_EQ(2, mesh.getNumFaces());
        // The merged face is appended last.
        const std::set<int> merged = faceVertices(mesh, 1);
        // Longest first joins faces 1 and 2 across 0-1, which brings in vertex 3. Index order
        // starts with edge 0, the side 0-2 of face 0, and brings in vertex 4.
        EXPECT_EQ(longestFirst ? std::set<int>({0, 1, 2, 3}) : std::set<int>({0, 1, 2, 4}), merged);
        expectConsistent(mesh);
    }
}

TEST(zvaiNavMeshSimplificationMergeTest, ALowPlanarityThresholdIsReportedAndStillMergesSixtyDegrees)
{
    // The second triangle is folded 60 degrees about the shared edge 0-1.
    const std::vector<zvVector4f> v = {p(0, 0), p(1, 0), p(0.5f, 1), p(0.5f, -0.5f, 0.8660254f)};
    // The face normals are (0, 0, 1) and (0, 0.866, 0.5), so their cosine is 0.5: right at the
    // first threshold and far below the second.
    for (float threshold : {0.5f, 0.99f})
    {
        SCOPED_TRACE(threshold);
        zvaiNavMesh mesh;
        build(mesh, v, {{0, 1, 2}, {1, 0, 3}});
        zvaiNavMeshGenerationSettings settings;
        settings.m_simplificationSettings.m_cosPlanarityThreshold = threshold;
        zvTest::MessageCapture capture;
        ASSERT_EQ(ZV_SUCCESS, Utils::hertelMehlhorn(settings, mesh, ZV_NULL, ZV_NULL));
        // The 0.9 here only tells the two rows apart.
        const bool low = threshold < 0.9f;
        EXPECT_EQ(low ? 1 : 2, mesh.getNumFaces());
        EXPECT_EQ(low, capture.contains("cosPlanarityThreshold is below the recommended minimum. This assert may be "
                                        "skipped, but invalid nav meshes may result."));
    }
}

TEST(zvaiNavMeshSimplificationMergeTest, HeightLimitMeasuresAlongTheFittedPlane)
{
    // A tilted flat set fits its plane exactly; a bump of 0.3 exceeds a limit of 0.2 only.
    std::vector<zvVector4f> flat = {p(0, 0, 0), p(1, 0, 1), p(0, 1, 0), p(1, 1, 1)};
    zvArray<zvVector4f> points;
    for (const zvVector4f& q : flat)
        points.pushBack(q);
    EXPECT_TRUE(Utils::isWithinHeightLimit(points, 1e-4f));
    // The flat points lie on z = x, so this one is 0.3 above that plane vertically but only about
    // 0.21 along its normal. The limits 0.05 and 1.0 are far enough from this to leave room for
    // the shift the point itself causes in the fit.
    points.pushBack(p(0.5f, 0.5f, 0.8f));
    EXPECT_FALSE(Utils::isWithinHeightLimit(points, 0.05f));
    EXPECT_TRUE(Utils::isWithinHeightLimit(points, 1.0f));

    // Height partitioning: a fold that stays planar enough merges only under a loose limit.
    const std::vector<zvVector4f> v = {p(0, 0), p(1, 0), p(1, 1, 0.1f), p(0, 1)};
    for (float limit : {0.01f, 0.5f})
    {
        zvaiNavMesh mesh;
        build(mesh, v, quadFaces());
        zvaiNavMeshGenerationSettings settings;
        settings.m_simplificationSettings.m_useHeightPartitioning = true;
        // The two normals have a cosine of about 0.99, which passes 0.9, so the height limit alone
        // decides.
        settings.m_simplificationSettings.m_cosPlanarityThreshold = 0.9f;
        ASSERT_EQ(ZV_SUCCESS, Utils::hertelMehlhorn(settings, mesh, &limit, ZV_NULL));
        EXPECT_EQ(limit > 0.1f ? 1 : 2, mesh.getNumFaces()) << limit;
    }
}

TEST(zvaiNavMeshSimplificationMergeTest, ProjectionKeepsDistancesInThePlane)
{
    // A unit vector, since 0.36 + 0.64 = 1. The third point, (0, 0.8, 0.6), is perpendicular to it
    // and so lies in the plane.
    const zvVector4f normal = p(0.0f, -0.6f, 0.8f);
    zvArray<zvVector4f> in;
    in.pushBack(p(0, 0, 0));
    in.pushBack(p(1, 0, 0));
    in.pushBack(p(0, 0.8f, 0.6f));
    in.pushBack(p(3, 0.8f + 0.6f, 0.6f - 0.8f)); // lifted off the plane along the normal
    zvArray<zvVector2f> out;
    out.setSize(4);
    Utils::projectToPlane2d(normal, in, out);
    // Only distances are compared, so the test does not depend on which 2D axes the projection
    // picks.
    auto dist = [&](int a, int b)
    {
        const float dx = out[a].m_x - out[b].m_x, dy = out[a].m_y - out[b].m_y;
        return std::sqrt(dx * dx + dy * dy);
    };
    EXPECT_NEAR(1.0f, dist(0, 1), 1e-5f);
    EXPECT_NEAR(1.0f, dist(0, 2), 1e-5f);
    EXPECT_NEAR(std::sqrt(2.0f), dist(1, 2), 1e-5f);
    // The last point is (3, 0.8, 0.6) plus (0, 0.6, -0.8). The second part is parallel to the
    // normal and drops out, leaving a squared distance of 9 + 1.
    EXPECT_NEAR(std::sqrt(9.0f + 1.0f), dist(0, 3), 1e-5f);

    zvTest::MessageCapture capture;
    // The output must be sized by the caller: 2 entries for 4 inputs trigger the size message.
    out.setSize(2);
    Utils::projectToPlane2d(normal, in, out);
    EXPECT_TRUE(capture.contains("verticesOut.getSize() == verticesIn.getSize()"));
}
