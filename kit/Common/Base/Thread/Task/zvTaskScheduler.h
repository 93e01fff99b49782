#pragma once

// Turns one task graph into a dependency-driven supply of runnable tasks: per
// task the number of unfinished parents and the list of children, and a ring
// of tasks whose parents have all finished. No locking: the task queue calls
// it under its own lock.

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Thread/Task/zvTaskGraph.h>

class zvTaskScheduler
{
public:
    typedef zvTaskGraph::TaskId TaskId;

    enum
    {
        MAX_DEPENDENCIES = 0xFFFF,
        /// getNextTask with nothing available.
        NO_TASK = 0xFFFF
    };

    enum ExecutionPolicy
    {
        POLICY_KEEP_ORDER = 0,
        /// Ascending depth.
        POLICY_DEPTH_ORDER = 1,
        /// The head of the longest chain first.
        POLICY_CRITICAL_PATH = 2
    };

    struct TaskInfo
    {
        zvTask* m_task;
        zvInt32 m_firstChild;
        zvUint16 m_numUnfinishedParents;
        zvUint16 m_numChildren;
        /// Instances still to finish.
        zvUint8 m_multiplicity;
    };

    struct TaskDepth
    {
        TaskId m_taskId;
        /// Length of the longest chain of dependents below the task.
        int m_depth;
    };

    zvTaskScheduler() : m_availableHead(0), m_numAvailable(0), m_numUnfinishedTasks(0) {}

    /// Fails (with an error report) for a graph whose dependencies form a
    /// cycle or name a task it does not hold; nothing is then available.
    zvResult init(const zvTaskGraph& graph, ExecutionPolicy policy);

    /// NO_TASK when none is available; else the id in bits 0-15 and the
    /// task's multiplicity in bits 16-23.
    zvUint32 getNextTask();
    /// One instance finished; 1 when the whole graph is finished.
    int finishTask(TaskId taskId);
    zvTask* getTask(TaskId taskId) const;
    void activateTask(TaskId taskId, zvTask* task);

    /// The records and children as init laid them out. Their places and each
    /// task's children do not change until the next init, so a thread that
    /// holds an unfinished task of the graph may read them without the lock.
    struct Layout
    {
        const TaskInfo* m_infos = ZV_NULL;
        const TaskId* m_children = ZV_NULL;
        int m_numTasks = 0;

        zvTask* getTask(TaskId taskId) const;
        /// Fetches the records finishTask(taskId) writes.
        void prefetchFinish(TaskId taskId) const;
    };
    ZV_FORCE_INLINE Layout getLayout() const
    {
        Layout l;
        l.m_infos = m_taskInfos.begin();
        l.m_children = m_children.begin();
        l.m_numTasks = m_taskInfos.getSize();
        return l;
    }
    /// Just before a fetch uses it: the line of the ring a released task goes to.
    void prefetchRing() const;

    ZV_FORCE_INLINE bool hasAvailableTasks() const { return m_numAvailable > 0; }
    ZV_FORCE_INLINE int getNumUnfinishedTasks() const { return m_numUnfinishedTasks; }
    ZV_FORCE_INLINE int getNumTasks() const { return m_taskInfos.getSize(); }
    ZV_FORCE_INLINE const TaskInfo& getTaskInfo(int i) const { return m_taskInfos[i]; }
    ZV_FORCE_INLINE const zvArray<TaskId>& getChildren() const { return m_children; }

    void clearAndDeallocate();

    /// The kit's in-place quicksort; its order of equal depths is part of the policies.
    template <typename LESS> static void quickSort(TaskDepth* records, int lo, int hi, LESS less);

protected:
    /// order: the tasks, parents before children (empty without dependencies).
    zvResult applyExecutionPolicy(ExecutionPolicy policy, const zvLocalArray<int>& order);
    /// Longest chain below each task, walking order backwards: no recursion.
    void computeDepths(TaskDepth* depths, const zvLocalArray<int>& order);
    zvResult reorderTasks(const int* newIdOfOldId);
    void appendAvailable(TaskId id, zvUint32 errorId);
    /// i below twice the ring's size (head and count never exceed it); no
    /// division under the task queue's lock.
    ZV_FORCE_INLINE int ringIndex(int i) const
    {
        const int capacity = m_availableTasks.getSize();
        return i >= capacity ? i - capacity : i;
    }

public:
    zvArray<TaskInfo> m_taskInfos;
    zvArray<TaskId> m_children;
    zvArray<TaskId> m_availableTasks;
    int m_availableHead;
    int m_numAvailable;
    int m_numUnfinishedTasks;
};

template <typename LESS> void zvTaskScheduler::quickSort(TaskDepth* records, int lo, int hi, LESS less)
{
    zvAlgorithm::quickSort(records, lo, hi, less);
}
