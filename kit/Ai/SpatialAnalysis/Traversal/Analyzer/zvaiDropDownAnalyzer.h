#pragma once

// Dropping down from an edge onto a surface below. The body of analyze comes with the
// analysis itself; the tuning members and their defaults are stored.

#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalyzer.h>

class zvaiDropDownAnalyzer : public zvaiTraversalAnalyzer
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiDropDownAnalyzer)

    zvaiDropDownAnalyzer();
    explicit zvaiDropDownAnalyzer(zvFinishFlag flag) : zvaiTraversalAnalyzer(flag) {}
    const zvClass* getReflectedClass() const override;

    void analyze(const zvaiTraversalAnalysisContext& context) const override;

    /// Shortest drop, world units.
    zvReal m_minDropDistance;
    /// Longest drop, world units.
    zvReal m_maxDropDistance;
    /// Deepest underhang below the edge, world units.
    zvReal m_maxUnderhang;
    /// Height of the lip checked at the edge, world units.
    zvReal m_verticalLipHeight;
};

extern zvClass zvaiDropDownAnalyzerClass;

void zvaiDropDownAnalyzer_finishCtor(void* object, int finishFlag);
void zvaiDropDownAnalyzer_cleanup(void* object);
const void* zvaiDropDownAnalyzer_getVtable();
