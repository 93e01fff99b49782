#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeBase.h>

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <cstddef>

typedef zvcdStaticMeshTreeBase Mesh;

namespace
{
    // Plain words: nothing to clean up after loading.
    void cleanupNothing(void*) {}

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
                                                                   cleanupNothing, ZV_NULL, sizeof(Mesh::Primitive));
constinit const zvTypeInfo
    zvcdStaticMeshTreeBaseSectionSharedVerticesTypeInfo("zvcdStaticMeshTreeBaseSectionSharedVertices",
                                                        "!zvcdStaticMeshTreeBase::Section::SharedVertices", ZV_NULL,
                                                        cleanupNothing, ZV_NULL, sizeof(Mesh::Section::SharedVertices));
constinit const zvTypeInfo
    zvcdStaticMeshTreeBaseSectionPrimitivesTypeInfo("zvcdStaticMeshTreeBaseSectionPrimitives",
                                                    "!zvcdStaticMeshTreeBase::Section::Primitives", ZV_NULL,
                                                    cleanupNothing, ZV_NULL, sizeof(Mesh::Section::Primitives));
constinit const zvTypeInfo zvcdStaticMeshTreeBaseSectionDataRunsTypeInfo("zvcdStaticMeshTreeBaseSectionDataRuns",
                                                                         "!zvcdStaticMeshTreeBase::Section::DataRuns",
                                                                         ZV_NULL, cleanupNothing, ZV_NULL,
                                                                         sizeof(Mesh::Section::DataRuns));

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
