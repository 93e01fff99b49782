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
    /// Per-step hook of 16-bit tree broadphases; null until "zvpTreeBroadPhase" is requested.
    static StepHookFunc s_treeBroadPhaseStepHook;

    /// After a simulation step: a broadphase of a tree type gets its type's
    /// hook (asserting when the slot is empty); others get nothing.
    static void afterStep(zvpBroadPhase* broadPhase, zvReal deltaTime);

    /// A tree broadphase over the child through zvpBroadPhase's creation
    /// slot; null, reported, when "zvpTreeBroadPhase" was not requested.
    static zvpBroadPhase* createTreeBroadPhase(zvpBroadPhase* childBroadPhase);
};
