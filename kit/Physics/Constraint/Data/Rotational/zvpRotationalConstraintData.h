#pragma once

// Locks the relative orientation of the two bodies only.

#include <Physics/Constraint/Data/zvpConstraintData.h>

struct alignas(16) zvpRotationalConstraintDataAtoms
{
    zvpRotationalConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_rotations; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_ang); }

    zvpSetLocalRotationsConstraintAtom m_rotations;
    zvpAngConstraintAtom m_ang;
};

class zvpRotationalConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpRotationalConstraintData)

    zvpRotationalConstraintData() = default;

    /// Unit quaternions (asserted).
    void setInBodySpace(const zvQuaternionf& rotationA, const zvQuaternionf& rotationB);
    /// Frame A the identity, frame B the rotation of the unit quaternion.
    void setRelativeOrientation(const zvQuaternionf& relativeRotation);

    int getType() const override { return CONSTRAINT_TYPE_ROTATIONAL; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    zvBool isValid() const override;
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override
    {
        setRuntimeInfo(wantRuntime, 24, 3, infoOut);
    }

    zvpRotationalConstraintDataAtoms m_atoms;
};
