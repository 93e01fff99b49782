// Pair searches, box queries, casts and region queries over the trees.

#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhaseBase.h>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvcdTreeWalks.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/System/Error/zvError.h>

#include <algorithm>

namespace
{
    template <typename NODE>
    ZV_FORCE_INLINE zvpBroadPhaseHandle* handleOf(const zvpTreeBroadPhaseHandleArray& table, const NODE& leaf)
    {
        return table[int(leaf.getLeafData())].m_bpHandle;
    }

    /// Appends the pair; false, the list as it was, when the heap refused it room.
    ZV_FORCE_INLINE bool appendPair(zvArray<zvpBroadPhaseHandlePair>& out, zvpBroadPhaseHandle* a, zvpBroadPhaseHandle* b)
    {
        if (out.getSize() == out.getCapacity() && out.reserve(out.getSize() + 1) != ZV_SUCCESS)
        {
            return false;
        }
        out.pushBackUnchecked(zvpBroadPhaseHandlePair(a, b));
        return true;
    }

    /// Pairs inside one chunk: both handles are new. m_listed turns false at the first pair the heap refuses
    /// room, and no pair is listed after it.
    struct BatchPairCollector
    {
        const zvpTreeBroadPhaseChunkTree* m_chunk;
        zvArray<zvpBroadPhaseHandlePair>* m_pairsOut;
        bool m_listed;

        template <typename NODE, typename NODE_B> ZV_FORCE_INLINE void processPair(const NODE& a, const NODE_B& b)
        {
            if (m_listed)
            {
                m_listed = appendPair(*m_pairsOut, m_chunk->m_objects[a.getLeafData()],
                                      m_chunk->m_objects[b.getLeafData()]);
            }
        }
    };

    /// Pairs of a chunk object (m_a) with an object already in a tree (m_b); m_listed as above.
    struct BatchTreePairCollector
    {
        const zvpTreeBroadPhaseChunkTree* m_chunk;
        zvArray<zvpBroadPhaseHandlePair>* m_pairsOut;
        const zvpTreeBroadPhaseHandleArray* m_handles;
        bool m_listed;

        template <typename NODE, typename NODE_B> ZV_FORCE_INLINE void processPair(const NODE& a, const NODE_B& b)
        {
            if (m_listed)
            {
                m_listed = appendPair(*m_pairsOut, m_chunk->m_objects[a.getLeafData()], handleOf(*m_handles, b));
            }
        }
    };

    /// Pairs (self, leaf) of the leaves overlapping one box, self's own leaf skipped; m_listed turns false at
    /// the first pair the heap refuses room, and no pair is listed after it.
    struct ObjectPairCollector
    {
        const zvpTreeBroadPhaseHandleArray* m_handles;
        zvArray<zvpBroadPhaseHandlePair>* m_pairsOut;
        const zvpBroadPhaseHandle* m_self;
        zvAabb m_box;
        bool m_listed;

        ZV_FORCE_INLINE bool testBox(const zvAabb& b) const { return zvcdTreeWalks::overlaps(b, m_box); }
        template <typename NODE> ZV_FORCE_INLINE void processLeaf(const NODE& leaf)
        {
            zvpBroadPhaseHandle* h = handleOf(*m_handles, leaf);
            if (h != m_self && m_listed)
            {
                m_listed = appendPair(*m_pairsOut, const_cast<zvpBroadPhaseHandle*>(m_self), h);
            }
        }
    };

    /// The pairs of an object about to leave, self's leaf skipped; m_listed turns false at the first pair
    /// the heap refuses room, and no pair is listed after it.
    struct RemovedPairCollector
    {
        const zvpTreeBroadPhaseHandleArray* m_handles;
        zvArray<zvpBroadPhaseHandlePair>* m_pairsOut;
        zvpBroadPhaseHandle* m_self;
        zvAabb m_box;
        bool m_listed;

        ZV_FORCE_INLINE bool testBox(const zvAabb& b) const { return zvcdTreeWalks::overlaps(b, m_box); }
        template <typename NODE> ZV_FORCE_INLINE void processLeaf(const NODE& leaf)
        {
            zvpBroadPhaseHandle* h = handleOf(*m_handles, leaf);
            if (h != m_self && m_listed)
            {
                m_listed = appendPair(*m_pairsOut, m_self, h);
            }
        }
    };

    /// The leaves whose overlap with the moved object's box changed.
    struct UpdatePairCollector
    {
        const zvpTreeBroadPhaseHandleArray* m_handles;
        zvArray<zvpBroadPhaseHandlePair>* m_addedPairsOut;
        zvArray<zvpBroadPhaseHandlePair>* m_removedPairsOut;
        zvpBroadPhaseHandle* m_movedHandle;
        zvAabb m_oldBox;
        zvAabb m_newBox;
        zvAabb m_union;
        bool m_useUnion;
        /// False from the first pair the heap refused room; none is listed after it.
        bool m_listed;

        ZV_FORCE_INLINE bool testBox(const zvAabb& b) const
        {
            if (m_useUnion)
            {
                return zvcdTreeWalks::overlaps(b, m_union);
            }
            return zvcdTreeWalks::overlaps(b, m_oldBox) || zvcdTreeWalks::overlaps(b, m_newBox);
        }
        template <typename NODE> ZV_FORCE_INLINE void processLeaf(const NODE& leaf)
        {
            zvpBroadPhaseHandle* h = handleOf(*m_handles, leaf);
            if (h == m_movedHandle)
            {
                return;
            }
            const bool o = zvcdTreeWalks::overlaps(leaf.m_aabb, m_oldBox);
            const bool n = zvcdTreeWalks::overlaps(leaf.m_aabb, m_newBox);
            if (o != n && m_listed)
            {
                m_listed = appendPair(o ? *m_removedPairsOut : *m_addedPairsOut, m_movedHandle, h);
            }
        }
    };

    /// Hands leaves of a single ray or swept box to the cast collector.
    struct CastCollectorAdapter
    {
        const zvpTreeBroadPhaseHandleArray* m_handles;
        zvpBroadPhaseCastCollector* m_collector;
        int m_castIndex;

        template <typename NODE> ZV_FORCE_INLINE zvReal processLeaf(const NODE& leaf)
        {
            return m_collector->addBroadPhaseHandle(handleOf(*m_handles, leaf), m_castIndex);
        }
    };

    /// Hands leaves of a ray group to the collector of each ray.
    struct BundleCastCollectorAdapter
    {
        const zvpTreeBroadPhaseHandleArray* m_handles;
        zvpBroadPhaseCastCollector* const* m_collectors;
        bool m_sharedCollector;
        int m_firstRay;

        template <typename NODE> ZV_FORCE_INLINE zvReal processLeaf(const NODE& leaf, int i)
        {
            const int r = m_firstRay + i;
            return m_collectors[r]->addBroadPhaseHandle(handleOf(*m_handles, leaf), m_sharedCollector ? r : 0);
        }
    };

    /// Appends the handles; m_listed turns false at the first the heap refuses room, and none is listed after it.
    struct HandleCollector
    {
        const zvpTreeBroadPhaseHandleArray* m_handles;
        zvArray<zvpBroadPhaseHandle*>* m_out;
        bool m_listed;

        template <typename NODE> ZV_FORCE_INLINE void processLeaf(const NODE& leaf)
        {
            if (m_listed && (m_out->getSize() < m_out->getCapacity() ||
                             m_out->reserve(m_out->getSize() + 1) == ZV_SUCCESS))
            {
                m_out->pushBackUnchecked(handleOf(*m_handles, leaf));
                return;
            }
            m_listed = false;
        }
    };

    /// A sort key (smallest direction.p over the box, 0, 0, position as a
    /// 24-bit integer in w), the exact position, which the w lane cannot
    /// hold from 2^24 on, and the handle.
    struct SortedHit
    {
        zvVector4f m_key;
        int m_position;
        zvpBroadPhaseHandle* m_handle;
    };

    /// Appends the handle's sort record; m_listed as above.
    struct SortedHandleCollector
    {
        const zvpTreeBroadPhaseHandleArray* m_handles;
        zvArray<SortedHit>* m_records;
        zvVector4f m_direction;
        bool m_listed;

        template <typename NODE> ZV_FORCE_INLINE void processLeaf(const NODE& leaf)
        {
            if (!m_listed || (m_records->getSize() == m_records->getCapacity() &&
                              m_records->reserve(m_records->getSize() + 1) != ZV_SUCCESS))
            {
                m_listed = false;
                return;
            }
            zvVector4f a, b;
            a.setMul(m_direction, leaf.m_aabb.m_min);
            b.setMul(m_direction, leaf.m_aabb.m_max);
            a.setMin(a, b);
            SortedHit rec;
            rec.m_key.set(a.horizontalAdd<3>().getReal(), 0.0f, 0.0f, 0.0f);
            rec.m_position = m_records->getSize();
            rec.m_key.setInt24W(rec.m_position & 0xFFFFFF);
            rec.m_handle = handleOf(*m_handles, leaf);
            m_records->pushBackUnchecked(rec);
        }
    };
} // namespace

// ---------------------------------------------------------------------------
// Pair searches

template <typename STORAGE>
bool zvpTreeBroadPhaseBase<STORAGE>::collectBatchPairs(const ChunkTree& chunk,
                                                       zvArray<zvpBroadPhaseHandlePair>& newPairsOut) const
{
    {
        zvcdTreeWalks::PairStack stack;
        BatchPairCollector c = {&chunk, &newPairsOut, true};
        zvcdTreeWalks::walkTreePairs(true, chunk, chunk, stack, c);
        if (!c.m_listed)
        {
            return false;
        }
    }
    for (int t = 1; t <= 3; t++)
    {
        zvcdTreeWalks::PairStack stack;
        BatchTreePairCollector c = {&chunk, &newPairsOut, &m_handles[0], true};
        zvcdTreeWalks::walkTreePairs(false, chunk, zvcdDynamicTree::getWalkView(m_trees[t]), stack, c);
        if (!c.m_listed)
        {
            return false;
        }
    }
    return true;
}

template <typename STORAGE>
bool zvpTreeBroadPhaseBase<STORAGE>::collectRemovedPairs(zvpBroadPhaseHandle* removedHandle, const zvAabb& removedBox,
                                                         zvArray<zvpBroadPhaseHandlePair>& removedPairsOut) const
{
    RemovedPairCollector c = {&m_handles[0], &removedPairsOut, removedHandle, removedBox, true};
    for (int t = 1; t <= 3 && c.m_listed; t++)
    {
        zvcdTreeWalks::Stack stack;
        zvcdTreeWalks::walkBoxQuery(zvcdDynamicTree::getWalkView(m_trees[t]), stack, c);
    }
    return c.m_listed;
}

template <typename STORAGE>
bool zvpTreeBroadPhaseBase<STORAGE>::collectUpdatedPairs(int tree, const zvAabb& oldBox, const zvAabb& newBox,
                                                         zvpBroadPhaseHandle* movedHandle,
                                                         zvArray<zvpBroadPhaseHandlePair>& addedPairsOut,
                                                         zvArray<zvpBroadPhaseHandlePair>& removedPairsOut) const
{
    UpdatePairCollector c;
    c.m_handles = &m_handles[0];
    c.m_addedPairsOut = &addedPairsOut;
    c.m_removedPairsOut = &removedPairsOut;
    c.m_movedHandle = movedHandle;
    c.m_oldBox = oldBox;
    c.m_newBox = newBox;
    c.m_useUnion = zvcdTreeWalks::overlaps(oldBox, newBox);
    c.m_union.setUnion(oldBox, newBox);
    c.m_listed = true;
    zvcdTreeWalks::Stack stack;
    zvcdTreeWalks::walkBoxQuery(zvcdDynamicTree::getWalkView(m_trees[tree]), stack, c);
    return c.m_listed;
}

// ---------------------------------------------------------------------------
// Box queries

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::queryAabbPairs(const zvAabb& aabb, const zvpBroadPhaseHandle* queryingHandle,
                                                    zvArray<zvpBroadPhaseHandlePair>& pairsOut) const
{
    ZV_ASSERT(0x76dd800a, aabb.isEmpty() || aabb.isValid(), "Invalid AABB in zvAabb::overlaps.");
    for (int t = 1; t <= 4; t++)
    {
        zvcdTreeWalks::Stack stack;
        ObjectPairCollector c = {&tableOfTree(t), &pairsOut, queryingHandle, aabb, true};
        zvcdTreeWalks::walkBoxQuery(zvcdDynamicTree::getWalkView(m_trees[t]), stack, c);
        if (!c.m_listed)
        {
            // The callers' interface has no result: the report is all they get.
            ZV_WARN(0x5A17E1C3, "Out of memory querying the broadphase: some overlaps are not listed.");
            return;
        }
    }
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::querySingleAabb(const zvAabb& aabb,
                                                     zvArray<zvpBroadPhaseHandlePair>& pairsOut) const
{
    queryAabbPairs(aabb, ZV_NULL, pairsOut);
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::queryObjectOverlaps(const zvpBroadPhaseHandle* object,
                                                         zvArray<zvpBroadPhaseHandlePair>& pairsOut) const
{
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->queryObjectOverlaps(object, pairsOut);
        return;
    }
    if (findRecord(object) == ZV_NULL)
    {
        return;
    }
    zvAabb box;
    getAabb(object, box);
    queryAabbPairs(box, object, pairsOut);
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::querySingleAabbWithCollector(const zvAabb& aabb,
                                                                  zvpBroadPhaseCastCollector* collector) const
{
    if (m_childBroadPhase != ZV_NULL)
    {
        m_childBroadPhase->querySingleAabbWithCollector(aabb, collector);
        return;
    }
    zvLocalArray<zvpBroadPhaseHandlePair> pairs(32);
    queryAabbPairs(aabb, ZV_NULL, pairs);
    for (const zvpBroadPhaseHandlePair& p : pairs)
    {
        collector->addBroadPhaseHandle(p.m_b, 0);
    }
}

// ---------------------------------------------------------------------------
// Casts

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::castRay(const zvpCastRayInput& input, zvpBroadPhaseCastCollector* collectorBase,
                                             int collectorStriding) const
{
    const int n = input.m_numCasts;
    // No ray to cast: m_toBase need not name anything then.
    if (n <= 0 || input.m_toBase == ZV_NULL)
    {
        return;
    }
    if (n == 1)
    {
        CastCollectorAdapter c = {ZV_NULL, collectorBase, 0};
        // One stack and one ray for the four walks: a single ray is cheap enough that taking stack memory
        // or the reciprocals four times showed in its time. Each walk leaves its fraction in the ray.
        zvcdTreeWalks::Stack stack;
        zvcdRay ray;
        ray.setEndPoints(input.m_from, *input.m_toBase, zvSimdReal_1);
        for (int t = 1; t <= 4; t++)
        {
            if (m_trees[t].getRoot() == 0)
            {
                continue;
            }
            c.m_handles = &tableOfTree(t);
            zvcdTreeWalks::walkRay(zvcdDynamicTree::getWalkView(m_trees[t]), stack, ray, c);
        }
        return;
    }

    zvLocalBuffer<zvpBroadPhaseCastCollector*> collectors(n);
    zvLocalBuffer<zvVector4f> ends(n);
    for (int i = 0; i < n; i++)
    {
        collectors[i] = reinterpret_cast<zvpBroadPhaseCastCollector*>(reinterpret_cast<char*>(collectorBase) +
                                                                      zvLong(i) * collectorStriding);
        ends[i] = *reinterpret_cast<const zvVector4f*>(reinterpret_cast<const char*>(input.m_toBase) +
                                                       zvLong(i) * input.m_toStriding);
    }
    zvLocalBuffer<zvcdRay> rays(n + 3);
    BundleCastCollectorAdapter c = {ZV_NULL, collectors.begin(), collectorStriding == 0, 0};
    for (int t = 1; t <= 4; t++)
    {
        if (m_trees[t].getRoot() == 0)
        {
            continue;
        }
        // Every tree starts every ray at the whole length again.
        for (int i = 0; i < n; i++)
        {
            rays[i].setEndPoints(input.m_from, ends[i]);
        }
        c.m_handles = &tableOfTree(t);
        zvcdTreeWalks::Stack stack;
        for (int g = 0; g < n; g += 4)
        {
            c.m_firstRay = g;
            zvcdTreeWalks::walkRayBundle(zvcdDynamicTree::getWalkView(m_trees[t]), stack, rays.begin() + g,
                                         zvMin2(4, n - g), c);
        }
    }
}

template <typename STORAGE>
void zvpTreeBroadPhaseBase<STORAGE>::castAabb(const zvpCastAabbInput& input,
                                              zvpBroadPhaseCastCollector& collector) const
{
    zvAabb start;
    start.m_min.setSub(input.m_from, input.m_halfExtents);
    start.m_max.setAdd(input.m_from, input.m_halfExtents);
    zvVector4f centre, half;
    start.getCenter(centre);
    start.getHalfExtents(half);
    CastCollectorAdapter c = {ZV_NULL, &collector, 0};
    zvSimdReal fraction = zvSimdReal_1;
    for (int t = 1; t <= 4; t++)
    {
        c.m_handles = &tableOfTree(t);
        zvcdRay ray;
        ray.setEndPoints(centre, input.m_to, fraction);
        zvcdTreeWalks::Stack stack;
        zvcdTreeWalks::walkSweptBox(zvcdDynamicTree::getWalkView(m_trees[t]), stack, ray, half, c);
        fraction = ray.getFraction();
    }
}

// ---------------------------------------------------------------------------
// Region queries

template <typename STORAGE>
zvResult zvpTreeBroadPhaseBase<STORAGE>::queryTreesMasked(const zvVector4f* planes, int numPlanes,
                                                          zvArray<zvpBroadPhaseHandle*>& handlesOut,
                                                          int treeMask) const
{
    for (int t = 1; t <= 4; t++)
    {
        if ((treeMask & (1 << t)) == 0)
        {
            continue;
        }
        HandleCollector c = {&tableOfTree(t), &handlesOut, true};
        zvcdTreeWalks::Stack stack;
        zvcdTreeWalks::walkPlanes(zvcdDynamicTree::getWalkView(m_trees[t]), stack, planes, numPlanes, c);
        if (!c.m_listed)
        {
            return ZV_FAILURE;
        }
    }
    return ZV_SUCCESS;
}

template <typename STORAGE>
zvResult zvpTreeBroadPhaseBase<STORAGE>::queryTreesMaskedSorted(const zvVector4f& direction, const zvVector4f* planes,
                                                                int numPlanes,
                                                                zvArray<zvpBroadPhaseHandle*>& handlesOut,
                                                                int treeMask) const
{
    handlesOut.clear();
    zvArray<SortedHit> records;
    // Too little room here only means growing in the walk, which checks.
    (void)records.reserve(handlesOut.getCapacity() + 1);
    for (int t = 1; t <= 4; t++)
    {
        if ((treeMask & (1 << t)) == 0)
        {
            continue;
        }
        SortedHandleCollector c = {&tableOfTree(t), &records, direction, true};
        zvcdTreeWalks::Stack stack;
        zvcdTreeWalks::walkPlanes(zvcdDynamicTree::getWalkView(m_trees[t]), stack, planes, numPlanes, c);
        if (!c.m_listed)
        {
            return ZV_FAILURE;
        }
    }
    if (handlesOut.reserve(records.getSize()) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    std::sort(records.begin(), records.end(),
              [](const SortedHit& a, const SortedHit& b)
              { return a.m_key.getComponent<0>() < b.m_key.getComponent<0>(); });
    for (const SortedHit& r : records)
    {
        handlesOut.pushBackUnchecked(r.m_handle);
    }
    return ZV_SUCCESS;
}
