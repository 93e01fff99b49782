/*
 * Keeps the state common to broadphases: capability bits, an optional lock with access checks, and
 * a per-thread slot naming the helpers for large updates. The lock and the checks start together
 * in enableMultiThreading, and lock and unlock then bracket an access. A Scope fills the slot and
 * getForThisThread reads it.
 */
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>

#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>

zvpBroadPhase::CreateSweepBroadPhaseFunc zvpBroadPhase::s_createSweepBroadPhaseFunction = ZV_NULL;
zvpBroadPhase::CreateTreeBroadPhaseFunc zvpBroadPhase::s_createTreeBroadPhaseFunction = ZV_NULL;

zvpBroadPhase::zvpBroadPhase(zvUint16 type, zvUint16 size, zvUint32 capabilities)
    : m_type(type), m_size(size), m_capabilities(capabilities), m_criticalSection(ZV_NULL)
{
    m_multiThreadCheck.disableChecks();
}

zvpBroadPhase::~zvpBroadPhase()
{
    if (m_criticalSection != ZV_NULL)
    {
        delete m_criticalSection;
        m_criticalSection = ZV_NULL;
    }
}

const zvpBroadPhase* zvpBroadPhase::getBroadPhaseWithCapability(zvUint32 capability) const
{
    // One shared bit is enough: asking for 0x3 succeeds when only 0x1 is set, while asking for 0
    // gives null.
    return (m_capabilities & capability) ? this : ZV_NULL;
}

void zvpBroadPhase::enableMultiThreading(int spinCount)
{
    if (m_criticalSection != ZV_NULL)
    {
        // The first lock stays, since a thread may be holding it; a later spin count is ignored.
        return;
    }
    m_criticalSection = new zvCriticalSection(spinCount);
    m_multiThreadCheck.enableChecks();
}

// Callers may run single-threaded before enableMultiThreading: without the
// lock, only the write mark is taken.
void zvpBroadPhase::lock()
{
    if (m_criticalSection != ZV_NULL)
    {
        m_criticalSection->enter();
    }
    m_multiThreadCheck.markForWrite();
}

void zvpBroadPhase::unlock()
{
    // Unmark while still inside the lock, or the next thread could enter and mark for write while
    // this mark stands.
    m_multiThreadCheck.unmarkForWrite();
    if (m_criticalSection != ZV_NULL)
    {
        m_criticalSection->leave();
    }
}

namespace
{
    constinit thread_local zvpBroadPhaseParallelFor* s_threadParallelFor = ZV_NULL;
}

zvpBroadPhaseParallelFor* zvpBroadPhaseParallelFor::getForThisThread()
{
    return s_threadParallelFor;
}

zvpBroadPhaseParallelFor* zvpBroadPhaseParallelFor::getForThisThread(int numItems, int minItems)
{
    zvpBroadPhaseParallelFor* threads = numItems >= minItems ? s_threadParallelFor : ZV_NULL;
    return threads != ZV_NULL && threads->getNumThreads() > 1 ? threads : ZV_NULL;
}

zvpBroadPhaseParallelFor::Scope::Scope(zvpBroadPhaseParallelFor* parallelFor) : m_previous(s_threadParallelFor)
{
    // Scopes nest, so they must end in reverse order on the thread that opened them; null hides an
    // outer one.
    s_threadParallelFor = parallelFor;
}

zvpBroadPhaseParallelFor::Scope::~Scope()
{
    s_threadParallelFor = m_previous;
}

void zvpCollideFeatureStubA() {}
void zvpCollideFeatureStubB() {}
void zvpCollideFeatureStubC() {}
void zvpCollideFeatureStubD() {}
void zvpCollideFeatureStubE() {}
void zvpCollideFeatureStubF() {}
void zvpCollideFeatureStubG() {}
void zvpCollideFeatureStubH() {}
