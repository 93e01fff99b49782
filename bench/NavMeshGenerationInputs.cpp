// Generation's input stages on a terrain of about 10^5 triangles with 100 boxes standing on it (two seeds):
// the cutting geometry near each walkable triangle (the tree query and prism test beside a scan of every
// triangle with the same tests), the head-room rays of 10^4 walkable triangles against it and their removal
// pass, and region pruning before triangulation over all of them.

#include <Support/BenchSupport.h>

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/NavMesh/zvaiCuttingGeometryRaycaster.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectAabbTriangle.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    const int GRID = 224; // 2 x 224 x 224 = 100,352 terrain triangles
    const int NUM_BOXES = 100;
    const int NUM_HEAD_ROOM = 10000;

    // The fourth component stays zero, so adding such a vector, as queryBox does, moves a point in
    // x, y and z alone.
    zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    /// The terrain (gentle hills, 0.5 m cells), then the boxes' twelve triangles each; the terrain is walkable.
    struct Scene
    {
        // The order of steps matters: terrain triangles go in first so that numTerrain can split
        // the index range, and the tree is built last so that it covers the boxes too.
        explicit Scene(unsigned seed)
            : settings(new zvaiNavMeshGenerationSettings), geometry(new zvGeometry), tree(new zvcdDynamicAabbTree)
        {
            std::mt19937 rng(seed);
            std::uniform_real_distribution<float> phase(0.0f, 6.28f);
            const float p0 = phase(rng), p1 = phase(rng);
            // The bounds are inclusive because 224 cells need 225 vertices a side, 50,625 in all;
            // the triangle indexes below use that row length.
            for (int y = 0; y <= GRID; ++y)
                for (int x = 0; x <= GRID; ++x)
                    geometry->m_vertices.pushBack(v(0.5f * float(x), 0.5f * float(y), height(x, y, p0, p1)));
            for (int y = 0; y < GRID; ++y)
                for (int x = 0; x < GRID; ++x)
                {
                    // Index of the cell's low corner. For x = 1, y = 1 it is 226, and the cell's
                    // other corners are 227, 452 and 451. Both triangles run counter-clockwise
                    // seen from above, so they face up.
                    const int a = y * (GRID + 1) + x;
                    zvGeometry::Triangle t;
                    t.set(a, a + 1, a + GRID + 2, 0);
                    geometry->m_triangles.pushBack(t);
                    t.set(a, a + GRID + 2, a + GRID + 1, 0);
                    geometry->m_triangles.pushBack(t);
                }
            // Must be read before any box is added: indexes below 100,352 are terrain, and the
            // 1,200 from there on belong to boxes.
            numTerrain = geometry->m_triangles.getSize();
            // The terrain is 112 m wide, so a corner at 108 at most plus a side of 3 at most ends
            // by 111, which keeps each box over the terrain.
            std::uniform_real_distribution<float> pos(2.0f, 0.5f * GRID - 4.0f);
            std::uniform_real_distribution<float> size(0.5f, 3.0f);
            // The ground stays within 0.8 of zero, so this range gives boxes sunk into the hills
            // as well as boxes hanging above them, whose undersides limit head room.
            std::uniform_real_distribution<float> lift(-0.5f, 1.5f);
            for (int b = 0; b < NUM_BOXES; ++b)
            {
                const float x = pos(rng), y = pos(rng), z = lift(rng);
                addBox(v(x, y, z), v(x + size(rng), y + size(rng), z + size(rng)));
            }
            zvBitField all(geometry->m_triangles.getSize(), 1);
            Utils::buildDynamicTree(*geometry, *settings, all, *tree);
        }
        ~Scene()
        {
            tree->removeReference();
            geometry->removeReference();
            settings->removeReference();
        }
        // Takes grid indexes, not metres. The steepest rise is 0.8 * 0.05 = 0.04 per 0.5 m cell, a
        // slope of about 4.6 degrees.
        static float height(int x, int y, float p0, float p1)
        {
            return 0.8f * std::sin(0.05f * float(x) + p0) * std::cos(0.04f * float(y) + p1);
        }
        // The corner indexes in the face table are local to the box, so base has to be taken
        // before the eight vertices are pushed.
        void addBox(const zvVector4f& mn, const zvVector4f& mx)
        {
            const int base = geometry->m_vertices.getSize();
            // Each bit of i picks the high side on one axis: 5 is binary 101, so corner 5 has the
            // largest x, the smallest y and the largest z.
            for (int i = 0; i < 8; ++i)
                geometry->m_vertices.pushBack(v((i & 1) ? mx.getComponent<0>() : mn.getComponent<0>(),
                                                (i & 2) ? mx.getComponent<1>() : mn.getComponent<1>(),
                                                (i & 4) ? mx.getComponent<2>() : mn.getComponent<2>()));
            // Two triangles a side, in the order bottom, top, low y, high y, low x, high x, all
            // wound to face outwards. A change to the corner numbering above must be carried into
            // this table.
            static const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                             {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
            for (const int* f : faces)
            {
                zvGeometry::Triangle t;
                t.set(base + f[0], base + f[1], base + f[2], 1);
                geometry->m_triangles.pushBack(t);
            }
        }
        // The triangle's bounds, raised at the top by the character height, so that they enclose
        // the space a character standing on it takes up. The tree query and the scan both use this
        // box, which keeps their choices comparable.
        zvAabb queryBox(int t) const
        {
            zvAabb box;
            Utils::getTriangleAabb(*geometry, t, box);
            box.m_max.add(v(0, 0, settings->m_characterHeight));
            return box;
        }
        zvaiNavMeshGenerationSettings* settings;
        zvGeometry* geometry;
        zvcdDynamicAabbTree* tree;
        int numTerrain = 0;
    };

    // Builds a scene on first use and keeps it for later benchmarks, so changes made to its
    // settings last. The argument is an index and must be 0 or 1; the generator gets it plus one.
    // Benchmarks call this before their loops, which keeps construction out of the timing.
    Scene& scene(int seed)
    {
        static std::unique_ptr<Scene> scenes[2];
        if (!scenes[seed])
        {
            scenes[seed].reset(new Scene(unsigned(seed + 1)));
        }
        return *scenes[seed];
    }

    /// The walkable triangles sampled evenly over the terrain.
    int sample(const Scene& s, int i, int count)
    {
        // With i below count the result stays below numTerrain, so a box is never picked. For a
        // count of 1000, i = 1 gives 100 and i = 999 gives 100,251.
        return int((long long)(i)*s.numTerrain / count);
    }

    void BM_NearbyCuttingGeometry(benchmark::State& state)
    {
        Scene& s = scene(int(state.range(0)));
        const int count = 1000;
        zvaiCsgGetNearbyGeomTimers timers;
        zvGeometry* nearby = new zvGeometry;
        zvaiEdgeGeometry* edges = new zvaiEdgeGeometry;
        long long kept = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < count; ++i)
            {
                const int t = sample(s, i, count);
                // The geometry is reused between queries, and its size is added to kept after each
                // one, so it has to start empty for every triangle.
                nearby->clear();
                Utils::getNearbyCuttingGeometry(s.queryBox(t), *s.geometry, t, *s.settings, *s.tree, *nearby, *edges,
                                                timers);
                kept += nearby->m_triangles.getSize();
            }
        }
        state.SetItemsProcessed(state.iterations() * count);
        // kept grows over all iterations, hence the division by every query made: the counter is
        // the mean number of cutting triangles per walkable triangle.
        state.counters["kept"] = double(kept) / double(state.iterations() * count);
        edges->removeReference();
        nearby->removeReference();
    }

    /// The same choice of triangles without the tree: every triangle tried with the prism and box tests.
    void BM_NearbyCuttingGeometryScan(benchmark::State& state)
    {
        Scene& s = scene(int(state.range(0)));
        // Each walkable triangle is tried against all 101,552 others and itself, about two million
        // steps an iteration even with 20. Compare with the tree benchmark per item, since an
        // iteration there handles 1000.
        const int count = 20;
        long long kept = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < count; ++i)
            {
                const int w = sample(s, 50 * i, 1000); // every fiftieth of the tree benchmark's triangles
                zvVector4f p[3];
                Utils::getTriangleVertices(*s.geometry, *s.settings, w, p[0], p[1], p[2]);
                Utils::ExtrudedTrianglePrism prism;
                // The prism is the walkable triangle swept along the up direction by the character
                // height, a tighter volume than the box around it.
                prism.set(p[0], p[1], p[2], s.settings->m_up, zvSimdReal(s.settings->m_characterHeight));
                const zvAabb box = s.queryBox(w);
                const zvGeometry::Triangle& wt = s.geometry->m_triangles[w];
                for (int t = 0; t < s.geometry->m_triangles.getSize(); ++t)
                {
                    if (t == w)
                        continue;
                    const zvGeometry::Triangle& ct = s.geometry->m_triangles[t];
                    zvVector4f a, b, c;
                    Utils::getTriangleVertices(*s.geometry, *s.settings, t, a, b, c);
                    // A triangle that shares a corner with the walkable one always touches the
                    // prism there, so neighbours get a separate test from the triangles that
                    // merely come near.
                    const bool apart = Utils::trianglesShareVertex(&ct.m_a, &wt.m_a)
                                           ? prism.separatesTriangle(a, b, c)
                                           : prism.separatesTriangleStrict(a, b, c);
                    // Adds one when neither test rules the triangle out; the box test runs just
                    // for those the prism test lets through.
                    kept += !apart && zvcdIntersectAabbTriangle(box, a, b, c);
                }
            }
        }
        state.SetItemsProcessed(state.iterations() * count);
        state.counters["kept"] = double(kept) / double(state.iterations() * count);
    }

    /// Head room of NUM_HEAD_ROOM walkable triangles, each its own single new triangle: the rays against
    /// its nearby cutting geometry (gathered beforehand), then the removal pass over all of them.
    struct HeadRoomInput
    {
        // Fills parallel arrays that must stay in step: triangle i has entry i in walkable, nearby
        // and perFace, entries 3i to 3i + 2 in tris and connectivity, and entry i + 1 in keys.
        explicit HeadRoomInput(Scene& s) : raycaster(new zvaiEdgeGeometryRaycaster), carvers(new zvaiCarverTree)
        {
            zvaiCsgGetNearbyGeomTimers timers;
            zvaiEdgeGeometry* edges = new zvaiEdgeGeometry;
            // This leading entry shifts the keys by one. Triangle 1 is scene triangle 10, for
            // example, and its key 11 sits at index 2.
            keys.pushBack(-1);
            for (int i = 0; i < NUM_HEAD_ROOM; ++i)
            {
                const int t = sample(s, i, NUM_HEAD_ROOM);
                walkable.pushBack(t);
                // Each triangle keeps its own geometry because the ray benchmark reads them all
                // later; edges is shared by the queries and released after the loop. The
                // destructor gives up the references held here.
                nearby.emplace_back(new zvGeometry);
                Utils::getNearbyCuttingGeometry(s.queryBox(t), *s.geometry, t, *s.settings, *s.tree, *nearby.back(),
                                                *edges, timers);
                const zvGeometry::Triangle& tri = s.geometry->m_triangles[t];
                for (int k : {tri.m_a, tri.m_b, tri.m_c})
                {
                    tris.pushBack(k);
                    connectivity.pushBack(1);
                }
                perFace.pushBack(1);
                keys.pushBack(t + 1);
            }
            edges->removeReference();
            zvBitField all(s.geometry->m_triangles.getSize(), 1);
            // The removal pass works against the whole scene, boxes and terrain, with an empty
            // carver list, unlike the rays, which see one triangle's nearby geometry at a time.
            raycaster->buildFromGeometry(s.geometry, zvArray<const zvaiCarver*>(), all);
            carvers->build(&s.settings->m_carvers, &s.settings->m_painters);
        }
        ~HeadRoomInput()
        {
            for (zvGeometry* g : nearby)
                g->removeReference();
            carvers->removeReference();
            raycaster->removeReference();
        }
        zvArray<int> walkable;
        std::vector<zvGeometry*> nearby;
        zvArray<zvInt32> tris, connectivity, perFace, keys;
        zvaiEdgeGeometryRaycaster* raycaster;
        zvaiCarverTree* carvers;
    };

    // Gathering the nearby geometry takes 10,000 tree queries, so it is done once per scene and
    // kept. As with scene(), the index must be 0 or 1.
    HeadRoomInput& headRoom(int seed)
    {
        static std::unique_ptr<HeadRoomInput> inputs[2];
        if (!inputs[seed])
        {
            inputs[seed].reset(new HeadRoomInput(scene(seed)));
        }
        return *inputs[seed];
    }

    void BM_HeadRoomRays(benchmark::State& state)
    {
        Scene& s = scene(int(state.range(0)));
        HeadRoomInput& in = headRoom(int(state.range(0)));
        zvaiCuttingGeometryRaycaster context;
        zvArray<zvInt32> results;
        const float h = s.settings->m_characterHeight;
        // The height is repeated in all four components, while up below carries it as the length
        // of a vertical vector; both must follow the same setting.
        const zvVector4f length(h, h, h, h);
        const zvVector4f up(0, 0, h, 0);
        long long hits = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < NUM_HEAD_ROOM; ++i)
            {
                // Hands over the three corner indexes of triangle i alone: for i = 2 these are
                // entries 6, 7 and 8.
                zvArray<zvInt32> one(&in.tris[3 * i], 3, 3);
                Utils::raycastAgainstCuttingGeometry(context, in.walkable[i], s.geometry->m_vertices, one, results,
                                                     *in.nearby[i], length, up);
                // One triangle goes in, so the first result is the one to read; zero or above
                // counts as a hit. The counter below is then hits per pass, out of 10,000.
                hits += results[0] >= 0;
            }
        }
        state.SetItemsProcessed(state.iterations() * NUM_HEAD_ROOM);
        state.counters["hits"] = double(hits) / double(state.iterations());
    }

    void BM_RemoveUnreachable(benchmark::State& state)
    {
        Scene& s = scene(int(state.range(0)));
        HeadRoomInput& in = headRoom(int(state.range(0)));
        zvaiRemoveUnreachableTimers timers;
        int left = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            // The pass shrinks these arrays in place, so each iteration needs fresh copies, made
            // with the clock stopped. Without them the second iteration would start from triangles
            // already thinned out.
            zvArray<zvInt32> tris(in.tris), connectivity(in.connectivity), counts(in.perFace);
            state.ResumeTiming();
            Utils::removeUnreachableTriangles(*s.settings, *in.raycaster, ZV_NULL, timers, *in.carvers, in.perFace,
                                              tris, connectivity, counts, ZV_NULL, &in.keys, &s.geometry->m_vertices,
                                              ZV_NULL, ZV_NULL, ZV_NULL);
            // Three indexes make a triangle. Every iteration starts from the same input, so the
            // last value can stand for all of them.
            left = tris.getSize() / 3;
        }
        state.SetItemsProcessed(state.iterations() * NUM_HEAD_ROOM);
        state.counters["removed"] = double(NUM_HEAD_ROOM - left);
    }

    void BM_EarlyPruning(benchmark::State& state)
    {
        Scene& s = scene(int(state.range(0)));
        // The scene and its settings outlive this call, and the library may run the function
        // several times, so the list is emptied first to keep it at one seed point.
        s.settings->m_regionPruningSettings.m_regionSeedPoints.clear();
        s.settings->m_regionPruningSettings.m_regionSeedPoints.pushBack(v(10, 10, 0));
        int left = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            // Pruning clears bits in this field, so it is rebuilt untimed for each iteration. Bits
            // are set for terrain alone; the box triangles stay in the geometry but are not
            // walkable.
            zvBitField walkable(s.geometry->m_triangles.getSize(), 0);
            for (int t = 0; t < s.numTerrain; ++t)
                walkable.set(t);
            state.ResumeTiming();
            Utils::pruneTriangleRegions(*s.geometry, *s.settings, walkable);
            // Restarts for each iteration, so the counter reports the triangles left by one
            // pruning pass and not a running total.
            left = 0;
            for (int t = 0; t < s.numTerrain; ++t)
                left += walkable.get(t);
        }
        state.SetItemsProcessed(state.iterations() * s.numTerrain);
        state.counters["walkable"] = double(left);
    }
} // namespace

// The argument indexes the two cached scenes, so a further seed also needs larger arrays in
// scene() and headRoom().
BENCHMARK(BM_NearbyCuttingGeometry)->ArgName("seed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearbyCuttingGeometryScan)->ArgName("seed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadRoomRays)->ArgName("seed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveUnreachable)->ArgName("seed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EarlyPruning)->ArgName("seed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

ZV_BENCHMARK_MAIN();
