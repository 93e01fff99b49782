#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeBase.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeRecords.h>

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

typedef zvcdStaticMeshTreeBase Mesh;
typedef zvcdStaticMeshTreeBase::PrimitiveDataRunBase<zvUint16> DataRunBase;

namespace
{
    constexpr zvClassEnum::Item s_typeItems[] = {{Mesh::Primitive::INVALID, "INVALID"},
                                                 {Mesh::Primitive::TRIANGLE, "TRIANGLE"},
                                                 {Mesh::Primitive::QUAD, "QUAD"},
                                                 {Mesh::Primitive::CUSTOM, "CUSTOM"},
                                                 {Mesh::Primitive::NUM_TYPES, "NUM_TYPES"}};
    constexpr zvClassEnum s_primitiveEnums[] = {{"Type", s_typeItems, 5, ZV_NULL, 0}};

    constexpr zvClassMember s_primitiveMembers[] = {
        ZV_REFLECT_MEMBER("indices", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 4, 0,
                          ZV_REFLECT_OFFSET(Mesh::Primitive, m_indices)),
    };
    constexpr zvClassMember s_sharedVerticesMembers[] = {
        ZV_REFLECT_MEMBER("data", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh::Section::SharedVertices, m_data)),
    };
    constexpr zvClassMember s_primitivesMembers[] = {
        ZV_REFLECT_MEMBER("data", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh::Section::Primitives, m_data)),
    };
    constexpr zvClassMember s_dataRunsMembers[] = {
        ZV_REFLECT_MEMBER("data", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh::Section::DataRuns, m_data)),
    };

    constexpr zvClassEnum::Item s_sectionFlagItems[] = {{Mesh::Section::SF_REQUIRE_TREE, "SF_REQUIRE_TREE"}};
    constexpr zvClassEnum s_sectionEnums[] = {{"Flags", s_sectionFlagItems, 1, ZV_NULL, 0}};
    constexpr zvClassMember s_sectionMembers[] = {
        ZV_REFLECT_MEMBER("codecParms", ZV_NULL, ZV_NULL, TYPE_REAL, TYPE_VOID, 6, 0,
                          ZV_REFLECT_OFFSET(Mesh::Section, m_codecParms)),
        ZV_REFLECT_MEMBER("firstPackedVertex", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh::Section, m_firstPackedVertex)),
        ZV_REFLECT_MEMBER("sharedVertices", &zvcdStaticMeshTreeBaseSectionSharedVerticesClass, ZV_NULL, TYPE_STRUCT,
                          TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(Mesh::Section, m_sharedVertices)),
        ZV_REFLECT_MEMBER("primitives", &zvcdStaticMeshTreeBaseSectionPrimitivesClass, ZV_NULL, TYPE_STRUCT, TYPE_VOID,
                          0, 0, ZV_REFLECT_OFFSET(Mesh::Section, m_primitives)),
        ZV_REFLECT_MEMBER("dataRuns", &zvcdStaticMeshTreeBaseSectionDataRunsClass, ZV_NULL, TYPE_STRUCT, TYPE_VOID, 0,
                          0, ZV_REFLECT_OFFSET(Mesh::Section, m_dataRuns)),
        ZV_REFLECT_MEMBER("numPackedVertices", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh::Section, m_numPackedVertices)),
        ZV_REFLECT_MEMBER("numSharedIndices", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh::Section, m_numSharedIndices)),
        ZV_REFLECT_MEMBER("leafIndex", ZV_NULL, ZV_NULL, TYPE_UINT16, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh::Section, m_leafIndex)),
        ZV_REFLECT_MEMBER("page", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh::Section, m_page)),
        ZV_REFLECT_MEMBER("flags", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh::Section, m_flags)),
        ZV_REFLECT_MEMBER("layerData", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh::Section, m_layerData)),
        ZV_REFLECT_MEMBER("unusedData", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh::Section, m_unusedData)),
    };

    constexpr zvClassEnum::Item s_compressionItems[] = {{Mesh::CM_GLOBAL, "CM_GLOBAL"},
                                                        {Mesh::CM_LOCAL_4, "CM_LOCAL_4"},
                                                        {Mesh::CM_LOCAL_2, "CM_LOCAL_2"},
                                                        {Mesh::CM_AUTO, "CM_AUTO"}};
    constexpr zvClassEnum s_meshEnums[] = {{"CompressionMode", s_compressionItems, 4, ZV_NULL, 0}};
    constexpr zvClassMember s_meshMembers[] = {
        ZV_REFLECT_MEMBER("numPrimitiveKeys", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh, m_numPrimitiveKeys)),
        ZV_REFLECT_MEMBER("bitsPerKey", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh, m_bitsPerKey)),
        ZV_REFLECT_MEMBER("maxKeyValue", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh, m_maxKeyValue)),
        ZV_REFLECT_MEMBER("sections", &zvcdStaticMeshTreeBaseSectionClass, ZV_NULL, TYPE_ARRAY, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh, m_sections)),
        ZV_REFLECT_MEMBER("primitives", &zvcdStaticMeshTreeBasePrimitiveClass, ZV_NULL, TYPE_ARRAY, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh, m_primitives)),
        ZV_REFLECT_MEMBER("sharedVerticesIndex", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_UINT16, 0, 0,
                          ZV_REFLECT_OFFSET(Mesh, m_sharedVerticesIndex)),
    };

    constexpr zvClassMember s_dataRunMembers[] = {
        ZV_REFLECT_MEMBER("value", ZV_NULL, ZV_NULL, TYPE_UINT16, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(DataRunBase, m_value)),
        ZV_REFLECT_MEMBER("index", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(DataRunBase, m_index)),
        ZV_REFLECT_MEMBER("count", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(DataRunBase, m_count)),
    };
} // namespace

constinit const zvClass zvcdStaticMeshTreeBasePrimitiveClass("zvcdStaticMeshTreeBasePrimitive", ZV_NULL,
                                                             sizeof(Mesh::Primitive), ZV_NULL, 0, s_primitiveEnums, 1,
                                                             s_primitiveMembers, 1, ZV_NULL, ZV_NULL, 0, 0);
constinit const zvClass zvcdStaticMeshTreeBaseSectionSharedVerticesClass("zvcdStaticMeshTreeBaseSectionSharedVertices",
                                                                         ZV_NULL, sizeof(Mesh::Section::SharedVertices),
                                                                         ZV_NULL, 0, ZV_NULL, 0,
                                                                         s_sharedVerticesMembers, 1, ZV_NULL, ZV_NULL,
                                                                         0, 0);
constinit const zvClass zvcdStaticMeshTreeBaseSectionPrimitivesClass("zvcdStaticMeshTreeBaseSectionPrimitives", ZV_NULL,
                                                                     sizeof(Mesh::Section::Primitives), ZV_NULL, 0,
                                                                     ZV_NULL, 0, s_primitivesMembers, 1, ZV_NULL,
                                                                     ZV_NULL, 0, 0);
constinit const zvClass zvcdStaticMeshTreeBaseSectionDataRunsClass("zvcdStaticMeshTreeBaseSectionDataRuns", ZV_NULL,
                                                                   sizeof(Mesh::Section::DataRuns), ZV_NULL, 0, ZV_NULL,
                                                                   0, s_dataRunsMembers, 1, ZV_NULL, ZV_NULL, 0, 0);

constinit const zvTypeInfo zvcdStaticMeshTreeBasePrimitiveTypeInfo("zvcdStaticMeshTreeBasePrimitive",
                                                                   "!zvcdStaticMeshTreeBase::Primitive", ZV_NULL,
                                                                   zvBaseValue_cleanupNothing, ZV_NULL,
                                                                   sizeof(Mesh::Primitive));
constinit const zvTypeInfo zvcdStaticMeshTreeBaseSectionSharedVerticesTypeInfo(
    "zvcdStaticMeshTreeBaseSectionSharedVertices", "!zvcdStaticMeshTreeBase::Section::SharedVertices", ZV_NULL,
    zvBaseValue_cleanupNothing, ZV_NULL, sizeof(Mesh::Section::SharedVertices));
constinit const zvTypeInfo zvcdStaticMeshTreeBaseSectionPrimitivesTypeInfo(
    "zvcdStaticMeshTreeBaseSectionPrimitives", "!zvcdStaticMeshTreeBase::Section::Primitives", ZV_NULL,
    zvBaseValue_cleanupNothing, ZV_NULL, sizeof(Mesh::Section::Primitives));
constinit const zvTypeInfo zvcdStaticMeshTreeBaseSectionDataRunsTypeInfo("zvcdStaticMeshTreeBaseSectionDataRuns",
                                                                         "!zvcdStaticMeshTreeBase::Section::DataRuns",
                                                                         ZV_NULL, zvBaseValue_cleanupNothing, ZV_NULL,
                                                                         sizeof(Mesh::Section::DataRuns));

constinit const zvClass zvcdStaticMeshTreeBaseSectionClass("zvcdStaticMeshTreeBaseSection",
                                                           &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4Class,
                                                           sizeof(Mesh::Section), ZV_NULL, 0, s_sectionEnums, 1,
                                                           s_sectionMembers, 12, ZV_NULL, ZV_NULL, 0, 3);
constinit const zvClass zvcdStaticMeshTreeBaseClass("zvcdStaticMeshTreeBase",
                                                    &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5Class, sizeof(Mesh),
                                                    ZV_NULL, 0, s_meshEnums, 1, s_meshMembers, 6, ZV_NULL, ZV_NULL, 0,
                                                    0);
constinit const zvClass zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshortClass(
    "zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshort", ZV_NULL, sizeof(DataRunBase), ZV_NULL, 0, ZV_NULL, 0,
    s_dataRunMembers, 3, ZV_NULL, ZV_NULL, 0, 0);
constinit const zvClass zvcdStaticMeshTreeDefaultDataRunClass(
    "zvcdStaticMeshTreeDefaultDataRun", &zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshortClass,
    sizeof(zvcdStaticMeshTreeDefaultDataRun), ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 0);

constinit const zvTypeInfo zvcdStaticMeshTreeBaseSectionTypeInfo("zvcdStaticMeshTreeBaseSection",
                                                                 "!zvcdStaticMeshTreeBase::Section",
                                                                 zvcdStaticMeshTreeBaseSection_finishCtor,
                                                                 zvcdStaticMeshTreeBaseSection_cleanup, ZV_NULL,
                                                                 sizeof(Mesh::Section));
constinit const zvTypeInfo zvcdStaticMeshTreeBaseTypeInfo("zvcdStaticMeshTreeBase", "!zvcdStaticMeshTreeBase",
                                                          zvcdStaticMeshTreeBase_finishCtor,
                                                          zvcdStaticMeshTreeBase_cleanup, ZV_NULL, sizeof(Mesh));
constinit const zvTypeInfo zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshortTypeInfo(
    "zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshort",
    "!zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshort_typename", ZV_NULL, zvBaseValue_cleanupNothing, ZV_NULL,
    sizeof(DataRunBase));
constinit const zvTypeInfo zvcdStaticMeshTreeDefaultDataRunTypeInfo("zvcdStaticMeshTreeDefaultDataRun",
                                                                    "!zvcdStaticMeshTreeDefaultDataRun", ZV_NULL,
                                                                    zvBaseValue_cleanupNothing, ZV_NULL,
                                                                    sizeof(zvcdStaticMeshTreeDefaultDataRun));

const zvClass* zvcdStaticMeshTreeBaseSection_staticClass()
{
    return &zvcdStaticMeshTreeBaseSectionClass;
}
const zvClass* zvcdStaticMeshTreeBase_staticClass()
{
    return &zvcdStaticMeshTreeBaseClass;
}
const zvClass* zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshort_staticClass()
{
    return &zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshortClass;
}
const zvClass* zvcdStaticMeshTreeDefaultDataRun_staticClass()
{
    return &zvcdStaticMeshTreeDefaultDataRunClass;
}

// Loaded sections and meshes hold plain data and arrays: nothing to fix.
void zvcdStaticMeshTreeBaseSection_finishCtor(void*, int) {}
void zvcdStaticMeshTreeBase_finishCtor(void*, int) {}

const zvClass* zvcdStaticMeshTreeBasePrimitive_staticClass()
{
    return &zvcdStaticMeshTreeBasePrimitiveClass;
}
const zvClass* zvcdStaticMeshTreeBaseSectionSharedVertices_staticClass()
{
    return &zvcdStaticMeshTreeBaseSectionSharedVerticesClass;
}
const zvClass* zvcdStaticMeshTreeBaseSectionPrimitives_staticClass()
{
    return &zvcdStaticMeshTreeBaseSectionPrimitivesClass;
}
const zvClass* zvcdStaticMeshTreeBaseSectionDataRuns_staticClass()
{
    return &zvcdStaticMeshTreeBaseSectionDataRunsClass;
}

void zvcdStaticMeshTreeBaseSection_cleanup(void* object)
{
    if (object)
    {
        static_cast<Mesh::Section*>(object)->m_nodes.clearAndDeallocate();
    }
}

void zvcdStaticMeshTreeBase_cleanup(void* object)
{
    if (object)
    {
        static_cast<Mesh*>(object)->~zvcdStaticMeshTreeBase();
    }
}

static_assert(offsetof(Mesh::Primitive, m_indices) == 0 && offsetof(Mesh::Section::Primitives, m_data) == 0,
              "stored offsets");
