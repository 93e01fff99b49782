#include <Rigidsim/Utilities/Deprecated/zvpConstrainedSystemFilter.h>

#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Utilities/Deprecated/zvpDeprecationWarning.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesFilterReflection.h>

namespace
{
    const zvpEntity* entityOf(const zvpCollidable& collidable)
    {
        if (collidable.getBroadPhaseHandle()->getType() != zvpWorldObject::BROAD_PHASE_ENTITY)
            return ZV_NULL;
        return static_cast<const zvpEntity*>(static_cast<const zvpWorldObject*>(collidable.getOwner()));
    }

    bool isContact(const zvpConstraintInstance* constraint)
    {
        return constraint->getData()->getType() == zvpConstraintData::CONSTRAINT_TYPE_CONTACT;
    }
} // namespace

zvpConstrainedSystemFilter::zvpConstrainedSystemFilter(const zvpCollisionFilter* otherFilter)
    : m_otherFilter(otherFilter)
{
    if (m_otherFilter != ZV_NULL)
        m_otherFilter->addReference();
    zvpWarnDeprecatedOnce(0xAF351FE4,
                          "zvpConstrainedSystemFilter is deprecated. Please use zvpConstraintCollisionFilter instead.");
}

zvpConstrainedSystemFilter::~zvpConstrainedSystemFilter()
{
    if (m_otherFilter != ZV_NULL)
        m_otherFilter->removeReference();
}

const zvClass* zvpConstrainedSystemFilter::getReflectedClass() const
{
    return &zvpConstrainedSystemFilterClass;
}

bool zvpConstrainedSystemFilter::isCollisionEnabled(const zvpCollidable& a, const zvpCollidable& b) const
{
    if (m_otherFilter != ZV_NULL && !m_otherFilter->isCollisionEnabled(a, b))
        return false;
    const zvpEntity* entityA = entityOf(a);
    const zvpEntity* entityB = entityOf(b);
    if (entityA == ZV_NULL || entityB == ZV_NULL)
        return true;

    // Scan the shorter list; on a tie, A's.
    const zvpEntity* scanned = entityA;
    const zvpEntity* other = entityB;
    if (entityB->getNumConstraints() < entityA->getNumConstraints())
    {
        scanned = entityB;
        other = entityA;
    }
    const int n = scanned->getNumConstraints();
    for (int i = 0; i < n; ++i)
    {
        const zvpConstraintInstance* constraint = scanned->getConstraintConst(i);
        if (constraint == ZV_NULL || isContact(constraint))
            continue;
        if (constraint->getEntityA() == other || constraint->getEntityB() == other)
            return false;
    }
    return true;
}

bool zvpConstrainedSystemFilter::isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA,
                                                    const zvpCdBody& bodyB, const zvpShapeContainer& containerA,
                                                    const zvpShapeContainer& containerB, zvpShapeKey keyA,
                                                    zvpShapeKey keyB) const
{
    return m_otherFilter == ZV_NULL ||
           m_otherFilter->isCollisionEnabled(input, bodyA, bodyB, containerA, containerB, keyA, keyB);
}

bool zvpConstrainedSystemFilter::isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA,
                                                    const zvpCdBody& bodyB, const zvpShapeContainer& containerB,
                                                    zvpShapeKey keyB) const
{
    return m_otherFilter == ZV_NULL || m_otherFilter->isCollisionEnabled(input, bodyA, bodyB, containerB, keyB);
}

bool zvpConstrainedSystemFilter::isCollisionEnabled(const zvpShapeRayCastInput& input,
                                                    const zvpShapeContainer& container, zvpShapeKey key) const
{
    return m_otherFilter == ZV_NULL || m_otherFilter->isCollisionEnabled(input, container, key);
}

bool zvpConstrainedSystemFilter::isCollisionEnabled(const zvpWorldRayCastInput& input,
                                                    const zvpCollidable& collidable) const
{
    return m_otherFilter == ZV_NULL || m_otherFilter->isCollisionEnabled(input, collidable);
}

void zvpConstrainedSystemFilter::constraintAddedCallback(zvpConstraintInstance* constraint)
{
    if (constraint == ZV_NULL || isContact(constraint))
        return;
    zvpEntity* a = constraint->getEntityA();
    zvpEntity* b = constraint->getEntityB();
    a->checkWriteAccess();
    b->checkWriteAccess();
    zvpAgentNnEntry* agent = zvAgentNnMachine_FindAgent(a->getCollidable(), b->getCollidable());
    zvpWorld* world = a->getWorld();
    if (agent == ZV_NULL || world == ZV_NULL)
        return;
    world->checkReadWrite();
    world->lockCriticalOperations();
    zvpWorldAgentUtil::removeAgent(agent, world);
    world->unlockCriticalOperations();
    world->attemptToExecutePendingOperations();
}
