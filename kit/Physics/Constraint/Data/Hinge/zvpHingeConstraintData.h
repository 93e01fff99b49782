#pragma once

// A free hinge: two bodies rotate about one shared axis. The frame's column 0
// is the hinge axis, columns 1 and 2 the perpendicular axes; the translation is the pivot.

#include <Physics/Constraint/Data/zvpConstraintData.h>

struct alignas(16) zvpHingeConstraintDataAtoms
{
    enum Axis
    {
        AXIS_AXLE = 0
    };

    zvpHingeConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_transforms; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_ballSocket); }

    zvpSetLocalTransformsConstraintAtom m_transforms;
    zvpSetupStabilizationAtom m_setupStabilization;
    zvp2dAngConstraintAtom m_2dAng;
    zvpBallSocketConstraintAtom m_ballSocket;
};

class zvpHingeConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpHingeConstraintData)

    zvpHingeConstraintData() = default;

    /// The world axis is used as given (not normalised).
    void setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvVector4f& pivot, const zvVector4f& axis);
    void setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvVector4f& axisA,
                        const zvVector4f& axisB);

    int getType() const override { return CONSTRAINT_TYPE_HINGE; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    zvBool isValid() const override;
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override
    {
        setRuntimeInfo(wantRuntime, 40, 5, infoOut);
    }
    ZVP_BALL_SOCKET_ATOM_OPERATIONS(m_atoms)
    ZVP_BREACH_IMPULSE_OPERATIONS(m_atoms)

    zvpHingeConstraintDataAtoms m_atoms;
};
