/*
 * Tests a hash map with open addressing: a key goes to its home slot or the next free one after
 * it, wrapping at the end of a power-of-two table. Three rules recur: at most half of the slots
 * are filled, the key with all bits set marks an empty slot and cannot be stored, and removal
 * closes the hole so that probing never stops early. The base class takes an allocator with each
 * call, which lets tests inject failures; the derived maps use the heap on their own. Iterators
 * are slot indices, and the capacity serves as the end.
 */
#include <Common/Base/Container/PointerMap/zvMap.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace
{
    constexpr zvUint32 ID_GROWTH_FAILED = 0x3D1A62F8;

    typedef zvMap<zvUint32, zvUint32> Map32;
    typedef zvMap<zvUint64, zvUint64> Map64;
    typedef zvMapBase<zvUint32, zvUint32> MapBase32;

    /// The nth key (from 0) whose home slot in a table of mod + 1 slots is home.
    zvUint32 keyWithHome(zvUint32 home, int nth, zvUint32 mod = 7)
    {
        // Steps by 16 because the low four bits do not enter the hash; a smaller step would give
        // several keys in a row the same home for no gain.
        for (zvUint32 k = 0x10;; k += 0x10)
        {
            // nth drops only on a matching home, thanks to the short circuit. home must not exceed
            // mod, or no key would match and the search would not end.
            if (zvMapOperations<zvUint32>::hash(k, mod) == home && nth-- == 0)
                return k;
        }
    }

    /// A map over a test allocator that frees its table at the end of the test.
    struct MapOn
    {
        explicit MapOn(zvMemoryAllocator& a) : m_alloc(a) {}
        // The base map needs the allocator to free its table, so the wrapper remembers it. The
        // allocator must outlive this object.
        ~MapOn() { m_map.clearAndDeallocate(m_alloc); }
        zvMemoryAllocator& m_alloc;
        MapBase32 m_map;
    };
}

TEST(PointerMap, TableStartsAt8SlotsAndDoublesBeforePassingHalfLoad)
{
    Map32 m;
    EXPECT_EQ(m.getCapacity(), 0);
    EXPECT_EQ(m.findKey(5), 0); // the end iterator of a map without table
    EXPECT_FALSE(m.hasKey(5));

    EXPECT_EQ(m.insert(0x100, 1), 1);
    EXPECT_EQ(m.getCapacity(), 8);
    for (zvUint32 k = 0x200; k <= 0x400; k += 0x100)
        m.insert(k, 1);
    // Four keys in eight slots are exactly half, which is still allowed.
    EXPECT_EQ(m.getSize(), 4);
    EXPECT_EQ(m.getCapacity(), 8);
    // A fifth key would pass half, so the table doubles first.
    EXPECT_EQ(m.insert(0x500, 5), 1);
    EXPECT_EQ(m.getCapacity(), 16);
    // Each slot holds a 4-byte key and a 4-byte value.
    EXPECT_EQ(m.getMemSize(), 16 * 8);

    // Replacing an existing key at the half-load limit grows the table too.
    Map32 r;
    for (zvUint32 k = 1; k <= 4; ++k)
        r.insert(k << 8, k);
    // insert returns 0 when the key was already there and only its value changed. The growth check
    // runs before the key is looked up, so the table doubles although the count stays at 4.
    EXPECT_EQ(r.insert(1 << 8, 9), 0);
    EXPECT_EQ(r.getCapacity(), 16);
    EXPECT_EQ(r.getSize(), 4);
    EXPECT_EQ(r.getWithDefault(1 << 8, 0), 9u);
    EXPECT_TRUE(r.isOk());
}

TEST(PointerMap, InsertReplacesAndFindOrInsertKeepsTheOldValue)
{
    Map32 m;
    EXPECT_EQ(m.insert(0x40, 1), 1);
    EXPECT_EQ(m.insert(0x40, 2), 0);
    EXPECT_EQ(m.getWithDefault(0x40, 0), 2u);

    // The 7 is used only if the key is new, so the stored 2 stays.
    Map32::Iterator it = m.findOrInsertKey(0x40, 7);
    EXPECT_EQ(m.getValue(it), 2u);
    it = m.findOrInsertKey(0x80, 7);
    EXPECT_EQ(m.getKey(it), 0x80u);
    EXPECT_EQ(m.getValue(it), 7u);
    m.setValue(it, 8);

    zvUint32 v = 123;
    EXPECT_EQ(m.get(0x80, &v), ZV_SUCCESS);
    EXPECT_EQ(v, 8u);
    EXPECT_EQ(m.get(0x99, &v), ZV_FAILURE);
    // A failed get leaves the output variable as it was.
    EXPECT_EQ(v, 8u);
    EXPECT_EQ(m.getWithDefault(0x99, 77), 77u);

    EXPECT_EQ(m.removeKey(0x40), ZV_SUCCESS);
    EXPECT_EQ(m.removeKey(0x40), ZV_FAILURE);
    EXPECT_EQ(m.getSize(), 1);
}

TEST(PointerMap, RemovalShiftsCollidingKeysBack)
{
    struct Case
    {
        const char* m_name;
        std::vector<zvUint32> m_homes; // of the keys, inserted in this order
        int m_remove;
        std::vector<zvUint32> m_expectedSlots; // of the other keys, in insertion order
    };
    // Slots are numbered 0 to 7. In the last case the keys sit in 7, 0, 1 and 2; removing the one
    // in slot 0 pulls the third from 1 to 0 and the fourth from 2 to 1, giving 7, 0, 1. In the
    // case with homes 3, 4, 4 nothing may move into slot 3, because a key in front of its home
    // would not be found.
    const Case cases[] = {
        {"shared home: the second moves back", {3, 3}, 0, {3}},
        {"run of three, middle removed", {3, 3, 3}, 1, {3, 4}},
        {"last of a run: nothing moves", {3, 3, 3}, 2, {3, 4}},
        {"keys at their home stay", {3, 4, 4}, 0, {4, 5}},
        {"run wrapping from the last slot", {7, 7, 7}, 0, {7, 0}},
        {"wrapped key whose home is slot 0", {7, 7, 0}, 0, {7, 0}},
        {"mixed homes across the wrap", {6, 6, 7, 6}, 0, {6, 7, 0}},
        {"hole at slot 0 of a wrapped run", {7, 7, 7, 0}, 1, {7, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        Map32 m;
        // Fixes the table at 8 slots, enough for the longest case of four keys, so no growth
        // disturbs the layout.
        m.reserve(4); // 8 slots
        ASSERT_EQ(m.getCapacity(), 8);
        std::vector<zvUint32> keys;
        std::vector<int> seen(8, 0);
        for (zvUint32 home : c.m_homes)
        {
            // The counter per home makes each key distinct while keeping the wanted collision.
            keys.push_back(keyWithHome(home, seen[home]++));
            m.insert(keys.back(), keys.back() + 1);
        }
        ASSERT_EQ(m.getCapacity(), 8);

        zvTest::MessageCapture cap;
        m.remove(m.findKey(keys[c.m_remove]));
        EXPECT_FALSE(m.hasKey(keys[c.m_remove]));
        EXPECT_EQ(m.getSize(), int(keys.size()) - 1);
        std::vector<zvUint32> slots;
        for (size_t i = 0; i < keys.size(); ++i)
        {
            if (int(i) == c.m_remove)
                continue;
            // The iterator is the slot number, so this records where the key lies now.
            slots.push_back(zvUint32(m.findKey(keys[i])));
            EXPECT_EQ(m.getWithDefault(keys[i], 0), keys[i] + 1);
        }
        EXPECT_EQ(slots, c.m_expectedSlots);
        EXPECT_TRUE(m.isOk());
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
    }

    // The low four bits do not enter the hash.
    Map32 m;
    m.insert(0x10, 1);
    m.insert(0x1F, 2);
    const Map32::Iterator home = m.findKey(0x10);
    // The second key follows the first; the mask covers a home in the last slot, whose neighbour
    // is slot 0.
    EXPECT_EQ(m.findKey(0x1F), (home + 1) & 7);
    m.removeKey(0x10);
    EXPECT_EQ(m.findKey(0x1F), home);
}

TEST(PointerMap, SixtyFourBitKeysHashTheirLowWord)
{
    Map64 m;
    const zvUint64 a = 0x0000000100000040ull;
    const zvUint64 b = 0x0000000200000040ull;
    // a, b and the later 0x40 differ only in the high word, so all three share one home and are
    // told apart by comparing the full key.
    EXPECT_EQ(zvMapOperations<zvUint64>::hash(a, 7), zvMapOperations<zvUint64>::hash(b, 7));
    m.insert(a, 1);
    m.insert(b, 2);
    m.insert(0x40, 3);
    EXPECT_EQ(m.getWithDefault(b, 0), 2u);
    m.removeKey(a);
    // Removing the first key of the run must leave the other two reachable.
    EXPECT_EQ(m.getWithDefault(b, 0), 2u);
    EXPECT_EQ(m.getWithDefault(0x40, 0), 3u);
    EXPECT_TRUE(m.isOk());

    // Only both halves all ones is the empty key.
    EXPECT_EQ(m.insert(0xFFFFFFFFull, 4), 1);
    EXPECT_EQ(m.insert(0xFFFFFFFF00000000ull, 5), 1);
    zvTest::MessageCapture cap;
    EXPECT_EQ(m.insert(~zvUint64(0), 6), 0);
    EXPECT_TRUE(cap.hasId(0x19291575));
    // b, 0x40 and the two keys with one half set; the refused key adds nothing.
    EXPECT_EQ(m.getSize(), 4);
    EXPECT_TRUE(m.isOk());
}

TEST(PointerMap, EmptyKeyIsRefused)
{
    Map32 m;
    zvTest::MessageCapture cap;
    EXPECT_EQ(m.insert(0xFFFFFFFFu, 1), 0);
    // Preset to success, so the failure below proves that tryInsert wrote it.
    zvResult res = ZV_SUCCESS;
    EXPECT_EQ(m.tryInsert(0xFFFFFFFFu, 1, res), 0);
    EXPECT_EQ(res, ZV_FAILURE);
    EXPECT_EQ(cap.countId(0x19291575), 2);
    EXPECT_EQ(m.getSize(), 0);
    EXPECT_FALSE(m.hasKey(0xFFFFFFFFu));
}

TEST(PointerMap, CallerBufferIsUsedUntilOutgrownAndNeverFreed)
{
    // 64 bytes make 8 slots of 8 bytes, the smallest table.
    alignas(16) unsigned char buffer[64];
    Map32 m(buffer, sizeof(buffer));
    // The top bit of the element count says the table is not the map's to free; the count itself
    // is 0.
    EXPECT_EQ(zvUint32(m.m_numElems), 0x80000000u);
    EXPECT_EQ(m.getCapacity(), 8);
    for (zvUint32 k = 1; k <= 4; ++k)
        m.insert(k << 4, k);
    EXPECT_EQ(static_cast<void*>(m.m_elem), static_cast<void*>(buffer));
    unsigned char before[64];
    // A snapshot of the full buffer, to show below that growth copies out of it without writing to
    // it.
    std::memcpy(before, buffer, sizeof(buffer));

    zvTest::MessageCapture cap;
    m.insert(5 << 4, 5);
    EXPECT_NE(static_cast<void*>(m.m_elem), static_cast<void*>(buffer));
    EXPECT_EQ(m.getCapacity(), 16);
    // The new table belongs to the map, so the flag must go or the table would never be freed.
    EXPECT_EQ(m.m_numElems & MapBase32::DONT_DEALLOCATE_FLAG, 0);
    EXPECT_EQ(std::memcmp(before, buffer, sizeof(buffer)), 0);
    for (zvUint32 k = 1; k <= 5; ++k)
        EXPECT_EQ(m.getWithDefault(k << 4, 0), k);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();

    // Buffers that would break the probing are reported and not used.
    struct Bad
    {
        int m_bytes;
        zvUint32 m_id;
    };
    // These sizes give 7, 6 and 12 slots. The first two are below the minimum of 8; 12 is large
    // enough but not a power of two, which the index mask requires.
    for (const Bad& bad : {Bad{56, 0x6129A7BC}, Bad{48, 0x6129A7BC}, Bad{96, 0x549309BE}})
    {
        SCOPED_TRACE(bad.m_bytes);
        cap.clear();
        alignas(16) unsigned char other[96];
        Map32 b(other, bad.m_bytes);
        EXPECT_TRUE(cap.hasId(bad.m_id));
        EXPECT_EQ(b.getCapacity(), 0);
        // Without a usable buffer the map starts empty and allocates a table on the first insert.
        b.insert(0x10, 1);
        EXPECT_NE(static_cast<void*>(b.m_elem), static_cast<void*>(other));
        EXPECT_EQ(b.getWithDefault(0x10, 0), 1u);
    }
}

TEST(PointerMap, ReserveSizesTheTableAndRefusesTooSmallTables)
{
    Map32 m;
    EXPECT_EQ(m.reserve(100), ZV_SUCCESS);
    // 100 keys at half load need 200 slots, and the next power of two is 256; 128 slots would hold
    // only 64 keys.
    EXPECT_EQ(m.getCapacity(), 256);
    EXPECT_EQ(Map32::getSizeInBytesFor(100), 256 * 8);
    // Even a request for no keys is sized as the minimum table.
    EXPECT_EQ(Map32::getSizeInBytesFor(0), 8 * 8);
    for (zvUint32 k = 1; k <= 100; ++k)
        m.insert(k << 4, k);
    EXPECT_EQ(m.getCapacity(), 256);

    zvTest::MessageCapture cap;
    // One key asks for 8 slots, which cannot hold the 100 present. The call fails and the old
    // table stays in use.
    EXPECT_EQ(m.reserve(1), ZV_FAILURE);
    EXPECT_TRUE(cap.hasId(0x4D0C5314));
    EXPECT_TRUE(cap.hasId(0x57C91B4A));
    EXPECT_EQ(m.getCapacity(), 256);
    EXPECT_EQ(m.getSize(), 100);
    for (zvUint32 k = 1; k <= 100; ++k)
        EXPECT_EQ(m.getWithDefault(k << 4, 0), k);

    // A smaller table is taken when the keys still fit.
    for (zvUint32 k = 41; k <= 100; ++k)
        m.removeKey(k << 4);
    cap.clear();
    EXPECT_EQ(m.reserve(40), ZV_SUCCESS);
    // 40 keys need 80 slots, so 128.
    EXPECT_EQ(m.getCapacity(), 128);
    for (zvUint32 k = 1; k <= 40; ++k)
        EXPECT_EQ(m.getWithDefault(k << 4, 0), k);
    EXPECT_TRUE(m.isOk());
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST(PointerMap, FailedGrowthFailsTheInsertInsteadOfProbingForever)
{
    // Grants a single block, which the first table of 8 slots takes.
    zvTest::FailingAllocator alloc(1);
    MapOn on(alloc);
    MapBase32& m = on.m_map;
    for (zvUint32 k = 1; k <= 4; ++k)
        EXPECT_EQ(m.insert(alloc, k << 4, k), 1);
    ASSERT_EQ(m.getCapacity(), 8);

    zvTest::MessageCapture cap;
    // Without the failure check the ninth key would probe a full table forever.
    for (zvUint32 k = 5; k <= 20; ++k)
        EXPECT_EQ(m.insert(alloc, k << 4, k), 0);
    // One report for each of the keys 5 to 20, so a failed growth is tried again on each insert.
    EXPECT_EQ(cap.countId(ID_GROWTH_FAILED), 16);
    EXPECT_EQ(m.getSize(), 4);
    EXPECT_EQ(m.getCapacity(), 8);
    EXPECT_FALSE(m.hasKey(5 << 4));

    cap.clear();
    zvResult res = ZV_SUCCESS;
    // tryInsert tells the caller through the result and stays silent, unlike insert.
    EXPECT_EQ(m.tryInsert(alloc, 6 << 4, 6, res), 0);
    EXPECT_EQ(res, ZV_FAILURE);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();

    // No slot was found or made, so the end iterator comes back. Callers must check for it before
    // using the iterator.
    EXPECT_EQ(m.findOrInsertKey(alloc, 7 << 4, 7), m.getCapacity());
    // At half load even a lookup of a present key tries to grow first. That fails and is reported,
    // but the key is still found and keeps its value 2, not 9.
    EXPECT_EQ(m.getKey(m.findOrInsertKey(alloc, 2 << 4, 9)), 2u << 4);
    EXPECT_EQ(m.getWithDefault(2 << 4, 0), 2u);
    EXPECT_EQ(cap.countId(ID_GROWTH_FAILED), 2);
    EXPECT_TRUE(m.isOk());

    // A map without table stays without one.
    MapOn empty(alloc);
    cap.clear();
    // The allocator's one block is already spent, so this map cannot get its first table.
    EXPECT_EQ(empty.m_map.insert(alloc, 0x10, 1), 0);
    EXPECT_TRUE(cap.hasId(ID_GROWTH_FAILED));
    EXPECT_EQ(empty.m_map.getCapacity(), 0);
    EXPECT_EQ(empty.m_map.m_elem, nullptr);
}

// A table whose bytes pass what one block holds is refused before anything is asked of the allocator, where its
// size in bytes wrapped to a negative or small request (2^27 slots of 16 bytes, 2^28 of 8).
TEST(PointerMap, ATableTooLargeForOneBlockIsRefusedWithTheMapAsItWas)
{
    // Records each requested size and then refuses the request, so the test sees what was asked
    // for without reserving gigabytes.
    struct Sizes : zvTest::ForwardingAllocator
    {
        using ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override
        {
            m_sizes.push_back(size);
            return ZV_NULL;
        }
        std::vector<int> m_sizes;
    };
    zvTest::FailingAllocator backing;
    Sizes sizes(backing);
    zvMapBase<zvUint64, zvUint64> m64;
    MapOn on32(backing);
    MapBase32& m32 = on32.m_map;
    // Gives the 32-bit map contents that a refused reserve could damage.
    for (zvUint32 k = 1; k <= 3; ++k)
        m32.insert(backing, k << 4, k);
    // Keys for 2^27 slots (16-byte pairs) and 2^28 slots (8-byte pairs): both 2^31 bytes.
    EXPECT_EQ(m64.reserve(sizes, 1 << 26), ZV_FAILURE);
    EXPECT_EQ(m32.reserve(sizes, 1 << 27), ZV_FAILURE);
    // Doubling this count and rounding up gives 2^31 slots, so here the slot count alone no longer
    // fits an int.
    EXPECT_EQ(m64.reserve(sizes, (1 << 30) - 1), ZV_FAILURE);
    // The streamed front() is evaluated only if the check fails, that is, when the vector has an
    // element.
    EXPECT_TRUE(sizes.m_sizes.empty()) << sizes.m_sizes.front();
    EXPECT_EQ(m64.getCapacity(), 0);
    EXPECT_EQ(m32.getCapacity(), 8);
    EXPECT_EQ(m32.getSize(), 3);
    for (zvUint32 k = 1; k <= 3; ++k)
        EXPECT_EQ(m32.getWithDefault(k << 4, 0), k);
    // The size query answers -1 where the byte count would not fit an int.
    EXPECT_EQ((zvMapBase<zvUint64, zvUint64>::getSizeInBytesFor(1 << 26)), -1);

    // The largest table that fits is asked for with its true size.
    EXPECT_EQ(m64.reserve(sizes, (1 << 25)), ZV_FAILURE);
    // 2^25 keys need 2^26 slots of 16 bytes, which is 2^30 bytes. The reserve still fails, but
    // only because the allocator refuses, so exactly one size is on record.
    ASSERT_EQ(sizes.m_sizes.size(), 1u);
    EXPECT_EQ(sizes.m_sizes[0], 1 << 30);
}

TEST(PointerMap, IterationVisitsEveryKeyOnce)
{
    Map32 m;
    std::set<zvUint32> expected;
    for (zvUint32 k = 1; k <= 37; ++k)
    {
        m.insert(k * 0x30, k);
        expected.insert(k * 0x30);
    }
    std::set<zvUint32> seen;
    for (Map32::Iterator it = m.getIterator(); m.isValid(it); it = m.getNext(it))
    {
        // The set's insert returns false for a key met twice, which catches a repeated slot.
        EXPECT_TRUE(seen.insert(m.getKey(it)).second);
        EXPECT_EQ(m.getValue(it) * 0x30, m.getKey(it));
    }
    EXPECT_EQ(seen, expected);

    m.clear();
    EXPECT_EQ(m.getSize(), 0);
    EXPECT_FALSE(m.isValid(m.getIterator()));
    // clear drops the keys but keeps the table for reuse; clearAndDeallocate gives it up too.
    EXPECT_GT(m.getCapacity(), 0);
    m.clearAndDeallocate();
    EXPECT_EQ(m.getCapacity(), 0);
    // The mask is the capacity minus one, so a map without a table holds -1.
    EXPECT_EQ(m.m_hashMod, -1);
}

TEST(PointerMap, TypedFrontStoresPointersIntegersAndEnums)
{
    enum class Colour : int
    {
        RED = 1,
        BLUE = 7
    };
    int objects[3];
    zvPointerMap<int*, Colour> m;
    m.insert(&objects[0], Colour::RED);
    m.insert(&objects[2], Colour::BLUE);
    EXPECT_EQ(m.getWithDefault(&objects[2], Colour::RED), Colour::BLUE);
    // A key that is absent yields the given default.
    EXPECT_EQ(m.getWithDefault(&objects[1], Colour::RED), Colour::RED);
    // Starts at a value other than the stored one, so the check shows that get wrote it.
    Colour c = Colour::RED;
    EXPECT_EQ(m.get(&objects[2], &c), ZV_SUCCESS);
    EXPECT_EQ(c, Colour::BLUE);
    EXPECT_EQ(m.getKey(m.findKey(&objects[0])), &objects[0]);

    zvPointerMap<const void*, int> counts;
    counts.insert(&objects[1], -5);
    EXPECT_EQ(counts.getWithDefault(&objects[1], 0), -5);
    counts.setValue(counts.findKey(&objects[1]), 6);
    EXPECT_EQ(counts.getValue(counts.findKey(&objects[1])), 6);
    EXPECT_EQ(counts.removeKey(&objects[1]), ZV_SUCCESS);
    EXPECT_FALSE(counts.hasKey(&objects[1]));

    // The typed layer adds no members: the size is that of a table pointer and two 4-byte integers
    // on a 64-bit platform.
    static_assert(sizeof(zvPointerMap<int*, int>) == 16);
}

TEST(PointerMap, ObjectsComeFromTheHeapWithTheirTypeIdentifier)
{
    EXPECT_STREQ(Map32::getTypeIdentifier(),
                 "zvMap<unsigned long,unsigned long,struct zvMapOperations<unsigned long>,struct "
                 "zvContainerHeapAllocator>::getTypeIdentifier");
    EXPECT_STREQ(zvMapBase<zvUint64>::getTypeIdentifier(),
                 "zvMapBase<unsigned __int64,unsigned __int64,struct zvMapOperations<unsigned __int64> "
                 ">::getTypeIdentifier");
    zvTest::MessageCapture cap;
    Map64* m = new Map64;
    m->insert(1, 2);
    // Frees both the table made by the insert and the map object; neither may cause a message.
    delete m;
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}
