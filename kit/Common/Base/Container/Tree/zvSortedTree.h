#pragma once

// Binary search tree over one growable node array, addressed by index so the
// tree stays valid when the array moves. No rebalancing: the shape follows the
// insertion order. Removal of a node with two children picks the subtree that
// moves up with a small generator that restarts at every clear, so the same
// sequence of operations always gives the same shape.

#include <Common/Base/Algorithm/PseudoRandom/zvJkissRandomGenerator.h>
#include <Common/Base/Container/Array/zvArray.h>

namespace zvSortedTreeBase
{
    /// The removal choices' generator; its seeds are restored by reset.
    typedef zvJkissRandomGenerator Prng;

    /// Orders the stored values themselves.
    struct CompareValues
    {
        template <typename T> static ZV_FORCE_INLINE bool less(const T& a, const T& b) { return a < b; }
    };

    /// Orders stored pointers by the objects they point to; a pointer equals itself.
    struct ComparePointers
    {
        template <typename T> static ZV_FORCE_INLINE bool less(const T& a, const T& b) { return a != b && *a < *b; }
    };
} // namespace zvSortedTreeBase

/// VALUE is stored; KEY is the type whose order sorts the values (VALUE itself,
/// or what a VALUE pointer points to); GROWTH nodes are added when no node is free.
template <typename VALUE, typename KEY = VALUE, typename INDEX = zvInt32, int GROWTH = 16,
          typename COMPARE = std::conditional_t<std::is_same_v<VALUE, KEY>, zvSortedTreeBase::CompareValues,
                                                zvSortedTreeBase::ComparePointers>>
class zvSortedTree
{
public:
    struct Node
    {
        VALUE m_value;
        /// 0 left, 1 right; 0 means none. A free node holds its own index in [0].
        INDEX m_children[2];
        /// 0 for the root; the next free node while free.
        INDEX m_parent;
    };

    explicit zvSortedTree(int numReserved = 0) { clear(numReserved); }
    ~zvSortedTree() { m_nodes.clearAndDeallocate(); }
    zvSortedTree(const zvSortedTree&) = delete;
    zvSortedTree& operator=(const zvSortedTree&) = delete;

    /// Empties the tree, restarts the generator and leaves numReserved free nodes.
    void clear(int numReserved = 0)
    {
        m_numValues = 0;
        m_root = 0;
        m_free = 0;
        m_prng.reset();
        m_nodes.clearAndDeallocate();
        // Node 0 stands for "no node" and never holds a value.
        m_nodes.expandBy(1);
        reserve(numReserved);
    }

    /// Appends n nodes to the front of the free list, lowest index first.
    void reserve(int n)
    {
        if (n <= 0)
        {
            return;
        }
        const int first = m_nodes.getSize();
        Node* nodes = m_nodes.expandBy(n);
        if (!nodes)
        {
            return;
        }
        for (int i = 0; i < n; i++)
        {
            nodes[i].m_children[0] = INDEX(first + i);
            nodes[i].m_children[1] = 0;
            nodes[i].m_parent = INDEX(first + i + 1);
        }
        nodes[n - 1].m_parent = m_free;
        m_free = INDEX(first);
    }

    /// The name the optimiser uses for reserve.
    ZV_FORCE_INLINE void grow(int n) { reserve(n); }

    /// The new value's node index, valid until the value is removed; 0 when no node could be had.
    INDEX insert(const VALUE& value)
    {
        if (m_free == 0)
        {
            reserve(GROWTH);
            if (m_free == 0)
            {
                return 0;
            }
        }
        const INDEX k = m_free;
        Node& node = m_nodes[int(k)];
        m_free = node.m_parent;
        node.m_value = value;
        node.m_children[0] = 0;
        node.m_children[1] = 0;
        node.m_parent = 0;
        if (m_root == 0)
        {
            m_root = k;
        }
        else
        {
            INDEX at = m_root;
            for (;;)
            {
                Node& n = m_nodes[int(at)];
                const int side = COMPARE::less(value, n.m_value) ? 0 : 1;
                if (n.m_children[side] == 0)
                {
                    n.m_children[side] = k;
                    node.m_parent = at;
                    break;
                }
                at = n.m_children[side];
            }
        }
        m_numValues++;
        return k;
    }

    void remove(INDEX index)
    {
        // Node 0 is the "no node" sentinel and a free node holds no value: unlinking
        // either would detach the root or corrupt the free list.
        const bool valid = index >= 1 && int(index) < m_nodes.getSize() && m_nodes[int(index)].m_children[0] != index;
        ZV_ASSERT(0xA0AFB4C5, valid, "Invalid index");
        if (!valid)
        {
            return;
        }
        Node& node = m_nodes[int(index)];
        const INDEX parent = node.m_parent;
        INDEX* slot = parent == 0
                          ? &m_root
                          : &m_nodes[int(parent)].m_children[m_nodes[int(parent)].m_children[0] == index ? 0 : 1];
        const INDEX left = node.m_children[0];
        const INDEX right = node.m_children[1];
        INDEX up;
        if (left == 0)
        {
            up = right;
        }
        else if (right == 0)
        {
            up = left;
        }
        else
        {
            const int s = int((m_prng.next() >> 1) & 1u);
            const int o = 1 - s;
            INDEX f = node.m_children[s];
            while (m_nodes[int(f)].m_children[o] != 0)
            {
                f = m_nodes[int(f)].m_children[o];
            }
            const INDEX hang = node.m_children[o];
            m_nodes[int(f)].m_children[o] = hang;
            m_nodes[int(hang)].m_parent = f;
            up = node.m_children[s];
        }
        *slot = up;
        if (up != 0)
        {
            m_nodes[int(up)].m_parent = parent;
        }
        node.m_children[0] = index;
        node.m_children[1] = 0;
        node.m_parent = m_free;
        m_free = index;
        m_numValues--;
    }

    /// The smallest value's node; 0 for an empty tree.
    INDEX getMin() const { return descend(0); }
    /// The largest value's node (the last inserted among equals); 0 for an empty tree.
    INDEX getMax() const { return descend(1); }

    /// The lowest node index holding a value; 0 when there is none.
    INDEX getFirst() const { return getNext(0); }
    /// The next node index above index holding a value (index order, not sorted order); 0 at the end.
    INDEX getNext(INDEX index) const
    {
        for (int i = int(index) + 1; i < m_nodes.getSize(); i++)
        {
            if (m_nodes[i].m_children[0] != INDEX(i))
            {
                return INDEX(i);
            }
        }
        return 0;
    }

    ZV_FORCE_INLINE const VALUE& getValue(INDEX index) const { return m_nodes[int(index)].m_value; }
    ZV_FORCE_INLINE VALUE& getValue(INDEX index) { return m_nodes[int(index)].m_value; }
    ZV_FORCE_INLINE const Node& getNode(INDEX index) const { return m_nodes[int(index)]; }
    ZV_FORCE_INLINE int getNumValues() const { return m_numValues; }
    ZV_FORCE_INLINE bool isEmpty() const { return m_numValues == 0; }
    ZV_FORCE_INLINE INDEX getRoot() const { return m_root; }
    ZV_FORCE_INLINE int getNumNodes() const { return m_nodes.getSize(); }

private:
    INDEX descend(int side) const
    {
        INDEX at = m_root;
        if (at == 0)
        {
            return 0;
        }
        while (m_nodes[int(at)].m_children[side] != 0)
        {
            at = m_nodes[int(at)].m_children[side];
        }
        return at;
    }

public:
    zvArray<Node> m_nodes;
    int m_numValues = 0;
    INDEX m_root = 0;
    INDEX m_free = 0;
    zvSortedTreeBase::Prng m_prng;
};
