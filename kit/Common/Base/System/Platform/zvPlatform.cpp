/*
 * Implements the platform layer on Linux and POSIX calls: debugger detection, fatal stops, a
 * nanosecond clock, thread ids and thread-local slots. The debugger answer and each thread's id
 * are cached after the first query. Thread slots are pthread keys carried as 32-bit indices, with
 * INVALID_THREAD_SLOT standing for a failed allocation.
 */
#include <Common/Base/System/Platform/zvPlatform.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(sizeof(pthread_key_t) <= sizeof(zvUint32), "thread slots are 32-bit indices");

namespace
{
    bool probeTracer()
    {
        // Read with plain system calls: this runs in failure paths and must not allocate.
        const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
        {
            return false;
        }
        char buf[4096];
        int len = 0;
        // One byte stays free for the terminator, and the loop is needed because read may return
        // less than asked.
        while (len < int(sizeof(buf)) - 1)
        {
            const ssize_t n = read(fd, buf + len, sizeof(buf) - 1 - len);
            if (n <= 0)
            {
                break;
            }
            len += int(n);
        }
        close(fd);
        buf[len] = 0;
        const char* tracer = std::strstr(buf, "TracerPid:");
        if (!tracer)
        {
            return false;
        }
        // Skips the 10 characters of "TracerPid:". After the blanks, "0" means no tracer, while a
        // process id such as 4312 starts with 1 to 9.
        tracer += 10;
        while (*tracer == ' ' || *tracer == '\t')
        {
            ++tracer;
        }
        return *tracer >= '1' && *tracer <= '9';
    }
} // namespace

bool zvPlatform::isDebuggerAttached()
{
    // Probed once: a stream of failing asserts would otherwise spend its time
    // re-reading the status file. Two threads racing here both probe and agree.
    static std::atomic<int> s_attached{-1};
    int attached = s_attached.load(std::memory_order_relaxed);
    if (attached < 0)
    {
        attached = probeTracer() ? 1 : 0;
        s_attached.store(attached, std::memory_order_relaxed);
    }
    return attached != 0;
}

void zvPlatform::debugBreak()
{
    // Without a debugger the default action of SIGTRAP would end the process.
    if (isDebuggerAttached())
    {
        std::raise(SIGTRAP);
    }
}

void zvPlatform::breakpointTrap(const char* why)
{
    std::fprintf(stderr, "Breakpoint trap: %s\n", why ? why : "");
    std::fflush(stderr);
    std::abort();
}

void zvPlatform::debugOutput(const char* text)
{
    if (text)
    {
        std::fputs(text, stderr);
    }
}

zvUint64 zvPlatform::getHighResCounter()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
    return zvUint64(ts.tv_sec) * 1000000000ull + zvUint64(ts.tv_nsec);
}

zvUint64 zvPlatform::getHighResFrequency()
{
    return 1000000000ull;
}

int zvPlatform::getNumHardwareThreads()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

zvUint32 zvPlatform::getCurrentThreadId()
{
    static thread_local zvUint32 s_id = 0;
    // Zero marks an id not fetched yet, so the system call is made on a thread's first query and
    // skipped afterwards.
    if (ZV_UNLIKELY(s_id == 0))
    {
        s_id = zvUint32(syscall(SYS_gettid));
    }
    return s_id;
}

zvUint32 zvPlatform::allocThreadSlot()
{
    pthread_key_t key;
    // No destructor is registered, so a value still set when its thread ends is not freed by the
    // slot.
    if (pthread_key_create(&key, ZV_NULL) != 0)
    {
        return INVALID_THREAD_SLOT;
    }
    return zvUint32(key);
}

bool zvPlatform::freeThreadSlot(zvUint32 slot)
{
    return slot != INVALID_THREAD_SLOT && pthread_key_delete(pthread_key_t(slot)) == 0;
}

void* zvPlatform::getThreadSlot(zvUint32 slot)
{
    return pthread_getspecific(pthread_key_t(slot));
}

bool zvPlatform::setThreadSlot(zvUint32 slot, void* value)
{
    return slot != INVALID_THREAD_SLOT && pthread_setspecific(pthread_key_t(slot), value) == 0;
}
