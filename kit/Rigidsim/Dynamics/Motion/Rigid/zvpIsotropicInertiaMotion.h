#pragma once

// The inertia model shared by the sphere and character motions: one inverse
// inertia held in x, y and z of the motion's inertia vector, so rotations
// drop out of every product. Not a motion type of its own.

#include <Rigidsim/Dynamics/Motion/zvpMotion.h>

class zvpIsotropicInertiaMotion : public zvpMotion
{
public:
    ZV_FORCE_INLINE zvSimdReal getInvInertia() const { return m_inertiaAndMassInv.getX(); }

    /// Inverse inertia 1 / the largest diagonal element (0 when that is 0).
    void setInertiaLocal(const zvMatrix3f& inertia) override;
    /// Inverse inertia the smallest diagonal element.
    void setInertiaInvLocal(const zvMatrix3f& inertiaInv) override;
    void getInertiaInvLocal(zvMatrix3f& inertiaInvOut) const override;
    void getInertiaInvWorld(zvMatrix3f& inertiaInvOut) const override { getInertiaInvLocal(inertiaInvOut); }
    void getProjectedPointVelocity(const zvVector4f& point, const zvVector4f& normal, zvReal& velOut,
                                   zvReal& invVirtMassOut) const override
    {
        getProjectedPointVelocityFromSimd(point, normal, velOut, invVirtMassOut);
    }
    void applyAngularImpulse(const zvVector4f& impulse) override;

protected:
    zvpIsotropicInertiaMotion(const zvVector4f& position, const zvQuaternionf& rotation, MotionType type)
        : zvpMotion(position, rotation, false)
    {
        m_type = zvUint8(type);
    }
    explicit zvpIsotropicInertiaMotion(zvFinishFlag flag) : zvpMotion(flag) {}
};
