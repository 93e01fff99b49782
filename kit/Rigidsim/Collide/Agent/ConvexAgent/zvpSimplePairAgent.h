#pragma once

// What the closed-form agents of simple convex pairs share: the kept contact
// point ids and their add/keep/remove protocol, cleanup, the create functions
// with their swapped forms, the agentless queries with their swapped forms and
// registration. T names the agent and provides its constructor, the queries
// queryPenetrations / queryClosestPoints and the shape types TYPE_A, TYPE_B.

#include <Rigidsim/Collide/Agent/Util/LinearCast/zvpIterativeLinearCastAgent.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>

#include <type_traits>

struct zvpFeatureOutput;

namespace zvpSimplePairAgentUtil
{
    /// The assert of processCollision on an agent created without a contact manager.
    void reportNoContactMgr(int assertId);
    /// The pair is apart for this slot: its kept point, if any, is removed.
    void removePoint(zvpContactMgr* mgr, zvUint16& id, zvpConstraintOwner* owner);
    /// Writes point into the output's first free slot, asking the manager for an id when none is
    /// kept; the slot is taken only when an id is held. A full output refuses (one report).
    void writePoint(zvpContactMgr* mgr, zvUint16& id, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                    const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output,
                    const zvContactPoint& point);
    /// The weld of a point against B's triangle at the given features: false when the triangle rejects
    /// the point; otherwise the point as the weld left it (normal replaced when it was modified).
    bool weldTrianglePoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvpFeatureOutput& features,
                           zvContactPoint& point);
    /// Reports a point with its unwelded normal to the collector.
    void reportPoint(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvContactPoint& point,
                     const zvVector4f& unweldedNormal, zvpCdPointCollector& collector);
} // namespace zvpSimplePairAgentUtil

template <typename T, int NUM_IDS> class zvpSimplePairAgent : public zvpIterativeLinearCastAgent
{
public:
    static constexpr int NUM_CONTACT_POINT_IDS = NUM_IDS;
    // The slot helper below overloads the agent's removal by id; both stay callable.
    using zvpIterativeLinearCastAgent::removePoint;

    explicit zvpSimplePairAgent(zvpContactMgr* mgr) : zvpIterativeLinearCastAgent(mgr)
    {
        for (zvUint16& id : m_contactPointId)
            id = ZV_INVALID_CONTACT_POINT;
    }

    void cleanup(zvpConstraintOwner* constraintOwner) override
    {
        for (zvUint16& id : m_contactPointId)
            zvpSimplePairAgentUtil::removePoint(m_contactMgr, id, constraintOwner);
        removeReference();
    }

    static zvpCollisionAgent* create(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr)
    {
        if constexpr (std::is_constructible_v<T, zvpContactMgr*>)
            return zvpNewAgent<T>(mgr);
        else
            return zvpNewAgent<T>(bodyA, bodyB, input, mgr);
    }
    /// The agent of the swapped pair, answering for (A, B) through zvpSymmetricAgentLinearCast.
    static zvpCollisionAgent* createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpContactMgr* mgr)
    {
        using Flipped = zvpSymmetricAgentLinearCast<T>;
        if constexpr (std::is_constructible_v<T, zvpContactMgr*>)
            return zvpNewAgent<Flipped>(mgr);
        else
            return zvpNewAgent<Flipped>(bodyB, bodyA, input, mgr);
    }
    static void queryPenetrationsFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                         zvpCdBodyPairCollector& collector)
    {
        zvpSymmetricAgentFlipBodyCollector flip(collector);
        T::queryPenetrations(bodyB, bodyA, input, flip);
    }
    static void queryClosestPointsFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpCollisionInput& input, zvpCdPointCollector& collector)
    {
        zvpSymmetricAgentFlipCollector flip(collector);
        T::queryClosestPoints(bodyB, bodyA, input, flip);
    }
    static void queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                zvpCdPointCollector* startCollector)
    {
        staticLinearCast(bodyA, bodyB, input, castCollector, startCollector);
    }
    static void queryLinearCastFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                       const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                       zvpCdPointCollector* startCollector)
    {
        zvpSymmetricAgentFlip::linearCastSwapped(staticLinearCast, bodyA, bodyB, input, castCollector, startCollector);
    }

    /// Enters the records, the swapped one first; the agent3 cells get the bridge.
    static void registerAgent(zvpCollisionDispatcher* dispatcher)
    {
        registerRecords(dispatcher, &zvpCollisionDispatcher::registerCollisionAgent);
    }
    /// The same records in the agent2 tables only.
    static void registerAgent2Only(zvpCollisionDispatcher* dispatcher)
    {
        registerRecords(dispatcher, &zvpCollisionDispatcher::registerCollisionAgent2);
    }

    zvUint16 m_contactPointId[NUM_IDS];

protected:
    /// False, with the report, when there is no manager to hand points to.
    ZV_FORCE_INLINE bool checkContactMgr() const
    {
        if (ZV_UNLIKELY(!m_contactMgr))
        {
            zvpSimplePairAgentUtil::reportNoContactMgr(T::NO_CONTACT_MGR_ID);
            return false;
        }
        return true;
    }
    ZV_FORCE_INLINE void removePoint(int slot, const zvpProcessCollisionOutput& output)
    {
        zvpSimplePairAgentUtil::removePoint(m_contactMgr, m_contactPointId[slot], output.m_constraintOwner);
    }
    ZV_FORCE_INLINE void writePoint(int slot, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                    const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output,
                                    const zvContactPoint& point)
    {
        zvpSimplePairAgentUtil::writePoint(m_contactMgr, m_contactPointId[slot], bodyA, bodyB, input, output, point);
    }

private:
    using RegisterFunc = void (zvpCollisionDispatcher::*)(const zvpCollisionDispatcher::AgentFuncs&, zvpShapeType,
                                                          zvpShapeType);
    static void registerRecords(zvpCollisionDispatcher* dispatcher, RegisterFunc func)
    {
        zvpCollisionDispatcher::AgentFuncs f;
        if constexpr (T::TYPE_A != T::TYPE_B)
        {
            f.m_createFunc = createFlipped;
            f.m_getPenetrationsFunc = queryPenetrationsFlipped;
            f.m_getClosestPointsFunc = queryClosestPointsFlipped;
            f.m_linearCastFunc = queryLinearCastFlipped;
            f.m_isFlipped = 1;
            (dispatcher->*func)(f, T::TYPE_B, T::TYPE_A);
        }
        f.m_createFunc = create;
        f.m_getPenetrationsFunc = T::queryPenetrations;
        f.m_getClosestPointsFunc = T::queryClosestPoints;
        f.m_linearCastFunc = queryLinearCast;
        f.m_isFlipped = 0;
        (dispatcher->*func)(f, T::TYPE_A, T::TYPE_B);
    }
};

/// Agents without state of their own besides the ids: their queries are the agentless ones.
template <typename T, int NUM_IDS> class zvpStatelessPairAgent : public zvpSimplePairAgent<T, NUM_IDS>
{
public:
    using zvpSimplePairAgent<T, NUM_IDS>::zvpSimplePairAgent;

    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override
    {
        T::queryPenetrations(bodyA, bodyB, input, collector);
    }
    void getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                          zvpCdPointCollector& collector) override
    {
        T::queryClosestPoints(bodyA, bodyB, input, collector);
    }
};

/// The agents of one point computed by T::getClosestPoint(bodyA, bodyB, input, point), which is
/// non-zero when the point lies within the tolerance; T::TIMER labels their timer.
template <typename T> class zvpSinglePointAgent : public zvpStatelessPairAgent<T, 1>
{
public:
    using zvpStatelessPairAgent<T, 1>::zvpStatelessPairAgent;

    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override
    {
        if (!this->checkContactMgr())
            return;
        ZV_TIMER_BEGIN(T::TIMER);
        zvContactPoint point;
        if (T::getClosestPoint(bodyA, bodyB, input, point))
            this->writePoint(0, bodyA, bodyB, input, output, point);
        else
            this->removePoint(0, output);
        ZV_TIMER_END();
    }

    static void queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                   zvpCdPointCollector& collector)
    {
        ZV_TIMER_BEGIN(T::TIMER);
        zvContactPoint point;
        if (T::getClosestPoint(bodyA, bodyB, input, point))
            zvpSimplePairAgentUtil::reportPoint(bodyA, bodyB, point, point.m_separatingNormal, collector);
        ZV_TIMER_END();
    }
};
