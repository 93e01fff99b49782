/*
 * Answers shape queries by running a dispatcher function on each collidable in the overlap list.
 * The add and remove calls maintain that list and mark its order dirty, and
 * ensureDeterministicOrder sorts it again. Closest-point and penetration queries use the list as
 * it stands, while a linear cast first moves the phantom and widens its broadphase box. Nothing is
 * cached per pair between queries.
 */
#include <Rigidsim/Dynamics/Phantom/zvpSimpleShapePhantom.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

namespace
{
    constexpr zvUint32 s_notAddedId = 0x2fe9081e;
    constexpr const char* s_notAddedText = "zvpSimpleShapePhantom has not been added to an zvpWorld.";

    // The functions are chosen by the two shape types, in the order phantom, then other. Both
    // shapes are dereferenced; listed collidables had one when acceptsCollidable let them in.
    ZV_FORCE_INLINE const zvpCollisionDispatcher::AgentFuncs& funcsFor(const zvpWorld* world, const zvpCollidable& a,
                                                                       const zvpCollidable& b)
    {
        return world->m_collisionDispatcher->getAgent2Funcs(a.getShape()->getType(), b.getShape()->getType(), false);
    }
} // namespace

zvpSimpleShapePhantom::zvpSimpleShapePhantom(const zvpShape* shape, const zvTransformf& transform,
                                             zvUint32 collisionFilterInfo)
    : zvpShapePhantom(shape, transform), m_orderDirty(false)
{
    // The filter info lives on the broadphase handle, from which cloneAs reads it to pass it to
    // the copy's constructor.
    m_collidable.getBroadPhaseHandle()->setCollisionFilterInfo(collisionFilterInfo);
}

void zvpSimpleShapePhantom::addOverlappingCollidable(zvpCollidable* collidable)
{
    // Room is obtained before the listeners are asked, so an accepted collidable can be stored
    // without a capacity check. If there is no room, the listeners are not asked.
    if (!takeOverlapRoom(m_collisionDetails) || !acceptsCollidable(collidable))
        return;
    m_collisionDetails.pushBackUnchecked({collidable});
    m_orderDirty = true;
}

bool zvpSimpleShapePhantom::isOverlappingCollidableAdded(const zvpCollidable* collidable) const
{
    checkReadAccess();
    // A collidable that a listener rejected was not listed, so it gives false even while the boxes
    // overlap.
    return findDetail(m_collisionDetails, collidable) >= 0;
}

void zvpSimpleShapePhantom::removeOverlappingCollidable(zvpCollidable* collidable)
{
    // A detail holds nothing but the pointer, so there is nothing to release.
    removeDetail(m_collisionDetails, m_orderDirty, collidable, [](const CollisionDetail&) {});
}

void zvpSimpleShapePhantom::ensureDeterministicOrder()
{
    // Sorting is by ascending broadphase id, and the queries walk the list from its end. Ids 7, 3,
    // 5 become 3, 5, 7 and are visited as 7, 5, 3.
    sortDetails(m_collisionDetails, m_orderDirty);
}

zvpPhantom* zvpSimpleShapePhantom::clone() const
{
    // The overlap list is not copied; the clone starts with an empty one.
    return cloneAs<zvpSimpleShapePhantom>();
}

void zvpSimpleShapePhantom::deallocateInternalArrays()
{
    deallocateDetails(m_collisionDetails);
}

void zvpSimpleShapePhantom::setPositionAndLinearCast(const zvVector4f& position, const zvpLinearCastInput& input,
                                                     zvpCdPointCollector& castCollector,
                                                     zvpCdPointCollector* startCollector)
{
    zvpLinearCastCollisionInput castInput;
    // This call may change the overlap list, so the loop must come after it.
    if (!prepareLinearCast(position, input, castInput, s_notAddedId, s_notAddedText))
        return;
    for (int i = m_collisionDetails.getSize() - 1; i >= 0; --i)
    {
        const zvpCollidable& other = *m_collisionDetails[i].m_collidable;
        funcsFor(m_world, m_collidable, other)
            .m_linearCastFunc(m_collidable, other, castInput, castCollector, startCollector);
    }
}

void zvpSimpleShapePhantom::getClosestPoints(zvpCdPointCollector& collector, const zvpCollisionInput* input)
{
    checkReadAccess();
    const zvpCollisionInput* in = queryInput(input, s_notAddedId, s_notAddedText);
    if (in == ZV_NULL)
        return;
    // Only collidables found with the last broadphase box are tested. An input with a larger
    // tolerance than that box allowed for can miss some, which setPosition's extraTolerance can
    // prevent.
    for (int i = m_collisionDetails.getSize() - 1; i >= 0; --i)
    {
        const zvpCollidable& other = *m_collisionDetails[i].m_collidable;
        funcsFor(m_world, m_collidable, other).m_getClosestPointsFunc(m_collidable, other, *in, collector);
    }
}

void zvpSimpleShapePhantom::getPenetrations(zvpCdBodyPairCollector& collector, const zvpCollisionInput* input)
{
    checkReadAccess();
    const zvpCollisionInput* in = queryInput(input, s_notAddedId, s_notAddedText);
    if (in == ZV_NULL)
        return;
    // Order matters here because the loop may stop early, and the order then decides which pairs
    // are reported.
    warnOrderDirty(m_orderDirty);
    for (int i = m_collisionDetails.getSize() - 1; i >= 0; --i)
    {
        const zvpCollidable& other = *m_collisionDetails[i].m_collidable;
        funcsFor(m_world, m_collidable, other).m_getPenetrationsFunc(m_collidable, other, *in, collector);
        // The flag is read after each pair and is not cleared here, so a collector passed in with
        // it already set stops after the first pair.
        if (collector.m_earlyOut)
            break;
    }
}
