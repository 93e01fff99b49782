#pragma once

// Base of every task the task queue runs.

#include <Common/Base/Object/zvReferencedObject.h>

enum zvTaskType
{
    ZV_TASK_TYPE_UNKNOWN = 0
};

class zvTask : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTask)

    /// Runs the task on the calling thread.
    virtual void process() = 0;
    virtual zvTaskType getType() const { return ZV_TASK_TYPE_UNKNOWN; }
    /// Writes "Unnamed" into name (and the empty text into detail when given).
    virtual void getName(char* name, int nameSize, char* detail = ZV_NULL, int detailSize = 0) const;
};
