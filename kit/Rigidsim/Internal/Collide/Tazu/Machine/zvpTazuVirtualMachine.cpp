#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuVirtualMachine.h>

#include <Common/Base/System/Error/zvError.h>

bool zvpTazuWalkGuard::begin(const zvpTazuCode* code, int readFlags)
{
    m_failed = true;
    m_stepsLeft = 0;
    const int size = code ? code->m_data.getSize() : 0;
    if (size <= 0)
    {
        ZV_ASSERT(0x264718F3, size > 0, "i >= 0 && i < m_size");
        return false;
    }
    m_data = code->m_data.begin();
    m_size = zvUint32(size);
    // A tree visits each instruction once per walk; range queries read a
    // subtree's first and last paths again, hence the slack.
    m_stepsLeft = 4 * zvInt64(size) + 64;
    m_depth = 0;
    m_rejectedFlags = zvpTazuDecoder::rejectedFlags(readFlags);
    m_failed = false;
    return true;
}

// Each report keeps its line in this file: the line is part of the report's text. The guard marks itself
// failed inline, before the report (see zvpTazuWalkGuard::fail).
void zvpTazuWalkGuard::reportDecode(zvpTazuDecoder::Status s, zvUint32 pos, zvUint8 opcode, zvUint32 size)
{
    if (s == zvpTazuDecoder::INVALID_OPCODE)
    {
        ZV_ERROR(ZV_TAZU_REPORT_INVALID_OPCODE,
                 "Invalid TAZU opcode " << int(opcode) << " at byte " << pos << " for this query");
    }
    else
    {
        ZV_ERROR(ZV_TAZU_REPORT_PAST_END,
                 "TAZU instruction at byte " << pos << " lies beyond the code's " << size << " bytes");
    }
}

// A walk that takes more steps than its budget allows: the code loops or shares children, so it is not a
// tree.
void zvpTazuWalkGuard::reportNotATree()
{
    ZV_ERROR(ZV_TAZU_REPORT_NOT_A_TREE,
             "TAZU walk reads more instructions than the code holds: the code is not a tree");
}

// Splits nested past the depth that bounds every walk's stack: a walk refuses the code rather than grow
// without bound.
void zvpTazuWalkGuard::reportTooDeep()
{
    ZV_ERROR(ZV_TAZU_REPORT_TOO_DEEP, "TAZU code nests deeper than " << int(ZV_TAZU_MAX_DEPTH) << " levels");
}

// Rescales whose sum passes the shift that the integer frame can hold: the frame would overflow its 32
// bits.
void zvpTazuWalkGuard::reportShift()
{
    ZV_ERROR(ZV_TAZU_REPORT_SHIFT, "TAZU rescale takes the shift above " << int(ZV_TAZU_MAX_SHIFT));
}

void zvpTazuVirtualMachine::reportDeprecatedFormat()
{
    ZV_ASSERT(0x6DCAD53C, false, "This TAZU code format has been deprecated. You need to rebuild your TAZU code.");
}
