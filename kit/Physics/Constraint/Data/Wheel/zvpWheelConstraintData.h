#pragma once

// Attaches a wheel (body A) to a chassis (body B): the wheel spins about its
// axle, moves along a suspension axis within a limit under a soft spring, and
// is steered about a steering axis.

#include <Physics/Constraint/Data/zvpConstraintData.h>

struct alignas(16) zvpWheelConstraintDataAtoms
{
    /// Columns of the suspension frame and of the steering frame.
    enum Axis
    {
        AXIS_SUSPENSION = 0,
        AXIS_PERP_SUSPENSION = 1,
        AXIS_AXLE = 0,
        AXIS_STEERING = 1
    };

    zvpWheelConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_suspensionBase; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_2dAng); }

    /// Frame A the identity; frame B's column 0 the suspension axis in body B; translations the pivots.
    zvpSetLocalTransformsConstraintAtom m_suspensionBase;
    zvpLinLimitConstraintAtom m_lin0Limit;
    zvpLinSoftConstraintAtom m_lin0Soft;
    zvpLinConstraintAtom m_lin1;
    zvpLinConstraintAtom m_lin2;
    /// Columns: the axle, the steering axis, their cross product.
    zvpSetLocalRotationsConstraintAtom m_steeringBase;
    zvp2dAngConstraintAtom m_2dAng;
};

class zvpWheelConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpWheelConstraintData)

    zvpWheelConstraintData();

    /// The axle and the steering axis must be perpendicular.
    void setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvVector4f& pivot, const zvVector4f& axle, const zvVector4f& suspensionAxis,
                         const zvVector4f& steeringAxis);
    void setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvVector4f& axleA,
                        const zvVector4f& axleB, const zvVector4f& suspensionAxisB, const zvVector4f& steeringAxisB);

    /// Turns the axle about the steering axis; the cosine is taken non-negative,
    /// so angles beyond pi/2 fold back (2.0 steers like pi - 2.0).
    void setSteeringAngle(zvReal angle);

    int getType() const override { return CONSTRAINT_TYPE_WHEEL; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    zvBool isValid() const override;
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override
    {
        setRuntimeInfo(wantRuntime, 48, 6, infoOut);
    }

    zvpWheelConstraintDataAtoms m_atoms;
    /// The unsteered axle and the steering axis in body B.
    zvVector4f m_initialAxleInB;
    zvVector4f m_initialSteeringAxisInB;
};
