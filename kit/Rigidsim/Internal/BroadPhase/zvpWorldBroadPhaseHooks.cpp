#include <Rigidsim/Internal/BroadPhase/zvpWorldBroadPhaseHooks.h>

#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Common/Base/System/Error/zvError.h>

zvpWorldBroadPhaseHooks::StepHookFunc zvpWorldBroadPhaseHooks::s_treeBroadPhase32StepHook = ZV_NULL;

void zvpWorldBroadPhaseHooks::afterStep(zvpBroadPhase* broadPhase, zvReal deltaTime)
{
    if (broadPhase == ZV_NULL || broadPhase->getType() != zvpBroadPhase::BROADPHASE_TREE_32BIT)
    {
        return;
    }
    ZV_ASSERT(0x1e490a17, s_treeBroadPhase32StepHook != ZV_NULL, "zvpTreeBroadPhase32 is not registered");
    if (s_treeBroadPhase32StepHook != ZV_NULL)
    {
        s_treeBroadPhase32StepHook(broadPhase, deltaTime);
    }
}
