#pragma once

// Tyre friction between a wheel and the ground, solved with the other wheels
// of its axle through an axle record the caller owns (it must outlive the data).
// Frame columns: 0 forward x side, 1 forward, 2 side; translations the contact point.

#include <Physics/Constraint/Atom/zvpWheelFrictionConstraintAtom.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>

struct alignas(16) zvpWheelFrictionConstraintDataAtoms
{
    zvpWheelFrictionConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_transforms; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_friction); }

    zvpSetLocalTransformsConstraintAtom m_transforms;
    zvpWheelFrictionConstraintAtom m_friction;
};

class zvpWheelFrictionConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpWheelFrictionConstraintData)

    typedef zvpWheelFrictionConstraintAtom::Axle Axle;
    /// The instance runtime holds the one solver result only; nothing of it is named.
    struct Runtime
    {
    };

    zvpWheelFrictionConstraintData() = default;

    /// Points the friction at its axle record (asserted not null) and enables it.
    void initFrictionAtom(Axle* axle, zvReal radius);
    /// The directions should be orthogonal.
    void setInWorldSpace(const zvTransformf& bodyATransform, const zvTransformf& bodyBTransform,
                         const zvVector4f& contactPoint, const zvVector4f& forward, const zvVector4f& side);

    void setMaxFrictionForce(zvReal force) { m_atoms.m_friction.m_maxFrictionForce = force; }
    void setTorque(zvReal torque) { m_atoms.m_friction.m_torque = torque; }
    /// The axle operations assert and do nothing (answer 0) before initFrictionAtom.
    zvReal getSpinVelocity() const { return hasAxle() ? m_atoms.m_friction.getSpinVelocity() : 0.0f; }
    void setSpinVelocity(zvReal velocity);
    /// The inertia becomes 1 / x, or 0 when x is 0.
    void setInvInertia(zvReal invInertia);
    void setImpulseScaling(zvReal scaling, zvReal maximum);

    zvReal getForwardFrictionImpulse() const { return m_atoms.m_friction.m_frictionImpulse[0]; }
    zvReal getSideFrictionImpulse() const { return m_atoms.m_friction.m_frictionImpulse[1]; }
    zvReal getForwardSlipImpulse() const { return m_atoms.m_friction.m_slipImpulse[0]; }
    zvReal getSideSlipImpulse() const { return m_atoms.m_friction.m_slipImpulse[1]; }
    void resetImpulses();

    int getType() const override { return CONSTRAINT_TYPE_CUSTOM; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    zvBool isValid() const override { return m_atoms.m_friction.m_axle != ZV_NULL; }
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override
    {
        setRuntimeInfo(wantRuntime, 1, 0, infoOut);
    }

    zvpWheelFrictionConstraintDataAtoms m_atoms;

private:
    bool hasAxle() const;
};
