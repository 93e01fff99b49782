#pragma once

// Guns whose shots live on: each shot is a projectile owning one body, which
// can listen for the body's contacts, ages, and can be destroyed. The gun
// limits the fire rate, ages its projectiles every frame, clears their hit
// marks and drops the destroyed ones. Subclasses create the shots
// (onGunFired) and add what happens every frame (onUpdate).

#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactListener.h>
#include <Rigidsim/Utilities/Weapons/zvpFirstPersonGun.h>

class zvpProjectileGun;

class zvpGunProjectile : public zvReferencedObject, public zvpContactListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpGunProjectile)

    enum Flags : zvUint8
    {
        DESTROYED = 1,
        HIT = 2,
        HIT_LISTENING = 4
    };

    /// Holds a reference on the body.
    zvpGunProjectile(zvpProjectileGun* gun, zvpRigidBody* body);
    /// Takes the body out of its world and releases it.
    ~zvpGunProjectile() override;

    /// Default: the body leaves its world and goes.
    virtual void onDestroy() { destroyBody(); }
    /// Default: marks the projectile hit for the rest of the frame. Runs on the thread that processes the
    /// body's contacts.
    virtual void onHit(const zvpContactPointEvent& event);
    virtual void onUpdate(zvReal) {}

    void contactPointCallback(const zvpContactPointEvent& event) override { onHit(event); }

    ZV_FORCE_INLINE zvpProjectileGun* getGun() const { return m_gun; }
    ZV_FORCE_INLINE zvReal getExistenceTime() const { return m_existenceTime; }
    ZV_FORCE_INLINE bool isDestroyed() const { return (flags() & DESTROYED) != 0; }
    ZV_FORCE_INLINE bool isHitListening() const { return (flags() & HIT_LISTENING) != 0; }
    ZV_FORCE_INLINE bool isHit() const { return (flags() & HIT) != 0; }
    bool isInWorld() const;

    /// onDestroy once, however often it is called.
    void destroy();
    /// Refused (reported) without a body, with a body already in a world or without a world.
    void addToWorld(zvpWorld* world);
    void removeFromWorld();
    void destroyBody();
    void setHitListening(bool enable);

    /// Turns the body a step toward flying along its own x axis, when faster than minSpeed.
    static void alignWithVelocity(zvpRigidBody* body, zvReal minSpeed, zvReal factor);

    /// Read and written through atomic operations: the hit mark comes from the collide threads.
    zvUint8 m_flags;
    zvpRigidBody* m_body;
    zvReal m_existenceTime;
    /// Not referenced.
    zvpProjectileGun* m_gun;

private:
    friend class zvpProjectileGun;
    zvUint8 flags() const;
    void setFlag(zvUint8 flag);
    void clearFlag(zvUint8 flag);
};

class zvpProjectileGun : public zvpFirstPersonGun
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpProjectileGun)

    zvpProjectileGun(zvpWorld* world, void* kalvernWorld);
    explicit zvpProjectileGun(zvFinishFlag flag) : zvpFirstPersonGun(flag) {}
    /// Destroys and releases every projectile.
    ~zvpProjectileGun() override;

    /// Fires when reloaded (a reload of exactly 0 fires).
    void fireGun(zvpWorld* world, const zvTransformf& viewTransform) override;
    void stepGun(zvReal timeStep, zvpWorld* world, const zvpRigidBody* characterBody, const zvTransformf& viewTransform,
                 bool fire, bool fireRmb) override;
    void reset(zvpWorld*) override { clearProjectiles(); }

    virtual void onGunFired(zvpWorld*, const zvTransformf&) {}
    /// Ages the projectiles, clears their hit marks and drops the destroyed ones.
    virtual void onUpdate(zvReal timeStep, zvpWorld* world, const zvpRigidBody* characterBody,
                          const zvTransformf& viewTransform, bool fire, bool fireRmb);

    /// Refused (reported) for another gun's projectile or a gun without a world.
    void addProjectile(zvpGunProjectile* projectile);
    void destroyProjectilesOlderThan(zvReal maxAge);
    zvpGunProjectile* getFirstActiveProjectile() const;

    void updateProjectiles(zvReal timeStep);
    void clearHitFlags();
    void removeDestroyedProjectiles();
    void clearProjectiles();

    int m_maxProjectiles;
    zvReal m_reloadTime;
    /// Not stored.
    zvReal m_reload;
    /// Not stored; one reference each.
    zvArray<zvpGunProjectile*> m_projectiles;
    /// Not stored.
    zvpWorld* m_world;
    /// Not stored; kept for subclasses.
    void* m_kalvernWorld;
};
