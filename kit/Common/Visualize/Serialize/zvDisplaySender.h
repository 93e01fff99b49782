#pragma once

// The thread of a visual-debugger server that hands its network clients'
// output to their sockets, so that the step only appends each client's
// batch to that client's queue and goes on. One thread serves every attached
// step writer: woken by a flush, it offers each writer's queue to its socket
// (which takes what it can at once, never waiting), and while some queue
// still waits for a full socket it looks again every millisecond.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Thread/Thread/zvThread.h>

#include <condition_variable>
#include <mutex>

class zvDisplayStepWriter;

class zvDisplaySender
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvDisplaySender)

    zvDisplaySender();
    /// Stops and joins the thread; every writer must have been detached.
    ~zvDisplaySender();

    zvDisplaySender(const zvDisplaySender&) = delete;
    zvDisplaySender& operator=(const zvDisplaySender&) = delete;

    /// Starts the thread; false when it could not start (the writers then send on the step).
    bool start();
    ZV_FORCE_INLINE bool isRunning() const { return m_running; }

    void attach(zvDisplayStepWriter* writer);
    /// Once it returns the thread no longer touches the writer.
    void detach(zvDisplayStepWriter* writer);
    /// Output waits: the thread runs a pass soon.
    void wake();

private:
    static zvUint32 threadMain(void* arg);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_workOrStop;
    std::condition_variable m_passDone;
    /// Attached writers; changed on the server's thread under m_mutex.
    zvArray<zvDisplayStepWriter*> m_writers;
    bool m_work;
    bool m_stop;
    bool m_sleeping;
    /// The thread is inside a pass over a copy of m_writers.
    bool m_passing;
    bool m_running;
    zvThread m_thread;
};
