#pragma once

// Small pieces the job functions share: the read or write marks that a job
// holds on the entities it works on for its duration, and the hand-over of a
// job record to the queue.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>
#include <Rigidsim/Dynamics/World/Util/zvpMtThreadStructure.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <algorithm>
#include <atomic>

namespace zvpCpuJobUtil
{
    /// A mark loop at entity i fetches the check of the entity this many places on: the checks lie one per
    /// entity, each a likely cache miss. The fetch asks for the line in the state a write needs, since every
    /// mark and unmark writes the check: a line fetched for reading arrives shared, and the mark's exchange
    /// then waits on the other cores a second time.
    constexpr int PREFETCH_AHEAD = 8;

    ZV_FORCE_INLINE void prefetchCheckAhead(zvpEntity* const* entities, int numEntities, int i)
    {
        if (i + PREFETCH_AHEAD < numEntities)
            zvPrefetchForWrite(&entities[i + PREFETCH_AHEAD]->m_multiThreadCheck);
    }

    /// The hold passes so far that left entities read-marked for a later job (holdReadMarks, and the scopes
    /// that take a read mark as their own goes): none while the checks are off.
    inline std::atomic<zvUint64>& numReadHolds()
    {
        static std::atomic<zvUint64> holds{0};
        return holds;
    }

    /// The read marks an island's bodies keep from their accumulator piece to their integration piece
    /// (the same ranges of the step's entity array): the jobs between (the task creation, the fills, the
    /// set-up callbacks, the Jacobians and the solve) read the bodies under them. One mark for that whole
    /// chain: a mark is mostly the cache miss on the body's check, which a mark per job repeated.
    ZV_FORCE_INLINE void holdReadMarks(zvpEntity* const* entities, int numEntities)
    {
        if (numEntities > 0 && zvMultiThreadCheck::isGlobalActive())
            numReadHolds().fetch_add(1, std::memory_order_relaxed);
        for (int i = 0; i < numEntities; i++)
        {
            prefetchCheckAhead(entities, numEntities, i);
            entities[i]->m_multiThreadCheck.markForRead();
        }
    }

    ZV_FORCE_INLINE void releaseReadMarks(zvpEntity* const* entities, int numEntities)
    {
        for (int i = 0; i < numEntities; i++)
        {
            prefetchCheckAhead(entities, numEntities, i);
            entities[i]->m_multiThreadCheck.unmarkForRead();
        }
    }

    /// releaseReadMarks in pieces on the step's threads (null: on this one): letting go of a big island's marks
    /// at its collide's end is otherwise a serial stretch of a cache miss per body.
    inline void releaseReadMarks(zvpEntity* const* entities, int numEntities, zvpBroadPhaseParallelFor* threads)
    {
        constexpr int PIECE = 512;
        const int numPieces = (numEntities + PIECE - 1) / PIECE;
        if (threads == ZV_NULL || numPieces < 2 || threads->getNumThreads() < 2)
        {
            releaseReadMarks(entities, numEntities);
            return;
        }
        struct Range
        {
            zvpEntity* const* m_entities;
            int m_numEntities;
        };
        Range range = {entities, numEntities};
        threads->run(
            [](void* context, int piece)
            {
                const Range& r = *static_cast<const Range*>(context);
                const int first = piece * PIECE;
                releaseReadMarks(r.m_entities + first, zvMin2(PIECE, r.m_numEntities - first));
            },
            &range, numPieces);
    }

    /// Marks the entities for reading or writing while it lives. With the checks off it touches none of
    /// them: every mark would return at once, after a cache miss per entity that a whole big island's
    /// marks turn into a good part of a serial job.
    class ScopedEntityMarks
    {
    public:
        /// Read marks of holdReadMarks around the scope's marks, each on the cache line of the entity's own.
        enum Held
        {
            HELD_NONE = 0,
            /// The entities hold them: each is given up just before the entity's own mark (a write mark takes
            /// the read mark's place in one swap).
            HELD_RELEASE = 1,
            /// Each entity takes one as its own mark goes, for a later job to let go (in one swap for a write
            /// mark).
            HELD_TAKE_AFTER = 2,
            /// Given up for the scope and taken again after it.
            HELD_LEND = HELD_RELEASE | HELD_TAKE_AFTER
        };

        ScopedEntityMarks(zvpEntity* const* entities, int numEntities, bool write, Held held = HELD_NONE)
            : m_entities(entities), m_numEntities(zvMultiThreadCheck::isGlobalActive() ? numEntities : 0),
              m_write(write), m_held(held)
        {
            for (int i = 0; i < m_numEntities; i++)
            {
                prefetchAhead(i);
                zvMultiThreadCheck& check = m_entities[i]->m_multiThreadCheck;
                if (m_write && (m_held & HELD_RELEASE))
                    check.swapReadForWrite();
                else
                {
                    if (m_held & HELD_RELEASE)
                        check.unmarkForRead();
                    m_write ? check.markForWrite() : check.markForRead();
                }
            }
        }
        ~ScopedEntityMarks()
        {
            if ((m_held & HELD_TAKE_AFTER) && m_numEntities > 0)
                numReadHolds().fetch_add(1, std::memory_order_relaxed);
            for (int i = 0; i < m_numEntities; i++)
            {
                prefetchAhead(i);
                zvMultiThreadCheck& check = m_entities[i]->m_multiThreadCheck;
                if (m_write && (m_held & HELD_TAKE_AFTER))
                    check.swapWriteForRead();
                else
                {
                    m_write ? check.unmarkForWrite() : check.unmarkForRead();
                    if (m_held & HELD_TAKE_AFTER)
                        check.markForRead();
                }
            }
        }
        ScopedEntityMarks(const ScopedEntityMarks&) = delete;
        ScopedEntityMarks& operator=(const ScopedEntityMarks&) = delete;

    private:
        void prefetchAhead(int i) const { prefetchCheckAhead(m_entities, m_numEntities, i); }

        zvpEntity* const* m_entities;
        int m_numEntities;
        bool m_write;
        Held m_held;
    };

    /// Read marks on the entities one task reads, each marked once however often the task meets it:
    /// a task marks what it touches rather than its whole island, so a step costs marks in proportion to
    /// its work. Entities outside the island (the fixed ones) hold the step's own marks.
    class ScopedTaskReadMarks
    {
    public:
        /// With the checks off nothing is gathered: the marks would return at once.
        explicit ScopedTaskReadMarks(const zvpSimulationIsland* island)
            : m_island(island), m_active(zvMultiThreadCheck::isGlobalActive())
        {
        }
        ~ScopedTaskReadMarks()
        {
            if (!m_marked)
                return;
            for (int i = 0; i < m_entities.getSize(); i++)
            {
                prefetchAhead(i);
                m_entities[i]->m_multiThreadCheck.unmarkForRead();
            }
        }
        ScopedTaskReadMarks(const ScopedTaskReadMarks&) = delete;
        ScopedTaskReadMarks& operator=(const ScopedTaskReadMarks&) = delete;

        /// False with the checks off: the job need not walk its entities for add() at all.
        bool isActive() const { return m_active; }
        /// Before mark().
        void add(zvpEntity* entity)
        {
            if (m_active && entity != ZV_NULL && entity->getSimulationIsland() == m_island)
                m_entities.pushBack(entity);
        }
        /// Marks the added entities; once.
        void mark()
        {
            removeRepeats();
            for (int i = 0; i < m_entities.getSize(); i++)
            {
                prefetchAhead(i);
                m_entities[i]->m_multiThreadCheck.markForRead();
            }
            m_marked = true;
            numMarkPasses().fetch_add(1, std::memory_order_relaxed);
        }

        /// The mark() calls of every task so far: the jobs skip them while the checks are off.
        static std::atomic<zvUint64>& numMarkPasses()
        {
            static std::atomic<zvUint64> passes{0};
            return passes;
        }

    private:
        void prefetchAhead(int i) const { prefetchCheckAhead(m_entities.begin(), m_entities.getSize(), i); }

        /// Keeps the first of each entity, in the order added: a task adds an entity once per pair it
        /// meets, and a table of twice the entities finds the repeats in one pass where a sort took
        /// a good part of the task. Without the table's memory, a sort.
        void removeRepeats()
        {
            const int n = m_entities.getSize();
            int size = 16;
            while (size < 2 * n)
                size <<= 1;
            zvInplaceArray<zvpEntity*, 512> table;
            table.setSize(size);
            if (table.getSize() != size)
            {
                std::sort(m_entities.begin(), m_entities.end());
                m_entities.setSize(int(std::unique(m_entities.begin(), m_entities.end()) - m_entities.begin()));
                return;
            }
            std::fill(table.begin(), table.end(), static_cast<zvpEntity*>(ZV_NULL));
            int kept = 0;
            for (int i = 0; i < n; i++)
            {
                zvpEntity* const e = m_entities[i];
                zvUlong slot = ((zvUlong(e) >> 4) * 0x9E3779B97F4A7C15ull) >> 32;
                for (;; slot++)
                {
                    zvpEntity*& entry = table[int(slot & zvUlong(size - 1))];
                    if (entry == e)
                        break;
                    if (entry == ZV_NULL)
                    {
                        entry = e;
                        m_entities[kept++] = e;
                        break;
                    }
                }
            }
            m_entities.setSize(kept);
        }

        const zvpSimulationIsland* m_island;
        const bool m_active;
        bool m_marked = false;
        zvArray<zvpEntity*> m_entities;
    };

    /// A read mark on a check (an island's access mark) while it lives.
    class ScopedReadMark
    {
    public:
        explicit ScopedReadMark(zvMultiThreadCheck& check) : m_check(check) { m_check.markForRead(); }
        ~ScopedReadMark() { m_check.unmarkForRead(); }
        ScopedReadMark(const ScopedReadMark&) = delete;
        ScopedReadMark& operator=(const ScopedReadMark&) = delete;

    private:
        zvMultiThreadCheck& m_check;
    };

    /// Puts job into the entry (the thread's job buffer), e.g. to add it with the finish of the last one.
    template <typename JOB> ZV_FORCE_INLINE void morph(const JOB& job, zvJobQueue::JobQueueEntry& entry)
    {
        JOB copy = job; // job may live in entry
        zvpWriteJobToEntry(copy, entry);
    }

    /// The multithreaded simulation's threads of the given kind, for a job to install on its thread; null when
    /// the job's world does not step on several threads.
    inline zvpBroadPhaseParallelFor* stepThreads(const zvpMtThreadStructure& tl,
                                                 zvpCpuBroadPhaseParallelFor zvpMultiThreadedSimulation::*threads)
    {
        return tl.m_world->m_simulationType == zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED
                   ? &(static_cast<zvpMultiThreadedSimulation*>(tl.m_simulation)->*threads)
                   : ZV_NULL;
    }

    /// Finishes the job in entry and fetches the next one into it.
    ZV_FORCE_INLINE zvJobQueue::JobStatus finishAndGetNext(zvJobQueue& queue, zvJobQueue::JobQueueEntry& entry)
    {
        return queue.finishJobAndGetNextJob(&entry, entry);
    }
} // namespace zvpCpuJobUtil
