#pragma once

// The word store behind every exact planar primitive: variable-length blocks
// of 32-bit words in one array per owner, named by the address of their first
// word, freed with immediate coalescing. Free blocks sit in a two-level
// segregated index (a row per bit length, up to 32 columns below it, two
// bitmaps over the lists), so finding a fitting block never walks a list.
//
// Every word keeps its top three bits for the store's flags and the low 29
// for the owner. A free block carries FREE_BLOCK_FLAG in its first and last
// word, its list links in words 0 and 1 and its size in word 2 and in its
// second-to-last word, so a neighbour can find its start. Two allocated
// 4-word sentinels at both ends spare every merge its bounds tests.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

namespace zvcdPlanarGeometryPrimitives
{
    constexpr zvUint32 FREE_BLOCK_FLAG = 0x80000000u;
    constexpr zvUint32 END_BLOCK_FLAG = 0x40000000u;
    constexpr zvUint32 END_PAYLOAD_FLAG = 0x20000000u;
    constexpr zvUint32 BLOCK_FLAGS_MASK = 0xE0000000u;
    constexpr zvUint32 PAYLOAD_MASK = 0x1FFFFFFFu;
    constexpr int MIN_BLOCK_SIZE = 4;
    constexpr zvUint32 INVALID_BLOCK_ADDR = 0;
    /// Addresses and sizes are stored in 29 bits.
    constexpr int MAX_STORAGE_WORDS = 0x20000000;

    /// The block store; N is the largest bit length of a block size (rows N - 2).
    template <int N> class Collection : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(Collection)

        enum
        {
            NUM_PRIMARY_SLOTS = N - 2,
            NUM_SECONDARY_SLOTS = 32,
            /// Requests above this have no row in the index.
            MAX_BLOCK_REQUEST = 0x0FC00000,
        };

        /// Holds no words: clear must run before first use.
        Collection() {}
        /// Members stay as loaded.
        explicit Collection(zvFinishFlag) {}
        ~Collection() override {}

        /// The empty store: the two sentinels, 8 words, no free block.
        void clear();
        /// capacity + 8 words: the sentinels around one free block of capacity words at 4.
        void resetWithCapacity(int capacity);

        /// A block of at least size words (size below 4 counts as 4); size
        /// returns the block's actual size, at most 3 above the request. The
        /// words keep whatever they held apart from the flags. Returns 0 and
        /// leaves the store unchanged when it cannot grow that far.
        zvUint32 allocBlock(int& size);
        /// Gives back the block whose last payload word, payloadLen words in,
        /// carries END_PAYLOAD_FLAG. A wrong address or length, or a block
        /// already free, is reported and the store is left unchanged.
        void freeBlock(zvUint32 blockAddr, int payloadLen);
        /// Words, bitmaps and heads of other: every address stays valid. ZV_FAILURE, the store as it was,
        /// when the heap refuses the words' room.
        zvResult copyFrom(const Collection& other);

        /// First allocated block after the one at blockAddr (0 starts the walk); 0 after the last.
        zvUint32 getNextAllocatedBlock(zvUint32 blockAddr) const;
        /// Allocated block before the one at blockAddr (the store size starts the walk); 0 before the first.
        zvUint32 getPrevAllocatedBlock(zvUint32 blockAddr) const;

        /// Checks every block, link and bitmap bit; reports the first fault
        /// and returns ZV_FAILURE. For tests and for stores read from files.
        zvResult validate() const;

        /// Class (row, column) of an existing block of size words.
        static void mapSize(zvUint32 size, int& row, int& column);
        /// First class whose every block holds size words.
        static void mapSizeRoundUp(zvUint32 size, int& row, int& column);
        /// Smallest block size of class (row, column).
        static ZV_FORCE_INLINE zvUint32 getClassMinSize(int row, int column)
        {
            return (1u << (row + 2)) + zvUint32(column) * (1u << (row + 2 - (row < 5 ? row : 5)));
        }

        ZV_FORCE_INLINE int getStorageSize() const { return m_storage.getSize(); }
        ZV_FORCE_INLINE const zvInt32* getWords() const { return m_storage.begin(); }
        ZV_FORCE_INLINE zvInt32* getWords() { return m_storage.begin(); }
        /// True when addr may name a block: inside the store, between the sentinels.
        ZV_FORCE_INLINE bool isBlockAddressInRange(zvUint32 addr) const
        {
            return addr >= zvUint32(MIN_BLOCK_SIZE) && zvInt64(addr) < zvInt64(m_storage.getSize()) - MIN_BLOCK_SIZE;
        }

        /// True when an allocated block starts at addr.
        ZV_FORCE_INLINE bool isAllocatedBlock(zvUint32 addr) const
        {
            return isBlockAddressInRange(addr) && (word(addr - 1) & END_BLOCK_FLAG) && !(word(addr) & FREE_BLOCK_FLAG);
        }

        /// Public for reflection and in-place loading; use the operations otherwise.
        zvArray<zvInt32> m_storage;
        zvUint32 m_primaryBitmap = 0;
        zvUint32 m_secondaryBitmaps[NUM_PRIMARY_SLOTS] = {};
        zvUint32 m_freeBlocks[NUM_PRIMARY_SLOTS * NUM_SECONDARY_SLOTS] = {};

    protected:
        ZV_FORCE_INLINE zvUint32& word(zvUint32 a) { return reinterpret_cast<zvUint32*>(m_storage.begin())[a]; }
        ZV_FORCE_INLINE zvUint32 word(zvUint32 a) const
        {
            return reinterpret_cast<const zvUint32*>(m_storage.begin())[a];
        }
        ZV_FORCE_INLINE zvUint32& head(int row, int column) { return m_freeBlocks[row * NUM_SECONDARY_SLOTS + column]; }
        /// numWords zeroed words (at least 8) with the two sentinels and an empty
        /// index; false, and an empty array, when they cannot be had.
        bool resetStorage(int numWords);
        /// Index after the first word at or after a with END_BLOCK_FLAG, minus a.
        zvUint32 computeBlockSize(zvUint32 a) const;
        /// Writes the size copies and end flags of a free block of size words at a; links 0.
        void writeFreeBlock(zvUint32 a, zvUint32 size);
        zvUint32 findFreeBlock(int& row, int& column) const;
        void addFreeBlock(zvUint32 a);
        void removeFreeBlock(zvUint32 a, int row, int column);
        /// Takes the free block at listed off its list before a merge and clears
        /// the flags where one block ends at junction - 1 and the next begins.
        void unlinkForMerge(zvUint32 listed, zvUint32 listedSize, zvUint32 junction);
        /// Grows the store by at least n words and files the new space as one
        /// free block, merged with a free last block. False when refused.
        bool expand(int n);
        void clearIndex();
    };

    extern template class Collection<28>;
} // namespace zvcdPlanarGeometryPrimitives
