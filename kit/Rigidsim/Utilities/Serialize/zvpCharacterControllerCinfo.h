#pragma once

// Construction records of the two character controllers, a character rigid
// body and a character proxy, as tools store them. Built in memory they
// start with the defaults their class records declare; members without a
// declared default start at zero (rotations at identity).

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpShape;
class zvpShapePhantom;

class zvpCharacterControllerCinfo : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpCharacterControllerCinfo)

    zvpCharacterControllerCinfo() = default;
    explicit zvpCharacterControllerCinfo(zvFinishFlag) {}
};

class zvpCharacterRigidBodyCinfo : public zvpCharacterControllerCinfo
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpCharacterRigidBodyCinfo)

    zvpCharacterRigidBodyCinfo()
        : m_position(0.0f, 0.0f, 0.0f), m_rotation(0.0f, 0.0f, 0.0f, 1.0f), m_up(0.0f, 0.0f, 0.0f)
    {
    }
    explicit zvpCharacterRigidBodyCinfo(zvFinishFlag flag) : zvpCharacterControllerCinfo(flag) {}

    zvUint32 m_collisionFilterInfo = 0;
    /// Not owned.
    zvpShape* m_shape = ZV_NULL;
    zvVector4f m_position;
    zvQuaternionf m_rotation;
    zvReal m_mass = 100.0f;
    zvReal m_friction = 0.0f;
    zvReal m_maxLinearVelocity = 20.0f;
    zvReal m_allowedPenetrationDepth = -0.1f;
    zvVector4f m_up;
    /// Radians from the horizontal: pi / 3.
    zvReal m_maxSlope = 1.0471976f;
    zvReal m_maxForce = 1000.0f;
    zvReal m_unweldingHeightOffsetFactor = 0.5f;
    zvReal m_maxSpeedForSimplexSolver = 10.0f;
    zvReal m_supportDistance = 0.1f;
    zvReal m_hardSupportDistance = 0.0f;
    zvInt32 m_vdbColor = 0;
};

class zvpCharacterProxyCinfo : public zvpCharacterControllerCinfo
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpCharacterProxyCinfo)

    zvpCharacterProxyCinfo() : m_position(0.0f, 0.0f, 0.0f), m_velocity(0.0f, 0.0f, 0.0f), m_up(0.0f, 0.0f, 0.0f) {}
    explicit zvpCharacterProxyCinfo(zvFinishFlag flag) : zvpCharacterControllerCinfo(flag) {}

    zvVector4f m_position;
    zvVector4f m_velocity;
    zvReal m_dynamicFriction = 1.0f;
    zvReal m_staticFriction = 0.0f;
    zvReal m_keepContactTolerance = 0.1f;
    zvVector4f m_up;
    zvReal m_extraUpStaticFriction = 0.0f;
    zvReal m_extraDownStaticFriction = 0.0f;
    /// Not owned.
    zvpShapePhantom* m_shapePhantom = ZV_NULL;
    zvReal m_keepDistance = 0.05f;
    zvReal m_contactAngleSensitivity = 10.0f;
    zvUint32 m_userPlanes = 4;
    zvReal m_maxCharacterSpeedForSolver = 10.0f;
    /// The largest constant force imparted on moving bodies.
    zvReal m_characterStrength = 7.9e28f;
    /// Zero: no extra push on the bodies stood on.
    zvReal m_characterMass = 0.0f;
    /// Vertical (pi / 2) disables the limit.
    zvReal m_maxSlope = 1.5707964f;
    zvReal m_penetrationRecoverySpeed = 1.0f;
    zvInt32 m_maxCastIterations = 10;
    zvBool m_refreshManifoldInCheckSupport = false;
};

static_assert(sizeof(zvpCharacterControllerCinfo) == 16, "zvpCharacterControllerCinfo layout (64-bit)");
static_assert(sizeof(zvpCharacterRigidBodyCinfo) == 128, "zvpCharacterRigidBodyCinfo layout (64-bit)");
static_assert(sizeof(zvpCharacterProxyCinfo) == 144, "zvpCharacterProxyCinfo layout (64-bit)");
