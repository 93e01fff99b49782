#pragma once

// Walks over a big island chase pointers the step rarely has in cache: an entity, its lists (collision
// entries, constraints), each partner body. These fetch each link some items ahead of the walk, once
// the link before it has arrived, so the walk stops waiting on every load. They are forced inline: as
// calls of their own the compiler takes them for functions without effect and drops them.

#include <Rigidsim/Dynamics/Entity/zvpEntity.h>

namespace zvpIslandPrefetch
{
    constexpr int LIST_AHEAD = 8;
    constexpr int ITEMS_AHEAD = 4;
    constexpr int BODIES_AHEAD = 2;

    /// What the walks read of a body: its storage index and solver data, island, motion type.
    ZV_FORCE_INLINE void body(const zvpEntity* e)
    {
        __builtin_prefetch(&e->m_storageIndex, 0, 0);
        __builtin_prefetch(&e->m_simulationIsland, 0, 0);
        __builtin_prefetch(&e->m_motion, 0, 0);
    }

    /// Ahead of entity i of a walk over the entities' collision entries and their partners. The walk does
    /// little per entity, so each link is fetched twice as far ahead as the constraint walk's, and the whole
    /// list of entries, which spans several lines.
    ZV_FORCE_INLINE void contactsAhead(zvpEntity* const* entities, int numEntities, int i)
    {
        constexpr int CONTACT_LISTS_AHEAD = 2 * LIST_AHEAD;
        constexpr int CONTACT_ITEMS_AHEAD = 2 * ITEMS_AHEAD;
        constexpr int PARTNERS_AHEAD = 2 * BODIES_AHEAD;
        constexpr int PARTNER_BODIES_AHEAD = 2;
        if (i + CONTACT_LISTS_AHEAD < numEntities)
            __builtin_prefetch(&entities[i + CONTACT_LISTS_AHEAD]->getCollidable()->getCollisionEntries(), 0, 0);
        if (i + CONTACT_ITEMS_AHEAD < numEntities)
        {
            const auto& list = entities[i + CONTACT_ITEMS_AHEAD]->getCollidable()->getCollisionEntries();
            const char* end = reinterpret_cast<const char*>(list.end());
            for (const char* p = reinterpret_cast<const char*>(list.begin()); p < end; p += 64)
                __builtin_prefetch(p, 0, 0);
        }
        if (i + PARTNERS_AHEAD < numEntities)
            for (const zvpLinkedCollidable::CollisionEntry& entry :
                 entities[i + PARTNERS_AHEAD]->getCollidable()->getCollisionEntries())
                __builtin_prefetch(entry.m_partner, 0, 0);
        // The partner's body (agents join entities only; the walk reads it through the same owner offset).
        if (i + PARTNER_BODIES_AHEAD < numEntities)
            for (const zvpLinkedCollidable::CollisionEntry& entry :
                 entities[i + PARTNER_BODIES_AHEAD]->getCollidable()->getCollisionEntries())
                body(static_cast<const zvpEntity*>(entry.m_partner->getOwner()));
    }

    /// Ahead of entity i of a walk over the entities' constraints and the bodies they join.
    ZV_FORCE_INLINE void constraintsAhead(zvpEntity* const* entities, int numEntities, int i)
    {
        if (i + LIST_AHEAD < numEntities)
            __builtin_prefetch(&entities[i + LIST_AHEAD]->m_constraintsMaster, 0, 0);
        if (i + ITEMS_AHEAD < numEntities)
        {
            const zvSmallArray<zvConstraintInternal>& list = entities[i + ITEMS_AHEAD]->m_constraintsMaster;
            for (const zvConstraintInternal& intern : list)
                __builtin_prefetch(&intern, 0, 0);
        }
        if (i + BODIES_AHEAD < numEntities)
            for (const zvConstraintInternal& intern : entities[i + BODIES_AHEAD]->m_constraintsMaster)
                for (const zvpEntity* e : {intern.m_entities[0], intern.m_entities[1]})
                    if (e != ZV_NULL)
                        body(e);
    }
} // namespace zvpIslandPrefetch
