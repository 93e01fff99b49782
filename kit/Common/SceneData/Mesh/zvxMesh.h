#pragma once

// A scene mesh: sections pairing a vertex buffer with index buffers, a
// material and per-vertex user channels, which it turns into a triangle soup.

#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/GeometryUtilities/Mesh/IndexedTransformSet/zvIndexedTransformSet.h>
#include <Common/SceneData/Attributes/zvxAttributeGroup.h>
#include <Common/SceneData/Mesh/zvxIndexBuffer.h>
#include <Common/SceneData/Mesh/zvxVertexBuffer.h>

class zvxMaterial;
class zvxVertexAnimation;

class zvxMeshSection : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvxMeshSection)

    zvxMeshSection() {}
    explicit zvxMeshSection(zvFinishFlag) {}
    /// Shares the other's buffers, material and channels and copies its bone map; no animations or hints.
    zvxMeshSection(const zvxMeshSection& other);
    zvxMeshSection& operator=(const zvxMeshSection&) = delete;
    ~zvxMeshSection() override;

    int getNumTriangles() const;
    /// Triangle t of the section from the index buffer holding it; outputs untouched past the last.
    void getTriangleIndices(int t, zvUint32& a, zvUint32& b, zvUint32& c) const;
    /// The position of every vertex (a 3- or 4-float position element; anything else appends nothing).
    void appendPositions(zvArray<zvVector4f>& positions) const;
    /// Positions and triangles with that material index; strips keep one winding. A section whose
    /// indices pass its vertex count, whose buffer cannot hold its vertices or whose positions
    /// cannot be read adds nothing.
    void addToGeometry(zvGeometry& geometry, int materialIndex) const;
    /// Every index of every list or strip buffer addresses a vertex of the buffer.
    bool indicesFitVertices() const;

    zvxVertexBuffer* m_vertexBuffer = ZV_NULL;
    zvArray<zvxIndexBuffer*> m_indexBuffers;
    zvxMaterial* m_material = ZV_NULL;
    zvArray<zvReferencedObject*> m_userChannels;
    zvArray<zvxVertexAnimation*> m_vertexAnimations;
    zvArray<zvFloat32> m_linearKeyFrameHints;
    zvArray<zvMeshBoneIndexMapping> m_boneMatrixMap;
};

class zvxMesh : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvxMesh)

    /// Names one user channel of every section and the class of its objects.
    class UserChannelInfo : public zvxAttributeHolder
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(UserChannelInfo)
        UserChannelInfo() {}
        explicit UserChannelInfo(zvFinishFlag f) : zvxAttributeHolder(f) {}
        ~UserChannelInfo() override;

        zvStringPtr m_name;
        zvStringPtr m_className;
    };

    zvxMesh() {}
    explicit zvxMesh(zvFinishFlag) {}
    zvxMesh(const zvxMesh&) = delete;
    zvxMesh& operator=(const zvxMesh&) = delete;
    ~zvxMesh() override;

    void appendPositions(zvArray<zvVector4f>& positions) const;
    /// Every section as triangles; with an array, a section's material index is its material's place
    /// there (appended when new, no reference taken), else -1.
    void addToGeometry(zvGeometry& geometry, zvArray<zvxMaterial*>* materials = ZV_NULL) const;
    /// Removes user channel k from the mesh and every section, moving the last one into its place.
    void deleteUserChannel(int k);

    zvArray<zvxMeshSection*> m_sections;
    zvArray<UserChannelInfo*> m_userChannelInfos;
};
