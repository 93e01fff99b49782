/*
 * Keeps a set of shape keys in 32 buckets, each a chain of sorted blocks whose heads lie in one
 * shared array. Insertion and removal shift keys across block borders so that a chain stays sorted
 * and without gaps; lookup depends on this when it skips whole blocks by their last slot and
 * halves its way through one. The occupancy word and the head array go together: removing the last
 * key also frees the array. A loaded table must go through takeOverLoadedBlocks before it is
 * changed or cleared, because it must not free the loader's blocks.
 */
#include <Rigidsim/Internal/Collide/StaticCompound/zvpShapeKeyTable.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>

#include <new>

namespace
{
    constexpr int NUM_SLOTS = zvpShapeKeyTable::Block::NUM_SLOTS_PER_BLOCK;
    // 32 heads of 272 bytes make 8704 bytes; allocation and release must both pass this same size.
    constexpr int HEADS_BYTES = int(zvpShapeKeyTable::NUM_BUCKETS * sizeof(zvpShapeKeyTable::Block));
} // namespace

// The empty marker sorts above every key that can be stored, so a new block is already in order
// and its last slot stops any walk.
zvpShapeKeyTable::Block::Block() : m_next(ZV_NULL)
{
    for (zvpShapeKey& slot : m_slots)
        slot = ZV_INVALID_SHAPE_KEY;
}

zvpShapeKeyTable::Block::~Block()
{
    freeChain();
}

void zvpShapeKeyTable::Block::freeChain()
{
    // Iterative, so a long chain does not recurse once per block.
    Block* next = m_next;
    m_next = ZV_NULL;
    while (next != ZV_NULL)
    {
        Block* after = next->m_next;
        // The link is cut before the block is freed, since its destructor frees whatever still
        // hangs behind it and would otherwise free the rest of the chain a second time.
        next->m_next = ZV_NULL;
        freeBlock(next);
        next = after;
    }
}

zvpShapeKeyTable::Block* zvpShapeKeyTable::allocateBlock()
{
    void* p = zvMemoryRouter::getInstance().heap().allocateBlock(int(sizeof(Block)));
    return p != ZV_NULL ? new (p) Block() : ZV_NULL;
}

void zvpShapeKeyTable::freeBlock(Block* block)
{
    block->~Block();
    zvMemoryRouter::getInstance().heap().freeBlock(block, int(sizeof(Block)));
}

// A block with room ends in the empty marker, which no storable key exceeds, so the walk stops
// there at the latest. Null means that every block is full and ends below the key.
zvpShapeKeyTable::Block* zvpShapeKeyTable::findBlock(Block* head, zvpShapeKey key)
{
    Block* block = head;
    while (block != ZV_NULL && key > block->lastSlot())
        block = block->m_next;
    return block;
}

void zvpShapeKeyTable::insert(zvpShapeKey key)
{
    if (key == ZV_INVALID_SHAPE_KEY)
    {
        // The empty marker would read as free room and lose the bucket's order.
        ZV_ASSERT(0x294CC5AB, false, "key < ZV_INVALID_SHAPE_KEY");
        return;
    }
    // The 32 heads are allocated together on the first insertion. If that fails, the key is not
    // added and the table stays empty; insert reports nothing, so a caller who must know asks
    // exists.
    if (m_lists == ZV_NULL)
    {
        void* p = zvMemoryRouter::getInstance().heap().allocateBlock(HEADS_BYTES);
        if (p == ZV_NULL)
            return;
        m_lists = static_cast<Block*>(p);
        for (int b = 0; b < NUM_BUCKETS; ++b)
            new (&m_lists[b]) Block();
    }
    // Key 64, for example, goes to bucket 6: 64 >> 6 is 1, 64 + 7 is 71, 1 ^ 71 is 70, and the low
    // five bits of 70 are 6.
    const int bucket = bucketOf(key);
    Block* head = &m_lists[bucket];

    // The block to insert into; a key above a full chain's last gets a block of its own.
    Block* block = head;
    while (key > block->lastSlot())
    {
        if (block->m_next == ZV_NULL)
        {
            Block* added = allocateBlock();
            if (added == ZV_NULL)
                return;
            block->m_next = added;
        }
        block = block->m_next;
    }
    // The chosen block's last slot is not below the key, so this loop always leaves early and i is
    // a valid index afterwards. Finding the key itself makes a repeated insertion a no-op.
    int i = 0;
    for (; i < NUM_SLOTS; ++i)
    {
        if (block->m_slots[i] == key)
            return;
        if (block->m_slots[i] > key)
            break;
    }
    if (block->m_slots[i] == ZV_INVALID_SHAPE_KEY)
    {
        block->m_slots[i] = key;
        m_occupancyBitField |= 1u << bucket;
        return;
    }

    // A carry runs down to the first block with room; when the whole rest of the chain is full it needs one
    // more block, taken before anything moves so that a failed allocation loses no key.
    Block* last = block;
    while (last->m_next != ZV_NULL)
        last = last->m_next;
    if (last->lastSlot() != ZV_INVALID_SHAPE_KEY)
    {
        Block* added = allocateBlock();
        if (added == ZV_NULL)
            return;
        last->m_next = added;
    }

    // Slots i to 61 move up by one and the old key in slot 62 becomes the carry. It is the empty
    // marker when this block had room, and then the loop below does not run.
    zvpShapeKey carried = block->m_slots[NUM_SLOTS - 1];
    for (int k = NUM_SLOTS - 1; k > i; --k)
        block->m_slots[k] = block->m_slots[k - 1];
    block->m_slots[i] = key;
    // Each following block takes the carry in slot 0, where it belongs because it is below all of
    // that block's keys, and gives up its own last slot. The block with room made certain above
    // yields the empty marker and ends the loop before next can become null.
    for (Block* next = block->m_next; carried != ZV_INVALID_SHAPE_KEY; next = next->m_next)
    {
        const zvpShapeKey remembered = next->m_slots[NUM_SLOTS - 1];
        for (int k = NUM_SLOTS - 1; k > 0; --k)
            next->m_slots[k] = next->m_slots[k - 1];
        next->m_slots[0] = carried;
        if (remembered == ZV_INVALID_SHAPE_KEY)
            ZV_ASSERT(0x0E2F9734, next->m_next == ZV_NULL, "block->m_next == ZV_NULL");
        carried = remembered;
    }
    m_occupancyBitField |= 1u << bucket;
    ZV_ASSERT(0x05B8ECB4, (m_lists != ZV_NULL) == (m_occupancyBitField != 0),
              "(m_lists != ZV_NULL) == (m_occupancyBitField != 0)");
}

// The occupancy bit answers for an empty bucket without touching the blocks.
bool zvpShapeKeyTable::exists(zvpShapeKey key) const
{
    const int bucket = bucketOf(key);
    if ((m_occupancyBitField & (1u << bucket)) == 0)
        return false;
    if (m_lists == ZV_NULL)
    {
        ZV_ASSERT(0x09EF14F3, false, "m_lists");
        return false;
    }
    const Block* block = findBlock(&m_lists[bucket], key);
    if (block == ZV_NULL)
        return false;
    // Empty slots compare as larger than the key, so halving works on a partly filled block too
    // and needs at most six probes for 63 slots.
    int low = 0;
    int high = NUM_SLOTS - 1;
    while (low <= high)
    {
        const int mid = (low + high) / 2;
        const zvpShapeKey slot = block->m_slots[mid];
        if (slot == key)
            return true;
        if (slot < key)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return false;
}

void zvpShapeKeyTable::remove(zvpShapeKey key)
{
    if (m_lists == ZV_NULL || key == ZV_INVALID_SHAPE_KEY)
        return;
    const int bucket = bucketOf(key);
    Block* head = &m_lists[bucket];
    Block* block = findBlock(head, key);
    if (block == ZV_NULL)
        return;
    int i = 0;
    while (i < NUM_SLOTS && block->m_slots[i] < key)
        ++i;
    if (i == NUM_SLOTS || block->m_slots[i] != key)
        return;

    // Close the gap, pulling each following block's first key back into the block before it.
    for (int k = i; k < NUM_SLOTS - 1; ++k)
        block->m_slots[k] = block->m_slots[k + 1];
    // The next block's first key is copied here before the loop below shifts it out of that block;
    // with the order reversed the key would be lost.
    block->m_slots[NUM_SLOTS - 1] = block->m_next != ZV_NULL ? block->m_next->m_slots[0] : ZV_INVALID_SHAPE_KEY;
    for (Block* previous = block; previous->m_next != ZV_NULL;)
    {
        Block* next = previous->m_next;
        for (int k = 0; k < NUM_SLOTS - 1; ++k)
            next->m_slots[k] = next->m_slots[k + 1];
        // The block held a single key, which has just moved back, so it is unlinked and freed to
        // keep empty blocks out of the chain.
        if (next->isEmpty())
        {
            ZV_ASSERT(0x511F9EFA, next->m_next == ZV_NULL, "block->m_next == ZV_NULL");
            previous->m_next = next->m_next;
            next->m_next = ZV_NULL;
            freeBlock(next);
            break;
        }
        next->m_slots[NUM_SLOTS - 1] = next->m_next != ZV_NULL ? next->m_next->m_slots[0] : ZV_INVALID_SHAPE_KEY;
        previous = next;
    }
    // Only the chain's last block can be left empty, when the key was its only one.
    for (Block* previous = head; previous->m_next != ZV_NULL; previous = previous->m_next)
    {
        if (previous->m_next->isEmpty())
        {
            freeBlock(previous->m_next);
            previous->m_next = ZV_NULL;
            break;
        }
    }
    // The head is part of the shared array and cannot be freed alone, so an empty bucket only
    // loses its bit and any chain.
    if (head->isEmpty())
    {
        m_occupancyBitField &= ~(1u << bucket);
        head->freeChain();
    }
    // With the last key gone the head array goes too, which keeps the rule that an empty table
    // owns no memory.
    if (m_occupancyBitField == 0)
        clear();
    ZV_ASSERT(0x6977B331, (m_lists != ZV_NULL) == (m_occupancyBitField != 0),
              "(m_lists != ZV_NULL) == (m_occupancyBitField != 0)");
}

// The destructor of each head frees the blocks chained to it; the heads themselves then go back as
// one allocation. Clearing an empty table is harmless.
void zvpShapeKeyTable::clear()
{
    if (m_lists != ZV_NULL)
    {
        for (int b = 0; b < NUM_BUCKETS; ++b)
            m_lists[b].~Block();
        zvMemoryRouter::getInstance().heap().freeBlock(m_lists, HEADS_BYTES);
        m_lists = ZV_NULL;
    }
    m_occupancyBitField = 0;
}

// Entries already in the array keep their values and are added to, so counts from several tables
// can be summed; only newly created entries start at zero.
void zvpShapeKeyTable::getKeyCountPerBucket(zvArray<int>& counts) const
{
    const int old = counts.getSize();
    counts.setSize(NUM_BUCKETS);
    for (int b = old; b < NUM_BUCKETS; ++b)
        counts[b] = 0;
    if (m_lists == ZV_NULL)
        return;
    for (int b = 0; b < NUM_BUCKETS; ++b)
    {
        for (const Block* block = &m_lists[b]; block != ZV_NULL; block = block->m_next)
        {
            int n = 0;
            while (n < NUM_SLOTS && block->m_slots[n] != ZV_INVALID_SHAPE_KEY)
                ++n;
            counts[b] += n;
            if (n < NUM_SLOTS)
                break;
        }
    }
}

zvResult zvpShapeKeyTable::takeOverLoadedBlocks()
{
    // Both fields are reset first, so that insert builds new blocks and every clear below frees
    // only those. The loaded chains are read through a const pointer and left as they are.
    const Block* loaded = m_lists;
    const zvUint32 occupied = m_occupancyBitField;
    m_lists = ZV_NULL;
    m_occupancyBitField = 0;
    if (loaded == ZV_NULL)
        return occupied == 0 ? ZV_SUCCESS : ZV_FAILURE;
    if (occupied == 0)
        return ZV_FAILURE;
    // A chain longer than every key a 32-bit space holds per bucket can only be a loop.
    constexpr int MAX_BLOCKS_PER_CHAIN = int((1u << 27) / NUM_SLOTS);
    for (int b = 0; b < NUM_BUCKETS; ++b)
    {
        if (!(occupied & (1u << b)))
            continue;
        // The flag is needed because key 0 is legal: compared with the starting value of previous
        // it would look like a repeat.
        bool first = true;
        zvpShapeKey previous = 0;
        int numBlocks = 0;
        for (const Block* block = &loaded[b]; block != ZV_NULL; block = block->m_next)
        {
            if (++numBlocks > MAX_BLOCKS_PER_CHAIN)
                break;
            int n = 0;
            while (n < NUM_SLOTS && block->m_slots[n] != ZV_INVALID_SHAPE_KEY)
            {
                const zvpShapeKey key = block->m_slots[n++];
                if (bucketOf(key) != b || (!first && key <= previous))
                {
                    clear();
                    return ZV_FAILURE;
                }
                first = false;
                previous = key;
                insert(key);
                // insert has no result, so a failed allocation shows up only as a key that cannot
                // be found.
                if (!exists(key))
                {
                    clear();
                    return ZV_FAILURE;
                }
            }
            // Room left in a block ends its chain; keys behind a gap would be out of reach.
            for (int k = n; k < NUM_SLOTS; ++k)
            {
                if (block->m_slots[k] != ZV_INVALID_SHAPE_KEY)
                {
                    clear();
                    return ZV_FAILURE;
                }
            }
            if (n < NUM_SLOTS)
                break;
        }
        // A bucket whose bit is set must hold at least one key; a set bit over an empty head
        // counts as damage.
        if (first || numBlocks > MAX_BLOCKS_PER_CHAIN)
        {
            clear();
            return ZV_FAILURE;
        }
    }
    return ZV_SUCCESS;
}
