/*
 * Manages the contact points between one pair of bodies and the constraint, embedded in this
 * object, that makes the solver act on them. The constraint enters an island with the first point
 * and leaves with the last, either at once or through a job's deferred owner. Ordinary points are
 * reserved, added, refreshed by processContact and removed by id, where the id stays the same
 * while a table maps it to a slot in the atom. Time-of-impact points take no slot: they are
 * offered to listeners, fired, then confirmed, and their response is handed to the constraint
 * data. Most methods rely on the atom, so a manager that got none is discarded at creation.
 */
#include <Rigidsim/Dynamics/Collide/zvpSimpleConstraintContactMgr.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Util/zvMemUtil.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Dynamics/Collide/zvpContactEventFiring.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintOwner.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpToiEvent.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpDeferredConstraintOwner.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <bitset>
#include <cmath>
#include <cstddef>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

namespace
{
    ZV_FORCE_INLINE zvpEntity* ownerOf(const zvpCollidable& c)
    {
        // The downcast is unchecked: the collidable has to belong to an entity and not to another
        // kind of world object.
        return static_cast<zvpEntity*>(static_cast<zvpWorldObject*>(c.getOwner()));
    }

    ZV_FORCE_INLINE zvVector4f pointVelocity(const zvpEntity* e, const zvVector4f& p)
    {
        const zvpMotion* m = e->getMotion();
        zvVector4f r;
        r.setSub(p, m->getCenterOfMassInWorld());
        zvVector4f v;
        // Velocity of a body point is angular x arm + linear. Angular (0,0,2), arm (1,0,0) and
        // linear (1,0,0) give (0,2,0) + (1,0,0) = (1,2,0).
        v.setCross(m->getAngularVelocity(), r);
        v.add(m->getLinearVelocity());
        return v;
    }

    ZV_FORCE_INLINE zvUint16 smallerCallbackDelay(const zvpCollidable& a, const zvpCollidable& b)
    {
        // The body that wants callbacks more often decides: delays of 0 and 10 give 0.
        return zvMin2(ownerOf(a)->m_contactPointCallbackDelay, ownerOf(b)->m_contactPointCallbackDelay);
    }

    /// Clears the memory-size half of the reference word so that reference changes never free the object.
    void markEmbedded(zvReferencedObject& object)
    {
        zvUint32 old = __atomic_load_n(&object.m_memSizeAndRefCount, __ATOMIC_RELAXED);
        // A failed exchange reloads old with the current word, so a reference change made
        // meanwhile by another thread is kept and the mask is applied again. For example,
        // 0x00900001 becomes 0x00000001: size gone, count intact.
        while (!__atomic_compare_exchange_n(&object.m_memSizeAndRefCount, &old, old & 0xFFFFu, false, __ATOMIC_SEQ_CST,
                                            __ATOMIC_RELAXED))
        {
        }
    }

    /// Writes the shape keys of a chain, starting at the parent when the body's own key is invalid.
    int writeShapeKeys(const zvpCdBody* body, int count, zvUint32* out)
    {
        if (body->getShapeKey() == ZV_INVALID_SHAPE_KEY && body->getParent() != ZV_NULL)
            body = body->getParent();
        int written = 0;
        // Keys go from the innermost body out to the root. The chain may end before count is
        // reached; the remaining places are then left as they were.
        for (; body != ZV_NULL && written < count; body = body->getParent())
            out[written++] = body->getShapeKey();
        return written;
    }
} // namespace

zvpSimpleConstraintContactMgr::zvpSimpleConstraintContactMgr(zvpWorld* world, zvpEntity* entityA, zvpEntity* entityB)
    : zvpDynamicsContactMgr(TYPE_SIMPLE_CONSTRAINT_CONTACT_MGR, world), m_reservedContactPoints(0),
      m_processCallbackCountdown(0), m_contactConstraintData(&m_constraint, entityA, entityB),
      m_constraint(zvpConstraintInstance::PRIORITY_PSI)
{
    ZV_ASSERT(0xF0FE4356, entityA != ZV_NULL, "EntityA not set.");
    // Constraint and data refer to each other, and both are members of this manager, so the links
    // hold just as long as the manager stays at its address.
    m_constraint.m_data = &m_contactConstraintData;
    m_constraint.m_entities[0] = entityA;
    m_constraint.m_entities[1] = entityB;
    m_constraint.m_uid = 0xFFFFFFFF;
    // Both objects die with the manager. Without this, a dropped reference could try to free
    // memory from the middle of it.
    markEmbedded(m_contactConstraintData);
    markEmbedded(m_constraint);

    // The two broad-phase qualities select a quality level, and that level's info supplies the
    // priority. Lacking a world, a dispatcher or an entity, the constraint keeps the PRIORITY_PSI
    // it was constructed with.
    if (world != ZV_NULL && world->m_collisionDispatcher != ZV_NULL && entityA != ZV_NULL && entityB != ZV_NULL)
    {
        const int qa = entityA->getCollidable()->getBroadPhaseHandle()->m_objectQualityType;
        const int qb = entityB->getCollidable()->getBroadPhaseHandle()->m_objectQualityType;
        zvpCollisionDispatcher* dispatcher = world->m_collisionDispatcher;
        const int level = dispatcher->getCollisionQualityIndex(qa, qb);
        m_constraint.setPriority(zvpConstraintInstance::ConstraintPriority(
            dispatcher->getCollisionQualityInfo(level)->m_constraintPriority));
    }
    // The setter writes straight into the atom, which is null when its allocation was refused. The
    // larger multiplier of the two materials is used.
    if (entityA != ZV_NULL && entityB != ZV_NULL && m_contactConstraintData.m_atom != ZV_NULL)
        setRollingFrictionMultiplier(zvMax2(entityA->getMaterial().getRollingFrictionMultiplier(),
                                            entityB->getMaterial().getRollingFrictionMultiplier()));
}

zvpSimpleConstraintContactMgr::~zvpSimpleConstraintContactMgr()
{
    // A constraint without points has already left its island through freePoint, and one without
    // an owner was not let in; in both cases there is nothing to take out.
    if (m_contactConstraintData.m_atom != ZV_NULL && m_contactConstraintData.getNumContactPoints() > 0 &&
        m_constraint.m_owner != ZV_NULL)
        m_constraint.m_owner->removeConstraintFromCriticalLockedIsland(&m_constraint);
    // The members are destroyed after this body ends, so the links are cut first and the
    // constraint's destructor finds no entities or data to follow.
    m_constraint.m_entities[0] = ZV_NULL;
    m_constraint.m_entities[1] = ZV_NULL;
    m_constraint.m_data = ZV_NULL;
}

zvpSimpleConstraintContactMgr* zvpSimpleConstraintContactMgr::fromContactData(zvpSimpleContactConstraintData* data)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return reinterpret_cast<zvpSimpleConstraintContactMgr*>(
        reinterpret_cast<char*>(data) - offsetof(zvpSimpleConstraintContactMgr, m_contactConstraintData));
#pragma GCC diagnostic pop
}

zvBool zvpSimpleConstraintContactMgr::isConstraintDisabled() const
{
    const zvpModifierConstraintAtom* first = m_constraint.m_constraintModifiers;
    // Looks just at the head of the modifier chain, so an ignore modifier takes effect here when
    // it is the first one.
    return first != ZV_NULL && first->m_type == zvpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT;
}

void zvpSimpleConstraintContactMgr::setRollingFrictionMultiplier(zvReal multiplier)
{
    // Stored slightly enlarged, by 1/256: a multiplier of 1 goes in as 1.00390625. The atom must
    // exist, which the constructor checks before calling.
    m_contactConstraintData.m_atom->m_info.m_rollingFrictionMultiplier.setReal(multiplier * 1.00390625f);
}

// Fills a point's material values and shape keys, and returns the entity that owns cdBodyA. That
// can be either entity of the constraint, since the agent's body order need not match the
// constraint's; callers get the partner through getOtherEntity.
zvpEntity* zvpSimpleConstraintContactMgr::initContactPointProperties(const zvpCdBody* cdBodyA, const zvpCdBody* cdBodyB,
                                                                     int maxNumUserDatas,
                                                                     zvpContactPointProperties& properties) const
{
    const zvpEntity* a = m_constraint.m_entities[0];
    const zvpEntity* b = m_constraint.m_entities[1];
    // Geometric mean of the two materials: 0.4 and 0.9 give sqrt(0.36) = 0.6, and a zero on either
    // side gives zero.
    properties.m_friction =
        zvUFloat8::encode(std::sqrt(a->getMaterial().getFriction() * b->getMaterial().getFriction()));
    const zvReal restitution = std::sqrt(a->getMaterial().getRestitution() * b->getMaterial().getRestitution());
    ZV_ASSERT(0xF0160256, restitution >= 0.0f && restitution < 1.99f, "Restitution value out of range");
    // Fixed point with 128 for 1.0: 0.5 is stored as 64. The asserted limit of 1.99 keeps the
    // result at 254 or less, so it fits the byte.
    properties.m_restitution = zvUint8(int(restitution * 128.0f));
    properties.m_maxImpulse.m_value = 0;

    zvpEntity* result = ownerOf(*cdBodyA->getRootCollidable());

    const zvpSimpleContactConstraintAtom* atom = m_contactConstraintData.m_atom;
    const int nA = atom->m_numUserDatasForBodyA;
    const int nB = atom->m_numUserDatasForBodyB;
    if (nA == 0 && nB == 0)
        return result;
    // The key counts follow the constraint's entity order, so the bodies are swapped when the
    // agent passed them the other way round. The returned entity is already fixed and is not
    // affected.
    if (result != a)
    {
        const zvpCdBody* t = cdBodyA;
        cdBodyA = cdBodyB;
        cdBodyB = t;
    }
    ZV_ASSERT(0xAD8966AA, nA + nB <= maxNumUserDatas,
              "Not enough room for userDatas in TOI point. This assert is ok to ignore, given that you will not try "
              "to access the data later....");
    const int countA = zvMin2(nA, maxNumUserDatas);
    // Body A is served first and B gets what is left: room for 4 with 3 keys wanted by each gives
    // 3 and 1.
    const int countB = zvMin2(nB, maxNumUserDatas - countA);
    zvUint32* keys = properties.getExtendedUserDatas();
    writeShapeKeys(cdBodyA, countA, keys);
    // B's keys start at nA even when A's chain was shorter, so a reader finds them at a fixed
    // place. If A alone uses up the room, countB is 0 and nothing is written here.
    writeShapeKeys(cdBodyB, countB, keys + nA);
    return result;
}

bool zvpSimpleConstraintContactMgr::isIslandOf(const zvpConstraintOwner* owner) const
{
    // Tells an owner that acts at once from a job's deferred one. It reads both entities, so they
    // must be set.
    return owner == m_constraint.getEntityA()->getSimulationIsland() ||
           owner == m_constraint.getEntityB()->getSimulationIsland();
}

bool zvpSimpleConstraintContactMgr::isAddPending(const zvpConstraintOwner* owner) const
{
    // Any other owner is a job's deferred one, which counts the adds of the entry it is in.
    if (isIslandOf(owner))
        return false;
    // The cast is valid only because the island owners were ruled out above.
    const zvpDeferredConstraintOwner* deferred = static_cast<const zvpDeferredConstraintOwner*>(owner);
    // The counter belongs to the constraint the deferred owner currently has in hand, so it says
    // something about this pair only when that constraint is ours. Above zero, an add is queued
    // although m_owner is still null.
    return deferred->m_constraintForCommand == &m_constraint && deferred->m_constraintAddRemoveCounter > 0;
}

// Takes a point into the atom and returns its id, or ZV_INVALID_CONTACT_POINT when there is no
// room, the island refuses the constraint, or a listener rejects the point. The steps depend on
// their order: the constraint goes in before its first point is allocated, and the properties are
// filled before listeners see them.
zvUint16 zvpSimpleConstraintContactMgr::addContactPoint(const zvpCdBody& a, const zvpCdBody& b,
                                                        const zvpProcessCollisionInput& input,
                                                        zvpProcessCollisionOutput& output, const zvpGskCache* cache,
                                                        zvContactPoint& point)
{
    zvpSimpleContactConstraintAtom* atom = m_contactConstraintData.m_atom;
    // Reserved and present points share one limit. With a maximum of 16, a sum of 14 still passes
    // and 15 is refused. Adding a point under a reservation moves one from reserved to present and
    // leaves the sum unchanged, so points reserved earlier still pass this test.
    if (m_reservedContactPoints + atom->m_numContactPoints > atom->m_maxNumContactPoints - 2)
    {
        ZVP_WARN_ONCE(0x11FCE585, "Maximum number of ContactPoints reached, dropping points. Note: This message is "
                                  "fired only once and it means that one object has too many triangles in a "
                                  "specific area");
        return ZV_INVALID_CONTACT_POINT;
    }
    zvpConstraintOwner* owner = output.m_constraintOwner;
    // A pair with points and its constraint out had a job's deferred add refused when the job was done: its
    // next point puts the constraint in again, unless that point's own job is about to.
    if (atom->m_numContactPoints == 0 || (m_constraint.m_owner == ZV_NULL && !isAddPending(owner)))
    {
        owner->addConstraintToCriticalLockedIsland(&m_constraint);
        // The body's island adds the constraint at once (a job's deferred owner only when the job is done):
        // refused there, the pair keeps no new point, so that its next point puts the constraint in again.
        if (m_constraint.m_owner == ZV_NULL && isIslandOf(owner))
            return ZV_INVALID_CONTACT_POINT;
    }
    // A point added while reserved uses up its reservation.
    if (m_reservedContactPoints > 0)
        --m_reservedContactPoints;

    zvContactPoint* cp;
    zvpContactPointProperties* properties;
    const int id = m_contactConstraintData.allocateContactPoint(*owner, &cp, &properties);
    if (id == ZV_INVALID_CONTACT_POINT)
        return ZV_INVALID_CONTACT_POINT;
    *cp = point;

    // The high cap leaves the number of keys to the counts in the atom, whose slot the properties
    // belong to.
    zvpEntity* entityA = initContactPointProperties(&a, &b, 10000, *properties);
    zvpEntity* entityB = m_constraint.getOtherEntity(entityA);

    zvVector4f rel;
    rel.setSub(pointVelocity(entityA, point.getPosition()), pointVelocity(entityB, point.getPosition()));
    // Speed of A relative to B along the normal at the point; negative means the bodies approach.
    const zvReal projectedVelocity = rel.dot<3>(point.getSeparatingNormal()).getReal();
    properties->m_impulseApplied = 0.0f;
    properties->m_userData = 0;

    zvpManifoldPointAddedEvent event;
    event.m_bodyA = &a;
    event.m_bodyB = &b;
    event.m_contactPoint = cp;
    event.m_gskCache = cache;
    event.m_contactPointProperties = properties;
    event.m_projectedVelocity = projectedVelocity;
    event.m_internalContactMgr = this;
    event.m_collisionInput = &input;
    event.m_collisionOutput = &output;
    event.m_contactPointId = zvUint16(id);
    // Preset to the current countdown, so that a listener which leaves the field alone changes
    // nothing when it is copied back below.
    event.m_nextProcessCallbackDelay = m_processCallbackCountdown;
    zvpContactEventFiring::fireAdded(m_world, entityA, entityB, event);

    if (event.m_status != 0)
    {
        // Goes through the full removal, so listeners that heard of the point also hear that it is
        // gone, and the constraint leaves again if this was its one point.
        removeContactPoint(zvUint16(id), owner);
        return ZV_INVALID_CONTACT_POINT;
    }
    m_processCallbackCountdown = event.m_nextProcessCallbackDelay;

    // With no listener on either body and no restitution, the callback request is skipped and the
    // fields are given starting values here.
    if (input.m_allowToSkipConfirmedCallbacks && properties->m_restitution == 0 &&
        !zvpContactEventFiring::hasListeners(entityA) && !zvpContactEventFiring::hasListeners(entityB))
    {
        const zvReal invMasses =
            entityA->getMotion()->getMassInv().getReal() + entityB->getMotion()->getMassInv().getReal();
        // An approach at -3 with inverse masses 0.5 and 0.5 gives 0.2 * 3 / 1 = 0.6. The small
        // term keeps the divisor above zero when both inverse masses are zero.
        properties->m_impulseApplied = -0.2f * projectedVelocity / (invMasses + 1e-10f);
        properties->m_internalSolverData = 0.0f;
        properties->m_solverDistance = 0.0f;
        return zvUint16(id);
    }
    owner->addCallbackRequest(&m_constraint, zvpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT);
    return zvUint16(id);
}

void zvpSimpleConstraintContactMgr::reserveContactPoints(zvResult& resultOut, int numPoints)
{
    const zvpSimpleContactConstraintAtom* atom = m_contactConstraintData.m_atom;
    // Same limit as in addContactPoint, tested with the new points included. On failure the
    // reservation stays as it was.
    if (m_reservedContactPoints + atom->m_numContactPoints + numPoints > atom->m_maxNumContactPoints - 2)
    {
        ZVP_WARN_ONCE(0xF0E31234, "Maximum number of ContactPoints reached, dropping points Note: This message is "
                                  "fired only once and it means that one object has too many triangles in a "
                                  "specific area");
        resultOut = ZV_FAILURE;
        return;
    }
    // A negative count gives reservations back, and the clamp stops at zero: 2 reserved and -3
    // requested leaves 0, where the unsigned field would otherwise wrap.
    m_reservedContactPoints = zvUint16(zvMax2(0, m_reservedContactPoints + numPoints));
    resultOut = ZV_SUCCESS;
}

void zvpSimpleConstraintContactMgr::removeContactPoint(zvUint16 id, zvpConstraintOwner* owner)
{
    // Fired before the slot is freed, while the id and its properties can still be read.
    zvpContactEventFiring::firePointRemoved(m_world, m_constraint.m_entities[0], m_constraint.m_entities[1], this, id,
                                            getContactPointProperties(id), owner);
    freePoint(id, owner);
}

void zvpSimpleConstraintContactMgr::freePoint(zvUint16 id, zvpConstraintOwner* owner)
{
    // A constraint whose add was refused is not there to leave.
    if (m_contactConstraintData.freeContactPoint(id, *owner) == 0 &&
        (m_constraint.m_owner != ZV_NULL || isAddPending(owner)))
        owner->removeConstraintFromCriticalLockedIsland(&m_constraint);
}

void zvpSimpleConstraintContactMgr::fetchForProcess() const
{
    // The atom's head and its first points, which processContact overwrites.
    constexpr int ATOM_BYTES_AHEAD = 256;
    // A cache hint that changes no state; results are the same without it.
    zvMemUtil::prefetchForWrite(m_contactConstraintData.m_atom, ATOM_BYTES_AHEAD);
}

void zvpSimpleConstraintContactMgr::processContact(const zvpCollidable& a, const zvpCollidable& b,
                                                   const zvpProcessCollisionInput&,
                                                   zvpProcessCollisionData& collisionData)
{
    const int n = collisionData.getNumContactPoints();
    const int maxPoints = m_contactConstraintData.m_atom->m_maxNumContactPoints;
    ZV_ASSERT(0x25D95EF3, n < maxPoints,
              "Too many contact points in a single collision pair. The system only handles 255 contact points or "
              "less between two objects.This is probably the result of creating bad collision geometries (i.e. "
              "meshes with many triangles in the same place) or having a too large collision tolerance. It can "
              "also result from not creating a zvpBvTreeShape about your mesh shape.");
    ZV_ASSERT(0x38847077, n <= maxPoints, "Too many contact points between colliding entities");

    const zvpProcessCdPoint* points = collisionData.m_contactPoints;
    // Used by the duplicate check alone. Ids from 256 up are left out because set and test on a
    // bitset throw beyond its size.
    std::bitset<256> seen;
    if (n > 0 && points[0].m_contactPointId < 256)
        seen.set(points[0].m_contactPointId);
    for (int i = 1; i < n; ++i)
    {
        const zvReal len2 = points[i].m_contact.getSeparatingNormal().lengthSquared<3>().getReal();
        // Compares the squared length: 1.004 gives about 1.008 and passes, 1.01 gives 1.0201 and
        // fires.
        ZV_ASSERT(0xF0F3EAAD, std::fabs(len2 - 1.0f) <= 0.01f, "CollisionNormal is not normalized");
        const zvUint16 id = points[i].m_contactPointId;
        if (id < 256)
        {
            ZV_ASSERT(0x31AC481B, !seen.test(id), "Agent reported a contact point twice");
            seen.set(id);
        }
    }

    // A countdown of 3 makes three calls pass quietly and the fourth fire the callbacks.
    if (m_processCallbackCountdown != 0)
        --m_processCallbackCountdown;
    else
    {
        // Read before the listeners run, so a delay they change on a body counts from the next
        // round. It also replaces whatever the countdown holds after the callbacks.
        const zvUint16 countdown = smallerCallbackDelay(a, b);
        zvpContactProcessEvent event;
        event.m_collidableA = &a;
        event.m_collidableB = &b;
        event.m_collisionData = &collisionData;
        for (int i = 0; i < n; ++i)
            event.m_contactPointProperties[i] = getContactPointProperties(points[i].m_contactPointId);
        event.m_internalContactMgr = this;
        zvpContactEventFiring::fireProcess(m_world, ownerOf(a), ownerOf(b), event);
        collisionData.m_constraintOwner->addCallbackRequest(m_contactConstraintData.m_constraint,
                                                            zvpConstraintAtom::CALLBACK_REQUEST_CONTACT_POINT_CALLBACK);
        m_processCallbackCountdown = countdown;
    }

    // The copy follows the callbacks, so changes a listener makes to the points in collisionData
    // reach the atom.
    zvContactPoint* atomPoints = m_contactConstraintData.m_atom->getContactPoints();
    for (int i = 0; i < n; ++i)
    {
        // The id names the point, while the table gives its present slot: id 5 may sit in slot 2.
        const int index = m_contactConstraintData.m_idMgrA.getValueAt(points[i].m_contactPointId);
        if (index == zvpDynamicsCpIdMgr::FREE_VALUE)
        {
            // A free id has no slot in the atom: the point is skipped.
            ZV_ASSERT(0x456E434E, false, "Invalid contact point");
            continue;
        }
        atomPoints[index] = points[i].m_contact;
    }
}

// Offers a time-of-impact point to the listeners and returns 0 if it is kept, 1 if it is turned
// down. The properties live in the caller's storage; no slot, reservation or island change is
// involved.
int zvpSimpleConstraintContactMgr::addToi(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput& input,
                                          zvpProcessCollisionOutput& output, zvReal toi, zvContactPoint& contactPoint,
                                          const zvpGskCache& cache, zvReal& projectedVelocity,
                                          zvpContactPointProperties& properties)
{
    zvpEntity* entityA = initContactPointProperties(&a, &b, MAX_TOI_USER_DATAS, properties);
    zvpEntity* entityB = m_constraint.getOtherEntity(entityA);

    if (zvpContactEventFiring::offerToi(m_world, entityA, entityB, this, a, b, input, output, toi, contactPoint, cache,
                                        projectedVelocity, properties))
        return 0;
    // A rejected point is still announced as removed, so listeners that took note of it can let
    // go.
    removeToi(output.m_constraintOwner, properties);
    return 1;
}

void zvpSimpleConstraintContactMgr::removeToi(zvpConstraintOwner* owner, zvpContactPointProperties& properties)
{
    // Such a point has no id in the table, so the event carries the invalid id and the properties
    // are passed directly.
    zvpContactEventFiring::firePointRemoved(m_world, m_constraint.m_entities[0], m_constraint.m_entities[1], this,
                                            ZV_INVALID_CONTACT_POINT, &properties, owner);
}

zvBool zvpSimpleConstraintContactMgr::fireCallbacksForEarliestToi(zvpToiEvent& event, zvReal& rotateNormal)
{
    zvpContactPointEvent e;
    e.m_bodies[0] = static_cast<zvpRigidBody*>(event.m_entities[0]);
    e.m_bodies[1] = static_cast<zvpRigidBody*>(event.m_entities[1]);
    e.m_contactMgr = this;
    e.m_type = zvpContactPointEvent::TYPE_TOI;
    // The event points into the TOI event and at rotateNormal, so what a listener changes through
    // these pointers is seen by the caller.
    e.m_contactPoint = &event.m_contactPoint;
    e.m_contactPointProperties = &event.m_contactPointProperties;
    e.m_separatingVelocity = &event.m_separatingVelocity;
    e.m_rotateNormal = &rotateNormal;
    e.m_shapeKeyStorage = event.m_contactPointProperties.m_extendedUserDatas;
    zvpContactEventFiring::fireContactPoint(event.m_entities[0]->getWorld(), event.m_entities[0], event.m_entities[1],
                                            e);
    // Evaluated after the callbacks: a listener can veto the impact by disabling the point or by
    // putting an ignore modifier at the head of the constraint's chain.
    return !isConstraintDisabled() &&
           (event.m_contactPointProperties.m_flags & zvpContactPointProperties::CONTACT_IS_DISABLED) == 0;
}

void zvpSimpleConstraintContactMgr::confirmToi(zvpToiEvent& event, zvReal rotateNormal,
                                               zvArray<zvpEntity*>& activateEntities)
{
    if ((event.m_contactPointProperties.m_flags & zvpContactPointProperties::CONTACT_IS_DISABLED) != 0)
        return;
    // An impulse could move neither body, so there is nothing to respond to.
    if (event.m_entities[0]->isFixedOrKeyframed() && event.m_entities[1]->isFixedOrKeyframed())
        return;
    zvpSimulation::toiCollisionResponse(event.m_entities[0]->getWorld(), event, rotateNormal, activateEntities);
}

void zvpSimpleConstraintContactMgr::cleanup()
{
    // The manager must have been created with new, as the factory does, and must not be touched
    // after this call.
    delete this;
}

bool zvpSimpleConstraintContactMgr::cleansUpOnAnyThread() const
{
    // With points left, the destructor may take the constraint out of its island, a change to data
    // shared with other pairs.
    if (m_contactConstraintData.getNumContactPoints() != 0)
        return false;
    // Listeners of the constraint would hear of its deletion; a removed one leaves an empty slot.
    for (const zvpConstraintListener* listener : m_constraint.m_listeners)
        if (listener != ZV_NULL)
            return false;
    return true;
}

zvpContactPointProperties* zvpSimpleConstraintContactMgr::getContactPointProperties(zvUint16 id)
{
    return m_contactConstraintData.getContactPointProperties(id);
}

zvContactPoint* zvpSimpleConstraintContactMgr::getContactPoint(zvUint16 id)
{
    zvContactPoint* cp = m_contactConstraintData.getContactPoint(id);
    // With asserts off, an unknown id simply yields null, which the caller has to expect.
    ZV_ASSERT(0x456E434E, cp != ZV_NULL, "Invalid contact point");
    return cp;
}

void zvpSimpleConstraintContactMgr::getAllContactPointIds(zvArray<zvUint16>& idsOut) const
{
    const zvpDynamicsCpIdMgr& ids = m_contactConstraintData.m_idMgrA;
    // Appends the used ids in rising order without clearing idsOut first. A table of slot 0, free,
    // slot 1 adds ids 0 and 2.
    for (int id = 0; id < ids.getCapacity(); ++id)
        if (ids.getValueAt(id) != zvpDynamicsCpIdMgr::FREE_VALUE)
            idsOut.pushBack(zvUint16(id));
}

void zvpSimpleConstraintContactMgr::toiCollisionResponseBegin(const zvContactPoint& cp,
                                                              zvpSimpleConstraintInfoInitInput& inA,
                                                              zvpBodyVelocity& velA,
                                                              zvpSimpleConstraintInfoInitInput& inB,
                                                              zvpBodyVelocity& velB, ResponseState& state)
{
    // Reached through the manager from the motion path of the collision response. The accumulator
    // path calls the same callback on the constraint data directly, so both share one behaviour.
    m_contactConstraintData.collisionResponseBeginCallback(cp, inA, velA, inB, velB, state);
}

void zvpSimpleConstraintContactMgr::toiCollisionResponseEnd(const zvContactPoint& cp, zvReal impulse,
                                                            zvpSimpleConstraintInfoInitInput& inA,
                                                            zvpBodyVelocity& velA,
                                                            zvpSimpleConstraintInfoInitInput& inB,
                                                            zvpBodyVelocity& velB, const ResponseState& state)
{
    m_contactConstraintData.collisionResponseEndCallback(cp, impulse, inA, velA, inB, velB, state);
}

zvpContactMgr* zvpSimpleConstraintContactMgr::Factory::createContactMgr(const zvpCollidable& a, const zvpCollidable& b,
                                                                        const zvpCollisionInput&)
{
    zvpSimpleConstraintContactMgr* mgr = new zvpSimpleConstraintContactMgr(m_world, ownerOf(a), ownerOf(b));
    // Refused its atom, the manager is not made: the pair stays without an agent.
    if (mgr != ZV_NULL && mgr->m_contactConstraintData.m_atom == ZV_NULL)
    {
        // The destructor tests the atom first, so deleting a manager without one does not reach
        // for points or an island. Callers must be ready for a null result; otherwise the new
        // manager is released through cleanup.
        delete mgr;
        return ZV_NULL;
    }
    return mgr;
}

ZV_CONST_CLASS_RECORD(zvpSimpleConstraintContactMgr, zvpSimpleConstraintContactMgr, &zvReferencedObjectClass, 0, 0,
                      ZV_NULL, ZV_NULL, ZV_NULL);
