/*
 * Checks zvArray, its base and zvArrayUtil for growth, failure, borrowed storage and element
 * lifetimes. The arrays draw on test allocators that log requests, refuse them after a set number,
 * or grant more than was asked. Many checks read the capacity word directly: its top bit marks
 * storage the array must not free, and the low bits hold the capacity. The allocators are static
 * and outlive a test, so the fixture resets the log and the failure limit before a test and looks
 * for leaked blocks and elements after it.
 */
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/Array/zvArrayUtil.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    constexpr zvUint32 ID_GROWTH_FAILED = 0x2C7E19A4;
    constexpr zvUint32 ID_STORAGE_RANGE = 0xAF1EED13;

    /// Container allocator types over test allocators (the array only needs a static get()).
    struct RecordingHeap
    {
        // Arrays using this heap write to one shared log, so a test clears it before the step it
        // wants to measure.
        static zvTest::RecordingAllocator s_alloc;
        static zvMemoryAllocator& get() { return s_alloc; }
    };
    zvTest::RecordingAllocator RecordingHeap::s_alloc;

    struct FailingHeap
    {
        // The limit set on this allocator counts the requests that still succeed: 0 refuses the
        // next one, 1 lets a single block through.
        static zvTest::FailingAllocator s_alloc;
        static zvMemoryAllocator& get() { return s_alloc; }
    };
    zvTest::FailingAllocator FailingHeap::s_alloc;

    /// Grants every buffer rounded up to 64 bytes.
    class GenerousAllocator : public zvTest::RecordingAllocator
    {
    public:
        void* allocateBuffer(int& size) override
        {
            // size is passed by reference, so the array learns what it really got: a request for 4
            // bytes comes back as (4 + 63) & ~63 = 64.
            size = (size + 63) & ~63;
            return allocateBlock(size);
        }
    };
    struct GenerousHeap
    {
        static GenerousAllocator s_alloc;
        static zvMemoryAllocator& get() { return s_alloc; }
    };
    GenerousAllocator GenerousHeap::s_alloc;

    // Keeps the allocations only, since growing an array also logs the release of its old block.
    std::vector<int> allocationSizes()
    {
        std::vector<int> sizes;
        for (const zvTest::RecordingAllocator::Event& e : RecordingHeap::s_alloc.m_events)
        {
            if (e.m_isAlloc)
                sizes.push_back(e.m_size);
        }
        return sizes;
    }

    template <typename A> std::vector<int> contents(const A& a)
    {
        return std::vector<int>(a.begin(), a.end());
    }

    template <typename A> void fill(A& a, int n)
    {
        for (int i = 0; i < n; ++i)
            a.pushBack(i);
    }

    /// Counts live instances so that element lifetimes can be checked.
    struct Tracked
    {
        // Goes up in every constructor and down in the destructor; assignment leaves it alone
        // because it makes no new object.
        static int s_live;
        int m_value;
        // The -1 tells a default-constructed element apart from the values 0 and up that the tests
        // store.
        Tracked() : m_value(-1) { ++s_live; }
        Tracked(int v) : m_value(v) { ++s_live; }
        Tracked(const Tracked& o) : m_value(o.m_value) { ++s_live; }
        Tracked(Tracked&& o) : m_value(o.m_value)
        {
            // Marks the source so that reading a moved-from element shows up as -2. The source
            // still counts as live until its destructor runs.
            o.m_value = -2;
            ++s_live;
        }
        Tracked& operator=(const Tracked&) = default;
        ~Tracked() { --s_live; }
        bool operator==(const Tracked& o) const { return m_value == o.m_value; }
    };
    int Tracked::s_live = 0;

    class ArrayTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            RecordingHeap::s_alloc.m_events.clear();
            FailingHeap::s_alloc.setAllocationsBeforeFailure(0x7FFFFFFF);
        }
        void TearDown() override
        {
            // The test body's locals are already destroyed at this point, so a block or element
            // still counted here was leaked.
            EXPECT_EQ(FailingHeap::s_alloc.getNumBlocksInUse(), 0);
            EXPECT_EQ(Tracked::s_live, 0);
        }
    };
} // namespace

TEST_F(ArrayTest, EmptyArrayOwnsNothing)
{
    zvArray<int, RecordingHeap> a;
    EXPECT_EQ(a.m_data, nullptr);
    EXPECT_EQ(a.m_size, 0);
    // Capacity 0 with the top bit set: there is nothing to free, so clearAndDeallocate must not
    // call the allocator.
    EXPECT_EQ(zvUint32(a.m_capacityAndFlags), 0x80000000u);
    EXPECT_EQ(a.getCapacity(), 0);
    a.clearAndDeallocate();
    EXPECT_TRUE(RecordingHeap::s_alloc.m_events.empty());

    fill(a, 3);
    a.clearAndDeallocate();
    EXPECT_EQ(a.m_data, nullptr);
    EXPECT_EQ(zvUint32(a.m_capacityAndFlags), 0x80000000u);
    // Three pushes take blocks of 4, 8 and 16 bytes and release the first two while growing; the
    // final release of 16 bytes makes six events.
    ASSERT_EQ(RecordingHeap::s_alloc.m_events.size(), 6u);
    EXPECT_FALSE(RecordingHeap::s_alloc.m_events.back().m_isAlloc);
    EXPECT_EQ(RecordingHeap::s_alloc.m_events.back().m_size, 16);
}

TEST_F(ArrayTest, GrowthAsksForTheDoublingOrTheNeededCount)
{
    struct Step
    {
        const char* m_what;
        std::function<void(zvArray<int, RecordingHeap>&)> m_op;
        int m_expectedBytes; // 0: no allocation
    };
    // The steps build on each other, so their order matters. Growth takes the larger of twice the
    // capacity and the needed count: from capacity 4, setSize(20) gets 20 elements; from 20,
    // reserve(21) gets 40. reserveExactly skips the doubling and gets 41, and expandBy then needs
    // 20 + 30 = 50 but gets 82, which is 328 bytes.
    const Step steps[] = {
        {"first push takes one element", [](auto& a) { a.pushBack(0); }, 4},
        {"full push doubles", [](auto& a) { a.pushBack(1); }, 8},
        {"full push doubles again", [](auto& a) { a.pushBack(2); }, 16},
        {"push with room", [](auto& a) { a.pushBack(3); }, 0},
        {"setSize above 2 x capacity", [](auto& a) { a.setSize(20); }, 80},
        {"reserve below 2 x capacity", [](auto& a) { EXPECT_EQ(a.reserve(21), ZV_SUCCESS); }, 160},
        {"reserve within capacity", [](auto& a) { EXPECT_EQ(a.reserve(40), ZV_SUCCESS); }, 0},
        {"reserveExactly", [](auto& a) { EXPECT_EQ(a.reserveExactly(41), ZV_SUCCESS); }, 164},
        {"expandBy past capacity", [](auto& a) { a.expandBy(30); }, 328},
    };
    zvArray<int, RecordingHeap> a;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.m_what);
        RecordingHeap::s_alloc.m_events.clear();
        s.m_op(a);
        const std::vector<int> sizes = allocationSizes();
        if (s.m_expectedBytes == 0)
        {
            EXPECT_TRUE(sizes.empty());
        }
        else
        {
            ASSERT_EQ(sizes.size(), 1u);
            EXPECT_EQ(sizes[0], s.m_expectedBytes);
            // The recording heap grants just what was asked, so bytes divided by the 4-byte
            // element size give the capacity.
            EXPECT_EQ(a.getCapacity(), s.m_expectedBytes / 4);
        }
    }
    EXPECT_EQ(a.getSize(), 50);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[3], 3);
}

TEST_F(ArrayTest, GrantedExtraBytesBecomeCapacity)
{
    zvArray<int, GenerousHeap> a;
    a.pushBack(7);
    // One int was asked for and 64 bytes were granted, so the capacity is 64 / 4 = 16, and none of
    // the surplus may spill into the flag bits.
    EXPECT_EQ(a.getCapacity(), 16);
    EXPECT_EQ(a.getCapacityAndFlags() & zvArrayBase<int>::FLAG_MASK, 0);
}

TEST_F(ArrayTest, FailedReserveLeavesTheArrayUnchanged)
{
    int buffer[4] = {1, 2, 3, 4};
    zvArray<int, FailingHeap> owned;
    fill(owned, 3);
    // Holds 2 elements in a caller buffer with room for 4, so the flag bit is set in its capacity
    // word and must survive the failed call too.
    zvArray<int, FailingHeap> user(buffer, 2, 4);

    struct Case
    {
        const char* m_name;
        zvArray<int, FailingHeap>* m_array;
    };
    for (const Case& c : {Case{"owned", &owned}, Case{"caller buffer", &user}})
    {
        SCOPED_TRACE(c.m_name);
        zvArray<int, FailingHeap>& a = *c.m_array;
        const int* data = a.begin();
        const int word = a.getCapacityAndFlags();
        const std::vector<int> before = contents(a);

        FailingHeap::s_alloc.setAllocationsBeforeFailure(0);
        zvTest::MessageCapture cap;
        EXPECT_EQ(a.reserve(100), ZV_FAILURE);
        EXPECT_EQ(a.reserveExactly(100), ZV_FAILURE);
        EXPECT_EQ(a.begin(), data);
        EXPECT_EQ(a.getCapacityAndFlags(), word);
        EXPECT_EQ(contents(a), before);
        // reserve hands the failure back as a result, so it prints nothing; the operations without
        // a result have to report it themselves.
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
        FailingHeap::s_alloc.setAllocationsBeforeFailure(0x7FFFFFFF);
    }
    // Slot 2 lies past the array's size of 2 but inside the caller's buffer, and must not be
    // written.
    EXPECT_EQ(buffer[2], 3);
}

TEST_F(ArrayTest, GrowthWithoutResultReportsRunningOutOfMemory)
{
    struct Case
    {
        const char* m_name;
        // Either 0 or 4, because pushing that many elements one by one leaves the array exactly
        // full. With 5 the capacity would be 8, and a single push would not need the allocator.
        int m_initialSize;
        std::function<void(zvArray<int, FailingHeap>&)> m_op;
    };
    const Case cases[] = {
        {"pushBack on empty", 0, [](auto& a) { a.pushBack(9); }},
        {"pushBack on full", 4, [](auto& a) { a.pushBack(9); }},
        {"setSize", 4, [](auto& a) { a.setSize(9); }},
        {"expandBy", 4, [](auto& a) { EXPECT_EQ(a.expandBy(5), nullptr); }},
        {"insertAt", 4, [](auto& a) { a.insertAt(1, 9); }},
        {"append", 4,
         [](auto& a)
         {
             const int src[8] = {};
             a.append(src, 8);
         }},
        {"spliceInto", 4,
         [](auto& a)
         {
             const int src[8] = {};
             a.spliceInto(1, 1, src, 8);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        zvArray<int, FailingHeap> a;
        fill(a, c.m_initialSize);
        ASSERT_EQ(a.getSize(), a.getCapacity());
        const int* data = a.begin();
        const int word = a.getCapacityAndFlags();
        const std::vector<int> before = contents(a);

        FailingHeap::s_alloc.setAllocationsBeforeFailure(0);
        zvTest::MessageCapture cap;
        c.m_op(a);
        // One report per operation, even where the operation goes through several inner steps. The
        // array must then be as it was: same block, same capacity word, same elements.
        EXPECT_EQ(cap.countId(ID_GROWTH_FAILED), 1) << cap.text();
        EXPECT_TRUE(cap.contains("Error")) << cap.text();
        EXPECT_EQ(a.begin(), data);
        EXPECT_EQ(a.getCapacityAndFlags(), word);
        EXPECT_EQ(contents(a), before);
        FailingHeap::s_alloc.setAllocationsBeforeFailure(0x7FFFFFFF);
    }
}

TEST_F(ArrayTest, StorageRequestsBeyondThirtyBitsAreRefused)
{
    struct Case
    {
        int m_numElem;
        int m_sizeElem;
    };
    // 2^30 x 4 wraps to 0 in 32 bits; 2^28 x 4 is just past the 30-bit limit.
    const Case cases[] = {{1 << 28, 4}, {1 << 30, 4}, {0x3FFFFFFF, 16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_numElem);
        zvArrayBase<char> a;
        zvTest::MessageCapture cap;
        // The fixture has lifted the allocator's limit, so the failure has to come from the range
        // check and not from a refused block.
        EXPECT_EQ(zvArrayUtil::reserve(FailingHeap::s_alloc, &a, c.m_numElem, c.m_sizeElem), ZV_FAILURE);
        EXPECT_TRUE(cap.hasId(ID_STORAGE_RANGE)) << cap.text();
        EXPECT_EQ(a.m_data, nullptr);
        EXPECT_EQ(zvUint32(a.m_capacityAndFlags), 0x80000000u);
    }
    EXPECT_EQ(FailingHeap::s_alloc.getNumBlocksInUse(), 0);

    zvArrayBase<char> a;
    zvTest::MessageCapture cap;
    // A negative count is caught by a check of its own, with a different id.
    EXPECT_EQ(zvArrayUtil::reserve(FailingHeap::s_alloc, &a, -1, 4), ZV_FAILURE);
    EXPECT_TRUE(cap.hasId(0x3B67C014));
}

TEST_F(ArrayTest, PushingAnElementOfTheFullArrayItself)
{
    zvArray<int> a;
    fill(a, 4);
    ASSERT_EQ(a.getSize(), a.getCapacity());
    zvTest::MessageCapture cap;
    // The array is full, so a[2] refers to the block that this push replaces. The array reports
    // that, and the value 2 still arrives at the end.
    a.pushBack(a[2]);
    EXPECT_TRUE(cap.hasId(0x76E453E4));
    EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2, 3, 2}));

    // insertAt has no such check; the element is copied before the storage moves.
    zvArray<int> b;
    fill(b, 4);
    b.insertAt(0, b[3]);
    EXPECT_EQ(contents(b), (std::vector<int>{3, 0, 1, 2, 3}));
}

TEST_F(ArrayTest, RemovalsAndInsertions)
{
    struct Case
    {
        const char* m_name;
        std::function<void(zvArray<int>&)> m_op;
        std::vector<int> m_expected;
    };
    const int src[] = {7, 8, 9};
    // Every case starts from a new array holding 0 to 5. removeAt fills the hole with the last
    // element and so breaks the order, while removeAtAndCopy shifts the tail down. spliceInto(1,
    // 1, src, 3) takes out one element at index 1 and puts three in, for a size of 6 - 1 + 3 = 8;
    // with an index equal to the size it appends.
    const Case cases[] = {
        {"removeAt last only shrinks", [](auto& a) { a.removeAt(5); }, {0, 1, 2, 3, 4}},
        {"removeAt moves the last into the hole", [](auto& a) { a.removeAt(1); }, {0, 5, 2, 3, 4}},
        {"removeAtAndCopy keeps order", [](auto& a) { a.removeAtAndCopy(1); }, {0, 2, 3, 4, 5}},
        {"removeAtAndCopy of a run", [](auto& a) { a.removeAtAndCopy(1, 3); }, {0, 4, 5}},
        {"popBack 2", [](auto& a) { a.popBack(2); }, {0, 1, 2, 3}},
        {"insertAt front", [](auto& a) { a.insertAt(0, 9); }, {9, 0, 1, 2, 3, 4, 5}},
        {"insertAt end", [](auto& a) { a.insertAt(6, 9); }, {0, 1, 2, 3, 4, 5, 9}},
        {"expandAt opens a gap",
         [](auto& a)
         {
             // expandAt returns the start of the gap, and the caller fills it; the old elements
             // from index 2 on have moved up by two.
             int* p = a.expandAt(2, 2);
             p[0] = 7;
             p[1] = 8;
         },
         {0, 1, 7, 8, 2, 3, 4, 5}},
        {"spliceInto grows", [&](auto& a) { a.spliceInto(1, 1, src, 3); }, {0, 7, 8, 9, 2, 3, 4, 5}},
        {"spliceInto shrinks", [&](auto& a) { a.spliceInto(1, 4, src, 1); }, {0, 7, 5}},
        {"spliceInto at end", [&](auto& a) { a.spliceInto(6, 0, src, 2); }, {0, 1, 2, 3, 4, 5, 7, 8}},
        {"append", [&](auto& a) { a.append(src, 3); }, {0, 1, 2, 3, 4, 5, 7, 8, 9}},
        {"setSize smaller", [](auto& a) { a.setSize(2); }, {0, 1}},
        {"clear", [](auto& a) { a.clear(); }, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        zvArray<int> a;
        fill(a, 6);
        c.m_op(a);
        EXPECT_EQ(contents(a), c.m_expected);
    }

    zvArray<int> a;
    const int values[] = {3, 1, 3, 2};
    a.append(values, 4);
    EXPECT_EQ(a.indexOf(3), 0);
    // The second argument is where the search starts, so the 3 at index 0 is passed over.
    EXPECT_EQ(a.indexOf(3, 1), 2);
    EXPECT_EQ(a.lastIndexOf(3), 2);
    EXPECT_EQ(a.indexOf(5), -1);
}

TEST_F(ArrayTest, PopBackPastTheSizeAssertsAndEmptiesTheArray)
{
    zvTest::MessageCapture cap;
    zvArray<int> a;
    fill(a, 2);
    // Taking 3 from 2 would leave a size of -1; the size stops at 0 instead.
    a.popBack(3);
    EXPECT_TRUE(cap.hasId(0x5B57310E));
    EXPECT_EQ(a.getSize(), 0);
}

TEST_F(ArrayTest, OptimizeCapacityShrinksToTheTarget)
{
    struct Case
    {
        int m_size;
        int m_free;
        bool m_exact;
        int m_expectedCapacity;
    };
    // The target is size plus free, starting from capacity 32. Without exact, the capacity is a
    // halving of 32 that still holds the target: 5 fits in 8 but not in 4, while 9 + 8 = 17 no
    // longer fits in 16 and keeps 32. With exact, it is the target itself.
    const Case cases[] = {
        {5, 0, false, 8}, {5, 0, true, 5}, {5, 2, true, 7}, {0, 0, false, 0}, {9, 8, false, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_size << " + " << c.m_free << (c.m_exact ? " exact" : ""));
        zvArray<int> a;
        a.reserveExactly(32);
        fill(a, c.m_size);
        a.optimizeCapacity(c.m_free, c.m_exact);
        EXPECT_EQ(a.getCapacity(), c.m_expectedCapacity);
        EXPECT_EQ(a.getSize(), c.m_size);
        // Looks up the last value at its own index. For size 0 this searches for -1 in an empty
        // array and expects the not-found result, which is also -1.
        EXPECT_EQ(a.indexOf(c.m_size - 1), c.m_size - 1);
    }
}

TEST_F(ArrayTest, ReduceIntoACallerBufferOnlyWhenTheElementsFitStrictly)
{
    int buffer[4] = {};
    zvArray<int> a;
    a.reserveExactly(16);
    fill(a, 3);
    // Three elements are fewer than the 4 the buffer holds, so they move there. The word
    // 0x80000004 is capacity 4 plus the flag that keeps the array from freeing the buffer.
    zvArrayUtil::_reduce(zvArray<int>::getAllocator(), &a, 4, buffer, 4);
    EXPECT_EQ(a.begin(), buffer);
    EXPECT_EQ(zvUint32(a.getCapacityAndFlags()), 0x80000004u);
    EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2}));

    zvArray<int> b;
    b.reserveExactly(16);
    fill(b, 4);
    // Four elements would fill the buffer completely, and the comparison is strict, so the array
    // shrinks to a heap block of its own with capacity 4 and no flag.
    zvArrayUtil::_reduce(zvArray<int>::getAllocator(), &b, 4, buffer, 4);
    EXPECT_NE(b.begin(), buffer);
    EXPECT_EQ(b.getCapacityAndFlags(), 4);
    EXPECT_EQ(contents(b), (std::vector<int>{0, 1, 2, 3}));

    // Storage the array does not own never reaches the allocator.
    zvTest::MessageCapture cap;
    zvArray<int> c(buffer, 2, 4);
    c.optimizeCapacity(0, true);
    EXPECT_TRUE(cap.hasId(0x5828D5F1));
    EXPECT_EQ(c.begin(), buffer);
}

TEST_F(ArrayTest, CopyTakesAnExactFreshBlockOnlyWhenTooSmall)
{
    zvArray<int, RecordingHeap> src;
    fill(src, 5);
    zvArray<int, RecordingHeap> dst;
    dst.pushBack(42);
    RecordingHeap::s_alloc.m_events.clear();
    dst = src;
    // dst had room for one element. Its old contents are not needed, so the old block can go
    // before the new one is taken, and the new one holds the 5 elements of src (20 bytes), not its
    // capacity of 8.
    ASSERT_EQ(RecordingHeap::s_alloc.m_events.size(), 2u);
    EXPECT_FALSE(RecordingHeap::s_alloc.m_events[0].m_isAlloc); // old storage freed first
    EXPECT_EQ(RecordingHeap::s_alloc.m_events[1].m_size, 20);
    EXPECT_EQ(dst.getCapacity(), 5);
    EXPECT_EQ(contents(dst), contents(src));

    RecordingHeap::s_alloc.m_events.clear();
    src.popBack(3);
    // Two elements fit in the existing capacity of 5, so the block is kept and the allocator is
    // not called.
    dst = src;
    EXPECT_TRUE(RecordingHeap::s_alloc.m_events.empty());
    EXPECT_EQ(contents(dst), (std::vector<int>{0, 1}));

    zvArray<int, RecordingHeap> copy(dst);
    EXPECT_EQ(contents(copy), (std::vector<int>{0, 1}));
    zvArray<int, RecordingHeap>& self = dst;
    // Self-assignment through a second name must leave the contents alone.
    dst = self;
    EXPECT_EQ(contents(dst), (std::vector<int>{0, 1}));
}

TEST_F(ArrayTest, SwapExchangesOwnedStorageAndRefusesBorrowedStorage)
{
    zvArray<int> a;
    zvArray<int> b;
    fill(a, 3);
    const int* data = a.begin();
    a.swap(b);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(b.begin(), data);
    EXPECT_EQ(b.getSize(), 3);

    int buffer[2];
    zvArray<int> user(buffer, 0, 2);
    zvTest::MessageCapture cap;
    // Fits in the borrowed two slots, so the array still points at buffer when the swap is tried.
    user.pushBack(7);
    // Refused: the caller buffer would dangle in b once this frame ends.
    user.swap(b);
    EXPECT_TRUE(cap.hasId(0xF032E612));
    EXPECT_EQ(user.begin(), buffer);
    EXPECT_EQ(b.begin(), data);
    EXPECT_EQ(b.getSize(), 3);
    // The id depends on the side that borrows: 0xF032E612 when it is the array the call is made
    // on, 0xF032E613 when it is the argument.
    b.swap(user);
    EXPECT_TRUE(cap.hasId(0xF032E613));
    EXPECT_EQ(b.begin(), data);

    // The empty array {null, 0, flag} owns nothing and may be exchanged.
    cap.clear();
    zvArray<int> empty;
    // The empty array has the flag bit set as well, so the refusal cannot rest on the flag alone;
    // the null data pointer makes the difference.
    empty.swap(b);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    EXPECT_EQ(empty.begin(), data);
    // The 32-bit name makes the same checks.
    empty.swapInt(b);
    EXPECT_EQ(b.begin(), data);
    cap.clear();
    user.swapInt(b);
    EXPECT_TRUE(cap.hasId(0xF032E612));
    EXPECT_EQ(b.begin(), data);
}

TEST_F(ArrayTest, CallerBufferSizesAreChecked)
{
    int buffer[4];
    zvTest::MessageCapture cap;
    // A size of 5 in a capacity of 4 is reported, and the array must not keep a size beyond its
    // capacity.
    zvArray<int> a(buffer, 5, 4);
    EXPECT_TRUE(cap.hasId(0x4234325A));
    EXPECT_LE(a.getSize(), a.getCapacity());

    cap.clear();
    zvArray<int> b;
    // A negative size is reported and becomes 0, while the buffer is still taken over with
    // capacity 4 and the flag that marks it as borrowed.
    b.setDataUserFree(buffer, -1, 4);
    EXPECT_TRUE(cap.hasId(0x23483BE5));
    EXPECT_EQ(b.getSize(), 0);
    EXPECT_EQ(b.getCapacityAndFlags(), int(0x80000004u));
}

TEST_F(ArrayTest, BaseArrayReportsStorageItCannotFree)
{
    // Raw storage with placement new lets the test run the destructor by hand and check its
    // report, without a second automatic destructor call at the end of the scope.
    alignas(zvArrayBase<int>) unsigned char raw[sizeof(zvArrayBase<int>)];
    zvArrayBase<int>* a = new (raw) zvArrayBase<int>();
    a->_reserve(FailingHeap::s_alloc, 4);
    // Saved before the destructor runs, because the base array has no allocator to free its block
    // with. The test returns the block itself, with the 4 x 4 = 16 bytes that were reserved;
    // otherwise TearDown would count it as a leak.
    void* data = a->m_data;
    zvTest::MessageCapture cap;
    a->~zvArrayBase<int>();
    EXPECT_TRUE(cap.hasId(0x1129F769));
    FailingHeap::s_alloc.freeBuffer(data, 16);
}

TEST_F(ArrayTest, NonPodElementsAreConstructedRelocatedAndDestroyed)
{
    {
        zvArray<Tracked, FailingHeap> a;
        for (int i = 0; i < 10; ++i)
            a.pushBack(Tracked(i));
        EXPECT_EQ(Tracked::s_live, 10);
        // The 9 moves into slot 0 and is then removed by removeAtAndCopy, leaving 1 to 8.
        // Inserting 42 at index 1 and popping the 8 gives the list below, and the live count goes
        // 10, 9, 8, 9, 8.
        a.removeAt(0);
        a.removeAtAndCopy(0);
        a.insertAt(1, Tracked(42));
        a.popBack();
        EXPECT_EQ(Tracked::s_live, 8);
        std::vector<int> values;
        for (const Tracked& t : a)
            values.push_back(t.m_value);
        EXPECT_EQ(values, (std::vector<int>{1, 42, 2, 3, 4, 5, 6, 7}));

        // Growing default-constructs the four new elements, hence the -1 in the last one;
        // shrinking to 3 destroys nine.
        a.setSize(12);
        EXPECT_EQ(Tracked::s_live, 12);
        EXPECT_EQ(a[11].m_value, -1);
        a.setSize(3);
        EXPECT_EQ(Tracked::s_live, 3);

        zvArray<Tracked, FailingHeap> b(a);
        EXPECT_EQ(Tracked::s_live, 6);
        EXPECT_EQ(b[1].m_value, 42);
        // Moves three elements to a smaller block. The old ones must be destroyed as well, or the
        // live count would rise from 6 to 9.
        a.optimizeCapacity(0, true);
        EXPECT_EQ(a.getCapacity(), 3);
        EXPECT_EQ(Tracked::s_live, 6);
        EXPECT_EQ(a[2].m_value, 2);
        // Destroys a's three elements only; the copies in b stay live until the scope ends.
        a.clear();
        EXPECT_EQ(Tracked::s_live, 3);
    }
    EXPECT_EQ(Tracked::s_live, 0);
}

TEST_F(ArrayTest, AppendUint16GrowsToTwiceTheCapacityOrTheNeededSize)
{
    const zvUint16 values[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Step
    {
        int m_count;
        int m_expectedBytes; // 0: no allocation
    };
    // Needed 3 > 0; needed 4 < 2 x 3; room; needed 16 > 2 x 6.
    const Step steps[] = {{3, 6}, {1, 12}, {2, 0}, {10, 32}};
    zvArray<zvUint16, RecordingHeap> a;
    std::vector<int> expected;
    for (const Step& s : steps)
    {
        RecordingHeap::s_alloc.m_events.clear();
        EXPECT_EQ(zvArrayUtil::appendUint16(RecordingHeap::get(), &a, values, s.m_count), ZV_SUCCESS);
        expected.insert(expected.end(), values, values + s.m_count);
        const std::vector<int> sizes = allocationSizes();
        EXPECT_EQ(sizes, s.m_expectedBytes ? std::vector<int>{s.m_expectedBytes} : std::vector<int>{});
    }
    EXPECT_EQ(contents(a), expected);

    zvArray<zvUint16, FailingHeap> full;
    FailingHeap::s_alloc.setAllocationsBeforeFailure(0);
    zvTest::MessageCapture cap;
    // The refused block comes back as a failure result, and the size must not count values that
    // were never stored.
    EXPECT_EQ(zvArrayUtil::appendUint16(FailingHeap::get(), &full, values, 4), ZV_FAILURE);
    EXPECT_EQ(full.getSize(), 0);
    FailingHeap::s_alloc.setAllocationsBeforeFailure(0x7FFFFFFF);
}

// An array of arrays moves its elements' heap blocks when it grows: one request, the outer block, and
// every element keeps its contents. The growth copied each element, so a refused copy left an element
// empty while the growth reported success. A moved caller buffer is copied: the source keeps it.
TEST_F(ArrayTest, ArraysOfArraysGrowWithoutCopyingTheirElements)
{
    // Inner and outer arrays share one allocator, so its failure limit covers requests from both
    // levels.
    typedef zvArray<int, FailingHeap> Inner;
    {
        zvArray<Inner, FailingHeap> outer;
        // Reserving both slots first keeps the outer block in place while the loop adds and fills
        // the inner arrays.
        ASSERT_EQ(outer.reserveExactly(2), ZV_SUCCESS);
        for (int i = 0; i < 2; ++i)
        {
            outer.setSize(i + 1);
            fill(outer.back(), 3 + i);
        }
        const int* firstData = outer[0].begin();
        // Only the outer block may be taken.
        FailingHeap::s_alloc.setAllocationsBeforeFailure(1);
        EXPECT_EQ(outer.reserve(8), ZV_SUCCESS);
        FailingHeap::s_alloc.setAllocationsBeforeFailure(0x7FFFFFFF);
        EXPECT_EQ(contents(outer[0]), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(contents(outer[1]), (std::vector<int>{0, 1, 2, 3}));
        // The same address shows that the inner block was handed over and not copied. The element
        // is looked up again because reserve has replaced the outer block.
        EXPECT_EQ(outer[0].begin(), firstData);

        Inner moved(std::move(outer[1]));
        EXPECT_EQ(contents(moved), (std::vector<int>{0, 1, 2, 3}));
        // The move took the heap block away, so the source is left empty and will not free it a
        // second time.
        EXPECT_EQ(outer[1].getSize(), 0);
    }
    int buffer[3] = {7, 8, 9};
    Inner user(buffer, 3, 3);
    // A borrowed buffer cannot be handed over, since the new array could outlive it, so the
    // elements go into a block of its own.
    Inner copy(std::move(user));
    EXPECT_EQ(contents(copy), (std::vector<int>{7, 8, 9}));
    EXPECT_NE(copy.begin(), buffer);
    EXPECT_EQ(contents(user), (std::vector<int>{7, 8, 9}));
}
