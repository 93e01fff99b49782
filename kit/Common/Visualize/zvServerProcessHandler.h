#pragma once

// One client of the visual-debugger server: its streams, its display handler,
// the router of its commands and its running processes, which it creates and
// deletes on the client's request and steps once per server step.

#include <Common/Visualize/zvCommandRouter.h>
#include <Common/Visualize/zvProcess.h>

class zvDisplaySender;
class zvDisplayStepWriter;
class zvServerDebugDisplayHandler;
class zvSocket;
class zvStreamReader;
class zvStreamWriter;

class zvServerProcessHandler : public zvReferencedObject, public zvProcessHandler, public zvProcess
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvServerProcessHandler)

    /// Without a reader the client sends nothing (a capture); without a writer nothing is sent.
    /// With the socket the writer writes to (a network client), the output is handed to the
    /// socket only as fast as it takes it (see zvDisplayStepWriter), by sender's thread when
    /// one is given (running; it must outlive the handler).
    zvServerProcessHandler(const zvArrayBase<zvProcessContext*>& contexts, zvStreamReader* reader,
                           zvStreamWriter* writer, zvSocket* socket = ZV_NULL, zvDisplaySender* sender = ZV_NULL);
    ~zvServerProcessHandler() override;

    // zvProcessHandler

    /// Announces the process type (packet 0xC0).
    zvResult registerProcess(const char* name, int tag) override;
    int getProcessId(const char* name) override;
    const char* getProcessName(int tag) override;
    zvProcess* getProcessByName(const char* name) override;
    void getProcessesByType(int type, zvArray<zvProcess*>& processes) override;
    /// Tells the client the process is on (packet 0xC1).
    zvResult selectProcess(int tag) override;
    /// Creates, initialises and selects the process unless it runs already.
    zvResult createProcess(int tag) override;
    /// During a step the process is taken off the list at once and destroyed when the step ends.
    zvResult deleteProcess(int tag) override;

    /// Announces every process type of the factory.
    void registerAllProcesses();
    int findProcessIndex(int tag) const;

    // zvProcess

    int getProcessTag() override { return 0; }
    void getConsumableCommands(zvUint8*& commands, int& numCommands) override;
    void consumeCommand(zvUint8 command) override;
    /// False also once the client's commands went out of step.
    bool isOk() override;
    /// Steps the processes (last first), routes the client's batch, then steps the display handler.
    void step(float frameTimeMs) override;

    ZV_FORCE_INLINE zvServerDebugDisplayHandler* getServerDisplayHandler() const { return m_serverDisplayHandler; }

    zvCommandRouter m_commandRouter;
    zvArray<zvProcess*> m_processList;
    zvArray<zvProcessContext*> m_contexts;

    zvServerDebugDisplayHandler* m_serverDisplayHandler;
    /// Deleted while stepping or routing; destroyed when the step ends.
    zvArray<zvProcess*> m_deferredDeletes;
    bool m_stepping;
    bool m_inputBroken;
    /// The output's step writer (held by the output stream); null without a writer.
    zvDisplayStepWriter* m_stepWriter;

private:
    void destroyDeferred();
};
