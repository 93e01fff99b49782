#pragma once

// A tree of values linked first child / next sibling / parent, with any
// number of roots. Appending links a node after its parent's last child (or
// after the last root) in constant time, and removing a subtree frees it
// without recursion, so arbitrarily deep trees built from outside input
// cannot exhaust the stack.

#include <Common/Base/Memory/Router/zvContainerAllocators.h>
#include <Common/Base/System/Error/zvError.h>

#include <new>
#include <utility>

template <typename T, typename Allocator = zvContainerHeapAllocator> class zvTree
{
public:
    struct Node
    {
        Node* m_firstChild;
        Node* m_nextSibling;
        Node* m_parent;
        T m_value;
        /// Kept so that appending does not walk the siblings.
        Node* m_lastChild;
    };
    typedef Node* Iter;

    zvTree() : m_firstRoot(ZV_NULL), m_lastRoot(ZV_NULL) {}
    ~zvTree() { clear(); }
    zvTree(const zvTree&) = delete;
    zvTree& operator=(const zvTree&) = delete;

    /// The new node, last among parent's children (or the roots when parent
    /// is null); null when out of memory.
    Iter appendChild(Iter parent, const T& value)
    {
        void* mem = Allocator::get().allocateBlock(int(sizeof(Node)));
        if (!mem)
        {
            return ZV_NULL;
        }
        Node* n = ::new (mem) Node{ZV_NULL, ZV_NULL, parent, value, ZV_NULL};
        Node*& first = parent ? parent->m_firstChild : m_firstRoot;
        Node*& last = parent ? parent->m_lastChild : m_lastRoot;
        if (last)
        {
            last->m_nextSibling = n;
        }
        else
        {
            first = n;
        }
        last = n;
        return n;
    }

    /// Unlinks the node from its parent (or the roots), then releases the
    /// values and frees the nodes of its subtree.
    void remove(Iter node)
    {
        if (!node)
        {
            return;
        }
        unlink(node);
        // Post-order walk along the parent links, stopping at node.
        Node* n = node;
        for (;;)
        {
            while (n->m_firstChild)
            {
                n = n->m_firstChild;
            }
            if (n == node)
            {
                destroy(n);
                return;
            }
            Node* parent = n->m_parent;
            Node* next = n->m_nextSibling;
            parent->m_firstChild = next;
            destroy(n);
            n = next ? next : parent;
            if (!next)
            {
                parent->m_lastChild = ZV_NULL;
            }
        }
    }

    void clear()
    {
        while (m_firstRoot)
        {
            remove(m_firstRoot);
        }
    }

    ZV_FORCE_INLINE bool isEmpty() const { return m_firstRoot == ZV_NULL; }
    ZV_FORCE_INLINE Iter getRoot() const { return m_firstRoot; }
    ZV_FORCE_INLINE Iter getFirstChild(Iter it) const { return it->m_firstChild; }
    ZV_FORCE_INLINE Iter getNextSibling(Iter it) const { return it->m_nextSibling; }
    ZV_FORCE_INLINE Iter getParent(Iter it) const { return it->m_parent; }
    ZV_FORCE_INLINE const T& getValue(Iter it) const { return it->m_value; }
    ZV_FORCE_INLINE T& getValue(Iter it) { return it->m_value; }

    int getNumChildren(Iter it) const
    {
        int count = 0;
        for (Node* c = it->m_firstChild; c; c = c->m_nextSibling)
        {
            ++count;
        }
        return count;
    }

private:
    void unlink(Node* node)
    {
        Node*& first = node->m_parent ? node->m_parent->m_firstChild : m_firstRoot;
        Node*& last = node->m_parent ? node->m_parent->m_lastChild : m_lastRoot;
        Node* prev = ZV_NULL;
        for (Node* c = first; c && c != node; c = c->m_nextSibling)
        {
            prev = c;
        }
        ZV_ASSERT(0x5E2A91C4, prev ? prev->m_nextSibling == node : first == node, "node is not in the tree");
        if (prev)
        {
            prev->m_nextSibling = node->m_nextSibling;
        }
        else
        {
            first = node->m_nextSibling;
        }
        if (last == node)
        {
            last = prev;
        }
        node->m_nextSibling = ZV_NULL;
    }

    static void destroy(Node* n)
    {
        n->~Node();
        Allocator::get().freeBlock(n, int(sizeof(Node)));
    }

    Node* m_firstRoot;
    Node* m_lastRoot;
};
