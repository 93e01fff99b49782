#pragma once

// What the agent tests share: a contact manager that records its calls,
// bodies that sweep between two positions, and a dispatcher holding every
// registered agent with a step input over it.

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace zvTest
{
    /// Hands out ids 0, 1, 2, ... and checks that every removed id was live.
    class RecordingContactMgr : public zvpContactMgr
    {
    public:
        RecordingContactMgr() : zvpContactMgr(TYPE_NULL_CONTACT_MGR) { setNotOwned(); }
        zvUint16 addContactPoint(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&,
                                 zvpProcessCollisionOutput&, const zvpGskCache*, zvContactPoint&) override
        {
            ++m_adds;
            if (m_refuse)
                return ZV_INVALID_CONTACT_POINT;
            m_live.insert(m_nextId);
            return m_nextId++;
        }
        void reserveContactPoints(zvResult& r, int n) override
        {
            m_reserved += n;
            r = ZV_SUCCESS;
        }
        void removeContactPoint(zvUint16 id, zvpConstraintOwner*) override
        {
            EXPECT_EQ(1u, m_live.erase(id)) << "id " << id << " removed twice or never added";
        }
        void processContact(const zvpCollidable&, const zvpCollidable&, const zvpProcessCollisionInput&,
                            zvpProcessCollisionData&) override
        {
        }
        int addToi(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&, zvpProcessCollisionOutput&,
                   zvReal, zvContactPoint&, const zvpGskCache&, zvReal&, zvpContactPointProperties&) override
        {
            ++m_tois; // and refused
            return 1;
        }
        void removeToi(zvpConstraintOwner*, zvpContactPointProperties&) override {}

        std::set<zvUint16> m_live;
        zvUint16 m_nextId = 0;
        int m_adds = 0;
        int m_reserved = 0;
        int m_tois = 0;
        bool m_refuse = false;
    };

    /// A root body over a motion state that moves from one position to another within a step.
    struct MovingBody
    {
        explicit MovingBody(const zvpShape* shape, const zvVector4f& position = zvVector4f(0, 0, 0))
            : m_collidable(shape, &m_spare)
        {
            m_spare.setIdentity();
            place(position);
            m_collidable.setMotionState(&m_motion);
        }
        void place(const zvVector4f& position) { sweep(position, position, 0.0f); }
        /// Centre of mass from `from` at time t0 to `to` one time unit later; the transform is at `to`.
        void sweep(const zvVector4f& from, const zvVector4f& to, zvReal t0)
        {
            m_motion.initMotionState(to, zvQuaternionf::getIdentity());
            m_motion.m_sweptTransform.m_centerOfMass0.setXYZ_W(from, zvSimdReal(t0));
            m_motion.m_sweptTransform.m_centerOfMass1.setXYZ_W(to, zvSimdReal(1.0f));
            m_motion.m_deltaAngle.setZero();
            m_motion.m_objectRadius = 0.0f;
        }
        operator const zvpCdBody&() const { return m_collidable; }

        zvTransformf m_spare;
        zvMotionState m_motion;
        zvpCollidable m_collidable;
    };

    /// A dispatcher with every registered agent, and a step input over it.
    struct AgentDispatcher
    {
        AgentDispatcher() : m_dispatcher(new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL))
        {
            zvpAgentRegisterUtil::registerAllAgents(m_dispatcher);
            m_dispatcher->initCollisionQualityInfo(zvpCollisionDispatcher::InitCollisionQualityInfo());
            m_input.m_dispatcher = m_dispatcher;
            m_input.m_tolerance = 0.1f;
            m_input.m_stepInfo = zvStepInfo(0.0f, 1.0f);
            m_input.m_collisionQualityInfo =
                m_dispatcher->getCollisionQualityInfo(zvpCollisionDispatcher::COLLISION_QUALITY_PSI);
        }
        ~AgentDispatcher()
        {
            // One-to-n passes leave a recycled sector here.
            if (m_input.m_spareAgentSector)
                zvMemoryRouter::getInstance().heap().freeBlock(m_input.m_spareAgentSector,
                                                               int(sizeof(zvpAgent1nSector)));
            m_dispatcher->removeReference();
        }

        zvpCollisionDispatcher* m_dispatcher;
        zvpProcessCollisionInput m_input;
        RecordingContactMgr m_mgr;
        /// Large: keep it off the stack.
        std::unique_ptr<zvpProcessCollisionOutput> m_output = std::make_unique<zvpProcessCollisionOutput>();
    };
} // namespace zvTest
