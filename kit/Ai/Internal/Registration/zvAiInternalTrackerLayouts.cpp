// Memory-tracker layouts of the AI internal library's generation classes:
// edge geometries and their tools, the generation settings, outputs and
// timers, the boolean operation and the sweep-line face cutter. The segment
// casters register between the two units here, so that the scope's rows keep
// the library's order. Plain types are TYPE_BASIC, classes list their
// pointer-bearing members only.

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryHitFilter.h>
#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiGeometryCarverExtractor.h>
#include <Ai/Internal/Boolean/GeometryToEdgeGeometryConverter/zvaiGeometryToEdgeGeometryConverter.h>
#include <Ai/Internal/Boolean/zvaiBooleanOperation.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometryExtrudeUtil.h>
#include <Ai/Internal/Boolean/zvaiFaceEdges.h>
#include <Ai/Internal/Boolean/zvaiSelfIntersectBooleanFilter2.h>
#include <Ai/Internal/Boolean/zvaiUniqueEdges.h>
#include <Ai/Internal/FaceCutter/zvaiAbstractFaceCutter.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenTriangulator.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationPartitioner.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshTriangulationInfo.h>
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutter.h>
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterState.h>
#include <Ai/Internal/Triangulation/zvaiDegenerateFaceCutter.h>
#include <Ai/Internal/Triangulation/zvaiFaceCutter.h>
#include <Ai/Internal/Triangulation/zvaiTriangulationCommon.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiNavMeshEdgeMatchingParameters.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeGenerationSettings.h>
#include <Common/Base/Reflection/Registration/zvTrackerLayoutChecks.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The member tables of classes whose members are private; the classes name it a friend.
struct zvAiInternalTrackerLayouts
{
    // The intervals are a local array, a type the tracker has no layout for: its storage is tracked through the
    // cutter, on the calling thread's stack unless the array had to grow.
    ZV_LAYOUT_ENDS_WITH(zvaiDegenerateFaceCutter, m_intervals);
    // The table sits inside the struct because the friendship that opens the private m_intervals
    // extends to the initialisers of the struct's own static members; at namespace scope the same
    // entry would not compile. The entry names the array's data pointer with its element type, so
    // the block can be read as a run of Interval records, which have a basic row of their own in
    // s_lateRows.
    static constexpr zvMemoryTracker::Member s_degenerateFaceCutterMembers[] = {
        ZV_TRACKED(zvaiDegenerateFaceCutter, m_intervals.m_data, zvaiDegenerateFaceCutter::Interval*),
        zvReflect::END_OF_MEMBERS};
};

namespace
{
    // The aliases shorten the class argument of the tables and rows. The type argument of an entry
    // and the name string of a row keep the full spelling instead: a member of type
    // zvaiGeometryExtrudeUtil::IndexMap is written that way, not as Extrude::IndexMap, and so
    // agrees letter for letter with the name under which that type is registered. Keep to this
    // when adding entries.
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;
    typedef zvaiRemoveUnreachableHitFilter Unreachable;
    typedef zvaiEdgeGeometryRaycaster Raycaster;
    typedef zvaiGeometryToEdgeGeometryConverter Converter;
    typedef zvaiGeometryExtrudeUtil Extrude;
    typedef zvaiEdgeGeometryValidator Validator;
    typedef zvaiNavMeshGenerationProgressCallbackContext Context;
    typedef zvaiNavMeshGenerationSettings GenSettings;
    typedef zvaiNavMeshGenerationOutputs Outputs;
    // Nested in the utilities class, and distinct from Outputs above: the two have separate member
    // tables with different pointers, so an entry for one cannot be moved to the other unchecked.
    typedef zvaiNavMeshGenerationUtils::DeprecatedGenerationOutputs DeprecatedOutputs;
    typedef zvaiNavMeshGenerationUtils::HertelMehlhornStorage HmStorage;
    typedef zvaiNavVolumeGenerationSettings VolumeSettings;
    typedef zvaiBooleanOperation Boolean;
    typedef zvaiSelfIntersectBooleanFilter2 SelfFilter;
    // The sweep's shared state, embedded by value in zvaiNewFaceCutter; its table is
    // s_stateMembers.
    typedef zvaiNewFaceCutterUtil::State CutterState;

    // The scope strings group the rows. Everything in s_rows uses s_scope, as do the first four
    // rows of s_lateRows; the rows after them use s_internalScope, and the last two, for the
    // degenerate cutter and its intervals, use s_clientScope.
    const char s_scope[] = "zvaiInternal";
    const char s_internalScope[] = "zvaiInternalInternal";
    const char s_clientScope[] = "zvaiInternalClient";

    // Interfaces and records whose rows carry no members: they add no storage
    // beyond their virtual table, or hold no pointers.
    static_assert(sizeof(zvaiEdgeGeometryHitFilter) == sizeof(zvReferencedObject));
    // A size of one pointer leaves room for the virtual table pointer and nothing else. With
    // 8-byte pointers the class is 8 bytes; one added pointer member would make it 16 and stop the
    // build here, which is the signal that its row needs a member table.
    static_assert(sizeof(zvaiNavMeshGenerationProgressCallback) == sizeof(void*));
    // The same guard for the boolean filter interface, whose row is in s_lateRows. Classes derived
    // from it add their own storage and need their own tables, as s_selfFilterMembers shows.
    static_assert(sizeof(zvaiBooleanFilter) == sizeof(void*));

    // Like the other tables in this unit, this one closes with zvReflect::END_OF_MEMBERS, so new
    // entries go before that marker. The first two entries are pointers to objects outside the
    // filter; the arrays and the map are embedded, and their heap blocks hang off the filter
    // itself.
    constexpr Member s_unreachableMembers[] = {
        ZV_TRACKED(Unreachable, m_walkableGeom, const zvaiEdgeGeometry*),
        ZV_TRACKED(Unreachable, m_originalFaceIndices, const zvArray<zvInt32, zvContainerHeapAllocator>*),
        ZV_TRACKED(Unreachable, m_mapStorage, zvArray<zvUint8, zvContainerHeapAllocator>),
        ZV_TRACKED(Unreachable, m_origToWalkableFaceMap, zvPointerMap<zvInt32, zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Unreachable, m_triOffsets, zvArray<zvInt32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Both ways of holding another object occur here. A type with a trailing star is a pointer to
    // follow, while m_faceEdges is embedded by value, so its arrays are described by
    // s_faceEdgesMembers and are not repeated. Dropping or adding a star would make the entry
    // describe the bytes at that offset wrongly.
    constexpr Member s_raycasterMembers[] = {
        ZV_TRACKED(Raycaster, m_edgeGeometry, const zvaiEdgeGeometry*),
        ZV_TRACKED(Raycaster, m_geometry, const zvGeometry*),
        ZV_TRACKED(Raycaster, m_carverGeometry, zvGeometry*),
        ZV_TRACKED(Raycaster, m_faceEdges, zvaiFaceEdges),
        ZV_TRACKED(Raycaster, m_facePlanes, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(Raycaster, m_aabbTree, zvcdDynamicAabbTree*),
        ZV_TRACKED(Raycaster, m_hitFilter, const zvaiEdgeGeometryHitFilter*),
        zvReflect::END_OF_MEMBERS};
    // The last two entries are pointers to arrays, not arrays: the tree refers to lists held
    // elsewhere, whose elements are in turn pointers to the carvers and painters. The pointed-to
    // array types are the same as those of m_carvers and m_painters in the generation settings.
    constexpr Member s_carverTreeMembers[] = {
        ZV_TRACKED(zvaiCarverTree, m_carverTree, zvcdDynamicAabbTree*),
        ZV_TRACKED(zvaiCarverTree, m_painterTree, zvcdDynamicAabbTree*),
        ZV_TRACKED(zvaiCarverTree, m_carvers, const zvArray<const zvaiCarver*, zvContainerHeapAllocator>*),
        ZV_TRACKED(zvaiCarverTree, m_painters, const zvArray<const zvaiMaterialPainter*, zvContainerHeapAllocator>*),
        zvReflect::END_OF_MEMBERS};
    // Three of the four members are whole geometries held by value, so one extractor accounts for
    // their storage as well as for its remap array. The arrays inside m_edgeGeom are covered by
    // s_edgeGeometryMembers.
    constexpr Member s_extractorMembers[] = {
        ZV_TRACKED(zvaiGeometryCarverExtractor, m_fullGeometry, zvGeometry),
        ZV_TRACKED(zvaiGeometryCarverExtractor, m_prunedGeometry, zvGeometry),
        ZV_TRACKED(zvaiGeometryCarverExtractor, m_vertexRemap, zvArray<int, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiGeometryCarverExtractor, m_edgeGeom, zvaiEdgeGeometry), zvReflect::END_OF_MEMBERS};
    // The two triangle arrays need different treatment. Triangle has a basic row, so the elements
    // of m_triangles lead nowhere further; TriangleArea carries a pointer, so it has the table
    // below and its elements in m_orderedTriangles can be followed to the triangles they refer to.
    constexpr Member s_converterMembers[] = {
        ZV_TRACKED(Converter, m_triangles,
                   zvArray<zvaiGeometryToEdgeGeometryConverter::Triangle, zvContainerHeapAllocator>),
        ZV_TRACKED(Converter, m_faceTriangleIndices, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Converter, m_numTrianglesPerFace, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Converter, m_vertices, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(Converter, m_orderedTriangles,
                   zvArray<zvaiGeometryToEdgeGeometryConverter::TriangleArea, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // One pointer is enough to rule out a basic row: a TriangleArea registered as plain data would
    // hide its link to a Triangle.
    constexpr Member s_triangleAreaMembers[] = {
        ZV_TRACKED(Converter::TriangleArea, m_triangle, zvaiGeometryToEdgeGeometryConverter::Triangle*),
        zvReflect::END_OF_MEMBERS};
    // Edge and Face have basic rows, so a geometry's storage is just these three blocks. Several
    // other layouts build on this one, by value in the carver extractor and through pointers in
    // the raycaster, the hit filter and the deprecated outputs. A new array in the geometry
    // therefore needs an entry here once, not in those tables.
    constexpr Member s_edgeGeometryMembers[] = {
        ZV_TRACKED(zvaiEdgeGeometry, m_edges, zvArray<zvaiEdgeGeometry::Edge, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiEdgeGeometry, m_faces, zvArray<zvaiEdgeGeometry::Face, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiEdgeGeometry, m_vertices, zvArray<zvVector4f, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The helper objects m_faceEdges and m_uniqueEdges are embedded and bring their own tables.
    // The front and back vertex maps are two objects of one type, so the single table for IndexMap
    // below serves both.
    constexpr Member s_extrudeMembers[] = {
        ZV_TRACKED(Extrude, m_faceEdges, zvaiFaceEdges),
        ZV_TRACKED(Extrude, m_uniqueEdges, zvaiUniqueEdges),
        ZV_TRACKED(Extrude, m_forwardFaces, zvBitField),
        ZV_TRACKED(Extrude, m_backFaceMap, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Extrude, m_frontVertexMap, zvaiGeometryExtrudeUtil::IndexMap),
        ZV_TRACKED(Extrude, m_backVertexMap, zvaiGeometryExtrudeUtil::IndexMap),
        ZV_TRACKED(Extrude, m_edgeToSideFaceMap, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Extrude, m_edgeFaces, zvArray<zvInt32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The tables name other classes by type, not by table, so it does no harm that this one
    // follows its user s_extrudeMembers. The order that does matter is that a table comes before
    // the row array that refers to it.
    constexpr Member s_indexMapMembers[] = {
        ZV_TRACKED(Extrude::IndexMap, m_map, zvArray<zvInt32, zvContainerHeapAllocator>), zvReflect::END_OF_MEMBERS};
    // The usage marks in m_usedFaces are an array of 32-bit words, not a zvBitField as in
    // s_extrudeMembers, so the entry has to spell the array type.
    constexpr Member s_validatorMembers[] = {
        ZV_TRACKED(Validator, m_faceEdges, zvaiFaceEdges),
        ZV_TRACKED(Validator, m_vertexIndexMap, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Validator, m_faceIndices, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Validator, m_indicesCount, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(Validator, m_usedFaces, zvArray<zvUint32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The element types differ by one level of indirection. An element of m_faceEdges points at an
    // edge; an element of m_faceStartEdges points at such an edge pointer, a position in a list of
    // edge pointers. The const after the first star belongs to the type and has to be kept. The
    // edges themselves are const, since this index reads a geometry and does not hold it.
    constexpr Member s_faceEdgesMembers[] = {
        ZV_TRACKED(zvaiFaceEdges, m_faceEdges, zvArray<const zvaiEdgeGeometry::Edge*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiFaceEdges, m_faceStartEdges,
                   zvArray<const zvaiEdgeGeometry::Edge* const*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiFaceEdges, m_sortArray, zvArray<zvaiFaceEdges::EdgeFacePair, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiFaceEdges, m_sortBuffer, zvArray<zvRadixSort::SortData32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiFaceEdges, m_faceOffsets, zvArray<int, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Built on the same scheme as the face-edge index above: m_edges holds edge pointers and
    // m_startUniqueEdge holds pointers to edge pointers. The two radix-sort arrays have the same
    // element type and are separate blocks, so both are listed even though they serve one sort.
    constexpr Member s_uniqueEdgesMembers[] = {
        ZV_TRACKED(zvaiUniqueEdges, m_edges, zvArray<const zvaiEdgeGeometry::Edge*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiUniqueEdges, m_startUniqueEdge,
                   zvArray<const zvaiEdgeGeometry::Edge* const*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiUniqueEdges, m_radixData, zvArray<zvRadixSort::SortData32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiUniqueEdges, m_buffer, zvArray<zvRadixSort::SortData32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiUniqueEdges, m_counts, zvArray<int, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // All fourteen entries are pointers to const, so the context is a view of data that other
    // objects hold and gives its users no way to change it. The arrays are typed zvArrayBase
    // because that form names no allocator. m_segments is untyped in the class as well, so the
    // tracker learns that a block is there but not what it contains.
    constexpr Member s_contextMembers[] = {
        ZV_TRACKED(Context, m_settings, const zvaiNavMeshGenerationSettings*),
        ZV_TRACKED(Context, m_weldedGeometry, const zvGeometry*),
        ZV_TRACKED(Context, m_walkableTriangles, const zvBitField*),
        ZV_TRACKED(Context, m_cuttingTriangles, const zvBitField*),
        ZV_TRACKED(Context, m_unsimplifiedNavMesh, const zvaiNavMesh*),
        ZV_TRACKED(Context, m_simplifiedNavMesh, const zvaiNavMesh*),
        ZV_TRACKED(Context, m_originalMesh, const zvaiNavMesh*),
        ZV_TRACKED(Context, m_simplifiedMesh, const zvaiNavMesh*),
        ZV_TRACKED(Context, m_boundaryFilterNumEdgesInGroup, const zvArrayBase<int>*),
        ZV_TRACKED(Context, m_boundaryFilterEdgesToRemove, const zvArrayBase<int>*),
        ZV_TRACKED(Context, m_numFacesInPartition, const zvArrayBase<int>*),
        ZV_TRACKED(Context, m_partitions, const zvArrayBase<int>*),
        ZV_TRACKED(Context, m_segments, const void*),
        ZV_TRACKED(Context, m_segmentVertices, const zvArrayBase<zvVector4f>*),
        zvReflect::END_OF_MEMBERS};
    // The generation settings and their overrides hold simplification settings, which have a layout.
    ZV_LAYOUT_ENDS_WITH(GenSettings, m_overrideSettings);
    // Tracking descends through nested records here. The user vertices of an override, for
    // example, are reached by way of m_overrideSettings, then the m_simplificationSettings of one
    // element, then its m_extraVertexSettings, and finally m_userVertices. Each step needs the
    // table of the type it passes through, so losing one row cuts off what lies below it. The
    // wall-climbing settings have no entry because their row is basic, and the elements of
    // m_materialMap are plain for the same reason.
    constexpr Member s_genSettingsMembers[] = {
        ZV_TRACKED(GenSettings, m_regionPruningSettings, zvaiNavMeshGenerationSettings::RegionPruningSettings),
        ZV_TRACKED(GenSettings, m_carvers, zvArray<const zvaiCarver*, zvContainerHeapAllocator>),
        ZV_TRACKED(GenSettings, m_painters, zvArray<const zvaiMaterialPainter*, zvContainerHeapAllocator>),
        ZV_TRACKED(GenSettings, m_painterOverlapCallback, zvaiMaterialPainter::ResolveOverlapCallback*),
        ZV_TRACKED(GenSettings, m_materialMap,
                   zvArray<zvaiNavMeshGenerationSettings::MaterialConstructionPair, zvContainerHeapAllocator>),
        ZV_TRACKED(GenSettings, m_simplificationSettings, zvaiNavMeshSimplificationUtils::Settings),
        ZV_TRACKED(GenSettings, m_snapshotFilename, zvStringPtr),
        ZV_TRACKED(GenSettings, m_overrideSettings,
                   zvArray<zvaiNavMeshGenerationSettings::OverrideSettings, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Names the last member of the nested override record, in the way the line above
    // s_genSettingsMembers does for the settings that contain it. A member appended to the record
    // after m_simplificationSettings calls for a change here and a look at whether the table below
    // needs it too.
    ZV_LAYOUT_ENDS_WITH(GenSettings::OverrideSettings, m_simplificationSettings);
    // The volume is a pointer to const, so the override refers to it; the simplification settings
    // are a full copy by value, with a vertex array and a file name of their own for each
    // override.
    constexpr Member s_overrideMembers[] = {
        ZV_TRACKED(GenSettings::OverrideSettings, m_volume, const zvaiVolume*),
        ZV_TRACKED(GenSettings::OverrideSettings, m_simplificationSettings, zvaiNavMeshSimplificationUtils::Settings),
        zvReflect::END_OF_MEMBERS};
    // The seed points are the one block this record holds. It is listed under its own type because
    // the generation settings embed it whole as m_regionPruningSettings.
    constexpr Member s_pruningMembers[] = {ZV_TRACKED(GenSettings::RegionPruningSettings, m_regionSeedPoints,
                                                      zvArray<zvVector4f, zvContainerHeapAllocator>),
                                           zvReflect::END_OF_MEMBERS};
    // Five pointers to objects that the generation fills in, none of them const. The first four
    // have namesakes in the callback context, where the same kinds of object appear as pointers to
    // const.
    constexpr Member s_outputsMembers[] = {
        ZV_TRACKED(Outputs, m_weldedGeometry, zvGeometry*),   ZV_TRACKED(Outputs, m_walkableTriangles, zvBitField*),
        ZV_TRACKED(Outputs, m_cuttingTriangles, zvBitField*), ZV_TRACKED(Outputs, m_unsimplifiedNavMesh, zvaiNavMesh*),
        ZV_TRACKED(Outputs, m_navMesh, zvaiNavMesh*),         zvReflect::END_OF_MEMBERS};
    // Also five pointers, but the first three lead to edge geometries where the current outputs
    // have a welded geometry and two triangle bit fields. Only the two nav-mesh entries are alike
    // in both tables.
    constexpr Member s_deprecatedOutputsMembers[] = {
        ZV_TRACKED(DeprecatedOutputs, m_cuttingGeom, zvaiEdgeGeometry*),
        ZV_TRACKED(DeprecatedOutputs, m_walkableGeom, zvaiEdgeGeometry*),
        ZV_TRACKED(DeprecatedOutputs, m_extrudedCuttingGeom, zvaiEdgeGeometry*),
        ZV_TRACKED(DeprecatedOutputs, m_unsimplifiedNavMesh, zvaiNavMesh*),
        ZV_TRACKED(DeprecatedOutputs, m_navMesh, zvaiNavMesh*),
        zvReflect::END_OF_MEMBERS};
    // Two members are arrays of arrays: the outer block holds array headers, and each of these has
    // a heap block of its own. Three convex pieces, for instance, can mean four blocks, one outer
    // and three inner. Both levels name the heap allocator, and the inner type has to be written
    // in full for the second level to be found.
    constexpr Member s_hmStorageMembers[] = {
        ZV_TRACKED(HmStorage, m_convexPieces,
                   zvArray<zvArray<zvInt32, zvContainerHeapAllocator>, zvContainerHeapAllocator>),
        ZV_TRACKED(HmStorage, m_sharedEdges,
                   zvArray<zvArray<zvUint64, zvContainerHeapAllocator>, zvContainerHeapAllocator>),
        ZV_TRACKED(HmStorage, m_edgeBase, zvArray<zvInt32, zvContainerHeapAllocator>), zvReflect::END_OF_MEMBERS};
    // This is the simplification's Segment, which holds two index arrays. The sweep cutter has an
    // unrelated type of the same short name in zvaiNewFaceCutterUtil, which holds no pointers and
    // gets a basic row; the qualified names keep the two apart.
    constexpr Member s_segmentMembers[] = {
        ZV_TRACKED(zvaiNavMeshSimplificationUtils::Segment, m_boundary, zvArray<int, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiNavMeshSimplificationUtils::Segment, m_indices, zvArray<int, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Each simplification record ends at the last member listed.
    typedef zvaiNavMeshSimplificationUtils::ExtraVertexSettings ExtraVertex;
    // The enclosing class zvaiNavMeshSimplificationUtils has a basic row, while its nested
    // Settings record holds storage and gets a table. The alias stands for the nested record.
    typedef zvaiNavMeshSimplificationUtils::Settings Simplification;
    // The equation holds only if m_userVertices is the last member and no padding follows it. Were
    // the array 16 bytes long at offset 24, the record would have to be exactly 40 bytes; an int
    // added behind it would make that 48 under 8-byte alignment and stop the build. A member
    // inserted before the array moves the offset and the size together and passes, so such a
    // change has to be checked against the table by hand.
    static_assert(sizeof(ExtraVertex) == offsetof(ExtraVertex, m_userVertices) + sizeof(zvArray<zvVector4f>));
    // The same equation for the enclosing settings, with the file name as the last member. As
    // ExtraVertexSettings is embedded further up, growth of that record shifts the offset and the
    // size equally and does not trip this check; its own check is the one above.
    static_assert(sizeof(Simplification) == offsetof(Simplification, m_snapshotFilename) + sizeof(zvStringPtr));
    // The other settings for extra vertices, among them the selection method, are plain values and
    // need no entry. The user vertices are held in a heap block.
    constexpr Member s_extraVertexMembers[] = {
        ZV_TRACKED(ExtraVertex, m_userVertices, zvArray<zvVector4f, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The first entry is a record by value, not a pointer, and leads on to the table just above.
    // The file name is listed because a zvStringPtr refers to character storage outside the
    // record.
    constexpr Member s_simplificationMembers[] = {
        ZV_TRACKED(Simplification, m_extraVertexSettings, zvaiNavMeshSimplificationUtils::ExtraVertexSettings),
        ZV_TRACKED(Simplification, m_snapshotFilename, zvStringPtr), zvReflect::END_OF_MEMBERS};
    // The seed points are a direct member here, unlike in the nav-mesh settings, where they sit in
    // a nested pruning record. The chunk and merging settings have basic rows, so they get no
    // entries. The carver and painter arrays have the same types as in the nav-mesh settings: a
    // block of pointers to const objects.
    constexpr Member s_volumeSettingsMembers[] = {
        ZV_TRACKED(VolumeSettings, m_chunkDomainCallback, zvaiNavVolumeChunkDomainCallback*),
        ZV_TRACKED(VolumeSettings, m_regionSeedPoints, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(VolumeSettings, m_materialMap,
                   zvArray<zvaiNavVolumeGenerationSettings::MaterialConstructionInfo, zvContainerHeapAllocator>),
        ZV_TRACKED(VolumeSettings, m_carvers, zvArray<const zvaiCarver*, zvContainerHeapAllocator>),
        ZV_TRACKED(VolumeSettings, m_painters, zvArray<const zvaiMaterialPainter*, zvContainerHeapAllocator>),
        ZV_TRACKED(VolumeSettings, m_snapshotFilename, zvStringPtr),
        zvReflect::END_OF_MEMBERS};

    // A row ties a type to its name string, its scope and, where it has one, its member table.
    // Types with pointers to follow use classLayout with a table; classes without such members use
    // the shorter form with ZV_NULL in its place; enumerations and plain records use
    // basicLayoutRow. The position of a row counts, because the array is handed over as a whole
    // and its order is the library's order. When a plain record gains a pointer or an array, it
    // has to move from basicLayoutRow to classLayout and get a table, or that storage goes
    // unlisted.
    constexpr ClassDef s_rows[] = {
        zvReflect::classLayout<zvaiEdgeGeometryHitFilter>("zvaiEdgeGeometryHitFilter", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiPositionHitFilter>("zvaiPositionHitFilter", s_scope, ZV_NULL, false),
        zvReflect::classLayout<Unreachable>("zvaiRemoveUnreachableHitFilter", s_scope, s_unreachableMembers, ZV_NULL,
                                            false),
        zvReflect::classLayout<Raycaster>("zvaiEdgeGeometryRaycaster", s_scope, s_raycasterMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<Raycaster::BundleEarlyOut>("zvaiEdgeGeometryRaycaster::BundleEarlyOut", s_scope),
        zvReflect::classLayout<zvaiCarverTree>("zvaiCarverTree", s_scope, s_carverTreeMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiGeometryCarverExtractor>("zvaiGeometryCarverExtractor", s_scope, s_extractorMembers,
                                                            ZV_NULL, false),
        zvReflect::classLayout<Converter>("zvaiGeometryToEdgeGeometryConverter", s_scope, s_converterMembers, ZV_NULL,
                                          false),
        zvReflect::basicLayoutRow<Converter::Triangle>("zvaiGeometryToEdgeGeometryConverter::Triangle", s_scope),
        zvReflect::classLayout<Converter::TriangleArea>("zvaiGeometryToEdgeGeometryConverter::TriangleArea", s_scope,
                                                        s_triangleAreaMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiEdgeGeometry>("zvaiEdgeGeometry", s_scope, s_edgeGeometryMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiEdgeGeometry::FaceFlagBits>("zvaiEdgeGeometry::FaceFlagBits", s_scope),
        zvReflect::basicLayoutRow<zvaiEdgeGeometry::Edge>("zvaiEdgeGeometry::Edge", s_scope),
        zvReflect::basicLayoutRow<zvaiEdgeGeometry::Face>("zvaiEdgeGeometry::Face", s_scope),
        zvReflect::classLayout<Extrude>("zvaiGeometryExtrudeUtil", s_scope, s_extrudeMembers, ZV_NULL, false),
        zvReflect::classLayout<Extrude::IndexMap>("zvaiGeometryExtrudeUtil::IndexMap", s_scope, s_indexMapMembers,
                                                  ZV_NULL, false),
        zvReflect::classLayout<Validator>("zvaiEdgeGeometryValidator", s_scope, s_validatorMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiFaceEdges>("zvaiFaceEdges", s_scope, s_faceEdgesMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiFaceEdges::EdgeFacePair>("zvaiFaceEdges::EdgeFacePair", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiUniqueEdges>("zvaiUniqueEdges", s_scope, s_uniqueEdgesMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavMeshEdgeMatchingParameters>("zvaiNavMeshEdgeMatchingParameters", s_scope),
        zvReflect::classLayout<Context>("zvaiNavMeshGenerationProgressCallbackContext", s_scope, s_contextMembers,
                                        ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshGenerationProgressCallback>("zvaiNavMeshGenerationProgressCallback", s_scope,
                                                                      ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavMeshGenerationProgressCallback::NavMeshGenerationStep>(
            "zvaiNavMeshGenerationProgressCallback::NavMeshGenerationStep", s_scope),
        zvReflect::classLayout<GenSettings>("zvaiNavMeshGenerationSettings", s_scope, s_genSettingsMembers, ZV_NULL,
                                            false),
        zvReflect::basicLayoutRow<GenSettings::ConstructionFlagsBits>(
            "zvaiNavMeshGenerationSettings::ConstructionFlagsBits", s_scope),
        zvReflect::basicLayoutRow<GenSettings::CharacterWidthUsage>(
            "zvaiNavMeshGenerationSettings::CharacterWidthUsage", s_scope),
        zvReflect::basicLayoutRow<GenSettings::TriangleWinding>("zvaiNavMeshGenerationSettings::TriangleWinding",
                                                                s_scope),
        zvReflect::basicLayoutRow<GenSettings::EdgeMatchingMetric>("zvaiNavMeshGenerationSettings::EdgeMatchingMetric",
                                                                   s_scope),
        zvReflect::basicLayoutRow<GenSettings::MaterialConstructionPair>(
            "zvaiNavMeshGenerationSettings::MaterialConstructionPair", s_scope),
        zvReflect::classLayout<GenSettings::OverrideSettings>("zvaiNavMeshGenerationSettings::OverrideSettings",
                                                              s_scope, s_overrideMembers, ZV_NULL, false),
        zvReflect::classLayout<GenSettings::RegionPruningSettings>(
            "zvaiNavMeshGenerationSettings::RegionPruningSettings", s_scope, s_pruningMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<GenSettings::WallClimbingSettings>(
            "zvaiNavMeshGenerationSettings::WallClimbingSettings", s_scope),
        // Timers hold only their commands (a label and a count each): no pointers to owned blocks.
        zvReflect::classLayout<zvaiCsgTriangulateTimers>("zvaiCsgTriangulateTimers", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiCsgGetNearbyGeomTimers>("zvaiCsgGetNearbyGeomTimers", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiExtractCarversTimers>("zvaiExtractCarversTimers", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiCsgTimers>("zvaiCsgTimers", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiRemoveUnreachableTimers>("zvaiRemoveUnreachableTimers", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiConnectEdgesTimers>("zvaiConnectEdgesTimers", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiSimplifySegmentsConvexTimers>("zvaiSimplifySegmentsConvexTimers", s_scope, ZV_NULL,
                                                                 false),
        zvReflect::classLayout<zvaiSimplifySegmentsTimers>("zvaiSimplifySegmentsTimers", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiPartitionTimers>("zvaiPartitionTimers", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvaiSimplificationTimers>("zvaiSimplificationTimers", s_scope, ZV_NULL, false),
        zvReflect::classLayout<Outputs>("zvaiNavMeshGenerationOutputs", s_scope, s_outputsMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavMeshGenerationResult>("zvaiNavMeshGenerationResult", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshGenerationUtils>("zvaiNavMeshGenerationUtils", s_scope),
        zvReflect::classLayout<DeprecatedOutputs>("zvaiNavMeshGenerationUtils::DeprecatedGenerationOutputs", s_scope,
                                                  s_deprecatedOutputsMembers, ZV_NULL, false),
        zvReflect::classLayout<HmStorage>("zvaiNavMeshGenerationUtils::HertelMehlhornStorage", s_scope,
                                          s_hmStorageMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavMeshGenerationUtils::EdgePair>("zvaiNavMeshGenerationUtils::EdgePair",
                                                                        s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshGenerationUtils::ExtrudedTriangleObb>(
            "zvaiNavMeshGenerationUtils::ExtrudedTriangleObb", s_scope),
        zvReflect::basicLayoutRow<zvaiNavMeshSimplificationUtils>("zvaiNavMeshSimplificationUtils", s_scope),
        zvReflect::classLayout<ExtraVertex>("zvaiNavMeshSimplificationUtils::ExtraVertexSettings", s_scope,
                                            s_extraVertexMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<ExtraVertex::VertexSelectionMethod>(
            "zvaiNavMeshSimplificationUtils::ExtraVertexSettings::VertexSelectionMethod", s_scope),
        zvReflect::classLayout<Simplification>("zvaiNavMeshSimplificationUtils::Settings", s_scope,
                                               s_simplificationMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshSimplificationUtils::Segment>("zvaiNavMeshSimplificationUtils::Segment",
                                                                        s_scope, s_segmentMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiNavMeshSimplificationUtils::PlaneFitter>(
            "zvaiNavMeshSimplificationUtils::PlaneFitter", s_scope, ZV_NULL, false),
        zvReflect::classLayout<VolumeSettings>("zvaiNavVolumeGenerationSettings", s_scope, s_volumeSettingsMembers,
                                               ZV_NULL, false),
        zvReflect::basicLayoutRow<VolumeSettings::MaterialFlagsBits>(
            "zvaiNavVolumeGenerationSettings::MaterialFlagsBits", s_scope),
        zvReflect::basicLayoutRow<VolumeSettings::CellWidthToResolutionRounding>(
            "zvaiNavVolumeGenerationSettings::CellWidthToResolutionRounding", s_scope),
        zvReflect::basicLayoutRow<VolumeSettings::MaterialConstructionInfo>(
            "zvaiNavVolumeGenerationSettings::MaterialConstructionInfo", s_scope),
        zvReflect::basicLayoutRow<VolumeSettings::ChunkSettings>("zvaiNavVolumeGenerationSettings::ChunkSettings",
                                                                 s_scope),
        zvReflect::basicLayoutRow<VolumeSettings::MergingSettings>("zvaiNavVolumeGenerationSettings::MergingSettings",
                                                                   s_scope),
    };
    // One node for each row. The rows are constants, so whatever changes during registration has
    // to live in a separate writable array. The length is computed from s_rows, so adding a row
    // above needs no change here.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];

    // One operand of the boolean operation. The vertices and the geometry are pointers to const
    // input, whereas the unique edges, the face edges, the bad-face bits and the scratch array are
    // held by the operand itself. The embedded edge indexes are described by tables registered in
    // the first batch.
    constexpr Member s_geometricInfoMembers[] = {
        ZV_TRACKED(Boolean::GeometricInfo, m_vertices, const zvVector4f*),
        ZV_TRACKED(Boolean::GeometricInfo, m_geometry, const zvaiEdgeGeometry*),
        ZV_TRACKED(Boolean::GeometricInfo, m_uniqueEdges, zvaiUniqueEdges),
        ZV_TRACKED(Boolean::GeometricInfo, m_faceEdges, zvaiFaceEdges),
        ZV_TRACKED(Boolean::GeometricInfo, m_badFaces, zvBitField),
        ZV_TRACKED(Boolean::GeometricInfo, m_loopScratch, zvArray<zvUint32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Both operands, m_a and m_b, are embedded and share the table above. The remaining members
    // are the operation's working storage. SortVertex, FacePair, EdgeEdgeIntersect and the
    // geometry's Edge all have basic rows, so their arrays end at the first block. An array that
    // is listed with a wrong element type would be read with a wrong stride, so the two must
    // change together.
    constexpr Member s_booleanMembers[] = {
        ZV_TRACKED(Boolean, m_a, zvaiBooleanOperation::GeometricInfo),
        ZV_TRACKED(Boolean, m_b, zvaiBooleanOperation::GeometricInfo),
        ZV_TRACKED(Boolean, m_edgeAIntersected, zvBitField),
        ZV_TRACKED(Boolean, m_intersectVertices, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(Boolean, m_startVertices, zvArray<zvaiBooleanOperation::SortVertex, zvContainerHeapAllocator>),
        ZV_TRACKED(Boolean, m_endVertices, zvArray<zvaiBooleanOperation::SortVertex, zvContainerHeapAllocator>),
        ZV_TRACKED(Boolean, m_faceFaceEdges, zvArray<zvaiEdgeGeometry::Edge, zvContainerHeapAllocator>),
        ZV_TRACKED(Boolean, m_edgeEdgeIntersects,
                   zvArray<zvaiBooleanOperation::EdgeEdgeIntersect, zvContainerHeapAllocator>),
        ZV_TRACKED(Boolean, m_featureFacePairMap, zvArray<zvaiBooleanOperation::FacePair, zvContainerHeapAllocator>),
        ZV_TRACKED(Boolean, m_featureMap, zvMap<zvUint64, zvUint64>),
        ZV_TRACKED(Boolean, m_faceNormals, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(Boolean, m_aabbsA, zvArray<zv1AxisSweep::AabbInt, zvContainerHeapAllocator>),
        ZV_TRACKED(Boolean, m_aabbsB, zvArray<zv1AxisSweep::AabbInt, zvContainerHeapAllocator>),
        ZV_TRACKED(Boolean, m_sortedAabbs, zvArray<zv1AxisSweep::AabbInt, zvContainerHeapAllocator>),
        ZV_TRACKED(Boolean, m_sortKeys, zvArray<zvRadixSort::SortData32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The filter refers to both geometries and to their face-edge indexes by pointer to const, in
    // contrast to GeometricInfo, which embeds its index. It therefore depends on these four
    // objects staying alive while it is in use. The vertex maps, the results and the position
    // buffer are its own blocks.
    constexpr Member s_selfFilterMembers[] = {
        ZV_TRACKED(SelfFilter, m_geomA, const zvaiEdgeGeometry*),
        ZV_TRACKED(SelfFilter, m_geomB, const zvaiEdgeGeometry*),
        ZV_TRACKED(SelfFilter, m_faceEdgesA, const zvaiFaceEdges*),
        ZV_TRACKED(SelfFilter, m_faceEdgesB, const zvaiFaceEdges*),
        ZV_TRACKED(SelfFilter, m_vertexMapA, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(SelfFilter, m_vertexMapB, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(SelfFilter, m_face1Results, zvArray<bool, zvContainerHeapAllocator>),
        ZV_TRACKED(SelfFilter, m_positionBuffer, zvArray<zvVector4f, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // CleanEdge has a basic row, so the output consists of one block of plain records.
    constexpr Member s_cleanEdgesMembers[] = {
        ZV_TRACKED(zvaiCleanEdgesOutput, m_edges, zvArray<zvaiCleanEdgesOutput::CleanEdge, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // A single entry covers the whole cutter: the state is embedded, and the queue and the arrays
    // of the sweep are found through s_stateMembers. A new array in the state belongs in that
    // table, not in this one.
    constexpr Member s_newCutterMembers[] = {ZV_TRACKED(zvaiNewFaceCutter, m_state, zvaiNewFaceCutterUtil::State),
                                             zvReflect::END_OF_MEMBERS};
    // The pending events lie in one array arranged as a heap. An Event is plain data with a basic
    // row, so nothing needs following beyond that block.
    constexpr Member s_eventQueueMembers[] = {
        ZV_TRACKED(zvaiNewFaceCutterUtil::EventQueue, m_heap,
                   zvArray<zvaiNewFaceCutterUtil::Event, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The sweep's working storage. Its region operations take and return regions and edges as
    // zvInt32 values, not as pointers, which is why Segment, Region, RegionEdge and Vec2 can all
    // have basic rows and why the incoming and outgoing segments are arrays of zvInt32. If one of
    // these records were given a pointer, its row would have to become a class layout with a
    // table.
    constexpr Member s_stateMembers[] = {
        ZV_TRACKED(CutterState, m_eventQueue, zvaiNewFaceCutterUtil::EventQueue),
        ZV_TRACKED(CutterState, m_incomingSegments, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(CutterState, m_outgoingSegments, zvArray<zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(CutterState, m_segments, zvArray<zvaiNewFaceCutterUtil::Segment, zvContainerHeapAllocator>),
        ZV_TRACKED(CutterState, m_regions, zvArray<zvaiNewFaceCutterUtil::Region, zvContainerHeapAllocator>),
        ZV_TRACKED(CutterState, m_regionEdges, zvArray<zvaiNewFaceCutterUtil::RegionEdge, zvContainerHeapAllocator>),
        ZV_TRACKED(CutterState, m_outputVertices, zvArray<zvaiNewFaceCutterUtil::Vec2, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // The chosen cutter is built in the local array's block, on the calling thread's stack unless it had to grow:
    // the block holds a cutter of either kind, so it is followed untyped.
    ZV_LAYOUT_ENDS_WITH(zvaiAbstractFaceCutter, m_faceToSweepLine);
    // The entry reaches into the local array for its data pointer, as the degenerate cutter's
    // table does, but types it void* where that table could name Interval*. The tracker thus sees
    // the block and does not interpret its contents. The tables of the cutters describe those
    // types themselves and are not reached through this entry.
    constexpr Member s_abstractFaceCutterMembers[] = {ZV_TRACKED(zvaiAbstractFaceCutter, m_buffer.m_data, void*),
                                                      zvReflect::END_OF_MEMBERS};

    // The cut results' one pointer is their data block; nothing follows it.
    static_assert(sizeof(zvaiFaceCutResults) == offsetof(zvaiFaceCutResults, m_data) + sizeof(void*));
    // The block is addressed as raw bytes, so tracking ends at it. The check above is the same
    // equation as for the simplification records: a second pointer placed after m_data would fail
    // the build and not go unlisted.
    constexpr Member s_faceCutResultsMembers[] = {ZV_TRACKED(zvaiFaceCutResults, m_data, zvUint8*),
                                                  zvReflect::END_OF_MEMBERS};

    // These rows are kept apart from s_rows so that they can be registered at a later point. Some
    // of their tables embed types from the first batch, such as zvaiUniqueEdges and zvaiFaceEdges
    // in GeometricInfo. The degenerate cutter's table is reached through
    // zvAiInternalTrackerLayouts, the struct with access to the private member. The two
    // comparators are listed too, as basic rows, since they are types of the cutter even though
    // they hold no storage to follow.
    constexpr ClassDef s_lateRows[] = {
        zvReflect::classLayout<zvaiAbstractFaceCutter>("zvaiAbstractFaceCutter", s_scope, s_abstractFaceCutterMembers,
                                                       ZV_NULL, false),
        zvReflect::classLayout<zvaiFaceCutResults>("zvaiFaceCutResults", s_scope, s_faceCutResultsMembers, ZV_NULL,
                                                   false),
        zvReflect::basicLayoutRow<zvaiFaceCutResults::ConnectivityTypes>("zvaiFaceCutResults::ConnectivityTypes",
                                                                         s_scope),
        zvReflect::basicLayoutRow<zvaiFaceCutResults::ResultsBits>("zvaiFaceCutResults::ResultsBits", s_scope),
        zvReflect::classLayout<zvaiBooleanFilter>("zvaiBooleanFilter", s_internalScope, ZV_NULL, false),
        zvReflect::classLayout<Boolean>("zvaiBooleanOperation", s_internalScope, s_booleanMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<Boolean::ShadowResult>("zvaiBooleanOperation::ShadowResult", s_internalScope),
        zvReflect::classLayout<Boolean::GeometricInfo>("zvaiBooleanOperation::GeometricInfo", s_internalScope,
                                                       s_geometricInfoMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<Boolean::SortVertex>("zvaiBooleanOperation::SortVertex", s_internalScope),
        zvReflect::basicLayoutRow<Boolean::FacePair>("zvaiBooleanOperation::FacePair", s_internalScope),
        zvReflect::basicLayoutRow<Boolean::EdgeEdgeIntersect>("zvaiBooleanOperation::EdgeEdgeIntersect",
                                                              s_internalScope),
        zvReflect::classLayout<SelfFilter>("zvaiSelfIntersectBooleanFilter2", s_internalScope, s_selfFilterMembers,
                                           ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNavMeshGenTriangulatorEdgeData>("zvaiNavMeshGenTriangulatorEdgeData",
                                                                      s_internalScope),
        zvReflect::classLayout<zvaiCleanEdgesOutput>("zvaiCleanEdgesOutput", s_internalScope, s_cleanEdgesMembers,
                                                     ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiCleanEdgesOutput::CleanEdge>("zvaiCleanEdgesOutput::CleanEdge", s_internalScope),
        zvReflect::classLayout<zvaiNewFaceCutter>("zvaiNewFaceCutter", s_internalScope, s_newCutterMembers, ZV_NULL,
                                                  false),
        zvReflect::basicLayoutRow<zvaiNewFaceCutterUtil::Event>("zvaiNewFaceCutterUtil::Event", s_internalScope),
        zvReflect::basicLayoutRow<zvaiNewFaceCutterUtil::Event::Type>("zvaiNewFaceCutterUtil::Event::Type",
                                                                      s_internalScope),
        zvReflect::classLayout<zvaiNewFaceCutterUtil::EventQueue>("zvaiNewFaceCutterUtil::EventQueue", s_internalScope,
                                                                  s_eventQueueMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiNewFaceCutterUtil::Membership>("zvaiNewFaceCutterUtil::Membership",
                                                                     s_internalScope),
        zvReflect::basicLayoutRow<zvaiNewFaceCutterUtil::Difference>("zvaiNewFaceCutterUtil::Difference",
                                                                     s_internalScope),
        zvReflect::basicLayoutRow<zvaiNewFaceCutterUtil::AngleComparator>("zvaiNewFaceCutterUtil::AngleComparator",
                                                                          s_internalScope),
        zvReflect::basicLayoutRow<zvaiNewFaceCutterUtil::RegionEdgeConnectivity>(
            "zvaiNewFaceCutterUtil::RegionEdgeConnectivity", s_internalScope),
        zvReflect::basicLayoutRow<zvaiNewFaceCutterUtil::RegionEdge>("zvaiNewFaceCutterUtil::RegionEdge",
                                                                     s_internalScope),
        zvReflect::basicLayoutRow<zvaiNewFaceCutterUtil::Region>("zvaiNewFaceCutterUtil::Region", s_internalScope),
        zvReflect::basicLayoutRow<zvaiNewFaceCutterUtil::Segment>("zvaiNewFaceCutterUtil::Segment", s_internalScope),
        zvReflect::classLayout<CutterState>("zvaiNewFaceCutterUtil::State", s_internalScope, s_stateMembers, ZV_NULL,
                                            false),
        zvReflect::basicLayoutRow<zvaiNewFaceCutterUtil::SweepState>("zvaiNewFaceCutterUtil::SweepState",
                                                                     s_internalScope),
        zvReflect::basicLayoutRow<zvaiNewFaceCutterUtil::Vec2>("zvaiNewFaceCutterUtil::Vec2", s_internalScope),
        zvReflect::basicLayoutRow<zvaiNewFaceCutterUtil::LessLexComparator>("zvaiNewFaceCutterUtil::LessLexComparator",
                                                                            s_internalScope),
        zvReflect::basicLayoutRow<zvaiFaceCutter::LoopType>("zvaiFaceCutter::LoopType", s_internalScope),
        zvReflect::basicLayoutRow<zvaiFaceCutter::MaterialLimits>("zvaiFaceCutter::MaterialLimits", s_internalScope),
        zvReflect::basicLayoutRow<zvaiRuntimeTriangulatorEdgeData>("zvaiRuntimeTriangulatorEdgeData", s_internalScope),
        zvReflect::classLayout<zvaiDegenerateFaceCutter>("zvaiDegenerateFaceCutter", s_clientScope,
                                                         zvAiInternalTrackerLayouts::s_degenerateFaceCutterMembers,
                                                         ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiDegenerateFaceCutter::Interval>("zvaiDegenerateFaceCutter::Interval",
                                                                      s_clientScope),
    };
    // A node array of its own, with its length taken from s_lateRows. Passing s_nodes with the
    // late rows would pair nodes of the first batch with rows they do not belong to.
    zvMemoryTracker::zvTypeRegistrationNode s_lateNodes[ZV_COUNT_OF(s_lateRows)];
} // namespace

// The numbers 199 and 201 leave exactly one value, 200, between the two units of this library.
// Giving both the same number, or merging them, would lose the gap that keeps the rows in order.
ZV_REGISTRATION_UNIT(zvAiInternalTrackerLayouts, 199)
{
    // Nodes and rows go in together and have static storage duration, so pointers to them remain
    // usable after this function returns. Local arrays would not do here.
    zvReflect::registerLayouts(s_nodes, s_rows);
}

// Has to keep a higher number than the unit above. A row added to this library goes into whichever
// of the two arrays matches its place in the order, and needs no further registration code.
ZV_REGISTRATION_UNIT(zvAiInternalTrackerLayoutsLate, 201)
{
    // Takes the late pair of arrays; nodes and rows must come from the same batch, since their
    // lengths are derived from one another.
    zvReflect::registerLayouts(s_lateNodes, s_lateRows);
}
