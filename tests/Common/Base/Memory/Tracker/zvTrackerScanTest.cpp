/*
 * Checks the whole way from live objects to a reference graph. newNode reports an object to the
 * tracker, a zvTrackerSnapshot gathers the tracker's records and the allocations behind them, and
 * zvTrackerSnapshotUtil turns that into a zvTrackerScanSnapshot of typed blocks and the references
 * between them. The main test builds a random graph, notes the edges it expects and compares; the
 * others cover a missing tracker, type names that yield no class, and block arithmetic with
 * made-up addresses. The fixture owns the tracker and the nodes, and TearDown frees the nodes
 * while the tracker still exists.
 */
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerScanCalculator.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerSnapshot.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerSnapshotUtil.h>

#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>
#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeParser.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
    typedef zvMemoryTracker::TypeDefinition TypeDef;
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;
    typedef zvTrackerScanSnapshot::Block Block;

    // One member for each way to hold a pointer that the scan must handle: array storage, owned
    // text, a plain pointer, both map tables, and a char pointer that must give no reference.
    struct ScanNode
    {
        zvArray<ScanNode*> m_children;
        zvStringPtr m_name;
        ScanNode* m_next = ZV_NULL;
        zvPointerMap<ScanNode*, ScanNode*> m_map;
        zvStringMap<ScanNode*> m_byName;
        char* m_interior = ZV_NULL;
    };

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    const Member s_nodeMembers[] = {
        {offsetof(ScanNode, m_children), 16, "zvArray<ScanNode*, zvContainerHeapAllocator>", "m_children", 0},
        {offsetof(ScanNode, m_name), 8, "zvStringPtr", "m_name", 0},
        {offsetof(ScanNode, m_next), 8, "ScanNode*", "m_next", 0},
        {offsetof(ScanNode, m_map), 16, "zvPointerMap<ScanNode*, ScanNode*>", "m_map", 0},
        {offsetof(ScanNode, m_byName), 16, "zvStringMap<ScanNode*, zvContainerHeapAllocator>", "m_byName", 0},
        {offsetof(ScanNode, m_interior), 8, "char*", "m_interior", 0},
    };
#pragma GCC diagnostic pop
    const ClassDef s_nodeDef = {{"ScanNode", "zvBaseTests", sizeof(ScanNode), alignof(ScanNode), TypeDef::TYPE_CLASS},
                                s_nodeMembers,
                                ZV_NULL,
                                ZV_COUNT_OF(s_nodeMembers),
                                false,
                                0};
    zvMemoryTracker::zvTypeRegistrationNode s_nodeRegistration = {&s_nodeDef, ZV_NULL};

    const char* const s_keys[] = {"alpha", "beta", "gamma"};

    /// A default tracker installed for the test, and the node type registered.
    class ScanTest : public ::testing::Test
    {
    protected:
        ScanTest() : m_tracker(new zvDefaultMemoryTracker(zvMallocAllocator::s_defaultMallocAllocator))
        {
            // Runs for each test with the same static node, so registerType has to accept a node
            // that is already linked.
            zvMemoryTracker::registerType(s_nodeRegistration);
            zvMemoryTracker::setInstance(m_tracker);
        }
        ~ScanTest() override
        {
            zvMemoryTracker::setInstance(ZV_NULL);
            delete m_tracker;
        }

        // Allocates from the router's heap and reports the object by hand, so both the allocation
        // and the class record exist for the scan to match. It reports to m_tracker directly,
        // which works even when no tracker is installed.
        ScanNode* newNode(const char* typeName)
        {
            void* mem = zvMemoryRouter::getInstance().heap().allocateBlock(int(sizeof(ScanNode)));
            ScanNode* n = new (mem) ScanNode();
            m_tracker->onNewObject(typeName, int(sizeof(ScanNode)), n);
            m_nodes.push_back(n);
            return n;
        }

        void TearDown() override
        {
            for (ScanNode* n : m_nodes)
            {
                m_tracker->onDeleteObject(n);
                n->m_children.clearAndDeallocate();
                n->m_map.clearAndDeallocate();
                n->~ScanNode();
                zvMemoryRouter::getInstance().heap().freeBlock(n, int(sizeof(ScanNode)));
            }
        }

        zvDefaultMemoryTracker* m_tracker;
        std::vector<ScanNode*> m_nodes;
    };

    const void* firstWord(const void* p)
    {
        // Copies out the table address that a string map keeps in its first word, without needing
        // access to the member.
        const void* w;
        std::memcpy(&w, p, sizeof(w));
        return w;
    }
} // namespace

// Random object graphs: the scan must give back exactly the references the
// test built, through array storage, owned strings and both map kinds.
TEST_F(ScanTest, ReferenceGraphMatchesTheBuiltGraph)
{
    // A fixed seed, so a failure repeats with the same graph.
    std::mt19937 rng(0x5CA7);
    for (int i = 0; i < 40; ++i)
        newNode(i % 2 ? "!ScanNode" : "ScanNode::getTypeIdentifier");

    // A multiset, because a node can hold the same child twice and each slot is a reference of its
    // own.
    typedef std::multiset<std::pair<const void*, const void*>> Edges;
    Edges expected;
    std::set<const void*> ours;
    for (ScanNode* n : m_nodes)
        ours.insert(n);
    for (ScanNode* n : m_nodes)
    {
        const int numChildren = int(rng() % 4);
        for (int k = 0; k < numChildren; ++k)
            n->m_children.pushBack(m_nodes[rng() % m_nodes.size()]);
        if (n->m_children.getCapacity() > 0)
        {
            // Children are reached in two steps, node to storage and storage to child; the array
            // gives the node itself no direct edge to them.
            expected.insert({n, n->m_children.begin()});
            ours.insert(n->m_children.begin());
            for (ScanNode* c : n->m_children)
                expected.insert({n->m_children.begin(), c});
        }
        if (rng() % 2)
        {
            n->m_name.set("owned name");
            expected.insert({n, n->m_name.cString()});
            ours.insert(n->m_name.cString());
        }
        if (rng() % 2)
        {
            n->m_next = m_nodes[rng() % m_nodes.size()];
            expected.insert({n, n->m_next});
        }
        if (rng() % 2)
        {
            ScanNode* k = m_nodes[rng() % m_nodes.size()];
            ScanNode* v = m_nodes[rng() % m_nodes.size()];
            n->m_map.insert(k, v);
            expected.insert({n, n->m_map.m_elem});
            ours.insert(n->m_map.m_elem);
            expected.insert({n->m_map.m_elem, k});
            expected.insert({n->m_map.m_elem, v});
        }
        // A string map has a table from its construction on.
        if (rng() % 2)
        {
            ScanNode* v = m_nodes[rng() % m_nodes.size()];
            n->m_byName.insert(s_keys[rng() % 3], v);
            expected.insert({firstWord(&n->m_byName), v});
        }
        // Outside the if, since the table is there even when nothing was inserted, and after the
        // insert, so that the address is the final one.
        expected.insert({n, firstWord(&n->m_byName)});
        ours.insert(firstWord(&n->m_byName));
        // An interior pointer references nothing.
        n->m_interior = reinterpret_cast<char*>(m_nodes[rng() % m_nodes.size()]) + 8;
    }

    zvTrackerSnapshot snapshot;
    ASSERT_TRUE(snapshot.init().isSuccess());
    EXPECT_TRUE(snapshot.checkConsistency().isSuccess());
    const zvTrackerSnapshot::ClassAlloc* rec = snapshot.findClassAlloc(reinterpret_cast<char*>(m_nodes[3]) + 5);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->m_ptr, m_nodes[3]);
    const zvTrackerSnapshot::Allocation* alloc = snapshot.findAllocation(*rec);
    ASSERT_NE(alloc, nullptr);
    EXPECT_EQ(alloc->m_start, m_nodes[3]);
    EXPECT_EQ(alloc->m_size, int(sizeof(ScanNode)));
    zvTrackerSnapshot::ClassAlloc straddling = *rec;
    // One byte longer than its allocation, the record no longer fits inside, so nothing is found.
    straddling.m_size += 1;
    EXPECT_EQ(snapshot.findAllocation(straddling), nullptr);

    zvTrackerScanSnapshot* scan = zvTrackerSnapshotUtil::createSnapshot(snapshot, ZV_NULL);
    ASSERT_NE(scan, nullptr);
    Edges actual;
    for (const Block* b : scan->getBlocks())
    {
        if (!ours.count(b->m_start))
            continue;
        Block* const* refs = scan->getBlockReferences(b);
        for (int k = 0; k < b->m_numReferences; ++k)
            actual.insert({b->m_start, refs[k]->m_start});
    }
    EXPECT_EQ(actual, expected);

    zvArray<const Block*> nodes;
    scan->findBlocksOfType("ScanNode", nodes);
    EXPECT_EQ(nodes.getSize(), int(m_nodes.size()));
    nodes.clearAndDeallocate();

    const Block* b0 = scan->getBlock(m_nodes[0]);
    ASSERT_NE(b0, nullptr);
    EXPECT_EQ(scan->findBlock(m_nodes[0]), b0);
    EXPECT_EQ(scan->findBlock(reinterpret_cast<char*>(m_nodes[0]) + 16), b0);
    for (ScanNode* n : m_nodes)
    {
        // Only m_next makes a direct node-to-node edge, so nodes held just as children or map
        // entries must give a negative index.
        const bool referenced = expected.count({m_nodes[0], n}) > 0;
        EXPECT_EQ(scan->findReferenceIndex(b0, scan->getBlock(n)) >= 0, referenced);
    }
    scan->removeReference();

    // The scan leaves the built-in definitions in place for the next one.
    EXPECT_EQ(m_tracker->getTypeDefinitions(ZV_NULL), 26);
    // Registered types are known to the scan, yet are not left in the tracker afterwards.
    EXPECT_EQ(m_tracker->findTypeDefinition("ScanNode"), nullptr);
}

TEST_F(ScanTest, InitNeedsADefaultTracker)
{
    zvMemoryTracker::setInstance(ZV_NULL);
    zvTrackerSnapshot snapshot;
    EXPECT_TRUE(snapshot.init().isFailure());
    EXPECT_EQ(snapshot.getClassAllocs().getSize(), 0);
    // Without a tracker the result is an empty scan, not null, and it still has to be released.
    zvTrackerScanSnapshot* scan = zvTrackerSnapshotUtil::createSnapshot();
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->getBlocks().getSize(), 0);
    scan->removeReference();

    // An explicit tracker is taken as it is.
    newNode("!ScanNode");
    EXPECT_TRUE(snapshot.init(ZV_NULL, m_tracker).isSuccess());
    EXPECT_GE(snapshot.getClassAllocs().getSize(), 1);
    EXPECT_NE(snapshot.getMemSysStatistics(), nullptr);
}

TEST_F(ScanTest, TypeNamesWithoutClassPartGetNoType)
{
    zvTest::MessageCapture cap;
    zvTrackerSnapshot snapshot;
    const std::string longName = std::string(200, 'x') + "::getTypeIdentifier";
    zvTrackerSnapshot::ClassAlloc rec = {"noScopeAtAll", 8, &rec, 0};
    snapshot.addClassAlloc(rec);
    char other[8];
    // One local is refilled for the second record, which relies on addClassAlloc having copied the
    // first. Its name does have a class part, but one of 200 characters, too long to be taken.
    rec.m_typeName = longName.c_str();
    rec.m_ptr = other;
    snapshot.addClassAlloc(rec);
    snapshot.sortClassAllocs();
    zvTrackerScanSnapshot* scan = zvTrackerSnapshotUtil::createSnapshot(snapshot, ZV_NULL);
    ASSERT_EQ(scan->getBlocks().getSize(), 2);
    EXPECT_EQ(scan->getBlocks()[0]->m_type, nullptr);
    EXPECT_EQ(scan->getBlocks()[1]->m_type, nullptr);
    EXPECT_EQ(cap.countId(0x0AFDD104), 2);
    scan->removeReference();
}

TEST(zvTrackerScanSnapshot, TotalSizeAndTexts)
{
    zvTrackerScanSnapshot* scan = new zvTrackerScanSnapshot();
    const char* base = reinterpret_cast<const char*>(0x10000);
    struct Row
    {
        int start0, size0, start1, size1, total;
    };
    // Blocks with the same start count once at the larger size, 64. A block that starts inside the
    // one before adds nothing, so 0 to 64 with 32 to 96 stays at 64. A block that starts right at
    // the end adds in full: 64 + 16 = 80.
    const Row rows[] = {{0, 16, 0, 64, 64}, {0, 64, 32, 64, 64}, {0, 64, 64, 16, 80}};
    for (const Row& r : rows)
    {
        // The addresses are made up, so calcTotalSize must work from starts and sizes alone.
        Block a = {ZV_NULL, base + r.start0, r.size0, -1, 0, 0};
        Block b = {ZV_NULL, base + r.start1, r.size1, -1, 0, 0};
        const Block* blocks[] = {&a, &b};
        EXPECT_EQ(zvTrackerScanSnapshot::calcTotalSize(blocks, 2), r.total);
    }
    EXPECT_EQ(zvTrackerScanSnapshot::calcTotalSize(ZV_NULL, 0), 0);

    // Added in descending order so that sortBlocks has work to do; the total is taken after
    // sorting.
    scan->addBlock(ZV_NULL, base + 64, 16);
    scan->addBlock(ZV_NULL, base, 64);
    scan->sortBlocks();
    EXPECT_EQ(scan->calcTotalSize(), 80);
    EXPECT_EQ(scan->getBlocks()[0]->m_start, base);

    zvTest::MessageCapture cap;
    scan->setText(base, "first");
    // A text stays as first set; a second one for the same address is dropped with a message.
    scan->setText(base, "second");
    EXPECT_TRUE(cap.hasId(0x424AA234));
    EXPECT_STREQ(scan->getText(base), "first");
    EXPECT_EQ(scan->getText(base + 1), nullptr);
    EXPECT_EQ(scan->getStatistics(), nullptr);
    scan->removeReference();
}
