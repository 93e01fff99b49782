/*
 * Default callbacks that let a run go on through each step and ignore rejected edge pairs, so a
 * subclass need override only the events it wants to watch or stop at.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>

bool zvaiNavMeshGenerationProgressCallback::stepStarted(int, zvaiNavMeshGenerationProgressCallbackContext*)
{
    return true;
}

bool zvaiNavMeshGenerationProgressCallback::stepProgress(int, int, int, zvaiNavMeshGenerationProgressCallbackContext*)
{
    return true;
}

bool zvaiNavMeshGenerationProgressCallback::stepFinished(int, zvaiNavMeshGenerationProgressCallbackContext*)
{
    return true;
}

void zvaiNavMeshGenerationProgressCallback::edgePairRejected(int, int, int, int, int, int) {}
