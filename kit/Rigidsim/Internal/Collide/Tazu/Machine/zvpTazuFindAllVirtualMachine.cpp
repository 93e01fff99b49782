/*
 * Collects the terminal keys of a code without any query volume. One walk serves three modes: ALL
 * visits both children of each split, FIRST follows low children only and LAST high children only.
 * The walk appends to the array m_primitives_out points to, which getAllKeys sets before it
 * starts.
 */
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuFindAllVirtualMachine.h>

void zvpTazuFindAllVirtualMachine::walk(const Query& query, zvUint32 pos, Mode mode)
{
    Query q = query;
    zvpTazuInstruction in;
    while (m_guard.fetch(pos, in))
    {
        switch (in.m_kind)
        {
        case zvpTazuInstruction::RETURN:
            return;
        case zvpTazuInstruction::JUMP:
        case zvpTazuInstruction::REOFFSET_ADD:
        case zvpTazuInstruction::REOFFSET_SET:
        case zvpTazuInstruction::PROPERTY:
            zvpTazuWalkStep::advance(q, in, pos);
            break;
        // With no volume to test, frames and bounds cannot prune anything and are stepped over.
        case zvpTazuInstruction::RESCALE:
        case zvpTazuInstruction::BOUNDS8:
        case zvpTazuInstruction::BOUNDS24:
            pos = in.m_next;
            break;
        case zvpTazuInstruction::SPLIT:
            if (mode == ALL)
            {
                if (!m_guard.enter())
                {
                    return;
                }
                // The low side is finished before the loop moves on to the high child, so keys
                // come out in low-to-high order.
                walk(q, in.m_lowChild, ALL);
                m_guard.leave();
            }
            pos = mode == FIRST ? in.m_lowChild : in.m_highChild;
            break;
        case zvpTazuInstruction::TERMINAL:
            // With a terminal offset of 32, a terminal value of 5 appends key 37.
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

void zvpTazuFindAllVirtualMachine::findAllRecursive(const Query& query, zvUint32 pos) { walk(query, pos, ALL); }

void zvpTazuFindAllVirtualMachine::appendFirstKey(const Query& query, zvUint32 pos) { walk(query, pos, FIRST); }

void zvpTazuFindAllVirtualMachine::appendLastKey(const Query& query, zvUint32 pos) { walk(query, pos, LAST); }

void zvpTazuFindAllVirtualMachine::getAllKeys(const zvpTazuCode* code, zvArray<zvpTazuPrimitiveInfo>& keysOut)
{
    // The array is not cleared, so keys are added after those it already holds.
    m_primitives_out = &keysOut;
    if (!beginWalks(code))
    {
        return;
    }
    const Query q = {0, 0};
    findAllRecursive(q, 0);
}

void zvpTazuFindAllVirtualMachine_getAllKeys(const zvpTazuCode* code, zvArray<zvpTazuPrimitiveInfo>& keysOut)
{
    zvpTazuFindAllVirtualMachine machine;
    machine.getAllKeys(code, keysOut);
}
