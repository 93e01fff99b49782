/*
 * Puts a collidable's collision entries in the order of their partners' broadphase ids. This is
 * done either in place, which also rewrites the index each agent entry stores, or in a caller's
 * copy, which leaves the list and those indices alone.
 */
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>

#include <algorithm>

namespace
{
    // Compares ids rather than addresses, so the order does not depend on where the partners lie
    // in memory.
    ZV_FORCE_INLINE bool partnerIdBelow(const zvpLinkedCollidable::CollisionEntry& a,
                                        const zvpLinkedCollidable::CollisionEntry& b)
    {
        return a.m_partner->getBroadPhaseHandle()->m_id < b.m_partner->getBroadPhaseHandle()->m_id;
    }
} // namespace

zvArray<zvpLinkedCollidable::CollisionEntry>& zvpLinkedCollidable::getCollisionEntriesDeterministic()
{
    ZV_ASSERT(0xAD234666, zvpGetRigidBodyFromCollidable(this) != ZV_NULL, "zvpGetRigidBody(this) != ZV_NULL");
    // The sort renumbers the agents' places on this collidable, which the step reads.
    zvpRigidBodyAccess::checkWorldWriteAccess(zvpGetRigidBodyFromCollidable(this));
    std::sort(m_collisionEntries.begin(), m_collisionEntries.end(), partnerIdBelow);
    for (int i = 0; i < m_collisionEntries.getSize(); ++i)
    {
        zvpAgentNnEntry* entry = m_collisionEntries[i].m_agentEntry;
        // An entry sorted from place 5 to place 2 gets 2 here; its old index would lead to another
        // pair's record.
        entry->m_agentIndexOnCollidable[entry->m_collidable[1] == this ? 1 : 0] = zvUint16(i);
    }
    return m_collisionEntries;
}

bool zvpLinkedCollidable::getCollisionEntriesSorted(zvArray<CollisionEntry>& entriesOut) const
{
    const int n = m_collisionEntries.getSize();
    // Growth at least doubles the room: capacity 8 with 9 entries asks for 16, with 20 entries for
    // 20.
    if (entriesOut.getCapacity() < n && entriesOut.reserve(zvMax2(n, 2 * entriesOut.getCapacity())) != ZV_SUCCESS)
    {
        entriesOut.clear();
        return false;
    }
    entriesOut.setSize(n);
    std::copy(m_collisionEntries.begin(), m_collisionEntries.end(), entriesOut.begin());
    const zvpRigidBody* body = zvpGetRigidBodyFromCollidable(this);
    if (n >= 2 && zvpRigidBodyAccess::getMotionType(body) == zvpRigidBodyAccess::MOTION_FIXED)
        std::sort(entriesOut.begin(), entriesOut.end(), partnerIdBelow);
    return true;
}
