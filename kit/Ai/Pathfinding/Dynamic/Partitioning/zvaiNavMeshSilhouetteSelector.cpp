/*
 * Leaves a selector without worker support by default: the base setup only asserts and does not
 * touch the task, so a selector that supports workers must override it.
 */
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiNavMeshSilhouetteSelector.h>

#include <Common/Base/System/Error/zvError.h>

void zvaiNavMeshSilhouetteSelector::setupMultithreadedFaceTask(const zvaiNavMeshCutter* /*cutter*/,
                                                               zvaiPackedKey /*faceKey*/,
                                                               zvaiNavMeshCutFaceTask& /*task*/) const
{
    ZV_ASSERT(0x6C2F1B40, false, "Multithreaded setup not supported for this selector.");
}
