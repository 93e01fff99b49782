#pragma once

// Dropping from a ledge onto walkable surface between m_minDropDistance and
// m_maxDropDistance below, through a free vertical passage: one DROP_DOWN
// annotation per usable stretch, a one-way user-edge pair without partitions
// or vectors. Created in code, an analyzer stamps m_userdata 0 and m_baseCost 1.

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
