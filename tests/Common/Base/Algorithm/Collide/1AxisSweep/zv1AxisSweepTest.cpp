/*
 * Runs the one-axis sweep on small hand-made boxes and on seeded random ones, and compares the
 * pairs it reports with a brute-force test of box against box. A test converts float boxes to
 * integer boxes with their index as key, appends padding, sorts the real boxes, and only then
 * collides them. Sorting moves the boxes but not their keys, so results can still be compared with
 * the unsorted float input. The later tests cover split ranges, refused heap requests, lists with
 * wrong padding and buffers that are too small.
 */
#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Common/Base/Math/Aabb/zvAabb.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace
{
    typedef zv1AxisSweep::AabbInt AabbInt;
    // Being ordered and free of duplicates, two of these compare equal whatever order the sweep
    // found the pairs in. Repeated pairs vanish here, so tests also compare raw counts.
    typedef std::set<std::pair<zvUint32, zvUint32>> PairSet;

    zvAabb box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        return zvAabb(zvVector4f(x0, y0, z0), zvVector4f(x1, y1, z1));
    }

    /// Integer boxes with keys 0.. and four padding boxes.
    std::vector<AabbInt> toInt(const std::vector<zvAabb>& boxes)
    {
        // The sweep wants four end markers right after the last real box. Callers therefore pass
        // the count without them, which is size() - 4.
        std::vector<AabbInt> r(boxes.size() + 4);
        for (size_t i = 0; i < boxes.size(); ++i)
            r[i].set(boxes[i], zvUint32(i));
        for (size_t i = boxes.size(); i < r.size(); ++i)
            r[i].setEndMarker();
        return r;
    }

    // Intervals are closed: a maximum of 1 against a minimum of 1 still overlaps, and -0.0 equals
    // 0.0 in a float comparison. The sweep has to agree with this on exactly touching boxes.
    bool overlaps(const zvAabb& a, const zvAabb& b)
    {
        for (int k = 0; k < 3; ++k)
        {
            if (a.m_min.getComponent(k) > b.m_max.getComponent(k) || b.m_min.getComponent(k) > a.m_max.getComponent(k))
                return false;
        }
        return true;
    }

    std::vector<zvAabb> randomBoxes(std::mt19937& rng, int n)
    {
        std::uniform_real_distribution<float> pos(-50.0f, 50.0f);
        std::uniform_real_distribution<float> ext(0.0f, 6.0f);
        std::vector<zvAabb> r;
        for (int i = 0; i < n; ++i)
        {
            const float x = pos(rng), y = pos(rng), z = pos(rng);
            // Extents start at 0, so a minimum never exceeds its maximum. The three ext draws are
            // function arguments, whose evaluation order C++ leaves open, so one seed can give
            // different boxes on different compilers. Expected pairs must be computed from the
            // boxes, not written down as constants.
            r.push_back(box(x, y, z, x + ext(rng), y + ext(rng), z + ext(rng)));
        }
        return r;
    }

    // Puts the smaller key first, since after sorting by x either box of a pair may be the one the
    // sweep meets first.
    PairSet unordered(const zvArray<zvKeyPair>& pairs)
    {
        PairSet s;
        for (const zvKeyPair& p : pairs)
            s.insert({std::min(p.m_keyA, p.m_keyB), std::max(p.m_keyA, p.m_keyB)});
        return s;
    }
} // namespace

TEST(OneAxisSweep, ConversionKeepsOrderAndSeparatesSignedZero)
{
    // Listed in ascending order with -0.0 before 0.0, so each neighbouring pair must convert to
    // strictly increasing integers.
    const float values[] = {-1e30f, -2.0f, -1.0f, -1e-30f, -0.0f, 0.0f, 1e-30f, 1.0f, 3.0f, 1e30f};
    for (size_t i = 0; i + 1 < ZV_COUNT_OF(values); ++i)
    {
        zvUint32 a, b;
        std::memcpy(&a, &values[i], 4);
        std::memcpy(&b, &values[i + 1], 4);
        EXPECT_LT(AabbInt::convert(a), AabbInt::convert(b)) << values[i];
        // Staying below 2^31 means signed and unsigned comparisons of converted values give the
        // same answer.
        EXPECT_LT(AabbInt::convert(b), 0x80000000u);
    }
    // The bit patterns are those of -0.0 and +0.0, which must land on adjacent integers with
    // nothing between them.
    EXPECT_EQ(AabbInt::convert(0x80000000u) + 1, AabbInt::convert(0u));
}

TEST(OneAxisSweep, TouchingBoxesOverlap)
{
    // Touching in x; touching at -0.0 / +0.0 in y; apart in z for the third box.
    std::vector<zvAabb> boxes = {box(0, -1, 0, 1, -0.0f, 1), box(1, 0.0f, 0, 2, 1, 1), box(0.5f, -1, 1.5f, 3, 1, 2)};
    // In y, box 0 ends at -0.0 and box 1 starts at +0.0, which convert to integers one apart. The
    // pair {0, 1} is expected all the same, so that gap must not separate them.
    std::vector<AabbInt> ints = toInt(boxes);
    zv1AxisSweep::sortAabbs(ints.data(), 3);
    zvArray<zvKeyPair> pairs;
    zv1AxisSweep::collideAA(ints.data(), 3, pairs);
    EXPECT_EQ(unordered(pairs), (PairSet{{0, 1}}));

    zvKeyPair out[4];
    int skipped = -1;
    // With room for no pairs, nothing is written and the one pair found is counted as skipped.
    // Starting skipped at -1 shows that the call sets it.
    EXPECT_EQ(zv1AxisSweep::collideAA(ints.data(), 3, out, 0, skipped), 0);
    EXPECT_EQ(skipped, 1);
}

TEST(OneAxisSweep, MatchesBruteForce)
{
    std::mt19937 rng(77);
    // 301 is not a multiple of four, so this also covers a list whose sort count has to be rounded
    // up.
    const std::vector<zvAabb> a = randomBoxes(rng, 301);
    const std::vector<zvAabb> b = randomBoxes(rng, 400);
    std::vector<AabbInt> ia = toInt(a);
    std::vector<AabbInt> ib = toInt(b);
    zv1AxisSweep::sortAabbs(ia.data(), int(a.size()));
    zv1AxisSweep::sortAabbs(ib.data(), int(b.size()));
    for (size_t i = 0; i + 1 < a.size(); ++i)
        ASSERT_LE(ia[i].m_min[0], ia[i + 1].m_min[0]);

    PairSet expectAA, expectAB;
    for (zvUint32 i = 0; i < a.size(); ++i)
    {
        // Starting at i + 1 visits each pair once with the lower key first, the same form that
        // unordered() produces.
        for (zvUint32 j = i + 1; j < a.size(); ++j)
            if (overlaps(a[i], a[j]))
                expectAA.insert({i, j});
        for (zvUint32 j = 0; j < b.size(); ++j)
            if (overlaps(a[i], b[j]))
                expectAB.insert({i, j});
    }
    ASSERT_FALSE(expectAA.empty());

    zvArray<zvKeyPair> aa;
    zv1AxisSweep::collideAA(ia.data(), int(a.size()), aa);
    // Comparing the raw count catches a pair reported twice, which the set comparison below would
    // hide.
    EXPECT_EQ(int(aa.getSize()), int(expectAA.size()));
    EXPECT_EQ(unordered(aa), expectAA);

    zvArray<zvKeyPair> ab;
    zv1AxisSweep::collideAB(ia.data(), int(a.size()), ib.data(), int(b.size()), ab);
    PairSet gotAB;
    for (const zvKeyPair& p : ab)
        gotAB.insert({p.m_keyA, p.m_keyB}); // A key first whichever list advanced
    EXPECT_EQ(int(ab.getSize()), int(expectAB.size()));
    EXPECT_EQ(gotAB, expectAB);

    // The iterators report the same pairs, one per call, without a pair buffer.
    PairSet iterAB, iterAA;
    int numIterAB = 0, numIterAA = 0;
    for (zv1AxisSweep::PairIterator it(ia.data(), int(a.size()), ib.data(), int(b.size())); it.next(); ++numIterAB)
        iterAB.insert({it.getKeyA(), it.getKeyB()});
    for (zv1AxisSweep::IteratorAA it(ia.data(), int(a.size())); it.next(); ++numIterAA)
        iterAA.insert({std::min(it.getKeyA(), it.getKeyB()), std::max(it.getKeyA(), it.getKeyB())});
    EXPECT_EQ(iterAB, expectAB);
    EXPECT_EQ(numIterAB, int(expectAB.size()));
    EXPECT_EQ(iterAA, expectAA);
    EXPECT_EQ(numIterAA, int(expectAA.size()));

    // Half the room needed: the call must fill the buffer, return its size and count every
    // remaining pair as skipped.
    const int room = int(expectAB.size()) / 2;
    ASSERT_GT(room, 0);
    std::vector<zvKeyPair> fixed(room);
    int skipped = 0;
    EXPECT_EQ(zv1AxisSweep::collideAB(ia.data(), int(a.size()), ib.data(), int(b.size()), fixed.data(), room, skipped),
              room);
    EXPECT_EQ(skipped, int(expectAB.size()) - room);
}

TEST(OneAxisSweep, RangesJoinedInOrderGiveTheWholeSweep)
{
    // Clumped boxes, so that a box's scan runs far past its range's end.
    std::mt19937 rng(5);
    std::vector<zvAabb> boxes = randomBoxes(rng, 240);
    // These 60 boxes share a minimum corner and all overlap one another, giving 60 * 59 / 2 = 1770
    // pairs. That alone passes the check for more than 1000.
    for (int i = 0; i < 60; ++i)
        boxes.push_back(box(1, 1, 1, 2 + 0.01f * float(i), 2, 2));
    const int n = int(boxes.size());
    std::vector<AabbInt> ints = toInt(boxes);
    zv1AxisSweep::sortAabbs(ints.data(), n);
    zvArray<zvKeyPair> whole;
    zv1AxisSweep::collideAA(ints.data(), n, whole);
    ASSERT_GT(whole.getSize(), 1000);

    // With n = 300 these cover the whole list as one range, an empty range at the start, ranges of
    // a single box at both ends, and uneven splits.
    const std::vector<std::vector<int>> cuts = {{0, n}, {0, 0, n}, {0, 1, 2, n - 1, n}, {0, 37, 38, 150, 299, n}};
    for (const std::vector<int>& cut : cuts)
    {
        zvArray<zvKeyPair> joined;
        for (size_t r = 0; r + 1 < cut.size(); ++r)
        {
            zvArray<zvKeyPair> part;
            // Ranges are half open, so cut[r + 1] ends one and begins the next. A range limits
            // which boxes start a scan, not how far the scan reads, so the full n is passed each
            // time.
            EXPECT_TRUE(zv1AxisSweep::collideAARange(ints.data(), n, cut[r], cut[r + 1], part).isSuccess());
            for (const zvKeyPair& p : part)
                joined.pushBack(p);
        }
        ASSERT_EQ(joined.getSize(), whole.getSize()) << cut.size() - 1 << " ranges";
        for (int i = 0; i < whole.getSize(); ++i)
        {
            // Order matters here as well as content: parts appended in range order must reproduce
            // the whole sweep pair by pair.
            ASSERT_EQ(joined[i].m_keyA, whole[i].m_keyA) << "pair " << i;
            ASSERT_EQ(joined[i].m_keyB, whole[i].m_keyB) << "pair " << i;
        }
    }

    // Bad ranges and a list without its padding give no pairs.
    for (const std::pair<int, int>& bad : std::vector<std::pair<int, int>>{{-1, 3}, {5, 4}, {0, n + 1}})
    {
        // A fresh capture for each range, so a message from an earlier one cannot satisfy the
        // check.
        zvTest::MessageCapture cap;
        zvArray<zvKeyPair> part;
        EXPECT_TRUE(zv1AxisSweep::collideAARange(ints.data(), n, bad.first, bad.second, part).isFailure());
        EXPECT_TRUE(cap.hasId(0xAD8752AA));
        EXPECT_EQ(part.getSize(), 0);
    }
    {
        zvTest::MessageCapture cap;
        zvArray<zvKeyPair> part;
        // Counting two boxes too few puts two real boxes and two end markers in the four places
        // after the count, where four markers are required.
        EXPECT_TRUE(zv1AxisSweep::collideAARange(ints.data(), n - 2, 0, 10, part).isFailure());
        EXPECT_EQ(part.getSize(), 0);
    }

    // A pair array that cannot grow says so, keeping the pairs it took in sweep order.
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& heap = router.heap();
    for (int k = 0; k < 3; ++k)
    {
        zvTest::RefuseOneAllocator refuser(heap);
        refuser.m_refuse = k;
        zvArray<zvKeyPair> part;
        router.setHeap(&refuser);
        const zvResult result = zv1AxisSweep::collideAARange(ints.data(), n, 0, n, part);
        // The real heap goes back before any check, because a failing ASSERT leaves the function
        // and would destroy the refuser while the router still points to it.
        router.setHeap(&heap);
        // More than k requests must have been made, otherwise the refusal never happened and the
        // test would prove nothing.
        ASSERT_GT(refuser.m_count, k);
        EXPECT_TRUE(result.isFailure()) << "request " << k;
        ASSERT_LT(part.getSize(), whole.getSize());
        for (int i = 0; i < part.getSize(); ++i)
            ASSERT_EQ(part[i].m_keyB, whole[i].m_keyB);
    }
}

// The array forms under each of their first heap requests refused: they fail, keeping a prefix of the pairs
// in sweep order (they answered success with pairs missing), and succeed with every pair otherwise.
TEST(OneAxisSweep, ArrayFormsThatCannotGrowSaySo)
{
    std::mt19937 rng(11);
    std::vector<zvAabb> a = randomBoxes(rng, 200), b = randomBoxes(rng, 150);
    // The added boxes all overlap, giving at least 40 * 39 / 2 = 780 pairs within a and 40 * 40 =
    // 1600 between a and b. The output then has to grow several times.
    for (int i = 0; i < 40; ++i)
    {
        a.push_back(box(1, 1, 1, 2 + 0.01f * float(i), 2, 2));
        b.push_back(box(1.5f, 1, 1, 3, 2, 2));
    }
    std::vector<AabbInt> ia = toInt(a), ib = toInt(b);
    zv1AxisSweep::sortAabbs(ia.data(), int(a.size()));
    zv1AxisSweep::sortAabbs(ib.data(), int(b.size()));
    typedef zvResult (*Form)(const std::vector<AabbInt>&, const std::vector<AabbInt>&, zvArray<zvKeyPair>&);
    // Both forms share one signature so that a single loop can drive them; AA ignores its second
    // list. The - 4 takes off the padding that toInt() added.
    const std::pair<const char*, Form> forms[] = {
        {"AA", [](const std::vector<AabbInt>& x, const std::vector<AabbInt>&, zvArray<zvKeyPair>& out)
         { return zv1AxisSweep::collideAA(x.data(), int(x.size()) - 4, out); }},
        {"AB", [](const std::vector<AabbInt>& x, const std::vector<AabbInt>& y, zvArray<zvKeyPair>& out)
         { return zv1AxisSweep::collideAB(x.data(), int(x.size()) - 4, y.data(), int(y.size()) - 4, out); }},
    };
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& heap = router.heap();
    for (const auto& form : forms)
    {
        zvArray<zvKeyPair> whole;
        ASSERT_TRUE(form.second(ia, ib, whole).isSuccess()) << form.first;
        ASSERT_GT(whole.getSize(), 500) << form.first;
        for (int k = 0; k < 3; ++k)
        {
            zvTest::RefuseOneAllocator refuser(heap);
            refuser.m_refuse = k;
            zvArray<zvKeyPair> part;
            router.setHeap(&refuser);
            const zvResult result = form.second(ia, ib, part);
            router.setHeap(&heap);
            ASSERT_GT(refuser.m_count, k) << form.first;
            EXPECT_TRUE(result.isFailure()) << form.first << ", request " << k;
            ASSERT_LT(part.getSize(), whole.getSize()) << form.first;
            for (int i = 0; i < part.getSize(); ++i)
            {
                ASSERT_EQ(part[i].m_keyA, whole[i].m_keyA) << form.first;
                ASSERT_EQ(part[i].m_keyB, whole[i].m_keyB) << form.first;
            }
        }
    }
}

TEST(OneAxisSweep, ListsWithoutPaddingAreRefused)
{
    // Two real boxes at 0 and 1, then end markers at 2 to 5.
    std::vector<AabbInt> ints = toInt({box(0, 0, 0, 1, 1, 1), box(0, 0, 0, 1, 1, 1)});
    zvTest::MessageCapture cap;

    // The count includes a padding element.
    zvArray<zvKeyPair> pairs;
    zv1AxisSweep::collideAA(ints.data(), 3, pairs);
    EXPECT_TRUE(cap.hasId(0xAD8751AA));
    EXPECT_EQ(pairs.getSize(), 0);

    // Only three padding elements follow.
    cap.clear();
    // Overwrites the last end marker with a real box.
    ints[5].set(box(5, 5, 5, 6, 6, 6), 9);
    int skipped = 0;
    zvKeyPair out[4];
    EXPECT_EQ(zv1AxisSweep::collideAA(ints.data(), 2, out, 4, skipped), 0);
    EXPECT_TRUE(cap.hasId(0xAD8757AB));
    cap.clear();
    EXPECT_EQ(zv1AxisSweep::collideAB(ints.data(), 2, ints.data(), 2, out, 4, skipped), 0);
    EXPECT_TRUE(cap.hasId(0xAD8757AB));

    // Caller buffers that are too small for the rounded count.
    cap.clear();
    zvArray<zvRadixSort::SortData32> keys;
    zvArray<AabbInt> boxes;
    // Two boxes round up to four, so three keys are one short while four boxes are enough.
    keys.setSize(3);
    boxes.setSize(4);
    zv1AxisSweep::sortAabbsUsingBuffers(ints.data(), 2, keys, boxes);
    EXPECT_TRUE(cap.hasId(0x3BB9CAE0));
}
