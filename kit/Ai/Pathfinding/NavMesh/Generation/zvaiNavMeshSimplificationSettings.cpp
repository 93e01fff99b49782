/*
 * Sets the defaults of the two nav-mesh simplification records and copies them deeply. Both copy
 * constructors hand over to assign, so each record has a single list of fields to copy. The outer
 * assign copies its own numbers, then calls the nested record's assign for the user vertices, then
 * copies the snapshot file name. Memory can run out for the vertices and for the name, and both
 * cases come back through the result.
 */
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshSimplificationSettings.h>

#include <cstring>

// These values are repeated in s_extraDefaults of the reflection source, so a change here needs
// the same change there. The area fraction of 0.000125 amounts to one vertex per 8000 units of
// area, and the vertex fraction of 0.025 to one per 40 triangles.
zvaiNavMeshSimplificationExtraVertexSettings::zvaiNavMeshSimplificationExtraVertexSettings()
    : m_vertexSelectionMethod(PROPORTIONAL_TO_AREA), m_vertexFraction(0.025f), m_areaFraction(0.000125f),
      m_minPartitionArea(1000.0f), m_numSmoothingIterations(20), m_iterationDamping(0.05f),
      m_addVerticesOnBoundaryEdges(true), m_addVerticesOnPartitionBorders(true), m_boundaryEdgeSplitLength(50.0f),
      m_partitionBordersSplitLength(50.0f), m_userVertexOnBoundaryTolerance(0.001f)
{
}

zvaiNavMeshSimplificationExtraVertexSettings::zvaiNavMeshSimplificationExtraVertexSettings(
    const zvaiNavMeshSimplificationExtraVertexSettings& other)
{
    assign(other);
}

zvResult zvaiNavMeshSimplificationExtraVertexSettings::assign(const zvaiNavMeshSimplificationExtraVertexSettings& other)
{
    // Copying a record onto itself has nothing to do, and leaving early keeps the vertex array
    // untouched.
    if (this == &other)
    {
        return ZV_SUCCESS;
    }
    const int n = other.m_userVertices.getSize();
    // Storage is replaced only when it is too small. With room for 8 and 5 incoming vertices the
    // old block is reused; with room for 4 a new block of exactly 5 is taken.
    if (m_userVertices.getCapacity() < n)
    {
        zvArray<zvVector4f> grown;
        if (grown.reserveExactly(n).isFailure())
        {
            return ZV_FAILURE;
        }
        // After the swap, grown holds the old block and releases it at the end of this scope. No
        // field has been written before this point, which is what lets the failure return above
        // leave the record unchanged.
        m_userVertices.swap(grown);
    }
    m_vertexSelectionMethod = other.m_vertexSelectionMethod;
    m_vertexFraction = other.m_vertexFraction;
    m_areaFraction = other.m_areaFraction;
    m_minPartitionArea = other.m_minPartitionArea;
    m_numSmoothingIterations = other.m_numSmoothingIterations;
    m_iterationDamping = other.m_iterationDamping;
    m_addVerticesOnBoundaryEdges = other.m_addVerticesOnBoundaryEdges;
    m_addVerticesOnPartitionBorders = other.m_addVerticesOnPartitionBorders;
    m_boundaryEdgeSplitLength = other.m_boundaryEdgeSplitLength;
    m_partitionBordersSplitLength = other.m_partitionBordersSplitLength;
    m_userVertexOnBoundaryTolerance = other.m_userVertexOnBoundaryTolerance;
    // The capacity is at least n by now, so this only sets the count and needs no allocation.
    m_userVertices.setSize(n);
    // With no vertices begin() may have no storage behind it, so the copy is skipped.
    if (n > 0)
    {
        std::memmove(m_userVertices.begin(), other.m_userVertices.begin(), sizeof(zvVector4f) * std::size_t(n));
    }
    return ZV_SUCCESS;
}

// s_settingsDefaults in the reflection source repeats these numbers and must stay equal to them.
// The planarity threshold of 0.99 is a cosine, so by default faces merge up to about 8 degrees
// apart.
zvaiNavMeshSimplificationSettings::zvaiNavMeshSimplificationSettings()
    : m_maxBorderSimplifyArea(1.5f), m_maxConcaveBorderSimplifyArea(0.15f), m_minCorridorWidth(0.4f),
      m_maxCorridorWidth(0.6f), m_holeReplacementArea(1.0f), m_aabbReplacementAreaFraction(1.2f),
      m_maxLoopShrinkFraction(0.75f), m_maxBorderHeightError(1.5f), m_maxBorderDistanceError(2.0f),
      m_maxPartitionSize(40000), m_useHeightPartitioning(false), m_maxPartitionHeightError(100.0f),
      m_useConservativeHeightPartitioning(false), m_hertelMehlhornHeightError(0.01f), m_cosPlanarityThreshold(0.99f),
      m_nonconvexityThreshold(0.1f), m_boundaryEdgeFilterThreshold(0.01f), m_maxSharedVertexHorizontalError(1.0f),
      m_maxSharedVertexVerticalError(1.0f), m_maxBoundaryVertexHorizontalError(1.0f),
      m_maxBoundaryVertexVerticalError(1.0f), m_mergeLongestEdgesFirst(true), m_saveInputSnapshot(false)
{
}

zvaiNavMeshSimplificationSettings::zvaiNavMeshSimplificationSettings(const zvaiNavMeshSimplificationSettings& other)
{
    assign(other);
}

zvResult zvaiNavMeshSimplificationSettings::assign(const zvaiNavMeshSimplificationSettings& other)
{
    if (this == &other)
    {
        return ZV_SUCCESS;
    }
    m_maxBorderSimplifyArea = other.m_maxBorderSimplifyArea;
    m_maxConcaveBorderSimplifyArea = other.m_maxConcaveBorderSimplifyArea;
    m_minCorridorWidth = other.m_minCorridorWidth;
    m_maxCorridorWidth = other.m_maxCorridorWidth;
    m_holeReplacementArea = other.m_holeReplacementArea;
    m_aabbReplacementAreaFraction = other.m_aabbReplacementAreaFraction;
    m_maxLoopShrinkFraction = other.m_maxLoopShrinkFraction;
    m_maxBorderHeightError = other.m_maxBorderHeightError;
    m_maxBorderDistanceError = other.m_maxBorderDistanceError;
    m_maxPartitionSize = other.m_maxPartitionSize;
    m_useHeightPartitioning = other.m_useHeightPartitioning;
    m_maxPartitionHeightError = other.m_maxPartitionHeightError;
    m_useConservativeHeightPartitioning = other.m_useConservativeHeightPartitioning;
    m_hertelMehlhornHeightError = other.m_hertelMehlhornHeightError;
    m_cosPlanarityThreshold = other.m_cosPlanarityThreshold;
    m_nonconvexityThreshold = other.m_nonconvexityThreshold;
    m_boundaryEdgeFilterThreshold = other.m_boundaryEdgeFilterThreshold;
    m_maxSharedVertexHorizontalError = other.m_maxSharedVertexHorizontalError;
    m_maxSharedVertexVerticalError = other.m_maxSharedVertexVerticalError;
    m_maxBoundaryVertexHorizontalError = other.m_maxBoundaryVertexHorizontalError;
    m_maxBoundaryVertexVerticalError = other.m_maxBoundaryVertexVerticalError;
    m_mergeLongestEdgesFirst = other.m_mergeLongestEdgesFirst;
    // The result is kept rather than returned at once, so that the snapshot fields below are still
    // copied when the vertices could not be.
    const zvResult extra = m_extraVertexSettings.assign(other.m_extraVertexSettings);
    m_saveInputSnapshot = other.m_saveInputSnapshot;
    // The handle's own assignment always makes an owned copy; a refused copy leaves it empty.
    m_snapshotFilename = other.m_snapshotFilename;
    // A refused copy is empty, so its length differs from that of a non-empty source. An empty
    // source gives 0 on both sides and counts as success.
    if (m_snapshotFilename.getLength() != other.m_snapshotFilename.getLength())
    {
        return ZV_FAILURE;
    }
    return extra;
}
