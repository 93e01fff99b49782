#include <Ai/Pathfinding/Multithreaded/Task/LocalSteering/zvaiBehaviorCalcVelocitiesTask.h>

#include <Ai/Pathfinding/Character/Behavior/zvaiBehavior.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>

zvaiBehaviorCalcVelocitiesTask::zvaiBehaviorCalcVelocitiesTask()
    : zvaiDefaultTask(ZV_NULL, SPU_TYPE_BEHAVIOR), m_behaviors(ZV_NULL), m_numBehaviors(-1), m_outputs(ZV_NULL),
      m_outputsBufferSize(-1), m_timestep(-1.0f)
{
}

void zvaiBehaviorCalcVelocitiesTask::process()
{
    zvMath::checkFlushDenormals();
    ZV_TIMER_BEGIN("TtCalcVelocities Task");
    for (int b = 0; b < m_numBehaviors; ++b)
    {
        zvaiBehavior& behavior = *m_behaviors[b];
        const int numCharacters = behavior.getNumCharacters();
        for (int k = 0; k < numCharacters; ++k)
        {
            zvaiCharacter* character = behavior.getCharacter(k);
            // Steering on other cores read the characters last step: the face's line is asked for
            // in the state its store needs while this character's query runs.
            if (k + 1 < numCharacters)
            {
                zvPrefetchForWrite(&behavior.getCharacter(k + 1)->m_currentNavMeshFace);
            }
            if (character->getState() != zvaiCharacter::STATE_MANUAL_CONTROL && behavior.m_world != ZV_NULL)
            {
                behavior.m_world->updateCharacterFace(*character);
            }
        }
        ZV_TIMER_BEGIN("TtcalcVelocities");
        int n = behavior.calcVelocities(m_timestep, m_outputs, m_outputsBufferSize);
        ZV_TIMER_END();
        ZV_ASSERT(0x6ECD8A9B, n <= m_outputsBufferSize, "numOutputsWritten <= outputsBufferSize");
        // Past the room lies the next task's slice; the cursor must not follow the behaviour there.
        n = zvMax2(0, zvMin2(n, m_outputsBufferSize));
        m_outputs += n;
        m_outputsBufferSize -= n;
    }
    ZV_ASSERT(0x29032E1D, m_outputsBufferSize == 0, "Mismatch in number of characters returned by calcVelocities");
    incrementCounter();
    ZV_TIMER_END();
}
