/*
 * Ties the tree broadphase over 48-byte nodes to the program and instantiates its base template.
 * Registering the component stores its address, and its request callback puts the step function
 * into the world's hook slot. From then on the hook forwards each call to a shared step template,
 * along with the expected type and the stored component pointer.
 */
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase32.h>

#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBase.inl>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBaseMaintenance.inl>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBaseObjects.inl>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBaseQueries.inl>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBaseUpdate.inl>

#include <Rigidsim/Internal/BroadPhase/zvpWorldBroadPhaseHooks.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

// ---------------------------------------------------------------------------
// Registration

static zvOptionalComponent* s_treeComponent = ZV_NULL;

zvpBroadPhase* zvpTreeBroadPhase32_create(zvpBroadPhase* childBroadPhase)
{
    zvMemoryAllocator::checkObjectSize(int(sizeof(zvpTreeBroadPhase32)));
    return new zvpTreeBroadPhase32(childBroadPhase);
}

void zvpTreeBroadPhase32_register()
{
    zvpWorldBroadPhaseHooks::s_treeBroadPhase32StepHook = &zvpTreeBroadPhase32_stepHook;
}

void zvpTreeBroadPhase32_stepHook(zvpBroadPhase* broadPhase, zvReal deltaTime)
{
    // The pointer is read at each call, so it is null if the hook slot was filled directly,
    // without registering the component.
    zvpStepTreeBroadPhase<zvpTreeBroadPhase32>(broadPhase, deltaTime, zvpBroadPhase::BROADPHASE_TREE_32BIT,
                                               "broadPhase->getType() == zvpBroadPhase::BROADPHASE_TREE_32BIT",
                                               s_treeComponent);
}

static void zvpTreeBroadPhase32_request(zvOptionalComponent*)
{
    zvpTreeBroadPhase32_register();
}

zvOptionalComponent& zvpTreeBroadPhase32_registerComponent()
{
    // Built on the first call only; repeated calls store and return the same object.
    static zvOptionalComponent component("zvpTreeBroadPhase32", &zvpTreeBroadPhase32_request);
    s_treeComponent = &component;
    return component;
}

// Pairs with the extern template declaration in the header; the .inl bodies must be included above
// this point.
template class zvpTreeBroadPhaseBase<zvcdDynamicTree::DefaultTree48Storage>;
