#pragma once

// Jumping across a gap between two edges. The body of analyze comes with the
// analysis itself; the tuning members and their defaults are stored.

#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalyzer.h>

class zvaiJumpAnalyzer : public zvaiTraversalAnalyzer
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiJumpAnalyzer)

    zvaiJumpAnalyzer();
    explicit zvaiJumpAnalyzer(zvFinishFlag flag) : zvaiTraversalAnalyzer(flag) {}
    const zvClass* getReflectedClass() const override;

    void analyze(const zvaiTraversalAnalysisContext& context) const override;

    /// Widest gap, world units.
    zvReal m_maxHorizontalDistance;
    /// Highest rise, world units.
    zvReal m_maxUpHeight;
    /// Deepest fall, world units.
    zvReal m_maxDownHeight;
    /// Apex height of the jump, world units.
    zvReal m_verticalApex;
};

extern zvClass zvaiJumpAnalyzerClass;

void zvaiJumpAnalyzer_finishCtor(void* object, int finishFlag);
void zvaiJumpAnalyzer_cleanup(void* object);
const void* zvaiJumpAnalyzer_getVtable();
