// Memory-tracker layouts of the collide library's shape families, one scope
// per family. Rows are in link
// order; plain types are TYPE_BASIC, classes list their pointer-bearing
// members only. Sizes, alignments and offsets come from the compiler.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/StorageExtendedMesh/zvpStorageExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/Mesh/zvpFastMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/Mesh/zvpMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/StorageMesh/zvpStorageMeshShape.h>
#include <Rigidsim/Collide/Shape/HeightField/CompressedSampledHeightField/zvpCompressedSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/StorageSampledHeightField/zvpStorageSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldBvTreeShape.h>
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldCollection.h>
#include <Rigidsim/Collide/Shape/HeightField/zvpHeightFieldShape.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // These aliases only shorten the tables. The ZV_TRACKED entries below name the owning class
    // through them where one exists, but spell the member's type in full, and the rows give class
    // names as separate strings, so renaming an alias changes no registered class name.
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;
    typedef zvpSimpleMeshShape Simple;
    typedef zvpMeshShape Mesh;
    typedef zvpStorageMeshShape StorageMesh;
    typedef zvpExtendedMeshShape Extended;
    typedef zvpStorageExtendedMeshShape StorageExtended;
    typedef zvpCompressedMeshShape Compressed;
    typedef zvpSampledHeightFieldShape Sampled;

    // One string per family, passed to every row of that family. A class added to a family must
    // reuse its array: the fast and storage meshes, for example, are registered under s_meshScope
    // with zvpMeshShape.
    const char s_simpleMeshScope[] = "zvpCollidezvpSimpleMeshShape";
    const char s_meshScope[] = "zvpCollidezvpMeshShape";
    const char s_extendedMeshScope[] = "zvpCollidezvpExtendedMeshShape";
    const char s_convexPieceScope[] = "zvpCollidezvpConvexPieceMeshShape";
    const char s_compressedScope[] = "zvpCollidezvpCompressedMeshShape";
    const char s_heightFieldScope[] = "zvpCollidezvpHeightField";

    // Each member list ends with END_OF_MEMBERS, so new entries go before it. A member's type may
    // contain a comma, as zvArray<T, Allocator> does, which the preprocessor splits into further
    // macro arguments; ZV_TRACKED is therefore used with differing argument counts. The Triangle
    // elements hold no tracked pointers and get only a basic row.
    constexpr Member s_simpleMeshMembers[] = {
        ZV_TRACKED(Simple, m_vertices, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(Simple, m_triangles, zvArray<zvpSimpleMeshShape::Triangle, zvContainerHeapAllocator>),
        ZV_TRACKED(Simple, m_materialIndices, zvArray<zvUint8, zvContainerHeapAllocator>), zvReflect::END_OF_MEMBERS};

    // The Subpart elements contain pointers themselves, so they need the list below and a class
    // row of their own; an entry for the array alone would not describe what its elements point
    // to.
    constexpr Member s_meshMembers[] = {
        ZV_TRACKED(Mesh, m_subparts, zvArray<zvpMeshShape::Subpart, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh, m_weldingInfo, zvArray<zvUint16, zvContainerHeapAllocator>), zvReflect::END_OF_MEMBERS};
    // Pointers held by each element of m_subparts. The index and material-index bases are untyped,
    // while the vertex and material bases carry a type.
    constexpr Member s_meshSubpartMembers[] = {
        ZV_TRACKED(Mesh::Subpart, m_vertexBase, zvFloat32*), ZV_TRACKED(Mesh::Subpart, m_indexBase, void*),
        ZV_TRACKED(Mesh::Subpart, m_materialIndexBase, void*),
        ZV_TRACKED(Mesh::Subpart, m_materialBase, zvpMeshMaterial*), zvReflect::END_OF_MEMBERS};
    // Lists just what this class adds. The subparts and welding info belong to zvpMeshShape, which
    // its row names as parent, so repeating them here would describe them twice.
    constexpr Member s_storageMeshMembers[] = {
        ZV_TRACKED(StorageMesh, m_storage, zvArray<zvpStorageMeshShape::SubpartStorage*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Describes the objects that m_storage points to. The array holds pointers, not the objects
    // themselves, and the row for this type names zvReferencedObject as parent. Indices have a
    // 16-bit and a 32-bit array, and material indices an 8-bit and a 16-bit one.
    constexpr Member s_meshStorageMembers[] = {
        ZV_TRACKED(StorageMesh::SubpartStorage, m_vertices, zvArray<zvReal, zvContainerHeapAllocator>),
        ZV_TRACKED(StorageMesh::SubpartStorage, m_indices16, zvArray<zvUint16, zvContainerHeapAllocator>),
        ZV_TRACKED(StorageMesh::SubpartStorage, m_indices32, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(StorageMesh::SubpartStorage, m_materialIndices, zvArray<zvUint8, zvContainerHeapAllocator>),
        ZV_TRACKED(StorageMesh::SubpartStorage, m_materials, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(StorageMesh::SubpartStorage, m_materialIndices16, zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // The embedded subpart is held by value, so its entry has the class type and no pointer; the
    // pointers inside it are described by the TrianglesSubpart row. The two subpart arrays
    // likewise rely on the rows of their element types.
    constexpr Member s_extendedMembers[] = {
        ZV_TRACKED(Extended, m_embeddedTrianglesSubpart, zvpExtendedMeshShape::TrianglesSubpart),
        ZV_TRACKED(Extended, m_materialClass, zvClass*),
        ZV_TRACKED(Extended, m_trianglesSubparts,
                   zvArray<zvpExtendedMeshShape::TrianglesSubpart, zvContainerHeapAllocator>),
        ZV_TRACKED(Extended, m_shapesSubparts, zvArray<zvpExtendedMeshShape::ShapesSubpart, zvContainerHeapAllocator>),
        ZV_TRACKED(Extended, m_weldingInfo, zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Shared by both kinds of subpart. Their rows name zvpExtendedMeshShape::Subpart as parent, so
    // the two lists below leave out these material pointers.
    constexpr Member s_subpartMembers[] = {ZV_TRACKED(Extended::Subpart, m_materialIndexBase, void*),
                                           ZV_TRACKED(Extended::Subpart, m_materialBase, void*),
                                           zvReflect::END_OF_MEMBERS};
    // Used both for the embedded subpart and for the elements of m_trianglesSubparts, since the
    // two have the same type.
    constexpr Member s_trianglesSubpartMembers[] = {ZV_TRACKED(Extended::TrianglesSubpart, m_vertexBase, zvFloat32*),
                                                    ZV_TRACKED(Extended::TrianglesSubpart, m_indexBase, void*),
                                                    zvReflect::END_OF_MEMBERS};
    // The array's elements are pointers to convex shapes, so the element type in the entry must
    // keep its asterisk.
    constexpr Member s_shapesSubpartMembers[] = {
        ZV_TRACKED(Extended::ShapesSubpart, m_childShapes, zvArray<const zvpConvexShape*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Mesh and shape storage are separate arrays of pointers, each leading to its own storage
    // class with its own list below. Everything else the shape holds is described through the
    // parent, zvpExtendedMeshShape.
    constexpr Member s_storageExtendedMembers[] = {
        ZV_TRACKED(StorageExtended, m_meshstorage,
                   zvArray<zvpStorageExtendedMeshShape::MeshSubpartStorage*, zvContainerHeapAllocator>),
        ZV_TRACKED(StorageExtended, m_shapestorage,
                   zvArray<zvpStorageExtendedMeshShape::ShapeSubpartStorage*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Indices have an array for each width, 8, 16 and 32 bits, and all three are listed because
    // each is a separate zvArray member. Material has only a basic row, so a pointer added to that
    // struct would also require a class row with a member list.
    constexpr Member s_meshSubpartStorageMembers[] = {
        ZV_TRACKED(StorageExtended::MeshSubpartStorage, m_vertices, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(StorageExtended::MeshSubpartStorage, m_indices8, zvArray<zvUint8, zvContainerHeapAllocator>),
        ZV_TRACKED(StorageExtended::MeshSubpartStorage, m_indices16, zvArray<zvUint16, zvContainerHeapAllocator>),
        ZV_TRACKED(StorageExtended::MeshSubpartStorage, m_indices32, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(StorageExtended::MeshSubpartStorage, m_materialIndices, zvArray<zvUint8, zvContainerHeapAllocator>),
        ZV_TRACKED(StorageExtended::MeshSubpartStorage, m_materials,
                   zvArray<zvpStorageExtendedMeshShape::Material, zvContainerHeapAllocator>),
        ZV_TRACKED(StorageExtended::MeshSubpartStorage, m_namedMaterials,
                   zvArray<zvpNamedMeshMaterial, zvContainerHeapAllocator>),
        ZV_TRACKED(StorageExtended::MeshSubpartStorage, m_materialIndices16,
                   zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Only material data appears here. The child shapes themselves are listed under ShapesSubpart,
    // not in this storage object.
    constexpr Member s_shapeSubpartStorageMembers[] = {
        ZV_TRACKED(StorageExtended::ShapeSubpartStorage, m_materialIndices, zvArray<zvUint8, zvContainerHeapAllocator>),
        ZV_TRACKED(StorageExtended::ShapeSubpartStorage, m_materials,
                   zvArray<zvpStorageExtendedMeshShape::Material, zvContainerHeapAllocator>),
        ZV_TRACKED(StorageExtended::ShapeSubpartStorage, m_materialIndices16,
                   zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // Both members are plain pointers and not arrays, so their entries show the pointed-to type
    // directly. The nested Stats type carries no tracked members and is registered as a basic row.
    constexpr Member s_convexPieceMeshMembers[] = {
        ZV_TRACKED(zvpConvexPieceMeshShape, m_convexPieceStream, zvpConvexPieceStreamData*),
        ZV_TRACKED(zvpConvexPieceMeshShape, m_displayMesh, zvpShapeCollection*), zvReflect::END_OF_MEMBERS};

    // Materials have three arrays, one per index width, and each needs its entry. Of the nested
    // element types, Chunk and ConvexPiece own further arrays and have lists below, while
    // BigTriangle is registered as a basic row. m_meshMaterials is the one raw pointer among the
    // arrays.
    constexpr Member s_compressedMembers[] = {
        ZV_TRACKED(Compressed, m_materials, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(Compressed, m_materials16, zvArray<zvUint16, zvContainerHeapAllocator>),
        ZV_TRACKED(Compressed, m_materials8, zvArray<zvUint8, zvContainerHeapAllocator>),
        ZV_TRACKED(Compressed, m_transforms, zvArray<zvQsTransformf, zvContainerHeapAllocator>),
        ZV_TRACKED(Compressed, m_bigVertices, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(Compressed, m_bigTriangles, zvArray<zvpCompressedMeshShape::BigTriangle, zvContainerHeapAllocator>),
        ZV_TRACKED(Compressed, m_chunks, zvArray<zvpCompressedMeshShape::Chunk, zvContainerHeapAllocator>),
        ZV_TRACKED(Compressed, m_convexPieces, zvArray<zvpCompressedMeshShape::ConvexPiece, zvContainerHeapAllocator>),
        ZV_TRACKED(Compressed, m_meshMaterials, zvpMeshMaterial*),
        ZV_TRACKED(Compressed, m_namedMaterials, zvArray<zvpNamedMeshMaterial, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Reached through the elements of m_chunks: each chunk has four 16-bit arrays of its own, so a
    // mesh with 10 chunks has 40 such array members besides those of the shape.
    constexpr Member s_chunkMembers[] = {
        ZV_TRACKED(Compressed::Chunk, m_vertices, zvArray<zvUint16, zvContainerHeapAllocator>),
        ZV_TRACKED(Compressed::Chunk, m_indices, zvArray<zvUint16, zvContainerHeapAllocator>),
        ZV_TRACKED(Compressed::Chunk, m_stripLengths, zvArray<zvUint16, zvContainerHeapAllocator>),
        ZV_TRACKED(Compressed::Chunk, m_weldingInfo, zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The vertices are the one pointer-bearing member listed for a piece; its other members, if
    // plain, do not belong here.
    constexpr Member s_convexPieceMembers[] = {
        ZV_TRACKED(Compressed::ConvexPiece, m_vertices, zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // The coarse tree is not repeated, because the row names zvpSampledHeightFieldShape as parent
    // and that class lists it.
    constexpr Member s_compressedHeightFieldMembers[] = {
        ZV_TRACKED(zvpCompressedSampledHeightFieldShape, m_storage, zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The first of two levels: the shape holds an array of CoarseMinMaxLevel, and each level holds
    // a further array. Both this list and the next are needed to describe the whole tree.
    constexpr Member s_sampledMembers[] = {
        ZV_TRACKED(Sampled, m_coarseTreeData,
                   zvArray<zvpSampledHeightFieldShape::CoarseMinMaxLevel, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The second level, one array of vectors per coarse level; a tree with 3 levels has 3 of these
    // arrays.
    constexpr Member s_coarseLevelMembers[] = {
        ZV_TRACKED(Sampled::CoarseMinMaxLevel, m_minMaxData, zvArray<zvVector4f, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Adds the height storage to what the parent, zvpSampledHeightFieldShape, already lists.
    constexpr Member s_storageSampledMembers[] = {
        ZV_TRACKED(zvpStorageSampledHeightFieldShape, m_storage, zvArray<zvReal, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The container is embedded by value, so the entry names the class itself and not a pointer to
    // it.
    constexpr Member s_triSampledBvTreeMembers[] = {
        ZV_TRACKED(zvpTriSampledHeightFieldBvTreeShape, m_childContainer, zvpSingleShapeContainer),
        zvReflect::END_OF_MEMBERS};
    // The height field is a separate object reached by pointer, unlike the welding info, whose
    // array header lies inside the collection.
    constexpr Member s_triSampledCollectionMembers[] = {
        ZV_TRACKED(zvpTriSampledHeightFieldCollection, m_heightfield, zvpSampledHeightFieldShape*),
        ZV_TRACKED(zvpTriSampledHeightFieldCollection, m_weldingInfo, zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // Each row ties a name, a scope and a type together. Names and parent names are typed by hand,
    // so the compiler does not notice if a class is renamed and its string is not. Classes without
    // tracked members of their own, such as zvpPlaneShape, use the form without a member list. A
    // null parent marks a struct with no listed base. The last argument is true for the shapes and
    // the zvReferencedObject storage classes, and false for the nested subpart, level, chunk and
    // piece structs.
    constexpr ClassDef s_rows[] = {
        zvReflect::classLayout<Simple>("zvpSimpleMeshShape", s_simpleMeshScope, s_simpleMeshMembers,
                                       "zvpShapeCollection", true),
        zvReflect::basicLayoutRow<Simple::Triangle>("zvpSimpleMeshShape::Triangle", s_simpleMeshScope),

        zvReflect::classLayout<zvpFastMeshShape>("zvpFastMeshShape", s_meshScope, "zvpMeshShape", true),
        zvReflect::classLayout<Mesh>("zvpMeshShape", s_meshScope, s_meshMembers, "zvpShapeCollection", true),
        zvReflect::basicLayoutRow<Mesh::MeshShapeIndexStridingType>("zvpMeshShape::MeshShapeIndexStridingType",
                                                                    s_meshScope),
        zvReflect::basicLayoutRow<Mesh::MeshShapeMaterialIndexStridingType>(
            "zvpMeshShape::MeshShapeMaterialIndexStridingType", s_meshScope),
        zvReflect::classLayout<Mesh::Subpart>("zvpMeshShape::Subpart", s_meshScope, s_meshSubpartMembers, ZV_NULL,
                                              false),
        zvReflect::classLayout<StorageMesh>("zvpStorageMeshShape", s_meshScope, s_storageMeshMembers, "zvpMeshShape",
                                            true),
        zvReflect::classLayout<StorageMesh::SubpartStorage>("zvpStorageMeshShape::SubpartStorage", s_meshScope,
                                                            s_meshStorageMembers, "zvReferencedObject", true),

        zvReflect::classLayout<Extended>("zvpExtendedMeshShape", s_extendedMeshScope, s_extendedMembers,
                                         "zvpShapeCollection", true),
        zvReflect::basicLayoutRow<Extended::IndexStridingType>("zvpExtendedMeshShape::IndexStridingType",
                                                               s_extendedMeshScope),
        zvReflect::basicLayoutRow<Extended::MaterialIndexStridingType>(
            "zvpExtendedMeshShape::MaterialIndexStridingType", s_extendedMeshScope),
        zvReflect::basicLayoutRow<Extended::SubpartType>("zvpExtendedMeshShape::SubpartType", s_extendedMeshScope),
        zvReflect::basicLayoutRow<Extended::SubpartTypesAndFlags>("zvpExtendedMeshShape::SubpartTypesAndFlags",
                                                                  s_extendedMeshScope),
        zvReflect::classLayout<Extended::Subpart>("zvpExtendedMeshShape::Subpart", s_extendedMeshScope,
                                                  s_subpartMembers, ZV_NULL, false),
        zvReflect::classLayout<Extended::TrianglesSubpart>("zvpExtendedMeshShape::TrianglesSubpart",
                                                           s_extendedMeshScope, s_trianglesSubpartMembers,
                                                           "zvpExtendedMeshShape::Subpart", false),
        zvReflect::classLayout<Extended::ShapesSubpart>("zvpExtendedMeshShape::ShapesSubpart", s_extendedMeshScope,
                                                        s_shapesSubpartMembers, "zvpExtendedMeshShape::Subpart", false),
        zvReflect::classLayout<StorageExtended>("zvpStorageExtendedMeshShape", s_extendedMeshScope,
                                                s_storageExtendedMembers, "zvpExtendedMeshShape", true),
        zvReflect::basicLayoutRow<StorageExtended::Material>("zvpStorageExtendedMeshShape::Material",
                                                             s_extendedMeshScope),
        zvReflect::classLayout<StorageExtended::MeshSubpartStorage>("zvpStorageExtendedMeshShape::MeshSubpartStorage",
                                                                    s_extendedMeshScope, s_meshSubpartStorageMembers,
                                                                    "zvReferencedObject", true),
        zvReflect::classLayout<StorageExtended::ShapeSubpartStorage>("zvpStorageExtendedMeshShape::ShapeSubpartStorage",
                                                                     s_extendedMeshScope, s_shapeSubpartStorageMembers,
                                                                     "zvReferencedObject", true),

        zvReflect::classLayout<zvpConvexPieceMeshShape>("zvpConvexPieceMeshShape", s_convexPieceScope,
                                                        s_convexPieceMeshMembers, "zvpShapeCollection", true),
        zvReflect::basicLayoutRow<zvpConvexPieceMeshShape::Stats>("zvpConvexPieceMeshShape::Stats", s_convexPieceScope),

        zvReflect::classLayout<Compressed>("zvpCompressedMeshShape", s_compressedScope, s_compressedMembers,
                                           "zvpShapeCollection", true),
        zvReflect::basicLayoutRow<Compressed::MaterialType>("zvpCompressedMeshShape::MaterialType", s_compressedScope),
        zvReflect::classLayout<Compressed::Chunk>("zvpCompressedMeshShape::Chunk", s_compressedScope, s_chunkMembers,
                                                  ZV_NULL, false),
        zvReflect::basicLayoutRow<Compressed::BigTriangle>("zvpCompressedMeshShape::BigTriangle", s_compressedScope),
        zvReflect::classLayout<Compressed::ConvexPiece>("zvpCompressedMeshShape::ConvexPiece", s_compressedScope,
                                                        s_convexPieceMembers, ZV_NULL, false),

        zvReflect::classLayout<zvpCompressedSampledHeightFieldShape>("zvpCompressedSampledHeightFieldShape",
                                                                     s_heightFieldScope, s_compressedHeightFieldMembers,
                                                                     "zvpSampledHeightFieldShape", true),
        zvReflect::classLayout<zvpPlaneShape>("zvpPlaneShape", s_heightFieldScope, "zvpHeightFieldShape", true),
        zvReflect::classLayout<Sampled>("zvpSampledHeightFieldShape", s_heightFieldScope, s_sampledMembers,
                                        "zvpHeightFieldShape", true),
        zvReflect::basicLayoutRow<Sampled::HeightFieldType>("zvpSampledHeightFieldShape::HeightFieldType",
                                                            s_heightFieldScope),
        zvReflect::basicLayoutRow<Sampled::AABBStackElement>("zvpSampledHeightFieldShape::AABBStackElement",
                                                             s_heightFieldScope),
        zvReflect::classLayout<Sampled::CoarseMinMaxLevel>("zvpSampledHeightFieldShape::CoarseMinMaxLevel",
                                                           s_heightFieldScope, s_coarseLevelMembers, ZV_NULL, false),
        zvReflect::classLayout<zvpStorageSampledHeightFieldShape>("zvpStorageSampledHeightFieldShape",
                                                                  s_heightFieldScope, s_storageSampledMembers,
                                                                  "zvpSampledHeightFieldShape", true),
        zvReflect::classLayout<zvpTriSampledHeightFieldBvTreeShape>("zvpTriSampledHeightFieldBvTreeShape",
                                                                    s_heightFieldScope, s_triSampledBvTreeMembers,
                                                                    "zvpBvTreeShape", true),
        zvReflect::classLayout<zvpTriSampledHeightFieldCollection>("zvpTriSampledHeightFieldCollection",
                                                                   s_heightFieldScope, s_triSampledCollectionMembers,
                                                                   "zvpShapeCollection", true),
        zvReflect::classLayout<zvpHeightFieldShape>("zvpHeightFieldShape", s_heightFieldScope, "zvpShape", true),
        zvReflect::basicLayoutRow<zvpHeightFieldShape::CollideSpheresInput>("zvpHeightFieldShape::CollideSpheresInput",
                                                                            s_heightFieldScope),
        zvReflect::basicLayoutRow<zvpHeightFieldShape::zvpSphereCastInput>("zvpHeightFieldShape::zvpSphereCastInput",
                                                                           s_heightFieldScope),
    };
    // One node per row, sized from the table, so adding a row needs no second edit. The nodes are
    // not const, unlike the rows, and have static storage, so they remain valid after the
    // registration unit has finished.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

ZV_REGISTRATION_UNIT(zvRigidsimCollideTrackerLayouts, 200)
{
    // The two arrays are passed together and have equal lengths by construction. The rows are
    // constexpr and thus ready before any start-up code runs, so this call does not depend on
    // another unit having initialised them.
    zvReflect::registerLayouts(s_nodes, s_rows);
}
