// The nav-mesh cutter's bookkeeping and upkeep on one section of 10^5 unit
// quads with 100 faces cut as single pieces: resolving persistent keys,
// gathering the pieces' edges along original edges, and each clearance
// reset method after those 100 faces changed.

#include <Support/BenchSupport.h>

#include <NavMesh/zvaiNavMeshTestMeshes.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
    typedef zvaiNavMeshCutter Cutter;

    /// One 400 x 250 grid section with 100 scattered faces cut into single pieces.
    struct CutSection
    {
        CutSection()
        {
            zvBench::init();
            m_mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*m_mesh, 400, 250);
            m_mediator = zvaiNavMeshUtils::setupQueryMediator(*m_mesh);
            m_collection = new zvaiStreamingCollection();
            m_instance = new zvaiNavMeshInstance();
            m_instance->init(m_mesh, 1, true);
            m_collection->addInstance(m_instance, m_mediator);
            m_cutter = new Cutter();
            zvVector4f up;
            up.set(0.0f, 0.0f, 1.0f, 0.0f);
            m_cutter->init(up, m_collection);
            m_cutter->m_performValidationChecks = false;
            m_cutter->addSection(m_instance->getRuntimeId(), m_instance, false);
            std::mt19937 random(11);
            while (int(m_cut.size()) < 100)
            {
                const int f = int(random() % zvUint32(m_mesh->getNumFaces()));
                if (m_instance->getFaceFlags(f) != 0)
                {
                    continue;
                }
                zvaiNavMeshCutterHelper::EdgeToNewFacesMap edgeMap;
                zvaiNavMeshCutterHelper::cutFaceAsSinglePiece(*m_collection, zvaiGetPackedKey(0, f),
                                                              ZVAI_INVALID_PACKED_KEY, m_cutter->m_connectivityInfo,
                                                              m_cutter->m_meshInfos[0].m_magic, edgeMap);
                zvaiNavMeshCutterHelper::clearEdgeMap(edgeMap);
                m_cut.push_back(zvaiGetPackedKey(0, f));
            }
        }
        ~CutSection()
        {
            m_cutter->removeReference();
            m_collection->clear();
            m_instance->setRuntimeId(-1);
            m_instance->removeReference();
            m_collection->removeReference();
            m_mediator->removeReference();
            m_mesh->removeReference();
        }

        void resetClearance(benchmark::State& state, Cutter::ClearanceResetMethod method)
        {
            m_cutter->m_clearanceResetMethod = zvUint8(method);
            zvArray<zvInt32> updated;
            updated.pushBack(0);
            zvSetUint32 userEdgeSections;
            zvArray<zvUint32> changed;
            for (zvUint32 key : m_cut)
            {
                changed.pushBack(key);
            }
            for (auto _ : state)
            {
                m_cutter->resetClearanceCaches(updated, userEdgeSections, changed);
                benchmark::ClobberMemory();
            }
            state.SetItemsProcessed(state.iterations() * changed.getSize());
            updated.clearAndDeallocate();
            changed.clearAndDeallocate();
        }

        zvaiNavMesh* m_mesh;
        zvaiStaticTreeNavMeshQueryMediator* m_mediator;
        zvaiStreamingCollection* m_collection;
        zvaiNavMeshInstance* m_instance;
        Cutter* m_cutter;
        std::vector<zvUint32> m_cut;
    };

    void BM_CutterResolvePersistentFaceKeys(benchmark::State& state)
    {
        CutSection s;
        // Keys of the pieces and of as many uncut faces.
        std::vector<zvaiPersistentFaceKey> keys;
        for (zvUint32 original : s.m_cut)
        {
            zvaiPersistentFaceKey key;
            Cutter::makePersistentFaceKey(s.m_cutter, s.m_cutter->getFirstCutFaceKey(original), key);
            keys.push_back(key);
            Cutter::makePersistentFaceKey(s.m_cutter, original + 1, key);
            keys.push_back(key);
        }
        for (auto _ : state)
        {
            zvUint32 sum = 0;
            for (const zvaiPersistentFaceKey& key : keys)
            {
                sum += Cutter::resolvePersistentFaceKey(s.m_cutter, key);
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(keys.size()));
    }

    void BM_CutterGatherCutEdges(benchmark::State& state)
    {
        CutSection s;
        zvArray<Cutter::FaceEdgePair> pairs;
        for (auto _ : state)
        {
            for (zvUint32 original : s.m_cut)
            {
                const zvaiNavMesh::Face& face = s.m_instance->getFace(int(zvaiGetIndexFromPacked(original)));
                for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                {
                    pairs.clear();
                    s.m_cutter->gatherCutEdges(zvaiGetPackedKey(0, e), original, pairs, Cutter::GATHER_ALL_EDGES);
                    benchmark::DoNotOptimize(pairs.begin());
                }
            }
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(s.m_cut.size()) * 4);
        pairs.clearAndDeallocate();
    }

    void BM_CutterResetClearanceAll(benchmark::State& state)
    {
        CutSection s;
        s.resetClearance(state, Cutter::CLEARANCE_RESET_ALL);
    }

    void BM_CutterResetClearanceMediator(benchmark::State& state)
    {
        CutSection s;
        s.resetClearance(state, Cutter::CLEARANCE_RESET_MEDIATOR);
    }

    void BM_CutterResetClearanceFloodFill(benchmark::State& state)
    {
        CutSection s;
        s.resetClearance(state, Cutter::CLEARANCE_RESET_FLOODFILL);
    }
} // namespace

BENCHMARK(BM_CutterResolvePersistentFaceKeys)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CutterGatherCutEdges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CutterResetClearanceAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutterResetClearanceMediator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutterResetClearanceFloodFill)->Unit(benchmark::kMillisecond);

ZV_BENCHMARK_MAIN();
