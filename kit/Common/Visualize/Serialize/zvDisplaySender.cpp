#include <Common/Visualize/Serialize/zvDisplaySender.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Visualize/Serialize/zvDisplayStepWriter.h>

#include <chrono>

zvDisplaySender::zvDisplaySender() : m_work(false), m_stop(false), m_sleeping(false), m_passing(false), m_running(false)
{
}

zvDisplaySender::~zvDisplaySender()
{
    if (m_running)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_workOrStop.notify_one();
        m_thread.joinThread();
    }
    // A writer someone still holds goes back to sending on its step instead of keeping a freed sender.
    for (zvDisplayStepWriter* writer : m_writers)
        writer->senderGone();
    m_writers.clearAndDeallocate();
}

bool zvDisplaySender::start()
{
    if (!m_running)
        m_running = m_thread.startThread(&zvDisplaySender::threadMain, this, "zvVdbSender", 0).isSuccess();
    return m_running;
}

void zvDisplaySender::attach(zvDisplayStepWriter* writer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_writers.indexOf(writer) < 0)
        m_writers.pushBack(writer);
}

void zvDisplaySender::detach(zvDisplayStepWriter* writer)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const int i = m_writers.indexOf(writer);
    if (i >= 0)
        m_writers.removeAt(i);
    // A pass works on the list it copied at its start.
    m_passDone.wait(lock, [this] { return !m_passing; });
}

void zvDisplaySender::wake()
{
    bool notify;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work = true;
        notify = m_sleeping;
        // Woken once: the flushes of the other clients in the same step need no second wake.
        m_sleeping = false;
    }
    // Only a sleeping thread costs the flush a wake.
    if (notify)
        m_workOrStop.notify_one();
}

zvUint32 zvDisplaySender::threadMain(void* arg)
{
    zvMemoryRouter router;
    zvMemorySystem* memorySystem = zvMemorySystem::getInstancePtr();
    if (memorySystem != ZV_NULL)
    {
        memorySystem->initThreadRouter(router, "zvVdbSender", 0);
        zvMemoryRouter::setThreadRouter(&router);
    }
    static_cast<zvDisplaySender*>(arg)->run();
    if (memorySystem != ZV_NULL)
    {
        zvMemoryRouter::setThreadRouter(ZV_NULL);
        memorySystem->quitThreadRouter(router, 0);
    }
    return 0;
}

void zvDisplaySender::run()
{
    zvArray<zvDisplayStepWriter*> writers;
    bool waiting = false;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        m_sleeping = true;
        if (waiting)
        {
            // A socket was full: look again soon, or at once when more output comes.
            m_workOrStop.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_work || m_stop; });
        }
        else
        {
            m_workOrStop.wait(lock, [this] { return m_work || m_stop; });
        }
        m_sleeping = false;
        if (m_stop)
            break;
        m_work = false;
        writers.clear();
        for (zvDisplayStepWriter* w : m_writers)
            writers.pushBack(w);
        if (writers.getSize() != m_writers.getSize())
        {
            // No room for the copy: try again on the next wake or look.
            waiting = true;
            continue;
        }
        m_passing = true;
        lock.unlock();
        waiting = false;
        for (bool progress = true; progress;)
        {
            progress = false;
            for (zvDisplayStepWriter* w : writers)
            {
                bool moved = false;
                if (w->sendWaiting(moved))
                    waiting = true;
                progress = progress || moved;
            }
            // What a socket took makes room for more: go on while any moved and some wait.
            progress = progress && waiting;
            if (progress)
                waiting = false;
        }
        lock.lock();
        m_passing = false;
        m_passDone.notify_all();
    }
    writers.clearAndDeallocate();
}
