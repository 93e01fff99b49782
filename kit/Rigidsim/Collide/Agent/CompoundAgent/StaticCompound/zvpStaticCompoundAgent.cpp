/*
 * Casts a shape through a static compound in the compound's own space, and takes agent creation
 * and registration from the box-cast tree agent.
 */
#include <Rigidsim/Collide/Agent/CompoundAgent/StaticCompound/zvpStaticCompoundAgent.h>

#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>

zvpCollisionAgent* zvpStaticCompoundAgent::createForTwoCompounds(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                                 const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    return create(bodyA, bodyB, input, mgr);
}

void zvpStaticCompoundAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    registerBoxCastAgent(dispatcher, zvcdShapeType::STATIC_COMPOUND, createForTwoCompounds);
}

void zvpStaticCompoundAgent::queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                             const zvpLinearCastCollisionInput& input,
                                             zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector)
{
    // Places A in B's space. With both unrotated, A at x = 12, B at x = 10 and a path of 5 along
    // x, the cast starts at 2 and ends at 2 + 5 = 7.
    zvTransformf bTa;
    bTa.setMulInverseMul(bodyB.getTransform(), bodyA.getTransform());
    zvVector4f to, path;
    path.setRotatedInverseDir(bodyB.getTransform().getRotation(), input.m_path);
    to.setAdd(bTa.getTranslation(), path);
    LinearCastAabbCastCollector collector(bodyA, bodyB, input, castCollector, startCollector);
    // The cast relies on body B being a static compound; nothing here checks the type.
    static_cast<const zvpStaticCompoundShape*>(bodyB.getShape())
        ->castAabbImpl(bodyA.getShape(), bTa, to, collector, input.m_tolerance);
}
