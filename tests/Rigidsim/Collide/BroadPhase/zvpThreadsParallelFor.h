#pragma once

// A broadphase "parallel for" on plain threads, for the sweep's threaded
// update outside a world step. Shared by the sweep tests and the broadphase
// benchmark.

#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zvBpTest
{
    /// Runs every piece but the first on a thread of its own, the first on the caller.
    struct ThreadsParallelFor : public zvpBroadPhaseParallelFor
    {
        void run(Task task, void* context, int numPieces) override
        {
            runs++;
            std::vector<std::thread> threads;
            for (int p = 1; p < numPieces; p++)
            {
                threads.emplace_back([=] { task(context, p); });
            }
            task(context, 0);
            for (std::thread& t : threads)
            {
                t.join();
            }
        }
        int getNumThreads() const override { return 3; }
        std::atomic<int> runs{0};
    };
} // namespace zvBpTest
