/*
 * Finds gaps a character can jump across and records the free stretches. For a pair of raised and
 * extended edges, the space swept at the apex of the jump is cast for obstacles and the hits are
 * turned into the free parts. These are then limited by the clear zones, by columns above take-off
 * and landing when the apex is high, and by the footprint.
 */
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiJumpAnalyzer.h>

#include <Ai/Internal/SegmentCasting/zvaiGeometrySegmentCaster.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiTraversalAnalyzerSteps.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisUtils.h>

namespace Steps = zvaiTraversalAnalyzerSteps;
namespace Utils = zvaiTraversalAnalysisUtils;

zvaiJumpAnalyzer::zvaiJumpAnalyzer()
    : m_maxHorizontalDistance(2.0f), m_maxUpHeight(0.5f), m_maxDownHeight(1.0f), m_verticalApex(0.0f)
{
}

void zvaiJumpAnalyzer::analyze(const zvaiTraversalAnalysisContext& context) const
{
    ZV_ASSERT(0x4B1E7D01, m_maxHorizontalDistance > 0, "m_maxHorizontalDistance > 0");
    // Keeps the height range from being empty. m_maxUpHeight may itself be negative: -0.5 with
    // m_maxDownHeight 1 accepts landings 0.5 to 1 lower.
    ZV_ASSERT(0x4B1E7D02, m_maxUpHeight > -m_maxDownHeight, "m_maxUpHeight > -m_maxDownHeight");
    ZV_ASSERT(0x4B1E7D03, m_maxPlanarAngle <= Steps::PI / 2, "m_maxPlanarAngle <= ZV_REAL_PI / 2");
    ZV_ASSERT(0x4B1E7D04, m_maxRelativeSlopeAngle <= Steps::PI, "m_maxRelativeSlopeAngle <= ZV_REAL_PI");

    const zvaiTraversalAnalysisSettings& settings = *context.m_settings;
    const zvVector4f& up = settings.m_up;
    const zvReal h = settings.m_characterHeight, r = settings.m_characterRadius;
    zvArray<zvaiPairedEdgeFinder::EdgePair> pairs;
    Steps::findPairs(*this, context, -m_maxDownHeight, m_maxUpHeight, 0.0f, m_maxHorizontalDistance, false, false,
                     pairs);
    // The threshold equals the lower end of the columns tested below, so their range up to the
    // apex has a positive length: h 2 and apex 2.5 give 1.8 to 2.5.
    const bool apexIsHigh = m_verticalApex > 0.9f * h;
    const zvaiGeometrySegmentCaster* cutting =
        Steps::canCast(context.m_cuttingCaster) ? context.m_cuttingCaster : ZV_NULL;

    Steps::PreparedPair prepared;
    zvaiIntervalPartition flight;
    for (const zvaiPairedEdgeFinder::EdgePair& pair : pairs)
    {
        if (!Steps::preparePair(pair, context, prepared) || !prepared.m_startRaised || !prepared.m_endRaised)
        {
            continue;
        }
        zvVector4f s1, s0, e1, e0;
        const zvReal ratio = Steps::extendRaised(prepared, context, s1, s0, e1, e0);

        flight.clear();
        if (cutting != ZV_NULL)
        {
            cutting->castTurnedSegmentWithExtrusion(Steps::plus(s1, up, m_verticalApex),
                                                    Steps::plus(s0, up, m_verticalApex),
                                                    Steps::plus(e1, up, m_verticalApex),
                                                    Steps::plus(e0, up, m_verticalApex), Steps::scaled(up, -h), flight);
        }
        // The cast collected what is blocked, so hits at 0.3 to 0.5 leave 0 to 0.3 and 0.5 to 1.
        // Without a caster flight is empty and the whole range counts as free.
        flight.complementInRange(0.0f, 1.0f);
        flight.intersectWith(prepared.m_clearZones);
        if (flight.getNumIntervals() == 0)
        {
            continue;
        }
        if (apexIsHigh && cutting != ZV_NULL)
        {
            const zvVector4f awayFromStart =
                Steps::scaled(Steps::normalizedOrZero(Steps::crossOf(up, Steps::minus(s0, s1))), 2.0f * r);
            // The cross product is taken in the opposite order, so for edges that run the same way
            // this offset points opposite to awayFromStart.
            const zvVector4f awayFromEnd =
                Steps::scaled(Steps::normalizedOrZero(Steps::crossOf(Steps::minus(e0, e1), up)), 2.0f * r);
            if (!Steps::removeColumn(*cutting, s1, s0, up, 0.9f * h, m_verticalApex, awayFromStart, flight) ||
                !Steps::removeColumn(*cutting, e1, e0, up, 0.9f * h, m_verticalApex, awayFromEnd, flight))
            {
                continue;
            }
        }
        Utils::applyFootprint(flight, ratio);
        Steps::addStretches(*this, context, pair, prepared, flight, ZVAI_TRAVERSAL_TYPE_JUMP);
    }
}
