/*
 * Finds which children of a tree shape another body may touch during a step and passes their keys
 * to the one-to-n machine, which does the narrow phase. In each process call the data flows from a
 * box in B's space, through the tree query into a scratch key array, to a sorted list closed by an
 * end key. State that lasts between steps sits in the track inside the agent data; the key array
 * lives for one call. Creation, destruction and the time functions come from the shared midphase
 * functions, joined at registration with the process and filter functions defined here.
 */
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpBvTreeAgent3.h>

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>

#include <algorithm>
#include <xmmintrin.h>

namespace
{
    constexpr int WARN_NUM_HITS = 256;

    // The cast is unchecked and the result is dereferenced, so the body must have a motion state.
    // Only the continuous branch of the box calculation asks for it.
    const zvMotionState& motionOf(const zvpCdBody& body)
    {
        return *static_cast<const zvMotionState*>(body.getMotionState());
    }

    /// The machine's first reads of a pair's track are its list of sectors and their heads, which have mostly
    /// left the cache since the pair's last step. The list is asked for at once, the heads once the list is
    /// likely there, before the tree's query, so that both arrive during it.
    ZV_FORCE_INLINE void prefetchSectorList(const zvpAgent1nTrack* track)
    {
        if (track)
            _mm_prefetch(reinterpret_cast<const char*>(track->m_sectors.begin()), _MM_HINT_T0);
    }
    // Reading m_sectors[i] is a real load from the list, which is why the list itself is
    // prefetched earlier. At most the first four sectors are fetched, each over its full size in
    // steps of 64 bytes.
    ZV_FORCE_INLINE void prefetchSectors(const zvpAgent1nTrack* track)
    {
        if (!track)
            return;
        const int n = zvMin2(track->m_sectors.getSize(), 4);
        for (int i = 0; i < n; ++i)
        {
            const char* sector = reinterpret_cast<const char*>(track->m_sectors[i]);
            for (int line = 0; line < zvpAgent1nSector::SECTOR_SIZE; line += 64)
                _mm_prefetch(sector + line, _MM_HINT_T0);
        }
    }

    // Compares exact type ids and serves only the assertion in the filter update, so a further
    // tree type has to be added here to pass it.
    bool isBvTreeType(int type)
    {
        return type == zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE || type == zvcdShapeType::BV_TREE ||
               type == zvcdShapeType::TAZU || type == zvcdShapeType::STATIC_COMPOUND ||
               type == zvcdShapeType::BV_COMPRESSED_MESH;
    }
} // namespace

// The order matters: the box is grown, then clipped, then measured for extentsOut, and only then
// swept. Without continuous quality it stops after the first growth, but pathOut is already set by
// then.
void zvpBvTreeAgent3_calcStepAabb(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvTransformf& bTa,
                                  const zvVector4f& linearTimInfo, const zvpProcessCollisionInput& input, zvAabb& aabb,
                                  zvVector4f& extentsOut, zvVector4f& pathOut)
{
    const zvReal halfTolerance = 0.5f * input.m_tolerance;
    zvVector4f& path = pathOut;
    path.setRotatedInverseDir(bodyB.getTransform().getRotation(), linearTimInfo);

    if (!input.m_collisionQualityInfo->m_continuous)
    {
        bodyA.getShape()->getAabb(bTa, halfTolerance, aabb);
        extentsOut.setSub(aabb.m_max, aabb.m_min);
        return;
    }
    const zvMotionState& a = motionOf(bodyA);
    const zvMotionState& b = motionOf(bodyB);
    const zvReal rA = a.m_objectRadius, rB = b.m_objectRadius;
    const zvReal wA = a.m_deltaAngle.getComponent<3>(), wB = b.m_deltaAngle.getComponent<3>();
    // Turning by a small angle moves a point at radius r by about angle times r, so the margin
    // covers both rotations over A's radius plus a term for B's own size. With half tolerance
    // 0.05, wA 0.1, wB 0.2, rA 1 and rB 2 it is 0.05 + 0.3 + 0.08 = 0.43.
    bodyA.getShape()->getAabb(bTa, halfTolerance + (wA + wB) * rA + wB * wB * rB, aabb);

    // A spinning body's box may not grow past the sphere its mass centre keeps it in.
    zvVector4f centre;
    centre.setTransformedInversePos(bodyB.getTransform(), a.getSweptTransform().m_centerOfMass1);
    // Half the side of a cube around A's mass centre. With the numbers above it is 1 + 0.05 + 0.08
    // = 1.13; taking the larger minimum and the smaller maximum below leaves the overlap of both
    // boxes.
    const zvReal e = rA + halfTolerance + wB * wB * rB;
    const zvVector4f half(e, e, e, 0.0f);
    zvVector4f lo, hi;
    lo.setSub(centre, half);
    hi.setAdd(centre, half);
    aabb.m_min.setMax(aabb.m_min, lo);
    aabb.m_max.setMin(aabb.m_max, hi);
    extentsOut.setSub(aabb.m_max, aabb.m_min);

    // When B turns, a point of A appears to move the opposite way in B's space, hence arm × angle
    // and not angle × arm. The swept motion may span a longer time than this step, so the turn is
    // scaled by their ratio: a step of 1/120 against an inverse time of 60 gives 0.5.
    if (wB > 0.0f)
    {
        zvVector4f arm, turn;
        arm.setSub(centre, b.getSweptTransform().m_centerOfMassLocal);
        turn.setCross(arm, b.m_deltaAngle);
        const zvReal scale = input.m_stepInfo.m_deltaTime * b.getSweptTransform().getInvDeltaTime().getReal();
        turn.mul(zvSimdReal(scale));
        path.add(turn);
    }
    // Each side grows only in the direction of travel. A path of (3, -2, 0) moves the minimum by
    // (0, -2, 0) and the maximum by (3, 0, 0), so the box covers both the start and the end.
    zvVector4f zero;
    zero.setZero();
    zvVector4f down, up;
    down.setMin(zero, path);
    up.setMax(zero, path);
    aabb.m_min.add(down);
    aabb.m_max.add(up);
}

namespace
{
    /// track: the pair's track, whose sectors are asked for before the query.
    ZV_FORCE_INLINE int calcAabbAndQueryTree(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvTransformf& bTa,
                                             const zvVector4f& linearTimInfo, const zvpProcessCollisionInput& input,
                                             zvpShapeKey* keys, int maxNumKeys, const zvpAgent1nTrack* track)
    {
        zvAabb aabb;
        zvVector4f extents, path;
        zvpBvTreeAgent3_calcStepAabb(bodyA, bodyB, bTa, linearTimInfo, input, aabb, extents, path);
        prefetchSectors(track);

        const zvpBvTreeShape* tree = static_cast<const zvpBvTreeShape*>(bodyB.getShape());
        int count = int(tree->queryAabbImpl(aabb, keys, maxNumKeys));
        if (count > WARN_NUM_HITS)
            ZV_WARN(0xAD345A23,
                    "Peformance warning: zvpBvTreeShape::queryAabb() returned more than 256 zvpShapeKey hits.");
        // A count equal to maxNumKeys already breaks the limit, because the end key needs a place
        // too. The filter, if there is one, may rework the keys and give a new count; without one
        // the list is cut short.
        if (count >= maxNumKeys)
        {
            if (input.m_filter)
                count = input.m_filter->numShapeKeyHitsLimitBreached(input, bodyA, bodyB, tree, aabb, keys, maxNumKeys);
            // Keeps the write of the end key inside the array whatever the filter returned: with
            // room for 2048 keys, 2048 becomes 2047 and the end key goes to the last place.
            // maxNumKeys must be at least 1.
            count = std::clamp(count, 0, maxNumKeys - 1);
        }
        keys[count] = ZV_INVALID_SHAPE_KEY;
        return count;
    }
} // namespace

// Callers without a track get the same query, only with no sector prefetch.
int zvpBvTreeAgent3_calcAabbAndQueryTree(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvTransformf& bTa,
                                         const zvVector4f& linearTimInfo, const zvpProcessCollisionInput& input,
                                         zvpShapeKey* keys, int maxNumKeys)
{
    return calcAabbAndQueryTree(bodyA, bodyB, bTa, linearTimInfo, input, keys, maxNumKeys, ZV_NULL);
}

zvpAgentData* zvpBvTreeAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry*, zvpAgentData* data,
                                      zvVector4f*, zvpProcessCollisionOutput& output)
{
    ZV_TIMER_BEGIN_LIST("LtBvTree3", "StQueryTree");
    zvpAgent1nTrack& track = zvpMidphaseAgent3_getData(data)->m_agent1nTrack;
    prefetchSectorList(&track);
    // The allocator adds one place for the end key, so passing the maximum less one yields exactly
    // the capacity given to the query below.
    zvpShapeKey* keys = zvpMidphaseAgent3_allocateKeys(ZV_BV_TREE_AGENT3_MAX_KEYS - 1);
    zvTransformf bTa;
    bTa.setInverse(input.m_aTb);
    const int count = calcAabbAndQueryTree(*input.m_bodyA, *input.m_bodyB, bTa, input.m_linearTimInfo, *input.m_input,
                                           keys, ZV_BV_TREE_AGENT3_MAX_KEYS, &track);
    if (keys[count] != ZV_INVALID_SHAPE_KEY)
    {
        ZV_ASSERT(0xF0432345, false, "Your result from queryAabb deleted the ZV_INVALID_SHAPE_KEY entry");
        keys[count] = ZV_INVALID_SHAPE_KEY; // the machine reads up to the end key
    }
    // Only the first count keys are sorted, so the end key stays last. Lists of zero or one key
    // need no sorting.
    if (count > 1)
        std::sort(keys, keys + count);

    ZV_TIMER_SPLIT_LIST("StNarrow");
    // Runs even when the query found nothing; the list then holds just the end key, so the machine
    // still sees that no child is near.
    zvAgent1nMachine_ProcessSingle(track, input, input.m_bodyB->getShape()->getContainer(), keys, output);
    ZV_TIMER_END_LIST();
    // The count must equal the one used to allocate, since the block's size is worked out from it
    // again. The machine must be done with the keys by now.
    zvpMidphaseAgent3_freeKeys(keys, ZV_BV_TREE_AGENT3_MAX_KEYS - 1);
    return zvpMidphaseAgent3_getEnd(data);
}

void zvpBvTreeAgent3_updateFilter(zvpAgentEntry*, zvpAgentData* data, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                  const zvpCollisionInput& input, zvpContactMgr* mgr, zvpConstraintOwner* owner)
{
    ZV_ASSERT(0xF031ED45, isBvTreeType(bodyB.getShape()->getType()), "bodyB.getShape()->isBvTree()");
    zvpMidphaseAgent3_updateFilterSingle(zvpMidphaseAgent3_getData(data)->m_agent1nTrack, bodyA, bodyB, input, mgr,
                                         owner);
}

void zvpBvTreeAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher)
{
    // Shares every function but these two with the other midphase agents.
    const zvpCollisionDispatcher::Agent3Funcs f =
        zvpMidphaseAgent3_makeFuncs(zvpBvTreeAgent3_process, zvpBvTreeAgent3_updateFilter);
    dispatcher->registerAgent3(f, zvcdShapeType::ALL_SHAPE_TYPES, zvcdShapeType::BV_TREE);
}
