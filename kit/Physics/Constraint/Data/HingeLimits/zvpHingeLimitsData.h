#pragma once

// Only the angular part of a hinge (the two-axis orientation lock and the
// limit), used beside another constraint that holds the pivot.

#include <Physics/Constraint/Data/zvpConstraintData.h>

struct alignas(16) zvpHingeLimitsDataAtoms
{
    enum Axis
    {
        AXIS_AXLE = 0,
        AXIS_PERP_TO_AXLE_1 = 1,
        AXIS_PERP_TO_AXLE_2 = 2
    };

    zvpHingeLimitsDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_rotations; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_2dAng); }

    zvpSetLocalRotationsConstraintAtom m_rotations;
    zvpAngLimitConstraintAtom m_angLimit;
    zvp2dAngConstraintAtom m_2dAng;
};

class zvpHingeLimitsData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpHingeLimitsData)

    zvpHingeLimitsData() = default;

    /// The world axis is used as given (not normalised).
    void setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvVector4f& axis);
    void setInBodySpace(const zvVector4f& axisA, const zvVector4f& axisB, const zvVector4f& axisAPerp,
                        const zvVector4f& axisBPerp);

    int getType() const override { return CONSTRAINT_TYPE_HINGE_LIMITS; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    zvBool isValid() const override;
    void getRuntimeInfo(zvBool, RuntimeInfo& infoOut) const override { setRuntimeInfo(true, 28, 3, infoOut); }

    zvpHingeLimitsDataAtoms m_atoms;
};
