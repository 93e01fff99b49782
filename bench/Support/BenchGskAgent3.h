#pragma once

// A GSK child agent for the one-to-n benchmarks: cache and manifold in the
// entry, the separating plane kept by the track, the step through the
// landed GSK agent utility. It has no potential-contact side, so meshes it
// runs on have welding off.

#include <Rigidsim/Collide/Agent/ConvexAgent/Gjk/zvpGskBaseAgent.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpGskAgentUtil.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifoldUtil.h>

#include <new>

namespace zvBench
{
    /// A GSK child agent in an entry: its cache and manifold, with a separating plane kept by the track.
    struct GskState
    {
        zvpGskCache m_cache;
        zvpGskManifold m_manifold;
    };
    static_assert(sizeof(GskState) % 4 == 0);
    constexpr int GSK_STATE_SIZE = (int(sizeof(GskState)) + 15) & ~15;
    inline long g_gskProcessed = 0;

    inline GskState* gskOf(zvpAgentData* data)
    {
        return reinterpret_cast<GskState*>(data);
    }
    inline zvpAgentData* endOf(zvpAgentData* data)
    {
        return reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(data) + GSK_STATE_SIZE);
    }
    inline zvpAgentData* gskCreate(const zvpAgent3Input& in, zvpAgentEntry*, zvpAgentData* data)
    {
        GskState* s = new (data) GskState;
        zvpGskBaseAgent::initCache(static_cast<const zvpConvexShape*>(in.m_bodyA->getShape()),
                                   static_cast<const zvpConvexShape*>(in.m_bodyB->getShape()), in.m_aTb, s->m_cache);
        s->m_manifold.init();
        return endOf(data);
    }
    inline void gskDestroy(zvpAgentEntry*, zvpAgentData* data, zvpContactMgr* mgr, zvpConstraintOwner* owner,
                           zvpCollisionDispatcher*)
    {
        zvpGskManifoldUtil::removeAllPoints(gskOf(data)->m_manifold, *mgr, owner);
    }
    inline zvpAgentData* gskCleanup(zvpAgentEntry* e, zvpAgentData* data, zvpContactMgr* mgr, zvpConstraintOwner* owner)
    {
        zvpGskManifoldUtil::removeAllPoints(gskOf(data)->m_manifold, *mgr, owner);
        e->m_numContactPoints = 0;
        return endOf(data);
    }
    inline void gskSepNormal(const zvpAgent3Input& in, zvpAgentEntry*, zvpAgentData* data, zvVector4f& plane)
    {
        zvpGskBaseAgent::calcSeparatingNormal(*in.m_bodyA, *in.m_bodyB, gskOf(data)->m_cache, plane);
    }
    inline zvpAgentData* gskProcess(const zvpAgent3ProcessInput& in, zvpAgentEntry* e, zvpAgentData* data,
                                    zvVector4f* plane, zvpProcessCollisionOutput& out)
    {
        ++g_gskProcessed;
        GskState* s = gskOf(data);
        zvpGskAgentUtil::processCollision(in, e, &s->m_cache, s->m_cache, s->m_manifold, *plane, 0, out);
        e->m_numContactPoints = s->m_manifold.m_numContactPoints;
        return endOf(data);
    }

    inline zvpCollisionDispatcher::Agent3Funcs gskAgent3Funcs()
    {
        zvpCollisionDispatcher::Agent3Funcs f;
        f.m_createFunc = gskCreate;
        f.m_destroyFunc = gskDestroy;
        f.m_cleanupFunc = gskCleanup;
        f.m_sepNormalFunc = gskSepNormal;
        f.m_processFunc = gskProcess;
        return f;
    }
} // namespace zvBench
