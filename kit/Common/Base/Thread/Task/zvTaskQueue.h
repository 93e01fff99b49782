#pragma once

// Runs graphs of tasks with dependencies on several threads. Each graph is
// added by its owner thread and gets an 8-bit id; released tasks of all
// graphs wait in one priority heap. Any thread takes tasks of any graph; the
// owner takes only its own graph's and sleeps on its graph's semaphore.

#include <Common/Base/Container/FreeListArray/zvFreeListArray.h>
#include <Common/Base/Container/MinHeap/zvMinHeap.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Thread/JobQueue/zvWorkerIndex.h>
#include <Common/Base/Thread/Semaphore/zvSemaphore.h>
#include <Common/Base/Thread/Task/zvTask.h>
#include <Common/Base/Thread/Task/zvTaskScheduler.h>

#include <atomic>

class zvTaskQueue : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTaskQueue)

    enum
    {
        MAX_GRAPHS = 8,
        MAX_SEMAPHORE_COUNT = 1000
    };

    /// The lock's waiters look at it after at most four pauses (a few
    /// hundred cycles, less than a hold). A thread runs a task between two
    /// fetches, so nearly every hold is another thread's: with the default
    /// backoff of tens of microseconds the lock stayed free, waiters
    /// pausing, for longer than it was held.
    static constexpr int LOCK_MAX_SPIN_BACKOFF = 4;

    struct GraphIdDiscriminant;
    typedef zvHandle<zvUint8, 255, GraphIdDiscriminant> GraphId;
    typedef zvTaskGraph::TaskId TaskId;

    enum WaitingMode
    {
        /// Until a task of the graph is ready or the graph is finished.
        WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED = 0,
        /// Only while tasks are still pending.
        WAIT_UNTIL_ALL_TASKS_HANDED_OUT = 1,
        /// Until a task of any graph is ready.
        WAIT_UNTIL_ANY_TASK_READY = 2,
        DONT_WAIT = 3
    };

    enum GetNextTaskResult
    {
        TASK_OBTAINED = 0,
        NO_TASK_AVAILABLE = 1,
        GRAPH_FINISHED = 2,
        QUEUE_CLOSED = 3
    };

    enum LockMode
    {
        CALLER_HOLDS_LOCK = 0,
        TAKE_LOCK = 1
    };

    /// Also the task handle given to callers.
    struct PrioritizedTask
    {
        PrioritizedTask() : m_key(0xFFFF), m_graphId(255), m_instancesLeft(0) {}
        /// Key = (priority & 0xFF) << 16 | task id.
        ZV_FORCE_INLINE PrioritizedTask(int priority, TaskId taskId)
            : m_key((zvUint32(priority) & 0xFFu) << 16 | zvUint32(taskId.value())), m_graphId(255), m_instancesLeft(0)
        {
        }

        ZV_FORCE_INLINE bool operator<(const PrioritizedTask& o) const { return m_key < o.m_key; }
        ZV_FORCE_INLINE TaskId getTaskId() const { return TaskId(zvUint16(m_key & 0xFFFF)); }
        ZV_FORCE_INLINE GraphId getGraphId() const { return GraphId(m_graphId); }

        zvUint32 m_key;
        zvUint8 m_graphId;
        zvUint8 m_instancesLeft;
    };

    struct GraphInfo
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvTaskQueue::GraphInfo)

        GraphInfo() : m_numPendingTasks(0), m_priority(0), m_ownerWaitingMode(DONT_WAIT), m_isFree(0), m_ownerThread(0)
        {
        }
        ~GraphInfo() { m_scheduler.clearAndDeallocate(); }

        struct FreeListArrayOperations
        {
            static void setEmpty(GraphInfo& g, zvUint8 next)
            {
                *reinterpret_cast<int*>(&g) = next == 255 ? -1 : int(next);
                g.m_isFree = 1;
            }
            static zvUint8 getNext(const GraphInfo& g)
            {
                int next = *reinterpret_cast<const int*>(&g);
                return next < 0 ? zvUint8(255) : zvUint8(next);
            }
            static bool isEmpty(const GraphInfo& g) { return g.m_isFree != 0; }
        };

        zvTaskScheduler m_scheduler;
        int m_numPendingTasks;
        int m_priority;
        int m_ownerWaitingMode;
        zvUint8 m_isFree;
        int m_ownerThread;
    };

    class EmptyTask : public zvTask
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTaskQueue::EmptyTask)
        void process() override {}
    };

    explicit zvTaskQueue(int spinCount = 0);
    ~zvTaskQueue() override;

    /// Reopens a closed queue for a new processing run. A task loop of the run before, a pool's workers
    /// not yet back among them, still ends at that run's close: it takes what the queue holds and
    /// returns QUEUE_CLOSED, where it would wait for the new run's tasks and its pool's wait with it.
    void open();
    /// Fetches then return QUEUE_CLOSED; sleepers are woken.
    void close();
    /// The queue's processing run, counted up by each reopening.
    ZV_FORCE_INLINE zvUint32 getRun() const { return m_run.load(std::memory_order_relaxed); }

    /// The graph's task object of that slot, or the queue's empty task.
    zvTask* getTask(GraphId graphId, TaskId taskId);

    /// Returns the new graph id, or the invalid id (255) when eight graphs are
    /// held or the graph is malformed (cyclic dependencies).
    GraphId addGraph(const zvTaskGraph& graph, int priority,
                     zvTaskScheduler::ExecutionPolicy policy = zvTaskScheduler::POLICY_KEEP_ORDER);
    void removeGraph(GraphId graphId);
    void addAvailableTasks(GraphId graphId, LockMode lockMode = TAKE_LOCK);
    void activateTask(GraphId graphId, TaskId taskId, zvTask* task);

    void finishTask(const PrioritizedTask& task);
    /// Any graph. previous (may be the same object as taskOut) is finished first.
    GetNextTaskResult finishTaskAndGetNextTask(PrioritizedTask& taskOut, WaitingMode mode,
                                               const PrioritizedTask* previous = ZV_NULL);
    /// One graph, owner only.
    GetNextTaskResult finishTaskAndGetNextTaskInGraph(PrioritizedTask& taskOut, WaitingMode mode, GraphId graphId,
                                                      const PrioritizedTask* previous = ZV_NULL);
    GetNextTaskResult finishTaskAndGetNextCoprocessorTask(PrioritizedTask& taskOut, WaitingMode mode,
                                                          const PrioritizedTask* previous = ZV_NULL);

    /// Runs tasks of any graph until a fetch returns non-zero; returns that.
    GetNextTaskResult processAllTasks(WaitingMode mode);
    /// The same for a loop of the given run: the queue counts as closed once that run was closed.
    GetNextTaskResult processAllTasks(WaitingMode mode, zvUint32 run);
    /// Runs tasks of one graph until a fetch returns non-zero.
    void processTasks(GraphId graphId, WaitingMode mode);

    bool isGraphFinished(GraphId graphId);
    ZV_FORCE_INLINE bool isOpen() const { return m_isOpen != 0; }
    /// The run closed with every task of every graph handed out: a loop of that run that has not fetched
    /// yet gets nothing.
    bool isClosedAndHandedOut(zvUint32 run);

protected:
    /// Semaphore releases decided under the lock and made after leaving it.
    struct Wakes
    {
        int m_taskAvailable = 0;
        bool m_coprocessor = false;
        /// One bit per graph whose owner is woken.
        zvUint8 m_owners = 0;
    };

    /// Moves the available tasks of info's scheduler into the heap; returns their instances.
    int publishTasksLocked(GraphInfo& info, int graphId);
    /// Finishes previous under the lock; true when its graph finished.
    bool finishPreviousLocked(const PrioritizedTask& previous, int requestedGraph, Wakes& wakes);
    void takeLocked(int heapIndex, PrioritizedTask& out, Wakes& wakes);
    void wakeOwnerLocked(GraphInfo& info, int graphId, Wakes& wakes);
    /// Makes the releases and clears them.
    void releaseWakes(Wakes& wakes);
    bool checkOwner(GraphId graphId);
    /// Before entering and once more after: the records finishing previous
    /// writes.
    void prefetchFinish(const PrioritizedTask* previous) const;
    /// Just after entering: the lines a fetch writes, so that their misses
    /// overlap instead of following one another.
    void prefetchHold(const PrioritizedTask* previous);
    /// run: the fetch's run, null for the one current at its start.
    GetNextTaskResult fetchAny(PrioritizedTask& taskOut, WaitingMode mode, const PrioritizedTask* previous,
                               bool coprocessor, const zvUint32* run);
    /// Under the lock: a fetch of that run finds the queue closed.
    ZV_FORCE_INLINE bool isClosedLocked(zvUint32 run) const { return !m_isOpen || getRun() != run; }

public:
    // Waiters spin on the lock word and on the semaphores while a holder
    // writes the heap and the counters: 64 bytes of padding between the
    // groups keep each on lines of its own at any 16-byte alignment of the
    // queue, so that a spinning reader does not take a line from the holder.
    zvFreeListArray<GraphInfo, GraphId, 8, GraphInfo::FreeListArrayOperations> m_graphInfos;
    zvSemaphore m_graphSignals[MAX_GRAPHS];
    char m_graphSignalsPadding[64];
    zvMinHeap<PrioritizedTask> m_queue;
    zvMinHeap<PrioritizedTask> m_queueSpu;
    char m_queuePadding[64];
    /// On a 16-byte boundary, so that the words enter and leave write (state,
    /// owner, recursion) share one line: split over two, a hand-over moved both.
    alignas(16) zvCriticalSection m_criticalSection;
    char m_lockPadding[64];
    EmptyTask m_emptyTask;
    int m_numThreadsWaitingForTasks;
    int m_numPendingTasks;
    /// Releases of m_taskAvailableSignal whose waiters have not yet taken the lock again.
    int m_numWakesInFlight;
    char m_countersPadding[64];
    zvSemaphore m_taskAvailableSignal;
    char m_signalPadding[64];
    zvSemaphore m_taskAvailableSignalSpu;
    zvUint8 m_coprocessorWaiting;
    zvUint8 m_isOpen;
    zvUint8 m_waitingForEmptyQueue;
    /// Set by a close while wake-ups are in flight, cleared once every one is back: until then no
    /// thread starts waiting for tasks, so that those wake-ups reach the threads they were meant for.
    zvUint8 m_closeWakesInFlight;
    /// Written under the lock; read without it by a loop that starts.
    std::atomic<zvUint32> m_run{0};

    /// Per graph id, its scheduler's layout while the graph is held: what
    /// threads running its tasks read without the lock (getTask, prefetches).
    /// Apart from the graph records, whose lines every fetch writes.
    char m_layoutPadding[64];
    zvTaskScheduler::Layout m_layouts[MAX_GRAPHS];
    char m_layoutEndPadding[64];
};
