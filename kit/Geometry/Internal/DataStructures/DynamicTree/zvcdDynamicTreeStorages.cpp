#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

using namespace zvcdDynamicTree;

zvResult DefaultTree48Storage::reserveNodes(int n)
{
    if (n <= 0)
    {
        return ZV_SUCCESS;
    }
    const int size = m_nodes.getSize();
    const int first = zvMax2(size, 1);
    const zvInt64 need = zvInt64(size) + n + 1;
    if (need > zvArrayBase<Node>::CAPACITY_MASK)
    {
        return ZV_FAILURE;
    }
    if (m_nodes.reserve(int(need)).isFailure())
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
    nodes[last - 1].setNextFree(m_firstFree);
    m_firstFree = zvUint32(first);
    return ZV_SUCCESS;
}

void DefaultTree48Storage::releaseNodes()
{
    m_nodes.clearAndDeallocate();
}

zvUint32 DefaultTree48Storage::allocateNode(zvResult& resultOut)
{
    if (m_firstFree == 0 && reserveNodes(1).isFailure())
    {
        resultOut = ZV_FAILURE;
        return 0;
    }
    const zvUint32 i = m_firstFree;
    m_firstFree = getNode(i).getNextFree();
    resultOut = ZV_SUCCESS;
    return i;
}

void DefaultTree48Storage::releaseNode(zvUint32 index)
{
    ZV_ASSERT(0xc53db6f6, index != 0, "Null node");
    // Pushing record 0 would end the free list there and lose every node behind it.
    if (index == 0)
    {
        return;
    }
    getNode(index).setNextFree(m_firstFree);
    m_firstFree = index;
}

void DefaultTree48Storage::swapNodes(DefaultTree48Storage& other)
{
    m_nodes.swap(other.m_nodes);
}

void DefaultTree48Storage::swap(DefaultTree48Storage& other)
{
    swapNodes(other);
    const zvUint32 f = m_firstFree;
    m_firstFree = other.m_firstFree;
    other.m_firstFree = f;
}

zvUint32 DefaultTree48Storage::getNodeIndex(const Node* node) const
{
    ZV_ASSERT(0xc53db6f6, node != ZV_NULL, "Null node pointer");
    if (node == ZV_NULL)
    {
        return 0;
    }
    return zvUint32(node - m_nodes.begin());
}

int DefaultTree48Storage::getChildSlot(zvUint32 parent, zvUint32 child) const
{
    const Node& p = getNode(parent);
    if (p.m_children[1] == child)
    {
        return 1;
    }
    ZV_ASSERT(0xf2f5b098, p.m_children[0] == child, "Node do not reference child");
    return 0;
}

void DefaultTree48Storage::replaceChild(zvUint32 parent, zvUint32 oldChild, zvUint32 newChild)
{
    getNode(parent).m_children[getChildSlot(parent, oldChild)] = newChild;
}

bool DefaultTree48Storage::refitNodeContains(zvUint32 i, const zvAabb& b)
{
    refitNode(i);
    const zvAabb& a = getNode(i).m_aabb;
    zvVector4fComparison c;
    c.setAnd(a.m_min.lessEqual(b.m_min), b.m_max.lessEqual(a.m_max));
    return c.allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
}

zvUint32 DefaultTree48Storage::getAncestor(zvUint32 i, int n) const
{
    while (n-- > 0)
    {
        const zvUint32 p = getNode(i).m_parent;
        if (p == 0)
        {
            break;
        }
        i = p;
    }
    return i;
}

zvUint32 DefaultTree48Storage::nextDepthFirst(zvUint32 node, zvUint32 stop) const
{
    if (node == 0)
    {
        return 0;
    }
    for (;;)
    {
        const zvUint32 p = getNode(node).m_parent;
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
        ZV_ASSERT(0xf2f5b098, pn.m_children[0] == node || pn.m_children[1] == node, "Node do not reference child");
        if (pn.m_children[0] == node)
        {
            return pn.m_children[1];
        }
        node = p;
    }
    if (stop != 0 && getNode(stop).m_children[0] == node)
    {
        return getNode(stop).m_children[1];
    }
    return 0;
}

void DefaultTree48Storage::getNodeView(zvUint32 i, NodeView& viewOut) const
{
    ZV_ASSERT(0xc53db6f6, i != 0, "Null node index");
    const Node& n = getNode(i);
    viewOut.m_aabb = n.m_aabb;
    viewOut.m_node = &n;
    viewOut.m_index = i;
}

void DefaultTree48Storage::getChildren(const NodeView& view, NodeViewPair& childrenOut) const
{
    const Node& n = *view.getNode();
    getNodeView(n.m_children[0], childrenOut.m_first);
    getNodeView(n.m_children[1], childrenOut.m_second);
}

zvResult DefaultTree48Storage::copyCompactInto(DefaultTree48Storage& target) const
{
    DefaultTree48Storage copy;
    // Everything the copy needs is reserved before target is touched.
    if (copy.reserveNodes(int(m_numLeaves) * 2).isFailure())
    {
        return ZV_FAILURE;
    }
    if (m_root != 0)
    {
        zvArray<zvUint32> parentMap;
        zvInplaceArray<zvUint32, 64> stack;
        if (parentMap.reserveExactly(m_nodes.getSize()).isFailure() ||
            stack.reserve(zvMax2(int(m_numLeaves) + 1, 64)).isFailure())
        {
            return ZV_FAILURE;
        }
        parentMap.setSizeUnchecked(m_nodes.getSize());
        std::memset(parentMap.begin(), 0, size_t(parentMap.getSize()) * sizeof(zvUint32));
        stack.pushBackUnchecked(0);

        zvUint32 node = m_root;
        int slot = 0;
        zvResult res;
        while (node != 0)
        {
            const Node& src = getNode(node);
            const zvUint32 t = copy.allocateNode(res);
            Node& dst = copy.getNode(t);
            dst.m_aabb = src.m_aabb;
            const zvUint32 parent = parentMap.m_data[node];
            dst.m_parent = parent;
            if (parent == 0)
            {
                copy.m_root = t;
            }
            else
            {
                copy.getNode(parent).m_children[slot] = t;
            }
            if (src.isInternal())
            {
                parentMap.m_data[src.m_children[0]] = t;
                parentMap.m_data[src.m_children[1]] = t;
                stack.pushBackUnchecked(src.m_children[1]);
                node = src.m_children[0];
                slot = 0;
            }
            else
            {
                dst.m_children[0] = 0;
                dst.m_children[1] = src.m_children[1];
                node = stack.back();
                stack.popBack();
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

zvResult DefaultTree48Storage::compact()
{
    if (m_root == 0)
    {
        return ZV_SUCCESS;
    }
    DefaultTree48Storage tmp;
    if (copyCompactInto(tmp).isFailure())
    {
        return ZV_FAILURE;
    }
    swap(tmp);
    m_root = 1;
    tmp.releaseNodes();
    return ZV_SUCCESS;
}

int DefaultTree48Storage::getMemoryFootprint() const
{
    const int nodesInUse = m_numLeaves ? int(2 * m_numLeaves - 1) : 0;
    return nodesInUse * int(sizeof(Node)) + int(sizeof(DefaultTree48Storage));
}

void DefaultTree48Storage::clear()
{
    releaseNodes();
    m_firstFree = 0;
    m_numLeaves = 0;
    m_path = 0;
    m_root = 0;
}

namespace
{
    enum : zvUint8
    {
        MARK_NONE = 0,
        MARK_TREE = 1,
        MARK_FREE = 2
    };

    /// Whether the tree reached from root is sound: every link inside the
    /// array, each node reached once from a parent it points back to, two
    /// distinct children per internal node, numLeaves leaves.
    bool checkTreeLinks(const DefaultTree48Storage& s, zvArray<zvUint8>& marks, zvArray<zvUint32>& stack)
    {
        const zvUint32 root = s.getRoot();
        if (root == 0)
        {
            return s.getNumLeaves() == 0;
        }
        if (!s.isValidIndex(root) || s.getNode(root).m_parent != 0)
        {
            return false;
        }
        zvUint32 leaves = 0;
        stack.pushBackUnchecked(root);
        while (!stack.isEmpty())
        {
            const zvUint32 i = stack.back();
            stack.popBack();
            if (marks[int(i)] != MARK_NONE)
            {
                return false;
            }
            marks[int(i)] = MARK_TREE;
            const DefaultTree48Storage::Node& n = s.getNode(i);
            if (n.isLeaf())
            {
                ++leaves;
                continue;
            }
            const zvUint32 a = n.m_children[0];
            const zvUint32 b = n.m_children[1];
            if (a == b || !s.isValidIndex(a) || !s.isValidIndex(b) || s.getNode(a).m_parent != i ||
                s.getNode(b).m_parent != i)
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

    bool checkFreeList(const DefaultTree48Storage& s, zvArray<zvUint8>& marks)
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

bool DefaultTree48Storage::checkLoadedNodes()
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
