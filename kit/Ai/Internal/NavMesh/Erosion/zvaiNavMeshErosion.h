#pragma once

// Shrinks a generated nav mesh by the character's radius so that no point left
// on it is closer than that to a wall or a drop. Until the eroder is built the
// mesh is handed on as it is.

#include <Common/Base/Types/zvBaseTypes.h>

class zvaiNavMesh;
class zvaiNavMeshGenerationSettings;
class zvaiNavMeshGenerationProgressCallback;

class zvaiNavMeshErosion
{
public:
    /// The per-face silhouette store and its selector (zvaiNavMeshErosionSilhouetteStore.h).
    struct Util;

    /// Writes the eroded mesh into resultOut (passed empty). ZV_FAILURE when memory runs out,
    /// resultOut then holding nothing of use.
    static zvResult erodeNavMesh(const zvaiNavMesh& mesh, const zvaiNavMeshGenerationSettings& settings,
                                 zvaiNavMesh& resultOut, zvaiNavMeshGenerationProgressCallback* callback);
};
