#pragma once

// The head-room rays of one walkable triangle's new triangles against the
// cutting geometry near it. Generation keeps one for the whole run so that the
// raycaster and the arrays grow to the largest face once and are reused after.

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>

class zvaiCuttingGeometryRaycaster
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiCuttingGeometryRaycaster)

    zvaiCuttingGeometryRaycaster();
    ~zvaiCuttingGeometryRaycaster();
    zvaiCuttingGeometryRaycaster(const zvaiCuttingGeometryRaycaster&) = delete;
    zvaiCuttingGeometryRaycaster& operator=(const zvaiCuttingGeometryRaycaster&) = delete;

    /// The raycaster without geometry, filter or ignored face, every array empty with its storage kept.
    void reset();

    zvaiEdgeGeometryRaycaster m_raycaster;
    zvaiPositionHitFilter m_filter;
    /// Both box lists end in the sweep's padding boxes.
    zvArray<zv1AxisSweep::AabbInt> m_faceAabbs;
    zvArray<zv1AxisSweep::AabbInt> m_rayAabbs;
    zvArray<zvVector4f> m_rayStarts;
    zvArray<zvVector4f> m_rayEnds;
    /// Sort scratch shared by both box lists.
    zvArray<zv1AxisSweep::AabbInt> m_sortedAabbs;
    zvArray<zvRadixSort::SortData32> m_sortKeys;
};
