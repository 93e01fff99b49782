// The traversal analysis's storage and driver: the paired edge finder's
// direct search over 10^3 to 10^5 boundary edges of one section against
// itself, beside the loop that tests every pair of edges (no peer annotates
// traversals), and a run with no analyzers over 1 to 64 sections in a row,
// which builds each section's acceleration data once (bytes per section).

#include <Support/BenchSupport.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiPairedEdgeFinder.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisInput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisOutput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Support/Ai/zvaiTestMeshes.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
    typedef zvaiPairedEdgeFinder Finder;

    Finder::Settings jumpWindow()
    {
        Finder::Settings s;
        s.m_up = zvVector4f(0, 0, 1, 0);
        s.m_minEdgeLength = 0.1f;
        s.m_minHeightDelta = -1.0f;
        s.m_maxHeightDelta = 0.5f;
        s.m_minHorizontalDelta = 0.0f;
        s.m_maxHorizontalDelta = 2.0f;
        s.m_cosMaxPlanarAngle = std::cos(1.4707963f);
        s.m_sinMaxPlanarAngle = std::sin(1.4707963f);
        s.m_cosMaxRelativeSlopeAngle = std::cos(1.5707964f);
        return s;
    }

    /// numEdges / 4 separate rectangles, about one per 9 square units, heights within half a unit.
    struct Section
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
        Finder::AccelerationData* data;

        explicit Section(int numEdges)
        {
            std::mt19937 rng{unsigned(numEdges)};
            const float side = 3.0f * std::sqrt(float(numEdges / 4));
            std::uniform_real_distribution<float> coord(0.0f, side), size(0.3f, 2.0f), height(0.0f, 0.5f);
            for (int i = 0; i < numEdges / 4; ++i)
            {
                const float x = coord(rng), y = coord(rng), w = size(rng), h = size(rng), z = height(rng);
                zvaiTest::addPolygon(*mesh, {zvVector4f(x, y, z), zvVector4f(x + w, y, z), zvVector4f(x + w, y + h, z),
                                             zvVector4f(x, y + h, z)});
            }
            instance->init(mesh, 1, false);
            data = Finder::buildAccelerationData(*instance, ZV_NULL);
        }
        ~Section()
        {
            data->removeReference();
            instance->removeReference();
            mesh->removeReference();
        }
    };

    void BM_FindPairs_Direct(benchmark::State& state)
    {
        zvBench::init();
        const Section section(int(state.range(0)));
        Finder* finder = new Finder(section.instance, section.data, section.instance, section.data);
        const Finder::Settings settings = jumpWindow();
        zvArray<Finder::EdgePair> pairs;
        for (auto _ : state)
        {
            finder->findPairs(settings, pairs);
            benchmark::DoNotOptimize(pairs.begin());
        }
        state.counters["pairs"] = double(pairs.getSize());
        pairs.clearAndDeallocate();
        finder->removeReference();
    }
    BENCHMARK(BM_FindPairs_Direct)->ArgName("edges")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

    void BM_FindPairs_AllPairs(benchmark::State& state)
    {
        zvBench::init();
        const Section section(int(state.range(0)));
        const Finder::Settings settings = jumpWindow();
        const zvArray<Finder::BoundaryEdge>& edges = section.data->m_boundaryEdges;
        int found = 0;
        for (auto _ : state)
        {
            found = 0;
            for (const Finder::BoundaryEdge& s : edges)
            {
                zvVector4f a, b;
                section.instance->getEdgePointsWorld(s.m_edge, a, b);
                for (const Finder::BoundaryEdge& e : edges)
                {
                    zvVector4f c, d, p0, p1, q0, q1;
                    section.instance->getEdgePointsWorld(e.m_edge, c, d);
                    found += s.m_edge != e.m_edge && Finder::testPair(b, a, c, d, settings, p0, p1, q0, q1);
                }
            }
            benchmark::DoNotOptimize(found);
        }
        state.counters["pairs"] = double(found);
    }
    BENCHMARK(BM_FindPairs_AllPairs)->ArgName("edges")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

    void BM_RunNoAnalyzers(benchmark::State& state)
    {
        zvBench::init();
        const int n = int(state.range(0));
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 16, 16);
        zvaiTraversalAnalysisInput* input = new zvaiTraversalAnalysisInput();
        for (int i = 0; i < n; ++i)
        {
            zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
            instance->init(mesh, zvUint32(100 + i), false);
            zvTransformf placed;
            placed.setIdentity();
            placed.getTranslation().set(17.0f * float(i), 0, 0);
            instance->getReferenceFrame().m_transform = placed;
            zvaiTraversalAnalysisInput::Section& s = *input->m_sections.expandBy(1);
            ::new (static_cast<void*>(&s)) zvaiTraversalAnalysisInput::Section();
            s.set(instance, ZV_NULL);
            instance->removeReference();
        }
        zvaiTraversalAnalysisSettings* settings = new zvaiTraversalAnalysisSettings();
        for (auto _ : state)
        {
            zvaiTraversalAnalysis* analysis = new zvaiTraversalAnalysis();
            settings->addReference();
            input->addReference();
            analysis->m_settings = settings;
            analysis->m_input = input;
            analysis->run();
            benchmark::DoNotOptimize(analysis->m_output);
            analysis->removeReference();
        }
        zvaiTraversalAnalysis::SectionAccelerationData* data = new zvaiTraversalAnalysis::SectionAccelerationData();
        const zvaiNavMeshInstance& first = *input->m_sections[0].m_navMeshInstance;
        data->m_instanceCasterData = zvaiNavMeshInstanceSegmentCaster::buildAccelerationData(first);
        data->m_pairedEdgeData = Finder::buildAccelerationData(first, data->m_instanceCasterData);
        state.counters["bytes_per_section"] = double(data->getMemorySize());
        data->removeReference();
        state.counters["sections"] = double(n);
        settings->removeReference();
        input->removeReference();
        mesh->removeReference();
    }
    BENCHMARK(BM_RunNoAnalyzers)->ArgName("sections")->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
