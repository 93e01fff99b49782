// An exact solid and its convex cells from a closed polyhedron: the BSP
// tree built from the boundary polygons, then the cells tree with
// connectivity built along it. Two bodies: the boundary of a 10 x 10 x 10
// grid of disjoint boxes (6,000 faces on 60 shared planes) and a convex body
// of 1,000 tangent planes of a sphere. Peer: CGAL's Nef_polyhedron_3 built
// from the same closed mesh (the faces fanned into triangles), its exact
// cell complex of the same body.

#include <Support/BenchSupport.h>
#include <Support/PlanarGeometryHash.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsTree3D.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestBodies.h>

#include <benchmark/benchmark.h>

#if ZV_BENCH_HAVE_CGAL
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Nef_polyhedron_3.h>
#include <CGAL/Surface_mesh.h>
#endif

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace
{
    // The values are passed as benchmark arguments and come back through state.range(0).
    enum Body
    {
        GRID = 0,
        CONVEX = 1,
    };

    std::unique_ptr<zvTest::PlanarBody> makeBody(int kind)
    {
        auto body = std::make_unique<zvTest::PlanarBody>();
        if (kind == GRID)
        {
            for (int i = 0; i < 10; i++)
                for (int j = 0; j < 10; j++)
                    for (int k = 0; k < 10; k++)
                        body->addBox({1000 + 10000 * i, 1000 + 10000 * j, 1000 + 10000 * k},
                                     {8000 + 10000 * i, 8000 + 10000 * j, 8000 + 10000 * k});
            return body;
        }
        // The planes must be added first, since the convex body is made from the ids returned
        // here.
        const std::vector<zvUint32> planes = body->addSpherePlanes(1000, 4000000.0, 1000000.0);
        body->addConvexBody(planes);
        return body;
    }

    void BM_Kit(benchmark::State& state)
    {
        // Built once. The solid and the cells of each pass refer to its planes, so it has to
        // outlive the loop.
        const auto body = makeBody(int(state.range(0)));
        const zvArray<zvUint32> planes = body->supportPlanes();
        const zvArray<zvUint32> polygons = body->polygonIds();
        int numCells = 0;
        double hash = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            // Each pass gets a fresh copy of the polygons, as the build takes a geometry it may
            // change. The copying is not timed.
            zvcdPlanarGeometry* geometry = zvcdPlanarGeometry::createCopy(*body->m_geometry);
            state.ResumeTiming();
            zvcdPlanarSolid* solid = new zvcdPlanarSolid(body->m_planes);
            // Seeded anew in each pass, so the build starts from the same random state and the
            // passes can be compared.
            zvPseudoRandomGenerator rng(13);
            solid->buildFromBoundaryPolygons(geometry, rng, planes, polygons, false);
            // The cells go into a geometry of their own, apart from the boundary polygons, over
            // the same planes.
            zvcdPlanarGeometry* cellsGeometry = new zvcdPlanarGeometry(body->m_planes);
            zvcdConvexCellsTree3D* tree = new zvcdConvexCellsTree3D(cellsGeometry, true);
            tree->buildFromSolid(solid);
            // From here on the clock is stopped: collecting the leaves, hashing and releasing do
            // not count toward the build.
            state.PauseTiming();
            zvArray<zvUint32> leaves;
            tree->collectLeafCells(leaves);
            numCells = leaves.getSize();
            // The hash takes in the solid, the cells' geometry and the leaf ids, so a change in
            // the result shows up as a different counter beside the time.
            zvBench::PlanarHash h;
            h.addSolid(*solid);
            h.addGeometry(*cellsGeometry);
            for (int i = 0; i < leaves.getSize(); i++)
                h.addWord(leaves[i]);
            hash = h.value();
            // Released only after the hash has read them.
            tree->removeReference();
            cellsGeometry->removeReference();
            solid->removeReference();
            geometry->removeReference();
            // The clock must run again before the pass ends, because the next one begins by
            // pausing it.
            state.ResumeTiming();
        }
        state.counters["faces"] = double(polygons.getSize());
        state.counters["leafCells"] = double(numCells);
        state.counters["hash"] = hash;
    }
    BENCHMARK(BM_Kit)->ArgName("body")->Arg(GRID)->Arg(CONVEX)->Unit(benchmark::kMillisecond);

#if ZV_BENCH_HAVE_CGAL
    typedef CGAL::Exact_predicates_exact_constructions_kernel Kernel;
    typedef CGAL::Surface_mesh<Kernel::Point_3> Mesh;
    typedef CGAL::Nef_polyhedron_3<Kernel> Nef;

    /// The body's faces fanned into triangles over shared corners, one per plane triple.
    Mesh makeMesh(const zvTest::PlanarBody& body)
    {
        Mesh mesh;
        // Faces that meet at a corner must share one mesh vertex, or the surface would not be
        // closed. The map finds it by the three planes through the corner.
        std::map<std::vector<zvUint32>, Mesh::Vertex_index> corners;
        const zvcdPlanarGeometryPolygonCollection* polys = body.m_geometry->getPolygons();
        for (zvUint32 id : body.m_polygons)
        {
            const auto polygon = const_cast<zvcdPlanarGeometryPolygonCollection*>(polys)->getPolygon(id);
            const int n = polys->getNumBoundaryPlanes(id);
            std::vector<Mesh::Vertex_index> ring;
            for (int k = 0; k < n; k++)
            {
                // Corner k is where the support plane meets boundary planes k - 1 and k. The
                // modulus wraps the first corner to the last plane: for n = 4 and k = 0 it gives
                // 3.
                const zvUint32 ids[3] = {polygon.getSupportPlaneId(), polygon.getBoundaryPlaneId((k + n - 1) % n),
                                         polygon.getBoundaryPlaneId(k)};
                std::vector<zvUint32> key;
                for (zvUint32 p : ids)
                    key.push_back(p & 0x0FFFFFFF);
                // Sorting makes the key the same from each face: a corner on planes 7, 9 and 12
                // gives 7, 9, 12 whichever of them is the support plane.
                std::sort(key.begin(), key.end());
                auto it = corners.find(key);
                if (it == corners.end())
                {
                    zvcdPlanarGeometryPrimitives::Plane t[3];
                    // Taken in key order, so the coordinates do not depend on the face that
                    // reaches the corner first.
                    for (int j = 0; j < 3; j++)
                        t[j] = body.m_planes->getPlane(int(key[j]));
                    zvVector4d v;
                    zvcdPlanarGeometry::approximateVertex(t, v);
                    // The corner is rounded to doubles, which the exact kernel then takes as
                    // exact. Rounded corners of a larger face need not lie in one plane, while
                    // three corners always do.
                    it = corners
                             .emplace(key, mesh.add_vertex(Kernel::Point_3(v.getComponent<0>(), v.getComponent<1>(),
                                                                           v.getComponent<2>())))
                             .first;
                }
                ring.push_back(it->second);
            }
            // A ring of n corners gives n - 2 triangles around the first: for four corners 0, 1, 2
            // and 0, 2, 3.
            for (int k = 1; k + 1 < n; k++)
                mesh.add_face(ring[0], ring[k], ring[k + 1]);
        }
        return mesh;
    }

    void BM_CgalNef(benchmark::State& state)
    {
        const auto body = makeBody(int(state.range(0)));
        const Mesh mesh = makeMesh(*body);
        size_t volumes = 0;
        for (auto _ : state)
        {
            // Built from the ready mesh and destroyed at the end of each pass, so its destruction
            // is timed too, unlike the releases in BM_Kit.
            Nef nef(mesh);
            volumes = nef.number_of_volumes();
            benchmark::DoNotOptimize(volumes);
        }
        // Counts the polygons before fanning, the same figure as in BM_Kit, not the triangles.
        state.counters["faces"] = double(body->m_polygons.size());
        state.counters["volumes"] = double(volumes);
    }
    // The number of passes is fixed at two instead of being chosen from the running time.
    BENCHMARK(BM_CgalNef)->ArgName("body")->Arg(GRID)->Arg(CONVEX)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
