#pragma once

// The "RemoteObject" process: sends whole objects to its client as object
// packets and hands the objects its client sends back to the application's
// listeners.

#include <Common/Visualize/zvProcess.h>

class zvClass;
class zvOArchive;

/// Told of every object a client sends; the object stays the process's, and what it points to
/// lives only for the call (a listener keeps a copy, not the object).
class zvRemoteObjectServerSideListener
{
public:
    virtual ~zvRemoteObjectServerSideListener() {}
    virtual void receiveObject(zvReferencedObject* object, const zvClass* klass) = 0;
};

class zvRemoteObjectProcess : public zvReferencedObject, public zvProcess
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvRemoteObjectProcess)

    static constexpr zvUint8 COMMAND_OBJECT = 0x40;

    enum SendObjectType
    {
        /// A binary packfile laid out for the viewer's target.
        SEND_OBJECT_PACKFILE = 0,
        SEND_OBJECT_TAGFILE = 1
    };

    /// Registers "RemoteObject" with the process factory; stores and returns the tag.
    static int registerProcess();
    static zvProcess* create(const zvArrayBase<zvProcessContext*>& contexts);
    /// One object packet; nothing when the archive or the object is null.
    static void sendObject(zvOArchive* archive, const void* object, int type);

    zvRemoteObjectProcess() : zvProcess(true) {}
    ~zvRemoteObjectProcess() override;

    int getProcessTag() override { return s_tag; }
    void getConsumableCommands(zvUint8*& commands, int& numCommands) override;
    /// Loads a client's object (tagfiles only: packfiles would be loaded in place from peer
    /// bytes) and hands it to every listener; skipped unread when there is none.
    void consumeCommand(zvUint8 command) override;
    bool hasBrokenInput() const override { return m_inputBroken; }

    /// Not owned; listeners stay until removed.
    void addListener(zvRemoteObjectServerSideListener* listener);
    void removeListener(zvRemoteObjectServerSideListener* listener);

    zvArray<zvRemoteObjectServerSideListener*> m_listeners;
    /// A body of an impossible size was announced: the rest of the stream cannot be trusted.
    bool m_inputBroken = false;

    static inline int s_tag = 0;
};
