/*
 * Collides a body that can be represented by spheres with a height field, testing all its spheres
 * in one batch in the field's space. FieldSpheres moves the spheres there, holds the results and
 * turns them back into world contacts for both the stepping code and the queries. The agent itself
 * keeps just one contact point id per sphere between steps, so its query methods forward to the
 * static ones. Linear casts run sphere by sphere instead, with a forwarding collector that turns
 * each hit on the field into a contact point. Registration is optional and goes through a
 * component that installs a function pointer.
 */
#include <Rigidsim/Collide/Agent/HeightFieldAgent/zvpHeightFieldAgent.h>

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricQueries.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/HeightField/zvpHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPoint.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>

namespace
{
    // Stays null until zvpHeightFieldAgent_registerComponent has run, so it must be tested before
    // use.
    zvOptionalComponent* s_component = ZV_NULL;

    const zvpHeightFieldShape& fieldOf(const zvpCdBody& body)
    {
        return *static_cast<const zvpHeightFieldShape*>(body.getShape());
    }

    /// Body A's collision spheres moved into the height field's space, and room for one collision result each,
    /// on the thread's stack for one call.
    class FieldSpheres
    {
    public:
        // One block holds both arrays, with the spheres first and the results after them. For n =
        // 3 it has room for 6 vectors and the results start at the fourth. A count of zero or less
        // still allocates two vectors, so the destructor has a block to free in every case.
        FieldSpheres(const zvpCdBody& bodyA, const zvpCdBody& bodyB, int n)
            : m_num(n), m_bytes(2 * zvMax2(n, 1) * int(sizeof(zvVector4f)))
        {
            zvVector4f* block = static_cast<zvVector4f*>(zvMemoryRouter::getInstance().stack().allocateBlock(m_bytes));
            m_spheres = reinterpret_cast<zvSphere*>(block);
            m_results = block + zvMax2(n, 1);
            ZV_ASSERT(0xF0237ABF, n > 0, "At least one element required");
            if (n <= 0)
                return;
            // Maps body A's local space straight into body B's, the space in which the field is
            // tested.
            m_bTa.setMulInverseMul(bodyB.getTransform(), bodyA.getTransform());
            // The shape may fill the buffer it is given or return spheres of its own, so the loop
            // reads from the returned pointer and writes to the buffer. If the two are the same,
            // it still works, because each sphere is read before it is overwritten.
            const zvSphere* spheres = bodyA.getShape()->getCollisionSpheres(m_spheres);
            for (int i = 0; i < n; ++i)
            {
                zvVector4f c;
                c.setTransformedPos(m_bTa, spheres[i].getPosition());
                m_spheres[i] = zvSphere(c, spheres[i].getRadius());
            }
        }
        // Stack memory is given back in reverse order of allocation and with the same size, which
        // is why the byte count is stored. Copying is disabled because a copy would free the block
        // a second time.
        ~FieldSpheres() { zvMemoryRouter::getInstance().stack().freeBlock(m_spheres, m_bytes); }
        FieldSpheres(const FieldSpheres&) = delete;
        FieldSpheres& operator=(const FieldSpheres&) = delete;

        /// Fills the results: the field's normal in xyz (field space), the gap to the sphere's surface in w.
        void collide(const zvpCdBody& bodyB)
        {
            // With no spheres the results stay unset, and callers' loops over size() do not read
            // them.
            if (m_num <= 0)
                return;
            zvpHeightFieldShape::CollideSpheresInput in;
            in.m_spheres = m_spheres;
            in.m_numSpheres = m_num;
            fieldOf(bodyB).collideSpheres(in, m_results);
        }

        ZV_FORCE_INLINE int size() const { return m_num; }
        ZV_FORCE_INLINE const zvSphere& sphere(int i) const { return m_spheres[i]; }
        ZV_FORCE_INLINE const zvVector4f& result(int i) const { return m_results[i]; }
        ZV_FORCE_INLINE zvReal distance(int i) const { return m_results[i].getComponent<3>(); }
        ZV_FORCE_INLINE const zvTransformf& bTa() const { return m_bTa; }

        /// World point at distance `offset` from sphere i's centre against the field normal, and the world
        /// separating normal (w the gap).
        void worldPoint(const zvpCdBody& bodyB, int i, zvReal offset, zvContactPoint& out) const
        {
            // For example, take a centre at (0,2,0), radius 0.5, normal (0,1,0) and gap 1.5 in
            // field space. An offset of 0.5 gives (0,1.5,0) on the sphere's surface, and an offset
            // of radius plus gap, 2.0, gives (0,0,0) on the field.
            const zvTransformf& tB = bodyB.getTransform();
            zvVector4f local;
            local.setSubMul(m_spheres[i].getPosition(), m_results[i], zvSimdReal(offset));
            zvVector4f position;
            position.setTransformedPos(tB, local);
            zvVector4f normal;
            normal.setRotatedDir(tB.getRotation(), m_results[i]);
            // The gap is copied as it is, since moving from field space to world space does not
            // change distances.
            normal.setW(m_results[i]);
            out.setPosition(position);
            out.setSeparatingNormal(normal);
        }

    private:
        int m_num;
        int m_bytes;
        zvSphere* m_spheres;
        zvVector4f* m_results;
        zvTransformf m_bTa;
    };
} // namespace

zvpHeightFieldAgent::zvpHeightFieldAgent(const zvpCdBody& bodyA, const zvpCdBody&, const zvpCollisionInput&,
                                         zvpContactMgr* mgr)
    : zvpCollisionAgent(mgr)
{
    // Without a contact manager the agent can serve queries only, so it needs no ids.
    if (!mgr)
        return;
    const int n = bodyA.getShape()->getNumCollisionSpheres();
    // Slot i belongs to collision sphere i. An invalid id means that the sphere has no contact
    // point at the moment.
    m_contactPointId.setSize(zvMax2(n, 0));
    for (zvUint16& id : m_contactPointId)
        id = ZV_INVALID_CONTACT_POINT;
}

zvpCollisionAgent* zvpHeightFieldAgent::create(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    return zvpNewAgent<zvpHeightFieldAgent>(bodyA, bodyB, input, mgr);
}

zvpCollisionAgent* zvpHeightFieldAgent::createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                      const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    // The wrapped agent takes the sphere body as its body A, whichever order the pair came in.
    return zvpNewAgent<zvpSymmetricAgent<zvpHeightFieldAgent>>(bodyB, bodyA, input, mgr);
}

// Releases the points of sphere `from` and of all spheres after it. The contact manager must not
// be null if any id is valid. Slots are reset as they are released, so a second call does not
// remove a point twice.
void zvpHeightFieldAgent::removePoints(int from, zvpConstraintOwner* constraintOwner)
{
    for (int i = from; i < m_contactPointId.getSize(); ++i)
    {
        if (m_contactPointId[i] != ZV_INVALID_CONTACT_POINT)
            m_contactMgr->removeContactPoint(m_contactPointId[i], constraintOwner);
        m_contactPointId[i] = ZV_INVALID_CONTACT_POINT;
    }
}

void zvpHeightFieldAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                           const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output)
{
    if (!m_contactMgr)
    {
        ZV_ASSERT(0x7371164D, false,
                  "No contact manager defined: You probably called processCollision on an Agent which is created "
                  "without a valid zvpContactMgr (e.g. like zvpShapePhantom)");
        return;
    }
    ZV_TIMER_BEGIN("TtHeightField");
    const int n = zvMax2(bodyA.getShape()->getNumCollisionSpheres(), 0);
    const int had = m_contactPointId.getSize();
    if (n != had)
    {
        ZV_WARN(0x7371164E, "The number of collision spheres changed during the agent's life");
        // Surplus points must be removed before the array shrinks, or their ids would be lost
        // while the manager still held the points. Going from 4 spheres to 2 releases slots 2 and
        // 3; going from 2 to 4 marks the new slots 2 and 3 as empty.
        removePoints(n, output.m_constraintOwner);
        m_contactPointId.setSize(n);
        for (int i = had; i < n; ++i)
            m_contactPointId[i] = ZV_INVALID_CONTACT_POINT;
    }
    FieldSpheres spheres(bodyA, bodyB, n);
    spheres.collide(bodyB);
    for (int i = 0; i < spheres.size(); ++i)
    {
        zvUint16& id = m_contactPointId[i];
        // A sphere exactly at the tolerance keeps its point; only a larger gap removes it.
        if (spheres.distance(i) > input.m_tolerance)
        {
            if (id != ZV_INVALID_CONTACT_POINT)
            {
                m_contactMgr->removeContactPoint(id, output.m_constraintOwner);
                id = ZV_INVALID_CONTACT_POINT;
            }
            continue;
        }
        if (output.getNumFreeContactPoints() <= 0)
        {
            ZV_ASSERT(0xF0100101, false, "ContactPoint Overflow in zvpProcessCollisionOutput");
            continue;
        }
        // The point is written into the first free slot without claiming it yet. The slot is
        // claimed by the increment below, once the point has a valid id.
        zvpProcessCdPoint& point = *output.m_firstFreeContactPoint;
        spheres.worldPoint(bodyB, i, spheres.sphere(i).getRadius().getReal(), point.m_contact);
        // The contact must be filled in before this call, since the manager is given it. An
        // existing id is reused, so a sphere that stays near the field keeps the same contact
        // point from step to step.
        if (id == ZV_INVALID_CONTACT_POINT)
            id = m_contactMgr->addContactPoint(bodyA, bodyB, input, output, ZV_NULL, point.m_contact);
        // The manager may refuse a new point by returning an invalid id. The slot is then left for
        // the next sphere to overwrite, and this sphere asks again on the next step if it is still
        // within the tolerance.
        if (id != ZV_INVALID_CONTACT_POINT)
        {
            point.m_contactPointId = id;
            output.m_firstFreeContactPoint++;
        }
    }
    ZV_TIMER_END();
}

void zvpHeightFieldAgent::cleanup(zvpConstraintOwner* constraintOwner)
{
    // An agent without a manager has no points to remove. Points must go before the reference is
    // dropped, since that may destroy the agent along with its ids.
    if (m_contactMgr)
        removePoints(0, constraintOwner);
    removeReference();
}

void zvpHeightFieldAgent::getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpCollisionInput& input, zvpCdBodyPairCollector& collector)
{
    // The query uses nothing stored in the agent, so it also works on an agent made without a
    // contact manager.
    queryPenetrations(bodyA, bodyB, input, collector);
}

void zvpHeightFieldAgent::getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                           const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    queryClosestPoints(bodyA, bodyB, input, collector);
}

void zvpHeightFieldAgent::linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                     const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                     zvpCdPointCollector* startCollector)
{
    queryLinearCast(bodyA, bodyB, input, castCollector, startCollector);
}

void zvpHeightFieldAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput&,
                                            zvpCdBodyPairCollector& collector)
{
    ZV_TIMER_BEGIN_LIST("LtHeightField", "StGetSpheres");
    FieldSpheres spheres(bodyA, bodyB, bodyA.getShape()->getNumCollisionSpheres());
    ZV_TIMER_SPLIT_LIST("StCollide");
    spheres.collide(bodyB);
    ZV_TIMER_SPLIT_LIST("StExamine");
    for (int i = 0; i < spheres.size(); ++i)
    {
        // Only a negative gap counts as penetration, so a sphere that just touches the field at
        // gap 0 is not reported.
        if (spheres.distance(i) < 0.0f)
        {
            collector.addCdBodyPair(bodyA, bodyB);
            // The pair is reported at most once, as one penetrating sphere settles the question.
            // Leaving the loop with a break instead of a return still closes the timer.
            break;
        }
    }
    ZV_TIMER_END_LIST();
}

void zvpHeightFieldAgent::queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                             const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    ZV_TIMER_BEGIN_LIST("LtHeightField", "StgetSpheres");
    FieldSpheres spheres(bodyA, bodyB, bodyA.getShape()->getNumCollisionSpheres());
    ZV_TIMER_SPLIT_LIST("Stcollide");
    spheres.collide(bodyB);
    ZV_TIMER_SPLIT_LIST("Stexamine");
    for (int i = 0; i < spheres.size(); ++i)
    {
        const zvReal d = spheres.distance(i);
        if (d > input.m_tolerance)
            continue;
        zvpCdPoint point;
        // Radius plus gap puts the point on the field along the normal. With radius 0.5 a gap of
        // 0.1 gives an offset of 0.6, and a penetration of -0.1 gives 0.4, which lies inside the
        // sphere.
        spheres.worldPoint(bodyB, i, spheres.sphere(i).getRadius().getReal() + d, point.m_contact);
        point.m_unweldedNormal = point.m_contact.getSeparatingNormal();
        // The point names the whole body A, because the collision spheres have no bodies of their
        // own.
        point.m_cdBodyA = &bodyA;
        point.m_cdBodyB = &bodyB;
        collector.addCdPoint(point);
    }
    ZV_TIMER_END_LIST();
}

void zvpHeightFieldAgent::queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                          zvpCdPointCollector* startCollector)
{
    ZV_TIMER_BEGIN_LIST("LtHeightField", "StClosestPoints");
    // Start points are wanted only if the caller passes a collector for them; they are the closest
    // points at the start of the cast.
    if (startCollector)
        queryClosestPoints(bodyA, bodyB, input, *startCollector);
    ZV_TIMER_SPLIT_LIST("StGetSpheres");
    FieldSpheres spheres(bodyA, bodyB, bodyA.getShape()->getNumCollisionSpheres());
    const zvTransformf& tB = bodyB.getTransform();
    zvVector4f localPath;
    // The path is a direction, so it is only rotated into field space and not translated.
    localPath.setRotatedInverseDir(tB.getRotation(), input.getPath());
    ZV_TIMER_SPLIT_LIST("StCastSpheres");
    // One forwarding collector serves all spheres, so an early-out fraction lowered by one
    // sphere's hit carries over to the next. Fractions can be compared between spheres because
    // they all travel along the same path.
    zvHeightFieldRayForwardingCollector forward(bodyA, input.getPath(), castCollector);
    const zvpHeightFieldShape& field = fieldOf(bodyB);
    for (int i = 0; i < spheres.size(); ++i)
    {
        const zvSphere& sphere = spheres.sphere(i);
        // addRayHit works in world space and reads the centre and radius from the collector, so
        // both must be set before the cast of each sphere.
        forward.m_sphereCenter.setTransformedPos(tB, sphere.getPosition());
        forward.m_sphereRadius = sphere.getRadius().getReal();
        zvpHeightFieldShape::zvpSphereCastInput cast;
        cast.m_from = sphere.getPosition();
        cast.m_to.setAdd(cast.m_from, localPath);
        cast.m_radius = forward.m_sphereRadius;
        cast.m_maxExtraPenetration = input.m_maxExtraPenetration;
        field.castSphere(cast, bodyB, forward);
    }
    ZV_TIMER_END_LIST();
}

void zvHeightFieldRayForwardingCollector::addRayHit(const zvpCdBody& cdBody, const zvpShapeRayCastCollectorOutput& hit)
{
    const zvSimdReal f(hit.m_hitFraction);
    zvVector4f centre;
    centre.setAddMul(m_sphereCenter, m_path, f);
    zvVector4f normal;
    normal.setRotatedDir(cdBody.getTransform().getRotation(), hit.m_normal);
    // In a cast the w word of the normal carries the hit fraction instead of a gap.
    normal.setW(f);
    zvpCdPoint point;
    zvVector4f position;
    position.setSubMul(centre, normal, zvSimdReal(m_sphereRadius));
    point.m_contact.setPosition(position);
    point.m_contact.setSeparatingNormal(normal);
    point.m_unweldedNormal = normal;
    point.m_cdBodyA = &m_cdBodyA;
    point.m_cdBodyB = &cdBody;
    m_collector.addCdPoint(point);
    // The minimum keeps the fraction from rising again. If it is already 0.4 and the collector
    // answers 0.6, it stays at 0.4.
    m_earlyOutHitFraction = zvMin2(m_earlyOutHitFraction, m_collector.getEarlyOutDistance());
}

void zvpHeightFieldAgent_registerFeature(zvpCollisionDispatcher* dispatcher)
{
    // The agent functions are registered even if the component was never created; only marking it
    // as used is skipped.
    if (s_component)
        s_component->setUsed();
    zvpRegisterAgentBothWays<zvpHeightFieldAgent::create, zvpHeightFieldAgent::createFlipped,
                             zvpHeightFieldAgent::queryPenetrations, zvpHeightFieldAgent::queryClosestPoints,
                             zvpHeightFieldAgent::queryLinearCast>(dispatcher, zvcdShapeType::SPHERE_REP,
                                                                   zvcdShapeType::HEIGHT_FIELD);
}

namespace
{
    void requestHeightFieldAgent(zvOptionalComponent*)
    {
        // Stores the function without calling it, so the pairs are registered only when something
        // calls through this pointer with a dispatcher.
        zvpAgentRegisterUtil::s_registerHeightFieldAgentsFunc = zvpHeightFieldAgent_registerFeature;
    }
} // namespace

zvOptionalComponent& zvpHeightFieldAgent_registerComponent()
{
    // The component is built on the first call, and later calls return the same object. Its
    // address is then stored so that registration can mark it as used.
    static zvOptionalComponent component("zvpHeightFieldAgent", &requestHeightFieldAgent);
    s_component = &component;
    return component;
}
