/*
 * Exercises a map from directed edges, given by their two end points, to integers: how the key is
 * computed, which lookups hit, growth to 100000 entries, and what a refused allocation leaves
 * behind. The key is a 64-bit checksum over the raw bytes of x, y and z of both points, so a hit
 * needs the same bits in the same order of points. The last test puts a failing allocator in place
 * of the heap, so its map has to be created and destroyed while that allocator is installed.
 */
#include <Ai/Internal/NavMesh/zvaiEdgeValueMap.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Util/zvCrc32StreamWriter.h>
#include <Support/zvTestAllocators.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
    zvVector4f point(float x, float y, float z, float w = 0.0f)
    {
        return zvVector4f(x, y, z, w);
    }
} // namespace

TEST(zvaiEdgeValueMapTest, KeysAreTheXzChecksumOfTheSixCoordinates)
{
    zvCrc64StreamWriter crc;
    // These nine digits are the customary check input for CRC variants, so the expected value pins
    // down the variant before the key test below relies on the writer.
    crc.write("123456789", 9);
    EXPECT_EQ(0x995DC9BBDF1939FAull, crc.getCrc());

    // The w values 7 and -3 are not zero on purpose: a key that took them in could not equal the
    // checksum of the 24 bytes of raw.
    const zvVector4f a = point(1.0f, -2.5f, 3.0f, 7.0f);
    const zvVector4f b = point(0.25f, 8.0f, -1.0f, -3.0f);
    const float raw[6] = {1.0f, -2.5f, 3.0f, 0.25f, 8.0f, -1.0f};
    zvCrc64StreamWriter direct;
    direct.write(raw, 24);
    EXPECT_EQ(direct.getCrc(), zvaiEdgeValueMap::computeKey(a, b));
    EXPECT_NE(zvaiEdgeValueMap::computeKey(a, b), zvaiEdgeValueMap::computeKey(b, a));
}

TEST(zvaiEdgeValueMapTest, LookupsMatchExactPositionsOfTheDirectedEdge)
{
    zvaiEdgeValueMap map;
    const zvVector4f a = point(1.0f, 2.0f, 3.0f);
    const zvVector4f b = point(4.0f, 5.0f, 6.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const zvVector4f n = point(nan, 0.0f, 0.0f);
    EXPECT_EQ(-1, map.getWithDefault(a, b, -1));
    ASSERT_TRUE(map.insert(a, b, 11).isSuccess());
    ASSERT_TRUE(map.insert(point(0.0f, 0.0f, 0.0f), b, 12).isSuccess());
    // The NaN has the same bytes here and in the lookup below, hence the same key, so the miss
    // expected there needs more than a comparison of keys.
    ASSERT_TRUE(map.insert(a, n, 13).isSuccess());
    ASSERT_TRUE(map.insert(a, b, 14).isSuccess());

    struct Case
    {
        const char* what;
        zvVector4f start, end;
        int expected;
    } cases[] = {
        {"the edge", a, b, 11},
        {"the same edge again answers the first value", a, b, 11},
        {"w is ignored", point(1.0f, 2.0f, 3.0f, 9.0f), point(4.0f, 5.0f, 6.0f, -9.0f), 11},
        {"reversed", b, a, -1},
        {"+0.0 is stored, -0.0 asked", point(-0.0f, 0.0f, 0.0f), b, -1},
        {"+0.0 asked", point(0.0f, 0.0f, 0.0f), b, 12},
        {"a NaN edge is never found", a, n, -1},
        {"one bit off", point(std::nextafter(1.0f, 2.0f), 2.0f, 3.0f), b, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, map.getWithDefault(c.start, c.end, -1));
    }
}

TEST(zvaiEdgeValueMapTest, EveryEntryIsFoundWithItsOwnValueAsTheTableGrows)
{
    std::mt19937 rng(2027);
    std::uniform_real_distribution<float> coord(-100.0f, 100.0f);
    // Nine is one more than the eight entries after which the last test sees both arrays grow;
    // 100000 takes the table through many more growths.
    for (int count : {9, 100000})
    {
        SCOPED_TRACE(count);
        zvaiEdgeValueMap map;
        std::vector<zvVector4f> starts, ends;
        for (int i = 0; i < count; ++i)
        {
            starts.push_back(point(coord(rng), coord(rng), coord(rng)));
            ends.push_back(point(coord(rng), coord(rng), coord(rng)));
            ASSERT_TRUE(map.insert(starts.back(), ends.back(), i).isSuccess());
        }
        // Mismatches are counted, so a broken table gives one failure and not thousands. As the
        // value is the entry's own index, an answer taken from another entry counts as wrong too.
        int wrong = 0;
        for (int i = 0; i < count; ++i)
        {
            wrong += map.getWithDefault(starts[i], ends[i], -1) != i;
        }
        EXPECT_EQ(0, wrong);
    }
}

TEST(zvaiEdgeValueMapTest, AFailedInsertLeavesNoUnreachableEntry)
{
    zvMemoryAllocator* saved = &zvMemoryRouter::getInstance().heap();
    zvTest::FailingAllocator failing;
    zvMemoryRouter::getInstance().setHeap(&failing);
    {
        zvaiEdgeValueMap map;
        for (int i = 0; i < 8; ++i)
        {
            ASSERT_TRUE(map.insert(point(float(i), 0.0f, 0.0f), point(0.0f, float(i), 1.0f), i).isSuccess());
        }
        // The ninth entry grows the entry array (allowed) and then the key table (refused).
        for (int allowed : {0, 1})
        {
            SCOPED_TRACE(allowed);
            failing.setAllocationsBeforeFailure(allowed);
            EXPECT_TRUE(map.insert(point(8.0f, 0.0f, 0.0f), point(0.0f, 8.0f, 1.0f), 8).isFailure());
            // Lifts the limit again, so that the next round and the inserts after the loop can
            // allocate.
            failing.setAllocationsBeforeFailure(0x7FFFFFFF);
            // Both sizes must still be 8. With one allocation allowed, the entry array has already
            // grown when the key table is refused, and an entry left there would have no key
            // leading to it.
            EXPECT_EQ(8, map.m_entries.getSize());
            EXPECT_EQ(8, map.m_keyToIndex.getSize());
        }
        ASSERT_TRUE(map.insert(point(9.0f, 0.0f, 0.0f), point(0.0f, 9.0f, 1.0f), 9).isSuccess());
        EXPECT_EQ(9, map.getWithDefault(point(9.0f, 0.0f, 0.0f), point(0.0f, 9.0f, 1.0f), -1));
        EXPECT_EQ(3, map.getWithDefault(point(3.0f, 0.0f, 0.0f), point(0.0f, 3.0f, 1.0f), -1));
    }
    // Read after the inner scope has destroyed the map, since until then its arrays still hold
    // memory of this allocator.
    EXPECT_EQ(0, failing.getBytesInUse());
    zvMemoryRouter::getInstance().setHeap(saved);
}
