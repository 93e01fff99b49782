/*
 * Turns the life of a collision pair into enter and leave notifications for phantom-callback
 * shapes. Creating an agent finds which side or sides hold such a shape and tells each of them at
 * once; the agent then keeps the shapes and root collidables, because cleanup is given no bodies
 * and must send the leave calls from what was stored. Penetration queries report the pair without
 * testing any geometry.
 */
#include <Rigidsim/Collide/Agent/MiscAgent/Phantom/zvpPhantomAgent.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Misc/PhantomCallback/zvpPhantomCallbackShape.h>

namespace
{
    /// The body's shape when it is a phantom-callback shape, else null.
    ZV_FORCE_INLINE zvpPhantomCallbackShape* phantomOf(const zvpCdBody& body)
    {
        const zvpShape* shape = body.getShape();
        if (shape->getType() != zvcdShapeType::PHANTOM_CALLBACK)
            return ZV_NULL;
        // The notifications change the application's shape, which the body holds as const.
        return const_cast<zvpPhantomCallbackShape*>(static_cast<const zvpPhantomCallbackShape*>(shape));
    }

    // Both outputs are written before the first callback runs, so application code is entered with
    // the agent's shape members already set. A side without a phantom-callback shape gets null.
    void enter(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
               zvpPhantomCallbackShape*& shapeAOut, zvpPhantomCallbackShape*& shapeBOut)
    {
        const zvpCollidable& rootA = *bodyA.getRootCollidable();
        const zvpCollidable& rootB = *bodyB.getRootCollidable();
        shapeAOut = phantomOf(bodyA);
        shapeBOut = phantomOf(bodyB);
        if (shapeAOut)
            shapeAOut->collidableEntered(rootA, rootB, input);
        // Each shape receives its own collidable first and the other one second, hence the swapped
        // arguments here.
        if (shapeBOut)
            shapeBOut->collidableEntered(rootB, rootA, input);
    }
} // namespace

zvpPhantomAgent::zvpPhantomAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvpContactMgr* mgr)
    : zvpCollisionAgent(mgr), m_collidableA(bodyA.getRootCollidable()), m_collidableB(bodyB.getRootCollidable()),
      m_shapeA(ZV_NULL), m_shapeB(ZV_NULL), m_shapeTypeA(bodyA.getShape()->getType()),
      m_shapeTypeB(bodyB.getShape()->getType())
{
}

zvpCollisionAgent* zvpPhantomAgent::create(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                           const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    zvpPhantomAgent* agent = zvpNewAgent<zvpPhantomAgent>(bodyA, bodyB, mgr);
    // Without an agent there will be no cleanup, so no enter is sent either and enters stay paired
    // with leaves.
    if (agent)
        enter(bodyA, bodyB, input, agent->m_shapeA, agent->m_shapeB);
    return agent;
}

zvpCollisionAgent* zvpPhantomAgent::notifyEntered(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                  const zvpCollisionInput& input)
{
    zvpPhantomCallbackShape *shapeA, *shapeB;
    enter(bodyA, bodyB, input, shapeA, shapeB);
    return ZV_NULL;
}

void zvpPhantomAgent::cleanup(zvpConstraintOwner*)
{
    // The stored type decides, not the pointer: enter used the same type test on the same body, so
    // a matching type means create has set the shape.
    if (m_shapeTypeA == zvcdShapeType::PHANTOM_CALLBACK)
        m_shapeA->collidableLeft(*m_collidableA, *m_collidableB);
    if (m_shapeTypeB == zvcdShapeType::PHANTOM_CALLBACK)
        m_shapeB->collidableLeft(*m_collidableB, *m_collidableA);
    // Must come last, since dropping the reference can delete the agent whose members are read
    // above.
    removeReference();
}

void zvpPhantomAgent::getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                      zvpCdBodyPairCollector& collector)
{
    queryPenetrations(bodyA, bodyB, input, collector);
}

void zvpPhantomAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput&,
                                        zvpCdBodyPairCollector& collector)
{
    collector.addCdBodyPair(bodyA, bodyB);
}

void zvpPhantomAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    zvpCollisionDispatcher::AgentFuncs f;
    f.m_createFunc = create;
    f.m_getPenetrationsFunc = queryPenetrations;
    f.m_getClosestPointsFunc = queryClosestPoints;
    f.m_linearCastFunc = queryLinearCast;
    f.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(f, zvcdShapeType::PHANTOM_CALLBACK, zvcdShapeType::ALL_SHAPE_TYPES);
    // Both orders share the same unflipped functions, because create examines each side by itself
    // and the queries treat the two bodies alike.
    dispatcher->registerCollisionAgent(f, zvcdShapeType::ALL_SHAPE_TYPES, zvcdShapeType::PHANTOM_CALLBACK);
}
