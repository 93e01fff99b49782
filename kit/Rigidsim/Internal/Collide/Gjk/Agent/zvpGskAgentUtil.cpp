/*
 * Runs one discrete contact step for a pair of convex bodies and turns the result into manifold
 * and output points. processCollision searches for the closest points, lets a triangle shape weld
 * the normal, refreshes the points the manifold already holds, and then reuses, adds or drops the
 * new one. The order matters: the welded normal feeds the manifold update through
 * initManifoldWork, and that update may write output points before the slot for the new point is
 * taken. A new point that gets neither an id nor a reservation is taken out of the manifold again.
 */
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpGskAgentUtil.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Agent3/zvpAgent3.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifoldUtil.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGsk.h>

void zvpGskAgentUtil::initManifoldWork(const zvpGskManifold& manifold, const zvpConvexShape* shapeA,
                                       const zvTransformf& transformA, const zvpConvexShape* shapeB,
                                       const zvTransformf& transformB, const zvVector4f& separatingNormal,
                                       zvReal tolerance, zvpGskManifoldWork& work)
{
    work.m_radiusA = shapeA->m_radius;
    work.m_radiusB = shapeB->m_radius;
    work.m_keepDistance = tolerance;
    // The squared sum includes the tolerance: radii of 0.05 each and a tolerance of 0.1 give 0.2,
    // stored as 0.04.
    const zvReal sum = work.m_radiusA + tolerance + work.m_radiusB;
    work.m_radiusSumSqrd = sum * sum;
    work.m_normal = separatingNormal;
    const zvUint16* ids = manifold.getVertexIds();
    const int numA = manifold.m_numVertsA, numB = manifold.m_numVertsB;
    zvcdVertex verts[16];
    // The id array holds A's ids first and B's from index numA; verts keeps that order, on which
    // the choice of transform below relies.
    if (numA)
        shapeA->convertVertexIdsToVertices(ids, numA, verts);
    if (numB)
        shapeB->convertVertexIdsToVertices(ids + numA, numB, verts + numA);
    for (int i = 0; i < numA + numB && i < 16; ++i)
        work.m_vertices[i].setTransformedPos(i < numA ? transformA : transformB, verts[i]);
}

void zvpGskAgentUtil::initManifoldWork(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpGskManifold& manifold,
                                       const zvVector4f& separatingNormal, zvReal tolerance, zvpGskManifoldWork& work)
{
    // The casts are unchecked, so both bodies must carry convex shapes.
    initManifoldWork(manifold, static_cast<const zvpConvexShape*>(bodyA.getShape()), bodyA.getTransform(),
                     static_cast<const zvpConvexShape*>(bodyB.getShape()), bodyB.getTransform(), separatingNormal,
                     tolerance, work);
}

void zvpGskAgentUtil::processCollision(const zvpAgent3ProcessInput& input, void* agentEntry, zvpGskCache* agentData,
                                       zvpGskCache& cache, zvpGskManifold& manifold, zvVector4f& separatingNormal,
                                       int replaceLostPoint, zvpProcessCollisionOutput& output)
{
    // The step writes at most the manifold's points and one new point; a fuller output drops them.
    if (ZV_UNLIKELY(output.getNumFreeContactPoints() <
                    int(sizeof(manifold.m_contactPoints) / sizeof(manifold.m_contactPoints[0])) + 1))
    {
        zvpProcessCollisionOutput::reportOverflow();
        return;
    }
    const zvpCdBody& bodyA = *input.m_bodyA;
    const zvpCdBody& bodyB = *input.m_bodyB;
    const zvpConvexShape* shapeA = static_cast<const zvpConvexShape*>(bodyA.getShape());
    const zvpConvexShape* shapeB = static_cast<const zvpConvexShape*>(bodyB.getShape());
    const zvTransformf& transformA = bodyA.getTransform();
    const zvTransformf& transformB = bodyB.getTransform();
    const zvpProcessCollisionInput& collisionInput = *input.m_input;
    zvpContactMgr& contactMgr = *input.m_contactMgr;

    zvpGsk::GetClosesetPointInput gskInput;
    gskInput.m_aTb = &input.m_aTb;
    gskInput.m_transformA = &transformA;
    gskInput.m_shapeA = shapeA;
    gskInput.m_shapeB = shapeB;
    gskInput.m_tolerance = collisionInput.m_tolerance;
    // Cleared up front so that the flag tells of this step alone, even when a return below is
    // taken.
    agentData->m_gskFlags &= zvUint8(~zvpGskCache::GSK_FLAGS_WELD_MODIFIED);

    zvVector4f point;
    if (zvpGsk::getClosestPointUsingCache(gskInput, cache, separatingNormal, point) == ZV_FAILURE)
    {
        // A failed search ends the contact: the kept points go too, and nothing is reported.
        if (manifold.m_numContactPoints)
            zvpGskManifoldUtil::removeAllPoints(manifold, contactMgr, output.m_constraintOwner);
        return;
    }

    // Triangle welding of the new point.
    int weld = zvpConvexShape::WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
    if (shapeB->getType() == zvcdShapeType::TRIANGLE)
    {
        // B's ids follow A's in the cache, hence the start at m_dimA.
        weld = shapeB->weldContactPoint(&cache.m_vertexIds[cache.m_dimA], cache.m_dimB, point, &transformB, shapeA,
                                        &transformA, separatingNormal);
    }
    else if (shapeA->getType() == zvcdShapeType::TRIANGLE &&
             static_cast<const zvpTriangleShape*>(shapeA)->m_weldingType != zvpWeldingUtility::WELDING_TYPE_NONE)
    {
        // For a triangle A the roles are swapped: the normal is reversed for the call and reversed
        // back afterwards, so the rest of the step sees one convention.
        separatingNormal.setNeg<3>(separatingNormal);
        weld = shapeA->weldContactPoint(&cache.m_vertexIds[0], cache.m_dimA, point, &transformA, shapeB, &transformB,
                                        separatingNormal);
        separatingNormal.setNeg<3>(separatingNormal);
    }
    if (weld == zvpConvexShape::WELD_RESULT_REJECT_CONTACT_POINT)
    {
        if (manifold.m_numContactPoints)
            zvpGskManifoldUtil::removeAllPoints(manifold, contactMgr, output.m_constraintOwner);
        return;
    }
    if (weld == zvpConvexShape::WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED)
        agentData->m_gskFlags |= zvpGskCache::GSK_FLAGS_WELD_MODIFIED;

    // Bit 0 says the cache's point is already manifold point 0, bit 1 asks for a replacement: 3
    // gives same = 1 and replace = true. same also serves as the index of the first point to
    // update, as point 0 was just computed afresh.
    const int found = zvpGskManifoldUtil::findPoint(manifold, cache);
    const int same = found & 1;
    bool replace = replaceLostPoint != 0 || (found & 2) != 0;
    // Taken before updateManifold can move the free pointer, so that first + k below counts from
    // this step's first slot.
    zvpProcessCdPoint* first = output.m_firstFreeContactPoint;

    if (same < manifold.m_numContactPoints)
    {
        zvpGskManifoldWork work;
        initManifoldWork(bodyA, bodyB, manifold, separatingNormal, collisionInput.m_tolerance, work);
        // The call is the left operand so that it runs even when replace is already true.
        replace = zvpGskManifoldUtil::updateManifold(manifold, work, same, output, contactMgr) || replace;
    }

    // p is only borrowed until reserveContactPoint(1) moves the free pointer past it.
    zvpProcessCdPoint* p = output.m_firstFreeContactPoint;
    p->m_contact.m_position = point;
    p->m_contact.m_separatingNormal = separatingNormal;
    zvpProcessCdPoint* chosen = ZV_NULL;

    if (same)
    {
        p->m_contactPointId = manifold.m_contactPoints[0].m_id;
        output.reserveContactPoint(1);
        chosen = p;
    }
    else
    {
        const zvpCollisionQualityInfo* quality = collisionInput.m_collisionQualityInfo;
        // Four vertices in all (3+1, 2+2 or 1+3) get m_createDistance; a smaller feature such as
        // 2+1 is held to m_dubiousDistance. replace admits the point whatever its distance.
        const zvReal createDistance =
            (cache.m_dimA + cache.m_dimB == 4) ? quality->m_createDistance : quality->m_dubiousDistance;
        if (separatingNormal.getComponent<3>() < createDistance || replace)
        {
            const int k = zvpGskManifoldUtil::addPoint(manifold, bodyA, bodyB, collisionInput, output, cache, p, first,
                                                       contactMgr, collisionInput.m_deferContactCreation != 0);
            if (k == ZVP_GSK_MANIFOLD_POINT_ADDED)
            {
                bool keep = true;
                if (p->m_contactPointId != ZV_INVALID_CONTACT_POINT)
                {
                    output.reserveContactPoint(1);
                }
                else if (output.m_potentialContacts && agentEntry)
                {
                    // A deferred point has no id yet, so room is reserved with the manager now,
                    // and the ref ties the output slot to its agent entry and data.
                    zvResult r = ZV_FAILURE;
                    contactMgr.reserveContactPoints(r, 1);
                    if (r == ZV_SUCCESS)
                    {
                        zvpProcessCollisionOutput::ContactRef* ref =
                            output.m_potentialContacts->m_firstFreePotentialContact++;
                        ref->m_contactPoint = p;
                        ref->m_agentEntry = static_cast<zvpAgentEntry*>(agentEntry);
                        ref->m_agentData = agentData;
                        output.reserveContactPoint(1);
                    }
                    else
                        keep = false;
                }
                else
                {
                    const zvUint16 id =
                        contactMgr.addContactPoint(bodyA, bodyB, collisionInput, output, &cache, p->m_contact);
                    p->m_contactPointId = id;
                    if (id == ZV_INVALID_CONTACT_POINT)
                        keep = false;
                    else
                    {
                        // Stored in the manifold as well, since a later step that finds the same
                        // point reads its id from there.
                        manifold.m_contactPoints[0].m_id = id;
                        output.reserveContactPoint(1);
                    }
                }
                if (keep)
                    chosen = p;
                else
                {
                    // The new point sits at index 0 and must hold no id here, or the removal would
                    // lose one that the manager still knows.
                    ZV_ASSERT(0x2a5e1d30, manifold.m_contactPoints[0].m_id == ZV_INVALID_CONTACT_POINT,
                              "gskManifold.m_contactPoints[0].m_id == ZV_INVALID_CONTACT_POINT");
                    zvpGskManifoldUtil::removePoint(manifold, 0);
                }
            }
            else if (k == ZVP_GSK_MANIFOLD_TWO_POINT2_REJECTED)
            {
                output.abortContactPoints(1);
            }
            else if (k < 4)
            {
                chosen = first + k;
            }
        }
    }

    // At most one representative is written per call, and only for a reserved slot: a pointer at
    // or past the free pointer names a point that is not reported.
    if (output.m_potentialContacts && chosen && chosen < output.m_firstFreeContactPoint)
        *output.m_potentialContacts->m_firstFreeRepresentativeContact++ = chosen;
}
