/*
 * Steers a slice of characters: one loop asks a callback for ranges of command indices, and for
 * each command sets up a solver agent, computes a velocity and forward, and stores them through
 * the command's output pointer. The entry points differ only in that callback, which hands out the
 * whole slice at once, pieces from one shared index, or pieces from several shared ranges. The
 * shared indices are what tasks compete for, and claiming by atomic addition keeps two tasks off
 * the same command. A run counts itself once, after its last output is written.
 */
#include <Ai/Pathfinding/Multithreaded/Task/LocalSteering/zvaiAvoidanceSolverTask.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolverUtils.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiObstacleCollector.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

// The null commands and the count of -1 must be replaced before a run, as solve asserts on both.
zvaiAvoidanceSolverTask::zvaiAvoidanceSolverTask()
    : zvaiDefaultTask(ZV_NULL, SPU_TYPE_DEFAULT), m_timestep(0.0f), m_sectionInfo(ZV_NULL),
      m_avoidancePairData(ZV_NULL), m_numAvoidancePairData(0), m_commands(ZV_NULL), m_numCommands(-1)
{
}

void zvaiAvoidanceSolverTask::process()
{
    solveCommands(ZV_NULL);
}

template <typename Take> void zvaiAvoidanceSolverTask::solve(const zvVector4f* const* worldVertices, Take take)
{
    ZV_TIMER_BEGIN("TtAvoidanceSolverTask");
    zvMath::checkFlushDenormals();
    ZV_ASSERT(0x6D52FF2D, m_commands != ZV_NULL, "commandPtr");
    ZV_ASSERT(0x4486CD69, m_numCommands > 0, "m_numCommands > 0");
    {
        // A view of the world's records: never freed here.
        zvaiAvoidancePairProperties pairs(const_cast<zvaiAvoidancePairProperties::PairData*>(m_avoidancePairData),
                                          m_numAvoidancePairData);
        // Without records the setup gets a null pointer, not an empty set.
        const zvaiAvoidancePairProperties* pairProperties = m_avoidancePairData != ZV_NULL ? &pairs : ZV_NULL;
        zvaiObstacleCollector collector;
        zvaiAvoidanceSolver::SteeringAgent agent;
        const zvSimdReal timestep(m_timestep);
        int first = 0, end = 0;
        while (take(first, end))
        {
            for (int i = first; i < end; ++i)
            {
                const zvaiAvoidanceSolverCommand command = m_commands[i];
                const zvaiLocalSteeringInput& input = command.m_localSteeringInput;
                const zvArrayBase<const zvaiCharacter*> neighbors(
                    const_cast<const zvaiCharacter**>(command.m_nearbyCharacters), command.m_numNearbyCharacters,
                    command.m_numNearbyCharacters);
                const zvArrayBase<const zvaiObstacleGenerator*> generators(
                    const_cast<const zvaiObstacleGenerator**>(command.m_obstacleGenerators),
                    command.m_numObstacleGenerators, command.m_numObstacleGenerators);
                // One collector and one agent serve the whole run, so the collector is reset for
                // this character before setupAgent uses it.
                collector.reset(command.m_numNearbyCharacters, input.m_character->getPosition(), input.m_currentUp);
                zvaiAvoidanceSolverUtils::setupAgent(input, m_sectionInfo, command.m_currentNavMeshFaceKey,
                                                     command.m_erosionRadius, neighbors, generators, pairProperties,
                                                     agent, collector, worldVertices);
                zvaiLocalSteeringOutput output;
                const zvResult result = zvaiAvoidanceSolverUtils::calcSteerVel(timestep, input.m_currentUp, agent,
                                                                               output.m_velocity, output.m_forward);
                // Packed only after calcSteerVel, which writes the whole forward and would
                // overwrite the w lane. A failure stores bit pattern 0x3F000001, a success
                // 0x3F000000 (0.5).
                zvaiLocalSteeringOutput::packResult(result.isFailure() ? 1u : 0u, output.m_forward);
                *command.m_output = output;
            }
        }
        ZV_TIMER_END();
        // Runs even when take handed out nothing. With shared commands, one task's count does not
        // mean the batch is solved: others may still be working on pieces they took.
        incrementCounter();
    }
}

void zvaiAvoidanceSolverTask::solveCommands(const zvVector4f* const* worldVertices)
{
    // Makes the callback answer true once, with the whole slice, and false on the second call,
    // which ends the loop.
    bool taken = false;
    solve(worldVertices,
          [&](int& first, int& end)
          {
              first = 0;
              end = m_commands != ZV_NULL ? m_numCommands : 0;
              const bool fresh = !taken;
              taken = true;
              return fresh;
          });
}

void zvaiAvoidanceSolverTask::solveSharedCommands(const zvVector4f* const* worldVertices, std::atomic<int>& next,
                                                  int numPerPiece)
{
    const int piece = zvMax2(1, numPerPiece);
    const int numCommands = m_commands != ZV_NULL ? m_numCommands : 0;
    solve(worldVertices,
          [&](int& first, int& end)
          {
              // With 10 commands and pieces of 4, successive calls give [0, 4), [4, 8) and [8,
              // 10); the next gets 12 and stops. Relaxed order is enough because the addition only
              // has to hand out distinct indices.
              first = next.fetch_add(piece, std::memory_order_relaxed);
              end = zvMin2(numCommands, first + piece);
              return first < numCommands;
          });
}

void zvaiAvoidanceSolverTask::solveSharedRanges(const zvVector4f* const* worldVertices,
                                                zvaiAvoidanceCommandRange* ranges, int numRanges, int home,
                                                int numPerPiece)
{
    const int piece = zvMax2(1, numPerPiece);
    const int numCommands = m_commands != ZV_NULL ? m_numCommands : 0;
    // Both cursors outlive the single call, so a range found empty is not visited again by this
    // task. Home 5 with 4 ranges starts at 1, then goes to 2, 3 and 0.
    int visited = 0;
    int at = numRanges > 0 ? home % numRanges : 0;
    solve(worldVertices,
          [&](int& first, int& end)
          {
              for (; visited < numRanges; ++visited, at = at + 1 == numRanges ? 0 : at + 1)
              {
                  zvaiAvoidanceCommandRange& range = ranges[at];
                  // A range that is already empty is not touched: the test reads its line shared.
                  const int rangeEnd = zvMin2(numCommands, int(range.m_end));
                  if (range.m_next.load(std::memory_order_relaxed) >= rangeEnd)
                  {
                      continue;
                  }
                  // Another task may have emptied the range since the load, so the claimed index
                  // is tested again. Returning without moving on makes the next call try this
                  // range first.
                  first = range.m_next.fetch_add(piece, std::memory_order_relaxed);
                  if (first < rangeEnd)
                  {
                      end = zvMin2(rangeEnd, first + piece);
                      return true;
                  }
              }
              return false;
          });
}
