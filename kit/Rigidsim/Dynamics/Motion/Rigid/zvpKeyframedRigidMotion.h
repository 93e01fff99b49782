#pragma once

// A motion moved by its user alone: infinite mass and inertia, so impulses,
// forces and mass changes leave it as it is. It keeps the body's former
// dynamic motion while the body is keyframed.

#include <Rigidsim/Dynamics/Motion/zvpMotion.h>

class zvpKeyframedRigidMotion : public zvpMotion
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpKeyframedRigidMotion)

    /// Zero inverse mass and inertia, no saved motion.
    zvpKeyframedRigidMotion(const zvVector4f& position, const zvQuaternionf& rotation);
    explicit zvpKeyframedRigidMotion(zvFinishFlag flag) : zvpMotion(flag) {}
    /// Releases the saved motion.
    ~zvpKeyframedRigidMotion() override;

    void setMass(zvSimdReal m) override;
    void setMass(zvReal m) override;
    void setMassInv(zvSimdReal mInv) override;
    void setMassInv(zvReal mInv) override;
    void getInertiaLocal(zvMatrix3f& inertiaOut) const override { inertiaOut.setZero(); }
    void getInertiaWorld(zvMatrix3f& inertiaOut) const override { inertiaOut.setZero(); }
    void setInertiaLocal(const zvMatrix3f& inertia) override;
    void setInertiaInvLocal(const zvMatrix3f& inertiaInv) override;
    void getInertiaInvLocal(zvMatrix3f& inertiaInvOut) const override { inertiaInvOut.setZero(); }
    void getInertiaInvWorld(zvMatrix3f& inertiaInvOut) const override { inertiaInvOut.setZero(); }
    void getProjectedPointVelocity(const zvVector4f& point, const zvVector4f& normal, zvReal& velOut,
                                   zvReal& invVirtMassOut) const override
    {
        getProjectedPointVelocityFromSimd(point, normal, velOut, invVirtMassOut);
    }
    void getProjectedPointVelocitySimd(const zvVector4f& point, const zvVector4f& normal, zvVector4f& velOut,
                                       zvVector4f& invVirtMassOut) const override;
    void applyLinearImpulse(const zvVector4f&) override {}
    void applyPointImpulse(const zvVector4f&, const zvVector4f&) override {}
    void applyAngularImpulse(const zvVector4f&) override {}
    void applyForce(zvReal, const zvVector4f&, const zvVector4f&) override {}
    void applyForce(zvReal, const zvVector4f&) override {}
    void applyTorque(zvReal, const zvVector4f&) override {}

    /// Kept for stored virtual tables; nothing calls it.
    virtual void stepNoOp(zvInt32, zvInt32) {}
    /// Takes a reference on the new motion and releases the old one.
    virtual void setStoredMotion(zvpMaxSizeMotion* savedMotion);
};
