#pragma once

// Wrappers that the nearest-feature search puts around the caller's own
// filter and modifier: a radius limit around the start, and a callback told
// of each face the search first steps into. Each wrapper serves one search.

#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Common/Base/Container/PointerMap/zvMap.h>

class FaceCallbackEdgeFilterWrapper : public zvaiAstarEdgeFilter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(FaceCallbackEdgeFilterWrapper)

    FaceCallbackEdgeFilterWrapper(const zvaiAstarEdgeFilter* filter, bool projected, const zvVector4f& center,
                                  const zvVector4f& up, zvReal radius);

    /// Refuses what the caller's filter refuses and edges wholly beyond the radius.
    bool isEnabledNavMeshEdge(const NavMeshEdgeFilterContext& context) const override;

    const zvaiAstarEdgeFilter* m_filter;
    bool m_projected;
    zvVector4f m_center;
    zvVector4f m_up;
    zvSimdReal m_radius;
};

class FaceCallbackCostModifierWrapper : public zvaiAstarCostModifier
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(FaceCallbackCostModifierWrapper)

    FaceCallbackCostModifierWrapper(const zvaiAstarCostModifier* modifier,
                                    zvaiPathfindingUtil::NearestFeatureCallback* callback);

    /// Tells the callback of a face it has not seen yet, then costs the step as the
    /// caller's modifier does (or leaves the plain cost).
    zvSimdReal getModifiedNavMeshCost(const NavMeshCostModifierContext& context) const override;

    const zvaiAstarCostModifier* m_modifier;
    zvaiPathfindingUtil::NearestFeatureCallback* m_callback;
    // The search hands the modifier out as const; what it remembers is per search.
    mutable zvMap<zvUint32, zvUint32> m_visitedFaces;
    /// Set once the callback answers false; the search then ends.
    mutable bool m_stop;
};
