/*
 * Turns the three candidate points of a capsule and a triangle into contact points that last from
 * step to step. Process computes the points in world space, and candidate i always belongs to slot
 * i, so a contact keeps its id while its distance stays below the tolerance. Each candidate passes
 * a distance test, a check for output room and welding before an id is taken. The ids may also
 * change between steps through removePoint and commitPotential, so the slots are the shared state
 * that all these functions must keep true. Create must run first, as it empties the slots and
 * stores the triangle's edge data.
 */
#include <Rigidsim/Collide/Agent3/CapsuleTriangleAgent3/zvpCapsuleTriangleAgent3.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Util/zvpCapsuleContactUtil.h>

using namespace zvpCapsuleTriangleAgent3;

// These check the 32 bytes taken in the stream, not the 28 of the struct; in a one-to-n entry the
// padded header has to fit as well.
static_assert(DATA_SIZE <= zvpAgentNnTrack::MAX_NET_SIZE, "fits an Nn entry");
static_assert(DATA_SIZE + int(sizeof(zvpAgent1nMachinePaddedEntry)) <= zvpAgent1nTrack::MAX_ENTRY_SIZE,
              "fits a 1n entry");

namespace
{
    ZV_FORCE_INLINE zvpCapsuleTriangleCache3* cacheOf(zvpAgentData* data)
    {
        return reinterpret_cast<zvpCapsuleTriangleCache3*>(data);
    }
    // Steps over DATA_SIZE, not the size of the struct, so the next item starts after the four
    // bytes of padding.
    ZV_FORCE_INLINE zvpAgentData* endOf(zvpAgentData* data)
    {
        return reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(data) + DATA_SIZE);
    }

    /// The world points of both shapes and the triangle's distance cache.
    struct Pair
    {
        // The casts are unchecked: A must be the capsule and B the triangle, the order used at
        // registration. The edge data was taken from the triangle's local vertices, and it holds
        // for the world points because a rigid transform keeps lengths. It is copied into m_cache
        // because the agent data stores it as plain, unaligned numbers.
        Pair(const zvpAgent3Input& input, const zvpCapsuleTriangleCache3& c)
            : m_capsule(static_cast<const zvpCapsuleShape*>(input.m_bodyA->getShape())),
              m_triangle(static_cast<const zvpTriangleShape*>(input.m_bodyB->getShape()))
        {
            const zvTransformf& ta = input.m_bodyA->getTransform();
            const zvTransformf& tb = input.m_bodyB->getTransform();
            for (int i = 0; i < 2; ++i)
                m_capsulePoints[i].setTransformedPos(ta, m_capsule->getVertex(i));
            for (int i = 0; i < 3; ++i)
                m_trianglePoints[i].setTransformedPos(tb, m_triangle->getVertex(i));
            m_cache.m_invEdgeLen.set(c.m_invEdgeLen[0], c.m_invEdgeLen[1], c.m_invEdgeLen[2], c.m_invEdgeLen[3]);
            m_cache.m_normalLen = c.m_normalLen;
        }
        // Points 0 and 1 belong to the capsule's ends and point 2 to the edge. A caller passing
        // false for edgePoint must read just the first two; features may be null.
        void contacts(bool edgePoint, zvpCapsuleContactUtil::ContactPoint* points, zvpFeatureOutput* features) const
        {
            zvpCapsuleContactUtil::capsuleTriangleContacts(m_capsulePoints, m_capsule->m_radius, m_trianglePoints,
                                                           m_triangle->m_radius, m_cache, 3.40282e38f, edgePoint,
                                                           points, features);
        }

        const zvpCapsuleShape* m_capsule;
        const zvpTriangleShape* m_triangle;
        zvVector4f m_capsulePoints[2];
        zvVector4f m_trianglePoints[3];
        zvpCollideTriangleUtil::PointTriangleDistanceCache m_cache;
    };

    // The normal's fourth component carries the distance, so code that changes the direction must
    // leave it alone.
    ZV_FORCE_INLINE zvReal distanceOf(const zvpCapsuleContactUtil::ContactPoint& p)
    {
        return p.m_separatingNormal.getComponent<3>();
    }

    // Searching for ZV_INVALID_CONTACT_POINT returns the first empty slot, which is how
    // commitPotential uses it. The result is null when nothing matches.
    zvUint16* slotWithId(zvpAgentData* data, zvUint16 id)
    {
        zvpCapsuleTriangleCache3* c = cacheOf(data);
        for (zvUint16& slot : c->m_contactPointId)
            if (slot == id)
                return &slot;
        return ZV_NULL;
    }
} // namespace

// The slots must be marked empty before the first process call, which would otherwise take
// leftover bytes for ids and ask the manager to remove them. The edge data is computed once here
// and not refreshed later, so it relies on the triangle's vertices staying the same.
zvpAgentData* zvpCapsuleTriangleAgent3_create(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data)
{
    entry->m_numContactPoints = 0;
    zvpCapsuleTriangleCache3* c = cacheOf(data);
    for (zvUint16& slot : c->m_contactPointId)
        slot = ZV_INVALID_CONTACT_POINT;
    c->m_spare = 0xFFFF;
    const zvpTriangleShape* tri = static_cast<const zvpTriangleShape*>(input.m_bodyB->getShape());
    const zvVector4f verts[3] = {tri->getVertex(0), tri->getVertex(1), tri->getVertex(2)};
    zvpCollideTriangleUtil::PointTriangleDistanceCache cache;
    zvpCollideTriangleUtil::setupPointTriangleDistanceCache(verts, cache);
    for (int i = 0; i < 4; ++i)
        c->m_invEdgeLen[i] = cache.m_invEdgeLen.getComponent(i);
    c->m_normalLen = cache.m_normalLen;
    return endOf(data);
}

// Each slot is emptied as its point is removed, so a second call, or destroy after cleanup,
// removes nothing twice.
zvpAgentData* zvpCapsuleTriangleAgent3_cleanup(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr,
                                               zvpConstraintOwner* owner)
{
    for (zvUint16& slot : cacheOf(data)->m_contactPointId)
        if (slot != ZV_INVALID_CONTACT_POINT)
        {
            mgr->removeContactPoint(slot, owner);
            slot = ZV_INVALID_CONTACT_POINT;
        }
    entry->m_numContactPoints = 0;
    return endOf(data);
}

void zvpCapsuleTriangleAgent3_destroy(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr,
                                      zvpConstraintOwner* owner, zvpCollisionDispatcher*)
{
    zvpCapsuleTriangleAgent3_cleanup(entry, data, mgr, owner);
}

// Only forgets the id and does not call the manager. An id found in no slot is ignored, and the
// entry's point count stays as it is until the next process call.
void zvpCapsuleTriangleAgent3_removePoint(zvpAgentEntry*, zvpAgentData* data, zvUint16 id)
{
    if (zvUint16* slot = slotWithId(data, id))
        *slot = ZV_INVALID_CONTACT_POINT;
}

// Process leaves the slot of a potential point empty, and the id given to that point later is
// stored here. If no slot is empty, nothing changes.
void zvpCapsuleTriangleAgent3_commitPotential(zvpAgentEntry*, zvpAgentData* data, zvUint16 id)
{
    if (zvUint16* slot = slotWithId(data, ZV_INVALID_CONTACT_POINT))
        *slot = id;
}

// Nothing to do: the agent keeps no separate zombie state, and the slot keeps its id.
void zvpCapsuleTriangleAgent3_createZombie(zvpAgentEntry*, zvpAgentData*, zvUint16) {}

// Looks at the end points only, so it asks for no edge point or features. On equal distances the
// second end wins, the same choice as in process.
void zvpCapsuleTriangleAgent3_sepNormal(const zvpAgent3Input& input, zvpAgentEntry*, zvpAgentData* data,
                                        zvVector4f& separatingNormalOut)
{
    zvpCapsuleContactUtil::ContactPoint points[3];
    Pair(input, *cacheOf(data)).contacts(false, points, ZV_NULL);
    separatingNormalOut =
        distanceOf(points[0]) < distanceOf(points[1]) ? points[0].m_separatingNormal : points[1].m_separatingNormal;
}

zvpAgentData* zvpCapsuleTriangleAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry,
                                               zvpAgentData* data, zvVector4f* separatingNormal,
                                               zvpProcessCollisionOutput& output)
{
    ZV_TIMER_BEGIN("TtCapsTri3");
    zvpCapsuleTriangleCache3* c = cacheOf(data);
    const Pair pair(input, *c);
    zvpCapsuleContactUtil::ContactPoint points[3];
    zvpFeatureOutput features[3];
    pair.contacts(true, points, features);
    // The edge point never counts as closest. Distances of 0.02 and 0.05 pick point 0; equal ones
    // pick point 1.
    const int closest = distanceOf(points[0]) >= distanceOf(points[1]) ? 1 : 0;
    const zvReal tolerance = input.m_input->m_tolerance;
    zvpContactMgr& mgr = *input.m_contactMgr;
    zvpProcessCollisionOutput::PotentialInfo* potential = output.m_potentialContacts;
    int written = 0;

    for (int i = 0; i < 3; ++i)
    {
        zvUint16& slot = c->m_contactPointId[i];
        // A distance equal to the tolerance already counts as apart. The slot is emptied along
        // with the removal, so a point that comes back later gets a new id.
        if (distanceOf(points[i]) >= tolerance)
        {
            if (slot != ZV_INVALID_CONTACT_POINT)
            {
                mgr.removeContactPoint(slot, output.m_constraintOwner);
                slot = ZV_INVALID_CONTACT_POINT;
            }
            continue;
        }
        // A full output drops the point before any id is taken for it.
        if (ZV_UNLIKELY(output.getNumFreeContactPoints() == 0))
        {
            zvpProcessCollisionOutput::reportOverflow();
            continue;
        }
        zvContactPoint contact;
        contact.m_position = points[i].m_position;
        contact.m_separatingNormal = points[i].m_separatingNormal;
        // Welding first: a rejected point then never takes a reservation it could not give back.
        if (features[i].m_numFeatures)
        {
            zvpVertexId ids[3] = {features[i].m_featureIds[0], features[i].m_featureIds[1],
                                  features[i].m_featureIds[2]};
            zvUint8 num = features[i].m_numFeatures;
            zvVector4f normal = contact.m_separatingNormal;
            const int weld =
                pair.m_triangle->weldContactPoint(ids, num, contact.m_position, &input.m_bodyB->getTransform(),
                                                  pair.m_capsule, &input.m_bodyA->getTransform(), normal);
            if (weld == zvpConvexShape::WELD_RESULT_REJECT_CONTACT_POINT)
            {
                // A rejected point that had an id from an earlier step must be removed from the
                // manager too, or its contact would live on without being updated.
                if (slot != ZV_INVALID_CONTACT_POINT)
                {
                    mgr.removeContactPoint(slot, output.m_constraintOwner);
                    slot = ZV_INVALID_CONTACT_POINT;
                }
                continue;
            }
            // Replaces the direction only; the fourth component keeps the measured distance.
            if (weld == zvpConvexShape::WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED)
                contact.m_separatingNormal.setXYZ(normal);
        }
        // An id kept from an earlier step is used again and only the geometry is refreshed.
        // Without one, the point either becomes a potential contact, if the caller collects those,
        // or is added to the manager at once.
        zvUint16 id = slot;
        if (id == ZV_INVALID_CONTACT_POINT)
        {
            if (potential)
            {
                zvResult r = ZV_FAILURE;
                // Room for the later commit is reserved now. If that fails, the point is left out
                // of this step's output and its slot stays empty.
                mgr.reserveContactPoints(r, 1);
                if (r != ZV_SUCCESS)
                    continue;
                zvpProcessCollisionOutput::ContactRef* ref = potential->m_firstFreePotentialContact++;
                // This is the same output place that is filled just below, as nothing advances the
                // pointer in between. The entry and data tell the caller which agent to commit the
                // point to.
                ref->m_contactPoint = output.m_firstFreeContactPoint;
                ref->m_agentEntry = entry;
                ref->m_agentData = data;
            }
            else
            {
                id = mgr.addContactPoint(*input.m_bodyA, *input.m_bodyB, *input.m_input, output, ZV_NULL, contact);
                // The manager may refuse the point; the slot then stays empty and the next step
                // tries again.
                if (id == ZV_INVALID_CONTACT_POINT)
                    continue;
            }
        }
        // Read only after the id is settled, so a refused point leaves no gap in the output.
        zvpProcessCdPoint* p = output.m_firstFreeContactPoint;
        p->m_contact = contact;
        p->m_contactPointId = id;
        output.reserveContactPoint(1);
        ++written;
        // At most one representative is given per call, and none if the closest end point was
        // dropped by one of the tests above.
        if (i == closest && potential)
            *potential->m_firstFreeRepresentativeContact++ = p;
        // For a potential point this writes the invalid id back, which keeps the slot free for
        // commitPotential.
        slot = id;
    }
    // Given even when no contact was written, since the caller may need the distance of a
    // separated pair. It comes from the computed points, so welding does not affect it.
    if (separatingNormal)
        *separatingNormal = points[closest].m_separatingNormal;
    // Counts the points written in this step, potential ones included, which can be fewer than the
    // slots in use.
    entry->m_numContactPoints = zvUint8(written);
    ZV_TIMER_END();
    return endOf(data);
}

void zvpCapsuleTriangleAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher)
{
    zvpCollisionDispatcher::Agent3Funcs f;
    f.m_createFunc = zvpCapsuleTriangleAgent3_create;
    f.m_destroyFunc = zvpCapsuleTriangleAgent3_destroy;
    f.m_cleanupFunc = zvpCapsuleTriangleAgent3_cleanup;
    f.m_removePointFunc = zvpCapsuleTriangleAgent3_removePoint;
    f.m_commitPotentialFunc = zvpCapsuleTriangleAgent3_commitPotential;
    f.m_createZombieFunc = zvpCapsuleTriangleAgent3_createZombie;
    f.m_sepNormalFunc = zvpCapsuleTriangleAgent3_sepNormal;
    f.m_processFunc = zvpCapsuleTriangleAgent3_process;
    // The order of the types fixes which body is which: the casts in Pair rely on A being the
    // capsule.
    dispatcher->registerAgent3(f, zvcdShapeType::CAPSULE, zvcdShapeType::TRIANGLE);
}
