#pragma once

// Benchmarks run with the kit's default memory system and a router on the
// main thread, like a program would.

class zvError;

namespace zvBench
{
    /// Installs the memory system and the main thread's router; safe to call twice.
    void init();

    /// Turns the process-wide access checks on while it lives, as they are in a program that starts the
    /// base system, and counts the reports made meanwhile (a conflict is a report, not a stop).
    class ScopedAccessChecks
    {
    public:
        /// With on false nothing changes: the checks stay as they were.
        explicit ScopedAccessChecks(bool on);
        ~ScopedAccessChecks();
        ScopedAccessChecks(const ScopedAccessChecks&) = delete;
        ScopedAccessChecks& operator=(const ScopedAccessChecks&) = delete;

        int numReports() const { return m_numReports; }
        /// Reports that an object was already marked for write by another thread.
        int numConflicts() const { return m_numConflicts; }

    private:
        static int onReport(const char* text, void* self);

        bool m_owns;
        int m_numReports = 0;
        int m_numConflicts = 0;
        zvError* m_previousError = nullptr;
    };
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
