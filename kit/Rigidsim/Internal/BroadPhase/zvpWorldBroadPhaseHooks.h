#pragma once

// The world's per-step broadphase hook slot, filled when a tree broadphase's
// optional component is requested, and the call the world makes after each
// simulation step.

#include <Common/Base/Types/zvBaseTypes.h>

class zvpBroadPhase;

struct zvpWorldBroadPhaseHooks
{
    typedef void (*StepHookFunc)(zvpBroadPhase* broadPhase, zvReal deltaTime);

    /// Per-step hook of 32-bit tree broadphases; null until "zvpTreeBroadPhase32" is requested.
    static StepHookFunc s_treeBroadPhase32StepHook;

    /// After a simulation step: a broadphase of the 32-bit tree type gets the
    /// hook (asserting when the slot is empty); others get nothing.
    static void afterStep(zvpBroadPhase* broadPhase, zvReal deltaTime);
};
