/*
 * Collects the keys of the terminals a sphere may reach, using integer tests rounded so that the
 * sphere grows rather than shrinks. querySphere converts the sphere to full-domain integers in the
 * members, and queryRecursive tests a coarser copy in its Query, refined at each rescale. Keys are
 * appended as terminals are met, so those found before a failure remain in the output.
 */
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuSphereVirtualMachine.h>

zvpTazuSphereVirtualMachine::zvpTazuSphereVirtualMachine() : m_radius(0)
{
    m_centre[0] = m_centre[1] = m_centre[2] = 0;
}

void zvpTazuSphereVirtualMachine::queryRecursive(const Query& query, zvUint32 pos)
{
    Query q = query;
    zvpTazuInstruction in;
    while (m_guard.fetch(pos, in))
    {
        switch (in.m_kind)
        {
        case zvpTazuInstruction::RETURN:
            return;
        case zvpTazuInstruction::RESCALE:
        {
            const int n = in.m_index;
            const int r = q.m_remainingShift - n;
            // Must run before the shifts below: a sum of rescales above 16 would make r negative,
            // which is no valid shift count.
            if (!m_guard.checkShift(16 - r))
            {
                return;
            }
            q.m_remainingShift = r;
            for (int i = 0; i < 3; ++i)
            {
                const zvInt32 o = (q.m_frameOffset[i] + in.m_rescale[i]) << n;
                q.m_frameOffset[i] = o;
                // Taken from the full centre again, so bits dropped earlier come back. With centre
                // 1000000, n = 2 and a rescale byte of 10, r is 14 and the result is 61 - 40 = 21,
                // while scaling the old 15 would give only 20.
                q.m_centre[i] = (m_centre[i] >> r) - o;
            }
            // The added 1 makes up for the radius bits that the shift drops.
            q.m_radius = (m_radius >> r) + 1;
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
            if (!(q.m_centre[a] + q.m_radius >= in.m_low && q.m_centre[a] - q.m_radius <= in.m_high))
            {
                return;
            }
            pos = in.m_next;
            break;
        }
        case zvpTazuInstruction::BOUNDS24:
        {
            // Both sides are in full-domain units, so the members are used and the frame plays no
            // part.
            const int a = in.m_index;
            if (!(m_centre[a] + m_radius >= in.m_low && in.m_high + m_radius >= m_centre[a]))
            {
                return;
            }
            pos = in.m_next;
            break;
        }
        case zvpTazuInstruction::SPLIT:
        {
            const zvpTazuSplitDirection& d = ZV_TAZU_SPLIT_DIRECTIONS[in.m_index];
            int c = 255 * d.m_m;
            for (int i = 0; i < 3; ++i)
            {
                c += d.m_d[i] * q.m_centre[i];
            }
            // c and the bounds are scaled by m_k to avoid a division, so the radius is widened to
            // match. For m_k = 2 a radius of 7 gives 7 + 3 + 1 = 11, the 1 covering the half lost
            // in the shift.
            const int e = d.m_k == 1 ? q.m_radius : (d.m_k == 2 ? q.m_radius + (q.m_radius >> 1) + 1 : 4 * q.m_radius);
            const bool high = c + e >= d.m_k * in.m_b2;
            // A sphere that misses the high side goes low untested, which can only add keys.
            if (!high)
            {
                pos = in.m_lowChild;
            }
            else if (c - e <= d.m_k * in.m_b1)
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
            m_primitives_out->pushBack(q.m_terminalOffset + in.m_value);
            if (q.m_property != 0)
            {
                reportDeprecatedFormat();
            }
            return;
        default:
            return;
        }
    }
}

void zvpTazuSphereVirtualMachine::querySphere(const zvpTazuCode* code, const zvVector4f& sphere,
                                              zvArray<zvpTazuPrimitiveInfo>& keysOut)
{
    m_primitives_out = &keysOut;
    if (!m_guard.begin(code, ZV_TAZU_READ_WIDE))
    {
        return;
    }
    alignas(16) zvReal s[4], off[4];
    sphere.store<4>(s);
    code->m_info.m_offset.store<4>(off);
    Query q;
    for (int i = 0; i < 3; ++i)
    {
        const zvReal c = (s[i] - off[i]) * off[3];
        // NaN has to be caught here, because saturatingTrunc would turn it into 0 and the query
        // would run at a false place.
        if (c != c)
        {
            return;
        }
        m_centre[i] = saturate(zvInt64(saturatingTrunc(c)) - 1);
        q.m_centre[i] = m_centre[i] >> 16;
        q.m_frameOffset[i] = 0;
    }
    const zvReal r = s[3] * off[3];
    if (r != r)
    {
        return;
    }
    // The -1 on the centre and the +2 here cover both truncations. Centre 5.9 and radius 3.9
    // become 4 and 5, and the span -1 to 9 holds every whole number within the true 2.0 to 9.8.
    m_radius = saturate(zvInt64(saturatingTrunc(r)) + 2);
    q.m_radius = (m_radius >> 16) + 1;
    q.m_terminalOffset = 0;
    q.m_remainingShift = 16;
    q.m_property = 0;
    queryRecursive(q, 0);
}

void zvpTazuSphereVirtualMachine_querySphere(const zvpTazuCode* code, const zvVector4f& sphere,
                                             zvArray<zvpTazuPrimitiveInfo>& keysOut)
{
    zvpTazuSphereVirtualMachine machine;
    machine.querySphere(code, sphere, keysOut);
}
