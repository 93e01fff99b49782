#pragma once

// Turns one object of a data world into a native object laid out as its
// reflected class describes. Objects held by value are filled in the same
// call; pointers to other objects and the blocks allocated are handed back to
// the caller, which creates the targets, patches the pointers and owns the
// memory.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/zvVariant.h>
#include <Common/Serialize/Data/zvDataObject.h>

class zvClassNameRegistry;

class zvDataObjectToNative
{
public:
    /// A pointer or variant slot to write once its target exists.
    struct PointerInfo
    {
        zvDataObject::Handle m_handle;
        void* m_addr;
        /// The slot is a variant: object word, then class word.
        zvUint8 m_isVariant;
        zvUint8 m_isOwning;
    };

    /// A block allocated during the conversion.
    struct Alloc
    {
        void* m_addr;
        /// Bytes, or -1 for a string made by string duplication.
        zvInt32 m_size;
    };

    /// What one object's conversion produced; steps only append.
    struct CopyInfoOut
    {
        zvArray<PointerInfo, zvContainerTempAllocator> pointersOut;
        zvArray<Alloc, zvContainerTempAllocator> allocs;

        /// Nothing for a null target.
        void addPointer(const zvDataObject& target, void* addr, bool owning);
        void addVariant(const zvDataObject& target, void* addr, bool owning);
        void addAlloc(void* addr, int size);
    };

    /// The native image of a zvArray.
    struct DummyArray
    {
        void* data;
        zvInt32 size;
        zvInt32 capacityAndFlags;
    };

    /// The native image of a zvRelArray: offset from the header's own address.
    struct DummyRelArray
    {
        zvUint16 size;
        zvUint16 offset;
    };

    /// In live mode every array and string owns its storage.
    zvDataObjectToNative(const zvClassNameRegistry* classReg, bool allocatedOnHeap);

    /// A zero-filled block for the data object's native object; both words
    /// null when none is made.
    zvVariant allocateObject(const zvDataObject& obj, CopyInfoOut& info) const;
    /// Writes every member of the data object's native class at destination,
    /// a block of blockSize bytes (-1: the size allocateObject gives it).
    zvResult fillNativeMembers(void* destination, const zvDataObject& obj, CopyInfoOut& info, int blockSize = -1) const;
    const zvClass* getNativeClass(const zvDataObject& obj) const;
    /// The native class an object reached through member is to be made as.
    const zvClass* findClassForMember(const zvClassMember& member, const zvDataObject& obj) const;

    ZV_FORCE_INLINE bool isAllocatedOnHeap() const { return m_allocatedOnHeap != 0; }

private:
    friend struct zvSerializeTrackerLayouts;
    struct Source;

    zvResult fillAs(void* destination, const zvClass& nativeClass, const zvDataObject& obj, int blockSize,
                    CopyInfoOut& info) const;
    zvResult convertMember(void* slot, const zvClassMember& member, const zvDataObject::Value& value, char*& cursor,
                           char* objectStart, char* objectEnd, CopyInfoOut& info) const;
    zvResult copyValue(void* slot, int type, const Source& src, const zvClass* klass, bool owning,
                       CopyInfoOut& info) const;
    zvResult copyMemberValue(void* slot, int type, const zvDataObject::Value& value, const zvClass* klass, bool owning,
                             CopyInfoOut& info) const;
    zvResult copyElementValue(void* slot, int type, const zvDataArray& array, int index, const zvClass* klass,
                              bool owning, CopyInfoOut& info) const;
    zvResult copyFixedArray(void* slot, const zvClassMember& member, int type, const zvDataObject::Value& value,
                            bool pointerToStruct, CopyInfoOut& info) const;
    zvResult copyArray(void* slot, const zvClassMember& member, const zvDataArray& src, CopyInfoOut& info) const;
    zvResult copyRelArray(void* slot, const zvClassMember& member, const zvDataArray& src, char*& cursor,
                          char* objectStart, char* objectEnd, CopyInfoOut& info) const;
    zvResult copyEnum(void* slot, const zvClassMember& member, const zvDataObject::Value& value) const;
    zvResult copyHomogeneousArray(void* slot, const zvClassMember& member, const zvDataArray& src,
                                  CopyInfoOut& info) const;
    /// Writes n elements of the array's sub type into storage of elemSize bytes each.
    zvResult copyElements(char* storage, const zvClassMember& member, const zvDataArray& src, int n, int elemSize,
                          bool fast, CopyInfoOut& info) const;
    /// The class of a struct element run: the member's own, or a failure.
    /// The class a pointed-to object is made as; a failure for an unrelated registered class.
    zvResult pointerClass(const zvClassMember& member, const zvDataObject& target, const zvClass*& klassOut) const;
    const zvClass* elementClass(const zvClassMember& member, const zvDataArray& src) const;
    zvResult fillStructAs(void* slot, const zvClass* klass, const zvDataObject& obj, CopyInfoOut& info) const;

    const zvClassNameRegistry* m_classReg;
    zvInt32 m_allocatedOnHeap;
};

namespace zvDataObjectUtil
{
    /// Bytes the relative arrays of the data object need behind the object,
    /// each run rounded up to 16; -1 when a run cannot be stored.
    zvInt64 getExtraStorageSize(const zvClass* klass, const zvDataObject& obj);
} // namespace zvDataObjectUtil
