// Start-up registration of a module that links every kit library: the first
// registerModule (every unit runs and links its records), a repeated one
// (every step finds its work done), and the registry fill from the module's
// static lists. No peer: registration is this kit's own start-up step.

#include <Support/BenchSupport.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    // The first call can be timed once per process only.
    void BM_RegisterModuleFirst(benchmark::State& state)
    {
        static bool done = false;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            if (!done)
            {
                zvModuleRegistration::registerModule();
                done = true;
            }
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        }
    }
    BENCHMARK(BM_RegisterModuleFirst)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

    void BM_RegisterModuleRepeated(benchmark::State& state)
    {
        zvModuleRegistration::registerModule();
        for (auto _ : state)
        {
            zvModuleRegistration::registerModule();
        }
    }
    BENCHMARK(BM_RegisterModuleRepeated)->Unit(benchmark::kMicrosecond);

    void BM_FillRegistries(benchmark::State& state)
    {
        zvModuleRegistration::registerModule();
        int classes = 0;
        for (const zvClass* const* k = zvStaticRegistration::getStaticClassList(); *k; ++k)
        {
            ++classes;
        }
        for (auto _ : state)
        {
            zvVtableClassRegistry vtables;
            zvTypeInfoRegistry typeInfos;
            zvDynamicClassNameRegistry classNames("zv_2014.1.0-r1");
            zvStaticRegistration::fillRegistries(&classNames, &typeInfos, &vtables);
            benchmark::DoNotOptimize(&classNames);
        }
        state.counters["classes"] = classes;
    }
    BENCHMARK(BM_FillRegistries)->Unit(benchmark::kMicrosecond);
} // namespace

ZV_BENCHMARK_MAIN();
