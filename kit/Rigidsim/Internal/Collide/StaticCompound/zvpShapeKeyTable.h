#pragma once

// A small hash set of shape keys, tuned for being empty or nearly so: an empty
// table owns no memory and answers from one word; a key is found by a bit
// test, a short walk along a bucket's chain of blocks and a binary search.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Types/zvBaseTypes.h>
#include <Rigidsim/Collide/Shape/zvpShapeKey.h>

class zvpShapeKeyTable
{
public:
    enum
    {
        NUM_BUCKETS = 32
    };

    /// 63 keys in ascending unsigned order, then empty slots; every block of
    /// a chain but the last is full, and its keys are below the next block's.
    struct Block
    {
        enum
        {
            NUM_SLOTS_PER_BLOCK = 63
        };

        Block();
        /// Destroys and frees the blocks behind this one.
        ~Block();
        void freeChain();

        static const char* getTypeIdentifier() { return "zvpShapeKeyTable::Block::getTypeIdentifier"; }

        ZV_FORCE_INLINE zvpShapeKey lastSlot() const { return m_slots[NUM_SLOTS_PER_BLOCK - 1]; }
        ZV_FORCE_INLINE bool isEmpty() const { return m_slots[0] == ZV_INVALID_SHAPE_KEY; }

        alignas(16) zvpShapeKey m_slots[NUM_SLOTS_PER_BLOCK];
        Block* m_next;
    };
    static_assert(sizeof(Block) == 272, "key-table block: 63 slots, a 4-byte pad, the link, 16-byte aligned (64-bit)");

    zvpShapeKeyTable() : m_lists(ZV_NULL), m_occupancyBitField(0) {}
    /// Loading in place: the table keeps what the file held.
    explicit zvpShapeKeyTable(zvFinishFlag) {}
    ~zvpShapeKeyTable() { clear(); }

    zvpShapeKeyTable(const zvpShapeKeyTable&) = delete;
    zvpShapeKeyTable& operator=(const zvpShapeKeyTable&) = delete;

    /// Adds the key once; ZV_INVALID_SHAPE_KEY is the empty marker and is refused.
    void insert(zvpShapeKey key);
    void remove(zvpShapeKey key);
    bool exists(zvpShapeKey key) const;
    /// Frees every block and the head array.
    void clear();

    /// For a table a loader left in place: replaces its blocks, which the table must never free, by blocks of
    /// its own holding the same keys. ZV_FAILURE, with the table empty and nothing freed, when the chains are
    /// not sorted, hold keys of other buckets, or blocks could not be had.
    zvResult takeOverLoadedBlocks();

    /// 32 entries, the keys of each bucket added to them.
    void getKeyCountPerBucket(zvArray<int>& counts) const;

    /// Whether the table holds no key; then it owns no memory either.
    ZV_FORCE_INLINE bool isEmpty() const { return m_occupancyBitField == 0; }

    static ZV_FORCE_INLINE int bucketOf(zvpShapeKey key) { return int(((key >> 6) ^ (key + 7)) & 31); }

    /// Null, or the 32 head blocks, one per bucket.
    Block* m_lists;
    /// Bit b set while bucket b holds a key.
    zvUint32 m_occupancyBitField;

private:
    /// The first block of the bucket's chain whose last slot is not below the key, or null.
    static Block* findBlock(Block* head, zvpShapeKey key);
    static Block* allocateBlock();
    static void freeBlock(Block* block);
};
