#pragma once

// Shrinks a generated nav mesh by the character's radius so that no point left
// on it is closer than that to a wall or a drop: bands along every boundary or
// blocked edge and wedge fans around convex corners cut the mesh through a
// temporary AI world's nav-mesh cutter; slivers are collapsed and the result
// welded.

#include <Common/Base/Types/zvBaseTypes.h>

class zvaiNavMesh;
class zvaiNavMeshGenerationSettings;
class zvaiNavMeshGenerationProgressCallback;

class zvaiNavMeshErosion
{
public:
    /// The per-face silhouette store and its selector (zvaiNavMeshErosionSilhouetteStore.h).
    struct Util;
    /// The query mediator loading a mesh into a world needs; erosion never queries it.
    class DummyQueryMediator;

    /// Writes the mesh eroded by half the settings' minCharacterWidth into resultOut (passed empty) and
    /// tags it with that radius. A radius that is not positive and finite, an up vector off the coordinate
    /// axes (outside wall climbing, which works in each face's plane), a vertex that is not a number or a mesh
    /// the world refuses is reported: resultOut then holds a copy of the input and the answer is ZV_FAILURE.
    static zvResult erodeNavMesh(const zvaiNavMesh& mesh, const zvaiNavMeshGenerationSettings& settings,
                                 zvaiNavMesh& resultOut, zvaiNavMeshGenerationProgressCallback* callback);

    /// 1 / (2 acos(radius / (radius + error))): segments per radian of a polygon around the circle whose
    /// vertices lie at most error outside it.
    static zvReal segmentsPerRadian(zvReal radius, zvReal error);
};
