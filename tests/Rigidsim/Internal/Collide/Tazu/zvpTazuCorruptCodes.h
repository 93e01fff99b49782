#pragma once

// Damaged codes, as a file could deliver them. Each one must be refused by
// the validator and must end every machine's walk with a report.

#include "zvpTazuTestCodes.h"

#include <string>

namespace zvTazuTest
{
    struct CorruptCode
    {
        std::string m_name;
        std::vector<zvUint8> m_bytes;
        bool m_pad;
        /// Damage only a reader of frames sees (the find-all walk reads none).
        bool m_frameOnly = false;
        /// Nesting only a walker that recurses into low children sees (the plane walk recurses into high ones).
        bool m_lowNesting = false;
    };

    inline std::vector<CorruptCode> corruptCodes()
    {
        std::vector<CorruptCode> c;
        c.push_back({"padding byte as opcode", {0x10, 0xFF, 0x00, 0x01, 0x31, 0xCD}, true});
        c.push_back({"invalid opcode 0x0E", {0x0E}, true});
        c.push_back({"invalid opcode 0x2C", {0x10, 0xFF, 0x00, 0x01, 0x2C, 0x31}, true});
        c.push_back({"terminal operand beyond the data", {0x53, 0x00, 0x00}, false});
        c.push_back({"split operands beyond the data", {0x23, 0xFF, 0x00, 0x00}, false});
        c.push_back({"jump beyond the data", {0x06, 0xFF, 0xF0, 0x35}, true});
        c.push_back({"32-bit jump overflowing", {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x35}, true});
        c.push_back({"high child beyond the data", {0x10, 0xFF, 0x00, 0xF0, 0x31, 0x32}, true});
        c.push_back({"cumulative shift 20", {0x04, 0, 0, 0, 0x04, 0, 0, 0, 0x04, 0, 0, 0, 0x04, 0, 0, 0, 0x04, 0, 0, 0, 0x35}, true, true});
        c.push_back({"chunk jump to a missing chunk", {0x0D, 0, 0, 0, 0, 0x0C, 0x00, 0x05}, true});
        c.push_back({"32-bit chunk jump beyond the data", {0x70, 0x00, 0x10, 0x00, 0x00}, true});
        c.push_back({"chunk jump to itself", {0x0C, 0x00, 0x00}, true});

        // 40 splits whose two children coincide: 2^40 paths through 160 bytes.
        std::vector<zvUint8> dag;
        for (int i = 0; i < 40; ++i)
        {
            append(dag, {0x10, 0xFF, 0x00, 0x00});
        }
        append(dag, {0x35});
        c.push_back({"shared children", dag, true});

        // Low children nested 1100 deep, every high child the shared return at the end.
        const int n = 1100;
        std::vector<zvUint8> deep;
        for (int i = 0; i < n; ++i)
        {
            const int r = 7 * (n - 1 - i) + 1;
            append(deep, {0x23, 0xFF, 0x00, 0x00, 0x00, (r >> 8) & 0xFF, r & 0xFF});
        }
        append(deep, {0x35, 0x00});
        c.push_back({"nesting beyond the depth limit", deep, true, false, true});
        return c;
    }
}
