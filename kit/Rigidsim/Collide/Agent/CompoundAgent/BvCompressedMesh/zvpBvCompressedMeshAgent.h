#pragma once

// The bv-tree agent for bv compressed meshes: the same children, cache and
// merge, with linear casts swept through the mesh's own box cast.

#include <Rigidsim/Collide/Agent/CompoundAgent/BvTree/zvpBvTreeAgent.h>

class zvpBvCompressedMeshAgent : public zvpBvTreeAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBvCompressedMeshAgent);

    explicit zvpBvCompressedMeshAgent(zvpContactMgr* mgr) : zvpBvTreeAgent(mgr) {}

    void linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                    zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) override;

    /// Body B is the mesh.
    static zvpCollisionAgent* create(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr);
    /// Body A is the mesh.
    static zvpCollisionAgent* createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpContactMgr* mgr);
    /// Both are meshes: A is queried unless it has fewer children than B.
    static zvpCollisionAgent* createForTwoMeshes(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                 const zvpCollisionInput& input, zvpContactMgr* mgr);

    /// A's box cast through the mesh (body B); every primitive met runs the pair's cast.
    static void queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                zvpCdPointCollector* startCollector);
    static void queryLinearCastFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                       const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                       zvpCdPointCollector* startCollector);

    /// (BV_COMPRESSED_MESH, ALL) flipped, (ALL, BV_COMPRESSED_MESH), (BV_COMPRESSED_MESH, BV_COMPRESSED_MESH).
    static void registerAgent(zvpCollisionDispatcher* dispatcher);
};
