#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuLongRayVirtualMachine.h>

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Filter/zvpRayShapeCollectionFilter.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Allocator/Lifo/zvLifoAllocator.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    ZV_FORCE_INLINE zvReal project(const zvpTazuSplitDirection& d, const zvReal* p)
    {
        return zvReal(d.m_d[0]) * p[0] + zvReal(d.m_d[1]) * p[1] + zvReal(d.m_d[2]) * p[2];
    }

    /// f + t (e - f) with t = (pf - bound) / ((pf - bound) - (pe - bound)).
    ZV_FORCE_INLINE void crossing(const zvReal* f, const zvReal* e, zvReal pf, zvReal pe, zvReal bound, zvReal* out)
    {
        const zvReal a = pf - bound;
        const zvReal t = a / (a - (pe - bound));
        for (int i = 0; i < 3; ++i)
        {
            out[i] = f[i] + t * (e[i] - f[i]);
        }
    }
}

zvpTazuLongRayVirtualMachine::zvpTazuLongRayVirtualMachine()
    : m_code(ZV_NULL), m_invScale(0.0f), m_hit(0), m_earlyOutFraction(1.0f), m_rayResultPtr(ZV_NULL),
      m_collector(ZV_NULL), m_body(ZV_NULL), m_collection(ZV_NULL), m_chunkKeyMask(0)
{
}

void zvpTazuLongRayVirtualMachine::endAtEarlyOut(const State& state, Segment& segment) const
{
    alignas(16) zvReal from[4], to[4], off[4];
    m_ray.m_from.store<4>(from);
    m_ray.m_to.store<4>(to);
    m_code->m_info.m_offset.store<4>(off);
    const zvReal f = m_earlyOutFraction;
    for (int i = 0; i < 3; ++i)
    {
        segment.m_to[i] = (from[i] + f * (to[i] - from[i]) - off[i]) * state.m_levelScale - state.m_frameOffset[i];
    }
}

void zvpTazuLongRayVirtualMachine::processTerminal(zvpShapeKey key)
{
    if (m_ray.m_rayShapeCollectionFilter && !m_ray.m_rayShapeCollectionFilter->isCollisionEnabled(m_ray, *m_collection, key))
    {
        return;
    }
    if (m_rayResultPtr && unsigned(m_rayResultPtr->m_shapeKeyIndex + 1) >= unsigned(zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH))
    {
        // The key path has no room for this level: the child is not cast.
        ZV_ASSERT(0x7EE30341, false, "unsigned(m_shapeKeyIndex+delta) < MAX_HIERARCHY_DEPTH");
        return;
    }
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    void* mem = stack.allocateBlock(int(sizeof(zvpShapeBufferStorage)));
    zvpShapeBufferStorage& buffer = *static_cast<zvpShapeBufferStorage*>(mem);
    const zvpShape* child = m_collection->getChildShape(key, buffer);
    if (child)
    {
        if (m_rayResultPtr)
        {
            zvpShapeRayCastOutput& out = *m_rayResultPtr;
            out.changeLevel(1);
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
    stack.freeBlock(mem, int(sizeof(zvpShapeBufferStorage)));
}

void zvpTazuLongRayVirtualMachine::queryRayRecursive(const State& query, zvUint32 pos, Segment& seg,
                                                     zvUint32 chunkOffset)
{
    State q = query;
    zvpTazuInstruction in;
    while (m_guard.fetch(pos, in))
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
                seg.m_from[i] = (seg.m_from[i] - a) * m;
                seg.m_to[i] = (seg.m_to[i] - a) * m;
            }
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
            const zvReal b1 = zvReal(zvpTazuSplitValue(in.m_index, in.m_b1));
            const zvReal b2 = zvReal(zvpTazuSplitValue(in.m_index, in.m_b2));
            const zvReal pf = project(d, seg.m_from);
            const zvReal pe = project(d, seg.m_to);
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
            const zvReal farBound = rising ? b2 : b1;
            const zvUint32 nearChild = rising ? in.m_lowChild : in.m_highChild;
            const zvUint32 farChild = rising ? in.m_highChild : in.m_lowChild;

            Segment nearSeg = seg;
            if ((pf - nearBound) * (pe - nearBound) < 0.0f)
            {
                crossing(seg.m_from, seg.m_to, pf, pe, nearBound, nearSeg.m_to);
            }
            if (!m_guard.enter())
            {
                return;
            }
            queryRayRecursive(q, nearChild, nearSeg, chunkOffset);
            m_guard.leave();
            if (m_guard.hasFailed())
            {
                return;
            }
            if ((pf - farBound) * (pe - farBound) < 0.0f)
            {
                zvReal f[3];
                crossing(seg.m_from, seg.m_to, pf, pe, farBound, f);
                seg.m_from[0] = f[0];
                seg.m_from[1] = f[1];
                seg.m_from[2] = f[2];
            }
            if (m_earlyOutFraction < 1.0f)
            {
                endAtEarlyOut(q, seg);
                if (in.m_index < 3)
                {
                    const zvReal e = seg.m_to[in.m_index];
                    if (rising ? e < b2 : e > b1)
                    {
                        return;
                    }
                }
            }
            pos = farChild;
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
            const zvReal f = seg.m_from[a];
            const zvReal e = seg.m_to[a];
            const Segment old = seg;
            if (e > f)
            {
                if (lo > e || f > hi)
                {
                    return;
                }
                if (e > hi)
                    crossing(old.m_from, old.m_to, f, e, hi, seg.m_to);
                if (f < lo)
                    crossing(old.m_from, old.m_to, f, e, lo, seg.m_from);
            }
            else
            {
                if (lo > f || e > hi)
                {
                    return;
                }
                if (f > hi)
                    crossing(old.m_from, old.m_to, f, e, hi, seg.m_from);
                if (e < lo)
                    crossing(old.m_from, old.m_to, f, e, lo, seg.m_to);
            }
            pos = in.m_next;
            break;
        }
        case zvpTazuInstruction::TERMINAL:
            processTerminal((q.m_terminalOffset + in.m_value) | (((chunkOffset >> 9) << 8) & m_chunkKeyMask));
            return;
        default:
            return;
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
    alignas(16) zvReal off[4], from[4], to[4];
    m_code->m_info.m_offset.store<4>(off);
    m_ray.m_from.store<4>(from);
    m_ray.m_to.store<4>(to);
    m_invScale = 1.0f / off[3];
    State q;
    q.m_shift = 0;
    q.m_levelScale = off[3] * (1.0f / 65536.0f);
    q.m_terminalOffset = 0;
    q.m_property = 0;
    Segment seg;
    for (int i = 0; i < 4; ++i)
    {
        q.m_frameOffset[i] = 0.0f;
    }
    for (int i = 0; i < 3; ++i)
    {
        seg.m_from[i] = (from[i] - off[i]) * q.m_levelScale;
        seg.m_to[i] = (to[i] - off[i]) * q.m_levelScale;
    }
    m_chunkKeyMask = m_guard.getChunkKeyMask();
    queryRayRecursive(q, 0, seg, 0);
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
