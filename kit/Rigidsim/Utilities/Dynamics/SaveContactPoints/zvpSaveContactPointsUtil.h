#pragma once

// Snapshots of the contact state of body pairs and their restoration: the
// agents' cached data, the contact points and their properties go into one
// zvpSerializedAgentNnEntry per touching pair, and come back into the agents
// of a world holding the same bodies, so a restored scene goes on without
// settling again. Only agent3 agents of the nine saved kinds under a simple
// constraint contact manager are saved.
//
// The snapshot is the record array a physics system with contacts keeps
// (each element holds one reference); saving appends to it, loading walks
// it from the last record to the first and may remove records that fail.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Physics/Constraint/Data/zvpConstraintInfo.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSerializedAgentNnEntry.h>

class zvpCollisionDispatcher;
class zvpEntity;
class zvpWorld;
struct zvpAgentNnEntry;
struct zvpAgent1nTrack;
struct zvpCollisionInput;
struct zvpProcessCollisionInput;

class zvpSaveContactPointsUtil
{
public:
    typedef zvArray<zvpSerializedAgentNnEntry*> Records;

    struct SavePointsInput
    {
        /// Identify the bodies by ids from m_getIdForEntity instead of by pointer.
        zvBool m_useEntityIds = false;
        zvUint32 (*m_getIdForEntity)(zvpEntity* entity) = ZV_NULL;
    };

    struct LoadPointsInput
    {
        /// Remove the records that fail from the snapshot.
        zvBool m_removeFailedEntries = false;
        /// Clear the user-data word of every restored point's properties.
        zvBool m_zeroUserData = false;
        /// Resolves the ids of records saved with ids; such records are skipped without it.
        zvpEntity* (*m_getEntityFromId)(zvUint32 id) = ZV_NULL;
        zvBool m_fireContactPointAddedCallbacks = true;
        zvBool m_fireContactPointCallbacks = true;
        /// Hand the bodies' collidables to the added callbacks.
        zvBool m_passCollidables = false;
    };

    /// Which bodies a load may touch.
    class EntitySelector
    {
    public:
        virtual ~EntitySelector() {}
        virtual bool isEntityOk(const zvpEntity* entity) = 0;
    };

    /// Saves every pair of every island (active first, then inactive) of the world.
    static void saveContactPoints(const SavePointsInput& input, zvpWorld* world, Records& recordsOut);
    /// Saves every pair one of the entities takes part in, each pair once.
    static void saveContactPoints(const SavePointsInput& input, zvpEntity* const* entities, int numEntities,
                                  Records& recordsOut);
    /// Saves the given entries.
    static void saveContactPoints(const SavePointsInput& input, zvpAgentNnEntry* const* entries, int numEntries,
                                  Records& recordsOut);

    /// Restores every record into the world.
    static void loadContactPoints(const LoadPointsInput& input, Records& records, zvpWorld* world);
    /// Restores the records that involve one of the entities, in the world of the first.
    static void loadContactPoints(const LoadPointsInput& input, Records& records, zvpEntity* const* entities,
                                  int numEntities);
    static void loadWithSelector(const LoadPointsInput& input, Records& records, zvpWorld* world,
                                 EntitySelector& selector);

    /// One pair: ZV_FAILURE (warned for stream problems) when it cannot be saved; the record is then partly filled.
    static zvResult saveEntry(const SavePointsInput& input, zvpAgentNnEntry* entry,
                              const zvpCollisionInput& collisionInput, zvpSerializedAgentNnEntry& record);
    /// Restores one record into the live entry between its two bodies. Every field the record states is
    /// checked against itself and the live pair first: a refused record (ZV_FAILURE, reported) has changed
    /// nothing. The record must be in native byte order; the world's critical operations are locked (as
    /// loadWithSelector does around it).
    static zvResult loadEntry(const LoadPointsInput& input, const zvpSerializedAgentNnEntry& record, zvpEntity* bodyA,
                              zvpEntity* bodyB, const zvpProcessCollisionInput& collisionInput, zvpAgentNnEntry* entry);

    /// The checks of loadEntry alone, on a record of any origin against a live entry; changes nothing.
    static zvResult checkRecord(const zvpSerializedAgentNnEntry& record, const zvpEntity* bodyA, const zvpEntity* bodyB,
                                const zvpCollisionDispatcher& dispatcher, const zvpAgentNnEntry* entry);

    /// The serialised kind of an agent3 type index of the dispatcher, 0 for unsupported agents.
    static zvUint8 getSerializedAgentType(const zvpCollisionDispatcher& dispatcher, int agent3Type);

    /// The solver cost of a contact atom with numContactPoints points and, when the half-float multiplier is
    /// non-zero, a rolling-friction row.
    static void getConstraintInfo(const zvpSimpleContactConstraintAtom& atom, zvpConstraintInfo& infoOut);

    /// Copies the live track's sectors and the nested tracks of their entries into trackInfo.
    static zvResult saveTrack(const zvpAgent1nTrack& track, const zvpCollisionDispatcher& dispatcher,
                              zvpSerializedTrack1nInfo& trackInfo);
    /// Rebuilds an empty live track from a checked saved track; the nested tracks of the copied entries start
    /// empty unless a sub-track fills them.
    static zvResult loadTrack(const zvpSerializedTrack1nInfo& trackInfo, const zvpCollisionDispatcher& dispatcher,
                              zvpAgent1nTrack& track);
};

/// Selects every entity.
class zvEntitySelectorAll : public zvpSaveContactPointsUtil::EntitySelector
{
public:
    bool isEntityOk(const zvpEntity*) override { return true; }
};

/// Selects the listed entities.
class zvEntitySelectorListed : public zvpSaveContactPointsUtil::EntitySelector
{
public:
    zvEntitySelectorListed(zvpEntity* const* entities, int numEntities);
    bool isEntityOk(const zvpEntity* entity) override;
    /// False when the heap refused the list room for some of the entities, which it then does not select.
    bool isComplete() const { return m_complete; }

private:
    zvPointerMap<const zvpEntity*, int> m_entities;
    bool m_complete = true;
};
