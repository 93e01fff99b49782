/*
 * Checks a sweep's box queries, ray and box casts, grid shifts and renumbering against small
 * scenes whose answers can be worked out by hand. The fixture tests share one scene of six boxes,
 * built afresh for each test and released after it. The remaining tests build their own sweep and
 * release it at their end. Casts hand their hits to a recorder, so the tests can compare both
 * which handles were hit and in what order. Expected warnings are read by id from a message
 * capture, which also shows that a consistency check had nothing to report.
 */
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include "zvp3AxisSweepTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace zvBpTest;

namespace
{
    typedef zvArray<zvpBroadPhaseHandlePair> Pairs;

    // Keeps the handles hit and their ray indices in the order reported. The value in answer is
    // the fraction at which the ray should end once a hit is reported.
    typedef CastRecorder Recorder;

    /// Five boxes along x at y = z = 0, and one off to the side.
    struct QueryFixture : public ::testing::Test
    {
        void SetUp() override
        {
            sweep = makeSweep(20.0f, 4);
            Pairs pairs;
            for (int i = 0; i < 5; i++)
            {
                // Boxes 0 to 4 span x from -10 to -8, -6 to -4, -2 to 0, 2 to 4 and 6 to 8. The
                // gaps of 2 keep neighbours from overlapping, and handle order is also order along
                // +x.
                const float x = -10.0f + 4.0f * float(i);
                sweep->addObject(&h[i], box(x, -1, -1, x + 2, 1, 1), pairs);
            }
            sweep->addObject(&h[5], box(-2, 8, 8, 2, 9, 9), pairs);
        }
        void TearDown() override { sweep->removeReference(); }

        // Casts one ray into rec; both strides are left out of play because there is a single
        // target and a single collector. A null cache puts no limit on the boxes tested.
        void castOne(const zvVector4f& from, const zvVector4f& to, Recorder& rec, const char* cache = ZV_NULL)
        {
            zvpBroadPhase::zvpCastRayInput in;
            in.m_from = from;
            in.m_toBase = &to;
            in.m_numCasts = 1;
            in.m_aabbCacheInfo = cache;
            sweep->castRay(in, &rec, 0);
        }

        zvp3AxisSweep* sweep = ZV_NULL;
        zvpBroadPhaseHandle h[6];
    };
} // namespace

TEST_F(QueryFixture, WorldQueryGivesEachObjectOnce)
{
    Pairs out;
    sweep->querySingleAabb(box(-20, -20, -20, 20, 20, 20), out);
    ASSERT_EQ(out.getSize(), 6);
    PairSet seen;
    for (const zvpBroadPhaseHandlePair& p : out)
    {
        EXPECT_EQ(p.m_a, nullptr);
        // The set drops repeats, so six entries out of six pairs means that no object was listed
        // twice.
        seen.insert(Key(nullptr, p.m_b));
    }
    EXPECT_EQ(seen.size(), 6u);

    out.clear();
    // From -6.5 to -1.9 the box takes in box 1 and reaches 0.1 into box 2, but stays clear of box
    // 0, which ends at -8, and box 3, which starts at 2.
    sweep->querySingleAabb(box(-6.5f, 0, 0, -1.9f, 0.5f, 0.5f), out);
    ASSERT_EQ(out.getSize(), 2);

    out.clear();
    sweep->queryObjectOverlaps(&h[2], out);
    EXPECT_EQ(out.getSize(), 0);
    zvpBroadPhaseHandle extra;
    sweep->addObject(&extra, box(-1, 0, 0, 3, 0.5f, 0.5f), out);
    // Adding the box filled the list with the new box's own pairs, with box 3 among them. They
    // must go, so that what follows comes from the query alone.
    out.clear();
    sweep->queryObjectOverlaps(&h[2], out);
    ASSERT_EQ(out.getSize(), 1);
    // The queried object comes first in the pair and the one it overlaps second, whichever was
    // added earlier.
    EXPECT_EQ(out[0].m_a, &h[2]);
    EXPECT_EQ(out[0].m_b, &extra);
}

TEST_F(QueryFixture, RaysReportStartBoxFirstInOrderOfEntry)
{
    // Three rays from inside box 1, each towards +x with its own collector.
    zvVector4f to[3] = {zvVector4f(15, 0, 0), zvVector4f(15, 0.5f, 0), zvVector4f(15, 0, 0.5f)};
    Recorder recs[3];
    zvpBroadPhase::zvpCastRayInput in;
    in.m_from = zvVector4f(-5, 0, 0);
    in.m_toBase = to;
    in.m_toStriding = sizeof(zvVector4f);
    in.m_numCasts = 3;
    // The last argument is the step in bytes from one ray's collector to the next, so ray r
    // reports to recs[r].
    sweep->castRay(in, recs, sizeof(Recorder));
    for (int r = 0; r < 3; r++)
    {
        SCOPED_TRACE(r);
        ASSERT_EQ(recs[r].hits.size(), 4u);
        for (int i = 0; i < 4; i++)
        {
            // Box 1 holds the start and comes first, then boxes 2, 3 and 4. Box 0 lies behind the
            // start and must not appear.
            EXPECT_EQ(recs[r].hits[size_t(i)], &h[1 + i]);
            EXPECT_EQ(recs[r].indices[size_t(i)], r);
        }
    }
}

// Batches gather the boxes once for all rays; each ray must see what it
// sees alone.
TEST_F(QueryFixture, BatchOfRaysMatchesSingleRays)
{
    std::vector<zvVector4f> to;
    for (int i = 0; i < 12; i++)
    {
        // The targets run in x from -15 to 14.7 and in y from -0.6 to 0.6. Every third one stays
        // at z = 0 along the row, and the others climb to 9.5, so hit lists differ between rays of
        // the same batch.
        to.push_back(zvVector4f(-15.0f + 2.7f * float(i), 0.3f * float(i % 5) - 0.6f, i % 3 == 0 ? 0.0f : 9.5f));
    }
    std::vector<Recorder> batch(to.size());
    zvpBroadPhase::zvpCastRayInput in;
    // The start is in the gap between box 2, which ends at x = 0, and box 3, which begins at 2, so
    // no ray begins inside a box.
    in.m_from = zvVector4f(0.5f, 0.2f, 0.1f);
    in.m_toBase = to.data();
    in.m_toStriding = sizeof(zvVector4f);
    in.m_numCasts = int(to.size());
    sweep->castRay(in, batch.data(), sizeof(Recorder));
    int total = 0;
    for (size_t i = 0; i < to.size(); i++)
    {
        Recorder single;
        castOne(in.m_from, to[i], single);
        EXPECT_EQ(batch[i].hits, single.hits) << i;
        for (int index : batch[i].indices)
        {
            EXPECT_EQ(index, int(i));
        }
        total += int(single.hits.size());
    }
    // Without this the comparison could pass on empty lists alone.
    EXPECT_GT(total, 5);
}

TEST_F(QueryFixture, CollectorFractionEndsTheRay)
{
    Recorder stop;
    // A fraction of 0 after the first hit leaves nothing of the ray to search.
    stop.answer = 0.0f;
    castOne(zvVector4f(-15, 0, 0), zvVector4f(15, 0, 0), stop);
    ASSERT_EQ(stop.hits.size(), 1u);
    EXPECT_EQ(stop.hits[0], &h[0]);

    // Cut at the middle: boxes entered beyond it are not reported.
    Recorder half;
    half.answer = 0.5f;
    castOne(zvVector4f(-15, 0, 0), zvVector4f(15, 0, 0), half);
    // The ray runs from -15 to 15, so half of it ends at x = 0. Boxes 0, 1 and 2 are entered at
    // 5/30, 9/30 and 13/30; box 3 would be entered at 17/30, beyond the cut.
    EXPECT_EQ(half.hits.size(), 3u);
}

TEST_F(QueryFixture, ParallelRaysReportBoxesContainingTheirLine)
{
    Recorder down;
    // The ray moves in y only, so x = 0 and z = 8.5 must lie within a box for it to be hit. Box 5
    // spans -2 to 2 in x and 8 to 9 in z.
    castOne(zvVector4f(0, 12, 8.5f), zvVector4f(0, -12, 8.5f), down);
    ASSERT_EQ(down.hits.size(), 1u);
    EXPECT_EQ(down.hits[0], &h[5]);

    Recorder miss;
    // At z = 5 the line passes between the row, which ends at z = 1, and box 5, which starts at 8.
    castOne(zvVector4f(0, 12, 5), zvVector4f(0, -12, 5), miss);
    EXPECT_TRUE(miss.hits.empty());
}

TEST_F(QueryFixture, TargetOutsideWarnsOnceAndStillReports)
{
    zvTest::MessageCapture cap;
    Recorder a, b;
    castOne(zvVector4f(-15, 0, 0), zvVector4f(40, 0, 0), a);
    // The second cast has the same outside target, so a count of one shows that the warning is not
    // repeated.
    castOne(zvVector4f(-15, 0, 0), zvVector4f(40, 0, 0), b);
    EXPECT_EQ(cap.countId(0x38f1276d), 1);
    EXPECT_EQ(a.hits.size(), 5u);
    EXPECT_EQ(b.hits.size(), 5u);
    // Turns the warning on again, so that a later test in the same process can still see it.
    zvError::getInstance().setEnabled(0x38f1276d, true);
}

TEST_F(QueryFixture, NanTargetGetsNoHits)
{
    zvTest::MessageCapture cap;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Recorder rec;
    castOne(zvVector4f(-15, 0, 0), zvVector4f(nan, 0, 0), rec);
    EXPECT_TRUE(cap.hasId(0x72865bd8));
    EXPECT_TRUE(rec.hits.empty());
}

TEST_F(QueryFixture, ZeroLengthBoxCastEqualsBoxQuery)
{
    struct Row
    {
        zvVector4f centre, half;
    };
    // The first row covers x from -8 to -2 and so meets the edges of boxes 0 and 2 exactly, where
    // cast and query must agree on touching. The second takes in all six boxes, and the third lies
    // inside box 4.
    const Row rows[] = {{zvVector4f(-5, 0, 0), zvVector4f(3, 0.1f, 0.1f)},
                        {zvVector4f(0, 4, 4), zvVector4f(10, 4.5f, 4.5f)},
                        {zvVector4f(7, 0, 0), zvVector4f(0.5f, 0.5f, 0.5f)}};
    for (const Row& row : rows)
    {
        zvpBroadPhase::zvpCastAabbInput in;
        in.m_from = row.centre;
        in.m_to = row.centre;
        in.m_halfExtents = row.half;
        Recorder rec;
        sweep->castAabb(in, rec);
        zvAabb b;
        b.m_min.setSub(row.centre, row.half);
        b.m_max.setAdd(row.centre, row.half);
        Pairs q;
        sweep->querySingleAabb(b, q);
        PairSet fromCast, fromQuery;
        for (const zvpBroadPhaseHandle* hit : rec.hits)
        {
            fromCast.insert(Key(nullptr, hit));
        }
        for (const zvpBroadPhaseHandlePair& p : q)
        {
            fromQuery.insert(Key(nullptr, p.m_b));
        }
        EXPECT_EQ(fromCast, fromQuery);
        // The sets hide repeats, so the sizes are compared as well.
        EXPECT_EQ(rec.hits.size(), size_t(q.getSize()));
    }

    // A moving box reports in order of reach.
    zvpBroadPhase::zvpCastAabbInput in;
    in.m_from = zvVector4f(-15, 0, 0);
    in.m_to = zvVector4f(15, 0, 0);
    in.m_halfExtents = zvVector4f(0.5f, 0.5f, 0.5f);
    Recorder rec;
    sweep->castAabb(in, rec);
    ASSERT_EQ(rec.hits.size(), 5u);
    for (int i = 0; i < 5; i++)
    {
        EXPECT_EQ(rec.hits[size_t(i)], &h[i]);
    }
}

TEST_F(QueryFixture, CachesLimitCasts)
{
    std::vector<char> cache(size_t(sweep->getAabbCacheSize()) + 16);
    // Moves the start up to the next multiple of 16: an address ending in 8 moves by 8, and one
    // already aligned moves by 0 because of the outer remainder. The 16 spare bytes leave room for
    // the move.
    char* buffer = cache.data() + (16 - (reinterpret_cast<zvUlong>(cache.data()) & 15)) % 16;
    // The region runs from x = -7 to 1, which leaves out box 0 and box 3. Box 5 shares its x range
    // but is far off in y and z.
    sweep->calcAabbCacheForAabb(box(-7, -2, -2, 1, 2, 2), buffer);
    Recorder rec;
    castOne(zvVector4f(-15, 0, 0), zvVector4f(15, 0, 0), rec, buffer);
    EXPECT_EQ(rec.hits, (std::vector<const zvpBroadPhaseHandle*>{&h[1], &h[2]}));

    zvpCollidable c[2];
    Pairs pairs;
    sweep->addObject(c[0].getBroadPhaseHandle(), box(-9, -1, -1, -9, 1, 1), pairs);
    sweep->addObject(c[1].getBroadPhaseHandle(), box(11, -1, -1, 11, 1, 1), pairs);
    // The size is asked for again because two objects have been added since the first cache was
    // made.
    std::vector<char> cache2(size_t(sweep->getAabbCacheSize()) + 16);
    buffer = cache2.data() + (16 - (reinterpret_cast<zvUlong>(cache2.data()) & 15)) % 16;
    zvArray<const zvpCollidable*> list;
    // Listed against the ray's direction, so the result shows that hits follow the ray and not the
    // list. The first collidable stands inside box 0, which must not be reported since it is not
    // in the list.
    list.pushBack(&c[1]);
    list.pushBack(&c[0]);
    sweep->calcAabbCacheForCollidables(list, buffer);
    Recorder rec2;
    castOne(zvVector4f(-15, 0, 0), zvVector4f(15, 0, 0), rec2, buffer);
    EXPECT_EQ(rec2.hits,
              (std::vector<const zvpBroadPhaseHandle*>{c[0].getBroadPhaseHandle(), c[1].getBroadPhaseHandle()}));
}

TEST(zvp3AxisSweepGrid, RaysScanWhenTheGridCannotBeBuilt)
{
    // Nine rays over 100 boxes: the ninth would use the grid. With the heap refusing at each step of its
    // build, the rays fall back to the scan and find the same boxes in the same order.
    const int grants[] = {0, 1, 2, 3, 4, 5, 6};
    // Hits as indices into each pass's handles: every pass has handles of its own, and an allocator that does
    // not reuse freed blocks (a sanitizer's) puts them elsewhere.
    std::vector<std::vector<long>> reference;
    for (int pass = -1; pass < int(sizeof(grants) / sizeof(grants[0])); pass++)
    {
        SCOPED_TRACE(pass);
        // The sweep lives in the refusing heap, so that what its grid keeps goes back there.
        zvMemoryRouter& router = zvMemoryRouter::getInstance();
        zvMemoryAllocator& saved = router.heap();
        zvTest::FailingAllocator failing;
        router.setHeap(&failing);
        zvp3AxisSweep* sweep = makeSweep(50.0f, 0);
        std::vector<zvpBroadPhaseHandle> handles(100);
        Pairs pairs;
        for (int i = 0; i < 100; i++)
        {
            const float x = -45.0f + 9.0f * float(i % 10), y = -45.0f + 9.0f * float(i / 10);
            sweep->addObject(&handles[size_t(i)], box(x, y, -1, x + 3, y + 3, 1), pairs);
        }
        // The refusals are reported; the rays go on.
        zvTest::MessageCapture cap;
        if (pass >= 0)
        {
            // Set only after the sweep and its boxes are in place, so the refusals fall on what
            // the casts request. The pass at -1 skips this and supplies the reference.
            failing.setAllocationsBeforeFailure(grants[pass]);
        }
        std::vector<std::vector<long>> hits;
        for (int r = 0; r < 9; r++)
        {
            const float y = -44.0f + 9.0f * float(r);
            // Each ray climbs by 1 while crossing its own row: ray 0 goes from y = -44 to -43,
            // inside boxes spanning -45 to -42. It therefore meets ten boxes.
            const zvVector4f to(48.0f, y + 1.0f, 0.0f);
            zvpBroadPhase::zvpCastRayInput in;
            in.m_from = zvVector4f(-48.0f, y, 0.0f);
            in.m_toBase = &to;
            in.m_numCasts = 1;
            Recorder rec;
            sweep->castRay(in, &rec, 0);
            std::vector<long> indices;
            for (const zvpBroadPhaseHandle* h : rec.hits)
                indices.push_back(long(h - handles.data()));
            hits.push_back(indices);
        }
        // The sweep must go while its own heap is still installed, and before the failing
        // allocator leaves scope. The checks come after both steps, so a failed assertion cannot
        // leave the router pointing at a dead allocator.
        sweep->removeReference();
        router.setHeap(&saved);
        if (pass < 0)
        {
            reference = hits;
            ASSERT_EQ(10u, reference[8].size());
        }
        else
        {
            EXPECT_EQ(reference, hits);
        }
    }
}

TEST(zvp3AxisSweepShift, SmallShiftIsZeroAndGridShiftKeepsPositions)
{
    zvp3AxisSweep* sweep = makeSweep(10.0f, 0);
    zvpBroadPhaseHandle a, b;
    Pairs pairs;
    sweep->addObject(&a, box(0, 0, 0, 1, 1, 1), pairs);
    sweep->addObject(&b, box(-9.99f, 0, 0, -9, 1, 1), pairs);
    zvAabb before;
    sweep->getAabb(&a, before);

    // The world is 20 wide, and this is the width of one of its 65532 steps, about 0.0003.
    const float cell = 20.0f / 65532.0f;
    zvVector4f eff;
    // One and a half cells, either way, is too small to move the grid. The shift reported back is
    // exactly zero, and box a reads the same as before, without any tolerance.
    sweep->shiftBroadPhase(zvVector4f(1.5f * cell, -1.5f * cell, 0), eff, pairs);
    EXPECT_EQ(eff.getComponent<0>(), 0.0f);
    EXPECT_EQ(eff.getComponent<1>(), 0.0f);
    zvAabb after;
    sweep->getAabb(&a, after);
    EXPECT_EQ(after.m_min.getComponent<0>(), before.m_min.getComponent<0>());

    // The grid moves by 1 in x: a keeps its world place, b falls off the
    // low edge into the first cell, and a new box there pairs with it.
    zvpBroadPhaseHandle edge;
    // This box lies wholly below -9, where the low edge will be after the shift, and b reaches up
    // to just that edge.
    sweep->addObject(&edge, box(-9.995f, 0, 0, -9.99f, 1, 1), pairs);
    pairs.clear();
    sweep->shiftBroadPhase(zvVector4f(1, 0, 0), eff, pairs);
    EXPECT_NEAR(eff.getComponent<0>(), 1.0f, 2 * cell);
    sweep->getAabb(&a, after);
    // The box is read back from a grid that has moved, so its place is held only to within two
    // cells.
    EXPECT_NEAR(after.m_min.getComponent<0>(), before.m_min.getComponent<0>(), 2 * cell);
    zvTest::MessageCapture cap;
    sweep->checkConsistency();
    EXPECT_TRUE(cap.lines().empty());
    sweep->removeReference();
}

TEST(zvp3AxisSweepShift, RefusedWithMarkers)
{
    zvp3AxisSweep* sweep = makeSweep(10.0f, 4);
    zvpBroadPhaseHandle a;
    Pairs pairs;
    sweep->addObject(&a, box(-1, 0, 0, 1, 1, 1), pairs);
    zvAabb before, after;
    sweep->getAabb(&a, before);
    zvTest::MessageCapture cap;
    // Starts from nonzero values, so the zero checked below must have been written by the refused
    // call.
    zvVector4f eff(9, 9, 9);
    sweep->shiftAllObjects(zvVector4f(3, 0, 0), eff, pairs);
    EXPECT_TRUE(cap.hasId(0xf0160403));
    EXPECT_EQ(eff.getComponent<0>(), 0.0f);
    sweep->getAabb(&a, after);
    EXPECT_EQ(after.m_min.getComponent<0>(), before.m_min.getComponent<0>());
    // Drops the refusal's own message, so that any line found next comes from the consistency
    // check.
    cap.clear();
    sweep->checkConsistency();
    EXPECT_TRUE(cap.lines().empty());
    sweep->removeReference();
}

TEST(zvp3AxisSweepDefragment, IdsFollowXMinima)
{
    zvp3AxisSweep* sweep = makeSweep(10.0f, 4);
    zvpBroadPhaseHandle h[6];
    // Out of order on purpose, so ids given in order of adding would fail. All values differ, so
    // the sort below is decided by x and never by the id.
    const float xs[6] = {5, -3, 8, -9, 0, 2};
    Pairs pairs;
    for (int i = 0; i < 6; i++)
    {
        sweep->addObject(&h[i], box(xs[i], 0, 0, xs[i] + 4, 1, 1), pairs);
    }
    sweep->defragment();
    std::vector<std::pair<float, zvUint32>> byX;
    for (int i = 0; i < 6; i++)
    {
        byX.push_back({xs[i], h[i].m_id});
    }
    std::sort(byX.begin(), byX.end());
    for (size_t i = 1; i < byX.size(); i++)
    {
        EXPECT_LT(byX[i - 1].second, byX[i].second);
    }
    zvTest::MessageCapture cap;
    sweep->checkConsistency();
    EXPECT_TRUE(cap.lines().empty());
    sweep->removeReference();
}
