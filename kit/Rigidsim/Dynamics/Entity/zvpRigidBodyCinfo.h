#pragma once

// Every setting of a new rigid body: shape, placement and velocities, mass
// properties, damping, material, motion type, deactivation, quality and
// callback settings. A plain value record; the body's constructor reads it.

#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvpShape;
class zvLocalFrame;
class zvTransformf;
struct zvMassProperties;

class zvpRigidBodyCinfo
{
public:
    zvpRigidBodyCinfo();

    /// Mass, inertia tensor and centre of mass; the volume is not used.
    void setMassProperties(const zvMassProperties& properties);
    /// Position and rotation of the transform.
    void setTransform(const zvTransformf& transform);

public:
    zvUint32 m_collisionFilterInfo;
    /// Required unless the motion type is MOTION_FIXED.
    const zvpShape* m_shape;
    zvVector4f m_position;
    zvQuaternionf m_rotation;
    zvVector4f m_linearVelocity;
    /// World space, radians per second.
    zvVector4f m_angularVelocity;
    /// Body space.
    zvMatrix3f m_inertiaTensor;
    /// Body space.
    zvVector4f m_centerOfMass;
    zvReal m_mass;
    zvReal m_linearDamping;
    zvReal m_angularDamping;
    zvReal m_gravityFactor;
    /// 0 to 255.
    zvReal m_friction;
    zvReal m_rollingFrictionMultiplier;
    /// 0 up to, not including, 1.99.
    zvReal m_restitution;
    /// Metres per second.
    zvReal m_maxLinearVelocity;
    /// Radians per second.
    zvReal m_maxAngularVelocity;
    /// The motion class: 1 dynamic to 7 character, 5 fixed.
    zvInt8 m_motionType;
    zvBool m_enableDeactivation;
    /// Deactivation class 1 to 5.
    zvInt8 m_solverDeactivation;
    /// 0 or less lets the body derive it.
    zvReal m_allowedPenetrationDepth;
    zvReal m_timeFactor;
    zvLocalFrame* m_localFrame;
    /// Material response: 1 simple contact, 2 reporting, 3 none.
    zvInt8 m_collisionResponse;
    zvUint16 m_contactPointCallbackDelay;
    /// -1 chooses the quality from the motion type.
    zvInt8 m_qualityType;
    zvInt8 m_autoRemoveLevel;
    zvUint8 m_responseModifierFlags;
    /// Negative: as many as the shape needs.
    zvInt8 m_numShapeKeysInContactPointProperties;
    zvBool m_forceCollideOntoPpu;
};

static_assert(sizeof(zvpRigidBodyCinfo) == 224, "zvpRigidBodyCinfo layout (64-bit)");
