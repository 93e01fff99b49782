/*
 * Drives a sweep-and-prune broad phase through its public calls and checks the pairs it reports,
 * the handle ids it assigns and the messages it emits. The first tests use small hand-placed boxes
 * whose expected pairs can be worked out on paper. The last one runs a seeded random mix of adds,
 * removes and updates, applies the reported changes to a running pair set, and compares that set
 * with a brute-force oracle built from the boxes handed in. Handles tie the calls together: an add
 * gives a handle a nonzero id, removal resets it to 0, and removing another object may change it.
 * Several tests end with checkConsistency(), which reports problems as messages, so an empty
 * capture means the structure held.
 */
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>

#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Support/zvTestSupport.h>

#include "zvp3AxisSweepTestUtil.h"

#include <gtest/gtest.h>

#include <deque>
#include <iterator>
#include <map>
#include <random>
#include <vector>

using namespace zvBpTest;

namespace
{
    typedef zvArray<zvpBroadPhaseHandlePair> Pairs;

    // Holds one reference to the sweep for the length of a test and releases it in TearDown, so a
    // failed ASSERT that returns early still frees it.
    struct SweepFixture : public ::testing::Test
    {
        void TearDown() override
        {
            // Stays null if a test ends before it has created a sweep.
            if (sweep != ZV_NULL)
            {
                sweep->removeReference();
            }
        }
        // Call at most once per test: a second call overwrites the pointer while the first sweep's
        // reference is still held.
        void make(float halfSize = 10.0f, int markers = 0) { sweep = makeSweep(halfSize, markers); }

        zvp3AxisSweep* sweep = ZV_NULL;
    };

    // Drops order and repeats, so a pair reported twice looks the same as one reported once. Tests
    // that care about repeats must also check the size of the array. Comparisons rely on key()
    // giving one result for both orders of a pair.
    PairSet asSet(const Pairs& pairs)
    {
        PairSet s;
        for (const zvpBroadPhaseHandlePair& p : pairs)
        {
            s.insert(key(p.m_a, p.m_b));
        }
        return s;
    }
} // namespace

// ---------------------------------------------------------------------------
// Construction and the grid

TEST(zvp3AxisSweep, MarkerCountsRoundDownToPowersOfTwo)
{
    struct Row
    {
        int requested;
        int markers;
        bool warns;
    };
    // The count is rounded down to a power of two and one is taken off: 4 gives 3, 5 rounds to 4
    // and also gives 3, 256 gives 255. Only the 5 loses something to rounding, so only it warns; 0
    // and 1 both mean no markers.
    const Row rows[] = {{0, 0, false}, {1, 0, false}, {4, 3, false}, {5, 3, true}, {256, 255, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.requested);
        // A new capture for each row keeps the warning from one count from being seen in the next.
        zvTest::MessageCapture cap;
        zvp3AxisSweep* sweep = makeSweep(10.0f, row.requested);
        EXPECT_EQ(cap.hasId(0x5036c744), row.warns);
        EXPECT_EQ(sweep->getNumMarkers(), row.markers);
        // Markers take up nodes of their own beside node 0, and each node has two end points per
        // axis. With 3 markers that makes 4 nodes and 8 end points.
        EXPECT_EQ(sweep->getNumNodes(), 1 + row.markers);
        EXPECT_EQ(sweep->m_axis[0].m_endPoints.getSize(), 2 + 2 * row.markers);
        for (int a = 0; a < 3; a++)
        {
            // Node 0 owns the lowest and the highest end point on each axis, so it brackets
            // whatever else is sorted between them.
            const zvArray<zvp3AxisSweep::zvpBpEndPoint>& ep = sweep->m_axis[a].m_endPoints;
            EXPECT_EQ(ep[0].m_value, 0);
            EXPECT_EQ(ep[0].m_nodeIndex, 0);
            EXPECT_EQ(ep[ep.getSize() - 1].m_value, 0xFFFD);
            EXPECT_EQ(ep[ep.getSize() - 1].m_nodeIndex, 0);
        }
        if (row.requested == 5)
        {
            // Three markers cut the 16-bit range into four equal parts, 0x4000 apart.
            EXPECT_EQ(sweep->m_markers[0].m_value, 0x4000);
            EXPECT_EQ(sweep->m_markers[1].m_value, 0x8000);
            EXPECT_EQ(sweep->m_markers[2].m_value, 0xC000);
        }
        sweep->checkConsistency();
        // The capture may rightly hold the rounding warning here, so this looks for assert text
        // instead of requiring no messages.
        EXPECT_FALSE(cap.contains("Assert"));
        sweep->removeReference();
    }
}

TEST(zvp3AxisSweep, LargeExtentsWarnAbove12000)
{
    // The limit itself is still accepted; the warning needs an extent strictly above it on some
    // axis, here x.
    for (float size : {12000.0f, 12000.5f})
    {
        zvTest::MessageCapture cap;
        zvVector4f mn(0, 0, 0), mx(size, 1, 1);
        zvp3AxisSweep* sweep = new zvp3AxisSweep(mn, mx, 0);
        setWorldGrid(*sweep, mn, mx);
        EXPECT_EQ(cap.hasId(0xf034de45), size > 12000.0f) << size;
        sweep->removeReference();
    }
}

TEST_F(SweepFixture, UnsetGridIsReported)
{
    // Built directly and without setWorldGrid(), so the first call that needs the grid,
    // getExtents(), has to complain.
    sweep = new zvp3AxisSweep(zvVector4f(-1, -1, -1), zvVector4f(1, 1, 1), 0);
    zvTest::MessageCapture cap;
    zvVector4f a, b;
    sweep->getExtents(a, b);
    EXPECT_TRUE(cap.contains("Make sure to call set32BitOffsetAndScale() after creating the broadphase."));
}

TEST_F(SweepFixture, ExtentsAndAllAabbs)
{
    make(10.0f);
    zvVector4f mn, mx;
    sweep->getExtents(mn, mx);
    EXPECT_NEAR(mn.getComponent<0>(), -10.0f, 1e-4f);
    EXPECT_NEAR(mx.getComponent<2>(), 10.0f, 1e-3f);

    zvpBroadPhaseHandle h[2];
    Pairs pairs;
    sweep->addObject(&h[0], box(0, 0, 0, 1, 1, 1), pairs);
    sweep->addObject(&h[1], box(3, 3, 3, 4, 4, 4), pairs);
    zvArray<zvAabb> all;
    sweep->getAllAabbs(all);
    // Two objects give three boxes because node 0 comes first, and its box is the whole world.
    ASSERT_EQ(all.getSize(), 3);
    EXPECT_NEAR(all[0].m_min.getComponent<0>(), -10.0f, 1e-3f);
    EXPECT_NEAR(all[0].m_max.getComponent<1>(), 10.0f, 1e-3f);
    // The stored box holds the given one and is at most a cell or two larger.
    for (int i = 0; i < 2; i++)
    {
        zvAabb stored;
        sweep->getAabb(&h[i], stored);
        // The world is 20 units wide over roughly 65,000 cells, so a cell is about 0.0003. The
        // minimum may only move down and the maximum only up, since a stored box smaller than the
        // given one could miss a pair. The tolerances of 0.001 and 0.002 leave room for a few
        // cells.
        const float lo = i == 0 ? 0.0f : 3.0f;
        EXPECT_LE(stored.m_min.getComponent<0>(), lo);
        EXPECT_GT(stored.m_min.getComponent<0>(), lo - 1e-3f);
        EXPECT_GE(stored.m_max.getComponent<1>(), lo + 1.0f);
        EXPECT_LT(stored.m_max.getComponent<1>(), lo + 1.0f + 2e-3f);
    }
}

// ---------------------------------------------------------------------------
// Adding, removing, updating

TEST_F(SweepFixture, SecondAddReportsNewHandleFirst)
{
    make();
    zvpBroadPhaseHandle a, b;
    Pairs pairs;
    sweep->addObject(&a, box(0, 0, 0, 1, 1, 1), pairs);
    EXPECT_EQ(pairs.getSize(), 0);
    // Shares only a face with a.
    sweep->addObject(&b, box(1, 0, 0, 2, 1, 1), pairs);
    // Touching counts as overlapping: a ends at x = 1 exactly where b starts. The handle being
    // added comes first in the pair, the one already present second.
    ASSERT_EQ(pairs.getSize(), 1);
    EXPECT_EQ(pairs[0].m_a, &b);
    EXPECT_EQ(pairs[0].m_b, &a);
    // Ids are node indices. Node 0 is taken and there are no markers, so the first object gets 1.
    EXPECT_EQ(a.m_id, 1u);
    EXPECT_EQ(b.m_id, 2u);
    EXPECT_TRUE(sweep->areAabbsOverlapping(&a, &b));
}

TEST_F(SweepFixture, JumpThroughLandsInBothLists)
{
    make();
    zvpBroadPhaseHandle a, b;
    Pairs pairs;
    sweep->addObject(&a, box(-5, 0, 0, -4, 1, 1), pairs);
    sweep->addObject(&b, box(0, 0, 0, 1, 1, 1), pairs);
    ASSERT_EQ(pairs.getSize(), 0);
    Pairs added, removed;
    zvpBroadPhaseHandle* objects[1] = {&a};
    const zvAabb to = box(4, 0, 0, 5, 1, 1);
    // On x, a goes from -5..-4 to 4..5 and passes b at 0..1 completely. Its maximum crosses b's
    // minimum, which adds the pair, and its minimum crosses b's maximum, which removes it, so one
    // call reports both.
    sweep->updateAabbs(objects, &to, 1, added, removed);
    ASSERT_EQ(added.getSize(), 1);
    ASSERT_EQ(removed.getSize(), 1);
    EXPECT_EQ(added[0].m_a, &a);
    EXPECT_EQ(added[0].m_b, &b);
    EXPECT_EQ(removed[0].m_a, &a);
    // The raw lists hold crossings, not net changes. Callers must cancel pairs found in both
    // before acting on them; here nothing is left, as the boxes are apart both before and after.
    zvpTypedBroadPhaseDispatcher::removeDuplicates(added, removed);
    EXPECT_EQ(added.getSize() + removed.getSize(), 0);
}

// Each end a box's walk passes is reported as it is passed, nearest first, and the ends of boxes
// apart on another axis, as well as the minima a minimum passes, are not reported at all.
TEST_F(SweepFixture, WalkReportsPassedBoxesNearestFirst)
{
    make();
    zvpBroadPhaseHandle row[3], above, mover;
    Pairs pairs;
    for (int k = 0; k < 3; k++)
    {
        const float x = float(2 * k);
        sweep->addObject(&row[k], box(x, 0, 0, x + 1, 1, 1), pairs);
    }
    // On x this touches row[1] at 3 and row[2] at 4, but its y range of 5..6 is clear of their
    // 0..1. It must never show up, although the mover's ends walk past it too.
    sweep->addObject(&above, box(3, 5, 0, 4, 6, 1), pairs);
    sweep->addObject(&mover, box(8, 0, 0, 9, 1, 1), pairs);
    ASSERT_EQ(pairs.getSize(), 0);
    zvpBroadPhaseHandle* objects[1] = {&mover};
    // Keeps only the second handle of each pair, in reported order, so the comparison covers
    // sequence as well as content.
    auto order = [](const Pairs& ps)
    {
        std::vector<const zvpBroadPhaseHandle*> out;
        for (const zvpBroadPhaseHandlePair& p : ps)
        {
            out.push_back(p.m_b);
        }
        return out;
    };
    struct Move
    {
        zvAabb to;
        std::vector<const zvpBroadPhaseHandle*> added, removed;
    };
    // Each move starts where the one before left the mover, so their order matters. The row covers
    // 0..1, 2..3 and 4..5. In the first move the minimum drops from 8 to 0.5 and passes the maxima
    // 5, 3 and 1, giving row[2], row[1], row[0]; the minima 4 and 2 it also passes are silent. In
    // the third, the maximum drops from 9 to -2 and passes the minima 4, 2 and 0, which gives the
    // removals in that same order.
    const Move moves[] = {
        // The minimum walks down past the row's maxima, then back up past them.
        {box(0.5f, 0, 0, 9, 1, 1), {&row[2], &row[1], &row[0]}, {}},
        {box(8, 0, 0, 9, 1, 1), {}, {&row[0], &row[1], &row[2]}},
        // Both ends jump below the row: the minimum passes its maxima first, then the maximum its minima.
        {box(-3, 0, 0, -2, 1, 1), {&row[2], &row[1], &row[0]}, {&row[2], &row[1], &row[0]}},
        // The maximum walks up past the row's minima, then back down.
        {box(-3, 0, 0, 4.5f, 1, 1), {&row[0], &row[1], &row[2]}, {}},
        {box(-3, 0, 0, -2, 1, 1), {}, {&row[2], &row[1], &row[0]}},
    };
    for (const Move& m : moves)
    {
        SCOPED_TRACE(&m - moves);
        Pairs added, removed;
        sweep->updateAabbs(objects, &m.to, 1, added, removed);
        EXPECT_EQ(order(added), m.added);
        EXPECT_EQ(order(removed), m.removed);
        for (const zvpBroadPhaseHandlePair& p : added)
        {
            EXPECT_EQ(p.m_a, &mover);
        }
    }
    zvTest::MessageCapture cap;
    sweep->checkConsistency();
    EXPECT_TRUE(cap.lines().empty());
}

TEST_F(SweepFixture, BatchRemoveReportsMutualPairOnce)
{
    make();
    zvpBroadPhaseHandle h[3];
    Pairs pairs;
    sweep->addObject(&h[0], box(0, 0, 0, 2, 2, 2), pairs);
    sweep->addObject(&h[1], box(1, 1, 1, 3, 3, 3), pairs);
    sweep->addObject(&h[2], box(1.5f, 1.5f, 1.5f, 4, 4, 4), pairs);
    // Drops the three pairs reported by the adds, so that only removals are counted below.
    pairs.clear();
    zvArray<zvpBroadPhaseHandle*> remove;
    remove.pushBack(&h[0]);
    remove.pushBack(&h[1]);
    sweep->removeObjectBatch(remove, pairs);
    EXPECT_EQ(asSet(pairs), (PairSet{key(&h[0], &h[1]), key(&h[0], &h[2]), key(&h[1], &h[2])}));
    // The set hides repeats, so this is what shows that the pair of h[0] and h[1], both leaving in
    // the same batch, was not reported once from each side.
    EXPECT_EQ(pairs.getSize(), 3);
    EXPECT_EQ(h[0].m_id, 0u);
    EXPECT_EQ(h[1].m_id, 0u);
    // The survivor had id 3 and moves down into the freed slots, so ids must be read again after a
    // removal, not cached.
    EXPECT_EQ(h[2].m_id, 1u);
    zvTest::MessageCapture cap;
    sweep->checkConsistency();
    EXPECT_TRUE(cap.lines().empty());
}

TEST_F(SweepFixture, LastNodeTakesRemovedId)
{
    make();
    zvpBroadPhaseHandle h[4];
    Pairs pairs;
    for (int i = 0; i < 4; i++)
    {
        sweep->addObject(&h[i], box(float(i), 0, 0, float(i) + 0.5f, 1, 1), pairs);
    }
    sweep->removeObject(&h[1], pairs);
    // Ids were 1 to 4. Removing h[1] frees node 2, and the last node, that of h[3], is moved there
    // to keep the nodes contiguous.
    EXPECT_EQ(h[3].m_id, 2u);
    EXPECT_EQ(sweep->getNumObjects(), 3);
    zvTest::MessageCapture cap;
    sweep->checkConsistency();
    EXPECT_TRUE(cap.lines().empty());
}

// Handles with id 0, past the nodes, or naming a node that is not theirs
// would move the padding node or read past the array.
TEST_F(SweepFixture, InvalidHandlesAreSkipped)
{
    make();
    zvpBroadPhaseHandle a, never, stale;
    Pairs pairs, removed;
    sweep->addObject(&a, box(0, 0, 0, 1, 1, 1), pairs);
    // Id 1 is a real node, but it belongs to a. Checking the range alone would let this handle
    // through; the node's owner has to be compared as well.
    stale.m_id = 1;
    zvTest::MessageCapture cap;
    for (zvUint32 id : {0u, 1u, 99u})
    {
        never.m_id = id;
        sweep->removeObject(id == 1 ? &stale : &never, pairs);
        zvpBroadPhaseHandle* objects[1] = {id == 1 ? &stale : &never};
        const zvAabb to = box(5, 5, 5, 6, 6, 6);
        sweep->updateAabbs(objects, &to, 1, pairs, removed);
    }
    // Three bad ids, each tried with one remove and one update, give six warnings.
    EXPECT_EQ(cap.countId(0xad674dbb), 6);
    EXPECT_EQ(sweep->getNumObjects(), 1);
    EXPECT_EQ(a.m_id, 1u);
    // Clears the expected warnings so that only messages from the consistency check can fail the
    // test.
    cap.clear();
    sweep->checkConsistency();
    EXPECT_TRUE(cap.lines().empty());
}

TEST_F(SweepFixture, SnapToEdgesPairsOnlyInEdgeCells)
{
    make();
    zvpBroadPhaseHandle border, edge, inner;
    Pairs pairs;
    sweep->addObject(&edge, box(9.99f, -2, -2, 12, 2, 2), pairs);
    sweep->addObject(&inner, box(8, -2, -2, 9.9f, 2, 2), pairs);
    pairs.clear();
    // A border past the +x face, spanning the world on y and z... snapped to the last x cell.
    zvAabbUint32 b;
    b.m_min[0] = 0x7FFE0000u;
    b.m_max[0] = 0x7FFE0000u;
    b.m_min[1] = b.m_min[2] = 0x3FFF0000u;
    b.m_max[1] = b.m_max[2] = 0x3FFF0000u;
    sweep->addObjectUint32(&border, b, pairs, true);
    // y and z snapped to the first cell: nothing near the centre reaches it.
    EXPECT_EQ(pairs.getSize(), 0);

    // The same handle is added again below, so it must be taken out first.
    sweep->removeObject(&border, pairs);
    // All three axes now snap to the last cell, so a box must reach the far corner to pair. The
    // corner box does; edge stops at y = 2 and inner at x = 9.9.
    b.m_min[1] = b.m_min[2] = b.m_max[1] = b.m_max[2] = 0x7FFE0000u;
    zvpBroadPhaseHandle corner;
    sweep->addObject(&corner, box(9.99f, 9.99f, 9.99f, 11, 11, 11), pairs);
    pairs.clear();
    sweep->addObjectUint32(&border, b, pairs, true);
    ASSERT_EQ(pairs.getSize(), 1);
    EXPECT_EQ(pairs[0].m_b, &corner);
}

TEST(zvp3AxisSweep, FullSweepRefusesTheAdd)
{
    // 255 markers leave room for fewer objects before the limit.
    zvp3AxisSweep* sweep = makeSweep(100.0f, 256);
    // Markers use up nodes too, so the room left for objects is the node limit less node 0 and the
    // 255 markers.
    const int room = zvp3AxisSweep::MAX_NODES - sweep->getNumNodes();
    // Sized once, with one handle to spare for the add that must fail. The vector must not grow
    // later, as that would move handles the sweep is already using.
    std::vector<zvpBroadPhaseHandle> handles(size_t(room) + 1);
    zvArray<zvpBroadPhaseHandle*> batch;
    zvArray<zvAabb> boxes;
    for (int i = 0; i < room; i++)
    {
        batch.pushBack(&handles[size_t(i)]);
        // Boxes are 0.1 wide on a lattice of 150 columns, 1.3 apart in x and 1.9 in y, so none
        // overlap and filling the sweep yields no pairs.
        const float x = -99.0f + float(i % 150) * 1.3f;
        const float y = -99.0f + float(i / 150) * 1.9f;
        boxes.pushBack(box(x, y, 0, x + 0.1f, y + 0.1f, 0.1f));
    }
    Pairs pairs;
    zvTest::MessageCapture cap;
    sweep->addObjectBatch(batch, boxes, pairs);
    EXPECT_EQ(sweep->getNumNodes(), zvp3AxisSweep::MAX_NODES);
    // Reaching the limit exactly is allowed. Only the next add is refused, and it leaves the
    // handle's id at 0 and the node count as it was.
    EXPECT_FALSE(cap.hasId(0x451af3d0));
    zvpBroadPhaseHandle& extra = handles[size_t(room)];
    sweep->addObject(&extra, box(0, 0, 0, 1, 1, 1), pairs);
    EXPECT_TRUE(cap.hasId(0x451af3d0));
    EXPECT_EQ(extra.m_id, 0u);
    EXPECT_EQ(sweep->getNumNodes(), zvp3AxisSweep::MAX_NODES);
    cap.clear();
    sweep->checkConsistency();
    EXPECT_TRUE(cap.lines().empty());
    sweep->removeReference();
}

// ---------------------------------------------------------------------------
// Seeded property test: every operation's pair changes, after
// removeDuplicates, equal the oracle's, and the structure stays consistent.

class SweepProperty : public ::testing::TestWithParam<int>
{
};

namespace
{
    /// A box on the 16-bit grid, as the caller's float or 32-bit box maps there.
    struct GridBox
    {
        zvUint16 m_min[3], m_max[3];

        // Bounds are inclusive, so boxes sharing just one grid value overlap, matching how the
        // sweep treats touching faces.
        bool overlaps(const GridBox& o) const
        {
            for (int a = 0; a < 3; a++)
                if (m_min[a] > o.m_max[a] || o.m_min[a] > m_max[a])
                    return false;
            return true;
        }
        static GridBox of(const zvAabbUint32& b)
        {
            GridBox g;
            zvp3AxisSweep::convert32To16(b, g.m_min, g.m_max);
            return g;
        }
    };
    typedef std::map<const zvpBroadPhaseHandle*, GridBox> GivenBoxes;

    /// Every overlapping pair by the boxes the caller gave, not the ones the sweep reports.
    PairSet givenOracle(const GivenBoxes& given)
    {
        PairSet out;
        for (auto i = given.begin(); i != given.end(); ++i)
            for (auto j = std::next(i); j != given.end(); ++j)
                if (i->second.overlaps(j->second))
                    out.insert(key(i->first, j->first));
        return out;
    }
} // namespace

TEST_P(SweepProperty, PairChangesMatchOracle)
{
    const int markers = GetParam();
    zvp3AxisSweep* sweep = makeSweep(50.0f, markers);
    // The fixed seed, different for each marker count, makes a failing step repeatable.
    std::mt19937 rng(1234u + unsigned(markers));
    // A box can start at 32 and be 24 long, reaching 56 in a world that ends at 50, so boxes past
    // the border are covered as well.
    std::uniform_real_distribution<float> pos(-32.0f, 32.0f);
    std::uniform_real_distribution<float> size(0.0f, 24.0f);
    auto randomBox = [&]()
    {
        const float x = pos(rng), y = pos(rng), z = pos(rng);
        return box(x, y, z, x + size(rng), y + size(rng), z + size(rng) * 0.5f);
    };

    // Handles are known by address in the sweep, the maps and the pair keys, so the storage keeps
    // its size for the whole run. Each handle is in exactly one of free and live between steps.
    std::deque<zvpBroadPhaseHandle> storage(300);
    std::vector<zvpBroadPhaseHandle*> free, live;
    for (zvpBroadPhaseHandle& h : storage)
    {
        free.push_back(&h);
    }
    PairSet current;
    GivenBoxes given;
    // Adds go through the 32-bit grid; float updates straight to the 16-bit one.
    auto givenByAdd = [&](const zvAabb& b)
    {
        zvAabbUint32 q;
        sweep->quantize32(b, q);
        return GridBox::of(q);
    };
    auto givenByUpdate = [&](const zvAabb& b)
    {
        GridBox g;
        sweep->quantize16(b, g.m_min, g.m_max);
        return g;
    };
    size_t mostPairs = 0;
    // Folds one step's changes into the running pair set. A removed pair must be known and an
    // added one must be new, so a lost, repeated or spurious change fails at the step where it
    // happens. ASSERT inside a lambda only leaves the lambda, which is why the caller checks
    // HasFatalFailure() afterwards.
    auto apply = [&](Pairs& added, Pairs& removed, const char* what, int step)
    {
        zvpTypedBroadPhaseDispatcher::removeDuplicates(added, removed);
        for (const zvpBroadPhaseHandlePair& p : removed)
        {
            ASSERT_EQ(current.erase(key(p.m_a, p.m_b)), 1u) << what << " step " << step << ": removed unknown pair";
        }
        for (const zvpBroadPhaseHandlePair& p : added)
        {
            ASSERT_NE(p.m_a, p.m_b);
            ASSERT_TRUE(current.insert(key(p.m_a, p.m_b)).second) << what << " step " << step << ": added twice";
        }
        ASSERT_EQ(given.size(), live.size());
        ASSERT_EQ(current, givenOracle(given)) << what << " step " << step;
        mostPairs = std::max(mostPairs, current.size());
    };

    zvTest::MessageCapture cap;
    for (int step = 0; step < 400; step++)
    {
        Pairs added, removed;
        const int op = int(rng() % 10);
        const char* what = "";
        // With fewer than 10 live handles more than 290 are free, so an add is always chosen;
        // removals therefore start with at least 10 live. Keeping more than 10 free covers the
        // largest batch of 8. When free runs low, operations 0 to 3 fall through to removal.
        if ((op < 4 || live.size() < 10) && free.size() > 10)
        {
            what = "add";
            const int n = (op == 0) ? 1 + int(rng() % 8) : 1;
            if (n == 1)
            {
                zvpBroadPhaseHandle* h = free.back();
                free.pop_back();
                const zvAabb b = randomBox();
                sweep->addObject(h, b, added);
                given[h] = givenByAdd(b);
                live.push_back(h);
            }
            else
            {
                what = "batch add";
                zvArray<zvpBroadPhaseHandle*> handles;
                zvArray<zvAabb> boxes;
                for (int i = 0; i < n; i++)
                {
                    handles.pushBack(free.back());
                    live.push_back(free.back());
                    free.pop_back();
                    boxes.pushBack(randomBox());
                    given[handles.back()] = givenByAdd(boxes.back());
                }
                sweep->addObjectBatch(handles, boxes, added);
            }
        }
        else if (op < 6)
        {
            what = "remove";
            const int n = 1 + int(rng() % 4);
            zvArray<zvpBroadPhaseHandle*> handles;
            for (int i = 0; i < n && !live.empty(); i++)
            {
                const size_t k = rng() % live.size();
                handles.pushBack(live[k]);
                given.erase(live[k]);
                free.push_back(live[k]);
                live.erase(live.begin() + long(k));
            }
            if (n == 1)
            {
                // handles[0] exists because live cannot be empty on entry to this branch.
                sweep->removeObject(handles[0], removed);
            }
            else
            {
                sweep->removeObjectBatch(handles, removed);
            }
            for (zvpBroadPhaseHandle* h : handles)
            {
                // An id of 0 marks the handle as unused, which lets a later step add it again.
                ASSERT_EQ(h->m_id, 0u);
            }
        }
        else
        {
            what = "update";
            std::vector<zvpBroadPhaseHandle*> moved;
            std::vector<zvAabb> boxes;
            for (zvpBroadPhaseHandle* h : live)
            {
                // About a third of the live objects move in one call. The selection can come out
                // empty, in which case the update is called with a count of 0.
                if (rng() % 3 != 0)
                {
                    continue;
                }
                zvAabb b;
                // A quarter of the moves jump anywhere, giving long walks with many crossings. The
                // others drift by at most 1.6 per axis (32 * 0.05), like objects moving from frame
                // to frame.
                if (rng() % 4 == 0)
                {
                    b = randomBox();
                }
                else
                {
                    sweep->getAabb(h, b);
                    const zvVector4f d(pos(rng) * 0.05f, pos(rng) * 0.05f, pos(rng) * 0.05f);
                    b.m_min.add(d);
                    b.m_max.add(d);
                }
                moved.push_back(h);
                boxes.push_back(b);
            }
            // Even steps use the float update and odd steps the 32-bit one, and each records its
            // boxes with the matching quantization.
            if (step % 2 == 0)
            {
                sweep->updateAabbs(moved.data(), boxes.data(), int(moved.size()), added, removed);
                for (size_t i = 0; i < moved.size(); i++)
                {
                    given[moved[i]] = givenByUpdate(boxes[i]);
                }
            }
            else
            {
                std::vector<zvAabbUint32> ints(boxes.size());
                for (size_t i = 0; i < boxes.size(); i++)
                {
                    sweep->quantize32(boxes[i], ints[i]);
                }
                sweep->updateAabbsUint32(moved.data(), ints.data(), int(moved.size()), added, removed);
                for (size_t i = 0; i < moved.size(); i++)
                {
                    given[moved[i]] = GridBox::of(ints[i]);
                }
            }
        }
        apply(added, removed, what, step);
        // Leaving the loop, instead of returning, still reaches the removeReference() at the end.
        if (HasFatalFailure())
        {
            break;
        }
        // Runs after steps 49, 99 and so on. The consistency check below sees the result at once,
        // and later steps show that pair tracking carries on from the rearranged data.
        if (step % 50 == 49)
        {
            sweep->defragment();
        }
        if (step % 10 == 0)
        {
            // Box queries and object re-queries against the boxes given.
            const zvAabb q = randomBox();
            Pairs found;
            sweep->querySingleAabb(q, found);
            // The query box is compared on the 16-bit grid, quantized directly as for float
            // updates.
            const GridBox grid = givenByUpdate(q);
            PairSet expect, got;
            for (const auto& [h, b] : given)
            {
                if (grid.overlaps(b))
                {
                    expect.insert(Key(nullptr, h));
                }
            }
            for (const zvpBroadPhaseHandlePair& p : found)
            {
                // A query box has no handle, so its pairs carry null in the first place and the
                // expected keys are built the same way.
                ASSERT_EQ(p.m_a, nullptr);
                got.insert(Key(nullptr, p.m_b));
            }
            // Equal sizes mean that no handle was reported twice, which the set alone would hide.
            ASSERT_EQ(got.size(), size_t(found.getSize()));
            ASSERT_EQ(got, expect) << "query step " << step;
            if (!live.empty())
            {
                zvpBroadPhaseHandle* h = live[rng() % live.size()];
                Pairs mine;
                sweep->queryObjectOverlaps(h, mine);
                PairSet expectMine, gotMine;
                // The running set was matched with the oracle in apply(), so the pairs containing
                // h can be taken from it, whichever side h is stored on.
                for (const Key& k : current)
                {
                    if (k.first == h || k.second == h)
                    {
                        expectMine.insert(k);
                    }
                }
                for (const zvpBroadPhaseHandlePair& p : mine)
                {
                    ASSERT_EQ(p.m_a, h);
                    gotMine.insert(key(p.m_a, p.m_b));
                }
                ASSERT_EQ(gotMine, expectMine) << "object query step " << step;
            }
        }
        sweep->checkConsistency();
        // The capture was opened before the first step, so a message from any call so far fails
        // here, not just one from the check.
        ASSERT_TRUE(cap.lines().empty()) << what << " step " << step << ": " << cap.text();
    }
    // Guards against a run that passes because little happened: at some step more than 20 pairs
    // must have overlapped at once, and more than 20 objects must remain at the end.
    EXPECT_GT(mostPairs, 20u) << live.size();
    EXPECT_GT(live.size(), 20u);
    sweep->removeReference();
}

// These are requested counts: 0 runs without markers, while 4 and 16 give 3 and 15 by the rounding
// rule, so the same checks cover the sweep with and without them.
INSTANTIATE_TEST_SUITE_P(Markers, SweepProperty, ::testing::Values(0, 4, 16));
