#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuCommands.h>

const zvpTazuSplitDirection ZV_TAZU_SPLIT_DIRECTIONS[ZV_TAZU_NUM_SPLIT_DIRECTIONS] = {
    {{1, 0, 0}, 1, 0},  {{0, 1, 0}, 1, 0},  {{0, 0, 1}, 1, 0},   {{0, 1, 1}, 2, 0},  {{0, 1, -1}, 2, 1},
    {{1, 0, 1}, 2, 0},  {{1, 0, -1}, 2, 1}, {{1, 1, 0}, 2, 0},   {{1, -1, 0}, 2, 1}, {{1, 1, 1}, 3, 0},
    {{1, 1, -1}, 3, 1}, {{1, -1, 1}, 3, 1}, {{1, -1, -1}, 3, 2}};

namespace
{
    ZV_FORCE_INLINE zvUint32 readBig(const zvUint8* p, int n)
    {
        zvUint32 v = 0;
        for (int i = 0; i < n; ++i)
        {
            v = (v << 8) | p[i];
        }
        return v;
    }

    ZV_FORCE_INLINE zvUint32 forward(zvUint32 next, zvUint32 distance)
    {
        const zvUint64 t = zvUint64(next) + distance;
        return t > 0xFFFFFFFFull ? 0xFFFFFFFFu : zvUint32(t);
    }
}

int zvpTazuDecoder::getLength(zvUint8 op, int readFlags)
{
    if (op == ZV_TAZU_RETURN)
        return 1;
    if (op <= ZV_TAZU_RESCALE4)
        return 4;
    switch (op)
    {
    case ZV_TAZU_JUMP8:
    case ZV_TAZU_TERM_REOFFSET8:
        return 2;
    case ZV_TAZU_JUMP16:
    case ZV_TAZU_TERM_REOFFSET16:
        return 3;
    case ZV_TAZU_JUMP24:
        return 4;
    case ZV_TAZU_JUMP32:
        return (readFlags & ZV_TAZU_READ_WIDE) ? 5 : 0;
    case ZV_TAZU_TERM_REOFFSET32:
        return 5;
    case ZV_TAZU_JUMP_CHUNK:
        return (readFlags & ZV_TAZU_READ_CHUNKS) ? 3 : 0;
    case ZV_TAZU_CHUNK_HEADER:
        return (readFlags & ZV_TAZU_READ_CHUNKS) ? 5 : 0;
    case ZV_TAZU_JUMP_CHUNK32:
        return (readFlags & ZV_TAZU_READ_CHUNK32) ? 5 : 0;
    case ZV_TAZU_TERM8:
        return 2;
    case ZV_TAZU_TERM16:
        return 3;
    case ZV_TAZU_TERM24:
        return 4;
    case ZV_TAZU_TERM32:
        return (readFlags & ZV_TAZU_READ_WIDE) ? 5 : 0;
    default:
        break;
    }
    if (op >= ZV_TAZU_SPLIT && op <= 0x1C)
        return 4;
    if (op >= ZV_TAZU_SPLIT_PLANE && op <= 0x22)
        return 3;
    if (op >= ZV_TAZU_SPLIT16 && op <= 0x25)
        return 7;
    if (op >= ZV_TAZU_BOUNDS8 && op <= 0x28)
        return 3;
    if (op >= ZV_TAZU_BOUNDS24 && op <= 0x2B)
        return 7;
    if (op >= ZV_TAZU_TERM_SHORT && op <= 0x4F)
        return 1;
    if (op >= ZV_TAZU_PROPERTY8 && op <= 0x63)
        return 2;
    if (op >= ZV_TAZU_PROPERTY16 && op <= 0x67)
        return 3;
    if (op >= ZV_TAZU_PROPERTY32 && op <= 0x6B)
        return 5;
    return 0;
}

zvpTazuDecoder::Status zvpTazuDecoder::decode(const zvUint8* data, zvUint32 size, zvUint32 pos, int readFlags,
                                              zvpTazuInstruction& out)
{
    if (pos >= size)
    {
        return PAST_END;
    }
    const zvUint8 op = data[pos];
    const int len = getLength(op, readFlags);
    if (len == 0)
    {
        out.m_opcode = op;
        return INVALID_OPCODE;
    }
    if (zvUint64(pos) + zvUint32(len) > size)
    {
        out.m_opcode = op;
        return PAST_END;
    }
    const zvUint8* p = data + pos + 1;
    out.m_opcode = op;
    out.m_length = zvUint8(len);
    out.m_index = 0;
    out.m_next = pos + zvUint32(len);
    const zvUint32 next = out.m_next;

    if (op == ZV_TAZU_RETURN)
    {
        out.m_kind = zvpTazuInstruction::RETURN;
    }
    else if (op <= ZV_TAZU_RESCALE4)
    {
        out.m_kind = zvpTazuInstruction::RESCALE;
        out.m_index = op;
        out.m_rescale[0] = p[0];
        out.m_rescale[1] = p[1];
        out.m_rescale[2] = p[2];
    }
    else if (op >= ZV_TAZU_JUMP8 && op <= ZV_TAZU_JUMP32)
    {
        out.m_kind = zvpTazuInstruction::JUMP;
        out.m_target = forward(next, readBig(p, len - 1));
    }
    else if (op == ZV_TAZU_TERM_REOFFSET8 || op == ZV_TAZU_TERM_REOFFSET16)
    {
        out.m_kind = zvpTazuInstruction::REOFFSET_ADD;
        out.m_value = readBig(p, len - 1);
    }
    else if (op == ZV_TAZU_TERM_REOFFSET32)
    {
        out.m_kind = zvpTazuInstruction::REOFFSET_SET;
        out.m_value = readBig(p, 4);
    }
    else if (op == ZV_TAZU_JUMP_CHUNK)
    {
        out.m_kind = zvpTazuInstruction::JUMP_CHUNK;
        out.m_value = readBig(p, 2);
        out.m_target = out.m_value * zvUint32(ZV_TAZU_CHUNK_SIZE);
    }
    else if (op == ZV_TAZU_JUMP_CHUNK32)
    {
        out.m_kind = zvpTazuInstruction::JUMP_CHUNK;
        out.m_target = readBig(p, 4);
        out.m_value = out.m_target / zvUint32(ZV_TAZU_CHUNK_SIZE);
    }
    else if (op == ZV_TAZU_CHUNK_HEADER)
    {
        out.m_kind = zvpTazuInstruction::CHUNK_HEADER;
    }
    else if (op >= ZV_TAZU_SPLIT && op <= 0x1C)
    {
        out.m_kind = zvpTazuInstruction::SPLIT;
        out.m_index = zvUint8(op - ZV_TAZU_SPLIT);
        out.m_b1 = p[0];
        out.m_b2 = p[1];
        out.m_lowChild = next;
        out.m_highChild = forward(next, p[2]);
    }
    else if (op >= ZV_TAZU_SPLIT_PLANE && op <= 0x22)
    {
        out.m_kind = zvpTazuInstruction::SPLIT;
        out.m_index = zvUint8(op - ZV_TAZU_SPLIT_PLANE);
        out.m_b1 = int(p[0]) + 1;
        out.m_b2 = p[0];
        out.m_lowChild = next;
        out.m_highChild = forward(next, p[1]);
    }
    else if (op >= ZV_TAZU_SPLIT16 && op <= 0x25)
    {
        out.m_kind = zvpTazuInstruction::SPLIT;
        out.m_index = zvUint8(op - ZV_TAZU_SPLIT16);
        out.m_b1 = p[0];
        out.m_b2 = p[1];
        out.m_lowChild = forward(next, readBig(p + 2, 2));
        out.m_highChild = forward(next, readBig(p + 4, 2));
    }
    else if (op >= ZV_TAZU_BOUNDS8 && op <= 0x28)
    {
        out.m_kind = zvpTazuInstruction::BOUNDS8;
        out.m_index = zvUint8(op - ZV_TAZU_BOUNDS8);
        out.m_low = p[0];
        out.m_high = p[1];
    }
    else if (op >= ZV_TAZU_BOUNDS24 && op <= 0x2B)
    {
        out.m_kind = zvpTazuInstruction::BOUNDS24;
        out.m_index = zvUint8(op - ZV_TAZU_BOUNDS24);
        out.m_low = zvInt32(readBig(p, 3));
        out.m_high = zvInt32(readBig(p + 3, 3));
    }
    else if (op >= ZV_TAZU_TERM_SHORT && op <= 0x4F)
    {
        out.m_kind = zvpTazuInstruction::TERMINAL;
        out.m_value = zvUint32(op - ZV_TAZU_TERM_SHORT);
    }
    else if (op >= ZV_TAZU_TERM8 && op <= ZV_TAZU_TERM32)
    {
        out.m_kind = zvpTazuInstruction::TERMINAL;
        out.m_value = readBig(p, len - 1);
    }
    else
    {
        out.m_kind = zvpTazuInstruction::PROPERTY;
        out.m_index = zvUint8(op & 3);
        out.m_value = readBig(p, len - 1);
    }
    return OK;
}
