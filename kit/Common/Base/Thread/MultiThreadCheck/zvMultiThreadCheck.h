#pragma once

// Read/write access marker embedded in shared objects. Code marks an object
// for reading or writing around a use; accessors check that the calling
// thread holds a suitable mark. A debugging aid: it changes nothing but
// reports. The checks are inactive until globalInit creates the process-wide
// check section. A write mark and its unmark are a few atomic operations on the
// check itself (the holder alone changes it until it lets go), and so are read
// marks; only the first mark from a new code address takes the section.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/System/StackTracer/zvStackTracer.h>

#include <atomic>

class zvMemoryAllocator;
class zvCriticalSection;

class zvMultiThreadCheck
{
public:
    enum ReadMode
    {
        /// The mark covers this object only.
        THIS_OBJECT_ONLY = 0,
        /// The mark also covers the objects the marked object owns.
        RECURSIVE = 1
    };

    enum AccessType
    {
        ACCESS_IGNORE = 0,
        ACCESS_RO = 1,
        ACCESS_RW = 2
    };

    /// Thread-id values that are not thread ids.
    static constexpr zvUint32 UNMARKED = 0xFFFFFFF1u;
    static constexpr zvUint32 MARKED_RO = 0xFFFFFFE1u;
    static constexpr zvUint32 MARKED_RO_SELF_ONLY = 0xFFFFFFC1u;

    /// Bit 15 of the mark count: checks are off for this object.
    static constexpr zvUint16 CHECKS_DISABLED = 0x8000;
    static constexpr int MAX_RECURSION_DEPTH = 16;
    /// Frames a conflict report prints of the first write mark (the mark keeps its caller's return address).
    static constexpr int MAX_STACK_FRAMES = 5;

    zvMultiThreadCheck();

    void markForRead(ReadMode mode = RECURSIVE);
    void markForWrite();
    void unmarkForRead();
    void unmarkForWrite();
    /// unmarkForRead then markForWrite, with the same reports and the same end state; a lone recursive read
    /// mark becomes the caller's write mark in two atomic operations where the pair took four or five.
    void swapReadForWrite();
    /// unmarkForWrite then markForRead (RECURSIVE), likewise; the caller's lone write mark becomes a lone
    /// recursive read mark in two atomic operations.
    void swapWriteForRead();

    void accessCheck(AccessType type) const;
    /// The access of an object that belongs to a parent: a mark on the parent
    /// may stand for the object's own.
    static void accessCheckWithParent(const zvMultiThreadCheck* parent, AccessType parentAccess,
                                      const zvMultiThreadCheck& object, AccessType objectAccess);

    /// Whether accessCheckWithParent (parent, ACCESS_RO, object, ACCESS_RO) made on the thread with the given id
    /// would pass without a report, asked from any thread; it reports nothing itself.
    static bool readPassesWithParent(const zvMultiThreadCheck* parent, const zvMultiThreadCheck& object,
                                     zvUint32 threadId);
    /// True when checks are off or inactive, or the calling thread holds the write mark.
    bool isMarkedForWrite() const;
    bool isCheckingEnabled() const;
    void disableChecks();
    /// Resets the check to unmarked when it was disabled or the checks are inactive.
    void enableChecks();
    void clearDisabledBit();

    /// Creates the check section (spin count 1000) and the call tree of first write marks.
    static void globalInit(zvMemoryAllocator* allocator);
    static void globalQuit();
    static void globalCriticalSectionLock();
    static void globalCriticalSectionUnlock();
    static ZV_FORCE_INLINE bool isGlobalActive() { return s_criticalSection != ZV_NULL; }
    /// The stacks of the code addresses that took write marks, one each, kept until globalQuit; null while the
    /// checks are inactive.
    static const zvStackTracer::CallTree* getStackTree();
    /// A module that shares another module's checks takes its section and store
    /// (null clears them); it must then not call globalQuit on them.
    static zvCriticalSection* getGlobalCriticalSection() { return s_criticalSection; }
    static void setGlobalCriticalSection(zvCriticalSection* section) { s_criticalSection = section; }
    static zvStackTracer::CallTree* getSharedStackTree();
    static void setSharedStackTree(zvStackTracer::CallTree* tree);

    ZV_FORCE_INLINE zvUint32 getThreadId() const { return loadThreadId(); }
    ZV_FORCE_INLINE int getStackTraceId() const
    {
        return std::atomic_ref<int>(const_cast<int&>(m_stackTraceId)).load(std::memory_order_relaxed);
    }
    ZV_FORCE_INLINE int getMarkCount() const { return loadMarkCount() & ~CHECKS_DISABLED; }
    ZV_FORCE_INLINE zvUint16 getMarkBits() const { return zvUint16(loadState() >> 16); }

private:
    /// The class record's member offsets (base class registration).
    friend struct zvMultiThreadCheckLayout;

    ZV_FORCE_INLINE bool isInactive() const { return (loadMarkCount() & CHECKS_DISABLED) || !s_criticalSection; }
    /// isInactive for a mark or an unmark, which go on to change the check: its line is asked for in the state a
    /// write needs before the first load, since a line a load fetched shared (other threads read the object the
    /// check sits in) costs a second trip to the other cores at the first exchange.
    bool isInactiveForMark() const;
    /// Every field is read and written atomically: other threads read a check its holder changes.
    /// The mark count (low half) and the mark bits (high half) as one word, so that a mark or an unmark changes
    /// both in one atomic operation.
    ZV_FORCE_INLINE std::atomic_ref<zvUint32> stateRef() const
    {
        return std::atomic_ref<zvUint32>(*reinterpret_cast<zvUint32*>(const_cast<zvUint16*>(&m_markCount)));
    }
    ZV_FORCE_INLINE zvUint32 loadState() const { return stateRef().load(std::memory_order_relaxed); }
    ZV_FORCE_INLINE std::atomic_ref<zvUint32> threadIdRef() { return std::atomic_ref<zvUint32>(m_threadId); }
    /// The thread id once no read mark is between states (see TRANSITION).
    ZV_FORCE_INLINE zvUint32 loadThreadId(std::memory_order order = std::memory_order_acquire) const
    {
        const std::atomic_ref<zvUint32> ref(const_cast<zvUint32&>(m_threadId));
        zvUint32 tid = ref.load(order);
        while (ZV_UNLIKELY(tid == TRANSITION))
        {
            __builtin_ia32_pause();
            tid = ref.load(order);
        }
        return tid;
    }
    ZV_FORCE_INLINE zvUint16 loadMarkCount() const { return zvUint16(loadState()); }
    /// Back to unmarked, releasing the stored stack of the first write mark.
    void setUnmarked();
    void reportConflict(int id) const;
    /// Adds the innermost mark; returns the count with it. Reports wait for the caller (see checkNesting).
    int pushMark(bool isWrite);
    /// Reports a count past the nesting depth under the identifier.
    static void checkNesting(int count, int id);
    static void reportUnbalanced(const char* missing);
    /// Held for a few instructions while the first read mark or the last read unmark changes the count with
    /// the thread id; nothing outside the check sees it.
    static constexpr zvUint32 TRANSITION = 0xFFFFFF81u;
    /// An unmarked check for a write mark, after a read transition; false (tid the value found) when it
    /// ends marked.
    bool takeAfterTransition(zvUint32 self, zvUint32& tid);
    /// Adds a read mark to a check readers share already (count above zero); false when there are none.
    bool joinReaders();
    /// markForWrite for the marking site at the code address.
    void markForWriteAt(zvUlong site);
    /// Drops the innermost mark; returns the count left, -1 when none was counted.
    int popMark();
    /// The call-tree stack of a marking site, stored at the site's first mark.
    static int getMarkSiteStack(zvUlong address);

    zvUint32 m_threadId;
    /// Call-tree identifier of the stack of the first write mark's site, -1 when none.
    int m_stackTraceId;
    /// Read and written only through stateRef, together with m_markBitStack.
    alignas(4) zvUint16 m_markCount;
    /// One bit per nested mark, innermost in bit 0: 1 = write, 0 = read.
    zvUint16 m_markBitStack;

    static zvCriticalSection* s_criticalSection;
};

static_assert(sizeof(zvMultiThreadCheck) == 12, "zvMultiThreadCheck layout");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the mark count is the low half of the check's state word");
