#pragma once

// The extended mesh shape that owns copies of everything its subparts point
// at, so that it can be stored and loaded in place without user buffers.
// Queries are those of zvpExtendedMeshShape.

#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpNamedMeshMaterial.h>
#include <Common/Base/Math/Types/zvHalf.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvpStorageExtendedMeshShape : public zvpExtendedMeshShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpStorageExtendedMeshShape(zvFinishFlag f) : zvpExtendedMeshShape(f) {}
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpStorageExtendedMeshShape);

    struct Material : public zvpMeshMaterial
    {
        /// The class record a mesh's m_materialClass is compared with.
        static const zvClass& staticClass();

        zvHalf m_restitution;
        zvHalf m_friction;
        zvUint32 m_userData;
    };
    static_assert(sizeof(Material) == 12, "zvpStorageExtendedMeshShape::Material: 12-byte striding");

    class MeshSubpartStorage : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(MeshSubpartStorage);

        MeshSubpartStorage() = default;
        /// Loading in place: sets the table only.
        explicit MeshSubpartStorage(zvFinishFlag) {}

        zvArray<zvVector4f> m_vertices;
        zvArray<zvUint8> m_indices8;
        zvArray<zvUint16> m_indices16;
        zvArray<zvUint32> m_indices32;
        zvArray<zvUint8> m_materialIndices;
        zvArray<Material> m_materials;
        zvArray<zvpNamedMeshMaterial> m_namedMaterials;
        zvArray<zvUint16> m_materialIndices16;
    };

    class ShapeSubpartStorage : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(ShapeSubpartStorage);

        ShapeSubpartStorage() = default;
        /// Loading in place: sets the table only.
        explicit ShapeSubpartStorage(zvFinishFlag) {}

        zvArray<zvUint8> m_materialIndices;
        zvArray<Material> m_materials;
        zvArray<zvUint16> m_materialIndices16;
    };

    zvpStorageExtendedMeshShape(zvReal triangleRadius = 0.05f, int numBitsForSubpartIndex = 12);
    /// A storage copy of any extended mesh shape: same keys, equal children.
    explicit zvpStorageExtendedMeshShape(const zvpExtendedMeshShape& source);
    ~zvpStorageExtendedMeshShape() override;

    void addTrianglesSubpart(const TrianglesSubpart& part) override;
    int addShapesSubpart(const ShapesSubpart& part) override;

    /// The extended mesh fix-ups of a shape loaded in place, then every
    /// subpart pointed at its loaded storage again.
    void finishLoadedData();
    /// The stored counts against the storage arrays, before the subparts are
    /// re-pointed; a failing shape answers as empty after the report.
    bool validateLoadedData();

    zvArray<MeshSubpartStorage*> m_meshstorage;
    zvArray<ShapeSubpartStorage*> m_shapestorage;

private:
    /// Material indices and records of one subpart into storage; returns
    /// whether the subpart keeps materials.
    bool copyMaterials(const Subpart& source, int numChildren, zvArray<zvUint8>& indices8, zvArray<zvUint16>& indices16,
                       zvArray<Material>& materials, zvArray<zvpNamedMeshMaterial>* namedMaterials, int warningId,
                       Subpart& target);
};
