/*
 * Collides a convex body A with a convex-list body B in one of two modes. In GSK mode the list is
 * taken as its hull and the inherited manifold holds the points; in stream mode the children are
 * processed through an agent track. processCollision begins in GSK mode, moves to the track when
 * the hull's result cannot stand, and returns when a periodic test finds the hulls beyond
 * tolerance. m_inGskMode tells which of manifold and track is live, so cleanup, time and filter
 * calls must branch on it. The static queries keep no mode and test the hull before they visit
 * children.
 */
#include <Rigidsim/Collide/Agent/Deprecated/ConvexList/zvpConvexListAgent.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/ShapeCollection/zvpShapeCollectionAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentUtil.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpMidphaseAgent3.h>
#include <Rigidsim/Collide/Agent3/ConvexListAgent3/zvpConvexListAgent3.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/Filter/zvpConvexListFilter.h>
#include <Rigidsim/Collide/Query/Collector/BodyPairCollector/zvpFlagCdBodyPairCollector.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexList/zvpConvexListShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPoint.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifoldUtil.h>

namespace
{
    constexpr zvInt16 HULL_CHECK_INTERVAL = 25;

    /// The convex-list filter's answer for (list, other); a missing filter treats the list normally.
    int convexListTypeOf(const zvpCdBody& list, const zvpCdBody& other, const zvpCollisionInput& input)
    {
        return input.m_convexListFilter ? int(input.m_convexListFilter->getConvexListCollisionType(list, other, input))
                                        : int(zvpConvexListFilter::TREAT_CONVEX_LIST_AS_NORMAL);
    }

    /// A null agent would be called later: an unknown answer gets the agent that does nothing.
    zvpCollisionAgent* unknownCollisionType()
    {
        ZV_ASSERT(0xEAF09646, false, "Unknown ConvexListCollisionType returned");
        return zvpNullAgent::getNullAgent();
    }

    /// Whether the hulls of A and B overlap.
    bool hullsPenetrate(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input)
    {
        zvpFlagCdBodyPairCollector flag;
        zvpGskBaseAgent::staticGetPenetrations(bodyA, bodyB, input, flag);
        // The collector's early-out flag is itself the answer; which pair was hit is of no
        // interest.
        return flag.m_earlyOut != 0;
    }

    /// Both bodies taken as their hulls.
    zvpCollisionAgent* createHullAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                       zvpContactMgr* mgr)
    {
        return zvpNewAgent<zvpPredGskfAgent>(bodyA, bodyB, input, mgr);
    }

    /// Body A a list: the agent its filter answer asks for; asHull makes it when A is to be its hull.
    zvpCollisionAgent* createWithListA(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                       zvpContactMgr* mgr, zvpCollisionDispatcher::CreateFunc asHull)
    {
        // Without a manager the filter is not asked, and the pair goes to the shape collection
        // agent whatever the filter would have said.
        if (!mgr)
            return zvpShapeCollectionAgent::create(bodyA, bodyB, input, mgr);
        switch (convexListTypeOf(bodyA, bodyB, input))
        {
        // zvpConvexListAgent expects its list as body B, so the bodies are passed swapped and the
        // symmetric wrapper stands between them and the caller's order.
        case zvpConvexListFilter::TREAT_CONVEX_LIST_AS_NORMAL:
            // A's children in the track, B as (the hull of) a convex body.
            return zvpNewAgent<zvpSymmetricAgent<zvpConvexListAgent>>(bodyB, bodyA, input, mgr);
        case zvpConvexListFilter::TREAT_CONVEX_LIST_AS_LIST:
            return zvpShapeCollectionAgent::create(bodyA, bodyB, input, mgr);
        case zvpConvexListFilter::TREAT_CONVEX_LIST_AS_CONVEX:
            return asHull(bodyA, bodyB, input, mgr);
        default:
            return unknownCollisionType();
        }
    }

    // The cast is unchecked, so the caller must know that the body carries a convex-list shape.
    const zvpConvexListShape& listOf(const zvpCdBody& body)
    {
        return *static_cast<const zvpConvexListShape*>(body.getShape());
    }
} // namespace

// The agent starts without a track; switchToStreamMode sets one up when it is first needed.
zvpConvexListAgent::zvpConvexListAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                       zvpContactMgr* mgr)
    : zvpPredGskfAgent(bodyA, bodyB, input, mgr), m_dispatcher(input.m_dispatcher), m_inGskMode(true),
      m_processCalled(false), m_hullCheckCountdown(HULL_CHECK_INTERVAL)
{
    // The base made the cache from the two shapes and left the plane invalid (distance and time -1).
}

// Runs A against the list's hull. True means the hull's result cannot be used and the caller must
// roll back the output and go to the children; false means the step is done, with or without
// points.
bool zvpConvexListAgent::processGsk(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                    const zvpProcessCollisionInput& input, const zvVector4f& timInfo,
                                    zvpProcessCollisionOutput& output)
{
    // The plane may prove the pair apart for the whole step.
    zvReal distance = m_separatingNormal.getComponent<3>();
    if (distance > input.m_tolerance)
    {
        // The stored distance is used up by the step's motion. With tolerance 0.1, distance 0.5, a
        // dot product of 0.1 and a fourth component of 0.2, 0.2 remains and the pair is skipped;
        // the same motion in the next step leaves -0.1 and GSK runs. A plane at -1 fails the outer
        // test at once.
        distance -= m_separatingNormal.dot<3>(timInfo).getReal() + timInfo.getComponent<3>();
        m_separatingNormal.setComponent<3>(distance);
        if (distance > input.m_tolerance)
        {
            // Points kept from an earlier step would otherwise outlive the contact, since GSK does
            // not run in this step.
            if (m_manifold.m_numContactPoints)
                zvpGskManifoldUtil::removeAllPoints(m_manifold, *m_contactMgr, output.m_constraintOwner);
            return false;
        }
    }
    ZV_TIMER_SPLIT_LIST("StGsk");
    zvpMapPointsToSubShapeContactMgr map(m_contactMgr);
    zvpContactMgr* const mgr = m_contactMgr;
    // The wrapper stands in for the manager during the base call so that it can note a point it
    // cannot map to a child. It lives on the stack, so the real manager must be back before this
    // method returns.
    m_contactMgr = &map;
    zvpPredGskfAgent::processCollision(bodyA, bodyB, input, output);
    m_contactMgr = mgr;
    if (map.m_invalidPointHit)
        return true;
    // A hull also covers the gaps between children, so a deep first overlap may not be a real one.
    // With an allowed depth of 0.05, a distance below -0.1 sends the first step to the children;
    // once m_processCalled is set this test no longer applies.
    return !m_processCalled && m_manifold.m_numContactPoints > 0 &&
           m_separatingNormal.getComponent<3>() < -2.0f * m_allowedPenetrationDepth;
}

void zvpConvexListAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output)
{
    if (!m_contactMgr)
    {
        // Nothing could own the points: report and leave the output as it was.
        ZV_ASSERT(0x57213DF1, false,
                  "No contact manager defined: You probably called processCollision on an Agent which is created "
                  "without a valid zvpContactMgr (e.g. like zvpShapePhantom)");
        return;
    }
    ZV_TIMER_BEGIN_LIST("LtCvxLst", "StTim");
    zvpAgent3ProcessInput in;
    zvpInitAgent3ProcessInput(bodyA, bodyB, input, m_contactMgr, in);
    // Taken before either mode writes, so that a switch within the step can withdraw what the mode
    // being left has put into the output.
    const zvpProcessCollisionOutputBackup backup(output);

    // At most GSK -> stream, or stream -> GSK -> stream: a fresh track waits 25 steps for its hull test.
    for (;;)
    {
        if (m_inGskMode)
        {
            if (!processGsk(bodyA, bodyB, input, in.m_linearTimInfo, output))
                break;
            backup.rollbackOutput(m_contactMgr, output);
            switchToStreamMode(output.m_constraintOwner);
        }
        ZV_TIMER_SPLIT_LIST("StStream");
        // The value is tested before it is lowered: from 25 the tests see 25 down to 0 and fail 26
        // times, and the 27th sees -1 and runs the hull test.
        if (m_hullCheckCountdown-- < 0)
        {
            m_hullCheckCountdown = HULL_CHECK_INTERVAL;
            // Only hulls beyond the tolerance justify giving up the track. The loop then starts
            // again in GSK mode, so the same step still gets its result.
            if (zvpConvexList_isHullBeyondTolerance(in, m_cache, m_separatingNormal))
            {
                switchToGskMode(output.m_constraintOwner);
                backup.rollbackOutput(m_contactMgr, output);
                continue;
            }
        }
        zvpConvexList_processChildren(m_stream.m_agentTrack, in, output);
        break;
    }
    // Both ways out of the loop arrive here, so the deep-overlap test in processGsk is limited to
    // the first call that gets past the manager check.
    m_processCalled = true;
    ZV_TIMER_END_LIST();
}

void zvpConvexListAgent::switchToGskMode(zvpConstraintOwner* constraintOwner)
{
    ZV_ASSERT(0xF0457534, !m_inGskMode, "m_inGskMode == false");
    // The track goes first, while its agents can still release their points through the manager;
    // the manifold is then initialised so that GSK does not start from old contents.
    zvAgent1nMachine_Destroy(m_stream.m_agentTrack, m_dispatcher, m_contactMgr, constraintOwner);
    m_manifold.init();
    m_inGskMode = true;
}

void zvpConvexListAgent::switchToStreamMode(zvpConstraintOwner* constraintOwner)
{
    // The hull's points must leave the manager before the mode changes, because from then on
    // cleanup looks only at the track.
    zvpGskManifoldUtil::removeAllPoints(m_manifold, *m_contactMgr, constraintOwner);
    m_inGskMode = false;
    zvAgent1nMachine_InitTrack(m_stream.m_agentTrack);
    // A full countdown keeps the new track from being tested in this same step, which is what ends
    // the loop in processCollision.
    m_hullCheckCountdown = HULL_CHECK_INTERVAL;
}

// Call it in stream mode only. The pointer leads into the agent itself, and the track behind it is
// destroyed by the next switch to GSK mode.
zvpAgent1nTrack* zvpConvexListAgent::getAgentTrack()
{
    ZV_ASSERT(0xF0457534, !m_inGskMode, "m_inGskMode == false");
    return &m_stream.m_agentTrack;
}

void zvpConvexListAgent::cleanup(zvpConstraintOwner* constraintOwner)
{
    // In GSK mode the base does the whole cleanup, and no reference is dropped here. The stream
    // path has to destroy the track and drop the reference itself, in that order, as the agent may
    // be gone afterwards.
    if (m_inGskMode)
    {
        zvpGskfAgent::cleanup(constraintOwner);
        return;
    }
    zvAgent1nMachine_Destroy(m_stream.m_agentTrack, m_dispatcher, m_contactMgr, constraintOwner);
    removeReference();
}

void zvpConvexListAgent::updateShapeCollectionFilter(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                     const zvpCollisionInput& input,
                                                     zvpConstraintOwner* constraintOwner)
{
    // In GSK mode there are no child agents to filter again, so the call does nothing.
    if (!m_inGskMode)
        zvpMidphaseAgent3_updateFilterSingle(m_stream.m_agentTrack, bodyA, bodyB, input, m_contactMgr, constraintOwner);
}

void zvpConvexListAgent::invalidateTim(const zvpCollisionInput& input)
{
    if (m_inGskMode)
        zvpPredGskfAgent::invalidateTim(input);
    else
        zvAgent1nMachine_InvalidateTim(m_stream.m_agentTrack, input);
}

void zvpConvexListAgent::warpTime(zvReal oldTime, zvReal newTime, const zvpCollisionInput& input)
{
    if (m_inGskMode)
        zvpPredGskfAgent::warpTime(oldTime, newTime, input);
    else
        zvAgent1nMachine_WarpTime(m_stream.m_agentTrack, oldTime, newTime, input);
}

// Passed on only while the manifold owns the points; in stream mode the call has no effect here,
// and the same goes for commitPotential and createZombie.
void zvpConvexListAgent::removePoint(zvUint16 id)
{
    if (m_inGskMode)
        zvpPredGskfAgent::removePoint(id);
}

void zvpConvexListAgent::commitPotential(zvUint16 id)
{
    if (m_inGskMode)
        zvpPredGskfAgent::commitPotential(id);
}

void zvpConvexListAgent::createZombie(zvUint16 id)
{
    if (m_inGskMode)
        zvpPredGskfAgent::createZombie(id);
}

// Answers from the two bodies alone, without reading the mode, the manifold or the track, so it
// gives the same result in either mode.
void zvpConvexListAgent::getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                         zvpCdBodyPairCollector& collector)
{
    queryPenetrations(bodyA, bodyB, input, collector);
}

void zvpConvexListAgent::getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    queryClosestPoints(bodyA, bodyB, input, collector);
}

void zvpConvexListAgent::linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                    const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                    zvpCdPointCollector* startCollector)
{
    queryLinearCast(bodyA, bodyB, input, castCollector, startCollector);
}

zvpCollisionAgent* zvpConvexListAgent::create(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                              const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    if (!mgr)
        return zvpShapeCollectionAgent::createFlipped(bodyA, bodyB, input, mgr);
    // The filter takes the list first, hence bodyB before bodyA, although the agents below are
    // built in the caller's order.
    switch (convexListTypeOf(bodyB, bodyA, input))
    {
    case zvpConvexListFilter::TREAT_CONVEX_LIST_AS_NORMAL:
        return zvpNewAgent<zvpConvexListAgent>(bodyA, bodyB, input, mgr);
    case zvpConvexListFilter::TREAT_CONVEX_LIST_AS_LIST:
        return zvpShapeCollectionAgent::createFlipped(bodyA, bodyB, input, mgr);
    case zvpConvexListFilter::TREAT_CONVEX_LIST_AS_CONVEX:
        return createHullAgent(bodyA, bodyB, input, mgr);
    default:
        return unknownCollisionType();
    }
}

zvpCollisionAgent* zvpConvexListAgent::createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                     const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    return createWithListA(bodyA, bodyB, input, mgr, createHullAgent);
}

// The filter is asked about A first. Only when A is to be convex does create ask it about B; when
// A is treated as normal, its children go into the track and B's own answer is not sought here.
zvpCollisionAgent* zvpConvexListAgent::createForListPair(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                         const zvpCollisionInput& input, zvpContactMgr* mgr)
{
    // A taken as its hull, B's list decides as in create.
    return createWithListA(bodyA, bodyB, input, mgr, create);
}

void zvpConvexListAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                           const zvpCollisionInput& input, zvpCdBodyPairCollector& collector)
{
    ZV_TIMER_BEGIN_LIST("LtCvxList", "StCheckHull");
    // The hull encloses the children, so hulls that are apart rule them all out. Overlapping hulls
    // prove nothing yet, and the children decide.
    if (hullsPenetrate(bodyA, bodyB, input))
    {
        ZV_TIMER_SPLIT_LIST("StChildren");
        zvpShapeCollectionAgent::queryPenetrationsFlipped(bodyA, bodyB, input, collector);
    }
    ZV_TIMER_END_LIST();
}

void zvpConvexListAgent::queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    ZV_TIMER_BEGIN_LIST("LtCvxList", "StCheckHull");
    bool children = hullsPenetrate(bodyA, bodyB, input);
    if (!children)
    {
        zvpClosestCdPointCollector hull;
        zvpGskBaseAgent::staticGetClosestPoints(bodyA, bodyB, input, hull);
        // With a limit of 0.2, hulls 0.5 apart yield the single hull point and hulls 0.1 apart
        // send the query to the children. Without a hull hit neither branch reports anything.
        if (hull.hasHit() &&
            hull.getHitContact().getDistance() > listOf(bodyB).m_minDistanceToUseConvexHullForGetClosestPoints)
        {
            // Far enough for the hull to stand for every child.
            zvpCdPoint point;
            point.m_contact = hull.getHitContact();
            point.m_unweldedNormal = hull.getHitContact().getSeparatingNormal();
            point.m_cdBodyA = &bodyA;
            point.m_cdBodyB = &bodyB;
            collector.addCdPoint(point);
        }
        else
            children = hull.hasHit();
    }
    if (children)
    {
        ZV_TIMER_SPLIT_LIST("StChildren");
        zvpShapeCollectionAgent::queryClosestPointsFlipped(bodyA, bodyB, input, collector);
    }
    ZV_TIMER_END_LIST();
}

void zvpConvexListAgent::queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                         const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                         zvpCdPointCollector* startCollector)
{
    ZV_TIMER_BEGIN_LIST("LtCvsListAgent", "StCheckHull");
    zvpSimpleClosestContactCollector hull;
    // The same collector takes both the cast and the start points, so a pair already close at the
    // start counts as a hit too. It only decides whether the children are cast; the hull's own
    // points are not passed on.
    zvpIterativeLinearCastAgent::staticLinearCast(zvpGskBaseAgent::staticGetClosestPoints, bodyA, bodyB, input, hull,
                                                  &hull);
    if (hull.hasHit())
    {
        ZV_TIMER_SPLIT_LIST("StChild");
        zvpShapeCollectionAgent::queryLinearCastFlipped(bodyA, bodyB, input, castCollector, startCollector);
    }
    ZV_TIMER_END_LIST();
}

void zvpConvexListAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    zvpRegisterAgentBothWays<create, createFlipped, queryPenetrations, queryClosestPoints, queryLinearCast>(
        dispatcher, zvcdShapeType::CONVEX, zvcdShapeType::CONVEX_LIST);
    // Two lists need their own create function, as either one may be treated as a hull; the three
    // queries are the same as for a convex body against a list.
    dispatcher->registerCollisionAgent(
        zvpMakeAgentFuncs(createForListPair, queryPenetrations, queryClosestPoints, queryLinearCast, false, true),
        zvcdShapeType::CONVEX_LIST, zvcdShapeType::CONVEX_LIST);
}
