// Nav-mesh reads every AI query makes per candidate face: the world-space
// vertex, a ray cast and the closest point on one face of an instance, and
// the validation of a 1000 x 1000 grid of quads.

#include <Support/BenchSupport.h>

#include <NavMesh/zvaiNavMeshTestMeshes.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>

#include <benchmark/benchmark.h>

namespace
{
    // Times single world-space queries on a placed grid mesh, and the validation of a much larger
    // grid. Placed builds the mesh and gives its instance a rotated and shifted frame; the query
    // benchmarks then step through the vertices or faces, one per iteration, and wrap at the end.
    zvaiNavMesh* buildGrid(int nx, int ny)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, nx, ny);
        return mesh;
    }

    struct Placed
    {
        explicit Placed(int n) : m_mesh(buildGrid(n, n))
        {
            m_instance.init(m_mesh, 0, false);
            zvQuaternionf q;
            // A turn of 0.3 radians about z and a shift of (5, -3, 1), so that world-space results
            // differ from local ones.
            q.setAxisAngle(zvVector4f(0.0f, 0.0f, 1.0f, 0.0f), 0.3f);
            m_instance.getReferenceFrame().m_transform.set(q, zvVector4f(5.0f, -3.0f, 1.0f, 0.0f));
            // Gives up the creation reference only after init has received the mesh; released
            // earlier, the mesh could be gone before the instance was set up.
            m_mesh->removeReference();
        }
        zvaiNavMesh* m_mesh;
        zvaiNavMeshInstance m_instance;
    };

    void BM_NavMeshVertexPositionWorld(benchmark::State& state)
    {
        zvBench::init();
        Placed placed(64);
        const int n = placed.m_instance.getNumVertices();
        int v = 0;
        for (auto _ : state)
        {
            zvVector4f p;
            placed.m_instance.getVertexPositionWorld(v, p);
            benchmark::DoNotOptimize(p);
            // Moves on to the next vertex and wraps to 0 after the last, so the index stays in
            // range however many iterations run.
            v = v + 1 == n ? 0 : v + 1;
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_NavMeshCastRayFaceWorld(benchmark::State& state)
    {
        zvBench::init();
        Placed placed(64);
        const int n = placed.m_instance.getNumFaces();
        int f = 0;
        for (auto _ : state)
        {
            zvVector4f c;
            // Computed inside the timed loop, so its cost is part of the figure. It aims the ray
            // at the face under test.
            zvaiNavMeshUtils::calcFaceCentroidWorld(placed.m_instance, f, c);
            zvcdRay ray;
            // Runs down from z = 10 to -10 and drifts 0.1 in x. A face at height 1 is met at
            // fraction 0.45, just 0.045 to the side of the centroid.
            ray.setEndPoints(zvVector4f(c.getComponent<0>(), c.getComponent<1>(), 10.0f, 0.0f),
                             zvVector4f(c.getComponent<0>() + 0.1f, c.getComponent<1>(), -10.0f, 0.0f));
            // Made anew for each ray, so a value changed by one cast cannot limit the next.
            zvSimdReal fraction(1.0f);
            benchmark::DoNotOptimize(zvaiNavMeshUtils::castRayFaceWorld(placed.m_instance, f, ray, fraction));
            f = f + 1 == n ? 0 : f + 1;
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_NavMeshClosestPointOnFaceWorld(benchmark::State& state)
    {
        zvBench::init();
        Placed placed(64);
        const int n = placed.m_instance.getNumFaces();
        int f = 0;
        // A fixed world-space point; only the face changes, so both near and far faces are
        // measured.
        const zvVector4f q(20.0f, 30.0f, 2.0f, 0.0f);
        for (auto _ : state)
        {
            zvVector4f p;
            zvaiNavMeshUtils::getClosestPointOnFaceWorld(placed.m_instance, q, f, p);
            benchmark::DoNotOptimize(p);
            f = f + 1 == n ? 0 : f + 1;
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_NavMeshValidateGrid(benchmark::State& state)
    {
        zvBench::init();
        zvaiNavMesh* mesh = buildGrid(1000, 1000);
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(zvaiNavMeshUtils::validateMesh(*mesh, true));
        }
        // Counts faces, so the rate is per face although one iteration checks the whole mesh. The
        // count is read before the mesh is released.
        state.SetItemsProcessed(state.iterations() * mesh->getNumFaces());
        mesh->removeReference();
    }
} // namespace

BENCHMARK(BM_NavMeshVertexPositionWorld);
BENCHMARK(BM_NavMeshCastRayFaceWorld);
BENCHMARK(BM_NavMeshClosestPointOnFaceWorld);
BENCHMARK(BM_NavMeshValidateGrid)->Unit(benchmark::kMillisecond);

ZV_BENCHMARK_MAIN();
