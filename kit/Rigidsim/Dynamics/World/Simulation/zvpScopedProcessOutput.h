#pragma once

// A process output for a whole collide pass or agent job, in a block of the
// thread's stack while it lives: too large for the call stack of a job thread.

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>

#include <new>

class zvpScopedProcessOutput
{
public:
    explicit zvpScopedProcessOutput(zvpConstraintOwner* owner = ZV_NULL)
        : m_mem(zvMemoryRouter::getInstance().stack().allocateBlock(SIZE)),
          m_output(new (m_mem) zvpProcessCollisionOutput(owner))
    {
        // The solver results of the time-of-impact properties start cleared.
        m_output->m_toi.m_properties = zvpToiContactPointProperties();
    }
    ~zvpScopedProcessOutput()
    {
        m_output->~zvpProcessCollisionOutput();
        zvMemoryRouter::getInstance().stack().freeBlock(m_mem, SIZE);
    }
    zvpScopedProcessOutput(const zvpScopedProcessOutput&) = delete;
    zvpScopedProcessOutput& operator=(const zvpScopedProcessOutput&) = delete;

    zvpProcessCollisionOutput& get() { return *m_output; }

private:
    static constexpr int SIZE = int(sizeof(zvpProcessCollisionOutput));
    void* m_mem;
    zvpProcessCollisionOutput* m_output;
};

/// Readies a process output for the next entry, its constraints going to owner (reset also clears the time of
/// impact).
ZV_FORCE_INLINE void zvpResetProcessOutput(zvpProcessCollisionOutput& output, zvpConstraintOwner* owner)
{
    output.reset();
    output.m_potentialContacts = ZV_NULL;
    output.m_constraintOwner = owner;
}
