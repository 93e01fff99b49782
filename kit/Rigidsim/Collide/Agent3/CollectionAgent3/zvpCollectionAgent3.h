#pragma once

// The stream agent of a convex body against a shape collection: the convex
// body is wrapped as a one-child list for one step and the pair runs through
// the collection-collection agent, which hands the machine B's keys only.

#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpMidphaseAgent3.h>

void zvpCollectionAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher);

zvpAgentData* zvpCollectionAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry, zvpAgentData* data,
                                          zvVector4f* separatingNormal, zvpProcessCollisionOutput& output);
