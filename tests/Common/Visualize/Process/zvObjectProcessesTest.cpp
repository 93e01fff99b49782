/*
 * Tests the processes that serve a viewer: object inspection, remote objects and statistics. For
 * the first two, Viewer runs a server and a socket client in lock step: each step sends a batch of
 * commands, steps the server once and collects the packets up to the step packet, so a test can
 * state which packets a given step yields. The statistics tests need no socket; they step the
 * process directly and parse what it wrote to an array-backed stream. The socket tests depend on
 * the registries that the fixture installs.
 */
#include "zvVdbObjectFixture.h"

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Thread/Pool/zvThreadPool.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/System/Hardware/zvStopwatch.h>
#include <Common/Base/System/Io/Socket/zvSocket.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>
#include <Common/Visualize/Process/zvObjectWatchProcess.h>
#include <Common/Visualize/Process/zvRemoteObjectProcess.h>
#include <Common/Visualize/Process/zvStatisticsProcess.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/zvProcessFactory.h>
#include <Common/Visualize/zvServerProcessHandler.h>
#include <Common/Visualize/zvVisualDebugger.h>

#include <Support/zvTestSupport.h>
#include <Support/zvVdbTestClient.h>

#include <cstring>
#include <thread>

using namespace zvVdbObjects;
using zvTest::VdbPacket;
using zvTest::VdbPayload;

namespace
{
    class TestContext : public zvProcessContext
    {
    public:
        const char* getType() override { return "test"; }
    };

    zvUint64 idOf(const void* p)
    {
        // Ids on the wire are plain addresses widened to 64 bits, so a test can compare them with
        // its own objects.
        return zvUint64(zvUlong(p));
    }

    /// A served server with one network viewer, stepped in lock step.
    struct Viewer
    {
        Viewer()
        {
            m_contexts.pushBack(&m_context);
            // Takes the vtable registry that the fixture's SetUp installed. The Viewer is local to
            // the test body, so it is destroyed before TearDown replaces that registry.
            m_server = new zvVisualDebugger(m_contexts, zvVtableClassRegistry::getInstancePtr());
            m_server->setClientTimeout(2.0f);
            m_server->clearProcessLists();
            // Port 0 lets the system choose a free port; connect() asks the server which one it
            // got.
            m_server->serve(0);
        }
        ~Viewer()
        {
            // Still null if connect() was not called, and deleting null does nothing.
            delete m_client;
            // Ends the clients first: their inspection processes hold the server.
            m_server->shutdown();
            m_server->removeReference();
        }
        // Polls for up to 2000 tries, sleeping 1 ms before each, until the server has accepted the
        // client. The step() that follows stops at the handshake's step packet, so one more
        // receiveStep() takes the packet of the server step itself. Without it each later step()
        // would answer the packets of the step before.
        bool connect()
        {
            m_client = new zvTest::VdbSocketClient(m_server->getServerPort());
            for (int i = 0; i < 2000 && m_server->m_clients.isEmpty(); ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                m_server->pollForNewClients();
            }
            // The handshake ends in a step packet of its own, before the first step's.
            return !m_server->m_clients.isEmpty() && step().size() >= 2 && m_client->receiveStep(2000);
        }
        /// Sends one batch, steps the server once and answers the packets of that step (its step packet dropped).
        std::vector<VdbPacket> step(std::vector<zvUint8> batch = {})
        {
            // 0xF0 closes the batch. Tests that expect the server to drop the client append it
            // themselves and bypass step(), which requires a step packet in reply.
            batch.push_back(0xF0);
            m_client->send(batch);
            m_server->step(1.0f);
            // Cleared before receiving, so that m_received ends up with the packets of this step
            // alone.
            m_client->m_received.clear();
            EXPECT_TRUE(m_client->receiveStep(2000));
            std::vector<VdbPacket> out = m_client->m_received;
            if (!out.empty())
                out.pop_back();
            return out;
        }
        static std::vector<zvUint8> createProcess(int tag)
        {
            std::vector<zvUint8> b = {0xC2};
            zvTest::putI32(b, tag);
            return b;
        }
        // Asks for an object as an instance of a class: command, two 8-byte ids and a flag byte,
        // 18 bytes in all. Bit 0 of the flags repeats the object every step, bit 1 also sends what
        // it points to.
        static std::vector<zvUint8> ask(const void* object, const zvClass* klass, zvUint8 flags)
        {
            std::vector<zvUint8> b = {0x23};
            zvTest::putU64(b, idOf(object));
            zvTest::putU64(b, idOf(klass));
            b.push_back(flags);
            return b;
        }
        // Writes a value at a path inside an object. The first path entry is a member index, the
        // next an array element or a transform row. One int at a two-entry path takes 1 + 16 + 2 +
        // 4 + 4 + 4 = 31 bytes: command, ids, path count, path, size and value. With announcedSize
        // a test can state a size that differs from the bytes it sends.
        static std::vector<zvUint8> set(const void* object, const zvClass* klass, std::vector<zvUint16> path,
                                        const void* value, int size, int announcedSize = -1)
        {
            std::vector<zvUint8> b = {0x25};
            zvTest::putU64(b, idOf(object));
            zvTest::putU64(b, idOf(klass));
            const zvUint16 n = zvUint16(path.size());
            b.insert(b.end(), reinterpret_cast<const zvUint8*>(&n), reinterpret_cast<const zvUint8*>(&n) + 2);
            for (zvUint16 e : path)
                b.insert(b.end(), reinterpret_cast<const zvUint8*>(&e), reinterpret_cast<const zvUint8*>(&e) + 2);
            zvTest::putI32(b, announcedSize < 0 ? size : announcedSize);
            b.insert(b.end(), static_cast<const zvUint8*>(value), static_cast<const zvUint8*>(value) + size);
            return b;
        }
        /// Ids of the data packets (0x24) among packets, in order.
        static std::vector<zvUint64> dataIds(const std::vector<VdbPacket>& packets)
        {
            std::vector<zvUint64> ids;
            for (const VdbPacket& p : packets)
                if (p.m_command == 0x24)
                    ids.push_back(VdbPayload(p.m_payload).u64());
            return ids;
        }

        TestContext m_context;
        zvArray<zvProcessContext*> m_contexts;
        zvVisualDebugger* m_server;
        zvTest::VdbSocketClient* m_client = ZV_NULL;
    };

    // Gives the socket tests their suite name and, through Registered, fresh registries before
    // each test.
    class zvObjectProcesses : public Registered
    {
    };
} // namespace

TEST(zvObjectProcessesRegistration, BuiltinProcessesInOrder)
{
    zvArray<zvProcessContext*> contexts;
    zvVisualDebugger* server = new zvVisualDebugger(contexts);
    // Tags come in registration order; other tests of this program may have registered some
    // of them first, so only the order of those the server registers for itself is checked.
    const char* names[] = {"Debug Display", "Statistics", "ObjectInspection", "RemoteObject"};
    // Starting at -1 also makes the first name's tag prove to be 0 or more.
    int previous = -1;
    for (const char* name : names)
    {
        const int tag = zvProcessFactory::getInstance().getProcessId(name);
        EXPECT_GT(tag, previous) << name;
        previous = tag;
    }
    EXPECT_GE(zvProcessFactory::getInstance().getProcessId("* Grab Memory Snapshot"), 0);
    EXPECT_EQ(zvStatisticsProcess::s_tag, zvProcessFactory::getInstance().getProcessId("Statistics"));
    EXPECT_EQ(zvInspectProcess::s_tag, zvProcessFactory::getInstance().getProcessId("ObjectInspection"));
    EXPECT_EQ(zvRemoteObjectProcess::s_tag, zvProcessFactory::getInstance().getProcessId("RemoteObject"));
    server->removeReference();
}

TEST_F(zvObjectProcesses, ViewerInspectsWatchesAndEditsTrackedObjectsOverASocket)
{
    Viewer v;
    Node a, b, c, reached;
    a.m_value = 1;
    a.m_other = &reached;
    a.m_values.pushBack(10);
    a.m_values.pushBack(20);
    v.m_server->addTrackedObject(&a, &zvVdbNodeClass, 7);
    v.m_server->addTrackedObject(&b, &zvVdbNodeClass, 8);
    ASSERT_TRUE(v.connect());

    // Turning the process on: the class records, then the two objects tracked so far.
    std::vector<VdbPacket> p = v.step(Viewer::createProcess(zvInspectProcess::s_tag));
    ASSERT_GE(p.size(), 3u);
    size_t at = 0;
    // Other packets may come before the class records, so the position of the 0x20 packet is
    // searched for instead of assumed.
    while (at < p.size() && p[at].m_command != 0x20)
        ++at;
    ASSERT_LT(at + 2, p.size());
    // 47 is the command byte plus 46 payload bytes: an id of 8, four single bytes, a 2-byte number
    // and four more 8-byte ids.
    EXPECT_EQ(47u, p[at].m_length);
    VdbPayload records(p[at].m_payload);
    const zvUint64 classRecordId = records.u64();
    EXPECT_NE(0u, classRecordId);
    EXPECT_EQ(8u, records.u8());
    records.u8(), records.u8(), records.u8();
    EXPECT_EQ(4, records.get<zvUint16>());
    EXPECT_EQ(classRecordId, records.u64());
    // The comma expression consumes the last three ids and then yields atEnd(), so leftover
    // payload fails the check.
    EXPECT_TRUE(records.ok() && (records.u64(), records.u64(), records.u64(), records.atEnd()));
    for (int i = 1; i <= 2; ++i)
    {
        const VdbPacket& added = p[at + size_t(i)];
        EXPECT_EQ(0x21, added.m_command);
        // One command byte and three 8-byte fields: object id, class id and the number given to
        // addTrackedObject.
        EXPECT_EQ(25u, added.m_length);
        VdbPayload q(added.m_payload);
        EXPECT_EQ(idOf(i == 1 ? &a : &b), q.u64());
        EXPECT_EQ(idOf(&zvVdbNodeClass), q.u64());
        EXPECT_EQ(zvUint64(i == 1 ? 7 : 8), q.u64());
    }
    // A third, tracked later, is announced at once.
    zvArray<char> sink;
    v.m_server->addTrackedObject(&c, &zvVdbNodeClass, 9);
    // An empty batch: the announcement comes without the viewer asking for anything.
    p = v.step();
    ASSERT_EQ(1u, p.size());
    EXPECT_EQ(0x21, p[0].m_command);

    // Flags 0: sent once. Flags 1: every step. Flags 0 again: once more, then no more.
    EXPECT_EQ(std::vector<zvUint64>{idOf(&a)}, Viewer::dataIds(v.step(Viewer::ask(&a, &zvVdbNodeClass, 0))));
    EXPECT_TRUE(Viewer::dataIds(v.step()).empty());
    EXPECT_EQ(1u, Viewer::dataIds(v.step(Viewer::ask(&a, &zvVdbNodeClass, 1))).size());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(std::vector<zvUint64>{idOf(&a)}, Viewer::dataIds(v.step()));
    // The step's own update goes before the batch is read, then the one asked for.
    EXPECT_EQ(2u, Viewer::dataIds(v.step(Viewer::ask(&a, &zvVdbNodeClass, 0))).size());
    // Of those two packets the first came from the watch still in force and the second answered
    // the new request, which also ended the watch.
    EXPECT_TRUE(Viewer::dataIds(v.step()).empty());

    // Bit 1: what it points to goes too, each once as its own packet.
    reached.m_other = &a;
    // The two nodes now point at each other, so following pointers has to stop at an object
    // already sent: the answer is a, then reached, and not a again.
    EXPECT_EQ((std::vector<zvUint64>{idOf(&a), idOf(&reached)}),
              Viewer::dataIds(v.step(Viewer::ask(&a, &zvVdbNodeClass, 2))));
    // Reached only: never a target, the application may free it unannounced. Nor a wrong class or zero id.
    EXPECT_TRUE(Viewer::dataIds(v.step(Viewer::ask(&reached, &zvVdbNodeClass, 0))).empty());
    EXPECT_TRUE(Viewer::dataIds(v.step(Viewer::ask(&a, &zvClassClass, 0))).empty());
    EXPECT_TRUE(Viewer::dataIds(v.step(Viewer::ask(ZV_NULL, &zvVdbNodeClass, 0))).empty());
    // A tracked object's class record, asked for as a zvClass, comes with its member records.
    EXPECT_GE(Viewer::dataIds(v.step(Viewer::ask(&zvVdbNodeClass, &zvClassClass, 0))).size(), 2u);
    // So do the records announced in 0x20, laid out for the viewer's target.
    const zvClass* announcedRecord = reinterpret_cast<const zvClass*>(zvUlong(classRecordId));
    // The id is an address in this same process, so it converts back to a pointer. The record is
    // asked for as an instance of itself, since it is the record that describes class records.
    const std::vector<zvUint64> record = Viewer::dataIds(v.step(Viewer::ask(announcedRecord, announcedRecord, 0)));
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(classRecordId, record[0]);

    // Edits: the transform's translation row, an array element, what lies beyond either. Member
    // indices count the parent's members first.
    const zvUint16 m = zvUint16(zvReferencedObjectClass.getNumMembers());
    // Following the order of the node's member table, m is m_value, m + 1 is m_other, m + 2 is
    // m_values and m + 3 is m_transform. In the transform, row 3 is the translation and the rows
    // before it are the rotation's columns; each takes four floats, 16 bytes.
    const float row[4] = {1.0f, 2.0f, 3.0f, 1.0f};
    v.step(Viewer::set(&a, &zvVdbNodeClass, {zvUint16(m + 3), 3}, row, 16));
    EXPECT_EQ(2.0f, a.m_transform.getTranslation().getComponent<1>());
    // The rotation must keep its value, which shows that the write landed on the one row
    // addressed.
    EXPECT_EQ(1.0f, a.m_transform.getRotation().getColumn(0).getComponent<0>());
    const zvInt32 value = 99;
    v.step(Viewer::set(&a, &zvVdbNodeClass, {zvUint16(m + 2), 1}, &value, 4));
    EXPECT_EQ(99, a.m_values[1]);
    // Index 2 equals the array's size, one past its last element. The edit must be ignored; it may
    // not grow the array.
    v.step(Viewer::set(&a, &zvVdbNodeClass, {zvUint16(m + 2), 2}, &value, 4));
    EXPECT_EQ(2, a.m_values.getSize());
    // Row 4 is past the transform's last row, 3. Nothing is asserted directly; the steps that
    // follow need the client to be still connected.
    v.step(Viewer::set(&a, &zvVdbNodeClass, {zvUint16(m + 3), 4}, row, 16));
    const zvInt64 wide = 0x1122334455667788ll;
    // Eight bytes for a 4-byte member: the first four are taken, which on a little-endian host are
    // 0x55667788, and the rest are dropped.
    v.step(Viewer::set(&a, &zvVdbNodeClass, {m}, &wide, 8));
    EXPECT_EQ(zvInt32(0x55667788), a.m_value);
    EXPECT_EQ(&reached, a.m_other) << "a longer value never writes past its member";
    // This node was sent only because a points to it. It is not tracked, so an edit aimed at it is
    // refused just as a request for it is.
    v.step(Viewer::set(&reached, &zvVdbNodeClass, {m}, &value, 4));
    EXPECT_EQ(0, reached.m_value);
    // Pointer members cannot be edited from the viewer, so m_other keeps its address.
    v.step(Viewer::set(&a, &zvVdbNodeClass, {zvUint16(m + 1)}, &value, 4));
    EXPECT_EQ(&reached, a.m_other);
    // The node has four members of its own, so m + 40 is no member at all.
    v.step(Viewer::set(&a, &zvVdbNodeClass, {zvUint16(m + 40)}, &value, 4));

    // Removing a watched object: 0x22, and its updates stop.
    v.step(Viewer::ask(&b, &zvVdbNodeClass, 1));
    v.m_server->removeTrackedObject(&b);
    p = v.step();
    // Although b was being watched, the step brings just the removal notice and no last data
    // packet for it.
    ASSERT_EQ(1u, p.size());
    EXPECT_EQ(0x22, p[0].m_command);
    // The command byte and the 8-byte id.
    EXPECT_EQ(9u, p[0].m_length);
    EXPECT_EQ(idOf(&b), VdbPayload(p[0].m_payload).u64());
    EXPECT_TRUE(Viewer::dataIds(v.step()).empty());
    EXPECT_TRUE(Viewer::dataIds(v.step(Viewer::ask(&b, &zvVdbNodeClass, 0))).empty());

    // A value size above the cap ends the client.
    std::vector<zvUint8> huge = Viewer::set(&a, &zvVdbNodeClass, {m}, &value, 4, zvInspectProcess::MAX_VALUE_SIZE + 1);
    huge.push_back(0xF0);
    // Four value bytes follow, but the announced size alone must end the connection. The batch is
    // sent by hand because the dropped client gets no step packet back.
    v.m_client->send(huge);
    v.m_server->step(1.0f);
    EXPECT_EQ(0, v.m_server->m_clients.getSize());
    sink.clearAndDeallocate();
    // The nodes are declared after v, so they are destroyed before the server. Untracking them
    // here keeps the server from being left with pointers to dead locals; b was untracked above.
    v.m_server->removeTrackedObject(&a);
    v.m_server->removeTrackedObject(&c);
}

namespace
{
    struct Collect : zvRemoteObjectServerSideListener
    {
        // Keeps the number and not the object, so that checks made after the step do not depend on
        // how long the received object lives. The cast holds because the tests send nothing but
        // nodes.
        void receiveObject(zvReferencedObject* object, const zvClass* klass) override
        {
            m_values.push_back(static_cast<Node*>(object)->m_value);
            m_classes.push_back(klass);
        }
        std::vector<int> m_values;
        std::vector<const zvClass*> m_classes;
    };

    // Builds a 0x40 command: a 32-bit byte count, then the object saved as a file image. With
    // packfile set, options plays no part.
    std::vector<zvUint8> objectCommand(const void* object, zvSerializeUtil::SaveOptions options, bool packfile)
    {
        zvArrayStreamWriter::ByteArray body;
        zvArrayStreamWriter* w = new zvArrayStreamWriter(&body, zvArrayStreamWriter::ARRAY_BORROW);
        if (packfile)
            zvSerializeUtil::savePackfile(object, zvVdbNodeClass, w, zvPackfileWriter::Options());
        else
            zvSerializeUtil::saveTagfile(object, zvVdbNodeClass, w, options);
        w->removeReference();
        std::vector<zvUint8> b = {0x40};
        zvTest::putI32(b, body.getSize());
        b.insert(b.end(), body.begin(), body.end());
        body.clearAndDeallocate();
        return b;
    }
} // namespace

TEST_F(zvObjectProcesses, RemoteObjectsFromAViewerReachTheListenersOverASocket)
{
    Viewer v;
    ASSERT_TRUE(v.connect());
    v.step(Viewer::createProcess(zvRemoteObjectProcess::s_tag));
    zvRemoteObjectProcess* process =
        static_cast<zvRemoteObjectProcess*>(v.m_server->getCurrentProcessByName("RemoteObject"));
    ASSERT_NE(ZV_NULL, process);

    Node node;
    node.m_value = 5;
    // Nobody listens: the body is skipped unread, whatever it holds.
    {
        zvTest::MessageCapture messages;
        std::vector<zvUint8> junk = {0x40};
        zvTest::putI32(junk, 6);
        // Exactly six bytes have to be skipped. Any other count would leave the reader out of step
        // with the closing 0xF0, so the client staying connected shows that the size was
        // respected.
        junk.insert(junk.end(), 6, zvUint8(0xEE));
        v.step(junk);
        EXPECT_EQ(1, v.m_server->m_clients.getSize());
        // This is the message a refused body raises further down, so its absence shows that the
        // junk was not even tried.
        EXPECT_FALSE(messages.hasId(0x06345FED));
    }
    Collect collect;
    process->addListener(&collect);
    // The command has no field for the format, so default and XML tagfiles have to be told apart
    // by their content.
    v.step(objectCommand(&node, zvSerializeUtil::SAVE_DEFAULT, false));
    node.m_value = 6;
    v.step(objectCommand(&node, zvSerializeUtil::SAVE_XML, false));
    EXPECT_EQ((std::vector<int>{5, 6}), collect.m_values);
    ASSERT_EQ(2u, collect.m_classes.size());
    EXPECT_EQ(&zvVdbNodeClass, collect.m_classes[0]);

    // A packfile from a peer would be loaded in place: refused, and the client goes on.
    {
        zvTest::MessageCapture messages;
        v.step(objectCommand(&node, zvSerializeUtil::SAVE_DEFAULT, true));
        EXPECT_EQ(2u, collect.m_values.size());
        EXPECT_TRUE(messages.hasId(0x06345FED));
        EXPECT_EQ(1, v.m_server->m_clients.getSize());
    }
    // A negative size ends the client.
    std::vector<zvUint8> negative = {0x40};
    zvTest::putI32(negative, -1);
    negative.push_back(0xF0);
    v.m_client->send(negative);
    v.m_server->step(1.0f);
    EXPECT_EQ(0, v.m_server->m_clients.getSize());
}

namespace
{
    typedef zvTest::VdbArrayOutput Output;

    /// The stream counts and bytes of a statistics packet, checking its framing.
    std::vector<std::string> streamsOf(const VdbPacket& p)
    {
        EXPECT_EQ(0xD4, p.m_command);
        VdbPayload v(p.m_payload);
        EXPECT_EQ(1, v.i32());
        // The info and string blocks are stepped over byte by byte; what matters here is that
        // their counts lead exactly to the stream list.
        const int info = v.i32();
        for (int i = 0; i < info; ++i)
            v.u8();
        const int strings = v.i32();
        for (int i = 0; i < strings; ++i)
            v.u8();
        const int n = v.i32();
        std::vector<std::string> out;
        size_t total = 0;
        for (int j = 0; j < n; ++j)
        {
            const int count = v.i32();
            std::string s;
            for (int i = 0; i < count; ++i)
                s.push_back(char(v.u8()));
            total += size_t(count);
            out.push_back(s);
        }
        EXPECT_TRUE(v.ok() && v.atEnd());
        // 17 is the command byte plus four 32-bit numbers, and each stream adds a 32-bit count of
        // its own. With 100 info bytes, 20 string bytes and two streams of 8 and 0 bytes the
        // length is 17 + 100 + 20 + 8 + 8 = 153.
        EXPECT_EQ(zvUint32(17 + info + strings + 4 * n) + total, p.m_length);
        return out;
    }
} // namespace

namespace
{
    /// The calling thread's stream over a buffer of the test's for the test's time.
    struct ScopedMonitorStream
    {
        ScopedMonitorStream()
        {
            // Remembers whether the thread's stream was made here, so the destructor ends only a
            // stream of its own and leaves an earlier one in place.
            m_created = zvMonitorStream::getInstance() == ZV_NULL;
            if (m_created)
                zvMonitorStream::init();
            stream()->setStaticBuffer(m_buffer, int(sizeof(m_buffer)), false);
        }
        ~ScopedMonitorStream()
        {
            // The buffer is a member of this object. A stream that existed before lives on, so it
            // has to let go of the buffer first.
            stream()->releaseBuffer();
            if (m_created)
                zvMonitorStream::quit();
        }
        static zvMonitorStream* stream() { return zvMonitorStream::getInstance(); }
        /// Records a few timers and answers the range they took.
        std::pair<const char*, const char*> record()
        {
            // The end before and after the timer bounds exactly the bytes the timer wrote.
            const char* begin = stream()->m_end;
            ZV_TIMER_BEGIN("Ttstatistics test");
            ZV_TIMER_END();
            return {begin, stream()->m_end};
        }
        alignas(16) char m_buffer[4096];
        bool m_created;
    };
} // namespace

TEST(zvStatisticsProcess, SendsTheFirstContextsStreamsOrTheSteppingThreadsOwn)
{
    ScopedMonitorStream monitor;
    monitor.record();
    zvMonitorStream* own = zvMonitorStream::getInstance();

    // No context: exactly the stepping thread's stream; no output stream: nothing at all.
    {
        Output out;
        zvArray<zvProcessContext*> none;
        zvStatisticsProcess* p = new zvStatisticsProcess(none);
        p->step(1.0f);
        EXPECT_TRUE(out.packets().empty());
        p->m_outStream = out.m_stream;
        p->step(1.0f);
        const std::vector<VdbPacket> packets = out.packets();
        ASSERT_EQ(1u, packets.size());
        const std::vector<std::string> streams = streamsOf(packets[0]);
        ASSERT_EQ(1u, streams.size());
        // The lone stream must match the thread's whole range, from m_start to m_end, byte for
        // byte.
        EXPECT_EQ(std::string(own->m_start, own->m_end), streams[0]);
        p->removeReference();
    }

    // Contexts: the first with streams gives them, in list order; an empty pair goes as count 0;
    // the third is not looked at.
    const std::pair<const char*, const char*> first = monitor.record();
    const std::pair<const char*, const char*> second = monitor.record();
    TestContext none, two, three;
    // Begins and ends are parallel lists, where entry i of both bounds one stream. The order is
    // second, empty, first, against the order of recording, so the result shows that list order
    // counts.
    two.m_monitorStreamBegins.pushBack(second.first);
    two.m_monitorStreamEnds.pushBack(second.second);
    two.m_monitorStreamBegins.pushBack(first.first);
    two.m_monitorStreamEnds.pushBack(first.first);
    two.m_monitorStreamBegins.pushBack(first.first);
    two.m_monitorStreamEnds.pushBack(first.second);
    three.m_monitorStreamBegins.pushBack(own->m_start);
    three.m_monitorStreamEnds.pushBack(own->m_end);
    zvArray<zvProcessContext*> contexts;
    contexts.pushBack(&none);
    contexts.pushBack(&two);
    contexts.pushBack(&three);
    Output out;
    zvStatisticsProcess* p = new zvStatisticsProcess(contexts);
    p->m_outStream = out.m_stream;
    p->step(1.0f);
    std::vector<VdbPacket> packets = out.packets();
    ASSERT_EQ(1u, packets.size());
    EXPECT_EQ((std::vector<std::string>{std::string(second.first, second.second), std::string(),
                                        std::string(first.first, first.second)}),
              streamsOf(packets[0]));

    // Every pair empty: no packet.
    two.m_monitorStreamEnds[0] = second.first;
    two.m_monitorStreamEnds[2] = first.first;
    // Context two still lists three pairs and so is still the one chosen. The step falls through
    // neither to three, whose range is not empty, nor back to the thread's own stream.
    p->step(1.0f);
    EXPECT_TRUE(out.packets().empty());
    p->removeReference();
    contexts.clearAndDeallocate();
}

TEST(zvStatisticsProcess, FrameDescriptionGivesMillisecondsPerTick)
{
    zvArray<zvProcessContext*> none;
    zvStatisticsProcess* p = new zvStatisticsProcess(none);
    // The constructor alone fills the info buffer; no step is needed to read it.
    ASSERT_GT(p->m_infoBuffer.getSize(), 28);
    // The data packet's data: heading slot, two indices, the counter, then the factors.
    const char* data = p->m_infoBuffer.begin() + 28;
    float factor0 = 0;
    // With 8-byte pointers the first factor sits at 8 + 12 = 20 in the data. It is copied out
    // because nothing guarantees the alignment of a float there. At 1000000000 ticks per second it
    // would be 0.000001 ms per tick.
    std::memcpy(&factor0, data + sizeof(void*) + 12, 4);
    EXPECT_EQ(1000.0f / float(zvStopwatch::getTicksPerSecond()), factor0);
    p->removeReference();

    ScopedMonitorStream monitor;
    monitor.record();
    TestContext context;
    context.syncTimers();
    // The second call must replace the first one's entry, so the list still has one range and not
    // two.
    context.syncTimers();
    ASSERT_EQ(1, context.m_monitorStreamBegins.getSize());
    EXPECT_EQ(zvMonitorStream::getInstance()->m_start, context.m_monitorStreamBegins[0]);
    EXPECT_EQ(zvMonitorStream::getInstance()->m_end, context.m_monitorStreamEnds[0]);
}

TEST(zvStatisticsProcess, SyncTimersAppendsThePoolsWorkersAfterTheCallingThread)
{
    /// Two workers' streams, as a pool reports them.
    class TwoWorkers : public zvThreadPool
    {
    public:
        void processJobQueue(zvJobQueue*) override {}
        void processTaskQueue(zvTaskQueue*) override {}
        void waitForCompletion() override {}
        bool isProcessing() const override { return false; }
        int getNumThreads() const override { return 2; }
        // Reports two ranges of different lengths, 16 and 8 bytes, so that swapped workers or
        // mismatched ends would show.
        void getTimerData(zvArrayBase<zvTimerData>& out, zvMemoryAllocator& alloc) const override
        {
            out._pushBack(alloc, zvTimerData{m_a, m_a + 16});
            out._pushBack(alloc, zvTimerData{m_b, m_b + 8});
        }
        char m_a[16] = {};
        char m_b[8] = {};
    };
    ScopedMonitorStream monitor;
    monitor.record();
    TwoWorkers* pool = new TwoWorkers();
    TestContext context;
    // Two frames, because lists that were appended to and not restarted would hold six entries
    // after the second.
    for (int frame = 0; frame < 2; frame++)
    {
        context.syncTimers(pool);
        ASSERT_EQ(3, context.m_monitorStreamBegins.getSize());
        ASSERT_EQ(3, context.m_monitorStreamEnds.getSize());
        EXPECT_EQ(zvMonitorStream::getInstance()->m_start, context.m_monitorStreamBegins[0]);
        EXPECT_EQ(pool->m_a, context.m_monitorStreamBegins[1]);
        EXPECT_EQ(pool->m_a + 16, context.m_monitorStreamEnds[1]);
        EXPECT_EQ(pool->m_b, context.m_monitorStreamBegins[2]);
        EXPECT_EQ(pool->m_b + 8, context.m_monitorStreamEnds[2]);
    }
    // The workers' ranges from the frames before must go too, leaving no pointers into the pool,
    // which is released next.
    context.syncTimers();
    EXPECT_EQ(1, context.m_monitorStreamBegins.getSize()) << "without a pool only the calling thread";
    pool->removeReference();
}
