/*
 * Casts up to four rays through one code in a single walk, clipping each lane to the subtrees it
 * enters. castRayBundle copies the points and resets the results, castRayBundlePreset converts the
 * rays to the root frame, and queryRayBundleRecursive walks down to processTerminal, which casts
 * the child shape. Hits lower m_earlyOutFractions, and after the nearer side of a split the walk
 * uses them to shorten the rays for the farther side. That exchange depends on the near side being
 * finished first.
 */
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuRayBundleVirtualMachine.h>

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Filter/zvpRayShapeCollectionFilter.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Allocator/Lifo/zvLifoAllocator.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    /// The opcodes a bundle walk reads: its guard begins with them and every step fetches with them.
    constexpr int READ_FLAGS = ZV_TAZU_READ_CHUNKS | ZV_TAZU_READ_WIDE;

    ZV_FORCE_INLINE zvReal project(const zvpTazuSplitDirection& d, const zvReal (*p)[4], int lane)
    {
        return zvReal(d.m_d[0]) * p[0][lane] + zvReal(d.m_d[1]) * p[1][lane] + zvReal(d.m_d[2]) * p[2][lane];
    }

    /// Point of lane where its projection meets bound: F (e / (e - f)) - E (f / (e - f)).
    ZV_FORCE_INLINE void crossing(const zvpTazuRayBundleSegment& s, int lane, zvReal pf, zvReal pe, zvReal bound,
                                  zvReal (*out)[4])
    {
        // Callers make sure that f and e have strictly opposite signs, so e - f is never zero.
        // With f = -2 and e = 6, inv is 1/8 and the point is 0.75 from + 0.25 to, whose distance
        // from bound is 0.75 * -2 + 0.25 * 6 = 0.
        const zvReal f = pf - bound;
        const zvReal e = pe - bound;
        const zvReal inv = 1.0f / (e - f);
        for (int i = 0; i < 3; ++i)
        {
            out[i][lane] = s.m_from[i][lane] * (e * inv) - s.m_to[i][lane] * (f * inv);
        }
    }

    ZV_FORCE_INLINE int countBits(int m) { return (m & 1) + ((m >> 1) & 1) + ((m >> 2) & 1) + ((m >> 3) & 1); }
}

zvpTazuRayBundleVirtualMachine::zvpTazuRayBundleVirtualMachine()
    : m_code(ZV_NULL), m_invScale(0.0f), m_rays(ZV_NULL), m_hitMask(0), m_rayResultPtr(ZV_NULL), m_collection(ZV_NULL),
      m_chunkKeyMask(0)
{
    for (int i = 0; i < 4; ++i)
    {
        m_earlyOutFractions[i] = 1.0f;
    }
}

// Moves the end of the given lanes to their hit fraction. The fraction belongs to the whole ray,
// so the point is rebuilt from the unclipped m_from and m_to and then taken into the frame of q;
// the clipped ends in s would give a wrong point.
void zvpTazuRayBundleVirtualMachine::endAtEarlyOut(const State& q, Segment& s, int lanes) const
{
    alignas(16) zvReal off[4], from[3][4], to[3][4];
    m_code->m_info.m_offset.store<4>(off);
    for (int i = 0; i < 3; ++i)
    {
        m_from.m_vertices[i].store<4>(from[i]);
        m_to.m_vertices[i].store<4>(to[i]);
    }
    for (int l = 0; l < 4; ++l)
    {
        if (lanes & (1 << l))
        {
            const zvReal f = m_earlyOutFractions[l];
            for (int i = 0; i < 3; ++i)
            {
                s.m_to[i][l] = (from[i][l] + f * (to[i][l] - from[i][l]) - off[i]) * q.m_levelScale - q.m_frameOffset[i];
            }
        }
    }
}

// Casts the child behind key with all active lanes at once and records the lanes that hit. The
// filter decides once for the whole bundle.
void zvpTazuRayBundleVirtualMachine::processTerminal(zvpShapeKey key, const Segment& seg)
{
    if (m_rays->m_rayShapeCollectionFilter)
    {
        // The filter sees a single-ray input with only the filter information.
        zvpShapeRayCastInput single;
        single.m_filterInfo = m_rays->m_filterInfo;
        if (!m_rays->m_rayShapeCollectionFilter->isCollisionEnabled(single, *m_collection, key))
        {
            return;
        }
    }
    // All four outputs change level below, active or not, so each must have room. An index of
    // MAX_HIERARCHY_DEPTH - 1 is refused, since one more level would reach the limit.
    for (int l = 0; l < 4; ++l)
    {
        if (unsigned(m_rayResultPtr->m_outputs[l].m_shapeKeyIndex + 1) >=
            unsigned(zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH))
        {
            ZV_ASSERT(0x7EE30341, false, "unsigned(m_shapeKeyIndex+delta) < MAX_HIERARCHY_DEPTH");
            return;
        }
    }
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    // The block is handed to getChildShape, so it is freed only after the last use of child. The
    // path without a child has to free it too.
    void* mem = stack.allocateBlock(int(sizeof(zvpShapeBufferStorage)));
    const zvpShape* child = m_collection->getChildShape(key, *static_cast<zvpShapeBufferStorage*>(mem));
    if (child)
    {
        zvpShapeRayBundleCastOutput& outs = *m_rayResultPtr;
        for (int l = 0; l < 4; ++l)
        {
            outs.m_outputs[l].changeLevel(1);
        }
        zvVector4fComparison active;
        active.set(seg.m_active);
        const int hits = child->castRayBundle(*m_rays, outs, active).getMask();
        for (int l = 0; l < 4; ++l)
        {
            outs.m_outputs[l].changeLevel(-1);
        }
        ZV_ASSERT(0x2E5DEABC, (seg.m_active | hits) == seg.m_active, "(activeFlags | hitFlags) == activeFlags");
        // Only lanes that were active may change a fraction, a key or the hit mask, whatever the
        // child returns.
        const int accepted = hits & seg.m_active;
        for (int l = 0; l < 4; ++l)
        {
            if (accepted & (1 << l))
            {
                m_earlyOutFractions[l] = outs.m_outputs[l].m_hitFraction;
                // The key is set after changeLevel(-1), so it is written at the collection's own
                // level and not at the child's.
                outs.m_outputs[l].setKey(key);
            }
        }
        m_hitMask |= accepted;
    }
    stack.freeBlock(mem, int(sizeof(zvpShapeBufferStorage)));
}

// Loops along one path and recurses only into the first child of a split that needs both. seg is
// clipped in place, so a caller must pass a segment that it can lose; q is a private copy.
void zvpTazuRayBundleVirtualMachine::queryRayBundleRecursive(const State& query, zvUint32 pos, Segment& seg,
                                                             zvUint32 chunkIndex)
{
    State q = query;
    zvpTazuInstruction in;
    while (m_guard.fetchReading<READ_FLAGS>(pos, in))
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
            // The points follow the frame change that rescaleFrame made in q. With a = 64 and m =
            // 4, a coordinate of 70 becomes (70 - 64) * 4 = 24.
            for (int i = 0; i < 3; ++i)
            {
                const zvReal a = zvReal(in.m_rescale[i]);
                for (int l = 0; l < 4; ++l)
                {
                    seg.m_from[i][l] = (seg.m_from[i][l] - a) * m;
                    seg.m_to[i][l] = (seg.m_to[i][l] - a) * m;
                }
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
            chunkIndex = in.m_value;
            pos = in.m_target;
            break;
        case zvpTazuInstruction::SPLIT:
        {
            const zvpTazuSplitDirection& d = ZV_TAZU_SPLIT_DIRECTIONS[in.m_index];
            const zvReal b1 = zvReal(zvpTazuSplitValue(in.m_index, in.m_b1));
            const zvReal b2 = zvReal(zvpTazuSplitValue(in.m_index, in.m_b2));
            zvReal pf[4], pe[4];
            // The low child reaches up to b1 and the high child down from b2. A lane wholly below
            // b2 cannot touch the high child, and one wholly above b1 cannot touch the low child.
            // A lane lying in a gap between b1 and b2 gets both bits.
            int lowOnly = 0, highOnly = 0, rising = 0, crossLow = 0, crossHigh = 0;
            for (int l = 0; l < 4; ++l)
            {
                pf[l] = project(d, seg.m_from, l);
                pe[l] = project(d, seg.m_to, l);
                const int bit = 1 << l;
                if (!(seg.m_active & bit))
                    continue;
                if (pe[l] < b2 && pf[l] < b2)
                    lowOnly |= bit;
                if (b1 < pe[l] && b1 < pf[l])
                    highOnly |= bit;
                if (pf[l] < pe[l])
                    rising |= bit;
                // The test is strict, so an end exactly on the plane is no crossing and crossing()
                // never divides by zero.
                if ((pf[l] - b1) * (pe[l] - b1) < 0.0f)
                    crossLow |= bit;
                if ((pf[l] - b2) * (pe[l] - b2) < 0.0f)
                    crossHigh |= bit;
            }
            const int active = seg.m_active;
            // When no active lane needs the other child, the loop goes on without clipping or
            // nesting.
            if ((active & ~lowOnly) == 0)
            {
                pos = in.m_lowChild;
                break;
            }
            if ((active & ~highOnly) == 0)
            {
                pos = in.m_highChild;
                break;
            }
            Segment lowSeg = seg;
            Segment highSeg = seg;
            lowSeg.m_active = active & ~highOnly;
            highSeg.m_active = active & ~lowOnly;
            for (int l = 0; l < 4; ++l)
            {
                // Each side keeps its own part of the ray. With b1 = 100 and b2 = 90, a lane
                // rising from 80 to 110 gives the low child 80 to 100 and the high child 90 to
                // 110. For a falling lane the clipped ends swap roles.
                const int bit = 1 << l;
                if (crossLow & bit)
                    crossing(seg, l, pf[l], pe[l], b1, (rising & bit) ? lowSeg.m_to : lowSeg.m_from);
                if (crossHigh & bit)
                    crossing(seg, l, pf[l], pe[l], b2, (rising & bit) ? highSeg.m_from : highSeg.m_to);
            }
            // The majority of the active rays decides the order.
            const bool lowFirst = 2 * countBits(rising) >= countBits(active);
            Segment& first = lowFirst ? lowSeg : highSeg;
            Segment& second = lowFirst ? highSeg : lowSeg;
            if (!m_guard.enter())
            {
                return;
            }
            // The side that most lanes meet first is walked first, so that its hits can shorten
            // the rays for the other side.
            queryRayBundleRecursive(q, lowFirst ? in.m_lowChild : in.m_highChild, first, chunkIndex);
            m_guard.leave();
            if (m_guard.hasFailed())
            {
                return;
            }
            // Collects every lane with a hit so far, including hits from before this split.
            int shortened = 0;
            for (int l = 0; l < 4; ++l)
            {
                if (m_earlyOutFractions[l] < 1.0f)
                    shortened |= 1 << l;
            }
            endAtEarlyOut(q, second, shortened);
            // in.m_index also picks the axis of m_to here, so the test is limited to the array's
            // three axes.
            if (in.m_index < 3)
            {
                const int both = active & ~lowOnly & ~highOnly & shortened;
                for (int l = 0; l < 4; ++l)
                {
                    const int bit = 1 << l;
                    if (!(both & bit))
                        continue;
                    const zvReal e = second.m_to[in.m_index][l];
                    if (((rising & bit) && e <= b1) || (b1 < e && e < b2))
                        second.m_active &= ~bit;
                }
            }
            if (second.m_active == 0)
            {
                return;
            }
            // The second side replaces the current segment and runs in this loop, so it costs no
            // nesting level.
            seg = second;
            pos = lowFirst ? in.m_highChild : in.m_lowChild;
            break;
        }
        case zvpTazuInstruction::BOUNDS8:
        case zvpTazuInstruction::BOUNDS24:
        {
            const int a = in.m_index;
            zvReal lo = zvReal(in.m_low);
            zvReal hi = zvReal(in.m_high);
            // These bounds come in full-domain units and need converting to the current frame,
            // where the segment lives. In the root frame the scales cancel to 1/65536, so a bound
            // of 655360 becomes 10.
            if (in.m_kind == zvpTazuInstruction::BOUNDS24)
            {
                lo = lo * m_invScale * q.m_levelScale - q.m_frameOffset[a];
                hi = hi * m_invScale * q.m_levelScale - q.m_frameOffset[a];
            }
            // Both clips interpolate between the same unclipped ends f and e. Reading seg after
            // the first clip would mix new points with old distances.
            const Segment old = seg;
            for (int l = 0; l < 4; ++l)
            {
                const int bit = 1 << l;
                if (!(seg.m_active & bit))
                    continue;
                const zvReal f = old.m_from[a][l];
                const zvReal e = old.m_to[a][l];
                const bool up = f < e;
                // Strict comparisons keep a lane that only touches a bound.
                if (up ? (e < lo || hi < f) : (f < lo || hi < e))
                {
                    seg.m_active &= ~bit;
                    continue;
                }
                // With lo = 10 and hi = 20, a ray going from 0 to 40 gets its end at 20 and its
                // start at 10. A falling ray has its start cut at hi and its end at lo.
                if ((f - hi) * (e - hi) < 0.0f)
                    crossing(old, l, f, e, hi, up ? seg.m_to : seg.m_from);
                if ((f - lo) * (e - lo) < 0.0f)
                    crossing(old, l, f, e, lo, up ? seg.m_from : seg.m_to);
            }
            if (seg.m_active == 0)
            {
                return;
            }
            pos = in.m_next;
            break;
        }
        case zvpTazuInstruction::TERMINAL:
            // Terminal 5 in chunk 3 gives the key 0x305. For a code without a chunk header the
            // mask is 0 and the key stays 5.
            processTerminal((q.m_terminalOffset + in.m_value) | ((chunkIndex << 8) & m_chunkKeyMask), seg);
            return;
        default:
            return;
        }
    }
}

// Needs m_from, m_to, m_rayResultPtr and m_collection set beforehand. m_hitMask and
// m_earlyOutFractions are not reset, so values already held there carry into this walk.
void zvpTazuRayBundleVirtualMachine::castRayBundlePreset(const zvpTazuCode* code, const zvpShapeRayBundleCastInput& rays,
                                                         zvVector4fComparison activeMask)
{
    m_code = code;
    m_rays = &rays;
    const int mask = activeMask.getMask();
    if (mask == 0)
    {
        ZV_ASSERT(0x6FB7A3BF, false, "Calling castRayBundle with no active rays!");
        return;
    }
    if (!m_rayResultPtr || !m_collection)
    {
        ZV_ASSERT(0x364C0C01, m_rayResultPtr, "m_rayResultPtr");
        return;
    }
    if (!m_guard.begin(code, READ_FLAGS))
    {
        return;
    }
    alignas(16) zvReal off[4];
    code->m_info.m_offset.store<4>(off);
    m_invScale = 1.0f / off[3];
    State q;
    for (int i = 0; i < 4; ++i)
    {
        q.m_frameOffset[i] = 0.0f;
    }
    q.m_shift = 0;
    // Turns world distances into root-frame units. With off[3] = 1000, a point 131.072 from the
    // offset lies at 131072 in the domain and at 2 in the frame.
    q.m_levelScale = off[3] * (1.0f / 65536.0f);
    q.m_terminalOffset = 0;
    q.m_property = 0;
    Segment seg;
    for (int i = 0; i < 3; ++i)
    {
        alignas(16) zvReal f[4], t[4];
        m_from.m_vertices[i].store<4>(f);
        m_to.m_vertices[i].store<4>(t);
        for (int l = 0; l < 4; ++l)
        {
            seg.m_from[i][l] = (f[l] - off[i]) * q.m_levelScale;
            seg.m_to[i][l] = (t[l] - off[i]) * q.m_levelScale;
        }
    }
    seg.m_active = mask;
    // Reads the first byte of the data, so it has to come after a successful begin.
    m_chunkKeyMask = m_guard.getChunkKeyMask();
    queryRayBundleRecursive(q, 0, seg, 0);
}

zvVector4fComparison zvpTazuRayBundleVirtualMachine::castRayBundle(const zvpShapeContainer* collection,
                                                                   const zvpTazuCode* code,
                                                                   const zvpShapeRayBundleCastInput& rays,
                                                                   zvpShapeRayBundleCastOutput* outputs,
                                                                   zvVector4fComparison activeMask)
{
    m_collection = collection;
    m_rayResultPtr = outputs;
    // Cleared before the walk, so a cast that the preset refuses returns no hit lanes.
    m_hitMask = 0;
    for (int i = 0; i < 4; ++i)
    {
        m_earlyOutFractions[i] = 1.0f;
    }
    m_from = rays.m_from;
    m_to = rays.m_to;
    castRayBundlePreset(code, rays, activeMask);
    zvVector4fComparison result;
    result.set(m_hitMask);
    return result;
}
