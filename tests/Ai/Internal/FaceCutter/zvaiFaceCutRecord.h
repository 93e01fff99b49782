#pragma once

// The pieces of a face-cut record as plain lists, read from its bytes.

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>

#include <cstring>
#include <vector>

namespace zvaiTest
{
    struct Piece
    {
        int m_faceData;
        std::vector<int> m_vertices;
        std::vector<int> m_connections;
        std::vector<int> m_bytes;
        int m_firstEdge;
    };

    inline std::vector<Piece> readPieces(const zvaiFaceCutResults& r)
    {
        std::vector<Piece> pieces;
        int offset = 0;
        int edge = 0;
        for (int f = 0; f < r.m_numFaces; ++f)
        {
            Piece p;
            zvInt32 header[2];
            std::memcpy(header, r.m_data + offset, 8);
            const int n = header[0];
            p.m_faceData = header[1];
            p.m_vertices.resize(size_t(n));
            p.m_connections.resize(size_t(n));
            std::memcpy(p.m_vertices.data(), r.m_data + offset + 8, 4 * size_t(n));
            std::memcpy(p.m_connections.data(), r.m_data + offset + 8 + 4 * n, 4 * size_t(n));
            for (int k = 0; k < n; ++k)
            {
                p.m_bytes.push_back(r.m_data[offset + 8 + 8 * n + k]);
            }
            p.m_firstEdge = edge;
            edge += n;
            offset += zvaiFaceCutResults::getPieceSize(n);
            pieces.push_back(p);
        }
        return pieces;
    }
} // namespace zvaiTest
