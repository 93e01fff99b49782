/*
 * Gives access to the physics world and converts rotation matrices to and from angles. Angles are
 * in degrees at the interface and in radians inside the trigonometric calls.
 */
#include "DunerigPhysics.h"

#include <Rigidsim/Dynamics/Action/zvpUnaryAction.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Orvex/vZentov/vZentovPhysics.h>

#include <cmath>

namespace
{
    constexpr float RADIANS_TO_DEGREES = 57.29577951308232f;
} // namespace

void DunerigPhysics::addAction(zvpWorld& world, zvpUnaryAction* action)
{
    world.addAction(action);
}

void DunerigPhysics::removeAction(zvpWorld& world, zvpUnaryAction* action)
{
    world.removeAction(action);
}

zvpWorld* DunerigPhysics::world()
{
    vZentovPhysicsModule* module = vZentovPhysicsModule::GetInstance();
    return module ? module->GetPhysicsWorld() : nullptr;
}

// The sine of the pitch is clamped because rounding can push a matrix element just past 1, where
// asin returns NaN.
zvvVec3 DunerigPhysics::eulerOf(const zvvMat3& r)
{
    // The inverse of zvvMat3::setRotationMatrix: R = Rz(yaw) Ry(pitch) Rx(roll).
    const float pitch = std::asin(std::fmax(-1.0f, std::fmin(1.0f, -r.m[2][0])));
    // Both elements carry the factor cos(pitch), which cancels in the quotient; the roll below
    // works the same way.
    const float yaw = std::atan2(r.m[1][0], r.m[0][0]);
    const float roll = std::atan2(r.m[2][1], r.m[2][2]);
    return {yaw * RADIANS_TO_DEGREES, pitch * RADIANS_TO_DEGREES, roll * RADIANS_TO_DEGREES};
}

// Rodrigues' formula. For the axis (0, 0, 1) and 90 degrees, c = 0, s = 1 and t = 1, so r.m[1][0]
// is 1 and r.m[0][1] is -1: x turns onto y.
zvvMat3 DunerigPhysics::axisRotation(const zvvVec3& a, float angle)
{
    const float radians = angle / RADIANS_TO_DEGREES;
    const float c = std::cos(radians), s = std::sin(radians), t = 1.0f - c;
    zvvMat3 r;
    r.m[0][0] = t * a.x * a.x + c;
    r.m[0][1] = t * a.x * a.y - s * a.z;
    r.m[0][2] = t * a.x * a.z + s * a.y;
    r.m[1][0] = t * a.x * a.y + s * a.z;
    r.m[1][1] = t * a.y * a.y + c;
    r.m[1][2] = t * a.y * a.z - s * a.x;
    r.m[2][0] = t * a.x * a.z - s * a.y;
    r.m[2][1] = t * a.y * a.z + s * a.x;
    r.m[2][2] = t * a.z * a.z + c;
    return r;
}
