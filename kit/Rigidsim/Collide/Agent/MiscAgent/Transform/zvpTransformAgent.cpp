/*
 * Lets a transform shape collide by peeling it off: body A is replaced by a temporary child body
 * that has the child shape and the combined pose, and the call goes on to whatever handles the
 * child's type against body B. Agent calls go to the child agent obtained in the constructor,
 * while the static queries look up the child's functions in the dispatcher on every call. Queries
 * need only a pose, but construction and processCollision copy a whole motion state, so those
 * paths check first that the body has one. When the transform shape is on side B, a symmetric
 * wrapper is created with the bodies swapped.
 */
#include <Rigidsim/Collide/Agent/MiscAgent/Transform/zvpTransformAgent.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricQueries.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>

namespace
{
    // The cast is unchecked. It holds because registration ties this agent to the TRANSFORM type
    // and the flipped creation puts that body first.
    const zvpTransformShape* transformShapeOf(const zvpCdBody& body)
    {
        return static_cast<const zvpTransformShape*>(body.getShape());
    }

    /// Whether the body carries a motion state (not null, not a marked plain transform); reports when not.
    bool checkMotionState(const zvpCdBody& body)
    {
        // The pointer is read as an integer because its lowest bit serves as a tag: set, it marks
        // a plain transform instead of a motion state.
        const zvUlong motion = reinterpret_cast<zvUlong>(body.getMotionState());
        if (motion == 0)
        {
            ZV_ASSERT(0x733AAE9D, false,
                      "You cannot call getTransform() on a zvpCdBody with null m_motion (eg, a zvpAabbPhantom)");
            return false;
        }
        if (motion & 1)
        {
            ZV_ASSERT(0x733AAE9E, false, "This cdbody has only a transform, not a motionstate");
            return false;
        }
        return true;
    }

    /// The child level of a body over a transform shape, posed by a plain transform (queries).
    struct PlacedChild
    {
        // m_body points at m_transform in the same object, so the object has to outlive the
        // forwarded call and must not be copied.
        explicit PlacedChild(const zvpCdBody& body) : m_body(&body)
        {
            const zvpTransformShape* shape = transformShapeOf(body);
            // The shape's transform applies first, then the body's. With no rotations, a shape
            // offset of (1,0,0) on a body at (10,0,0) puts the child at (11,0,0).
            m_transform.setMul(body.getTransform(), shape->getTransform());
            m_body.setShape(shape->getChildShape(), 0);
            m_body.setTransform(&m_transform);
        }
        zvTransformf m_transform;
        zvpCdBody m_body;
    };

    /// The child level with a whole motion state: the body's own with the child's pose, the swept rotations and
    /// the local centre of mass carried into the child's frame. With moveSwept clear only the transform changes
    /// (the child agent's construction).
    struct MovingChild
    {
        // The body must have passed checkMotionState, as its motion pointer is dereferenced here
        // without another test.
        MovingChild(const zvpCdBody& body, bool moveSwept) : m_body(&body)
        {
            const zvpTransformShape* shape = transformShapeOf(body);
            const zvTransformf& local = shape->getTransform();
            // Working on a copy leaves the caller's motion state untouched.
            m_motion = *static_cast<const zvMotionState*>(body.getMotionState());
            m_motion.m_transform.setMul(body.getTransform(), local);
            if (moveSwept)
            {
                zvSweptTransformf& swept = m_motion.m_sweptTransform;
                // The start and end rotations both take the shape's rotation on the right, so the
                // child's orientation is right over the whole sweep and not just at one end.
                swept.m_rotation0.setMul(swept.m_rotation0, shape->getRotation());
                swept.m_rotation1.setMul(swept.m_rotation1, shape->getRotation());
                zvVector4f offset;
                // The centre of mass stays at the same world point but has to be expressed in the
                // child's frame: subtract the shape's translation, then undo its rotation. A
                // centre at (3,0,0) with a translation of (1,0,0) gives (2,0,0); if the shape is
                // also turned 90 degrees about Z, the result is (0,-2,0).
                offset.setSub(swept.m_centerOfMassLocal, local.getTranslation());
                swept.m_centerOfMassLocal.setRotatedInverseDir(local.getRotation(), offset);
            }
            m_body.setShape(shape->getChildShape(), 0);
            m_body.setMotionState(&m_motion);
        }
        zvMotionState m_motion;
        zvpCdBody m_body;
    };

    // Looks up by the child's shape type, so the child must already have had its shape set; the
    // transform type of the original body plays no part.
    const zvpCollisionDispatcher::AgentFuncs& childFuncs(const zvpCollisionInput& input, const zvpCdBody& child,
                                                         const zvpCdBody& bodyB)
    {
        return input.m_dispatcher->getAgent2Funcs(child.getShape()->getType(), bodyB.getShape()->getType(), false);
    }
} // namespace

zvpTransformAgent::zvpTransformAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr)
    : zvpCollisionAgent(mgr)
{
    // This child body lasts only until the constructor returns, which is why every later call that
    // takes bodies builds a new one.
    const MovingChild child(bodyA, false);
    // The child agent gets the same contact manager, so its contact points go there directly,
    // without translation by this agent.
    m_childAgent = input.m_dispatcher->getNewCollisionAgent(child.m_body, bodyB, input, mgr);
}

zvpCollisionAgent* zvpTransformAgent::create(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                             const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    if (!checkMotionState(bodyA))
        return zvpNullAgent::getNullAgent();
    return zvpNewAgent<zvpTransformAgent>(bodyA, bodyB, input, mgr);
}

zvpCollisionAgent* zvpTransformAgent::createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                    const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    // Here body B holds the transform shape, so its motion state is the one that matters.
    if (!checkMotionState(bodyB))
        return zvpNullAgent::getNullAgent();
    return zvpNewAgent<zvpSymmetricAgent<zvpTransformAgent>>(bodyB, bodyA, input, mgr);
}

void zvpTransformAgent::getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                        zvpCdBodyPairCollector& collector)
{
    const PlacedChild child(bodyA);
    m_childAgent->getPenetrations(child.m_body, bodyB, input, collector);
}

void zvpTransformAgent::getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                         zvpCdPointCollector& collector)
{
    const PlacedChild child(bodyA);
    m_childAgent->getClosestPoints(child.m_body, bodyB, input, collector);
}

void zvpTransformAgent::linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                   const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                   zvpCdPointCollector* startCollector)
{
    // The cast input is passed on unchanged: the child is fixed to the body, so a translation of
    // the body moves both along the same path.
    const PlacedChild child(bodyA);
    m_childAgent->linearCast(child.m_body, bodyB, input, castCollector, startCollector);
}

void zvpTransformAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                         const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output)
{
    // An agent may be created without a contact manager and still answer queries, but it cannot
    // process collisions; the output is then left untouched.
    if (!m_contactMgr)
    {
        ZV_ASSERT(0x1792C490, false,
                  "No contact manager defined: You probably called processCollision on an Agent which is created "
                  "without a valid zvpContactMgr (e.g. like zvpShapePhantom)");
        return;
    }
    // The body is supplied anew with each call, so the check made at creation does not cover it.
    // Returning before the timer starts also keeps the timer's begin and end paired.
    if (!checkMotionState(bodyA))
        return;
    ZV_TIMER_BEGIN("TtTransform");
    // The swept data is converted too, so that the child agent sees the motion of the child over
    // the step and not that of the parent body.
    const MovingChild child(bodyA, true);
    m_childAgent->processCollision(child.m_body, bodyB, input, output);
    ZV_TIMER_END();
}

void zvpTransformAgent::cleanup(zvpConstraintOwner* constraintOwner)
{
    // The child goes first, because the pointer to it is lost once this agent's own reference is
    // dropped.
    m_childAgent->cleanup(constraintOwner);
    removeReference();
}

void zvpTransformAgent::updateShapeCollectionFilter(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                    const zvpCollisionInput& input, zvpConstraintOwner* constraintOwner)
{
    const PlacedChild child(bodyA);
    m_childAgent->updateShapeCollectionFilter(child.m_body, bodyB, input, constraintOwner);
}

void zvpTransformAgent::invalidateTim(const zvpCollisionInput& input)
{
    m_childAgent->invalidateTim(input);
}

void zvpTransformAgent::warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput& input)
{
    m_childAgent->warpTime(oldTime, newTime, input);
}

void zvpTransformAgent::removePoint(zvUint16 id)
{
    // Contact ids need no mapping, since the child agent works with the same contact manager.
    m_childAgent->removePoint(id);
}

void zvpTransformAgent::commitPotential(zvUint16 id)
{
    m_childAgent->commitPotential(id);
}

void zvpTransformAgent::createZombie(zvUint16 id)
{
    m_childAgent->createZombie(id);
}

void zvpTransformAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpCollisionInput& input, zvpCdBodyPairCollector& collector)
{
    const PlacedChild child(bodyA);
    // No agent exists on this path, so the input must carry a dispatcher from which to fetch the
    // child's function.
    childFuncs(input, child.m_body, bodyB).m_getPenetrationsFunc(child.m_body, bodyB, input, collector);
}

void zvpTransformAgent::queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                           const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    const PlacedChild child(bodyA);
    childFuncs(input, child.m_body, bodyB).m_getClosestPointsFunc(child.m_body, bodyB, input, collector);
}

void zvpTransformAgent::queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                        const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                        zvpCdPointCollector* startCollector)
{
    const PlacedChild child(bodyA);
    childFuncs(input, child.m_body, bodyB).m_linearCastFunc(child.m_body, bodyB, input, castCollector, startCollector);
}

void zvpTransformAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    // The flipped creator serves pairs with the transform shape on side B; the three queries are
    // written for side A only.
    zvpRegisterAgentBothWays<create, createFlipped, queryPenetrations, queryClosestPoints, queryLinearCast>(
        dispatcher, zvcdShapeType::TRANSFORM, zvcdShapeType::ALL_SHAPE_TYPES);
}
