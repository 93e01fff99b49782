/*
 * Backs the mesh system's vertex buffers with plain memory, refusing negative counts but accepting
 * zero.
 */
#include <Common/GeometryUtilities/Mesh/zvMeshSystem.h>

#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>

zvMeshVertexBuffer* zvMeshSystem::createVertexBuffer(const zvVertexFormat& format, int numVertices)
{
    return numVertices < 0 ? ZV_NULL : new zvMemoryMeshVertexBuffer(format, numVertices);
}
