#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgoInternal.h>
#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgoVectorOps.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Types/Geometry/Weld/zvGeometryWeld.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include <xmmintrin.h>

namespace
{
    typedef zvgpCgoInternal::Triangle Triangle;
    typedef zvgpCgoInternal::Edge Edge;
    typedef zvgpCgoInternal::HTriangle HTriangle;

    using namespace zvgpCgoVectorOps;

    ZV_FORCE_INLINE bool isFinite3(const zvVector4f& v)
    {
        return std::isfinite(v.getComponent<0>()) && std::isfinite(v.getComponent<1>()) &&
               std::isfinite(v.getComponent<2>());
    }

    void sortRing(zvArray<HTriangle>& ring)
    {
        std::sort(ring.begin(), ring.end(),
                  [](const HTriangle& a, const HTriangle& b)
                  { return zvUint32(a.m_triangle->m_id) < zvUint32(b.m_triangle->m_id); });
    }

    class NoBarrier : public zvgpIndexedMesh::EdgeBarrier
    {
    };

    constexpr int BATCH_SIZE = 16;
    /// Smaller lists are evaluated on the calling thread in list order, a batch at a time: sorting
    /// and handing them out costs more than it saves. Longer ones go in mesh order, by stretches,
    /// whatever the number of workers, so that the pieces (and each piece's scratch) are the same.
    constexpr int SHARED_MIN = 256;
    /// Evaluations per stretch of the order that a worker takes at a time: small enough that the
    /// workers stay busy when some stretches (about high-valence vertices) cost far more than others.
    constexpr int STRETCH = 64;
    /// Short lists, the rounds around a high-valence vertex, take shorter stretches: there a few
    /// stretches of that vertex's edges would hold most of the work. The size depends on the list's
    /// length alone, so the pieces stay the same at every worker count.
    constexpr int SHORT_LIST = 8192;
    constexpr int SHORT_STRETCH = 16;
    /// Lists shorter than this hand their stretches out costliest first (estimated from the ends'
    /// valences), so that no expensive stretch starts last and keeps the others waiting.
    constexpr int BALANCED_MAX = 1 << 16;

    ZV_FORCE_INLINE int stretchFor(int n)
    {
        return n < SHORT_LIST ? SHORT_STRETCH : STRETCH;
    }

    /// The heap of the thread that asked for the evaluations, called by one thread at a time. The
    /// workers allocate their evaluations' scratch here too, so that a block this heap refuses is
    /// refused to the edge whichever thread evaluates it, and a heap made for one thread is never
    /// entered by two at once.
    class SerialHeap : public zvMemoryAllocator
    {
    public:
        explicit SerialHeap(zvMemoryAllocator& heap) : m_heap(heap), m_lock(0) {}
        void* allocateBlock(int size) override
        {
            zvCriticalSectionLock guard(&m_lock);
            return m_heap.allocateBlock(size);
        }
        void freeBlock(void* p, int size) override
        {
            zvCriticalSectionLock guard(&m_lock);
            m_heap.freeBlock(p, size);
        }
        void* allocateBuffer(int& size) override
        {
            zvCriticalSectionLock guard(&m_lock);
            return m_heap.allocateBuffer(size);
        }
        void freeBuffer(void* p, int size) override
        {
            zvCriticalSectionLock guard(&m_lock);
            m_heap.freeBuffer(p, size);
        }
        void* reallocateBuffer(void* p, int oldSize, int& newSize) override
        {
            zvCriticalSectionLock guard(&m_lock);
            return m_heap.reallocateBuffer(p, oldSize, newSize);
        }
        void allocateBlocks(void** blocksOut, int numBlocks, int blockSize) override
        {
            zvCriticalSectionLock guard(&m_lock);
            m_heap.allocateBlocks(blocksOut, numBlocks, blockSize);
        }
        void freeBlocks(void** blocks, int numBlocks, int blockSize) override
        {
            zvCriticalSectionLock guard(&m_lock);
            m_heap.freeBlocks(blocks, numBlocks, blockSize);
        }
        void getStatistics(MemoryStatistics& stats) const override
        {
            zvCriticalSectionLock guard(&m_lock);
            m_heap.getStatistics(stats);
        }
        int getAllocatedSize(const void* p, int size) const override
        {
            zvCriticalSectionLock guard(&m_lock);
            return m_heap.getAllocatedSize(p, size);
        }

    private:
        zvMemoryAllocator& m_heap;
        mutable zvCriticalSection m_lock;
    };

    typedef zvgpCgoInternal::EdgeTree EdgeTree;
    typedef zvgpCgoInternal::EdgeInfo EdgeInfo;

    /// The side of a node holding `held` on which `value` goes down: EdgeCompare's answer, taken
    /// from the costs alone unless they tie (or one is a NaN). The common case is a flag, not a
    /// branch, so a descent waits on its loads and does not guess its way down.
    ZV_FORCE_INLINE int sideOf(const zvgpCgoInternal::QueuedEdge& value, const zvgpCgoInternal::QueuedEdge& held)
    {
        const float a = value.m_cost, b = held.m_cost;
        const bool below = a < b;
        if (ZV_UNLIKELY(!below && !(a > b)))
        {
            return zvgpCgoInternal::EdgeCompare::less(value, held) ? 0 : 1;
        }
        return int(!below);
    }

    /// The empty place a value reaches going down the tree: its parent (0 for the root's place)
    /// shifted up by one, the side in the low bit.
    ZV_FORCE_INLINE zvInt32 placeIn(const EdgeTree& tree, const zvgpCgoInternal::QueuedEdge& value)
    {
        zvInt32 parent = 0;
        int side = 0;
        for (zvInt32 at = tree.m_root; at != 0;)
        {
            const EdgeTree::Node& node = tree.m_nodes[int(at)];
            side = sideOf(value, node.m_value);
            parent = at;
            at = node.m_children[side];
        }
        return (parent << 1) | side;
    }

    /// What the insertions need of a queued list record, written by the thread that costed it so
    /// that the insertions read a list, not the records.
    struct QueuedSlot
    {
        /// The edge's side index over its triangle's id as unsigned: the order of equal costs.
        zvUint64 m_tie;
        float m_cost;
        /// Its place in the tree before the insertions, as placeIn gives it.
        zvInt32 m_place;
        /// The node it takes; 0 when none could be had.
        zvInt32 m_node;
    };

    /// The sorted evaluation order, handed out a stretch at a time. Every stretch runs with the
    /// floating-point modes of the thread that asked for the evaluations, so a worker gives the
    /// answer that thread would, whatever the number of workers. The tree is not changed until
    /// every evaluation is done, so each queued record also finds its place in the tree as it is:
    /// the descents, a chain of dependent loads each, are shared out with the evaluations.
    struct OrderedEvaluations
    {
        /// The records of a stretch sit all over memory, and an evaluation first reads its record,
        /// then its edge's triangle, its ends and their records and rings: each level is fetched a
        /// few evaluations ahead from what the level before brought in. Only loads are started.
        ZV_FORCE_INLINE void fetchAhead(int k, int end) const
        {
            constexpr int AHEAD = 6;
            const auto recordAt = [&](int at) { return m_instance->m_invalidEdges[int(zvUint32(m_order[at]))]; };
            if (k + AHEAD < end)
            {
                zvgpCgoPrefetch(recordAt(k + AHEAD));
            }
            if (k + AHEAD * 2 / 3 < end)
            {
                if (const Triangle* t = recordAt(k + AHEAD * 2 / 3)->m_edge.m_triangle)
                {
                    zvgpCgoPrefetch(t);
                }
            }
            if (k + AHEAD / 3 < end)
            {
                const Edge& e = recordAt(k + AHEAD / 3)->m_edge;
                if (e.m_triangle)
                {
                    zvgpCgoPrefetch(e.start());
                    zvgpCgoPrefetch(e.end());
                }
            }
            if (k + 1 < end)
            {
                const Edge& e = recordAt(k + 1)->m_edge;
                if (e.m_triangle)
                {
                    for (const int v : {e.start()->m_index, e.end()->m_index})
                    {
                        const zvgpCgoInternal::VertexInfo& info = m_instance->m_vertices[v];
                        zvgpCgoPrefetch(&info);
                        __builtin_prefetch(&m_instance->m_geometry->m_vertices[v]);
                    }
                }
            }
        }

        void evaluate(int first, int count)
        {
            zvgpCgoInternal::ProcessConfig scratch;
            for (int k = first; k < first + count; k++)
            {
                fetchAhead(k, first + count);
                const int slot = int(zvUint32(m_order[k]));
                EdgeInfo* record = m_instance->m_invalidEdges[slot];
                const bool queued = m_instance->evaluateEdge(scratch, record);
                m_queued[slot] = queued ? 1 : 0;
                if (queued)
                {
                    QueuedSlot& q = m_slots[slot];
                    const Edge& e = record->m_edge;
                    q.m_tie = (zvUint64(zvUint32(e.m_index)) << 32) | zvUint32(e.m_triangle->m_id);
                    q.m_cost = record->m_cost;
                    q.m_place = placeIn(m_instance->m_edgesTree, {record, record->m_cost});
                }
            }
        }

        /// The stretch a worker's index-th request takes: the low word of the index-th key, or
        /// the index itself without keys.
        ZV_FORCE_INLINE int stretchAt(int index) const
        {
            return m_stretchOrder ? int(zvUint32(m_stretchOrder[index])) : index;
        }

        zvgpCgoInternal* m_instance;
        const zvUint64* m_order;
        zvInt32 m_count;
        zvInt32 m_stretch;
        zvInt32 m_numStretches;
        /// Null: the stretches go out in order.
        const zvUint64* m_stretchOrder = ZV_NULL;
        /// Per list slot: whether the record is to be queued.
        zvUint8* m_queued;
        /// Per queued list slot: what its insertion needs.
        QueuedSlot* m_slots;
        zvUint32 m_csr;
        /// Every stretch allocates its scratch here, and frees it before the stretch ends.
        zvMemoryAllocator* m_heap;
        std::atomic<zvInt32> m_nextStretch{0};
    };

    /// Sorts keys by their high words, keeping the order of equal ones, in passes of 11 bits over
    /// the bits the high words use; false, with the keys untouched, when the spare buffer is refused.
    /// On keys made of a high word and their own position in the low word this is their sort.
    bool sortByHighWord(zvArray<zvUint64>& keys)
    {
        const int n = keys.getSize();
        zvUint32 used = 0;
        for (const zvUint64 k : keys)
        {
            used |= zvUint32(k >> 32);
        }
        zvArray<zvUint64> spare;
        if (spare.reserveExactly(n) != ZV_SUCCESS)
        {
            return false;
        }
        spare.setSizeUnchecked(n);
        constexpr int DIGIT_BITS = 11;
        constexpr int NUM_DIGITS = 1 << DIGIT_BITS;
        zvUint64* from = keys.begin();
        zvUint64* to = spare.begin();
        for (int shift = 0; shift < 32 && (shift == 0 || (used >> shift) != 0); shift += DIGIT_BITS)
        {
            int starts[NUM_DIGITS] = {};
            for (int i = 0; i < n; i++)
            {
                starts[int(from[i] >> (32 + shift)) & (NUM_DIGITS - 1)]++;
            }
            int total = 0;
            for (int& s : starts)
            {
                const int count = s;
                s = total;
                total += count;
            }
            for (int i = 0; i < n; i++)
            {
                to[starts[int(from[i] >> (32 + shift)) & (NUM_DIGITS - 1)]++] = from[i];
            }
            std::swap(from, to);
        }
        if (from != keys.begin())
        {
            std::copy(from, from + n, keys.begin());
        }
        spare.clearAndDeallocate();
        return true;
    }

    /// How far ahead of the record taking a node the free list's next nodes are fetched.
    constexpr int FETCH_AHEAD = 8;

    /// Bits of a queued cost that order as the costs do; both zeros give one key, as they compare
    /// equal. A queued cost is never a NaN.
    ZV_FORCE_INLINE zvUint32 costKey(float cost)
    {
        const zvUint32 u = cost == 0.0f ? 0u : std::bit_cast<zvUint32>(cost);
        return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
    }

    /// Links each list record holding a node in list order, as the tree's insert would: from its
    /// place in the tree as it was, on below the list's earlier records that took that place.
    void linkInListOrder(EdgeTree& tree, const zvUint8* queued, const QueuedSlot* slots, int n)
    {
        typedef zvgpCgoInternal::EdgeCompare Compare;
        for (int i = 0; i < n; i++)
        {
            const zvInt32 index = queued[i] ? slots[i].m_node : 0;
            if (index == 0)
            {
                continue;
            }
            const zvgpCgoInternal::QueuedEdge& value = tree.m_nodes[int(index)].m_value;
            zvInt32 parent = slots[i].m_place >> 1;
            int s = slots[i].m_place & 1;
            for (;;)
            {
                const zvInt32 occupant = parent == 0 ? tree.m_root : tree.m_nodes[int(parent)].m_children[s];
                if (occupant == 0)
                {
                    break;
                }
                parent = occupant;
                s = Compare::less(value, tree.m_nodes[int(occupant)].m_value) ? 0 : 1;
            }
            if (parent == 0)
            {
                tree.m_root = index;
            }
            else
            {
                tree.m_nodes[int(parent)].m_children[s] = index;
            }
            tree.m_nodes[int(index)].m_parent = parent;
        }
    }

    /// linkInListOrder's links, built without its descents. The records sharing a place of the tree
    /// as it was are the records of one gap between its values, so they are neighbours in value
    /// order; below their place they form the tree that inserting them in list order gives, which
    /// is the one with the values in order and, on every path down, the list positions rising: the
    /// Cartesian tree of the run, built with a stack of its right spine. keys holds, per record
    /// holding a node, its cost key over its list position. False, with nothing linked, when the
    /// scratch is refused.
    bool linkByValueOrder(EdgeTree& tree, const QueuedSlot* slots, zvArray<zvUint64>& keys)
    {
        const int count = keys.getSize();
        zvArray<zvInt32> spine;
        if (spine.reserveExactly(count) != ZV_SUCCESS)
        {
            return false;
        }
        if (!sortByHighWord(keys))
        {
            std::sort(keys.begin(), keys.end());
        }
        const auto position = [](zvUint64 key) { return int(zvUint32(key)); };
        // Equal costs: the records' own order decides, then the list's, as the insert sends an equal
        // value right.
        for (int lo = 0; lo < count;)
        {
            int hi = lo + 1;
            while (hi < count && (keys[hi] >> 32) == (keys[lo] >> 32))
            {
                hi++;
            }
            if (hi - lo > 1)
            {
                std::sort(keys.begin() + lo, keys.begin() + hi,
                          [&](zvUint64 x, zvUint64 y)
                          {
                              const zvUint64 tx = slots[position(x)].m_tie, ty = slots[position(y)].m_tie;
                              return tx < ty || (tx == ty && x < y);
                          });
            }
            lo = hi;
        }
        // The spine holds list positions.
        EdgeTree::Node* nodes = tree.m_nodes.begin();
        constexpr int LINK_AHEAD = 16;
        const auto nodeOf = [&](int at) { return slots[at].m_node; };
        for (int lo = 0; lo < count;)
        {
            const zvInt32 place = slots[position(keys[lo])].m_place;
            int hi = lo;
            spine.setSizeUnchecked(0);
            for (; hi < count && slots[position(keys[hi])].m_place == place; hi++)
            {
                // The records come up in value order, their slots and nodes in list order: each
                // slot's load starts a few records ahead, its node's once the slot is in.
                if (hi + LINK_AHEAD < count)
                {
                    __builtin_prefetch(&slots[position(keys[hi + LINK_AHEAD])]);
                }
                if (hi + LINK_AHEAD / 2 < count)
                {
                    __builtin_prefetch(&nodes[int(nodeOf(position(keys[hi + LINK_AHEAD / 2])))]);
                }
                const int at = position(keys[hi]);
                const zvInt32 index = nodeOf(at);
                zvInt32 below = 0;
                while (spine.getSize() && spine.back() > at)
                {
                    below = nodeOf(spine.back());
                    spine.popBack();
                }
                nodes[int(index)].m_children[0] = below;
                if (below)
                {
                    nodes[int(below)].m_parent = index;
                }
                if (spine.getSize())
                {
                    const zvInt32 above = nodeOf(spine.back());
                    nodes[int(above)].m_children[1] = index;
                    nodes[int(index)].m_parent = above;
                }
                spine.pushBackUnchecked(at);
            }
            const zvInt32 root = nodeOf(spine[0]);
            const zvInt32 parent = place >> 1;
            nodes[int(root)].m_parent = parent;
            if (parent == 0)
            {
                tree.m_root = root;
            }
            else
            {
                nodes[int(parent)].m_children[place & 1] = root;
            }
            lo = hi;
        }
        spine.clearAndDeallocate();
        return true;
    }

    /// Inserts the queued records of the list into the tree in list order, each record getting the
    /// node and the place that the tree's insert, called record after record, would give it: the
    /// shape follows the insertion order, which the tree's users count on. slots holds what each
    /// queued record's insertion needs; freeNodes, when not null, the free list's first nodes
    /// in its order (numFree of them), so their loads can be started ahead of their turn. False when
    /// the tree could not grow for a record, which is then left out.
    bool insertInListOrder(EdgeTree& tree, EdgeInfo* const* records, const zvUint8* queued, QueuedSlot* slots, int n,
                           const zvInt32* freeNodes, int numFree)
    {
        int numQueued = 0;
        for (int i = 0; i < n; i++)
        {
            numQueued += queued[i];
        }
        zvArray<zvUint64> keys;
        const bool ordered = keys.reserveExactly(numQueued) == ZV_SUCCESS;
        bool whole = true;
        // The nodes, in list order: the free list's order, grown as the insert grows it.
        int taken = 0;
        for (int i = 0; i < n; i++)
        {
            if (!queued[i])
            {
                continue;
            }
            if (taken + FETCH_AHEAD < numFree)
            {
                __builtin_prefetch(&tree.m_nodes[int(freeNodes[taken + FETCH_AHEAD])]);
            }
            EdgeInfo* record = records[i];
            QueuedSlot& slot = slots[i];
            record->m_treeNode = 0;
            slot.m_node = 0;
            if (tree.m_free == 0)
            {
                tree.reserve(zvgpCgoInternal::EDGE_TREE_GROWTH);
                if (tree.m_free == 0)
                {
                    whole = false;
                    continue;
                }
            }
            const zvInt32 index = tree.m_free;
            taken++;
            EdgeTree::Node& node = tree.m_nodes[int(index)];
            tree.m_free = node.m_parent;
            node.m_value = zvgpCgoInternal::QueuedEdge{record, slot.m_cost};
            node.m_children[0] = 0;
            node.m_children[1] = 0;
            tree.m_numValues++;
            record->m_treeNode = index;
            slot.m_node = index;
            if (ordered)
            {
                keys.pushBackUnchecked((zvUint64(costKey(slot.m_cost)) << 32) | zvUint32(i));
            }
        }
        if (!ordered || !linkByValueOrder(tree, slots, keys))
        {
            linkInListOrder(tree, queued, slots, n);
        }
        keys.clearAndDeallocate();
        return whole;
    }

    /// One worker's share: stretches until none is left.
    struct EvaluationWorker
    {
        void run()
        {
            OrderedEvaluations& all = *m_all;
            const zvUint32 own = _mm_getcsr();
            _mm_setcsr(all.m_csr);
            zvMemoryRouter& router = zvMemoryRouter::getInstance();
            zvMemoryAllocator& ownHeap = router.heap();
            router.setHeap(all.m_heap);
            for (;;)
            {
                const int index = all.m_nextStretch.fetch_add(1, std::memory_order_relaxed);
                if (index >= all.m_numStretches)
                {
                    break;
                }
                const int first = all.m_stretch * all.stretchAt(index);
                all.evaluate(first, std::min(all.m_stretch, all.m_count - first));
            }
            router.setHeap(&ownHeap);
            _mm_setcsr(own);
        }

        OrderedEvaluations* m_all;
    };

    /// The queued record after the collapsing one is most often the next collapse: its edge, its
    /// ends, their records and their rings are fetched a level at a time while this collapse runs,
    /// each level from what the one before brought in. Each level reads the live records again, so
    /// a collapse that changes them only makes a fetch useless.
    class NextCollapseFetch
    {
    public:
        NextCollapseFetch(const zvgpCgoInternal& cgo, const EdgeInfo* record) : m_cgo(cgo)
        {
            const EdgeTree& tree = cgo.m_edgesTree;
            zvInt32 at = record->m_treeNode;
            if (at == 0)
            {
                return;
            }
            // The collapsing record is the smallest: its successor is the leftmost node of its right
            // subtree, or else its parent.
            zvInt32 next = tree.getNode(at).m_children[1];
            if (next)
            {
                while (tree.getNode(next).m_children[0])
                {
                    next = tree.getNode(next).m_children[0];
                }
            }
            else
            {
                next = tree.getNode(at).m_parent;
            }
            if (next)
            {
                m_next = tree.getValue(next).m_record;
                zvgpCgoPrefetch(m_next);
            }
        }

        ZV_FORCE_INLINE void fetchEdge() const
        {
            if (const Triangle* t = triangle())
            {
                zvgpCgoPrefetch(t);
            }
        }

        ZV_FORCE_INLINE void fetchEnds() const
        {
            if (const Triangle* t = triangle())
            {
                const int i = m_next->m_edge.m_index;
                zvgpCgoPrefetch(t->vertices[i]);
                zvgpCgoPrefetch(t->vertices[zvgpTopology::nextIndex(i)]);
            }
        }

        ZV_FORCE_INLINE void fetchVertexRecords() const
        {
            if (triangle())
            {
                const Edge& e = m_next->m_edge;
                const int a = e.start()->m_index, b = e.end()->m_index;
                zvgpCgoPrefetch(&m_cgo.m_vertices[a]);
                zvgpCgoPrefetch(&m_cgo.m_vertices[b]);
                __builtin_prefetch(&m_cgo.m_geometry->m_vertices[a]);
                __builtin_prefetch(&m_cgo.m_geometry->m_vertices[b]);
            }
        }

        ZV_FORCE_INLINE void fetchRings() const
        {
            if (triangle())
            {
                const Edge& e = m_next->m_edge;
                for (const int v : {e.start()->m_index, e.end()->m_index})
                {
                    const zvgpCgoInternal::VertexInfo& info = m_cgo.m_vertices[v];
                    __builtin_prefetch(info.m_ring.begin());
                    __builtin_prefetch(info.m_ring.begin() + 8);
                }
            }
        }

        /// The best collapse once the collapsing record has left the tree, when that is the record
        /// after it: nothing enters the tree during a collapse, so the record after the smallest,
        /// while queued, is the smallest left. Null when it has left the tree too.
        EdgeInfo* nextBest(const EdgeInfo* record) const
        {
            if (record->m_treeNode != 0 || !m_next || m_next->m_treeNode == 0 ||
                !(m_next->m_cost < zvgpCgoInternal::MAX_COST) || m_cgo.m_queueRefused)
            {
                return ZV_NULL;
            }
            return m_next;
        }

    private:
        ZV_FORCE_INLINE const Triangle* triangle() const { return m_next ? m_next->m_edge.m_triangle : ZV_NULL; }

        const zvgpCgoInternal& m_cgo;
        EdgeInfo* m_next = ZV_NULL;
    };
} // namespace

void zvgpCgoInternal::removeFromRing(VertexInfo& v, const Triangle* t)
{
    for (int k = 0; k < v.m_ring.getSize(); k++)
    {
        if (v.m_ring[k].m_triangle == t)
        {
            v.m_ring.removeAtAndCopy(k);
            return;
        }
    }
    // A triangle that a collapse removes holds the kept vertex at two corners, so its
    // second removal from that ring finds nothing.
}

void zvgpCgoInternal::rejectBadTriangles(zvGeometry& geometry)
{
    // Indices past the vertex array (-1 is also the vertex map's empty key) would read past
    // the records, and a non-finite corner breaks the cost order: drop such triangles.
    const zvUint32 numVertices = zvUint32(geometry.m_vertices.getSize());
    int numBadIndex = 0, numNonFinite = 0, kept = 0;
    for (int i = 0; i < geometry.m_triangles.getSize(); i++)
    {
        const zvGeometry::Triangle t = geometry.m_triangles[i];
        if (zvUint32(t.m_a) >= numVertices || zvUint32(t.m_b) >= numVertices || zvUint32(t.m_c) >= numVertices)
        {
            numBadIndex++;
            continue;
        }
        const zvArray<zvVector4f>& v = geometry.m_vertices;
        if (!isFinite3(v[t.m_a]) || !isFinite3(v[t.m_b]) || !isFinite3(v[t.m_c]))
        {
            numNonFinite++;
            continue;
        }
        geometry.m_triangles[kept++] = t;
    }
    geometry.m_triangles.setSize(kept);
    if (numBadIndex)
    {
        ZV_REPORT(0xFFFFFFFF, "Dropped " << numBadIndex << " triangles with a vertex index out of range");
    }
    if (numNonFinite)
    {
        ZV_REPORT(0xFFFFFFFF, "Dropped " << numNonFinite << " triangles with a non-finite corner");
    }
}

namespace
{
    /// Appends value; false, the array as it was, when the heap refused its growth.
    template <typename T> bool appended(zvArray<T>& a, const T& value)
    {
        const int before = a.getSize();
        a.pushBack(value);
        return a.getSize() != before;
    }

    /// Pieces of a pass, taken by the queue's workers and the calling thread until none is
    /// left, each with the calling thread's floating-point modes.
    template <typename BODY> struct PieceWorker
    {
        void run()
        {
            const zvUint32 own = _mm_getcsr();
            _mm_setcsr(m_csr);
            for (;;)
            {
                const int first = m_next->fetch_add(m_piece, std::memory_order_relaxed);
                if (first >= m_count)
                {
                    break;
                }
                (*m_body)(first, std::min(m_count, first + m_piece));
            }
            _mm_setcsr(own);
        }

        const BODY* m_body;
        std::atomic<zvInt32>* m_next;
        zvInt32 m_count;
        zvInt32 m_piece;
        zvUint32 m_csr;
    };

    /// body(first, end) over [0, count) in pieces, shared with the queue's workers. Only for passes
    /// whose pieces each write their own elements and ask the heap for nothing, so that neither the
    /// threads nor the order of the pieces changes a bit of the result.
    template <typename BODY> void runInPieces(zvgpJobQueue& queue, int count, int piece, const BODY& body)
    {
        const int workers = queue.getNumWorkers();
        const int numPieces = (count + piece - 1) / piece;
        if (workers == 0 || numPieces < 2)
        {
            body(0, count);
            return;
        }
        std::atomic<zvInt32> next{0};
        const PieceWorker<BODY> worker{&body, &next, count, piece, _mm_getcsr()};
        // Refused a job's room, the queue runs it inside the push: the pieces are then all taken there.
        queue.pushValue(worker, std::min(workers, numPieces - 1));
        PieceWorker<BODY>(worker).run();
        queue.waitForJobs();
    }

    /// Large enough that taking a piece costs nothing beside it.
    constexpr int SHARED_PIECE = 2048;
} // namespace

bool zvgpCgoInternal::refuseInitialize()
{
    reset();
    ZV_WARN(0x5A17E030, "Out of memory setting up the geometry optimiser: the geometry is left as it is.");
    return false;
}

bool zvgpCgoInternal::initialize(zvGeometry& geometry, bool evaluateEdges)
{
    reset();
    const zvgpCgo::Config& cfg = m_config;
    const float cosFeature = std::cos(cfg.m_featureAngle);
    const bool testFeatures = cfg.m_featureAngle <= 3.1415927f;
    if (m_cstMetric)
    {
        m_cstMetric->begin(geometry);
    }
    rejectBadTriangles(geometry);
    // Refused, the weld leaves the geometry unwelded: optimising that would give another output unsaid.
    if (cfg.m_weldTolerance >= 0.0f && zvGeometryWeld::weldVertices(geometry, cfg.m_weldTolerance).isFailure())
    {
        return refuseInitialize();
    }
    m_geometry = &geometry;
    m_topology.appendFromGeometry(geometry);
    if (m_topology.m_rejectedTriangles.getSize())
    {
        ZV_REPORT(0xFFFFFFFF,
                  "Rejected " << m_topology.m_rejectedTriangles.getSize() << " triangles with a repeated vertex index");
    }

    const int numVertices = geometry.m_vertices.getSize();
    const int numTriangles = geometry.m_triangles.getSize();
    // Refused the room of a list below, the optimiser is left reset, with no geometry to write back.
    // The mesh rejects a triangle it has no room for as it rejects one with a repeated corner (the only
    // kind left after the checks above): more rejected than repeated were refused.
    int numRepeated = 0;
    for (const zvGeometry::Triangle& t : geometry.m_triangles)
    {
        numRepeated += t.m_a == t.m_b || t.m_b == t.m_c || t.m_c == t.m_a;
    }
    zvArray<zvUint8> seen;
    if (m_topology.m_triangles.getSize() + numRepeated != numTriangles || m_vertices.reserve(numVertices).isFailure() ||
        m_triangles.reserve(numTriangles).isFailure() || seen.reserveExactly(numVertices).isFailure())
    {
        return refuseInitialize();
    }
    m_vertices.setSize(numVertices);
    for (VertexInfo& v : m_vertices)
    {
        v.freeArrays();
        v.m_error = 0.0f;
        v.m_locked = false;
        v.m_border = false;
        v.m_material = 0;
    }
    m_triangles.setSize(numTriangles);
    runInPieces(m_jobQueue, numTriangles, SHARED_PIECE,
                [&](int first, int end)
                {
                    for (int i = first; i < end; i++)
                    {
                        TriangleInfo& t = m_triangles[i];
                        t.m_plane.setZero();
                        t.m_edges[0] = t.m_edges[1] = t.m_edges[2] = ZV_NULL;
                        t.m_borderPlanes[0] = t.m_borderPlanes[1] = t.m_borderPlanes[2] = -1;
                        t.m_clusterId = -1;
                        // Triangles the mesh refused never take part.
                        t.m_removed = true;
                        t.m_degenerate = false;
                    }
                });
    for (Vertex* v = m_topology.m_vertices.getFirst(); v; v = v->next)
    {
        if (m_vertices[v->m_index].m_ring.reserveExactly(v->m_numTriangles).isFailure())
        {
            return refuseInitialize();
        }
    }

    seen.setSizeUnchecked(numVertices);
    std::fill(seen.begin(), seen.end(), zvUint8(0));
    // The planes depend on each triangle's corners alone: with the triangles listed they are computed
    // on the workers after this pass, else here, one by one.
    zvArray<Triangle*> planeTriangles;
    const bool sharedPlanes = planeTriangles.reserveExactly(m_topology.m_triangles.getSize()) == ZV_SUCCESS;
    int serial = 0;
    for (Triangle* t = m_topology.m_triangles.getFirst(); t; t = t->next)
    {
        TriangleInfo& info = m_triangles[t->m_id];
        info.m_clusterId = serial++;
        info.m_removed = false;
        if (m_tracker && cfg.m_trackClusters)
        {
            m_tracker->clusterChanged(&t->m_id, 1, t->m_id);
        }
        if (sharedPlanes)
        {
            planeTriangles.pushBackUnchecked(t);
        }
        else
        {
            updateTrianglePlane(t);
        }
        for (int k = 0; k < 3; k++)
        {
            const int index = t->vertices[k]->m_index;
            VertexInfo& v = m_vertices[index];
            if (cfg.m_lockMaterialBoundaries && seen[index] && v.m_material != t->m_material)
            {
                v.m_locked = true;
            }
            else
            {
                seen[index] = 1;
                v.m_material = t->m_material;
            }
            if (!appended(v.m_ring, HTriangle{t}))
            {
                planeTriangles.clearAndDeallocate();
                return refuseInitialize();
            }
        }
    }
    seen.clearAndDeallocate();
    runInPieces(m_jobQueue, planeTriangles.getSize(), SHARED_PIECE,
                [&](int first, int end)
                {
                    for (int i = first; i < end; i++)
                    {
                        updateTrianglePlane(planeTriangles[i]);
                    }
                });
    planeTriangles.clearAndDeallocate();

    const zvArray<zvVector4f>& pos = geometry.m_vertices;
    zvArray<Edge> edges;
    for (zvgpIndexedMesh::EdgeIterator it(m_topology); it.isValid(); it.next())
    {
        const Edge e = *it;
        Triangle* t = e.m_triangle;
        const int i0 = e.start()->m_index, i1 = e.end()->m_index, i2 = e.apex()->m_index;
        if (!appended(edges, e))
        {
            return refuseInitialize();
        }
        if (!e.isNaked())
        {
            if (testFeatures)
            {
                const Edge twin = e.link();
                const zvVector4f& p0 = pos[i0];
                zvVector4f n;
                n.setCross(sub(pos[i1], p0), sub(pos[i2], p0));
                const float det = dot3(n, sub(pos[twin.apex()->m_index], p0));
                const float cosAngle = dot3(m_triangles[t->m_id].m_plane, m_triangles[twin.m_triangle->m_id].m_plane);
                if (det >= 0.0f && cosAngle < cosFeature)
                {
                    m_vertices[i0].m_locked = true;
                    m_vertices[i1].m_locked = true;
                }
            }
            continue;
        }
        m_vertices[i0].m_border = true;
        m_vertices[i1].m_border = true;
        if (cfg.m_lockBorderVertices)
        {
            m_vertices[i0].m_locked = true;
            m_vertices[i1].m_locked = true;
            continue;
        }
        zvVector4f n = normalized3(cross(sub(pos[i1], pos[i0]), m_triangles[t->m_id].m_plane));
        n.setComponent<3>(-dot3(n, pos[i0]));
        TriangleInfo border;
        border.m_plane = n;
        border.m_edges[0] = border.m_edges[1] = border.m_edges[2] = ZV_NULL;
        border.m_borderPlanes[0] = border.m_borderPlanes[1] = border.m_borderPlanes[2] = -1;
        border.m_clusterId = t->m_id;
        border.m_removed = false;
        border.m_degenerate = false;
        const zvInt32 index = m_triangles.getSize();
        if (!appended(m_triangles, border) || !appended(m_vertices[i0].m_planes, index) ||
            !appended(m_vertices[i1].m_planes, index))
        {
            return refuseInitialize();
        }
        m_triangles[t->m_id].m_borderPlanes[e.m_index] = index;
    }

    const int n = edges.getSize();
    // Each swap's far edge lies anywhere in the list: its place is drawn a few swaps ahead, from the
    // same generator in the same order, and asked for then.
    constexpr int SHUFFLE_AHEAD = 16;
    zvUint32 drawn[SHUFFLE_AHEAD];
    for (int k = 0; k < SHUFFLE_AHEAD && k < n; k++)
    {
        drawn[k] = (m_edgesTree.m_prng.next() >> 1) % zvUint32(n);
        __builtin_prefetch(&edges[int(drawn[k])]);
    }
    for (int b = 0; b < n; b++)
    {
        zvUint32& slot = drawn[b & (SHUFFLE_AHEAD - 1)];
        const int j = int(slot);
        if (b + SHUFFLE_AHEAD < n)
        {
            slot = (m_edgesTree.m_prng.next() >> 1) % zvUint32(n);
            __builtin_prefetch(&edges[int(slot)]);
        }
        std::swap(edges[b], edges[j]);
    }
    const int treeNodes = m_edgesTree.getNumNodes();
    m_edgesTree.grow(n);
    if ((n > 0 && m_edgesTree.getNumNodes() == treeNodes) || m_edgesStorage.reserve(n).isFailure() ||
        m_invalidEdges.reserve(n).isFailure())
    {
        return refuseInitialize();
    }
    m_edgesStorage.setSize(n);
    m_invalidEdges.setSize(n);
    // The shuffled edges reach their triangles, those triangles' records and their twins' in no
    // order: each level is fetched from what the level before brought in, a few edges ahead.
    constexpr int AHEAD = 16;
    const auto fetchEdge = [&](int j, int level)
    {
        if (j >= n)
        {
            return;
        }
        const Edge& e = edges[j];
        if (level == 0)
        {
            zvgpCgoPrefetch(e.m_triangle);
            return;
        }
        const bool naked = e.isNaked();
        if (level == 1)
        {
            zvgpCgoPrefetch(&m_triangles[e.m_triangle->m_id]);
            if (!naked)
            {
                zvgpCgoPrefetch(e.link().m_triangle);
            }
        }
        else if (!naked)
        {
            zvgpCgoPrefetch(&m_triangles[e.link().m_triangle->m_id]);
        }
    };
    // Each record writes its own slot and its edge's two sides, which no other edge holds: the
    // records are shared out.
    runInPieces(m_jobQueue, n, SHARED_PIECE,
                [&](int first, int end)
                {
                    for (int j = first; j < end; j++)
                    {
                        fetchEdge(j + AHEAD, 0);
                        fetchEdge(j + AHEAD / 2, 1);
                        fetchEdge(j + AHEAD / 4, 2);
                        EdgeInfo& r = m_edgesStorage[j];
                        r.m_edge = edges[j];
                        r.m_cost = MAX_COST;
                        r.m_position.setZero();
                        r.m_flip = 0;
                        r.m_hasTarget = 0;
                        r.m_treeNode = 0;
                        r.m_invalidIndex = j;
                        m_invalidEdges[j] = &r;
                        setEdgeInfo(edges[j].m_triangle, edges[j].m_index, &r);
                    }
                });
    edges.clearAndDeallocate();

    runInPieces(m_jobQueue, numVertices, SHARED_PIECE,
                [&](int first, int end)
                {
                    for (int i = first; i < end; i++)
                    {
                        VertexInfo& v = m_vertices[i];
                        if (v.m_planes.getSize() > 1)
                        {
                            zvAlgorithm::quickSortIntsRecursive(v.m_planes.begin(), 0, v.m_planes.getSize() - 1);
                        }
                        sortRing(v.m_ring);
                    }
                });

    if (cfg.m_limitCostBySetSize)
    {
        m_topology.computeSets(NoBarrier());
        const int numSets = m_topology.m_setLinks.getSize();
        zvArray<zvVector4f> boxes;
        if (boxes.reserveExactly(2 * numSets).isFailure() || m_sets.reserve(numSets).isFailure())
        {
            return refuseInitialize();
        }
        boxes.setSizeUnchecked(2 * numSets);
        for (int s = 0; s < numSets; s++)
        {
            boxes[2 * s].setAll(MAX_COST);
            boxes[2 * s + 1].setAll(-MAX_COST);
        }
        for (Triangle* t = m_topology.m_triangles.getFirst(); t; t = t->next)
        {
            for (int k = 0; k < 3; k++)
            {
                const zvVector4f& p = pos[t->vertices[k]->m_index];
                boxes[2 * t->m_set].setMin(boxes[2 * t->m_set], p);
                boxes[2 * t->m_set + 1].setMax(boxes[2 * t->m_set + 1], p);
            }
        }
        m_sets.setSize(numSets);
        for (int s = 0; s < numSets; s++)
        {
            zvVector4f d = sub(boxes[2 * s + 1], boxes[2 * s]);
            d.zeroComponent3();
            m_sets[s].m_value = 0.5f * std::sqrt(dot3(d, d));
            m_sets[s].m_setIndex = s;
        }
        boxes.clearAndDeallocate();
    }

    if (!evaluateEdges)
    {
        return true;
    }
    updateDirtyEdges();
    m_invalidEdges.clearAndDeallocate();
    m_invalidEdges.reserve(256);
    return true;
}

bool zvgpCgoInternal::updateDirtyEdges()
{
    const int n = m_invalidEdges.getSize();
    if (n >= SHARED_MIN && !m_cstMetric && updateInMeshOrder())
    {
        m_jobQueue.waitForJobs();
        m_invalidEdges.setSize(0);
        return getBestCollapse() != ZV_NULL;
    }
    for (int first = 0; first < n; first += BATCH_SIZE)
    {
        UpdateJob job;
        job.m_instance = this;
        job.m_edges = m_invalidEdges.begin() + first;
        job.m_count = std::min(BATCH_SIZE, n - first);
        job.run();
    }
    m_jobQueue.waitForJobs();
    m_invalidEdges.setSize(0);
    return getBestCollapse() != ZV_NULL;
}

bool zvgpCgoInternal::updateInMeshOrder()
{
    // The list holds edges in the order they were touched, all over the mesh; evaluated in the
    // order of their start vertices, neighbouring evaluations read the same records and planes.
    // An evaluation reads the mesh and writes only its own record, so neither the order nor the
    // thread changes a cost, and the records enter the tree in list order, which keeps its shape.
    const int n = m_invalidEdges.getSize();
    zvArray<zvUint64> order;
    zvArray<zvUint8> queued;
    zvArray<QueuedSlot> slots;
    if (order.reserveExactly(n) != ZV_SUCCESS || queued.reserveExactly(n) != ZV_SUCCESS ||
        slots.reserveExactly(n) != ZV_SUCCESS)
    {
        order.clearAndDeallocate();
        queued.clearAndDeallocate();
        slots.clearAndDeallocate();
        return false;
    }
    // Each key sits behind a record, its triangle and its start vertex, all over the mesh: each
    // level is fetched from what the level before brought in, a few records ahead. Each key is its
    // slot's own, so the keys are shared out.
    order.setSizeUnchecked(n);
    runInPieces(m_jobQueue, n, SHARED_PIECE,
                [&](int first, int end)
                {
                    constexpr int AHEAD = 24;
                    for (int i = first; i < end; i++)
                    {
                        if (i + AHEAD < end)
                        {
                            zvgpCgoPrefetch(m_invalidEdges[i + AHEAD]);
                        }
                        if (i + AHEAD * 2 / 3 < end)
                        {
                            if (const Triangle* t = m_invalidEdges[i + AHEAD * 2 / 3]->m_edge.m_triangle)
                            {
                                zvgpCgoPrefetch(t);
                            }
                        }
                        if (i + AHEAD / 3 < end)
                        {
                            const Edge& ahead = m_invalidEdges[i + AHEAD / 3]->m_edge;
                            if (ahead.m_triangle)
                            {
                                zvgpCgoPrefetch(ahead.start());
                            }
                        }
                        const Edge& e = m_invalidEdges[i]->m_edge;
                        const zvUint32 key = e.m_triangle ? zvUint32(e.start()->m_index) : 0u;
                        order[i] = (zvUint64(key) << 32) | zvUint32(i);
                    }
                });
    if (!sortByHighWord(order))
    {
        std::sort(order.begin(), order.end());
    }
    queued.setSizeUnchecked(n);
    slots.setSizeUnchecked(n);
    const int stretch = stretchFor(n);
    const int numStretches = (n + stretch - 1) / stretch;
    OrderedEvaluations all;
    all.m_instance = this;
    all.m_order = order.begin();
    all.m_count = n;
    all.m_stretch = stretch;
    all.m_numStretches = numStretches;
    all.m_queued = queued.begin();
    all.m_slots = slots.begin();
    all.m_csr = _mm_getcsr();
    // The free nodes the insertions will take, in the free list's order: those the collapses freed
    // are logged, last first; the list after them is a chain of dependent loads, walked while the
    // workers evaluate. Without its storage the insertions walk it alone. The storage is taken
    // before any worker starts: the workers enter this thread's heap through a lock that this
    // thread's own requests would pass by.
    zvArray<zvInt32> freeNodes;
    const bool freeNodesStored = freeNodes.reserveExactly(n) == ZV_SUCCESS;
    const auto walkFreeNodes = [&]()
    {
        if (!freeNodesStored)
        {
            return;
        }
        const int numLogged = m_freedNodes.getSize();
        for (int k = numLogged - 1; k >= 0 && freeNodes.getSize() < n; k--)
        {
            freeNodes.pushBackUnchecked(m_freedNodes[k]);
        }
        if (freeNodes.getSize() == n)
        {
            return;
        }
        const zvInt32 rest = numLogged ? m_edgesTree.m_nodes[int(m_freedNodes[0])].m_parent : m_edgesTree.m_free;
        for (zvInt32 at = rest; at != 0 && freeNodes.getSize() < n; at = m_edgesTree.m_nodes[int(at)].m_parent)
        {
            freeNodes.pushBackUnchecked(at);
        }
    };
    const int workers = m_jobQueue.getNumWorkers();
    // Only the order in which the workers take the stretches changes, never a stretch: without the
    // keys' storage they go out in order.
    zvArray<zvUint64> stretchOrder;
    if (workers > 0 && n >= SHARED_MIN && n < BALANCED_MAX && stretchOrder.reserveExactly(numStretches) == ZV_SUCCESS)
    {
        for (int j = 0; j < numStretches; j++)
        {
            zvUint32 weight = 0;
            for (int k = j * stretch, end = std::min(n, k + stretch); k < end; k++)
            {
                const Edge& e = m_invalidEdges[int(zvUint32(order[k]))]->m_edge;
                weight += e.m_triangle ? zvUint32(e.start()->m_numTriangles + e.end()->m_numTriangles) : 1u;
            }
            stretchOrder.pushBackUnchecked((zvUint64(~weight) << 32) | zvUint32(j));
        }
        std::sort(stretchOrder.begin(), stretchOrder.end());
        all.m_stretchOrder = stretchOrder.begin();
    }
    if (workers > 0 && n >= SHARED_MIN)
    {
        SerialHeap heap(zvMemoryRouter::getInstance().heap());
        all.m_heap = &heap;
        // The calling thread takes stretches too, and all that are left when a job was refused.
        m_jobQueue.pushValue(EvaluationWorker{&all}, std::min(workers, numStretches - 1));
        walkFreeNodes();
        EvaluationWorker{&all}.run();
        m_jobQueue.waitForJobs();
    }
    else
    {
        // The same stretches, each with its own scratch, as the workers would take them.
        for (int first = 0; first < n; first += stretch)
        {
            all.evaluate(first, std::min(stretch, n - first));
        }
        walkFreeNodes();
    }
    m_lock.enter();
    if (!insertInListOrder(m_edgesTree, m_invalidEdges.begin(), queued.begin(), slots.begin(), n, freeNodes.begin(),
                           freeNodes.getSize()))
    {
        refuseQueue();
    }
    dropTakenFreedNodes();
    m_lock.leave();
    freeNodes.clearAndDeallocate();
    stretchOrder.clearAndDeallocate();
    order.clearAndDeallocate();
    queued.clearAndDeallocate();
    slots.clearAndDeallocate();
    return true;
}

bool zvgpCgoInternal::collapseEdge(EdgeInfo* record, EdgeInfo** nextBest)
{
    if (nextBest)
    {
        *nextBest = ZV_NULL;
    }
    const zvgpCgo::Config& cfg = m_config;
    if (record->m_flip)
    {
        const Edge e = record->m_edge;
        if (e.m_triangle && m_topology.canFlipEdge(e.m_triangle, e.m_index))
        {
            const int start = e.start()->m_index, end = e.end()->m_index;
            if (!flipEdge(record))
            {
                // The mesh is as it was: the edge is costed again.
                ZV_REPORT(0xFFFFFFFF, "Edge flip refused: its rings cannot grow");
                invalidateEdge(record);
                return false;
            }
            ZV_REPORT(0, "Flip edge " << record->m_cost);
            if (m_tracker)
            {
                m_tracker->flipped(start, end);
            }
        }
        else
        {
            // A border edge (or one whose quadrilateral folds) has no second diagonal.
            ZV_REPORT(0xFFFFFFFF, "Edge cannot be flipped; collapsing it unflipped");
        }
        record->m_flip = 0;
    }
    if (!record->m_hasTarget)
    {
        return true;
    }
    const Edge e = record->m_edge;
    const int a = e.start()->m_index;
    const int b = e.end()->m_index;
    VertexInfo& va = m_vertices[a];
    VertexInfo& vb = m_vertices[b];
    // The edge's own triangles leave the rings of their far corners: those records' loads start
    // now, their rings' once the records are in.
    const NextCollapseFetch nextCollapse(*this, record);
    VertexInfo* const apex0 = &m_vertices[e.apex()->m_index];
    VertexInfo* const apex1 = e.isNaked() ? ZV_NULL : &m_vertices[e.link().apex()->m_index];
    zvgpCgoPrefetch(apex0);
    if (apex1)
    {
        zvgpCgoPrefetch(apex1);
    }
    zvArray<HTriangle> ring;
    zvArray<zvInt32> ids;
    // Without storage for the merged ring and planes the collapse cannot be checked or recorded:
    // it is refused like one that fails its check.
    // The merge reads every ring triangle, the check and then the collapse its record, its corners
    // and their positions: each level's loads are started together rather than met one after
    // another.
    for (const zvArray<HTriangle>* r : {&va.m_ring, &vb.m_ring})
    {
        for (const HTriangle& h : *r)
        {
            zvgpCgoPrefetch(h.m_triangle);
        }
    }
    const bool merged = mergeRings(va.m_ring, vb.m_ring, ring) && mergePlaneIds(va.m_planes, vb.m_planes, ids);
    if (!merged)
    {
        m_checkRefused.store(true, std::memory_order_relaxed);
    }
    nextCollapse.fetchEdge();
    // The collapse then lists the edges of the ring's triangles, whose records a side's twin may hold.
    for (const HTriangle& h : ring)
    {
        Triangle* t = h.m_triangle;
        zvgpCgoPrefetch(&m_triangles[t->m_id]);
        for (int k = 0; k < 3; k++)
        {
            zvgpCgoPrefetch(t->vertices[k]);
            const Edge side(t, k);
            if (!side.isNaked())
            {
                zvgpCgoPrefetch(side.link().m_triangle);
            }
        }
    }
    const zvVector4f* positions = m_geometry->m_vertices.begin();
    for (const HTriangle& h : ring)
    {
        Triangle* t = h.m_triangle;
        for (int k = 0; k < 3; k++)
        {
            __builtin_prefetch(&positions[t->vertices[k]->m_index]);
            const Edge side(t, k);
            if (!side.isNaked())
            {
                zvgpCgoPrefetch(&m_triangles[side.link().m_triangle->m_id]);
            }
        }
    }
    // The check computes the planes that the collapse gives the ring's triangles: they are kept for
    // the collapse rather than computed again from the same corners.
    zvInplaceArray<MovedPlane, 32> moved;
    const bool keepPlanes = merged && !m_cstMetric && moved.reserve(ring.getSize()) == ZV_SUCCESS;
    const bool accepted =
        merged && (m_cstMetric ? m_cstMetric->accept(*record, ring)
                               : isCollapseValid(a, b, record->m_position, ring, keepPlanes ? &moved : ZV_NULL));
    nextCollapse.fetchEnds();
    if (!accepted)
    {
        moved.clearAndDeallocate();
        ring.clearAndDeallocate();
        ids.clearAndDeallocate();
        invalidateEdge(record);
        if (nextBest)
        {
            *nextBest = nextCollapse.nextBest(record);
        }
        return false;
    }
    if (cfg.m_trackClusters)
    {
        vb.m_cluster.append(va.m_cluster.begin(), va.m_cluster.getSize());
        va.m_cluster.clearAndDeallocate();
    }
    vb.m_locked |= va.m_locked;
    vb.m_error = record->m_cost;
    vb.m_planes.swap(ids);
    vb.m_ring.swap(ring);
    ring.clearAndDeallocate();
    ids.clearAndDeallocate();
    va.m_ring.clearAndDeallocate();
    va.m_planes.clearAndDeallocate();

    nextCollapse.fetchVertexRecords();
    const zvVector4f position = record->m_position;
    const float cost = record->m_cost;
    m_geometry->m_vertices[b] = position;
    __builtin_prefetch(apex0->m_ring.begin());
    if (apex1)
    {
        __builtin_prefetch(apex1->m_ring.begin());
    }
    ICollapse callbacks(this, cfg.m_trackClusters ? &vb : ZV_NULL);
    // The merged ring holds the triangles around both ends in ascending id, each once: the ring the
    // mesh would collect again by walking both fans and sorting them. The collapse edits B's ring,
    // so it is handed a copy.
    zvgpIndexedMesh::Ring edgeRing;
    if (edgeRing.reserve(vb.m_ring.getSize()) == ZV_SUCCESS)
    {
        for (const HTriangle& h : vb.m_ring)
        {
            edgeRing.pushBackUnchecked(h.m_triangle);
        }
        m_topology.collapseEdgeInRing(edgeRing, e.m_triangle, e.m_index, ZV_NULL, &callbacks);
    }
    else
    {
        m_topology.collapseEdge(e.m_triangle, e.m_index, ZV_NULL, &callbacks);
    }
    edgeRing.clearAndDeallocate();
    nextCollapse.fetchRings();
    // Only now do the former triangles of A name B: planes taken before the collapse
    // would keep A's old position and let later collapses cut into the input.
    int numMoved = 0;
    for (const HTriangle& h : vb.m_ring)
    {
        if (numMoved < moved.getSize() && moved[numMoved].m_triangle == h.m_triangle)
        {
            TriangleInfo& info = m_triangles[h.m_triangle->m_id];
            info.m_plane = moved[numMoved].m_plane;
            info.m_degenerate = moved[numMoved].m_degenerate;
            numMoved++;
        }
        else
        {
            updateTrianglePlane(h.m_triangle);
        }
    }
    moved.clearAndDeallocate();

    if (cfg.m_trackClusters && vb.m_cluster.getSize())
    {
        zvInt32 c = m_triangles[vb.m_cluster[0]].m_clusterId;
        for (zvInt32 id : vb.m_cluster)
        {
            c = std::min(c, m_triangles[id].m_clusterId);
        }
        for (zvInt32 id : vb.m_cluster)
        {
            m_triangles[id].m_clusterId = c;
        }
        if (m_tracker)
        {
            m_tracker->clusterChanged(vb.m_cluster.begin(), vb.m_cluster.getSize(), c);
        }
    }
    if (m_tracker)
    {
        m_tracker->collapsed(a, b, position, cost);
    }
    if (nextBest)
    {
        *nextBest = nextCollapse.nextBest(record);
    }
    return true;
}

bool zvgpCgoInternal::ICollapse::canCollapse(const zvArray<Triangle*>& ring, const Vertex*, const Vertex*)
{
    zvgpCgoInternal& o = *m_instance;
    // Each record, and the tree node it leaves, is a load of its own somewhere in memory: the
    // records are found and their nodes fetched first, so that the loads overlap, and then
    // listed in the same order.
    zvInplaceArray<EdgeInfo*, 96> records;
    if (records.reserve(3 * ring.getSize()) != ZV_SUCCESS)
    {
        for (Triangle* t : ring)
        {
            for (int k = 0; k < 3; k++)
            {
                o.invalidateEdge(o.getEdgeInfo(t, k));
            }
        }
        return true;
    }
    for (Triangle* t : ring)
    {
        for (int k = 0; k < 3; k++)
        {
            EdgeInfo* r = o.getEdgeInfo(t, k);
            records.pushBackUnchecked(r);
            if (r)
            {
                zvgpCgoPrefetch(r);
            }
        }
    }
    // Most sides name a record already listed, by this collapse's earlier rounds or as the twin of
    // another ring triangle's side, which listing leaves as it is: only the others are kept, in
    // their order. Nothing lists a record before the last loop, so the same records are listed in
    // the same order.
    const EdgeTree::Node* nodes = o.m_edgesTree.m_nodes.begin();
    int numUnlisted = 0;
    for (EdgeInfo* r : records)
    {
        if (r && r->m_invalidIndex < 0)
        {
            records[numUnlisted++] = r;
            if (r->m_treeNode)
            {
                zvgpCgoPrefetch(&nodes[int(r->m_treeNode)]);
            }
        }
    }
    records.setSizeUnchecked(numUnlisted);
    // A removal then rewrites the node's parent and children: their loads are started too. The
    // earlier removals may relink some of them, which only makes a fetch useless.
    for (const EdgeInfo* r : records)
    {
        if (r->m_treeNode)
        {
            const EdgeTree::Node& node = nodes[int(r->m_treeNode)];
            zvgpCgoPrefetch(&nodes[int(node.m_parent)]);
            zvgpCgoPrefetch(&nodes[int(node.m_children[0])]);
            zvgpCgoPrefetch(&nodes[int(node.m_children[1])]);
        }
    }
    for (EdgeInfo* r : records)
    {
        o.invalidateEdge(r);
    }
    records.clearAndDeallocate();
    return true;
}

void zvgpCgoInternal::ICollapse::triangleRemoved(Triangle* t)
{
    zvgpCgoInternal& o = *m_instance;
    if (m_vertex)
    {
        m_vertex->m_cluster.pushBack(t->m_id);
    }
    o.m_triangles[t->m_id].m_removed = true;
    for (int i = 0; i < 3; i++)
    {
        EdgeInfo* r = o.getEdgeInfo(t, i);
        o.invalidateEdge(r);
        if (r && r->m_edge == Edge(t, i))
        {
            const Edge side(t, i);
            if (side.isNaked())
            {
                o.setEdgeInfo(t, i, ZV_NULL);
                o.removeInvalidEdge(r);
                r->m_edge = Edge();
            }
            else
            {
                const Edge twin = side.link();
                o.setEdgeInfo(twin.m_triangle, twin.m_index, r);
            }
        }
        o.removeFromRing(o.m_vertices[t->vertices[i]->m_index], t);
    }
}

void zvgpCgoInternal::ICollapse::edgesBound(Triangle* t, int i, Triangle* u, int j)
{
    zvgpCgoInternal& o = *m_instance;
    TriangleInfo& ti = o.m_triangles[t->m_id];
    TriangleInfo& ui = o.m_triangles[u->m_id];
    if (ti.m_borderPlanes[i] >= 0 || ui.m_borderPlanes[j] >= 0)
    {
        // The seam closed: both ends lose every border plane, including those of other
        // open edges through them, which frees them to move.
        ti.m_borderPlanes[i] = -1;
        ui.m_borderPlanes[j] = -1;
        o.m_vertices[t->vertices[i]->m_index].m_planes.clearAndDeallocate();
        o.m_vertices[t->vertices[zvgpTopology::nextIndex(i)]->m_index].m_planes.clearAndDeallocate();
    }
    EdgeInfo* p = o.getEdgeInfo(t, i);
    EdgeInfo* q = o.getEdgeInfo(u, j);
    if (p && q && p != q)
    {
        o.removeInvalidEdge(q);
        q->m_edge = Edge();
        o.setEdgeInfo(t, i, p);
    }
    else if (p)
    {
        o.setEdgeInfo(t, i, p);
    }
    else if (q)
    {
        o.setEdgeInfo(u, j, q);
    }
    else
    {
        o.setEdgeInfo(t, i, ZV_NULL);
    }
}

bool zvgpCgoInternal::flipEdge(EdgeInfo* record)
{
    const Edge e = record->m_edge;
    Triangle* t = e.m_triangle;
    const int i = e.m_index;
    const Edge ue = e.link();
    Triangle* u = ue.m_triangle;
    const int j = ue.m_index;
    using zvgpTopology::nextIndex;
    using zvgpTopology::prevIndex;
    EdgeInfo* t1 = getEdgeInfo(t, nextIndex(i));
    EdgeInfo* t2 = getEdgeInfo(t, prevIndex(i));
    EdgeInfo* u1 = getEdgeInfo(u, nextIndex(j));
    EdgeInfo* u2 = getEdgeInfo(u, prevIndex(j));
    VertexInfo& va = m_vertices[e.start()->m_index];
    VertexInfo& vb = m_vertices[e.end()->m_index];
    VertexInfo& vf = m_vertices[e.apex()->m_index];
    VertexInfo& vg = m_vertices[ue.apex()->m_index];
    // The far corners each gain a triangle: their rooms are taken before anything changes.
    if (vf.m_ring.reserve(vf.m_ring.getSize() + 1) != ZV_SUCCESS ||
        vg.m_ring.reserve(vg.m_ring.getSize() + 1) != ZV_SUCCESS)
    {
        return false;
    }

    const Edge m = m_topology.flipEdge(e);
    if (!m.m_triangle)
    {
        return true;
    }
    const Edge nn = m.link();
    setEdgeInfo(m.m_triangle, m.m_index, record);
    setEdgeInfo(m.m_triangle, nextIndex(m.m_index), t2);
    setEdgeInfo(m.m_triangle, prevIndex(m.m_index), u1);
    setEdgeInfo(nn.m_triangle, nextIndex(nn.m_index), u2);
    setEdgeInfo(nn.m_triangle, prevIndex(nn.m_index), t1);
    updateTrianglePlane(m.m_triangle);
    updateTrianglePlane(nn.m_triangle);

    removeFromRing(va, u);
    removeFromRing(vb, t);
    vf.m_ring.pushBackUnchecked(HTriangle{u});
    vg.m_ring.pushBackUnchecked(HTriangle{t});
    sortRing(vf.m_ring);
    sortRing(vg.m_ring);

    zvArray<HTriangle> ab, fg, all;
    if (mergeRings(va.m_ring, vb.m_ring, ab) && mergeRings(vf.m_ring, vg.m_ring, fg) && mergeRings(ab, fg, all))
    {
        for (const HTriangle& h : all)
        {
            for (int k = 0; k < 3; k++)
            {
                invalidateEdge(getEdgeInfo(h.m_triangle, k));
            }
        }
    }
    else
    {
        // The same edges, ring by ring: listing an edge twice lists it once.
        for (const VertexInfo* v : {&va, &vb, &vf, &vg})
        {
            for (const HTriangle& h : v->m_ring)
            {
                for (int k = 0; k < 3; k++)
                {
                    invalidateEdge(getEdgeInfo(h.m_triangle, k));
                }
            }
        }
    }
    ab.clearAndDeallocate();
    fg.clearAndDeallocate();
    all.clearAndDeallocate();
    return true;
}

void zvgpCgoInternal::writeBackGeometry(bool evaluateEdges)
{
    if (m_geometry == ZV_NULL)
    {
        // Its initialisation was refused: there is no working mesh to write.
        return;
    }
    if (m_cstMetric)
    {
        m_cstMetric->finish();
    }
    zvGeometry& geometry = *m_geometry;
    writeMesh(geometry);
    initialize(geometry, evaluateEdges);
}

void zvgpCgoInternal::writeBackFinalGeometry()
{
    if (m_geometry == ZV_NULL)
    {
        return;
    }
    // A metric and a cluster tracker are told of the next initialisation: theirs is kept whole.
    if (m_cstMetric || (m_tracker && m_config.m_trackClusters))
    {
        writeBackGeometry(false);
        return;
    }
    zvGeometry& geometry = *m_geometry;
    writeMesh(geometry);
    reset();
    // The geometry an initialisation would leave: its checks and welding, and the same report of
    // the triangles its mesh would refuse for a repeated corner.
    rejectBadTriangles(geometry);
    if (m_config.m_weldTolerance >= 0.0f &&
        zvGeometryWeld::weldVertices(geometry, m_config.m_weldTolerance).isFailure())
    {
        ZV_WARN(0x5A17E032, "Out of memory welding the optimised geometry: it is written unwelded.");
    }
    int numRepeated = 0;
    for (const zvGeometry::Triangle& t : geometry.m_triangles)
    {
        numRepeated += t.m_a == t.m_b || t.m_b == t.m_c || t.m_c == t.m_a;
    }
    if (numRepeated)
    {
        ZV_REPORT(0xFFFFFFFF, "Rejected " << numRepeated << " triangles with a repeated vertex index");
    }
}

void zvgpCgoInternal::writeMesh(zvGeometry& geometry) const
{
    // Every vertex written is a vertex of the working mesh, and the triangles only ever grew fewer.
    const zvArray<zvVector4f>& old = geometry.m_vertices;
    zvArray<zvVector4f> vertices;
    zvArray<zvGeometry::Triangle> triangles;
    zvArray<zvInt32> remap;
    if (vertices.reserveExactly(zvMin2(old.getSize(), m_topology.m_vertices.getSize())).isFailure() ||
        triangles.reserveExactly(m_topology.m_triangles.getSize()).isFailure() ||
        remap.reserveExactly(old.getSize()).isFailure())
    {
        // The collapses moved the kept vertices in place: the triangles are written over the old ones
        // with the vertices where they are, unused ones too, so that nothing of the result is lost.
        ZV_WARN(0x5A17E031, "Out of memory writing the optimised geometry: its unused vertices are kept.");
        if (m_topology.m_triangles.getSize() <= geometry.m_triangles.getSize())
        {
            int w = 0;
            for (Triangle* t = m_topology.m_triangles.getFirst(); t; t = t->next)
            {
                geometry.m_triangles[w++].set(t->vertices[0]->m_index, t->vertices[1]->m_index, t->vertices[2]->m_index,
                                              t->m_material);
            }
            geometry.m_triangles.setSize(w);
        }
        return;
    }
    remap.setSizeUnchecked(old.getSize());
    std::fill(remap.begin(), remap.end(), -1);
    for (Triangle* t = m_topology.m_triangles.getFirst(); t; t = t->next)
    {
        int corners[3];
        for (int k = 0; k < 3; k++)
        {
            const int index = t->vertices[k]->m_index;
            if (remap[index] < 0)
            {
                remap[index] = vertices.getSize();
                vertices.pushBackUnchecked(old[index]);
            }
            corners[k] = remap[index];
        }
        zvGeometry::Triangle out;
        out.set(corners[0], corners[1], corners[2], t->m_material);
        triangles.pushBackUnchecked(out);
    }
    geometry.m_vertices.swap(vertices);
    geometry.m_triangles.swap(triangles);
}

void zvgpCgoInternal::appendQueuedCosts(zvArray<float>& costs) const
{
    zvInplaceArray<zvInt32, 64> stack;
    zvInt32 at = m_edgesTree.getRoot();
    while (at != 0 || stack.getSize())
    {
        while (at != 0)
        {
            stack.pushBack(at);
            at = m_edgesTree.getNode(at).m_children[0];
        }
        at = stack.back();
        stack.popBack();
        const float c = m_edgesTree.getValue(at).m_cost;
        if (c < MAX_COST)
        {
            costs.pushBack(c);
        }
        at = m_edgesTree.getNode(at).m_children[1];
    }
    stack.clearAndDeallocate();
}

void zvgpCgoInternal::computeErrorClusters(zvArray<zvgpCgo::ClusterData>& clusters) const
{
    const int k = clusters.getSize();
    zvArray<float> costs;
    appendQueuedCosts(costs);
    zvArray<int> assignments;
    if (k > 0 && costs.getSize())
    {
        zvGeometryProcessing::clusterValues(costs, ZV_NULL, k, assignments, 512);
    }
    for (zvgpCgo::ClusterData& c : clusters)
    {
        c.m_minCost = MAX_COST;
        c.m_maxCost = -MAX_COST;
        c.m_count = 0;
    }
    for (int i = 0; i < assignments.getSize() && i < costs.getSize(); i++)
    {
        const int a = assignments[i];
        if (a < 0 || a >= k)
        {
            continue;
        }
        zvgpCgo::ClusterData& c = clusters[a];
        c.m_minCost = std::min(c.m_minCost, costs[i]);
        c.m_maxCost = std::max(c.m_maxCost, costs[i]);
        c.m_count++;
    }
    std::stable_sort(clusters.begin(), clusters.end(),
                     [](const zvgpCgo::ClusterData& a, const zvgpCgo::ClusterData& b)
                     { return a.m_minCost < b.m_minCost; });
    int w = 0;
    for (int i = 0; i < clusters.getSize(); i++)
    {
        if (clusters[i].m_count)
        {
            clusters[w++] = clusters[i];
        }
    }
    clusters.setSize(w);
    costs.clearAndDeallocate();
    assignments.clearAndDeallocate();
}

void zvgpCgoInternal::collectErrors(zvArray<float>& values) const
{
    values.clear();
    for (zvInt32 at = m_edgesTree.getFirst(); at != 0; at = m_edgesTree.getNext(at))
    {
        values.pushBack(m_edgesTree.getValue(at).m_cost);
    }
    if (values.getSize() > 1)
    {
        zvAlgorithm::quickSortFloat(values.begin(), 0, values.getSize() - 1);
    }
}
