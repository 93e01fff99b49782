/*
 * Runs the box-box pair as an agent3: the whole state is one manifold placed in the entry's data
 * block, so nothing is allocated here. Create builds the empty manifold, process refills it at
 * each step, and cleanup or destroy takes its points out of the contact manager. Create, cleanup
 * and process return the address just behind the block, DATA_SIZE bytes on. The entry's point
 * count mirrors the manifold's and has to change with it.
 */
#include <Rigidsim/Collide/Agent3/BoxBoxAgent3/zvpBoxBoxAgent3.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/BoxBox/zvpBoxBoxCollisionDetection.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>

#include <new>

using namespace zvpBoxBoxAgent3;

// endOf steps by this size, so it must match the space the manifold takes in the track.
static_assert(DATA_SIZE == 64);
static_assert(DATA_SIZE <= zvpAgentNnTrack::MAX_NET_SIZE, "fits an Nn entry");
// In a 1n track the padded entry header shares the size limit with the data.
static_assert(DATA_SIZE + int(sizeof(zvpAgent1nMachinePaddedEntry)) <= zvpAgent1nTrack::MAX_ENTRY_SIZE,
              "fits a 1n entry");

namespace
{
    ZV_FORCE_INLINE zvpBoxBoxManifold* manifoldOf(zvpAgentData* data)
    {
        return reinterpret_cast<zvpBoxBoxManifold*>(data);
    }
    ZV_FORCE_INLINE zvpAgentData* endOf(zvpAgentData* data)
    {
        return reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(data) + DATA_SIZE);
    }
    // Returns the first match or -1. Searching for ZV_INVALID_CONTACT_POINT finds a point that has
    // no id yet.
    int pointWithId(const zvpBoxBoxManifold& m, zvUint16 id)
    {
        for (int i = 0; i < m.m_numPoints; ++i)
            if (m.m_contactPoints[i].m_contactPointId == id)
                return i;
        return -1;
    }
    /// Half extents plus the convex radius in every lane.
    void extentsOf(const zvpCdBody& body, zvVector4f& out)
    {
        // The cast is unchecked; it holds because the agent is registered for BOX against BOX
        // only.
        const zvpBoxShape* box = static_cast<const zvpBoxShape*>(body.getShape());
        zvVector4f r;
        r.setAll(box->m_radius);
        out.setAdd(box->getHalfExtents(), r);
    }
} // namespace

zvpAgentData* zvpBoxBoxAgent3_create(const zvpAgent3Input&, zvpAgentEntry* entry, zvpAgentData* data)
{
    ::new (data) zvpBoxBoxManifold;
    entry->m_numContactPoints = 0;
    return endOf(data);
}

zvpAgentData* zvpBoxBoxAgent3_cleanup(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr,
                                      zvpConstraintOwner* owner)
{
    zvpBoxBoxManifold* m = manifoldOf(data);
    // Points without an id are unknown to the manager and are skipped. Zeroing both counts
    // afterwards makes a second cleanup remove nothing.
    for (int i = 0; i < m->m_numPoints; ++i)
        if (m->m_contactPoints[i].m_contactPointId != ZV_INVALID_CONTACT_POINT)
            mgr->removeContactPoint(m->m_contactPoints[i].m_contactPointId, owner);
    m->m_numPoints = 0;
    entry->m_numContactPoints = 0;
    return endOf(data);
}

// The data block belongs to the entry, so there is no memory to free beyond the cleanup.
void zvpBoxBoxAgent3_destroy(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr, zvpConstraintOwner* owner,
                             zvpCollisionDispatcher*)
{
    zvpBoxBoxAgent3_cleanup(entry, data, mgr, owner);
}

// Drops the point from the manifold without calling the contact manager. An unknown id leaves both
// counts as they are.
void zvpBoxBoxAgent3_removePoint(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id)
{
    zvpBoxBoxManifold* m = manifoldOf(data);
    const int i = pointWithId(*m, id);
    if (i < 0)
        return;
    m->removePoint(i);
    --entry->m_numContactPoints;
}

// Gives the id to the first point still lacking one; if there is none, the call has no effect.
void zvpBoxBoxAgent3_commitPotential(zvpAgentEntry*, zvpAgentData* data, zvUint16 id)
{
    zvpBoxBoxManifold* m = manifoldOf(data);
    const int i = pointWithId(*m, ZV_INVALID_CONTACT_POINT);
    if (i >= 0)
        m->m_contactPoints[i].m_contactPointId = id;
}

void zvpBoxBoxAgent3_createZombie(zvpAgentEntry*, zvpAgentData*, zvUint16) {}

zvpAgentData* zvpBoxBoxAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry, zvpAgentData* data,
                                      zvVector4f*, zvpProcessCollisionOutput& output)
{
    ZV_TIMER_BEGIN("TtBoxBox3");
    // Lives for this call only, since it keeps pointers into the input, the bodies and the output.
    zvpBoxBoxCollisionDetection det;
    det.m_bodyA = input.m_bodyA;
    det.m_bodyB = input.m_bodyB;
    det.m_env = input.m_input;
    det.m_contactMgr = input.m_contactMgr;
    det.m_result = &output;
    det.m_transformA = &input.m_bodyA->getTransform();
    det.m_transformB = &input.m_bodyB->getTransform();
    det.m_aTb = input.m_aTb;
    extentsOf(*input.m_bodyA, det.m_halfExtentsA);
    extentsOf(*input.m_bodyB, det.m_halfExtentsB);
    const zvReal tolerance = input.m_input->m_tolerance;
    // The huge w keeps the fourth lane of both boundaries far above the real extents. In x, y and
    // z, a half extent of 1 with radius 0.05 and tolerance 0.1 gives an extent of 1.05 and a
    // boundary of 1.15.
    det.m_tolerance4.set(tolerance, tolerance, tolerance, 3.40282e38f);
    det.m_boundaryA.setAdd(det.m_halfExtentsA, det.m_tolerance4);
    det.m_boundaryB.setAdd(det.m_halfExtentsB, det.m_tolerance4);
    det.m_minEdgeNormalLength.setAll(0.01f);
    det.m_motion = input.m_linearTimInfo;
    zvpBoxBoxManifold* m = manifoldOf(data);
    det.calcManifold(*m);
    // Read after calcManifold, which works on the stored manifold and may change its number of
    // points.
    entry->m_numContactPoints = m->m_numPoints;
    ZV_TIMER_END();
    return endOf(data);
}

// Both shape types are the same, so one record serves either body order and no flipped one is
// registered.
void zvpBoxBoxAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher)
{
    zvpCollisionDispatcher::Agent3Funcs f;
    f.m_createFunc = zvpBoxBoxAgent3_create;
    f.m_destroyFunc = zvpBoxBoxAgent3_destroy;
    f.m_cleanupFunc = zvpBoxBoxAgent3_cleanup;
    f.m_removePointFunc = zvpBoxBoxAgent3_removePoint;
    f.m_commitPotentialFunc = zvpBoxBoxAgent3_commitPotential;
    f.m_createZombieFunc = zvpBoxBoxAgent3_createZombie;
    f.m_processFunc = zvpBoxBoxAgent3_process;
    dispatcher->registerAgent3(f, zvcdShapeType::BOX, zvcdShapeType::BOX);
}
