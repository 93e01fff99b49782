#include <Common/Visualize/Process/zvObjectWatchProcess.h>

#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeIStream.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/zvProcessFactory.h>
#include <Common/Visualize/zvVisualDebugger.h>

#include <cstring>

namespace
{
    /// Copier option for writing a class record itself: members it ignores are zero.
    constexpr int WRITE_CLASS_RECORD_OPTIONS = 2;

    ZV_FORCE_INLINE zvUint64 idOf(const void* p)
    {
        return zvUint64(zvUlong(p));
    }
} // namespace

int zvInspectProcess::registerProcess()
{
    s_tag = zvProcessFactory::getInstance().registerProcess("ObjectInspection", create);
    return s_tag;
}

zvProcess* zvInspectProcess::create(const zvArrayBase<zvProcessContext*>& contexts)
{
    return new zvInspectProcess(contexts);
}

zvInspectProcess::zvInspectProcess(const zvArrayBase<zvProcessContext*>& contexts)
    : zvProcess(true), m_vdb(ZV_NULL), m_cache(ZV_NULL)
{
    if (!contexts.isEmpty() && contexts[0] != ZV_NULL)
        m_vdb = contexts[0]->m_owner;
    if (m_vdb != ZV_NULL)
    {
        m_vdb->addReference();
        m_vdb->addTrackedObjectCallback(trackedObjectCallback, this);
    }
    m_cache = new zvPlatformObjectWriter::Cache();
}

zvInspectProcess::~zvInspectProcess()
{
    if (m_vdb != ZV_NULL)
    {
        for (const zvVisualDebuggerTrackedObject& t : m_vdb->m_trackedObjects)
            sendObjectRemoved(t.m_ptr);
        m_vdb->removeTrackedObjectCallback(trackedObjectCallback);
        m_vdb->removeReference();
        m_vdb = ZV_NULL;
    }
    m_cache->removeReference();
    m_autoUpdateList.clearAndDeallocate();
    m_sentClassRecords.clearAndDeallocate();
}

void zvInspectProcess::getConsumableCommands(zvUint8*& commands, int& numCommands)
{
    static zvUint8 s_commands[5] = {COMMAND_OBJECT_ADDED, COMMAND_OBJECT_REMOVED, COMMAND_SEND_OBJECT,
                                    COMMAND_OBJECT_DATA, COMMAND_SET_MEMBER};
    commands = s_commands;
    numCommands = 5;
}

zvUint64 zvInspectProcess::classRecordId(const zvClass* klass)
{
    const zvClass* copy =
        m_cache != ZV_NULL ? m_cache->getPlatformClass(klass, zvObjectSerialize::TARGET_LAYOUT) : ZV_NULL;
    return idOf(copy != ZV_NULL ? copy : klass);
}

void zvInspectProcess::init()
{
    if (m_vdb == ZV_NULL || m_outStream == ZV_NULL)
        return;
    zvDisplaySerializeOStream& out = *m_outStream;
    zvStructureLayout::LayoutRules host;
    host.setHost();
    out.write32u(47);
    out.write8u(COMMAND_CLASS_RECORDS);
    out.write64u(classRecordId(&zvClassClass));
    out.write8u(host.m_bytesInPointer);
    out.write8u(host.m_littleEndian);
    out.write8u(host.m_reusePaddingOptimization);
    out.write8u(host.m_emptyBaseClassOptimization);
    out.write16u(4);
    const zvClass* const records[4] = {&zvClassClass, &zvClassMemberClass, &zvClassEnumClass, &zvClassEnumItemClass};
    for (const zvClass* record : records)
    {
        const zvUint64 id = classRecordId(record);
        out.write64u(id);
        // The viewer learns the records' layout by asking for these.
        m_sentClassRecords.insert(reinterpret_cast<const void*>(zvUlong(id)), &zvClassClass);
    }
    for (const zvVisualDebuggerTrackedObject& t : m_vdb->m_trackedObjects)
        sendObjectAdded(t.m_ptr, t.m_class, t.m_tag);
}

void zvInspectProcess::trackedObjectCallback(void* object, const zvClass* klass, bool added, zvUint32 tag,
                                             void* userHandle)
{
    zvInspectProcess* self = static_cast<zvInspectProcess*>(userHandle);
    if (added)
    {
        ZV_ASSERT(0x210F3135, klass != ZV_NULL && object != ZV_NULL, "klass && ptr");
        if (klass != ZV_NULL && object != ZV_NULL)
            self->sendObjectAdded(object, klass, tag);
    }
    else
    {
        ZV_ASSERT(0x77833B63, object != ZV_NULL, "ptr");
        if (object != ZV_NULL)
            self->sendObjectRemoved(object);
    }
}

const zvClass* zvInspectProcess::mostDerived(const void* object, const zvClass* klass) const
{
    if (m_vdb != ZV_NULL && m_vdb->m_classReg != ZV_NULL && klass != ZV_NULL && klass->hasVtable())
    {
        const zvClass* derived = m_vdb->m_classReg->getClassFromVirtualInstance(object);
        if (derived != ZV_NULL)
            return derived;
    }
    return klass;
}

void zvInspectProcess::sendObjectAdded(const void* object, const zvClass* klass, zvUint32 tag)
{
    if (m_outStream == ZV_NULL)
        return;
    klass = mostDerived(object, klass);
    zvDisplaySerializeOStream& out = *m_outStream;
    out.write32u(25);
    out.write8u(COMMAND_OBJECT_ADDED);
    out.write64u(idOf(object));
    out.write64u(idOf(klass));
    out.write64u(zvUint64(tag));
}

void zvInspectProcess::sendObjectRemoved(const void* object)
{
    if (m_outStream != ZV_NULL)
    {
        zvDisplaySerializeOStream& out = *m_outStream;
        out.write32u(9);
        out.write8u(COMMAND_OBJECT_REMOVED);
        out.write64u(idOf(object));
    }
    removeFromAutoUpdate(object);
}

void zvInspectProcess::removeFromAutoUpdate(const void* object)
{
    for (int i = 0; i < m_autoUpdateList.getSize(); ++i)
    {
        if (m_autoUpdateList[i].obj == object)
        {
            m_autoUpdateList.removeAt(i);
            return;
        }
    }
}

void zvInspectProcess::writeInspectedObject(const void* object, const zvClass& klass, bool recurse,
                                            zvObjectSerialize::WrittenObjectMap& written)
{
    if (m_outStream == ZV_NULL)
        return;
    const bool isClassRecord = klass.getName() != ZV_NULL && std::strcmp(klass.getName(), "zvClass") == 0;
    const zvVtableClassRegistry* registry = m_vdb != ZV_NULL ? m_vdb->m_classReg : ZV_NULL;
    zvObjectSerialize::writeObjectTree(*m_outStream, COMMAND_OBJECT_DATA, object, klass, written, true, recurse, false,
                                       registry, m_cache, isClassRecord ? WRITE_CLASS_RECORD_OPTIONS : 0);
    // Class records stay valid targets; other objects reached through pointers do not.
    for (auto it = written.getIterator(); written.isValid(it); it = written.getNext(it))
    {
        const zvClass* c = written.getValue(it);
        if (c == &zvClassClass)
            m_sentClassRecords.insert(written.getKey(it), c);
    }
}

const zvClass* zvInspectProcess::findTarget(zvUint64 objectId, zvUint64 classId) const
{
    if (objectId == 0 || classId == 0 || m_vdb == ZV_NULL)
        return ZV_NULL;
    const void* object = reinterpret_cast<const void*>(zvUlong(objectId));
    for (const zvVisualDebuggerTrackedObject& t : m_vdb->m_trackedObjects)
    {
        if (t.m_ptr == object)
        {
            const zvClass* announced = mostDerived(t.m_ptr, t.m_class);
            return idOf(announced) == classId ? announced : ZV_NULL;
        }
    }
    // A class record: named by the host record of zvClass or by its copy announced in 0x20.
    const zvClass* copy = m_cache != ZV_NULL ? static_cast<const zvClass*>(m_cache->findCopy(&zvClassClass)) : ZV_NULL;
    if (classId != idOf(&zvClassClass) && (copy == ZV_NULL || classId != idOf(copy)))
        return ZV_NULL;
    if (m_sentClassRecords.hasKey(object))
        return &zvClassClass;
    for (const zvVisualDebuggerTrackedObject& t : m_vdb->m_trackedObjects)
    {
        if (mostDerived(t.m_ptr, t.m_class) == object)
            return &zvClassClass;
    }
    return ZV_NULL;
}

void zvInspectProcess::step(float)
{
    zvObjectSerialize::WrittenObjectMap written;
    for (int i = 0; i < m_autoUpdateList.getSize(); ++i)
    {
        written.clear();
        writeInspectedObject(m_autoUpdateList[i].obj, *m_autoUpdateList[i].klass, false, written);
    }
}

void zvInspectProcess::consumeCommand(zvUint8 command)
{
    if (m_inStream == ZV_NULL || m_inputBroken)
        return;
    zvDisplaySerializeIStream& in = *m_inStream;
    if (command == COMMAND_SEND_OBJECT)
    {
        const zvUint64 objectId = in.read64u();
        const zvUint64 classId = in.read64u();
        const zvUint8 flags = in.read8u();
        if (!in.isOk())
            return;
        const zvClass* klass = findTarget(objectId, classId);
        if (klass == ZV_NULL)
            return;
        const void* object = reinterpret_cast<const void*>(zvUlong(objectId));
        zvObjectSerialize::WrittenObjectMap written;
        writeInspectedObject(object, *klass, klass == &zvClassClass || (flags & SEND_REACHABLE) != 0, written);
        if ((flags & SEND_EVERY_STEP) != 0)
        {
            bool listed = false;
            for (const ObjectPair& p : m_autoUpdateList)
                listed = listed || p.obj == object;
            if (!listed)
                m_autoUpdateList.pushBack({object, klass});
        }
        else
        {
            removeFromAutoUpdate(object);
        }
    }
    else if (command == COMMAND_SET_MEMBER)
    {
        const zvUint64 objectId = in.read64u();
        const zvUint64 classId = in.read64u();
        const int pathLength = in.read16u();
        zvArray<zvUint16> path;
        for (int i = 0; i < pathLength && in.isOk(); ++i)
            path.pushBack(in.read16u());
        const zvUint32 valueSize = in.read32u();
        if (!in.isOk())
            return;
        if (valueSize > zvUint32(MAX_VALUE_SIZE))
        {
            m_inputBroken = true;
            return;
        }
        zvArray<char> value;
        value.setSize(int(valueSize));
        if (valueSize > 0 && in.readRaw(value.begin(), int(valueSize)) != int(valueSize))
            return;
        const zvClass* klass = findTarget(objectId, classId);
        if (klass != ZV_NULL && !path.isEmpty() && valueSize > 0 && int(path[0]) < klass->getNumMembers())
        {
            const zvClassMember& member = klass->getMember(path[0]);
            char* base = reinterpret_cast<char*>(zvUlong(objectId)) + member.getOffset();
            int size = 0;
            void* target = resolveMemberPath(member, member.getType(), base, path, 0, size);
            if (target != ZV_NULL && size > 0)
                std::memcpy(target, value.begin(), size_t(int(valueSize) < size ? int(valueSize) : size));
        }
    }
}

void* zvInspectProcess::resolveMemberPath(const zvClassMember& member, zvClassMember::Type type, void* address,
                                          const zvArrayBase<zvUint16>& path, int index, int& sizeOut)
{
    typedef zvClassMember M;
    sizeOut = 0;
    const bool last = index + 1 == path.getSize();
    switch (type)
    {
    case M::TYPE_BOOL:
    case M::TYPE_CHAR:
    case M::TYPE_INT8:
    case M::TYPE_UINT8:
    case M::TYPE_INT16:
    case M::TYPE_UINT16:
    case M::TYPE_INT32:
    case M::TYPE_UINT32:
    case M::TYPE_INT64:
    case M::TYPE_UINT64:
    case M::TYPE_REAL:
    case M::TYPE_VECTOR4:
    case M::TYPE_QUATERNION:
    case M::TYPE_ENUM:
    case M::TYPE_ULONG:
    case M::TYPE_FLAGS:
    case M::TYPE_HALF:
        // A path that goes on names a part of a value the client cannot address.
        if (!last)
            return ZV_NULL;
        sizeOut = member.getType() == type ? member.getSizeInBytes() : member.getArrayMemberSize();
        return address;
    case M::TYPE_MATRIX3:
    case M::TYPE_ROTATION:
    case M::TYPE_QSTRANSFORM:
    case M::TYPE_MATRIX4:
    case M::TYPE_TRANSFORM:
    {
        const int rows = (type == M::TYPE_MATRIX4 || type == M::TYPE_TRANSFORM) ? 4 : 3;
        if (index + 2 != path.getSize() || path[index + 1] >= rows)
            return ZV_NULL;
        sizeOut = 16;
        return static_cast<char*>(address) + 16 * path[index + 1];
    }
    case M::TYPE_ARRAY:
    case M::TYPE_SIMPLEARRAY:
    {
        if (member.getType() != type || index + 1 >= path.getSize())
            return ZV_NULL;
        char* data = *reinterpret_cast<char**>(address);
        const int size = *reinterpret_cast<const int*>(static_cast<char*>(address) + sizeof(void*));
        const int element = path[index + 1];
        if (data == ZV_NULL || element >= size)
            return ZV_NULL;
        return resolveMemberPath(member, member.getSubType(), data + element * member.getArrayMemberSize(), path,
                                 index + 1, sizeOut);
    }
    case M::TYPE_STRUCT:
    {
        if (!member.hasClass() || index + 1 >= path.getSize())
            return ZV_NULL;
        const zvClass& structClass = member.getStructClass();
        const int next = path[index + 1];
        if (next >= structClass.getNumMembers())
            return ZV_NULL;
        const zvClassMember& inner = structClass.getMember(next);
        return resolveMemberPath(inner, inner.getType(), static_cast<char*>(address) + inner.getOffset(), path,
                                 index + 1, sizeOut);
    }
    default:
        return ZV_NULL;
    }
}
