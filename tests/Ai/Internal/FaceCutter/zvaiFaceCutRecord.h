/*
 * Unpacks the byte buffer of a cut result into one struct per piece and checks that edges shared
 * between pieces agree. readPieces walks the buffer front to back, adding up edge counts as it
 * goes. The total it stores in each piece is what lets expectTwinPaired turn a record-wide edge
 * number back into a piece and a local edge.
 */
#pragma once

// The pieces of a face-cut record as plain lists, read from its bytes.

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>

#include <gtest/gtest.h>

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
            // With n = 4 the vertices start 8 bytes into the piece, the connections at 24 and the
            // edge bytes at 40. memcpy reads the ints whatever the alignment of the buffer.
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

    /// The twin of INTERNAL edge k of piece p runs the other way between the same two vertices and
    /// names the edge back.
    inline void expectTwinPaired(const std::vector<Piece>& pieces, const Piece& p, size_t k)
    {
        const size_t n = p.m_vertices.size();
        const int twin = p.m_connections[k];
        bool found = false;
        for (const Piece& q : pieces)
        {
            // Pieces of 4 and 3 edges have first edges 0 and 4, so twin 5 gives j = 5 in the
            // first, out of range, and j = 1 in the second.
            const int j = twin - q.m_firstEdge;
            if (j >= 0 && j < int(q.m_vertices.size()))
            {
                found = true;
                EXPECT_EQ(q.m_vertices[size_t(j)], p.m_vertices[(k + 1) % n]);
                EXPECT_EQ(q.m_vertices[(size_t(j) + 1) % q.m_vertices.size()], p.m_vertices[k]);
                EXPECT_EQ(q.m_bytes[size_t(j)] & 3, zvaiFaceCutResults::INTERNAL);
                EXPECT_EQ(q.m_connections[size_t(j)], p.m_firstEdge + int(k));
            }
        }
        EXPECT_TRUE(found) << "twin " << twin;
    }
} // namespace zvaiTest
