/*
 * Turns a rigid body's placement and speed into obstacle data for local steering. update() takes
 * over the body's transform, decides whether spheres and boundaries are used, and gives the
 * spheres in use their velocities; getAabb() reports the bounds of the body's shape. Physics space
 * and AI space differ by the listener's world offset, which is added on the way to AI space and
 * subtracted before the body is asked for a velocity. The generator holds a reference on its body
 * but none on the listener.
 */
#include <Ai/PhysicsBridge/Collide/zvaiRigidsimBodyObstacleGenerator.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringReflection.h>
#include <Ai/Pathfinding/Dynamic/PhysicsBridge/zvaiPhysicsBridgeBase.h>
#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/BroadPhase/zvpTypedBroadPhaseHandle.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiRigidsimBodyObstacleGenerator Generator;
    constexpr int IGNORED = zvClassMember::SERIALIZE_IGNORED;
    // The listener is left out of the saved data and the finishing constructor sets it to null, so
    // a loaded generator applies no offset until a listener is assigned.
    constexpr zvClassMember s_members[] = {
        ZV_MEMBER(Generator, m_velocityThreshold, REAL, VOID),
        ZV_MEMBER(Generator, m_rigidBody, POINTER, STRUCT, &zvpRigidBodyClass),
        ZV_MEMBER(Generator, m_physicsWorldListener, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };

    /// The body's placement: its motion state's transform, or the plain transform a
    /// body built on one carries (the pointer's lowest bit set); null when it has neither.
    const zvTransformf* bodyTransform(const zvpRigidBody* body)
    {
        // The lowest bit can serve as a mark because both possible targets are aligned to more
        // than one byte. A value of 0x1001 means a plain transform at 0x1000, and 0x1000 a motion
        // state; 0 and 1 carry no address and give null.
        const void* motion = body->getCollidable()->getMotionState();
        const zvUlong bits = reinterpret_cast<zvUlong>(motion);
        if ((bits & ~zvUlong(1)) == 0)
        {
            return ZV_NULL;
        }
        if ((bits & 1) != 0)
        {
            ZV_WARN(0x3F0C7A21, "This cdbody has only a transform, not a motionstate");
            return reinterpret_cast<const zvTransformf*>(bits & ~zvUlong(1));
        }
        return &static_cast<const zvMotionState*>(motion)->getTransform();
    }
} // namespace

ZV_CLASS_RECORD(zvaiRigidsimBodyObstacleGenerator, Generator, &zvaiObstacleGeneratorClass, 1, 0, ZV_NULL, s_members,
                ZV_NULL);

ZV_TYPE_INFO(zvaiRigidsimBodyObstacleGenerator, zvaiRigidsimBodyObstacleGenerator,
             zvaiRigidsimBodyObstacleGenerator_finishCtor, zvaiRigidsimBodyObstacleGenerator_cleanup);

void zvaiRigidsimBodyObstacleGenerator_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<zvaiRigidsimBodyObstacleGenerator>(object, finishFlag);
}

void zvaiRigidsimBodyObstacleGenerator_cleanup(void* object)
{
    zvCleanupInPlace<zvaiRigidsimBodyObstacleGenerator>(object);
}

const void* zvaiRigidsimBodyObstacleGenerator_getVtable()
{
    return zvVtableOf<zvaiRigidsimBodyObstacleGenerator>();
}

const zvClass* zvaiRigidsimBodyObstacleGenerator::getReflectedClass() const
{
    return &zvaiRigidsimBodyObstacleGeneratorClass;
}

// A null body is accepted and makes update() switch the obstacles off. The listener must stay
// alive as long as the generator may use it.
zvaiRigidsimBodyObstacleGenerator::zvaiRigidsimBodyObstacleGenerator(zvpRigidBody* body,
                                                                     const zvaiPhysicsBridgeBase* listener)
    : m_velocityThreshold(3.0f), m_rigidBody(body), m_physicsWorldListener(listener)
{
    if (body != ZV_NULL)
    {
        body->addReference();
    }
    m_clipBoundaries = true;
}

zvaiRigidsimBodyObstacleGenerator::~zvaiRigidsimBodyObstacleGenerator()
{
    if (m_rigidBody != ZV_NULL)
    {
        m_rigidBody->removeReference();
        m_rigidBody = ZV_NULL;
    }
}

// Each path sets both use flags and the transform, so none of them lingers from an earlier step.
// Sphere velocities are refreshed only while the spheres are in use.
void zvaiRigidsimBodyObstacleGenerator::update()
{
    if (m_rigidBody == ZV_NULL)
    {
        m_useSpheres = false;
        m_useBoundaries = false;
        m_transform.setIdentity();
        return;
    }
    const zvpRigidBody* body = m_rigidBody;
    body->m_multiThreadCheck.markForRead();
    body->checkReadAccess();
    const zvTransformf* transform = bodyTransform(body);
    if (transform == ZV_NULL)
    {
        m_useSpheres = false;
        m_useBoundaries = false;
        m_transform.setIdentity();
        // The read mark taken above has to be released on this early return too.
        body->m_multiThreadCheck.unmarkForRead();
        return;
    }
    m_transform = *transform;
    if (m_physicsWorldListener != ZV_NULL)
    {
        zvVector4f t = m_transform.getTranslation();
        t.add(m_physicsWorldListener->getWorldOffset());
        m_transform.setTranslation(t);
    }
    const bool isEntity = body->getCollidable()->getBroadPhaseHandle()->getType() == zvpWorldObject::BROAD_PHASE_ENTITY;
    const float speed2 = body->getLinearVelocity().lengthSquared<3>().getReal();
    // Squares are compared, which spares a square root: with the threshold at 3, a speed of 2
    // gives 4 against 9 and no spheres, while a speed of 3 gives 9 and turns them on. Anything
    // that is not an entity uses spheres at any speed, with zero velocity.
    m_useSpheres = !isEntity || body->hasProperty(FORCE_SPHERES_PROPERTY) ||
                   speed2 >= m_velocityThreshold * m_velocityThreshold;
    m_useBoundaries = true;
    if (m_useSpheres)
    {
        for (int i = 0; i < m_spheres.getSize(); ++i)
        {
            zvVector4f& velocity = m_spheres[i].m_velocity;
            if (isEntity)
            {
                // m_transform already includes the offset, so the centre comes out in AI space.
                // With an offset of 100 along an axis and the sphere at 5 in physics space, the
                // centre is 105 and is brought back to 5 for the lookup.
                zvVector4f centre;
                centre.setTransformedPos(m_transform, m_spheres[i].m_sphere.getPosition());
                // The body moves in physics space; its velocity field is read there.
                if (m_physicsWorldListener != ZV_NULL)
                {
                    centre.sub(m_physicsWorldListener->getWorldOffset());
                }
                body->getPointVelocity(centre, velocity);
            }
            else
            {
                velocity.setZero();
            }
        }
    }
    body->m_multiThreadCheck.unmarkForRead();
}

// The box stays empty without a body, a shape or a placement. The placement is read from the body
// and not from m_transform, so the result does not depend on an earlier update().
void zvaiRigidsimBodyObstacleGenerator::getAabb(zvAabb& aabbOut) const
{
    aabbOut.setEmpty();
    if (m_rigidBody == ZV_NULL)
    {
        return;
    }
    // The world may be null, so both the mark and its release are conditional. No path returns
    // between the two.
    zvpWorld* world = m_rigidBody->getWorld();
    if (world != ZV_NULL)
    {
        world->markForRead();
    }
    m_rigidBody->checkReadAccess();
    const zvpShape* shape = m_rigidBody->getCollidable()->getShape();
    const zvTransformf* transform = bodyTransform(m_rigidBody);
    if (shape != ZV_NULL && transform != ZV_NULL)
    {
        shape->getAabb(*transform, 0.0f, aabbOut);
        // Characters are paired in AI space, where update() puts m_transform.
        if (m_physicsWorldListener != ZV_NULL)
        {
            // Both corners move by the same offset, which shifts the box and keeps its size.
            aabbOut.m_min.add(m_physicsWorldListener->getWorldOffset());
            aabbOut.m_max.add(m_physicsWorldListener->getWorldOffset());
        }
    }
    if (world != ZV_NULL)
    {
        world->unmarkForRead();
    }
}
