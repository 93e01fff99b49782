/*
 * Finds stretches where a character can climb from a lower edge to a higher one and records them
 * as annotations. Edge pairs within the height range are raised and extended, the ledge profile
 * between them is cut down to the clear zones and the footprint, and the remaining intervals are
 * stored. A box around the upper edge is then scanned for a grab profile, kept under the
 * annotation's index, by which the zvaiClimbUpTraversal functions read it back.
 */
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiClimbUpAnalyzer.h>

#include <Ai/Internal/SegmentCasting/zvaiGeometrySegmentCaster.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiTraversalAnalyzerSteps.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisUtils.h>

#include <cmath>

namespace Steps = zvaiTraversalAnalyzerSteps;
namespace Utils = zvaiTraversalAnalysisUtils;

zvaiClimbUpAnalyzer::zvaiClimbUpAnalyzer()
    : m_maxUnderhang(1.0f), m_minUpHeight(0.5f), m_maxUpHeight(3.0f), m_grabAngle(1.0f), m_grabScanDepth(1.0f),
      m_verticalLipHeight(1.0f)
{
}

void zvaiClimbUpAnalyzer::analyze(const zvaiTraversalAnalysisContext& context) const
{
    ZV_ASSERT(0x4B1E7D21, m_minUpHeight > 0, "m_minUpHeight > 0");
    ZV_ASSERT(0x4B1E7D22, m_maxUpHeight > m_minUpHeight, "m_maxUpHeight > m_minUpHeight");
    // Within 0 to a quarter turn both the cosine and the sine are non-negative, so the grab
    // direction built from them points neither downward nor forward along the climb.
    ZV_ASSERT(0x4B1E7D23, m_grabAngle >= 0 && m_grabAngle <= Steps::PI / 2,
              "m_grabAngle >= 0 && m_grabAngle <= ZV_REAL_PI / 2");
    ZV_ASSERT(0x4B1E7D24, m_grabScanDepth > 0, "m_grabScanDepth > 0");
    ZV_ASSERT(0x4B1E7D25, m_maxPlanarAngle <= Steps::PI / 2, "m_maxPlanarAngle <= ZV_REAL_PI / 2");
    ZV_ASSERT(0x4B1E7D26, m_maxRelativeSlopeAngle <= Steps::PI, "m_maxRelativeSlopeAngle <= ZV_REAL_PI");
    ZV_ASSERT(0x4B1E7D27, m_verticalLipHeight >= 0, "m_verticalLipHeight >= 0");

    const zvVector4f& up = context.m_settings->m_up;
    zvArray<zvaiPairedEdgeFinder::EdgePair> pairs;
    Steps::findPairs(*this, context, m_minUpHeight, m_maxUpHeight, 0.0f, m_maxUnderhang, true, false, pairs);
    const zvReal cosGrab = std::cos(m_grabAngle), sinGrab = std::sin(m_grabAngle);
    const zvReal d = m_grabScanDepth;

    Steps::PreparedPair prepared;
    zvaiIntervalPartition climb;
    for (const zvaiPairedEdgeFinder::EdgePair& pair : pairs)
    {
        if (!Steps::preparePair(pair, context, prepared) || !prepared.m_startRaised || !prepared.m_endRaised)
        {
            continue;
        }
        const zvReal highestStart =
            std::fmax(Steps::dot3(up, prepared.m_raisedS1), Steps::dot3(up, prepared.m_raisedS0));
        const zvReal lowestEnd = std::fmin(Steps::dot3(up, prepared.m_raisedE1), Steps::dot3(up, prepared.m_raisedE0));
        // The whole raised start edge must lie below the whole raised end edge, as sloping edges
        // can overlap in height: starts at 0 and 1.4 against ends at 1.3 and 2.5 are skipped
        // because 1.4 is not below 1.3.
        if (!(highestStart < lowestEnd))
        {
            continue;
        }
        zvVector4f s1, s0, e1, e0;
        const zvReal ratio = Steps::extendRaised(prepared, context, s1, s0, e1, e0);
        climb.clear();
        Utils::calcLedgeProfile(s1, s0, e1, e0, m_verticalLipHeight, context, climb);
        climb.intersectWith(prepared.m_clearZones);
        Utils::applyFootprint(climb, ratio);
        if (climb.getNumIntervals() == 0)
        {
            continue;
        }

        // The grab scan: a box around the upper edge, d deep on either side of its vertical plane
        // and of the plane across it, reaching 1 beyond each stretch along the edges.
        const zvVector4f f = Steps::minus(prepared.m_e0, prepared.m_e1);
        // j is level and square to the upper edge, g is square to both and points upward: with up
        // (0,0,1) and f (2,0,0), j is (0,1,0) and g is (0,0,1). An edge of no length gives zero
        // vectors.
        const zvVector4f j = Steps::normalizedOrZero(Steps::crossOf(up, f));
        const zvVector4f g = Steps::normalizedOrZero(Steps::crossOf(f, j));
        const zvVector4f e = Steps::normalizedOrZero(Steps::horizontalOf(
            Steps::scaled(Steps::plus(Steps::minus(prepared.m_s0, prepared.m_s1), f, 1.0f), 0.5f), up));
        const zvVector4f climbDir =
            Steps::normalizedOrZero(Steps::horizontalOf(Steps::minus(prepared.m_e1, prepared.m_s1), up));
        // Tilts up back toward the climber by m_grabAngle: at 0 the direction is straight up, at a
        // quarter turn it is level and opposes climbDir.
        const zvVector4f grabDir = Steps::plus(Steps::scaled(up, cosGrab), climbDir, -sinGrab);
        zvVector4f planes[6];
        // Normals point out of the box, so a point is inside where the plane values are negative.
        // If the edge lies at 4 along j and d is 1, the first two planes give 3 - x and x - 5,
        // leaving x between 3 and 5.
        planes[0] = Steps::plane(Steps::scaled(j, -1.0f), Steps::dot3(j, prepared.m_e1) - d);
        planes[1] = Steps::plane(j, -Steps::dot3(j, prepared.m_e1) - d);
        planes[2] = Steps::plane(Steps::scaled(g, -1.0f), Steps::dot3(g, e1) - d);
        planes[3] = Steps::plane(g, -Steps::dot3(g, e1) - d);

        for (const zvaiIntervalPartition::Interval& interval : climb.m_intervals)
        {
            const int idx = Steps::addStretch(*this, context, pair, prepared, interval.m_leftX, interval.m_rightX,
                                              ZVAI_TRAVERSAL_TYPE_CLIMB_UP);
            if (idx < 0)
            {
                continue;
            }
            zvVector4f m0, m1;
            Steps::stretchMiddle(prepared, interval.m_leftX, interval.m_rightX, m0, m1);
            // These two planes depend on the stretch, so they are refilled for each one, while the
            // other four are shared by the whole pair.
            planes[4] = Steps::plane(Steps::scaled(e, -1.0f), Steps::dot3(e, m0) - 1.0f);
            planes[5] = Steps::plane(e, -Steps::dot3(e, m1) - 1.0f);
            Steps::addProfile(context, idx, planes, m0, m1, grabDir, climbDir, up);
        }
    }
}

int zvaiClimbUpTraversal::getNumIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex)
{
    return Steps::getNumProfileIntervals(library, annotationIndex);
}

void zvaiClimbUpTraversal::getIntervalSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex, int i,
                                              zvVector4f& startOut, zvVector4f& endOut)
{
    Steps::getProfileSegment(library, annotationIndex, i, startOut, endOut);
}

bool zvaiClimbUpTraversal::getGrabPoint(const zvaiTraversalAnnotationLibrary& library, int annotationIndex,
                                        const zvVector4f& query, zvVector4f& grabPointOut, zvVector4f& grabNormalOut)
{
    const bool isClimbUp = library.getTraversalType(annotationIndex) == ZVAI_TRAVERSAL_TYPE_CLIMB_UP;
    ZV_ASSERT(0x4B1E7D28, isClimbUp, "Must be a climb-up to have a grab profile");
    // For another traversal type the profile is not read and both outputs keep their values.
    return isClimbUp && Steps::getProfilePoint(library, annotationIndex, query, grabPointOut, grabNormalOut);
}
