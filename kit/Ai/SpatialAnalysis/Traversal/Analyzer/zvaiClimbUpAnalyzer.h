#pragma once

// Climbing from an edge onto a higher one within m_minUpHeight to m_maxUpHeight
// above it, through a free climbing space: one CLIMB_UP annotation per usable
// stretch with its grab profile (read through zvaiClimbUpTraversal).
// Created in code, an analyzer stamps m_userdata 0 and m_baseCost 1.

#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalyzer.h>

class zvaiClimbUpAnalyzer : public zvaiTraversalAnalyzer
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiClimbUpAnalyzer)

    zvaiClimbUpAnalyzer();
    explicit zvaiClimbUpAnalyzer(zvFinishFlag flag) : zvaiTraversalAnalyzer(flag) {}
    const zvClass* getReflectedClass() const override;

    void analyze(const zvaiTraversalAnalysisContext& context) const override;

    /// Deepest underhang below the ledge, world units.
    zvReal m_maxUnderhang;
    /// Lowest climb, world units.
    zvReal m_minUpHeight;
    /// Highest climb, world units.
    zvReal m_maxUpHeight;
    /// Largest angle of the grabbed surface, radians.
    zvReal m_grabAngle;
    /// Depth scanned for a grab, world units.
    zvReal m_grabScanDepth;
    /// Height of the lip checked above the ledge, world units.
    zvReal m_verticalLipHeight;
};

extern zvClass zvaiClimbUpAnalyzerClass;

void zvaiClimbUpAnalyzer_finishCtor(void* object, int finishFlag);
void zvaiClimbUpAnalyzer_cleanup(void* object);
const void* zvaiClimbUpAnalyzer_getVtable();
