#pragma once

// Vaulting a thin wall between two facing edges whose top lies m_minWallHeight
// to m_maxWallHeight above the start and is free up to the apex: one VAULT
// annotation per usable stretch with its hand-plant profile (read through
// zvaiVaultTraversal). Created in code, an analyzer stamps m_userdata 0 and m_baseCost 1.

#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalyzer.h>

class zvaiVaultAnalyzer : public zvaiTraversalAnalyzer
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiVaultAnalyzer)

    zvaiVaultAnalyzer();
    explicit zvaiVaultAnalyzer(zvFinishFlag flag) : zvaiTraversalAnalyzer(flag) {}
    const zvClass* getReflectedClass() const override;

    void analyze(const zvaiTraversalAnalysisContext& context) const override;

    /// Thinnest wall, world units.
    zvReal m_minWallWidth;
    /// Thickest wall, world units.
    zvReal m_maxWallWidth;
    /// Lowest wall, world units.
    zvReal m_minWallHeight;
    /// Highest wall, world units.
    zvReal m_maxWallHeight;
    /// Highest rise from start to end, world units.
    zvReal m_maxUpHeight;
    /// Deepest fall from start to end, world units.
    zvReal m_maxDownHeight;
    /// Apex height of the vault, world units.
    zvReal m_verticalApex;
    /// Largest slope of the hand-plant surface, radians.
    zvReal m_handPlantAngle;
    /// Hand-plant extent to the left, world units.
    zvReal m_handPlantLeftExtent;
    /// Hand-plant extent to the right, world units.
    zvReal m_handPlantRightExtent;
};

extern zvClass zvaiVaultAnalyzerClass;

void zvaiVaultAnalyzer_finishCtor(void* object, int finishFlag);
void zvaiVaultAnalyzer_cleanup(void* object);
const void* zvaiVaultAnalyzer_getVtable();
