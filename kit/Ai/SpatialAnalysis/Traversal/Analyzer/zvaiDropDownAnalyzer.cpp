/*
 * Finds stretches of a ledge from which a character can drop to a lower edge. It works like the
 * climb turned round: pairs whose raised start lies wholly above the raised end get a ledge
 * profile, which is limited to the clear zones and the footprint, and the remaining intervals are
 * stored as annotations.
 */
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDropDownAnalyzer.h>

#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiTraversalAnalyzerSteps.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisUtils.h>

#include <cmath>

namespace Steps = zvaiTraversalAnalyzerSteps;
namespace Utils = zvaiTraversalAnalysisUtils;

zvaiDropDownAnalyzer::zvaiDropDownAnalyzer()
    : m_minDropDistance(0.5f), m_maxDropDistance(3.0f), m_maxUnderhang(1.0f), m_verticalLipHeight(1.0f)
{
}

void zvaiDropDownAnalyzer::analyze(const zvaiTraversalAnalysisContext& context) const
{
    ZV_ASSERT(0x4B1E7D11, m_minDropDistance > 0, "m_minDropDistance > 0");
    ZV_ASSERT(0x4B1E7D12, m_maxDropDistance > m_minDropDistance, "m_maxDropDistance > m_minDropDistance");
    ZV_ASSERT(0x4B1E7D13, m_maxUnderhang >= 0, "m_maxUnderhang >= 0");
    ZV_ASSERT(0x4B1E7D14, m_verticalLipHeight >= 0, "m_verticalLipHeight >= 0");

    const zvVector4f& up = context.m_settings->m_up;
    zvArray<zvaiPairedEdgeFinder::EdgePair> pairs;
    // Heights count from the start edge, so a drop is negative and the longest one comes first:
    // the defaults give the range -3 to -0.5.
    Steps::findPairs(*this, context, -m_maxDropDistance, -m_minDropDistance, 0.0f, m_maxUnderhang, false, true, pairs);

    Steps::PreparedPair prepared;
    zvaiIntervalPartition drop;
    for (const zvaiPairedEdgeFinder::EdgePair& pair : pairs)
    {
        if (!Steps::preparePair(pair, context, prepared) || !prepared.m_startRaised || !prepared.m_endRaised)
        {
            continue;
        }
        const zvReal lowestStart =
            std::fmin(Steps::dot3(up, prepared.m_raisedS1), Steps::dot3(up, prepared.m_raisedS0));
        const zvReal highestEnd = std::fmax(Steps::dot3(up, prepared.m_raisedE1), Steps::dot3(up, prepared.m_raisedE0));
        if (!(lowestStart > highestEnd))
        {
            continue;
        }
        zvVector4f s1, s0, e1, e0;
        const zvReal ratio = Steps::extendRaised(prepared, context, s1, s0, e1, e0);

        // The ledge profile runs from e0 to e1, against t.
        drop.clear();
        Utils::calcLedgeProfile(e0, e1, s0, s1, m_verticalLipHeight, context, drop);
        // Turns x into 1 - x, so 0.1 to 0.3 becomes 0.7 to 0.9. It must come before the
        // intersection, since the clear zones are measured along t and would otherwise cut the
        // wrong end.
        drop.mirrorX(0.5f);
        drop.intersectWith(prepared.m_clearZones);
        Utils::applyFootprint(drop, ratio);
        Steps::addStretches(*this, context, pair, prepared, drop, ZVAI_TRAVERSAL_TYPE_DROP_DOWN);
    }
}
