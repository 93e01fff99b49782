// Schema changes of the dictionary world: the version patches rename and
// remove classes, change versions and parents and add, rename and remove
// members; stored objects, struct arrays and subclasses follow each change.

#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    // Gathers the struct arrays filed under the class and its subclasses, which the true argument
    // asks for. The downcast holds as long as registerStructArray is given zvDataArrayDictStruct
    // arrays and no other kind.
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
        // Subclasses are included because their objects inherit the member. Struct rows are left
        // out with the second flag: a row is no zvDataObjectDict, so the cast below would be
        // invalid for it, and its values live in the columns handled further down.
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
    // Call this after setParent: the old parent is passed in because the class no longer knows it,
    // while the new one is read from the class itself. A null old parent means the class was a
    // root and has no filing to take out; a null new parent leaves it without one.
    if (oldParent)
    {
        ZV_ASSERT(0x5D1C0140, m_classes.hasKey(oldParent->getName()), "m_classes.hasKey(oldParent->getName())");
        bool found = false;
        for (int i = m_derivedFromParent.getFirstIndex(oldParent); i >= 0; i = m_derivedFromParent.getNextIndex(i))
        {
            if (m_derivedFromParent.getValue(i) == cls)
            {
                // The multimap holds one filing per subclass under the same parent key, so the one
                // for this class is removed by its index and its siblings stay.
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

// Walks the subclass filings breadth first, using the growing class list as its own queue. If A
// has subclasses B and C, and B has D, the list starts as A, gains B and C when A is visited, then
// D when B is visited. The class to remove is therefore at index 0 and each parent stands before
// its children. The lists hold plain pointers, so no class or object may be added or released
// between this call and removeClass.
bool zvDataWorldDict::ObjectTracker::prepareRemoveClass(zvDataClassDict* klass, ClassRemoval& removalOut) const
{
    zvArray<zvDataClassDict*>& classes = removalOut.m_classes;
    zvArray<zvDataObjectDict*>& objects = removalOut.m_objects;
    classes.clear();
    objects.clear();
    zvDataClassDict* c = klass ? findTrackedClass(klass->getName()) : ZV_NULL;
    // Comparing the pointer as well as the name rejects a class of another world that happens to
    // share its name with one tracked here.
    if (!c || c != klass)
    {
        ZV_ASSERT(0x5D1C0142, false, "c && c == klass");
        return false;
    }
    // Each list takes its room before it is filled, so the removal itself takes no block and cannot stop half
    // done.
    if (classes.reserve(1) != ZV_SUCCESS)
    {
        return false;
    }
    classes.pushBackUnchecked(klass);
    // The size is read again on each turn because the body appends to the list; the loop ends once
    // the last class found adds no subclasses.
    for (int k = 0; k < classes.getSize(); ++k)
    {
        const zvDataClassDict* parent = classes[k];
        // Counted in a first pass so that the unchecked pushes of the second pass stay within the
        // reserved room.
        int numDerived = 0;
        for (int i = m_derivedFromParent.getFirstIndex(parent); i >= 0; i = m_derivedFromParent.getNextIndex(i))
        {
            ++numDerived;
        }
        if (classes.reserve(classes.getSize() + numDerived) != ZV_SUCCESS)
        {
            return false;
        }
        for (int i = m_derivedFromParent.getFirstIndex(parent); i >= 0; i = m_derivedFromParent.getNextIndex(i))
        {
            classes.pushBackUnchecked(m_derivedFromParent.getValue(i));
        }
    }
    int numObjects = 0;
    for (const zvDataClassDict* cls : classes)
    {
        for (int i = m_objectsFromClass.getFirstIndex(cls); i >= 0; i = m_objectsFromClass.getNextIndex(i))
        {
            ++numObjects;
        }
    }
    if (objects.reserveExactly(numObjects) != ZV_SUCCESS)
    {
        return false;
    }
    // Going backwards through the parent-first list puts the objects of subclasses ahead of those
    // of their parents: for the classes A, B, C, D the objects of D come first and those of A
    // last.
    for (int k = classes.getSize() - 1; k >= 0; --k)
    {
        for (int i = m_objectsFromClass.getFirstIndex(classes[k]); i >= 0; i = m_objectsFromClass.getNextIndex(i))
        {
            objects.pushBackUnchecked(m_objectsFromClass.getValue(i));
        }
    }
    return true;
}

void zvDataWorldDict::ObjectTracker::removeClass(const ClassRemoval& removal)
{
    const zvArray<zvDataClassDict*>& classes = removal.m_classes;
    if (classes.isEmpty())
    {
        return;
    }
    // The filings go before the objects are released, so the class index holds no pointer to a
    // released object. An object kept alive from outside is no longer found by its class either.
    for (const zvDataClassDict* cls : classes)
    {
        if (m_objectsFromClass.hasKey(cls))
        {
            m_objectsFromClass.removeKey(cls);
        }
    }
    // The top-level object is a plain pointer and must be cleared before the release below can
    // free what it points to.
    for (const zvDataObjectDict* obj : removal.m_objects)
    {
        if (obj == m_topLevelObject)
        {
            m_topLevelObject = ZV_NULL;
        }
    }
    releaseObjects(removal.m_objects);

    zvDataClassDict* klass = classes[0];
    // Just the first class can have a parent that survives the removal. The filings of the others
    // sit under removed classes and are dropped by key in the loop below.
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
    for (zvDataClassDict* cls : classes)
    {
        ZV_ASSERT(0x5D1C0143, m_classes.hasKey(cls->getName()), "m_classes.hasKey(derived->getName())");
        // Read before clear(), which gives up the name holder that getName() goes through. The
        // text itself belongs to the world's text table, so the pointer stays good as a key for
        // the lookups that follow.
        const char* internedName = cls->getName();
        cls->clear();
        // The subclasses' filings under the removed classes go with them.
        if (m_derivedFromParent.hasKey(cls))
        {
            m_derivedFromParent.removeKey(cls);
        }
        InternedStringRefCounted* holder = m_internedClassNames.getWithDefault(internedName, ZV_NULL);
        if (!holder)
        {
            ZV_ASSERT(0x5D1C0145, false, "internedName");
        }
        else
        {
            // The class gave back its own reference in clear(), so the one left should be that of
            // the holder map. A count of 3 here would be reported as 2 external references.
            ZV_ASSERT(0x5D1C0146, holder->getReferenceCount() == 1,
                      "internedName->getReferenceCount() == 1\nThe class name '" << internedName << "' has "
                                                                                 << (holder->getReferenceCount() - 1)
                                                                                 << " external reference(s).");
            m_internedClassNames.removeKey(internedName);
            holder->removeReference();
        }
        m_classes.removeKey(internedName);
    }
    // The cached pointer may be one of the classes about to be released. If it was another class,
    // clearing it costs no more than one extra name lookup.
    m_lastTrackedClass = ZV_NULL;
    // Runs from the end so that each subclass is released before its parent, and stops before
    // index 0, whose reference zvDataWorldDict::removeClass drops itself.
    for (int k = classes.getSize() - 1; k > 0; --k)
    {
        classes[k]->removeReference();
    }
}

// World

namespace
{
    /// The tracked class of a handle, or null after the report.
    zvDataClassDict* trackedClass(const zvDataWorldDict::ObjectTracker& t, const zvDataClass& cls)
    {
        // The implementation is read to get its name before anything is checked, so the handle
        // must be empty or refer to a class that is still alive. A live class of another world
        // fails the pointer comparison and gives null.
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
        // Renaming a class to the name it already has also ends here, since the lookup then finds
        // the class itself.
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
    // A name can have a holder without a tracked class, for instance while something outside still
    // references it, so this check is needed besides the class lookup above.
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
    // A class without a type record under the old name skips this step and is renamed in the
    // tracker alone.
    if (m_typeManager.m_classMap.hasKey(oldName) && m_typeManager.renameClass(oldName, newName) != ZV_SUCCESS)
    {
        t.m_internedClassNames.removeKey(interned);
        t.m_classes.removeKey(interned);
        return;
    }
    // Until here the class was filed under both names. The old text stays valid as a key after
    // these removals because the text table owns it.
    t.m_internedClassNames.removeKey(oldName);
    t.m_classes.removeKey(oldName);
    // The class reads its name through this shared holder, so one assignment renames it for
    // everyone who holds it; no object has to be visited.
    holder->m_string = interned;
    ZV_ASSERT(0x5D1C014A, zvString::strCmp(newName, c->getName()) == 0, "zvString::strCmp(newName, c->getName()) == 0");
}

// On ZV_FAILURE nothing has been removed and the handle still refers to the class.
zvResult zvDataWorldDict::removeClass(zvDataClass& cls)
{
    zvDataClassDict* c = trackedClass(*m_tracker, cls);
    if (!c)
    {
        return ZV_FAILURE;
    }
    const char* name = c->getName();
    // Both halves gather their lists first: a refusal leaves the tracker and the type records agreeing on every
    // class, where one of them would have lost the class and the other kept it. The objects are released while
    // their member types are still valid: a member pointing at the removed class itself would otherwise be
    // released as an invalid type and leak.
    ObjectTracker::ClassRemoval tracked;
    zvTypeManager::ClassRemoval typed;
    // Null when the type manager has no record of the class; then only the tracker's half is
    // prepared and carried out.
    zvTypeManager::Type* t = m_typeManager.m_classMap.getWithDefault(name, ZV_NULL);
    if (!m_tracker->prepareRemoveClass(c, tracked) || (t && m_typeManager.prepareRemoveClass(t, typed) != ZV_SUCCESS))
    {
        ZV_WARN(0x5D1C0154, "Out of memory: the class '" << name << "' cannot be removed; the world is unchanged.");
        return ZV_FAILURE;
    }
    // The order is fixed: the tracker releases the objects and clears the classes, then the
    // class's last world reference is dropped, and the type records go at the end.
    m_tracker->removeClass(tracked);
    c->removeReference();
    if (t)
    {
        m_typeManager.removeClass(typed);
    }
    cls = zvDataClass();
    return ZV_SUCCESS;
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
    // A parent from another world is refused, as its filings and member types belong to that
    // world.
    if (newParent && m_tracker->findTrackedClass(newParent->getName()) != newParent)
    {
        ZV_ASSERT(0x5D1C014B, false, "m_tracker->findTrackedClass(newParent.getName())");
        return;
    }
    // If B derives from A, making B the parent of A is refused here.
    if (newParent && c->isSuperClass(newParent))
    {
        // A class under itself would make every member walk endless.
        ZV_ASSERT(0x5D1C014C, false, "!klass.isSuperClass(newParent)");
        return;
    }
    // Saved now because setParent replaces it and refileClass needs it to find the old filing.
    zvDataClassDict* oldParent = c->getParentDict();
    ZV_ASSERT(0x5D1C014D, !oldParent || m_tracker->findTrackedClass(oldParent->getName()),
              "!oldParent || m_tracker->findTrackedClass(oldParent->getName())");
    c->setParent(newParent);
    m_tracker->refileClass(c, oldParent);
}

void zvDataWorldDict::addClassMember(zvDataClass& cls, const char* name, zvTypeManager::Type* type,
                                     const void* valuePtr)
{
    // The type must come from this world's own type manager; a type of another world goes through
    // copyType first, as copyClassFromWorld does.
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
    // Looks at the class's own declarations only, so an ancestor's member of the same name is left
    // alone. If interning was refused, the null name matches no declaration and addMember turns it
    // down.
    const int declared = zvDictFindByName(c->m_decls, interned);
    if (declared >= 0)
    {
        if (c->m_decls[declared].m_type != type)
        {
            // Stored values of the old type would be read as the new one:
            // they go with the old declaration.
            dropMemberValues(*m_tracker, c, interned);
        }
        // With an unchanged type the stored values survive, and just the declaration with its
        // default is replaced.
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
    // An inherited member is refused too: its default belongs to the ancestor that declares it.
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
    // Struct rows are excluded so that the cast below is valid; their values are renamed through
    // the columns instead. Entries, columns and declarations are matched by interned name, so all
    // three must change together or stored values would no longer be found under their member.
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
    // The values go while the declaration is still there: an entry holds just a name and an
    // untyped union, so the member's type, needed to release the value properly, has to come from
    // the declaration.
    dropMemberValues(*m_tracker, c, interned);
    c->removeMember(interned);
}

zvDataClassImpl* zvDataWorldDict::copyClassFromWorld(const char* className, const zvDataWorld& other)
{
    // A class already present under the name is returned as it is, without comparing it to the
    // other world's. This is also what ends the recursion when classes refer to each other.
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
        // Copying the parent may have copied this class already. If parent P holds a member of
        // class C by value and C is being copied, the call for P creates P, meets that member and
        // copies C in full; creating C again here would be a duplicate.
        if (zvDataClassImpl* mine = findClass(className))
        {
            return mine;
        }
        cinfo.parent = parent.getName();
    }
    // The class is created before its members are looked at, so a member leading back to this
    // class finds it instead of recursing without end.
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
        // Types belong to the manager of their world, so each is rebuilt in this one;
        // addClassMember would refuse the original. A member whose type cannot be copied is left
        // out, and the rest of the class is still copied.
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
        // The null pointer means that defaults are not carried over from the other world.
        addClassMember(copied, info.m_name, type, ZV_NULL);
    }
    return copied.getImplementation();
}
