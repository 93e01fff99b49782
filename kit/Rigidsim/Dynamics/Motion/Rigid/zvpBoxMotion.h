/*
 * Declares the motion class that answers mass, inertia and impulse calls from a diagonal alone. It
 * adds no data members, so its whole state lives in the base class, and the private helpers
 * convert between body and world space.
 */
#pragma once

// A motion with a diagonal inertia tensor about the body axes.

#include <Rigidsim/Dynamics/Motion/zvpMotion.h>

class zvpBoxMotion : public zvpMotion
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBoxMotion)

    /// Inverse inertia and inverse mass (1, 1, 1, 1).
    zvpBoxMotion(const zvVector4f& position, const zvQuaternionf& rotation);
    // Forwards the flag and sets neither the type nor the inverse inertia, unlike the other
    // constructor.
    explicit zvpBoxMotion(zvFinishFlag flag) : zvpMotion(flag) {}

    // Both overloads are overridden, since declaring just one would hide the other for callers
    // using this class directly.
    void setMass(zvSimdReal m) override;
    void setMass(zvReal m) override;
    void getInertiaLocal(zvMatrix3f& inertiaOut) const override;
    void getInertiaWorld(zvMatrix3f& inertiaOut) const override;
    void setInertiaLocal(const zvMatrix3f& inertia) override;
    void setInertiaInvLocal(const zvMatrix3f& inertiaInv) override;
    void getInertiaInvLocal(zvMatrix3f& inertiaInvOut) const override;
    void getInertiaInvWorld(zvMatrix3f& inertiaInvOut) const override;
    void getProjectedPointVelocity(const zvVector4f& point, const zvVector4f& normal, zvReal& velOut,
                                   zvReal& invVirtMassOut) const override
    {
        getProjectedPointVelocityFromSimd(point, normal, velOut, invVirtMassOut);
    }
    void getProjectedPointVelocitySimd(const zvVector4f& point, const zvVector4f& normal, zvVector4f& velOut,
                                       zvVector4f& invVirtMassOut) const override;
    void applyAngularImpulse(const zvVector4f& impulse) override;

private:
    /// R diag(d) R^T with R the current rotation.
    void rotateDiagonal(const zvVector4f& d, zvMatrix3f& out) const;
    // Expects rxn in world space.
    zvSimdReal getInvVirtualMass(const zvVector4f& rxn) const;
};
