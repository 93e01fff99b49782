#pragma once

// The tunables of nav-mesh simplification: border and hole simplification,
// partitioning, face merging, vertex merging and the extra vertices scattered
// inside large partitions. One record lives in the generation settings and one
// in each of their override entries; copies are deep.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvClass;
class zvTypeInfo;

struct zvaiNavMeshSimplificationExtraVertexSettings
{
    enum VertexSelectionMethod
    {
        PROPORTIONAL_TO_AREA = 0,
        PROPORTIONAL_TO_VERTICES = 1
    };

    zvaiNavMeshSimplificationExtraVertexSettings();
    explicit zvaiNavMeshSimplificationExtraVertexSettings(zvFinishFlag) {}
    /// A failed allocation leaves the copy without user vertices (reported by the allocator).
    zvaiNavMeshSimplificationExtraVertexSettings(const zvaiNavMeshSimplificationExtraVertexSettings& other);
    /// Failures would go unseen: copy with assign.
    zvaiNavMeshSimplificationExtraVertexSettings&
    operator=(const zvaiNavMeshSimplificationExtraVertexSettings&) = delete;

    /// Copies every member. The new user-vertex storage is taken before the old is let go, so
    /// running out of memory returns ZV_FAILURE and leaves this record as it was.
    zvResult assign(const zvaiNavMeshSimplificationExtraVertexSettings& other);

    /// VertexSelectionMethod.
    zvUint8 m_vertexSelectionMethod;
    /// Share of the triangles of a partition that become extra vertices, [0, 1].
    zvReal m_vertexFraction;
    /// Extra vertices per unit of partition area.
    zvReal m_areaFraction;
    /// Partitions smaller than this get no extra vertices when counting by triangles.
    zvReal m_minPartitionArea;
    zvInt32 m_numSmoothingIterations;
    /// 0 moves a vertex onto its target each pass, 1 leaves it in place.
    zvReal m_iterationDamping;
    zvBool m_addVerticesOnBoundaryEdges;
    zvBool m_addVerticesOnPartitionBorders;
    /// Longest piece of a boundary edge after splitting, > 0.
    zvReal m_boundaryEdgeSplitLength;
    /// Longest piece of a partition-border edge after splitting, > 0.
    zvReal m_partitionBordersSplitLength;
    zvReal m_userVertexOnBoundaryTolerance;
    /// Positions that must appear in the simplified mesh.
    zvArray<zvVector4f> m_userVertices;
};

struct zvaiNavMeshSimplificationSettings
{
    typedef zvaiNavMeshSimplificationExtraVertexSettings ExtraVertexSettings;

    zvaiNavMeshSimplificationSettings();
    /// Loaded in place: every byte is the loader's, the file name included.
    explicit zvaiNavMeshSimplificationSettings(zvFinishFlag flag) : m_extraVertexSettings(flag) {}
    /// A failed allocation leaves the copy without user vertices (reported by the allocator).
    zvaiNavMeshSimplificationSettings(const zvaiNavMeshSimplificationSettings& other);
    /// Failures would go unseen: copy with assign.
    zvaiNavMeshSimplificationSettings& operator=(const zvaiNavMeshSimplificationSettings&) = delete;

    /// Deep copy; ZV_FAILURE when the user vertices could not be copied (the rest is copied).
    zvResult assign(const zvaiNavMeshSimplificationSettings& other);

    zvReal m_maxBorderSimplifyArea;
    zvReal m_maxConcaveBorderSimplifyArea;
    zvReal m_minCorridorWidth;
    zvReal m_maxCorridorWidth;
    zvReal m_holeReplacementArea;
    /// The axis-aligned box replaces a hole when its area is below this multiple of the best rectangle's.
    zvReal m_aabbReplacementAreaFraction;
    /// 1 or more switches convex border simplification off.
    zvReal m_maxLoopShrinkFraction;
    zvReal m_maxBorderHeightError;
    zvReal m_maxBorderDistanceError;
    zvInt32 m_maxPartitionSize;
    zvBool m_useHeightPartitioning;
    zvReal m_maxPartitionHeightError;
    zvBool m_useConservativeHeightPartitioning;
    zvReal m_hertelMehlhornHeightError;
    /// Two faces merge only when the cosine between their normals is at least this.
    zvReal m_cosPlanarityThreshold;
    /// Degrees from straight within which a reflex corner still passes.
    zvReal m_nonconvexityThreshold;
    zvReal m_boundaryEdgeFilterThreshold;
    zvReal m_maxSharedVertexHorizontalError;
    zvReal m_maxSharedVertexVerticalError;
    zvReal m_maxBoundaryVertexHorizontalError;
    zvReal m_maxBoundaryVertexVerticalError;
    zvBool m_mergeLongestEdgesFirst;
    ExtraVertexSettings m_extraVertexSettings;
    /// Write the simplification input to snapshotFilename before simplifying.
    zvBool m_saveInputSnapshot;
    zvStringPtr m_snapshotFilename;
};

extern zvClass zvaiNavMeshSimplificationUtilsExtraVertexSettingsClass;
extern zvClass zvaiNavMeshSimplificationUtilsSettingsClass;
extern const zvTypeInfo zvaiNavMeshSimplificationUtilsExtraVertexSettingsTypeInfo;
extern const zvTypeInfo zvaiNavMeshSimplificationUtilsSettingsTypeInfo;
