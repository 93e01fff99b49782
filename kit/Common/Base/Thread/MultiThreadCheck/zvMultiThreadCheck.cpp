#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Platform/zvPlatform.h>
#include <Common/Base/System/StackTracer/zvStackTracer.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>

#include <cstring>
#include <new>

zvCriticalSection* zvMultiThreadCheck::s_criticalSection = ZV_NULL;

namespace
{
    /// Built by globalInit and torn down by globalQuit, never by static destruction.
    union CallTreeStorage
    {
        CallTreeStorage() {}
        ~CallTreeStorage() {}
        zvStackTracer::CallTree m_tree;
    };
    CallTreeStorage s_treeStorage;
    zvStackTracer::CallTree* s_stackTree = ZV_NULL;

    ZV_FORCE_INLINE bool isThreadId(zvUint32 id)
    {
        return id != zvMultiThreadCheck::UNMARKED && id != zvMultiThreadCheck::MARKED_RO &&
               id != zvMultiThreadCheck::MARKED_RO_SELF_ONLY;
    }

    ZV_FORCE_INLINE bool isReadMark(zvUint32 id)
    {
        return id == zvMultiThreadCheck::MARKED_RO || id == zvMultiThreadCheck::MARKED_RO_SELF_ONLY;
    }

    /// Appends to a fixed text buffer, cutting what does not fit.
    struct TextBuffer
    {
        char m_text[2048];
        int m_length = 0;

        TextBuffer() { m_text[0] = 0; }

        void append(const char* s, int n)
        {
            n = zvMin2(n, int(sizeof(m_text)) - 1 - m_length);
            if (n > 0)
            {
                std::memcpy(m_text + m_length, s, n);
                m_length += n;
                m_text[m_length] = 0;
            }
        }
        void append(const char* s) { append(s, int(std::strlen(s))); }
    };

    /// A frame line without the folders of its module path; unresolved frames are left out.
    void appendFrameLine(const char* line, void* context)
    {
        if (std::strstr(line, "Cannot find symbol"))
        {
            return;
        }
        const char* open = std::strchr(line, '(');
        const char* start = line;
        for (const char* c = line; *c && (!open || c < open); ++c)
        {
            if (*c == '/' || *c == '\\')
            {
                start = c + 1;
            }
        }
        static_cast<TextBuffer*>(context)->append(start);
    }
} // namespace

zvMultiThreadCheck::zvMultiThreadCheck() : m_threadId(UNMARKED), m_stackTraceId(-1), m_markCount(0), m_markBitStack(0)
{
}

namespace
{
    /// The call-tree stack of each code address that takes write marks, stored once at its first mark and kept
    /// until the checks quit: a mark then only looks its site up, with no lock and no tree update. Address 0 is a
    /// free slot; the address is published after the identifier.
    struct MarkSite
    {
        std::atomic<zvUlong> m_address;
        std::atomic<int> m_stackId;
    };
    constexpr int NUM_MARK_SITES = 1024;
    MarkSite s_markSites[NUM_MARK_SITES];

    ZV_FORCE_INLINE int markSiteSlot(zvUlong address)
    {
        return int(((address >> 2) * 0x9E3779B97F4A7C15ull) >> 54) & (NUM_MARK_SITES - 1);
    }

    /// The slot holding the address, or the free slot where it belongs; -1 when the table is full.
    int findMarkSite(zvUlong address, std::memory_order order)
    {
        int slot = markSiteSlot(address);
        for (int probe = 0; probe < NUM_MARK_SITES; ++probe, slot = (slot + 1) & (NUM_MARK_SITES - 1))
        {
            const zvUlong stored = s_markSites[slot].m_address.load(order);
            if (stored == address || stored == 0)
            {
                return slot;
            }
        }
        return -1;
    }

    /// Forgets every site, with the tree that held their stacks.
    void clearMarkSites()
    {
        for (MarkSite& site : s_markSites)
        {
            site.m_address.store(0, std::memory_order_relaxed);
            site.m_stackId.store(-1, std::memory_order_relaxed);
        }
    }
} // namespace

int zvMultiThreadCheck::getMarkSiteStack(zvUlong address)
{
    int slot = findMarkSite(address, std::memory_order_acquire);
    if (slot >= 0 && s_markSites[slot].m_address.load(std::memory_order_relaxed) == address)
    {
        return s_markSites[slot].m_stackId.load(std::memory_order_relaxed);
    }
    zvCriticalSectionLock lock(s_criticalSection);
    slot = findMarkSite(address, std::memory_order_relaxed);
    if (slot < 0 || !s_stackTree)
    {
        return -1;
    }
    MarkSite& site = s_markSites[slot];
    if (site.m_address.load(std::memory_order_relaxed) != address)
    {
        site.m_stackId.store(s_stackTree->insertCallStack(&address, 1), std::memory_order_relaxed);
        site.m_address.store(address, std::memory_order_release);
    }
    return site.m_stackId.load(std::memory_order_relaxed);
}

ZV_FORCE_INLINE bool zvMultiThreadCheck::isInactiveForMark() const
{
    if (!s_criticalSection)
    {
        return true;
    }
    // Both ends: the check may straddle two lines.
    zvPrefetchForWrite(&m_threadId);
    zvPrefetchForWrite(&m_markBitStack);
    return (loadMarkCount() & CHECKS_DISABLED) != 0;
}

void zvMultiThreadCheck::setUnmarked()
{
    std::atomic_ref<int>(m_stackTraceId).store(-1, std::memory_order_relaxed);
    threadIdRef().store(UNMARKED, std::memory_order_release);
}

void zvMultiThreadCheck::reportConflict(int id) const
{
    TextBuffer text;
    text.append("Your object is already marked for write by another thread, you have to create a critical section "
                "around the zentov object to avoid conflicts\n");
    text.append("Stack trace for original mark is:\n");
    const int stackId = std::atomic_ref<int>(const_cast<int&>(m_stackTraceId)).load(std::memory_order_relaxed);
    zvUlong trace[MAX_STACK_FRAMES];
    int n = 0;
    {
        // The tree grows under the section when a new site marks.
        zvCriticalSectionLock lock(s_criticalSection);
        if (s_stackTree)
        {
            n = s_stackTree->getCallStack(stackId, trace, MAX_STACK_FRAMES);
        }
    }
    zvStackTracer tracer;
    tracer.dumpStackTrace(trace, n, appendFrameLine, &text);
    // The caller saw another thread's id while its own mark was counted: the report stands even when the
    // holder lets go meanwhile.
    if (zvError::messageAssert(id, text.m_text, __FILE__, __LINE__))
    {
        zvPlatform::debugBreak();
    }
}

int zvMultiThreadCheck::pushMark(bool isWrite)
{
    // Atomic: a conflicting thread may push onto a check another thread holds.
    const zvUint32 bit = isWrite ? 1u : 0u;
    zvUint32 old = loadState();
    while (!stateRef().compare_exchange_weak(old, ((old << 1) & 0xFFFE0000u) | (bit << 16) | ((old + 1) & 0xFFFFu),
                                             std::memory_order_seq_cst))
    {
    }
    return int((old + 1) & 0xFFFFu) & ~CHECKS_DISABLED;
}

void zvMultiThreadCheck::checkNesting(int count, int id)
{
    ZV_ASSERT(id, count <= MAX_RECURSION_DEPTH,
              "m_markCount <= maxDepth"
                  << "\n"
                  << "Mark nesting too deep. Marks can only be nested up to a maximum depth of "
                  << MAX_RECURSION_DEPTH);
}

int zvMultiThreadCheck::popMark()
{
    // Only while marks are counted: two racing unbalanced unmarks must not wrap the count into the disabled bit.
    zvUint32 old = loadState();
    do
    {
        if ((old & ~zvUint32(CHECKS_DISABLED) & 0xFFFFu) == 0)
        {
            return -1;
        }
    } while (!stateRef().compare_exchange_weak(old, ((old >> 1) & 0x7FFF0000u) | ((old - 1) & 0xFFFFu),
                                               std::memory_order_relaxed));
    return int((old - 1) & 0xFFFFu) & ~CHECKS_DISABLED;
}

bool zvMultiThreadCheck::joinReaders()
{
    zvUint32 old = loadState();
    do
    {
        if ((old & ~zvUint32(CHECKS_DISABLED) & 0xFFFFu) == 0)
        {
            return false;
        }
    } while (!stateRef().compare_exchange_weak(old, ((old << 1) & 0xFFFE0000u) | ((old + 1) & 0xFFFFu),
                                               std::memory_order_seq_cst));
    checkNesting(int((old + 1) & 0xFFFFu) & ~CHECKS_DISABLED, 0x63280484);
    return true;
}

void zvMultiThreadCheck::markForRead(ReadMode mode)
{
    if (isInactiveForMark())
    {
        return;
    }
    const zvUint32 readMark = (mode == RECURSIVE) ? MARKED_RO : MARKED_RO_SELF_ONLY;
    const zvUint32 self = zvPlatform::getCurrentThreadId();
    for (;;)
    {
        zvUint32 tid = loadThreadId();
        if (isThreadId(tid))
        {
            // Held for write: by this thread a nested read, else a conflict.
            if (tid != self)
            {
                reportConflict(int(0xF02132D3));
            }
            checkNesting(pushMark(false), 0x63280484);
            return;
        }
        // Joining readers that share the mark in this mode changes the count alone.
        if (tid == readMark && joinReaders())
        {
            // A writer may have taken the check between the last unmark and the join; it sees this join in
            // the count, this read sees its id: the join and this load are both in the single total order.
            tid = loadThreadId(std::memory_order_seq_cst);
            if (isThreadId(tid) && tid != self)
            {
                reportConflict(int(0xF02132D3));
            }
            return;
        }
        // The first reader, or a change of mode: the thread id is TRANSITION while the count changes, so
        // that neither a joining reader nor the last unmark sees one without the other. Reports wait until
        // the id is back: other threads spin on TRANSITION.
        if (threadIdRef().compare_exchange_weak(tid, TRANSITION, std::memory_order_acquire))
        {
            const bool badMode = tid == MARKED_RO_SELF_ONLY && mode == RECURSIVE;
            const int count = pushMark(false);
            threadIdRef().store(readMark, std::memory_order_release);
            ZV_ASSERT(0xF032DF30, !badMode,
                      "You cannot turn a multithread mark from a read only non recursive mark to a recursive mark");
            checkNesting(count, 0x63280484);
            return;
        }
    }
}

bool zvMultiThreadCheck::takeAfterTransition(zvUint32 self, zvUint32& tid)
{
    for (;;)
    {
        tid = loadThreadId();
        if (tid != UNMARKED)
        {
            return false;
        }
        if (threadIdRef().compare_exchange_weak(tid, self, std::memory_order_acquire))
        {
            return true;
        }
    }
}

ZV_NEVER_INLINE void zvMultiThreadCheck::markForWrite()
{
    if (isInactiveForMark())
    {
        return;
    }
    markForWriteAt(reinterpret_cast<zvUlong>(__builtin_return_address(0)));
}

void zvMultiThreadCheck::markForWriteAt(zvUlong site)
{
    // Without the section: taking an unmarked check is one exchange, and only the holder changes it until it
    // lets go. The stack is the caller's return address, stored once per marking site and looked up before
    // the id is published, so that a conflict right after finds it.
    const zvUint32 self = zvPlatform::getCurrentThreadId();
    const int stackId = getMarkSiteStack(site);
    for (;;)
    {
        zvUint32 tid = UNMARKED;
        if (threadIdRef().compare_exchange_strong(tid, self, std::memory_order_acquire) ||
            (tid == TRANSITION && takeAfterTransition(self, tid)))
        {
            std::atomic_ref<int>(m_stackTraceId).store(stackId, std::memory_order_relaxed);
            checkNesting(pushMark(true), 0x54479D9C);
            return;
        }
        if (tid == self)
        {
            checkNesting(pushMark(true), 0x54479D9C);
            return;
        }
        // Counted first, then the holder read again: a holder that let go before the count saw it is retried,
        // one still there is a conflict.
        const int count = pushMark(true);
        tid = loadThreadId();
        if (tid == UNMARKED)
        {
            popMark();
            continue;
        }
        if (isReadMark(tid))
        {
            if (count > 1)
            {
                ZV_ASSERT(0xF02DE43E, false, "You cannot turn a markForRead into a markForWrite");
                checkNesting(count, 0x54479D9C);
                return;
            }
            // No reader is counted: the last one is between its unmark and clearing the id. Take the id over;
            // a reader joining meanwhile shows in the count.
            if (!threadIdRef().compare_exchange_strong(tid, self, std::memory_order_seq_cst))
            {
                popMark();
                continue;
            }
            std::atomic_ref<int>(m_stackTraceId).store(stackId, std::memory_order_relaxed);
            ZV_ASSERT(0xF02DE43E,
                      (stateRef().load(std::memory_order_seq_cst) & ~zvUint32(CHECKS_DISABLED) & 0xFFFFu) <= 1,
                      "You cannot turn a markForRead into a markForWrite");
            return;
        }
        if (tid != self)
        {
            reportConflict(int(0xF02132D3));
        }
        checkNesting(count, 0x54479D9C);
        return;
    }
}

void zvMultiThreadCheck::reportUnbalanced(const char* missing)
{
    ZV_ASSERT(0xF043D534, false,
              "Unbalanced mark/unmark: Missing " << missing
                                                 << ".  Make sure ZV_DEBUG_MULTI_THREADING is defined if "
                                                    "mixing Release and Debug libs. See zvMultiThreadCheck for more "
                                                    "info.");
}

void zvMultiThreadCheck::unmarkForRead()
{
    if (isInactiveForMark())
    {
        return;
    }
    if (getMarkCount() == 0)
    {
        reportUnbalanced("markForRead");
        return;
    }
    ZV_ASSERT(0x54006467, (getMarkBits() & 1) == 0, "Calling unmark for read on a write mark.");
    const int count = popMark();
    if (count < 0)
    {
        reportUnbalanced("markForRead");
        return;
    }
    if (count != 0)
    {
        return;
    }
    // The last reader unmarks unless another has joined meanwhile, or has marked and left already.
    for (;;)
    {
        zvUint32 tid = loadThreadId();
        if (tid == UNMARKED)
        {
            return;
        }
        if (!isReadMark(tid))
        {
            // A writer that took the id over after this read counts itself first: its live mark stays. One
            // with no mark counted was left behind by a misused unmark.
            if (getMarkCount() > 0)
            {
                return;
            }
            ZV_ASSERT(0xF02E32DF, false, "Your object was marked by a different thread");
            if (threadIdRef().compare_exchange_strong(tid, UNMARKED, std::memory_order_release))
            {
                std::atomic_ref<int>(m_stackTraceId).store(-1, std::memory_order_relaxed);
            }
            return;
        }
        if (threadIdRef().compare_exchange_weak(tid, TRANSITION, std::memory_order_acquire))
        {
            const bool unmark = getMarkCount() == 0;
            if (unmark)
            {
                std::atomic_ref<int>(m_stackTraceId).store(-1, std::memory_order_relaxed);
            }
            threadIdRef().store(unmark ? UNMARKED : tid, std::memory_order_release);
            return;
        }
    }
}

void zvMultiThreadCheck::unmarkForWrite()
{
    if (isInactiveForMark())
    {
        return;
    }
    if (getMarkCount() == 0)
    {
        reportUnbalanced("markForWrite");
        return;
    }
    ZV_ASSERT(0x717C3B1D, (getMarkBits() & 1) != 0, "Calling unmark for write on a read mark.");
    const int count = popMark();
    if (count < 0)
    {
        reportUnbalanced("markForWrite");
        return;
    }
    ZV_ASSERT(0xF02E32E0, loadThreadId() == zvPlatform::getCurrentThreadId(),
              "Your object was marked by a different thread");
    // The release store of the last unmark hands what the holder wrote to the next thread that marks.
    if (count == 0)
    {
        setUnmarked();
    }
}

namespace
{
    /// The mark count with the disabled bit, and the innermost mark's bit: a lone read mark is 1, a lone write
    /// mark 0x10001.
    constexpr zvUint32 INNERMOST_MASK = 0x1FFFFu;
    constexpr zvUint32 LONE_READ = 0x00001u;
    constexpr zvUint32 LONE_WRITE = 0x10001u;
} // namespace

ZV_NEVER_INLINE void zvMultiThreadCheck::swapReadForWrite()
{
    if (isInactiveForMark())
    {
        return;
    }
    const zvUlong site = reinterpret_cast<zvUlong>(__builtin_return_address(0));
    const zvUint32 self = zvPlatform::getCurrentThreadId();
    const int stackId = getMarkSiteStack(site);
    // The id is TRANSITION while the innermost bit turns, as for a first read mark: a thread that meets the
    // check meanwhile waits, and then sees this thread's write mark. A second reader counted before the bit
    // turns leaves it as it was, for the pair to report.
    zvUint32 tid = MARKED_RO;
    if (threadIdRef().compare_exchange_strong(tid, TRANSITION, std::memory_order_acquire))
    {
        zvUint32 state = loadState();
        if ((state & INNERMOST_MASK) == LONE_READ &&
            stateRef().compare_exchange_strong(state, state | 0x10000u, std::memory_order_seq_cst))
        {
            std::atomic_ref<int>(m_stackTraceId).store(stackId, std::memory_order_relaxed);
            threadIdRef().store(self, std::memory_order_release);
            return;
        }
        threadIdRef().store(MARKED_RO, std::memory_order_release);
    }
    unmarkForRead();
    if (!isInactiveForMark())
    {
        markForWriteAt(site);
    }
}

void zvMultiThreadCheck::swapWriteForRead()
{
    if (isInactiveForMark())
    {
        return;
    }
    // The release store of MARKED_RO hands what the holder wrote to the readers, as the last unmark's does.
    zvUint32 tid = zvPlatform::getCurrentThreadId();
    const zvUint32 self = tid;
    if (threadIdRef().compare_exchange_strong(tid, TRANSITION, std::memory_order_acquire))
    {
        zvUint32 state = loadState();
        if ((state & INNERMOST_MASK) == LONE_WRITE &&
            stateRef().compare_exchange_strong(state, state & ~0x10000u, std::memory_order_seq_cst))
        {
            std::atomic_ref<int>(m_stackTraceId).store(-1, std::memory_order_relaxed);
            threadIdRef().store(MARKED_RO, std::memory_order_release);
            return;
        }
        threadIdRef().store(self, std::memory_order_release);
    }
    unmarkForWrite();
    markForRead(RECURSIVE);
}

void zvMultiThreadCheck::accessCheck(AccessType type) const
{
    if (type == ACCESS_IGNORE || isInactive())
    {
        return;
    }
    const zvUint32 tid = loadThreadId();
    if (isReadMark(tid))
    {
        ZV_ASSERT(0xF043D534, type != ACCESS_RW,
                  "Requesting a write access to a read only mark. Make sure ZV_DEBUG_MULTI_THREADING is defined if "
                  "mixing Release and Debug libs. See zvMultiThreadCheck for more info.");
    }
    else if (tid == UNMARKED)
    {
        ZV_ASSERT(0xF043D534, false,
                  "MarkForRead MarkForWrite missing. Make sure ZV_DEBUG_MULTI_THREADING is defined if mixing Release "
                  "and Debug libs. See zvMultiThreadCheck for more info.");
        ZV_ASSERT(0xF02E32E1, false, "Your object was write marked by a different thread");
    }
    else
    {
        ZV_ASSERT(0xF02E32E1, tid == zvPlatform::getCurrentThreadId(),
                  "Your object was write marked by a different thread");
    }
}

void zvMultiThreadCheck::accessCheckWithParent(const zvMultiThreadCheck* parent, AccessType parentAccess,
                                               const zvMultiThreadCheck& object, AccessType objectAccess)
{
    if (!parent || parent->isInactive())
    {
        return;
    }
    const zvUint32 parentTid = parent->loadThreadId();
    if (parentTid != MARKED_RO_SELF_ONLY)
    {
        parent->accessCheck(parentAccess);
        if (parentAccess >= objectAccess)
        {
            return;
        }
    }
    if (objectAccess != ACCESS_IGNORE)
    {
        if (parentTid == MARKED_RO && objectAccess == ACCESS_RO)
        {
            return;
        }
        if (isThreadId(parentTid))
        {
            ZV_ASSERT(0xF02E32E2, parentTid == zvPlatform::getCurrentThreadId(),
                      "Your object was write marked by a different thread");
            return;
        }
    }
    object.accessCheck(objectAccess);
}

bool zvMultiThreadCheck::readPassesWithParent(const zvMultiThreadCheck* parent, const zvMultiThreadCheck& object,
                                              zvUint32 threadId)
{
    // accessCheckWithParent's tests for a read of both, with the given thread in place of the calling one.
    const auto passes = [threadId](zvUint32 tid) { return isReadMark(tid) || (tid != UNMARKED && tid == threadId); };
    if (!parent || parent->isInactive())
    {
        return true;
    }
    const zvUint32 parentTid = parent->loadThreadId();
    if (parentTid != MARKED_RO_SELF_ONLY)
    {
        return passes(parentTid);
    }
    return object.isInactive() || passes(object.loadThreadId());
}

bool zvMultiThreadCheck::isMarkedForWrite() const
{
    if (isInactive())
    {
        return true;
    }
    return loadThreadId() == zvPlatform::getCurrentThreadId();
}

bool zvMultiThreadCheck::isCheckingEnabled() const
{
    return !isInactive();
}

void zvMultiThreadCheck::disableChecks()
{
    stateRef().fetch_or(CHECKS_DISABLED, std::memory_order_relaxed);
}

void zvMultiThreadCheck::enableChecks()
{
    if (!isInactive())
    {
        return;
    }
    setUnmarked();
    stateRef().store(0, std::memory_order_relaxed);
}

void zvMultiThreadCheck::clearDisabledBit()
{
    stateRef().fetch_and(~zvUint32(CHECKS_DISABLED), std::memory_order_relaxed);
}

void zvMultiThreadCheck::globalInit(zvMemoryAllocator* allocator)
{
    if (s_criticalSection)
    {
        return;
    }
    s_stackTree = ::new (static_cast<void*>(&s_treeStorage.m_tree)) zvStackTracer::CallTree(allocator);
    clearMarkSites();
    s_criticalSection = new zvCriticalSection(1000);
}

void zvMultiThreadCheck::globalQuit()
{
    if (s_stackTree)
    {
        s_stackTree->quit();
        s_stackTree->~CallTree();
        s_stackTree = ZV_NULL;
    }
    clearMarkSites();
    delete s_criticalSection;
    s_criticalSection = ZV_NULL;
}

zvStackTracer::CallTree* zvMultiThreadCheck::getSharedStackTree()
{
    return s_stackTree;
}

void zvMultiThreadCheck::setSharedStackTree(zvStackTracer::CallTree* tree)
{
    // The sites' stacks were stored in the tree before.
    clearMarkSites();
    s_stackTree = tree;
}

const zvStackTracer::CallTree* zvMultiThreadCheck::getStackTree()
{
    return s_stackTree;
}

void zvMultiThreadCheck::globalCriticalSectionLock()
{
    if (s_criticalSection)
    {
        s_criticalSection->enter();
    }
}

void zvMultiThreadCheck::globalCriticalSectionUnlock()
{
    if (s_criticalSection)
    {
        s_criticalSection->leave();
    }
}
