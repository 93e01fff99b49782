#include <Common/Visualize/zvCommandRouter.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/IArchive/zvIArchive.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeIStream.h>
#include <Common/Visualize/zvProcess.h>
#include <Common/Visualize/zvVisualDebuggerProtocol.h>

#include <cstdio>

zvReplayStreamReader::zvReplayStreamReader(zvStreamReader* stream) : m_stream(stream), m_readPos(0), m_short(false)
{
    ZV_ASSERT(0x3A82BD80, m_stream != ZV_NULL, "m_stream != ZV_NULL");
    if (m_stream != ZV_NULL)
        m_stream->addReference();
}

zvReplayStreamReader::~zvReplayStreamReader()
{
    if (m_stream != ZV_NULL)
        m_stream->removeReference();
    m_recording.clearAndDeallocate();
}

bool zvReplayStreamReader::isOk() const
{
    return !m_short && m_stream != ZV_NULL && m_stream->isOk();
}

int zvReplayStreamReader::read(void* buf, int nbytes)
{
    if (nbytes <= 0)
        return 0;
    // The recording grows only by what arrives: a count from the stream allocates nothing ahead.
    constexpr int CHUNK = 4096;
    int missing = int(zvInt64(m_readPos) + nbytes - m_recording.getSize());
    while (missing > 0 && !m_short)
    {
        const int want = missing < CHUNK ? missing : CHUNK;
        const int before = m_recording.getSize();
        char* end = m_recording.expandBy(want);
        const int got = (end != ZV_NULL && m_stream != ZV_NULL) ? m_stream->read(end, want) : 0;
        m_recording.setSize(before + (got > 0 ? got : 0));
        m_short = got < want;
        missing -= got > 0 ? got : 0;
    }
    if (zvInt64(m_readPos) + nbytes > m_recording.getSize())
        nbytes = m_recording.getSize() - m_readPos;
    zvString::memCpy(buf, m_recording.begin() + m_readPos, nbytes);
    m_readPos += nbytes;
    return nbytes;
}

namespace
{
    template <typename F> void forEachCommand(zvProcess* process, F&& f)
    {
        zvUint8* commands = ZV_NULL;
        int numCommands = 0;
        process->getConsumableCommands(commands, numCommands);
        for (int i = 0; i < numCommands; ++i)
            f(zvUlong(commands[i]));
    }
} // namespace

void zvCommandRouter::registerProcess(zvProcess* process)
{
    forEachCommand(process, [&](zvUlong command) { m_commandMap.insert(command, zvUlong(process)); });
}

void zvCommandRouter::unregisterProcess(zvProcess* process)
{
    forEachCommand(process, [&](zvUlong command) { m_commandMap.removeKeyValue(command, zvUlong(process)); });
}

namespace
{
    void warnUnhandled(zvUint8 command)
    {
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%x", unsigned(command));
        ZV_WARN(0x0FDF334D, "VDB: Found a command (" << hex << ") with no handler. Could corrupt the stream.");
    }

    /// One byte, or false when none came.
    bool readCommand(zvIArchive& archive, zvUint8& command)
    {
        return archive.readRaw(&command, 1) == 1 && archive.isOk();
    }
} // namespace

zvResult zvCommandRouter::routeCommands(zvIArchive& archive)
{
    using namespace zvVisualDebuggerProtocol;
    zvUint8 command = 0;
    if (!readCommand(archive, command))
        return ZV_SUCCESS;
    while (command != COMMAND_STEP_DONE)
    {
        // A consumer may register or unregister processes (create, delete): walk a copy.
        zvInplaceArray<zvProcess*, 8> consumers;
        for (int it = m_commandMap.findKey(command); m_commandMap.isValid(it);
             it = m_commandMap.findNextIndex(it, command))
        {
            zvProcess* p = reinterpret_cast<zvProcess*>(m_commandMap.getValue(it));
            if (p != ZV_NULL)
                consumers.pushBack(p);
        }

        bool inStep = true;
        if (!consumers.isEmpty())
        {
            zvStreamReader* original = archive.getStreamReader();
            original->addReference();
            zvReplayStreamReader* replay = new zvReplayStreamReader(original);
            archive.setStreamReader(replay);
            for (zvProcess* p : consumers)
            {
                ZV_ASSERT(0x7CE319B1, static_cast<zvIArchive*>(p->m_inStream) == &archive,
                          "VDB CommandRouter: Something gone astray with the inout streams..");
                p->consumeCommand(command);
                replay->rewind();
                if (p->hasBrokenInput())
                    inStep = false;
            }
            inStep = inStep && !replay->cameShort();
            archive.setStreamReader(original);
            original->removeReference();
            replay->removeReference();
        }
        else if (command == UNHANDLED_PICK || command == UNHANDLED_POINT)
        {
            char payload[20];
            const int size = command == UNHANDLED_PICK ? 20 : 12;
            inStep = archive.readRaw(payload, size) == size;
            warnUnhandled(command);
        }
        else
        {
            // Its payload stays in the stream, which cannot be read in step any more.
            warnUnhandled(command);
            return ZV_FAILURE;
        }
        if (!inStep)
            return ZV_FAILURE;
        if (!readCommand(archive, command))
            return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}
