/*
 * Gives contact listeners the contact points of the collisions they registered for, once the
 * world's step is over. Registrations and unregistrations are just collected as they arrive;
 * postSimulationCallback cancels them against each other, merges the rest into the followed list
 * and fires for pairs in active islands. While a contact manager is in the new or the followed
 * list, one deletion listener sits on its constraint, so entries vanish before the manager does.
 * The list order is that of registration, or by entity uid when m_deterministicOrder is set.
 */
#include <Rigidsim/Dynamics/Collide/Util/zvpEndOfStepCallbackUtil.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactListener.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleConstraintContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintAtomUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

#include <algorithm>
#include <vector>

namespace
{
    typedef zvpEndOfStepCallbackUtil::Collision Collision;
    typedef zvpEndOfStepCallbackUtil::NewCollision NewCollision;

    // Uids rather than addresses, so the order does not hang on where objects lie in memory.
    ZV_FORCE_INLINE zvUint32 uidOf(const Collision& c, int i)
    {
        return c.m_mgr->m_constraint.m_entities[i]->getUid();
    }

    /// Ascending by the first entity's uid, then the second's.
    ZV_FORCE_INLINE bool pairLess(const Collision& x, const Collision& y)
    {
        const zvUint32 xa = uidOf(x, 0), ya = uidOf(y, 0);
        return xa != ya ? xa < ya : uidOf(x, 1) < uidOf(y, 1);
    }

    /// The index of an entry equal to c, or -1.
    template <class T> int find(const zvArray<T>& entries, const Collision& c)
    {
        for (int i = 0; i < entries.getSize(); ++i)
            if (static_cast<const Collision&>(entries[i]) == c)
                return i;
        return -1;
    }
} // namespace

// The deletion listener keeps a pointer to this object, so the utility must stay at its address
// while it follows anything.
zvpEndOfStepCallbackUtil::zvpEndOfStepCallbackUtil()
    : m_nextSequenceNumber(0), m_deterministicOrder(false), m_deletionListener(this)
{
}

zvpEndOfStepCallbackUtil::~zvpEndOfStepCallbackUtil()
{
    std::vector<zvpSimpleConstraintContactMgr*> mgrs;
    for (const Collision& c : m_collisions)
        mgrs.push_back(c.m_mgr);
    for (const NewCollision& c : m_newCollisions)
        mgrs.push_back(c.m_mgr);
    // A manager may stand in several entries but carries the deletion listener once, so duplicates
    // go before it is removed.
    std::sort(mgrs.begin(), mgrs.end());
    mgrs.erase(std::unique(mgrs.begin(), mgrs.end()), mgrs.end());
    for (zvpSimpleConstraintContactMgr* mgr : mgrs)
        mgr->m_constraint.removeConstraintListener(&m_deletionListener);
}

// Looks at the two lists that keep the deletion listener in place. Pending unregistrations do not
// count, as they add no listener.
bool zvpEndOfStepCallbackUtil::follows(const zvpSimpleConstraintContactMgr* mgr) const
{
    for (const Collision& c : m_collisions)
        if (c.m_mgr == mgr)
            return true;
    for (const NewCollision& c : m_newCollisions)
        if (c.m_mgr == mgr)
            return true;
    return false;
}

// Call this after the entry has left its list; another entry for the same manager keeps the
// deletion listener in place.
void zvpEndOfStepCallbackUtil::releaseIfUnused(zvpSimpleConstraintContactMgr* mgr)
{
    if (!follows(mgr))
        mgr->m_constraint.removeConstraintListener(&m_deletionListener);
}

void zvpEndOfStepCallbackUtil::registerCollision(zvpSimpleConstraintContactMgr* mgr, zvpContactListener* listener,
                                                 int source)
{
    ZV_ASSERT(0x4D1740B4, mgr != ZV_NULL, "mgr != ZV_NULL");
    if (mgr == ZV_NULL)
        return;
    // Must come before the push, after which follows would be true and the deletion listener would
    // never be added.
    if (!follows(mgr))
        mgr->m_constraint.addConstraintListener(&m_deletionListener);
    NewCollision c;
    c.m_mgr = mgr;
    c.m_listener = listener;
    c.m_source = source;
    // Remembers the order of registration within the round, which settles ties in the
    // deterministic sort.
    c.m_sequenceNumber = m_nextSequenceNumber++;
    m_newCollisions.pushBack(c);
}

void zvpEndOfStepCallbackUtil::unregisterCollision(zvpSimpleConstraintContactMgr* mgr, zvpContactListener* listener,
                                                   int source)
{
    // Just noted here; the entry is cancelled at the next postSimulationCallback, before anything
    // fires.
    m_removedCollisions.pushBack(Collision{mgr, listener, source});
}

void zvpEndOfStepCallbackUtil::DeletionListener::constraintDeletedCallback(zvpConstraintInstance* constraint)
{
    // Only addresses are compared: the manager is being destroyed.
    const auto ofConstraint = [constraint](const Collision& c) { return &c.m_mgr->m_constraint == constraint; };
    zvpEndOfStepCallbackUtil* u = m_util;
    // Runs from the end so that a removal does not disturb the indices still to be visited. Left
    // in place, an entry would have its dead manager read at the next end of step.
    for (int i = u->m_collisions.getSize() - 1; i >= 0; --i)
        if (ofConstraint(u->m_collisions[i]))
            u->m_collisions.removeAtAndCopy(i);
    for (int i = u->m_newCollisions.getSize() - 1; i >= 0; --i)
        if (ofConstraint(u->m_newCollisions[i]))
            u->m_newCollisions.removeAtAndCopy(i);
    // Pending unregistrations hold the same manager pointer and must go too.
    for (int i = u->m_removedCollisions.getSize() - 1; i >= 0; --i)
        if (ofConstraint(u->m_removedCollisions[i]))
            u->m_removedCollisions.removeAt(i);
    constraint->removeConstraintListener(this);
}

void zvpEndOfStepCallbackUtil::postSimulationCallback(zvpWorld*)
{
    ZV_TIMER_BEGIN("TtEndOfStepCbs");

    // 1. Unregistrations cancel registrations of the same round, then followed pairs.
    std::vector<zvpSimpleConstraintContactMgr*> dropped;
    // After a removal i stays put, because another entry now stands there. Registering and
    // unregistering within one round thus ends here without a callback.
    for (int i = 0; i < m_newCollisions.getSize();)
    {
        const int j = find(m_removedCollisions, m_newCollisions[i]);
        if (j < 0)
        {
            ++i;
            continue;
        }
        // The manager is only noted, since other entries may still need its deletion listener;
        // that is settled once the lists are final.
        dropped.push_back(m_newCollisions[i].m_mgr);
        m_removedCollisions.removeAt(j);
        m_newCollisions.removeAtAndCopy(i);
    }
    // Each unregistration left over takes out one followed entry, so a collision registered twice
    // needs two.
    for (int j = m_removedCollisions.getSize() - 1; j >= 0; --j)
    {
        const int i = find(m_collisions, m_removedCollisions[j]);
        if (i < 0)
            continue;
        dropped.push_back(m_collisions[i].m_mgr);
        m_collisions.removeAtAndCopy(i);
        m_removedCollisions.removeAt(j);
    }
    if (m_removedCollisions.getSize() > 0)
        ZV_WARN(0x34D1459E, "A collision was unregistered which was never registered.");
    m_removedCollisions.clear();

    // 2. Duplicates are reported and followed as registered.
    for (int i = 0; i < m_newCollisions.getSize(); ++i)
    {
        // Only warns: both entries stay, and the listener is called for each.
        for (int j = i + 1; j < m_newCollisions.getSize(); ++j)
            if (static_cast<const Collision&>(m_newCollisions[i]) == m_newCollisions[j])
                ZV_WARN(0x8FE12EDB, "This collision was registered more than once in this frame.");
        if (find(m_collisions, m_newCollisions[i]) >= 0)
            ZV_WARN(0x8FE12EDA, "This collision is already registered collision with the util.");
    }

    // 3. The new entries join the followed ones.
    if (m_deterministicOrder && m_newCollisions.getSize() > 0)
    {
        // std::sort does not keep the order of equal elements, so the sequence number makes
        // entries of the same pair come out as they were registered.
        std::sort(m_newCollisions.begin(), m_newCollisions.end(),
                  [](const NewCollision& x, const NewCollision& y)
                  {
                      if (pairLess(x, y))
                          return true;
                      if (pairLess(y, x))
                          return false;
                      return x.m_sequenceNumber < y.m_sequenceNumber;
                  });
        zvArray<Collision> merged;
        int i = 0;
        for (const NewCollision& n : m_newCollisions)
        {
            // Needs m_collisions in pair order already. On equal pairs the older entry goes first:
            // followed (1,2), (3,4) and new (1,2), (2,5) give old (1,2), new (1,2), (2,5), (3,4).
            while (i < m_collisions.getSize() && !pairLess(n, m_collisions[i]))
                merged.pushBack(m_collisions[i++]);
            merged.pushBack(n);
        }
        while (i < m_collisions.getSize())
            merged.pushBack(m_collisions[i++]);
        m_collisions.swap(merged);
    }
    else
    {
        // Copies just the Collision part; the sequence number has no use after this round.
        for (const NewCollision& n : m_newCollisions)
            m_collisions.pushBack(n);
    }
    m_newCollisions.clear();

    // 4. Fire in order; a listener that left its entity is dropped.
    bool dropLeft = false;
    for (Collision& c : m_collisions)
    {
        zvpConstraintInstance* constraint = c.m_mgr->getConstraintInstance();
        const zvpSimulationIsland* island = constraint->getSimulationIsland();
        const bool active = island != ZV_NULL && island->m_activeMark;
        // Sources 0 and 1 name the entity whose listener list is checked. Other sources have no
        // such list here and go straight to the activity test.
        if (c.m_source == 0 || c.m_source == 1)
        {
            zvpEntity* e = constraint->m_entities[c.m_source];
            if (e != ZV_NULL && std::find(e->m_contactListeners.begin(), e->m_contactListeners.end(), c.m_listener) ==
                                    e->m_contactListeners.end())
            {
                dropped.push_back(c.m_mgr);
                // A null listener marks the entry for removal after the loop, as taking it out now
                // would upset the iteration.
                c.m_listener = ZV_NULL;
                dropLeft = true;
                continue;
            }
        }
        // A pair without an island or in an inactive one is skipped but stays followed, so it
        // fires again once its island is active.
        if (active)
            fire(c);
    }

    // 5. Without the entries of listeners that left.
    if (dropLeft)
    {
        // Packs the kept entries forward in their present order, which the next deterministic
        // merge relies on.
        int kept = 0;
        for (int i = 0; i < m_collisions.getSize(); ++i)
            if (m_collisions[i].m_listener != ZV_NULL)
                m_collisions[kept++] = m_collisions[i];
        m_collisions.setSize(kept);
    }
    // Comes after the compaction, so that follows sees the final lists.
    for (zvpSimpleConstraintContactMgr* mgr : dropped)
        releaseIfUnused(mgr);

    // Numbers are compared within one round only, so each round can start at 0.
    m_nextSequenceNumber = 0;
    ZV_TIMER_END();
}

void zvpEndOfStepCallbackUtil::fire(const Collision& collision)
{
    zvpSimpleConstraintContactMgr* mgr = collision.m_mgr;
    zvpSimpleContactConstraintAtom* atom = mgr->m_contactConstraintData.m_atom;
    ZV_ASSERT(0xAD76ABA3, atom != ZV_NULL, "Atom not created yet.");
    if (atom == ZV_NULL)
        return;
    const zvpConstraintInstance& constraint = mgr->m_constraint;
    // Without m_internal there is no request to read, and new points alone are reported.
    const bool full = constraint.m_internal != ZV_NULL && (constraint.m_internal->m_callbackRequest &
                                                           zvpConstraintAtom::CALLBACK_REQUEST_CONTACT_POINT_CALLBACK);
    const int n = atom->m_numContactPoints;
    for (int i = 0; i < n; ++i)
    {
        zvpContactPointProperties* p = atom->getContactPointProperties(i);
        // With four points of which just index 2 is new, one event is sent; when the full manifold
        // is requested, all four are.
        if (!(p->m_flags & zvpContactPointProperties::CONTACT_IS_NEW) && !full)
            continue;
        zvpSimpleContactConstraintAtomUtil::checkPropertiesInAtom(atom, p);
        zvpContactPointEvent event;
        event.m_source = zvpCollisionEvent::CallbackSource(collision.m_source);
        event.m_bodies[0] = static_cast<zvpRigidBody*>(constraint.m_entities[0]);
        event.m_bodies[1] = static_cast<zvpRigidBody*>(constraint.m_entities[1]);
        event.m_contactMgr = mgr;
        event.m_type = zvpContactPointEvent::TYPE_MANIFOLD_AT_END_OF_STEP;
        // Points into the atom itself, not at a copy.
        event.m_contactPoint = atom->getContactPoints() + i;
        event.m_contactPointProperties = p;
        event.m_fullManifold = full;
        // The first and last marks follow the index in the atom: with four points, index 0 is
        // first and index 3 is last, and a manifold of one point is both.
        event.m_firstOfManifold = i == 0;
        event.m_lastOfManifold = i == n - 1;
        event.m_shapeKeyStorage = p->getExtendedUserDatas();
        collision.m_listener->contactPointCallback(event);
    }
}
