// Class records of the debug-drawing settings: plain records that are never
// serialised (they hold borrowed pointers), reflected so tools can list and
// edit them.

#include <Ai/Visualize/Debug/zvaiGraphDebugUtils.h>
#include <Ai/Visualize/Debug/zvaiNavMeshDebugUtils.h>
#include <Ai/Visualize/Debug/zvaiNavVolumeDebugUtils.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <cstddef>

namespace
{
    // These aliases are what the member, class and type-info macros below take as their class
    // argument, so a table, its record and its type info must all use the same alias.
    typedef zvaiNavVolumeDebugUtils::DebugInfo Volume;
    typedef zvaiNavVolumeDebugUtils::GeomteryBuildSettings Build;
    typedef zvaiNavVolumeDebugUtils::GeomteryDisplaySettings Show;
    typedef zvaiNavMeshDebugUtils::SmallEdgeSettings Small;
    typedef zvaiNavMeshDebugUtils::NonplanarFacesSettings Nonplanar;
    typedef zvaiNavMeshDebugUtils::FaceNormalSettings Normal;
    typedef zvaiNavMeshDebugUtils::DebugInfo Mesh;
    typedef zvaiGraphDebugUtils::DebugInfo Graph;

    // Carried by the raw pointer members in the tables below: the region maps, the material colour
    // pointers and the filter. What they point at belongs to someone else, so a new borrowed
    // pointer should get the same flag.
    constexpr int IGNORED = zvClassMember::SERIALIZE_IGNORED;

    // Each entry ties a field to a type tag, and the tag has to agree with the field's declared
    // type, because reflection knows the field by that tag alone. When a field changes type, its
    // entry must change with it.
    constexpr zvClassMember s_volumeMembers[] = {
        ZV_MEMBER(Volume, m_transparency, REAL, VOID),
        ZV_MEMBER(Volume, m_shrinkCells, BOOL, VOID),
        ZV_MEMBER(Volume, m_displayOffset, VECTOR4, VOID),
        ZV_MEMBER(Volume, m_showCells, BOOL, VOID),
        ZV_MEMBER(Volume, m_showCellBorders, BOOL, VOID),
        ZV_MEMBER(Volume, m_showAabb, BOOL, VOID),
        ZV_MEMBER(Volume, m_labelEdges, BOOL, VOID),
        ZV_MEMBER(Volume, m_labelCells, BOOL, VOID),
        ZV_MEMBER(Volume, m_showEdgeConnections, BOOL, VOID),
        ZV_MEMBER(Volume, m_colorCellsRandomly, BOOL, VOID),
        ZV_MEMBER(Volume, m_colorRegions, BOOL, VOID),
        ZV_MEMBER(Volume, m_regionMap, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Volume, m_numMaterialColors, INT32, VOID),
        ZV_MEMBER(Volume, m_materialColors, POINTER, UINT32, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Volume, m_showCellData, BOOL, VOID),
        ZV_MEMBER(Volume, m_cellColor, UINT32, VOID),
        ZV_MEMBER(Volume, m_cellBorderColor, UINT32, VOID),
        ZV_MEMBER(Volume, m_internalEdgeColor, UINT32, VOID),
        ZV_MEMBER(Volume, m_externalEdgeColor, UINT32, VOID),
        ZV_MEMBER(Volume, m_showSingleRegionIndex, INT32, VOID),
        ZV_MEMBER(Volume, m_showSingleSliceIndex, INT32, VOID),
        ZV_MEMBER(Volume, m_sliceAxis, INT32, VOID),
        ZV_MEMBER(Volume, m_instanceEnabled, STRUCT, VOID, &zvBitFieldClass),
    };
    // The filter is listed without a class record, so reflection can tell that a pointer is there
    // but not what it points to.
    constexpr zvClassMember s_buildMembers[] = {
        ZV_MEMBER(Build, m_skipBoundingFaces, BOOL, VOID),
        ZV_MEMBER(Build, m_filter, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };
    constexpr zvClassMember s_showMembers[] = {
        ZV_MEMBER(Show, m_color, UINT32, VOID),          ZV_MEMBER(Show, m_drawLines, BOOL, VOID),
        ZV_MEMBER(Show, m_lineColor, UINT32, VOID),      ZV_MEMBER(Show, m_colorVariance, REAL, VOID),
        ZV_MEMBER(Show, m_sortGeometry, BOOL, VOID),     ZV_MEMBER(Show, m_sortDirection, VECTOR4, VOID),
        ZV_MEMBER(Show, m_displayOffset, VECTOR4, VOID),
    };
    // The tolerance is a length in world units and is compared with the edge after contraction;
    // the marker offset is added to a point on the edge to give the far end of the marker line.
    constexpr zvClassMember s_smallMembers[] = {
        ZV_MEMBER(Small, m_markSmallEdges, BOOL, VOID),
        ZV_MEMBER(Small, m_markDegenerateEdges, BOOL, VOID),
        ZV_MEMBER(Small, m_smallBoundaryEdgeColor, UINT32, VOID),
        ZV_MEMBER(Small, m_smallSharedEdgeColor, UINT32, VOID),
        ZV_MEMBER(Small, m_smallEdgeTolerance, REAL, VOID),
        ZV_MEMBER(Small, m_markerOffset, VECTOR4, VOID),
    };
    // m_scaleMultiplier does two jobs in drawFace: it multiplies the length of the nonplanarity
    // line and divides the spread that picks the highlight colour. Raising it therefore lengthens
    // the lines and weakens the highlight at the same time.
    constexpr zvClassMember s_nonplanarMembers[] = {
        ZV_MEMBER(Nonplanar, m_highlightNonplanarFaces, BOOL, VOID),
        ZV_MEMBER(Nonplanar, m_drawNonplanarity, BOOL, VOID),
        ZV_MEMBER(Nonplanar, m_scaleMultiplier, REAL, VOID),
    };
    // m_cosAngleThreshold is a cosine, not an angle. A face is flagged when the dot product of its
    // unit normal and m_up is below it, so with a unit m_up a value of 0.5 flags faces tilted by
    // more than 60 degrees.
    constexpr zvClassMember s_normalMembers[] = {
        ZV_MEMBER(Normal, m_highlightFaceNormals, BOOL, VOID),
        ZV_MEMBER(Normal, m_drawFaceNormal, BOOL, VOID),
        ZV_MEMBER(Normal, m_scaleMultiplier, REAL, VOID),
        ZV_MEMBER(Normal, m_cosAngleThreshold, REAL, VOID),
        ZV_MEMBER(Normal, m_up, VECTOR4, VOID),
    };
    // The colour count and the colour pointer are separate entries, and getFaceColor takes a data
    // word modulo the count as its index, so the count must not exceed the length of the array.
    // m_fanEdgeColor is tagged INT32, unlike the other colours, because the field is signed and is
    // cast to unsigned when drawn. The nested settings refer to class records that are defined
    // further down; taking their addresses needs no more than a declaration.
    constexpr zvClassMember s_meshMembers[] = {
        ZV_MEMBER(Mesh, m_displayOffset, VECTOR4, VOID),
        ZV_MEMBER(Mesh, m_hiddenFaceOffset, VECTOR4, VOID),
        ZV_MEMBER(Mesh, m_allowFaceTransparency, BOOL, VOID),
        ZV_MEMBER(Mesh, m_showFaces, BOOL, VOID),
        ZV_MEMBER(Mesh, m_showEdges, BOOL, VOID),
        ZV_MEMBER(Mesh, m_showFanEdges, BOOL, VOID),
        ZV_MEMBER(Mesh, m_showUserEdges, BOOL, VOID),
        ZV_MEMBER(Mesh, m_showVertices, BOOL, VOID),
        ZV_MEMBER(Mesh, m_showNormals, BOOL, VOID),
        ZV_MEMBER(Mesh, m_labelVertices, BOOL, VOID),
        ZV_MEMBER(Mesh, m_labelEdges, BOOL, VOID),
        ZV_MEMBER(Mesh, m_labelFaces, BOOL, VOID),
        ZV_MEMBER(Mesh, m_showEdgeNormals, BOOL, VOID),
        ZV_MEMBER(Mesh, m_showVertexNormals, BOOL, VOID),
        ZV_MEMBER(Mesh, m_showEdgeConnections, BOOL, VOID),
        ZV_MEMBER(Mesh, m_colorRegions, BOOL, VOID),
        ZV_MEMBER(Mesh, m_regionMap, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Mesh, m_numMaterialColors, INT32, VOID),
        ZV_MEMBER(Mesh, m_materialColors, POINTER, UINT32, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Mesh, m_showHiddenFaces, BOOL, VOID),
        ZV_MEMBER(Mesh, m_showEdgeData, BOOL, VOID),
        ZV_MEMBER(Mesh, m_showFaceData, BOOL, VOID),
        ZV_MEMBER(Mesh, m_showClusters, BOOL, VOID),
        ZV_MEMBER(Mesh, m_colorUserEdgesByData, BOOL, VOID),
        ZV_MEMBER(Mesh, m_faceColor, UINT32, VOID),
        ZV_MEMBER(Mesh, m_boundaryEdgeColor, UINT32, VOID),
        ZV_MEMBER(Mesh, m_sharedEdgeColor, UINT32, VOID),
        ZV_MEMBER(Mesh, m_externalEdgeColor, UINT32, VOID),
        ZV_MEMBER(Mesh, m_userEdgeColor, UINT32, VOID),
        ZV_MEMBER(Mesh, m_fanEdgeColor, INT32, VOID),
        ZV_MEMBER(Mesh, m_normalsColor, UINT32, VOID),
        ZV_MEMBER(Mesh, m_faceLabelColor, UINT32, VOID),
        ZV_MEMBER(Mesh, m_edgeLabelColor, UINT32, VOID),
        ZV_MEMBER(Mesh, m_vertexLabelColor, UINT32, VOID),
        ZV_MEMBER(Mesh, m_edgeNormalColor, UINT32, VOID),
        ZV_MEMBER(Mesh, m_vertexNormalColor, UINT32, VOID),
        ZV_MEMBER(Mesh, m_contractEdges, BOOL, VOID),
        ZV_MEMBER(Mesh, m_edgeContractionRadius, REAL, VOID),
        ZV_MEMBER(Mesh, m_vertexDisplaySize, REAL, VOID),
        ZV_MEMBER(Mesh, m_showSingleRegionIndex, INT32, VOID),
        ZV_MEMBER(Mesh, m_highlightSingleRegionIndex, INT32, VOID),
        ZV_MEMBER(Mesh, m_sortTransparentFaces, BOOL, VOID),
        ZV_MEMBER(Mesh, m_sortDirection, VECTOR4, VOID),
        ZV_MEMBER(Mesh, m_lightFaces, BOOL, VOID),
        ZV_MEMBER(Mesh, m_lightDirection, VECTOR4, VOID),
        ZV_MEMBER(Mesh, m_faceOffset, VECTOR4, VOID),
        ZV_MEMBER(Mesh, m_pruneLabelsAabb, STRUCT, VOID, &zvAabbClass),
        ZV_MEMBER(Mesh, m_smallEdgeSettings, STRUCT, VOID, &zvaiNavMeshDebugUtilsSmallEdgeSettingsClass),
        ZV_MEMBER(Mesh, m_nonplanarFacesSettings, STRUCT, VOID, &zvaiNavMeshDebugUtilsNonplanarFacesSettingsClass),
        ZV_MEMBER(Mesh, m_faceNormalSettings, STRUCT, VOID, &zvaiNavMeshDebugUtilsFaceNormalSettingsClass),
        ZV_MEMBER(Mesh, m_clusterGraphSettings, STRUCT, VOID, &zvaiGraphDebugUtilsDebugInfoClass),
        ZV_MEMBER(Mesh, m_instanceEnabled, STRUCT, VOID, &zvBitFieldClass),
    };
    // This counts table entries and does not look at the class. Adding or removing an entry means
    // changing the number here, while a field added to the class and forgotten in the table goes
    // unnoticed.
    static_assert(sizeof(s_meshMembers) / sizeof(s_meshMembers[0]) == 52);
    static_assert(sizeof(s_volumeMembers) / sizeof(s_volumeMembers[0]) == 23);

    // Only the star size carries a reflected default.
    constexpr auto s_meshDefaults =
        zvReflect::defaults(s_meshMembers, ZV_DEFAULT_VALUE(Mesh, m_vertexDisplaySize, 0.05f));

    // The entries follow the declaration order of the struct and cover each of its fields. Unlike
    // the mesh and volume settings, the material colours are an array held by the struct itself,
    // so there is no separate count and no ignore flag.
    constexpr zvClassMember s_graphMembers[] = {
        ZV_MEMBER(Graph, m_displayTransform, MATRIX4, VOID),
        ZV_MEMBER(Graph, m_showNodes, BOOL, VOID),
        ZV_MEMBER(Graph, m_showEdges, BOOL, VOID),
        ZV_MEMBER(Graph, m_labelNodes, BOOL, VOID),
        ZV_MEMBER(Graph, m_labelEdges, BOOL, VOID),
        ZV_MEMBER(Graph, m_materialColors, ARRAY, UINT32),
        ZV_MEMBER(Graph, m_showNodeData, BOOL, VOID),
        ZV_MEMBER(Graph, m_colorNodesByUserData, BOOL, VOID),
        ZV_MEMBER(Graph, m_colorEdgesByUserData, BOOL, VOID),
        ZV_MEMBER(Graph, m_nodeSize, REAL, VOID),
        ZV_MEMBER(Graph, m_edgeWidth, REAL, VOID),
        ZV_MEMBER(Graph, m_nodeColor, UINT32, VOID),
        ZV_MEMBER(Graph, m_internalEdgeColor, UINT32, VOID),
        ZV_MEMBER(Graph, m_externalEdgeColor, UINT32, VOID),
        ZV_MEMBER(Graph, m_nodeLabelColor, UINT32, VOID),
        ZV_MEMBER(Graph, m_edgeLabelColor, UINT32, VOID),
        ZV_MEMBER(Graph, m_pruneLabelsAabb, STRUCT, VOID, &zvAabbClass),
        ZV_MEMBER(Graph, m_instanceEnabled, STRUCT, VOID, &zvBitFieldClass),
    };
} // namespace

// Shared by all the records below; a settings type added here needs it too as long as it holds
// borrowed pointers.
constexpr int NOT_SERIALIZABLE = zvClass::FLAGS_NOT_SERIALIZABLE;

// The first argument is the prefix of the object being defined: the graph record below, for
// instance, becomes zvaiGraphDebugUtilsDebugInfoClass, the name that its header declares extern.
// Renaming a prefix breaks those declarations and the tables that take the record's address.
ZV_CLASS_RECORD(zvaiNavVolumeDebugUtilsDebugInfo, Volume, ZV_NULL, 0, NOT_SERIALIZABLE, ZV_NULL, s_volumeMembers,
                ZV_NULL);
// The spelling Geomtery is that of the type itself, so the record prefix and the type-info string
// have to keep it as well.
ZV_CLASS_RECORD(zvaiNavVolumeDebugUtilsGeomteryBuildSettings, Build, ZV_NULL, 0, NOT_SERIALIZABLE, ZV_NULL,
                s_buildMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiNavVolumeDebugUtilsGeomteryDisplaySettings, Show, ZV_NULL, 0, NOT_SERIALIZABLE, ZV_NULL,
                s_showMembers, ZV_NULL);
// The mesh table above already points at this record and at the two that follow it, so these three
// must stay defined even if nothing else names them.
ZV_CLASS_RECORD(zvaiNavMeshDebugUtilsSmallEdgeSettings, Small, ZV_NULL, 0, NOT_SERIALIZABLE, ZV_NULL, s_smallMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvaiNavMeshDebugUtilsNonplanarFacesSettings, Nonplanar, ZV_NULL, 0, NOT_SERIALIZABLE, ZV_NULL,
                s_nonplanarMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiNavMeshDebugUtilsFaceNormalSettings, Normal, ZV_NULL, 0, NOT_SERIALIZABLE, ZV_NULL, s_normalMembers,
                ZV_NULL);
// The one record with a defaults argument. Its 0.05 for m_vertexDisplaySize repeats the value set
// in the DebugInfo constructor, so the two have to be changed together or reflection will report a
// default that a new object does not have.
ZV_CLASS_RECORD(zvaiNavMeshDebugUtilsDebugInfo, Mesh, ZV_NULL, 0, NOT_SERIALIZABLE, ZV_NULL, s_meshMembers,
                &s_meshDefaults);
// Reached in two ways: through staticClass below, and as the nested class of
// m_clusterGraphSettings in the mesh table.
ZV_CLASS_RECORD(zvaiGraphDebugUtilsDebugInfo, Graph, ZV_NULL, 0, NOT_SERIALIZABLE, ZV_NULL, s_graphMembers, ZV_NULL);

// The prefix matches that of the class record. The string is the qualified type name behind an
// exclamation mark, written out by hand, so renaming a type does not update it.
ZV_TYPE_INFO_SCOPED(zvaiNavVolumeDebugUtilsDebugInfo, "!zvaiNavVolumeDebugUtils::DebugInfo", Volume, ZV_NULL,
                    zvCleanupInPlace<Volume>);
ZV_TYPE_INFO_SCOPED(zvaiNavVolumeDebugUtilsGeomteryBuildSettings, "!zvaiNavVolumeDebugUtils::GeomteryBuildSettings",
                    Build, ZV_NULL, zvCleanupInPlace<Build>);
ZV_TYPE_INFO_SCOPED(zvaiNavVolumeDebugUtilsGeomteryDisplaySettings, "!zvaiNavVolumeDebugUtils::GeomteryDisplaySettings",
                    Show, ZV_NULL, zvCleanupInPlace<Show>);
// The alias appears twice in each of these entries, as the type and as the template argument of
// the cleanup function. An entry copied from another one must change both, or an object would be
// cleaned up as the wrong type.
ZV_TYPE_INFO_SCOPED(zvaiNavMeshDebugUtilsSmallEdgeSettings, "!zvaiNavMeshDebugUtils::SmallEdgeSettings", Small, ZV_NULL,
                    zvCleanupInPlace<Small>);
ZV_TYPE_INFO_SCOPED(zvaiNavMeshDebugUtilsNonplanarFacesSettings, "!zvaiNavMeshDebugUtils::NonplanarFacesSettings",
                    Nonplanar, ZV_NULL, zvCleanupInPlace<Nonplanar>);
ZV_TYPE_INFO_SCOPED(zvaiNavMeshDebugUtilsFaceNormalSettings, "!zvaiNavMeshDebugUtils::FaceNormalSettings", Normal,
                    ZV_NULL, zvCleanupInPlace<Normal>);
ZV_TYPE_INFO_SCOPED(zvaiNavMeshDebugUtilsDebugInfo, "!zvaiNavMeshDebugUtils::DebugInfo", Mesh, ZV_NULL,
                    zvCleanupInPlace<Mesh>);
ZV_TYPE_INFO_SCOPED(zvaiGraphDebugUtilsDebugInfo, "!zvaiGraphDebugUtils::DebugInfo", Graph, ZV_NULL,
                    zvCleanupInPlace<Graph>);

// Hands out the statically defined record by const reference, so nothing is built on the call and
// the caller has nothing to release.
const zvClass& zvaiGraphDebugUtils::DebugInfo::staticClass()
{
    return zvaiGraphDebugUtilsDebugInfoClass;
}
