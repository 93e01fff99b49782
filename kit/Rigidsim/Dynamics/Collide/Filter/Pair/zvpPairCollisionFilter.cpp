/*
 * Answers whether two entities may collide, from a hash table of counts keyed by the pair's
 * ordered addresses. Disabling raises a pair's count and enabling lowers it, so several
 * independent users can disable the same pair and it collides again when the last one lets go. A
 * query on two collidables asks the child filter first and then the table; shape and ray queries
 * depend on the child alone. The table stores no zero counts and stays at most half full, which is
 * what ends its probe loops.
 */
#include <Rigidsim/Dynamics/Collide/Filter/Pair/zvpPairCollisionFilter.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>

#include <cstring>

namespace
{
    constexpr int MIN_CAPACITY = 16;

    // Makes (a, b) and (b, a) the same key: entities at 0x2000 and 0x1000 give low 0x1000 and high
    // 0x2000 in either order. Neither may be null, as a low key of 0 marks an empty slot.
    ZV_FORCE_INLINE void orderKey(const zvpEntity* a, const zvpEntity* b, zvUlong& low, zvUlong& high)
    {
        low = zvUlong(a);
        high = zvUlong(b);
        if (low > high)
        {
            const zvUlong t = low;
            low = high;
            high = t;
        }
    }

    /// The ordered key of a pair whose count may change; false (reported) for a null entity.
    bool checkedKey(const zvpEntity* a, const zvpEntity* b, zvUint32 nullId, zvUlong& low, zvUlong& high)
    {
        if (a == ZV_NULL || b == ZV_NULL)
        {
            ZV_ASSERT(nullId, false, "You cannot pass in ZV_NULL for an entity.");
            return false;
        }
        // An entity outside a world skips the access check.
        if (a->getWorld())
            a->checkWriteAccess();
        orderKey(a, b, low, high);
        return true;
    }

    ZV_FORCE_INLINE int bytesOf(int capacity)
    {
        return capacity * int(sizeof(zvpPairCollisionFilter::PairMap::Entry));
    }
} // namespace

zvpPairCollisionFilter::PairMap::~PairMap()
{
    // freeBlock is given the size as well, so it must match the allocation: m_hashMod + 1 slots.
    if (m_elem)
        zvMemoryRouter::getInstance().heap().freeBlock(m_elem, bytesOf(m_hashMod + 1));
}

// Low and high are mixed differently, so a swapped pair would land elsewhere; keys must come from
// orderKey. Masking with m_hashMod keeps the result in 0 to capacity - 1, even when the cast to
// int is negative.
int zvpPairCollisionFilter::PairMap::slotOf(zvUlong low, zvUlong high) const
{
    // Both 64-bit addresses whole: objects are 16-byte aligned, so the low four bits carry nothing.
    zvUint64 h = zvUint64(low >> 4) * 0x9E3779B97F4A7C15ull ^ zvUint64(high >> 4);
    h ^= h >> 29;
    return int(zvUint32(h) * 0x9E3779B1u) & m_hashMod;
}

int zvpPairCollisionFilter::PairMap::findSlot(zvUlong low, zvUlong high) const
{
    // Also covers the table that was never allocated, where m_elem is null and the mask is -1.
    if (m_numElems == 0)
        return -1;
    // Ends because at least half the slots are empty. An empty slot proves the pair absent, since
    // insertion would have used it.
    for (int i = slotOf(low, high);; i = (i + 1) & m_hashMod)
    {
        const Entry& e = m_elem[i];
        if (e.m_keyLow == 0)
            return -1;
        if (e.m_keyLow == low && e.m_keyHigh == high)
            return i;
    }
}

zvUint64 zvpPairCollisionFilter::PairMap::get(zvUlong low, zvUlong high) const
{
    const int slot = findSlot(low, high);
    return slot < 0 ? 0 : m_elem[slot].m_count;
}

// The capacity must be a power of two and larger than the number of entries. Entries are placed
// anew because the mask, and with it the home slot, changes. On first use m_hashMod is -1, so the
// old capacity is 0 and nothing is copied or freed.
void zvpPairCollisionFilter::PairMap::resize(int capacity)
{
    Entry* old = m_elem;
    const int oldCapacity = m_hashMod + 1;
    m_elem = static_cast<Entry*>(zvMemoryRouter::getInstance().heap().allocateBlock(bytesOf(capacity)));
    std::memset(static_cast<void*>(m_elem), 0, size_t(bytesOf(capacity)));
    m_hashMod = capacity - 1;
    for (int i = 0; i < oldCapacity; i++)
    {
        if (old[i].m_keyLow == 0)
            continue;
        int slot = slotOf(old[i].m_keyLow, old[i].m_keyHigh);
        while (m_elem[slot].m_keyLow != 0)
            slot = (slot + 1) & m_hashMod;
        m_elem[slot] = old[i];
    }
    if (old)
        zvMemoryRouter::getInstance().heap().freeBlock(old, bytesOf(oldCapacity));
}

void zvpPairCollisionFilter::PairMap::removeAt(int slot)
{
    // Shift the rest of the probe chain back so that no lookup stops early at the hole.
    int hole = slot;
    // The chain ends at the first empty slot. With 16 slots, a hole at 14 and an entry at 1, a
    // home of 14 moves the entry into the hole, while a home of 15 leaves it, because a lookup
    // starting at 15 never passes 14.
    for (int i = (slot + 1) & m_hashMod; m_elem[i].m_keyLow != 0; i = (i + 1) & m_hashMod)
    {
        const int home = slotOf(m_elem[i].m_keyLow, m_elem[i].m_keyHigh);
        // The entry may move to the hole unless its home lies cyclically in (hole, i].
        const bool homeBetween = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (!homeBetween)
        {
            // The moved entry leaves a new hole at i, and the search goes on from there.
            m_elem[hole] = m_elem[i];
            hole = i;
        }
    }
    m_elem[hole] = Entry{0, 0, 0};
    m_numElems--;
}

void zvpPairCollisionFilter::PairMap::set(zvUlong low, zvUlong high, zvUint64 count)
{
    const int slot = findSlot(low, high);
    if (slot >= 0)
    {
        if (count == 0)
            removeAt(slot);
        else
            m_elem[slot].m_count = count;
        return;
    }
    // Removing an absent pair neither stores nor allocates anything.
    if (count == 0)
        return;
    // Keeps the load at one half or less: 16 slots take 8 pairs, and the ninth gives 18 > 16 and
    // grows the table to 32. With no table yet, 2 > 0 allocates the first 16.
    if (2 * (m_numElems + 1) > m_hashMod + 1)
        resize(m_hashMod < 0 ? MIN_CAPACITY : 2 * (m_hashMod + 1));
    // The slot is worked out after a possible resize, since the mask may have changed.
    int i = slotOf(low, high);
    while (m_elem[i].m_keyLow != 0)
        i = (i + 1) & m_hashMod;
    m_elem[i] = Entry{low, high, count};
    m_numElems++;
}

// Empties the slots but keeps the memory, so a rebuild can fill the table without growing it
// again.
void zvpPairCollisionFilter::PairMap::clear()
{
    if (m_elem)
        std::memset(static_cast<void*>(m_elem), 0, size_t(bytesOf(m_hashMod + 1)));
    m_numElems = 0;
}

zvpPairCollisionFilter::zvpPairCollisionFilter(const zvpCollisionFilter* childFilter) : m_childFilter(childFilter)
{
    m_type = ZV_FILTER_PAIR;
    // Holds a reference on the child for the filter's lifetime; the destructor gives it back.
    if (m_childFilter)
        m_childFilter->addReference();
}

zvpPairCollisionFilter::~zvpPairCollisionFilter()
{
    if (m_childFilter)
        m_childFilter->removeReference();
}

int zvpPairCollisionFilter::disableCollisionsBetween(const zvpEntity* entityA, const zvpEntity* entityB)
{
    zvUlong low, high;
    if (!checkedKey(entityA, entityB, 0xAF25142F, low, high))
        return 0;
    // An absent pair reads as 0, so the first call returns 1, which tells the caller that the pair
    // has just become disabled.
    const zvUint64 count = m_disabledPairs.get(low, high) + 1;
    m_disabledPairs.set(low, high, count);
    return int(count);
}

int zvpPairCollisionFilter::enableCollisionsBetween(const zvpEntity* entityA, const zvpEntity* entityB)
{
    zvUlong low, high;
    if (!checkedKey(entityA, entityB, 0xAF25142E, low, high))
        return 0;
    const zvUint64 count = m_disabledPairs.get(low, high);
    // Stops an unmatched call from taking the unsigned count below zero.
    if (count == 0)
        return 0;
    // Going from 1 to 0 removes the entry.
    m_disabledPairs.set(low, high, count - 1);
    return int(count - 1);
}

bool zvpPairCollisionFilter::isCollisionEnabled(const zvpEntity* entityA, const zvpEntity* entityB) const
{
    // Collidables that belong to no entity arrive here as null and are never blocked by the pair
    // table.
    if (entityA == ZV_NULL || entityB == ZV_NULL)
        return true;
    zvUlong low, high;
    orderKey(entityA, entityB, low, high);
    return m_disabledPairs.get(low, high) == 0;
}

const zvpEntity* zvpPairCollisionFilter::entityOf(const zvpCollidable& collidable)
{
    // The owner may be cast to an entity just for this handle type; other owners give null.
    if (collidable.getBroadPhaseHandle()->getType() != zvpWorldObject::BROAD_PHASE_ENTITY)
        return ZV_NULL;
    return static_cast<const zvpEntity*>(static_cast<const zvpWorldObject*>(collidable.getOwner()));
}

bool zvpPairCollisionFilter::isCollisionEnabled(const zvpCollidable& a, const zvpCollidable& b) const
{
    // The child can forbid a pair but not allow one that the table disables.
    if (m_childFilter && !m_childFilter->isCollisionEnabled(a, b))
        return false;
    return isCollisionEnabled(entityOf(a), entityOf(b));
}

bool zvpPairCollisionFilter::isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA,
                                                const zvpCdBody& bodyB, const zvpShapeContainer& containerA,
                                                const zvpShapeContainer& containerB, zvpShapeKey keyA,
                                                zvpShapeKey keyB) const
{
    // Pairs are judged per entity, so at shape level the table is not consulted, and without a
    // child everything is enabled.
    return m_childFilter == ZV_NULL ||
           m_childFilter->isCollisionEnabled(input, bodyA, bodyB, containerA, containerB, keyA, keyB);
}

bool zvpPairCollisionFilter::isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA,
                                                const zvpCdBody& bodyB, const zvpShapeContainer& containerB,
                                                zvpShapeKey keyB) const
{
    return m_childFilter == ZV_NULL || m_childFilter->isCollisionEnabled(input, bodyA, bodyB, containerB, keyB);
}

bool zvpPairCollisionFilter::isCollisionEnabled(const zvpShapeRayCastInput& input, const zvpShapeContainer& container,
                                                zvpShapeKey key) const
{
    return m_childFilter == ZV_NULL || m_childFilter->isCollisionEnabled(input, container, key);
}

bool zvpPairCollisionFilter::isCollisionEnabled(const zvpWorldRayCastInput& input,
                                                const zvpCollidable& collidable) const
{
    return m_childFilter == ZV_NULL || m_childFilter->isCollisionEnabled(input, collidable);
}
