#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsReflection.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/System/Error/zvError.h>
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

#define ZVP_MEMBER(NAME, CLASS_PTR, TYPE, SUBTYPE, ARRAY, OWNER, FIELD)                                                \
    ZV_REFLECT_MEMBER(NAME, CLASS_PTR, ZV_NULL, TYPE, SUBTYPE, ARRAY, 0, ZV_REFLECT_OFFSET(OWNER, FIELD))

    constexpr zvClassEnumItem s_agentTypeItems[] = {
        {Entry::INVALID_AGENT_TYPE, "INVALID_AGENT_TYPE"},
        {Entry::BOX_BOX_AGENT3, "BOX_BOX_AGENT3"},
        {Entry::CAPSULE_TRIANGLE_AGENT3, "CAPSULE_TRIANGLE_AGENT3"},
        {Entry::PRED_GSK_AGENT3, "PRED_GSK_AGENT3"},
        {Entry::PRED_GSK_CYLINDER_AGENT3, "PRED_GSK_CYLINDER_AGENT3"},
        {Entry::CONVEX_LIST_AGENT3, "CONVEX_LIST_AGENT3"},
        {Entry::LIST_AGENT3, "LIST_AGENT3"},
        {Entry::BV_TREE_AGENT3, "BV_TREE_AGENT3"},
        {Entry::COLLECTION_COLLECTION_AGENT3, "COLLECTION_COLLECTION_AGENT3"},
        {Entry::COLLECTION_AGENT3, "COLLECTION_AGENT3"},
    };
    constexpr zvClassEnum s_agentTypeEnum = {"SerializedAgentType", s_agentTypeItems,
                                             int(sizeof(s_agentTypeItems) / sizeof(s_agentTypeItems[0])), ZV_NULL, 0};

    constexpr zvClassMember s_sectorMembers[] = {
        ZVP_MEMBER("bytesAllocated", ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, zvpAgent1nSector, m_bytesAllocated),
        ZV_REFLECT_MEMBER("pad0", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, 0, 4),
        ZV_REFLECT_MEMBER("pad1", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, 0, 8),
        ZV_REFLECT_MEMBER("pad2", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, 0, 12),
        ZVP_MEMBER("data", ZV_NULL, TYPE_UINT8, TYPE_VOID, zvpAgent1nSector::NET_SECTOR_SIZE, zvpAgent1nSector, m_data),
    };
    constexpr zvClassMember s_trackMembers[] = {
        ZVP_MEMBER("sectors", &zvpAgent1nSectorClass, TYPE_ARRAY, TYPE_POINTER, 0, Track, m_sectors),
        ZVP_MEMBER("subTracks", &zvpSerializedSubTrack1nInfoClass, TYPE_ARRAY, TYPE_POINTER, 0, Track, m_subTracks),
    };
    constexpr zvClassMember s_subTrackMembers[] = {
        ZVP_MEMBER("sectorIndex", ZV_NULL, TYPE_INT32, TYPE_VOID, 0, SubTrack, m_sectorIndex),
        ZVP_MEMBER("offsetInSector", ZV_NULL, TYPE_INT32, TYPE_VOID, 0, SubTrack, m_offsetInSector),
    };
    constexpr zvClassMember s_entryMembers[] = {
        ZVP_MEMBER("bodyA", &zvpEntityClass, TYPE_POINTER, TYPE_STRUCT, 0, Entry, m_bodyA),
        ZVP_MEMBER("bodyB", &zvpEntityClass, TYPE_POINTER, TYPE_STRUCT, 0, Entry, m_bodyB),
        ZVP_MEMBER("bodyAId", ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, Entry, m_bodyAId),
        ZVP_MEMBER("bodyBId", ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, Entry, m_bodyBId),
        ZVP_MEMBER("useEntityIds", ZV_NULL, TYPE_BOOL, TYPE_VOID, 0, Entry, m_useEntityIds),
        ZV_REFLECT_MEMBER("agentType", ZV_NULL, &s_agentTypeEnum, TYPE_ENUM, TYPE_INT8, 0, 0,
                          ZV_REFLECT_OFFSET(Entry, m_agentType)),
        ZVP_MEMBER("atom", &zvpSimpleContactConstraintAtomClass, TYPE_STRUCT, TYPE_VOID, 0, Entry, m_atom),
        ZVP_MEMBER("propertiesStream", ZV_NULL, TYPE_ARRAY, TYPE_UINT8, 0, Entry, m_propertiesStream),
        ZVP_MEMBER("contactPoints", &zvContactPointClass, TYPE_ARRAY, TYPE_STRUCT, 0, Entry, m_contactPoints),
        ZVP_MEMBER("cpIdMgr", ZV_NULL, TYPE_ARRAY, TYPE_UINT8, 0, Entry, m_cpIdMgr),
        ZVP_MEMBER("nnEntryData", ZV_NULL, TYPE_UINT8, TYPE_VOID, Entry::NN_ENTRY_DATA_SIZE, Entry, m_nnEntryData),
        ZVP_MEMBER("trackInfo", &zvpSerializedTrack1nInfoClass, TYPE_STRUCT, TYPE_VOID, 0, Entry, m_trackInfo),
        ZVP_MEMBER("endianCheckBuffer", ZV_NULL, TYPE_UINT8, TYPE_VOID, 4, Entry, m_endianCheckBuffer),
        ZVP_MEMBER("version", ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, Entry, m_version),
        ZVP_MEMBER("pointerSize", ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, Entry, m_pointerSize),
    };
#undef ZVP_MEMBER

    template <int N>
    constexpr zvClass record(const char* name, const zvClass* parent, int size, const zvClassMember (&members)[N],
                             int version, const zvClassEnum* enums = ZV_NULL, int numEnums = 0)
    {
        return zvClass(name, parent, size, ZV_NULL, 0, enums, numEnums, members, N, ZV_NULL, ZV_NULL, 0, version);
    }

    /// The atom head is finished; a record of an older version is reported and kept.
    void fixUpEntry(Entry& entry, int finishFlag)
    {
        zvpSimpleContactConstraintAtom_finish(entry.m_atom, finishFlag);
        if (finishFlag && entry.m_version != Entry::CURRENT_VERSION)
            ZV_ASSERT(0xAD8755CC, false,
                      "You're trying to load an older version of zvpSerializedAgentNnEntry, which may be not "
                      "compatible with this build.");
    }
} // namespace

constinit const zvClass zvpAgent1nSectorClass =
    record("zvpAgent1nSector", ZV_NULL, int(sizeof(zvpAgent1nSector)), s_sectorMembers, 0);
constinit const zvClass zvpSerializedTrack1nInfoClass =
    record("zvpSerializedTrack1nInfo", ZV_NULL, int(sizeof(Track)), s_trackMembers, 0);
constinit const zvClass zvpSerializedSubTrack1nInfoClass =
    record("zvpSerializedSubTrack1nInfo", &zvpSerializedTrack1nInfoClass, int(sizeof(SubTrack)), s_subTrackMembers, 0);
constinit const zvClass zvpSerializedAgentNnEntryClass = record(
    "zvpSerializedAgentNnEntry", &zvReferencedObjectClass, int(sizeof(Entry)), s_entryMembers, 1, &s_agentTypeEnum, 1);

const zvClass* zvpAgent1nSector_staticClass()
{
    return &zvpAgent1nSectorClass;
}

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

void zvpSerializedAgentNnEntry_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<Entry>(object, finishFlag, &fixUpEntry);
}

void zvpSerializedAgentNnEntry_cleanup(void* object)
{
    zvCleanupInPlace<Entry>(object);
}

const void* zvpSerializedAgentNnEntry_getVtable()
{
    return zvFinishTableSlotsOf<Entry>().m_vtable;
}

constinit zvTypeInfo zvpSerializedAgentNnEntryTypeInfo("zvpSerializedAgentNnEntry", "!zvpSerializedAgentNnEntry",
                                                       zvpSerializedAgentNnEntry_finishCtor,
                                                       zvpSerializedAgentNnEntry_cleanup, ZV_NULL, int(sizeof(Entry)));

void zvpSaveContactPointsReflection_setVtables()
{
    zvpSerializedAgentNnEntryTypeInfo.m_vtable = zvpSerializedAgentNnEntry_getVtable();
}
