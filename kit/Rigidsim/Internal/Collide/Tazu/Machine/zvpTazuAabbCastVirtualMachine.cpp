/*
 * Casts a moving shape against the children of a tree by walking its code with the path of the
 * shape's box, kept as a segment in units of the current frame. aabbCast fills the members the
 * walk shares and converts the path, so it has to run first. queryAabbCastRecursive then clips the
 * segment at bounds and splits and passes the keys it reaches to processTerminal. A hit there
 * lowers m_earlyOutFraction, which the walk reads after a near child to shorten what is left.
 */
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuAabbCastVirtualMachine.h>

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Allocator/Lifo/zvLifoAllocator.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    const int MAX_SHAPE_TYPE = 35;

    ZV_FORCE_INLINE zvReal project(const zvpTazuSplitDirection& d, const zvReal* p)
    {
        return zvReal(d.m_d[0]) * p[0] + zvReal(d.m_d[1]) * p[1] + zvReal(d.m_d[2]) * p[2];
    }

    // Finds where the segment from f to e, with projections pf and pe, meets bound. Callers make
    // sure that one end is strictly past the bound and the other is not, which keeps the divisor
    // from being zero. With pf = 10, pe = 60 and bound = 43, t is -33 / (-33 - 17) = 0.66.
    ZV_FORCE_INLINE void crossing(const zvReal* f, const zvReal* e, zvReal pf, zvReal pe, zvReal bound, zvReal* out)
    {
        const zvReal a = pf - bound;
        const zvReal t = a / (a - (pe - bound));
        for (int i = 0; i < 3; ++i)
        {
            out[i] = f[i] + t * (e[i] - f[i]);
        }
    }

    /// How far the box reaches along a split direction, in the units of T(b).
    ZV_FORCE_INLINE zvReal widening(int direction, const zvpTazuAabbCastVirtualMachineQueryInt& q)
    {
        const zvpTazuSplitDirection& d = ZV_TAZU_SPLIT_DIRECTIONS[direction];
        if (d.m_k == 1)
        {
            return q.m_halfExtents[direction];
        }
        if (d.m_k == 3)
        {
            return q.m_extentSum;
        }
        zvReal sum = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            if (d.m_d[i] != 0)
            {
                sum += q.m_halfExtents[i];
            }
        }
        return 2.0f * sum;
    }
} // namespace

zvpTazuAabbCastVirtualMachine::zvpTazuAabbCastVirtualMachine()
    : m_code(ZV_NULL), m_invScale(0.0f), m_castType(0), m_earlyOutFraction(1.0f), m_appliedFraction(1.0f),
      m_castCollector(ZV_NULL), m_startPointCollector(ZV_NULL), m_input(ZV_NULL), m_chunkKeyMask(0)
{
}

void zvpTazuAabbCastVirtualMachine::processTerminal(zvpShapeKey key)
{
    const zvpShapeContainer& container = *m_input->m_container;
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    // getChildShape gets this block as working storage for the child, so it stays allocated until
    // the cast is done.
    void* mem = stack.allocateBlock(int(sizeof(zvpShapeBufferStorage)));
    const zvpShape* child = container.getChildShape(key, *static_cast<zvpShapeBufferStorage*>(mem));
    const zvpLinearCastCollisionInput& castInput = *m_input->m_collisionInput;
    if (child && (!castInput.m_filter || castInput.m_filter->isCollisionEnabled(castInput, *m_input->m_castBody,
                                                                                *m_input->m_tazuBody, container, key)))
    {
        zvpCdBody childBody(m_input->m_tazuBody);
        childBody.setShape(child, key);
        const int typeA = m_castType;
        const int typeB = int(child->getType());
        // m_castType is -1 when the moving body has no shape; as unsigned that is far above 34, so
        // one comparison turns away negative and too large types.
        const bool okA = unsigned(typeA) < unsigned(MAX_SHAPE_TYPE);
        const bool okB = unsigned(typeB) < unsigned(MAX_SHAPE_TYPE);
        ZV_ASSERT(0x76474747, okA,
                  "unsigned(typeA) < ZV_MAX_SHAPE_TYPE\nYou can only access types between [0.."
                      << int(MAX_SHAPE_TYPE - 1) << "]");
        ZV_ASSERT(0x1921F43F, okB,
                  "unsigned(typeB) < ZV_MAX_SHAPE_TYPE\nYou can only access types between [0.."
                      << int(MAX_SHAPE_TYPE - 1) << "]");
        // A type outside the table has no cast function to call.
        if (okA && okB)
        {
            const zvpCollisionDispatcher::LinearCastFunc cast =
                castInput.m_dispatcher->getAgent2Funcs(typeA, typeB, false).m_linearCastFunc;
            cast(*m_input->m_castBody, childBody, castInput, *m_castCollector, m_startPointCollector);
            const zvReal d = m_castCollector->m_earlyOutDistance;
            if (d < m_earlyOutFraction)
            {
                m_earlyOutFraction = d;
            }
        }
    }
    stack.freeBlock(mem, int(sizeof(zvpShapeBufferStorage)));
}

// Walks the code from pos with one segment. Single children and far children continue in the loop,
// so recursion is spent on near children alone. The state and chunk offset are copies, which lets
// a near child rescale or change chunk without disturbing its caller; seg is altered in place, so
// a caller that still needs its own passes a copy.
void zvpTazuAabbCastVirtualMachine::queryAabbCastRecursive(const State& state, zvUint32 pos, Segment& seg,
                                                           zvUint32 chunkOffset)
{
    State q = state;
    zvpTazuInstruction in;
    while (m_guard.fetchReading<ZV_TAZU_READ_ALL>(pos, in))
    {
        switch (in.m_kind)
        {
        case zvpTazuInstruction::RETURN:
            return;
        case zvpTazuInstruction::RESCALE:
        {
            zvReal m;
            if (!zvpTazuWalkStep::rescaleFrame(m_guard, q, in, m))
            {
                return;
            }
            for (int i = 0; i < 3; ++i)
            {
                const zvReal a = zvReal(in.m_rescale[i]);
                // Points shift by the offset and then scale, while extents are lengths and just
                // scale. With an offset of 32 and m = 4, a point at 40 becomes 32 and a half
                // extent of 3 becomes 12.
                seg.m_from[i] = (seg.m_from[i] - a) * m;
                seg.m_to[i] = (seg.m_to[i] - a) * m;
                q.m_halfExtents[i] *= m;
            }
            q.m_extentSum *= m;
            pos = in.m_next;
            break;
        }
        case zvpTazuInstruction::JUMP:
        case zvpTazuInstruction::CHUNK_HEADER:
        case zvpTazuInstruction::REOFFSET_ADD:
        case zvpTazuInstruction::REOFFSET_SET:
        case zvpTazuInstruction::PROPERTY:
            zvpTazuWalkStep::advance(q, in, pos);
            break;
        case zvpTazuInstruction::JUMP_CHUNK:
            chunkOffset = in.m_target;
            pos = in.m_target;
            break;
        case zvpTazuInstruction::SPLIT:
        {
            const zvpTazuSplitDirection& d = ZV_TAZU_SPLIT_DIRECTIONS[in.m_index];
            const zvReal w = widening(in.m_index, q);
            // Moving the split values by w lets the box be treated as its centre: centres up to lo
            // can touch the low child, centres from hi on the high child. Values of 40 and 50 with
            // w = 3 give lo = 43 and hi = 47.
            const zvReal lo = zvReal(zvpTazuSplitValue(in.m_index, in.m_b1)) + w;
            const zvReal hi = zvReal(zvpTazuSplitValue(in.m_index, in.m_b2)) - w;
            const zvReal pf = project(d, seg.m_from);
            const zvReal pe = project(d, seg.m_to);
            if (hi > pe && hi > pf)
            {
                pos = in.m_lowChild;
                break;
            }
            if (lo < pf && lo < pe)
            {
                pos = in.m_highChild;
                break;
            }
            // The child nearer the start goes first, so that its hits can shorten the path before
            // the other is walked. From 10 to 60 with lo = 43 and hi = 47, the low child gets
            // fractions 0 to 0.66 of the segment and the high child 0.74 to 1. Equal projections
            // count as falling and are not clipped.
            const bool rising = pf < pe;
            const zvReal nearBound = rising ? lo : hi;
            const zvReal farBound = rising ? hi : lo;
            Segment nearSeg = seg;
            if ((pf - nearBound) * (pe - nearBound) < 0.0f)
            {
                crossing(seg.m_from, seg.m_to, pf, pe, nearBound, nearSeg.m_to);
            }
            if (!m_guard.enter())
            {
                return;
            }
            queryAabbCastRecursive(q, rising ? in.m_lowChild : in.m_highChild, nearSeg, chunkOffset);
            m_guard.leave();
            if (m_guard.hasFailed())
            {
                return;
            }
            // pf and pe belong to the uncut end, so the start has to move to the far bound before
            // m_to changes below.
            if ((pf - farBound) * (pe - farBound) < 0.0f)
            {
                zvReal f[3];
                crossing(seg.m_from, seg.m_to, pf, pe, farBound, f);
                seg.m_from[0] = f[0];
                seg.m_from[1] = f[1];
                seg.m_from[2] = f[2];
            }
            // The near child lowered the fraction. It counts along the input's whole path, not
            // along the clipped segment, so the new end is worked out from the input and then
            // taken into the current frame.
            if (m_earlyOutFraction < m_appliedFraction)
            {
                m_appliedFraction = m_earlyOutFraction;
                alignas(16) zvReal s[4], e[4], off[4];
                m_input->m_start.store<4>(s);
                m_input->m_end.store<4>(e);
                m_code->m_info.m_offset.store<4>(off);
                const zvReal f = m_appliedFraction;
                for (int i = 0; i < 3; ++i)
                {
                    seg.m_to[i] = (s[i] + f * (e[i] - s[i]) - off[i]) * q.m_levelScale - q.m_frameOffset[i];
                }
                // On a single axis the end's coordinate can be compared with the bound directly. A
                // path from 10 to 60 cut to 0.5 ends at 35, short of hi = 47, so the far child is
                // out of reach.
                if (in.m_index < 3)
                {
                    const zvReal ea = seg.m_to[in.m_index];
                    if (rising ? hi > ea : ea > lo)
                    {
                        return;
                    }
                }
            }
            pos = rising ? in.m_highChild : in.m_lowChild;
            break;
        }
        case zvpTazuInstruction::BOUNDS8:
        case zvpTazuInstruction::BOUNDS24:
        {
            const int a = in.m_index;
            zvReal low = zvReal(in.m_low);
            zvReal high = zvReal(in.m_high);
            // 24-bit bounds do not follow the current frame and are converted here; 8-bit bounds
            // are already in its units. At the root the two scales leave a factor of 1/65536, so
            // 6553600 becomes 100.
            if (in.m_kind == zvpTazuInstruction::BOUNDS24)
            {
                low = low * m_invScale * q.m_levelScale - q.m_frameOffset[a];
                high = high * m_invScale * q.m_levelScale - q.m_frameOffset[a];
            }
            const zvReal lo = low - q.m_halfExtents[a];
            const zvReal hi = high + q.m_halfExtents[a];
            const zvReal f = seg.m_from[a];
            const zvReal g = seg.m_to[a];
            // f and g were read from these ends, so both crossings need them unchanged even after
            // the first has moved one end of seg.
            const Segment old = seg;
            if (f < g)
            {
                if (g < lo || hi < f)
                {
                    return;
                }
                if (g > hi)
                    crossing(old.m_from, old.m_to, f, g, hi, seg.m_to);
                if (f < lo)
                    crossing(old.m_from, old.m_to, f, g, lo, seg.m_from);
            }
            else
            {
                // f is the larger end here, or equal to g. Equal ends that pass this test need no
                // cut, so crossing is not called with a zero divisor.
                if (f < lo || g > hi)
                {
                    return;
                }
                if (f > hi)
                    crossing(old.m_from, old.m_to, f, g, hi, seg.m_from);
                if (g < lo)
                    crossing(old.m_from, old.m_to, f, g, lo, seg.m_to);
            }
            pos = in.m_next;
            break;
        }
        case zvpTazuInstruction::TERMINAL:
            // The chunk's start, in units of 512 bytes, goes into the key from bit 8 up, as far as
            // the mask allows. A chunk at byte 1024 gives 2 << 8 = 512, and a terminal number of 5
            // then makes the key 517.
            processTerminal((q.m_terminalOffset + in.m_value) | (((chunkOffset >> 9) << 8) & m_chunkKeyMask));
            return;
        default:
            return;
        }
    }
}

void zvpTazuAabbCastVirtualMachine::aabbCast(const zvpAabbCastInput& input, zvpCdPointCollector& castCollector,
                                             zvpCdPointCollector* startPointCollector)
{
    m_input = &input;
    m_code = input.m_code;
    m_castCollector = &castCollector;
    m_startPointCollector = startPointCollector;
    m_castType = input.m_castBody && input.m_castBody->m_shape ? int(input.m_castBody->m_shape->getType()) : -1;
    m_earlyOutFraction = 1.0f;
    m_appliedFraction = 1.0f;
    if (!input.m_collisionInput || !input.m_castBody || !input.m_tazuBody || !input.m_container)
    {
        return;
    }
    if (!m_guard.begin(m_code, ZV_TAZU_READ_ALL))
    {
        return;
    }
    alignas(16) zvReal off[4], s[4], e[4], h[4];
    m_code->m_info.m_offset.store<4>(off);
    input.m_start.store<4>(s);
    input.m_end.store<4>(e);
    input.m_halfExtents.store<4>(h);
    m_invScale = 1.0f / off[3];
    State q;
    // Takes lengths in the shape's space to the root frame. With a scale of 131072 the factor is
    // 2, so a point 10 past the offset lands at 20 and a half extent of 3 becomes 6.
    q.m_levelScale = off[3] * (1.0f / 65536.0f);
    Segment seg;
    for (int i = 0; i < 3; ++i)
    {
        q.m_frameOffset[i] = 0.0f;
        q.m_halfExtents[i] = h[i] * q.m_levelScale;
        seg.m_from[i] = (s[i] - off[i]) * q.m_levelScale;
        seg.m_to[i] = (e[i] - off[i]) * q.m_levelScale;
    }
    q.m_frameOffset[3] = 0.0f;
    q.m_halfExtents[3] = 0.0f;
    q.m_extentSum = q.m_halfExtents[0] + q.m_halfExtents[1] + q.m_halfExtents[2];
    q.m_shift = 0;
    q.m_terminalOffset = 0;
    q.m_property = 0;
    m_chunkKeyMask = m_guard.getChunkKeyMask();
    queryAabbCastRecursive(q, 0, seg, 0);
}
