#pragma once

// What decides whether two boundary edges of neighbouring faces may be joined
// as opposite edges, the record a matched pair leaves, and the seam through
// which the AI internal library supplies the matching. Until a program links
// that library and runs its start-up registration, the slots are empty and no
// pair is a candidate (only exactly meeting edges are joined, by the
// streaming set-up's own quick match).

#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvaiNavMeshInstance;
class zvClass;
class zvTypeInfo;

/// Tolerances of the edge-pair tests; copied by value.
struct zvaiNavMeshEdgeMatchingParameters
{
    zvaiNavMeshEdgeMatchingParameters();

    /// Relaxes the record for re-stitching meshes that are valid already: overhang and
    /// behind-face tests can no longer fail, and the planar alignment widens to 8 degrees.
    void setCutterTolerances();

    /// Largest vertical distance between two edges.
    zvReal m_maxStepHeight;
    /// Largest horizontal distance between two edges.
    zvReal m_maxSeparation;
    /// Largest distance by which a point of one edge may lie beyond the other edge's plane.
    zvReal m_maxOverhang;
    /// How far each face must reach beyond the other edge's plane.
    zvReal m_behindFaceTolerance;
    /// Smallest cosine between the two edge directions seen from above.
    zvReal m_cosPlanarAlignmentAngle;
    /// Smallest cosine between the two edge slopes.
    zvReal m_cosVerticalAlignmentAngle;
    /// Smallest overlap length along the edges.
    zvReal m_minEdgeOverlap;
    zvReal m_edgeTraversibilityHorizontalEpsilon;
    zvReal m_edgeTraversibilityVerticalEpsilon;
    /// Smallest cosine between the face normals of a climbing pair.
    zvReal m_cosClimbingFaceNormalAlignmentAngle;
    /// Smallest cosine between the edge directions of a climbing pair.
    zvReal m_cosClimbingEdgeAlignmentAngle;
    /// Smallest angle between two faces joined by the climbing test, radians.
    zvReal m_minAngleBetweenFaces;
    /// Gap change between the ends of an overlap below which the overlap is not clipped.
    zvReal m_edgeParallelTolerance;
    zvBool m_useSafeEdgeTraversibilityHorizontalEpsilon;
};
static_assert(sizeof(zvaiNavMeshEdgeMatchingParameters) == 56, "stored record size");

extern zvClass zvaiNavMeshEdgeMatchingParametersClass;
extern const zvTypeInfo zvaiNavMeshEdgeMatchingParametersTypeInfo;

/// Two boundary edges found to run along each other, and over which part of each.
struct zvaiNavMeshEdgePair
{
    /// Order by overlap, then alignment, then distance: the best pair (largest overlap) sorts last.
    static bool lessByOverlap(const zvaiNavMeshEdgePair& x, const zvaiNavMeshEdgePair& y);
    /// Order by distance, then alignment, then overlap: the best pair (smallest distance) sorts last.
    static bool lessByDistance(const zvaiNavMeshEdgePair& x, const zvaiNavMeshEdgePair& y);
    /// Stable sort by lessByDistance, best pair last.
    static void sortByDistance(zvArray<zvaiNavMeshEdgePair>& pairs);

    zvUint32 m_edgeAKey;
    zvUint32 m_edgeBKey;
    zvUint32 m_faceAKey;
    zvUint32 m_faceBKey;
    /// Square of the mean distance of each shared part's mid point from the other; -1 until computed.
    zvReal m_distanceSq;
    zvReal m_alignment;
    zvReal m_overlap;
    /// 1 for a match; cleared when the pair loses to a better one.
    zvUint8 m_isValid;
    /// The shared part of each edge as parameters along it (0 at its start vertex), B in its own direction.
    zvReal m_tStartA;
    zvReal m_tEndA;
    zvReal m_tStartB;
    zvReal m_tEndB;
};

/// The spelling the nav-mesh cutter's callers use.
typedef zvaiNavMeshEdgePair zvaiNavMeshEdgeMatchCandidate;

/// One side of a matched pair: where its edge is to be split, and the pair field that names the edge.
struct zvaiNavMeshSharedEdgeSplit
{
    zvUint32 m_faceKey;
    /// The edge's position within its face's edge range.
    zvInt32 m_edgeIdx;
    /// m_edgeAKey or m_edgeBKey of the pair, rewritten when the edge is split.
    zvUint32* m_sharedPairEdgeIdx;
    zvReal m_tStart;
    zvReal m_tEnd;
};

/// The slots through which the streaming set-up reaches the edge-pair tests.
struct zvaiNavMeshEdgeMatchingHooks
{
    /// -1 when the edges match (pairOut filled), otherwise the rejection code. Indices are plain
    /// indices within each instance.
    typedef int (*MatchEdgePairFunc)(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up,
                                     const zvaiNavMeshInstance& instanceA, const zvaiNavMeshInstance& instanceB,
                                     int edgeA, int edgeB, int faceA, int faceB, zvaiNavMeshEdgePair& pairOut);
    /// Clears m_isValid of the pairs (sorted best last) that lose to a better pair of the same edge.
    typedef zvResult (*ResolveEdgeMatchesFunc)(zvArray<zvaiNavMeshEdgePair>& pairs);
    /// Moves interval ends within tolerance of 0, 1 or the next interval on the same edge onto them.
    typedef void (*SnapSharedIntervalsFunc)(zvArray<zvaiNavMeshEdgePair>& pairs, zvReal tolerance);
    /// The splits of both sides of every valid pair (packed keys), sorted by face, edge and start.
    typedef zvResult (*GatherSharedEdgeSplitsFunc)(const zvaiNavMeshInstance& instanceA,
                                                   const zvaiNavMeshInstance& instanceB,
                                                   zvArray<zvaiNavMeshEdgePair>& pairs,
                                                   zvArray<zvaiNavMeshSharedEdgeSplit>& splitsOut);

    static MatchEdgePairFunc s_matchEdgePair;
    static ResolveEdgeMatchesFunc s_resolveEdgeMatches;
    static SnapSharedIntervalsFunc s_snapSharedIntervals;
    static GatherSharedEdgeSplitsFunc s_gatherSharedEdgeSplits;
};
