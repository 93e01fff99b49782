// The geometry-processing indexed mesh and job queue: appending a closed
// triangle soup of about a million triangles (against CGAL's polygon soup to
// Surface_mesh conversion), building triangle strips with the compressed-mesh
// builder's settings (against meshoptimizer's stripifier; both report their
// total index count), and ten thousand 10 us jobs, independent and as a
// dependency chain, on 1, 4 and 8 threads (against a TBB task_group).

#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>
#include <Common/Internal/GeometryProcessing/JobQueue/zvgpJobQueue.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

#if defined(ZV_BENCH_HAVE_CGAL)
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#endif
#if defined(ZV_BENCH_HAVE_MESHOPTIMIZER)
#include <meshoptimizer.h>
#endif
#if defined(ZV_BENCH_HAVE_TBB)
#include <tbb/global_control.h>
#include <tbb/task_group.h>
#endif

namespace
{
    /// A closed torus grid of 2 n^2 triangles as a geometry.
    const zvGeometry& torus(int numTriangles)
    {
        // The last grid built is cached for a single size. Asking for another size rebuilds the
        // same object in place, so a reference returned earlier then shows the new grid.
        static int s_n = 0;
        static zvGeometry s_geometry;
        // Finds the largest n with 2 n^2 <= numTriangles, but never less than 2. For 1,000,000
        // that is 707, giving 999,698 triangles, since 708 would give 1,002,528. For 100,000 it is
        // 223, giving 99,458.
        int n = 2;
        while (2 * (n + 1) * (n + 1) <= numTriangles)
        {
            n++;
        }
        if (s_n != n)
        {
            s_n = n;
            s_geometry.m_vertices.clear();
            s_geometry.m_triangles.clear();
            s_geometry.m_vertices.setSize(n * n);
            for (int i = 0; i < n * n; i++)
            {
                // Positions form a flat grid, and only the triangle indices wrap round. Each
                // vertex has its own position, so joining vertices by position would not merge any
                // of them.
                s_geometry.m_vertices[i] = zvVector4f(float(i % n), float(i / n), 0, 0);
            }
            for (int y = 0; y < n; y++)
            {
                for (int x = 0; x < n; x++)
                {
                    // The modulo links the last column and row back to the first, which is what
                    // leaves the surface without a border. With n = 707, the cell at x = 706 takes
                    // b and d from column 0.
                    const int a = y * n + x, b = y * n + (x + 1) % n, c = ((y + 1) % n) * n + x,
                              d = ((y + 1) % n) * n + (x + 1) % n;
                    zvGeometry::Triangle t;
                    // The two triangles of a cell run along their shared diagonal in opposite
                    // directions, d to a here and a to d in the next one, so the winding is
                    // consistent across the grid.
                    t.set(a, b, d, 0);
                    s_geometry.m_triangles.pushBack(t);
                    t.set(a, d, c, 0);
                    s_geometry.m_triangles.pushBack(t);
                }
            }
        }
        return s_geometry;
    }

    void BM_ZvIndexedMeshAppend(benchmark::State& state)
    {
        zvBench::init();
        const zvGeometry& geometry = torus(int(state.range(0)));
        int naked = 0;
        for (auto _ : state)
        {
            // A fresh mesh for each iteration, so nothing is appended to an earlier result. Its
            // construction and destruction are part of the measured time.
            zvgpIndexedMesh mesh;
            mesh.appendFromGeometry(geometry);
            naked = mesh.m_numNakedEdges;
            benchmark::DoNotOptimize(mesh.m_triangles.getFirst());
        }
        // Uses the real triangle count, which is slightly below the requested argument because of
        // the rounding to a full grid.
        state.SetItemsProcessed(state.iterations() * geometry.m_triangles.getSize());
        // Serves as a check on the result: the torus is closed, so a correctly connected mesh has
        // no naked edges. The CGAL benchmark reports its border count under the same name.
        state.counters["naked"] = naked;
    }
    BENCHMARK(BM_ZvIndexedMeshAppend)->Arg(1000000)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_CGAL)
    void BM_CgalSoupToSurfaceMesh(benchmark::State& state)
    {
        zvBench::init();
        typedef CGAL::Simple_cartesian<double>::Point_3 Point;
        const zvGeometry& geometry = torus(int(state.range(0)));
        std::vector<Point> points;
        for (const zvVector4f& v : geometry.m_vertices)
        {
            points.emplace_back(v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>());
        }
        std::vector<std::array<std::size_t, 3>> polygons;
        for (const zvGeometry::Triangle& t : geometry.m_triangles)
        {
            // The conversions are explicit because a signed index inside braces would be a
            // narrowing conversion, which does not compile.
            polygons.push_back({std::size_t(t.m_a), std::size_t(t.m_b), std::size_t(t.m_c)});
        }
        int borders = 0;
        for (auto _ : state)
        {
            CGAL::Surface_mesh<Point> mesh;
            CGAL::Polygon_mesh_processing::polygon_soup_to_polygon_mesh(points, polygons, mesh);
            borders = 0;
            for (auto h : mesh.halfedges())
            {
                // A halfedge is on the border when it has no face on its side, so a closed surface
                // gives 0.
                borders += int(mesh.is_border(h));
            }
            benchmark::DoNotOptimize(borders);
        }
        state.SetItemsProcessed(state.iterations() * geometry.m_triangles.getSize());
        state.counters["naked"] = borders;
    }
    BENCHMARK(BM_CgalSoupToSurfaceMesh)->Arg(1000000)->Unit(benchmark::kMillisecond);
#endif

    void BM_ZvBuildStrips(benchmark::State& state)
    {
        zvBench::init();
        const zvGeometry& geometry = torus(int(state.range(0)));
        zvgpIndexedMesh mesh;
        // The mesh is built once, ahead of the loop, so only the strip building is timed and every
        // iteration works on the same mesh.
        mesh.appendFromGeometry(geometry);
        zvgpIndexedMesh::StripConfig config;
        config.minLength = 4;
        config.maxLength = 65535;
        config.searchDepth = 0;
        zvArray<zvArray<zvInt32>> strips;
        zvArray<zvInt32> leftovers, map;
        int indices = 0;
        for (auto _ : state)
        {
            map.clear();
            mesh.buildStrips(strips, leftovers, map, config);
            // The total is the size of the leftovers plus the sizes of all strips. It is computed
            // afresh in each iteration, so the counter shows the last result and not a sum over
            // iterations.
            indices = leftovers.getSize();
            for (const zvArray<zvInt32>& s : strips)
            {
                indices += s.getSize();
            }
        }
        // The inner arrays are released first, because they can no longer be reached once the
        // outer array has been emptied.
        for (zvArray<zvInt32>& s : strips)
        {
            s.clearAndDeallocate();
        }
        strips.clearAndDeallocate();
        leftovers.clearAndDeallocate();
        map.clearAndDeallocate();
        state.SetItemsProcessed(state.iterations() * geometry.m_triangles.getSize());
        state.counters["indices"] = indices;
    }
    BENCHMARK(BM_ZvBuildStrips)->Arg(100000)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_MESHOPTIMIZER)
    void BM_MeshoptStripify(benchmark::State& state)
    {
        zvBench::init();
        const zvGeometry& geometry = torus(int(state.range(0)));
        std::vector<unsigned int> in;
        for (const zvGeometry::Triangle& t : geometry.m_triangles)
        {
            in.insert(in.end(), {unsigned(t.m_a), unsigned(t.m_b), unsigned(t.m_c)});
        }
        // meshopt_stripifyBound gives the worst-case output size, so the buffer is allocated once
        // and stripifying never has to grow it.
        std::vector<unsigned int> out(meshopt_stripifyBound(in.size()));
        size_t indices = 0;
        for (auto _ : state)
        {
            // The last argument is the restart index written between strips. These entries are
            // included in the returned count; passing 0 would join strips with degenerate
            // triangles instead.
            indices = meshopt_stripify(out.data(), in.data(), in.size(), geometry.m_vertices.getSize(), ~0u);
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(state.iterations() * geometry.m_triangles.getSize());
        state.counters["indices"] = double(indices);
    }
    BENCHMARK(BM_MeshoptStripify)->Arg(100000)->Unit(benchmark::kMillisecond);
#endif

    // With 10 us for each job, one round holds 100 ms of work: at best 100 ms on one thread, 25 ms
    // on four and 12.5 ms on eight. The chain cannot go below 100 ms on any number of threads, so
    // what it takes beyond that is the cost of passing work on.
    constexpr int NUM_JOBS = 10000;

    void spin10us()
    {
        // Waits by polling the clock instead of sleeping, so the thread stays occupied. The limit
        // is elapsed time, so a job lasts at least 10 us, and time during which the thread is not
        // scheduled counts too.
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
        }
    }

    struct SpinJob
    {
        void run() const { spin10us(); }
    };

    void BM_ZvJobQueueIndependent(benchmark::State& state)
    {
        zvBench::init();
        // The argument is the number of threads. The queue is created outside the loop, so
        // starting it up is not measured.
        zvgpJobQueue queue(int(state.range(0)));
        for (auto _ : state)
        {
            for (int i = 0; i < NUM_JOBS; i++)
            {
                queue.pushValue(SpinJob(), 1);
            }
            // Ends the round: all jobs pushed in this iteration must finish before it is counted
            // and the next one begins.
            queue.waitForJobs();
        }
        state.SetItemsProcessed(state.iterations() * NUM_JOBS);
    }
    // Wall-clock time is needed because the jobs may run on other threads, whose work would not
    // show in the CPU time of the thread running the benchmark.
    BENCHMARK(BM_ZvJobQueueIndependent)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

    void BM_ZvJobQueueChain(benchmark::State& state)
    {
        zvBench::init();
        zvgpJobQueue queue(int(state.range(0)));
        for (auto _ : state)
        {
            for (int i = 0; i < NUM_JOBS; i++)
            {
                zvgpJobQueue::Box<SpinJob>* job = new zvgpJobQueue::Box<SpinJob>(SpinJob(), 1);
                // Ids run from 0 to 9999 and repeat in every iteration. The wait at the end of the
                // round keeps two jobs with the same id from being queued together.
                job->m_jobId = i;
                // Job 0 has no predecessor and can start at once; each later job names the one
                // before it. Both id and dependency are set before pushJob, since the job may be
                // picked up from then on.
                if (i > 0)
                {
                    job->m_dependencies.pushBack(i - 1);
                }
                queue.pushJob(job);
            }
            queue.waitForJobs();
        }
        state.SetItemsProcessed(state.iterations() * NUM_JOBS);
    }
    BENCHMARK(BM_ZvJobQueueChain)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(ZV_BENCH_HAVE_TBB)
    void BM_TbbTaskGroupIndependent(benchmark::State& state)
    {
        // The limit holds for as long as this object lives and includes the calling thread, so
        // with 1 the tasks run on the caller while it waits.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
        for (auto _ : state)
        {
            tbb::task_group group;
            for (int i = 0; i < NUM_JOBS; i++)
            {
                group.run([] { spin10us(); });
            }
            group.wait();
        }
        state.SetItemsProcessed(state.iterations() * NUM_JOBS);
    }
    BENCHMARK(BM_TbbTaskGroupIndependent)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

    void BM_TbbTaskGroupChain(benchmark::State& state)
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
        for (auto _ : state)
        {
            tbb::task_group group;
            struct Link
            {
                tbb::task_group* m_group;
                int m_i;
                void operator()() const
                {
                    spin10us();
                    // The successor is submitted from inside the running task, after its own spin,
                    // so one link spins at a time. Because it is added before the current task
                    // ends, the group is never empty midway and wait() cannot return early. Link
                    // 9999 submits nothing, which ends the chain.
                    if (m_i + 1 < NUM_JOBS)
                    {
                        m_group->run(Link{m_group, m_i + 1});
                    }
                }
            };
            // Links carry a pointer to the group, which stays valid because wait() returns only
            // after the last link has run.
            group.run(Link{&group, 0});
            group.wait();
        }
        state.SetItemsProcessed(state.iterations() * NUM_JOBS);
    }
    BENCHMARK(BM_TbbTaskGroupChain)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
} // namespace

ZV_BENCHMARK_MAIN();
