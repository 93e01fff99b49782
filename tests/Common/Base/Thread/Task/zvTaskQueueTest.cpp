/*
 * Exercises a task queue from both ends: graphs are added and removed on one side, while fetches
 * hand out task instances and take finished ones back on the other. The early tests run on one
 * thread and check exact hand-out order, counts and results; the later ones add worker threads or
 * a pool to check waiting, closing and reopening. A graph moves from being added, through fetches
 * and finishes that release its children, to finished and then removed. Helper tasks record their
 * runs in atomics, so results can be compared after the threads have stopped.
 */
#include <Common/Base/System/Platform/zvPlatform.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>

#include <Support/zvTestSupport.h>

#include "../zvWatchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <deque>
#include <random>
#include <thread>
#include <vector>

namespace
{
    typedef zvTaskQueue::GraphId GraphId;
    typedef zvTaskGraph::TaskId TaskId;

    // Records how often it ran and when, by drawing a number from a clock shared by the instances
    // of this type. The atomic increment gives concurrent runs distinct numbers. A task with
    // several instances overwrites its number on each run, so the last one drawn need not be the
    // last one stored. The clock is never reset, so only comparisons between numbers mean
    // anything.
    struct CountingTask : public zvTask
    {
        void process() override
        {
            m_order = s_clock++;
            m_runs++;
        }
        std::atomic<int> m_runs{0};
        // Stays -1 for a task that never ran, which is below any number the clock gives out.
        std::atomic<int> m_order{-1};
        static std::atomic<int> s_clock;
    };
    std::atomic<int> CountingTask::s_clock{0};

    // Polls the condition about once a millisecond and gives up after five seconds without
    // reporting it. A caller must therefore check the state it waited for, or go on only to steps
    // that fail visibly without it.
    void waitUntil(const std::function<bool()>& pred)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!pred() && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    /// Counts the runs that started before all instances of a parent ended.
    struct CheckedTask : public zvTask
    {
        void process() override
        {
            for (const CheckedTask* p : m_parents)
            {
                // The acquire load pairs with the add at the end of the parent's run. With a
                // multiplicity of 3, a count of 2 means one instance is still out and this run
                // came too early. Parents are compared for equality, so one that ran too often
                // counts here as well.
                if (p->m_ended.load(std::memory_order_acquire) != p->m_multiplicity)
                {
                    s_early++;
                }
            }
            // A little work, so that fetches of different threads overlap.
            volatile int sink = 0;
            // The volatile sink keeps the loop from being optimised away, so the chosen amount of
            // work really takes time.
            for (int i = 0; i < m_work; i++)
            {
                sink = sink + i;
            }
            // Must come after the work: a child that sees the full count may conclude that every
            // instance of this task is done.
            m_ended.fetch_add(1, std::memory_order_acq_rel);
        }
        std::vector<const CheckedTask*> m_parents;
        int m_multiplicity = 1;
        int m_work = 0;
        std::atomic<int> m_ended{0};
        // Shared by the tasks of all graphs, so it has to be reset before a new set of graphs
        // runs.
        static std::atomic<int> s_early;
    };
    std::atomic<int> CheckedTask::s_early{0};

    // Reads the waiter count under the queue's own lock, so the value does not fall in the middle
    // of a change made under that lock.
    int waiting(zvTaskQueue& q)
    {
        zvCriticalSectionLock lock(&q.m_criticalSection);
        return q.m_numThreadsWaitingForTasks;
    }
} // namespace

TEST(zvTaskQueue, LockKeepsTheSpinCountTakesTheShortBackoffAndOneLine)
{
    // Both are ints: swapped, the lock would spin four pauses before sleeping.
    zvTaskQueue* byDefault = new zvTaskQueue();
    // The default grows with the machine: with 8 hardware threads the expected spin count is 8000.
    EXPECT_EQ(1000 * zvPlatform::getNumHardwareThreads(), byDefault->m_criticalSection.getSpinCount());
    EXPECT_EQ(int(zvTaskQueue::LOCK_MAX_SPIN_BACKOFF), byDefault->m_criticalSection.getMaxSpinBackoff());
    // The words every enter and leave write share one line.
    EXPECT_EQ(0u, reinterpret_cast<zvUlong>(&byDefault->m_criticalSection) % 16);
    byDefault->removeReference();
    // A spin count passed in replaces only the default count; the backoff limit stays the queue's
    // constant.
    zvTaskQueue* given = new zvTaskQueue(500);
    EXPECT_EQ(500, given->m_criticalSection.getSpinCount());
    EXPECT_EQ(int(zvTaskQueue::LOCK_MAX_SPIN_BACKOFF), given->m_criticalSection.getMaxSpinBackoff());
    given->removeReference();
}

TEST(zvTaskQueue, MultiplicityIsHandedOutPerInstance)
{
    zvTaskQueue* q = new zvTaskQueue();
    zvTaskGraph g;
    g.addTask(ZV_NULL, 3);
    GraphId id = q->addGraph(g, 0);
    ASSERT_TRUE(id.isValid());
    zvTaskQueue::PrioritizedTask t[3];
    for (int i = 0; i < 3; i++)
    {
        ASSERT_EQ(q->finishTaskAndGetNextTask(t[i], zvTaskQueue::DONT_WAIT), zvTaskQueue::TASK_OBTAINED);
        EXPECT_EQ(t[i].getTaskId().value(), 0);
        // The heap keeps a single entry for the task however many instances are left. It reads 1
        // after the first and second fetch and drops to 0 only when the third takes the last
        // instance.
        EXPECT_EQ(q->m_numPendingTasks, i < 2 ? 1 : 0);
    }
    zvTaskQueue::PrioritizedTask none;
    // With nothing left to hand out, a fetch that may not wait returns at once, although the graph
    // is still unfinished.
    EXPECT_EQ(q->finishTaskAndGetNextTask(none, zvTaskQueue::DONT_WAIT), zvTaskQueue::NO_TASK_AVAILABLE);
    q->finishTask(t[0]);
    q->finishTask(t[1]);
    // Two of three instances are back. The graph counts as finished only when the last one is, not
    // when the last one was handed out.
    EXPECT_FALSE(q->isGraphFinished(id));
    q->finishTask(t[2]);
    EXPECT_TRUE(q->isGraphFinished(id));
    q->removeGraph(id);
    q->removeReference();
}

TEST(zvTaskQueue, OneFinishPublishesEveryReleasedChild)
{
    // Task 0 releases three children at once, the last with two instances:
    // each must reach the heap in that one fetch, none left in the scheduler.
    zvTaskQueue q;
    zvTaskGraph g;
    g.addTask(ZV_NULL);
    g.addTask(ZV_NULL);
    g.addTask(ZV_NULL);
    g.addTask(ZV_NULL, 2);
    for (int child = 1; child <= 3; child++)
    {
        g.addDependency(TaskId(0), TaskId(zvUint16(child)));
    }
    GraphId id = q.addGraph(g, 0);
    ASSERT_TRUE(id.isValid());
    zvTaskQueue::PrioritizedTask root;
    ASSERT_EQ(q.finishTaskAndGetNextTask(root, zvTaskQueue::DONT_WAIT), zvTaskQueue::TASK_OBTAINED);
    std::vector<int> ids;
    zvTaskQueue::PrioritizedTask t[4];
    const zvTaskQueue::PrioritizedTask* prev = &root;
    for (int i = 0; i < 4; i++)
    {
        // Only the first pass hands in the root as finished. The later passes finish nothing, so
        // whatever they obtain must have been published by that first call.
        ASSERT_EQ(q.finishTaskAndGetNextTask(t[i], zvTaskQueue::DONT_WAIT, prev), zvTaskQueue::TASK_OBTAINED);
        ids.push_back(t[i].getTaskId().value());
        prev = ZV_NULL;
    }
    // Children of equal priority come out in task order, and the one with two instances appears
    // twice.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 3}));
    EXPECT_EQ(q.m_numPendingTasks, 0);
    EXPECT_FALSE(q.m_graphInfos[id].m_scheduler.hasAvailableTasks());
    for (const zvTaskQueue::PrioritizedTask& done : t)
    {
        q.finishTask(done);
    }
    EXPECT_TRUE(q.isGraphFinished(id));
    q.removeGraph(id);
}

TEST(zvTaskQueue, LowerPriorityValueGoesFirst)
{
    zvTaskQueue q;
    zvTaskGraph g0, g1;
    for (int i = 0; i < 3; i++)
    {
        g0.addTask(ZV_NULL);
        g1.addTask(ZV_NULL);
    }
    // The graph with the larger priority value is added first, so order of arrival cannot produce
    // the expected result.
    GraphId late = q.addGraph(g1, 1);
    GraphId early = q.addGraph(g0, 0);
    std::vector<int> graphs;
    zvTaskQueue::PrioritizedTask t;
    const zvTaskQueue::PrioritizedTask* prev = ZV_NULL;
    // The same object carries the finished task in and the next one out, so the queue has to
    // finish the old task before it overwrites it.
    while (q.finishTaskAndGetNextTask(t, zvTaskQueue::DONT_WAIT, prev) == zvTaskQueue::TASK_OBTAINED)
    {
        graphs.push_back(t.m_graphId);
        prev = &t;
    }
    EXPECT_EQ(graphs, (std::vector<int>{early.value(), early.value(), early.value(), late.value(), late.value(),
                                        late.value()}));
    // The last fetch finished the last task.
    EXPECT_TRUE(q.isGraphFinished(early));
    EXPECT_TRUE(q.isGraphFinished(late));
    q.removeGraph(early);
    q.removeGraph(late);
    q.m_emptyTask.process();
}

TEST(zvTaskQueue, NinthGraphIsRefusedAndTheRecordFreed)
{
    zvTaskQueue q;
    // A graph without tasks still occupies an id until it is removed, which is enough to fill the
    // queue.
    zvTaskGraph empty;
    GraphId ids[8];
    for (auto& id : ids)
    {
        id = q.addGraph(empty, 0);
        ASSERT_TRUE(id.isValid());
    }
    zvTest::MessageCapture cap;
    GraphId ninth = q.addGraph(empty, 0);
    EXPECT_FALSE(ninth.isValid());
    // The refused id is invalid, so its raw value is read through the unchecked accessor.
    EXPECT_EQ(ninth.valueUnchecked(), 255);
    EXPECT_TRUE(cap.hasId(0x4F36A4B8));
    EXPECT_TRUE(cap.contains("You cannot have more than 8 task graphs in a task queue at any given time"));
    // The refused graph must not have made the record array grow past eight.
    EXPECT_EQ(q.m_graphInfos.getCapacity(), 8);

    q.removeGraph(ids[3]);
    GraphId again = q.addGraph(empty, 0);
    EXPECT_EQ(again.value(), 3);
    for (auto& id : ids)
    {
        // The fourth entry still names slot 3, which the graph added last now holds, so this loop
        // removes all eight graphs.
        q.removeGraph(id);
    }
}

// Tasks are looked up without the lock through a copy of the graph's layout,
// which must follow the graph a reused id holds and go with its removal.
TEST(zvTaskQueue, TaskLookupFollowsTheGraphItsIdHolds)
{
    zvTaskQueue q;
    CountingTask a[2], b;
    zvTaskGraph first, second;
    first.addTask(&a[0]);
    first.addTask(&a[1]);
    first.addDependency(TaskId(0), TaskId(1));
    second.addTask(&b);
    second.addTask(ZV_NULL);

    GraphId id = q.addGraph(first, 0, zvTaskScheduler::POLICY_CRITICAL_PATH);
    ASSERT_TRUE(id.isValid());
    EXPECT_EQ(q.getTask(id, TaskId(0)), &a[0]);
    EXPECT_EQ(q.getTask(id, TaskId(1)), &a[1]);
    // One thread that never waits can run the whole graph, because finishing the first task
    // releases the second before the next fetch looks for work.
    q.processTasks(id, zvTaskQueue::DONT_WAIT);
    EXPECT_EQ(a[0].m_runs, 1);
    EXPECT_EQ(a[1].m_runs, 1);
    EXPECT_LT(a[0].m_order, a[1].m_order);
    q.removeGraph(id);

    GraphId again = q.addGraph(second, 0);
    // The checks below mean something only if the id really is reused: a layout left over from the
    // first graph would then return its tasks.
    ASSERT_EQ(again.value(), id.value());
    EXPECT_EQ(q.getTask(again, TaskId(0)), &b);
    EXPECT_EQ(q.getTask(again, TaskId(1)), &q.m_emptyTask);
    q.processTasks(again, zvTaskQueue::DONT_WAIT);
    EXPECT_EQ(b.m_runs, 1);
    q.removeGraph(again);

    // One id whose graph was just removed and one that was never handed out here. Both lookups
    // must give the empty task and a message instead of a stale pointer.
    const struct
    {
        GraphId m_graph;
        TaskId m_task;
    } stale[] = {{again, TaskId(0)}, {GraphId(7), TaskId(0)}};
    for (const auto& c : stale)
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(q.getTask(c.m_graph, c.m_task), &q.m_emptyTask);
        EXPECT_TRUE(cap.hasId(0xF03465FC));
    }
}

TEST(zvTaskQueue, OwnerGetsGraphFinishedWithItsLastTask)
{
    zvTaskQueue q;
    zvTaskGraph g;
    TaskId a = g.addTask(ZV_NULL);
    TaskId b = g.addTask(ZV_NULL);
    g.addDependency(a, b);
    GraphId id = q.addGraph(g, 0);
    zvTaskQueue::PrioritizedTask t;
    ASSERT_EQ(q.finishTaskAndGetNextTaskInGraph(t, zvTaskQueue::DONT_WAIT, id), zvTaskQueue::TASK_OBTAINED);
    EXPECT_EQ(t.getTaskId().value(), 0);
    // Handing back the first task releases its child, so even a fetch that may not wait obtains
    // the child in the same call.
    ASSERT_EQ(q.finishTaskAndGetNextTaskInGraph(t, zvTaskQueue::DONT_WAIT, id, &t), zvTaskQueue::TASK_OBTAINED);
    EXPECT_EQ(t.getTaskId().value(), 1);
    // Finishing the last task gives a result of its own, distinct from having no task available at
    // the moment.
    EXPECT_EQ(q.finishTaskAndGetNextTaskInGraph(t, zvTaskQueue::DONT_WAIT, id, &t), zvTaskQueue::GRAPH_FINISHED);

    zvTest::MessageCapture cap;
    q.removeGraph(id);
    // The first removal has freed the id, so this one names no graph and must be reported.
    q.removeGraph(id);
    EXPECT_TRUE(cap.hasId(0x6F5E6A6E));
}

TEST(zvTaskQueue, CloseWakesAWaitingWorker)
{
    zvTaskQueue q;
    std::atomic<int> result{-1};
    std::thread worker(
        [&]
        {
            zvTest::ScopedThreadRouter router("taskWorker");
            zvWorkerIndex = 1;
            zvTaskQueue::PrioritizedTask t;
            result = q.finishTaskAndGetNextTask(t, zvTaskQueue::WAIT_UNTIL_ANY_TASK_READY);
        });
    // Closing only once the worker is counted as waiting makes sure the close has to end a wait,
    // rather than being noticed on entry.
    waitUntil([&] { return waiting(q) == 1; });
    EXPECT_EQ(result.load(), -1);
    q.close();
    worker.join();
    EXPECT_EQ(result.load(), zvTaskQueue::QUEUE_CLOSED);
    zvTaskQueue::PrioritizedTask t;
    // Closed is a lasting state: a later fetch in a waiting mode returns at once instead of
    // blocking, until the queue is opened again.
    EXPECT_EQ(q.finishTaskAndGetNextTask(t, zvTaskQueue::WAIT_UNTIL_ANY_TASK_READY), zvTaskQueue::QUEUE_CLOSED);
    q.open();
    EXPECT_TRUE(q.isOpen());
}

// A thread waiting for tasks when the queue closes must get that close's wake-up, even when the
// queue reopens at once and another thread starts waiting in the new run: the semaphore's counts
// are anyone's, and a newcomer that took one left the closed run's waiter asleep with nobody
// counting it, so that neither the newcomer's close nor anything else woke both.
TEST(zvTaskQueue, AWaiterOfAClosedRunKeepsItsWakeUpFromANewRunsWaiter)
{
    zvTest::runWatched(
        60, "zvTaskQueue.AWaiterOfAClosedRunKeepsItsWakeUpFromANewRunsWaiter",
        [](zvTest::WatchedProgress& progress)
        {
            // One queue serves all rounds, so a wake-up left over or missing from one round can
            // disturb the next.
            zvTaskQueue q;
            for (int round = 0; round < 40; ++round)
            {
                SCOPED_TRACE(round);
                progress.m_round = round;
                std::atomic<int> closedRun{-1}, newRun{-1};
                std::atomic<bool> go{false};
                std::thread older(
                    [&]
                    {
                        zvTest::ScopedThreadRouter router("olderWaiter");
                        zvWorkerIndex = 1;
                        closedRun = q.processAllTasks(zvTaskQueue::WAIT_UNTIL_ANY_TASK_READY);
                    });
                std::thread newer(
                    [&]
                    {
                        zvTest::ScopedThreadRouter router("newerWaiter");
                        zvWorkerIndex = 2;
                        // Spins without yielding, so that this thread starts its wait as soon as
                        // possible after the reopen, while the older one may still be waking.
                        while (!go.load(std::memory_order_acquire))
                        {
                        }
                        newRun = q.processAllTasks(zvTaskQueue::WAIT_UNTIL_ANY_TASK_READY);
                    });
                progress.m_what = "the older waiter's wait";
                // The newer thread is still held back by the flag, so the one waiter counted here
                // is the older.
                waitUntil([&] { return waiting(q) == 1; });
                // Past its spin: asleep, so that the close's count waits for its wake-up.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                // The order matters: the flag goes up only after the reopen, and its release store
                // pairs with the newer thread's acquire load. The newer thread therefore enters
                // the reopened queue and cannot pick up the first close.
                q.close();
                q.open();
                go.store(true, std::memory_order_release);
                progress.m_what = "the closed run's waiter";
                older.join();
                EXPECT_EQ(closedRun.load(), zvTaskQueue::QUEUE_CLOSED);
                // The older thread has been joined, so a count of one now means the newer is
                // waiting. It must still have no result, since the earlier close was not meant for
                // it.
                waitUntil([&] { return waiting(q) == 1; });
                EXPECT_EQ(newRun.load(), -1);
                q.close();
                progress.m_what = "the new run's waiter";
                newer.join();
                EXPECT_EQ(newRun.load(), zvTaskQueue::QUEUE_CLOSED);
                q.open();
            }
        });
}

TEST(zvTaskQueue, ModeOneReturnsOnceEverythingIsHandedOut)
{
    zvTaskQueue q;
    zvTaskGraph g;
    g.addTask(ZV_NULL);
    g.addTask(ZV_NULL);
    GraphId id = q.addGraph(g, 0);
    zvTaskQueue::PrioritizedTask a, b;
    ASSERT_EQ(q.finishTaskAndGetNextTask(a, zvTaskQueue::WAIT_UNTIL_ALL_TASKS_HANDED_OUT), zvTaskQueue::TASK_OBTAINED);
    std::atomic<int> result{-1};
    std::thread worker(
        [&]
        {
            zvTest::ScopedThreadRouter router("taskWorker");
            zvWorkerIndex = 1;
            zvTaskQueue::PrioritizedTask t;
            EXPECT_EQ(q.finishTaskAndGetNextTask(t, zvTaskQueue::WAIT_UNTIL_ALL_TASKS_HANDED_OUT),
                      zvTaskQueue::TASK_OBTAINED);
            // Both tasks are out, neither finished: mode 1 returns 1.
            result = q.finishTaskAndGetNextTask(t, zvTaskQueue::WAIT_UNTIL_ALL_TASKS_HANDED_OUT);
            // The fetch that obtained nothing must have left this object alone, as it still names
            // the worker's own task.
            q.finishTask(t);
        });
    // The main thread holds its task until after the join, so the worker's last fetch cannot have
    // returned because the graph finished.
    worker.join();
    EXPECT_EQ(result.load(), zvTaskQueue::NO_TASK_AVAILABLE);
    q.finishTask(a);
    EXPECT_TRUE(q.isGraphFinished(id));
    q.removeGraph(id);
}

TEST(zvTaskQueue, PoolAndOwnerRunAGraphInDependencyOrder)
{
    zvTaskQueue* q = new zvTaskQueue();
    zvCpuThreadPoolCinfo pc;
    pc.m_numThreads = 3;
    zvCpuThreadPool* pool = new zvCpuThreadPool(pc);

    for (int round = 0; round < 3; round++)
    {
        const int layers = 6, width = 40;
        // Sized once and never grown: the graph keeps pointers to the elements, and their atomics
        // could not be moved.
        std::vector<CountingTask> tasks(layers * width);
        zvTaskGraph g;
        for (auto& t : tasks)
        {
            // The multiplicity follows the index: even tasks get one instance, odd ones two.
            g.addTask(&t, 1 + (&t - tasks.data()) % 2);
        }
        for (int l = 1; l < layers; l++)
        {
            for (int i = 0; i < width; i++)
            {
                g.addDependency(TaskId(zvUint16((l - 1) * width + i)), TaskId(zvUint16(l * width + i)));
                // A second parent seven places along, wrapping within the layer. For layer 1 and
                // place 35 the parents are tasks 35 and 2, and the child is task 75.
                g.addDependency(TaskId(zvUint16((l - 1) * width + (i + 7) % width)), TaskId(zvUint16(l * width + i)));
            }
        }
        // The pool starts on the queue before the graph is added, so workers may already be
        // waiting when its first tasks appear.
        pool->processTaskQueue(q);
        GraphId id = q->addGraph(g, 0, zvTaskScheduler::POLICY_CRITICAL_PATH);
        ASSERT_TRUE(id.isValid());
        q->processTasks(id, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED);
        EXPECT_TRUE(q->isGraphFinished(id));
        q->removeGraph(id);
        // The close comes before the wait for the pool, because workers waiting for tasks are
        // released by it. The queue is reopened only after they are done, ready for the next
        // round.
        q->close();
        pool->waitForCompletion();
        q->open();

        for (size_t i = 0; i < tasks.size(); i++)
        {
            ASSERT_EQ(tasks[i].m_runs.load(), 1 + int(i % 2)) << i;
        }
        for (const auto& d : g.m_dependencies)
        {
            // A child's (last) run comes after its parent's last run.
            EXPECT_GT(tasks[d.m_childId.value()].m_order.load(), tasks[d.m_parentId.value()].m_order.load());
        }
    }
    pool->removeReference();
    q->removeReference();
}

// Every worker the pool allows, fetching from several seeded random graphs
// at once (mixed priorities, policies and multiplicities) while the owner
// fetches too: a fetch lost or served twice shows as a run count off, a run
// before its parents, or graphs that never finish (the owner gives up after
// a deadline instead of waiting for ever).
TEST(zvTaskQueue, ManyThreadsRunRandomGraphsEachInstanceOnceAfterItsParents)
{
    zvTaskQueue* q = new zvTaskQueue();
    zvCpuThreadPoolCinfo pc;
    pc.m_numThreads = zvCpuThreadPool::MAX_NUM_THREADS;
    zvCpuThreadPool* pool = new zvCpuThreadPool(pc);
    const zvTaskScheduler::ExecutionPolicy policies[] = {zvTaskScheduler::POLICY_KEEP_ORDER,
                                                         zvTaskScheduler::POLICY_DEPTH_ORDER,
                                                         zvTaskScheduler::POLICY_CRITICAL_PATH};
    for (unsigned seed = 1; seed <= 12; seed++)
    {
        SCOPED_TRACE(seed);
        // The seed fixes the random numbers drawn, not the way the threads interleave.
        std::mt19937 rng(seed);
        CheckedTask::s_early = 0;
        // Gives from 2 graphs up to the queue's maximum, so the last slot is used too.
        const int numGraphs = 2 + int(rng() % (zvTaskQueue::MAX_GRAPHS - 1));
        // A deque keeps its elements in place as it grows at the end. The graph and the children's
        // parent lists hold pointers to them, so a growing vector would not do.
        std::vector<std::deque<CheckedTask>> tasks(numGraphs);
        std::vector<zvTaskGraph> graphs(numGraphs);
        for (int gi = 0; gi < numGraphs; gi++)
        {
            zvTaskGraph& g = graphs[gi];
            std::deque<CheckedTask>& t = tasks[gi];
            const int n = 20 + int(rng() % 200);
            for (int i = 0; i < n; i++)
            {
                t.emplace_back();
                t[i].m_multiplicity = 1 + int(rng() % 3);
                t[i].m_work = int(rng() % 2000);
                g.addTask(&t[i], t[i].m_multiplicity);
                // Up to three distinct parents among the twenty tasks before.
                for (int k = int(rng() % 4); k > 0 && i > 0; k--)
                {
                    // Picks among the tasks just before this one: 0 to 4 for task 5, 30 to 49 for
                    // task 50. A parent always has the lower index, so no cycle can form, and the
                    // loop's check on i keeps task 0 from dividing by zero.
                    const int parent = zvMax2(0, i - 20) + int(rng() % zvMin2(i, 20));
                    // A parent drawn twice is added once, so three draws may leave fewer than
                    // three dependencies.
                    if (std::find(t[i].m_parents.begin(), t[i].m_parents.end(), &t[parent]) == t[i].m_parents.end())
                    {
                        t[i].m_parents.push_back(&t[parent]);
                        g.addDependency(TaskId(zvUint16(parent)), TaskId(zvUint16(i)));
                    }
                }
            }
        }
        pool->processTaskQueue(q);
        std::vector<GraphId> ids;
        for (const zvTaskGraph& g : graphs)
        {
            ids.push_back(q->addGraph(g, int(rng() % 3), policies[rng() % 3]));
            ASSERT_TRUE(ids.back().isValid());
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool finished = false;
        while (!finished && std::chrono::steady_clock::now() < deadline)
        {
            // The owner must not wait here: if a task were lost, a waiting mode could keep it from
            // ever reaching the deadline check.
            q->processAllTasks(zvTaskQueue::DONT_WAIT);
            finished = true;
            for (GraphId id : ids)
            {
                finished = finished && q->isGraphFinished(id);
            }
        }
        q->close();
        // The workers have to be done before the run counts are read and before the queue opens
        // again.
        pool->waitForCompletion();
        q->open();
        EXPECT_TRUE(finished);
        EXPECT_EQ(CheckedTask::s_early.load(), 0);
        int miscounted = 0;
        for (const std::deque<CheckedTask>& t : tasks)
        {
            for (const CheckedTask& task : t)
            {
                // Adds one for each task whose ended instances differ from its multiplicity,
                // whether too few or too many.
                miscounted += task.m_ended.load() != task.m_multiplicity;
            }
        }
        EXPECT_EQ(miscounted, 0);
        // Unfinished graphs stay in the queue, so further seeds would not start from an empty one.
        if (!finished)
        {
            break;
        }
        for (GraphId id : ids)
        {
            q->removeGraph(id);
        }
    }
    pool->removeReference();
    q->removeReference();
}

// A graph's owner asleep in its graph when the queue closes gets that close's result 3, also when the
// queue is opened again before the owner retakes the lock (as a fetch of any graph does).
TEST(zvTaskQueue, AnOwnerWokenByACloseGetsQueueClosedAcrossAReopen)
{
    zvTaskQueue q;
    std::atomic<int> result{-1};
    // Holds the owner after its fetch until the main thread has looked at the result.
    std::atomic<bool> release{false};
    GraphId id;
    std::thread owner(
        [&]
        {
            zvTest::ScopedThreadRouter router("graphOwner");
            zvWorkerIndex = 1;
            zvTaskGraph g;
            TaskId a = g.addTask(ZV_NULL);
            TaskId b = g.addTask(ZV_NULL);
            g.addDependency(a, b);
            id = q.addGraph(g, 0);
            zvTaskQueue::PrioritizedTask ta, tb;
            ASSERT_EQ(q.finishTaskAndGetNextTaskInGraph(ta, zvTaskQueue::DONT_WAIT, id), zvTaskQueue::TASK_OBTAINED);
            // a is held, so nothing but the close can wake the owner.
            result = q.finishTaskAndGetNextTaskInGraph(tb, zvTaskQueue::WAIT_UNTIL_TASK_READY_OR_GRAPH_FINISHED, id);
            while (!release.load())
            {
                std::this_thread::yield();
            }
            if (result.load() != zvTaskQueue::TASK_OBTAINED)
            {
                // After the close the second task is still blocked by the first. Finishing the
                // first releases it, and the reopened queue must hand it out without a wait, so
                // the graph can be finished before it is removed.
                q.finishTask(ta);
                ASSERT_EQ(q.finishTaskAndGetNextTaskInGraph(tb, zvTaskQueue::DONT_WAIT, id),
                          zvTaskQueue::TASK_OBTAINED);
            }
            q.finishTask(tb);
            q.removeGraph(id);
        });
    waitUntil(
        [&]
        {
            zvCriticalSectionLock lock(&q.m_criticalSection);
            return id.isValid() && q.m_graphInfos[id].m_ownerWaitingMode != zvTaskQueue::DONT_WAIT;
        });
    // The waiting mode is visible before the owner is necessarily asleep; the pause gives it time
    // to get there.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    q.close();
    q.open();
    waitUntil([&] { return result.load() != -1; });
    EXPECT_EQ(result.load(), zvTaskQueue::QUEUE_CLOSED);
    if (result.load() == -1)
    {
        q.close(); // lets the owner go
    }
    // Must be set before the join, since the owner loops on it and would otherwise never end.
    release = true;
    owner.join();
}
