#pragma once

// The stream agent of two boxes: the persistent box-box manifold of up to
// eight feature pairs, kept in the entry and updated by the closed-form
// detection each step.

#include <Rigidsim/Collide/BoxBox/zvpBoxBoxManifold.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>

namespace zvpBoxBoxAgent3
{
    constexpr int DATA_SIZE = int(sizeof(zvpBoxBoxManifold));
}

void zvpBoxBoxAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher);
zvpAgentData* zvpBoxBoxAgent3_create(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data);
zvpAgentData* zvpBoxBoxAgent3_cleanup(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr,
                                      zvpConstraintOwner* owner);
void zvpBoxBoxAgent3_destroy(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr, zvpConstraintOwner* owner,
                             zvpCollisionDispatcher* dispatcher);
void zvpBoxBoxAgent3_removePoint(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id);
void zvpBoxBoxAgent3_commitPotential(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id);
void zvpBoxBoxAgent3_createZombie(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id);
zvpAgentData* zvpBoxBoxAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry, zvpAgentData* data,
                                      zvVector4f* separatingNormal, zvpProcessCollisionOutput& output);
