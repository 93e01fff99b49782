// Records of the triangle-mesh family: simple, extended, storage, compressed
// and deprecated meshes with their nested records, mesh materials, the
// convex piece mesh and the welding enums they share.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideClassRecords.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpMeshMaterial.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpNamedMeshMaterial.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/StorageExtendedMesh/zvpStorageExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/Mesh/zvpFastMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/Mesh/zvpMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/StorageMesh/zvpStorageMeshShape.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    // In this unit the flag marks raw base pointers, the material class and material pointers, and
    // Subpart::m_materialStriding. The pointers of the convex piece mesh are not flagged.
    constexpr int IGNORED = M::SERIALIZE_IGNORED;

    // The items name the enumerators themselves, so their values follow zvpWeldingUtility if it is
    // renumbered. This table becomes element 0 of zvpWeldingUtilityEnums.
    constexpr zvClassEnum::Item s_weldingTypeItems[] = {
        ZV_ENUM_ITEM(zvpWeldingUtility, WELDING_TYPE_ANTICLOCKWISE),
        ZV_ENUM_ITEM(zvpWeldingUtility, WELDING_TYPE_CLOCKWISE),
        ZV_ENUM_ITEM(zvpWeldingUtility, WELDING_TYPE_TWO_SIDED),
        ZV_ENUM_ITEM(zvpWeldingUtility, WELDING_TYPE_NONE),
    };
    // Listed in the stored order, which is not the order of the values.
    constexpr zvClassEnum::Item s_sectorTypeItems[] = {
        ZV_ENUM_ITEM(zvpWeldingUtility, ACCEPT_0), ZV_ENUM_ITEM(zvpWeldingUtility, SNAP_0),
        ZV_ENUM_ITEM(zvpWeldingUtility, REJECT),   ZV_ENUM_ITEM(zvpWeldingUtility, SNAP_1),
        ZV_ENUM_ITEM(zvpWeldingUtility, ACCEPT_1),
    };
    // A one-item enum that publishes a constant of the class rather than a set of choices.
    constexpr zvClassEnum::Item s_numAnglesItems[] = {ZV_ENUM_ITEM(zvpWeldingUtility, NUM_ANGLES)};

    // Binds to an element of an array defined further down. That works in a constant expression
    // because just the address is needed, and the header gives the array with its bound of 3. Four
    // member tables use this reference, so WeldingType has to stay at index 0 of the definition.
    constexpr const zvClassEnum& s_weldingTypeEnum = zvpWeldingUtilityEnums[0];

    // Every welding-type default selects WELDING_TYPE_NONE.
    constexpr zvUint8 WELDING_DEFAULT = zvpWeldingUtility::WELDING_TYPE_NONE;

    // Materials.

    constexpr zvClassMember s_meshMaterialMembers[] = {
        ZV_MEMBER(zvpMeshMaterial, m_filterInfo, UINT32, VOID),
    };
    // The inherited m_filterInfo is not repeated here; it is reached through the parent record,
    // zvpMeshMaterialClass.
    constexpr zvClassMember s_namedMaterialMembers[] = {
        ZV_MEMBER(zvpNamedMeshMaterial, m_name, STRINGPTR, VOID),
    };
    typedef zvpStorageExtendedMeshShape::Material StorageMaterial;
    // Friction and restitution are HALF values, so code that goes by the record must read 16 bits
    // for them and not a full REAL.
    constexpr zvClassMember s_storageMaterialMembers[] = {
        ZV_MEMBER(StorageMaterial, m_restitution, HALF, VOID),
        ZV_MEMBER(StorageMaterial, m_friction, HALF, VOID),
        ZV_MEMBER(StorageMaterial, m_userData, UINT32, VOID),
    };

    // Simple mesh.

    typedef zvpSimpleMeshShape::Triangle SimpleTriangle;
    // Corner indices are INT32, against UINT16 in the compressed mesh's BigTriangle, while the
    // welding info is UINT16 in both.
    constexpr zvClassMember s_simpleTriangleMembers[] = {
        ZV_MEMBER(SimpleTriangle, m_a, INT32, VOID),
        ZV_MEMBER(SimpleTriangle, m_b, INT32, VOID),
        ZV_MEMBER(SimpleTriangle, m_c, INT32, VOID),
        ZV_MEMBER(SimpleTriangle, m_weldingInfo, UINT16, VOID),
    };
    // A defaults table is built against one member table and names its members, so renaming or
    // removing m_weldingInfo means changing both. The corner indices get no default.
    constexpr auto s_simpleTriangleDefaults =
        zvReflect::defaults(s_simpleTriangleMembers, ZV_DEFAULT_ZERO(SimpleTriangle, m_weldingInfo));

    // The enum member leaves the class slot ZV_NULL and puts its descriptor in the slot after it;
    // UINT8 is the width at which the value is stored. Triangles are elements held by value, so
    // the array's subtype is STRUCT.
    constexpr zvClassMember s_simpleMeshMembers[] = {
        ZV_MEMBER(zvpSimpleMeshShape, m_vertices, ARRAY, VECTOR4),
        ZV_MEMBER(zvpSimpleMeshShape, m_triangles, ARRAY, STRUCT, &zvpSimpleMeshShapeTriangleClass),
        ZV_MEMBER(zvpSimpleMeshShape, m_materialIndices, ARRAY, UINT8),
        ZV_MEMBER(zvpSimpleMeshShape, m_radius, REAL, VOID),
        ZV_MEMBER(zvpSimpleMeshShape, m_weldingType, ENUM, UINT8, ZV_NULL, &(s_weldingTypeEnum)),
    };
    constexpr auto s_simpleMeshDefaults =
        zvReflect::defaults(s_simpleMeshMembers, ZV_DEFAULT_VALUE(zvpSimpleMeshShape, m_weldingType, WELDING_DEFAULT));

    // Deprecated mesh shape, its subpart, storage and fast variants.

    typedef zvpMeshShape Mesh;
    // These enumerators belong to zvpMeshShape. zvpExtendedMeshShape has its own set under the
    // same names plus INDICES_INT8, so the two tables cannot be shared.
    constexpr zvClassEnum::Item s_meshIndexItems[] = {
        ZV_ENUM_ITEM(Mesh, INDICES_INVALID),
        ZV_ENUM_ITEM(Mesh, INDICES_INT16),
        ZV_ENUM_ITEM(Mesh, INDICES_INT32),
        ZV_ENUM_ITEM(Mesh, INDICES_MAX_ID),
    };
    constexpr zvClassEnum::Item s_meshMaterialIndexItems[] = {
        ZV_ENUM_ITEM(Mesh, MATERIAL_INDICES_INVALID),
        ZV_ENUM_ITEM(Mesh, MATERIAL_INDICES_INT8),
        ZV_ENUM_ITEM(Mesh, MATERIAL_INDICES_INT16),
        ZV_ENUM_ITEM(Mesh, MATERIAL_INDICES_MAX_ID),
    };
    // The order matters: MeshSubpart refers to index 0 for m_stridingType and index 1 for
    // m_materialIndexStridingType. Swapping the entries would still compile and give each member
    // the other's names.
    constexpr zvClassEnum s_meshEnums[] = {
        ZV_ENUM("MeshShapeIndexStridingType", s_meshIndexItems),
        ZV_ENUM("MeshShapeMaterialIndexStridingType", s_meshMaterialIndexItems),
    };

    typedef zvpMeshShape::Subpart MeshSubpart;
    // The base pointers are IGNORED, while the strides, counts and striding types that go with
    // them are not. These numbers thus describe buffers whose addresses the record does not carry.
    // m_materialBase is typed by zvpMeshMaterialClass here, unlike the untyped one in the extended
    // mesh's Subpart.
    constexpr zvClassMember s_meshSubpartMembers[] = {
        ZV_MEMBER(MeshSubpart, m_vertexBase, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(MeshSubpart, m_vertexStriding, INT32, VOID),
        ZV_MEMBER(MeshSubpart, m_numVertices, INT32, VOID),
        ZV_MEMBER(MeshSubpart, m_indexBase, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(MeshSubpart, m_stridingType, ENUM, INT8, ZV_NULL, &(s_meshEnums[0])),
        ZV_MEMBER(MeshSubpart, m_materialIndexStridingType, ENUM, INT8, ZV_NULL, &(s_meshEnums[1])),
        ZV_MEMBER(MeshSubpart, m_indexStriding, INT32, VOID),
        ZV_MEMBER(MeshSubpart, m_flipAlternateTriangles, INT32, VOID),
        ZV_MEMBER(MeshSubpart, m_numTriangles, INT32, VOID),
        ZV_MEMBER(MeshSubpart, m_materialIndexBase, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(MeshSubpart, m_materialIndexStriding, INT32, VOID),
        ZV_MEMBER(MeshSubpart, m_materialBase, POINTER, STRUCT, &zvpMeshMaterialClass, ZV_NULL, IGNORED),
        ZV_MEMBER(MeshSubpart, m_materialStriding, INT32, VOID),
        ZV_MEMBER(MeshSubpart, m_numMaterials, INT32, VOID),
        ZV_MEMBER(MeshSubpart, m_triangleOffset, INT32, VOID),
    };
    // A stored subpart without a triangle offset has no welding entries.
    constexpr auto s_meshSubpartDefaults =
        zvReflect::defaults(s_meshSubpartMembers, ZV_DEFAULT_VALUE(MeshSubpart, m_triangleOffset, -1));

    // m_subparts stores its elements by value, so the subpart record gives the layout of each
    // element. The welding type is described by the shared enum, not by one in s_meshEnums.
    constexpr zvClassMember s_meshMembers[] = {
        ZV_MEMBER(Mesh, m_scaling, VECTOR4, VOID),
        ZV_MEMBER(Mesh, m_numBitsForSubpartIndex, INT32, VOID),
        ZV_MEMBER(Mesh, m_subparts, ARRAY, STRUCT, &zvpMeshShapeSubpartClass),
        ZV_MEMBER(Mesh, m_weldingInfo, ARRAY, UINT16),
        ZV_MEMBER(Mesh, m_weldingType, ENUM, UINT8, ZV_NULL, &(s_weldingTypeEnum)),
        ZV_MEMBER(Mesh, m_radius, REAL, VOID),
    };
    // Passed to the record of zvpMeshShape alone. The storage and fast variants name that record
    // as parent and give no defaults of their own.
    constexpr auto s_meshDefaults =
        zvReflect::defaults(s_meshMembers, ZV_DEFAULT_VALUE(Mesh, m_weldingType, WELDING_DEFAULT));

    typedef zvpStorageMeshShape::SubpartStorage MeshStorage;
    // Indices have one array per width, 16 and 32 bits, matching the INDICES_INT16 and
    // INDICES_INT32 striding types; material indices likewise have 8-bit and 16-bit arrays.
    // Vertices are a flat REAL array and materials plain UINT32 values, where the extended mesh's
    // storage uses VECTOR4 and structures.
    constexpr zvClassMember s_meshStorageMembers[] = {
        ZV_MEMBER(MeshStorage, m_vertices, ARRAY, REAL),    ZV_MEMBER(MeshStorage, m_indices16, ARRAY, UINT16),
        ZV_MEMBER(MeshStorage, m_indices32, ARRAY, UINT32), ZV_MEMBER(MeshStorage, m_materialIndices, ARRAY, UINT8),
        ZV_MEMBER(MeshStorage, m_materials, ARRAY, UINT32), ZV_MEMBER(MeshStorage, m_materialIndices16, ARRAY, UINT16),
    };
    // ARRAY of POINTER: the elements are separate objects, unlike the by-value m_subparts of the
    // parent. The class slot names the record of the pointed-to type.
    constexpr zvClassMember s_storageMeshMembers[] = {
        ZV_MEMBER(zvpStorageMeshShape, m_storage, ARRAY, POINTER, &zvpStorageMeshShapeSubpartStorageClass),
    };

    // Extended mesh and its subparts.

    typedef zvpExtendedMeshShape Emesh;
    constexpr zvClassEnum::Item s_emeshIndexItems[] = {
        ZV_ENUM_ITEM(Emesh, INDICES_INVALID), ZV_ENUM_ITEM(Emesh, INDICES_INT8),   ZV_ENUM_ITEM(Emesh, INDICES_INT16),
        ZV_ENUM_ITEM(Emesh, INDICES_INT32),   ZV_ENUM_ITEM(Emesh, INDICES_MAX_ID),
    };
    constexpr zvClassEnum::Item s_emeshMaterialIndexItems[] = {
        ZV_ENUM_ITEM(Emesh, MATERIAL_INDICES_INVALID),
        ZV_ENUM_ITEM(Emesh, MATERIAL_INDICES_INT8),
        ZV_ENUM_ITEM(Emesh, MATERIAL_INDICES_INT16),
        ZV_ENUM_ITEM(Emesh, MATERIAL_INDICES_MAX_ID),
    };
    constexpr zvClassEnum::Item s_emeshSubpartTypeItems[] = {
        ZV_ENUM_ITEM(Emesh, SUBPART_TRIANGLES),
        ZV_ENUM_ITEM(Emesh, SUBPART_SHAPE),
        ZV_ENUM_ITEM(Emesh, SUBPART_TYPE_MAX),
    };
    // These are masks and shifts for taking a packed value apart, not alternatives of which one is
    // chosen. That is why m_typeAndFlags is recorded as a plain UINT16 and not as an ENUM: a
    // packed value need not equal any single item.
    constexpr zvClassEnum::Item s_emeshFlagsItems[] = {
        ZV_ENUM_ITEM(Emesh, SUBPART_TYPE_MASK),
        ZV_ENUM_ITEM(Emesh, SUBPART_MATERIAL_INDICES_MASK),
        ZV_ENUM_ITEM(Emesh, SUBPART_MATERIAL_INDICES_SHIFT),
        ZV_ENUM_ITEM(Emesh, SUBPART_NUM_MATERIALS_MASK),
        ZV_ENUM_ITEM(Emesh, SUBPART_NUM_MATERIALS_SHIFT),
    };
    // m_stridingType of the triangles subpart points at element 0, so a new enum belongs at the
    // end. The other entries are published through the record of zvpExtendedMeshShape, without a
    // member in these tables pointing at them.
    constexpr zvClassEnum s_emeshEnums[] = {
        ZV_ENUM("IndexStridingType", s_emeshIndexItems),
        ZV_ENUM("MaterialIndexStridingType", s_emeshMaterialIndexItems),
        ZV_ENUM("SubpartType", s_emeshSubpartTypeItems),
        ZV_ENUM("SubpartTypesAndFlags", s_emeshFlagsItems),
    };

    typedef zvpExtendedMeshShape::Subpart Subpart;
    // The common part of both subpart kinds, whose records name this one as parent.
    // m_materialStriding is IGNORED together with m_materialBase, whereas the deprecated mesh's
    // subpart ignores the pointer and keeps the stride. m_materialIndexStriding is not ignored
    // even though its base pointer is.
    constexpr zvClassMember s_subpartMembers[] = {
        ZV_MEMBER(Subpart, m_typeAndFlags, UINT16, VOID),
        ZV_MEMBER(Subpart, m_shapeInfo, UINT16, VOID),
        ZV_MEMBER(Subpart, m_materialStriding, INT16, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Subpart, m_materialIndexStriding, UINT16, VOID),
        ZV_MEMBER(Subpart, m_materialIndexBase, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Subpart, m_materialBase, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Subpart, m_userData, UINT32, VOID),
    };
    // Covers the user data of both derived subparts too, since they reach this table through the
    // parent record.
    constexpr auto s_subpartDefaults = zvReflect::defaults(s_subpartMembers, ZV_DEFAULT_ZERO(Subpart, m_userData));

    typedef zvpExtendedMeshShape::TrianglesSubpart TrianglesSubpart;
    // Lists what the triangle kind adds; material fields and user data are in s_subpartMembers.
    // Both strides are UINT16 here, against INT32 in the deprecated mesh's subpart, so the two
    // layouts are not interchangeable.
    constexpr zvClassMember s_trianglesSubpartMembers[] = {
        ZV_MEMBER(TrianglesSubpart, m_numTriangleShapes, INT32, VOID),
        ZV_MEMBER(TrianglesSubpart, m_vertexBase, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(TrianglesSubpart, m_numVertices, INT32, VOID),
        ZV_MEMBER(TrianglesSubpart, m_indexBase, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(TrianglesSubpart, m_vertexStriding, UINT16, VOID),
        ZV_MEMBER(TrianglesSubpart, m_triangleOffset, INT32, VOID),
        ZV_MEMBER(TrianglesSubpart, m_indexStriding, UINT16, VOID),
        ZV_MEMBER(TrianglesSubpart, m_stridingType, ENUM, INT8, ZV_NULL, &(s_emeshEnums[0])),
        ZV_MEMBER(TrianglesSubpart, m_flipAlternateTriangles, INT8, VOID),
        ZV_MEMBER(TrianglesSubpart, m_extrusion, VECTOR4, VOID),
        ZV_MEMBER(TrianglesSubpart, m_transform, QSTRANSFORM, VOID),
    };
    // The same -1 as for the deprecated mesh's subpart, but in a table of its own because the
    // defaults are tied to the member table they are built from. ZV_DEFAULT_ZERO would not do: 0
    // is a different value from the "no welding entries" mark.
    constexpr auto s_trianglesSubpartDefaults =
        zvReflect::defaults(s_trianglesSubpartMembers, ZV_DEFAULT_VALUE(TrianglesSubpart, m_triangleOffset, -1));

    typedef zvpExtendedMeshShape::ShapesSubpart ShapesSubpart;
    // The children are pointers typed by the convex base record, which has kind NONE in the list,
    // so that record does not tell the concrete class of a child. The placement is kept as a
    // separate rotation and translation, where the triangles subpart has one QSTRANSFORM.
    constexpr zvClassMember s_shapesSubpartMembers[] = {
        ZV_MEMBER(ShapesSubpart, m_childShapes, ARRAY, POINTER, &zvpConvexShapeClass),
        ZV_MEMBER(ShapesSubpart, m_rotation, QUATERNION, VOID),
        ZV_MEMBER(ShapesSubpart, m_translation, VECTOR4, VOID),
    };

    // The embedded subpart and the elements of m_trianglesSubparts share one record, so a change
    // to TrianglesSubpart affects both places. The embedded one is a STRUCT member, the others are
    // array elements by value.
    constexpr zvClassMember s_emeshMembers[] = {
        ZV_MEMBER(Emesh, m_embeddedTrianglesSubpart, STRUCT, VOID, &zvpExtendedMeshShapeTrianglesSubpartClass),
        ZV_MEMBER(Emesh, m_aabbHalfExtents, VECTOR4, VOID),
        ZV_MEMBER(Emesh, m_aabbCenter, VECTOR4, VOID),
        ZV_MEMBER(Emesh, m_materialClass, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Emesh, m_numBitsForSubpartIndex, INT32, VOID),
        ZV_MEMBER(Emesh, m_trianglesSubparts, ARRAY, STRUCT, &zvpExtendedMeshShapeTrianglesSubpartClass),
        ZV_MEMBER(Emesh, m_shapesSubparts, ARRAY, STRUCT, &zvpExtendedMeshShapeShapesSubpartClass),
        ZV_MEMBER(Emesh, m_weldingInfo, ARRAY, UINT16),
        ZV_MEMBER(Emesh, m_weldingType, ENUM, UINT8, ZV_NULL, &(s_weldingTypeEnum)),
        ZV_MEMBER(Emesh, m_defaultCollisionFilterInfo, UINT32, VOID),
        ZV_MEMBER(Emesh, m_cachedNumChildShapes, INT32, VOID),
        ZV_MEMBER(Emesh, m_triangleRadius, REAL, VOID),
    };
    // A stored count of -1 means "not counted yet".
    constexpr auto s_emeshDefaults =
        zvReflect::defaults(s_emeshMembers, ZV_DEFAULT_ZERO(Emesh, m_materialClass),
                            ZV_DEFAULT_VALUE(Emesh, m_weldingType, WELDING_DEFAULT),
                            ZV_DEFAULT_VALUE(Emesh, m_cachedNumChildShapes, -1));

    typedef zvpStorageExtendedMeshShape::MeshSubpartStorage EmeshStorage;
    // Has an 8-bit index array that the deprecated storage lacks, in line with the extra
    // INDICES_INT8 of this mesh. Materials come in two arrays with different element records, one
    // for plain and one for named materials.
    constexpr zvClassMember s_emeshStorageMembers[] = {
        ZV_MEMBER(EmeshStorage, m_vertices, ARRAY, VECTOR4),
        ZV_MEMBER(EmeshStorage, m_indices8, ARRAY, UINT8),
        ZV_MEMBER(EmeshStorage, m_indices16, ARRAY, UINT16),
        ZV_MEMBER(EmeshStorage, m_indices32, ARRAY, UINT32),
        ZV_MEMBER(EmeshStorage, m_materialIndices, ARRAY, UINT8),
        ZV_MEMBER(EmeshStorage, m_materials, ARRAY, STRUCT, &zvpStorageExtendedMeshShapeMaterialClass),
        ZV_MEMBER(EmeshStorage, m_namedMaterials, ARRAY, STRUCT, &zvpNamedMeshMaterialClass),
        ZV_MEMBER(EmeshStorage, m_materialIndices16, ARRAY, UINT16),
    };
    typedef zvpStorageExtendedMeshShape::ShapeSubpartStorage ShapeStorage;
    // The material part of the storage without vertices, indices or named materials; the child
    // shapes themselves are recorded in ShapesSubpart::m_childShapes.
    constexpr zvClassMember s_shapeStorageMembers[] = {
        ZV_MEMBER(ShapeStorage, m_materialIndices, ARRAY, UINT8),
        ZV_MEMBER(ShapeStorage, m_materials, ARRAY, STRUCT, &zvpStorageExtendedMeshShapeMaterialClass),
        ZV_MEMBER(ShapeStorage, m_materialIndices16, ARRAY, UINT16),
    };
    // Storage is kept in two pointer arrays, one per subpart kind, as the parent keeps its
    // subparts in m_trianglesSubparts and m_shapesSubparts.
    constexpr zvClassMember s_storageEmeshMembers[] = {
        ZV_MEMBER(zvpStorageExtendedMeshShape, m_meshstorage, ARRAY, POINTER,
                  &zvpStorageExtendedMeshShapeMeshSubpartStorageClass),
        ZV_MEMBER(zvpStorageExtendedMeshShape, m_shapestorage, ARRAY, POINTER,
                  &zvpStorageExtendedMeshShapeShapeSubpartStorageClass),
    };

    // Compressed mesh.

    typedef zvpCompressedMeshShape Cms;
    // The per-triangle widths of one, two and four bytes are the element sizes of m_materials8,
    // m_materials16 and m_materials in the mesh's member table.
    constexpr zvClassEnum::Item s_cmsMaterialTypeItems[] = {
        ZV_ENUM_ITEM(Cms, MATERIAL_NONE),
        ZV_ENUM_ITEM(Cms, MATERIAL_SINGLE_VALUE_PER_CHUNK),
        ZV_ENUM_ITEM(Cms, MATERIAL_ONE_BYTE_PER_TRIANGLE),
        ZV_ENUM_ITEM(Cms, MATERIAL_TWO_BYTES_PER_TRIANGLE),
        ZV_ENUM_ITEM(Cms, MATERIAL_FOUR_BYTES_PER_TRIANGLE),
    };
    // An array of one, so that it can be handed to the record as its enum list; m_materialType
    // addresses element 0.
    constexpr zvClassEnum s_cmsEnums[] = {ZV_ENUM("MaterialType", s_cmsMaterialTypeItems)};

    typedef zvpCompressedMeshShape::Chunk Chunk;
    // Vertices, indices and strip lengths are all arrays of 16-bit values, beside a full VECTOR4
    // offset. m_materialInfo is a single UINT32 for the chunk, not an array.
    constexpr zvClassMember s_chunkMembers[] = {
        ZV_MEMBER(Chunk, m_offset, VECTOR4, VOID),      ZV_MEMBER(Chunk, m_vertices, ARRAY, UINT16),
        ZV_MEMBER(Chunk, m_indices, ARRAY, UINT16),     ZV_MEMBER(Chunk, m_stripLengths, ARRAY, UINT16),
        ZV_MEMBER(Chunk, m_weldingInfo, ARRAY, UINT16), ZV_MEMBER(Chunk, m_materialInfo, UINT32, VOID),
        ZV_MEMBER(Chunk, m_reference, UINT16, VOID),    ZV_MEMBER(Chunk, m_transformIndex, UINT16, VOID),
    };
    typedef zvpCompressedMeshShape::BigTriangle BigTriangle;
    // The corners are UINT16, so an index can reach 65535 at most. Unlike a chunk, the triangle
    // has its own single welding value and material, and no arrays.
    constexpr zvClassMember s_bigTriangleMembers[] = {
        ZV_MEMBER(BigTriangle, m_a, UINT16, VOID),           ZV_MEMBER(BigTriangle, m_b, UINT16, VOID),
        ZV_MEMBER(BigTriangle, m_c, UINT16, VOID),           ZV_MEMBER(BigTriangle, m_material, UINT32, VOID),
        ZV_MEMBER(BigTriangle, m_weldingInfo, UINT16, VOID), ZV_MEMBER(BigTriangle, m_transformIndex, UINT16, VOID),
    };
    constexpr auto s_bigTriangleDefaults =
        zvReflect::defaults(s_bigTriangleMembers, ZV_DEFAULT_ZERO(BigTriangle, m_weldingInfo));
    typedef zvpCompressedMeshShape::ConvexPiece ConvexPiece;
    // Has the offset, vertices, reference and transform index of a chunk, without its indices,
    // strips, welding or material.
    constexpr zvClassMember s_convexPieceMembers[] = {
        ZV_MEMBER(ConvexPiece, m_offset, VECTOR4, VOID),
        ZV_MEMBER(ConvexPiece, m_vertices, ARRAY, UINT16),
        ZV_MEMBER(ConvexPiece, m_reference, UINT16, VOID),
        ZV_MEMBER(ConvexPiece, m_transformIndex, UINT16, VOID),
    };

    // The bit widths and the masks are recorded as four separate numbers, and nothing in this
    // table derives one from another, so code that changes a width has to keep the mask in step
    // itself. m_bounds is an embedded structure described by the general zvAabbClass record.
    // m_meshMaterials is IGNORED, but its stride and count are not.
    constexpr zvClassMember s_cmsMembers[] = {
        ZV_MEMBER(Cms, m_bitsPerIndex, INT32, VOID),
        ZV_MEMBER(Cms, m_bitsPerWIndex, INT32, VOID),
        ZV_MEMBER(Cms, m_wIndexMask, INT32, VOID),
        ZV_MEMBER(Cms, m_indexMask, INT32, VOID),
        ZV_MEMBER(Cms, m_radius, REAL, VOID),
        ZV_MEMBER(Cms, m_weldingType, ENUM, UINT8, ZV_NULL, &(s_weldingTypeEnum)),
        ZV_MEMBER(Cms, m_materialType, ENUM, UINT8, ZV_NULL, &(s_cmsEnums[0])),
        ZV_MEMBER(Cms, m_materials, ARRAY, UINT32),
        ZV_MEMBER(Cms, m_materials16, ARRAY, UINT16),
        ZV_MEMBER(Cms, m_materials8, ARRAY, UINT8),
        ZV_MEMBER(Cms, m_transforms, ARRAY, QSTRANSFORM),
        ZV_MEMBER(Cms, m_bigVertices, ARRAY, VECTOR4),
        ZV_MEMBER(Cms, m_bigTriangles, ARRAY, STRUCT, &zvpCompressedMeshShapeBigTriangleClass),
        ZV_MEMBER(Cms, m_chunks, ARRAY, STRUCT, &zvpCompressedMeshShapeChunkClass),
        ZV_MEMBER(Cms, m_convexPieces, ARRAY, STRUCT, &zvpCompressedMeshShapeConvexPieceClass),
        ZV_MEMBER(Cms, m_error, REAL, VOID),
        ZV_MEMBER(Cms, m_bounds, STRUCT, VOID, &zvAabbClass),
        ZV_MEMBER(Cms, m_defaultCollisionFilterInfo, UINT32, VOID),
        ZV_MEMBER(Cms, m_meshMaterials, POINTER, STRUCT, &zvpMeshMaterialClass, ZV_NULL, IGNORED),
        ZV_MEMBER(Cms, m_materialStriding, UINT16, VOID),
        ZV_MEMBER(Cms, m_numMaterials, UINT16, VOID),
        ZV_MEMBER(Cms, m_namedMaterials, ARRAY, STRUCT, &zvpNamedMeshMaterialClass),
    };
    // The null default for m_meshMaterials goes with its IGNORED flag, in the same way as
    // m_materialClass in the extended mesh: the pointer has a defined starting value though it is
    // not serialized.
    constexpr auto s_cmsDefaults = zvReflect::defaults(s_cmsMembers, ZV_DEFAULT_VALUE(Cms, m_weldingType, WELDING_DEFAULT),
                                                       ZV_DEFAULT_ZERO(Cms, m_meshMaterials));

    // Convex piece mesh.

    typedef zvpConvexPieceMeshShape ConvexPieceMesh;
    // Both pointers are left unflagged, unlike the raw pointers of the other meshes. m_displayMesh
    // is typed by the collection base, so the record does not say which kind of mesh it is. The
    // stream's record is not a row of the collide list.
    constexpr zvClassMember s_convexPieceMeshMembers[] = {
        ZV_MEMBER(ConvexPieceMesh, m_convexPieceStream, POINTER, STRUCT, &zvpConvexPieceStreamDataClass),
        ZV_MEMBER(ConvexPieceMesh, m_displayMesh, POINTER, STRUCT, &zvpShapeCollectionClass),
        ZV_MEMBER(ConvexPieceMesh, m_radius, REAL, VOID),
    };
} // namespace

// Defined outside the unnamed namespace so that other units can link to it. constinit makes the
// build fail if an initializer stops being constant, which keeps the table ready before any
// start-up code runs. The size must agree with the header's declaration, and the order with
// s_weldingTypeEnum, which takes index 0.
constinit const zvClassEnum zvpWeldingUtilityEnums[3] = {
    ZV_ENUM("WeldingType", s_weldingTypeItems),
    ZV_ENUM("SectorType", s_sectorTypeItems),
    ZV_ENUM("NumAngles", s_numAnglesItems),
};

// The tables come last in the argument list: enums, members, then the address of the defaults. A
// plain structure like this one has no parent record.
ZV_CONST_CLASS_RECORD(zvpSimpleMeshShapeTriangle, zvpSimpleMeshShape::Triangle, ZV_NULL, 0, 0, ZV_NULL,
                      s_simpleTriangleMembers, &s_simpleTriangleDefaults);
ZV_CONST_CLASS_RECORD(zvpSimpleMeshShape, zvpSimpleMeshShape, &zvpShapeCollectionClass, 0, 0, ZV_NULL,
                      s_simpleMeshMembers, &s_simpleMeshDefaults);
// Passes no enum list although two of its members use s_meshEnums. Those enums are declared in
// zvpMeshShape, so the list belongs to that class's record, and the members reach them by address.
ZV_CONST_CLASS_RECORD(zvpMeshShapeSubpart, zvpMeshShape::Subpart, ZV_NULL, 0, 0, ZV_NULL, s_meshSubpartMembers,
                      &s_meshSubpartDefaults);
ZV_CONST_CLASS_RECORD(zvpMeshShape, zvpMeshShape, &zvpShapeCollectionClass, 0, 0, s_meshEnums, s_meshMembers,
                      &s_meshDefaults);
// Gains m_filterInfo from the parent record, so a material stored by the extended mesh has four
// described members: that one and the three of its own table.
ZV_CONST_CLASS_RECORD(zvpStorageExtendedMeshShapeMaterial, zvpStorageExtendedMeshShape::Material, &zvpMeshMaterialClass,
                      1, 0, ZV_NULL, s_storageMaterialMembers, ZV_NULL);
// The parent is zvReferencedObjectClass, as for the other storage objects held through pointers.
// The subparts held by value have no such parent.
ZV_CONST_CLASS_RECORD(zvpStorageExtendedMeshShapeMeshSubpartStorage, zvpStorageExtendedMeshShape::MeshSubpartStorage,
                      &zvReferencedObjectClass, 3, 0, ZV_NULL, s_emeshStorageMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpStorageExtendedMeshShapeShapeSubpartStorage, zvpStorageExtendedMeshShape::ShapeSubpartStorage,
                      &zvReferencedObjectClass, 2, 0, ZV_NULL, s_shapeStorageMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpStorageExtendedMeshShape, zvpStorageExtendedMeshShape, &zvpExtendedMeshShapeClass, 0, 0,
                      ZV_NULL, s_storageEmeshMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpExtendedMeshShapeSubpart, zvpExtendedMeshShape::Subpart, ZV_NULL, 3, 0, ZV_NULL,
                      s_subpartMembers, &s_subpartDefaults);
// The parent is another nested structure. A walk over all members has to follow it to reach the
// material fields and the user data with its zero default.
ZV_CONST_CLASS_RECORD(zvpExtendedMeshShapeTrianglesSubpart, zvpExtendedMeshShape::TrianglesSubpart,
                      &zvpExtendedMeshShapeSubpartClass, 3, 0, ZV_NULL, s_trianglesSubpartMembers,
                      &s_trianglesSubpartDefaults);
ZV_CONST_CLASS_RECORD(zvpExtendedMeshShapeShapesSubpart, zvpExtendedMeshShape::ShapesSubpart,
                      &zvpExtendedMeshShapeSubpartClass, 1, 0, ZV_NULL, s_shapesSubpartMembers, ZV_NULL);
// Owns the enum list used by the nested triangles subpart, whose own record passes ZV_NULL for its
// enums.
ZV_CONST_CLASS_RECORD(zvpExtendedMeshShape, zvpExtendedMeshShape, &zvpShapeCollectionClass, 4, 0, s_emeshEnums,
                      s_emeshMembers, &s_emeshDefaults);
ZV_CONST_CLASS_RECORD(zvpCompressedMeshShapeChunk, zvpCompressedMeshShape::Chunk, ZV_NULL, 4, 0, ZV_NULL,
                      s_chunkMembers, ZV_NULL);
// The one nested structure of the compressed mesh with a defaults table; the chunk and convex
// piece records pass ZV_NULL there.
ZV_CONST_CLASS_RECORD(zvpCompressedMeshShapeBigTriangle, zvpCompressedMeshShape::BigTriangle, ZV_NULL, 2, 0, ZV_NULL,
                      s_bigTriangleMembers, &s_bigTriangleDefaults);
ZV_CONST_CLASS_RECORD(zvpCompressedMeshShapeConvexPiece, zvpCompressedMeshShape::ConvexPiece, ZV_NULL, 4, 0, ZV_NULL,
                      s_convexPieceMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpCompressedMeshShape, zvpCompressedMeshShape, &zvpShapeCollectionClass, 11, 0, s_cmsEnums,
                      s_cmsMembers, &s_cmsDefaults);
// A record without members: it exists to publish the three enums under the class that declares
// them.
ZV_CONST_CLASS_RECORD(zvpWeldingUtility, zvpWeldingUtility, ZV_NULL, 0, 0, zvpWeldingUtilityEnums, ZV_NULL, ZV_NULL);
// Uses the address of zvpMeshMaterialClass before that record is defined on a later line, which
// the declarations in the list header allow.
ZV_CONST_CLASS_RECORD(zvpNamedMeshMaterial, zvpNamedMeshMaterial, &zvpMeshMaterialClass, 0, 0, ZV_NULL,
                      s_namedMaterialMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpMeshMaterial, zvpMeshMaterial, ZV_NULL, 0, 0, ZV_NULL, s_meshMaterialMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpStorageMeshShapeSubpartStorage, zvpStorageMeshShape::SubpartStorage, &zvReferencedObjectClass,
                      0, 0, ZV_NULL, s_meshStorageMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpStorageMeshShape, zvpStorageMeshShape, &zvpMeshShapeClass, 0, 0, ZV_NULL, s_storageMeshMembers,
                      ZV_NULL);
// Adds no members, enums or defaults, so its described layout is wholly that of zvpMeshShape. The
// separate record still gives the class its own identity.
ZV_CONST_CLASS_RECORD(zvpFastMeshShape, zvpFastMeshShape, &zvpMeshShapeClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpConvexPieceMeshShape, zvpConvexPieceMeshShape, &zvpShapeCollectionClass, 0, 0, ZV_NULL,
                      s_convexPieceMeshMembers, ZV_NULL);

// The plain structures' type infos: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_SCOPED(zvpSimpleMeshShapeTriangle, "!zvpSimpleMeshShape::Triangle", zvpSimpleMeshShape::Triangle, ZV_NULL,
                    zvCleanupInPlace<zvpSimpleMeshShape::Triangle>);
// The nested types use the scoped form, which takes the name as a string of its own because the
// C++ name contains "::" and cannot be made from the flattened identifier. When a nested type is
// renamed, the string has to be changed by hand, as the compiler does not check it against the
// type.
ZV_TYPE_INFO_SCOPED(zvpMeshShapeSubpart, "!zvpMeshShape::Subpart", zvpMeshShape::Subpart, ZV_NULL,
                    zvCleanupInPlace<zvpMeshShape::Subpart>);
ZV_TYPE_INFO_SCOPED(zvpStorageExtendedMeshShapeMaterial, "!zvpStorageExtendedMeshShape::Material",
                    zvpStorageExtendedMeshShape::Material, ZV_NULL,
                    zvCleanupInPlace<zvpStorageExtendedMeshShape::Material>);
ZV_TYPE_INFO_SCOPED(zvpExtendedMeshShapeSubpart, "!zvpExtendedMeshShape::Subpart", zvpExtendedMeshShape::Subpart,
                    ZV_NULL, zvCleanupInPlace<zvpExtendedMeshShape::Subpart>);
ZV_TYPE_INFO_SCOPED(zvpExtendedMeshShapeTrianglesSubpart, "!zvpExtendedMeshShape::TrianglesSubpart",
                    zvpExtendedMeshShape::TrianglesSubpart, ZV_NULL,
                    zvCleanupInPlace<zvpExtendedMeshShape::TrianglesSubpart>);
// ShapesSubpart has an array member, so its cleanup also runs that array's destructor. Dropping
// the cleanup would skip it.
ZV_TYPE_INFO_SCOPED(zvpExtendedMeshShapeShapesSubpart, "!zvpExtendedMeshShape::ShapesSubpart",
                    zvpExtendedMeshShape::ShapesSubpart, ZV_NULL,
                    zvCleanupInPlace<zvpExtendedMeshShape::ShapesSubpart>);
// The cleanup matters here as well, since a chunk holds four arrays whose destructors run as part
// of its own.
ZV_TYPE_INFO_SCOPED(zvpCompressedMeshShapeChunk, "!zvpCompressedMeshShape::Chunk", zvpCompressedMeshShape::Chunk,
                    ZV_NULL, zvCleanupInPlace<zvpCompressedMeshShape::Chunk>);
ZV_TYPE_INFO_SCOPED(zvpCompressedMeshShapeBigTriangle, "!zvpCompressedMeshShape::BigTriangle",
                    zvpCompressedMeshShape::BigTriangle, ZV_NULL,
                    zvCleanupInPlace<zvpCompressedMeshShape::BigTriangle>);
ZV_TYPE_INFO_SCOPED(zvpCompressedMeshShapeConvexPiece, "!zvpCompressedMeshShape::ConvexPiece",
                    zvpCompressedMeshShape::ConvexPiece, ZV_NULL,
                    zvCleanupInPlace<zvpCompressedMeshShape::ConvexPiece>);
// Namespace-scope classes need no name string, as the record name and the C++ name are the same.
// Classes listed as TYPE_INFO, such as zvpMeshShape, get no type info in this unit; the
// definitions here match the CONSTANT rows of the mesh family.
ZV_TYPE_INFO_CONSTANT(zvpWeldingUtility, zvpWeldingUtility, ZV_NULL, zvCleanupInPlace<zvpWeldingUtility>);
ZV_TYPE_INFO_CONSTANT(zvpNamedMeshMaterial, zvpNamedMeshMaterial, ZV_NULL, zvCleanupInPlace<zvpNamedMeshMaterial>);
ZV_TYPE_INFO_CONSTANT(zvpMeshMaterial, zvpMeshMaterial, ZV_NULL, zvCleanupInPlace<zvpMeshMaterial>);
