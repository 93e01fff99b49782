/*
 * Exercises what happens to static tree objects at the edges of their life: the class operators
 * new and delete with their size checks, the finish step on a loaded object, and the cleanup step.
 * Two helpers make this observable, a heap that records its traffic and a byte buffer laid out
 * like a loaded tree. A typical test builds the loaded state, calls finish, queries the tree,
 * calls cleanup and then reads the heap record. The rule behind most checks is ownership: memory
 * inside a load buffer must not reach the heap, while owned node arrays go back by capacity.
 */
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeRecords.h>

#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Geometry/Internal/Support/zvcdTreeTestUtil.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include "../DynamicTree/zvcdRecordingHeap.h"
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace zvcdStaticTree;

namespace
{
    // The tests search captured messages for these two ids, so they have to equal the ids the
    // class operators report with.
    constexpr zvUint32 ID_PLACEMENT_SIZE = 0x77bb90a1;
    constexpr zvUint32 ID_DEALLOCATION_SIZE = 0x6c787b7f;

    /// The shared recording heap with the checks these tests read.
    struct RecordingHeap : public zvcdTreeTest::RecordingHeap
    {
        /// Sizes of the frees, in order.
        std::vector<int> freedSizes() const
        {
            std::vector<int> sizes;
            for (const auto& e : m_rec.m_events)
                if (!e.m_isAlloc)
                    sizes.push_back(e.m_size);
            return sizes;
        }
        /// True when every free returns a block this heap handed out and nothing is left over.
        bool balancedAndOwnBlocksOnly() const
        {
            // A free has to match a block that is still live, so a double free or a foreign
            // pointer fails at once. Erasing on free lets the same address be handed out again
            // later. Sizes are not compared, and an empty record counts as balanced.
            std::vector<void*> live;
            for (const auto& e : m_rec.m_events)
            {
                if (e.m_isAlloc)
                {
                    live.push_back(e.m_ptr);
                    continue;
                }
                auto it = std::find(live.begin(), live.end(), e.m_ptr);
                if (it == live.end())
                    return false;
                live.erase(it);
            }
            return live.empty();
        }
    };

    // Keeps a log of object news and deletes only; the remaining overrides do nothing, and type
    // lookups answer that nothing was found.
    struct TagTracker : public zvMemoryTracker
    {
        void onNewReferencedObject(const char*, int, void*) override {}
        void onDeleteReferencedObject(void*) override {}
        void onNewObject(const char* type, int size, void* block) override { m_news.push_back({type, size, block}); }
        void onDeleteObject(void* block) override { m_deletes.push_back(block); }
        void onNewRaw(const char*, int, void*) override {}
        void onDeleteRaw(void*) override {}
        void addTypeDefinition(const TypeDefinition&) override {}
        void clearTypeDefinitions() override {}
        const TypeDefinition* findTypeDefinition(const char*) override { return nullptr; }
        int getTypeDefinitions(const TypeDefinition**) override { return 0; }

        struct New
        {
            std::string m_type;
            int m_size;
            void* m_block;
        };
        std::vector<New> m_news;
        std::vector<void*> m_deletes;
    };

    /// Larger than the class it allocates through: the class allocator must honour the asked size.
    struct OversizedStorage6 : public DefaultTreeStorage6
    {
        // Lifts sizeof above the 48 bytes of the base, so the inherited operators are asked for a
        // size other than their own.
        char m_extra[40];
    };

    // Calls the operators of T directly, without constructing an object, so only sizes and
    // addresses are at stake.
    template <typename T> void checkPlacementAndDeletion(const char* name)
    {
        SCOPED_TRACE(name);
        alignas(16) unsigned char place[sizeof(T) + 16];
        {
            // The capture keeps what it has seen, so the matching size must be tried before the
            // one that is 4 bytes too large. A mismatch is only reported; the address still comes
            // back.
            zvTest::MessageCapture cap;
            EXPECT_EQ(static_cast<void*>(place), T::operator new(sizeof(T), place));
            EXPECT_FALSE(cap.hasId(ID_PLACEMENT_SIZE));
            EXPECT_EQ(static_cast<void*>(place), T::operator new(sizeof(T) + 4, place));
            EXPECT_TRUE(cap.hasId(ID_PLACEMENT_SIZE));
        }
        // The array form just returns the address. Three objects would not fit into place, but
        // nothing is written there.
        EXPECT_EQ(static_cast<void*>(place), T::operator new[](3 * sizeof(T), place));
        // Declared after the placement calls, so the two events counted below are the heap new and
        // the sized delete.
        RecordingHeap heap;
        void* p = T::operator new(sizeof(T));
        ASSERT_NE(nullptr, p);
        {
            zvTest::MessageCapture cap;
            // Null takes precedence over the wrong size. This call has to precede the real delete,
            // whose message would stay in the capture.
            T::operator delete(nullptr, sizeof(T) + 8);
            EXPECT_FALSE(cap.hasId(ID_DEALLOCATION_SIZE)) << "null is ignored";
            T::operator delete(p, sizeof(T) + 8);
            EXPECT_TRUE(cap.hasId(ID_DEALLOCATION_SIZE));
        }
        ASSERT_EQ(2u, heap.m_rec.m_events.size());
        // For a 48-byte class the record reads 48 bytes out and 56 bytes back.
        EXPECT_EQ(int(sizeof(T)), heap.m_rec.m_events[0].m_size);
        EXPECT_EQ(int(sizeof(T)) + 8, heap.m_rec.m_events[1].m_size) << "frees the size deletion is given";
    }

    // A five-node tree as stored: 0 -> (1, 2), 2 -> (3, 4); leaves hold 10, 11, 12.
    struct StoredTree
    {
        StoredTree()
        {
            std::memset(m_nodes, 0, sizeof(m_nodes));
            // The first child directly follows its parent; the second lies at the parent's index
            // plus the offset. Node 0 gives 1 and 0 + 2 = 2, node 2 gives 3 and 2 + 2 = 4.
            m_nodes[0].setChildOffset(2);
            m_nodes[1].setLeafData(10);
            m_nodes[2].setChildOffset(2);
            m_nodes[3].setLeafData(11);
            m_nodes[4].setLeafData(12);
        }
        Codec3Axis6 m_nodes[5];
    };

    /// A static AABB tree as a loader leaves it: wrapper, storage and nodes
    /// in one caller buffer, the wrapper without a memory size of its own,
    /// the node array flagged as not owned and the virtual table not yet set.
    struct LoadedTree
    {
        // Storage and nodes are written into the buffer first, then a wrapper made on the stack is
        // copied in as raw bytes. At most 256 nodes of 6 bytes fit behind NODES_AT.
        LoadedTree(const Codec3Axis6* nodes, int numNodes, const zvAabb& domain)
        {
            std::memset(m_buffer, 0, sizeof(m_buffer));
            // The leading :: selects global placement new and so bypasses the class's own
            // size-checking operator.
            m_storage = ::new (m_buffer + STORAGE_AT) DefaultTreeStorage6();
            Codec3Axis6* stored = reinterpret_cast<Codec3Axis6*>(m_buffer + NODES_AT);
            std::memcpy(static_cast<void*>(stored), nodes, sizeof(Codec3Axis6) * size_t(numNodes));
            m_storage->m_nodes.setDataUserFree(stored, numNodes, numNodes);
            m_storage->m_domain = domain;
            zvcdStaticAabbTree tree;
            tree.m_memSizeAndRefCount = 0x00000001u;
            tree.m_treePtr = m_storage;
            std::memcpy(m_buffer, static_cast<const void*>(&tree), sizeof(tree));
            // Clears the first pointer-sized word, where the virtual table pointer sits, so a
            // virtual call works only after finishing has written it.
            std::memset(m_buffer, 0, sizeof(void*));
            // The copy in the buffer keeps the pointer. The stack wrapper gives it up, so its
            // destructor cannot act on storage that lies inside the buffer.
            tree.m_treePtr = nullptr;
        }
        zvcdStaticAabbTree* tree() { return reinterpret_cast<zvcdStaticAabbTree*>(m_buffer); }
        bool inBuffer(const void* p) const
        {
            return p >= static_cast<const void*>(m_buffer) && p < static_cast<const void*>(m_buffer + sizeof(m_buffer));
        }

        // The 24-byte wrapper ends before 32, and the 48-byte storage ends at 80, before the nodes
        // at 96. Both offsets are multiples of 16 to keep the buffer's alignment; recheck them if
        // either class grows.
        static constexpr size_t STORAGE_AT = 32;
        static constexpr size_t NODES_AT = 96;
        alignas(16) unsigned char m_buffer[NODES_AT + 6 * 256];
        DefaultTreeStorage6* m_storage;
    };

    struct AllLeaves : public zvcdAabbTreeQueries::AabbCollector
    {
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView&) override
        {
            m_leaves.push_back(leafData);
            // Returning true lets the query go on, so the list holds all hits in visiting order.
            return true;
        }
        std::vector<zvUint32> m_leaves;
    };
} // namespace

TEST(zvcdStaticTreeGlue, NullObjectsAreIgnored)
{
    const zvTypeInfo* infos[] = {&zvcdStaticTreeDynamicStorage6TypeInfo,
                                 &zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis4TypeInfo,
                                 &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5TypeInfo,
                                 &zvcdStaticTreeDefaultTreeStorage32TypeInfo,
                                 &zvcdStaticPvsTypeInfo,
                                 &zvcdAdfTypeInfo,
                                 &zvcdStaticMeshTreeBaseSectionTypeInfo,
                                 &zvcdStaticMeshTreeBaseTypeInfo,
                                 &zvcdStaticAabbTreeTypeInfo,
                                 &zvcdStaticTreeCodec3Axis6TypeInfo};
    zvTest::MessageCapture cap;
    RecordingHeap heap;
    for (const zvTypeInfo* t : infos)
    {
        // The finish function is optional, as plain codec records have none; the cleanup function
        // is called for each entry and must exist.
        if (t->m_finishLoadedObjectFunction)
            t->m_finishLoadedObjectFunction(nullptr, 1);
        t->m_cleanupLoadedObjectFunction(nullptr);
    }
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_TRUE(heap.m_rec.m_events.empty());
}

TEST(zvcdStaticTreeGlue, PlacementAndDeletionCheckTheClassSize)
{
    checkPlacementAndDeletion<DefaultTreeStorage4>("DefaultTreeStorage4");
    checkPlacementAndDeletion<DefaultTreeStorage5>("DefaultTreeStorage5");
    checkPlacementAndDeletion<DefaultTreeStorage6>("DefaultTreeStorage6");
    checkPlacementAndDeletion<DefaultTreeStorage32>("DefaultTreeStorage32");
    checkPlacementAndDeletion<DynamicStorage4>("DynamicStorage4");
    checkPlacementAndDeletion<DynamicStorage5>("DynamicStorage5");
    checkPlacementAndDeletion<DynamicStorage6>("DynamicStorage6");
    checkPlacementAndDeletion<DynamicStorage32>("DynamicStorage32");
    checkPlacementAndDeletion<zvcdStaticPvs>("zvcdStaticPvs");
    checkPlacementAndDeletion<zvcdAdf>("zvcdAdf");
    checkPlacementAndDeletion<zvcdStaticMeshTreeBase>("zvcdStaticMeshTreeBase");
}

TEST(zvcdStaticTreeGlue, DefaultTreeStorage6AllocationIsTrackedAndSizedAsAsked)
{
    TagTracker tracker;
    // Installed before the first new, so that the allocation below is logged.
    zvMemoryTracker::setInstance(&tracker);
    {
        RecordingHeap heap;
        DefaultTreeStorage6* s = new DefaultTreeStorage6();
        ASSERT_NE(nullptr, s);
        ASSERT_EQ(1u, tracker.m_news.size());
        EXPECT_EQ("zvcdStaticTree::DefaultTreeStorage6::getTypeIdentifier", tracker.m_news[0].m_type);
        EXPECT_EQ(48, tracker.m_news[0].m_size);
        delete s;
        EXPECT_EQ(std::vector<int>{48}, heap.freedSizes());
        ASSERT_EQ(1u, tracker.m_deletes.size());
        // Only the address value is compared; the object itself is already gone.
        EXPECT_EQ(static_cast<void*>(s), tracker.m_deletes[0]);
    }
    {
        // A derived object without its own declaration is reported, then gets a block of its own size.
        RecordingHeap heap;
        zvTest::MessageCapture cap;
        OversizedStorage6* big = new OversizedStorage6();
        ASSERT_NE(nullptr, big);
        EXPECT_TRUE(cap.contains("Incorrect allocation size"));
        // Writes past the first 48 bytes, which would overrun the block if it had been sized for
        // the base class.
        std::memset(big->m_extra, 0x5A, sizeof(big->m_extra));
        ASSERT_EQ(1u, heap.m_rec.m_events.size());
        EXPECT_EQ(int(sizeof(OversizedStorage6)), heap.m_rec.m_events[0].m_size);
        delete big;
        EXPECT_TRUE(cap.contains("Incorrect deallocation size"));
        // The delete expression passes the size of the static type, so the free matches the
        // allocation although both were reported.
        EXPECT_EQ(std::vector<int>{int(sizeof(OversizedStorage6))}, heap.freedSizes());
    }
    // The tracker is a local object, so its registration has to end before the function does.
    zvMemoryTracker::setInstance(nullptr);
}

TEST(zvcdStaticTreeGlue, CleanupAndDeletionFreeOwnedStorageOnly)
{
    RecordingHeap heap;
    {
        // Loaded: the array points into the file buffer and carries bit 31.
        Codec3Axis6 fileNodes[3] = {};
        alignas(16) unsigned char bytes[sizeof(DefaultTreeStorage6)];
        DefaultTreeStorage6* loaded = ::new (bytes) DefaultTreeStorage6();
        loaded->m_nodes.setDataUserFree(fileNodes, 3, 3);
        // Runs the cleanup of the class and then that of its base on one object. Neither may free
        // the array, which points to fileNodes on the stack.
        zvcdStaticTreeDefaultTreeStorage6_cleanup(loaded);
        zvcdStaticTreeDynamicStorage6_cleanup(loaded);
        EXPECT_TRUE(heap.m_rec.m_events.empty());
    }
    {
        // Owned: the node array goes back (6 bytes per node of capacity), the object stays.
        Tree<DynamicStorage4> tree;
        tree.m_nodes.reserveExactly(5);
        // A size below the capacity tells the two apart: freeing by size would give 2 * 4 = 8
        // bytes, freeing by capacity gives 5 * 4 = 20.
        tree.m_nodes.setSize(2);
        heap.m_rec.m_events.clear();
        zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4_cleanup(&tree);
        EXPECT_EQ(std::vector<int>{5 * 4}, heap.freedSizes());
        EXPECT_EQ(0, tree.m_nodes.getSize());
        // Zero capacity with bit 31 set means nothing is owned, so the tree's own destructor at
        // the end of the scope finds nothing to free a second time.
        EXPECT_EQ(int(0x80000000u), tree.m_nodes.getCapacityAndFlags());
    }
    {
        // Deleting destructor: node array, then the 48-byte block.
        heap.m_rec.m_events.clear();
        DefaultTreeStorage32* s = new DefaultTreeStorage32();
        s->m_nodes.reserveExactly(3);
        delete s;
        EXPECT_EQ((std::vector<int>{3 * 32, 48}), heap.freedSizes());
    }
    {
        // Release through an allocator handed in.
        zvTest::RecordingAllocator other;
        DynamicStorage5 s;
        s.m_nodes.reserveExactly(4);
        // Noted before the release, because the array's pointer is null afterwards.
        const void* data = s.m_nodes.begin();
        s.releaseNodes(other);
        ASSERT_EQ(1u, other.m_events.size());
        EXPECT_EQ(data, other.m_events[0].m_ptr);
        EXPECT_EQ(4 * 5, other.m_events[0].m_size);
        EXPECT_EQ(nullptr, s.m_nodes.begin());
    }
}

TEST(zvcdStaticTreeGlue, FinishingLeavesTheStorageToTheLoad)
{
    struct Case
    {
        int flag;
        zvUint32 word;
        bool expected;
    };
    // The flag alone decides ownership: 1 yields false, 0 yields true. The second case fills the
    // upper half of the word to show that it has no influence.
    const Case cases[] = {{1, 0x00000001u, false}, {1, 0xFFFF0001u, false}, {0, 0x00000001u, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.word);
        alignas(16) unsigned char bytes[sizeof(zvcdStaticAabbTree)];
        zvcdStaticAabbTree* t = ::new (bytes) zvcdStaticAabbTree();
        t->m_memSizeAndRefCount = c.word;
        std::memset(bytes, 0, sizeof(void*));
        zvcdStaticAabbTree_finishCtor(bytes, c.flag);
        EXPECT_EQ(c.expected, t->m_shouldDeleteTree);
        EXPECT_EQ(c.word, t->m_memSizeAndRefCount);
        EXPECT_EQ(0, t->getNumLeaves()) << "virtual table and data usable";
        // The object lives in a byte array, so no destructor runs by itself and cleanup is called
        // by hand.
        zvcdStaticAabbTree_cleanup(bytes);
    }
}

TEST(zvcdStaticTreeGlue, LoadedStaticAabbTreeIsFinishedQueriedAndCleanedUp)
{
    std::mt19937 rng(7);
    zvcdDynamicAabbTree dynamic;
    for (int i = 0; i < 40; ++i)
        dynamic.insert(zvcdTreeTest::randomBox(rng), zvUint32(i));
    zvcdStaticAabbTree built;
    ASSERT_TRUE(built.buildFromDynamicTree(dynamic).isSuccess());
    const int n = built.m_treePtr->getNumNodes();
    // A binary tree with 40 leaves has 39 inner nodes, hence 40 + 39 = 79.
    ASSERT_EQ(79, n);

    const zvAabb query = zvcdTreeTest::box(20, 20, 20, 70, 70, 70);
    AllLeaves expected;
    built.queryAabb(query, &expected);
    ASSERT_FALSE(expected.m_leaves.empty());

    // Created after both trees are built and destroyed before them, so their blocks do not show up
    // in this record.
    RecordingHeap heap;
    {
        LoadedTree loaded(built.m_treePtr->m_nodes.begin(), n, built.m_treePtr->m_domain);
        zvTest::MessageCapture cap;
        zvcdStaticAabbTree_finishCtor(loaded.m_buffer, 1);
        EXPECT_TRUE(cap.lines().empty());
        zvcdStaticAabbTree* t = loaded.tree();
        EXPECT_FALSE(t->m_shouldDeleteTree);
        EXPECT_EQ(40, t->getNumLeaves());
        AllLeaves got;
        t->queryAabb(query, &got);
        // The order must match too, as both trees walk the same node sequence.
        EXPECT_EQ(expected.m_leaves, got.m_leaves);
        zvVector4f closest;
        // Only the returned leaf is compared; closest is an output that both calls write to.
        EXPECT_EQ(built.getClosestPoint(zvVector4f(50, 50, 50, 0), zvSimdReal(1000.0f), nullptr, closest),
                  t->getClosestPoint(zvVector4f(50, 50, 50, 0), zvSimdReal(1000.0f), nullptr, closest));

        zvcdStaticAabbTree_cleanup(loaded.m_buffer);
        for (const auto& e : heap.m_rec.m_events)
            EXPECT_FALSE(loaded.inBuffer(e.m_ptr)) << "buffer memory freed";
        EXPECT_TRUE(heap.balancedAndOwnBlocksOnly()) << "nothing leaks";
        // The storage lies in the buffer owned by loaded, so it can still be read after the
        // wrapper's cleanup.
        EXPECT_EQ(n, loaded.m_storage->getNumNodes()) << "loaded storage left as loaded";
    }
}

TEST(zvcdStaticTreeGlue, CorruptLoadedTreesAreReportedAndLeftEmpty)
{
    const zvAabb domain = zvcdTreeTest::box(0, 0, 0, 10, 10, 10);
    struct Case
    {
        const char* what;
        void (*corrupt)(Codec3Axis6* nodes, int& numNodes);
    };
    // Each subtree must fill its index range exactly. With offset 0x200 the second child is node
    // 512 of 5. Cut to 4 nodes, node 2 still names node 4. An inner node 4 would need nodes 5 and
    // 6. An inner node 1 would claim nodes 2 and 3, which belong to the root's second subtree. A
    // leaf at node 2 strands nodes 3 and 4, and a sixth node is left over behind the last leaf.
    const Case cases[] = {
        {"intact", [](Codec3Axis6*, int&) {}},
        {"second child beyond the array", [](Codec3Axis6* nodes, int&) { nodes[0].setChildOffset(0x200); }},
        {"offset 0 loops on itself",
         [](Codec3Axis6* nodes, int&)
         {
             // Written straight to the fields: with offset 0 the second child of node 2 is node 2
             // again, and a walk would not end.
             nodes[2].m_hiData = 0x80;
             nodes[2].m_loData = 0;
         }},
        {"array cut short", [](Codec3Axis6*, int& numNodes) { numNodes = 4; }},
        {"last node internal", [](Codec3Axis6* nodes, int&) { nodes[4].setChildOffset(2); }},
        {"first subtree overlaps the second", [](Codec3Axis6* nodes, int&) { nodes[1].setChildOffset(2); }},
        {"leaf covering a range of three", [](Codec3Axis6* nodes, int&) { nodes[2].setLeafData(5); }},
        {"extra node behind the tree", [](Codec3Axis6*, int& numNodes) { numNodes = 6; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoredTree stored;
        Codec3Axis6 nodes[6];
        std::memcpy(static_cast<void*>(nodes), stored.m_nodes, sizeof(stored.m_nodes));
        // Gives the spare slot a valid leaf, so the case with six nodes fails on the count and not
        // on the node's content.
        nodes[5] = nodes[4];
        int numNodes = 5;
        c.corrupt(nodes, numNodes);
        // The expectation hangs on this label, so renaming the first case would turn it into a
        // corrupt one.
        const bool intact = std::strcmp(c.what, "intact") == 0;

        RecordingHeap heap;
        LoadedTree loaded(nodes, numNodes, domain);
        zvTest::MessageCapture cap;
        zvcdStaticAabbTree_finishCtor(loaded.m_buffer, 1);
        zvcdStaticAabbTree* t = loaded.tree();
        EXPECT_EQ(!intact, cap.hasId(zvcdStaticAabbTree::ID_CORRUPT_LOADED_TREE));
        AllLeaves got;
        t->queryAabb(domain, &got);
        if (intact)
        {
            EXPECT_EQ((std::vector<zvUint32>{10, 11, 12}), got.m_leaves);
        }
        else
        {
            EXPECT_EQ(0, t->getNumLeaves());
            EXPECT_TRUE(got.m_leaves.empty());
            EXPECT_TRUE(loaded.m_storage->m_domain.isEmpty());
            zvVector4f closest;
            // An emptied tree answers -1, meaning no leaf was found.
            EXPECT_EQ(-1, t->getClosestPoint(zvVector4f(5, 5, 5, 0), zvSimdReal(100.0f), nullptr, closest));
        }
        zvcdStaticAabbTree_cleanup(loaded.m_buffer);
        EXPECT_TRUE(heap.balancedAndOwnBlocksOnly()) << "no buffer memory freed, nothing leaked";
    }
}

TEST(zvcdStaticTreeGlue, BlockNamedByABrokenHeaderIsDroppedNotFreed)
{
    const zvAabb domain = zvcdTreeTest::box(0, 0, 0, 10, 10, 10);
    const StoredTree stored;
    struct Case
    {
        const char* what;
        int size;
        int capacityAndFlags;
    };
    // Ownership bit clear, but the header cannot say how large the block is.
    const Case cases[] = {{"more nodes than the capacity", 5, 3}, {"negative size", -2, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingHeap heap;
        LoadedTree loaded(stored.m_nodes, 5, domain);
        // Taken from the recording heap, so a free made by finish or cleanup would appear in
        // freedSizes().
        void* block = heap.m_rec.allocateBlock(int(sizeof(stored.m_nodes)));
        std::memcpy(block, static_cast<const void*>(stored.m_nodes), sizeof(stored.m_nodes));
        zvArray<Codec3Axis6>& nodes = loaded.m_storage->m_nodes;
        nodes.m_data = static_cast<Codec3Axis6*>(block);
        nodes.m_size = c.size;
        nodes.m_capacityAndFlags = c.capacityAndFlags;
        {
            zvTest::MessageCapture cap;
            zvcdStaticAabbTree_finishCtor(loaded.m_buffer, 1);
            EXPECT_TRUE(cap.hasId(zvcdStaticAabbTree::ID_CORRUPT_LOADED_TREE));
        }
        EXPECT_EQ(0, nodes.getSize());
        EXPECT_EQ(nullptr, nodes.begin());
        zvcdStaticAabbTree_cleanup(loaded.m_buffer);
        const bool freed = heap.freedSizes().size() != 0;
        EXPECT_FALSE(freed);
        // Finishing drops the pointer, so the test is the last owner and returns the block itself;
        // had it been freed already, this would free it twice.
        if (!freed)
        {
            heap.m_rec.freeBlock(block, int(sizeof(stored.m_nodes)));
        }
    }
}
