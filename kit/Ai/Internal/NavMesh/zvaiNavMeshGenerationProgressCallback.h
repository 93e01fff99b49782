#pragma once

// How generation and simplification report their steps and how a caller stops
// them: every call answers whether to go on. The base class always goes on; a
// driver given no callback uses one. The context points at the run's
// intermediate data, valid only during the call that receives it.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Types/zvBaseTypes.h>

class zvGeometry;
class zvBitField;
class zvaiNavMesh;
class zvaiNavMeshGenerationSettings;
class zvVector4f;
template <typename T> class zvArrayBase;

struct zvaiNavMeshGenerationProgressCallbackContext
{
    explicit zvaiNavMeshGenerationProgressCallbackContext(const zvaiNavMeshGenerationSettings* settings)
        : m_settings(settings)
    {
    }

    const zvaiNavMeshGenerationSettings* m_settings;
    const zvGeometry* m_weldedGeometry = ZV_NULL;
    const zvBitField* m_walkableTriangles = ZV_NULL;
    const zvBitField* m_cuttingTriangles = ZV_NULL;
    const zvaiNavMesh* m_unsimplifiedNavMesh = ZV_NULL;
    const zvaiNavMesh* m_simplifiedNavMesh = ZV_NULL;
    const zvaiNavMesh* m_originalMesh = ZV_NULL;
    const zvaiNavMesh* m_simplifiedMesh = ZV_NULL;
    const zvArrayBase<int>* m_boundaryFilterNumEdgesInGroup = ZV_NULL;
    const zvArrayBase<int>* m_boundaryFilterEdgesToRemove = ZV_NULL;
    const zvArrayBase<int>* m_numFacesInPartition = ZV_NULL;
    const zvArrayBase<int>* m_partitions = ZV_NULL;
    /// The partition border segments, as the simplification keeps them.
    const void* m_segments = ZV_NULL;
    const zvArrayBase<zvVector4f>* m_segmentVertices = ZV_NULL;
};

class zvaiNavMeshGenerationProgressCallback
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiNavMeshGenerationProgressCallback)

    /// 1 to 10 and 21 are the generation driver's, 11 to 20 the simplification's.
    enum NavMeshGenerationStep
    {
        STEP_GENERATION_FIRST = 1,
        STEP_GENERATION_LAST = 10,
        STEP_SIMPLIFICATION_START = 11,
        STEP_MERGE_SHARED_VERTICES = 12,
        STEP_FILTER_BOUNDARY_EDGES = 13,
        STEP_PARTITION = 14,
        STEP_TRACE_BORDERS = 15,
        STEP_SIMPLIFY_SEGMENTS = 16,
        STEP_TRIANGULATE_PARTITIONS = 17,
        STEP_CONNECT_EDGES = 18,
        STEP_MERGE_FACES = 19,
        STEP_SIMPLIFICATION_END = 20,
        STEP_GENERATION_FINAL = 21
    };

    zvaiNavMeshGenerationProgressCallback() {}
    virtual ~zvaiNavMeshGenerationProgressCallback() {}

    /// False stops the run before the step.
    virtual bool stepStarted(int step, zvaiNavMeshGenerationProgressCallbackContext* context);
    /// False stops the run inside the step's loop.
    virtual bool stepProgress(int step, int current, int total, zvaiNavMeshGenerationProgressCallbackContext* context);
    /// False stops the run after the step; the run still counts as cancelled.
    virtual bool stepFinished(int step, zvaiNavMeshGenerationProgressCallbackContext* context);
    /// A pair the edge-pair test of edge connection rejected (mesh, face and edge of each side, code).
    virtual void edgePairRejected(int mesh, int faceA, int edgeA, int faceB, int edgeB, int code);
};
