#pragma once

// The cutter's questions about what to cut: which faces changed this step,
// and which silhouettes cover one face.

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvexSilhouetteSet.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

class zvaiNavMeshCutter;
class zvaiNavMeshCutFaceTask;
class zvBitField;

class zvaiNavMeshSilhouetteSelector
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiNavMeshSilhouetteSelector)

    zvaiNavMeshSilhouetteSelector() {}
    virtual ~zvaiNavMeshSilhouetteSelector() {}

    /// Appends the faces to cut again and the faces no silhouette covers any more; with a non-empty bit
    /// field only the sections whose bit is set.
    virtual void getUpdatedFaces(zvaiNavMeshCutter* cutter, zvArray<zvaiPackedKey>& cutFaceKeysOut,
                                 zvArray<zvaiPackedKey>& uncutFaceKeysOut, const zvBitField* sectionsToStep) = 0;
    /// One loop and one material id (-1: cut) per silhouette covering the face, in step.
    virtual void gatherSilhouettesForFace(const zvaiNavMeshCutter* cutter, zvaiPackedKey faceKey,
                                          const zvaiSilhouetteGenerationParameters& params,
                                          zvArray<zvArray<zvVector4f>>& silhouettesOut,
                                          zvArray<zvInt32>& materialIdsOut) = 0;
    /// Whether a silhouette may cover the face, so that it is to stay cut; one that answers false
    /// is restored when a neighbour is. Without an answer every face may be covered.
    virtual bool coversFace(zvaiPackedKey faceKey) const
    {
        (void)faceKey;
        return true;
    }
    /// Fills a cut-face task so that a worker can gather the face's silhouettes itself.
    virtual void setupMultithreadedFaceTask(const zvaiNavMeshCutter* cutter, zvaiPackedKey faceKey,
                                            zvaiNavMeshCutFaceTask& task) const;
};
