#pragma once

// Engine callbacks, their handlers and tasks run on every worker thread.

#include <Orvex/Base/VBase.h>

class VCallback;

/// What a callback hands its handlers; the sender is the callback that fired.
class OrvCallbackDataObject_cl
{
public:
    explicit OrvCallbackDataObject_cl(VCallback* sender) : m_pSender(sender) {}
    virtual ~OrvCallbackDataObject_cl() = default;
    VCallback* m_pSender;
};

class IOrvCallbackHandler_cl
{
public:
    virtual ~IOrvCallbackHandler_cl() = default;
    virtual void OnHandleCallback(OrvCallbackDataObject_cl* data) = 0;
    /// Order among the handlers of one callback; lower runs first.
    virtual int GetCallbackSortingKey(VCallback*) { return 0; }
};

class VCallback
{
public:
    void RegisterCallback(IOrvCallbackHandler_cl* handler);
    void DeregisterCallback(IOrvCallbackHandler_cl* handler);
    bool IsRegistered(const IOrvCallbackHandler_cl* handler) const;
    int GetCallbackCount() const { return int(m_handlers.size()); }
    /// Calls every handler in registration order; a handler may deregister itself.
    void TriggerCallbacks(OrvCallbackDataObject_cl* data = nullptr);

private:
    std::vector<IOrvCallbackHandler_cl*> m_handlers;
};

/// A task that the engine's thread pool runs.
class VThreadedTask
{
public:
    virtual ~VThreadedTask() = default;
    virtual void Run() = 0;
};
