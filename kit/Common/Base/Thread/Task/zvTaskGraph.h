#pragma once

// Tasks plus pairs of tasks of which the first must finish before the
// second starts. Built by the users of the task queue.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/Task/zvTask.h>
#include <Common/Base/Types/zvHandle.h>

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

    zvTaskGraph() = default;
    /// Copies would release the held references twice.
    zvTaskGraph(const zvTaskGraph&) = delete;
    zvTaskGraph& operator=(const zvTaskGraph&) = delete;
    ~zvTaskGraph()
    {
        for (int i = 0; i < m_heldTasks.getSize(); i++)
        {
            m_heldTasks[i]->removeReference();
        }
    }

    /// Keeps a plain pointer: the caller keeps the task alive while the graph runs.
    TaskId addTask(zvTask* task, int multiplicity = 1)
    {
        TaskInfo info = {task, multiplicity};
        m_tasks.pushBack(info);
        return TaskId(zvUint16(m_tasks.getSize() - 1));
    }

    /// Holds a reference to the task until the graph is destroyed. The invalid id, after a report,
    /// when the graph holds 0xFFFF tasks already.
    TaskId addReferencedTask(zvTask* task, int multiplicity = 1)
    {
        if (m_tasks.getSize() >= 0xFFFF)
        {
            ZV_ASSERT(0x5F0A3C21, false, "Graph is full");
            return TaskId();
        }
        if (task)
        {
            task->addReference();
            m_heldTasks.pushBack(task);
        }
        return addTask(task, multiplicity);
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
    /// The tasks added with a reference, released with the graph.
    zvArray<zvTask*> m_heldTasks;
};
