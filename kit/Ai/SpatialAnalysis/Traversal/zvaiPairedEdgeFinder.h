#pragma once

// Candidate pairs for the traversal analyzers: segments of start-section
// boundary edges and of end-section boundary edges (or faces) that face each
// other within a window of horizontal and vertical offsets. Each section's
// boundary edges are found once and kept in a box tree; a finder lives for
// one ordered pair of sections (the same instance twice for a self pair).

#include <Ai/Internal/SegmentCasting/zvaiNavMeshInstanceSegmentCaster.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvaiNavMeshInstance;
class zvcdDynamicAabbTree;

class zvaiPairedEdgeFinder : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiPairedEdgeFinder)

    struct BoundaryEdge
    {
        zvInt32 m_face;
        zvInt32 m_edge;
    };

    /// One section's boundary edges and their tree; built once per section.
    class AccelerationData : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiPairedEdgeFinder::AccelerationData)

        AccelerationData();
        ~AccelerationData() override;

        /// Bytes reported to the section cache.
        zvUint32 getMemorySize() const;

        zvArray<BoundaryEdge> m_boundaryEdges;
        /// One leaf per boundary edge, leaf data its position in m_boundaryEdges.
        zvcdDynamicAabbTree* m_edgeTree;
        /// The instance caster's data of the same instance, which the above and below searches cast
        /// over (one reference held; without it those searches find nothing on this instance).
        zvaiNavMeshInstanceSegmentCaster::AccelerationData* m_instanceCasterData;
    };

    /// Filled by the analyzer from its own parameters.
    struct Settings
    {
        Settings() : m_angleMatched(true), m_searchAbove(false), m_searchBelow(false) {}

        /// Unit up direction.
        zvVector4f m_up;
        /// Shortest length of both edges and of the clipped start segment.
        zvReal m_minEdgeLength;
        /// Lowest and highest height of the end segment above the start segment.
        zvReal m_minHeightDelta;
        zvReal m_maxHeightDelta;
        /// Lowest and highest signed horizontal distance from start to end (<= 0 and >= 0 for the
        /// above and below searches).
        zvReal m_minHorizontalDelta;
        zvReal m_maxHorizontalDelta;
        /// Of the largest angle between the two edges seen from above.
        zvReal m_cosMaxPlanarAngle;
        zvReal m_sinMaxPlanarAngle;
        /// Of the largest angle between the two edges in their common vertical plane.
        zvReal m_cosMaxRelativeSlopeAngle;
        /// The only supported mode.
        bool m_angleMatched;
        /// Also search end surfaces above start edges (casts down from end edges).
        bool m_searchAbove;
        /// Also search end surfaces below start edges (casts down from start edges).
        bool m_searchBelow;
    };

    /// The start segment runs in its edge's direction; each end point faces the start point of the
    /// same number. An edge of -1 means the segment lies on a face a cast hit.
    struct EdgePair
    {
        zvVector4f m_start0;
        zvVector4f m_start1;
        zvVector4f m_end0;
        zvVector4f m_end1;
        zvInt32 m_startFace;
        zvInt32 m_startEdge;
        zvInt32 m_endFace;
        zvInt32 m_endEdge;
    };

    /// A segment swept along a vector, as the above and below searches cast it over an instance.
    struct Cast
    {
        zvVector4f m_start;
        zvVector4f m_end;
        zvVector4f m_sweep;
    };

    /// The instance's boundary edges (faces flagged hidden left out) in a new tree; one reference
    /// for the caller. Null when the tree could not be made.
    static AccelerationData*
    buildAccelerationData(const zvaiNavMeshInstance& instance,
                          zvaiNavMeshInstanceSegmentCaster::AccelerationData* instanceCasterData);

    /// Holds one reference on each.
    zvaiPairedEdgeFinder(const zvaiNavMeshInstance* startInstance, const AccelerationData* startData,
                         const zvaiNavMeshInstance* endInstance, const AccelerationData* endData);
    ~zvaiPairedEdgeFinder() override;

    /// Empties pairs, then appends every pair the direct search and the requested above and below
    /// searches find.
    void findPairs(const Settings& settings, zvArray<EdgePair>& pairs) const;

    /// Whether start points p0, p1 (against the start edge's direction) and end points q0, q1 face
    /// each other within the settings' window; the outputs, written only then, are the clipped points.
    static bool testPair(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& q0, const zvVector4f& q1,
                         const Settings& settings, zvVector4f& p0Out, zvVector4f& p1Out, zvVector4f& q0Out,
                         zvVector4f& q1Out);

    /// The below search's cast from start edge a-b: 0.02 off the edge, away from its face, at the
    /// lowest height, swept up to the highest.
    static Cast getBelowCast(const zvVector4f& a, const zvVector4f& b, const Settings& settings);
    /// The above search's cast from end edge a-b: 0.02 off the edge, away from its face, at minus the
    /// lowest height, swept down by the window.
    static Cast getAboveCast(const zvVector4f& a, const zvVector4f& b, const Settings& settings);

    const zvaiNavMeshInstance* m_startInstance;
    const AccelerationData* m_startData;
    const zvaiNavMeshInstance* m_endInstance;
    const AccelerationData* m_endData;

private:
    void directSearch(const Settings& settings, zvArray<EdgePair>& pairs) const;
    /// Casts from every boundary edge of one side over the other instance's faces: the start edges
    /// down-window (below) or the end edges (above), appending each face stretch that passes testPair.
    void castSearch(const Settings& settings, bool above, zvArray<EdgePair>& pairs) const;
};
