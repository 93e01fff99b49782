// A new-expression of a class with its own allocator answers null when the heap refuses the block,
// without running the constructor on the null block.

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/PointerMultiMap/zvMultiMap.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Support/zvTestAllocators.h>

#include <gtest/gtest.h>

namespace
{
    int s_constructed = 0;

    /// The base class's allocator.
    struct Plain : public zvReferencedObject
    {
        Plain() { ++s_constructed; }
    };

    /// The allocator a referenced class declares for itself.
    struct Declared : public zvReferencedObject
    {
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(Declared)
        Declared() { ++s_constructed; }
    };

    /// With room the object comes and goes; refused, the answer is null.
    template <typename T> void checkNewUnderRefusal()
    {
        zvTest::FailingAllocator heap;
        zvTest::ScopedHeap scoped(heap);
        T* object = new T();
        ASSERT_NE(nullptr, object);
        delete object;
        heap.setAllocationsBeforeFailure(0);
        T* refused = new T();
        EXPECT_EQ(nullptr, refused);
        EXPECT_EQ(0, heap.getNumBlocksInUse());
    }
} // namespace

TEST(zvClassAllocatorRefusalTest, NewOfEachClassAllocatorUnderARefusingHeapGivesNullAndNoConstructor)
{
    checkNewUnderRefusal<Plain>();
    checkNewUnderRefusal<Declared>();
    // Each class above counted its one construction with room, none for the refusal.
    EXPECT_EQ(2, s_constructed);
    // The constructors of these write into the block: one run on null would crash here.
    checkNewUnderRefusal<zvMap<zvUint32, zvUint32>>();
    checkNewUnderRefusal<zvMultiMap<zvUint32, zvUint32>>();
    checkNewUnderRefusal<zvgpConvexHull>();
}
