#pragma once

// The allocator interface behind every kit allocation. Sizes are signed
// 32-bit byte counts and every free repeats the size that was allocated, so
// allocators need no per-block size header.
//
// This header sits under zvReferencedObject.h and therefore under zvError.h:
// it must not include zvError.h. Checks live in the .cpp.

#include <Common/Base/Types/zvBaseTypes.h>

#include <cstddef>
#include <new>
#include <utility>

class zvMemoryAllocator
{
public:
    /// Counters filled by getStatistics. An allocator writes only the
    /// counters it keeps; the others keep the value the caller set.
    struct MemoryStatistics
    {
        enum
        {
            INFINITE_SIZE = -1
        };

        /// Bytes reserved by the allocator.
        int m_allocated = 0;
        /// Bytes handed out.
        int m_inUse = 0;
        int m_peakInUse = 0;
        int m_available = 0;
        int m_totalAvailable = 0;
        /// Largest single block the allocator can serve.
        int m_largestBlock = 0;
    };

    /// Optional further operations of an allocator; none in the base kit.
    class ExtendedInterface;

    virtual ~zvMemoryAllocator();

    /// Null when the request cannot be served.
    virtual void* allocateBlock(int size) = 0;
    virtual void freeBlock(void* p, int size) = 0;

    /// The allocator may raise size to what it granted.
    virtual void* allocateBuffer(int& size);
    virtual void freeBuffer(void* p, int size);
    /// On failure returns null and leaves the old buffer allocated and intact.
    virtual void* reallocateBuffer(void* p, int oldSize, int& newSize);

    /// Entry i gets allocateBlock(blockSize); nothing for numBlocks <= 0.
    virtual void allocateBlocks(void** blocksOut, int numBlocks, int blockSize);
    /// Null entries are skipped.
    virtual void freeBlocks(void** blocks, int numBlocks, int blockSize);

    virtual void getStatistics(MemoryStatistics& stats) const = 0;
    /// Bytes actually reserved for the block p of the given size.
    virtual int getAllocatedSize(const void* p, int size) const = 0;
    virtual void resetPeak();
    virtual ExtendedInterface* getExtendedInterface();

    /// Single objects must stay below 0x8000 bytes; asserts "Object is too big".
    static void checkObjectSize(int size);

    // Out-of-line halves of the class allocator declarations (ZV_DECLARE_CLASS_ALLOCATOR
    // and the referenced-object declaration). They go through the calling
    // thread's heap and tell the installed memory tracker.

    /// Object new: size check, heap block, tracker onNewObject. classSize is the
    /// declaring class's size; another request size asserts.
    static void* allocateClassObject(int size, int classSize, const char* typeIdentifier);
    /// Object delete: null ignored; asserts a size other than classSize, tells the
    /// tracker, then frees the stated size.
    static void freeClassObject(void* p, int size, int classSize);
    /// Placement new with the size check; returns place.
    static void* placeClassObject(int size, int classSize, void* place);

    /// Referenced object new: size check, heap block, tracker onNewReferencedObject.
    static void* allocateReferencedObject(int size, const char* typeIdentifier);
    /// Referenced object free: null ignored; tracker onDeleteReferencedObject, then
    /// frees size bytes on the heap.
    static void freeReferencedObject(void* p, int size);
};

/// Placed in the public section of a plain (not reference-counted) class:
/// objects are allocated from the calling thread's heap, size-checked and
/// reported to the memory tracker under "CLASS::getTypeIdentifier". new
/// yields null (and constructs nothing) when the heap has no memory. The
/// argument is the class name; variadic so that template names with commas pass.
#define ZV_DECLARE_CLASS_ALLOCATOR(...)                                                            \
    static const char* getTypeIdentifier() { return #__VA_ARGS__ "::getTypeIdentifier"; }          \
    ZV_FORCE_INLINE static void* operator new(std::size_t nbytes) noexcept                         \
    {                                                                                              \
        return zvMemoryAllocator::allocateClassObject(int(nbytes), int(sizeof(__VA_ARGS__)),       \
                                                      #__VA_ARGS__ "::getTypeIdentifier");         \
    }                                                                                              \
    ZV_FORCE_INLINE static void operator delete(void* p, std::size_t nbytes)                       \
    {                                                                                              \
        zvMemoryAllocator::freeClassObject(p, int(nbytes), int(sizeof(__VA_ARGS__)));              \
    }                                                                                              \
    ZV_FORCE_INLINE static void* operator new(std::size_t nbytes, void* place) noexcept            \
    {                                                                                              \
        return zvMemoryAllocator::placeClassObject(int(nbytes), int(sizeof(__VA_ARGS__)), place);  \
    }                                                                                              \
    ZV_FORCE_INLINE static void operator delete(void*, void*) {}                                   \
    ZV_FORCE_INLINE static void* operator new[](std::size_t, void* place) { return place; }        \
    ZV_FORCE_INLINE static void operator delete[](void*, void*) {}

/// A new T from its class's own operator new, or null when the heap has no block for it. A plain new
/// expression of a class whose operator new is not declared noexcept would run the constructor at null.
template <typename T, typename... Args> T* zvNewOrNull(Args&&... args)
{
    void* p = T::operator new(sizeof(T));
    return p ? ::new (p) T(std::forward<Args>(args)...) : ZV_NULL;
}
