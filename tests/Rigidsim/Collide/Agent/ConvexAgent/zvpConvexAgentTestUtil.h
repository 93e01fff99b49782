#pragma once

// Collectors and pair set-ups shared by the closed-form agent tests.

#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/zvpAgentTestUtil.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPoint.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>

#include <vector>

namespace zvTest
{
    /// The right triangle (0, 0, 0), (size, 0, 0), (0, size, 0) with the given welding.
    inline zvpTriangleShape makeTriangle(zvReal size, zvUint16 weldingInfo = 0,
                                         zvpWeldingUtility::WeldingType type = zvpWeldingUtility::WELDING_TYPE_NONE)
    {
        zvpTriangleShape t(0.0f, weldingInfo, type);
        t.m_vertexA.set(0, 0, 0);
        t.m_vertexB.set(size, 0, 0);
        t.m_vertexC.set(0, size, 0);
        return t;
    }

    /// Keeps every reported point.
    class AllPointsCollector : public zvpCdPointCollector
    {
    public:
        void addCdPoint(const zvpCdPoint& point) override { m_points.push_back(point); }
        std::vector<zvpCdPoint> m_points;
    };

    /// Counts the reported pairs.
    class PairCounter : public zvpCdBodyPairCollector
    {
    public:
        void addCdBodyPair(const zvpCdBody&, const zvpCdBody&) override { ++m_count; }
        int m_count = 0;
    };

    /// A pair of bodies over a dispatcher with every agent, and the calls the tests make on it.
    struct AgentPair : AgentDispatcher
    {
        AgentPair(const zvpShape* a, const zvpShape* b) : m_a(a), m_b(b) {}

        void place(const zvVector4f& posA, const zvVector4f& posB,
                   const zvQuaternionf& rotB = zvQuaternionf::getIdentity())
        {
            m_a.place(posA);
            m_b.place(posB);
            m_b.m_motion.initMotionState(posB, rotB);
        }
        zvpCollisionAgent* create(zvpContactMgr* mgr)
        {
            return m_dispatcher->getNewCollisionAgent(m_a, m_b, m_input, mgr);
        }
        const zvpCollisionDispatcher::AgentFuncs& funcs() const
        {
            return m_dispatcher->getAgent2Funcs(m_a.m_collidable.getShape()->getType(),
                                                m_b.m_collidable.getShape()->getType(), false);
        }
        /// The agentless closest points of the pair.
        std::vector<zvpCdPoint> query()
        {
            AllPointsCollector c;
            funcs().m_getClosestPointsFunc(m_a, m_b, m_input, c);
            return c.m_points;
        }
        int queryPenetrations()
        {
            PairCounter c;
            funcs().m_getPenetrationsFunc(m_a, m_b, m_input, c);
            return c.m_count;
        }
        std::vector<zvpCdPoint> closestPoints(zvpCollisionAgent* agent)
        {
            AllPointsCollector c;
            agent->getClosestPoints(m_a, m_b, m_input, c);
            return c.m_points;
        }
        /// One step; the points written.
        int step(zvpCollisionAgent* agent)
        {
            m_output->reset();
            agent->processCollision(m_a, m_b, m_input, *m_output);
            return m_output->getNumContactPoints();
        }

        MovingBody m_a, m_b;
    };
} // namespace zvTest
