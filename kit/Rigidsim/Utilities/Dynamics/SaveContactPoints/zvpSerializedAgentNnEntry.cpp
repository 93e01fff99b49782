/*
 * Handles the lifetime of a saved contact record and of the track copies it owns. The constructor
 * sets a known state, with no bodies, ids at 0xFFFFFFFF, a zeroed entry and the byte-order mark
 * written natively. Destruction drops the body references, then the member destructors free the
 * arrays and, through clear(), the tree of saved tracks. Records built with the finish constructor
 * skip this set-up, so isNativeByteOrder() tests the bytes that were loaded.
 */
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSerializedAgentNnEntry.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>

#include <cstring>

void zvpSerializedTrack1nInfo::clear()
{
    // Sectors go back as raw 512-byte blocks with no destructor run, so whoever fills m_sectors
    // must allocate them from this heap at that size.
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (zvpAgent1nSector* sector : m_sectors)
        heap.freeBlock(sector, int(sizeof(zvpAgent1nSector)));
    // Each delete runs the sub-track's own clear() through its base destructor, so deeper levels
    // are freed by recursion.
    for (zvpSerializedSubTrack1nInfo* subTrack : m_subTracks)
        delete subTrack;
    m_sectors.clearAndDeallocate();
    m_subTracks.clearAndDeallocate();
}

bool zvpSerializedTrack1nInfo::isValid() const
{
    // Sub-tracks refer to a sector by index, so they mean nothing without sectors. A wholly empty
    // track passes, and nested tracks are not checked here.
    if (m_sectors.isEmpty() && !m_subTracks.isEmpty())
    {
        ZV_ASSERT(0xAD810211, false, "Subracks must must be empty when there are no sectors.");
        return false;
    }
    return true;
}

zvpSerializedAgentNnEntry::zvpSerializedAgentNnEntry()
    : m_bodyA(ZV_NULL), m_bodyB(ZV_NULL), m_bodyAId(0xFFFFFFFFu), m_bodyBId(0xFFFFFFFFu), m_useEntityIds(false),
      m_agentType(INVALID_AGENT_TYPE), m_version(CURRENT_VERSION), m_pointerSize(zvUint32(sizeof(void*)))
{
    m_atom.m_sizeOfAllAtoms = 0;
    m_atom.m_numContactPoints = 0;
    m_atom.m_numReservedContactPoints = 0;
    m_atom.m_numUserDatasForBodyA = 0;
    m_atom.m_numUserDatasForBodyB = 0;
    m_atom.m_contactPointPropertiesStriding = 0;
    m_atom.m_padding0 = 0;
    m_atom.m_maxNumContactPoints = 0;
    m_atom.m_padding1 = 0;
    std::memset(&m_atom.m_info, 0, sizeof(m_atom.m_info));
    // Must follow the memset, which would otherwise reset the axis to 0.
    m_atom.m_info.m_biNormalAxis = 3;
    // Zeroing the full 192 bytes keeps the tail defined when a shorter entry is copied in.
    std::memset(m_nnEntryData, 0, sizeof(m_nnEntryData));
    // A little-endian writer stores 03 01 00 00 and a big-endian one 00 00 01 03; read in the
    // other order, the word is 0x03010000 and not 0x103.
    const zvUint32 mark = ENDIAN_CHECK_VALUE;
    std::memcpy(m_endianCheckBuffer, &mark, sizeof(mark));
}

zvpSerializedAgentNnEntry::~zvpSerializedAgentNnEntry()
{
    if (m_bodyA)
        m_bodyA->removeReference();
    if (m_bodyB)
        m_bodyB->removeReference();
}

bool zvpSerializedAgentNnEntry::isNativeByteOrder() const
{
    zvUint32 mark;
    std::memcpy(&mark, m_endianCheckBuffer, sizeof(mark));
    return mark == ENDIAN_CHECK_VALUE;
}
