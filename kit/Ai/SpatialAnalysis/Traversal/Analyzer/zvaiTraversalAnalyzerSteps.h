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

    /// The raised copies extended by the character radius at both ends (the start as (s1, s0), the
    /// end as (e1, e0)); answers the start's ratio.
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
