// Stack allocator against malloc/free: blocks taken and given back in stack
// order, as per-step scratch memory is.

#include <Support/BenchSupport.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    // Blocks held at once. At the largest size below, 8192 bytes, a round needs 65536 bytes of
    // stack memory.
    constexpr int BLOCKS_PER_ROUND = 8;

    // The allocator is looked up once before timing, so a round measures allocation and release
    // alone.
    void BM_LifoStackOrder(benchmark::State& state)
    {
        const int size = int(state.range(0));
        zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
        void* blocks[BLOCKS_PER_ROUND];
        for (auto _ : state)
        {
            for (int i = 0; i < BLOCKS_PER_ROUND; ++i)
            {
                blocks[i] = stack.allocateBlock(size);
                benchmark::DoNotOptimize(blocks[i]);
            }
            // A stack allocator needs the newest block back first, and with the size it was
            // allocated with.
            for (int i = BLOCKS_PER_ROUND - 1; i >= 0; --i)
                stack.freeBlock(blocks[i], size);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * BLOCKS_PER_ROUND);
    }

    // free() takes blocks in whatever order; the reverse order is kept so both benchmarks follow
    // the same pattern.
    void BM_MallocStackOrder(benchmark::State& state)
    {
        const size_t size = size_t(state.range(0));
        void* blocks[BLOCKS_PER_ROUND];
        for (auto _ : state)
        {
            for (int i = 0; i < BLOCKS_PER_ROUND; ++i)
            {
                blocks[i] = std::malloc(size);
                benchmark::DoNotOptimize(blocks[i]);
            }
            for (int i = BLOCKS_PER_ROUND - 1; i >= 0; --i)
                std::free(blocks[i]);
            benchmark::ClobberMemory();
        }
        // One item is an allocation together with its release.
        state.SetItemsProcessed(state.iterations() * BLOCKS_PER_ROUND);
    }
}

// Both benchmarks need the same list of sizes for their rows to be comparable.
BENCHMARK(BM_LifoStackOrder)->Arg(16)->Arg(256)->Arg(2048)->Arg(8192);
BENCHMARK(BM_MallocStackOrder)->Arg(16)->Arg(256)->Arg(2048)->Arg(8192);

ZV_BENCHMARK_MAIN();
