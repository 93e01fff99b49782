#pragma once

// The stream agent of any shape against a bounding-volume tree shape: each
// step it queries the tree with A's box in B's space and hands the sorted
// keys of the children it hits to the one-to-n machine.

#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpMidphaseAgent3.h>

struct zvpProcessCollisionInput;
class zvAabb;

/// Keys a query may return; the key list holds one less and its end.
#define ZV_BV_TREE_AGENT3_MAX_KEYS 2048

void zvpBvTreeAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher);

void zvpBvTreeAgent3_updateFilter(zvpAgentEntry* entry, zvpAgentData* data, const zvpCdBody& bodyA,
                                  const zvpCdBody& bodyB, const zvpCollisionInput& input, zvpContactMgr* mgr,
                                  zvpConstraintOwner* owner);
zvpAgentData* zvpBvTreeAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry, zvpAgentData* data,
                                      zvVector4f* separatingNormal, zvpProcessCollisionOutput& output);

/// A's box in B's space for the step (bTa: A in B's space; linearTimInfo: the step's motion estimate of the
/// pair), grown by half the tolerance; under continuous quality also clipped to the sphere A's mass centre
/// keeps it in and swept along the motion. extentsOut: the box's size before the sweep; pathOut: the
/// motion in B's space.
void zvpBvTreeAgent3_calcStepAabb(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvTransformf& bTa,
                                  const zvVector4f& linearTimInfo, const zvpProcessCollisionInput& input, zvAabb& aabb,
                                  zvVector4f& extentsOut, zvVector4f& pathOut);

/// Writes the keys of B's children that A's box may reach during the step (bTa: A in B's space; linearTimInfo:
/// the step's motion estimate of the pair) and ZV_INVALID_SHAPE_KEY after them; returns their number, at
/// most maxNumKeys - 1.
int zvpBvTreeAgent3_calcAabbAndQueryTree(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvTransformf& bTa,
                                         const zvVector4f& linearTimInfo, const zvpProcessCollisionInput& input,
                                         zvpShapeKey* keys, int maxNumKeys);
