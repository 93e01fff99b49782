#pragma once

// A weld that may yield: it holds a linear and an angular rest offset and
// per-axis yield and ultimate strengths (symmetric 3x3 matrices).

#include <Physics/Constraint/Data/zvpConstraintData.h>

struct alignas(16) zvpDeformableFixedConstraintDataAtoms
{
    zvpDeformableFixedConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_transforms; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_ang); }

    zvpSetLocalTransformsConstraintAtom m_transforms;
    zvpDeformableLinConstraintAtom m_lin;
    zvpDeformableAngConstraintAtom m_ang;
};

class zvpDeformableFixedConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpDeformableFixedConstraintData)

    zvpDeformableFixedConstraintData() = default;

    /// The frames in their bodies; the rest offsets are those between the two world frames.
    void setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvTransformf& pivotA, const zvTransformf& pivotB);
    /// The offsets are not changed.
    void setInBodySpace(const zvTransformf& pivotA, const zvTransformf& pivotB);

    void setLinearStrength(const zvMatrix3f& yieldStrength, const zvMatrix3f& ultimateStrength);
    void setAngularStrength(const zvMatrix3f& yieldStrength, const zvMatrix3f& ultimateStrength);

    int getType() const override { return CONSTRAINT_TYPE_DEFORMABLE_FIXED; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    zvBool isValid() const override { return true; }
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override
    {
        setRuntimeInfo(wantRuntime, 48, 6, infoOut);
    }

    zvpDeformableFixedConstraintDataAtoms m_atoms;
};
