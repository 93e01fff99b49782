/*
 * Collects the keys of the terminals a box reaches. Both entry points arm the guard, turn their
 * box into two widened corners kept in the machine, and start one walk at position 0. walkPath
 * follows a single path and parks high children; queryRecursive resumes them. The corners stay
 * fixed during the walk, while each path carries its own Query. An oriented box is walked as its
 * enclosing world box, so keys that only this larger box reaches are reported too.
 */
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuIntAabbVirtualMachine.h>

#include <Common/Base/Math/Matrix/zvTransformf.h>

zvpTazuIntAabbVirtualMachine::zvpTazuIntAabbVirtualMachine() : m_code(ZV_NULL), m_chunkKeyMask(0)
{
    for (int i = 0; i < 3; ++i)
    {
        m_queryHigh[i] = 0;
        m_queryLow[i] = 0;
    }
}

// The margin of one unit covers the fraction lost in truncation. The sum is taken in 64 bits, so a
// corner at the end of the 32-bit range can't wrap.
void zvpTazuIntAabbVirtualMachine::setCorners(const zvInt32* lo, const zvInt32* hi)
{
    for (int i = 0; i < 3; ++i)
    {
        m_queryLow[i] = saturate(zvInt64(lo[i]) - 1);
        m_queryHigh[i] = saturate(zvInt64(hi[i]) + 1);
    }
}

// m_code must be set first. With offset 10 and scale 100, a minimum of 12.5 becomes 250 and is
// stored as 249. NaN leaves the corners untouched.
bool zvpTazuIntAabbVirtualMachine::setCornersFromWorldBox(const zvVector4f& mn, const zvVector4f& mx)
{
    alignas(16) zvReal off[4], a[4], b[4];
    m_code->m_info.m_offset.store<4>(off);
    mn.store<4>(a);
    mx.store<4>(b);
    zvInt32 lo[3], hi[3];
    for (int i = 0; i < 3; ++i)
    {
        const zvReal l = (a[i] - off[i]) * off[3];
        const zvReal h = (b[i] - off[i]) * off[3];
        if (l != l || h != h)
        {
            return false;
        }
        lo[i] = saturatingTrunc(l);
        hi[i] = saturatingTrunc(h);
    }
    setCorners(lo, hi);
    return true;
}

// One frame unit spans 65536 corner units here: corners 70000 and 131072 give low 1 and exclusive
// high 3.
void zvpTazuIntAabbVirtualMachine::initQuery(Query& q) const
{
    for (int i = 0; i < 3; ++i)
    {
        q.m_frameOffset[i] = 0;
        q.m_high[i] = (m_queryHigh[i] >> 16) + 1;
        q.m_low[i] = m_queryLow[i] >> 16;
    }
    q.m_terminalOffset = 0;
    q.m_shift = 0;
    q.m_property = 0;
}

ZV_FORCE_INLINE void zvpTazuIntAabbVirtualMachine::walkPath(zvpTazuWalkGuard& guard, Query& q, zvUint32 pos,
                                                            zvUint32 chunkOffset, Pending* pending, int& numPending)
{
    zvpTazuInstruction in{};
    while (guard.fetchReading<ZV_TAZU_READ_ALL>(pos, in))
    {
        switch (in.m_kind)
        {
        case zvpTazuInstruction::RETURN:
            return;
        case zvpTazuInstruction::RESCALE:
            // From shift 0, with m_index 2 and m_rescale 5, the offset becomes 20 and a low corner
            // of 344064 gives (344064 >> 14) - 20 = 1.
            if (!rescale(guard, q, in))
            {
                return;
            }
            pos = in.m_next;
            break;
        case zvpTazuInstruction::JUMP:
            pos = in.m_target;
            break;
        case zvpTazuInstruction::JUMP_CHUNK:
            // makeKey builds the chunk part of a key from this: 1536 gives (1536 >> 9) << 8 = 768
            // before masking.
            chunkOffset = in.m_target;
            pos = in.m_target;
            break;
        case zvpTazuInstruction::SPLIT:
        {
            bool lo, hi;
            testSplit(q, in, lo, hi);
            if (!lo && !hi)
            {
                return;
            }
            if (ZV_UNLIKELY(numPending == MAX_PENDING))
            {
                // With no slot free, the low child is walked at once on a fresh pending block,
                // then this path takes the high child, so the order of keys stays the same.
                // queryRecursive reads its guard from m_guard and stores it back there, hence the
                // copies.
                if (lo && hi)
                {
                    if (!guard.enter())
                    {
                        return;
                    }
                    m_guard = guard;
                    queryRecursive(q, in.m_lowChild, chunkOffset);
                    guard = m_guard;
                    guard.leave();
                }
                pos = lo && !hi ? in.m_lowChild : in.m_highChild;
                break;
            }
            // Whether both children are entered is a coin toss on most splits: the high child is
            // always written to the free slot and kept only when both are, so the walk takes no
            // branch on it.
            const int both = lo && hi;
            Pending& p = pending[numPending];
            p.m_query = q;
            p.m_pos = in.m_highChild;
            p.m_chunkOffset = chunkOffset;
            // The matching leave comes when queryRecursive pops the entry. numPending grows only
            // after success, so a refused child is not resumed.
            if (!guard.enter(both))
            {
                return;
            }
            numPending += both;
            pos = lo ? in.m_lowChild : in.m_highChild;
            break;
        }
        case zvpTazuInstruction::BOUNDS8:
        case zvpTazuInstruction::BOUNDS24:
            if (!testBounds(q, in))
            {
                return;
            }
            pos = in.m_next;
            break;
        case zvpTazuInstruction::TERMINAL:
            m_primitives_out->pushBack(makeKey(q, in.m_value, chunkOffset));
            // The key is already stored when a nonzero property is reported.
            if (q.m_property != 0)
            {
                reportDeprecatedFormat();
            }
            return;
        default:
            applyStateChange(q, in);
            pos = in.m_next;
            break;
        }
    }
}

void zvpTazuIntAabbVirtualMachine::queryRecursive(const Query& query, zvUint32 pos, zvUint32 chunkOffset)
{
    // The low child is walked first and the pending high children last in, first out: the order of a
    // recursion per split, without the calls.
    Pending pending[MAX_PENDING];
    int numPending = 0;
    Query q = query;
    zvpTazuWalkGuard guard = m_guard;
    for (;;)
    {
        walkPath(guard, q, pos, chunkOffset, pending, numPending);
        // A failed guard drops the paths still pending; keys appended before that stay in the
        // output.
        if (numPending == 0 || guard.hasFailed())
        {
            m_guard = guard;
            return;
        }
        // The next walkPath may overwrite this slot, so its state is copied out before the loop
        // turns.
        const Pending& p = pending[--numPending];
        guard.leave();
        q = p.m_query;
        pos = p.m_pos;
        chunkOffset = p.m_chunkOffset;
    }
}

void zvpTazuIntAabbVirtualMachine::queryAabb(const zvpTazuCode* code, const zvAabb& aabb,
                                             zvArray<zvpTazuPrimitiveInfo>& primitivesOut)
{
    m_primitives_out = &primitivesOut;
    m_code = code;
    // begin comes first because setCornersFromWorldBox reads through m_code. If either fails,
    // nothing is appended.
    if (!m_guard.begin(code, ZV_TAZU_READ_ALL) || !setCornersFromWorldBox(aabb.m_min, aabb.m_max))
    {
        return;
    }
    m_chunkKeyMask = m_guard.getChunkKeyMask();
    Query q;
    initQuery(q);
    queryRecursive(q, 0, 0);
}

// Each world axis gets the sum of the half extents weighted by the absolute rotation entries: half
// extents of 1 turned 45 degrees about z reach 0.707 + 0.707 = 1.414 along x. A false return can
// leave lo and hi partly written.
bool zvpTazuObbVirtualMachine::convertObb(const zvpTazuCode* code, const zvTransformf& transform,
                                          const zvVector4f& halfExtents, zvReal tolerance, zvInt32* lo, zvInt32* hi)
{
    zvVector4f c0, c1, c2, e;
    c0.setAbs(transform.getColumn<0>());
    c1.setAbs(transform.getColumn<1>());
    c2.setAbs(transform.getColumn<2>());
    e.setMul(c0, halfExtents.getX());
    e.addMul(c1, halfExtents.getY());
    e.addMul(c2, halfExtents.getZ());
    e.add(zvSimdReal::fromFloat(tolerance));
    zvVector4f m;
    m.setSub(transform.getTranslation(), code->m_info.m_offset);
    const zvSimdReal scale = code->m_info.m_offset.getW();
    zvVector4f l, h;
    l.setSub(m, e);
    l.mul(scale);
    h.setAdd(m, e);
    h.mul(scale);
    alignas(16) zvReal lf[4], hf[4];
    l.store<4>(lf);
    h.store<4>(hf);
    for (int i = 0; i < 3; ++i)
    {
        if (lf[i] != lf[i] || hf[i] != hf[i])
        {
            return false;
        }
        lo[i] = saturatingTrunc(lf[i]);
        hi[i] = saturatingTrunc(hf[i]);
    }
    return true;
}

void zvpTazuObbVirtualMachine::queryObb(const zvpTazuCode* code, const zvTransformf& transform,
                                        const zvVector4f& halfExtents, zvReal tolerance,
                                        zvArray<zvpTazuPrimitiveInfo>& primitivesOut)
{
    m_primitives_out = &primitivesOut;
    m_code = code;
    zvInt32 lo[3], hi[3];
    if (!m_guard.begin(code, ZV_TAZU_READ_ALL) || !convertObb(code, transform, halfExtents, tolerance, lo, hi))
    {
        return;
    }
    setCorners(lo, hi);
    m_chunkKeyMask = m_guard.getChunkKeyMask();
    Query q;
    initQuery(q);
    queryRecursive(q, 0, 0);
}

// A fresh machine per call means that no corners or guard state carry over from an earlier query.
void zvpTazuIntAabbVirtualMachine_queryAabb(const zvpTazuCode* code, const zvAabb& aabb,
                                            zvArray<zvpTazuPrimitiveInfo>& primitivesOut)
{
    zvpTazuIntAabbVirtualMachine machine;
    machine.queryAabb(code, aabb, primitivesOut);
}

void zvpTazuObbVirtualMachine_queryObb(const zvpTazuCode* code, const zvTransformf& transform,
                                       const zvVector4f& halfExtents, zvReal tolerance,
                                       zvArray<zvpTazuPrimitiveInfo>& primitivesOut)
{
    zvpTazuObbVirtualMachine machine;
    machine.queryObb(code, transform, halfExtents, tolerance, primitivesOut);
}
