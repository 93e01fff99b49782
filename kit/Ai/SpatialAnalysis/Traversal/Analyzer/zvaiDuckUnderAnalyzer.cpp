/*
 * Finds short crossings with something hanging low over them and records how much room is left
 * underneath. For a pair of edges at about the same height, the parts blocked below the least
 * clearance are taken out of a clearance profile. The remaining stretches become annotations
 * carrying their piece of the profile, the middle line of the crossing and an equation that turns
 * a position into a place on that line. The zvaiDuckUnderTraversal functions read the same slots
 * back, so writer and readers must change together.
 */
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDuckUnderAnalyzer.h>

#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiTraversalAnalyzerSteps.h>

#include <Ai/Internal/SegmentCasting/zvaiGeometrySegmentCaster.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisUtils.h>

namespace Steps = zvaiTraversalAnalyzerSteps;
namespace Utils = zvaiTraversalAnalysisUtils;

zvaiDuckUnderAnalyzer::zvaiDuckUnderAnalyzer()
    : m_maxHorizontalDistance(0.5f), m_minClearance(0.5f), m_maxClearance(3.0f), m_maxHeightDifference(0.5f)
{
}

void zvaiDuckUnderAnalyzer::analyze(const zvaiTraversalAnalysisContext& context) const
{
    ZV_ASSERT(0x4B1E7D41, m_maxHorizontalDistance > 0, "m_maxHorizontalDistance > 0");
    ZV_ASSERT(0x4B1E7D42, m_minClearance > 0, "m_minClearance > 0");
    ZV_ASSERT(0x4B1E7D43, m_maxClearance > m_minClearance, "m_maxClearance > m_minClearance");
    ZV_ASSERT(0x4B1E7D44, m_maxHeightDifference > 0, "m_maxHeightDifference > 0");

    const zvVector4f& up = context.m_settings->m_up;
    zvArray<zvaiPairedEdgeFinder::EdgePair> pairs;
    Steps::findPairs(*this, context, -m_maxHeightDifference, m_maxHeightDifference, 0.0f, m_maxHorizontalDistance,
                     false, false, pairs);
    const bool canCast = Steps::canCast(context.m_cuttingCaster);

    Steps::PreparedPair prepared;
    zvaiIntervalPartition low, clearance, crossing, stretch;
    for (const zvaiPairedEdgeFinder::EdgePair& pair : pairs)
    {
        low.clear();
        clearance.clear();
        if (!Steps::preparePair(pair, context, prepared))
        {
            continue;
        }
        // Whether or not the edges could be raised, the quad between their copies is made planar.
        zvVector4f s1 = prepared.m_raisedS1, s0 = prepared.m_raisedS0;
        zvVector4f e1 = prepared.m_raisedE1, e0 = prepared.m_raisedE0;
        Utils::liftToMeet(s1, s0, e0, e1, up);
        const zvReal ratio = Steps::extendBoth(context, s1, s0, e1, e0);

        // Where something hangs lower than the least clearance, nobody passes.
        if (canCast)
        {
            context.m_cuttingCaster->castTurnedSegmentWithExtrusion(s1, s0, e1, e0, Steps::scaled(up, -m_minClearance),
                                                                    low);
        }
        if (low.coversRange(0.0f, 1.0f))
        {
            continue;
        }
        low.mergeTouchingIntervals();
        Utils::calcExtremalProfileInPrism(s1, s0, e1, e0, up, m_maxClearance, clearance, context);
        clearance.clipToYRange(m_minClearance, m_maxClearance);
        // Blocked x ranges are cut out of the profile: a profile over 0 to 1 with low at 0.4 to
        // 0.6 keeps 0 to 0.4 and 0.6 to 1.
        clearance.subtractDomain(low);

        // The copy supplies the x ranges to cross, so its touching pieces are merged into longer
        // stretches; clearance itself keeps its pieces, because the stored profile is cut from it
        // below.
        crossing.assign(clearance);
        crossing.mergeTouchingIntervals();
        crossing.intersectWith(prepared.m_clearZones);
        Utils::applyFootprint(crossing, ratio);

        const zvVector4f middleStart = Steps::lerp(s1, e1, 0.5f), middleEnd = Steps::lerp(s0, e0, 0.5f);
        for (const zvaiIntervalPartition::Interval& interval : crossing.m_intervals)
        {
            const zvReal x0 = interval.m_leftX, x1 = interval.m_rightX;
            const int idx = Steps::addStretch(*this, context, pair, prepared, x0, x1, ZVAI_TRAVERSAL_TYPE_DUCK_UNDER);
            if (idx < 0)
            {
                continue;
            }
            stretch.clear();
            stretch.assignRange(clearance, x0, x1);
            // The stored profile runs from 0 to 1 over its own stretch, to match the equation
            // built from u0 and u1: for a stretch from 0.4 to 0.8, x 0.5 becomes 0.25.
            stretch.remapX(x0, x1, 0.0f, 1.0f);
            context.m_annotationLibrary->addIntervalPartition(idx, 0, stretch, true, false);
            const zvVector4f u0 = Steps::lerp(middleStart, middleEnd, x0);
            const zvVector4f u1 = Steps::lerp(middleStart, middleEnd, x1);
            zvVector4f tEquation;
            Utils::calcTEquation(u0, u1, tEquation);
            context.m_annotationLibrary->addVector(idx, 0, u0);
            context.m_annotationLibrary->addVector(idx, 1, u1);
            context.m_annotationLibrary->addVector(idx, 2, tEquation);
        }
    }
}

int zvaiDuckUnderTraversal::getNumIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex)
{
    return Steps::getNumProfileIntervals(library, annotationIndex);
}

namespace
{
    /// p moved along h onto the plane; unmoved when h runs (almost) within the plane.
    zvVector4f projectAlong(const zvVector4f& p, const zvVector4f& h, const zvVector4f& plane)
    {
        const zvReal denom = Steps::dot3(plane, h);
        // h is not normalised, so denom grows with its length. Below the limit the division would
        // throw the point far away or divide by zero.
        const bool across = denom * denom > 1.1920929e-07f;
        ZV_ASSERT(0x4B1E7D48, across, "(denom*denom).isGreater(zvSimdReal_Eps)");
        if (!across)
        {
            return p;
        }
        // For the plane x = 2, a point at x = 5 and h = (4,0,0), denom is 4 and the step is -(5 -
        // 2) / 4 = -0.75, which lands on 5 - 3 = 2.
        return Steps::plus(p, h, -(Steps::dot3(plane, p) + plane.getComponent(3)) / denom);
    }

    // Upright plane through the edge. An edge of no length or parallel to up gives an all-zero
    // plane, for which projectAlong asserts and returns the point unmoved.
    zvVector4f planeOfEdge(const zvVector4f& up, const zvVector4f& from, const zvVector4f& to)
    {
        const zvVector4f n = Steps::normalizedOrZero(Steps::crossOf(up, Steps::minus(to, from)));
        return Steps::plane(n, -Steps::dot3(n, from));
    }
} // namespace

void zvaiDuckUnderTraversal::getIntervalSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex,
                                                int i, zvVector4f& startA, zvVector4f& endA, zvVector4f& startB,
                                                zvVector4f& endB)
{
    zvaiIntervalPartition::Interval interval;
    if (!library.getInterval(annotationIndex, 0, i, interval))
    {
        startA.setZero();
        endA.setZero();
        startB.setZero();
        endB.setZero();
        return;
    }
    zvVector4f u0, u1, p[4];
    library.getVector(annotationIndex, 0, u0);
    library.getVector(annotationIndex, 1, u1);
    const zvaiUserEdgeUtils::UserEdgePair& pair = library.getUserEdgePair(annotationIndex);
    for (int k = 0; k < 4; ++k)
    {
        pair.getPoint(k, p[k]);
    }
    const zvVector4f& up = library.m_up;
    const zvVector4f planeA = planeOfEdge(up, p[0], p[1]);
    const zvVector4f planeB = planeOfEdge(up, p[3], p[2]);
    const zvVector4f h = Steps::horizontalOf(Steps::minus(p[3], p[0]), up);
    zvVector4f start, end;
    interval.toWorldSegment(u0, Steps::minus(u1, u0), up, start, end);
    // The interval lies on the middle line of the crossing, so it is slid along h to both edges; h
    // is level, so the heights stay as they were.
    startA = projectAlong(start, h, planeA);
    endA = projectAlong(end, h, planeA);
    startB = projectAlong(start, h, planeB);
    endB = projectAlong(end, h, planeB);
}

bool zvaiDuckUnderTraversal::getClearance(const zvaiTraversalAnnotationLibrary& library, int annotationIndex,
                                          const zvVector4f& query, zvReal& clearanceOut)
{
    const bool isDuckUnder = library.getTraversalType(annotationIndex) == ZVAI_TRAVERSAL_TYPE_DUCK_UNDER;
    ZV_ASSERT(0x4B1E7D49, isDuckUnder, "Must be a duck-under to have a clearance profile");
    if (!isDuckUnder)
    {
        return false;
    }
    zvVector4f tEquation;
    library.getVector(annotationIndex, 2, tEquation);
    // With u0 at x = 2 and u1 at x = 6 the equation is (0.25, 0, 0, -0.5), so a query at x = 3
    // gives 0.75 - 0.5 = 0.25 along the profile.
    return library.evaluateY(annotationIndex, 0, tEquation.dot4xyz1(query).getReal(), clearanceOut);
}
