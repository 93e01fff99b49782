/*
 * Walks a Tazu code from its root, shrinking a box as it goes, and sorts the keys it meets by how
 * that box lies against a set of planes or a sphere. The public queries set the mode flags, ready
 * the guard and the find-all walk, load the volume, then call run, which sets the outputs and
 * scale before queryRecursive starts. The walk asks classifyBox about boxes at bounds and axis
 * splits, and goes on only through crossing ones. An inside box is handed to m_findAll within
 * classifyBox itself, so its caller must not walk that subtree again.
 */
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuMachine.h>

#include <Common/Base/System/Error/zvError.h>

#include <cmath>

// The plane groups stay unset here; setPlanes fills as many as m_numPlaneGroups counts, and
// classifyBox reads no further. The scale is replaced by each run.
zvpTazuMachine::zvpTazuMachine() : m_invScale(0.0f), m_sphereMode(false), m_rangesMode(false), m_numPlaneGroups(0)
{
    for (int i = 0; i < 4; ++i)
    {
        m_sphere[i] = 0.0f;
    }
}

// Turns the planes into lanes of four in code-local space, with distances doubled to match the
// doubled boxes of classifyBox. Zero planes are accepted, even with a null pointer: no group is
// then tested, so the first box classified counts as inside.
bool zvpTazuMachine::setPlanes(const zvpTazuPlanesQueryInput& planes, const zvpTazuCode* code)
{
    const int n = planes.m_numPlanes;
    if (n >= MAX_PLANES)
    {
        ZV_ASSERT(0x4FCA669D, false, "Maximum number of planes exceeded");
    }
    // The storage holds 32 planes; a query it cannot hold answers nothing.
    if (n > MAX_PLANES || n < 0 || (n > 0 && !planes.m_planes))
    {
        // Zero groups on their own would mean no constraint, and everything would count as inside.
        // The false result is what keeps the callers from running the walk.
        m_numPlaneGroups = 0;
        return false;
    }
    alignas(16) zvReal off[4];
    code->m_info.m_offset.store<4>(off);
    // Rounds up to whole groups: 5 planes give (5 + 3) / 4 = 2 groups, and the second holds plane
    // 4 in all its lanes.
    m_numPlaneGroups = (n + 3) / 4;
    for (int g = 0; g < m_numPlaneGroups; ++g)
    {
        for (int j = 0; j < 4; ++j)
        {
            // A short last group repeats its first plane, which changes no classification.
            const int src = (4 * g + j < n) ? 4 * g + j : 4 * g;
            alignas(16) zvReal p[4];
            planes.m_planes[src].store<4>(p);
            for (int i = 0; i < 3; ++i)
            {
                m_planeGroups[g][i][j] = p[i];
                m_absPlaneGroups[g][i][j] = std::fabs(p[i]);
            }
            // Moves the plane from world to code-local space, since n . (x + off) + d = n . x + (n
            // . off + d). With normal (1, 0, 0), d = -5 and an offset x of 2, this stores 2 * (2 -
            // 5) = -6.
            m_planeGroups[g][3][j] = 2.0f * (p[0] * off[0] + p[1] * off[1] + p[2] * off[2] + p[3]);
            m_absPlaneGroups[g][3][j] = 0.0f;
        }
    }
    return true;
}

// Centre and radius are both doubled, so they compare directly with the min + max and max - min
// sums of a box, with no halving per box.
void zvpTazuMachine::setSphere(const zvVector4f& sphere, const zvpTazuCode* code)
{
    alignas(16) zvReal s[4], off[4];
    sphere.store<4>(s);
    code->m_info.m_offset.store<4>(off);
    for (int i = 0; i < 3; ++i)
    {
        m_sphere[i] = 2.0f * (s[i] - off[i]);
    }
    m_sphere[3] = 2.0f * s[3];
}

// Has a side effect besides its answer: an inside box appends its subtree's keys at once. Call it
// once per box, with pos already past the bounds that shaped the box.
zvpTazuMachine::Classification zvpTazuMachine::classifyBox(const zvReal* mn, const zvReal* mx, const Query& q,
                                                           zvUint32 pos)
{
    zvReal c2[3], e2[3];
    for (int i = 0; i < 3; ++i)
    {
        // Twice the centre and twice the half-extent. A box from 0 to 2 gives 2 and 2.
        c2[i] = mn[i] + mx[i];
        e2[i] = mx[i] - mn[i];
    }
    Classification result = INSIDE;
    if (m_sphereMode)
    {
        zvReal g2 = 0.0f, h2 = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            const zvReal a = std::fabs(c2[i] - m_sphere[i]);
            // g is minus the doubled gap between centre and box on this axis, 0 when the centre
            // lies within the box's span; h is the doubled distance to the farther face. For a
            // centre at 5 (stored as 10) and a box from 0 to 2: a = 8, g = 2 - 8 = -6, h = 10, so
            // the true distances are 3 and 5. Squaring drops the sign.
            const zvReal g = (a < e2[i] ? a : e2[i]) - a;
            const zvReal h = e2[i] + a;
            g2 += g * g;
            h2 += h * h;
        }
        const zvReal r2 = m_sphere[3] * m_sphere[3];
        if (g2 > r2)
        {
            return OUTSIDE;
        }
        // A box whose nearest or farthest point lies exactly on the sphere counts as crossing.
        result = h2 < r2 ? INSIDE : CROSSING;
    }
    else
    {
        for (int g = 0; g < m_numPlaneGroups; ++g)
        {
            for (int j = 0; j < 4; ++j)
            {
                const zvReal p = m_planeGroups[g][0][j] * c2[0] + m_planeGroups[g][1][j] * c2[1] +
                                 m_planeGroups[g][2][j] * c2[2] + m_planeGroups[g][3][j];
                // The box's reach along the normal: p + o is the doubled distance of its farthest
                // corner, p - o that of its nearest. One plane with the nearest corner on or
                // beyond it rules the box out.
                const zvReal o = m_absPlaneGroups[g][0][j] * e2[0] + m_absPlaneGroups[g][1][j] * e2[1] +
                                 m_absPlaneGroups[g][2][j] * e2[2];
                if (p - o >= 0.0f)
                {
                    return OUTSIDE;
                }
                // Written as a negated less-than so that a NaN counts as crossing and the subtree
                // is still walked. The loop goes on, as a later plane may yet put the box outside.
                if (!(p + o < 0.0f))
                {
                    result = CROSSING;
                }
            }
        }
    }
    if (result == INSIDE)
    {
        // Passes on the terminal offset and property gathered so far, which the subtree's keys
        // depend on.
        const zvpTazuFindAllVirtualMachineQuery fq = {q.m_terminalOffset, q.m_property};
        if (m_rangesMode)
        {
            m_findAll.appendFirstKey(fq, pos);
            m_findAll.appendLastKey(fq, pos);
        }
        else
        {
            m_findAll.findAllRecursive(fq, pos);
        }
    }
    return result;
}

// Replaces the box's faces on one axis rather than intersecting them with the old ones. The 8-bit
// form is read in the current frame; the 24-bit form is absolute in the integer domain, so it
// ignores frame offset and shift.
bool zvpTazuMachine::applyBound(const zvpTazuInstruction& in, const Query& q, zvReal* mn, zvReal* mx) const
{
    const int a = in.m_index;
    if (in.m_kind == zvpTazuInstruction::BOUNDS8)
    {
        mn[a] = toLocal(in.m_low, q, a);
        mx[a] = toLocal(in.m_high, q, a);
        return true;
    }
    if (in.m_kind == zvpTazuInstruction::BOUNDS24)
    {
        mn[a] = zvReal(in.m_low) * m_invScale;
        mx[a] = zvReal(in.m_high) * m_invScale;
        return true;
    }
    return false;
}

// Works on copies of the state and box, as the caller goes on using its own after the call.
// Recursion takes one child of a split and the loop carries on with the other, so a chain with a
// single crossing child adds no depth.
void zvpTazuMachine::queryRecursive(const Query& query, zvUint32 pos, zvReal* boxMin, zvReal* boxMax)
{
    Query q = query;
    zvReal mn[3] = {boxMin[0], boxMin[1], boxMin[2]};
    zvReal mx[3] = {boxMax[0], boxMax[1], boxMax[2]};
    zvpTazuInstruction in;
    while (!m_findAll.hasFailed() && m_guard.fetch(pos, in))
    {
        switch (in.m_kind)
        {
        case zvpTazuInstruction::RETURN:
            return;
        case zvpTazuInstruction::RESCALE:
        {
            const int r = q.m_remainingShift - in.m_index;
            if (!m_guard.checkShift(16 - r))
            {
                return;
            }
            for (int i = 0; i < 3; ++i)
            {
                // Uses the shift from before the rescale, so it must run before m_remainingShift
                // changes. From shift 16, a rescale value of 3 with index 4 adds 3 << 16 = 196608
                // and leaves shift 12.
                q.m_frameOffset[i] += in.m_rescale[i] << q.m_remainingShift;
            }
            q.m_remainingShift = r;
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
        case zvpTazuInstruction::BOUNDS24:
        {
            applyBound(in, q, mn, mx);
            pos = in.m_next;
            zvpTazuInstruction next;
            // Gathers a run of consecutive bounds first, so the box is classified once, at its
            // tightest. The instruction that ends the run is fetched again by the outer loop.
            while (m_guard.fetch(pos, next) && applyBound(next, q, mn, mx))
            {
                pos = next.m_next;
            }
            if (m_guard.hasFailed())
            {
                return;
            }
            const Classification c = classifyBox(mn, mx, q, pos);
            // Outside needs no walk, and an inside subtree has already been handed over; walking
            // on would report its keys twice.
            if (c != CROSSING)
            {
                return;
            }
            break;
        }
        case zvpTazuInstruction::SPLIT:
        {
            if (in.m_index >= 3)
            {
                // Diagonal splits never cull: both children keep the parent's box.
                if (!m_guard.enter())
                {
                    return;
                }
                queryRecursive(q, in.m_lowChild, mn, mx);
                m_guard.leave();
                pos = in.m_highChild;
                break;
            }
            const int a = in.m_index;
            zvReal lowMin[3] = {mn[0], mn[1], mn[2]}, lowMax[3] = {mx[0], mx[1], mx[2]};
            zvReal highMin[3] = {mn[0], mn[1], mn[2]}, highMax[3] = {mx[0], mx[1], mx[2]};
            // The two bounds are independent, so the children may overlap or leave a gap between
            // them.
            lowMax[a] = toLocal(in.m_b1, q, a);
            highMin[a] = toLocal(in.m_b2, q, a);
            zvUint32 lowPos = in.m_lowChild;
            zvUint32 highPos = in.m_highChild;
            zvpTazuInstruction b;
            // Takes in the bounds at the head of each child before classifying, so a child can be
            // dropped or handed over without a walk of its own.
            while (m_guard.fetch(lowPos, b) && applyBound(b, q, lowMin, lowMax))
            {
                lowPos = b.m_next;
            }
            while (m_guard.fetch(highPos, b) && applyBound(b, q, highMin, highMax))
            {
                highPos = b.m_next;
            }
            if (m_guard.hasFailed())
            {
                return;
            }
            // The high child is classified and walked before the low one, which sets the order of
            // the keys in both outputs. Diagonal splits walk the low child first.
            const Classification ch = classifyBox(highMin, highMax, q, highPos);
            const Classification cl = classifyBox(lowMin, lowMax, q, lowPos);
            if (ch == CROSSING && cl == CROSSING)
            {
                if (!m_guard.enter())
                {
                    return;
                }
                queryRecursive(q, highPos, highMin, highMax);
                m_guard.leave();
                pos = lowPos;
                for (int i = 0; i < 3; ++i)
                {
                    mn[i] = lowMin[i];
                    mx[i] = lowMax[i];
                }
            }
            else if (cl == CROSSING)
            {
                pos = lowPos;
                for (int i = 0; i < 3; ++i)
                {
                    mn[i] = lowMin[i];
                    mx[i] = lowMax[i];
                }
            }
            else if (ch == CROSSING)
            {
                pos = highPos;
                for (int i = 0; i < 3; ++i)
                {
                    mn[i] = highMin[i];
                    mx[i] = highMax[i];
                }
            }
            else
            {
                return;
            }
            break;
        }
        case zvpTazuInstruction::TERMINAL:
            // The box crosses the volume or was never classified, so this key is a candidate: the
            // primitive itself has not been tested.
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

void zvpTazuMachine::run(const zvpTazuCode* code, zvArray<zvpTazuPrimitiveInfo>& partialOut,
                         zvArray<zvpTazuPrimitiveInfo>& out)
{
    m_primitives_out = &partialOut;
    m_findAll.m_primitives_out = &out;
    m_invScale = 1.0f / code->m_info.m_offset.getComponent<3>();
    // Starts with no terminal offset, property or frame offset, at shift 16. A bound of 256 there
    // maps to 256 * 2^16 = 2^24 units, the extent of the root box; with a scale of 1024 that is
    // 16384 in local units.
    Query q = {0, 0, {0, 0, 0}, 16};
    const zvReal extent = zvReal(1 << 24) * m_invScale;
    zvReal mn[3] = {0.0f, 0.0f, 0.0f};
    zvReal mx[3] = {extent, extent, extent};
    queryRecursive(q, 0, mn, mx);
}

void zvpTazuMachine::queryPlanes(const zvpTazuCode* code, const zvpTazuPlanesQueryInput& planes,
                                 zvArray<zvpTazuPrimitiveInfo>& partialOut, zvArray<zvpTazuPrimitiveInfo>& insideOut)
{
    m_sphereMode = false;
    m_rangesMode = false;
    // The order matters: setPlanes reads the code's offset, so it comes after the guard has
    // accepted the code. Any refusal skips the run.
    if (m_guard.begin(code, ZV_TAZU_READ_WIDE) && m_findAll.beginWalks(code) && setPlanes(planes, code))
    {
        run(code, partialOut, insideOut);
    }
}

void zvpTazuMachine::queryPlanesRanges(const zvpTazuCode* code, const zvpTazuPlanesQueryInput& planes,
                                       zvArray<zvpTazuPrimitiveInfo>& partialOut,
                                       zvArray<zvpTazuPrimitiveInfo>& rangesOut)
{
    m_sphereMode = false;
    m_rangesMode = true;
    if (m_guard.begin(code, ZV_TAZU_READ_WIDE) && m_findAll.beginWalks(code) && setPlanes(planes, code))
    {
        run(code, partialOut, rangesOut);
    }
}

// Sets both flags anew, as the other queries do, so one machine can serve different kinds of query
// in turn.
void zvpTazuMachine::querySphere(const zvpTazuCode* code, const zvVector4f& sphere,
                                 zvArray<zvpTazuPrimitiveInfo>& partialOut, zvArray<zvpTazuPrimitiveInfo>& insideOut)
{
    m_sphereMode = true;
    m_rangesMode = false;
    if (m_guard.begin(code, ZV_TAZU_READ_WIDE) && m_findAll.beginWalks(code))
    {
        setSphere(sphere, code);
        run(code, partialOut, insideOut);
    }
}

void zvpTazuMachine::querySphereRanges(const zvpTazuCode* code, const zvVector4f& sphere,
                                       zvArray<zvpTazuPrimitiveInfo>& partialOut,
                                       zvArray<zvpTazuPrimitiveInfo>& rangesOut)
{
    m_sphereMode = true;
    m_rangesMode = true;
    if (m_guard.begin(code, ZV_TAZU_READ_WIDE) && m_findAll.beginWalks(code))
    {
        setSphere(sphere, code);
        run(code, partialOut, rangesOut);
    }
}

// Each of these free functions builds its own machine on the stack, so calls share no walk state.
void zvpTazuMachine_queryPlanes(const zvpTazuCode* code, const zvpTazuPlanesQueryInput& planes,
                                zvArray<zvpTazuPrimitiveInfo>& partialOut, zvArray<zvpTazuPrimitiveInfo>& insideOut)
{
    zvpTazuMachine m;
    m.queryPlanes(code, planes, partialOut, insideOut);
}

void zvpTazuMachine_queryPlanesRanges(const zvpTazuCode* code, const zvpTazuPlanesQueryInput& planes,
                                      zvArray<zvpTazuPrimitiveInfo>& partialOut,
                                      zvArray<zvpTazuPrimitiveInfo>& rangesOut)
{
    zvpTazuMachine m;
    m.queryPlanesRanges(code, planes, partialOut, rangesOut);
}

void zvpTazuMachine_querySphere(const zvpTazuCode* code, const zvVector4f& sphere,
                                zvArray<zvpTazuPrimitiveInfo>& partialOut, zvArray<zvpTazuPrimitiveInfo>& insideOut)
{
    zvpTazuMachine m;
    m.querySphere(code, sphere, partialOut, insideOut);
}

void zvpTazuMachine_querySphereRanges(const zvpTazuCode* code, const zvVector4f& sphere,
                                      zvArray<zvpTazuPrimitiveInfo>& partialOut,
                                      zvArray<zvpTazuPrimitiveInfo>& rangesOut)
{
    zvpTazuMachine m;
    m.querySphereRanges(code, sphere, partialOut, rangesOut);
}
