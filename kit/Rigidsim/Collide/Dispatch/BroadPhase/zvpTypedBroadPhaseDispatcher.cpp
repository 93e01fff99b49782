#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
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

    ZV_FORCE_INLINE zvUint32 pairHash(zvUlong lo, zvUlong hi)
    {
        return zvUint32(((lo >> 4) * 0x9E3779B1u) ^ ((hi >> 4) * 0x85EBCA77u));
    }

    /// Open-addressing slots for up to half their number of keys.
    int tableCapacity(int numKeys)
    {
        int cap = 8;
        while (cap < 2 * numKeys)
        {
            cap <<= 1;
        }
        return cap;
    }

    /// A table of keys over storage it does not own.
    class PairSlots
    {
    public:
        PairSlots(PairEntry* entries, int capacity) : m_entries(entries), m_mask(capacity - 1)
        {
            for (int i = 0; i < capacity; i++)
            {
                m_entries[i].m_lo = EMPTY_KEY;
            }
        }

        /// The slot of the key, or the empty slot where it would go.
        PairEntry* find(zvUlong lo, zvUlong hi, zvUint32 hash) const
        {
            zvUint32 slot = hash & zvUint32(m_mask);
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
        PairEntry* m_entries;
        int m_mask;
    };

    /// A block of the heap for the tables, freed with it; null for no entries or when the heap refuses it.
    class TableStorage
    {
    public:
        explicit TableStorage(int numEntries) : m_entries(ZV_NULL), m_bytes(numEntries * int(sizeof(PairEntry)))
        {
            if (numEntries > 0)
            {
                m_entries = static_cast<PairEntry*>(zvMemoryRouter::getInstance().heap().allocateBlock(m_bytes));
            }
        }
        ~TableStorage()
        {
            if (m_entries != ZV_NULL)
            {
                zvMemoryRouter::getInstance().heap().freeBlock(m_entries, m_bytes);
            }
        }
        TableStorage(const TableStorage&) = delete;
        TableStorage& operator=(const TableStorage&) = delete;

        PairEntry* entries() const { return m_entries; }

    private:
        PairEntry* m_entries;
        int m_bytes;
    };

    /// Where a key belongs when the lists are cancelled in 1 << bits shares: by the hash's top bits, which
    /// the slots leave alone.
    constexpr int MAX_SHARE_BITS = 3;
    constexpr int MAX_SHARES = 1 << MAX_SHARE_BITS;
    /// Fewer new pairs than this, or fewer threads, and the lists are cancelled in one table: every share
    /// reads both lists, which costs more than it saves on two threads.
    constexpr int MIN_PAIRS_FOR_SHARES = 1024;
    constexpr int MIN_THREADS_FOR_SHARES = 4;

    ZV_FORCE_INLINE int shareOf(zvUint32 hash, int bits)
    {
        return int(hash >> (32 - bits));
    }

    /// About one share per thread, up to MAX_SHARES: each share reads both lists whole.
    int shareBitsFor(int numThreads)
    {
        int bits = 1;
        while (bits < MAX_SHARE_BITS && (1 << bits) < numThreads)
        {
            bits++;
        }
        return bits;
    }

    /// The table method over the keys of one share, or all keys for share -1. A key's pairs are handled in
    /// list order, so the shares give what one table over all keys gives. A pair that goes is flagged in
    /// dropped (new pairs first), which leaves the lists as the shares read them; without flags it is
    /// written as {null, null}: no reported pair has two null handles.
    void cancelPairs(const PairSlots& table, zvpBroadPhaseHandlePair* newPairs, int numNew,
                     zvpBroadPhaseHandlePair* delPairs, int numDel, int share, int shareBits, zvUint8* dropped)
    {
        auto drop = [dropped](zvpBroadPhaseHandlePair* pairs, int i, int flag)
        {
            if (dropped != ZV_NULL)
            {
                dropped[flag] = 1;
            }
            else
            {
                pairs[i].m_a = ZV_NULL;
                pairs[i].m_b = ZV_NULL;
            }
        };
        for (int n = 0; n < numNew; n++)
        {
            zvUlong lo, hi;
            pairKey(newPairs[n], lo, hi);
            const zvUint32 hash = pairHash(lo, hi);
            if (share >= 0 && shareOf(hash, shareBits) != share)
            {
                continue;
            }
            PairEntry* e = table.find(lo, hi, hash);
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
                drop(newPairs, n, n);
            }
        }
        for (int d = 0; d < numDel; d++)
        {
            zvUlong lo, hi;
            pairKey(delPairs[d], lo, hi);
            const zvUint32 hash = pairHash(lo, hi);
            if (share >= 0 && shareOf(hash, shareBits) != share)
            {
                continue;
            }
            PairEntry* e = table.find(lo, hi, hash);
            if (e->m_lo == EMPTY_KEY)
            {
                continue;
            }
            const zvUint64 count = e->m_value & 0xFF;
            if (count == 1)
            {
                const int index = int(e->m_value >> 8);
                drop(newPairs, index, index);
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
            drop(delPairs, d, numNew + d);
        }
    }

    struct Shares
    {
        zvpBroadPhaseHandlePair* m_newPairs;
        int m_numNew;
        zvpBroadPhaseHandlePair* m_delPairs;
        int m_numDel;
        PairEntry* m_entries;
        /// Per share: its first entry, and one past the last share's.
        int m_firstEntry[MAX_SHARES + 1];
        int m_shareBits;
        zvUint8* m_dropped;
    };

    void cancelShare(void* context, int share)
    {
        const Shares& s = *static_cast<const Shares*>(context);
        const PairSlots table(s.m_entries + s.m_firstEntry[share], s.m_firstEntry[share + 1] - s.m_firstEntry[share]);
        cancelPairs(table, s.m_newPairs, s.m_numNew, s.m_delPairs, s.m_numDel, share, s.m_shareBits, s.m_dropped);
    }

    /// The pairs not flagged, in order.
    void keepUnflagged(zvArray<zvpBroadPhaseHandlePair>& pairs, const zvUint8* dropped)
    {
        int out = 0;
        for (int i = 0; i < pairs.getSize(); i++)
        {
            if (dropped[i] == 0)
            {
                pairs[out++] = pairs[i];
            }
        }
        pairs.setSize(out);
    }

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

    // The scan suits few pairs on one side; it keeps repeated new pairs, which a table merges.
    const bool byTable = zvMin2(numNew, numDel) >= 32;
    // Long lists on the step's threads: each share of the keys in a table of its own.
    zvpBroadPhaseParallelFor* threads =
        byTable ? zvpBroadPhaseParallelFor::getForThisThread(numNew, MIN_PAIRS_FOR_SHARES) : ZV_NULL;
    if (threads != ZV_NULL && threads->getNumThreads() >= MIN_THREADS_FOR_SHARES)
    {
        const int bits = shareBitsFor(threads->getNumThreads());
        const int numShares = 1 << bits;
        Shares shares = {newPairs.begin(), numNew, delPairs.begin(), numDel, ZV_NULL, {}, bits, ZV_NULL};
        int numKeys[MAX_SHARES] = {};
        for (int n = 0; n < numNew; n++)
        {
            zvUlong lo, hi;
            pairKey(newPairs[n], lo, hi);
            numKeys[shareOf(pairHash(lo, hi), bits)]++;
        }
        for (int k = 0; k < numShares; k++)
        {
            shares.m_firstEntry[k + 1] = shares.m_firstEntry[k] + tableCapacity(numKeys[k]);
        }
        const TableStorage storage(shares.m_firstEntry[numShares]);
        zvLocalArray<zvUint8> dropped(numNew + numDel);
        if (storage.entries() != ZV_NULL && dropped.getCapacity() >= numNew + numDel)
        {
            dropped.setSizeUnchecked(numNew + numDel);
            std::memset(dropped.begin(), 0, size_t(numNew + numDel));
            shares.m_entries = storage.entries();
            shares.m_dropped = dropped.begin();
            threads->run(&cancelShare, &shares, numShares);
            keepUnflagged(newPairs, dropped.begin());
            keepUnflagged(delPairs, dropped.begin() + numNew);
            return;
        }
    }

    const int capacity = tableCapacity(numNew);
    const TableStorage storage(byTable ? capacity : 0);
    if (storage.entries() == ZV_NULL)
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
    cancelPairs(PairSlots(storage.entries(), capacity), newPairs.begin(), numNew, delPairs.begin(), numDel, -1, 0,
                ZV_NULL);
    compact(newPairs);
    compact(delPairs);
}

void zvpTypedBroadPhaseDispatcher::removeDuplicates(zvArray<zvpTypedBroadPhaseHandlePair>& newPairs,
                                                    zvArray<zvpTypedBroadPhaseHandlePair>& delPairs)
{
    removeDuplicates(reinterpret_cast<zvArray<zvpBroadPhaseHandlePair>&>(newPairs),
                     reinterpret_cast<zvArray<zvpBroadPhaseHandlePair>&>(delPairs));
}
