/*
 * Implements the operations of binary box trees whose nodes sit in one array and refer to each
 * other by index. Index 0 means no node, so slot 0 is never handed out, and unused slots form a
 * list starting at m_firstFree. Work that copies nodes reserves its slots first, builds a separate
 * tree and then swaps it in, so a failed reservation leaves the source intact. Rebuilding,
 * rotation and cost measurement improve a tree's shape, and compaction lays its nodes out in
 * visiting order. A loaded tree must pass checkLoadedNodes before its links are followed.
 */
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstdio>
#include <cstring>

using namespace zvcdDynamicTree;

namespace
{
    /// Calls f on every leaf below root (root itself when a leaf), in pre-order. A leaf root
    /// is taken alone: the pre-order walk from it would climb on to its siblings.
    template <typename TREE, typename F> void forEachLeafBelow(const TREE& tree, zvUint32 root, F f)
    {
        // An empty subtree calls f zero times, so counting gives 0 and collecting appends nothing.
        if (root == 0)
        {
            return;
        }
        if (tree.isLeaf(root))
        {
            f(root);
            return;
        }
        for (zvUint32 n = root; n != 0; n = tree.nextNode(n, root))
        {
            if (tree.isLeaf(n))
            {
                f(n);
            }
        }
    }
} // namespace

// Adds room for at least n more nodes and puts the new slots on the free list, whatever is already
// free there. With an empty array and n = 4, need is 5; given a capacity of exactly 5, slots 1 to
// 4 are chained as 1, 2, 3, 4 and m_firstFree becomes 1. After success, n calls to allocateNode
// find a slot without growing.
template <typename BASE> zvResult TreeOperations<BASE>::reserveNodes(int n)
{
    if (n <= 0)
    {
        return ZV_SUCCESS;
    }
    const int size = m_nodes.getSize();
    // Slot 0 stands for no node, so in an empty array the list starts at 1. A non-empty array
    // already has that slot and starts at its old size.
    const int first = zvMax2(size, 1);
    // The extra 1 pays for slot 0 when the array is empty. The sum is 64-bit so that a large n
    // cannot overflow before the limit is tested.
    const zvInt64 need = zvInt64(size) + n + 1;
    // Indices past the link width would be cut short in every link: refuse
    // the growth instead, leaving the tree as it is.
    if (need > MAX_SLOTS)
    {
        ZV_WARN(0x8dabc363, "Node index overflow");
        return ZV_FAILURE;
    }
    // Doubling keeps repeated small requests cheap: need 12 with capacity 10 gives 20. The cap
    // cannot fall below need, which was tested against the same limit.
    const zvInt64 grown = zvMin2(zvMax2(need, 2 * zvInt64(m_nodes.getCapacity())), zvInt64(MAX_SLOTS));
    if (m_nodes.reserveExactly(int(grown)).isFailure())
    {
        return ZV_FAILURE;
    }
    const int last = m_nodes.getCapacity();
    m_nodes.setSizeUnchecked(last);
    std::memset(static_cast<void*>(m_nodes.begin() + size), 0, size_t(last - size) * sizeof(Node));
    Node* nodes = m_nodes.begin();
    for (int i = first; i < last - 1; ++i)
    {
        nodes[i].setNextFree(zvUint32(i + 1));
    }
    // The old free list is hooked on behind the new slots. Without this, slots freed earlier would
    // be lost.
    nodes[last - 1].setNextFree(m_firstFree);
    m_firstFree = zvUint32(first);
    return ZV_SUCCESS;
}

// Drops the array only. Root, leaf count and free-list head still hold old values, so the caller
// must reset or overwrite them.
template <typename BASE> void TreeOperations<BASE>::releaseNodes()
{
    m_nodes.clearAndDeallocate();
}

template <typename BASE> void TreeOperations<BASE>::swapNodes(TreeOperations& other)
{
    m_nodes.swap(other.m_nodes);
}

// Exchanges the array and the free-list head, which must travel together. Root, leaf count and
// path stay behind, so callers carry those over themselves.
template <typename BASE> void TreeOperations<BASE>::swap(TreeOperations& other)
{
    swapNodes(other);
    const zvUint32 f = m_firstFree;
    m_firstFree = other.m_firstFree;
    other.m_firstFree = f;
}

// Subtracting the array start yields the index, so the pointer must come from this tree's array
// and predate no growth of it. Null asserts and gives 0.
template <typename BASE> zvUint32 TreeOperations<BASE>::getNodeIndex(const Node* node) const
{
    ZV_ASSERT(0xc53db6f6, node != ZV_NULL, "Null node pointer");
    if (node == ZV_NULL)
    {
        return 0;
    }
    return zvUint32(node - m_nodes.begin());
}

// Climbs up to n parents and stops at the root: asking for 5 steps from a node at depth 2 returns
// the root. With n of 0 or less, i comes back unchanged.
template <typename BASE> zvUint32 TreeOperations<BASE>::getAncestor(zvUint32 i, int n) const
{
    while (n-- > 0)
    {
        const zvUint32 p = getNode(i).getParent();
        if (p == 0)
        {
            break;
        }
        i = p;
    }
    return i;
}

// Finds the next node in pre-order once the subtree of node is done, staying below stop. Take root
// 1 with children 2 and 5, and 2 with children 3 and 4, with stop 1: from 3 it gives 4, from 4 it
// climbs to 2 and gives 5, and from 5 it gives 0.
template <typename BASE> zvUint32 TreeOperations<BASE>::nextSkippingChildren(zvUint32 node, zvUint32 stop) const
{
    if (node == 0)
    {
        return 0;
    }
    for (;;)
    {
        const zvUint32 p = getNode(node).getParent();
        if (p == stop)
        {
            break;
        }
        // Climbed past the root without meeting stop: node was not below it.
        if (p == 0)
        {
            return 0;
        }
        const Node& pn = getNode(p);
        ZV_ASSERT(0xf2f5b098, pn.getChild(0) == node || pn.getChild(1) == node, "Node do not reference child");
        if (pn.getChild(0) == node)
        {
            return pn.getChild(1);
        }
        node = p;
    }
    // The climb ends right below stop, whose second child is still inside the subtree and has to
    // be visited if we came from the first.
    if (stop != 0 && getNode(stop).getChild(0) == node)
    {
        return getNode(stop).getChild(1);
    }
    return 0;
}

template <typename BASE> void TreeOperations<BASE>::getRootAabb(zvAabb& aabbOut) const
{
    if (m_root == 0)
    {
        aabbOut.setEmpty();
        return;
    }
    aabbOut = getNode(m_root).getAabb();
}

template <typename BASE> void TreeOperations<BASE>::appendNodeAabb(zvArray<zvAabb>& aabbsOut, zvUint32 i) const
{
    ZV_ASSERT(0xc53db6f6, i != 0, "Null node index");
    zvAabb b = getNode(i).getAabb();
    // Works on a copy, so the node keeps its fourth component while the caller receives a box with
    // zero there.
    b.m_max.zeroComponent3();
    aabbsOut.pushBack(b);
}

template <typename BASE> void TreeOperations<BASE>::collectLeafAabbs(zvUint32 root, zvArray<zvAabb>& aabbsOut) const
{
    forEachLeafBelow(*this, root, [&](zvUint32 n) { appendNodeAabb(aabbsOut, n); });
}

// Needs a non-empty tree. The context keeps a pointer into the node array, so it goes stale when
// that array is reallocated.
void DefaultTree32Storage::getRoot(NodeContext& contextOut) const
{
    const zvUint32 r = m_root;
    ZV_ASSERT(0xc53db6f6, r != 0, "Null node index");
    const Node& n = getNode(r);
    contextOut.m_aabb = n.getAabb();
    contextOut.m_node = &n;
    contextOut.m_index = zvUint16(r);
}

// The context must name an internal node, since a leaf has 0 as its first child. It must not be
// the same object as firstOut, whose m_node is overwritten before the second child is read.
void DefaultTree32Storage::getChildren(const NodeContext& context, NodeContext& firstOut, NodeContext& secondOut) const
{
    ZV_ASSERT(0xc53db6f6, context.m_node != ZV_NULL, "Null node pointer");
    NodeContext* out[2] = {&firstOut, &secondOut};
    for (int k = 0; k < 2; ++k)
    {
        const zvUint32 c = context.m_node->getChild(k);
        ZV_ASSERT(0xc53db6f6, c != 0, "Null node index");
        const Node& n = getNode(c);
        out[k]->m_aabb = n.getAabb();
        out[k]->m_node = &n;
        out[k]->m_index = zvUint16(c);
    }
}

int DefaultTree48Storage::countLeaves(zvUint32 node) const
{
    int n = 0;
    forEachLeafBelow(*this, node, [&](zvUint32) { n++; });
    return n;
}

void DefaultTree48Storage::collectLeaves(zvUint32 node, zvArray<int>& leafDataOut) const
{
    forEachLeafBelow(*this, node, [&](zvUint32 i) { leafDataOut.pushBack(int(getLeafData(i))); });
}

// Counts edges to the deepest leaf: 0 for a leaf, 1 for a node with two leaves. It visits the
// whole subtree and recurses as deep as the tree goes.
int DefaultTree48Storage::getHeight(zvUint32 node) const
{
    if (node == 0 || isLeaf(node))
    {
        return 0;
    }
    const Node& n = getNode(node);
    return 1 + zvMax2(getHeight(n.getChild(0)), getHeight(n.getChild(1)));
}

// Moves the subtree under node into branchOut and leaves node behind as a leaf carrying leafData.
// Both reservations come before any change, so on failure neither tree is altered. Taking 4 leaves
// out of a tree of 10 leaves 10 - 4 + 1 = 7.
zvResult DefaultTree48Storage::extractBranch(zvUint32 node, zvUint32 leafData, DefaultTree48Storage& branchOut)
{
    if (node == 0)
    {
        branchOut.clear();
        return ZV_SUCCESS;
    }
    // A subtree of n leaves has 2n - 1 nodes: 4 leaves need 7, and 8 are reserved. The stack takes
    // three words per pending node, which is why its pushes can go unchecked.
    const int numLeaves = countLeaves(node);
    DefaultTree48Storage branch;
    zvArray<zvUint32> stack;
    if (branch.reserveNodes(2 * numLeaves).isFailure() || stack.reserve(3 * numLeaves + 3).isFailure())
    {
        return ZV_FAILURE;
    }
    // Pre-order copy: (source node, parent in the branch, child slot) per pending node; at most one
    // pending node per leaf.
    stack.pushBackUnchecked(node);
    stack.pushBackUnchecked(0);
    stack.pushBackUnchecked(0);
    zvResult res;
    while (stack.getSize() > 0)
    {
        const zvUint32 slot = stack.back();
        stack.popBack();
        const zvUint32 parent = stack.back();
        stack.popBack();
        const zvUint32 src = stack.back();
        stack.popBack();
        const zvUint32 t = branch.allocateNode(res);
        const Node& s = getNode(src);
        Node& d = branch.getNode(t);
        d.setAabb(s.getAabb());
        d.setParent(parent);
        if (parent == 0)
        {
            branch.m_root = t;
        }
        else
        {
            branch.getNode(parent).setChild(int(slot), t);
        }
        // The children set to 1 are placeholders that keep the copy internal until its real
        // children are copied and link themselves in through setChild.
        if (s.isInternal())
        {
            // The second child is pushed first so that the first is copied first.
            d.setChildren(1, 1);
            stack.pushBackUnchecked(s.getChild(1));
            stack.pushBackUnchecked(t);
            stack.pushBackUnchecked(1);
            stack.pushBackUnchecked(s.getChild(0));
            stack.pushBackUnchecked(t);
            stack.pushBackUnchecked(0);
        }
        else
        {
            d.setChildren(0, s.getChild(1));
        }
    }
    branch.m_numLeaves = zvUint32(numLeaves);

    // Release every node below node; node itself stays as the new leaf.
    if (!isLeaf(node))
    {
        stack.pushBackUnchecked(getNode(node).getChild(0));
        stack.pushBackUnchecked(getNode(node).getChild(1));
        while (stack.getSize() > 0)
        {
            const zvUint32 i = stack.back();
            stack.popBack();
            if (!isLeaf(i))
            {
                stack.pushBackUnchecked(getNode(i).getChild(0));
                stack.pushBackUnchecked(getNode(i).getChild(1));
            }
            // The child indices were pushed before this point because the slot now passes to the
            // free list and its links can no longer be read.
            releaseNode(i);
        }
    }
    // The box is left as it was. It still encloses the extracted branch, so the boxes of the
    // ancestors need no refit.
    getNode(node).setChildren(0, leafData);
    m_numLeaves = m_numLeaves - zvUint32(numLeaves) + 1;
    // The swap leaves leaf count and root behind, hence the two assignments after it.
    branchOut.clear();
    branchOut.swap(branch);
    branchOut.m_numLeaves = branch.m_numLeaves;
    branchOut.m_root = branch.m_root;
    return ZV_SUCCESS;
}

namespace
{
    /// Lifts child `up` (0 or 1) of node: the lifted node's child on node's side moves down to node.
    zvUint32 rotate(DefaultTree48Storage& t, zvUint32 node, int up)
    {
        if (node == 0 || t.isLeaf(node))
        {
            return 0;
        }
        // Example with up = 1: node A has children B and C, and C has D and E. C is lifted, D
        // moves down, and the result is C with children A and E, where A holds B and D. A leaf
        // cannot be lifted, so that case returns 0 with the tree unchanged.
        const zvUint32 lifted = t.getNode(node).getChild(up);
        if (t.isLeaf(lifted))
        {
            return 0;
        }
        const int inner = 1 - up;
        const zvUint32 moved = t.getNode(lifted).getChild(inner);
        const zvUint32 parent = t.getNode(node).getParent();
        t.getNode(node).setChild(up, moved);
        t.getNode(moved).setParent(node);
        t.getNode(lifted).setChild(inner, node);
        t.getNode(node).setParent(lifted);
        t.getNode(lifted).setParent(parent);
        // The lowered node comes first, because the lifted node's box is computed from it. Boxes
        // further up still cover the same leaves and stay valid.
        t.refitNode(node);
        t.refitNode(lifted);
        if (parent == 0)
        {
            t.m_root = lifted;
        }
        else
        {
            t.replaceChild(parent, node, lifted);
        }
        return lifted;
    }
} // namespace

zvUint32 DefaultTree48Storage::rotateLeft(zvUint32 node)
{
    return rotate(*this, node, 1);
}

zvUint32 DefaultTree48Storage::rotateRight(zvUint32 node)
{
    return rotate(*this, node, 0);
}

// Rotates until the heights of two siblings differ by at most maxDelta or rotation stops helping.
// A node of 0 means the whole tree. Children are balanced first, and each is read from the node
// anew because a rotation may have put another node in its place.
void DefaultTree48Storage::balance(int maxDelta, zvUint32 node)
{
    if (maxDelta <= 0)
    {
        ZV_ASSERT(0x4247A0CC, false, "maxDelta must be greater than 0");
        return;
    }
    if (node == 0)
    {
        node = m_root;
    }
    if (node == 0 || isLeaf(node))
    {
        return;
    }
    balance(maxDelta, getNode(node).getChild(0));
    balance(maxDelta, getNode(node).getChild(1));
    int previous = -1;
    while (!isLeaf(node))
    {
        const int hL = getHeight(getNode(node).getChild(0));
        const int hR = getHeight(getNode(node).getChild(1));
        const int delta = hL > hR ? hL - hR : hR - hL;
        // A difference that did not shrink ends the loop, otherwise two rotations could undo each
        // other forever. The first round has previous at -1 and skips this test.
        if (delta <= maxDelta || (previous >= 0 && delta >= previous))
        {
            break;
        }
        previous = delta;
        const zvUint32 next = hL < hR ? rotateLeft(node) : rotateRight(node);
        if (next == 0)
        {
            break;
        }
        node = next;
    }
}

// Sums, over the internal nodes, each child's surface times its leaf count, divided by the node's
// surface. Half surfaces do, as the factor cancels. A 2x2x2 box has 12; two 1x2x2 children of one
// leaf each have 8, so the node adds (8 + 8) / 12, about 1.33.
zvReal DefaultTree48Storage::computeSahCost() const
{
    zvReal cost = 0.0f;
    if (m_root == 0)
    {
        return cost;
    }
    auto halfSurface = [this](zvUint32 i)
    {
        zvVector4f e;
        e.setSub(getNode(i).getAabb().m_max, getNode(i).getAabb().m_min);
        const zvReal x = e.getComponent<0>(), y = e.getComponent<1>(), z = e.getComponent<2>();
        return x * y + y * z + z * x;
    };
    for (zvUint32 i = m_root; i != 0; i = nextNode(i, 0))
    {
        if (isLeaf(i))
        {
            continue;
        }
        const zvReal s = halfSurface(i);
        // Skips points and near-zero boxes, whose reciprocal would blow up. Written as a negation
        // so that a NaN surface is skipped too.
        if (!(s > 1e-7f))
        {
            continue;
        }
        const Node& n = getNode(i);
        const zvReal sum = halfSurface(n.getChild(0)) * zvReal(countLeaves(n.getChild(0))) +
                           halfSurface(n.getChild(1)) * zvReal(countLeaves(n.getChild(1)));
        // The approximate reciprocal refined once, as every quotient by an extent here.
        const float r0 = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(s)));
        const float r = r0 * (2.0f - r0 * s);
        cost += sum * r;
    }
    return cost;
}

// Rebuilds the tree with a range of settings and keeps the cheapest result, the current tree being
// the first candidate. Each rebuild starts from the previous one's outcome. With first 8, last 32
// and step 8 it tries 8, 16, 24 and 32; a step of 0 or less tries none and just compacts.
zvResult DefaultTree48Storage::rebuildBestOf(int first, int last, int step)
{
    DefaultTree48Storage best;
    if (copyCompactInto(best).isFailure())
    {
        return ZV_FAILURE;
    }
    zvReal bestCost = best.computeSahCost();
    for (int v = first; step > 0 && v <= last; v += step)
    {
        // A failed rebuild ends the search but not the call: the best copy so far is still written
        // back below.
        if (m_root == 0 || rebuildSAH(m_root, true, v, 16).isFailure())
        {
            break;
        }
        const zvReal cost = computeSahCost();
        if (!(bestCost <= cost))
        {
            char text[64];
            std::snprintf(text, sizeof(text), "#%d: %f", v, double(cost));
            zvError::messageReport(int(0xFFFFFFFFu), text, ZV_NULL, 0);
            if (copyCompactInto(best).isFailure())
            {
                return ZV_FAILURE;
            }
            bestCost = cost;
        }
    }
    return best.copyCompactInto(*this);
}

zvResult DefaultTree48Storage::optimize()
{
    if (m_root == 0)
    {
        return ZV_SUCCESS;
    }
    if (rebuildSAH(m_root, true, 32, 16).isFailure())
    {
        return ZV_FAILURE;
    }
    return compact();
}

// Compaction moves nodes to new indices, so a caller that holds on to node indices passes false
// for compactAfter.
zvResult DefaultTree48Storage::optimizeLeafNodes(int numLeaves, bool compactAfter)
{
    if (buildSAHOverLeafNodes(numLeaves, true, 32, 16).isFailure())
    {
        return ZV_FAILURE;
    }
    if (!compactAfter)
    {
        return ZV_SUCCESS;
    }
    return compact();
}

zvResult DefaultTree48Storage::queryAabbWithStack(const zvAabb& box, zvArray<zvUint32>& leafDataOut) const
{
    if (m_root == 0)
    {
        return ZV_SUCCESS;
    }
    // A refused growth would drop a subtree or a hit unsaid: room is taken before each push.
    zvInplaceArray<zvUint32, 64> stack;
    stack.pushBackUnchecked(m_root);
    while (stack.getSize() > 0)
    {
        const zvUint32 i = stack.back();
        stack.popBack();
        const Node& n = getNode(i);
        const zvAabb& b = n.getAabb();
        zvVector4fComparison c;
        // Two boxes overlap when each starts no later than the other ends. Equality counts, so [0,
        // 1] and [1, 2] on an axis touch and are a hit. The fourth component is ignored by the
        // mask.
        c.setAnd(b.m_min.lessEqual(box.m_max), box.m_min.lessEqual(b.m_max));
        if (!c.allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
        {
            continue;
        }
        if (n.isLeaf())
        {
            // On failure the hits found so far stay in the output, so the caller must not take
            // them for the full answer.
            if (leafDataOut.reserve(leafDataOut.getSize() + 1).isFailure())
            {
                return ZV_FAILURE;
            }
            leafDataOut.pushBackUnchecked(n.getLeafData());
        }
        else
        {
            if (stack.reserve(stack.getSize() + 2).isFailure())
            {
                return ZV_FAILURE;
            }
            stack.pushBackUnchecked(n.getChild(1));
            stack.pushBackUnchecked(n.getChild(0));
        }
    }
    return ZV_SUCCESS;
}

void DefaultTree48Storage::getNodeView(zvUint32 i, NodeView& viewOut) const
{
    ZV_ASSERT(0xc53db6f6, i != 0, "Null node index");
    const Node& n = getNode(i);
    viewOut.m_aabb = n.getAabb();
    viewOut.m_node = &n;
    viewOut.m_index = i;
}

void DefaultTree48Storage::getChildren(const NodeView& view, NodeViewPair& childrenOut) const
{
    const Node& n = *view.getNode();
    getNodeView(n.getChild(0), childrenOut.m_first);
    getNodeView(n.getChild(1), childrenOut.m_second);
}

// Copies the nodes in pre-order into a fresh array, so the root lands in slot 1 and a first child
// directly follows its parent. A root with leaf A and an inner node over B and C becomes 1 root, 2
// A, 3 inner, 4 B, 5 C. Free slots of the source are not carried over.
template <typename BASE> zvResult TreeOperations<BASE>::copyCompactInto(TreeOperations& target) const
{
    TreeOperations copy;
    // Everything the copy needs is reserved before target is touched.
    if (copy.reserveNodes(int(m_numLeaves) * 2).isFailure())
    {
        return ZV_FAILURE;
    }
    if (m_root != 0)
    {
        // The pending second children, each beside its parent's index in the copy.
        zvInplaceArray<zvUint32, 64> stack;
        zvInplaceArray<zvUint32, 64> parents;
        const int depth = zvMax2(int(m_numLeaves) + 1, 64);
        if (parents.reserve(depth).isFailure() || stack.reserve(depth).isFailure())
        {
            return ZV_FAILURE;
        }
        // This 0 lies under the real entries. Popping it after the last leaf sets node to 0 and
        // ends the loop.
        stack.pushBackUnchecked(0);
        parents.pushBackUnchecked(0);

        zvUint32 node = m_root;
        zvUint32 parent = 0;
        int slot = 0;
        zvResult res;
        while (node != 0)
        {
            const Node& src = getNode(node);
            const zvUint32 t = copy.allocateNode(res);
            Node& dst = copy.getNode(t);
            dst.setAabb(src.getAabb());
            dst.setParent(parent);
            if (parent == 0)
            {
                copy.m_root = t;
            }
            else
            {
                copy.getNode(parent).setChild(slot, t);
            }
            if (src.isInternal())
            {
                const zvUint32 c0 = src.getChild(0), c1 = src.getChild(1);
                // The walk goes on at the first child and comes back to the second: both are fetched now.
                for (zvUint32 c : {c0, c1})
                {
                    const char* p = reinterpret_cast<const char*>(&getNode(c));
                    _mm_prefetch(p, _MM_HINT_T0);
                    // A node can straddle two cache lines: 48 bytes starting at offset 48 reach
                    // byte 95. Touching the last byte fetches the second line as well.
                    _mm_prefetch(p + sizeof(Node) - 1, _MM_HINT_T0);
                }
                stack.pushBackUnchecked(c1);
                parents.pushBackUnchecked(t);
                node = c0;
                parent = t;
                slot = 0;
            }
            else
            {
                dst.setChild(0, 0);
                dst.setChild(1, src.getChild(1));
                node = stack.back();
                parent = parents.back();
                stack.popBack();
                parents.popBack();
                slot = 1;
            }
        }
    }
    copy.m_numLeaves = m_numLeaves;
    copy.m_path = m_path;

    target.releaseNodes();
    target.swap(copy);
    target.m_numLeaves = copy.m_numLeaves;
    target.m_path = copy.m_path;
    target.m_root = copy.m_root;
    return ZV_SUCCESS;
}

template <typename BASE> zvResult TreeOperations<BASE>::compact()
{
    if (m_root == 0)
    {
        return ZV_SUCCESS;
    }
    TreeOperations tmp;
    if (copyCompactInto(tmp).isFailure())
    {
        return ZV_FAILURE;
    }
    swap(tmp);
    // The copy allocates its root first from a fresh array, which is slot 1. Leaf count and path
    // are unchanged by compaction and need no update.
    m_root = 1;
    tmp.releaseNodes();
    return ZV_SUCCESS;
}

template <typename BASE> int TreeOperations<BASE>::getMemoryFootprint() const
{
    // Counts nodes in use, not free slots: 5 leaves give 9 nodes, or 432 bytes at 48 each, plus
    // the object. The test for zero keeps the unsigned 2 * 0 - 1 from wrapping.
    const int nodesInUse = m_numLeaves ? int(2 * m_numLeaves - 1) : 0;
    return nodesInUse * int(sizeof(Node)) + int(sizeof(TreeOperations));
}

template <typename BASE> void TreeOperations<BASE>::clear()
{
    releaseNodes();
    m_firstFree = 0;
    m_numLeaves = 0;
    m_path = 0;
    m_root = 0;
}

namespace
{
    // One mark per slot, shared by both checks. The free-list walk accepts unmarked slots only, so
    // a node that is in the tree and on the free list is caught.
    enum : zvUint8
    {
        MARK_NONE = 0,
        MARK_TREE = 1,
        MARK_FREE = 2
    };

    /// Whether the tree reached from root is sound: every link inside the
    /// array, each node reached once from a parent it points back to, two
    /// distinct children per internal node, numLeaves leaves.
    template <typename S> bool checkTreeLinks(const S& s, zvArray<zvUint8>& marks, zvArray<zvUint32>& stack)
    {
        const zvUint32 root = s.getRoot();
        if (root == 0)
        {
            return s.getNumLeaves() == 0;
        }
        if (!s.isValidIndex(root) || s.getNode(root).getParent() != 0)
        {
            return false;
        }
        zvUint32 leaves = 0;
        stack.pushBackUnchecked(root);
        while (!stack.isEmpty())
        {
            const zvUint32 i = stack.back();
            stack.popBack();
            // A second visit means a shared node or a cycle. Rejecting it also guarantees that the
            // walk ends.
            if (marks[int(i)] != MARK_NONE)
            {
                return false;
            }
            marks[int(i)] = MARK_TREE;
            const typename S::Node& n = s.getNode(i);
            if (n.isLeaf())
            {
                ++leaves;
                continue;
            }
            const zvUint32 a = n.getChild(0);
            const zvUint32 b = n.getChild(1);
            // The index tests must precede the parent tests, because reading the parent of an
            // index outside the array would read foreign memory.
            if (a == b || !s.isValidIndex(a) || !s.isValidIndex(b) || s.getNode(a).getParent() != i ||
                s.getNode(b).getParent() != i)
            {
                return false;
            }
            // Each node is pushed only by the one parent it names, so the
            // stack never holds more entries than the array has records.
            stack.pushBackUnchecked(b);
            stack.pushBackUnchecked(a);
        }
        return leaves == zvUint32(s.getNumLeaves());
    }

    // Must run after the tree walk, whose marks it relies on. A looped list comes back to a marked
    // slot and fails, and a slot's next link is read only after its index has passed the test.
    template <typename S> bool checkFreeList(const S& s, zvArray<zvUint8>& marks)
    {
        for (zvUint32 i = s.m_firstFree; i != 0; i = s.getNode(i).getNextFree())
        {
            if (!s.isValidIndex(i) || marks[int(i)] != MARK_NONE)
            {
                return false;
            }
            marks[int(i)] = MARK_FREE;
        }
        return true;
    }
} // namespace

// Returns whether the tree was kept. The header is judged first, then the links, and a tree
// failing either is emptied, so even on false the object is left as a valid empty tree.
template <typename BASE> bool TreeOperations<BASE>::checkLoadedNodes()
{
    const int size = m_nodes.getSize();
    const int capacity = m_nodes.getCapacity();
    const bool owned = (m_nodes.getCapacityAndFlags() & zvArrayBase<Node>::DONT_DEALLOCATE_FLAG) == 0;
    // A capacity above the size would let the next reservation write past
    // the loaded records; a negative or unbacked size cannot be read at all;
    // an owned block must state the capacity it is freed with.
    const bool headerSound =
        size >= 0 && capacity <= size && (size == 0 || m_nodes.begin() != ZV_NULL) && (!owned || capacity == size);
    bool sound = headerSound;
    if (sound && size == 0)
    {
        sound = m_root == 0 && m_numLeaves == 0 && m_firstFree == 0;
    }
    else if (sound)
    {
        zvArray<zvUint8> marks;
        zvArray<zvUint32> stack;
        // One entry per slot is enough for both arrays, which allows the unchecked pushes in the
        // link walk.
        if (marks.reserveExactly(size).isFailure() || stack.reserveExactly(size).isFailure())
        {
            // Without room to check, the links cannot be trusted either.
            sound = false;
        }
        else
        {
            marks.setSizeUnchecked(size);
            std::memset(marks.begin(), MARK_NONE, size_t(size));
            sound = checkTreeLinks(*this, marks, stack) && checkFreeList(*this, marks);
        }
    }
    if (!sound)
    {
        ZV_ERROR(0x3A7C1E50, "Loaded dynamic tree has broken links; the tree is emptied");
        if (!headerSound)
        {
            // Never free a block that a broken header names.
            m_nodes.setDataUserFree(ZV_NULL, 0, 0);
        }
        clear();
    }
    return sound;
}

namespace zvcdDynamicTree
{
    // The template bodies live in this source file, so a tree on another storage can use these
    // operations only after its own instantiation is added here.
    template class TreeOperations<Tree<DynamicStorage32>>;
    template class TreeOperations<Tree<DynamicStorage16>>;
} // namespace zvcdDynamicTree
