#pragma once

// One face of a multithreaded cutting step: on whichever thread takes it,
// gathers the silhouettes of the generators overlapping the face and has a
// face cutter divide it into the task's own results record. It reads the
// instance, the contexts and the generators and writes nothing shared.

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiSilhouetteGenerator.h>
#include <Ai/Pathfinding/Multithreaded/Task/zvaiDefaultTask.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>

struct zvaiFaceCutResults;

/// Calls the generator's generateSilhouettes.
typedef void (*zvaiSilhouetteGenerationFunction)(const zvaiSilhouetteGenerator* generator,
                                                 const zvQTransformf& transform,
                                                 const zvaiSilhouetteGenerationParameters& params,
                                                 zvArrayBase<zvVector4f>& verticesOut, zvArrayBase<int>& sizesOut);
/// Calls the generator's getAabb.
typedef void (*zvaiSilhouetteAabbFunction)(const zvaiSilhouetteGenerator* generator, const zvQTransformf& transform,
                                           zvAabb& aabbOut);

class alignas(16) zvaiNavMeshCutFaceTask : public zvaiDefaultTask
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavMeshCutFaceTask)

    zvaiNavMeshCutFaceTask();

    void process() override;

    /// How every task reaches a generator; both start at the generator's own operations.
    static zvaiSilhouetteGenerationFunction s_silhouetteGenerationFunction;
    static zvaiSilhouetteAabbFunction s_silhouetteAabbFunction;

    const zvaiNavMeshInstance* m_meshInstance;
    zvaiPackedKey m_faceKey;
    /// The face's list in the overlap manager; read while the step lasts.
    zvaiSilhouetteGeneratorSectionContext* const* m_generatorContexts;
    /// Below 1: no silhouette touches the face.
    zvInt32 m_numGeneratorContexts;
    /// Contexts before it cut (material -1); -1: every context uses its generator's material.
    zvInt32 m_firstPaintingIndex;
    /// The overlap manager's up, also on a climbing mesh.
    zvVector4f m_up;
    zvReal m_cellExtrusion;
    /// Mesh erosion radius plus the manager's radius expansion.
    zvReal m_silhouetteExpansion;
    zvReal m_erosionRadius;
    /// The nav-mesh cutter's forced cell size; 0 or less lets the cutter fit its domain to the face.
    zvReal m_domainQuantum;
    bool m_isClimbing;
    bool m_useNewCutter;
    /// Written only by process; 16-byte aligned.
    zvaiFaceCutResults* m_results;
    /// Read only; the task works on a copy.
    const zvaiSilhouetteGenerationParameters* m_generationParams;
};
