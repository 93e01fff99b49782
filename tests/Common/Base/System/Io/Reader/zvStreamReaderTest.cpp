#include <Common/Base/System/Io/Reader/zvStreamReader.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    /// Yields m_remaining bytes in reads of at most 100.
    class CountingReader : public zvStreamReader
    {
    public:
        explicit CountingReader(int size) : m_remaining(size) {}

        bool isOk() const override { return m_remaining > 0; }
        int read(void*, int nbytes) override
        {
            const int n = std::min({nbytes, m_remaining, 100});
            m_remaining -= n;
            ++m_numReads;
            return n;
        }

        int m_remaining;
        int m_numReads = 0;
    };
}

TEST(zvStreamReaderTest, DefaultSkipReadsAndDiscards)
{
    CountingReader reader(1300);
    reader.setNotOwned();
    EXPECT_EQ(250, reader.skip(250));
    EXPECT_EQ(1050, reader.m_remaining);
    EXPECT_EQ(1050, reader.skip(5000));
    EXPECT_EQ(0, reader.skip(10));
    EXPECT_EQ(0, reader.skip(-4));

    char buf[4];
    EXPECT_EQ(0, reader.peek(buf, 4));
    EXPECT_EQ(nullptr, reader.getSeekableReader());
}
