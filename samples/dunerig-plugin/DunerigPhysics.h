#pragma once

// What the game reaches of the physics module: its world, an entity's rigid
// body, and the conversion of a physics transform into engine terms.

#include <Common/Base/Math/Matrix/zvTransformf.h>

#include <Orvex/Base/VBase.h>

class vZentovRigidBody;
class zvpUnaryAction;
class zvpRigidBody;
class zvpWorld;

namespace DunerigPhysics
{
    /// The module's world; null without a module or world.
    zvpWorld* world();
    /// The component's body; null when it has none.
    zvpRigidBody* rigidBody(const vZentovRigidBody* component);
    /// The action joins the world's step (the world holds a reference) or leaves it; under the world's write mark.
    void addAction(zvpWorld& world, zvpUnaryAction* action);
    void removeAction(zvpWorld& world, zvpUnaryAction* action);
    /// Engine rotation (row-major) and position (engine units) of a physics transform.
    void toEngine(const zvTransformf& transform, zvvMat3& rotationOut, zvvVec3& positionOut);
    /// Engine Euler angles (degrees, yaw about z, pitch about y, roll about x) of a rotation.
    zvvVec3 eulerOf(const zvvMat3& rotation);
    /// The rotation by angle degrees about a unit axis.
    zvvMat3 axisRotation(const zvvVec3& axis, float angle);
} // namespace DunerigPhysics
