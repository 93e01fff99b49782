#pragma once

// The sample weapons of a first-person demo: a game loop steps a gun every
// frame with the view transform (first rotation column forward, translation
// the eye) and the fire buttons; guns create, push, grab and throw bodies.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>

class zvpRigidBody;
class zvpWorld;

/// Hears of a gun's shots and of the bodies it creates and retires.
class zvpFirstPersonGunBulletListener : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpFirstPersonGunBulletListener)

    virtual void bulletCreatedCallback(zvpRigidBody*) {}
    virtual void bulletDeletedCallback(zvpRigidBody*) {}
    /// to may be null.
    virtual void gunFiredCallback(const zvVector4f*, const zvVector4f*) {}
};

class zvpFirstPersonGun : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpFirstPersonGun)

    enum Type : zvUint8
    {
        WEAPON_TYPE_INVALID = 0,
        WEAPON_TYPE_BALLGUN = 1,
        WEAPON_TYPE_GRENADEGUN = 2,
        WEAPON_TYPE_GRAVITYGUN = 3,
        WEAPON_TYPE_MOUNTEDBALLGUN = 4,
        WEAPON_TYPE_TWEAKERGUN = 5,
        WEAPON_TYPE_MISSILEGUN = 6,
        WEAPON_TYPE_RAYCASTGUN = 7,
        WEAPON_TYPE_SPHEREGUN = 8,
        WEAPON_TYPE_STICKYGUN = 9,
        WEAPON_TYPE_NUM_TYPES = 10
    };

    /// The function keys' virtual-key codes.
    enum KeyboardKey : zvUint8
    {
        KEY_F1 = 112,
        KEY_F2,
        KEY_F3,
        KEY_F4,
        KEY_F5,
        KEY_F6,
        KEY_F7,
        KEY_F8,
        KEY_F9,
        KEY_F10,
        KEY_F11,
        KEY_F12
    };

    struct SweepSphereOut
    {
        /// The separating normal's w holds the distance.
        zvContactPoint m_contact;
        zvUint32 m_shapeKey;
        zvpRigidBody* m_body;
    };

    zvpFirstPersonGun();
    /// Finishing a loaded gun: the table only.
    explicit zvpFirstPersonGun(zvFinishFlag) {}
    /// Releases every listener.
    ~zvpFirstPersonGun() override;

    virtual void initGun(zvpWorld*) {}
    virtual void fireGun(zvpWorld*, const zvTransformf&) {}
    virtual void stepGun(zvReal, zvpWorld*, const zvpRigidBody*, const zvTransformf&, bool, bool) {}
    virtual void quitGun(zvpWorld* world) { reset(world); }
    virtual const char* getName() const { return m_name.cString(); }
    virtual void reset(zvpWorld*) {}

    /// Holds a reference on the listener.
    void addListener(zvpFirstPersonGunBulletListener* listener);

    /// Sweeps a sphere of the radius from start to end through the world: ZV_SUCCESS on a hit, with
    /// its point, shape key and body (null unless an entity's); else out holds the end, a zero normal,
    /// key 0xFFFFFFFF and no body.
    static zvResult sweepSphere(const zvpWorld* world, const zvVector4f& sweepStart, zvReal radius,
                                const zvVector4f& sweepEnd, SweepSphereOut& out);
    /// The launch velocity at the speed that carries a projectile from position to target under gravity;
    /// zero for a speed that is not positive.
    static void calcVelocityToTarget(const zvVector4f& position, const zvVector4f& target, const zvVector4f& gravity,
                                     zvReal speed, zvVector4f& velocityOut);

    /// Not stored.
    zvUint8 m_type;
    zvStringPtr m_name;
    zvUint8 m_keyboardKey;
    /// Not stored; one reference each.
    zvArray<zvpFirstPersonGunBulletListener*> m_listeners;

protected:
    void fireGunFired(const zvVector4f* from, const zvVector4f* to);
    void fireBulletCreated(zvpRigidBody* body);
    /// Last to first.
    void fireBulletDeleted(zvpRigidBody* body);
};
