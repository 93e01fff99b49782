#pragma once

// A motion for characters: isotropic inertia like the sphere, but contacts
// see only its mass, so they never make it spin.

#include <Rigidsim/Dynamics/Motion/Rigid/zvpIsotropicInertiaMotion.h>

class zvpCharacterMotion : public zvpIsotropicInertiaMotion
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpCharacterMotion)

    zvpCharacterMotion(const zvVector4f& position, const zvQuaternionf& rotation)
        : zvpIsotropicInertiaMotion(position, rotation, MOTION_CHARACTER)
    {
    }
    explicit zvpCharacterMotion(zvFinishFlag flag) : zvpIsotropicInertiaMotion(flag) {}

    void getInertiaLocal(zvMatrix3f& inertiaOut) const override;
    void getInertiaWorld(zvMatrix3f& inertiaOut) const override;
    void getProjectedPointVelocitySimd(const zvVector4f& point, const zvVector4f& normal, zvVector4f& velOut,
                                       zvVector4f& invVirtMassOut) const override;
};
