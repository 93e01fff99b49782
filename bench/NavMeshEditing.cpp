// Nav-mesh editing as the cutter and generation run it: adding user-edge
// pairs across the sections of a collection, removing a tenth of an
// instance's owned faces, and labelling the regions of a large mesh.

#include <Support/BenchSupport.h>

#include <NavMesh/zvaiNavMeshTestMeshes.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
    void BM_NavMeshAddUserEdgePairs(benchmark::State& state)
    {
        zvBench::init();
        const int numSections = 16;
        const int nx = 32;
        // All 16 sections are instances of this one 32 x 32 grid, so each has 1,024 faces to pick
        // from.
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, nx, nx);
        zvaiStreamingCollection* collection = new zvaiStreamingCollection();
        std::vector<zvaiNavMeshInstance*> instances;
        for (int s = 0; s < numSections; ++s)
        {
            zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
            // Uids run from 1 to 16, the same range the random pairs below draw from.
            instance->init(mesh, zvUint32(s + 1), true);
            collection->addInstance(instance, ZV_NULL);
            instances.push_back(instance);
        }
        // The fixed seed yields the same 1,000 pairs on every run, which keeps results comparable.
        std::mt19937 random(7);
        zvArray<zvaiUserEdgeUtils::UserEdgePair> pairs;
        for (int i = 0; i < 1000; ++i)
        {
            zvaiUserEdgeUtils::UserEdgePair pair;
            // The two sides are drawn independently, so a pair may join a section to itself.
            pair.m_instanceUidA = zvUint32(1 + random() % numSections);
            pair.m_instanceUidB = zvUint32(1 + random() % numSections);
            pair.m_faceA = int(random() % (nx * nx));
            pair.m_faceB = int(random() % (nx * nx));
            // Turns a face index into its grid cell, column first: with nx = 32, face 70 is cell
            // (6, 2).
            const float ax = float(pair.m_faceA % nx), ay = float(pair.m_faceA / nx);
            const float bx = float(pair.m_faceB % nx), by = float(pair.m_faceB / nx);
            // Each segment lies inside its cell at half height, from 0.2 to 0.8 across; on face 70
            // that is (6.2, 2.5) to (6.8, 2.5). Points 2 and 3 run the other way on face B, so
            // point 0 corresponds to point 3 and point 1 to point 2.
            pair.setPoint(0, zvVector4f(ax + 0.2f, ay + 0.5f, 0, 0));
            pair.setPoint(1, zvVector4f(ax + 0.8f, ay + 0.5f, 0, 0));
            pair.setPoint(2, zvVector4f(bx + 0.8f, by + 0.5f, 0, 0));
            pair.setPoint(3, zvVector4f(bx + 0.2f, by + 0.5f, 0, 0));
            pairs.pushBack(pair);
        }
        for (auto _ : state)
        {
            state.PauseTiming();
            for (zvaiNavMeshInstance* instance : instances)
            {
                // Read before reinit and written back after it, so the section keeps the id it had
                // in the collection. The reset itself discards the user edges of the previous
                // iteration, so each one starts from the same state.
                const int id = instance->getRuntimeId();
                instance->reinit(mesh, true);
                instance->setRuntimeId(id);
            }
            state.ResumeTiming();
            zvaiUserEdgeUtils::addUserEdgePairs(*collection, pairs, zvaiUserEdgeUtils::UpdateParameters());
        }
        state.SetItemsProcessed(state.iterations() * pairs.getSize());
        // The collection goes first, then this function's own reference to each instance, and last
        // the mesh they were all built on.
        collection->removeReference();
        for (zvaiNavMeshInstance* instance : instances)
        {
            instance->removeReference();
        }
        mesh->removeReference();
    }

    void BM_NavMeshRemoveOwnedFaces(benchmark::State& state)
    {
        zvBench::init();
        // The owned faces are a 316 x 316 grid of linked quads over a one-face original mesh.
        const int n = 316;
        zvaiNavMesh* grid = new zvaiNavMesh();
        zvaiTest::buildGrid(*grid, n, n);
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 1, 1);
        zvaiNavMeshInstance instance;
        instance.init(mesh, 0, false);
        instance.setRuntimeId(0);
        // Owned elements are numbered after the original ones, so these counts are the offsets
        // that turn grid indices into instance indices.
        const int numOriginalFaces = instance.getNumOriginalFaces();
        const int numOriginalEdges = instance.getNumOriginalEdges();
        const int numOriginalVertices = instance.getNumOriginalVertices();
        std::vector<zvaiNavMeshInstance::AddEdgeContext> edges(grid->getNumEdges());
        for (int e = 0; e < grid->getNumEdges(); ++e)
        {
            zvaiNavMesh::Edge edge = grid->getEdge(e);
            edge.m_a += numOriginalVertices;
            edge.m_b += numOriginalVertices;
            // Only linked edges are shifted; adding an offset to the invalid key would turn it
            // into something that looks like a link.
            if (edge.hasOpposite())
            {
                edge.m_oppositeEdge += zvUint32(numOriginalEdges);
                edge.m_oppositeFace += zvUint32(numOriginalFaces);
            }
            edges[e] = zvaiNavMeshInstance::AddEdgeContext{};
            edges[e].m_edge = edge;
            edges[e].m_cutInfo = zvaiNavMeshInstance::NOT_CUT_EDGE;
        }
        std::vector<zvaiNavMeshInstance::AddFaceContext> faces(grid->getNumFaces());
        for (int f = 0; f < grid->getNumFaces(); ++f)
        {
            faces[f] = zvaiNavMeshInstance::AddFaceContext{};
            faces[f].m_face = grid->getFace(f);
            // The face's edges also move behind the original ones, so its start index needs the
            // same offset as the opposite edges above.
            faces[f].m_face.m_startEdgeIndex += numOriginalEdges;
            faces[f].m_faceFlags = zvaiNavMesh::FACE_CUT;
        }
        zvArray<int> list;
        for (auto _ : state)
        {
            state.PauseTiming();
            // The timed call removes faces, so the instance is rebuilt each time. Going back to
            // the original elements alone also keeps the precomputed offsets valid for the appends
            // that follow.
            instance.reinit(mesh, false);
            instance.setRuntimeId(0);
            instance.appendOwnedVertices(grid->m_vertices.begin(), grid->getNumVertices());
            instance.appendOwnedEdges(edges.data(), int(edges.size()));
            instance.appendFaceFlagsAndData(faces.data(), int(faces.size()));
            // Keeps one entry per face, original and owned together, after the append has raised
            // the face count.
            instance.m_faceClearanceIndices.setSize(instance.getNumFaces());
            list.clear();
            // Takes grid faces 0, 10, 20 and so on up to 99,850, which makes 9,986 distinct
            // indices in ascending order. The offset keeps the original face off the list.
            for (int f = 0; f < int(faces.size()); f += 10)
            {
                list.pushBack(numOriginalFaces + f);
            }
            state.ResumeTiming();
            zvaiNavMeshUtils::removeOwnedFaces(instance, ZV_NULL, list, false);
        }
        // Counts all 99,856 owned faces, not just the tenth that is removed.
        state.SetItemsProcessed(state.iterations() * zvInt64(faces.size()));
        grid->removeReference();
        mesh->removeReference();
    }

    void BM_NavMeshComputeRegions(benchmark::State& state)
    {
        zvBench::init();
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 1000, 1000);
        // Cut every 37th row and column so that there are many regions to sort.
        for (int e = 0; e < mesh->getNumEdges(); ++e)
        {
            // Each quad has four consecutive edges, so edges 4f to 4f + 3 belong to face f.
            const int f = e / 4;
            // Rows and columns 0, 37, ..., 999 are cut, 28 of each. That leaves 27 x 27 = 729
            // blocks of 36 x 36 linked faces, plus 55,216 faces with no links at all.
            if ((f % 1000) % 37 == 0 || (f / 1000) % 37 == 0)
            {
                zvaiNavMesh::Edge& edge = mesh->m_edges[e];
                // An edge already unlinked from its neighbour's side is skipped, as its invalid
                // key must not be used as an index.
                if (edge.hasOpposite())
                {
                    // The neighbour's side is cleared first because it is found through this
                    // edge's own link, which the last assignment wipes. Clearing both sides avoids
                    // links that lead one way only.
                    mesh->m_edges[edge.getOppositeEdgeIndex()].m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                    mesh->m_edges[edge.getOppositeEdgeIndex()].m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                    edge.m_oppositeEdge = edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                }
            }
        }
        zvaiNavMeshInstance instance;
        instance.init(mesh, 0, false);
        zvArray<int> regions;
        // One region entry per face, sized once outside the measured loop.
        regions.setSize(mesh->getNumFaces());
        zvArray<zvReal> sizes;
        // Nothing is rebuilt between iterations: each one labels the same instance and reuses the
        // same output arrays.
        for (auto _ : state)
        {
            zvaiNavMeshUtils::ComputeRegionsResult result = {-1};
            zvaiNavMeshUtils::computeRegions(instance, true, regions, result, &sizes);
            benchmark::DoNotOptimize(result.m_numRegions);
        }
        state.SetItemsProcessed(state.iterations() * mesh->getNumFaces());
        mesh->removeReference();
    }
} // namespace

// Unlike a benchmark with a set iteration count, these three let the library decide how often each
// loop runs.
BENCHMARK(BM_NavMeshAddUserEdgePairs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NavMeshRemoveOwnedFaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshComputeRegions)->Unit(benchmark::kMillisecond);

ZV_BENCHMARK_MAIN();
