/*
 * Runs the debugger server and compares the packets it emits with the state it keeps. Output
 * reaches the tests through memory tracks, a bare process handler, loopback sockets or a file, and
 * is split into packets before checking. Client input is queued first and takes effect in the next
 * step, which reads the waiting commands up to 0xF0 and emits a 0x00 packet holding the frame
 * time. The process factory and the display singleton are shared by the whole program, so tags and
 * type counts are looked up instead of being fixed.
 */
#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>
#include <Common/Base/System/Io/Socket/zvSocket.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/Io/Writer/MemoryTrack/zvMemoryTrack.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Common/Visualize/zvDebugDisplay.h>
#include <Common/Visualize/zvDebugDisplayProcess.h>
#include <Common/Visualize/zvProcessFactory.h>
#include <Common/Visualize/zvServerProcessHandler.h>
#include <Common/Visualize/zvVisualDebugger.h>

#include <Support/zvTestSupport.h>
#include <Support/zvVdbTestClient.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using zvTest::VdbPacket;
using zvTest::VdbPayload;

namespace
{
    /// A process type registered under a name of its own, logging what happens to it.
    class LoggingProcess : public zvReferencedObject, public zvProcess
    {
    public:
        // Entered in s_alive on construction and taken out on destruction, so the list shows which
        // instances exist at any moment, whoever deletes them. Both static lists outlive a test;
        // s_log has to be cleared before its content is compared.
        explicit LoggingProcess(int tag) : zvProcess(true), m_tag(tag) { s_alive.push_back(this); }
        ~LoggingProcess() override { s_alive.erase(std::find(s_alive.begin(), s_alive.end(), this)); }
        int getProcessTag() override { return m_tag; }
        void init() override { s_log.push_back("init " + std::to_string(m_tag)); }
        // Logs before calling m_onStep, as the callback may ask for this very process to be
        // deleted; nothing here uses the object afterwards.
        void step(float) override
        {
            s_log.push_back("step " + std::to_string(m_tag));
            if (m_onStep)
                m_onStep(this);
        }

        int m_tag;
        std::function<void(LoggingProcess*)> m_onStep;
        static inline std::vector<std::string> s_log;
        static inline std::vector<LoggingProcess*> s_alive;
    };

    // The factory's creation functions receive no tag, so each N makes a separate function that
    // looks its tag up by name. The name must match the one in loggingTag, or the lookup gives -1.
    template <int N> zvProcess* createLogging(const zvArrayBase<zvProcessContext*>&)
    {
        return new LoggingProcess(
            zvProcessFactory::getInstance().getProcessId(("Test Logging " + std::to_string(N)).c_str()));
    }
    // Can be called repeatedly: the same name with the same function returns the tag it already
    // has. The types remain registered in the shared factory afterwards.
    template <int N> int loggingTag()
    {
        return zvProcessFactory::getInstance().registerProcess(("Test Logging " + std::to_string(N)).c_str(),
                                                               createLogging<N>);
    }

    LoggingProcess* running(int tag)
    {
        for (LoggingProcess* p : LoggingProcess::s_alive)
            if (p->m_tag == tag)
                return p;
        return ZV_NULL;
    }

    /// A server capturing to memory, with the client's commands from memory.
    struct Captured
    {
        // The lists must be cleared before captureToMemory, because the capture itself creates the
        // processes they name. m_contexts is declared ahead of m_server, so it exists when the
        // server is built.
        explicit Captured(bool defaults = true) : m_server(new zvVisualDebugger(m_contexts))
        {
            if (!defaults)
                m_server->clearProcessLists();
            m_server->captureToMemory(&m_out, &m_in);
        }
        ~Captured()
        {
            if (m_server != ZV_NULL)
                m_server->removeReference();
        }
        // Gives only the packets completed since the last call. Bytes of an unfinished packet wait
        // in m_split and show up in its pending count.
        std::vector<VdbPacket> packets()
        {
            m_split.drain(m_out);
            return m_split.all();
        }
        void send(const std::vector<zvUint8>& bytes) { m_in.write(bytes.data(), int(bytes.size())); }

        zvArray<zvProcessContext*> m_contexts;
        zvMemoryTrack m_out{256};
        zvMemoryTrack m_in{256};
        zvVisualDebugger* m_server;
        zvTest::VdbPacketSplitter m_split;
    };

    float stepTime(const VdbPacket& p)
    {
        VdbPayload v(p.m_payload);
        return v.f32();
    }

    // Five bytes: the command and a 32-bit tag. The closing 0xF0 is not included and must be sent
    // separately.
    std::vector<zvUint8> tagCommand(zvUint8 command, int tag)
    {
        std::vector<zvUint8> b = {command};
        zvTest::putI32(b, tag);
        return b;
    }

    /// The process handler's own packets, written into memory.
    struct Handler
    {
        Handler()
        {
            m_writer = new zvArrayStreamWriter(&m_bytes, zvArrayStreamWriter::ARRAY_BORROW);
            m_handler = new zvServerProcessHandler(m_contexts, ZV_NULL, m_writer);
        }
        // The handler writes through m_writer, and m_writer into m_bytes, so they are let go in
        // that order.
        ~Handler()
        {
            m_handler->removeReference();
            m_writer->removeReference();
            m_bytes.clearAndDeallocate();
        }
        // Flushes first, or packets still buffered in the handler's stream would be missed.
        // m_taken keeps the place in m_bytes between calls, so no packet is returned twice.
        std::vector<VdbPacket> packets()
        {
            m_handler->m_outStream->getStreamWriter()->flush();
            return zvTest::takePackets(m_bytes, m_taken);
        }

        zvArray<char> m_bytes;
        int m_taken = 0;
        zvArray<zvProcessContext*> m_contexts;
        zvArrayStreamWriter* m_writer;
        zvServerProcessHandler* m_handler;
    };
} // namespace

TEST(zvVisualDebugger, CaptureHoldsTheHandshakeRegistrationsAndSteps)
{
    // Has to exist before Captured, whose constructor already starts the capture and logs the list
    // of viewers.
    zvTest::MessageCapture messages;
    Captured c;
    EXPECT_TRUE(messages.contains("Turning on the following viewers: [ Debug Display RemoteObject]"));
    const int ddTag = zvProcessFactory::getInstance().getProcessId("Debug Display");
    ASSERT_GE(ddTag, 0);
    EXPECT_EQ(ddTag, zvDebugDisplayProcess::s_tag);
    const int roTag = zvProcessFactory::getInstance().getProcessId("RemoteObject");
    ASSERT_GE(roTag, 0);

    std::vector<VdbPacket> p = c.packets();
    const int numTypes = zvProcessFactory::getInstance().getNumProcesses();
    ASSERT_GE(int(p.size()), 2 + numTypes + 3);
    EXPECT_EQ(0x91, p[0].m_command);
    EXPECT_EQ(0x90, p[1].m_command);
    // One 0xC0 packet per registered type, in tag order. The length is the name plus 7: command
    // byte, 32-bit tag and 16-bit string length, so RemoteObject with 12 letters gives 19.
    for (int i = 0; i < numTypes; ++i)
    {
        const VdbPacket& r = p[size_t(2 + i)];
        EXPECT_EQ(0xC0, r.m_command);
        VdbPayload v(r.m_payload);
        EXPECT_EQ(i, v.i32());
        const std::string name = v.str();
        EXPECT_EQ(name, zvProcessFactory::getInstance().getProcessName(i));
        EXPECT_EQ(name.size() + 7, r.m_length);
    }
    // Index of the first packet after the handshake and registrations. Five more follow: two
    // selections, a step of time 0 and two further selections.
    size_t at = size_t(2 + numTypes);
    // Selected by default (only names with a tag), the first step, then the capture turns them on.
    EXPECT_EQ(0xC1, p[at].m_command);
    EXPECT_EQ(ddTag, VdbPayload(p[at].m_payload).i32());
    EXPECT_EQ(0xC1, p[at + 1].m_command);
    EXPECT_EQ(roTag, VdbPayload(p[at + 1].m_payload).i32());
    EXPECT_EQ(0x00, p[at + 2].m_command);
    EXPECT_EQ(5u, p[at + 2].m_length);
    EXPECT_EQ(0.0f, stepTime(p[at + 2]));
    EXPECT_EQ(0xC1, p[at + 3].m_command);
    EXPECT_EQ(0xC1, p[at + 4].m_command);
    EXPECT_EQ(at + 5, p.size());
    EXPECT_EQ(0u, c.m_split.pending());
    EXPECT_NE(ZV_NULL, c.m_server->getCurrentProcessByName("Debug Display"));

    // Frame times: 16 ms first, then what was given, or what was measured.
    c.m_server->step(0.0f);
    // The 1e-8 of the last step counts as no time given, just like 0, so it is measured too. The
    // 30 ms sleeps justify a floor of 25, while the wide ceiling leaves room for a busy machine.
    c.m_server->step(5.5f);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    c.m_server->step(0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    c.m_server->step(1e-8f);
    p = c.packets();
    ASSERT_EQ(4u, p.size());
    EXPECT_EQ(16.0f, stepTime(p[0]));
    EXPECT_EQ(5.5f, stepTime(p[1]));
    EXPECT_GE(stepTime(p[2]), 25.0f);
    EXPECT_LT(stepTime(p[2]), 5000.0f);
    EXPECT_GE(stepTime(p[3]), 25.0f);

    // Ending the capture sends nothing more.
    c.m_server->endCapture();
    EXPECT_EQ(0, c.m_server->m_clients.getSize());
    EXPECT_TRUE(c.packets().empty());
}

TEST(zvVisualDebugger, RequiredAndDefaultProcessCreatedOnceAndSelectedTwice)
{
    zvArray<zvProcessContext*> contexts;
    zvVisualDebugger* server = new zvVisualDebugger(contexts);
    // Debug Display is already a default, so it now stands in both lists. It is still created
    // once, as the process count of two shows, yet its selection is sent twice: at creation and
    // again when the capture turns the viewers on.
    server->addRequiredProcess("Debug Display");
    zvMemoryTrack out(256), in(256);
    server->captureToMemory(&out, &in);
    zvTest::VdbPacketSplitter split;
    split.drain(out);
    const int ddTag = zvDebugDisplayProcess::s_tag;
    int selects = 0;
    for (const VdbPacket& p : split.all())
        selects += p.m_command == 0xC1 && VdbPayload(p.m_payload).i32() == ddTag;
    EXPECT_EQ(2, selects);
    zvArray<zvProcess*> processes;
    server->getCurrentProcesses(processes);
    // The required one and the default "RemoteObject".
    EXPECT_EQ(2, processes.getSize());
    server->removeReference();
}

TEST(zvVisualDebugger, ProcessListsContextsAndReports)
{
    zvArray<zvProcessContext*> contexts;
    zvVisualDebugger* server = new zvVisualDebugger(contexts);
    server->removeDefaultProcess("Shapes");
    ASSERT_EQ(3, server->m_defaultProcesses.getSize());
    EXPECT_STREQ("Debug Display", server->m_defaultProcesses[0].cString());
    EXPECT_STREQ("Mouse Picking", server->m_defaultProcesses[1].cString());
    EXPECT_STREQ("RemoteObject", server->m_defaultProcesses[2].cString());
    {
        zvTest::MessageCapture messages;
        server->removeDefaultProcess("X");
        EXPECT_TRUE(messages.contains("The default Process'X', cannot not be removed from the default process list as "
                                      "it cannot be found!"));
        EXPECT_EQ(1, messages.countId(0x76565454));
        EXPECT_EQ(3, server->m_defaultProcesses.getSize());
    }

    struct Context : zvProcessContext
    {
        const char* getType() override { return "test"; }
    };
    Context* before = new Context();
    Context* after = new Context();
    server->addContext(before);
    EXPECT_EQ(server, before->m_owner);
    zvMemoryTrack out(256), in(256);
    server->captureToMemory(&out, &in);
    {
        zvTest::MessageCapture messages;
        server->addContext(after);
        EXPECT_EQ(1, messages.countId(0x47CF27AF));
    }
    EXPECT_EQ(2, server->m_contexts.getSize());
    // Whichever side goes first cuts the link: a deleted context leaves the server's list, and a
    // released server resets m_owner of the contexts it still had, so after can be deleted later
    // without reaching a dead server.
    delete before; // detaches itself
    EXPECT_EQ(1, server->m_contexts.getSize());
    EXPECT_EQ(after, server->m_contexts[0]);
    server->removeReference();
    EXPECT_EQ(ZV_NULL, after->m_owner);
    delete after;

    // A port in use.
    zvSocket* taken = zvSocket::create();
    // Port 0 lets the system choose a free one; getPort then tells which, and serving on it must
    // fail because this socket is still listening.
    ASSERT_EQ(ZV_SUCCESS, taken->listen(0));
    zvStringBuf host;
    int port = -1;
    taken->getPort(host, port);
    zvVisualDebugger* second = new zvVisualDebugger(contexts);
    {
        zvTest::MessageCapture messages;
        second->serve(port);
        EXPECT_TRUE(messages.contains(
            "Server could not be created, please check that you platform supports sockets with the zvBase library"));
        EXPECT_EQ(ZV_NULL, second->m_server);
    }
    second->removeReference();
    taken->removeReference();
}

TEST(zvVisualDebugger, TrackedObjectsTellTheirCallbacks)
{
    zvArray<zvProcessContext*> contexts;
    zvVisualDebugger* server = new zvVisualDebugger(contexts);
    // A lambda without captures can be passed as a plain function, so the calls are gathered in a
    // static. It keeps its content between repeated runs and is therefore cleared.
    static std::vector<std::string> s_calls;
    s_calls.clear();
    auto callback = [](void* object, const zvClass* klass, bool added, zvUint32 tag, void* handle)
    {
        s_calls.push_back(std::to_string(*static_cast<int*>(object)) + (added ? " added " : " removed ") +
                          std::to_string(tag) + (klass ? " class" : "") + " " + static_cast<const char*>(handle));
    };
    int a = 1, b = 2;
    server->addTrackedObjectCallback(callback, const_cast<char*>("h"));
    server->addTrackedObject(&a, reinterpret_cast<const zvClass*>(&b), 7);
    // b is not tracked yet, so no call results. The removal of a reports tag 0 and no class, and b
    // is added only after the callback has been taken off.
    server->removeTrackedObject(&b);
    server->removeTrackedObject(&a);
    server->removeTrackedObjectCallback(callback);
    server->addTrackedObject(&b, ZV_NULL, 3);
    EXPECT_EQ(std::vector<std::string>({"1 added 7 class h", "1 removed 0 h"}), s_calls);
    server->removeReference();
}

TEST(zvServerProcessHandler, CreateSelectDeleteAndStepOrder)
{
    const int tagA = loggingTag<1>(), tagB = loggingTag<2>(), tagC = loggingTag<3>();
    Handler h;
    h.packets();
    LoggingProcess::s_log.clear();

    EXPECT_EQ(ZV_SUCCESS, h.m_handler->createProcess(tagA));
    // Creating a type that already runs succeeds without effect: one process, one init, one
    // selection packet.
    EXPECT_EQ(ZV_SUCCESS, h.m_handler->createProcess(tagA));
    EXPECT_EQ(1, h.m_handler->m_processList.getSize());
    EXPECT_EQ(std::vector<std::string>({"init " + std::to_string(tagA)}), LoggingProcess::s_log);
    std::vector<VdbPacket> p = h.packets();
    ASSERT_EQ(1u, p.size());
    EXPECT_EQ(0xC1, p[0].m_command);
    EXPECT_EQ(5u, p[0].m_length);
    EXPECT_EQ(tagA, VdbPayload(p[0].m_payload).i32());

    h.m_handler->createProcess(tagB);
    h.m_handler->createProcess(tagC);
    EXPECT_EQ(h.m_handler->getProcessByName("Test Logging 2"), static_cast<zvProcess*>(running(tagB)));
    zvArray<zvProcess*> all;
    h.m_handler->getProcessesByType(-1, all);
    EXPECT_EQ(3, all.getSize());

    // C (last) deletes itself, B deletes A (an earlier one): nothing is stepped twice or after its deletion.
    running(tagC)->m_onStep = [&](LoggingProcess*) { h.m_handler->deleteProcess(tagC); };
    running(tagB)->m_onStep = [&](LoggingProcess*) { h.m_handler->deleteProcess(tagA); };
    LoggingProcess::s_log.clear();
    // Steps run from the last process to the first. C logs and goes, B logs and removes A before
    // its turn, so the log reads C, B and only B stays alive.
    h.m_handler->step(16.0f);
    EXPECT_EQ(std::vector<std::string>({"step " + std::to_string(tagC), "step " + std::to_string(tagB)}),
              LoggingProcess::s_log);
    EXPECT_EQ(1u, LoggingProcess::s_alive.size());
    EXPECT_EQ(ZV_NULL, running(tagA));
    EXPECT_NE(ZV_NULL, running(tagB));

    zvTest::MessageCapture messages;
    // A is already gone. Deleting it again still counts as success and leaves only a message.
    EXPECT_EQ(ZV_SUCCESS, h.m_handler->deleteProcess(tagA));
    EXPECT_EQ(1, messages.countId(0xFE452761));

    // A name longer than a packet string is cut.
    const std::string longName(70000, 'n');
    h.packets();
    h.m_handler->registerProcess(longName.c_str(), 4);
    p = h.packets();
    ASSERT_EQ(1u, p.size());
    // The 16-bit length allows 65535 characters; with 7 bytes for command, tag and length the
    // packet comes to 65542.
    EXPECT_EQ(65542u, p[0].m_length);
}

TEST(zvDebugDisplayProcess, ForwardsSingletonDrawingWhileRunning)
{
    // A fresh display starts with no handlers, so the counts below belong to this server alone.
    // The inner block ends before the instance is replaced by null, so the server is released
    // while the display still exists.
    zvDebugDisplay::replaceInstance(static_cast<zvDebugDisplay*>(zvDebugDisplay::create()));
    {
        Captured c(false);
        const int tag = zvDebugDisplayProcess::s_tag;
        c.packets();
        // No process runs yet, as Captured was told to drop the process lists. The client asks for
        // one by tag, and the server answers with 0xC1 and then the step packet.
        c.send(tagCommand(0xC2, tag));
        c.send({0xF0});
        c.m_server->step(1.0f);
        std::vector<VdbPacket> p = c.packets();
        EXPECT_EQ(std::vector<int>({0xC1, 0x00}), zvTest::commandsOf(p));
        ASSERT_EQ(1, zvDebugDisplay::getInstance().getNumDebugDisplayHandlers());

        zvDebugDisplay::getInstance().displayLine(zvVector4f(0, 0, 0), zvVector4f(1, 2, 3), 0xFFFFFFFF, 0, 42);
        zvProcess* process = c.m_server->getCurrentProcessByName("Debug Display");
        ASSERT_NE(ZV_NULL, process);
        zvDebugDisplayHandler* handler = static_cast<zvDebugDisplayProcess*>(process);
        zvDisplayBox box(zvVector4f(1, 1, 1));
        zvInplaceArray<zvDisplayGeometry*, 1> list;
        list.pushBack(&box);
        handler->addGeometry(list, zvTransformf::getIdentity(), 9, 42, 0, zvGeometry::GEOMETRY_DYNAMIC_VERTICES);
        handler->removeGeometry(9, 42, 0);
        zvArray<zvVector4f> vertices;
        vertices.pushBack(zvVector4f(1, 1, 1));
        // Succeeds but sends nothing: the list expected below has packets only for the line, the
        // added geometry, the removal and the step. The refused on-request geometry leaves no
        // packet either.
        EXPECT_EQ(ZV_SUCCESS, handler->updateGeometryVertices(9, vertices, 42));
        zvUint64 key = 5;
        EXPECT_EQ(ZV_FAILURE, handler->addGeometryOnRequestNoBounds(&box, ZV_NULL, key, 9, 42));
        c.send({0xF0});
        c.m_server->step(1.0f);
        p = c.packets();
        EXPECT_EQ(std::vector<int>({0x08, 0x01, 0x04, 0x00}), zvTest::commandsOf(p));
        if (p.size() == 4)
        {
            VdbPayload line(p[0].m_payload);
            line.vec3();
            line.vec3();
            line.u32();
            line.i64();
            EXPECT_EQ(42, line.i32());
            VdbPayload remove(p[2].m_payload);
            EXPECT_EQ(9u, remove.u64());
            // The removal carries the tag of the process, not the 42 passed in, whereas the line
            // above kept its 42.
            EXPECT_EQ(tag, remove.i32());
        }
        list.clearAndDeallocate();

        c.send(tagCommand(0xC3, tag));
        c.send({0xF0});
        c.m_server->step(1.0f);
        EXPECT_EQ(0, zvDebugDisplay::getInstance().getNumDebugDisplayHandlers());
        EXPECT_EQ(ZV_NULL, c.m_server->getCurrentProcessByName("Debug Display"));

        // Client tags the factory does not know are warned about and ignored.
        zvTest::MessageCapture messages;
        // Both tags are turned down without the factory's own out-of-range message. The client is
        // kept, because its four tag bytes were read and the stream is still in step.
        c.send(tagCommand(0xC2, 100000));
        c.send(tagCommand(0xC3, -7));
        c.send({0xF0});
        c.m_server->step(1.0f);
        EXPECT_EQ(2, messages.countId(0xFE452762));
        EXPECT_EQ(0, messages.countId(0x7CE319A2));
        EXPECT_EQ(1, c.m_server->m_clients.getSize());
    }
    zvDebugDisplay::replaceInstance(ZV_NULL);
}

namespace
{
    /// A server on a free loopback port with a short client timeout.
    struct Served
    {
        Served() : m_server(new zvVisualDebugger(m_contexts))
        {
            m_server->setClientTimeout(0.2f);
            m_server->serve(0);
            m_port = m_server->getServerPort();
        }
        ~Served() { m_server->removeReference(); }

        /// Waits for the pending connection, then steps once to accept it (every client, the new one
        /// included, must have its batch for that step sent).
        bool stepToAccept(int count)
        {
            // Polls for about two seconds at most. If nothing connects, the step is taken anyway
            // and the client count tells the caller.
            for (int i = 0; i < 2000 && !s_listener(m_server)->canRead(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_server->step(1.0f);
            return m_server->m_clients.getSize() == count;
        }
        static zvSocket* s_listener(zvVisualDebugger* v) { return v->m_server; }

        zvArray<zvProcessContext*> m_contexts;
        zvVisualDebugger* m_server;
        int m_port = -1;
    };

    double secondsOf(const std::function<void()>& f)
    {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
} // namespace

TEST(zvVisualDebugger, NetworkClientsInLockStepAndEndedWhenTheyCloseOrStall)
{
    Served s;
    ASSERT_GT(s.m_port, 0);
    zvTest::VdbSocketClient keeper(s.m_port);
    ASSERT_TRUE(keeper.connected());
    keeper.send({0xF0});
    ASSERT_TRUE(s.stepToAccept(1));
    // The first step packet, with time 0, belongs to joining and follows the handshake; the next
    // one comes from the step that accepted the client.
    ASSERT_TRUE(keeper.receiveStep(2000));
    ASSERT_GE(keeper.m_received.size(), 3u);
    EXPECT_EQ(0x91, keeper.m_received[0].m_command);
    EXPECT_EQ(0x90, keeper.m_received[1].m_command);
    EXPECT_EQ(0.0f, stepTime(keeper.m_received.back()));
    ASSERT_TRUE(keeper.receiveStep(2000)); // the same step's own step packet
    EXPECT_EQ(1.0f, stepTime(keeper.m_received.back()));

    // A peer that closes is removed in the next step without waiting for the timeout.
    // A peer that stops half-way through a batch, or never ends one, is ended within the timeout.
    const std::vector<std::vector<zvUint8>> lastWords = {{}, {0xC2, 1, 2}, {0x30, 1, 2, 3, 4, 5, 6, 7, 8}};
    // The empty entry is the peer that closes. 0xC2 needs four tag bytes and gets two; the 0x30
    // command has eight bytes behind it but no 0xF0.
    for (size_t k = 0; k < lastWords.size(); ++k)
    {
        zvTest::VdbSocketClient other(s.m_port);
        other.send({0xF0});
        keeper.send({0xF0});
        ASSERT_TRUE(s.stepToAccept(2));
        ASSERT_TRUE(keeper.receiveStep(2000));
        if (k == 0)
            other.close();
        else
            other.send(lastWords[k]);
        // keeper's batch is sent before the timing starts, so any long wait in the step is due to
        // other.
        keeper.send({0xF0});
        zvTest::MessageCapture messages;
        const double took = secondsOf([&] { s.m_server->step(2.0f); });
        EXPECT_EQ(1, s.m_server->m_clients.getSize()) << k;
        EXPECT_TRUE(messages.contains("Client has died, cleaning up (host name not available at present)"));
        EXPECT_LT(took, 1.5) << k;
        if (k > 0)
        {
            // A stalled peer must cost nearly the whole timeout of 0.2 seconds, with a little
            // slack; a closed one is held only to the upper limit.
            EXPECT_GE(took, 0.15) << k;
        }
        ASSERT_TRUE(keeper.receiveStep(2000));
        EXPECT_EQ(2.0f, stepTime(keeper.m_received.back()));
        if (k > 0)
        {
            // The stalled peer got no step packet for the step that ended it, then saw the close.
            std::vector<VdbPacket> got;
            other.receive(200);
            VdbPacket p;
            while (other.m_packets.next(p))
                got.push_back(p);
            ASSERT_FALSE(got.empty());
            // 1 is the time of the step that accepted this peer, so the step of 2 did not reach
            // it.
            EXPECT_EQ(1.0f, stepTime(got.back()));
        }
    }

    // An unknown command ends its client: the rest of its stream cannot be read in step.
    {
        zvTest::VdbSocketClient other(s.m_port);
        other.send({0xF0});
        keeper.send({0xF0});
        ASSERT_TRUE(s.stepToAccept(2));
        ASSERT_TRUE(keeper.receiveStep(2000));
        // The batch has its end byte, so it is the unknown command and not a timeout that ends the
        // client.
        other.send({0x77, 1, 2, 0xF0});
        keeper.send({0xF0});
        zvTest::MessageCapture messages;
        s.m_server->step(3.0f);
        EXPECT_EQ(1, s.m_server->m_clients.getSize());
        EXPECT_TRUE(messages.contains("VDB: Found a command (77) with no handler. Could corrupt the stream."));
        ASSERT_TRUE(keeper.receiveStep(2000));
        EXPECT_EQ(3.0f, stepTime(keeper.m_received.back()));
    }

    // Ending a capture leaves network clients; shutting down sends a last step of 0.
    zvMemoryTrack out(256), in(256);
    s.m_server->captureToMemory(&out, &in);
    EXPECT_EQ(2, s.m_server->m_clients.getSize());
    // s outlives out and in, so the capture has to end before they go. The client left has a
    // socket, which marks it as keeper.
    s.m_server->endCapture();
    EXPECT_EQ(1, s.m_server->m_clients.getSize());
    EXPECT_NE(ZV_NULL, s.m_server->m_clients[0].m_socket);
    keeper.m_received.clear();
    s.m_server->shutdown();
    EXPECT_EQ(0, s.m_server->m_clients.getSize());
    EXPECT_EQ(ZV_NULL, s.m_server->m_server);
    ASSERT_TRUE(keeper.receiveStep(2000));
    EXPECT_EQ(0.0f, stepTime(keeper.m_received.back()));
    EXPECT_FALSE(keeper.receive(500));
}

TEST(zvVisualDebugger, DisplayPacketsFromAnotherThreadNeverInterleaveWithTheStep)
{
    Captured c;
    c.packets();
    zvDebugDisplayHandler* display = c.m_server->m_clients[0].m_processHandler->m_displayHandler;
    constexpr int NUM_LINES = 20000;
    std::thread drawer(
        [&]
        {
            zvTest::ScopedThreadRouter router;
            for (int i = 0; i < NUM_LINES; ++i)
                display->displayLine(zvVector4f(float(i), 0, 0), zvVector4f(0, float(i), 0), 0xFF00FF00u, i, 1);
        });
    const int steps = 200;
    for (int i = 0; i < steps; ++i)
        c.m_server->step(1.0f);
    // Joining first makes sure that every line has been issued before the final step, which brings
    // the number of step packets to 201.
    drawer.join();
    c.m_server->step(1.0f);
    int lines = 0, stepPackets = 0;
    for (const VdbPacket& p : c.packets())
    {
        if (p.m_command == 0x08)
        {
            // 41 bytes: command, two points of 12, colour 4, id 8 and tag 4. A step packet written
            // into the middle of a line would upset this length or the values after it.
            EXPECT_EQ(41u, p.m_length);
            VdbPayload v(p.m_payload);
            const float x = v.vec3().getComponent<0>();
            // x was set to the loop index, so comparing it with the running count detects lost,
            // repeated or reordered lines. Floats hold whole numbers of this size exactly.
            EXPECT_EQ(float(lines), x);
            ++lines;
        }
        else
        {
            EXPECT_EQ(0x00, p.m_command);
            EXPECT_EQ(5u, p.m_length);
            ++stepPackets;
        }
    }
    EXPECT_EQ(NUM_LINES, lines);
    EXPECT_EQ(steps + 1, stepPackets);
    EXPECT_EQ(0u, c.m_split.pending());
}

TEST(zvVisualDebugger, CaptureToAFileHoldsTheSameStream)
{
    // The extra reference keeps the old file system alive while another one is installed, so it
    // can be put back at the end.
    zvFileSystem* previous = zvFileSystem::getInstancePtr();
    if (previous != ZV_NULL)
        previous->addReference();
    zvFileSystem::replaceInstance(new zvPosixFileSystem());
    char folder[] = "/tmp/zvVdbCaptureXXXXXX";
    ASSERT_NE(ZV_NULL, mkdtemp(folder));
    const std::string path = std::string(folder) + "/session.vdb";
    {
        zvArray<zvProcessContext*> contexts;
        zvVisualDebugger* server = new zvVisualDebugger(contexts);
        zvTest::MessageCapture messages;
        server->capture(path.c_str());
        EXPECT_TRUE(messages.contains("Capturing simulation state to '" + path + "'"));
        server->step(4.0f);
        server->endCapture();
        // The parent directory does not exist, so opening fails; the server logs this and adds no
        // client.
        server->capture((std::string(folder) + "/missing/x.vdb").c_str());
        EXPECT_TRUE(messages.contains("' could not be opened for writing"));
        EXPECT_EQ(0, server->m_clients.getSize());
        server->removeReference();
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(ZV_NULL, f);
    // Room for one mebibyte, cut down to what fread delivered. A longer file would be truncated
    // here and could fail the pending check below.
    std::vector<zvUint8> bytes(1 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    std::remove(path.c_str());
    rmdir(folder);
    zvFileSystem::replaceInstance(previous);

    zvTest::VdbPacketSplitter split;
    split.append(bytes.data(), bytes.size());
    const std::vector<VdbPacket> p = split.all();
    EXPECT_EQ(0u, split.pending());
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(0x91, p[0].m_command);
    EXPECT_EQ(0x90, p[1].m_command);
    EXPECT_EQ(0x00, p.back().m_command);
    EXPECT_EQ(4.0f, stepTime(p.back()));
}
