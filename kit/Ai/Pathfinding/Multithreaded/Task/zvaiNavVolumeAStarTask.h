#pragma once

// A batch of nav-volume path requests run as one task on a worker thread,
// answered as the synchronous volume path finding answers them but into the
// requester's fixed buffers, with stack search memory at the multi-threaded
// sizes and one iteration budget shared by the batch.

#include <Ai/Pathfinding/Multithreaded/Task/zvaiDefaultTask.h>
#include <Ai/Pathfinding/Utilities/zvaiVolumePathfindingUtil.h>

struct alignas(16) zvaiNavVolumeAStarCommand
{
    enum
    {
        MAX_GOALS = 16
    };

    zvaiNavVolumeAStarCommand();

    /// Keys written to m_cellsOut before the first -1 (at most the maximum; 0 without the buffer).
    int countValidKeys() const;
    /// Points written to m_pointsOut before the first terminator (at most the maximum; 0 without the buffer).
    int countValidPoints() const;

    zvVector4f m_startPoint;
    /// The goal when there is one; with more, m_multipleGoalPoints hold them.
    zvVector4f m_goalPoint;
    zvaiPackedKey m_startCellKey;
    zvaiPackedKey m_goalCellKey;
    const zvVector4f* m_multipleGoalPoints;
    const zvaiPackedKey* m_multipleGoalCellKeys;
    zvInt32 m_numGoals;
    zvInt32 m_maxNumberOfIterations;
    zvaiAgentTraversalInfo m_agentInfo;
    /// Each may be null.
    zvaiAstarOutputParameters* m_AStarOutput;
    zvaiPackedKey* m_cellsOut;
    zvInt32 m_maxCellsOut;
    zvaiPath::PathPoint* m_pointsOut;
    zvInt32 m_maxPointsOut;
};

class alignas(16) zvaiNavVolumePathfindingTask : public zvaiDefaultTask
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavVolumePathfindingTask)

    enum TaskType : zvUint8
    {
        TASK_ASTAR = 0
    };

    zvaiNavVolumePathfindingTask(const zvaiStreamingCollection& collection, TaskType type);

    /// Shared by every command; up must be a unit vector.
    zvaiNavVolumePathSearchParameters m_searchParameters;
    /// Iterations left for the whole batch.
    zvInt32 m_maxNumIterationsTotal;
    const zvArray<zvaiStreamingCollection::InstanceInfo>* m_streamingSectionInfo;
    /// Requester-owned; they and their buffers must stay valid until the task ran.
    zvaiNavVolumeAStarCommand* m_commands;
    zvInt32 m_numCommands;
    zvUint8 m_taskType;
};

class alignas(16) zvaiNavVolumeAStarTask : public zvaiNavVolumePathfindingTask
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavVolumeAStarTask)

    explicit zvaiNavVolumeAStarTask(const zvaiStreamingCollection& collection)
        : zvaiNavVolumePathfindingTask(collection, TASK_ASTAR)
    {
    }

    /// Runs the commands in order, then tells the shared counter.
    void process() override;

private:
    void processCommand(zvaiNavVolumeAStarCommand& command, int commandIndex, int openSetBytes, int searchStateBytes);
};

// Tasks are placed into task-queue blocks: stay below the largest object and keep vectors aligned.
static_assert(sizeof(zvaiNavVolumeAStarTask) < 0x8000);
static_assert(alignof(zvaiNavVolumeAStarTask) == 16);
