// Schema changes of the dictionary world: the version patches rename and
// remove classes, change versions and parents and add, rename and remove
// members; stored objects, struct arrays and subclasses follow each change.

#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    void collectStructArrays(const zvDataWorldDict::ObjectTracker& tracker, const zvDataClassDict* cls,
                             zvArray<zvDataArrayDictStruct*>& out)
    {
        zvArray<zvDataArrayImpl*> arrays;
        tracker.findStructArrays(cls, true, arrays);
        for (zvDataArrayImpl* a : arrays)
        {
            out.pushBack(static_cast<zvDataArrayDictStruct*>(a));
        }
    }

    /// Releases and drops the member's values in the objects and struct-array
    /// columns of the class and its subclasses.
    void dropMemberValues(const zvDataWorldDict::ObjectTracker& tracker, const zvDataClassDict* cls,
                          const char* internedName)
    {
        zvArray<zvDataObjectImpl*> objects;
        tracker.findObjects(cls->getName(), true, false, objects);
        for (zvDataObjectImpl* o : objects)
        {
            static_cast<zvDataObjectDict*>(o)->removeEntry(internedName);
        }
        zvArray<zvDataArrayDictStruct*> arrays;
        collectStructArrays(tracker, cls, arrays);
        for (zvDataArrayDictStruct* a : arrays)
        {
            a->removeColumn(internedName);
        }
    }
} // namespace

// Tracker

void zvDataWorldDict::ObjectTracker::refileClass(zvDataClassDict* cls, const zvDataClassDict* oldParent)
{
    if (oldParent)
    {
        ZV_ASSERT(0x5D1C0140, m_classes.hasKey(oldParent->getName()), "m_classes.hasKey(oldParent->getName())");
        bool found = false;
        for (int i = m_derivedFromParent.getFirstIndex(oldParent); i >= 0; i = m_derivedFromParent.getNextIndex(i))
        {
            if (m_derivedFromParent.getValue(i) == cls)
            {
                m_derivedFromParent.remove(oldParent, i);
                found = true;
                break;
            }
        }
        ZV_ASSERT(0x5D1C0141, found, "found");
    }
    if (const zvDataClassDict* parent = cls->getParentDict())
    {
        m_derivedFromParent.insert(parent, cls);
    }
}

namespace
{
    void removeObjectsOfClass(zvDataWorldDict::ObjectTracker& t, zvDataClassDict* cls)
    {
        zvArray<zvDataClassDict*> derived;
        for (int i = t.m_derivedFromParent.getFirstIndex(cls); i >= 0; i = t.m_derivedFromParent.getNextIndex(i))
        {
            derived.pushBack(t.m_derivedFromParent.getValue(i));
        }
        for (zvDataClassDict* d : derived)
        {
            removeObjectsOfClass(t, d);
        }
        if (!t.m_objectsFromClass.hasKey(cls))
        {
            return;
        }
        zvArray<zvDataObjectDict*> objects;
        for (int i = t.m_objectsFromClass.getFirstIndex(cls); i >= 0; i = t.m_objectsFromClass.getNextIndex(i))
        {
            zvDataObjectDict* obj = t.m_objectsFromClass.getValue(i);
            objects.pushBack(obj);
            if (obj == t.m_topLevelObject)
            {
                t.m_topLevelObject = ZV_NULL;
            }
        }
        t.m_objectsFromClass.removeKey(cls);
        t.releaseObjects(objects);
    }
} // namespace

void zvDataWorldDict::ObjectTracker::removeClass(zvDataClassDict* klass)
{
    zvDataClassDict* c = klass ? findTrackedClass(klass->getName()) : ZV_NULL;
    if (!c || c != klass)
    {
        ZV_ASSERT(0x5D1C0142, false, "c && c == klass");
        return;
    }
    const char* internedName = klass->getName();

    removeObjectsOfClass(*this, klass);

    if (const zvDataClassDict* parent = klass->getParentDict())
    {
        for (int i = m_derivedFromParent.getFirstIndex(parent); i >= 0; i = m_derivedFromParent.getNextIndex(i))
        {
            if (m_derivedFromParent.getValue(i) == klass)
            {
                m_derivedFromParent.remove(parent, i);
                break;
            }
        }
    }
    klass->clear();

    zvArray<zvDataClassDict*> derived;
    for (int i = m_derivedFromParent.getFirstIndex(klass); i >= 0; i = m_derivedFromParent.getNextIndex(i))
    {
        derived.pushBack(m_derivedFromParent.getValue(i));
    }
    for (zvDataClassDict* d : derived)
    {
        ZV_ASSERT(0x5D1C0143, m_classes.hasKey(d->getName()), "m_classes.hasKey(derived->getName())");
        removeClass(d);
        d->removeReference();
    }
    ZV_ASSERT(0x5D1C0144, m_derivedFromParent.getFirstIndex(klass) == -1,
              "m_derivedFromParent.getFirstIndex(klass) == -1");
    if (m_derivedFromParent.hasKey(klass))
    {
        m_derivedFromParent.removeKey(klass);
    }

    InternedStringRefCounted* holder = m_internedClassNames.getWithDefault(internedName, ZV_NULL);
    if (!holder)
    {
        ZV_ASSERT(0x5D1C0145, false, "internedName");
    }
    else
    {
        ZV_ASSERT(0x5D1C0146, holder->getReferenceCount() == 1,
                  "internedName->getReferenceCount() == 1\nThe class name '"
                      << internedName << "' has " << (holder->getReferenceCount() - 1) << " external reference(s).");
        m_internedClassNames.removeKey(internedName);
        holder->removeReference();
    }
    m_classes.removeKey(internedName);
    m_lastTrackedClass = ZV_NULL;
}

// World

namespace
{
    /// The tracked class of a handle, or null after the report.
    zvDataClassDict* trackedClass(const zvDataWorldDict::ObjectTracker& t, const zvDataClass& cls)
    {
        zvDataClassDict* c = static_cast<zvDataClassDict*>(cls.getImplementation());
        if (!c || t.findTrackedClass(c->getName()) != c)
        {
            ZV_ASSERT(0x5D1C0147, false, "m_tracker->findTrackedClass(klass.getName())");
            return ZV_NULL;
        }
        return c;
    }
} // namespace

void zvDataWorldDict::renameClass(zvDataClass& cls, const char* newName)
{
    zvDataClassDict* c = trackedClass(*m_tracker, cls);
    if (!c)
    {
        return;
    }
    const char* oldName = c->getName();
    // Checked before anything changes, so a refused rename leaves the
    // type manager and the tracker agreeing.
    if (!newName || m_tracker->findTrackedClass(newName) != ZV_NULL)
    {
        ZV_ASSERT(0x5D1C0148, false, "findTrackedClass(newName) == ZV_NULL");
        return;
    }
    if (!zvTypeManager::isValidClassName(newName))
    {
        ZV_ASSERT(0x5D1C0149, false, "_isValidClassName(newName)");
        return;
    }
    ObjectTracker& t = *m_tracker;
    InternedStringRefCounted* holder = t.m_internedClassNames.getWithDefault(oldName, ZV_NULL);
    if (!holder)
    {
        ZV_ASSERT(0x5D1C0103, false, "interned");
        return;
    }
    if (t.m_internedClassNames.hasKey(newName))
    {
        ZV_ASSERT(0x5D1C0104, false,
                  "m_internedClassNames.getWithDefault(newName, ZV_NULL) == ZV_NULL\nCannot rename '"
                      << oldName << "' to '" << newName << "'.\nThe class name '" << newName << "' is still in use.");
        return;
    }
    // Every filing that takes a block is made under the new name before anything changes, and the type
    // records, which rename whole or not at all, go last: a refusal leaves the class under its old name
    // everywhere, the new filings taken out again.
    const char* interned = intern(newName);
    if (!interned)
    {
        return;
    }
    if (t.m_classes.insert(interned, c) != ZV_SUCCESS)
    {
        return;
    }
    if (t.m_internedClassNames.insert(interned, holder) != ZV_SUCCESS)
    {
        t.m_classes.removeKey(interned);
        return;
    }
    if (m_typeManager.m_classMap.hasKey(oldName) && m_typeManager.renameClass(oldName, newName) != ZV_SUCCESS)
    {
        t.m_internedClassNames.removeKey(interned);
        t.m_classes.removeKey(interned);
        return;
    }
    t.m_internedClassNames.removeKey(oldName);
    t.m_classes.removeKey(oldName);
    holder->m_string = interned;
    ZV_ASSERT(0x5D1C014A, zvString::strCmp(newName, c->getName()) == 0, "zvString::strCmp(newName, c->getName()) == 0");
}

zvResult zvDataWorldDict::removeClass(zvDataClass& cls)
{
    zvDataClassDict* c = trackedClass(*m_tracker, cls);
    if (!c)
    {
        return ZV_FAILURE;
    }
    const char* name = c->getName();
    // The objects are released while their member types are still valid: a
    // member pointing at the removed class itself would otherwise be
    // released as an invalid type and leak.
    m_tracker->removeClass(c);
    c->removeReference();
    zvResult result = ZV_SUCCESS;
    if (zvTypeManager::Type* t = m_typeManager.m_classMap.getWithDefault(name, ZV_NULL))
    {
        result = m_typeManager.removeClass(t);
    }
    cls = zvDataClass();
    return result;
}

void zvDataWorldDict::setClassVersion(zvDataClass& cls, int newVersion)
{
    if (zvDataClassDict* c = trackedClass(*m_tracker, cls))
    {
        c->m_version = newVersion;
    }
}

void zvDataWorldDict::setClassParent(zvDataClass& cls, zvDataClass& parent)
{
    zvDataClassDict* c = trackedClass(*m_tracker, cls);
    if (!c)
    {
        return;
    }
    zvDataClassDict* newParent = static_cast<zvDataClassDict*>(parent.getImplementation());
    if (newParent && m_tracker->findTrackedClass(newParent->getName()) != newParent)
    {
        ZV_ASSERT(0x5D1C014B, false, "m_tracker->findTrackedClass(newParent.getName())");
        return;
    }
    if (newParent && c->isSuperClass(newParent))
    {
        // A class under itself would make every member walk endless.
        ZV_ASSERT(0x5D1C014C, false, "!klass.isSuperClass(newParent)");
        return;
    }
    zvDataClassDict* oldParent = c->getParentDict();
    ZV_ASSERT(0x5D1C014D, !oldParent || m_tracker->findTrackedClass(oldParent->getName()),
              "!oldParent || m_tracker->findTrackedClass(oldParent->getName())");
    c->setParent(newParent);
    m_tracker->refileClass(c, oldParent);
}

void zvDataWorldDict::addClassMember(zvDataClass& cls, const char* name, zvTypeManager::Type* type,
                                     const void* valuePtr)
{
    if (!m_typeManager.isOwned(type))
    {
        ZV_ASSERT(0x5D1C014E, false, "m_typeManager.isOwned(type)");
        return;
    }
    zvDataClassDict* c = trackedClass(*m_tracker, cls);
    if (!c || !name)
    {
        return;
    }
    const char* interned = intern(name);
    const int declared = zvDictFindByName(c->m_decls, interned);
    if (declared >= 0)
    {
        if (c->m_decls[declared].m_type != type)
        {
            // Stored values of the old type would be read as the new one:
            // they go with the old declaration.
            dropMemberValues(*m_tracker, c, interned);
        }
        c->removeMember(interned);
    }
    c->addMember(interned, type, valuePtr);
}

void zvDataWorldDict::setClassMemberDefault(zvDataClass& cls, const char* name, const void* valuePtr)
{
    zvDataClassDict* c = trackedClass(*m_tracker, cls);
    if (!c)
    {
        return;
    }
    const char* interned = intern(name);
    if (zvDictFindByName(c->m_decls, interned) < 0)
    {
        ZV_ASSERT(0x5D1C014F, false, "Patch attempts to set default for invalid member");
        return;
    }
    c->setMemberDefault(interned, valuePtr);
}

void zvDataWorldDict::renameClassMember(zvDataClass& cls, const char* oldName, const char* newName)
{
    zvDataClassDict* c = trackedClass(*m_tracker, cls);
    if (!c)
    {
        return;
    }
    if (!oldName || !newName || c->getMemberIndexByName(oldName) == -1)
    {
        ZV_ASSERT(0x5D1C0150, false, "c->getMemberIndexByName(oldName) != -1");
        return;
    }
    const char* from = intern(oldName);
    const char* to = intern(newName);
    zvArray<zvDataObjectImpl*> objects;
    m_tracker->findObjects(c->getName(), true, false, objects);
    for (zvDataObjectImpl* o : objects)
    {
        static_cast<zvDataObjectDict*>(o)->renameEntry(from, to);
    }
    zvArray<zvDataArrayDictStruct*> arrays;
    collectStructArrays(*m_tracker, c, arrays);
    for (zvDataArrayDictStruct* a : arrays)
    {
        a->renameColumn(from, to);
    }
    c->renameMember(from, to);
}

void zvDataWorldDict::removeClassMember(zvDataClass& cls, const char* name)
{
    zvDataClassDict* c = trackedClass(*m_tracker, cls);
    if (!c)
    {
        return;
    }
    if (!name || c->getMemberIndexByName(name) == -1)
    {
        ZV_ASSERT(0x5D1C0151, false, "c->getMemberIndexByName(name) != -1");
        return;
    }
    const char* interned = intern(name);
    dropMemberValues(*m_tracker, c, interned);
    c->removeMember(interned);
}

zvDataClassImpl* zvDataWorldDict::copyClassFromWorld(const char* className, const zvDataWorld& other)
{
    if (zvDataClassImpl* mine = findClass(className))
    {
        return mine;
    }
    const zvDataClass c(other.findClass(className));
    if (c.isNull())
    {
        ZV_ASSERT(0x5D1C0152, false, "!c.isNull()");
        return ZV_NULL;
    }
    zvDataClass::Cinfo cinfo;
    cinfo.name = c.getName();
    cinfo.version = c.getVersion();
    const zvDataClass parent = c.getParent();
    if (!parent.isNull())
    {
        copyClassFromWorld(parent.getName(), other);
        if (zvDataClassImpl* mine = findClass(className))
        {
            return mine;
        }
        cinfo.parent = parent.getName();
    }
    zvDataClass copied(newClass(cinfo));
    if (copied.isNull())
    {
        ZV_ASSERT(0x5D1C0153, false, "copied");
        return ZV_NULL;
    }
    for (int i = 0; i < c.getNumDeclaredMembers(); i++)
    {
        zvDataClass::MemberInfo info;
        c.getDeclaredMemberInfo(i, info);
        zvTypeManager::Type* type = m_typeManager.copyType(info.m_type);
        if (!type)
        {
            continue;
        }
        // Only classes held by value must exist for the member to have storage.
        if (info.m_type->isClass() && info.m_type->getTypeName() && other.findClass(info.m_type->getTypeName()))
        {
            copyClassFromWorld(info.m_type->getTypeName(), other);
        }
        addClassMember(copied, info.m_name, type, ZV_NULL);
    }
    return copied.getImplementation();
}
