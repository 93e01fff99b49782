#pragma once

// What a visual-debugger client sees comes from processes: one per client and
// process type, writing packets on the client's stream and consuming client
// commands. Contexts hand processes the application's data; a process handler
// manages the processes of one client.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvDisplaySerializeIStream;
class zvDisplaySerializeOStream;
class zvDebugDisplayHandler;
class zvProcessHandler;
class zvThreadPool;
class zvVisualDebugger;

class zvProcess
{
public:
    enum ProcessType
    {
        PROCESS_TYPE_NONE = -1
    };

    explicit zvProcess(bool selectable)
        : m_selectable(selectable), m_inStream(ZV_NULL), m_outStream(ZV_NULL), m_displayHandler(ZV_NULL),
          m_processHandler(ZV_NULL)
    {
    }
    virtual ~zvProcess() {}

    virtual int getProcessTag() = 0;
    virtual int getProcessType() { return PROCESS_TYPE_NONE; }
    /// The client command bytes this process reads; none by default.
    virtual void getConsumableCommands(zvUint8*& commands, int& numCommands)
    {
        commands = ZV_NULL;
        numCommands = 0;
    }
    /// Reads the command's payload from m_inStream.
    virtual void consumeCommand(zvUint8 /*command*/) {}
    /// True while the output stream exists and reports OK.
    virtual bool isOk();
    /// True once a command carried what cannot be read in step (an impossible size): the client ends.
    virtual bool hasBrokenInput() const { return false; }
    virtual void init() {}
    virtual void step(float /*frameTimeMs*/) {}

    bool m_selectable;
    // Set by the process handler right after creation; not owned.
    zvDisplaySerializeIStream* m_inStream;
    zvDisplaySerializeOStream* m_outStream;
    zvDebugDisplayHandler* m_displayHandler;
    zvProcessHandler* m_processHandler;
};

class zvProcessContext
{
public:
    zvProcessContext() : m_owner(ZV_NULL) {}
    /// Detaches the context from the server it was added to.
    virtual ~zvProcessContext();

    /// The context's type name, by which processes find the context they need.
    virtual const char* getType() = 0;
    virtual void setOwner(zvVisualDebugger* owner) { m_owner = owner; }

    /// Replaces the recorded streams by the calling thread's (its start and current end), then the
    /// pool's workers' when a pool is given. Call once per frame before the server steps, while the
    /// pool is idle; the streams must not change until that step read them.
    void syncTimers(zvThreadPool* pool = ZV_NULL);
    /// The step of syncTimers that appends the pool's workers, in the pool's order.
    void addThreadPoolTimers(zvThreadPool* pool);

    zvVisualDebugger* m_owner;
    /// Entry i of both lists belongs to the same stream.
    zvInplaceArray<const char*, 6> m_monitorStreamBegins;
    zvInplaceArray<const char*, 6> m_monitorStreamEnds;
};

/// Manages the running processes of one client.
class zvProcessHandler
{
public:
    virtual ~zvProcessHandler() {}

    virtual zvResult registerProcess(const char* name, int tag) = 0;
    /// The factory tag of name, or -1.
    virtual int getProcessId(const char* name) = 0;
    /// Null for an unknown tag.
    virtual const char* getProcessName(int tag) = 0;
    virtual zvProcess* getProcessByName(const char* name) = 0;
    /// Empties processes and appends every running process of the type.
    virtual void getProcessesByType(int type, zvArray<zvProcess*>& processes) = 0;
    virtual zvResult selectProcess(int tag) = 0;
    virtual zvResult createProcess(int tag) = 0;
    virtual zvResult deleteProcess(int tag) = 0;
};
