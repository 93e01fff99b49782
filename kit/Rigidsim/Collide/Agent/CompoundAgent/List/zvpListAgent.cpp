#include <Rigidsim/Collide/Agent/CompoundAgent/List/zvpListAgent.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/ShapeCollection/zvpShapeCollectionAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentUtil.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpMidphaseAgent3.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>

zvpListAgent::zvpListAgent(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput& input, zvpContactMgr* mgr)
    : zvpCollisionAgent(mgr), m_dispatcher(input.m_dispatcher)
{
    zvAgent1nMachine_InitTrack(m_agentTrack);
}

void zvpListAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                    const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output)
{
    if (!m_contactMgr)
    {
        ZV_ASSERT(0x158D6356, false,
                  "No contact manager defined: You probably called processCollision on an Agent which is created "
                  "without a valid zvpContactMgr (e.g. like zvpShapePhantom)");
        return;
    }
    zvpAgent3ProcessInput in;
    zvpInitAgent3ProcessInput(bodyA, bodyB, input, m_contactMgr, in);

    const zvpListShape* list = static_cast<const zvpListShape*>(bodyB.getShape());
    const int n = list->getNumChildren();
    zvpShapeKey* keys = zvpMidphaseAgent3_allocateKeys(n);
    int count = 0;
    for (int j = 0; j < n; ++j)
        if (list->isChildEnabled(j))
            keys[count++] = zvpShapeKey(j);
    keys[count] = ZV_INVALID_SHAPE_KEY;
    zvAgent1nMachine_ProcessSingle(m_agentTrack, in, list->getContainer(), keys, output);
    zvpMidphaseAgent3_freeKeys(keys, n);
}

void zvpListAgent::cleanup(zvpConstraintOwner* constraintOwner)
{
    zvAgent1nMachine_Destroy(m_agentTrack, m_dispatcher, m_contactMgr, constraintOwner);
    removeReference();
}

void zvpListAgent::updateShapeCollectionFilter(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               const zvpCollisionInput& input, zvpConstraintOwner* constraintOwner)
{
    zvpMidphaseAgent3_updateFilterSingle(m_agentTrack, bodyA, bodyB, input, m_contactMgr, constraintOwner);
}

void zvpListAgent::invalidateTim(const zvpCollisionInput& input)
{
    zvAgent1nMachine_InvalidateTim(m_agentTrack, input);
}

void zvpListAgent::warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput& input)
{
    zvAgent1nMachine_WarpTime(m_agentTrack, oldTime, newTime, input);
}

void zvpListAgent::getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                   zvpCdBodyPairCollector& collector)
{
    queryPenetrations(bodyA, bodyB, input, collector);
}

void zvpListAgent::getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                    zvpCdPointCollector& collector)
{
    queryClosestPoints(bodyA, bodyB, input, collector);
}

void zvpListAgent::linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                              zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector)
{
    queryLinearCast(bodyA, bodyB, input, castCollector, startCollector);
}

void zvpListAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpCdBodyPairCollector& collector)
{
    zvpShapeCollectionAgent::queryPenetrationsFlipped(bodyA, bodyB, input, collector);
}

void zvpListAgent::queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                      zvpCdPointCollector& collector)
{
    zvpShapeCollectionAgent::queryClosestPointsFlipped(bodyA, bodyB, input, collector);
}

void zvpListAgent::queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                   const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                   zvpCdPointCollector* startCollector)
{
    zvpShapeCollectionAgent::queryLinearCastFlipped(bodyA, bodyB, input, castCollector, startCollector);
}

zvpCollisionAgent* zvpListAgent::create(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                        zvpContactMgr* mgr)
{
    return zvpNewAgent<zvpListAgent>(bodyA, bodyB, input, mgr);
}

zvpCollisionAgent* zvpListAgent::createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    return zvpNewAgent<zvpSymmetricAgent<zvpListAgent>>(bodyB, bodyA, input, mgr);
}

void zvpListAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    dispatcher->registerCollisionAgent(zvpMakeAgentFuncs(createFlipped, zvpShapeCollectionAgent::queryPenetrations,
                                                         zvpShapeCollectionAgent::queryClosestPoints,
                                                         zvpShapeCollectionAgent::queryLinearCast, true, true),
                                       zvcdShapeType::LIST, zvcdShapeType::ALL_SHAPE_TYPES);
    dispatcher->registerCollisionAgent(
        zvpMakeAgentFuncs(create, queryPenetrations, queryClosestPoints, queryLinearCast, false, true),
        zvcdShapeType::ALL_SHAPE_TYPES, zvcdShapeType::LIST);
}
