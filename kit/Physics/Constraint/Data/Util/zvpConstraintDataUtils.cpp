#include <Physics/Constraint/Data/Util/zvpConstraintDataUtils.h>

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

namespace
{
    typedef zvpConstraintData Data;

    template <class DATA> DATA* copyAtoms(const Data* data)
    {
        DATA* copy = new DATA();
        copy->m_atoms = static_cast<const DATA*>(data)->m_atoms;
        return copy;
    }

    /// Every non-null motor slot of a data, for sharing or replacing.
    template <class FUNC> void forEachMotor(Data* data, const FUNC& func)
    {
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

    const zvVector4f& zeroVector()
    {
        static const zvVector4f s_zero(0.0f, 0.0f, 0.0f, 0.0f);
        return s_zero;
    }

    template <class DATA> const zvVector4f& translation(const Data* d, int index)
    {
        const auto& pivots = static_cast<const DATA*>(d)->m_atoms.m_pivots;
        return index == 0 ? pivots.m_translationA : pivots.m_translationB;
    }

    const zvVector4f& frameTranslation(const zvpSetLocalTransformsConstraintAtom& frames, int index)
    {
        return (index == 0 ? frames.m_transformA : frames.m_transformB).getTranslation();
    }
} // namespace

zvpConstraintData* zvpConstraintDataUtils::copyConstraintData(const zvpConstraintData* data)
{
    if (data == ZV_NULL)
    {
        ZV_ASSERT(0x38dbcef2, false, "Constraint data is null");
        return ZV_NULL;
    }
    Data* copy = ZV_NULL;
    switch (data->getType())
    {
    case Data::CONSTRAINT_TYPE_BALLANDSOCKET:
        copy = copyAtoms<zvpBallAndSocketConstraintData>(data);
        break;
    case Data::CONSTRAINT_TYPE_HINGE:
        copy = copyAtoms<zvpHingeConstraintData>(data);
        break;
    case Data::CONSTRAINT_TYPE_LIMITEDHINGE:
        copy = copyAtoms<zvpLimitedHingeConstraintData>(data);
        break;
    case Data::CONSTRAINT_TYPE_PRISMATIC:
        copy = copyAtoms<zvpPrismaticConstraintData>(data);
        break;
    case Data::CONSTRAINT_TYPE_RAGDOLL:
        copy = copyAtoms<zvpRagdollConstraintData>(data);
        break;
    case Data::CONSTRAINT_TYPE_STIFFSPRING:
        copy = copyAtoms<zvpStiffSpringConstraintData>(data);
        break;
    case Data::CONSTRAINT_TYPE_WHEEL:
        copy = copyAtoms<zvpWheelConstraintData>(data);
        break;
    case Data::CONSTRAINT_TYPE_POINTTOPLANE:
        copy = copyAtoms<zvpPointToPlaneConstraintData>(data);
        break;
    case Data::CONSTRAINT_TYPE_PULLEY:
        copy = copyAtoms<zvpPulleyConstraintData>(data);
        break;
    case Data::CONSTRAINT_TYPE_HINGE_LIMITS:
        copy = copyAtoms<zvpHingeLimitsData>(data);
        break;
    case Data::CONSTRAINT_TYPE_RAGDOLL_LIMITS:
        copy = copyAtoms<zvpRagdollLimitsData>(data);
        break;
    case Data::CONSTRAINT_TYPE_FIXED:
        copy = copyAtoms<zvpFixedConstraintData>(data);
        break;
    case Data::CONSTRAINT_TYPE_DEFORMABLE_FIXED:
        copy = copyAtoms<zvpDeformableFixedConstraintData>(data);
        break;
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
        ZV_ASSERT(0xad8754dd, false, "Cloning of chain/generic/simplecontact costraints not supported.");
        return ZV_NULL;
    }
    // The copied atoms point at the same motors: each holder counts.
    forEachMotor(copy,
                 [](zvpConstraintMotor* motor)
                 {
                     if (motor != ZV_NULL)
                         motor->addReference();
                 });
    return copy;
}

zvpConstraintData* zvpConstraintDataUtils::cloneWithMotors(const zvpConstraintData* data)
{
    Data* copy = ZV_NULL;
    switch (data->getType())
    {
    case Data::CONSTRAINT_TYPE_LIMITEDHINGE:
        copy = copyAtoms<zvpLimitedHingeConstraintData>(data);
        break;
    case Data::CONSTRAINT_TYPE_PRISMATIC:
        copy = copyAtoms<zvpPrismaticConstraintData>(data);
        break;
    case Data::CONSTRAINT_TYPE_RAGDOLL:
        copy = copyAtoms<zvpRagdollConstraintData>(data);
        break;
    default:
        return ZV_NULL;
    }
    copy->m_userData = data->m_userData;
    forEachMotor(copy,
                 [](zvpConstraintMotor*& motor)
                 {
                     if (motor != ZV_NULL)
                         motor = motor->clone();
                 });
    return copy;
}

const zvVector4f& zvpConstraintDataUtils::getPivot(const zvpConstraintData* data, int index)
{
    while (data->getType() == Data::CONSTRAINT_TYPE_BREAKABLE || data->getType() == Data::CONSTRAINT_TYPE_MALLEABLE)
        data = static_cast<const zvpWrappedConstraintData*>(data)->getWrappedConstraintData();
    switch (data->getType())
    {
    case Data::CONSTRAINT_TYPE_BALLANDSOCKET:
        return translation<zvpBallAndSocketConstraintData>(data, index);
    case Data::CONSTRAINT_TYPE_STIFFSPRING:
        return translation<zvpStiffSpringConstraintData>(data, index);
    case Data::CONSTRAINT_TYPE_PULLEY:
    {
        const auto& t = static_cast<const zvpPulleyConstraintData*>(data)->m_atoms.m_translations;
        return index == 0 ? t.m_translationA : t.m_translationB;
    }
    case Data::CONSTRAINT_TYPE_HINGE:
        return frameTranslation(static_cast<const zvpHingeConstraintData*>(data)->m_atoms.m_transforms, index);
    case Data::CONSTRAINT_TYPE_LIMITEDHINGE:
        return frameTranslation(static_cast<const zvpLimitedHingeConstraintData*>(data)->m_atoms.m_transforms, index);
    case Data::CONSTRAINT_TYPE_PRISMATIC:
        return frameTranslation(static_cast<const zvpPrismaticConstraintData*>(data)->m_atoms.m_transforms, index);
    case Data::CONSTRAINT_TYPE_RAGDOLL:
        return frameTranslation(static_cast<const zvpRagdollConstraintData*>(data)->m_atoms.m_transforms, index);
    case Data::CONSTRAINT_TYPE_WHEEL:
        return frameTranslation(static_cast<const zvpWheelConstraintData*>(data)->m_atoms.m_suspensionBase, index);
    case Data::CONSTRAINT_TYPE_POINTTOPLANE:
        return frameTranslation(static_cast<const zvpPointToPlaneConstraintData*>(data)->m_atoms.m_transforms, index);
    case Data::CONSTRAINT_TYPE_FIXED:
        return frameTranslation(static_cast<const zvpFixedConstraintData*>(data)->m_atoms.m_transforms, index);
    case Data::CONSTRAINT_TYPE_DEFORMABLE_FIXED:
        return frameTranslation(static_cast<const zvpDeformableFixedConstraintData*>(data)->m_atoms.m_transforms,
                                index);
    default:
        ZV_WARN(0xad873344, "This constraint doesn't support getPivot() functionality.");
        return zeroVector();
    }
}
