// The input as a viewer's object packet body (size and bytes) and as a data
// packet: both are read from outside bytes by the server and by viewers. A
// loaded silhouette replay event is replayed into a small world, as a client
// rebuilding the cutting does.

#include "../zvFuzzTarget.h"

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSilhouetteReplayViewer.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamFrameInfo.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/System/Io/IArchive/zvIArchive.h>
#include <Common/Base/System/Io/OArchive/zvOArchive.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Visualize/Serialize/zvObjectSerialize.h>
#include <Support/Ai/zvaiTestGenerators.h>

namespace
{
    typedef zvaiSilhouetteRecorder::ReplayEvent ReplayEvent;

    /// The registries object packets are written and read through, as a program's start-up makes them (once).
    void registerTypes()
    {
        if (zvBuiltinTypeRegistry::getInstancePtr() == ZV_NULL)
        {
            zvModuleRegistration::registerModule();
            zvBaseSystem::initSingletons();
            zvStaticRegistration::fillRegistrySingletons();
        }
    }

    /// A new instance of a new 3 by 3 grid as section uid; the instance holds the only reference on the mesh.
    zvaiNavMeshInstance* gridInstance(zvUint32 uid)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 3, 3);
        zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
        instance->init(mesh, uid, true);
        mesh->removeReference();
        return instance;
    }

    /// A world of one section, uid 2, the one the seeds were recorded from, so that their step cuts it.
    zvaiWorld* smallWorld()
    {
        zvaiWorld* world = new zvaiWorld(zvaiWorld::Cinfo());
        zvaiNavMeshInstance* instance = gridInstance(2);
        world->loadNavMeshInstance(instance, ZV_NULL, ZV_NULL);
        instance->removeReference();
        return world;
    }

    void replay(const ReplayEvent& event)
    {
        zvaiWorld* world = smallWorld();
        zvaiSilhouetteReplayViewer::replayEvent(event, world, ZV_NULL, ZV_NULL);
        if (world != ZV_NULL)
            world->removeReference();
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        registerTypes();
        {
            zvIArchive archive(data, int(size));
            zvSerializeUtil::ErrorDetails errors;
            zvObjectSerialize::LoadedObject loaded = zvObjectSerialize::readObject(archive, errors);
            if (const ReplayEvent* event = dynamic_cast<const ReplayEvent*>(loaded.m_object))
                replay(*event);
            loaded.release();
        }

        zvMemoryStreamReader* reader = new zvMemoryStreamReader(data, int(size), zvMemoryStreamReader::MEMORY_INPLACE);
        void* out = ZV_NULL;
        int outSize = -1;
        zvArray<zvObjectSerialize::LocalFixup> locals;
        zvArray<zvObjectSerialize::GlobalFixup> globals;
        zvUint64 classId = 0;
        const zvUint64 id = zvObjectSerialize::readDataPacket(reader, out, outSize, locals, globals, classId);
        reader->removeReference();
        zvFuzz::require(id != 0 || (out == ZV_NULL && locals.isEmpty() && globals.isEmpty()),
                        "a refused data packet leaves nothing");
        for (const zvObjectSerialize::LocalFixup& f : locals)
        {
            zvFuzz::require(f.m_fromOffset < 0 || (zvInt64(f.m_fromOffset) + 4 <= outSize && f.m_toOffset >= 0 &&
                                                   f.m_toOffset <= outSize),
                            "a kept local fixup lies inside its data");
        }
        zvMemoryRouter::easyFree(zvMemoryRouter::getInstance().heap(), out);
        locals.clearAndDeallocate();
        globals.clearAndDeallocate();
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        registerTypes();
        // A data packet of a plain record, and the packets of a class record with its members.
        zvMonitorStreamFrameInfo info;
        zvArrayStreamWriter::ByteArray b;
        zvArrayStreamWriter* writer = new zvArrayStreamWriter(&b, zvArrayStreamWriter::ARRAY_BORROW);
        zvArray<zvObjectSerialize::PointerRecord> records;
        zvObjectSerialize::serializeObject(writer, zvObjectSerialize::TARGET_LAYOUT, 1, &info,
                                           zvMonitorStreamFrameInfoClass, records, ZV_NULL, 0);
        writer->removeReference();
        out.emplace_back(b.begin(), b.begin() + b.getSize());
        records.clearAndDeallocate();

        zvArray<char> tree;
        {
            zvOArchive archive(tree);
            zvObjectSerialize::writeObjectTree(archive, 0x24, &zvMonitorStreamFrameInfoClass, zvClassClass, false, true,
                                               false, ZV_NULL, ZV_NULL, 2);
        }
        // The first packet without its command byte, which starts a data packet with local fixups.
        if (tree.getSize() > 1)
            out.emplace_back(tree.begin() + 1, tree.begin() + tree.getSize());
        tree.clearAndDeallocate();

        // An object packet body: a tagfile of a record that is not counted.
        b.clear();
        writer = new zvArrayStreamWriter(&b, zvArrayStreamWriter::ARRAY_BORROW);
        zvSerializeUtil::saveTagfile(&info, zvMonitorStreamFrameInfoClass, writer);
        writer->removeReference();
        zvFuzz::Bytes body(size_t(4 + b.getSize()));
        const zvInt32 n = b.getSize();
        std::memcpy(body.data(), &n, 4);
        std::memcpy(body.data() + 4, b.begin(), size_t(n));
        out.push_back(body);
        b.clearAndDeallocate();

        // The bodies of a small world's replay events: a load, a step with a box on it and an unload.
        struct Recorder : public zvaiSilhouetteRecorder
        {
            bool isWorldConnected(zvaiWorld*) override { return true; }
            void setWorldConnected(zvaiWorld*) override {}
            void sendEvent(const ReplayEvent& event) override
            {
                zvArray<char> packet;
                {
                    zvOArchive archive(packet);
                    zvObjectSerialize::writeObject(archive, &event, false, false, zvObjectSerialize::TARGET_LAYOUT);
                }
                if (packet.getSize() > 1)
                    m_bodies->emplace_back(packet.begin() + 1, packet.begin() + packet.getSize());
                packet.clearAndDeallocate();
            }
            std::vector<zvFuzz::Bytes>* m_bodies;
        } recorder;
        recorder.m_bodies = &out;
        zvaiWorld* world = new zvaiWorld(zvaiWorld::Cinfo());
        world->addListener(&recorder);
        zvaiNavMeshInstance* instance = gridInstance(2);
        world->loadNavMeshInstance(instance, ZV_NULL, ZV_NULL);
        zvaiPointCloudSilhouetteGenerator* box = zvaiTest::boxGenerator(1.5f, 1.5f, 0.4f);
        world->addSilhouetteGenerator(box);
        box->removeReference();
        world->stepSilhouettesAllSections(ZV_NULL);
        world->unloadNavMeshInstance(instance, ZV_NULL);
        world->removeListener(&recorder);
        instance->removeReference();
        world->removeReference();
    }
} // namespace

ZV_FUZZ_TARGET(VdbObjectPacket, run, seeds);
