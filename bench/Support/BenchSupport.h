#pragma once

// Benchmarks run with the kit's default memory system and a router on the
// main thread, like a program would.

namespace zvBench
{
    /// Installs the memory system and the main thread's router; safe to call twice.
    void init();
}

/// Use in place of BENCHMARK_MAIN().
#define ZV_BENCHMARK_MAIN()                                                       \
    int main(int argc, char** argv)                                               \
    {                                                                             \
        zvBench::init();                                                          \
        ::benchmark::Initialize(&argc, argv);                                     \
        if (::benchmark::ReportUnrecognizedArguments(argc, argv))                 \
            return 1;                                                             \
        ::benchmark::RunSpecifiedBenchmarks();                                    \
        ::benchmark::Shutdown();                                                  \
        return 0;                                                                 \
    }
