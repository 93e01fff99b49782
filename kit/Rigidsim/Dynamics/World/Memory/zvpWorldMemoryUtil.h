#pragma once

// What the world does with its memory watchdog around a step: free memory
// before the step, make the largest island's solver buffer fit before
// integration, and recover after a step that ran out of memory.

class zvpWorld;

namespace zvpWorldMemoryUtil
{
    /// Lets the world's watchdog free memory for the coming step; nothing without a watchdog.
    void watchDogCheck(zvpWorld* world);
    /// Splits loose islands and lets the watchdog shrink the largest one until its solver buffer fits,
    /// or until a pass changes nothing; the world's minimum island size is restored afterwards.
    void checkMemoryForIntegration(zvpWorld* world);
    /// Frees memory and resumes the failed step, at most 10 times.
    void recoverFromStepFailure(zvpWorld* world);
    /// Runs the phases a failed step still owes: collide and advance time, or advance time alone.
    void resumeStep(zvpWorld* world);
    /// Points the simulations' memory hooks here.
    void installHooks();
} // namespace zvpWorldMemoryUtil
