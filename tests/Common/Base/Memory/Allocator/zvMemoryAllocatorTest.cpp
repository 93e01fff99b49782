/*
 * Checks the allocator base class, the per-class new and delete, and the malloc-backed allocator.
 * Helper allocators and a recording tracker stand behind them to show which bytes were written,
 * which sizes were passed and which events were raised. Scope guards swap in the tracker or the
 * calling thread's heap and put things back at the end of the scope, so objects made under a guard
 * must also be deleted under it.
 */
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

#include <Common/Base/Memory/Allocator/Malloc/zvMallocAllocator.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    /// Hands out 256-byte blocks prefilled with 0xCD whatever the request, so
    /// that bytes a copy must not touch can be inspected.
    class PatternAllocator : public zvMemoryAllocator
    {
    public:
        void* allocateBlock(int) override
        {
            // The block is 256 bytes whatever the request, so a test must not ask for more than
            // that.
            void* p = std::malloc(256);
            std::memset(p, 0xCD, 256);
            return p;
        }
        void freeBlock(void* p, int) override { std::free(p); }
        void getStatistics(MemoryStatistics&) const override {}
        // Answers with the requested size, so buffer sizes come back unrounded.
        int getAllocatedSize(const void*, int size) const override { return size; }
    };

    struct PlainObject
    {
        // Together with the virtual destructor, this lets a delete through a base pointer pass the
        // size of the object's real type.
        ZV_DECLARE_CLASS_ALLOCATOR(PlainObject)
        virtual ~PlainObject() {}
        int m_value = 7;
    };

    /// No declaration of its own: allocated through PlainObject's.
    struct UndeclaredDerived : public PlainObject
    {
        // Makes the derived object larger than its base, so that the size check has a difference
        // to find.
        char m_more[40] = {};
    };

    class RecordingTracker : public zvMemoryTracker
    {
    public:
        // Delete notifications carry just the block, so their events hold a null type and size 0.
        struct Event
        {
            std::string m_what;
            const char* m_type;
            int m_size;
            void* m_block;
        };

        void onNewReferencedObject(const char* t, int s, void* b) override { m_events.push_back({"newRef", t, s, b}); }
        void onDeleteReferencedObject(void* b) override { m_events.push_back({"deleteRef", nullptr, 0, b}); }
        void onNewObject(const char* t, int s, void* b) override { m_events.push_back({"new", t, s, b}); }
        void onDeleteObject(void* b) override { m_events.push_back({"delete", nullptr, 0, b}); }
        void onNewRaw(const char* t, int s, void* b) override { m_events.push_back({"newRaw", t, s, b}); }
        void onDeleteRaw(void* b) override { m_events.push_back({"deleteRaw", nullptr, 0, b}); }
        void addTypeDefinition(const TypeDefinition&) override {}
        void clearTypeDefinitions() override {}
        const TypeDefinition* findTypeDefinition(const char*) override { return nullptr; }
        int getTypeDefinitions(const TypeDefinition**) override { return 0; }

        std::vector<Event> m_events;
    };

    // Resets the tracker to null instead of the previous one, so these guards must not be nested.
    class ScopedTracker
    {
    public:
        explicit ScopedTracker(zvMemoryTracker& t) { zvMemoryTracker::setInstance(&t); }
        ~ScopedTracker() { zvMemoryTracker::setInstance(nullptr); }
    };

    class ScopedHeap
    {
    public:
        // Remembers the heap in place before the swap, so nested guards unwind in the right order.
        explicit ScopedHeap(zvMemoryAllocator& a) : m_previous(&zvMemoryRouter::getInstance().heap())
        {
            zvMemoryRouter::getInstance().setHeap(&a);
        }
        ~ScopedHeap() { zvMemoryRouter::getInstance().setHeap(m_previous); }

    private:
        zvMemoryAllocator* m_previous;
    };
}

TEST(MemoryAllocator, CheckObjectSizeLimit)
{
    zvTest::MessageCapture cap;
    // 0x7FFF = 32767 bytes is the largest size that passes without a message; one byte more is
    // reported.
    zvMemoryAllocator::checkObjectSize(0x7FFF);
    EXPECT_TRUE(cap.lines().empty());
    zvMemoryAllocator::checkObjectSize(0x8000);
    EXPECT_EQ(cap.countId(0x13AA0880), 1);
    EXPECT_TRUE(cap.contains("Object is too big"));
    EXPECT_TRUE(cap.contains("Memory/Allocator/zvMemoryAllocator"));
}

TEST(MemoryAllocator, ReallocateToSmallerCopiesOnlyTheNewSize)
{
    PatternAllocator a;
    int oldSize = 64;
    unsigned char* p = static_cast<unsigned char*>(a.allocateBuffer(oldSize));
    for (int i = 0; i < 64; ++i)
        p[i] = (unsigned char)i;
    int newSize = 16;
    // Copying the old 64 bytes instead of 16 would put the values 16 to 63 behind the new end.
    // None of them equals 0xCD, so the loop over the remaining bytes would catch it.
    unsigned char* q = static_cast<unsigned char*>(a.reallocateBuffer(p, oldSize, newSize));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(newSize, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(q[i], i);
    for (int i = 16; i < 256; ++i)
        ASSERT_EQ(q[i], 0xCD) << "byte " << i << " written past the new size";
    a.freeBuffer(q, newSize);
}

TEST(MemoryAllocator, FailedReallocateKeepsTheOldBuffer)
{
    // One allocation is allowed: the first buffer gets it, and the one needed for the reallocation
    // fails.
    zvTest::FailingAllocator a(1);
    int size = 32;
    char* p = static_cast<char*>(a.allocateBuffer(size));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, 32);
    int newSize = 128;
    EXPECT_EQ(a.reallocateBuffer(p, size, newSize), nullptr);
    EXPECT_EQ(a.getNumFrees(), 0);
    EXPECT_EQ(a.getNumBlocksInUse(), 1);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(p[i], 0x5A);
    a.freeBuffer(p, size);
    EXPECT_EQ(a.getNumBlocksInUse(), 0);
}

TEST(MemoryAllocator, AllocateAndFreeBlocksEdges)
{
    zvTest::FailingAllocator a;
    void* sentinel = reinterpret_cast<void*>(0x1234);
    void* blocks[3] = {sentinel, sentinel, sentinel};
    // Zero and negative counts must leave the array alone, which the sentinel pointers show.
    a.allocateBlocks(blocks, 0, 16);
    a.allocateBlocks(blocks, -2, 16);
    EXPECT_EQ(a.getNumAllocations(), 0);
    EXPECT_EQ(blocks[0], sentinel);

    a.allocateBlocks(blocks, 3, 16);
    EXPECT_EQ(a.getNumBlocksInUse(), 3);
    a.freeBlock(blocks[1], 16);
    // A null entry is skipped: one free by hand plus two from freeBlocks make the three counted
    // below.
    blocks[1] = nullptr;
    a.freeBlocks(blocks, 3, 16);
    EXPECT_EQ(a.getNumFrees(), 3);
    EXPECT_EQ(a.getNumBlocksInUse(), 0);
}

TEST(MemoryAllocator, ClassAllocatorUsesHeapAndTellsTracker)
{
    EXPECT_STREQ(PlainObject::getTypeIdentifier(), "PlainObject::getTypeIdentifier");
    RecordingTracker tracker;
    zvTest::FailingAllocator heap;
    zvTest::MessageCapture cap;
    {
        ScopedTracker scopedTracker(tracker);
        ScopedHeap scopedHeap(heap);
        PlainObject* o = new PlainObject;
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->m_value, 7);
        EXPECT_EQ(heap.getBytesInUse(), int(sizeof(PlainObject)));
        delete o;
        // One event for the new and one for the delete; a repeated notification would change the
        // size.
        ASSERT_EQ(tracker.m_events.size(), 2u);
        EXPECT_EQ(tracker.m_events[0].m_what, "new");
        EXPECT_STREQ(tracker.m_events[0].m_type, "PlainObject::getTypeIdentifier");
        EXPECT_EQ(tracker.m_events[0].m_size, int(sizeof(PlainObject)));
        EXPECT_EQ(tracker.m_events[0].m_block, static_cast<void*>(o));
        EXPECT_EQ(tracker.m_events[1].m_what, "delete");
        EXPECT_EQ(tracker.m_events[1].m_block, static_cast<void*>(o));
    }
    EXPECT_EQ(heap.getNumBlocksInUse(), 0);
    EXPECT_TRUE(cap.lines().empty());
}

TEST(MemoryAllocator, UndeclaredDerivedClassIsReportedAndFreedWithItsOwnSize)
{
    zvTest::FailingAllocator heap;
    zvTest::MessageCapture cap;
    {
        ScopedHeap scopedHeap(heap);
        // The inherited operator new is called with the derived size. It reports the mismatch with
        // PlainObject but still allocates what was asked for.
        PlainObject* o = new UndeclaredDerived;
        EXPECT_EQ(cap.count("Incorrect allocation size. Check that the most derived class has an allocator declaration"), 1);
        EXPECT_EQ(heap.getBytesInUse(), int(sizeof(UndeclaredDerived)));
        delete o;
        EXPECT_EQ(cap.count("Incorrect deallocation size. Check that the most derived class has an allocator declaration"), 1);
        // Both messages share one id, so the allocation and the deallocation together count as
        // two.
        EXPECT_EQ(cap.countId(0x6C787B7F), 2);
    }
    // The heap got back exactly what it handed out.
    EXPECT_EQ(heap.getBytesInUse(), 0);
    EXPECT_EQ(heap.getNumBlocksInUse(), 0);
}

TEST(MemoryAllocator, ClassNewYieldsNullWhenHeapIsExhausted)
{
    zvTest::FailingAllocator heap(0);
    ScopedHeap scopedHeap(heap);
    // The class's operator new returns null here instead of throwing, and the constructor is then
    // not run.
    PlainObject* o = new PlainObject;
    EXPECT_EQ(o, nullptr);
    // Deleting a null pointer does nothing, so the test needs no branch.
    delete o;
}

TEST(MemoryAllocator, PlacementNewChecksTheSize)
{
    zvTest::MessageCapture cap;
    // Sized and aligned for the larger type, so both objects fit although the second one is
    // reported.
    alignas(16) unsigned char storage[sizeof(UndeclaredDerived)];
    PlainObject* a = new (storage) PlainObject;
    EXPECT_TRUE(cap.lines().empty());
    // Placement new allocates nothing, so the object is ended by its destructor alone and the
    // storage is reused.
    a->~PlainObject();
    PlainObject* b = new (storage) UndeclaredDerived;
    EXPECT_TRUE(cap.hasId(0x77BB90A1));
    b->~PlainObject();
}

TEST(MallocAllocator, AlignsAndCountsBytes)
{
    zvMallocAllocator a(64);
    void* p = a.allocateBlock(100);
    // 100 + 28 = 128 bytes is the peak; after q is freed, 100 remain.
    void* q = a.allocateBlock(28);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zvUlong(p) % 64, 0u);
    a.freeBlock(q, 28);
    zvMemoryAllocator::MemoryStatistics stats;
    // A preset value shows that getStatistics leaves this field as it finds it.
    stats.m_available = 99;
    a.getStatistics(stats);
    EXPECT_EQ(stats.m_allocated, 100);
    EXPECT_EQ(stats.m_peakInUse, 128);
    EXPECT_EQ(stats.m_available, 99);
    // The peak falls to the current use of 100, not to zero.
    a.resetPeak();
    a.getStatistics(stats);
    EXPECT_EQ(stats.m_peakInUse, 100);
    a.freeBlock(p, 100);
    a.getStatistics(stats);
    EXPECT_EQ(stats.m_allocated, 0);
    // The size is answered from the argument alone, so a null pointer will do.
    EXPECT_EQ(zvMallocAllocator::s_defaultMallocAllocator->getAllocatedSize(nullptr, 24), 24);
}
