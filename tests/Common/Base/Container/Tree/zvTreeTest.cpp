/*
 * Tests a tree with a variable number of children per node and the counting pointer that can serve
 * as its value type. Tree shapes are compared as text, and lifetimes through a counter that
 * objects raise when built and lower when destroyed. Appending under a null parent adds a node at
 * the top level, so a tree may have several roots, linked as siblings.
 */
#include <Common/Base/Container/Tree/zvTree.h>
#include <Common/Base/Object/zvRefPtr.h>
#include <Common/Base/Object/zvReferencedObject.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Starts with one reference, which belongs to whoever called new. The counter must outlive the
    // object, as the destructor writes to it.
    struct Counted : public zvReferencedObject
    {
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(Counted)
        explicit Counted(int* alive) : m_alive(alive) { ++*m_alive; }
        ~Counted() override { --*m_alive; }
        int* m_alive;
    };

    typedef zvTree<int> IntTree;

    /// The tree in pre-order as "value(children)".
    std::string shape(const IntTree& t, IntTree::Iter first)
    {
        std::string s;
        // Starts at first and follows its siblings, so passing the root prints the whole top
        // level, such as "1(3(6),7),8".
        for (IntTree::Iter it = first; it; it = t.getNextSibling(it))
        {
            s += std::to_string(t.getValue(it));
            if (t.getFirstChild(it))
                s += "(" + shape(t, t.getFirstChild(it)) + ")";
            if (t.getNextSibling(it))
                s += ",";
        }
        return s;
    }

    TEST(zvTree, AppendsInOrderAndRemovesSubtrees)
    {
        IntTree t;
        IntTree::Iter r = t.appendChild(ZV_NULL, 1);
        IntTree::Iter a = t.appendChild(r, 2);
        IntTree::Iter b = t.appendChild(r, 3);
        t.appendChild(a, 4);
        t.appendChild(a, 5);
        t.appendChild(b, 6);
        t.appendChild(r, 7);
        t.appendChild(ZV_NULL, 8);
        EXPECT_EQ(shape(t, t.getRoot()), "1(2(4,5),3(6),7),8");
        EXPECT_EQ(t.getParent(b), r);
        EXPECT_EQ(t.getNumChildren(r), 3);

        t.remove(a);
        EXPECT_EQ(shape(t, t.getRoot()), "1(3(6),7),8");
        // Appending after removing the last child links behind the new last one.
        t.remove(t.getNextSibling(b));
        t.appendChild(r, 9);
        EXPECT_EQ(shape(t, t.getRoot()), "1(3(6),9),8");
        t.remove(t.getRoot());
        t.appendChild(ZV_NULL, 10);
        EXPECT_EQ(shape(t, t.getRoot()), "8,10");
        t.clear();
        EXPECT_TRUE(t.isEmpty());
    }

    TEST(zvTree, FreesDeepTreesWithoutRecursion)
    {
        IntTree t;
        IntTree::Iter deep = ZV_NULL;
        IntTree::Iter mid = ZV_NULL;
        // Builds a single chain 50000 nodes deep, where freeing by recursion would need one stack
        // frame per level.
        for (int i = 0; i < 50000; ++i)
        {
            deep = t.appendChild(deep, i);
            mid = i == 25000 ? deep : mid;
        }
        // Fetched first, because mid no longer names a node once it is removed.
        IntTree::Iter parent = t.getParent(mid);
        t.remove(mid);
        EXPECT_EQ(t.getFirstChild(parent), nullptr);
        t.clear();
        EXPECT_TRUE(t.isEmpty());
    }

    TEST(zvTree, ReleasesCountedValues)
    {
        int alive = 0;
        {
            zvTree<zvRefPtr<Counted>> t;
            zvTree<zvRefPtr<Counted>>::Iter parent = ZV_NULL;
            zvTree<zvRefPtr<Counted>>::Iter mid = ZV_NULL;
            for (int i = 0; i < 30; ++i)
            {
                Counted* c = new Counted(&alive);
                parent = t.appendChild(parent, c);
                // The tree holds its own reference by now, so giving up the creator's leaves the
                // tree as sole owner.
                c->removeReference();
                mid = i == 10 ? parent : mid;
                Counted* leaf = new Counted(&alive);
                t.appendChild(parent, leaf);
                leaf->removeReference();
            }
            EXPECT_EQ(alive, 60);
            // A subtree goes with its values, the rest stays.
            t.remove(mid);
            // mid is level 10, so levels 10 to 29 go with two objects each: 60 - 40 = 20.
            EXPECT_EQ(alive, 20);
        }
        EXPECT_EQ(alive, 0);
    }

    TEST(zvRefPtr, CountsStoredPointers)
    {
        int alive = 0;
        Counted* c = new Counted(&alive);
        {
            zvRefPtr<Counted> a(c);
            EXPECT_EQ(c->getReferenceCount(), 2);
            zvRefPtr<Counted> b = a;
            EXPECT_EQ(c->getReferenceCount(), 3);
            zvRefPtr<Counted> moved(std::move(b));
            // A move hands the reference over, leaving b null and the count at 3.
            EXPECT_EQ(b.val(), nullptr);
            EXPECT_EQ(c->getReferenceCount(), 3);
            // Self-assignment keeps the object alive.
            a = a.val();
            EXPECT_EQ(c->getReferenceCount(), 3);
            moved = ZV_NULL;
            EXPECT_EQ(c->getReferenceCount(), 2);
        }
        EXPECT_EQ(c->getReferenceCount(), 1);
        zvRefPtr<Counted> owner;
        // Takes over the creator's reference without adding one, so clearing owner destroys the
        // object.
        owner.setAndDontIncrementRefCount(c);
        EXPECT_EQ(c->getReferenceCount(), 1);
        owner = ZV_NULL;
        EXPECT_EQ(alive, 0);
    }
} // namespace
