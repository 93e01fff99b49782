// Edge connection of a generated nav mesh: one connectEdges pass over a
// 10^5-triangle terrain (every triangle a face, as mesh creation leaves cut
// triangles), with and without the traversal checks against the terrain;
// the edge-pair test per pair in its mesh and instance forms; and vertex
// merging of the unwelded terrain.

#include <Support/BenchSupport.h>

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    /// 224 x 224 quads of a gently rolling terrain, two triangles each (100,352 triangles).
    const int N = 224;

    // Heights stay within 0.3 of zero, and the largest slope along x is 0.3 * 0.2 = 0.06 per unit,
    // so neighbouring corners differ only slightly in z.
    float height(int x, int y)
    {
        return 0.3f * std::sin(0.2f * float(x)) * std::cos(0.15f * float(y));
    }

    zvVector4f corner(int x, int y)
    {
        return zvVector4f(float(x), float(y), height(x, y));
    }

    void terrainGeometry(zvGeometry& geometry)
    {
        // Both loops include N, giving 225 x 225 = 50,625 corners stored row by row. Corner (x, y)
        // therefore has index y * (N + 1) + x, which the triangle loop relies on.
        for (int y = 0; y <= N; ++y)
        {
            for (int x = 0; x <= N; ++x)
            {
                geometry.m_vertices.pushBack(corner(x, y));
            }
        }
        for (int y = 0; y < N; ++y)
        {
            for (int x = 0; x < N; ++x)
            {
                // For the first quad v is 0, and the triangles are (0, 1, 226) and (0, 226, 225).
                // Both wind counterclockwise seen from +z, so they run along their shared diagonal
                // in opposite directions.
                const int v = y * (N + 1) + x;
                zvGeometry::Triangle t;
                t.set(v, v + 1, v + N + 2);
                geometry.m_triangles.pushBack(t);
                t.set(v, v + N + 2, v + N + 1);
                geometry.m_triangles.pushBack(t);
            }
        }
    }

    /// One face per triangle; welded faces share the grid's vertices, unwelded ones have their own.
    void terrainMesh(zvaiNavMesh& mesh, const zvGeometry& geometry, bool welded)
    {
        // Expects an empty mesh: the vertex, face and edge indices written below all count from
        // zero.
        if (welded)
        {
            mesh.m_vertices = geometry.m_vertices;
        }
        const int numTriangles = geometry.m_triangles.getSize();
        // These pointers stay usable through the loop because only m_vertices grows after this
        // point; expanding faces or edges again could move the arrays.
        zvaiNavMesh::Face* faces = mesh.expandFacesBy(numTriangles);
        zvaiNavMesh::Edge* edges = mesh.expandEdgesBy(3 * numTriangles);
        for (int t = 0; t < numTriangles; ++t)
        {
            const zvGeometry::Triangle& tri = geometry.m_triangles[t];
            int corners[3] = {tri.m_a, tri.m_b, tri.m_c};
            if (!welded)
            {
                // The reference overwrites each corner with the index of its fresh copy, so the
                // edge code below serves both layouts. With 100,352 triangles the unwelded mesh
                // ends up with 301,056 vertices.
                for (int& c : corners)
                {
                    mesh.m_vertices.pushBack(geometry.m_vertices[c]);
                    c = mesh.getNumVertices() - 1;
                }
            }
            faces[t] = zvaiNavMesh::Face();
            faces[t].m_startEdgeIndex = 3 * t;
            faces[t].m_numEdges = 3;
            for (int k = 0; k < 3; ++k)
            {
                zvaiNavMesh::Edge& e = edges[3 * t + k];
                e = zvaiNavMesh::Edge();
                e.m_a = corners[k];
                // The modulo closes the loop: edge 2 runs from corner 2 back to corner 0.
                e.m_b = corners[(k + 1) % 3];
                // Every edge starts without a neighbour, so any link found after connectEdges was
                // made by that call.
                e.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                e.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                e.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
            }
        }
    }

    /// Counts the pairs the edge-pair test rejected.
    struct Counting : public zvaiNavMeshGenerationProgressCallback
    {
        // The indices passed in are ignored; only the number of calls matters, and it is later
        // added to the linked pairs to get the number of pairs tested.
        void edgePairRejected(int, int, int, int, int, int) override { ++m_rejected; }
        long m_rejected = 0;
    };

    /// pass 0 on the welded terrain, pass 1 on the unwelded one; with or without the raycaster.
    void BM_KitConnectEdges(benchmark::State& state)
    {
        const int pass = int(state.range(0));
        const bool traversal = state.range(1) != 0;
        zvGeometry* geometry = new zvGeometry();
        terrainGeometry(*geometry);
        zvaiEdgeGeometryRaycaster raycaster;
        raycaster.configureForGeneration();
        // One bit per triangle, each starting at 1.
        zvBitField cutting(geometry->m_triangles.getSize(), 1);
        zvArray<const zvaiCarver*> carvers;
        raycaster.buildFromGeometry(geometry, carvers, cutting);
        zvaiNavMeshGenerationSettings* settings = new zvaiNavMeshGenerationSettings();
        zvaiNavMesh source;
        terrainMesh(source, *geometry, pass == 0);
        long tested = 0;
        zvaiNavMesh mesh;
        for (auto _ : state)
        {
            state.PauseTiming();
            // connectEdges writes its links into the mesh, so each iteration starts again from the
            // unlinked source, with the copy kept out of the measured time.
            mesh.copy(source);
            Counting counting;
            state.ResumeTiming();
            Utils::connectEdges(*settings, mesh, traversal ? &raycaster : ZV_NULL, pass, &counting, ZV_NULL);
            state.PauseTiming();
            long linked = 0;
            for (const zvaiNavMesh::Edge& e : mesh.m_edges)
            {
                // This counts edges, not pairs. A link shows up on both of its edges, hence the
                // halving below: 10 linked edges and 3 rejections add 5 + 3 = 8 tested pairs.
                linked += e.hasOpposite() ? 1 : 0;
            }
            tested += counting.m_rejected + linked / 2;
            // Overwritten each time, so the report shows the edge count of the last iteration,
            // while the tested pairs add up over all of them.
            state.counters["linked"] = double(linked);
            // The timer has to be running again here, because both the next PauseTiming and the
            // end of the benchmark loop stop it.
            state.ResumeTiming();
        }
        state.counters["pairs/s"] = benchmark::Counter(double(tested), benchmark::Counter::kIsRate);
        settings->removeReference();
        geometry->removeReference();
    }
    // Each Args pair arrives as state.range(0) and state.range(1). The raycaster is passed only in
    // the {1, 1} run, so comparing it with {1, 0} gives the cost of the traversal checks.
    BENCHMARK(BM_KitConnectEdges)
        ->ArgNames({"pass", "traversal"})
        ->Args({0, 0})
        ->Args({1, 0})
        ->Args({1, 1})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);

    /// Two unit squares side by side, their shared edges half overlapping.
    struct PairFixture
    {
        // Face f owns vertices and edges 4f to 4f + 3. Edge 1 runs from (1, 0) to (1, 1) and edge
        // 7 from (1, 1.5) to (1, 0.5), so they face each other in opposite directions, overlap for
        // y from 0.5 to 1 and lie 0.02 apart in z.
        PairFixture()
        {
            mesh = new zvaiNavMesh();
            const float corners[2][4][3] = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                            {{1, 0.5f, 0.02f}, {2, 0.5f, 0.02f}, {2, 1.5f, 0.02f}, {1, 1.5f, 0.02f}}};
            for (int f = 0; f < 2; ++f)
            {
                zvaiNavMesh::Face* face = mesh->expandFacesBy(1);
                *face = zvaiNavMesh::Face();
                face->m_startEdgeIndex = 4 * f;
                face->m_numEdges = 4;
                // Fetched anew for each square, since growing the array may move the edges added
                // earlier.
                zvaiNavMesh::Edge* edges = mesh->expandEdgesBy(4);
                for (int k = 0; k < 4; ++k)
                {
                    mesh->m_vertices.pushBack(zvVector4f(corners[f][k][0], corners[f][k][1], corners[f][k][2]));
                    edges[k] = zvaiNavMesh::Edge();
                    edges[k].m_a = 4 * f + k;
                    edges[k].m_b = 4 * f + (k + 1) % 4;
                    edges[k].m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                    edges[k].m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                }
            }
            // The box must start empty so that it grows to fit exactly the eight vertices.
            mesh->m_aabb.setEmpty();
            for (const zvVector4f& v : mesh->m_vertices)
            {
                mesh->m_aabb.includePoint(v);
            }
            instance.tempInit(mesh);
        }
        ~PairFixture() { mesh->removeReference(); }

        zvaiNavMesh* mesh;
        zvaiNavMeshInstance instance;
        zvaiNavMeshEdgeMatchingParameters params;
    };

    void BM_KitMatchEdgePairMesh(benchmark::State& state)
    {
        PairFixture p;
        // The local height hides the terrain function of the same name.
        zvVector4f up(0, 0, 1), height;
        height.setAll(1.75f);
        zvaiNavMeshEdgePair pair;
        for (auto _ : state)
        {
            // Tests edge 1 of face 0 against edge 7 of face 1, the overlapping pair of the
            // fixture. DoNotOptimize keeps the otherwise unused result alive, so the call cannot
            // be dropped.
            benchmark::DoNotOptimize(
                Utils::matchPlanarEdgePair(p.params, up, height, *p.mesh, *p.mesh, ZV_NULL, 1, 7, 0, 1, pair));
        }
    }
    BENCHMARK(BM_KitMatchEdgePairMesh);

    void BM_KitMatchEdgePairInstance(benchmark::State& state)
    {
        PairFixture p;
        zvVector4f up(0, 0, 1);
        zvaiNavMeshEdgePair pair;
        for (auto _ : state)
        {
            // The same edges and faces as in the mesh form, so the two timings can be compared
            // directly.
            benchmark::DoNotOptimize(Utils::matchEdgePair(p.params, up, p.instance, p.instance, 1, 7, 0, 1, pair));
        }
    }
    BENCHMARK(BM_KitMatchEdgePairInstance);

    void BM_KitMergeVertices(benchmark::State& state)
    {
        zvGeometry* geometry = new zvGeometry();
        terrainGeometry(*geometry);
        zvaiNavMesh source;
        // The unwelded layout repeats each corner once per triangle that uses it: 301,056 vertices
        // at 50,625 distinct positions.
        terrainMesh(source, *geometry, false);
        zvaiNavMesh mesh;
        for (auto _ : state)
        {
            state.PauseTiming();
            mesh.copy(source);
            state.ResumeTiming();
            // Copies of a corner have identical coordinates while different corners are at least 1
            // apart, so the small tolerance cannot confuse the two.
            Utils::mergeVertices(mesh, 0.0004f);
        }
        state.counters["vertices"] = double(mesh.getNumVertices());
        // The rate counts vertices going in, taken from the untouched source, whereas the plain
        // vertices counter shows what is left after the last merge.
        state.counters["vertices/s"] = benchmark::Counter(double(source.getNumVertices()) * double(state.iterations()),
                                                          benchmark::Counter::kIsRate);
        geometry->removeReference();
    }
    BENCHMARK(BM_KitMergeVertices)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

ZV_BENCHMARK_MAIN();
