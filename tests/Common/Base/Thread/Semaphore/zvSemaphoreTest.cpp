#include <Common/Base/Thread/Semaphore/zvSemaphore.h>

#include "../zvWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(zvSemaphore, FirstAcquireBlocksUntilReleased)
{
    zvSemaphore sem(0, 1000);
    std::atomic<bool> through{false};
    std::thread t(
        [&]
        {
            sem.acquire();
            through = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(through.load());
    sem.release(1);
    t.join();
    EXPECT_TRUE(through.load());
}

TEST(zvSemaphore, ReleaseOfNLetsExactlyNThrough)
{
    zvSemaphore sem(0, 1000);
    std::atomic<int> through{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; i++)
    {
        threads.emplace_back(
            [&]
            {
                sem.acquire();
                through++;
            });
    }
    zvSemaphore::release(&sem, 3);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (through.load() < 3 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(through.load(), 3);
    sem.release(1);
    for (auto& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(through.load(), 4);
}

TEST(zvSemaphore, ReleaseBeyondMaximumAddsNothing)
{
    zvSemaphore sem(0, 2);
    sem.release(3); // past the maximum from empty
    sem.release(2);
    sem.release(1); // past the maximum when full
    sem.release(2);
    // Exactly the maximum passes at once; were any release above counted, a third would too.
    sem.acquire();
    sem.acquire();
    std::atomic<bool> third{false};
    std::thread t(
        [&]
        {
            sem.acquire();
            third = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(third.load()) << "a release past the maximum was counted";
    sem.release(1);
    t.join();
    EXPECT_TRUE(third.load());
}

TEST(zvSemaphore, EachReleaseReachesAWaiterWhetherSpinningOrBlocked)
{
    // Waiters are caught spinning, just giving up the spin, or blocked: the
    // pause before each release varies around the spin time, which follows
    // the waits, so the pause is taken from the spin time of the moment.
    // Every single release must let one waiter through on its own.
    zvSemaphore sem(0, 1000);
    constexpr int THREADS = 4, PER_THREAD = 150;
    std::atomic<int> through{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; i++)
    {
        threads.emplace_back(
            [&]
            {
                for (int k = 0; k < PER_THREAD; k++)
                {
                    sem.acquire();
                    through++;
                }
            });
    }
    // Tenths of the spin time; a sleep would overshoot the short ones.
    const int pauseTenths[] = {0, 1, 8, 12, 60};
    int lost = 0;
    for (int i = 0; i < THREADS * PER_THREAD; i++)
    {
        const auto pause = std::chrono::nanoseconds(sem.getSpinNanoseconds() * pauseTenths[i % 5] / 10);
        const auto until = std::chrono::steady_clock::now() + pause;
        while (std::chrono::steady_clock::now() < until)
        {
        }
        sem.release(1);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (through.load() < i + 1 && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::yield();
        }
        if (through.load() < i + 1)
        {
            lost++;
            break;
        }
    }
    EXPECT_EQ(lost, 0) << "a release reached no waiter";
    sem.release(THREADS * PER_THREAD - through.load());
    for (auto& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(through.load(), THREADS * PER_THREAD);
}

TEST(zvSemaphore, OneReleaseReachesEveryBlockedWaiter)
{
    // The waiters are blocked, long past their spin, when one release of
    // their whole number comes: each must get through. A count nobody takes
    // fails the test after a bounded wait, and the waiters are left behind
    // with the semaphore, which is on the heap for them.
    struct Shared
    {
        zvSemaphore m_semaphore{0, 1000};
        std::atomic<int> m_through{0};
    };
    constexpr int ROUNDS = 8;
    for (int waiters : {2, 5, 11})
    {
        Shared* shared = new Shared;
        std::vector<std::thread> threads;
        for (int i = 0; i < waiters; i++)
        {
            threads.emplace_back(
                [shared]
                {
                    for (int k = 0; k < ROUNDS; k++)
                    {
                        shared->m_semaphore.acquire();
                        shared->m_through++;
                    }
                });
        }
        bool allThrough = true;
        for (int round = 1; round <= ROUNDS && allThrough; round++)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            shared->m_semaphore.release(waiters);
            const int expected = round * waiters;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (shared->m_through.load() < expected && std::chrono::steady_clock::now() < deadline)
            {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            allThrough = shared->m_through.load() == expected;
        }
        if (!allThrough)
        {
            ADD_FAILURE() << waiters << " waiters: a released count woke nobody";
            for (std::thread& t : threads)
            {
                t.detach();
            }
            return;
        }
        for (std::thread& t : threads)
        {
            t.join();
        }
        delete shared;
    }
}

// Waiters ask for the count, and the release comes after a pause swept from none to past the spin
// and the look after it, round after round, so that it lands while a waiter spins, takes the step
// from spinner to sleeper, is between its last look and its block, or is blocked; one count at a
// time or all at once. Every release must reach a waiter: one that is lost leaves a waiter blocked
// for good and the watchdog fails the test.
TEST(zvSemaphore, ReleasesAroundTheEndOfTheSpinAreNeverLost)
{
    zvTest::runWatched(
        120, "zvSemaphore.ReleasesAroundTheEndOfTheSpinAreNeverLost",
        [](zvTest::WatchedProgress& progress)
        {
            constexpr int ROUNDS = 3000;
            for (const int waiters : {1, 3})
            {
                progress.m_what = waiters == 1 ? "one waiter" : "three waiters";
                zvSemaphore sem(0, 1000);
                std::atomic<int> asked{0};
                std::atomic<int> through{0};
                std::atomic<bool> stop{false};
                std::vector<std::thread> threads;
                for (int i = 0; i < waiters; i++)
                {
                    threads.emplace_back(
                        [&]
                        {
                            while (!stop.load())
                            {
                                asked++;
                                sem.acquire();
                                through++;
                            }
                        });
                }
                // A round starts once every waiter has asked again.
                const auto allAsked = [&](int round)
                {
                    while (asked.load() < (round + 1) * waiters)
                    {
                        std::this_thread::yield();
                    }
                };
                for (int round = 0; round < ROUNDS; round++)
                {
                    progress.m_round = round;
                    allAsked(round);
                    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(round * 7 % 90);
                    while (std::chrono::steady_clock::now() < until)
                    {
                    }
                    if (round % 2 == 0)
                    {
                        sem.release(waiters);
                    }
                    else
                    {
                        for (int i = 0; i < waiters; i++)
                        {
                            sem.release(1);
                        }
                    }
                    while (through.load() < (round + 1) * waiters)
                    {
                        std::this_thread::yield();
                    }
                }
                allAsked(ROUNDS);
                stop = true;
                sem.release(waiters);
                for (std::thread& t : threads)
                {
                    t.join();
                }
                EXPECT_EQ(through.load(), (ROUNDS + 1) * waiters);
            }
        });
}
