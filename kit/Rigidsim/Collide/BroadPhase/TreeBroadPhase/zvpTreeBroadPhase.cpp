/*
 * Instantiates the shared tree broadphase code for 32-byte nodes and exposes it through function
 * pointers. The optional component carries a request callback that fills the creation and per-step
 * slots, so callers need not name the class. Creation and stepping both read the recorded
 * component pointer, which stays null until the component is registered.
 */
#include <Rigidsim/Collide/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase.h>

#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBase.inl>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBaseMaintenance.inl>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBaseObjects.inl>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBaseQueries.inl>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBaseUpdate.inl>

#include <Rigidsim/Internal/BroadPhase/zvpWorldBroadPhaseHooks.h>

// The header declares this instantiation extern, so the member bodies from the .inl includes above
// must be visible here.
template class zvpTreeBroadPhaseBase<zvcdDynamicTree::DefaultTree32Storage>;

int zvpTreeBroadPhase::getStorageSize() const
{
    int bytes = int(sizeof(zvpTreeBroadPhase));
    // Counts array sizes, not reserved capacity: 100 node slots add 3200 bytes.
    for (const Tree& t : m_trees)
    {
        bytes += t.m_nodes.getSize() * int(sizeof(Tree::Node));
    }
    return bytes + (m_handles[0].getSize() + m_handles[1].getSize()) * int(sizeof(Handle));
}

// ---------------------------------------------------------------------------
// Registration

static zvOptionalComponent* s_treeComponent = ZV_NULL;

zvpBroadPhase* zvpTreeBroadPhase_create(zvpBroadPhase* childBroadPhase)
{
    // Null if the slots were filled without registering the component; creation still works then.
    if (s_treeComponent != ZV_NULL)
    {
        s_treeComponent->setUsed();
    }
    zvMemoryAllocator::checkObjectSize(int(sizeof(zvpTreeBroadPhase)));
    return new zvpTreeBroadPhase(childBroadPhase);
}

void zvpTreeBroadPhase_register()
{
    zvpBroadPhase::s_createTreeBroadPhaseFunction = &zvpTreeBroadPhase_create;
    zvpWorldBroadPhaseHooks::s_treeBroadPhaseStepHook = &zvpTreeBroadPhase_stepUpdateFunction;
}

void zvpTreeBroadPhase_stepUpdateFunction(zvpBroadPhase* broadPhase, zvReal deltaTime)
{
    zvpStepTreeBroadPhase<zvpTreeBroadPhase>(broadPhase, deltaTime, zvpBroadPhase::BROADPHASE_TREE_16BIT,
                                             "broadPhase->getType() == zvpBroadPhase::BROADPHASE_TREE_16BIT",
                                             s_treeComponent);
}

static void zvpTreeBroadPhase_request(zvOptionalComponent*)
{
    zvpTreeBroadPhase_register();
}

zvOptionalComponent& zvpTreeBroadPhase_registerComponent()
{
    // Constructed on the first call only, so repeated calls return the same object and the
    // recorded pointer stays valid.
    static zvOptionalComponent component("zvpTreeBroadPhase", &zvpTreeBroadPhase_request);
    s_treeComponent = &component;
    return component;
}
