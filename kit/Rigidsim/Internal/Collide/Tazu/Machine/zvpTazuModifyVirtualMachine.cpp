/*
 * Each call answers whether all terminals it reached are removed, and a split combines the answers
 * of its two children. A child is reported only when its sibling does not also answer true. When
 * both do, the answer moves up instead, so the modifier hears of the largest subtree, and
 * queryAabb reports the root itself. Once the guard has failed nothing more is reported, but
 * reports already made stand.
 */
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuModifyVirtualMachine.h>

bool zvpTazuModifyVirtualMachine::queryRecursive(const Query& query, zvUint32 pos, zvUint32 chunkOffset)
{
    Query q = query;
    zvpTazuInstruction in{};
    while (m_guard.fetch(pos, in))
    {
        switch (in.m_kind)
        {
        case zvpTazuInstruction::RETURN:
            // A subtree without terminals (one disabled earlier) holds nothing to keep.
            return true;
        case zvpTazuInstruction::RESCALE:
            if (!rescale(m_guard, q, in))
            {
                return false;
            }
            pos = in.m_next;
            break;
        case zvpTazuInstruction::JUMP:
            pos = in.m_target;
            break;
        case zvpTazuInstruction::JUMP_CHUNK:
            chunkOffset = in.m_target;
            pos = in.m_target;
            break;
        case zvpTazuInstruction::SPLIT:
        {
            bool lo, hi;
            testSplit(q, in, lo, hi);
            // False means "keep": terminals the box does not reach were never asked about, so an
            // unreached part must not count as removed.
            if (!lo && !hi)
            {
                return false;
            }
            if (!m_guard.enter())
            {
                return false;
            }
            const bool lowRemoved = lo && queryRecursive(q, in.m_lowChild, chunkOffset);
            // The low walk changed only its own copy of q, so the high child starts from the same
            // state. A failed low walk skips it.
            const bool highRemoved = hi && !m_guard.hasFailed() && queryRecursive(q, in.m_highChild, chunkOffset);
            m_guard.leave();
            if (m_guard.hasFailed())
            {
                return false;
            }
            // highRemoved is also false when the box missed the high side, so a removed low child
            // is reported then too.
            if (lowRemoved && !highRemoved)
            {
                m_modifier->reportEmptySubtree(int(in.m_lowChild));
            }
            if (highRemoved && !lowRemoved)
            {
                m_modifier->reportEmptySubtree(int(in.m_highChild));
            }
            return lowRemoved && highRemoved;
        }
        case zvpTazuInstruction::BOUNDS8:
        case zvpTazuInstruction::BOUNDS24:
            if (!testBounds(q, in))
            {
                return false;
            }
            pos = in.m_next;
            break;
        case zvpTazuInstruction::TERMINAL:
        {
            const bool removed = m_modifier->isTerminalRemoved(makeKey(q, in.m_value, chunkOffset), &q.m_property);
            m_lastAnswer = removed;
            return removed;
        }
        default:
            applyStateChange(q, in);
            pos = in.m_next;
            break;
        }
    }
    // The guard stopped the walk, so the answer is incomplete and must not pass for an empty
    // subtree.
    return false;
}

void zvpTazuModifyVirtualMachine::queryAabb(const zvpTazuCode* code, const zvAabb& aabb, zvpTazuModifier* modifier)
{
    m_modifier = modifier;
    m_code = code;
    m_primitives_out = ZV_NULL;
    if (!modifier || !m_guard.begin(code, ZV_TAZU_READ_ALL) || !setCornersFromWorldBox(aabb.m_min, aabb.m_max))
    {
        return;
    }
    m_chunkKeyMask = m_guard.getChunkKeyMask();
    Query q;
    initQuery(q);
    if (queryRecursive(q, 0, 0) && !m_guard.hasFailed())
    {
        // The root of a chunked code follows its five-byte header.
        m_modifier->reportEmptySubtree(m_chunkKeyMask ? 5 : 0);
    }
}

void zvpTazuModifyVirtualMachine_queryAabb(const zvpTazuCode* code, const zvAabb& aabb, zvpTazuModifier* modifier)
{
    zvpTazuModifyVirtualMachine machine;
    machine.queryAabb(code, aabb, modifier);
}
