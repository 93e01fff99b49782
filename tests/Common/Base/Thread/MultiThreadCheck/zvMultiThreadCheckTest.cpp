/*
 * Drives zvMultiThreadCheck through marking, access checks, unmarking, swapping and disabling, on
 * one thread and on several racing ones. The fixture brings up the global stack tree that write
 * marks store their call stacks in, and tears it down after each test if it was the one to start
 * it. A test opens a message capture, puts marks on local checks, then compares the captured
 * report identifiers and the state left in the check. Threads are joined, or met at a barrier,
 * before that state is read. The last test runs outside the fixture, because it needs the global
 * state to be down.
 */
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Platform/zvPlatform.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    // Runs its tests with the global state active, whether the fixture started it or found it
    // running. Tests that need it inactive cannot use this fixture.
    class zvMultiThreadCheckTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Remembers who started the global state. If it was already active, the fixture
            // neither starts it again nor quits it, so whoever owns it keeps it for later tests.
            m_ownsGlobal = !zvMultiThreadCheck::isGlobalActive();
            if (m_ownsGlobal)
            {
                zvMultiThreadCheck::globalInit(&zvMemoryRouter::getInstance().heap());
            }
        }

        void TearDown() override
        {
            // The tree is inspected before globalQuit, while its nodes still exist. When somebody
            // else owns the global state the count check is skipped too, since that tree can hold
            // stacks from outside this test.
            if (m_ownsGlobal)
            {
                // The tree keeps one stack per marking site, not one per mark.
                const zvStackTracer::CallTree* tree = zvMultiThreadCheck::getStackTree();
                for (int id = 0; id < tree->getNumNodes(); ++id)
                {
                    // Ids run up to the node count, but an id in that range need not be in use, so
                    // it is tested before its node is read.
                    if (tree->isValidId(id))
                    {
                        EXPECT_LE(tree->getNode(id).m_usageCount, 1) << "a write mark stored its stack again";
                    }
                }
                zvMultiThreadCheck::globalQuit();
            }
        }

        // Runs f on a new thread and returns after it has finished. The join is what allows f and
        // the lambdas passed in to capture the caller's locals by reference, and lets the caller
        // read the results without further locking.
        static void onOtherThread(const std::function<void()>& f)
        {
            std::thread t([&] {
                // Declared before f runs and destroyed after it, so the thread's router covers
                // everything f does.
                zvTest::ScopedThreadRouter router("other");
                f();
            });
            t.join();
        }

        // True when SetUp started the global state, which obliges TearDown to quit it.
        bool m_ownsGlobal = false;
    };
}

TEST_F(zvMultiThreadCheckTest, NestedRecursiveReadMarks)
{
    zvTest::MessageCapture cap;
    zvMultiThreadCheck check;
    EXPECT_EQ(zvMultiThreadCheck::UNMARKED, check.getThreadId());
    check.markForRead(zvMultiThreadCheck::RECURSIVE);
    check.markForRead(zvMultiThreadCheck::RECURSIVE);
    // A read mark records the shared value MARKED_RO instead of a thread id, which is what lets
    // several threads hold read marks together. Nesting shows up in the count alone.
    EXPECT_EQ(zvMultiThreadCheck::MARKED_RO, check.getThreadId());
    EXPECT_EQ(2, check.getMarkCount());
    check.accessCheck(zvMultiThreadCheck::ACCESS_RO);
    check.unmarkForRead();
    check.unmarkForRead();
    EXPECT_EQ(zvMultiThreadCheck::UNMARKED, check.getThreadId());
    EXPECT_EQ(0, check.getMarkCount());
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST_F(zvMultiThreadCheckTest, NestedWriteMarksStoreTheStackOnceAndReleaseItOnce)
{
    zvTest::MessageCapture cap;
    const zvStackTracer::CallTree* tree = zvMultiThreadCheck::getStackTree();
    zvMultiThreadCheck check;
    check.markForWrite();
    // Kept for comparison: the nested marks below must leave this same id in place.
    const int stackId = check.getStackTraceId();
    ASSERT_GE(stackId, 0);
    EXPECT_EQ(zvPlatform::getCurrentThreadId(), check.getThreadId());
    EXPECT_TRUE(check.isMarkedForWrite());

    check.markForWrite();
    check.markForRead(zvMultiThreadCheck::RECURSIVE);
    EXPECT_EQ(3, check.getMarkCount());
    // One bit per mark, newest in the lowest: 1 for write, 0 for read. Write gives 1, the second
    // write 11, the read 110, which is 0x6.
    EXPECT_EQ(0x6, check.getMarkBits());
    EXPECT_EQ(stackId, check.getStackTraceId());
    // Unmarks go in reverse order of the marks, because each is checked against the newest bit.
    // After this one the bits are back to 11 and the write unmark matches.
    check.unmarkForRead();
    check.unmarkForWrite();
    // Still held: the stored stack must survive the inner unmark.
    EXPECT_EQ(stackId, check.getStackTraceId());
    EXPECT_GT(tree->getCallStackSize(stackId), 0);
    // Two write marks were made, yet the count is 1: the nested one did not store the stack a
    // second time.
    EXPECT_EQ(1, tree->getNode(stackId).m_usageCount);

    check.unmarkForWrite();
    EXPECT_EQ(zvMultiThreadCheck::UNMARKED, check.getThreadId());
    // The last unmark drops the check's reference to its stack; -1 means that none is held.
    EXPECT_EQ(-1, check.getStackTraceId());
    EXPECT_EQ(0, check.getMarkCount());
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

// Here the checks themselves are not contended, but the shared stack tree is: up to four threads
// can mark different checks at the same moment and store the same stack.
TEST_F(zvMultiThreadCheckTest, ThreadsTakingChecksInTurnShareOneStackPerSiteAndReportNothing)
{
    zvTest::MessageCapture cap;
    // Each thread marks every check in turn, starting at its own: at any moment a check has one holder at
    // most (the section's turn below), and every mark runs through the same site.
    constexpr int NUM_THREADS = 4;
    constexpr int NUM_ROUNDS = 2000;
    zvMultiThreadCheck checks[NUM_THREADS];
    std::atomic<int> stackIds[NUM_THREADS];
    std::mutex turns[NUM_THREADS];
    std::vector<std::thread> threads;
    for (int t = 0; t < NUM_THREADS; ++t)
    {
        // Differs from both a real id (0 or more) and the -1 of a check without a stack, so a slot
        // that no thread wrote would be recognisable.
        stackIds[t] = -2;
        threads.emplace_back([&, t] {
            zvTest::ScopedThreadRouter router("marker");
            for (int round = 0; round < NUM_ROUNDS; ++round)
            {
                // Thread 3 in round 2 takes check (3 + 2) % 4 = 1. Over 2000 rounds each thread
                // visits each check 500 times.
                const int k = (t + round) % NUM_THREADS;
                // Held to the end of the loop body, so the unmark is finished before the next
                // thread can mark this check.
                std::lock_guard<std::mutex> turn(turns[k]);
                checks[k].markForWrite();
                EXPECT_TRUE(checks[k].isMarkedForWrite());
                checks[k].accessCheck(zvMultiThreadCheck::ACCESS_RW);
                // Read while the mark is held, because the unmark that follows sets the id back to
                // -1.
                stackIds[k] = checks[k].getStackTraceId();
                checks[k].unmarkForWrite();
            }
        });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    const zvStackTracer::CallTree* tree = zvMultiThreadCheck::getStackTree();
    ASSERT_GE(stackIds[0].load(), 0);
    for (int k = 0; k < NUM_THREADS; ++k)
    {
        EXPECT_EQ(stackIds[0].load(), stackIds[k].load());
        EXPECT_EQ(zvMultiThreadCheck::UNMARKED, checks[k].getThreadId());
        EXPECT_EQ(0, checks[k].getMarkCount());
    }
    // 4 threads times 2000 rounds make 8000 marks, all from one call site, and the tree still
    // counts a single use of that stack.
    EXPECT_EQ(1, tree->getNode(stackIds[0]).m_usageCount);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST_F(zvMultiThreadCheckTest, ReadersSharingAMarkNeverSeeItUnmarked)
{
    zvTest::MessageCapture cap;
    // The last reader's unmark races with readers joining: none of them may find the check unmarked.
    constexpr int NUM_THREADS = 6;
    constexpr int NUM_ROUNDS = 20000;
    zvMultiThreadCheck check;
    std::vector<std::thread> threads;
    for (int t = 0; t < NUM_THREADS; ++t)
    {
        threads.emplace_back([&] {
            zvTest::ScopedThreadRouter router("reader");
            for (int round = 0; round < NUM_ROUNDS; ++round)
            {
                check.markForRead(zvMultiThreadCheck::RECURSIVE);
                // Between its own mark and unmark this thread holds a mark, so the check must be
                // marked here. A report would mean that another reader's unmark had cleared a mark
                // still in use.
                check.accessCheck(zvMultiThreadCheck::ACCESS_RO);
                check.unmarkForRead();
            }
        });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(zvMultiThreadCheck::UNMARKED, check.getThreadId());
    EXPECT_EQ(0, check.getMarkCount());
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST_F(zvMultiThreadCheckTest, WritersInsideAtOnceAlwaysRaiseAReport)
{
    // The checks block nobody: writers race each other's marks and last unmarks. Whenever an independent
    // count finds two inside at once, one of them must have been told, and the check ends unmarked.
    constexpr int NUM_THREADS = 4;
    constexpr int NUM_ROUNDS = 20;
    constexpr int NUM_MARKS = 1000;
    for (int round = 0; round < NUM_ROUNDS; ++round)
    {
        // Capture and check are new in each round, so a report from one round cannot satisfy the
        // expectation of another.
        zvTest::MessageCapture cap;
        zvMultiThreadCheck check;
        std::atomic<int> inside{0};
        std::atomic<int> overlaps{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < NUM_THREADS; ++t)
        {
            threads.emplace_back([&] {
                zvTest::ScopedThreadRouter router("writer");
                for (int i = 0; i < NUM_MARKS; ++i)
                {
                    check.markForWrite();
                    // The counter is raised after marking and lowered before unmarking. A non-zero
                    // old value therefore proves that another writer's mark is held right now, not
                    // merely that two calls came close together.
                    if (inside.fetch_add(1) != 0)
                    {
                        overlaps.fetch_add(1);
                    }
                    inside.fetch_sub(1);
                    check.unmarkForWrite();
                }
            });
        }
        for (std::thread& t : threads)
        {
            t.join();
        }
        // The implication runs one way. Two marks may overlap without the counter noticing, so
        // reports in a round without counted overlaps are not an error, and a round without
        // overlaps demands nothing.
        if (overlaps.load() > 0)
        {
            EXPECT_GT(cap.countId(0xF02132D3), 0) << "round " << round << ": " << overlaps.load() << " overlaps";
        }
        // This is the identifier for an unbalanced unmark. Each writer pairs its own marks and
        // unmarks, so even racing ones must not lose a count and make a later unmark look surplus.
        EXPECT_FALSE(cap.hasId(0xF043D534)) << cap.text();
        EXPECT_EQ(0, check.getMarkCount());
        EXPECT_EQ(zvMultiThreadCheck::UNMARKED, check.getThreadId());
    }
}

TEST_F(zvMultiThreadCheckTest, RacingUnbalancedUnmarksAreReportedAndKeepTheChecksOn)
{
    // One read mark, then every thread unmarks it at once: the count must stop at zero, never wrap into the
    // bit that turns the checks off, and each extra unmark is reported.
    constexpr int NUM_THREADS = 4;
    constexpr int NUM_ROUNDS = 300;
    zvTest::MessageCapture cap;
    zvMultiThreadCheck check;
    // Four unmarking threads plus the test thread. Each round passes the barrier twice: first to
    // release the unmarks together once the mark is placed, then to let the test thread look at
    // the result while the others wait.
    std::barrier sync(NUM_THREADS + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < NUM_THREADS; ++t)
    {
        threads.emplace_back([&] {
            zvTest::ScopedThreadRouter router("reader");
            for (int round = 0; round < NUM_ROUNDS; ++round)
            {
                sync.arrive_and_wait();
                check.unmarkForRead();
                sync.arrive_and_wait();
            }
        });
    }
    for (int round = 0; round < NUM_ROUNDS; ++round)
    {
        check.markForRead(zvMultiThreadCheck::RECURSIVE);
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        ASSERT_EQ(0, check.getMarkCount()) << "round " << round;
        // isMarkedForWrite also answers true while checks are disabled. With no mark left, true
        // here can only come from the count having run into that bit.
        ASSERT_FALSE(check.isMarkedForWrite()) << "round " << round << ": the checks were turned off";
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    // One of the four unmarks in a round matches the mark and three are surplus: 3 * 300 = 900
    // reports.
    EXPECT_EQ((NUM_THREADS - 1) * NUM_ROUNDS, cap.countId(0xF043D534));
    EXPECT_EQ(zvMultiThreadCheck::UNMARKED, check.getThreadId());
}

TEST_F(zvMultiThreadCheckTest, MarkMisuseReportsItsIdentifier)
{
    // One misuse, run on a fresh check, with the report it must raise. The lambdas capture
    // nothing, so they convert to the plain function pointer m_run.
    struct Case
    {
        const char* m_name;
        void (*m_run)(zvMultiThreadCheck&);
        zvUint32 m_id;
        // Needed beside the identifier because several cases share one: 0xF043D534 covers both
        // missing marks and write access to a read mark.
        const char* m_text;
    };
    const Case cases[] = {
        {"read only to recursive",
         [](zvMultiThreadCheck& c) {
             c.markForRead(zvMultiThreadCheck::THIS_OBJECT_ONLY);
             c.markForRead(zvMultiThreadCheck::RECURSIVE);
             EXPECT_EQ(zvMultiThreadCheck::MARKED_RO, c.getThreadId());
             // The refused mark was reported but still counted, so two unmarks are needed to get
             // back to zero.
             c.unmarkForRead();
             c.unmarkForRead();
         },
         0xF032DF30, "You cannot turn a multithread mark from a read only non recursive mark to a recursive mark"},
        {"read then write",
         [](zvMultiThreadCheck& c) {
             c.markForRead(zvMultiThreadCheck::RECURSIVE);
             c.markForWrite();
             // The write mark is counted in spite of its report, so it needs its own unmark, taken
             // before that of the read.
             EXPECT_EQ(2, c.getMarkCount());
             c.unmarkForWrite();
             c.unmarkForRead();
         },
         0xF02DE43E, "You cannot turn a markForRead into a markForWrite"},
        {"unmark read on write",
         [](zvMultiThreadCheck& c) {
             c.markForWrite();
             // No second unmark follows: the mismatched one is reported and still removes the
             // mark, which the loop below confirms by expecting a count of zero.
             c.unmarkForRead();
         },
         0x54006467, "Calling unmark for read on a write mark."},
        {"unmark write on read",
         [](zvMultiThreadCheck& c) {
             c.markForRead(zvMultiThreadCheck::RECURSIVE);
             c.unmarkForWrite();
         },
         0x717C3B1D, "Calling unmark for write on a read mark."},
        {"missing mark for read", [](zvMultiThreadCheck& c) { c.unmarkForRead(); }, 0xF043D534,
         "Unbalanced mark/unmark: Missing markForRead."},
        {"missing mark for write", [](zvMultiThreadCheck& c) { c.unmarkForWrite(); }, 0xF043D534,
         "Unbalanced mark/unmark: Missing markForWrite."},
        {"write access to read mark",
         [](zvMultiThreadCheck& c) {
             c.markForRead(zvMultiThreadCheck::RECURSIVE);
             c.accessCheck(zvMultiThreadCheck::ACCESS_RW);
             c.unmarkForRead();
         },
         0xF043D534, "Requesting a write access to a read only mark."},
        {"access without mark", [](zvMultiThreadCheck& c) { c.accessCheck(zvMultiThreadCheck::ACCESS_RO); },
         0xF02E32E1, "Your object was write marked by a different thread"},
    };
    for (const Case& c : cases)
    {
        zvTest::MessageCapture cap;
        zvMultiThreadCheck check;
        c.m_run(check);
        EXPECT_TRUE(cap.hasId(c.m_id)) << c.m_name << ": " << cap.text();
        EXPECT_TRUE(cap.contains(c.m_text)) << c.m_name << ": " << cap.text();
        // Whatever happened, the record ends balanced or empty.
        EXPECT_EQ(0, check.getMarkCount()) << c.m_name;
        EXPECT_EQ(zvMultiThreadCheck::UNMARKED, check.getThreadId()) << c.m_name;
    }
}

TEST_F(zvMultiThreadCheckTest, MarkByAnotherThreadReportsTheOriginalStack)
{
    zvMultiThreadCheck check;
    check.markForWrite();
    {
        zvTest::MessageCapture cap;
        // The other thread's mark is reported yet recorded on top of the write mark, giving a
        // count of 2. The check does not turn into a read-only one.
        onOtherThread([&] { check.markForRead(zvMultiThreadCheck::RECURSIVE); });
        EXPECT_TRUE(cap.hasId(0xF02132D3)) << cap.text();
        EXPECT_TRUE(cap.contains("Your object is already marked for write by another thread, you have to create a "
                                 "critical section around the zentov object to avoid conflicts\n"
                                 "Stack trace for original mark is:\n"));
        EXPECT_EQ(2, check.getMarkCount());
        EXPECT_NE(zvMultiThreadCheck::MARKED_RO, check.getThreadId());
    }
    {
        zvTest::MessageCapture cap;
        // A fresh capture, so these three reports come from this block. The mark, the access check
        // and the unmark all run on a thread that does not own the check, and isMarkedForWrite
        // tells that thread false.
        onOtherThread([&] {
            check.markForWrite();
            EXPECT_FALSE(check.isMarkedForWrite());
            check.accessCheck(zvMultiThreadCheck::ACCESS_RO);
            check.unmarkForWrite();
        });
        EXPECT_TRUE(cap.hasId(0xF02132D3));
        EXPECT_TRUE(cap.hasId(0xF02E32E1));
        EXPECT_TRUE(cap.hasId(0xF02E32E0));
    }
    zvTest::MessageCapture cap;
    // What remains is this thread's write mark with the other thread's read mark above it. The
    // owner may take off both, newest first, without a report: marks are not tied to the thread
    // that placed them.
    check.unmarkForRead();
    check.unmarkForWrite();
    EXPECT_EQ(zvMultiThreadCheck::UNMARKED, check.getThreadId());
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

namespace
{
    /// The bracketed identifiers of the captured reports, in order.
    std::vector<std::string> reportIds(const zvTest::MessageCapture& cap)
    {
        // Order and repeats are kept, so comparing two such lists also compares how many reports
        // came and in what sequence. The message text and stack traces around the identifiers are
        // left out.
        std::vector<std::string> ids;
        // The regex iterators point into this string, so it has to be a named local that outlives
        // the loop.
        const std::string text = cap.text();
        const std::regex id("\\[0x[0-9A-F]{8}\\]");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it)
        {
            ids.push_back(it->str());
        }
        return ids;
    }
}

TEST_F(zvMultiThreadCheckTest, SwapsEndAndReportAsTheMarkPairsTheyReplace)
{
    // Each swap against its pair (unmark read then mark write, unmark write then mark read) from the same
    // start: the same reports, the same state, and the same report for another thread that then reads.
    using Setup = void (*)(zvMultiThreadCheck&);
    // A starting state and the swap to try from it. m_here runs on the test thread first, then
    // m_onOtherThread on a second one; m_readForWrite selects the direction.
    struct Case
    {
        const char* m_name;
        bool m_readForWrite;
        Setup m_here;
        Setup m_onOtherThread;
    };
    const Setup none = [](zvMultiThreadCheck&) {};
    const Setup read = [](zvMultiThreadCheck& c) { c.markForRead(zvMultiThreadCheck::RECURSIVE); };
    const Setup write = [](zvMultiThreadCheck& c) { c.markForWrite(); };
    const Case cases[] = {
        {"lone read", true, read, none},
        {"two reads", true, [](zvMultiThreadCheck& c) { c.markForRead(); c.markForRead(); }, none},
        {"read of this object only", true,
         [](zvMultiThreadCheck& c) { c.markForRead(zvMultiThreadCheck::THIS_OBJECT_ONLY); }, none},
        {"read inside own write", true, [](zvMultiThreadCheck& c) { c.markForWrite(); c.markForRead(); }, none},
        {"own write", true, write, none},
        {"unmarked", true, none, none},
        {"written by another", true, none, write},
        {"read shared with another", true, read, read},
        {"lone write", false, write, none},
        {"two writes", false, [](zvMultiThreadCheck& c) { c.markForWrite(); c.markForWrite(); }, none},
        {"write inside read", false, [](zvMultiThreadCheck& c) { c.markForRead(); c.markForWrite(); }, none},
        {"read", false, read, none},
        {"unmarked", false, none, none},
        {"written by another", false, none, write},
    };
    const zvUint32 self = zvPlatform::getCurrentThreadId();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_name) + (c.m_readForWrite ? ", read for write" : ", write for read"));
        zvTest::MessageCapture cap;
        zvMultiThreadCheck pair;
        zvMultiThreadCheck swap;
        // Both checks get the identical history, so any later difference comes from swapping
        // instead of unmarking and marking.
        for (zvMultiThreadCheck* check : {&pair, &swap})
        {
            c.m_here(*check);
        }
        onOtherThread([&] {
            c.m_onOtherThread(pair);
            c.m_onOtherThread(swap);
        });
        // Some starting states, such as a write inside a read, raise reports of their own. They
        // are dropped so that only the transition is compared.
        cap.clear();

        if (c.m_readForWrite)
        {
            pair.unmarkForRead();
            pair.markForWrite();
        }
        else
        {
            pair.unmarkForWrite();
            pair.markForRead(zvMultiThreadCheck::RECURSIVE);
        }
        // The state getters cannot show what an outsider would be told, so another thread reads
        // the check and its report joins the list for the pair. The swapped check gets the same
        // probe.
        onOtherThread([&] { pair.accessCheck(zvMultiThreadCheck::ACCESS_RO); });
        const std::vector<std::string> pairIds = reportIds(cap);
        cap.clear();
        c.m_readForWrite ? swap.swapReadForWrite() : swap.swapWriteForRead();
        onOtherThread([&] { swap.accessCheck(zvMultiThreadCheck::ACCESS_RO); });
        EXPECT_EQ(pairIds, reportIds(cap)) << cap.text();

        EXPECT_EQ(pair.getThreadId(), swap.getThreadId());
        EXPECT_EQ(pair.getMarkCount(), swap.getMarkCount());
        EXPECT_EQ(pair.getMarkBits(), swap.getMarkBits());
        // Only whether a stack is held is compared. The two checks are marked from different
        // places in the code, so their stack ids may differ.
        EXPECT_EQ(pair.getStackTraceId() < 0, swap.getStackTraceId() < 0);
    }
    // The plain cases end as the marks say, with no report.
    {
        zvTest::MessageCapture cap;
        zvMultiThreadCheck check;
        check.markForRead(zvMultiThreadCheck::RECURSIVE);
        check.swapReadForWrite();
        EXPECT_EQ(self, check.getThreadId());
        EXPECT_TRUE(check.isMarkedForWrite());
        // A swap replaces the newest bit and does not add one: read 0 becomes write 1, the count
        // stays 1, and swapping back gives 0 again.
        EXPECT_EQ(1, check.getMarkBits());
        EXPECT_GE(check.getStackTraceId(), 0);
        check.swapWriteForRead();
        EXPECT_EQ(zvMultiThreadCheck::MARKED_RO, check.getThreadId());
        EXPECT_EQ(1, check.getMarkCount());
        EXPECT_EQ(0, check.getMarkBits());
        EXPECT_LT(check.getStackTraceId(), 0);
        check.unmarkForRead();
        EXPECT_EQ(zvMultiThreadCheck::UNMARKED, check.getThreadId());
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
    }
}

TEST_F(zvMultiThreadCheckTest, ReadersMeetingASwappedWriteMarkAreReported)
{
    // One thread turns its read mark into a write mark and back, over and over; readers mark and check at the
    // same time. Whenever a reader is inside while the writer is, some report must have been raised, and
    // with the readers gone the writer's turns report nothing.
    constexpr int NUM_READERS = 3;
    constexpr int NUM_TURNS = 20000;
    zvTest::MessageCapture cap;
    zvMultiThreadCheck check;
    std::atomic<bool> writing{false};
    std::atomic<bool> done{false};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < NUM_READERS; ++t)
    {
        readers.emplace_back([&] {
            zvTest::ScopedThreadRouter router("reader");
            while (!done.load())
            {
                check.markForRead(zvMultiThreadCheck::RECURSIVE);
                // The flag is raised after the swap to write and lowered before the swap back. A
                // reader that sees it set holds its read mark while the write mark is in place,
                // whichever of the two came first.
                if (writing.load())
                {
                    overlaps.fetch_add(1);
                }
                check.accessCheck(zvMultiThreadCheck::ACCESS_RO);
                check.unmarkForRead();
            }
        });
    }
    onOtherThread([&] {
        for (int i = 0; i < NUM_TURNS; ++i)
        {
            check.markForRead(zvMultiThreadCheck::RECURSIVE);
            check.swapReadForWrite();
            writing.store(true);
            writing.store(false);
            check.swapWriteForRead();
            check.unmarkForRead();
        }
    });
    // onOtherThread has joined the writer by now, so the readers stayed active for the whole of
    // its run.
    done.store(true);
    for (std::thread& t : readers)
    {
        t.join();
    }
    // Whether a reader catches the flag depends on scheduling, so a run without overlaps passes
    // without asking for a report.
    if (overlaps.load() > 0)
    {
        EXPECT_FALSE(cap.lines().empty()) << overlaps.load() << " overlaps went unreported";
    }

    cap.clear();
    zvMultiThreadCheck alone;
    for (int i = 0; i < 100; ++i)
    {
        alone.markForRead(zvMultiThreadCheck::RECURSIVE);
        alone.swapReadForWrite();
        alone.accessCheck(zvMultiThreadCheck::ACCESS_RW);
        alone.swapWriteForRead();
        alone.accessCheck(zvMultiThreadCheck::ACCESS_RO);
        alone.unmarkForRead();
    }
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    EXPECT_EQ(zvMultiThreadCheck::UNMARKED, alone.getThreadId());
}

TEST_F(zvMultiThreadCheckTest, ReadPassesWithParentTellsWhatTheReadCheckWouldReport)
{
    // Every pairing of a parent's and an object's state, the write marks this thread's: asked here and on
    // another thread, for either thread's id, the answer must be whether that thread's read check reports.
    using Setup = void (*)(zvMultiThreadCheck&);
    // Five states for the object times five for the parent, with and without the parent passed in,
    // make 50 pairings.
    const std::pair<const char*, Setup> states[] = {
        {"unmarked", [](zvMultiThreadCheck&) {}},
        {"read", [](zvMultiThreadCheck& c) { c.markForRead(zvMultiThreadCheck::RECURSIVE); }},
        {"read of itself", [](zvMultiThreadCheck& c) { c.markForRead(zvMultiThreadCheck::THIS_OBJECT_ONLY); }},
        {"written", [](zvMultiThreadCheck& c) { c.markForWrite(); }},
        {"disabled", [](zvMultiThreadCheck& c) { c.disableChecks(); }},
    };
    const zvUint32 self = zvPlatform::getCurrentThreadId();
    for (bool withParent : {true, false})
    {
        for (const auto& parentState : states)
        {
            for (const auto& objectState : states)
            {
                SCOPED_TRACE(std::string(withParent ? parentState.first : "no parent") + " / " + objectState.first);
                zvMultiThreadCheck parentCheck;
                zvMultiThreadCheck object;
                parentState.second(parentCheck);
                objectState.second(object);
                // Without a parent the parentCheck state is still set up but goes unused, so those
                // passes repeat the same five object states.
                const zvMultiThreadCheck* parent = withParent ? &parentCheck : ZV_NULL;
                // Runs the real check under its own capture and tells whether it said anything. It
                // judges the calling thread, so it is called once here and once on the other
                // thread.
                const auto reports = [&] {
                    zvTest::MessageCapture cap;
                    zvMultiThreadCheck::accessCheckWithParent(parent, zvMultiThreadCheck::ACCESS_RO, object,
                                                              zvMultiThreadCheck::ACCESS_RO);
                    return !cap.lines().empty();
                };
                const bool reportsHere = reports();
                bool reportsThere = false;
                zvUint32 other = 0;
                bool askedThere = false;
                onOtherThread([&] {
                    other = zvPlatform::getCurrentThreadId();
                    reportsThere = reports();
                    // Asks about the test thread from a different one: the answer must follow the
                    // id passed in, not the caller.
                    askedThere = zvMultiThreadCheck::readPassesWithParent(parent, object, self);
                });
                EXPECT_EQ(!reportsHere, zvMultiThreadCheck::readPassesWithParent(parent, object, self));
                EXPECT_EQ(!reportsHere, askedThere);
                // That thread has ended, but its id is used as a plain number, so the question can
                // still be asked here.
                EXPECT_EQ(!reportsThere, zvMultiThreadCheck::readPassesWithParent(parent, object, other));
            }
        }
    }
}

TEST_F(zvMultiThreadCheckTest, SeventeenthMarkReportsNesting)
{
    zvTest::MessageCapture cap;
    zvMultiThreadCheck check;
    for (int i = 0; i < 16; ++i)
    {
        check.markForRead(zvMultiThreadCheck::RECURSIVE);
    }
    EXPECT_TRUE(cap.lines().empty());
    // Sixteen nested marks are silent and the seventeenth is reported. It is counted all the same,
    // so seventeen unmarks are needed below.
    check.markForRead(zvMultiThreadCheck::RECURSIVE);
    EXPECT_TRUE(cap.hasId(0x63280484));
    EXPECT_TRUE(cap.contains(
        "m_markCount <= maxDepth\nMark nesting too deep. Marks can only be nested up to a maximum depth of 16"));
    EXPECT_EQ(17, check.getMarkCount());
    for (int i = 0; i < 17; ++i)
    {
        check.unmarkForRead();
    }

    // Write marks have the same depth limit under a different identifier, so the capture need not
    // be cleared in between.
    zvMultiThreadCheck writer;
    for (int i = 0; i < 17; ++i)
    {
        writer.markForWrite();
    }
    EXPECT_TRUE(cap.hasId(0x54479D9C));
    for (int i = 0; i < 17; ++i)
    {
        writer.unmarkForWrite();
    }
    EXPECT_EQ(zvMultiThreadCheck::UNMARKED, writer.getThreadId());
}

TEST_F(zvMultiThreadCheckTest, ParentMarkStandsForTheObject)
{
    zvTest::MessageCapture cap;
    zvMultiThreadCheck parent;
    zvMultiThreadCheck object;
    parent.markForWrite();
    // The object carries no mark of its own. The parent's write mark is enough, even for writing
    // the object.
    zvMultiThreadCheck::accessCheckWithParent(&parent, zvMultiThreadCheck::ACCESS_RO, object,
                                              zvMultiThreadCheck::ACCESS_RW);
    // With no parent given, writing an unmarked object raises no report, unlike a direct
    // accessCheck on an unmarked check.
    zvMultiThreadCheck::accessCheckWithParent(ZV_NULL, zvMultiThreadCheck::ACCESS_RW, object,
                                              zvMultiThreadCheck::ACCESS_RW);
    parent.unmarkForWrite();
    EXPECT_TRUE(cap.lines().empty()) << cap.text();

    // A recursive read mark on the parent covers reading the object, not writing it.
    parent.markForRead(zvMultiThreadCheck::RECURSIVE);
    zvMultiThreadCheck::accessCheckWithParent(&parent, zvMultiThreadCheck::ACCESS_RO, object,
                                              zvMultiThreadCheck::ACCESS_RO);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    // Reports as a write access to a read-only mark, although the object itself is still unmarked.
    zvMultiThreadCheck::accessCheckWithParent(&parent, zvMultiThreadCheck::ACCESS_RO, object,
                                              zvMultiThreadCheck::ACCESS_RW);
    EXPECT_TRUE(cap.hasId(0xF043D534));
    parent.unmarkForRead();
}

TEST_F(zvMultiThreadCheckTest, DisabledChecksDoNothingUntilEnabled)
{
    zvTest::MessageCapture cap;
    zvMultiThreadCheck check;
    check.markForRead(zvMultiThreadCheck::RECURSIVE);
    check.disableChecks();
    EXPECT_FALSE(check.isCheckingEnabled());
    // While disabled, a check claims to be write marked whatever its record holds, so code
    // asserting ownership passes.
    EXPECT_TRUE(check.isMarkedForWrite());
    // One mark and two unmarks would be unbalanced on an enabled check. Here they neither report
    // nor touch the record, which still shows the read mark made before.
    check.markForWrite();
    check.unmarkForWrite();
    check.unmarkForWrite();
    check.accessCheck(zvMultiThreadCheck::ACCESS_RW);
    EXPECT_EQ(zvMultiThreadCheck::MARKED_RO, check.getThreadId());
    EXPECT_TRUE(cap.lines().empty()) << cap.text();

    // Enabling starts from an empty record. The earlier read mark is forgotten, so it must not be
    // unmarked afterwards.
    check.enableChecks();
    EXPECT_TRUE(check.isCheckingEnabled());
    EXPECT_EQ(zvMultiThreadCheck::UNMARKED, check.getThreadId());
    EXPECT_EQ(0, check.getMarkCount());
    EXPECT_EQ(0, check.getMarkBits());
}

// A plain TEST, because the fixture would activate the global state.
TEST(zvMultiThreadCheckInactiveTest, InactiveChecksAreSilent)
{
    if (zvMultiThreadCheck::isGlobalActive())
    {
        GTEST_SKIP() << "checks were activated by the environment";
    }
    zvTest::MessageCapture cap;
    zvMultiThreadCheck check;
    EXPECT_FALSE(check.isCheckingEnabled());
    // Without the global state an unmark with no mark, and a write access to an unmarked check,
    // pass in silence.
    check.unmarkForWrite();
    check.accessCheck(zvMultiThreadCheck::ACCESS_RW);
    check.markForWrite();
    // The mark left no record, yet isMarkedForWrite answers true, as it does for a disabled check.
    EXPECT_EQ(zvMultiThreadCheck::UNMARKED, check.getThreadId());
    EXPECT_TRUE(check.isMarkedForWrite());
    EXPECT_TRUE(cap.lines().empty());
}
