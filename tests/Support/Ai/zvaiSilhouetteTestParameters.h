#pragma once

// The AI world's silhouette generation parameters (no extra expansion, bevel
// threshold 0.4, size limit 50, simplification 0.005) with up +Z and the x
// axis as reference.

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvexSilhouetteSet.h>

namespace zvaiTest
{
    inline zvaiSilhouetteGenerationParameters worldSilhouetteParameters()
    {
        zvaiSilhouetteGenerationParameters p;
        p.m_extraExpansion = 0.0f;
        p.m_bevelThreshold = 0.4f;
        p.m_maxSilhouetteSize = 50.0f;
        p.m_simplify2dConvexHullThreshold = 0.005f;
        p.m_referenceFrame.set(zvVector4f(0.0f, 0.0f, 1.0f, 0.0f), zvVector4f(1.0f, 0.0f, 0.0f, 0.0f));
        return p;
    }
} // namespace zvaiTest
