/*
 * Checks what goes over the wire when data packets, object trees and whole object files are
 * written and read back, and that malformed input yields an id of 0 or an empty result. The
 * helpers in the unnamed namespace build packets by hand, read them back and simulate a writer
 * that runs out of room. The plain tests need no set-up, while the TEST_F ones go through the
 * Registered fixture. Writers and readers are reference counted and dropped with removeReference,
 * and output arrays are emptied explicitly between and after uses.
 */
#include "../Process/zvVdbObjectFixture.h"

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/System/Io/IArchive/zvIArchive.h>
#include <Common/Base/System/Io/OArchive/zvOArchive.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>
#include <Common/Visualize/Process/zvRemoteObjectProcess.h>
#include <Common/Visualize/Serialize/zvObjectSerialize.h>

#include <Support/zvTestSupport.h>
#include <Support/zvVdbTestClient.h>

#include <cstring>
#include <map>

using namespace zvVdbObjects;
using zvTest::VdbPacket;
using zvTest::VdbPayload;

namespace
{
    /// Takes limit bytes, then fails.
    class LimitedWriter : public zvStreamWriter
    {
    public:
        explicit LimitedWriter(int limit) : m_left(limit) {}
        bool isOk() const override { return m_ok; }
        // Takes as much of the request as still fits and reports that count. Once a write falls
        // short, m_ok stays false, so a later write that fits, even one of zero bytes, cannot hide
        // the earlier failure. With limit 10, an 8-byte write succeeds and leaves 2; the next
        // 8-byte write takes 2 and clears m_ok.
        int write(const void*, int n) override
        {
            const int taken = n <= m_left ? n : m_left;
            m_left -= taken;
            m_ok = m_ok && taken == n;
            return taken;
        }
        int m_left;
        bool m_ok = true;
    };

    std::vector<zvUint8> bytesOf(const zvArrayBase<char>& a)
    {
        // The copy is independent of the array, so the array can be cleared or refilled while the
        // bytes are still being read.
        return std::vector<zvUint8>(a.begin(), a.end());
    }

    /// Reads a data packet from bytes; answers the id and frees the data.
    zvUint64 readPacket(const std::vector<zvUint8>& bytes, int* dataSize = ZV_NULL,
                        zvArray<zvObjectSerialize::LocalFixup>* localsOut = ZV_NULL,
                        zvArray<zvObjectSerialize::GlobalFixup>* globalsOut = ZV_NULL)
    {
        // The reader works directly on the vector's memory, so bytes has to outlive it; here it is
        // released before the function returns.
        zvMemoryStreamReader* reader =
            new zvMemoryStreamReader(bytes.data(), int(bytes.size()), zvMemoryStreamReader::MEMORY_INPLACE);
        void* data = ZV_NULL;
        int size = -1;
        zvArray<zvObjectSerialize::LocalFixup> locals;
        zvArray<zvObjectSerialize::GlobalFixup> globals;
        zvUint64 classId = 0;
        const zvUint64 id = zvObjectSerialize::readDataPacket(reader, data, size, locals, globals, classId);
        reader->removeReference();
        // An id of 0 means the packet was refused. The reader must then hand back no data and
        // leave both fixup arrays empty, so a caller has nothing to free or apply.
        if (id == 0)
        {
            EXPECT_EQ(ZV_NULL, data);
            EXPECT_TRUE(locals.isEmpty() && globals.isEmpty());
        }
        // The outputs are optional: a caller that only wants to know whether the packet was
        // accepted passes nothing and looks at the id alone.
        if (dataSize != ZV_NULL)
            *dataSize = size;
        if (localsOut != ZV_NULL)
            for (auto& l : locals)
                localsOut->pushBack(l);
        if (globalsOut != ZV_NULL)
            for (auto& g : globals)
                globalsOut->pushBack(g);
        // The data block returned by readDataPacket belongs to the caller and goes back to the
        // heap of the memory router. Only its size is handed on, never the pointer.
        zvMemoryRouter::easyFree(zvMemoryRouter::getInstance().heap(), data);
        return id;
    }

    /// A data packet in host order with the given fixups and data size.
    std::vector<zvUint8> packet(zvUint64 id, const std::vector<std::pair<int, int>>& locals, zvUint32 dataSize,
                                int dataBytesPresent = -1, zvUint32 numLocals = ~0u)
    {
        // Lays out the id, a class id, the local fixup count and pairs, a global fixup count of 0,
        // the data size and the data. The two defaulted arguments let the header lie: numLocals
        // replaces the true count, where ~0u means use the real one, and dataBytesPresent replaces
        // the number of data bytes appended, where a negative value means as many as dataSize
        // says.
        std::vector<zvUint8> b;
        zvTest::putU64(b, id);
        zvTest::putU64(b, 0x1234);
        zvTest::putI32(b, zvInt32(numLocals == ~0u ? zvUint32(locals.size()) : numLocals));
        for (auto& l : locals)
        {
            zvTest::putI32(b, l.first);
            zvTest::putI32(b, l.second);
        }
        zvTest::putI32(b, 0);
        zvTest::putI32(b, zvInt32(dataSize));
        // The count of bytes present is separate from dataSize so that a packet can claim a huge
        // size without the test having to allocate it.
        b.insert(b.end(), size_t(dataBytesPresent < 0 ? int(dataSize) : dataBytesPresent), zvUint8(0xAB));
        return b;
    }
} // namespace

TEST(zvObjectSerialize, DataPacketSizesRoundTripAndWriterFailures)
{
    const char data[16] = "0123456789abcde";
    zvArray<zvObjectSerialize::LocalFixup> locals;
    zvArray<zvObjectSerialize::GlobalFixup> globals;
    zvArray<char> out;
    zvArrayStreamWriter* writer = new zvArrayStreamWriter(&out, zvArrayStreamWriter::ARRAY_BORROW);
    // With no fixups the 44 bytes are 8 for the id, 8 for the class id, 4 for each of the two
    // counts, 4 for the data size and 16 of data.
    EXPECT_EQ(44, zvObjectSerialize::writeDataPacket(writer, 7, 9, locals, globals, data, 16, false));
    EXPECT_EQ(44, out.getSize());

    // A local fixup is two 4-byte offsets, 8 bytes. A global one is a 4-byte offset and two 8-byte
    // ids, 20 bytes. One of each takes the packet from 44 to 72 bytes.
    locals.pushBack({4, 8});
    globals.pushBack({0, 0x77, 0x88});
    writer->removeReference();
    out.clear();
    writer = new zvArrayStreamWriter(&out, zvArrayStreamWriter::ARRAY_BORROW);
    EXPECT_EQ(44 + 8 + 20, zvObjectSerialize::writeDataPacket(writer, 7, 9, locals, globals, data, 16, false));
    writer->removeReference();
    int size = 0;
    zvArray<zvObjectSerialize::LocalFixup> readLocals;
    zvArray<zvObjectSerialize::GlobalFixup> readGlobals;
    EXPECT_EQ(7u, readPacket(bytesOf(out), &size, &readLocals, &readGlobals));
    EXPECT_EQ(16, size);
    ASSERT_EQ(1, readLocals.getSize());
    EXPECT_EQ(8, readLocals[0].m_toOffset);
    ASSERT_EQ(1, readGlobals.getSize());
    EXPECT_EQ(0x77u, readGlobals[0].m_toId);
    EXPECT_EQ(0x88u, readGlobals[0].m_toClassId);

    // Swapped: the id reads back reversed.
    out.clear();
    writer = new zvArrayStreamWriter(&out, zvArrayStreamWriter::ARRAY_BORROW);
    zvObjectSerialize::writeDataPacket(writer, 1, 9, locals, globals, data, 16, true);
    writer->removeReference();
    ASSERT_EQ(72, out.getSize());
    // On a little-endian host the id 1 normally has its 1 in byte 0; swapped, it moves to byte 7,
    // the last of the 8-byte id. The total length is the same 72 bytes either way.
    EXPECT_EQ(1, out[7]);
    EXPECT_EQ(0, out[0]);

    // No id, data or size: an assertion and nothing written.
    zvTest::MessageCapture messages;
    out.clear();
    writer = new zvArrayStreamWriter(&out, zvArrayStreamWriter::ARRAY_BORROW);
    EXPECT_EQ(-1, zvObjectSerialize::writeDataPacket(writer, 0, 9, locals, globals, data, 16, false));
    EXPECT_EQ(-1, zvObjectSerialize::writeDataPacket(writer, 1, 9, locals, globals, ZV_NULL, 16, false));
    EXPECT_EQ(-1, zvObjectSerialize::writeDataPacket(writer, 1, 9, locals, globals, data, 0, false));
    writer->removeReference();
    // Each of the three refused calls reports under the same id, so the count shows that none of
    // them passed silently.
    EXPECT_EQ(3, messages.countId(0x6CE419A2));
    EXPECT_TRUE(messages.contains("Invalid data packet to write (has no size)"));
    EXPECT_EQ(0, out.getSize());

    // A writer that fails anywhere in the packet.
    for (int limit : {0, 10, 30, 50, 70})
    {
        // Both arrays still hold one fixup, so the full packet is 72 bytes and each limit cuts it
        // in a different field: 0 in the id, 10 in the class id, 30 in the global fixup count
        // (bytes 28 to 31), 50 inside the global fixup and 70 inside the data, which starts at 56.
        LimitedWriter* limited = new LimitedWriter(limit);
        EXPECT_EQ(-1, zvObjectSerialize::writeDataPacket(limited, 1, 9, locals, globals, data, 16, false)) << limit;
        limited->removeReference();
    }
    out.clearAndDeallocate();
}

TEST(zvObjectSerialize, DataPacketsFromPeersWithBadFixupsOrCountsAreRefused)
{
    // These are the accepted extremes for 16 bytes of data. A slot at 12 fills bytes 12 to 15 and
    // just fits, a target of 16 may point at the end, and a slot of -1 is let through even though
    // its target 99 is out of range.
    EXPECT_EQ(5u, readPacket(packet(5, {{0, 4}, {12, 16}, {-1, 99}}, 16)));
    // A packet with no data is valid as long as it has no fixups that need a slot.
    EXPECT_EQ(5u, readPacket(packet(5, {}, 0)));
    struct Case
    {
        const char* what;
        std::vector<zvUint8> bytes;
    };
    // Each case breaks one rule. A slot at 13 would need bytes 13 to 16 of a 16-byte block, and a
    // target of 17 is one beyond the permitted end. The count of 1000 claims 8000 bytes of fixups
    // where one pair follows. The 12-byte header has a non-zero id but stops halfway through the
    // class id. The id 0 packet is otherwise well formed.
    const Case cases[] = {
        {"slot past the end", packet(5, {{13, 0}}, 16)},
        {"slot far past the end", packet(5, {{0x7FFFFFF0, 0}}, 16)},
        {"target past the end", packet(5, {{0, 17}}, 16)},
        {"negative target", packet(5, {{0, -4}}, 16)},
        {"a slot in no data", packet(5, {{0, 0}}, 0)},
        {"more fixups than bytes", packet(5, {{0, 4}}, 16, 16, 1000)},
        {"more data than bytes", packet(5, {}, 64, 10)},
        {"data above the cap", packet(5, {}, zvUint32(zvObjectSerialize::MAX_PACKET_BODY_SIZE) + 1, 0)},
        {"short header", std::vector<zvUint8>(12, 1)},
        {"id 0", packet(0, {}, 16)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(0u, readPacket(c.bytes)) << c.what;
}

// Adds nothing to Registered; it exists to give the TEST_F cases below their suite name.
class zvObjectSerializeRegistered : public Registered
{
};

TEST_F(zvObjectSerializeRegistered, ObjectTreeWritesEachObjectOnceWithItsClassFirstWhenAsked)
{
    Node a, b;
    a.m_value = 1;
    b.m_value = 2;
    // The two nodes point at each other, so the walk ends only if objects already written are
    // remembered.
    a.m_other = &b;
    b.m_other = &a;
    zvArray<char> out;
    {
        zvOArchive archive(out);
        zvObjectSerialize::WrittenObjectMap written;
        const int total = zvObjectSerialize::writeObjectTree(archive, 0x24, &a, zvVdbNodeClass, written, true, true,
                                                             false, ZV_NULL, ZV_NULL, 0);
        EXPECT_GT(total, 0);
        // b was already written while following a, and the shared map records that, so asking for
        // it again writes nothing and returns 0.
        EXPECT_EQ(0, zvObjectSerialize::writeObjectTree(archive, 0x24, &b, zvVdbNodeClass, written, true, true, false,
                                                        ZV_NULL, ZV_NULL, 0));
        int taken = 0;
        const std::vector<VdbPacket> p = zvTest::takePackets(out, taken);
        ASSERT_EQ(2u, p.size());
        // The returned total matches the length of the first packet, the one for a, and not the
        // sum of both packets.
        EXPECT_EQ(zvUint32(total), p[0].m_length);
        VdbPayload first(p[0].m_payload), second(p[1].m_payload);
        // Ids are host addresses widened to 64 bits, for objects and for their classes alike.
        EXPECT_EQ(zvUint64(zvUlong(&a)), first.u64());
        EXPECT_EQ(zvUint64(zvUlong(&zvVdbNodeClass)), first.u64());
        EXPECT_EQ(zvUint64(zvUlong(&b)), second.u64());
        // Each names the other as a global fixup.
        for (zvUint32 n = first.u32(); n > 0; --n)
            first.u64();
        ASSERT_EQ(1u, first.u32());
        first.i32();
        EXPECT_EQ(zvUint64(zvUlong(&b)), first.u64());
        // The data is laid out for the 32-bit target: smaller than the host object.
        const zvUint32 dataSize = (first.u64(), first.u32());
        EXPECT_LT(dataSize, zvUint32(sizeof(Node)));
    }

    // With classes: each class record goes before its first object, and everything once.
    out.clear();
    {
        zvOArchive archive(out);
        // This call passes no map of written objects, so the check for duplicates below covers one
        // call on its own.
        zvObjectSerialize::writeObjectTree(archive, 0x24, &a, zvVdbNodeClass, true, true, true, ZV_NULL, ZV_NULL, 0);
        int taken = 0;
        const std::vector<VdbPacket> p = zvTest::takePackets(out, taken);
        std::map<zvUint64, int> seen;
        for (size_t i = 0; i < p.size(); ++i)
        {
            VdbPayload v(p[i].m_payload);
            const zvUint64 id = v.u64();
            // The map takes each id to its packet position. Finding an id already there would mean
            // that an object or class went out twice.
            EXPECT_EQ(0u, seen.count(id)) << i;
            seen[id] = int(i);
        }
        const zvUint64 nodeClass = zvUint64(zvUlong(&zvVdbNodeClass));
        // Presence is asserted before the positions are compared, because operator[] on the map
        // would quietly insert position 0 for an id that is not there.
        ASSERT_EQ(1u, seen.count(nodeClass));
        ASSERT_EQ(1u, seen.count(zvUint64(zvUlong(&a))));
        ASSERT_EQ(1u, seen.count(zvUint64(zvUlong(&b))));
        // Position stands for send order: the class must be known to the receiver before an object
        // of that class arrives.
        EXPECT_LT(seen[nodeClass], seen[zvUint64(zvUlong(&a))]);
        EXPECT_LT(seen[zvUint64(zvUlong(&zvClassClass))], seen[nodeClass]);
    }
    out.clearAndDeallocate();
}

TEST_F(zvObjectSerializeRegistered, ObjectPacketsRoundTripInBothFormats)
{
    Node* node = new Node();
    node->m_value = 42;
    node->m_values.pushBack(3);
    zvArray<char> out;
    {
        zvOArchive archive(out);
        // A null object or a null archive is a quiet no-op; the size check after the two calls
        // shows that no partial packet was left in the output.
        zvRemoteObjectProcess::sendObject(&archive, ZV_NULL, 1);
        zvRemoteObjectProcess::sendObject(ZV_NULL, node, 1);
        EXPECT_EQ(0, out.getSize());
        zvRemoteObjectProcess::sendObject(&archive, node, zvRemoteObjectProcess::SEND_OBJECT_TAGFILE);
        zvRemoteObjectProcess::sendObject(&archive, node, zvRemoteObjectProcess::SEND_OBJECT_PACKFILE);
    }
    int taken = 0;
    const std::vector<VdbPacket> p = zvTest::takePackets(out, taken);
    ASSERT_EQ(2u, p.size());
    const zvSerializeUtil::FormatType expected[2] = {zvSerializeUtil::FORMAT_BINARY_TAGFILE,
                                                     zvSerializeUtil::FORMAT_BINARY_PACKFILE};
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(0x40, p[size_t(i)].m_command);
        VdbPayload v(p[size_t(i)].m_payload);
        const int bodySize = v.i32();
        // The length covers the body plus 5 bytes: the command byte and the 4-byte body size. The
        // payload has the command already split off, so the body begins 4 bytes into it.
        EXPECT_EQ(zvUint32(bodySize + 5), p[size_t(i)].m_length);
        const zvUint8* body = p[size_t(i)].m_payload.data() + 4;
        zvMemoryStreamReader* reader = new zvMemoryStreamReader(body, bodySize, zvMemoryStreamReader::MEMORY_INPLACE);
        zvSerializeUtil::FormatDetails details;
        zvSerializeUtil::detectFormat(reader, details);
        reader->removeReference();
        EXPECT_EQ(expected[i], details.m_formatType);
        // The layout rules are compared for the packfile alone; for the tagfile the detected
        // format is enough.
        if (i == 1)
        {
            const zvUint8 rules[4] = {4, 1, 0, 1};
            EXPECT_EQ(0, std::memcmp(rules, details.m_layoutRules, 4));
        }
    }

    // The tagfile reads back as an equal object; the peer-only read refuses the packfile.
    zvIArchive tagfile(p[0].m_payload.data(), int(p[0].m_payload.size()));
    zvSerializeUtil::ErrorDetails errors;
    zvObjectSerialize::LoadedObject back = zvObjectSerialize::readObject(tagfile, errors);
    ASSERT_NE(ZV_NULL, back.m_object);
    EXPECT_NE(ZV_NULL, back.m_resource);
    Node* loaded = static_cast<Node*>(back.m_object);
    EXPECT_EQ(42, loaded->m_value);
    ASSERT_EQ(1, loaded->m_values.getSize());
    EXPECT_EQ(3, loaded->m_values[0]);
    // Releasing the load clears m_object, and loaded points at the same object, so the values have
    // to be checked before this call.
    back.release();
    EXPECT_EQ(ZV_NULL, back.m_object);
    {
        zvTest::MessageCapture messages;
        zvIArchive packfile(p[1].m_payload.data(), int(p[1].m_payload.size()));
        zvSerializeUtil::ErrorDetails refused;
        // The same packet kind is read in a mode that takes tagfiles only. The packfile is refused
        // with a warning and an error in refused, and both pointers of the result stay null.
        const zvObjectSerialize::LoadedObject none =
            zvObjectSerialize::readObject(packfile, refused, zvObjectSerialize::READ_TAGFILES_ONLY);
        EXPECT_TRUE(none.m_object == ZV_NULL && none.m_resource == ZV_NULL);
        EXPECT_TRUE(messages.hasId(0x4FDA0113));
        EXPECT_NE(zvSerializeUtil::ErrorDetails::ERROR_NONE, refused.id);
    }
    // Sending leaves the caller's reference alone, so the node made at the start is still released
    // here.
    node->removeReference();
    out.clearAndDeallocate();
}

TEST_F(zvObjectSerializeRegistered, AnObjectPacketsPlainRecordsLiveAsLongAsItsObject)
{
    // Two loads held at once, each read after the other's bytes and packet are gone: a record
    // freed with its load would be overwritten by the second or read after being freed.
    const zvInt32 values[2][2] = {{7, 9}, {-1, -2}};
    // Declared outside the loop so that the first load is still held while the second is read.
    zvObjectSerialize::LoadedObject loaded[2];
    for (int i = 0; i < 2; ++i)
    {
        Plain plain;
        plain.m_a = values[i][0];
        plain.m_b = values[i][1];
        Holder* holder = new Holder();
        // The record is a local of this iteration and is gone by the time the values are checked,
        // so a correct result can only come from the loaded copy.
        holder->m_plain = &plain;
        std::vector<zvUint8> payload;
        {
            zvArray<char> out;
            {
                zvOArchive archive(out);
                zvObjectSerialize::writeObject(archive, holder, false, false, zvObjectSerialize::TARGET_LAYOUT);
            }
            ASSERT_GT(out.getSize(), 1);
            // writeObject puts the command byte first, and readObject expects to start at the
            // size, so one byte is skipped. The assertion above makes sure there is something
            // after it.
            payload.assign(out.begin() + 1, out.end());
            out.clearAndDeallocate();
        }
        holder->removeReference();
        zvIArchive in(payload.data(), int(payload.size()));
        zvSerializeUtil::ErrorDetails errors;
        loaded[i] = zvObjectSerialize::readObject(in, errors);
        ASSERT_NE(ZV_NULL, loaded[i].m_object) << errors.defaultMessage.cString();
        // Swapping with an empty vector gives the memory up at once, where clear would keep the
        // capacity and leave the old bytes in place.
        std::vector<zvUint8>().swap(payload);
    }
    for (int i = 0; i < 2; ++i)
    {
        // The checks wait until both loads are done. The two value pairs differ, so a record of
        // the first load overwritten by the second would show up as -1 and -2 in place of 7 and 9.
        const Plain* plain = static_cast<Holder*>(loaded[i].m_object)->m_plain;
        ASSERT_NE(ZV_NULL, plain);
        EXPECT_EQ(values[i][0], plain->m_a);
        EXPECT_EQ(values[i][1], plain->m_b);
        // Released only after the record has been read, since the record lasts no longer than its
        // load.
        loaded[i].release();
    }
}

TEST_F(zvObjectSerializeRegistered, ObjectPacketFailuresWarnAndGiveNothing)
{
    zvTest::MessageCapture messages;
    zvArray<char> out;
    {
        zvOArchive archive(out);
        Stranger stranger;
        // Stranger has no class that can be found, so the write stops with a warning before a
        // single byte, not even the command, reaches the archive.
        zvObjectSerialize::writeObject(archive, &stranger, true, false, zvObjectSerialize::TARGET_LAYOUT);
    }
    EXPECT_EQ(0, out.getSize());
    EXPECT_TRUE(messages.hasId(0x0472133E));
    EXPECT_TRUE(messages.contains("Class not found"));

    // A reflected class that is not counted.
    Plain plain;
    zvArray<char> body;
    {
        zvArrayStreamWriter* w = new zvArrayStreamWriter(&body, zvArrayStreamWriter::ARRAY_BORROW);
        // Makes a well-formed tagfile whose top object is a Plain. The format is accepted and the
        // refusal comes from the type, which is why this case expects a different message id from
        // the others.
        ASSERT_EQ(ZV_SUCCESS, zvSerializeUtil::saveTagfile(&plain, zvVdbPlainClass, w));
        w->removeReference();
    }
    struct Case
    {
        const char* what;
        std::vector<zvUint8> bytes;
        zvUint32 id;
    };
    std::vector<zvUint8> plainPacket;
    zvTest::putI32(plainPacket, body.getSize());
    plainPacket.insert(plainPacket.end(), body.begin(), body.end());
    std::vector<zvUint8> garbage;
    // The size of 8 is true and all 8 bytes are there, so it is the content that fails and not the
    // length.
    zvTest::putI32(garbage, 8);
    garbage.insert(garbage.end(), 8, zvUint8(0x5A));
    std::vector<zvUint8> negative;
    zvTest::putI32(negative, -5);
    std::vector<zvUint8> huge;
    // One above the cap with no body behind it: the size alone has to be enough for the refusal.
    zvTest::putI32(huge, zvObjectSerialize::MAX_PACKET_BODY_SIZE + 1);
    std::vector<zvUint8> shortBody;
    // Claims 100 bytes and supplies 10, a size within the cap that the stream cannot satisfy.
    zvTest::putI32(shortBody, 100);
    shortBody.insert(shortBody.end(), 10, zvUint8(1));
    const Case cases[] = {
        {"not counted", plainPacket, 0x4FDA0111}, {"not a file", garbage, 0x4FDA0113},
        {"negative size", negative, 0x4FDA0113},  {"size above the cap", huge, 0x4FDA0113},
        {"short body", shortBody, 0x4FDA0113},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, because four of the five expect the same id and a warning left
        // from an earlier case would satisfy the check.
        messages.clear();
        zvIArchive in(c.bytes.data(), int(c.bytes.size()));
        zvSerializeUtil::ErrorDetails errors;
        const zvObjectSerialize::LoadedObject none = zvObjectSerialize::readObject(in, errors);
        EXPECT_TRUE(none.m_object == ZV_NULL && none.m_resource == ZV_NULL) << c.what;
        EXPECT_TRUE(messages.hasId(c.id)) << c.what << "\n" << messages.text();
    }
    body.clearAndDeallocate();
    out.clearAndDeallocate();
}
