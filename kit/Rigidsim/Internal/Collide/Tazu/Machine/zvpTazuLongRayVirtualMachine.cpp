#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuLongRayVirtualMachine.h>

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Filter/zvpRayShapeCollectionFilter.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    typedef zvpTazuRaySegment Segment;

    /// The split directions as float vectors, w 0, so a projection is one lane-wise product, and the
    /// projected value k b - 255 m of every 8-bit operand b (0 .. 256, a plane's b1 being p + 1) as a
    /// float, exact as all are small integers: a split reads its two bounds instead of computing them.
    /// Built at compile time, so a ray cast from another static initialiser sees the whole table.
    struct DirectionTable
    {
        static constexpr int NUM_OPERANDS = 257;
        alignas(16) zvReal m_d[ZV_TAZU_NUM_SPLIT_DIRECTIONS][4] = {};
        zvReal m_values[ZV_TAZU_NUM_SPLIT_DIRECTIONS][NUM_OPERANDS] = {};
        /// Each direction's row of m_values: a split loads its row once, not a row index times 257.
        const zvReal* m_rows[ZV_TAZU_NUM_SPLIT_DIRECTIONS] = {};
        constexpr DirectionTable()
        {
            for (int i = 0; i < ZV_TAZU_NUM_SPLIT_DIRECTIONS; ++i)
            {
                const zvpTazuSplitDirection& d = ZV_TAZU_SPLIT_DIRECTIONS[i];
                m_rows[i] = m_values[i];
                m_d[i][0] = zvReal(d.m_d[0]);
                m_d[i][1] = zvReal(d.m_d[1]);
                m_d[i][2] = zvReal(d.m_d[2]);
                for (int b = 0; b < NUM_OPERANDS; ++b)
                {
                    m_values[i][b] = zvReal(zvpTazuSplitValue(i, b));
                }
            }
        }
        ZV_FORCE_INLINE const zvReal* splitValues(int direction) const { return m_rows[direction]; }
        ZV_FORCE_INLINE __m128 direction(int i) const { return _mm_load_ps(m_d[i]); }
    };
    constinit const DirectionTable s_directions;

    /// Projections of F and E onto d, each summed as (d_x q_x + d_y q_y) + d_z q_z.
    ZV_FORCE_INLINE void project(__m128 d, const Segment& s, zvReal& pf, zvReal& pe)
    {
        const __m128 mf = _mm_mul_ps(d, s.m_from.m_quad);
        const __m128 me = _mm_mul_ps(d, s.m_to.m_quad);
        const __m128 xy = _mm_unpacklo_ps(mf, me); // f_x e_x f_y e_y
        const __m128 z = _mm_unpackhi_ps(mf, me);  // f_z e_z . .
        const __m128 sum = _mm_add_ps(_mm_add_ps(xy, _mm_movehl_ps(xy, xy)), z);
        pf = _mm_cvtss_f32(sum);
        pe = _mm_cvtss_f32(_mm_shuffle_ps(sum, sum, _MM_SHUFFLE(1, 1, 1, 1)));
    }

    /// F + t (E - F) with t = (pf - bound) / ((pf - bound) - (pe - bound)).
    ZV_FORCE_INLINE zvVector4f crossing(const Segment& s, zvReal pf, zvReal pe, zvReal bound)
    {
        const zvReal a = pf - bound;
        zvVector4f out;
        out.setInterpolate(s.m_from, s.m_to, zvSimdReal::fromFloat(a / (a - (pe - bound))));
        return out;
    }

    /// Bound on the x, y and z of a segment point where a walk takes or recomputes it (see
    /// zvpTazuLongRayVirtualMachine::m_numLaneDirections).
    constexpr zvReal LANE_POINT_LIMIT = zvReal(1ull << 32);
    /// Codes of at most this many bytes keep every walk within the limit's margin.
    constexpr int LANE_CODE_LIMIT = 1 << 24;

    ZV_FORCE_INLINE bool withinLaneLimit(const zvVector4f& p)
    {
        const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), p.m_quad);
        // NaN fails the compare as well.
        return (_mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(LANE_POINT_LIMIT))) & 7) == 7;
    }

    /// Lane i (0 .. 2) by the vector's own subscript, loaded from wherever the segment lives; a copy through a
    /// scratch array stored the whole vector first.
    ZV_FORCE_INLINE zvReal lane(const zvVector4f& v, int i)
    {
        return v.m_quad[i];
    }
} // namespace

zvpTazuLongRayVirtualMachine::zvpTazuLongRayVirtualMachine()
    : m_code(ZV_NULL), m_invScale(0.0f), m_hit(0), m_earlyOutFraction(1.0f), m_rayResultPtr(ZV_NULL),
      m_collector(ZV_NULL), m_body(ZV_NULL), m_collection(ZV_NULL), m_chunkKeyMask(0), m_numLaneDirections(0)
{
}

void zvpTazuLongRayVirtualMachine::endAtEarlyOut(const State& state, Segment& segment) const
{
    zvVector4f frameOffset;
    frameOffset.load<4>(state.m_frameOffset);
    zvVector4f e;
    e.setInterpolate(m_ray.m_from, m_ray.m_to, zvSimdReal::fromFloat(m_earlyOutFraction));
    e.sub(m_code->m_info.m_offset);
    e.mul(zvSimdReal::fromFloat(state.m_levelScale));
    segment.m_to.setSub(e, frameOffset);
}

void zvpTazuLongRayVirtualMachine::processTerminal(zvpShapeKey key)
{
    if (m_ray.m_rayShapeCollectionFilter &&
        !m_ray.m_rayShapeCollectionFilter->isCollisionEnabled(m_ray, *m_collection, key))
    {
        return;
    }
    if (m_rayResultPtr &&
        unsigned(m_rayResultPtr->m_shapeKeyIndex + 1) >= unsigned(zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH))
    {
        // The key path has no room for this level: the child is not cast.
        ZV_ASSERT(0x7EE30341, false, "unsigned(m_shapeKeyIndex+delta) < MAX_HIERARCHY_DEPTH");
        return;
    }
    // The child lives in this frame: it is gone when the call returns, as a stack block would be.
    zvpShapeBufferStorage buffer;
    const zvpShape* child = m_collection->getChildShape(key, buffer);
    if (child)
    {
        if (m_rayResultPtr)
        {
            zvpShapeRayCastOutput& out = *m_rayResultPtr;
            // The test above keeps the raised level inside the key path.
            ++out.m_shapeKeyIndex;
            const bool hit = child->castRay(m_ray, out);
            out.changeLevel(-1);
            if (hit)
            {
                m_hit = 1;
                m_earlyOutFraction = out.m_hitFraction;
                out.setKey(key);
            }
        }
        else
        {
            zvpCdBody childBody(m_body);
            childBody.setShape(child, key);
            child->castRayWithCollector(m_ray, childBody, *m_collector);
            m_earlyOutFraction = m_collector->m_earlyOutHitFraction;
        }
    }
}

ZV_FORCE_INLINE bool zvpTazuLongRayVirtualMachine::resumeFarSide(const FarSide& far, State& q, Segment& seg)
{
    q = far.m_state;
    seg = far.m_segment;
    if (m_earlyOutFraction < 1.0f)
    {
        endAtEarlyOut(q, seg);
        if (!withinLaneLimit(seg.m_to))
        {
            m_numLaneDirections = 0;
        }
        if (far.m_index < 3)
        {
            const zvReal e = lane(seg.m_to, far.m_index);
            if (far.m_rising ? e < far.m_bound : e > far.m_bound)
            {
                return false;
            }
        }
    }
    return true;
}

void zvpTazuLongRayVirtualMachine::queryRay(const State& query, zvUint32 pos, const Segment& segment,
                                            zvUint32 chunkOffset)
{
    zvpTazuWalkGuard guard = m_guard;
    walk(guard, query, pos, segment, chunkOffset);
    m_guard = guard;
}

ZV_FORCE_INLINE void zvpTazuLongRayVirtualMachine::walk(zvpTazuWalkGuard& guard, const State& query, zvUint32 pos,
                                                        const Segment& segment, zvUint32 chunkOffset)
{
    // Far sides wait here rather than in nested calls; one slot more than the walk fills itself, so a
    // full block hands the near side to a nested walk and resumes the far side as any other.
    FarSide pending[FAR_SIDES_PER_WALK + 1];
    int numPending = 0;
    State q = query;
    Segment seg = segment;
    for (;;)
    {
        // Decoded afresh each step: no field outlives its step, so none is stored for a later one.
        zvpTazuInstruction in{};
        if (!guard.fetchReading<ZV_TAZU_READ_ALL>(pos, in))
        {
            return;
        }
        bool pathEnds = false;
        switch (in.m_kind)
        {
        case zvpTazuInstruction::RESCALE:
        {
            zvReal m;
            if (!zvpTazuWalkStep::rescaleFrame(guard, q, in, m))
            {
                return;
            }
            zvVector4f a;
            a.m_quad = zvpTazuWalkStep::rescaleOffset(in);
            seg.m_from.sub(a);
            seg.m_from.mul(zvSimdReal::fromFloat(m));
            seg.m_to.sub(a);
            seg.m_to.mul(zvSimdReal::fromFloat(m));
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
            guard.prefetch(in.m_highChild);
            zvReal b1, b2, pf, pe;
            if (in.m_index < m_numLaneDirections)
            {
                // An axis's bounds are its operands themselves (k 1, m 0): converted, not looked up, as the
                // test waits on them.
                b1 = zvReal(in.m_b1);
                b2 = zvReal(in.m_b2);
                pf = lane(seg.m_from, in.m_index);
                pe = lane(seg.m_to, in.m_index);
            }
            else
            {
                const zvReal* values = s_directions.splitValues(in.m_index);
                b1 = values[in.m_b1];
                b2 = values[in.m_b2];
                project(s_directions.direction(in.m_index), seg, pf, pe);
            }
            if (b2 > pe && b2 > pf)
            {
                pos = in.m_lowChild;
                break;
            }
            if (pf > b1 && pe > b1)
            {
                pos = in.m_highChild;
                break;
            }
            // Crossing: the child on the start's side first.
            const bool rising = pe > pf;
            const zvReal nearBound = rising ? b1 : b2;
            FarSide& far = pending[numPending];
            far.m_state = q;
            far.m_segment = seg;
            far.m_bound = rising ? b2 : b1;
            far.m_child = rising ? in.m_highChild : in.m_lowChild;
            far.m_chunkOffset = chunkOffset;
            far.m_index = in.m_index;
            far.m_rising = rising;
            if ((pf - far.m_bound) * (pe - far.m_bound) < 0.0f)
            {
                far.m_segment.m_from = crossing(seg, pf, pe, far.m_bound);
            }
            if ((pf - nearBound) * (pe - nearBound) < 0.0f)
            {
                seg.m_to = crossing(seg, pf, pe, nearBound);
            }
            if (!guard.enter())
            {
                return;
            }
            pos = rising ? in.m_lowChild : in.m_highChild;
            if (++numPending <= FAR_SIDES_PER_WALK)
            {
                break;
            }
            m_guard = guard;
            queryRay(q, pos, seg, chunkOffset);
            guard = m_guard;
            // Only a nested walk fails without ending this one at once.
            if (guard.hasFailed())
            {
                guard.leave();
                return;
            }
            pathEnds = true;
            break;
        }
        case zvpTazuInstruction::BOUNDS8:
        case zvpTazuInstruction::BOUNDS24:
        {
            const int a = in.m_index;
            zvReal lo = zvReal(in.m_low);
            zvReal hi = zvReal(in.m_high);
            if (in.m_kind == zvpTazuInstruction::BOUNDS24)
            {
                lo = lo * m_invScale * q.m_levelScale - q.m_frameOffset[a];
                hi = hi * m_invScale * q.m_levelScale - q.m_frameOffset[a];
            }
            const zvReal f = lane(seg.m_from, a);
            const zvReal e = lane(seg.m_to, a);
            const Segment old = seg;
            if (e > f)
            {
                if (lo > e || f > hi)
                {
                    pathEnds = true;
                    break;
                }
                if (e > hi)
                    seg.m_to = crossing(old, f, e, hi);
                if (f < lo)
                    seg.m_from = crossing(old, f, e, lo);
            }
            else
            {
                if (lo > f || e > hi)
                {
                    pathEnds = true;
                    break;
                }
                if (f > hi)
                    seg.m_from = crossing(old, f, e, hi);
                if (e < lo)
                    seg.m_to = crossing(old, f, e, lo);
            }
            pos = in.m_next;
            break;
        }
        case zvpTazuInstruction::TERMINAL:
            processTerminal((q.m_terminalOffset + in.m_value) | (((chunkOffset >> 9) << 8) & m_chunkKeyMask));
            pathEnds = true;
            break;
        case zvpTazuInstruction::RETURN:
        default:
            pathEnds = true;
            break;
        }
        // The path ended: walk the far side of the latest crossed split that is not pruned.
        while (pathEnds)
        {
            if (numPending == 0)
            {
                return;
            }
            guard.leave();
            const FarSide& far = pending[--numPending];
            pathEnds = !resumeFarSide(far, q, seg);
            pos = far.m_child;
            chunkOffset = far.m_chunkOffset;
        }
    }
}

void zvpTazuLongRayVirtualMachine::prepareAndWalk()
{
    m_hit = 0;
    if (!m_guard.begin(m_code, ZV_TAZU_READ_ALL))
    {
        return;
    }
    const zvVector4f& off = m_code->m_info.m_offset;
    m_invScale = 1.0f / off.getComponent<3>();
    State q;
    q.m_shift = 0;
    q.m_levelScale = off.getComponent<3>() * (1.0f / 65536.0f);
    q.m_terminalOffset = 0;
    q.m_property = 0;
    Segment seg;
    for (int i = 0; i < 4; ++i)
    {
        q.m_frameOffset[i] = 0.0f;
    }
    const zvSimdReal levelScale = zvSimdReal::fromFloat(q.m_levelScale);
    seg.m_from.setSub(m_ray.m_from, off);
    seg.m_from.mul(levelScale);
    seg.m_to.setSub(m_ray.m_to, off);
    seg.m_to.mul(levelScale);
    m_chunkKeyMask = m_guard.getChunkKeyMask();
    const zvReal scale = off.getComponent<3>();
    const bool lanesExact = m_code->m_data.getSize() <= LANE_CODE_LIMIT && scale >= 0x1p-64f &&
                            scale <= 0x1p64f && withinLaneLimit(seg.m_from) && withinLaneLimit(seg.m_to);
    m_numLaneDirections = lanesExact ? 3 : 0;
    queryRay(q, 0, seg, 0);
}

bool zvpTazuLongRayVirtualMachine::castRay(const zvpShapeContainer* collection, const zvpTazuCode* code,
                                           const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output)
{
    m_collection = collection;
    m_rayResultPtr = &output;
    m_collector = ZV_NULL;
    m_earlyOutFraction = 1.0f;
    castRayPreset(code, input);
    return m_hit != 0;
}

void zvpTazuLongRayVirtualMachine::castRayWithCollector(const zvpShapeContainer* collection, const zvpTazuCode* code,
                                                        const zvpShapeRayCastInput& input, const zvpCdBody& body,
                                                        zvpRayHitCollector& collector)
{
    m_collection = collection;
    m_rayResultPtr = ZV_NULL;
    m_body = &body;
    m_collector = &collector;
    m_earlyOutFraction = collector.m_earlyOutHitFraction;
    castRayPreset(code, input);
}

void zvpTazuLongRayVirtualMachine::castRayPreset(const zvpTazuCode* code, const zvpShapeRayCastInput& input)
{
    m_code = code;
    m_ray = input;
    if (!m_collection || (!m_rayResultPtr && !m_collector))
    {
        m_hit = 0;
        return;
    }
    prepareAndWalk();
}
