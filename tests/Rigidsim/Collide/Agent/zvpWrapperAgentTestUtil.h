#pragma once

// What the wrapper-agent tests share: a collector that notes which child
// level each point came from while that level still lives, and a contact
// manager that keeps the first motion state it was handed for body A, and
// the height-field registration hook set for a scope.

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/HeightFieldAgent/zvpHeightFieldAgent.h>
#include <Rigidsim/Collide/Agent/zvpAgentTestUtil.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPoint.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>

#include <vector>

namespace zvTest
{
    /// Sets the process-wide height-field hook for its life (null: the component is not asked for).
    struct HeightFieldHook
    {
        explicit HeightFieldHook(bool requested) : m_saved(zvpAgentRegisterUtil::s_registerHeightFieldAgentsFunc)
        {
            zvpAgentRegisterUtil::s_registerHeightFieldAgentsFunc = ZV_NULL;
            if (requested)
                zvpHeightFieldAgent_registerComponent().request();
        }
        ~HeightFieldHook() { zvpAgentRegisterUtil::s_registerHeightFieldAgentsFunc = m_saved; }
        zvpAgentRegisterUtil::RegisterAgentsFunc m_saved;
    };

    struct LevelPoint
    {
        zvContactPoint m_contact;
        zvpShapeKey m_keyA;
        const zvpCdBody* m_parentA;
    };

    /// Every point with body A's key and parent; lowers its early-out distance to the nearest point when asked.
    class LevelCollector : public zvpCdPointCollector
    {
    public:
        void addCdPoint(const zvpCdPoint& point) override
        {
            m_points.push_back({point.m_contact, point.m_cdBodyA->getShapeKey(), point.m_cdBodyA->getParent()});
            if (m_earlyOut)
                m_earlyOutDistance = zvMin2(m_earlyOutDistance, point.m_contact.getDistance());
        }
        std::vector<LevelPoint> m_points;
        bool m_earlyOut = false;
    };

    /// Keeps body A's motion state of the first point added.
    class MotionRecordingContactMgr : public RecordingContactMgr
    {
    public:
        zvUint16 addContactPoint(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput& input,
                                 zvpProcessCollisionOutput& output, const zvpGskCache* cache,
                                 zvContactPoint& point) override
        {
            if (!m_seen && !(reinterpret_cast<zvUlong>(a.getMotionState()) & 1))
            {
                m_motionA = *static_cast<const zvMotionState*>(a.getMotionState());
                m_keyA = a.getShapeKey();
                m_parentA = a.getParent();
                m_seen = true;
            }
            return RecordingContactMgr::addContactPoint(a, b, input, output, cache, point);
        }
        zvMotionState m_motionA;
        zvpShapeKey m_keyA = 0;
        const zvpCdBody* m_parentA = ZV_NULL;
        bool m_seen = false;
    };

    inline ::testing::AssertionResult samePoint(const zvContactPoint& a, const zvContactPoint& b, zvReal tol = 1e-5f)
    {
        zvVector4f dp, dn;
        dp.setSub(a.getPosition(), b.getPosition());
        dn.setSub(a.getSeparatingNormal(), b.getSeparatingNormal());
        if (dp.length<3>().getReal() <= tol && dn.length<4>().getReal() <= tol)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "points differ by " << dp.length<3>().getReal() << " / " << dn.length<4>().getReal();
    }
} // namespace zvTest
