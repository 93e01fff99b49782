/*
 * Pins down the comparison functions the boolean operation sorts its records with. They take
 * pointers and answer 1 when the left record goes first, otherwise 0, also for equal records. The
 * tests fix which fields decide, whether words compare signed or unsigned, and what a NaN key
 * gives; the last one runs a real sort with one of the orders.
 */
#include <Ai/Internal/Boolean/zvaiBooleanOperation.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace
{
    typedef zvaiBooleanOperation Op;

    // The third field stays 0; key fills the fourth, which lessByFourthField reads.
    Op::SortVertex sv(zvUint32 feature, zvInt32 index, float key = 0.0f)
    {
        return Op::SortVertex{feature, index, 0, key};
    }

    const float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST(zvaiBooleanOperationSortOrder, IndexPairComparesTheFirstWordUnsignedAndTheSecondSigned)
{
    struct Row
    {
        Op::SortVertex left, right;
        int expected;
    };
    // Rows with 0xFFFFFFFF and 0x80000000 would give the opposite answers if the first word were
    // compared as signed; the -3 row does the same job for the second word.
    const Row rows[] = {
        {sv(1, 5), sv(1, -3), 0},
        {sv(1, -3), sv(1, 5), 1},
        {sv(0xFFFFFFFFu, 0), sv(0, 0), 0},
        {sv(0, 0), sv(0xFFFFFFFFu, 0), 1},
        {sv(0x80000000u, 0), sv(0x7FFFFFFFu, 0), 0},
        {sv(2, 7), sv(2, 7), 0},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(r.expected, Op::lessByIndexPair(&r.left, &r.right)) << r.left.m_feature << "," << r.left.m_index;
    }
}

TEST(zvaiBooleanOperationSortOrder, IndexThenValueComparesTheFirstWordSignedThenTheFloat)
{
    // The first word outranks the float: a goes before b on -1 against 0, although its value 2.0
    // is larger.
    const Op::EdgeEdgeIntersect a{-1, 9, 2.0f};
    const Op::EdgeEdgeIntersect b{0, 3, 1.0f};
    EXPECT_EQ(1, Op::lessByIndexThenValue(&a, &b));
    EXPECT_EQ(0, Op::lessByIndexThenValue(&b, &a));
    const Op::EdgeEdgeIntersect c{0, 1, 0.5f};
    EXPECT_EQ(1, Op::lessByIndexThenValue(&c, &b));
    EXPECT_EQ(0, Op::lessByIndexThenValue(&b, &c));
}

TEST(zvaiBooleanOperationSortOrder, ThirdFieldComparesUnsignedWithTheEndMarkerLast)
{
    Op::Edge a, b;
    // The first two fields favour a, so the expected answers show that they are not consulted.
    a.set(1, 2, 0xFFFFFFFFu, 0);
    b.set(9, 9, 5, 0);
    EXPECT_EQ(0, Op::lessByThirdField(&a, &b));
    EXPECT_EQ(1, Op::lessByThirdField(&b, &a));
}

TEST(zvaiBooleanOperationSortOrder, EveryOrderAnswersZeroAgainstItselfAndForANaN)
{
    const Op::SortVertex s = sv(3, -4, 1.5f);
    // Same first words as the finite record, so the comparison cannot be settled before it reaches
    // the NaN.
    const Op::SortVertex sn = sv(3, -4, kNaN);
    const Op::EdgeEdgeIntersect e{4, 0, 1.5f};
    const Op::EdgeEdgeIntersect en{4, 0, kNaN};
    Op::Edge g;
    g.set(1, 2, 3, 4);
    // std::sort requires that no element is less than itself; answering 1 here would break that
    // contract.
    EXPECT_EQ(0, Op::lessByIndexPair(&s, &s));
    EXPECT_EQ(0, Op::lessByFourthField(&s, &s));
    EXPECT_EQ(0, Op::lessByIndexThenValue(&e, &e));
    EXPECT_EQ(0, Op::lessByThirdField(&g, &g));
    EXPECT_EQ(0, Op::lessByFourthField(&s, &sn));
    EXPECT_EQ(0, Op::lessByFourthField(&sn, &s));
    EXPECT_EQ(0, Op::lessByIndexThenValue(&e, &en));
    EXPECT_EQ(0, Op::lessByIndexThenValue(&en, &e));
}

TEST(zvaiBooleanOperationSortOrder, SortingWithAnOrderLeavesEveryNeighbourPairUnordered)
{
    std::mt19937 rng(207);
    std::uniform_int_distribution<int> small(-3, 3);
    std::vector<Op::SortVertex> v;
    for (int i = 0; i < 200; i++)
    {
        // A negative draw wraps when converted, -1 becoming 0xFFFFFFFF. With 49 possible index
        // pairs for 200 records, duplicates are certain.
        v.push_back(sv(zvUint32(small(rng)), small(rng), float(small(rng))));
    }
    std::sort(v.begin(), v.end(),
              [](const Op::SortVertex& a, const Op::SortVertex& b) { return Op::lessByIndexPair(&a, &b) != 0; });
    for (size_t i = 1; i < v.size(); i++)
    {
        EXPECT_EQ(0, Op::lessByIndexPair(&v[i], &v[i - 1]));
        // The first word counts as unsigned: the negative values sort after the others.
        EXPECT_LE(v[i - 1].m_feature, v[i].m_feature);
    }
}
