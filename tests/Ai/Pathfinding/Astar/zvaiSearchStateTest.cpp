/*
 * Drives the hash search state, the heap open set and the route extraction directly, without
 * running a search. The state tests carve nodes out of a raw buffer, then follow the order an
 * expansion uses: nextNode picks the node being expanded, setCurrentNeighbor picks its child, and
 * the cost and parent writes go to that child. Several tests run two or more forms of the same
 * operation side by side and compare node positions, costs and flags. The heap tests do the same
 * against a sorted reference and a plain binary heap. The route tests build a short chain of
 * parents and read it back from its end key.
 */
#include <Ai/Pathfinding/Astar/OpenSet/zvaiHeapOpenSet.h>
#include <Ai/Pathfinding/Astar/SearchState/zvaiHashSearchState.h>
#include <Ai/Pathfinding/Astar/SearchState/zvaiSearchStateUtils.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <random>
#include <vector>

namespace
{
    // Answers the same value for whatever key is asked. Tests change m_value between calls to see
    // whether a cost write takes up the new heuristic or keeps the stored one.
    struct ConstantHeuristic
    {
        zvReal m_value = 1.0f;
        zvReal getHeuristic(zvUint32) const { return m_value; }
    };

    // Owns 16-byte aligned memory for a state. It must outlive the state that was initialised with
    // it.
    struct StateBuffer
    {
        // Rounds up to whole blocks and adds one: 530 bytes give 545 / 16 + 1 = 35 blocks, or 560
        // bytes. A size of 0 still gives one block, so data() has something to point at.
        explicit StateBuffer(int bytes) : m_bytes(bytes), m_words(size_t(bytes + 15) / 16 + 1) {}
        void* data() { return m_words.data(); }
        // The size asked for, not the rounded one, so that capacities computed from it come out
        // exact.
        int m_bytes;
        struct alignas(16) Block
        {
            unsigned char b[16];
        };
        std::vector<Block> m_words;
    };
} // namespace

TEST(zvaiHashSearchStateTest, CapacityFollowsTheBufferSizeWithinItsBounds)
{
    struct Case
    {
        int bytes;
        int capacity;
    };
    // The first 512 bytes hold no nodes and each node costs 18 more: 529 leaves 17 bytes and no
    // node, 530 leaves exactly one. 590336 is 512 + 18 * 32768, the upper bound, and 1000000 bytes
    // stay at that bound.
    for (const Case c :
         {Case{0, 0}, Case{512, 0}, Case{529, 0}, Case{530, 1}, Case{590336, 32768}, Case{1000000, 32768}})
    {
        StateBuffer buffer(c.bytes);
        zvaiHashSearchState state;
        state.init(c.bytes ? buffer.data() : nullptr, c.bytes);
        EXPECT_EQ(c.capacity, state.getNodeCapacity()) << c.bytes;
        // The node pointer follows the size, not the capacity: at 529 bytes the capacity is 0 but
        // the pointer is not null.
        EXPECT_EQ(c.bytes <= 512, state.getNodes() == nullptr) << c.bytes;
    }
    EXPECT_EQ(0, zvaiHashSearchState::bucketOf(0));
    // As an unsigned value -79 is 0xFFFFFFB1, so key 1 gives the low byte 0xB1. The mask keeps
    // eight bits of the product, hence only the low byte of a key picks its bucket.
    EXPECT_EQ(int((1u * zvUint32(-79)) & 0xFF), zvaiHashSearchState::bucketOf(1));
    EXPECT_EQ(0xB1, zvaiHashSearchState::bucketOf(1));
    EXPECT_EQ(int((0xFF800000u * zvUint32(-79)) & 0xFF), zvaiHashSearchState::bucketOf(0xFF800000u));
}

TEST(zvaiHashSearchStateTest, LookupsCreateAndFindNodesAndAbsentKeysGiveTheDummy)
{
    StateBuffer buffer(512 + 18 * 300);
    zvaiHashSearchState state;
    state.init(buffer.data(), buffer.m_bytes);
    ASSERT_EQ(300, state.getNodeCapacity());

    const zvaiSearchStateNode* dummy = state.getNode(42);
    ASSERT_NE(nullptr, dummy);
    EXPECT_EQ(0x7F7FFFEEu, std::bit_cast<zvUint32>(dummy->m_gCost));
    EXPECT_EQ(0, dummy->m_flags);

    // Keys that share buckets must stay apart along their chains.
    for (zvUint32 k = 0; k < 300; ++k)
        ASSERT_NE(nullptr, state.getOrCreateNode(k * 256 + 7));
    // All 300 keys have the low byte 7 and land in bucket 7 * 0xB1 & 0xFF = 215, one single chain.
    // The state is now exactly full.
    EXPECT_EQ(300, state.getNumNodes());
    for (zvUint32 k = 0; k < 300; ++k)
    {
        EXPECT_EQ(k * 256 + 7, state.getNode(k * 256 + 7)->m_index);
        // Asking to create a key that exists must find it first, so this works on a full state and
        // adds no node.
        EXPECT_EQ(state.getNode(k * 256 + 7), state.getOrCreateNode(k * 256 + 7));
    }
    EXPECT_EQ(300, state.getNumNodes());
}

TEST(zvaiHashSearchStateTest, AFullStateAnswersNoNodeAndWritesNothing)
{
    StateBuffer buffer(530 + 64);
    zvaiHashSearchState state;
    // The state is told of 530 bytes only, room for one node, while the buffer goes on for 64 more
    // that the test watches.
    state.init(buffer.data(), 530);
    ASSERT_NE(nullptr, state.getOrCreateNode(5));
    // The bytes after the one-node budget must stay as they were.
    unsigned char* tail = static_cast<unsigned char*>(buffer.data()) + 530;
    // Filled after key 5 was created, so a changed byte can only come from the refused calls
    // below.
    std::fill(tail, tail + 64, 0xAB);
    zvTest::MessageCapture capture;
    EXPECT_EQ(nullptr, state.getOrCreateNode(6));
    EXPECT_TRUE(capture.contains("m_nodeSize < m_nodeCapacity"));
    // Both calls need a node for a key the state does not hold, so with no room left they answer
    // false.
    EXPECT_FALSE(state.nextNode(7));
    EXPECT_FALSE(state.markGoal(8));
    EXPECT_EQ(1, state.getNumNodes());
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(0xAB, tail[i]);

    // No node array at all: every creation fails the same way.
    zvaiHashSearchState empty;
    // This state takes over the same memory, so the first one is not used from here on.
    empty.init(buffer.data(), 512);
    EXPECT_EQ(nullptr, empty.getOrCreateNode(1));
    EXPECT_EQ(0, empty.getNode(1)->m_flags);
}

TEST(zvaiHashSearchStateTest, OwnerBucketsAndLookupThenCreateChangeNoLookupEvenWhenKeysShareABucket)
{
    // Keys j << 12 all share one of 4096 buckets, k * 256 + 7 one of the buffer's 256.
    std::vector<zvUint32> keys;
    // In the 256-bucket state these keys all fall into bucket 0, since their low byte is 0, and
    // the second family into bucket 215.
    for (zvUint32 j = 0; j < 40; ++j)
        keys.push_back(j << 12);
    for (zvUint32 k = 0; k < 40; ++k)
        keys.push_back(k * 256 + 7);
    // A fixed seed keeps the order the same in each run. The 400 draws from 80 keys repeat many of
    // them, so both finding and creating are exercised.
    std::mt19937 rng(194);
    std::vector<zvUint32> order;
    for (int i = 0; i < 400; ++i)
        order.push_back(keys[rng() % keys.size()]);

    // The three states have equal room, 60 nodes, so they must refuse the same keys.
    StateBuffer plainBuffer(512 + 18 * 60);
    StateBuffer bitsBuffer(512 + 18 * 60);
    zvaiHashSearchState plain;
    plain.init(plainBuffer.data(), plainBuffer.m_bytes);
    zvaiHashSearchState withBits;
    withBits.init(bitsBuffer.data(), bitsBuffer.m_bytes);
    // Heads left dirty by an earlier search: binding them empties them.
    std::vector<zvInt16> heads(4096, zvInt16(3));
    withBits.useBuckets(heads.data(), int(heads.size()));
    // The search's form: a lookup that leaves the bucket, then the neighbour created there.
    StateBuffer slotBuffer(512 + 18 * 60);
    zvaiHashSearchState withSlot;
    withSlot.init(slotBuffer.data(), slotBuffer.m_bytes);
    std::vector<zvInt16> slotHeads(4096, zvInt16(3));
    withSlot.useBuckets(slotHeads.data(), int(slotHeads.size()));

    // 60 nodes for 80 keys: the state fills up, and keys refused then stay absent.
    zvTest::MessageCapture capture;
    for (zvUint32 key : order)
    {
        const zvaiSearchStateNode* a = plain.getOrCreateNode(key);
        const zvaiSearchStateNode* b = withBits.getOrCreateNode(key);
        int bucket = -1;
        zvaiSearchStateNode* known = withSlot.findExisting(key, bucket);
        // getNode answers the dummy for an absent key, and the dummy's index is none of these
        // keys, so comparing m_index tells whether the key is present.
        ASSERT_EQ(known != nullptr, withSlot.getNode(key)->m_index == key) << key;
        // The bucket belongs to this key and this state, and is used before another node is
        // created.
        const bool reached = withSlot.setCurrentNeighbor(key, known, bucket);
        const zvaiSearchStateNode* c = withSlot.getCurrentNodeState();
        ASSERT_EQ(a == nullptr, b == nullptr) << key;
        ASSERT_EQ(a == nullptr, !reached) << key;
        if (a)
        {
            // The nodes live in different buffers, so their positions in the node arrays are
            // compared, not the pointers. Equal positions mean the nodes were created in the same
            // order.
            EXPECT_EQ(a - plain.getNodes(), b - withBits.getNodes()) << key;
            EXPECT_EQ(a - plain.getNodes(), c - withSlot.getNodes()) << key;
            EXPECT_EQ(key, b->m_index);
        }
    }
    EXPECT_EQ(60, withBits.getNumNodes());
    EXPECT_EQ(plain.getNumNodes(), withBits.getNumNodes());
    EXPECT_EQ(plain.getNumNodes(), withSlot.getNumNodes());
    for (zvUint32 key : keys)
    {
        // Covers refused keys too: for those, each state must answer with its dummy's index.
        EXPECT_EQ(plain.getNode(key)->m_index, withBits.getNode(key)->m_index) << key;
        EXPECT_EQ(plain.getNode(key)->m_index, withSlot.getNode(key)->m_index) << key;
    }
}

TEST(zvaiHashSearchStateTest, AChildWrittenInOneStepIsTheNodeTheStepByStepFormWrites)
{
    // Twelve nodes: the start, its child, then ten of the sixteen keys; the last six are refused.
    // Keys k << 8 share one of the 256 buckets, so chains hold several nodes.
    StateBuffer stepsBuffer(512 + 18 * 12);
    StateBuffer oneBuffer(512 + 18 * 12);
    zvaiHashSearchState steps;
    zvaiHashSearchState one;
    steps.init(stepsBuffer.data(), stepsBuffer.m_bytes);
    one.init(oneBuffer.data(), oneBuffer.m_bytes);
    const ConstantHeuristic start{50.0f};
    // Both states get the same start: key 1 with heuristic 50, then key 2 as its child with 60,
    // which is no fall, so key 1 is still the best node. Key 2 is then the node being expanded,
    // the parent of the children below.
    for (zvaiHashSearchState* s : {&steps, &one})
    {
        ASSERT_TRUE(s->setStartNode(start, 1, 0.0f));
        ASSERT_TRUE(s->nextNode(1));
        ASSERT_TRUE(s->setCurrentNeighbor(2));
        s->setGCostWithHeuristic(2, 1.0f, 60.0f);
        s->setParent(2, 1);
        ASSERT_TRUE(s->nextNode(2));
    }
    // Heuristic values that fall, rise and tie, so the best node moves only on a strict fall.
    const zvReal hs[] = {40.0f, 45.0f, 40.0f, 10.0f, 10.0f, 30.0f, 5.0f, 70.0f,
                         5.0f,  2.0f,  1.0f,  0.5f,  3.0f,  0.0f,  9.0f, 0.25f};
    for (zvUint32 k = 0; k < 16; ++k)
    {
        // Odd k give k << 8, which share bucket 0, and even k give the small odd numbers 3 to 17.
        // None of them meets the keys 1 and 2 already present.
        const zvUint32 key = (k % 2 ? k << 8 : k + 3);
        const zvReal g = 1.5f + zvReal(k);
        int stepsBucket = -1;
        zvaiSearchStateNode* known = steps.findExisting(key, stepsBucket);
        ASSERT_EQ(nullptr, known);
        // From k = 10 on both forms run out of nodes; the capture is in place for what they
        // report.
        zvTest::MessageCapture capture;
        const bool made = steps.setCurrentNeighbor(key, known, stepsBucket);
        if (made)
        {
            steps.setGCostWithHeuristic(key, g, hs[k]);
            steps.setParent(key, 2);
        }
        int oneBucket = -1;
        ASSERT_EQ(nullptr, one.findExisting(key, oneBucket));
        ASSERT_EQ(stepsBucket, oneBucket);
        // Takes no parent argument: the parent is the node last given to nextNode, key 2, which
        // the other form names in setParent.
        const zvaiSearchStateNode* child = one.createChild(key, oneBucket, g, hs[k]);
        ASSERT_EQ(made, child != nullptr) << k;
        // After a refusal the current neighbour must be the same in both forms, or a later write
        // could land on a stale child.
        EXPECT_EQ(steps.getCurrentNodeState() == nullptr, one.getCurrentNodeState() == nullptr) << k;
        EXPECT_EQ(steps.getNumNodes(), one.getNumNodes()) << k;
        EXPECT_EQ(steps.getBestNodeKey(), one.getBestNodeKey()) << k;
        EXPECT_EQ(steps.getBestHeuristicValue(), one.getBestHeuristicValue()) << k;
    }
    EXPECT_EQ(12, one.getNumNodes());
    // The best value falls to 40 at k = 0, 10 at k = 3, 5 at k = 6 and 2 at k = 9; the ties at k =
    // 2, 4 and 8 leave it alone. The lower values from k = 10 on belong to refused keys and must
    // not count.
    EXPECT_EQ(zvUint32(9 << 8), one.getBestNodeKey());
    for (zvUint32 k = 0; k < 16; ++k)
    {
        const zvUint32 key = (k % 2 ? k << 8 : k + 3);
        const zvaiSearchStateNode* a = steps.getNode(key);
        const zvaiSearchStateNode* b = one.getNode(key);
        EXPECT_EQ(a->m_index, b->m_index) << k;
        if (k >= 10)
        {
            // This is the index the dummy carries.
            EXPECT_EQ(0xFFFFFFFFu, b->m_index) << k;
            continue;
        }
        EXPECT_EQ(std::bit_cast<zvUint32>(a->m_gCost), std::bit_cast<zvUint32>(b->m_gCost)) << k;
        EXPECT_EQ(std::bit_cast<zvUint32>(a->m_heuristicValue), std::bit_cast<zvUint32>(b->m_heuristicValue)) << k;
        EXPECT_EQ(a->m_parentIndex, b->m_parentIndex) << k;
        EXPECT_EQ(a->m_flags, b->m_flags) << k;
        EXPECT_EQ(a - steps.getNodes(), b - one.getNodes()) << k;
    }
}

TEST(zvaiHashSearchStateTest, ExpansionStepsKeepCostsParentsBestNodeAndFlags)
{
    StateBuffer buffer(512 + 18 * 16);
    zvaiHashSearchState state;
    state.init(buffer.data(), buffer.m_bytes);
    ConstantHeuristic h{5.0f};
    // The start node is created open and, being the only one, is also the best node.
    EXPECT_TRUE(state.setStartNode(h, 100, 0.0f));
    EXPECT_EQ(100u, state.getBestNodeKey());
    EXPECT_EQ(zvaiSearchStateNode::NODE_OPEN | zvaiSearchStateNode::NODE_START, state.getNode(100)->m_flags);

    ASSERT_TRUE(state.nextNode(100));
    EXPECT_EQ(0.0f, state.getGCost(100));
    ASSERT_TRUE(state.setCurrentNeighbor(200));
    h.m_value = 2.0f;
    // Key 200 is new, so the heuristic is asked and stored. Its 2 is below the start's 5, which
    // moves the best node.
    state.setGCost(h, 200, 3.0f);
    state.setParent(200, 100);
    state.openNode(200);
    state.closeNode(100);
    EXPECT_EQ(200u, state.getBestNodeKey());
    EXPECT_EQ(2.0f, state.getBestHeuristicValue());
    // The parent is stored as a position in the node array, not as a key. The start was created
    // first, so it sits at 0.
    EXPECT_EQ(0, state.getNode(200)->m_parentIndex);
    // The weight is applied when the f cost is read: 3 + 2 * 2 = 7. The stored heuristic stays 2,
    // as checked further down.
    state.setHeuristicWeight(2.0f);
    EXPECT_EQ(3.0f + 2.0f * 2.0f, state.getFCost(200));
    EXPECT_EQ(zvaiSearchStateNode::NODE_CLOSED | zvaiSearchStateNode::NODE_START, state.getNode(100)->m_flags);

    // A closed node given a lower g cost is opened again; its heuristic stays.
    ASSERT_TRUE(state.nextNode(200));
    state.closeNode(200);
    ASSERT_TRUE(state.setCurrentNeighbor(200));
    // A value that would show up at once if the second cost write asked the heuristic again.
    h.m_value = 99.0f;
    state.setGCost(h, 200, 1.0f);
    state.openNode(200);
    // Compared as a whole, so the closed flag must be gone and not merely joined by the open one.
    EXPECT_EQ(zvaiSearchStateNode::NODE_OPEN, state.getNode(200)->m_flags);
    EXPECT_EQ(2.0f, state.getNode(200)->m_heuristicValue);
    EXPECT_EQ(1.0f, state.getNode(200)->m_gCost);

    // The last nextNode was for key 200, so reading the cost of key 100 does not match the cached
    // node and is reported.
    zvTest::MessageCapture capture;
    EXPECT_EQ(0.0f, state.getGCost(100));
    EXPECT_TRUE(capture.contains("Mismatch in cached nodes. Did you forget to implement the nextNode interface?"));
    EXPECT_TRUE(state.isAboveCostLimit(ZV_REAL_MAX * 1.5f));
    // The limit itself is still allowed: 10.0 is not above it, 10.5 is.
    state.setMaxPathLength(10.0f);
    EXPECT_TRUE(state.isAboveCostLimit(10.5f));
    EXPECT_FALSE(state.isAboveCostLimit(10.0f));
}

TEST(zvaiHeapOpenSetTest, TiesStayBelowTheirParentAndDescendLeft)
{
    zvaiHeapOpenSet::IndexCostPair storage[8];
    zvaiHeapOpenSet heap;
    // The size is given in bytes; eight pairs of 8 bytes give a capacity of 8.
    heap.bind(storage, sizeof(storage));
    EXPECT_EQ(8, heap.getCapacity());
    EXPECT_TRUE(heap.isEmpty());
    heap.insert(1, 1.0f);
    heap.insert(2, 1.0f);
    heap.insert(3, 1.0f);
    EXPECT_EQ(1u, heap.getPair(0).m_index);
    // The last pair moves up, meets an equal left child and stops there.
    EXPECT_EQ(1u, heap.popMinimum());
    // Equal costs do not leave in insertion order. Popping key 1 moves the last pair, key 3, to
    // the root; its only child, key 2, costs the same, so key 3 stays on top.
    EXPECT_EQ(3u, heap.popMinimum());
    EXPECT_EQ(2u, heap.popMinimum());
    EXPECT_TRUE(heap.isEmpty());

    for (zvUint32 k = 0; k < 8; ++k)
        heap.insert(k, 4.0f);
    EXPECT_TRUE(heap.isFull());
}

TEST(zvaiHeapOpenSetTest, APushOnAFullHeapAndAPopOfAnEmptyOneAreReportedAndChangeNothing)
{
    zvaiHeapOpenSet::IndexCostPair storage[2];
    zvaiHeapOpenSet heap;
    heap.bind(storage, sizeof(storage));
    {
        zvTest::MessageCapture capture;
        // The index returned by an empty heap, so it cannot serve as a real key.
        EXPECT_EQ(0xFFFFFFFFu, heap.popMinimum());
        EXPECT_EQ(1, capture.countId(0x1D6A5E24));
        EXPECT_TRUE(heap.isEmpty());
    }
    // Indexed by key, each entry holding that pair's heap position. Key 2 is cheaper and rises to
    // the root, so where[2] becomes 0 and where[1] becomes 1.
    zvUint16 where[4] = {};
    heap.insertTracked(1, 2.0f, where);
    heap.insertTracked(2, 1.0f, where);
    {
        zvTest::MessageCapture capture;
        heap.insertTracked(3, 0.5f, where);
        heap.insert(3, 0.5f);
        // The tracked and the plain insert each report once under the same id.
        EXPECT_EQ(2, capture.countId(0x1D6A5E23));
        EXPECT_EQ(2, heap.getSize());
        EXPECT_EQ(2u, heap.getPair(0).m_index);
        EXPECT_EQ(0u, where[3]);
    }
    // Opened after the refused pushes, so it counts only what the two valid pops report.
    zvTest::MessageCapture capture;
    EXPECT_EQ(2u, heap.popMinimumTracked(where));
    EXPECT_EQ(1u, heap.popMinimumTracked(where));
    EXPECT_EQ(0, capture.countId(0x1D6A5E23) + capture.countId(0x1D6A5E24));
}

TEST(zvaiHashSearchStateTest, WritesForAKeyOtherThanTheCurrentOneAreReportedAndChangeNothing)
{
    StateBuffer buffer(4096);
    zvaiHashSearchState state;
    state.init(buffer.data(), 4096);
    const ConstantHeuristic heuristic;
    ASSERT_TRUE(state.setStartNode(heuristic, 1, 0.0f));
    ASSERT_TRUE(state.nextNode(1));
    ASSERT_TRUE(state.setCurrentNeighbor(2));
    state.setGCostWithHeuristic(2, 3.0f, 4.0f);
    state.setParent(2, 1);
    // A copy, not a reference: it must keep the old values if one of the calls below writes to the
    // node.
    const zvaiSearchStateNode before = *state.getNode(2);
    {
        zvTest::MessageCapture capture;
        // Key 3 is not the current neighbour, nor the node being expanded.
        state.setGCostWithHeuristic(3, 1.0f, 1.0f);
        state.setGCost(heuristic, 3, 1.0f);
        state.setParent(3, 1);
        state.closeNode(3);
        // Both cost writes report under one id, hence two; setParent and closeNode account for one
        // report each under their own.
        EXPECT_EQ(2, capture.countId(0x32B1C404));
        EXPECT_EQ(1, capture.countId(0x32B1C407));
        EXPECT_EQ(1, capture.countId(0x32B1C409));
    }
    const zvaiSearchStateNode& after = *state.getNode(2);
    EXPECT_EQ(before.m_gCost, after.m_gCost);
    EXPECT_EQ(before.m_heuristicValue, after.m_heuristicValue);
    EXPECT_EQ(before.m_parentIndex, after.m_parentIndex);
    EXPECT_EQ(before.m_flags, after.m_flags);
    EXPECT_EQ(2, state.getNumNodes());
    // closeNode(3) must not close key 1, the node being expanded, in place of the key it was
    // given.
    EXPECT_TRUE(state.getNode(1)->hasFlag(zvaiSearchStateNode::NODE_OPEN));

    // The same calls for the current keys say nothing and take effect.
    zvTest::MessageCapture capture;
    state.setGCostWithHeuristic(2, 2.0f, 9.0f);
    state.setParent(2, 1);
    // Costs and parents are checked against the current neighbour, key 2, but closing against the
    // node being expanded, key 1.
    state.closeNode(1);
    EXPECT_EQ(0, capture.countId(0x32B1C404) + capture.countId(0x32B1C407) + capture.countId(0x32B1C409));
    EXPECT_EQ(2.0f, state.getNode(2)->m_gCost);
    EXPECT_TRUE(state.getNode(1)->hasFlag(zvaiSearchStateNode::NODE_CLOSED));
}

TEST(zvaiHeapOpenSetTest, AdjustValueOnlyLowersAndIgnoresAbsentKeys)
{
    zvaiHeapOpenSet::IndexCostPair storage[4];
    zvaiHeapOpenSet heap;
    heap.bind(storage, sizeof(storage));
    heap.insert(1, 1.0f);
    heap.insert(2, 2.0f);
    heap.insert(3, 3.0f);
    // Lowering from 3.0 to 0.5 lifts key 3 past both other pairs to the root.
    heap.adjustValue(3, 0.5f);
    EXPECT_EQ(3u, heap.getPair(0).m_index);
    {
        zvTest::MessageCapture capture;
        // Raising a cost from 2.0 to 9.0 breaks the rule that adjustValue only lowers, and is
        // reported. Key 77 below is not in the heap, which raises another report.
        heap.adjustValue(2, 9.0f);
        EXPECT_TRUE(capture.contains("adjustedPair.m_cost.m_floatCost >= updatedCost"));
        heap.adjustValue(77, 0.0f);
        EXPECT_TRUE(capture.contains("false"));
    }
    EXPECT_TRUE(heap.isOk());
    EXPECT_EQ(3u, heap.popMinimum());
    EXPECT_EQ(1u, heap.popMinimum());
    EXPECT_EQ(2u, heap.popMinimum());
}

TEST(zvaiHeapOpenSetTest, SeededOperationsMatchAReferenceQueue)
{
    // Every pop must take a cheapest pair; tie order is checked on its own above.
    std::mt19937 rng(1234);
    std::vector<zvaiHeapOpenSet::IndexCostPair> storage(512);
    zvaiHeapOpenSet heap;
    heap.bind(storage.data(), int(storage.size() * 8));
    // The multimap gives the cheapest cost at its front, and costOf finds the cost of a key. Both
    // must change together with the heap.
    std::multimap<zvReal, zvUint32> reference;
    std::map<zvUint32, zvReal> costOf;
    zvUint32 nextKey = 0;
    for (int step = 0; step < 20000; ++step)
    {
        // Inserts get two of the four draws, so the heap tends to grow. A draw that does not fit,
        // such as an insert into a full heap, does nothing in that step.
        const int op = int(rng() % 4);
        if (op <= 1 && !heap.isFull())
        {
            // Multiples of 0.25 from 0 to 15.75 are exact as floats and repeat often, which gives
            // many ties.
            const zvReal c = zvReal(rng() % 64) * 0.25f;
            heap.insert(nextKey, c);
            reference.emplace(c, nextKey);
            costOf[nextKey++] = c;
        }
        else if (op == 2 && !heap.isEmpty())
        {
            const zvReal expected = reference.begin()->first;
            const zvUint32 key = heap.popMinimum();
            // Checks the cost of the popped key, not the key, since any of several equally cheap
            // pairs may come out.
            ASSERT_EQ(expected, costOf.at(key));
            // Searches among the pairs of that cost for the very key that was popped; erasing the
            // front could drop another tied key.
            for (auto it = reference.lower_bound(expected); it != reference.end(); ++it)
                if (it->second == key)
                {
                    reference.erase(it);
                    break;
                }
            costOf.erase(key);
        }
        else if (op == 3 && !costOf.empty())
        {
            auto it = costOf.begin();
            std::advance(it, rng() % costOf.size());
            // Costs are never negative, so halving cannot raise one, and a cost of 0 stays 0.
            const zvReal lowered = it->second * 0.5f;
            for (auto r = reference.lower_bound(it->second); r != reference.end(); ++r)
                if (r->second == it->first)
                {
                    reference.erase(r);
                    break;
                }
            // A multimap key cannot be changed in place, so the pair is erased and added again.
            // it->second keeps the old cost until the end because the search above needs it.
            reference.emplace(lowered, it->first);
            heap.adjustValue(it->first, lowered);
            it->second = lowered;
        }
        ASSERT_EQ(int(reference.size()), heap.getSize());
    }
    EXPECT_TRUE(heap.isOk());
}

namespace
{
    /// The textbook binary heap: a pop sifts the last pair down from the root while a cheaper child is
    /// found (ties keep the left child and stop the sift), an insert or a lowering sifts up past dearer
    /// parents only. The open set must place every pair where this one does.
    struct TextbookHeap
    {
        using Pair = zvaiHeapOpenSet::IndexCostPair;
        std::vector<Pair> m_pairs;

        // Moves a hole toward the root: each dearer parent drops into it, and the pair is written
        // once at the end. The pair is passed by value because its old slot may be overwritten on
        // the way.
        void up(size_t pos, Pair pair)
        {
            // The parent of position 4 is (4 - 1) / 2 = 1. The strict comparison leaves the pair
            // below a parent of equal cost.
            while (pos > 0 && m_pairs[(pos - 1) / 2].m_cost > pair.m_cost)
            {
                m_pairs[pos] = m_pairs[(pos - 1) / 2];
                pos = (pos - 1) / 2;
            }
            m_pairs[pos] = pair;
        }
        void insert(zvUint32 index, zvReal cost)
        {
            m_pairs.push_back({index, cost});
            up(m_pairs.size() - 1, {index, cost});
        }
        // The heap must not be empty, since the root is read at once.
        zvUint32 pop()
        {
            const zvUint32 result = m_pairs[0].m_index;
            const Pair last = m_pairs.back();
            m_pairs.pop_back();
            const size_t n = m_pairs.size();
            // With the only pair gone there is no slot left, so the write at the end would fall
            // outside the vector.
            if (n == 0)
                return result;
            size_t pos = 0;
            for (size_t child = 1; child < n; child = 2 * pos + 1)
            {
                // The right child wins only when strictly cheaper, and only if it exists.
                if (child + 1 < n && m_pairs[child + 1].m_cost < m_pairs[child].m_cost)
                    ++child;
                if (!(m_pairs[child].m_cost < last.m_cost))
                    break;
                m_pairs[pos] = m_pairs[child];
                pos = child;
            }
            m_pairs[pos] = last;
            return result;
        }
        // Finds the pair by scanning, and the cost must not be higher than before because pairs
        // only move up here. Going on after the match does no harm: the pair moves toward the
        // front and keys are unique.
        void lower(zvUint32 index, zvReal cost)
        {
            for (size_t i = 0; i < m_pairs.size(); ++i)
                if (m_pairs[i].m_index == index)
                    up(i, {index, cost});
        }
    };
} // namespace

TEST(zvaiHeapOpenSetTest, KeyAndTrackedHeapsPlaceEveryPairAsTheTextbookHeapTiesIncluded)
{
    // Few distinct costs, so that most pops and lowerings meet ties: the tracked heap must place
    // every pair where the key heap does, and its positions must name where each pair sits.
    std::mt19937 rng(194);
    std::vector<zvaiHeapOpenSet::IndexCostPair> keyStorage(256);
    std::vector<zvaiHeapOpenSet::IndexCostPair> trackedStorage(256);
    // At most one key is handed out per step, so 20000 entries cover each key up to 19999.
    std::vector<zvUint16> where(20000, zvUint16(0xFFFF));
    zvaiHeapOpenSet keyed;
    keyed.bind(keyStorage.data(), int(keyStorage.size() * 8));
    zvaiHeapOpenSet tracked;
    tracked.bind(trackedStorage.data(), int(trackedStorage.size() * 8));
    zvaiHeapOpenSet scanned; // tracked form without positions
    std::vector<zvaiHeapOpenSet::IndexCostPair> scannedStorage(256);
    scanned.bind(scannedStorage.data(), int(scannedStorage.size() * 8));
    TextbookHeap textbook;
    std::map<zvUint32, zvReal> costOf;
    zvUint32 nextKey = 0;
    for (int step = 0; step < 20000; ++step)
    {
        const int op = int(rng() % 4);
        if (op <= 1 && !keyed.isFull())
        {
            // Only the costs 0 to 5 occur.
            const zvReal c = zvReal(rng() % 6);
            textbook.insert(nextKey, c);
            keyed.insert(nextKey, c);
            tracked.insertTracked(nextKey, c, where.data());
            scanned.insertTracked(nextKey, c, nullptr);
            costOf[nextKey++] = c;
        }
        else if (op == 2 && !keyed.isEmpty())
        {
            const zvUint32 key = keyed.popMinimum();
            ASSERT_EQ(textbook.pop(), key) << step;
            ASSERT_EQ(key, tracked.popMinimumTracked(where.data())) << step;
            ASSERT_EQ(key, scanned.popMinimumTracked(nullptr)) << step;
            costOf.erase(key);
        }
        else if (op == 3 && !costOf.empty())
        {
            auto it = costOf.begin();
            std::advance(it, rng() % costOf.size());
            // Integer halving keeps the costs in the same small set: 5 becomes 2, 3 becomes 1, 1
            // becomes 0, and 0 stays.
            const zvReal lowered = zvReal(int(it->second) / 2);
            textbook.lower(it->first, lowered);
            keyed.adjustValue(it->first, lowered);
            tracked.adjustValueTracked(it->first, lowered, where.data());
            scanned.adjustValueTracked(it->first, lowered, nullptr);
            it->second = lowered;
        }
        ASSERT_EQ(keyed.getSize(), tracked.getSize());
        ASSERT_EQ(int(textbook.m_pairs.size()), keyed.getSize());
        // Compares the whole layout after each step, not just the pops, so a pair in the wrong
        // place shows at the step that put it there.
        for (int i = 0; i < keyed.getSize(); ++i)
        {
            ASSERT_EQ(textbook.m_pairs[size_t(i)].m_index, keyed.getPair(i).m_index) << step;
            ASSERT_EQ(keyed.getPair(i).m_index, tracked.getPair(i).m_index) << step;
            ASSERT_EQ(keyed.getPair(i).m_index, scanned.getPair(i).m_index) << step;
            // Holds for pairs now in the heap; entries of keys already popped are not looked at.
            ASSERT_EQ(i, int(where[tracked.getPair(i).m_index])) << step;
        }
    }
    EXPECT_TRUE(tracked.isOk());
}

namespace
{
    // start -> e1 -> e2 -> e3 -> goal, built by expansion steps.
    constexpr zvUint32 START = 0xFF800000u, E1 = 11, E2 = 12, E3 = 13, GOAL = 0xFF400000u;

    // Each round follows the order the state demands: nextNode for the parent, setCurrentNeighbor
    // for the child, the writes to the child, then closing the parent. The g cost is the step
    // number, so it grows along the chain.
    void buildChain(zvaiHashSearchState& state, bool withGoal)
    {
        ConstantHeuristic h{1.0f};
        state.setStartNode(h, START, 0.0f);
        const zvUint32 chain[] = {START, E1, E2, E3, GOAL};
        const int n = withGoal ? 5 : 4;
        // Marking the goal creates its node right after the start, ahead of E1 to E3. Node order
        // then differs from route order, and only the parent links give the route.
        if (withGoal)
            state.markGoal(GOAL);
        for (int i = 1; i < n; ++i)
        {
            state.nextNode(chain[i - 1]);
            state.setCurrentNeighbor(chain[i]);
            state.setGCost(h, chain[i], zvReal(i));
            state.setParent(chain[i], chain[i - 1]);
            state.closeNode(chain[i - 1]);
        }
    }
} // namespace

TEST(zvaiSearchStateUtilsTest, GetPathWritesTheRouteFromTheStart)
{
    // path is what the array must hold afterwards, also when result is false because maxKeys cut
    // the route short.
    struct Case
    {
        bool withGoal;
        zvUint32 end;
        bool leaveOut;
        int maxKeys;
        bool result;
        std::vector<zvUint32> path;
    };
    // A cut route keeps its first keys: a limit of 2 on E1, E2, E3 leaves E1, E2. In the two rows
    // without a goal the end key E3 itself is not part of the result, whatever leaveOut says.
    const Case cases[] = {
        {true, GOAL, true, 0x7FFFFFFF, true, {E1, E2, E3}},
        {true, GOAL, false, 0x7FFFFFFF, true, {START, E1, E2, E3, GOAL}},
        {true, GOAL, true, 2, false, {E1, E2}},
        {true, GOAL, false, 2, false, {START, E1}},
        {false, E3, true, 0x7FFFFFFF, true, {E1, E2}},
        {false, E3, false, 0x7FFFFFFF, true, {START, E1, E2}},
        {true, START, false, 1, true, {START}},
        {true, START, false, 0, false, {}},
        {true, START, false, -1, false, {}},
        // An end key that names no node (best node -1) leaves the array empty.
        {true, 0xFFFFFFFFu, true, 10, false, {}},
        {true, 999, true, 10, false, {}},
    };
    for (const Case& c : cases)
    {
        // Room for eight nodes, while the longest chain needs five.
        StateBuffer buffer(512 + 18 * 8);
        zvaiHashSearchState state;
        state.init(buffer.data(), buffer.m_bytes);
        buildChain(state, c.withGoal);
        zvArray<zvUint32> out;
        EXPECT_EQ(c.result, zvaiSearchStateUtils::getPath(state, c.end, c.leaveOut, out, c.maxKeys)) << c.end;
        EXPECT_EQ(c.path, std::vector<zvUint32>(out.begin(), out.end())) << c.end << " " << c.maxKeys;

        // A previous route in the array never shows through.
        zvArray<zvUint32> reused;
        // Two old keys, so that rows expecting an empty path show whether the array is really
        // cleared.
        reused.pushBack(77);
        reused.pushBack(78);
        EXPECT_EQ(c.result, zvaiSearchStateUtils::getPath(state, c.end, c.leaveOut, reused, c.maxKeys)) << c.end;
        EXPECT_EQ(c.path, std::vector<zvUint32>(reused.begin(), reused.end())) << c.end << " " << c.maxKeys;

        // The array's growth refused: no key is written past it, and the route is not reported whole.
        zvTest::MessageCapture capture;
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = 0;
        // Declared after the other arrays, so it ends before they are destroyed, and the array
        // below is created while the refusing heap is in force.
        zvTest::ScopedHeap scope(refusing);
        zvArray<zvUint32> refused;
        const bool result = zvaiSearchStateUtils::getPath(state, c.end, c.leaveOut, refused, c.maxKeys);
        // True is expected only for a row that succeeds with an empty path. No row does, so each
        // one must answer false here.
        EXPECT_EQ(c.path.empty() && c.result, result) << c.end << " " << c.maxKeys;
        EXPECT_EQ(0, refused.getSize()) << c.end << " " << c.maxKeys;
    }

    // End = start with pseudo nodes left out: true, the array untouched.
    StateBuffer buffer(512 + 18 * 8);
    zvaiHashSearchState state;
    state.init(buffer.data(), buffer.m_bytes);
    buildChain(state, true);
    zvArray<zvUint32> out;
    out.pushBack(77);
    // Success with nothing to write keeps the old key, unlike the failing rows above, which empty
    // the array.
    EXPECT_TRUE(zvaiSearchStateUtils::getPath(state, START, true, out, 5));
    ASSERT_EQ(1, out.getSize());
    EXPECT_EQ(77u, out[0]);
}
