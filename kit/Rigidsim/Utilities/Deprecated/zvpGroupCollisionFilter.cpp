/*
 * Decides collisions from 32-bit group masks, with one mask of partner groups per group bit. The
 * enable and disable calls edit that table on both sides, and the overloads that take engine
 * objects just fetch two filter infos and pass them to the two-integer test. An info of zero means
 * no group and is ruled by a separate flag instead of the table.
 */
#include <Rigidsim/Utilities/Deprecated/zvpGroupCollisionFilter.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Utilities/Deprecated/zvpDeprecationWarning.h>

namespace
{
    ZV_FORCE_INLINE zvUint32 infoOf(const zvpCollidable& collidable)
    {
        return collidable.getBroadPhaseHandle()->getCollisionFilterInfo();
    }
} // namespace

// With an empty table, pairs that both have group bits do not collide until enabled, whereas pairs
// with a zero info do.
zvpGroupCollisionFilter::zvpGroupCollisionFilter() : m_noGroupCollisionEnabled(true), m_collisionGroups{}
{
    zvpWarnDeprecatedOnce(0x74653015, "zvpGroupCollisionFilter is deprecated, please use "
                                      "zvcollide/util/filter/group/zvpGroupFilter instead");
}

void zvpGroupCollisionFilter::enableCollisionsBetween(zvUint32 a, zvUint32 b)
{
    // Only two zeros reach the flag. With a single zero the loop below changes nothing, as there
    // are no bits to add.
    if (a == 0 && b == 0)
    {
        m_noGroupCollisionEnabled = true;
        return;
    }
    for (int i = 0; i < NUM_GROUPS; ++i)
    {
        // Written to both sides to keep the table symmetric. For a = 0x1 and b = 0x6, group 0
        // gains 0x6, and groups 1 and 2 each gain 0x1.
        if (a & (1u << i))
            m_collisionGroups[i] |= b;
        if (b & (1u << i))
            m_collisionGroups[i] |= a;
    }
}

void zvpGroupCollisionFilter::disableCollisionsBetween(zvUint32 a, zvUint32 b)
{
    if (a == 0 && b == 0)
    {
        m_noGroupCollisionEnabled = false;
        return;
    }
    for (int i = 0; i < NUM_GROUPS; ++i)
    {
        // Clears just the named bits. After the enabling of 0x1 with 0x6, disabling 0x1 with 0x2
        // leaves group 0 with 0x4 and group 1 with 0.
        if (a & (1u << i))
            m_collisionGroups[i] &= ~b;
        if (b & (1u << i))
            m_collisionGroups[i] &= ~a;
    }
}

bool zvpGroupCollisionFilter::isCollisionEnabled(zvUint32 infoA, zvUint32 infoB) const
{
    // One zero info is enough to bypass the table.
    if (infoA == 0 || infoB == 0)
        return m_noGroupCollisionEnabled;
    // Joins the partners of all of A's groups, so one enabled group pair suffices. If group 0
    // lists 0x4 and group 1 lists 0, infoA 0x3 gives mask 0x4 and collides with infoB 0x6.
    zvUint32 mask = 0;
    for (int i = 0; i < NUM_GROUPS; ++i)
        if (infoA & (1u << i))
            mask |= m_collisionGroups[i];
    return (infoB & mask) != 0;
}

bool zvpGroupCollisionFilter::isCollisionEnabled(const zvpCollidable& a, const zvpCollidable& b) const
{
    return isCollisionEnabled(infoOf(a), infoOf(b));
}

bool zvpGroupCollisionFilter::isCollisionEnabled(const zvpCollisionInput&, const zvpCdBody&, const zvpCdBody&,
                                                 const zvpShapeContainer& containerA,
                                                 const zvpShapeContainer& containerB, zvpShapeKey keyA,
                                                 zvpShapeKey keyB) const
{
    return isCollisionEnabled(containerA.getCollisionFilterInfo(keyA), containerB.getCollisionFilterInfo(keyB));
}

bool zvpGroupCollisionFilter::isCollisionEnabled(const zvpCollisionInput&, const zvpCdBody& bodyA, const zvpCdBody&,
                                                 const zvpShapeContainer& containerB, zvpShapeKey keyB) const
{
    // No container comes with side A, so the info of its root collidable stands in for a shape's
    // own.
    return isCollisionEnabled(infoOf(*bodyA.getRootCollidable()), containerB.getCollisionFilterInfo(keyB));
}

bool zvpGroupCollisionFilter::isCollisionEnabled(const zvpShapeRayCastInput& input, const zvpShapeContainer& container,
                                                 zvpShapeKey key) const
{
    return isCollisionEnabled(input.m_filterInfo, container.getCollisionFilterInfo(key));
}

bool zvpGroupCollisionFilter::isCollisionEnabled(const zvpWorldRayCastInput& input,
                                                 const zvpCollidable& collidable) const
{
    return isCollisionEnabled(input.m_filterInfo, infoOf(collidable));
}
