/*
 * Prepares the process for benchmarks and, for the life of one object, counts the reports that
 * reach the error handler. init() has to run first, because the access checks take their heap from
 * the router it installs. The counts live in the object that the handler is given, so the handler
 * is swapped out before that object dies.
 */
#include <Support/BenchSupport.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>
#include <Common/Base/System/Error/zvDefaultError.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>

#include <cstdio>
#include <cstring>

#include <new>
#include <xmmintrin.h>

namespace zvBench
{
    void init()
    {
        if (zvMemoryRouter::getInstancePtr())
            return;
        // Sets flush-to-zero (0x8000) and denormals-are-zero (0x0040) in this thread's MXCSR and
        // keeps its other bits.
        _mm_setcsr(_mm_getcsr() | 0x8040);
        static zvDefaultMemorySystem memorySystem(/*checking*/ false);
        zvMemorySystem::replaceInstance(&memorySystem);
        alignas(16) static unsigned char storage[sizeof(zvMemoryRouter)];
        zvMemoryRouter* router = new (storage) zvMemoryRouter();
        memorySystem.initThreadRouter(*router, "main", 0);
        zvMemoryRouter::setThreadRouter(router);
    }

    // With the checks already on, as under an outer instance, this one owns nothing and its counts
    // stay 0.
    ScopedAccessChecks::ScopedAccessChecks(bool on) : m_owns(on && !zvMultiThreadCheck::isGlobalActive())
    {
        if (!m_owns)
            return;
        zvMultiThreadCheck::globalInit(&zvMemoryRouter::getInstance().heap());
        m_previousError = zvError::getInstancePtr();
        if (m_previousError)
            m_previousError->addReference();
        zvError::replaceInstance(new zvDefaultError(&ScopedAccessChecks::onReport, this));
    }

    ScopedAccessChecks::~ScopedAccessChecks()
    {
        if (!m_owns)
            return;
        zvError::replaceInstance(m_previousError);
        zvMultiThreadCheck::globalQuit();
    }

    int ScopedAccessChecks::onReport(const char* text, void* self)
    {
        // The first few go to the log, so that a run with reports says what they were.
        ScopedAccessChecks* checks = static_cast<ScopedAccessChecks*>(self);
        if (checks->m_numReports++ < 3)
            std::fputs(text, stderr);
        if (std::strstr(text, "[0xF02132D3]"))
            checks->m_numConflicts++;
        return 0;
    }
}
