#pragma once

// The pivot of body A stays on a plane fixed to body B. Column m_lin.m_axisIndex
// of frame B is the plane normal, used as given.

#include <Physics/Constraint/Data/zvpConstraintData.h>

struct alignas(16) zvpPointToPlaneConstraintDataAtoms
{
    zvpPointToPlaneConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_transforms; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_lin); }

    zvpSetLocalTransformsConstraintAtom m_transforms;
    zvpLinConstraintAtom m_lin;
};

class zvpPointToPlaneConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPointToPlaneConstraintData)

    zvpPointToPlaneConstraintData() = default;

    /// The normal is expressed in body B but not normalised.
    void setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvVector4f& pivot, const zvVector4f& planeNormal);
    void setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvVector4f& planeNormalB);

    int getType() const override { return CONSTRAINT_TYPE_POINTTOPLANE; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    zvBool isValid() const override;
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override
    {
        setRuntimeInfo(wantRuntime, 8, 1, infoOut);
    }

    zvpPointToPlaneConstraintDataAtoms m_atoms;

private:
    /// Frame A the identity; frame B's column k the normal, k + 1 its perpendicular, k + 2 their cross product.
    void setPlaneFrames(const zvVector4f& planeNormalB);
};
