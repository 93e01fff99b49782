/*
 * Implements two owners of loaded contents and the class checks they share. One holds a single
 * top-level object plus uncounted sub-objects on the heap and undoes them in its destructor. The
 * other is filled step by step: objects are tracked with class names, blocks are handed over, and
 * then the contents are set. The first typed access with a type registry finishes the tracked
 * objects in place, runs the post-finish functions and only then gives out the pointer. Teardown
 * cleans up objects before their memory is freed, and the registries, held by reference count, are
 * released last.
 */
#include <Common/Serialize/Resource/zvResource.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/Registry/zvClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

#include <cstring>

namespace
{
    // Adds the new reference before dropping the old one, so setting the registry already held
    // cannot take its count to zero in between. The slot must be null or hold a counted pointer on
    // entry, which is why the constructors null it first. A null reg just releases.
    template <typename T> void replaceReference(const T*& slot, const T* reg)
    {
        if (reg)
        {
            reg->addReference();
        }
        if (slot)
        {
            slot->removeReference();
        }
        slot = reg;
    }

    const zvVariant* postFinishAttribute(const zvClass& klass)
    {
        return klass.getAttribute("zv.PostFinish");
    }
} // namespace

bool hasPostFinishAttribute(const zvClass& klass)
{
    return postFinishAttribute(klass) != ZV_NULL;
}

zvPostFinishFunction getPostFinishFunction(const zvClass& klass)
{
    const zvVariant* attr = postFinishAttribute(klass);
    // The attribute's class is compared by name before the cast below, since m_object is an
    // untyped pointer and a "zv.PostFinish" attribute of another class would be read with the
    // wrong layout.
    if (!attr || !attr->m_object || !attr->m_class ||
        std::strcmp(attr->m_class->getName(), zvPostFinishAttributeClass.getName()) != 0)
    {
        return ZV_NULL;
    }
    return reinterpret_cast<zvPostFinishFunction>(
        static_cast<const zvPostFinishAttribute*>(attr->m_object)->m_postFinishFunction);
}

// The direction matters: typeName is the wanted, more general class and topLevelClassName the
// actual one. With B derived from A, asking for "A" when the contents are "B" gives true, asking
// for "B" when they are "A" gives false. A name missing from classReg gives false as well.
bool baseOrSameClass(const zvClassNameRegistry* classReg, const char* typeName, const char* topLevelClassName)
{
    ZV_ASSERT(0x53AD1BC5, typeName && topLevelClassName, "typeName && topLevelClassName");
    ZV_ASSERT(0x58B56F4E, classReg, "classReg");
    // Repeats the asserted conditions as plain tests, so that the answer is false where execution
    // goes on past an assert.
    if (!typeName || !topLevelClassName || !classReg)
    {
        return false;
    }
    const zvClass* topLevelClass = classReg->getClassByName(topLevelClassName);
    ZV_ASSERT(0x720938BC, topLevelClass, "topLevelClass\nThe class " << topLevelClassName << " is not registered.");
    const zvClass* baseClass = classReg->getClassByName(typeName);
    ZV_ASSERT(0x11EFC014, baseClass, "baseClass");
    return topLevelClass && baseClass && baseClass->isSuperClass(*topLevelClass);
}

// Object resource

zvObjectResource::zvObjectResource(const zvVariant& v)
    : m_topLevelObject(v), m_classRegistry(ZV_NULL), m_typeRegistry(ZV_NULL), m_topLevelBlockSize(-1)
{
    ZV_ASSERT(0x36E7DEB0, v.m_class && v.m_object, "v.m_class && v.m_object");
    zvBuiltinTypeRegistry& builtin = zvBuiltinTypeRegistry::getInstance();
    setClassNameRegistry(builtin.getClassNameRegistry());
    setTypeInfoRegistry(builtin.getTypeInfoRegistry());
}

zvObjectResource::~zvObjectResource()
{
    // The class is null once stealContentsPointer has handed the object to a caller, and the
    // contents are then left alone.
    if (m_topLevelObject.m_class)
    {
        const zvClass& klass = *m_topLevelObject.m_class;
        if (zvReferencedObjectClass.isSuperClass(klass))
        {
            static_cast<zvReferencedObject*>(m_topLevelObject.m_object)->removeReference();
        }
        else
        {
            if (m_typeRegistry)
            {
                m_typeRegistry->cleanupLoadedObject(m_topLevelObject.m_object, klass.getName());
            }
            // The heap is told the size on freeing, so it has to be the block's real one. With a
            // class of 64 bytes and a block size of 96 set, 96 is passed; with -1, 64 is passed.
            const int size = m_topLevelBlockSize >= 0 ? m_topLevelBlockSize : klass.getObjectSize();
            zvMemoryRouter::getInstance().heap().freeBlock(m_topLevelObject.m_object, size);
        }
    }
    // Uncounted sub-objects die after the contents, whose cleanup may still read them.
    for (int i = m_uncounted.getSize() - 1; i >= 0; i--)
    {
        const UncountedObject& u = m_uncounted[i];
        if (m_typeRegistry)
        {
            m_typeRegistry->cleanupLoadedObject(u.m_object.m_object, u.m_object.m_class->getName());
        }
        const int size = u.m_blockSize >= 0 ? u.m_blockSize : u.m_object.m_class->getObjectSize();
        zvMemoryRouter::getInstance().heap().freeBlock(u.m_object.m_object, size);
    }
    m_uncounted.clearAndDeallocate();
    // Released only now because the cleanup calls above go through m_typeRegistry.
    replaceReference(m_typeRegistry, static_cast<const zvTypeInfoRegistry*>(ZV_NULL));
    replaceReference(m_classRegistry, static_cast<const zvClassNameRegistry*>(ZV_NULL));
}

void zvObjectResource::setClassNameRegistry(const zvClassNameRegistry* reg)
{
    replaceReference(m_classRegistry, reg);
}

void zvObjectResource::setTypeInfoRegistry(const zvTypeInfoRegistry* reg)
{
    replaceReference(m_typeRegistry, reg);
}

// pushBack reports nothing itself, so a refused growth is recognised by the unchanged size: 3
// entries before and 4 after is success, 3 and 3 is failure. The add methods of the packfile data
// work the same way.
zvResult zvObjectResource::addUncountedObject(const zvVariant& object, int blockSize)
{
    const int before = m_uncounted.getSize();
    m_uncounted.pushBack({object, blockSize});
    return m_uncounted.getSize() > before ? ZV_SUCCESS : ZV_FAILURE;
}

void* zvObjectResource::getContentsPointer(const char* typeName, const zvTypeInfoRegistry*)
{
    // A null typeName skips the class check. After a steal the class is null too, so the check is
    // skipped and the null object is returned without a warning.
    if (typeName && m_topLevelObject.m_class &&
        !baseOrSameClass(m_classRegistry, typeName, m_topLevelObject.m_class->getName()))
    {
        ZV_WARN(0x599A0B9C, "Requested '" << typeName << "', but packfile data contains '"
                                          << m_topLevelObject.m_class->getName() << "'.");
        return ZV_NULL;
    }
    return m_topLevelObject.m_object;
}

const char* zvObjectResource::getContentsTypeName() const
{
    return m_topLevelObject.m_class ? m_topLevelObject.m_class->getName() : ZV_NULL;
}

// Ownership moves only when the type check passes; a refused request leaves the resource as it
// was. Clearing object and class together is what makes the destructor skip the contents, and a
// second steal gives null.
void* zvObjectResource::stealContentsPointer(const char* typeName, const zvTypeInfoRegistry* typeRegistry)
{
    void* object = getContentsPointer(typeName, typeRegistry);
    if (object)
    {
        m_topLevelObject.m_object = ZV_NULL;
        m_topLevelObject.m_class = ZV_NULL;
    }
    return object;
}

// Packfile data

zvPackfileData::zvPackfileData(const zvClassNameRegistry* reg)
    : m_topLevelObject(ZV_NULL), m_name(ZV_NULL), m_packfileClassRegistry(ZV_NULL), m_destructorsEnabled(1),
      m_finishFailed(0)
{
    setPackfileClassNameRegistry(reg ? reg : zvBuiltinTypeRegistry::getInstance().getClassNameRegistry());
}

zvPackfileData::~zvPackfileData()
{
    // The order is fixed: cleanup works on objects lying in the blocks that releaseMemory frees.
    // After a refused finish both calls have run already and find empty lists, so nothing is freed
    // twice.
    callDestructors();
    releaseMemory();
    zvMemoryRouter::easyFree(zvMemoryRouter::getInstance().heap(), m_name);
    replaceReference(m_packfileClassRegistry, static_cast<const zvClassNameRegistry*>(ZV_NULL));
}

void zvPackfileData::releaseMemory()
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    // Single blocks and chunks go back by different routes: easyFree needs the pointer alone,
    // while a chunk is freed with the byte count recorded by addChunk.
    for (void* block : m_memory)
    {
        zvMemoryRouter::easyFree(heap, block);
    }
    for (const Chunk& c : m_chunks)
    {
        heap.freeBlock(c.pointer, c.numBytes);
    }
    m_postFinishObjects.clearAndDeallocate();
    m_imports.clearAndDeallocate();
    m_exports.clearAndDeallocate();
    m_chunks.clearAndDeallocate();
    m_memory.clearAndDeallocate();
}

// Keeps its own copy, so the caller's string may go away afterwards. The count includes the
// terminator: "abc" takes 4 bytes. A null name, or a refused allocation, leaves the data without a
// name.
void zvPackfileData::setName(const char* name)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    zvMemoryRouter::easyFree(heap, m_name);
    m_name = ZV_NULL;
    if (name)
    {
        const int n = int(std::strlen(name)) + 1;
        m_name = static_cast<char*>(zvMemoryRouter::easyAlloc(heap, n));
        if (m_name)
        {
            std::memcpy(m_name, name, std::size_t(n));
        }
    }
}

void zvPackfileData::setPackfileClassNameRegistry(const zvClassNameRegistry* reg)
{
    replaceReference(m_packfileClassRegistry, reg);
}

zvResult zvPackfileData::trackObject(void* object, const char* className)
{
    // Listed in the order before it is filed: an object filed but not listed would never be finished,
    // one listed but not filed never destroyed.
    const bool known = m_trackedObjects.hasKey(object);
    const int before = m_trackedOrder.getSize();
    // Tracking a known object again replaces its class name but keeps its place in the order, so
    // it is still finished once.
    if (!known)
    {
        m_trackedOrder.pushBack(object);
        if (m_trackedOrder.getSize() == before)
        {
            return ZV_FAILURE;
        }
    }
    zvResult filed = ZV_SUCCESS;
    m_trackedObjects.tryInsert(object, className, filed);
    if (filed != ZV_SUCCESS)
    {
        // Takes back only what this call appended; for a known object the size already equals
        // before and nothing is cut.
        m_trackedOrder.setSize(before);
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

zvResult zvPackfileData::addAllocation(void* block)
{
    const int before = m_memory.getSize();
    m_memory.pushBack(block);
    return m_memory.getSize() > before ? ZV_SUCCESS : ZV_FAILURE;
}

zvResult zvPackfileData::addChunk(void* pointer, int numBytes, int allocatorTag)
{
    const int before = m_chunks.getSize();
    m_chunks.pushBack({pointer, numBytes, allocatorTag});
    return m_chunks.getSize() > before ? ZV_SUCCESS : ZV_FAILURE;
}

zvResult zvPackfileData::addExport(const char* name, void* data)
{
    const int before = m_exports.getSize();
    m_exports.pushBack({name, data});
    return m_exports.getSize() > before ? ZV_SUCCESS : ZV_FAILURE;
}

zvResult zvPackfileData::addImport(const char* name, void** location)
{
    // A repeated location is reported once and the entry is still added. removeImport takes away
    // one entry per call, so each duplicate needs its own removal.
    for (const Import& imp : m_imports)
    {
        if (imp.location == location)
        {
            ZV_ASSERT(0x80FD563F, false, "Duplicate import location found");
            break;
        }
    }
    const int before = m_imports.getSize();
    m_imports.pushBack({name, location});
    return m_imports.getSize() > before ? ZV_SUCCESS : ZV_FAILURE;
}

void zvPackfileData::removeExport(void* data)
{
    // Walks backwards so that a removal cannot shift an entry not yet visited. With matches at 1
    // and 3 of four entries, 3 goes first and index 1 still names the other match.
    for (int i = m_exports.getSize() - 1; i >= 0; i--)
    {
        if (m_exports[i].data == data)
        {
            m_exports.removeAt(i);
        }
    }
}

void zvPackfileData::removeImport(void** location)
{
    for (int i = m_imports.getSize() - 1; i >= 0; i--)
    {
        if (m_imports[i].location == location)
        {
            m_imports.removeAt(i);
            return;
        }
    }
}

zvResult zvPackfileData::addPostFinishObject(const zvVariant& object)
{
    const int before = m_postFinishObjects.getSize();
    m_postFinishObjects.pushBack(object);
    return m_postFinishObjects.getSize() > before ? ZV_SUCCESS : ZV_FAILURE;
}

void zvPackfileData::setContentsWithName(void* topLevelObject, const char* typeName)
{
    ZV_ASSERT(0x045D23E1, topLevelObject != ZV_NULL && typeName != ZV_NULL,
              "topLevelObject != ZV_NULL && typeName != ZV_NULL");
    if (!topLevelObject || !typeName)
    {
        return;
    }
    // The object's real class comes from the tracking map, so trackObject has to be called before
    // this method.
    const char* className = getTrackedClassName(topLevelObject);
    if (!className)
    {
        // Contents the packfile data does not own could be neither finished nor destroyed.
        ZV_ASSERT(0x045D23E2, false,
                  "Can not set the top level object. The provided pointer is not owned by the packfile data object.");
        return;
    }
    if (!baseOrSameClass(m_packfileClassRegistry, typeName, className))
    {
        ZV_ASSERT(0x045D23E3, false,
                  "baseOrSameClass(typeName, topLevelClassName, m_packfileClassRegistry)\nCan not set the top level "
                  "object. The provided type '"
                      << typeName << "' is not a base type for '" << className << "'");
    }
    m_topLevelObject = topLevelObject;
}

void zvPackfileData::detachMemory()
{
    // With cleanup off and both lists empty, the destructor has no object to clean and no block to
    // free. Tracked objects and contents stay set, so access still works; the name is a separate
    // allocation and is still freed.
    m_destructorsEnabled = 0;
    m_memory.clear();
    m_chunks.clear();
}

void zvPackfileData::callDestructors()
{
    // m_trackedTypes is filled only by the finishing pass in getContentsPointer. While it is empty
    // no object has become live, and running cleanup on one would treat raw loaded data as live
    // members.
    if (m_destructorsEnabled && m_trackedTypes.getSize() > 0)
    {
        // Cleanup follows the map's own order; m_trackedOrder governs finishing alone.
        for (auto it = m_trackedObjects.getIterator(); m_trackedObjects.isValid(it); it = m_trackedObjects.getNext(it))
        {
            const char* className = m_trackedObjects.getValue(it);
            const zvTypeInfo* info = m_trackedTypes.getWithDefault(className, static_cast<const zvTypeInfo*>(ZV_NULL));
            if (info)
            {
                info->cleanupLoadedObject(m_trackedObjects.getKey(it));
            }
            else
            {
                ZV_ASSERT(0x4A4DE329, false,
                          "false\nCan not call destructor for unregistered type '" << className << "'.");
            }
        }
    }
    // Forgetting everything here makes a second call harmless and makes later accesses give null,
    // since the objects are no longer live.
    m_topLevelObject = ZV_NULL;
    m_trackedObjects.clear();
    m_trackedOrder.clearAndDeallocate();
    m_trackedTypes.clear();
}

// The lists are copied but the names, data and locations in them are plain pointers, valid only as
// long as what they point to.
void zvPackfileData::getImportsExports(zvArray<Import>& importsOut, zvArray<Export>& exportsOut) const
{
    importsOut = m_imports;
    exportsOut = m_exports;
}

const char* zvPackfileData::getContentsTypeName() const
{
    if (!m_topLevelObject)
    {
        return ZV_NULL;
    }
    const char* className = getTrackedClassName(m_topLevelObject);
    // Contents are accepted only when tracked, so a missing name here means the two have fallen
    // out of step.
    ZV_ASSERT(0x4A45F945, className, "topLevelClassName");
    return className;
}

void* zvPackfileData::getContentsPointer(const char* typeName, const zvTypeInfoRegistry* typeRegistry)
{
    if (m_finishFailed && !m_topLevelObject)
    {
        // The objects were destroyed after a refused finish.
        return ZV_NULL;
    }
    if (!m_topLevelObject)
    {
        ZV_WARN(0x599A0A9E, "The packfile data object does not have any content. May be packfile content was not "
                            "versioned before access it?");
        return ZV_NULL;
    }
    const char* className = getContentsTypeName();
    if (!className)
    {
        return ZV_NULL;
    }
    // Checked ahead of finishing, so a request for the wrong type changes nothing and a later
    // correct one can still finish the objects.
    if (typeName && !baseOrSameClass(m_packfileClassRegistry, typeName, className))
    {
        ZV_WARN(0x599A0B9C, "Requested '" << typeName << "', but packfile data contains '" << className << "'.");
        return ZV_NULL;
    }
    // Reached when an unregistered type stopped the pass: the contents pointer is still set then,
    // unlike after a refused finish, which clears it.
    if (m_finishFailed)
    {
        // Part of the objects never became live: none of them may be handed out.
        return ZV_NULL;
    }
    // An empty m_trackedTypes doubles as the "not finished yet" mark. Once filled, later accesses
    // skip the whole pass, so no object is finished twice. Without a registry the pointer is given
    // out with the objects unfinished.
    if (m_trackedTypes.getSize() == 0 && typeRegistry)
    {
        // Every type is checked, and filed for the destructors, before any object is finished: a finished
        // object cleaned up later would give back members that never became live, and one whose type the
        // filing was refused would never be destroyed.
        for (auto it = m_trackedObjects.getIterator(); m_trackedObjects.isValid(it); it = m_trackedObjects.getNext(it))
        {
            const char* name = m_trackedObjects.getValue(it);
            const zvTypeInfo* info = typeRegistry->getTypeInfo(name);
            if (!info)
            {
                ZV_ASSERT(0x4A45F946, false, "false\nFound unregistered type '" << name << "'.");
                // Emptying the map keeps callDestructors from cleaning up objects that were never
                // finished; the blocks are still freed by the destructor. The flag makes this
                // failure final.
                m_trackedTypes.clear();
                m_finishFailed = 1;
                return ZV_NULL;
            }
            if (m_trackedTypes.insert(name, info) != ZV_SUCCESS)
            {
                // Nothing is finished yet: a later access may try again.
                ZV_WARN(0x4A45F947, "Out of memory: the loaded objects could not be finished.");
                // A partly filled map would pass for a completed pass on the next access, so it is
                // emptied before giving up.
                m_trackedTypes.clear();
                return ZV_NULL;
            }
        }
        bool refused;
        {
            // A finish refused a block goes on without what it could not make: the load fails as a whole.
            zvAllocationWatch watch;
            for (void* object : m_trackedOrder)
            {
                const char* name = m_trackedObjects.getWithDefault(object, static_cast<const char*>(ZV_NULL));
                if (name)
                {
                    typeRegistry->finishLoadedObject(object, name);
                }
            }
            // Runs after every tracked object has been through finishing, so a post-finish
            // function can follow pointers to other loaded objects whatever their order.
            for (const zvVariant& v : m_postFinishObjects)
            {
                zvPostFinishFunction fn = v.m_class ? getPostFinishFunction(*v.m_class) : ZV_NULL;
                ZV_ASSERT(0x1E974825, fn, "Object does not have PostFinish attribute");
                if (fn)
                {
                    fn(v.m_object);
                }
            }
            // Read while the watch still exists, and before the cleanup below, so that it covers
            // the finishing and post-finish calls alone.
            refused = watch.failed();
        }
        if (refused)
        {
            ZV_WARN(0x4A45F948, "Out of memory finishing the loaded objects: they are destroyed and the load fails.");
            // Types were all filed before finishing began, so each tracked object can be cleaned
            // up here. This also nulls the contents pointer, which sends later accesses out
            // through the first test of this method.
            callDestructors();
            releaseMemory();
            m_finishFailed = 1;
            return ZV_NULL;
        }
    }
    return m_topLevelObject;
}
