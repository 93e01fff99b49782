/*
 * Manages shots that outlast the trigger pull, from reload timing to the removal of their bodies.
 * A subclass creates a projectile in onGunFired and passes it to addProjectile, which references
 * it and puts its body into the gun's world. Each step counts the reload down and then runs
 * onUpdate, which ages the projectiles, clears hit marks and releases the destroyed ones.
 * Destroying a projectile just marks it and runs its hook; the list entry stays until that last
 * pass, so projectiles can be destroyed while the list is being walked.
 */
#include <Rigidsim/Utilities/Weapons/zvpProjectileGun.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <atomic>
#include <cmath>

zvpGunProjectile::zvpGunProjectile(zvpProjectileGun* gun, zvpRigidBody* body)
    : m_flags(0), m_body(body), m_existenceTime(0.0f), m_gun(gun)
{
    if (m_body != ZV_NULL)
        m_body->addReference();
}

zvpGunProjectile::~zvpGunProjectile()
{
    destroyBody();
}

zvUint8 zvpGunProjectile::flags() const
{
    // atomic_ref needs a non-const object, hence the cast; the value is only read. Relaxed order
    // is enough because the flags guard no other data.
    return std::atomic_ref<zvUint8>(const_cast<zvUint8&>(m_flags)).load(std::memory_order_relaxed);
}

void zvpGunProjectile::setFlag(zvUint8 flag)
{
    // An atomic OR, so a hit mark set on a collide thread cannot overwrite another flag changed at
    // the same moment.
    std::atomic_ref<zvUint8>(m_flags).fetch_or(flag, std::memory_order_relaxed);
}

void zvpGunProjectile::clearFlag(zvUint8 flag)
{
    std::atomic_ref<zvUint8>(m_flags).fetch_and(zvUint8(~flag), std::memory_order_relaxed);
}

void zvpGunProjectile::onHit(const zvpContactPointEvent&)
{
    setFlag(HIT);
}

bool zvpGunProjectile::isInWorld() const
{
    return m_body != ZV_NULL && m_body->getWorld() != ZV_NULL;
}

void zvpGunProjectile::destroy()
{
    if (isDestroyed())
        return;
    // The flag is set after the hook, so isDestroyed still returns false inside onDestroy.
    onDestroy();
    setFlag(DESTROYED);
}

void zvpGunProjectile::addToWorld(zvpWorld* world)
{
    const bool ok = m_body != ZV_NULL && !isInWorld();
    ZV_ASSERT(0x278BAEE7, ok, "m_body && !isInWorld()");
    if (!ok || world == ZV_NULL)
        return;
    // Listening may have been enabled before the body had a world; the flag remembers it and
    // registration happens here.
    if (isHitListening())
        m_body->addContactListener(this);
    world->addEntity(m_body, ZV_ENTITY_ACTIVATION_DO_ACTIVATE);
}

// Takes the body out but keeps the reference and the listening flag, so addToWorld can put it back
// with its listener.
void zvpGunProjectile::removeFromWorld()
{
    if (m_body == ZV_NULL)
        return;
    ZV_ASSERT(0x24323423, isInWorld(), "isInWorld()");
    if (!isInWorld())
        return;
    m_body->getWorld()->removeEntity(m_body);
    if (isHitListening())
        m_body->removeContactListener(this);
}

void zvpGunProjectile::destroyBody()
{
    if (m_body == ZV_NULL)
        return;
    if (isInWorld())
        m_body->getWorld()->removeEntity(m_body);
    m_body->removeReference();
    m_body = ZV_NULL;
}

void zvpGunProjectile::setHitListening(bool enable)
{
    if (enable == isHitListening())
        return;
    // Outside a world only the flag changes; addToWorld acts on it later.
    if (isInWorld())
    {
        if (enable)
            m_body->addContactListener(this);
        else
            m_body->removeContactListener(this);
    }
    if (enable)
        setFlag(HIT_LISTENING);
    else
        clearFlag(HIT_LISTENING);
}

void zvpGunProjectile::alignWithVelocity(zvpRigidBody* body, zvReal minSpeed, zvReal factor)
{
    const zvVector4f& v = body->getLinearVelocity();
    const zvReal speedSquared = v.lengthSquared<3>().getReal();
    // Also covers speed 0, so the division below never sees a zero length.
    if (speedSquared <= minSpeed * minSpeed)
        return;
    zvVector4f dir;
    dir.setMul(v, zvSimdReal(1.0f / std::sqrt(speedSquared)));
    const zvVector4f& x = body->getTransform().getColumn<0>();
    zvVector4f a;
    // Both vectors have unit length, so the length of the cross product is the sine of the angle
    // between flight direction and x axis.
    a.setCross(dir, x);
    const zvReal s = a.length<3>().getReal();
    // Parallel vectors give no rotation axis. This includes a body pointing exactly backward,
    // which is therefore not turned.
    if (s <= 0.00001f)
        return;
    // Negative because the axis turns the flight direction toward x, and the body has to turn the
    // other way. At 30 degrees off, s = 0.5, and a factor of 0.1 gives -0.25 radians.
    const zvReal angle = s * factor * -5.0f;
    zvVector4f axis;
    axis.setMul(a, zvSimdReal(1.0f / s));
    zvRotationf q;
    q.setAxisAngle(axis, angle);
    zvTransformf t = body->getTransform();
    zvRotationf rotated;
    // The turn is multiplied from the left because its axis is in world space.
    rotated.setMul(q, t.getRotation());
    t.getRotation() = rotated;
    body->setTransform(t);
}

zvpProjectileGun::zvpProjectileGun(zvpWorld* world, void* kalvernWorld)
    : m_maxProjectiles(5), m_reloadTime(0.3f), m_reload(0.0f), m_world(world), m_kalvernWorld(kalvernWorld)
{
}

zvpProjectileGun::~zvpProjectileGun()
{
    clearProjectiles();
}

void zvpProjectileGun::fireGun(zvpWorld* world, const zvTransformf& viewTransform)
{
    // With a reload time of 0.3 and steps of 0.125, the counter goes 0.175, 0.05, -0.075, so the
    // gun can fire again after three steps.
    if (m_reload > 0.0f)
        return;
    m_reload = m_reloadTime;
    onGunFired(world, viewTransform);
}

void zvpProjectileGun::stepGun(zvReal timeStep, zvpWorld* world, const zvpRigidBody* characterBody,
                               const zvTransformf& viewTransform, bool fire, bool fireRmb)
{
    if (m_reload > 0.0f)
        m_reload -= timeStep;
    onUpdate(timeStep, world, characterBody, viewTransform, fire, fireRmb);
}

void zvpProjectileGun::onUpdate(zvReal timeStep, zvpWorld*, const zvpRigidBody*, const zvTransformf&, bool, bool)
{
    // Order matters: projectiles see their hit marks in onUpdate before these are cleared, and one
    // destroyed there is released in the same pass. An override that skips this method must do the
    // three steps itself.
    updateProjectiles(timeStep);
    clearHitFlags();
    removeDestroyedProjectiles();
}

void zvpProjectileGun::addProjectile(zvpGunProjectile* projectile)
{
    ZV_ASSERT(0xDD82729F, projectile->getGun() == this, "proj->getGun() == this");
    ZV_ASSERT(0x2747BA74, m_world != ZV_NULL, "m_world");
    if (projectile->getGun() != this || m_world == ZV_NULL)
        return;
    // The list takes its own reference; the caller keeps the one it had. A refused projectile gets
    // none.
    projectile->addReference();
    m_projectiles.pushBack(projectile);
    projectile->addToWorld(m_world);
}

void zvpProjectileGun::destroyProjectilesOlderThan(zvReal maxAge)
{
    for (zvpGunProjectile* projectile : m_projectiles)
        if (projectile->getExistenceTime() > maxAge)
            projectile->destroy();
}

zvpGunProjectile* zvpProjectileGun::getFirstActiveProjectile() const
{
    for (zvpGunProjectile* projectile : m_projectiles)
        if (!projectile->isDestroyed())
            return projectile;
    return ZV_NULL;
}

void zvpProjectileGun::updateProjectiles(zvReal timeStep)
{
    // The range loop needs the array to stay unchanged, so a projectile's onUpdate may destroy
    // projectiles but not add any.
    for (zvpGunProjectile* projectile : m_projectiles)
        if (!projectile->isDestroyed())
        {
            projectile->m_existenceTime += timeStep;
            projectile->onUpdate(timeStep);
        }
}

void zvpProjectileGun::clearHitFlags()
{
    for (zvpGunProjectile* projectile : m_projectiles)
        projectile->clearFlag(zvpGunProjectile::HIT);
}

void zvpProjectileGun::removeDestroyedProjectiles()
{
    for (int i = 0; i < m_projectiles.getSize();)
    {
        if (m_projectiles[i]->isDestroyed())
        {
            m_projectiles[i]->removeReference();
            // The index stays put after a removal, because another entry may now occupy this slot.
            m_projectiles.removeAt(i);
        }
        else
            ++i;
    }
}

void zvpProjectileGun::clearProjectiles()
{
    for (zvpGunProjectile* projectile : m_projectiles)
    {
        // Destroyed explicitly, since a projectile referenced elsewhere would outlive the release
        // below and keep its body.
        projectile->destroy();
        projectile->removeReference();
    }
    m_projectiles.clear();
}
