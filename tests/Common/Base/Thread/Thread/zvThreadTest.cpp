/*
 * Takes a thread handle through not started, running, terminated, joined and started again, then
 * covers the joining destructor and failed starts. The threads run gatedEntry, which raises
 * m_started and spins until m_release is set, so a test can look at the running state for as long
 * as it needs. Polling stops after five seconds, so a state that never comes shows up as a failed
 * expectation.
 */
#include <Common/Base/Thread/Thread/zvThread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    struct Gate
    {
        std::atomic<bool> m_started{false};
        std::atomic<bool> m_release{false};
        std::atomic<int> m_runs{0};
        char m_name[16] = {};
    };

    zvUint32 gatedEntry(void* arg)
    {
        Gate* g = static_cast<Gate*>(arg);
        // The name must be stored before m_started is raised. It is a plain array, and the atomic
        // store is what makes it visible to the waiting test.
        pthread_getname_np(pthread_self(), g->m_name, sizeof(g->m_name));
        g->m_started = true;
        while (!g->m_release.load())
        {
            std::this_thread::yield();
        }
        g->m_runs++;
        // The exit code that once read as "still active".
        return 259;
    }

    // Also returns when the deadline passes with the flag still down, so callers must check the
    // state themselves.
    void waitFor(const std::atomic<bool>& flag)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!flag.load() && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::yield();
        }
    }
} // namespace

TEST(zvThread, StatusMovesFromNotStartedToRunningToEnded)
{
    zvThread t;
    EXPECT_EQ(t.getStatus(), zvThread::THREAD_NOT_STARTED);
    Gate g;
    ASSERT_EQ(t.startThread(gatedEntry, &g, "zvTestThreadNameLong", 256 * 1024), ZV_SUCCESS);
    waitFor(g.m_started);
    EXPECT_EQ(t.getStatus(), zvThread::THREAD_RUNNING);
    EXPECT_NE(t.getThreadId(), 0u);
    EXPECT_NE(t.getThreadId(), zvThread::getMyThreadId());
    // Linux keeps 15 characters of a thread name plus the terminator, so the 20 characters given
    // are cut.
    EXPECT_STREQ(g.m_name, "zvTestThreadNam");

    g.m_release = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (t.getStatus() != zvThread::THREAD_TERMINATED && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::yield();
    }
    // Exit code 259 does not keep it "running".
    EXPECT_EQ(t.getStatus(), zvThread::THREAD_TERMINATED);
    t.joinThread();
    EXPECT_EQ(t.getStatus(), zvThread::THREAD_NOT_STARTED);
    // Joining a handle that has no thread must be harmless.
    t.joinThread();

    // A joined handle can start again.
    Gate g2;
    g2.m_release = true;
    ASSERT_EQ(t.startThread(gatedEntry, &g2, "again", 0), ZV_SUCCESS);
    t.joinThread();
    EXPECT_EQ(g2.m_runs.load(), 1);
}

TEST(zvThread, DestructorWaitsForTheThread)
{
    // Lives outside the block because the thread uses it until the destructor has joined.
    Gate g;
    {
        zvThread t;
        ASSERT_EQ(t.startThread(gatedEntry, &g, "dtor", 0), ZV_SUCCESS);
        waitFor(g.m_started);
        std::thread releaser(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                g.m_release = true;
            });
        // Detached, so only the destructor of t can hold up the end of the block. m_runs is 1
        // afterwards only if it waited.
        releaser.detach();
    }
    EXPECT_EQ(g.m_runs.load(), 1);
}

TEST(zvThread, FailedCreationKeepsStatusNotStarted)
{
    zvThread t;
    Gate g;
    // Opened first, so a thread that did start against expectation would end instead of spinning.
    g.m_release = true;
    // A stack far larger than any address space limit.
    EXPECT_EQ(t.startThread(gatedEntry, &g, "huge", zvUint64(1) << 60), ZV_FAILURE);
    EXPECT_EQ(t.getStatus(), zvThread::THREAD_NOT_STARTED);
    EXPECT_EQ(t.startThread(ZV_NULL, &g, "null", 0), ZV_FAILURE);
}
