/*
 * Drives one agent directly through the dispatcher's function table, with no collision world
 * around it. The constructor picks the agent type for the two shapes; create() has to run before
 * process(), and cleanup() is the caller's job, as nothing in the struct calls it. Each call
 * rebuilds its input from the bodies' current motion, so a test moves a body between calls and the
 * agent sees the new pose. The entry, the agent data and m_normal carry over from step to step.
 */
#pragma once

// A pair of bodies and one agent entry in a buffer laid out as a separating-
// normal entry, with the agent3 the dispatcher chose for the pair's types.

#include <Rigidsim/Collide/Agent/zvpAgentTestUtil.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>

#include <cstring>

namespace zvTest
{
    struct Agent3Pair : AgentDispatcher
    {
        // Close to the lowest finite float, so an ordinary distance compares greater. It serves
        // both as the starting w of m_normal and as the predicted distance of a step that predicts
        // nothing.
        static constexpr zvReal NO_PREDICTION = -3.40282e38f;

        Agent3Pair(const zvpShape* a, const zvpShape* b, const zvVector4f& positionB, bool predictive = true)
            : m_a(a), m_b(b, positionB)
        {
            for (MovingBody* body : {&m_a, &m_b})
                body->m_collidable.setAllowedPenetrationDepth(0.05f);
            m_type = m_dispatcher->getAgent3Type(a->getType(), b->getType(), predictive);
            // The 0xCD fill means a field that is read before the agent writes it holds garbage,
            // not a convenient zero.
            std::memset(m_block, 0xCD, sizeof(m_block));
            m_normal.set(0, 0, 0, NO_PREDICTION);
        }
        const zvpCollisionDispatcher::Agent3Funcs& funcs() const { return m_dispatcher->getAgent3Funcs(m_type); }
        zvpAgentEntry* entry() { return reinterpret_cast<zvpAgentEntry*>(m_block); }
        zvpAgentData* data() { return reinterpret_cast<zvpAgentData*>(m_block + sizeof(zvpAgentNnMachineTimEntry)); }
        // Create and process return the end of the data they used, so the distance from data() is
        // the size in bytes, entry header excluded.
        int sizeOf(const zvpAgentData* end)
        {
            return int(reinterpret_cast<const zvUint8*>(end) - reinterpret_cast<const zvUint8*>(data()));
        }

        void fill(zvpAgent3ProcessInput& in) const
        {
            in.m_bodyA = &static_cast<const zvpCdBody&>(m_a);
            in.m_bodyB = &static_cast<const zvpCdBody&>(m_b);
            in.m_overrideBodyA = ZV_NULL;
            in.m_input = &m_input;
            in.m_contactMgr = const_cast<RecordingContactMgr*>(&m_mgr);
            in.m_aTb.setMulInverseMul(in.m_bodyA->getTransform(), in.m_bodyB->getTransform());
            in.m_distAtT1 = NO_PREDICTION;
            zvAgentNnMachine_CalcLinearMotionEstimate(*in.m_bodyA, *in.m_bodyB, m_input.m_stepInfo.m_deltaTime,
                                                      in.m_linearTimInfo);
        }
        /// Bytes of agent data after creation.
        int create()
        {
            zvpAgent3ProcessInput in;
            fill(in);
            return sizeOf(funcs().m_createFunc(in, entry(), data()));
        }
        /// One step on an emptied output; bytes of agent data after it.
        int process(zvReal predicted = NO_PREDICTION)
        {
            zvpAgent3ProcessInput in;
            fill(in);
            in.m_distAtT1 = predicted;
            m_output->reset();
            return sizeOf(funcs().m_processFunc(in, entry(), data(), &m_normal, *m_output));
        }
        void cleanup() { funcs().m_cleanupFunc(entry(), data(), &m_mgr, ZV_NULL); }
        int numPoints() const { return m_output->getNumContactPoints(); }
        // With no points the result is the huge start value, so an empty step reads as very far
        // apart, not as touching.
        zvReal minDistance() const
        {
            zvReal d = 3.40282e38f;
            for (int i = 0; i < numPoints(); ++i)
                d = zvMin2(d, m_output->m_contactPoints[i].m_contact.getDistance());
            return d;
        }

        MovingBody m_a, m_b;
        int m_type;
        alignas(16) zvUint8 m_block[zvpAgentNnTrack::NARROWPHASE_ENTRY_SIZE];
        zvVector4f m_normal;
    };
} // namespace zvTest
