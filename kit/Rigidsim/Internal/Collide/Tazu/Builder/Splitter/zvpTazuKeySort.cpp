#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuKeySort.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/zvpTazuCompilerPrimitive.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <utility>

namespace
{
    typedef zvpTazuCompilerPrimitive Key;

    inline zvReal keyOf(const Key& p)
    {
        return p.m_extent.m_min;
    }
    static_assert(offsetof(Key, m_extent) == 8 && offsetof(zvpTazuExtent, m_min) == 0, "the key is lane 2 of a record");

    inline bool keyLess(const Key& a, const Key& b)
    {
        return keyOf(a) < keyOf(b);
    }

    /// Below this many records a range is left to the final insertion sort,
    /// whose first this many places are sorted with the front test.
    const long kThreshold = 16;
    /// Records scanned per block; offsets fit a byte.
    const int kBlock = 64;

    void moveMedianToFirst(Key* result, Key* a, Key* b, Key* c)
    {
        if (keyLess(*a, *b))
        {
            if (keyLess(*b, *c))
                std::swap(*result, *b);
            else if (keyLess(*a, *c))
                std::swap(*result, *c);
            else
                std::swap(*result, *a);
        }
        else if (keyLess(*a, *c))
            std::swap(*result, *a);
        else if (keyLess(*b, *c))
            std::swap(*result, *c);
        else
            std::swap(*result, *b);
    }

    /// Per 4-bit mask: the lanes i it sets, packed into bytes from the
    /// lowest, and how many they are.
    struct MaskOffsets
    {
        zvUint32 m_packed[16];
        zvUint8 m_count[16];
    };

    constexpr MaskOffsets makeMaskOffsets()
    {
        MaskOffsets t = {};
        for (int mask = 0; mask < 16; ++mask)
            for (int i = 3; i >= 0; --i)
                if (mask & (1 << i))
                {
                    t.m_packed[mask] = (t.m_packed[mask] << 8) | zvUint32(i);
                    ++t.m_count[mask];
                }
        return t;
    }

    constexpr MaskOffsets s_maskOffsets = makeMaskOffsets();

    /// The scalar steps "off[num] = k + i; num += lane i is set" for lanes
    /// 0 to 3 at once. They write 4 bytes at num, at most offset k + 3.
    inline void appendOffsets(zvUint8* off, int& num, int k, int mask)
    {
        const zvUint32 packed = s_maskOffsets.m_packed[mask] + zvUint32(k) * 0x01010101u;
        std::memcpy(off + num, &packed, sizeof(packed));
        num += s_maskOffsets.m_count[mask];
    }

    /// The unguarded Hoare partition of [first, last) around *pivot. Its k-th
    /// swap pairs the k-th record from the left not below the pivot with the
    /// k-th from the right not above it, both judged on their values before
    /// any swap, while the first lies left of the second. Blocks far enough
    /// apart make every such pairing valid, so their candidates are found
    /// without branches and swapped in order; the scalar loop then carries
    /// on from the last swap, where it would stand itself.
    Key* partition(Key* first, Key* last, const Key* pivot)
    {
        const __m128 pv = _mm_set1_ps(keyOf(*pivot));
        zvUint8 offLeft[kBlock], offRight[kBlock];
        int numLeft = 0, numRight = 0, startLeft = 0, startRight = 0;
        Key* lo = first; // unscanned records are [lo, hi)
        Key* hi = last;
        Key* blockLeft = lo;
        Key* blockRight = hi;
        for (;;)
        {
            const long need = (numLeft == 0 ? kBlock : 0) + (numRight == 0 ? kBlock : 0);
            if (hi - lo < need)
                break;
            if (numLeft == 0)
            {
                startLeft = 0;
                blockLeft = lo;
                for (int k = 0; k < kBlock; k += 4)
                {
                    const __m128 v = _mm_setr_ps(keyOf(lo[k]), keyOf(lo[k + 1]), keyOf(lo[k + 2]), keyOf(lo[k + 3]));
                    appendOffsets(offLeft, numLeft, k, _mm_movemask_ps(_mm_cmpnlt_ps(v, pv)));
                }
                lo += kBlock;
            }
            if (numRight == 0)
            {
                startRight = 0;
                blockRight = hi;
                for (int k = 0; k < kBlock; k += 4)
                {
                    const __m128 v =
                        _mm_setr_ps(keyOf(hi[-1 - k]), keyOf(hi[-2 - k]), keyOf(hi[-3 - k]), keyOf(hi[-4 - k]));
                    appendOffsets(offRight, numRight, k, _mm_movemask_ps(_mm_cmpnlt_ps(pv, v)));
                }
                hi -= kBlock;
            }
            const int num = std::min(numLeft, numRight);
            for (int t = 0; t < num; ++t)
                std::swap(blockLeft[offLeft[startLeft + t]], blockRight[-1 - offRight[startRight + t]]);
            if (num > 0)
            {
                first = blockLeft + offLeft[startLeft + num - 1] + 1;
                last = blockRight - 1 - offRight[startRight + num - 1];
            }
            numLeft -= num;
            numRight -= num;
            startLeft += num;
            startRight += num;
        }
        for (;;)
        {
            while (keyLess(*first, *pivot))
                ++first;
            --last;
            while (keyLess(*pivot, *last))
                --last;
            if (!(first < last))
                return first;
            std::swap(*first, *last);
            ++first;
        }
    }

    void introsortLoop(Key* first, Key* last, long depthLimit)
    {
        while (last - first > kThreshold)
        {
            if (depthLimit == 0)
            {
                std::partial_sort(first, last, last, keyLess);
                return;
            }
            --depthLimit;
            Key* mid = first + (last - first) / 2;
            moveMedianToFirst(first, first + 1, mid, last - 1);
            Key* cut = partition(first + 1, last, first);
            introsortLoop(cut, last, depthLimit);
            last = cut;
        }
    }
} // namespace

void zvpTazuSortRecords(zvpTazuCompilerPrimitive* keys, int n)
{
    if (n <= 0)
        return;
    // Most slices are short enough for the final pass alone.
    if (n > kThreshold)
        introsortLoop(keys, keys + n, 2 * (long(std::bit_width(static_cast<unsigned long>(n))) - 1));
    // The library's final pass: in the first 16 places a key below the first
    // goes straight to the front, every other key shifts left past larger
    // ones only. The two differ only for keys that do not order (NaN). The
    // unguarded part never reaches the front; the guard costs nothing.
    // The record in hand stays one 16-byte value, its key taken from lane 2,
    // instead of two halves loaded and stored apart.
    for (int i = 1; i < n; ++i)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + i));
        const zvReal key = _mm_cvtss_f32(_mm_castsi128_ps(_mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2))));
        int j = i;
        if (i < kThreshold && key < keyOf(keys[0]))
            for (; j > 0; --j)
                keys[j] = keys[j - 1];
        else
            for (; j > 0 && key < keyOf(keys[j - 1]); --j)
                keys[j] = keys[j - 1];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + j), v);
    }
}
