#pragma once

// Shoots spheres along the view direction, aimed by a sphere sweep so that
// they fall onto what the viewer looks at; the oldest ball goes once more
// than the maximum are alive.

#include <Common/Base/Container/Queue/zvQueue.h>
#include <Rigidsim/Utilities/Weapons/zvpFirstPersonGun.h>

class zvpBallGun : public zvpFirstPersonGun
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBallGun)

    explicit zvpBallGun(int maxBulletsInWorld = 100);
    explicit zvpBallGun(zvFinishFlag flag) : zvpFirstPersonGun(flag) {}
    /// Removes every live ball from its world and releases it.
    ~zvpBallGun() override;

    void fireGun(zvpWorld* world, const zvTransformf& viewTransform) override;
    /// Retires every ball; those in the given world leave it.
    void reset(zvpWorld* world) override;

    zvReal m_bulletRadius;
    zvReal m_bulletVelocity;
    zvReal m_bulletMass;
    zvReal m_damageMultiplier;
    int m_maxBulletsInWorld;
    zvVector4f m_bulletOffsetFromCenter;
    /// Live balls, oldest first; one reference each. Not stored.
    zvQueue<zvpRigidBody*>* m_addedBodies;

protected:
    /// Sweeps a sphere of the radius 200 units ahead of the eye: the target (the hit, or the sweep's end) and the
    /// velocity from launchPoint that reaches it (straight ahead without a hit).
    void aim(zvpWorld* world, const zvTransformf& viewTransform, zvReal sweepRadius, const zvVector4f& launchPoint,
             zvVector4f& targetOut, zvVector4f& velocityOut) const;
    /// A ball at position with the velocity, given to the listeners and the world, then queued; a ball over
    /// the maximum leaves its own world.
    void launch(zvpWorld* world, const zvVector4f& position, const zvVector4f& velocity);
};

/// A ball gun whose balls start at a fixed point in the world.
class zvpMountedBallGun : public zvpBallGun
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpMountedBallGun)

    explicit zvpMountedBallGun(int maxBulletsInWorld = 100);
    explicit zvpMountedBallGun(zvFinishFlag flag) : zvpBallGun(flag) {}

    void fireGun(zvpWorld* world, const zvTransformf& viewTransform) override;

    zvVector4f m_position;
};
