#pragma once

// Walks over a big island chase pointers the step rarely has in cache: an entity, its lists (collision
// entries, constraints), each partner body. These fetch each link some items ahead of the walk, once
// the link before it has arrived, so the walk stops waiting on every load. They are forced inline: as
// calls of their own the compiler takes them for functions without effect and drops them.

#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseHandlePair.h>
#include <Rigidsim/Collide/BroadPhase/zvpTypedBroadPhaseHandle.h>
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

    /// The collidable of a pair's handle, whose line the handle shares; null without an owner.
    ZV_FORCE_INLINE const zvpLinkedCollidable* collidableOf(const zvpBroadPhaseHandle* handle)
    {
        const zvpTypedBroadPhaseHandle* typed = static_cast<const zvpTypedBroadPhaseHandle*>(handle);
        return typed->isOwnerSet()
                   ? static_cast<const zvpLinkedCollidable*>(static_cast<const zvpCollidable*>(typed->getOwner()))
                   : ZV_NULL;
    }

    /// The body owning a collidable, null for a phantom's or a border's.
    ZV_FORCE_INLINE const zvpEntity* bodyOf(const zvpLinkedCollidable* collidable)
    {
        return collidable->getBroadPhaseHandle()->getType() == BROAD_PHASE_ENTITY
                   ? static_cast<const zvpEntity*>(collidable->getOwner())
                   : ZV_NULL;
    }

    /// Ahead of pair k of an agent update (the agents of the pairs a big island's broadphase lost or found,
    /// one after the other): the pair's handles, within their collidables; then each collidable's agent
    /// list, body and the body's constraint lists; then those lists' items and the agent the two share, if
    /// any, with its contact manager.
    ZV_FORCE_INLINE void pairsAhead(const zvpBroadPhaseHandlePair* pairs, int numPairs, int k)
    {
        if (k + LIST_AHEAD < numPairs)
        {
            __builtin_prefetch(pairs[k + LIST_AHEAD].m_a, 0, 0);
            __builtin_prefetch(pairs[k + LIST_AHEAD].m_b, 0, 0);
        }
        if (k + ITEMS_AHEAD < numPairs)
            for (const zvpBroadPhaseHandle* h : {pairs[k + ITEMS_AHEAD].m_a, pairs[k + ITEMS_AHEAD].m_b})
                if (const zvpLinkedCollidable* c = collidableOf(h))
                {
                    __builtin_prefetch(c->getCollisionEntries().begin(), 0, 0);
                    if (const zvpEntity* e = bodyOf(c))
                    {
                        body(e);
                        __builtin_prefetch(&e->m_constraintsMaster, 0, 0);
                        __builtin_prefetch(&e->m_constraintsSlave, 0, 0);
                    }
                }
        if (k + BODIES_AHEAD < numPairs)
        {
            const zvpLinkedCollidable* a = collidableOf(pairs[k + BODIES_AHEAD].m_a);
            const zvpLinkedCollidable* b = collidableOf(pairs[k + BODIES_AHEAD].m_b);
            if (a != ZV_NULL && b != ZV_NULL)
            {
                for (const zvpLinkedCollidable* c : {a, b})
                    if (const zvpEntity* e = bodyOf(c))
                    {
                        __builtin_prefetch(e->m_constraintsMaster.begin(), 0, 0);
                        __builtin_prefetch(e->m_constraintsSlave.begin(), 0, 0);
                    }
                if (const zvpAgentNnEntry* agent = zvAgentNnMachine_FindAgent(a, b))
                {
                    __builtin_prefetch(agent, 0, 0);
                    __builtin_prefetch(agent->m_contactMgr, 0, 0);
                }
            }
        }
    }
} // namespace zvpIslandPrefetch
