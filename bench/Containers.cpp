// Kit containers against their standard-library counterparts: zvArray
// pushBack from empty (growth included) and the pointer map's insert and
// lookup with pointer keys.

#include <Support/BenchSupport.h>

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

namespace
{
    void BM_ZvArrayPushBack(benchmark::State& state)
    {
        const int n = int(state.range(0));
        for (auto _ : state)
        {
            // Created inside the loop, so each pass starts from no elements and its time includes
            // the growth and the release of the memory.
            zvArray<int> a;
            for (int i = 0; i < n; ++i)
                a.pushBack(i);
            benchmark::DoNotOptimize(a.begin());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * n);
    }

    void BM_StdVectorPushBack(benchmark::State& state)
    {
        const int n = int(state.range(0));
        for (auto _ : state)
        {
            std::vector<int> v;
            for (int i = 0; i < n; ++i)
                v.push_back(i);
            // Exposes the buffer's address; together with the clobber this keeps the compiler from
            // dropping the writes.
            benchmark::DoNotOptimize(v.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * n);
    }

    /// Object addresses as a program's bookkeeping sees them: 16-byte aligned
    /// and spread over a range.
    std::vector<const void*> makeKeys(int n)
    {
        std::vector<const void*> keys(static_cast<size_t>(n));
        // A xorshift generator has to start from a nonzero state, because zero would map to
        // itself. The fixed start gives both maps the same keys, and makeKeys(2 * n) begins with
        // the keys of makeKeys(n).
        zvUint64 x = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < n; ++i)
        {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            // The low 24 bits times 16 spread the keys from 0x10000000 to 0x1FFFFFF0: bits of 1
            // give 0x10000010. No key is null, and none is ever dereferenced.
            keys[size_t(i)] = reinterpret_cast<const void*>(zvUlong(0x10000000ull + ((x & 0xFFFFFFull) << 4)));
        }
        return keys;
    }

    void BM_ZvPointerMapInsert(benchmark::State& state)
    {
        const std::vector<const void*> keys = makeKeys(int(state.range(0)));
        for (auto _ : state)
        {
            // A new map for each pass, so rehashing on the way up and the final release are part
            // of the time.
            zvPointerMap<const void*, int> m;
            for (size_t i = 0; i < keys.size(); ++i)
                m.insert(keys[i], int(i));
            benchmark::DoNotOptimize(m.getSize());
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(keys.size()));
    }

    void BM_StdUnorderedMapInsert(benchmark::State& state)
    {
        const std::vector<const void*> keys = makeKeys(int(state.range(0)));
        for (auto _ : state)
        {
            std::unordered_map<const void*, int> m;
            // Assigning through operator[] overwrites the value when a key occurs again, so the
            // size can end up below the number of keys.
            for (size_t i = 0; i < keys.size(); ++i)
                m[keys[i]] = int(i);
            benchmark::DoNotOptimize(m.size());
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(keys.size()));
    }

    /// Half the lookups hit, half miss.
    void BM_ZvPointerMapFind(benchmark::State& state)
    {
        const int n = int(state.range(0));
        // Twice as many keys as are inserted: the first n fill the map, and the rest serve as
        // lookups for keys that were not put in.
        const std::vector<const void*> keys = makeKeys(2 * n);
        zvPointerMap<const void*, int> m;
        for (int i = 0; i < n; ++i)
            m.insert(keys[size_t(i)], i);
        for (auto _ : state)
        {
            int sum = 0;
            // Looks up hits first and then misses, and a miss adds the default 0. The map is
            // filled outside the loop, so only lookups are timed.
            for (const void* k : keys)
                sum += m.getWithDefault(k, 0);
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(keys.size()));
    }

    void BM_StdUnorderedMapFind(benchmark::State& state)
    {
        const int n = int(state.range(0));
        const std::vector<const void*> keys = makeKeys(2 * n);
        std::unordered_map<const void*, int> m;
        for (int i = 0; i < n; ++i)
            m[keys[size_t(i)]] = i;
        for (auto _ : state)
        {
            int sum = 0;
            for (const void* k : keys)
            {
                // find() leaves the map unchanged on a miss. With operator[] the missing keys
                // would be inserted in the first pass, and later passes would only hit.
                auto it = m.find(k);
                sum += it == m.end() ? 0 : it->second;
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(keys.size()));
    }
}

// Each kit container and its counterpart get the same three sizes, read through state.range(0), so
// the results can be compared size by size.
BENCHMARK(BM_ZvArrayPushBack)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(BM_StdVectorPushBack)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(BM_ZvPointerMapInsert)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(BM_StdUnorderedMapInsert)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(BM_ZvPointerMapFind)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(BM_StdUnorderedMapFind)->Arg(16)->Arg(1024)->Arg(65536);

ZV_BENCHMARK_MAIN();
