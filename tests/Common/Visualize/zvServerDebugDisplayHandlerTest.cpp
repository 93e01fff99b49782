/*
 * Checks the bytes a debug display handler writes for its calls and the way it answers client
 * commands, with memory in place of a network. A fixture owns the byte array, output stream and
 * handler; calls go into the handler, and the bytes written since the last look are split back
 * into packets for checking. Some tests check commands, lengths and fields, and one decodes random
 * calls and compares them with what was sent. The batching tests take a run of single calls as
 * reference and demand identical bytes from the batched, packed and shared paths, also when an
 * allocation is refused. Bytes stay in the array after being split, which lets whole streams be
 * compared at the end.
 */
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeIStream.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Common/Visualize/zvDisplayGeometryBuilder.h>
#include <Common/Visualize/zvServerDebugDisplayHandler.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvVdbTestClient.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using zvTest::VdbPacket;
using zvTest::VdbPayload;

namespace
{
    /// A display handler writing into memory, with the client's commands fed from memory.
    struct Handler
    {
        // The initializers depend on the order in which the members are declared: m_bytes must
        // exist before the stream that writes into it, and m_out before the handler that is given
        // it.
        Handler()
            : m_out(new zvDisplaySerializeOStream(m_bytes)), m_handler(new zvServerDebugDisplayHandler(m_out, ZV_NULL))
        {
        }
        // Releases the handler before the streams it was given, and frees the byte array last
        // because the output stream writes into it.
        ~Handler()
        {
            m_handler->removeReference();
            m_out->removeReference();
            if (m_in != ZV_NULL)
                m_in->removeReference();
            m_bytes.clearAndDeallocate();
        }
        /// The packets written since the last call.
        std::vector<VdbPacket> packets()
        {
            // A new splitter each time means that a call must start and end on a packet boundary.
            // The start address is taken afresh from m_bytes, since the array may have moved while
            // growing.
            zvTest::VdbPacketSplitter split;
            split.append(m_bytes.begin() + m_taken, size_t(m_bytes.getSize() - m_taken));
            // Moves the mark without removing bytes, so the batching tests can still compare
            // m_bytes from its beginning.
            m_taken = m_bytes.getSize();
            return split.all();
        }
        /// Feeds one client command (byte and payload) to the handler.
        void command(const std::vector<zvUint8>& bytes)
        {
            // The old stream goes before m_commandBytes is refilled, because its reader works in
            // place on that buffer.
            if (m_in != ZV_NULL)
                m_in->removeReference();
            // bytes must hold at least the command byte. That byte goes straight to
            // consumeCommand, so the stream has just the payload: a key command of 9 bytes leaves
            // 8 here.
            m_commandBytes.assign(bytes.begin() + 1, bytes.end());
            zvMemoryStreamReader* r = new zvMemoryStreamReader(m_commandBytes.data(), int(m_commandBytes.size()),
                                                               zvMemoryStreamReader::MEMORY_INPLACE);
            m_in = new zvDisplaySerializeIStream(r);
            r->removeReference();
            // The handler reads the payload from m_inStream, so the stream has to be in place
            // before consumeCommand runs. The fixture keeps its own reference in m_in until the
            // next command or its destruction.
            m_handler->m_inStream = m_in;
            m_handler->consumeCommand(bytes[0]);
        }

        zvArray<char> m_bytes;
        // Offset in m_bytes of the first byte not yet returned by packets().
        int m_taken = 0;
        zvDisplaySerializeOStream* m_out;
        zvServerDebugDisplayHandler* m_handler;
        zvDisplaySerializeIStream* m_in = ZV_NULL;
        // Backing store of the in-place reader; it must stay unchanged for as long as m_in is in
        // use.
        std::vector<zvUint8> m_commandBytes;
    };

    std::vector<zvUint8> keyCommand(zvUint8 command, zvUint64 key)
    {
        std::vector<zvUint8> b = {command};
        zvTest::putU64(b, key);
        return b;
    }

    /// Builds numParts boxes, one per unit of the limit; counts what it was asked.
    class PartBuilder : public zvDisplayGeometryBuilder
    {
    public:
        explicit PartBuilder(int numParts) : m_numParts(numParts) {}

        // Position between two partial builds. It lives outside the builder, so one builder can
        // serve several requests, each starting again from 0.
        class Progress : public zvReferencedObject
        {
        public:
            int m_done = 0;
        };

        // Ignores the source and any limit and appends all boxes at once. The counter lets a test
        // tell this path from the partial one.
        void buildDisplayGeometries(const void*, zvArrayBase<zvDisplayGeometry*>& out) override
        {
            ++m_wholeBuilds;
            for (int i = 0; i < m_numParts; ++i)
                out._pushBack(zvArray<zvDisplayGeometry*>::getAllocator(), new zvDisplayBox(zvVector4f(1, 1, 1)));
        }
        // Takes one unit off limit per box and resumes at data's m_done. With 2 boxes and a limit
        // of 1, the first call adds one box and returns false, the second adds the other and
        // returns true. The end is thus reported together with the last box, with no empty part
        // after it.
        bool buildPartialDisplayGeometries(const void*, int& limit, zvReferencedObject* data,
                                           zvArrayBase<zvDisplayGeometry*>& out) override
        {
            // The cast is valid because data comes from this builder's own getInitialContinueData;
            // it must not be null.
            Progress* p = static_cast<Progress*>(data);
            while (limit > 0 && p->m_done < m_numParts)
            {
                out._pushBack(zvArray<zvDisplayGeometry*>::getAllocator(), new zvDisplayBox(zvVector4f(1, 1, 1)));
                ++p->m_done;
                --limit;
            }
            return p->m_done == m_numParts;
        }
        // Returns a new object whose one reference passes to the caller.
        zvReferencedObject* getInitialContinueData(const void*) override { return new Progress(); }

        int m_numParts;
        int m_wholeBuilds = 0;
    };
} // namespace

// Takes the written packets after each small group of calls and checks command, length and, for
// some, the payload. A packet's length counts the command byte and payload but not its own four
// bytes.
TEST(zvServerDebugDisplayHandler, PacketLayoutsOfTheDisplayOperations)
{
    Handler h;
    zvServerDebugDisplayHandler* d = h.m_handler;
    EXPECT_EQ(d->m_outstreamLock->getSpinCount(), 1000);
    EXPECT_EQ(-1, d->getProcessTag());

    EXPECT_EQ(ZV_SUCCESS, d->displayTriangle(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0), 7, 3, 9));
    std::vector<VdbPacket> p = h.packets();
    ASSERT_EQ(3u, p.size());
    // A triangle goes out as three line packets. These are the x and y of each line's start, in
    // the order of the corners passed in.
    const float ends[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0x08, p[i].m_command);
        // One command byte, two points of 12 bytes, a 4-byte colour, an 8-byte id and a 4-byte
        // tag: 1 + 12 + 12 + 4 + 8 + 4 = 41.
        EXPECT_EQ(41u, p[i].m_length); // 45 bytes with the length field
        VdbPayload v(p[i].m_payload);
        const zvVector4f a = v.vec3();
        // Read just to move past the line's end point, so that the next read lands on the colour.
        v.vec3();
        EXPECT_EQ(ends[i][0], a.getComponent<0>());
        EXPECT_EQ(ends[i][1], a.getComponent<1>());
        EXPECT_EQ(7u, v.u32());
        EXPECT_EQ(3, v.i64());
        EXPECT_EQ(9, v.i32());
        EXPECT_TRUE(v.atEnd());
    }

    // Longer than a 16-bit length can state, so the text is cut to 65535 characters. The packet is
    // then 1 + 2 + 65535 + 4 + 8 + 4 = 65554 bytes.
    const std::string longText(70000, 'x');
    d->displayText(longText.c_str(), 1, 2, 3);
    p = h.packets();
    ASSERT_EQ(1u, p.size());
    EXPECT_EQ(65554u, p[0].m_length);
    {
        VdbPayload v(p[0].m_payload);
        EXPECT_EQ(std::string(65535, 'x'), v.str());
    }

    d->updateCamera(zvVector4f(1, 2, 3), zvVector4f(4, 5, 6), zvVector4f(0, 0, 1), 0.1f, 100.0f, 45.0f, "Main");
    p = h.packets();
    ASSERT_EQ(1u, p.size());
    EXPECT_EQ(0x0D, p[0].m_command);
    // The 51 bytes are the command, three vectors, three floats and the 2-byte text length: 1 + 36
    // + 12 + 2. The 4 characters of the name follow without a terminator.
    EXPECT_EQ(51u + 4, p[0].m_length);

    zvDisplayBox box(zvVector4f(1, 2, 3));
    zvInplaceArray<zvDisplayGeometry*, 1> list;
    list.pushBack(&box);
    d->addGeometry(list, zvTransformf::getIdentity(), 5, 1, 0, zvGeometry::GEOMETRY_DYNAMIC_VERTICES);
    d->addGeometry(list, zvTransformf::getIdentity(), 5, 1, 0, zvGeometry::GEOMETRY_STATIC);
    p = h.packets();
    ASSERT_EQ(2u, p.size());
    EXPECT_EQ(0xD2, p[0].m_command);
    EXPECT_EQ(0x01, p[1].m_command);
    // The first 41 are the command, a 28-byte transform, the id and the tag (1 + 28 + 8 + 4). Then
    // come a 4-byte geometry count and the 41 bytes of one box.
    EXPECT_EQ(41u + 4 + 41, p[1].m_length);

    // An empty vertex array is still sent, with a count of 0: 1 + 8 + 4 + 4 = 17 bytes.
    zvArray<zvVector4f> none;
    d->updateGeometryVertices(5, none, 1);
    p = h.packets();
    ASSERT_EQ(1u, p.size());
    EXPECT_EQ(0xD3, p[0].m_command);
    EXPECT_EQ(17u, p[0].m_length);

    // Not sent: property fails, the secondary operations succeed silently.
    EXPECT_EQ(ZV_FAILURE, d->setGeometryProperty(1, 2, 3, 4));
    EXPECT_EQ(ZV_SUCCESS, d->displaySecondaryPoint(1, 2, 3, 4));
    EXPECT_EQ(ZV_SUCCESS, d->displaySecondaryLine(1, 2, 3, 4, 5));
    EXPECT_EQ(ZV_SUCCESS, d->displaySecondaryTriangle(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(ZV_SUCCESS, d->displaySecondaryText(1, 2, 3, 4, 5, 6));
    EXPECT_TRUE(h.packets().empty());

    // Immediate ids are signed, retained ids unsigned.
    d->displayPoint(zvVector4f(0, 0, 0), 0, -1, 0);
    d->removeGeometry(zvDisplayId(0xFFFFFFFFu), 0, 0);
    p = h.packets();
    ASSERT_EQ(2u, p.size());
    {
        VdbPayload v(p[0].m_payload);
        v.vec3();
        v.u32();
        // The int -1 is sign-extended to 64 bits on the wire, while the display id 0xFFFFFFFF
        // below keeps its upper half at zero.
        EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, v.u64());
        VdbPayload r(p[1].m_payload);
        EXPECT_EQ(0xFFFFFFFFull, r.u64());
    }

    // Lengths of the fixed packets.
    zvMatrix4f m;
    m.setIdentity();
    const zvDisplayId ids[2] = {1, 2};
    const zvTransformf ts[2] = {zvTransformf::getIdentity(), zvTransformf::getIdentity()};
    struct Case
    {
        // The lambdas capture the test's locals by reference, so they are valid only while ids,
        // ts, m and list live.
        std::function<void()> call;
        int command;
        zvUint32 length;
    };
    // Each length is the sum of the fixed fields and the variable data. For skinGeometry, 77 holds
    // the command, one matrix, an id count or other fixed fields and the tag, 16 is two 8-byte ids
    // and 64 the one bone matrix. For sendDataBlock it is 1 + 4 + 5 = 10.
    const std::vector<Case> cases = {
        {[&] { d->addGeometryInstance(1, ts[0], 2, 3, 0); }, 0x10, 49},
        {[&] { d->setGeometryPickable(true, 1, 2); }, 0x12, 14},
        {[&] { d->setGeometryColor(1, 2, 3); }, 0x03, 17},
        {[&] { d->setGeometryTransparency(0.5f, 2, 3); }, 0x1F, 17},
        {[&] { d->updateGeometryMatrix(m, 2, 3); }, 0x17, 77},
        {[&] { d->updateGeometry(ts[0], 2, 3); }, 0x02, 41},
        {[&] { d->skinGeometry(ids, 2, &m, 1, m, 3); }, 0x18, 77 + 16 + 64},
        {[&] { d->removeGeometry(2, 3, 0); }, 0x04, 13},
        {[&] { d->displayPoint(zvVector4f(1, 2, 3), 1, 2, 3); }, 0x07, 29},
        {[&] { d->display3dText("abc", zvVector4f(1, 2, 3), 1, 2, 3); }, 0x11, 34},
        {[&] { d->displayNote("abcd", 2, 3); }, 0x14, 19},
        {[&] { d->displayOrientedSegment(zvVector4f(), zvVector4f(), 1, 2, 3, 4, 5, 6); }, 0x1E, 49},
        {[&] { d->displayGeometry(list, 1, 2, 3); }, 0x06, 17 + 45},
        {[&] { d->displayGeometryWithTransform(list, ts[0], 1, 2, 3); }, 0x05, 45 + 45},
        {[&] { d->sendDataBlock("12345", 5); }, 0x0F, 10},
        {[&] { d->sendMarker(); }, 0x0B, 1},
    };
    for (const Case& c : cases)
    {
        c.call();
        p = h.packets();
        ASSERT_EQ(1u, p.size()) << c.command;
        EXPECT_EQ(c.command, p[0].m_command);
        EXPECT_EQ(c.length, p[0].m_length) << c.command;
    }
    // Two transforms give two ordinary 0x02 packets; there is no batch command on the wire.
    d->updateGeometries(ts, ids, 2, 7);
    p = h.packets();
    EXPECT_EQ(std::vector<int>({0x02, 0x02}), zvTest::commandsOf(p));
    // A negative size is refused before anything is written, so no half packet is left in the
    // stream.
    EXPECT_EQ(ZV_FAILURE, d->sendDataBlock("x", -1));
    EXPECT_TRUE(h.packets().empty());
    // Waits until here because the lambdas above use the list by reference.
    list.clearAndDeallocate();
}

// Follows a key through its life: announced, counted, given up or requested by the client, then
// sent by a later step. The state is read from the handler's containers between commands, since
// much of it does not show on the wire.
TEST(zvServerDebugDisplayHandler, GeometryRequestsAnnouncedCountedAndSentOnRequest)
{
    Handler h;
    zvServerDebugDisplayHandler* d = h.m_handler;
    PartBuilder* builder = new PartBuilder(2);
    int source = 0;
    zvUint64 key = 0x1234;
    zvAabb bounds;
    bounds.m_min.setZero();
    bounds.m_max.setAll(1.0f);

    d->addGeometryOnRequest(&source, builder, key, bounds, 9, zvTransformf::getIdentity(), 5, 1);
    // The same key again sends a second announcement but makes no second waiting entry; it raises
    // the key's count from 1 to 2.
    d->addGeometryOnRequest(&source, builder, key, bounds, 9, zvTransformf::getIdentity(), 5, 1);
    std::vector<VdbPacket> p = h.packets();
    ASSERT_EQ(2u, p.size());
    EXPECT_EQ(0x1B, p[0].m_command);
    EXPECT_EQ(77u, p[0].m_length);
    EXPECT_EQ(1, d->m_geometriesAwaitingRequests.getSize());
    EXPECT_EQ(2, d->m_hashCountMap.getWithDefault(key, -1));

    // Command 0x31 takes one off the count, 2 to 1, and the waiting entry stays because one use is
    // left.
    h.command(keyCommand(0x31, key));
    EXPECT_EQ(1, d->m_geometriesAwaitingRequests.getSize());
    EXPECT_EQ(1, d->m_hashCountMap.getWithDefault(key, -1));

    // An unknown key changes nothing.
    {
        zvTest::MessageCapture messages;
        h.command(keyCommand(0x30, 0x9999));
        EXPECT_EQ(1, messages.countId(0xA8B7D6DE));
        EXPECT_EQ(1, d->m_geometriesAwaitingRequests.getSize());
        EXPECT_EQ(0, d->m_geometriesAwaitingDeparture.getSize());
    }

    // Part size 0, budget 0: the whole geometry in one 0x1D the step after the request.
    h.command(keyCommand(0x30, key));
    EXPECT_EQ(1, d->m_geometriesAwaitingDeparture.getSize());
    EXPECT_TRUE(h.packets().empty());
    // consumeCommand merely moves the entry to the departure list. Building and sending happen in
    // step, so a request costs nothing on the wire before that.
    d->step(16.0f);
    p = h.packets();
    ASSERT_EQ(1u, p.size());
    EXPECT_EQ(0x1D, p[0].m_command);
    {
        VdbPayload v(p[0].m_payload);
        EXPECT_EQ(key, v.u64());
        std::vector<zvDisplayGeometry*> g = v.geometries();
        EXPECT_EQ(2u, g.size());
        // The payload reader hands out newly made geometries, and the test has to release them.
        for (zvDisplayGeometry* x : g)
            x->removeReference();
        EXPECT_TRUE(v.atEnd());
    }
    EXPECT_EQ(1, builder->m_wholeBuilds);
    // The count was down to 1, and the sent request used that up, so the key has left the map and
    // another step sends nothing.
    EXPECT_EQ(0, d->m_hashCountMap.getSize());
    EXPECT_EQ(0, d->m_geometriesAwaitingRequests.getSize());
    d->step(16.0f);
    EXPECT_TRUE(h.packets().empty());

    // Budget 1, one unit per part: one part per step.
    std::vector<zvUint8> settings = {0x32};
    // The settings payload is a 32-bit part size, a mode byte and a 32-bit step budget, here 0, 1
    // and 1.
    zvTest::putI32(settings, 0);
    settings.push_back(1);
    zvTest::putI32(settings, 1);
    h.command(settings);
    EXPECT_EQ(1, d->m_stepBudget);
    EXPECT_TRUE(d->isGeometryRequestMode());
    // The key must be announced again, as the earlier request used up its entry.
    d->addGeometryOnRequest(&source, builder, key, bounds, 9, zvTransformf::getIdentity(), 5, 1);
    h.command(keyCommand(0x30, key));
    // Drops the announcement, so that the next look at the packets sees just the parts.
    h.packets();
    d->step(16.0f);
    // With a budget of 1 the builder yields one of its two boxes per step. An unfinished part goes
    // out as 0x1C and the one that completes the geometry as 0x1D, after which the continue data
    // is released.
    EXPECT_EQ(std::vector<int>({0x1C}), zvTest::commandsOf(h.packets()));
    d->step(16.0f);
    EXPECT_EQ(std::vector<int>({0x1D}), zvTest::commandsOf(h.packets()));
    d->step(16.0f);
    EXPECT_TRUE(h.packets().empty());
    EXPECT_EQ(ZV_NULL, d->m_continueData);

    // Negative settings from the client are warned about and taken as 0.
    {
        zvTest::MessageCapture messages;
        std::vector<zvUint8> bad = {0x32};
        zvTest::putI32(bad, -5);
        bad.push_back(0);
        zvTest::putI32(bad, -1);
        h.command(bad);
        // One message covers the whole command, although both numbers in it are negative.
        EXPECT_EQ(1, messages.countId(0x2A9D8FD3));
        EXPECT_EQ(0, d->m_partSize);
        EXPECT_EQ(0, d->m_stepBudget);
    }
    builder->removeReference();
}

// A part size of 2 splits five boxes into 2, 2 and 1, all within the one call and with no request
// or step needed.
TEST(zvServerDebugDisplayHandler, GeometryFromSourceInParts)
{
    Handler h;
    zvServerDebugDisplayHandler* d = h.m_handler;
    d->m_partSize = 2;
    PartBuilder* builder = new PartBuilder(5);
    int source = 0;
    EXPECT_EQ(ZV_SUCCESS, d->addGeometryFromSource(&source, builder, zvTransformf::getIdentity(), 7, 1, 0));
    const std::vector<VdbPacket> p = h.packets();
    EXPECT_EQ(std::vector<int>({0x19, 0x19, 0x1A}), zvTest::commandsOf(p));
    // A part before the last has no transform, id or tag: the command, the count and two boxes of
    // 41 bytes make 87.
    EXPECT_EQ(1u + 4 + 2 * 41, p[0].m_length);
    // The last part carries transform, id and tag as an ordinary add does, so the client learns
    // them when the geometry is complete: 41 + 4 + 41 = 86 bytes.
    EXPECT_EQ(41u + 4 + 41, p[2].m_length);
    builder->removeReference();
}

namespace
{
    /// One display call as sent, or as read back from its packet.
    struct Sent
    {
        int m_command = 0;
        // Values that travel as plain floats and must come back equal to the last bit of their
        // value.
        std::vector<float> m_exact;
        // Rotation matrix entries, held apart because a rotation is sent as a quaternion and comes
        // back with rounding.
        std::vector<float> m_rotation;
        // Ids, tags, colours and flags, all widened to 64 bits. Signed values are sign-extended on
        // both sides, so a tag of -1 is 0xFFFFFFFFFFFFFFFF in either.
        std::vector<zvUint64> m_ints;
        std::string m_text;

        // Compares the rotation sizes before the loop, which indexes both vectors with the same i.
        // The tolerance of 1e-5 applies to rotations only.
        bool operator==(const Sent& o) const
        {
            if (m_command != o.m_command || m_exact != o.m_exact || m_ints != o.m_ints || m_text != o.m_text ||
                m_rotation.size() != o.m_rotation.size())
                return false;
            for (size_t i = 0; i < m_rotation.size(); ++i)
            {
                if (std::fabs(m_rotation[i] - o.m_rotation[i]) > 1e-5f)
                    return false;
            }
            return true;
        }
    };

    // Leaves out w, since a vector takes three floats on the wire. The random calls do set w, so a
    // w that leaked into a packet would show.
    void addVec(Sent& s, const zvVector4f& v)
    {
        for (int i = 0; i < 3; ++i)
            s.m_exact.push_back(v.getComponent(i));
    }
    // The translation goes to the exact values and the nine rotation entries, column by column, to
    // the tolerant ones.
    void addTransform(Sent& s, const zvTransformf& t)
    {
        addVec(s, t.getTranslation());
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                s.m_rotation.push_back(t.getRotation().getColumn(c).getComponent(r));
    }
    void addMatrix(Sent& s, const zvMatrix4f& m)
    {
        float f[16];
        m.get4x4ColumnMajor(f);
        s.m_exact.insert(s.m_exact.end(), f, f + 16);
    }

    // Reads a payload back into the form in which the random test records its calls. The order of
    // reads is the wire layout; the order inside Sent only has to match the recording side.
    Sent decode(const VdbPacket& p)
    {
        VdbPayload v(p.m_payload);
        Sent s;
        s.m_command = p.m_command;
        auto vec = [&] { addVec(s, v.vec3()); };
        switch (p.m_command)
        {
        case 0x07:
            vec();
            // The elements of a braced list are evaluated from left to right, so these reads
            // follow the wire order. Function arguments would give no such guarantee.
            s.m_ints = {v.u32(), zvUint64(v.i64()), zvUint64(v.i32())};
            break;
        case 0x08:
            vec();
            vec();
            s.m_ints = {v.u32(), zvUint64(v.i64()), zvUint64(v.i32())};
            break;
        case 0x09:
            s.m_text = v.str();
            s.m_ints = {v.u32(), zvUint64(v.i64()), zvUint64(v.i32())};
            break;
        case 0x11:
            s.m_text = v.str();
            s.m_ints = {v.u32(), zvUint64(v.i64()), zvUint64(v.i32())};
            vec();
            break;
        case 0x02:
            addTransform(s, v.transform());
            s.m_ints = {v.u64(), zvUint64(v.i32())};
            break;
        case 0x03:
            s.m_ints = {v.u32(), v.u64(), zvUint64(v.i32())};
            break;
        case 0x04:
            s.m_ints = {v.u64(), zvUint64(v.i32())};
            break;
        case 0x1F:
            s.m_exact = {v.f32()};
            s.m_ints = {v.u64(), zvUint64(v.i32())};
            break;
        case 0x17:
        {
            // The tag comes after the matrix on the wire, so it is appended later instead of being
            // read with the id.
            s.m_ints = {v.u64()};
            zvMatrix4f m;
            v.matrix(m);
            addMatrix(s, m);
            s.m_ints.push_back(zvUint64(v.i32()));
            break;
        }
        case 0x01:
        // Both kinds of add share one layout: the geometry list first, then transform, id and tag.
        case 0xD2:
        {
            std::vector<zvDisplayGeometry*> g = v.geometries();
            for (zvDisplayGeometry* x : g)
            {
                // The cast holds because the random test adds nothing but boxes.
                addVec(s, static_cast<zvDisplayBox*>(x)->m_halfExtents);
                x->removeReference();
            }
            addTransform(s, v.transform());
            s.m_ints = {v.u64(), zvUint64(v.i32())};
            break;
        }
        case 0xD3:
        {
            s.m_ints = {v.u64()};
            const zvUint32 n = v.u32();
            for (zvUint32 i = 0; i < n; ++i)
                vec();
            s.m_ints.push_back(zvUint64(v.i32()));
            break;
        }
        case 0x14:
            s.m_text = v.str();
            s.m_ints = {zvUint64(v.i64()), zvUint64(v.i32())};
            break;
        case 0x0D:
            vec();
            vec();
            vec();
            s.m_exact.push_back(v.f32());
            s.m_exact.push_back(v.f32());
            s.m_exact.push_back(v.f32());
            s.m_text = v.str();
            break;
        case 0x12:
            s.m_ints = {v.u8(), v.u64(), zvUint64(v.i32())};
            break;
        default:
            ADD_FAILURE() << "unexpected command " << int(p.m_command);
        }
        // Also fails on bytes left over, which catches a field that is written but not read here.
        EXPECT_TRUE(v.ok() && v.atEnd()) << int(p.m_command);
        return s;
    }
} // namespace

// Makes 400 random calls and records for each what its packet should hold, then decodes the stream
// and compares by position. This needs exactly one packet per call, so displayTriangle, which
// writes three, is not among the choices.
TEST(zvServerDebugDisplayHandler, SeededRandomCallsComeBackFromTheWire)
{
    Handler h;
    zvServerDebugDisplayHandler* d = h.m_handler;
    zvPseudoRandomGenerator rng(20261228);
    auto real = [&] { return rng.getRandRange(-100.0f, 100.0f); };
    auto vec = [&]
    {
        // Separate declarations fix the order in which the random numbers are drawn; as arguments
        // of one call they could be evaluated in any order.
        const float x = real(), y = real(), z = real(), w = real();
        return zvVector4f(x, y, z, w);
    };
    auto word = [&] { return rng.getRand32(); };
    auto text = [&]
    {
        // The length is cut to a whole number and may be 0, so empty texts are covered too.
        std::string s(size_t(rng.getRandRange(0.0f, 40.0f)), 'a');
        for (char& c : s)
            c = char('a' + int(rng.getRandRange(0.0f, 25.9f)));
        return s;
    };
    auto transform = [&]
    {
        zvQuaternionf q;
        const float x = real(), y = real(), z = real(), w = real();
        q.m_vec.set(x, y, z, w);
        q.m_vec.normalize<4>();
        zvTransformf t;
        t.getRotation().setFromQuaternion(q);
        t.setTranslation(vec());
        return t;
    };

    std::vector<Sent> expected;
    for (int n = 0; n < 400; ++n)
    {
        Sent s;
        // Cutting to int gives 0 to 13, and 13 is taken by the default case.
        const int op = int(rng.getRandRange(0.0f, 13.99f));
        const int id = int(word()), tag = int(word());
        const zvUint32 color = word();
        // Fills both halves of the 64-bit id, so an id cut to 32 bits on its way would not compare
        // equal.
        const zvDisplayId gid = (zvDisplayId(word()) << 32) | word();
        switch (op)
        {
        case 0:
        {
            const zvVector4f p = vec();
            d->displayPoint(p, color, id, tag);
            s.m_command = 0x07;
            addVec(s, p);
            // Goes through a signed 64-bit type first, to be sign-extended as decode does with the
            // values it reads.
            s.m_ints = {color, zvUint64(zvInt64(id)), zvUint64(zvInt64(tag))};
            break;
        }
        case 1:
        {
            const zvVector4f a = vec(), b = vec();
            d->displayLine(a, b, color, id, tag);
            s.m_command = 0x08;
            addVec(s, a);
            addVec(s, b);
            s.m_ints = {color, zvUint64(zvInt64(id)), zvUint64(zvInt64(tag))};
            break;
        }
        case 2:
        case 3:
        {
            const std::string t = text();
            const zvVector4f p = vec();
            if (op == 2)
                d->displayText(t.c_str(), color, id, tag);
            else
                d->display3dText(t.c_str(), p, color, id, tag);
            s.m_command = op == 2 ? 0x09 : 0x11;
            s.m_text = t;
            s.m_ints = {color, zvUint64(zvInt64(id)), zvUint64(zvInt64(tag))};
            if (op == 3)
                addVec(s, p);
            break;
        }
        case 4:
        {
            const zvTransformf t = transform();
            d->updateGeometry(t, gid, tag);
            s.m_command = 0x02;
            addTransform(s, t);
            s.m_ints = {gid, zvUint64(zvInt64(tag))};
            break;
        }
        case 5:
            d->setGeometryColor(color, gid, tag);
            s.m_command = 0x03;
            s.m_ints = {color, gid, zvUint64(zvInt64(tag))};
            break;
        case 6:
            d->removeGeometry(gid, tag, 0);
            s.m_command = 0x04;
            s.m_ints = {gid, zvUint64(zvInt64(tag))};
            break;
        case 7:
        {
            const float a = real();
            d->setGeometryTransparency(a, gid, tag);
            s.m_command = 0x1F;
            s.m_exact = {a};
            s.m_ints = {gid, zvUint64(zvInt64(tag))};
            break;
        }
        case 8:
        {
            zvMatrix4f m;
            float f[16];
            for (float& x : f)
                x = real();
            m.set4x4ColumnMajor(f);
            d->updateGeometryMatrix(m, gid, tag);
            s.m_command = 0x17;
            addMatrix(s, m);
            s.m_ints = {gid, zvUint64(zvInt64(tag))};
            break;
        }
        case 9:
        {
            zvDisplayBox box(vec());
            zvInplaceArray<zvDisplayGeometry*, 1> list;
            list.pushBack(&box);
            const zvTransformf t = transform();
            // The colour has no other use in this call, so its lowest bit picks the geometry type
            // and with it the expected command.
            const bool dynamic = color & 1;
            d->addGeometry(list, t, gid, tag, 0,
                           dynamic ? zvGeometry::GEOMETRY_DYNAMIC_VERTICES : zvGeometry::GEOMETRY_STATIC);
            s.m_command = dynamic ? 0xD2 : 0x01;
            addVec(s, box.m_halfExtents);
            addTransform(s, t);
            s.m_ints = {gid, zvUint64(zvInt64(tag))};
            list.clearAndDeallocate();
            break;
        }
        case 10:
        {
            zvArray<zvVector4f> v;
            // May be 0, so an update without vertices is among the calls; it still writes a packet
            // and keeps the positions in step.
            const int count = int(rng.getRandRange(0.0f, 5.0f));
            s.m_command = 0xD3;
            for (int i = 0; i < count; ++i)
            {
                v.pushBack(vec());
                addVec(s, v.back());
            }
            d->updateGeometryVertices(gid, v, tag);
            s.m_ints = {gid, zvUint64(zvInt64(tag))};
            break;
        }
        case 11:
        {
            const std::string t = text();
            d->displayNote(t.c_str(), id, tag);
            s.m_command = 0x14;
            s.m_text = t;
            s.m_ints = {zvUint64(zvInt64(id)), zvUint64(zvInt64(tag))};
            break;
        }
        case 12:
        {
            const zvVector4f a = vec(), b = vec(), c = vec();
            const float f0 = real(), f1 = real(), f2 = real();
            const std::string t = text();
            d->updateCamera(a, b, c, f0, f1, f2, t.c_str());
            s.m_command = 0x0D;
            addVec(s, a);
            addVec(s, b);
            addVec(s, c);
            s.m_exact.insert(s.m_exact.end(), {f0, f1, f2});
            s.m_text = t;
            break;
        }
        default:
            d->setGeometryPickable(color & 1, gid, tag);
            s.m_command = 0x12;
            s.m_ints = {zvUint64(color & 1), gid, zvUint64(zvInt64(tag))};
            break;
        }
        expected.push_back(s);
    }

    const std::vector<VdbPacket> packets = h.packets();
    // Stops here on a mismatch, as the loop below indexes expected with the packet's position.
    ASSERT_EQ(expected.size(), packets.size());
    for (size_t i = 0; i < packets.size(); ++i)
        EXPECT_TRUE(decode(packets[i]) == expected[i]) << "call " << i << " command " << expected[i].m_command;
}

// Sends the same updates one by one, as a batch and from ready-packed floats, and requires equal
// bytes. A second half does the same for two clients that share their packed packets.
TEST(zvServerDebugDisplayHandler, BatchedTransformUpdatesAreTheBytesOfSingleOnes)
{
    zvPseudoRandomGenerator rng(20270101);
    auto real = [&] { return rng.getRandRange(-2.0f, 2.0f); };
    // Rotations a little off orthonormal too, as a solver leaves them: the packed quaternion is re-derived.
    std::vector<zvTransformf> ts(997);
    std::vector<zvDisplayId> ids(ts.size());
    for (size_t i = 0; i < ts.size(); ++i)
    {
        zvQuaternionf q;
        const float x = real(), y = real(), z = real(), w = real();
        q.m_vec.set(x, y, z, w);
        q.m_vec.normalize<4>();
        ts[i].getRotation().setFromQuaternion(q);
        // Scales the first column by a factor between 0.998 and 1.002, so that it is no longer of
        // unit length.
        if (i % 3 == 0)
            ts[i].getRotation().getColumn(0).mul(zvSimdReal::fromFloat(1.0f + 1e-3f * real()));
        // Half turns about each axis and the identity: the trace at and below 0, every largest diagonal.
        if (i < 4)
        {
            // Row 0 is not used, as entry 0 stays the identity. A half turn has diagonal entries
            // 1, -1 and -1, so its trace is -1, and the axis decides which entry is largest.
            const float v[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            ts[i].getRotation().setIdentity();
            if (i > 0)
                ts[i].getRotation().setAxisAngle(zvVector4f(v[i][0], v[i][1], v[i][2]), 3.14159265f);
        }
        // An all-zero matrix is no rotation, but the batched path must still give the same bytes
        // as the single one.
        if (i == 4)
            ts[i].getRotation().setZero();
        const float px = 50.0f * real(), py = 50.0f * real(), pz = 50.0f * real();
        ts[i].setTranslation(zvVector4f(px, py, pz));
        ids[i] = (zvDisplayId(rng.getRand32()) << 32) | rng.getRand32();
    }
    Handler one, batched;
    for (size_t i = 0; i < ts.size(); ++i)
        ASSERT_EQ(ZV_SUCCESS, one.m_handler->updateGeometry(ts[i], ids[i], -5));
    ASSERT_EQ(ZV_SUCCESS, batched.m_handler->updateGeometries(ts.data(), ids.data(), int(ts.size()), -5));
    // A second, shorter batch reuses the packing space without leaving the first one's tail.
    ASSERT_EQ(ZV_SUCCESS, one.m_handler->updateGeometry(ts[3], ids[3], 9));
    ASSERT_EQ(ZV_SUCCESS, batched.m_handler->updateGeometries(&ts[3], &ids[3], 1, 9));
    EXPECT_EQ(ZV_SUCCESS, batched.m_handler->updateGeometries(ts.data(), ids.data(), 0, 9));
    // 997 updates and the one extra make 998 packets of 45 bytes, 44910 in all. The batch of count
    // 0 succeeds and adds nothing.
    ASSERT_EQ(one.m_bytes.getSize(), 45 * int(ts.size() + 1));
    ASSERT_EQ(one.m_bytes.getSize(), batched.m_bytes.getSize());
    EXPECT_EQ(0, std::memcmp(one.m_bytes.begin(), batched.m_bytes.begin(), size_t(one.m_bytes.getSize())));
    // Packed by the caller, the same bytes again.
    std::vector<zvFloat32> packed(7 * ts.size());
    // Writes seven floats per transform, so the floats of ts[3] start at index 21, as used below.
    zvDisplaySerializeOStream::packTransforms(ts.data(), int(ts.size()), packed.data());
    Handler fromPacked;
    ASSERT_EQ(ZV_SUCCESS,
              fromPacked.m_handler->updateGeometriesPacked(packed.data(), ids.data(), int(ts.size()), -5, 0));
    ASSERT_EQ(ZV_SUCCESS, fromPacked.m_handler->updateGeometriesPacked(&packed[21], &ids[3], 1, 9, 1));
    EXPECT_EQ(ZV_SUCCESS, fromPacked.m_handler->updateGeometriesPacked(packed.data(), ids.data(), 0, 9, 1));
    ASSERT_EQ(one.m_bytes.getSize(), fromPacked.m_bytes.getSize());
    EXPECT_EQ(0, std::memcmp(one.m_bytes.begin(), fromPacked.m_bytes.begin(), size_t(one.m_bytes.getSize())));

    // Clients of one server share what was packed last: each still gets the bytes of its own calls,
    // also when another client's call came between, or the same arrays changed in place. A call
    // with a batch (packed transforms) is served what was packed for the same batch, tag and arrays
    // only, and never what was packed from transforms, nor the other way round.
    zvSharedTransformPackets* shared = new zvSharedTransformPackets();
    // The clients share one packet store. The entries of single get the same calls one transform
    // at a time and give the expected bytes.
    Handler clients[2], single[2];
    for (Handler& c : clients)
        c.m_handler->setSharedTransformPackets(shared);
    // Drops the creator's reference once both handlers have been given the object.
    shared->removeReference();
    // A slice of the arrays sent by one client. m_moveFirst shifts the slice's first transform
    // just before the call, and m_batch chooses the path: 0 sends transforms, any other value
    // sends packed floats under that number.
    struct Call
    {
        int m_client, m_first, m_count, m_tag;
        bool m_moveFirst;
        zvUint64 m_batch;
    };
    // The order matters, as each call meets what the one before left in the store. The fifth moves
    // ts[0] under unchanged pointers, so bytes kept from the fourth would be stale. Later rows
    // repeat batch 7 after another slice or tag came between, and the moved slice gets a new
    // number, 8, since the number stands for the content of the floats.
    const Call calls[] = {
        {0, 0, 64, 2, false, 0},  {1, 0, 64, 2, false, 0}, {1, 0, 64, 3, false, 0},  {0, 0, 64, 2, false, 0},
        {0, 0, 64, 2, true, 0},   {1, 0, 64, 2, false, 0}, {1, 1, 63, 2, false, 0},  {0, 0, 63, 2, false, 0},
        {0, 5, 100, 2, false, 0}, {1, 5, 100, 2, true, 0}, {0, 5, 100, 2, false, 0}, {0, 0, 64, 2, false, 0},
        {1, 5, 64, 2, false, 7},  {0, 5, 64, 2, false, 7}, {1, 0, 64, 2, false, 0},  {0, 5, 64, 2, false, 7},
        {1, 5, 64, 3, false, 7},  {0, 5, 64, 2, false, 7}, {0, 5, 64, 2, true, 8},   {1, 5, 64, 2, false, 8},
        {1, 6, 64, 2, false, 8},  {0, 5, 64, 2, false, 8}, {0, 5, 64, 2, false, 0},  {1, 5, 64, 2, false, 9}};
    for (const Call& c : calls)
    {
        if (c.m_moveFirst)
            ts[size_t(c.m_first)].getTranslation().add(zvVector4f(0.0f, 1e-3f, 0.0f));
        // Packs everything again into the same memory, so a moved transform changes the floats
        // while their address stays the same.
        zvDisplaySerializeOStream::packTransforms(ts.data(), int(ts.size()), packed.data());
        for (int i = c.m_first; i < c.m_first + c.m_count; ++i)
            ASSERT_EQ(ZV_SUCCESS, single[c.m_client].m_handler->updateGeometry(ts[size_t(i)], ids[size_t(i)], c.m_tag));
        const size_t first = size_t(c.m_first);
        if (c.m_batch == 0)
            ASSERT_EQ(ZV_SUCCESS,
                      clients[c.m_client].m_handler->updateGeometries(&ts[first], &ids[first], c.m_count, c.m_tag));
        else
            ASSERT_EQ(ZV_SUCCESS, clients[c.m_client].m_handler->updateGeometriesPacked(&packed[7 * first], &ids[first],
                                                                                        c.m_count, c.m_tag, c.m_batch));
    }
    for (int c = 0; c < 2; ++c)
    {
        ASSERT_EQ(single[c].m_bytes.getSize(), clients[c].m_bytes.getSize()) << c;
        EXPECT_EQ(
            0, std::memcmp(single[c].m_bytes.begin(), clients[c].m_bytes.begin(), size_t(single[c].m_bytes.getSize())))
            << c;
    }
}

// Repeats a fixed list of calls and refuses a different allocation in each run. Every call must
// still report success and leave the bytes of single updates, whichever block was missing.
TEST(zvServerDebugDisplayHandler, RefusedPackingSpaceStillSendsEachClientTheBytesOfItsCalls)
{
    zvPseudoRandomGenerator rng(20270102);
    std::vector<zvTransformf> ts(120);
    std::vector<zvDisplayId> ids(ts.size());
    for (size_t i = 0; i < ts.size(); ++i)
    {
        ts[i].setIdentity();
        const float x = rng.getRandRange(-9.0f, 9.0f), y = rng.getRandRange(-9.0f, 9.0f);
        ts[i].setTranslation(zvVector4f(x, y, 1.0f));
        ids[i] = zvDisplayId(rng.getRand32());
    }
    std::vector<zvFloat32> packed(7 * ts.size());
    zvDisplaySerializeOStream::packTransforms(ts.data(), int(ts.size()), packed.data());
    // Clients 0 and 1 share their packets, client 2 packs alone; batches grow, shrink and repeat,
    // from transforms and packed (a batch other than 0).
    struct Call
    {
        int m_client, m_first, m_count, m_tag;
        zvUint64 m_batch;
    };
    // The counts go from 10 to 120, down to 40 and back to 120, so packing space has to grow and
    // is then reused for less. Swapped client order makes either sharing client the first to pack.
    const Call calls[] = {{0, 0, 10, 1, 0},  {1, 0, 10, 1, 0},  {2, 0, 10, 1, 0},  {1, 0, 120, 1, 0},
                          {0, 0, 120, 1, 0}, {2, 0, 120, 1, 0}, {0, 3, 40, 2, 0},  {1, 3, 40, 2, 0},
                          {1, 0, 120, 1, 0}, {0, 0, 120, 1, 0}, {0, 0, 120, 1, 5}, {1, 0, 120, 1, 5},
                          {2, 0, 120, 1, 5}, {1, 3, 40, 2, 6},  {0, 3, 40, 2, 6},  {2, 3, 40, 2, 6}};
    Handler single[3];
    for (const Call& c : calls)
        for (int i = c.m_first; i < c.m_first + c.m_count; ++i)
            ASSERT_EQ(ZV_SUCCESS, single[c.m_client].m_handler->updateGeometry(ts[size_t(i)], ids[size_t(i)], c.m_tag));

    // Each block the handlers ask for is refused in turn, until a run asks for none past the refused one.
    bool refusedPastTheEnd = false;
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        // New handlers for each run: ones that had grown their packing space before would no
        // longer ask for the blocks to be refused.
        Handler clients[3];
        zvSharedTransformPackets* shared = new zvSharedTransformPackets();
        clients[0].m_handler->setSharedTransformPackets(shared);
        clients[1].m_handler->setSharedTransformPackets(shared);
        shared->removeReference();
        // The wire's own buffer has its room already: only the handlers' packing space is refused.
        for (Handler& c : clients)
            c.m_bytes.reserve(1 << 16);
        {
            // Leaving the block undoes these in reverse, so the usual heap is back before the
            // refusing allocator is destroyed. The reservation above is ample: clients 0 and 1
            // each write 450 packets, 20250 bytes, of the 65536 reserved.
            zvTest::MessageCapture capture;
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            zvTest::ScopedHeap heap(refusing);
            for (const Call& c : calls)
            {
                const size_t first = size_t(c.m_first);
                zvServerDebugDisplayHandler* h = clients[c.m_client].m_handler;
                EXPECT_EQ(ZV_SUCCESS, c.m_batch == 0 ? h->updateGeometries(&ts[first], &ids[first], c.m_count, c.m_tag)
                                                     : h->updateGeometriesPacked(&packed[7 * first], &ids[first],
                                                                                 c.m_count, c.m_tag, c.m_batch))
                    << "refused " << refuse;
            }
            // If a run asked for 3 blocks and refuse is 3, blocks 0 to 2 were all granted and
            // nothing was refused. That run ends the loop and has also checked the case without a
            // failure.
            refusedPastTheEnd = refusing.m_count <= refuse;
        }
        for (int c = 0; c < 3; ++c)
        {
            ASSERT_EQ(single[c].m_bytes.getSize(), clients[c].m_bytes.getSize())
                << "refused " << refuse << " client " << c;
            EXPECT_EQ(0, std::memcmp(single[c].m_bytes.begin(), clients[c].m_bytes.begin(),
                                     size_t(single[c].m_bytes.getSize())))
                << "refused " << refuse << " client " << c;
        }
    }
}

// Compares addGeometries with a loop of addGeometry and setGeometryColor, for lists from no box to
// 2000, and again with each allocation refused in turn.
TEST(zvServerDebugDisplayHandler, AddedGeometriesAreTheBytesOfSingleAddsAndColours)
{
    zvPseudoRandomGenerator rng(20270103);
    std::vector<zvTransformf> ts(150);
    std::vector<zvDisplayId> ids(ts.size());
    std::vector<zvDebugDisplayHandler::Color> colors(ts.size());
    for (size_t i = 0; i < ts.size(); ++i)
    {
        zvQuaternionf q;
        const float x = rng.getRandRange(-1, 1), y = rng.getRandRange(-1, 1), z = rng.getRandRange(-1, 1);
        // The fixed w of 0.5 keeps the length above zero, so normalizing is always defined.
        q.m_vec.set(x, y, z, 0.5f);
        q.m_vec.normalize<4>();
        ts[i].getRotation().setFromQuaternion(q);
        if (i % 4 == 0)
            ts[i].getRotation().setIdentity();
        ts[i].setTranslation(zvVector4f(rng.getRandRange(-9, 9), rng.getRandRange(-9, 9), 1.0f));
        ids[i] = (zvDisplayId(rng.getRand32()) << 32) | rng.getRand32();
        colors[i] = rng.getRand32();
    }
    // The lists' sizes put one id, a few or a whole chunk of 64 in one write.
    struct Case
    {
        int m_boxes, m_count;
        bool m_colors;
        zvGeometry::GeometryType m_type;
    };
    // One add with its length field takes 49 + 41 bytes per box: 49 for none, 90 for one, 28749
    // for 700 and 82049 for 2000. The counts 150 and 70 are no multiples of 64, so the last chunk
    // is a partial one.
    const Case cases[] = {{1, 150, true, zvGeometry::GEOMETRY_STATIC},
                          {1, 3, false, zvGeometry::GEOMETRY_DYNAMIC_VERTICES},
                          {0, 70, true, zvGeometry::GEOMETRY_STATIC},
                          {700, 5, true, zvGeometry::GEOMETRY_STATIC},
                          {2000, 3, false, zvGeometry::GEOMETRY_STATIC}};
    for (const Case& c : cases)
    {
        std::vector<zvDisplayBox> boxes;
        boxes.reserve(size_t(c.m_boxes));
        for (int b = 0; b < c.m_boxes; ++b)
            boxes.emplace_back(zvVector4f(0.5f + float(b), 1.0f, 2.0f));
        // The pointers are collected after all boxes are made, since a vector that grows may move
        // its elements.
        zvArray<zvDisplayGeometry*> list;
        for (zvDisplayBox& b : boxes)
            list.pushBack(&b);
        // Null means no colours, and then no colour packets are expected.
        const zvDebugDisplayHandler::Color* cs = c.m_colors ? colors.data() : ZV_NULL;
        Handler one;
        for (int i = 0; i < c.m_count; ++i)
        {
            ASSERT_EQ(ZV_SUCCESS, one.m_handler->addGeometry(list, ts[size_t(i)], ids[size_t(i)], 6, 0, c.m_type));
            // The colour follows its own add directly, so the batched call must interleave the two
            // kinds of packet rather than send all adds first.
            if (c.m_colors)
            {
                ASSERT_EQ(ZV_SUCCESS, one.m_handler->setGeometryColor(colors[size_t(i)], ids[size_t(i)], 6));
            }
        }
        {
            Handler batched;
            // A count of 0 succeeds, while null transforms or ids with a count of 1 fail. None of
            // the three may write a byte.
            EXPECT_EQ(ZV_SUCCESS, batched.m_handler->addGeometries(list, ts.data(), ids.data(), cs, 0, 6, c.m_type));
            EXPECT_EQ(ZV_FAILURE, batched.m_handler->addGeometries(list, ZV_NULL, ids.data(), cs, 1, 6, c.m_type));
            EXPECT_EQ(ZV_FAILURE, batched.m_handler->addGeometries(list, ts.data(), ZV_NULL, cs, 1, 6, c.m_type));
            EXPECT_EQ(0, batched.m_bytes.getSize()) << c.m_boxes;
        }
        // Each block the handler asks for is refused in turn: the rest goes one by one, the same bytes.
        bool refusedPastTheEnd = false;
        for (int refuse = -1; !refusedPastTheEnd; ++refuse)
        {
            Handler batched;
            // The wire's own buffer has its room (and its terminator's) already.
            batched.m_bytes.reserve(one.m_bytes.getSize() + 16);
            // Declared outside the block so that it is checked after the usual heap is back. It
            // starts as a failure, so success has to come from the call.
            zvResult result = ZV_FAILURE;
            {
                zvTest::MessageCapture capture;
                zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
                refusing.m_refuse = refuse;
                zvTest::ScopedHeap heap(refusing);
                result = batched.m_handler->addGeometries(list, ts.data(), ids.data(), cs, c.m_count, 6, c.m_type);
                // The first run uses -1, which refuses nothing, and must not end the loop. From 0
                // on, a run that asked for no more than refuse blocks met no refusal and is the
                // last.
                refusedPastTheEnd = refuse >= 0 && refusing.m_count <= refuse;
            }
            EXPECT_EQ(ZV_SUCCESS, result) << c.m_boxes << " refused " << refuse;
            ASSERT_EQ(one.m_bytes.getSize(), batched.m_bytes.getSize()) << c.m_boxes << " refused " << refuse;
            EXPECT_EQ(0, std::memcmp(one.m_bytes.begin(), batched.m_bytes.begin(), size_t(one.m_bytes.getSize())))
                << c.m_boxes << " refused " << refuse;
        }
        list.clearAndDeallocate();
    }
}
