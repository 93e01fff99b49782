/*
 * Describes the scene-data classes to the reflection system as constant tables. Enum item tables
 * feed enum arrays, these feed member tables, and each ZV_CLASS_RECORD ties a member table to its
 * type, parent record, enums and defaults. The hook macros then give a class its finish and
 * cleanup functions and a type info that refers to them, and the registration unit at the end goes
 * through the class list to set table pointers. Member tables mirror the class declarations, so a
 * field that is added, removed or retyped there has to be changed here as well.
 */
#include <Common/SceneData/Reflection/zvxSceneDataClassRecords.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/GeometryUtilities/Registration/zvGeometryUtilitiesClassRecords.h>
#include <Common/SceneData/Attributes/zvxAttributeGroup.h>
#include <Common/SceneData/Graph/zvxScene.h>
#include <Common/SceneData/Graph/zvxSceneObjects.h>
#include <Common/SceneData/Material/zvxMaterial.h>
#include <Common/SceneData/Material/zvxMaterialShader.h>
#include <Common/SceneData/Environment/zvxEnvironment.h>
#include <Common/SceneData/Mesh/zvxBlobMeshShape.h>
#include <Common/SceneData/Material/zvxTexture.h>
#include <Common/SceneData/Mesh/zvxMesh.h>
#include <Common/SceneData/Mesh/zvxVertexAnimation.h>
#include <Common/SceneData/Mesh/zvxIndexBuffer.h>
#include <Common/SceneData/Mesh/zvxVertexBuffer.h>

// The reflected classes have virtual tables; their offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // Short names for use as macro arguments in the tables below. Desc owns two enums that the
    // tables of other types point into as well.
    typedef zvxVertexDescription Desc;
    typedef zvxVertexDescription::ElementDecl Decl;
    typedef zvxVertexBuffer::VertexData VertexData;

    // These values also choose the home array in zvxVertexBuffer, so a new data type needs a case
    // in homeStride, dataPtr and getElementSize besides an entry here.
    constexpr zvClassEnum::Item s_dataTypeItems[] = {
        ZV_ENUM_ITEM(Desc, ZVX_DT_NONE),   ZV_ENUM_ITEM(Desc, ZVX_DT_UINT8), ZV_ENUM_ITEM(Desc, ZVX_DT_INT16),
        ZV_ENUM_ITEM(Desc, ZVX_DT_UINT32), ZV_ENUM_ITEM(Desc, ZVX_DT_FLOAT),
    };
    // The values double from 1 to 256, yet they are recorded as a plain enum, because a
    // declaration carries a single usage and is matched by equality.
    constexpr zvClassEnum::Item s_dataUsageItems[] = {
        ZV_ENUM_ITEM(Desc, ZVX_DU_NONE),         ZV_ENUM_ITEM(Desc, ZVX_DU_POSITION),
        ZV_ENUM_ITEM(Desc, ZVX_DU_COLOR),        ZV_ENUM_ITEM(Desc, ZVX_DU_NORMAL),
        ZV_ENUM_ITEM(Desc, ZVX_DU_TANGENT),      ZV_ENUM_ITEM(Desc, ZVX_DU_BINORMAL),
        ZV_ENUM_ITEM(Desc, ZVX_DU_TEXCOORD),     ZV_ENUM_ITEM(Desc, ZVX_DU_BLENDWEIGHTS),
        ZV_ENUM_ITEM(Desc, ZVX_DU_BLENDINDICES), ZV_ENUM_ITEM(Desc, ZVX_DU_USERDATA),
    };
    // Member tables refer to these by position: [0] for m_type, [1] for m_usage and for m_use of
    // the animation's usage map. An entry inserted ahead of them would silently bind those members
    // to another enum. With constinit the array is ready before start-up code runs, so nothing
    // depends on the order of dynamic initialisation.
    constinit const zvClassEnum s_descEnums[] = {ZV_ENUM("DataType", s_dataTypeItems),
                                                 ZV_ENUM("DataUsage", s_dataUsageItems)};

    // For an ENUM member the fourth argument is the storage type, here UINT16 for both, matching
    // the zvUint16 fields of the declaration. The last argument says which enum the stored value
    // belongs to.
    constexpr zvClassMember s_declMembers[] = {
        ZV_MEMBER(Decl, m_byteOffset, UINT32, VOID),
        ZV_MEMBER(Decl, m_type, ENUM, UINT16, ZV_NULL, &s_descEnums[0]),
        ZV_MEMBER(Decl, m_usage, ENUM, UINT16, ZV_NULL, &s_descEnums[1]),
        ZV_MEMBER(Decl, m_byteStride, UINT32, VOID),
        ZV_MEMBER(Decl, m_numElements, UINT8, VOID),
        ZV_MEMBER(Decl, m_channelID, STRINGPTR, VOID),
    };
    // An array of structures names the record of its element type. Only the address of that record
    // is used, so the record itself can be defined further down.
    constexpr zvClassMember s_descMembers[] = {
        ZV_MEMBER(Desc, m_decls, ARRAY, STRUCT, &zvxVertexDescriptionElementDeclClass),
    };
    // The two float arrays are listed as UINT32 because the class declares them as arrays of
    // 32-bit words; what an element really is can be told only from the vertex description. Count
    // and strides are recorded beside the arrays, so loaded values may disagree with the loaded
    // array sizes, which is what checkVertexBuffer tests.
    constexpr zvClassMember s_vertexDataMembers[] = {
        ZV_MEMBER(VertexData, m_vectorData, ARRAY, UINT32),  ZV_MEMBER(VertexData, m_floatData, ARRAY, UINT32),
        ZV_MEMBER(VertexData, m_uint32Data, ARRAY, UINT32),  ZV_MEMBER(VertexData, m_uint16Data, ARRAY, UINT16),
        ZV_MEMBER(VertexData, m_uint8Data, ARRAY, UINT8),    ZV_MEMBER(VertexData, m_numVerts, UINT32, VOID),
        ZV_MEMBER(VertexData, m_vectorStride, UINT32, VOID), ZV_MEMBER(VertexData, m_floatStride, UINT32, VOID),
        ZV_MEMBER(VertexData, m_uint32Stride, UINT32, VOID), ZV_MEMBER(VertexData, m_uint16Stride, UINT32, VOID),
        ZV_MEMBER(VertexData, m_uint8Stride, UINT32, VOID),
    };
    // STRUCT followed by VOID marks a member embedded by value, in contrast to POINTER followed by
    // STRUCT, which refers to a separate object.
    constexpr zvClassMember s_vertexBufferMembers[] = {
        ZV_MEMBER(zvxVertexBuffer, m_data, STRUCT, VOID, &zvxVertexBufferVertexDataClass),
        ZV_MEMBER(zvxVertexBuffer, m_desc, STRUCT, VOID, &zvxVertexDescriptionClass),
    };

    // zvxEnum is itself scene data, an object holding value and name pairs. It is not the
    // zvClassEnum used in these tables to describe C++ enums, so do not mix the two.
    constexpr zvClassMember s_enumItemMembers[] = {
        ZV_MEMBER(zvxEnum::Item, m_value, INT32, VOID),
        ZV_MEMBER(zvxEnum::Item, m_name, STRINGPTR, VOID),
    };
    constexpr zvClassMember s_enumMembers[] = {
        ZV_MEMBER(zvxEnum, m_items, ARRAY, STRUCT, &zvxEnumItemClass),
    };
    // Lists just what this class adds. Its parent record is that of zvxSparselyAnimatedInt, which
    // already describes the integers and their times.
    constexpr zvClassMember s_sparseEnumMembers[] = {
        ZV_MEMBER(zvxSparselyAnimatedEnum, m_enum, POINTER, STRUCT, &zvxEnumClass),
    };

    constexpr zvClassEnum::Item s_hintItems[] = {
        ZV_ENUM_ITEM(zvxAttribute, HINT_NONE),
        ZV_ENUM_ITEM(zvxAttribute, HINT_IGNORE),
        ZV_ENUM_ITEM(zvxAttribute, HINT_TRANSFORM),
        ZV_ENUM_ITEM(zvxAttribute, HINT_SCALE),
        ZV_ENUM_ITEM(zvxAttribute, HINT_TRANSFORM_AND_SCALE),
        ZV_ENUM_ITEM(zvxAttribute, HINT_FLIP),
    };
    constinit const zvClassEnum s_attributeEnums[] = {ZV_ENUM("Hint", s_hintItems)};
    // Lets the tables of the animated vector, matrix and float classes share the enum that belongs
    // to zvxAttribute, so there is one list of hints to maintain.
    constexpr const zvClassEnum* HINT = &s_attributeEnums[0];

    // The attributes lie in the array as whole structures, not behind pointers, so the element
    // record is that of zvxAttribute itself.
    constexpr zvClassMember s_groupMembers[] = {
        ZV_MEMBER(zvxAttributeGroup, m_name, STRINGPTR, VOID),
        ZV_MEMBER(zvxAttributeGroup, m_attributes, ARRAY, STRUCT, &zvxAttributeClass),
    };
    // The value is typed by the common base record, so an attribute can refer to objects of
    // different classes, such as the animated and sparsely animated ones recorded here.
    constexpr zvClassMember s_attributeMembers[] = {
        ZV_MEMBER(zvxAttribute, m_name, STRINGPTR, VOID),
        ZV_MEMBER(zvxAttribute, m_value, POINTER, STRUCT, &zvReferencedObjectClass),
    };
    // Values and times are separate arrays, and nothing in the record ties their lengths together.
    // The integer and boolean tables below have the same shape.
    constexpr zvClassMember s_sparseStringMembers[] = {
        ZV_MEMBER(zvxSparselyAnimatedString, m_strings, ARRAY, STRINGPTR),
        ZV_MEMBER(zvxSparselyAnimatedString, m_times, ARRAY, REAL),
    };
    // Also serves zvxSparselyAnimatedEnum, which gets both members through its parent record; a
    // change here therefore affects two classes.
    constexpr zvClassMember s_sparseIntMembers[] = {
        ZV_MEMBER(zvxSparselyAnimatedInt, m_ints, ARRAY, INT32),
        ZV_MEMBER(zvxSparselyAnimatedInt, m_times, ARRAY, REAL),
    };
    constexpr zvClassMember s_sparseBoolMembers[] = {
        ZV_MEMBER(zvxSparselyAnimatedBool, m_bools, ARRAY, BOOL),
        ZV_MEMBER(zvxSparselyAnimatedBool, m_times, ARRAY, REAL),
    };

    constexpr zvClassEnum::Item s_indexTypeItems[] = {
        ZV_ENUM_ITEM(zvxIndexBuffer, INDEX_TYPE_INVALID),   ZV_ENUM_ITEM(zvxIndexBuffer, INDEX_TYPE_TRI_LIST),
        ZV_ENUM_ITEM(zvxIndexBuffer, INDEX_TYPE_TRI_STRIP), ZV_ENUM_ITEM(zvxIndexBuffer, INDEX_TYPE_TRI_FAN),
        ZV_ENUM_ITEM(zvxIndexBuffer, INDEX_TYPE_MAX_ID),
    };
    constinit const zvClassEnum s_indexBufferEnums[] = {ZV_ENUM("IndexType", s_indexTypeItems)};
    // The 16-bit and 32-bit indices have an array each, and the record does not say which one is
    // in use. The index type is stored in a signed byte, hence INT8.
    constexpr zvClassMember s_indexBufferMembers[] = {
        ZV_MEMBER(zvxIndexBuffer, m_indexType, ENUM, INT8, ZV_NULL, &s_indexBufferEnums[0]),
        ZV_MEMBER(zvxIndexBuffer, m_indices16, ARRAY, UINT16),
        ZV_MEMBER(zvxIndexBuffer, m_indices32, ARRAY, UINT32),
        ZV_MEMBER(zvxIndexBuffer, m_vertexBaseOffset, UINT32, VOID),
        ZV_MEMBER(zvxIndexBuffer, m_length, UINT32, VOID),
    };

    // Nodes, node selection sets, materials and user channel infos name this class's record as
    // their parent. Their own tables leave m_attributeGroups out for that reason; listing it again
    // would describe the same field twice.
    constexpr zvClassMember s_holderMembers[] = {
        ZV_MEMBER(zvxAttributeHolder, m_attributeGroups, ARRAY, STRUCT, &zvxAttributeGroupClass),
    };
    // The keys are recorded as a flat list of floats, so the number of floats that make up one key
    // is not part of the record. The quaternion and matrix tables below work the same way.
    constexpr zvClassMember s_animatedVectorMembers[] = {
        ZV_MEMBER(zvxAnimatedVector, m_vectors, ARRAY, REAL),
        ZV_MEMBER(zvxAnimatedVector, m_hint, ENUM, UINT8, ZV_NULL, HINT),
    };
    // There is no hint member here, unlike in the vector, matrix and float tables around it.
    constexpr zvClassMember s_animatedQuaternionMembers[] = {
        ZV_MEMBER(zvxAnimatedQuaternion, m_quaternions, ARRAY, REAL),
    };
    constexpr zvClassMember s_animatedMatrixMembers[] = {
        ZV_MEMBER(zvxAnimatedMatrix, m_matrices, ARRAY, REAL),
        ZV_MEMBER(zvxAnimatedMatrix, m_hint, ENUM, UINT8, ZV_NULL, HINT),
    };
    constexpr zvClassMember s_animatedFloatMembers[] = {
        ZV_MEMBER(zvxAnimatedFloat, m_floats, ARRAY, REAL),
        ZV_MEMBER(zvxAnimatedFloat, m_hint, ENUM, UINT8, ZV_NULL, HINT),
    };

    typedef zvxVertexAnimation::UsageMap UsageMap;
    // m_use borrows the DataUsage enum of zvxVertexDescription, so the record of this type passes
    // no enums of its own. The two usage indices are single bytes, which limits each to the range
    // 0 to 255.
    constexpr zvClassMember s_usageMapMembers[] = {
        ZV_MEMBER(UsageMap, m_use, ENUM, UINT16, ZV_NULL, &s_descEnums[1]),
        ZV_MEMBER(UsageMap, m_useIndexOrig, UINT8, VOID),
        ZV_MEMBER(UsageMap, m_useIndexLocal, UINT8, VOID),
    };
    // m_vertData is embedded by value and its class has virtual operations. That is why this class
    // is finished with vertexAnimationSlots instead of the slot list the other classes use by
    // default.
    constexpr zvClassMember s_vertexAnimationMembers[] = {
        ZV_MEMBER(zvxVertexAnimation, m_time, REAL, VOID),
        ZV_MEMBER(zvxVertexAnimation, m_vertData, STRUCT, VOID, &zvxVertexBufferClass),
        ZV_MEMBER(zvxVertexAnimation, m_vertexIndexMap, ARRAY, INT32),
        ZV_MEMBER(zvxVertexAnimation, m_componentMap, ARRAY, STRUCT, &zvxVertexAnimationUsageMapClass),
    };

    constexpr zvClassEnum::Item s_controlTypeItems[] = {
        ZV_ENUM_ITEM(zvxSpline, BEZIER_SMOOTH), ZV_ENUM_ITEM(zvxSpline, BEZIER_CORNER), ZV_ENUM_ITEM(zvxSpline, LINEAR),
        ZV_ENUM_ITEM(zvxSpline, CUSTOM)};
    // Attached to the spline's record, although the members that use it are in the control point.
    constinit const zvClassEnum s_splineEnums[] = {ZV_ENUM("ControlType", s_controlTypeItems)};
    typedef zvxSpline::ControlPoint ControlPoint;
    // The incoming and the outgoing side have a type each, both described by the one ControlType
    // enum, so the two ends of a point can differ.
    constexpr zvClassMember s_controlPointMembers[] = {
        ZV_MEMBER(ControlPoint, m_position, VECTOR4, VOID),
        ZV_MEMBER(ControlPoint, m_tangentIn, VECTOR4, VOID),
        ZV_MEMBER(ControlPoint, m_tangentOut, VECTOR4, VOID),
        ZV_MEMBER(ControlPoint, m_inType, ENUM, UINT8, ZV_NULL, &s_splineEnums[0]),
        ZV_MEMBER(ControlPoint, m_outType, ENUM, UINT8, ZV_NULL, &s_splineEnums[0]),
    };
    // Control points are stored in the array by value, in contrast to the pointer arrays that the
    // scene uses for its objects.
    constexpr zvClassMember s_splineMembers[] = {
        ZV_MEMBER(zvxSpline, m_controlPoints, ARRAY, STRUCT, &zvxSplineControlPointClass),
        ZV_MEMBER(zvxSpline, m_isClosed, BOOL, VOID),
    };

    typedef zvxNode::AnnotationData Annotation;
    // Nodes keep these pairs by value in m_annotations, so an annotation has no identity of its
    // own and cannot be shared between nodes.
    constexpr zvClassMember s_annotationMembers[] = {
        ZV_MEMBER(Annotation, m_time, REAL, VOID),
        ZV_MEMBER(Annotation, m_description, STRINGPTR, VOID),
    };
    // m_children points back to this class's own record, which works because the table needs the
    // address of the record and not its contents. m_object is typed by the base record, so a node
    // can refer to different kinds of scene object. The attribute groups are not listed, as they
    // come from the parent record.
    constexpr zvClassMember s_nodeMembers[] = {
        ZV_MEMBER(zvxNode, m_name, STRINGPTR, VOID),
        ZV_MEMBER(zvxNode, m_object, POINTER, STRUCT, &zvReferencedObjectClass),
        ZV_MEMBER(zvxNode, m_keyFrames, ARRAY, MATRIX4),
        ZV_MEMBER(zvxNode, m_children, ARRAY, POINTER, &zvxNodeClass),
        ZV_MEMBER(zvxNode, m_annotations, ARRAY, STRUCT, &zvxNodeAnnotationDataClass),
        ZV_MEMBER(zvxNode, m_linearKeyFrameHints, ARRAY, REAL),
        ZV_MEMBER(zvxNode, m_userProperties, STRINGPTR, VOID),
        ZV_MEMBER(zvxNode, m_selected, BOOL, VOID),
        ZV_MEMBER(zvxNode, m_bone, BOOL, VOID),
    };

    typedef zvxMaterial M;
    constexpr zvClassEnum::Item s_textureTypeItems[] = {
        ZV_ENUM_ITEM(M, TEX_UNKNOWN),   ZV_ENUM_ITEM(M, TEX_DIFFUSE),          ZV_ENUM_ITEM(M, TEX_REFLECTION),
        ZV_ENUM_ITEM(M, TEX_BUMP),      ZV_ENUM_ITEM(M, TEX_NORMAL),           ZV_ENUM_ITEM(M, TEX_DISPLACEMENT),
        ZV_ENUM_ITEM(M, TEX_SPECULAR),  ZV_ENUM_ITEM(M, TEX_SPECULARANDGLOSS), ZV_ENUM_ITEM(M, TEX_OPACITY),
        ZV_ENUM_ITEM(M, TEX_EMISSIVE),  ZV_ENUM_ITEM(M, TEX_REFRACTION),       ZV_ENUM_ITEM(M, TEX_GLOSS),
        ZV_ENUM_ITEM(M, TEX_DOMINANTS), ZV_ENUM_ITEM(M, TEX_NOTEXPORTED),
    };
    // Written out as pairs of number and name rather than with ZV_ENUM_ITEM, so the numbers have
    // to be kept right by hand. Stage n has the key 256 + n: stage 0 is 256, stage 15 is 271, and
    // the closing MAX entry is 272, one past the last stage.
    constexpr zvClassEnum::Item s_propertyKeyItems[] = {
        {1, "PROPERTY_MTL_TYPE_BLEND"},      {256, "PROPERTY_MTL_UV_ID_STAGE0"},  {257, "PROPERTY_MTL_UV_ID_STAGE1"},
        {258, "PROPERTY_MTL_UV_ID_STAGE2"},  {259, "PROPERTY_MTL_UV_ID_STAGE3"},  {260, "PROPERTY_MTL_UV_ID_STAGE4"},
        {261, "PROPERTY_MTL_UV_ID_STAGE5"},  {262, "PROPERTY_MTL_UV_ID_STAGE6"},  {263, "PROPERTY_MTL_UV_ID_STAGE7"},
        {264, "PROPERTY_MTL_UV_ID_STAGE8"},  {265, "PROPERTY_MTL_UV_ID_STAGE9"},  {266, "PROPERTY_MTL_UV_ID_STAGE10"},
        {267, "PROPERTY_MTL_UV_ID_STAGE11"}, {268, "PROPERTY_MTL_UV_ID_STAGE12"}, {269, "PROPERTY_MTL_UV_ID_STAGE13"},
        {270, "PROPERTY_MTL_UV_ID_STAGE14"}, {271, "PROPERTY_MTL_UV_ID_STAGE15"}, {272, "PROPERTY_MTL_UV_ID_STAGE_MAX"},
    };
    constexpr zvClassEnum::Item s_uvMappingItems[] = {ZV_ENUM_ITEM(M, UVMA_SRT), ZV_ENUM_ITEM(M, UVMA_TRS),
                                                      ZV_ENUM_ITEM(M, UVMA_3DSMAX_STYLE),
                                                      ZV_ENUM_ITEM(M, UVMA_MAYA_STYLE)};
    constexpr zvClassEnum::Item s_transparencyItems[] = {
        ZV_ENUM_ITEM(M, transp_none), ZV_ENUM_ITEM(M, transp_alpha), ZV_ENUM_ITEM(M, transp_additive),
        ZV_ENUM_ITEM(M, transp_colorkey), ZV_ENUM_ITEM(M, transp_subtractive)};
    // Positions matter here: a texture stage uses [0], and the material uses [2] for the mapping
    // algorithm and [3] for transparency. No member table refers to [1], because a property's key
    // is recorded as a plain UINT32; the key names are reached through the material's record
    // instead.
    constinit const zvClassEnum s_materialEnums[] = {
        ZV_ENUM("TextureType", s_textureTypeItems), ZV_ENUM("PropertyKey", s_propertyKeyItems),
        ZV_ENUM("UVMappingAlgorithm", s_uvMappingItems), ZV_ENUM("Transparency", s_transparencyItems)};
    typedef zvxMaterial::TextureStage Stage;
    // The texture pointer is typed by the base record, so the in-place and the file texture both
    // fit, each having zvReferencedObject as its parent. The usage hint takes its names from the
    // material's TextureType enum.
    constexpr zvClassMember s_stageMembers[] = {
        ZV_MEMBER(Stage, m_texture, POINTER, STRUCT, &zvReferencedObjectClass),
        ZV_MEMBER(Stage, m_usageHint, ENUM, INT32, ZV_NULL, &s_materialEnums[0]),
        ZV_MEMBER(Stage, m_tcoordChannel, INT32, VOID),
    };
    // The coordinate channel is the one member with a stated default, -1; the texture and the
    // usage hint have none. The table is built at compile time against the member table above it,
    // so the two belong together when a member is renamed or removed.
    constexpr auto s_stageDefaults = zvReflect::defaults(s_stageMembers, ZV_DEFAULT_VALUE(Stage, m_tcoordChannel, -1));
    typedef zvxMaterial::Property Property;
    // Both are recorded as raw 32-bit words. The record does not say what type a value has, nor
    // does it tie m_key to the PropertyKey enum.
    constexpr zvClassMember s_propertyMembers[] = {
        ZV_MEMBER(Property, m_key, UINT32, VOID),
        ZV_MEMBER(Property, m_value, UINT32, VOID),
    };
    // m_subMaterials refers back to the material's own record, so materials can nest. The two enum
    // members differ in storage, UINT32 for the mapping algorithm and UINT8 for transparency; each
    // has to match the width of its field, or neighbouring bytes would be taken as part of the
    // value.
    constexpr zvClassMember s_materialMembers[] = {
        ZV_MEMBER(M, m_name, STRINGPTR, VOID),
        ZV_MEMBER(M, m_stages, ARRAY, STRUCT, &zvxMaterialTextureStageClass),
        ZV_MEMBER(M, m_diffuseColor, VECTOR4, VOID),
        ZV_MEMBER(M, m_ambientColor, VECTOR4, VOID),
        ZV_MEMBER(M, m_specularColor, VECTOR4, VOID),
        ZV_MEMBER(M, m_emissiveColor, VECTOR4, VOID),
        ZV_MEMBER(M, m_subMaterials, ARRAY, POINTER, &zvxMaterialClass),
        ZV_MEMBER(M, m_extraData, POINTER, STRUCT, &zvReferencedObjectClass),
        ZV_MEMBER(M, m_uvMapScale, REAL, VOID),
        ZV_MEMBER(M, m_uvMapOffset, REAL, VOID),
        ZV_MEMBER(M, m_uvMapRotation, REAL, VOID),
        ZV_MEMBER(M, m_uvMapAlgorithm, ENUM, UINT32, ZV_NULL, &s_materialEnums[2]),
        ZV_MEMBER(M, m_specularMultiplier, REAL, VOID),
        ZV_MEMBER(M, m_specularExponent, REAL, VOID),
        ZV_MEMBER(M, m_transparency, ENUM, UINT8, ZV_NULL, &s_materialEnums[3]),
        ZV_MEMBER(M, m_userData, ULONG, VOID),
        ZV_MEMBER(M, m_properties, ARRAY, STRUCT, &zvxMaterialPropertyClass),
    };
    // Together these defaults describe an unchanged mapping: scale 1 and 1, offset 0 and 0,
    // rotation 0. Scale and offset hold two values, hence the array form, and the algorithm is
    // cast to zvUint32 to agree with its recorded storage. Members that are not named, such as the
    // colours, have no stated default.
    constexpr auto s_materialDefaults = zvReflect::defaults(
        s_materialMembers, ZV_DEFAULT_ARRAY(M, m_uvMapScale, 1.0f, 1.0f), ZV_DEFAULT_ARRAY(M, m_uvMapOffset, 0.0f, 0.0f),
        ZV_DEFAULT_VALUE(M, m_uvMapRotation, 0.0f),
        ZV_DEFAULT_VALUE(M, m_uvMapAlgorithm, zvUint32(M::UVMA_3DSMAX_STYLE)), ZV_DEFAULT_ZERO(M, m_userData));

    // FLOAT, DISTANCE and ANGLE are 0, 1 and 2 in the channel class, whose m_dimensions starts out
    // as FLOAT.
    constexpr zvClassEnum::Item s_dimensionItems[] = {ZV_ENUM_ITEM(zvxVertexFloatDataChannel, FLOAT),
                                                      ZV_ENUM_ITEM(zvxVertexFloatDataChannel, DISTANCE),
                                                      ZV_ENUM_ITEM(zvxVertexFloatDataChannel, ANGLE)};
    constinit const zvClassEnum s_floatChannelEnums[] = {ZV_ENUM("VertexFloatDimensions", s_dimensionItems)};
    // Despite the member's name the elements are single floats, as in the class, so the array size
    // counts floats and not vectors.
    constexpr zvClassMember s_vectorChannelMembers[] = {
        ZV_MEMBER(zvxVertexVectorDataChannel, m_perVertexVectors, ARRAY, REAL)};
    // A selection is a list of 32-bit integers rather than a flag for each vertex. The triangle
    // and edge tables below take the same form, each with its own class so that the kind of
    // selection can be told from the object.
    constexpr zvClassMember s_vertexSelectionMembers[] = {
        ZV_MEMBER(zvxVertexSelectionChannel, m_selectedVertices, ARRAY, INT32)};
    constexpr zvClassMember s_intChannelMembers[] = {ZV_MEMBER(zvxVertexIntDataChannel, m_perVertexInts, ARRAY, INT32)};
    // m_dimensions is an ENUM over UINT8 because the class keeps it in a zvUint8 and not in the
    // enum type, whose size could differ.
    constexpr zvClassMember s_floatChannelMembers[] = {
        ZV_MEMBER(zvxVertexFloatDataChannel, m_perVertexFloats, ARRAY, REAL),
        ZV_MEMBER(zvxVertexFloatDataChannel, m_dimensions, ENUM, UINT8, ZV_NULL, &s_floatChannelEnums[0]),
    };
    constexpr zvClassMember s_triangleSelectionMembers[] = {
        ZV_MEMBER(zvxTriangleSelectionChannel, m_selectedTriangles, ARRAY, INT32)};
    constexpr zvClassMember s_edgeSelectionMembers[] = {
        ZV_MEMBER(zvxEdgeSelectionChannel, m_selectedEdges, ARRAY, INT32)};

    // The texture's content travels inside the object as bytes, whereas zvxTextureFile below
    // records a file name and no data.
    constexpr zvClassMember s_textureInplaceMembers[] = {
        ZV_MEMBER(zvxTextureInplace, m_fileType, CHAR, VOID),
        ZV_MEMBER(zvxTextureInplace, m_data, ARRAY, UINT8),
        ZV_MEMBER(zvxTextureInplace, m_name, STRINGPTR, VOID),
        ZV_MEMBER(zvxTextureInplace, m_originalFilename, STRINGPTR, VOID),
    };
    constexpr zvClassMember s_textureFileMembers[] = {
        ZV_MEMBER(zvxTextureFile, m_filename, STRINGPTR, VOID),
        ZV_MEMBER(zvxTextureFile, m_name, STRINGPTR, VOID),
        ZV_MEMBER(zvxTextureFile, m_originalFilename, STRINGPTR, VOID),
    };
    // The mesh is referred to by pointer, so the binding does not contain it. Nodes are given as
    // strings instead of pointers: the record links a binding to its nodes by name, and renaming a
    // node does not update these strings.
    constexpr zvClassMember s_skinBindingMembers[] = {
        ZV_MEMBER(zvxSkinBinding, m_mesh, POINTER, STRUCT, &zvxMeshClass),
        ZV_MEMBER(zvxSkinBinding, m_nodeNames, ARRAY, STRINGPTR),
        ZV_MEMBER(zvxSkinBinding, m_bindPose, ARRAY, MATRIX4),
        ZV_MEMBER(zvxSkinBinding, m_initSkinTransform, MATRIX4, VOID),
    };
    // The scene's object lists are arrays of pointers with the element class stated, while the
    // nodes hang from the single m_rootNode and are reached through their children. A list of a
    // new class needs that class's record, scoped name and hooks too, not just an entry here.
    constexpr zvClassMember s_sceneMembers[] = {
        ZV_MEMBER(zvxScene, m_modeller, STRINGPTR, VOID),
        ZV_MEMBER(zvxScene, m_asset, STRINGPTR, VOID),
        ZV_MEMBER(zvxScene, m_sceneLength, REAL, VOID),
        ZV_MEMBER(zvxScene, m_numFrames, UINT32, VOID),
        ZV_MEMBER(zvxScene, m_rootNode, POINTER, STRUCT, &zvxNodeClass),
        ZV_MEMBER(zvxScene, m_selectionSets, ARRAY, POINTER, &zvxNodeSelectionSetClass),
        ZV_MEMBER(zvxScene, m_cameras, ARRAY, POINTER, &zvxCameraClass),
        ZV_MEMBER(zvxScene, m_lights, ARRAY, POINTER, &zvxLightClass),
        ZV_MEMBER(zvxScene, m_meshes, ARRAY, POINTER, &zvxMeshClass),
        ZV_MEMBER(zvxScene, m_materials, ARRAY, POINTER, &zvxMaterialClass),
        ZV_MEMBER(zvxScene, m_inplaceTextures, ARRAY, POINTER, &zvxTextureInplaceClass),
        ZV_MEMBER(zvxScene, m_externalTextures, ARRAY, POINTER, &zvxTextureFileClass),
        ZV_MEMBER(zvxScene, m_skinBindings, ARRAY, POINTER, &zvxSkinBindingClass),
        ZV_MEMBER(zvxScene, m_splines, ARRAY, POINTER, &zvxSplineClass),
        ZV_MEMBER(zvxScene, m_appliedTransform, MATRIX3, VOID),
    };
    // Nodes are referred to and not contained, so one node can be in several sets while it stays
    // in the tree under the scene's root.
    constexpr zvClassMember s_selectionSetMembers[] = {
        ZV_MEMBER(zvxNodeSelectionSet, m_selectedNodes, ARRAY, POINTER, &zvxNodeClass),
        ZV_MEMBER(zvxNodeSelectionSet, m_name, STRINGPTR, VOID),
    };
    typedef zvxMesh::UserChannelInfo ChannelInfo;
    // These are descriptions only, a channel name and a class name as text. The channel objects
    // themselves are in the m_userChannels array of each section.
    constexpr zvClassMember s_channelInfoMembers[] = {
        ZV_MEMBER(ChannelInfo, m_name, STRINGPTR, VOID),
        ZV_MEMBER(ChannelInfo, m_className, STRINGPTR, VOID),
    };
    // The two arrays are linked by position: info k describes channel k of each section. That is
    // why zvxMesh::deleteUserChannel has to change the infos and the sections together.
    constexpr zvClassMember s_meshMembers[] = {
        ZV_MEMBER(zvxMesh, m_sections, ARRAY, POINTER, &zvxMeshSectionClass),
        ZV_MEMBER(zvxMesh, m_userChannelInfos, ARRAY, POINTER, &zvxMeshUserChannelInfoClass),
    };
    // m_userChannels is typed by the base record, since its channels can be of different classes:
    // floats, integers, vectors or selections. Vertex buffer, index buffers and material are
    // pointers, which lets a copied section share them with the first, while the bone map is an
    // array of structures held by value.
    constexpr zvClassMember s_sectionMembers[] = {
        ZV_MEMBER(zvxMeshSection, m_vertexBuffer, POINTER, STRUCT, &zvxVertexBufferClass),
        ZV_MEMBER(zvxMeshSection, m_indexBuffers, ARRAY, POINTER, &zvxIndexBufferClass),
        ZV_MEMBER(zvxMeshSection, m_material, POINTER, STRUCT, &zvxMaterialClass),
        ZV_MEMBER(zvxMeshSection, m_userChannels, ARRAY, POINTER, &zvReferencedObjectClass),
        ZV_MEMBER(zvxMeshSection, m_vertexAnimations, ARRAY, POINTER, &zvxVertexAnimationClass),
        ZV_MEMBER(zvxMeshSection, m_linearKeyFrameHints, ARRAY, REAL),
        ZV_MEMBER(zvxMeshSection, m_boneMatrixMap, ARRAY, STRUCT, &zvMeshBoneIndexMappingClass),
    };
    constexpr zvClassEnum::Item s_lightTypeItems[] = {ZV_ENUM_ITEM(zvxLight, POINT_LIGHT),
                                                      ZV_ENUM_ITEM(zvxLight, DIRECTIONAL_LIGHT),
                                                      ZV_ENUM_ITEM(zvxLight, SPOT_LIGHT)};
    constinit const zvClassEnum s_lightEnums[] = {ZV_ENUM("LightType", s_lightTypeItems)};
    // Widths vary here and have to follow the class: the type is a signed byte and the decay rate
    // an INT16. The colour is one 32-bit word, unlike the colours of a material, which are
    // four-component vectors.
    constexpr zvClassMember s_lightMembers[] = {
        ZV_MEMBER(zvxLight, m_type, ENUM, INT8, ZV_NULL, &s_lightEnums[0]),
        ZV_MEMBER(zvxLight, m_position, VECTOR4, VOID),
        ZV_MEMBER(zvxLight, m_direction, VECTOR4, VOID),
        ZV_MEMBER(zvxLight, m_color, UINT32, VOID),
        ZV_MEMBER(zvxLight, m_angle, REAL, VOID),
        ZV_MEMBER(zvxLight, m_range, REAL, VOID),
        ZV_MEMBER(zvxLight, m_fadeStart, REAL, VOID),
        ZV_MEMBER(zvxLight, m_fadeEnd, REAL, VOID),
        ZV_MEMBER(zvxLight, m_decayRate, INT16, VOID),
        ZV_MEMBER(zvxLight, m_intensity, REAL, VOID),
        ZV_MEMBER(zvxLight, m_shadowCaster, BOOL, VOID),
    };
    // The three directions and places are four-component vectors; the remaining values are single
    // floats and one flag.
    constexpr zvClassMember s_cameraMembers[] = {
        ZV_MEMBER(zvxCamera, m_from, VECTOR4, VOID),    ZV_MEMBER(zvxCamera, m_focus, VECTOR4, VOID),
        ZV_MEMBER(zvxCamera, m_up, VECTOR4, VOID),      ZV_MEMBER(zvxCamera, m_fov, REAL, VOID),
        ZV_MEMBER(zvxCamera, m_far, REAL, VOID),        ZV_MEMBER(zvxCamera, m_near, REAL, VOID),
        ZV_MEMBER(zvxCamera, m_leftHanded, BOOL, VOID),
    };

    /// The embedded vertex buffer keeps a table of its own, which the restore of the loaded bytes must leave.
    const zvFinishTableSlots& vertexAnimationSlots()
    {
        // Built on the first call and then kept, as the position of the embedded buffer is the
        // same in each object of the class. A function-local static is initialised once even when
        // several threads arrive together.
        static const zvFinishTableSlots s_slots = zvFinishTableSlots::of<zvxVertexAnimation>(
            [](zvxVertexAnimation* t, zvFinishTableSlots& s) { s.add(t, sizeof(*t), &t->m_vertData); });
        return s_slots;
    }

    typedef zvxMaterialShader Shader;
    // The shader here and the effect below both use enumerators that start with EFFECT_TYPE_, some
    // with the same name. Each is qualified by its own class, so check the alias when moving
    // entries from one table to the other.
    constexpr zvClassEnum::Item s_shaderTypeItems[] = {
        ZV_ENUM_ITEM(Shader, EFFECT_TYPE_INVALID),       ZV_ENUM_ITEM(Shader, EFFECT_TYPE_UNKNOWN),
        ZV_ENUM_ITEM(Shader, EFFECT_TYPE_HLSL_INLINE),   ZV_ENUM_ITEM(Shader, EFFECT_TYPE_CG_INLINE),
        ZV_ENUM_ITEM(Shader, EFFECT_TYPE_HLSL_FILENAME), ZV_ENUM_ITEM(Shader, EFFECT_TYPE_CG_FILENAME),
        ZV_ENUM_ITEM(Shader, EFFECT_TYPE_MAX_ID)};
    constinit const zvClassEnum s_shaderEnums[] = {ZV_ENUM("ShaderType", s_shaderTypeItems)};
    // The three entry names belong to one object and share its single data array. m_data is
    // recorded as bytes, so the record itself does not show whether it holds a program or a file
    // name; m_type has to be consulted for that.
    constexpr zvClassMember s_shaderMembers[] = {
        ZV_MEMBER(Shader, m_name, STRINGPTR, VOID),
        ZV_MEMBER(Shader, m_type, ENUM, UINT8, ZV_NULL, &s_shaderEnums[0]),
        ZV_MEMBER(Shader, m_vertexEntryName, STRINGPTR, VOID),
        ZV_MEMBER(Shader, m_geomEntryName, STRINGPTR, VOID),
        ZV_MEMBER(Shader, m_pixelEntryName, STRINGPTR, VOID),
        ZV_MEMBER(Shader, m_data, ARRAY, UINT8),
    };
    typedef zvxMaterialEffect Effect;
    constexpr zvClassEnum::Item s_effectTypeItems[] = {ZV_ENUM_ITEM(Effect, EFFECT_TYPE_INVALID),
                                                       ZV_ENUM_ITEM(Effect, EFFECT_TYPE_UNKNOWN),
                                                       ZV_ENUM_ITEM(Effect, EFFECT_TYPE_HLSL_FX_INLINE),
                                                       ZV_ENUM_ITEM(Effect, EFFECT_TYPE_CG_FX_INLINE),
                                                       ZV_ENUM_ITEM(Effect, EFFECT_TYPE_HLSL_FX_FILENAME),
                                                       ZV_ENUM_ITEM(Effect, EFFECT_TYPE_CG_FX_FILENAME),
                                                       ZV_ENUM_ITEM(Effect, EFFECT_TYPE_MAX_ID)};
    // Kept apart from s_shaderEnums even though some names agree, because the items come from
    // another class and may have other values.
    constinit const zvClassEnum s_effectEnums[] = {ZV_ENUM("EffectType", s_effectTypeItems)};
    // An effect has the name, type and data of a shader but no entry names.
    constexpr zvClassMember s_effectMembers[] = {
        ZV_MEMBER(Effect, m_name, STRINGPTR, VOID),
        ZV_MEMBER(Effect, m_type, ENUM, UINT8, ZV_NULL, &s_effectEnums[0]),
        ZV_MEMBER(Effect, m_data, ARRAY, UINT8),
    };
    // Shaders are referred to by pointer, so one shader object can appear in several sets.
    constexpr zvClassMember s_shaderSetMembers[] = {
        ZV_MEMBER(zvxMaterialShaderSet, m_shaders, ARRAY, POINTER, &zvxMaterialShaderClass)};
    constexpr zvClassMember s_blobMembers[] = {ZV_MEMBER(zvxBlob, m_data, ARRAY, UINT8)};
    typedef zvxEnvironment::Variable EnvironmentVariable;
    constexpr zvClassMember s_environmentVariableMembers[] = {
        ZV_MEMBER(EnvironmentVariable, m_name, STRINGPTR, VOID),
        ZV_MEMBER(EnvironmentVariable, m_value, STRINGPTR, VOID),
    };
    // The blob is embedded by value and has a table pointer of its own, so this shape needs
    // blobShapeSlots when it is finished.
    constexpr zvClassMember s_blobShapeMembers[] = {
        ZV_MEMBER(zvxBlobMeshShape, m_blob, STRUCT, VOID, &zvxBlobClass),
        ZV_MEMBER(zvxBlobMeshShape, m_name, STRINGPTR, VOID),
    };
    typedef zvAlignSceneToNodeOptions Align;
    // Position has a switch for each axis, while rotation, scale and skew have one switch each.
    // The node is given by name, not by pointer.
    constexpr zvClassMember s_alignMembers[] = {
        ZV_MEMBER(Align, m_invert, BOOL, VOID),
        ZV_MEMBER(Align, m_transformPositionX, BOOL, VOID),
        ZV_MEMBER(Align, m_transformPositionY, BOOL, VOID),
        ZV_MEMBER(Align, m_transformPositionZ, BOOL, VOID),
        ZV_MEMBER(Align, m_transformRotation, BOOL, VOID),
        ZV_MEMBER(Align, m_transformScale, BOOL, VOID),
        ZV_MEMBER(Align, m_transformSkew, BOOL, VOID),
        ZV_MEMBER(Align, m_keyframe, INT32, VOID),
        ZV_MEMBER(Align, m_nodeName, STRINGPTR, VOID),
    };

    const zvFinishTableSlots& blobShapeSlots()
    {
        // The same arrangement as for the vertex animation: if the blob were not listed, restoring
        // the loaded bytes would replace its table pointer with whatever word was stored in that
        // place.
        static const zvFinishTableSlots s_slots = zvFinishTableSlots::of<zvxBlobMeshShape>(
            [](zvxBlobMeshShape* t, zvFinishTableSlots& s) { s.add(t, sizeof(*t), &t->m_blob); });
        return s_slots;
    }

    /// A loaded vertex buffer whose arrays cannot hold its vertices offers no data; say so once.
    void checkVertexBuffer(zvxVertexBuffer& b, int flag)
    {
        // Nothing is repaired or cleared here, and with a flag of 0 nothing is checked. The buffer
        // keeps its loaded count and strides, so getVertexCount still returns the stored number;
        // it is dataPtr that withholds the data, by repeating the layout test and returning null.
        // Code that loops over the count must therefore test the pointer first.
        if (flag != 0 && !b.isLayoutValid())
        {
            ZV_WARN(0x0EFE34D0, "zvxVertexBuffer: loaded arrays do not hold the vertex count and layout; "
                                "the buffer is left empty");
        }
    }
} // namespace

// Each of these lines defines NAME##Class, the object that member tables, parent arguments and
// hooks refer to. A plain structure passes null as its parent. The enum, member and default
// arguments are the tables from above, with null where a type has none.
ZV_CLASS_RECORD(zvxVertexDescriptionElementDecl, Decl, ZV_NULL, 4, 0, ZV_NULL, s_declMembers, ZV_NULL);
// Carries the DataType and DataUsage enums, which the declaration and usage map tables point into
// although their own records pass none.
ZV_CLASS_RECORD(zvxVertexDescription, Desc, ZV_NULL, 1, 0, s_descEnums, s_descMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxVertexBufferVertexData, VertexData, ZV_NULL, 2, 0, ZV_NULL, s_vertexDataMembers, ZV_NULL);
// With zvReferencedObject as the parent, the table needs to list just the two members this class
// adds.
ZV_CLASS_RECORD(zvxVertexBuffer, zvxVertexBuffer, &zvReferencedObjectClass, 1, 0, ZV_NULL, s_vertexBufferMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvxVertexAnimationUsageMap, UsageMap, ZV_NULL, 0, 0, ZV_NULL, s_usageMapMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxVertexAnimation, zvxVertexAnimation, &zvReferencedObjectClass, 0, 0, ZV_NULL,
                s_vertexAnimationMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxSplineControlPoint, ControlPoint, ZV_NULL, 0, 0, ZV_NULL, s_controlPointMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxSpline, zvxSpline, &zvReferencedObjectClass, 0, 0, s_splineEnums, s_splineMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxNodeAnnotationData, Annotation, ZV_NULL, 0, 0, ZV_NULL, s_annotationMembers, ZV_NULL);
// The parent record is defined further down. The order of the records does not matter, since they
// refer to one another by address alone.
ZV_CLASS_RECORD(zvxNode, zvxNode, &zvxAttributeHolderClass, 4, 0, ZV_NULL, s_nodeMembers, ZV_NULL);
// One of the two records here that come with defaults; the other is the material's.
ZV_CLASS_RECORD(zvxMaterialTextureStage, Stage, ZV_NULL, 1, 0, ZV_NULL, s_stageMembers, &s_stageDefaults);
ZV_CLASS_RECORD(zvxMaterialProperty, Property, ZV_NULL, 0, 0, ZV_NULL, s_propertyMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxMaterial, zvxMaterial, &zvxAttributeHolderClass, 5, 0, s_materialEnums, s_materialMembers,
                &s_materialDefaults);
ZV_CLASS_RECORD(zvxEnumItem, zvxEnum::Item, ZV_NULL, 0, 0, ZV_NULL, s_enumItemMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxEnum, zvxEnum, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_enumMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxSparselyAnimatedEnum, zvxSparselyAnimatedEnum, &zvxSparselyAnimatedIntClass, 1, 0, ZV_NULL,
                s_sparseEnumMembers, ZV_NULL);
// Neither the group nor the attribute has a parent record: both are plain structures held by value
// in arrays, and they get the plain hooks below.
ZV_CLASS_RECORD(zvxAttributeGroup, zvxAttributeGroup, ZV_NULL, 0, 0, ZV_NULL, s_groupMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxAttribute, zvxAttribute, ZV_NULL, 1, 0, s_attributeEnums, s_attributeMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxVertexVectorDataChannel, zvxVertexVectorDataChannel, &zvReferencedObjectClass, 2, 0, ZV_NULL,
                s_vectorChannelMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxVertexSelectionChannel, zvxVertexSelectionChannel, &zvReferencedObjectClass, 1, 0, ZV_NULL,
                s_vertexSelectionMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxVertexIntDataChannel, zvxVertexIntDataChannel, &zvReferencedObjectClass, 1, 0, ZV_NULL,
                s_intChannelMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxVertexFloatDataChannel, zvxVertexFloatDataChannel, &zvReferencedObjectClass, 1, 0,
                s_floatChannelEnums, s_floatChannelMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxTriangleSelectionChannel, zvxTriangleSelectionChannel, &zvReferencedObjectClass, 1, 0, ZV_NULL,
                s_triangleSelectionMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxTextureInplace, zvxTextureInplace, &zvReferencedObjectClass, 1, 0, ZV_NULL, s_textureInplaceMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvxTextureFile, zvxTextureFile, &zvReferencedObjectClass, 1, 0, ZV_NULL, s_textureFileMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxSparselyAnimatedString, zvxSparselyAnimatedString, &zvReferencedObjectClass, 2, 0, ZV_NULL,
                s_sparseStringMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxSparselyAnimatedInt, zvxSparselyAnimatedInt, &zvReferencedObjectClass, 1, 0, ZV_NULL,
                s_sparseIntMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxSparselyAnimatedBool, zvxSparselyAnimatedBool, &zvReferencedObjectClass, 1, 0, ZV_NULL,
                s_sparseBoolMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxSkinBinding, zvxSkinBinding, &zvReferencedObjectClass, 2, 0, ZV_NULL, s_skinBindingMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxScene, zvxScene, &zvReferencedObjectClass, 2, 0, ZV_NULL, s_sceneMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxNodeSelectionSet, zvxNodeSelectionSet, &zvxAttributeHolderClass, 0, 0, ZV_NULL,
                s_selectionSetMembers, ZV_NULL);
// Nested classes get a flat name that joins the outer and the inner one, because the macros paste
// this word into identifiers and "::" cannot be part of one.
ZV_CLASS_RECORD(zvxMeshUserChannelInfo, ChannelInfo, &zvxAttributeHolderClass, 0, 0, ZV_NULL, s_channelInfoMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvxMesh, zvxMesh, &zvReferencedObjectClass, 1, 0, ZV_NULL, s_meshMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxMeshSection, zvxMeshSection, &zvReferencedObjectClass, 5, 0, ZV_NULL, s_sectionMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxMaterialShaderSet, zvxMaterialShaderSet, &zvReferencedObjectClass, 1, 0, ZV_NULL, s_shaderSetMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvxMaterialShader, Shader, &zvReferencedObjectClass, 1, 0, s_shaderEnums, s_shaderMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxMaterialEffect, Effect, &zvReferencedObjectClass, 1, 0, s_effectEnums, s_effectMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxLight, zvxLight, &zvReferencedObjectClass, 3, 0, s_lightEnums, s_lightMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxIndexBuffer, zvxIndexBuffer, &zvReferencedObjectClass, 1, 0, s_indexBufferEnums,
                s_indexBufferMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxEdgeSelectionChannel, zvxEdgeSelectionChannel, &zvReferencedObjectClass, 1, 0, ZV_NULL,
                s_edgeSelectionMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxCamera, zvxCamera, &zvReferencedObjectClass, 1, 0, ZV_NULL, s_cameraMembers, ZV_NULL);
// The parent is the mesh shape's record instead of zvReferencedObject's, so the members described
// there belong to this class too.
ZV_CLASS_RECORD(zvxBlobMeshShape, zvxBlobMeshShape, &zvMeshShapeClass, 0, 0, ZV_NULL, s_blobShapeMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxBlob, zvxBlob, &zvReferencedObjectClass, 1, 0, ZV_NULL, s_blobMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxAttributeHolder, zvxAttributeHolder, &zvReferencedObjectClass, 2, 0, ZV_NULL, s_holderMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvxAnimatedVector, zvxAnimatedVector, &zvReferencedObjectClass, 2, 0, ZV_NULL, s_animatedVectorMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvxAnimatedQuaternion, zvxAnimatedQuaternion, &zvReferencedObjectClass, 2, 0, ZV_NULL,
                s_animatedQuaternionMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxAnimatedMatrix, zvxAnimatedMatrix, &zvReferencedObjectClass, 2, 0, ZV_NULL, s_animatedMatrixMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvxAnimatedFloat, zvxAnimatedFloat, &zvReferencedObjectClass, 1, 0, ZV_NULL, s_animatedFloatMembers,
                ZV_NULL);

// Returns the address of a record with static lifetime, so the caller owns nothing and may keep
// the pointer or compare it with another record's address.
const zvClass* zvxAnimatedFloat::getReflectedClass() const
{
    return &zvxAnimatedFloatClass;
}

ZV_CLASS_RECORD(zvAlignSceneToNodeOptions, Align, &zvReferencedObjectClass, 2, 0, ZV_NULL, s_alignMembers, ZV_NULL);

ZV_CLASS_RECORD(zvxEnvironmentVariable, EnvironmentVariable, ZV_NULL, 0, 0, ZV_NULL, s_environmentVariableMembers,
                ZV_NULL);
namespace
{
    // Refers to the variable's record just above. The variables are held by value in one array, so
    // name and value strings are reached directly through it.
    constexpr zvClassMember s_environmentMembers[] = {
        ZV_MEMBER(zvxEnvironment, m_variables, ARRAY, STRUCT, &zvxEnvironmentVariableClass)};
} // namespace
ZV_CLASS_RECORD(zvxEnvironment, zvxEnvironment, &zvReferencedObjectClass, 1, 0, ZV_NULL, s_environmentMembers, ZV_NULL);

const zvClass* zvxEnvironment::getReflectedClass() const
{
    return &zvxEnvironmentClass;
}

// Names the shape's own record and not its parent's, so the blob and the name are part of what a
// caller sees.
const zvClass* zvxBlobMeshShape::getReflectedClass() const
{
    return &zvxBlobMeshShapeClass;
}

const zvClass* zvxTextureFile::getReflectedClass() const
{
    return &zvxTextureFileClass;
}

// Hooks of a class with virtual operations: the finish constructor keeps every loaded word but the table.
#define ZVX_REFERENCED_HOOKS(NAME, CLASS, FIX_UP)                                                                      \
    ZVX_REFERENCED_HOOKS_WITH(NAME, CLASS, zvFinishTableSlotsOf<CLASS>(), FIX_UP)

// SLOTS: where the object keeps table pointers (its own, and those of embedded objects with virtual operations).
#define ZVX_REFERENCED_HOOKS_WITH(NAME, CLASS, SLOTS, FIX_UP)                                                          \
    const zvClass* NAME##_staticClass()                                                                                \
    {                                                                                                                  \
        return &NAME##Class;                                                                                           \
    }                                                                                                                  \
    void NAME##_finishCtor(void* object, int finishFlag)                                                               \
    {                                                                                                                  \
        zvFinishObject<CLASS>(object, finishFlag, SLOTS, FIX_UP);                                                      \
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
    constinit zvTypeInfo NAME##TypeInfo(#NAME, SCOPED_##NAME, NAME##_finishCtor, NAME##_cleanup, ZV_NULL,              \
                                        int(sizeof(CLASS)));

// Hooks of a plain structure: finishing keeps the loaded words (strings and arrays stay as stored).
#define ZVX_PLAIN_HOOKS(NAME, CLASS, HAS_FINISH)                                                                       \
    const zvClass* NAME##_staticClass()                                                                                \
    {                                                                                                                  \
        return &NAME##Class;                                                                                           \
    }                                                                                                                  \
    void NAME##_finishCtor(void*, int) {}                                                                              \
    void NAME##_cleanup(void* object)                                                                                  \
    {                                                                                                                  \
        zvCleanupInPlace<CLASS>(object);                                                                               \
    }                                                                                                                  \
    constinit const zvTypeInfo NAME##TypeInfo(#NAME, SCOPED_##NAME, HAS_FINISH ? NAME##_finishCtor : ZV_NULL,          \
                                              NAME##_cleanup, ZV_NULL, int(sizeof(CLASS)));

// The hook macros paste SCOPED_ onto their NAME argument, so each class given hooks needs a define
// in this list. Without one the pasted word would stay an undeclared identifier and the build
// would stop. The flat name reaches the type info separately, as the text of NAME itself.
#define SCOPED_zvxVertexDescriptionElementDecl "!zvxVertexDescription::ElementDecl"
#define SCOPED_zvxVertexDescription "!zvxVertexDescription"
#define SCOPED_zvxVertexBufferVertexData "!zvxVertexBuffer::VertexData"
#define SCOPED_zvxVertexBuffer "!zvxVertexBuffer"
#define SCOPED_zvxEnumItem "!zvxEnum::Item"
#define SCOPED_zvxEnum "!zvxEnum"
#define SCOPED_zvxSparselyAnimatedEnum "!zvxSparselyAnimatedEnum"
#define SCOPED_zvxAttributeGroup "!zvxAttributeGroup"
#define SCOPED_zvxAttribute "!zvxAttribute"
#define SCOPED_zvxSparselyAnimatedString "!zvxSparselyAnimatedString"
#define SCOPED_zvxSparselyAnimatedInt "!zvxSparselyAnimatedInt"
#define SCOPED_zvxSparselyAnimatedBool "!zvxSparselyAnimatedBool"
#define SCOPED_zvxIndexBuffer "!zvxIndexBuffer"
#define SCOPED_zvxAttributeHolder "!zvxAttributeHolder"
#define SCOPED_zvxAnimatedVector "!zvxAnimatedVector"
#define SCOPED_zvxAnimatedQuaternion "!zvxAnimatedQuaternion"
#define SCOPED_zvxAnimatedMatrix "!zvxAnimatedMatrix"
#define SCOPED_zvxAnimatedFloat "!zvxAnimatedFloat"
// Here the two names differ: the flat one is a single word, while the string puts "::" between the
// outer and the inner class. The part after SCOPED_ must be the flat name used in the class
// record.
#define SCOPED_zvxVertexAnimationUsageMap "!zvxVertexAnimation::UsageMap"
#define SCOPED_zvxSplineControlPoint "!zvxSpline::ControlPoint"
#define SCOPED_zvxNodeAnnotationData "!zvxNode::AnnotationData"
#define SCOPED_zvxMaterialTextureStage "!zvxMaterial::TextureStage"
#define SCOPED_zvxMaterialProperty "!zvxMaterial::Property"
#define SCOPED_zvxSpline "!zvxSpline"
#define SCOPED_zvxNode "!zvxNode"
#define SCOPED_zvxMaterial "!zvxMaterial"
#define SCOPED_zvxVertexVectorDataChannel "!zvxVertexVectorDataChannel"
#define SCOPED_zvxVertexSelectionChannel "!zvxVertexSelectionChannel"
#define SCOPED_zvxVertexIntDataChannel "!zvxVertexIntDataChannel"
#define SCOPED_zvxVertexFloatDataChannel "!zvxVertexFloatDataChannel"
#define SCOPED_zvxTriangleSelectionChannel "!zvxTriangleSelectionChannel"
#define SCOPED_zvxTextureInplace "!zvxTextureInplace"
#define SCOPED_zvxTextureFile "!zvxTextureFile"
#define SCOPED_zvxSkinBinding "!zvxSkinBinding"
#define SCOPED_zvxScene "!zvxScene"
#define SCOPED_zvxNodeSelectionSet "!zvxNodeSelectionSet"
#define SCOPED_zvxMeshUserChannelInfo "!zvxMesh::UserChannelInfo"
#define SCOPED_zvxMesh "!zvxMesh"
#define SCOPED_zvxMeshSection "!zvxMeshSection"
#define SCOPED_zvxLight "!zvxLight"
#define SCOPED_zvxEdgeSelectionChannel "!zvxEdgeSelectionChannel"
#define SCOPED_zvxCamera "!zvxCamera"
#define SCOPED_zvxVertexAnimation "!zvxVertexAnimation"
#define SCOPED_zvxMaterialShaderSet "!zvxMaterialShaderSet"
#define SCOPED_zvxMaterialShader "!zvxMaterialShader"
#define SCOPED_zvxMaterialEffect "!zvxMaterialEffect"
#define SCOPED_zvxBlob "!zvxBlob"
#define SCOPED_zvxBlobMeshShape "!zvxBlobMeshShape"
#define SCOPED_zvAlignSceneToNodeOptions "!zvAlignSceneToNodeOptions"
#define SCOPED_zvxEnvironmentVariable "!zvxEnvironment::Variable"
#define SCOPED_zvxEnvironment "!zvxEnvironment"

// A null with the same type as checkVertexBuffer has for its class: a function that takes the
// object by reference and an int. The cast gives the finish template a typed pointer, which a bare
// null would not.
#define ZVX_NO_FIX_UP(CLASS) static_cast<void (*)(CLASS&, int)>(ZV_NULL)

// The last argument of the plain hooks decides whether the type info gets the empty finish
// function or null; the usage map and the spline control point are the two that pass false. Among
// the classes with virtual operations, only the vertex buffer has a fix-up. The vertex animation
// and the blob shape use the WITH form because each embeds an object with its own table pointer.
// Give a class exactly one of these lines, as a second would define the same functions again.
ZVX_PLAIN_HOOKS(zvxVertexDescriptionElementDecl, Decl, true)
ZVX_PLAIN_HOOKS(zvxVertexDescription, Desc, true)
ZVX_PLAIN_HOOKS(zvxVertexBufferVertexData, VertexData, true)
ZVX_REFERENCED_HOOKS(zvxVertexBuffer, zvxVertexBuffer, checkVertexBuffer)
ZVX_PLAIN_HOOKS(zvxEnumItem, zvxEnum::Item, true)
ZVX_REFERENCED_HOOKS(zvxEnum, zvxEnum, ZVX_NO_FIX_UP(zvxEnum))
ZVX_REFERENCED_HOOKS(zvxSparselyAnimatedEnum, zvxSparselyAnimatedEnum, ZVX_NO_FIX_UP(zvxSparselyAnimatedEnum))
ZVX_PLAIN_HOOKS(zvxAttributeGroup, zvxAttributeGroup, true)
ZVX_PLAIN_HOOKS(zvxAttribute, zvxAttribute, true)
ZVX_REFERENCED_HOOKS(zvxSparselyAnimatedString, zvxSparselyAnimatedString, ZVX_NO_FIX_UP(zvxSparselyAnimatedString))
ZVX_REFERENCED_HOOKS(zvxSparselyAnimatedInt, zvxSparselyAnimatedInt, ZVX_NO_FIX_UP(zvxSparselyAnimatedInt))
ZVX_REFERENCED_HOOKS(zvxSparselyAnimatedBool, zvxSparselyAnimatedBool, ZVX_NO_FIX_UP(zvxSparselyAnimatedBool))
ZVX_REFERENCED_HOOKS(zvxIndexBuffer, zvxIndexBuffer, ZVX_NO_FIX_UP(zvxIndexBuffer))
ZVX_REFERENCED_HOOKS(zvxAttributeHolder, zvxAttributeHolder, ZVX_NO_FIX_UP(zvxAttributeHolder))
ZVX_REFERENCED_HOOKS(zvxAnimatedVector, zvxAnimatedVector, ZVX_NO_FIX_UP(zvxAnimatedVector))
ZVX_REFERENCED_HOOKS(zvxAnimatedQuaternion, zvxAnimatedQuaternion, ZVX_NO_FIX_UP(zvxAnimatedQuaternion))
ZVX_REFERENCED_HOOKS(zvxAnimatedMatrix, zvxAnimatedMatrix, ZVX_NO_FIX_UP(zvxAnimatedMatrix))
ZVX_REFERENCED_HOOKS(zvxAnimatedFloat, zvxAnimatedFloat, ZVX_NO_FIX_UP(zvxAnimatedFloat))
ZVX_PLAIN_HOOKS(zvxVertexAnimationUsageMap, UsageMap, false)
ZVX_PLAIN_HOOKS(zvxSplineControlPoint, ControlPoint, false)
ZVX_PLAIN_HOOKS(zvxNodeAnnotationData, Annotation, true)
ZVX_PLAIN_HOOKS(zvxMaterialTextureStage, Stage, true)
ZVX_PLAIN_HOOKS(zvxMaterialProperty, Property, true)
ZVX_REFERENCED_HOOKS(zvxSpline, zvxSpline, ZVX_NO_FIX_UP(zvxSpline))
ZVX_REFERENCED_HOOKS(zvxNode, zvxNode, ZVX_NO_FIX_UP(zvxNode))
ZVX_REFERENCED_HOOKS(zvxMaterial, zvxMaterial, ZVX_NO_FIX_UP(zvxMaterial))
ZVX_REFERENCED_HOOKS(zvxVertexVectorDataChannel, zvxVertexVectorDataChannel, ZVX_NO_FIX_UP(zvxVertexVectorDataChannel))
ZVX_REFERENCED_HOOKS(zvxVertexSelectionChannel, zvxVertexSelectionChannel, ZVX_NO_FIX_UP(zvxVertexSelectionChannel))
ZVX_REFERENCED_HOOKS(zvxVertexIntDataChannel, zvxVertexIntDataChannel, ZVX_NO_FIX_UP(zvxVertexIntDataChannel))
ZVX_REFERENCED_HOOKS(zvxVertexFloatDataChannel, zvxVertexFloatDataChannel, ZVX_NO_FIX_UP(zvxVertexFloatDataChannel))
ZVX_REFERENCED_HOOKS(zvxTriangleSelectionChannel, zvxTriangleSelectionChannel,
                     ZVX_NO_FIX_UP(zvxTriangleSelectionChannel))
ZVX_REFERENCED_HOOKS(zvxTextureInplace, zvxTextureInplace, ZVX_NO_FIX_UP(zvxTextureInplace))
ZVX_REFERENCED_HOOKS(zvxTextureFile, zvxTextureFile, ZVX_NO_FIX_UP(zvxTextureFile))
ZVX_REFERENCED_HOOKS(zvxSkinBinding, zvxSkinBinding, ZVX_NO_FIX_UP(zvxSkinBinding))
ZVX_REFERENCED_HOOKS(zvxScene, zvxScene, ZVX_NO_FIX_UP(zvxScene))
ZVX_REFERENCED_HOOKS(zvxNodeSelectionSet, zvxNodeSelectionSet, ZVX_NO_FIX_UP(zvxNodeSelectionSet))
ZVX_REFERENCED_HOOKS(zvxMeshUserChannelInfo, ChannelInfo, ZVX_NO_FIX_UP(ChannelInfo))
ZVX_REFERENCED_HOOKS(zvxMesh, zvxMesh, ZVX_NO_FIX_UP(zvxMesh))
ZVX_REFERENCED_HOOKS(zvxMeshSection, zvxMeshSection, ZVX_NO_FIX_UP(zvxMeshSection))
ZVX_REFERENCED_HOOKS(zvxLight, zvxLight, ZVX_NO_FIX_UP(zvxLight))
ZVX_REFERENCED_HOOKS(zvxEdgeSelectionChannel, zvxEdgeSelectionChannel, ZVX_NO_FIX_UP(zvxEdgeSelectionChannel))
ZVX_REFERENCED_HOOKS(zvxCamera, zvxCamera, ZVX_NO_FIX_UP(zvxCamera))

ZVX_REFERENCED_HOOKS_WITH(zvxVertexAnimation, zvxVertexAnimation, vertexAnimationSlots(),
                          ZVX_NO_FIX_UP(zvxVertexAnimation))
ZVX_REFERENCED_HOOKS(zvxMaterialShaderSet, zvxMaterialShaderSet, ZVX_NO_FIX_UP(zvxMaterialShaderSet))
ZVX_REFERENCED_HOOKS(zvxMaterialShader, Shader, ZVX_NO_FIX_UP(Shader))
ZVX_REFERENCED_HOOKS(zvxMaterialEffect, Effect, ZVX_NO_FIX_UP(Effect))
ZVX_REFERENCED_HOOKS(zvxBlob, zvxBlob, ZVX_NO_FIX_UP(zvxBlob))
ZVX_REFERENCED_HOOKS(zvAlignSceneToNodeOptions, Align, ZVX_NO_FIX_UP(Align))
ZVX_PLAIN_HOOKS(zvxEnvironmentVariable, EnvironmentVariable, true)
ZVX_REFERENCED_HOOKS(zvxEnvironment, zvxEnvironment, ZVX_NO_FIX_UP(zvxEnvironment))

ZVX_REFERENCED_HOOKS_WITH(zvxBlobMeshShape, zvxBlobMeshShape, blobShapeSlots(), ZVX_NO_FIX_UP(zvxBlobMeshShape))

void zvSceneDataFeatureHook() {}

// The type infos are constant-initialised, whereas a class's table pointer comes from a function
// call, so storing it is left to this run-time step. It also fits that the type infos made for
// classes with virtual operations are not const, unlike those of the plain structures.
ZV_REGISTRATION_UNIT(zvCommonSceneDataTypeInfos, 100)
{
    // Applies ZV_SET_LISTED_VTABLE through the list that ZVX_SCENE_DATA_CLASS_RECORDS stands for,
    // so that list decides which classes are covered. A new class with virtual operations has to
    // be added to it, besides getting a member table, a record, a scoped name and hooks here.
    ZVX_SCENE_DATA_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)
}
