#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiVaultAnalyzer.h>

#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiTraversalAnalyzerSteps.h>

namespace Steps = zvaiTraversalAnalyzerSteps;

zvaiVaultAnalyzer::zvaiVaultAnalyzer()
    : m_minWallWidth(0.0078125f), m_maxWallWidth(0.5f), m_minWallHeight(0.5f), m_maxWallHeight(1.5f),
      m_maxUpHeight(0.5f), m_maxDownHeight(1.0f), m_verticalApex(1.5f), m_handPlantAngle(0.5f),
      m_handPlantLeftExtent(0.0f), m_handPlantRightExtent(0.0f)
{
}

void zvaiVaultAnalyzer::analyze(const zvaiTraversalAnalysisContext&) const {}

int zvaiVaultTraversal::getNumIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex)
{
    return Steps::getNumProfileIntervals(library, annotationIndex);
}

void zvaiVaultTraversal::getIntervalSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex, int i,
                                            zvVector4f& startOut, zvVector4f& endOut)
{
    Steps::getProfileSegment(library, annotationIndex, i, startOut, endOut);
}

bool zvaiVaultTraversal::getHandPlantPoint(const zvaiTraversalAnnotationLibrary& library, int annotationIndex,
                                           const zvVector4f& query, zvVector4f& pointOut, zvVector4f& normalOut)
{
    const bool isVault = library.getTraversalType(annotationIndex) == ZVAI_TRAVERSAL_TYPE_VAULT;
    ZV_ASSERT(0x4B1E7D38, isVault, "Must be a vault to have a vault hand-plant profile");
    return isVault && Steps::getProfilePoint(library, annotationIndex, query, pointOut, normalOut);
}
