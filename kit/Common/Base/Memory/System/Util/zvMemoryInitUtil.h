#pragma once

// What a module hands another module that links its own copy of the kit, so
// that both share one memory system, singletons, stack tracer, thread checks
// and monitor stream.

#include <Common/Base/System/StackTracer/zvStackTracer.h>

class zvMemoryRouter;
class zvMemorySystem;
class zvSingletonInitNode;
class zvCriticalSection;
class zvMonitorStream;

namespace zvMemoryInitUtil
{
    /// The receiving module puts each field in its own statics, in this order.
    struct SyncInfo
    {
        /// Goes into the calling thread's router slot.
        zvMemoryRouter* m_memoryRouter = nullptr;
        zvMemorySystem* m_memorySystem = nullptr;
        /// Head of the giving module's singleton list; may be null.
        zvSingletonInitNode* m_singletonInitList = nullptr;
        zvStackTracer::Implementation* m_stackTracerImpl = nullptr;
        /// The thread checks' global critical section.
        zvCriticalSection* m_mtCheckSection = nullptr;
        /// The calling thread's monitor stream.
        zvMonitorStream* m_monitorStream = nullptr;
        /// The thread checks' store of first-write-mark stacks.
        zvStackTracer::CallTree* m_mtCheckStackTree = nullptr;
    };
    static_assert(sizeof(SyncInfo) == 56, "seven pointers");
} // namespace zvMemoryInitUtil
