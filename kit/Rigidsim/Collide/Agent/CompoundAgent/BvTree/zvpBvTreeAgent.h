#pragma once

// The agent of any body A against a bounding-volume tree body B: one child
// agent per leaf whose box meets A's box, kept sorted by key. The tree is
// queried only when A's box leaves the enlarged box of the last query.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Query/zvpAabbCastCollector.h>

class zvpBvTreeAgent : public zvpCollisionAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBvTreeAgent);

    struct zvpBvAgentEntryInfo
    {
        zvpShapeKey m_key;
        /// Owned; the shared null agent for a leaf the filter refused.
        zvpCollisionAgent* m_collisionAgent;
    };

    /// Runs the linear cast of body A against every leaf a tree's box cast reports.
    class LinearCastAabbCastCollector : public zvpAabbCastCollector
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(LinearCastAabbCastCollector);

        LinearCastAabbCastCollector(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                    const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                    zvpCdPointCollector* startCollector)
            : m_bodyA(&bodyA), m_bodyB(&bodyB), m_input(&input), m_castCollector(&castCollector),
              m_startCollector(startCollector)
        {
        }
        /// Casts only what the input's filter admits; without a filter nothing.
        void addLeaf(zvpShapeKey key) override;

        const zvpCdBody* m_bodyA;
        const zvpCdBody* m_bodyB;
        const zvpLinearCastCollisionInput* m_input;
        zvpCdPointCollector* m_castCollector;
        zvpCdPointCollector* m_startCollector;
    };

    explicit zvpBvTreeAgent(zvpContactMgr* mgr);

    // The three queries run the agentless ones afresh, not over the children.
    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override;
    void getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                          zvpCdPointCollector& collector) override;
    void linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                    zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) override;
    /// Without a contact manager nothing could own the points: reports and writes nothing.
    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override;
    void cleanup(zvpConstraintOwner* constraintOwner) override;
    /// Keys and order stay; refused leaves get the null agent, admitted null-agent leaves a real one.
    void updateShapeCollectionFilter(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpConstraintOwner* constraintOwner) override;
    void invalidateTim(const zvpCollisionInput& input) override;
    void warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput& input) override;

    /// The box, cache test, query and merge of a step, without running the children.
    void prepareCollisionPartners(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                                  zvpConstraintOwner* constraintOwner);

    /// True when A's step box stayed inside cachedAabb (nothing queried); otherwise appends the keys found
    /// for the box (enlarged and stored into cachedAabb when that is given) and answers false.
    static bool calcAabbAndQueryTree(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvTransformf& bTa,
                                     const zvVector4f& linearTimInfo, const zvpProcessCollisionInput& input,
                                     zvAabb* cachedAabb, zvArray<zvpShapeKey>& hits);
    /// A's box in B's space grown by the tolerance.
    static void calcQueryAabb(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                              zvAabb& aabbOut);
    /// calcQueryAabb's box swept along the cast path.
    static void calcLinearCastAabb(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                   const zvpLinearCastCollisionInput& input, zvAabb& aabbOut);

    /// Body B is the tree.
    static zvpCollisionAgent* create(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr);
    /// Body A is the tree.
    static zvpCollisionAgent* createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpContactMgr* mgr);
    /// Both are trees: the one of the larger object radius (A on ties) is queried.
    static zvpCollisionAgent* createForTwoTrees(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                const zvpCollisionInput& input, zvpContactMgr* mgr);

    // Agentless, body B the tree.
    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    static void queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                   zvpCdPointCollector& collector);
    static void queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                zvpCdPointCollector* startCollector);
    // The same with body A the tree.
    static void queryPenetrationsFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                         zvpCdBodyPairCollector& collector);
    static void queryClosestPointsFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpCollisionInput& input, zvpCdPointCollector& collector);
    static void queryLinearCastFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                       const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                       zvpCdPointCollector* startCollector);

    static void registerAgent(zvpCollisionDispatcher* dispatcher);

    /// Process-wide; set before simulation.
    static bool getUseAabbCaching() { return m_useAabbCaching; }
    static void setUseAabbCaching(bool useCaching) { m_useAabbCaching = useCaching; }
    static inline bool m_useAabbCaching = true;

    /// Ascending by key (unsigned).
    zvArray<zvpBvAgentEntryInfo> m_collisionPartners;
    /// The enlarged box of the last query in B's space; starts at the largest real so the first step queries.
    zvAabb m_cachedAabb;

protected:
    /// A's box grown by the cast tolerance, cast along the path through the tree's own box cast; every
    /// leaf it meets runs the pair's linear cast.
    static void castAabbThroughTree(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                    const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                    zvpCdPointCollector* startCollector);
    /// The three rows of a tree type with its own linear cast: (type, ALL) flipped, (ALL, type), and
    /// (type, type) predictive; the first two predictive as asked. Penetrations and closest points are ours.
    static void registerTreeVariant(zvpCollisionDispatcher* dispatcher, zvpShapeType type,
                                    zvpCollisionDispatcher::CreateFunc createFlippedFunc,
                                    zvpCollisionDispatcher::CreateFunc createFunc,
                                    zvpCollisionDispatcher::CreateFunc createForTwoFunc,
                                    zvpCollisionDispatcher::LinearCastFunc castFunc,
                                    zvpCollisionDispatcher::LinearCastFunc castFlippedFunc, bool predictive);
    /// The agent made by T's class allocator for (bodyA, tree bodyB), or for the swapped pair.
    template <typename T> static zvpCollisionAgent* createAgent(zvpContactMgr* mgr);
    template <typename T> static zvpCollisionAgent* createAgentFlipped(zvpContactMgr* mgr);

private:
    void mergeHits(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                   zvArray<zvpShapeKey>& hits, zvpConstraintOwner* constraintOwner);
    zvpCollisionAgent* createChild(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                   zvpShapeKey key) const;
};

#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>

template <typename T> zvpCollisionAgent* zvpBvTreeAgent::createAgent(zvpContactMgr* mgr)
{
    return zvpNewAgent<T>(mgr);
}

template <typename T> zvpCollisionAgent* zvpBvTreeAgent::createAgentFlipped(zvpContactMgr* mgr)
{
    return zvpNewAgent<zvpSymmetricAgent<T>>(mgr);
}
