/*
 * Checks how zvDefaultError formats messages, filters them by level and identifier, resolves
 * section identifiers, and behaves without a report function, under many threads and when memory
 * runs out. Most tests own a RecordingHandler, whose callback stores the emitted lines in order
 * for exact comparison. The answer of message is checked as well: 1 for an assert or error that
 * gets through, 0 for other kinds and for dropped messages. The last test works on the global
 * handler and heap instead and has to restore both.
 */
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvDefaultError.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
    /// A handler of its own, so the exact lines can be compared.
    struct RecordingHandler
    {
        // Declared before the handler, so the list is built earlier and destroyed later than the
        // object that writes to it.
        std::vector<std::string> m_lines;
        zvDefaultError m_handler;

        // The handler is given this object's address, so a copy would go on recording into the
        // first one.
        RecordingHandler() : m_handler(&record, this) {}

        static int record(const char* text, void* object)
        {
            // The void pointer is the one given to the constructor above. The 0 returned next is
            // not what message answers: asserts recorded here still yield 1.
            static_cast<RecordingHandler*>(object)->m_lines.emplace_back(text);
            return 0;
        }
    };

    struct FormatCase
    {
        int m_level;
        int m_id;
        const char* m_file;
        int m_answer;
        const char* m_line;
    };
} // namespace

TEST(zvDefaultErrorTest, FormatsEachKindOfMessage)
{
    // Identifiers 0 and -1 leave out the bracket, the latter because no section is open. Without a
    // file, only the bare text remains. An identifier is padded to eight hex digits, so 0x1
    // becomes [0x00000001]. The levels 4 and -3 have no name, which leaves nothing before the
    // colon.
    const FormatCase cases[] = {
        {zvError::MESSAGE_REPORT, 0, ZV_NULL, 0, "plain text"},
        {zvError::MESSAGE_REPORT, 0, "A/b.cpp", 0, "A/b.cpp(12): Report: plain text"},
        {zvError::MESSAGE_WARNING, -1, "A/b.cpp", 0, "A/b.cpp(12): Warning: plain text"},
        {zvError::MESSAGE_WARNING, 0x13AA0880, "A/b.cpp", 0, "A/b.cpp(12): [0x13AA0880] Warning: plain text"},
        {zvError::MESSAGE_ASSERT, 0x1, "A/b.cpp", 1, "A/b.cpp(12): [0x00000001] Assert: plain text"},
        {zvError::MESSAGE_ERROR, int(0xF0342123), "A/b.cpp", 1, "A/b.cpp(12): [0xF0342123] Error: plain text"},
        {4, 0x20, "A/b.cpp", 0, "A/b.cpp(12): [0x00000020] : plain text"},
        {-3, 0x20, "A/b.cpp", 0, "A/b.cpp(12): [0x00000020] : plain text"},
    };
    for (const FormatCase& c : cases)
    {
        RecordingHandler h;
        // Lies below the lowest level in the table, -3, so that no case is filtered out.
        h.m_handler.setMinimumLevel(-10);
        const int answer = h.m_handler.message(zvError::Message(c.m_level), c.m_id, "plain text", c.m_file, 12);
        EXPECT_EQ(c.m_answer, answer) << c.m_line;
        ASSERT_FALSE(h.m_lines.empty()) << c.m_line;
        EXPECT_EQ(c.m_line, h.m_lines[0]);
        const bool traced = (c.m_level == zvError::MESSAGE_ASSERT || c.m_level == zvError::MESSAGE_ERROR);
        if (traced)
        {
            // The formatted line comes first and the trace heading second. Frames depend on the
            // machine, so the loop below checks only their shape and accepts that there are none.
            ASSERT_GE(h.m_lines.size(), 2u) << c.m_line;
            EXPECT_EQ("Stack trace is:\n", h.m_lines[1]);
            for (size_t i = 2; i < h.m_lines.size(); ++i)
            {
                EXPECT_EQ('\n', h.m_lines[i].back());
                EXPECT_NE(std::string::npos, h.m_lines[i].find("):'")) << h.m_lines[i];
            }
        }
        else
        {
            EXPECT_EQ(1u, h.m_lines.size()) << c.m_line;
        }
    }
}

TEST(zvDefaultErrorTest, LongLinesAreCutAtTheLineBuffer)
{
    RecordingHandler h;
    // Must be longer than the line buffer, or nothing would be cut. One byte of the buffer goes to
    // the terminator, hence the length of LINE_BUFFER_SIZE - 1.
    const std::string text(20000, 'x');
    h.m_handler.message(zvError::MESSAGE_REPORT, 0, text.c_str(), ZV_NULL, 0);
    ASSERT_EQ(1u, h.m_lines.size());
    EXPECT_EQ(size_t(zvDefaultError::LINE_BUFFER_SIZE - 1), h.m_lines[0].size());
}

TEST(zvDefaultErrorTest, MinimumLevelDropsLowerLevels)
{
    RecordingHandler h;
    h.m_handler.setMinimumLevel(zvError::MESSAGE_ASSERT);
    EXPECT_EQ(zvError::MESSAGE_ASSERT, h.m_handler.getMinimumLevel());
    // A warning ranks below the minimum and is dropped with answer 0. The assert further down
    // equals the minimum and passes, so the limit is inclusive.
    EXPECT_EQ(0, h.m_handler.message(zvError::MESSAGE_WARNING, 0x10, "w", "f.cpp", 1));
    EXPECT_TRUE(h.m_lines.empty());
    EXPECT_EQ(1, h.m_handler.message(zvError::MESSAGE_ASSERT, 0x10, "a", "f.cpp", 1));
    ASSERT_FALSE(h.m_lines.empty());
    EXPECT_EQ("f.cpp(1): [0x00000010] Assert: a", h.m_lines[0]);

    h.m_handler.enableAll();
    EXPECT_EQ(0, h.m_handler.getMinimumLevel());
}

TEST(zvDefaultErrorTest, DisabledIdentifiersAreSilent)
{
    RecordingHandler h;
    EXPECT_TRUE(h.m_handler.isEnabled(0x55));
    h.m_handler.setEnabled(0x55, false);
    // Identifiers with the top bit set are negative as int, and must be switched off and looked up
    // like the others.
    h.m_handler.setEnabled(int(0xF0000001), false);
    EXPECT_FALSE(h.m_handler.isEnabled(0x55));
    // Switching an identifier off also changes the answer: an assert or error that would give 1
    // now gives 0.
    EXPECT_EQ(0, h.m_handler.message(zvError::MESSAGE_ASSERT, 0x55, "a", "f.cpp", 1));
    EXPECT_EQ(0, h.m_handler.message(zvError::MESSAGE_ERROR, int(0xF0000001), "a", "f.cpp", 1));
    EXPECT_TRUE(h.m_lines.empty());

    // Other identifiers still pass, -1 cannot be disabled (it names the innermost section).
    h.m_handler.setEnabled(-1, false);
    EXPECT_TRUE(h.m_handler.isEnabled(-1));
    EXPECT_EQ(0, h.m_handler.message(zvError::MESSAGE_REPORT, 0x56, "r", "f.cpp", 1));
    EXPECT_EQ(1u, h.m_lines.size());

    // Switching one identifier back on leaves the others off, whereas enableAll clears them all.
    h.m_handler.setEnabled(0x55, true);
    EXPECT_TRUE(h.m_handler.isEnabled(0x55));
    EXPECT_FALSE(h.m_handler.isEnabled(int(0xF0000001)));
    h.m_handler.enableAll();
    EXPECT_TRUE(h.m_handler.isEnabled(int(0xF0000001)));
}

TEST(zvDefaultErrorTest, MinusOneTakesTheInnermostSection)
{
    RecordingHandler h;
    // With no section open, -1 has nothing to stand for, and the line carries no identifier.
    h.m_handler.message(zvError::MESSAGE_REPORT, -1, "outside", "f.cpp", 3);
    h.m_handler.sectionBegin(0x1111, "outer");
    h.m_handler.sectionBegin(0x1234, "inner");
    h.m_handler.message(zvError::MESSAGE_REPORT, -1, "inner", "f.cpp", 4);
    // Sections nest like a stack: once "inner" ends, -1 means 0x1111 again.
    h.m_handler.sectionEnd();
    h.m_handler.message(zvError::MESSAGE_REPORT, -1, "outer", "f.cpp", 5);
    h.m_handler.sectionEnd();

    // A disabled section identifier silences -1 messages inside it.
    h.m_handler.sectionBegin(0x2222, "muted");
    // Comes after sectionBegin, which shows that the section's identifier is looked up in the
    // switches when the message arrives, not when the section opens.
    h.m_handler.setEnabled(0x2222, false);
    h.m_handler.message(zvError::MESSAGE_REPORT, -1, "muted", "f.cpp", 6);
    h.m_handler.sectionEnd();

    const std::vector<std::string> expected = {"f.cpp(3): Report: outside", "f.cpp(4): [0x00001234] Report: inner",
                                               "f.cpp(5): [0x00001111] Report: outer"};
    EXPECT_EQ(expected, h.m_lines);
}

TEST(zvDefaultErrorTest, SectionEndWithoutSectionAsserts)
{
    // The failed check is reported to the installed handler, which this captures, so the text is
    // looked for here and not in h.
    zvTest::MessageCapture cap;
    RecordingHandler h;
    h.m_handler.sectionEnd();
    EXPECT_TRUE(cap.contains("m_size >= numToRemove"));
}

TEST(zvDefaultErrorTest, WithoutReportFunctionLinesGoToStderr)
{
    zvDefaultError handler(ZV_NULL, ZV_NULL);
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, handler.message(zvError::MESSAGE_ASSERT, 0x77, "no function", "f.cpp", 9));
    const std::string err = testing::internal::GetCapturedStderr();
    // Searched for rather than compared, as an assert can bring stack trace lines with it.
    EXPECT_NE(std::string::npos, err.find("f.cpp(9): [0x00000077] Assert: no function")) << err;
}

TEST(zvDefaultErrorTest, IdentifiersSwitchedOffFromManyThreadsAreAllKept)
{
    // Once-per-run warnings disable their identifier from whichever worker fires first.
    RecordingHandler h;
    // Each thread gets its own run of 200 identifiers: thread 0 has 0x1000 to 0x10C7, and thread 1
    // starts at 0x10C8. No two threads switch the same one, so a lost update shows up as an
    // identifier that is still enabled.
    constexpr int NUM_THREADS = 8;
    constexpr int IDS_PER_THREAD = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < NUM_THREADS; ++t)
    {
        threads.emplace_back(
            [&h, t]
            {
                zvTest::ScopedThreadRouter router;
                for (int i = 0; i < IDS_PER_THREAD; ++i)
                {
                    const int id = 0x1000 + t * IDS_PER_THREAD + i;
                    if (h.m_handler.isEnabled(id))
                    {
                        h.m_handler.setEnabled(id, false);
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        // All threads must have ended before the check below, which expects every switch to be in
        // place.
        thread.join();
    }
    for (int id = 0x1000; id < 0x1000 + NUM_THREADS * IDS_PER_THREAD; ++id)
    {
        ASSERT_FALSE(h.m_handler.isEnabled(id)) << id;
    }
}

TEST(zvDefaultErrorTest, SwitchingAnIdentifierOffWithoutMemoryReportsAndGoesOn)
{
    // The switch map reports its failed growth through the handler that owns it, from inside the
    // switch: that report must not wait for the switch's own lock.
    zvTest::MessageCapture capture;
    zvError& handler = zvError::getInstance();
    zvTest::FailingAllocator refusing(0);
    zvMemoryAllocator& saved = zvMemoryRouter::getInstance().heap();
    zvMemoryRouter::getInstance().setHeap(&refusing);
    const int firstId = 0x5EED0000;
    // The range of 0x10000 identifiers bounds the loop should the map never need to grow.
    int id = firstId;
    // The map may still have room from earlier switches: fill it until it has to grow.
    for (; id < firstId + 0x10000 && !capture.contains("could not grow"); ++id)
    {
        handler.setEnabled(id, false);
    }
    // Has to come before the ASSERT_TRUE, which leaves the test on failure and would otherwise
    // keep the refusing heap installed for later tests.
    zvMemoryRouter::getInstance().setHeap(&saved);
    ASSERT_TRUE(capture.contains("could not grow"));
    // The loop raises id once more before it sees the message, so id - 1 is the identifier whose
    // switch failed, and it must still be enabled.
    EXPECT_TRUE(handler.isEnabled(id - 1));
    // The global handler is shared with other tests, so each identifier tried here is switched on
    // again.
    for (int i = firstId; i < id; ++i)
    {
        handler.setEnabled(i, true);
    }
}
