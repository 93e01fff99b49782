#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDropDownAnalyzer.h>

zvaiDropDownAnalyzer::zvaiDropDownAnalyzer()
    : m_minDropDistance(0.5f), m_maxDropDistance(3.0f), m_maxUnderhang(1.0f), m_verticalLipHeight(1.0f)
{
}

void zvaiDropDownAnalyzer::analyze(const zvaiTraversalAnalysisContext&) const {}
