#pragma once

// The stream agent of two bodies made of children (collections or
// bounding-volume trees): each step it finds the child pairs whose integer
// boxes overlap with a one-axis sweep and hands them to the one-to-n machine.
// The collection agent (a convex body against a collection) runs through it
// with the convex body wrapped as a one-child list.

#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpMidphaseAgent3.h>

class zvpShapeContainer;
struct zvpProcessCollisionInput;

/// Child pairs a step can hold; the pair list ends with one more, {ZV_INVALID_SHAPE_KEY, ZV_INVALID_SHAPE_KEY}.
#define ZV_COLLECTION_AGENT3_MAX_KEY_PAIRS 2047

/// Set once the collection agents are registered with any dispatcher.
extern bool g_zvpCollectionCollectionAgent3Registered;

void zvpCollectionCollectionAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher);

void zvpCollectionCollectionAgent3_updateFilter(zvpAgentEntry* entry, zvpAgentData* data, const zvpCdBody& bodyA,
                                                const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                                zvpContactMgr* mgr, zvpConstraintOwner* owner);
zvpAgentData* zvpCollectionCollectionAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry,
                                                    zvpAgentData* data, zvVector4f* separatingNormal,
                                                    zvpProcessCollisionOutput& output);

/// Writes the overlapping child pairs of the input's bodies, in the one-to-n machine's order (key of B, then
/// key of A), and the terminator pair; pairsOut has room for ZV_COLLECTION_AGENT3_MAX_KEY_PAIRS + 1.
int zvpCollectionCollectionAgent3_findKeyPairs(const zvpAgent3ProcessInput& input, const zvpShapeContainer* containerA,
                                               const zvpShapeContainer* containerB, zvpShapeKeyPair* pairsOut);

/// The integer boxes of body's children sorted by minimum x, at most capacity of them (a larger set is
/// reported and cut). standIn: the convex body a one-child list wraps, or null.
int zvpCollectionCollectionAgent3_calcChildAabbs(zv1AxisSweep::AabbInt* aabbsOut, const zvpCdBody& body,
                                                 const zvpCdBody* standIn, const zvpShapeContainer* container,
                                                 const zvpProcessCollisionInput& input, int capacity);
