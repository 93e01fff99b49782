#pragma once

// The stream agent of any shape against a list shape: every enabled child of
// the list goes to the one-to-n machine each step.

#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpMidphaseAgent3.h>

void zvpListAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher);

void zvpListAgent3_updateFilter(zvpAgentEntry* entry, zvpAgentData* data, const zvpCdBody& bodyA,
                                const zvpCdBody& bodyB, const zvpCollisionInput& input, zvpContactMgr* mgr,
                                zvpConstraintOwner* owner);
zvpAgentData* zvpListAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry, zvpAgentData* data,
                                    zvVector4f* separatingNormal, zvpProcessCollisionOutput& output);
