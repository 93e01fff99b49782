#pragma once

// A motion with the same inertia about every axis, the largest diagonal
// element of the tensor it is given.

#include <Rigidsim/Dynamics/Motion/Rigid/zvpIsotropicInertiaMotion.h>

class zvpSphereMotion : public zvpIsotropicInertiaMotion
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSphereMotion)

    zvpSphereMotion(const zvVector4f& position, const zvQuaternionf& rotation)
        : zvpIsotropicInertiaMotion(position, rotation, MOTION_SPHERE_INERTIA)
    {
    }
    explicit zvpSphereMotion(zvFinishFlag flag) : zvpIsotropicInertiaMotion(flag) {}

    void getInertiaLocal(zvMatrix3f& inertiaOut) const override;
    void getInertiaWorld(zvMatrix3f& inertiaOut) const override;
    void getProjectedPointVelocitySimd(const zvVector4f& point, const zvVector4f& normal, zvVector4f& velOut,
                                       zvVector4f& invVirtMassOut) const override;
};
