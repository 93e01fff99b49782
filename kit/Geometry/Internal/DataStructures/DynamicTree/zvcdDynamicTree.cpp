#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>

using namespace zvcdDynamicTree;

namespace
{
    /// No NaN or infinity in x, y, z: such a box would spread into every ancestor.
    ZV_FORCE_INLINE bool isFinite(const zvAabb& b)
    {
        // x - x is 0 for finite x and NaN for infinities and NaN.
        const __m128 a = _mm_sub_ps(b.m_min.m_quad, b.m_min.m_quad);
        const __m128 c = _mm_sub_ps(b.m_max.m_quad, b.m_max.m_quad);
        const __m128 ok = _mm_cmpord_ps(a, c);
        return (_mm_movemask_ps(ok) & 7) == 7;
    }
} // namespace

template <typename BASE> zvResult TreeOperations<BASE>::reserveForInsert()
{
    const bool haveTwo = m_firstFree != 0 && getNode(m_firstFree).getNextFree() != 0;
    const bool haveOne = m_firstFree != 0;
    if ((m_root == 0 && haveOne) || haveTwo)
    {
        return ZV_SUCCESS;
    }
    return reserveNodes(m_root == 0 ? 1 : 2);
}

template <typename BASE> zvUint32 TreeOperations<BASE>::descend(zvUint32 d, const zvAabb& box)
{
    AnisotropicMetric::MetricData md;
    AnisotropicMetric::getMetricData(box, md);
    Node* nodes = m_nodes.begin();
    Node* n = nodes + d;
    zvUint32 c0 = n->getChild(0);
    zvUint32 c1 = n->getChild(1);
    // The walk is one chain of dependent loads. The links of both children
    // are read, and their children fetched, while the choice is computed;
    // the chosen child's node and links are then picked without a load. A
    // leaf's second link is its data, not a node: it is masked to 0 without
    // a branch, which a leaf at the bottom of the walk would mispredict.
    auto prefetch = [nodes](zvUint32 i)
    {
        const char* p = reinterpret_cast<const char*>(nodes + i);
        __builtin_prefetch(p);
        __builtin_prefetch(p + sizeof(Node) - 1);
    };
    while (c0 != 0)
    {
        n->includeAabb(box);
        Node* a = nodes + c0;
        Node* b = nodes + c1;
        const zvUint32 a0 = a->getChild(0);
        const zvUint32 a1 = a->getChild(1) & (0u - zvUint32(a0 != 0));
        const zvUint32 b0 = b->getChild(0);
        const zvUint32 b1 = b->getChild(1) & (0u - zvUint32(b0 != 0));
        prefetch(a0);
        prefetch(a1);
        prefetch(b0);
        prefetch(b1);
        const bool second = AnisotropicMetric::selectChild(a->getAabb(), b->getAabb(), md) != 0;
        d = second ? c1 : c0;
        n = second ? b : a;
        c0 = second ? b0 : a0;
        c1 = second ? b1 : a1;
    }
    return d;
}

template <typename BASE> void TreeOperations<BASE>::linkAbove(zvUint32 d, zvUint32 m, zvUint32 leaf, const zvAabb& box)
{
    Node& dn = getNode(d);
    Node& mn = getNode(m);
    const zvUint32 p = dn.getParent();
    mn.setParent(p);
    if (p != 0)
    {
        replaceChild(p, d, m);
    }
    else
    {
        m_root = m;
    }
    mn.setChild(0, d);
    mn.setChild(1, leaf);
    dn.setParent(m);
    getNode(leaf).setParent(m);
    mn.setUnion(dn.getAabb(), box);
}

template <typename BASE>
zvUint32 TreeOperations<BASE>::tryInsert(const zvAabb& aabb, zvUint32 leafData, zvResult& resultOut)
{
    ZV_ASSERT(0xefb14a14, aabb.isValid() && isFinite(aabb), "Invalid AABB upon insertion");
    if (!isFinite(aabb) || reserveForInsert().isFailure())
    {
        resultOut = ZV_FAILURE;
        return 0xFFFFFFFFu;
    }
    zvResult res;
    const zvUint32 n = allocateNode(res);
    Node& nn = getNode(n);
    nn.setChild(0, 0);
    nn.setChild(1, leafData);
    nn.setAabb(aabb);
    if (m_root == 0)
    {
        m_root = n;
        nn.setParent(0);
    }
    else
    {
        const zvUint32 m = allocateNode(res);
        const zvUint32 d = descend(m_root, aabb);
        linkAbove(d, m, n, aabb);
    }
    m_numLeaves++;
    resultOut = ZV_SUCCESS;
    return n;
}

template <typename BASE> zvUint32 TreeOperations<BASE>::insert(const zvAabb& aabb, zvUint32 leafData)
{
    zvResult res;
    const zvUint32 n = tryInsert(aabb, leafData, res);
    return res.isSuccess() ? n : 0;
}

template <typename BASE> zvUint32 TreeOperations<BASE>::unlink(zvUint32 n)
{
    if (n == m_root)
    {
        m_root = 0;
        return 0;
    }
    const zvUint32 p = getNode(n).getParent();
    Node& pn = getNode(p);
    const zvUint32 s = pn.getChild(1 - getChildSlot(p, n));
    const zvUint32 g = pn.getParent();
    if (g != 0)
    {
        getNode(s).setParent(g);
        replaceChild(g, p, s);
        releaseNode(p);
    }
    else
    {
        releaseNode(p);
        m_root = s;
        getNode(s).setParent(0);
    }
    return g;
}

template <typename BASE> void TreeOperations<BASE>::remove(zvUint32 n)
{
    ZV_ASSERT(0xc53db6f6, n != 0, "Null node index");
    if (!isValidIndex(n))
    {
        return;
    }
    const zvAabb box = getNode(n).getAabb();
    for (zvUint32 a = unlink(n); a != 0; a = getNode(a).getParent())
    {
        // A refitted box that still holds the removed one has not shrunk, so nothing above changes.
        if (refitNodeContains(a, box))
        {
            break;
        }
    }
    releaseNode(n);
    m_numLeaves--;
}

template <typename BASE> void TreeOperations<BASE>::update(zvUint32 n, const zvAabb& aabb)
{
    ZV_ASSERT(0xefb14a15, aabb.isValid() && isFinite(aabb), "Invalid AABB on update");
    ZV_ASSERT(0xc53db6f6, n != 0, "Null node index");
    if (!isValidIndex(n) || !isFinite(aabb))
    {
        return;
    }
    const zvAabb old = getNode(n).getAabb();
    for (zvUint32 a = unlink(n); a != 0; a = getNode(a).getParent())
    {
        if (refitNodeContains(a, old))
        {
            break;
        }
    }
    Node& nn = getNode(n);
    nn.setAabb(aabb);
    if (m_root == 0)
    {
        m_root = n;
        nn.setParent(0);
        return;
    }
    // The parent released by the unlink heads the free list: this cannot fail.
    zvResult res;
    const zvUint32 m = allocateNode(res);
    const zvUint32 d = descend(m_root, aabb);
    linkAbove(d, m, n, aabb);
}

template <typename BASE> void TreeOperations<BASE>::updateLocal(zvUint32 n, const zvAabb& aabb)
{
    ZV_ASSERT(0xefb14a15, aabb.isValid() && isFinite(aabb), "Invalid AABB on update");
    ZV_ASSERT(0xc53db6f6, n != 0, "Null node index");
    if (!isValidIndex(n) || !isFinite(aabb))
    {
        return;
    }
    zvUint32 start = 0;
    for (zvUint32 a = unlink(n); a != 0; a = getNode(a).getParent())
    {
        if (refitNodeContains(a, aabb))
        {
            start = a;
            break;
        }
    }
    Node& nn = getNode(n);
    nn.setAabb(aabb);
    if (m_root == 0)
    {
        m_root = n;
        nn.setParent(0);
        return;
    }
    // The parent released by the unlink heads the free list: this cannot fail.
    zvResult res;
    const zvUint32 m = allocateNode(res);
    const zvUint32 d = descend(start != 0 ? start : m_root, aabb);
    linkAbove(d, m, n, aabb);
}

// Incremental optimisation

template <typename BASE> zvUint32 TreeOperations<BASE>::getPathLeaf()
{
    ZV_ASSERT(0xc53db6f6, m_root != 0, "Null node index");
    if (m_root == 0)
    {
        return 0;
    }
    zvUint32 a = m_path++;
    zvUint32 n = m_root;
    while (getNode(n).isInternal())
    {
        n = getNode(n).getChild(a & 1);
        a = (a >> 1) | (a << 31);
    }
    return n;
}

template <typename BASE> zvUint32 TreeOperations<BASE>::removeLeaf(zvUint32 n, const zvAabb& b)
{
    if (n == m_root)
    {
        m_root = 0;
        return 0;
    }
    zvUint32 a = unlink(n);
    if (a == 0)
    {
        return m_root;
    }
    for (;;)
    {
        if (refitNodeContains(a, b))
        {
            return a;
        }
        const zvUint32 p = getNode(a).getParent();
        if (p == 0)
        {
            return m_root;
        }
        a = p;
    }
}

template <typename BASE> zvUint32 TreeOperations<BASE>::removeLeaf(zvUint32 n)
{
    const zvAabb b = getNode(n).getAabb();
    return removeLeaf(n, b);
}

template <typename BASE> zvResult TreeOperations<BASE>::insertLeafAt(zvUint32 n, zvUint32 start, const zvAabb& box)
{
    if (start == 0)
    {
        m_root = n;
        getNode(n).setParent(0);
        return ZV_SUCCESS;
    }
    zvResult res;
    const zvUint32 m = allocateNode(res);
    if (res.isFailure())
    {
        return res;
    }
    const zvUint32 d = descend(start, box);
    linkAbove(d, m, n, box);
    return ZV_SUCCESS;
}

template <typename BASE> zvResult TreeOperations<BASE>::insertLeaf(zvUint32 n, zvUint32 start)
{
    const zvAabb box = getNode(n).getAabb();
    return insertLeafAt(n, start, box);
}

template <typename BASE> void TreeOperations<BASE>::optimizeIncrementalSteps(int count, int levels)
{
    if (count <= 0 || m_root == 0 || getNode(m_root).isLeaf())
    {
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const zvUint32 n = getPathLeaf();
        const zvAabb box = getNode(n).getAabb();
        zvUint32 s = removeLeaf(n, box);
        if (s != 0)
        {
            s = levels < 0 ? m_root : getAncestor(s, levels);
            insertLeafAt(n, s, box);
        }
    }
}

template <typename BASE> void TreeOperations<BASE>::optimizeIncremental(int factor)
{
    optimizeIncrementalSteps(factor * int(m_numLeaves), 2);
}

namespace zvcdDynamicTree
{
    template class TreeOperations<Tree<DynamicStorage32>>;
    template class TreeOperations<Tree<DynamicStorage16>>;
} // namespace zvcdDynamicTree
