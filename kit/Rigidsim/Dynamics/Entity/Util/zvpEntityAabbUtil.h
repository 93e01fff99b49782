#pragma once

// The boxes the broadphase reads of moving bodies: the current box with half
// the collision tolerance, plus an expansion that covers the last step's
// motion, quantised to the broadphase's 32-bit grid and stored in the
// collidable's bounding volume data. Collections with a child cache also get
// one quantised box per child, sorted by minimum x. Nothing here talks to the
// broadphase.

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Aabb/zvAabb16.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>

class zvpCollidable;
struct zvpCollidableBoundingVolumeData;
class zvpEntity;
class zvMotionState;
class zvpShape;

namespace zvpEntityAabbUtil
{
    /// Recomputes the bounding volume data of every entity; nothing for a count below 1.
    void updateAabbs(const zvpCollisionInput* input, zvpEntity** entities, int numEntities);

    /// Marks the data of every entity as not computed, so the next update recomputes it.
    void invalidateAabbs(zvpEntity** entities, int numEntities);

    /// The data of one collidable over its shape and motion state: the child
    /// cache path for a collection with cache room (static compounds excepted),
    /// the single-box path otherwise. A collidable without a shape is left alone.
    void updateCollidableAabb(const zvpCollisionInput& input, const zvMotionState& motionState,
                              zvpCollidable& collidable);

    /// The single-box path's expansion of box (the shape's box at the current
    /// transform): the turn of the last step bounded by the object radius, then
    /// the move back to the step's start.
    void calcExpandedAabb(const zvAabb& box, const zvMotionState& motionState, zvReal halfTolerance,
                          zvAabb& expandedOut);

    /// Quantises both boxes into out: out's min and max come from the
    /// unexpanded box, its expansion bytes (units of 2^shift, rounded down)
    /// from the expanded one. m_shapeKeyByte is left as it was.
    void encodeAabbs(const zvpCollisionInput::Aabb32Info& info, const zvAabb& unexpanded, const zvAabb& expanded,
                     zvAabbUint32& out);
    /// The same into a collidable's bounding volume data, whose child cache stays as it was.
    void encodeAabbs(const zvpCollisionInput::Aabb32Info& info, const zvAabb& unexpanded, const zvAabb& expanded,
                     zvpCollidableBoundingVolumeData& out);
} // namespace zvpEntityAabbUtil
