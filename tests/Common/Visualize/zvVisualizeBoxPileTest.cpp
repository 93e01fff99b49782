// The served box pile inspected by a loopback viewer: the world and the
// ground body are announced, sent as data packets with what they reach, and
// a watched body is sent again every step while the pile falls.

#include "BoxPileScene.h"
#include "BoxPileVdb.h"

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Visualize/Process/zvObjectWatchProcess.h>
#include <Common/Visualize/Serialize/zvObjectSerialize.h>
#include <Common/Visualize/zvVisualDebugger.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>

#include <Support/zvTestSupport.h>
#include <Support/zvVdbTestClient.h>

#include <gtest/gtest.h>

#include <thread>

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

TEST(zvVisualizeBoxPile, AViewerInspectsTheServedWorldAndWatchesABody)
{
    zvModuleRegistration::registerModule();
    zvBaseSystem::initSingletons();
    zvStaticRegistration::fillRegistrySingletons();
    zvBoxPile::Lattice lattice;
    lattice.m_x = lattice.m_y = lattice.m_z = 2;
    zvBoxPile::Scene scene(lattice);
    zvBoxPile::Served served(scene, 0);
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
