/*
 * Describes the saved contact record and its two track types to the reflection system, and
 * supplies the functions that finish and clean up a loaded record. The constant tables list
 * enumerators and members, the class records join each table to its parent class, and the type
 * info at the end ties the record's class to its finish and cleanup functions. Finishing passes
 * through fixUpEntry, which completes the embedded atom and checks the version. A change to a
 * listed member or enumerator has to be repeated in these tables.
 */
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsReflection.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSerializedAgentNnEntry.h>

#include <cstddef>

// The record has a virtual table; its offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvpSerializedAgentNnEntry Entry;
    typedef zvpSerializedTrack1nInfo Track;
    typedef zvpSerializedSubTrack1nInfo SubTrack;

    // An agent type without a row here is absent from the reflected enum, even though the code can
    // still store its value.
    constexpr zvClassEnumItem s_agentTypeItems[] = {
        ZV_ENUM_ITEM(Entry, INVALID_AGENT_TYPE),
        ZV_ENUM_ITEM(Entry, BOX_BOX_AGENT3),
        ZV_ENUM_ITEM(Entry, CAPSULE_TRIANGLE_AGENT3),
        ZV_ENUM_ITEM(Entry, PRED_GSK_AGENT3),
        ZV_ENUM_ITEM(Entry, PRED_GSK_CYLINDER_AGENT3),
        ZV_ENUM_ITEM(Entry, CONVEX_LIST_AGENT3),
        ZV_ENUM_ITEM(Entry, LIST_AGENT3),
        ZV_ENUM_ITEM(Entry, BV_TREE_AGENT3),
        ZV_ENUM_ITEM(Entry, COLLECTION_COLLECTION_AGENT3),
        ZV_ENUM_ITEM(Entry, COLLECTION_AGENT3),
    };
    constexpr zvClassEnum s_agentTypeEnums[] = {ZV_ENUM("SerializedAgentType", s_agentTypeItems)};

    // The track's members refer to the sub-track class, whose record in turn names the track class
    // as its parent. Both links are addresses, so the circle does no harm to constant tables.
    constexpr zvClassMember s_trackMembers[] = {
        ZV_MEMBER(Track, m_sectors, ARRAY, POINTER, &zvpAgent1nSectorClass),
        ZV_MEMBER(Track, m_subTracks, ARRAY, POINTER, &zvpSerializedSubTrack1nInfoClass),
    };
    constexpr zvClassMember s_subTrackMembers[] = {
        ZV_MEMBER(SubTrack, m_sectorIndex, INT32, VOID),
        ZV_MEMBER(SubTrack, m_offsetInSector, INT32, VOID),
    };
    // The enum member is stored as an INT8 and finds its names through the enum table. The
    // property stream, the agent entry and the endian buffer are declared as plain UINT8, so they
    // carry no type from which a wider field could be converted.
    constexpr zvClassMember s_entryMembers[] = {
        ZV_MEMBER(Entry, m_bodyA, POINTER, STRUCT, &zvpEntityClass),
        ZV_MEMBER(Entry, m_bodyB, POINTER, STRUCT, &zvpEntityClass),
        ZV_MEMBER(Entry, m_bodyAId, UINT32, VOID),
        ZV_MEMBER(Entry, m_bodyBId, UINT32, VOID),
        ZV_MEMBER(Entry, m_useEntityIds, BOOL, VOID),
        ZV_MEMBER(Entry, m_agentType, ENUM, INT8, ZV_NULL, &s_agentTypeEnums[0]),
        ZV_MEMBER(Entry, m_atom, STRUCT, VOID, &zvpSimpleContactConstraintAtomClass),
        ZV_MEMBER(Entry, m_propertiesStream, ARRAY, UINT8),
        ZV_MEMBER(Entry, m_contactPoints, ARRAY, STRUCT, &zvContactPointClass),
        ZV_MEMBER(Entry, m_cpIdMgr, ARRAY, UINT8),
        ZV_MEMBER(Entry, m_nnEntryData, UINT8, VOID),
        ZV_MEMBER(Entry, m_trackInfo, STRUCT, VOID, &zvpSerializedTrack1nInfoClass),
        ZV_MEMBER(Entry, m_endianCheckBuffer, UINT8, VOID),
        ZV_MEMBER(Entry, m_version, UINT32, VOID),
        ZV_MEMBER(Entry, m_pointerSize, UINT32, VOID),
    };

    /// The atom head is finished; a record of an older version is reported and kept.
    void fixUpEntry(Entry& entry, int finishFlag)
    {
        zvpSimpleContactConstraintAtom_finish(entry.m_atom, finishFlag);
        // The version is compared only when the flag is not zero. Nothing is undone on a mismatch:
        // the atom has been finished by then, and the function simply ends.
        if (finishFlag && entry.m_version != Entry::CURRENT_VERSION)
            ZV_ASSERT(0xAD8755CC, false,
                      "You're trying to load an older version of zvpSerializedAgentNnEntry, which may be not "
                      "compatible with this build.");
    }
} // namespace

ZV_CONST_CLASS_RECORD(zvpSerializedTrack1nInfo, Track, ZV_NULL, 0, 0, ZV_NULL, s_trackMembers, ZV_NULL);
// With the track class as parent, the member table holds just the two fields that a sub-track
// adds.
ZV_CONST_CLASS_RECORD(zvpSerializedSubTrack1nInfo, SubTrack, &zvpSerializedTrack1nInfoClass, 0, 0, ZV_NULL,
                      s_subTrackMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpSerializedAgentNnEntry, Entry, &zvReferencedObjectClass, 1, 0, s_agentTypeEnums,
                      s_entryMembers, ZV_NULL);

const zvClass* zvpSerializedTrack1nInfo_staticClass()
{
    return &zvpSerializedTrack1nInfoClass;
}

const zvClass* zvpSerializedSubTrack1nInfo_staticClass()
{
    return &zvpSerializedSubTrack1nInfoClass;
}

const zvClass* zvpSerializedAgentNnEntry_staticClass()
{
    return &zvpSerializedAgentNnEntryClass;
}

// The pointer is untyped, so the caller must pass memory that really holds this record; fixUpEntry
// is handed over as the class's own step.
void zvpSerializedAgentNnEntry_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<Entry>(object, finishFlag, &fixUpEntry);
}

void zvpSerializedAgentNnEntry_cleanup(void* object)
{
    zvCleanupInPlace<Entry>(object);
}

// The table pointer comes from the slots kept for this type, so no existing record is needed to
// ask for it.
const void* zvpSerializedAgentNnEntry_getVtable()
{
    return zvFinishTableSlotsOf<Entry>().m_vtable;
}

ZV_TYPE_INFO(zvpSerializedAgentNnEntry, Entry, zvpSerializedAgentNnEntry_finishCtor, zvpSerializedAgentNnEntry_cleanup);
