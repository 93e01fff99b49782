#pragma once

// A view of vertices held as float triples in caller storage, each one
// m_striding bytes after the previous.

#include <Common/Base/Types/zvBaseTypes.h>

struct zvStridedVertices
{
    ZV_FORCE_INLINE zvStridedVertices() : m_vertices(ZV_NULL), m_numVertices(0), m_striding(0) {}
    ZV_FORCE_INLINE zvStridedVertices(const zvFloat32* vertices, int numVertices, int striding)
        : m_vertices(vertices), m_numVertices(numVertices), m_striding(striding)
    {
    }

    /// x, y, z of the first vertex.
    const zvFloat32* m_vertices;
    int m_numVertices;
    /// Bytes from one vertex to the next; a multiple of 4.
    int m_striding;
};
static_assert(sizeof(zvStridedVertices) == 16, "zvStridedVertices layout (64-bit)");
