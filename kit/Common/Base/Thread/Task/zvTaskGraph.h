#pragma once

// Tasks plus pairs of tasks of which the first must finish before the
// second starts. Built by the users of the task queue.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Types/zvHandle.h>

class zvTask;

struct zvTaskGraph
{
    struct TaskIdDiscriminant;
    /// 0xFFFF is invalid, so a graph holds at most 0xFFFF tasks.
    typedef zvHandle<zvUint16, 0xFFFF, TaskIdDiscriminant> TaskId;

    struct TaskInfo
    {
        /// May be null: the slot can be activated later or runs nothing.
        zvTask* m_task;
        /// Times the task is handed out, 1 to 255.
        int m_multiplicity;
    };

    struct Dependency
    {
        TaskId m_parentId;
        TaskId m_childId;
    };

    TaskId addTask(zvTask* task, int multiplicity = 1)
    {
        TaskInfo info = {task, multiplicity};
        m_tasks.pushBack(info);
        return TaskId(zvUint16(m_tasks.getSize() - 1));
    }

    /// child starts only after parent has finished.
    void addDependency(TaskId parent, TaskId child)
    {
        Dependency d = {parent, child};
        m_dependencies.pushBack(d);
    }

    ZV_FORCE_INLINE int getNumTasks() const { return m_tasks.getSize(); }

    zvArray<TaskInfo> m_tasks;
    zvArray<Dependency> m_dependencies;
};
