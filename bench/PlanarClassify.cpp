// Exact polygon classification against planar solids. A tilted sheet of
// 9,800 triangles clipped to the inside of a convex solid of 1,000 tangent
// planes of a sphere; peer: CGAL's Polygon_mesh_processing::clip of the same
// sheet by the same closed body (its corners' convex hull, triangulated).
// Alone: the sheet classified into inside, boundary and outside against
// that solid, and the simplifier merging a 100 x 100 grid of coplanar squares.

#include <Support/BenchSupport.h>

#include <Geometry/Collide/DataStructures/Planar/Solid/zvcdPlanarSolid.h>
#include <Geometry/Collide/DataStructures/Planar/Utils/zvcdPlanarGeometrySimplifier.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestBodies.h>

#include <benchmark/benchmark.h>

#if ZV_BENCH_HAVE_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/convex_hull_3.h>
#endif

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    // The sphere reaches from 3000000 to 5000000 on each axis. The sheet passes through its centre
    // and extends 35 * 34288 = 1200080 to either side in x and y, so its rim lies outside the
    // solid and the clip has to cut all around.
    const zvInt64 kCentre = 4000000, kRadius = 1000000;
    const int kCells = 70;
    // A multiple of 4, which keeps the divisions in sheetCorner exact: one step in i raises z by
    // 8572 and one step in j by 17144. A step that left a remainder would move corners off the
    // common plane.
    const zvInt64 kStep = 34288;

    // Shared by the kit scene and the CGAL clipper, so both bodies come from the same 1,000
    // planes.
    std::vector<zvUint32> addSpherePlanes(zvTest::PlanarBody& body)
    {
        return body.addSpherePlanes(1000, double(kCentre), double(kRadius));
    }

    /// The grid corner (i, j) of the sheet z = c + (x - c) / 4 + (y - c) / 2.
    void sheetCorner(int i, int j, zvInt64 (&p)[3])
    {
        // Corner (0, 0) is (2799920, 2799920, 3099940), and corner (35, 35) is the sphere's
        // centre. x depends on i alone and y on j alone, which the Scene constructor makes use of.
        p[0] = kCentre - kStep * kCells / 2 + kStep * i;
        p[1] = kCentre - kStep * kCells / 2 + kStep * j;
        p[2] = kCentre + (p[0] - kCentre) / 4 + (p[1] - kCentre) / 2;
    }

    /// The solid's body and the sheet's triangles (two per grid cell, upward faces) on one planes collection.
    struct Scene
    {
        Scene()
        {
            const std::vector<zvUint32> sphere = addSpherePlanes(body);
            solid = new zvcdPlanarSolid(body.m_planes);
            solid->buildConvex(sphere.data(), int(sphere.size()));
            zvInt64 o[3];
            sheetCorner(0, 0, o);
            // Multiplying the sheet's equation by 4 gives -x - 2y + 4z = c. The offset is computed
            // from corner (0, 0): -2799920 - 5599840 + 12399760 = 4000000, stored negated. The
            // positive z coefficient makes the faces look upward.
            const zvUint32 support = body.addPlane(-1, -2, 4, -__int128(-o[0] - 2 * o[1] + 4 * o[2]));
            std::vector<zvUint32> xs, ys;
            // The 70 cells need 71 grid lines per direction. Neighbouring cells refer to the same
            // plane ids, so their common edges coincide exactly.
            for (int k = 0; k <= kCells; k++)
            {
                zvInt64 p[3];
                sheetCorner(k, k, p);
                xs.push_back(body.addPlane(1, 0, 0, -__int128(p[0])));
                ys.push_back(body.addPlane(0, 1, 0, -__int128(p[1])));
            }
            // XOR with this flag turns a plane around. A polygon is the part of its support plane
            // where all its boundary planes are negative or zero, so a lower limit such as x >=
            // xs[i] needs the flipped plane and an upper limit the plain one.
            const zvUint32 flip = zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG;
            for (int i = 0; i < kCells; i++)
                for (int j = 0; j < kCells; j++)
                {
                    zvInt64 a[3];
                    sheetCorner(i, j, a);
                    // x - y = x0 - y0 through the cell's diagonal.
                    const zvUint32 diag = body.addPlane(1, -1, 0, -__int128(a[0] - a[1]));
                    // The triangle below the diagonal, where x - y is at least its value at corner
                    // (i, j). The next one takes the other half with the diagonal unflipped, so
                    // the two meet without gap or overlap.
                    body.addPolygon(support, {diag ^ flip, ys[j] ^ flip, xs[i + 1]});
                    body.addPolygon(support, {xs[i] ^ flip, diag, ys[j + 1]});
                }
            ids = body.polygonIds();
        }
        ~Scene() { solid->removeReference(); }

        zvTest::PlanarBody body;
        zvcdPlanarSolid* solid;
        zvArray<zvUint32> ids;
    };

    void BM_ClipToInside_Kit(benchmark::State& state)
    {
        Scene scene;
        int parts = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            // Clipping works on the geometry it is given, so each iteration gets an untimed fresh
            // copy; otherwise the pieces of one pass would be there in the next. The ids in
            // scene.ids are used with every copy.
            zvcdPlanarGeometry* geometry = zvcdPlanarGeometry::createCopy(*scene.body.m_geometry);
            state.ResumeTiming();
            zvArray<zvUint32> out;
            scene.solid->clipPolygonsToInside(geometry, scene.ids, out);
            parts = out.getSize();
            state.PauseTiming();
            geometry->removeReference();
            state.ResumeTiming();
        }
        state.counters["triangles"] = double(scene.ids.getSize());
        state.counters["parts"] = double(parts);
    }
    BENCHMARK(BM_ClipToInside_Kit)->Unit(benchmark::kMillisecond)->Iterations(3);

    void BM_Classify_Kit(benchmark::State& state)
    {
        Scene scene;
        int inside = 0;
        // One array manager serves all iterations and is reset while the clock is stopped, so its
        // creation and reset are not measured.
        zvcdPlanarSolid::ArrayMgr* mgr = new zvcdPlanarSolid::ArrayMgr();
        for (auto _ : state)
        {
            state.PauseTiming();
            zvcdPlanarGeometry* geometry = zvcdPlanarGeometry::createCopy(*scene.body.m_geometry);
            mgr->reset();
            state.ResumeTiming();
            zvArray<zvUint32> in, bnd, out;
            // Sorts the sheet into three lists; the counters report only the size of the inside
            // one.
            scene.solid->classifyPolygons(geometry, scene.ids, in, bnd, out, mgr);
            inside = in.getSize();
            state.PauseTiming();
            geometry->removeReference();
            state.ResumeTiming();
        }
        mgr->removeReference();
        state.counters["polygons"] = double(scene.ids.getSize());
        state.counters["nodes"] = double(scene.solid->getNodes()->getSize());
        state.counters["inside"] = double(inside);
    }
    BENCHMARK(BM_Classify_Kit)->Unit(benchmark::kMillisecond)->Iterations(3);

    void BM_Simplify_Kit(benchmark::State& state)
    {
        zvTest::PlanarBody body;
        const zvUint32 z = body.addPlane(0, 0, 1, -5000);
        std::vector<zvUint32> xs, ys;
        for (int k = 0; k <= 100; k++)
        {
            // Lines from 1000 to 6000 in steps of 50. The squares fill a single 5000 x 5000 square
            // without gaps, so polygonsAfter shows how far the merging went from 10000.
            xs.push_back(body.addPlane(1, 0, 0, -__int128(1000 + 50 * k)));
            ys.push_back(body.addPlane(0, 1, 0, -__int128(1000 + 50 * k)));
        }
        const zvUint32 flip = zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG;
        for (int i = 0; i < 100; i++)
            for (int j = 0; j < 100; j++)
                body.addPolygon(z, {ys[j] ^ flip, xs[i + 1], ys[j + 1], xs[i] ^ flip});
        // Built once from the unsimplified grid and passed to every simplify call, while the
        // planar geometry is copied anew each time.
        zvcdVertexGeometry* vg = zvcdVertexGeometry::createFromPlanarGeometry(*body.m_geometry);
        int left = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            zvcdPlanarGeometry* geometry = zvcdPlanarGeometry::createCopy(*body.m_geometry);
            state.ResumeTiming();
            zvcdPlanarGeometrySimplifier::simplify(geometry, vg);
            // The clock stays stopped during the count and the release, so only simplify is
            // measured.
            state.PauseTiming();
            zvArray<zvUint32> ids;
            geometry->collectAllPolygons(ids);
            left = ids.getSize();
            geometry->removeReference();
            state.ResumeTiming();
        }
        vg->removeReference();
        state.counters["squares"] = 10000.0;
        state.counters["polygonsAfter"] = double(left);
    }
    BENCHMARK(BM_Simplify_Kit)->Unit(benchmark::kMillisecond)->Iterations(3);

#if ZV_BENCH_HAVE_CGAL
    typedef CGAL::Exact_predicates_inexact_constructions_kernel Kernel;
    typedef CGAL::Surface_mesh<Kernel::Point_3> Mesh;

    void BM_ClipToInside_CgalClip(benchmark::State& state)
    {
        zvTest::PlanarBody body;
        const std::vector<zvUint32> sphere = addSpherePlanes(body);
        body.addConvexBody(sphere);
        std::vector<Kernel::Point_3> corners;
        for (zvUint32 id : body.m_polygons)
        {
            const auto polygon = body.m_geometry->getPolygons()->getPolygon(id);
            const int n = body.m_geometry->getPolygons()->getNumBoundaryPlanes(id);
            for (int k = 0; k < n; k++)
            {
                zvcdPlanarGeometryPrimitives::Plane t[3];
                body.m_planes->getPlane(polygon.getSupportPlaneId(), t[0]);
                // Corner k is where the support plane meets boundary planes k - 1 and k. Adding n
                // before the remainder avoids a negative index: for n = 4 and k = 0 it picks plane
                // 3.
                body.m_planes->getPlane(polygon.getBoundaryPlaneId((k + n - 1) % n), t[1]);
                body.m_planes->getPlane(polygon.getBoundaryPlaneId(k), t[2]);
                zvVector4d v;
                zvcdPlanarGeometry::approximateVertex(t, v);
                // A corner arrives once from each face that touches it; the convex hull absorbs
                // the repeats. The coordinates are rounded to doubles here, so the clipper
                // approximates the kit's exact solid.
                corners.emplace_back(v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>());
            }
        }
        Mesh clipper;
        CGAL::convex_hull_3(corners.begin(), corners.end(), clipper);

        Mesh sheet;
        std::vector<Mesh::Vertex_index> v;
        // j is the outer loop, so vertices are stored row by row and corner (i, j) has index j *
        // 71 + i, which is what the lookup below computes: (2, 1) gives 73.
        for (int j = 0; j <= kCells; j++)
            for (int i = 0; i <= kCells; i++)
            {
                zvInt64 p[3];
                sheetCorner(i, j, p);
                v.push_back(sheet.add_vertex(Kernel::Point_3(double(p[0]), double(p[1]), double(p[2]))));
            }
        const auto at = [&](int i, int j) { return v[size_t(j * (kCells + 1) + i)]; };
        for (int i = 0; i < kCells; i++)
            for (int j = 0; j < kCells; j++)
            {
                // Both triangles run counter-clockwise seen from above and split the cell along
                // the same diagonal as the kit's sheet.
                sheet.add_face(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                sheet.add_face(at(i, j), at(i + 1, j + 1), at(i, j + 1));
            }
        size_t faces = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            // clip cuts the sheet and also refines the clipper, so both are copied for each
            // iteration while the clock is stopped.
            Mesh tm = sheet;
            Mesh cl = clipper;
            state.ResumeTiming();
            CGAL::Polygon_mesh_processing::clip(tm, cl);
            faces = tm.number_of_faces();
            benchmark::DoNotOptimize(faces);
        }
        state.counters["triangles"] = double(2 * kCells * kCells);
        state.counters["clipperFaces"] = double(clipper.number_of_faces());
        state.counters["faces"] = double(faces);
    }
    BENCHMARK(BM_ClipToInside_CgalClip)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
