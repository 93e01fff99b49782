// The generation and clustering tasks of the multithreaded split generation.
// They run on any thread of the pool; each writes only its own chunk's
// objects, and the abort flag is only ever read (atomically: the thread that
// sets it is another one).

#include <Ai/Pathfinding/Multithreaded/Task/Generation/zvaiNavMeshGenerationTask.h>

#include <Common/Base/Math/zvMath.h>

#include <atomic>

// Does the work of one chunk on a pool thread, either generating its mesh or clustering it. Both
// tasks look at the abort flag before starting, and generation also polls it at each step through
// the callback. Whether the work ran or was skipped, process ends by counting the task as done.
bool ExitOnFlagCallback::isAborted(zvInt32* abortFlag)
{
    // A null flag means the run can't be aborted, and any non-zero value stops it. Relaxed order
    // is enough because no other data is read on the strength of the flag.
    return abortFlag != ZV_NULL && std::atomic_ref<zvInt32>(*abortFlag).load(std::memory_order_relaxed) != 0;
}

bool ExitOnFlagCallback::stepStarted(int, zvaiNavMeshGenerationProgressCallbackContext*)
{
    return !isAborted(m_abortFlag);
}

bool ExitOnFlagCallback::stepProgress(int, int, int, zvaiNavMeshGenerationProgressCallbackContext*)
{
    return !isAborted(m_abortFlag);
}

bool ExitOnFlagCallback::stepFinished(int, zvaiNavMeshGenerationProgressCallbackContext*)
{
    return !isAborted(m_abortFlag);
}

// The result starts as aborted, so a task that is skipped or never run can't be mistaken for a
// finished one.
zvaiNavMeshGenerationTask::zvaiNavMeshGenerationTask(const zvaiNavMeshGenerationSettings* settings,
                                                     const zvGeometry* geometry, zvaiNavMesh* navMesh)
    : zvaiDefaultTask(ZV_NULL, SpuType(GENERATION_TASK_KIND)), m_settings(settings), m_geometry(geometry),
      m_abortFlag(ZV_NULL), m_result(GENERATION_ABORTED)
{
    m_outputs.m_navMesh = navMesh;
}

// Tasks are set up as locals and then copied into an array, so a new field must be added here too
// or it is lost.
zvaiNavMeshGenerationTask::zvaiNavMeshGenerationTask(const zvaiNavMeshGenerationTask& other)
    : zvaiDefaultTask(other.m_sharedCounter, SpuType(other.m_spuType)), m_settings(other.m_settings),
      m_geometry(other.m_geometry), m_abortFlag(other.m_abortFlag), m_outputs(other.m_outputs), m_result(other.m_result)
{
}

void zvaiNavMeshGenerationTask::process()
{
    zvMath::checkFlushDenormals();
    ExitOnFlagCallback callback(m_abortFlag);
    if (!ExitOnFlagCallback::isAborted(m_abortFlag) && m_settings != ZV_NULL && m_geometry != ZV_NULL)
    {
        m_result = zvaiNavMeshGenerationUtils::generateNavMeshOutputs(*m_settings, *m_geometry, m_outputs, &callback);
    }
    // Reached on the skipped path as well, so the counter doesn't come up short after an abort.
    incrementCounter();
}

zvaiNavMeshClusteringTask::zvaiNavMeshClusteringTask(zvaiNavMesh* navMesh, zvaiDirectedGraphExplicitCost* clusterGraph)
    : zvaiDefaultTask(ZV_NULL, SpuType(zvaiNavMeshGenerationTask::GENERATION_TASK_KIND)), m_navMesh(navMesh),
      m_clusterSettings(ZV_NULL), m_abortFlag(ZV_NULL), m_clusterGraph(clusterGraph)
{
}

zvaiNavMeshClusteringTask::zvaiNavMeshClusteringTask(const zvaiNavMeshClusteringTask& other)
    : zvaiDefaultTask(other.m_sharedCounter, SpuType(other.m_spuType)), m_navMesh(other.m_navMesh),
      m_clusterSettings(other.m_clusterSettings), m_abortFlag(other.m_abortFlag), m_clusterGraph(other.m_clusterGraph)
{
}

void zvaiNavMeshClusteringTask::process()
{
    zvMath::checkFlushDenormals();
    if (!ExitOnFlagCallback::isAborted(m_abortFlag) && m_navMesh != ZV_NULL && m_clusterGraph != ZV_NULL)
    {
        // Must stay in scope across the call, which may be given its address.
        const zvaiHierarchyUtils::ClusterSettings defaults;
        zvaiHierarchyUtils::clusterNavMesh(*m_navMesh, *m_clusterGraph,
                                           m_clusterSettings ? m_clusterSettings : &defaults);
    }
    incrementCounter();
}
