// The input as one viewer's commands to its process handler on the server,
// which runs the Debug Display, Statistics, ObjectInspection and RemoteObject
// processes over a server tracking two objects, a consumer of its own and a
// geometry offered on request, stepped until the input is used up or the
// client ends.

#include "../zvFuzzTarget.h"

#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeIStream.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamFrameInfo.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Visualize/Process/zvObjectWatchProcess.h>
#include <Common/Visualize/Process/zvRemoteObjectProcess.h>
#include <Common/Visualize/Process/zvStatisticsProcess.h>
#include <Common/Visualize/zvDebugDisplayProcess.h>
#include <Common/Visualize/zvVisualDebugger.h>
#include <Common/Visualize/zvDisplayGeometryBuilder.h>
#include <Common/Visualize/zvProcessFactory.h>
#include <Common/Visualize/zvServerDebugDisplayHandler.h>
#include <Common/Visualize/zvServerProcessHandler.h>
#include <Common/Visualize/zvVisualDebuggerProtocol.h>

namespace
{
    constexpr int MAX_STEPS = 64;
    constexpr zvUint64 OFFERED_KEY = 0x5EED;

    /// Reads a 64-bit value and a length-prefixed text of the commands it consumes.
    class Consumer : public zvReferencedObject, public zvProcess
    {
    public:
        Consumer() : zvProcess(true) {}
        int getProcessTag() override { return zvProcessFactory::getInstance().getProcessId("Fuzz Consumer"); }
        void getConsumableCommands(zvUint8*& commands, int& numCommands) override
        {
            static zvUint8 s_commands[2] = {0x30, 0x31};
            commands = s_commands;
            numCommands = 2;
        }
        void consumeCommand(zvUint8) override
        {
            m_inStream->read64u();
            const int n = m_inStream->read16u();
            char buf[64];
            for (int left = m_inStream->isOk() ? n : 0; left > 0;)
            {
                const int chunk = left < 64 ? left : 64;
                if (m_inStream->readRaw(buf, chunk) != chunk)
                    break;
                left -= chunk;
            }
        }
    };

    zvProcess* createConsumer(const zvArrayBase<zvProcessContext*>&)
    {
        return new Consumer();
    }

    /// Up to eight boxes, one per unit of the limit.
    class Builder : public zvDisplayGeometryBuilder
    {
    public:
        class Progress : public zvReferencedObject
        {
        public:
            int m_done = 0;
        };
        void buildDisplayGeometries(const void*, zvArrayBase<zvDisplayGeometry*>& out) override
        {
            for (int i = 0; i < 8; ++i)
                out._pushBack(zvArray<zvDisplayGeometry*>::getAllocator(), new zvDisplayBox(zvVector4f(1, 1, 1)));
        }
        bool buildPartialDisplayGeometries(const void*, int& limit, zvReferencedObject* data,
                                           zvArrayBase<zvDisplayGeometry*>& out) override
        {
            Progress* p = static_cast<Progress*>(data);
            while (limit > 0 && p->m_done < 8)
            {
                out._pushBack(zvArray<zvDisplayGeometry*>::getAllocator(), new zvDisplayBox(zvVector4f(1, 1, 1)));
                ++p->m_done;
                --limit;
            }
            return p->m_done == 8;
        }
        zvReferencedObject* getInitialContinueData(const void*) override { return new Progress(); }
    };

    class Context : public zvProcessContext
    {
    public:
        const char* getType() override { return "fuzz"; }
    };

    /// What the server tracks lives here for each run (its address is what the seeds name): the
    /// record allocates, so it is made while the kit's memory system is up.
    alignas(zvMonitorStreamFrameInfo) unsigned char s_trackedStorage[sizeof(zvMonitorStreamFrameInfo)];
    zvMonitorStreamFrameInfo* const s_trackedInfo = reinterpret_cast<zvMonitorStreamFrameInfo*>(s_trackedStorage);

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvDebugDisplayProcess::registerProcess();
        Context context;
        zvArray<zvProcessContext*> serverContexts;
        serverContexts.pushBack(&context);
        zvVisualDebugger* server = new zvVisualDebugger(serverContexts);
        new (s_trackedStorage) zvMonitorStreamFrameInfo();
        server->addTrackedObject(s_trackedInfo, &zvMonitorStreamFrameInfoClass, 1);
        server->addTrackedObject(&zvMonitorStreamFrameInfoClass, &zvClassClass, 2);
        const int consumerTag = zvProcessFactory::getInstance().registerProcess("Fuzz Consumer", createConsumer);

        zvMemoryStreamReader* reader = new zvMemoryStreamReader(data, int(size), zvMemoryStreamReader::MEMORY_INPLACE);
        zvArray<char> sent;
        zvArrayStreamWriter* writer = new zvArrayStreamWriter(&sent, zvArrayStreamWriter::ARRAY_BORROW);
        zvServerProcessHandler* handler = new zvServerProcessHandler(server->m_contexts, reader, writer);
        handler->createProcess(zvDebugDisplayProcess::s_tag);
        handler->createProcess(zvStatisticsProcess::s_tag);
        handler->createProcess(zvInspectProcess::s_tag);
        handler->createProcess(zvRemoteObjectProcess::s_tag);
        handler->createProcess(consumerTag);

        Builder* builder = new Builder();
        const int source = 0;
        zvUint64 key = OFFERED_KEY;
        zvAabb bounds;
        bounds.m_min.setZero();
        bounds.m_max.setAll(1.0f);
        handler->getServerDisplayHandler()->addGeometryOnRequest(&source, builder, key, bounds, 0,
                                                                 zvTransformf::getIdentity(), 1, 2);
        builder->removeReference();

        for (int i = 0; i < MAX_STEPS && handler->isOk() && reader->isOk(); ++i)
        {
            handler->step(16.0f);
            // What the server sent stays bounded by the steps: drop it each time.
            handler->m_outStream->getStreamWriter()->flush();
            sent.clear();
        }
        handler->removeReference();
        server->removeTrackedObject(s_trackedInfo);
        s_trackedInfo->~zvMonitorStreamFrameInfo();
        server->removeReference();
        serverContexts.clearAndDeallocate();
        writer->removeReference();
        reader->removeReference();
        sent.clearAndDeallocate();
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        using namespace zvVisualDebuggerProtocol;
        zvFuzz::SeedWriter w;
        // Settings in parts, a request for the offered geometry, the consumer's commands, create and
        // delete process, a pick the server has no use for; each batch ends.
        w.u8(GEOMETRY_REQUEST_SETTINGS).u32(2).u8(1).u32(3).u8(COMMAND_STEP_DONE);
        w.u8(GEOMETRY_REQUESTED).u32(zvUint32(OFFERED_KEY)).u32(0).u8(COMMAND_STEP_DONE);
        w.u8(0x31).u32(1).u32(0).u16(3).bytes("abc", 3).u8(COMMAND_STEP_DONE);
        // Inspection of what the server tracks: once, watched, a value set, unwatched; then an object.
        const zvUint64 info = zvUint64(zvUlong(s_trackedInfo));
        const zvUint64 infoClass = zvUint64(zvUlong(&zvMonitorStreamFrameInfoClass));
        w.u8(0x23).u32(zvUint32(info)).u32(zvUint32(info >> 32)).u32(zvUint32(infoClass));
        w.u32(zvUint32(infoClass >> 32)).u8(1).u8(COMMAND_STEP_DONE);
        w.u8(0x25).u32(zvUint32(info)).u32(zvUint32(info >> 32)).u32(zvUint32(infoClass));
        w.u32(zvUint32(infoClass >> 32)).u16(1).u16(1).u32(4).u32(7).u8(COMMAND_STEP_DONE);
        w.u8(0x23).u32(zvUint32(infoClass)).u32(zvUint32(infoClass >> 32));
        w.u32(zvUint32(zvUlong(&zvClassClass))).u32(zvUint32(zvUint64(zvUlong(&zvClassClass)) >> 32)).u8(2);
        w.u8(COMMAND_STEP_DONE);
        w.u8(0x40).u32(4).bytes("TAG0", 4).u8(COMMAND_STEP_DONE);
        w.u8(CREATE_PROCESS).u32(0).u8(DELETE_PROCESS).u32(0).u8(COMMAND_STEP_DONE);
        w.u8(UNHANDLED_PICK);
        for (int i = 0; i < 20; ++i)
            w.u8(0);
        w.u8(GEOMETRY_NOT_REQUESTED).u32(zvUint32(OFFERED_KEY)).u32(0).u8(COMMAND_STEP_DONE);
        out.push_back(w.m_bytes);
    }
} // namespace

ZV_FUZZ_TARGET(VdbClientCommands, run, seeds);
