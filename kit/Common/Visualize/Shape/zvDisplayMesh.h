#pragma once

// A mesh shown by its mesh body: the stream carries the body itself, saved
// as a binary tagfile, and the viewer builds the triangles.

#include <Common/Visualize/Shape/zvDisplayGeometry.h>

class zvMeshBody;

class zvDisplayMesh : public zvDisplayGeometry
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayMesh)

    /// Takes a reference on the body; the transform is the body's rotation and translation
    /// (scale and skew dropped).
    explicit zvDisplayMesh(zvMeshBody* mesh);
    ~zvDisplayMesh() override;

    /// Nothing: the viewer builds the triangles from the body.
    void buildGeometry() override {}
    void getWireframeGeometry(zvArrayBase<zvVector4f>&, zvMemoryAllocator&) override {}

    /// Appends a display mesh over object when its class (by virtual table) is a mesh body.
    static void buildFromMeshBody(const zvReferencedObject* object, zvArray<zvDisplayGeometry*>& geometries);

    /// Makes m_meshAsTagfile anew from the body; false (and empty) when the body's class is not registered.
    bool saveMeshBody() const;

    ZV_FORCE_INLINE zvMeshBody* getMeshBody() const { return m_mesh; }

    zvMeshBody* m_mesh;
    /// The body's saved form while the mesh is being sent.
    mutable zvArray<char> m_meshAsTagfile;
};
