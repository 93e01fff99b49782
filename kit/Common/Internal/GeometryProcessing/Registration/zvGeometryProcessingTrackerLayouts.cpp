// Memory-tracker layouts of the geometry-processing library, in link order,
// under its three scopes: the library's own types, its internal helpers and
// the types its clients use. Plain types are TYPE_BASIC, classes list their
// pointer-bearing members only. Sizes, alignments and offsets come from the
// compiler.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgo.h>
#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgoInternal.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvGeometryUtility.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>
#include <Common/Internal/GeometryProcessing/JobQueue/zvgpJobQueue.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Common/Internal/GeometryProcessing/Topology/zvgpTopology.h>
#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulatorBase.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    // One entry of a member table. A table belongs to a single class and is handed to classLayout
    // together with that class's name and scope.
    typedef zvMemoryTracker::Member Member;

    // Each row table below uses one of these three scope names for all of its rows, so a type's
    // scope and the table it stands in must be changed together.
    const char s_scope[] = "zvInternal";
    const char s_internalScope[] = "zvInternalInternal";
    const char s_clientScope[] = "zvInternalClient";
    // Parents are given by name, not by type, so the compiler does not notice when a base class is
    // renamed. The rows that pass this name are also the ones whose last argument is true.
    const char s_ref[] = "zvReferencedObject";

    // Namespaces are empty types here, one byte.
    struct Holder
    {
    };

// The recorded name is the argument exactly as spelled, because # does not resolve typedefs.
// Nested types are therefore written out as zvgpCgoInternal::Set and not through the Cgo alias,
// which would be recorded as "Cgo::Set". A namespace cannot be a template argument, so such rows
// call basicLayoutRow with Holder and give the name as a string.
#define ZV_PLAIN(TYPE, SCOPE) zvReflect::basicLayoutRow<TYPE>(#TYPE, SCOPE)
// For a class with neither a member table nor a parent. A class that has either one calls
// classLayout directly, as this form has no place for them.
#define ZV_CLASS(TYPE, SCOPE) zvReflect::classLayout<TYPE>(#TYPE, SCOPE, ZV_NULL, false)

    // Shortens the owner argument in the tables below. The member types and the recorded names
    // still spell out zvgpCgoInternal.
    typedef zvgpCgoInternal Cgo;

    // Objects held by value, such as m_topology and m_jobQueue, are listed beside plain pointers
    // because they can hold pointers inside. The angle brackets do not shield the comma in an
    // array type from the preprocessor, so ZV_TRACKED receives such a type in several pieces and
    // must put them together again. END_OF_MEMBERS closes the table, and new members go before it.
    constexpr Member s_cgoMembers[] = {
        ZV_TRACKED(Cgo, m_tracker, zvgpCgo::Tracker*),
        ZV_TRACKED(Cgo, m_geometry, zvGeometry*),
        ZV_TRACKED(Cgo, m_topology, zvgpIndexedMesh),
        ZV_TRACKED(Cgo, m_vertices, zvArray<zvgpCgoInternal::VertexInfo, zvContainerHeapAllocator>),
        ZV_TRACKED(Cgo, m_triangles, zvArray<zvgpCgoInternal::TriangleInfo, zvContainerHeapAllocator>),
        ZV_TRACKED(Cgo, m_edgesStorage, zvArray<zvgpCgoInternal::EdgeInfo, zvContainerHeapAllocator>),
        ZV_TRACKED(Cgo, m_invalidEdges, zvArray<zvgpCgoInternal::EdgeInfo*, zvContainerHeapAllocator>),
        ZV_TRACKED(Cgo, m_sets, zvArray<zvgpCgoInternal::Set, zvContainerHeapAllocator>),
        ZV_TRACKED(Cgo, m_jobQueue, zvgpJobQueue),
        ZV_TRACKED(Cgo, m_cstMetric, zvgpCgoInternal::ICustomMetric*),
        zvReflect::END_OF_MEMBERS};
    // The handle has its own table because it is the element type of the m_ring arrays in
    // VertexInfo and ProcessConfig.
    constexpr Member s_cgoTriangleHandleMembers[] = {
        ZV_TRACKED(Cgo::HTriangle, m_triangle, zvgpIndexedMeshDefinitions::Triangle*), zvReflect::END_OF_MEMBERS};
    // Arrays of plain integers are listed too: their elements hold no pointers, but the array
    // itself refers to a buffer. The same goes for the float array of ErrorCollector further down.
    constexpr Member s_cgoVertexInfoMembers[] = {
        ZV_TRACKED(Cgo::VertexInfo, m_planes, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Cgo::VertexInfo, m_ring, zvArray<zvgpCgoInternal::HTriangle, zvContainerHeapAllocator>),
        ZV_TRACKED(Cgo::VertexInfo, m_cluster, zvArray<zvInt32, zvContainerHeapAllocator>), zvReflect::END_OF_MEMBERS};
    // m_edge is an edge object held by value, so the entry names the object's type and not a
    // pointer.
    constexpr Member s_cgoEdgeInfoMembers[] = {ZV_TRACKED(Cgo::EdgeInfo, m_edge, zvgpIndexedMeshDefinitions::Edge),
                                               zvReflect::END_OF_MEMBERS};
    // The three pointers form one entry whose type is the whole array. If the number of edges in
    // the class changes, the type written here has to change with it.
    constexpr Member s_cgoTriangleInfoMembers[] = {
        ZV_TRACKED(Cgo::TriangleInfo, m_edges, zvgpCgoInternal::EdgeInfo* [3]), zvReflect::END_OF_MEMBERS};
    // Only the two members ICollapse adds are listed. Its base is given by name in the row for
    // this class.
    constexpr Member s_cgoCollapseMembers[] = {ZV_TRACKED(Cgo::ICollapse, m_instance, zvgpCgoInternal*),
                                               ZV_TRACKED(Cgo::ICollapse, m_vertex, zvgpCgoInternal::VertexInfo*),
                                               zvReflect::END_OF_MEMBERS};
    // m_planes holds vectors here, whereas the member of the same name in VertexInfo holds
    // integers, so the two entries cannot be copied from one another.
    constexpr Member s_cgoProcessConfigMembers[] = {
        ZV_TRACKED(Cgo::ProcessConfig, m_ring, zvArray<zvgpCgoInternal::HTriangle, zvContainerHeapAllocator>),
        ZV_TRACKED(Cgo::ProcessConfig, m_planes, zvArray<zvVector4f, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // m_edges points to a run of EdgeInfo pointers, hence the two stars. It is a bare pointer and
    // carries no length with it.
    constexpr Member s_cgoUpdateJobMembers[] = {ZV_TRACKED(Cgo::UpdateJob, m_instance, zvgpCgoInternal*),
                                                ZV_TRACKED(Cgo::UpdateJob, m_edges, zvgpCgoInternal::EdgeInfo**),
                                                zvReflect::END_OF_MEMBERS};
    constexpr Member s_cgoErrorCollectorMembers[] = {
        ZV_TRACKED(Cgo::ErrorCollector, m_values, zvArray<float, zvContainerHeapAllocator>), zvReflect::END_OF_MEMBERS};

    // The meshes' element pools and the open-edge table have no layout of their own: the tracker sees their
    // pages as the meshes' own allocations.
    constexpr Member s_indexedMeshMembers[] = {
        ZV_TRACKED(zvgpIndexedMesh, m_vertexMap,
                   zvPointerMap<zvInt32, zvgpIndexedMeshDefinitions::Vertex*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvgpIndexedMesh, m_rejectedTriangles, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvgpIndexedMesh, m_setLinks,
                   zvArray<zvArray<zvInt32, zvContainerHeapAllocator>, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Covers what the mesh reaches outside its element pools: the overlap interface, the tree
    // storage, the hull, and the sample, plane and root arrays. A pointer-bearing member added to
    // zvgpMesh needs an entry here as well.
    constexpr Member s_meshMembers[] = {
        ZV_TRACKED(zvgpMesh, m_iconvexoverlap, zvgpMesh::IConvexOverlap*),
        ZV_TRACKED(zvgpMesh, m_trianglesTree, zvcdDynamicTree::DefaultTree48Storage*),
        ZV_TRACKED(zvgpMesh, m_randSamples, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvgpMesh, m_planes, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvgpMesh, m_planeRoots, zvArray<zvgpMeshBase::Triangle*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvgpMesh, m_convexHull, zvgpConvexHull*),
        zvReflect::END_OF_MEMBERS};
    // Both entries are plain pointers: one to the mesh being worked on, one to a vertex record.
    constexpr Member s_collapseEdgePolicyMembers[] = {
        ZV_TRACKED(zvgpMesh::CollapseEdgePolicy, m_mesh, zvgpMesh*),
        ZV_TRACKED(zvgpMesh::CollapseEdgePolicy, m_newVertex, zvgpMeshBase::Vertex*), zvReflect::END_OF_MEMBERS};
    // The array sits inside the collector and holds edges by value. An edge carries a triangle
    // pointer, so the array is listed even though it is not itself a pointer.
    constexpr Member s_fanEdgeCollectorMembers[] = {
        ZV_TRACKED(zvgpMesh::FanEdgeCollector, m_edges, zvInplaceArray<zvgpMeshBase::Edge, 16>),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_collapseMetricMembers[] = {ZV_TRACKED(zvgpMesh::CollapseMetric, m_mesh, zvgpMesh*),
                                                  zvReflect::END_OF_MEMBERS};
    // Refers to a mesh triangle by pointer, while ExternShape below refers to a bare run of
    // points; neither table holds geometry by value.
    constexpr Member s_triangleShapeMembers[] = {
        ZV_TRACKED(zvgpMesh::TriangleShape, m_triangle, zvgpMeshBase::Triangle*), zvReflect::END_OF_MEMBERS};
    constexpr Member s_externShapeMembers[] = {ZV_TRACKED(zvgpMesh::ExternShape, m_points, zvVector4f*),
                                               zvReflect::END_OF_MEMBERS};
    // Location and Region form a chain of values: Location holds a Region, and Region holds an
    // Edge. Each link needs its own table and its own row, since the entry here gives only the
    // type of m_region and not what is inside it.
    constexpr Member s_locationMembers[] = {ZV_TRACKED(zvgpMesh::Location, m_region, zvgpMesh::Location::Region),
                                            zvReflect::END_OF_MEMBERS};
    constexpr Member s_regionMembers[] = {ZV_TRACKED(zvgpMesh::Location::Region, m_feature, zvgpMeshBase::Edge),
                                          zvReflect::END_OF_MEMBERS};

    // The hull keeps its data behind one private pointer, which the tracker reaches through the hull's own
    // allocations; its layout names the class only.
    constinit const ClassDef s_rows[] = {
        ZV_PLAIN(zvGeometryUtility, s_scope),
        ZV_PLAIN(zvGeomObbMode, s_scope),
        zvReflect::classLayout<zvgpConvexHull>("zvgpConvexHull", s_scope, s_ref, true),
        ZV_PLAIN(zvgpConvexHull::Inputs, s_scope),
        ZV_PLAIN(zvgpConvexHull::Side, s_scope),
        ZV_PLAIN(zvgpConvexHull::BuildConfig, s_scope),
        ZV_PLAIN(zvgpConvexHull::SimplifyConfig, s_scope),
        ZV_PLAIN(zvgpConvexHull::AbsoluteScaleConfig, s_scope),
        zvReflect::classLayout<zvgpJobQueue>("zvgpJobQueue", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<Holder>("zvgpTopology", s_scope),
    };
    // With constinit a row that cannot be worked out at compile time is an error, so the table is
    // complete before any code runs at start-up. The parent of ICollapse,
    // zvgpIndexedMesh::IEdgeCollapse, has its row in the client table, which is registered after
    // this one; the two are tied by name only.
    constinit const ClassDef s_internalRows[] = {
        zvReflect::classLayout<Cgo>("zvgpCgoInternal", s_internalScope, s_cgoMembers, ZV_NULL, false),
        zvReflect::classLayout<Cgo::HTriangle>("zvgpCgoInternal::HTriangle", s_internalScope,
                                               s_cgoTriangleHandleMembers, ZV_NULL, false),
        zvReflect::classLayout<Cgo::VertexInfo>("zvgpCgoInternal::VertexInfo", s_internalScope, s_cgoVertexInfoMembers,
                                                ZV_NULL, false),
        ZV_PLAIN(zvgpCgoInternal::Action, s_internalScope),
        ZV_PLAIN(zvgpCgoInternal::Set, s_internalScope),
        zvReflect::classLayout<Cgo::EdgeInfo>("zvgpCgoInternal::EdgeInfo", s_internalScope, s_cgoEdgeInfoMembers,
                                              ZV_NULL, false),
        zvReflect::classLayout<Cgo::TriangleInfo>("zvgpCgoInternal::TriangleInfo", s_internalScope,
                                                  s_cgoTriangleInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<Cgo::ICollapse>("zvgpCgoInternal::ICollapse", s_internalScope, s_cgoCollapseMembers,
                                               "zvgpIndexedMesh::IEdgeCollapse", false),
        zvReflect::classLayout<Cgo::ProcessConfig>("zvgpCgoInternal::ProcessConfig", s_internalScope,
                                                   s_cgoProcessConfigMembers, ZV_NULL, false),
        zvReflect::classLayout<Cgo::UpdateJob>("zvgpCgoInternal::UpdateJob", s_internalScope, s_cgoUpdateJobMembers,
                                               ZV_NULL, false),
        zvReflect::classLayout<Cgo::ErrorCollector>("zvgpCgoInternal::ErrorCollector", s_internalScope,
                                                    s_cgoErrorCollectorMembers, ZV_NULL, false),
        ZV_PLAIN(zvgpCgoInternal::ProcessedVertex, s_internalScope),
        ZV_CLASS(zvgpCgoInternal::ICustomMetric, s_internalScope),
        zvReflect::classLayout<zvgpTriangulatorBase>("zvgpTriangulatorBase", s_internalScope, s_ref, true),
    };
    // The removal interfaces form a line through their parent names: IEdgeCollapse names
    // ITriangleRemoval, which names IVertexRemoval, which has no parent. Renaming one of them
    // means changing its own row and the string in the row that refers to it. The order of the
    // rows follows link order, so a new type is put in its place and not simply at the end.
    constinit const ClassDef s_clientRows[] = {
        ZV_PLAIN(zvgpCgo, s_clientScope),
        ZV_CLASS(zvgpCgo::Tracker, s_clientScope),
        ZV_CLASS(zvgpCgo::Config, s_clientScope),
        ZV_PLAIN(zvgpCgo::Config::VertexSemantic, s_clientScope),
        ZV_PLAIN(zvgpCgo::Config::VertexCombinator, s_clientScope),
        ZV_PLAIN(zvgpCgo::Config::SolverAccuracy, s_clientScope),
        ZV_CLASS(zvgpCgo::IProgress, s_clientScope),
        ZV_PLAIN(zvgpCgo::ClusterData, s_clientScope),
        zvReflect::basicLayoutRow<Holder>("zvgpIndexedMeshDefinitions", s_clientScope),
        ZV_PLAIN(zvgpIndexedMeshDefinitions::Vertex, s_clientScope),
        ZV_PLAIN(zvgpIndexedMeshDefinitions::Triangle, s_clientScope),
        ZV_PLAIN(zvgpIndexedMeshDefinitions::Edge, s_clientScope),
        zvReflect::classLayout<zvgpIndexedMesh>("zvgpIndexedMesh", s_clientScope, s_indexedMeshMembers, s_ref, true),
        ZV_PLAIN(zvgpIndexedMesh::StripConfig, s_clientScope),
        ZV_CLASS(zvgpIndexedMesh::EdgeBarrier, s_clientScope),
        ZV_CLASS(zvgpIndexedMesh::IVertexRemoval, s_clientScope),
        zvReflect::classLayout<zvgpIndexedMesh::ITriangleRemoval>("zvgpIndexedMesh::ITriangleRemoval", s_clientScope,
                                                                  "zvgpIndexedMesh::IVertexRemoval", false),
        zvReflect::classLayout<zvgpIndexedMesh::IEdgeCollapse>("zvgpIndexedMesh::IEdgeCollapse", s_clientScope,
                                                               "zvgpIndexedMesh::ITriangleRemoval", false),
        ZV_PLAIN(zvgpMeshBase, s_clientScope),
        ZV_PLAIN(zvgpMeshBase::Vertex, s_clientScope),
        ZV_PLAIN(zvgpMeshBase::Triangle, s_clientScope),
        ZV_PLAIN(zvgpMeshBase::Edge, s_clientScope),
        zvReflect::classLayout<zvgpMesh>("zvgpMesh", s_clientScope, s_meshMembers, s_ref, true),
        ZV_PLAIN(zvgpMesh::eHollows, s_clientScope),
        ZV_PLAIN(zvgpMesh::FloodPolicy, s_clientScope),
        ZV_PLAIN(zvgpMesh::FloodFillDetachedPartsPolicy, s_clientScope),
        ZV_PLAIN(zvgpMesh::FloodFillDetachedOrMaterialBoundariesPartsPolicy, s_clientScope),
        zvReflect::classLayout<zvgpMesh::CollapseEdgePolicy>("zvgpMesh::CollapseEdgePolicy", s_clientScope,
                                                             s_collapseEdgePolicyMembers, ZV_NULL, false),
        zvReflect::classLayout<zvgpMesh::FanEdgeCollector>("zvgpMesh::FanEdgeCollector", s_clientScope,
                                                           s_fanEdgeCollectorMembers, ZV_NULL, false),
        zvReflect::classLayout<zvgpMesh::CollapseMetric>("zvgpMesh::CollapseMetric", s_clientScope,
                                                         s_collapseMetricMembers, ZV_NULL, false),
        ZV_PLAIN(zvgpMesh::SimplifyConfig, s_clientScope),
        ZV_PLAIN(zvgpMesh::SurfaceSamplingConfig, s_clientScope),
        ZV_PLAIN(zvgpMesh::HoleFillingConfig, s_clientScope),
        zvReflect::classLayout<zvgpMesh::TriangleShape>("zvgpMesh::TriangleShape", s_clientScope,
                                                        s_triangleShapeMembers, ZV_NULL, false),
        zvReflect::classLayout<zvgpMesh::ExternShape>("zvgpMesh::ExternShape", s_clientScope, s_externShapeMembers,
                                                      ZV_NULL, false),
        ZV_PLAIN(zvgpMesh::SortByArea, s_clientScope),
        zvReflect::classLayout<zvgpMesh::Location>("zvgpMesh::Location", s_clientScope, s_locationMembers, ZV_NULL,
                                                   false),
        zvReflect::classLayout<zvgpMesh::Location::Region>("zvgpMesh::Location::Region", s_clientScope, s_regionMembers,
                                                           ZV_NULL, false),
        ZV_PLAIN(zvgpMesh::Location::Region::eType, s_clientScope),
    };
#undef ZV_PLAIN
#undef ZV_CLASS
    // One node per row, with the count taken from the table, so adding a row needs no change here.
    // The nodes are writable while the rows are const, and both have static storage, so they
    // outlive the registration call below.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
    zvMemoryTracker::zvTypeRegistrationNode s_internalNodes[ZV_COUNT_OF(s_internalRows)];
    zvMemoryTracker::zvTypeRegistrationNode s_clientNodes[ZV_COUNT_OF(s_clientRows)];
} // namespace

// Hands the three tables over when the unit is run. Nothing else in this unit refers to the
// tables, so a type without a row in one of them is not registered from here.
ZV_REGISTRATION_UNIT(zvCommonGeometryProcessingTrackerLayouts, 200)
{
    // Each call takes the node array sized from the very table beside it. Mixing the pairs would
    // put a table together with the wrong number of nodes, as the three differ in length. The
    // order is own types, internal helpers, client types.
    zvReflect::registerLayouts(s_nodes, s_rows);
    zvReflect::registerLayouts(s_internalNodes, s_internalRows);
    zvReflect::registerLayouts(s_clientNodes, s_clientRows);
}
