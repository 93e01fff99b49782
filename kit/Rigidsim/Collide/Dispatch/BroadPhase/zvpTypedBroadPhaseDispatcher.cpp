#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Filter/zvpCollidableCollidableFilter.h>

#include <cstring>

zvpTypedBroadPhaseDispatcher::zvpTypedBroadPhaseDispatcher()
{
    for (int a = 0; a < ZV_MAX_BROADPHASE_TYPE; a++)
    {
        for (int b = 0; b < ZV_MAX_BROADPHASE_TYPE; b++)
        {
            m_broadPhaseListeners[a][b] = &m_nullBroadPhaseListener;
        }
    }
}

zvpTypedBroadPhaseDispatcher::~zvpTypedBroadPhaseDispatcher() {}

// Types and owner offsets are stored data (loaded objects, caller records):
// a pair that would index outside the table or form a wild owner address is
// reported and skipped.
static ZV_FORCE_INLINE bool zvpAreTypesValid(const zvpTypedBroadPhaseHandlePair& pair, int idA, int idB)
{
    const int typeA = pair.getElementA()->getType();
    const int typeB = pair.getElementB()->getType();
    const bool okA = 0 <= typeA && typeA < ZV_MAX_BROADPHASE_TYPE;
    const bool okB = 0 <= typeB && typeB < ZV_MAX_BROADPHASE_TYPE;
    ZV_ASSERT(idA, okA, "0 <= typeA && typeA < ZV_MAX_BROADPHASE_TYPE");
    ZV_ASSERT(idB, okB, "0 <= typeB && typeB < ZV_MAX_BROADPHASE_TYPE");
    return okA && okB;
}

void zvpTypedBroadPhaseDispatcher::addPairs(zvpTypedBroadPhaseHandlePair* newPairs, int numNewPairs,
                                            const zvpCollidableCollidableFilter* filter) const
{
    for (int i = 0; i < numNewPairs; i++)
    {
        zvpTypedBroadPhaseHandlePair& pair = newPairs[i];
        const zvpTypedBroadPhaseHandle* a = pair.getElementA();
        const zvpTypedBroadPhaseHandle* b = pair.getElementB();
        ZV_ASSERT(0xfe456f35, a->isOwnerSet(),
                  "Owner offset for typed broadphase handle incorrect. Did you call setOwner()?");
        ZV_ASSERT(0xfe456f35, b->isOwnerSet(),
                  "Owner offset for typed broadphase handle incorrect. Did you call setOwner()?");
        if (!a->isOwnerSet() || !b->isOwnerSet())
        {
            continue;
        }
        const zvpCollidable* collA = static_cast<const zvpCollidable*>(a->getOwner());
        const zvpCollidable* collB = static_cast<const zvpCollidable*>(b->getOwner());
        if (filter != ZV_NULL && !filter->isCollisionEnabled(*collA, *collB))
        {
            continue;
        }
        if (!zvpAreTypesValid(pair, 0xf0ff0010, 0xf0ff0011))
        {
            continue;
        }
        m_broadPhaseListeners[a->getType()][b->getType()]->addCollisionPair(pair);
    }
}

void zvpTypedBroadPhaseDispatcher::removePairs(zvpTypedBroadPhaseHandlePair* deletedPairs, int numDeletedPairs) const
{
    for (int i = 0; i < numDeletedPairs; i++)
    {
        zvpTypedBroadPhaseHandlePair& pair = deletedPairs[i];
        if (!zvpAreTypesValid(pair, 0xf0ff0012, 0xf0ff0013))
        {
            continue;
        }
        m_broadPhaseListeners[pair.getElementA()->getType()][pair.getElementB()->getType()]->removeCollisionPair(pair);
    }
}

namespace
{
    // A pair key is the two handle addresses, lower first. On 64-bit they do
    // not fit one 64-bit word, so the table holds both words.
    struct PairEntry
    {
        zvUlong m_lo;
        zvUlong m_hi;
        /// Index in newPairs << 8 | count.
        zvUint64 m_value;
    };

    constexpr zvUlong EMPTY_KEY = ~zvUlong(0);

    ZV_FORCE_INLINE void pairKey(const zvpBroadPhaseHandlePair& p, zvUlong& lo, zvUlong& hi)
    {
        const zvUlong a = zvUlong(p.m_a);
        const zvUlong b = zvUlong(p.m_b);
        lo = a < b ? a : b;
        hi = a < b ? b : a;
    }

    ZV_FORCE_INLINE bool samePair(const zvpBroadPhaseHandlePair& p, const zvpBroadPhaseHandlePair& q)
    {
        return (p.m_a == q.m_a && p.m_b == q.m_b) || (p.m_a == q.m_b && p.m_b == q.m_a);
    }

    class PairTable
    {
    public:
        /// Without keys, no table.
        explicit PairTable(int numKeys)
        {
            if (numKeys == 0)
            {
                return;
            }
            int cap = 8;
            while (cap < 2 * numKeys)
            {
                cap <<= 1;
            }
            m_mask = cap - 1;
            m_bytes = cap * int(sizeof(PairEntry));
            m_entries = static_cast<PairEntry*>(zvMemoryRouter::getInstance().heap().allocateBlock(m_bytes));
            for (int i = 0; m_entries != ZV_NULL && i < cap; i++)
            {
                m_entries[i].m_lo = EMPTY_KEY;
            }
        }
        ~PairTable()
        {
            if (m_entries != ZV_NULL)
            {
                zvMemoryRouter::getInstance().heap().freeBlock(m_entries, m_bytes);
            }
        }
        PairTable(const PairTable&) = delete;
        PairTable& operator=(const PairTable&) = delete;

        /// False without keys or when the heap refused the table.
        bool isAllocated() const { return m_entries != ZV_NULL; }

        /// The slot of the key, or the empty slot where it would go.
        PairEntry* find(zvUlong lo, zvUlong hi) const
        {
            zvUint32 slot = zvUint32(((lo >> 4) * 0x9E3779B1u) ^ ((hi >> 4) * 0x85EBCA77u)) & zvUint32(m_mask);
            while (true)
            {
                PairEntry& e = m_entries[slot];
                if (e.m_lo == EMPTY_KEY || (e.m_lo == lo && e.m_hi == hi))
                {
                    return &e;
                }
                slot = (slot + 1) & zvUint32(m_mask);
            }
        }

    private:
        PairEntry* m_entries = ZV_NULL;
        int m_mask = 0;
        int m_bytes = 0;
    };

    void compact(zvArray<zvpBroadPhaseHandlePair>& pairs)
    {
        int out = 0;
        for (int i = 0; i < pairs.getSize(); i++)
        {
            if (pairs[i].m_a != ZV_NULL || pairs[i].m_b != ZV_NULL)
            {
                pairs[out++] = pairs[i];
            }
        }
        pairs.setSize(out);
    }
} // namespace

void zvpTypedBroadPhaseDispatcher::removeDuplicates(zvArray<zvpBroadPhaseHandlePair>& newPairs,
                                                    zvArray<zvpBroadPhaseHandlePair>& delPairs)
{
    const int numNew = newPairs.getSize();
    const int numDel = delPairs.getSize();
    if (numNew == 0 || numDel == 0)
    {
        return;
    }

    const PairTable table(zvMin2(numNew, numDel) < 32 ? 0 : numNew);
    if (!table.isAllocated())
    {
        // Few pairs on one side, or no room for the table: each removed pair cancels the first equal new one.
        int out = 0;
        for (int d = 0; d < delPairs.getSize(); d++)
        {
            const zvpBroadPhaseHandlePair del = delPairs[d];
            bool found = false;
            for (int n = 0; n < newPairs.getSize(); n++)
            {
                if (samePair(newPairs[n], del))
                {
                    newPairs.removeAtAndCopy(n);
                    found = true;
                    break;
                }
            }
            if (!found)
            {
                delPairs[out++] = del;
            }
        }
        delPairs.setSize(out);
        return;
    }

    // Deleted entries are written as {null, null}: no reported pair has two
    // null handles.
    {
        for (int n = 0; n < numNew; n++)
        {
            zvUlong lo, hi;
            pairKey(newPairs[n], lo, hi);
            PairEntry* e = table.find(lo, hi);
            if (e->m_lo == EMPTY_KEY)
            {
                e->m_lo = lo;
                e->m_hi = hi;
                e->m_value = (zvUint64(n) << 8) | 1;
            }
            else
            {
                const zvUint64 count = e->m_value & 0xFF;
                ZV_ASSERT(0xad000730, count < 255, "Count overflow");
                if (count < 255)
                {
                    e->m_value++;
                }
                newPairs[n].m_a = ZV_NULL;
                newPairs[n].m_b = ZV_NULL;
            }
        }
        for (int d = 0; d < numDel; d++)
        {
            zvUlong lo, hi;
            pairKey(delPairs[d], lo, hi);
            PairEntry* e = table.find(lo, hi);
            if (e->m_lo == EMPTY_KEY)
            {
                continue;
            }
            const zvUint64 count = e->m_value & 0xFF;
            if (count == 1)
            {
                const int index = int(e->m_value >> 8);
                newPairs[index].m_a = ZV_NULL;
                newPairs[index].m_b = ZV_NULL;
                // Removing the key from an open-addressing table would break
                // probe chains; a count of 0 stands for removed.
                e->m_value &= ~zvUint64(0xFF);
            }
            else if (count == 0)
            {
                continue;
            }
            else
            {
                e->m_value--;
            }
            delPairs[d].m_a = ZV_NULL;
            delPairs[d].m_b = ZV_NULL;
        }
    }
    compact(newPairs);
    compact(delPairs);
}

void zvpTypedBroadPhaseDispatcher::removeDuplicates(zvArray<zvpTypedBroadPhaseHandlePair>& newPairs,
                                                    zvArray<zvpTypedBroadPhaseHandlePair>& delPairs)
{
    removeDuplicates(reinterpret_cast<zvArray<zvpBroadPhaseHandlePair>&>(newPairs),
                     reinterpret_cast<zvArray<zvpBroadPhaseHandlePair>&>(delPairs));
}
