#pragma once

// The recording memory tracker: every live tracked block by address, with
// its type name (the caller's constant text, never copied), size and kind,
// and the type definitions by name. One lock guards everything, since any
// thread may allocate.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Memory/Tracker/Default/zvDefaultMemoryTrackerAllocator.h>
#include <Common/Base/Memory/Allocator/FreeList/zvFreeList.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/StringMap/zvStringMap.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>

class zvDefaultMemoryTracker : public zvMemoryTracker
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvDefaultMemoryTracker)

    static constexpr zvUint32 ID_CLASH = 0x023423A4;
    static constexpr zvUint32 ID_ASSERT_ON_REMOVE = 0x02323432;
    static constexpr zvUint32 ID_POINTER_NOT_FOUND = 0x23434234;
    static constexpr zvUint32 ID_WRONG_ASSERT_RECORD = 0x2554A35A;

    struct ClassAlloc
    {
        enum FlagBits
        {
            /// Reported through the referenced-object operation.
            FLAG_REFERENCED = 1,
            /// Lies inside no memory-system allocation (set by the tracker snapshot).
            FLAG_NOT_IN_ALLOCATION = 2
        };

        const char* m_typeName;
        zvInt32 m_size;
        void* m_ptr;
        zvInt32 m_flags;
    };

    /// Number of entries of the built-in definition table (one name is listed twice).
    static constexpr int NUM_BUILT_IN_DEFINITIONS = 27;

    /// The record free list takes its blocks from allocator (the thread's heap when null).
    explicit zvDefaultMemoryTracker(zvMemoryAllocator* allocator);
    ~zvDefaultMemoryTracker() override;
    zvDefaultMemoryTracker(const zvDefaultMemoryTracker&) = delete;
    zvDefaultMemoryTracker& operator=(const zvDefaultMemoryTracker&) = delete;

    void onNewReferencedObject(const char* typeName, int size, void* block) override;
    void onDeleteReferencedObject(void* block) override;
    void onNewObject(const char* typeName, int size, void* block) override;
    void onDeleteObject(void* block) override;
    void onNewRaw(const char* typeName, int size, void* block) override;
    void onDeleteRaw(void* block) override;
    /// The first definition of a name wins.
    void addTypeDefinition(const TypeDefinition& definition) override;
    void clearTypeDefinitions() override;
    const TypeDefinition* findTypeDefinition(const char* name) override;
    const zvClass* getReflectedClass() const override;
    /// In table slot order.
    int getTypeDefinitions(const TypeDefinition** definitionsOut) override;

    /// Adds the built-in basic definitions (names already present are kept).
    void addBuiltInTypeDefinitions();
    static const TypeDefinition* getBuiltInTypeDefinitions();

    /// The record of a block start, null when absent.
    const ClassAlloc* findClassAlloc(const void* block);
    /// Removing this record asserts once; null disarms.
    void setAssertOnRemove(const ClassAlloc* alloc);

    int getNumClassAllocs();
    /// Records taken from the free list; equals getNumClassAllocs when none leaked.
    int getNumRecordsInUse();
    /// Replaces out's contents by a copy of every record, in map order, all
    /// under the lock so that allocating threads cannot change the set midway.
    /// Storage comes from mem. ZV_FAILURE when mem had no memory (out empty).
    zvResult copyClassAllocs(zvArrayBase<ClassAlloc>& out, zvMemoryAllocator& mem);

    /// Also logs creations and deletions in the two recording maps.
    void setRecordChanges(bool record);
    bool getRecordChanges();
    /// Blocks created while recording and not deleted since.
    int getNumCreated();
    /// Whether block was deleted while recording without being created then.
    bool wasDeleted(const void* block);
    /// Empties both recording maps.
    void clearChanges();

    /// The reflected record of this class, named "zvDefaultMemoryTracker".
    static const zvClass* staticClass();

private:
    void addRecord(const char* typeName, int size, void* block, int flags);
    void removeRecord(void* block);

    typedef zvPointerMap<void*, ClassAlloc*, zvDefaultMemoryTrackerAllocator> ClassAllocMap;
    typedef zvStringMap<const TypeDefinition*, zvDefaultMemoryTrackerAllocator> NameTypeMap;

    bool m_recordChanges;
    zvPointerMap<void*, zvInt32, zvDefaultMemoryTrackerAllocator> m_deletedMap;
    ClassAllocMap m_createdMap;
    zvFreeList m_classAllocFreeList;
    ClassAllocMap m_classAllocMap;
    NameTypeMap m_nameTypeMap;
    const ClassAlloc* m_assertOnRemove;
    zvCriticalSection m_lock;
};

static_assert(sizeof(zvDefaultMemoryTracker::ClassAlloc) == 32, "ClassAlloc layout (64-bit)");
