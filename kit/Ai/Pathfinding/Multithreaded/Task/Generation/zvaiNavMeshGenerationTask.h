#pragma once

// The tasks of a multithreaded split generation: one generates a chunk, one
// clusters a chunk's mesh once it is generated. They own nothing: the driver
// keeps every object they read or write alive until its task graph is done.
// A run is stopped by setting its abort flag: tasks not yet started skip their
// work, a running generation stops at its next progress step.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/Multithreaded/Task/zvaiDefaultTask.h>
#include <Ai/Pathfinding/Utilities/Hierarchy/zvaiHierarchyUtils.h>

class zvGeometry;
class zvaiDirectedGraphExplicitCost;
class zvaiNavMesh;
class zvaiNavMeshGenerationSettings;

/// Stops a generation once the flag it watches is non-zero; a null flag never stops it.
class ExitOnFlagCallback : public zvaiNavMeshGenerationProgressCallback
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(ExitOnFlagCallback)

    explicit ExitOnFlagCallback(zvInt32* abortFlag) : m_abortFlag(abortFlag) {}

    bool stepStarted(int step, zvaiNavMeshGenerationProgressCallbackContext* context) override;
    bool stepProgress(int step, int current, int total, zvaiNavMeshGenerationProgressCallbackContext* context) override;
    bool stepFinished(int step, zvaiNavMeshGenerationProgressCallbackContext* context) override;

    /// Whether the flag asks to stop; read atomically, as another thread may set it.
    static bool isAborted(zvInt32* abortFlag);

    zvInt32* m_abortFlag;
};

class zvaiNavMeshGenerationTask : public zvaiDefaultTask
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavMeshGenerationTask)

    /// The kind byte of the generation and clustering tasks.
    static constexpr zvUint8 GENERATION_TASK_KIND = 2;

    /// Counter and abort flag null; of the outputs only the nav mesh is set.
    zvaiNavMeshGenerationTask(const zvaiNavMeshGenerationSettings* settings, const zvGeometry* geometry,
                              zvaiNavMesh* navMesh);
    zvaiNavMeshGenerationTask(const zvaiNavMeshGenerationTask& other);
    zvaiNavMeshGenerationTask& operator=(const zvaiNavMeshGenerationTask&) = delete;

    /// Generates into the outputs unless the run is aborted; counts itself in either case. A stopped
    /// generation leaves the outputs as far as they got.
    void process() override;

    const zvaiNavMeshGenerationSettings* m_settings;
    const zvGeometry* m_geometry;
    zvInt32* m_abortFlag;
    zvaiNavMeshGenerationOutputs m_outputs;
    /// The generation's answer, for the driver to look at once the graph is done; GENERATION_ABORTED
    /// when the task skipped its work.
    zvaiNavMeshGenerationResult m_result;
};

class zvaiNavMeshClusteringTask : public zvaiDefaultTask
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavMeshClusteringTask)

    /// Counter, cluster settings and abort flag null.
    zvaiNavMeshClusteringTask(zvaiNavMesh* navMesh, zvaiDirectedGraphExplicitCost* clusterGraph);
    zvaiNavMeshClusteringTask(const zvaiNavMeshClusteringTask& other);
    zvaiNavMeshClusteringTask& operator=(const zvaiNavMeshClusteringTask&) = delete;

    /// Clusters the mesh into the graph (the default settings when none are given) unless the run is
    /// aborted; counts itself in either case. A started clustering runs to its end.
    void process() override;

    zvaiNavMesh* m_navMesh;
    const zvaiHierarchyUtils::ClusterSettings* m_clusterSettings;
    zvInt32* m_abortFlag;
    zvaiDirectedGraphExplicitCost* m_clusterGraph;
};
