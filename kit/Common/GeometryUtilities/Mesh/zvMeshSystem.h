#pragma once

// Creates the vertex buffers that whole-buffer utilities hand back.

#include <Common/GeometryUtilities/Mesh/zvMeshVertexBuffer.h>

class zvMeshSystem : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvMeshSystem)

    /// A new memory vertex buffer with one reference for the caller, or null for a negative count.
    virtual zvMeshVertexBuffer* createVertexBuffer(const zvVertexFormat& format, int numVertices);
};
