#pragma once

// What the world does with its memory watchdog around a step: free memory
// before the step, and recover after a step that ran out of memory.

class zvpWorld;

namespace zvpWorldMemoryUtil
{
    /// Lets the world's watchdog free memory for the coming step; nothing without a watchdog.
    void watchDogCheck(zvpWorld* world);
} // namespace zvpWorldMemoryUtil
