/*
 * Hands out tasks of several dependency graphs to threads, with one lock guarding the heap, the
 * graph records and the counters. addGraph reserves a record, builds its scheduler and moves the
 * tasks that are ready into the heap. A thread then fetches a task, runs it outside the lock and
 * passes it back as previous in its next fetch, which finishes it, publishes the tasks this
 * releases and takes the next one in a single hold. Sleepers are counted under the lock, so
 * whoever publishes, closes or takes the last task knows how many semaphore counts to release.
 */
#include <Common/Base/Thread/Task/zvTaskQueue.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

#include <thread>

// A new queue is open and in run 0, so a first open() changes nothing; only an open() after a
// close counts a new run.
zvTaskQueue::zvTaskQueue(int spinCount)
    : m_criticalSection(spinCount, LOCK_MAX_SPIN_BACKOFF), m_numThreadsWaitingForTasks(0), m_numPendingTasks(0),
      m_numWakesInFlight(0),
      m_taskAvailableSignal(0, MAX_SEMAPHORE_COUNT), m_taskAvailableSignalSpu(0, MAX_SEMAPHORE_COUNT),
      m_coprocessorWaiting(0), m_isOpen(1), m_waitingForEmptyQueue(0), m_closeWakesInFlight(0)
{
    // The records never move afterwards: addGraph refuses a ninth graph
    // instead of growing, so schedulers can be built outside the lock.
    m_graphInfos.grow();
}

// Releases no semaphore, so a thread asleep in a fetch would not be woken here: close the queue
// and let its loops return first.
zvTaskQueue::~zvTaskQueue()
{
    m_queue.clearAndDeallocate();
    m_queueSpu.clearAndDeallocate();
    m_graphInfos.clear();
}

// Two calls in a row count one run. Example: run 0 is closed and open() makes it run 1; a loop
// still holding 0 finds getRun() != 0 and treats the queue as closed, although m_isOpen is 1
// again.
void zvTaskQueue::open()
{
    zvCriticalSectionLock lock(&m_criticalSection);
    if (!m_isOpen)
    {
        m_isOpen = 1;
        m_run.store(getRun() + 1, std::memory_order_relaxed);
    }
}

// Tests the pending count rather than the heap, because a task whose parents are unfinished is in
// no heap yet but will still be handed out. Graphs added after a reopening count too, since a loop
// of the old run would take their tasks as well.
bool zvTaskQueue::isClosedAndHandedOut(zvUint32 run)
{
    m_criticalSection.enter();
    const bool done = isClosedLocked(run) && m_numPendingTasks == 0;
    m_criticalSection.leave();
    return done;
}

// A second close finds m_isOpen at 0 and wakes nobody. Tasks already in the heap stay there, and
// fetches drain them before they report QUEUE_CLOSED.
void zvTaskQueue::close()
{
    Wakes wakes;
    m_criticalSection.enter();
    if (m_isOpen)
    {
        m_isOpen = 0;
        for (int g = 0; g < MAX_GRAPHS; g++)
        {
            GraphId id(static_cast<zvUint8>(g));
            if (m_graphInfos.isAllocated(id))
            {
                GraphInfo& info = m_graphInfos[id];
                // Owners sleep on their graph's own semaphore and are not part of
                // m_numThreadsWaitingForTasks, so they need waking one by one, whatever they wait
                // for.
                if (info.m_ownerWaitingMode != DONT_WAIT)
                {
                    wakeOwnerLocked(info, g, wakes);
                }
            }
        }
        // Sleepers move from the waiting count to the in-flight count in the same hold, so that no
        // later publisher counts them again. Example: with 3 waiting and 1 wake already in flight,
        // 3 counts are released, 4 are in flight and 0 wait.
        wakes.m_taskAvailable = m_numThreadsWaitingForTasks;
        m_numWakesInFlight += m_numThreadsWaitingForTasks;
        m_numThreadsWaitingForTasks = 0;
        // Every wake-up now in flight is for a thread that waited before the close.
        m_closeWakesInFlight = m_numWakesInFlight > 0;
        wakes.m_coprocessor = m_coprocessorWaiting != 0;
        m_coprocessorWaiting = 0;
    }
    m_criticalSection.leave();
    releaseWakes(wakes);
}

// Takes no lock. The caller should hold a task of this graph that is not finished yet: removeGraph
// refuses such a graph, so the layout stays in place meanwhile.
zvTask* zvTaskQueue::getTask(GraphId graphId, TaskId taskId)
{
    // The layout, not the graph record: the record shares its lines with the
    // counters every fetch writes.
    zvTask* t = graphId.isValid() && graphId.valueUnchecked() < MAX_GRAPHS
                    ? m_layouts[graphId.valueUnchecked()].getTask(taskId)
                    : m_graphInfos[graphId].m_scheduler.getTask(taskId);
    // An empty slot yields a task that does nothing, so callers can run the result without a null
    // test and the slot is still finished like any other.
    return t != ZV_NULL ? t : &m_emptyTask;
}

// Resetting the mode in the same hold makes this one release per sleep: a second event before the
// owner gets the lock back finds DONT_WAIT and adds no surplus count, which would end a later wait
// early.
void zvTaskQueue::wakeOwnerLocked(GraphInfo& info, int graphId, Wakes& wakes)
{
    info.m_ownerWaitingMode = DONT_WAIT;
    // The shift binds tighter than the or. Example: owners 1 (graph 0) plus graph 3 gives 1 | 8 =
    // 9.
    wakes.m_owners = zvUint8(wakes.m_owners | 1u << graphId);
}

// Called after leaving the lock, so that woken threads do not run straight into a lock their waker
// still holds. Example: owners 9 releases signal 0, then 9 & 8 = 8 releases signal 3, then 8 & 7 =
// 0 ends the loop.
void zvTaskQueue::releaseWakes(Wakes& wakes)
{
    // Lowest graph first; most fetches wake no owner and skip the loop.
    for (zvUint32 owners = wakes.m_owners; owners != 0; owners &= owners - 1)
    {
        m_graphSignals[__builtin_ctz(owners)].release(1);
    }
    if (wakes.m_taskAvailable > 0)
    {
        m_taskAvailableSignal.release(wakes.m_taskAvailable);
    }
    if (wakes.m_coprocessor)
    {
        m_taskAvailableSignalSpu.release(1);
    }
    // A fetch that sleeps several times reuses the same object; without the reset it would release
    // the earlier wakes again.
    wakes = Wakes();
}

void zvTaskQueue::prefetchFinish(const PrioritizedTask* previous) const
{
    // A stray task's graph id finds an empty layout, and the lock reports it.
    if (previous != ZV_NULL && previous->m_graphId < MAX_GRAPHS)
    {
        m_layouts[previous->m_graphId].prefetchFinish(previous->getTaskId());
    }
}

// Needs the lock, because it reads the heap's size and start, which an insert by another thread
// could change.
void zvTaskQueue::prefetchHold(const PrioritizedTask* previous)
{
    zvPrefetchForWrite(&m_queue);
    zvPrefetchForWrite(&m_numPendingTasks);
    const GraphInfo* info = ZV_NULL;
    if (previous != ZV_NULL && previous->m_graphId < m_graphInfos.getCapacity())
    {
        info = &m_graphInfos[previous->getGraphId()];
        zvPrefetchForWrite(info);
        zvPrefetchForWrite(&info->m_numPendingTasks);
    }
    // The top and the first levels below it, which a take rewrites, and the
    // end, where a released task goes in.
    const zvArray<PrioritizedTask>& heap = m_queue.getContents();
    const int size = heap.getSize();
    // An entry takes 8 bytes, so a step of 8 entries is one 64-byte line. Example: a heap of 20
    // entries is touched at 0, 8 and 16; one of 100 at 0, 8, 16, 24 and its last entry, 99.
    for (int i = 0; i < zvMin2(size, 32); i += 8)
    {
        zvPrefetchForWrite(heap.begin() + i);
    }
    if (size > 32)
    {
        zvPrefetchForWrite(heap.begin() + size - 1);
    }
    if (info != ZV_NULL && !GraphInfo::FreeListArrayOperations::isEmpty(*info))
    {
        info->m_scheduler.prefetchRing();
    }
    // Again: while this thread waited for the lock, holders finishing the
    // neighbours of previous's children wrote the lines those records share.
    prefetchFinish(previous);
}

// The owner is the worker index stored by addGraph, not a thread handle, so threads with equal
// indices pass as the same owner.
bool zvTaskQueue::checkOwner(GraphId graphId)
{
    if (!m_graphInfos.isAllocated(graphId))
    {
        ZV_ASSERT(0x6F5E6A6E, false, "m_graphInfos.isAllocated(groupId)");
        return false;
    }
    if (m_graphInfos[graphId].m_ownerThread != zvWorkerIndex)
    {
        ZV_ASSERT(0x68DA411A, false, "This operation is allowed only in the thread that owns the group");
        return false;
    }
    return true;
}

// Works in three steps: reserve the record under the lock, build the scheduler outside it so that
// other threads keep fetching, then publish under the lock again. Until the last step no task of
// the graph is in the heap, so no other thread reaches the half-built scheduler through one.
zvTaskQueue::GraphId zvTaskQueue::addGraph(const zvTaskGraph& graph, int priority,
                                           zvTaskScheduler::ExecutionPolicy policy)
{
    GraphId id;
    {
        zvCriticalSectionLock lock(&m_criticalSection);
        if (m_graphInfos.getFirstFree() < 0 || m_graphInfos.getFirstFree() >= MAX_GRAPHS)
        {
            ZV_ERROR(0x4F36A4B8, "You cannot have more than " << int(MAX_GRAPHS)
                                                              << " task graphs in a task queue at any given time");
            return GraphId();
        }
        id = m_graphInfos.allocate();
        GraphInfo& info = m_graphInfos[id];
        // Counts tasks, not instances: a task of multiplicity 3 adds 1. The count goes up before
        // the scheduler is built, so a thread waiting until all tasks are handed out does not give
        // up in between.
        info.m_numPendingTasks = graph.getNumTasks();
        m_numPendingTasks += graph.getNumTasks();
        info.m_ownerWaitingMode = DONT_WAIT;
        info.m_isFree = 0;
        info.m_priority = priority;
        info.m_ownerThread = zvWorkerIndex;
    }
    GraphInfo& info = m_graphInfos[id];
    if (info.m_scheduler.init(graph, policy) != ZV_SUCCESS)
    {
        zvCriticalSectionLock lock(&m_criticalSection);
        // Takes back the count added above; otherwise the total would never reach 0 again and
        // waits for an emptied queue would not end.
        m_numPendingTasks -= info.m_numPendingTasks;
        m_graphInfos.release(id);
        return GraphId();
    }
    // Published with the tasks by the lock taken below.
    m_layouts[id.valueUnchecked()] = info.m_scheduler.getLayout();
    addAvailableTasks(id, TAKE_LOCK);
    return id;
}

// The record can only go once nothing of the graph is left to finish, because finishing a task
// writes to its scheduler. A refused graph keeps its id and can be removed later.
void zvTaskQueue::removeGraph(GraphId graphId)
{
    if (!checkOwner(graphId))
    {
        return;
    }
    zvCriticalSectionLock lock(&m_criticalSection);
    GraphInfo& info = m_graphInfos[graphId];
    if (info.m_scheduler.getNumUnfinishedTasks() != 0)
    {
        ZV_ASSERT(0x1572C8FB, false, "Graph is not finished");
        return;
    }
    m_numPendingTasks -= info.m_numPendingTasks;
    // Emptied before the id is released, because the next addGraph may reuse the id as soon as the
    // lock is free.
    m_layouts[graphId.valueUnchecked()] = zvTaskScheduler::Layout();
    m_graphInfos.release(graphId);
}

// False also for an id that is not held, so after removeGraph this no longer tells that the graph
// had finished.
bool zvTaskQueue::isGraphFinished(GraphId graphId)
{
    zvCriticalSectionLock lock(&m_criticalSection);
    return m_graphInfos.isAllocated(graphId) && m_graphInfos[graphId].m_scheduler.getNumUnfinishedTasks() == 0;
}

// The return value counts instances, which is how many threads can be put to work. Example: two
// ready tasks with multiplicities 1 and 3 become two heap entries and return 4.
int zvTaskQueue::publishTasksLocked(GraphInfo& info, int graphId)
{
    int n = 0;
    // Asked inline first: most fetches release one task, and the call that
    // would find none is as long as the one that found it.
    while (info.m_scheduler.hasAvailableTasks())
    {
        zvUint32 next = info.m_scheduler.getNextTask();
        // The low 16 bits carry the task id and the bits above them the instances. Example:
        // 0x00030005 is task 5, to be handed out 3 times.
        TaskId taskId(zvUint16(next & 0xFFFF));
        // Smaller keys come out first, so a lower priority number wins and the task id breaks ties
        // within a graph. Example: priority 2, task 5 gives 0x20005, ahead of priority 3, task 0
        // with 0x30000. Just the low 8 bits of the priority count: -1 sorts as 255 and 256 as 0.
        PrioritizedTask t(info.m_priority, taskId);
        t.m_graphId = zvUint8(graphId);
        t.m_instancesLeft = zvUint8(next >> 16);
        m_queue.insert(t);
        n += t.m_instancesLeft;
    }
    return n;
}

// With TAKE_LOCK only the owner may call this. With CALLER_HOLDS_LOCK the owner test is skipped,
// since whichever thread finished a task publishes its children, and the semaphores are released
// while the lock is still held.
void zvTaskQueue::addAvailableTasks(GraphId graphId, LockMode lockMode)
{
    if (!m_graphInfos.isAllocated(graphId))
    {
        ZV_ASSERT(0x6F5E6A6E, false, "m_graphInfos.isAllocated(groupId)");
        return;
    }
    GraphInfo& info = m_graphInfos[graphId];
    if (lockMode == TAKE_LOCK)
    {
        if (!checkOwner(graphId))
        {
            return;
        }
        m_criticalSection.enter();
    }
    if (!info.m_scheduler.hasAvailableTasks())
    {
        if (lockMode == TAKE_LOCK)
        {
            m_criticalSection.leave();
        }
        return;
    }
    int n = publishTasksLocked(info, graphId.valueUnchecked());
    bool wakeOwner = false;
    // A sleeping owner gets the first instance and the general waiters share the rest. Example: 4
    // instances, the owner asleep and 2 threads waiting: the owner is woken, 3 instances remain
    // and both threads are woken.
    if (n > 0 && info.m_ownerWaitingMode != DONT_WAIT)
    {
        info.m_ownerWaitingMode = DONT_WAIT;
        wakeOwner = true;
        n--;
    }
    int wake = zvMin2(n, m_numThreadsWaitingForTasks);
    if (wake < 0)
    {
        wake = 0;
    }
    m_numThreadsWaitingForTasks -= wake;
    m_numWakesInFlight += wake;
    if (lockMode == TAKE_LOCK)
    {
        m_criticalSection.leave();
    }
    if (wakeOwner)
    {
        m_graphSignals[graphId.valueUnchecked()].release(1);
    }
    if (wake > 0)
    {
        m_taskAvailableSignal.release(wake);
    }
}

// Puts nothing into the heap and wakes nobody: what becomes ready here is published by the next
// addAvailableTasks or by the next finished task of the graph that leaves it unfinished.
void zvTaskQueue::activateTask(GraphId graphId, TaskId taskId, zvTask* task)
{
    zvCriticalSectionLock lock(&m_criticalSection);
    if (!m_graphInfos.isAllocated(graphId))
    {
        ZV_ASSERT(0x6F5E6A6E, false, "m_graphInfos.isAllocated(groupId)");
        return;
    }
    m_graphInfos[graphId].m_scheduler.activateTask(taskId, task);
}

// For a thread that finishes a task without fetching another. A nonzero result from the scheduler
// means the graph is done, and then its owner is woken in whichever mode it sleeps.
void zvTaskQueue::finishTask(const PrioritizedTask& task)
{
    Wakes wakes;
    m_criticalSection.enter();
    GraphId graphId = task.getGraphId();
    if (!m_graphInfos.isAllocated(graphId))
    {
        ZV_ASSERT(0x6F5E6A6E, false, "m_graphInfos.isAllocated(groupId)");
    }
    else
    {
        GraphInfo& info = m_graphInfos[graphId];
        if (info.m_scheduler.finishTask(task.getTaskId()) == 0)
        {
            addAvailableTasks(graphId, CALLER_HOLDS_LOCK);
        }
        else if (info.m_ownerWaitingMode != DONT_WAIT)
        {
            wakeOwnerLocked(info, graphId.valueUnchecked(), wakes);
        }
    }
    m_criticalSection.leave();
    releaseWakes(wakes);
}

// Runs inside the caller's hold, so finishing and fetching cost one lock instead of two. An id
// that is not held is reported and counts as not finished.
bool zvTaskQueue::finishPreviousLocked(const PrioritizedTask& previous, int requestedGraph, Wakes& wakes)
{
    GraphId graphId = previous.getGraphId();
    if (!m_graphInfos.isAllocated(graphId))
    {
        ZV_ASSERT(0x6F5E6A6E, false, "m_graphInfos.isAllocated(groupId)");
        return false;
    }
    const int gid = graphId.valueUnchecked();
    GraphInfo& info = m_graphInfos[graphId];
    if (info.m_scheduler.finishTask(previous.getTaskId()) != 0)
    {
        if (info.m_ownerWaitingMode != DONT_WAIT)
        {
            wakeOwnerLocked(info, gid, wakes);
        }
        return true;
    }
    int n = publishTasksLocked(info, gid);
    const bool anyGraph = requestedGraph < 0;
    const bool otherGraph = gid != requestedGraph;
    if (n > 0 && info.m_ownerWaitingMode != DONT_WAIT)
    {
        // For a fetch from any graph, a single released task at the top of the heap is about to go
        // to the caller, so waking the owner would be for nothing. With another graph's task on
        // top, the released one stays behind and the owner is woken for it.
        bool topElsewhere = anyGraph ? (!m_queue.isEmpty() && m_queue.getTop().m_graphId != gid) : otherGraph;
        if (n > 1 || topElsewhere)
        {
            wakeOwnerLocked(info, gid, wakes);
            n--;
        }
    }
    // The calling thread takes one of the released tasks itself.
    int others = anyGraph ? n - 1 : n - (otherGraph ? 1 : 0);
    if (others > 0 && m_numThreadsWaitingForTasks > 0)
    {
        int w = zvMin2(others, m_numThreadsWaitingForTasks);
        m_numThreadsWaitingForTasks -= w;
        m_numWakesInFlight += w;
        wakes.m_taskAvailable += w;
    }
    return false;
}

// An entry stays in the heap until its last instance goes, and only then do the pending counts
// fall. Example: multiplicity 3 is handed out with m_instancesLeft 3, 2 and 1, and the third take
// removes the entry.
void zvTaskQueue::takeLocked(int heapIndex, PrioritizedTask& out, Wakes& wakes)
{
    PrioritizedTask& e = m_queue[heapIndex];
    // Copied before the removal, which may put another entry in this place; the code below
    // therefore reads the graph id from out and not from e.
    out = e;
    GraphInfo& info = m_graphInfos[GraphId(e.m_graphId)];
    if (e.m_instancesLeft <= 1)
    {
        m_numPendingTasks--;
        info.m_numPendingTasks--;
        m_queue.removeAt(heapIndex);
    }
    else
    {
        e.m_instancesLeft--;
    }
    if (info.m_numPendingTasks == 0 && info.m_ownerWaitingMode == WAIT_UNTIL_ALL_TASKS_HANDED_OUT)
    {
        wakeOwnerLocked(info, out.m_graphId, wakes);
    }
    // Some sleeper asked to return once everything is handed out. The shared semaphore cannot pick
    // it, so all are woken; those waiting for any task look again and go back to sleep.
    if (m_numPendingTasks == 0 && m_waitingForEmptyQueue)
    {
        m_waitingForEmptyQueue = 0;
        wakes.m_taskAvailable += m_numThreadsWaitingForTasks;
        m_numWakesInFlight += m_numThreadsWaitingForTasks;
        m_numThreadsWaitingForTasks = 0;
        if (m_coprocessorWaiting)
        {
            m_coprocessorWaiting = 0;
            wakes.m_coprocessor = true;
        }
    }
}

zvTaskQueue::GetNextTaskResult zvTaskQueue::fetchAny(PrioritizedTask& taskOut, WaitingMode mode,
                                                     const PrioritizedTask* previous, bool coprocessor,
                                                     const zvUint32* run)
{
    ZV_TIMER_BEGIN("TtFinishTaskAndGetNext");
    Wakes wakes;
    prefetchFinish(previous);
    m_criticalSection.enter();
    prefetchHold(previous);
    // A fetch woken by a close finds the queue closed, also when it was opened again before the wake.
    const zvUint32 ownRun = run != ZV_NULL ? *run : getRun();
    // Done before taskOut is written, so a caller may pass the same object for both, as the
    // processing loops do.
    if (previous != ZV_NULL)
    {
        PrioritizedTask prev = *previous;
        finishPreviousLocked(prev, -1, wakes);
    }
    zvMinHeap<PrioritizedTask>& heap = coprocessor ? m_queueSpu : m_queue;
    GetNextTaskResult result;
    for (;;)
    {
        if (mode == WAIT_UNTIL_ALL_TASKS_HANDED_OUT && m_numPendingTasks == 0)
        {
            result = NO_TASK_AVAILABLE;
            break;
        }
        // Comes before the closed test, so that a closed queue still hands out what its heap
        // holds.
        if (!heap.isEmpty())
        {
            if (coprocessor)
            {
                taskOut = heap.getTop();
                heap.popTop();
            }
            else
            {
                takeLocked(0, taskOut, wakes);
            }
            result = TASK_OBTAINED;
            break;
        }
        if (isClosedLocked(ownRun))
        {
            result = QUEUE_CLOSED;
            break;
        }
        if (mode == DONT_WAIT)
        {
            result = NO_TASK_AVAILABLE;
            break;
        }
        if (!coprocessor && m_closeWakesInFlight)
        {
            // The semaphore's counts go to any waiter: one that came after a close would take the
            // wake-up of a thread waiting from before it, which then sleeps with nobody counting it.
            // Those threads are woken already and take the lock shortly.
            m_criticalSection.leave();
            releaseWakes(wakes);
            std::this_thread::yield();
            m_criticalSection.enter();
            continue;
        }
        if (mode == WAIT_UNTIL_ALL_TASKS_HANDED_OUT)
        {
            m_waitingForEmptyQueue = 1;
        }
        zvSemaphore* signal;
        if (coprocessor)
        {
            m_coprocessorWaiting = 1;
            signal = &m_taskAvailableSignalSpu;
        }
        else
        {
            // Counted before the lock is left. A publisher that gets in before the acquire below
            // releases a count, which the semaphore keeps, so the wake is not lost.
            m_numThreadsWaitingForTasks++;
            signal = &m_taskAvailableSignal;
        }
        m_criticalSection.leave();
        // Must come before the sleep: finishing previous may have released tasks for other
        // threads, and their wakes are still held in this object.
        releaseWakes(wakes);
        signal->acquire();
        m_criticalSection.enter();
        // The waker has already lowered the waiting count, so only the in-flight count is settled
        // here. Being woken promises no task, as another thread may have taken it first, hence the
        // new round through the loop.
        if (!coprocessor && --m_numWakesInFlight == 0)
        {
            m_closeWakesInFlight = 0;
        }
    }
    m_criticalSection.leave();
    releaseWakes(wakes);
    ZV_TIMER_END();
    return result;
}

zvTaskQueue::GetNextTaskResult zvTaskQueue::finishTaskAndGetNextTask(PrioritizedTask& taskOut, WaitingMode mode,
                                                                     const PrioritizedTask* previous)
{
    if (mode == WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED)
    {
        ZV_ASSERT(0x7E5495B5, false, "Unsupported waiting mode");
        mode = WAIT_UNTIL_ANY_TASK_READY;
    }
    return fetchAny(taskOut, mode, previous, false, ZV_NULL);
}

zvTaskQueue::GetNextTaskResult zvTaskQueue::finishTaskAndGetNextCoprocessorTask(PrioritizedTask& taskOut,
                                                                                WaitingMode mode,
                                                                                const PrioritizedTask* previous)
{
    if (mode == WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED)
    {
        ZV_ASSERT(0x47C6DD57, false, "Unsupported waiting mode");
        mode = WAIT_UNTIL_ANY_TASK_READY;
    }
    return fetchAny(taskOut, mode, previous, true, ZV_NULL);
}

zvTaskQueue::GetNextTaskResult zvTaskQueue::finishTaskAndGetNextTaskInGraph(PrioritizedTask& taskOut, WaitingMode mode,
                                                                            GraphId graphId,
                                                                            const PrioritizedTask* previous)
{
    if (mode == WAIT_UNTIL_ANY_TASK_READY)
    {
        ZV_ASSERT(0x34263CDA, false, "Unsupported waiting mode");
        mode = WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED;
    }
    ZV_TIMER_BEGIN("TtFinishTaskAndGetNext");
    Wakes wakes;
    prefetchFinish(previous);
    m_criticalSection.enter();
    prefetchHold(previous);
    if (previous != ZV_NULL)
    {
        PrioritizedTask prev = *previous;
        // When previous was the last task of the requested graph there is nothing left to look
        // for. In every other case previous is finished all the same, even if the graph id turns
        // out invalid or the caller is not the owner.
        if (finishPreviousLocked(prev, graphId.valueUnchecked(), wakes) && prev.getGraphId() == graphId)
        {
            m_criticalSection.leave();
            releaseWakes(wakes);
            ZV_TIMER_END();
            return GRAPH_FINISHED;
        }
    }
    GetNextTaskResult result;
    if (!graphId.isValid())
    {
        ZV_ASSERT(0x114C87D4, false, "groupId.isValid()");
        result = NO_TASK_AVAILABLE;
    }
    else if (!checkOwner(graphId))
    {
        result = NO_TASK_AVAILABLE;
    }
    else
    {
        const int gid = graphId.valueUnchecked();
        // The run the owner waits in: a close wakes it, and a reopen before it looks again must not send it
        // back to sleep.
        const zvUint32 ownRun = getRun();
        for (;;)
        {
            GraphInfo& info = m_graphInfos[graphId];
            // Tested before the finished test, so in this mode a finished graph with nothing
            // pending gives NO_TASK_AVAILABLE and not GRAPH_FINISHED.
            if (mode == WAIT_UNTIL_ALL_TASKS_HANDED_OUT && info.m_numPendingTasks == 0)
            {
                result = NO_TASK_AVAILABLE;
                break;
            }
            if (info.m_scheduler.getNumUnfinishedTasks() == 0)
            {
                result = GRAPH_FINISHED;
                break;
            }
            int found = -1;
            // Entries of one graph share its priority, so the first one in array order is taken;
            // it need not have the lowest task id. Dependencies hold regardless, as only released
            // tasks are in the heap.
            for (int i = 0; i < m_queue.getSize(); i++)
            {
                if (m_queue[i].m_graphId == gid)
                {
                    found = i;
                    break;
                }
            }
            if (found >= 0)
            {
                takeLocked(found, taskOut, wakes);
                result = TASK_OBTAINED;
                break;
            }
            if (isClosedLocked(ownRun))
            {
                result = QUEUE_CLOSED;
                break;
            }
            if (mode == DONT_WAIT)
            {
                result = NO_TASK_AVAILABLE;
                break;
            }
            // Stored in the same hold that found nothing, so that whoever next publishes, finishes
            // or closes sees the owner asleep and releases its signal.
            info.m_ownerWaitingMode = mode;
            m_criticalSection.leave();
            releaseWakes(wakes);
            m_graphSignals[gid].acquire();
            m_criticalSection.enter();
        }
    }
    m_criticalSection.leave();
    releaseWakes(wakes);
    ZV_TIMER_END();
    return result;
}

// Binds the loop to the run current at this call. A thread started earlier for a certain run
// should pass that run instead, or a close and reopen before it gets here would place it in the
// new one.
zvTaskQueue::GetNextTaskResult zvTaskQueue::processAllTasks(WaitingMode mode)
{
    return processAllTasks(mode, getRun());
}

// Example: a loop started for run 4 begins after a close and a reopen to run 5. It runs what the
// heap holds and then returns QUEUE_CLOSED instead of waiting.
zvTaskQueue::GetNextTaskResult zvTaskQueue::processAllTasks(WaitingMode mode, zvUint32 run)
{
    if (mode == WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED)
    {
        ZV_ASSERT(0x7E5495B5, false, "Unsupported waiting mode");
        mode = WAIT_UNTIL_ANY_TASK_READY;
    }
    PrioritizedTask task;
    const PrioritizedTask* previous = ZV_NULL;
    for (;;)
    {
        GetNextTaskResult r = fetchAny(task, mode, previous, false, &run);
        if (r != TASK_OBTAINED)
        {
            return r;
        }
        getTask(task.getGraphId(), task.getTaskId())->process();
        // The task counts as finished only in the next fetch, which is also when its children are
        // released. The loop ends only on the result of a fetch, so the last task it ran is
        // finished by then.
        previous = &task;
    }
}

// Must run on the thread that added the graph; on another, the first fetch reports it and the loop
// ends without running a task. The reason for ending is not passed on, so ask isGraphFinished when
// it matters.
void zvTaskQueue::processTasks(GraphId graphId, WaitingMode mode)
{
    PrioritizedTask task;
    const PrioritizedTask* previous = ZV_NULL;
    for (;;)
    {
        if (finishTaskAndGetNextTaskInGraph(task, mode, graphId, previous) != TASK_OBTAINED)
        {
            return;
        }
        getTask(task.getGraphId(), task.getTaskId())->process();
        previous = &task;
    }
}
