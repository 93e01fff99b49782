/*
 * Tests the snapshot, a list of allocations with the providers they came from, the router wiring
 * and a tree of call stacks. Most tests fill snapshots by hand with made-up addresses, then copy,
 * swap, sort, dump or compare them. The comparison is also checked on random data against the
 * standard set difference. The last test takes a snapshot from the running memory system and looks
 * for a block it has just allocated.
 */
#include <Common/Base/Memory/System/Util/zvMemorySnapshot.h>

#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>

namespace
{
    typedef zvMemorySnapshot::Allocation Allocation;

    // Turns a number into a pointer for use as a start address; nothing lies behind it, so it must
    // not be read.
    const void* addr(zvUlong a)
    {
        return reinterpret_cast<const void*>(a);
    }

    // Copies the characters with an explicit length, so no terminator is needed, and frees the
    // array. The caller's array is empty afterwards.
    std::string text(zvArray<char>& out)
    {
        std::string s(out.begin(), size_t(out.getSize()));
        out.clearAndDeallocate();
        return s;
    }

    // Holds the four values by which the random test tells allocations apart. The trace id is left
    // out, and the tuple supplies the ordering that std::set needs.
    typedef std::tuple<zvUlong, int, int, int> Key;
    Key key(const Allocation& a)
    {
        return Key(zvUlong(a.m_start), a.m_size, a.m_sourceId, a.m_status);
    }
} // namespace

TEST(zvMemorySnapshot, ProvidersAndCopy)
{
    zvMemorySnapshot s;
    // A parent of -1 means none, so the parent list stays empty.
    const int root = s.addProvider("root", -1);
    const int child = s.addProvider("a provider name of forty characters long", root);
    // No provider with index 7 exists here; the index is stored as given, without a check.
    s.addParentProvider(child, 7);
    EXPECT_STREQ(s.getProviders()[child].m_name, "a provider name of forty charac");
    // Names are cut to 31 characters; the one passed in has 40.
    EXPECT_EQ(std::string(s.getProviders()[child].m_name).size(), 31u);
    EXPECT_EQ(s.getProviders()[root].m_parentIndices.getSize(), 0);
    ASSERT_EQ(s.getProviders()[child].m_parentIndices.getSize(), 2);
    EXPECT_EQ(s.getProviders()[child].m_parentIndices[1], 7);

    s.setRouterWiring(1, 2, 3, 4, 5);
    const int i = s.addItem(root, zvMemorySnapshot::STATUS_USED, addr(0x1000), 64);
    const zvUlong frames[] = {0x401000, 0x402000};
    // Gives the item a trace id that refers to the call tree. A copy must therefore carry both, or
    // the id would refer to nothing.
    s.setCallStack(i, frames, 2);

    const zvMemorySnapshot copy(s);
    EXPECT_EQ(copy.getProviders().getSize(), 2);
    EXPECT_STREQ(copy.getProviders()[child].m_name, s.getProviders()[child].m_name);
    EXPECT_EQ(copy.getProviders()[child].m_parentIndices.getSize(), 2);
    EXPECT_EQ(copy.getRouterWiring()[zvMemorySnapshot::ROUTER_SOLVER], 5);
    ASSERT_EQ(copy.getAllocations().getSize(), 1);
    EXPECT_EQ(copy.getAllocations()[0].m_traceId, s.getAllocations()[0].m_traceId);
    EXPECT_FALSE(copy.getCallTree().isEmpty());

    zvMemorySnapshot taken;
    // Swapping with an empty snapshot moves everything out, so the source ends with no providers
    // and an empty call tree.
    taken.swap(s);
    EXPECT_EQ(taken.getProviders().getSize(), 2);
    EXPECT_EQ(s.getProviders().getSize(), 0);
    EXPECT_TRUE(s.getCallTree().isEmpty());
}

TEST(zvMemorySnapshot, SortPutsTheLargerFirst)
{
    zvMemorySnapshot s;
    s.addItem(0, zvMemorySnapshot::STATUS_USED, addr(0x2000), 16);
    s.addItem(0, zvMemorySnapshot::STATUS_USED, addr(0x1000), 16);
    s.addItem(0, zvMemorySnapshot::STATUS_OVERHEAD, addr(0x1000), 64);
    EXPECT_FALSE(s.isSorted());
    // Orders by start address, and puts the larger size first where starts are equal: 0x1000 with
    // 64, 0x1000 with 16, then 0x2000.
    s.sort();
    EXPECT_TRUE(s.isSorted());
    EXPECT_EQ(s.getAllocations()[0].m_size, 64);
    EXPECT_EQ(s.getAllocations()[1].m_size, 16);
    EXPECT_EQ(s.getAllocations()[2].m_start, addr(0x2000));
}

TEST(zvMemorySnapshot, DumpAllocation)
{
    zvMemorySnapshot s;
    s.addItem(3, zvMemorySnapshot::STATUS_UNUSED, addr(0x1000), 48);
    zvArray<char> out;
    {
        zvOstream os(out);
        s.dumpAllocation(s.getAllocations()[0], os);
    }
    const std::string dump = text(out);
    EXPECT_NE(dump.find("Alloc: 0x1000 Size: 48\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find(" Provider: 3\n"), std::string::npos);
    EXPECT_NE(dump.find(" Status: unused\n"), std::string::npos);
    // The expected ending is 15 characters long, newline included. A shorter dump would make the
    // subtraction wrap and substr throw.
    EXPECT_EQ(dump.substr(dump.size() - 15), "No stack trace\n");
}

TEST(zvMemorySnapshot, AllocationDiff)
{
    zvMemorySnapshot a;
    zvMemorySnapshot b;
    for (zvMemorySnapshot* s : {&a, &b})
    {
        // Added in rising address order, so these snapshots are already in the order that sort
        // would give.
        s->addItem(0, zvMemorySnapshot::STATUS_USED, addr(0x1000), 16);
        s->addItem(0, zvMemorySnapshot::STATUS_USED, addr(0x2000), 16);
    }
    zvArray<Allocation> onlyA;
    zvArray<Allocation> onlyB;
    zvMemorySnapshot::allocationDiff(a, b, onlyA, onlyB);
    EXPECT_EQ(onlyA.getSize(), 0);
    EXPECT_EQ(onlyB.getSize(), 0);

    zvMemorySnapshot c;
    c.addItem(0, zvMemorySnapshot::STATUS_USED, addr(0x1000), 16);
    // Same start and size as in the first snapshot but another status. The pair does not match, so
    // each side reports its own version.
    c.addItem(0, zvMemorySnapshot::STATUS_UNUSED, addr(0x2000), 16);
    zvMemorySnapshot::allocationDiff(a, c, onlyA, onlyB);
    ASSERT_EQ(onlyA.getSize(), 1);
    ASSERT_EQ(onlyB.getSize(), 1);
    EXPECT_EQ(onlyA[0].m_status, zvMemorySnapshot::STATUS_USED);
    EXPECT_EQ(onlyB[0].m_status, zvMemorySnapshot::STATUS_UNUSED);

    // Against a set difference, on snapshots whose starts are distinct.
    std::mt19937 rng(0xD1FF);
    for (int iter = 0; iter < 50; ++iter)
    {
        zvMemorySnapshot x;
        zvMemorySnapshot y;
        std::set<Key> xs;
        std::set<Key> ys;
        for (int i = 0; i < 60; ++i)
        {
            // Starts are 0x100 apart and sizes reach at most 48, so the blocks neither share a
            // start nor overlap.
            const zvUlong start = 0x10000 + zvUlong(i) * 0x100;
            // The two low bits choose the side: 0 adds to neither snapshot, 1 to the first, 2 to
            // the second and 3 to both.
            const int pick = int(rng() % 4);
            const int size = 16 * (1 + int(rng() % 2));
            const zvMemorySnapshot::StatusBits status = zvMemorySnapshot::StatusBits(rng() % 3);
            // addItem returns the index of the new entry, so the key is built from what was
            // stored, not from the arguments.
            if (pick & 1)
                xs.insert(key(x.getAllocations()[x.addItem(0, status, addr(start), size)]));
            if (pick & 2)
            {
                // About one time in three the second snapshot gets 16 bytes more, for example 32
                // instead of 16. With a pick of 3 the same start then has to appear in both
                // results.
                const int other = rng() % 3 == 0 ? size + 16 : size;
                ys.insert(key(y.getAllocations()[y.addItem(0, status, addr(start), other)]));
            }
        }
        x.sort();
        y.sort();
        // The result arrays are reused from round to round without being cleared here; the size
        // check below would fail if old entries remained.
        zvMemorySnapshot::allocationDiff(x, y, onlyA, onlyB);
        std::set<Key> expectA;
        std::set<Key> expectB;
        std::set_difference(xs.begin(), xs.end(), ys.begin(), ys.end(), std::inserter(expectA, expectA.end()));
        std::set_difference(ys.begin(), ys.end(), xs.begin(), xs.end(), std::inserter(expectB, expectB.end()));
        // Results are compared as sets, so the order in which the differences come out does not
        // matter.
        std::set<Key> gotA;
        std::set<Key> gotB;
        for (const Allocation& al : onlyA)
            gotA.insert(key(al));
        for (const Allocation& al : onlyB)
            gotB.insert(key(al));
        EXPECT_EQ(gotA, expectA);
        EXPECT_EQ(gotB, expectB);
        // Sets merge equal entries, so the raw length is needed to notice a difference reported
        // twice.
        EXPECT_EQ(size_t(onlyA.getSize()), expectA.size());
    }
    onlyA.clearAndDeallocate();
    onlyB.clearAndDeallocate();
}

TEST(zvMemorySnapshot, DefaultMemorySystemListsLiveBlocksWithStacks)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    void* block = heap.allocateBlock(40);
    zvMemorySnapshot s;
    ASSERT_TRUE(zvTest::memorySystem().getMemorySnapshot(s).isSuccess());
    s.sort();
    ASSERT_GE(s.getProviders().getSize(), 6);
    // The wiring holds provider indices, so the heap is found through it and not by assuming a
    // fixed position.
    const int heapIndex = s.getRouterWiring()[zvMemorySnapshot::ROUTER_HEAP];
    EXPECT_STREQ(s.getProviders()[heapIndex].m_name, "heap");
    const int stackIndex = s.getRouterWiring()[zvMemorySnapshot::ROUTER_STACK];
    // The stack provider has exactly one parent, the heap, which records where its memory comes
    // from.
    ASSERT_EQ(s.getProviders()[stackIndex].m_parentIndices.getSize(), 1);
    EXPECT_EQ(s.getProviders()[stackIndex].m_parentIndices[0], heapIndex);

    const Allocation* found = nullptr;
    // The process has other live blocks too, so the list is searched for this address.
    for (const Allocation& a : s.getAllocations())
        if (a.m_start == block)
            found = &a;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_size, 40);
    EXPECT_EQ(found->m_sourceId, heapIndex);
    EXPECT_EQ(found->m_status, zvMemorySnapshot::STATUS_USED);
    // A trace id of 0 or more means a call stack was recorded; it is checked before being used to
    // look up the stack's size.
    EXPECT_GE(found->m_traceId, 0);
    EXPECT_GT(s.getCallTree().getCallStackSize(found->m_traceId), 0);
    heap.freeBlock(block, 40);
}
