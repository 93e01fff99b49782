#pragma once

// A body kept in memory: a shape held by reference, its placement, one vertex
// buffer per section (clones of the shape's, shared where the shape shares
// them) and an optional indexed transform set.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/GeometryUtilities/Mesh/zvMeshBody.h>

class zvMemoryMeshBody : public zvMeshBody
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvMemoryMeshBody)

    /// Without a transform-set description the body has no indexed transforms.
    zvMemoryMeshBody(zvMeshShape* shape, const zvMatrix4f& transform,
                     const zvIndexedTransformSetCinfo* transformSetInfo);
    ~zvMemoryMeshBody() override;
    /// Over loaded bytes: the loader keeps every member.
    explicit zvMemoryMeshBody(zvFinishFlag f) : zvMeshBody(f) {}
    const zvClass* getReflectedClass() const override;
    zvMemoryMeshBody(const zvMemoryMeshBody&) = delete;
    zvMemoryMeshBody& operator=(const zvMemoryMeshBody&) = delete;

    const zvMeshShape* getMeshShape() const override { return m_shape; }
    void getTransform(zvMatrix4f& transform) const override { transform = m_transform; }
    void setTransform(const zvMatrix4f& transform) override { m_transform = transform; }
    zvMeshVertexBuffer* getVertexBuffer(int sectionIndex) override { return m_vertexBuffers[sectionIndex]; }
    int getNumIndexedTransforms() const override;
    // Reported ("m_transformSet") and without effect when the body has no transform set.
    void setIndexedTransforms(int startIndex, const zvMatrix4f* matrices, int numMatrices) override;
    void getIndexedTransforms(int startIndex, zvMatrix4f* matrices, int numMatrices) const override;
    void getIndexedInverseTransforms(int startIndex, zvMatrix4f* matrices, int numMatrices) const override;
    const zvInt16* getIndexedTransformsOrder() const override;
    const zvStringPtr* getIndexedTransformsNames() const override;
    const zvMeshBoneIndexMapping* getIndexMappings() const override;
    int getNumIndexMappings() const override;
    const char* getName() const override { return m_name; }
    void setName(const char* name) override { m_name = name; }

    zvMatrix4f m_transform;
    zvIndexedTransformSet* m_transformSet = ZV_NULL;
    zvMeshShape* m_shape = ZV_NULL;
    zvArray<zvMeshVertexBuffer*> m_vertexBuffers;
    zvStringPtr m_name;

private:
    bool checkTransformSet(zvUint32 id) const;
};
