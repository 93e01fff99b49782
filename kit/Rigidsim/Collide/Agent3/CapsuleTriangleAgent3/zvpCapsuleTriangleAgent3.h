#pragma once

// The stream agent of a capsule against a triangle: up to three contacts
// (both end points and one edge point) from the closed-form routine, each
// keeping its contact-point id in its own slot and welded at shared edges.

#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>

/// The agent data: the three slots' ids and the triangle's distance cache.
struct zvpCapsuleTriangleCache3
{
    enum
    {
        NUM_POINTS = 3
    };
    /// ZV_INVALID_CONTACT_POINT where the slot has no point (or a potential one).
    zvUint16 m_contactPointId[NUM_POINTS];
    zvUint16 m_spare;
    /// The triangle's inverse edge lengths and normal length, kept unaligned to fit the 32 bytes.
    zvReal m_invEdgeLen[4];
    zvReal m_normalLen;
};
static_assert(sizeof(zvpCapsuleTriangleCache3) == 28);

namespace zvpCapsuleTriangleAgent3
{
    /// Bytes the agent occupies in the stream.
    constexpr int DATA_SIZE = 32;
} // namespace zvpCapsuleTriangleAgent3

void zvpCapsuleTriangleAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher);
zvpAgentData* zvpCapsuleTriangleAgent3_create(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data);
zvpAgentData* zvpCapsuleTriangleAgent3_cleanup(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr,
                                               zvpConstraintOwner* owner);
void zvpCapsuleTriangleAgent3_destroy(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr,
                                      zvpConstraintOwner* owner, zvpCollisionDispatcher* dispatcher);
void zvpCapsuleTriangleAgent3_removePoint(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id);
void zvpCapsuleTriangleAgent3_commitPotential(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id);
void zvpCapsuleTriangleAgent3_createZombie(zvpAgentEntry* entry, zvpAgentData* data, zvUint16 id);
/// The nearer end point's normal, w the distance.
void zvpCapsuleTriangleAgent3_sepNormal(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data,
                                        zvVector4f& separatingNormalOut);
zvpAgentData* zvpCapsuleTriangleAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry,
                                               zvpAgentData* data, zvVector4f* separatingNormal,
                                               zvpProcessCollisionOutput& output);
