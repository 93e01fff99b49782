#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuKeySort.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/zvpTazuCompilerPrimitive.h>

#include <algorithm>
#include <bit>
#include <utility>

namespace
{
    inline zvReal keyOf(const zvpTazuSortKey& k)
    {
        return k.m_min;
    }

    inline zvReal keyOf(const zvpTazuCompilerPrimitive& p)
    {
        return p.m_extent.m_min;
    }

    template <typename Key> inline bool keyLess(const Key& a, const Key& b)
    {
        return keyOf(a) < keyOf(b);
    }

    /// Below this many pairs a range is left to the final insertion sort,
    /// whose first this many places are sorted with the front test.
    const long kThreshold = 16;
    /// Pairs scanned per block; offsets fit a byte.
    const int kBlock = 64;

    template <typename Key> void moveMedianToFirst(Key* result, Key* a, Key* b, Key* c)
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

    /// The unguarded Hoare partition of [first, last) around *pivot. Its k-th
    /// swap pairs the k-th pair from the left not below the pivot with the
    /// k-th from the right not above it, both judged on their values before
    /// any swap, while the first lies left of the second. Blocks far enough
    /// apart make every such pairing valid, so their candidates are found
    /// without branches and swapped in order; the scalar loop then carries
    /// on from the last swap, where it would stand itself.
    template <typename Key> Key* partition(Key* first, Key* last, const Key* pivot)
    {
        const zvReal p = keyOf(*pivot);
        zvUint8 offLeft[kBlock], offRight[kBlock];
        int numLeft = 0, numRight = 0, startLeft = 0, startRight = 0;
        Key* lo = first; // unscanned pairs are [lo, hi)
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
                for (int k = 0; k < kBlock; ++k)
                {
                    offLeft[numLeft] = zvUint8(k);
                    numLeft += !(keyOf(lo[k]) < p);
                }
                lo += kBlock;
            }
            if (numRight == 0)
            {
                startRight = 0;
                blockRight = hi;
                for (int k = 0; k < kBlock; ++k)
                {
                    offRight[numRight] = zvUint8(k);
                    numRight += !(p < keyOf(hi[-1 - k]));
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

    template <typename Key> void introsortLoop(Key* first, Key* last, long depthLimit)
    {
        while (last - first > kThreshold)
        {
            if (depthLimit == 0)
            {
                std::partial_sort(first, last, last, keyLess<Key>);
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

    template <typename Key> void sortByKey(Key* keys, int n)
    {
        if (n <= 0)
            return;
        introsortLoop(keys, keys + n, 2 * (long(std::bit_width(static_cast<unsigned long>(n))) - 1));
        // The library's final pass: in the first 16 places a key below the first
        // goes straight to the front, every other key shifts left past larger
        // ones only. The two differ only for keys that do not order (NaN). The
        // unguarded part never reaches the front; the guard costs nothing.
        for (int i = 1; i < n; ++i)
        {
            const Key v = keys[i];
            int j = i;
            if (i < kThreshold && keyLess(v, keys[0]))
                for (; j > 0; --j)
                    keys[j] = keys[j - 1];
            else
                for (; j > 0 && keyLess(v, keys[j - 1]); --j)
                    keys[j] = keys[j - 1];
            keys[j] = v;
        }
    }
} // namespace

void zvpTazuSortKeys(zvpTazuSortKey* keys, int n)
{
    sortByKey(keys, n);
}

void zvpTazuSortRecords(zvpTazuCompilerPrimitive* records, int n)
{
    sortByKey(records, n);
}
