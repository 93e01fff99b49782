/*
 * Collides a convex shape, or another convex list, with a convex list in one of two modes. In GSK
 * mode the whole list is treated as one convex hull by the predictive agent, and each new point is
 * mapped to the child it lies on. When a point spans two children, or the first step finds deep
 * penetration, the step's output is rolled back and the agent switches to stream mode, where the
 * one-to-n machine handles the children separately. From there a periodic hull test switches it
 * back. Both modes share the agent's bytes, and a flag in the GSK cache tells which is active.
 */
#include <Rigidsim/Collide/Agent3/ConvexListAgent3/zvpConvexListAgent3.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpMidphaseAgent3.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/Agent3/PredGskAgent3/zvpPredGskAgent3.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexList/zvpConvexListShape.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGsk.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
    typedef zvpConvexListAgent3Data Data;

    // The predictive agent works on the same bytes through its own dataOf, so a change of the
    // cache or manifold here is a change of that agent's state.
    Data* dataOf(zvpAgentData* data)
    {
        return reinterpret_cast<Data*>(data);
    }
    /// GSK mode takes the predictive agent's size, which follows its manifold.
    zvpAgentData* endOf(zvpAgentData* data)
    {
        // The answer depends on the current mode and manifold, so it has to be taken after any
        // mode switch or processing of the step. Stream mode has a fixed size because its entries
        // live in the track.
        return zvpPredGskAgent3::endOf(data, dataOf(data)->isGskMode() ? zvpPredGskAgent3::dataOf(data)->getSize()
                                                                       : int(Data::STREAM_SIZE));
    }

    /// The GSK routines may rewrite the cache's flag byte; this puts the mode bits back when it goes.
    class KeepMode
    {
    public:
        // Saves the two mode bits; the destructor merges them into whatever the flag byte holds by
        // then. Any deliberate change of the mode must therefore happen after this object's scope
        // has closed, or it is undone.
        explicit KeepMode(Data* d) : m_d(d), m_mode(d->m_cache.m_gskFlags & MASK) {}
        ~KeepMode() { m_d->m_cache.m_gskFlags = zvUint8((m_d->m_cache.m_gskFlags & ~MASK) | m_mode); }

    private:
        static constexpr int MASK = Data::GSK_MODE | Data::PROCESSED;
        Data* m_d;
        zvUint8 m_mode;
    };

    bool isConvexList(const zvpCdBody& body)
    {
        return body.getShape()->getType() == zvcdShapeType::CONVEX_LIST;
    }

    /// The child holding all of one body's features in cache (ids from first on), or -1 when they span two.
    int childOf(const zvpGskCache& cache, int first, int count)
    {
        // The bits above the low eight of a vertex id are the child's index. Ids 0x0203 and 0x0207
        // both give child 2, while 0x0203 and 0x0301 give 2 and 3, hence -1. The first id is read
        // unconditionally, so count must be at least 1.
        const int child = cache.m_vertexIds[first] >> 8;
        for (int i = first + 1; i < first + count; ++i)
            if ((cache.m_vertexIds[i] >> 8) != child)
                return -1;
        return child;
    }

    /// Child bodies of the convex lists among a and b for the features of cache; false when a point spans two.
    struct MappedBodies
    {
        bool map(const zvpCdBody& a, const zvpCdBody& b, const zvpGskCache* cache)
        {
            m_a = &a;
            m_b = &b;
            // Without a cache there are no vertex ids to map by, so the bodies pass through
            // unchanged.
            if (!cache)
                return true;
            const zvpCdBody* in[2] = {&a, &b};
            // The cache stores A's vertex ids first and B's directly after them. With dimensions 2
            // and 1, A owns slots 0 and 1 and B owns slot 2.
            const int first[2] = {0, cache->m_dimA}, count[2] = {cache->m_dimA, cache->m_dimB};
            for (int i = 0; i < 2; ++i)
            {
                if (!isConvexList(*in[i]))
                    continue;
                const int child = childOf(*cache, first[i], count[i]);
                if (child < 0)
                    return false;
                zvpCdBody& c = m_children[i];
                // The child body is built from the list's body and then given the child shape with
                // its index as the key, so the contact manager sees the actual child and not the
                // whole list.
                c = zvpCdBody(in[i]);
                c.setShape(in[i]->getShape()->getContainer()->getChildShape(zvpShapeKey(child), m_buffers[i]),
                           zvpShapeKey(child));
                (i ? m_b : m_a) = &c;
            }
            return true;
        }
        // The mapped bodies and shapes point into this object, so it must stay in place until the
        // wrapped manager's call has returned.
        zvpShapeBufferStorage m_buffers[2];
        zvpCdBody m_children[2];
        const zvpCdBody* m_a;
        const zvpCdBody* m_b;
    };

    // Read from the root collidables, as child bodies carry no allowed depth of their own here.
    zvReal smallerAllowedPenetration(const zvpAgent3Input& input)
    {
        return std::min(input.m_bodyA->getRootCollidable()->getAllowedPenetrationDepth(),
                        input.m_bodyB->getRootCollidable()->getAllowedPenetrationDepth());
    }

    /// The GSK step with points mapped to children; true when the agent must leave GSK mode.
    bool processGsk(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry, zvpAgentData* data,
                    zvVector4f& separatingNormal, zvpProcessCollisionOutput& output)
    {
        Data* d = dataOf(data);
        // Placed in front of the real contact manager for this step, so that each point the GSK
        // code adds is checked and mapped first, and an unmappable one is remembered in
        // m_invalidPointHit.
        zvpMapPointsToSubShapeContactMgr map(input.m_contactMgr);
        zvpAgent3ProcessInput in = input;
        in.m_contactMgr = &map;
        const bool processed = (d->m_cache.m_gskFlags & Data::PROCESSED) != 0;
        {
            // The inner scope ends before the results are judged, so the mode bits are back in the
            // flag byte by then.
            KeepMode keep(d);
            zvpPredGskAgent3_process(in, entry, data, &separatingNormal, output);
        }
        if (map.m_invalidPointHit)
            return true;
        // The depth test applies only until the agent has completed its first step. With a smaller
        // allowed penetration of 0.05 the limit is -0.1: a distance of -0.12 with at least one
        // contact point leaves GSK mode, one of -0.08 stays. In later steps only an unmappable
        // point causes the switch.
        return !processed && d->manifold().m_numContactPoints > 0 &&
               separatingNormal.getComponent<3>() < -2.0f * smallerAllowedPenetration(input);
    }

    // Point operations go to the predictive agent's manifold, which exists only in GSK mode. In
    // stream mode the call is reported and the callers do nothing.
    bool checkGskMode(Data* d)
    {
        if (d->isGskMode())
            return true;
        ZV_ASSERT(0xAD8755DA, false, "Not in Gsk mode ?");
        return false;
    }

    bool checkStreamMode(Data* d)
    {
        if (!d->isGskMode())
            return true;
        ZV_ASSERT(0xAD6544AA, false, "Wrong mode.");
        return false;
    }
} // namespace

zvUint16 zvpMapPointsToSubShapeContactMgr::addContactPoint(const zvpCdBody& a, const zvpCdBody& b,
                                                           const zvpProcessCollisionInput& input,
                                                           zvpProcessCollisionOutput& output, const zvpGskCache* cache,
                                                           zvContactPoint& point)
{
    MappedBodies m;
    if (!m.map(a, b, cache))
    {
        // The point is refused and never reaches the wrapped manager. The flag makes processGsk
        // ask for stream mode, and the output of this attempt is then rolled back.
        m_invalidPointHit = true;
        return ZV_INVALID_CONTACT_POINT;
    }
    return m_contactMgr->addContactPoint(*m.m_a, *m.m_b, input, output, cache, point);
}

// This and the other plain forwards need no mapping: ids and properties are those of the wrapped
// manager, and processContact works on whole collidables.
void zvpMapPointsToSubShapeContactMgr::reserveContactPoints(zvResult& resultOut, int numPoints)
{
    m_contactMgr->reserveContactPoints(resultOut, numPoints);
}

void zvpMapPointsToSubShapeContactMgr::removeContactPoint(zvUint16 id, zvpConstraintOwner* constraintOwner)
{
    m_contactMgr->removeContactPoint(id, constraintOwner);
}

void zvpMapPointsToSubShapeContactMgr::processContact(const zvpCollidable& a, const zvpCollidable& b,
                                                      const zvpProcessCollisionInput& input,
                                                      zvpProcessCollisionData& collisionData)
{
    m_contactMgr->processContact(a, b, input, collisionData);
}

int zvpMapPointsToSubShapeContactMgr::addToi(const zvpCdBody& a, const zvpCdBody& b,
                                             const zvpProcessCollisionInput& input, zvpProcessCollisionOutput& output,
                                             zvReal toi, zvContactPoint& contactPoint, const zvpGskCache& cache,
                                             zvReal& projectedVelocity, zvpContactPointProperties& properties)
{
    MappedBodies m;
    if (!m.map(a, b, &cache))
    {
        // As for contact points, a time of impact between features of two children is not passed
        // on; it only raises the flag that leads to stream mode.
        m_invalidPointHit = true;
        return 1;
    }
    return m_contactMgr->addToi(*m.m_a, *m.m_b, input, output, toi, contactPoint, cache, projectedVelocity, properties);
}

void zvpMapPointsToSubShapeContactMgr::removeToi(zvpConstraintOwner* constraintOwner,
                                                 zvpContactPointProperties& properties)
{
    m_contactMgr->removeToi(constraintOwner, properties);
}

void zvpMapPointsToSubShapeContactMgr::cleanup()
{
    m_contactMgr->cleanup();
}

// Must be taken before anything writes to the output. The potential contacts are optional, so
// whether they were there is remembered along with their copy.
zvpProcessCollisionOutputBackup::zvpProcessCollisionOutputBackup(const zvpProcessCollisionOutput& output)
    : m_firstPoint(output.m_firstFreeContactPoint), m_hasWeldingInformation(output.m_potentialContacts != ZV_NULL),
      m_toi(output.m_toi)
{
    if (m_hasWeldingInformation)
        m_weldingInformation = *output.m_potentialContacts;
}

void zvpProcessCollisionOutputBackup::rollbackOutput(zvpContactMgr* mgr, zvpProcessCollisionOutput& output) const
{
    // A byte difference means a time of impact was recorded since the backup. It is removed from
    // the manager first, while the output still holds its properties, and only then overwritten
    // with the old one.
    if (std::memcmp(&output.m_toi, &m_toi, sizeof(m_toi)) != 0)
    {
        mgr->removeToi(output.m_constraintOwner, output.m_toi.m_properties);
        output.m_toi = m_toi;
    }
    // Moving the free pointer back discards the points written since the backup. Their ids in the
    // contact manager are untouched by this; the cleanup of the manifold deals with those.
    output.m_firstFreeContactPoint = m_firstPoint;
    if (m_hasWeldingInformation && output.m_potentialContacts)
        *output.m_potentialContacts = m_weldingInformation;
}

// Queries both shapes as whole convex shapes, starting from the given cache and updating it, so
// callers that rely on the mode bits in its flag byte must protect them. The closest point itself
// is not used.
bool zvpConvexList_isHullBeyondTolerance(const zvpAgent3ProcessInput& input, zvpGskCache& cache,
                                         zvVector4f& separatingNormalOut)
{
    zvpGsk::GetClosesetPointInput in;
    in.m_aTb = &input.m_aTb;
    in.m_transformA = &input.m_bodyA->getTransform();
    in.m_shapeA = static_cast<const zvpConvexShape*>(input.m_bodyA->getShape());
    in.m_shapeB = static_cast<const zvpConvexShape*>(input.m_bodyB->getShape());
    in.m_tolerance = input.m_input->m_tolerance;
    zvVector4f point;
    // The query fails when the hull is at least the tolerance away.
    return zvpGsk::getClosestPointUsingCache(in, cache, separatingNormalOut, point) == ZV_FAILURE;
}

void zvpConvexList_processChildren(zvpAgent1nTrack& track, const zvpAgent3ProcessInput& input,
                                   zvpProcessCollisionOutput& output)
{
    const zvpShapeContainer* children = input.m_bodyB->getShape()->getContainer();
    // Each child goes to the machine without any preselection, its index serving as its key: three
    // children give 0, 1, 2 and then ZV_INVALID_SHAPE_KEY. The allocation for n keys has room for
    // that terminator.
    const int n = children->getNumChildShapes();
    zvpShapeKey* keys = zvpMidphaseAgent3_allocateKeys(n);
    for (int i = 0; i < n; ++i)
        keys[i] = zvpShapeKey(i);
    keys[n] = ZV_INVALID_SHAPE_KEY;
    zvAgent1nMachine_ProcessSingle(track, input, children, keys, output);
    zvpMidphaseAgent3_freeKeys(keys, n);
}

zvpAgentData* zvpConvexListAgent3_create(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data)
{
    ZV_ASSERT(0xF031ED46, isConvexList(*input.m_bodyB),
              "input.m_bodyB->getShape()->getType() == zvcdShapeType::CONVEX_LIST");
    Data* d = new (data) Data;
    zvpPredGskAgent3_create(input, entry, data);
    // Has to follow the predictive agent's creation, which sets up the same cache. A new agent
    // starts in GSK mode and counts as unprocessed, which arms the depth test of its first step.
    d->m_cache.m_gskFlags = zvUint8((d->m_cache.m_gskFlags & ~Data::PROCESSED) | Data::GSK_MODE);
    return endOf(data);
}

void zvpConvexListAgent3_destroy(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr,
                                 zvpConstraintOwner* owner, zvpCollisionDispatcher* dispatcher)
{
    Data* d = dataOf(data);
    // The mode decides who holds the contact points: the manifold in GSK mode, the agents in the
    // track otherwise. Treating one as the other would misread the shared bytes.
    if (d->isGskMode())
    {
        // Agents made without a contact manager never processed, so they hold no points to remove.
        if (mgr)
            zvpPredGskAgent3_cleanup(entry, data, mgr, owner);
    }
    else
        zvAgent1nMachine_Destroy(d->track(), dispatcher, mgr, owner);
}

zvpAgentData* zvpConvexListAgent3_cleanup(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr,
                                          zvpConstraintOwner* owner)
{
    Data* d = dataOf(data);
    ZV_ASSERT(0xAD7644DD, d->isGskMode(),
              "This can only happen in gsk-mode. Other wise the separating distance should be set to "
              "-0.5f*ZV_REAL_MAX.");
    // In stream mode the data is left alone. process and sepNormal report a hugely negative
    // distance in that mode, so that the pair does not look separated to the caller.
    if (d->isGskMode())
        zvpPredGskAgent3_cleanup(entry, data, mgr, owner);
    return endOf(data);
}

void zvpConvexListAgent3_removePoint(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id)
{
    if (checkGskMode(dataOf(data)))
        zvpPredGskAgent3_removePoint(entry, data, id);
}

void zvpConvexListAgent3_commitPotential(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id)
{
    if (checkGskMode(dataOf(data)))
        zvpPredGskAgent3_commitPotential(entry, data, id);
}

void zvpConvexListAgent3_createZombie(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id)
{
    if (checkGskMode(dataOf(data)))
        zvpPredGskAgent3_createZombie(entry, data, id);
}

void zvpConvexListAgent3_updateFilter(zvpAgentEntry*, zvpAgentData* data, const zvpCdBody& bodyA,
                                      const zvpCdBody& bodyB, const zvpCollisionInput& input, zvpContactMgr* mgr,
                                      zvpConstraintOwner* owner)
{
    Data* d = dataOf(data);
    // GSK mode keeps no agents per child, so there are no stored filter results to refresh.
    if (d->isGskMode())
        return;
    ZV_ASSERT(0xF031ED45, isConvexList(bodyB), "bodyB.getShape()->getType() == zvcdShapeType::CONVEX_LIST");
    zvpMidphaseAgent3_updateFilterSingle(d->track(), bodyA, bodyB, input, mgr, owner);
}

void zvpConvexListAgent3_invalidateTim(zvpAgentEntry*, zvpAgentData* data, const zvpCollisionInput& input)
{
    // Only the child agents in the track hold time of impact data to invalidate; in GSK mode this
    // does nothing, and the same goes for warpTime.
    if (!dataOf(data)->isGskMode())
        zvAgent1nMachine_InvalidateTim(dataOf(data)->track(), input);
}

void zvpConvexListAgent3_warpTime(zvpAgentEntry*, zvpAgentData* data, zvReal oldTime, zvReal newTime,
                                  const zvpCollisionInput& input)
{
    if (!dataOf(data)->isGskMode())
        zvAgent1nMachine_WarpTime(dataOf(data)->track(), oldTime, newTime, input);
}

void zvpConvexListAgent3_sepNormal(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data,
                                   zvVector4f& separatingNormalOut)
{
    Data* d = dataOf(data);
    // The GSK query may change the cache's flag byte, hence the guard. Stream mode has no single
    // normal for the pair and answers with the x axis and a distance of about -1.7e38, which reads
    // as deepest penetration.
    if (d->isGskMode())
    {
        KeepMode keep(d);
        zvpPredGskAgent3_sepNormal(input, entry, data, separatingNormalOut);
    }
    else
        separatingNormalOut.set(1.0f, 0.0f, 0.0f, -0.5f * 3.40282e38f);
}

zvpAgent1nTrack* zvpConvexListAgent3_getAgentTrack(zvpAgentEntry*, zvpAgentData* data)
{
    checkStreamMode(dataOf(data));
    return &dataOf(data)->track();
}

zvpAgentData* zvpConvexListAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry, zvpAgentData* data,
                                          zvVector4f* separatingNormal, zvpProcessCollisionOutput& output)
{
    if (!input.m_contactMgr)
    {
        // Nothing can own the points: report and leave the output as it was.
        ZV_ASSERT(0x57213DF1, false,
                  "No contact manager defined: You probably called processCollision on an Agent which is created "
                  "without a valid zvpContactMgr (e.g. like zvpShapePhantom)");
        return endOf(data);
    }
    ZV_TIMER_BEGIN_LIST("LtCvxLst", "StTim");
    ZV_ASSERT(0xF031ED45, isConvexList(*input.m_bodyB),
              "input.m_bodyB->getShape()->getType() == zvcdShapeType::CONVEX_LIST");
    for (const zvpCdBody* body : {input.m_bodyA, input.m_bodyB})
    {
        // Checks that the step length and the motion's inverse step length belong together: 1/60
        // with 60 gives 1 and passes, 1/30 with 60 gives 2 and is reported. Bodies whose pointer
        // is tagged as a bare transform have no such value and are skipped.
        const void* m = body->getMotionState();
        if (!(zvUlong(m) & 1u))
            ZV_ASSERT(0xAD56DAAA,
                      input.m_input->m_stepInfo.m_deltaTime *
                              static_cast<const zvMotionState*>(m)->getSweptTransform().getInvDeltaTime().getReal() <=
                          1.01f,
                      "Internal error: input for TIM calculation may be corrupted.");
    }
    // The caller may pass no normal, but processGsk reads the distance from its fourth component,
    // so there must be somewhere to store it.
    zvVector4f localNormal;
    zvVector4f& normal = separatingNormal ? *separatingNormal : localNormal;
    Data* d = dataOf(data);
    // Taken before the GSK attempt, so that after a failed one the children can write their
    // results as if it had not run.
    const zvpProcessCollisionOutputBackup backup(output);

    if (d->isGskMode() && processGsk(input, entry, data, normal, output))
    {
        backup.rollbackOutput(input.m_contactMgr, output);
        // Runs while the manifold is still intact, because it removes the manifold's points from
        // the contact manager. Only then may the mode bit drop and the track be constructed in the
        // agent's storage.
        zvpPredGskAgent3_cleanup(entry, data, input.m_contactMgr, output.m_constraintOwner);
        d->m_cache.m_gskFlags &= zvUint8(~Data::GSK_MODE);
        new (&d->track()) zvpAgent1nTrack;
        zvAgent1nMachine_InitTrack(d->track());
        d->hullTestCountdown() = Data::HULL_TEST_INTERVAL;
    }
    // Not an else: an agent that has just left GSK mode goes on here and processes its children in
    // the same step, so the pair is not without contacts for a step.
    if (!d->isGskMode())
    {
        ZV_TIMER_SPLIT_LIST("StStream");
        // The old value is tested, so the hull test runs when -1 is read. An interval of 4 would
        // give reads of 4, 3, 2, 1 and 0 without a test and then one with it, which starts the
        // count again.
        const int countdown = d->hullTestCountdown();
        d->hullTestCountdown() = zvInt16(countdown - 1);
        bool backToGsk = false;
        if (countdown < 0)
        {
            d->hullTestCountdown() = Data::HULL_TEST_INTERVAL;
            zvVector4f hullNormal;
            // Its scope closes before the switch below sets GSK_MODE, so the saved bits cannot
            // overwrite the new mode.
            KeepMode keep(d);
            backToGsk = zvpConvexList_isHullBeyondTolerance(input, d->m_cache, hullNormal);
        }
        if (backToGsk)
        {
            // The child agents and their points go first, then the track, which was built with
            // placement new and needs an explicit destructor call. After that the manifold can be
            // initialised as empty for the GSK step.
            zvAgent1nMachine_Destroy(d->track(), input.m_input->m_dispatcher, input.m_contactMgr,
                                     output.m_constraintOwner);
            d->track().~zvpAgent1nTrack();
            d->m_cache.m_gskFlags |= Data::GSK_MODE;
            d->manifold().init();
            backup.rollbackOutput(input.m_contactMgr, output);
            processGsk(input, entry, data, normal, output); // clear of the hull: nothing to map, no switch
        }
        else
        {
            // Only the distance is written. The huge negative value keeps the pair from being
            // taken as separated, whatever the children find.
            normal.setComponent<3>(-0.5f * 3.40282e38f);
            zvpConvexList_processChildren(d->track(), input, output);
        }
    }
    // Set in both modes once a step is complete, so the first-step depth test is not repeated, not
    // even after a return from stream mode.
    d->m_cache.m_gskFlags |= Data::PROCESSED;
    ZV_TIMER_END_LIST();
    return endOf(data);
}

void zvpConvexListAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher)
{
    zvpCollisionDispatcher::Agent3Funcs f;
    f.m_createFunc = zvpConvexListAgent3_create;
    f.m_destroyFunc = zvpConvexListAgent3_destroy;
    f.m_cleanupFunc = zvpConvexListAgent3_cleanup;
    f.m_removePointFunc = zvpConvexListAgent3_removePoint;
    f.m_commitPotentialFunc = zvpConvexListAgent3_commitPotential;
    f.m_createZombieFunc = zvpConvexListAgent3_createZombie;
    f.m_updateFilterFunc = zvpConvexListAgent3_updateFilter;
    f.m_invalidateTimFunc = zvpConvexListAgent3_invalidateTim;
    f.m_warpTimeFunc = zvpConvexListAgent3_warpTime;
    f.m_sepNormalFunc = zvpConvexListAgent3_sepNormal;
    f.m_processFunc = zvpConvexListAgent3_process;
    f.m_isPredictive = 1;
    // The convex list is registered as body B, as the asserts expect. In a pair of two lists, GSK
    // mode maps points on both sides, while stream mode splits only B and passes A on whole.
    dispatcher->registerAgent3(f, zvcdShapeType::CONVEX, zvcdShapeType::CONVEX_LIST);
    dispatcher->registerAgent3(f, zvcdShapeType::CONVEX_LIST, zvcdShapeType::CONVEX_LIST);
}
