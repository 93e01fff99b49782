#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiClimbUpAnalyzer.h>

zvaiClimbUpAnalyzer::zvaiClimbUpAnalyzer()
    : m_maxUnderhang(1.0f), m_minUpHeight(0.5f), m_maxUpHeight(3.0f), m_grabAngle(1.0f), m_grabScanDepth(1.0f),
      m_verticalLipHeight(1.0f)
{
}

void zvaiClimbUpAnalyzer::analyze(const zvaiTraversalAnalysisContext&) const {}
