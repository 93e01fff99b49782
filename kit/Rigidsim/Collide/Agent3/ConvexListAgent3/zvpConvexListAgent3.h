#pragma once

// The stream agent of a convex body against a convex list. In GSK mode the
// list counts as its hull and one GSK manifold serves the pair, each point
// reported against the child holding all its features; in stream mode every
// child gets its own agent in a one-to-n track. A point spanning two
// children, or a deep first contact, leaves GSK mode; a hull test every 27
// stream steps that finds the hull clear of the tolerance returns to it.

#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/Agent3/PredGskAgent3/zvpPredGskAgent3.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifold.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskCache.h>

/// Hands on only points whose features lie in one child of each convex list, as points of that child.
class zvpMapPointsToSubShapeContactMgr : public zvpContactMgr
{
public:
    explicit zvpMapPointsToSubShapeContactMgr(zvpContactMgr* wrapped)
        : zvpContactMgr(TYPE_MAP_POINTS_TO_SUB_SHAPE_CONTACT_MGR), m_contactMgr(wrapped), m_invalidPointHit(false)
    {
        setNotOwned();
    }
    zvUint16 addContactPoint(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput& input,
                             zvpProcessCollisionOutput& output, const zvpGskCache* cache,
                             zvContactPoint& point) override;
    void reserveContactPoints(zvResult& resultOut, int numPoints) override;
    void removeContactPoint(zvUint16 id, zvpConstraintOwner* constraintOwner) override;
    void processContact(const zvpCollidable& a, const zvpCollidable& b, const zvpProcessCollisionInput& input,
                        zvpProcessCollisionData& collisionData) override;
    int addToi(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput& input,
               zvpProcessCollisionOutput& output, zvReal toi, zvContactPoint& contactPoint, const zvpGskCache& cache,
               zvReal& projectedVelocity, zvpContactPointProperties& properties) override;
    void removeToi(zvpConstraintOwner* constraintOwner, zvpContactPointProperties& properties) override;
    void cleanup() override;

    zvpContactMgr* m_contactMgr;
    /// Set when a point spanned two children and was not handed on.
    bool m_invalidPointHit;
};
static_assert(sizeof(zvpMapPointsToSubShapeContactMgr) == 32, "header, type, wrapped manager, flag (64-bit)");

/// What a step wrote into an output, to take it back when the agent changes mode.
struct zvpProcessCollisionOutputBackup
{
    explicit zvpProcessCollisionOutputBackup(const zvpProcessCollisionOutput& output);
    void rollbackOutput(zvpContactMgr* mgr, zvpProcessCollisionOutput& output) const;

    zvpProcessCdPoint* m_firstPoint;
    bool m_hasWeldingInformation;
    zvpProcessCollisionOutput::PotentialInfo m_weldingInformation;
    zvpProcessCollisionData::ToiInfo m_toi;
};

/// The agent data of both modes behind the 12-byte cache, whose flag byte holds the mode: the
/// predictive GSK agent's manifold, or the hull-test countdown (at 12) and the children's track (at 16).
struct alignas(16) zvpConvexListAgent3Data
{
    enum
    {
        GSK_MODE = 0x20,
        PROCESSED = 0x40,
        HULL_TEST_INTERVAL = 25,
        GSK_SIZE = (int(sizeof(zvpPredGskAgent3Data)) + 15) & ~15,
        STREAM_SIZE = 16 + int(sizeof(zvpAgent1nTrack))
    };
    ZV_FORCE_INLINE zvpGskManifold& manifold() { return *reinterpret_cast<zvpGskManifold*>(m_bytes + 12); }
    ZV_FORCE_INLINE zvInt16& hullTestCountdown() { return *reinterpret_cast<zvInt16*>(m_bytes + 12); }
    ZV_FORCE_INLINE zvpAgent1nTrack& track() { return *reinterpret_cast<zvpAgent1nTrack*>(m_bytes + 16); }
    ZV_FORCE_INLINE bool isGskMode() const { return (m_cache.m_gskFlags & GSK_MODE) != 0; }

    union
    {
        zvpGskCache m_cache;
        unsigned char m_bytes[GSK_SIZE > STREAM_SIZE ? GSK_SIZE : STREAM_SIZE];
    };
};
static_assert(sizeof(zvpGskCache) == 12 && alignof(zvpGskManifold) <= 4, "the manifold follows the cache");
static_assert(sizeof(zvpConvexListAgent3Data) <= zvpAgentNnTrack::MAX_NET_SIZE, "fits an Nn entry");
static_assert(sizeof(zvpConvexListAgent3Data) + sizeof(zvpAgent1nMachineTimEntry) <= zvpAgent1nTrack::MAX_ENTRY_SIZE,
              "fits a one-to-n entry");

// Shared with the convex-list agent object; body A is the convex body, body B the list.
/// Whether B's hull lies at least the tolerance from A (cache and normal updated, distance in w).
bool zvpConvexList_isHullBeyondTolerance(const zvpAgent3ProcessInput& input, zvpGskCache& cache,
                                         zvVector4f& separatingNormalOut);
/// One step of the children's track over every child of B.
void zvpConvexList_processChildren(zvpAgent1nTrack& track, const zvpAgent3ProcessInput& input,
                                   zvpProcessCollisionOutput& output);

void zvpConvexListAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher);

zvpAgentData* zvpConvexListAgent3_create(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data);
void zvpConvexListAgent3_destroy(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr,
                                 zvpConstraintOwner* owner, zvpCollisionDispatcher* dispatcher);
zvpAgentData* zvpConvexListAgent3_cleanup(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr,
                                          zvpConstraintOwner* owner);
void zvpConvexListAgent3_removePoint(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id);
void zvpConvexListAgent3_commitPotential(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id);
void zvpConvexListAgent3_createZombie(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id);
void zvpConvexListAgent3_updateFilter(zvpAgentEntry* entry, zvpAgentData* data, const zvpCdBody& bodyA,
                                      const zvpCdBody& bodyB, const zvpCollisionInput& input, zvpContactMgr* mgr,
                                      zvpConstraintOwner* owner);
void zvpConvexListAgent3_invalidateTim(zvpAgentEntry* entry, zvpAgentData* data, const zvpCollisionInput& input);
void zvpConvexListAgent3_warpTime(zvpAgentEntry* entry, zvpAgentData* data, zvReal oldTime, zvReal newTime,
                                  const zvpCollisionInput& input);
void zvpConvexListAgent3_sepNormal(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data,
                                   zvVector4f& separatingNormalOut);
zvpAgentData* zvpConvexListAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry, zvpAgentData* data,
                                          zvVector4f* separatingNormal, zvpProcessCollisionOutput& output);
/// The children's track; stream mode only.
zvpAgent1nTrack* zvpConvexListAgent3_getAgentTrack(zvpAgentEntry* entry, zvpAgentData* data);
