#pragma once

// The lockable mesh-shape interface: a list of sections, each locked into a
// zvMeshSection record that borrows the section's indices, vertex buffer,
// material and bone map.

#include <Common/GeometryUtilities/Mesh/IndexedTransformSet/zvIndexedTransformSet.h>
#include <Common/GeometryUtilities/Mesh/zvMeshVertexBuffer.h>

class zvMeshMaterial;

/// What a section lock hands out; its pointers are borrowed.
struct zvMeshSection
{
    enum PrimitiveType
    {
        PRIMITIVE_TYPE_UNKNOWN = 0,
        PRIMITIVE_TYPE_POINT_LIST = 1,
        PRIMITIVE_TYPE_LINE_LIST = 2,
        PRIMITIVE_TYPE_TRIANGLE_LIST = 3,
        PRIMITIVE_TYPE_TRIANGLE_STRIP = 4
    };

    enum MeshSectionIndexType
    {
        /// Vertices are used in order.
        INDEX_TYPE_NONE = 0,
        INDEX_TYPE_UINT16 = 1,
        INDEX_TYPE_UINT32 = 2
    };

    zvUint8 m_primitiveType = PRIMITIVE_TYPE_UNKNOWN;
    zvInt32 m_numPrimitives = 0;
    /// Indices the primitives use.
    zvInt32 m_numIndices = 0;
    /// The section's first vertex in the vertex buffer.
    zvInt32 m_vertexStartIndex = 0;
    zvInt32 m_transformIndex = 0;
    zvUint8 m_indexType = INDEX_TYPE_NONE;
    /// First index, 16- or 32-bit per m_indexType; null unless indices were asked for.
    const void* m_indices = ZV_NULL;
    /// Null unless the vertex buffer was asked for; no reference is held.
    zvMeshVertexBuffer* m_vertexBuffer = ZV_NULL;
    /// May be replaced by the caller before unlocking.
    zvMeshMaterial* m_material = ZV_NULL;
    const zvMeshBoneIndexMapping* m_boneMatrixMap = ZV_NULL;
    /// Identifies the section at unlock.
    zvInt32 m_sectionIndex = -1;
};

/// Describes a section to be built; the pointers are not owned.
struct zvMeshSectionCinfo
{
    zvMeshSectionCinfo() {}
    explicit zvMeshSectionCinfo(zvFinishFlag f) : m_boneMatrixMap(f) {}

    zvMeshVertexBuffer* m_vertexBuffer = ZV_NULL;
    zvMeshMaterial* m_material = ZV_NULL;
    zvMeshBoneIndexMapping m_boneMatrixMap;
    zvUint8 m_primitiveType = zvMeshSection::PRIMITIVE_TYPE_UNKNOWN;
    zvInt32 m_numPrimitives = 0;
    zvUint8 m_indexType = zvMeshSection::INDEX_TYPE_NONE;
    const void* m_indices = ZV_NULL;
    zvInt32 m_vertexStartIndex = 0;
    zvInt32 m_transformIndex = 0;
};

class zvMeshShape : public zvReferencedObject
{
public:
    enum AccessFlags
    {
        ACCESS_INDICES = 1,
        ACCESS_VERTEX_BUFFER = 2
    };

    zvMeshShape() {}
    explicit zvMeshShape(zvFinishFlag) {}

    virtual int getNumSections() const = 0;
    /// Fills sectionOut: the indices only with ACCESS_INDICES, the vertex buffer only with ACCESS_VERTEX_BUFFER.
    virtual void lockSection(int sectionIndex, int accessFlags, zvMeshSection& sectionOut) const = 0;
    /// Ends the lock of the section that section.m_sectionIndex names.
    virtual void unlockSection(const zvMeshSection& section) = 0;
    virtual const char* getName() const { return ZV_NULL; }
    /// Stores an owned copy where the shape keeps a name.
    virtual void setName(const char* /*name*/) {}
};
