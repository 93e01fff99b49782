#pragma once

// What the game needs beside the physics module: its world, actions in it,
// and engine rotations from matrices and axes.

#include <Common/Base/Math/Matrix/zvTransformf.h>

#include <Orvex/Base/VBase.h>

class zvpUnaryAction;
class zvpWorld;

namespace DunerigPhysics
{
    /// The module's world; null without a module or world.
    zvpWorld* world();
    /// The action joins the world's step (the world holds a reference) or leaves it; under the world's write mark.
    void addAction(zvpWorld& world, zvpUnaryAction* action);
    void removeAction(zvpWorld& world, zvpUnaryAction* action);
    /// Engine Euler angles (degrees, yaw about z, pitch about y, roll about x) of a rotation.
    zvvVec3 eulerOf(const zvvMat3& rotation);
    /// The rotation by angle degrees about a unit axis.
    zvvMat3 axisRotation(const zvvVec3& axis, float angle);
} // namespace DunerigPhysics
