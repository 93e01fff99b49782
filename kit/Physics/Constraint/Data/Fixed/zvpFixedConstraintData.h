#pragma once

// A weld: the two constraint frames coincide, solved by the stabilized
// ball-socket path plus a three-axis angular lock.

#include <Physics/Constraint/Data/zvpConstraintData.h>

struct alignas(16) zvpFixedConstraintDataAtoms
{
    zvpFixedConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_transforms; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_ang); }

    zvpSetLocalTransformsConstraintAtom m_transforms;
    zvpSetupStabilizationAtom m_setupStabilization;
    zvpBallSocketConstraintAtom m_ballSocket;
    zvp3dAngConstraintAtom m_ang;
};

class zvpFixedConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpFixedConstraintData)

    zvpFixedConstraintData() = default;

    /// Each frame is the world frame expressed in its body.
    void setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvTransformf& pivot);
    void setInBodySpace(const zvTransformf& pivotA, const zvTransformf& pivotB);

    int getType() const override { return CONSTRAINT_TYPE_FIXED; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    /// The frames are not checked.
    zvBool isValid() const override
    {
        return zvpBallSocketAtomOps::isSolvingMethodConsistent(m_atoms.m_ballSocket, m_atoms.m_setupStabilization);
    }
    /// The breach impulse slots keep the base answers, but a breach impulse set
    /// on the atom still asks for the runtime.
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override
    {
        setRuntimeInfo(zvpBallSocketAtomOps::needsRuntime(m_atoms.m_ballSocket, wantRuntime), 48, 6, infoOut);
    }
    /// Turns the linear impulse limit on below ZV_REAL_MAX.
    void setMaximumLinearImpulse(zvReal maxImpulse) override
    {
        zvpBallSocketAtomOps::setMaximumLinearImpulse(m_atoms.m_ballSocket, m_atoms.m_setupStabilization, maxImpulse);
    }
    void setMaximumAngularImpulse(zvReal maxImpulse) override
    {
        m_atoms.m_setupStabilization.m_maxAngImpulse = maxImpulse;
    }
    zvReal getMaximumLinearImpulse() const override { return m_atoms.m_setupStabilization.m_maxLinImpulse; }
    zvReal getMaximumAngularImpulse() const override { return m_atoms.m_setupStabilization.m_maxAngImpulse; }
    ZVP_BALL_SOCKET_ATOM_OPERATIONS(m_atoms)

    zvpFixedConstraintDataAtoms m_atoms;
};
