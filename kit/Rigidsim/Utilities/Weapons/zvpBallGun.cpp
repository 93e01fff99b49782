/*
 * Fires rigid spheres at what the viewer looks at and limits how many stay alive. A shot takes its
 * speed and direction from aim, then launch builds the ball, puts it in the world and queues it.
 * The queue runs oldest first and holds one reference per ball, so whatever takes a ball out must
 * also release it. The mounted variant shares all of this and changes only the starting point and
 * the width of the aiming sweep.
 */
#include <Rigidsim/Utilities/Weapons/zvpBallGun.h>

#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBodyCinfo.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Utilities/Dynamics/Inertia/zvpInertiaTensorComputer.h>

namespace
{
    constexpr zvReal SWEEP_LENGTH = 200.0f;
    constexpr zvReal MOUNTED_AIM_RADIUS = 0.05f;

    /// Takes the ball out of the world it is in and drops the gun's reference.
    void retire(zvpRigidBody* ball)
    {
        // A ball may already be out of its world; then only the reference is left to drop.
        if (zvpWorld* world = ball->getWorld())
            world->removeEntity(ball);
        // Comes last, since this may destroy the ball.
        ball->removeReference();
    }
} // namespace

zvpBallGun::zvpBallGun(int maxBulletsInWorld)
    : m_bulletRadius(0.2f), m_bulletVelocity(40.0f), m_bulletMass(50.0f), m_damageMultiplier(50.0f),
      m_maxBulletsInWorld(maxBulletsInWorld), m_bulletOffsetFromCenter(0, 0, 0, 0)
{
    m_type = WEAPON_TYPE_BALLGUN;
    m_name = "BallGun";
    m_addedBodies = new zvQueue<zvpRigidBody*>();
    // Only preallocates; the limit itself is enforced in launch.
    if (maxBulletsInWorld > 0)
        m_addedBodies->reserve(maxBulletsInWorld);
}

zvpBallGun::~zvpBallGun()
{
    while (!m_addedBodies->isEmpty())
    {
        zvpRigidBody* ball = ZV_NULL;
        m_addedBodies->dequeue(ball);
        // Listeners hear of the ball while the gun's reference still keeps it valid.
        fireBulletDeleted(ball);
        retire(ball);
    }
    delete m_addedBodies;
}

void zvpBallGun::reset(zvpWorld* world)
{
    while (!m_addedBodies->isEmpty())
    {
        zvpRigidBody* ball = ZV_NULL;
        m_addedBodies->dequeue(ball);
        fireBulletDeleted(ball);
        // A ball in another world stays there, but the gun no longer counts or owns it. With a
        // null world, no ball is removed from its world.
        if (world != ZV_NULL && ball->getWorld() == world)
            world->removeEntity(ball);
        ball->removeReference();
    }
}

void zvpBallGun::launch(zvpWorld* world, const zvVector4f& position, const zvVector4f& velocity)
{
    zvpRigidBodyCinfo info;
    zvpSphereShape* shape = new zvpSphereShape(m_bulletRadius);
    info.m_shape = shape;
    // The inertia is that of twice the mass, for a ball that rolls less readily.
    zvpInertiaTensorComputer::setShapeVolumeMassProperties(shape, 2.0f * m_bulletMass, info);
    // Set after the inertia call, which also receives info: by default the inertia is that of 100
    // while the body's mass is 50.
    info.m_mass = m_bulletMass;
    info.m_position = position;
    info.m_motionType = zvpMotion::MOTION_SPHERE_INERTIA;
    info.m_qualityType = 6;
    info.m_friction = 1.0f;
    info.m_restitution = 0.2f;
    info.m_allowedPenetrationDepth = 0.01f;
    info.m_linearDamping = 0.0f;
    info.m_angularDamping = 0.4f;
    info.m_linearVelocity = velocity;

    zvpRigidBody* ball = new zvpRigidBody(info);
    // Waits until the body is built, because info points at the shape.
    shape->removeReference();
    ball->m_damageMultiplier = m_damageMultiplier;
    fireBulletCreated(ball);
    world->addEntity(ball, ZV_ENTITY_ACTIVATION_DO_ACTIVATE);
    m_addedBodies->enqueue(ball);

    // Each launch adds one ball, so retiring one is enough to hold the limit: at 100, the 101st
    // shot retires the first. At 0, the new ball itself goes at once.
    if (m_addedBodies->getSize() > m_maxBulletsInWorld)
    {
        zvpRigidBody* oldest = ZV_NULL;
        m_addedBodies->dequeue(oldest);
        fireBulletDeleted(oldest);
        // From its own world: the gun may have fired into several.
        retire(oldest);
    }
}

void zvpBallGun::aim(zvpWorld* world, const zvTransformf& viewTransform, zvReal sweepRadius,
                     const zvVector4f& launchPoint, zvVector4f& targetOut, zvVector4f& velocityOut) const
{
    const zvVector4f& forward = viewTransform.getColumn<0>();
    zvVector4f start, end;
    start.setAdd(viewTransform.getTranslation(), forward);
    // With a unit forward vector, the sweep covers 1 to 201 units from the eye.
    end.setAddMul(start, forward, zvSimdReal(SWEEP_LENGTH));
    SweepSphereOut hit;
    if (sweepSphere(world, start, sweepRadius, end, hit) == ZV_SUCCESS)
    {
        world->checkReadOnly();
        // Solved from launchPoint rather than the eye, so a shot from elsewhere still heads for
        // the point in view.
        calcVelocityToTarget(launchPoint, hit.m_contact.getPosition(), world->m_gravity, m_bulletVelocity, velocityOut);
    }
    else
        velocityOut.setMul(forward, zvSimdReal(m_bulletVelocity));
    targetOut = hit.m_contact.getPosition();
}

void zvpBallGun::fireGun(zvpWorld* world, const zvTransformf& viewTransform)
{
    zvVector4f position, target, velocity;
    position.setAdd(viewTransform.getTranslation(), viewTransform.getColumn<0>());
    // Added in world axes; the offset does not turn with the view.
    position.add(m_bulletOffsetFromCenter);
    aim(world, viewTransform, m_bulletRadius, position, target, velocity);
    fireGunFired(&viewTransform.getTranslation(), &target);
    launch(world, position, velocity);
}

zvpMountedBallGun::zvpMountedBallGun(int maxBulletsInWorld) : zvpBallGun(maxBulletsInWorld), m_position(0, 100, 0, 0)
{
    m_type = WEAPON_TYPE_MOUNTEDBALLGUN;
    m_name = "MountedBallGun";
}

void zvpMountedBallGun::fireGun(zvpWorld* world, const zvTransformf& viewTransform)
{
    // A thin sweep only finds the target; the ball starts at the mount.
    zvVector4f target, velocity;
    // The bullet offset plays no part here.
    aim(world, viewTransform, MOUNTED_AIM_RADIUS, m_position, target, velocity);
    fireGunFired(&m_position, &target);
    launch(world, m_position, velocity);
}
