#pragma once

// The simplification's names for its settings records, which the path-finding
// library defines because the generation settings embed them.

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshSimplificationSettings.h>

class zvaiNavMeshSimplificationUtils
{
public:
    typedef zvaiNavMeshSimplificationSettings Settings;
    typedef zvaiNavMeshSimplificationExtraVertexSettings ExtraVertexSettings;
};
