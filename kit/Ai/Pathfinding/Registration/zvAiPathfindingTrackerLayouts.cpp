// Memory-tracker layouts of the path-finding library, all in one scope, in
// link order. Plain types are TYPE_BASIC, classes list their pointer-bearing
// members only. Sizes, alignments and offsets come from the compiler.

#include <Ai/Pathfinding/Astar/CostModifier/zvaiDefaultAstarCostModifier.h>
#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiDefaultAstarEdgeFilter.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;
    typedef zvaiNavMesh Mesh;
    typedef zvaiNavMeshInstance Instance;
    typedef zvaiStreamingSet Set;

    const char s_scope[] = "zvaiPathfinding";

    constexpr Member s_setMembers[] = {
        ZV_TRACKED(Set, m_meshConnections, zvArray<zvaiStreamingSet::NavMeshConnection, zvContainerHeapAllocator>),
        ZV_TRACKED(Set, m_graphConnections, zvArray<zvaiStreamingSet::GraphConnection, zvContainerHeapAllocator>),
        ZV_TRACKED(Set, m_volumeConnections, zvArray<zvaiStreamingSet::VolumeConnection, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    constexpr Member s_meshMembers[] = {
        ZV_TRACKED(Mesh, m_faces, zvArray<zvaiNavMesh::Face, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh, m_edges, zvArray<zvaiNavMesh::Edge, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh, m_vertices, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh, m_streamingSets, zvArray<zvaiStreamingSet, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh, m_faceData, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Mesh, m_edgeData, zvArray<zvInt32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    constexpr Member s_instanceMembers[] = {
        ZV_TRACKED(Instance, m_originalFaces, const zvaiNavMesh::Face*),
        ZV_TRACKED(Instance, m_originalEdges, const zvaiNavMesh::Edge*),
        ZV_TRACKED(Instance, m_originalVertices, const zvVector4f*),
        ZV_TRACKED(Instance, m_originalFaceData, const zvInt32*),
        ZV_TRACKED(Instance, m_originalEdgeData, const zvInt32*),
        ZV_TRACKED(Instance, m_originalMesh, zvaiNavMesh*),
        ZV_TRACKED(Instance, m_edgeMap, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_faceMap, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_instancedFaces, zvArray<zvaiNavMesh::Face, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_instancedEdges, zvArray<zvaiNavMesh::Edge, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_ownedFaces, zvArray<zvaiNavMesh::Face, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_ownedEdges, zvArray<zvaiNavMesh::Edge, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_ownedVertices, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_faceFlags, zvArray<zvUint8, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_cuttingInfo, zvArray<zvUint16, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_instancedFaceData, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_instancedEdgeData, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_ownedFaceData, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_ownedEdgeData, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_clearanceCache, zvArray<zvHalf, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_globalClearanceCache, zvArray<zvHalf, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_faceClearanceIndices, zvArray<zvInt32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    constexpr Member s_staticTreeMediatorMembers[] = {
        ZV_TRACKED(zvaiStaticTreeNavMeshQueryMediator, m_tree, zvcdStaticAabbTree*),
        ZV_TRACKED(zvaiStaticTreeNavMeshQueryMediator, m_navMesh, zvaiNavMesh*), zvReflect::END_OF_MEMBERS};

    constexpr ClassDef s_rows[] = {
        zvReflect::classLayout<zvaiDefaultAstarCostModifier>("zvaiDefaultAstarCostModifier", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiDefaultAstarEdgeFilter>("zvaiDefaultAstarEdgeFilter", s_scope, "zvaiAstarEdgeFilter",
                                                           true),
        zvReflect::classLayout<zvaiStaticTreeNavMeshQueryMediator>("zvaiStaticTreeNavMeshQueryMediator", s_scope,
                                                                   s_staticTreeMediatorMembers, ZV_NULL, false),

        zvReflect::basicLayoutRow<zvaiReferenceFrame>("zvaiReferenceFrame", s_scope),

        zvReflect::classLayout<Set>("zvaiStreamingSet", s_scope, s_setMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<Set::NavMeshConnection>("zvaiStreamingSet::NavMeshConnection", s_scope),
        zvReflect::basicLayoutRow<Set::GraphConnection>("zvaiStreamingSet::GraphConnection", s_scope),
        zvReflect::basicLayoutRow<Set::VolumeConnection>("zvaiStreamingSet::VolumeConnection", s_scope),

        zvReflect::classLayout<Mesh>("zvaiNavMesh", s_scope, s_meshMembers, "zvReferencedObject", true),
        zvReflect::basicLayoutRow<Mesh::FaceFlagBits>("zvaiNavMesh::FaceFlagBits", s_scope),
        zvReflect::basicLayoutRow<Mesh::NavMeshFlagBits>("zvaiNavMesh::NavMeshFlagBits", s_scope),
        zvReflect::basicLayoutRow<Mesh::Constants>("zvaiNavMesh::Constants", s_scope),
        zvReflect::basicLayoutRow<Mesh::EdgeFlagBits>("zvaiNavMesh::EdgeFlagBits", s_scope),
        zvReflect::basicLayoutRow<Mesh::Face>("zvaiNavMesh::Face", s_scope),
        zvReflect::basicLayoutRow<Mesh::Edge>("zvaiNavMesh::Edge", s_scope),
        zvReflect::basicLayoutRow<Mesh::AddEdgeContext>("zvaiNavMesh::AddEdgeContext", s_scope),

        zvReflect::classLayout<Instance>("zvaiNavMeshInstance", s_scope, s_instanceMembers, "zvReferencedObject", true),
        zvReflect::basicLayoutRow<Instance::DebugValues>("zvaiNavMeshInstance::DebugValues", s_scope),
        zvReflect::basicLayoutRow<Instance::CutInfoValues>("zvaiNavMeshInstance::CutInfoValues", s_scope),
        zvReflect::basicLayoutRow<Instance::AddFaceContext>("zvaiNavMeshInstance::AddFaceContext", s_scope),
        zvReflect::basicLayoutRow<Instance::AddEdgeContext>("zvaiNavMeshInstance::AddEdgeContext", s_scope),

        zvReflect::basicLayoutRow<zvaiNavMeshUtils>("zvaiNavMeshUtils", s_scope),
    };
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

ZV_REGISTRATION_UNIT(zvAiPathfindingTrackerLayouts, 200)
{
    zvReflect::registerLayouts(s_nodes, s_rows);
}
