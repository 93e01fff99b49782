/*
 * Describes the static mesh tree's types to the reflection system as constant tables, so generic
 * code can find their members, enums and parent classes without the C++ definitions. The member
 * and enum tables feed the class records, and nested records are linked by address from the
 * section and mesh tables. The type infos then pair a type with the functions that finish and
 * clean up its objects, while the staticClass functions hand out the records. Only the section and
 * mesh types have cleanup work to do; the others are plain values.
 */
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeBase.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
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
    // NUM_TYPES is the count of the types before it, not a type a primitive can have; the build's
    // statistics size an array with it.
    constexpr zvClassEnum::Item s_typeItems[] = {
        ZV_ENUM_ITEM(Mesh::Primitive, INVALID), ZV_ENUM_ITEM(Mesh::Primitive, TRIANGLE),
        ZV_ENUM_ITEM(Mesh::Primitive, QUAD), ZV_ENUM_ITEM(Mesh::Primitive, CUSTOM),
        ZV_ENUM_ITEM(Mesh::Primitive, NUM_TYPES)};
    constexpr zvClassEnum s_primitiveEnums[] = {ZV_ENUM("Type", s_typeItems)};

    // The type is not stored as a member: it follows from the four vertex slots. A triangle
    // repeats its third slot in the fourth, so slots 4, 7, 9, 9 are a triangle and 4, 7, 9, 12 a
    // quad.
    constexpr zvClassMember s_primitiveMembers[] = {
        ZV_MEMBER(Mesh::Primitive, m_indices, UINT8, VOID),
    };
    constexpr zvClassMember s_sharedVerticesMembers[] = {
        ZV_MEMBER(Mesh::Section::SharedVertices, m_data, UINT32, VOID),
    };
    // One word packs the first primitive's index above an 8-bit count: 100 primitives from index
    // 300 on give (300 << 8) | 100 = 76900. Reflection sees the word only, so a change of this
    // split does not show in the table.
    constexpr zvClassMember s_primitivesMembers[] = {
        ZV_MEMBER(Mesh::Section::Primitives, m_data, UINT32, VOID),
    };
    constexpr zvClassMember s_dataRunsMembers[] = {
        ZV_MEMBER(Mesh::Section::DataRuns, m_data, UINT32, VOID),
    };

    // The build sets this flag when a custom primitive's vertices are encoded in the box of its
    // section leaf, because decoding them then needs the section's tree.
    constexpr zvClassEnum::Item s_sectionFlagItems[] = {ZV_ENUM_ITEM(Mesh::Section, SF_REQUIRE_TREE)};
    constexpr zvClassEnum s_sectionEnums[] = {ZV_ENUM("Flags", s_sectionFlagItems)};
    // The nested records are defined further down; their addresses are constant expressions
    // already, so their declarations suffice here. The narrow widths are limits of the format: the
    // build stops above 32768 sections, whose binary tree has 65535 nodes, so m_leafIndex fits in
    // 16 bits.
    constexpr zvClassMember s_sectionMembers[] = {
        ZV_MEMBER(Mesh::Section, m_codecParms, REAL, VOID),
        ZV_MEMBER(Mesh::Section, m_firstPackedVertex, UINT32, VOID),
        ZV_MEMBER(Mesh::Section, m_sharedVertices, STRUCT, VOID, &zvcdStaticMeshTreeBaseSectionSharedVerticesClass),
        ZV_MEMBER(Mesh::Section, m_primitives, STRUCT, VOID, &zvcdStaticMeshTreeBaseSectionPrimitivesClass),
        ZV_MEMBER(Mesh::Section, m_dataRuns, STRUCT, VOID, &zvcdStaticMeshTreeBaseSectionDataRunsClass),
        ZV_MEMBER(Mesh::Section, m_numPackedVertices, UINT8, VOID),
        ZV_MEMBER(Mesh::Section, m_numSharedIndices, UINT8, VOID),
        ZV_MEMBER(Mesh::Section, m_leafIndex, UINT16, VOID),
        ZV_MEMBER(Mesh::Section, m_page, UINT8, VOID),
        ZV_MEMBER(Mesh::Section, m_flags, UINT8, VOID),
        ZV_MEMBER(Mesh::Section, m_layerData, UINT8, VOID),
        ZV_MEMBER(Mesh::Section, m_unusedData, UINT8, VOID),
    };

    // CM_AUTO is a request, not a stored result: the build tries CM_LOCAL_2, then CM_LOCAL_4, and
    // falls back to CM_GLOBAL when the error is too large. Five vertices take 2, 3 or 5 words of
    // 64 bits in these modes.
    constexpr zvClassEnum::Item s_compressionItems[] = {ZV_ENUM_ITEM(Mesh, CM_GLOBAL), ZV_ENUM_ITEM(Mesh, CM_LOCAL_4),
                                                        ZV_ENUM_ITEM(Mesh, CM_LOCAL_2), ZV_ENUM_ITEM(Mesh, CM_AUTO)};
    constexpr zvClassEnum s_meshEnums[] = {ZV_ENUM("CompressionMode", s_compressionItems)};
    // m_bitsPerKey is the bit length of m_maxKeyValue + 1: a largest key of 19 gives 20, hence 5
    // bits. The two STRUCT arrays name their element's record, which plain 16-bit elements do not
    // need.
    constexpr zvClassMember s_meshMembers[] = {
        ZV_MEMBER(Mesh, m_numPrimitiveKeys, INT32, VOID),
        ZV_MEMBER(Mesh, m_bitsPerKey, INT32, VOID),
        ZV_MEMBER(Mesh, m_maxKeyValue, UINT32, VOID),
        ZV_MEMBER(Mesh, m_sections, ARRAY, STRUCT, &zvcdStaticMeshTreeBaseSectionClass),
        ZV_MEMBER(Mesh, m_primitives, ARRAY, STRUCT, &zvcdStaticMeshTreeBasePrimitiveClass),
        ZV_MEMBER(Mesh, m_sharedVerticesIndex, ARRAY, UINT16),
    };

    // Index and count are relative to the section, which holds at most 127 primitives, so a byte
    // is enough for each.
    constexpr zvClassMember s_dataRunMembers[] = {
        ZV_MEMBER(DataRunBase, m_value, UINT16, VOID),
        ZV_MEMBER(DataRunBase, m_index, UINT8, VOID),
        ZV_MEMBER(DataRunBase, m_count, UINT8, VOID),
    };
} // namespace

ZV_CONST_CLASS_RECORD(zvcdStaticMeshTreeBasePrimitive, Mesh::Primitive, ZV_NULL, 0, 0, s_primitiveEnums,
                      s_primitiveMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdStaticMeshTreeBaseSectionSharedVertices, Mesh::Section::SharedVertices, ZV_NULL, 0, 0,
                      ZV_NULL, s_sharedVerticesMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdStaticMeshTreeBaseSectionPrimitives, Mesh::Section::Primitives, ZV_NULL, 0, 0, ZV_NULL,
                      s_primitivesMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdStaticMeshTreeBaseSectionDataRuns, Mesh::Section::DataRuns, ZV_NULL, 0, 0, ZV_NULL,
                      s_dataRunsMembers, ZV_NULL);

ZV_TYPE_INFO_SCOPED(zvcdStaticMeshTreeBasePrimitive, "!zvcdStaticMeshTreeBase::Primitive", Mesh::Primitive, ZV_NULL,
                    zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_SCOPED(zvcdStaticMeshTreeBaseSectionSharedVertices, "!zvcdStaticMeshTreeBase::Section::SharedVertices",
                    Mesh::Section::SharedVertices, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_SCOPED(zvcdStaticMeshTreeBaseSectionPrimitives, "!zvcdStaticMeshTreeBase::Section::Primitives",
                    Mesh::Section::Primitives, ZV_NULL, zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_SCOPED(zvcdStaticMeshTreeBaseSectionDataRuns, "!zvcdStaticMeshTreeBase::Section::DataRuns",
                    Mesh::Section::DataRuns, ZV_NULL, zvBaseValue_cleanupNothing);

// The parent record covers the section's own tree, so the table above does not list m_nodes.
ZV_CONST_CLASS_RECORD(zvcdStaticMeshTreeBaseSection, Mesh::Section,
                      &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4Class, 3, 0, s_sectionEnums, s_sectionMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdStaticMeshTreeBase, Mesh, &zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5Class, 0, 0,
                      s_meshEnums, s_meshMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshort, DataRunBase, ZV_NULL, 0, 0, ZV_NULL,
                      s_dataRunMembers, ZV_NULL);
// Adds no members of its own; its fields are described by the parent record alone.
ZV_CONST_CLASS_RECORD(zvcdStaticMeshTreeDefaultDataRun, zvcdStaticMeshTreeDefaultDataRun,
                      &zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshortClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);

ZV_TYPE_INFO_SCOPED(zvcdStaticMeshTreeBaseSection, "!zvcdStaticMeshTreeBase::Section", Mesh::Section,
                    zvcdStaticMeshTreeBaseSection_finishCtor, zvcdStaticMeshTreeBaseSection_cleanup);
ZV_TYPE_INFO_CONSTANT(zvcdStaticMeshTreeBase, Mesh, zvcdStaticMeshTreeBase_finishCtor, zvcdStaticMeshTreeBase_cleanup);
ZV_TYPE_INFO_SCOPED(zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshort,
                    "!zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshort_typename", DataRunBase, ZV_NULL,
                    zvBaseValue_cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvcdStaticMeshTreeDefaultDataRun, zvcdStaticMeshTreeDefaultDataRun, ZV_NULL,
                      zvBaseValue_cleanupNothing);

// Returns the static record itself, not a copy: the caller must not free it.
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

// Frees the node array, the one block cleaned up here, but not the section's own memory. Null is
// ignored.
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
        // An explicit destructor call ends the object's life without releasing its memory, which
        // stays with the caller; a second call on the same object would be undefined.
        static_cast<Mesh*>(object)->~zvcdStaticMeshTreeBase();
    }
}

// Stops compilation if either member moves from the start of its type. The other members' offsets
// are not checked here.
static_assert(offsetof(Mesh::Primitive, m_indices) == 0 && offsetof(Mesh::Section::Primitives, m_data) == 0,
              "stored offsets");
