// Start-up registration of a Base-only module: the first registerModule call
// (links every node, fills the type-info tables), a repeated call (each step
// finds its work done), and the registry fill into fresh registries.

#include <Support/BenchSupport.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>

#include <benchmark/benchmark.h>

static void BM_FirstRegistration(benchmark::State& state)
{
    for (auto _ : state)
    {
        zvModuleRegistration::registerModule();
    }
}
BENCHMARK(BM_FirstRegistration)->Iterations(1);

static void BM_RepeatedRegistration(benchmark::State& state)
{
    zvModuleRegistration::registerModule();
    for (auto _ : state)
    {
        zvModuleRegistration::registerModule();
    }
}
BENCHMARK(BM_RepeatedRegistration)->MinTime(0.05);

static void BM_RegistryFill(benchmark::State& state)
{
    zvModuleRegistration::registerModule();
    int classes = 0;
    for (auto _ : state)
    {
        zvDefaultClassNameRegistry* names = new zvDefaultClassNameRegistry();
        zvTypeInfoRegistry* typeInfos = new zvTypeInfoRegistry();
        zvVtableClassRegistry* vtables = new zvVtableClassRegistry();
        zvStaticRegistration::fillRegistries(names, typeInfos, vtables);
        classes = names->getNumRegistered();
        benchmark::DoNotOptimize(vtables->getNumRegistered());
        vtables->removeReference();
        typeInfos->removeReference();
        names->removeReference();
    }
    state.counters["classes"] = classes;
}
BENCHMARK(BM_RegistryFill)->MinTime(0.05);

ZV_BENCHMARK_MAIN();
