/*
 * Builds a temporary list shape and collidable around body A on the call stack and passes them on
 * in A's place. The real body travels along as the override body: the callee uses it to recognise
 * the wrapper's ready-made box and to hand the real body back to the one-to-n machine. The list
 * and the wrapper end with the call.
 */
#include <Rigidsim/Collide/Agent3/CollectionAgent3/zvpCollectionAgent3.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent3/CollectionCollectionAgent3/zvpCollectionCollectionAgent3.h>
#include <Rigidsim/Collide/Agent3/ListAgent3/zvpListAgent3.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>

zvpAgentData* zvpCollectionAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry, zvpAgentData* data,
                                          zvVector4f* separatingNormal, zvpProcessCollisionOutput& output)
{
    ZV_TIMER_BEGIN("TtColl3");
    const zvpCdBody& bodyA = *input.m_bodyA;
    ZV_ASSERT(0xAD893433, input.m_overrideBodyA == ZV_NULL, "This may be an incorrect assert. Just testing.");
    ZV_ASSERT(0x733AAEA1, (zvUlong(bodyA.getMotionState()) & 1u) == 0,
              "This cdbody has only a transform, not a motionstate");

    // The list takes a reference on A's shape and its destructor gives it back.
    const zvpShape* child = bodyA.getShape();
    zvpListShape list(&child, 1);
    zvpCollidable wrapper;
    wrapper.setShape(&list, ZV_INVALID_SHAPE_KEY);
    wrapper.m_motion = bodyA.m_motion;
    wrapper.setParent(bodyA.getParent());
    // Only a body without a parent is a full collidable with a bounding volume to copy. For a
    // child body the wrapper keeps its parent instead, and the callee then computes the box from
    // the shape.
    if (!bodyA.getParent())
    {
        const zvpCollidable& root = static_cast<const zvpCollidable&>(bodyA);
        // Only the box itself: the wrapper must not own (and free) A's child-box cache.
        zvpCollidableBoundingVolumeData& bv = wrapper.m_boundingVolumeData;
        bv = root.m_boundingVolumeData;
        bv.m_numChildShapeAabbs = bv.m_capacityChildShapeAabbs = 0;
        bv.m_childShapeAabbs = ZV_NULL;
        bv.m_childShapeKeys = ZV_NULL;
        wrapper.setAllowedPenetrationDepth(root.getAllowedPenetrationDepth());
    }

    zvpAgent3ProcessInput in = input;
    in.m_bodyA = &wrapper;
    in.m_overrideBodyA = &bodyA;
    zvpAgentData* end = zvpCollectionCollectionAgent3_process(in, entry, data, separatingNormal, output);
    ZV_TIMER_END();
    return end;
}

void zvpCollectionAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher)
{
    // The track filled here is keyed by B's children alone, so it goes with the list agent's
    // filter update and not with the pairwise one of the collection-collection agent.
    dispatcher->registerAgent3(zvpMidphaseAgent3_makeFuncs(zvpCollectionAgent3_process, zvpListAgent3_updateFilter),
                               zvcdShapeType::CONVEX, zvcdShapeType::COLLECTION);
}
