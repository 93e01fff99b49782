#pragma once

// Watches a test body that could hang (a lost wake-up leaves a thread blocked for good) from a
// thread of its own. A thread stuck in a wait cannot be taken back, so a body not done in time ends
// the test program with a message naming what it was doing, rather than leaving the test to the
// runner's time-out. The body runs on the calling thread, with its memory router.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace zvTest
{
    /// What a watched body is at, for the message if it hangs: a label and a round.
    struct WatchedProgress
    {
        std::atomic<const char*> m_what{""};
        std::atomic<int> m_round{0};
    };

    /// Calls body(progress); aborts with a message if it has not returned within the seconds given.
    template <typename Body> void runWatched(int seconds, const char* name, Body body)
    {
        WatchedProgress progress;
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        std::thread watchdog(
            [&]
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (!changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; }))
                {
                    std::fprintf(stderr, "%s: still not done after %d s, hung at %s, round %d\n", name, seconds,
                                 progress.m_what.load(), progress.m_round.load());
                    std::fflush(stderr);
                    std::abort();
                }
            });
        body(progress);
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        changed.notify_one();
        watchdog.join();
    }
} // namespace zvTest
