#pragma once

// The agent data and the shared functions of the stream agents whose only
// state is a one-to-n track of child agents: the bounding-volume tree, list
// and collection agents. Each step they hand the machine the children (or
// child pairs) that may touch; the machine keeps one child entry for each.

#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/zvpShapeKey.h>

struct zvpMidphaseAgentData
{
    /// Written at creation, never read.
    zvUint32 m_marker;
    zvpAgent1nTrack m_agent1nTrack;
};
static_assert(sizeof(zvpMidphaseAgentData) == 24, "marker, then one heap array (64-bit)");
/// The data's room in an entry: the next 16-byte boundary.
constexpr int ZV_MIDPHASE_AGENT_DATA_SIZE = (int(sizeof(zvpMidphaseAgentData)) + 15) & ~15;
static_assert(ZV_MIDPHASE_AGENT_DATA_SIZE <= zvpAgentNnTrack::MIDPHASE_NET_SIZE, "fits an Nn midphase entry");
static_assert(ZV_MIDPHASE_AGENT_DATA_SIZE + int(sizeof(zvpAgent1nMachinePaddedEntry)) <=
                  zvpAgent1nTrack::MAX_ENTRY_SIZE,
              "fits a one-to-n entry");

ZV_FORCE_INLINE zvpMidphaseAgentData* zvpMidphaseAgent3_getData(zvpAgentData* data)
{
    return reinterpret_cast<zvpMidphaseAgentData*>(data);
}
ZV_FORCE_INLINE zvpAgentData* zvpMidphaseAgent3_getEnd(zvpAgentData* data)
{
    return reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(data) + ZV_MIDPHASE_AGENT_DATA_SIZE);
}

zvpAgentData* zvpMidphaseAgent3_create(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data);
void zvpMidphaseAgent3_destroy(zvpAgentEntry* entry, zvpAgentData* data, zvpContactMgr* mgr, zvpConstraintOwner* owner,
                               zvpCollisionDispatcher* dispatcher);
void zvpMidphaseAgent3_invalidateTim(zvpAgentEntry* entry, zvpAgentData* data, const zvpCollisionInput& input);
void zvpMidphaseAgent3_warpTime(zvpAgentEntry* entry, zvpAgentData* data, zvReal oldTime, zvReal newTime,
                                const zvpCollisionInput& input);

/// Asks the filter again for every child entry of the track (B's container against A).
void zvpMidphaseAgent3_updateFilterSingle(zvpAgent1nTrack& track, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpCollisionInput& input, zvpContactMgr* mgr,
                                          zvpConstraintOwner* owner);

/// A record with the shared functions and the given process and filter functions.
zvpCollisionDispatcher::Agent3Funcs zvpMidphaseAgent3_makeFuncs(zvpCollisionDispatcher::Agent3ProcessFunc process,
                                                                zvpCollisionDispatcher::Agent3UpdateFilterFunc filter);

/// Scratch room for count + 1 keys from the thread's stack, padded to 128 bytes; free with the same count.
zvpShapeKey* zvpMidphaseAgent3_allocateKeys(int count);
void zvpMidphaseAgent3_freeKeys(zvpShapeKey* keys, int count);
