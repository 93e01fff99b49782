// Base-library algorithms against plain alternatives: one-axis sweep pair
// finding against brute force, radix sort against std::sort and
// std::stable_sort, and the MT19937 generator against std::mt19937.

#include <Support/BenchSupport.h>

#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Common/Base/Algorithm/PseudoRandom/zvMT19937RandomGenerator.h>
#include <Common/Base/Algorithm/Sort/zvRadixSort.h>
#include <Common/Base/Math/Aabb/zvAabb.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    /// n boxes of edge up to 1 in a cube sized for about two neighbours per box.
    std::vector<zvAabb> randomBoxes(int n)
    {
        // The seed is fixed, so the sweep and the brute-force benchmark get the same boxes for the
        // same n.
        std::mt19937 rng(2024);
        // The volume is n / 2, which keeps the density at two boxes per unit of volume for any n:
        // the side is about 17.1 for 10000 boxes and 36.8 for 100000. The number of pairs
        // therefore grows in proportion to n and not to its square.
        const float side = std::cbrt(float(n) * 0.5f);
        std::uniform_real_distribution<float> pos(0.0f, side);
        std::uniform_real_distribution<float> ext(0.1f, 1.0f);
        std::vector<zvAabb> boxes(n);
        for (zvAabb& b : boxes)
        {
            const float x = pos(rng), y = pos(rng), z = pos(rng);
            // Each extent is at least 0.1, so the minimum lies below the maximum on every axis.
            b = zvAabb(zvVector4f(x, y, z), zvVector4f(x + ext(rng), y + ext(rng), z + ext(rng)));
        }
        return boxes;
    }

    void BM_SweepCollideAA(benchmark::State& state)
    {
        const int n = int(state.range(0));
        const std::vector<zvAabb> boxes = randomBoxes(n);
        // The padding entries follow the n real ones and hold the end markers.
        std::vector<zv1AxisSweep::AabbInt> ints(n + zv1AxisSweep::NUM_PADDING);
        zvArray<zvKeyPair> pairs;
        for (auto _ : state)
        {
            // Conversion and sort are part of every broadphase pass.
            for (int i = 0; i < n; ++i)
                ints[i].set(boxes[i], zvUint32(i));
            // The sort below covers just the first n entries, so the markers stay behind the last
            // box, where the sweep needs them.
            for (int i = n; i < n + zv1AxisSweep::NUM_PADDING; ++i)
                ints[i].setEndMarker();
            zv1AxisSweep::sortAabbs(ints.data(), n);
            // Cleared on each pass, so the counter after the loop shows the pairs of one pass and
            // not their sum.
            pairs.clear();
            zv1AxisSweep::collideAA(ints.data(), n, pairs);
            benchmark::DoNotOptimize(pairs.begin());
        }
        state.counters["pairs"] = double(pairs.getSize());
        state.SetItemsProcessed(state.iterations() * n);
    }

    // Tests each unordered pair once, as j starts past i: n (n - 1) / 2 tests, which is 49,995,000
    // for 10000 boxes. The pairs counter can be held against that of the sweep.
    void BM_BruteForcePairs(benchmark::State& state)
    {
        const int n = int(state.range(0));
        const std::vector<zvAabb> boxes = randomBoxes(n);
        std::vector<zvKeyPair> pairs;
        for (auto _ : state)
        {
            pairs.clear();
            for (int i = 0; i < n; ++i)
            {
                for (int j = i + 1; j < n; ++j)
                {
                    const zvAabb& a = boxes[i];
                    const zvAabb& b = boxes[j];
                    // Two boxes overlap when each one's minimum is at or below the other's maximum
                    // on all three axes, so touching boxes count. The mask leaves the fourth
                    // component out of the test.
                    if (a.m_min.lessEqual(b.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
                        b.m_min.lessEqual(a.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
                        pairs.push_back({zvUint32(i), zvUint32(j)});
                }
            }
            benchmark::DoNotOptimize(pairs.data());
        }
        state.counters["pairs"] = double(pairs.size());
        state.SetItemsProcessed(state.iterations() * n);
    }

    // Random 32-bit keys, each with its original position as the second field. The fixed seed
    // gives the three sorts the same input for the same n.
    std::vector<zvRadixSort::SortData32> randomRecords(int n)
    {
        std::mt19937 rng(7);
        std::vector<zvRadixSort::SortData32> d(n);
        for (int i = 0; i < n; ++i)
            d[i] = {zvUint32(rng()), zvUint32(i)};
        return d;
    }

    // Looks at the key alone, so records with equal keys are equivalent; std::stable_sort keeps
    // them in input order, std::sort need not.
    bool keyLess(const zvRadixSort::SortData32& a, const zvRadixSort::SortData32& b)
    {
        return a.m_key < b.m_key;
    }

    void BM_RadixSort32(benchmark::State& state)
    {
        const int n = int(state.range(0));
        const auto input = randomRecords(n);
        // The radix sort is given a second array of n records to work in, allocated once outside
        // the timed loop.
        std::vector<zvRadixSort::SortData32> data(n), buffer(n);
        for (auto _ : state)
        {
            // Restores the unsorted input; without it, later iterations would sort sorted data.
            // The copy is timed, but the other two sorts pay for it as well.
            data = input;
            zvRadixSort::sort32(data.data(), n, buffer.data());
            benchmark::DoNotOptimize(data.data());
        }
        state.SetItemsProcessed(state.iterations() * n);
    }

    void BM_StdSort(benchmark::State& state)
    {
        const int n = int(state.range(0));
        const auto input = randomRecords(n);
        std::vector<zvRadixSort::SortData32> data(n);
        for (auto _ : state)
        {
            data = input;
            std::sort(data.begin(), data.end(), keyLess);
            benchmark::DoNotOptimize(data.data());
        }
        state.SetItemsProcessed(state.iterations() * n);
    }

    void BM_StdStableSort(benchmark::State& state)
    {
        const int n = int(state.range(0));
        const auto input = randomRecords(n);
        std::vector<zvRadixSort::SortData32> data(n);
        for (auto _ : state)
        {
            data = input;
            // Unlike the radix sort, this may allocate its own temporary buffer on each call,
            // inside the timed region.
            std::stable_sort(data.begin(), data.end(), keyLess);
            benchmark::DoNotOptimize(data.data());
        }
        state.SetItemsProcessed(state.iterations() * n);
    }

    void BM_ZvMT19937(benchmark::State& state)
    {
        zvMT19937RandomGenerator g;
        // The same seed is given to std::mt19937 below.
        g.init(5489);
        zvUint32 sum = 0;
        for (auto _ : state)
        {
            // Draws in batches of 1024, which makes the loop overhead of the benchmark small for
            // each number. The sum wraps around without harm and keeps the draws from being
            // optimised away.
            for (int i = 0; i < 1024; ++i)
                sum += g.getRand32();
        }
        benchmark::DoNotOptimize(sum);
        state.SetItemsProcessed(state.iterations() * 1024);
    }

    void BM_StdMT19937(benchmark::State& state)
    {
        std::mt19937 g(5489);
        zvUint32 sum = 0;
        for (auto _ : state)
        {
            for (int i = 0; i < 1024; ++i)
                sum += zvUint32(g());
        }
        benchmark::DoNotOptimize(sum);
        state.SetItemsProcessed(state.iterations() * 1024);
    }
} // namespace

BENCHMARK(BM_SweepCollideAA)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForcePairs)->Arg(10000)->Unit(benchmark::kMillisecond);
// One iteration is enough at this size: a pass makes about five billion box tests.
BENCHMARK(BM_BruteForcePairs)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RadixSort32)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSort)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdStableSort)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZvMT19937);
BENCHMARK(BM_StdMT19937);

ZV_BENCHMARK_MAIN();
