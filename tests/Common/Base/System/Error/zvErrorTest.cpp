/*
 * Tests the static zvError functions, the ZV_ macros built on them, the fallback to stderr when no
 * handler is installed, and the truncation done by zvErrStream. Where a handler is involved, a
 * MessageCapture collects what reaches it, and the tests look for text or identifiers there. One
 * test takes the global handler out for a while and puts the same object back.
 */
#include <Common/Base/System/Error/zvError.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

TEST(zvErrorTest, ForwardersReachTheInstalledHandler)
{
    zvTest::MessageCapture cap;
    // The handler's answer comes back through the forwarder: 0 for a report or warning, 1 for an
    // assert or error.
    EXPECT_EQ(0, zvError::messageReport(0x101, "report", "x.cpp", 1));
    EXPECT_EQ(0, zvError::messageWarning(0x102, "warning", "x.cpp", 2));
    EXPECT_EQ(1, zvError::messageAssert(0x103, "assert", "x.cpp", 3));
    EXPECT_EQ(1, zvError::messageError(0x104, "error", "x.cpp", 4));
    EXPECT_TRUE(cap.contains("x.cpp(1): [0x00000101] Report: report"));
    EXPECT_TRUE(cap.contains("x.cpp(2): [0x00000102] Warning: warning"));
    EXPECT_TRUE(cap.contains("x.cpp(3): [0x00000103] Assert: assert"));
    EXPECT_TRUE(cap.contains("x.cpp(4): [0x00000104] Error: error"));
}

TEST(zvErrorTest, MacrosComposeTheirText)
{
    zvTest::MessageCapture cap;
    const int n = 42;
    // The text argument is a stream expression, so numbers and strings can be chained; with n at
    // 42 this gives "bad count 42 of 7".
    ZV_WARN(0x13AA0880, "bad count " << n << " of " << 7u);
    // Reports only when the condition is false, the reverse of ZV_WARN_IF, which reports when it
    // is true.
    ZV_ASSERT(0x13AA0881, n == 41, "n == 41");
    ZV_ASSERT(0x13AA0882, n == 42, "never shown");
    ZV_WARN_IF(n > 100, 0x13AA0883, "never shown");
    ZV_REPORT(0x13AA0884, "done");
    EXPECT_TRUE(cap.contains("[0x13AA0880] Warning: bad count 42 of 7"));
    EXPECT_TRUE(cap.contains("[0x13AA0881] Assert: n == 41"));
    EXPECT_FALSE(cap.hasId(0x13AA0882));
    EXPECT_FALSE(cap.hasId(0x13AA0883));
    EXPECT_TRUE(cap.hasId(0x13AA0884));
    // Kit sources report their library-relative path.
    zvError::reportError("total failure");
    // reportError takes nothing but the text, so file and identifier come from its own source.
    EXPECT_TRUE(cap.contains("System/Error/zvError.cpp("));
    EXPECT_TRUE(cap.contains("[0x2636FE25] Error: total failure"));
}

TEST(zvErrorTest, FailingAssertsProbeForADebuggerOnce)
{
    // Bytes this process has read so far, by the kernel's own count; -1 when not kept.
    auto bytesRead = []
    {
        std::ifstream io("/proc/self/io");
        std::string key;
        long long value;
        // Each line is a key ending in a colon, then a number, so the stream splits them and the
        // colon stays in the key. If the file cannot be opened, the loop never runs and -1 makes
        // the test skip.
        while (io >> key >> value)
            if (key == "rchar:")
                return value;
        return -1ll;
    };
    if (bytesRead() < 0)
        GTEST_SKIP() << "no per-process read counts";
    zvTest::MessageCapture cap;
    // The recording handler answers 1 to an assert, so each one asks whether to break.
    ZV_ASSERT(0x13AA0885, false, "first");
    // Taken after the first assert, so a probe made once by that one is not counted. If each of
    // the 200 that follow read a status file, the total would be far above 4096 bytes.
    const long long before = bytesRead();
    for (int i = 0; i < 200; ++i)
        ZV_ASSERT(0x13AA0885, i < 0, "i < 0");
    const long long read = bytesRead() - before;
    EXPECT_EQ(cap.countId(0x13AA0885), 201);
    // One status file is over a kilobyte; the two counter reads are far less.
    EXPECT_LT(read, 4096) << "bytes read by 200 asserts";
}

TEST(zvErrorTest, MessageWithoutHandlerGoesToStderr)
{
    zvError* installed = zvError::getInstancePtr();
    ASSERT_NE(nullptr, installed);
    // Keeps the handler alive while it is not installed, so that the same object can be put back.
    installed->addReference();
    zvError::replaceInstance(ZV_NULL);

    testing::internal::CaptureStderr();
    const int assertAnswer = zvError::messageAssert(0x5150, "no handler yet", "a.cpp", 7);
    const int reportAnswer = zvError::messageReport(0, "bare text", ZV_NULL, 0);
    const int warnAnswer = zvError::messageWarning(0, "with file", "a.cpp", 8);
    const int errorAnswer = zvError::messageError(-1, "error", "a.cpp", 9);
    const std::string err = testing::internal::GetCapturedStderr();

    // Restored before the checks. Nothing since its removal may leave the test early, or later
    // tests would run without a handler.
    zvError::replaceInstance(installed);

    EXPECT_EQ(1, assertAnswer);
    EXPECT_EQ(0, reportAnswer);
    EXPECT_EQ(0, warnAnswer);
    EXPECT_EQ(1, errorAnswer);
    // The fallback formats like the handler, leaving out the identifiers 0 and -1, and ends each
    // line with a newline.
    EXPECT_NE(std::string::npos, err.find("a.cpp(7): [0x00005150] Assert: no handler yet\n")) << err;
    EXPECT_NE(std::string::npos, err.find("bare text\n")) << err;
    EXPECT_NE(std::string::npos, err.find("a.cpp(8): Warning: with file\n")) << err;
    EXPECT_NE(std::string::npos, err.find("a.cpp(9): Error: error\n")) << err;
}

TEST(zvErrorTest, ErrStreamKeeps479CharactersOfA512ByteBuffer)
{
    char buf[ZV_ERR_STREAM_SIZE];
    // The filler makes bytes that the stream never wrote recognisable afterwards.
    std::memset(buf, 'z', sizeof(buf));
    const std::string text(600, 'a');
    {
        zvErrStream os(buf, sizeof(buf));
        os << text.c_str();
        EXPECT_FALSE(os.isOk());
    }
    // 479 characters and the terminator take 480 of the 512 bytes, which leaves a tail of 32.
    EXPECT_EQ(479u, std::strlen(buf));
    EXPECT_EQ(std::string(479, 'a'), std::string(buf));
    // The reserved tail is left alone.
    EXPECT_EQ('z', buf[ZV_ERR_STREAM_SIZE - 1]);
}

TEST(zvErrorTest, ErrStreamStartsEmptyAndAppends)
{
    char buf[64];
    {
        zvErrStream os(buf, sizeof(buf));
        // The constructor must write the terminator itself, since buf is not initialised.
        EXPECT_STREQ("", buf);
        os << "x=" << 3 << ' ' << -2.5f;
    }
    EXPECT_STREQ("x=3 -2.500000", buf);

    char tiny[8];
    {
        zvErrStream os(tiny, sizeof(tiny));
        os << "longer than eight";
    }
    // A buffer this small has no reserved tail: 7 characters and the terminator fill all 8 bytes.
    EXPECT_EQ(7u, std::strlen(tiny));
}
