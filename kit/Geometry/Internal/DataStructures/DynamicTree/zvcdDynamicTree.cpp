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
    if (n->isLeaf())
    {
        return d;
    }
    // The walk is one chain: load a node's children, cost them, choose. To
    // halve it, the costs of both candidates' children are computed while
    // the candidates themselves are compared, so the next choice has its
    // costs ready; each cost is that of a box no step of the walk changes
    // (only the chosen node grows), so every choice is the one a plain
    // walk makes. A leaf has no children: its data link is masked to record
    // 0, which is always there, and the costs computed for it go unused.
    auto children = [nodes](const Node* c, Node*& c0, Node*& c1)
    {
        const zvUint32 i0 = c->getChild(0);
        c0 = nodes + i0;
        c1 = nodes + (c->getChild(1) & (0u - zvUint32(i0 != 0)));
    };
    auto cost = [&md](const Node* c) { return AnisotropicMetric::cost(c->getAabb(), md); };
    Node* a;
    Node* b;
    children(n, a, b);
    zvSimdReal costA = cost(a);
    zvSimdReal costB = cost(b);
    for (;;)
    {
        n->includeAabb(box);
        Node *a0, *a1, *b0, *b1;
        children(a, a0, a1);
        children(b, b0, b1);
        const zvSimdReal costA0 = cost(a0), costA1 = cost(a1), costB0 = cost(b0), costB1 = cost(b1);
        // As AnisotropicMetric::selectChild: the second child only when the first costs more.
        const bool second = costA.isGreater(costB);
        n = second ? b : a;
        if (n->isLeaf())
        {
            break;
        }
        a = second ? b0 : a0;
        b = second ? b1 : a1;
        costA = second ? costB0 : costA0;
        costB = second ? costB1 : costA1;
    }
    return zvUint32(n - nodes);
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
