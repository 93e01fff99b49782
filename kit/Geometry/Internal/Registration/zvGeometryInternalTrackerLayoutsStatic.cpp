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
    using namespace zvGeometryInternalLayouts;
    typedef zvcdStaticMeshTreeBase Mesh;

    const char s_internalScope[] = "zvcdInternalInternal";
    const char s_queriesScope[] = "zvcdInternal";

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

    const ClassDef s_internalRows[] = {
        classLayout<zvcdAdf>("zvcdAdf", s_internalScope, s_adfMembers, ZV_NULL, false),
        classLayout<zvcdStaticPvs>("zvcdStaticPvs", s_internalScope, s_pvsMembers, ZV_NULL, false),
        basicLayout<zvcdStaticPvs::BlockHeader>("zvcdStaticPvs::BlockHeader", s_internalScope),
        classLayout<Mesh>("zvcdStaticMeshTreeBase", s_internalScope, s_meshMembers, ZV_NULL, false),
        basicLayout<Mesh::CompressionMode>("zvcdStaticMeshTreeBase::CompressionMode", s_internalScope),
        classLayout<Mesh::Section>("zvcdStaticMeshTreeBase::Section", s_internalScope, s_sectionMembers, ZV_NULL,
                                   false),
        basicLayout<Mesh::Section::Flags>("zvcdStaticMeshTreeBase::Section::Flags", s_internalScope),
        basicLayout<Mesh::Section::SharedVertices>("zvcdStaticMeshTreeBase::Section::SharedVertices", s_internalScope),
        basicLayout<Mesh::Section::Primitives>("zvcdStaticMeshTreeBase::Section::Primitives", s_internalScope),
        basicLayout<Mesh::Section::DataRuns>("zvcdStaticMeshTreeBase::Section::DataRuns", s_internalScope),
        basicLayout<Mesh::Primitive>("zvcdStaticMeshTreeBase::Primitive", s_internalScope),
        basicLayout<Mesh::Edge>("zvcdStaticMeshTreeBase::Edge", s_internalScope),
        classLayout<Mesh::Connectivity>("zvcdStaticMeshTreeBase::Connectivity", s_internalScope, s_connectivityMembers,
                                        ZV_NULL, false),
        basicLayout<Mesh::Connectivity::SectionHeader>("zvcdStaticMeshTreeBase::Connectivity::SectionHeader",
                                                       s_internalScope),
        basicLayout<Mesh::ExpandedPrimitiveKey>("zvcdStaticMeshTreeBase::ExpandedPrimitiveKey", s_internalScope),
        basicLayout<zvcdStaticMeshTreeDefaultDataRun>("zvcdStaticMeshTreeDefaultDataRun", s_internalScope),
        basicLayout<zvcdStaticTree::DefaultTreeStorage4>("zvcdStaticTree::DefaultTreeStorage4", s_internalScope),
        basicLayout<zvcdStaticTree::DefaultTreeStorage5>("zvcdStaticTree::DefaultTreeStorage5", s_internalScope),
        basicLayout<zvcdStaticTree::DefaultTreeStorage6>("zvcdStaticTree::DefaultTreeStorage6", s_internalScope),
        basicLayout<zvcdStaticTree::DefaultTreeStorage32>("zvcdStaticTree::DefaultTreeStorage32", s_internalScope),
        basicLayout<zvcdStaticTree::Codec3Axis>("zvcdStaticTree::Codec3Axis", s_internalScope),
        basicLayout<zvcdStaticTree::Codec3Axis4>("zvcdStaticTree::Codec3Axis4", s_internalScope),
        basicLayout<zvcdStaticTree::Codec3Axis5>("zvcdStaticTree::Codec3Axis5", s_internalScope),
        basicLayout<zvcdStaticTree::Codec3Axis6>("zvcdStaticTree::Codec3Axis6", s_internalScope),
        basicLayout<zvcdStaticTree::CodecRaw>("zvcdStaticTree::CodecRaw", s_internalScope),
        basicLayout<zvcdStaticTree::DynamicStorage4>("zvcdStaticTree::DynamicStorage4", s_internalScope),
        basicLayout<zvcdStaticTree::DynamicStorage5>("zvcdStaticTree::DynamicStorage5", s_internalScope),
        basicLayout<zvcdStaticTree::DynamicStorage6>("zvcdStaticTree::DynamicStorage6", s_internalScope),
        basicLayout<zvcdStaticTree::DynamicStorage32>("zvcdStaticTree::DynamicStorage32", s_internalScope),
    };

    typedef zvcdAabbTreeQueries Q;
    // The collector interfaces hold only their virtual-table pointer.
    const ClassDef s_queriesRows[] = {
        basicLayout<Q>("zvcdAabbTreeQueries", s_queriesScope),
        classLayout<Q::RaycastCollector>("zvcdAabbTreeQueries::RaycastCollector", s_queriesScope, ZV_NULL, true),
        classLayout<Q::AabbCollector>("zvcdAabbTreeQueries::AabbCollector", s_queriesScope, ZV_NULL, true),
        classLayout<Q::ClosestPointCollector>("zvcdAabbTreeQueries::ClosestPointCollector", s_queriesScope, ZV_NULL,
                                              true),
        classLayout<Q::AllPairsCollector>("zvcdAabbTreeQueries::AllPairsCollector", s_queriesScope, ZV_NULL, true),
        classLayout<zvcdDynamicAabbTree>("zvcdDynamicAabbTree", s_queriesScope, s_dynamicWrapperMembers,
                                         "zvReferencedObject", true),
        classLayout<zvcdStaticAabbTree>("zvcdStaticAabbTree", s_queriesScope, s_staticWrapperMembers,
                                        "zvReferencedObject", true),
        basicLayout<zvcdVertex>("zvcdVertex", s_queriesScope),
    };
#undef ZV_HEAP_ARRAY

    zvMemoryTracker::zvTypeRegistrationNode s_internalNodes[ZV_COUNT_OF(s_internalRows)];
    zvMemoryTracker::zvTypeRegistrationNode s_queriesNodes[ZV_COUNT_OF(s_queriesRows)];

    template <size_t N>
    void registerRows(zvMemoryTracker::zvTypeRegistrationNode (&nodes)[N], const ClassDef (&rows)[N])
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
