/*
 * Packs interval partitions into one float array and answers lookups straight from it.
 * addPartition appends a record and a block of values; lookups fetch the record through getRecord
 * and work out positions in the block from the interval count and the two flags. Those positions
 * have to match the order in which addPartition writes. Searches by x also rely on the intervals
 * being in ascending order.
 */
#include <Ai/SpatialAnalysis/Utilities/zvaiIntervalPartitionLibrary.h>

#include <bit>

zvaiIntervalPartitionLibrary::~zvaiIntervalPartitionLibrary()
{
    m_partitionRecords.clearAndDeallocate();
    m_data.clearAndDeallocate();
}

int zvaiIntervalPartitionLibrary::addPartition(const zvaiIntervalPartition& intervalPartition, bool storeYData,
                                               bool storeIntData)
{
    const int n = intervalPartition.getNumIntervals();
    const bool fits = n <= 0xFFFF;
    ZV_ASSERT(0x2E41B7A0, fits, "intervalPartition.getNumIntervals() <= 0xFFFF");
    const bool ok = intervalPartition.isOk();
    ZV_ASSERT(0x2E41B7A1, ok, "intervalPartition.isOk()");
    // A count cut to 16 bits would leave a block its record does not describe.
    if (!fits || !ok)
    {
        // Nothing has been appended yet, so a refused partition leaves both arrays unchanged.
        return -1;
    }
    const int index = m_partitionRecords.getSize();
    PartitionRecord& pr = *m_partitionRecords.expandBy(1);
    // The offset has to be read before m_data grows, and the count and flags set before
    // getBlockSize computes from them. Three intervals with y and integer data take 15 floats:
    // bounds at 0 to 5, offset/slope pairs at 6 to 11, integers at 12 to 14.
    pr.m_intervalDataOffset = zvUint32(m_data.getSize());
    pr.m_numIntervals = zvUint16(n);
    pr.m_hasYData = storeYData;
    pr.m_hasIntData = storeIntData;
    zvReal* out = m_data.expandBy(pr.getBlockSize());
    for (int i = 0; i < n; ++i)
    {
        *out++ = intervalPartition.getInterval(i).m_leftX;
        *out++ = intervalPartition.getInterval(i).m_rightX;
    }
    for (int i = 0; storeYData && i < n; ++i)
    {
        *out++ = intervalPartition.getInterval(i).m_offset;
        *out++ = intervalPartition.getInterval(i).m_slope;
    }
    // The bits are copied, not the value converted, because a 32-bit float cannot represent every
    // integer above 2^24.
    for (int i = 0; storeIntData && i < n; ++i)
    {
        *out++ = std::bit_cast<zvReal>(intervalPartition.getInterval(i).m_intData);
    }
    return index;
}

const zvaiIntervalPartitionLibrary::PartitionRecord* zvaiIntervalPartitionLibrary::getRecord(int partitionIndex) const
{
    const bool ok = partitionIndex >= 0 && partitionIndex < m_partitionRecords.getSize();
    ZV_ASSERT(0x2E41B7A2, ok, "i >= 0 && i < m_size");
    if (!ok)
    {
        return ZV_NULL;
    }
    // Cheap enough to hold for libraries nobody validated too.
    const PartitionRecord* pr = &m_partitionRecords.begin()[partitionIndex];
    return hasBlockInside(partitionIndex, *pr) ? pr : ZV_NULL;
}

bool zvaiIntervalPartitionLibrary::hasBlockInside(int partitionIndex, const PartitionRecord& pr) const
{
    // The 64-bit sum cannot wrap. A block that ends exactly where the data ends still counts as
    // inside.
    if (zvUint64(pr.m_intervalDataOffset) + zvUint64(pr.getBlockSize()) > zvUint64(m_data.getSize()))
    {
        ZV_ERROR(0x2E41B7A7, "Partition " << partitionIndex << " has a block outside the library's data");
        return false;
    }
    return true;
}

int zvaiIntervalPartitionLibrary::findInterval(const PartitionRecord& pr, zvReal x) const
{
    const zvReal* bounds = m_data.begin() + pr.m_intervalDataOffset;
    for (int i = 0; i < int(pr.m_numIntervals); ++i)
    {
        // The first interval whose right end reaches x decides the answer. With [0, 1] and [3, 4],
        // x = 2 stops at the second and gives -1, because 2 lies left of 3. Where two intervals
        // touch, the shared x belongs to the earlier one.
        if (bounds[2 * i + 1] >= x)
        {
            return x >= bounds[2 * i] ? i : -1;
        }
    }
    return -1;
}

int zvaiIntervalPartitionLibrary::getNumIntervals(int partitionIndex) const
{
    const PartitionRecord* pr = getRecord(partitionIndex);
    return pr ? int(pr->m_numIntervals) : 0;
}

bool zvaiIntervalPartitionLibrary::getInterval(int partitionIndex, int intervalIndex,
                                               zvaiIntervalPartition::Interval& intervalOut) const
{
    const PartitionRecord* pr = getRecord(partitionIndex);
    if (!pr)
    {
        return false;
    }
    const int n = int(pr->m_numIntervals);
    const int i = int(zvUint16(intervalIndex));
    const bool ok = intervalIndex >= 0 && i < n;
    ZV_ASSERT(0x2E41B7A3, ok, "intervalIndex < pr.m_numIntervals");
    if (!ok)
    {
        return false;
    }
    const zvReal* block = m_data.begin() + pr->m_intervalDataOffset;
    intervalOut.m_leftX = block[2 * i];
    intervalOut.m_rightX = block[2 * i + 1];
    // Parts that were not stored read as offset 0, slope 0 and integer -1. With n = 3 and i = 1
    // the pair sits at 8 and 9, and the integer at 13, or at 7 without y data.
    intervalOut.m_offset = pr->m_hasYData ? block[2 * n + 2 * i] : 0.0f;
    intervalOut.m_slope = pr->m_hasYData ? block[2 * n + 2 * i + 1] : 0.0f;
    intervalOut.m_intData = pr->m_hasIntData ? std::bit_cast<zvInt32>(block[(pr->m_hasYData ? 4 : 2) * n + i]) : -1;
    return true;
}

bool zvaiIntervalPartitionLibrary::isInside(int partitionIndex, zvReal x) const
{
    const PartitionRecord* pr = getRecord(partitionIndex);
    return pr && findInterval(*pr, x) >= 0;
}

bool zvaiIntervalPartitionLibrary::evaluateY(int partitionIndex, zvReal x, zvReal& yOut) const
{
    const PartitionRecord* pr = getRecord(partitionIndex);
    if (!pr)
    {
        return false;
    }
    ZV_ASSERT(0x2E41B7A4, pr->m_hasYData, "pr.m_hasYData");
    const int i = findInterval(*pr, x);
    if (i < 0 || !pr->m_hasYData)
    {
        return false;
    }
    // Skips the 2n bounds and then i pairs. The line is a function of x itself, not of the
    // distance from the interval's left end: offset 1 and slope 0.5 at x = 4 give 3.
    const zvReal* line = m_data.begin() + pr->m_intervalDataOffset + 2 * int(pr->m_numIntervals) + 2 * i;
    yOut = line[1] * x + line[0];
    return true;
}

bool zvaiIntervalPartitionLibrary::getIntData(int partitionIndex, zvReal x, int& intDataOut) const
{
    const PartitionRecord* pr = getRecord(partitionIndex);
    if (!pr)
    {
        return false;
    }
    ZV_ASSERT(0x2E41B7A5, pr->m_hasIntData, "pr.m_hasIntData");
    const int i = findInterval(*pr, x);
    if (i < 0 || !pr->m_hasIntData)
    {
        return false;
    }
    const int n = int(pr->m_numIntervals);
    // The integers come last, so 4n values precede them when y data is stored and 2n when it is
    // not.
    intDataOut = std::bit_cast<zvInt32>(m_data.begin()[pr->m_intervalDataOffset + (pr->m_hasYData ? 4 : 2) * n + i]);
    return true;
}

bool zvaiIntervalPartitionLibrary::clampX(int partitionIndex, zvReal& x) const
{
    const PartitionRecord* pr = getRecord(partitionIndex);
    if (!pr)
    {
        return false;
    }
    // Only the bounds are read; the check keeps callers to partitions stored as functions.
    ZV_ASSERT(0x2E41B7A6, pr->m_hasYData, "pr.m_hasYData");
    const int numBounds = 2 * int(pr->m_numIntervals);
    if (numBounds == 0)
    {
        return false;
    }
    const zvReal* b = m_data.begin() + pr->m_intervalDataOffset;
    if (x < b[0])
    {
        x = b[0];
        return true;
    }
    // The bounds are walked as one ascending list: an even k spans an interval, an odd k the gap
    // after it, so only an odd k can move x. With [0, 1] and [3, 5], 1.5 goes to 1, 2 is midway
    // and goes to 3, and 4 stays.
    for (int k = 0; k + 1 < numBounds; ++k)
    {
        if (b[k] <= x && x <= b[k + 1])
        {
            if (k & 1)
            {
                x = (b[k + 1] - x > x - b[k]) ? b[k] : b[k + 1];
            }
            return true;
        }
    }
    // Past the last interval, its right end is the nearest covered point.
    x = b[numBounds - 1];
    return true;
}

bool zvaiIntervalPartitionLibrary::validate() const
{
    // Only the position of each block is checked here, not the values inside it, such as the order
    // of the bounds.
    for (int i = 0; i < m_partitionRecords.getSize(); ++i)
    {
        if (!hasBlockInside(i, m_partitionRecords.begin()[i]))
        {
            return false;
        }
    }
    return true;
}
