#pragma once

// Avoidance for a slice of characters on a worker: each command carries a
// copy of its character's steering input and borrowed views of the
// neighbours found for it, and the task writes the steered velocity and
// forward (with the solver's result in the forward's w lane) into the
// output the command points at. Everything read is left untouched while a
// batch runs, so tasks of one batch run side by side.

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringInput.h>
#include <Ai/Pathfinding/Multithreaded/Task/LocalSteering/zvaiLocalSteeringOutput.h>
#include <Ai/Pathfinding/Multithreaded/Task/zvaiDefaultTask.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>

#include <atomic>

class zvaiCharacter;
class zvaiObstacleGenerator;
class zvaiStreamingCollection;

struct alignas(16) zvaiAvoidanceSolverCommand
{
    zvaiLocalSteeringInput m_localSteeringInput;
    /// Borrowed.
    const zvaiCharacter* const* m_nearbyCharacters;
    const zvaiObstacleGenerator* const* m_obstacleGenerators;
    zvInt32 m_numNearbyCharacters;
    zvInt32 m_numObstacleGenerators;
    zvaiPackedKey m_currentNavMeshFaceKey;
    /// 0 without a face or a loaded section.
    zvReal m_erosionRadius;
    /// Where the result goes.
    zvaiLocalSteeringOutput* m_output;
};

/// A stretch of a batch that several tasks share, [m_next, m_end) not yet taken; on a line of its
/// own, as the tasks take from it side by side.
struct alignas(64) zvaiAvoidanceCommandRange
{
    std::atomic<int> m_next{0};
    zvInt32 m_end = 0;
};

class alignas(16) zvaiAvoidanceSolverTask : public zvaiDefaultTask
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiAvoidanceSolverTask)

    zvaiAvoidanceSolverTask();

    void process() override;
    /// What process does, with the boundary flood reading vertex world positions from
    /// worldVertices (see zvaiNavMeshUtils::getNearbyBoundariesFlood; may be null).
    void solveCommands(const zvVector4f* const* worldVertices);
    /// The same over commands that several tasks share: m_commands and m_numCommands name the
    /// whole batch, and the task takes numPerPiece of them at a time from the index in next
    /// until none is left. A task that starts late takes less, and each command is solved once,
    /// by whichever task took it, to the same bits.
    void solveSharedCommands(const zvVector4f* const* worldVertices, std::atomic<int>& next, int numPerPiece);
    /// The same over a batch cut into numRanges ranges that cover it in order: the task takes
    /// numPerPiece commands at a time from ranges[home] first, then from each range after it in
    /// turn (wrapping round), until every range is empty. A thread that always starts at the
    /// same range solves mostly the same characters step after step and finds their
    /// surroundings in its own cache.
    void solveSharedRanges(const zvVector4f* const* worldVertices, zvaiAvoidanceCommandRange* ranges, int numRanges,
                           int home, int numPerPiece);

    zvReal m_timestep;
    /// The collection whose per-section instance table the boundary queries read; may be null.
    const zvaiStreamingCollection* m_sectionInfo;
    /// Borrowed from the world's pair properties; null and 0 without them.
    const zvaiAvoidancePairProperties::PairData* m_avoidancePairData;
    zvInt32 m_numAvoidancePairData;
    zvaiAvoidanceSolverCommand* m_commands;
    zvInt32 m_numCommands;

private:
    /// Solves the commands take hands out, [first, end) at a time, until it answers false.
    template <typename Take> void solve(const zvVector4f* const* worldVertices, Take take);
};
