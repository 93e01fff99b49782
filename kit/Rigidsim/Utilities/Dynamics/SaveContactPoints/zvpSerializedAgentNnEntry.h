#pragma once

// The saved contact state of one body pair: a raw copy of the pair's agent
// entry (behind the entry head, whose pointers are never stored), the
// nested one-to-n tracks of its agent sector by sector, the contact atom's
// head, points and properties, and the contact manager's id table. The byte
// arrays keep the writer's byte order; m_endianCheckBuffer tells which.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Physics/Constraint/Contact/zvpSimpleContactConstraintAtom.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>

class zvpEntity;
struct zvpSerializedSubTrack1nInfo;

/// A saved one-to-n track: byte copies of its sectors and the saved tracks nested in their entries.
struct zvpSerializedTrack1nInfo
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpSerializedTrack1nInfo)

    zvpSerializedTrack1nInfo() = default;
    ~zvpSerializedTrack1nInfo() { clear(); }
    zvpSerializedTrack1nInfo(const zvpSerializedTrack1nInfo&) = delete;
    zvpSerializedTrack1nInfo& operator=(const zvpSerializedTrack1nInfo&) = delete;

    /// Frees every sector and every nested track; both arrays end empty.
    void clear();
    /// False (after the report) for sub-tracks without sectors.
    bool isValid() const;

    /// Owned, each a 512-byte copy of a live sector.
    zvArray<zvpAgent1nSector*> m_sectors;
    /// Owned, in the order of the entries that hold them.
    zvArray<zvpSerializedSubTrack1nInfo*> m_subTracks;
};

/// A saved track nested in the agent data of one entry of its parent's sectors.
struct zvpSerializedSubTrack1nInfo : public zvpSerializedTrack1nInfo
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpSerializedSubTrack1nInfo)

    /// Index in the parent's m_sectors; -1 until set.
    zvInt32 m_sectorIndex = -1;
    /// Byte offset of the nested track from the start of that sector's m_data.
    zvInt32 m_offsetInSector = 0;
};

static_assert(sizeof(zvpSerializedTrack1nInfo) == 2 * sizeof(zvArray<void*>), "two heap arrays (64-bit)");
static_assert(sizeof(zvpSerializedSubTrack1nInfo) == sizeof(zvpSerializedTrack1nInfo) + 8);
static_assert(sizeof(zvpAgent1nSector) == 512, "a saved sector is a byte copy of a live one");

class zvpSerializedAgentNnEntry : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSerializedAgentNnEntry)

    enum SerializedAgentType : zvUint8
    {
        INVALID_AGENT_TYPE = 0,
        BOX_BOX_AGENT3 = 1,
        CAPSULE_TRIANGLE_AGENT3 = 2,
        PRED_GSK_AGENT3 = 3,
        PRED_GSK_CYLINDER_AGENT3 = 4,
        CONVEX_LIST_AGENT3 = 5,
        LIST_AGENT3 = 6,
        BV_TREE_AGENT3 = 7,
        COLLECTION_COLLECTION_AGENT3 = 8,
        COLLECTION_AGENT3 = 9
    };

    /// The byte-order mark as a native word.
    static constexpr zvUint32 ENDIAN_CHECK_VALUE = 0x103;
    static constexpr zvUint32 CURRENT_VERSION = 1;
    /// Room for the largest Nn entry, at the stored record's width.
    static constexpr int NN_ENTRY_DATA_SIZE = 192;
    /// The entry head (shared with the live entry, pointers included) is never stored or restored.
    static constexpr int NN_ENTRY_HEAD_SIZE = int(sizeof(zvpAgentNnEntry));

    zvpSerializedAgentNnEntry();
    /// A loaded record: every member keeps its loaded bytes.
    explicit zvpSerializedAgentNnEntry(zvFinishFlag) {}
    /// Releases the bodies, frees the arrays and the saved tracks.
    ~zvpSerializedAgentNnEntry() override;

    /// Whether m_endianCheckBuffer reads the native mark.
    bool isNativeByteOrder() const;
    /// Whether the writer's pointers had this build's size.
    ZV_FORCE_INLINE bool isNativePointerSize() const { return m_pointerSize == zvUint32(sizeof(void*)); }

public:
    /// Hold a reference each when set; used when m_useEntityIds is false.
    zvpEntity* m_bodyA;
    zvpEntity* m_bodyB;
    zvUint32 m_bodyAId;
    zvUint32 m_bodyBId;
    zvBool m_useEntityIds;
    zvUint8 m_agentType;
    /// The head of the pair's contact atom (no points behind it).
    zvpSimpleContactConstraintAtom m_atom;
    /// numContactPoints records at the atom's striding.
    zvArray<zvUint8> m_propertiesStream;
    zvArray<zvContactPoint> m_contactPoints;
    /// The contact manager's id-to-index table.
    zvArray<zvUint8> m_cpIdMgr;
    /// The live entry's bytes up to its size; the head's pointers and any nested track's storage are zero.
    alignas(16) zvUint8 m_nnEntryData[NN_ENTRY_DATA_SIZE];
    /// The agent's nested track, for agents that have one.
    zvpSerializedTrack1nInfo m_trackInfo;
    /// 0x103 in the writer's byte order.
    zvUint8 m_endianCheckBuffer[4];
    zvUint32 m_version;
    /// Bytes of a pointer in the writer's build; records of another size are refused (older files read 4).
    zvUint32 m_pointerSize;
};

static_assert(sizeof(zvpSimpleContactConstraintAtom) == 48, "the saved atom head");
static_assert(sizeof(zvpSerializedAgentNnEntry::m_nnEntryData) >= zvpAgentNnTrack::MIDPHASE_ENTRY_SIZE);
static_assert(sizeof(zvpSerializedAgentNnEntry::m_nnEntryData) >= zvpAgentNnTrack::NARROWPHASE_ENTRY_SIZE);
static_assert(sizeof(zvpSerializedAgentNnEntry) == 384, "record layout (64-bit)");
