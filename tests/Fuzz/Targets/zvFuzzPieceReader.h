#pragma once

// A stream over a copy of the fuzz input that hands out at most a few bytes
// per read and cannot peek, so a reader meets every record boundary split.

#include "../zvFuzzTarget.h"

#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>

#include <algorithm>

namespace zvFuzz
{
    class PieceReader : public zvStreamReader
    {
    public:
        PieceReader(const std::uint8_t* data, std::size_t size, int piece) : m_bytes(data, data + size), m_piece(piece)
        {
        }
        bool isOk() const override { return m_pos < m_bytes.size(); }
        int read(void* buf, int nbytes) override
        {
            const int n = std::max(0, std::min({nbytes, m_piece, int(m_bytes.size() - m_pos)}));
            std::copy_n(m_bytes.data() + m_pos, n, static_cast<std::uint8_t*>(buf));
            m_pos += std::size_t(n);
            return n;
        }

    private:
        zvFuzz::Bytes m_bytes;
        int m_piece;
        std::size_t m_pos = 0;
    };
    /// The rest of the input copied into exact, read through a memory reader
    /// with lookahead for an even mode and in pieces of 1 + mode / 2 bytes for an odd one.
    inline zvStreamReader* openPieces(Input& in, int mode, Bytes& exact)
    {
        std::size_t len = 0;
        const std::uint8_t* rest = in.rest(len);
        exact.assign(rest, rest + len);
        if (mode & 1)
        {
            return new PieceReader(exact.data(), exact.size(), 1 + (mode >> 1));
        }
        return new zvMemoryStreamReader(exact.data(), int(exact.size()), zvMemoryStreamReader::MEMORY_INPLACE);
    }
} // namespace zvFuzz
