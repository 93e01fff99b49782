#pragma once

// Ducking under something hanging between m_minClearance and m_maxClearance
// above a short crossing between two edges at about one height: one
// DUCK_UNDER annotation per usable stretch with its clearance profile (read
// through zvaiDuckUnderTraversal). Created in code, an analyzer stamps
// m_userdata 0 and m_baseCost 1.

#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalyzer.h>

class zvaiDuckUnderAnalyzer : public zvaiTraversalAnalyzer
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiDuckUnderAnalyzer)

    zvaiDuckUnderAnalyzer();
    explicit zvaiDuckUnderAnalyzer(zvFinishFlag flag) : zvaiTraversalAnalyzer(flag) {}
    const zvClass* getReflectedClass() const override;

    void analyze(const zvaiTraversalAnalysisContext& context) const override;

    /// Widest gap, world units.
    zvReal m_maxHorizontalDistance;
    /// Lowest clearance under the obstacle, world units.
    zvReal m_minClearance;
    /// Highest clearance that still needs ducking, world units.
    zvReal m_maxClearance;
    /// Largest height difference of the edges, world units.
    zvReal m_maxHeightDifference;
};

extern zvClass zvaiDuckUnderAnalyzerClass;

void zvaiDuckUnderAnalyzer_finishCtor(void* object, int finishFlag);
void zvaiDuckUnderAnalyzer_cleanup(void* object);
const void* zvaiDuckUnderAnalyzer_getVtable();
