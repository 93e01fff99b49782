/*
 * Checks the block store beneath the planar collections: an array of four-byte words carved into
 * blocks, with a 4-word sentinel at both ends. Free blocks sit in lists by size class, found
 * through a primary and secondary bitmaps, while flags inside the words mark block ends, payload
 * ends and free blocks. The helpers keep an outside record of the live blocks and compare it with
 * the store after allocations and frees. An owner must flag its last payload word before freeing,
 * since freeBlock checks that flag; address 0 stands for no block.
 */
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPrimitivesCollection.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef Collection<28> Store;

    const zvUint32 kEnd = zvUint32(END_BLOCK_FLAG);
    const zvUint32 kFree = zvUint32(FREE_BLOCK_FLAG);
    const zvUint32 kPayloadEnd = zvUint32(END_PAYLOAD_FLAG);
    const zvUint32 kMask = zvUint32(PAYLOAD_MASK);

    zvUint32 at(const Store& s, zvUint32 i)
    {
        return zvUint32(s.getWords()[i]);
    }

    /// Everything a refused operation must leave alone.
    std::vector<zvUint32> snapshot(const Store& s)
    {
        std::vector<zvUint32> out(s.getWords(), s.getWords() + s.getStorageSize());
        // The bitmaps and list heads live outside the words, so they are added to reveal a change
        // that leaves the storage itself alone.
        out.push_back(s.m_primaryBitmap);
        out.insert(out.end(), std::begin(s.m_secondaryBitmaps), std::end(s.m_secondaryBitmaps));
        out.insert(out.end(), std::begin(s.m_freeBlocks), std::end(s.m_freeBlocks));
        return out;
    }

    // Counts words up to and including the one with the block end flag: a block at 4 whose flag is
    // on word 7 has size 4. The address must be the start of a block, or the count comes out
    // short.
    int blockSize(const Store& s, zvUint32 a)
    {
        zvUint32 i = a;
        while (!(at(s, i) & kEnd))
            i++;
        return int(i - a + 1);
    }

    /// The owner's side of a block: payload words patterned, END_PAYLOAD_FLAG
    /// on the last payload word, flags of every word kept.
    struct LiveBlock
    {
        // Words granted by allocBlock, which can exceed the request by up to 3.
        int m_size;
        // Words the owner uses, from 1 up to the granted size.
        int m_payload;
        zvUint32 m_seed;
    };
    // Masked to the payload bits, so a pattern cannot set a flag by accident; the multiplications
    // wrap as unsigned.
    zvUint32 pattern(zvUint32 seed, int i)
    {
        return (seed * 2654435761u + zvUint32(i) * 40503u) & kMask;
    }

    void writePayload(Store& s, zvUint32 a, const LiveBlock& b)
    {
        zvUint32* w = reinterpret_cast<zvUint32*>(s.getWords()) + a;
        // Only payload bits are replaced. When the payload fills the block, its last word also
        // carries the block end flag, and losing that would join the block to the next one.
        for (int i = 0; i < b.m_payload; i++)
            w[i] = (w[i] & ~kMask) | pattern(b.m_seed, i);
        // Needs a payload of at least one word, or this would write into the preceding block.
        w[b.m_payload - 1] |= kPayloadEnd;
    }

    /// Store invariants plus the owner's view: walks both ways find exactly
    /// the live blocks and every payload is intact.
    ::testing::AssertionResult storeMatches(const Store& s, const std::map<zvUint32, LiveBlock>& live)
    {
        {
            zvTest::MessageCapture cap;
            if (s.validate() != ZV_SUCCESS)
                return ::testing::AssertionFailure() << cap.text();
        }
        std::vector<zvUint32> forward, backward;
        // Starts from the leading sentinel at address 0; a returned 0 ends the walk.
        for (zvUint32 a = s.getNextAllocatedBlock(0); a; a = s.getNextAllocatedBlock(a))
            forward.push_back(a);
        // Starts from the trailing sentinel, the last 4 words. Inserting at the front turns the
        // descending walk into ascending order, which is also the order of the map's keys.
        for (zvUint32 a = s.getPrevAllocatedBlock(zvUint32(s.getStorageSize() - 4)); a; a = s.getPrevAllocatedBlock(a))
            backward.insert(backward.begin(), a);
        std::vector<zvUint32> expected;
        for (const auto& [a, b] : live)
            expected.push_back(a);
        if (forward != expected)
            return ::testing::AssertionFailure() << "forward walk differs";
        if (backward != expected)
            return ::testing::AssertionFailure() << "backward walk differs";
        for (const auto& [a, b] : live)
        {
            if (blockSize(s, a) != b.m_size)
                return ::testing::AssertionFailure() << "block " << a << " changed size";
            for (int i = 0; i < b.m_payload; i++)
            {
                // The payload end flag must be on the last payload word and nowhere before it, so
                // one left over from an earlier owner is caught too.
                const zvUint32 w = at(s, a + zvUint32(i));
                if ((w & kMask) != pattern(b.m_seed, i) || ((w & kPayloadEnd) != 0) != (i == b.m_payload - 1) ||
                    (w & kFree))
                    return ::testing::AssertionFailure() << "payload of " << a << " damaged at " << i;
            }
        }
        return ::testing::AssertionSuccess();
    }

    class StoreTest : public ::testing::Test
    {
    protected:
        // The edge cases count words as if the heap granted exactly what is asked.
        zvTest::ScopedRecordingHeap m_exactHeap;
    };
} // namespace

TEST(PlanarPrimitivesCollection, SizeClasses)
{
    struct Row
    {
        zvUint32 m_size;
        int m_row, m_column;
    };
    // Row r starts at 4 * 2^r words and has 2^r equal columns, up to 32. Size 100 falls in row 4,
    // which starts at 64 with columns 4 words wide, so its column is (100 - 64) / 4 = 9. Row 6 has
    // 8-word columns, which puts 256 and 263 in the same class.
    for (const Row& r : {Row{4, 0, 0}, Row{7, 0, 0}, Row{8, 1, 0}, Row{12, 1, 1}, Row{63, 3, 7}, Row{64, 4, 0},
                         Row{100, 4, 9}, Row{256, 6, 0}, Row{263, 6, 0}})
    {
        int row, column;
        Store::mapSize(r.m_size, row, column);
        EXPECT_EQ(row, r.m_row) << r.m_size;
        EXPECT_EQ(column, r.m_column) << r.m_size;
    }
    // Rounding up finds the first class whose smallest block fits: 9 goes to the class starting at
    // 12, 13 to the one at 16, and 4 stays where it is.
    for (const Row& r : {Row{9, 1, 1}, Row{13, 2, 0}, Row{4, 0, 0}, Row{5, 1, 0}})
    {
        int row, column;
        Store::mapSizeRoundUp(r.m_size, row, column);
        EXPECT_EQ(row, r.m_row) << r.m_size;
        EXPECT_EQ(column, r.m_column) << r.m_size;
    }

    // Every class boundary: the smallest and largest sizes of a class map to
    // it, and a request one above its smallest size rounds up to the next
    // class, whose every block fits.
    int numClasses = 0;
    for (int row = 0; row < Store::NUM_PRIMARY_SLOTS; row++)
    {
        const int columns = 1 << (row < 5 ? row : 5);
        for (int column = 0; column < columns; column++)
        {
            const zvUint32 lo = Store::getClassMinSize(row, column);
            // After the last column of a row, the next class is the first column of the following
            // row.
            const zvUint32 next =
                column + 1 < columns ? Store::getClassMinSize(row, column + 1) : Store::getClassMinSize(row + 1, 0);
            int r, c;
            Store::mapSize(lo, r, c);
            ASSERT_TRUE(r == row && c == column) << lo;
            Store::mapSize(next - 1, r, c);
            ASSERT_TRUE(r == row && c == column) << next - 1;
            Store::mapSizeRoundUp(lo, r, c);
            ASSERT_TRUE(r == row && c == column) << lo;
            // The last class has no successor to round up to. Its smallest size is the largest
            // request allowed, so the check stops there.
            if (lo + 1 <= zvUint32(Store::MAX_BLOCK_REQUEST))
            {
                Store::mapSizeRoundUp(lo + 1, r, c);
                ASSERT_GE(Store::getClassMinSize(r, c), lo + 1);
                ASSERT_EQ(Store::getClassMinSize(r, c), next) << lo + 1;
            }
            numClasses++;
        }
    }
    EXPECT_EQ(Store::getClassMinSize(25, 31), zvUint32(Store::MAX_BLOCK_REQUEST));
    EXPECT_EQ(numClasses, 1 + 2 + 4 + 8 + 16 + 21 * 32);
}

TEST_F(StoreTest, FirstBlocksGrowTheStoreByTheirClass)
{
    Store s;
    s.clear();
    // An empty store is just the two sentinels, words 0 to 3 and 4 to 7, each closed by a block
    // end flag.
    EXPECT_EQ(s.getStorageSize(), 8);
    EXPECT_EQ(s.m_primaryBitmap, 0u);
    EXPECT_EQ(at(s, 3), kEnd);
    EXPECT_EQ(at(s, 7), kEnd);

    int size = 4;
    // The store grows by 8 words, and the new space is split into the requested block at 4 and a
    // free one at 8.
    EXPECT_EQ(s.allocBlock(size), 4u);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(s.getStorageSize(), 16);
    // A free 4-word block at 8 in class (0,0), the trailing sentinel at 12.
    EXPECT_EQ(s.m_freeBlocks[0], 8u);
    EXPECT_EQ(at(s, 8) & kFree, kFree);
    // The third word of a free block holds its size.
    EXPECT_EQ(at(s, 10), 4u);
    EXPECT_EQ(at(s, 11), kFree | kEnd);
    EXPECT_EQ(at(s, 14), 4u);
    EXPECT_EQ(at(s, 15), kEnd);
    EXPECT_EQ(at(s, 7), kEnd); // the allocated block's own end
    EXPECT_EQ(s.validate(), ZV_SUCCESS);

    // 5 words: class (1,0), 8 more words, all of them handed out.
    s.clear();
    size = 5;
    EXPECT_EQ(s.allocBlock(size), 4u);
    // Splitting 8 words for a request of 5 would leave 3, less than the smallest block of 4, so
    // the caller gets them all and size reports it.
    EXPECT_EQ(size, 8);
    EXPECT_EQ(s.getStorageSize(), 16);
    EXPECT_EQ(s.m_primaryBitmap, 0u);

    // request + 3 is handed out whole, request + 4 is split.
    s.resetWithCapacity(11);
    EXPECT_EQ(s.getStorageSize(), 19);
    size = 8;
    EXPECT_EQ(s.allocBlock(size), 4u);
    EXPECT_EQ(size, 11);
    s.resetWithCapacity(12);
    size = 8;
    EXPECT_EQ(s.allocBlock(size), 4u);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(at(s, 14), 4u); // the 4-word remainder at 12
    EXPECT_EQ(s.validate(), ZV_SUCCESS);
}

TEST_F(StoreTest, NeighboursMergeAndClassesReuseTheLatestFree)
{
    Store s;
    // Five blocks of 8 take 40 of the 64 words, so the store does not need to grow and the blocks
    // lie side by side.
    s.resetWithCapacity(64);
    std::map<zvUint32, LiveBlock> live;
    zvUint32 a[5];
    for (int i = 0; i < 5; i++)
    {
        int size = 8;
        a[i] = s.allocBlock(size);
        live[a[i]] = {size, 8, zvUint32(i)};
        writePayload(s, a[i], live[a[i]]);
    }
    EXPECT_TRUE(storeMatches(s, live));

    // Free 1 and 3 (not adjacent): the latest freed of the class comes back first.
    for (int i : {1, 3})
    {
        // The second argument is the payload length, not the block size; here the two are equal.
        s.freeBlock(a[i], 8);
        live.erase(a[i]);
    }
    EXPECT_TRUE(storeMatches(s, live));
    int size = 8;
    // The class list works last in, first out: 1 then 3 were freed, so 3 is returned before 1.
    EXPECT_EQ(s.allocBlock(size), a[3]);
    size = 8;
    EXPECT_EQ(s.allocBlock(size), a[1]);
    live[a[1]] = {8, 8, 1};
    live[a[3]] = {8, 8, 3};
    // The payloads are written again because a free block keeps its own bookkeeping in those
    // words.
    writePayload(s, a[1], live[a[1]]);
    writePayload(s, a[3], live[a[3]]);

    // The middle of three freed last leaves one free block spanning them.
    for (int i : {0, 2, 1})
    {
        s.freeBlock(a[i], 8);
        live.erase(a[i]);
        EXPECT_TRUE(storeMatches(s, live));
    }
    EXPECT_EQ(at(s, a[0] + 2), 24u);
}

TEST_F(StoreTest, BadFreesAndOversizedRequestsChangeNothing)
{
    Store s;
    s.clear();
    // The 6 words asked for come from an 8-word block, so the payload ends before the block does.
    int size = 6;
    const zvUint32 a = s.allocBlock(size);
    writePayload(s, a, {size, 6, 9});
    size = 4;
    const zvUint32 b = s.allocBlock(size);
    writePayload(s, b, {size, 2, 10});
    // Freed here so that the last row of the table can free it a second time.
    s.freeBlock(b, 2);
    const std::vector<zvUint32> before = snapshot(s);

    struct Row
    {
        zvUint32 m_addr;
        int m_payload;
        zvUint32 m_id;
        const char* m_text;
    };
    // The wrong calls reach different checks. A length of 5 misses the payload end flag on the
    // sixth word of a. Starting at a + 1 with length 5 does hit that flag, so it is the missing
    // block end just before a + 1 that gives the wrong address away.
    const Row rows[] = {
        {0, 1, 0x072E86D4, "blockAddr != INVALID_BLOCK_ADDR"},
        {zvUint32(s.getStorageSize()), 1, 0x394E9C6C, "i >= 0 && i < m_size"},
        {a, 1000, 0x394E9C6C, "i >= 0 && i < m_size"},
        {a, 0, 0x394E9C6C, "i >= 0 && i < m_size"},
        {a, 5, 0x7B3F2C46, "m_storage[blockAddr + payloadLen - 1] & END_PAYLOAD_FLAG"},
        {a + 1, 5, 0x7B3F2C44, "prevBlockEnd & END_BLOCK_FLAG"},
        {b, 2, 0x7B3F2C45, "block->isAllocated()"},
    };
    for (const Row& r : rows)
    {
        zvTest::MessageCapture cap;
        s.freeBlock(r.m_addr, r.m_payload);
        EXPECT_TRUE(cap.contains(r.m_text)) << r.m_addr << " " << r.m_payload << ": " << cap.text();
        EXPECT_TRUE(cap.hasId(r.m_id)) << r.m_addr << " " << r.m_payload << ": " << cap.text();
        // Comparing full snapshots shows that a refused free leaves words, bitmaps and list heads
        // untouched.
        EXPECT_EQ(snapshot(s), before) << r.m_addr;
    }

    // Above the largest class (asserted), or a heap that refuses to grow (left to the caller to say): address 0.
    {
        zvTest::MessageCapture cap;
        size = Store::MAX_BLOCK_REQUEST + 1;
        EXPECT_EQ(s.allocBlock(size), 0u);
        EXPECT_TRUE(cap.contains("blockAddr != INVALID_BLOCK_ADDR"));
        EXPECT_EQ(snapshot(s), before);
    }
    {
        zvTest::FailingAllocator failing(0);
        zvMemoryAllocator& saved = zvMemoryRouter::getInstance().heap();
        zvMemoryRouter::getInstance().setHeap(&failing);
        zvTest::MessageCapture cap;
        // More than the free space left in this small store, so the request depends on growth.
        size = 64;
        const zvUint32 c = s.allocBlock(size);
        // Restored before the local allocator goes out of scope, since the router would otherwise
        // keep a pointer to a dead object.
        zvMemoryRouter::getInstance().setHeap(&saved);
        EXPECT_EQ(c, 0u);
        EXPECT_FALSE(cap.contains("] Assert:")) << cap.text();
        EXPECT_EQ(snapshot(s), before);
    }
    EXPECT_EQ(s.validate(), ZV_SUCCESS);
}

TEST_F(StoreTest, ValidateFindsDamage)
{
    Store s;
    // Taking 8 of the 32 words leaves one free block of 24 words at address 12, and that is the
    // block damaged below.
    s.resetWithCapacity(32);
    int size = 8;
    const zvUint32 a = s.allocBlock(size);
    writePayload(s, a, {size, 8, 1});
    ASSERT_EQ(s.validate(), ZV_SUCCESS);
    zvUint32* w = reinterpret_cast<zvUint32*>(s.getWords());
    struct Damage
    {
        // The index of the word to damage and the bits to flip in it; a mask of 0 selects the
        // bitmap case instead.
        zvUint32 m_word, m_xor;
    };
    // The free block's size copy, its end flag, a list head and a bitmap bit.
    for (const Damage& d : {Damage{a + 10, 1}, Damage{zvUint32(s.getStorageSize() - 5), kFree}, Damage{0, 0}})
    {
        if (d.m_xor == 0)
        {
            // The 24-word free block belongs to row 2, column 2. Flipping bit 0 makes the bitmap
            // announce a free block in column 0, whose list is empty.
            s.m_secondaryBitmaps[2] ^= 1;
        }
        else
        {
            // Word a + 10 = 14 is the third word of the free block, so its size changes from 24 to
            // 25. The other index, 40 - 5 = 35, is that block's last word.
            w[d.m_word] ^= d.m_xor;
        }
        zvTest::MessageCapture cap;
        EXPECT_EQ(s.validate(), ZV_FAILURE) << d.m_word;
        EXPECT_TRUE(cap.hasId(0x1E5A7C52));
        if (d.m_xor == 0)
        {
            s.m_secondaryBitmaps[2] ^= 1;
        }
        else
        {
            // Applying the same XOR again restores the word, and the store must then validate, so
            // the next case starts from a sound state.
            w[d.m_word] ^= d.m_xor;
        }
        EXPECT_EQ(s.validate(), ZV_SUCCESS);
    }
}

TEST_F(StoreTest, SeededStressKeepsEveryInvariant)
{
    std::mt19937 rng(0x5103);
    Store s;
    s.clear();
    std::map<zvUint32, LiveBlock> live;
    std::vector<zvUint32> addresses;
    for (int step = 0; step < 100000; step++)
    {
        // Allocation is favoured below 48 live blocks and freeing from there on, so the count
        // hovers around 48 and both paths keep running.
        const bool alloc = addresses.empty() || (rng() % 100) < (addresses.size() < 48 ? 60u : 40u);
        if (alloc)
        {
            // Requests range from 4, the smallest block, to 300 words.
            const int request = 4 + int(rng() % 297);
            int size = request;
            const zvUint32 a = s.allocBlock(size);
            ASSERT_NE(a, 0u);
            ASSERT_GE(size, request);
            // A surplus of 4 words or more is split off as a free block, so at most 3 extra words
            // are granted.
            ASSERT_LE(size, request + 3);
            ASSERT_EQ(live.count(a), 0u);
            const LiveBlock b{size, 1 + int(rng() % zvUint32(request)), zvUint32(step)};
            live[a] = b;
            addresses.push_back(a);
            writePayload(s, a, b);
        }
        else
        {
            const size_t k = rng() % addresses.size();
            const zvUint32 a = addresses[k];
            // The last address fills the gap, which is cheap and harmless because the order of
            // this list does not matter.
            addresses[k] = addresses.back();
            addresses.pop_back();
            // Must come before the erase, since the payload length is read from the record.
            s.freeBlock(a, live[a].m_payload);
            live.erase(a);
        }
        ASSERT_TRUE(storeMatches(s, live)) << "step " << step;
    }
}

TEST_F(StoreTest, CopiesHandOutTheSameAddresses)
{
    std::mt19937 rng(7);
    Store s;
    s.clear();
    std::vector<std::pair<zvUint32, int>> held;
    for (int i = 0; i < 200; i++)
    {
        int size = 4 + int(rng() % 60);
        const zvUint32 a = s.allocBlock(size);
        // Every block here gets a 2-word payload, so the frees further down can pass 2 whatever
        // the block size.
        writePayload(s, a, {size, 2, zvUint32(i)});
        held.push_back({a, 2});
        // Frees after about a third of the allocations, so the store has gaps and filled free
        // lists by the time it is copied.
        if (rng() % 3 == 0)
        {
            const size_t k = rng() % held.size();
            s.freeBlock(held[k].first, held[k].second);
            held.erase(held.begin() + std::ptrdiff_t(k));
        }
    }
    Store copy;
    copy.copyFrom(s);
    // Equal list heads and links matter as much as equal payloads, because they decide which free
    // block is handed out next.
    EXPECT_EQ(snapshot(copy), snapshot(s));
    for (int i = 0; i < 300; i++)
    {
        const zvUint32 r = rng();
        if (r % 2 && !held.empty())
        {
            const size_t k = r % held.size();
            s.freeBlock(held[k].first, 2);
            copy.freeBlock(held[k].first, 2);
            held.erase(held.begin() + std::ptrdiff_t(k));
        }
        else
        {
            // allocBlock overwrites its argument with the granted size, so the two stores need
            // separate variables.
            int n1 = 4 + int(r % 70), n2 = n1;
            const zvUint32 a = s.allocBlock(n1);
            ASSERT_EQ(copy.allocBlock(n2), a);
            ASSERT_EQ(n1, n2);
            // Both stores get the same pattern, so the final snapshots can be compared word for
            // word.
            writePayload(s, a, {n1, 2, r});
            writePayload(copy, a, {n1, 2, r});
            held.push_back({a, 2});
        }
    }
    EXPECT_EQ(snapshot(copy), snapshot(s));
}
