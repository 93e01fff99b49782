#pragma once

// One operating-system thread: start it with an entry function, an argument,
// a name and a stack size, ask whether it still runs, and join it. The only
// way kit code starts threads of its own.

#include <Common/Base/Types/zvBaseTypes.h>

#include <pthread.h>

class zvThread
{
public:
    enum Status
    {
        THREAD_TERMINATED = 0,
        THREAD_RUNNING = 1,
        THREAD_NOT_STARTED = 2
    };

    typedef zvUint32 (*StartFunction)(void* arg);

    zvThread();
    /// Waits for a started thread to end.
    ~zvThread();

    zvThread(const zvThread&) = delete;
    zvThread& operator=(const zvThread&) = delete;

    /// stackSize 0 takes the system default. On failure no thread is held.
    zvResult startThread(StartFunction func, void* arg, const char* name, zvUint64 stackSize);

    Status getStatus() const;

    /// Waits without time limit and forgets the thread; nothing without one.
    void joinThread();

    ZV_FORCE_INLINE zvUint64 getThreadId() const { return m_threadId; }
    ZV_FORCE_INLINE void* getHandle() const { return m_thread; }

    static zvUint64 getMyThreadId();

    /// Start record shared with the started thread; owned by this object.
    struct StartInfo;

private:
    /// The started thread's record (null: no thread). It carries the
    /// explicit finished flag, so no exit code can be mistaken for "running".
    StartInfo* m_thread;
    zvUint64 m_threadId;
};
