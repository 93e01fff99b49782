/*
 * Keeps variable-length blocks of 32-bit words in one growable array and finds room for a new
 * block through two levels of bitmaps over lists of free blocks. Addresses are word indices; flag
 * bits in a block's words mark where it ends and whether it is free, and two 4-word sentinels
 * close the store. allocBlock rounds the request up to a size class, takes the head of the first
 * non-empty list from there on, growing the store when there is none, and splits off the surplus.
 * freeBlock merges the block with free neighbours before listing it again. The words, bitmaps and
 * list heads must change together; validate checks that they agree.
 */
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPrimitivesCollection.h>

#include <cstring>

#include <emmintrin.h>

namespace zvcdPlanarGeometryPrimitives
{
    namespace
    {
        ZV_FORCE_INLINE int bitLength(zvUint32 x)
        {
            // The count of leading zeros is undefined for 0, hence the separate case. bitLength(8)
            // is 4.
            return x ? 32 - __builtin_clz(x) : 0;
        }
        ZV_FORCE_INLINE int lowestBit(zvUint32 x)
        {
            // Undefined for 0, so callers test the bitmap word first.
            return __builtin_ctz(x);
        }
        const zvUint32 kFree = zvUint32(FREE_BLOCK_FLAG);
        const zvUint32 kEnd = zvUint32(END_BLOCK_FLAG);
        const zvUint32 kPayloadEnd = zvUint32(END_PAYLOAD_FLAG);
        const zvUint32 kFlags = zvUint32(BLOCK_FLAGS_MASK);
        const zvUint32 kMask = zvUint32(PAYLOAD_MASK);
    } // namespace

    namespace
    {
        /// A size's bit length, the number of second-level bits of its row and
        /// the bits below its top bit; false when no row of maxBits holds it.
        struct SizeBits
        {
            int m_length;
            int m_columnBits;
            zvUint32 m_rest;
        };
        bool splitSize(zvUint32 size, int maxBits, SizeBits& out)
        {
            out.m_length = bitLength(size);
            // Short sizes get fewer columns: lengths 3, 4 and 5 have 1, 2 and 4, and from length 8
            // on a row has 32. Up to 255 words a class is therefore 4 words wide; from 256 on the
            // width doubles with the row.
            out.m_columnBits = zvMin2(out.m_length - 3, 5);
            out.m_rest = out.m_length > 0 ? size & ~(1u << (out.m_length - 1)) : 0;
            // A size below 4 has a length under 3 and a negative or meaningless column count, so
            // callers must not shift by these fields after a false result.
            return out.m_length >= 3 && out.m_length <= maxBits;
        }
    } // namespace

    // Rounds down: gives the class a free block of this size is filed under. For 100 words the
    // length is 7, the rest 36 and the column bits 4, so the row is 4 and the column 36 >> 2 = 9,
    // the class of 100 to 103 words.
    template <int N> void Collection<N>::mapSize(zvUint32 size, int& row, int& column)
    {
        SizeBits b;
        const bool inTable = splitSize(size, N, b);
        ZV_ASSERT(0x3C7D5A10, inTable, "K < (zvUint32)(1 << G)");
        row = inTable ? b.m_length - 3 : 0;
        column = inTable ? int(b.m_rest >> (b.m_length - 1 - b.m_columnBits)) : 0;
    }

    namespace
    {
        /// The row and column of the smallest size class that holds size:
        /// inline in the block allocation, which takes one every block.
        template <int N> ZV_FORCE_INLINE void roundUpSlot(zvUint32 size, int& row, int& column)
        {
            SizeBits b;
            if (!splitSize(size, N, b))
            {
                // An unfit size is reported and falls to the first class, which need not hold it,
                // so callers bound the size beforehand.
                ZV_ASSERT(0x3C7D5A11, false, "K <= (zvUint32)(1 << G)");
                row = 0;
                column = 0;
                return;
            }
            const int t = b.m_length - 1 - b.m_columnBits;
            // Adding the class width less one before the shift moves a size that is not a class
            // minimum up to the next class. For 101 words the rest is 37, t is 2 and k is 40 >> 2
            // = 10, the class that starts at 104; 100 itself stays in column 9.
            const zvUint32 k = ((b.m_rest + (1u << t) - 1) & ~((1u << t) - 1)) >> t;
            ZV_ASSERT(0x3C7D5A11, k <= (zvUint32)(1 << b.m_columnBits), "K <= (zvUint32)(1 << G)");
            // When k reaches the number of columns it carries into the next row. For 127 words k
            // is 64 >> 2 = 16 with 4 column bits, which gives row 5, column 0: the class that
            // starts at 128.
            row = int(k >> b.m_columnBits) + b.m_length - 3;
            column = int(k & ~(1u << b.m_columnBits));
        }
    } // namespace

    template <int N> void Collection<N>::mapSizeRoundUp(zvUint32 size, int& row, int& column)
    {
        roundUpSlot<N>(size, row, column);
    }

    // Zero heads mean empty lists, since address 0 belongs to the leading sentinel and is never a
    // listed block.
    template <int N> void Collection<N>::clearIndex()
    {
        m_primaryBitmap = 0;
        std::memset(m_secondaryBitmaps, 0, sizeof(m_secondaryBitmaps));
        std::memset(m_freeBlocks, 0, sizeof(m_freeBlocks));
    }

    // Lays out a store of numWords words, at least 8, with a sentinel at each end and nothing
    // listed. The words between them are left zero and without an end flag, so with more than 8
    // words the caller must turn them into a block. False when the heap refuses; the old words are
    // gone by then.
    template <int N> bool Collection<N>::resetStorage(int numWords)
    {
        m_storage.clear();
        if (m_storage.reserve(numWords) != ZV_SUCCESS)
        {
            return false;
        }
        m_storage.setSize(numWords);
        // Leftover flags from earlier use would end block scans too early.
        std::memset(m_storage.begin(), 0, zvUint64(numWords) * sizeof(zvInt32));
        const zvUint32 tail = zvUint32(numWords) - 4;
        // The sentinels look like allocated blocks of 4 words. Without a free flag they stop
        // merging at both ends of the store, and their end flags stop the scans.
        word(2) = 4;
        word(3) = kEnd;
        word(tail + 2) = 4;
        word(tail + 3) = kEnd;
        clearIndex();
        return true;
    }

    template <int N> void Collection<N>::clear()
    {
        // Eight words are just the two sentinels, so the first allocation has to grow the store. A
        // refusal here is taken up again by allocBlock.
        resetStorage(8);
    }

    // Prepares one free block of capacity words. With 100 the store has 108 words: the leading
    // sentinel at 0, the free block at 4 to 103 and the trailing sentinel at 104.
    template <int N> void Collection<N>::resetWithCapacity(int capacity)
    {
        // A free block needs 4 words; the whole store must keep 29-bit addresses.
        const bool valid = capacity >= MIN_BLOCK_SIZE && capacity <= MAX_STORAGE_WORDS - 8;
        ZV_ASSERT(0x1B5E9C30, valid, "capacity >= MIN_BLOCK_SIZE && capacity + 8 <= MAX_STORAGE_WORDS");
        if (!valid)
        {
            clear();
            return;
        }
        if (!resetStorage(capacity + 8))
        {
            clear();
            return;
        }
        writeFreeBlock(4, zvUint32(capacity));
        addFreeBlock(4);
    }

    // Counts the words from a to the next end flag, that word included. Allocated blocks keep no
    // size word, so this scan is how their length is found; a must be the first word of a block.
    template <int N> zvUint32 Collection<N>::computeBlockSize(zvUint32 a) const
    {
        const zvUint32 last = zvUint32(m_storage.getSize()) - 1;
        zvUint32 i = a;
        // Four words at a time while all four lie in the store: the trailing
        // sentinel's end flag stops every scan that starts inside it.
        const zvUint32* w = reinterpret_cast<const zvUint32*>(m_storage.begin());
        while (i + 3 <= last)
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
            // The end flag is bit 30. Shifting left by one puts it in the sign bit, which movemask
            // gathers into one bit per word, so moving the flag means changing the shift as well.
            // A flag in the fourth word gives 8, whose lowest bit 3 makes a size of 4 when i is
            // still a.
            const int ends = _mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(v, 1)));
            if (ends)
            {
                return i + zvUint32(__builtin_ctz(unsigned(ends))) - a + 1;
            }
            i += 4;
        }
        // At most three words are left here. The bound on last keeps the scan inside the store
        // even when no flag turns up.
        while (i < last && !(word(i) & kEnd))
        {
            i++;
        }
        return i - a + 1;
    }

    // Writes both ends of a free block with empty links. The size stands near the front for a
    // merge from the block before, and next to the last word for a merge from the block after; in
    // a 4-word block both are the same word. Flags inside the block are not cleared, so callers
    // remove them first.
    template <int N> ZV_FORCE_INLINE void Collection<N>::writeFreeBlock(zvUint32 a, zvUint32 size)
    {
        word(a) = kFree;
        word(a + 1) = 0;
        word(a + 2) = size;
        word(a + size - 2) = size;
        word(a + size - 1) = kFree | kEnd;
    }

    // Finds the first non-empty class at or after row and column and changes both to the class
    // found, which the caller needs to unlink the block. As the request was rounded up, any block
    // of that class is long enough and the list need not be walked. From row 4, column 10, a lone
    // free block of 300 words is found at row 6, column 5.
    template <int N> ZV_FORCE_INLINE zvUint32 Collection<N>::findFreeBlock(int& row, int& column) const
    {
        zvUint32 bits = m_secondaryBitmaps[row] & (0xFFFFFFFFu << column);
        if (!bits)
        {
            // A shift by 32 would be undefined, hence the test on the row.
            const zvUint32 rows = row + 1 < 32 ? m_primaryBitmap & (0xFFFFFFFFu << (row + 1)) : 0;
            if (!rows)
            {
                return INVALID_BLOCK_ADDR;
            }
            row = lowestBit(rows);
            bits = m_secondaryBitmaps[row];
            ZV_ASSERT(0x5E4C0A21, bits, "secondaryMap");
            if (!bits)
            {
                return INVALID_BLOCK_ADDR;
            }
        }
        column = lowestBit(bits);
        const zvUint32 b = m_freeBlocks[row * NUM_SECONDARY_SLOTS + column];
        ZV_ASSERT(0x5E4C0A22, b != INVALID_BLOCK_ADDR, "m_freeBlocks[primaryIdx][secondaryIdx] != INVALID_BLOCK_ADDR");
        return b;
    }

    // Pushes a block on the front of its class list. The size word must be written already and the
    // block must not be listed yet. The low bits of the first word hold the previous block's
    // address, the second word the next one's.
    template <int N> ZV_FORCE_INLINE void Collection<N>::addFreeBlock(zvUint32 a)
    {
        const zvUint32 size = word(a + 2);
        int row, column;
        mapSize(size, row, column);
        const zvUint32 old = head(row, column);
        // The head of a list has no predecessor, so the link is cleared and the flags stay.
        word(a) = (word(a) & kFlags);
        word(a + 1) = old;
        // With an empty list this writes into the leading sentinel, harmlessly.
        word(old) = (word(old) & kFlags) | a;
        head(row, column) = a;
        m_primaryBitmap |= 1u << row;
        m_secondaryBitmaps[row] |= 1u << column;
    }

    // Unlinks a block; row and column must name the list it is in, otherwise the head and bitmaps
    // are left pointing at it.
    template <int N> ZV_FORCE_INLINE void Collection<N>::removeFreeBlock(zvUint32 a, int row, int column)
    {
        const zvUint32 prev = word(a) & kMask;
        const zvUint32 next = word(a + 1);
        // At the ends of a list prev or next is 0, and these writes land in the first two words of
        // the leading sentinel. That saves a branch, and validate accepts any link left there.
        word(next) = (word(next) & kFlags) | prev;
        word(prev + 1) = next;
        if (head(row, column) == a)
        {
            head(row, column) = next;
            if (next == INVALID_BLOCK_ADDR)
            {
                // The bits are cleared as soon as the list is empty, because findFreeBlock takes a
                // set bit as proof of a block.
                m_secondaryBitmaps[row] &= ~(1u << column);
                if (!m_secondaryBitmaps[row])
                {
                    m_primaryBitmap &= ~(1u << row);
                }
            }
        }
    }

    // Takes a listed free neighbour out of its list and wipes the two words where the blocks meet,
    // junction being the first word of the later block. listedSize must be the size it was filed
    // under.
    template <int N> void Collection<N>::unlinkForMerge(zvUint32 listed, zvUint32 listedSize, zvUint32 junction)
    {
        int row, column;
        mapSize(listedSize, row, column);
        // Must come before the words are wiped: when the listed block is the later one, the
        // junction word holds its previous link.
        removeFreeBlock(listed, row, column);
        // A flag left at the seam would split the merged block for a scan. Old size words near it
        // carry no flags and may stay.
        word(junction) = 0;
        word(junction - 1) = 0;
    }

    // Grows the store by at least n words and lists the new room as one free block. Block
    // addresses keep their meaning, but the words may move in memory, so pointers into the store
    // must be taken again. On false the store is as it was.
    template <int N> bool Collection<N>::expand(int n)
    {
        const zvInt64 old = m_storage.getSize();
        if (old < 8 || zvInt64(n) + old > MAX_STORAGE_WORDS)
        {
            return false;
        }
        // Doubling is capped where 29-bit addresses end.
        const int wanted =
            int(zvMin2(zvMax2(zvInt64(m_storage.getCapacity()) * 2, old + n), zvInt64(MAX_STORAGE_WORDS)));
        if (m_storage.getCapacity() < int(old + n) && m_storage.reserveExactly(wanted) != ZV_SUCCESS)
        {
            return false;
        }
        // The whole capacity is put to use, not just the n words asked for.
        const int count = zvMin2(m_storage.getCapacity(), int(MAX_STORAGE_WORDS));
        m_storage.setSize(count);
        std::memset(m_storage.begin() + old, 0, zvUint64(count - old) * sizeof(zvInt32));
        // The new block starts where the old trailing sentinel stood and so has count - old words,
        // which is at least n. Growing from 8 to 16 words gives a free block of 8 at address 4 and
        // a sentinel at 12.
        zvUint32 a = zvUint32(old) - 4;
        zvUint32 size = zvUint32(count) - 4 - a;
        word(a) = 0;
        word(a + 1) = 0;
        word(a + 2) = 0;
        word(a + 3) = 0;
        const zvUint32 tail = zvUint32(count) - 4;
        word(tail) = 0;
        word(tail + 1) = 0;
        word(tail + 2) = 4;
        word(tail + 3) = kEnd;
        const zvUint32 prevEnd = word(a - 1);
        ZV_ASSERT(0x2B1E6A31, prevEnd & kEnd, "prevBlockEnd & END_BLOCK_FLAG");
        // A free last block is joined with the new room, as two free blocks must never be
        // adjacent. The leading sentinel has no free flag, so a store without blocks stops here.
        if (prevEnd & kFree)
        {
            const zvUint32 prevSize = word(a - 2);
            const zvUint32 prev = a - prevSize;
            unlinkForMerge(prev, prevSize, a);
            a = prev;
            size += prevSize;
        }
        writeFreeBlock(a, size);
        addFreeBlock(a);
        return true;
    }

    // Gives the address of a block of at least sizeInOut words and writes its real length back, up
    // to 3 words more than asked; on failure it returns INVALID_BLOCK_ADDR and leaves sizeInOut
    // alone. The words are not cleared and may hold old links and sizes. The caller must keep the
    // end flag in the last word, and must set END_PAYLOAD_FLAG on its last payload word, which
    // freeBlock demands.
    template <int N> zvUint32 Collection<N>::allocBlock(int& sizeInOut)
    {
        // A block needs 4 words to hold its links, size and end word once it is freed.
        const zvUint32 s = zvUint32(zvMax2(sizeInOut, int(MIN_BLOCK_SIZE)));
        // A store whose reset the heap refused has no words yet: it takes them now, or gives no block.
        if (m_storage.getSize() < 8 && !resetStorage(8))
        {
            return INVALID_BLOCK_ADDR;
        }
        if (sizeInOut > MAX_BLOCK_REQUEST)
        {
            ZV_ASSERT(0x7B3F2C40, false, "blockAddr != INVALID_BLOCK_ADDR");
            return INVALID_BLOCK_ADDR;
        }
        int row, column;
        roundUpSlot<N>(s, row, column);
        int foundRow = row, foundColumn = column;
        zvUint32 b = findFreeBlock(foundRow, foundColumn);
        if (b == INVALID_BLOCK_ADDR)
        {
            // Growth asks for the minimum of the rounded-up class, not for s. A new block of 101
            // words would be filed under 100 to 103, while the search for 101 starts at 104 and
            // would miss it.
            const zvUint32 expandSize = getClassMinSize(row, column);
            ZV_ASSERT(0x7B3F2C41, expandSize >= s, "expandSize >= allocSize");
            if (!expand(int(expandSize)))
            {
                // Refused room: the caller reports the block it has not got.
                return INVALID_BLOCK_ADDR;
            }
            foundRow = row;
            foundColumn = column;
            b = findFreeBlock(foundRow, foundColumn);
            ZV_ASSERT(0x7B3F2C40, b != INVALID_BLOCK_ADDR, "blockAddr != INVALID_BLOCK_ADDR");
            if (b == INVALID_BLOCK_ADDR)
            {
                return INVALID_BLOCK_ADDR;
            }
        }
        // A damaged index is reported and the block left where it is.
        const zvUint32 blockSize = word(b + 2);
        const bool fits = blockSize >= s && zvInt64(b) + blockSize <= zvInt64(m_storage.getSize()) - MIN_BLOCK_SIZE;
        ZV_ASSERT(0x7B3F2C42, fits, "blockSize >= allocSize");
        const bool free = fits && (word(b) & kFree) && (word(b + blockSize - 1) & kFree);
        ZV_ASSERT(0x7B3F2C43, !fits || free, "block->isFree()");
        if (!free)
        {
            return INVALID_BLOCK_ADDR;
        }
        // The found row and column are used here, since the search may have moved on from the
        // requested class.
        removeFreeBlock(b, foundRow, foundColumn);

        zvUint32 outSize = blockSize;
        // A remainder below 4 words cannot be a free block and stays with the caller. A request of
        // 9 takes a block of 12 whole, but splits one of 13 into 9 and 4.
        if (blockSize >= s + MIN_BLOCK_SIZE)
        {
            word(b + s - 2) = s;
            // Without this flag a scan would run on into the remainder.
            word(b + s - 1) |= kEnd;
            writeFreeBlock(b + s, blockSize - s);
            addFreeBlock(b + s);
            outSize = s;
        }
        word(b) &= ~kFree;
        // The free flag goes from the last word too, as freeing the following block reads it to
        // decide on a merge.
        word(b + outSize - 1) &= ~kFree;
        word(b + outSize - 1) |= kEnd;
        sizeInOut = int(outSize);
        return b;
    }

    // Returns a block to the lists. payloadLen counts the words up to and including the one with
    // END_PAYLOAD_FLAG. A wrong address, a second free or a wrong length is reported and changes
    // nothing.
    template <int N> void Collection<N>::freeBlock(zvUint32 blockAddr, int payloadLen)
    {
        ZV_ASSERT(0x072E86D4, blockAddr != INVALID_BLOCK_ADDR, "blockAddr != INVALID_BLOCK_ADDR");
        if (blockAddr == INVALID_BLOCK_ADDR)
        {
            return;
        }
        // Everything is checked before the first word changes.
        const bool inRange = isBlockAddressInRange(blockAddr) && payloadLen >= 1 &&
                             zvInt64(blockAddr) + payloadLen <= zvInt64(m_storage.getSize()) - MIN_BLOCK_SIZE;
        ZV_ASSERT(0x394E9C6C, inRange, "i >= 0 && i < m_size");
        if (!inRange)
        {
            return;
        }
        // The word before a block is the end of its predecessor, or of the leading sentinel for
        // address 4, so an address in the middle of a block fails here.
        const bool atBlockStart = (word(blockAddr - 1) & kEnd) != 0;
        ZV_ASSERT(0x7B3F2C44, atBlockStart, "prevBlockEnd & END_BLOCK_FLAG");
        if (!atBlockStart)
        {
            return;
        }
        const bool allocated = !(word(blockAddr) & kFree);
        ZV_ASSERT(0x7B3F2C45, allocated, "block->isAllocated()");
        if (!allocated)
        {
            return;
        }
        zvUint32 size = computeBlockSize(blockAddr);
        const zvUint32 payloadEnd = blockAddr + zvUint32(payloadLen) - 1;
        const bool payloadOk = (word(payloadEnd) & kPayloadEnd) && payloadEnd < blockAddr + size;
        ZV_ASSERT(0x7B3F2C46, payloadOk, "m_storage[blockAddr + payloadLen - 1] & END_PAYLOAD_FLAG");
        if (!payloadOk)
        {
            return;
        }
        // The payload flag may lie inside the block, where writeFreeBlock does not reach; validate
        // faults any flag left there.
        word(payloadEnd) &= ~kPayloadEnd;
        // Not listed yet: the class depends on the final size, so the block is added once, after
        // both merges. Freeing 5 words at 12 between free blocks of 8 at 4 and 4 at 17 ends in one
        // block of 17 words at 4.
        writeFreeBlock(blockAddr, size);

        const zvUint32 prevEnd = word(blockAddr - 1);
        if (prevEnd & kFree)
        {
            const zvUint32 prevSize = word(blockAddr - 2);
            // The minimum keeps a size word larger than the address from wrapping the subtraction.
            const zvUint32 prev = blockAddr - zvMin2(prevSize, blockAddr);
            // A predecessor whose two ends disagree is reported and not merged.
            const bool prevFree = isBlockAddressInRange(prev) && (word(prev) & kFree);
            ZV_ASSERT(0x7B3F2C47, prevFree, "prevBlock->isFree()");
            const bool prevSized = prevFree && word(prev + 2) == prevSize && prevSize >= zvUint32(MIN_BLOCK_SIZE);
            ZV_ASSERT(0x7B3F2C48, !prevFree || prevSized, "prevBlock->getSize() == prevBlockSize");
            if (prevSized)
            {
                unlinkForMerge(prev, prevSize, blockAddr);
                size += prevSize;
                blockAddr = prev;
                writeFreeBlock(blockAddr, size);
            }
        }
        const zvUint32 next = blockAddr + size;
        // The trailing sentinel never has the free flag, so the last block finds nothing to merge
        // with.
        if (word(next) & kFree)
        {
            const zvUint32 nextSize = word(next + 2);
            const bool inStore = nextSize >= zvUint32(MIN_BLOCK_SIZE) &&
                                 zvInt64(next) + nextSize <= zvInt64(m_storage.getSize()) - MIN_BLOCK_SIZE;
            const bool copiesAgree = inStore && word(next + nextSize - 2) == nextSize;
            ZV_ASSERT(0x7B3F2C49, copiesAgree, "m_size == reinterpret_cast<const zvUint32*>(this)[m_size - 2]");
            const bool ends = copiesAgree && (word(next + nextSize - 1) & kEnd);
            ZV_ASSERT(0x7B3F2C4A, !copiesAgree || ends,
                      "reinterpret_cast<const zvUint32*>(this)[m_size - 1] & END_BLOCK_FLAG");
            if (ends)
            {
                unlinkForMerge(next, nextSize, next);
                size += nextSize;
                writeFreeBlock(blockAddr, size);
            }
        }
        addFreeBlock(blockAddr);
    }

    template <int N> zvResult Collection<N>::copyFrom(const Collection& other)
    {
        // Copying onto itself would clear the source words before they are read.
        if (&other == this)
        {
            return ZV_SUCCESS;
        }
        // Refused, the words would be gone and the bitmaps another store's.
        if (m_storage.reserve(other.m_storage.getSize()).isFailure())
        {
            return ZV_FAILURE;
        }
        m_storage.clear();
        m_storage.append(other.m_storage.begin(), other.m_storage.getSize());
        m_primaryBitmap = other.m_primaryBitmap;
        std::memcpy(m_secondaryBitmaps, other.m_secondaryBitmaps, sizeof(m_secondaryBitmaps));
        std::memcpy(m_freeBlocks, other.m_freeBlocks, sizeof(m_freeBlocks));
        return ZV_SUCCESS;
    }

    // Address of the next allocated block after the one at a, or INVALID_BLOCK_ADDR at the end. a
    // must be the start of a block, free or allocated; 0 is the leading sentinel and so starts the
    // walk with the first block.
    template <int N> zvUint32 Collection<N>::getNextAllocatedBlock(zvUint32 a) const
    {
        // The trailing sentinel starts here. A store without words gets 0 and ends at once.
        const zvUint32 end = zvUint32(zvMax2(m_storage.getSize() - 4, 0));
        if (a >= end)
        {
            return INVALID_BLOCK_ADDR;
        }
        zvUint32 j = (word(a) & kFree) ? a + word(a + 2) : a + computeBlockSize(a);
        while (j < end && (word(j) & kFree))
        {
            // The lower bound of 4 makes the walk advance even over a zero size word.
            j += zvMax2(word(j + 2) & kMask, zvUint32(MIN_BLOCK_SIZE));
        }
        return j < end ? j : INVALID_BLOCK_ADDR;
    }

    // Walks backwards from the block at a, skipping free ones. The address of the trailing
    // sentinel gives the last allocated block.
    template <int N> zvUint32 Collection<N>::getPrevAllocatedBlock(zvUint32 a) const
    {
        if (a > zvUint32(m_storage.getSize()))
        {
            return INVALID_BLOCK_ADDR;
        }
        do
        {
            // Before address 4 there is just the leading sentinel, which is not reported as a
            // block.
            if (a < zvUint32(MIN_BLOCK_SIZE) + 1)
            {
                return INVALID_BLOCK_ADDR;
            }
            const zvUint32 prevEnd = word(a - 1);
            ZV_ASSERT(0x7B3F2C44, prevEnd & kEnd, "prevBlockEnd & END_BLOCK_FLAG");
            if (prevEnd & kFree)
            {
                // A free block has its size next to its last word, so it is skipped in one step.
                a -= zvMin2(word(a - 2) & kMask, a);
            }
            else
            {
                // An allocated block has no size at its end; its start is found by going back to
                // the end flag of the block before it. From 12, with a block at 4 to 11, the scan
                // stops at word 3 and gives 4.
                zvUint32 i = a - 2;
                while (i > 0 && !(word(i) & kEnd))
                {
                    i--;
                }
                a = (word(i) & kEnd) ? i + 1 : 0;
            }
            if (a < 1)
            {
                return INVALID_BLOCK_ADDR;
            }
        } while (word(a) & kFree);
        return a < zvUint32(MIN_BLOCK_SIZE) ? INVALID_BLOCK_ADDR : a;
    }

    // Walks the blocks in address order, collecting the free ones, then compares bitmaps and lists
    // with them. It changes nothing, stops at the first fault and reports it.
    template <int N> zvResult Collection<N>::validate() const
    {
        const char* fault = ZV_NULL;
        zvUint32 where = 0;
        const zvInt64 count = m_storage.getSize();
        const zvUint32 end = zvUint32(count - 4);
        int numFree = 0;
        // The secondary bitmaps as they ought to be, rebuilt from the walk.
        zvUint32 listBits[NUM_PRIMARY_SLOTS] = {};
        if (count < 8 || count > MAX_STORAGE_WORDS)
        {
            // Tested first, as the sentinel words are read, and end is meaningful, only for a
            // store of at least 8 words.
            fault = "store size outside 8 .. 2^29 words";
        }
        else if ((word(2) & kMask) != 4 || (word(3) & (kEnd | kFree)) != kEnd || (word(0) & kFree) ||
                 word(end + 2) != 4 || word(end + 3) != kEnd || (word(end) & kFlags) || word(end + 1) != 0)
        {
            fault = "sentinel block damaged";
        }
        bool prevFree = false;
        for (zvUint32 a = MIN_BLOCK_SIZE; !fault && a < end;)
        {
            where = a;
            zvUint32 last = a;
            while (last < end && !(word(last) & kEnd))
            {
                last++;
            }
            const zvUint32 size = last - a + 1;
            if (last >= end)
            {
                fault = "block runs into the trailing sentinel";
                break;
            }
            const bool free = (word(a) & kFree) != 0;
            if (free)
            {
                int row = 0, column = 0;
                if (size < zvUint32(MIN_BLOCK_SIZE) || word(a + 2) != size || word(last - 1) != size ||
                    word(last) != (kFree | kEnd))
                {
                    fault = "free block size copies or flags disagree";
                }
                else if (prevFree)
                {
                    // freeBlock and expand merge neighbours, so two in a row mean that a merge was
                    // missed.
                    fault = "two free blocks are adjacent";
                }
                else
                {
                    for (zvUint32 i = a + 3; i + 1 < last && !fault; i++)
                    {
                        if (word(i) & kFlags)
                        {
                            fault = "flags inside a free block";
                        }
                    }
                    mapSize(size, row, column);
                    listBits[row] |= 1u << column;
                    numFree++;
                }
            }
            else if (size < zvUint32(MIN_BLOCK_SIZE) || (word(last) & kFree))
            {
                fault = "allocated block below 4 words or ending with a free flag";
            }
            prevFree = free;
            a = last + 1;
        }
        // Every list: linked both ways, its members free and of its class, and
        // together exactly the free blocks of the walk.
        int numListed = 0;
        // The finder takes any primary bit; one past the rows would index
        // past the secondary bitmaps and the list heads.
        if (!fault && (m_primaryBitmap >> NUM_PRIMARY_SLOTS) != 0)
        {
            fault = "primary bitmap names a row past the rows";
            where = m_primaryBitmap;
        }
        for (int row = 0; !fault && row < NUM_PRIMARY_SLOTS; row++)
        {
            if (((m_primaryBitmap >> row) & 1u) != (m_secondaryBitmaps[row] != 0 ? 1u : 0u))
            {
                fault = "primary bitmap disagrees with a secondary bitmap";
                where = zvUint32(row);
                break;
            }
            if (m_secondaryBitmaps[row] != listBits[row])
            {
                fault = "secondary bitmap disagrees with the free blocks";
                where = zvUint32(row);
                break;
            }
            for (int column = 0; !fault && column < NUM_SECONDARY_SLOTS; column++)
            {
                zvUint32 prev = 0;
                for (zvUint32 b = m_freeBlocks[row * NUM_SECONDARY_SLOTS + column]; b != 0 && !fault;)
                {
                    where = b;
                    int r = -1, c = -1;
                    if (!isBlockAddressInRange(b) || !(word(b) & kFree) || (word(b) & kMask) != prev ||
                        !(word(b - 1) & kEnd))
                    {
                        fault = "free list link is broken";
                        break;
                    }
                    const zvUint32 size = word(b + 2);
                    // A size that leaves the store is not mapped; r and c stay -1 and the class
                    // test below reports it.
                    if (size >= zvUint32(MIN_BLOCK_SIZE) && zvInt64(b) + size <= zvInt64(end))
                    {
                        mapSize(size, r, c);
                    }
                    if (r != row || c != column || ++numListed > numFree)
                    {
                        fault = "free list holds a block of another class";
                        break;
                    }
                    prev = b;
                    b = word(b + 1);
                }
            }
        }
        // The lists held no more blocks than the walk found; fewer means one that could never be
        // allocated again.
        if (!fault && numListed != numFree)
        {
            fault = "a free block is missing from the lists";
        }
        if (fault)
        {
            // where is a block address, a row or the primary bitmap, depending on the fault.
            ZV_WARN(0x1E5A7C52, "Invalid planar primitives collection: " << fault << " at " << where);
            return ZV_FAILURE;
        }
        return ZV_SUCCESS;
    }

    // The member bodies are defined here and not in the header, so another N needs its own
    // instantiation.
    template class Collection<28>;
} // namespace zvcdPlanarGeometryPrimitives
