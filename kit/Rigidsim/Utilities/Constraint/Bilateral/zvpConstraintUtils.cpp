/*
 * Derives new constraint instances from existing ones, adjusts the frames or bodies of existing
 * ones, and gathers the constraints attached to a list of entities. The creating functions share
 * one path: check the source's data, make new constraint data, and wrap it in an instance that
 * ends up holding that data. They return null when the input does not fit, so the result must be
 * tested before use. Throughout, column 0 of a frame's rotation is the constraint's axis, and a
 * null other body stands for the world.
 */
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintUtils.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/CogWheel/zvpCogWheelConstraintData.h>
#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>
#include <Physics/Constraint/Data/Prismatic/zvpPrismaticConstraintData.h>
#include <Physics/Constraint/Data/RackAndPinion/zvpRackAndPinionConstraintData.h>
#include <Physics/Constraint/Data/Util/zvpConstraintDataUtils.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>

#include <cfloat>

namespace
{
    typedef zvpConstraintData Data;
    typedef zvpConstraintInstance Instance;

    zvpRigidBody* rigidBodyOf(const zvpEntity* entity)
    {
        return entity != ZV_NULL ? zvpGetRigidBody(entity->getCollidable()) : ZV_NULL;
    }

    /// The new instance takes over the data's only reference.
    Instance* newInstance(zvpEntity* entityA, zvpEntity* entityB, zvpConstraintData* data, int priority)
    {
        // The instance has to exist before the reference is dropped: new data starts with the one
        // reference from its creation, and releasing that first would destroy the data the
        // instance is about to hold.
        Instance* instance = new Instance(entityA, entityB, data, Instance::ConstraintPriority(priority));
        data->removeReference();
        return instance;
    }

    /// A body out of the kit's reach (null) is the world, at the origin.
    const zvTransformf& transformOf(const zvpRigidBody* body)
    {
        return body != ZV_NULL ? body->getTransform() : zvTransformf::getIdentity();
    }

    /// The frame's pivot and axis (column 0) as the body sees them in the world.
    void frameInWorld(const zvpRigidBody* body, const zvTransformf& frame, zvVector4f& pivotOut, zvVector4f& axisOut)
    {
        // The pivot is a point and takes the whole transform; the axis is a direction and takes
        // only the rotation, so moving the body leaves it unchanged.
        pivotOut.setTransformedPos(body->getTransform(), frame.getTranslation());
        axisOut.setRotatedDir(body->getTransform().getRotation(), frame.getRotation().getColumn<0>());
    }

    template <class HINGE>
    Data* newHingeData(const zvTransformf& bodyTransform, const zvTransformf& otherTransform, const zvVector4f& pivot,
                       const zvVector4f& axis)
    {
        HINGE* hinge = new HINGE();
        hinge->setInWorldSpace(bodyTransform, otherTransform, pivot, axis);
        return hinge;
    }

    /// A hinge between body and other on the body's view of a gear frame.
    Instance* newGearHinge(zvpEntity* entity, zvpRigidBody* other, const zvTransformf& frame, zvBool limited)
    {
        const zvpRigidBody* body = rigidBodyOf(entity);
        // Leaving before any data is allocated means there is nothing to release. Only the gear's
        // own body is required; for a null other body transformOf() supplies the identity.
        if (body == ZV_NULL)
            return ZV_NULL;
        zvVector4f pivot, axis;
        frameInWorld(body, frame, pivot, axis);
        const zvTransformf& otherTransform = transformOf(other);
        Data* data =
            limited ? newHingeData<zvpLimitedHingeConstraintData>(body->getTransform(), otherTransform, pivot, axis)
                    : newHingeData<zvpHingeConstraintData>(body->getTransform(), otherTransform, pivot, axis);
        return newInstance(entity, other, data, Instance::PRIORITY_PSI);
    }

    /// The data of the constraint when it has the type; the assertion with its id otherwise.
    template <class DATA> const DATA* dataOfType(const Instance* constraint, int type, zvUint32 id, const char* text)
    {
        // static_cast checks nothing itself, so the type tag decides. A mismatch still yields null
        // where the assertion does not stop the program, and callers must handle that.
        const bool matches = constraint->m_data->getType() == type;
        ZV_ASSERT(id, matches, text);
        return matches ? static_cast<const DATA*>(constraint->m_data) : ZV_NULL;
    }

    const char* const RACK_AND_PINION_TEXT = "Input constraint must be a rack and pinion constraint";

    /// The hinge frames of a hinge or limited hinge, else null.
    zvpSetLocalTransformsConstraintAtom* hingeFrames(zvpConstraintData* data)
    {
        switch (data->getType())
        {
        case Data::CONSTRAINT_TYPE_HINGE:
            return &static_cast<zvpHingeConstraintData*>(data)->m_atoms.m_transforms;
        case Data::CONSTRAINT_TYPE_LIMITEDHINGE:
            return &static_cast<zvpLimitedHingeConstraintData*>(data)->m_atoms.m_transforms;
        default:
            return ZV_NULL;
        }
    }

    /// The body's weight against turning across the axis of its frame: the inverse inertia's block of
    /// the two perpendicular axes, times the mass for a movable body.
    zvReal crossAxisWeight(const zvpRigidBody* body, const zvTransformf& frame)
    {
        const zvpMotion* motion = body->getMotion();
        zvMatrix3f m;
        motion->getInertiaInvLocal(m);
        zvMatrix3f toFrame;
        // The transpose of a rotation is its inverse, so the basis change expresses the inverse
        // inertia in the frame's own axes: index 0 is the hinge axis, 1 and 2 are the directions
        // across it.
        toFrame.setTranspose(frame.getRotation());
        m.changeBasis(toFrame);
        zvReal w = m(1, 1) + m(1, 2) + m(2, 1) + m(2, 2);
        const zvSimdReal massInv = motion->getMassInv();
        // An inverse mass near zero skips the factor, which avoids a division by zero. With an
        // inverse mass of 0.5 and a block sum of 3, the weight is 3 * 2 = 6.
        if (massInv.getReal() > FLT_EPSILON)
            w *= massInv.reciprocal().getReal();
        return w;
    }
} // namespace

Instance* zvpConstraintUtils::convertToPowered(const Instance* constraint, zvpConstraintMotor* motor,
                                               zvBool enableMotors)
{
    const int type = constraint->m_data->getType();
    if (type != Data::CONSTRAINT_TYPE_LIMITEDHINGE && type != Data::CONSTRAINT_TYPE_RAGDOLL)
    {
        // The name may be a null string, which must not reach the message stream.
        const char* name = constraint->m_name.cString();
        ZV_WARN(0xABBA1B34,
                "Cannot convert constraint \"" << (name != ZV_NULL ? name : "") << "\" to a powered constraint.");
        ZV_WARN(0xABBA1B34, "Only limited hinges and ragdoll constraints can be powered.");
        return ZV_NULL;
    }
    // The copy shares the motors, each of which counts the new holder.
    Data* data = zvpConstraintDataUtils::copyConstraintData(constraint->m_data);
    zvpConstraintDataUtils::convertToPowered(data, motor, enableMotors);
    Instance* powered = newInstance(constraint->m_entities[0], constraint->m_entities[1], data, constraint->m_priority);
    powered->m_name = constraint->m_name;
    return powered;
}

Instance* zvpConstraintUtils::convertToLimits(const Instance* constraint)
{
    Data* data = zvpConstraintDataUtils::convertToLimits(constraint->m_data);
    if (data == ZV_NULL)
        return ZV_NULL;
    return newInstance(constraint->m_entities[0], constraint->m_entities[1], data, constraint->m_priority);
}

Instance* zvpConstraintUtils::createCogWheelHinge(const Instance* cogWheel, zvBool useEntityA, zvpRigidBody* otherBody,
                                                  zvBool createLimitedHinge)
{
    const zvpCogWheelConstraintData* data = dataOfType<zvpCogWheelConstraintData>(
        cogWheel, Data::CONSTRAINT_TYPE_COG_WHEEL, 0x40D1E0FD, "Input constraint must be a cog wheel constraint");
    if (data == ZV_NULL)
        return ZV_NULL;
    // Each wheel's frame is stored on its own side, as the pinion's is.
    const zvpSetLocalTransformsConstraintAtom& frames = data->m_atoms.m_transforms;
    // Entity and frame must come from the same side, because each frame is expressed in its own
    // body's space. The chosen wheel becomes the hinge's first entity and otherBody its second.
    return useEntityA ? newGearHinge(cogWheel->m_entities[0], otherBody, frames.m_transformA, createLimitedHinge)
                      : newGearHinge(cogWheel->m_entities[1], otherBody, frames.m_transformB, createLimitedHinge);
}

Instance* zvpConstraintUtils::createPinionHinge(const Instance* rackAndPinion, zvpRigidBody* otherBody,
                                                zvBool createLimitedHinge)
{
    const zvpRackAndPinionConstraintData* data = dataOfType<zvpRackAndPinionConstraintData>(
        rackAndPinion, Data::CONSTRAINT_TYPE_RACK_AND_PINION, 0x28620018, RACK_AND_PINION_TEXT);
    if (data == ZV_NULL)
        return ZV_NULL;
    return newGearHinge(rackAndPinion->m_entities[0], otherBody, data->m_atoms.m_transforms.m_transformA,
                        createLimitedHinge);
}

Instance* zvpConstraintUtils::createRackPrismatic(const Instance* rackAndPinion, zvpRigidBody* otherBody)
{
    const zvpRackAndPinionConstraintData* data = dataOfType<zvpRackAndPinionConstraintData>(
        rackAndPinion, Data::CONSTRAINT_TYPE_RACK_AND_PINION, 0x762A359B, RACK_AND_PINION_TEXT);
    const zvpRigidBody* rack = rigidBodyOf(rackAndPinion->m_entities[1]);
    const zvpRigidBody* pinion = rigidBodyOf(rackAndPinion->m_entities[0]);
    if (data == ZV_NULL || rack == ZV_NULL || pinion == ZV_NULL)
        return ZV_NULL;

    const zvpSetLocalTransformsConstraintAtom& frames = data->m_atoms.m_transforms;
    zvVector4f pivot, shift;
    frameInWorld(rack, frames.m_transformB, pivot, shift);
    // For a screw the shared field holds a pitch, not a radius, so it is no distance to move the
    // pivot by and the pivot stays at the rack's frame.
    if (!data->m_atoms.m_rackAndPinion.m_isScrew)
    {
        // The rack runs along the pinion's rim, one radius out from the rotation pivot.
        zvVector4f pinionAxis, n;
        pinionAxis.setRotatedDir(pinion->getTransform().getRotation(),
                                 frames.m_transformA.getRotation().getColumn<0>());
        // The cross product is perpendicular to both the rack's run and the pinion's axis. With a
        // shift of (1, 0, 0), a pinion axis of (0, 0, 1) and a radius of 0.5, n is (0, -1, 0) and
        // the pivot moves by (0, -0.5, 0).
        n.setCross(shift, pinionAxis);
        const zvSimdReal lengthSquared = n.lengthSquared<3>();
        // Squaring the epsilon puts the limit on the length itself. Parallel axes give a cross
        // product near zero that cannot be normalised; the prismatic constraint is then still
        // built, with the pivot unmoved.
        if (lengthSquared.getReal() >= FLT_EPSILON * FLT_EPSILON)
        {
            n.mul(lengthSquared.sqrtInverse());
            pivot.addMul(n, zvSimdReal(data->m_atoms.m_rackAndPinion.m_pinionRadiusOrScrewPitch));
        }
        else
        {
            ZV_WARN(0xAD332882, "Constraint's shift & pinion axes are parallel. Cannot offset the pivot point properly "
                                "when generating matching prismatic constraint. The generated constraint will be less "
                                "stable");
        }
    }
    zvpPrismaticConstraintData* prismatic = new zvpPrismaticConstraintData();
    prismatic->setInWorldSpace(rack->getTransform(), transformOf(otherBody), pivot, shift);
    return newInstance(rackAndPinion->m_entities[1], otherBody, prismatic, Instance::PRIORITY_PSI);
}

// Slides both pivots along their hinge axes by the same amount, so the hinge keeps its line. The
// body with the larger cross-axis weight ends up with its pivot nearer its centre of mass. The
// frames are changed in place, inside the constraint's data.
void zvpConstraintUtils::setHingePivotToOptimalPosition(Instance* constraint)
{
    zvpSetLocalTransformsConstraintAtom* frames = hingeFrames(constraint->m_data);
    const zvpRigidBody* bodyA = rigidBodyOf(constraint->m_entities[0]);
    const zvpRigidBody* bodyB = rigidBodyOf(constraint->m_entities[1]);
    if (frames == ZV_NULL || bodyA == ZV_NULL || bodyB == ZV_NULL)
    {
        ZV_ASSERT(0xAD909031, frames != ZV_NULL,
                  "zvpConstraintUtils::setHingePivotToOptimalPosition() only supports hinge and limited-hinge "
                  "constraints.");
        return;
    }
    zvTransformf& frameA = frames->m_transformA;
    zvTransformf& frameB = frames->m_transformB;
    const zvReal wA = crossAxisWeight(bodyA, frameA);
    const zvReal wB = crossAxisWeight(bodyB, frameB);
    // Two bodies that cannot turn across the axis have no balance point: the pivots stay.
    if (wA + wB == 0.0f)
        return;

    const zvVector4f& axisA = frameA.getRotation().getColumn<0>();
    const zvVector4f& axisB = frameB.getRotation().getColumn<0>();
    zvVector4f dA, dB;
    // Measured from the centre of mass, the offset's dot product with the axis tells how far along
    // the axis the pivot lies from that centre.
    dA.setSub(frameA.getTranslation(), bodyA->getCenterOfMassLocal());
    dB.setSub(frameB.getTranslation(), bodyB->getCenterOfMassLocal());
    const zvReal pA = axisA.dot<3>(dA).getReal();
    const zvReal pB = axisB.dot<3>(dB).getReal();
    const zvReal diff = pA - pB;
    const zvReal k = zvSimdReal(wA + wB).reciprocal().getReal();

    zvVector4f pivotA, pivotB;
    pivotA.setAdd(bodyA->getCenterOfMassLocal(), dA);
    // With wA = 1, wB = 3, pA = 5 and pB = 1, diff is 4 and k is 0.25. A's distance along the axis
    // becomes 3 and B's becomes -1, a shift of -2 for both. The difference stays 4, so pivots that
    // met on a common axis still meet.
    pivotA.addMul(axisA, zvSimdReal(diff * wB * k - pA));
    pivotB.setAdd(bodyB->getCenterOfMassLocal(), dB);
    pivotB.addMul(axisB, zvSimdReal(-diff * wA * k - pB));
    frameA.setTranslation(pivotA);
    frameB.setTranslation(pivotB);
}

// Entity 0 is the child that moves and entity 1 the parent that stays. False covers both unusable
// input and a gap within maxDistance; in either case the child is left as it was.
zvBool zvpConstraintUtils::snapChildToConstraint(Instance* constraint, zvReal maxDistance, zvReal blend)
{
    zvVector4f pivotA, pivotB;
    if (zvpConstraintDataUtils::getConstraintPivots(constraint->m_data, pivotA, pivotB).isFailure())
        return false;
    zvpRigidBody* child = rigidBodyOf(constraint->m_entities[0]);
    const zvpRigidBody* parent = rigidBodyOf(constraint->m_entities[1]);
    if (child == ZV_NULL || parent == ZV_NULL)
        return false;
    // The snap places the child's position, not its pivot, at the target, so the two agree only
    // when pivot A is close to the origin. The squared limit of 1e-6 means a distance of 0.001;
    // beyond it the snap still goes ahead.
    if (pivotA.lengthSquared<3>().getReal() > 1e-6f)
        ZV_WARN(0xABBA5DFF,
                "Pivot of child rigid body (A) is expected to be aligned with the constraint at setup time.");

    zvVector4f worldA, worldB, gap;
    worldA.setTransformedPos(child->getTransform(), pivotA);
    worldB.setTransformedPos(parent->getTransform(), pivotB);
    gap.setSub(worldB, worldA);
    if (gap.lengthSquared<3>().getReal() <= maxDistance * maxDistance)
        return false;

    zvVector4f position, towardsParent;
    towardsParent.setSub(parent->getPosition(), worldB);
    // A blend of 0 targets the parent's pivot and 1 the parent's position. With the pivot at x =
    // 2, the parent at x = 0 and a blend of 0.25, the child lands at x = 1.5. The blend is not
    // clamped.
    position.setAddMul(worldB, towardsParent, zvSimdReal(blend));
    child->setPosition(position);
    // Without the parent's velocities the child would keep its old motion and could drift from the
    // pivot again.
    child->setLinearVelocity(parent->getLinearVelocity());
    child->setAngularVelocity(parent->getAngularVelocity());
    return true;
}

// Appends to out without clearing it, in the order of first meeting. The seen map lasts for one
// call, so a constraint that out already holds on entry can be added again. Entities must not be
// null.
void zvpConstraintUtils::collectConstraints(const zvArray<zvpEntity*>& entities, zvArray<Instance*>& out,
                                            CollectFilter* filter)
{
    zvPointerMap<Instance*, int> seen;
    for (zvpEntity* entity : entities)
    {
        const int count = entity->getNumConstraints();
        for (int i = 0; i < count; ++i)
        {
            Instance* constraint = entity->getConstraint(i);
            // The filter runs before the duplicate test and refusals are not recorded, so it may
            // be asked about the same constraint more than once.
            if (filter != ZV_NULL && !filter->acceptConstraint(constraint))
                continue;
            if (!seen.hasKey(constraint))
            {
                seen.insert(constraint, 1);
                out.pushBack(constraint);
            }
        }
    }
}
