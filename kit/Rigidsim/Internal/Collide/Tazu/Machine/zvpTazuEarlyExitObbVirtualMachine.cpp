/*
 * Tells whether an oriented box may reach any terminal of a code, by walking the code with
 * conservative integer bounds. queryObb turns the box into a range per axis, a centre and a radius
 * held in members, then starts queryRecursive at position 0. The walk carries a Query, the same
 * values scaled to the current frame, and derives it again from the members at each rescale. The
 * nested calls share m_hit, which stops them all after the first terminal.
 */
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuEarlyExitObbVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuIntAabbVirtualMachine.h>

#include <Common/Base/Math/Matrix/zvTransformf.h>

namespace
{
    // Gives the oriented-box conversion of the box machine to this one.
    class ObbConversion : public zvpTazuObbVirtualMachine
    {
    public:
        static bool run(const zvpTazuCode* code, const zvTransformf& t, const zvVector4f& h, zvReal tol, zvInt32* lo,
                        zvInt32* hi)
        {
            return convertObb(code, t, h, tol, lo, hi);
        }
    };
}

zvpTazuEarlyExitObbVirtualMachine::zvpTazuEarlyExitObbVirtualMachine() : m_radius(0), m_hit(false), m_code(ZV_NULL)
{
    for (int i = 0; i < 3; ++i)
    {
        m_queryHigh[i] = m_queryLow[i] = m_centre[i] = 0;
    }
}

// Works on its own copy of the query, so reoffsets and rescales met under the low child do not
// leak into the high child. Only the low child is a nested call; the high child continues in this
// loop.
void zvpTazuEarlyExitObbVirtualMachine::queryRecursive(const Query& query, zvUint32 pos)
{
    Query q = query;
    zvpTazuInstruction in;
    while (!m_hit && m_guard.fetch(pos, in))
    {
        switch (in.m_kind)
        {
        case zvpTazuInstruction::RETURN:
            return;
        case zvpTazuInstruction::RESCALE:
        {
            const int n = in.m_index;
            const int s = q.m_shift + n;
            // Has to come before the shifts below, where s above 16 would make 16 - s negative.
            if (!m_guard.checkShift(s))
            {
                return;
            }
            q.m_shift = s;
            for (int i = 0; i < 3; ++i)
            {
                // The new frame is taken from the full-precision members, which still hold the
                // bits the coarser frame dropped. From the first frame, a low bound of 20 << 16
                // with byte 10 and n = 2 gives o = 40 and 80 - 40 = 40, that is (20 - 10) * 4.
                const zvInt32 o = (q.m_frameOffset[i] + in.m_rescale[i]) << n;
                q.m_frameOffset[i] = o;
                q.m_high[i] = (m_queryHigh[i] >> (16 - s)) - o + 1;
                q.m_low[i] = (m_queryLow[i] >> (16 - s)) - o;
                q.m_centre[i] = (m_centre[i] >> (16 - s)) - o;
            }
            q.m_radius = (m_radius >> (16 - s)) + 1;
            pos = in.m_next;
            break;
        }
        case zvpTazuInstruction::JUMP:
        case zvpTazuInstruction::REOFFSET_ADD:
        case zvpTazuInstruction::REOFFSET_SET:
        case zvpTazuInstruction::PROPERTY:
            zvpTazuWalkStep::advance(q, in, pos);
            break;
        case zvpTazuInstruction::BOUNDS8:
        {
            const int a = in.m_index;
            if (!(q.m_high[a] >= in.m_low && q.m_low[a] < in.m_high))
            {
                return;
            }
            pos = in.m_next;
            break;
        }
        case zvpTazuInstruction::BOUNDS24:
        {
            // Compared in the members' own units, so shift and frame offset play no part.
            const int a = in.m_index;
            if (!(m_queryHigh[a] >= in.m_low && m_queryLow[a] <= in.m_high))
            {
                return;
            }
            pos = in.m_next;
            break;
        }
        case zvpTazuInstruction::SPLIT:
        {
            const zvpTazuSplitDirection& d = ZV_TAZU_SPLIT_DIRECTIONS[in.m_index];
            bool high, low;
            if (in.m_index < 3)
            {
                high = q.m_high[in.m_index] > in.m_b2;
                low = q.m_low[in.m_index] < in.m_b1;
            }
            else
            {
                // The split stands at k b - 255 m, so 255 m moves to the centre's side and the
                // tests compare with k b. In direction 4, centre y 100 and z 60 give c = 295;
                // radius 10 gives e = 16, so b2 = 140 (311 > 280) and b1 = 150 (279 < 300) take
                // both children.
                int c = 255 * d.m_m;
                for (int i = 0; i < 3; ++i)
                {
                    c += d.m_d[i] * q.m_centre[i];
                }
                // 1.5 r + 1 and 4 r stand for r sqrt(2) and r sqrt(3), conservatively.
                const int e = d.m_k == 2 ? q.m_radius + (q.m_radius >> 1) + 1 : 4 * q.m_radius;
                high = c + e > d.m_k * in.m_b2;
                low = c - e < d.m_k * in.m_b1;
            }
            // The low test is not consulted here: a box that passes neither test still goes to the
            // low child.
            if (!high)
            {
                pos = in.m_lowChild;
            }
            else if (low)
            {
                if (!m_guard.enter())
                {
                    return;
                }
                queryRecursive(q, in.m_lowChild);
                m_guard.leave();
                pos = in.m_highChild;
            }
            else
            {
                pos = in.m_highChild;
            }
            break;
        }
        case zvpTazuInstruction::TERMINAL:
            m_hit = true;
            return;
        default:
            return;
        }
    }
}

bool zvpTazuEarlyExitObbVirtualMachine::queryObb(const zvpTazuCode* code, const zvTransformf& transform,
                                                 const zvVector4f& halfExtents, zvReal tolerance)
{
    m_code = code;
    m_hit = false;
    zvInt32 lo[3], hi[3];
    if (!m_guard.begin(code, ZV_TAZU_READ_WIDE) || !ObbConversion::run(code, transform, halfExtents, tolerance, lo, hi))
    {
        return false;
    }
    const zvReal len2 = halfExtents.lengthSquared<3>().getReal();
    const zvReal len = len2 > 0.0f ? halfExtents.length<3, ZV_ACCURACY_FULL>().getReal() : 0.0f;
    const zvReal r = (len + tolerance) * code->m_info.m_offset.getComponent<3>();
    // Only NaN differs from itself; it must not reach the integer conversion.
    if (r != r)
    {
        return false;
    }
    m_radius = saturate(zvInt64(saturatingTrunc(r)) + 1);
    Query q;
    for (int i = 0; i < 3; ++i)
    {
        // Widened by one unit each way in 64 bits before saturating, so an end at the 32-bit limit
        // cannot wrap.
        m_queryLow[i] = saturate(zvInt64(lo[i]) - 1);
        m_queryHigh[i] = saturate(zvInt64(hi[i]) + 1);
        m_centre[i] = zvInt32((zvInt64(lo[i]) + hi[i]) >> 1);
        q.m_high[i] = (m_queryHigh[i] >> 16) + 1;
        q.m_low[i] = m_queryLow[i] >> 16;
        q.m_centre[i] = m_centre[i] >> 16;
        q.m_frameOffset[i] = 0;
    }
    q.m_radius = (m_radius >> 16) + 1;
    q.m_terminalOffset = 0;
    q.m_shift = 0;
    q.m_property = 0;
    queryRecursive(q, 0);
    return m_hit;
}

bool zvpTazuEarlyExitObbVirtualMachine_queryObb(const zvpTazuCode* code, const zvTransformf& transform,
                                                const zvVector4f& halfExtents, zvReal tolerance)
{
    zvpTazuEarlyExitObbVirtualMachine machine;
    return machine.queryObb(code, transform, halfExtents, tolerance);
}
