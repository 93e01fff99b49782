/*
 * Supplies default and cutter tolerances for matching navmesh edges, and ranks candidate edge
 * pairs. Angle limits are stored as cosines. Both orderings compare their scores through one
 * tolerant comparison and put the better pair last, so the sort leaves the preferred match at the
 * end of the array.
 */
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiNavMeshEdgeMatchingParameters.h>

#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Math/zvMathTypes.h>

#include <bit>
#include <cmath>

// These hooks are process-wide and stay null until something assigns them.
zvaiNavMeshEdgeMatchingHooks::MatchEdgePairFunc zvaiNavMeshEdgeMatchingHooks::s_matchEdgePair = ZV_NULL;
zvaiNavMeshEdgeMatchingHooks::ResolveEdgeMatchesFunc zvaiNavMeshEdgeMatchingHooks::s_resolveEdgeMatches = ZV_NULL;
zvaiNavMeshEdgeMatchingHooks::SnapSharedIntervalsFunc zvaiNavMeshEdgeMatchingHooks::s_snapSharedIntervals = ZV_NULL;
zvaiNavMeshEdgeMatchingHooks::GatherSharedEdgeSplitsFunc zvaiNavMeshEdgeMatchingHooks::s_gatherSharedEdgeSplits =
    ZV_NULL;

namespace
{
    /// The kit's cosine, so the stored defaults are the values its own math gives.
    zvReal cosDegrees(zvReal degrees)
    {
        return zvMath::cos(zvSimdReal::fromFloat(degrees * (3.14159265f / 180.0f))).getReal();
    }

    const zvReal SCORE_EPSILON = 1e-5f;

    /// -1, 0 or 1 with differences of at most 1e-5 counting as equal.
    int compareLoosely(zvReal x, zvReal y)
    {
        if (std::fabs(x - y) <= SCORE_EPSILON)
        {
            return 0;
        }
        return x < y ? -1 : 1;
    }
} // namespace

// A wider angle gives a smaller stored cosine: 60 degrees becomes about 0.5 and 120 degrees about
// -0.5.
zvaiNavMeshEdgeMatchingParameters::zvaiNavMeshEdgeMatchingParameters()
    : m_maxStepHeight(0.5f), m_maxSeparation(0.1f), m_maxOverhang(0.01f), m_behindFaceTolerance(0.0001f),
      m_cosPlanarAlignmentAngle(cosDegrees(5.0f)), m_cosVerticalAlignmentAngle(cosDegrees(60.0f)),
      m_minEdgeOverlap(0.02f), m_edgeTraversibilityHorizontalEpsilon(0.01f), m_edgeTraversibilityVerticalEpsilon(0.01f),
      m_cosClimbingFaceNormalAlignmentAngle(cosDegrees(120.0f)), m_cosClimbingEdgeAlignmentAngle(cosDegrees(5.0f)),
      m_minAngleBetweenFaces(1.5184364f), m_edgeParallelTolerance(0.00001f),
      m_useSafeEdgeTraversibilityHorizontalEpsilon(false)
{
}

// Overwrites just these three limits; the other fields keep their current values. The cosine
// corresponds to about 8 degrees, looser than the default 5.
void zvaiNavMeshEdgeMatchingParameters::setCutterTolerances()
{
    m_maxOverhang = ZV_REAL_MAX;
    m_behindFaceTolerance = -ZV_REAL_MAX;
    m_cosPlanarAlignmentAngle = 0.99026805f;
}

// Less means worse: smaller overlap, then smaller alignment, then greater distance. The last
// comparison is exact, so tiny distance differences still decide.
bool zvaiNavMeshEdgePair::lessByOverlap(const zvaiNavMeshEdgePair& x, const zvaiNavMeshEdgePair& y)
{
    if (const int c = compareLoosely(x.m_overlap, y.m_overlap))
    {
        return c < 0;
    }
    if (const int c = compareLoosely(x.m_alignment, y.m_alignment))
    {
        return c < 0;
    }
    return x.m_distanceSq > y.m_distanceSq;
}

bool zvaiNavMeshEdgePair::lessByDistance(const zvaiNavMeshEdgePair& x, const zvaiNavMeshEdgePair& y)
{
    // The sign is flipped here because a greater distance is worse, so farther pairs sort first.
    if (const int c = compareLoosely(x.m_distanceSq, y.m_distanceSq))
    {
        return c > 0;
    }
    if (const int c = compareLoosely(x.m_alignment, y.m_alignment))
    {
        return c < 0;
    }
    return x.m_overlap < y.m_overlap;
}

void zvaiNavMeshEdgePair::sortByDistance(zvArray<zvaiNavMeshEdgePair>& pairs)
{
    // Insertion sort: the order treats near scores as equal, so it is not a strict order and the
    // sort must be stable.
    for (int i = 1; i < pairs.getSize(); ++i)
    {
        // Copied because the shifts below overwrite this slot.
        const zvaiNavMeshEdgePair c = pairs[i];
        int j = i;
        // Stops at the first neighbour that is not greater, so ties keep their input order.
        // Near-equality doesn't chain: distances 0, 0.8e-5 and 1.6e-5 tie in neighbouring pairs,
        // yet the outer two differ, so input order can affect the result.
        for (; j > 0 && lessByDistance(c, pairs[j - 1]); --j)
        {
            pairs[j] = pairs[j - 1];
        }
        pairs[j] = c;
    }
}
