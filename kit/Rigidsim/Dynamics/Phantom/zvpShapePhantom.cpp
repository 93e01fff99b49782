/*
 * Places a collision shape in the world and keeps its broadphase box in step with its transform.
 * Each move writes the motion state first, then computes a box from the shape and hands it to
 * updateBroadPhase, which is skipped outside a world. A shape change takes the phantom out of the
 * broadphase and puts it back, so that its overlaps are found afresh. The subclasses' queries
 * start from queryInput or prepareLinearCast, which stop them when the phantom has no usable
 * world.
 */
#include <Rigidsim/Dynamics/Phantom/zvpShapePhantom.h>

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpLinearCastInput.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantomWorldOperations.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

// The collidable keeps a pointer to this object's own motion state, so later writes to
// m_motionState move the collidable too. The rotation is converted without a check, so the caller
// must pass a proper one.
zvpShapePhantom::zvpShapePhantom(const zvpShape* shape, const zvTransformf& transform) : zvpPhantom(shape)
{
    ZV_ASSERT(0xad65bbd5, shape != ZV_NULL, "zvShapePhantoms must be created with non-null shapes.");
    zvQuaternionf rotation;
    rotation.setFromRotationNoCheck(transform.getRotation());
    m_motionState.initMotionState(transform.getTranslation(), rotation);
    // No access check: nobody can have marked an object that is still being built.
    m_collidable.setMotionState(&m_motionState);
}

zvMotionState* zvpShapePhantom::getMotionState()
{
    checkReadAccess();
    return &m_motionState;
}

// Two boxes that are each grown by half the tolerance touch when their gap equals the full
// tolerance. With a tolerance of 0.1, each side grows by 0.05.
zvReal zvpShapePhantom::halfTolerance() const
{
    return (m_world && m_world->m_collisionInput) ? m_world->m_collisionInput->m_tolerance * 0.5f : 0.0f;
}

void zvpShapePhantom::calcAabb(zvAabb& aabb) const
{
    checkReadAccess();
    const zvpShape* shape = m_collidable.getShape();
    if (shape == ZV_NULL)
    {
        ZV_ASSERT(0xad65bbd4, false, "zvShapePhantoms must be created with non-null shapes.");
        // Without a shape the box shrinks to the phantom's position, so the caller still gets
        // defined values.
        aabb.m_min = aabb.m_max = m_motionState.getTransform().getTranslation();
        return;
    }
    shape->getAabb(m_motionState.getTransform(), halfTolerance(), aabb);
}

zvpWorldObject::Result zvpShapePhantom::setShape(const zvpShape* shape)
{
    ZV_ASSERT(0x2005c7ff, shape != ZV_NULL, "Cannot setShape to NULL.");
    if (shape == ZV_NULL)
        return DONE;
    zvpWorld* world = m_world;
    // Only a phantom in a world can be postponed; outside one the shape changes at once. The
    // record carries the new shape in its second object.
    if (world && world->areCriticalOperationsLocked())
    {
        zvpWorldOperation op =
            zvpPhantomWorldOperations::makeOperation(zvpWorldOperation::SET_WORLD_OBJECT_SHAPE, this);
        op.m_second.m_object = const_cast<zvpShape*>(shape);
        world->queueOperation(op);
        return POSTPONED;
    }
    checkWriteAccess();
    if (world)
    {
        world->lockCriticalOperations();
        // The overlaps found with the old shape must go before the shape changes. The lock lasts
        // until the phantom is back in the broadphase, so pending operations do not run in
        // between.
        zvpWorldOperationUtil::removePhantomBroadPhase(world, this);
        if (m_collidable.getBroadPhaseHandle()->m_id != 0)
        {
            // The broadphase kept it, refused the room to list its pairs: its overlaps are the old shape's,
            // so it keeps that shape rather than be added a second time.
            ZV_WARN(0x5A17E0DE, "Out of memory setting a phantom's shape: it keeps its old one.");
            world->unlockAndAttemptToExecutePendingOperations();
            return DONE;
        }
    }
    // The new shape gains its reference before the old one loses its own. If both are the same
    // shape, held only by this phantom, the reverse order would destroy it.
    shape->addReference();
    if (const zvpShape* old = m_collidable.getShape())
        old->removeReference();
    m_collidable.setShape(shape);
    m_collidable.checkPerformance();
    // At this point listeners see the new shape, but a phantom in a world is still out of the
    // broadphase and gets its new overlaps only afterwards.
    if (world)
        zvpWorldCallbackUtil::firePhantomShapeSet(world, this);
    firePhantomShapeSet();
    if (world)
    {
        zvpWorldOperationUtil::addPhantomBroadPhase(world, this);
        world->unlockAndAttemptToExecutePendingOperations();
    }
    return DONE;
}

void zvpShapePhantom::setPosition(const zvVector4f& position, zvReal extraTolerance)
{
    checkWriteAccess();
    m_motionState.getTransform().setTranslation(position);
    if (m_world == ZV_NULL)
        return;
    m_world->checkReadOnly();
    zvAabb box;
    // With a world tolerance of 0.1 and an extra tolerance of 0.2, the box grows by 0.25. The
    // extra lets later queries with a larger tolerance find their candidates.
    m_collidable.getShape()->getAabb(m_motionState.getTransform(), halfTolerance() + extraTolerance, box);
    updateBroadPhase(box);
}

void zvpShapePhantom::setTransform(const zvTransformf& transform)
{
    checkWriteAccess();
    ZV_ASSERT(0xad6bd8ad, transform.getRotation().isOrthonormal(1e-5f),
              "The rotation of the transform passed to zvpShapePhantom::setTransform() is not orthonormal.");
    m_motionState.getTransform() = transform;
    if (m_world == ZV_NULL)
        return;
    zvAabb box;
    calcAabb(box);
    updateBroadPhase(box);
}

void zvpShapePhantom::setTransformAndLinearCast(const zvTransformf& transform, const zvpLinearCastInput& input,
                                                zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector)
{
    // Only the rotation is written here. The box is computed once, in the call below, when the new
    // position is known too.
    m_motionState.getTransform().setRotation(transform.getRotation());
    setPositionAndLinearCast(transform.getTranslation(), input, castCollector, startCollector);
}

const zvpCollisionInput* zvpShapePhantom::queryInput(const zvpCollisionInput* input, zvUint32 notAddedId,
                                                     const char* notAddedText) const
{
    // The dispatcher is required even when the caller brings its own input, because the queries
    // take their pair functions from it.
    if (m_world == ZV_NULL || m_world->m_collisionInput == ZV_NULL || m_world->m_collisionDispatcher == ZV_NULL)
    {
        ZV_ASSERT(notAddedId, false, notAddedText);
        return ZV_NULL;
    }
    return input ? input : m_world->m_collisionInput;
}

bool zvpShapePhantom::prepareLinearCast(const zvVector4f& position, const zvpLinearCastInput& input,
                                        zvpLinearCastCollisionInput& castInput, zvUint32 notAddedId,
                                        const char* notAddedText)
{
    checkWriteAccess();
    // The check comes before the move, so a phantom without a usable world keeps its position when
    // this returns false.
    const zvpCollisionInput* worldInput = queryInput(ZV_NULL, notAddedId, notAddedText);
    if (worldInput == ZV_NULL)
        return false;
    zvTransformf& transform = m_motionState.getTransform();
    transform.setTranslation(position);

    zvAabb box;
    m_collidable.getShape()->getAabb(transform, halfTolerance() + input.m_startPointTolerance, box);
    zvVector4f path;
    path.setSub(input.m_to, position);
    zvVector4f zero;
    zero.setZero();
    zvVector4f lo, hi;
    // The box is stretched only in the direction of travel. If x runs from 2 to 5, path is 3, lo 0
    // and hi 3, so a box of 1.5 to 2.5 becomes 1.5 to 5.5. If x runs from 2 to -1, lo is -3 and
    // the box becomes -1.5 to 2.5.
    lo.setMin(path, zero);
    hi.setMax(path, zero);
    box.m_min.add(lo);
    box.m_max.add(hi);
    // The broadphase has to see the stretched box before the subclass walks its overlaps, or
    // collidables further along the path would be missed.
    updateBroadPhase(box);

    // Copies the world's settings into the base part of the cast input; the fields special to this
    // cast are set after it.
    static_cast<zvpCollisionInput&>(castInput) = *worldInput;
    castInput.setPathAndTolerance(path, input.m_startPointTolerance);
    castInput.m_maxExtraPenetration = input.m_maxExtraPenetration;
    castInput.m_config = m_world->m_collisionInput->m_config;
    return true;
}

// Called by deallocateDetails when entries remain; the list is then left allocated.
void zvpShapePhantom::warnDetailsLeft() const
{
    ZV_WARN(0x234f224e, "Phantom at address " << static_cast<const void*>(this)
                                              << " has non-zero m_collisionDetails array.\nPlease call in-place "
                                                 "destructor to deallocate.\n");
}

void zvpShapePhantom::warnOrderDirty(bool orderDirty)
{
    // This only reports the state. The list stays unsorted until ensureDeterministicOrder is
    // called.
    if (orderDirty)
        ZVP_WARN_ONCE(0x5fe59c18, "Phantom queried for collidables without call to ensureDeterministicOrder(). The "
                                  "result is potentially nondeterministic.");
}
