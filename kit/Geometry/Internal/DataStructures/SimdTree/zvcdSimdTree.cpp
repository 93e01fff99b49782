/*
 * Builds, refits and checks a bounding-box tree with four lanes per node, kept in one flat node
 * array. Node 0 is an empty sentinel and node 1 the root; a lane's child word is 0 when empty, odd
 * for a leaf (key * 2 + 1), even for an internal child (index * 2). A build wraps its source of
 * leaf boxes in a RefitT and calls buildTree, which reorders the context's points around split
 * planes, writes child words, then computes boxes from the highest node index down, so children
 * must follow their parents. Large inputs go to tasks that fill separate node blocks.
 */
#include <Geometry/Internal/DataStructures/SimdTree/zvcdSimdTree.h>
#include <Geometry/Internal/DataStructures/SimdTree/zvcdSimdTreeUtils.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/LocalArray/zvLocalBuffer.h>

#include <atomic>
#include <cstring>

namespace
{
    typedef zvcdSimdTree::Node Node;

    ZV_FORCE_INLINE int laneMaskLessEqual(const zvVector4f& a, const zvVector4f& b)
    {
        return a.lessEqual(b).getMask();
    }
    ZV_FORCE_INLINE int laneMaskLess(const zvVector4f& a, const zvVector4f& b)
    {
        return a.less(b).getMask();
    }
    ZV_FORCE_INLINE float lane(const zvVector4f& v, int i)
    {
        return reinterpret_cast<const float*>(&v)[i & 3];
    }

    /// Lanes whose word is positive as a signed integer.
    ZV_FORCE_INLINE int positiveWordMask(const Node& n)
    {
        // The compare is signed, so a word with its top bit set counts as unused here. buildTree
        // keeps leaf keys below 2^30 so that key * 2 + 1 stays positive. The aligned load needs
        // nodes on a 16-byte boundary.
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(n.data));
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(w, _mm_setzero_si128())));
    }

    /// Internal child of lane s, or 0 when the lane is not one or names no node of the array.
    ZV_FORCE_INLINE int internalChild(const Node& n, int s, int numNodes)
    {
        const zvUint32 w = n.data[s];
        // Word 6 names node 3, while word 7 is a leaf with key 3. Returning 0 for "no child" is
        // unambiguous because the smallest even non-zero word, 2, already names node 1.
        if (w == 0 || (w & 1))
        {
            return 0;
        }
        const zvUint32 c = w >> 1;
        // The comparison is unsigned, so a word with its top bit set gives a large index that
        // fails here instead of a negative one that passes.
        return c < zvUint32(numNodes) ? int(c) : 0;
    }

    /// The header as the queries read it: size nodes backed by an aligned block.
    bool hasSoundHeader(const zvArray<Node>& nodes)
    {
        const int size = nodes.getSize();
        const Node* data = nodes.begin();
        // An empty array may have a null block. Otherwise the block must be 16-byte aligned,
        // because the nodes are read with aligned SIMD loads.
        return size >= 0 && size <= nodes.getCapacity() &&
               (size == 0 || (data != ZV_NULL && (zvUlong(data) & 15) == 0));
    }

    /// True when the walk of the queries from the root (node 1, size >= 2)
    /// stays inside the array and reaches each node at most once, so no loop
    /// and no shared child. Node 0 needs no check: word 0 is the empty lane,
    /// so no child word can name it.
    bool hasSoundTopology(const zvArray<Node>& nodes)
    {
        const int size = nodes.getSize();
        // One bit per node, rounded up to whole 32-bit words: 33 nodes need 2 words.
        const int numWords = (size + 31) >> 5;
        zvLocalBuffer<zvUint32> marks(numWords);
        // Every node is pushed at most once, so size entries always suffice.
        zvLocalBuffer<int> stack(size);
        if (marks.getSize() != numWords || stack.getSize() != size)
        {
            // Without room to check, the links cannot be trusted either.
            return false;
        }
        zvUint32* reached = marks.begin();
        int* pending = stack.begin();
        std::memset(reached, 0, size_t(numWords) * sizeof(zvUint32));
        reached[0] = 1u << 1; // the root
        int top = 0;
        pending[top++] = 1;
        while (top > 0)
        {
            const Node& n = nodes[pending[--top]];
            for (int s = 0; s < 4; ++s)
            {
                const zvUint32 w = n.data[s];
                if (w == 0 || (w & 1))
                {
                    continue;
                }
                const zvUint32 c = w >> 1;
                if (c >= zvUint32(size))
                {
                    return false;
                }
                const zvUint32 bit = 1u << (c & 31);
                // The bit is tested and set when a child is pushed, not when it is popped, so two
                // lanes naming the same child are caught even while that child is still pending. A
                // link back to the root fails too, since its bit is set before the loop.
                if (reached[c >> 5] & bit)
                {
                    return false;
                }
                reached[c >> 5] |= bit;
                pending[top++] = int(c);
            }
        }
        return true;
    }

    /// Post-order walk from start over the nodes not reached before: visit(i)
    /// runs after every child first reached through i. Range-checked and
    /// cycle-safe, without recursion, so a loaded tree cannot crash it.
    template <typename Visit> void walkPostOrder(const zvArray<Node>& nodes, int start, Visit&& visit)
    {
        const int size = nodes.getSize();
        if (start <= 0 || start >= size)
        {
            return;
        }
        zvArray<zvUint8> reached;
        reached.setSize(size);
        if (reached.getSize() != size)
        {
            return;
        }
        std::memset(reached.begin(), 0, size_t(size));
        zvInplaceArray<int, 64> stack;
        reached[start] = 1;
        stack.pushBack(start);
        while (!stack.isEmpty())
        {
            const int e = stack.back();
            stack.popBack();
            if (e < 0)
            {
                visit(~e);
                continue;
            }
            // The complement of an index is negative, so one stack holds both nodes to expand and
            // nodes to visit. For node 1 with leaf-only children 2 and 3, the stack becomes ~1, 2,
            // 3; node 3 is expanded and visited, then node 2, and ~1 surfaces last.
            stack.pushBack(~e);
            const Node& n = nodes[e];
            for (int s = 0; s < 4; ++s)
            {
                const int c = internalChild(n, s, size);
                if (c != 0 && !reached[c])
                {
                    // Marking at push time keeps a node from being queued twice when two lanes
                    // name it.
                    reached[c] = 1;
                    stack.pushBack(c);
                }
            }
        }
    }
} // namespace

zvcdSimdTree::zvcdSimdTree()
{
    // A new tree already has its sentinel and an empty root, so code that starts at node 1 finds a
    // node there.
    clear();
}

zvcdSimdTree::~zvcdSimdTree()
{
    m_nodes.clearAndDeallocate();
}

// Makes a tree whose node array came from a loader fit for the queries, or resets it to the empty
// tree. A zero flag skips the work. Fewer than two nodes means there is no root, which is replaced
// by an empty tree without an error report.
void zvcdSimdTree::finishLoadedObject(int flag)
{
    if (flag == 0)
    {
        return;
    }
    const bool headerSound = hasSoundHeader(m_nodes);
    if (headerSound && m_nodes.getSize() < 2)
    {
        clear();
        return;
    }
    // The queries follow child words unchecked, so a loaded tree is walked
    // once here rather than on every query.
    if (!headerSound || !hasSoundTopology(m_nodes))
    {
        ZV_ERROR(ID_CORRUPT_LOADED_TREE, "Loaded SIMD tree is corrupt; it is left empty");
        // A block the array does not own (the loader's) is only dropped, and
        // one named by a broken header is never freed; clear then allocates.
        if (headerSound)
        {
            m_nodes.clearAndDeallocate();
        }
        else
        {
            m_nodes.setDataUserFree(ZV_NULL, 0, 0);
        }
        clear();
    }
}

// Resets to the smallest valid tree: the sentinel at index 0 and a root with no used lanes.
// buildTree relies on this both as its starting point and as the state left behind when it gives
// up early.
void zvcdSimdTree::clear()
{
    m_nodes.setSize(2);
    for (Node& n : m_nodes)
    {
        n.clear();
    }
}

// Reports inconsistencies through ZV_ERROR without changing the tree. It walks down from the root
// comparing each lane's box with its child, then checks that the child words and bounds of the
// reached nodes agree on which lanes are in use.
void zvcdSimdTree::validate() const
{
    const int size = m_nodes.getSize();
    if (size < 1)
    {
        return;
    }
    {
        const Node& n0 = m_nodes[0];
        // The sentinel must have inverted bounds on all axes and no used lane. Even one lane with
        // min <= max is reported.
        if (laneMaskLessEqual(n0.lx, n0.hx) || laneMaskLessEqual(n0.ly, n0.hy) || laneMaskLessEqual(n0.lz, n0.hz) ||
            n0.getUsedMask())
        {
            ZV_ERROR(0x237BBEDD, "Node 0 must be invalid.");
        }
    }
    if (size < 2)
    {
        return;
    }

    zvArray<zvUint8> reached;
    reached.setSize(size);
    if (reached.getSize() != size)
    {
        return;
    }
    std::memset(reached.begin(), 0, size_t(size));
    zvInplaceArray<int, 64> stack;
    // A child is recorded when first pushed, so a link back to a reached node
    // (a cycle or a shared child in a corrupt tree) is never walked twice.
    reached[1] = 1;
    stack.pushBack(1);
    while (!stack.isEmpty())
    {
        const int i = stack.back();
        stack.popBack();
        const Node& n = m_nodes[i];
        const int used = n.getUsedMask();
        const int empty = ~used & 0xF;
        if ((laneMaskLess(n.hx, n.lx) & used) || (laneMaskLess(n.hy, n.ly) & used) || (laneMaskLess(n.hz, n.lz) & used))
        {
            ZV_ERROR(0x237BBADD, "Invalid used AABBs bound.");
        }
        // Empty lanes must hold inverted bounds. Equal min and max get past this strict test, but
        // the less-or-equal test at the end of the method reports them.
        if ((laneMaskLess(n.lx, n.hx) & empty) || (laneMaskLess(n.ly, n.hy) & empty) ||
            (laneMaskLess(n.lz, n.hz) & empty))
        {
            ZV_ERROR(0x247BBADD, "Invalid empty AABBs bound.");
        }
        for (int s = 0; s < 4; ++s)
        {
            const zvUint32 w = n.data[s];
            if (w == 0 || (w & 1))
            {
                continue;
            }
            const zvUint32 c = w >> 1;
            if (c >= zvUint32(size))
            {
                ZV_ERROR(0xB36BB5DF, "Node index out-of-range.");
                continue;
            }
            zvAabb box;
            m_nodes[int(c)].getCompoundAabb(box);
            // The comparison is exact, with no tolerance: a lane whose box merely encloses its
            // child's compound box is reported too. The w components take no part.
            const bool same = lane(box.m_min, 0) == lane(n.lx, s) && lane(box.m_min, 1) == lane(n.ly, s) &&
                              lane(box.m_min, 2) == lane(n.lz, s) && lane(box.m_max, 0) == lane(n.hx, s) &&
                              lane(box.m_max, 1) == lane(n.hy, s) && lane(box.m_max, 2) == lane(n.hz, s);
            if (!same)
            {
                ZV_ERROR(0x236BBADD, "Invalid AABB.");
            }
            if (!reached[int(c)])
            {
                reached[int(c)] = 1;
                stack.pushBack(int(c));
            }
        }
    }

    for (int i = 0; i < size; ++i)
    {
        // Nodes the root does not lead to are skipped. That covers the sentinel, whose word can't
        // be named by a lane, and the spare nodes that a parallel build leaves at the end of its
        // blocks.
        if (!reached[i])
        {
            continue;
        }
        const Node& n = m_nodes[i];
        // In a consistent node the same lanes have a positive word and min <= max on x, y and z. A
        // used lane with inverted bounds, or an empty lane with usable ones, makes the masks
        // differ.
        const int p = positiveWordMask(n);
        if (p != laneMaskLessEqual(n.lx, n.hx) || p != laneMaskLessEqual(n.ly, n.hy) ||
            p != laneMaskLessEqual(n.lz, n.hz))
        {
            ZV_ERROR(0x2369B5DE, "Inconsistent node state.");
        }
    }
}

// Fills countsOut with the number of leaves below each node reached from the root and returns the
// total, also stored at index 0. Unreached nodes keep 0. With two leaves in the root and one child
// (node 2) holding three, countsOut[2] is 3 and countsOut[1] and countsOut[0] are 5. Returns 0 if
// the output can't be sized.
int zvcdSimdTree::computeLeafCounts(zvArray<int>& countsOut) const
{
    const int size = m_nodes.getSize();
    ZV_ASSERT(0x2369B5E0, size >= 1, "The tree has no node.");
    countsOut.setSize(size);
    if (countsOut.getSize() != size || size < 1)
    {
        return 0;
    }
    std::memset(countsOut.begin(), 0, size_t(size) * sizeof(int));
    walkPostOrder(m_nodes, 1,
                  [&](int i)
                  {
                      const Node& n = m_nodes[i];
                      int count = g_vectorLaneCount[n.getLeafMask()];
                      for (int s = 0; s < 4; ++s)
                      {
                          // The post-order walk has already filled the child's entry, so one
                          // addition per lane is enough.
                          const int c = internalChild(n, s, size);
                          if (c != 0)
                          {
                              count += countsOut[c];
                          }
                      }
                      countsOut[i] = count;
                  });
    const int total = size > 1 ? countsOut[1] : 0;
    countsOut[0] = total;
    return total;
}

// Non-recursive calls count just the leaf lanes of the given node; recursive ones add those of all
// nodes below it. An index outside the array gives 0. The sentinel takes the direct route because
// the walk refuses to start at index 0.
int zvcdSimdTree::countLeaves(int nodeIndex, bool recursive) const
{
    if (nodeIndex < 0 || nodeIndex >= m_nodes.getSize())
    {
        return 0;
    }
    if (!recursive || nodeIndex == 0)
    {
        return g_vectorLaneCount[m_nodes[nodeIndex].getLeafMask()];
    }
    int count = 0;
    walkPostOrder(m_nodes, nodeIndex, [&](int i) { count += g_vectorLaneCount[m_nodes[i].getLeafMask()]; });
    return count;
}

// Counts the links on the longest path of internal nodes below nodeIndex: a node holding only
// leaves has depth 0, and its parent has depth 1. Index 0, an index out of range and a failed
// allocation give 0 as well.
int zvcdSimdTree::getMaxDepth(int nodeIndex) const
{
    const int size = m_nodes.getSize();
    if (nodeIndex <= 0 || nodeIndex >= size)
    {
        return 0;
    }
    zvArray<int> depth;
    depth.setSize(size);
    if (depth.getSize() != size)
    {
        return 0;
    }
    std::memset(depth.begin(), 0, size_t(size) * sizeof(int));
    walkPostOrder(m_nodes, nodeIndex,
                  [&](int i)
                  {
                      const Node& n = m_nodes[i];
                      int d = 0;
                      for (int s = 0; s < 4; ++s)
                      {
                          const int c = internalChild(n, s, size);
                          if (c != 0)
                          {
                              d = zvMax2(d, depth[c] + 1);
                          }
                      }
                      depth[i] = d;
                  });
    return depth[nodeIndex];
}

// Moves the payloads of the lanes set in mask to the front, keeping their order, and returns how
// many there are. The unset lanes' payloads end up behind them in no promised order. For mask
// 0b1010 and payload {1, 2, 3, 4}, the keys {0, 4, 0, 1} sort to {4, 1, 0, 0}, giving {2, 4, 1, 3}
// and a count of 2.
int zvcdSimdTree::compactLanes(int mask, zvUint32* payload)
{
    mask &= 0xF;
    // Selected lanes get distinct keys that fall with the lane number, so a descending sort keeps
    // their order. Unselected lanes get 0 and sink to the back.
    int k[4] = {(mask & 1) ? 8 : 0, (mask & 2) ? 4 : 0, (mask & 4) ? 2 : 0, (mask & 8) ? 1 : 0};
    // Descending sort network; the larger key moves to the lower lane.
    auto exchange = [&](int a, int b)
    {
        const bool sw = k[b] > k[a];
        const int ka = k[a], kb = k[b];
        const zvUint32 pa = payload[a], pb = payload[b];
        k[a] = sw ? kb : ka;
        k[b] = sw ? ka : kb;
        payload[a] = sw ? pb : pa;
        payload[b] = sw ? pa : pb;
    };
    // These five exchanges sort any four keys. The sequence is fixed: the first four bring the
    // largest key to lane 0 and the smallest to lane 3, and the last orders the middle two.
    exchange(0, 1);
    exchange(2, 3);
    exchange(0, 2);
    exchange(1, 3);
    exchange(1, 2);
    return g_vectorLaneCount[mask];
}

// Runs compactLanes over all 16 masks. Each payload is its lane number plus one, so the front
// entries must be exactly the set lanes in ascending order.
void zvcdSimdTree::testCompactLanes()
{
    for (int mask = 0; mask < 16; ++mask)
    {
        zvUint32 payload[4] = {1, 2, 3, 4};
        const int count = compactLanes(mask, payload);
        int bits = 0;
        for (int i = 0; i < 4; ++i)
        {
            bits += (mask >> i) & 1;
        }
        if (bits != count)
        {
            ZV_ERROR(0x516D29FF, "Invalid bit count");
        }
        int selected = 0;
        for (int i = 0; i < 4; ++i)
        {
            if ((mask >> i) & 1)
            {
                if (payload[selected] != zvUint32(i + 1))
                {
                    ZV_ERROR(0x51AD29FF, "Invalid element");
                }
                selected++;
            }
        }
        if (selected != count)
        {
            ZV_ERROR(0x54AD29FF, "Unmatched elements and bit count");
        }
    }
}

// Like the other build entry points, this only selects where leaf boxes come from; buildTree does
// the work. In refit-only mode the same call keeps the existing links and recomputes the boxes
// from the given data.
void zvcdSimdTree::buildFromAabbs(BuildContext& context, const zvAabb* aabbs)
{
    const zvcdSimdTreeUtils::Build::RefitT<zvcdSimdTreeUtils::Build::GetLeafAabbFromAabbs> refit(
        zvcdSimdTreeUtils::Build::GetLeafAabbFromAabbs{aabbs});
    zvcdSimdTreeUtils::Build::buildTree(context, *this, refit);
}

// The stride counts bytes from one box to the next, and intSpace turns the quantized boxes back
// into floating-point ones during the refit.
void zvcdSimdTree::buildFromAabbs16(BuildContext& context, const zvIntSpaceUtil& intSpace, const zvAabb16* first,
                                    int stride)
{
    const zvcdSimdTreeUtils::Build::RefitT<zvcdSimdTreeUtils::Build::GetLeafAabbFromAabbs16> refit(
        zvcdSimdTreeUtils::Build::GetLeafAabbFromAabbs16(intSpace, first, stride));
    zvcdSimdTreeUtils::Build::buildTree(context, *this, refit);
}

void zvcdSimdTree::buildFromSpheres(BuildContext& context, const zvVector4f* spheres)
{
    const zvcdSimdTreeUtils::Build::RefitT<zvcdSimdTreeUtils::Build::GetLeafAabbFromSpheres> refit(
        zvcdSimdTreeUtils::Build::GetLeafAabbFromSpheres{spheres});
    zvcdSimdTreeUtils::Build::buildTree(context, *this, refit);
}

void zvcdSimdTree::buildWithCustomRefit(BuildContext& context, const ICustomRefit* custom)
{
    const zvcdSimdTreeUtils::Build::RefitT<zvcdSimdTreeUtils::Build::GetLeafAabbFromICustomRefit> refit(
        zvcdSimdTreeUtils::Build::GetLeafAabbFromICustomRefit{custom});
    zvcdSimdTreeUtils::Build::buildTree(context, *this, refit);
}

// Build and refit live in this file so that their reports carry its path.

namespace zvcdSimdTreeUtils
{
    namespace Build
    {
        void GetLeafAabbFromAabbs16::getLeafAabb(zvUint32 key, zvAabb& aabbOut) const
        {
            // The key picks the box by byte offset: key 3 with a stride of 32 reads at offset 96.
            // The first box must lie on a 16-byte boundary and the stride be a multiple of 16 for
            // the asserts to hold for successive keys.
            const zvUint8* p = m_first + zvLong(key) * zvLong(m_stride);
            ZV_ASSERT(0x2B9D4A61, (zvUlong(p) & 0xF) == 0, "Your input data is not aligned");
            ZV_ASSERT(0x64211C2F, (zvUlong(p) & 0xF) == 0, "pointer must be aligned for SIMD.");
            zvAabb16 box;
            std::memcpy(&box, p, sizeof(box));
            m_intSpace.restoreAabb(box, aabbOut);
        }

        template <typename Provider>
        static ZV_FORCE_INLINE void refitWith(const Provider& provider, const Node* nodes, Node& node)
        {
            zvAabb b0, b1, b2, b3;
            getChildAabb(nodes, node, 0, provider, b0);
            getChildAabb(nodes, node, 1, provider, b1);
            getChildAabb(nodes, node, 2, provider, b2);
            getChildAabb(nodes, node, 3, provider, b3);
            __m128 l0 = b0.m_min.m_quad, l1 = b1.m_min.m_quad, l2 = b2.m_min.m_quad, l3 = b3.m_min.m_quad;
            __m128 h0 = b0.m_max.m_quad, h1 = b1.m_max.m_quad, h2 = b2.m_max.m_quad, h3 = b3.m_max.m_quad;
            // Each register starts as one child's (x, y, z, w). After the transpose l0 holds the
            // four x minima, l1 the y and l2 the z, which is the per-axis layout of the node. The
            // w row in l3 and h3 is dropped.
            _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
            _MM_TRANSPOSE4_PS(h0, h1, h2, h3);
            node.lx.m_quad = l0;
            node.hx.m_quad = h0;
            node.ly.m_quad = l1;
            node.hy.m_quad = h1;
            node.lz.m_quad = l2;
            node.hz.m_quad = h2;
        }

        template <typename Provider>
        void RefitT<Provider>::refitNodes(const zvVector4f* points, int leafRunBits, Node* nodes, int firstNode,
                                          int numNodes) const
        {
            ZV_ASSERT(0xB03E8324, numNodes >= 0, "numNodes >= 0");
            if (numNodes <= 0)
            {
                return;
            }
            if (leafRunBits == 0)
            {
                // Runs from the last node to the first because children have higher indices than
                // their parents. Going upwards would build parent boxes from stale child boxes.
                for (int i = firstNode + numNodes - 1; i >= firstNode; --i)
                {
                    refitWith(m_provider, nodes, nodes[i]);
                }
            }
            else
            {
                // With leafRunBits set, a leaf key packs a position and length in the point array
                // instead of the caller's key, so the view also needs the points to find the boxes
                // of a run.
                const LeafRunView<Provider> view(m_provider, points, leafRunBits);
                for (int i = firstNode + numNodes - 1; i >= firstNode; --i)
                {
                    refitWith(view, nodes, nodes[i]);
                }
            }
        }

        template <typename Provider>
        void RefitT<Provider>::refitNode(const zvVector4f* points, int leafRunBits, Node* nodes, Node* node) const
        {
            if (leafRunBits == 0)
            {
                refitWith(m_provider, nodes, *node);
            }
            else
            {
                refitWith(LeafRunView<Provider>(m_provider, points, leafRunBits), nodes, *node);
            }
        }

        // The member templates are defined in this source file, so a new leaf provider needs its
        // own instantiation line here or its users will not link.
        template class RefitT<GetLeafAabbFromAabbs>;
        template class RefitT<GetLeafAabbFromAabbs16>;
        template class RefitT<GetLeafAabbFromSpheres>;
        template class RefitT<GetLeafAabbFromICustomRefit>;

        static ZV_FORCE_INLINE float coord(const zvVector4f& p, int axis)
        {
            return reinterpret_cast<const float*>(&p)[axis];
        }

        static ZV_FORCE_INLINE void swapPoints(zvVector4f& a, zvVector4f& b)
        {
            // Whole vectors, bit for bit: w holds integer keys.
            const __m128 t = a.m_quad;
            a.m_quad = b.m_quad;
            b.m_quad = t;
        }

        // Reorders the points of range in place so that those with coordinate below splitValue
        // come first, and returns the two parts with no node assigned. If either part has fewer
        // than minCount points, the range is cut at its middle instead and the plane no longer
        // separates the parts. That fallback is what keeps the builder going when points coincide.
        void partitionByPlane(zvcdSimdTree::BuildContext& context, const Range& range, int axis, zvSimdReal splitValue,
                              int minCount, Range& leftOut, Range& rightOut)
        {
            zvVector4f* p = context.m_points.begin();
            const float x = _mm_cvtss_f32(splitValue.m_real);
            axis = zvClamp(axis, 0, 2);
            const int first = range.m_first;
            const int last = range.m_first + range.m_count - 1;
            int i = first;
            int j = last;
            // For coordinates 5, 1, 4, 2 and plane 3, the scans stop at 5 and 2, the swap gives 2,
            // 1, 4, 5, and i moves on to index 2: two points on the left, two on the right.
            while (i <= j && coord(p[i], axis) < x)
            {
                i++;
            }
            // Written as "not less" so that a NaN coordinate is treated as belonging to the right
            // side, matching the check of the right range below.
            while (j > i && !(coord(p[j], axis) < x))
            {
                j--;
            }
            while (i < j)
            {
                swapPoints(p[i], p[j]);
                while (i < j && coord(p[i], axis) < x)
                {
                    i++;
                }
                // The point just swapped into j belongs to the right, so it is stepped over. j may
                // end one below i; i alone marks the boundary.
                j--;
                while (j > i && !(coord(p[j], axis) < x))
                {
                    j--;
                }
            }
            leftOut = Range(first, i - first, 0);
            rightOut = Range(i, range.m_count - (i - first), 0);

            for (int k = leftOut.m_first; k < leftOut.m_first + leftOut.m_count; ++k)
            {
                if (!(coord(p[k], axis) < x))
                {
                    ZV_ERROR(0x46026745, "Invalid left range");
                }
            }
            for (int k = rightOut.m_first; k < rightOut.m_first + rightOut.m_count; ++k)
            {
                if (coord(p[k], axis) < x)
                {
                    ZV_ERROR(0x46026746, "Invalid right range");
                }
            }

            if (leftOut.m_count < minCount || rightOut.m_count < minCount)
            {
                // Five points become parts of 2 and 3. Both parts are non-empty for a range of two
                // points or more.
                const int half = range.m_count >> 1;
                leftOut = Range(first, half, 0);
                rightOut = Range(first + half, range.m_count - half, 0);
            }
        }

        // Returns the average position and the bounds of the range's points. An empty range gives
        // a zero mean and inverted bounds. The w lane of the results carries no meaning, since the
        // points keep integer keys there.
        void computeRangeMeanAndBounds(const zvcdSimdTree::BuildContext& context, const Range& range,
                                       zvVector4f& meanOut, zvAabb& aabbOut)
        {
            const zvVector4f* p = context.m_points.begin() + range.m_first;
            __m128 mn = zvVector4f::getConstant<ZV_QUADREAL_MAX>().m_quad;
            __m128 mx = zvVector4f::getConstant<ZV_QUADREAL_MINUS_MAX>().m_quad;
            __m128 sum = _mm_setzero_ps();
            for (int i = 0; i < range.m_count; ++i)
            {
                const __m128 q = p[i].m_quad;
                mn = _mm_min_ps(mn, q);
                mx = _mm_max_ps(mx, q);
                sum = _mm_add_ps(sum, q);
            }
            const float inv = range.m_count > 0 ? 1.0f / float(range.m_count) : 0.0f;
            meanOut.m_quad = _mm_mul_ps(sum, _mm_set1_ps(inv));
            aabbOut.m_min.m_quad = mn;
            aabbOut.m_max.m_quad = mx;
        }

        /// Axis of the largest extent; ties go to the higher axis.
        static int splitAxis(const zvAabb& bounds)
        {
            zvVector4f e;
            e.setSub(bounds.m_max, bounds.m_min);
            const float ex = coord(e, 0), ey = coord(e, 1), ez = coord(e, 2);
            if (ez >= ex && ez >= ey)
            {
                return 2;
            }
            return ey >= ex ? 1 : 0;
        }

        static ZV_FORCE_INLINE zvSimdReal splatLane(const zvVector4f& v, int axis)
        {
            return zvSimdReal(_mm_set1_ps(coord(v, axis)));
        }

        void splitTwoWay(zvcdSimdTree::BuildContext& context, const Range& range, Range& lowerOut, Range& upperOut)
        {
            ZV_ASSERT(0x8367208A, range.m_count > 4, "Invalid range size");
            zvVector4f mean;
            zvAabb bounds;
            computeRangeMeanAndBounds(context, range, mean, bounds);
            const int axis = splitAxis(bounds);
            // Splitting at the mean of the longest axis divides points that differ along it. When
            // they all coincide, one side comes out empty and the minimum of 1 forces a cut in the
            // middle.
            partitionByPlane(context, range, axis, splatLane(mean, axis), 1, lowerOut, upperOut);
        }

        void splitFourWay(zvcdSimdTree::BuildContext& context, const Range& range, Range* childrenOut)
        {
            ZV_ASSERT(0x8367208A, range.m_count > 4, "Invalid range size");
            zvVector4f mean;
            zvAabb bounds;
            computeRangeMeanAndBounds(context, range, mean, bounds);
            const int axis = splitAxis(bounds);
            const float m = coord(mean, axis);
            Range lower, upper;
            // At least two points are required on each side, so that both halves can be divided
            // again into two non-empty children. The assert on the range size makes the middle cut
            // satisfy this: 5 points give 2 and 3.
            partitionByPlane(context, range, axis, zvSimdReal(_mm_set1_ps(m)), 2, lower, upper);
            // The outer planes lie halfway between the mean and each end of the bounds. With
            // bounds 0 to 16 and mean 6, the three planes are at 3, 6 and 11.
            const float lo = (coord(bounds.m_min, axis) + m) * 0.5f;
            const float hi = (coord(bounds.m_max, axis) + m) * 0.5f;
            partitionByPlane(context, lower, axis, zvSimdReal(_mm_set1_ps(lo)), 1, childrenOut[0], childrenOut[1]);
            partitionByPlane(context, upper, axis, zvSimdReal(_mm_set1_ps(hi)), 1, childrenOut[2], childrenOut[3]);
        }

        // Splits a range of more than four points into two to four non-empty children and returns
        // their number; children must have room for four. Large ranges are cut four ways at once,
        // if allowed, and others by splitting the largest child repeatedly. maxLeafPoints must be
        // at least 4, as splitTwoWay asserts on smaller ranges.
        int splitRange(zvcdSimdTree::BuildContext& context, const Range& range, Range* children, int maxLeafPoints,
                       bool fourWayAllowed)
        {
            const int b = context.m_leafRunBits;
            // The threshold is compared with a number of leaf runs, not points: with b = 2, 400
            // points count as 100.
            if (fourWayAllowed && (range.m_count >> b) >= context.m_fourWaySplitThreshold)
            {
                splitFourWay(context, range, children);
                return 4;
            }
            splitTwoWay(context, range, children[0], children[1]);
            int k = 2;
            while (k < 4)
            {
                int largest = 0;
                for (int i = 1; i < k; ++i)
                {
                    if (children[i].m_count > children[largest].m_count)
                    {
                        largest = i;
                    }
                }
                if (children[largest].m_count <= maxLeafPoints)
                {
                    break;
                }
                // A copy is needed because children[largest] is also an output: partitionByPlane
                // writes the left part before it reads the range again for the right part.
                const Range r = children[largest];
                splitTwoWay(context, r, children[largest], children[k]);
                k++;
            }
            // Lanes still free are filled by breaking up pairs into single points, which saves a
            // pair a node of its own when leaves hold one point. Six points split into 2 and 4
            // become children of 1, 4 and 1.
            while (k < 4)
            {
                int two = -1;
                for (int i = 0; i < k; ++i)
                {
                    if (children[i].m_count == 2)
                    {
                        two = i;
                        break;
                    }
                }
                if (two < 0)
                {
                    break;
                }
                children[two].m_count = 1;
                children[k] = Range(children[two].m_first + 1, 1, 0);
                k++;
            }
            return k;
        }

        // Hands out the next free node index. A cursor with a growable array enlarges it when the
        // nodes run out, while a task's cursor is confined to its block. Callers must reread
        // m_nodes afterwards, as growing can move the array.
        int NodeCursor::take()
        {
            if (ZV_UNLIKELY(m_next >= m_end))
            {
                if (m_growable)
                {
                    const int size = m_growable->getSize();
                    // At least doubles the array and adds no fewer than 64 nodes: 40 becomes 104,
                    // 100 becomes 200.
                    m_growable->setSize(zvMax2(2 * size, size + 64));
                    m_nodes = m_growable->begin();
                    m_end = m_growable->getSize();
                }
                // Tested again because both a fixed block and a failed resize leave the end where
                // it was.
                if (m_next >= m_end)
                {
                    // Out of memory (or a block sized below its subtree): the
                    // sentinel takes the writes instead of memory beyond the array.
                    ZV_ASSERT(0x8367208B, false, "No node left for the build.");
                    return 0;
                }
            }
            return m_next++;
        }

        static ZV_FORCE_INLINE zvUint32 leafKey(const zvcdSimdTree::BuildContext& context, int first, int count)
        {
            const int b = context.m_leafRunBits;
            if (b == 0)
            {
                return getPointKey(context.m_points.begin()[first]);
            }
            // Packs the run's start above b bits of length minus one, so count must be between 1
            // and 2^b. With b = 2, three points from position 12 give 48 | 2 = 50. The key refers
            // to positions, so the point order must not change once leaves are written.
            return (zvUint32(first) << b) | zvUint32(count - 1);
        }

        // Writes the four child words of parent. Children that fit one leaf run become leaves,
        // other small ones get a node filled with leaves at once, and larger ones get a node and
        // go on the stack to be split later. Since nodes are taken after their parent's, child
        // indices are higher than the parent's, as the refit requires.
        void emitChildren(const zvcdSimdTree::BuildContext& context, const Range* children, int count,
                          NodeCursor& cursor, int parent, zvArray<Range>& stack)
        {
            const int b = context.m_leafRunBits;
            const zvInt64 runMask = (zvInt64(1) << b) - 1;
            alignas(16) zvUint32 words[4] = {0, 0, 0, 0};
            for (int i = 0; i < count && i < 4; ++i)
            {
                const Range& c = children[i];
                if (c.m_count <= 0)
                {
                    continue;
                }
                // Rounds up to whole runs: with b = 2, four points make one unit and a single
                // leaf, while five make two and need a node. The 64-bit sum can't overflow for
                // large b.
                const zvInt64 units = (zvInt64(c.m_count) + runMask) >> b;
                if (units < 2)
                {
                    words[i] = leafKey(context, c.m_first, c.m_count) * 2 + 1;
                    continue;
                }
                const int m = cursor.take();
                words[i] = zvUint32(m) * 2;
                if (c.m_count <= 4)
                {
                    // Two to four points: one leaf per point (with b = 1, a run of one each).
                    alignas(16) zvUint32 leaves[4] = {0, 0, 0, 0};
                    for (int j = 0; j < c.m_count; ++j)
                    {
                        leaves[j] = leafKey(context, c.m_first + j, 1) * 2 + 1;
                    }
                    _mm_store_si128(reinterpret_cast<__m128i*>(cursor.m_nodes[m].data),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(leaves)));
                }
                else
                {
                    stack.pushBack(Range(c.m_first, c.m_count, m));
                }
            }
            // The parent is written last and by index, because take() may have moved the array
            // during the loop. Storing all four words also empties the lanes without a child.
            _mm_store_si128(reinterpret_cast<__m128i*>(cursor.m_nodes[parent].data),
                            _mm_load_si128(reinterpret_cast<const __m128i*>(words)));
        }

        // Builds the links below range.m_node, which must exist already; boxes are left to the
        // refit. Pending ranges are kept on an explicit stack instead of recursing.
        void buildSubtree(zvcdSimdTree::BuildContext& context, const Range& range, NodeCursor& cursor)
        {
            const int maxLeafPoints = zvMax2(4, 1 << context.m_leafRunBits);
            zvInplaceArray<Range, 256> stack;
            if (range.m_count < 5)
            {
                // A range this small can't go through splitRange, so it becomes the single child
                // of its node. Three points with one point per leaf give a node with one used
                // lane, pointing to a second node with three leaves.
                emitChildren(context, &range, 1, cursor, range.m_node, stack);
                return;
            }
            stack.pushBack(range);
            while (!stack.isEmpty())
            {
                const Range r = stack.back();
                stack.popBack();
                Range children[4];
                const int k = splitRange(context, r, children, maxLeafPoints, true);
                emitChildren(context, children, k, cursor, r.m_node, stack);
            }
        }

        void Task::run()
        {
            // The same Task object is run several times, so the shared counter is what gives each
            // run its own range and node block.
            const int i = std::atomic_ref<int>(*m_counter).fetch_add(1);
            if (i >= m_numRanges)
            {
                ZV_ASSERT(0x8367208C, false, "Task run more often than requested.");
                return;
            }
            const Range& r = m_ranges[i];
            const int blockFirst = int((m_firstTaskNode - m_nodes) + zvLong(i) * m_nodesPerTask);
            NodeCursor cursor = {m_nodes, blockFirst, blockFirst + m_nodesPerTask, ZV_NULL};
            buildSubtree(*m_context, r, cursor);
            // Blocks are not trimmed after the build, so their unused tail is set to empty nodes.
            for (int k = cursor.m_next; k < cursor.m_end; ++k)
            {
                m_nodes[k].clear();
            }
            const zvVector4f* points = m_context->m_points.begin();
            const int b = m_context->m_leafRunBits;
            // The block goes first, then the range's root node, which lies among the top nodes
            // outside the block and takes its boxes from it. No other task writes that node.
            m_refit->refitNodes(points, b, m_nodes, blockFirst, cursor.m_next - blockFirst);
            m_refit->refitNode(points, b, m_nodes, m_nodes + r.m_node);
            m_context->m_parallel->subtreeDone(i, r.m_node, r.m_first, r.m_count);
        }

        static const int MAX_TOP_RANGES = 64;

        // Splits the top of the tree on the calling thread into at most 64 ranges, has a task
        // build each below its own node, then refits the top. If the array can't be sized, the
        // tree is left empty.
        static void buildParallel(zvcdSimdTree::BuildContext& context, zvcdSimdTree& tree, const IRefit& refit)
        {
            const int n = context.m_points.getSize();
            const int b = context.m_leafRunBits;
            ZV_ASSERT(0xE1FD5A1C, context.m_levelsToUnfold <= 3, "Too many levels to unfold");
            // 64-entry lists hold four levels at most.
            const int levels = zvClamp(context.m_levelsToUnfold, 0, 3);
            // Reserves a node for each child the levels can produce: 4 for one level, 4 + 16 = 20
            // for two and 84 for three.
            int topReserve = levels <= 1 ? (1 << (2 * levels)) : 0;
            for (int l = 1; levels >= 2 && l <= levels; ++l)
            {
                topReserve += 1 << (2 * l);
            }
            zvArray<Node>& nodes = tree.m_nodes;
            nodes.setSize(2 + topReserve);
            if (nodes.getSize() != 2 + topReserve)
            {
                tree.clear();
                return;
            }

            Range lists[2][MAX_TOP_RANGES];
            int numCurrent = 1;
            int current = 0;
            lists[0][0] = Range(0, n, 1);
            int topCursor = 2;
            for (int level = 0; level < levels; ++level)
            {
                const Range* in = lists[current];
                Range* out = lists[current ^ 1];
                int numOut = 0;
                for (int r = 0; r < numCurrent; ++r)
                {
                    const Range& range = in[r];
                    if (range.m_count <= 4)
                    {
                        // Too small to split: its task builds it below the same node.
                        out[numOut++] = range;
                        continue;
                    }
                    Range children[4];
                    const int k = splitRange(context, range, children, 4, false);
                    alignas(16) zvUint32 words[4] = {0, 0, 0, 0};
                    for (int i = 0; i < k; ++i)
                    {
                        // Even a child of one point gets an internal node here, because each range
                        // needs a node of its own for its task to fill. The children's indices
                        // again exceed the parent's.
                        const int m = topCursor++;
                        words[i] = zvUint32(m) * 2;
                        children[i].m_node = m;
                        out[numOut++] = children[i];
                    }
                    _mm_store_si128(reinterpret_cast<__m128i*>(nodes[range.m_node].data),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(words)));
                }
                current ^= 1;
                numCurrent = numOut;
                ZV_ASSERT(0x3C767179, numCurrent > 0, "Invalid branch count.");
            }
            const Range* ranges = lists[current];
            const int numTasks = numCurrent;
            const int topUsed = topCursor - 2;
            for (int k = topCursor; k < 2 + topReserve; ++k)
            {
                nodes[k].clear();
            }

            int largest = 0;
            for (int t = 0; t < numTasks; ++t)
            {
                largest = zvMax2(largest, ranges[t].m_count);
            }
            // Every block is sized for the largest range: 100 points give 167 & ~3 = 164 nodes.
            // That suffices because a node taken from a block gets at least two used lanes, so a
            // range of p points takes fewer than p nodes.
            const int blockSize = (largest + 67) & ~3;
            const int firstTaskNode = nodes.getSize();
            nodes.setSize(firstTaskNode + numTasks * blockSize);
            if (nodes.getSize() != firstTaskNode + numTasks * blockSize)
            {
                tree.clear();
                return;
            }

            int counter = 0;
            Task task;
            task.m_refit = &refit;
            task.m_context = &context;
            // Pointers into the array are taken after its last resize; it must not be resized
            // while tasks run.
            task.m_nodes = nodes.begin();
            task.m_firstTaskNode = nodes.begin() + firstTaskNode;
            task.m_ranges = ranges;
            task.m_numRanges = numTasks;
            task.m_nodesPerTask = blockSize;
            task.m_counter = &counter;
            context.onBuildStarted(true, numTasks, nodes.getSize());
            context.m_parallel->execute(&task, numTasks);
            // The tasks use the ranges, the counter and the Task object on this stack frame, so
            // they must finish before it is left. The refit below also reads the boxes they wrote.
            context.m_parallel->wait();
            // Covers the root and the topUsed nodes after it, which together start at index 1. The
            // tasks' blocks are already refitted.
            refit.refitNodes(context.m_points.begin(), b, nodes.begin(), 1, topUsed + 1);
        }

        /// Every internal word names a later node of the array.
        static bool hasRefitTopology(const zvArray<Node>& nodes)
        {
            const int size = nodes.getSize();
            for (int i = 0; i < size; ++i)
            {
                for (int s = 0; s < 4; ++s)
                {
                    const zvUint32 w = nodes[i].data[s];
                    // Requiring a higher index than i rules out loops and self-links, and it is
                    // also the order refitNodes depends on. The range test comes first, so the
                    // cast to int sees a value below size.
                    if (w != 0 && !(w & 1) && ((w >> 1) >= zvUint32(size) || int(w >> 1) <= i))
                    {
                        return false;
                    }
                }
            }
            return true;
        }

        // Builds the tree from the context's points, or in refit-only mode keeps its links and
        // recomputes boxes. Without points, or with invalid keys or run bits, a build leaves the
        // empty tree and makes none of the callbacks.
        void buildTree(zvcdSimdTree::BuildContext& context, zvcdSimdTree& tree, const IRefit& refit)
        {
            const int b = context.m_leafRunBits;
            if (context.m_refitOnly)
            {
                if (context.m_parallel)
                {
                    ZV_ERROR(0xB4529BE7, "Refit not supported with multithreading.");
                }
                // A loaded or edited tree must not lead the refit outside the array.
                if (!hasRefitTopology(tree.m_nodes))
                {
                    ZV_ERROR(0xB36BB5DF, "Node index out-of-range.");
                    return;
                }
                if (tree.m_nodes.getSize() > 1)
                {
                    // The run bits must match those of the build. When they are non-zero, the
                    // points must also be in the order the build left them, because leaf keys then
                    // store positions in that array.
                    refit.refitNodes(context.m_points.begin(), b, tree.m_nodes.begin(), 1, tree.m_nodes.getSize() - 1);
                }
                return;
            }

            tree.clear();
            const int n = context.m_points.getSize();
            if (n == 0)
            {
                return;
            }
            // Checked before b is used as a shift count below.
            if (b < 0 || b > 29)
            {
                ZV_ERROR(0xB4529BE9, "Invalid leaf run bits " << b << ".");
                return;
            }
            // Leaf keys must fit a child word below 2^30.
            bool keysFit = true;
            if (b == 0)
            {
                const zvVector4f* p = context.m_points.begin();
                for (int i = 0; i < n; ++i)
                {
                    keysFit &= getPointKey(p[i]) < (1u << 30);
                }
            }
            else
            {
                // With b = 2, up to 2^28 points are allowed: the last position shifted by 2, plus
                // a length field of 3, gives 2^30 - 1, and the child word 2^31 - 1 is still
                // positive as a signed integer.
                keysFit = zvInt64(n) <= (zvInt64(1) << (30 - b));
            }
            if (!keysFit)
            {
                ZV_ERROR(0xB4529BE8, "Leaf key out of range, the tree stays empty.");
                return;
            }

            // Small inputs are built serially even if a parallel interface is present. The limit
            // is 128 points up to b = 3 and grows with the run size after that: b = 5 needs more
            // than 512.
            if (context.m_parallel && zvInt64(n) > zvMax2(zvInt64(128), zvInt64(16) << b))
            {
                buildParallel(context, tree, refit);
                return;
            }

            // Starts with about half a node per point plus slack: 1000 points give 567 & ~3 = 564
            // nodes, besides the sentinel and root.
            const int budget = (n / 2 + 67) & ~3;
            zvArray<Node>& nodes = tree.m_nodes;
            nodes.setSize(2 + budget);
            if (nodes.getSize() != 2 + budget)
            {
                tree.clear();
                return;
            }
            context.onBuildStarted(false, 1, 2 + budget);
            // The budget can fall short on unlucky inputs; the serial build
            // then grows the array, so the node pointer is taken afresh.
            NodeCursor cursor = {nodes.begin(), 2, nodes.getSize(), &nodes};
            buildSubtree(context, Range(0, n, 1), cursor);
            // Cuts the array down to the nodes handed out, so the refit below doesn't process
            // unwritten ones.
            nodes.setSize(cursor.m_next);
            refit.refitNodes(context.m_points.begin(), b, nodes.begin(), 1, nodes.getSize() - 1);

            if (context.m_parallel)
            {
                // The tree is already complete at this point. The empty job gives the parallel
                // interface its execute, subtreeDone and wait calls for small inputs as well,
                // reporting the whole tree as one subtree rooted at node 1.
                EmptyRunnable whole;
                context.m_parallel->execute(&whole, 1);
                context.m_parallel->subtreeDone(0, 1, 0, n);
                context.m_parallel->wait();
            }
        }
    } // namespace Build
} // namespace zvcdSimdTreeUtils
