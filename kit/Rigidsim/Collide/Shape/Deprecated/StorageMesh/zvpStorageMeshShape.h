#pragma once

// The mesh shape that owns copies of the data its subparts point at, one
// storage object per subpart, so that it can be stored and loaded without
// user buffers. Queries are those of zvpMeshShape.

#include <Rigidsim/Collide/Shape/Deprecated/Mesh/zvpMeshShape.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvpStorageMeshShape : public zvpMeshShape
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpStorageMeshShape);

    class SubpartStorage : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(SubpartStorage);

        SubpartStorage() = default;
        /// Loading in place: sets the table only.
        explicit SubpartStorage(zvFinishFlag) {}

        /// Packed x, y, z per vertex.
        zvArray<zvReal> m_vertices;
        zvArray<zvUint16> m_indices16;
        zvArray<zvUint32> m_indices32;
        zvArray<zvUint8> m_materialIndices;
        /// One filter word per material (a zvpMeshMaterial each).
        zvArray<zvUint32> m_materials;
        zvArray<zvUint16> m_materialIndices16;
    };

    zvpStorageMeshShape(zvReal radius = 0.05f, int numBitsForSubpartIndex = 12);
    /// A storage copy of any mesh shape: same keys, equal children.
    explicit zvpStorageMeshShape(const zvpMeshShape& source);
    /// Loading in place: sets the tables only.
    explicit zvpStorageMeshShape(zvFinishFlag f) : zvpMeshShape(f) {}
    ~zvpStorageMeshShape() override;

    /// Copies the caller's data into a new storage object.
    void addSubpart(const Subpart& part) override;

    /// The mesh fix-ups of a shape loaded in place, then every subpart pointed
    /// at its storage again. Stored counts and indices are checked against
    /// the storage arrays; a shape failing the check reports and answers as empty.
    /// Returns whether the check passed.
    bool finishLoadedData();

    zvArray<SubpartStorage*> m_storage;

private:
    bool validateLoadedSubpart(int i) const;
    void releaseStorage();
};
static_assert(sizeof(zvpStorageMeshShape) == 128, "zvpStorageMeshShape layout (64-bit)");
