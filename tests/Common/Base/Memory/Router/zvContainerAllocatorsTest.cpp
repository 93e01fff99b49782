/*
 * Checks that the static container adaptors forward to the matching allocator of the calling
 * thread's router. A guard swaps one router member for a recorder, a fixed series of calls goes
 * through the adaptor, and the recorded events show whether they arrived there.
 */
#include <Common/Base/Memory/Router/zvContainerAllocators.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
    /// Points one member of the calling thread's router at a recorder for a scope.
    class ScopedMember
    {
    public:
        // Pointers to member functions let one guard serve the heap, temp and debug members alike.
        typedef void (zvMemoryRouter::*Setter)(zvMemoryAllocator*);
        typedef zvMemoryAllocator& (zvMemoryRouter::*Getter)();

        ScopedMember(Setter set, Getter get, zvMemoryAllocator& replacement) : m_set(set)
        {
            zvMemoryRouter& router = zvMemoryRouter::getInstance();
            // Must be read before the setter runs, or the guard would later restore the recorder
            // itself.
            m_previous = &(router.*get)();
            (router.*set)(&replacement);
        }
        // The router is looked up again here, so the guard must end on the thread that created it.
        ~ScopedMember() { (zvMemoryRouter::getInstance().*m_set)(m_previous); }

    private:
        Setter m_set;
        zvMemoryAllocator* m_previous;
    };

    void allocateAndFree(zvMemoryAllocator& a)
    {
        void* p = a.allocateBlock(48);
        a.freeBlock(p, 48);
        int size = 64;
        void* q = a.allocateBuffer(size);
        int newSize = 128;
        // newSize is in-out, so the buffer is freed with the size that was granted.
        q = a.reallocateBuffer(q, size, newSize);
        a.freeBuffer(q, newSize);
    }
}

TEST(ContainerAllocators, EachAdaptorForwardsToItsRouterMember)
{
    struct Case
    {
        const char* m_name;
        zvMemoryAllocator* m_adaptor;
        ScopedMember::Setter m_set;
        ScopedMember::Getter m_get;
    };
    const Case cases[] = {
        {"heap", &zvContainerHeapAllocator::s_alloc, &zvMemoryRouter::setHeap, &zvMemoryRouter::heap},
        {"temp", &zvContainerTempAllocator::s_alloc, &zvMemoryRouter::setTemp, &zvMemoryRouter::temp},
        {"debug", &zvContainerDebugAllocator::s_alloc, &zvMemoryRouter::setDebug, &zvMemoryRouter::debug},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        zvTest::RecordingAllocator rec;
        {
            ScopedMember scoped(c.m_set, c.m_get, rec);
            allocateAndFree(*c.m_adaptor);
        }
        // allocateBlock, freeBlock, allocateBuffer and the reallocation's allocate and free, freeBuffer.
        ASSERT_EQ(rec.m_events.size(), 6u);
        // Event 0 is the 48-byte block, event 3 the new buffer of the reallocation and event 5 its
        // release.
        EXPECT_EQ(rec.m_events[0].m_size, 48);
        EXPECT_EQ(rec.m_events[3].m_size, 128);
        EXPECT_EQ(rec.m_events[5].m_size, 128);
    }
}

TEST(ContainerAllocators, HeapAdaptorServesTheCallingThread)
{
    zvTest::RecordingAllocator mainRec;
    zvTest::RecordingAllocator workerRec;
    zvMemoryRouter* workerRouter = nullptr;
    {
        ScopedMember scoped(&zvMemoryRouter::setHeap, &zvMemoryRouter::heap, mainRec);
        std::thread worker([&] {
            // Gives the worker a router of its own. It comes before the inner guard, which needs
            // it both to swap the heap and, on the way out, to restore it.
            zvTest::ScopedThreadRouter router("worker");
            workerRouter = zvMemoryRouter::getInstancePtr();
            ScopedMember inner(&zvMemoryRouter::setHeap, &zvMemoryRouter::heap, workerRec);
            void* p = zvContainerHeapAllocator::s_alloc.allocateBlock(32);
            zvContainerHeapAllocator::s_alloc.freeBlock(p, 32);
        });
        // The join comes before the recorders are read, so they need no lock.
        worker.join();
        void* p = zvContainerHeapAllocator::s_alloc.allocateBlock(16);
        zvContainerHeapAllocator::s_alloc.freeBlock(p, 16);
    }
    EXPECT_NE(workerRouter, zvMemoryRouter::getInstancePtr());
    // The main recorder was in place while the worker ran, yet it holds just the 16-byte pair: the
    // worker's 32 bytes went through its own router.
    ASSERT_EQ(mainRec.m_events.size(), 2u);
    EXPECT_EQ(mainRec.m_events[0].m_size, 16);
    ASSERT_EQ(workerRec.m_events.size(), 2u);
    EXPECT_EQ(workerRec.m_events[0].m_size, 32);
}
