#pragma once

// Steps every traversal analyzer takes on a candidate edge pair: the finder
// settings from its limits, the pair pulled into its faces with its clear
// zones and raised copies, and the one-way user-edge pair of each stretch it
// keeps. A pair's parameter t runs from m_start1 (0) to m_start0 (1) on the
// start edge and from m_end1 to m_end0 on the end edge.

#include <Ai/Internal/SegmentCasting/zvaiIntervalPartition.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiPairedEdgeFinder.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalyzer.h>

class zvaiGeometrySegmentCaster;

namespace zvaiTraversalAnalyzerSteps
{
    constexpr zvReal PI = 3.14159265358979f;

    /// The pairs the finder gives for an analyzer: height and horizontal windows of the end edge,
    /// the base's angle limits, and which searches besides the direct one run.
    void findPairs(const zvaiTraversalAnalyzer& analyzer, const zvaiTraversalAnalysisContext& context,
                   zvReal minHeightDelta, zvReal maxHeightDelta, zvReal minHorizontalDelta, zvReal maxHorizontalDelta,
                   bool searchAbove, bool searchBelow, zvArray<zvaiPairedEdgeFinder::EdgePair>& pairsOut);

    struct PreparedPair
    {
        /// The pair's points moved 0.01 into their faces.
        zvVector4f m_s0, m_s1, m_e0, m_e1;
        /// Copies of them raised onto the walkable geometry (where it could be).
        zvVector4f m_raisedS0, m_raisedS1, m_raisedE0, m_raisedE1;
        bool m_startRaised, m_endRaised;
        /// Where the character fits at both edges.
        zvaiIntervalPartition m_clearZones;
    };

    /// Moves the pair into its faces, finds its clear zones and raises copies of both edges. False
    /// when the clear zones are empty (the raised copies are then not made).
    bool preparePair(const zvaiPairedEdgeFinder::EdgePair& pair, const zvaiTraversalAnalysisContext& context,
                     PreparedPair& out);

    /// Both segments extended by the character radius at both ends (the start as (s1, s0), the end
    /// as (e1, e0)); answers the start's ratio.
    zvReal extendBoth(const zvaiTraversalAnalysisContext& context, zvVector4f& s1, zvVector4f& s0, zvVector4f& e1,
                      zvVector4f& e0);
    /// extendBoth on copies of the raised points.
    zvReal extendRaised(const PreparedPair& prepared, const zvaiTraversalAnalysisContext& context, zvVector4f& s1,
                        zvVector4f& s0, zvVector4f& e1, zvVector4f& e0);

    /// The annotation of stretch [a, b] of the pair: edge A from t = a to t = b on the start edge,
    /// edge B back along the end edge, costAtoB the analyzer's base cost as a half, one way. -1 when
    /// the stretch is shorter than the settings' minimum edge length.
    int addStretch(const zvaiTraversalAnalyzer& analyzer, const zvaiTraversalAnalysisContext& context,
                   const zvaiPairedEdgeFinder::EdgePair& pair, const PreparedPair& prepared, zvReal a, zvReal b,
                   zvaiTraversalType type);

    /// Adds every interval of stretches as an annotation without partitions or vectors.
    void addStretches(const zvaiTraversalAnalyzer& analyzer, const zvaiTraversalAnalysisContext& context,
                      const zvaiPairedEdgeFinder::EdgePair& pair, const PreparedPair& prepared,
                      const zvaiIntervalPartition& stretches, zvaiTraversalType type);

    /// Removes from partition where cutting geometry, extruded along `out`, stands in the column
    /// from `low` up to `high` above (left, right). False when nothing is left.
    bool removeColumn(const zvaiGeometrySegmentCaster& cutting, const zvVector4f& left, const zvVector4f& right,
                      const zvVector4f& up, zvReal low, zvReal high, const zvVector4f& out,
                      zvaiIntervalPartition& partition);

    /// Points M0 and M1 halfway between the edges at t = a and t = b.
    void stretchMiddle(const PreparedPair& prepared, zvReal a, zvReal b, zvVector4f& m0Out, zvVector4f& m1Out);

    /// The grab or hand-plant profile of the newest annotation: the cutting geometry's extruded edge
    /// furthest along profileDirection inside the six planes, over x from left to right, as
    /// partitions 0 (along uDirection) and 1 (along vDirection), and vectors left, right, uDirection.
    void addProfile(const zvaiTraversalAnalysisContext& context, int annotationIndex, const zvVector4f* planes,
                    const zvVector4f& left, const zvVector4f& right, const zvVector4f& profileDirection,
                    const zvVector4f& uDirection, const zvVector4f& vDirection);

    /// Readers of such a profile (vectors left L, right R, u direction U; v along the library's up).
    /// The point at the query's t, clamped into the profile: L + t (R - L) + u U + v up, with the
    /// normal cross(up, R - L). False when the profile has nothing there.
    bool getProfilePoint(const zvaiTraversalAnnotationLibrary& library, int annotationIndex, const zvVector4f& query,
                         zvVector4f& pointOut, zvVector4f& normalOut);
    /// The world segment of profile interval i.
    void getProfileSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex, int i,
                           zvVector4f& startOut, zvVector4f& endOut);
    /// Intervals of partition 0; 0 for an annotation without partitions.
    int getNumProfileIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex);

    /// The plane (n, w).
    zvVector4f plane(const zvVector4f& n, zvReal w);

    /// Whether the caster holds geometry to cast against (one without refuses to cast).
    bool canCast(const zvaiGeometrySegmentCaster* caster);

    zvVector4f plus(const zvVector4f& p, const zvVector4f& d, zvReal s);
    zvVector4f minus(const zvVector4f& a, const zvVector4f& b);
    zvVector4f scaled(const zvVector4f& v, zvReal s);
    zvVector4f crossOf(const zvVector4f& a, const zvVector4f& b);
    /// v / |v|, or zero when v has no length.
    zvVector4f normalizedOrZero(const zvVector4f& v);
    /// v without its part along up.
    zvVector4f horizontalOf(const zvVector4f& v, const zvVector4f& up);
    zvReal dot3(const zvVector4f& a, const zvVector4f& b);
    /// a + t (b - a).
    zvVector4f lerp(const zvVector4f& a, const zvVector4f& b, zvReal t);
} // namespace zvaiTraversalAnalyzerSteps
