/*
 * Accepts debugger clients, from the network or as captures to a file or memory, and drives them
 * from one step call per frame. Each client is an entry in m_clients with a process handler and,
 * for network clients, a socket; createClient builds it and sends the greeting packets, step runs
 * it and closes the frame with a step packet, and removeClient releases it. Contexts, process
 * lists and queue limits are read when a client is created, so they should be set up before it
 * arrives. One sender thread and one transform packet cache are shared among clients and must
 * outlive them.
 */
#include <Common/Visualize/zvVisualDebugger.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Platform/zvPlatform.h>
#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>
#include <Common/Base/System/Io/IArchive/zvIArchive.h>
#include <Common/Base/System/Io/OArchive/zvOArchive.h>
#include <Common/Base/System/Io/Reader/MemoryTrack/zvMemoryTrackStreamReader.h>
#include <Common/Base/System/Io/Socket/zvSocket.h>
#include <Common/Base/System/Io/Writer/MemoryTrack/zvMemoryTrackStreamWriter.h>
#include <Common/Serialize/Util/zvStructureLayout.h>
#include <Common/Visualize/Process/zvObjectWatchProcess.h>
#include <Common/Visualize/Process/zvMemorySnapshotProcess.h>
#include <Common/Visualize/Process/zvRemoteObjectProcess.h>
#include <Common/Visualize/Process/zvStatisticsProcess.h>
#include <Common/Visualize/Serialize/zvDisplaySender.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Serialize/zvDisplayStepWriter.h>
#include <Common/Visualize/zvDebugDisplayProcess.h>
#include <Common/Visualize/zvProcessFactory.h>
#include <Common/Visualize/zvServerDebugDisplayHandler.h>
#include <Common/Visualize/zvServerProcessHandler.h>
#include <Common/Visualize/zvVisualDebuggerProtocol.h>

#include <cmath>
#include <cstdio>

using namespace zvVisualDebuggerProtocol;

namespace
{
    /// Reports inside carry the section's identifier.
    class ErrorSection
    {
    public:
        // Does nothing when there is no error handler instance, so sections can be opened before
        // one exists or after it is gone.
        ErrorSection(zvUint32 id, const char* name)
        {
            if (zvError* e = zvError::getInstancePtr())
                e->sectionBegin(int(id), name);
        }
        ~ErrorSection()
        {
            if (zvError* e = zvError::getInstancePtr())
                e->sectionEnd();
        }
    };

    bool sameName(const char* a, const char* b)
    {
        // Two null names match each other and a null never matches a real name; strCmp is reached
        // only with two valid strings.
        if (a == ZV_NULL || b == ZV_NULL)
            return a == b;
        return zvString::strCmp(a, b) == 0;
    }

    bool contains(const zvArrayBase<zvStringPtr>& names, const char* name)
    {
        for (const zvStringPtr& n : names)
        {
            if (sameName(n.cString(), name))
                return true;
        }
        return false;
    }

    // Writes a 16-bit length and then the characters without a terminator, the form readText
    // expects. Null is written as length 0, and longer text is cut to MAX_STRING_LENGTH.
    void writeText(zvOArchive& out, const char* text)
    {
        int n = text != ZV_NULL ? zvString::strLen(text) : 0;
        n = n < MAX_STRING_LENGTH ? n : MAX_STRING_LENGTH;
        out.write16u(zvUint16(n));
        if (n > 0)
            out.writeRaw(text, n);
    }

    // Returns false if the stream ends early, in which case text may already hold the part that
    // was read.
    bool readText(zvIArchive& in, zvStringBuf& text)
    {
        const int n = in.read16u();
        if (!in.isOk())
            return false;
        char buf[256];
        text = "";
        for (int left = n; left > 0;)
        {
            // Reads through the fixed buffer in pieces, so the length from the stream never sizes
            // an allocation up front: 600 characters arrive as 256, 256 and 88.
            const int chunk = left < int(sizeof(buf)) ? left : int(sizeof(buf));
            if (in.readRaw(buf, chunk) != chunk)
                return false;
            text.appendCount(buf, chunk);
            left -= chunk;
        }
        return true;
    }
} // namespace

void zvVisualDebugger::FrameTimer::start()
{
    ZV_ASSERT(0x1293ADE0, !m_running, "! m_running_flag");
    m_start = zvPlatform::getHighResCounter();
    m_running = true;
}

void zvVisualDebugger::FrameTimer::stop()
{
    ZV_ASSERT(0x1293ADE1, m_running, "m_running_flag");
    if (!m_running)
        return;
    // Adds to the total instead of replacing it, so a timer that is stopped and started again
    // leaves out only the pause. reset() is what begins a new measurement.
    m_ticks += zvPlatform::getHighResCounter() - m_start;
    m_running = false;
}

double zvVisualDebugger::FrameTimer::getElapsedSeconds() const
{
    // Works on a copy, so a running timer can be read without stopping it. With 10,000,000 ticks
    // per second, 2,500,000 ticks give 0.25 s.
    zvUint64 ticks = m_ticks;
    if (m_running)
        ticks += zvPlatform::getHighResCounter() - m_start;
    return double(ticks) / double(zvPlatform::getHighResFrequency());
}

zvVisualDebugger::zvVisualDebugger(const zvArrayBase<zvProcessContext*>& contexts, zvVtableClassRegistry* classRegistry)
    : m_server(ZV_NULL), m_suppressPolling(false), m_classReg(ZV_NULL), m_frameTimerStarted(false),
      m_sharedTransformPackets(new zvSharedTransformPackets()), m_sender(ZV_NULL),
      m_clientTimeoutSeconds(DEFAULT_CLIENT_TIMEOUT_SECONDS),
      m_queueCoalesceBytes(zvDisplayStepWriter::DEFAULT_COALESCE_BYTES),
      m_queueCutOffBytes(zvDisplayStepWriter::DEFAULT_CUT_OFF_BYTES)
{
    m_frameTimer.reset();
    for (zvProcessContext* c : contexts)
        addContext(c);
    ErrorSection section(0x1293ADEF, "Visual Debugger");
    ZV_REPORT(0xFFFFFFFF, "VDB Server instance has been created");
    registerBuiltinProcesses();
    addDefaultProcess("Debug Display");
    addDefaultProcess("Shapes");
    addDefaultProcess("Mouse Picking");
    addDefaultProcess("RemoteObject");
    m_classReg = classRegistry;
    if (m_classReg != ZV_NULL)
        m_classReg->addReference();
}

// The clients go first, since their handlers use the contexts, the sender and the shared packets.
// Contexts still listed are written to here, so a context destroyed earlier must have been taken
// out with removeContext.
zvVisualDebugger::~zvVisualDebugger()
{
    shutdown();
    for (zvProcessContext* c : m_contexts)
        c->setOwner(ZV_NULL);
    m_contexts.clearAndDeallocate();
    m_clients.clearAndDeallocate();
    m_trackedObjects.clearAndDeallocate();
    m_trackCallbacks.clearAndDeallocate();
    m_trackCallbackHandles.clearAndDeallocate();
    m_defaultProcesses.clearAndDeallocate();
    m_requiredProcesses.clearAndDeallocate();
    if (m_classReg != ZV_NULL)
        m_classReg->removeReference();
    m_sharedTransformPackets->removeReference();
}

void zvVisualDebugger::registerBuiltinProcesses()
{
    // The order gives the tags of a fresh process: the memory snapshot comes last.
    zvDebugDisplayProcess::registerProcess();
    zvStatisticsProcess::registerProcess();
    zvInspectProcess::registerProcess();
    zvRemoteObjectProcess::registerProcess();
    zvMemorySnapshotProcess::registerProcess();
}

void zvVisualDebugger::serve(int port)
{
    ErrorSection section(0x1293ADE8, "Serving");
    if (m_server != ZV_NULL)
    {
        ZV_REPORT(0xFFFFFFFF, "Server has already been created, only one server allowed per visual debugger instance");
        return;
    }
    m_server = zvSocket::create();
    if (m_server != ZV_NULL && m_server->listen(port).isSuccess())
    {
        ZV_REPORT(0xFFFFFFFF, "Server created and will poll for new client(s) on port " << port << " every frame");
        return;
    }
    // A socket that can't listen is released and the member set back to null, so getServerPort
    // reports -1 and serve can be tried again.
    if (m_server != ZV_NULL)
        m_server->removeReference();
    m_server = ZV_NULL;
    ZV_REPORT(0xFFFFFFFF,
              "Server could not be created, please check that you platform supports sockets with the zvBase library");
}

int zvVisualDebugger::getServerPort() const
{
    if (m_server == ZV_NULL)
        return -1;
    zvStringBuf host;
    int port = -1;
    m_server->getPort(host, port);
    return port;
}

// Takes in at most one client per call, so several waiting clients are accepted over several
// frames.
void zvVisualDebugger::pollForNewClients()
{
    if (m_suppressPolling)
        return;
    // step() has already halted the timer when it calls this, so the pause matters only for a call
    // made between steps. It keeps the time spent accepting a client out of the measured frame
    // time.
    const bool timing = m_frameTimerStarted && m_frameTimer.m_running;
    if (timing)
        m_frameTimer.stop();
    if (m_server != ZV_NULL)
    {
        if (zvSocket* socket = m_server->pollForNewClient())
        {
            ZV_REPORT(0xFFFFFFFF, "A new network client has been received (host name not available at present)");
            // Lock step: a client's batch is waited for, but never for ever.
            socket->setTransferTimeout(getClientTimeoutMs());
            // Created with the first network client, so captures alone start no thread. If the
            // start fails the pointer returns to null, and the next network client tries again.
            if (m_sender == ZV_NULL)
            {
                // Network output leaves from a thread of its own; without one it leaves on the step.
                m_sender = new zvDisplaySender();
                if (m_sender != ZV_NULL && !m_sender->start())
                {
                    delete m_sender;
                    m_sender = ZV_NULL;
                }
            }
            // The client entry takes over the socket's reference, which removeClient gives up.
            createClient(socket, &socket->getReader(), &socket->getWriter());
        }
    }
    if (timing)
        m_frameTimer.start();
}

int zvVisualDebugger::getClientTimeoutMs() const
{
    const float ms = m_clientTimeoutSeconds * 1000.0f;
    // Keeps the result between 1 and 2,000,000,000 so the conversion to int can't overflow. 2.5 s
    // gives 2500, 0.0005 s gives 1, and 3,000,000 s gives the upper limit. Zero, negative and NaN
    // values fail the first comparison and give 1.
    return ms >= 1.0f ? (ms < 2.0e9f ? int(ms) : 2000000000) : 1;
}

// Stored for clients created later; those already connected keep the limits createClient gave
// them.
void zvVisualDebugger::setClientQueueLimits(int coalesceBytes, int cutOffBytes)
{
    m_queueCoalesceBytes = coalesceBytes;
    m_queueCutOffBytes = cutOffBytes;
}

zvVisualDebugger::Statistics zvVisualDebugger::getStatistics() const
{
    // m_statistics holds the coalesced transforms of ended clients only, and live ones are added
    // to a copy. With 10 from ended clients and 3 and 4 from live ones the result is 17, while the
    // member stays at 10, so repeated calls don't add up.
    Statistics s = m_statistics;
    for (const zvVisualDebuggerClient& client : m_clients)
    {
        if (const zvDisplayStepWriter* w = client.m_processHandler->m_stepWriter)
            s.m_transformsCoalesced += w->getNumCoalesced();
    }
    return s;
}

// Must run while the handler still exists, because the counts live in its step writer. Cut-off
// clients enter the statistics only here, when they are removed.
void zvVisualDebugger::countEndedClient(int index)
{
    if (const zvDisplayStepWriter* w = m_clients[index].m_processHandler->m_stepWriter)
    {
        m_statistics.m_transformsCoalesced += w->getNumCoalesced();
        m_statistics.m_clientsCutOff += w->wasCutOff() ? 1 : 0;
    }
}

// Greets the client in a fixed order: layout, version, the list of process types, the selections,
// and a step packet that flushes it all. The entry is appended, so callers find the new client at
// the last index. A null socket marks a capture, which also gets no sender.
void zvVisualDebugger::createClient(zvSocket* socket, zvStreamReader* reader, zvStreamWriter* writer)
{
    zvVisualDebuggerClient& client = *m_clients.expandBy(1);
    client.m_socket = socket;
    client.m_processHandler =
        new zvServerProcessHandler(m_contexts, reader, writer, socket, socket != ZV_NULL ? m_sender : ZV_NULL);
    zvServerProcessHandler* handler = client.m_processHandler;
    if (handler->m_stepWriter != ZV_NULL)
    {
        // Through the client's output, which hands a socket only what it takes at once.
        handler->m_stepWriter->setQueueLimits(m_queueCoalesceBytes, m_queueCutOffBytes);
        writeLayoutPacket(handler->m_stepWriter);
        writeVersionPacket(handler->m_stepWriter);
    }
    // Needs the handler to be set in the new entry, since it visits every client including this
    // one.
    shareTransformPackets();
    handler->registerAllProcesses();
    for (const zvStringPtr& name : m_requiredProcesses)
    {
        const int tag = handler->getProcessId(name.cString());
        if (tag >= 0)
        {
            handler->createProcess(tag);
            handler->selectProcess(tag);
        }
    }
    // Defaults are only reported as selected here, not created. They start on a create command
    // from the client or, for captures, in createDefaultProcesses. Names that are also required
    // were dealt with above and are skipped.
    for (const zvStringPtr& name : m_defaultProcesses)
    {
        const int tag = handler->getProcessId(name.cString());
        if (tag >= 0 && !contains(m_requiredProcesses, name.cString()))
            handler->selectProcess(tag);
    }
    // A frame time of 0 marks this as the greeting's end and not as simulated time; the flush
    // inside sends what was batched so far.
    writeStepPacket(m_clients.getSize() - 1, 0.0f);
}

void zvVisualDebugger::removeClient(int index)
{
    // The order matters: the counts are read while the step writer exists, and the handler goes
    // before the socket its writer and reader work on.
    countEndedClient(index);
    zvVisualDebuggerClient& client = m_clients[index];
    if (client.m_processHandler != ZV_NULL)
        client.m_processHandler->removeReference();
    if (client.m_socket != ZV_NULL)
        client.m_socket->removeReference();
    m_clients.removeAt(index);
    // With one client left this turns sharing off for it again.
    shareTransformPackets();
}

void zvVisualDebugger::shareTransformPackets()
{
    // One client gains nothing from what it packed last but pays for keeping what it was packed from.
    zvSharedTransformPackets* shared = m_clients.getSize() > 1 ? m_sharedTransformPackets : ZV_NULL;
    for (zvVisualDebuggerClient& client : m_clients)
        client.m_processHandler->getServerDisplayHandler()->setSharedTransformPackets(shared);
}

// Ends a frame for one client. Packets written since the last flush leave with this one, so a
// handler that is no longer ok gets neither the packet nor a flush.
void zvVisualDebugger::writeStepPacket(int index, float frameTimeMs)
{
    zvServerProcessHandler* handler = m_clients[index].m_processHandler;
    if (!handler->isOk())
        return;
    zvServerDebugDisplayHandler::OutputLock lock(handler->getServerDisplayHandler());
    zvDisplaySerializeOStream* out = handler->m_outStream;
    // One byte of packet id and four of frame time.
    out->write32(5);
    out->write8u(SERVER_STEP);
    out->writeFloat32(frameTimeMs);
    out->getStreamWriter()->flush();
    // Sampled just after the flush, so it records what the client had not yet taken at the end of
    // a frame.
    if (handler->m_stepWriter != ZV_NULL)
        m_statistics.m_largestQueueBytes =
            zvMax2(m_statistics.m_largestQueueBytes, handler->m_stepWriter->getPendingSize());
}

void zvVisualDebugger::step(float frameTimeMs)
{
    // A given frame time needs no clock; the timer stops without one too, since the step resets it.
    const bool given = std::fabs(frameTimeMs) > 1.1920929e-7f;
    // The first step has nothing to measure and uses 16 ms. Later ones without a given time use
    // the timer, which runs from the end of the previous step: 0.012 s gives 12 ms, and the work
    // done inside a step isn't counted.
    float frameTime = given ? frameTimeMs : 16.0f;
    if (m_frameTimerStarted && !given)
        frameTime = float(m_frameTimer.getElapsedSeconds() * 1000.0);
    // Cleared directly because stop() asserts on a timer that isn't running, as on the first step.
    m_frameTimer.m_running = false;
    m_frameTimerStarted = true;

    // A client accepted here is already in the list for the loop below and gets its first real
    // step in this same frame.
    pollForNewClients();

    // Runs backwards because removeClient takes entries out; the clients still to be visited have
    // lower indices and keep them.
    for (int i = m_clients.getSize() - 1; i >= 0; --i)
    {
        zvServerProcessHandler* handler = m_clients[i].m_processHandler;
        if (handler->isOk())
        {
            handler->step(frameTime);
            writeStepPacket(i, frameTime);
        }
        // Asked a second time so that a client failing during its step, for example through
        // commands that can't be routed, is removed in the same frame.
        if (!handler->isOk())
        {
            ErrorSection section(0x76E3A642, "Client Dies");
            ZV_REPORT(0xFFFFFFFF, "Client has died, cleaning up (host name not available at present)");
            removeClient(i);
        }
    }
    m_frameTimer.reset();
    m_frameTimer.start();
}

// Starts the required and default processes at once, for captures, and lists them in text for the
// report. The required ones already run after createClient; createProcess then returns early, so
// they are only named. Names the factory doesn't know are left out.
void zvVisualDebugger::createDefaultProcesses(int index, zvStringBuf& text)
{
    zvServerProcessHandler* handler = m_clients[index].m_processHandler;
    text = "Turning on the following viewers: [";
    for (const zvStringPtr& name : m_requiredProcesses)
    {
        const int tag = handler->getProcessId(name.cString());
        if (tag >= 0)
        {
            text.appendJoin(" ", name.cString());
            handler->createProcess(tag);
        }
    }
    for (const zvStringPtr& name : m_defaultProcesses)
    {
        const int tag = handler->getProcessId(name.cString());
        if (tag >= 0 && !contains(m_requiredProcesses, name.cString()))
        {
            text.appendJoin(" ", name.cString());
            handler->createProcess(tag);
        }
    }
    text.append("]");
}

void zvVisualDebugger::capture(const char* filename)
{
    ErrorSection section(0x1293ADE7, "Capturing");
    zvFileSystem* fs = zvFileSystem::getInstancePtr();
    zvStreamWriter* writer =
        fs != ZV_NULL && filename != ZV_NULL
            ? fs->openWriter(filename, zvFileSystem::OPEN_BUFFERED | zvFileSystem::OPEN_REPLACE_EXISTING)
            : ZV_NULL;
    if (writer != ZV_NULL && writer->isOk())
    {
        ZV_REPORT(0xFFFFFFFF, "Capturing simulation state to '" << filename << "'");
        // No socket and no reader: the capture only writes, and endCapture recognises it by the
        // missing socket.
        createClient(ZV_NULL, ZV_NULL, writer);
        zvStringBuf text;
        createDefaultProcesses(m_clients.getSize() - 1, text);
        ZV_REPORT(0xFFFFFFFF, text.cString());
    }
    else
    {
        ZV_REPORT(0xFFFFFFFF, "Capture file '" << filename << "' could not be opened for writing");
    }
    // Gives up this function's own reference whether or not the capture began; a writer that
    // opened badly is released here too.
    if (writer != ZV_NULL)
        writer->removeReference();
}

void zvVisualDebugger::captureToMemory(zvMemoryTrack* outTrack, zvMemoryTrack* inTrack)
{
    ErrorSection section(0xBEBEFEC4, "Capturing to memory stream");
    // The tracks are passed as borrowed, so the caller has to keep both alive until the capture's
    // client is removed.
    zvStreamWriter* writer = outTrack != ZV_NULL
                                 ? new zvMemoryTrackStreamWriter(outTrack, zvMemoryTrackStreamWriter::TRACK_BORROW)
                                 : ZV_NULL;
    zvStreamReader* reader = inTrack != ZV_NULL
                                 ? new zvMemoryTrackStreamReader(inTrack, zvMemoryTrackStreamReader::TRACK_BORROW, true)
                                 : ZV_NULL;
    // Both directions are required: with either track missing no client is created, and whichever
    // stream was made is released below.
    if (writer != ZV_NULL && reader != ZV_NULL && writer->isOk() && reader->isOk())
    {
        ZV_REPORT(0xFFFFFFFF, "Capturing simulation state to memory stream.");
        createClient(ZV_NULL, reader, writer);
        const int index = m_clients.getSize() - 1;
        zvStringBuf text;
        createDefaultProcesses(index, text);
        ZV_REPORT(0xFFFFFFFF, text.cString());
        zvServerProcessHandler* handler = m_clients[index].m_processHandler;
        zvServerDebugDisplayHandler::OutputLock lock(handler->getServerDisplayHandler());
        // createClient flushed before the default processes were created, so what they wrote since
        // is still batched. This pushes it into the track without waiting for the next step.
        handler->m_outStream->getStreamWriter()->flush();
    }
    else
    {
        ZV_REPORT(0xFFFFFFFF, "Could not create memory stream for writing.");
    }
    if (writer != ZV_NULL)
        writer->removeReference();
    if (reader != ZV_NULL)
        reader->removeReference();
}

// Ends file and memory captures alike, all of them at once, and leaves network clients connected.
// The backward loop keeps the remaining indices valid during removal.
void zvVisualDebugger::endCapture()
{
    for (int i = m_clients.getSize() - 1; i >= 0; --i)
    {
        if (m_clients[i].m_socket == ZV_NULL)
            removeClient(i);
    }
}

// Can be called again, as the destructor does after an explicit call: the loops and null checks
// then find nothing to do. A later serve() can open a new server.
void zvVisualDebugger::shutdown()
{
    ErrorSection section(0x1293ADEF, "Shutting down Visual Debugger..");
    for (int i = m_clients.getSize() - 1; i >= 0; --i)
    {
        // Flushes what is still batched, so the drain below has the client's last packets to send.
        writeStepPacket(i, 0.0f);
        zvServerProcessHandler* handler = m_clients[i].m_processHandler;
        // What still waits for a network client goes out, within its timeout as a send always did.
        if (m_clients[i].m_socket != ZV_NULL && handler->m_stepWriter != ZV_NULL)
        {
            zvServerDebugDisplayHandler::OutputLock lock(handler->getServerDisplayHandler());
            handler->m_stepWriter->drain(getClientTimeoutMs());
        }
        removeClient(i);
        ZV_REPORT(0xFFFFFFFF, "Client deleted.");
    }
    if (m_server != ZV_NULL)
    {
        m_server->removeReference();
        m_server = ZV_NULL;
        ZV_REPORT(0xFFFFFFFF, "Server deleted.");
    }
    // Deleted only after the clients, because their step writers were given this pointer.
    if (m_sender != ZV_NULL && m_clients.isEmpty())
    {
        delete m_sender;
        m_sender = ZV_NULL;
    }
}

void zvVisualDebugger::addContext(zvProcessContext* context)
{
    // Every handler copies the context list when it is built, so a context added now reaches only
    // clients created later.
    if (!m_clients.isEmpty())
        ZV_WARN(0x47CF27AF,
                "Trying to add a context after a Visual Debugger client is connected. This probably won't work.");
    context->setOwner(this);
    m_contexts.pushBack(context);
}

void zvVisualDebugger::removeContext(zvProcessContext* context)
{
    const int i = m_contexts.indexOf(context);
    if (i >= 0)
        m_contexts.removeAtAndCopy(i);
}

void zvVisualDebugger::addDefaultProcess(const char* name)
{
    // Duplicates are kept. The lists are read when a client is created, so changing them doesn't
    // affect clients already connected.
    m_defaultProcesses.pushBack(zvStringPtr(name));
}

void zvVisualDebugger::addRequiredProcess(const char* name)
{
    m_requiredProcesses.pushBack(zvStringPtr(name));
}

void zvVisualDebugger::removeDefaultProcess(const char* name)
{
    for (int i = 0; i < m_defaultProcesses.getSize(); ++i)
    {
        // Removes only the first match; a name that was added twice has to be removed twice.
        if (sameName(m_defaultProcesses[i].cString(), name))
        {
            m_defaultProcesses.removeAtAndCopy(i);
            return;
        }
    }
    ErrorSection section(0x76565454, "removeDefaultProcess");
    ZV_REPORT(0xFFFFFFFF, "The default Process'"
                              << name
                              << "', cannot not be removed from the default process list as it cannot be found!");
}

void zvVisualDebugger::clearProcessLists()
{
    m_defaultProcesses.clear();
    m_requiredProcesses.clear();
}

// Appends without clearing, so the caller's array keeps what it held. The processes remain owned
// by their handlers and may be deleted in a later step.
void zvVisualDebugger::getCurrentProcesses(zvArray<zvProcess*>& processes) const
{
    for (const zvVisualDebuggerClient& c : m_clients)
    {
        for (zvProcess* p : c.m_processHandler->m_processList)
            processes.pushBack(p);
    }
}

zvProcess* zvVisualDebugger::getCurrentProcessByName(const char* name) const
{
    const int tag = zvProcessFactory::getInstance().getProcessId(name);
    if (tag < 0)
        return ZV_NULL;
    // Several clients can run the same process type, each with its own object; the first one in
    // client order is returned.
    for (const zvVisualDebuggerClient& c : m_clients)
    {
        for (zvProcess* p : c.m_processHandler->m_processList)
        {
            if (p->getProcessTag() == tag)
                return p;
        }
    }
    return ZV_NULL;
}

void zvVisualDebugger::addTrackedObject(void* object, const zvClass* klass, zvUint32 tag)
{
    zvVisualDebuggerTrackedObject& t = *m_trackedObjects.expandBy(1);
    t.m_ptr = object;
    t.m_class = klass;
    t.m_tag = tag;
    // Callbacks hear only of objects added after they were registered; earlier objects aren't
    // replayed to them. The same object can be tracked more than once.
    for (int i = 0; i < m_trackCallbacks.getSize(); ++i)
        m_trackCallbacks[i](object, klass, true, tag, m_trackCallbackHandles[i]);
}

void zvVisualDebugger::removeTrackedObject(void* object)
{
    for (int i = 0; i < m_trackedObjects.getSize(); ++i)
    {
        if (m_trackedObjects[i].m_ptr == object)
        {
            // The entry is gone before the callbacks run. They receive a null class and tag 0, so
            // a callback must identify the object by its pointer. An unknown object triggers no
            // call, and of duplicates only the first entry goes.
            m_trackedObjects.removeAt(i);
            for (int c = 0; c < m_trackCallbacks.getSize(); ++c)
                m_trackCallbacks[c](object, ZV_NULL, false, 0, m_trackCallbackHandles[c]);
            return;
        }
    }
}

void zvVisualDebugger::addTrackedObjectCallback(TrackedObjectCallback callback, void* userHandle)
{
    m_trackCallbacks.pushBack(callback);
    // The two arrays are parallel: a callback's handle sits at the same index, so they must be
    // changed together.
    m_trackCallbackHandles.pushBack(userHandle);
}

void zvVisualDebugger::removeTrackedObjectCallback(TrackedObjectCallback callback)
{
    // Matches on the function alone. If one function was registered with several handles, the
    // first registration is the one removed.
    const int i = m_trackCallbacks.indexOf(callback);
    if (i >= 0)
    {
        m_trackCallbacks.removeAt(i);
        m_trackCallbackHandles.removeAt(i);
    }
}

const char* zvVisualDebugger::getCompilerText()
{
#if defined(__clang__)
// Tested before GCC because Clang commonly defines __GNUC__ as well and would otherwise be
// reported as GCC.
#define ZV_VDB_COMPILER_NAME "CLANG"
#define ZV_VDB_COMPILER_MAJOR __clang_major__
#elif defined(__GNUC__)
#define ZV_VDB_COMPILER_NAME "GCC"
#define ZV_VDB_COMPILER_MAJOR __GNUC__
#else
#define ZV_VDB_COMPILER_NAME "UNKNOWN"
#define ZV_VDB_COMPILER_MAJOR 0
#endif
    static char s_text[32];
    // Formatted on the first call and reused afterwards, so the returned pointer stays valid.
    // Clang 17 gives "CLANG:17"; a compiler that is neither gives "UNKNOWN:0".
    if (s_text[0] == 0)
        std::snprintf(s_text, sizeof(s_text), "%s:%i", ZV_VDB_COMPILER_NAME, int(ZV_VDB_COMPILER_MAJOR));
    return s_text;
}

zvResult zvVisualDebugger::writeLayoutPacket(zvStreamWriter* writer)
{
    zvStructureLayout::LayoutRules rules;
    rules.setHost();
    zvOArchive out(writer, false);
    // One byte of packet id and the four layout rules, one byte each, taken from the host this
    // code runs on.
    out.write32(5);
    out.write8u(LAYOUT_INFORMATION);
    out.write8u(rules.m_bytesInPointer);
    out.write8u(rules.m_littleEndian);
    out.write8u(rules.m_reusePaddingOptimization);
    out.write8u(rules.m_emptyBaseClassOptimization);
    return ZV_SUCCESS;
}

zvResult zvVisualDebugger::writeVersionPacket(zvStreamWriter* writer)
{
    // The size goes out ahead of the contents, and the texts vary in length, so the body is built
    // in memory first. It takes 13 bytes plus both texts: 1 for the id, 8 for the versions and 2
    // for each text length. "GCC:13" adds 6.
    zvArray<char> packet;
    {
        zvOArchive body(packet, false);
        body.write8u(VERSION_INFORMATION);
        body.write32(PROTOCOL_VERSION);
        body.write32(PROTOCOL_MINOR_VERSION);
        writeText(body, PLATFORM_TEXT);
        writeText(body, getCompilerText());
    }
    zvOArchive out(writer, false);
    out.write32(packet.getSize());
    out.writeRaw(packet.begin(), packet.getSize());
    packet.clearAndDeallocate();
    return ZV_SUCCESS;
}

// Starts at the protocol version, so the caller must already have consumed the packet size and the
// id byte that writeVersionPacket puts in front. After a failure the output arguments may be
// partly filled.
zvResult zvVisualDebugger::readVersionPacket(zvIArchive& archive, int& protocolVersion, int& minorVersion,
                                             zvStringBuf& platform, zvStringBuf& compiler)
{
    protocolVersion = archive.read32();
    minorVersion = archive.read32();
    if (!archive.isOk() || !readText(archive, platform))
        return ZV_FAILURE;
    // Packets below this version are taken to end after the platform text, so reading on would
    // consume bytes of the next packet.
    if (protocolVersion < COMPILER_TEXT_VERSION)
    {
        compiler = "UNAVAILABLE";
        return ZV_SUCCESS;
    }
    return readText(archive, compiler) ? ZV_SUCCESS : ZV_FAILURE;
}
