/*
 * Copies, converts and edits joint data of many kinds through the base class, by switching on
 * getType and casting to the matching class. Pivot access goes through findPivots, which looks
 * inside breakable and malleable wrappers; the other switches work on the outer type. Copying
 * first duplicates the atoms as plain values and then settles the motors, either by sharing them
 * with an added reference or by cloning them. A new joint kind must be added to each switch that
 * should support it, or it ends in the default branch.
 */
#include <Physics/Constraint/Data/Util/zvpConstraintDataUtils.h>

#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Data/DeformableFixed/zvpDeformableFixedConstraintData.h>
#include <Physics/Constraint/Data/Fixed/zvpFixedConstraintData.h>
#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Physics/Constraint/Data/HingeLimits/zvpHingeLimitsData.h>
#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>
#include <Physics/Constraint/Data/PointToPath/zvpParametricCurve.h>
#include <Physics/Constraint/Data/PointToPath/zvpPointToPathConstraintData.h>
#include <Physics/Constraint/Data/PointToPlane/zvpPointToPlaneConstraintData.h>
#include <Physics/Constraint/Data/Prismatic/zvpPrismaticConstraintData.h>
#include <Physics/Constraint/Data/Pulley/zvpPulleyConstraintData.h>
#include <Physics/Constraint/Data/Ragdoll/zvpRagdollConstraintData.h>
#include <Physics/Constraint/Data/RagdollLimits/zvpRagdollLimitsData.h>
#include <Physics/Constraint/Data/StiffSpring/zvpStiffSpringConstraintData.h>
#include <Physics/Constraint/Data/Wheel/zvpWheelConstraintData.h>
#include <Physics/Constraint/Data/zvpWrappedConstraintData.h>
#include <Physics/Constraint/Motor/zvpConstraintMotor.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Jacobian/zvpElementaryRowBuilders.h>

#include <cmath>

namespace
{
    typedef zvpConstraintData Data;

    // DATA must be the class that belongs to the data's type, since static_cast checks nothing at
    // run time. The assignment copies motor pointers without counting them, so callers must settle
    // them before the copy is destroyed: its destructor releases what the slots hold.
    template <class DATA> DATA* copyAtoms(const Data* data)
    {
        DATA* copy = new DATA();
        copy->m_atoms = static_cast<const DATA*>(data)->m_atoms;
        return copy;
    }

    /// Every non-null motor slot of a data, for sharing or replacing.
    template <class FUNC> void forEachMotor(Data* data, const FUNC& func)
    {
        // func is also called for empty slots, so it must test for null itself. It receives the
        // slot by reference, which lets a caller put another motor there; types without a case are
        // left alone.
        switch (data->getType())
        {
        case Data::CONSTRAINT_TYPE_LIMITEDHINGE:
            func(static_cast<zvpLimitedHingeConstraintData*>(data)->m_atoms.m_angMotor.m_motor);
            break;
        case Data::CONSTRAINT_TYPE_PRISMATIC:
            func(static_cast<zvpPrismaticConstraintData*>(data)->m_atoms.m_motor.m_motor);
            break;
        case Data::CONSTRAINT_TYPE_RAGDOLL:
            for (zvpConstraintMotor*& motor :
                 static_cast<zvpRagdollConstraintData*>(data)->m_atoms.m_ragdollMotors.m_motors)
                func(motor);
            break;
        default:
            break;
        }
    }

    /// A copy of an atom-block class with the same atoms (motor pointers copied as they are); null
    /// for the other types.
    Data* copyAtomBlockData(const Data* data)
    {
        switch (data->getType())
        {
        case Data::CONSTRAINT_TYPE_BALLANDSOCKET:
            return copyAtoms<zvpBallAndSocketConstraintData>(data);
        case Data::CONSTRAINT_TYPE_HINGE:
            return copyAtoms<zvpHingeConstraintData>(data);
        case Data::CONSTRAINT_TYPE_LIMITEDHINGE:
            return copyAtoms<zvpLimitedHingeConstraintData>(data);
        case Data::CONSTRAINT_TYPE_PRISMATIC:
            return copyAtoms<zvpPrismaticConstraintData>(data);
        case Data::CONSTRAINT_TYPE_RAGDOLL:
            return copyAtoms<zvpRagdollConstraintData>(data);
        case Data::CONSTRAINT_TYPE_STIFFSPRING:
            return copyAtoms<zvpStiffSpringConstraintData>(data);
        case Data::CONSTRAINT_TYPE_WHEEL:
            return copyAtoms<zvpWheelConstraintData>(data);
        case Data::CONSTRAINT_TYPE_POINTTOPLANE:
            return copyAtoms<zvpPointToPlaneConstraintData>(data);
        case Data::CONSTRAINT_TYPE_PULLEY:
            return copyAtoms<zvpPulleyConstraintData>(data);
        case Data::CONSTRAINT_TYPE_HINGE_LIMITS:
            return copyAtoms<zvpHingeLimitsData>(data);
        case Data::CONSTRAINT_TYPE_RAGDOLL_LIMITS:
            return copyAtoms<zvpRagdollLimitsData>(data);
        case Data::CONSTRAINT_TYPE_FIXED:
            return copyAtoms<zvpFixedConstraintData>(data);
        case Data::CONSTRAINT_TYPE_DEFORMABLE_FIXED:
            return copyAtoms<zvpDeformableFixedConstraintData>(data);
        default:
            return ZV_NULL;
        }
    }

    // getPivot returns a reference, so its fallback needs storage that outlives the call.
    const zvVector4f& zeroVector()
    {
        static const zvVector4f s_zero(0.0f, 0.0f, 0.0f, 0.0f);
        return s_zero;
    }

    /// Where a joint keeps its pivots: a translations atom or a transforms atom (or neither).
    struct PivotLayout
    {
        // At most one of the two is set; both null means that no pivots can be reached.
        zvpSetLocalTranslationsConstraintAtom* m_translations = ZV_NULL;
        zvpSetLocalTransformsConstraintAtom* m_transforms = ZV_NULL;
    };

    // The pointers lead into the joint itself, so writing through them changes it. The const is
    // cast away so that getters and setters can share this search; getters must only read.
    PivotLayout findPivots(const Data* constData)
    {
        Data* data = const_cast<Data*>(constData);
        // Wrappers can be nested, hence the loop: a breakable around a malleable around a hinge
        // ends at the hinge. The wrapped data must not be null, as getType is called on it next.
        while (data->getType() == Data::CONSTRAINT_TYPE_BREAKABLE || data->getType() == Data::CONSTRAINT_TYPE_MALLEABLE)
            data = static_cast<zvpWrappedConstraintData*>(data)->getWrappedConstraintData();
        PivotLayout layout;
        switch (data->getType())
        {
        case Data::CONSTRAINT_TYPE_BALLANDSOCKET:
            layout.m_translations = &static_cast<zvpBallAndSocketConstraintData*>(data)->m_atoms.m_pivots;
            break;
        case Data::CONSTRAINT_TYPE_STIFFSPRING:
            layout.m_translations = &static_cast<zvpStiffSpringConstraintData*>(data)->m_atoms.m_pivots;
            break;
        case Data::CONSTRAINT_TYPE_PULLEY:
            layout.m_translations = &static_cast<zvpPulleyConstraintData*>(data)->m_atoms.m_translations;
            break;
        case Data::CONSTRAINT_TYPE_HINGE:
            layout.m_transforms = &static_cast<zvpHingeConstraintData*>(data)->m_atoms.m_transforms;
            break;
        case Data::CONSTRAINT_TYPE_LIMITEDHINGE:
            layout.m_transforms = &static_cast<zvpLimitedHingeConstraintData*>(data)->m_atoms.m_transforms;
            break;
        case Data::CONSTRAINT_TYPE_PRISMATIC:
            layout.m_transforms = &static_cast<zvpPrismaticConstraintData*>(data)->m_atoms.m_transforms;
            break;
        case Data::CONSTRAINT_TYPE_RAGDOLL:
            layout.m_transforms = &static_cast<zvpRagdollConstraintData*>(data)->m_atoms.m_transforms;
            break;
        case Data::CONSTRAINT_TYPE_WHEEL:
            layout.m_transforms = &static_cast<zvpWheelConstraintData*>(data)->m_atoms.m_suspensionBase;
            break;
        case Data::CONSTRAINT_TYPE_POINTTOPLANE:
            layout.m_transforms = &static_cast<zvpPointToPlaneConstraintData*>(data)->m_atoms.m_transforms;
            break;
        case Data::CONSTRAINT_TYPE_FIXED:
            layout.m_transforms = &static_cast<zvpFixedConstraintData*>(data)->m_atoms.m_transforms;
            break;
        case Data::CONSTRAINT_TYPE_DEFORMABLE_FIXED:
            layout.m_transforms = &static_cast<zvpDeformableFixedConstraintData*>(data)->m_atoms.m_transforms;
            break;
        default:
            break;
        }
        return layout;
    }

    ZV_FORCE_INLINE zvVector4f& translationOf(zvpSetLocalTranslationsConstraintAtom& t, int index)
    {
        return index == 0 ? t.m_translationA : t.m_translationB;
    }

    ZV_FORCE_INLINE zvTransformf& frameOf(zvpSetLocalTransformsConstraintAtom& t, int index)
    {
        return index == 0 ? t.m_transformA : t.m_transformB;
    }

    const char* const NO_GET_TEXT = "This constraint doesn't support getPivot() functionality.";
    const char* const NO_SET_TEXT = "This constraint doesn't support setPivot() functionality.";
} // namespace

// Returns a new object for the caller to own, or null for null input or a type that cannot be
// copied. Motors are shared with the source, whereas a path is cloned. Joints copied by their
// atoms do not take m_userData along.
zvpConstraintData* zvpConstraintDataUtils::copyConstraintData(const zvpConstraintData* data)
{
    if (data == ZV_NULL)
    {
        ZV_ASSERT(0x38dbcef2, false, "Constraint data is null");
        return ZV_NULL;
    }
    switch (data->getType())
    {
    case Data::CONSTRAINT_TYPE_POINTTOPATH:
    {
        // Friction, orientation mode and both frames live outside the bridge atom; a copy without
        // them would be a different joint.
        const zvpPointToPathConstraintData* from = static_cast<const zvpPointToPathConstraintData*>(data);
        zvpPointToPathConstraintData* to = new zvpPointToPathConstraintData();
        if (from->m_path != ZV_NULL)
        {
            zvpParametricCurve* path = from->m_path->clone();
            to->setPath(path);
            // clone() leaves this function holding a reference. It is dropped once the copy has
            // the path, so that the copy is what keeps the path alive.
            path->removeReference();
        }
        to->m_maxFrictionForce = from->m_maxFrictionForce;
        to->m_angularConstrainedDOF = from->m_angularConstrainedDOF;
        to->m_transform_OS_KS[0] = from->m_transform_OS_KS[0];
        to->m_transform_OS_KS[1] = from->m_transform_OS_KS[1];
        return to;
    }
    case Data::CONSTRAINT_TYPE_BREAKABLE:
    case Data::CONSTRAINT_TYPE_MALLEABLE:
        return static_cast<const zvpWrappedConstraintData*>(data)->clone();
    default:
        break;
    }
    Data* copy = copyAtomBlockData(data);
    if (copy == ZV_NULL)
    {
        ZV_ASSERT(0xad8754dd, false, "Cloning of chain/generic/simplecontact costraints not supported.");
        return ZV_NULL;
    }
    // The copied atoms point at the same motors: each holder counts.
    forEachMotor(copy,
                 [](zvpConstraintMotor* motor)
                 {
                     // Without the added reference, destroying either joint would release a motor
                     // the other still points at.
                     if (motor != ZV_NULL)
                         motor->addReference();
                 });
    return copy;
}

// Types other than the three with motors return null before a copy is made, so copyAtomBlockData
// cannot return null below. User data is carried over as well.
zvpConstraintData* zvpConstraintDataUtils::cloneWithMotors(const zvpConstraintData* data)
{
    const int type = data->getType();
    if (type != Data::CONSTRAINT_TYPE_LIMITEDHINGE && type != Data::CONSTRAINT_TYPE_PRISMATIC &&
        type != Data::CONSTRAINT_TYPE_RAGDOLL)
        return ZV_NULL;
    Data* copy = copyAtomBlockData(data);
    copy->m_userData = data->m_userData;
    forEachMotor(copy,
                 [](zvpConstraintMotor*& motor)
                 {
                     // The clone replaces the source's pointer in the slot and its first reference
                     // belongs to the copy, so no addReference is needed. A ragdoll with one motor
                     // in all three slots gets three separate motors.
                     if (motor != ZV_NULL)
                         motor = motor->clone();
                 });
    return copy;
}

// The reference points into the joint, so it follows later changes and must not outlive the data.
// Without pivots it refers to a shared zero vector, which looks the same as a pivot at the origin;
// constraintSupportsPivotGetSet tells the two apart.
const zvVector4f& zvpConstraintDataUtils::getPivot(const zvpConstraintData* data, int index)
{
    const PivotLayout layout = findPivots(data);
    if (layout.m_translations != ZV_NULL)
        return translationOf(*layout.m_translations, index);
    if (layout.m_transforms != ZV_NULL)
        return frameOf(*layout.m_transforms, index).getTranslation();
    ZV_WARN(0xad873344, NO_GET_TEXT);
    return zeroVector();
}

// Joints with full frames keep their axes, since just the translation is replaced. An unsupported
// type is left untouched after a warning.
void zvpConstraintDataUtils::setPivot(zvpConstraintData* data, const zvVector4f& pivot, int index)
{
    const PivotLayout layout = findPivots(data);
    if (layout.m_translations != ZV_NULL)
        translationOf(*layout.m_translations, index) = pivot;
    else if (layout.m_transforms != ZV_NULL)
        frameOf(*layout.m_transforms, index).setTranslation(pivot);
    else
        ZV_WARN(0xad873344, NO_SET_TEXT);
}

// A joint that stores translations takes the position and drops the rotation. For the others the
// whole frame is overwritten, joint axes included, and isValid is not run, so the caller must pass
// an orthonormal rotation.
void zvpConstraintDataUtils::setPivotTransform(zvpConstraintData* data, const zvTransformf& pivot, int index)
{
    const PivotLayout layout = findPivots(data);
    if (layout.m_translations != ZV_NULL)
        translationOf(*layout.m_translations, index) = pivot.getTranslation();
    else if (layout.m_transforms != ZV_NULL)
        frameOf(*layout.m_transforms, index) = pivot;
    else
        ZV_WARN(0xad873344, NO_SET_TEXT);
}

void zvpConstraintDataUtils::getPivotTransform(const zvpConstraintData* data, int index, zvTransformf& pivotOut)
{
    // Set first because a translations atom fills in just the position and leaves the rotation as
    // identity; an unsupported type returns the full identity.
    pivotOut.setIdentity();
    const PivotLayout layout = findPivots(data);
    if (layout.m_translations != ZV_NULL)
        pivotOut.setTranslation(translationOf(*layout.m_translations, index));
    else if (layout.m_transforms != ZV_NULL)
        pivotOut = frameOf(*layout.m_transforms, index);
    else
        ZV_WARN(0xad873344, NO_GET_TEXT);
}

zvBool zvpConstraintDataUtils::constraintSupportsPivotGetSet(const zvpConstraintData* data)
{
    const PivotLayout layout = findPivots(data);
    return layout.m_translations != ZV_NULL || layout.m_transforms != ZV_NULL;
}

// Where a data class reports its size in getRuntimeInfo the two must agree, as 88 for prismatic
// and 176 for ragdoll do; too small a value here would let solver state run past the buffer.
// Wrappers are not looked into and reach the assert, with 0 as the result.
int zvpConstraintDataUtils::getSizeOfRuntime(const zvpConstraintData* data)
{
    switch (data->getType())
    {
    case Data::CONSTRAINT_TYPE_BALLANDSOCKET:
        return 24;
    case Data::CONSTRAINT_TYPE_HINGE:
        return 40;
    case Data::CONSTRAINT_TYPE_LIMITEDHINGE:
        return 96;
    case Data::CONSTRAINT_TYPE_POINTTOPATH:
        return 68;
    case Data::CONSTRAINT_TYPE_PRISMATIC:
        return 88;
    case Data::CONSTRAINT_TYPE_RAGDOLL:
        return 176;
    case Data::CONSTRAINT_TYPE_STIFFSPRING:
    case Data::CONSTRAINT_TYPE_POINTTOPLANE:
    case Data::CONSTRAINT_TYPE_PULLEY:
        return 8;
    case Data::CONSTRAINT_TYPE_WHEEL:
    case Data::CONSTRAINT_TYPE_FIXED:
    case Data::CONSTRAINT_TYPE_DEFORMABLE_FIXED:
        return 48;
    case Data::CONSTRAINT_TYPE_HINGE_LIMITS:
    case Data::CONSTRAINT_TYPE_RAGDOLL_LIMITS:
        return 28;
    default:
        ZV_ASSERT(0x40a64513, false, "Unsupported constraint type");
        return 0;
    }
}

// Reads the three consecutive results of the rows that hold the pivots together and rotates them
// from body A's axes into world space. Zero comes back for joints with angular rows alone, for
// unsupported types and for null results. A non-null array must reach at least index first + 2.
void zvpConstraintDataUtils::getLinearImpulseWorldSpace(zvVector4f& impulseOut, int type,
                                                        const zvpSolverResults* results, const zvQuaternionf& rotationA)
{
    impulseOut.setZero();
    int first = -1;
    switch (type)
    {
    case Data::CONSTRAINT_TYPE_BALLANDSOCKET:
    case Data::CONSTRAINT_TYPE_FIXED:
    case Data::CONSTRAINT_TYPE_DEFORMABLE_FIXED:
        first = 0;
        break;
    case Data::CONSTRAINT_TYPE_HINGE:
        first = 2;
        break;
    case Data::CONSTRAINT_TYPE_LIMITEDHINGE:
        first = 7;
        break;
    case Data::CONSTRAINT_TYPE_RAGDOLL:
        // The ball socket is the ragdoll's last atom, so of the eighteen results its three rows
        // are 15, 16 and 17.
        first = 15;
        break;
    case Data::CONSTRAINT_TYPE_ROTATIONAL:
    case Data::CONSTRAINT_TYPE_RAGDOLL_LIMITS:
        return;
    default:
        ZV_ASSERT(0x40a64513, false, "Unsupported constraint type");
        return;
    }
    if (results == ZV_NULL)
        return;
    const zvVector4f local(results[first].m_impulseApplied, results[first + 1].m_impulseApplied,
                           results[first + 2].m_impulseApplied, 0.0f);
    impulseOut.setRotatedDirQuaternion(rotationA, local);
}

// The list is narrower than the one in findPivots: a wrapper or a prismatic joint fails here with
// zero pivots, although getPivot can read a prismatic joint. Both outputs are written on either
// path.
zvResult zvpConstraintDataUtils::getConstraintPivots(const zvpConstraintData* data, zvVector4f& pivotAOut,
                                                     zvVector4f& pivotBOut)
{
    switch (data->getType())
    {
    case Data::CONSTRAINT_TYPE_BALLANDSOCKET:
    case Data::CONSTRAINT_TYPE_HINGE:
    case Data::CONSTRAINT_TYPE_LIMITEDHINGE:
    case Data::CONSTRAINT_TYPE_RAGDOLL:
    case Data::CONSTRAINT_TYPE_FIXED:
    case Data::CONSTRAINT_TYPE_DEFORMABLE_FIXED:
        pivotAOut = getPivot(data, 0);
        pivotBOut = getPivot(data, 1);
        return ZV_SUCCESS;
    default:
        ZV_WARN(0xabbabf3b, "Unsupported type of constraint in getConstraintPivots");
        pivotAOut.setZero();
        pivotBOut.setZero();
        return ZV_FAILURE;
    }
}

// Changes data in place. No runtime is passed on, so solver results left in an existing one are
// not cleared here. For the ragdoll, passing false for enableMotors installs the motor but leaves
// friction active.
void zvpConstraintDataUtils::convertToPowered(zvpConstraintData* data, zvpConstraintMotor* motor, zvBool enableMotors)
{
    switch (data->getType())
    {
    case Data::CONSTRAINT_TYPE_LIMITEDHINGE:
    {
        zvpLimitedHingeConstraintData* hinge = static_cast<zvpLimitedHingeConstraintData*>(data);
        hinge->setMotor(motor);
        hinge->setMotorEnabled(ZV_NULL, enableMotors);
        break;
    }
    case Data::CONSTRAINT_TYPE_RAGDOLL:
    {
        zvpRagdollConstraintData* ragdoll = static_cast<zvpRagdollConstraintData*>(data);
        // One motor fills all three slots and each setter adds its own reference, so the joint
        // holds three references and later releases three. The caller's own reference is
        // untouched.
        ragdoll->setTwistMotor(motor);
        ragdoll->setPlaneMotor(motor);
        ragdoll->setConeMotor(motor);
        ragdoll->setMotorsEnabled(ZV_NULL, enableMotors);
        break;
    }
    default:
        ZV_WARN(0xabba1b34, "Cannot convert constraint data to a powered constraint.");
        break;
    }
}

// The motors come back without added references, so they can be relied on just while the joint
// holds them. An empty slot gives null together with success, so callers must test the pointers
// too.
zvResult zvpConstraintDataUtils::getConstraintMotor(const zvpConstraintData* data, zvpConstraintMotor*& motor1Out,
                                                    zvpConstraintMotor*& motor2Out, zvpConstraintMotor*& motor3Out)
{
    motor1Out = motor2Out = motor3Out = ZV_NULL;
    switch (data->getType())
    {
    case Data::CONSTRAINT_TYPE_LIMITEDHINGE:
        motor1Out = static_cast<const zvpLimitedHingeConstraintData*>(data)->getMotor();
        return ZV_SUCCESS;
    case Data::CONSTRAINT_TYPE_RAGDOLL:
    {
        const zvpRagdollConstraintData* ragdoll = static_cast<const zvpRagdollConstraintData*>(data);
        // The outputs are ordered twist, cone, plane, while the slots are stored as twist, plane,
        // cone.
        motor1Out = ragdoll->getTwistMotor();
        motor2Out = ragdoll->getConeMotor();
        motor3Out = ragdoll->getPlaneMotor();
        return ZV_SUCCESS;
    }
    default:
        ZV_WARN(0xabbae233, "This type of constraint does not have motors");
        return ZV_FAILURE;
    }
}

// Builds a new joint for the caller to own from the rotations of the two frames and the limits.
// Pivots, motors and friction are left behind, and data itself is not changed.
zvpConstraintData* zvpConstraintDataUtils::convertToLimits(const zvpConstraintData* data)
{
    switch (data->getType())
    {
    case Data::CONSTRAINT_TYPE_LIMITEDHINGE:
    {
        const zvpLimitedHingeConstraintData* hinge = static_cast<const zvpLimitedHingeConstraintData*>(data);
        zvpHingeLimitsData* limits = new zvpHingeLimitsData();
        limits->m_atoms.m_rotations.m_rotationA = hinge->m_atoms.m_transforms.m_transformA.getRotation();
        limits->m_atoms.m_rotations.m_rotationB = hinge->m_atoms.m_transforms.m_transformB.getRotation();
        limits->m_atoms.m_angLimit = hinge->m_atoms.m_angLimit;
        limits->m_atoms.m_2dAng = hinge->m_atoms.m_2dAng;
        return limits;
    }
    case Data::CONSTRAINT_TYPE_RAGDOLL:
    {
        const zvpRagdollConstraintData* ragdoll = static_cast<const zvpRagdollConstraintData*>(data);
        zvpRagdollLimitsData* limits = new zvpRagdollLimitsData();
        limits->m_atoms.m_rotations.m_rotationA = ragdoll->m_atoms.m_transforms.m_transformA.getRotation();
        limits->m_atoms.m_rotations.m_rotationB = ragdoll->m_atoms.m_transforms.m_transformB.getRotation();
        limits->m_atoms.m_twistLimit = ragdoll->m_atoms.m_twistLimit;
        limits->m_atoms.m_coneLimit = ragdoll->m_atoms.m_coneLimit;
        limits->m_atoms.m_planesLimit = ragdoll->m_atoms.m_planesLimit;
        // The copied cone atom carries the ragdoll's runtime offset 56, but the limits joint has a
        // runtime of 28 bytes and its own offset, 16. Setting the flag again swaps 56 for 16 and
        // keeps 0 as 0.
        limits->setConeLimitStabilization(ragdoll->m_atoms.m_coneLimit.m_memOffsetToAngleOffset != 0);
        return limits;
    }
    case Data::CONSTRAINT_TYPE_HINGE_LIMITS:
    case Data::CONSTRAINT_TYPE_RAGDOLL_LIMITS:
        ZV_WARN(0xad67d7db, "The original constraint already is of the 'limits' type.");
        return ZV_NULL;
    default:
        ZV_WARN(0xabbad7da, "Unsupported constraint type. Cannot generate limits constraints.");
        return ZV_NULL;
    }
}

namespace
{
    /// Room left between the widened limit and the current pose.
    constexpr zvReal LOOSEN_MARGIN = 0.01f;

    // Expects unit vectors and returns 0 to pi without a sign. Rounding can push the dot product
    // of equal axes slightly above 1, where acos gives NaN, hence the clamp.
    zvReal angleBetween(const zvVector4f& a, const zvVector4f& b)
    {
        return std::acos(zvMath::max2(-1.0f, zvMath::min2(1.0f, a.dot<3>(b).getReal())));
    }

    /// A non-negative angle may raise the maximum, a negative one lower the minimum.
    void widenToContain(zvReal angle, zvReal& minAngle, zvReal& maxAngle)
    {
        // With limits -0.3 and 0.3, an angle of 0.5 raises the maximum to 0.51 and leaves the
        // minimum. An angle of 0.295 lies inside but still raises the maximum to 0.305 to keep the
        // margin. max2 and min2 prevent the range from being narrowed.
        if (angle >= 0.0f)
            maxAngle = zvMath::max2(maxAngle, angle + LOOSEN_MARGIN);
        else
            minAngle = zvMath::min2(minAngle, angle - LOOSEN_MARGIN);
    }

    void loosenLimitedHinge(zvpLimitedHingeConstraintData* hinge, const zvMatrix3f& frameA, const zvMatrix3f& frameB)
    {
        const zvVector4f& p = frameA.getColumn<1>();
        zvReal angle = angleBetween(p, frameB.getColumn<1>());
        // The arc cosine has no sign, so B's column 2 supplies it: if p has a dot product of 0.878
        // with column 1 and -0.479 with column 2, the angle is -0.5 and the minimum becomes at
        // most -0.51.
        if (frameB.getColumn<2>().dot<3>(p).getReal() < 0.0f)
            angle = -angle;
        zvpAngLimitConstraintAtom& limit = hinge->m_atoms.m_angLimit;
        widenToContain(angle, limit.m_minAngle, limit.m_maxAngle);
    }

    void loosenRagdoll(zvpRagdollConstraintData* ragdoll, const zvMatrix3f& frameA, const zvMatrix3f& frameB)
    {
        zvpRagdollConstraintDataAtoms& atoms = ragdoll->m_atoms;
        zvpConeLimitConstraintAtom& cone = atoms.m_coneLimit;
        const zvReal c = angleBetween(frameA.getColumn(cone.m_twistAxisInA), frameB.getColumn(cone.m_refAxisInB));
        // The cone angle has no sign, so just the maximum grows; the minimum keeps the marker that
        // areLimitsValid looks for.
        cone.m_maxAngle = zvMath::max2(cone.m_maxAngle, c + LOOSEN_MARGIN);

        zvpConeLimitConstraintAtom& planes = atoms.m_planesLimit;
        const zvReal h = angleBetween(frameA.getColumn(planes.m_twistAxisInA), frameB.getColumn(planes.m_refAxisInB));
        const zvReal halfPi = 1.5707964f;
        // h is converted to the planes limit's own measure, which is zero at a right angle. For h
        // = 1.4 that is 0.171, so the maximum becomes at least 0.181; for h = 1.7 it is -0.129 and
        // the minimum becomes at most -0.139.
        if (h <= halfPi)
            planes.m_maxAngle = zvMath::max2(planes.m_maxAngle, halfPi - h + LOOSEN_MARGIN);
        else
            planes.m_minAngle = zvMath::min2(planes.m_minAngle, -(h - halfPi) - LOOSEN_MARGIN);

        // The same signed angle the twist limit's row measures.
        zvpTwistLimitConstraintAtom& twist = atoms.m_twistLimit;
        zvVector4f axis;
        zvReal t;
        zvpComputeAngleAboutBisector(frameA.getColumn(twist.m_twistAxis), frameB.getColumn(twist.m_twistAxis),
                                     frameA.getColumn(twist.m_refAxis), frameB.getColumn(twist.m_refAxis), axis, &t);
        widenToContain(t, twist.m_minAngle, twist.m_maxAngle);
    }
} // namespace

// Widens the limits in place until the given pose fits with the margin. The old limits are not
// kept, so a caller who needs them back must copy the data first.
zvResult zvpConstraintDataUtils::loosenConstraintLimits(zvpConstraintData* data, const zvTransformf& bodyATransform,
                                                        const zvTransformf& bodyBTransform)
{
    const int type = data->getType();
    if (type != Data::CONSTRAINT_TYPE_LIMITEDHINGE && type != Data::CONSTRAINT_TYPE_RAGDOLL)
    {
        ZV_WARN(0x7a501290, "This type of constraint is not supported for loosening.");
        return ZV_FAILURE;
    }
    // Both types keep their two frames in the leading set-local-transforms atom.
    const zvpSetLocalTransformsConstraintAtom& frames =
        type == Data::CONSTRAINT_TYPE_RAGDOLL ? static_cast<zvpRagdollConstraintData*>(data)->m_atoms.m_transforms
                                              : static_cast<zvpLimitedHingeConstraintData*>(data)->m_atoms.m_transforms;
    zvMatrix3f frameA, frameB;
    // Both frames are brought into world space so that their axes can be compared. Rotations are
    // enough, as these limits measure angles.
    frameA.setMul(bodyATransform.getRotation(), frames.m_transformA.getRotation());
    frameB.setMul(bodyBTransform.getRotation(), frames.m_transformB.getRotation());
    if (type == Data::CONSTRAINT_TYPE_RAGDOLL)
        loosenRagdoll(static_cast<zvpRagdollConstraintData*>(data), frameA, frameB);
    else
        loosenLimitedHinge(static_cast<zvpLimitedHingeConstraintData*>(data), frameA, frameB);
    return ZV_SUCCESS;
}
