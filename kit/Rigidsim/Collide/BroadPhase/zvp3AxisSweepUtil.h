#pragma once

// Small helpers shared by the sweep's source files.

#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>

#include <cstring>

/// One bit per node; the words come from the heap and live for one operation.
struct zvp3AxisSweep::BitSet
{
    /// False, with no bits, when the heap refused the words.
    bool reset(int numNodes)
    {
        const int numWords = numNodes / 32 + 8;
        m_words.setSize(numWords);
        m_bits = m_words.begin();
        m_refused = m_words.getSize() != numWords;
        if (m_refused)
        {
            return false;
        }
        std::memset(m_bits, 0, sizeof(zvUint32) * size_t(numWords));
        return true;
    }
    // Indices are node indices below the count given to reset.
    ZV_FORCE_INLINE void toggle(int i) { m_bits[i >> 5] ^= 1u << (i & 31); }
    ZV_FORCE_INLINE void set(int i) { m_bits[i >> 5] |= 1u << (i & 31); }
    ZV_FORCE_INLINE void clear(int i) { m_bits[i >> 5] &= ~(1u << (i & 31)); }
    ZV_FORCE_INLINE bool get(int i) const { return (m_bits[i >> 5] >> (i & 31)) & 1; }
    /// The lowest set bit at or above i, or -1.
    int nextSet(int i) const
    {
        const int numWords = m_words.getSize();
        int w = i >> 5;
        if (w >= numWords)
        {
            return -1;
        }
        zvUint32 bits = m_bits[w] & (~0u << (i & 31));
        while (bits == 0)
        {
            if (++w >= numWords)
            {
                return -1;
            }
            bits = m_bits[w];
        }
        return (w << 5) + __builtin_ctz(bits);
    }

    zvArray<zvUint32> m_words;
    zvUint32* m_bits = ZV_NULL;
    /// The last reset was refused its words.
    bool m_refused = false;
};

namespace zvp3AxisSweepUtil
{
    struct Floats
    {
        explicit Floats(const zvVector4f& v) { v.store<4>(this->v); }
        alignas(16) zvReal v[4];
    };

    /// NaN maps to lo so that integer conversion stays defined.
    ZV_FORCE_INLINE zvReal clampNoNan(zvReal x, zvReal lo, zvReal hi)
    {
        return x > lo ? (x < hi ? x : hi) : lo;
    }

    /// 1/x from the hardware estimate refined by one Newton step.
    ZV_FORCE_INLINE zvReal refinedReciprocal(zvReal x)
    {
        if (x == 0.0f)
        {
            return 3.40282e38f;
        }
        const zvReal r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
        return (2.0f - x * r) * r;
    }

    ZV_FORCE_INLINE bool overlapOnAxis(const zvp3AxisSweep::zvpBpNode& a, const zvp3AxisSweep::zvpBpNode& b, int axis)
    {
        return a.minPos(axis) < b.maxPos(axis) && b.minPos(axis) < a.maxPos(axis);
    }

    /// The two axes other than axis, the lower first.
    ZV_FORCE_INLINE int firstOtherAxis(int axis)
    {
        return axis == 0 ? 1 : 0;
    }
    ZV_FORCE_INLINE int secondOtherAxis(int axis)
    {
        return axis == 2 ? 1 : 2;
    }

    /// Calls f with each candidate of the node at index self: the set bits or, when they were refused, every
    /// node meeting it on x, which are the same nodes in the same order (the padding meets none).
    template <typename F>
    ZV_FORCE_INLINE void forEachCandidate(const zvp3AxisSweep::BitSet& bits,
                                          const zvArray<zvp3AxisSweep::zvpBpNode>& nodes, int self,
                                          const zvp3AxisSweep::zvpBpNode& node, F&& f)
    {
        if (!bits.m_refused)
        {
            for (int j = bits.nextSet(0); j >= 0; j = bits.nextSet(j + 1))
            {
                f(j);
            }
            return;
        }
        for (int j = 1; j < nodes.getSize(); j++)
        {
            if (j != self && overlapOnAxis(node, nodes[j], 0))
            {
                f(j);
            }
        }
    }

    /// Appends a pair; false, the list as it was, when the heap refused a full list its growth.
    ZV_FORCE_INLINE bool appendPair(zvArray<zvpBroadPhaseHandlePair>& pairs, zvpBroadPhaseHandle* a,
                                    zvpBroadPhaseHandle* b)
    {
        if (ZV_UNLIKELY(pairs.getSize() == pairs.getCapacity()) && pairs.reserve(pairs.getSize() + 1) != ZV_SUCCESS)
        {
            return false;
        }
        pairs.pushBackUnchecked(zvpBroadPhaseHandlePair(a, b));
        return true;
    }

    ZV_FORCE_INLINE bool overlapOnOtherAxes(const zvp3AxisSweep::zvpBpNode& a, const zvp3AxisSweep::zvpBpNode& b,
                                            int axis)
    {
        return overlapOnAxis(a, b, firstOtherAxis(axis)) && overlapOnAxis(a, b, secondOtherAxis(axis));
    }

    /// First index of the axis whose value is at least v. Bisection without branches, which a ray's
    /// thirty searches would mispredict half the time.
    inline int lowerBoundValue(const zvArray<zvp3AxisSweep::zvpBpEndPoint>& arr, int v)
    {
        const zvp3AxisSweep::zvpBpEndPoint* const p = arr.begin();
        int len = arr.getSize();
        if (len == 0)
        {
            return 0;
        }
        // The answer lies in [base, base + len].
        int base = 0;
        while (len > 1)
        {
            const int half = len >> 1;
            base = p[base + half].m_value < v ? base + half : base;
            len -= half;
        }
        return base + (p[base].m_value < v ? 1 : 0);
    }

    ZV_FORCE_INLINE bool endPointLess(const zvp3AxisSweep::zvpBpEndPoint& p, const zvp3AxisSweep::zvpBpEndPoint& q)
    {
        return p.m_value < q.m_value || (p.m_value == q.m_value && p.m_nodeIndex < q.m_nodeIndex);
    }
} // namespace zvp3AxisSweepUtil

#include <Common/Base/System/Io/OStream/zvOStream.h>

namespace zvp3AxisSweepUtil
{
    /// Writes a box as its minimum and maximum.
    struct BoxText
    {
        const zvAabb& m_box;
    };

    inline zvOstream& operator<<(zvOstream& os, const BoxText& t)
    {
        Floats mn(t.m_box.m_min), mx(t.m_box.m_max);
        os << "(" << mn.v[0] << "," << mn.v[1] << "," << mn.v[2] << ") (" << mx.v[0] << "," << mx.v[1] << "," << mx.v[2]
           << ")";
        return os;
    }
} // namespace zvp3AxisSweepUtil
