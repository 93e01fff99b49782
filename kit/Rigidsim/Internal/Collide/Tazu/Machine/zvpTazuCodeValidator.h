#pragma once

// Checks a Tazu code that comes from outside (a file, a stream) before any
// machine walks it. The walks guard themselves too, but a refused code is
// better than queries that end early with reports.

#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuCommands.h>

class zvpTazuCode;

class zvpTazuCodeValidator
{
public:
    enum Report : zvUint32
    {
        REPORT_EMPTY = 0x5E1A7C10,
        REPORT_BEYOND_DATA = 0x5E1A7C11,
        REPORT_INVALID_OPCODE = 0x5E1A7C12,
        REPORT_SHIFT = 0x5E1A7C13,
        REPORT_MISSING_CHUNK = 0x5E1A7C14,
        REPORT_TOO_DEEP = 0x5E1A7C15,
        REPORT_NOT_A_TREE = 0x5E1A7C16,
        REPORT_BAD_INFO = 0x5E1A7C17
    };

    /// ZV_SUCCESS when every path of code decodes inside m_data with the
    /// opcodes of readFlags (each instruction followed by at least three
    /// bytes, the padding a reader may fetch), every jump and child lies in
    /// the data, chunk jumps name existing chunks, the cumulative shift stays
    /// at most 16, splits nest at most maxDepth deep, no instruction is
    /// reached twice, and the offset and scale are finite with scale > 0.
    /// Otherwise reports the first fault found and answers ZV_FAILURE.
    static zvResult validate(const zvpTazuCode& code, int readFlags = ZV_TAZU_READ_ALL,
                             int maxDepth = ZV_TAZU_MAX_DEPTH);
};
