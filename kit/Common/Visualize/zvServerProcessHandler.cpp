/*
 * Runs one client's side of the visual debugger: commands read from the input stream go through
 * the router, and the processes, the display handler and this object answer on one shared output
 * stream. The object is a process itself, so create and delete requests reach it by the same
 * router as other commands. A step runs the processes first, then routes the commands, then steps
 * the display handler. While it lasts, a deleted process leaves the list and the router at once,
 * but the object waits in m_deferredDeletes until the step is over.
 */
#include <Common/Visualize/zvServerProcessHandler.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Socket/zvSocket.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeIStream.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Serialize/zvDisplayStepWriter.h>
#include <Common/Visualize/zvProcessFactory.h>
#include <Common/Visualize/zvServerDebugDisplayHandler.h>
#include <Common/Visualize/zvVisualDebuggerProtocol.h>

using namespace zvVisualDebuggerProtocol;

zvServerProcessHandler::zvServerProcessHandler(const zvArrayBase<zvProcessContext*>& contexts, zvStreamReader* reader,
                                               zvStreamWriter* writer, zvSocket* socket, zvDisplaySender* sender)
    : zvProcess(false), m_serverDisplayHandler(ZV_NULL), m_stepping(false), m_inputBroken(false), m_stepWriter(ZV_NULL)
{
    m_commandRouter.registerProcess(this);
    for (zvProcessContext* c : contexts)
        m_contexts.pushBack(c);
    // Stays null unless the given reader is the socket's own; a reader of another kind is used
    // just as it was passed.
    zvStreamReader* socketReader = ZV_NULL;
    if (writer != ZV_NULL)
    {
        // A step's packets leave together when the step packet flushes them.
        zvDisplayStepWriter* batched = new zvDisplayStepWriter(writer, socket);
        if (socket != ZV_NULL)
        {
            if (sender != ZV_NULL)
                batched->setSender(sender);
            // The socket's own reader: its calls go through the writer's lock, as the sender's do.
            if (reader == &socket->getReader())
                socketReader = new zvDisplayStepReader(batched, socket->getTransferTimeout());
        }
        m_outStream = new zvDisplaySerializeOStream(batched);
        m_stepWriter = batched;
        batched->removeReference();
    }
    if (reader != ZV_NULL)
        m_inStream = new zvDisplaySerializeIStream(socketReader != ZV_NULL ? socketReader : reader);
    if (socketReader != ZV_NULL)
        socketReader->removeReference();
    // Built after both streams because it is handed them here; either may be null, as the input is
    // in a capture to a file.
    m_serverDisplayHandler = new zvServerDebugDisplayHandler(m_outStream, m_inStream);
    m_serverDisplayHandler->m_stepWriter = m_stepWriter;
    m_displayHandler = m_serverDisplayHandler;
    m_commandRouter.registerProcess(m_serverDisplayHandler);
    m_processHandler = this;
}

// Each process leaves the list and the router before it is deleted, so neither holds a pointer to
// a destroyed object. The streams are released only after the processes that were given them are
// gone.
zvServerProcessHandler::~zvServerProcessHandler()
{
    destroyDeferred();
    for (int i = m_processList.getSize() - 1; i >= 0; --i)
    {
        zvProcess* p = m_processList[i];
        m_processList.removeAt(i);
        m_commandRouter.unregisterProcess(p);
        delete p;
    }
    m_commandRouter.unregisterProcess(m_serverDisplayHandler);
    m_commandRouter.unregisterProcess(this);
    if (m_inStream != ZV_NULL)
        m_inStream->removeReference();
    if (m_outStream != ZV_NULL)
        m_outStream->removeReference();
    m_serverDisplayHandler->removeReference();
    m_processList.clearAndDeallocate();
    m_contexts.clearAndDeallocate();
    m_deferredDeletes.clearAndDeallocate();
}

zvResult zvServerProcessHandler::registerProcess(const char* name, int tag)
{
    if (m_outStream == ZV_NULL)
        return ZV_SUCCESS;
    int n = name != ZV_NULL ? zvString::strLen(name) : 0;
    // Longer names are cut, not refused; the clamp comes before the length is narrowed to 16 bits
    // below.
    n = n < MAX_STRING_LENGTH ? n : MAX_STRING_LENGTH;
    // Held until the packet is complete, so no other holder of the lock can write between the
    // length and the name.
    zvServerDebugDisplayHandler::OutputLock lock(m_serverDisplayHandler);
    // The length counts what follows it: 1 byte of packet id, 4 of tag, 2 of name length, then the
    // name. "Shapes" gives 6 + 7 = 13; a null name is sent as an empty one, with length 7.
    m_outStream->write32(n + 7);
    m_outStream->write8u(PROCESS_REGISTERED);
    m_outStream->write32(tag);
    m_outStream->write16u(zvUint16(n));
    if (n > 0)
        m_outStream->writeRaw(name, n);
    return ZV_SUCCESS;
}

zvResult zvServerProcessHandler::selectProcess(int tag)
{
    if (m_outStream == ZV_NULL)
        return ZV_SUCCESS;
    zvServerDebugDisplayHandler::OutputLock lock(m_serverDisplayHandler);
    // One byte of packet id and four of tag.
    m_outStream->write32(5);
    m_outStream->write8u(PROCESS_SELECTED);
    m_outStream->write32(tag);
    return ZV_SUCCESS;
}

void zvServerProcessHandler::registerAllProcesses()
{
    zvProcessFactory& factory = zvProcessFactory::getInstance();
    const int n = factory.getNumProcesses();
    // The factory's index serves as the tag, which is why getProcessName can later look a client's
    // tag up directly.
    for (int i = 0; i < n; ++i)
        registerProcess(factory.getProcessName(i), i);
}

int zvServerProcessHandler::getProcessId(const char* name)
{
    return zvProcessFactory::getInstance().getProcessId(name);
}

const char* zvServerProcessHandler::getProcessName(int tag)
{
    return zvProcessFactory::getInstance().getProcessName(tag);
}

zvProcess* zvServerProcessHandler::getProcessByName(const char* name)
{
    // Null has two meanings here: the factory doesn't know the name, or this client isn't running
    // that process.
    const int tag = getProcessId(name);
    if (tag < 0)
        return ZV_NULL;
    const int i = findProcessIndex(tag);
    return i >= 0 ? m_processList[i] : ZV_NULL;
}

void zvServerProcessHandler::getProcessesByType(int type, zvArray<zvProcess*>& processes)
{
    processes.clear();
    for (zvProcess* p : m_processList)
    {
        if (p->getProcessType() == type)
            processes.pushBack(p);
    }
}

int zvServerProcessHandler::findProcessIndex(int tag) const
{
    for (int i = 0; i < m_processList.getSize(); ++i)
    {
        if (m_processList[i]->getProcessTag() == tag)
            return i;
    }
    return -1;
}

zvResult zvServerProcessHandler::createProcess(int tag)
{
    // Only the running list is searched. A process deleted earlier in the same step is already off
    // it, so its tag can be created anew while the old object still waits to be destroyed.
    if (findProcessIndex(tag) >= 0)
        return ZV_SUCCESS;
    zvProcess* p = zvProcessFactory::getInstance().createProcess(tag, m_contexts);
    if (p == ZV_NULL)
        return ZV_FAILURE;
    // Streams and handlers are set, and the process listed and registered, before init(), so
    // init() can already use them. Selection comes last, so anything init() writes precedes the
    // PROCESS_SELECTED packet.
    p->m_inStream = m_inStream;
    p->m_outStream = m_outStream;
    p->m_displayHandler = m_displayHandler;
    p->m_processHandler = this;
    m_processList.pushBack(p);
    m_commandRouter.registerProcess(p);
    p->init();
    selectProcess(tag);
    return ZV_SUCCESS;
}

zvResult zvServerProcessHandler::deleteProcess(int tag)
{
    const int i = findProcessIndex(tag);
    if (i < 0)
    {
        ZV_WARN(0xFE452761, "VDB: Process scheduler could not find process to delete.");
        return ZV_SUCCESS;
    }
    zvProcess* p = m_processList[i];
    m_processList.removeAt(i);
    m_commandRouter.unregisterProcess(p);
    // During a step the process may be the one whose code is running now, or may still be in
    // step()'s copy of the list, so the object has to stay alive until the step ends.
    if (m_stepping)
        m_deferredDeletes.pushBack(p);
    else
        delete p;
    return ZV_SUCCESS;
}

void zvServerProcessHandler::destroyDeferred()
{
    for (zvProcess* p : m_deferredDeletes)
        delete p;
    m_deferredDeletes.clear();
}

void zvServerProcessHandler::getConsumableCommands(zvUint8*& commands, int& numCommands)
{
    // Static because the caller receives a pointer to the array, which must outlive this call.
    static zvUint8 s_commands[2] = {CREATE_PROCESS, DELETE_PROCESS};
    commands = s_commands;
    numCommands = 2;
}

void zvServerProcessHandler::consumeCommand(zvUint8 command)
{
    if (m_inStream == ZV_NULL || (command != CREATE_PROCESS && command != DELETE_PROCESS))
        return;
    // The tag is consumed before it is judged, so a refused request still leaves the stream at the
    // next command.
    const int tag = m_inStream->read32();
    if (!m_inStream->isOk())
        return;
    // Tags come from the client: an unknown one is not the factory's fault.
    if (getProcessName(tag) == ZV_NULL)
    {
        ZV_WARN(0xFE452762, "VDB: Client asked for a process tag that is not registered; ignored.");
        return;
    }
    if (command == CREATE_PROCESS)
        createProcess(tag);
    else
        deleteProcess(tag);
}

bool zvServerProcessHandler::isOk()
{
    return !m_inputBroken && zvProcess::isOk();
}

void zvServerProcessHandler::step(float frameTimeMs)
{
    // From here until it is cleared, deleteProcess only queues. That covers the processes, the
    // routed commands and the display handler's step.
    m_stepping = true;
    // Over a copy: a process may delete itself or others; those deleted are skipped, none twice.
    // A client's few processes fit in place: no heap request per step.
    zvInplaceArray<zvProcess*, 16> running;
    for (zvProcess* p : m_processList)
        running.pushBack(p);
    for (int i = running.getSize() - 1; i >= 0; --i)
    {
        // Queued objects are still allocated, so their addresses can't be reused by a new process
        // and comparing pointers is reliable. A process created during this loop isn't in the copy
        // and first runs in the next step.
        if (m_deferredDeletes.indexOf(running[i]) < 0)
            running[i]->step(frameTimeMs);
    }
    running.clearAndDeallocate();

    if (m_inStream != ZV_NULL && !m_inputBroken && m_commandRouter.routeCommands(*m_inStream).isFailure())
    {
        // The rest of the stream cannot be read in step: the client ends.
        m_inputBroken = true;
    }
    m_serverDisplayHandler->step(frameTimeMs);
    // Cleared before the queue is emptied, so a deletion requested by a process's destructor
    // happens directly and doesn't grow the array being walked.
    m_stepping = false;
    destroyDeferred();
}
