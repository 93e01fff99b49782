#pragma once

// The tree broadphase over 48-byte nodes with 32-bit links.

#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBase.h>

class alignas(16) zvpTreeBroadPhase32 : public zvpTreeBroadPhaseBase<zvcdDynamicTree::DefaultTree48Storage>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTreeBroadPhase32)

    explicit zvpTreeBroadPhase32(zvpBroadPhase* childBroadPhase = ZV_NULL)
        : zvpTreeBroadPhaseBase(childBroadPhase, BROADPHASE_TREE_32BIT, 0)
    {
    }

    BroadPhaseType getType() const override { return BROADPHASE_TREE_32BIT; }
};

extern template class zvpTreeBroadPhaseBase<zvcdDynamicTree::DefaultTree48Storage>;

static_assert(sizeof(zvpTreeBroadPhase32) == sizeof(zvpTreeBroadPhaseBase<zvcdDynamicTree::DefaultTree48Storage>),
              "the base records the object size it is freed with");
static_assert(sizeof(zvpTreeBroadPhase32::Tree) == 40, "48-byte-node storage, then the reorder cursor (64-bit)");

/// Creation function: a tree broadphase over the child (null: standalone).
zvpBroadPhase* zvpTreeBroadPhase32_create(zvpBroadPhase* childBroadPhase);
/// Request function of the "zvpTreeBroadPhase32" component: fills the world's per-step hook slot.
void zvpTreeBroadPhase32_register();
/// The per-step hook: zvpTreeBroadPhase32::step on a 32-bit tree broadphase.
void zvpTreeBroadPhase32_stepHook(zvpBroadPhase* broadPhase, zvReal deltaTime);
/// Links the "zvpTreeBroadPhase32" optional component into the program and
/// returns it. Static libraries drop unreferenced objects, so programs call
/// this before their features run.
zvOptionalComponent& zvpTreeBroadPhase32_registerComponent();
