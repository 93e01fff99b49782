#pragma once

// Two wheels whose rotations are coupled by the ratio of their radii. Column 0
// of each frame is that wheel's rotation axis, the translation its rotation pivot.

#include <Physics/Constraint/Data/zvpConstraintData.h>

struct alignas(16) zvpCogWheelConstraintDataAtoms
{
    zvpCogWheelConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_transforms; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_cogWheels); }

    zvpSetLocalTransformsConstraintAtom m_transforms;
    zvpCogWheelConstraintAtom m_cogWheels;
};

class zvpCogWheelConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpCogWheelConstraintData)

    zvpCogWheelConstraintData() = default;

    /// The axes must be of unit length.
    void setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvVector4f& rotationPivotA, const zvVector4f& rotationAxisA, zvReal radiusA,
                         const zvVector4f& rotationPivotB, const zvVector4f& rotationAxisB, zvReal radiusB);
    void setInBodySpace(const zvVector4f& rotationPivotA, const zvVector4f& rotationAxisA, zvReal radiusA,
                        const zvVector4f& rotationPivotB, const zvVector4f& rotationAxisB, zvReal radiusB);

    int getType() const override { return CONSTRAINT_TYPE_COG_WHEEL; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    zvBool isValid() const override;
    void getRuntimeInfo(zvBool, RuntimeInfo& infoOut) const override { setRuntimeInfo(true, 32, 1, infoOut); }

    zvpCogWheelConstraintDataAtoms m_atoms;
};
