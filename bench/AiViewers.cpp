// The nav-mesh geometry viewer on a 10^5-face grid: building every block of a
// newly loaded instance (the retained faces and edge wireframes), and one post
// step at rest, when nothing moved and only the user edges are drawn.

#include <Support/BenchSupport.h>

#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvRecordingDisplayHandler.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiNavMeshViewers.h>

#include <benchmark/benchmark.h>

namespace
{
    /// A world holding one 316 x 317 grid (100,172 faces), shown by a geometry viewer.
    struct Scene
    {
        Scene()
        {
            m_mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*m_mesh, 316, 317);
            m_instance = new zvaiNavMeshInstance();
            m_instance->init(m_mesh, 1, false);
            m_instance->m_layer = 1;
            m_world = new zvaiWorld(zvaiWorld::Cinfo());
            m_world->loadNavMeshInstance(m_instance, ZV_NULL, ZV_NULL);
            m_context = new zvaiViewerContext();
            m_context->addWorld(m_world);
            zvaiNavMeshGeometryViewer::registerViewer();
            zvArray<zvProcessContext*> contexts;
            contexts.pushBack(m_context);
            m_process = zvaiNavMeshGeometryViewer::create(contexts);
            m_viewer = static_cast<zvaiNavMeshGeometryViewer*>(m_process);
            m_process->m_displayHandler = &m_handler;
            m_process->init();
        }
        ~Scene()
        {
            delete m_process;
            m_context->removeReference();
            m_world->unloadNavMeshInstance(m_instance, ZV_NULL);
            m_world->removeReference();
            m_instance->removeReference();
            m_mesh->removeReference();
        }

        zvaiNavMesh* m_mesh;
        zvaiNavMeshInstance* m_instance;
        zvaiWorld* m_world;
        zvaiViewerContext* m_context;
        zvTest::RecordingDisplayHandler m_handler;
        zvProcess* m_process;
        zvaiNavMeshGeometryViewer* m_viewer;
    };

    void BM_GeometryViewerAddInstance(benchmark::State& state)
    {
        zvBench::init();
        Scene scene;
        for (auto _ : state)
        {
            scene.m_viewer->addInstance(scene.m_instance, scene.m_world);
            state.PauseTiming();
            scene.m_viewer->removeInstance(scene.m_instance);
            scene.m_handler.m_calls.clear();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * scene.m_instance->getNumFaces());
    }
    BENCHMARK(BM_GeometryViewerAddInstance)->Unit(benchmark::kMillisecond);

    void BM_GeometryViewerPostStepAtRest(benchmark::State& state)
    {
        zvBench::init();
        Scene scene;
        // The first step builds and places the blocks; the steps measured find nothing to do.
        scene.m_world->fireStepCallbacks(0);
        scene.m_handler.m_calls.clear();
        for (auto _ : state)
        {
            scene.m_world->fireStepCallbacks(0);
        }
        state.counters["calls"] = double(scene.m_handler.m_calls.size()) / double(state.iterations());
        state.counters["blocks"] = double(scene.m_viewer->m_instances[0].m_blocks.getSize());
    }
    BENCHMARK(BM_GeometryViewerPostStepAtRest)->Unit(benchmark::kMicrosecond);
} // namespace

ZV_BENCHMARK_MAIN();
