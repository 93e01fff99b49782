// The served box pile inspected by a loopback viewer: the world and the
// ground body are announced, sent as data packets with what they reach, and
// a watched body is sent again every step while the pile falls. Viewers of
// the boxes get each moved box once, however many watch and whenever they
// joined, and one that stops reading never holds the step.

#include "BoxPileScene.h"
#include "BoxPileVdb.h"

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Visualize/Process/zvObjectWatchProcess.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Serialize/zvDisplayStepWriter.h>
#include <Common/Visualize/Serialize/zvObjectSerialize.h>
#include <Common/Visualize/zvProcessFactory.h>
#include <Common/Visualize/zvServerProcessHandler.h>
#include <Common/Visualize/zvVisualDebugger.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Support/zvTestSupport.h>
#include <Support/zvVdbTestClient.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>

using zvTest::VdbPacket;
using zvTest::VdbPayload;

namespace
{
    zvUint64 idOf(const void* p)
    {
        return zvUint64(zvUlong(p));
    }

    /// Reads a 0x24 payload back as a data packet; answers its id and the class id.
    zvUint64 readData(const VdbPacket& p, zvUint64& classId)
    {
        zvMemoryStreamReader* reader =
            new zvMemoryStreamReader(p.m_payload.data(), int(p.m_payload.size()), zvMemoryStreamReader::MEMORY_INPLACE);
        void* data = ZV_NULL;
        int size = 0;
        zvArray<zvObjectSerialize::LocalFixup> locals;
        zvArray<zvObjectSerialize::GlobalFixup> globals;
        const zvUint64 id = zvObjectSerialize::readDataPacket(reader, data, size, locals, globals, classId);
        reader->removeReference();
        zvMemoryRouter::easyFree(zvMemoryRouter::getInstance().heap(), data);
        return id;
    }
} // namespace

namespace
{
    void initOnce()
    {
        static const bool done = []
        {
            zvModuleRegistration::registerModule();
            zvBaseSystem::initSingletons();
            zvStaticRegistration::fillRegistrySingletons();
            return true;
        }();
        (void)done;
    }

    /// The batch command that turns the sample's "Shapes" process on.
    std::vector<zvUint8> createShapes()
    {
        std::vector<zvUint8> create = {0xC2};
        zvTest::putI32(create, zvProcessFactory::getInstance().getProcessId("Shapes"));
        return create;
    }

    /// A cube of n^3 boxes served on a free loopback port, the kit started first.
    struct ServedPile
    {
        explicit ServedPile(int n) : m_scene(latticeOf(n)), m_served(m_scene, 0) {}
        static zvBoxPile::Lattice latticeOf(int n)
        {
            initOnce();
            zvBoxPile::Lattice lattice;
            lattice.m_x = lattice.m_y = lattice.m_z = n;
            return lattice;
        }
        zvBoxPile::Scene m_scene;
        zvBoxPile::Served m_served;
    };
} // namespace

TEST(zvVisualizeBoxPile, AViewerInspectsTheServedWorldAndWatchesABody)
{
    ServedPile pile(2);
    zvBoxPile::Scene& scene = pile.m_scene;
    zvBoxPile::Served& served = pile.m_served;
    ASSERT_GT(served.port(), 0);
    zvTest::VdbSocketClient viewer(served.port());
    ASSERT_TRUE(viewer.connected());
    ASSERT_TRUE(served.waitForViewer(5.0));

    int step = 0;
    auto stepWith = [&](std::vector<zvUint8> batch)
    {
        batch.push_back(0xF0);
        viewer.send(batch);
        scene.step();
        served.step(++step, 0, 0.0f);
        viewer.m_received.clear();
        EXPECT_TRUE(viewer.receiveStep(5000));
        return viewer.m_received;
    };
    // Accepted in the first step, which ends in the handshake's step packet and then its own.
    stepWith({});
    viewer.receiveStep(5000);

    std::vector<zvUint8> create = {0xC2};
    zvTest::putI32(create, zvInspectProcess::s_tag);
    std::vector<VdbPacket> p = stepWith(create);
    std::vector<zvUint64> announced;
    bool classRecords = false;
    for (const VdbPacket& q : p)
    {
        classRecords = classRecords || q.m_command == 0x20;
        if (q.m_command == 0x21)
        {
            VdbPayload v(q.m_payload);
            announced.push_back(v.u64());
            EXPECT_NE(0u, v.u64());
        }
    }
    EXPECT_TRUE(classRecords);
    EXPECT_EQ((std::vector<zvUint64>{idOf(scene.m_world), idOf(scene.m_ground)}), announced);

    // The ground body and what it reaches; then a box is not a target (it was never tracked).
    auto ask = [](const void* object, const zvClass* klass, zvUint8 flags)
    {
        std::vector<zvUint8> b = {0x23};
        zvTest::putU64(b, idOf(object));
        zvTest::putU64(b, idOf(klass));
        b.push_back(flags);
        return b;
    };
    p = stepWith(ask(scene.m_ground, &zvpRigidBodyClass, 2));
    std::vector<zvUint64> sent;
    for (const VdbPacket& q : p)
    {
        if (q.m_command != 0x24)
            continue;
        zvUint64 classId = 0;
        sent.push_back(readData(q, classId));
        EXPECT_NE(0u, sent.back());
        EXPECT_NE(0u, classId);
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(idOf(scene.m_ground), sent[0]);
    int boxes = 0;
    for (const VdbPacket& q : stepWith(ask(scene.m_boxes[0], &zvpRigidBodyClass, 0)))
        boxes += q.m_command == 0x24;
    EXPECT_EQ(0, boxes);

    // The world, watched: sent in every step.
    stepWith(ask(scene.m_world, &zvpWorldClass, 1));
    for (int i = 0; i < 3; ++i)
    {
        int worlds = 0;
        for (const VdbPacket& q : stepWith({}))
        {
            zvUint64 classId = 0;
            worlds += q.m_command == 0x24 && readData(q, classId) == idOf(scene.m_world);
        }
        EXPECT_EQ(1, worlds) << i;
    }
    EXPECT_EQ(1, served.server()->m_clients.getSize());
}

namespace
{
    /// A viewer with a small receive buffer that reads only when told to.
    class StalledViewer
    {
    public:
        explicit StalledViewer(int port)
        {
            m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            int size = 4096;
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_port = htons(zvUint16(port));
            inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
            m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        }
        ~StalledViewer() { ::close(m_fd); }
        StalledViewer(const StalledViewer&) = delete;
        StalledViewer& operator=(const StalledViewer&) = delete;

        bool send(const std::vector<zvUint8>& bytes)
        {
            return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
        }
        /// Waits until bytes arrive or milliseconds pass; true when some did.
        bool waitReadable(int milliseconds)
        {
            pollfd p = {m_fd, POLLIN, 0};
            return ::poll(&p, 1, milliseconds) > 0;
        }
        /// Takes what has arrived; the number of bytes.
        size_t read()
        {
            size_t total = 0;
            char buf[65536];
            for (ssize_t n; (n = ::recv(m_fd, buf, sizeof(buf), MSG_DONTWAIT)) > 0; total += size_t(n))
                m_packets.append(buf, size_t(n));
            return total;
        }

        zvTest::VdbPacketSplitter m_packets;
        bool m_connected = false;

    private:
        int m_fd = -1;
    };

    /// What a viewer ends up with: step packets, added geometries and each geometry's last pose.
    struct Seen
    {
        int m_steps = 0;
        int m_adds = 0;
        std::map<zvUint64, std::vector<zvUint8>> m_poses;

        void take(const VdbPacket& p)
        {
            m_steps += p.m_command == 0x00;
            m_adds += p.m_command == 0x01;
            if (p.m_command == 0x02 && p.m_payload.size() == 40)
            {
                zvUint64 id;
                std::memcpy(&id, p.m_payload.data() + 28, 8);
                m_poses[id].assign(p.m_payload.begin(), p.m_payload.begin() + 28);
            }
        }
    };
} // namespace

// A viewer that stops reading while the pile falls fills its socket; each step
// returns with the output it could not take waiting in its queue, its waiting
// transforms are coalesced and counted, and the viewer beside it gets every
// frame. Read again, the stalled viewer catches up to every geometry's last pose
// and every step packet.
TEST(zvVisualizeBoxPile, AViewerThatStopsReadingNeverHoldsTheStep)
{
    ServedPile pile(8);
    zvBoxPile::Scene& scene = pile.m_scene;
    zvVisualDebugger& server = *pile.m_served.server();
    ASSERT_GT(pile.m_served.port(), 0);
    // Long enough that a viewer is never dropped for being slow while the test runs.
    server.setClientTimeout(20.0f);
    server.setClientQueueLimits(64 << 10, 256 << 20);
    std::vector<zvUint8> create = createShapes();
    create.push_back(0xF0);

    zvTest::VdbSocketClient viewer(pile.m_served.port());
    ASSERT_TRUE(viewer.connected());
    ASSERT_TRUE(zvTest::waitForClient(server));
    StalledViewer stalled(pile.m_served.port());
    ASSERT_TRUE(stalled.m_connected);
    // It answers every step packet ahead and then reads nothing.
    const int steps = 300;
    std::vector<zvUint8> answers = create;
    answers.insert(answers.end(), steps + 8, 0xF0);
    ASSERT_TRUE(stalled.send(answers));

    Seen seenByViewer, seenByStalled;
    auto take = [](zvTest::VdbPacketSplitter& packets, Seen& seen)
    {
        VdbPacket p;
        while (packets.next(p))
            seen.take(p);
    };
    // The stalled viewer's queue after each step: the step returned with it waiting.
    int largestWaiting = 0, stepsItGrew = 0, lastWaiting = 0;
    // Every box moves every step, as in the pile's fall, whatever the solver makes of it.
    auto movePile = [&scene](int step)
    {
        scene.m_world->markForWrite();
        for (size_t b = 0; b < scene.m_boxes.size(); ++b)
        {
            zvVector4f p = scene.m_boxes[b]->getPosition();
            p.add(zvVector4f(0.0f, -0.001f * float(step % 7 + 1), 0.0f, 0.0f));
            scene.m_boxes[b]->setPosition(p);
        }
        scene.m_world->unmarkForWrite();
    };
    int moved = 0;
    auto stepOnce = [&](bool moveThePile)
    {
        viewer.send(seenByViewer.m_steps == 0 ? create : std::vector<zvUint8>{0xF0});
        if (moveThePile)
            movePile(++moved);
        pile.m_served.step(0, 0, 0.0f);
        if (server.m_clients.getSize() == 2)
        {
            const int waiting = server.m_clients[1].m_processHandler->m_stepWriter->getPendingSize();
            largestWaiting = std::max(largestWaiting, waiting);
            stepsItGrew += waiting > lastWaiting;
            lastWaiting = waiting;
        }
        viewer.m_received.clear();
        EXPECT_TRUE(viewer.receiveStep(5000));
        for (const VdbPacket& p : viewer.m_received)
            seenByViewer.take(p);
    };
    for (int i = 0; i < steps; ++i)
        stepOnce(true);
    ASSERT_EQ(2, server.m_clients.getSize());
    const zvVisualDebugger::Statistics stats = server.getStatistics();
    EXPECT_GT(stepsItGrew, 1);
    EXPECT_GT(lastWaiting, 0);
    EXPECT_GE(stats.m_largestQueueBytes, largestWaiting);
    EXPECT_GT(stats.m_transformsCoalesced, 0);
    EXPECT_GT(stats.m_largestQueueBytes, 0);
    EXPECT_EQ(0, stats.m_clientsCutOff);

    // The stalled viewer reads again while the settled pile is served.
    const int boxes = int(scene.m_boxes.size());
    const zvDisplayStepWriter* waiting = server.m_clients[1].m_processHandler->m_stepWriter;
    for (int i = 0; i < 2000 && (i < 5 || waiting->getPendingSize() > 0); ++i)
    {
        stalled.read();
        take(stalled.m_packets, seenByStalled);
        ASSERT_TRUE(stalled.send({0xF0}));
        stepOnce(false);
        stalled.waitReadable(10);
    }
    EXPECT_EQ(0, waiting->getPendingSize());
    viewer.receive(100);
    take(viewer.m_packets, seenByViewer);
    // All of it is on its way: read until the last step packet is in.
    for (int i = 0; i < 500 && seenByStalled.m_steps < seenByViewer.m_steps; ++i)
    {
        stalled.waitReadable(10);
        stalled.read();
        take(stalled.m_packets, seenByStalled);
    }
    EXPECT_EQ(boxes + 1, seenByViewer.m_adds);
    EXPECT_EQ(boxes + 1, seenByStalled.m_adds);
    // Both were accepted before the first step's own packet: every step packet reached both.
    EXPECT_EQ(seenByViewer.m_steps, seenByStalled.m_steps);
    EXPECT_EQ(boxes, int(seenByViewer.m_poses.size()));
    EXPECT_TRUE(seenByViewer.m_poses == seenByStalled.m_poses);
}

namespace
{
    /// A "Shapes" viewer and the transform packets it should get: each box whose transform changed since
    /// this viewer was last sent it, in box order, with the transform the server packs.
    struct ShapesViewer
    {
        explicit ShapesViewer(int port) : m_client(port) {}

        /// The transforms the viewer was shown when its "Shapes" process started.
        void started(const zvBoxPile::Scene& scene)
        {
            for (const zvpRigidBody* box : scene.m_boxes)
                m_shown.push_back(columnsOf(box->getTransform()));
        }
        /// After a step of the server: the packets it owes this viewer.
        void expectMoves(const zvBoxPile::Scene& scene)
        {
            for (size_t b = 0; b < scene.m_boxes.size(); ++b)
            {
                const zvTransformf& t = scene.m_boxes[b]->getTransform();
                const std::array<float, 16> now = columnsOf(t);
                if (std::memcmp(now.data(), m_shown[b].data(), sizeof(now)) == 0)
                    continue;
                m_shown[b] = now;
                zvFloat32 packed[7];
                zvDisplaySerializeOStream::packTransform(t, packed);
                std::vector<zvUint8> payload(28);
                std::memcpy(payload.data(), packed, 28);
                zvTest::putU64(payload, idOf(scene.m_boxes[b]));
                m_expected.push_back(payload);
            }
        }
        /// The transform packets received so far, their tag left out.
        std::vector<std::vector<zvUint8>> received()
        {
            std::vector<std::vector<zvUint8>> out;
            for (const VdbPacket& p : m_client.m_received)
                if (p.m_command == 0x02 && p.m_payload.size() == 40)
                    out.emplace_back(p.m_payload.begin(), p.m_payload.begin() + 36);
            return out;
        }
        static std::array<float, 16> columnsOf(const zvTransformf& t)
        {
            std::array<float, 16> m;
            t.get4x4ColumnMajor(m.data());
            return m;
        }

        zvTest::VdbSocketClient m_client;
        std::vector<std::array<float, 16>> m_shown;
        std::vector<std::vector<zvUint8>> m_expected;
        bool m_open = true;
    };
} // namespace

namespace
{
    /// A pile of n * n * n boxes served to viewers that come and go while boxes slide and turn.
    void serveComingAndGoingViewers(int n)
    {
        ServedPile pile(n);
        zvBoxPile::Scene& scene = pile.m_scene;
        zvVisualDebugger& server = *pile.m_served.server();
        ASSERT_GT(pile.m_served.port(), 0);
        const std::vector<zvUint8> create = createShapes();

        // At each step: who joins or leaves before it, and how the world moves (0: a world step, which
        // leaves the resting lattice as it is, k: every k-th box is moved).
        struct Step
        {
            int m_join;
            int m_leave;
            int m_moveEvery;
        };
        std::vector<Step> plan(60, Step{-1, -1, 0});
        plan[0].m_join = 0;
        plan[8].m_join = 1;
        plan[20].m_leave = 0;
        plan[26].m_leave = 1;
        plan[32].m_join = 2;
        plan[40].m_join = 3;
        for (int s = 0; s < 60; ++s)
            plan[s].m_moveEvery = s % 5 == 4 ? 0 : s < 34 ? 1 : 2 + s % 3;
        plan[50].m_leave = 2;

        std::vector<std::unique_ptr<ShapesViewer>> viewers;
        for (size_t s = 0; s < plan.size(); ++s)
        {
            const Step& step = plan[s];
            if (step.m_leave >= 0)
            {
                // What the server sent before is read first: the first step packet of a session comes twice.
                viewers[size_t(step.m_leave)]->m_client.receive(100);
                viewers[size_t(step.m_leave)]->m_client.close();
                viewers[size_t(step.m_leave)]->m_open = false;
            }
            if (step.m_join >= 0)
            {
                const int before = server.m_clients.getSize();
                viewers.push_back(std::make_unique<ShapesViewer>(pile.m_served.port()));
                for (int i = 0; i < 2000 && server.m_clients.getSize() == before; ++i)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    server.pollForNewClients();
                }
                ASSERT_EQ(before + 1, server.m_clients.getSize()) << s;
            }
            if (step.m_moveEvery == 0)
            {
                scene.step();
            }
            else
            {
                // Of the moved boxes some slide, some turn where they are and some do both: one that only
                // slid is sent the quaternion it was sent before, one that turned a new one.
                scene.m_world->markForWrite();
                for (size_t b = s % 2, k = s; b < scene.m_boxes.size(); b += size_t(step.m_moveEvery), ++k)
                {
                    zvpRigidBody* box = scene.m_boxes[b];
                    if (k % 3 != 2)
                    {
                        zvVector4f p = box->getPosition();
                        p.add(zvVector4f(0.001f, 0.0f, 0.0f, 0.0f));
                        box->setPosition(p);
                    }
                    if (k % 3 != 0)
                    {
                        zvQuaternionf turn, q;
                        turn.setAxisAngle(zvVector4f(0.6f, 0.0f, 0.8f), 0.05f * float(1 + k % 5));
                        q.setMul(turn, box->getRotation());
                        box->setRotation(q);
                    }
                }
                scene.m_world->unmarkForWrite();
            }
            for (std::unique_ptr<ShapesViewer>& v : viewers)
            {
                if (!v->m_open)
                    continue;
                std::vector<zvUint8> batch = v->m_shown.empty() ? create : std::vector<zvUint8>{};
                batch.push_back(0xF0);
                v->m_client.send(batch);
            }
            pile.m_served.step(int(s), 0, 0.0f);
            for (std::unique_ptr<ShapesViewer>& v : viewers)
            {
                if (!v->m_open)
                    continue;
                if (v->m_shown.empty())
                    v->started(scene);
                else
                    v->expectMoves(scene);
                EXPECT_TRUE(v->m_client.receiveStep(5000)) << s;
            }
        }
        for (size_t v = 0; v < viewers.size(); ++v)
        {
            if (viewers[v]->m_open)
                viewers[v]->m_client.receive(100);
            VdbPacket p;
            while (viewers[v]->m_client.m_packets.next(p))
                viewers[v]->m_client.m_received.push_back(p);
            EXPECT_GT(viewers[v]->m_expected.size(), 0u) << v;
            EXPECT_TRUE(viewers[v]->received() == viewers[v]->m_expected)
                << "viewer " << v << ": " << viewers[v]->received().size() << " transforms, "
                << viewers[v]->m_expected.size() << " expected";
        }
    }
} // namespace

// Viewers that turn "Shapes" on at different steps, while every box moves, while
// only some boxes are moved, and after the world moved with nobody watching:
// each gets exactly the boxes that moved since it was last sent them. In the
// larger pile more boxes turn in one step than the search packs at a time.
TEST(zvVisualizeBoxPile, EachViewerGetsTheBoxesThatMovedSinceItWasLastSentThem)
{
    for (int n : {3, 6})
    {
        SCOPED_TRACE(n);
        serveComingAndGoingViewers(n);
    }
}
