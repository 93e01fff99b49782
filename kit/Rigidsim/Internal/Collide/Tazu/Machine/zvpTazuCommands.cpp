#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuCommands.h>

namespace
{
    using namespace zvpTazuDecoder;

    /// Opcodes first .. last, of the form's length; each carries its distance from first as its index.
    constexpr void setRange(OpcodeInfo* t, int first, int last, Form form, int flag = 0)
    {
        for (int op = first; op <= last; ++op)
        {
            t[op] = {form, FORM_LENGTHS[form], zvUint8(flag), zvUint8(op - first)};
        }
    }
} // namespace

constexpr zvpTazuDecoder::OpcodeTable::OpcodeTable() : m_info{}
{
    // Values left out below stay FORM_INVALID of length 0 and required flag 0.
    setRange(m_info, ZV_TAZU_RETURN, ZV_TAZU_RETURN, FORM_RETURN);
    // A rescale's shift is the opcode itself.
    setRange(m_info, ZV_TAZU_RETURN + 1, ZV_TAZU_RESCALE4, FORM_RESCALE);
    for (int op = ZV_TAZU_RESCALE1; op <= ZV_TAZU_RESCALE4; ++op)
    {
        m_info[op].m_index = zvUint8(op);
    }
    setRange(m_info, ZV_TAZU_JUMP8, ZV_TAZU_JUMP8, FORM_JUMP8);
    setRange(m_info, ZV_TAZU_JUMP16, ZV_TAZU_JUMP16, FORM_JUMP16);
    setRange(m_info, ZV_TAZU_JUMP24, ZV_TAZU_JUMP24, FORM_JUMP24);
    setRange(m_info, ZV_TAZU_JUMP32, ZV_TAZU_JUMP32, FORM_JUMP32, ZV_TAZU_READ_WIDE);
    setRange(m_info, ZV_TAZU_TERM_REOFFSET8, ZV_TAZU_TERM_REOFFSET8, FORM_REOFFSET8);
    setRange(m_info, ZV_TAZU_TERM_REOFFSET16, ZV_TAZU_TERM_REOFFSET16, FORM_REOFFSET16);
    setRange(m_info, ZV_TAZU_TERM_REOFFSET32, ZV_TAZU_TERM_REOFFSET32, FORM_REOFFSET_SET);
    setRange(m_info, ZV_TAZU_JUMP_CHUNK, ZV_TAZU_JUMP_CHUNK, FORM_JUMP_CHUNK, ZV_TAZU_READ_CHUNKS);
    setRange(m_info, ZV_TAZU_CHUNK_HEADER, ZV_TAZU_CHUNK_HEADER, FORM_CHUNK_HEADER, ZV_TAZU_READ_CHUNKS);
    setRange(m_info, ZV_TAZU_JUMP_CHUNK32, ZV_TAZU_JUMP_CHUNK32, FORM_JUMP_CHUNK32, ZV_TAZU_READ_CHUNK32);
    setRange(m_info, ZV_TAZU_SPLIT, 0x1C, FORM_SPLIT);
    setRange(m_info, ZV_TAZU_SPLIT_PLANE, 0x22, FORM_SPLIT_PLANE);
    setRange(m_info, ZV_TAZU_SPLIT16, 0x25, FORM_SPLIT16);
    setRange(m_info, ZV_TAZU_BOUNDS8, 0x28, FORM_BOUNDS8);
    setRange(m_info, ZV_TAZU_BOUNDS24, 0x2B, FORM_BOUNDS24);
    // A short terminal's value is its distance from the first.
    setRange(m_info, ZV_TAZU_TERM_SHORT, 0x4F, FORM_TERM_SHORT);
    setRange(m_info, ZV_TAZU_TERM8, ZV_TAZU_TERM8, FORM_TERM8);
    setRange(m_info, ZV_TAZU_TERM16, ZV_TAZU_TERM16, FORM_TERM16);
    setRange(m_info, ZV_TAZU_TERM24, ZV_TAZU_TERM24, FORM_TERM24);
    setRange(m_info, ZV_TAZU_TERM32, ZV_TAZU_TERM32, FORM_TERM32, ZV_TAZU_READ_WIDE);
    // A property's index is the opcode's low two bits, its distance from each group's first.
    setRange(m_info, ZV_TAZU_PROPERTY8, 0x63, FORM_PROPERTY8);
    setRange(m_info, ZV_TAZU_PROPERTY16, 0x67, FORM_PROPERTY16);
    setRange(m_info, ZV_TAZU_PROPERTY32, 0x6B, FORM_PROPERTY32);
}

namespace
{
    /// The decoder takes every value as one of a form it decodes, of that form's length; a value that is no
    /// opcode needs no flag, as its form refuses it. Required flags lie among the read flags, the only ones
    /// rejectedFlags can name.
    constexpr bool everyOpcodeHasALength(const zvpTazuDecoder::OpcodeTable& t)
    {
        for (const zvpTazuDecoder::OpcodeInfo& info : t.m_info)
        {
            if (info.m_form >= NUM_FORMS || info.m_length != FORM_LENGTHS[info.m_form] ||
                info.m_length > MAX_LENGTH || (info.m_form == FORM_INVALID && info.m_requiredFlag != 0) ||
                (info.m_requiredFlag & ~ZV_TAZU_READ_ALL) != 0)
            {
                return false;
            }
        }
        return true;
    }
    static_assert(everyOpcodeHasALength(zvpTazuDecoder::OpcodeTable()));
} // namespace

constinit const zvpTazuDecoder::OpcodeTable zvpTazuDecoder::s_opcodes;
