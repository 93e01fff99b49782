// Services of split generation: cutting 10^6 triangles into chunk boxes with
// the adaptive method (each box examined counts every triangle), on a terrain
// and on a terrain with a dense town in one corner, and merging 16 loaded sections of 10^4 faces each into one nav
// mesh; and the overlapping-triangle fixer on a floor modelled twice, beside a
// polygon clipper's union of the same triangles.

#include <Support/BenchSupport.h>

#include <NavMesh/zvaiNavMeshTestMeshes.h>

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#if defined(ZV_BENCH_HAVE_CLIPPER)
#include <polyclipping/clipper.hpp>
#endif

namespace
{
    /// n x n quads of rolling terrain, two triangles each, one unit apart (z up).
    void buildTerrain(zvGeometry& g, int n)
    {
        for (int y = 0; y <= n; ++y)
        {
            for (int x = 0; x <= n; ++x)
            {
                g.m_vertices.pushBack(zvVector4f(float(x), float(y), 3.0f * std::sin(0.05f * float(x + 2 * y))));
            }
        }
        for (int y = 0; y < n; ++y)
        {
            for (int x = 0; x < n; ++x)
            {
                const int v = y * (n + 1) + x;
                g.m_triangles.expandBy(1)->set(v, v + 1, v + n + 2, 0);
                g.m_triangles.expandBy(1)->set(v, v + n + 2, v + n + 1, 0);
            }
        }
    }

    /// Scene 0: the terrain alone. Scene 1: the terrain at a quarter of its size and, in one corner cell of the
    /// grid, a dense town of the other three quarters, so that refinement goes deep where the town is.
    zvGeometry* buildScene(int scene)
    {
        zvGeometry* g = new zvGeometry();
        if (scene == 0)
        {
            buildTerrain(*g, 708);
            return g;
        }
        buildTerrain(*g, 354);
        zvGeometry town;
        buildTerrain(town, 613);
        const int base = g->m_vertices.getSize();
        for (const zvVector4f& v : town.m_vertices)
        {
            g->m_vertices.pushBack(zvVector4f(v.getComponent<0>() * 0.25f, v.getComponent<1>() * 0.25f, 1.0f));
        }
        for (const zvGeometry::Triangle& t : town.m_triangles)
        {
            g->m_triangles.expandBy(1)->set(base + t.m_a, base + t.m_b, base + t.m_c, 1);
        }
        return g;
    }

    void BM_ComputeChunkAabbs(benchmark::State& state)
    {
        zvBench::init();
        zvGeometry* scene = buildScene(int(state.range(0)));
        zvaiSplitGenerationUtils::Settings settings;
        settings.m_maxSplits = int(state.range(1));
        zvAabb bounds;
        bounds.setEmpty();
        zvArray<zvAabb> boxes;
        for (auto _ : state)
        {
            boxes.clear();
            zvaiSplitGenerationUtils::computeChunkAabbs(*scene, settings, 2, bounds, boxes);
            benchmark::DoNotOptimize(boxes.begin());
        }
        state.counters["chunks"] = double(boxes.getSize());
        state.counters["triangles"] = double(scene->m_triangles.getSize());
        state.SetItemsProcessed(state.iterations() * scene->m_triangles.getSize());
        scene->removeReference();
    }
    // The sweep over maxSplits on the town gives the adaptive method's chunk counts.
    BENCHMARK(BM_ComputeChunkAabbs)
        ->ArgNames({"scene", "maxSplits"})
        ->Args({0, 4})
        ->Args({1, 0})
        ->Args({1, 1})
        ->Args({1, 2})
        ->Args({1, 3})
        ->Args({1, 4})
        ->Unit(benchmark::kMillisecond);

    /// The reference of the adaptive rows: the same scene's uniform grid, which counts nothing.
    void BM_UniformChunkAabbs(benchmark::State& state)
    {
        zvBench::init();
        zvGeometry* scene = buildScene(int(state.range(0)));
        zvaiSplitGenerationUtils::Settings settings;
        settings.m_splitMethod = zvaiSplitGenerationUtils::SPLIT_UNIFORM;
        zvAabb bounds;
        bounds.setEmpty();
        zvArray<zvAabb> boxes;
        for (auto _ : state)
        {
            boxes.clear();
            zvaiSplitGenerationUtils::computeChunkAabbs(*scene, settings, 2, bounds, boxes);
            benchmark::DoNotOptimize(boxes.begin());
        }
        state.counters["chunks"] = double(boxes.getSize());
        state.SetItemsProcessed(state.iterations() * scene->m_triangles.getSize());
        scene->removeReference();
    }
    BENCHMARK(BM_UniformChunkAabbs)->ArgNames({"scene"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

    void BM_MergeSections(benchmark::State& state)
    {
        zvBench::init();
        const int numSections = int(state.range(0));
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 100, 100);
        zvaiStreamingCollection* collection = new zvaiStreamingCollection();
        std::vector<zvaiNavMeshInstance*> sections;
        for (int i = 0; i < numSections; ++i)
        {
            zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
            instance->init(mesh, zvUint32(i + 1), false);
            instance->getReferenceFrame().m_transform.setTranslation(
                zvVector4f(float(100 * (i % 4)), float(100 * (i / 4)), 0.0f));
            collection->addInstance(instance, ZV_NULL);
            sections.push_back(instance);
        }
        int faces = 0;
        for (auto _ : state)
        {
            zvaiNavMesh* out = new zvaiNavMesh();
            zvaiSplitGenerationUtils::mergeCollectionToNavMesh(*collection, *out, ZV_NULL);
            faces = out->getNumFaces();
            out->removeReference();
        }
        state.counters["faces"] = double(faces);
        state.SetItemsProcessed(state.iterations() * faces);
        collection->removeReference();
        for (zvaiNavMeshInstance* s : sections)
        {
            s->removeReference();
        }
        mesh->removeReference();
    }
    BENCHMARK(BM_MergeSections)->Arg(16)->Unit(benchmark::kMillisecond);

    /// The reference of the merge: the sections' faces, edges, data and world vertices appended as they are, with
    /// no keys re-packed, no links resolved and nothing removed.
    void BM_CopySectionArrays(benchmark::State& state)
    {
        zvBench::init();
        const int numSections = int(state.range(0));
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 100, 100);
        int faces = 0;
        for (auto _ : state)
        {
            zvaiNavMesh* out = new zvaiNavMesh();
            out->m_faces.reserve(numSections * mesh->getNumFaces());
            out->m_edges.reserve(numSections * mesh->getNumEdges());
            out->m_vertices.reserve(numSections * mesh->getNumVertices());
            out->m_faceData.reserve(numSections * mesh->m_faceData.getSize());
            out->m_edgeData.reserve(numSections * mesh->m_edgeData.getSize());
            for (int i = 0; i < numSections; ++i)
            {
                const zvVector4f offset(float(100 * (i % 4)), float(100 * (i / 4)), 0.0f);
                out->m_faces.append(mesh->m_faces.begin(), mesh->getNumFaces());
                out->m_edges.append(mesh->m_edges.begin(), mesh->getNumEdges());
                out->m_faceData.append(mesh->m_faceData.begin(), mesh->m_faceData.getSize());
                out->m_edgeData.append(mesh->m_edgeData.begin(), mesh->m_edgeData.getSize());
                zvVector4f* v = out->m_vertices.expandBy(mesh->getNumVertices());
                for (int k = 0; k < mesh->getNumVertices(); ++k)
                {
                    v[k].setAdd(mesh->m_vertices[k], offset);
                }
            }
            faces = out->getNumFaces();
            benchmark::DoNotOptimize(out->m_edges.begin());
            out->removeReference();
        }
        state.counters["faces"] = double(faces);
        state.SetItemsProcessed(state.iterations() * faces);
        mesh->removeReference();
    }
    BENCHMARK(BM_CopySectionArrays)->Arg(16)->Unit(benchmark::kMillisecond);
    /// n x n unit quads of a flat floor, two triangles each, and the same floor again 0.0005 above: every
    /// triangle overlaps its twin within the fixer's tolerance.
    zvGeometry* buildDoubledFloor(int n)
    {
        zvGeometry* g = new zvGeometry();
        for (float z : {0.0f, 0.0005f})
        {
            zvGeometry layer;
            buildTerrain(layer, n);
            const int base = g->m_vertices.getSize();
            for (const zvVector4f& v : layer.m_vertices)
            {
                g->m_vertices.pushBack(zvVector4f(v.getComponent<0>(), v.getComponent<1>(), z));
            }
            for (const zvGeometry::Triangle& t : layer.m_triangles)
            {
                g->m_triangles.expandBy(1)->set(base + t.m_a, base + t.m_b, base + t.m_c, 0);
            }
        }
        return g;
    }

    const int kFloorQuads = 224; // 100,352 triangles a layer

    void BM_KitFixOverlap(benchmark::State& state)
    {
        zvBench::init();
        zvGeometry* floor = buildDoubledFloor(kFloorQuads);
        zvaiNavMeshGenerationSettings* settings = new zvaiNavMeshGenerationSettings();
        zvGeometry out;
        for (auto _ : state)
        {
            out.m_triangles.clear();
            zvaiOverlappingTriangles::fixOverlap(*settings, *floor, out);
            benchmark::DoNotOptimize(out.m_triangles.begin());
        }
        state.counters["input"] = double(floor->m_triangles.getSize());
        state.counters["output"] = double(out.m_triangles.getSize());
        state.SetItemsProcessed(state.iterations() * floor->m_triangles.getSize());
        settings->removeReference();
        floor->removeReference();
    }
    BENCHMARK(BM_KitFixOverlap)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_CLIPPER)
    /// The peer: one union of every triangle of the same doubled floor, at 2^20 units a metre.
    void BM_ClipperUnionTriangles(benchmark::State& state)
    {
        zvBench::init();
        zvGeometry* floor = buildDoubledFloor(kFloorQuads);
        const double scale = double(1 << 20);
        ClipperLib::Paths triangles;
        for (const zvGeometry::Triangle& t : floor->m_triangles)
        {
            ClipperLib::Path path;
            for (int v : {t.m_a, t.m_b, t.m_c})
            {
                const zvVector4f& p = floor->m_vertices[v];
                path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(std::llround(p.getComponent<0>() * scale)),
                                                    ClipperLib::cInt(std::llround(p.getComponent<1>() * scale))));
            }
            triangles.push_back(path);
        }
        ClipperLib::Paths united;
        for (auto _ : state)
        {
            ClipperLib::Clipper clipper;
            clipper.AddPaths(triangles, ClipperLib::ptSubject, true);
            united.clear();
            clipper.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            benchmark::DoNotOptimize(united.data());
        }
        state.counters["input"] = double(floor->m_triangles.getSize());
        state.counters["paths"] = double(united.size());
        state.SetItemsProcessed(state.iterations() * floor->m_triangles.getSize());
        floor->removeReference();
    }
    BENCHMARK(BM_ClipperUnionTriangles)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
