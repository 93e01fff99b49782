// Exact booleans of planar operands. The union of 100 random overlapping
// boxes, by the incremental boolean and by a chain of one-shot booleans,
// then the boundary geometry rebuilt from the boxes' faces; and a 10 x 10
// grid of boxes subtracted from a slab one box at a time. Peers: CGAL's
// corefinement union of closed meshes and its Nef polyhedra, both on the
// exact-constructions kernel.

#include <Support/BenchSupport.h>
#include <Support/PlanarGeometryHash.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarGeometryBooleanUtil.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestBodies.h>

#include <benchmark/benchmark.h>

#if ZV_BENCH_HAVE_CGAL
// The corefinement's self-intersection test trips a false may-be-uninitialized warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Nef_polyhedron_3.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/triangulate_faces.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/generators.h>
#pragma GCC diagnostic pop
#endif

#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
    typedef zvcdPlanarCsgOperand Operand;
    typedef zvcdPlanarGeometryBooleanUtil Util;

    // An axis-aligned box given by two opposite integer corners, with lo below hi on each axis.
    // Integers let the kit and CGAL start from exactly the same coordinates.
    struct Box
    {
        int lo[3];
        int hi[3];
    };

    std::vector<Box> randomBoxes(int n)
    {
        // A fixed seed, so the kit and CGAL benchmarks unite the same boxes for the same count.
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> pos(1000000, 6000000), size(300000, 1500000);
        std::vector<Box> boxes;
        for (int i = 0; i < n; i++)
        {
            Box b;
            for (int a = 0; a < 3; a++)
            {
                b.lo[a] = pos(rng);
                // Sizes are at least 300000, so no box is flat, and the largest possible
                // coordinate is 6000000 + 1500000 = 7500000.
                b.hi[a] = b.lo[a] + size(rng);
            }
            boxes.push_back(b);
        }
        return boxes;
    }

    /// The slab and the grid of boxes that cut through it.
    std::vector<Box> slabAndGrid()
    {
        // The slab has to come first: the difference benchmarks start from element 0 and subtract
        // all later ones.
        std::vector<Box> boxes = {Box{{1000000, 1000000, 1000000}, {6000000, 6000000, 2000000}}};
        for (int i = 0; i < 10; i++)
            for (int j = 0; j < 10; j++)
                boxes.push_back(Box{{1200000 + 480000 * i, 1200000 + 480000 * j, 800000},
                                    {1500000 + 480000 * i, 1500000 + 480000 * j, 2200000}});
        return boxes;
    }

    /// One operand per box, all on one planes collection: the box's faces as
    /// its geometry and the solid built from them.
    struct Operands
    {
        // Sharing one planes collection lets a plane id mean the same plane in every operand,
        // which the booleans and the later rebuild from all the boxes' faces rely on.
        explicit Operands(const std::vector<Box>& boxes)
        {
            for (const Box& b : boxes)
            {
                zvcdPlanarGeometry* g = new zvcdPlanarGeometry(body.m_planes);
                // addBox writes into body.m_geometry, so the new geometry is swapped in for that
                // one call and swapped out again. Afterwards g holds this box's faces alone and
                // the body has its own geometry back. The polygon list is cleared as well, since
                // its ids would belong to the previous box's geometry.
                std::swap(g, body.m_geometry);
                body.m_polygons.clear();
                body.addBox(b.lo, b.hi);
                std::swap(g, body.m_geometry);
                zvcdPlanarSolid* solid = zvTest::planarSolidOfBoundary(*g);
                Operand* o = new Operand();
                o->setGeometry(g);
                o->setSolid(solid);
                // The operand keeps the solid and the geometry alive from here on, so the local
                // references are given up.
                solid->removeReference();
                g->removeReference();
                ops.push_back(o);
            }
        }
        ~Operands()
        {
            for (Operand* o : ops)
                o->removeReference();
        }
        zvTest::PlanarBody body;
        std::vector<Operand*> ops;
    };

    // The result goes into a benchmark counter, where the incremental and the pairwise union can
    // be compared for the same boxes.
    double geometryHash(const zvcdPlanarGeometry& g)
    {
        zvBench::PlanarHash h;
        h.addGeometry(g);
        return h.value();
    }

    // Registers each box's own faces as candidates for the boundary of the result; buildGeometry
    // then works from them and the solid, so both must be in place before it is called. In a
    // difference, a face of a subtracted box bounds the remaining material from the other side,
    // hence the flip for all but the first.
    void addSources(Operand* result, const Operands& operands, bool flipAfterFirst)
    {
        for (size_t i = 0; i < operands.ops.size(); i++)
            result->addGeomSource(Operand::GeomSource(operands.ops[i]->getGeometry(), 1, flipAfterFirst && i > 0));
    }

    void BM_KitUnionIncremental(benchmark::State& state)
    {
        Operands operands(randomBoxes(int(state.range(0))));
        int numPolygons = 0;
        double hash = 0;
        for (auto _ : state)
        {
            Operand* io = new Operand();
            // The union starts from a solid to which no box has been added, so all boxes, the
            // first included, pass through the same applyOperand call.
            zvcdPlanarSolid* solid = new zvcdPlanarSolid(operands.body.m_planes);
            io->setSolid(solid);
            solid->removeReference();
            zvcdPlanarGeometry* cells = new zvcdPlanarGeometry(operands.body.m_planes);
            zvcdBspBooleanImpl* impl = Util::createIncrementalBoolean(io, cells);
            for (Operand* o : operands.ops)
                Util::applyOperand(impl, o, Util::OP_UNION, true);
            Operand* out = ZV_NULL;
            // Hands the finished operand back through out. The loop body owns that reference and
            // releases it below, along with cells and io.
            Util::finishIncrementalBoolean(impl, out, true);
            addSources(out, operands, false);
            out->buildGeometry(true, true);
            zvArray<zvUint32> ids;
            // Counting and hashing fall within the timed region. chain() does the same, so both
            // kit unions carry this extra work.
            out->getGeometry()->collectAllPolygons(ids);
            numPolygons = ids.getSize();
            hash = geometryHash(*out->getGeometry());
            out->removeReference();
            cells->removeReference();
            io->removeReference();
        }
        state.counters["polygons"] = double(numPolygons);
        state.counters["hash"] = hash;
    }
    BENCHMARK(BM_KitUnionIncremental)->Arg(100)->Unit(benchmark::kMillisecond);

    /// A chain of one-shot booleans, the boundary rebuilt at the end.
    int chain(const Operands& operands, Util::Operation op, double& hash)
    {
        Operand* acc = operands.ops[0];
        // The extra reference lets the loop release acc the same way in every round without
        // destroying operands.ops[0], which the next benchmark iteration needs again.
        acc->addReference();
        for (size_t i = 1; i < operands.ops.size(); i++)
        {
            Operand* next = ZV_NULL;
            // The accumulated solid is the left operand, which matters for a difference. The old
            // acc may be released only after this call has read it.
            Util::compute(acc, op, operands.ops[i], &next, ZV_NULL, false, false, ZV_NULL, ZV_NULL);
            acc->removeReference();
            acc = next;
        }
        Operand* out = new Operand();
        // Only the solid of the chain is kept. It is attached to out before acc goes away, so it
        // always has an owner.
        out->setSolid(acc->getSolid());
        acc->removeReference();
        addSources(out, operands, op == Util::OP_DIFFERENCE);
        out->buildGeometry(true, true);
        zvArray<zvUint32> ids;
        out->getGeometry()->collectAllPolygons(ids);
        hash = geometryHash(*out->getGeometry());
        out->removeReference();
        return ids.getSize();
    }

    void BM_KitUnionPairwise(benchmark::State& state)
    {
        Operands operands(randomBoxes(int(state.range(0))));
        int numPolygons = 0;
        double hash = 0;
        // The operands are built once, outside the timing; each iteration runs the whole chain,
        // which is 99 booleans for 100 boxes.
        for (auto _ : state)
            numPolygons = chain(operands, Util::OP_UNION, hash);
        state.counters["polygons"] = double(numPolygons);
        state.counters["hash"] = hash;
    }
    BENCHMARK(BM_KitUnionPairwise)->Arg(100)->Unit(benchmark::kMillisecond);

    void BM_KitSlabMinusGrid(benchmark::State& state)
    {
        Operands operands(slabAndGrid());
        int numPolygons = 0;
        double hash = 0;
        // With the slab and 100 boxes this makes 100 differences per iteration, followed by one
        // rebuild of the boundary.
        for (auto _ : state)
            numPolygons = chain(operands, Util::OP_DIFFERENCE, hash);
        state.counters["polygons"] = double(numPolygons);
        state.counters["hash"] = hash;
    }
    BENCHMARK(BM_KitSlabMinusGrid)->Unit(benchmark::kMillisecond);

#if ZV_BENCH_HAVE_CGAL
    // Exact constructions matter here because the intersection points of one union are input to
    // the next, and rounding would build up along the chain.
    typedef CGAL::Exact_predicates_exact_constructions_kernel Kernel;
    typedef CGAL::Surface_mesh<Kernel::Point_3> Mesh;
    typedef CGAL::Nef_polyhedron_3<Kernel> Nef;

    Mesh boxMesh(const Box& b)
    {
        Mesh m;
        // The corner order is fixed by make_hexahedron: the ring at the low z, then the high ring
        // starting above the fourth corner and going on above the first, second and third.
        CGAL::make_hexahedron(Kernel::Point_3(b.lo[0], b.lo[1], b.lo[2]), Kernel::Point_3(b.hi[0], b.lo[1], b.lo[2]),
                              Kernel::Point_3(b.hi[0], b.hi[1], b.lo[2]), Kernel::Point_3(b.lo[0], b.hi[1], b.lo[2]),
                              Kernel::Point_3(b.lo[0], b.hi[1], b.hi[2]), Kernel::Point_3(b.lo[0], b.lo[1], b.hi[2]),
                              Kernel::Point_3(b.hi[0], b.lo[1], b.hi[2]), Kernel::Point_3(b.hi[0], b.hi[1], b.hi[2]),
                              m);
        // Corefinement and the volume test work on triangle meshes, so the quads are split first.
        // A negative volume means that the faces point inwards; they are then reversed, as the
        // boolean needs outward orientation.
        CGAL::Polygon_mesh_processing::triangulate_faces(m);
        if (CGAL::Polygon_mesh_processing::volume(m) < 0)
            CGAL::Polygon_mesh_processing::reverse_face_orientations(m);
        return m;
    }

    void BM_CgalCorefineUnion(benchmark::State& state)
    {
        const std::vector<Box> boxes = randomBoxes(int(state.range(0)));
        std::vector<Mesh> meshes;
        for (const Box& b : boxes)
            meshes.push_back(boxMesh(b));
        size_t faces = 0;
        for (auto _ : state)
        {
            Mesh acc = meshes[0];
            for (size_t i = 1; i < meshes.size(); i++)
            {
                // Corefinement inserts the intersection edges into both of its inputs, so it gets
                // a copy and meshes[i] stays intact for the next iteration.
                Mesh other = meshes[i];
                Mesh out;
                CGAL::Polygon_mesh_processing::corefine_and_compute_union(acc, other, out);
                acc = std::move(out);
            }
            faces = acc.number_of_faces();
        }
        // These are triangles, so the number does not compare directly with the kit's polygon
        // count.
        state.counters["triangles"] = double(faces);
    }
    BENCHMARK(BM_CgalCorefineUnion)->Arg(100)->Unit(benchmark::kMillisecond);

    void BM_CgalNefUnion(benchmark::State& state)
    {
        const std::vector<Box> boxes = randomBoxes(int(state.range(0)));
        std::vector<Mesh> meshes;
        for (const Box& b : boxes)
            meshes.push_back(boxMesh(b));
        size_t facets = 0;
        for (auto _ : state)
        {
            Nef acc(meshes[0]);
            // The conversion of each mesh to a Nef polyhedron is timed together with the union.
            for (size_t i = 1; i < meshes.size(); i++)
                acc += Nef(meshes[i]);
            facets = acc.number_of_facets();
        }
        state.counters["facets"] = double(facets);
    }
    // Iterations(1) stops the library from choosing a repeat count, so the time comes from a
    // single pass.
    BENCHMARK(BM_CgalNefUnion)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

    void BM_CgalNefSlabMinusGrid(benchmark::State& state)
    {
        const std::vector<Box> boxes = slabAndGrid();
        std::vector<Mesh> meshes;
        for (const Box& b : boxes)
            meshes.push_back(boxMesh(b));
        size_t facets = 0;
        for (auto _ : state)
        {
            Nef acc(meshes[0]);
            // Subtracts in list order from the slab in meshes[0], the same sequence as the kit's
            // chain.
            for (size_t i = 1; i < meshes.size(); i++)
                acc -= Nef(meshes[i]);
            facets = acc.number_of_facets();
        }
        state.counters["facets"] = double(facets);
    }
    BENCHMARK(BM_CgalNefSlabMinusGrid)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
