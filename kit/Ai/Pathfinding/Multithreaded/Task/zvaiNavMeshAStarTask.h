#pragma once

// A batch of nav-mesh path requests run as one task on a worker thread. Each
// command is answered as the synchronous path search answers it, except that
// every result goes into fixed buffers the requester supplied, the search
// memory comes from the running thread's stack allocator at the small
// multi-threaded sizes, and the batch shares one iteration budget.

#include <Ai/Pathfinding/Multithreaded/Task/zvaiDefaultTask.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>

struct alignas(16) zvaiNavMeshAStarCommand
{
    enum
    {
        MAX_GOALS = 16
    };

    zvaiNavMeshAStarCommand();

    zvVector4f m_startPoint;
    /// The goal when there is one; with more, the first of m_multipleGoalPoints.
    zvVector4f m_goalPoint;
    zvaiPackedKey m_startFaceKey;
    zvaiPackedKey m_goalFaceKey;
    /// Used when there are two goals or more (16-byte aligned).
    const zvVector4f* m_multipleGoalPoints;
    const zvaiPackedKey* m_multipleGoalFaceKeys;
    /// Below MAX_GOALS.
    zvInt32 m_numGoals;
    zvInt32 m_maxNumberOfIterations;
    zvaiAgentTraversalInfo m_agentInfo;
    /// Each may be null.
    zvaiAstarOutputParameters* m_AStarOutput;
    zvaiPackedKey* m_edgesOut;
    zvInt32 m_maxEdgesOut;
    zvaiPath::PathPoint* m_pointsOut;
    zvInt32 m_maxPointsOut;
};

class alignas(16) zvaiNavMeshPathfindingTask : public zvaiDefaultTask
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavMeshPathfindingTask)

    enum TaskType : zvUint8
    {
        TASK_ASTAR = 0
    };

    explicit zvaiNavMeshPathfindingTask(const zvaiStreamingCollection& collection);

    /// Shared by every command; up must be a unit vector.
    zvaiNavMeshPathSearchParameters m_searchParameters;
    /// Iterations left for the whole batch.
    zvInt32 m_maxNumIterationsTotal;
    const zvArray<zvaiStreamingCollection::InstanceInfo>* m_streamingSectionInfo;
    /// Requester-owned; they and their buffers must stay valid until the task ran.
    zvaiNavMeshAStarCommand* m_commands;
    zvInt32 m_numCommands;
    zvUint8 m_taskType;
};

class alignas(16) zvaiNavMeshAStarTask : public zvaiNavMeshPathfindingTask
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavMeshAStarTask)

    explicit zvaiNavMeshAStarTask(const zvaiStreamingCollection& collection) : zvaiNavMeshPathfindingTask(collection) {}

    /// Runs the commands in order, then tells the shared counter.
    void process() override;

    /// The straight path from the command's start point to its (first) goal point into its point buffer,
    /// then the terminator; false when the buffer is too small for all three.
    static bool writeStraightPath(const zvaiNavMeshAStarCommand& command);

private:
    void processCommand(zvaiNavMeshAStarCommand& command, int commandIndex, int openSetBytes, int searchStateBytes,
                        int hierarchyOpenSetBytes, int hierarchySearchStateBytes);
};

// Tasks are placed into task-queue blocks: stay below the largest object and keep vectors aligned.
static_assert(sizeof(zvaiNavMeshAStarTask) < 0x8000);
static_assert(alignof(zvaiNavMeshAStarTask) == 16);
