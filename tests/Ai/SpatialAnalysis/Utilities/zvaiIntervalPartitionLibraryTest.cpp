// The partition library's block layout, its readers and clamping, and the
// check a loaded library goes through.

#include <Ai/SpatialAnalysis/Utilities/zvaiIntervalPartitionLibrary.h>

#include <Ai/Internal/SegmentCasting/zvaiIntervalPartitionTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace
{
    typedef zvaiIntervalPartitionLibrary Library;

    using zvaiIntervalPartitionTest::Row;

    zvaiIntervalPartition make(const std::vector<Row>& rows)
    {
        zvaiIntervalPartition p;
        zvaiIntervalPartitionTest::fill(p, rows);
        return p;
    }

    // Each row is left, right, slope, offset and data word, with y = slope * x + offset. The open
    // gap between 0.25 and 0.75 is what the reader and clamping tests rely on.
    const std::vector<Row> s_gapped = {{0.0f, 0.25f, 2.0f, 1.0f, 7}, {0.75f, 1.0f, -1.0f, 3.0f, -5}};
} // namespace

TEST(zvaiIntervalPartitionLibrary, BlocksFollowEachOtherWithTheRequestedParts)
{
    // An interval takes two floats for its bounds, two more with y data and one more with int
    // data, hence 2, 4, 3 and 5.
    struct Case
    {
        bool y, data;
        int perInterval;
    };
    const Case cases[] = {{false, false, 2}, {true, false, 4}, {false, true, 3}, {true, true, 5}};
    Library lib;
    const zvaiIntervalPartition p = make(s_gapped);
    // Where the next block should begin. With two intervals each, the blocks take 4, 8, 6 and 10
    // floats, so they start at 0, 4, 12 and 18 and the data ends at 28.
    zvUint32 offset = 0;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(i, lib.addPartition(p, cases[i].y, cases[i].data));
        const Library::PartitionRecord& pr = lib.m_partitionRecords[i];
        EXPECT_EQ(offset, pr.m_intervalDataOffset);
        EXPECT_EQ(2, pr.m_numIntervals);
        offset += zvUint32(2 * cases[i].perInterval);
        EXPECT_EQ(int(offset), lib.m_data.getSize()) << i;
    }
    // The last block: bounds, offset/slope pairs, then the data words bit for bit.
    const float* block = lib.m_data.begin() + lib.m_partitionRecords[3].m_intervalDataOffset;
    // Values are grouped by kind, not by interval: both pairs of bounds first, then both pairs
    // with the offset ahead of the slope, the reverse of a row's order.
    const std::vector<float> expected = {0.0f, 0.25f, 0.75f, 1.0f, 1.0f, 2.0f, 3.0f, -1.0f};
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ(expected[k], block[k]) << k;
    }
    // The data words sit in the float array as raw bits, so they have to be read back with a bit
    // cast; a numeric conversion would give another value.
    EXPECT_EQ(7, std::bit_cast<int>(block[8]));
    EXPECT_EQ(-5, std::bit_cast<int>(block[9]));

    zvaiIntervalPartition::Interval v;
    // Partition 0 was stored without y or int data, so its intervals read back with slope 0,
    // offset 0 and data -1 and not with the values of the source rows.
    ASSERT_TRUE(lib.getInterval(0, 1, v));
    EXPECT_EQ(0.75f, v.m_leftX);
    EXPECT_EQ(0.0f, v.m_slope);
    EXPECT_EQ(0.0f, v.m_offset);
    EXPECT_EQ(-1, v.m_intData);
    ASSERT_TRUE(lib.getInterval(2, 0, v));
    EXPECT_EQ(7, v.m_intData);
    ASSERT_TRUE(lib.getInterval(3, 1, v));
    EXPECT_EQ(-1.0f, v.m_slope);
    EXPECT_EQ(3.0f, v.m_offset);
    EXPECT_EQ(-5, v.m_intData);
    EXPECT_TRUE(lib.validate());
}

TEST(zvaiIntervalPartitionLibrary, ReadersFindTheIntervalWithBothEndsInside)
{
    Library lib;
    const int p = lib.addPartition(make(s_gapped), true, true);
    for (float x : {0.0f, 0.25f, 0.75f, 1.0f, 0.1f})
    {
        EXPECT_TRUE(lib.isInside(p, x)) << x;
    }
    // One point before the first interval, one in the gap and one past the last.
    for (float x : {-0.1f, 0.5f, 1.1f})
    {
        EXPECT_FALSE(lib.isInside(p, x)) << x;
        // The 42s show that a failed read leaves the caller's variables untouched.
        float y = 42.0f;
        int data = 42;
        EXPECT_FALSE(lib.evaluateY(p, x, y));
        EXPECT_FALSE(lib.getIntData(p, x, data));
        EXPECT_EQ(42.0f, y);
        EXPECT_EQ(42, data);
    }
    float y = 0.0f;
    int data = 0;
    // The first interval gives 2 * 0.25 + 1 = 1.5 at its right end, the second -1 * 1 + 3 = 2 at
    // its own.
    EXPECT_TRUE(lib.evaluateY(p, 0.25f, y));
    EXPECT_EQ(1.5f, y);
    EXPECT_TRUE(lib.evaluateY(p, 1.0f, y));
    EXPECT_EQ(2.0f, y);
    EXPECT_TRUE(lib.getIntData(p, 0.8f, data));
    EXPECT_EQ(-5, data);
}

TEST(zvaiIntervalPartitionLibrary, ClampXSnapsIntoTheNearestInterval)
{
    Library lib;
    const int p = lib.addPartition(make(s_gapped), true, false);
    // Pairs of input and expected x. The gap's middle, 0.5, is equally far from both intervals and
    // goes to the right one, while 0.49 goes left. A point already inside or on an end stays as it
    // is.
    const float cases[][2] = {{0.375f, 0.25f}, {0.625f, 0.75f},  {0.5f, 0.75f}, {0.49f, 0.25f}, {-1.0f, 0.0f},
                              {2.0f, 1.0f},    {0.875f, 0.875f}, {0.1f, 0.1f},  {0.25f, 0.25f}};
    for (const auto& c : cases)
    {
        float x = c[0];
        EXPECT_TRUE(lib.clampX(p, x));
        EXPECT_EQ(c[1], x) << c[0];
    }
}

TEST(zvaiIntervalPartitionLibrary, AnEmptyPartitionHasARecordAndAnswersFalse)
{
    Library lib;
    lib.addPartition(make(s_gapped), true, true);
    const int empty = lib.addPartition(zvaiIntervalPartition(), true, true);
    EXPECT_EQ(1, empty);
    EXPECT_EQ(0, lib.getNumIntervals(empty));
    // An empty partition adds no floats, so its block starts where the data ends.
    EXPECT_EQ(zvUint32(lib.m_data.getSize()), lib.m_partitionRecords[empty].m_intervalDataOffset);
    float x = 0.5f, y = 0.0f;
    int data = 0;
    EXPECT_FALSE(lib.isInside(empty, 0.5f));
    EXPECT_FALSE(lib.evaluateY(empty, 0.5f, y));
    EXPECT_FALSE(lib.getIntData(empty, 0.5f, data));
    EXPECT_FALSE(lib.clampX(empty, x));
    // A clamp with no interval to snap to leaves x alone.
    EXPECT_EQ(0.5f, x);
}

TEST(zvaiIntervalPartitionLibrary, MisuseIsReportedAndStoresOrReadsNothing)
{
    Library lib;
    const int p = lib.addPartition(make(s_gapped), false, false);
    // 0x10000 intervals are one more than the 16-bit count of a record can hold. They are ordered
    // and disjoint, [0, 1], [2, 3] and so on, so the count is the reason for the refusal.
    zvaiIntervalPartition big;
    big.m_intervals.setSize(0x10000);
    for (int i = 0; i < big.getNumIntervals(); ++i)
    {
        big.m_intervals[i] = zvaiIntervalPartition::Interval::makeDomain(float(2 * i), float(2 * i + 1));
    }
    const int size = lib.m_data.getSize();
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(-1, lib.addPartition(big, false, false));
        EXPECT_TRUE(capture.contains("intervalPartition.getNumIntervals() <= 0xFFFF"));
        // The interval runs backwards, from 1 to 0, which fails the partition's own check.
        EXPECT_EQ(-1, lib.addPartition(make({{1.0f, 0.0f, 0.0f, 0.0f, -1}}), false, false));
        EXPECT_TRUE(capture.contains("intervalPartition.isOk()"));
    }
    EXPECT_EQ(1, lib.getNumPartitions());
    EXPECT_EQ(size, lib.m_data.getSize());

    zvTest::MessageCapture capture;
    float y = 0.0f, x = 0.5f;
    int data = 0;
    zvaiIntervalPartition::Interval v;
    // x = 0.1 lies inside an interval, so the refusal comes from the missing y data and not from
    // the position.
    EXPECT_FALSE(lib.evaluateY(p, 0.1f, y));
    EXPECT_TRUE(capture.contains("pr.m_hasYData"));
    EXPECT_FALSE(lib.getIntData(p, 0.1f, data));
    EXPECT_TRUE(capture.contains("pr.m_hasIntData"));
    // Cleared so that the counts below cover just these four calls: three bad partition indices,
    // as the library holds one partition, and one interval index equal to the interval count.
    capture.clear();
    EXPECT_FALSE(lib.isInside(1, 0.1f));
    EXPECT_FALSE(lib.clampX(-1, x));
    EXPECT_EQ(0, lib.getNumIntervals(5));
    EXPECT_FALSE(lib.getInterval(p, 2, v));
    EXPECT_EQ(3, capture.count("i >= 0 && i < m_size"));
    EXPECT_EQ(1, capture.count("intervalIndex < pr.m_numIntervals"));
}

TEST(zvaiIntervalPartitionLibrary, ValidationRefusesBlocksOutsideTheData)
{
    Library lib;
    lib.addPartition(make(s_gapped), true, true);
    lib.addPartition(make(s_gapped), false, false);
    ASSERT_TRUE(lib.validate());
    struct Case
    {
        zvUint32 offset;
        zvUint16 count;
    };
    // The data holds 10 + 4 = 14 floats and partition 1 uses two per interval. Offset 11 with two
    // intervals would end at 15. At 0xFFFFFFFF a 32-bit sum of offset and size wraps round to 1
    // and would seem to fit. The last case needs 131070 floats.
    const Case cases[] = {{11, 2}, {0xFFFFFFFFu, 1}, {0, 0xFFFF}};
    for (const Case& c : cases)
    {
        Library::PartitionRecord& pr = lib.m_partitionRecords[1];
        const Library::PartitionRecord saved = pr;
        pr.m_intervalDataOffset = c.offset;
        pr.m_numIntervals = c.count;
        zvTest::MessageCapture capture;
        EXPECT_FALSE(lib.validate()) << c.offset;
        EXPECT_TRUE(capture.contains("Partition 1 has a block outside the library's data"));
        // A reader of a library nobody validated refuses the block too.
        capture.clear();
        float x = 0.1f;
        EXPECT_FALSE(lib.isInside(1, 0.1f));
        EXPECT_FALSE(lib.clampX(1, x));
        EXPECT_EQ(0, lib.getNumIntervals(1));
        // One report from each of the three readers.
        EXPECT_EQ(3, capture.count("has a block outside"));
        pr = saved;
    }
}
