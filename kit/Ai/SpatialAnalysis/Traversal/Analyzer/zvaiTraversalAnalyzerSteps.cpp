/*
 * Turns candidate edge pairs into traversal annotations for the analyzers. findPairs queries the
 * finder, preparePair moves a pair into its faces and gathers what later tests need, removeColumn
 * trims a partition of usable t, and addStretch writes a kept interval to the annotation library.
 * Intervals are fractions along an edge, so one found on extended points has to be brought back to
 * the pair's own t before addStretch reads it. addProfile attaches a contact profile to an
 * annotation, and the profile readers rebuild world points from it through the same partition and
 * vector indices.
 */
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiTraversalAnalyzerSteps.h>

#include <Ai/Internal/SegmentCasting/zvaiGeometrySegmentCaster.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisUtils.h>

#include <cmath>

namespace Steps = zvaiTraversalAnalyzerSteps;
namespace Utils = zvaiTraversalAnalysisUtils;

// Merges two sources into the finder's settings: up and the shortest edge come from the analysis
// settings, the angle limits from the analyzer. The finder takes angles as cosines and sines, so a
// planar limit of 0.5 radians goes in as about 0.878 and 0.479.
void Steps::findPairs(const zvaiTraversalAnalyzer& analyzer, const zvaiTraversalAnalysisContext& context,
                      zvReal minHeightDelta, zvReal maxHeightDelta, zvReal minHorizontalDelta,
                      zvReal maxHorizontalDelta, bool searchAbove, bool searchBelow,
                      zvArray<zvaiPairedEdgeFinder::EdgePair>& pairsOut)
{
    zvaiPairedEdgeFinder::Settings s;
    s.m_up = context.m_settings->m_up;
    s.m_minEdgeLength = context.m_settings->m_minEdgeLength;
    s.m_minHeightDelta = minHeightDelta;
    s.m_maxHeightDelta = maxHeightDelta;
    s.m_minHorizontalDelta = minHorizontalDelta;
    s.m_maxHorizontalDelta = maxHorizontalDelta;
    s.m_cosMaxPlanarAngle = std::cos(analyzer.m_maxPlanarAngle);
    s.m_sinMaxPlanarAngle = std::sin(analyzer.m_maxPlanarAngle);
    s.m_cosMaxRelativeSlopeAngle = std::cos(std::fabs(analyzer.m_maxRelativeSlopeAngle));
    s.m_angleMatched = true;
    s.m_searchAbove = searchAbove;
    s.m_searchBelow = searchBelow;
    context.m_pairedEdgeFinder->findPairs(s, pairsOut);
}

bool Steps::preparePair(const zvaiPairedEdgeFinder::EdgePair& pair, const zvaiTraversalAnalysisContext& context,
                        PreparedPair& out)
{
    const zvVector4f& up = context.m_settings->m_up;
    out.m_s0 = pair.m_start0;
    out.m_s1 = pair.m_start1;
    out.m_e0 = pair.m_end0;
    out.m_e1 = pair.m_end1;
    // The faces of two facing edges lie on opposite sides, so the start goes in as (s1, s0) and
    // the end as (e0, e1). raiseEdge below keeps that order, while calcPairClearZones takes both
    // edges in the order of t.
    Utils::moveIntoFace(out.m_s1, out.m_s0, up, context);
    Utils::moveIntoFace(out.m_e0, out.m_e1, up, context);
    // A caller may reuse one PreparedPair for many pairs, so the zones of the previous pair must
    // go first.
    out.m_clearZones.clear();
    Utils::calcPairClearZones(out.m_s1, out.m_s0, out.m_e1, out.m_e0, pair.m_startFace, pair.m_endFace,
                              out.m_clearZones, context);
    // On this return the raised points and both raised flags keep whatever the struct held before,
    // so a caller has to test the result before reading them.
    if (out.m_clearZones.getNumIntervals() == 0)
    {
        return false;
    }
    // Raising works on copies because addStretch and stretchMiddle still build from the unraised
    // points.
    out.m_raisedS0 = out.m_s0;
    out.m_raisedS1 = out.m_s1;
    out.m_raisedE0 = out.m_e0;
    out.m_raisedE1 = out.m_e1;
    out.m_startRaised = Utils::raiseEdge(out.m_raisedS1, out.m_raisedS0, context);
    out.m_endRaised = Utils::raiseEdge(out.m_raisedE0, out.m_raisedE1, context);
    return true;
}

// Changes the four points in place. Each edge yields a ratio of its own; the end's is dropped and
// the start's is what the caller gets.
zvReal Steps::extendBoth(const zvaiTraversalAnalysisContext& context, zvVector4f& s1, zvVector4f& s0, zvVector4f& e1,
                         zvVector4f& e0)
{
    const zvReal r = context.m_settings->m_characterRadius;
    zvReal ratio = 0.0f, unused = 0.0f;
    Utils::extendByRadius(s1, s0, ratio, r, context.m_settings->m_up);
    Utils::extendByRadius(e1, e0, unused, r, context.m_settings->m_up);
    return ratio;
}

// The extension is done on the caller's points, so prepared stays unextended and can still be read
// with the pair's own t afterwards.
zvReal Steps::extendRaised(const PreparedPair& prepared, const zvaiTraversalAnalysisContext& context, zvVector4f& s1,
                           zvVector4f& s0, zvVector4f& e1, zvVector4f& e0)
{
    s1 = prepared.m_raisedS1;
    s0 = prepared.m_raisedS0;
    e1 = prepared.m_raisedE1;
    e0 = prepared.m_raisedE0;
    return extendBoth(context, s1, s0, e1, e0);
}

// a and b are fractions of the unextended, unraised pair. The length test uses the start edge
// alone, so a stretch from 0.25 to 0.75 of a 4 unit start edge counts as 2 units, whatever the end
// edge measures.
int Steps::addStretch(const zvaiTraversalAnalyzer& analyzer, const zvaiTraversalAnalysisContext& context,
                      const zvaiPairedEdgeFinder::EdgePair& pair, const PreparedPair& prepared, zvReal a, zvReal b,
                      zvaiTraversalType type)
{
    const zvVector4f pa = lerp(prepared.m_s1, prepared.m_s0, a), pb = lerp(prepared.m_s1, prepared.m_s0, b);
    const zvVector4f d = minus(pa, pb);
    const zvReal minLength = context.m_settings->m_minEdgeLength;
    // Comparing squares saves the root. Nothing has been added to the library yet, so -1 leaves it
    // as it was.
    if (dot3(d, d) < minLength * minLength)
    {
        return -1;
    }
    const zvVector4f qa = lerp(prepared.m_e1, prepared.m_e0, a), qb = lerp(prepared.m_e1, prepared.m_e0, b);
    zvaiUserEdgeUtils::UserEdgePair edges;
    // The corners run round the quad: a and b on the start edge, then b and a on the end edge.
    // Point 1 therefore faces point 2 and point 0 faces point 3; swapping the last two would cross
    // the link.
    edges.setPoint(0, pa);
    edges.setPoint(1, pb);
    edges.setPoint(2, qb);
    edges.setPoint(3, qa);
    edges.m_instanceUidA = context.m_startInstance->getSectionUid();
    edges.m_instanceUidB = context.m_endInstance->getSectionUid();
    edges.m_faceA = pair.m_startFace;
    edges.m_faceB = pair.m_endFace;
    edges.m_costAtoB.setRealRounded(analyzer.m_baseCost);
    edges.m_costBtoA.setReal(0.0f);
    edges.m_direction = zvaiUserEdgeUtils::USER_EDGE_A_TO_B;
    return context.m_annotationLibrary->addAnnotation(edges, type, analyzer.m_userdata);
}

// The index from addStretch is ignored, so an interval that is too short simply drops out and the
// others are still added.
void Steps::addStretches(const zvaiTraversalAnalyzer& analyzer, const zvaiTraversalAnalysisContext& context,
                         const zvaiPairedEdgeFinder::EdgePair& pair, const PreparedPair& prepared,
                         const zvaiIntervalPartition& stretches, zvaiTraversalType type)
{
    for (int i = 0; i < stretches.getNumIntervals(); ++i)
    {
        const zvaiIntervalPartition::Interval& interval = stretches.getInterval(i);
        addStretch(analyzer, context, pair, prepared, interval.m_leftX, interval.m_rightX, type);
    }
}

// left and right have to be the points that 0 and 1 of partition stand for, since the hits come
// back as fractions between them and are subtracted without any remapping. low and high are
// offsets along up from those points, not absolute heights.
bool Steps::removeColumn(const zvaiGeometrySegmentCaster& cutting, const zvVector4f& left, const zvVector4f& right,
                         const zvVector4f& up, zvReal low, zvReal high, const zvVector4f& out,
                         zvaiIntervalPartition& partition)
{
    zvaiIntervalPartition column;
    cutting.castTurnedSegmentWithExtrusion(plus(left, up, low), plus(right, up, low), plus(left, up, high),
                                           plus(right, up, high), out, column);
    partition.subtractDomain(column);
    return partition.getNumIntervals() > 0;
}

// Averages the two points that share a t, so edges at heights 1 and 2 give a middle at 1.5.
void Steps::stretchMiddle(const PreparedPair& prepared, zvReal a, zvReal b, zvVector4f& m0Out, zvVector4f& m1Out)
{
    m0Out = lerp(lerp(prepared.m_s1, prepared.m_s0, a), lerp(prepared.m_e1, prepared.m_e0, a), 0.5f);
    m1Out = lerp(lerp(prepared.m_s1, prepared.m_s0, b), lerp(prepared.m_e1, prepared.m_e0, b), 0.5f);
}

// vDirection shapes the scan but is not stored. The readers put v along the library's m_up
// instead, so the profile reads back correctly when vDirection is that same up.
void Steps::addProfile(const zvaiTraversalAnalysisContext& context, int annotationIndex, const zvVector4f* planes,
                       const zvVector4f& left, const zvVector4f& right, const zvVector4f& profileDirection,
                       const zvVector4f& uDirection, const zvVector4f& vDirection)
{
    zvaiIntervalPartition u, v;
    // Without geometry u and v stay empty but are still stored, so the partition and vector
    // indices exist for the readers.
    if (canCast(context.m_cuttingCaster))
    {
        context.m_cuttingCaster->getExtremalProfile(planes, 6, left, right, profileDirection, uDirection, vDirection, u,
                                                    v);
    }
    zvaiTraversalAnnotationLibrary& library = *context.m_annotationLibrary;
    library.addIntervalPartition(annotationIndex, 0, u, true, false);
    library.addIntervalPartition(annotationIndex, 1, v, true, false);
    library.addVector(annotationIndex, 0, left);
    library.addVector(annotationIndex, 1, right);
    library.addVector(annotationIndex, 2, uDirection);
}

// Writes the outputs on success only. With left at the origin, right at (4, 0, 0), up along z and
// t = 0.25, the base point is (1, 0, 0), to which u and v are added, and the normal is (0, 1, 0).
bool Steps::getProfilePoint(const zvaiTraversalAnnotationLibrary& library, int annotationIndex, const zvVector4f& query,
                            zvVector4f& pointOut, zvVector4f& normalOut)
{
    // t has to be clamped into partition 0 before anything is evaluated, as the query may project
    // beyond the profile's ends.
    zvReal t = library.calcT(annotationIndex, query).getReal();
    zvReal u = 0.0f, v = 0.0f;
    // A profile whose second partition has nothing at t gives no point rather than an unread height.
    if (!library.clampX(annotationIndex, 0, t) || !library.evaluateY(annotationIndex, 0, t, u) ||
        !library.isDefinedAt(annotationIndex, 1, t) || !library.evaluateY(annotationIndex, 1, t, v))
    {
        return false;
    }
    zvVector4f left, right, uDirection;
    library.getVector(annotationIndex, 0, left);
    library.getVector(annotationIndex, 1, right);
    library.getVector(annotationIndex, 2, uDirection);
    const zvVector4f& up = library.m_up;
    pointOut = plus(plus(lerp(left, right, t), uDirection, u), up, v);
    normalOut = normalizedOrZero(crossOf(up, minus(right, left)));
    return true;
}

// Pairs interval i of partition 0 with interval i of partition 1, so it relies on both being split
// alike. Failure is not reported: both points come back as zero.
void Steps::getProfileSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex, int i,
                              zvVector4f& startOut, zvVector4f& endOut)
{
    zvaiIntervalPartition::Interval i0, i1;
    if (!library.getInterval(annotationIndex, 0, i, i0) || !library.getInterval(annotationIndex, 1, i, i1))
    {
        startOut.setZero();
        endOut.setZero();
        return;
    }
    zvVector4f left, right, uDirection;
    library.getVector(annotationIndex, 0, left);
    library.getVector(annotationIndex, 1, right);
    library.getVector(annotationIndex, 2, uDirection);
    // x is a fraction from left to right, so the axis passed is the full difference and not a unit
    // vector. This places the u part; the two lines after it lift each end by v.
    i0.toWorldSegment(left, minus(right, left), uDirection, startOut, endOut);
    startOut = plus(startOut, library.m_up, i1.evaluate(i1.m_leftX));
    endOut = plus(endOut, library.m_up, i1.evaluate(i1.m_rightX));
}

// The count is asked for only when partitions exist, which lets callers loop over an annotation of
// another kind without a test of their own.
int Steps::getNumProfileIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex)
{
    return library.getNumPartitions(annotationIndex) > 0 ? library.getNumIntervals(annotationIndex, 0) : 0;
}

// The plane holds the points p with dot(n, p) + w = 0, so one through a point q needs w = -dot(n,
// q).
zvVector4f Steps::plane(const zvVector4f& n, zvReal w)
{
    zvVector4f p = n;
    p.setComponent<3>(w);
    return p;
}

bool Steps::canCast(const zvaiGeometrySegmentCaster* caster)
{
    return caster != ZV_NULL && caster->m_geometries.getSize() > 0;
}

zvVector4f Steps::plus(const zvVector4f& p, const zvVector4f& d, zvReal s)
{
    zvVector4f r = p;
    r.addMul(d, zvSimdReal(s));
    return r;
}

zvVector4f Steps::minus(const zvVector4f& a, const zvVector4f& b)
{
    zvVector4f r;
    r.setSub(a, b);
    return r;
}

zvVector4f Steps::scaled(const zvVector4f& v, zvReal s)
{
    zvVector4f r;
    r.setMul(v, zvSimdReal(s));
    return r;
}

zvVector4f Steps::crossOf(const zvVector4f& a, const zvVector4f& b)
{
    zvVector4f r;
    r.setCross(a, b);
    return r;
}

// The test keeps a zero vector from dividing by zero; a NaN length fails it too and gives zero.
// Callers building directions from degenerate edges thus get a zero direction.
zvVector4f Steps::normalizedOrZero(const zvVector4f& v)
{
    const zvReal l2 = dot3(v, v);
    return l2 > 0 ? scaled(v, 1.0f / std::sqrt(l2)) : zvVector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

// Right only for an up of unit length: with up (0, 0, 1), the vector (3, 0, 2) becomes (3, 0, 0).
zvVector4f Steps::horizontalOf(const zvVector4f& v, const zvVector4f& up)
{
    return plus(v, up, -dot3(v, up));
}

// Leaves the fourth component out, so a plane's w or a point's padding does not affect the result.
zvReal Steps::dot3(const zvVector4f& a, const zvVector4f& b)
{
    return a.dot<3>(b).getReal();
}

// t is not clamped; values outside 0 to 1 run on past the ends.
zvVector4f Steps::lerp(const zvVector4f& a, const zvVector4f& b, zvReal t)
{
    return plus(a, minus(b, a), t);
}
