/*
 * Passes the call made after a simulation step to the hook matching the broadphase's type, and
 * creates tree broadphases through a slot held by zvpBroadPhase. Nothing here fills the function
 * pointers, so each use asserts first and then tests the pointer again, which keeps an empty slot
 * from being called where asserts do not stop the program.
 */
#include <Rigidsim/Internal/BroadPhase/zvpWorldBroadPhaseHooks.h>

#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Common/Base/System/Error/zvError.h>

// Null is a constant initialiser, so a hook stored by another file's static constructor is not
// overwritten later.
zvpWorldBroadPhaseHooks::StepHookFunc zvpWorldBroadPhaseHooks::s_treeBroadPhase32StepHook = ZV_NULL;
zvpWorldBroadPhaseHooks::StepHookFunc zvpWorldBroadPhaseHooks::s_treeBroadPhaseStepHook = ZV_NULL;

void zvpWorldBroadPhaseHooks::afterStep(zvpBroadPhase* broadPhase, zvReal deltaTime)
{
    if (broadPhase == ZV_NULL)
    {
        return;
    }
    if (broadPhase->getType() == zvpBroadPhase::BROADPHASE_TREE_32BIT)
    {
        ZV_ASSERT(0x3A6E4912, s_treeBroadPhase32StepHook != ZV_NULL, "zvpTreeBroadPhase32 is not registered");
        if (s_treeBroadPhase32StepHook != ZV_NULL)
        {
            s_treeBroadPhase32StepHook(broadPhase, deltaTime);
        }
    }
    else if (broadPhase->getType() == zvpBroadPhase::BROADPHASE_TREE_16BIT)
    {
        ZV_ASSERT(0x3A6E4912, s_treeBroadPhaseStepHook != ZV_NULL, "zvpTreeBroadPhase is not registered");
        if (s_treeBroadPhaseStepHook != ZV_NULL)
        {
            s_treeBroadPhaseStepHook(broadPhase, deltaTime);
        }
    }
}

zvpBroadPhase* zvpWorldBroadPhaseHooks::createTreeBroadPhase(zvpBroadPhase* childBroadPhase)
{
    ZV_ASSERT(0x1e490a17, zvpBroadPhase::s_createTreeBroadPhaseFunction != ZV_NULL,
              "zvpTreeBroadPhase is not registered");
    if (zvpBroadPhase::s_createTreeBroadPhaseFunction == ZV_NULL)
    {
        return ZV_NULL;
    }
    return zvpBroadPhase::s_createTreeBroadPhaseFunction(childBroadPhase);
}
