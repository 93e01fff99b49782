/*
 * Keeps a slot's contact id in step with the contact manager and does the reporting and welding
 * that do not depend on the agent's type. A slot holds either an id the manager gave out or
 * ZV_INVALID_CONTACT_POINT; writePoint and removePoint move it between the two, and both change
 * the caller's id through the reference.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/zvpSimplePairAgent.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPoint.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Util/zvpCollideTriangleUtil.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>

void zvpSimplePairAgentUtil::reportNoContactMgr(int assertId)
{
    ZV_ASSERT(assertId, false,
              "No contact manager defined: You probably called processCollision on an Agent which is created "
              "without a valid zvpContactMgr (e.g. like zvpShapePhantom)");
}

void zvpSimplePairAgentUtil::removePoint(zvpContactMgr* mgr, zvUint16& id, zvpConstraintOwner* owner)
{
    if (id == ZV_INVALID_CONTACT_POINT)
        return;
    mgr->removeContactPoint(id, owner);
    // Clearing the id turns a second removal into a no-op and makes the next writePoint ask for a
    // new point.
    id = ZV_INVALID_CONTACT_POINT;
}

void zvpSimplePairAgentUtil::writePoint(zvpContactMgr* mgr, zvUint16& id, const zvpCdBody& bodyA,
                                        const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                                        zvpProcessCollisionOutput& output, const zvContactPoint& point)
{
    // This test comes before the slot is touched, since a full output has no slot to write to. A
    // kept id survives the refusal.
    if (ZV_UNLIKELY(output.getNumFreeContactPoints() < 1))
    {
        output.reserveContactPoint(1); // reports the overflow, takes nothing
        return;
    }
    zvpProcessCdPoint& slot = *output.m_firstFreeContactPoint;
    slot.m_contact = point;
    if (id == ZV_INVALID_CONTACT_POINT)
        id = mgr->addContactPoint(bodyA, bodyB, input, output, ZV_NULL, slot.m_contact);
    if (id == ZV_INVALID_CONTACT_POINT)
        return; // refused: the next point overwrites the slot, the next step asks again
    // Until the pointer moves on, the slot does not count as used, so the id has to be stored
    // first.
    slot.m_contactPointId = id;
    output.m_firstFreeContactPoint++;
}

void zvpSimplePairAgentUtil::reportPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvContactPoint& point,
                                         const zvVector4f& unweldedNormal, zvpCdPointCollector& collector)
{
    zvpCdPoint p;
    p.m_contact = point;
    p.m_unweldedNormal = unweldedNormal;
    p.m_cdBodyA = &bodyA;
    p.m_cdBodyB = &bodyB;
    collector.addCdPoint(p);
}

bool zvpSimplePairAgentUtil::weldTrianglePoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               zvpFeatureOutput& features, zvContactPoint& point)
{
    const zvpTriangleShape* triangle = static_cast<const zvpTriangleShape*>(bodyB.getShape());
    zvVector4f normal = point.m_separatingNormal;
    const int answer = triangle->weldContactPoint(
        features.m_featureIds, features.m_numFeatures, point.m_position, &bodyB.getTransform(),
        static_cast<const zvpConvexShape*>(bodyA.getShape()), &bodyA.getTransform(), normal);
    if (answer == zvpConvexShape::WELD_RESULT_REJECT_CONTACT_POINT)
        return false;
    // The weld works on a local normal, which is copied back only for this answer; any other
    // answer but the rejection keeps the point as it came.
    if (answer == zvpConvexShape::WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED)
        point.setNormalOnly(normal);
    return true;
}
