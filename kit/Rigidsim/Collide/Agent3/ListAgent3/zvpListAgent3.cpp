/*
 * Merges the enabled children of a list shape into a track of per-child agents, which the agent's
 * data holds from step to step. The process function decides which children have agents; the
 * filter update works on that same track, and registration hands both to the shared midphase
 * functions.
 */
#include <Rigidsim/Collide/Agent3/ListAgent3/zvpListAgent3.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>

zvpAgentData* zvpListAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry*, zvpAgentData* data, zvVector4f*,
                                    zvpProcessCollisionOutput& output)
{
    ZV_TIMER_BEGIN("TtList3");
    const zvpShape* shapeB = input.m_bodyB->getShape();
    ZV_ASSERT(0xF031ED45, shapeB->getType() == zvcdShapeType::LIST,
              "input.m_bodyB->getShape()->getType() == zvcdShapeType::LIST");
    const zvpListShape* list = static_cast<const zvpListShape*>(shapeB);
    const int n = list->m_childInfo.getSize();
    zvpShapeKey* keys = zvpMidphaseAgent3_allocateKeys(n);
    int count = 0;
    // Ascending keys are required, since the machine merges them with the track's sorted entries.
    // With child 1 of 4 disabled the keys are 0, 2, 3, and an entry left for key 1 is destroyed
    // when the merge reaches 2.
    for (int j = 0; j < n; ++j)
        if (list->isChildEnabled(j))
            keys[count++] = zvpShapeKey(j);
    keys[count] = ZV_INVALID_SHAPE_KEY;
    zvAgent1nMachine_ProcessSingle(zvpMidphaseAgent3_getData(data)->m_agent1nTrack, input, list->getContainer(), keys,
                                   output);
    // Takes n, the size allocated, not the possibly smaller count.
    zvpMidphaseAgent3_freeKeys(keys, n);
    ZV_TIMER_END();
    return zvpMidphaseAgent3_getEnd(data);
}

void zvpListAgent3_updateFilter(zvpAgentEntry*, zvpAgentData* data, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpCollisionInput& input, zvpContactMgr* mgr, zvpConstraintOwner* owner)
{
    // Any collection type passes here, not only a list as in the process function.
    ZV_ASSERT(0xF031ED45, input.m_dispatcher->hasAlternateType(bodyB.getShape()->getType(), zvcdShapeType::COLLECTION),
              "input.m_dispatcher->hasAlternateType(bodyB.getShape()->getType(), zvcdShapeType::COLLECTION)");
    zvpMidphaseAgent3_updateFilterSingle(zvpMidphaseAgent3_getData(data)->m_agent1nTrack, bodyA, bodyB, input, mgr,
                                         owner);
}

void zvpListAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher)
{
    // The list is registered as the second type, so both functions look for it in body B.
    dispatcher->registerAgent3(zvpMidphaseAgent3_makeFuncs(zvpListAgent3_process, zvpListAgent3_updateFilter),
                               zvcdShapeType::ALL_SHAPE_TYPES, zvcdShapeType::LIST);
}
