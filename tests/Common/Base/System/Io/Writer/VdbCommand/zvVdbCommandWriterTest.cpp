/*
 * Checks how a writer cuts a byte stream into command packets, by sending its output to an array
 * through an inner stream and parsing that array back. The tests hold their own reference to the
 * inner stream and drop it once the bytes are parsed.
 */
#include <Common/Base/System/Io/Writer/VdbCommand/zvVdbCommandWriter.h>

#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    struct Packet
    {
        zvUint32 m_length;
        int m_command;
        int m_final;
        std::vector<char> m_payload;
    };

    // Walks the packets front to back. The length counts the command and flag bytes as well as the
    // payload, so a length of 18 means 16 payload bytes and a step of 4 + 18 = 22 to the next
    // packet.
    std::vector<Packet> parse(const zvArray<char>& wire)
    {
        std::vector<Packet> out;
        int i = 0;
        while (i + 6 <= wire.getSize())
        {
            Packet p;
            std::memcpy(&p.m_length, wire.begin() + i, 4);
            // Goes through an unsigned byte, as a command such as 0xD1 would come out negative
            // where char is signed.
            p.m_command = zvUint8(wire[i + 4]);
            p.m_final = wire[i + 5];
            p.m_payload.assign(wire.begin() + i + 6, wire.begin() + i + 4 + p.m_length);
            i += 4 + int(p.m_length);
            out.push_back(p);
        }
        EXPECT_EQ(i, wire.getSize());
        return out;
    }
} // namespace

TEST(zvVdbCommandWriterTest, SplitsAPayloadIntoFramedChunks)
{
    zvArray<char> wire;
    zvArrayStreamWriter* inner = new zvArrayStreamWriter(&wire, zvArrayStreamWriter::ARRAY_BORROW);
    char payload[40];
    for (int i = 0; i < 40; ++i)
    {
        payload[i] = char(i);
    }
    {
        // 40 bytes at 16 a chunk give payloads of 16, 16 and 8, thus lengths 18, 18 and 10,
        // however the write calls divide them. The last 8 bytes wait in the buffer until the flush
        // sends them as the final packet.
        zvVdbCommandWriter w(inner, 7, 16);
        EXPECT_EQ(25, w.write(payload, 25));
        EXPECT_EQ(15, w.write(payload + 25, 15));
        w.flush();
        w.flush(); // nothing waiting: nothing sent
    }
    const std::vector<Packet> packets = parse(wire);
    ASSERT_EQ(3u, packets.size());
    const zvUint32 lengths[] = {18, 18, 10};
    const int flags[] = {0, 0, 1};
    std::vector<char> joined;
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(lengths[k], packets[size_t(k)].m_length);
        EXPECT_EQ(7, packets[size_t(k)].m_command);
        EXPECT_EQ(flags[k], packets[size_t(k)].m_final);
        joined.insert(joined.end(), packets[size_t(k)].m_payload.begin(), packets[size_t(k)].m_payload.end());
    }
    EXPECT_EQ(std::vector<char>(payload, payload + 40), joined);
    inner->removeReference();
}

TEST(zvVdbCommandWriterTest, DestructionFlushesAndTinyBuffersStillFrame)
{
    zvArray<char> wire;
    zvArrayStreamWriter* inner = new zvArrayStreamWriter(&wire, zvArrayStreamWriter::ARRAY_BORROW);
    zvTest::MessageCapture cap;
    {
        // A size of 0 is reported and replaced by one that leaves room for a single payload byte,
        // so the two characters travel as two packets. The second one is sent when the writer goes
        // out of scope.
        zvVdbCommandWriter w(inner, 0xD1, 0);
        EXPECT_TRUE(cap.contains("The buffer size must be greater than 2."));
        w.write("ab", 2);
    }
    const std::vector<Packet> packets = parse(wire);
    ASSERT_EQ(2u, packets.size());
    EXPECT_EQ(0xD1, packets[0].m_command);
    EXPECT_EQ(0, packets[0].m_final);
    EXPECT_EQ(1, packets[1].m_final);
    EXPECT_EQ('b', packets[1].m_payload[0]);
    inner->removeReference();
}
