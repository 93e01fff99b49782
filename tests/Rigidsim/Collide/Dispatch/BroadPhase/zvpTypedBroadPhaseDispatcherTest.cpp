/*
 * Tests the two steps that broadphase pairs go through: removeDuplicates() cancels added against
 * removed pairs in place, and the dispatcher then hands the remaining ones to listeners chosen by
 * the types of both handles. The cancelling tests cover short lists, long lists with a table, a
 * table whose memory is refused, and long lists shared among threads, and they compare order and
 * direction as well as content. The dispatch tests record what reaches a listener and capture the
 * messages raised for pairs that cannot be delivered.
 */
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/BroadPhase/zvpThreadsParallelFor.h>
#include <Rigidsim/Collide/Filter/zvpCollidableCollidableFilter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Stores copies of the pairs in call order. The copies still point at the caller's handles,
    // which must outlive any look through them.
    struct RecordingListener : public zvpBroadPhaseListener
    {
        void addCollisionPair(zvpTypedBroadPhaseHandlePair& p) override { added.push_back(p); }
        void removeCollisionPair(zvpTypedBroadPhaseHandlePair& p) override { removed.push_back(p); }
        std::vector<zvpTypedBroadPhaseHandlePair> added, removed;
    };

    /// Refuses one collidable.
    struct RefuseFilter : public zvpCollidableCollidableFilter
    {
        bool isCollisionEnabled(const zvpCollidable& a, const zvpCollidable& b) const override
        {
            // Compares addresses, so the collidable is refused on either side of a pair. While
            // refused is null nothing is refused, as no reference has a null address.
            return &a != refused && &b != refused;
        }
        const zvpCollidable* refused = ZV_NULL;
    };

    typedef zvArray<zvpBroadPhaseHandlePair> Pairs;

    // Pairs made by p() point into h, so this object has to outlive the lists and stay where it
    // is. Valid indices are 0 to 79.
    struct Handles
    {
        // Distinct addresses are all removeDuplicates needs.
        zvpTypedBroadPhaseHandle h[80] = {
#define ZV_H1 zvpTypedBroadPhaseHandle(1)
#define ZV_H10 ZV_H1, ZV_H1, ZV_H1, ZV_H1, ZV_H1, ZV_H1, ZV_H1, ZV_H1, ZV_H1, ZV_H1
            ZV_H10, ZV_H10, ZV_H10, ZV_H10, ZV_H10,
            ZV_H10, ZV_H10, ZV_H10
#undef ZV_H10
#undef ZV_H1
        };
        // Keeps the order given: p(0, 1) and p(1, 0) hold the same handles but are stored
        // differently, which the tests use to make reversed pairs.
        zvpBroadPhaseHandlePair p(int a, int b)
        {
            return zvpBroadPhaseHandlePair(&h[a], &h[b]);
        }
    };

    // Turns a list into plain pointer pairs that gtest can compare, so that equality covers order
    // and the direction of each pair.
    std::vector<std::pair<const void*, const void*>> asVector(const Pairs& pairs)
    {
        std::vector<std::pair<const void*, const void*>> v;
        for (const zvpBroadPhaseHandlePair& p : pairs)
        {
            v.push_back({p.m_a, p.m_b});
        }
        return v;
    }

    /// Lists long enough for the large method: (0, k) added for k = 1 to 64 and (5, 0) once more, every
    /// other one of them removed (reversed), and (70, 71), never added, removed.
    void largeLists(Handles& hs, Pairs& added, Pairs& removed)
    {
        for (int i = 0; i < 64; i++)
        {
            added.pushBack(hs.p(0, 1 + i));
        }
        added.pushBack(hs.p(5, 0)); // repeat of (0, 5)
        // Takes i = 0, 2, ... 62, so (0, 1), (0, 3), ... (0, 63) are removed, each written
        // reversed. i = 4 removes (0, 5), the pair that was added twice. The lists end up with 65
        // and 33 entries.
        for (int i = 0; i < 64; i += 2)
        {
            removed.pushBack(hs.p(1 + i, 0));
        }
        removed.pushBack(hs.p(70, 71)); // never added
    }
} // namespace

TEST(zvpTypedBroadPhaseDispatcher, ReversedPairCancels)
{
    Handles hs;
    Pairs added, removed;
    added.pushBack(hs.p(0, 1));
    added.pushBack(hs.p(2, 3));
    // Written as (1, 0) against the added (0, 1): direction must not matter for cancelling.
    removed.pushBack(hs.p(1, 0));
    zvpTypedBroadPhaseDispatcher::removeDuplicates(added, removed);
    ASSERT_EQ(added.getSize(), 1);
    EXPECT_EQ(added[0].m_a, &hs.h[2]);
    EXPECT_EQ(removed.getSize(), 0);
}

// Both methods: a delete cancels one add; the large method also merges
// the repeat that stays.
TEST(zvpTypedBroadPhaseDispatcher, RepeatedPairMinusOneLeavesOneByBothMethods)
{
    // Without filler the lists hold 2 and 1 pairs and take the small method. With 40 they hold 42
    // and 41 and take the large one.
    for (int filler : {0, 40})
    {
        SCOPED_TRACE(filler);
        Handles hs;
        Pairs added, removed;
        added.pushBack(hs.p(0, 1));
        added.pushBack(hs.p(0, 1));
        removed.pushBack(hs.p(0, 1));
        for (int i = 0; i < filler; i++)
        {
            // The filler must not cancel: each added one contains handle 2 and each removed one
            // handle 44, and no filler pair contains both. Second handles run from 3 to 42.
            added.pushBack(hs.p(2, 3 + i));
            removed.pushBack(hs.p(3 + i, 44));
        }
        zvpTypedBroadPhaseDispatcher::removeDuplicates(added, removed);
        // Two adds minus one delete leave one (0, 1), still in front of the filler, and the filler
        // keeps its order in both lists.
        ASSERT_EQ(added.getSize(), 1 + filler);
        EXPECT_EQ(added[0].m_a, &hs.h[0]);
        EXPECT_EQ(added[0].m_b, &hs.h[1]);
        EXPECT_EQ(removed.getSize(), filler);
        for (int i = 0; i < filler; i++)
        {
            EXPECT_EQ(added[1 + i].m_b, &hs.h[3 + i]);
            EXPECT_EQ(removed[i].m_a, &hs.h[3 + i]);
        }
    }
}

TEST(zvpTypedBroadPhaseDispatcher, LargeMethodMergesRepeatsAndKeepsOrder)
{
    Handles hs;
    Pairs added, removed;
    largeLists(hs, added, removed);
    zvpTypedBroadPhaseDispatcher::removeDuplicates(added, removed);

    // (0, 5) was added twice and deleted once: its first place survives.
    Pairs expectAdded, expectRemoved;
    for (int i = 0; i < 64; i++)
    {
        // Odd i were never removed, which gives 32 pairs. i = 4 is (0, 5), where two adds minus
        // one delete leave one. It stands between (0, 4) and (0, 6) in its first direction, not at
        // the end as (5, 0).
        if ((i & 1) || i == 4)
        {
            expectAdded.pushBack(hs.p(0, 1 + i));
        }
    }
    expectRemoved.pushBack(hs.p(70, 71));
    EXPECT_EQ(asVector(added), asVector(expectAdded));
    EXPECT_EQ(asVector(removed), asVector(expectRemoved));
}

// Refused its table, the large method cancels as the small one does (each removed pair takes the first equal
// new one, repeats stay) instead of writing through a null table.
TEST(zvpTypedBroadPhaseDispatcher, RefusedTableCancelsOneByOne)
{
    Handles hs;
    Pairs added, removed;
    largeLists(hs, added, removed);
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    // 65 keys take a table of 256 entries of 24 bytes.
    zvTest::RefuseOneSizeAllocator refusing(heap, 256 * 24);
    zvMemoryRouter::getInstance().setHeap(&refusing);
    zvpTypedBroadPhaseDispatcher::removeDuplicates(added, removed);
    // Put back before anything else allocates, since the refusing allocator is local to this test
    // and the lists below need the normal heap.
    zvMemoryRouter::getInstance().setHeap(&heap);
    EXPECT_EQ(refusing.m_refused, 1);

    Pairs expectAdded, expectRemoved;
    for (int i = 1; i < 64; i += 2)
    {
        expectAdded.pushBack(hs.p(0, 1 + i));
    }
    // Here the delete took the first match, (0, 5), so the repeat survives at the end and as (5,
    // 0). The table method keeps the first place instead.
    expectAdded.pushBack(hs.p(5, 0));
    expectRemoved.pushBack(hs.p(70, 71));
    EXPECT_EQ(asVector(added), asVector(expectAdded));
    EXPECT_EQ(asVector(removed), asVector(expectRemoved));
}

// Lists as long as a big island's update: on four threads and more the keys are cancelled in shares, and the
// lists come out as one table over all keys leaves them, repeats, reversed pairs and removals of pairs never
// added included.
TEST(zvpTypedBroadPhaseDispatcher, SharesOnThreadsCancelAsOneTable)
{
    // Sized once and never grown, because the pairs keep pointers to the elements.
    std::vector<zvpTypedBroadPhaseHandle> h(100, zvpTypedBroadPhaseHandle(1));
    auto p = [&h](int a, int b) { return zvpBroadPhaseHandlePair(&h[size_t(a)], &h[size_t(b)]); };
    Pairs added, removed;
    // The remainders mix the cases over 1770 pairs. For a = 2, b = 9: 11 % 3 is 2, so (2, 9) is
    // added as it is; 18 % 7 is 4, so it is not repeated; 20 % 5 and 11 % 11 are 0, so it is
    // removed twice, once reversed. For a = 0, b = 55 the pair is added twice and removed twice.
    for (int a = 0; a < 60; a++)
    {
        for (int b = a + 1; b < 60; b++)
        {
            added.pushBack((a + b) % 3 ? p(a, b) : p(b, a));
            if ((a * b) % 7 == 0)
            {
                added.pushBack(p(b, a));
            }
            if ((a + 2 * b) % 5 == 0)
            {
                removed.pushBack(p(b, a));
            }
            if ((a + b) % 11 == 0)
            {
                removed.pushBack(p(a, b));
            }
        }
        // The second handle is 60 to 99, while added pairs use only 0 to 59, so these removals
        // match nothing.
        removed.pushBack(p(a, 60 + a % 40));
    }
    // Guards the input: shorter lists might not be shared among threads at all, and the comparison
    // below would then show little.
    ASSERT_GE(added.getSize(), 1024);
    // removeDuplicates() edits its arguments, so the reference run and each threaded run work on
    // copies. The reference runs with no parallel-for installed.
    Pairs oneTableAdded, oneTableRemoved;
    oneTableAdded.append(added.begin(), added.getSize());
    oneTableRemoved.append(removed.begin(), removed.getSize());
    zvpTypedBroadPhaseDispatcher::removeDuplicates(oneTableAdded, oneTableRemoved);
    // Both lists must have shrunk, or equal results would only show that nothing was cancelled.
    ASSERT_LT(oneTableAdded.getSize(), added.getSize());
    ASSERT_LT(oneTableRemoved.getSize(), removed.getSize());

    // Two threads take the one table; four and more the shares, about one a thread.
    for (const int numThreads : {2, 4, 12})
    {
        SCOPED_TRACE(numThreads);
        Pairs threadedAdded, threadedRemoved;
        threadedAdded.append(added.begin(), added.getSize());
        threadedRemoved.append(removed.begin(), removed.getSize());
        zvBpTest::ThreadsParallelFor threads;
        threads.m_numThreads = numThreads;
        {
            // The parallel-for is in force only inside this block. It is declared outside, so it
            // outlives the scope that points to it.
            const zvpBroadPhaseParallelFor::Scope scope(&threads);
            zvpTypedBroadPhaseDispatcher::removeDuplicates(threadedAdded, threadedRemoved);
        }
        // Counts calls of run(), not pieces: one call does all the sharing, and with two threads
        // there is none.
        EXPECT_EQ(threads.runs.load(), numThreads >= 4 ? 1 : 0);
        EXPECT_EQ(asVector(threadedAdded), asVector(oneTableAdded));
        EXPECT_EQ(asVector(threadedRemoved), asVector(oneTableRemoved));
    }
}

TEST(zvpTypedBroadPhaseDispatcher, EmptyListsAllocateNothing)
{
    Handles hs;
    Pairs added, removed;
    zvpTypedBroadPhaseDispatcher::removeDuplicates(added, removed);
    // A capacity of 0 shows that the list never allocated.
    EXPECT_EQ(added.getCapacity(), 0);
    EXPECT_EQ(removed.getCapacity(), 0);

    for (int i = 0; i < 40; i++)
    {
        added.pushBack(hs.p(0, 1 + i));
    }
    zvpTypedBroadPhaseDispatcher::removeDuplicates(added, removed);
    EXPECT_EQ(added.getSize(), 40);
    // With adds but no removals the added list keeps its 40 pairs, and the empty list still gets
    // no memory.
    EXPECT_EQ(removed.getCapacity(), 0);
}

TEST(zvpTypedBroadPhaseDispatcher, NullListenerReportsBothDirections)
{
    zvpCollidable a(BROAD_PHASE_ENTITY), b(BROAD_PHASE_PHANTOM);
    zvpTypedBroadPhaseDispatcher dispatcher;
    zvpTypedBroadPhaseHandlePair pair(a.getBroadPhaseHandle(), b.getBroadPhaseHandle());
    zvTest::MessageCapture cap;
    // No listener was set for entity against phantom. The pair has to be reported instead of
    // called through null, and a null filter is accepted.
    dispatcher.addPairs(&pair, 1, ZV_NULL);
    EXPECT_TRUE(cap.hasId(0x39058a90));
    EXPECT_TRUE(cap.contains("A broadphase pair has been created for which no handler has been registered"));
    dispatcher.removePairs(&pair, 1);
    EXPECT_TRUE(cap.hasId(0x1cb5bb15));
}

TEST(zvpTypedBroadPhaseDispatcher, RoutesByTypesAndFilterOnlyOnAdd)
{
    zvpCollidable e1(BROAD_PHASE_ENTITY), e2(BROAD_PHASE_ENTITY), ph(BROAD_PHASE_PHANTOM);
    zvpTypedBroadPhaseDispatcher dispatcher;
    RecordingListener entities, phantomFirst;
    // The row is the type of the pair's first handle and the column that of its second. [1][2]
    // stays unset, so an entity-first phantom pair would not reach phantomFirst.
    dispatcher.m_broadPhaseListeners[1][1] = &entities;
    dispatcher.m_broadPhaseListeners[2][1] = &phantomFirst;

    RefuseFilter filter;
    filter.refused = &e2;
    zvpTypedBroadPhaseHandlePair pairs[3] = {{e1.getBroadPhaseHandle(), e2.getBroadPhaseHandle()},
                                             {ph.getBroadPhaseHandle(), e1.getBroadPhaseHandle()},
                                             {e2.getBroadPhaseHandle(), e1.getBroadPhaseHandle()}};
    zvTest::MessageCapture cap;
    dispatcher.addPairs(pairs, 3, &filter);
    // The first and third pairs contain e2 and are refused, so only (ph, e1) gets through, to
    // [2][1].
    EXPECT_TRUE(entities.added.empty());
    ASSERT_EQ(phantomFirst.added.size(), 1u);
    EXPECT_EQ(phantomFirst.added[0].m_a, ph.getBroadPhaseHandle());

    dispatcher.removePairs(pairs, 3);
    // removePairs() takes no filter, so both refused pairs arrive here. A listener must therefore
    // cope with the removal of a pair it was never given.
    EXPECT_EQ(entities.removed.size(), 2u);
    EXPECT_EQ(phantomFirst.removed.size(), 1u);
    EXPECT_TRUE(cap.lines().empty());
}

// Types and owner offsets are stored data: bad ones are reported and the
// pair skipped rather than used as an index or address.
TEST(zvpTypedBroadPhaseDispatcher, BadTypeOrUnsetOwnerSkipsPair)
{
    zvpCollidable a(BROAD_PHASE_ENTITY), b(BROAD_PHASE_ENTITY);
    zvpTypedBroadPhaseDispatcher dispatcher;
    RecordingListener listener;
    // Each cell gets the listener, so a pair that slipped past the checks would be recorded
    // whatever cell it picked.
    for (auto& row : dispatcher.m_broadPhaseListeners)
    {
        for (auto& cell : row)
        {
            cell = &listener;
        }
    }
    zvpTypedBroadPhaseHandlePair pair(a.getBroadPhaseHandle(), b.getBroadPhaseHandle());
    {
        zvTest::MessageCapture cap;
        // Adding and removing have separate message ids, so each call is shown to check the type
        // for itself.
        a.getBroadPhaseHandle()->setType(9);
        dispatcher.addPairs(&pair, 1, ZV_NULL);
        EXPECT_TRUE(cap.hasId(0xf0ff0010));
        dispatcher.removePairs(&pair, 1);
        EXPECT_TRUE(cap.hasId(0xf0ff0012));
        // Now only the second handle is bad, and negative rather than too large. Its own id shows
        // that both handles are checked.
        b.getBroadPhaseHandle()->setType(-1);
        a.getBroadPhaseHandle()->setType(1);
        dispatcher.removePairs(&pair, 1);
        EXPECT_TRUE(cap.hasId(0xf0ff0013));
        b.getBroadPhaseHandle()->setType(1);
    }
    {
        zvTest::MessageCapture cap;
        // The type is valid but the handle belongs to no collidable, so there is no owner address
        // to compute. The fresh capture keeps earlier messages out of this check.
        zvpTypedBroadPhaseHandle loose(BROAD_PHASE_ENTITY);
        zvpTypedBroadPhaseHandlePair unset(&loose, b.getBroadPhaseHandle());
        dispatcher.addPairs(&unset, 1, ZV_NULL);
        EXPECT_TRUE(cap.hasId(0xfe456f35));
    }
    EXPECT_TRUE(listener.added.empty());
    EXPECT_TRUE(listener.removed.empty());
}
