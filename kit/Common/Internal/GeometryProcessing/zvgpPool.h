#pragma once

// Paged element pool of the geometry-processing meshes. Pages hold 32 slots;
// a released slot goes on the pool's list of released slots and is handed out
// again before any fresh one, newest first, and a page's fresh slots are
// handed out in address order. A page is freed with its last live element.
// Elements never move, so pointers to them stay valid until they are released.
//
// Reuse matters to builds that free and allocate in turn (a hull's removals
// and fans): without it their pages drain one element at a time and are freed
// and fetched again, each round trip a heap block and often a page fault.
//
// An element record starts with `next` and `prev` pointers to its own type
// (the pool's live list, newest first; release reuses them for the list of
// released slots, so a loop that releases reads `next` first) and must be
// trivially destructible: clear frees whole pages without visiting the
// elements. A record may define onPoolRelease() to check or clean itself when
// it is released.

#include <Common/Base/Memory/Router/zvContainerAllocators.h>
#include <Common/Base/System/Error/zvError.h>

#include <new>
#include <type_traits>

template <typename T, typename ALLOCATOR = zvContainerHeapAllocator> class zvgpPool
{
public:
    static constexpr int PAGE_SIZE = 32;

    struct Page;

    /// An element followed by the page it was taken from.
    struct Slot
    {
        T m_element;
        Page* m_page;
    };

    struct Page
    {
        Slot m_slots[PAGE_SIZE];
        /// The next fresh slot; null when all 32 have been handed out once.
        Slot* m_free;
        Page* m_prev;
        Page* m_next;
        int m_numUsed;
    };

    static_assert(std::is_trivially_destructible_v<T>, "pool pages are freed without visiting their elements");

    zvgpPool() = default;
    ~zvgpPool() { freePages(); }
    zvgpPool(const zvgpPool&) = delete;
    zvgpPool& operator=(const zvgpPool&) = delete;

    /// A new element at the head of the live list; null when no page could be had.
    T* allocate()
    {
        Slot* slot;
        Page* page;
        if (m_released)
        {
            slot = reinterpret_cast<Slot*>(m_released);
            unlink(m_released, m_released);
            page = slot->m_page;
        }
        else
        {
            page = m_pages;
            if (!page || !page->m_free)
            {
                page = newPage();
                if (!page)
                {
                    return ZV_NULL;
                }
            }
            slot = page->m_free;
            page->m_free = slot + 1 < page->m_slots + PAGE_SIZE ? slot + 1 : ZV_NULL;
            slot->m_page = page;
        }
        page->m_numUsed++;
        T* e = ::new (static_cast<void*>(&slot->m_element)) T();
        pushFront(m_used, e);
        m_numUsed++;
        return e;
    }

    /// Gives an element back; null is ignored.
    void release(T* e)
    {
        if (!e)
        {
            return;
        }
        unlink(m_used, e);
        m_numUsed--;
        if constexpr (requires { e->onPoolRelease(); })
        {
            e->onPoolRelease();
        }
        Slot* slot = reinterpret_cast<Slot*>(e);
        Page* page = slot->m_page;
        if (!page || slot < page->m_slots || slot >= page->m_slots + PAGE_SIZE)
        {
            ZV_ASSERT(0x5E8E620D, false, "Invalid pool pointer");
            // The page the element names does not hold it: its count is not ours to change.
            return;
        }
        if (--page->m_numUsed == 0)
        {
            // Every other slot the page handed out is on the released list.
            Slot* const end = page->m_free ? page->m_free : page->m_slots + PAGE_SIZE;
            for (Slot* s = page->m_slots; s < end; s++)
            {
                if (s != slot)
                {
                    unlink(m_released, &s->m_element);
                }
            }
            releasePage(page);
            return;
        }
        pushFront(m_released, e);
    }

    /// Frees every page and empties the live list; elements are not visited.
    void clear()
    {
        freePages();
        m_used = ZV_NULL;
        m_numUsed = 0;
    }
    /// clear for the indexed mesh's vertex pool.
    ZV_FORCE_INLINE void clearSmallPages() { clear(); }
    /// clear for the indexed mesh's triangle pool.
    ZV_FORCE_INLINE void clearLargePages() { clear(); }

    /// Frees every page without touching the live list.
    void freePages()
    {
        while (m_pages)
        {
            releasePage(m_pages);
        }
        m_released = ZV_NULL;
    }

    /// Unlinks one page from the page list and frees it.
    void releasePage(Page* page)
    {
        if (page->m_prev)
        {
            page->m_prev->m_next = page->m_next;
        }
        else
        {
            m_pages = page->m_next;
        }
        if (page->m_next)
        {
            page->m_next->m_prev = page->m_prev;
        }
        ALLOCATOR::get().freeBlock(page, int(sizeof(Page)));
    }

    ZV_FORCE_INLINE T* getFirst() const { return m_used; }
    ZV_FORCE_INLINE int getSize() const { return m_numUsed; }
    ZV_FORCE_INLINE static Page*& pageOf(T* e) { return reinterpret_cast<Slot*>(e)->m_page; }

    Page* m_pages = ZV_NULL;
    T* m_used = ZV_NULL;
    int m_numUsed = 0;
    /// The most recently released slot still in a live page; the next element handed out.
    T* m_released = ZV_NULL;

private:
    static void pushFront(T*& head, T* e)
    {
        e->prev = ZV_NULL;
        e->next = head;
        if (head)
        {
            head->prev = e;
        }
        head = e;
    }

    static void unlink(T*& head, T* e)
    {
        if (e->prev)
        {
            e->prev->next = e->next;
        }
        else
        {
            head = e->next;
        }
        if (e->next)
        {
            e->next->prev = e->prev;
        }
    }

    Page* newPage()
    {
        void* block = ALLOCATOR::get().allocateBlock(int(sizeof(Page)));
        if (!block)
        {
            return ZV_NULL;
        }
        Page* page = static_cast<Page*>(block);
        page->m_free = page->m_slots;
        page->m_numUsed = 0;
        page->m_prev = ZV_NULL;
        page->m_next = m_pages;
        if (m_pages)
        {
            m_pages->m_prev = page;
        }
        m_pages = page;
        return page;
    }
};
