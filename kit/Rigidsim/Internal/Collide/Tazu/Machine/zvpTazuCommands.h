#pragma once

// The Tazu byte code: opcodes, split directions, and the decoder every
// reader shares. Operands are unsigned and big-endian; every jump and child
// distance counts forward from the byte after the whole instruction.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Rigidsim/Collide/Shape/zvpShapeKey.h>

/// One key in a machine's output array.
typedef zvpShapeKey zvpTazuPrimitiveInfo;

enum zvpTazuCommands : zvUint8
{
    ZV_TAZU_RETURN = 0x00,
    ZV_TAZU_RESCALE1 = 0x01,
    ZV_TAZU_RESCALE2 = 0x02,
    ZV_TAZU_RESCALE3 = 0x03,
    ZV_TAZU_RESCALE4 = 0x04,
    ZV_TAZU_JUMP8 = 0x05,
    ZV_TAZU_JUMP16 = 0x06,
    ZV_TAZU_JUMP24 = 0x07,
    ZV_TAZU_JUMP32 = 0x08,
    ZV_TAZU_TERM_REOFFSET8 = 0x09,
    ZV_TAZU_TERM_REOFFSET16 = 0x0A,
    ZV_TAZU_TERM_REOFFSET32 = 0x0B,
    ZV_TAZU_JUMP_CHUNK = 0x0C,
    ZV_TAZU_CHUNK_HEADER = 0x0D,
    ZV_TAZU_SPLIT = 0x10,       ///< 0x10 .. 0x1C, one per split direction
    ZV_TAZU_SPLIT_PLANE = 0x20, ///< 0x20 .. 0x22 on x, y, z
    ZV_TAZU_SPLIT16 = 0x23,     ///< 0x23 .. 0x25 on x, y, z
    ZV_TAZU_BOUNDS8 = 0x26,     ///< 0x26 .. 0x28 on x, y, z
    ZV_TAZU_BOUNDS24 = 0x29,    ///< 0x29 .. 0x2B on x, y, z
    ZV_TAZU_TERM_SHORT = 0x30,  ///< 0x30 .. 0x4F: value opcode - 0x30
    ZV_TAZU_TERM8 = 0x50,
    ZV_TAZU_TERM16 = 0x51,
    ZV_TAZU_TERM24 = 0x52,
    ZV_TAZU_TERM32 = 0x53,
    ZV_TAZU_PROPERTY8 = 0x60, ///< 0x60 .. 0x63: property opcode & 3
    ZV_TAZU_PROPERTY16 = 0x64,
    ZV_TAZU_PROPERTY32 = 0x68,
    ZV_TAZU_JUMP_CHUNK32 = 0x70
};

enum
{
    ZV_TAZU_CHUNK_SIZE = 512,
    ZV_TAZU_NUM_SPLIT_DIRECTIONS = 13,
    /// Split nesting along one path that walks and the validator accept; it bounds the walks' stack use.
    ZV_TAZU_MAX_DEPTH = 1024,
    ZV_TAZU_MAX_SHIFT = 16
};

/// A split direction with components in {-1, 0, +1}; k non-zero, m negative.
struct zvpTazuSplitDirection
{
    zvInt8 m_d[3];
    zvInt8 m_k;
    zvInt8 m_m;
};
inline constexpr zvpTazuSplitDirection ZV_TAZU_SPLIT_DIRECTIONS[ZV_TAZU_NUM_SPLIT_DIRECTIONS] = {
    {{1, 0, 0}, 1, 0},  {{0, 1, 0}, 1, 0},  {{0, 0, 1}, 1, 0},  {{0, 1, 1}, 2, 0},  {{0, 1, -1}, 2, 1},
    {{1, 0, 1}, 2, 0},  {{1, 0, -1}, 2, 1}, {{1, 1, 0}, 2, 0},  {{1, -1, 0}, 2, 1}, {{1, 1, 1}, 3, 0},
    {{1, 1, -1}, 3, 1}, {{1, -1, 1}, 3, 1}, {{1, -1, -1}, 3, 2}};

/// Directions 0, 1 and 2 are the x, y and z axes, with k 1 and m 0: walks may test them as the box's or
/// segment's own component.
constexpr bool zvpTazuFirstDirectionsAreAxes()
{
    for (int i = 0; i < 3; ++i)
    {
        const zvpTazuSplitDirection& d = ZV_TAZU_SPLIT_DIRECTIONS[i];
        for (int j = 0; j < 3; ++j)
        {
            if (d.m_d[j] != (i == j ? 1 : 0))
            {
                return false;
            }
        }
        if (d.m_k != 1 || d.m_m != 0)
        {
            return false;
        }
    }
    return true;
}
static_assert(zvpTazuFirstDirectionsAreAxes());

/// The projected value an 8-bit split operand stands for: k b - 255 m.
ZV_FORCE_INLINE constexpr int zvpTazuSplitValue(int direction, int b)
{
    const zvpTazuSplitDirection& d = ZV_TAZU_SPLIT_DIRECTIONS[direction];
    return d.m_k * b - 255 * d.m_m;
}

/// Which optional parts of the set a reader accepts; the rest is invalid for it.
enum zvpTazuReadFlags
{
    ZV_TAZU_READ_CORE = 0,
    ZV_TAZU_READ_CHUNKS = 1,  ///< ZV_TAZU_JUMP_CHUNK and ZV_TAZU_CHUNK_HEADER
    ZV_TAZU_READ_CHUNK32 = 2, ///< ZV_TAZU_JUMP_CHUNK32
    ZV_TAZU_READ_WIDE = 4,    ///< ZV_TAZU_JUMP32 and ZV_TAZU_TERM32
    ZV_TAZU_READ_ALL = 7
};

/// One decoded instruction. Positions are byte offsets into the code,
/// clamped to 0xFFFFFFFF when a distance overflows.
struct zvpTazuInstruction
{
    enum Kind : zvUint8
    {
        RETURN,
        RESCALE,      ///< m_index = n (1 .. 4), m_rescale = the three frame bytes
        JUMP,         ///< m_target
        REOFFSET_ADD, ///< terminal offset += m_value
        REOFFSET_SET, ///< terminal offset := m_value
        JUMP_CHUNK,   ///< m_target = new chunk offset and position, m_value = chunk index
        CHUNK_HEADER,
        SPLIT,    ///< m_index = direction, m_b1, m_b2, m_lowChild, m_highChild
        BOUNDS8,  ///< m_index = axis, m_low, m_high
        BOUNDS24, ///< m_index = axis, m_low, m_high
        TERMINAL, ///< m_value
        PROPERTY  ///< m_index = property index, m_value
    };

    zvUint8 m_opcode;
    Kind m_kind;
    zvUint8 m_index;
    zvUint8 m_length;
    /// Byte after the whole instruction.
    zvUint32 m_next;
    zvUint32 m_value;
    zvUint32 m_target;
    /// Split bounds as 8-bit operands (a plane p gives b1 = p + 1, b2 = p).
    zvInt32 m_b1;
    zvInt32 m_b2;
    zvUint32 m_lowChild;
    zvUint32 m_highChild;
    zvInt32 m_low;
    zvInt32 m_high;
    zvInt32 m_rescale[3];
};

namespace zvpTazuDecoder
{
    enum Status
    {
        OK,
        PAST_END,      ///< the instruction starts or ends beyond the data
        INVALID_OPCODE ///< not an opcode, or one the reader does not accept
    };

    /// How an opcode's operands are read. Every walk decodes one instruction per step, so the decoder
    /// looks the opcode up once instead of testing ranges. Each form has one length, so its case
    /// knows the next position and its operand widths without a table value or a byte loop.
    enum Form : zvUint8
    {
        FORM_INVALID,
        FORM_RETURN,
        FORM_RESCALE,
        FORM_JUMP8,
        FORM_JUMP16,
        FORM_JUMP24,
        FORM_JUMP32,
        FORM_REOFFSET8,
        FORM_REOFFSET16,
        FORM_REOFFSET_SET,
        FORM_JUMP_CHUNK,
        FORM_JUMP_CHUNK32,
        FORM_CHUNK_HEADER,
        FORM_SPLIT,
        FORM_SPLIT_PLANE,
        FORM_SPLIT16,
        FORM_BOUNDS8,
        FORM_BOUNDS24,
        FORM_TERM_SHORT,
        FORM_TERM8,
        FORM_TERM16,
        FORM_TERM24,
        FORM_TERM32,
        FORM_PROPERTY8,
        FORM_PROPERTY16,
        FORM_PROPERTY32,
        NUM_FORMS
    };

    /// Length in bytes of an instruction of each form, opcode included.
    inline constexpr zvUint8 FORM_LENGTHS[NUM_FORMS] = {0, 1, 4, 2, 3, 4, 5, 2, 3, 5, 3, 5, 5,
                                                        4, 3, 7, 3, 7, 1, 2, 3, 4, 5, 2, 3, 5};
    /// The longest instruction.
    inline constexpr int MAX_LENGTH = 7;

    struct OpcodeInfo
    {
        Form m_form;
        zvUint8 m_length;
        /// Read flag the reader must have for the opcode to be valid, 0 for the core set and for a value
        /// that is no opcode (FORM_INVALID, refused by its own case).
        zvUint8 m_requiredFlag;
        /// Direction, axis, shift or value the opcode itself carries.
        zvUint8 m_index;
    };
    struct OpcodeTable
    {
        OpcodeInfo m_info[256];
        constexpr OpcodeTable();
    };
    extern const OpcodeTable s_opcodes;

    /// The optional flags a reader of readFlags lacks: an opcode is invalid for it when its required
    /// flag is among them. A reader of every part rejects none, so its walks take no flag test.
    ZV_FORCE_INLINE constexpr zvUint8 rejectedFlags(int readFlags)
    {
        return zvUint8(~readFlags & ZV_TAZU_READ_ALL);
    }

    /// Length in bytes of the instruction an opcode starts, 0 for an invalid opcode or a value that is no
    /// opcode.
    ZV_FORCE_INLINE int getLength(zvUint8 opcode, int readFlags)
    {
        const OpcodeInfo& info = s_opcodes.m_info[opcode];
        return (info.m_requiredFlag & rejectedFlags(readFlags)) ? 0 : info.m_length;
    }

    namespace Detail
    {
        template <int N> ZV_FORCE_INLINE zvUint32 readBig(const zvUint8* p)
        {
            zvUint32 v = 0;
            for (int i = 0; i < N; ++i)
            {
                v = (v << 8) | p[i];
            }
            return v;
        }

        /// Distances never wrap: an overflowing target is clamped to 0xFFFFFFFF, which no code holds.
        ZV_FORCE_INLINE zvUint32 forward(zvUint32 next, zvUint32 distance)
        {
            const zvUint64 t = zvUint64(next) + distance;
            return t > 0xFFFFFFFFull ? 0xFFFFFFFFu : zvUint32(t);
        }

        /// A child distance of at most 16 bits: next lies within a code of fewer than 2^31 bytes, so the
        /// sum cannot wrap and needs no clamp. Splits are most of every walk.
        ZV_FORCE_INLINE zvUint32 forwardShort(zvUint32 next, zvUint32 distance)
        {
            return next + distance;
        }
    } // namespace Detail

    /// Decodes the instruction at pos of data (size bytes, below 2^31 as an array's size is), reading
    /// only inside the data, for a reader that lacks the flags rejected (see rejectedFlags).
    ZV_FORCE_INLINE Status decodeRejecting(const zvUint8* data, zvUint32 size, zvUint32 pos, zvUint8 rejected,
                                           zvpTazuInstruction& out)
    {
        using Detail::forward;
        using Detail::forwardShort;
        using Detail::readBig;
        // Away from the data's end every instruction fits, so both end tests are one. A position read
        // from a damaged code can be any 32-bit value: the sum is taken in 64 bits.
        const bool nearEnd = zvUint64(pos) + zvUint32(MAX_LENGTH) > size;
        if (nearEnd && pos >= size)
        {
            out.m_opcode = 0;
            return PAST_END;
        }
        const zvUint8 op = data[pos];
        const OpcodeInfo& info = s_opcodes.m_info[op];
        out.m_opcode = op;
        if (info.m_requiredFlag & rejected)
        {
            return INVALID_OPCODE;
        }
        const int len = info.m_length;
        if (nearEnd && zvUint64(pos) + zvUint32(len) > size)
        {
            return PAST_END;
        }
        const zvUint8* p = data + pos + 1;
        out.m_length = zvUint8(len);
        out.m_index = 0;
        // Each case sets the next position from its form's own length (see Form).
        const auto start = [&](Form form, zvpTazuInstruction::Kind kind)
        {
            out.m_kind = kind;
            out.m_next = pos + FORM_LENGTHS[form];
            return out.m_next;
        };
        typedef zvpTazuInstruction I;

        // Plane splits are the commonest step of a walk over a built code: they take a branch of their own
        // ahead of the indirect jump the other forms share, which then mispredicts less.
        if (ZV_LIKELY(info.m_form == FORM_SPLIT_PLANE))
        {
            const zvUint32 next = start(FORM_SPLIT_PLANE, I::SPLIT);
            out.m_index = info.m_index;
            out.m_b1 = int(p[0]) + 1;
            out.m_b2 = p[0];
            out.m_lowChild = next;
            out.m_highChild = forwardShort(next, p[1]);
            return OK;
        }
        switch (info.m_form)
        {
        case FORM_RETURN:
            start(FORM_RETURN, I::RETURN);
            break;
        case FORM_RESCALE:
            start(FORM_RESCALE, I::RESCALE);
            out.m_index = info.m_index;
            out.m_rescale[0] = p[0];
            out.m_rescale[1] = p[1];
            out.m_rescale[2] = p[2];
            break;
        case FORM_JUMP8:
            out.m_target = forward(start(FORM_JUMP8, I::JUMP), readBig<1>(p));
            break;
        case FORM_JUMP16:
            out.m_target = forward(start(FORM_JUMP16, I::JUMP), readBig<2>(p));
            break;
        case FORM_JUMP24:
            out.m_target = forward(start(FORM_JUMP24, I::JUMP), readBig<3>(p));
            break;
        case FORM_JUMP32:
            out.m_target = forward(start(FORM_JUMP32, I::JUMP), readBig<4>(p));
            break;
        case FORM_REOFFSET8:
            start(FORM_REOFFSET8, I::REOFFSET_ADD);
            out.m_value = readBig<1>(p);
            break;
        case FORM_REOFFSET16:
            start(FORM_REOFFSET16, I::REOFFSET_ADD);
            out.m_value = readBig<2>(p);
            break;
        case FORM_REOFFSET_SET:
            start(FORM_REOFFSET_SET, I::REOFFSET_SET);
            out.m_value = readBig<4>(p);
            break;
        case FORM_JUMP_CHUNK:
            start(FORM_JUMP_CHUNK, I::JUMP_CHUNK);
            out.m_value = readBig<2>(p);
            out.m_target = out.m_value * zvUint32(ZV_TAZU_CHUNK_SIZE);
            break;
        case FORM_JUMP_CHUNK32:
            start(FORM_JUMP_CHUNK32, I::JUMP_CHUNK);
            out.m_target = readBig<4>(p);
            out.m_value = out.m_target / zvUint32(ZV_TAZU_CHUNK_SIZE);
            break;
        case FORM_CHUNK_HEADER:
            start(FORM_CHUNK_HEADER, I::CHUNK_HEADER);
            break;
        case FORM_SPLIT:
        {
            const zvUint32 next = start(FORM_SPLIT, I::SPLIT);
            out.m_index = info.m_index;
            out.m_b1 = p[0];
            out.m_b2 = p[1];
            out.m_lowChild = next;
            out.m_highChild = forwardShort(next, p[2]);
            break;
        }
        case FORM_SPLIT16:
        {
            const zvUint32 next = start(FORM_SPLIT16, I::SPLIT);
            out.m_index = info.m_index;
            out.m_b1 = p[0];
            out.m_b2 = p[1];
            out.m_lowChild = forwardShort(next, readBig<2>(p + 2));
            out.m_highChild = forwardShort(next, readBig<2>(p + 4));
            break;
        }
        case FORM_BOUNDS8:
            start(FORM_BOUNDS8, I::BOUNDS8);
            out.m_index = info.m_index;
            out.m_low = p[0];
            out.m_high = p[1];
            break;
        case FORM_BOUNDS24:
            start(FORM_BOUNDS24, I::BOUNDS24);
            out.m_index = info.m_index;
            out.m_low = zvInt32(readBig<3>(p));
            out.m_high = zvInt32(readBig<3>(p + 3));
            break;
        case FORM_TERM_SHORT:
            start(FORM_TERM_SHORT, I::TERMINAL);
            out.m_value = info.m_index;
            break;
        case FORM_TERM8:
            start(FORM_TERM8, I::TERMINAL);
            out.m_value = readBig<1>(p);
            break;
        case FORM_TERM16:
            start(FORM_TERM16, I::TERMINAL);
            out.m_value = readBig<2>(p);
            break;
        case FORM_TERM24:
            start(FORM_TERM24, I::TERMINAL);
            out.m_value = readBig<3>(p);
            break;
        case FORM_TERM32:
            start(FORM_TERM32, I::TERMINAL);
            out.m_value = readBig<4>(p);
            break;
        case FORM_PROPERTY8:
            start(FORM_PROPERTY8, I::PROPERTY);
            out.m_index = info.m_index;
            out.m_value = readBig<1>(p);
            break;
        case FORM_PROPERTY16:
            start(FORM_PROPERTY16, I::PROPERTY);
            out.m_index = info.m_index;
            out.m_value = readBig<2>(p);
            break;
        case FORM_PROPERTY32:
            start(FORM_PROPERTY32, I::PROPERTY);
            out.m_index = info.m_index;
            out.m_value = readBig<4>(p);
            break;
        case FORM_INVALID:
            // Length 0, so it passed the end test whenever it lies inside the data.
            return INVALID_OPCODE;
        default:
            // Every opcode has a form above or a case here (checked where the table is built).
            __builtin_unreachable();
        }
        return OK;
    }

    ZV_FORCE_INLINE Status decode(const zvUint8* data, zvUint32 size, zvUint32 pos, int readFlags,
                                  zvpTazuInstruction& out)
    {
        return decodeRejecting(data, size, pos, rejectedFlags(readFlags), out);
    }
} // namespace zvpTazuDecoder
