/*
 * Checks that buffering changes neither the bytes nor the position a caller sees. Reads, peeks,
 * skips and seeks on the wrapper are compared with a known pattern. One source can peek and seek,
 * the other can do neither and returns short reads. The wrapper holds its own reference to the
 * source, so tests drop theirs straight after construction.
 */
#include <Common/Base/System/Io/Reader/Buffered/zvBufferedStreamReader.h>

#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    std::vector<char> pattern(int n)
    {
        std::vector<char> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            // The i / 251 term breaks the 256-byte period of i * 7, so data from the wrong block
            // is noticed: index 0 gives 0, index 256 gives 1.
            v[size_t(i)] = char(i * 7 + i / 251);
        }
        return v;
    }

    /// A reader without peek or seek that hands out at most 100 bytes per read.
    class TrickleReader : public zvStreamReader
    {
    public:
        explicit TrickleReader(const std::vector<char>& data) : m_data(data) {}
        bool isOk() const override { return m_pos < m_data.size(); }
        int read(void* buf, int nbytes) override
        {
            // A short read does not mean the end here, so the wrapper must keep asking: 3000 bytes
            // take at least 30 calls.
            const int n = int(std::min<size_t>({size_t(nbytes), m_data.size() - m_pos, 100}));
            std::memcpy(buf, m_data.data() + m_pos, size_t(n));
            m_pos += size_t(n);
            return n;
        }
        std::vector<char> m_data;
        size_t m_pos = 0;
    };
} // namespace

TEST(zvBufferedStreamReaderTest, PeekLimitAndPeekAcrossARefill)
{
    const std::vector<char> data = pattern(3000);
    zvMemoryStreamReader* inner = new zvMemoryStreamReader(data.data(), 3000, zvMemoryStreamReader::MEMORY_INPLACE);
    zvBufferedStreamReader r(inner, 1024);
    inner->removeReference();

    char buf[1024];
    // Half the block size is the limit, 512 of 1024.
    EXPECT_EQ(-1, r.peek(buf, 513));
    // Consume most of the first buffer so that the next peek needs a refill.
    ASSERT_EQ(1000, r.read(buf, 1000));
    // Only 24 bytes of the first block are left, so the other 488 must come from a refill without
    // losing those 24.
    EXPECT_EQ(512, r.peek(buf, 512));
    EXPECT_EQ(0, std::memcmp(buf, data.data() + 1000, 512));
    // Peeking consumed nothing.
    EXPECT_EQ(1000, r.tell());
    ASSERT_EQ(512, r.read(buf, 512));
    EXPECT_EQ(0, std::memcmp(buf, data.data() + 1000, 512));
}

TEST(zvBufferedStreamReaderTest, ReadsSkipsAndSeeksMatchTheSource)
{
    const std::vector<char> data = pattern(5000);
    TrickleReader* inner = new TrickleReader(data);
    zvBufferedStreamReader r(inner, 1024);
    inner->removeReference();
    // The wrapper can seek only if its source can.
    EXPECT_EQ(ZV_NULL, r.getSeekableReader());

    std::vector<char> out(5000);
    ASSERT_EQ(10, r.read(out.data(), 10));
    EXPECT_EQ(1500, r.skip(1500)); // through the buffer, a direct skip and a refill
    ASSERT_EQ(3000, r.read(out.data() + 10, 3000));
    EXPECT_EQ(0, std::memcmp(out.data(), data.data(), 10));
    EXPECT_EQ(0, std::memcmp(out.data() + 10, data.data() + 1510, 3000));
    // 10 + 1500 + 3000 = 4510 bytes are used, so 490 remain.
    EXPECT_EQ(490, r.read(out.data(), 1000)); // the end comes first
    EXPECT_FALSE(r.isOk());
    EXPECT_EQ(0, r.read(out.data(), 1));

    zvMemoryStreamReader* mem = new zvMemoryStreamReader(data.data(), 5000, zvMemoryStreamReader::MEMORY_INPLACE);
    zvBufferedStreamReader s(mem, 512);
    mem->removeReference();
    ASSERT_EQ(&s, s.getSeekableReader());
    char c;
    s.read(&c, 1);
    EXPECT_EQ(1, s.tell());
    EXPECT_EQ(ZV_SUCCESS, s.seek(4000, zvSeekableStreamReader::STREAM_SET));
    s.read(&c, 1);
    EXPECT_EQ(data[4000], c);
    // The position is the caller's, although the source has been read further ahead.
    EXPECT_EQ(4001, s.tell());
}

TEST(zvBufferedStreamReaderTest, BadConstructionIsReportedNotFatal)
{
    zvTest::MessageCapture cap;
    // Both bad arguments are reported, and the object then acts as an empty stream.
    zvBufferedStreamReader r(ZV_NULL, 1000);
    EXPECT_TRUE(cap.contains("block size needs to be a multiple of 512"));
    EXPECT_TRUE(cap.contains("m_stream != ZV_NULL"));
    char buf[4];
    EXPECT_FALSE(r.isOk());
    EXPECT_EQ(0, r.read(buf, 4));
    EXPECT_EQ(0, r.skip(4));
    EXPECT_EQ(-1, r.tell());
}
