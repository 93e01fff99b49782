#pragma once

// Jumping across a gap between two facing edges at most m_maxHorizontalDistance
// apart, with a free flight under the apex: one JUMP annotation per usable
// stretch, a one-way user-edge pair without partitions or vectors.
// Created in code, an analyzer stamps m_userdata 0 and m_baseCost 1.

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
