#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpRepeatedKeys.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
    using Key = std::pair<const void*, const void*>;

    const void* at(int i)
    {
        return reinterpret_cast<const void*>(zvUlong(0x10000) + zvUlong(i) * 16);
    }

    zvUint64 pairHash(const Key& key)
    {
        return zvpRepeatedKeys::hashPointer(key.first) ^ (zvpRepeatedKeys::hashPointer(key.second) >> 17);
    }

    /// Every key in one slot's run: the probe walks the whole table and wraps past its end.
    zvUint64 sameSlot(const Key&)
    {
        return ~zvUint64(0);
    }

    struct Row
    {
        const char* m_name;
        std::vector<Key> m_keys;
        bool m_repeated;
    };

    std::vector<Row> rows()
    {
        const Key none(ZV_NULL, ZV_NULL);
        std::vector<Key> many;
        for (int i = 0; i < 1000; i++)
            many.emplace_back(at(i), at(i + 1));
        std::vector<Key> manyRepeatedLast = many;
        manyRepeatedLast.push_back(many[3]);
        // The same two collidables in the other order are another key: the callers order them.
        std::vector<Key> swapped = {{at(1), at(2)}, {at(2), at(1)}};
        return {
            {"none", {}, false},
            {"one", {{at(1), at(2)}}, false},
            {"twoEqual", {{at(1), at(2)}, {at(1), at(2)}}, true},
            {"sharedFirstOnly", {{at(1), at(2)}, {at(1), at(3)}, {at(4), at(2)}}, false},
            {"swapped", swapped, false},
            {"manyDistinct", many, false},
            {"manyRepeatedLast", manyRepeatedLast, true},
            // Empty keys stand for entries without one, however many.
            {"emptyKeys", {none, {at(1), at(2)}, none, {at(3), at(4)}, none}, false},
            {"emptyKeysAndARepeat", {none, {at(1), at(2)}, none, {at(1), at(2)}}, true},
        };
    }
} // namespace

TEST(zvpRepeatedKeysTest, FindsARepeatWhateverTheHashes)
{
    const Key none(ZV_NULL, ZV_NULL);
    for (const Row& row : rows())
    {
        const int n = int(row.m_keys.size());
        EXPECT_EQ(zvpRepeatedKeys::anyRepeated(row.m_keys.data(), n, none, &pairHash), row.m_repeated) << row.m_name;
        EXPECT_EQ(zvpRepeatedKeys::anyRepeated(row.m_keys.data(), n, none, &sameSlot), row.m_repeated)
            << row.m_name << " (one slot)";
    }
}
