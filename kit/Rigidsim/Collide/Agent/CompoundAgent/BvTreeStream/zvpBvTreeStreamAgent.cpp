#include <Rigidsim/Collide/Agent/CompoundAgent/BvTreeStream/zvpBvTreeStreamAgent.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/BvTree/zvpBvTreeAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/ShapeCollection/zvpShapeCollectionAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/Tazu/zvpTazuAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentUtil.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpMidphaseAgent3.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Filter/zvpConvexListFilter.h>

namespace
{
    constexpr int NUM_STACK_HITS = 128;

    /// Whether the memory system can still give the sectors numKeys keys may need beyond numSectors.
    bool canGrowTrack(int numKeys, int numSectors)
    {
        zvMemorySystem* system = zvMemorySystem::getInstancePtr();
        const int bytes = (numKeys / 4 - numSectors + 1) * zvpAgent1nSector::SECTOR_SIZE;
        return !system || system->canAllocTotal(bytes);
    }

    /// The convex-list filter's answer for (list, other); a missing filter treats the list normally.
    int convexListTypeOf(const zvpCdBody& list, const zvpCdBody& other, const zvpCollisionInput& input)
    {
        return input.m_convexListFilter ? int(input.m_convexListFilter->getConvexListCollisionType(list, other, input))
                                        : int(zvpConvexListFilter::TREAT_CONVEX_LIST_AS_NORMAL);
    }

    /// The agent of the convex list against the tree, the list as the class's own body A. Flipped builds
    /// the symmetric agents that serve the tree as body A.
    template <bool Flipped>
    zvpCollisionAgent* createForList(const zvpCdBody& list, const zvpCdBody& tree, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr)
    {
        using Stream = std::conditional_t<Flipped, zvpSymmetricAgent<zvpBvTreeStreamAgent>, zvpBvTreeStreamAgent>;
        using Collection =
            std::conditional_t<Flipped, zvpSymmetricAgent<zvpShapeCollectionAgent>, zvpShapeCollectionAgent>;
        if (!mgr)
            return zvpNewAgent<Stream>(list, tree, input, mgr);
        switch (convexListTypeOf(list, tree, input))
        {
        case zvpConvexListFilter::TREAT_CONVEX_LIST_AS_NORMAL:
        case zvpConvexListFilter::TREAT_CONVEX_LIST_AS_CONVEX:
            return zvpNewAgent<Stream>(list, tree, input, mgr);
        case zvpConvexListFilter::TREAT_CONVEX_LIST_AS_LIST:
            return zvpNewAgent<Collection>(list, tree, input, mgr);
        default:
            // A null entry would be called later: the pair gets the agent that does nothing.
            ZV_ASSERT(0xEAF09646, false, "Unknown ConvexListCollisionType returned");
            return zvpNullAgent::getNullAgent();
        }
    }

    void registerBothWays(zvpCollisionDispatcher* dispatcher, zvpCollisionDispatcher::CreateFunc createFlipped,
                          zvpCollisionDispatcher::CreateFunc create, zvpShapeType other)
    {
        const zvpCollisionDispatcher::AgentFuncs flipped = zvpMakeAgentFuncs(
            createFlipped, zvpBvTreeAgent::queryPenetrationsFlipped, zvpBvTreeAgent::queryClosestPointsFlipped,
            zvpBvTreeAgent::queryLinearCastFlipped, true, true);
        const zvpCollisionDispatcher::AgentFuncs plain =
            zvpMakeAgentFuncs(create, zvpBvTreeAgent::queryPenetrations, zvpBvTreeAgent::queryClosestPoints,
                              zvpBvTreeAgent::queryLinearCast, false, true);
        for (zvpShapeType tree : {zvcdShapeType::BV_TREE, zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE})
            dispatcher->registerCollisionAgent(flipped, tree, other);
        for (zvpShapeType tree : {zvcdShapeType::BV_TREE, zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE})
            dispatcher->registerCollisionAgent(plain, other, tree);
    }
} // namespace

zvpBvTreeStreamAgent::zvpBvTreeStreamAgent(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput& input,
                                           zvpContactMgr* mgr)
    : zvpCollisionAgent(mgr), m_dispatcher(input.m_dispatcher)
{
    m_cachedAabb.m_min.setZero();
    m_cachedAabb.m_max.setZero();
    zvAgent1nMachine_InitTrack(m_agentTrack);
}

void zvpBvTreeStreamAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output)
{
    ZV_TIMER_BEGIN_LIST("LtBvTree3", "StQueryTree");
    zvpAgent3ProcessInput in;
    zvpInitAgent3ProcessInput(bodyA, bodyB, input, m_contactMgr, in);

    // The end key goes first: being the largest it sorts last.
    zvLocalArray<zvpShapeKey> hits(NUM_STACK_HITS);
    hits.pushBack(ZV_INVALID_SHAPE_KEY);
    zvTransformf bTa;
    bTa.setInverse(in.m_aTb);
    const bool unchanged =
        zvpBvTreeAgent::calcAabbAndQueryTree(bodyA, bodyB, bTa, in.m_linearTimInfo, input, &m_cachedAabb, hits);
    ZV_TIMER_SPLIT_LIST("StNarrow");
    const zvpShapeContainer* container = bodyB.getShape()->getContainer();
    if (unchanged)
        zvAgent1nMachine_ProcessSingle(m_agentTrack, in, container, ZV_NULL, output);
    else if (!canGrowTrack(hits.getSize(), m_agentTrack.m_sectors.getSize()))
        zvSetOutOfMemoryState(1);
    else
    {
        zvAlgorithm::sortUint32(hits.begin(), hits.getSize());
        if (hits.back() != ZV_INVALID_SHAPE_KEY)
        {
            ZV_ASSERT(0xF0487345, false, "Your result from queryAabb deleted the ZV_INVALID_SHAPE_KEY entry");
            hits.pushBack(ZV_INVALID_SHAPE_KEY); // the machine reads up to the end key
        }
        zvAgent1nMachine_ProcessSingle(m_agentTrack, in, container, hits.begin(), output);
    }
    ZV_TIMER_END_LIST();
}

void zvpBvTreeStreamAgent::cleanup(zvpConstraintOwner* constraintOwner)
{
    zvAgent1nMachine_Destroy(m_agentTrack, m_dispatcher, m_contactMgr, constraintOwner);
    removeReference();
}

void zvpBvTreeStreamAgent::updateShapeCollectionFilter(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                       const zvpCollisionInput& input,
                                                       zvpConstraintOwner* constraintOwner)
{
    m_cachedAabb.m_min.setZero();
    m_cachedAabb.m_max.setZero();
    zvpMidphaseAgent3_updateFilterSingle(m_agentTrack, bodyA, bodyB, input, m_contactMgr, constraintOwner);
}

void zvpBvTreeStreamAgent::invalidateTim(const zvpCollisionInput& input)
{
    zvAgent1nMachine_InvalidateTim(m_agentTrack, input);
}

void zvpBvTreeStreamAgent::warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput& input)
{
    zvAgent1nMachine_WarpTime(m_agentTrack, oldTime, newTime, input);
}

void zvpBvTreeStreamAgent::getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                           const zvpCollisionInput& input, zvpCdBodyPairCollector& collector)
{
    zvpBvTreeAgent::queryPenetrations(bodyA, bodyB, input, collector);
}

void zvpBvTreeStreamAgent::getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    zvpBvTreeAgent::queryClosestPoints(bodyA, bodyB, input, collector);
}

void zvpBvTreeStreamAgent::linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                      const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                      zvpCdPointCollector* startCollector)
{
    zvpBvTreeAgent::queryLinearCast(bodyA, bodyB, input, castCollector, startCollector);
}

zvpCollisionAgent* zvpBvTreeStreamAgent::create(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    return zvpNewAgent<zvpBvTreeStreamAgent>(bodyA, bodyB, input, mgr);
}

zvpCollisionAgent* zvpBvTreeStreamAgent::createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                       const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    return zvpNewAgent<zvpSymmetricAgent<zvpBvTreeStreamAgent>>(bodyB, bodyA, input, mgr);
}

zvpCollisionAgent* zvpBvTreeStreamAgent::createForConvexList(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                             const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    return createForList<false>(bodyA, bodyB, input, mgr);
}

zvpCollisionAgent* zvpBvTreeStreamAgent::createForConvexListFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                                    const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    return createForList<true>(bodyB, bodyA, input, mgr);
}

void zvpBvTreeStreamAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    registerBothWays(dispatcher, createFlipped, create, zvcdShapeType::CONVEX);
}

void zvpBvTreeStreamAgent::registerMultiRayAgent(zvpCollisionDispatcher* dispatcher)
{
    registerBothWays(dispatcher, createFlipped, create, zvcdShapeType::MULTI_RAY);
}

void zvpBvTreeStreamAgent::registerConvexListAgent(zvpCollisionDispatcher* dispatcher)
{
    registerBothWays(dispatcher, createForConvexListFlipped, createForConvexList, zvcdShapeType::CONVEX_LIST);
}

void zvpBvTreeStreamAgent::registerTazuAgent(zvpCollisionDispatcher* dispatcher)
{
    dispatcher->registerCollisionAgent(zvpMakeAgentFuncs(createFlipped, zvpTazuAgent::queryPenetrationsFlipped,
                                                         zvpTazuAgent::queryClosestPointsFlipped,
                                                         zvpTazuAgent::queryLinearCastFlipped, true, true),
                                       zvcdShapeType::TAZU, zvcdShapeType::CONVEX);
    zvpCollisionDispatcher::AgentFuncs plain =
        zvpMakeAgentFuncs(create, zvpBvTreeAgent::queryPenetrations, zvpBvTreeAgent::queryClosestPoints,
                          zvpTazuAgent::queryLinearCast, false, true);
    dispatcher->registerCollisionAgent(plain, zvcdShapeType::CONVEX, zvcdShapeType::TAZU);
    plain.m_createFunc = zvpTazuAgent::createForTwoTrees;
    dispatcher->registerCollisionAgent(plain, zvcdShapeType::TAZU, zvcdShapeType::TAZU);
}
