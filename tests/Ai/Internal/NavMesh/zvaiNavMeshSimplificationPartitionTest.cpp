/*
 * Checks how faces of small hand-built meshes are gathered into partitions before simplification,
 * at three levels: the plane fit, the partitioner taking one face at a time, and the two
 * whole-mesh passes. The single-face tests reset a partitioner, include one face and then ask
 * whether a second may join. The whole-mesh tests read back flat arrays of counts and face
 * indices, which a helper cuts into one list per partition. Settings start from a flat baseline
 * that a test then tightens in one respect, so that a split can be put down to the rule under
 * test.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationPartitioner.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;
    typedef Utils::Partitioner Partitioner;

    zvVector4f p(float x, float y, float z = 0.0f)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    // The limit of 1000 faces is far above any mesh built here, so size splits nothing unless a
    // test lowers it. The height error of 0.1 is there for the tests that switch height
    // partitioning on afterwards.
    void makeFlat(zvaiNavMeshSimplificationSettings& s)
    {
        s.m_maxPartitionSize = 1000;
        s.m_useHeightPartitioning = false;
        s.m_useConservativeHeightPartitioning = false;
        s.m_maxPartitionHeightError = 0.1f;
    }

    // One static object serves as the default argument, so the returned reference outlives the
    // call. It is filled again on each call.
    const zvaiNavMeshSimplificationSettings& flatSettings()
    {
        static zvaiNavMeshSimplificationSettings s;
        makeFlat(s);
        return s;
    }

    /// Triangle 0 = (0,0) (1,0) (0,1) is the partition; triangle 1 on vertices 3, 4, 5 the candidate.
    bool acceptsSecond(const std::vector<zvVector4f>& candidate, bool shareVertex0,
                       const zvaiNavMeshSimplificationSettings& settings = flatSettings())
    {
        // The partition's corners take indices 0 to 2, so the candidate's always land on 3 to 5.
        // With shareVertex0 the second face uses vertex 0 in place of 3, and the candidate's first
        // point stays in the mesh without a face; the rows give it the same position, (0, 0).
        std::vector<zvVector4f> v = {p(0, 0), p(1, 0), p(0, 1)};
        v.insert(v.end(), candidate.begin(), candidate.end());
        zvaiNavMesh mesh;
        zvaiTest::buildIndexedMesh(mesh, v, {{0, 1, 2}, {shareVertex0 ? 0 : 3, 4, 5}});
        zvaiPartitionTimers timers;
        Partitioner partitioner(mesh, settings, &timers);
        EXPECT_EQ(ZV_SUCCESS, partitioner.reset());
        // Starts as a failure, so the success expected at the end must have been written by
        // canInclude. A refused face is an ordinary answer: result is still a success when ok is
        // false.
        zvResult result = ZV_FAILURE;
        EXPECT_TRUE(partitioner.canInclude(mesh, mesh, 0, 2, result));
        EXPECT_EQ(ZV_SUCCESS, partitioner.include(mesh, mesh, 0, 2));
        const bool ok = partitioner.canInclude(mesh, mesh, 1, 2, result);
        EXPECT_EQ(ZV_SUCCESS, result);
        // canInclude ran twice but counts once, because the call on the still empty partition
        // returns without being timed.
        EXPECT_EQ(1u, timers.m_timer_canInclude.m_callCount) << "the first face is not timed";
        EXPECT_EQ(1u, timers.m_timer_include.m_callCount);
        EXPECT_EQ(1u, timers.m_timer_reset.m_callCount);
        return ok;
    }

    // The output of a partitioning pass: m_perPartition holds the number of faces in each
    // partition and m_faces the face indices of all partitions back to back. Only the per-axis
    // pass is given m_axes to fill, with one entry per partition.
    struct Partitions
    {
        zvArray<int> m_perPartition, m_faces, m_axes;
        // Walks m_faces with a running offset k. Counts {1, 2, 1} over faces {0, 1, 2, 3} give
        // {0}, {1, 2}, {3}, with k at 0, 1 and 3.
        std::vector<std::vector<int>> list() const
        {
            std::vector<std::vector<int>> out;
            int k = 0;
            for (int n : m_perPartition)
            {
                out.emplace_back(m_faces.begin() + k, m_faces.begin() + k + n);
                k += n;
            }
            return out;
        }
    };

    // groupSizes and groupEdges go in as the removable edge groups and come back holding those
    // that survived, so a test that reuses the arrays passes on what the previous call left.
    zvResult partition(const zvaiNavMesh& mesh, const zvaiNavMeshGenerationSettings& settings, Partitions& out,
                       zvArray<int>& groupSizes, zvArray<int>& groupEdges)
    {
        zvaiPartitionTimers timers;
        return Utils::partitionNavMesh(mesh, mesh, settings, timers, out.m_perPartition, out.m_faces, groupSizes,
                                       groupEdges);
    }

    void defaults(zvaiNavMeshGenerationSettings& settings, int maxPartitionSize = 1000)
    {
        settings.m_up = zvVector4f(0, 0, 1, 0);
        makeFlat(settings.m_simplificationSettings);
        // Has to follow makeFlat, which sets the limit to 1000 and would overwrite the caller's
        // value.
        settings.m_simplificationSettings.m_maxPartitionSize = maxPartitionSize;
    }

    // Faces with different data values are never put together, so tests about other rules drop the
    // data altogether.
    void noFaceData(zvaiNavMesh& mesh)
    {
        mesh.setFaceDataStriding(0, 0);
    }
} // namespace

// Builds points on a known plane and expects the fit to return it as (n, d) with n.x + d = 0. The
// fixed seed makes all 50 trials repeat exactly.
TEST(zvaiNavMeshSimplificationPartitionTest, PlaneFitRecoversSeededPlanes)
{
    std::mt19937 random(204);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int trial = 0; trial < 50; ++trial)
    {
        zvVector4f n(unit(random), unit(random), unit(random), 0.0f);
        n.normalize<3>();
        const float d = 5.0f * unit(random);
        zvVector4f t0, t1;
        // Crossing n with an axis nearly parallel to it would give a vector too short to normalize
        // well. For n = (1, 0, 0) the test against 0.7 fails and the Y axis is used instead.
        t0.setCross(n, std::fabs(n.getComponent<0>()) < 0.7f ? p(1, 0, 0) : p(0, 1, 0));
        t0.normalize<3>();
        t1.setCross(n, t0);
        Utils::PlaneFitter fitter;
        for (int i = 0; i < 20; ++i)
        {
            zvVector4f x;
            // The foot of the plane is -d * n, which gives n.x = -d. With n = (0, 0, 1) and d = 2
            // the points lie at z = -2 and the expected plane is (0, 0, 1, 2).
            x.setMul(n, zvSimdReal(-d));
            x.addMul(t0, zvSimdReal(3.0f * unit(random)));
            x.addMul(t1, zvSimdReal(3.0f * unit(random)));
            fitter.addPoint(x);
        }
        zvVector4f plane;
        ASSERT_EQ(ZV_SUCCESS, fitter.fitPlane(plane));
        // (n, d) and (-n, -d) describe the same plane and the fit may return either, so one sign
        // is applied to the normal and the distance alike.
        const float sign = plane.dot<3>(n).getReal() < 0.0f ? -1.0f : 1.0f;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(n.getComponent(k), sign * plane.getComponent(k), 1e-5f) << "trial " << trial;
        EXPECT_NEAR(d, sign * plane.getComponent<3>(), 1e-4f) << "trial " << trial;
    }
    Utils::PlaneFitter empty;
    // Filled with ones so that the zeros expected below must come from fitPlane. A fit without
    // points succeeds with an all-zero plane, so success alone does not promise a usable normal.
    zvVector4f plane(1, 1, 1, 1);
    EXPECT_EQ(ZV_SUCCESS, empty.fitPlane(plane));
    EXPECT_TRUE(plane.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
}

// The quad breaks the rules a later face would have to meet: its heights run from -3 to 7 against
// an error of 0.1, and in x-y its last side cuts the side from (1, 0) to (0, 1) near (0.18, 0.82).
// It is accepted because there is nothing yet to compare it with. The partitioner also runs here
// without timers.
TEST(zvaiNavMeshSimplificationPartitionTest, AnEmptyPartitionTakesAnyFaceAndAllItsEdgesBecomeBoundary)
{
    zvaiNavMesh mesh;
    zvaiTest::buildIndexedMesh(mesh, {p(0, 0, 0), p(1, 0, 7), p(0, 1, -3), p(0.2f, 0.9f, 0)}, {{0, 1, 2, 3}});
    zvaiNavMeshSimplificationSettings settings;
    makeFlat(settings);
    settings.m_useHeightPartitioning = true;
    Partitioner partitioner(mesh, settings, ZV_NULL);
    ASSERT_EQ(ZV_SUCCESS, partitioner.reset());
    zvResult result;
    EXPECT_TRUE(partitioner.canInclude(mesh, mesh, 0, 2, result));
    ASSERT_EQ(ZV_SUCCESS, partitioner.include(mesh, mesh, 0, 2));
    EXPECT_EQ(4, partitioner.getNumBoundaryEdges());
    EXPECT_TRUE(partitioner.containsFace(0));
}

TEST(zvaiNavMeshSimplificationPartitionTest, NewBoundaryEdgesMayNeitherCrossNorRunAlongTheBoundary)
{
    struct Row
    {
        const char* m_name;
        std::vector<zvVector4f> m_candidate;
        bool m_shareVertex0;
        bool m_accepted;
    };
    // The rows bracket a distance tolerance between 0.0005 and 0.002. In the first, the new side
    // leaves the shared vertex only 0.00025 off the partition's bottom side at x = 1, so it counts
    // as running along it. In the last, the side from (0.2, 0.2) to (1, 1) crosses the hypotenuse
    // at (0.5, 0.5), and the height difference of 10 does not matter.
    const Row rows[] = {
        {"folds back along an edge at a shared vertex", {p(0, 0), p(2, 0.0005f), p(2, -1)}, true, false},
        {"45 degrees from it at a shared vertex", {p(0, 0), p(1, -1), p(0.5f, -2)}, true, true},
        {"90 degrees from it at a shared vertex", {p(0, 0), p(0, -1), p(-1, -1)}, true, true},
        {"parallel 0.0005 away", {p(0.8f, -0.0005f), p(0.2f, -0.0005f), p(0.5f, -1)}, false, false},
        {"parallel 0.002 away", {p(0.8f, -0.002f), p(0.2f, -0.002f), p(0.5f, -1)}, false, true},
        {"crossing in projection 10 above", {p(0.2f, 0.2f, 10), p(1, 1, 10), p(0.2f, 1, 10)}, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        EXPECT_EQ(row.m_accepted, acceptsSecond(row.m_candidate, row.m_shareVertex0));
    }
}

TEST(zvaiNavMeshSimplificationPartitionTest, HeightModesBoundTheFlatnessOfAPartition)
{
    // Plane mode alone, without the conservative flag. The candidates start at x = 2, clear of the
    // first triangle, so the boundary rule cannot refuse them: a corner 0.5 off the plane z = 0
    // exceeds the error of 0.1, one at 0.05 does not.
    zvaiNavMeshSimplificationSettings planeMode;
    makeFlat(planeMode);
    planeMode.m_useHeightPartitioning = true;
    // The first triangle's plane applies to the second face already.
    EXPECT_FALSE(acceptsSecond({p(2, 0, 0), p(3, 0, 0.5f), p(2, 1, 0)}, false, planeMode));
    EXPECT_TRUE(acceptsSecond({p(2, 0, 0), p(3, 0, 0.05f), p(2, 1, 0)}, false, planeMode));

    // A steep planar ramp (z = x, 4 high) passes the slab test; a fold in it does not.
    for (bool folded : {false, true})
    {
        SCOPED_TRACE(folded ? "folded ramp" : "planar ramp");
        std::vector<zvVector4f> v;
        // The folded heights for x = 0 to 4 are 0, 1, 2, 3, 5. The first three cells therefore
        // still share the plane z = x and only the last one is steeper, which gives two
        // partitions.
        for (int x = 0; x <= 4; ++x)
            for (int y = 0; y <= 1; ++y)
                v.push_back(p(float(x), float(y), folded && x > 2 ? 2.0f * x - 3.0f : float(x)));
        std::vector<std::vector<int>> faces;
        // Vertices are stored in pairs per x, so cell 1 is {2, 4, 5, 3}, counterclockwise seen
        // from above.
        for (int x = 0; x < 4; ++x)
            faces.push_back({2 * x, 2 * x + 2, 2 * x + 3, 2 * x + 1});
        zvaiNavMesh mesh;
        zvaiTest::buildIndexedMesh(mesh, v, faces);
        zvaiNavMeshGenerationSettings settings;
        defaults(settings);
        settings.m_simplificationSettings.m_useHeightPartitioning = true;
        settings.m_simplificationSettings.m_useConservativeHeightPartitioning = true;
        Partitions out;
        zvArray<int> sizes, edges;
        ASSERT_EQ(ZV_SUCCESS, partition(mesh, settings, out, sizes, edges));
        // The ramp climbs 4, forty times the allowed error, so it stays whole only because
        // flatness is measured against its own tilted plane and not as a range of z.
        EXPECT_EQ(folded ? 2 : 1, out.m_perPartition.getSize());
    }
}

TEST(zvaiNavMeshSimplificationPartitionTest, PartitionsKeepOneFaceDataValueAndTheSizeLimit)
{
    zvaiNavMesh mesh;
    zvaiTest::buildGrid(mesh, 3, 3);
    // Faces 0, 3 and 6 get the value 7 and the other six get 1. Face 0 opens the first partition,
    // so the faces with 7 come first in the list.
    for (int f = 0; f < mesh.getNumFaces(); ++f)
        mesh.getFaceDataPtr(f)[0] = f % 3 == 0 ? 7 : 1;
    zvaiNavMeshGenerationSettings settings;
    defaults(settings);
    Partitions out;
    zvArray<int> sizes, edges;
    ASSERT_EQ(ZV_SUCCESS, partition(mesh, settings, out, sizes, edges));
    const std::vector<std::vector<int>> list = out.list();
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ((std::vector<int>{0, 3, 6}), std::vector<int>(list[0]));
    EXPECT_EQ(6u, list[1].size());
    for (int f : list[1])
        EXPECT_EQ(1, mesh.getFaceDataValue(f));

    defaults(settings, 1);
    Partitions single;
    ASSERT_EQ(ZV_SUCCESS, partition(mesh, settings, single, sizes, edges));
    ASSERT_EQ(9, single.m_perPartition.getSize());
    for (int f = 0; f < 9; ++f)
    {
        EXPECT_EQ(1, single.m_perPartition[f]);
        EXPECT_EQ(f, single.m_faces[f]) << "in face order";
    }

    zvaiNavMesh empty;
    Partitions none;
    ASSERT_EQ(ZV_SUCCESS, partition(empty, settings, none, sizes, edges));
    EXPECT_EQ(0, none.m_perPartition.getSize());
}

// A group is a count in sizes plus that many edge indices in edges. Each grid cell owns four
// consecutive edges, so the bottom side of cell 1 is edge 4 + SIDE_BOTTOM.
TEST(zvaiNavMeshSimplificationPartitionTest, ARemovableGroupSurvivesOnlyInsideOnePartition)
{
    // Four cells in a row, two per partition; a group of the bottom sides of two cells.
    for (bool straddling : {false, true})
    {
        SCOPED_TRACE(straddling ? "cells 1 and 2" : "cells 0 and 1");
        zvaiNavMesh mesh;
        zvaiTest::buildGrid(mesh, 4, 1);
        noFaceData(mesh);
        zvaiNavMeshGenerationSettings settings;
        defaults(settings, 2);
        Partitions out;
        zvArray<int> sizes, edges;
        sizes.pushBack(2);
        const int first = straddling ? 1 : 0;
        edges.pushBack(4 * first + zvaiTest::SIDE_BOTTOM);
        edges.pushBack(4 * (first + 1) + zvaiTest::SIDE_BOTTOM);
        ASSERT_EQ(ZV_SUCCESS, partition(mesh, settings, out, sizes, edges));
        if (!straddling)
        {
            EXPECT_EQ((std::vector<std::vector<int>>{{0, 1}, {2, 3}}), out.list());
            ASSERT_EQ(1, sizes.getSize());
            EXPECT_EQ(2, sizes[0]);
            EXPECT_EQ(2, edges.getSize());
        }
        else
        {
            // With a limit of two, faces 0 and 1 would fill the first partition and cut the group
            // in half. Face 1 is given up again and opens the next partition, where it meets face
            // 2. The group is dropped all the same, although both of its faces end up together.
            EXPECT_EQ((std::vector<std::vector<int>>{{0}, {1, 2}, {3}}), out.list())
                << "the first partition's face of the group moves on";
            EXPECT_EQ(0, sizes.getSize());
            EXPECT_EQ(0, edges.getSize());
        }
    }
}

TEST(zvaiNavMeshSimplificationPartitionTest, PerAxisPartitionsTakeTheFirstAxisWithinSixtyDegrees)
{
    struct Row
    {
        const char* m_name;
        std::vector<zvVector4f> m_quad;
        int m_axis;
    };
    // Per these rows the axis numbers run -X, +X, -Y, +Y and then +Z as 5. The slanted quad has
    // the normal direction (1, 0, 1), 45 degrees from both +X and +Z, and gets 1 because +X is
    // tried before +Z.
    const Row rows[] = {
        {"floor", {p(0, 0), p(1, 0), p(1, 1), p(0, 1)}, 5},
        {"45 degrees between +X and +Z", {p(1, 0, 0), p(1, 1, 0), p(0, 1, 1), p(0, 0, 1)}, 1},
        {"wall facing +Y", {p(0, 0, 0), p(0, 0, 1), p(1, 0, 1), p(1, 0, 0)}, 3},
        {"wall facing -X", {p(0, 0, 0), p(0, 0, 1), p(0, 1, 1), p(0, 1, 0)}, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        zvaiNavMesh mesh;
        zvaiTest::buildIndexedMesh(mesh, row.m_quad, {{0, 1, 2, 3}});
        zvaiNavMeshGenerationSettings settings;
        defaults(settings);
        zvaiPartitionTimers timers;
        Partitions out;
        ASSERT_EQ(ZV_SUCCESS, Utils::partitionNavMeshPerAxis(mesh, mesh, settings, timers, out.m_perPartition,
                                                             out.m_axes, out.m_faces));
        ASSERT_EQ(1, out.m_axes.getSize());
        EXPECT_EQ(row.m_axis, out.m_axes[0]);
    }
    // A floor next to a wall: the wall never joins the floor's +Z partition.
    zvaiNavMesh mesh;
    // The two quads share the edge between vertices 2 and 3, and the settings are flat, so only
    // the 90 degrees between their normals keeps them apart.
    zvaiTest::buildIndexedMesh(mesh, {p(0, 0), p(1, 0), p(1, 1), p(0, 1), p(0, 1, 1), p(1, 1, 1)},
                               {{0, 1, 2, 3}, {3, 2, 5, 4}});
    zvaiNavMeshGenerationSettings settings;
    defaults(settings);
    zvaiPartitionTimers timers;
    Partitions out;
    ASSERT_EQ(ZV_SUCCESS, Utils::partitionNavMeshPerAxis(mesh, mesh, settings, timers, out.m_perPartition, out.m_axes,
                                                         out.m_faces));
    ASSERT_EQ(2, out.m_axes.getSize());
    EXPECT_EQ(5, out.m_axes[0]);
    EXPECT_EQ(2, out.m_axes[1]) << "the wall faces -Y";
}

TEST(zvaiNavMeshSimplificationPartitionTest, AFaceWithANaNVertexStandsAloneInBothStages)
{
    // Cells 0 and 1 of a 3 x 1 row share a NaN corner: their normals and edge boxes are not finite.
    zvaiNavMesh mesh;
    zvaiTest::buildGrid(mesh, 3, 1);
    noFaceData(mesh);
    const int corner = mesh.getEdge(4 + zvaiTest::SIDE_TOP).m_a;
    mesh.m_vertices[corner].setComponent<2>(std::nanf(""));
    zvaiNavMeshGenerationSettings settings;
    defaults(settings);
    // Has to be in place before the partitioning call, since it is asked afterwards whether the
    // message came up.
    zvTest::MessageCapture capture;
    Partitions standard;
    zvArray<int> sizes, edges;
    ASSERT_EQ(ZV_SUCCESS, partition(mesh, settings, standard, sizes, edges));
    EXPECT_EQ(0, capture.countId(0x1A3C5E91)) << "no box that is not finite reaches the tree";
    zvaiPartitionTimers timers;
    Partitions perAxis;
    ASSERT_EQ(ZV_SUCCESS, Utils::partitionNavMeshPerAxis(mesh, mesh, settings, timers, perAxis.m_perPartition,
                                                         perAxis.m_axes, perAxis.m_faces));
    for (const Partitions* out : {&standard, &perAxis})
    {
        const std::vector<std::vector<int>> list = out->list();
        int faces = 0;
        for (const std::vector<int>& part : list)
        {
            faces += int(part.size());
            // Only face 1, which has the NaN corner, is looked up. The total of three below then
            // shows that isolating it loses no other face.
            if (std::find(part.begin(), part.end(), 1) != part.end())
            {
                EXPECT_EQ(1u, part.size());
            }
        }
        EXPECT_EQ(3, faces);
    }
    // Even the face without a finite normal needs an axis entry, or the axes would no longer line
    // up with the partitions.
    EXPECT_EQ(perAxis.m_perPartition.getSize(), perAxis.m_axes.getSize());
}
