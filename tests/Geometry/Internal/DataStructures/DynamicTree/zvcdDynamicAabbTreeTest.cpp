/*
 * Tests editing of the dynamic box tree: insertion, removal, update, reservation and ownership of
 * its storage. The tree object forwards to a separate node storage, which the tests inspect
 * directly for root, parents, children and free list. Leaf indices are the handles callers keep,
 * so much of the checking is that an index stays valid through other edits and is reused only
 * after removal. Failure cases compare the leaves before and after, since a rejected edit must
 * change nothing.
 */
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

#include <Geometry/Internal/Support/zvcdTreeTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <new>

using namespace zvcdTreeTest;

namespace
{
    struct TreeFixture : public ::testing::Test
    {
        zvcdDynamicAabbTree m_tree;
        zvcdDynamicTree::DefaultTree48Storage& storage() { return *m_tree.m_treePtr; }
    };
} // namespace

TEST(zvcdDynamicAabbTreeLayout, ObjectAndStorageSizes)
{
    // Sizes are fixed at compile time, so a changed member fails the build before any test runs.
    static_assert(sizeof(zvcdDynamicAabbTree) == 24);
    static_assert(sizeof(zvcdDynamicTree::DefaultTree48Storage) == 32);
    static_assert(sizeof(zvcdDynamicTree::CodecRawUint) == 48);
    zvcdDynamicAabbTree* t = new zvcdDynamicAabbTree();
    ASSERT_NE(nullptr, t->m_treePtr);
    EXPECT_TRUE(t->m_shouldDeleteTree);
    EXPECT_EQ(1, t->getReferenceCount());
    t->insert(box(0, 0, 0, 1, 1, 1), 5);
    // The object starts with one reference, so this call destroys it along with the storage it
    // owns.
    t->removeReference();
}

using zvcdDynamicAabbTreeTest = TreeFixture;

TEST_F(zvcdDynamicAabbTreeTest, FirstLeafIsRootOneAndSecondMakesAnInternalRoot)
{
    const zvUint32 a = m_tree.insert(box(0, 0, 0, 1, 1, 1), 10);
    EXPECT_EQ(1u, a);
    EXPECT_EQ(a, storage().m_root);
    // Index 0 stands for no node, which is why the first leaf gets index 1 and a root has parent
    // 0.
    EXPECT_EQ(0u, storage().getNode(a).m_parent);
    EXPECT_EQ(10u, m_tree.getLeafData(a));

    const zvUint32 b = m_tree.insert(box(5, 0, 0, 6, 1, 1), 11);
    const zvUint32 root = storage().m_root;
    EXPECT_NE(a, root);
    // The old root becomes the first child and the new leaf the second. Later tie-breaking depends
    // on this order.
    EXPECT_EQ(a, storage().getNode(root).m_children[0]);
    EXPECT_EQ(b, storage().getNode(root).m_children[1]);
    EXPECT_EQ(2, m_tree.getNumLeaves());
    EXPECT_TRUE(isValidTree(storage()));
}

TEST_F(zvcdDynamicAabbTreeTest, EqualCostsDescendIntoTheFirstChild)
{
    const zvUint32 a = m_tree.insert(box(0, 0, 0, 1, 1, 1), 0);
    m_tree.insert(box(2, 0, 0, 3, 1, 1), 1);
    // Centred between the two: both children cost the same.
    const zvUint32 c = m_tree.insert(box(1.25f, 0, 0, 1.75f, 1, 1), 2);
    const zvUint32 root = storage().m_root;
    const zvUint32 first = storage().getNode(root).m_children[0];
    EXPECT_EQ(first, storage().getNode(c).m_parent);
    EXPECT_EQ(a, storage().getNode(first).m_children[0]);
    EXPECT_TRUE(isValidTree(storage()));
}

TEST_F(zvcdDynamicAabbTreeTest, RemoveAndInsertReuseNodes)
{
    const zvUint32 a = m_tree.insert(box(0, 0, 0, 1, 1, 1), 1);
    const zvUint32 b = m_tree.insert(box(3, 0, 0, 4, 1, 1), 2);
    m_tree.remove(a);
    // With one of two leaves gone, the internal root is freed too and the remaining leaf takes its
    // place without changing its index.
    EXPECT_EQ(b, storage().m_root);
    EXPECT_EQ(0u, storage().getNode(b).m_parent);
    EXPECT_EQ(1, m_tree.getNumLeaves());

    const zvUint32 c = m_tree.insert(box(8, 0, 0, 9, 1, 1), 3);
    // The freed index is handed out again, so a handle kept after remove may silently name a
    // different leaf.
    EXPECT_EQ(a, c);
    EXPECT_EQ(3u, m_tree.getLeafData(c));

    m_tree.remove(b);
    m_tree.remove(c);
    EXPECT_EQ(0u, storage().m_root);
    EXPECT_EQ(0, m_tree.getNumLeaves());
    EXPECT_TRUE(isValidTree(storage()));
}

TEST_F(zvcdDynamicAabbTreeTest, UpdateAlwaysReinsertsAndKeepsIndexAndData)
{
    const zvUint32 a = m_tree.insert(box(0, 0, 0, 1, 1, 1), 1);
    m_tree.update(a, box(5, 5, 5, 6, 6, 6));
    EXPECT_EQ(a, storage().m_root);
    EXPECT_TRUE(sameBox(box(5, 5, 5, 6, 6, 6), storage().getNode(a).m_aabb));

    std::mt19937 rng(11);
    std::vector<zvUint32> ids;
    for (zvUint32 i = 0; i < 20; ++i)
        ids.push_back(m_tree.insert(randomBox(rng), 100 + i));
    // An update must get by with the nodes it releases, so the array is expected to have the same
    // size after twenty of them.
    const int size = storage().m_nodes.getSize();
    for (zvUint32 id : ids)
    {
        const zvAabb same = storage().getNode(id).m_aabb;
        m_tree.update(id, same);
        EXPECT_TRUE(isValidTree(storage()));
    }
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(100 + i, m_tree.getLeafData(ids[i]));
    EXPECT_EQ(21, m_tree.getNumLeaves());
    EXPECT_EQ(size, storage().m_nodes.getSize());
}

TEST_F(zvcdDynamicAabbTreeTest, RandomEditsKeepExactUnions)
{
    std::mt19937 rng(20261219);
    // The expected contents: leaf index mapped to its data and current box.
    std::map<zvUint32, std::pair<zvUint32, zvAabb>> model;
    std::uniform_int_distribution<int> op(0, 9);
    zvUint32 nextData = 0;
    for (int step = 0; step < 6000; ++step)
    {
        const int o = op(rng);
        // Four in ten steps insert, three remove and three update. Fewer than two leaves forces an
        // insertion, so there is something to pick from in the other branches.
        if (o < 4 || model.size() < 2)
        {
            const zvAabb b = randomBox(rng, 50.0f, 4.0f);
            const zvUint32 id = m_tree.insert(b, nextData);
            ASSERT_NE(0u, id);
            // A new index must not belong to a leaf that is still present.
            ASSERT_EQ(0u, model.count(id));
            model[id] = {nextData++, b};
        }
        else
        {
            auto it = model.begin();
            std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
            if (o < 7)
            {
                m_tree.remove(it->first);
                model.erase(it);
            }
            else
            {
                zvAabb b = it->second.second;
                // The same offset goes to both corners, so the box moves without being inverted.
                // The moved box is stored in the model as well, which allows an exact comparison
                // at the end.
                const zvVector4f jitter(float(op(rng)) * 0.1f, 0.0f, -float(op(rng)) * 0.1f, 0.0f);
                b.m_min.add(jitter);
                b.m_max.add(jitter);
                m_tree.update(it->first, b);
                it->second.second = b;
            }
        }
        if (step % 500 == 0)
        {
            ASSERT_TRUE(isValidTree(storage())) << "step " << step;
        }
    }
    ASSERT_TRUE(isValidTree(storage()));
    const auto leaves = collectLeaves(storage());
    ASSERT_EQ(model.size(), leaves.size());
    for (const LeafRecord& l : leaves)
    {
        ASSERT_EQ(1u, model.count(l.m_index));
        EXPECT_EQ(model[l.m_index].first, l.m_data);
        EXPECT_TRUE(sameBox(model[l.m_index].second, l.m_aabb));
    }
}

TEST_F(zvcdDynamicAabbTreeTest, FailedInsertLeavesTheTreeUnchanged)
{
    std::mt19937 rng(5);
    m_tree.insert(randomBox(rng), 0);
    // Use up the free list so that the next insert has to grow the array.
    while (storage().m_firstFree != 0)
        m_tree.insert(randomBox(rng), 1);
    const auto before = collectLeaves(storage());
    const int size = storage().m_nodes.getSize();
    {
        LimitedHeap heap(0);
        zvResult r;
        // The two forms signal failure differently: tryInsert returns 0xFFFFFFFF and sets the
        // result, while insert returns 0, the index that is never a leaf.
        EXPECT_EQ(0xFFFFFFFFu, m_tree.tryInsert(randomBox(rng), 7, r));
        EXPECT_TRUE(r.isFailure());
        EXPECT_EQ(0u, m_tree.insert(randomBox(rng), 7));
        EXPECT_EQ(0xFFFFFFFFu, m_tree.tryInsertPoint(zvVector4f(1, 2, 3), 7, r));
        EXPECT_TRUE(m_tree.reserveLeaves(10).isFailure());
    }
    EXPECT_TRUE(sameLeaves(before, collectLeaves(storage())));
    EXPECT_EQ(size, storage().m_nodes.getSize());
    EXPECT_TRUE(isValidTree(storage()));
}

TEST_F(zvcdDynamicAabbTreeTest, NonFiniteBoxesAreReportedAndRejected)
{
    m_tree.insert(box(0, 0, 0, 1, 1, 1), 1);
    m_tree.insert(box(2, 0, 0, 3, 1, 1), 2);
    const auto before = collectLeaves(storage());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const zvAabb bad[] = {box(nan, 0, 0, 1, 1, 1), box(0, 0, 0, 1, inf, 1), box(-inf, 0, 0, 1, 1, 1)};
    for (const zvAabb& b : bad)
    {
        zvTest::MessageCapture cap;
        zvResult r;
        EXPECT_EQ(0xFFFFFFFFu, m_tree.tryInsert(b, 3, r));
        EXPECT_TRUE(r.isFailure());
        EXPECT_EQ(0u, m_tree.insert(b, 3));
        // One message from tryInsert and one from insert.
        EXPECT_EQ(2, cap.countId(0xefb14a14));
        EXPECT_TRUE(cap.contains("Invalid AABB upon insertion"));
        // Update returns nothing to check here, so the rejection shows only in the message and in
        // the unchanged leaves compared below.
        m_tree.update(before[0].m_index, b);
        EXPECT_TRUE(cap.hasId(0xefb14a15));
        EXPECT_TRUE(cap.contains("Invalid AABB on update"));
    }
    EXPECT_TRUE(sameLeaves(before, collectLeaves(storage())));
    EXPECT_TRUE(isValidTree(storage()));

    // An inverted (finite) box is reported but still inserted.
    zvTest::MessageCapture cap;
    EXPECT_NE(0u, m_tree.insert(box(1, 1, 1, 0, 0, 0), 4));
    EXPECT_TRUE(cap.hasId(0xefb14a14));
    EXPECT_EQ(3, m_tree.getNumLeaves());
}

TEST(zvcdDynamicAabbTreeNoStorage, ReportsFailureAndAnswersEmpty)
{
    zvcdDynamicAabbTree* t;
    {
        // The object itself, then its storage: let only the first through.
        LimitedHeap heap(1);
        t = new zvcdDynamicAabbTree();
    }
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(nullptr, t->m_treePtr);
    zvResult r;
    // Without storage tryInsert returns 0, not the 0xFFFFFFFF of a failed insertion into existing
    // storage. The result object is the dependable sign of failure in both cases.
    EXPECT_EQ(0u, t->tryInsert(box(0, 0, 0, 1, 1, 1), 1, r));
    EXPECT_TRUE(r.isFailure());
    EXPECT_TRUE(t->reserveLeaves(4).isFailure());
    EXPECT_EQ(0, t->getLeafCapacity());
    zvArray<zvUint32, zvContainerTempAllocator> out;
    EXPECT_TRUE(t->queryAabbIntoArray(box(0, 0, 0, 1, 1, 1), out).isFailure());
    t->removeReference();
}

TEST(zvcdDynamicAabbTreeCapacity, LeafCapacityAndReservation)
{
    zvcdDynamicAabbTree t;
    EXPECT_EQ(0, t.getLeafCapacity());
    ASSERT_TRUE(t.reserveLeaves(10).isSuccess());
    EXPECT_GE(t.getLeafCapacity(), 10);
    // A binary tree with n leaves has n - 1 internal nodes. Ten leaves need 19 nodes, and by
    // integer division sizes of 19 and 20 both give 10.
    EXPECT_EQ((t.m_treePtr->m_nodes.getSize() + 1) / 2, t.getLeafCapacity());
    t.insert(box(0, 0, 0, 1, 1, 1), 1);
    t.clear();
    // Clearing gives up the reserved nodes but keeps the storage object, so the tree can be filled
    // again.
    EXPECT_EQ(0, t.getLeafCapacity());
    EXPECT_TRUE(t.isEmpty());
    EXPECT_NE(nullptr, t.m_treePtr);
}

TEST(zvcdDynamicAabbTreeLoaded, TreeInsideABufferDoesNotFreeItsStorage)
{
    // Placement new needs memory aligned for the object. As the buffer is not from the heap, the
    // destructor is called directly below and nothing is deleted.
    alignas(16) unsigned char buffer[sizeof(zvcdDynamicAabbTree)];
    zvcdDynamicAabbTree* t = new (buffer) zvcdDynamicAabbTree();
    t->setNotOwned();
    t->finishLoadedObject(1);
    EXPECT_FALSE(t->m_shouldDeleteTree);
    // The pointer has to be saved while the tree exists, because the test must free the storage
    // itself once the tree has given up ownership.
    zvcdDynamicTree::DefaultTree48Storage* storage = t->m_treePtr;
    t->~zvcdDynamicAabbTree();
    // Still alive: the tree did not own it.
    storage->insert(box(0, 0, 0, 1, 1, 1), 1);
    storage->releaseNodes();
    delete storage;

    // A tree with memory of its own still leaves its loaded storage to the load.
    zvcdDynamicAabbTree* heapTree = new zvcdDynamicAabbTree();
    zvcdDynamicTree::DefaultTree48Storage* heapStorage = heapTree->m_treePtr;
    heapTree->finishLoadedObject(1);
    EXPECT_FALSE(heapTree->m_shouldDeleteTree);
    heapTree->removeReference();
    heapStorage->releaseNodes();
    delete heapStorage;

    zvcdDynamicAabbTree unfinished;
    // An argument of 0 leaves ownership as it was, so this tree still frees its storage on
    // destruction.
    unfinished.finishLoadedObject(0);
    EXPECT_TRUE(unfinished.m_shouldDeleteTree);
}
