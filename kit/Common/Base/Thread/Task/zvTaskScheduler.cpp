/*
 * Builds a runnable form of a task graph in init and then feeds tasks out as their parents finish.
 * init copies the task records, groups the children of each parent into one shared array, rejects
 * cycles, optionally renumbers the tasks by policy and finally puts the tasks without parents into
 * the ring. After that getNextTask takes ids from the head of the ring, and finishTask counts down
 * the children's unfinished parents and appends those that reach zero at its tail. The two share
 * the ring, the records and the count of unfinished tasks, so their calls must be serialized by
 * the caller. Once a policy has renumbered the tasks, the ids handed out are the new ones, not
 * those of the graph.
 */
#include <Common/Base/Thread/Task/zvTaskScheduler.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/System/Error/zvError.h>

// Also the state init leaves behind on failure: with no records each id fails the range checks,
// and the empty ring makes getNextTask return NO_TASK.
void zvTaskScheduler::clearAndDeallocate()
{
    m_taskInfos.clearAndDeallocate();
    m_children.clearAndDeallocate();
    m_availableTasks.clearAndDeallocate();
    m_availableHead = 0;
    m_numAvailable = 0;
    m_numUnfinishedTasks = 0;
}

// Writes behind the last waiting task, so tasks leave in the order they became available. With 4
// slots, head 3 and 2 waiting, the sum 5 wraps to slot 1. A full ring is reported under the
// caller's errorId and left unchanged.
void zvTaskScheduler::appendAvailable(TaskId id, zvUint32 errorId)
{
    int capacity = m_availableTasks.getSize();
    if (m_numAvailable >= capacity)
    {
        ZV_ERROR(errorId, "Too many available tasks for the buffer size");
        return;
    }
    m_availableTasks.begin()[ringIndex(m_availableHead + m_numAvailable)] = id;
    m_numAvailable++;
}

zvResult zvTaskScheduler::init(const zvTaskGraph& graph, ExecutionPolicy policy)
{
    // With at most 0xFFFF tasks the highest id is 0xFFFE, so no task id can equal NO_TASK.
    const int n = zvMin2(graph.m_tasks.getSize(), int(MAX_DEPENDENCIES));
    ZV_ASSERT(0x369E32C7, graph.m_tasks.getSize() <= MAX_DEPENDENCIES, "Too many tasks in the graph");
    const int numDeps = graph.m_dependencies.getSize();
    // A refused block would drop tasks from the graph, which then never finishes.
    if (m_availableTasks.reserveExactly(n).isFailure() || m_taskInfos.reserveExactly(n).isFailure() ||
        m_children.reserveExactly(numDeps).isFailure())
    {
        clearAndDeallocate();
        return ZV_FAILURE;
    }
    m_numUnfinishedTasks = n;
    // The size set here is the ring's capacity. A task enters the ring once, when its last parent
    // finishes, whatever its multiplicity, so n slots are enough.
    m_availableTasks.setSize(n);
    m_availableHead = 0;
    m_numAvailable = 0;
    m_taskInfos.setSize(n);
    m_children.clear();
    // The loops below index through plain pointers: every index is below n
    // (the dependencies are checked first), and the arrays' checked
    // accessors cost as much as the rest of the work.
    TaskInfo* const infos = m_taskInfos.begin();
    for (int i = 0; i < n; i++)
    {
        const zvTaskGraph::TaskInfo& src = graph.m_tasks.begin()[i];
        ZV_ASSERT(0x4223FB44, src.m_multiplicity <= 255, "Multiplicity is too large");
        TaskInfo& t = infos[i];
        t.m_task = src.m_task;
        // The three zeros are the final values for a graph without dependencies, as the block that
        // fills them in is then skipped.
        t.m_firstChild = 0;
        t.m_numUnfinishedParents = 0;
        t.m_numChildren = 0;
        // Every task is handed out at least once.
        t.m_multiplicity = zvUint8(src.m_multiplicity < 1 ? 1 : src.m_multiplicity);
    }

    // Parents before children; empty without dependencies, when every task
    // is a root and a leaf.
    zvLocalArray<int> order(n);
    if (numDeps > 0)
    {
        for (const zvTaskGraph::Dependency& d : graph.m_dependencies)
        {
            // Checked for the whole list before any count is touched, because the loops below use
            // both ids as plain indices.
            if (!d.m_parentId.isValid() || !d.m_childId.isValid() || d.m_parentId.valueUnchecked() >= n ||
                d.m_childId.valueUnchecked() >= n)
            {
                ZV_ERROR(0x369E32C8, "Task dependency names a task the graph does not hold");
                clearAndDeallocate();
                return ZV_FAILURE;
            }
        }
        // One slot more than there are tasks, rounded up to a multiple of four: n = 5 gives 8. The
        // extra slot lets the count for task i sit at i + 1, so that a running sum turns counts
        // into start positions in place.
        zvLocalArray<int> childCounts((n + 1 + 3) & ~3);
        zvLocalArray<int> parents(n);
        if (order.reserveExactly(n).isFailure() || childCounts.reserveExactly((n + 1 + 3) & ~3).isFailure() ||
            parents.reserveExactly(n).isFailure())
        {
            clearAndDeallocate();
            return ZV_FAILURE;
        }
        childCounts.setSize((n + 1 + 3) & ~3);
        for (int& c : childCounts)
        {
            c = 0;
        }
        int* const counts = childCounts.begin();
        for (const zvTaskGraph::Dependency& d : graph.m_dependencies)
        {
            // A dependency listed twice counts twice here and also appears twice in the child
            // list, so finishTask's countdown still ends at zero.
            counts[d.m_parentId.valueUnchecked() + 1]++;
            infos[d.m_childId.valueUnchecked()].m_numUnfinishedParents++;
        }
        // Turns counts into offsets. For the dependencies 0-1, 0-2 and 1-2 the counts are 0, 2, 1,
        // 0; the tasks get 2, 1 and 0 children, starting at 0, 2 and 3. The child count must be
        // read before the running sum is added to the same slot.
        for (int i = 0; i < n; i++)
        {
            ZV_ASSERT(0x369E32C6, counts[i + 1] <= MAX_DEPENDENCIES, "childrenCounts[i + 1] <= MAX_DEPENDENCIES");
            infos[i].m_numChildren = zvUint16(counts[i + 1]);
            counts[i + 1] += counts[i];
            infos[i].m_firstChild = counts[i];
        }
        m_children.setSize(numDeps);
        TaskId* const children = m_children.begin();
        for (const zvTaskGraph::Dependency& d : graph.m_dependencies)
        {
            int parent = d.m_parentId.valueUnchecked();
            // Each parent's start position serves as its write cursor and moves on by one per
            // child, so children keep the order of the graph's dependency list. The example above
            // gives 1, 2, 2.
            children[counts[parent]++] = d.m_childId;
        }

        // A cycle would never release its tasks and the graph would never finish.
        parents.setSize(n);
        // The countdown runs on a copy, since the counts in the records must still be whole when
        // finishTask starts lowering them.
        int* const left = parents.begin();
        for (int i = 0; i < n; i++)
        {
            left[i] = infos[i].m_numUnfinishedParents;
            if (left[i] == 0)
            {
                order.pushBack(i);
            }
        }
        // order is both the result and the work queue: it grows while the loop reads it, and a
        // task is added when its last parent has been visited.
        for (int k = 0; k < order.getSize(); k++)
        {
            const TaskInfo& t = infos[order[k]];
            for (int c = 0; c < t.m_numChildren; c++)
            {
                int child = children[t.m_firstChild + c].valueUnchecked();
                if (--left[child] == 0)
                {
                    order.pushBack(child);
                }
            }
        }
        // Tasks on a cycle, or below one, never get down to zero and so are missing from order. A
        // task that depends on itself is caught the same way.
        if (order.getSize() != n)
        {
            ZV_ERROR(0x369E32C9, "Cycle detected in task graph dependencies");
            clearAndDeallocate();
            return ZV_FAILURE;
        }
    }

    // Must come before the ring is filled, because a policy may change the ids.
    if (applyExecutionPolicy(policy, order).isFailure())
    {
        clearAndDeallocate();
        return ZV_FAILURE;
    }

    // Roots enter in ascending id, which is how the numbering chosen by the policy decides what
    // runs first.
    for (int i = 0; i < n; i++)
    {
        if (m_taskInfos[i].m_numUnfinishedParents == 0)
        {
            appendAvailable(TaskId(zvUint16(i)), 0x0D2303D5);
        }
    }
    return ZV_SUCCESS;
}

// A task's depth is one more than that of its deepest child, and 0 for a leaf. The chain 0-1-2
// gives depths 2, 1 and 0. With an empty order the second loop does nothing and each depth stays
// 0.
void zvTaskScheduler::computeDepths(TaskDepth* depths, const zvLocalArray<int>& order)
{
    const int n = m_taskInfos.getSize();
    for (int i = 0; i < n; i++)
    {
        depths[i].m_taskId = TaskId(zvUint16(i));
        depths[i].m_depth = 0;
    }
    // Children before parents, so each child's depth is final when read.
    const TaskInfo* const infos = m_taskInfos.begin();
    const TaskId* const children = m_children.begin();
    for (int k = order.getSize() - 1; k >= 0; k--)
    {
        const int task = order.begin()[k];
        const TaskInfo& t = infos[task];
        int depth = 0;
        for (int c = 0; c < t.m_numChildren; c++)
        {
            depth = zvMax2(depth, depths[children[t.m_firstChild + c].valueUnchecked()].m_depth + 1);
        }
        depths[task].m_depth = depth;
    }
}

// Works out a new id for each task and lets reorderTasks apply them. An unknown policy only warns
// and keeps the graph's order, so init still succeeds.
zvResult zvTaskScheduler::applyExecutionPolicy(ExecutionPolicy policy, const zvLocalArray<int>& order)
{
    if (policy == POLICY_KEEP_ORDER)
    {
        return ZV_SUCCESS;
    }
    if (policy != POLICY_DEPTH_ORDER && policy != POLICY_CRITICAL_PATH)
    {
        ZV_WARN(0x458AEFC0, "Execution policy not defined!");
        return ZV_SUCCESS;
    }
    const int n = m_taskInfos.getSize();
    if (n == 0)
    {
        return ZV_SUCCESS;
    }
    // Each block is had before anything is renumbered: a refused one leaves the tasks as they were.
    zvLocalArray<TaskDepth> depths(n);
    zvLocalArray<int> newIds(n);
    if (depths.reserveExactly(n).isFailure() || newIds.reserveExactly(n).isFailure())
    {
        return ZV_FAILURE;
    }
    depths.setSizeUnchecked(n);
    computeDepths(depths.begin(), order);
    newIds.setSizeUnchecked(n);

    if (policy == POLICY_DEPTH_ORDER)
    {
        if (n >= 2)
        {
            quickSort(depths.begin(), 0, n - 1,
                      [](const TaskDepth& a, const TaskDepth& b) { return a.m_depth < b.m_depth; });
        }
        for (int k = 0; k < n; k++)
        {
            // The place in the sorted list becomes the new id. For the chain 0-1-2 the sorted
            // tasks are 2, 1, 0, so task 2 gets id 0 and task 0 gets id 2. Parents still run
            // first, as ids only order tasks that are available together.
            newIds[depths[k].m_taskId.valueUnchecked()] = k;
        }
    }
    else
    {
        zvLocalArray<int> depthOfTasks(n);
        if (depthOfTasks.reserveExactly(n).isFailure())
        {
            return ZV_FAILURE;
        }
        depthOfTasks.setSizeUnchecked(n);
        int* const depthOf = depthOfTasks.begin();
        int* const ids = newIds.begin();
        for (int k = 0; k < n; k++)
        {
            // Sorting moves the records away from their task's index, so the depths are first
            // copied into a table indexed by task. An id of -1 marks a task not yet numbered.
            depthOf[depths[k].m_taskId.valueUnchecked()] = depths[k].m_depth;
            ids[k] = -1;
        }
        if (n >= 2)
        {
            quickSort(depths.begin(), 0, n - 1,
                      [](const TaskDepth& a, const TaskDepth& b) { return b.m_depth < a.m_depth; });
        }
        const TaskDepth* const sorted = depths.begin();
        // Pre-order walk that numbers a task, then each child one level
        // shallower, as a recursion would, without its depth limit. A walk
        // pushes its root and then each child at most once per parent, so
        // the stack holds at most one more entry than there are
        // dependencies: it is sized once and indexed directly.
        const int stackCapacity = m_children.getSize() + 1;
        zvLocalArray<int> stackStorage(stackCapacity);
        if (stackStorage.reserveExactly(stackCapacity).isFailure())
        {
            return ZV_FAILURE;
        }
        stackStorage.setSizeUnchecked(stackCapacity);
        int* const stack = stackStorage.begin();
        const TaskInfo* const infos = m_taskInfos.begin();
        const TaskId* const allChildren = m_children.begin();
        int next = 0;
        // Starts a walk from each task, deepest first, so that a longest chain gets consecutive
        // ids. With the dependencies 0-1, 0-2 and 2-3 the depths are 2, 0, 1, 0. The first walk
        // numbers 0, 2 and 3 as 0, 1 and 2, skipping task 1 because it is two levels shallower; a
        // later walk gives task 1 the id 3.
        for (int k = 0; k < n; k++)
        {
            int top = 0;
            stack[top++] = sorted[k].m_taskId.valueUnchecked();
            while (top > 0)
            {
                const int task = stack[--top];
                // Met when an earlier walk has numbered the starting task, or when a child listed
                // twice under one parent was pushed twice.
                if (ids[task] != -1)
                {
                    continue;
                }
                ids[task] = next++;
                const TaskInfo& t = infos[task];
                const TaskId* const children = allChildren + t.m_firstChild;
                // Pushed last to first, so that the first child is on top of the stack and is
                // numbered first.
                for (int c = t.m_numChildren - 1; c >= 0; c--)
                {
                    const int child = children[c].valueUnchecked();
                    if (depthOf[child] == depthOf[task] - 1 && ids[child] == -1)
                    {
                        stack[top++] = child;
                    }
                }
            }
        }
    }
    return reorderTasks(newIds.begin());
}

// Expects a permutation of 0 to n - 1, so that each slot of the inverse table gets written. The
// new arrays are built beside the old ones and swapped in at the end, so a refused block changes
// nothing.
zvResult zvTaskScheduler::reorderTasks(const int* newIdOfOldId)
{
    const int n = m_taskInfos.getSize();
    zvLocalArray<int> oldIds(n);
    zvArray<TaskInfo> infos;
    zvArray<TaskId> children;
    // Every child list is copied once, so the new list has the old one's size.
    if (oldIds.reserveExactly(n).isFailure() || infos.reserveExactly(n).isFailure() ||
        children.reserveExactly(m_children.getSize()).isFailure())
    {
        infos.clearAndDeallocate();
        children.clearAndDeallocate();
        return ZV_FAILURE;
    }
    oldIds.setSizeUnchecked(n);
    int* const oldIdOfNewId = oldIds.begin();
    for (int i = 0; i < n; i++)
    {
        // Inverts the mapping: new ids 2, 0, 1 for tasks 0, 1, 2 give the old ids 1, 2, 0 in new
        // order.
        oldIdOfNewId[newIdOfOldId[i]] = i;
    }
    infos.setSizeUnchecked(n);
    children.setSizeUnchecked(m_children.getSize());
    const TaskInfo* const oldInfos = m_taskInfos.begin();
    const TaskId* const oldChildren = m_children.begin();
    TaskId* const newChildren = children.begin();
    int numChildren = 0;
    for (int k = 0; k < n; k++)
    {
        const TaskInfo& src = oldInfos[oldIdOfNewId[k]];
        TaskInfo& dst = infos.begin()[k];
        dst = src;
        // The copied start refers to the old child array. Lists are laid down again in new task
        // order, so it has to be replaced; the parent and child counts do not depend on numbering
        // and stay.
        dst.m_firstChild = numChildren;
        for (int c = 0; c < src.m_numChildren; c++)
        {
            const int oldChild = oldChildren[src.m_firstChild + c].valueUnchecked();
            newChildren[numChildren++] = TaskId(zvUint16(newIdOfOldId[oldChild]));
        }
    }
    m_taskInfos.swap(infos);
    m_children.swap(children);
    infos.clearAndDeallocate();
    children.clearAndDeallocate();
    return ZV_SUCCESS;
}

// A task leaves the ring once, for all its instances together. Task 5 with multiplicity 3 comes
// back as 0x00030005, and finishTask must then be called three times for it.
zvUint32 zvTaskScheduler::getNextTask()
{
    if (m_numAvailable == 0)
    {
        return NO_TASK;
    }
    // Under the task queue's lock: the ring holds only ids init checked, and
    // its head stays inside it, so the checked accessors are left out.
    TaskId id = m_availableTasks.begin()[m_availableHead];
    m_availableHead = ringIndex(m_availableHead + 1);
    m_numAvailable--;
    return zvUint32(id.valueUnchecked()) | (zvUint32(m_taskInfos.begin()[id.valueUnchecked()].m_multiplicity) << 16);
}

int zvTaskScheduler::finishTask(TaskId taskId)
{
    if (!taskId.isValid() || taskId.valueUnchecked() >= m_taskInfos.getSize())
    {
        ZV_ASSERT(0xF03465FC, false, "m_value != (TYPE)INVALID_VALUE");
        return 0;
    }
    TaskInfo* const infos = m_taskInfos.begin();
    TaskInfo& t = infos[taskId.valueUnchecked()];
    // Only the last instance goes on to release children. With multiplicity 3 the first two calls
    // lower it to 1 and the third passes.
    if (t.m_multiplicity >= 2)
    {
        t.m_multiplicity--;
        return 0;
    }
    // At zero no child can still be waiting, so the release loop is skipped.
    if (--m_numUnfinishedTasks == 0)
    {
        return 1;
    }
    // The children are ids init checked.
    const TaskId* const children = m_children.begin() + t.m_firstChild;
    for (int c = 0; c < t.m_numChildren; c++)
    {
        TaskId child = children[c];
        TaskInfo& ci = infos[child.valueUnchecked()];
        if (--ci.m_numUnfinishedParents == 0)
        {
            appendAvailable(child, 0x304EA150);
        }
    }
    return 0;
}

zvTask* zvTaskScheduler::getTask(TaskId taskId) const
{
    return getLayout().getTask(taskId);
}

zvTask* zvTaskScheduler::Layout::getTask(TaskId taskId) const
{
    if (!taskId.isValid() || taskId.valueUnchecked() >= m_numTasks)
    {
        ZV_ASSERT(0xF03465FC, false, "m_value != (TYPE)INVALID_VALUE");
        return ZV_NULL;
    }
    return m_infos[taskId.valueUnchecked()].m_task;
}

// Only a hint that changes no state. It reads the task's child list to find the parent counters
// that finishTask will lower, so that they are likely in the cache by then.
void zvTaskScheduler::Layout::prefetchFinish(TaskId taskId) const
{
    // Up to a few children: a wide fan-out would spend more on the look-ups
    // than the lock saves.
    constexpr int MAX_CHILDREN = 4;
    const int id = taskId.valueUnchecked();
    if (id >= m_numTasks)
    {
        return;
    }
    const TaskInfo& t = m_infos[id];
    const int n = zvMin2(int(t.m_numChildren), MAX_CHILDREN);
    for (int c = 0; c < n; c++)
    {
        zvPrefetchForWrite(&m_infos[m_children[t.m_firstChild + c].valueUnchecked()].m_numUnfinishedParents);
    }
}

void zvTaskScheduler::prefetchRing() const
{
    // An empty ring has no slot whose address could be formed.
    const int capacity = m_availableTasks.getSize();
    if (capacity > 0)
    {
        zvPrefetchForWrite(m_availableTasks.begin() + ringIndex(m_availableHead + m_numAvailable));
    }
}

// Fills in the task pointer of a record that was set up with null. It has to happen while a parent
// is still unfinished, since afterwards the id may be fetched at once; a task without parents is
// available from init on and cannot be filled in this way.
void zvTaskScheduler::activateTask(TaskId taskId, zvTask* task)
{
    if (!taskId.isValid() || taskId.valueUnchecked() >= m_taskInfos.getSize())
    {
        ZV_ASSERT(0xF03465FC, false, "m_value != (TYPE)INVALID_VALUE");
        return;
    }
    TaskInfo& t = m_taskInfos[taskId.valueUnchecked()];
    ZV_ASSERT(0x35C2460A, t.m_task == ZV_NULL, "Task is already active");
    ZV_ASSERT(0x4746BB19, t.m_numUnfinishedParents != 0, "Cannot activate a task that has already been made available");
    t.m_task = task;
}
