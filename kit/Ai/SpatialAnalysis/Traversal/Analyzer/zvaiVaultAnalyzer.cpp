#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiVaultAnalyzer.h>

zvaiVaultAnalyzer::zvaiVaultAnalyzer()
    : m_minWallWidth(0.0078125f), m_maxWallWidth(0.5f), m_minWallHeight(0.5f), m_maxWallHeight(1.5f),
      m_maxUpHeight(0.5f), m_maxDownHeight(1.0f), m_verticalApex(1.5f), m_handPlantAngle(0.5f),
      m_handPlantLeftExtent(0.0f), m_handPlantRightExtent(0.0f)
{
}

void zvaiVaultAnalyzer::analyze(const zvaiTraversalAnalysisContext&) const {}
