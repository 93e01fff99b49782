/*
 * Tests a compact array whose capacity and two flags share one 16-bit word: the low 14 bits are
 * the capacity, 0x4000 is the lock and 0x8000 marks storage the array does not own. They follow
 * growth, insertion and removal, then a locked foreign buffer, a failing heap and the largest
 * capacity. A test that needs its own heap swaps it in for the thread's heap and captures messages
 * to see what was reported.
 */
#include <Common/Base/Container/Array/zvSmallArray.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    constexpr zvUint32 ID_LOCKED = 0xF3768206;
    constexpr zvUint32 ID_GROWTH_FAILED = 0x1E6B3C27;

    std::vector<int> contents(const zvSmallArray<int>& a) { return std::vector<int>(a.begin(), a.end()); }

    /// Routes the calling thread's heap to a test allocator for a scope.
    class ScopedHeap
    {
    public:
        // The current heap is saved before setHeap replaces it, as the member initializer runs
        // ahead of the body. Scopes must therefore end in reverse order of creation.
        explicit ScopedHeap(zvMemoryAllocator& a) : m_previous(&zvMemoryRouter::getInstance().heap())
        {
            zvMemoryRouter::getInstance().setHeap(&a);
        }
        ~ScopedHeap() { zvMemoryRouter::getInstance().setHeap(m_previous); }

    private:
        zvMemoryAllocator* m_previous;
    };
}

TEST(SmallArray, GrowthDoublesFromTheThreadHeap)
{
    zvTest::FailingAllocator heap;
    {
        ScopedHeap scoped(heap);
        // Declared after the scope object, so its destructor returns the storage to the test heap
        // before the previous heap is restored.
        zvSmallArray<int> a;
        EXPECT_EQ(a.m_capacityAndFlags, 0x8000);
        const int expectedCapacity[] = {1, 2, 4, 4, 8};
        for (int i = 0; i < 5; ++i)
        {
            a.pushBack(i);
            EXPECT_EQ(a.getCapacity(), expectedCapacity[i]);
        }
        EXPECT_EQ(a.m_capacityAndFlags & 0xC000, 0);
        // Only the last block of 8 ints is left; those of 1, 2 and 4 were returned.
        EXPECT_EQ(heap.getBytesInUse(), 32);
        // Doubling wins over a smaller request: 2 * 8 = 16 covers 9.
        a.reserve(9);
        EXPECT_EQ(a.getCapacity(), 16);

        const int src[] = {7, 8};
        a.insertAt(1, src, 2);
        EXPECT_EQ(contents(a), (std::vector<int>{0, 7, 8, 1, 2, 3, 4}));
        // removeAt fills the hole with the last element, so 4 lands at index 0 and the order
        // changes; removeAtAndCopy below shifts the rest down and keeps it.
        a.removeAt(0);
        EXPECT_EQ(contents(a), (std::vector<int>{4, 7, 8, 1, 2, 3}));
        a.removeAtAndCopy(0);
        a.popBack();
        EXPECT_EQ(contents(a), (std::vector<int>{7, 8, 1, 2}));
    }
    EXPECT_EQ(heap.getNumBlocksInUse(), 0);
}

TEST(SmallArray, LockedStorageWarnsKeepsTheLockAndStillGrows)
{
    int buffer[2] = {1, 2};
    zvSmallArray<int> a;
    a.m_data = buffer;
    a.m_size = 2;
    a.m_capacityAndFlags = 0x8000 | 0x4000 | 2;

    zvTest::MessageCapture cap;
    a.pushBack(3);
    EXPECT_EQ(cap.countId(ID_LOCKED), 1);
    EXPECT_TRUE(cap.contains("zvArray::pushBack on locked array. Destructor (memory dealloc) will not be called."));
    // The new block is owned, so 0x8000 goes, while the lock bit survives next to the doubled
    // capacity of 4.
    EXPECT_EQ(a.m_capacityAndFlags, 0x4000 | 4);
    EXPECT_EQ(contents(a), (std::vector<int>{1, 2, 3}));

    cap.clear();
    a.reserve(10);
    EXPECT_TRUE(cap.contains("zvArray::reserve on locked array. Destructor (memory dealloc) will not be called."));
    EXPECT_EQ(a.m_capacityAndFlags, 0x4000 | 10);
    EXPECT_EQ(buffer[1], 2);
}

TEST(SmallArray, OutOfMemoryIsReportedAndLeavesTheArrayUnchanged)
{
    // The one block granted here is used up by the first pushBack; both later growths fail.
    zvTest::FailingAllocator heap(1);
    ScopedHeap scoped(heap);
    zvSmallArray<int> a;
    a.pushBack(5);
    const int* data = a.begin();

    zvTest::MessageCapture cap;
    a.pushBack(6);
    const int src[] = {1, 2, 3};
    a.insertAt(0, src, 3);
    EXPECT_EQ(cap.countId(ID_GROWTH_FAILED), 2) << cap.text();
    EXPECT_EQ(a.begin(), data);
    EXPECT_EQ(contents(a), (std::vector<int>{5}));
}

TEST(SmallArray, CapacityStaysWithinFourteenBits)
{
    zvSmallArray<char> a;
    for (int i = 0; i < 0x3FFF; ++i)
        a.pushBack(char(i));
    // Doubling 8192 would give 0x4000, which is the lock bit, so the last growth stops at 0x3FFF.
    EXPECT_EQ(a.getCapacity(), 0x3FFF);
    EXPECT_EQ(a.m_capacityAndFlags & 0xC000, 0);

    zvTest::MessageCapture cap;
    a.pushBack('x');
    EXPECT_TRUE(cap.hasId(ID_GROWTH_FAILED));
    EXPECT_EQ(a.getSize(), 0x3FFF);
    EXPECT_EQ(a.m_capacityAndFlags & 0xC000, 0);
}
