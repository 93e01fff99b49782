/*
 * Runs a function on a new POSIX thread through a heap record that both threads share. startThread
 * fills the record, creates the thread and blocks until the trampoline has published its kernel
 * thread id there. getStatus later reads the record's finished flag, and joinThread frees the
 * record once the thread has ended.
 */
#include <Common/Base/Thread/Thread/zvThread.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <limits.h>
#include <new>
#include <sys/syscall.h>
#include <unistd.h>

struct zvThread::StartInfo
{
    pthread_t m_handle;
    StartFunction m_func;
    void* m_arg;
    /// The system keeps at most 15 characters of a thread name.
    char m_name[16];
    std::atomic<zvUint64> m_threadId{0};
    std::atomic<bool> m_finished{false};
};

namespace
{
    void* threadTrampoline(void* p)
    {
        zvThread::StartFunction func;
        void* arg;
        auto* info = static_cast<zvThread::StartInfo*>(p);
        func = info->m_func;
        arg = info->m_arg;
        // Named before startThread returns, so the name is in place when the entry runs.
        if (info->m_name[0] != 0)
        {
            pthread_setname_np(pthread_self(), info->m_name);
        }
        // Sequentially consistent, as the wait's reads: the notify skips its wake call when the
        // library counts no waiter, which only these orders make sure to see.
        info->m_threadId.store(zvThread::getMyThreadId(), std::memory_order_seq_cst);
        info->m_threadId.notify_all();
        func(arg);
        // Pairs with the acquire load in getStatus: whoever sees the thread as terminated also
        // sees what the entry function wrote. The function's return value is dropped.
        info->m_finished.store(true, std::memory_order_release);
        return ZV_NULL;
    }
} // namespace

zvThread::zvThread() : m_thread(ZV_NULL), m_threadId(0) {}

zvThread::~zvThread()
{
    joinThread();
}

zvResult zvThread::startThread(StartFunction func, void* arg, const char* name, zvUint64 stackSize)
{
    // A thread that has finished but was not joined still counts as held, so joinThread must come
    // before another start.
    if (m_thread != ZV_NULL || func == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    StartInfo* info = new (std::nothrow) StartInfo;
    if (info == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    info->m_func = func;
    info->m_arg = arg;
    info->m_name[0] = 0;
    if (name != ZV_NULL)
    {
        std::strncpy(info->m_name, name, sizeof(info->m_name) - 1);
        info->m_name[sizeof(info->m_name) - 1] = 0;
    }

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    bool ok = true;
    if (stackSize != 0)
    {
        // pthread_attr_setstacksize refuses sizes below this minimum, so smaller requests are
        // raised to it.
        zvUint64 size = zvMax2<zvUint64>(stackSize, PTHREAD_STACK_MIN);
        ok = pthread_attr_setstacksize(&attr, size_t(size)) == 0;
    }
    ok = ok && pthread_create(&info->m_handle, &attr, threadTrampoline, info) == 0;
    pthread_attr_destroy(&attr);
    if (!ok)
    {
        delete info;
        return ZV_FAILURE;
    }

    // Sleeps while the id is still 0, which no running thread has as its kernel id.
    info->m_threadId.wait(0, std::memory_order_seq_cst);
    m_thread = info;
    m_threadId = info->m_threadId.load(std::memory_order_acquire);
    return ZV_SUCCESS;
}

zvThread::Status zvThread::getStatus() const
{
    if (m_thread == ZV_NULL)
    {
        return THREAD_NOT_STARTED;
    }
    return m_thread->m_finished.load(std::memory_order_acquire) ? THREAD_TERMINATED : THREAD_RUNNING;
}

void zvThread::joinThread()
{
    if (m_thread != ZV_NULL)
    {
        // The join must come before the delete, because the thread writes its finished flag into
        // the record at the end.
        pthread_join(m_thread->m_handle, ZV_NULL);
        delete m_thread;
        m_thread = ZV_NULL;
    }
}

zvUint64 zvThread::getMyThreadId()
{
    return zvUint64(zvUint32(syscall(SYS_gettid)));
}
