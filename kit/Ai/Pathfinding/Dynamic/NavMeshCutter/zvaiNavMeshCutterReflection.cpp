// Class records of the nav-mesh cutter, its per-section bookkeeping and saved
// links, and of the persistent face and edge keys that outlive cuts.

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiNavMeshCutter Cutter;
    typedef zvaiNavMeshCutter::SavedConnectivity Saved;
    typedef zvaiNavMeshCutter::MeshInfo Info;
    typedef zvClassMember M;

    constexpr zvClassEnum::Item s_clearanceResetItems[] = {
        ZV_ENUM_ITEM(Cutter, CLEARANCE_RESET_ALL),
        ZV_ENUM_ITEM(Cutter, CLEARANCE_RESET_MEDIATOR),
        ZV_ENUM_ITEM(Cutter, CLEARANCE_RESET_FLOODFILL),
    };
    constexpr zvClassEnum::Item s_gatherItems[] = {
        ZV_ENUM_ITEM(Cutter, GATHER_ALL_EDGES),
        ZV_ENUM_ITEM(Cutter, GATHER_BOUNDARY_EDGES),
    };
    // The position of an entry counts: m_clearanceResetMethod below points at s_cutterEnums[0], so
    // an enum placed ahead of "ClearanceResetMethod" would attach the wrong items to that member.
    constexpr zvClassEnum s_cutterEnums[] = {
        ZV_ENUM("ClearanceResetMethod", s_clearanceResetItems),
        ZV_ENUM("GatherCutEdgesMode", s_gatherItems),
    };

    constexpr zvClassMember s_savedMembers[] = {
        ZV_MEMBER(Saved, m_storage, STRUCT, VOID, &zvSetUint32Class),
    };
    // The face count gives m_magic its meaning. Entries below m_originalNumFaces describe original
    // faces, either with a marker or with the index of the first piece; later entries describe
    // pieces and name their original. With 10 original faces and face 3 cut in two, m_magic[3] is
    // 10 while m_magic[10] and m_magic[11] are both 3. Count and table therefore have to be stored
    // and loaded together.
    constexpr zvClassMember s_infoMembers[] = {
        ZV_MEMBER(Info, m_originalNumFaces, INT32, VOID),
        ZV_MEMBER(Info, m_originalNumEdges, INT32, VOID),
        ZV_MEMBER(Info, m_originalNumVertices, INT32, VOID),
        ZV_MEMBER(Info, m_magic, ARRAY, INT32),
    };
    // Members without an entry here are not described to reflection. m_pieceBoxes is one of them,
    // which is why the finish function has to give it a value itself.
    constexpr zvClassMember s_cutterMembers[] = {
        ZV_MEMBER(Cutter, m_meshInfos, ARRAY, STRUCT, &zvaiNavMeshCutterMeshInfoClass),
        ZV_MEMBER(Cutter, m_connectivityInfo, STRUCT, VOID, &zvaiNavMeshCutterSavedConnectivityClass),
        ZV_MEMBER(Cutter, m_streamingCollection, POINTER, STRUCT, &zvaiStreamingCollectionClass),
        ZV_MEMBER(Cutter, m_forceRecutFaceKeys, ARRAY, UINT32),
        ZV_MEMBER(Cutter, m_forceClearanceCalcFaceKeys, ARRAY, UINT32),
        ZV_MEMBER(Cutter, m_up, VECTOR4, VOID),
        ZV_MEMBER(Cutter, m_edgeMatchParams, STRUCT, VOID, &zvaiNavMeshEdgeMatchingParametersClass),
        // Settings come from generation at run time; a loaded cutter has none.
        ZV_MEMBER(Cutter, m_generationSettings, POINTER, VOID, ZV_NULL, ZV_NULL, M::SERIALIZE_IGNORED),
        ZV_MEMBER(Cutter, m_cutEdgeTolerance, REAL, VOID),
        ZV_MEMBER(Cutter, m_minEdgeMatchingLength, REAL, VOID),
        ZV_MEMBER(Cutter, m_smallGapFixupTolerance, REAL, VOID),
        ZV_MEMBER(Cutter, m_performValidationChecks, BOOL, VOID),
        ZV_MEMBER(Cutter, m_clearanceResetMethod, ENUM, UINT8, ZV_NULL, &s_cutterEnums[0]),
        ZV_MEMBER(Cutter, m_recomputeClearanceAfterCutting, BOOL, VOID),
        ZV_MEMBER(Cutter, m_useNewCutter, BOOL, VOID),
        ZV_MEMBER(Cutter, m_domainQuantum, REAL, VOID),
    };
    // The face key is embedded by value and described through its own class record, so a change to
    // the face key's layout changes the edge key's layout too.
    constexpr zvClassMember s_edgeKeyMembers[] = {
        ZV_MEMBER(zvaiPersistentEdgeKey, m_faceKey, STRUCT, VOID, &zvaiPersistentFaceKeyClass),
        ZV_MEMBER(zvaiPersistentEdgeKey, m_edgeOffset, INT16, VOID),
    };
    constexpr zvClassMember s_faceKeyMembers[] = {
        ZV_MEMBER(zvaiPersistentFaceKey, m_key, UINT32, VOID),
        ZV_MEMBER(zvaiPersistentFaceKey, m_offset, INT16, VOID),
    };
} // namespace

ZV_CLASS_RECORD(zvaiNavMeshCutterSavedConnectivity, Saved, ZV_NULL, 1, 0, ZV_NULL, s_savedMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiNavMeshCutterMeshInfo, Info, ZV_NULL, 0, 0, ZV_NULL, s_infoMembers, ZV_NULL);
// Of the five records here, this one alone has a parent class and enums; the others are plain
// values and pass null for both.
ZV_CLASS_RECORD(zvaiNavMeshCutter, Cutter, &zvReferencedObjectClass, 15, 0, s_cutterEnums, s_cutterMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiPersistentEdgeKey, zvaiPersistentEdgeKey, ZV_NULL, 0, 0, ZV_NULL, s_edgeKeyMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiPersistentFaceKey, zvaiPersistentFaceKey, ZV_NULL, 0, 0, ZV_NULL, s_faceKeyMembers, ZV_NULL);

// Plain records: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_SCOPED(zvaiNavMeshCutterSavedConnectivity, "!zvaiNavMeshCutter::SavedConnectivity", Saved, ZV_NULL,
                    zvCleanupInPlace<Saved>);
// The name is passed as a string because a nested type's name contains "::", which cannot be part
// of the identifier given as the first argument.
ZV_TYPE_INFO_SCOPED(zvaiNavMeshCutterMeshInfo, "!zvaiNavMeshCutter::MeshInfo", Info, ZV_NULL, zvCleanupInPlace<Info>);
ZV_TYPE_INFO_CONSTANT(zvaiPersistentEdgeKey, zvaiPersistentEdgeKey, ZV_NULL, zvCleanupInPlace<zvaiPersistentEdgeKey>);
ZV_TYPE_INFO_CONSTANT(zvaiPersistentFaceKey, zvaiPersistentFaceKey, ZV_NULL, zvCleanupInPlace<zvaiPersistentFaceKey>);

/// Its virtual table is filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiNavMeshCutter, zvaiNavMeshCutter, zvaiNavMeshCutter_finishCtor, zvaiNavMeshCutter_cleanup);

// Returns the address of a static record, so the caller owns nothing and gets the same pointer for
// each cutter.
const zvClass* zvaiNavMeshCutter::getReflectedClass() const
{
    return &zvaiNavMeshCutterClass;
}

// Works on storage that already holds the object: the in-place finish runs first, and the pointers
// that do not come from saved data are reset after it.
void zvaiNavMeshCutter_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<zvaiNavMeshCutter>(object, finishFlag);
    // With a null object or a zero flag the two pointers are left as they are.
    if (object != ZV_NULL && finishFlag != 0)
    {
        // Neither pointer is filled by loading: the settings are marked SERIALIZE_IGNORED and the
        // boxes have no member entry. Without these resets, leftover bytes could be taken for
        // addresses.
        static_cast<zvaiNavMeshCutter*>(object)->m_generationSettings = ZV_NULL;
        static_cast<zvaiNavMeshCutter*>(object)->m_pieceBoxes = ZV_NULL;
    }
}

// Ends the object's life but does not release its storage, which stays with whoever provided it.
void zvaiNavMeshCutter_cleanup(void* object)
{
    zvCleanupInPlace<zvaiNavMeshCutter>(object);
}

// C++ has no way to name a virtual table in source, so its address is obtained through zvVtableOf
// and handed out by this call.
const void* zvaiNavMeshCutter_getVtable()
{
    return zvVtableOf<zvaiNavMeshCutter>();
}
