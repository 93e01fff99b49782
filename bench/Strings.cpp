// Kit strings against the standard library: string-map lookups (hits and
// misses) against std::unordered_map<std::string, ...>, the "C"-locale real
// parser against strtod, and composing text in a zvStringBuf.

#include <Support/BenchSupport.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Container/StringMap/zvStringMap.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
    /// Identifier-like keys, as the class registries hold.
    std::vector<std::string> makeKeys(int n, const char* prefix)
    {
        std::vector<std::string> keys;
        keys.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
        {
            // The product wraps in unsigned 32-bit arithmetic and is then cut below 1000003, so
            // consecutive i give scattered numbers: with the prefix zv, 0 gives zvClass0, 1 gives
            // zvClass427799 and 2 gives zvClass901187. The keys are the same on every run, but
            // nothing here checks that no two i share one.
            keys.push_back(std::string(prefix) + "Class" + std::to_string(i * 2654435761u % 1000003u));
        }
        return keys;
    }

    void BM_ZvStringMapLookup(benchmark::State& state)
    {
        const int n = int(state.range(0));
        const std::vector<std::string> keys = makeKeys(n, "zv");
        // Lookups use separate copies, so every hit runs a real string comparison.
        const std::vector<std::string> probes = keys;
        // Declared after keys, so it is destroyed first and the C strings passed to insert() stay
        // valid for the map's whole life.
        zvStringMap<int> map;
        for (int i = 0; i < n; ++i)
            map.insert(keys[size_t(i)].c_str(), i);
        for (auto _ : state)
        {
            // Every probe is a key of the map, so the default of -1 is never added. With 64
            // distinct keys the sum is 0 + 1 + ... + 63 = 2016.
            long sum = 0;
            for (const std::string& k : probes)
                sum += map.getWithDefault(k.c_str(), -1);
            // Without a use of the sum the compiler could drop the lookups as dead work.
            benchmark::DoNotOptimize(sum);
        }
        // One item is one lookup, so the rates compare across map sizes.
        state.SetItemsProcessed(state.iterations() * n);
    }

    void BM_StdUnorderedMapLookup(benchmark::State& state)
    {
        const int n = int(state.range(0));
        const std::vector<std::string> keys = makeKeys(n, "zv");
        const std::vector<std::string> probes = keys;
        std::unordered_map<std::string, int> map;
        for (int i = 0; i < n; ++i)
            map.emplace(keys[size_t(i)], i);
        for (auto _ : state)
        {
            long sum = 0;
            for (const std::string& k : probes)
            {
                // The kit's callers hold C strings: the key is built per lookup.
                const auto it = map.find(std::string(k.c_str()));
                sum += it == map.end() ? -1 : it->second;
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * n);
    }

    // Does the work of BM_StdUnorderedMapLookup(), but find() takes the std::string as it is. The
    // gap between the two is the cost of building a temporary key from the C string on each
    // lookup.
    void BM_StdUnorderedMapLookupStringKeys(benchmark::State& state)
    {
        const int n = int(state.range(0));
        const std::vector<std::string> keys = makeKeys(n, "zv");
        const std::vector<std::string> probes = keys;
        std::unordered_map<std::string, int> map;
        for (int i = 0; i < n; ++i)
            map.emplace(keys[size_t(i)], i);
        for (auto _ : state)
        {
            long sum = 0;
            for (const std::string& k : probes)
            {
                const auto it = map.find(k);
                sum += it == map.end() ? -1 : it->second;
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * n);
    }

    void BM_ZvStringMapMiss(benchmark::State& state)
    {
        const int n = int(state.range(0));
        const std::vector<std::string> keys = makeKeys(n, "zv");
        // The same numbers under another prefix: index 1 is noClass427799 against zvClass427799.
        // The two agree in length and differ in their first character, so no lookup hits and found
        // stays 0.
        const std::vector<std::string> misses = makeKeys(n, "no");
        zvStringMap<int> map;
        for (int i = 0; i < n; ++i)
            map.insert(keys[size_t(i)].c_str(), i);
        for (auto _ : state)
        {
            int found = 0;
            for (const std::string& k : misses)
                found += map.hasKey(k.c_str());
            benchmark::DoNotOptimize(found);
        }
        state.SetItemsProcessed(state.iterations() * n);
    }

    void BM_StdUnorderedMapMiss(benchmark::State& state)
    {
        const int n = int(state.range(0));
        const std::vector<std::string> keys = makeKeys(n, "zv");
        const std::vector<std::string> misses = makeKeys(n, "no");
        std::unordered_map<std::string, int> map;
        for (int i = 0; i < n; ++i)
            map.emplace(keys[size_t(i)], i);
        for (auto _ : state)
        {
            int found = 0;
            for (const std::string& k : misses)
                found += map.count(k) != 0;
            benchmark::DoNotOptimize(found);
        }
        state.SetItemsProcessed(state.iterations() * n);
    }

    // Spreads values from 0 to about 1031 and prints them with six decimals, as std::to_string()
    // does: i = 1 gives 7919 / 97, so 81.639175, and i = 13 wraps to 2947 / 97, so 30.381443. The
    // int product fits for i up to 271181.
    std::vector<std::string> makeReals(int n)
    {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(std::to_string((i * 7919 % 100000) / 97.0));
        return out;
    }

    void BM_ZvStringParseReal(benchmark::State& state)
    {
        const std::vector<std::string> reals = makeReals(1000);
        for (auto _ : state)
        {
            double sum = 0;
            for (const std::string& s : reals)
                sum += zvString::parseReal(s.c_str());
            benchmark::DoNotOptimize(sum);
        }
        // The 1000 has to match the count passed to makeReals(), or the rate per parsed number is
        // wrong.
        state.SetItemsProcessed(state.iterations() * 1000);
    }

    void BM_Strtod(benchmark::State& state)
    {
        const std::vector<std::string> reals = makeReals(1000);
        for (auto _ : state)
        {
            double sum = 0;
            for (const std::string& s : reals)
                sum += std::strtod(s.c_str(), nullptr);
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * 1000);
    }

    void BM_ZvStringBufPathCompose(benchmark::State& state)
    {
        for (auto _ : state)
        {
            // Normalising changes the buffer, so each pass starts from a fresh one and its
            // construction is part of the measured time. The text has a '.' and gains a '..' from
            // the append, which gives pathNormalize() parts to resolve.
            zvStringBuf path("assets\\levels\\.\\town");
            path.pathAppend("..", "harbour", "scene.bin");
            path.pathNormalize();
            benchmark::DoNotOptimize(path.cString());
        }
    }
} // namespace

// Arg() supplies state.range(0), the number of keys.
BENCHMARK(BM_ZvStringMapLookup)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_StdUnorderedMapLookup)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_StdUnorderedMapLookupStringKeys)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_ZvStringMapMiss)->Arg(4096);
BENCHMARK(BM_StdUnorderedMapMiss)->Arg(4096);
BENCHMARK(BM_ZvStringParseReal);
BENCHMARK(BM_Strtod);
BENCHMARK(BM_ZvStringBufPathCompose);

ZV_BENCHMARK_MAIN();
