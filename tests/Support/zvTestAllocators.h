#pragma once

// Allocators that let tests reach the out-of-memory paths and see exactly
// which blocks were taken and returned.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zvTest
{
    /// Serves blocks from malloc until the given number of allocations has
    /// been made; every later request fails. Counts what is in use.
    class FailingAllocator : public zvMemoryAllocator
    {
    public:
        explicit FailingAllocator(int allocationsBeforeFailure = 0x7FFFFFFF);
        ~FailingAllocator() override;

        void* allocateBlock(int size) override;
        void freeBlock(void* p, int size) override;
        void getStatistics(MemoryStatistics& stats) const override;
        int getAllocatedSize(const void* p, int size) const override;

        void setAllocationsBeforeFailure(int n) { m_remaining = n; }
        int getNumAllocations() const { return m_numAllocations; }
        int getNumFrees() const { return m_numFrees; }
        int getBytesInUse() const { return m_bytesInUse; }
        int getNumBlocksInUse() const { return m_blocksInUse; }

    private:
        int m_remaining;
        int m_numAllocations = 0;
        int m_numFrees = 0;
        int m_bytesInUse = 0;
        int m_blocksInUse = 0;
    };

    /// Passes every request to another allocator; the refusing ones below pick what they let through.
    class ForwardingAllocator : public zvMemoryAllocator
    {
    public:
        explicit ForwardingAllocator(zvMemoryAllocator& next) : m_next(next) {}
        void* allocateBlock(int size) override { return m_next.allocateBlock(size); }
        void freeBlock(void* p, int size) override { m_next.freeBlock(p, size); }
        void getStatistics(MemoryStatistics& stats) const override { m_next.getStatistics(stats); }
        int getAllocatedSize(const void* p, int size) const override { return m_next.getAllocatedSize(p, size); }

        zvMemoryAllocator& m_next;
    };

    /// Passes every request to another allocator but those of one size, which it refuses and counts.
    class RefuseOneSizeAllocator : public ForwardingAllocator
    {
    public:
        RefuseOneSizeAllocator(zvMemoryAllocator& next, int size) : ForwardingAllocator(next), m_size(size) {}
        void* allocateBlock(int size) override
        {
            if (size != m_size)
            {
                return m_next.allocateBlock(size);
            }
            m_refused++;
            return ZV_NULL;
        }

        const int m_size;
        int m_refused = 0;
    };

    /// Counts the requests and refuses the one counted m_refuse from 0 (none while negative), passing the
    /// rest to another allocator.
    class RefuseOneAllocator : public ForwardingAllocator
    {
    public:
        explicit RefuseOneAllocator(zvMemoryAllocator& next) : ForwardingAllocator(next) {}
        void* allocateBlock(int size) override { return m_count++ == m_refuse ? ZV_NULL : m_next.allocateBlock(size); }

        int m_count = 0;
        int m_refuse = -1;
    };

    /// Counts the requests and refuses every one from the one counted m_first on (from 0), passing the
    /// others to another allocator: for the tests that run the heap out for good.
    class RefuseFromAllocator : public ForwardingAllocator
    {
    public:
        using ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override { return m_count++ >= m_first ? ZV_NULL : m_next.allocateBlock(size); }
        int m_count = 0;
        int m_first = 0;
    };

    /// Refuses, and counts, every request made off the thread that created it.
    class RefuseOffThreadAllocator : public ForwardingAllocator
    {
    public:
        explicit RefuseOffThreadAllocator(zvMemoryAllocator& next)
            : ForwardingAllocator(next), m_owner(std::this_thread::get_id())
        {
        }
        void* allocateBlock(int size) override
        {
            if (std::this_thread::get_id() == m_owner)
            {
                return m_next.allocateBlock(size);
            }
            m_refused++;
            return ZV_NULL;
        }

        const std::thread::id m_owner;
        std::atomic<int> m_refused{0};
    };

    /// Puts an allocator in the thread's heap's place for the scope's life, so that a failed assertion
    /// cannot leave it there for the tests that follow.
    class ScopedHeap
    {
    public:
        explicit ScopedHeap(zvMemoryAllocator& heap);
        ~ScopedHeap();
        ScopedHeap(const ScopedHeap&) = delete;
        ScopedHeap& operator=(const ScopedHeap&) = delete;

    private:
        zvMemoryAllocator* m_saved;
    };

    /// Records every allocate and free (address and size), serving from malloc.
    class RecordingAllocator : public zvMemoryAllocator
    {
    public:
        struct Event
        {
            bool m_isAlloc;
            void* m_ptr;
            int m_size;
        };

        ~RecordingAllocator() override;
        void* allocateBlock(int size) override;
        void freeBlock(void* p, int size) override;
        void getStatistics(MemoryStatistics& stats) const override;
        int getAllocatedSize(const void* p, int size) const override;

        std::vector<Event> m_events;
    };

    /// A recorder standing in for the thread's heap for its lifetime.
    class ScopedRecordingHeap : public RecordingAllocator
    {
        ScopedHeap m_scope{*this};
    };
} // namespace zvTest
