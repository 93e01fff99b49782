/*
 * Pulls a grabbed point of a body toward a world-space target with one impulse per step, solved
 * from the body's inverse mass and inertia. setMousePosition stores the target and applyAction
 * reads it on the next step, together with the grabbed point kept in body space. The shape key is
 * looked up once, by the constructor that takes the positions, and plays no part in the impulse.
 * After entityRemovedCallback has dropped the body, setMousePosition just stores the target and
 * applyAction returns at once.
 */
#include <Rigidsim/Utilities/Actions/zvpMouseSpringAction.h>

#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Utilities/Actions/zvpActionCloneCheck.h>

#include <cmath>

namespace
{
    const char* const s_name = "zvpMouseSpringAction";
    constexpr zvReal s_maxRelativeForce = 250.0f;
} // namespace

// Leaves the shape key invalid and does no search, even for a body in a world; clone builds on
// this and copies the key afterwards.
zvpMouseSpringAction::zvpMouseSpringAction(zvpRigidBody* body)
    : zvpUnaryAction(body), m_positionInRbLocal(0, 0, 0, 0), m_mousePositionInWorld(0, 0, 0, 0), m_springDamping(0.5f),
      m_springElasticity(0.3f), m_maxRelativeForce(s_maxRelativeForce), m_objectDamping(0.95f),
      m_shapeKey(ZV_INVALID_SHAPE_KEY)
{
    m_name = s_name;
}

zvpMouseSpringAction::zvpMouseSpringAction(const zvVector4f& positionInRbLocal, const zvVector4f& mousePositionInWorld,
                                           zvReal springDamping, zvReal springElasticity, zvReal objectDamping,
                                           zvpRigidBody* body,
                                           const zvArray<mouseSpringAppliedCallback>* applyCallbacks)
    : zvpUnaryAction(body), m_positionInRbLocal(positionInRbLocal), m_mousePositionInWorld(mousePositionInWorld),
      m_springDamping(springDamping), m_springElasticity(springElasticity), m_maxRelativeForce(s_maxRelativeForce),
      m_objectDamping(objectDamping), m_shapeKey(ZV_INVALID_SHAPE_KEY)
{
    m_name = s_name;
    if (applyCallbacks != ZV_NULL)
        m_applyCallbacks = *applyCallbacks;
    // The search goes through the world's dispatcher, so a body outside a world keeps the invalid
    // key.
    if (body != ZV_NULL && body->getWorld() != ZV_NULL)
        findShapeKey(body);
}

zvpMouseSpringAction::~zvpMouseSpringAction() {}

// Runs the dispatcher's closest-point function for the pair of sphere and body shape and keeps the
// key found on the body's side. Every early return, and a query without a hit, leaves m_shapeKey
// unchanged. m_mousePositionInWorld must be set before the call.
void zvpMouseSpringAction::findShapeKey(const zvpRigidBody* body)
{
    // A unit sphere at the target, on the stack: the query needs no heap shape.
    zvpSphereShape sphere(1.0f);
    zvTransformf at = zvTransformf::getIdentity();
    at.setTranslation(m_mousePositionInWorld);
    zvpCollidable probe(&sphere, &at, 0);

    body->checkReadAccess();
    const zvpCollidable* target = body->getCollidable();
    const zvpShapeType typeA = sphere.getType();
    const zvpShapeType typeB = target->getShape() != ZV_NULL ? zvpShapeType(target->getShape()->getType()) : 0;
    // Both types select the agent functions below, so they are range-checked first; the unsigned
    // cast makes a negative type fail the same test.
    if (unsigned(typeA) >= ZV_MAX_SHAPE_TYPE)
    {
        ZV_ASSERT(0x18E676AD, false,
                  "unsigned(typeA) < ZV_MAX_SHAPE_TYPE\nYou can only access types between [0.."
                      << (ZV_MAX_SHAPE_TYPE - 1) << "]");
        return;
    }
    if (unsigned(typeB) >= ZV_MAX_SHAPE_TYPE)
    {
        ZV_ASSERT(0x5E9BE6AA, false,
                  "unsigned(typeB) < ZV_MAX_SHAPE_TYPE\nYou can only access types between [0.."
                      << (ZV_MAX_SHAPE_TYPE - 1) << "]");
        return;
    }
    const zvpWorld* world = body->getWorld();
    if (world->m_collisionDispatcher == ZV_NULL || world->m_collisionInput == ZV_NULL)
        return;
    const zvpCollisionDispatcher::GetClosestPointsFunc closestPoints =
        world->m_collisionDispatcher->getAgent2Funcs(typeA, typeB, false).m_getClosestPointsFunc;
    if (closestPoints == ZV_NULL)
        return;
    const zvpCollisionInput input = *world->m_collisionInput;
    zvpClosestCdPointCollector collector;
    body->checkReadAccess();
    // The body is passed second, which is why its child's key is read from the B side of the hit.
    closestPoints(probe, *target, input, collector);
    if (collector.hasHit())
        m_shapeKey = collector.getHit().m_shapeKeyB;
}

void zvpMouseSpringAction::setMousePosition(const zvVector4f& position)
{
    zvVector4f delta;
    delta.setSub(position, m_mousePositionInWorld);
    delta.setAbs(delta);
    // Mask 7 selects x, y and z and leaves w out. Each call compares with the last stored target,
    // so several moves below the threshold do not add up to a wake-up.
    const bool moved = delta.greater(zvVector4f(0.001f, 0.001f, 0.001f, 0.001f)).anyIsSet<7>();
    if (moved && m_entity != ZV_NULL && m_entity->getWorld() != ZV_NULL)
        m_entity->activate();
    m_mousePositionInWorld = position;
}

void zvpMouseSpringAction::applyAction(const zvStepInfo& stepInfo)
{
    zvpRigidBody* body = static_cast<zvpRigidBody*>(m_entity);
    if (body == ZV_NULL)
        return;
    zvVector4f grabbed, delta;
    grabbed.setTransformedPos(body->getTransform(), m_positionInRbLocal);
    delta.setSub(grabbed, m_mousePositionInWorld);

    // A stored dynamic motion takes precedence over the current one as the source of mass and
    // inertia.
    const zvpMotion* dynamic = body->getStoredDynamicMotion();
    const zvpMotion* motion = dynamic != ZV_NULL ? dynamic : body->getMotion();
    const zvReal massInv = motion->getMassInv().getReal();
    zvMatrix3f inertiaInv;
    motion->getInertiaInvWorld(inertiaInv);

    // K = m^-1 I - [r]x I^-1 [r]x: how the grabbed point answers an impulse there.
    zvVector4f r;
    r.setSub(grabbed, body->getCenterOfMassInWorld());
    zvMatrix3f cross, crossInertia, k;
    cross.setCrossSkewSymmetric(r);
    crossInertia.setMul(cross, inertiaInv);
    k.setMul(crossInertia, cross);
    k.setMulScalar(k, zvSimdReal(-1.0f));
    k.addDiagonalMul(zvVector4f(massInv, massInv, massInv, 0.0f), zvMatrix3f::getIdentity());
    // A singular K gives no usable impulse, for example when inverse mass and inertia are all
    // zero. Returning here, before the damping, leaves the body's velocities untouched.
    if (k.invert(1e-7f).isFailure())
        return;

    zvVector4f v, w;
    // The damped velocities are written back first, so the point velocity read below already
    // includes the damping.
    v.setMul(body->getLinearVelocity(), zvSimdReal(m_objectDamping));
    w.setMul(body->getAngularVelocity(), zvSimdReal(m_objectDamping));
    body->setLinearVelocity(v);
    body->setAngularVelocity(w);

    zvVector4f pointVelocity, error, impulse;
    body->getPointVelocity(grabbed, pointVelocity);
    // Velocity the point should lose. With elasticity 0.3, 60 steps per second, an offset of 0.1
    // and a body at rest, it is 0.3 * 60 * 0.1 = 1.8; grabbed at the centre of mass of a body of
    // mass 2, K is 0.5 on the diagonal and the impulse is 3.6 toward the target.
    error.setMul(delta, zvSimdReal(m_springElasticity * stepInfo.m_invDeltaTime));
    error.addMul(pointVelocity, zvSimdReal(m_springDamping));
    impulse.setRotatedDir(k, error);
    impulse.setNeg<4>(impulse);

    const zvReal mass = massInv != 0.0f ? 1.0f / massInv : 0.0f;
    // With the default limit of 250, a step of 1/60 and mass 2, the impulse is capped at about
    // 8.33.
    const zvReal maxImpulse = m_maxRelativeForce * stepInfo.m_deltaTime * mass;
    const zvReal lengthSquared = impulse.lengthSquared<3>().getReal();
    // Comparing squares saves the root for impulses within the limit, and a zero impulse never
    // reaches the division.
    if (lengthSquared > maxImpulse * maxImpulse)
        impulse.mul(zvSimdReal(maxImpulse / std::sqrt(lengthSquared)));

    body->applyPointImpulse(impulse, grabbed);
    // The callbacks receive the impulse after the cap, once the body has already taken it.
    for (int i = 0; i < m_applyCallbacks.getSize(); ++i)
        m_applyCallbacks[i](this, stepInfo, impulse);
}

void zvpMouseSpringAction::entityRemovedCallback(zvpEntity* entity)
{
    zvpUnaryAction::entityRemovedCallback(entity);
    // The action no longer refers to the body, so it gives back its reference.
    if (m_entity != ZV_NULL)
    {
        // Releasing and clearing go together, so a second call finds null and cannot give the
        // reference back twice.
        m_entity->removeReference();
        m_entity = ZV_NULL;
    }
}

zvpAction* zvpMouseSpringAction::clone(const zvArray<zvpEntity*>& newEntities,
                                       const zvArray<zvpPhantom*>& newPhantoms) const
{
    static constexpr zvpActionCloneCheck s_check = {
        1, 0xF578EFCA, "Wrong clone parameters given to a mousespring action (needs 1 body).", 0x5B74E112,
        "Wrong clone parameters given to a mousespring action (needs 0 phantoms)."};
    // The counts must be right before newEntities[0] is read.
    if (!s_check.accepts(newEntities, newPhantoms))
        return ZV_NULL;
    zvpMouseSpringAction* s = new zvpMouseSpringAction(static_cast<zvpRigidBody*>(newEntities[0]));
    if (s == ZV_NULL)
        return ZV_NULL;
    s->m_positionInRbLocal = m_positionInRbLocal;
    s->m_mousePositionInWorld = m_mousePositionInWorld;
    s->m_springDamping = m_springDamping;
    s->m_springElasticity = m_springElasticity;
    s->m_maxRelativeForce = m_maxRelativeForce;
    s->m_objectDamping = m_objectDamping;
    s->m_userData = m_userData;
    // Copied as found at construction; the clone does not search again around its new body.
    s->m_shapeKey = m_shapeKey;
    s->m_applyCallbacks = m_applyCallbacks;
    return s;
}
