/*
 * Keeps one record for each live block, indexed by the block's address, plus a table of type
 * definitions by name. The creation reports all pass through addRecord and the deletion reports
 * through removeRecord, so both sides keep the map, the record free list and the change log in
 * step under one lock. Records come from the free list, while the maps take their storage from the
 * allocator slot. Clashes and failed lookups are noted under the lock and reported after it is
 * released.
 */
#include <Common/Base/Memory/Tracker/Default/zvDefaultMemoryTracker.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>

#include <new>

namespace
{
    typedef zvMemoryTracker::TypeDefinition Def;

    // 64-bit sizes: long, zv_size_t, zvUlong and zvLong are pointer-sized here.
    const Def s_builtIns[zvDefaultMemoryTracker::NUM_BUILT_IN_DEFINITIONS] = {
        {"signed char", "zvBase", 1, 1, Def::TYPE_BASIC}, {"zvInt64", "zvBase", 8, 8, Def::TYPE_BASIC},
        {"zvInt32", "zvBase", 4, 4, Def::TYPE_BASIC},     {"zvInt16", "zvBase", 2, 2, Def::TYPE_BASIC},
        {"zvInt8", "zvBase", 1, 1, Def::TYPE_BASIC},      {"zvUint64", "zvBase", 8, 8, Def::TYPE_BASIC},
        {"zvUint32", "zvBase", 4, 4, Def::TYPE_BASIC},    {"zvUint16", "zvBase", 2, 2, Def::TYPE_BASIC},
        {"zvUint8", "zvBase", 1, 1, Def::TYPE_BASIC},     {"zvReal", "zvBase", 4, 4, Def::TYPE_BASIC},
        {"int", "zvBase", 4, 4, Def::TYPE_BASIC},         {"char", "zvBase", 1, 1, Def::TYPE_BASIC},
        {"short", "zvBase", 2, 2, Def::TYPE_BASIC},       {"long", "zvBase", 8, 8, Def::TYPE_BASIC},
        {"zv_size_t", "zvBase", 8, 8, Def::TYPE_BASIC},   {"zvTransform", "zvBase", 64, 16, Def::TYPE_BASIC},
        {"zvVector4", "zvBase", 16, 16, Def::TYPE_BASIC}, {"zvRotation", "zvBase", 48, 16, Def::TYPE_BASIC},
        {"zvMatrix3", "zvBase", 48, 16, Def::TYPE_BASIC}, {"zvMatrix4", "zvBase", 64, 16, Def::TYPE_BASIC},
        {"zvHalf", "zvBase", 2, 2, Def::TYPE_BASIC},      {"float", "zvBase", 4, 4, Def::TYPE_BASIC},
        {"zvBool", "zvBase", 1, 1, Def::TYPE_BASIC},      {"zvUFloat8", "zvBase", 1, 1, Def::TYPE_BASIC},
        {"zvUlong", "zvBase", 8, 8, Def::TYPE_BASIC},     {"zvLong", "zvBase", 8, 8, Def::TYPE_BASIC},
        {"zv_size_t", "zvBase", 8, 8, Def::TYPE_BASIC},
    };

    ZV_CLASS_RECORD_NAMED(s_defaultMemoryTrackerClass, "zvDefaultMemoryTracker", zvDefaultMemoryTracker,
                          &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
} // namespace

zvDefaultMemoryTracker::zvDefaultMemoryTracker(zvMemoryAllocator* allocator)
    : m_recordChanges(false), m_classAllocFreeList(int(sizeof(ClassAlloc)), int(alignof(ClassAlloc)), 4096, allocator),
      m_assertOnRemove(ZV_NULL), m_lock(0)
{
    // This runs in the body because addTypeDefinition takes m_lock and fills m_nameTypeMap, which
    // must both be constructed by then.
    addBuiltInTypeDefinitions();
}

zvDefaultMemoryTracker::~zvDefaultMemoryTracker()
{
    // The maps only point at records, so clearing them frees none; releaseAll then gives back the
    // records' memory in one go. The name map is left to its own destructor.
    m_deletedMap.clearAndDeallocate();
    m_createdMap.clearAndDeallocate();
    m_classAllocMap.clearAndDeallocate();
    m_classAllocFreeList.releaseAll();
}

const zvMemoryTracker::TypeDefinition* zvDefaultMemoryTracker::getBuiltInTypeDefinitions()
{
    return s_builtIns;
}

void zvDefaultMemoryTracker::addBuiltInTypeDefinitions()
{
    for (const Def& d : s_builtIns)
    {
        // The map keeps the address of d, which is sound because the table is static. The second
        // "zv_size_t" entry finds its name taken and is ignored.
        addTypeDefinition(d);
    }
}

void zvDefaultMemoryTracker::addRecord(const char* typeName, int size, void* block, int flags)
{
    if (!block)
    {
        return;
    }
    const char* clashType = ZV_NULL;
    bool stored = false;
    {
        zvCriticalSectionLock guard(&m_lock);
        // The record is taken and filled before the map is probed, so that a single probe can
        // insert it. Each path below must then either leave it in the map or give it back.
        ClassAlloc* rec = static_cast<ClassAlloc*>(m_classAllocFreeList.alloc());
        if (rec)
        {
            rec->m_typeName = typeName;
            rec->m_size = size;
            rec->m_ptr = block;
            rec->m_flags = flags;
            // One probe: an existing entry keeps its value, which tells a clash.
            const ClassAllocMap::Iterator it = m_classAllocMap.findOrInsertKey(block, rec);
            if (m_classAllocMap.isValid(it))
            {
                stored = true;
                ClassAlloc* old = m_classAllocMap.getValue(it);
                // A different value means the address was already tracked. If a block recorded as
                // type A is reported again as type B, the probe returns A's record, B's takes its
                // place and A's goes back to the free list.
                if (old != rec)
                {
                    m_classAllocMap.setValue(it, rec);
                    // The replaced record would otherwise stay taken until the tracker dies.
                    clashType = old->m_typeName ? old->m_typeName : "(null)";
                    // The free list may hand this memory out again for another block, whose
                    // removal would then set off the assert by mistake.
                    if (old == m_assertOnRemove)
                    {
                        m_assertOnRemove = ZV_NULL;
                    }
                    m_classAllocFreeList.free(old);
                }
                if (m_recordChanges)
                {
                    // Only the keys of this map are used: getNumCreated counts them and
                    // removeRecord erases by them.
                    m_createdMap.insert(block, rec);
                }
            }
            else
            {
                // The map could not take the entry, so the block stays untracked. Returning the
                // record keeps getNumRecordsInUse equal to getNumClassAllocs.
                m_classAllocFreeList.free(rec);
            }
        }
        else if (const ClassAlloc* old = m_classAllocMap.getWithDefault(block, ZV_NULL))
        {
            // With no new record nothing is replaced; the lookup only finds the older type's name
            // for the clash report.
            clashType = old->m_typeName ? old->m_typeName : "(null)";
        }
    }
    // Reported outside the lock: the handler may allocate, and so reach the tracker.
    if (clashType)
    {
        ZV_ASSERT(ID_CLASH, false,
                  "false"
                      << "\n"
                      << "Memory tracker clash. There is a new object of type " << (typeName ? typeName : "(null)")
                      << " at the same address as an object of type " << clashType);
    }
    ZV_WARN_IF(!stored, 0x023423A5, "Memory tracker has no memory for the record of " << block);
}

void zvDefaultMemoryTracker::removeRecord(void* block)
{
    if (!block)
    {
        return;
    }
    bool found = false;
    bool hitAssert = false;
    {
        zvCriticalSectionLock guard(&m_lock);
        const ClassAllocMap::Iterator it = m_classAllocMap.findKey(block);
        if (m_classAllocMap.isValid(it))
        {
            found = true;
            // The record is read before its entry is removed, since the iterator no longer leads
            // to it afterwards.
            ClassAlloc* rec = m_classAllocMap.getValue(it);
            m_classAllocMap.remove(it);
            if (rec == m_assertOnRemove)
            {
                // Only noted here, because the assert is raised once the lock is released.
                hitAssert = true;
                m_assertOnRemove = ZV_NULL;
            }
            m_classAllocFreeList.free(rec);
        }
        if (m_recordChanges)
        {
            // A block both created and deleted while recording leaves no trace in either map. One
            // that was created before recording began is missing from m_createdMap, so its
            // deletion is logged in m_deletedMap.
            if (m_createdMap.removeKey(block).isFailure())
            {
                m_deletedMap.insert(block, 1);
            }
        }
    }
    ZV_ASSERT(ID_ASSERT_ON_REMOVE, !hitAssert, "Hit assert on remove");
    ZV_ASSERT(ID_POINTER_NOT_FOUND, found, "Pointer not found");
}

// The three creation reports differ only in the flag. Plain objects and raw blocks both store 0,
// so their records cannot be told apart later.
void zvDefaultMemoryTracker::onNewReferencedObject(const char* typeName, int size, void* block)
{
    addRecord(typeName, size, block, ClassAlloc::FLAG_REFERENCED);
}

void zvDefaultMemoryTracker::onDeleteReferencedObject(void* block)
{
    removeRecord(block);
}

void zvDefaultMemoryTracker::onNewObject(const char* typeName, int size, void* block)
{
    addRecord(typeName, size, block, 0);
}

void zvDefaultMemoryTracker::onDeleteObject(void* block)
{
    removeRecord(block);
}

void zvDefaultMemoryTracker::onNewRaw(const char* typeName, int size, void* block)
{
    addRecord(typeName, size, block, 0);
}

void zvDefaultMemoryTracker::onDeleteRaw(void* block)
{
    removeRecord(block);
}

void zvDefaultMemoryTracker::addTypeDefinition(const TypeDefinition& definition)
{
    if (!definition.m_typeName)
    {
        return;
    }
    zvCriticalSectionLock guard(&m_lock);
    if (!m_nameTypeMap.hasKey(definition.m_typeName))
    {
        // The address is stored, not a copy, so the definition must stay alive until the table is
        // cleared or the tracker is destroyed.
        m_nameTypeMap.insert(definition.m_typeName, &definition);
    }
}

void zvDefaultMemoryTracker::clearTypeDefinitions()
{
    zvCriticalSectionLock guard(&m_lock);
    // Destroying the map and building a new one in the same place leaves it empty and usable. The
    // two steps must stay together, since the tracker's destructor destroys this member again. The
    // built-in names go too, until addBuiltInTypeDefinitions is called.
    m_nameTypeMap.~NameTypeMap();
    new (&m_nameTypeMap) NameTypeMap();
}

const zvMemoryTracker::TypeDefinition* zvDefaultMemoryTracker::findTypeDefinition(const char* name)
{
    if (!name)
    {
        return ZV_NULL;
    }
    zvCriticalSectionLock guard(&m_lock);
    return m_nameTypeMap.getWithDefault(name, ZV_NULL);
}

const zvClass* zvDefaultMemoryTracker::getReflectedClass() const
{
    return &s_defaultMemoryTrackerClass;
}

const zvClass* zvDefaultMemoryTracker::staticClass()
{
    return &s_defaultMemoryTrackerClass;
}

int zvDefaultMemoryTracker::getTypeDefinitions(const TypeDefinition** definitionsOut)
{
    zvCriticalSectionLock guard(&m_lock);
    // A null argument asks only for the count; otherwise the array must have room for every entry
    // in the table.
    if (!definitionsOut)
    {
        return m_nameTypeMap.getSize();
    }
    int n = 0;
    for (NameTypeMap::Iterator it = m_nameTypeMap.getIterator(); m_nameTypeMap.isValid(it);
         it = m_nameTypeMap.getNext(it))
    {
        definitionsOut[n++] = m_nameTypeMap.getValue(it);
    }
    return n;
}

const zvDefaultMemoryTracker::ClassAlloc* zvDefaultMemoryTracker::findClassAlloc(const void* block)
{
    zvCriticalSectionLock guard(&m_lock);
    // The result points at the tracker's own record, so it may be used only until the block is
    // removed or reported again.
    return m_classAllocMap.getWithDefault(const_cast<void*>(block), ZV_NULL);
}

void zvDefaultMemoryTracker::setAssertOnRemove(const ClassAlloc* alloc)
{
    bool matches = true;
    {
        zvCriticalSectionLock guard(&m_lock);
        if (alloc)
        {
            // Record addresses are compared, so a copy obtained from copyClassAllocs does not
            // match although its m_ptr is the same. A mismatch also disarms any record that was
            // armed before.
            matches = m_classAllocMap.getWithDefault(alloc->m_ptr, ZV_NULL) == alloc;
        }
        m_assertOnRemove = matches ? alloc : ZV_NULL;
    }
    ZV_ASSERT(ID_WRONG_ASSERT_RECORD, matches, "m_classAllocMap.getWithDefault(alloc->m_ptr, ZV_NULL) == alloc");
}

int zvDefaultMemoryTracker::getNumClassAllocs()
{
    zvCriticalSectionLock guard(&m_lock);
    return m_classAllocMap.getSize();
}

int zvDefaultMemoryTracker::getNumRecordsInUse()
{
    zvCriticalSectionLock guard(&m_lock);
    return m_classAllocFreeList.getNumUsedElements();
}

zvResult zvDefaultMemoryTracker::copyClassAllocs(zvArrayBase<ClassAlloc>& out, zvMemoryAllocator& mem)
{
    zvCriticalSectionLock guard(&m_lock);
    out.clear();
    // The whole size is reserved first because the loop appends without checking capacity. The
    // lock held throughout keeps the number of records from growing in between.
    if (out._reserveExactly(mem, m_classAllocMap.getSize()).isFailure())
    {
        return ZV_FAILURE;
    }
    for (ClassAllocMap::Iterator it = m_classAllocMap.getIterator(); m_classAllocMap.isValid(it);
         it = m_classAllocMap.getNext(it))
    {
        out.pushBackUnchecked(*m_classAllocMap.getValue(it));
    }
    return ZV_SUCCESS;
}

void zvDefaultMemoryTracker::setRecordChanges(bool record)
{
    zvCriticalSectionLock guard(&m_lock);
    // Switching recording off keeps both maps, so the results can still be read until
    // clearChanges. Deletions made after that no longer lower getNumCreated.
    m_recordChanges = record;
}

bool zvDefaultMemoryTracker::getRecordChanges()
{
    zvCriticalSectionLock guard(&m_lock);
    return m_recordChanges;
}

int zvDefaultMemoryTracker::getNumCreated()
{
    zvCriticalSectionLock guard(&m_lock);
    return m_createdMap.getSize();
}

bool zvDefaultMemoryTracker::wasDeleted(const void* block)
{
    zvCriticalSectionLock guard(&m_lock);
    // Logged deletions are stored with the value 1, so the default 0 stands for an absent block.
    return m_deletedMap.getWithDefault(const_cast<void*>(block), 0) == 1;
}

void zvDefaultMemoryTracker::clearChanges()
{
    zvCriticalSectionLock guard(&m_lock);
    m_createdMap.clear();
    m_deletedMap.clear();
}
