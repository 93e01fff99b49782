#pragma once

// The bv-tree agent for bv compressed meshes, casting through the mesh's
// own box cast.

#include <Rigidsim/Collide/Agent/CompoundAgent/BvTree/zvpBoxCastTreeAgent.h>

class zvpBvCompressedMeshAgent : public zvpBoxCastTreeAgent<zvpBvCompressedMeshAgent>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBvCompressedMeshAgent);

    using zvpBoxCastTreeAgent::zvpBoxCastTreeAgent;

    /// Both are meshes: A is queried unless it has fewer children than B.
    static zvpCollisionAgent* createForTwoMeshes(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                 const zvpCollisionInput& input, zvpContactMgr* mgr);

    /// (BV_COMPRESSED_MESH, ALL) flipped, (ALL, BV_COMPRESSED_MESH), (BV_COMPRESSED_MESH, BV_COMPRESSED_MESH).
    static void registerAgent(zvpCollisionDispatcher* dispatcher);
};
