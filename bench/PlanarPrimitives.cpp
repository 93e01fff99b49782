// The foundations of the exact planar geometry against plain alternatives:
// the block store's mixed allocation and release of small blocks against
// malloc and free of the same bytes, the four-lane arithmetic shift and the
// carrying 128-bit increment against scalar loops, and the in-place
// quicksort of 32-bit keys against std::sort.

#include <Support/BenchSupport.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Math/LargeInt/zvInt64Vector4.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPrimitivesCollection.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    /// A seeded mix of allocations of 4 to 64 words and releases of a random
    /// live block, holding about `live` blocks once warm.
    struct Op
    {
        int m_size;   ///< words to allocate, or 0 for a release
        int m_victim; ///< index into the live list for a release
    };
    std::vector<Op> mixedOps(int live, int count)
    {
        // A fixed seed, so the block store and malloc replay the same list for a given live count.
        std::mt19937 rng(0x9103);
        std::vector<Op> ops;
        int n = 0;
        for (int i = 0; i < count; i++)
        {
            // With nothing live an allocation is forced, so a release has a block to take. Below
            // the target 70 of 100 operations allocate, otherwise 30, so the count climbs to the
            // target and then hovers around it.
            const bool alloc = n == 0 || int(rng() % 100) < (n < live ? 70 : 30);
            if (alloc)
            {
                // rng() % 61 gives 0 to 60, hence 4 to 64 words. A size is thus never 0, the mark
                // of a release.
                ops.push_back({4 + int(rng() % 61), 0});
                n++;
            }
            else
            {
                // The index is below the number of blocks live at this point. It stays valid in a
                // replay that starts with an empty list and drops one entry per release.
                ops.push_back({0, int(rng() % zvUint32(n))});
                n--;
            }
        }
        return ops;
    }

    void BM_BlockStore(benchmark::State& state)
    {
        typedef zvcdPlanarGeometryPrimitives::Collection<28> Store;
        const std::vector<Op> ops = mixedOps(int(state.range(0)), 1 << 14);
        // The store outlives the passes, so later ones run on storage that has already been used.
        Store store;
        store.clear();
        std::vector<std::pair<zvUint32, int>> live;
        // The list cannot outgrow the number of operations, so it does not reallocate while timed.
        live.reserve(ops.size());
        for (auto _ : state)
        {
            for (const Op& op : ops)
            {
                if (op.m_size)
                {
                    int size = op.m_size;
                    const zvUint32 a = store.allocBlock(size);
                    // The owner marks its payload's end, as every user of the store does.
                    zvUint32* w = reinterpret_cast<zvUint32*>(store.getWords()) + a;
                    w[0] = (w[0] & zvcdPlanarGeometryPrimitives::BLOCK_FLAGS_MASK) | 1u |
                           zvcdPlanarGeometryPrimitives::END_PAYLOAD_FLAG;
                    live.push_back({a, 1});
                }
                else
                {
                    // The entry is copied out before the last one takes its place. With A, B, C, D
                    // live and victim 1, B is released and A, D, C remain. Order is lost, but
                    // removal takes constant time, and BM_Malloc does the same, so both release
                    // matching blocks.
                    const std::pair<zvUint32, int> v = live[op.m_victim];
                    live[op.m_victim] = live.back();
                    live.pop_back();
                    store.freeBlock(v.first, v.second);
                }
            }
            // What is still live is released inside the timed pass, because the next replay counts
            // on starting from an empty list.
            for (const std::pair<zvUint32, int>& v : live)
                store.freeBlock(v.first, v.second);
            live.clear();
        }
        // Counts the listed operations; the closing releases are timed but not counted.
        state.SetItemsProcessed(state.iterations() * zvInt64(ops.size()));
    }

    void BM_Malloc(benchmark::State& state)
    {
        const std::vector<Op> ops = mixedOps(int(state.range(0)), 1 << 14);
        std::vector<void*> live;
        live.reserve(ops.size());
        for (auto _ : state)
        {
            for (const Op& op : ops)
            {
                if (op.m_size)
                {
                    // Words of 4 bytes, so both allocators are asked for the same payload.
                    void* p = std::malloc(size_t(op.m_size) * 4);
                    // Touches the start of the block, as the store's benchmark does.
                    static_cast<zvUint32*>(p)[0] = 1;
                    live.push_back(p);
                }
                else
                {
                    void* p = live[op.m_victim];
                    live[op.m_victim] = live.back();
                    live.pop_back();
                    std::free(p);
                }
            }
            for (void* p : live)
                std::free(p);
            live.clear();
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(ops.size()));
    }

    const int kNumVectors = 1024;

    void BM_ShiftRightS64_Simd(benchmark::State& state)
    {
        std::mt19937_64 rng(14);
        std::vector<zvInt64Vector4> v(kNumVectors), out(kNumVectors);
        for (zvInt64Vector4& x : v)
            x.set(zvInt64(rng()), zvInt64(rng()), zvInt64(rng()), zvInt64(rng()));
        int shift = 14;
        // Hides the constant from the compiler, which could otherwise build the loop for a fixed
        // shift of 14.
        benchmark::DoNotOptimize(shift);
        for (auto _ : state)
        {
            for (int i = 0; i < kNumVectors; i++)
                out[i].setShiftRightS64(v[i], shift);
            benchmark::DoNotOptimize(out.data());
            // Together with the escaped pointer this makes the compiler treat the results as read,
            // so the stores of each pass must really be made.
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kNumVectors);
    }

    void BM_ShiftRightS64_Scalar(benchmark::State& state)
    {
        std::mt19937_64 rng(14);
        // Four scalars for each vector, so both versions shift the same number of 64-bit values.
        std::vector<zvInt64> v(kNumVectors * 4), out(kNumVectors * 4);
        for (zvInt64& x : v)
            x = zvInt64(rng());
        int shift = 14;
        benchmark::DoNotOptimize(shift);
        for (auto _ : state)
        {
            for (int i = 0; i < kNumVectors * 4; i++)
                out[i] = v[i] >> shift;
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        // Counted in vectors rather than scalars, which makes the rate comparable with the
        // four-lane version.
        state.SetItemsProcessed(state.iterations() * kNumVectors);
    }

    void BM_Increment_Simd(benchmark::State& state)
    {
        std::mt19937_64 rng(1);
        std::vector<zvSimdInt128> v(kNumVectors);
        // Setting the top 24 bits starts each value less than 2^40 + 1 steps from the carry out of
        // its low 64 bits.
        for (zvSimdInt128& x : v)
            x.setFromUint64(rng() | 0xFFFFFF0000000000ull);
        for (auto _ : state)
        {
            // Values are incremented in place and not reset, so each pass goes on from the last.
            for (int i = 0; i < kNumVectors; i++)
                v[i].increment();
            benchmark::DoNotOptimize(v.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kNumVectors);
    }

    void BM_Increment_Scalar(benchmark::State& state)
    {
        std::mt19937_64 rng(1);
        std::vector<__int128> v(kNumVectors);
        for (__int128& x : v)
            x = __int128(rng() | 0xFFFFFF0000000000ull);
        for (auto _ : state)
        {
            for (int i = 0; i < kNumVectors; i++)
                v[i] += 1;
            benchmark::DoNotOptimize(v.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kNumVectors);
    }

    std::vector<zvUint32> randomKeys(int n)
    {
        // The fixed seed gives both sorts the same keys.
        std::mt19937 rng(0x5017);
        std::vector<zvUint32> keys(n);
        for (zvUint32& k : keys)
            k = rng();
        return keys;
    }

    // Shared frame for both sorts. The callable is a template parameter, so the compiler can
    // inline it and no indirect call is added to the timing.
    template <typename SORT> void sortKeys(benchmark::State& state, SORT sort)
    {
        const std::vector<zvUint32> keys = randomKeys(int(state.range(0)));
        std::vector<zvUint32> work(keys.size());
        for (auto _ : state)
        {
            state.PauseTiming();
            // Sorting is in place, so the unsorted keys are copied back with the clock stopped;
            // otherwise every pass but the first would sort sorted data. The sizes match, so the
            // copy needs no new storage.
            work = keys;
            state.ResumeTiming();
            sort(work);
            benchmark::DoNotOptimize(work.data());
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }

    void BM_QuickSortUint32(benchmark::State& state)
    {
        sortKeys(state, [](std::vector<zvUint32>& w) { zvAlgorithm::sortUint32(w.data(), int(w.size())); });
    }

    void BM_StdSortUint32(benchmark::State& state)
    {
        sortKeys(state, [](std::vector<zvUint32>& w) { std::sort(w.begin(), w.end()); });
    }
} // namespace

// The argument is the number of live blocks the operation list aims for.
BENCHMARK(BM_BlockStore)->Arg(64)->Arg(1024);
BENCHMARK(BM_Malloc)->Arg(64)->Arg(1024);
BENCHMARK(BM_ShiftRightS64_Simd);
BENCHMARK(BM_ShiftRightS64_Scalar);
BENCHMARK(BM_Increment_Simd);
BENCHMARK(BM_Increment_Scalar);
BENCHMARK(BM_QuickSortUint32)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortUint32)->Arg(1000000)->Unit(benchmark::kMillisecond);

ZV_BENCHMARK_MAIN();
