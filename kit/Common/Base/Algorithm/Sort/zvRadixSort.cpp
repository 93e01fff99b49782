/*
 * Counts the values of every key byte in one read, turns the counts into start offsets, then
 * scatters the records between data and buffer, one pass per byte from the lowest up. The three
 * public sorts share this template and differ in key width. Each rejects unsuitable counts first
 * and checks the order afterwards. data and buffer must not overlap.
 */
#include <Common/Base/Algorithm/Sort/zvRadixSort.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    template <typename REC, int NUM_BYTES> void radixSort(REC* data, int count, REC* buffer)
    {
        // The tables live on the stack and take 8 KB for 64-bit keys.
        ZV_ALIGN16 zvInt32 tables[NUM_BYTES][256];
        std::memset(tables, 0, sizeof(tables));

        for (int i = 0; i < count; i += 4)
        {
            for (int k = 0; k < 4; ++k)
            {
                const auto key = data[i + k].m_key;
                for (int b = 0; b < NUM_BYTES; ++b)
                {
                    tables[b][(key >> (8 * b)) & 0xFF]++;
                }
            }
        }

        for (int b = 0; b < NUM_BYTES; ++b)
        {
            zvInt32 sum = 0;
            for (int v = 0; v < 256; ++v)
            {
                const zvInt32 c = tables[b][v];
                // Each count becomes the number of records with a smaller byte: counts 2, 0, 3
                // give offsets 0, 2, 2.
                tables[b][v] = sum;
                sum += c;
            }
        }

        REC* src = data;
        REC* dst = buffer;
        for (int b = 0; b < NUM_BYTES; ++b)
        {
            zvInt32* offsets = tables[b];
            const int shift = 8 * b;
            for (int i = 0; i < count; ++i)
            {
                const REC r = src[i];
                // Reading src in ascending order keeps records with equal bytes in their earlier
                // order, which the later passes rely on. Keys 0x0201, 0x0102 stay put on the low
                // byte and swap on the high one.
                dst[offsets[(r.m_key >> shift) & 0xFF]++] = r;
            }
            REC* t = src;
            src = dst;
            dst = t;
        }
        static_assert((NUM_BYTES & 1) == 0, "an even number of passes ends in data");
    }

    template <typename REC> void checkOrdered(const REC* data, int count)
    {
        for (int i = 0; i + 1 < count; ++i)
        {
            // Comparing neighbours is enough to prove the whole order, and equal keys pass.
            if (data[i].m_key > data[i + 1].m_key)
            {
                ZV_ASSERT(0x23502AF3, false, "data[i].m_key <= data[i+1].m_key");
                return;
            }
        }
    }
} // namespace

void zvRadixSort::sort16(SortData16* data, int count, SortData16* buffer)
{
    ZV_ASSERT(0xF0E591DF, (count & 3) == 0, "You can only sort an array with a multiple of 4 size");
    // The four-wide counting step would read past the end.
    if ((count & 3) != 0 || count <= 0)
    {
        return;
    }
    radixSort<SortData16, 2>(data, count, buffer);
    checkOrdered(data, count);
}

void zvRadixSort::sort32(SortData32* data, int count, SortData32* buffer)
{
    ZV_ASSERT(0xF0E591DE, (count & 3) == 0, "You can only sort an array with a multiple of 4 size");
    // A count of 0 passes the assertion and leaves here quietly.
    if ((count & 3) != 0 || count <= 0)
    {
        return;
    }
    radixSort<SortData32, 4>(data, count, buffer);
    checkOrdered(data, count);
}

void zvRadixSort::sort64(SortData64* data, int count, SortData64* buffer)
{
    ZV_ASSERT(0xF0E591DE, (count & 3) == 0, "You can only sort an array with a multiple of 4 size");
    if ((count & 3) != 0 || count <= 0)
    {
        return;
    }
    radixSort<SortData64, 8>(data, count, buffer);
    checkOrdered(data, count);
}
