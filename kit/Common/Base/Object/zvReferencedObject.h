#pragma once

// Base of every shared kit object: a 16-bit reference count and the size of
// the object's own allocation in one 32-bit word, changed by atomic
// compare-and-swap; the object deletes itself when the count returns to 0.
//
// This header sits under zvError.h: it must not include zvError.h.

#include <Common/Base/Object/zvBaseObject.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

#include <cstddef>
#include <cstring>

class zvClass;
class zvReferencedObjectLock;

class zvReferencedObject : public zvBaseObject
{
public:
    /// Stored in the installed reference lock; no operation here acts on it.
    enum LockMode
    {
        LOCK_MODE_NONE = 0,
        LOCK_MODE_AUTO = 1
    };

    /// Size half of the reference word for objects sized by their most derived class.
    static constexpr zvUint32 MEM_SIZE_CLASS = 0xFFFF;

    /// Class-sized, one reference held by the creator.
    ZV_FORCE_INLINE zvReferencedObject() : m_memSizeAndRefCount(0xFFFF0001u) {}
    /// A copy is a new object: it gets a fresh word, never the source's count.
    ZV_FORCE_INLINE zvReferencedObject(const zvReferencedObject&) : zvBaseObject(), m_memSizeAndRefCount(0xFFFF0001u) {}
    ZV_FORCE_INLINE zvReferencedObject& operator=(const zvReferencedObject&) { return *this; }
    ~zvReferencedObject() override {}

    static const char* getTypeIdentifier() { return "zvReferencedObject::getTypeIdentifier"; }
    ZV_FORCE_INLINE static void* operator new(std::size_t nbytes) noexcept
    {
        return zvMemoryAllocator::allocateReferencedObject(int(nbytes), "zvReferencedObject::getTypeIdentifier");
    }
    ZV_FORCE_INLINE static void operator delete(void* p, std::size_t nbytes) { freeReferencedBlock(p, nbytes); }
    ZV_FORCE_INLINE static void* operator new(std::size_t, void* place) { return place; }
    ZV_FORCE_INLINE static void operator delete(void*, void*) {}

    /// Reflection record of the object's class; null in the base.
    virtual const zvClass* getReflectedClass() const { return ZV_NULL; }
    /// Runs the deleting destructor.
    virtual void deleteThisObject();

    void addReference() const;
    void removeReference() const;

    /// The single operations on count objects whose pointers lie stride bytes apart.
    static void addReferences(const zvReferencedObject* const* objects, int count, int stride);
    static void removeReferences(const zvReferencedObject* const* objects, int count, int stride);

    ZV_FORCE_INLINE int getReferenceCount() const { return int(m_memSizeAndRefCount & 0xFFFFu); }
    /// Size half of the reference word: 0 = not owned, 0xFFFF = class-sized.
    ZV_FORCE_INLINE int getMemorySizeAndFlags() const { return int(m_memSizeAndRefCount >> 16); }
    /// Marks an object placed into memory it does not own: never counted or deleted.
    ZV_FORCE_INLINE void setNotOwned() { m_memSizeAndRefCount &= 0xFFFFu; }
    /// False for an object placed into memory it does not own. Such an object (one of a loaded
    /// block) may already be cleaned up when its holder is, so its word is read as raw bytes, and
    /// a holder tearing down leaves it alone instead of calling on it.
    static bool isCounted(const void* object)
    {
        zvUint32 word;
        std::memcpy(&word, static_cast<const char*>(object) + sizeof(void*), sizeof(word));
        return (word >> 16) != 0;
    }

    /// Take and release the installed reference lock, recursively per thread.
    /// Without an installed lock both do nothing and unlockAll answers 0.
    static void lockAll();
    static int unlockAll();
    /// Stores the mode in the installed lock, which must exist.
    static void setLockMode(LockMode mode);
    static LockMode getLockMode();
    /// Sets the mode of the installed lock, creating and installing one when none is.
    static void createLockWithMode(LockMode mode);

    /// Reports the count error of operation (an Error, identifier 0x2C66F2D8).
    static void reportReferenceCountError(const zvReferencedObject* object, const char* operation);

    /// Frees the block of a destroyed referenced object: the size half of its
    /// word, or nbytes (the most derived class's size) when that half is 0xFFFF.
    /// The word is read as raw bytes since the object's lifetime has ended.
    static void freeReferencedBlock(void* p, std::size_t nbytes);

public:
    /// Bits 0-15 reference count, bits 16-31 memory size.
    mutable zvUint32 m_memSizeAndRefCount;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(zvReferencedObject, m_memSizeAndRefCount) == sizeof(void*), "reference word follows the vptr");
#pragma GCC diagnostic pop
static_assert(sizeof(zvReferencedObject) == 16, "zvReferencedObject layout (64-bit): vptr, word, padding");

/// Placed in the public section of a referenced class: objects come from the
/// calling thread's heap, size-checked and reported to the memory tracker
/// under "CLASS::getTypeIdentifier"; delete frees the size held in the word.
#define ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(CLASS)                                             \
    static const char* getTypeIdentifier() { return #CLASS "::getTypeIdentifier"; }              \
    ZV_FORCE_INLINE static void* operator new(std::size_t nbytes) noexcept                       \
    {                                                                                            \
        return zvMemoryAllocator::allocateReferencedObject(int(nbytes), #CLASS "::getTypeIdentifier"); \
    }                                                                                            \
    ZV_FORCE_INLINE static void operator delete(void* p, std::size_t nbytes)                     \
    {                                                                                            \
        zvReferencedObject::freeReferencedBlock(p, nbytes);                                      \
    }                                                                                            \
    ZV_FORCE_INLINE static void* operator new(std::size_t nbytes, void* place) noexcept          \
    {                                                                                            \
        return zvMemoryAllocator::placeClassObject(int(nbytes), int(sizeof(CLASS)), place);      \
    }                                                                                            \
    ZV_FORCE_INLINE static void operator delete(void*, void*) {}                                 \
    ZV_FORCE_INLINE static void* operator new[](std::size_t, void* place) { return place; }      \
    ZV_FORCE_INLINE static void operator delete[](void*, void*) {}
