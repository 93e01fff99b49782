// Steps 12 to 15 of the simplification (clean-up, boundary edge filter, partitioning, border
// tracing) run one after another on seeded meshes, and on corrupted ones.

#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>
#include "zvaiNavMeshOutOfMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace
{
    // Drives the mesh clean-up, partitioning and border tracing through one shared runner and
    // checks the results from outside with independent helpers. Stages holds the settings and the
    // output arrays, and its steps() changes the mesh in place, so a mesh and a Stages object
    // serve one run. The first test builds a mesh, measures it, splits its corners apart and
    // compares what comes back. The second damages a small grid and checks that failure is
    // returned where it is required. The third repeats one fixed run while allocations fail.
    // EmptyCutting supplies the raycaster to all three and has to outlive the runs that use it.
    typedef zvaiNavMeshSimplificationUtils Utils;
    typedef Utils::Segment Segment;

    /// A raycaster over one far-away triangle: every probe near the meshes misses.
    struct EmptyCutting
    {
        EmptyCutting() : m_geometry(new zvGeometry), m_raycaster(new zvaiEdgeGeometryRaycaster)
        {
            for (const zvVector4f& v : {zvVector4f(500, 500, 0), zvVector4f(501, 500, 0), zvVector4f(500, 501, 0)})
                m_geometry->m_vertices.pushBack(v);
            zvGeometry::Triangle t;
            t.set(0, 1, 2, 0);
            m_geometry->m_triangles.pushBack(t);
            // One set bit for the single triangle.
            zvBitField all(1, 1);
            EXPECT_TRUE(m_raycaster->buildFromGeometry(m_geometry, zvArray<const zvaiCarver*>(), all).isSuccess());
        }
        ~EmptyCutting()
        {
            // Both objects were made with new, and this struct gives up its reference to each
            // here.
            m_raycaster->removeReference();
            m_geometry->removeReference();
        }
        zvGeometry* m_geometry;
        zvaiEdgeGeometryRaycaster* m_raycaster;
    };

    /// Gives every face its own copy of its corners, moved by up to jitter horizontally.
    void unweld(zvaiNavMesh& mesh, std::mt19937& random, float jitter)
    {
        // Opposite links are left alone, so twin edges still point at each other while their end
        // vertices have different indices. That is the state the merge step has to repair.
        std::uniform_real_distribution<float> offset(-jitter, jitter);
        zvArray<zvVector4f> vertices;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                // Positions are read through the old index before it is overwritten. The old
                // vertex array stays in place until the swap after the loops, so corners shared
                // with later faces can still be looked up.
                zvVector4f v = mesh.getVertex(mesh.getEdge(e).m_a);
                v.add(zvVector4f(offset(random), offset(random), 0.0f, 0.0f));
                mesh.getEdge(e).m_a = vertices.getSize();
                vertices.pushBack(v);
            }
            // A second pass is needed because m_b takes the new m_a of the following edge, which
            // exists only once the whole face has been renumbered. The last edge wraps round: in a
            // face with edges 4 to 7, edge 7 ends where edge 4 starts.
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                mesh.getEdge(e).m_b = mesh.getEdge(e + 1 < face.endEdgeIndex() ? e + 1 : face.m_startEdgeIndex).m_a;
        }
        mesh.m_vertices.swap(vertices);
        // The jitter may push outer corners past the old bounds, so the box is computed again.
        zvaiNavMeshUtils::recalcMeshAabb(mesh, zvVector4f(0.01f, 0.01f, 0.01f, 0.0f), mesh.m_aabb);
    }

    double area(const zvaiNavMesh& mesh)
    {
        // Adds up what calcFaceNormal returns for each face, in double to limit rounding. Callers
        // compare two sums relative to each other, so a constant factor in that value would not
        // matter.
        double sum = 0.0;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            zvVector4f n;
            sum += zvaiNavMeshUtils::calcFaceNormal(mesh, f, n).getReal();
        }
        return sum;
    }

    /// Connected components of the faces through opposite links, as a label per face.
    std::vector<int> components(const zvaiNavMesh& mesh, const std::function<bool(int, int)>& joins)
    {
        // A flood fill with -1 meaning not reached yet. Labels count up from 0 in the order of the
        // lowest face index of each component. The joins callback can hold back a link, and it
        // should be symmetric, or the labels would depend on which face the fill starts from.
        std::vector<int> label(size_t(mesh.getNumFaces()), -1);
        int next = 0;
        for (int s = 0; s < mesh.getNumFaces(); ++s)
        {
            if (label[size_t(s)] >= 0)
                continue;
            std::vector<int> stack = {s};
            label[size_t(s)] = next;
            while (!stack.empty())
            {
                const int f = stack.back();
                stack.pop_back();
                const zvaiNavMesh::Face& face = mesh.getFace(f);
                for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                {
                    const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
                    const int g = edge.hasOpposite() ? edge.getOppositeFaceIndex() : -1;
                    if (g >= 0 && label[size_t(g)] < 0 && joins(f, g))
                    {
                        // Labelled when pushed, not when popped, so a face reached from two
                        // neighbours goes on the stack once.
                        label[size_t(g)] = next;
                        stack.push_back(g);
                    }
                }
            }
            ++next;
        }
        return label;
    }

    int count(const std::vector<int>& labels)
    {
        // Counts distinct labels: {0, 0, 1} gives 2, and an empty list gives 0.
        return int(std::set<int>(labels.begin(), labels.end()).size());
    }

    struct Stages
    {
        zvaiNavMeshGenerationSettings m_settings;
        zvaiNavMesh m_reference;
        // Outputs are members so that a test can inspect them after steps() returns. When a run
        // fails before tracing, m_segments is still as empty as it was constructed.
        zvArray<int> m_groupSizes, m_removable, m_perPartition, m_partitionFaces;
        zvArray<Segment> m_segments;
        zvaiPartitionTimers m_timers;

        Stages()
        {
            m_settings.m_up = zvVector4f(0, 0, 1, 0);
            m_settings.m_characterHeight = 2.0f;
            m_settings.m_edgeMatchingParams.m_maxStepHeight = 0.5f;
            zvaiNavMeshSimplificationSettings& s = m_settings.m_simplificationSettings;
            s.m_boundaryEdgeFilterThreshold = 1.5f;
            // Well above the gaps that unweld makes. With a jitter of 3.5e-4 two copies of a
            // corner differ by at most 7e-4 per axis, about 9.9e-4 along the diagonal, so 0.01
            // covers them.
            s.m_maxSharedVertexHorizontalError = 0.01f;
            s.m_maxSharedVertexVerticalError = 0.01f;
            s.m_maxBoundaryVertexHorizontalError = 0.01f;
            s.m_maxBoundaryVertexVerticalError = 0.01f;
        }

        /// Every step in order; the first failure ends the run.
        zvResult steps(zvaiNavMesh& mesh, const zvaiEdgeGeometryRaycaster* raycaster, bool perAxis = false)
        {
            // The reference is copied before the merge, so the partitioning step receives the mesh
            // as it was passed in beside the cleaned one.
            if (m_reference.copy(mesh).isFailure() ||
                Utils::mergeSharedVerticesSelectively(m_settings, mesh).isFailure())
                return ZV_FAILURE;
            // Has to come before the removal below, which takes the degenerate edges away.
            Utils::matchDegenerateTwins(mesh);
            if (Utils::removeDegenerateEdges(mesh).isFailure() ||
                Utils::filterBoundaryEdges(m_settings, mesh, raycaster, &m_groupSizes, &m_removable, ZV_NULL)
                    .isFailure())
                return ZV_FAILURE;
            if (perAxis)
            {
                // The axes are required as an output but not examined. This variant does not take
                // the group sizes or removable edges from the filter, yet the removable edges
                // still go to the tracing below, and both branches fill the same two partition
                // arrays.
                zvArray<int> axes;
                if (Utils::partitionNavMeshPerAxis(mesh, m_reference, m_settings, m_timers, m_perPartition, axes,
                                                   m_partitionFaces)
                        .isFailure())
                    return ZV_FAILURE;
            }
            else if (Utils::partitionNavMesh(mesh, m_reference, m_settings, m_timers, m_perPartition, m_partitionFaces,
                                             m_groupSizes, m_removable)
                         .isFailure())
            {
                return ZV_FAILURE;
            }
            if (Utils::traceSegments(mesh, m_perPartition, m_partitionFaces, m_segments, m_removable).isFailure())
                return ZV_FAILURE;
            zvArray<zvVector4f> vertices;
            zvArray<int> map;
            // Sized after the clean-up so that it matches the current vertex count. This bit
            // field, the vertices and the map are dropped on return; here it matters whether the
            // calls succeed.
            zvBitField unremovable(mesh.getNumVertices(), 0);
            if (Utils::assignSegmentVertices(mesh, m_segments, vertices, map).isFailure() ||
                Utils::findUnremovableVertices(mesh, m_perPartition, m_partitionFaces, m_segments, unremovable)
                    .isFailure())
                return ZV_FAILURE;
            return Utils::assignSegmentMaterialsAndSettings(m_settings, mesh, m_perPartition, m_partitionFaces,
                                                            m_segments);
        }
    };

    /// A seeded grid with holes and face data in blocks, or the two storeys joined by ramps.
    void buildSeeded(zvaiNavMesh& mesh, std::mt19937& random, bool storeys)
    {
        // This branch draws nothing from the generator, so the caller's next draws start at the
        // beginning of the seed's sequence.
        if (storeys)
        {
            zvaiTest::buildTwoStoreys(mesh);
            mesh.setFaceDataStriding(0, 0);
            return;
        }
        zvaiTest::GridOptions options;
        // Gives 6 to 14 cells along each side.
        options.m_nx = 6 + int(random() % 9);
        options.m_ny = 6 + int(random() % 9);
        for (int c = 0; c < options.m_nx * options.m_ny; ++c)
        {
            const int x = c % options.m_nx, y = c / options.m_nx;
            // Holes are limited to inner cells, about one in ten, so the outer rim of the grid
            // stays whole.
            if (x > 0 && y > 0 && x < options.m_nx - 1 && y < options.m_ny - 1 && random() % 10 == 0)
                options.m_holes.push_back(c);
        }
        options.m_edgeDataStriding = 0;
        const std::vector<int> cellFace = zvaiTest::buildGrid(mesh, options);
        // Blocks are 2 to 5 cells wide and alternate between 0 and 1 like a chessboard. With 10
        // columns and a block of 3, cell 47 is x 7, y 4, giving 2 + 1 = 3 and so the value 1.
        // Cells with a negative face index have no face and are skipped.
        const int block = 2 + int(random() % 4);
        for (int c = 0; c < int(cellFace.size()); ++c)
            if (cellFace[size_t(c)] >= 0)
                mesh.getFaceDataPtr(cellFace[size_t(c)])[0] =
                    ((c % options.m_nx) / block + (c / options.m_nx) / block) % 2;
    }
} // namespace

// Runs 16 seeds, where 3, 7, 11 and 15 use the storeys and the others a grid. One generator feeds
// the builder, the jitter and the settings in turn, so adding or removing a draw changes
// everything after it for that seed.
TEST(zvaiNavMeshSimplificationStagesTest, SeededMeshesComeThroughStepsTwelveToFifteenConsistent)
{
    EmptyCutting cutting;
    for (int seed = 0; seed < 16; ++seed)
    {
        SCOPED_TRACE(seed);
        std::mt19937 random(1000 + seed);
        const bool storeys = seed % 4 == 3;
        zvaiNavMesh mesh;
        buildSeeded(mesh, random, storeys);
        // Components and area are taken before the corners are split, so they describe the welded
        // mesh that the clean-up should restore.
        const std::vector<int> before = components(mesh, [](int, int) { return true; });
        const double areaBefore = area(mesh);
        // The copies of one corner lie within 1e-3 of each other.
        unweld(mesh, random, 3.5e-4f);

        Stages run;
        zvaiNavMeshSimplificationSettings& s = run.m_settings.m_simplificationSettings;
        // Ranges from 3 to 42 faces, so some seeds split finely and others hardly at all.
        s.m_maxPartitionSize = 3 + int(random() % 40);
        // For storeys the right-hand side is not evaluated, so no number is drawn here.
        s.m_useHeightPartitioning = storeys || random() % 2 == 0;
        s.m_useConservativeHeightPartitioning = random() % 2 == 0;
        s.m_maxPartitionHeightError = 0.05f;
        zvTest::MessageCapture capture;
        // Stops the test at the first failing seed, because the checks below index into arrays
        // that a failed run may not have filled.
        ASSERT_EQ(ZV_SUCCESS, run.steps(mesh, cutting.m_raycaster));

        // Clean-up: the seams are welded back, components and area kept.
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, false));
        EXPECT_EQ(count(before), count(components(mesh, [](int, int) { return true; })));
        EXPECT_NEAR(areaBefore, area(mesh), 1e-4 * areaBefore);

        // Partitions: every face once, connected, one face data value, within the size limit.
        std::vector<int> partOf(size_t(mesh.getNumFaces()), -1);
        // The face lists of the partitions lie end to end in one array, so k runs on across
        // partitions while i restarts. With sizes 3 and 4, partition 1 begins at entry 3.
        int k = 0;
        for (int p = 0; p < run.m_perPartition.getSize(); ++p)
        {
            EXPECT_LE(run.m_perPartition[p], s.m_maxPartitionSize);
            for (int i = 0; i < run.m_perPartition[p]; ++i, ++k)
            {
                const int f = run.m_partitionFaces[k];
                EXPECT_EQ(-1, partOf[size_t(f)]) << "face " << f << " in two partitions";
                partOf[size_t(f)] = p;
                // k - i is the partition's first entry, so each face is compared with that one: at
                // k = 5, i = 2 it is entry 3.
                EXPECT_EQ(mesh.getFaceDataValue(run.m_partitionFaces[k - i]), mesh.getFaceDataValue(f));
            }
        }
        for (int f = 0; f < mesh.getNumFaces(); ++f)
            EXPECT_NE(-1, partOf[size_t(f)]) << "face " << f << " in no partition";
        // Joining only faces of the same partition means a component cannot span two of them. A
        // partition in two pieces adds a component, so five partitions would count as six.
        EXPECT_EQ(run.m_perPartition.getSize(),
                  count(components(mesh, [&](int f, int g) { return partOf[size_t(f)] == partOf[size_t(g)]; })))
            << "each partition is connected";

        // Segments: every traced border edge once; twins match.
        std::set<int> removable(run.m_removable.begin(), run.m_removable.end());
        // Counts how often each edge turns up in a segment, so an edge left out and an edge traced
        // twice both show.
        std::vector<int> traced(size_t(mesh.getNumEdges()), 0);
        for (const Segment& seg : run.m_segments)
            for (int e : seg.m_boundary)
                traced[size_t(e)]++;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
                // An edge without an opposite gets -1, which differs from any valid partition
                // number, so the outer boundary of the mesh counts as border too. Removable edges
                // are the exception and must not be traced at all.
                const int other = edge.hasOpposite() ? partOf[size_t(edge.getOppositeFaceIndex())] : -1;
                const bool border = other != partOf[size_t(f)] && removable.count(e) == 0;
                EXPECT_EQ(border ? 1 : 0, traced[size_t(e)]) << "edge " << e;
            }
        }
        for (const Segment& a : run.m_segments)
        {
            // A negative value means there is no partition on the other side, so no twin is
            // expected.
            if (a.m_oppositePartition < 0)
                continue;
            // Compares against all segments, itself included, so a missing twin, a duplicate and a
            // segment matching itself by mistake all give a wrong count.
            int twins = 0;
            for (const Segment& b : run.m_segments)
            {
                zvResult result;
                twins += Utils::areTwinSegments(mesh.m_vertices, a, b, mesh, result) ? 1 : 0;
            }
            EXPECT_EQ(1, twins);
        }
        // Nothing is returned to test here. Messages it logs end up in the capture, which must be
        // empty on the next line.
        Utils::validateSegments(mesh, run.m_segments, run.m_perPartition, run.m_partitionFaces, run.m_removable);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
}

TEST(zvaiNavMeshSimplificationStagesTest, CorruptedMeshesEndEveryStageWithSuccessOrFailure)
{
    // Each row damages a fresh grid in one way. The 16 faces own 64 edges, so face 15 starts at
    // edge 60 and a count of 40 would run to 100, just as the opposite index 5000 lies past the
    // end.
    struct Row
    {
        const char* m_name;
        std::function<void(zvaiNavMesh&)> m_corrupt;
        // True demands a failure from steps(), whichever stage reports it. False leaves the
        // outcome open, and the run then just has to finish with valid edge indices in its
        // segments.
        bool m_traceFails;
    };
    // A 4 x 4 grid without face data; face f owns edges 4f .. 4f + 3 (bottom, right, top, left).
    const Row rows[] = {
        {"a twin not running backwards",
         [](zvaiNavMesh& m) { m.m_edges[4 * 5 + zvaiTest::SIDE_RIGHT].m_oppositeEdge = 4 * 6 + zvaiTest::SIDE_TOP; },
         false},
        {"a twin pointing back into its own face",
         [](zvaiNavMesh& m) { m.m_edges[4 * 5 + zvaiTest::SIDE_TOP].m_oppositeEdge = 4 * 5 + zvaiTest::SIDE_RIGHT; },
         true},
        {"an opposite index out of range", [](zvaiNavMesh& m) { m.m_edges[9].m_oppositeEdge = 5000; }, true},
        {"an edge range out of range", [](zvaiNavMesh& m) { m.m_faces[15].m_numEdges = 40; }, true},
        {"a zero-area face",
         [](zvaiNavMesh& m)
         {
             // Moves the vertices instead of the indices, so the four edges of face 5 keep their
             // different end vertices but all of these lie at one point.
             for (int e = 4 * 5; e < 4 * 6; ++e)
                 m.m_vertices[m.m_edges[e].m_a] = m.m_vertices[m.m_edges[4 * 5].m_a];
         },
         false},
        {"two faces owning the same edges, one of them degenerate",
         [](zvaiNavMesh& m)
         {
             // Faces 0 and 1 now both claim edges 0 to 3, and edge 1 starts and ends at the same
             // vertex.
             m.m_faces[1].m_startEdgeIndex = 0;
             m.m_edges[1].m_b = m.m_edges[1].m_a;
         },
         false},
        {"a face of one edge", [](zvaiNavMesh& m) { m.m_faces[15].m_numEdges = 1; }, false},
        {"a NaN vertex", [](zvaiNavMesh& m) { m.m_vertices[m.m_edges[4 * 5].m_a].setComponent<2>(std::nanf("")); },
         false},
    };
    EmptyCutting cutting;
    for (const Row& row : rows)
    {
        // The stages alter the mesh in place, so each partitioning variant gets its own grid with
        // the same damage.
        for (bool perAxis : {false, true})
        {
            SCOPED_TRACE(std::string(row.m_name) + (perAxis ? ", per axis" : ""));
            zvaiNavMesh mesh;
            zvaiTest::buildGrid(mesh, 4, 4);
            mesh.setFaceDataStriding(0, 0);
            row.m_corrupt(mesh);
            Stages run;
            // Sixteen faces with at most 6 per partition need at least three partitions, so an
            // undamaged grid would have inner borders to trace as well.
            run.m_settings.m_simplificationSettings.m_maxPartitionSize = 6;
            zvTest::MessageCapture capture; // the corrupted mesh is reported, never a crash
            const zvResult result = run.steps(mesh, cutting.m_raycaster, perAxis);
            if (row.m_traceFails)
            {
                EXPECT_EQ(ZV_FAILURE, result);
            }
            // Whatever the outcome, a traced segment names only mesh edges.
            for (const Segment& s : run.m_segments)
                for (int e : s.m_boundary)
                    EXPECT_TRUE(e >= 0 && e < mesh.getNumEdges());
        }
    }
}

TEST(zvaiNavMeshSimplificationStagesTest, EveryStageReportsRunningOutOfMemory)
{
    // Built once outside the callbacks, so its own allocations are not part of the run being
    // tested.
    EmptyCutting cutting;
    zvaiTest::FailingHeap heap;
    // The mesh is reference counted, so the smart pointer drops a reference instead of calling
    // delete.
    auto release = [](zvaiNavMesh* m) { m->removeReference(); };
    std::unique_ptr<zvaiNavMesh, decltype(release)> mesh(ZV_NULL, release);
    std::unique_ptr<Stages> run;
    // Rebuilds everything, since an interrupted run leaves the mesh and the arrays half changed.
    // The fixed seed makes each rebuild identical, so the allocations come in the same order from
    // one try to the next.
    auto prepare = [&]
    {
        run.reset();
        mesh.reset(new zvaiNavMesh);
        std::mt19937 random(5);
        zvaiTest::GridOptions options;
        options.m_nx = 6;
        options.m_ny = 5;
        // With 6 columns these are x 2, y 1 and x 3, y 2: two inner holes that meet at a corner.
        // They leave 28 faces, which at 7 per partition need at least four partitions.
        options.m_holes = {8, 15};
        options.m_edgeDataStriding = 0;
        zvaiTest::buildGrid(*mesh, options);
        mesh->setFaceDataStriding(0, 0);
        unweld(*mesh, random, 2e-5f);
        run.reset(new Stages);
        run->m_settings.m_simplificationSettings.m_maxPartitionSize = 7;
    };
    int tries = 0;
    EXPECT_TRUE(heap.failEachAllocationInTurn(
        prepare,
        [&]
        {
            ++tries;
            return run->steps(*mesh, cutting.m_raycaster);
        },
        [] {}, 5000));
    // A lower bound on the number of runs, which guards against the loop ending early and passing
    // without having tested much.
    EXPECT_GT(tries, 50) << "every allocation of the stages fails once";
    // Looks at the state left by the last try, which must have got as far as tracing segments.
    EXPECT_FALSE(run->m_segments.isEmpty());
    run.reset();
    mesh.reset();
}
