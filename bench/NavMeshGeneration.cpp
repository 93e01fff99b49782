// Nav-mesh generation's triangulation and mesh creation. triangulateFaces
// on one cut face of 10, 100 and 1,000 edges (a star-shaped outer loop, up to
// five holes, one hole touching the outer loop, a seam given both ways)
// beside CGAL's constrained Delaunay triangulation of the same edges marked by
// the even-odd rule; createNavMesh of 10^4 triangles in groups of ten, merged
// into convex faces, with no peer. Items: input edges, triangles.

#include <Support/BenchSupport.h>

#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshTriangulationInfo.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTestPolygons.h>
#if defined(ZV_BENCH_HAVE_CGAL)
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationCgalReference.h>
#endif

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace zvaiGenerationTest;

namespace
{
    /// A face of about edges input edges: its outer loop, holes of six vertices and the fixed five.
    Polygon facePolygon(int edges)
    {
        std::mt19937 rng{unsigned(edges)};
        const int holes = edges >= 100 ? 5 : 0;
        return makePolygon(rng, edges - 5 - 6 * holes, holes, 6);
    }

    void BM_KitTriangulateFaces(benchmark::State& state)
    {
        const Polygon p = facePolygon(int(state.range(0)));
        zvaiEdgeGeometry g;
        toEdgeGeometry(p, 2.0f, g);
        zvaiNavMeshGenerationSettings settings;
        settings.m_up = zvVector4f(0.0f, 0.0f, 1.0f, 0.0f);
        zvaiNavMeshTriangulationInfo info(settings.m_up);
        zvaiCsgTriangulateTimers timers;
        zvArray<zvInt32> tris, perFace, connectivity;
        for (auto _ : state)
        {
            tris.clear();
            perFace.clear();
            connectivity.clear();
            const zvResult r = zvaiNavMeshGenerationUtils::triangulateFaces(settings, g, timers, info, tris, perFace,
                                                                            connectivity, ZV_NULL, false);
            benchmark::DoNotOptimize(r);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(p.m_edges.size()));
        state.counters["triangles"] = double(tris.getSize() / 3);
    }
    BENCHMARK(BM_KitTriangulateFaces)->Arg(10)->Arg(100)->Arg(1000);

#if defined(ZV_BENCH_HAVE_CGAL)
    void BM_CgalTriangulateFaces(benchmark::State& state)
    {
        const Polygon p = facePolygon(int(state.range(0)));
        double area = 0.0;
        for (auto _ : state)
        {
            area = evenOddReferenceArea(p, p.m_points);
            benchmark::DoNotOptimize(area);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(p.m_edges.size()));
        state.counters["area"] = area;
    }
    BENCHMARK(BM_CgalTriangulateFaces)->Arg(10)->Arg(100)->Arg(1000);
#endif

    /// A 100 x 50 grid of squares, two triangles each, in input faces of five squares.
    struct Soup
    {
        Soup()
        {
            const int nx = 100, ny = 50;
            for (int y = 0; y <= ny; y++)
            {
                for (int x = 0; x <= nx; x++)
                {
                    m_vertices.pushBack(zvVector4f(zvReal(x), zvReal(y), 0.0f, 0.0f));
                }
            }
            for (int y = 0; y < ny; y++)
            {
                for (int x = 0; x < nx; x++)
                {
                    const zvInt32 a = y * (nx + 1) + x, b = a + 1, c = a + nx + 2, d = a + nx + 1;
                    const bool first = x % 5 == 0, last = x % 5 == 4;
                    for (zvInt32 i : {a, b, c, a, c, d})
                    {
                        m_tris.pushBack(i);
                    }
                    // Input edges: the strip's outline; the diagonals and the inner verticals are interior.
                    for (zvInt32 f : {1, last ? 1 : 0, 0, 0, 1, first ? 1 : 0})
                    {
                        m_connectivity.pushBack(f);
                    }
                    m_materials.pushBack(0);
                    m_materials.pushBack(0);
                    if (first)
                    {
                        m_perFace.pushBack(10);
                    }
                }
            }
        }
        zvArray<zvVector4f> m_vertices;
        zvArray<zvInt32> m_tris, m_connectivity, m_perFace, m_materials;
    };

    void BM_KitCreateNavMesh(benchmark::State& state)
    {
        const Soup soup;
        zvaiCarverTree tree;
        tree.build(ZV_NULL, ZV_NULL);
        zvaiNavMeshGenerationSettings settings;
        int faces = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            zvArray<zvVector4f> vertices;
            zvArray<zvInt32> tris, connectivity, perFace, materials;
            vertices = soup.m_vertices;
            tris = soup.m_tris;
            connectivity = soup.m_connectivity;
            perFace = soup.m_perFace;
            materials = soup.m_materials;
            zvaiNavMesh* mesh = new zvaiNavMesh();
            state.ResumeTiming();
            zvaiNavMeshGenerationUtils::createNavMeshFromTriangleMaterials(vertices, tris, perFace, connectivity,
                                                                           materials, tree, settings, *mesh);
            state.PauseTiming();
            faces = mesh->getNumFaces();
            mesh->removeReference();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(soup.m_tris.getSize() / 3));
        state.counters["faces"] = faces;
    }
    BENCHMARK(BM_KitCreateNavMesh)->Unit(benchmark::kMillisecond);
} // namespace

// The Navora scene: its statics' boxes generated into a nav mesh by the kit, and by Recast's pipeline from the
// same triangles (5 cm cells, a walker's height and 0.5 m climb, eroded by a walker's radius of 0.2 m as the
// kit's mesh is), each with its walkable area.
// Items: input triangles.
#if defined(ZV_BENCH_HAVE_NAVORA)
#include <Orvex/App/VAppImpl.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/vZentov/vZentovAi.h>
#include <Orvex/vZentov/vZentovPhysics.h>
#include <engine/zvEngineTestRun.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <cstdio>
#include <string>

#if defined(ZV_BENCH_HAVE_RECAST)
#include <Recast.h>
#endif

void NavoraAddScene();

namespace
{
    /// The scene's generation input, taken once from a headless load of the scene.
    struct NavoraInput
    {
        zvGeometry* geometry = ZV_NULL;
        zvaiNavMeshGenerationSettings settings;
    };

    class NavoraLoadApp : public VAppImpl
    {
    public:
        explicit NavoraLoadApp(NavoraInput& input) : m_input(input) {}
        void PreloadPlugins() override { Orvex::Plugins.LoadEnginePlugin("vZentov"); }
        void Init() override { LoadScene(OrvAppLoadSettings("Scenes/Navora.vscene")); }
        void AfterSceneLoaded(bool) override
        {
            m_input.geometry = new zvGeometry();
            vZentovAiModule::CollectStatics(*m_input.geometry, m_input.settings);
        }

    private:
        NavoraInput& m_input;
    };

    int reportToStderr(const char* text, void*)
    {
        std::fputs(text, stderr);
        return 0;
    }

    const NavoraInput& navoraInput()
    {
        static NavoraInput input;
        if (!input.geometry)
        {
            // The whole kit, started on the bench's router, so that the engine's physics module uses it and
            // leaves it running between the engine's runs.
            zvMemoryRouter* router = zvMemoryRouter::getInstancePtr();
            zvMemoryRouter::setThreadRouter(ZV_NULL);
            zvModuleRegistration::registerModule();
            zvBaseSystem::init(router, reportToStderr);
            NavoraAddScene();
            zvEngineTest::runProgram(new NavoraLoadApp(input), {"--frames", "1"});
        }
        return input;
    }

    double visibleArea(const zvaiNavMesh& mesh)
    {
        double area = 0.0;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            zvVector4f normal;
            area += double(zvaiNavMeshUtils::calcFaceNormal(mesh, f, normal).getReal());
        }
        return area;
    }

    void BM_KitNavoraScene(benchmark::State& state)
    {
        const NavoraInput& input = navoraInput();
        double area = 0.0;
        for (auto _ : state)
        {
            zvaiNavMesh* mesh = new zvaiNavMesh();
            if (zvaiNavMeshGenerationUtils::generateNavMeshOnly(input.settings, *input.geometry, *mesh, ZV_NULL) !=
                GENERATION_SUCCESS)
            {
                state.SkipWithError("generation failed");
            }
            state.PauseTiming();
            area = visibleArea(*mesh);
            mesh->removeReference();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(input.geometry->m_triangles.getSize()));
        state.counters["area_m2"] = area;
    }
    BENCHMARK(BM_KitNavoraScene)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_RECAST)
    void BM_RecastNavoraScene(benchmark::State& state)
    {
        // Recast's y is up: (x, y, z) of the kit becomes (x, z, y), and the triangles turn to keep their side.
        const NavoraInput& input = navoraInput();
        const zvGeometry& g = *input.geometry;
        std::vector<float> verts;
        for (int v = 0; v < g.m_vertices.getSize(); ++v)
        {
            verts.insert(verts.end(), {g.m_vertices[v].getComponent<0>(), g.m_vertices[v].getComponent<2>(),
                                       g.m_vertices[v].getComponent<1>()});
        }
        std::vector<int> tris;
        for (int t = 0; t < g.m_triangles.getSize(); ++t)
        {
            tris.insert(tris.end(), {g.m_triangles[t].m_a, g.m_triangles[t].m_c, g.m_triangles[t].m_b});
        }
        const zvAabb& box = input.settings.m_boundsAabb;
        const float bmin[3] = {box.m_min.getComponent<0>(), box.m_min.getComponent<2>(), box.m_min.getComponent<1>()};
        const float bmax[3] = {box.m_max.getComponent<0>(), box.m_max.getComponent<2>(), box.m_max.getComponent<1>()};
        const float cs = 0.05f, ch = 0.02f;
        const int walkableHeight = int(std::ceil(input.settings.m_characterHeight / ch)), walkableClimb = 25;
        const int walkableRadius = int(std::ceil(0.5f * input.settings.m_minCharacterWidth / cs));
        const int nv = int(verts.size() / 3), nt = int(tris.size() / 3);
        double area = 0.0;
        for (auto _ : state)
        {
            int width = 0, height = 0;
            rcCalcGridSize(bmin, bmax, cs, &width, &height);
            rcContext ctx(false);
            rcHeightfield* solid = rcAllocHeightfield();
            rcCompactHeightfield* chf = rcAllocCompactHeightfield();
            rcContourSet* contours = rcAllocContourSet();
            rcPolyMesh* poly = rcAllocPolyMesh();
            std::vector<unsigned char> areas(size_t(nt), 0);
            bool ok = rcCreateHeightfield(&ctx, *solid, width, height, bmin, bmax, cs, ch);
            if (ok)
            {
                rcMarkWalkableTriangles(&ctx, 60.0f, verts.data(), nv, tris.data(), nt, areas.data());
                ok = rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *solid, walkableClimb);
            }
            if (ok)
            {
                rcFilterLowHangingWalkableObstacles(&ctx, walkableClimb, *solid);
                rcFilterLedgeSpans(&ctx, walkableHeight, walkableClimb, *solid);
                rcFilterWalkableLowHeightSpans(&ctx, walkableHeight, *solid);
                ok = rcBuildCompactHeightfield(&ctx, walkableHeight, walkableClimb, *solid, *chf) &&
                     rcErodeWalkableArea(&ctx, walkableRadius, *chf) && rcBuildDistanceField(&ctx, *chf) &&
                     rcBuildRegions(&ctx, *chf, 0, 8, 20) && rcBuildContours(&ctx, *chf, 0.01f, 0, *contours) &&
                     rcBuildPolyMesh(&ctx, *contours, 6, *poly);
            }
            if (!ok)
            {
                state.SkipWithError("Recast failed");
            }
            state.PauseTiming();
            // Walkable area: the compact heightfield's walkable cells.
            int cells = 0;
            for (int i = 0; i < chf->spanCount; ++i)
            {
                cells += chf->areas[i] != RC_NULL_AREA ? 1 : 0;
            }
            area = double(cells) * double(cs) * double(cs);
            rcFreePolyMesh(poly);
            rcFreeContourSet(contours);
            rcFreeCompactHeightfield(chf);
            rcFreeHeightField(solid);
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(nt));
        state.counters["area_m2"] = area;
    }
    BENCHMARK(BM_RecastNavoraScene)->Unit(benchmark::kMillisecond);
#endif

    /// What the last frame of a run read off the AI module; the run deletes its application.
    struct NavoraFrames
    {
        double stepMs = 0.0;
        int steps = 0;
    } s_navoraFrames;

    /// Navora's hooks for 600 frames: the AI module's mesh, connected to physics, a box dropped every second
    /// from (0, 0, 15 m), the path across the floor, which the walkers walk.
    class NavoraFramesApp : public VAppImpl
    {
    public:
        void PreloadPlugins() override { Orvex::Plugins.LoadEnginePlugin("vZentovAi"); }
        void Init() override { LoadScene(OrvAppLoadSettings("Scenes/Navora.vscene")); }
        void AfterSceneLoaded(bool) override
        {
            vZentovAiModule* ai = vZentovAiModule::GetInstance();
            ai->LoadNavMeshDeprecated("Scenes/Navora.NavMeshData/navmesh_0.zvt", ZV_NULL);
            ai->SetConnectToPhysicsWorld(true, false);
        }
        bool Run() override
        {
            if (++m_frame % 60 == 0)
            {
                OrvBaseEntity_cl* box = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {0.0f, 0.0f, 1500.0f},
                                                                 "Models/AmmoBox/ammobox3.model");
                box->SetScaling({2.0f, 2.0f, 2.0f});
                box->AddComponent(new vZentovRigidBody(0));
            }
            vZentovAiModule* ai = vZentovAiModule::GetInstance();
            ai->ComputeAndDrawPath(ZV_NULL, {-1200.0f, 800.0f, 0.0f}, {1100.0f, 1000.0f, 0.0f}, 20.0f, 150.0f, 0.2f,
                                   0xFFFFFF00u);
            s_navoraFrames = {ai->GetStepMs(), ai->GetNumSteps()};
            return true;
        }

    private:
        int m_frame = 0;
    };

    /// The AI module's milliseconds a frame (its own step: silhouettes, searches, walkers) over Navora's
    /// 600 frames at 1, 2, 4 and 8 threads; the manual time is the AI steps' wall clock alone.
    void BM_NavoraAiFrame(benchmark::State& state)
    {
        navoraInput();
        double msPerFrame = 0.0;
        for (auto _ : state)
        {
            s_navoraFrames = {};
            zvEngineTest::runProgram(new NavoraFramesApp(),
                                     {"--frames", "600", "--threads", std::to_string(state.range(0))});
            state.SetIterationTime(s_navoraFrames.stepMs * 1e-3);
            msPerFrame = s_navoraFrames.steps > 0 ? s_navoraFrames.stepMs / s_navoraFrames.steps : 0.0;
        }
        state.counters["ai_ms_per_frame"] = msPerFrame;
    }
    BENCHMARK(BM_NavoraAiFrame)
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(2)
        ->Arg(4)
        ->Arg(8)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
} // namespace
#endif

// The older and the wall-climbing drivers beside the main driver on four scenes of about 10^4 and 10^5
// triangles (a floor with boxes, stairs and ramps, a terrain, a building of four storeys), and Recast's whole
// pipeline (rasterisation to the detail mesh at 0.1 m cells, 0.05 m layers, walkable height 1.75, climb 0.5,
// slope 60 degrees, radius 0) on the same triangles. Counters: walkable area, faces. Items: input triangles.
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationScenes.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/Ai/zvaiNavMeshMeasures.h>

#include <cmath>
#include <memory>

#if defined(ZV_BENCH_HAVE_RECAST)
#include <Support/Ai/zvaiRecastPipeline.h>
#endif

namespace
{
    using zvaiGenerationScenes::addBox;
    using zvaiGenerationScenes::addQuad;
    using zvaiGenerationScenes::v;

    /// A grid of m x m one-metre cells whose corner heights come from height(i, j).
    template <typename Height> void addHeightGrid(zvGeometry& g, int m, float z0, Height height)
    {
        const int base = g.m_vertices.getSize();
        for (int j = 0; j <= m; ++j)
            for (int i = 0; i <= m; ++i)
                g.m_vertices.pushBack(v(float(i), float(j), z0 + height(i, j)));
        zvGeometry::Triangle t;
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i)
            {
                const int a = base + j * (m + 1) + i;
                t.set(a, a + 1, a + m + 2, 0);
                g.m_triangles.pushBack(t);
                t.set(a, a + m + 2, a + m + 1, 0);
                g.m_triangles.pushBack(t);
            }
    }

    /// Scene 0 floor with boxes, 1 stairs and ramps, 2 terrain, 3 a building; about n input triangles.
    zvGeometry* generationScene(int scene, int n)
    {
        zvGeometry* g = new zvGeometry;
        if (scene == 0)
        {
            const int m = int(std::sqrt(double(n) / 2.75));
            addHeightGrid(*g, m, 0.0f, [](int, int) { return 0.0f; });
            for (int j = 1; j + 2 < m; j += 4)
                for (int i = 1; i + 2 < m; i += 4)
                    addBox(*g, float(i), float(j), 0, float(i + 2), float(j + 2), 1.0f + float((i + j) % 3));
        }
        else if (scene == 1)
        {
            // Bands of ramps (rising 0.2 a cell) and stairs (0.2 risers) along x, eight cells a flight.
            const int m = int(std::sqrt(double(n) / 2.5));
            for (int band = 0; band * 4 < m; ++band)
            {
                zvGeometry part;
                const bool stairs = band % 2 == 1;
                for (int i = 0; i < m; ++i)
                {
                    const float z0 = 0.2f * float(i % 8), z1 = stairs ? z0 : 0.2f * float(i % 8 + 1);
                    const float y0 = float(4 * band), y1 = y0 + 4.0f;
                    addQuad(part, v(float(i), y0, z0), v(float(i + 1), y0, z1), v(float(i + 1), y1, z1),
                            v(float(i), y1, z0));
                    if (stairs && i % 8 != 7)
                        addQuad(part, v(float(i + 1), y0, z0), v(float(i + 1), y1, z0), v(float(i + 1), y1, z0 + 0.2f),
                                v(float(i + 1), y0, z0 + 0.2f));
                }
                g->appendGeometry(part);
            }
        }
        else if (scene == 2)
        {
            const int m = int(std::sqrt(double(n) / 2.0));
            addHeightGrid(*g, m, 0.0f,
                          [](int i, int j) {
                              return 2.0f * std::sin(0.11f * float(i)) * std::cos(0.07f * float(j)) +
                                     0.5f * std::sin(0.5f * float(i + j));
                          });
        }
        else
        {
            // Four storeys 3 m apart, each a floor with walls every 6 m that leave 2 m doors.
            const int m = int(std::sqrt(double(n) / 8.0 / 2.2));
            for (int storey = 0; storey < 4; ++storey)
            {
                const float z = 3.0f * float(storey);
                addHeightGrid(*g, m, z, [](int, int) { return 0.0f; });
                for (int k = 6; k < m; k += 6)
                    for (int seg = 0; seg + 6 <= m; seg += 6)
                    {
                        const float x = float(k), y0 = float(seg), y1 = float(seg + 4);
                        addQuad(*g, v(x, y0, z), v(x, y1, z), v(x, y1, z + 2.5f), v(x, y0, z + 2.5f));
                        addQuad(*g, v(y0, x, z), v(y0, x, z + 2.5f), v(y1, x, z + 2.5f), v(y1, x, z));
                    }
            }
        }
        return g;
    }

    enum Driver
    {
        MAIN,
        OLDER,
        WALL_CLIMBING
    };

    void BM_DriverScene(benchmark::State& state, Driver driver)
    {
        zvGeometry* g = generationScene(int(state.range(0)), int(state.range(1)));
        zvaiNavMeshGenerationSettings settings;
        settings.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
        settings.m_quantizationGridSize = 1.0f / 128.0f;
        // Recast's smallest region below: 8 cells of 0.1 m.
        settings.m_regionPruningSettings.m_minRegionArea = 0.08f;
        settings.m_wallClimbingSettings.m_enableWallClimbing = driver == WALL_CLIMBING;
        double area = 0.0;
        int faces = 0;
        for (auto _ : state)
        {
            zvaiNavMesh* mesh = new zvaiNavMesh;
            const int r =
                driver == MAIN ? zvaiNavMeshGenerationUtils::generateNavMeshOnly(settings, *g, *mesh, ZV_NULL)
                : driver == OLDER
                    ? zvaiNavMeshGenerationUtils::generateNavMeshDeprecated(settings, *g, *mesh)
                    : zvaiNavMeshGenerationUtils::generateWallClimbingNavMesh(settings, *g, *mesh, ZV_NULL, ZV_NULL);
            if (r != GENERATION_SUCCESS)
                state.SkipWithError("generation failed");
            state.PauseTiming();
            area = zvaiTest::meshArea(*mesh);
            faces = mesh->getNumFaces();
            mesh->removeReference();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(g->m_triangles.getSize()));
        state.counters["area_m2"] = area;
        state.counters["faces"] = faces;
        g->removeReference();
    }

    void driverSceneArgs(benchmark::internal::Benchmark* b)
    {
        b->ArgNames({"scene", "tris"})->Unit(benchmark::kMillisecond);
        for (int scene = 0; scene < 4; ++scene)
            for (int n : {10000, 100000})
                b->Args({scene, n});
    }
    BENCHMARK_CAPTURE(BM_DriverScene, main, MAIN)->Apply(driverSceneArgs);
    BENCHMARK_CAPTURE(BM_DriverScene, older, OLDER)->Apply(driverSceneArgs);
    BENCHMARK_CAPTURE(BM_DriverScene, wallClimbing, WALL_CLIMBING)->Apply(driverSceneArgs);

#if defined(ZV_BENCH_HAVE_RECAST)
    void BM_RecastWholePipelineScene(benchmark::State& state)
    {
        zvGeometry* g = generationScene(int(state.range(0)), int(state.range(1)));
        const zvaiRecastPeer::Input input(*g);
        double area = 0.0;
        int polys = 0;
        for (auto _ : state)
        {
            zvaiRecastPeer::Run run;
            if (!zvaiRecastPeer::build(input, run))
                state.SkipWithError("Recast failed");
            state.PauseTiming();
            area = zvaiRecastPeer::walkableArea(run);
            polys = run.pmesh->npolys;
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(input.numTris));
        state.counters["area_m2"] = area;
        state.counters["faces"] = polys;
        g->removeReference();
    }
    BENCHMARK(BM_RecastWholePipelineScene)->Apply(driverSceneArgs);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
