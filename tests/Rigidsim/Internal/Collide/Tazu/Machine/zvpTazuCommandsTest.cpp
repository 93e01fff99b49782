#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuCommands.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvpTazuInstruction I;

    /// The byte code's opcodes as its format lays them out, written independently of the decoder's table.
    struct OpcodeRange
    {
        int first, last;
        int length;
        I::Kind kind;
        /// Operand bytes read big-endian into the value (a jump's distance), 0 when not read so.
        int valueBytes;
    };
    const OpcodeRange kOpcodes[] = {
        {0x00, 0x00, 1, I::RETURN, 0},       {0x01, 0x04, 4, I::RESCALE, 0},      {0x05, 0x05, 2, I::JUMP, 1},
        {0x06, 0x06, 3, I::JUMP, 2},         {0x07, 0x07, 4, I::JUMP, 3},         {0x08, 0x08, 5, I::JUMP, 4},
        {0x09, 0x09, 2, I::REOFFSET_ADD, 1}, {0x0A, 0x0A, 3, I::REOFFSET_ADD, 2}, {0x0B, 0x0B, 5, I::REOFFSET_SET, 4},
        {0x0C, 0x0C, 3, I::JUMP_CHUNK, 2},   {0x0D, 0x0D, 5, I::CHUNK_HEADER, 0}, {0x10, 0x1C, 4, I::SPLIT, 0},
        {0x20, 0x22, 3, I::SPLIT, 0},        {0x23, 0x25, 7, I::SPLIT, 0},        {0x26, 0x28, 3, I::BOUNDS8, 0},
        {0x29, 0x2B, 7, I::BOUNDS24, 0},     {0x30, 0x4F, 1, I::TERMINAL, 0},     {0x50, 0x50, 2, I::TERMINAL, 1},
        {0x51, 0x51, 3, I::TERMINAL, 2},     {0x52, 0x52, 4, I::TERMINAL, 3},     {0x53, 0x53, 5, I::TERMINAL, 4},
        {0x60, 0x63, 2, I::PROPERTY, 1},     {0x64, 0x67, 3, I::PROPERTY, 2},     {0x68, 0x6B, 5, I::PROPERTY, 4},
        {0x70, 0x70, 5, I::JUMP_CHUNK, 0},
    };

    const OpcodeRange* find(int op)
    {
        for (const OpcodeRange& r : kOpcodes)
        {
            if (op >= r.first && op <= r.last)
            {
                return &r;
            }
        }
        return nullptr;
    }
} // namespace

// Every opcode at the start of a code and at its end: its length, kind and big-endian operand, a code cut
// one byte short or a position far past the data refused as past the end, and every value that is no
// opcode refused as invalid.
TEST(TazuDecoder, EveryOpcodeHasItsLengthKindAndOperandAndIsRefusedPastTheEnd)
{
    const zvUint8 operands[] = {0x81, 0x42, 0x23, 0x14, 0x95, 0x06, 0x77, 0x18};
    for (int op = 0; op < 256; ++op)
    {
        const OpcodeRange* r = find(op);
        std::vector<zvUint8> bytes = {zvUint8(op)};
        bytes.insert(bytes.end(), operands, operands + 8);
        zvpTazuInstruction in;
        const zvpTazuDecoder::Status s =
            zvpTazuDecoder::decode(bytes.data(), zvUint32(bytes.size()), 0, ZV_TAZU_READ_ALL, in);
        if (!r)
        {
            EXPECT_EQ(s, zvpTazuDecoder::INVALID_OPCODE) << op;
            EXPECT_EQ(zvpTazuDecoder::getLength(zvUint8(op), ZV_TAZU_READ_ALL), 0) << op;
            continue;
        }
        ASSERT_EQ(s, zvpTazuDecoder::OK) << op;
        EXPECT_EQ(zvpTazuDecoder::getLength(zvUint8(op), ZV_TAZU_READ_ALL), r->length) << op;
        EXPECT_EQ(in.m_next, zvUint32(r->length)) << op;
        EXPECT_EQ(in.m_kind, r->kind) << op;
        zvUint32 value = 0;
        for (int i = 0; i < r->valueBytes; ++i)
        {
            value = (value << 8) | operands[i];
        }
        if (r->kind == I::JUMP)
        {
            EXPECT_EQ(in.m_target, zvUint32(r->length) + value) << op;
        }
        else if (r->valueBytes > 0)
        {
            EXPECT_EQ(in.m_value, value) << op;
        }

        // The same instruction ending the code exactly, then one byte short, then at the code's last
        // byte of a longer code.
        bytes.resize(size_t(r->length));
        EXPECT_EQ(zvpTazuDecoder::decode(bytes.data(), zvUint32(bytes.size()), 0, ZV_TAZU_READ_ALL, in),
                  zvpTazuDecoder::OK)
            << op;
        EXPECT_EQ(zvpTazuDecoder::decode(bytes.data(), zvUint32(bytes.size()) - 1, 0, ZV_TAZU_READ_ALL, in),
                  zvpTazuDecoder::PAST_END)
            << op;
        std::vector<zvUint8> tail(bytes.size() + 12, 0x00);
        const zvUint32 last = zvUint32(tail.size()) - 1;
        tail[last] = zvUint8(op);
        EXPECT_EQ(zvpTazuDecoder::decode(tail.data(), last + 1, last, ZV_TAZU_READ_ALL, in),
                  r->length == 1 ? zvpTazuDecoder::OK : zvpTazuDecoder::PAST_END)
            << op;
        EXPECT_EQ(zvpTazuDecoder::decode(tail.data(), last + 1, 0xFFFFFFFCu, ZV_TAZU_READ_ALL, in),
                  zvpTazuDecoder::PAST_END)
            << op;
    }
}
