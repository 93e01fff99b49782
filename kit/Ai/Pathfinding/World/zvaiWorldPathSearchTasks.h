#pragma once

// The A* tasks of one multi-threaded path-search step: one template task per
// distinct set of search parameters with the commands of its requests, split
// into tasks of a bounded number of commands that share the step's budget.

#include <Ai/Pathfinding/Multithreaded/Task/zvaiNavMeshAStarTask.h>
#include <Ai/Pathfinding/Multithreaded/Task/zvaiNavVolumeAStarTask.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>

struct zvaiWorld::PathSearchTasks
{
    typedef zvArray<zvaiNavMeshAStarCommand, zvContainerTempAllocator> MeshCommands;
    typedef zvArray<zvaiNavVolumeAStarCommand, zvContainerTempAllocator> VolumeCommands;
    typedef zvArray<zvaiNavMeshAStarTask, zvContainerTempAllocator> MeshTasks;
    typedef zvArray<zvaiNavVolumeAStarTask, zvContainerTempAllocator> VolumeTasks;

    explicit PathSearchTasks(zvaiWorld& world) : m_world(world) {}
    ~PathSearchTasks();

    PathSearchTasks(const PathSearchTasks&) = delete;
    PathSearchTasks& operator=(const PathSearchTasks&) = delete;

    /// The first template whose parameters equal the input's (up aside), else a new one.
    int findOrAddMeshTask(const zvaiPathfindingUtil::FindPathInput& input);
    int findOrAddVolumeTask(const zvaiVolumePathfindingUtil::FindPathInput& input);
    /// A command for the input, answering into the output's reserved buffers.
    zvaiNavMeshAStarCommand* addMeshCommand(const zvaiPathfindingUtil::FindPathInput& input,
                                            zvaiPathfindingUtil::FindPathOutput& output);
    zvaiNavVolumeAStarCommand* addVolumeCommand(const zvaiVolumePathfindingUtil::FindPathInput& input,
                                                zvaiVolumePathfindingUtil::FindPathOutput& output);

    /// Copies of the templates, each over its share of the commands: ceil(c / perTask) tasks per
    /// template, interleaved by priority when a budget applies (iterationsPerRequest >= 0).
    void buildTasks(int perTask, int iterationsPerRequest, MeshTasks& meshTasksOut, VolumeTasks& volumeTasksOut);

    /// Reorders the commands so that consecutive runs of ceil(c / g) or fewer each start with one of
    /// the g highest-priority commands: k, k + g, k + 2g, ... for k = 0 .. g - 1.
    template <typename Command>
    static void interleaveCommands(int perTask, zvArray<Command, zvContainerTempAllocator>& commands);
    /// The iterations each request of a budgeted step gets; -1 without a budget.
    static int iterationsPerRequest(int budget, int numRequests, int numThreads);

    zvArray<zvaiNavMeshAStarTask, zvContainerTempAllocator> m_meshTasks;
    zvArray<MeshCommands, zvContainerTempAllocator> m_meshCommands;
    zvArray<zvaiNavVolumeAStarTask, zvContainerTempAllocator> m_volumeTasks;
    zvArray<VolumeCommands, zvContainerTempAllocator> m_volumeCommands;
    zvaiWorld& m_world;
};

template <typename Command>
void zvaiWorld::PathSearchTasks::interleaveCommands(int perTask, zvArray<Command, zvContainerTempAllocator>& commands)
{
    const int c = commands.getSize();
    if (c == 0 || perTask < 1)
    {
        return;
    }
    const int g = c / perTask + (c % perTask != 0 ? 1 : 0);
    zvArray<Command, zvContainerTempAllocator> interleaved;
    interleaved.reserve(c);
    for (int k = 0; k < g; ++k)
    {
        for (int i = k; i < c; i += g)
        {
            interleaved.pushBack(commands[i]);
        }
    }
    commands.swap(interleaved);
}
