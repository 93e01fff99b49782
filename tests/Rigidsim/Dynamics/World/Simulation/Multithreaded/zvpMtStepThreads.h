#pragma once

// What steps a multithreaded world on n threads: a job queue of n threads
// and a thread pool of the n - 1 workers besides the calling thread. Shared
// by the whole-step tests and the multithreaded world benchmark.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

namespace zvTest
{
    /// Default settings but the multithreaded simulation and the given smallest island size.
    inline zvpWorldCinfo mtCinfo(zvUint32 minDesiredIslandSize = 64)
    {
        zvModuleRegistration::registerModule();
        zvpWorldCinfo c;
        c.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
        c.m_minDesiredIslandSize = minDesiredIslandSize;
        return c;
    }

    class MtStepThreads
    {
    public:
        explicit MtStepThreads(int n) : m_queue(cinfo(n))
        {
            if (n > 1)
            {
                zvCpuThreadPoolCinfo info;
                info.m_numThreads = n - 1;
                m_pool = new zvCpuThreadPool(info);
            }
        }
        ~MtStepThreads()
        {
            if (m_pool != ZV_NULL)
                m_pool->removeReference();
        }
        MtStepThreads(const MtStepThreads&) = delete;
        MtStepThreads& operator=(const MtStepThreads&) = delete;

        /// One step of an unmarked world.
        zvpStepResult step(zvpWorld* world, zvReal deltaTime = 1.0f / 60.0f)
        {
            return world->stepMultithreaded(&m_queue, m_pool, deltaTime);
        }

        zvJobQueue m_queue;
        zvThreadPool* m_pool = ZV_NULL;

    private:
        static zvJobQueueCinfo cinfo(int n)
        {
            zvJobQueueCinfo c;
            c.m_jobQueueHwSetup.m_numCpuThreads = n;
            return c;
        }
    };
} // namespace zvTest
