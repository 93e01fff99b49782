/*
 * Handles a multi-sphere body as a set of plain spheres, handing each one to the collision code
 * for a sphere against body B's shape. An agent creates its children through the dispatcher at
 * construction and runs them on every later call, while the static queries look up the sphere
 * functions and need no agent. Both routes go through SphereChild, which re-poses one temporary
 * body for each sphere, so a placed body holds only until the next placement. Stepping and
 * construction need a full motion state on the multi-sphere body; the queries need just its
 * transform.
 */
#include <Rigidsim/Collide/Agent/Deprecated/MultiSphere/zvpMultiSphereAgent.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricQueries.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>

namespace
{
    const zvpMultiSphereShape& shapeOf(const zvpCdBody& body)
    {
        return *static_cast<const zvpMultiSphereShape*>(body.getShape());
    }

    // A motion state pointer with its lowest bit set marks a body that has only a transform. The
    // result is returned as well as asserted, so callers can back out before anything casts the
    // pointer and reads swept data through it.
    bool hasMotionState(const zvpCdBody& body)
    {
        const zvUlong motion = reinterpret_cast<zvUlong>(body.getMotionState());
        ZV_ASSERT(0x733AAE9E, motion != 0 && !(motion & 1), "This cdbody has only a transform, not a motionstate");
        return motion != 0 && !(motion & 1);
    }

    /// The level of one sphere below body A: a sphere shape on the stack, re-posed for every sphere. Moving a
    /// whole motion state (the per-step collision and the children's construction) shifts its translation and
    /// both swept centres; the queries pose a plain transform.
    class SphereChild
    {
    public:
        // Body A becomes the parent of the temporary body, which links each sphere to the
        // multi-sphere body it belongs to. With withMotion set the caller must have checked
        // hasMotionState first, because the pointer is cast and copied here.
        SphereChild(const zvpCdBody& bodyA, bool withMotion)
            : m_bodyA(bodyA), m_shape(shapeOf(bodyA)), m_sphere(0.0f), m_body(&bodyA), m_withMotion(withMotion)
        {
            // The sphere is a member of a stack object, so reference counting must not try to free
            // it.
            m_sphere.setNotOwned();
            if (withMotion)
            {
                m_motion = *static_cast<const zvMotionState*>(bodyA.getMotionState());
                m_body.setMotionState(&m_motion);
            }
            else
            {
                m_transform = bodyA.getTransform();
                m_body.setTransform(&m_transform);
            }
        }

        // Returns the same body on every call, so the result must be used before the next sphere
        // is placed. For example, with A at (10,0,0) turned 90 degrees about z, a sphere centred
        // at (1,0,0) gives the offset (0,1,0) and is placed at (10,1,0). Rotation is left as
        // copied, since the spheres differ only in position and radius.
        const zvpCdBody& place(int k)
        {
            const zvVector4f& sphere = m_shape.getSpheres()[k];
            m_sphere.setRadius(sphere.getW().getReal());
            const zvTransformf& t = m_bodyA.getTransform();
            zvVector4f offset;
            offset.setRotatedDir(t.getRotation(), sphere);
            if (m_withMotion)
            {
                // Reads from body A's own motion state and not from the copy, so offsets do not
                // add up from one sphere to the next.
                const zvSweptTransformf& from =
                    static_cast<const zvMotionState*>(m_bodyA.getMotionState())->m_sweptTransform;
                zvSweptTransformf& to = m_motion.m_sweptTransform;
                m_motion.m_transform.getTranslation().setAdd(t.getTranslation(), offset);
                // The w words (start time, inverse delta time) stay.
                to.m_centerOfMass0.setAdd(from.m_centerOfMass0, offset);
                to.m_centerOfMass0.setW(from.m_centerOfMass0);
                to.m_centerOfMass1.setAdd(from.m_centerOfMass1, offset);
                to.m_centerOfMass1.setW(from.m_centerOfMass1);
            }
            else
                m_transform.getTranslation().setAdd(t.getTranslation(), offset);
            // The shape is set again for each sphere because the key, the sphere's index, goes
            // with it.
            m_body.setShape(&m_sphere, zvpShapeKey(k));
            return m_body;
        }

    private:
        const zvpCdBody& m_bodyA;
        const zvpMultiSphereShape& m_shape;
        zvpSphereShape m_sphere;
        zvMotionState m_motion;
        zvTransformf m_transform;
        zvpCdBody m_body;
        bool m_withMotion;
    };

    const zvpCollisionDispatcher::AgentFuncs& sphereFuncs(const zvpCollisionInput& input, const zvpCdBody& bodyB)
    {
        return input.m_dispatcher->getAgent2Funcs(zvcdShapeType::SPHERE, bodyB.getShape()->getType(), false);
    }
} // namespace

// The unsigned comparison catches both ends in one test, since a negative count turns into a very
// large number. A count of 9 is clamped to 8 and -1 to 0, which keeps callers' loops within the
// sphere array.
int zvpMultiSphereAgent::numSpheresOf(const zvpMultiSphereShape& shape)
{
    const int n = shape.getNumSpheres();
    if (unsigned(n) > unsigned(zvpMultiSphereShape::MAX_SPHERES))
    {
        ZV_WARN(0x2CADB41F, "The multi-sphere shape's sphere count lies outside 0..8; it is clamped");
        return zvClamp(n, 0, int(zvpMultiSphereShape::MAX_SPHERES));
    }
    return n;
}

// Body A must have a full motion state, which create and createFlipped check beforehand. Children
// are added in sphere order, so the key of entry k is k.
zvpMultiSphereAgent::zvpMultiSphereAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                         zvpContactMgr* mgr)
    : zvpCollisionAgent(mgr)
{
    const int n = numSpheresOf(shapeOf(bodyA));
    // The array has room for 4 entries in place. Five spheres reserve 8, and the reservation must
    // come before the loop because pushBackUnchecked does not grow the array.
    if (n > m_agents.getCapacity())
        m_agents.reserveExactly(zvMax2(n, 8));
    SphereChild child(bodyA, true);
    for (int k = 0; k < n; ++k)
    {
        KeyAgentPair pair;
        pair.m_key = zvpShapeKey(k);
        pair.m_agent = input.m_dispatcher->getNewCollisionAgent(child.place(k), bodyB, input, mgr);
        m_agents.pushBackUnchecked(pair);
    }
}

// The shared null agent stands in when the motion state is missing, so the caller still gets an
// agent it can call.
zvpCollisionAgent* zvpMultiSphereAgent::create(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                               const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    if (!hasMotionState(bodyA))
        return zvpNullAgent::getNullAgent();
    return zvpNewAgent<zvpMultiSphereAgent>(bodyA, bodyB, input, mgr);
}

zvpCollisionAgent* zvpMultiSphereAgent::createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                      const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    if (!hasMotionState(bodyB))
        return zvpNullAgent::getNullAgent();
    // The bodies are swapped so that the wrapped agent sees the multi-sphere as its body A; the
    // symmetric wrapper deals with the reversed order on later calls.
    return zvpNewAgent<zvpSymmetricAgent<zvpMultiSphereAgent>>(bodyB, bodyA, input, mgr);
}

void zvpMultiSphereAgent::getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpCollisionInput& input, zvpCdBodyPairCollector& collector)
{
    // A transform is enough for the queries, so they also work on bodies without a motion state.
    SphereChild child(bodyA, false);
    for (const KeyAgentPair& pair : m_agents)
    {
        pair.m_agent->getPenetrations(child.place(int(pair.m_key)), bodyB, input, collector);
        if (collector.m_earlyOut)
            return;
    }
}

void zvpMultiSphereAgent::getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                           const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    SphereChild child(bodyA, false);
    for (const KeyAgentPair& pair : m_agents)
        pair.m_agent->getClosestPoints(child.place(int(pair.m_key)), bodyB, input, collector);
}

void zvpMultiSphereAgent::linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                     const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                     zvpCdPointCollector* startCollector)
{
    SphereChild child(bodyA, false);
    for (int i = m_agents.getSize() - 1; i >= 0; --i)
        m_agents[i].m_agent->linearCast(child.place(int(m_agents[i].m_key)), bodyB, input, castCollector,
                                        startCollector);
}

// All children append to the same output, so the contact points of all spheres end up in one list.
// The motion state is checked again because this call may be given a different body from the one
// at construction.
void zvpMultiSphereAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                           const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output)
{
    if (!m_contactMgr)
    {
        ZV_ASSERT(0x2CADB41E, false,
                  "No contact manager defined: You probably called processCollision on an Agent which is created "
                  "without a valid zvpContactMgr (e.g. like zvpShapePhantom)");
        return;
    }
    if (!hasMotionState(bodyA))
        return;
    SphereChild child(bodyA, true);
    for (const KeyAgentPair& pair : m_agents)
        pair.m_agent->processCollision(child.place(int(pair.m_key)), bodyB, input, output);
}

// Each child is cleaned up through its own cleanup, which lets go of its contact points. The
// reference is dropped last, as that may destroy this agent and the array being walked.
void zvpMultiSphereAgent::cleanup(zvpConstraintOwner* constraintOwner)
{
    for (const KeyAgentPair& pair : m_agents)
        pair.m_agent->cleanup(constraintOwner);
    removeReference();
}

void zvpMultiSphereAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpCdBodyPairCollector& collector)
{
    // One lookup serves the whole loop, because each child is a sphere and body B's shape stays
    // the same.
    const zvpCollisionDispatcher::GetPenetrationsFunc query = sphereFuncs(input, bodyB).m_getPenetrationsFunc;
    SphereChild child(bodyA, false);
    const int n = numSpheresOf(shapeOf(bodyA));
    for (int k = 0; k < n && !collector.m_earlyOut; ++k)
        query(child.place(k), bodyB, input, collector);
}

void zvpMultiSphereAgent::queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                             const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    const zvpCollisionDispatcher::GetClosestPointsFunc query = sphereFuncs(input, bodyB).m_getClosestPointsFunc;
    SphereChild child(bodyA, false);
    const int n = numSpheresOf(shapeOf(bodyA));
    for (int k = 0; k < n; ++k)
        query(child.place(k), bodyB, input, collector);
}

void zvpMultiSphereAgent::queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                          zvpCdPointCollector* startCollector)
{
    const zvpCollisionDispatcher::LinearCastFunc cast = sphereFuncs(input, bodyB).m_linearCastFunc;
    SphereChild child(bodyA, false);
    const int n = numSpheresOf(shapeOf(bodyA));
    for (int k = 0; k < n; ++k)
        cast(child.place(k), bodyB, input, castCollector, startCollector);
}

void zvpMultiSphereAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    // Multi-spheres are paired with all shape types. The queries are written once, for the
    // multi-sphere as body A, while creation has a version of its own for each order.
    zvpRegisterAgentBothWays<create, createFlipped, queryPenetrations, queryClosestPoints, queryLinearCast>(
        dispatcher, zvcdShapeType::MULTI_SPHERE, zvcdShapeType::ALL_SHAPE_TYPES);
}
