// The dynamic AABB tree against Bullet's btDbvt (when the build finds
// Bullet) on the same boxes: insert, update with small jitter, box queries,
// ray casts, the self-pair query, and the SAH rebuild with query speed before
// and after it. Leaves keep a constant density, so results per query stay
// alike across sizes.

#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#endif

namespace
{
    // Both m_queries and m_rays hold this many entries, and the query benchmarks multiply
    // iterations by it, so their items-per-second figure means queries per second whatever the
    // tree size.
    constexpr int NUM_QUERIES = 1000;

    // Input shared by both libraries. m_moved runs parallel to m_boxes: entry i is the same box,
    // slightly shifted. A ray is stored as its two end points, not as origin and direction.
    struct Scene
    {
        std::vector<zvAabb> m_boxes;
        std::vector<zvAabb> m_moved;
        std::vector<zvAabb> m_queries;
        std::vector<std::pair<zvVector4f, zvVector4f>> m_rays;
    };

    // Builds the scene for n boxes on first request and serves it from the cache afterwards. The
    // generator is seeded with n, so the content depends on the size alone and not on which
    // benchmark asks first. The reference points into a vector that may reallocate when another
    // size is added, so use it only until the next call with a new n; the benchmarks here call
    // this once, at their start.
    const Scene& scene(int n)
    {
        // The benchmark library may enter a benchmark function several times while it settles the
        // iteration count; the cache keeps those entries from generating the scene again.
        static std::vector<std::pair<int, Scene>> cache;
        for (auto& c : cache)
            if (c.first == n)
                return c.second;
        std::mt19937 rng{unsigned(n)};
        // The domain's volume is 64 * n, which gives 64 cubic units per box at any size: the side
        // is 40 for n = 1000 and about 186 for n = 100000. A query box of side 3 against boxes of
        // mean side 1 then meets about (3 + 1)^3 / 64 = 1 box, away from the border.
        const float extent = 4.0f * std::cbrt(float(n));
        std::uniform_real_distribution<float> pos(0.0f, extent);
        std::uniform_real_distribution<float> len(0.5f, 1.5f);
        std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
        Scene s;
        for (int i = 0; i < n; ++i)
        {
            const zvVector4f lo(pos(rng), pos(rng), pos(rng));
            zvVector4f hi;
            hi.setAdd(lo, zvVector4f(len(rng), len(rng), len(rng)));
            s.m_boxes.push_back(zvAabb(lo, hi));
            const zvVector4f j(jitter(rng), jitter(rng), jitter(rng));
            zvAabb m = s.m_boxes.back();
            // Both corners move by the same offset, at most 0.05 per axis, so the box keeps its
            // size and only its place changes.
            m.m_min.add(j);
            m.m_max.add(j);
            s.m_moved.push_back(m);
        }
        // The draws continue from the generator state the box loop left behind, so changing the
        // number of draws per box also changes the queries and rays.
        for (int i = 0; i < NUM_QUERIES; ++i)
        {
            const zvVector4f lo(pos(rng), pos(rng), pos(rng));
            zvVector4f hi;
            hi.setAdd(lo, zvVector4f(3.0f, 3.0f, 3.0f));
            s.m_queries.push_back(zvAabb(lo, hi));
            const zvVector4f from(pos(rng), pos(rng), pos(rng));
            // Each component lies within half the extent either way, and the scaling below halves
            // it again. Ray length thus grows with the scene: up to 10 units per axis for n = 1000
            // and about 46 for n = 100000.
            zvVector4f dir(pos(rng) - extent * 0.5f, pos(rng) - extent * 0.5f, pos(rng) - extent * 0.5f);
            dir.mul(zvSimdReal(0.5f));
            zvVector4f to;
            to.setAdd(from, dir);
            s.m_rays.push_back({from, to});
        }
        // The local scene is moved from here, so the return value has to be the cached element and
        // not s.
        cache.push_back({n, std::move(s)});
        return cache.back().second;
    }

    // Counts the leaves the tree reports and returns the same answer for each. The count is never
    // reset, so one collector sums over all the queries it is passed to.
    struct CountAabb : zvcdAabbTreeQueries::AabbCollector
    {
        bool processLeaf(zvUint32, const zvcdTreeNodeView&) override
        {
            m_count++;
            return true;
        }
        int m_count = 0;
    };

    // As CountAabb, for rays. The value passed by reference is left unwritten, so no leaf alters
    // what the tree handed in.
    struct CountRay : zvcdAabbTreeQueries::RaycastCollector
    {
        bool processLeaf(zvUint32, const zvcdTreeNodeView&, zvSimdReal&) override
        {
            m_count++;
            return true;
        }
        int m_count = 0;
    };

    struct CountPairs : zvcdAabbTreeQueries::AllPairsCollector
    {
        void processPair(zvUint32, const zvcdTreeNodeView&, zvUint32, const zvcdTreeNodeView&) override { m_count++; }
        int m_count = 0;
    };

    // Inserts the boxes one at a time in scene order, with the index as the leaf's value. If ids
    // starts out empty, ids[i] ends up as the handle of m_boxes[i], which zvUpdate relies on.
    void buildZv(zvcdDynamicAabbTree& t, const Scene& s, std::vector<zvUint32>* ids = nullptr)
    {
        for (size_t i = 0; i < s.m_boxes.size(); ++i)
        {
            const zvUint32 id = t.insert(s.m_boxes[i], zvUint32(i));
            if (ids)
                ids->push_back(id);
        }
    }

    void zvInsert(benchmark::State& state)
    {
        const Scene& s = scene(int(state.range(0)));
        for (auto _ : state)
        {
            // The tree lives inside the loop, so its construction and destruction are timed along
            // with the n inserts.
            zvcdDynamicAabbTree t;
            buildZv(t, s);
            benchmark::DoNotOptimize(t.m_treePtr->m_root);
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }

    // Moves all leaves once per iteration, on a tree built before timing starts. Passes alternate
    // between the shifted and the first boxes, so the jitter never accumulates and the boxes stay
    // in the same region however many iterations run.
    void zvUpdate(benchmark::State& state)
    {
        const Scene& s = scene(int(state.range(0)));
        zvcdDynamicAabbTree t;
        std::vector<zvUint32> ids;
        buildZv(t, s, &ids);
        bool flip = false;
        for (auto _ : state)
        {
            // The tree was built from m_boxes, so the first pass must take m_moved; starting with
            // m_boxes would update each leaf to the box it already has.
            const std::vector<zvAabb>& boxes = flip ? s.m_boxes : s.m_moved;
            for (size_t i = 0; i < ids.size(); ++i)
                t.update(ids[i], boxes[i]);
            flip = !flip;
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }

    // Timed loop shared by the four box and ray benchmarks; the caller decides the tree's state,
    // fresh or rebuilt, before handing it over. One iteration runs the whole set of queries or
    // rays.
    void zvQueries(benchmark::State& state, const zvcdDynamicAabbTree& t, const Scene& s, bool rays)
    {
        int total = 0;
        for (auto _ : state)
        {
            if (rays)
            {
                // A new collector per iteration makes total the hits of one pass. A collector kept
                // across iterations would make the counter grow with the iteration count.
                CountRay c;
                for (const auto& r : s.m_rays)
                    t.castRay(r.first, r.second, &c);
                total = c.m_count;
            }
            else
            {
                CountAabb c;
                for (const zvAabb& q : s.m_queries)
                    t.queryAabb(q, &c);
                total = c.m_count;
            }
            benchmark::DoNotOptimize(total);
        }
        // This is the sum over one pass of 1000 queries, so a value of 1000 means one hit per
        // query on average. It lets the two libraries' results be compared for the same scene.
        state.counters["hits"] = double(total);
        state.SetItemsProcessed(state.iterations() * NUM_QUERIES);
    }

    void zvBoxQuery(benchmark::State& state)
    {
        const Scene& s = scene(int(state.range(0)));
        zvcdDynamicAabbTree t;
        buildZv(t, s);
        zvQueries(state, t, s, false);
    }

    void zvRayCast(benchmark::State& state)
    {
        const Scene& s = scene(int(state.range(0)));
        zvcdDynamicAabbTree t;
        buildZv(t, s);
        zvQueries(state, t, s, true);
    }

    void zvBoxQueryRebuilt(benchmark::State& state)
    {
        const Scene& s = scene(int(state.range(0)));
        zvcdDynamicAabbTree t;
        buildZv(t, s);
        // Runs before the timed loop, so this differs from zvBoxQuery only in the shape of the
        // tree being queried.
        t.rebuild();
        zvQueries(state, t, s, false);
    }

    void zvRayCastRebuilt(benchmark::State& state)
    {
        const Scene& s = scene(int(state.range(0)));
        zvcdDynamicAabbTree t;
        buildZv(t, s);
        t.rebuild();
        zvQueries(state, t, s, true);
    }

    // Finds the overlapping pairs within one tree. It reports the pair count of a single pass and
    // no item rate.
    void zvSelfPairs(benchmark::State& state)
    {
        const Scene& s = scene(int(state.range(0)));
        zvcdDynamicAabbTree t;
        buildZv(t, s);
        int total = 0;
        for (auto _ : state)
        {
            CountPairs c;
            t.queryOverlapPairs(&c);
            total = c.m_count;
            benchmark::DoNotOptimize(total);
        }
        state.counters["pairs"] = double(total);
    }

    void zvRebuild(benchmark::State& state)
    {
        const Scene& s = scene(int(state.range(0)));
        zvcdDynamicAabbTree t;
        buildZv(t, s);
        // The same tree is rebuilt over and over, so from the second iteration on the input is the
        // result of the previous rebuild and not the tree that insertion left.
        for (auto _ : state)
            benchmark::DoNotOptimize(t.rebuild());
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }

#if defined(ZV_BENCH_HAVE_BULLET)
    btDbvtVolume toBt(const zvAabb& b)
    {
        const btVector3 lo(b.m_min.getComponent<0>(), b.m_min.getComponent<1>(), b.m_min.getComponent<2>());
        const btVector3 hi(b.m_max.getComponent<0>(), b.m_max.getComponent<1>(), b.m_max.getComponent<2>());
        return btDbvtVolume::FromMM(lo, hi);
    }

    btVector3 toBt(const zvVector4f& v)
    {
        return btVector3(v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>());
    }

    // Serves all the Bullet queries: the one-node overload receives leaves from box and ray
    // queries, the two-node overload receives pairs from collideTT.
    struct BtCount : btDbvt::ICollide
    {
        void Process(const btDbvtNode*) override { m_count++; }
        void Process(const btDbvtNode*, const btDbvtNode*) override { m_count++; }
        int m_count = 0;
    };

    /// Volumes converted once, outside the timed loops.
    struct BtScene
    {
        // Copies everything it needs, so a BtScene does not depend on the reference returned by
        // scene() once it is constructed.
        explicit BtScene(const Scene& s)
        {
            for (const zvAabb& b : s.m_boxes)
                m_boxes.push_back(toBt(b));
            for (const zvAabb& b : s.m_moved)
                m_moved.push_back(toBt(b));
            for (const zvAabb& b : s.m_queries)
                m_queries.push_back(toBt(b));
            for (const auto& r : s.m_rays)
                m_rays.push_back({toBt(r.first), toBt(r.second)});
        }
        // The size() of this container is an int, hence the int loop indices over these arrays,
        // while the std::vector loops use size_t.
        btAlignedObjectArray<btDbvtVolume> m_boxes, m_moved, m_queries;
        std::vector<std::pair<btVector3, btVector3>> m_rays;
    };

    void buildBt(btDbvt& t, const BtScene& s, std::vector<btDbvtNode*>* leaves = nullptr)
    {
        for (int i = 0; i < s.m_boxes.size(); ++i)
        {
            // The index itself is stored in the leaf's data pointer, widened to size_t first to
            // match the pointer's width. It is not an address and must not be dereferenced; index
            // 0 becomes a null pointer.
            btDbvtNode* n = t.insert(s.m_boxes[i], reinterpret_cast<void*>(size_t(i)));
            if (leaves)
                leaves->push_back(n);
        }
    }

    void btInsert(benchmark::State& state)
    {
        const BtScene s(scene(int(state.range(0))));
        for (auto _ : state)
        {
            // As in zvInsert, creating and destroying the tree falls inside the timed region,
            // which keeps the two comparable.
            btDbvt t;
            buildBt(t, s);
            benchmark::DoNotOptimize(t.m_root);
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }

    void btUpdate(benchmark::State& state)
    {
        const BtScene s(scene(int(state.range(0))));
        btDbvt t;
        std::vector<btDbvtNode*> leaves;
        buildBt(t, s, &leaves);
        bool flip = false;
        for (auto _ : state)
        {
            const btAlignedObjectArray<btDbvtVolume>& boxes = flip ? s.m_boxes : s.m_moved;
            for (size_t i = 0; i < leaves.size(); ++i)
            {
                // btDbvt::update takes its volume by non-const reference and boxes is const, so a
                // copy is needed; its cost is part of the measured time.
                btDbvtVolume v = boxes[int(i)];
                t.update(leaves[i], v);
            }
            flip = !flip;
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }

    // Counterpart of zvQueries, with the same pass structure and counters. Here one collector type
    // covers both branches, so it is declared ahead of them and still starts from zero in each
    // iteration.
    void btQueries(benchmark::State& state, btDbvt& t, const BtScene& s, bool rays)
    {
        int total = 0;
        for (auto _ : state)
        {
            BtCount c;
            if (rays)
            {
                for (const auto& r : s.m_rays)
                    btDbvt::rayTest(t.m_root, r.first, r.second, c);
            }
            else
            {
                for (int i = 0; i < s.m_queries.size(); ++i)
                    t.collideTV(t.m_root, s.m_queries[i], c);
            }
            total = c.m_count;
            benchmark::DoNotOptimize(total);
        }
        state.counters["hits"] = double(total);
        state.SetItemsProcessed(state.iterations() * NUM_QUERIES);
    }

    void btBoxQuery(benchmark::State& state)
    {
        const BtScene s(scene(int(state.range(0))));
        btDbvt t;
        buildBt(t, s);
        btQueries(state, t, s, false);
    }

    void btRayCast(benchmark::State& state)
    {
        const BtScene s(scene(int(state.range(0))));
        btDbvt t;
        buildBt(t, s);
        btQueries(state, t, s, true);
    }

    void btBoxQueryRebuilt(benchmark::State& state)
    {
        const BtScene s(scene(int(state.range(0))));
        btDbvt t;
        buildBt(t, s);
        // Plays the part that rebuild() has on the other side: it runs once, untimed, before the
        // queries.
        t.optimizeTopDown();
        btQueries(state, t, s, false);
    }

    void btRayCastRebuilt(benchmark::State& state)
    {
        const BtScene s(scene(int(state.range(0))));
        btDbvt t;
        buildBt(t, s);
        t.optimizeTopDown();
        btQueries(state, t, s, true);
    }

    void btSelfPairs(benchmark::State& state)
    {
        const BtScene s(scene(int(state.range(0))));
        btDbvt t;
        buildBt(t, s);
        int total = 0;
        for (auto _ : state)
        {
            BtCount c;
            // Given the same root twice, collideTT descends so that an overlapping pair is
            // reported once and no leaf is paired with itself. The count can therefore be set
            // beside that of zvSelfPairs.
            t.collideTT(t.m_root, t.m_root, c);
            total = c.m_count;
            benchmark::DoNotOptimize(total);
        }
        state.counters["pairs"] = double(total);
    }

    void btRebuild(benchmark::State& state)
    {
        const BtScene s(scene(int(state.range(0))));
        btDbvt t;
        buildBt(t, s);
        // optimizeTopDown returns nothing, so there is no result to hand to DoNotOptimize. As in
        // zvRebuild, later iterations start from an already optimized tree.
        for (auto _ : state)
            t.optimizeTopDown();
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
#endif
} // namespace

// Registers a benchmark at three sizes; the size is what state.range(0) returns. Both libraries go
// through this macro, so their rows line up and share the scenes cached for these sizes.
#define ZV_TREE_BENCH(NAME) BENCHMARK(NAME)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)

ZV_TREE_BENCH(zvInsert);
ZV_TREE_BENCH(zvUpdate);
ZV_TREE_BENCH(zvBoxQuery);
ZV_TREE_BENCH(zvRayCast);
ZV_TREE_BENCH(zvSelfPairs);
ZV_TREE_BENCH(zvRebuild);
ZV_TREE_BENCH(zvBoxQueryRebuilt);
ZV_TREE_BENCH(zvRayCastRebuilt);
#if defined(ZV_BENCH_HAVE_BULLET)
ZV_TREE_BENCH(btInsert);
ZV_TREE_BENCH(btUpdate);
ZV_TREE_BENCH(btBoxQuery);
ZV_TREE_BENCH(btRayCast);
ZV_TREE_BENCH(btSelfPairs);
ZV_TREE_BENCH(btRebuild);
ZV_TREE_BENCH(btBoxQueryRebuilt);
ZV_TREE_BENCH(btRayCastRebuilt);
#endif

ZV_BENCHMARK_MAIN();
