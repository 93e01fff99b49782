#include <Common/SceneData/Reflection/zvxSceneDataClassRecords.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/SceneData/Attributes/zvxAttributeGroup.h>
#include <Common/SceneData/Mesh/zvxIndexBuffer.h>
#include <Common/SceneData/Mesh/zvxVertexBuffer.h>

// The reflected classes have virtual tables; their offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvxVertexDescription Desc;
    typedef zvxVertexDescription::ElementDecl Decl;
    typedef zvxVertexBuffer::VertexData VertexData;

    constexpr zvClassEnum::Item s_dataTypeItems[] = {
        ZV_ENUM_ITEM(Desc, ZVX_DT_NONE),   ZV_ENUM_ITEM(Desc, ZVX_DT_UINT8), ZV_ENUM_ITEM(Desc, ZVX_DT_INT16),
        ZV_ENUM_ITEM(Desc, ZVX_DT_UINT32), ZV_ENUM_ITEM(Desc, ZVX_DT_FLOAT),
    };
    constexpr zvClassEnum::Item s_dataUsageItems[] = {
        ZV_ENUM_ITEM(Desc, ZVX_DU_NONE),         ZV_ENUM_ITEM(Desc, ZVX_DU_POSITION),
        ZV_ENUM_ITEM(Desc, ZVX_DU_COLOR),        ZV_ENUM_ITEM(Desc, ZVX_DU_NORMAL),
        ZV_ENUM_ITEM(Desc, ZVX_DU_TANGENT),      ZV_ENUM_ITEM(Desc, ZVX_DU_BINORMAL),
        ZV_ENUM_ITEM(Desc, ZVX_DU_TEXCOORD),     ZV_ENUM_ITEM(Desc, ZVX_DU_BLENDWEIGHTS),
        ZV_ENUM_ITEM(Desc, ZVX_DU_BLENDINDICES), ZV_ENUM_ITEM(Desc, ZVX_DU_USERDATA),
    };
    constinit const zvClassEnum s_descEnums[] = {ZV_ENUM("DataType", s_dataTypeItems),
                                                 ZV_ENUM("DataUsage", s_dataUsageItems)};

    constexpr zvClassMember s_declMembers[] = {
        ZV_MEMBER(Decl, m_byteOffset, UINT32, VOID),
        ZV_MEMBER(Decl, m_type, ENUM, UINT16, ZV_NULL, &s_descEnums[0]),
        ZV_MEMBER(Decl, m_usage, ENUM, UINT16, ZV_NULL, &s_descEnums[1]),
        ZV_MEMBER(Decl, m_byteStride, UINT32, VOID),
        ZV_MEMBER(Decl, m_numElements, UINT8, VOID),
        ZV_MEMBER(Decl, m_channelID, STRINGPTR, VOID),
    };
    constexpr zvClassMember s_descMembers[] = {
        ZV_MEMBER(Desc, m_decls, ARRAY, STRUCT, &zvxVertexDescriptionElementDeclClass),
    };
    constexpr zvClassMember s_vertexDataMembers[] = {
        ZV_MEMBER(VertexData, m_vectorData, ARRAY, UINT32),  ZV_MEMBER(VertexData, m_floatData, ARRAY, UINT32),
        ZV_MEMBER(VertexData, m_uint32Data, ARRAY, UINT32),  ZV_MEMBER(VertexData, m_uint16Data, ARRAY, UINT16),
        ZV_MEMBER(VertexData, m_uint8Data, ARRAY, UINT8),    ZV_MEMBER(VertexData, m_numVerts, UINT32, VOID),
        ZV_MEMBER(VertexData, m_vectorStride, UINT32, VOID), ZV_MEMBER(VertexData, m_floatStride, UINT32, VOID),
        ZV_MEMBER(VertexData, m_uint32Stride, UINT32, VOID), ZV_MEMBER(VertexData, m_uint16Stride, UINT32, VOID),
        ZV_MEMBER(VertexData, m_uint8Stride, UINT32, VOID),
    };
    constexpr zvClassMember s_vertexBufferMembers[] = {
        ZV_MEMBER(zvxVertexBuffer, m_data, STRUCT, VOID, &zvxVertexBufferVertexDataClass),
        ZV_MEMBER(zvxVertexBuffer, m_desc, STRUCT, VOID, &zvxVertexDescriptionClass),
    };

    constexpr zvClassMember s_enumItemMembers[] = {
        ZV_MEMBER(zvxEnum::Item, m_value, INT32, VOID),
        ZV_MEMBER(zvxEnum::Item, m_name, STRINGPTR, VOID),
    };
    constexpr zvClassMember s_enumMembers[] = {
        ZV_MEMBER(zvxEnum, m_items, ARRAY, STRUCT, &zvxEnumItemClass),
    };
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
    constexpr const zvClassEnum* HINT = &s_attributeEnums[0];

    constexpr zvClassMember s_groupMembers[] = {
        ZV_MEMBER(zvxAttributeGroup, m_name, STRINGPTR, VOID),
        ZV_MEMBER(zvxAttributeGroup, m_attributes, ARRAY, STRUCT, &zvxAttributeClass),
    };
    constexpr zvClassMember s_attributeMembers[] = {
        ZV_MEMBER(zvxAttribute, m_name, STRINGPTR, VOID),
        ZV_MEMBER(zvxAttribute, m_value, POINTER, STRUCT, &zvReferencedObjectClass),
    };
    constexpr zvClassMember s_sparseStringMembers[] = {
        ZV_MEMBER(zvxSparselyAnimatedString, m_strings, ARRAY, STRINGPTR),
        ZV_MEMBER(zvxSparselyAnimatedString, m_times, ARRAY, REAL),
    };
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
    constexpr zvClassMember s_indexBufferMembers[] = {
        ZV_MEMBER(zvxIndexBuffer, m_indexType, ENUM, INT8, ZV_NULL, &s_indexBufferEnums[0]),
        ZV_MEMBER(zvxIndexBuffer, m_indices16, ARRAY, UINT16),
        ZV_MEMBER(zvxIndexBuffer, m_indices32, ARRAY, UINT32),
        ZV_MEMBER(zvxIndexBuffer, m_vertexBaseOffset, UINT32, VOID),
        ZV_MEMBER(zvxIndexBuffer, m_length, UINT32, VOID),
    };

    constexpr zvClassMember s_holderMembers[] = {
        ZV_MEMBER(zvxAttributeHolder, m_attributeGroups, ARRAY, STRUCT, &zvxAttributeGroupClass),
    };
    constexpr zvClassMember s_animatedVectorMembers[] = {
        ZV_MEMBER(zvxAnimatedVector, m_vectors, ARRAY, REAL),
        ZV_MEMBER(zvxAnimatedVector, m_hint, ENUM, UINT8, ZV_NULL, HINT),
    };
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

    /// A loaded vertex buffer whose arrays cannot hold its vertices offers no data; say so once.
    void checkVertexBuffer(zvxVertexBuffer& b, int flag)
    {
        if (flag != 0 && !b.isLayoutValid())
        {
            ZV_WARN(0x0EFE34D0, "zvxVertexBuffer: loaded arrays do not hold the vertex count and layout; "
                                "the buffer is left empty");
        }
    }
} // namespace

ZV_CLASS_RECORD(zvxVertexDescriptionElementDecl, Decl, ZV_NULL, 4, 0, ZV_NULL, s_declMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxVertexDescription, Desc, ZV_NULL, 1, 0, s_descEnums, s_descMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxVertexBufferVertexData, VertexData, ZV_NULL, 2, 0, ZV_NULL, s_vertexDataMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxVertexBuffer, zvxVertexBuffer, &zvReferencedObjectClass, 1, 0, ZV_NULL, s_vertexBufferMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvxEnumItem, zvxEnum::Item, ZV_NULL, 0, 0, ZV_NULL, s_enumItemMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxEnum, zvxEnum, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_enumMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxSparselyAnimatedEnum, zvxSparselyAnimatedEnum, &zvxSparselyAnimatedIntClass, 1, 0, ZV_NULL,
                s_sparseEnumMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxAttributeGroup, zvxAttributeGroup, ZV_NULL, 0, 0, ZV_NULL, s_groupMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxAttribute, zvxAttribute, ZV_NULL, 1, 0, s_attributeEnums, s_attributeMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxSparselyAnimatedString, zvxSparselyAnimatedString, &zvReferencedObjectClass, 2, 0, ZV_NULL,
                s_sparseStringMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxSparselyAnimatedInt, zvxSparselyAnimatedInt, &zvReferencedObjectClass, 1, 0, ZV_NULL,
                s_sparseIntMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxSparselyAnimatedBool, zvxSparselyAnimatedBool, &zvReferencedObjectClass, 1, 0, ZV_NULL,
                s_sparseBoolMembers, ZV_NULL);
ZV_CLASS_RECORD(zvxIndexBuffer, zvxIndexBuffer, &zvReferencedObjectClass, 1, 0, s_indexBufferEnums,
                s_indexBufferMembers, ZV_NULL);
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

const zvClass* zvxAnimatedFloat::getReflectedClass() const
{
    return &zvxAnimatedFloatClass;
}

// Hooks of a class with virtual operations: the finish constructor keeps every loaded word but the table.
#define ZVX_REFERENCED_HOOKS(NAME, CLASS, FIX_UP)                                                                      \
    const zvClass* NAME##_staticClass()                                                                                \
    {                                                                                                                  \
        return &NAME##Class;                                                                                           \
    }                                                                                                                  \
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

#define ZVX_NO_FIX_UP(CLASS) static_cast<void (*)(CLASS&, int)>(ZV_NULL)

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

void zvSceneDataFeatureHook() {}

ZV_REGISTRATION_UNIT(zvCommonSceneDataTypeInfos, 100)
{
    ZVX_SCENE_DATA_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)
}
