/*
 * Keeps two entities that share a non-contact constraint from colliding, on top of whatever a
 * wrapped filter decides. Constraints are looked at in the collidable-pair test; the shape-key and
 * ray-cast tests hand over to the wrapped filter, or answer true without one. The pair test
 * answers when it is asked, so the constraint callback covers pairs that already have an agent by
 * removing it when a constraint joins them.
 */
#include <Rigidsim/Utilities/Deprecated/zvpConstrainedSystemFilter.h>

#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Rigidsim/Dynamics/Collide/Filter/Pair/zvpPairCollisionFilter.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Utilities/Deprecated/zvpDeprecationWarning.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesFilterReflection.h>

namespace
{
    bool isContact(const zvpConstraintInstance* constraint)
    {
        return constraint->getData()->getType() == zvpConstraintData::CONSTRAINT_TYPE_CONTACT;
    }
} // namespace

zvpConstrainedSystemFilter::zvpConstrainedSystemFilter(const zvpCollisionFilter* otherFilter)
    : m_otherFilter(otherFilter)
{
    // Paired with the release in the destructor; both test for null because the wrapped filter is
    // optional.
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
    // A refusal here is final, while an acceptance still has to pass the constraint scan below.
    if (m_otherFilter != ZV_NULL && !m_otherFilter->isCollisionEnabled(a, b))
        return false;
    const zvpEntity* entityA = zvpPairCollisionFilter::entityOf(a);
    const zvpEntity* entityB = zvpPairCollisionFilter::entityOf(b);
    // Constraints are held by entities, so a collidable without one leaves the wrapped filter's
    // answer standing.
    if (entityA == ZV_NULL || entityB == ZV_NULL)
        return true;

    // Scan the shorter list; on a tie, A's.
    const zvpEntity* scanned = entityA;
    const zvpEntity* other = entityB;
    // One list is enough as long as a constraint is listed by both of its entities. With 40
    // constraints on A and 2 on B, two entries are looked at.
    if (entityB->getNumConstraints() < entityA->getNumConstraints())
    {
        scanned = entityB;
        other = entityA;
    }
    const int n = scanned->getNumConstraints();
    for (int i = 0; i < n; ++i)
    {
        const zvpConstraintInstance* constraint = scanned->getConstraintConst(i);
        // Contact constraints must not count: touching bodies would otherwise stop colliding
        // because they touch.
        if (constraint == ZV_NULL || isContact(constraint))
            continue;
        // Both ends are compared because the scanned entity may be either A or B of the
        // constraint.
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
    // The null test comes first and short-circuits, so the wrapped filter is called only when
    // there is one.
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
    // Null and contact constraints leave the pair's agent in place, matching the entries that the
    // pair test skips.
    if (constraint != ZV_NULL && !isContact(constraint))
        zvpWorldAgentUtil::removeAgentBetween(constraint->getEntityA(), constraint->getEntityB());
}
