#pragma once

// A broadphase "parallel for" on plain threads, for the sweep's threaded
// update outside a world step. Shared by the sweep tests and the broadphase
// benchmark.

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zvBpTest
{
    /// Runs piece p on thread p % m_numThreads (thread 0 is the caller), so that where a piece runs is known.
    struct ThreadsParallelFor : public zvpBroadPhaseParallelFor
    {
        void run(Task task, void* context, int numPieces) override
        {
            runs++;
            const int numThreads = numPieces < getNumThreads() ? numPieces : getNumThreads();
            auto work = [=](int first)
            {
                for (int p = first; p < numPieces; p += numThreads)
                {
                    task(context, p);
                }
            };
            std::vector<std::thread> threads;
            for (int t = 1; t < numThreads; t++)
            {
                threads.emplace_back(
                    [=, this]
                    {
                        zvMemoryRouter router;
                        if (m_routed)
                        {
                            zvMemorySystem::getInstance().initThreadRouter(router, "helper", 0);
                            zvMemoryRouter::setThreadRouter(&router);
                        }
                        work(t);
                        if (m_routed)
                        {
                            zvMemoryRouter::setThreadRouter(ZV_NULL);
                            zvMemorySystem::getInstance().quitThreadRouter(router, 0);
                        }
                    });
            }
            work(0);
            for (std::thread& t : threads)
            {
                t.join();
            }
        }
        int getNumThreads() const override { return m_numThreads; }
        std::atomic<int> runs{0};
        int m_numThreads = 3;
        /// Whether each helper has a memory router of its own, as the step's workers have.
        bool m_routed = false;
    };
} // namespace zvBpTest
