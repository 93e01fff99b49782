// The generation and clustering tasks: what they make, how an abort flag
// stops them and how they count themselves in a shared counter.

#include <Ai/Pathfinding/Multithreaded/Task/Generation/zvaiNavMeshGenerationTask.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Support/zvTestSupport.h>

#include "zvaiNavMeshGenerationScenes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using namespace zvaiGenerationScenes;

    // Holds a 30 x 30 floor with two boxes on it. The tasks receive the address of settings and
    // the geometry pointer, so the fixture has to outlive them, which it does for tasks local to a
    // test body.
    struct zvaiNavMeshGenerationTaskTest : ::testing::Test
    {
        zvaiNavMeshGenerationTaskTest()
        {
            settings.m_enableSimplification = false;
            settings.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
            addFloor(*geometry, 0, 0, 30, 30, 0);
            addBox(*geometry, 4, 4, 0, 8, 9, 1.5f);
            addBox(*geometry, 15, 12, 0, 18, 20, 1.5f);
        }
        ~zvaiNavMeshGenerationTaskTest() override { geometry->removeReference(); }

        zvaiNavMeshGenerationSettings settings;
        // This initializer runs before the constructor body, which already adds the floor and
        // boxes; the destructor gives up the reference that new created.
        zvGeometry* geometry = new zvGeometry;
    };

    /// Sets the flag when the watched step starts, then answers as the base does.
    struct FlagSettingCallback : ExitOnFlagCallback
    {
        using ExitOnFlagCallback::ExitOnFlagCallback;
        bool stepStarted(int step, zvaiNavMeshGenerationProgressCallbackContext* context) override
        {
            ++calls;
            // The flag is raised before the base is asked, so the refusal comes at the watched
            // step itself and not one step later.
            if (step == setAtStep)
                *m_abortFlag = 1;
            const bool goOn = ExitOnFlagCallback::stepStarted(step, context);
            if (!goOn)
                ++refusals;
            return goOn;
        }
        bool stepProgress(int step, int current, int total, zvaiNavMeshGenerationProgressCallbackContext* c) override
        {
            // Progress calls add to calls only; refusals counts refused step starts alone.
            ++calls;
            return ExitOnFlagCallback::stepProgress(step, current, total, c);
        }
        int setAtStep = 3;
        int calls = 0;
        int refusals = 0;
    };
} // namespace

TEST_F(zvaiNavMeshGenerationTaskTest, AbortedTasksSkipTheirWorkButStillCountThemselves)
{
    // The flag is up before any task runs. All the tasks point to this one flag and this one
    // counter, so both must live until the last process call returns.
    zvInt32 abortFlag = 1;
    zvUint32 counter = 0;
    std::vector<zvaiNavMesh*> meshes;
    std::vector<zvaiDirectedGraphExplicitCost*> graphs;
    for (int i = 0; i < 3; ++i)
    {
        meshes.push_back(new zvaiNavMesh);
        graphs.push_back(new zvaiDirectedGraphExplicitCost);
        zvaiNavMeshGenerationTask generation(&settings, geometry, meshes.back());
        generation.m_abortFlag = &abortFlag;
        generation.m_sharedCounter = &counter;
        zvaiNavMeshClusteringTask clustering(meshes.back(), graphs.back());
        clustering.m_abortFlag = &abortFlag;
        clustering.m_sharedCounter = &counter;
        generation.process();
        clustering.process();
    }
    // Three rounds of one generation and one clustering task make 6, although none did its work.
    EXPECT_EQ(6u, counter);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0, meshes[i]->getNumFaces());
        EXPECT_EQ(0, graphs[i]->getNumNodes());
        meshes[i]->removeReference();
        graphs[i]->removeReference();
    }
}

TEST_F(zvaiNavMeshGenerationTaskTest, TasksWithoutCounterGenerateAndClusterAsTheDirectCalls)
{
    zvaiNavMesh* expected = new zvaiNavMesh;
    // The direct call with the same settings and geometry gives the mesh against which the task's
    // result is measured.
    ASSERT_EQ(GENERATION_SUCCESS,
              zvaiNavMeshGenerationUtils::generateNavMeshOnly(settings, *geometry, *expected, ZV_NULL));

    zvaiNavMesh* mesh = new zvaiNavMesh;
    zvaiNavMeshGenerationTask made(&settings, geometry, mesh);
    EXPECT_EQ(ZV_NULL, made.m_sharedCounter);
    EXPECT_EQ(ZV_NULL, made.m_abortFlag);
    EXPECT_EQ(2, made.m_spuType);
    EXPECT_EQ(ZV_NULL, made.m_outputs.m_cuttingTriangles);
    EXPECT_EQ(ZV_NULL, made.m_outputs.m_weldedGeometry);
    // A flag that is present but zero must not stop the task.
    zvInt32 clearFlag = 0;
    made.m_abortFlag = &clearFlag;
    // The driver fills a task on the stack and copies it into its array.
    zvaiNavMeshGenerationTask copy(made);
    // The copy refers to the same flag and the same output mesh, so running only the copy still
    // fills mesh.
    EXPECT_EQ(&clearFlag, copy.m_abortFlag);
    EXPECT_EQ(mesh, copy.m_outputs.m_navMesh);
    copy.process();
    EXPECT_EQ(expected->getNumFaces(), mesh->getNumFaces());
    EXPECT_EQ(expected->getNumEdges(), mesh->getNumEdges());
    // Equal counts would also hold for two empty meshes; this rules that out.
    EXPECT_GT(mesh->getNumFaces(), 0);

    // Without settings a clustering task uses the defaults (20 faces per cluster).
    zvaiDirectedGraphExplicitCost* byTask = new zvaiDirectedGraphExplicitCost;
    zvaiNavMeshClusteringTask clustering(mesh, byTask);
    EXPECT_EQ(2, clustering.m_spuType);
    EXPECT_EQ(ZV_NULL, clustering.m_clusterSettings);
    // A temporary copy does the work and is gone after this statement; its result stays in byTask,
    // which it only points to.
    zvaiNavMeshClusteringTask(clustering).process();
    zvaiDirectedGraphExplicitCost* direct = new zvaiDirectedGraphExplicitCost;
    zvaiHierarchyUtils::ClusterSettings twenty;
    twenty.m_desiredFacesPerCluster = 20;
    // This clusters the directly generated mesh, not the task's, so the node counts compare both
    // stages together.
    ASSERT_TRUE(zvaiHierarchyUtils::clusterNavMesh(*expected, *direct, &twenty).isSuccess());
    EXPECT_GT(byTask->getNumNodes(), 0);
    EXPECT_EQ(direct->getNumNodes(), byTask->getNumNodes());

    // With settings of its own it clusters by them.
    zvaiHierarchyUtils::ClusterSettings one;
    one.m_desiredFacesPerCluster = 1;
    zvaiDirectedGraphExplicitCost* fine = new zvaiDirectedGraphExplicitCost;
    zvaiNavMeshClusteringTask fineTask(mesh, fine);
    fineTask.m_clusterSettings = &one;
    fineTask.process();
    // A smaller target makes more clusters: 100 faces aimed at 20 per cluster make about 5, aimed
    // at 1 about 100.
    EXPECT_GT(fine->getNumNodes(), byTask->getNumNodes());

    fine->removeReference();
    direct->removeReference();
    byTask->removeReference();
    mesh->removeReference();
    expected->removeReference();
}

TEST(zvaiExitOnFlagCallbackTest, AnswersByTheFlag)
{
    // With no flag to watch, each of the three calls lets the generation go on.
    ExitOnFlagCallback never(ZV_NULL);
    EXPECT_TRUE(never.stepStarted(1, ZV_NULL));
    EXPECT_TRUE(never.stepProgress(1, 2, 3, ZV_NULL));
    EXPECT_TRUE(never.stepFinished(1, ZV_NULL));

    zvInt32 flag = 0;
    ExitOnFlagCallback watching(&flag);
    EXPECT_TRUE(watching.stepStarted(2, ZV_NULL));
    // The same callback object changes its answer, so it reads the flag on each call. The value 7
    // shows that a flag need not be exactly 1 to count as set.
    flag = 7;
    EXPECT_FALSE(watching.stepStarted(2, ZV_NULL));
    EXPECT_FALSE(watching.stepProgress(2, 1, 4, ZV_NULL));
    EXPECT_FALSE(watching.stepFinished(2, ZV_NULL));
}

TEST_F(zvaiNavMeshGenerationTaskTest, AFlagSetDuringAGenerationStopsItAtTheNextStep)
{
    zvInt32 flag = 0;
    // setAtStep keeps its default of 3, so the generation begins with a clear flag and is
    // interrupted on the way.
    FlagSettingCallback callback(&flag);
    zvaiNavMesh* mesh = new zvaiNavMesh;
    zvaiNavMeshGenerationOutputs outputs;
    outputs.m_navMesh = mesh;
    EXPECT_EQ(GENERATION_ABORTED,
              zvaiNavMeshGenerationUtils::generateNavMeshOutputs(settings, *geometry, outputs, &callback));
    // Exactly one refusal means that no further step was started after the first refused one.
    EXPECT_EQ(1, callback.refusals);
    // Step 3 must not be the first thing reported: at least two other calls are expected besides
    // the refused start.
    EXPECT_GE(callback.calls, 3);
    mesh->removeReference();
}
