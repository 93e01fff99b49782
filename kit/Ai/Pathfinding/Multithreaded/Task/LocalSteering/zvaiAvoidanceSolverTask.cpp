#include <Ai/Pathfinding/Multithreaded/Task/LocalSteering/zvaiAvoidanceSolverTask.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolverUtils.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiObstacleCollector.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

zvaiAvoidanceSolverTask::zvaiAvoidanceSolverTask()
    : zvaiDefaultTask(ZV_NULL, SPU_TYPE_DEFAULT), m_timestep(0.0f), m_sectionInfo(ZV_NULL),
      m_avoidancePairData(ZV_NULL), m_numAvoidancePairData(0), m_commands(ZV_NULL), m_numCommands(-1)
{
}

void zvaiAvoidanceSolverTask::process()
{
    solveCommands(ZV_NULL);
}

void zvaiAvoidanceSolverTask::solveCommands(const zvVector4f* const* worldVertices)
{
    solve(worldVertices, ZV_NULL, 0);
}

void zvaiAvoidanceSolverTask::solveSharedCommands(const zvVector4f* const* worldVertices, std::atomic<int>& next,
                                                  int numPerPiece)
{
    solve(worldVertices, &next, numPerPiece);
}

void zvaiAvoidanceSolverTask::solve(const zvVector4f* const* worldVertices, std::atomic<int>* next, int numPerPiece)
{
    ZV_TIMER_BEGIN("TtAvoidanceSolverTask");
    zvMath::checkFlushDenormals();
    ZV_ASSERT(0x6D52FF2D, m_commands != ZV_NULL, "commandPtr");
    ZV_ASSERT(0x4486CD69, m_numCommands > 0, "m_numCommands > 0");
    const int numCommands = m_commands != ZV_NULL ? m_numCommands : 0;
    {
        // A view of the world's records: never freed here.
        zvaiAvoidancePairProperties pairs(const_cast<zvaiAvoidancePairProperties::PairData*>(m_avoidancePairData),
                                          m_numAvoidancePairData);
        const zvaiAvoidancePairProperties* pairProperties = m_avoidancePairData != ZV_NULL ? &pairs : ZV_NULL;
        zvaiObstacleCollector collector;
        zvaiAvoidanceSolver::SteeringAgent agent;
        const zvSimdReal timestep(m_timestep);
        const int piece = zvMax2(1, numPerPiece);
        for (int first = next != ZV_NULL ? next->fetch_add(piece, std::memory_order_relaxed) : 0; first < numCommands;
             first = next != ZV_NULL ? next->fetch_add(piece, std::memory_order_relaxed) : numCommands)
        {
            const int end = next != ZV_NULL ? zvMin2(numCommands, first + piece) : numCommands;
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
                collector.reset(command.m_numNearbyCharacters, input.m_character->getPosition(), input.m_currentUp);
                zvaiAvoidanceSolverUtils::setupAgent(input, m_sectionInfo, command.m_currentNavMeshFaceKey,
                                                     command.m_erosionRadius, neighbors, generators, pairProperties,
                                                     agent, collector, worldVertices);
                zvaiLocalSteeringOutput output;
                const zvResult result = zvaiAvoidanceSolverUtils::calcSteerVel(timestep, input.m_currentUp, agent,
                                                                               output.m_velocity, output.m_forward);
                zvaiLocalSteeringOutput::packResult(result.isFailure() ? 1u : 0u, output.m_forward);
                *command.m_output = output;
            }
        }
        ZV_TIMER_END();
        incrementCounter();
    }
}
