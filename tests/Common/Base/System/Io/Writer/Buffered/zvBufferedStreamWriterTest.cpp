#include <Common/Base/System/Io/Writer/Buffered/zvBufferedStreamWriter.h>

#include <Common/Base/System/Error/zvError.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
    /// Accepts up to m_limit bytes in total, then nothing; counts write calls.
    class SinkWriter : public zvStreamWriter
    {
    public:
        explicit SinkWriter(int limit = 1 << 30) : m_limit(limit) {}

        bool isOk() const override { return int(m_data.size()) < m_limit; }
        int write(const void* buf, int nbytes) override
        {
            const int n = std::min(nbytes, m_limit - int(m_data.size()));
            m_data.append(static_cast<const char*>(buf), n);
            ++m_numWrites;
            return n;
        }
        void flush() override { ++m_numFlushes; }

        std::string m_data;
        int m_limit;
        int m_numWrites = 0;
        int m_numFlushes = 0;
    };

    std::string pattern(int n)
    {
        std::string s(n, 0);
        for (int i = 0; i < n; ++i)
        {
            s[i] = char('a' + i % 26);
        }
        return s;
    }
}

TEST(zvBufferedStreamWriterTest, StringBlockKeepsItsTerminator)
{
    char block[8];
    std::memset(block, 'x', sizeof(block));
    zvBufferedStreamWriter w(block, sizeof(block), true);
    EXPECT_TRUE(w.isOk());
    EXPECT_TRUE(w.isBuffered());
    EXPECT_EQ(7, w.write("0123456789", 10));
    EXPECT_FALSE(w.isOk());
    EXPECT_STREQ("0123456", block);
    EXPECT_EQ(0, w.write("more", 4));
    EXPECT_EQ(7, w.tell());
}

TEST(zvBufferedStreamWriterTest, MemoryBlockSeekClampsAndFails)
{
    char block[16] = {};
    zvBufferedStreamWriter w(block, sizeof(block), false);
    EXPECT_TRUE(w.seekTellSupported());
    w.write("abcdef", 6);
    EXPECT_EQ(ZV_SUCCESS, w.seek(2, zvStreamWriter::STREAM_END));
    EXPECT_EQ(4, w.tell());
    EXPECT_EQ(ZV_SUCCESS, w.seek(-1, zvStreamWriter::STREAM_CUR));
    EXPECT_EQ(3, w.tell());
    EXPECT_EQ(ZV_FAILURE, w.seek(-1, zvStreamWriter::STREAM_SET));
    EXPECT_EQ(0, w.tell());
    EXPECT_EQ(ZV_FAILURE, w.seek(100, zvStreamWriter::STREAM_SET));
    EXPECT_EQ(16, w.tell());
    EXPECT_EQ(ZV_FAILURE, w.seek(0, 7));
    EXPECT_EQ(0, w.tell());
}

TEST(zvBufferedStreamWriterTest, BuffersWholeBlocksToTheInnerWriter)
{
    SinkWriter* sink = new SinkWriter();
    {
        zvBufferedStreamWriter* w = new zvBufferedStreamWriter(sink, 512);
        EXPECT_EQ(2, sink->getReferenceCount());
        const std::string data = pattern(1300);
        EXPECT_EQ(300, w->write(data.data(), 300));
        EXPECT_EQ(0, sink->m_numWrites);
        EXPECT_EQ(1000, w->write(data.data() + 300, 1000));
        EXPECT_EQ(1024u, sink->m_data.size());
        w->flush();
        EXPECT_EQ(data, sink->m_data);
        EXPECT_EQ(1, sink->m_numFlushes);
        w->write("tail", 4);
        w->removeReference();
    }
    // Destruction flushes and drops the inner reference.
    EXPECT_EQ(pattern(1300) + "tail", sink->m_data);
    EXPECT_EQ(1, sink->getReferenceCount());
    sink->removeReference();
}

TEST(zvBufferedStreamWriterTest, StalledInnerWriterNeverDuplicatesBytes)
{
    SinkWriter* sink = new SinkWriter(700);
    zvBufferedStreamWriter* w = new zvBufferedStreamWriter(sink, 512);
    const std::string data = pattern(1100);
    // 512 go out, the next 188 fit the sink, then it stalls.
    const int accepted = w->write(data.data(), 1100);
    EXPECT_EQ(1024, accepted);
    EXPECT_EQ(data.substr(0, 700), sink->m_data);
    // Once the sink takes more, the rest follows in order and nothing twice.
    sink->m_limit = 1 << 30;
    w->flush();
    EXPECT_EQ(data.substr(0, 1024), sink->m_data);
    w->removeReference();
    sink->removeReference();
}

TEST(zvBufferedStreamWriterTest, CapacityMustBeAMultipleOf512)
{
    zvTest::MessageCapture cap;
    SinkWriter* sink = new SinkWriter();
    zvBufferedStreamWriter* w = new zvBufferedStreamWriter(sink, 700);
    EXPECT_TRUE(cap.contains(
        "[0x68C094D2] Assert: bufSize % WRITE_BUFFER_BLOCK_SIZE == 0\nblock size needs to be a multiple of 512"));
    EXPECT_EQ(5, w->write("hello", 5));
    w->removeReference();
    EXPECT_EQ("hello", sink->m_data);
    sink->removeReference();
}

TEST(zvStreamWriterTest, DefaultSeekAndTellAssert)
{
    zvTest::MessageCapture cap;
    SinkWriter* sink = new SinkWriter();
    EXPECT_FALSE(sink->seekTellSupported());
    EXPECT_FALSE(sink->isBuffered());
    EXPECT_EQ(ZV_FAILURE, sink->seek(0, zvStreamWriter::STREAM_SET));
    EXPECT_EQ(-1, sink->tell());
    EXPECT_TRUE(cap.contains("zvStreamWriter.cpp("));
    EXPECT_TRUE(cap.contains("[0x2F2D9D5C] Assert: 0"));
    EXPECT_TRUE(cap.contains("[0x3E6EB54C] Assert: 0"));
    sink->removeReference();
}
