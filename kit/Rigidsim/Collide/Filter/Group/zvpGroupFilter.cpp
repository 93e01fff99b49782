#include <Rigidsim/Collide/Filter/Group/zvpGroupFilter.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>

namespace
{
    /// Child info that means: use the root collidable's.
    constexpr zvUint32 INHERIT_FILTER_INFO = 0xFFFFFFFFu;

    ZV_FORCE_INLINE zvUint32 rootInfo(const zvpCdBody& body)
    {
        return body.getRootCollidable()->getBroadPhaseHandle()->getCollisionFilterInfo();
    }

    ZV_FORCE_INLINE zvUint32 childInfo(const zvpCdBody& body, const zvpShapeContainer& container, zvpShapeKey key)
    {
        const zvUint32 info = container.getCollisionFilterInfo(key);
        return info == INHERIT_FILTER_INFO ? rootInfo(body) : info;
    }

    bool checkLayer(int layer, int id, const char* text)
    {
        if (unsigned(layer) < unsigned(zvpGroupFilter::NUM_LAYERS))
            return true;
        ZV_ASSERT(id, false, text);
        return false;
    }
}

zvpGroupFilter::zvpGroupFilter() : m_nextFreeSystemGroup(0)
{
    m_type = ZV_FILTER_GROUP;
    for (zvUint32& row : m_collisionLookupTable)
        row = 0xFFFFFFFFu;
    for (zvVector4f& pad : m_pad256)
        pad.setZero();
}

bool zvpGroupFilter::isCollisionEnabled(zvUint32 infoA, zvUint32 infoB) const
{
    if ((infoA ^ infoB) < 0x10000u && infoA >= 0x10000u)
    {
        const zvUint32 subA = (infoA >> 5) & 31, subB = (infoB >> 5) & 31;
        const zvUint32 notA = (infoA >> 10) & 31, notB = (infoB >> 10) & 31;
        return subA != notB && subB != notA;
    }
    return (m_collisionLookupTable[infoA & 31] >> (infoB & 31)) & 1u;
}

bool zvpGroupFilter::isCollisionEnabled(const zvpCollidable& a, const zvpCollidable& b) const
{
    return isCollisionEnabled(a.getBroadPhaseHandle()->getCollisionFilterInfo(), b.getBroadPhaseHandle()->getCollisionFilterInfo());
}

bool zvpGroupFilter::isCollisionEnabled(const zvpCollisionInput&, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                        const zvpShapeContainer& containerA, const zvpShapeContainer& containerB,
                                        zvpShapeKey keyA, zvpShapeKey keyB) const
{
    return isCollisionEnabled(childInfo(bodyA, containerA, keyA), childInfo(bodyB, containerB, keyB));
}

bool zvpGroupFilter::isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                        const zvpShapeContainer& containerB, zvpShapeKey keyB) const
{
    const zvUint32 infoB = childInfo(bodyB, containerB, keyB);
    if (!bodyA.getParent())
        return isCollisionEnabled(rootInfo(bodyA), infoB);

    // A's info comes from the nearest ancestor that is a container of it.
    const zvpCollisionDispatcher* dispatcher = input.m_dispatcher;
    const zvpCdBody* child = &bodyA;
    for (const zvpCdBody* body = bodyA.getParent(); body; child = body, body = body->getParent())
    {
        const zvpShape* shape = body->getShape();
        const int type = shape->getType();
        if (dispatcher->hasAlternateType(type, zvcdShapeType::COLLECTION) || dispatcher->hasAlternateType(type, zvcdShapeType::BV_TREE))
        {
            const zvpShapeContainer* container = shape->getContainer();
            if (container)
                return isCollisionEnabled(childInfo(bodyA, *container, child->getShapeKey()), infoB);
        }
        else if (dispatcher->hasAlternateType(type, zvcdShapeType::MULTI_SPHERE))
            break;
        else if (dispatcher->hasAlternateType(type, zvcdShapeType::CONVEX_LIST))
            return true;
    }
    return isCollisionEnabled(rootInfo(bodyA), infoB);
}

bool zvpGroupFilter::isCollisionEnabled(const zvpShapeRayCastInput& input, const zvpShapeContainer& container, zvpShapeKey key) const
{
    return isCollisionEnabled(input.m_filterInfo, container.getCollisionFilterInfo(key));
}

bool zvpGroupFilter::isCollisionEnabled(const zvpWorldRayCastInput& input, const zvpCollidable& collidable) const
{
    return isCollisionEnabled(input.m_filterInfo, collidable.getBroadPhaseHandle()->getCollisionFilterInfo());
}

void zvpGroupFilter::enableLayerCollision(int layerA, int layerB)
{
    if (!checkLayer(layerA, 0x66C2B6FD, "0 <= layerA && layerA < 32") || !checkLayer(layerB, 0x5A285631, "0 <= layerB && layerB < 32"))
        return;
    m_collisionLookupTable[layerA] |= 1u << layerB;
    m_collisionLookupTable[layerB] |= 1u << layerA;
}

void zvpGroupFilter::disableLayerCollision(int layerA, int layerB)
{
    if (!checkLayer(layerA, 0x2A168AEC, "0 <= layerA && layerA < 32") || !checkLayer(layerB, 0x234FB60B, "0 <= layerB && layerB < 32"))
        return;
    ZV_ASSERT(0x4AB45935, layerA > 0, "You are not allowed to disable collision of layer 0");
    ZV_ASSERT(0x358C7CCD, layerB > 0, "You are not allowed to disable collision of layer 0");
    m_collisionLookupTable[layerA] &= ~(1u << layerB);
    m_collisionLookupTable[layerB] &= ~(1u << layerA);
}

void zvpGroupFilter::enableLayerCollisionMasks(zvUint32 maskA, zvUint32 maskB)
{
    ZV_ASSERT(0x3C3A0084, maskA || maskB, "layer bits not set");
    for (int i = 0; i < NUM_LAYERS; ++i)
    {
        if (maskA & (1u << i))
            m_collisionLookupTable[i] |= maskB;
        if (maskB & (1u << i))
            m_collisionLookupTable[i] |= maskA;
    }
}

void zvpGroupFilter::disableLayerCollisionMasks(zvUint32 maskA, zvUint32 maskB)
{
    ZV_ASSERT(0x41C4FAD2, maskA || maskB, "layer bits not set");
    ZV_ASSERT(0x49059B77, !(maskA & 1u), "You are not allowed to disable collision of layer 0");
    ZV_ASSERT(0x371CA278, !(maskB & 1u), "You are not allowed to disable collision of layer 0");
    for (int i = 0; i < NUM_LAYERS; ++i)
    {
        if (maskA & (1u << i))
            m_collisionLookupTable[i] &= ~maskB;
        if (maskB & (1u << i))
            m_collisionLookupTable[i] &= ~maskA;
    }
}
