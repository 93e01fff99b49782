/*
 * Keeps the pivots, the stabilization settings and the ball-socket settings in one aligned block,
 * which is handed out as a pointer to its first atom plus a size. Queries and limits work directly
 * on those atoms.
 */
#pragma once

// The two pivots coincide; rotation is free.

#include <Physics/Constraint/Data/zvpConstraintData.h>

struct alignas(16) zvpBallAndSocketConstraintDataAtoms
{
    zvpBallAndSocketConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_pivots; }
    // The block is measured up to m_ballSocket, so that atom has to remain the last member, just
    // as getAtoms relies on m_pivots being the first.
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_ballSocket); }

    zvpSetLocalTranslationsConstraintAtom m_pivots;
    zvpSetupStabilizationAtom m_setupStabilization;
    zvpBallSocketConstraintAtom m_ballSocket;
};

class zvpBallAndSocketConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBallAndSocketConstraintData)

    zvpBallAndSocketConstraintData() = default;

    void setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvVector4f& pivot);
    void setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB);

    int getType() const override { return CONSTRAINT_TYPE_BALLANDSOCKET; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    zvBool isValid() const override
    {
        // Only the agreement between solving method and stabilization is tested; the pivots are
        // not looked at.
        return zvpBallSocketAtomOps::isSolvingMethodConsistent(m_atoms.m_ballSocket, m_atoms.m_setupStabilization);
    }
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override
    {
        // Three solver results of 8 bytes each make up the 24 bytes.
        setRuntimeInfo(zvpBallSocketAtomOps::needsRuntime(m_atoms.m_ballSocket, wantRuntime), 24, 3, infoOut);
    }
    /// Turns the linear impulse limit on below ZV_REAL_MAX.
    void setMaximumLinearImpulse(zvReal maxImpulse) override
    {
        zvpBallSocketAtomOps::setMaximumLinearImpulse(m_atoms.m_ballSocket, m_atoms.m_setupStabilization, maxImpulse);
    }
    // The limit is kept in the stabilization atom, which is why the setter passes that atom too.
    zvReal getMaximumLinearImpulse() const override { return m_atoms.m_setupStabilization.m_maxLinImpulse; }
    ZVP_BALL_SOCKET_ATOM_OPERATIONS(m_atoms)
    ZVP_BREACH_IMPULSE_OPERATIONS(m_atoms)

    zvpBallAndSocketConstraintDataAtoms m_atoms;
};
