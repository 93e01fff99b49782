#pragma once

// The step's own threads for one large broadphase update. The updating thread posts the first helper
// jobs to the step's job queue and takes pieces itself; each helper posts a few more while the run
// still has pieces left and helpers to come, then takes pieces while any are left. Nobody
// waits for a helper to start: the workers may all be busy, or waiting on the broadphase lock the
// updating thread holds, and then the updating thread runs every piece itself. A helper that starts
// after its run finds nothing left (or a later run's pieces) and ends, so the object outlives the
// jobs by living as long as the simulation, whose step ends once every job has. Unlike a broadphase's
// threads in general, these are the queue's, which run the step's jobs and so have their memory routers:
// the simulation's own pieces may allocate.

#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>

#include <atomic>

class zvJobQueue;

class zvpCpuBroadPhaseParallelFor : public zvpBroadPhaseParallelFor
{
public:
    /// Registers the helper jobs' handler; call with the step's other handlers, before threads use the queue.
    static void registerJobHandler(zvJobQueue& queue);

    /// The queue that later runs post helpers to; null runs every piece on the caller.
    void setQueue(zvJobQueue* queue) { m_queue = queue; }

    /// Helpers serve one run at a time; a run that starts while another is under way runs on its caller.
    void run(Task task, void* context, int numPieces) override;
    int getNumThreads() const override;

    /// Runs pieces of the current run until none is left; whether there were any.
    bool help();
    /// Marks a string of runs that follow one another closely on one caller (a big island's lost and new
    /// pairs: some six runs tens of microseconds apart). While one is open, a helper out of pieces waits a
    /// short spin for the next run instead of going back to the queue: one woken afresh for each run
    /// arrives when most of that run is done.
    void beginRuns() { m_openRuns.fetch_add(1, std::memory_order_relaxed); }
    void endRuns() { m_openRuns.fetch_sub(1, std::memory_order_relaxed); }

    /// Holds a string of runs open for its lifetime.
    class RunsScope
    {
    public:
        explicit RunsScope(zvpCpuBroadPhaseParallelFor* parallelFor) : m_parallelFor(parallelFor)
        {
            if (m_parallelFor != ZV_NULL)
                m_parallelFor->beginRuns();
        }
        ~RunsScope()
        {
            if (m_parallelFor != ZV_NULL)
                m_parallelFor->endRuns();
        }
        RunsScope(const RunsScope&) = delete;
        RunsScope& operator=(const RunsScope&) = delete;

    private:
        zvpCpuBroadPhaseParallelFor* m_parallelFor;
    };

    /// A helper's life: runs pieces, and while a string of runs is open waits for the next run's.
    void serve(zvJobQueue& queue, zvUint32 run);
    /// Posts up to most of the helpers run still wants, while it is the current run and has pieces left.
    void postHelpers(zvJobQueue& queue, zvUint32 run, int most);

private:
    bool runOnePiece();

    zvJobQueue* m_queue = ZV_NULL;
    /// Run number (high 32 bits), next piece (bits 16 to 31) and piece count (low 16 bits), so that a late
    /// helper's claim fails once its run is over.
    std::atomic<zvUint64> m_claim{0};
    std::atomic<int> m_unfinished{0};
    /// Run number (high 32 bits) and the helpers it has yet to post (low 32 bits).
    std::atomic<zvUint64> m_helpersToPost{0};
    std::atomic<Task> m_task{ZV_NULL};
    std::atomic<void*> m_context{ZV_NULL};
    /// Open strings of runs (beginRuns) and the helpers waiting in them for a next run.
    std::atomic<int> m_openRuns{0};
    std::atomic<int> m_waitingHelpers{0};
};
