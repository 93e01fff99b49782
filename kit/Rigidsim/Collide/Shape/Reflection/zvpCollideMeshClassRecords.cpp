// Records of the triangle-mesh family: simple, extended, storage, compressed
// and deprecated meshes with their nested records, mesh materials, the
// convex piece mesh and the welding enums they share.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideClassRecords.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>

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
    constexpr int IGNORED = M::SERIALIZE_IGNORED;

#define ZVP_ITEM(CLASS, X)                                                                                             \
    {                                                                                                                  \
        CLASS::X, #X                                                                                                   \
    }

    constexpr zvClassEnum::Item s_weldingTypeItems[] = {
        ZVP_ITEM(zvpWeldingUtility, WELDING_TYPE_ANTICLOCKWISE),
        ZVP_ITEM(zvpWeldingUtility, WELDING_TYPE_CLOCKWISE),
        ZVP_ITEM(zvpWeldingUtility, WELDING_TYPE_TWO_SIDED),
        ZVP_ITEM(zvpWeldingUtility, WELDING_TYPE_NONE),
    };
    // Listed in the stored order, which is not the order of the values.
    constexpr zvClassEnum::Item s_sectorTypeItems[] = {
        ZVP_ITEM(zvpWeldingUtility, ACCEPT_0), ZVP_ITEM(zvpWeldingUtility, SNAP_0),
        ZVP_ITEM(zvpWeldingUtility, REJECT),   ZVP_ITEM(zvpWeldingUtility, SNAP_1),
        ZVP_ITEM(zvpWeldingUtility, ACCEPT_1),
    };
    constexpr zvClassEnum::Item s_numAnglesItems[] = {ZVP_ITEM(zvpWeldingUtility, NUM_ANGLES)};

    constexpr const zvClassEnum& s_weldingTypeEnum = zvpWeldingUtilityEnums[0];

    // Every welding-type default selects WELDING_TYPE_NONE.
    constexpr zvUint8 WELDING_DEFAULT = zvpWeldingUtility::WELDING_TYPE_NONE;

    // Materials.

    constexpr zvClassMember s_meshMaterialMembers[] = {
        ZVP_MEMBER("filterInfo", TYPE_UINT32, zvpMeshMaterial, m_filterInfo),
    };
    constexpr zvClassMember s_namedMaterialMembers[] = {
        ZVP_MEMBER("name", TYPE_STRINGPTR, zvpNamedMeshMaterial, m_name),
    };
    typedef zvpStorageExtendedMeshShape::Material StorageMaterial;
    constexpr zvClassMember s_storageMaterialMembers[] = {
        ZVP_MEMBER("restitution", TYPE_HALF, StorageMaterial, m_restitution),
        ZVP_MEMBER("friction", TYPE_HALF, StorageMaterial, m_friction),
        ZVP_MEMBER("userData", TYPE_UINT32, StorageMaterial, m_userData),
    };

    // Simple mesh.

    typedef zvpSimpleMeshShape::Triangle SimpleTriangle;
    constexpr zvClassMember s_simpleTriangleMembers[] = {
        ZVP_MEMBER("a", TYPE_INT32, SimpleTriangle, m_a),
        ZVP_MEMBER("b", TYPE_INT32, SimpleTriangle, m_b),
        ZVP_MEMBER("c", TYPE_INT32, SimpleTriangle, m_c),
        ZVP_MEMBER("weldingInfo", TYPE_UINT16, SimpleTriangle, m_weldingInfo),
    };
    constexpr zvInt32 s_simpleTriangleDefaults[] = {ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_ZERO_DEFAULT};

    constexpr zvClassMember s_simpleMeshMembers[] = {
        ZVP_MEMBER_SUB("vertices", TYPE_ARRAY, TYPE_VECTOR4, 0, zvpSimpleMeshShape, m_vertices),
        ZVP_MEMBER_CLASS("triangles", zvpSimpleMeshShapeTriangleClass, TYPE_ARRAY, TYPE_STRUCT, 0, zvpSimpleMeshShape,
                         m_triangles),
        ZVP_MEMBER_SUB("materialIndices", TYPE_ARRAY, TYPE_UINT8, 0, zvpSimpleMeshShape, m_materialIndices),
        ZVP_MEMBER("radius", TYPE_REAL, zvpSimpleMeshShape, m_radius),
        ZVP_MEMBER_ENUM("weldingType", s_weldingTypeEnum, TYPE_UINT8, zvpSimpleMeshShape, m_weldingType),
    };
    struct SimpleMeshDefaults
    {
        zvInt32 m_entries[5];
        zvUint8 m_weldingType;
    };
    constexpr SimpleMeshDefaults s_simpleMeshDefaults = {{ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
                                                          ZVP_NO_DEFAULT,
                                                          ZVP_DEFAULT_AT(SimpleMeshDefaults, m_weldingType)},
                                                         WELDING_DEFAULT};

    // Deprecated mesh shape, its subpart, storage and fast variants.

    typedef zvpMeshShape Mesh;
    constexpr zvClassEnum::Item s_meshIndexItems[] = {
        ZVP_ITEM(Mesh, INDICES_INVALID),
        ZVP_ITEM(Mesh, INDICES_INT16),
        ZVP_ITEM(Mesh, INDICES_INT32),
        ZVP_ITEM(Mesh, INDICES_MAX_ID),
    };
    constexpr zvClassEnum::Item s_meshMaterialIndexItems[] = {
        ZVP_ITEM(Mesh, MATERIAL_INDICES_INVALID),
        ZVP_ITEM(Mesh, MATERIAL_INDICES_INT8),
        ZVP_ITEM(Mesh, MATERIAL_INDICES_INT16),
        ZVP_ITEM(Mesh, MATERIAL_INDICES_MAX_ID),
    };
    constexpr zvClassEnum s_meshEnums[] = {
        {"MeshShapeIndexStridingType", ZVP_TABLE(s_meshIndexItems), ZV_NULL, 0},
        {"MeshShapeMaterialIndexStridingType", ZVP_TABLE(s_meshMaterialIndexItems), ZV_NULL, 0},
    };

    typedef zvpMeshShape::Subpart MeshSubpart;
    constexpr zvClassMember s_meshSubpartMembers[] = {
        ZVP_MEMBER_SUB("vertexBase", TYPE_POINTER, TYPE_VOID, IGNORED, MeshSubpart, m_vertexBase),
        ZVP_MEMBER("vertexStriding", TYPE_INT32, MeshSubpart, m_vertexStriding),
        ZVP_MEMBER("numVertices", TYPE_INT32, MeshSubpart, m_numVertices),
        ZVP_MEMBER_SUB("indexBase", TYPE_POINTER, TYPE_VOID, IGNORED, MeshSubpart, m_indexBase),
        ZVP_MEMBER_ENUM("stridingType", s_meshEnums[0], TYPE_INT8, MeshSubpart, m_stridingType),
        ZVP_MEMBER_ENUM("materialIndexStridingType", s_meshEnums[1], TYPE_INT8, MeshSubpart,
                        m_materialIndexStridingType),
        ZVP_MEMBER("indexStriding", TYPE_INT32, MeshSubpart, m_indexStriding),
        ZVP_MEMBER("flipAlternateTriangles", TYPE_INT32, MeshSubpart, m_flipAlternateTriangles),
        ZVP_MEMBER("numTriangles", TYPE_INT32, MeshSubpart, m_numTriangles),
        ZVP_MEMBER_SUB("materialIndexBase", TYPE_POINTER, TYPE_VOID, IGNORED, MeshSubpart, m_materialIndexBase),
        ZVP_MEMBER("materialIndexStriding", TYPE_INT32, MeshSubpart, m_materialIndexStriding),
        ZVP_MEMBER_CLASS("materialBase", zvpMeshMaterialClass, TYPE_POINTER, TYPE_STRUCT, IGNORED, MeshSubpart,
                         m_materialBase),
        ZVP_MEMBER("materialStriding", TYPE_INT32, MeshSubpart, m_materialStriding),
        ZVP_MEMBER("numMaterials", TYPE_INT32, MeshSubpart, m_numMaterials),
        ZVP_MEMBER("triangleOffset", TYPE_INT32, MeshSubpart, m_triangleOffset),
    };
    // A stored subpart without a triangle offset has no welding entries.
    struct MeshSubpartDefaults
    {
        zvInt32 m_entries[15];
        zvInt32 m_triangleOffset;
    };
    constexpr MeshSubpartDefaults s_meshSubpartDefaults = {
        {ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
         ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
         ZVP_DEFAULT_AT(MeshSubpartDefaults, m_triangleOffset)},
        -1};

    constexpr zvClassMember s_meshMembers[] = {
        ZVP_MEMBER("scaling", TYPE_VECTOR4, Mesh, m_scaling),
        ZVP_MEMBER("numBitsForSubpartIndex", TYPE_INT32, Mesh, m_numBitsForSubpartIndex),
        ZVP_MEMBER_CLASS("subparts", zvpMeshShapeSubpartClass, TYPE_ARRAY, TYPE_STRUCT, 0, Mesh, m_subparts),
        ZVP_MEMBER_SUB("weldingInfo", TYPE_ARRAY, TYPE_UINT16, 0, Mesh, m_weldingInfo),
        ZVP_MEMBER_ENUM("weldingType", s_weldingTypeEnum, TYPE_UINT8, Mesh, m_weldingType),
        ZVP_MEMBER("radius", TYPE_REAL, Mesh, m_radius),
    };
    struct MeshDefaults
    {
        zvInt32 m_entries[6];
        zvUint8 m_weldingType;
    };
    constexpr MeshDefaults s_meshDefaults = {{ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
                                              ZVP_DEFAULT_AT(MeshDefaults, m_weldingType), ZVP_NO_DEFAULT},
                                             WELDING_DEFAULT};

    typedef zvpStorageMeshShape::SubpartStorage MeshStorage;
    constexpr zvClassMember s_meshStorageMembers[] = {
        ZVP_MEMBER_SUB("vertices", TYPE_ARRAY, TYPE_REAL, 0, MeshStorage, m_vertices),
        ZVP_MEMBER_SUB("indices16", TYPE_ARRAY, TYPE_UINT16, 0, MeshStorage, m_indices16),
        ZVP_MEMBER_SUB("indices32", TYPE_ARRAY, TYPE_UINT32, 0, MeshStorage, m_indices32),
        ZVP_MEMBER_SUB("materialIndices", TYPE_ARRAY, TYPE_UINT8, 0, MeshStorage, m_materialIndices),
        ZVP_MEMBER_SUB("materials", TYPE_ARRAY, TYPE_UINT32, 0, MeshStorage, m_materials),
        ZVP_MEMBER_SUB("materialIndices16", TYPE_ARRAY, TYPE_UINT16, 0, MeshStorage, m_materialIndices16),
    };
    constexpr zvClassMember s_storageMeshMembers[] = {
        ZVP_MEMBER_CLASS("storage", zvpStorageMeshShapeSubpartStorageClass, TYPE_ARRAY, TYPE_POINTER, 0,
                         zvpStorageMeshShape, m_storage),
    };

    // Extended mesh and its subparts.

    typedef zvpExtendedMeshShape Emesh;
    constexpr zvClassEnum::Item s_emeshIndexItems[] = {
        ZVP_ITEM(Emesh, INDICES_INVALID), ZVP_ITEM(Emesh, INDICES_INT8),   ZVP_ITEM(Emesh, INDICES_INT16),
        ZVP_ITEM(Emesh, INDICES_INT32),   ZVP_ITEM(Emesh, INDICES_MAX_ID),
    };
    constexpr zvClassEnum::Item s_emeshMaterialIndexItems[] = {
        ZVP_ITEM(Emesh, MATERIAL_INDICES_INVALID),
        ZVP_ITEM(Emesh, MATERIAL_INDICES_INT8),
        ZVP_ITEM(Emesh, MATERIAL_INDICES_INT16),
        ZVP_ITEM(Emesh, MATERIAL_INDICES_MAX_ID),
    };
    constexpr zvClassEnum::Item s_emeshSubpartTypeItems[] = {
        ZVP_ITEM(Emesh, SUBPART_TRIANGLES),
        ZVP_ITEM(Emesh, SUBPART_SHAPE),
        ZVP_ITEM(Emesh, SUBPART_TYPE_MAX),
    };
    constexpr zvClassEnum::Item s_emeshFlagsItems[] = {
        ZVP_ITEM(Emesh, SUBPART_TYPE_MASK),
        ZVP_ITEM(Emesh, SUBPART_MATERIAL_INDICES_MASK),
        ZVP_ITEM(Emesh, SUBPART_MATERIAL_INDICES_SHIFT),
        ZVP_ITEM(Emesh, SUBPART_NUM_MATERIALS_MASK),
        ZVP_ITEM(Emesh, SUBPART_NUM_MATERIALS_SHIFT),
    };
    constexpr zvClassEnum s_emeshEnums[] = {
        {"IndexStridingType", ZVP_TABLE(s_emeshIndexItems), ZV_NULL, 0},
        {"MaterialIndexStridingType", ZVP_TABLE(s_emeshMaterialIndexItems), ZV_NULL, 0},
        {"SubpartType", ZVP_TABLE(s_emeshSubpartTypeItems), ZV_NULL, 0},
        {"SubpartTypesAndFlags", ZVP_TABLE(s_emeshFlagsItems), ZV_NULL, 0},
    };

    typedef zvpExtendedMeshShape::Subpart Subpart;
    constexpr zvClassMember s_subpartMembers[] = {
        ZVP_MEMBER("typeAndFlags", TYPE_UINT16, Subpart, m_typeAndFlags),
        ZVP_MEMBER("shapeInfo", TYPE_UINT16, Subpart, m_shapeInfo),
        ZVP_MEMBER_F("materialStriding", TYPE_INT16, IGNORED, Subpart, m_materialStriding),
        ZVP_MEMBER("materialIndexStriding", TYPE_UINT16, Subpart, m_materialIndexStriding),
        ZVP_MEMBER_SUB("materialIndexBase", TYPE_POINTER, TYPE_VOID, IGNORED, Subpart, m_materialIndexBase),
        ZVP_MEMBER_SUB("materialBase", TYPE_POINTER, TYPE_VOID, IGNORED, Subpart, m_materialBase),
        ZVP_MEMBER("userData", TYPE_UINT32, Subpart, m_userData),
    };
    constexpr zvInt32 s_subpartDefaults[] = {ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,  ZVP_NO_DEFAULT,
                                             ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_ZERO_DEFAULT};

    typedef zvpExtendedMeshShape::TrianglesSubpart TrianglesSubpart;
    constexpr zvClassMember s_trianglesSubpartMembers[] = {
        ZVP_MEMBER("numTriangleShapes", TYPE_INT32, TrianglesSubpart, m_numTriangleShapes),
        ZVP_MEMBER_SUB("vertexBase", TYPE_POINTER, TYPE_VOID, IGNORED, TrianglesSubpart, m_vertexBase),
        ZVP_MEMBER("numVertices", TYPE_INT32, TrianglesSubpart, m_numVertices),
        ZVP_MEMBER_SUB("indexBase", TYPE_POINTER, TYPE_VOID, IGNORED, TrianglesSubpart, m_indexBase),
        ZVP_MEMBER("vertexStriding", TYPE_UINT16, TrianglesSubpart, m_vertexStriding),
        ZVP_MEMBER("triangleOffset", TYPE_INT32, TrianglesSubpart, m_triangleOffset),
        ZVP_MEMBER("indexStriding", TYPE_UINT16, TrianglesSubpart, m_indexStriding),
        ZVP_MEMBER_ENUM("stridingType", s_emeshEnums[0], TYPE_INT8, TrianglesSubpart, m_stridingType),
        ZVP_MEMBER("flipAlternateTriangles", TYPE_INT8, TrianglesSubpart, m_flipAlternateTriangles),
        ZVP_MEMBER("extrusion", TYPE_VECTOR4, TrianglesSubpart, m_extrusion),
        ZVP_MEMBER("transform", TYPE_QSTRANSFORM, TrianglesSubpart, m_transform),
    };
    struct TrianglesSubpartDefaults
    {
        zvInt32 m_entries[11];
        zvInt32 m_triangleOffset;
    };
    constexpr TrianglesSubpartDefaults s_trianglesSubpartDefaults = {
        {ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
         ZVP_DEFAULT_AT(TrianglesSubpartDefaults, m_triangleOffset), ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
         ZVP_NO_DEFAULT, ZVP_NO_DEFAULT},
        -1};

    typedef zvpExtendedMeshShape::ShapesSubpart ShapesSubpart;
    constexpr zvClassMember s_shapesSubpartMembers[] = {
        ZVP_MEMBER_CLASS("childShapes", zvpConvexShapeClass, TYPE_ARRAY, TYPE_POINTER, 0, ShapesSubpart, m_childShapes),
        ZVP_MEMBER("rotation", TYPE_QUATERNION, ShapesSubpart, m_rotation),
        ZVP_MEMBER("translation", TYPE_VECTOR4, ShapesSubpart, m_translation),
    };

    constexpr zvClassMember s_emeshMembers[] = {
        ZVP_MEMBER_CLASS("embeddedTrianglesSubpart", zvpExtendedMeshShapeTrianglesSubpartClass, TYPE_STRUCT, TYPE_VOID,
                         0, Emesh, m_embeddedTrianglesSubpart),
        ZVP_MEMBER("aabbHalfExtents", TYPE_VECTOR4, Emesh, m_aabbHalfExtents),
        ZVP_MEMBER("aabbCenter", TYPE_VECTOR4, Emesh, m_aabbCenter),
        ZVP_MEMBER_SUB("materialClass", TYPE_POINTER, TYPE_VOID, IGNORED, Emesh, m_materialClass),
        ZVP_MEMBER("numBitsForSubpartIndex", TYPE_INT32, Emesh, m_numBitsForSubpartIndex),
        ZVP_MEMBER_CLASS("trianglesSubparts", zvpExtendedMeshShapeTrianglesSubpartClass, TYPE_ARRAY, TYPE_STRUCT, 0,
                         Emesh, m_trianglesSubparts),
        ZVP_MEMBER_CLASS("shapesSubparts", zvpExtendedMeshShapeShapesSubpartClass, TYPE_ARRAY, TYPE_STRUCT, 0, Emesh,
                         m_shapesSubparts),
        ZVP_MEMBER_SUB("weldingInfo", TYPE_ARRAY, TYPE_UINT16, 0, Emesh, m_weldingInfo),
        ZVP_MEMBER_ENUM("weldingType", s_weldingTypeEnum, TYPE_UINT8, Emesh, m_weldingType),
        ZVP_MEMBER("defaultCollisionFilterInfo", TYPE_UINT32, Emesh, m_defaultCollisionFilterInfo),
        ZVP_MEMBER("cachedNumChildShapes", TYPE_INT32, Emesh, m_cachedNumChildShapes),
        ZVP_MEMBER("triangleRadius", TYPE_REAL, Emesh, m_triangleRadius),
    };
    // A stored count of -1 means "not counted yet".
    struct EmeshDefaults
    {
        zvInt32 m_entries[12];
        zvUint8 m_weldingType;
        zvInt32 m_cachedNumChildShapes;
    };
    constexpr EmeshDefaults s_emeshDefaults = {{ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_ZERO_DEFAULT,
                                                ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
                                                ZVP_DEFAULT_AT(EmeshDefaults, m_weldingType), ZVP_NO_DEFAULT,
                                                ZVP_DEFAULT_AT(EmeshDefaults, m_cachedNumChildShapes), ZVP_NO_DEFAULT},
                                               WELDING_DEFAULT,
                                               -1};

    typedef zvpStorageExtendedMeshShape::MeshSubpartStorage EmeshStorage;
    constexpr zvClassMember s_emeshStorageMembers[] = {
        ZVP_MEMBER_SUB("vertices", TYPE_ARRAY, TYPE_VECTOR4, 0, EmeshStorage, m_vertices),
        ZVP_MEMBER_SUB("indices8", TYPE_ARRAY, TYPE_UINT8, 0, EmeshStorage, m_indices8),
        ZVP_MEMBER_SUB("indices16", TYPE_ARRAY, TYPE_UINT16, 0, EmeshStorage, m_indices16),
        ZVP_MEMBER_SUB("indices32", TYPE_ARRAY, TYPE_UINT32, 0, EmeshStorage, m_indices32),
        ZVP_MEMBER_SUB("materialIndices", TYPE_ARRAY, TYPE_UINT8, 0, EmeshStorage, m_materialIndices),
        ZVP_MEMBER_CLASS("materials", zvpStorageExtendedMeshShapeMaterialClass, TYPE_ARRAY, TYPE_STRUCT, 0,
                         EmeshStorage, m_materials),
        ZVP_MEMBER_CLASS("namedMaterials", zvpNamedMeshMaterialClass, TYPE_ARRAY, TYPE_STRUCT, 0, EmeshStorage,
                         m_namedMaterials),
        ZVP_MEMBER_SUB("materialIndices16", TYPE_ARRAY, TYPE_UINT16, 0, EmeshStorage, m_materialIndices16),
    };
    typedef zvpStorageExtendedMeshShape::ShapeSubpartStorage ShapeStorage;
    constexpr zvClassMember s_shapeStorageMembers[] = {
        ZVP_MEMBER_SUB("materialIndices", TYPE_ARRAY, TYPE_UINT8, 0, ShapeStorage, m_materialIndices),
        ZVP_MEMBER_CLASS("materials", zvpStorageExtendedMeshShapeMaterialClass, TYPE_ARRAY, TYPE_STRUCT, 0,
                         ShapeStorage, m_materials),
        ZVP_MEMBER_SUB("materialIndices16", TYPE_ARRAY, TYPE_UINT16, 0, ShapeStorage, m_materialIndices16),
    };
    constexpr zvClassMember s_storageEmeshMembers[] = {
        ZVP_MEMBER_CLASS("meshstorage", zvpStorageExtendedMeshShapeMeshSubpartStorageClass, TYPE_ARRAY, TYPE_POINTER, 0,
                         zvpStorageExtendedMeshShape, m_meshstorage),
        ZVP_MEMBER_CLASS("shapestorage", zvpStorageExtendedMeshShapeShapeSubpartStorageClass, TYPE_ARRAY, TYPE_POINTER,
                         0, zvpStorageExtendedMeshShape, m_shapestorage),
    };

    // Compressed mesh.

    typedef zvpCompressedMeshShape Cms;
    constexpr zvClassEnum::Item s_cmsMaterialTypeItems[] = {
        ZVP_ITEM(Cms, MATERIAL_NONE),
        ZVP_ITEM(Cms, MATERIAL_SINGLE_VALUE_PER_CHUNK),
        ZVP_ITEM(Cms, MATERIAL_ONE_BYTE_PER_TRIANGLE),
        ZVP_ITEM(Cms, MATERIAL_TWO_BYTES_PER_TRIANGLE),
        ZVP_ITEM(Cms, MATERIAL_FOUR_BYTES_PER_TRIANGLE),
    };
    constexpr zvClassEnum s_cmsEnums[] = {{"MaterialType", ZVP_TABLE(s_cmsMaterialTypeItems), ZV_NULL, 0}};

    typedef zvpCompressedMeshShape::Chunk Chunk;
    constexpr zvClassMember s_chunkMembers[] = {
        ZVP_MEMBER("offset", TYPE_VECTOR4, Chunk, m_offset),
        ZVP_MEMBER_SUB("vertices", TYPE_ARRAY, TYPE_UINT16, 0, Chunk, m_vertices),
        ZVP_MEMBER_SUB("indices", TYPE_ARRAY, TYPE_UINT16, 0, Chunk, m_indices),
        ZVP_MEMBER_SUB("stripLengths", TYPE_ARRAY, TYPE_UINT16, 0, Chunk, m_stripLengths),
        ZVP_MEMBER_SUB("weldingInfo", TYPE_ARRAY, TYPE_UINT16, 0, Chunk, m_weldingInfo),
        ZVP_MEMBER("materialInfo", TYPE_UINT32, Chunk, m_materialInfo),
        ZVP_MEMBER("reference", TYPE_UINT16, Chunk, m_reference),
        ZVP_MEMBER("transformIndex", TYPE_UINT16, Chunk, m_transformIndex),
    };
    typedef zvpCompressedMeshShape::BigTriangle BigTriangle;
    constexpr zvClassMember s_bigTriangleMembers[] = {
        ZVP_MEMBER("a", TYPE_UINT16, BigTriangle, m_a),
        ZVP_MEMBER("b", TYPE_UINT16, BigTriangle, m_b),
        ZVP_MEMBER("c", TYPE_UINT16, BigTriangle, m_c),
        ZVP_MEMBER("material", TYPE_UINT32, BigTriangle, m_material),
        ZVP_MEMBER("weldingInfo", TYPE_UINT16, BigTriangle, m_weldingInfo),
        ZVP_MEMBER("transformIndex", TYPE_UINT16, BigTriangle, m_transformIndex),
    };
    constexpr zvInt32 s_bigTriangleDefaults[] = {ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,   ZVP_NO_DEFAULT,
                                                 ZVP_NO_DEFAULT, ZVP_ZERO_DEFAULT, ZVP_NO_DEFAULT};
    typedef zvpCompressedMeshShape::ConvexPiece ConvexPiece;
    constexpr zvClassMember s_convexPieceMembers[] = {
        ZVP_MEMBER("offset", TYPE_VECTOR4, ConvexPiece, m_offset),
        ZVP_MEMBER_SUB("vertices", TYPE_ARRAY, TYPE_UINT16, 0, ConvexPiece, m_vertices),
        ZVP_MEMBER("reference", TYPE_UINT16, ConvexPiece, m_reference),
        ZVP_MEMBER("transformIndex", TYPE_UINT16, ConvexPiece, m_transformIndex),
    };

    constexpr zvClassMember s_cmsMembers[] = {
        ZVP_MEMBER("bitsPerIndex", TYPE_INT32, Cms, m_bitsPerIndex),
        ZVP_MEMBER("bitsPerWIndex", TYPE_INT32, Cms, m_bitsPerWIndex),
        ZVP_MEMBER("wIndexMask", TYPE_INT32, Cms, m_wIndexMask),
        ZVP_MEMBER("indexMask", TYPE_INT32, Cms, m_indexMask),
        ZVP_MEMBER("radius", TYPE_REAL, Cms, m_radius),
        ZVP_MEMBER_ENUM("weldingType", s_weldingTypeEnum, TYPE_UINT8, Cms, m_weldingType),
        ZVP_MEMBER_ENUM("materialType", s_cmsEnums[0], TYPE_UINT8, Cms, m_materialType),
        ZVP_MEMBER_SUB("materials", TYPE_ARRAY, TYPE_UINT32, 0, Cms, m_materials),
        ZVP_MEMBER_SUB("materials16", TYPE_ARRAY, TYPE_UINT16, 0, Cms, m_materials16),
        ZVP_MEMBER_SUB("materials8", TYPE_ARRAY, TYPE_UINT8, 0, Cms, m_materials8),
        ZVP_MEMBER_SUB("transforms", TYPE_ARRAY, TYPE_QSTRANSFORM, 0, Cms, m_transforms),
        ZVP_MEMBER_SUB("bigVertices", TYPE_ARRAY, TYPE_VECTOR4, 0, Cms, m_bigVertices),
        ZVP_MEMBER_CLASS("bigTriangles", zvpCompressedMeshShapeBigTriangleClass, TYPE_ARRAY, TYPE_STRUCT, 0, Cms,
                         m_bigTriangles),
        ZVP_MEMBER_CLASS("chunks", zvpCompressedMeshShapeChunkClass, TYPE_ARRAY, TYPE_STRUCT, 0, Cms, m_chunks),
        ZVP_MEMBER_CLASS("convexPieces", zvpCompressedMeshShapeConvexPieceClass, TYPE_ARRAY, TYPE_STRUCT, 0, Cms,
                         m_convexPieces),
        ZVP_MEMBER("error", TYPE_REAL, Cms, m_error),
        ZVP_MEMBER_CLASS("bounds", zvAabbClass, TYPE_STRUCT, TYPE_VOID, 0, Cms, m_bounds),
        ZVP_MEMBER("defaultCollisionFilterInfo", TYPE_UINT32, Cms, m_defaultCollisionFilterInfo),
        ZVP_MEMBER_CLASS("meshMaterials", zvpMeshMaterialClass, TYPE_POINTER, TYPE_STRUCT, IGNORED, Cms,
                         m_meshMaterials),
        ZVP_MEMBER("materialStriding", TYPE_UINT16, Cms, m_materialStriding),
        ZVP_MEMBER("numMaterials", TYPE_UINT16, Cms, m_numMaterials),
        ZVP_MEMBER_CLASS("namedMaterials", zvpNamedMeshMaterialClass, TYPE_ARRAY, TYPE_STRUCT, 0, Cms,
                         m_namedMaterials),
    };
    struct CmsDefaults
    {
        zvInt32 m_entries[22];
        zvUint8 m_weldingType;
    };
    constexpr CmsDefaults s_cmsDefaults = {
        {ZVP_NO_DEFAULT,   ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
         ZVP_NO_DEFAULT,   ZVP_NO_DEFAULT, ZVP_DEFAULT_AT(CmsDefaults, m_weldingType),
         ZVP_NO_DEFAULT,   ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
         ZVP_NO_DEFAULT,   ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
         ZVP_NO_DEFAULT,   ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
         ZVP_NO_DEFAULT,   ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
         ZVP_ZERO_DEFAULT, ZVP_NO_DEFAULT, ZVP_NO_DEFAULT,
         ZVP_NO_DEFAULT},
        WELDING_DEFAULT};

    // Convex piece mesh.

    typedef zvpConvexPieceMeshShape ConvexPieceMesh;
    constexpr zvClassMember s_convexPieceMeshMembers[] = {
        ZVP_MEMBER_CLASS("convexPieceStream", zvpConvexPieceStreamDataClass, TYPE_POINTER, TYPE_STRUCT, 0,
                         ConvexPieceMesh, m_convexPieceStream),
        ZVP_MEMBER_CLASS("displayMesh", zvpShapeCollectionClass, TYPE_POINTER, TYPE_STRUCT, 0, ConvexPieceMesh,
                         m_displayMesh),
        ZVP_MEMBER("radius", TYPE_REAL, ConvexPieceMesh, m_radius),
    };
#undef ZVP_ITEM
} // namespace

constinit const zvClassEnum zvpWeldingUtilityEnums[3] = {
    {"WeldingType", ZVP_TABLE(s_weldingTypeItems), ZV_NULL, 0},
    {"SectorType", ZVP_TABLE(s_sectorTypeItems), ZV_NULL, 0},
    {"NumAngles", ZVP_TABLE(s_numAnglesItems), ZV_NULL, 0},
};

ZVP_CLASS_RECORD(zvpSimpleMeshShapeTriangle, ZV_NULL, zvpSimpleMeshShape::Triangle, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_simpleTriangleMembers), s_simpleTriangleDefaults, 0);
ZVP_CLASS_RECORD(zvpSimpleMeshShape, &zvpShapeCollectionClass, zvpSimpleMeshShape, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_simpleMeshMembers), &s_simpleMeshDefaults, 0);
ZVP_CLASS_RECORD(zvpMeshShapeSubpart, ZV_NULL, zvpMeshShape::Subpart, 0, ZVP_NO_TABLE, ZVP_TABLE(s_meshSubpartMembers),
                 &s_meshSubpartDefaults, 0);
ZVP_CLASS_RECORD(zvpMeshShape, &zvpShapeCollectionClass, zvpMeshShape, 0, ZVP_TABLE(s_meshEnums),
                 ZVP_TABLE(s_meshMembers), &s_meshDefaults, 0);
ZVP_CLASS_RECORD(zvpStorageExtendedMeshShapeMaterial, &zvpMeshMaterialClass, zvpStorageExtendedMeshShape::Material, 0,
                 ZVP_NO_TABLE, ZVP_TABLE(s_storageMaterialMembers), ZV_NULL, 1);
ZVP_CLASS_RECORD(zvpStorageExtendedMeshShapeMeshSubpartStorage, &zvReferencedObjectClass,
                 zvpStorageExtendedMeshShape::MeshSubpartStorage, 0, ZVP_NO_TABLE, ZVP_TABLE(s_emeshStorageMembers),
                 ZV_NULL, 3);
ZVP_CLASS_RECORD(zvpStorageExtendedMeshShapeShapeSubpartStorage, &zvReferencedObjectClass,
                 zvpStorageExtendedMeshShape::ShapeSubpartStorage, 0, ZVP_NO_TABLE, ZVP_TABLE(s_shapeStorageMembers),
                 ZV_NULL, 2);
ZVP_CLASS_RECORD(zvpStorageExtendedMeshShape, &zvpExtendedMeshShapeClass, zvpStorageExtendedMeshShape, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_storageEmeshMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpExtendedMeshShapeSubpart, ZV_NULL, zvpExtendedMeshShape::Subpart, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_subpartMembers), s_subpartDefaults, 3);
ZVP_CLASS_RECORD(zvpExtendedMeshShapeTrianglesSubpart, &zvpExtendedMeshShapeSubpartClass,
                 zvpExtendedMeshShape::TrianglesSubpart, 0, ZVP_NO_TABLE, ZVP_TABLE(s_trianglesSubpartMembers),
                 &s_trianglesSubpartDefaults, 3);
ZVP_CLASS_RECORD(zvpExtendedMeshShapeShapesSubpart, &zvpExtendedMeshShapeSubpartClass,
                 zvpExtendedMeshShape::ShapesSubpart, 0, ZVP_NO_TABLE, ZVP_TABLE(s_shapesSubpartMembers), ZV_NULL, 1);
ZVP_CLASS_RECORD(zvpExtendedMeshShape, &zvpShapeCollectionClass, zvpExtendedMeshShape, 0, ZVP_TABLE(s_emeshEnums),
                 ZVP_TABLE(s_emeshMembers), &s_emeshDefaults, 4);
ZVP_CLASS_RECORD(zvpCompressedMeshShapeChunk, ZV_NULL, zvpCompressedMeshShape::Chunk, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_chunkMembers), ZV_NULL, 4);
ZVP_CLASS_RECORD(zvpCompressedMeshShapeBigTriangle, ZV_NULL, zvpCompressedMeshShape::BigTriangle, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_bigTriangleMembers), s_bigTriangleDefaults, 2);
ZVP_CLASS_RECORD(zvpCompressedMeshShapeConvexPiece, ZV_NULL, zvpCompressedMeshShape::ConvexPiece, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_convexPieceMembers), ZV_NULL, 4);
ZVP_CLASS_RECORD(zvpCompressedMeshShape, &zvpShapeCollectionClass, zvpCompressedMeshShape, 0, ZVP_TABLE(s_cmsEnums),
                 ZVP_TABLE(s_cmsMembers), &s_cmsDefaults, 11);
ZVP_CLASS_RECORD(zvpWeldingUtility, ZV_NULL, zvpWeldingUtility, 0, ZVP_TABLE(zvpWeldingUtilityEnums), ZVP_NO_TABLE,
                 ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpNamedMeshMaterial, &zvpMeshMaterialClass, zvpNamedMeshMaterial, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_namedMaterialMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpMeshMaterial, ZV_NULL, zvpMeshMaterial, 0, ZVP_NO_TABLE, ZVP_TABLE(s_meshMaterialMembers), ZV_NULL,
                 0);
ZVP_CLASS_RECORD(zvpStorageMeshShapeSubpartStorage, &zvReferencedObjectClass, zvpStorageMeshShape::SubpartStorage, 0,
                 ZVP_NO_TABLE, ZVP_TABLE(s_meshStorageMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpStorageMeshShape, &zvpMeshShapeClass, zvpStorageMeshShape, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_storageMeshMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpFastMeshShape, &zvpMeshShapeClass, zvpFastMeshShape, 0, ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpConvexPieceMeshShape, &zvpShapeCollectionClass, zvpConvexPieceMeshShape, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_convexPieceMeshMembers), ZV_NULL, 0);
