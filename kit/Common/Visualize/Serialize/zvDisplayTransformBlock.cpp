/*
 * Holds the transforms moved in a step as packed floats beside their geometry ids, and expands
 * them into 45-byte update packets when they are to be sent. A block from the pool's acquire has
 * room for the asked count; its user fills both arrays, may shrink the count, and writePackets
 * then builds the packets with the tag given. The pool tells a free block by its reference count
 * alone, so acquiring and reference changes must stay on one thread.
 */
#include <Common/Visualize/Serialize/zvDisplayTransformBlock.h>

#include <Common/Visualize/zvVisualDebuggerProtocol.h>

#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace
{
    constexpr int TRANSFORM_SIZE = 28;
    /// Free blocks the pool keeps past a burst of steps whose blocks were all held.
    constexpr int KEPT_FREE = 4;
} // namespace

zvDisplayTransformBlock::zvDisplayTransformBlock() : m_count(0), m_batch(0) {}

zvDisplayTransformBlock::~zvDisplayTransformBlock()
{
    m_packed.clearAndDeallocate();
    m_ids.clearAndDeallocate();
}

bool zvDisplayTransformBlock::setCount(int count)
{
    // Past 47721858 transforms getPacketBytes would overflow an int at 45 bytes each; the bound
    // covers 7 * count as well. A refused count leaves the block empty, not at its former count.
    if (count < 0 || count > ZV_INT32_MAX / PACKET_BYTES)
    {
        m_count = 0;
        return false;
    }
    m_packed.setSize(7 * count);
    m_ids.setSize(count);
    // A refused growth shows only in the arrays' sizes, so both are checked before the count is
    // believed.
    m_count = m_packed.getSize() == 7 * count && m_ids.getSize() == count ? count : 0;
    return m_count == count;
}

void zvDisplayTransformBlock::shrinkCount(int count)
{
    ZV_ASSERT(0x5D7B2E50, count >= 0 && count <= m_count, "0 <= count <= getCount()");
    m_count = count;
}

char* zvDisplayTransformBlock::assemblePackets(const zvFloat32* packed, const zvDisplayId* ids, int n, int tag, char* p)
{
    // Each 45-byte packet is three 16-byte stores (the last two overlap on bytes the same), where copying its
    // fields one by one took six: the loop is bound by its stores.
    static_assert(PACKET_BYTES == 4 + 1 + TRANSFORM_SIZE + 12, "the stores below cover the packet");
    const zvInt32 length = PACKET_BYTES - 4;
    const zvInt32 tag32 = tag;
#if defined(__x86_64__)
    // Bytes 0-4: the length and the command; bytes 12-15 of the last store: the tag.
    alignas(16) char head[16] = {};
    std::memcpy(head, &length, 4);
    head[4] = char(zvVisualDebuggerProtocol::UPDATE_TRANSFORM);
    const __m128i header = _mm_load_si128(reinterpret_cast<const __m128i*>(head));
    const __m128i tagLanes = _mm_slli_si128(_mm_cvtsi32_si128(tag32), 12);
    for (int i = 0; i < n; ++i, p += PACKET_BYTES)
    {
        const char* t = reinterpret_cast<const char*>(packed + 7 * size_t(i));
        zvInt32 last;
        // The 16-byte load at t + 11 ends at transform byte 26, so byte 27 has to come from here.
        // Loading just bytes 24-27 keeps the read inside the 28 bytes, also for the last
        // transform.
        std::memcpy(&last, t + 24, 4);
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
        const __m128i middle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 11));
        const __m128i id = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ids + i));
        const __m128i tail = _mm_or_si128(_mm_or_si128(_mm_cvtsi32_si128(last), _mm_slli_si128(id, 4)), tagLanes);
        // Bytes 0-15: header and transform bytes 0-10; 16-31: transform bytes 11-26; 29-44: transform
        // bytes 24-27, id and tag.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_slli_si128(first, 5), header));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), middle);
        // Ends at p + 45 exactly, so nothing is written past the last packet; bytes 29-31 repeat
        // transform bytes 24-26, which the line before stored too.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 29), tail);
    }
#else
    const zvUint8 command = zvVisualDebuggerProtocol::UPDATE_TRANSFORM;
    for (int i = 0; i < n; ++i, p += PACKET_BYTES)
    {
        const zvUint64 id = ids[i];
        std::memcpy(p, &length, 4);
        std::memcpy(p + 4, &command, 1);
        std::memcpy(p + 5, packed + 7 * size_t(i), TRANSFORM_SIZE);
        std::memcpy(p + 5 + TRANSFORM_SIZE, &id, 8);
        std::memcpy(p + 13 + TRANSFORM_SIZE, &tag32, 4);
    }
#endif
    return p;
}

void zvDisplayTransformBlock::writePackets(int tag, char* out) const
{
    assemblePackets(m_packed.begin(), m_ids.begin(), m_count, tag, out);
}

zvDisplayTransformBlockPool::zvDisplayTransformBlockPool() : m_lastBatch(0) {}

zvDisplayTransformBlockPool::~zvDisplayTransformBlockPool()
{
    clear();
}

void zvDisplayTransformBlockPool::clear()
{
    for (zvDisplayTransformBlock* b : m_blocks)
        b->removeReference();
    m_blocks.clearAndDeallocate();
}

zvDisplayTransformBlock* zvDisplayTransformBlockPool::acquire(int count)
{
    zvDisplayTransformBlock* block = ZV_NULL;
    int numFree = 0;
    // Backwards, so a removal does not move an entry still to be visited. Once one block is
    // picked, up to four other free ones are kept and further ones released; blocks held elsewhere
    // are not counted.
    for (int i = m_blocks.getSize() - 1; i >= 0; --i)
    {
        zvDisplayTransformBlock* b = m_blocks[i];
        if (b->getReferenceCount() != 1)
            continue;
        if (block == ZV_NULL)
        {
            block = b;
        }
        else if (++numFree > KEPT_FREE)
        {
            b->removeReference();
            m_blocks.removeAt(i);
        }
    }
    if (block == ZV_NULL)
    {
        block = new zvDisplayTransformBlock();
        if (block == ZV_NULL)
            return ZV_NULL;
        const int before = m_blocks.getSize();
        m_blocks.pushBack(block);
        if (m_blocks.getSize() != before + 1)
        {
            block->removeReference();
            return ZV_NULL;
        }
    }
    // On failure the block stays in the pool with count 0, free for a later acquire.
    if (!block->setCount(count))
        return ZV_NULL;
    block->m_batch = ++m_lastBatch;
    return block;
}
