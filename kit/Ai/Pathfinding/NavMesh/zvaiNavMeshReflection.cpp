// Class records of the nav mesh, its instance and the streaming sets they hold.

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshReflection.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    // Put on members whose stored value has no meaning after a load: the edge's padding byte and
    // the fields an instance borrows from its mesh. Marking any other field this way would lose
    // its value on a save and load.
    constexpr int IGNORED = M::SERIALIZE_IGNORED;
    typedef zvaiNavMesh Mesh;
    typedef zvaiNavMeshInstance Instance;
    typedef zvaiStreamingSet Set;

    // No member table here refers to these bits: the instance describes m_faceFlags as a bare
    // array of UINT8. They can be reached only through the enum list of the mesh's class record.
    constexpr zvClassEnum::Item s_faceFlagItems[] = {
        ZV_ENUM_ITEM(Mesh, FACE_HIDDEN),
        ZV_ENUM_ITEM(Mesh, FACE_CUT),
        ZV_ENUM_ITEM(Mesh, FACE_STREAMING),
    };
    constexpr zvClassEnum::Item s_meshFlagItems[] = {
        ZV_ENUM_ITEM(Mesh, MESH_NONE),
        ZV_ENUM_ITEM(Mesh, MESH_CLIMBING),
    };
    // The two MAX_DATA values are array extents as well as reflected names: AddFaceContext and
    // AddEdgeContext size their m_data by them, so a change alters the layout of both structs.
    constexpr zvClassEnum::Item s_constantItems[] = {
        ZV_ENUM_ITEM(Mesh, INVALID_REGION_INDEX), ZV_ENUM_ITEM(Mesh, INVALID_FACE_INDEX),
        ZV_ENUM_ITEM(Mesh, INVALID_EDGE_INDEX),   ZV_ENUM_ITEM(Mesh, INVALID_VERTEX_INDEX),
        ZV_ENUM_ITEM(Mesh, MAX_DATA_PER_EDGE),    ZV_ENUM_ITEM(Mesh, MAX_DATA_PER_FACE),
    };
    constexpr zvClassEnum::Item s_edgeFlagItems[] = {
        ZV_ENUM_ITEM(Mesh, EDGE_SILHOUETTE),
        ZV_ENUM_ITEM(Mesh, EDGE_RETRIANGULATED),
        ZV_ENUM_ITEM(Mesh, EDGE_ORIGINAL),
        ZV_ENUM_ITEM(Mesh, OPPOSITE_EDGE_UNLOADED_UNUSED),
        ZV_ENUM_ITEM(Mesh, EDGE_USER),
        ZV_ENUM_ITEM(Mesh, EDGE_BLOCKED),
        ZV_ENUM_ITEM(Mesh, EDGE_EXTERNAL_OPPOSITE),
    };
} // namespace

// The order is relied on by index. The mesh's m_flags takes entry 1 and the edge's m_flags takes
// entry 3, so inserting or moving an entry would still compile and attach the wrong names to those
// fields. Append new enums, and raise the extent here and in s_meshEnums together.
constinit const zvClassEnum zvaiNavMeshEnums[4] = {
    ZV_ENUM("FaceFlagBits", s_faceFlagItems),
    ZV_ENUM("NavMeshFlagBits", s_meshFlagItems),
    ZV_ENUM("Constants", s_constantItems),
    ZV_ENUM("EdgeFlagBits", s_edgeFlagItems),
};

namespace
{
    // A reference to the whole array, not a pointer or a copy: the extent 4 stays part of the
    // type, and the addresses taken through it are those of the public records.
    constexpr const zvClassEnum (&s_meshEnums)[4] = zvaiNavMeshEnums;
    /// The edge records' flags (the mesh's and the edge path's) name this very enum record.
    constexpr const zvClassEnum* s_edgeFlagBitsEnum = &zvaiNavMeshEnums[3];

    // The described fields add up to 16 bytes: two 32-bit indices and four 16-bit values. A field
    // added to, removed from or retyped in the struct needs the same change here, because the
    // types are spelled out by hand.
    constexpr zvClassMember s_faceMembers[] = {
        ZV_MEMBER(Mesh::Face, m_startEdgeIndex, INT32, VOID), ZV_MEMBER(Mesh::Face, m_startUserEdgeIndex, INT32, VOID),
        ZV_MEMBER(Mesh::Face, m_numEdges, INT16, VOID),       ZV_MEMBER(Mesh::Face, m_numUserEdges, INT16, VOID),
        ZV_MEMBER(Mesh::Face, m_clusterIndex, INT16, VOID),   ZV_MEMBER(Mesh::Face, m_padding, UINT16, VOID),
    };
    // The fields add up to 20 bytes: four 32-bit values, two single bytes and a half. For m_flags
    // the second type gives the storage, one byte, and the last argument gives the enum that names
    // its bits.
    constexpr zvClassMember s_edgeMembers[] = {
        ZV_MEMBER(Mesh::Edge, m_a, INT32, VOID),
        ZV_MEMBER(Mesh::Edge, m_b, INT32, VOID),
        ZV_MEMBER(Mesh::Edge, m_oppositeEdge, UINT32, VOID),
        ZV_MEMBER(Mesh::Edge, m_oppositeFace, UINT32, VOID),
        ZV_MEMBER(Mesh::Edge, m_flags, FLAGS, UINT8, ZV_NULL, s_edgeFlagBitsEnum),
        ZV_MEMBER(Mesh::Edge, m_paddingByte, UINT8, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Mesh::Edge, m_userEdgeCost, HALF, VOID),
    };
    // The two type arguments depend on the kind of field. An ARRAY gives its element type second,
    // with the class record when that is STRUCT; an embedded struct such as m_aabb is STRUCT with
    // VOID and its record. The data arrays are flat: with a striding of 2, the words of face 5 are
    // entries 10 and 11, and a striding of 0 means there are none.
    constexpr zvClassMember s_meshMembers[] = {
        ZV_MEMBER(Mesh, m_faces, ARRAY, STRUCT, &zvaiNavMeshFaceClass),
        ZV_MEMBER(Mesh, m_edges, ARRAY, STRUCT, &zvaiNavMeshEdgeClass),
        ZV_MEMBER(Mesh, m_vertices, ARRAY, VECTOR4),
        ZV_MEMBER(Mesh, m_streamingSets, ARRAY, STRUCT, &zvaiStreamingSetClass),
        ZV_MEMBER(Mesh, m_faceData, ARRAY, INT32),
        ZV_MEMBER(Mesh, m_edgeData, ARRAY, INT32),
        ZV_MEMBER(Mesh, m_faceDataStriding, INT32, VOID),
        ZV_MEMBER(Mesh, m_edgeDataStriding, INT32, VOID),
        ZV_MEMBER(Mesh, m_flags, FLAGS, UINT8, ZV_NULL, &s_meshEnums[1]),
        ZV_MEMBER(Mesh, m_aabb, STRUCT, VOID, &zvAabbClass),
        ZV_MEMBER(Mesh, m_erosionRadius, REAL, VOID),
        ZV_MEMBER(Mesh, m_userData, UINT32, VOID),
    };

    constexpr zvClassMember s_meshConnectionMembers[] = {
        ZV_MEMBER(Set::NavMeshConnection, m_faceIndex, INT32, VOID),
        ZV_MEMBER(Set::NavMeshConnection, m_edgeIndex, INT32, VOID),
        ZV_MEMBER(Set::NavMeshConnection, m_oppositeFaceIndex, INT32, VOID),
        ZV_MEMBER(Set::NavMeshConnection, m_oppositeEdgeIndex, INT32, VOID),
    };
    // The cost is a 16-bit half, like m_userEdgeCost of a mesh edge, while m_edgeData is one
    // 32-bit word.
    constexpr zvClassMember s_graphConnectionMembers[] = {
        ZV_MEMBER(Set::GraphConnection, m_nodeIndex, INT32, VOID),
        ZV_MEMBER(Set::GraphConnection, m_oppositeNodeIndex, INT32, VOID),
        ZV_MEMBER(Set::GraphConnection, m_edgeData, UINT32, VOID),
        ZV_MEMBER(Set::GraphConnection, m_edgeCost, HALF, VOID),
    };
    constexpr zvClassMember s_volumeConnectionMembers[] = {
        ZV_MEMBER(Set::VolumeConnection, m_cellIndex, INT32, VOID),
        ZV_MEMBER(Set::VolumeConnection, m_oppositeCellIndex, INT32, VOID),
    };
    // One set joins a pair of uids and holds separate connection lists for meshes, graphs and
    // volumes. The element records are defined further down; only their addresses are needed here,
    // and those are constant expressions.
    constexpr zvClassMember s_setMembers[] = {
        ZV_MEMBER(Set, m_thisUid, UINT32, VOID),
        ZV_MEMBER(Set, m_oppositeUid, UINT32, VOID),
        ZV_MEMBER(Set, m_meshConnections, ARRAY, STRUCT, &zvaiStreamingSetNavMeshConnectionClass),
        ZV_MEMBER(Set, m_graphConnections, ARRAY, STRUCT, &zvaiStreamingSetGraphConnectionClass),
        ZV_MEMBER(Set, m_volumeConnections, ARRAY, STRUCT, &zvaiStreamingSetVolumeConnectionClass),
    };

    // Embedded by value in each instance as m_referenceFrame, so these fields are stored with the
    // instance and not behind a pointer.
    constexpr zvClassMember s_frameMembers[] = {
        ZV_MEMBER(zvaiReferenceFrame, m_transform, TRANSFORM, VOID),
        ZV_MEMBER(zvaiReferenceFrame, m_linearVelocity, VECTOR4, VOID),
        ZV_MEMBER(zvaiReferenceFrame, m_angularVelocity, VECTOR4, VOID),
    };

    // Both values are cast to a signed 32-bit integer and come out negative: 0xDEADFACE is
    // -559023410. Compare them with signed fields, not with the unsigned literal.
    constexpr zvClassEnum::Item s_debugValueItems[] = {
        ZV_ENUM_ITEM(Instance, DEAD_FACE),
        ZV_ENUM_ITEM(Instance, DEAD_EDGE),
    };
    // 65535 is the largest value a UINT16 entry of m_cuttingInfo can hold, so a real place in a
    // face's loop has to stay below it.
    constexpr zvClassEnum::Item s_cutInfoItems[] = {
        ZV_ENUM_ITEM(Instance, NOT_CUT_EDGE),
    };
    // No member refers to these enums by index, unlike the mesh's, so their order carries no
    // meaning within these tables.
    constexpr zvClassEnum s_instanceEnums[] = {
        ZV_ENUM("DebugValues", s_debugValueItems),
        ZV_ENUM("CutInfoValues", s_cutInfoItems),
    };
    // The borrowed pointers, counts and stridings are re-pointed at the mesh after loading.
    constexpr zvClassMember s_instanceMembers[] = {
        ZV_MEMBER(Instance, m_originalFaces, POINTER, STRUCT, &zvaiNavMeshFaceClass, ZV_NULL, IGNORED),
        ZV_MEMBER(Instance, m_numOriginalFaces, INT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Instance, m_originalEdges, POINTER, STRUCT, &zvaiNavMeshEdgeClass, ZV_NULL, IGNORED),
        ZV_MEMBER(Instance, m_numOriginalEdges, INT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Instance, m_originalVertices, POINTER, VECTOR4, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Instance, m_numOriginalVertices, INT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Instance, m_originalFaceData, POINTER, INT32, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Instance, m_faceDataStriding, INT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Instance, m_originalEdgeData, POINTER, INT32, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Instance, m_edgeDataStriding, INT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Instance, m_originalMesh, POINTER, STRUCT, &zvaiNavMeshClass),
        ZV_MEMBER(Instance, m_referenceFrame, STRUCT, VOID, &zvaiReferenceFrameClass),
        ZV_MEMBER(Instance, m_edgeMap, ARRAY, INT32),
        ZV_MEMBER(Instance, m_faceMap, ARRAY, INT32),
        ZV_MEMBER(Instance, m_instancedFaces, ARRAY, STRUCT, &zvaiNavMeshFaceClass),
        ZV_MEMBER(Instance, m_instancedEdges, ARRAY, STRUCT, &zvaiNavMeshEdgeClass),
        ZV_MEMBER(Instance, m_ownedFaces, ARRAY, STRUCT, &zvaiNavMeshFaceClass),
        ZV_MEMBER(Instance, m_ownedEdges, ARRAY, STRUCT, &zvaiNavMeshEdgeClass),
        ZV_MEMBER(Instance, m_ownedVertices, ARRAY, VECTOR4),
        ZV_MEMBER(Instance, m_faceFlags, ARRAY, UINT8),
        ZV_MEMBER(Instance, m_cuttingInfo, ARRAY, UINT16),
        ZV_MEMBER(Instance, m_instancedFaceData, ARRAY, INT32),
        ZV_MEMBER(Instance, m_instancedEdgeData, ARRAY, INT32),
        ZV_MEMBER(Instance, m_ownedFaceData, ARRAY, INT32),
        ZV_MEMBER(Instance, m_ownedEdgeData, ARRAY, INT32),
        ZV_MEMBER(Instance, m_clearanceCache, ARRAY, HALF),
        ZV_MEMBER(Instance, m_globalClearanceCache, ARRAY, HALF),
        ZV_MEMBER(Instance, m_faceClearanceIndices, ARRAY, INT32),
        ZV_MEMBER(Instance, m_maxGlobalClearance, REAL, VOID),
        ZV_MEMBER(Instance, m_sectionUid, UINT32, VOID),
        ZV_MEMBER(Instance, m_runtimeId, INT32, VOID),
        ZV_MEMBER(Instance, m_layer, UINT32, VOID),
    };
} // namespace

ZV_CLASS_RECORD(zvaiStreamingSetNavMeshConnection, Set::NavMeshConnection, ZV_NULL, 0, 0, ZV_NULL,
                s_meshConnectionMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiStreamingSetGraphConnection, Set::GraphConnection, ZV_NULL, 3, 0, ZV_NULL, s_graphConnectionMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvaiStreamingSetVolumeConnection, Set::VolumeConnection, ZV_NULL, 0, 0, ZV_NULL,
                s_volumeConnectionMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiStreamingSet, Set, ZV_NULL, 0, 0, ZV_NULL, s_setMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiReferenceFrame, zvaiReferenceFrame, ZV_NULL, 0, 0, ZV_NULL, s_frameMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiNavMeshFace, Mesh::Face, ZV_NULL, 6, 0, ZV_NULL, s_faceMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiNavMeshEdge, Mesh::Edge, ZV_NULL, 8, 0, ZV_NULL, s_edgeMembers, ZV_NULL);
// The mesh and the instance name zvReferencedObjectClass as parent, so their tables list just the
// fields they add. The records before them have no parent.
ZV_CLASS_RECORD(zvaiNavMesh, Mesh, &zvReferencedObjectClass, 14, 0, s_meshEnums, s_meshMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiNavMeshInstance, Instance, &zvReferencedObjectClass, 6, 0, s_instanceEnums, s_instanceMembers,
                ZV_NULL);

// Plain records: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_SCOPED(zvaiStreamingSetNavMeshConnection, "!zvaiStreamingSet::NavMeshConnection", Set::NavMeshConnection,
                    ZV_NULL, zvCleanupInPlace<Set::NavMeshConnection>);
// The string spells the nested C++ name, which the flat identifier in the first argument cannot
// express.
ZV_TYPE_INFO_SCOPED(zvaiStreamingSetGraphConnection, "!zvaiStreamingSet::GraphConnection", Set::GraphConnection,
                    ZV_NULL, zvCleanupInPlace<Set::GraphConnection>);
ZV_TYPE_INFO_SCOPED(zvaiStreamingSetVolumeConnection, "!zvaiStreamingSet::VolumeConnection", Set::VolumeConnection,
                    ZV_NULL, zvCleanupInPlace<Set::VolumeConnection>);
ZV_TYPE_INFO_CONSTANT(zvaiStreamingSet, Set, ZV_NULL, zvCleanupInPlace<Set>);
// Declared const in the instance's header, which works because a type without virtual functions
// has no table to fill in later.
ZV_TYPE_INFO_CONSTANT(zvaiReferenceFrame, zvaiReferenceFrame, ZV_NULL, zvCleanupInPlace<zvaiReferenceFrame>);
ZV_TYPE_INFO_SCOPED(zvaiNavMeshFace, "!zvaiNavMesh::Face", Mesh::Face, ZV_NULL, zvCleanupInPlace<Mesh::Face>);
ZV_TYPE_INFO_SCOPED(zvaiNavMeshEdge, "!zvaiNavMesh::Edge", Mesh::Edge, ZV_NULL, zvCleanupInPlace<Mesh::Edge>);

/// Their virtual tables are filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiNavMesh, zvaiNavMesh, zvaiNavMesh_finishCtor, zvaiNavMesh_cleanup);
// Not const, unlike the reference frame's record, since it is still written to at start-up. Its
// finish function does more than the mesh's: it also rebinds the borrowed arrays.
ZV_TYPE_INFO(zvaiNavMeshInstance, zvaiNavMeshInstance, zvaiNavMeshInstance_finishCtor, zvaiNavMeshInstance_cleanup);

const zvClass* zvaiNavMesh::getReflectedClass() const
{
    return &zvaiNavMeshClass;
}

// Virtual, so a call through a zvReferencedObject reference yields the instance's own record. A
// reflected class derived from this one needs its own override, or it would report itself as a
// plain instance.
const zvClass* zvaiNavMeshInstance::getReflectedClass() const
{
    return &zvaiNavMeshInstanceClass;
}

void zvaiNavMesh_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<zvaiNavMesh>(object, finishFlag);
}

void zvaiNavMesh_cleanup(void* object)
{
    zvCleanupInPlace<zvaiNavMesh>(object);
}

const void* zvaiNavMesh_getVtable()
{
    return zvVtableOf<zvaiNavMesh>();
}

// Finishing takes two steps in a fixed order: the object is first finished in place, and only then
// may a member function run on it.
void zvaiNavMeshInstance_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<zvaiNavMeshInstance>(object, finishFlag);
    // A null object or a zero flag skips the rebinding, so after a call with flag 0 the borrowed
    // fields must not be relied on.
    if (object != ZV_NULL && finishFlag != 0)
    {
        // The ten borrowed fields are not serialised, and the finishing constructor has an empty
        // body, so nothing before this call sets them. getFace and getEdge compare the index with
        // the original counts first, so a lookup made earlier would pick its array by a
        // meaningless number. m_originalMesh must already point at the loaded mesh here.
        static_cast<zvaiNavMeshInstance*>(object)->finishLoaded();
    }
}

void zvaiNavMeshInstance_cleanup(void* object)
{
    // Ends the object's lifetime without freeing its storage, which remains the caller's to
    // release.
    zvCleanupInPlace<zvaiNavMeshInstance>(object);
}

const void* zvaiNavMeshInstance_getVtable()
{
    // Needs a polymorphic class; the plain structs above have no virtual table and so no such
    // function.
    return zvVtableOf<zvaiNavMeshInstance>();
}
