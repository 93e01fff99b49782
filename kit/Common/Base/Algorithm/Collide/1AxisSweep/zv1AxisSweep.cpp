/*
 * Finds overlapping pairs of axis-aligned boxes by sorting them on min x and sweeping along that
 * axis. Boxes are converted to integers with AabbInt::set, sorted with sortAabbs, followed by four
 * end markers and handed to a collide function or an iterator. The collide functions check their
 * input, then run sweepAA or sweepAB, whose scans test four candidates at a time and pass hits to
 * a sink that fills a fixed buffer or a growing array. The iterators make the same sweep one
 * candidate at a time, pausing at each pair.
 */
#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Math/Aabb/zvAabb.h>

#include <emmintrin.h>

namespace
{
    typedef zv1AxisSweep::AabbInt AabbInt;

    /// Checks a list before a sweep; false when it must not be swept.
    bool checkList(const AabbInt* p, int n, zvUint32 idCount, const char* countText, zvUint32 idOrder,
                   const char* orderText)
    {
        if (n < 0 || (n > 0 && !p))
        {
            ZV_ASSERT(idCount, false, countText);
            return false;
        }
        // A marker as the last counted box means the padding was counted in: 10 boxes and 4
        // markers must come with n = 10, not 14.
        if (n > 0 && p[n - 1].isEndMarker())
        {
            ZV_ASSERT(idCount, false, countText);
            return false;
        }
        for (int i = 0; i + 1 < n; ++i)
        {
            if (p[i].m_min[0] > p[i + 1].m_min[0])
            {
                // Still safe to sweep (padding stops every scan), but pairs may be missed.
                ZV_ASSERT(idOrder, false, orderText);
                break;
            }
        }
        if (p)
        {
            for (int i = 0; i < zv1AxisSweep::NUM_PADDING; ++i)
            {
                if (!p[n + i].isEndMarker())
                {
                    ZV_ASSERT(0xAD8757AB, false, "Four max-value padding elements are required at the end.");
                    return false;
                }
            }
        }
        return true;
    }

    /// Collects into a fixed buffer or an array.
    struct FixedSink
    {
        zvKeyPair* m_out;
        int m_max;
        int m_num;
        int& m_skipped;
        ZV_FORCE_INLINE void add(zvUint32 a, zvUint32 b)
        {
            if (m_num < m_max)
            {
                m_out[m_num].m_keyA = a;
                m_out[m_num].m_keyB = b;
                m_num++;
            }
            else
            {
                m_skipped++;
            }
        }
    };

    /// Appends to an array until it cannot grow: what it holds then is a prefix of the pairs.
    struct CheckedArraySink
    {
        zvArray<zvKeyPair>& m_out;
        bool m_refused;
        ZV_FORCE_INLINE void add(zvUint32 a, zvUint32 b)
        {
            // Only a full array asks for room; refused once, it stays full and drops every later pair.
            if (ZV_UNLIKELY(m_out.getSize() == m_out.getCapacity()) && !grow())
            {
                return;
            }
            zvKeyPair p;
            p.m_keyA = a;
            p.m_keyB = b;
            m_out.pushBack(p);
        }
        /// Doubles the room as pushBack does; false from the first refusal on.
        ZV_NEVER_INLINE bool grow()
        {
            m_refused = m_refused || m_out.reserve(m_out.getSize() + 1).isFailure();
            return !m_refused;
        }
    };

    /// Tests a against the boxes of list from index j on while their min x
    /// lies within a's x range, four at a time. Per candidate the six
    /// differences a.max - b.min and b.max - a.min (x, y, z) are taken in one
    /// SIMD step: the boxes overlap when none of them is negative.
    template <typename SINK, bool A_IS_FIRST>
    ZV_FORCE_INLINE void scan(const AabbInt& a, const AabbInt* list, int j, SINK& sink)
    {
        const zvUint32 maxX = a.m_max[0];
        const __m128i aMin = _mm_load_si128(reinterpret_cast<const __m128i*>(a.m_min));
        const __m128i aMax = _mm_load_si128(reinterpret_cast<const __m128i*>(a.m_max));
        while (list[j].m_min[0] <= maxX)
        {
            // The first box of the four has passed the x test, so it is a real one; even if it is
            // the last in the list, the other three reads go no further than the third marker.
            for (int k = 0; k < 4; ++k)
            {
                // A lane of d has its sign bit set when either difference is negative. With a at
                // 10 to 20 and b at 20 to 30 on an axis, 20 - 20 = 0 and 30 - 10 = 20 leave it
                // clear, so touching counts as overlap; b starting at 21 gives -1 and sets it. The
                // mask 7 looks at x, y and z only.
                const AabbInt& b = list[j + k];
                const __m128i bMin = _mm_load_si128(reinterpret_cast<const __m128i*>(b.m_min));
                const __m128i bMax = _mm_load_si128(reinterpret_cast<const __m128i*>(b.m_max));
                const __m128i d = _mm_or_si128(_mm_sub_epi32(aMax, bMin), _mm_sub_epi32(bMax, aMin));
                // The explicit x test keeps padding boxes out whatever a holds.
                if ((_mm_movemask_ps(_mm_castsi128_ps(d)) & 7) == 0 && b.m_min[0] <= maxX)
                {
                    if (A_IS_FIRST)
                        sink.add(a.m_key, b.m_key);
                    else
                        sink.add(b.m_key, a.m_key);
                }
            }
            if (list[j + 3].m_min[0] > maxX)
            {
                break;
            }
            j += 4;
        }
    }

    /// Boxes begin to end against the boxes after each; the padding after numA ends every scan.
    template <typename SINK> void sweepAA(const AabbInt* pa, int begin, int end, int numA, SINK& sink)
    {
        // Starting the scan at i + 1 gives each pair once and never pairs a box with itself; the
        // last box has nothing after it to test.
        for (int i = begin; i < end && i + 1 < numA; ++i)
        {
            scan<SINK, true>(pa[i], pa, i + 1, sink);
        }
    }

    template <typename SINK> void sweepAA(const AabbInt* pa, int numA, SINK& sink)
    {
        sweepAA(pa, 0, numA, numA, sink);
    }

    // Merges the two lists: the head with the smaller min x scans the other list from its current
    // head and is then done. Boxes before a head have already made their own scan, so each pair is
    // found once. When one list runs out, the boxes left in the other have no partners still to
    // meet.
    template <typename SINK> void sweepAB(const AabbInt* pa, int numA, const AabbInt* pb, int numB, SINK& sink)
    {
        int ia = 0;
        int ib = 0;
        while (ia < numA && ib < numB)
        {
            // Equal starts go to A. If both heads start at 5, A's box scans and finds B's, then ia
            // moves on, so B's box does not report the pair again.
            if (pb[ib].m_min[0] < pa[ia].m_min[0])
            {
                scan<SINK, false>(pb[ib], pa, ia, sink);
                ib++;
            }
            else
            {
                scan<SINK, true>(pa[ia], pb, ib, sink);
                ia++;
            }
        }
    }

    bool checkAA(const AabbInt* pa, int numA)
    {
        return checkList(pa, numA, 0xAD8751AA, "numA should not include the padding elements at the end.", 0xF0341234,
                         "pa[i].m_min[0] <= pa[i+1].m_min[0]");
    }

    bool checkAB(const AabbInt* pa, int numA, const AabbInt* pb, int numB)
    {
        const bool okA = checkList(pa, numA, 0xAD8750AA, "numA should not include the padding elements at the end.",
                                   0xF0341232, "pa[i].m_min[0] <= pa[i+1].m_min[0]");
        const bool okB = checkList(pb, numB, 0xAD8756AA, "numB should not include the padding elements at the end.",
                                   0xF0341233, "pb[i].m_min[0] <= pb[i+1].m_min[0]");
        return okA && okB;
    }
} // namespace

void zv1AxisSweep::AabbInt::set(const zvAabb& aabb, zvUint32 key)
{
    // The float bits are stored unchanged, read as integers and passed through convert; the sweep
    // needs convert to keep the order of the values.
    ZV_ALIGN16 zvUint32 mn[4];
    ZV_ALIGN16 zvUint32 mx[4];
    _mm_store_ps(reinterpret_cast<float*>(mn), aabb.m_min.m_quad);
    _mm_store_ps(reinterpret_cast<float*>(mx), aabb.m_max.m_quad);
    for (int i = 0; i < 3; ++i)
    {
        m_min[i] = convert(mn[i]);
    }
    m_key = key;
    // The extra step widens the box: a max converted to 100 is stored as 101, so a box whose min
    // converts to 101 still overlaps it.
    for (int i = 0; i < 4; ++i)
    {
        m_max[i] = convert(mx[i]) + 1;
    }
}

void zv1AxisSweep::AabbInt::setEndMarker()
{
    m_min[0] = m_min[1] = m_min[2] = 0xFFFFFFFFu;
    m_key = 0xFFFFFFFFu;
    m_max[0] = m_max[1] = m_max[2] = m_max[3] = 0;
}

void zv1AxisSweep::sortAabbsUsingBuffers(AabbInt* aabbs, int count, zvArrayBase<zvRadixSort::SortData32>& sortArray,
                                         zvArrayBase<AabbInt>& sortedAabbs)
{
    if (count <= 0 || !aabbs)
    {
        return;
    }
    // Rounds up to a multiple of four: 5 boxes give (5 + 3) & ~3 = 8, so entries 5 to 7 are
    // fillers.
    const int fixedSize = (count + 3) & ~3;
    ZV_ASSERT(0x3BB9CAE0, sortArray.getSize() >= fixedSize, "sortArray.getSize() >= fixedSize");
    ZV_ASSERT(0x3BB9CAE0, sortedAabbs.getSize() >= fixedSize, "sortedAabbs.getSize() >= fixedSize");
    if (sortArray.getSize() < fixedSize || sortedAabbs.getSize() < fixedSize)
    {
        return;
    }
    zvRadixSort::SortData32* keys = sortArray.begin();
    for (int i = 0; i < count; ++i)
    {
        keys[i].m_key = aabbs[i].m_min[0];
        keys[i].m_value = zvUint32(i);
    }
    // The rounding entries sort last like padding, without reading past count.
    for (int i = count; i < fixedSize; ++i)
    {
        keys[i].m_key = 0xFFFFFFFFu;
        keys[i].m_value = zvUint32(i);
    }
    static_assert(sizeof(AabbInt) >= sizeof(zvRadixSort::SortData32), "box buffer doubles as sort scratch");
    // sortedAabbs is only scratch space during the sort; the sorted keys are read from sortArray,
    // and the boxes then overwrite the scratch.
    zvRadixSort::sort32(keys, fixedSize, reinterpret_cast<zvRadixSort::SortData32*>(sortedAabbs.begin()));

    AabbInt* sorted = sortedAabbs.begin();
    // The fillers have sorted behind the boxes, so the first count values are box indices below
    // count.
    for (int i = 0; i < count; ++i)
    {
        sorted[i] = aabbs[keys[i].m_value];
    }
    // The length is given in 16-byte units. Only count boxes are written back, so end markers
    // behind them stay in place.
    zvString::memCpy16(aabbs, sorted, count * int(sizeof(AabbInt) / 16));
}

zvResult zv1AxisSweep::sortAabbs(AabbInt* aabbs, int count)
{
    if (count <= 0 || !aabbs)
    {
        return ZV_SUCCESS;
    }
    const int fixedSize = (count + 3) & ~3;
    zvArray<zvRadixSort::SortData32, zvContainerTempAllocator> sortArray;
    zvArray<AabbInt, zvContainerTempAllocator> sortedAabbs;
    sortArray.setSize(fixedSize);
    sortedAabbs.setSize(fixedSize);
    if (sortArray.getSize() != fixedSize || sortedAabbs.getSize() != fixedSize)
    {
        ZV_ERROR(0x3BB9CAE1, "Out of memory: " << count << " boxes were not sorted");
        return ZV_FAILURE;
    }
    sortAabbsUsingBuffers(aabbs, count, sortArray, sortedAabbs);
    return ZV_SUCCESS;
}

int zv1AxisSweep::collideAB(const AabbInt* pa, int numA, const AabbInt* pb, int numB, zvKeyPair* pairsOut, int maxPairs,
                            int& numSkippedOut)
{
    // Set before the check, so a refused list gives 0 pairs and 0 skipped, just as when nothing
    // overlaps.
    numSkippedOut = 0;
    if (!checkAB(pa, numA, pb, numB))
    {
        return 0;
    }
    // Without an output buffer the limit becomes 0 and every pair is counted as skipped. With room
    // for 8 and 10 overlaps, 8 is returned and numSkippedOut is 2.
    FixedSink sink{pairsOut, pairsOut ? zvMax2(maxPairs, 0) : 0, 0, numSkippedOut};
    sweepAB(pa, numA, pb, numB, sink);
    return sink.m_num;
}

zvResult zv1AxisSweep::collideAB(const AabbInt* pa, int numA, const AabbInt* pb, int numB,
                                 zvArray<zvKeyPair>& pairsArray)
{
    if (!checkAB(pa, numA, pb, numB))
    {
        return ZV_FAILURE;
    }
    CheckedArraySink sink{pairsArray, false};
    sweepAB(pa, numA, pb, numB, sink);
    return sink.m_refused ? ZV_FAILURE : ZV_SUCCESS;
}

int zv1AxisSweep::collideAA(const AabbInt* pa, int numA, zvKeyPair* pairsOut, int maxPairs, int& numSkippedOut)
{
    numSkippedOut = 0;
    if (!checkAA(pa, numA))
    {
        return 0;
    }
    FixedSink sink{pairsOut, pairsOut ? zvMax2(maxPairs, 0) : 0, 0, numSkippedOut};
    sweepAA(pa, numA, sink);
    return sink.m_num;
}

zvResult zv1AxisSweep::collideAA(const AabbInt* pa, int numA, zvArray<zvKeyPair>& pairsArray)
{
    if (!checkAA(pa, numA))
    {
        return ZV_FAILURE;
    }
    CheckedArraySink sink{pairsArray, false};
    sweepAA(pa, numA, sink);
    return sink.m_refused ? ZV_FAILURE : ZV_SUCCESS;
}

// Sweeps boxes begin to end against those that follow them up to numA, not just up to end.
// Adjoining ranges therefore add up to the full collideAA: with 10 boxes split at 5, the pair of
// boxes 3 and 7 comes from the first range only. The sort order is not checked here, so the caller
// must have sorted the list.
zvResult zv1AxisSweep::collideAARange(const AabbInt* pa, int numA, int begin, int end, zvArray<zvKeyPair>& pairsArray)
{
    bool padded = numA >= 0 && (numA == 0 || pa != ZV_NULL);
    for (int i = 0; padded && pa != ZV_NULL && i < NUM_PADDING; ++i)
    {
        padded = pa[numA + i].isEndMarker();
    }
    if (!padded || begin < 0 || begin > end || end > numA)
    {
        ZV_ASSERT(0xAD8752AA, false, "0 <= begin <= end <= numA, with four padding elements after numA.");
        return ZV_FAILURE;
    }
    CheckedArraySink sink{pairsArray, false};
    sweepAA(pa, begin, end, numA, sink);
    return sink.m_refused ? ZV_FAILURE : ZV_SUCCESS;
}

namespace
{
    /// Overlap of two converted boxes on x, y and z (values stay below 2^31).
    ZV_FORCE_INLINE bool overlapsInt(const AabbInt& a, const AabbInt& b)
    {
        // The unsigned difference is read as signed: 5 - 7 wraps to 0xFFFFFFFE, which is -2, so
        // the boxes are apart on this axis.
        for (int k = 0; k < 3; ++k)
        {
            if (zvInt32(a.m_max[k] - b.m_min[k]) < 0 || zvInt32(b.m_max[k] - a.m_min[k]) < 0)
            {
                return false;
            }
        }
        return true;
    }
} // namespace

zv1AxisSweep::PairIterator::PairIterator(const AabbInt* pa, int numA, const AabbInt* pb, int numB)
    : m_pa(pa), m_pb(pb), m_numA(numA), m_numB(numB)
{
    if (!checkAB(pa, numA, pb, numB) || !pa || !pb)
    {
        m_numA = 0;
        m_numB = 0;
    }
}

bool zv1AxisSweep::PairIterator::next()
{
    for (;;)
    {
        // A negative m_j means that no scan is under way; otherwise the call resumes the scan that
        // the last pair came from.
        if (m_j < 0)
        {
            if (m_ia >= m_numA || m_ib >= m_numB)
            {
                return false;
            }
            m_aScans = !(m_pb[m_ib].m_min[0] < m_pa[m_ia].m_min[0]);
            m_j = m_aScans ? m_ib : m_ia;
        }
        const AabbInt& s = m_aScans ? m_pa[m_ia] : m_pb[m_ib];
        const AabbInt* list = m_aScans ? m_pb : m_pa;
        // The padding boxes (min x 0xFFFFFFFF) end every scan.
        while (list[m_j].m_min[0] <= s.m_max[0])
        {
            // m_j moves on before the test, so the next call starts behind the pair returned here.
            const AabbInt& o = list[m_j++];
            if (overlapsInt(s, o))
            {
                m_keyA = m_aScans ? s.m_key : o.m_key;
                m_keyB = m_aScans ? o.m_key : s.m_key;
                return true;
            }
        }
        m_j = -1;
        if (m_aScans)
        {
            m_ia++;
        }
        else
        {
            m_ib++;
        }
    }
}

zv1AxisSweep::IteratorAA::IteratorAA(const AabbInt* pa, int numA) : m_pa(pa), m_numA(numA)
{
    if (!checkAA(pa, numA) || !pa)
    {
        m_numA = 0;
    }
}

bool zv1AxisSweep::IteratorAA::next()
{
    // With fewer than two boxes left there is no pair to find, and since m_i then stays put, later
    // calls answer false too.
    while (m_i + 1 < m_numA)
    {
        const AabbInt& s = m_pa[m_i];
        while (m_pa[m_j].m_min[0] <= s.m_max[0])
        {
            const AabbInt& o = m_pa[m_j++];
            if (overlapsInt(s, o))
            {
                m_keyA = s.m_key;
                m_keyB = o.m_key;
                return true;
            }
        }
        m_i++;
        m_j = m_i + 1;
    }
    return false;
}
