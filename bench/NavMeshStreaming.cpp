// Loading and unloading sections: adding and removing 1,000 sections of a
// streaming collection, loading a cluster graph joined to eight loaded
// neighbours, and removing a tenth of the faces of a 10^5-face mesh.

#include <Support/BenchSupport.h>

#include <NavMesh/zvaiNavMeshTestMeshes.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    void BM_AddRemoveSections(benchmark::State& state)
    {
        zvBench::init();
        const int n = int(state.range(0));
        // One mesh serves all n instances, which differ in section uid and position.
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 4, 4);
        std::vector<zvaiNavMeshInstance*> sections;
        for (int i = 0; i < n; ++i)
        {
            zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
            instance->init(mesh, zvUint32(i), false);
            // Lays the sections out in rows of 32 at a spacing of 4: section 33 goes to (4, 4, 0).
            instance->getReferenceFrame().m_transform.setTranslation(
                zvVector4f(float(4 * (i % 32)), float(4 * (i / 32)), 0.0f));
            sections.push_back(instance);
        }
        zvaiStreamingCollection collection;
        // Each iteration adds every section and removes them in the same order, so the next one
        // starts from an empty collection again.
        for (auto _ : state)
        {
            for (zvaiNavMeshInstance* s : sections)
            {
                collection.addInstance(s, ZV_NULL);
            }
            for (zvaiNavMeshInstance* s : sections)
            {
                collection.removeInstance(s);
            }
        }
        // One item is a section both added and removed.
        state.SetItemsProcessed(state.iterations() * n);
        // The collection lets go of its instances before the references held here are released.
        collection.clear();
        for (zvaiNavMeshInstance* s : sections)
        {
            s->removeReference();
        }
        mesh->removeReference();
    }

    /// A graph of section uid with nodes 0 .. 7 joined to node 0 of the graphs of sections 1 .. 8.
    zvaiDirectedGraphExplicitCost* makeGraph(zvUint32 uid)
    {
        // The caller owns the returned graph and has to release it.
        zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
        for (int n = 0; n < 8; ++n)
        {
            graph->m_positions.pushBack(zvVector4f(float(n), 0.0f, 0.0f));
            zvaiDirectedGraphExplicitCost::Node node = {0, 0};
            graph->m_nodes.pushBack(node);
        }
        for (zvUint32 other = 0; other <= 8; ++other)
        {
            const bool centre = uid == 0;
            // Section 0 connects to each of the others, while sections 1 to 8 connect only to
            // section 0. For uid 3 just other = 0 passes.
            if (other == uid || (!centre && other != 0))
            {
                continue;
            }
            zvaiStreamingSet* a;
            zvaiStreamingSet* b;
            zvArray<zvaiStreamingSet> none;
            zvaiStreamingSet::findConnection(graph->m_streamingSets, none, uid, other, a, b);
            a->m_thisUid = uid;
            a->m_oppositeUid = other;
            zvaiStreamingSet::GraphConnection c;
            // Both sides must describe the same pair of nodes. Section 0 joins its node 2 to node
            // 0 of section 3; seen from section 3, that is its node 0 to node 2 of section 0.
            c.m_nodeIndex = centre ? int(other) - 1 : 0;
            c.m_oppositeNodeIndex = centre ? 0 : int(uid) - 1;
            c.m_edgeData = 0;
            c.m_edgeCost.setReal(-1.0f);
            c.m_padding = 0;
            a->m_graphConnections.pushBack(c);
            none.clearAndDeallocate();
        }
        return graph;
    }

    void BM_LoadGraphWithEightNeighbours(benchmark::State& state)
    {
        zvBench::init();
        std::vector<zvaiDirectedGraphExplicitCost*> graphs;
        std::vector<zvaiDirectedGraphInstance*> instances;
        // The vectors are filled in uid order, so an index is also the section uid.
        for (zvUint32 uid = 0; uid <= 8; ++uid)
        {
            graphs.push_back(makeGraph(uid));
            instances.push_back(new zvaiDirectedGraphInstance());
            instances.back()->init(graphs.back(), uid, 1);
        }
        zvaiStreamingCollection collection;
        // The eight neighbours are loaded before the loop and stay, so the timing covers the
        // centre graph alone.
        for (int i = 1; i <= 8; ++i)
        {
            collection.addGraph(instances[i]);
        }
        // Removing the centre again restores the state with eight neighbours for the next
        // iteration.
        for (auto _ : state)
        {
            collection.addGraph(instances[0]);
            collection.removeGraph(instances[0]);
        }
        state.SetItemsProcessed(state.iterations());
        collection.clear();
        for (int i = 0; i <= 8; ++i)
        {
            instances[i]->removeReference();
            graphs[i]->removeReference();
        }
    }

    void BM_RemoveTenthOfFaces(benchmark::State& state)
    {
        zvBench::init();
        zvaiNavMesh* original = new zvaiNavMesh();
        // 320 * 313 gives 100,160 cells.
        zvaiTest::buildGrid(*original, 320, 313);
        std::vector<int> chosen;
        // Takes faces 0, 10, 20 and so on, spread over the whole mesh and in ascending order.
        for (int f = 0; f < original->getNumFaces(); f += 10)
        {
            chosen.push_back(f);
        }
        for (auto _ : state)
        {
            // Removal alters the mesh, so each iteration needs a new copy. Copying it, filling the
            // index list and releasing both are not timed.
            state.PauseTiming();
            zvaiNavMesh* mesh = new zvaiNavMesh();
            mesh->copy(*original);
            zvArray<int> remove;
            for (int f : chosen)
            {
                remove.pushBack(f);
            }
            state.ResumeTiming();
            zvaiNavMeshUtils::removeFaces(*mesh, remove, true);
            state.PauseTiming();
            remove.clearAndDeallocate();
            mesh->removeReference();
            state.ResumeTiming();
        }
        // Items are the faces of the whole mesh, not the tenth that is removed.
        state.SetItemsProcessed(state.iterations() * original->getNumFaces());
        original->removeReference();
    }

    // The argument is the number of sections.
    BENCHMARK(BM_AddRemoveSections)->Arg(1000)->Unit(benchmark::kMicrosecond);
    BENCHMARK(BM_LoadGraphWithEightNeighbours);
    BENCHMARK(BM_RemoveTenthOfFaces)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
