#pragma once

// The "ObjectInspection" process: shows its client the objects the
// application tracks on the server, sends their memory as data packets
// when asked (again every step while watched), with the class records that
// describe it, and writes values the client sets into their members.

#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Serialize/Serialize/Platform/zvPlatformObjectWriter.h>
#include <Common/Visualize/Serialize/zvObjectSerialize.h>
#include <Common/Visualize/zvProcess.h>

class zvClass;

class zvInspectProcess : public zvReferencedObject, public zvProcess
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvInspectProcess)

    enum Command
    {
        COMMAND_CLASS_RECORDS = 0x20,
        COMMAND_OBJECT_ADDED = 0x21,
        COMMAND_OBJECT_REMOVED = 0x22,
        COMMAND_SEND_OBJECT = 0x23,
        COMMAND_OBJECT_DATA = 0x24,
        COMMAND_SET_MEMBER = 0x25
    };

    enum SendFlags
    {
        SEND_EVERY_STEP = 1,
        SEND_REACHABLE = 2
    };

    /// Values longer than this cannot name a member: the client ends.
    static constexpr int MAX_VALUE_SIZE = 0x10000;

    struct ObjectPair
    {
        const void* obj;
        const zvClass* klass;
    };

    /// Registers "ObjectInspection" with the process factory; stores and returns the tag.
    static int registerProcess();
    static zvProcess* create(const zvArrayBase<zvProcessContext*>& contexts);
    /// The server's track callback; userHandle is the process.
    static void trackedObjectCallback(void* object, const zvClass* klass, bool added, zvUint32 tag, void* userHandle);

    /// The server is the owner of the first context (none without contexts).
    explicit zvInspectProcess(const zvArrayBase<zvProcessContext*>& contexts);
    ~zvInspectProcess() override;

    int getProcessTag() override { return s_tag; }
    void getConsumableCommands(zvUint8*& commands, int& numCommands) override;
    void consumeCommand(zvUint8 command) override;
    bool hasBrokenInput() const override { return m_inputBroken; }
    /// Sends the class records and every object tracked now.
    void init() override;
    /// Sends every watched object again.
    void step(float frameTimeMs) override;

    /// The address and byte count the path names inside a member at address, or null.
    static void* resolveMemberPath(const zvClassMember& member, zvClassMember::Type type, void* address,
                                   const zvArrayBase<zvUint16>& path, int index, int& sizeOut);

    zvArray<ObjectPair> m_autoUpdateList;
    /// One reference; null without a context.
    zvVisualDebugger* m_vdb;
    zvPlatformObjectWriter::Cache* m_cache;
    bool m_inputBroken = false;

    static inline int s_tag = 0;

protected:
    friend struct zvCommonVisualizeTrackerLayouts;
    void sendObjectAdded(const void* object, const zvClass* klass, zvUint32 tag);
    void sendObjectRemoved(const void* object);
    void writeInspectedObject(const void* object, const zvClass& klass, bool recurse,
                              zvObjectSerialize::WrittenObjectMap& written);
    /// The class a client may name an object with, or null when the object is no valid target:
    /// objects still tracked and class records. Objects only reached through pointers are
    /// not: nothing tells the process when the application frees them.
    const zvClass* findTarget(zvUint64 objectId, zvUint64 classId) const;
    void removeFromAutoUpdate(const void* object);
    const zvClass* mostDerived(const void* object, const zvClass* klass) const;
    zvUint64 classRecordId(const zvClass* klass);

    /// Class records sent to the client (id to class record).
    zvPointerMap<const void*, const zvClass*> m_sentClassRecords;
};
