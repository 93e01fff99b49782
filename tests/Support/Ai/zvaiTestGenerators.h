#pragma once

// Box obstacles for the cutting and overlap tests.

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>

namespace zvaiTest
{
    /// A box of the given half width (1 m tall) standing at (x, y); material -1 cuts, others paint.
    inline zvaiPointCloudSilhouetteGenerator* boxGenerator(float x, float y, float half, int material = -1)
    {
        zvaiPointCloudSilhouetteGenerator* g = new zvaiPointCloudSilhouetteGenerator();
        zvAabb local;
        local.m_min.set(-half, -half, -0.5f, 0.0f);
        local.m_max.set(half, half, 0.5f, 0.0f);
        g->setLocalPointsFromAabb(local);
        g->m_transform.m_translation.set(x, y, 0.0f, 0.0f);
        g->m_materialId = material;
        return g;
    }
} // namespace zvaiTest
