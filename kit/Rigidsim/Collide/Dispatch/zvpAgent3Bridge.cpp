#include <Rigidsim/Collide/Dispatch/zvpAgent3Bridge.h>

#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>

namespace
{
    /// The bridge's state: the agent pointer in its first word, 16 bytes in all.
    constexpr int BRIDGE_DATA_SIZE = 16;

    ZV_FORCE_INLINE zvpCollisionAgent*& agentOf(zvpAgentData* data)
    {
        return *reinterpret_cast<zvpCollisionAgent**>(data);
    }
    ZV_FORCE_INLINE zvpAgentData* endOf(zvpAgentData* data)
    {
        return reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(data) + BRIDGE_DATA_SIZE);
    }

    zvpAgentData* create(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data)
    {
        entry->m_streamCommand =
            zvUint8(zvAgent3::STREAM_CALL_BRIDGE | (entry->m_streamCommand & zvAgent3::STREAM_TRANSFORM_FLAG));
        agentOf(data) = input.m_input->m_dispatcher->getNewCollisionAgent(*input.m_bodyA, *input.m_bodyB,
                                                                          *input.m_input, input.m_contactMgr);
        entry->m_numContactPoints = 255;
        return endOf(data);
    }

    void destroy(zvpAgentEntry*, zvpAgentData* data, zvpContactMgr*, zvpConstraintOwner* owner, zvpCollisionDispatcher*)
    {
        agentOf(data)->cleanup(owner);
    }

    void removePoint(zvpAgentEntry*, zvpAgentData* data, zvUint16 id)
    {
        agentOf(data)->removePoint(id);
    }
    void commitPotential(zvpAgentEntry*, zvpAgentData* data, zvUint16 id)
    {
        agentOf(data)->commitPotential(id);
    }
    void createZombie(zvpAgentEntry*, zvpAgentData* data, zvUint16 id)
    {
        agentOf(data)->createZombie(id);
    }

    void updateFilter(zvpAgentEntry*, zvpAgentData* data, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                      const zvpCollisionInput& input, zvpContactMgr*, zvpConstraintOwner* owner)
    {
        agentOf(data)->updateShapeCollectionFilter(bodyA, bodyB, input, owner);
    }

    void invalidateTim(zvpAgentEntry*, zvpAgentData* data, const zvpCollisionInput& input)
    {
        agentOf(data)->invalidateTim(input);
    }

    void warpTime(zvpAgentEntry*, zvpAgentData* data, zvReal oldTime, zvReal newTime, const zvpCollisionInput& input)
    {
        agentOf(data)->warpTime(oldTime, newTime, input);
    }

    zvpAgentData* process(const zvpAgent3ProcessInput& input, zvpAgentEntry*, zvpAgentData* data, zvVector4f*,
                          zvpProcessCollisionOutput& output)
    {
        // Agent streams run bridge entries themselves; this path is a fallback.
        ZVP_WARN_ONCE(0x3D0F5A10, "zvAgent3Bridge::process should never be called");
        agentOf(data)->processCollision(*input.m_bodyA, *input.m_bodyB, *input.m_input, output);
        return endOf(data);
    }
} // namespace

int zvAgent3Bridge::registerAgent3(zvpCollisionDispatcher* dispatcher)
{
    zvpCollisionDispatcher::Agent3Funcs f;
    f.m_createFunc = create;
    f.m_destroyFunc = destroy;
    f.m_removePointFunc = removePoint;
    f.m_commitPotentialFunc = commitPotential;
    f.m_createZombieFunc = createZombie;
    f.m_updateFilterFunc = updateFilter;
    f.m_invalidateTimFunc = invalidateTim;
    f.m_warpTimeFunc = warpTime;
    f.m_processFunc = process;
    f.m_isPredictive = 1;
    return dispatcher->registerAgent3(f, zvcdShapeType::ALL_SHAPE_TYPES, zvcdShapeType::ALL_SHAPE_TYPES);
}
