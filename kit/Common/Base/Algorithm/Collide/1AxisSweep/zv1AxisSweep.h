#pragma once

// All overlapping pairs of axis-aligned boxes, within one list or between
// two, by a sweep along x. Boxes are converted once to order-preserving
// integers so the inner loop is integer subtraction and sign masks; every
// list ends in four padding boxes (min x 0xFFFFFFFF) that stop each scan,
// which lets the loop test four candidates at a time without bounds checks.
// Lists handed to collide must be sorted by min x (sortAabbs).

#include <Common/Base/Algorithm/Sort/zvRadixSort.h>
#include <Common/Base/Container/Array/zvArray.h>

class zvAabb;

/// Keys of an overlapping pair: the first box (A list) and the second (B list).
struct zvKeyPair
{
    zvUint32 m_keyA;
    zvUint32 m_keyB;
};

class zv1AxisSweep
{
public:
    /// 32 bytes: integer min x, y, z, the key, integer max x, y, z, w.
    struct ZV_ALIGN16 AabbInt
    {
        /// Order-preserving integer of a float, below 2^31 so differences never overflow.
        static ZV_FORCE_INLINE zvUint32 convert(zvUint32 floatBits)
        {
            const zvUint32 mask = zvUint32(zvInt32(floatBits) >> 31) | 0x80000000u;
            return (floatBits ^ mask) >> 1;
        }

        /// The integer box of a float box; each max is one more than its
        /// conversion, so boxes that only touch overlap.
        void set(const zvAabb& aabb, zvUint32 key);
        /// A padding box: all of min and the key 0xFFFFFFFF.
        void setEndMarker();
        ZV_FORCE_INLINE bool isEndMarker() const { return m_min[0] == 0xFFFFFFFFu; }
        ZV_FORCE_INLINE zvUint32 getKey() const { return m_key; }

        zvUint32 m_min[3];
        zvUint32 m_key;
        zvUint32 m_max[4];
    };

    static constexpr int NUM_PADDING = 4;

    /// Sorts count boxes by min x through caller buffers of at least count
    /// rounded up to 4 elements. Too small buffers are reported and nothing is sorted.
    static void sortAabbsUsingBuffers(AabbInt* aabbs, int count, zvArrayBase<zvRadixSort::SortData32>& sortArray,
                                      zvArrayBase<AabbInt>& sortedAabbs);
    /// The same with temporary buffers; reported, failed and unsorted when they cannot be had.
    static zvResult sortAabbs(AabbInt* aabbs, int count);

    /// Pairs {A key, B key} of overlapping boxes of two sorted padded lists;
    /// writes at most maxPairs, counts the rest in numSkippedOut. Returns the
    /// number written; 0 for lists that fail the checks (reported).
    static int collideAB(const AabbInt* pa, int numA, const AabbInt* pb, int numB, zvKeyPair* pairsOut, int maxPairs,
                         int& numSkippedOut);
    /// The same, appending to pairsArray. Fails, with the pairs appended before, when the array
    /// cannot grow; fails with none for lists that fail the checks (reported).
    static zvResult collideAB(const AabbInt* pa, int numA, const AabbInt* pb, int numB,
                              zvArray<zvKeyPair>& pairsArray);
    /// Pairs of overlapping boxes within one sorted padded list.
    static int collideAA(const AabbInt* pa, int numA, zvKeyPair* pairsOut, int maxPairs, int& numSkippedOut);
    /// The same, appending to pairsArray; fails as collideAB does.
    static zvResult collideAA(const AabbInt* pa, int numA, zvArray<zvKeyPair>& pairsArray);
    /// The pairs of collideAA whose first box lies in [begin, end), in the same order, appended
    /// to pairsArray: the outputs of consecutive ranges, joined in range order, are collideAA's.
    /// Fails, with the pairs appended before, when the array cannot grow; fails with none for a
    /// range outside [0, numA] or a list without its padding (reported). The order of the whole
    /// list is not checked.
    static zvResult collideAARange(const AabbInt* pa, int numA, int begin, int end, zvArray<zvKeyPair>& pairsArray);

    /// The overlapping pairs of two sorted padded lists, one per next(), in
    /// sweep order and without a pair buffer. Lists failing the checks
    /// (reported) give no pairs.
    class PairIterator
    {
    public:
        PairIterator(const AabbInt* pa, int numA, const AabbInt* pb, int numB);
        bool next();
        ZV_FORCE_INLINE zvUint32 getKeyA() const { return m_keyA; }
        ZV_FORCE_INLINE zvUint32 getKeyB() const { return m_keyB; }

    private:
        const AabbInt* m_pa;
        const AabbInt* m_pb;
        int m_numA;
        int m_numB;
        int m_ia = 0;
        int m_ib = 0;
        /// Position in the other list while the current box is scanning, else -1.
        int m_j = -1;
        bool m_aScans = true;
        zvUint32 m_keyA = 0;
        zvUint32 m_keyB = 0;
    };

    /// The overlapping pairs (i, j), i before j, of one sorted padded list.
    class IteratorAA
    {
    public:
        IteratorAA(const AabbInt* pa, int numA);
        bool next();
        ZV_FORCE_INLINE zvUint32 getKeyA() const { return m_keyA; }
        ZV_FORCE_INLINE zvUint32 getKeyB() const { return m_keyB; }

    private:
        const AabbInt* m_pa;
        int m_numA;
        int m_i = 0;
        int m_j = 1;
        zvUint32 m_keyA = 0;
        zvUint32 m_keyB = 0;
    };
};

static_assert(sizeof(zv1AxisSweep::AabbInt) == 32 && alignof(zv1AxisSweep::AabbInt) == 16, "AabbInt layout");
static_assert(sizeof(zvKeyPair) == 8, "zvKeyPair layout");
