#pragma once

// A face penalty from the crossed face's user data and per-category cost
// multipliers of volume cells.

#include <Ai/Pathfinding/Astar/CostModifier/zvaiAstarCostModifier.h>
#include <Common/Base/Math/Types/zvHalf.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiDefaultAstarCostModifier : public zvaiAstarCostModifier
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiDefaultAstarCostModifier)

    enum
    {
        NAV_VOLUME_LOOKUP_TABLE_SIZE = 32
    };

    zvaiDefaultAstarCostModifier();
    /// A loaded modifier: every member keeps its loaded bytes.
    explicit zvaiDefaultAstarCostModifier(zvFinishFlag) {}

    /// A category outside 0..31 is reported and ignored.
    void setCostMultiplier(int category, zvReal value);
    /// 1.0 for categories outside the table.
    zvReal getCostMultiplier(zvInt32 category) const;

    zvSimdReal getModifiedVolumeCost(const VolumeCostModifierContext& context) const override;
    zvSimdReal getModifiedNavMeshCost(const NavMeshCostModifierContext& context) const override;

    zvReal m_maxCostPenalty;
    zvHalf m_costMultiplierLookupTable[NAV_VOLUME_LOOKUP_TABLE_SIZE];
};
