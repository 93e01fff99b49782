#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiJumpAnalyzer.h>

zvaiJumpAnalyzer::zvaiJumpAnalyzer()
    : m_maxHorizontalDistance(2.0f), m_maxUpHeight(0.5f), m_maxDownHeight(1.0f), m_verticalApex(0.0f)
{
}

void zvaiJumpAnalyzer::analyze(const zvaiTraversalAnalysisContext&) const {}
