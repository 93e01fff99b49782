/*
 * Checks which groups of boundary edges filterBoundaryEdges reports as removable: those whose
 * bounding rectangle has an area within a threshold and whose probes meet no cutting geometry. A
 * test builds a mesh, usually a scaled grid with cells left out, turns a Cutting into a raycaster
 * and runs the filter, mostly through Output. Results come back as group sizes, a flat list of
 * edge indices and one bit per edge, which are compared with the hole known from the grid's
 * coordinates. Posts must be added to a Cutting before build is called, because the raycaster is
 * made from the triangles present at that moment.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;
    typedef zvaiNavMeshGenerationSettings Settings;

    zvVector4f p(float x, float y, float z = 0.0f)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    /// Cutting geometry for the probes: a far-away triangle, plus horizontal squares ("posts")
    /// whose swept prisms reach down through the probe height.
    struct Cutting
    {
        // Each object starts with one reference, which the destructor gives back. The triangle
        // lies far outside the test meshes and keeps the geometry from being empty in tests that
        // add no post.
        Cutting() : m_geometry(new zvGeometry), m_raycaster(new zvaiEdgeGeometryRaycaster)
        {
            addTriangle(p(100, 100, 0), p(101, 100, 0), p(100, 101, 0));
        }
        ~Cutting()
        {
            m_raycaster->removeReference();
            m_geometry->removeReference();
        }
        void addTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
        {
            // Taken before the pushes, so it is the index that a will get: with 3 vertices
            // present, the new triangle uses 3, 4 and 5. Triangles do not share vertices.
            const int n = m_geometry->m_vertices.getSize();
            m_geometry->m_vertices.pushBack(a);
            m_geometry->m_vertices.pushBack(b);
            m_geometry->m_vertices.pushBack(c);
            zvGeometry::Triangle t;
            t.set(n, n + 1, n + 2, 0);
            m_geometry->m_triangles.pushBack(t);
        }
        // Splits the square along its diagonal into two triangles, both counter-clockwise seen
        // from +z. A half of 0.002 gives a post 0.004 wide, which fits inside a hole of side 0.05
        // without touching its edges.
        void addPost(float x, float y, float half, float z)
        {
            addTriangle(p(x - half, y - half, z), p(x + half, y - half, z), p(x + half, y + half, z));
            addTriangle(p(x - half, y - half, z), p(x + half, y + half, z), p(x - half, y + half, z));
        }
        const zvaiEdgeGeometryRaycaster* build()
        {
            // One set bit per triangle, so all of them go into the raycaster.
            zvBitField all(m_geometry->m_triangles.getSize(), 1);
            // EXPECT_TRUE, because the fatal ASSERT macros need a function that returns void. The
            // caller gets no reference of its own to the returned raycaster.
            EXPECT_TRUE(m_raycaster->buildFromGeometry(m_geometry, zvArray<const zvaiCarver*>(), all).isSuccess());
            return m_raycaster;
        }
        zvGeometry* m_geometry;
        zvaiEdgeGeometryRaycaster* m_raycaster;
    };

    // The threshold is an area, not a length: 0.01 corresponds to a square hole of side 0.1. Up is
    // +z, so the grids in the z = 0 plane are seen from above.
    void defaults(Settings& settings, float threshold = 0.01f)
    {
        settings.m_up = zvVector4f(0, 0, 1, 0);
        settings.m_characterHeight = 2.0f;
        settings.m_edgeMatchingParams.m_maxStepHeight = 0.5f;
        settings.m_simplificationSettings.m_boundaryEdgeFilterThreshold = threshold;
    }

    /// An nx x 3 grid of squares of side s with the given cells left out (by default the centre of
    /// 3 x 3: a square hole of side s), its lower-left corner at (x0, 0).
    void buildHoledGrid(zvaiNavMesh& mesh, float s, float x0 = 0.0f, int nx = 3, std::vector<int> holes = {4})
    {
        // A temporary mesh in unit cells; its vertices are scaled and its loops copied into the
        // target by index.
        zvaiNavMesh grid;
        zvaiTest::GridOptions options;
        options.m_nx = nx;
        options.m_ny = 3;
        options.m_holes = holes;
        options.m_faceDataStriding = 0;
        options.m_edgeDataStriding = 0;
        zvaiTest::buildGrid(grid, options);
        std::vector<zvVector4f> vertices;
        for (int v = 0; v < grid.getNumVertices(); ++v)
        {
            // The offset is added after scaling, so it is in final units: with s = 0.05 and x0 =
            // 1, grid column 1 lands at x = 1.05.
            const zvVector4f& x = grid.getVertex(v);
            vertices.push_back(p(x0 + s * x.getComponent<0>(), s * x.getComponent<1>()));
        }
        std::vector<std::vector<int>> faces;
        for (int f = 0; f < grid.getNumFaces(); ++f)
        {
            std::vector<int> loop;
            for (int e = grid.getFace(f).m_startEdgeIndex; e < grid.getFace(f).endEdgeIndex(); ++e)
                loop.push_back(grid.getEdge(e).m_a);
            faces.push_back(loop);
        }
        zvaiTest::buildIndexedMesh(mesh, vertices, faces);
    }

    struct Output
    {
        zvArray<int> m_sizes, m_edges;
        zvBitField m_bits;
        zvResult run(const Settings& settings, const zvaiNavMesh& mesh, const zvaiEdgeGeometryRaycaster* r)
        {
            // The filter does not grow this field, so it needs one zero bit per mesh edge before
            // the call. The two arrays are passed as they are.
            m_bits.setSizeAndFill(mesh.getNumEdges(), 0);
            return Utils::filterBoundaryEdges(settings, mesh, r, &m_sizes, &m_edges, &m_bits);
        }
        int numBits() const
        {
            int n = 0;
            for (int e = 0; e < m_bits.getSize(); ++e)
                n += m_bits.get(e);
            return n;
        }
    };

    /// The filter over mesh with the default settings under threshold, all three outputs given.
    void filter(Output& out, const zvaiNavMesh& mesh, Cutting& cutting, float threshold = 0.01f)
    {
        Settings settings;
        defaults(settings, threshold);
        // A failed ASSERT leaves only this helper; the calling test carries on with whatever the
        // output holds.
        ASSERT_EQ(ZV_SUCCESS, out.run(settings, mesh, cutting.build()));
    }

    // True when both end points lie in the square from lo to hi, with 1e-6 of slack for rounding.
    // For side 0.05 the hole spans 0.05 to 0.1 on both axes, while an edge leading away from a
    // hole corner ends at 0 or 0.15 and fails.
    bool isHoleEdge(const zvaiNavMesh& mesh, int e, float lo, float hi)
    {
        zvVector4f a, b;
        mesh.getEdgePoints(e, a, b);
        for (const zvVector4f& x : {a, b})
            for (int k = 0; k < 2; ++k)
                if (x.getComponent(k) < lo - 1e-6f || x.getComponent(k) > hi + 1e-6f)
                    return false;
        return true;
    }
} // namespace

TEST(zvaiNavMeshSimplificationFilterTest, TheGateAndAMissingRaycasterLeaveTheOutputsAlone)
{
    zvaiNavMesh mesh;
    buildHoledGrid(mesh, 0.05f);
    Cutting cutting;
    const zvaiEdgeGeometryRaycaster* raycaster = cutting.build();
    {
        // A threshold of 0 ends the call before the raycaster is looked at, so even the null
        // pointer in the second run gives no warning.
        Settings settings;
        defaults(settings, 0.0f);
        Output out;
        zvTest::MessageCapture capture;
        EXPECT_EQ(ZV_SUCCESS, out.run(settings, mesh, raycaster));
        EXPECT_EQ(ZV_SUCCESS, out.run(settings, mesh, ZV_NULL));
        EXPECT_EQ(0, out.m_sizes.getSize());
        EXPECT_EQ(0, out.numBits());
        EXPECT_EQ(0, capture.countId(0x5D984EA2)) << "nothing is examined";
    }
    Settings settings;
    defaults(settings);
    Output out;
    // The earlier capture has gone out of scope, so the count covers these two calls alone.
    zvTest::MessageCapture capture;
    EXPECT_EQ(ZV_SUCCESS, out.run(settings, mesh, ZV_NULL));
    EXPECT_EQ(ZV_SUCCESS, out.run(settings, mesh, ZV_NULL));
    EXPECT_EQ(2, capture.countId(0x5D984EA2)) << "every call warns";
    EXPECT_TRUE(capture.contains("raycaster is null; boundary edge filtering will be skipped"));
    EXPECT_EQ(0, out.m_sizes.getSize());
    EXPECT_EQ(0, out.numBits());
}

TEST(zvaiNavMeshSimplificationFilterTest, SmallHolesThatNothingExplainsAreRemovable)
{
    struct Row
    {
        const char* m_name;
        float m_side;
        float m_threshold;
        bool m_post;
        bool m_removable;
    };
    // The area is the side squared: 0.05 gives 0.0025 and passes 0.01, while 0.2 gives 0.04 and
    // fails. 0.125 squared is exactly 0.015625 in binary floating point, so the third row shows
    // that the limit is inclusive, and nextafter lowers the threshold by one float step to put the
    // same area just above it.
    const Row rows[] = {
        {"side 0.05 under 0.01", 0.05f, 0.01f, false, true},
        {"side 0.2 under 0.01", 0.2f, 0.01f, false, false},
        {"area equal to the threshold", 0.125f, 0.015625f, false, true},
        {"area just over the threshold", 0.125f, std::nextafter(0.015625f, 0.0f), false, false},
        {"a post at the hole's centre", 0.05f, 0.01f, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        zvaiNavMesh mesh;
        buildHoledGrid(mesh, row.m_side);
        Cutting cutting;
        // The missing cell runs from one side to two, so its centre is at 1.5 sides. The area
        // still passes here, which leaves the post as the only reason to keep the hole.
        if (row.m_post)
            cutting.addPost(1.5f * row.m_side, 1.5f * row.m_side, 0.002f, 1.0f);
        Output out;
        filter(out, mesh, cutting, row.m_threshold);
        if (!row.m_removable)
        {
            EXPECT_EQ(0, out.m_sizes.getSize());
            EXPECT_EQ(0, out.numBits());
            continue;
        }
        // The outer border is a boundary group as well, with nine times the hole's area: 0.0225
        // against 0.01 for side 0.05.
        ASSERT_EQ(1, out.m_sizes.getSize()) << "the outer border is too large";
        EXPECT_EQ(4, out.m_sizes[0]);
        ASSERT_EQ(4, out.m_edges.getSize());
        EXPECT_EQ(4, out.numBits());
        for (int e : out.m_edges)
        {
            EXPECT_TRUE(out.m_bits.get(e));
            EXPECT_TRUE(isHoleEdge(mesh, e, row.m_side, 2 * row.m_side)) << "edge " << e;
        }
    }
}

TEST(zvaiNavMeshSimplificationFilterTest, BothProbesRunAcrossTheWholeRectangle)
{
    // A hole of three cells of side 0.05 in a row (area 0.0075); a post near one end of it stands on
    // the probe along the row only.
    for (bool post : {false, true})
    {
        SCOPED_TRACE(post ? "post near the end" : "no post");
        zvaiNavMesh mesh;
        // With five cells to a row, 6, 7 and 8 are columns 1 to 3 of the middle row, so the hole
        // spans x 0.05 to 0.2 and y 0.05 to 0.1.
        buildHoledGrid(mesh, 0.05f, 0.0f, 5, {6, 7, 8});
        Cutting cutting;
        // The post is on the centre line y = 0.075, only 0.01 from the left end. A probe across
        // the row at the middle, x = 0.125, misses it, so the group is rejected only if the long
        // probe reaches that far.
        if (post)
            cutting.addPost(0.06f, 0.075f, 0.002f, 1.0f);
        Output out;
        filter(out, mesh, cutting);
        EXPECT_EQ(post ? 0 : 1, out.m_sizes.getSize());
    }
}

TEST(zvaiNavMeshSimplificationFilterTest, ATwoSidedPairIsRemovableAtAnyLengthUnlessItRunsAlongUp)
{
    for (bool vertical : {false, true})
    {
        SCOPED_TRACE(vertical ? "along up" : "horizontal");
        // A triangle on vertices 3, 7, 5 glued back to back to itself, all sides linked but 3-7.
        std::vector<zvVector4f> vertices(8, p(50, 50));
        // The five vertices left at (50, 50) are fillers that no face uses.
        vertices[3] = p(0, 0);
        vertices[7] = vertical ? p(0, 0, 10) : p(10, 0);
        vertices[5] = vertical ? p(5, 0, 5) : p(5, 5);
        zvaiNavMesh mesh;
        zvaiTest::buildIndexedMesh(mesh, vertices, {{3, 7, 5}, {5, 7, 3}});
        // Edges: 0 3->7, 1 7->5, 2 5->3, 3 5->7, 4 7->3, 5 3->5.
        for (int e : {0, 4})
        {
            // Clearing both links turns the two halves of side 3-7 into boundary edges between the
            // same points. Their rectangle has no area, so a length of 10 still passes.
            mesh.m_edges[e].m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
            mesh.m_edges[e].m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
        }
        Cutting cutting;
        Output out;
        filter(out, mesh, cutting);
        // Seen along up, this pair shrinks to a single point, and it is not reported.
        if (vertical)
        {
            EXPECT_EQ(0, out.m_sizes.getSize());
            continue;
        }
        ASSERT_EQ(1, out.m_sizes.getSize());
        EXPECT_EQ(2, out.m_sizes[0]);
        ASSERT_EQ(2, out.m_edges.getSize());
        EXPECT_EQ(0, out.m_edges[0]);
        EXPECT_EQ(4, out.m_edges[1]);
    }
}

TEST(zvaiNavMeshSimplificationFilterTest, GroupsJoinThroughSharedVertexIndicesOnly)
{
    for (bool shared : {true, false})
    {
        SCOPED_TRACE(shared ? "one vertex index" : "coincident positions");
        // Two small loose triangles touching at (0.05, 0).
        zvaiNavMesh mesh;
        // Vertices 1 and 5 share a position, so the two runs differ only in the index the second
        // triangle starts from. The joined group's rectangle is 0.1 by 0.03, or 0.003, so the
        // threshold does not interfere.
        zvaiTest::buildIndexedMesh(mesh,
                                   {p(0, 0), p(0.05f, 0), p(0.02f, 0.03f), p(0.1f, 0), p(0.07f, 0.03f), p(0.05f, 0)},
                                   {{0, 1, 2}, {shared ? 1 : 5, 3, 4}});
        Cutting cutting;
        Output out;
        filter(out, mesh, cutting);
        if (shared)
        {
            ASSERT_EQ(1, out.m_sizes.getSize());
            EXPECT_EQ(6, out.m_sizes[0]);
            EXPECT_EQ(0, out.m_edges[0]) << "a group starts at its lowest edge";
        }
        else
        {
            ASSERT_EQ(2, out.m_sizes.getSize());
            EXPECT_EQ(3, out.m_sizes[0]);
            EXPECT_EQ(3, out.m_sizes[1]);
        }
    }
}

TEST(zvaiNavMeshSimplificationFilterTest, OnlyTheOutputsGivenAreWritten)
{
    zvaiNavMesh mesh;
    buildHoledGrid(mesh, 0.05f);
    Cutting cutting;
    const zvaiEdgeGeometryRaycaster* raycaster = cutting.build();
    Settings settings;
    defaults(settings);
    {
        zvBitField bits(mesh.getNumEdges(), 0);
        ASSERT_EQ(ZV_SUCCESS, Utils::filterBoundaryEdges(settings, mesh, raycaster, ZV_NULL, ZV_NULL, &bits));
        int n = 0;
        for (int e = 0; e < bits.getSize(); ++e)
            n += bits.get(e);
        EXPECT_EQ(4, n);
    }
    {
        zvArray<int> sizes;
        ASSERT_EQ(ZV_SUCCESS, Utils::filterBoundaryEdges(settings, mesh, raycaster, &sizes, ZV_NULL, ZV_NULL));
        EXPECT_EQ(0, sizes.getSize()) << "one array alone is not written";
    }
    {
        // A field shorter than the edge count is reported and gets no bit past its end.
        zvBitField bits(3, 0);
        // Eight faces of four edges make 32 edges, so 3 bits are too few. The call still succeeds.
        zvTest::MessageCapture capture;
        ASSERT_EQ(ZV_SUCCESS, Utils::filterBoundaryEdges(settings, mesh, raycaster, ZV_NULL, ZV_NULL, &bits));
        EXPECT_EQ(1, capture.countId(0x3F88AA26));
        EXPECT_EQ(0, capture.countId(0x48D17976)) << "no bit beyond the field is touched";
        EXPECT_EQ(3, bits.getSize());
    }
}

TEST(zvaiNavMeshSimplificationFilterTest, AnOverrideThresholdAppliesToTheHoleInItsVolumeOnly)
{
    zvaiNavMesh mesh;
    buildHoledGrid(mesh, 0.05f);
    buildHoledGrid(mesh, 0.05f, 1.0f);
    Cutting cutting;
    Settings settings;
    // The general threshold of 0 admits nothing, so a reported group must come from the override's
    // 0.01.
    defaults(settings, 0.0f);
    settings.m_overrideSettings.pushBack(Settings::OverrideSettings());
    // Points into the array, so it is taken after the pushBack; another one could move the
    // element.
    Settings::OverrideSettings& entry = settings.m_overrideSettings.back();
    zvaiPlaneVolume* volume = new zvaiPlaneVolume;
    // The second hole spans x 1.05 to 1.1 and y 0.05 to 0.1, so the box leaves a margin of 0.01.
    // The first grid ends at x = 0.15, well outside.
    volume->setFromAabb(zvAabb(p(1.04f, 0.04f, -1), p(1.11f, 0.11f, 1)));
    entry.m_volume = volume;
    entry.m_simplificationSettings.m_boundaryEdgeFilterThreshold = 0.01f;
    Output out;
    ASSERT_EQ(ZV_SUCCESS, out.run(settings, mesh, cutting.build()));
    ASSERT_EQ(1, out.m_sizes.getSize());
    ASSERT_EQ(4, out.m_sizes[0]);
    for (int e : out.m_edges)
    {
        zvVector4f a, b;
        mesh.getEdgePoints(e, a, b);
        EXPECT_GT(a.getComponent<0>(), 1.0f) << "edge " << e << " lies in the second grid's hole";
    }
}
