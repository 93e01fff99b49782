#pragma once

// Box query over a Tazu code: the box is converted once to the 24-bit
// integer domain, then the walk runs on integers only and appends the key of
// every terminal the box reaches.

#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuVirtualMachine.h>
#include <Common/Base/Math/Aabb/zvAabb.h>

#include <type_traits>

/// Walk state of one level. high is exclusive, low inclusive, both in the
/// current frame and always derived from the machine's full-precision corners.
struct zvpTazuIntAabbVirtualMachineQuery
{
    zvInt32 m_high[3];
    zvInt32 m_low[3];
    zvInt32 m_frameOffset[3];
    zvUint32 m_terminalOffset;
    zvInt32 m_shift;
    zvUint32 m_property;
};
static_assert(sizeof(zvpTazuIntAabbVirtualMachineQuery) == 48 &&
              std::is_trivially_copyable_v<zvpTazuIntAabbVirtualMachineQuery>);
typedef zvpTazuIntAabbVirtualMachineQuery zvpTazuObbVirtualMachineQuery;

class zvpTazuIntAabbVirtualMachine : public zvpTazuVirtualMachine
{
public:
    typedef zvpTazuIntAabbVirtualMachineQuery Query;

    zvpTazuIntAabbVirtualMachine();

    /// Appends the key of every terminal that aabb (world space, inside the code's domain) reaches.
    void queryAabb(const zvpTazuCode* code, const zvAabb& aabb, zvArray<zvpTazuPrimitiveInfo>& primitivesOut);

    /// Walk of the subtree at pos with state query.
    void queryRecursive(const Query& query, zvUint32 pos, zvUint32 chunkOffset);

protected:
    /// A high child left for later by a split that enters both children.
    struct Pending
    {
        Query m_query;
        zvUint32 m_pos;
        zvUint32 m_chunkOffset;
    };
    enum
    {
        MAX_PENDING = 32
    };
    /// Walks one path from pos until it ends, leaving the high children of the splits it passes on
    /// pending (recursing once pending is full).
    void walkPath(zvpTazuWalkGuard& guard, Query& q, zvUint32 pos, zvUint32 chunkOffset, Pending* pending,
                  int& numPending);
    /// Corners from integer-domain lo and hi (before widening by one unit).
    void setCorners(const zvInt32* lo, const zvInt32* hi);
    /// Corners of a world box; false when it holds NaN.
    bool setCornersFromWorldBox(const zvVector4f& mn, const zvVector4f& mx);
    void initQuery(Query& q) const;
    /// The frame change of a rescale; false (reported) when the shift passes 16.
    ZV_FORCE_INLINE bool rescale(zvpTazuWalkGuard& guard, Query& q, const zvpTazuInstruction& in) const
    {
        const int n = in.m_index;
        const int s = q.m_shift + n;
        if (!guard.checkShift(s))
        {
            return false;
        }
        q.m_shift = s;
        // Written out per axis: a loop here is kept as one, through memory, on a walk's hot path.
        const auto axis = [&](int i)
        {
            const zvInt32 o = (q.m_frameOffset[i] + in.m_rescale[i]) << n;
            q.m_frameOffset[i] = o;
            q.m_high[i] = (m_queryHigh[i] >> (16 - s)) - o + 1;
            q.m_low[i] = (m_queryLow[i] >> (16 - s)) - o;
        };
        axis(0);
        axis(1);
        axis(2);
        return true;
    }
    /// Projects the query box on the split direction; each child is entered when its side overlaps it.
    ZV_FORCE_INLINE static void testSplit(const Query& q, const zvpTazuInstruction& in, bool& enterLow, bool& enterHigh)
    {
        if (in.m_index < 3)
        {
            // An axis (direction 1, operand scale 1, no offset): the sums below reduce to the box's ends.
            enterLow = q.m_low[in.m_index] < in.m_b1;
            enterHigh = q.m_high[in.m_index] > in.m_b2;
            return;
        }
        const zvInt8* d = ZV_TAZU_SPLIT_DIRECTIONS[in.m_index].m_d;
        // Components are -1, 0 or +1: a negative one swaps the box's ends. Written out per component
        // and without branches, as every split of every walk passes here.
        const int lowSum = lowEnd(d[0], q, 0) + lowEnd(d[1], q, 1) + lowEnd(d[2], q, 2);
        const int highSum = highEnd(d[0], q, 0) + highEnd(d[1], q, 1) + highEnd(d[2], q, 2);
        enterLow = lowSum < zvpTazuSplitValue(in.m_index, in.m_b1);
        enterHigh = highSum > zvpTazuSplitValue(in.m_index, in.m_b2);
    }
    /// The low and high ends of the box's component i projected on the sign d (-1, 0 or +1).
    ZV_FORCE_INLINE static int lowEnd(int d, const Query& q, int i)
    {
        return d > 0 ? q.m_low[i] : (d < 0 ? -q.m_high[i] : 0);
    }
    ZV_FORCE_INLINE static int highEnd(int d, const Query& q, int i)
    {
        return d > 0 ? q.m_high[i] : (d < 0 ? -q.m_low[i] : 0);
    }
    ZV_FORCE_INLINE bool testBounds(const Query& q, const zvpTazuInstruction& in) const
    {
        const int a = in.m_index;
        if (in.m_kind == zvpTazuInstruction::BOUNDS8)
        {
            return q.m_high[a] >= in.m_low && q.m_low[a] < in.m_high;
        }
        return m_queryHigh[a] >= in.m_low && m_queryLow[a] <= in.m_high;
    }
    ZV_FORCE_INLINE zvUint32 makeKey(const Query& q, zvUint32 value, zvUint32 chunkOffset) const
    {
        return (q.m_terminalOffset + value) | (((chunkOffset >> 9) << 8) & m_chunkKeyMask);
    }
    /// Re-offsets and properties; true when the instruction was one of them.
    static ZV_FORCE_INLINE bool applyStateChange(Query& q, const zvpTazuInstruction& in)
    {
        return zvpTazuWalkStep::applyStateChange(q, in);
    }

public:
    /// The query's maximum in integer-domain units, plus one.
    zvInt32 m_queryHigh[3];
    /// The query's minimum in integer-domain units, minus one.
    zvInt32 m_queryLow[3];
    const zvpTazuCode* m_code;
    zvUint32 m_chunkKeyMask;
};

class zvpTazuObbVirtualMachine : public zvpTazuIntAabbVirtualMachine
{
public:
    /// Queries the world bounding box of the oriented box (transform, halfExtents) grown by tolerance.
    void queryObb(const zvpTazuCode* code, const zvTransformf& transform, const zvVector4f& halfExtents,
                  zvReal tolerance, zvArray<zvpTazuPrimitiveInfo>& primitivesOut);

protected:
    /// Integer-domain lo and hi of the oriented box's world bounding box; false for NaN.
    static bool convertObb(const zvpTazuCode* code, const zvTransformf& transform, const zvVector4f& halfExtents,
                           zvReal tolerance, zvInt32* lo, zvInt32* hi);
};

void zvpTazuIntAabbVirtualMachine_queryAabb(const zvpTazuCode* code, const zvAabb& aabb,
                                            zvArray<zvpTazuPrimitiveInfo>& primitivesOut);
void zvpTazuObbVirtualMachine_queryObb(const zvpTazuCode* code, const zvTransformf& transform,
                                       const zvVector4f& halfExtents, zvReal tolerance,
                                       zvArray<zvpTazuPrimitiveInfo>& primitivesOut);
