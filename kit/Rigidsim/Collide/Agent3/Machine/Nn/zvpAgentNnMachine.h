#pragma once

// The Nn agent machine: one agent entry per pair of overlapping linked
// collidables, kept in tracks. It creates, moves and destroys entries,
// keeps both collidables' entry lists pointing at them, runs each entry for
// a step (skipping pairs whose cached separating distance predicts no
// contact) and hands the points to the pair's contact manager.

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>

class zvpCollidable;
class zvpCollisionDispatcher;
class zvpConstraintOwner;
struct zvpCollisionInput;
struct zvpProcessCollisionInput;
struct zvpProcessCollisionOutput;

/// Transform shapes in a row that a chain may start with.
#define ZV_MAX_NUM_TRANSFORM_LEVELS 4

/// Buffers for collapsing the transform shapes at the top of one body's chain.
struct zvpAgentNnTransformLevels
{
    zvMotionState m_motions[ZV_MAX_NUM_TRANSFORM_LEVELS];
    zvpCdBody m_bodies[ZV_MAX_NUM_TRANSFORM_LEVELS];
};

zvpAgentNnEntry* zvAgentNnMachine_CreateAgent(zvpAgentNnTrack& track, zvpLinkedCollidable* collA,
                                              const zvpCdBody* cdBodyA, zvpLinkedCollidable* collB,
                                              const zvpCdBody* cdBodyB, zvUint8 transformFlag, int agentType,
                                              zvpProcessCollisionInput& input, zvpContactMgr* mgr);

/// The agent3 index of the pair and whether the collidables must be swapped first.
void zvAgentNnMachine_GetAgentType(const zvpCdBody* cdBodyA, const zvpCdBody* cdBodyB, const zvpCollisionInput& input,
                                   int& agentTypeOut, int& isFlippedOut);

/// Collapses the transform shapes at the top of body's chain; returns the body to run the agent on,
/// null when the chain holds more transform shapes in a row than the buffers (reported).
const zvpCdBody* zvAgentNnMachine_InitCdBodies(const zvpCdBody* body, zvpAgentNnTransformLevels& levels,
                                               zvUint8& transformFlagOut);

zvpAgentNnEntry* zvAgentNnMachine_FindAgent(const zvpLinkedCollidable* collA, const zvpLinkedCollidable* collB);

void zvAgentNnMachine_DestroyAgentEntry(zvpAgentNnTrack& track, zvpAgentNnEntry* entry,
                                        zvpCollisionDispatcher* dispatcher, zvpConstraintOwner* owner);
void zvAgentNnMachine_DestroyTrack(zvpAgentNnTrack& track, zvpCollisionDispatcher* dispatcher,
                                   zvpConstraintOwner* owner);

/// Frees the entry's slot: the track's last entry moves into it.
void zvAgentNnMachine_FreeEntry(zvpAgentNnTrack& track, zvpAgentNnEntry* entry);
/// FreeEntry for a caller walking the track's sectors, which knows the entry lies in it: the
/// search for its sector is skipped.
void zvAgentNnMachine_FreeEntryOfWalk(zvpAgentNnTrack& track, zvpAgentNnEntry* entry);
/// A copy of an entry of another track in a new slot of this one; the caller frees the source.
zvpAgentNnEntry* zvAgentNnMachine_AllocateEntry(zvpAgentNnTrack& track, zvpAgentNnEntry* entryFromOtherTrack);
/// Moves every entry of other into track; other is left empty.
void zvAgentNnMachine_AppendTrack(zvpAgentNnTrack& track, zvpAgentNnTrack& other);

/// Whether the entry lies in one of the track's entries' bytes.
bool zvAgentNnMachine_CheckTrackType(const zvpAgentNnTrack& track, const zvpAgentNnEntry* entry);
/// Reports every broken link between the track's entries and their collidables.
void zvAgentNnMachine_CheckTrack(const zvpAgentNnTrack& track);

void zvAgentNnMachine_ProcessAgent(zvpAgentNnEntry* entry, const zvpProcessCollisionInput& input,
                                   zvpProcessCollisionOutput& output);
/// The same per-entry step, for callers that collide single entries again.
void zvAgentNnMachine_ProcessEntry(zvpAgentNnEntry* entry, const zvpProcessCollisionInput& input,
                                   zvpProcessCollisionOutput& output);
/// Runs every entry and reports their points; returns the number skipped through the separating-normal cache.
int zvAgentNnMachine_ProcessTrackDiscrete(zvpConstraintOwner* owner, zvpAgentNnTrack& track,
                                          const zvpProcessCollisionInput& input);

void zvAgentNnMachine_InvalidateTimInEntry(zvpAgentNnEntry* entry, const zvpCollisionInput& input);
void zvAgentNnMachine_WarpTimeInEntry(zvpAgentNnEntry* entry, zvReal oldTime, zvReal newTime,
                                      const zvpCollisionInput& input);
void zvAgentNnMachine_UpdateShapeCollectionFilter(zvpAgentNnEntry* entry, const zvpCollisionInput& input,
                                                  zvpConstraintOwner* owner);

/// How far the two bodies can approach during the step: xyz linear, w angular.
void zvAgentNnMachine_CalcLinearMotionEstimate(const zvpCdBody& bodyA, const zvpCdBody& bodyB, zvReal deltaTime,
                                               zvVector4f& estimateOut);
