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

void zvMultiThreadCheck::setUnmarked()
{
    if (m_stackTraceId >= 0 && s_stackTree)
    {
        s_stackTree->releaseCallStack(m_stackTraceId);
    }
    m_stackTraceId = -1;
    m_threadId = UNMARKED;
}

void zvMultiThreadCheck::reportConflict(int id) const
{
    TextBuffer text;
    text.append("Your object is already marked for write by another thread, you have to create a critical section "
                "around the zentov object to avoid conflicts\n");
    text.append("Stack trace for original mark is:\n");
    if (s_stackTree)
    {
        zvUlong trace[MAX_STACK_FRAMES];
        const int n = s_stackTree->getCallStack(m_stackTraceId, trace, MAX_STACK_FRAMES);
        zvStackTracer tracer;
        tracer.dumpStackTrace(trace, n, appendFrameLine, &text);
    }
    const zvUint32 holder = m_threadId;
    if (isThreadId(holder) && holder != zvPlatform::getCurrentThreadId())
    {
        if (zvError::messageAssert(id, text.m_text, __FILE__, __LINE__))
        {
            zvPlatform::debugBreak();
        }
    }
}

void zvMultiThreadCheck::pushMark(bool isWrite, int nestingId)
{
    m_markBitStack = zvUint16((m_markBitStack << 1) | (isWrite ? 1 : 0));
    storeMarkCount(loadMarkCount() + 1);
    const int count = loadMarkCount();
    ZV_ASSERT(nestingId, count <= MAX_RECURSION_DEPTH,
              "m_markCount <= maxDepth"
                  << "\n"
                  << "Mark nesting too deep. Marks can only be nested up to a maximum depth of "
                  << MAX_RECURSION_DEPTH);
}

void zvMultiThreadCheck::markForRead(ReadMode mode)
{
    if (isInactive())
    {
        return;
    }
    zvCriticalSectionLock lock(s_criticalSection);
    const zvUint32 tid = m_threadId;
    ZV_ASSERT(0xF032DF30, !(tid == MARKED_RO_SELF_ONLY && mode == RECURSIVE),
              "You cannot turn a multithread mark from a read only non recursive mark to a recursive mark");
    if (!isThreadId(tid))
    {
        m_threadId = (mode == RECURSIVE) ? MARKED_RO : MARKED_RO_SELF_ONLY;
    }
    else if (tid != zvPlatform::getCurrentThreadId())
    {
        reportConflict(int(0xF02132D3));
    }
    pushMark(false, 0x63280484);
}

ZV_NEVER_INLINE void zvMultiThreadCheck::markForWrite()
{
    if (isInactive())
    {
        return;
    }
    zvCriticalSectionLock lock(s_criticalSection);
    const zvUint32 tid = m_threadId;
    ZV_ASSERT(0xF02DE43E, !isReadMark(tid), "You cannot turn a markForRead into a markForWrite");
    pushMark(true, 0x54479D9C);
    if (tid == UNMARKED)
    {
        // Only the caller's return address: a full unwind costs microseconds and the step marks every body it
        // works on, while the address is all a conflict report needs to name the marking code.
        const zvUlong caller = reinterpret_cast<zvUlong>(__builtin_return_address(0));
        m_stackTraceId = s_stackTree ? s_stackTree->insertCallStack(&caller, 1) : -1;
        m_threadId = zvPlatform::getCurrentThreadId();
    }
    else if (tid != zvPlatform::getCurrentThreadId())
    {
        reportConflict(int(0xF02132D3));
    }
}

void zvMultiThreadCheck::unmarkForRead()
{
    if (isInactive())
    {
        return;
    }
    zvCriticalSectionLock lock(s_criticalSection);
    if (loadMarkCount() == 0)
    {
        ZV_ASSERT(0xF043D534, false,
                  "Unbalanced mark/unmark: Missing markForRead.  Make sure ZV_DEBUG_MULTI_THREADING is defined if "
                  "mixing Release and Debug libs. See zvMultiThreadCheck for more info.");
        return;
    }
    ZV_ASSERT(0x54006467, (m_markBitStack & 1) == 0, "Calling unmark for read on a write mark.");
    m_markBitStack = zvUint16(m_markBitStack >> 1);
    storeMarkCount(loadMarkCount() - 1);
    if (loadMarkCount() == 0)
    {
        ZV_ASSERT(0xF02E32DF, isReadMark(m_threadId), "Your object was marked by a different thread");
        setUnmarked();
    }
}

void zvMultiThreadCheck::unmarkForWrite()
{
    if (isInactive())
    {
        return;
    }
    zvCriticalSectionLock lock(s_criticalSection);
    if (loadMarkCount() == 0)
    {
        ZV_ASSERT(0xF043D534, false,
                  "Unbalanced mark/unmark: Missing markForWrite.  Make sure ZV_DEBUG_MULTI_THREADING is defined if "
                  "mixing Release and Debug libs. See zvMultiThreadCheck for more info.");
        return;
    }
    ZV_ASSERT(0x717C3B1D, (m_markBitStack & 1) != 0, "Calling unmark for write on a read mark.");
    m_markBitStack = zvUint16(m_markBitStack >> 1);
    storeMarkCount(loadMarkCount() - 1);
    ZV_ASSERT(0xF02E32E0, m_threadId == zvPlatform::getCurrentThreadId(),
              "Your object was marked by a different thread");
    // The stack was stored once, at the first write mark: release it once, with the last unmark.
    if (loadMarkCount() == 0)
    {
        setUnmarked();
    }
}

void zvMultiThreadCheck::accessCheck(AccessType type) const
{
    if (type == ACCESS_IGNORE || isInactive())
    {
        return;
    }
    zvCriticalSectionLock lock(s_criticalSection);
    const zvUint32 tid = m_threadId;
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
    zvCriticalSectionLock lock(s_criticalSection);
    const zvUint32 parentTid = parent->m_threadId;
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

bool zvMultiThreadCheck::isMarkedForWrite() const
{
    if (isInactive())
    {
        return true;
    }
    zvCriticalSectionLock lock(s_criticalSection);
    return m_threadId == zvPlatform::getCurrentThreadId();
}

bool zvMultiThreadCheck::isCheckingEnabled() const
{
    return !isInactive();
}

void zvMultiThreadCheck::disableChecks()
{
    storeMarkCount(loadMarkCount() | CHECKS_DISABLED);
}

void zvMultiThreadCheck::enableChecks()
{
    if (!isInactive())
    {
        return;
    }
    if (s_criticalSection)
    {
        zvCriticalSectionLock lock(s_criticalSection);
        setUnmarked();
    }
    else
    {
        m_stackTraceId = -1;
        m_threadId = UNMARKED;
    }
    storeMarkCount(0);
    m_markBitStack = 0;
}

void zvMultiThreadCheck::clearDisabledBit()
{
    storeMarkCount(loadMarkCount() & ~CHECKS_DISABLED);
}

void zvMultiThreadCheck::globalInit(zvMemoryAllocator* allocator)
{
    if (s_criticalSection)
    {
        return;
    }
    s_stackTree = ::new (static_cast<void*>(&s_treeStorage.m_tree)) zvStackTracer::CallTree(allocator);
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
    delete s_criticalSection;
    s_criticalSection = ZV_NULL;
}

zvStackTracer::CallTree* zvMultiThreadCheck::getSharedStackTree()
{
    return s_stackTree;
}

void zvMultiThreadCheck::setSharedStackTree(zvStackTracer::CallTree* tree)
{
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
