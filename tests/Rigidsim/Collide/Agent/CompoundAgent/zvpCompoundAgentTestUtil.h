#pragma once

// What the compound agent tests share: an agent2 child that logs the keys it
// is created, run and cleaned up with, a tree over any container that finds
// its leaves by testing every child's box and counts its queries, a
// container with keys of one's choosing, and a filter refusing chosen keys.

#include <Rigidsim/Collide/Agent3/zvpMidphaseAgentTestUtil.h>

#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>

#include <map>
#include <set>
#include <vector>

namespace zvTest
{
    /// Every call of the logging agent2 child, by the child's key.
    struct Agent2Log
    {
        std::vector<zvUint32> created, processed, cleaned;
        std::set<zvUint32> live;
    };
    inline Agent2Log g_agent2Log;

    /// The key of whichever body is a child.
    inline zvUint32 childKeyOf(const zvpCdBody& a, const zvpCdBody& b)
    {
        return a.getShapeKey() != ZV_INVALID_SHAPE_KEY ? a.getShapeKey() : b.getShapeKey();
    }

    class LoggingAgent : public zvpCollisionAgent
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(LoggingAgent);
        explicit LoggingAgent(zvUint32 key) : m_key(key)
        {
            g_agent2Log.created.push_back(key);
            EXPECT_TRUE(g_agent2Log.live.insert(key).second) << "two agents for key " << key;
        }
        void getPenetrations(const zvpCdBody& a, const zvpCdBody& b, const zvpCollisionInput& input,
                             zvpCdBodyPairCollector& collector) override;
        void getClosestPoints(const zvpCdBody& a, const zvpCdBody& b, const zvpCollisionInput& input,
                              zvpCdPointCollector& collector) override;
        void linearCast(const zvpCdBody& a, const zvpCdBody& b, const zvpLinearCastCollisionInput& input,
                        zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) override;
        void processCollision(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput&,
                              zvpProcessCollisionOutput&) override
        {
            EXPECT_EQ(m_key, childKeyOf(a, b));
            g_agent2Log.processed.push_back(m_key);
        }
        void cleanup(zvpConstraintOwner*) override
        {
            g_agent2Log.cleaned.push_back(m_key);
            EXPECT_EQ(1u, g_agent2Log.live.erase(m_key));
            removeReference();
        }
        static zvpCollisionAgent* create(const zvpCdBody& a, const zvpCdBody& b, const zvpCollisionInput&,
                                         zvpContactMgr*)
        {
            return zvpNewAgent<LoggingAgent>(childKeyOf(a, b));
        }
        zvUint32 m_key;
    };

    /// Counts of the agentless child functions and the order of their keys.
    struct QueryLog
    {
        std::vector<zvUint32> penetrations, closestPoints, casts;
        /// Penetration calls after which the collector's early out is set (0: never).
        int earlyOutAfter = 0;
        /// Fraction every cast reports for the key in castHits.
        std::map<zvUint32, zvReal> castHits;
    };
    inline QueryLog g_queryLog;

    inline void logPenetrations(const zvpCdBody& a, const zvpCdBody& b, const zvpCollisionInput&,
                                zvpCdBodyPairCollector& collector)
    {
        g_queryLog.penetrations.push_back(childKeyOf(a, b));
        if (int(g_queryLog.penetrations.size()) == g_queryLog.earlyOutAfter)
            collector.m_earlyOut = 1;
    }
    inline void logClosestPoints(const zvpCdBody& a, const zvpCdBody& b, const zvpCollisionInput&, zvpCdPointCollector&)
    {
        g_queryLog.closestPoints.push_back(childKeyOf(a, b));
    }
    inline void logCast(const zvpCdBody& a, const zvpCdBody& b, const zvpLinearCastCollisionInput&,
                        zvpCdPointCollector& castCollector, zvpCdPointCollector*)
    {
        const zvUint32 key = childKeyOf(a, b);
        g_queryLog.casts.push_back(key);
        auto hit = g_queryLog.castHits.find(key);
        if (hit != g_queryLog.castHits.end())
            castCollector.m_earlyOutDistance = zvMin2(castCollector.m_earlyOutDistance, hit->second);
    }

    inline void LoggingAgent::getPenetrations(const zvpCdBody& a, const zvpCdBody& b, const zvpCollisionInput& input,
                                              zvpCdBodyPairCollector& collector)
    {
        logPenetrations(a, b, input, collector);
    }
    inline void LoggingAgent::getClosestPoints(const zvpCdBody& a, const zvpCdBody& b, const zvpCollisionInput& input,
                                               zvpCdPointCollector& collector)
    {
        logClosestPoints(a, b, input, collector);
    }
    inline void LoggingAgent::linearCast(const zvpCdBody& a, const zvpCdBody& b,
                                         const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                         zvpCdPointCollector* startCollector)
    {
        logCast(a, b, input, castCollector, startCollector);
    }

    /// Registers the logging child and the logging queries for a sphere against the boxes of makeBoxList,
    /// both ways.
    inline void registerLoggingChildren(zvpCollisionDispatcher* dispatcher)
    {
        zvpCollisionDispatcher::AgentFuncs f;
        f.m_createFunc = LoggingAgent::create;
        f.m_getPenetrationsFunc = logPenetrations;
        f.m_getClosestPointsFunc = logClosestPoints;
        f.m_linearCastFunc = logCast;
        f.m_isPredictive = 1;
        dispatcher->registerCollisionAgent2(f, zvcdShapeType::SPHERE, zvcdShapeType::CONVEX_TRANSFORM);
        dispatcher->registerCollisionAgent2(f, zvcdShapeType::CONVEX_TRANSFORM, zvcdShapeType::SPHERE);
        g_agent2Log = Agent2Log();
        g_queryLog = QueryLog();
    }

    /// Registers the recording agent3 child of g_childLog for a sphere against the boxes of makeBoxList, or
    /// for the given pair.
    inline void registerRecordingAgent3Children(zvpCollisionDispatcher* dispatcher,
                                                zvpShapeType a = zvcdShapeType::SPHERE,
                                                zvpShapeType b = zvcdShapeType::CONVEX_TRANSFORM)
    {
        g_childLog = ChildLog();
        zvpCollisionDispatcher::Agent3Funcs f;
        f.m_createFunc = childCreate;
        f.m_destroyFunc = childDestroy;
        f.m_processFunc = childProcess;
        dispatcher->registerAgent3(f, a, b);
    }

    /// Refuses the keys in m_refused.
    class KeyFilter : public zvpNullCollisionFilter
    {
    public:
        using zvpNullCollisionFilter::isCollisionEnabled;
        bool isCollisionEnabled(const zvpCollisionInput&, const zvpCdBody&, const zvpCdBody&, const zvpShapeContainer&,
                                zvpShapeKey key) const override
        {
            ++m_calls;
            return m_refused.count(key) == 0;
        }
        std::set<zvUint32> m_refused;
        mutable int m_calls = 0;
    };

    /// A tree of the given type over a container, testing every child's box; counts its queries.
    class CountingTree : public zvpBvTreeShape
    {
    public:
        explicit CountingTree(const zvpShapeContainer* container,
                              zvcdShapeType::ShapeTypeEnum type = zvcdShapeType::BV_TREE)
            : zvpBvTreeShape(type), m_container(container)
        {
        }
        const zvpShapeContainer* getContainer() const override { return m_container; }
        void queryAabb(const zvAabb& aabb, zvArray<zvpShapeKey>& hits) const override
        {
            const zvUint32 n = count(aabb);
            zvpShapeKey* out = hits.expandBy(int(n));
            fill(aabb, out, int(n));
        }
        zvUint32 queryAabbImpl(const zvAabb& aabb, zvpShapeKey* hits, int maxNumKeys) const override
        {
            const zvUint32 n = count(aabb);
            fill(aabb, hits, maxNumKeys);
            return n;
        }
        void getAabb(const zvTransformf&, zvReal, zvAabb& out) const override
        {
            out.m_min.setAll(-1e3f);
            out.m_max.setAll(1e3f);
        }
        /// The keys whose child box overlaps aabb, in container order.
        std::vector<zvUint32> bruteForce(const zvAabb& aabb) const
        {
            std::vector<zvUint32> keys;
            forEachHit(aabb, [&](zvpShapeKey k) { keys.push_back(k); });
            return keys;
        }

        const zvpShapeContainer* m_container;
        mutable int m_numQueries = 0;
        mutable zvAabb m_lastQuery;

    private:
        template <typename F> void forEachHit(const zvAabb& aabb, F f) const
        {
            zvpShapeBufferStorage buffer;
            zvTransformf identity;
            identity.setIdentity();
            for (zvpShapeKey k = m_container->getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = m_container->getNextKey(k))
            {
                zvAabb box;
                m_container->getChildShape(k, buffer)->getAabb(identity, 0.0f, box);
                if (box.overlaps(aabb))
                    f(k);
            }
        }
        zvUint32 count(const zvAabb& aabb) const
        {
            ++m_numQueries;
            m_lastQuery = aabb;
            zvUint32 n = 0;
            forEachHit(aabb, [&](zvpShapeKey) { ++n; });
            return n;
        }
        void fill(const zvAabb& aabb, zvpShapeKey* out, int capacity) const
        {
            int i = 0;
            forEachHit(aabb,
                       [&](zvpShapeKey k)
                       {
                           if (i < capacity)
                               out[i++] = k;
                       });
        }
    };

    /// The children of another container under keys of one's choosing, enumerated in the given order.
    class KeyedContainer : public zvpShapeContainer
    {
    public:
        KeyedContainer(const zvpShapeContainer* inner, std::vector<zvUint32> keys) : m_inner(inner), m_keys(keys) {}
        zvpShapeKey getFirstKey() const override { return m_keys.empty() ? ZV_INVALID_SHAPE_KEY : m_keys[0]; }
        zvpShapeKey getNextKey(zvpShapeKey k) const override
        {
            for (size_t i = 0; i + 1 < m_keys.size(); ++i)
                if (m_keys[i] == k)
                    return m_keys[i + 1];
            return ZV_INVALID_SHAPE_KEY;
        }
        const zvpShape* getChildShape(zvpShapeKey k, zvpShapeBufferStorage& buffer) const override
        {
            for (size_t i = 0; i < m_keys.size(); ++i)
                if (m_keys[i] == k)
                    return m_inner->getChildShape(zvpShapeKey(i), buffer);
            return ZV_NULL;
        }
        const zvpShapeContainer* m_inner;
        std::vector<zvUint32> m_keys;
    };

    /// Collects the point count and the pairs.
    struct CountingPairCollector : zvpCdBodyPairCollector
    {
        void addCdBodyPair(const zvpCdBody&, const zvpCdBody&) override { ++m_pairs; }
        int m_pairs = 0;
    };
    struct CountingPointCollector : zvpCdPointCollector
    {
        void addCdPoint(const zvpCdPoint&) override { ++m_points; }
        int m_points = 0;
    };
} // namespace zvTest
