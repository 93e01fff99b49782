// Memory-tracker layouts of the static trees, the static mesh tree records,
// the visibility and distance-field records (scope "zvcdInternalInternal",
// after the dynamic and SIMD tree layouts), then the whole "zvcdInternal"
// scope and the library's tolerance constant. Rows are in link order; plain
// types are TYPE_BASIC, classes list their pointer-bearing members only.
// Sizes, alignments and offsets come from the compiler.

#include <Geometry/Internal/Registration/zvGeometryInternalTrackerLayoutsStatic.h>

#include <Geometry/Internal/Algorithms/Gsk/zvcdVertex.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdAabbTreeQueries.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeRecords.h>
#include <Geometry/Internal/Registration/zvGeometryInternalLayoutFields.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

zvVector4f zvGeometryInternalTolerance4;

namespace
{
    typedef zvMemoryTracker::TypeDefinition TypeDef;
    typedef zvMemoryTracker::ClassDefinition Layout;
    typedef zvMemoryTracker::Member Member;
    typedef zvcdStaticMeshTreeBase Mesh;

    using zvGeometryInternalLayouts::fitsIn;

    const char s_internalScope[] = "zvcdInternalInternal";
    const char s_queriesScope[] = "zvcdInternal";
    const Member s_none[] = {{0, 0, ZV_NULL, ZV_NULL, 0}};

// Basic rows are layouts whose class half is unused, so each scope is one array in link order.
#define ZV_ROW(KIND, NAME, TYPE, SCOPE, MEMBERS, NUM, PARENT, VIRTUAL)                                                 \
    Layout                                                                                                             \
    {                                                                                                                  \
        {NAME, SCOPE, zvUint16(fitsIn<sizeof(TYPE), 0xFFFF>()), zvUint8(fitsIn<alignof(TYPE), 0xFF>()),                \
         TypeDef::KIND},                                                                                               \
            MEMBERS, PARENT, NUM, VIRTUAL, 0                                                                           \
    }
#define ZV_PLAIN(NAME, TYPE, SCOPE) ZV_ROW(TYPE_BASIC, NAME, TYPE, SCOPE, s_none, 0, ZV_NULL, 0)
#define ZV_HEAP_ARRAY(ELEMENT) "zvArray<" ELEMENT ", zvContainerHeapAllocator>"

    // A tree's storage part is its node array; the float domain behind it holds no pointers.
    const Member s_adfMembers[] = {ZV_GEOMETRY_LAYOUT_MEMBER(zvcdAdf, m_nodes, ZV_HEAP_ARRAY("zvUint32")),
                                   ZV_GEOMETRY_LAYOUT_MEMBER(zvcdAdf, m_voxels, ZV_HEAP_ARRAY("zvUint16"))};
    const Member s_pvsMembers[] = {
        Member{zvUint16(offsetof(zvcdStaticPvs, m_cells)), zvUint16(sizeof(zvcdStaticPvs::m_cells.m_nodes)),
               ZV_HEAP_ARRAY("zvcdStaticTree::Codec3Axis6"), "m_cells", 0},
        ZV_GEOMETRY_LAYOUT_MEMBER(zvcdStaticPvs, m_pvs, ZV_HEAP_ARRAY("zvUint8")),
        ZV_GEOMETRY_LAYOUT_MEMBER(zvcdStaticPvs, m_map, ZV_HEAP_ARRAY("zvUint16")),
        ZV_GEOMETRY_LAYOUT_MEMBER(zvcdStaticPvs, m_blocks, ZV_HEAP_ARRAY("zvcdStaticPvs::BlockHeader"))};
    const Member s_meshMembers[] = {
        ZV_GEOMETRY_LAYOUT_MEMBER(Mesh, m_nodes, ZV_HEAP_ARRAY("zvcdStaticTree::Codec3Axis5")),
        ZV_GEOMETRY_LAYOUT_MEMBER(Mesh, m_sections, ZV_HEAP_ARRAY("zvcdStaticMeshTreeBase::Section")),
        ZV_GEOMETRY_LAYOUT_MEMBER(Mesh, m_primitives, ZV_HEAP_ARRAY("zvcdStaticMeshTreeBase::Primitive")),
        ZV_GEOMETRY_LAYOUT_MEMBER(Mesh, m_sharedVerticesIndex, ZV_HEAP_ARRAY("zvUint16"))};
    const Member s_sectionMembers[] = {
        ZV_GEOMETRY_LAYOUT_MEMBER(Mesh::Section, m_nodes, ZV_HEAP_ARRAY("zvcdStaticTree::Codec3Axis4"))};
    const Member s_connectivityMembers[] = {
        ZV_GEOMETRY_LAYOUT_MEMBER(Mesh::Connectivity, m_headers,
                                  ZV_HEAP_ARRAY("zvcdStaticMeshTreeBase::Connectivity::SectionHeader")),
        ZV_GEOMETRY_LAYOUT_MEMBER(Mesh::Connectivity, m_localLinks, ZV_HEAP_ARRAY("zvUint8")),
        ZV_GEOMETRY_LAYOUT_MEMBER(Mesh::Connectivity, m_globalLinks, ZV_HEAP_ARRAY("zvUint32"))};

    // The wrappers reach their trees through an untyped pointer.
    const Member s_staticWrapperMembers[] = {ZV_GEOMETRY_LAYOUT_MEMBER(zvcdStaticAabbTree, m_treePtr, "void*")};
    const Member s_dynamicWrapperMembers[] = {ZV_GEOMETRY_LAYOUT_MEMBER(zvcdDynamicAabbTree, m_treePtr, "void*")};

    const Layout s_internalRows[] = {
        ZV_ROW(TYPE_CLASS, "zvcdAdf", zvcdAdf, s_internalScope, s_adfMembers, 2, ZV_NULL, 0),
        ZV_ROW(TYPE_CLASS, "zvcdStaticPvs", zvcdStaticPvs, s_internalScope, s_pvsMembers, 4, ZV_NULL, 0),
        ZV_PLAIN("zvcdStaticPvs::BlockHeader", zvcdStaticPvs::BlockHeader, s_internalScope),
        ZV_ROW(TYPE_CLASS, "zvcdStaticMeshTreeBase", Mesh, s_internalScope, s_meshMembers, 4, ZV_NULL, 0),
        ZV_PLAIN("zvcdStaticMeshTreeBase::CompressionMode", Mesh::CompressionMode, s_internalScope),
        ZV_ROW(TYPE_CLASS, "zvcdStaticMeshTreeBase::Section", Mesh::Section, s_internalScope, s_sectionMembers, 1,
               ZV_NULL, 0),
        ZV_PLAIN("zvcdStaticMeshTreeBase::Section::Flags", Mesh::Section::Flags, s_internalScope),
        ZV_PLAIN("zvcdStaticMeshTreeBase::Section::SharedVertices", Mesh::Section::SharedVertices, s_internalScope),
        ZV_PLAIN("zvcdStaticMeshTreeBase::Section::Primitives", Mesh::Section::Primitives, s_internalScope),
        ZV_PLAIN("zvcdStaticMeshTreeBase::Section::DataRuns", Mesh::Section::DataRuns, s_internalScope),
        ZV_PLAIN("zvcdStaticMeshTreeBase::Primitive", Mesh::Primitive, s_internalScope),
        ZV_PLAIN("zvcdStaticMeshTreeBase::Edge", Mesh::Edge, s_internalScope),
        ZV_ROW(TYPE_CLASS, "zvcdStaticMeshTreeBase::Connectivity", Mesh::Connectivity, s_internalScope,
               s_connectivityMembers, 3, ZV_NULL, 0),
        ZV_PLAIN("zvcdStaticMeshTreeBase::Connectivity::SectionHeader", Mesh::Connectivity::SectionHeader,
                 s_internalScope),
        ZV_PLAIN("zvcdStaticMeshTreeBase::ExpandedPrimitiveKey", Mesh::ExpandedPrimitiveKey, s_internalScope),
        ZV_PLAIN("zvcdStaticMeshTreeDefaultDataRun", zvcdStaticMeshTreeDefaultDataRun, s_internalScope),
        ZV_PLAIN("zvcdStaticTree::DefaultTreeStorage4", zvcdStaticTree::DefaultTreeStorage4, s_internalScope),
        ZV_PLAIN("zvcdStaticTree::DefaultTreeStorage5", zvcdStaticTree::DefaultTreeStorage5, s_internalScope),
        ZV_PLAIN("zvcdStaticTree::DefaultTreeStorage6", zvcdStaticTree::DefaultTreeStorage6, s_internalScope),
        ZV_PLAIN("zvcdStaticTree::DefaultTreeStorage32", zvcdStaticTree::DefaultTreeStorage32, s_internalScope),
        ZV_PLAIN("zvcdStaticTree::Codec3Axis", zvcdStaticTree::Codec3Axis, s_internalScope),
        ZV_PLAIN("zvcdStaticTree::Codec3Axis4", zvcdStaticTree::Codec3Axis4, s_internalScope),
        ZV_PLAIN("zvcdStaticTree::Codec3Axis5", zvcdStaticTree::Codec3Axis5, s_internalScope),
        ZV_PLAIN("zvcdStaticTree::Codec3Axis6", zvcdStaticTree::Codec3Axis6, s_internalScope),
        ZV_PLAIN("zvcdStaticTree::CodecRaw", zvcdStaticTree::CodecRaw, s_internalScope),
        ZV_PLAIN("zvcdStaticTree::DynamicStorage4", zvcdStaticTree::DynamicStorage4, s_internalScope),
        ZV_PLAIN("zvcdStaticTree::DynamicStorage5", zvcdStaticTree::DynamicStorage5, s_internalScope),
        ZV_PLAIN("zvcdStaticTree::DynamicStorage6", zvcdStaticTree::DynamicStorage6, s_internalScope),
        ZV_PLAIN("zvcdStaticTree::DynamicStorage32", zvcdStaticTree::DynamicStorage32, s_internalScope),
    };

    typedef zvcdAabbTreeQueries Q;
    // The collector interfaces hold only their virtual-table pointer.
    const Layout s_queriesRows[] = {
        ZV_PLAIN("zvcdAabbTreeQueries", Q, s_queriesScope),
        ZV_ROW(TYPE_CLASS, "zvcdAabbTreeQueries::RaycastCollector", Q::RaycastCollector, s_queriesScope, s_none, 0,
               ZV_NULL, 1),
        ZV_ROW(TYPE_CLASS, "zvcdAabbTreeQueries::AabbCollector", Q::AabbCollector, s_queriesScope, s_none, 0, ZV_NULL,
               1),
        ZV_ROW(TYPE_CLASS, "zvcdAabbTreeQueries::ClosestPointCollector", Q::ClosestPointCollector, s_queriesScope,
               s_none, 0, ZV_NULL, 1),
        ZV_ROW(TYPE_CLASS, "zvcdAabbTreeQueries::AllPairsCollector", Q::AllPairsCollector, s_queriesScope, s_none, 0,
               ZV_NULL, 1),
        ZV_ROW(TYPE_CLASS, "zvcdDynamicAabbTree", zvcdDynamicAabbTree, s_queriesScope, s_dynamicWrapperMembers, 1,
               "zvReferencedObject", 1),
        ZV_ROW(TYPE_CLASS, "zvcdStaticAabbTree", zvcdStaticAabbTree, s_queriesScope, s_staticWrapperMembers, 1,
               "zvReferencedObject", 1),
        ZV_PLAIN("zvcdVertex", zvcdVertex, s_queriesScope),
    };
#undef ZV_HEAP_ARRAY
#undef ZV_PLAIN
#undef ZV_ROW

    zvMemoryTracker::zvTypeRegistrationNode s_internalNodes[ZV_COUNT_OF(s_internalRows)];
    zvMemoryTracker::zvTypeRegistrationNode s_queriesNodes[ZV_COUNT_OF(s_queriesRows)];

    template <size_t N> void registerRows(zvMemoryTracker::zvTypeRegistrationNode (&nodes)[N], const Layout (&rows)[N])
    {
        for (size_t i = 0; i < N; ++i)
        {
            nodes[i].m_definition = &rows[i];
        }
        // Nodes already on the list are not linked again.
        zvMemoryTracker::registerTypes(nodes, int(N));
    }
} // namespace

ZV_REGISTRATION_UNIT(zvGeometryInternalTrackerLayoutsStatic, 210)
{
    registerRows(s_internalNodes, s_internalRows);
}

ZV_REGISTRATION_UNIT(zvGeometryInternalTrackerLayoutsStaticQueries, 220)
{
    registerRows(s_queriesNodes, s_queriesRows);
    zvGeometryInternalTolerance4.m_quad = _mm_castsi128_ps(_mm_set1_epi32(int(ZV_GEOMETRY_INTERNAL_TOLERANCE_BITS)));
}
