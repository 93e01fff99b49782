#pragma once

// Base of the AI tasks: a task that may tell a requester-owned counter when
// it has finished, so that one counter shows how many tasks of a batch ran.

#include <Common/Base/Thread/Task/zvTask.h>

class zvaiDefaultTask : public zvTask
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiDefaultTask)

    /// The kind of work; stored for the requester, read by nothing here.
    enum SpuType : zvUint8
    {
        SPU_TYPE_NONE = 0,
        SPU_TYPE_DEFAULT = 1,
        SPU_TYPE_BEHAVIOR = 2
    };

    /// counter may be null; it must outlive every process of the task.
    explicit zvaiDefaultTask(zvUint32* counter = ZV_NULL, SpuType spuType = SPU_TYPE_DEFAULT)
        : m_sharedCounter(counter), m_spuType(spuType)
    {
    }

    /// Adds one to the shared counter (atomically) when there is one.
    void incrementCounter();

    zvUint32* m_sharedCounter;
    zvUint8 m_spuType;
};
