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
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

zvVector4f zvGeometryInternalTolerance4;

namespace
{
    typedef zvMemoryTracker::TypeDefinition TypeDef;
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;
    typedef zvcdStaticMeshTreeBase Mesh;

    const char s_internalScope[] = "zvcdInternalInternal";
    const char s_queriesScope[] = "zvcdInternal";

    // A tree's storage part is its node array; the float domain behind it holds no pointers.
    constexpr Member s_adfMembers[] = {ZV_TRACKED(zvcdAdf, m_nodes, zvArray<zvUint32, zvContainerHeapAllocator>),
                                       ZV_TRACKED(zvcdAdf, m_voxels, zvArray<zvUint16, zvContainerHeapAllocator>),
                                       zvReflect::END_OF_MEMBERS};
    constexpr Member s_pvsMembers[] = {
        Member{zvReflect::fit<zvUint16>(offsetof(zvcdStaticPvs, m_cells)),
               zvReflect::fit<zvUint16>(sizeof(zvcdStaticPvs::m_cells.m_nodes)),
               "zvArray<zvcdStaticTree::Codec3Axis6, zvContainerHeapAllocator>", "m_cells", 0},
        ZV_TRACKED(zvcdStaticPvs, m_pvs, zvArray<zvUint8, zvContainerHeapAllocator>),
        ZV_TRACKED(zvcdStaticPvs, m_map, zvArray<zvUint16, zvContainerHeapAllocator>),
        ZV_TRACKED(zvcdStaticPvs, m_blocks, zvArray<zvcdStaticPvs::BlockHeader, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_meshMembers[] = {
        ZV_TRACKED(Mesh, m_nodes, zvArray<zvcdStaticTree::Codec3Axis5, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh, m_sections, zvArray<zvcdStaticMeshTreeBase::Section, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh, m_primitives, zvArray<zvcdStaticMeshTreeBase::Primitive, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh, m_sharedVerticesIndex, zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_sectionMembers[] = {
        ZV_TRACKED(Mesh::Section, m_nodes, zvArray<zvcdStaticTree::Codec3Axis4, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_connectivityMembers[] = {
        ZV_TRACKED(Mesh::Connectivity, m_headers,
                   zvArray<zvcdStaticMeshTreeBase::Connectivity::SectionHeader, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh::Connectivity, m_localLinks, zvArray<zvUint8, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh::Connectivity, m_globalLinks, zvArray<zvUint32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // The wrappers reach their trees through an untyped pointer.
    constexpr Member s_staticWrapperMembers[] = {ZV_TRACKED(zvcdStaticAabbTree, m_treePtr, void*),
                                                 zvReflect::END_OF_MEMBERS};
    constexpr Member s_dynamicWrapperMembers[] = {ZV_TRACKED(zvcdDynamicAabbTree, m_treePtr, void*),
                                                  zvReflect::END_OF_MEMBERS};

    constexpr ClassDef s_internalRows[] = {
        zvReflect::classLayout<zvcdAdf>("zvcdAdf", s_internalScope, s_adfMembers, ZV_NULL, false),
        zvReflect::classLayout<zvcdStaticPvs>("zvcdStaticPvs", s_internalScope, s_pvsMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvcdStaticPvs::BlockHeader>("zvcdStaticPvs::BlockHeader", s_internalScope),
        zvReflect::classLayout<Mesh>("zvcdStaticMeshTreeBase", s_internalScope, s_meshMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<Mesh::CompressionMode>("zvcdStaticMeshTreeBase::CompressionMode", s_internalScope),
        zvReflect::classLayout<Mesh::Section>("zvcdStaticMeshTreeBase::Section", s_internalScope, s_sectionMembers,
                                              ZV_NULL, false),
        zvReflect::basicLayoutRow<Mesh::Section::Flags>("zvcdStaticMeshTreeBase::Section::Flags", s_internalScope),
        zvReflect::basicLayoutRow<Mesh::Section::SharedVertices>("zvcdStaticMeshTreeBase::Section::SharedVertices",
                                                                 s_internalScope),
        zvReflect::basicLayoutRow<Mesh::Section::Primitives>("zvcdStaticMeshTreeBase::Section::Primitives",
                                                             s_internalScope),
        zvReflect::basicLayoutRow<Mesh::Section::DataRuns>("zvcdStaticMeshTreeBase::Section::DataRuns",
                                                           s_internalScope),
        zvReflect::basicLayoutRow<Mesh::Primitive>("zvcdStaticMeshTreeBase::Primitive", s_internalScope),
        zvReflect::basicLayoutRow<Mesh::Edge>("zvcdStaticMeshTreeBase::Edge", s_internalScope),
        zvReflect::classLayout<Mesh::Connectivity>("zvcdStaticMeshTreeBase::Connectivity", s_internalScope,
                                                   s_connectivityMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<Mesh::Connectivity::SectionHeader>(
            "zvcdStaticMeshTreeBase::Connectivity::SectionHeader", s_internalScope),
        zvReflect::basicLayoutRow<Mesh::ExpandedPrimitiveKey>("zvcdStaticMeshTreeBase::ExpandedPrimitiveKey",
                                                              s_internalScope),
        zvReflect::basicLayoutRow<zvcdStaticMeshTreeDefaultDataRun>("zvcdStaticMeshTreeDefaultDataRun",
                                                                    s_internalScope),
        zvReflect::basicLayoutRow<zvcdStaticTree::DefaultTreeStorage4>("zvcdStaticTree::DefaultTreeStorage4",
                                                                       s_internalScope),
        zvReflect::basicLayoutRow<zvcdStaticTree::DefaultTreeStorage5>("zvcdStaticTree::DefaultTreeStorage5",
                                                                       s_internalScope),
        zvReflect::basicLayoutRow<zvcdStaticTree::DefaultTreeStorage6>("zvcdStaticTree::DefaultTreeStorage6",
                                                                       s_internalScope),
        zvReflect::basicLayoutRow<zvcdStaticTree::DefaultTreeStorage32>("zvcdStaticTree::DefaultTreeStorage32",
                                                                        s_internalScope),
        zvReflect::basicLayoutRow<zvcdStaticTree::Codec3Axis>("zvcdStaticTree::Codec3Axis", s_internalScope),
        zvReflect::basicLayoutRow<zvcdStaticTree::Codec3Axis4>("zvcdStaticTree::Codec3Axis4", s_internalScope),
        zvReflect::basicLayoutRow<zvcdStaticTree::Codec3Axis5>("zvcdStaticTree::Codec3Axis5", s_internalScope),
        zvReflect::basicLayoutRow<zvcdStaticTree::Codec3Axis6>("zvcdStaticTree::Codec3Axis6", s_internalScope),
        zvReflect::basicLayoutRow<zvcdStaticTree::CodecRaw>("zvcdStaticTree::CodecRaw", s_internalScope),
        zvReflect::basicLayoutRow<zvcdStaticTree::DynamicStorage4>("zvcdStaticTree::DynamicStorage4", s_internalScope),
        zvReflect::basicLayoutRow<zvcdStaticTree::DynamicStorage5>("zvcdStaticTree::DynamicStorage5", s_internalScope),
        zvReflect::basicLayoutRow<zvcdStaticTree::DynamicStorage6>("zvcdStaticTree::DynamicStorage6", s_internalScope),
        zvReflect::basicLayoutRow<zvcdStaticTree::DynamicStorage32>("zvcdStaticTree::DynamicStorage32",
                                                                    s_internalScope),
    };

    typedef zvcdAabbTreeQueries Q;
    // The collector interfaces hold only their virtual-table pointer.
    constexpr ClassDef s_queriesRows[] = {
        zvReflect::basicLayoutRow<Q>("zvcdAabbTreeQueries", s_queriesScope),
        zvReflect::classLayout<Q::RaycastCollector>("zvcdAabbTreeQueries::RaycastCollector", s_queriesScope, ZV_NULL,
                                                    true),
        zvReflect::classLayout<Q::AabbCollector>("zvcdAabbTreeQueries::AabbCollector", s_queriesScope, ZV_NULL, true),
        zvReflect::classLayout<Q::ClosestPointCollector>("zvcdAabbTreeQueries::ClosestPointCollector", s_queriesScope,
                                                         ZV_NULL, true),
        zvReflect::classLayout<Q::AllPairsCollector>("zvcdAabbTreeQueries::AllPairsCollector", s_queriesScope, ZV_NULL,
                                                     true),
        zvReflect::classLayout<zvcdDynamicAabbTree>("zvcdDynamicAabbTree", s_queriesScope, s_dynamicWrapperMembers,
                                                    "zvReferencedObject", true),
        zvReflect::classLayout<zvcdStaticAabbTree>("zvcdStaticAabbTree", s_queriesScope, s_staticWrapperMembers,
                                                   "zvReferencedObject", true),
        zvReflect::basicLayoutRow<zvcdVertex>("zvcdVertex", s_queriesScope),
    };

    zvMemoryTracker::zvTypeRegistrationNode s_internalNodes[ZV_COUNT_OF(s_internalRows)];
    zvMemoryTracker::zvTypeRegistrationNode s_queriesNodes[ZV_COUNT_OF(s_queriesRows)];
} // namespace

ZV_REGISTRATION_UNIT(zvGeometryInternalTrackerLayoutsStatic, 210)
{
    zvReflect::registerLayouts(s_internalNodes, s_internalRows);
}

ZV_REGISTRATION_UNIT(zvGeometryInternalTrackerLayoutsStaticQueries, 220)
{
    zvReflect::registerLayouts(s_queriesNodes, s_queriesRows);
    zvGeometryInternalTolerance4.m_quad = _mm_castsi128_ps(_mm_set1_epi32(int(ZV_GEOMETRY_INTERNAL_TOLERANCE_BITS)));
}
