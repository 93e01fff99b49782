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
// A build that knows how many elements it makes reserves them: pages of
// that many fresh slots, all taken before anything changes, then handed out
// in address order by allocateReserved, which leaves to the caller every field
// but the live-list links (no zero fill of a record the caller writes in
// full). The slots are found by their number in the reservation: a page holds
// 2^m_chunkShift of them (the last page fewer), as many as one heap block can,
// so a reservation beyond one block is several pages, their first slots in a
// small table.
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

    /// A page's header, which follows its slots in the same heap block: the slots start the
    /// block, aligned as the heap aligns it, and the header's address ends them, so handing out
    /// a fresh slot reads no size.
    struct Page
    {
        /// The next fresh slot; null when every slot has been handed out once.
        Slot* m_free;
        Page* m_prev;
        Page* m_next;
        int m_numUsed;
        int m_numSlots;

        ZV_FORCE_INLINE Slot* end() { return reinterpret_cast<Slot*>(this); }
        ZV_FORCE_INLINE Slot* slots() { return end() - m_numSlots; }
    };

    /// Bytes of the heap block of a page of numSlots slots.
    static constexpr zvInt64 pageBytes(zvInt64 numSlots) { return numSlots * zvInt64(sizeof(Slot)) + zvInt64(sizeof(Page)); }

    static_assert(std::is_trivially_destructible_v<T>, "pool pages are freed without visiting their elements");

    /// log2 of the slots of a reservation's full page: the largest power of two whose page one
    /// heap block holds (a block's size is an int).
    static constexpr int MAX_CHUNK_SHIFT = []()
    {
        int shift = 0;
        while (pageBytes(zvInt64(2) << shift) <= zvInt64(0x7FFFFFFF))
        {
            shift++;
        }
        return shift;
    }();

    /// The slots of the last reservation by their number, valid until the next reservation or
    /// until the pool's pages are freed.
    struct Reserved
    {
        Slot* const* m_chunks;
        int m_shift;
        zvUint32 m_mask;

        ZV_FORCE_INLINE T* operator[](zvUint32 c) const { return &m_chunks[c >> m_shift][c & m_mask].m_element; }
    };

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
                page = newPage(PAGE_SIZE);
                if (!page)
                {
                    return ZV_NULL;
                }
            }
            slot = takeFresh(page);
        }
        page->m_numUsed++;
        T* e = ::new (static_cast<void*>(&slot->m_element)) T();
        pushFront(m_used, e);
        m_numUsed++;
        return e;
    }

    /// Room for the next n calls of allocateReserved, in fresh slots in address order: the first
    /// page's when it has n and n fit one chunk, else new pages of 2^m_chunkShift slots each
    /// (the last one the rest), the first of them the first page and each further one put first
    /// when its first slot is handed out (the old first page's fresh slots go to the released
    /// list, so none is lost). False, with nothing changed, when a page or the table of their
    /// slots cannot be had.
    bool reserve(int n)
    {
        if (n <= 0)
        {
            return true;
        }
        const zvInt64 chunkSlots = zvInt64(1) << m_chunkShift;
        if (n <= chunkSlots && m_pages && m_pages->m_free && m_pages->end() - m_pages->m_free >= n)
        {
            dropReservation();
            m_firstChunk = m_pages->m_free;
            m_reservedShift = m_chunkShift;
            return true;
        }
        const zvInt64 numChunks = (zvInt64(n) - 1) / chunkSlots + 1;
        Slot** table = &m_firstChunk;
        if (numChunks > 1)
        {
            table = numChunks <= zvInt64(0x7FFFFFFF / sizeof(Slot*))
                        ? static_cast<Slot**>(ALLOCATOR::get().allocateBlock(int(numChunks * sizeof(Slot*))))
                        : ZV_NULL;
            if (!table)
            {
                return false;
            }
        }
        // The further pages wait, unlinked, last first, chained through their m_next.
        Page* first = ZV_NULL;
        Page* pending = ZV_NULL;
        for (zvInt64 k = numChunks - 1; k >= 0; k--)
        {
            Page* const page = takePage(int(k + 1 < numChunks ? chunkSlots : n - k * chunkSlots));
            if (!page)
            {
                freePageChain(pending);
                if (numChunks > 1)
                {
                    ALLOCATOR::get().freeBlock(table, int(numChunks * sizeof(Slot*)));
                }
                return false;
            }
            table[k] = page->m_free;
            if (k == 0)
            {
                first = page;
            }
            else
            {
                page->m_next = pending;
                pending = page;
            }
        }
        dropReservation();
        m_chunkTable = numChunks > 1 ? table : ZV_NULL;
        m_numChunks = int(numChunks);
        m_pendingPages = pending;
        m_reservedShift = m_chunkShift;
        Page* const old = m_pages;
        linkFront(first);
        if (old && old->m_free)
        {
            // Released in address order, so they come back last first, as released slots do.
            for (Slot* s = old->m_free; s < old->end(); s++)
            {
                s->m_page = old;
                pushFront(m_released, &s->m_element);
            }
            old->m_free = ZV_NULL;
        }
        return true;
    }

    /// Frees the reservation's pages not yet reached, and the first page when it holds no
    /// element (with the table: nothing was taken from the reservation): gives back what of a
    /// reservation nothing was taken from.
    void releaseUnusedReservation()
    {
        freePageChain(m_pendingPages);
        m_pendingPages = ZV_NULL;
        if (m_pages && m_pages->m_numUsed == 0)
        {
            Page* const page = m_pages;
            // The slots a reservation put on the released list stay there: they are another page's.
            releasePage(page);
            dropReservation();
        }
    }

    /// The next reserved slot as a new element at the head of the live list, the slot after the
    /// previous reserved one. Only the live-list links and the fields with initialisers in the
    /// record are set; the caller writes the rest. reserve must have made room.
    ZV_FORCE_INLINE T* allocateReserved()
    {
        Page* page = m_pages;
        if (ZV_UNLIKELY(!page || !page->m_free))
        {
            page = nextReservedPage();
        }
        Slot* const slot = takeFresh(page);
        page->m_numUsed++;
        T* e = ::new (static_cast<void*>(&slot->m_element)) T;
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
        if (!page || slot < page->slots() || slot >= page->end())
        {
            ZV_ASSERT(0x5E8E620D, false, "Invalid pool pointer");
            // The page the element names does not hold it: its count is not ours to change.
            return;
        }
        if (--page->m_numUsed == 0)
        {
            // Every other slot the page handed out is on the released list.
            Slot* const end = page->m_free ? page->m_free : page->end();
            for (Slot* s = page->slots(); s < end; s++)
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
        dropReservation();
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
        ALLOCATOR::get().freeBlock(page->slots(), int(pageBytes(page->m_numSlots)));
    }

    ZV_FORCE_INLINE T* getFirst() const { return m_used; }
    ZV_FORCE_INLINE int getSize() const { return m_numUsed; }
    ZV_FORCE_INLINE static Page*& pageOf(T* e) { return reinterpret_cast<Slot*>(e)->m_page; }
    /// The first slot of the last reservation when it is one page, its slots in address order;
    /// else null.
    ZV_FORCE_INLINE Slot* reservedRun() const { return m_chunkTable ? ZV_NULL : m_firstChunk; }
    ZV_FORCE_INLINE Reserved reserved() const
    {
        return Reserved{m_chunkTable ? m_chunkTable : &m_firstChunk, m_reservedShift,
                        (zvUint32(1) << m_reservedShift) - 1};
    }

    Page* m_pages = ZV_NULL;
    T* m_used = ZV_NULL;
    int m_numUsed = 0;
    /// The most recently released slot still in a live page; the next element handed out.
    T* m_released = ZV_NULL;
    /// log2 of the slots of a full page of the reservations to come; lowered, a test reserves
    /// across pages without gigabytes.
    int m_chunkShift = MAX_CHUNK_SHIFT;

private:
    /// The reservation's next page, put first: the one before it has handed out its last slot.
    ZV_NEVER_INLINE Page* nextReservedPage()
    {
        Page* const page = m_pendingPages;
        ZV_ASSERT(0x5E8E620E, page, "No reserved slot");
        m_pendingPages = page->m_next;
        linkFront(page);
        return page;
    }

    /// Frees a chain of pages never linked, through their m_next.
    static void freePageChain(Page* page)
    {
        while (page)
        {
            Page* const next = page->m_next;
            ALLOCATOR::get().freeBlock(page->slots(), int(pageBytes(page->m_numSlots)));
            page = next;
        }
    }

    /// Frees the pages the last reservation has not reached and its table.
    void dropReservation()
    {
        freePageChain(m_pendingPages);
        m_pendingPages = ZV_NULL;
        if (m_chunkTable)
        {
            ALLOCATOR::get().freeBlock(m_chunkTable, int(m_numChunks * sizeof(Slot*)));
            m_chunkTable = ZV_NULL;
        }
    }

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

    /// The page's next fresh slot, which names the page from then on.
    static ZV_FORCE_INLINE Slot* takeFresh(Page* page)
    {
        Slot* const slot = page->m_free;
        page->m_free = slot + 1 < page->end() ? slot + 1 : ZV_NULL;
        slot->m_page = page;
        return slot;
    }

    /// A page of numSlots fresh slots at the head of the page list; null when refused or
    /// larger than one heap block can be.
    Page* newPage(int numSlots)
    {
        Page* const page = takePage(numSlots);
        if (page)
        {
            linkFront(page);
        }
        return page;
    }

    /// A page of numSlots fresh slots in no list; null when refused or larger than one heap
    /// block can be.
    Page* takePage(int numSlots)
    {
        const zvInt64 bytes = pageBytes(numSlots);
        if (bytes > zvInt64(0x7FFFFFFF))
        {
            return ZV_NULL;
        }
        void* block = ALLOCATOR::get().allocateBlock(int(bytes));
        if (!block)
        {
            return ZV_NULL;
        }
        // Slots hold pointers, so the header after them is aligned as a pointer.
        Page* page = reinterpret_cast<Page*>(static_cast<Slot*>(block) + numSlots);
        page->m_free = static_cast<Slot*>(block);
        page->m_numSlots = numSlots;
        page->m_numUsed = 0;
        page->m_prev = ZV_NULL;
        page->m_next = ZV_NULL;
        return page;
    }

    void linkFront(Page* page)
    {
        page->m_prev = ZV_NULL;
        page->m_next = m_pages;
        if (m_pages)
        {
            m_pages->m_prev = page;
        }
        m_pages = page;
    }

    /// The pages of the last reservation not yet reached, unlinked, next first, through m_next.
    Page* m_pendingPages = ZV_NULL;
    /// The first slots of the last reservation's pages when it has more than one, else null and
    /// the first is m_firstChunk.
    Slot** m_chunkTable = ZV_NULL;
    Slot* m_firstChunk = ZV_NULL;
    int m_numChunks = 0;
    int m_reservedShift = MAX_CHUNK_SHIFT;
};
