/*
 * Turns member type codes into types of a type manager, and graphs of data objects into native
 * memory. The conversion entry points each build a short-lived converter, which walks the graph
 * depth first from the top object, allocates and fills native blocks, and writes pointers once
 * their targets exist. Until a target exists, the slots waiting for it are kept as patches under
 * its handle. The blocks belong to a packfile data object during the walk. That object is then
 * either returned as the result, or gives up its memory once the objects have been finished in
 * place and handed to a resource.
 */
#include <Common/Serialize/Data/Util/zvDataObjectUtil.h>

#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Serialize/Data/Util/zvDataWorldCloner.h>
#include <Common/Serialize/Data/zvDataWorld.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

namespace
{
    typedef zvTypeManager::Type Type;

    // Groups member type codes by how their type is built: looked up directly, wrapped around
    // another type, or found by class name. Both type builders below switch on this instead of on
    // the member type itself.
    enum Kind
    {
        KIND_BUILT_IN = 1,
        KIND_ARRAY = 2,
        KIND_ENUM = 3,
        KIND_TUPLE = 4,
        KIND_POINTER = 5,
        KIND_CLASS = 6,
        KIND_VARIANT = 7
    };

    // One row of the table. SUB_TYPE_INVALID means the row alone does not settle the type: the
    // caller's subtype or class name does. The tuple size is nonzero only for the KIND_TUPLE rows.
    struct Entry
    {
        zvInt8 m_kind;
        zvInt8 m_subType;
        zvInt8 m_tupleSize;
    };

    // Indexed directly by the member type code, so the rows must stay in the order of
    // zvClassMember::Type. For example, TYPE_MATRIX3 reads {KIND_TUPLE, SUB_TYPE_REAL, 12} and
    // becomes a tuple of 12 reals.
    const Entry s_lut[] = {
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_VOID, 0},    // TYPE_VOID
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_BYTE, 0},    // TYPE_BOOL
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_BYTE, 0},    // TYPE_CHAR
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_INT8
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_BYTE, 0},    // TYPE_UINT8
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_INT16
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_UINT16
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_INT32
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_UINT32
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_INT64
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_UINT64
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_REAL, 0},    // TYPE_REAL
        {KIND_TUPLE, zvTypeManager::SUB_TYPE_REAL, 4},       // TYPE_VECTOR4
        {KIND_TUPLE, zvTypeManager::SUB_TYPE_REAL, 4},       // TYPE_QUATERNION
        {KIND_TUPLE, zvTypeManager::SUB_TYPE_REAL, 12},      // TYPE_MATRIX3
        {KIND_TUPLE, zvTypeManager::SUB_TYPE_REAL, 12},      // TYPE_ROTATION
        {KIND_TUPLE, zvTypeManager::SUB_TYPE_REAL, 12},      // TYPE_QSTRANSFORM
        {KIND_TUPLE, zvTypeManager::SUB_TYPE_REAL, 16},      // TYPE_MATRIX4
        {KIND_TUPLE, zvTypeManager::SUB_TYPE_REAL, 16},      // TYPE_TRANSFORM
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_VOID, 0},    // TYPE_ZERO
        {KIND_POINTER, zvTypeManager::SUB_TYPE_INVALID, 0},  // TYPE_POINTER
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_VOID, 0},    // TYPE_FUNCTIONPOINTER
        {KIND_ARRAY, zvTypeManager::SUB_TYPE_INVALID, 0},    // TYPE_ARRAY
        {KIND_ARRAY, zvTypeManager::SUB_TYPE_INVALID, 0},    // TYPE_INPLACEARRAY
        {KIND_ENUM, zvTypeManager::SUB_TYPE_INVALID, 0},     // TYPE_ENUM
        {KIND_CLASS, zvTypeManager::SUB_TYPE_INVALID, 0},    // TYPE_STRUCT
        {KIND_ARRAY, zvTypeManager::SUB_TYPE_INVALID, 0},    // TYPE_SIMPLEARRAY
        {KIND_ARRAY, zvTypeManager::SUB_TYPE_INVALID, 0},    // TYPE_HOMOGENEOUSARRAY
        {KIND_VARIANT, zvTypeManager::SUB_TYPE_INVALID, 0},  // TYPE_VARIANT
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_CSTRING, 0}, // TYPE_CSTRING
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_ULONG
        {KIND_ENUM, zvTypeManager::SUB_TYPE_INVALID, 0},     // TYPE_FLAGS
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_REAL, 0},    // TYPE_HALF
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_CSTRING, 0}, // TYPE_STRINGPTR
        {KIND_ARRAY, zvTypeManager::SUB_TYPE_INVALID, 0},    // TYPE_RELARRAY
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_VOID, 0},    // TYPE_MAX
    };
    // Catches a row added or left out, but not two rows swapped: the order has to be kept by hand.
    static_assert(ZV_COUNT_OF(s_lut) == zvClassMember::TYPE_MAX + 1, "one entry per member type");

    /// Null (reported) for a code past the table, which a damaged record may carry.
    const Entry* lookUp(zvClassMember::Type type)
    {
        // The unsigned cast lets one comparison reject both ends: a code of -1 becomes 4294967295
        // and fails like one past the table.
        if (!(unsigned(type) < unsigned(ZV_COUNT_OF(s_lut))))
        {
            ZV_ASSERT(0x56C8EB98, false, "unsigned(type) < ZV_COUNT_OF(s_lut)");
            return ZV_NULL;
        }
        return &s_lut[type];
    }
} // namespace

// Resolves codes that need no subtype, and serves getTypeFromMemberType for elements, pointees and
// enum storage. The class name matters only to pointers and structs. Null means a bad code, a
// missing name or a type the manager did not supply.
zvTypeManager::Type* zvDataObjectUtil::getBasicType(zvTypeManager& typeManager, zvClassMember::Type type,
                                                    const char* className)
{
    const Entry* e = lookUp(type);
    if (!e)
    {
        return ZV_NULL;
    }
    switch (e->m_kind)
    {
    case KIND_BUILT_IN:
        return typeManager.getTerminalType(zvTypeManager::SubType(e->m_subType));
    case KIND_TUPLE:
    {
        Type* base = typeManager.getTerminalType(zvTypeManager::SubType(e->m_subType));
        ZV_ASSERT(0x243242A3, base, "base");
        return base ? typeManager.makeTuple(base, e->m_tupleSize) : ZV_NULL;
    }
    case KIND_POINTER:
        // A name that gives no class yields null rather than an untyped pointer. Only a missing
        // name falls back to a pointer to the homogenous class.
        if (className)
        {
            Type* cls = typeManager.getClassType(className);
            return cls ? typeManager.makePointer(cls) : ZV_NULL;
        }
        return typeManager.makePointer(typeManager.getHomogenousClass());
    // A variant gets the same type as an untyped pointer, and a class name passed with it is
    // ignored.
    case KIND_VARIANT:
        return typeManager.makePointer(typeManager.getHomogenousClass());
    case KIND_CLASS:
        if (!className)
        {
            ZV_ASSERT(0x0432423A, false, "typeName");
            return ZV_NULL;
        }
        return typeManager.getClassType(className);
    // Arrays and enums end here, since their type depends on a subtype that this method is not
    // given.
    default:
        ZV_ASSERT(0x24424332, false, "!\"Not a type that is basic\"");
        return ZV_NULL;
    }
}

// Finds the inner type first, then wraps it. A fixedArrayCount of 0 means the member is not a
// fixed array; any other count adds a tuple. TYPE_VECTOR4 with a count of 3 gives a tuple of 3
// tuples of 4 reals.
zvTypeManager::Type* zvDataObjectUtil::getTypeFromMemberType(zvTypeManager& typeManager, zvClassMember::Type type,
                                                             zvClassMember::Type subType, const char* className,
                                                             int fixedArrayCount)
{
    // A known code names a type unless the heap refuses one of its records, which the caller says. The
    // manager's record list asks its own heap, not the watch, so its refusals are counted apart.
    const zvAllocationWatch heapWatch;
    const int refusedRecordsBefore = typeManager.getNumRefusedRecords();
    // Used by the asserts alone: a null result is accepted quietly if memory was refused since
    // entry, and reported otherwise. Both baselines must therefore be taken before the first type
    // is requested.
    const auto refused = [&]
    { return heapWatch.failed() || typeManager.getNumRefusedRecords() != refusedRecordsBefore; };
    const Entry* e = lookUp(type);
    if (!e)
    {
        return ZV_NULL;
    }
    Type* result = ZV_NULL;
    switch (e->m_kind)
    {
    case KIND_BUILT_IN:
        result = typeManager.getTerminalType(zvTypeManager::SubType(e->m_subType));
        break;
    case KIND_ARRAY:
    {
        Type* element = ZV_NULL;
        if (subType == zvClassMember::TYPE_STRUCT)
        {
            ZV_ASSERT(0x23423432, className, "typeName");
            element = className ? typeManager.getClassType(className) : ZV_NULL;
        }
        else
        {
            // The class name goes along for elements that are pointers: TYPE_POINTER with a name
            // gives an array of pointers to that class, and without one an array of pointers to
            // the homogenous class.
            element = getBasicType(typeManager, subType, className);
        }
        // TYPE_ARRAY of TYPE_REAL with a count of 4 becomes an array whose elements are tuples of
        // 4 reals. The early return below keeps the general wrapping at the end from applying the
        // count a second time.
        if (element && fixedArrayCount != 0)
        {
            element = typeManager.makeTuple(element, fixedArrayCount);
        }
        result = element ? typeManager.makeArray(element) : ZV_NULL;
        ZV_ASSERT(0x02342423, result || refused(), "type");
        // A fixed count belongs to the elements, never around the array.
        return result;
    }
    case KIND_ENUM:
        // An enum or flags member takes the type of its storage, named by the subtype: TYPE_INT8
        // gives the integer terminal type. The enum's own identity is not kept in the result.
        result = getBasicType(typeManager, subType, ZV_NULL);
        break;
    case KIND_TUPLE:
        result =
            typeManager.makeTuple(typeManager.getTerminalType(zvTypeManager::SubType(e->m_subType)), e->m_tupleSize);
        break;
    case KIND_POINTER:
    {
        // The subtype describes what is pointed at, so a pointer to TYPE_STRUCT needs a class
        // name, while one to TYPE_VOID does not.
        Type* target = getBasicType(typeManager, subType, className);
        result = target ? typeManager.makePointer(target) : ZV_NULL;
        break;
    }
    default:
        // Structs and variants land here; they are described by code and class name alone, so the
        // subtype is ignored.
        result = getBasicType(typeManager, type, className);
        break;
    }
    if (result && fixedArrayCount != 0)
    {
        result = typeManager.makeTuple(result, fixedArrayCount);
    }
    ZV_ASSERT(0x02342423, result || refused(), "type");
    return result;
}

// A null class is passed on as a null name, and its effect depends on the codes: a struct gives
// null, while an array of TYPE_POINTER elements still gets a type.
zvTypeManager::Type* zvDataObjectUtil::getTypeFromMemberClass(zvTypeManager& typeManager, zvClassMember::Type type,
                                                              zvClassMember::Type subType, const zvClass* cls,
                                                              int fixedArrayCount)
{
    return getTypeFromMemberType(typeManager, type, subType, cls ? cls->getName() : ZV_NULL, fixedArrayCount);
}

// Conversion of object graphs into native objects

namespace
{
    ZV_FORCE_INLINE bool isMarker(const zvDataObject::Handle& h)
    {
        return h.p0 == ZV_NULL && h.p1 == ZV_NULL;
    }

    // Fills one pointer slot in native memory. A variant slot is two adjacent words, object then
    // class, so the class pointer goes sizeof(void*) bytes further on. Copying bytes avoids
    // assuming the slot's declared pointer type.
    void writePatch(const zvDataObjectUtil::PointerPatch& patch, const zvVariant& native)
    {
        std::memcpy(patch.m_addr, &native.m_object, sizeof(void*));
        if (patch.m_isVariant)
        {
            std::memcpy(static_cast<char*>(patch.m_addr) + sizeof(void*), &native.m_class, sizeof(void*));
        }
    }
} // namespace

// The heap flag chooses the mode: set, the objects are meant to become live and counted, so owning
// cycles and oversized objects are refused; clear, they are laid out for packfile data. The
// registry may be null and is otherwise held until destruction.
zvDataObjectUtil::NativeConverter::NativeConverter(const zvClassNameRegistry* registry, bool allocatedOnHeap,
                                                   bool clearSourceObjects)
    : m_numPendingHandles(0), m_registry(registry), m_trackedData(ZV_NULL), m_allocatedOnHeap(allocatedOnHeap ? 1 : 0),
      m_clearSourceObjects(clearSourceObjects ? 1 : 0)
{
    if (m_registry)
    {
        m_registry->addReference();
    }
}

zvDataObjectUtil::NativeConverter::~NativeConverter()
{
    // Each make method must have drained the work lists and given up the tracked data before the
    // converter dies. If tracked data is still held, the release below drops this converter's
    // reference to it.
    ZV_ASSERT(0x54052922, m_todos.getSize() == 0, "m_todos.getSize()==0");
    ZV_ASSERT(0x33C9D0CB, m_numPendingHandles == 0, "m_pointerPatchesFromHandle.getNumKeys()==0");
    ZV_ASSERT(0x67D5F2A4, m_trackedData == ZV_NULL, "m_trackedData == ZV_NULL");
    if (m_trackedData)
    {
        m_trackedData->removeReference();
    }
    if (m_registry)
    {
        m_registry->removeReference();
    }
    m_todos.clearAndDeallocate();
    m_inProgress.clearAndDeallocate();
    m_postFinish.clearAndDeallocate();
}

int zvDataObjectUtil::NativeConverter::numPendingFor(const zvDataObject::Handle& handle, bool& anyOwningOut) const
{
    int n = 0;
    anyOwningOut = false;
    for (int i = m_pointerPatchesFromHandle.getFirstIndex(handle.p0); i >= 0;
         i = m_pointerPatchesFromHandle.getNextIndex(i))
    {
        const PendingPatch& p = m_pointerPatchesFromHandle.getValue(i);
        if (p.m_p1 == handle.p1)
        {
            n++;
            anyOwningOut = anyOwningOut || p.m_patch.m_isOwning;
        }
    }
    return n;
}

// Connects one pointer slot to its target. If the target exists, the slot is written at once;
// otherwise the slot is filed until resolvePatches runs. A non-owning reference does not schedule
// its target, so an object reached only that way is not created.
zvResult zvDataObjectUtil::NativeConverter::requestObject(const PointerPatch& patch, const zvDataObject::Handle& handle)
{
    ZV_ASSERT(0x6ECA3228, handle.p0 != ZV_NULL, "handle.p0 != ZV_NULL");
    CreatedObject* created = m_createdObjects.find(handle);
    // An object is in progress from resolvePatches until its marker is popped, while the objects
    // scheduled under it are converted. If A owns B and B owns A, filling B requests A while A is
    // still in progress, and the heap conversion fails. An object owning itself is caught the same
    // way.
    if (m_allocatedOnHeap && patch.m_isOwning && created && created->m_inProgress)
    {
        // Reference counts could never free such a cycle.
        ZV_WARN(0x19CA1F60, "Circular reference detected, loading as refcounted objects failed.");
        return ZV_FAILURE;
    }
    if (created)
    {
        const zvVariant native = {created->m_object, created->m_class};
        writePatch(patch, native);
        // Later owning references are added one at a time here; those filed before creation were
        // counted together in resolvePatches. Non-owning pointers and classes without counting
        // leave the count alone.
        if (patch.m_isOwning && isReferencedObjectClass(*created->m_class))
        {
            created->m_refCount++;
        }
        return ZV_SUCCESS;
    }
    bool anyOwning = false;
    const int numPending = numPendingFor(handle, anyOwning);
    ZV_ASSERT(0x590AB53D, handle.p0, "handle.p0");
    // An object is scheduled once, by its first owning reference. Its room is had before the patch is
    // filed, so that a refusal files neither.
    const bool schedule = patch.m_isOwning && !anyOwning;
    if ((schedule && m_todos.reserve(m_todos.getSize() + 1) != ZV_SUCCESS) ||
        m_pointerPatchesFromHandle.insert(handle.p0, {patch, handle.p1}) != ZV_SUCCESS)
    {
        ZV_WARN(0x4E21C7A5, "Out of memory: a reference could not be recorded, the conversion fails.");
        return ZV_FAILURE;
    }
    if (schedule)
    {
        m_todos.pushBack(handle);
    }
    // Counts distinct handles, not slots: three pointers to one uncreated object raise it once,
    // and resolvePatches lowers it once.
    if (numPending == 0)
    {
        m_numPendingHandles++;
    }
    return ZV_SUCCESS;
}

// Runs when an object has its memory but not yet its members, so references back to it met during
// filling find it already created. It writes the filed slots and records the object. Two owning
// slots and one non-owning slot give a counted object a starting count of 2.
zvResult zvDataObjectUtil::NativeConverter::resolvePatches(const zvDataObject::Handle& handle, const zvVariant& native,
                                                           int blockSize)
{
    int numOwning = 0;
    int numMatching = 0;
    int numOthers = 0;
    for (int i = m_pointerPatchesFromHandle.getFirstIndex(handle.p0); i >= 0;
         i = m_pointerPatchesFromHandle.getNextIndex(i))
    {
        const PendingPatch& p = m_pointerPatchesFromHandle.getValue(i);
        if (p.m_p1 != handle.p1)
        {
            numOthers++;
            continue;
        }
        writePatch(p.m_patch, native);
        numOwning += p.m_patch.m_isOwning ? 1 : 0;
        numMatching++;
    }
    if (numMatching > 0)
    {
        m_numPendingHandles--;
        // Removing the whole key is valid only if each entry under it belongs to this handle;
        // otherwise it would drop slots still waiting for another object.
        if (numOthers == 0)
        {
            m_pointerPatchesFromHandle.removeKey(handle.p0);
        }
        else
        {
            // Handles sharing the first word: take this handle's entries out one by one.
            for (bool found = true; found;)
            {
                found = false;
                for (int i = m_pointerPatchesFromHandle.getFirstIndex(handle.p0); i >= 0;
                     i = m_pointerPatchesFromHandle.getNextIndex(i))
                {
                    if (m_pointerPatchesFromHandle.getValue(i).m_p1 == handle.p1)
                    {
                        // The scan starts again from the first entry after each removal, so an
                        // index from before the removal is not used afterwards.
                        m_pointerPatchesFromHandle.remove(handle.p0, i);
                        found = true;
                        break;
                    }
                }
            }
        }
    }
    const bool counted = isReferencedObjectClass(*native.m_class);
    if (!m_createdObjects.insert(handle, {native.m_object, native.m_class, counted ? numOwning : 0, blockSize, 1}))
    {
        ZV_WARN(0x4E21C7A3, "Out of memory: a created object could not be recorded, the conversion fails.");
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

// Takes over what the converter produced for one object: blocks go to the tracked data first, then
// each outgoing pointer is requested. A negative size marks a block that is released through
// easyFree; other blocks need their exact size to be freed.
zvResult zvDataObjectUtil::NativeConverter::absorbCopyInfo(const zvDataObjectToNative::CopyInfoOut& info)
{
    for (int i = 0; i < info.allocs.getSize(); i++)
    {
        const zvDataObjectToNative::Alloc& a = info.allocs[i];
        const zvResult kept =
            a.m_size < 0 ? m_trackedData->addAllocation(a.m_addr) : m_trackedData->addChunk(a.m_addr, a.m_size, 7);
        if (kept != ZV_SUCCESS)
        {
            // Refused: the blocks the tracked data does not hold are freed here.
            zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
            // Blocks before i are already held by the tracked data and must not be freed twice. If
            // block 2 of 5 is refused, blocks 2, 3 and 4 are freed here.
            for (int j = i; j < info.allocs.getSize(); j++)
            {
                const zvDataObjectToNative::Alloc& b = info.allocs[j];
                if (b.m_size < 0)
                {
                    zvMemoryRouter::easyFree(heap, b.m_addr);
                }
                else
                {
                    heap.freeBlock(b.m_addr, b.m_size);
                }
            }
            return ZV_FAILURE;
        }
    }
    for (const zvDataObjectToNative::PointerInfo& p : info.pointersOut)
    {
        if (m_inProgress.getSize() > 0)
        {
            // The pairs stay whole: a refused half would pair every later reference wrongly.
            if (m_references.reserve(m_references.getSize() + 2) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
            // Stored flat as source handle, then target handle, for finishingOrder to read in
            // steps of two. Non-owning references are recorded too, since they also affect the
            // order. The root request bypasses this method, so it adds no pair.
            m_references.pushBack(m_inProgress.back());
            m_references.pushBack(p.m_handle);
        }
        const PointerPatch patch = {p.m_addr, p.m_isVariant, p.m_isOwning};
        if (requestObject(patch, p.m_handle) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
    }
    return ZV_SUCCESS;
}

// Empties the walk's state after a failure, so that the destructor's checks hold and no slot in
// memory about to be freed is written later. The tracked data is left alone: the make methods
// release it, and the blocks with it.
void zvDataObjectUtil::NativeConverter::abandon()
{
    m_pointerPatchesFromHandle.clear();
    m_numPendingHandles = 0;
    m_todos.clear();
    m_inProgress.clear();
    m_references.clear();
    m_createdObjects.clear();
}

// Gives indices into m_createdObjects with targets before the objects that point at them. If 0
// points at 1 and 2, and 2 points at 1, the order is 1, 2, 0. Within a cycle, some object must
// precede one of its targets. False means memory was refused.
bool zvDataObjectUtil::NativeConverter::finishingOrder(zvArray<int>& orderOut) const
{
    const int n = m_createdObjects.getSize();
    // The references as lists per object: first[i] .. first[i + 1] in targets.
    zvArray<int> first;
    first.setSize(n + 1);
    zvArray<int> targets;
    targets.setSize(m_references.getSize() / 2);
    zvArray<int> from;
    from.setSize(targets.getSize());
    // The setSize results are not looked at, so comparing the sizes is how a refusal is noticed
    // before the arrays are indexed.
    if (first.getSize() != n + 1 || targets.getSize() != m_references.getSize() / 2 ||
        from.getSize() != targets.getSize())
    {
        return false;
    }
    std::fill(first.begin(), first.end(), 0);
    for (int e = 0; e < targets.getSize(); e++)
    {
        from[e] = m_createdObjects.indexOf(m_references[2 * e]);
        targets[e] = m_createdObjects.indexOf(m_references[2 * e + 1]);
        // A reference whose target was not created, such as a dangling non-owning one, has a
        // negative index and is left out of the lists.
        if (from[e] >= 0 && targets[e] >= 0)
        {
            // Counts go one slot to the right so that the running sum below turns them into start
            // positions. With 2, 0 and 1 references, first holds 0, 2, 0, 1 and then 0, 2, 2, 3:
            // object 2 owns the range from 2 up to 3.
            first[from[e] + 1]++;
        }
    }
    for (int i = 0; i < n; i++)
    {
        first[i + 1] += first[i];
    }
    zvArray<int> edges;
    edges.setSize(first[n]);
    zvArray<int> fill;
    fill.setSize(n);
    if (edges.getSize() != first[n] || fill.getSize() != n)
    {
        return false;
    }
    // A copy serves as the write position of each list, because first must keep the start
    // positions for the traversal.
    for (int i = 0; i < n; i++)
    {
        fill[i] = first[i];
    }
    for (int e = 0; e < targets.getSize(); e++)
    {
        if (from[e] >= 0 && targets[e] >= 0)
        {
            edges[fill[from[e]]++] = targets[e];
        }
    }
    // Depth first, an object placed once all its targets are; the stack holds an object and its next edge.
    zvArray<zvUint8> seen;
    seen.setSize(n);
    zvArray<int> stack;
    orderOut.clear();
    // The order takes each object once: with its room reserved, only the stack can be refused below.
    if (seen.getSize() != n || orderOut.reserve(n) != ZV_SUCCESS)
    {
        return false;
    }
    std::fill(seen.begin(), seen.end(), zvUint8(0));
    // Each object is tried as a root, so the ones that no earlier root reaches are placed as well.
    for (int root = 0; root < n; root++)
    {
        if (seen[root])
        {
            continue;
        }
        seen[root] = 1;
        if (stack.reserve(2) != ZV_SUCCESS)
        {
            return false;
        }
        stack.pushBack(root);
        stack.pushBack(first[root]);
        while (stack.getSize() > 0)
        {
            const int i = stack[stack.getSize() - 2];
            int& next = stack.back();
            if (next < first[i + 1])
            {
                // The position is advanced before anything is pushed, because next refers into the
                // stack's storage and the reserve below may move it. It must not be used after
                // that point.
                const int t = edges[next++];
                if (!seen[t])
                {
                    if (stack.reserve(stack.getSize() + 2) != ZV_SUCCESS)
                    {
                        return false;
                    }
                    // Marked when pushed, not when placed, so an object met again while still on
                    // the stack is skipped. This is what ends the walk on cycles.
                    seen[t] = 1;
                    stack.pushBack(t);
                    stack.pushBack(first[t]);
                }
                continue;
            }
            orderOut.pushBack(i);
            stack.popBack();
            stack.popBack();
        }
    }
    return true;
}

// Creates each object reachable through owning references, using an explicit stack instead of
// recursion. Returns the top object with its class, or a null pair on failure. Even after a
// failure the blocks stay with m_trackedData, which the caller must release.
zvVariant zvDataObjectUtil::NativeConverter::convertGraph(const zvDataObject& top)
{
    zvVariant result = {ZV_NULL, ZV_NULL};
    // Kept apart because result is itself a patch target: once the top object is created it holds
    // a pointer, which must not be returned if a later object fails.
    const zvVariant none = result;
    // An object wrapped without its class (its view refused, or not registered) converts to nothing.
    const zvDataClass topClass = top.isNull() ? zvDataClass() : top.getClass();
    if (topClass.isNull())
    {
        return none;
    }
    zvDataWorld* world = topClass.getWorld();
    // A view or type the source world was refused reads as a null pointer or a missing value, not as a
    // failure: any refusal during the walk fails the conversion.
    const zvAllocationWatch heapWatch;
    zvDataObjectToNative::CopyInfoOut info;
    info.pointersOut.reserve(32);
    const zvDataObjectToNative converter(m_registry, m_allocatedOnHeap != 0);

    // The top object is requested like any other, through an owning variant slot that happens to
    // be the local result. That schedules it and gives a counted top object one reference, which
    // stands for the holder of the result.
    const PointerPatch rootPatch = {&result, 1, 1};
    if (requestObject(rootPatch, top.getHandle()) != ZV_SUCCESS)
    {
        abandon();
        return none;
    }
    while (m_todos.getSize() > 0)
    {
        const zvDataObject::Handle h = m_todos.back();
        if (isMarker(h))
        {
            // The marker surfaces only when everything pushed above it has been converted, so the
            // object is no longer an ancestor of what follows. m_inProgress grows and shrinks in
            // step with the markers.
            m_todos.popBack();
            if (CreatedObject* done = m_createdObjects.find(m_inProgress.back()))
            {
                done->m_inProgress = 0;
            }
            m_inProgress.popBack();
            continue;
        }
        if (m_inProgress.reserve(m_inProgress.getSize() + 1) != ZV_SUCCESS)
        {
            abandon();
            return none;
        }
        m_inProgress.pushBack(h);
        // Overwriting the entry in place needs no new room, and it puts the marker below the
        // children that filling is about to push.
        m_todos.back() = zvDataObject::Handle{ZV_NULL, ZV_NULL};
        const zvDataObject obj = world->findObject(h);
        const zvVariant native = converter.allocateObject(obj, info);
        ZV_ASSERT(0x200C7E8D, (native.m_object == ZV_NULL) == (native.m_class == ZV_NULL),
                  "(native.m_object==ZV_NULL) == (native.m_class==ZV_NULL)");
        bool ok = native.m_object != ZV_NULL && native.m_class != ZV_NULL;
        // The object's own block, if listed, is the last allocation at this point, before filling
        // adds more. The value -1 means there is no such entry, and later steps then use the size
        // from the class.
        const int blockSize = ok && info.allocs.getSize() > 0 && info.allocs.back().m_addr == native.m_object
                                  ? info.allocs.back().m_size
                                  : -1;
        // The largest size that fits is 65535. A size of 65536 shifted left by 16 would leave 0 in
        // a 32-bit word.
        if (ok && m_allocatedOnHeap && isReferencedObjectClass(*native.m_class) &&
            (blockSize < 0 ? native.m_class->getObjectSize() : blockSize) > 0xFFFF)
        {
            // The size lives in 16 bits of the reference word: such an object could not free itself.
            ZV_ASSERT(0x7343F387, false, "Live object too large to convert");
            ok = false;
        }
        if (ok)
        {
            // Unrecorded, the object is freed with the tracked data's blocks below.
            ok = resolvePatches(h, native, blockSize) == ZV_SUCCESS &&
                 converter.fillNativeMembers(native.m_object, obj, info, blockSize) == ZV_SUCCESS;
            // The call comes first in the expression so that it runs even when filling failed. The
            // other way round, the blocks made so far would be left without an owner.
            ok = absorbCopyInfo(info) == ZV_SUCCESS && ok;
        }
        else
        {
            // Blocks already made for this object still go to the tracked data, which frees them.
            info.pointersOut.clear();
            absorbCopyInfo(info);
        }
        // The same info serves the whole walk. Entries left in it would be handed over again with
        // the next object, and their blocks would get two owners.
        info.pointersOut.clear();
        info.allocs.clear();
        if (!ok)
        {
            abandon();
            return none;
        }
        // Must come after filling, which reads the members from obj.
        if (m_clearSourceObjects)
        {
            obj.getImplementation()->clearMembers();
        }
    }
    if (heapWatch.failed())
    {
        ZV_WARN(0x4E21C7A7, "Out of memory reading the objects to convert: the conversion fails.");
        abandon();
        return none;
    }
    // Handles left here have only non-owning references, as an owning one would have scheduled the
    // object and the loop would have created it.
    if (m_numPendingHandles != 0)
    {
        // A file's bytes can point at an object nothing owns: said, not asserted.
        ZV_WARN(0x1D4D6659, "There are dangling (unresolved) pointers in the file: objects they point at are "
                            "owned by nothing. The pointers are nulled.");
        m_pointerPatchesFromHandle.clear();
        m_numPendingHandles = 0;
    }
    return result;
}

namespace
{
    void outOfMemoryOrdering()
    {
        ZV_WARN(0x4E21C7A4, "Out of memory: the objects could not be ordered for finishing, the conversion fails.");
    }
} // namespace

// The packfile counterpart of finishObjects: it registers the objects with the tracked data and
// makes none of them live. A partial registration is harmless to the caller's result, because on
// false the caller releases the tracked data.
bool zvDataObjectUtil::NativeConverter::trackObjects()
{
    ZV_ASSERT(0x7F63FCBA, m_todos.getSize() == 0, "m_todos.getSize()==0");
    // Tracked in the order the packfile data finishes them: every object after what it points at.
    zvArray<int> order;
    if (!finishingOrder(order))
    {
        outOfMemoryOrdering();
        return false;
    }
    for (const int i : order)
    {
        const CreatedObject& c = m_createdObjects.getEntry(i).m_value;
        // An object left out would never be finished or destroyed: the conversion fails instead.
        if (m_trackedData->trackObject(c.m_object, c.m_class->getName()) != ZV_SUCCESS ||
            (hasPostFinishAttribute(*c.m_class) &&
             m_trackedData->addPostFinishObject({c.m_object, c.m_class}) != ZV_SUCCESS))
        {
            ZV_WARN(0x4E21C7A6, "Out of memory: the objects could not be tracked for finishing, the conversion fails.");
            return false;
        }
    }
    return true;
}

// Turns raw blocks into live objects. Every check that can fail comes before the second loop, so a
// failure leaves plain memory that can be freed without destructors. Each object is then given its
// count and finished, in an order that puts targets first.
zvResult zvDataObjectUtil::NativeConverter::finishObjects(const zvTypeInfoRegistry& typeReg)
{
    ZV_ASSERT(0x7F63FCBA, m_todos.getSize() == 0, "m_todos.getSize()==0");
    // A class with a virtual table cannot become live without its type info; check all before finishing any.
    for (int i = 0; i < m_createdObjects.getSize(); i++)
    {
        const CreatedObject& c = m_createdObjects.getEntry(i).m_value;
        if (c.m_class->hasVtable() && !typeReg.getTypeInfo(c.m_class->getName()))
        {
            ZV_ASSERT(0x4A45F946, false, "false\nFound unregistered type '" << c.m_class->getName() << "'.");
            return ZV_FAILURE;
        }
        // The count lives in 16 bits of the reference word: a wrapped count would free a held object.
        if (c.m_refCount > zvInt32(0xFFFF))
        {
            ZV_WARN(0x2B7E41C3, "Object '" << c.m_class->getName() << "' has " << c.m_refCount
                                           << " owning references, more than its count holds; loading as "
                                              "refcounted objects failed.");
            return ZV_FAILURE;
        }
    }
    zvArray<int> order;
    // Refused before any object is finished, so none becomes live.
    if (!finishingOrder(order) || m_postFinish.reserve(m_postFinish.getSize() + order.getSize()) != ZV_SUCCESS)
    {
        outOfMemoryOrdering();
        return ZV_FAILURE;
    }
    for (const int i : order)
    {
        const CreatedObject& c = m_createdObjects.getEntry(i).m_value;
        if (hasPostFinishAttribute(*c.m_class))
        {
            m_postFinish.pushBack({c.m_object, c.m_class});
        }
        // Zero means the class has no counting: a counted object exists only because an owning
        // reference scheduled it, so it has at least 1.
        if (c.m_refCount > 0)
        {
            ZV_ASSERT(0x687DBAAE, isReferencedObjectClass(*c.m_class), "zvReferencedObjectClass.isSuperClass(klass)");
            const zvUint32 size = zvUint32(c.m_allocSize >= 0 ? c.m_allocSize : c.m_class->getObjectSize());
            // The object is not finished yet (it has no virtual table): its count word is reached by offset,
            // not through the class.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
            constexpr std::size_t countOffset = offsetof(zvReferencedObject, m_memSizeAndRefCount);
#pragma GCC diagnostic pop
            zvUint32& count = *reinterpret_cast<zvUint32*>(static_cast<char*>(c.m_object) + countOffset);
            std::atomic_ref<zvUint32> word(count);
            zvUint32 old = word.load();
            // Size goes in the upper 16 bits and count in the lower 16: a 64-byte object with 2
            // owners stores 0x00400002. The new value does not depend on the old one, which is
            // only what the exchange compares with; a failed try reloads it.
            while (!word.compare_exchange_weak(old, (size << 16) | zvUint32(c.m_refCount)))
            {
            }
        }
        // Comes after the count is written, so the object does not become live with an unset
        // reference word.
        typeReg.finishLoadedObject(c.m_object, c.m_class->getName());
    }
    return ZV_SUCCESS;
}

// A separate pass after all objects are finished, so a post-finish function can follow pointers to
// other objects, even within a cycle. The list is in finishing order and is emptied afterwards, so
// a second call does nothing.
void zvDataObjectUtil::NativeConverter::callPostFinish()
{
    for (const zvVariant& v : m_postFinish)
    {
        const zvPostFinishFunction fn = getPostFinishFunction(*v.m_class);
        ZV_ASSERT(0x1E974825, fn, "Object does not have PostFinish attribute");
        if (fn)
        {
            fn(v.m_object);
        }
    }
    m_postFinish.clear();
}

// Ends the tracked data's ownership of the blocks. It has to follow the registration of uncounted
// objects, since from here on the resource and the reference counts are what keep and free the
// memory.
void zvDataObjectUtil::NativeConverter::detachMemory()
{
    zvArray<zvResource::Import> imports;
    zvArray<zvResource::Export> exports;
    m_trackedData->getImportsExports(imports, exports);
    ZV_ASSERT(0x3B49BB01, exports.getSize() == 0, "m_exports.getSize() == 0");
    ZV_ASSERT(0x1DDA3DC0, imports.getSize() == 0, "m_imports.getSize() == 0");
    m_trackedData->detachMemory();
}

// Builds live objects owned by a resource. Everything that can be refused happens while the
// tracked data still owns the blocks; finishing is the last such step. After it come the
// post-finish calls, the handover of uncounted objects and the detaching of the memory.
zvObjectResource* zvDataObjectUtil::NativeConverter::makeObjectResource(const zvDataObject& obj,
                                                                        const zvTypeInfoRegistry* typeReg)
{
    m_trackedData = new zvPackfileData(ZV_NULL);
    if (m_trackedData == ZV_NULL)
    {
        return ZV_NULL;
    }
    const zvVariant top = convertGraph(obj);
    // The resource is made before any object is finished: refused after, live objects would have no owner.
    zvObjectResource* resource = top.m_object && typeReg ? new zvObjectResource(top) : ZV_NULL;
    int numUncounted = 0;
    for (int i = 0; i < m_createdObjects.getSize(); i++)
    {
        const CreatedObject& c = m_createdObjects.getEntry(i).m_value;
        // The top object is left out because the resource already holds it as its contents; the
        // rest need an entry of their own.
        numUncounted += !isReferencedObjectClass(*c.m_class) && c.m_object != top.m_object;
    }
    // The room is reserved first: if finishing ran before it, a refusal would leave live objects
    // to be thrown away as plain blocks.
    if (resource &&
        (resource->reserveUncountedObjects(numUncounted) != ZV_SUCCESS || finishObjects(*typeReg) != ZV_SUCCESS))
    {
        // Nothing was finished: the blocks go with the tracked data, not with the resource.
        resource->stealContentsPointer(ZV_NULL, ZV_NULL);
        resource->removeReference();
        resource = ZV_NULL;
    }
    if (resource)
    {
        callPostFinish();
        resource->setClassNameRegistry(m_registry);
        resource->setTypeInfoRegistry(typeReg);
        // Objects without counting are owned by nothing else: the resource frees them.
        for (int i = 0; i < m_createdObjects.getSize(); i++)
        {
            const CreatedObject& c = m_createdObjects.getEntry(i).m_value;
            if (isReferencedObjectClass(*c.m_class))
            {
                continue;
            }
            if (c.m_object == top.m_object)
            {
                // The contents need their actual block size recorded as well, or -1 if no sized
                // block was noted for them.
                resource->setContentsBlockSize(c.m_allocSize);
            }
            else
            {
                resource->addUncountedObject({c.m_object, c.m_class}, c.m_allocSize);
            }
        }
        detachMemory();
    }
    // Without a resource the blocks are freed with the tracked data; no object was tracked, so no destructor runs.
    m_trackedData->removeReference();
    m_trackedData = ZV_NULL;
    m_createdObjects.clear();
    m_references.clear();
    return resource;
}

// Here the tracked data is itself the result, so its memory is not detached and the objects are
// not finished. On failure, releasing it frees the blocks already made.
zvPackfileData* zvDataObjectUtil::NativeConverter::makePackfileData(const zvDataObject& obj)
{
    m_trackedData = new zvPackfileData(m_registry);
    if (m_trackedData == ZV_NULL)
    {
        return ZV_NULL;
    }
    const zvVariant top = convertGraph(obj);
    zvPackfileData* result = ZV_NULL;
    if (top.m_object && top.m_class && trackObjects())
    {
        m_trackedData->setContentsWithName(top.m_object, top.m_class->getName());
        result = m_trackedData;
    }
    else
    {
        m_trackedData->removeReference();
    }
    // Cleared without a release: on success the reference passes to the caller, and on failure it
    // is already gone.
    m_trackedData = ZV_NULL;
    m_createdObjects.clear();
    m_references.clear();
    return result;
}

// Heap mode. A type registry is required here because the objects are finished during the call.
// Null comes back for a missing registry, a null object or any failed conversion.
zvObjectResource* zvDataObjectUtil::toObjectResource(const zvDataObject& obj, const zvClassNameRegistry* classReg,
                                                     const zvTypeInfoRegistry* typeReg, bool clearSourceObjects)
{
    ZV_ASSERT(0x693C0602, classReg, "classReg");
    if (!classReg || !typeReg)
    {
        return ZV_NULL;
    }
    if (obj.isNull())
    {
        ZV_WARN(0x741F408F, "Can not convert null object to zvObjectResource. Return ZV_NULL.");
        return ZV_NULL;
    }
    NativeConverter converter(classReg, true, clearSourceObjects);
    return converter.makeObjectResource(obj, typeReg);
}

zvObjectResource* zvDataObjectUtil::toObjectResource(const zvDataObject& obj, bool clearSourceObjects)
{
    zvBuiltinTypeRegistry& builtin = zvBuiltinTypeRegistry::getInstance();
    return toObjectResource(obj, builtin.getClassNameRegistry(), builtin.getTypeInfoRegistry(), clearSourceObjects);
}

// Packfile mode. No type registry is asked for, since the objects are only tracked for finishing
// and not finished here.
zvPackfileData* zvDataObjectUtil::toPackfileData(const zvDataObject& obj, const zvClassNameRegistry* classReg,
                                                 bool clearSourceObjects)
{
    if (obj.isNull())
    {
        ZV_WARN(0x741F408E, "Can not convert null object to zvPackfileData. Return ZV_NULL.");
        return ZV_NULL;
    }
    ZV_ASSERT(0x693C0602, classReg, "classReg");
    if (!classReg)
    {
        return ZV_NULL;
    }
    NativeConverter converter(classReg, false, clearSourceObjects);
    return converter.makePackfileData(obj);
}

zvPackfileData* zvDataObjectUtil::toPackfileData(const zvDataObject& obj, bool clearSourceObjects)
{
    return toPackfileData(obj, zvBuiltinTypeRegistry::getInstance().getClassNameRegistry(), clearSourceObjects);
}

zvResult zvDataObjectUtil::deepCopyWorld(zvDataWorld& dst, const zvDataWorld& src)
{
    zvDataWorldCloner cloner(dst, src);
    return cloner.clone();
}
