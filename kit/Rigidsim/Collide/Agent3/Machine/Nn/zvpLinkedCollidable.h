#pragma once

// A collidable that knows the agent entries linking it to its partners. The
// Nn agent machine keeps the list in step with its tracks: every entry
// stands exactly once in each of its two collidables' lists and stores its
// index in each.

#include <Common/Base/Container/Array/zvArray.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>

struct zvpAgentNnEntry;

class zvpLinkedCollidable : public zvpCollidable
{
public:
    struct CollisionEntry
    {
        zvpAgentNnEntry* m_agentEntry;
        zvpLinkedCollidable* m_partner;
    };

    using zvpCollidable::zvpCollidable;

    ZV_FORCE_INLINE zvArray<CollisionEntry>& getCollisionEntries() { return m_collisionEntries; }
    ZV_FORCE_INLINE const zvArray<CollisionEntry>& getCollisionEntries() const { return m_collisionEntries; }

    /// Sorts the entries by the partners' broadphase ids and renumbers the entries' indices.
    /// The owner must be a rigid body.
    zvArray<CollisionEntry>& getCollisionEntriesDeterministic();
    /// A copy of the entries; for a fixed body (two or more entries) sorted by partner id. False, with an
    /// empty copy, when the heap refused the copy's room.
    bool getCollisionEntriesSorted(zvArray<CollisionEntry>& entriesOut) const;

    zvArray<CollisionEntry> m_collisionEntries;
};
