/*
 * Checks a code before use by following every path from byte 0 and refusing it at the first broken
 * rule, with a report that says which. Paths still to be walked wait on an explicit stack, so deep
 * nesting does not use up the call stack. A byte map of instruction starts already seen is shared
 * by all paths, while shift and depth belong to one path and are copied at splits.
 */
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuCodeValidator.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

#include <Common/Base/System/Error/zvError.h>

#include <cmath>

namespace
{
    // A high child still to be walked, with the shift and split depth that hold on arrival there.
    struct PendingPath
    {
        zvUint32 m_pos;
        zvInt32 m_shift;
        zvInt32 m_depth;
    };
}

zvResult zvpTazuCodeValidator::validate(const zvpTazuCode& code, int readFlags, int maxDepth)
{
    const int size = code.m_data.getSize();
    if (size <= 0)
    {
        ZV_REPORT(REPORT_EMPTY, "TAZU code refused: it has no data");
        return ZV_FAILURE;
    }
    alignas(16) zvReal info[4];
    code.m_info.m_offset.store<4>(info);
    // The box cast divides by this scale, so zero has to be refused as well as values that are not
    // finite.
    if (!std::isfinite(info[0]) || !std::isfinite(info[1]) || !std::isfinite(info[2]) || !std::isfinite(info[3]) ||
        !(info[3] > 0.0f))
    {
        ZV_REPORT(REPORT_BAD_INFO, "TAZU code refused: its offset or scale is not finite, or the scale is not positive");
        return ZV_FAILURE;
    }

    const zvUint8* data = code.m_data.begin();
    const zvUint32 usize = zvUint32(size);
    zvArray<zvUint8> visited;
    visited.setSize(size);
    for (int i = 0; i < size; ++i)
    {
        visited[i] = 0;
    }
    zvArray<PendingPath> pending;
    pending.pushBack(PendingPath{0, 0, 0});

    while (pending.getSize() > 0)
    {
        PendingPath path = pending.back();
        pending.popBack();
        for (;;)
        {
            if (path.m_pos >= usize)
            {
                ZV_REPORT(REPORT_BEYOND_DATA, "TAZU code refused: a jump or child at byte " << path.m_pos
                                                  << " lies beyond its " << size << " bytes");
                return ZV_FAILURE;
            }
            // Catches loops as well as shared subtrees: a jump back to byte 0 ends here. It also
            // bounds the work, since no byte starts more than one decoded instruction.
            if (visited[int(path.m_pos)])
            {
                ZV_REPORT(REPORT_NOT_A_TREE,
                          "TAZU code refused: the instruction at byte " << path.m_pos << " is reached twice");
                return ZV_FAILURE;
            }
            visited[int(path.m_pos)] = 1;

            zvpTazuInstruction in{};
            const zvpTazuDecoder::Status s = zvpTazuDecoder::decode(data, usize, path.m_pos, readFlags, in);
            if (s == zvpTazuDecoder::INVALID_OPCODE)
            {
                ZV_REPORT(REPORT_INVALID_OPCODE, "TAZU code refused: invalid opcode " << int(in.m_opcode) << " at byte "
                                                     << path.m_pos);
                return ZV_FAILURE;
            }
            // Four bytes have to exist from the start of even the shortest instruction. In a code
            // of 10 bytes the last possible start is 6, as 7 + 4 = 11 runs past the end.
            if (s != zvpTazuDecoder::OK || zvUint64(path.m_pos) + 4 > usize)
            {
                ZV_REPORT(REPORT_BEYOND_DATA, "TAZU code refused: the instruction at byte "
                                                  << path.m_pos << " or its padding runs beyond its " << size
                                                  << " bytes");
                return ZV_FAILURE;
            }

            // A break inside the switch leaves just the switch, so the end of a path is carried
            // out in this flag.
            bool ended = false;
            switch (in.m_kind)
            {
            case zvpTazuInstruction::RETURN:
            case zvpTazuInstruction::TERMINAL:
                ended = true;
                break;
            case zvpTazuInstruction::RESCALE:
                path.m_shift += in.m_index;
                if (path.m_shift > ZV_TAZU_MAX_SHIFT)
                {
                    ZV_REPORT(REPORT_SHIFT, "TAZU code refused: the rescale at byte " << path.m_pos
                                                << " takes the shift above " << int(ZV_TAZU_MAX_SHIFT));
                    return ZV_FAILURE;
                }
                path.m_pos = in.m_next;
                break;
            case zvpTazuInstruction::JUMP:
                path.m_pos = in.m_target;
                break;
            case zvpTazuInstruction::JUMP_CHUNK:
                // The range test at the top of the loop would refuse this target too; testing here
                // gives the report of a missing chunk instead.
                if (in.m_target >= usize)
                {
                    ZV_REPORT(REPORT_MISSING_CHUNK, "TAZU code refused: the chunk jump at byte "
                                                        << path.m_pos << " names a chunk at byte " << in.m_target
                                                        << " of a code of " << size << " bytes");
                    return ZV_FAILURE;
                }
                path.m_pos = in.m_target;
                break;
            case zvpTazuInstruction::SPLIT:
                if (path.m_depth + 1 > maxDepth)
                {
                    ZV_REPORT(REPORT_TOO_DEEP, "TAZU code refused: splits nest deeper than " << maxDepth << " levels");
                    return ZV_FAILURE;
                }
                // The high child's position is tested when it is taken off the stack. Going down
                // the low side first means the waiting paths have different depths, so no more
                // than maxDepth of them wait at once.
                pending.pushBack(PendingPath{in.m_highChild, path.m_shift, path.m_depth + 1});
                path.m_depth += 1;
                path.m_pos = in.m_lowChild;
                break;
            default:
                path.m_pos = in.m_next;
                break;
            }
            if (ended)
            {
                break;
            }
        }
    }
    // Bytes that no path reaches have not been looked at.
    return ZV_SUCCESS;
}
