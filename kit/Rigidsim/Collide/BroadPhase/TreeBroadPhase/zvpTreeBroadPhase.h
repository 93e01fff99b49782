#pragma once

// The world's tree broadphase: five dynamic AABB trees of 32-byte nodes with
// 16-bit links, half the node memory of the 32-bit tree broadphase, whose
// operations it shares. Groups (trees) as there: 1 phantoms and borders,
// 2 fixed and keyframed bodies (and unknown handle types), 3 moving bodies,
// 4 user objects; 0 stays empty. A tree holds at most 0x7FFF leaves and a
// table at most 0xFFFF records (a leaf's data word is 16 bits): an add
// beyond is refused with a report and the handle's id set to 0.

#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBase.h>

class alignas(16) zvpTreeBroadPhase : public zvpTreeBroadPhaseBase<zvcdDynamicTree::DefaultTree32Storage>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTreeBroadPhase)

    typedef zvpTreeBroadPhaseBase<zvcdDynamicTree::DefaultTree32Storage> Base;

    enum Group
    {
        GROUP_UNUSED = 0,
        GROUP_PHANTOMS = 1,
        GROUP_FIXED = 2,
        GROUP_DYNAMIC = 3,
        GROUP_USER_OBJECTS = 4
    };

    /// Bit g selects group g in the query masks.
    enum GroupsMasks
    {
        GROUPS_PHANTOMS = 1 << GROUP_PHANTOMS,
        GROUPS_FIXED = 1 << GROUP_FIXED,
        GROUPS_DYNAMIC = 1 << GROUP_DYNAMIC,
        GROUPS_USER_OBJECTS = 1 << GROUP_USER_OBJECTS,
        GROUPS_ALL = GROUPS_PHANTOMS | GROUPS_FIXED | GROUPS_DYNAMIC | GROUPS_USER_OBJECTS
    };

    /// The capabilities it answers for itself: all three the base defines.
    static constexpr zvUint32 CAPABILITIES = 7;

    explicit zvpTreeBroadPhase(zvpBroadPhase* childBroadPhase = ZV_NULL)
        : Base(childBroadPhase, BROADPHASE_TREE_16BIT, CAPABILITIES)
    {
    }

    BroadPhaseType getType() const override { return BROADPHASE_TREE_16BIT; }

    // Tuning, by this broadphase's names.

    /// Growth of re-inserted boxes of groups 1 and 2 and of refreshed moving bodies, > 0.
    ZV_FORCE_INLINE void setAabbMargin(zvReal margin) { setMargin(margin); }
    /// Share of each group's leaves re-inserted per step, 0 to 1 (0 turns it off).
    ZV_FORCE_INLINE void setOptimizationFraction(zvReal fraction) { setOptimizeFraction(fraction); }
    /// Moving bodies' leaves are swept along velocity x step time x this.
    ZV_FORCE_INLINE void setVelocityMultiplier(zvReal multiplier) { setPredictionFactor(multiplier); }
    /// Layout-sorting walks per group and step; 24 bits.
    ZV_FORCE_INLINE void setNumSortingPasses(zvUint32 passes) { setNumReorderSteps(passes); }
    ZV_FORCE_INLINE zvVector4f getAabbMargin() const { return getMargin(); }
    ZV_FORCE_INLINE zvVector4f getOptimizationFraction() const { return getOptimizeFraction(); }
    ZV_FORCE_INLINE zvVector4f getVelocityMultiplier() const { return getPredictionFactor(); }
    ZV_FORCE_INLINE zvUint32 getNumSortingPasses() const { return getNumReorderSteps(); }

    /// Per-step maintenance after a world step of deltaTime seconds.
    ZV_FORCE_INLINE void stepUpdate(zvReal deltaTime) { step(deltaTime); }
    ZV_FORCE_INLINE void optimizeIncremental(zvReal fraction, int numSortingPasses)
    {
        optimize(fraction, numSortingPasses);
    }

    /// Bytes of the object, the node slots of the five trees and both tables.
    int getStorageSize() const;

    /// Appends the handle of every object of the groups in mask inside or straddling the planes.
    ZV_FORCE_INLINE void queryConvexVolume(const zvVector4f* planes, int numPlanes,
                                           zvArray<zvpBroadPhaseHandle*>& handlesOut, int groupsMask) const
    {
        queryTreesMasked(planes, numPlanes, handlesOut, groupsMask);
    }
    /// queryConvexVolume into an emptied array, nearest first along direction.
    ZV_FORCE_INLINE void queryConvexVolumeSorted(const zvVector4f& direction, const zvVector4f* planes, int numPlanes,
                                                 zvArray<zvpBroadPhaseHandle*>& handlesOut, int groupsMask) const
    {
        queryTreesMaskedSorted(direction, planes, numPlanes, handlesOut, groupsMask);
    }
};

extern template class zvpTreeBroadPhaseBase<zvcdDynamicTree::DefaultTree32Storage>;

static_assert(sizeof(zvpTreeBroadPhase) == sizeof(zvpTreeBroadPhase::Base),
              "the base records the object size it is freed with");
static_assert(sizeof(zvpTreeBroadPhase::Tree) == 40, "32-byte-node storage, then the pass counter (64-bit)");

/// Creation function: a tree broadphase over the child (null: standalone).
zvpBroadPhase* zvpTreeBroadPhase_create(zvpBroadPhase* childBroadPhase);
/// Request function of the "zvpTreeBroadPhase" component: fills the creation
/// slot (zvpBroadPhase::s_createTreeBroadPhaseFunction) and the world's
/// 16-bit per-step slot.
void zvpTreeBroadPhase_register();
/// The per-step function: stepUpdate on a 16-bit tree broadphase; any other
/// broadphase is reported and left alone.
void zvpTreeBroadPhase_stepUpdateFunction(zvpBroadPhase* broadPhase, zvReal deltaTime);
/// Links the "zvpTreeBroadPhase" optional component into the program and
/// returns it. Static libraries drop unreferenced objects, so programs call
/// this before their features run.
zvOptionalComponent& zvpTreeBroadPhase_registerComponent();
