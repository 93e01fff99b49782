/*
 * Describes vertex buffers, mesh sections, shapes, skins, textures, materials, bodies and mass
 * properties to the reflection system as static data. Enum item lists feed enum arrays, those feed
 * member tables, and a class record ties a table to a C++ type and a parent record. Hook macros
 * then wrap the records: an interface gets just a lookup function, while a structure or concrete
 * class also gets a type info holding its finish and cleanup functions. The registration unit at
 * the end sets virtual tables from a list. The tables are kept by hand, so a changed field needs
 * its row changed too.
 */
#include <Common/GeometryUtilities/Registration/zvGeometryUtilitiesClassRecords.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/GeometryUtilities/Inertia/zvMassProperties.h>
#include <Common/GeometryUtilities/Mesh/IndexedTransformSet/zvIndexedTransformSet.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshBody.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshMaterial.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshShape.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshTexture.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>
#include <Common/GeometryUtilities/Mesh/MultipleVertexBuffer/zvMultipleVertexBuffer.h>
#include <Common/GeometryUtilities/Mesh/Skin/zvSkinBinding.h>
#include <Common/GeometryUtilities/Mesh/Skin/zvSkinnedMeshShape.h>
#include <Common/GeometryUtilities/Mesh/Skin/zvSkinnedRefMeshShape.h>

// The reflected classes have virtual tables; their offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // These aliases reach the macros as the C++ type. The class names are spelled out separately,
    // as in zvVertexFormat beside VF, so renaming an alias leaves the recorded class names as they
    // are.
    typedef zvVertexFormat VF;
    typedef zvVertexFormat::Element Element;
    typedef zvMultipleVertexBuffer MVB;
    typedef zvSkinnedMeshShape SMS;
    // Used on the POINTER members whose target is VOID. Such a row gives neither a class nor a
    // length, so code walking the tables could not tell what lies behind the address.
    constexpr int IGNORED = zvClassMember::SERIALIZE_IGNORED;
    // Used on the buffer and material of zvMeshSectionCinfo; the same two members of zvMeshSection
    // and of the memory shape's section carry no such flag.
    constexpr int NOT_OWNED = zvClassMember::NOT_OWNED;

    // m_dataType keeps one of these in a single byte, so a value added here has to stay below 256.
    // The end markers TYPE_NONE and TYPE_LAST have entries as well.
    constexpr zvClassEnum::Item s_componentTypeItems[] = {
        ZV_ENUM_ITEM(VF, TYPE_NONE),    ZV_ENUM_ITEM(VF, TYPE_INT8),        ZV_ENUM_ITEM(VF, TYPE_UINT8),
        ZV_ENUM_ITEM(VF, TYPE_INT16),   ZV_ENUM_ITEM(VF, TYPE_UINT16),      ZV_ENUM_ITEM(VF, TYPE_INT32),
        ZV_ENUM_ITEM(VF, TYPE_UINT32),  ZV_ENUM_ITEM(VF, TYPE_UINT8_DWORD), ZV_ENUM_ITEM(VF, TYPE_ARGB32),
        ZV_ENUM_ITEM(VF, TYPE_FLOAT16), ZV_ENUM_ITEM(VF, TYPE_FLOAT32),     ZV_ENUM_ITEM(VF, TYPE_VECTOR4),
        ZV_ENUM_ITEM(VF, TYPE_LAST),
    };
    constexpr zvClassEnum::Item s_componentUsageItems[] = {
        ZV_ENUM_ITEM(VF, USAGE_NONE),
        ZV_ENUM_ITEM(VF, USAGE_POSITION),
        ZV_ENUM_ITEM(VF, USAGE_NORMAL),
        ZV_ENUM_ITEM(VF, USAGE_COLOR),
        ZV_ENUM_ITEM(VF, USAGE_TANGENT),
        ZV_ENUM_ITEM(VF, USAGE_BINORMAL),
        ZV_ENUM_ITEM(VF, USAGE_BLEND_MATRIX_INDEX),
        ZV_ENUM_ITEM(VF, USAGE_BLEND_WEIGHTS),
        ZV_ENUM_ITEM(VF, USAGE_BLEND_WEIGHTS_LAST_IMPLIED),
        ZV_ENUM_ITEM(VF, USAGE_TEX_COORD),
        ZV_ENUM_ITEM(VF, USAGE_POINT_SIZE),
        ZV_ENUM_ITEM(VF, USAGE_USER),
        ZV_ENUM_ITEM(VF, USAGE_LAST),
    };
    // Read through m_flags, a FLAGS member rather than an ENUM one: a byte may hold several of
    // these bits together, so combinations need no items of their own. One byte has room for eight
    // separate bits.
    constexpr zvClassEnum::Item s_hintFlagItems[] = {
        ZV_ENUM_ITEM(VF, FLAG_READ),
        ZV_ENUM_ITEM(VF, FLAG_WRITE),
        ZV_ENUM_ITEM(VF, FLAG_DYNAMIC),
        ZV_ENUM_ITEM(VF, FLAG_NOT_SHARED),
    };
    // No member table refers to this enum. It is reachable through the last entry of
    // s_formatEnums, which hangs on the record of zvVertexFormat.
    constexpr zvClassEnum::Item s_sharingTypeItems[] = {
        ZV_ENUM_ITEM(VF, SHARING_ALL_SHARED),
        ZV_ENUM_ITEM(VF, SHARING_ALL_NOT_SHARED),
        ZV_ENUM_ITEM(VF, SHARING_MIXTURE),
    };
    // Member tables take entries of this array by address, so the position links a member to its
    // enum: 0 for m_dataType, 1 for m_usage, 2 for m_flags. An entry inserted at the front would
    // still compile but give m_dataType the wrong names, so new ones belong at the end.
    constinit const zvClassEnum s_formatEnums[] = {
        ZV_ENUM("ComponentType", s_componentTypeItems), ZV_ENUM("ComponentUsage", s_componentUsageItems),
        ZV_ENUM("HintFlags", s_hintFlagItems), ZV_ENUM("SharingType", s_sharingTypeItems)};

    // In an ENUM or FLAGS row the second type is the storage, here one byte, and the last argument
    // is the enum that names the values. The slot before it takes the record of a structure or
    // pointee and is therefore null in these rows.
    constexpr zvClassMember s_elementMembers[] = {
        ZV_MEMBER(Element, m_dataType, ENUM, UINT8, ZV_NULL, &s_formatEnums[0]),
        ZV_MEMBER(Element, m_numValues, UINT8, VOID),
        ZV_MEMBER(Element, m_usage, ENUM, UINT8, ZV_NULL, &s_formatEnums[1]),
        ZV_MEMBER(Element, m_subUsage, UINT8, VOID),
        ZV_MEMBER(Element, m_flags, FLAGS, UINT8, ZV_NULL, &s_formatEnums[2]),
        ZV_MEMBER(Element, m_pad, UINT8, VOID),
    };
    // m_elements lies inside the format itself (STRUCT), so there is no pointer to follow. The
    // element's record is defined further down; taking its address here needs just a declaration,
    // which lets tables and records refer to each other in any order.
    constexpr zvClassMember s_formatMembers[] = {
        ZV_MEMBER(VF, m_elements, STRUCT, VOID, &zvVertexFormatElementClass),
        ZV_MEMBER(VF, m_numElements, INT32, VOID),
    };
    // An ARRAY row names its element type in the second slot. With INT16 the highest index a
    // mapping can store is 32767.
    constexpr zvClassMember s_boneIndexMappingMembers[] = {
        ZV_MEMBER(zvMeshBoneIndexMapping, m_mapping, ARRAY, INT16),
    };

    // m_memory is recorded as plain bytes, so the table cannot tell where a vertex ends or how
    // wide its components are. The format, the offsets and the stride have to travel with it: at a
    // stride of 32, vertex 3 starts at byte 96. For the same reason a byte-order conversion driven
    // by member types would leave these bytes alone, and m_isBigEndian records their order.
    constexpr zvClassMember s_memoryBufferMembers[] = {
        ZV_MEMBER(zvMemoryMeshVertexBuffer, m_format, STRUCT, VOID, &zvVertexFormatClass),
        ZV_MEMBER(zvMemoryMeshVertexBuffer, m_elementOffsets, INT32, VOID),
        ZV_MEMBER(zvMemoryMeshVertexBuffer, m_memory, ARRAY, UINT8),
        ZV_MEMBER(zvMemoryMeshVertexBuffer, m_vertexStride, INT32, VOID),
        ZV_MEMBER(zvMemoryMeshVertexBuffer, m_locked, BOOL, VOID),
        ZV_MEMBER(zvMemoryMeshVertexBuffer, m_numVertices, INT32, VOID),
        ZV_MEMBER(zvMemoryMeshVertexBuffer, m_isBigEndian, BOOL, VOID),
        ZV_MEMBER(zvMemoryMeshVertexBuffer, m_isSharable, BOOL, VOID),
    };

    // Both indices are single bytes, so they can tell apart at most 256 buffers and 256 elements
    // within one buffer.
    constexpr zvClassMember s_elementInfoMembers[] = {
        ZV_MEMBER(MVB::ElementInfo, m_vertexBufferIndex, UINT8, VOID),
        ZV_MEMBER(MVB::ElementInfo, m_elementIndex, UINT8, VOID),
    };
    // m_emulatedIndex is the one signed byte among the seven: it can go below zero, but reaches
    // just 127 where its neighbours reach 255. Recording it as UINT8 would turn a stored -1 into
    // 255.
    constexpr zvClassMember s_lockedElementMembers[] = {
        ZV_MEMBER(MVB::LockedElement, m_vertexBufferIndex, UINT8, VOID),
        ZV_MEMBER(MVB::LockedElement, m_elementIndex, UINT8, VOID),
        ZV_MEMBER(MVB::LockedElement, m_lockedBufferIndex, UINT8, VOID),
        ZV_MEMBER(MVB::LockedElement, m_vertexFormatIndex, UINT8, VOID),
        ZV_MEMBER(MVB::LockedElement, m_lockFlags, UINT8, VOID),
        ZV_MEMBER(MVB::LockedElement, m_outputBufferIndex, UINT8, VOID),
        ZV_MEMBER(MVB::LockedElement, m_emulatedIndex, INT8, VOID),
    };
    // m_lockedVertices is an address valid within one running process, so it is left out of
    // serialization. m_vertexBuffer is typed as the buffer interface, which lets different kinds
    // of buffer stand behind it.
    constexpr zvClassMember s_vertexBufferInfoMembers[] = {
        ZV_MEMBER(MVB::VertexBufferInfo, m_vertexBuffer, POINTER, STRUCT, &zvMeshVertexBufferClass),
        ZV_MEMBER(MVB::VertexBufferInfo, m_lockedVertices, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(MVB::VertexBufferInfo, m_isLocked, BOOL, VOID),
    };
    // m_lockedBuffer names the concrete memory buffer, whereas the buffers inside
    // m_vertexBufferInfos are known by their interface. The three arrays hold structures by value,
    // so each row needs the record of its element type to walk the entries.
    constexpr zvClassMember s_multipleBufferMembers[] = {
        ZV_MEMBER(MVB, m_vertexFormat, STRUCT, VOID, &zvVertexFormatClass),
        ZV_MEMBER(MVB, m_lockedElements, ARRAY, STRUCT, &zvMultipleVertexBufferLockedElementClass),
        ZV_MEMBER(MVB, m_lockedBuffer, POINTER, STRUCT, &zvMemoryMeshVertexBufferClass),
        ZV_MEMBER(MVB, m_elementInfos, ARRAY, STRUCT, &zvMultipleVertexBufferElementInfoClass),
        ZV_MEMBER(MVB, m_vertexBufferInfos, ARRAY, STRUCT, &zvMultipleVertexBufferVertexBufferInfoClass),
        ZV_MEMBER(MVB, m_numVertices, INT32, VOID),
        ZV_MEMBER(MVB, m_isLocked, BOOL, VOID),
        ZV_MEMBER(MVB, m_updateCount, UINT32, VOID),
        ZV_MEMBER(MVB, m_writeLock, BOOL, VOID),
        ZV_MEMBER(MVB, m_isSharable, BOOL, VOID),
        ZV_MEMBER(MVB, m_constructionComplete, BOOL, VOID),
    };

    // Both words are unsigned 16-bit values, so a set counts at most 65535 bones and starts no
    // further than offset 65535.
    constexpr zvClassMember s_boneSetMembers[] = {
        ZV_MEMBER(SMS::BoneSet, m_boneBufferOffset, UINT16, VOID),
        ZV_MEMBER(SMS::BoneSet, m_numBones, UINT16, VOID),
    };
    // m_startBoneSetId is unsigned but m_numBoneSets is signed: a section counts at most 32767
    // sets although its start may go up to 65535. Despite its name, m_meshBuffer points to a mesh
    // shape and not to a vertex buffer.
    constexpr zvClassMember s_boneSectionMembers[] = {
        ZV_MEMBER(SMS::BoneSection, m_meshBuffer, POINTER, STRUCT, &zvMeshShapeClass),
        ZV_MEMBER(SMS::BoneSection, m_startBoneSetId, UINT16, VOID),
        ZV_MEMBER(SMS::BoneSection, m_numBoneSets, INT16, VOID),
    };
    // The words listed ahead of m_boundingSphere take 4 * 4 + 2 * 2 = 20 bytes. If the vector type
    // is aligned to 16 bytes, it starts at 32; the gap needs no row, because the offsets come from
    // the compiler.
    constexpr zvClassMember s_partMembers[] = {
        ZV_MEMBER(SMS::Part, m_startVertex, INT32, VOID),      ZV_MEMBER(SMS::Part, m_numVertices, INT32, VOID),
        ZV_MEMBER(SMS::Part, m_startIndex, INT32, VOID),       ZV_MEMBER(SMS::Part, m_numIndices, INT32, VOID),
        ZV_MEMBER(SMS::Part, m_boneSetId, UINT16, VOID),       ZV_MEMBER(SMS::Part, m_meshSectionIndex, UINT16, VOID),
        ZV_MEMBER(SMS::Part, m_boundingSphere, VECTOR4, VOID),
    };
    // The nested structures belong to zvSkinnedMeshShape, but their arrays are held by this class.
    // m_bonesBuffer is one flat list that the bone sets index into: a set with offset 10 and 4
    // bones covers entries 10 to 13. Inserting bones in the middle therefore shifts the sets that
    // start after that point.
    constexpr zvClassMember s_storageSkinnedMembers[] = {
        ZV_MEMBER(zvStorageSkinnedMeshShape, m_bonesBuffer, ARRAY, INT16),
        ZV_MEMBER(zvStorageSkinnedMeshShape, m_boneSets, ARRAY, STRUCT, &zvSkinnedMeshShapeBoneSetClass),
        ZV_MEMBER(zvStorageSkinnedMeshShape, m_boneSections, ARRAY, STRUCT, &zvSkinnedMeshShapeBoneSectionClass),
        ZV_MEMBER(zvStorageSkinnedMeshShape, m_parts, ARRAY, STRUCT, &zvSkinnedMeshShapePartClass),
        ZV_MEMBER(zvStorageSkinnedMeshShape, m_name, STRINGPTR, VOID),
    };
    // m_localFromRootTransforms is an array of VECTOR4 and not of matrices, so its length counts
    // vectors rather than transforms. The skinned shape is referenced through its interface, whose
    // record lists no members.
    constexpr zvClassMember s_skinnedRefMembers[] = {
        ZV_MEMBER(zvSkinnedRefMeshShape, m_skinnedMeshShape, POINTER, STRUCT, &zvSkinnedMeshShapeClass),
        ZV_MEMBER(zvSkinnedRefMeshShape, m_bones, ARRAY, INT16),
        ZV_MEMBER(zvSkinnedRefMeshShape, m_localFromRootTransforms, ARRAY, VECTOR4),
        ZV_MEMBER(zvSkinnedRefMeshShape, m_name, STRINGPTR, VOID),
    };
    // m_skin is typed as the general mesh shape, so the table does not restrict it to the skinned
    // classes. m_boneNames is an array of STRINGPTR: each entry refers to its own string, unlike
    // an array of characters.
    constexpr zvClassMember s_skinBindingMembers[] = {
        ZV_MEMBER(zvSkinBinding, m_skin, POINTER, STRUCT, &zvMeshShapeClass),
        ZV_MEMBER(zvSkinBinding, m_worldFromBoneTransforms, ARRAY, MATRIX4),
        ZV_MEMBER(zvSkinBinding, m_boneNames, ARRAY, STRINGPTR),
    };

    // m_indexMappings holds structures by value, and each of them has an array of its own, so
    // walking or copying this member goes two levels deep. m_matricesOrder is INT16, which limits
    // the positions it can name to 32767.
    constexpr zvClassMember s_transformSetMembers[] = {
        ZV_MEMBER(zvIndexedTransformSet, m_matrices, ARRAY, MATRIX4),
        ZV_MEMBER(zvIndexedTransformSet, m_inverseMatrices, ARRAY, MATRIX4),
        ZV_MEMBER(zvIndexedTransformSet, m_matricesOrder, ARRAY, INT16),
        ZV_MEMBER(zvIndexedTransformSet, m_matricesNames, ARRAY, STRINGPTR),
        ZV_MEMBER(zvIndexedTransformSet, m_indexMappings, ARRAY, STRUCT, &zvMeshBoneIndexMappingClass),
        ZV_MEMBER(zvIndexedTransformSet, m_allMatricesAreAffine, BOOL, VOID),
    };

    typedef zvMeshTexture MT;
    // The enumerators belong to zvMeshTexture, but the value is stored by zvMemoryMeshTexture as
    // INT8, so a new one has to lie between -128 and 127.
    constexpr zvClassEnum::Item s_textureFormatItems[] = {
        ZV_ENUM_ITEM(MT, Unknown), ZV_ENUM_ITEM(MT, PNG), ZV_ENUM_ITEM(MT, TGA),
        ZV_ENUM_ITEM(MT, BMP),     ZV_ENUM_ITEM(MT, DDS), ZV_ENUM_ITEM(MT, RAW),
    };
    constexpr zvClassEnum::Item s_filterModeItems[] = {
        ZV_ENUM_ITEM(MT, POINT),
        ZV_ENUM_ITEM(MT, LINEAR),
        ZV_ENUM_ITEM(MT, ANISOTROPIC),
    };
    // UNKNOWN here and Unknown in the format list are two enumerators of the same class that
    // differ in case alone, and the compiler accepts either in both lists.
    constexpr zvClassEnum::Item s_usageTypeItems[] = {
        ZV_ENUM_ITEM(MT, UNKNOWN),   ZV_ENUM_ITEM(MT, DIFFUSE),          ZV_ENUM_ITEM(MT, REFLECTION),
        ZV_ENUM_ITEM(MT, BUMP),      ZV_ENUM_ITEM(MT, NORMAL),           ZV_ENUM_ITEM(MT, DISPLACEMENT),
        ZV_ENUM_ITEM(MT, SPECULAR),  ZV_ENUM_ITEM(MT, SPECULARANDGLOSS), ZV_ENUM_ITEM(MT, OPACITY),
        ZV_ENUM_ITEM(MT, EMISSIVE),  ZV_ENUM_ITEM(MT, REFRACTION),       ZV_ENUM_ITEM(MT, GLOSS),
        ZV_ENUM_ITEM(MT, DOMINANTS), ZV_ENUM_ITEM(MT, NOTEXPORTED),
    };
    // The rows of s_memoryTextureMembers pick their enum by position: 0 for m_format, 1 for
    // m_filterMode, 2 for m_usageHint. Reordering these entries means changing those three rows as
    // well.
    constinit const zvClassEnum s_textureEnums[] = {ZV_ENUM("Format", s_textureFormatItems),
                                                    ZV_ENUM("FilterMode", s_filterModeItems),
                                                    ZV_ENUM("TextureUsageType", s_usageTypeItems)};
    // The offset has 64 bits, but the stride and the count have 32 each. Their product can need
    // more: 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so widen one factor before
    // multiplying.
    constexpr zvClassMember s_rawBufferMembers[] = {
        ZV_MEMBER(MT::RawBufferDescriptor, m_offset, INT64, VOID),
        ZV_MEMBER(MT::RawBufferDescriptor, m_stride, UINT32, VOID),
        ZV_MEMBER(MT::RawBufferDescriptor, m_numElements, UINT32, VOID),
    };
    constexpr zvClassMember s_memoryTextureMembers[] = {
        ZV_MEMBER(zvMemoryMeshTexture, m_filename, STRINGPTR, VOID),
        ZV_MEMBER(zvMemoryMeshTexture, m_data, ARRAY, UINT8),
        ZV_MEMBER(zvMemoryMeshTexture, m_format, ENUM, INT8, ZV_NULL, &s_textureEnums[0]),
        ZV_MEMBER(zvMemoryMeshTexture, m_hasMipMaps, BOOL, VOID),
        ZV_MEMBER(zvMemoryMeshTexture, m_filterMode, ENUM, INT8, ZV_NULL, &s_textureEnums[1]),
        ZV_MEMBER(zvMemoryMeshTexture, m_usageHint, ENUM, INT8, ZV_NULL, &s_textureEnums[2]),
        ZV_MEMBER(zvMemoryMeshTexture, m_textureCoordChannel, INT32, VOID),
    };

    // m_textures is an array whose elements are pointers, so POINTER stands in the element slot
    // and the class slot names what they point to, the texture interface. m_userData is recorded
    // as an integer, so the tables treat it as a plain number even when a program keeps an address
    // in it.
    constexpr zvClassMember s_memoryMaterialMembers[] = {
        ZV_MEMBER(zvMemoryMeshMaterial, m_materialName, STRINGPTR, VOID),
        ZV_MEMBER(zvMemoryMeshMaterial, m_textures, ARRAY, POINTER, &zvMeshTextureClass),
        ZV_MEMBER(zvMemoryMeshMaterial, m_diffuseColor, VECTOR4, VOID),
        ZV_MEMBER(zvMemoryMeshMaterial, m_ambientColor, VECTOR4, VOID),
        ZV_MEMBER(zvMemoryMeshMaterial, m_specularColor, VECTOR4, VOID),
        ZV_MEMBER(zvMemoryMeshMaterial, m_emissiveColor, VECTOR4, VOID),
        ZV_MEMBER(zvMemoryMeshMaterial, m_userData, ULONG, VOID),
        ZV_MEMBER(zvMemoryMeshMaterial, m_tesselationFactor, REAL, VOID),
        ZV_MEMBER(zvMemoryMeshMaterial, m_displacementAmount, REAL, VOID),
    };

    typedef zvMeshSection MS;
    // The primitive type decides how counts relate: 10 separate triangles use 30 indices as a list
    // but 12 as a strip. m_numPrimitives therefore gives no index count until this value is known.
    constexpr zvClassEnum::Item s_primitiveTypeItems[] = {
        ZV_ENUM_ITEM(MS, PRIMITIVE_TYPE_UNKNOWN),        ZV_ENUM_ITEM(MS, PRIMITIVE_TYPE_POINT_LIST),
        ZV_ENUM_ITEM(MS, PRIMITIVE_TYPE_LINE_LIST),      ZV_ENUM_ITEM(MS, PRIMITIVE_TYPE_TRIANGLE_LIST),
        ZV_ENUM_ITEM(MS, PRIMITIVE_TYPE_TRIANGLE_STRIP),
    };
    // A UINT16 index reaches 65535 at most; a higher vertex number needs UINT32. The two widths
    // match the two index arrays of zvMemoryMeshShape.
    constexpr zvClassEnum::Item s_indexTypeItems[] = {
        ZV_ENUM_ITEM(MS, INDEX_TYPE_NONE),
        ZV_ENUM_ITEM(MS, INDEX_TYPE_UINT16),
        ZV_ENUM_ITEM(MS, INDEX_TYPE_UINT32),
    };
    // One enum record for the three section records' members.
    constinit const zvClassEnum s_sectionEnums[] = {ZV_ENUM("MeshSectionIndexType", s_indexTypeItems),
                                                    ZV_ENUM("PrimitiveType", s_primitiveTypeItems)};
    // In s_sectionEnums the index type comes first and the primitive type second, the reverse of
    // the item lists above and of the member order here. Hence m_primitiveType takes entry 1 and
    // m_indexType entry 0; swapping them compiles and mislabels both.
    constexpr zvClassMember s_sectionMembers[] = {
        ZV_MEMBER(MS, m_primitiveType, ENUM, UINT8, ZV_NULL, &s_sectionEnums[1]),
        ZV_MEMBER(MS, m_numPrimitives, INT32, VOID),
        ZV_MEMBER(MS, m_numIndices, INT32, VOID),
        ZV_MEMBER(MS, m_vertexStartIndex, INT32, VOID),
        ZV_MEMBER(MS, m_transformIndex, INT32, VOID),
        ZV_MEMBER(MS, m_indexType, ENUM, UINT8, ZV_NULL, &s_sectionEnums[0]),
        ZV_MEMBER(MS, m_indices, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(MS, m_vertexBuffer, POINTER, STRUCT, &zvMeshVertexBufferClass),
        ZV_MEMBER(MS, m_material, POINTER, STRUCT, &zvMeshMaterialClass),
        ZV_MEMBER(MS, m_boneMatrixMap, POINTER, STRUCT, &zvMeshBoneIndexMappingClass),
        ZV_MEMBER(MS, m_sectionIndex, INT32, VOID),
    };
    // Close to the section table but not interchangeable with it: the bone map is held by value
    // instead of through a pointer, and there is neither an index count nor a section index.
    constexpr zvClassMember s_sectionCinfoMembers[] = {
        ZV_MEMBER(zvMeshSectionCinfo, m_vertexBuffer, POINTER, STRUCT, &zvMeshVertexBufferClass, ZV_NULL, NOT_OWNED),
        ZV_MEMBER(zvMeshSectionCinfo, m_material, POINTER, STRUCT, &zvMeshMaterialClass, ZV_NULL, NOT_OWNED),
        ZV_MEMBER(zvMeshSectionCinfo, m_boneMatrixMap, STRUCT, VOID, &zvMeshBoneIndexMappingClass),
        ZV_MEMBER(zvMeshSectionCinfo, m_primitiveType, ENUM, UINT8, ZV_NULL, &s_sectionEnums[1]),
        ZV_MEMBER(zvMeshSectionCinfo, m_numPrimitives, INT32, VOID),
        ZV_MEMBER(zvMeshSectionCinfo, m_indexType, ENUM, UINT8, ZV_NULL, &s_sectionEnums[0]),
        ZV_MEMBER(zvMeshSectionCinfo, m_indices, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(zvMeshSectionCinfo, m_vertexStartIndex, INT32, VOID),
        ZV_MEMBER(zvMeshSectionCinfo, m_transformIndex, INT32, VOID),
    };
    typedef zvMemoryMeshShape::Section MMSection;
    // This form keeps no index address. m_indexBufferOffset gives the start of the section's
    // indices and m_indexType their width, so the section stays valid when the shape's index
    // arrays are moved in memory.
    constexpr zvClassMember s_memorySectionMembers[] = {
        ZV_MEMBER(MMSection, m_vertexBuffer, POINTER, STRUCT, &zvMeshVertexBufferClass),
        ZV_MEMBER(MMSection, m_material, POINTER, STRUCT, &zvMeshMaterialClass),
        ZV_MEMBER(MMSection, m_boneMatrixMap, STRUCT, VOID, &zvMeshBoneIndexMappingClass),
        ZV_MEMBER(MMSection, m_primitiveType, ENUM, UINT8, ZV_NULL, &s_sectionEnums[1]),
        ZV_MEMBER(MMSection, m_numPrimitives, INT32, VOID),
        ZV_MEMBER(MMSection, m_indexType, ENUM, UINT8, ZV_NULL, &s_sectionEnums[0]),
        ZV_MEMBER(MMSection, m_vertexStartIndex, INT32, VOID),
        ZV_MEMBER(MMSection, m_transformIndex, INT32, VOID),
        ZV_MEMBER(MMSection, m_indexBufferOffset, INT32, VOID),
    };
    // The sections share these two index arrays and refer to them by offset. Removing or inserting
    // indices in the middle leaves the offsets of later sections pointing at the wrong place
    // unless they are adjusted too.
    constexpr zvClassMember s_memoryShapeMembers[] = {
        ZV_MEMBER(zvMemoryMeshShape, m_sections, ARRAY, STRUCT, &zvMemoryMeshShapeSectionClass),
        ZV_MEMBER(zvMemoryMeshShape, m_indices16, ARRAY, UINT16),
        ZV_MEMBER(zvMemoryMeshShape, m_indices32, ARRAY, UINT32),
        ZV_MEMBER(zvMemoryMeshShape, m_name, STRINGPTR, VOID),
    };

    // No member stores these values. They are published through the record of zvMeshVertexBuffer,
    // which has enums but no member table.
    constexpr zvClassEnum::Item s_bufferFlagItems[] = {
        ZV_ENUM_ITEM(zvMeshVertexBuffer, ACCESS_READ),          ZV_ENUM_ITEM(zvMeshVertexBuffer, ACCESS_WRITE),
        ZV_ENUM_ITEM(zvMeshVertexBuffer, ACCESS_READ_WRITE),    ZV_ENUM_ITEM(zvMeshVertexBuffer, ACCESS_WRITE_DISCARD),
        ZV_ENUM_ITEM(zvMeshVertexBuffer, ACCESS_ELEMENT_ARRAY),
    };
    constexpr zvClassEnum::Item s_lockResultItems[] = {
        ZV_ENUM_ITEM(zvMeshVertexBuffer, RESULT_FAILURE),
        ZV_ENUM_ITEM(zvMeshVertexBuffer, RESULT_SUCCESS),
        ZV_ENUM_ITEM(zvMeshVertexBuffer, RESULT_IN_USE),
    };
    constinit const zvClassEnum s_bufferEnums[] = {ZV_ENUM("Flags", s_bufferFlagItems),
                                                   ZV_ENUM("LockResult", s_lockResultItems)};
    constexpr zvClassEnum::Item s_accessFlagItems[] = {
        ZV_ENUM_ITEM(zvMeshShape, ACCESS_INDICES),
        ZV_ENUM_ITEM(zvMeshShape, ACCESS_VERTEX_BUFFER),
    };
    // An array of one entry, because the enum slot of a class record is given either an array or
    // null.
    constinit const zvClassEnum s_shapeEnums[] = {ZV_ENUM("AccessFlags", s_accessFlagItems)};

    constexpr zvClassEnum::Item s_pickItems[] = {
        ZV_ENUM_ITEM(zvMeshBody, PICK_RIGID_BODY_WITH_BREAKABLE_BODY),
        ZV_ENUM_ITEM(zvMeshBody, PICK_USER),
    };
    constinit const zvClassEnum s_bodyEnums[] = {ZV_ENUM("PickDataIdentifier", s_pickItems)};
    // The shape and the vertex buffers are recorded by their interfaces, the transform set by its
    // concrete class. A memory body can therefore refer to shapes and buffers that are not the
    // in-memory kinds.
    constexpr zvClassMember s_memoryBodyMembers[] = {
        ZV_MEMBER(zvMemoryMeshBody, m_transform, MATRIX4, VOID),
        ZV_MEMBER(zvMemoryMeshBody, m_transformSet, POINTER, STRUCT, &zvIndexedTransformSetClass),
        ZV_MEMBER(zvMemoryMeshBody, m_shape, POINTER, STRUCT, &zvMeshShapeClass),
        ZV_MEMBER(zvMemoryMeshBody, m_vertexBuffers, ARRAY, POINTER, &zvMeshVertexBufferClass),
        ZV_MEMBER(zvMemoryMeshBody, m_name, STRINGPTR, VOID),
    };

    // m_centerOfMass is recorded as VECTOR4, four components, although a point needs three: the
    // row has to state the type the field has in memory, since readers derive its size from that.
    constexpr zvClassMember s_massPropertiesMembers[] = {
        ZV_MEMBER(zvMassProperties, m_volume, REAL, VOID),
        ZV_MEMBER(zvMassProperties, m_mass, REAL, VOID),
        ZV_MEMBER(zvMassProperties, m_centerOfMass, VECTOR4, VOID),
        ZV_MEMBER(zvMassProperties, m_inertiaTensor, MATRIX3, VOID),
    };
} // namespace

// The record name comes first, then the C++ type, the parent record, two numbers, the enum array
// and the member array. The enum slot is null although three members use enums, because those are
// declared in the enclosing zvVertexFormat and are listed by its record.
ZV_CLASS_RECORD(zvVertexFormatElement, Element, ZV_NULL, 0, 0, ZV_NULL, s_elementMembers, ZV_NULL);
ZV_CLASS_RECORD(zvVertexFormat, VF, ZV_NULL, 0, 0, s_formatEnums, s_formatMembers, ZV_NULL);
ZV_CLASS_RECORD(zvMeshBoneIndexMapping, zvMeshBoneIndexMapping, ZV_NULL, 0, 0, ZV_NULL, s_boneIndexMappingMembers,
                ZV_NULL);
// An interface has no member table of its own. A table lists just the fields its class adds, and
// inherited ones belong to the parent's record, so moving a field between base and derived class
// means moving its row.
ZV_CLASS_RECORD(zvMeshVertexBuffer, zvMeshVertexBuffer, &zvReferencedObjectClass, 0, 0, s_bufferEnums, ZV_NULL,
                ZV_NULL);
// The section enums are listed by this record alone. The records of zvMeshSectionCinfo and of the
// memory shape's section leave the slot null, while their members still point into the same
// s_sectionEnums array.
ZV_CLASS_RECORD(zvMeshSection, MS, ZV_NULL, 2, 0, s_sectionEnums, s_sectionMembers, ZV_NULL);
ZV_CLASS_RECORD(zvMeshSectionCinfo, zvMeshSectionCinfo, ZV_NULL, 2, 0, ZV_NULL, s_sectionCinfoMembers, ZV_NULL);
ZV_CLASS_RECORD(zvMeshShape, zvMeshShape, &zvReferencedObjectClass, 0, 0, s_shapeEnums, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvMemoryMeshVertexBuffer, zvMemoryMeshVertexBuffer, &zvMeshVertexBufferClass, 1, 0, ZV_NULL,
                s_memoryBufferMembers, ZV_NULL);
ZV_CLASS_RECORD(zvMultipleVertexBufferElementInfo, MVB::ElementInfo, ZV_NULL, 0, 0, ZV_NULL, s_elementInfoMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvMultipleVertexBufferLockedElement, MVB::LockedElement, ZV_NULL, 0, 0, ZV_NULL, s_lockedElementMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvMultipleVertexBufferVertexBufferInfo, MVB::VertexBufferInfo, ZV_NULL, 0, 0, ZV_NULL,
                s_vertexBufferInfoMembers, ZV_NULL);
// The parent is the buffer interface, so a multiple buffer fits wherever a pointer to
// zvMeshVertexBuffer is recorded, including the m_vertexBufferInfos of another multiple buffer.
ZV_CLASS_RECORD(zvMultipleVertexBuffer, MVB, &zvMeshVertexBufferClass, 0, 0, ZV_NULL, s_multipleBufferMembers, ZV_NULL);
ZV_CLASS_RECORD(zvSkinnedMeshShapeBoneSet, SMS::BoneSet, ZV_NULL, 0, 0, ZV_NULL, s_boneSetMembers, ZV_NULL);
ZV_CLASS_RECORD(zvSkinnedMeshShapeBoneSection, SMS::BoneSection, ZV_NULL, 1, 0, ZV_NULL, s_boneSectionMembers, ZV_NULL);
ZV_CLASS_RECORD(zvSkinnedMeshShapePart, SMS::Part, ZV_NULL, 1, 0, ZV_NULL, s_partMembers, ZV_NULL);
ZV_CLASS_RECORD(zvSkinnedMeshShape, SMS, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
// The chain runs from the storage class through zvSkinnedMeshShape to zvReferencedObject. It does
// not pass through zvMeshShape, so this class cannot stand behind a member typed as a mesh shape.
ZV_CLASS_RECORD(zvStorageSkinnedMeshShape, zvStorageSkinnedMeshShape, &zvSkinnedMeshShapeClass, 1, 0, ZV_NULL,
                s_storageSkinnedMembers, ZV_NULL);
// Despite the similar name, the parent is zvMeshShape and not zvSkinnedMeshShape: the class refers
// to a skinned shape through a member instead of being one. It can therefore be the m_shape of a
// memory body, which the storage class above cannot.
ZV_CLASS_RECORD(zvSkinnedRefMeshShape, zvSkinnedRefMeshShape, &zvMeshShapeClass, 1, 0, ZV_NULL, s_skinnedRefMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvSkinBinding, zvSkinBinding, &zvMeshShapeClass, 0, 0, ZV_NULL, s_skinBindingMembers, ZV_NULL);
ZV_CLASS_RECORD(zvIndexedTransformSet, zvIndexedTransformSet, &zvReferencedObjectClass, 2, 0, ZV_NULL,
                s_transformSetMembers, ZV_NULL);
ZV_CLASS_RECORD(zvMemoryMeshShapeSection, MMSection, ZV_NULL, 0, 0, ZV_NULL, s_memorySectionMembers, ZV_NULL);
ZV_CLASS_RECORD(zvMemoryMeshShape, zvMemoryMeshShape, &zvMeshShapeClass, 1, 0, ZV_NULL, s_memoryShapeMembers, ZV_NULL);
ZV_CLASS_RECORD(zvMeshTextureRawBufferDescriptor, MT::RawBufferDescriptor, ZV_NULL, 0, 0, ZV_NULL, s_rawBufferMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvMeshTexture, MT, &zvReferencedObjectClass, 0, 0, s_textureEnums, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvMassProperties, zvMassProperties, ZV_NULL, 1, 0, ZV_NULL, s_massPropertiesMembers, ZV_NULL);
// The enum slot is null because the three enums used by these members are listed by the parent,
// zvMeshTexture.
ZV_CLASS_RECORD(zvMemoryMeshTexture, zvMemoryMeshTexture, &zvMeshTextureClass, 2, 0, ZV_NULL, s_memoryTextureMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvMeshMaterial, zvMeshMaterial, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvMemoryMeshMaterial, zvMemoryMeshMaterial, &zvMeshMaterialClass, 2, 0, ZV_NULL,
                s_memoryMaterialMembers, ZV_NULL);
ZV_CLASS_RECORD(zvMeshBody, zvMeshBody, &zvReferencedObjectClass, 0, 0, s_bodyEnums, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvMemoryMeshBody, zvMemoryMeshBody, &zvMeshBodyClass, 0, 0, ZV_NULL, s_memoryBodyMembers, ZV_NULL);

// The memory vertex buffer keeps the query of its base: it reports no class.
const zvClass* zvMultipleVertexBuffer::getReflectedClass() const
{
    // The result is the address of a static record: it is not null, and the caller has nothing to
    // release. The other queries below work the same way, each naming the record of its own class
    // and not that of its parent.
    return &zvMultipleVertexBufferClass;
}
const zvClass* zvStorageSkinnedMeshShape::getReflectedClass() const
{
    return &zvStorageSkinnedMeshShapeClass;
}
const zvClass* zvSkinnedRefMeshShape::getReflectedClass() const
{
    return &zvSkinnedRefMeshShapeClass;
}
const zvClass* zvSkinBinding::getReflectedClass() const
{
    return &zvSkinBindingClass;
}
const zvClass* zvMemoryMeshShape::getReflectedClass() const
{
    return &zvMemoryMeshShapeClass;
}
const zvClass* zvIndexedTransformSet::getReflectedClass() const
{
    return &zvIndexedTransformSetClass;
}
const zvClass* zvMemoryMeshTexture::getReflectedClass() const
{
    return &zvMemoryMeshTextureClass;
}
const zvClass* zvMemoryMeshMaterial::getReflectedClass() const
{
    return &zvMemoryMeshMaterialClass;
}
const zvClass* zvMemoryMeshBody::getReflectedClass() const
{
    return &zvMemoryMeshBodyClass;
}

// The hook macros build these names by pasting SCOPED_ onto the record name, so a class given a
// type info needs a line here; without one the pasted word stays an undeclared identifier and the
// build stops. For zvVertexFormatElement the type info receives both the flat name and
// "!zvVertexFormat::Element". The interfaces have no entry because their hooks create no type
// info.
#define SCOPED_zvVertexFormatElement "!zvVertexFormat::Element"
#define SCOPED_zvVertexFormat "!zvVertexFormat"
#define SCOPED_zvMeshBoneIndexMapping "!zvMeshBoneIndexMapping"
#define SCOPED_zvMemoryMeshVertexBuffer "!zvMemoryMeshVertexBuffer"
#define SCOPED_zvMultipleVertexBufferElementInfo "!zvMultipleVertexBuffer::ElementInfo"
#define SCOPED_zvMultipleVertexBufferLockedElement "!zvMultipleVertexBuffer::LockedElement"
#define SCOPED_zvMultipleVertexBufferVertexBufferInfo "!zvMultipleVertexBuffer::VertexBufferInfo"
#define SCOPED_zvMultipleVertexBuffer "!zvMultipleVertexBuffer"
#define SCOPED_zvSkinnedMeshShapeBoneSet "!zvSkinnedMeshShape::BoneSet"
#define SCOPED_zvSkinnedMeshShapeBoneSection "!zvSkinnedMeshShape::BoneSection"
#define SCOPED_zvSkinnedMeshShapePart "!zvSkinnedMeshShape::Part"
#define SCOPED_zvStorageSkinnedMeshShape "!zvStorageSkinnedMeshShape"
#define SCOPED_zvSkinnedRefMeshShape "!zvSkinnedRefMeshShape"
#define SCOPED_zvSkinBinding "!zvSkinBinding"
#define SCOPED_zvMeshSection "!zvMeshSection"
#define SCOPED_zvMeshSectionCinfo "!zvMeshSectionCinfo"
#define SCOPED_zvIndexedTransformSet "!zvIndexedTransformSet"
// The string spells the real nested name, while the record name is flat and the code above uses
// the alias MMSection. Renaming the class means changing this text by hand, as the compiler does
// not check it.
#define SCOPED_zvMemoryMeshShapeSection "!zvMemoryMeshShape::Section"
#define SCOPED_zvMemoryMeshShape "!zvMemoryMeshShape"
#define SCOPED_zvMeshTextureRawBufferDescriptor "!zvMeshTexture::RawBufferDescriptor"
#define SCOPED_zvMemoryMeshTexture "!zvMemoryMeshTexture"
#define SCOPED_zvMemoryMeshMaterial "!zvMemoryMeshMaterial"
#define SCOPED_zvMemoryMeshBody "!zvMemoryMeshBody"
#define SCOPED_zvMassProperties "!zvMassProperties"

// The interfaces: their records only.
#define ZV_MESH_INTERFACE_HOOKS(NAME)                                                                                  \
    const zvClass* NAME##_staticClass()                                                                                \
    {                                                                                                                  \
        return &NAME##Class;                                                                                           \
    }

// Hooks of a plain structure: finishing keeps the loaded words (strings and arrays stay as stored).
#define ZV_MESH_PLAIN_HOOKS(NAME, CLASS)                                                                               \
    const zvClass* NAME##_staticClass()                                                                                \
    {                                                                                                                  \
        return &NAME##Class;                                                                                           \
    }                                                                                                                  \
    void NAME##_finishCtor(void*, int) {}                                                                              \
    void NAME##_cleanup(void* object)                                                                                  \
    {                                                                                                                  \
        zvCleanupInPlace<CLASS>(object);                                                                               \
    }                                                                                                                  \
    constinit const zvTypeInfo NAME##TypeInfo(#NAME, SCOPED_##NAME, NAME##_finishCtor, NAME##_cleanup, ZV_NULL,        \
                                              int(sizeof(CLASS)));

// The type info of a class with virtual operations over its hooks.
#define ZV_MESH_TYPE_INFO(NAME, CLASS)                                                                                 \
    const zvClass* NAME##_staticClass()                                                                                \
    {                                                                                                                  \
        return &NAME##Class;                                                                                           \
    }                                                                                                                  \
    constinit zvTypeInfo NAME##TypeInfo(#NAME, SCOPED_##NAME, NAME##_finishCtor, NAME##_cleanup, ZV_NULL,              \
                                        int(sizeof(CLASS)));

// Hooks of a class with virtual operations: the finish constructor keeps every loaded word but the
// table, then FIX_UP (null: none) checks what was loaded.
#define ZV_MESH_REFERENCED_HOOKS(NAME, CLASS, FIX_UP)                                                                  \
    void NAME##_finishCtor(void* object, int finishFlag)                                                               \
    {                                                                                                                  \
        zvFinishObject<CLASS>(object, finishFlag, FIX_UP);                                                             \
    }                                                                                                                  \
    void NAME##_cleanup(void* object)                                                                                  \
    {                                                                                                                  \
        zvCleanupInPlace<CLASS>(object);                                                                               \
    }                                                                                                                  \
    const void* NAME##_getVtable()                                                                                     \
    {                                                                                                                  \
        static const void* const s_vtable = zvVtableOf<CLASS>();                                                       \
        return s_vtable;                                                                                               \
    }                                                                                                                  \
    ZV_MESH_TYPE_INFO(NAME, CLASS)

// Gives the null a function pointer type that takes the object and the finish flag. A bare null
// would carry no such signature for zvFinishObject<CLASS> to work with.
#define ZV_MESH_NO_FIX_UP(CLASS) static_cast<void (*)(CLASS&, int)>(ZV_NULL)

// Each line defines functions and, except for interfaces, a type info; they end without semicolons
// because the expansions are complete definitions. The kind has to match the class. A plain
// structure gets an empty finish function, which would not restore a virtual table, so classes
// with virtual operations take the referenced or type-info form. The multiple buffer, the storage
// skinned shape and the skinned reference shape pass their own finishLoaded to run after loading;
// the other five referenced classes pass the typed null.
ZV_MESH_PLAIN_HOOKS(zvVertexFormatElement, Element)
ZV_MESH_PLAIN_HOOKS(zvVertexFormat, VF)
ZV_MESH_PLAIN_HOOKS(zvMeshBoneIndexMapping, zvMeshBoneIndexMapping)
ZV_MESH_INTERFACE_HOOKS(zvMeshVertexBuffer)
ZV_MESH_PLAIN_HOOKS(zvMeshSection, MS)
ZV_MESH_PLAIN_HOOKS(zvMeshSectionCinfo, zvMeshSectionCinfo)
ZV_MESH_INTERFACE_HOOKS(zvMeshShape)
// Its hooks live beside the buffer, which checks its layout on finishing.
ZV_MESH_TYPE_INFO(zvMemoryMeshVertexBuffer, zvMemoryMeshVertexBuffer)
ZV_MESH_PLAIN_HOOKS(zvMultipleVertexBufferElementInfo, MVB::ElementInfo)
ZV_MESH_PLAIN_HOOKS(zvMultipleVertexBufferLockedElement, MVB::LockedElement)
ZV_MESH_PLAIN_HOOKS(zvMultipleVertexBufferVertexBufferInfo, MVB::VertexBufferInfo)
ZV_MESH_REFERENCED_HOOKS(zvMultipleVertexBuffer, MVB, &MVB::finishLoaded)
ZV_MESH_PLAIN_HOOKS(zvSkinnedMeshShapeBoneSet, SMS::BoneSet)
ZV_MESH_PLAIN_HOOKS(zvSkinnedMeshShapeBoneSection, SMS::BoneSection)
ZV_MESH_PLAIN_HOOKS(zvSkinnedMeshShapePart, SMS::Part)
ZV_MESH_INTERFACE_HOOKS(zvSkinnedMeshShape)
ZV_MESH_REFERENCED_HOOKS(zvStorageSkinnedMeshShape, zvStorageSkinnedMeshShape, &zvStorageSkinnedMeshShape::finishLoaded)
ZV_MESH_REFERENCED_HOOKS(zvSkinnedRefMeshShape, zvSkinnedRefMeshShape, &zvSkinnedRefMeshShape::finishLoaded)
ZV_MESH_REFERENCED_HOOKS(zvSkinBinding, zvSkinBinding, ZV_MESH_NO_FIX_UP(zvSkinBinding))
ZV_MESH_REFERENCED_HOOKS(zvIndexedTransformSet, zvIndexedTransformSet, ZV_MESH_NO_FIX_UP(zvIndexedTransformSet))
ZV_MESH_PLAIN_HOOKS(zvMemoryMeshShapeSection, MMSection)
// Its hooks live beside the shape, which checks its sections on finishing.
ZV_MESH_TYPE_INFO(zvMemoryMeshShape, zvMemoryMeshShape)
ZV_MESH_PLAIN_HOOKS(zvMeshTextureRawBufferDescriptor, MT::RawBufferDescriptor)
ZV_MESH_INTERFACE_HOOKS(zvMeshTexture)
ZV_MESH_PLAIN_HOOKS(zvMassProperties, zvMassProperties)
ZV_MESH_REFERENCED_HOOKS(zvMemoryMeshTexture, zvMemoryMeshTexture, ZV_MESH_NO_FIX_UP(zvMemoryMeshTexture))
ZV_MESH_INTERFACE_HOOKS(zvMeshMaterial)
ZV_MESH_REFERENCED_HOOKS(zvMemoryMeshMaterial, zvMemoryMeshMaterial, ZV_MESH_NO_FIX_UP(zvMemoryMeshMaterial))
ZV_MESH_INTERFACE_HOOKS(zvMeshBody)
ZV_MESH_REFERENCED_HOOKS(zvMemoryMeshBody, zvMemoryMeshBody, ZV_MESH_NO_FIX_UP(zvMemoryMeshBody))

ZV_REGISTRATION_UNIT(zvCommonGeometryUtilitiesTypeInfos, 100)
{
    // Applies ZV_SET_LISTED_VTABLE to the listed classes. The type infos above are built as
    // constants with a null argument after the cleanup function, and those of classes with virtual
    // operations are not const, unlike those of plain structures, so they can still be written
    // here. The _getVtable functions look the table up on their first call and keep it in a local
    // static. A new class with virtual operations has to be in this list as well as among the
    // hooks above.
    ZV_GEOMETRY_UTILITIES_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)
}
