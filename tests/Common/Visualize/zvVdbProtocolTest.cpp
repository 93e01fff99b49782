/*
 * Checks the debugger's byte stream in both directions. Client commands are fed from byte vectors
 * through a memory reader into the router, which hands each one to the registered processes; these
 * keep what they read, so a test can compare payloads and see how far the stream moved. A client
 * batch is a run of command bytes with their payloads, closed by 0xF0. Handshake packets go the
 * other way: written to an array, split into packets and parsed again.
 */
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Util/zvStructureLayout.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeIStream.h>
#include <Common/Visualize/zvCommandRouter.h>
#include <Common/Visualize/zvProcessFactory.h>
#include <Common/Visualize/zvVisualDebugger.h>
#include <Common/Visualize/zvVisualDebuggerProtocol.h>

#include <Support/zvTestSupport.h>
#include <Support/zvVdbTestClient.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Shares its body with makeOther but has its own address, and the factory test depends on that
    // address alone to tell a repeated registration from a conflicting one.
    zvProcess* makeNothing(const zvArrayBase<zvProcessContext*>&)
    {
        return ZV_NULL;
    }
    zvProcess* makeOther(const zvArrayBase<zvProcessContext*>&)
    {
        return ZV_NULL;
    }

    /// A process that reads a fixed number of payload bytes of the commands it consumes.
    class ReadingProcess : public zvReferencedObject, public zvProcess
    {
    public:
        ReadingProcess(std::vector<zvUint8> commands, int bytesPerCommand)
            : zvProcess(true), m_commands(std::move(commands)), m_bytes(bytesPerCommand)
        {
        }
        int getProcessTag() override { return 99; }
        void getConsumableCommands(zvUint8*& commands, int& numCommands) override
        {
            commands = m_commands.data();
            numCommands = int(m_commands.size());
        }
        // Reads from m_inStream, which has to be set before a command with a payload arrives.
        // After a short or failed read, got shrinks to the bytes delivered, possibly none. The
        // entry is stored before m_onConsume runs, so the callback already finds the current
        // command in m_seen.
        void consumeCommand(zvUint8 command) override
        {
            std::vector<zvUint8> got(static_cast<size_t>(m_bytes));
            const int n = m_bytes > 0 ? m_inStream->readRaw(got.data(), m_bytes) : 0;
            got.resize(size_t(n > 0 ? n : 0));
            m_seen.push_back({command, got});
            if (m_onConsume)
                m_onConsume();
        }

        std::vector<zvUint8> m_commands;
        int m_bytes;
        std::vector<std::pair<zvUint8, std::vector<zvUint8>>> m_seen;
        std::function<void()> m_onConsume;
    };

    /// The router over a client batch held in memory.
    struct Routed
    {
        // m_bytes is declared before m_reader because the reader works in place on that copy and
        // needs it for its whole life. Dropping the reference from new leaves the reader owned
        // through m_in.
        explicit Routed(const std::vector<zvUint8>& bytes)
            : m_bytes(bytes), m_reader(new zvMemoryStreamReader(m_bytes.data(), int(m_bytes.size()),
                                                                zvMemoryStreamReader::MEMORY_INPLACE)),
              m_in(m_reader)
        {
            m_reader->removeReference();
        }
        // Finds the position by draining the rest: with two bytes sent and one left, the answer is
        // 1. It empties m_in, so it can only be used once, after routing.
        int consumed()
        {
            int left = 0;
            char c;
            while (m_in.readRaw(&c, 1) == 1)
                ++left;
            return int(m_bytes.size()) - left;
        }
        // Sets the stream before registering, so the router is not given a process that has
        // nothing to read from.
        void attach(zvProcess& p)
        {
            p.m_inStream = &m_in;
            m_router.registerProcess(&p);
        }

        std::vector<zvUint8> m_bytes;
        zvMemoryStreamReader* m_reader;
        zvDisplaySerializeIStream m_in;
        zvCommandRouter m_router;
    };
} // namespace

TEST(zvProcessFactory, TagsByRegistrationFirstFunctionKeptAndRangeChecked)
{
    zvProcessFactory* f = new zvProcessFactory();
    EXPECT_EQ(f->m_criticalSection->getSpinCount(), 2000);
    zvTest::MessageCapture messages;
    // Tags are handed out in order of first registration. Offering A again returns 0 quietly with
    // the same function; with another one it still returns 0, but logs a message and keeps the
    // first. C then gets 2, so the repeats used up no tag.
    EXPECT_EQ(0, f->registerProcess("A", makeNothing));
    EXPECT_EQ(1, f->registerProcess("B", makeNothing));
    EXPECT_EQ(0, f->registerProcess("A", makeNothing));
    EXPECT_EQ(0, messages.countId(0x7CE319A1));
    EXPECT_EQ(0, f->registerProcess("A", makeOther));
    EXPECT_EQ(1, messages.countId(0x7CE319A1));
    EXPECT_EQ(f->m_name2creationFunction[0].m_function, &makeNothing);
    EXPECT_EQ(2, f->registerProcess("C", makeNothing));

    zvArray<zvProcessContext*> contexts;
    // Three tags exist, 0 to 2, so 3 is the first one past the end. Clearing the messages in each
    // round makes the count of one hold per tag.
    for (int tag : {-1, 3, 1000})
    {
        messages.clear();
        EXPECT_EQ(ZV_NULL, f->createProcess(tag, contexts));
        EXPECT_TRUE(messages.contains("VDB: Process tag out of range"));
        EXPECT_EQ(1, messages.countId(0x7CE319A2));
    }
    messages.clear();
    EXPECT_EQ(ZV_NULL, f->createProcessByName("never", contexts));
    EXPECT_TRUE(messages.lines().empty());
    EXPECT_EQ(-1, f->getProcessId("never"));
    EXPECT_STREQ("B", f->getProcessName(1));
    EXPECT_EQ(ZV_NULL, f->getProcessName(3));
    EXPECT_EQ(ZV_NULL, f->getProcessName(-1));
    f->removeReference();
}

TEST(zvCommandRouter, BatchesConsumersAndUnhandledCommands)
{
    using namespace zvTest;
    // The end-of-batch byte alone: one byte, no process called.
    {
        // The 0x30 after the end byte has a consumer waiting, so leaving it unread proves that
        // routing stops at 0xF0.
        Routed r({0xF0, 0x30});
        ReadingProcess p({0x30}, 8);
        r.attach(p);
        EXPECT_EQ(ZV_SUCCESS, r.m_router.routeCommands(r.m_in));
        EXPECT_TRUE(p.m_seen.empty());
        EXPECT_EQ(1, r.consumed());
    }
    // Two consumers of one command both read the whole payload; the stream goes on after the longer read.
    {
        // Twelve bytes: 0x30 with eight, 0x31 with one, then the end byte. Both readers of 0x30
        // start at the same payload byte, and 0x31 is found only if the stream resumes after eight
        // bytes, not four.
        Routed r({0x30, 1, 2, 3, 4, 5, 6, 7, 8, 0x31, 9, 0xF0});
        ReadingProcess shortReader({0x30}, 4), longReader({0x30}, 8), other({0x31}, 1);
        r.attach(shortReader);
        r.attach(longReader);
        r.attach(other);
        EXPECT_EQ(ZV_SUCCESS, r.m_router.routeCommands(r.m_in));
        ASSERT_EQ(1u, shortReader.m_seen.size());
        EXPECT_EQ(std::vector<zvUint8>({1, 2, 3, 4}), shortReader.m_seen[0].second);
        ASSERT_EQ(1u, longReader.m_seen.size());
        EXPECT_EQ(std::vector<zvUint8>({1, 2, 3, 4, 5, 6, 7, 8}), longReader.m_seen[0].second);
        ASSERT_EQ(1u, other.m_seen.size());
        EXPECT_EQ(std::vector<zvUint8>({9}), other.m_seen[0].second);
        EXPECT_EQ(12, r.consumed());
    }
    // 0xB0 and its 20 bytes are skipped with one warning and the stream stays in step.
    {
        std::vector<zvUint8> bytes = {0xB0};
        // Growing to 21 adds twenty filler bytes behind the command. Skipping one more or one less
        // would keep 0x30 from being met as a command with 42 as its payload.
        bytes.resize(21, 7);
        bytes.push_back(0x30);
        bytes.push_back(42);
        bytes.push_back(0xF0);
        Routed r(bytes);
        ReadingProcess p({0x30}, 1);
        r.attach(p);
        MessageCapture messages;
        EXPECT_EQ(ZV_SUCCESS, r.m_router.routeCommands(r.m_in));
        EXPECT_EQ(1, messages.count("VDB: Found a command (b0) with no handler. Could corrupt the stream."));
        EXPECT_EQ(1, messages.countId(0x0FDF334D));
        ASSERT_EQ(1u, p.m_seen.size());
        EXPECT_EQ(std::vector<zvUint8>({42}), p.m_seen[0].second);
    }
    // Any other command without a consumer leaves its payload behind: routing fails at once.
    {
        // p could handle the 0x30 that follows, but the payload length of 0x77 is unknown, so
        // there is no way to tell where the next command starts.
        Routed r({0x77, 0x30, 1, 0xF0});
        ReadingProcess p({0x30}, 1);
        r.attach(p);
        MessageCapture messages;
        EXPECT_EQ(ZV_FAILURE, r.m_router.routeCommands(r.m_in));
        EXPECT_TRUE(messages.contains("VDB: Found a command (77) with no handler."));
        EXPECT_TRUE(p.m_seen.empty());
    }
    // A payload cut short, or a batch without its end byte, fails; nothing at all is an empty batch.
    for (const std::vector<zvUint8>& bytes :
         {std::vector<zvUint8>{0x30, 1, 2}, std::vector<zvUint8>{0x30, 1, 2, 3, 4}, std::vector<zvUint8>{}})
    {
        // The first batch lacks two of four payload bytes, the second has all four but no 0xF0,
        // and the third has no bytes and succeeds.
        Routed r(bytes);
        ReadingProcess p({0x30}, 4);
        r.attach(p);
        EXPECT_EQ(bytes.empty() ? ZV_SUCCESS : ZV_FAILURE, r.m_router.routeCommands(r.m_in).m_enum);
    }
}

TEST(zvCommandRouter, ConsumerThatRegistersDuringRoutingIsNotCalledForThatCommand)
{
    Routed r({0x30, 5, 0x30, 6, 0xF0});
    ReadingProcess first({0x30}, 1), late({0x30}, 1);
    r.attach(first);
    late.m_inStream = &r.m_in;
    first.m_onConsume = [&]
    {
        // True only during the first command, since the entry is stored before the callback; late
        // is therefore registered once and reads just the 6.
        if (first.m_seen.size() == 1)
            r.m_router.registerProcess(&late);
    };
    EXPECT_EQ(ZV_SUCCESS, r.m_router.routeCommands(r.m_in));
    EXPECT_EQ(2u, first.m_seen.size());
    ASSERT_EQ(1u, late.m_seen.size());
    EXPECT_EQ(6, late.m_seen[0].second[0]);
}

TEST(zvReplayStreamReader, ReplaysRecordedBytesAndReadsOnlyTheMissingOnes)
{
    const zvUint8 data[6] = {1, 2, 3, 4, 5, 6};
    zvMemoryStreamReader* inner = new zvMemoryStreamReader(data, 6, zvMemoryStreamReader::MEMORY_INPLACE);
    zvReplayStreamReader* replay = new zvReplayStreamReader(inner);
    inner->removeReference();
    zvUint8 buf[8] = {};
    EXPECT_EQ(2, replay->read(buf, 2));
    replay->rewind();
    EXPECT_EQ(4, replay->read(buf, 4));
    EXPECT_EQ(0, std::memcmp(buf, data, 4));
    EXPECT_EQ(4, replay->m_recording.getSize());
    replay->rewind();
    EXPECT_TRUE(replay->isOk());
    // Four bytes come from the recording and the last two from inner, so asking for eight gives 6,
    // and this short read is what clears isOk.
    EXPECT_EQ(6, replay->read(buf, 8));
    EXPECT_FALSE(replay->isOk());
    replay->removeReference();

    // A huge count from the stream allocates only as the bytes arrive.
    inner = new zvMemoryStreamReader(data, 6, zvMemoryStreamReader::MEMORY_INPLACE);
    replay = new zvReplayStreamReader(inner);
    inner->removeReference();
    // buf has room for eight bytes although the count is 2^30, so data must not grow beyond that.
    // The capacity check then shows that the recording grew with the bytes received, not with the
    // count.
    EXPECT_EQ(6, replay->read(buf, 1 << 30));
    EXPECT_LE(replay->m_recording.getCapacity(), 8192);
    replay->removeReference();

    zvTest::MessageCapture messages;
    zvReplayStreamReader* none = new zvReplayStreamReader(ZV_NULL);
    EXPECT_EQ(1, messages.countId(0x3A82BD80));
    EXPECT_EQ(0, none->read(buf, 4));
    none->removeReference();
}

TEST(zvVisualDebuggerProtocol, HandshakePacketsAndVersionReader)
{
    zvArray<char> bytes;
    // The writer only borrows the array, so the bytes stay readable after the writer is released.
    zvArrayStreamWriter* writer = new zvArrayStreamWriter(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
    zvVisualDebugger::writeLayoutPacket(writer);
    zvVisualDebugger::writeVersionPacket(writer);
    writer->removeReference();

    zvTest::VdbPacketSplitter split;
    split.append(bytes.begin(), size_t(bytes.getSize()));
    const std::vector<zvTest::VdbPacket> packets = split.all();
    ASSERT_EQ(2u, packets.size());
    EXPECT_EQ(0x91, packets[0].m_command);
    // Lengths include the command byte: one plus the four layout bytes gives 5.
    EXPECT_EQ(5u, packets[0].m_length);
    zvStructureLayout::LayoutRules host;
    host.setHost();
    EXPECT_EQ(std::vector<zvUint8>({host.m_bytesInPointer, host.m_littleEndian, host.m_reusePaddingOptimization,
                                    host.m_emptyBaseClassOptimization}),
              packets[0].m_payload);
    EXPECT_EQ(sizeof(void*), size_t(packets[0].m_payload[0]));

    const std::string compiler = zvVisualDebugger::getCompilerText();
    EXPECT_EQ(0x90, packets[1].m_command);
    // Command byte, two 32-bit versions, then two strings, each behind a 16-bit length; 9 is the
    // size of LINUX_X64.
    EXPECT_EQ(1u + 4 + 4 + 2 + 9 + 2 + compiler.size(), packets[1].m_length);
    zvTest::VdbPayload p(packets[1].m_payload);
    EXPECT_EQ(10200, p.i32());
    EXPECT_EQ(2300, p.i32());
    EXPECT_EQ("LINUX_X64", p.str());
    EXPECT_EQ(compiler, p.str());
    EXPECT_TRUE(p.atEnd());
#if defined(__GNUC__) && !defined(__clang__)
    EXPECT_EQ("GCC:" + std::to_string(__GNUC__), compiler);
#endif

    // Read back; an old protocol carries no compiler text.
    {
        zvIArchive in(packets[1].m_payload.data(), int(packets[1].m_payload.size()));
        int version = 0, minor = 0;
        zvStringBuf platform, compilerRead;
        EXPECT_EQ(ZV_SUCCESS, zvVisualDebugger::readVersionPacket(in, version, minor, platform, compilerRead));
        EXPECT_EQ(10200, version);
        EXPECT_EQ(2300, minor);
        EXPECT_STREQ("LINUX_X64", platform.cString());
        EXPECT_EQ(compiler, compilerRead.cString());
    }
    {
        // Twelve bytes: two integers, the string length 2 with its low byte first, and PC. No
        // compiler field follows, yet reading succeeds for version 7000 and the text falls back to
        // UNAVAILABLE.
        std::vector<zvUint8> old;
        zvTest::putI32(old, 7000);
        zvTest::putI32(old, 1);
        old.push_back(2);
        old.push_back(0);
        old.push_back('P');
        old.push_back('C');
        zvIArchive in(old.data(), int(old.size()));
        int version = 0, minor = 0;
        zvStringBuf platform, compilerRead;
        EXPECT_EQ(ZV_SUCCESS, zvVisualDebugger::readVersionPacket(in, version, minor, platform, compilerRead));
        EXPECT_STREQ("PC", platform.cString());
        EXPECT_STREQ("UNAVAILABLE", compilerRead.cString());
    }
    // A packet cut anywhere fails.
    for (size_t cut = 0; cut < packets[1].m_payload.size(); ++cut)
    {
        // cut stops one short of the full size, so each proper prefix is tried, from the empty one
        // to cuts inside an integer, a length or a string.
        zvIArchive in(packets[1].m_payload.data(), int(cut));
        int version = 0, minor = 0;
        zvStringBuf platform, compilerRead;
        EXPECT_EQ(ZV_FAILURE, zvVisualDebugger::readVersionPacket(in, version, minor, platform, compilerRead).m_enum)
            << cut;
    }
    bytes.clearAndDeallocate();
}
