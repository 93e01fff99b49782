/*
 * Keeps the classes, objects and names of one data world. The world's methods build a class or
 * object and hand it to the tracker, which files classes by name, objects by class and subclasses
 * by parent; the searches walk those maps. The tracker holds one reference on what it files and
 * gives it back in teardown, so a pointer returned to a caller carries no reference of its own. A
 * parent has to be filed before its subclasses, and a class before its objects. Names are
 * interned, so equal text shares one pointer for the life of the world.
 */
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Serialize/Data/Util/zvDataObjectUtil.h>

#include <atomic>
#include <cstring>

// Interned names

namespace
{
    // Raw bytes with placement new give the holder static storage and no destructor call at exit,
    // so code that runs late can still use it. The alignas is needed because a plain byte array
    // promises no alignment.
    alignas(InternedStringRefCounted) unsigned char s_emptyStorage[sizeof(InternedStringRefCounted)];
    InternedStringRefCounted* const s_emptyHolder =
        new (s_emptyStorage) InternedStringRefCounted(InternedStringRefCounted::EmptyTag());
} // namespace

InternedStringRefCounted::InternedStringRefCounted(EmptyTag) : m_string(ZV_NULL)
{
    // Static data: the size half records the holder's size, never 0xFFFF, so
    // no release can mistake it for a heap object. Written with a
    // compare-and-swap as other static constructors may already hold it.
    std::atomic_ref<zvUint32> word(m_memSizeAndRefCount);
    // The low 16 bits, the reference count, are kept and the upper 16 replaced by the size. With a
    // count of 2 and a size of, say, 24, the word becomes 0x00180002. When another thread changes
    // the word in between, the exchange fails, reloads old and the sum is done again on the new
    // count.
    zvUint32 old = word.load();
    while (!word.compare_exchange_weak(old, (old & 0xFFFFu) | (zvUint32(sizeof(InternedStringRefCounted)) << 16)))
    {
    }
}

// Adds no reference. Code that hands the holder to an owner goes through referencedEmptyHolder
// instead.
InternedStringRefCounted& InternedStringRefCounted::getEmpty()
{
    return *s_emptyHolder;
}

// Returns the world's own copy of the text, the same pointer each time for equal text, which is
// why renameClassName can compare names by address. Null comes back for null input and when the
// heap refuses the copy or its map entry. The copy belongs to the tracker and lives until
// teardown.
const char* zvDataWorldDict::ObjectTracker::intern(const char* text)
{
    if (!text)
    {
        return ZV_NULL;
    }
    char* found = m_interned.getWithDefault(text, ZV_NULL);
    if (found)
    {
        return found;
    }
    // A copy that cannot be had is not stored: a null key would be hashed by every later look-up.
    char* copy = zvString::strDup(text, *m_allocator);
    if (copy == ZV_NULL)
    {
        ZV_WARN(0x5D1C0103, "Out of memory: the name '" << text << "' cannot be kept by the data world.");
        return ZV_NULL;
    }
    // The copy is both key and value: the key has to outlive the caller's text, and teardown frees
    // the block once, through the value.
    if (m_interned.insert(copy, copy) != ZV_SUCCESS)
    {
        zvString::strFree(copy, *m_allocator);
        ZV_WARN(0x5D1C0103, "Out of memory: the name '" << text << "' cannot be kept by the data world.");
        return ZV_NULL;
    }
    return copy;
}

namespace
{
    /// False when the heap refused the room.
    template <typename T> bool pushed(zvArray<T*>& a, T* v)
    {
        // A refused push shows here only as a size that did not grow, so the size is compared
        // before and after.
        const int before = a.getSize();
        a.pushBack(v);
        return a.getSize() > before;
    }

    // Takes a reference first, so that a caller can release this fallback exactly as it would a
    // holder from the map.
    InternedStringRefCounted* referencedEmptyHolder()
    {
        InternedStringRefCounted::getEmpty().addReference();
        return &InternedStringRefCounted::getEmpty();
    }
} // namespace

// Returns the shared holder for a class name with one reference added for the caller, who must
// release it. The result is not null on failure: a null name or a refusing heap yields the empty
// holder, whose string is null.
InternedStringRefCounted* zvDataWorldDict::ObjectTracker::getClassNameHolder(const char* name)
{
    const char* interned = intern(name);
    if (interned == ZV_NULL)
    {
        return referencedEmptyHolder();
    }
    InternedStringRefCounted* holder = m_internedClassNames.getWithDefault(interned, ZV_NULL);
    if (!holder)
    {
        // The reference the holder is made with becomes the map's and is given back in teardown.
        // The addReference further down is the caller's, so a first request leaves two.
        holder = new InternedStringRefCounted(interned);
        if (holder == ZV_NULL)
        {
            return referencedEmptyHolder();
        }
        if (m_internedClassNames.insert(interned, holder) != ZV_SUCCESS)
        {
            // With no map entry to own it, the new holder would leak unless its first reference is
            // dropped here.
            holder->removeReference();
            return referencedEmptyHolder();
        }
    }
    holder->addReference();
    return holder;
}

// Moves a name holder from one interned name to another. Both arguments have to be pointers that
// intern returned, not merely equal text, because they are compared and stored as addresses. On
// false the holder is still filed under the old name.
bool zvDataWorldDict::ObjectTracker::renameClassName(const char* oldName, const char* newName)
{
    if (!oldName || !newName)
    {
        ZV_ASSERT(0x5D1C0101, false, "oldName && newName");
        return false;
    }
    ZV_ASSERT(0x5D1C0102, intern(newName) == newName, "intern(newName).getString() == newName");
    if (oldName == newName)
    {
        return true;
    }
    InternedStringRefCounted* holder = m_internedClassNames.getWithDefault(oldName, ZV_NULL);
    if (!holder)
    {
        ZV_ASSERT(0x5D1C0103, false, "interned");
        return false;
    }
    // Two holders cannot share one name: filing this one over the other would lose the map's entry
    // for the class name already there.
    if (m_internedClassNames.getWithDefault(newName, ZV_NULL) != ZV_NULL)
    {
        ZV_ASSERT(0x5D1C0104, false,
                  "m_internedClassNames.getWithDefault(newName, ZV_NULL) == ZV_NULL\nCannot rename '"
                      << oldName << "' to '" << newName << "'.\nThe class name '" << newName << "' is still in use.");
        return false;
    }
    // Filed under the new name before the old goes: refused, the holder keeps its old name and filing.
    if (m_internedClassNames.insert(newName, holder) != ZV_SUCCESS)
    {
        return false;
    }
    m_internedClassNames.removeKey(oldName);
    // The holder is shared, so changing its string renames it at once for everything that
    // references it.
    holder->m_string = newName;
    return true;
}

// Tracker

zvDataWorldDict::ObjectTracker::ObjectTracker(zvMemoryAllocator* allocator)
    : m_allocator(allocator), m_topLevelObject(ZV_NULL), m_lastTrackedClass(ZV_NULL)
{
}

// Frees nothing itself. The world's destructor has to call teardown first.
zvDataWorldDict::ObjectTracker::~ObjectTracker() {}

// A null name is answered with null here, so it never reaches the map to be hashed.
zvDataClassDict* zvDataWorldDict::ObjectTracker::findTrackedClass(const char* name) const
{
    return name ? m_classes.getWithDefault(name, ZV_NULL) : ZV_NULL;
}

// Files a class by name and, when it has a parent, in the parent's list of subclasses, which the
// searches descend. The parent must already be filed. True is also returned for a name already
// known, without filing cls; newClass and wrapClass therefore rule out a known name before they
// build anything.
bool zvDataWorldDict::ObjectTracker::trackClass(zvDataClassDict* cls)
{
    const zvDataClassDict* parent = cls->getParentDict();
    ZV_ASSERT(0x5D1C0110, !parent || m_classes.hasKey(parent->getName()),
              "!parent || m_classes.hasKey(parent->getName())");
    if (zvDataClassDict* existing = findTrackedClass(cls->getName()))
    {
        ZV_ASSERT(0x5D1C0111, existing->getVersion() == cls->getVersion(),
                  "findTrackedClass(klass->getName())->getVersion() == klass->getVersion()");
        return true;
    }
    if (parent)
    {
        for (int i = m_derivedFromParent.getFirstIndex(parent); i >= 0; i = m_derivedFromParent.getNextIndex(i))
        {
            if (m_derivedFromParent.getValue(i) == cls)
            {
                ZV_ASSERT(0x5D1C0112, false, "m_derivedFromParent.getValue(i) != klass");
                return true;
            }
        }
    }
    if (m_classes.insert(cls->getName(), cls) != ZV_SUCCESS)
    {
        return false;
    }
    if (parent && m_derivedFromParent.insert(parent, cls) != ZV_SUCCESS)
    {
        // Undoes the first filing, so a class is never found by name while missing from its
        // parent's subclasses.
        m_classes.removeKey(cls->getName());
        return false;
    }
    return true;
}

// Files an object under its class. The tracker takes over the reference newObject added; on false
// nothing was filed and the caller still owns it.
bool zvDataWorldDict::ObjectTracker::trackObject(zvDataObjectDict* obj)
{
    // The last class is remembered so that a run of objects of one class checks it once: a
    // thousand objects in a row cost one name look-up, not a thousand.
    if (obj->m_class != m_lastTrackedClass)
    {
        ZV_ASSERT(0x5D1C0113, findTrackedClass(obj->getClass()->getName()),
                  "findTrackedClass(obj->getClass()->getName())");
        m_lastTrackedClass = obj->m_class;
    }
    if (m_objectsFromClass.insert(obj->m_class, obj) != ZV_SUCCESS)
    {
        return false;
    }
    // The first object filed becomes the root that getContents returns; later ones leave it alone.
    if (!m_topLevelObject)
    {
        m_topLevelObject = obj;
    }
    return true;
}

// Appends to objectsOut without clearing it, and an unknown class name adds nothing. The order is
// the class's own objects, then the rows of its struct arrays, then each subclass in turn, depth
// first. With B derived from A and C from B, a search for A lists A, B, C.
void zvDataWorldDict::ObjectTracker::findObjects(const char* className, bool withSubclasses, bool withStructRows,
                                                 zvArray<zvDataObjectImpl*>& objectsOut) const
{
    const zvDataClassDict* cls = findTrackedClass(className);
    if (!cls)
    {
        return;
    }
    for (int i = m_objectsFromClass.getFirstIndex(cls); i >= 0; i = m_objectsFromClass.getNextIndex(i))
    {
        objectsOut.pushBack(m_objectsFromClass.getValue(i));
    }
    if (withStructRows)
    {
        zvArray<zvDataArrayImpl*> arrays;
        // Subclasses are left out here because the recursion below visits each of them with its
        // own arrays. Asking for them here too would list their rows more than once.
        findStructArrays(cls, false, arrays);
        for (zvDataArrayImpl* a : arrays)
        {
            const int n = a->getSize();
            for (int row = 0; row < n; row++)
            {
                objectsOut.pushBack(a->asObject(row));
            }
        }
    }
    if (withSubclasses)
    {
        for (int i = m_derivedFromParent.getFirstIndex(cls); i >= 0; i = m_derivedFromParent.getNextIndex(i))
        {
            findObjects(m_derivedFromParent.getValue(i)->getName(), true, withStructRows, objectsOut);
        }
    }
}

// Appends the arrays registered for a class and, on request, those of its subclasses at any depth.
// The inner map serves as a set: its keys are the arrays and its values are unused.
void zvDataWorldDict::ObjectTracker::findStructArrays(const zvDataClassDict* cls, bool withSubclasses,
                                                      zvArray<zvDataArrayImpl*>& out) const
{
    if (zvPointerMap<zvDataArrayImpl*, int>* map = m_structArraysFromClass.getWithDefault(cls, ZV_NULL))
    {
        for (auto it = map->getIterator(); map->isValid(it); it = map->getNext(it))
        {
            out.pushBack(map->getKey(it));
        }
    }
    if (withSubclasses)
    {
        for (int i = m_derivedFromParent.getFirstIndex(cls); i >= 0; i = m_derivedFromParent.getNextIndex(i))
        {
            findStructArrays(m_derivedFromParent.getValue(i), true, out);
        }
    }
}

// Adds an array to the set of its class, making the set on first use. No reference is taken on the
// array, so it has to be unregistered before it goes away. False means the heap refused room.
bool zvDataWorldDict::ObjectTracker::registerStructArray(const zvDataClassDict* cls, zvDataArrayImpl* a)
{
    zvPointerMap<zvDataArrayImpl*, int>* map = m_structArraysFromClass.getWithDefault(cls, ZV_NULL);
    zvResult res = ZV_SUCCESS;
    if (!map)
    {
        map = new zvPointerMap<zvDataArrayImpl*, int>();
        if (!map)
        {
            return false;
        }
        m_structArraysFromClass.tryInsert(cls, map, res);
        if (res.isFailure())
        {
            // The set was never filed, so teardown would not find it to delete.
            delete map;
            return false;
        }
    }
    if (map->hasKey(a))
    {
        ZV_ASSERT(0x5D1C0114, false, "!map->hasKey(a)");
        return true;
    }
    // Should this insert be refused, a newly made set stays filed though empty. Later
    // registrations reuse it and teardown deletes it.
    map->tryInsert(a, 0, res);
    return res.isSuccess();
}

// Leaves the set in place even when its last array goes; teardown deletes it.
void zvDataWorldDict::ObjectTracker::unregisterStructArray(const zvDataClassDict* cls, zvDataArrayImpl* a)
{
    zvPointerMap<zvDataArrayImpl*, int>* map = m_structArraysFromClass.getWithDefault(cls, ZV_NULL);
    if (!map)
    {
        ZV_ASSERT(0x5D1C0115, false, "map");
        return;
    }
    map->removeKey(a);
}

void zvDataWorldDict::ObjectTracker::getAllClasses(zvArray<zvDataClassImpl*>& classesOut) const
{
    const int need = classesOut.getSize() + m_classes.getSize();
    // Room grows to at least double, so repeated calls on one array do not reallocate each time.
    // With capacity 8, size 6 and 4 classes, need is 10 and 16 is reserved; with 20 classes, need
    // is 26 and 26 is reserved.
    if (need > classesOut.getCapacity())
    {
        classesOut.reserve(need > 2 * classesOut.getCapacity() ? need : 2 * classesOut.getCapacity());
    }
    for (auto it = m_classes.getIterator(); m_classes.isValid(it); it = m_classes.getNext(it))
    {
        classesOut.pushBack(m_classes.getValue(it));
    }
}

// Moves one object's entry between class chains, found by a linear walk of the chain of from. The
// object's own m_class is not changed.
void zvDataWorldDict::ObjectTracker::refileObject(zvDataObjectDict* obj, const zvDataClassDict* from,
                                                  const zvDataClassDict* to)
{
    int found = -1;
    for (int i = m_objectsFromClass.getFirstIndex(from); i >= 0; i = m_objectsFromClass.getNextIndex(i))
    {
        if (m_objectsFromClass.getValue(i) == obj)
        {
            found = i;
            break;
        }
    }
    if (found < 0)
    {
        ZV_ASSERT(0x5D1C0116, false, "c == ZV_NULL");
        return;
    }
    // Removed by index, not by key, so the other objects filed under the same class stay.
    m_objectsFromClass.remove(from, found);
    m_objectsFromClass.insert(to, obj);
}

// Take two objects that point at each other, each with one reference from the tracker and one from
// the other. Emptying both brings each count from 2 to 1 while both still exist; releasing then
// brings each to 0. Releasing without emptying would leave both at 1 for good.
void zvDataWorldDict::ObjectTracker::releaseObjects(const zvArray<zvDataObjectDict*>& objects)
{
    // Every object is emptied before any is released, so objects pointing
    // at each other in a cycle are freed.
    for (zvDataObjectDict* obj : objects)
    {
        emptyObject(obj);
    }
    for (zvDataObjectDict* obj : objects)
    {
        releaseObject(obj);
    }
}

// Drops what the object references but keeps the object itself. References from outside are only
// warned about; the members are released all the same.
void zvDataWorldDict::ObjectTracker::emptyObject(zvDataObjectDict* obj)
{
    const int external = obj->getExternalReferenceCount();
    if (external > 0)
    {
        ZV_WARN(0x5D1C0118, "The object of class "
                                << obj->getClass()->getName()
                                << " is about to be removed and all references to it will be invalid.\n"
                                   "However, the object is referenced ("
                                << external
                                << ") from outside the world and it will lead to unexpected behavior or crash.");
    }
    obj->releaseMembers();
}

void zvDataWorldDict::ObjectTracker::releaseObject(zvDataObjectDict* obj)
{
    if (obj->getExternalReferenceCount() > 0 && obj->m_class)
    {
        // The block stays until the handle's last release, which then
        // finds nothing left to release.
        zvDataClassDict* cls = obj->m_class;
        // An outside handle can outlive the classes, so the object must not reach for its class
        // later. The pointer is copied and cleared first, then the class reference the object held
        // is given back on its behalf.
        obj->m_class = ZV_NULL;
        cls->removeReference();
    }
    // This is the tracker's own reference, added in newObject.
    obj->removeReference();
}

// Releases everything the tracker holds, from users to used: objects before the classes they point
// to, classes before the name holders, and holders before the text they point to. The maps are
// empty afterwards.
void zvDataWorldDict::ObjectTracker::teardown()
{
    // Every object is emptied before any is released, so objects pointing at each other in a cycle are
    // freed. The classes and objects are listed first, as their chains are slow to walk twice; when the
    // heap refuses a list the chains are walked in place, taking no block.
    zvArray<zvDataClassDict*> classes;
    zvArray<zvDataObjectDict*> objects;
    bool listed = true;
    for (auto it = m_classes.getIterator(); listed && m_classes.isValid(it); it = m_classes.getNext(it))
    {
        zvDataClassDict* cls = m_classes.getValue(it);
        // The first refused push ends both loops through listed, and the partial lists are then
        // ignored in favour of the walk in place.
        listed = pushed(classes, cls);
        for (int i = m_objectsFromClass.getFirstIndex(cls); listed && i >= 0; i = m_objectsFromClass.getNextIndex(i))
        {
            zvDataObjectDict* obj = m_objectsFromClass.getValue(i);
            ZV_ASSERT(0x5D1C0117, obj, "obj");
            // A null entry is passed over and does not count as a refusal.
            listed = !obj || pushed(objects, obj);
        }
    }
    m_topLevelObject = ZV_NULL;
    if (listed)
    {
        for (zvDataClassDict* cls : classes)
        {
            if (m_objectsFromClass.getFirstIndex(cls) >= 0)
            {
                // The chains go before the objects are released, so the map never holds pointers
                // to freed objects. A class without objects has no key to remove, hence the check.
                m_objectsFromClass.removeKey(cls);
            }
        }
        releaseObjects(objects);
        for (zvDataClassDict* cls : classes)
        {
            cls->removeReference();
        }
    }
    else
    {
        // Pass 0 empties every object and pass 1 releases them, the same two steps as
        // releaseObjects. The classes keep their references until both passes are done, because
        // they are the keys the chains are walked by.
        for (int pass = 0; pass < 2; ++pass)
        {
            for (auto it = m_classes.getIterator(); m_classes.isValid(it); it = m_classes.getNext(it))
            {
                const zvDataClassDict* cls = m_classes.getValue(it);
                for (int i = m_objectsFromClass.getFirstIndex(cls); i >= 0; i = m_objectsFromClass.getNextIndex(i))
                {
                    zvDataObjectDict* obj = m_objectsFromClass.getValue(i);
                    if (obj && pass == 0)
                    {
                        emptyObject(obj);
                    }
                    else if (obj)
                    {
                        releaseObject(obj);
                    }
                }
            }
        }
        m_objectsFromClass.clear();
        for (auto it = m_classes.getIterator(); m_classes.isValid(it); it = m_classes.getNext(it))
        {
            m_classes.getValue(it)->removeReference();
        }
    }
    m_classes.clear();
    m_lastTrackedClass = ZV_NULL;

    for (auto it = m_internedClassNames.getIterator(); m_internedClassNames.isValid(it);
         it = m_internedClassNames.getNext(it))
    {
        // Gives back the map's reference. It has to happen before the loop below frees the text
        // the holders point to.
        m_internedClassNames.getValue(it)->removeReference();
    }
    m_internedClassNames.clear();
    for (auto it = m_interned.getIterator(); m_interned.isValid(it); it = m_interned.getNext(it))
    {
        zvMemoryRouter::easyFree(*m_allocator, m_interned.getValue(it));
    }
    m_interned.clear();
    for (auto it = m_structArraysFromClass.getIterator(); m_structArraysFromClass.isValid(it);
         it = m_structArraysFromClass.getNext(it))
    {
        // Deletes the sets only. The arrays in them were registered without a reference and are
        // not the tracker's to release.
        delete m_structArraysFromClass.getValue(it);
    }
    m_structArraysFromClass.clear();
    m_derivedFromParent.clear();
    m_objectsFromClass.clear();
}

// World

zvDataWorldDict::zvDataWorldDict() : zvDataWorldDict(zvMemoryRouter::getInstance().heap()) {}

// The allocator is kept by pointer and used again in teardown to free the interned names, so it
// has to outlive the world.
zvDataWorldDict::zvDataWorldDict(zvMemoryAllocator& allocator)
    : m_tracker(new ObjectTracker(&allocator)), m_allocator(&allocator)
{
}

zvDataWorldDict::~zvDataWorldDict()
{
    if (m_tracker != ZV_NULL)
    {
        m_tracker->teardown();
        delete m_tracker;
    }
}

// Declares a class from its description. Null is returned for a missing or already used name, a
// parent that is not yet declared, or a refusing heap. The class returned belongs to the tracker.
zvDataClassImpl* zvDataWorldDict::newClass(const zvDataClass::Cinfo& cinfo)
{
    if (!cinfo.name)
    {
        // A class is tracked by its name; a nameless one could never be found.
        ZV_ASSERT(0x5D1C0129, false, "cinfo.name");
        return ZV_NULL;
    }
    // Has to be checked before the class is built: trackClass answers true for a known name
    // without filing the new class, which would then have no owner.
    if (m_tracker->findTrackedClass(cinfo.name) != ZV_NULL)
    {
        ZV_ASSERT(0x5D1C0120, false, "m_tracker->findTrackedClass(cinfo.name) == ZV_NULL");
        return ZV_NULL;
    }
    zvDataClassDict* parent = ZV_NULL;
    if (cinfo.parent)
    {
        parent = m_tracker->findTrackedClass(cinfo.parent);
        if (!parent)
        {
            ZV_ASSERT(0x5D1C0121, false, "parent != ZV_NULL");
            return ZV_NULL;
        }
    }
    zvDataClassDict* cls = new zvDataClassDict(this, cinfo.name, cinfo.version);
    if (!cls)
    {
        return ZV_NULL;
    }
    // This reference passes to the tracker once the class is filed; until then it is dropped on
    // failure.
    cls->addReference();
    // Filed last, once the class is whole: a class the heap refused any part of is dropped unseen.
    bool whole = cls->getName() != ZV_NULL;
    // The parent must be set before trackClass runs, which reads it to file the class among the
    // parent's subclasses.
    cls->setParent(parent);
    for (int i = 0; whole && i < cinfo.members.getSize(); ++i)
    {
        const zvDataClass::Cinfo::Member& m = cinfo.members[i];
        // Types have to come from this world's type manager. A member with a foreign type is
        // skipped and the class still made: of three members with the second foreign, the first
        // and third are added.
        if (!m_typeManager.isOwned(m.type))
        {
            ZV_ASSERT(0x5D1C0122, false, "m_typeManager.isOwned(m.type)");
            continue;
        }
        whole = cls->addMember(intern(m.name), m.type, ZV_NULL);
    }
    if (whole && m_typeManager.getClassType(cinfo.name) == ZV_NULL)
    {
        // A name the manager rejects is reported there and the class kept, as ever; a refused record fails.
        whole = !zvTypeManager::isValidClassName(cinfo.name);
    }
    // The short circuit keeps an incomplete class out of the maps, so dropping the single
    // reference below is all the clean-up it needs.
    whole = whole && m_tracker->trackClass(cls);
    if (!whole)
    {
        cls->removeReference();
        return ZV_NULL;
    }
    return cls;
}

// Creates an object of a class and files it. The class must already be tracked by this world. Null
// means a null class or a refusing heap.
zvDataObjectImpl* zvDataWorldDict::newObject(const zvDataClass& cls, bool createdImplicitly)
{
    zvDataClassDict* c = static_cast<zvDataClassDict*>(cls.getImplementation());
    if (!c)
    {
        ZV_ASSERT(0x5D1C0123, false, "cls");
        return ZV_NULL;
    }
    zvDataObjectDict* obj = zvDataObjectDict::create(c, createdImplicitly);
    if (!obj)
    {
        return ZV_NULL;
    }
    // Becomes the tracker's reference, given back by releaseObject, or dropped just below when
    // filing fails.
    obj->addReference();
    if (!m_tracker->trackObject(obj))
    {
        obj->removeReference();
        return ZV_NULL;
    }
    return obj;
}

// Creates an array for a member and stores it in the object. The member's type needs a parent
// type, which gives the element type. The returned pointer carries no reference of its own and
// stays valid only while something such as the member holds the array.
zvDataArrayImpl* zvDataWorldDict::newArray(zvDataObject& obj, zvDataObject::MemberHandle handle,
                                           const zvDataClass::MemberInfo& info)
{
    zvTypeManager::Type* type = info.m_type;
    if (!type || !type->getParent() || obj.isNull())
    {
        ZV_ASSERT(0x5D1C0124, false, "type->getParent()");
        return ZV_NULL;
    }
    // A tuple passes its fixed size, so a tuple of 4 gives 4; any other array passes 0.
    zvDataArrayImpl* a = zvDataArrayDictCreate(this, type->getParent(), type->isTuple() ? type->getTupleSize() : 0);
    if (!a)
    {
        return ZV_NULL;
    }
    // Held across the store: an array the member refuses is freed here and
    // never handed back.
    a->addReference();
    obj.getImplementation()->setArray(handle, a);
    // The reference held here counts as one, so a count of 2 means the member took its own, while
    // 1 means it refused. It must be read before the release below, which frees a refused array.
    const bool stored = a->getReferenceCount() > 1;
    a->removeReference();
    return stored ? a : ZV_NULL;
}

// Wraps a null pointer while no object has been filed.
zvDataObject zvDataWorldDict::getContents() const
{
    return zvDataObject(m_tracker->m_topLevelObject);
}

void zvDataWorldDict::getAllClasses(zvArray<zvDataClassImpl*>& classesOut) const
{
    m_tracker->getAllClasses(classesOut);
}

zvDataClassImpl* zvDataWorldDict::findClass(const char* name) const
{
    return m_tracker->findTrackedClass(name);
}

// The handle's first pointer is taken as the object itself, with no look-up, so the handle has to
// come from an object that still exists.
zvDataObject zvDataWorldDict::findObject(const zvDataObject::Handle& handle) const
{
    return zvDataObject(static_cast<zvDataObjectImpl*>(handle.p0));
}

// Replaces the contents of objectsOut with the objects of the class and all its subclasses, struct
// array rows included.
void zvDataWorldDict::findObjectsByBaseClass(const char* className, zvArray<zvDataObjectImpl*>& objectsOut)
{
    objectsOut.clear();
    m_tracker->findObjects(className, true, true, objectsOut);
}

// As findObjectsByBaseClass but without subclasses; struct array rows of the class itself are
// still included.
void zvDataWorldDict::findObjectsByExactClass(const char* className, zvArray<zvDataObjectImpl*>& objectsOut)
{
    objectsOut.clear();
    m_tracker->findObjects(className, false, true, objectsOut);
}

// Changes only where the object is filed, and so which class searches find it. Its m_class stays
// as it was, so after a cast the object's own class no longer tells where it is filed, and the
// chains of all classes are walked to find it.
void zvDataWorldDict::castObject(zvDataObject& obj, const zvDataClass& newClass)
{
    if (obj.isNull() || newClass.isNull())
    {
        ZV_ASSERT(0x5D1C0125, false, "o");
        return;
    }
    zvDataObjectDict* o = static_cast<zvDataObjectDict*>(obj.getImplementation());
    zvDataClassDict* from = m_tracker->findTrackedClass(o->getClass()->getName());
    zvDataClassDict* to = m_tracker->findTrackedClass(newClass.getName());
    ZV_ASSERT(0x5D1C0126, from, "m_tracker->findTrackedClass(obj.getClass().getName())");
    ZV_ASSERT(0x5D1C0127, to, "m_tracker->findTrackedClass(castClass.getName())");
    if (!from || !to)
    {
        return;
    }
    // An object filed under an earlier cast target is found there.
    for (auto it = m_tracker->m_classes.getIterator(); m_tracker->m_classes.isValid(it);
         it = m_tracker->m_classes.getNext(it))
    {
        const zvDataClassDict* c = m_tracker->m_classes.getValue(it);
        for (int i = m_tracker->m_objectsFromClass.getFirstIndex(c); i >= 0;
             i = m_tracker->m_objectsFromClass.getNextIndex(i))
        {
            if (m_tracker->m_objectsFromClass.getValue(i) == o)
            {
                m_tracker->refileObject(o, c, to);
                // Refiling alters the chain being walked, so the loop must not go on from here.
                return;
            }
        }
    }
    ZV_ASSERT(0x5D1C0128, false, "c == ZV_NULL");
}

namespace
{
    // Reads the type name from the attribute, or gives null when the attribute or its object is
    // absent.
    const char* dataObjectTypeName(const zvCustomAttributes* attributes)
    {
        const zvVariant* v = zvCustomAttributes::find(attributes, "zv.DataObjectType");
        return v && v->m_object ? static_cast<const zvDataObjectTypeAttribute*>(v->m_object)->m_typeName : ZV_NULL;
    }
} // namespace

// Builds a tracked class from a reflected one, wrapping missing ancestors first. For C derived
// from B derived from A, none of them known, the recursion files A, then B, then C. If C then
// fails, A and B stay filed.
zvDataClassImpl* zvDataWorldDict::wrapClass(const zvClass& klass)
{
    if (m_tracker->findTrackedClass(klass.getName()) != ZV_NULL)
    {
        ZV_ASSERT(0x5D1C0130, false, "m_tracker->findTrackedClass(klass.getName()) == ZV_NULL");
        return ZV_NULL;
    }
    zvDataClassDict* parent = ZV_NULL;
    if (const zvClass* p = klass.getParent())
    {
        parent = m_tracker->findTrackedClass(p->getName());
        if (!parent)
        {
            parent = static_cast<zvDataClassDict*>(wrapClass(*p));
        }
        if (!parent)
        {
            // Refused by the heap, as its caller learns from the null.
            return ZV_NULL;
        }
    }
    zvDataClassDict* cls = new zvDataClassDict(this, klass.getName(), klass.getDescribedVersion());
    if (!cls)
    {
        return ZV_NULL;
    }
    cls->addReference();
    cls->setParent(parent);
    // A null class type fails the wrap whatever its cause, whereas newClass tolerates it for a
    // name that isValidClassName rejects.
    bool whole = cls->getName() != ZV_NULL && m_typeManager.getClassType(klass.getName()) != ZV_NULL;

    // Only members declared by this class are added; inherited ones belong to the wrapped parent.
    for (int i = 0; i < klass.getNumDeclaredMembers(); i++)
    {
        const zvClassMember& m = klass.getDeclaredMember(i);
        zvTypeManager::Type* type = ZV_NULL;
        if (m.getFlags() & zvClassMember::SERIALIZE_IGNORED)
        {
            // An ignored member is still added, with a void type, so the wrapped class lists it
            // along with the others.
            type = m_typeManager.getTerminalType(zvTypeManager::SUB_TYPE_VOID);
        }
        else
        {
            // The most specific name wins: the attribute on the member, then the attribute on the
            // member's class, then that class's own name. A member with neither attribute nor
            // class passes null on.
            const char* typeName = dataObjectTypeName(m.m_attributes);
            if (!typeName && m.getClass())
            {
                typeName = dataObjectTypeName(m.getClass()->m_attributes);
            }
            if (!typeName && m.getClass())
            {
                typeName = m.getClass()->getName();
            }
            type = zvDataObjectUtil::getTypeFromMemberType(m_typeManager, m.getType(), m.getSubType(), typeName,
                                                           m.getCstyleArraySize());
        }
        // Every code names a type: none came back only because the heap refused one of its records.
        whole = whole && type && cls->addMember(intern(m.getName()), type, ZV_NULL);
    }
    // Filed once whole, as a declared class is.
    if (!whole || !m_tracker->trackClass(cls))
    {
        cls->removeReference();
        return ZV_NULL;
    }
    return cls;
}
