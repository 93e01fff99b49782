#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDuckUnderAnalyzer.h>

zvaiDuckUnderAnalyzer::zvaiDuckUnderAnalyzer()
    : m_maxHorizontalDistance(0.5f), m_minClearance(0.5f), m_maxClearance(3.0f), m_maxHeightDifference(0.5f)
{
}

void zvaiDuckUnderAnalyzer::analyze(const zvaiTraversalAnalysisContext&) const {}
