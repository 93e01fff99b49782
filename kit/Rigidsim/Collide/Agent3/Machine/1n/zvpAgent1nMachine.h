#pragma once

// The one-to-n machine: creation, vovevaveviv and the walks of a track, the
// filter rewrite, and the per-step pass that merges a sorted key list into
// the track while it runs every child agent and packs the entries afresh.

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>

class zvpCollisionDispatcher;
class zvpConstraintOwner;
class zvpContactMgr;
class zvpShapeContainer;
struct zvpCollisionInput;
struct zvpProcessCollisionInput;
struct zvpProcessCollisionOutput;

/// The context of a filter rewrite.
struct zvpAgent1nMachine_VisitorInput
{
    const zvpCdBody* m_bodyA = ZV_NULL;
    const zvpCdBody* m_collectionBodyB = ZV_NULL;
    /// Null against a single container.
    const zvpShapeContainer* m_containerShapeA = ZV_NULL;
    const zvpShapeContainer* m_containerShapeB = ZV_NULL;
    const zvpCollisionInput* m_input = ZV_NULL;
    zvpContactMgr* m_contactMgr = ZV_NULL;
    zvpConstraintOwner* m_constraintOwner = ZV_NULL;
    void* m_clientData = ZV_NULL;
};

/// The two bodies of a start-time input, carrying plain transforms.
struct zvpAgent1nStartTimeBodies
{
    zvTransformf m_transforms[2];
    zvpCdBody m_bodies[2];
};

/// Walks an ascending key list that ends with ZV_INVALID_SHAPE_KEY.
class zvpCpuSingleContainerIterator
{
public:
    zvpCpuSingleContainerIterator(const zvpShapeContainer* container, const zvpShapeKey* keys)
        : m_container(container), m_keys(keys), m_key(ZV_INVALID_SHAPE_KEY)
    {
    }
    ZV_FORCE_INLINE void update() { m_key = *m_keys; }
    ZV_FORCE_INLINE void next() { ++m_keys; }
    ZV_FORCE_INLINE zvpShapeKey getShapeKey() const { return m_key; }
    const zvpShape* getChildShape();
    bool isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB) const;

private:
    zvpShapeBufferStorage m_buffer;
    const zvpShapeContainer* m_container;
    const zvpShapeKey* m_keys;
    zvpShapeKey m_key;
};

/// Walks an ascending key-pair list (by key of B, then key of A) that ends with two ZV_INVALID_SHAPE_KEY.
class zvpCpuDoubleContainerIterator
{
public:
    zvpCpuDoubleContainerIterator(const zvpShapeContainer* containerA, const zvpShapeContainer* containerB,
                                  const zvpShapeKeyPair* keys)
        : m_containerA(containerA), m_containerB(containerB),
          m_keys(keys), m_pair{ZV_INVALID_SHAPE_KEY, ZV_INVALID_SHAPE_KEY}, m_fetched{ZV_INVALID_SHAPE_KEY,
                                                                                      ZV_INVALID_SHAPE_KEY}
    {
    }
    ZV_FORCE_INLINE void update() { m_pair = *m_keys; }
    ZV_FORCE_INLINE void next() { ++m_keys; }
    ZV_FORCE_INLINE zvpShapeKeyPair getShapeKeyPair() const { return m_pair; }
    /// A child is fetched again only when its key changed since the last call.
    void getChildShapes(const zvpShape*& shapeAOut, const zvpShape*& shapeBOut);
    bool isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA, const zvpCdBody& bodyB) const;

private:
    zvpShapeBufferStorage m_bufferA;
    zvpShapeBufferStorage m_bufferB;
    const zvpShapeContainer* m_containerA;
    const zvpShapeContainer* m_containerB;
    const zvpShapeKeyPair* m_keys;
    zvpShapeKeyPair m_pair;
    zvpShapeKeyPair m_fetched;
    const zvpShape* m_shapeA = ZV_NULL;
    const zvpShape* m_shapeB = ZV_NULL;
};

/// One sector holding only the END entry.
void zvAgent1nMachine_InitTrack(zvpAgent1nTrack& track);
/// Frees the spare sector the machine may have left in the input, and clears it.
void zvAgent1nMachine_ReleaseSpareSector(zvpProcessCollisionInput& input);
/// Destroys every agent and frees every sector; the track is left without sectors.
void zvAgent1nMachine_Destroy(zvpAgent1nTrack& track, zvpCollisionDispatcher* dispatcher, zvpContactMgr* mgr,
                              zvpConstraintOwner* owner);
void zvAgent1nMachine_InvalidateTim(zvpAgent1nTrack& track, const zvpCollisionInput& input);
/// Planes computed at oldTime move to newTime; all others become invalid.
void zvAgent1nMachine_WarpTime(zvpAgent1nTrack& track, zvReal oldTime, zvReal newTime, const zvpCollisionInput& input);
/// The first entry with the key pair and its state; null at the END entry.
zvpAgent1nMachineEntry* zvAgent1nMachine_FindAgent(zvpAgent1nTrack& track, zvpShapeKey keyA, zvpShapeKey keyB,
                                                   zvpAgentData** stateOut);
/// Asks the filter again for every entry: refused agents are destroyed, NULL entries dropped.
void zvAgent1nMachine_UpdateFilterSingle(zvpAgent1nTrack& track, const zvpAgent1nMachine_VisitorInput& input);
/// The same for the children of m_containerShapeA (below m_bodyA) against those of m_containerShapeB.
void zvAgent1nMachine_UpdateFilterDouble(zvpAgent1nTrack& track, const zvpAgent1nMachine_VisitorInput& input);

void zvAgent1nMachine_FlipInput(const zvpAgent3ProcessInput& input, zvpAgent3ProcessInput& out);
void zvAgent1nMachine_InitStartTimeInput(const zvpAgent3ProcessInput& input, zvpAgent1nStartTimeBodies& bodies,
                                         zvpAgent3ProcessInput& out);

/// Decides for every potential contact of output.m_potentialContacts whether it becomes a contact point,
/// is covered by a better point or conflicts with another; conflicting pairs of convex children are
/// corrected together. Points left without an id leave the output.
void zvAgent1nMachine_Weld(const zvpAgent3ProcessInput& input, const zvpShapeContainer* containerB,
                           zvpProcessCollisionOutput& output);

/// One step of body A against the children of containerB listed in keys (null: the children are unchanged).
void zvAgent1nMachine_ProcessSingle(zvpAgent1nTrack& track, const zvpAgent3ProcessInput& input,
                                    const zvpShapeContainer* containerB, const zvpShapeKey* keys,
                                    zvpProcessCollisionOutput& output);
/// One step of the children of containerA against those of containerB listed in keys (null: unchanged).
/// Both bodies of input are the containers' bodies. No welding.
void zvAgent1nMachine_ProcessDouble(zvpAgent1nTrack& track, const zvpAgent3ProcessInput& input,
                                    const zvpShapeContainer* containerA, const zvpShapeContainer* containerB,
                                    const zvpShapeKeyPair* keys, zvpProcessCollisionOutput& output);
