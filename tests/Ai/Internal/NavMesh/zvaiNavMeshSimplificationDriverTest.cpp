/*
 * Runs the whole simplification of a nav mesh through simplifyNavMesh on flat grids and checks the
 * return code, the messages, the state of both meshes and the shape of the result. buildFloor
 * makes the input, and prepareOutput sets the data strides of a separate output before the run.
 * Recorder listens to the numbered steps and can cancel the run by answering false. A completed
 * run empties its input mesh, so the tests read the counts or area they need beforehand and build
 * a new floor for each further run.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/System/Error/zvError.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;

    // Results the tests expect from simplifyNavMesh: 0 when the callback stops the run, 1 when the
    // call is rejected, 2 when it completes.
    const int CANCELLED = 0;
    const int FAILED = 1;
    const int OK = 2;

    /// A grid of quads of one material with the given holes, cells of side scale.
    void buildFloor(zvaiNavMesh& mesh, int nx, int ny, const std::vector<int>& holes = {}, float scale = 1.0f)
    {
        zvaiTest::GridOptions options;
        options.m_nx = nx;
        options.m_ny = ny;
        options.m_holes = holes;
        // The input carries no face or edge data, while prepareOutput asks for one value per face
        // and per edge in the output.
        options.m_faceDataStriding = 0;
        options.m_edgeDataStriding = 0;
        zvaiTest::buildGrid(mesh, options);
        // The vertices and the bounds must be scaled together, or the box would no longer enclose
        // the floor. At scale 10 a grid of 12 x 12 cells spans 120 units each way.
        for (zvVector4f& v : mesh.m_vertices)
            v.setMul(v, zvSimdReal::fromFloat(scale));
        mesh.m_aabb.m_min.setMul(mesh.m_aabb.m_min, zvSimdReal::fromFloat(scale));
        mesh.m_aabb.m_max.setMul(mesh.m_aabb.m_max, zvSimdReal::fromFloat(scale));
    }

    void prepareOutput(zvaiNavMesh& out)
    {
        out.setFaceDataStriding(1, 0);
        out.setEdgeDataStriding(1, 0);
    }

    // Adds up what calcFaceNormal returns for each face, used here as the face's area; the normals
    // are thrown away. A floor of 5 x 5 unit cells gives 25.
    double area(const zvaiNavMesh& mesh)
    {
        double a = 0;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            zvVector4f n;
            a += double(zvaiNavMeshUtils::calcFaceNormal(mesh, f, n).getReal());
        }
        return a;
    }

    /// Records the steps and what the context holds at steps 12 and 15; answers false at one call.
    class Recorder : public zvaiNavMeshGenerationProgressCallback
    {
    public:
        bool stepStarted(int step, zvaiNavMeshGenerationProgressCallbackContext* context) override
        {
            m_started.push_back(step);
            if (step == 12)
                m_partitionsAt12 = context->m_partitions != ZV_NULL || context->m_numFacesInPartition != ZV_NULL;
            if (step == 15)
                m_setAt15 = context->m_partitions && context->m_numFacesInPartition && context->m_segments;
            return !(m_stopAtStart && step == m_stopStep);
        }
        bool stepFinished(int step, zvaiNavMeshGenerationProgressCallbackContext*) override
        {
            return !(!m_stopAtStart && step == m_stopStep);
        }
        std::vector<int> m_started;
        // No step has the number -1, so a recorder left at its defaults never cancels.
        int m_stopStep = -1;
        bool m_stopAtStart = true;
        // This flag and m_setAt15 start at the value that fails the test, so a run that never
        // reaches step 12 or 15 can't pass unnoticed.
        bool m_partitionsAt12 = true;
        bool m_setAt15 = false;
    };

    /// Every face convex within the threshold (corners turning left, or nearly straight) and
    /// below the edge limit.
    void expectConvex(const zvaiNavMesh& mesh, const zvaiNavMeshGenerationSettings& settings)
    {
        // The threshold is in degrees. A cosine falls as the turn grows, so cosTurn > straight
        // means a turn smaller than the threshold: for 10 degrees straight is about 0.985, and a
        // right-angled corner with cosTurn 0 doesn't count as nearly straight.
        const float straight = std::cos(settings.m_simplificationSettings.m_nonconvexityThreshold * 3.14159265f / 180);
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            EXPECT_LE(face.m_numEdges, settings.m_maxNumEdgesPerFace - 1);
            for (int k = 0; k < face.m_numEdges; ++k)
            {
                const zvaiNavMesh::Edge& e = mesh.getEdge(face.m_startEdgeIndex + k);
                // The modulo pairs the last edge with the first, so the closing corner is tested
                // as well.
                const zvaiNavMesh::Edge& n = mesh.getEdge(face.m_startEdgeIndex + (k + 1) % face.m_numEdges);
                const zvVector4f a = mesh.getVertex(e.m_a), b = mesh.getVertex(e.m_b), c = mesh.getVertex(n.m_b);
                const float ux = b.getComponent<0>() - a.getComponent<0>(),
                            uy = b.getComponent<1>() - a.getComponent<1>();
                const float vx = c.getComponent<0>() - b.getComponent<0>(),
                            vy = c.getComponent<1>() - b.getComponent<1>();
                // Positive for a left turn seen from above; height plays no part. An edge of zero
                // length makes cosTurn not a number, but its cross is 0 and the corner passes on
                // the first condition.
                const float cross = ux * vy - uy * vx;
                const float cosTurn = (ux * vx + uy * vy) / std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
                EXPECT_TRUE(cross >= -1e-6f || cosTurn > straight) << "face " << f << " corner " << k;
            }
        }
    }
} // namespace

TEST(zvaiNavMeshSimplificationDriverTest, TheSameMeshAsOutputFailsWithTheMeshUntouched)
{
    zvaiNavMesh mesh;
    buildFloor(mesh, 4, 4);
    // Read before the call, since a rejected call has to leave all three counts as they were.
    const int faces = mesh.getNumFaces(), edges = mesh.getNumEdges(), vertices = mesh.getNumVertices();
    zvaiNavMeshGenerationSettings settings;
    zvaiSimplificationTimers timers;
    zvTest::MessageCapture capture;
    EXPECT_EQ(FAILED, Utils::simplifyNavMesh(settings, mesh, mesh, timers, ZV_NULL, ZV_NULL));
    EXPECT_TRUE(capture.hasId(0x4270FB13));
    EXPECT_EQ(faces, mesh.getNumFaces());
    EXPECT_EQ(edges, mesh.getNumEdges());
    EXPECT_EQ(vertices, mesh.getNumVertices());
}

// The further a run gets before it is cancelled, the less survives: stopped before step 11 both
// meshes are intact, after step 17 the output has changed, and before step 20 the input is gone
// too.
TEST(zvaiNavMeshSimplificationDriverTest, CancellingLeavesWhatTheStepPromises)
{
    struct Case
    {
        const char* name;
        int step;
        bool atStart;
        bool inputKept;
        bool outputKept;
    };
    const Case cases[] = {
        {"before step 11", 11, true, true, true},
        {"after step 17", 17, false, true, false},
        {"before step 20", 20, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        zvaiNavMesh mesh, out;
        buildFloor(mesh, 6, 6, {14});
        prepareOutput(out);
        // A lone marker vertex. The output counts as kept while it still holds exactly one vertex,
        // so clearing it and filling it both show up.
        out.m_vertices.pushBack(zvVector4f(7, 7, 7, 0));
        const int faces = mesh.getNumFaces();
        zvaiNavMeshGenerationSettings settings;
        zvaiSimplificationTimers timers;
        Recorder recorder;
        recorder.m_stopStep = c.step;
        recorder.m_stopAtStart = c.atStart;
        EXPECT_EQ(CANCELLED, Utils::simplifyNavMesh(settings, mesh, out, timers, ZV_NULL, &recorder));
        // Compared for equality with the table, so a case with false fails if the input
        // unexpectedly survives.
        EXPECT_EQ(c.inputKept, mesh.getNumFaces() == faces && mesh.getNumVertices() > 0);
        EXPECT_EQ(c.outputKept, out.getNumVertices() == 1);
    }
}

// Wall climbing leaves out step 13 and the edge filter, whose timer then stays at 0 calls; the
// other steps and timers run once either way.
TEST(zvaiNavMeshSimplificationDriverTest, StepsAndContextFollowTheRun)
{
    for (bool wallClimbing : {false, true})
    {
        SCOPED_TRACE(wallClimbing);
        zvaiNavMesh mesh, out;
        buildFloor(mesh, 5, 5);
        prepareOutput(out);
        zvaiNavMeshGenerationSettings settings;
        settings.m_wallClimbingSettings.m_enableWallClimbing = wallClimbing;
        zvaiSimplificationTimers timers;
        Recorder recorder;
        ASSERT_EQ(OK, Utils::simplifyNavMesh(settings, mesh, out, timers, ZV_NULL, &recorder));
        std::vector<int> expected = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
        // Index 2 is step 13, which leaves 11, 12, 14 and so on.
        if (wallClimbing)
            expected.erase(expected.begin() + 2);
        EXPECT_EQ(expected, recorder.m_started);
        // The partition arrays are still null when step 12 starts and are set, along with the
        // segments, when step 15 starts.
        EXPECT_FALSE(recorder.m_partitionsAt12);
        EXPECT_TRUE(recorder.m_setAt15);
        EXPECT_EQ(1u, timers.m_timer_mergeShared.m_callCount);
        EXPECT_EQ(1u, timers.m_timer_partition.m_callCount);
        EXPECT_EQ(1u, timers.m_timer_trace.m_callCount);
        EXPECT_EQ(1u, timers.m_timer_simplifySegments.m_callCount);
        EXPECT_EQ(1u, timers.m_timer_addVertices.m_callCount);
        EXPECT_EQ(1u, timers.m_timer_triangulate.m_callCount);
        EXPECT_EQ(1u, timers.m_timer_hertelMehlhorn.m_callCount);
        EXPECT_EQ(wallClimbing ? 0u : 1u, timers.m_timer_edgeFilter.m_callCount);
        // The finished run has emptied the input, and the output covers the same 5 x 5 = 25 square
        // units.
        EXPECT_EQ(0, mesh.getNumFaces());
        EXPECT_NEAR(25.0, area(out), 1e-4);
    }
}

TEST(zvaiNavMeshSimplificationDriverTest, OverrideUserVerticesAreReportedOnceAndIgnored)
{
    // Enabled first because an earlier report may have silenced this id; the two runs below must
    // produce one message between them. It is enabled again at the end so that later tests can
    // still see it.
    zvError::getInstance().setEnabled(0x4163012B, true);
    zvTest::MessageCapture capture;
    for (int run = 0; run < 2; ++run)
    {
        zvaiNavMesh mesh, out;
        buildFloor(mesh, 3, 3);
        prepareOutput(out);
        zvaiNavMeshGenerationSettings settings;
        settings.m_overrideSettings.setSize(1);
        // The point is the centre of the middle cell, where the input has no vertex, so an output
        // vertex at exactly this place could be taken for the ignored one.
        settings.m_overrideSettings[0].m_simplificationSettings.m_extraVertexSettings.m_userVertices.pushBack(
            zvVector4f(1.5f, 1.5f, 0, 0));
        zvaiSimplificationTimers timers;
        ASSERT_EQ(OK, Utils::simplifyNavMesh(settings, mesh, out, timers, ZV_NULL, ZV_NULL));
        for (int v = 0; v < out.getNumVertices(); ++v)
            EXPECT_FALSE(out.getVertex(v).getComponent<0>() == 1.5f && out.getVertex(v).getComponent<1>() == 1.5f);
    }
    EXPECT_EQ(1, capture.countId(0x4163012B));
    EXPECT_EQ(1, capture.count("Overriding ExtraVertexSettings::m_userVertices not supported. These will be ignored."));
    zvError::getInstance().setEnabled(0x4163012B, true);
}

TEST(zvaiNavMeshSimplificationDriverTest, SimplifiedGridsAreValidConvexAndKeepTheirArea)
{
    struct Case
    {
        const char* name;
        bool heightSwitches;
        bool nullCallback;
    };
    const Case cases[] = {
        {"defaults", false, false}, {"both height switches", true, false}, {"no callback", false, true}};
    for (const Case& c : cases)
    {
        for (zvUint32 seed = 1; seed <= 4; ++seed)
        {
            SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
            zvPseudoRandomGenerator random(seed);
            const int n = 12;
            std::vector<int> holes;
            for (int i = 0; i < 8; ++i)
                holes.push_back(int(random.getRandShort(n * n)));
            zvaiNavMeshGenerationSettings settings;
            settings.m_simplificationSettings.m_useHeightPartitioning = c.heightSwitches;
            settings.m_simplificationSettings.m_useConservativeHeightPartitioning = c.heightSwitches;
            zvaiNavMesh outs[2];
            double inputArea = 0;
            // The same floor is simplified twice from scratch, so that the comparisons below can
            // show that equal input gives equal output to the last bit.
            for (zvaiNavMesh& out : outs)
            {
                zvaiNavMesh mesh;
                buildFloor(mesh, n, n, holes, 10.0f);
                inputArea = area(mesh);
                prepareOutput(out);
                zvaiSimplificationTimers timers;
                zvaiNavMeshGenerationProgressCallback always;
                ASSERT_EQ(OK, Utils::simplifyNavMesh(settings, mesh, out, timers, ZV_NULL,
                                                     c.nullCallback ? ZV_NULL : &always));
            }
            const zvaiNavMesh& out = outs[0];
            EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(out, false));
            expectConvex(out, settings);
            EXPECT_NEAR(inputArea, area(out), 0.01 * inputArea);
            // The draws may repeat a cell, so at most eight cells are missing and the input has at
            // least 144 - 8 = 136 faces. Staying below that proves that faces were merged.
            EXPECT_LT(out.getNumFaces(), n * n - 8);
            for (int e = 0; e < out.getNumEdges(); ++e)
                EXPECT_EQ(0, out.getEdgeDataValue(e));
            // The counts must match before the arrays are compared, because memcmp takes its
            // length from the first output and would read past a shorter second one.
            ASSERT_EQ(out.getNumVertices(), outs[1].getNumVertices());
            ASSERT_EQ(out.getNumEdges(), outs[1].getNumEdges());
            ASSERT_EQ(out.getNumFaces(), outs[1].getNumFaces());
            EXPECT_EQ(0, std::memcmp(out.m_vertices.begin(), outs[1].m_vertices.begin(),
                                     sizeof(zvVector4f) * size_t(out.getNumVertices())));
            EXPECT_EQ(0, std::memcmp(out.m_edges.begin(), outs[1].m_edges.begin(),
                                     sizeof(zvaiNavMesh::Edge) * size_t(out.getNumEdges())));
        }
    }
}
