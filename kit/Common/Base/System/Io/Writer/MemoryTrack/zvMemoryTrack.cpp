/*
 * Stores appended bytes in heap sectors of equal size and reads them back from the front. Writing
 * fills the last sector and opens another when it is full; reading advances a position, and
 * unloading frees the sectors wholly behind it. Positions keep counting across released sectors,
 * so the number released is subtracted to index the sector array. With no sectors held, the last
 * one counts as full, which makes the next write allocate and getSize come out right, 0 for a new
 * track.
 */
#include <Common/Base/System/Io/Writer/MemoryTrack/zvMemoryTrack.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

// A size below 1 becomes 1, because read and unloadReadSectors divide by it.
zvMemoryTrack::zvMemoryTrack(int numBytesPerSector)
    : m_numBytesPerSector(zvMax2(numBytesPerSector, 1)), m_numBytesLastSector(zvMax2(numBytesPerSector, 1)),
      m_numBytesRead(0), m_numSectorsUnloaded(0)
{
}

zvMemoryTrack::~zvMemoryTrack()
{
    clear();
}

int zvMemoryTrack::write(const void* data, int n)
{
    const char* src = static_cast<const char*>(data);
    int done = 0;
    while (done < n)
    {
        if (m_numBytesLastSector == m_numBytesPerSector)
        {
            char* sector = static_cast<char*>(zvMemoryRouter::getInstance().heap().allocateBlock(m_numBytesPerSector));
            if (!sector)
            {
                break;
            }
            const int before = m_sectors.getSize();
            m_sectors.pushBack(sector);
            // An unchanged size means the array did not take the sector, so nothing else would
            // free it.
            if (m_sectors.getSize() == before)
            {
                zvMemoryRouter::getInstance().heap().freeBlock(sector, m_numBytesPerSector);
                break;
            }
            // Reset only once the sector is stored: after a failure above, the last sector still
            // counts as full and a later write tries again.
            m_numBytesLastSector = 0;
        }
        // With 100-byte sectors and 70 bytes in the last one, a write of 150 is split into 30, 100
        // and 20.
        const int chunk = zvMin2(m_numBytesPerSector - m_numBytesLastSector, n - done);
        std::memcpy(m_sectors.back() + m_numBytesLastSector, src + done, size_t(chunk));
        m_numBytesLastSector += chunk;
        done += chunk;
    }
    return done;
}

int zvMemoryTrack::read(void* dst, int n)
{
    if (n <= 0)
    {
        return 0;
    }
    if (getSize() < m_numBytesRead + n)
    {
        ZV_ASSERT(0xF023DEFD, false, "Cannot read data");
        return 0;
    }
    char* out = static_cast<char*>(dst);
    // With 100-byte sectors, 250 bytes read and 2 sectors released, reading resumes in sector 0 of
    // the array at offset 50.
    int sector = m_numBytesRead / m_numBytesPerSector - m_numSectorsUnloaded;
    int offset = m_numBytesRead % m_numBytesPerSector;
    int done = 0;
    while (done < n)
    {
        const int last = m_sectors.getSize() - 1;
        // Only the last sector can be partly filled; the size check above keeps the loop from
        // running past it.
        const int held = (sector == last) ? m_numBytesLastSector : m_numBytesPerSector;
        const int chunk = zvMin2(held - offset, n - done);
        std::memcpy(out + done, m_sectors[sector] + offset, size_t(chunk));
        done += chunk;
        offset = 0;
        sector++;
    }
    m_numBytesRead += n;
    return n;
}

void zvMemoryTrack::unloadReadSectors()
{
    // Counts only whole sectors behind the read position: at 250 bytes read with 1 of the 100-byte
    // sectors already released, k is 1 and the half-read sector stays.
    const int k = zvMin2((m_numBytesRead - m_numBytesPerSector * m_numSectorsUnloaded) / m_numBytesPerSector,
                         m_sectors.getSize());
    if (k <= 0)
    {
        return;
    }
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int i = 0; i < k; ++i)
    {
        heap.freeBlock(m_sectors[i], m_numBytesPerSector);
    }
    m_sectors.removeAtAndCopy(0, k);
    // Raised by as many sectors as were removed, so getSize and the read position keep their
    // meaning.
    m_numSectorsUnloaded += k;
    if (m_sectors.isEmpty())
    {
        // The released last sector was full: the next write opens a new one.
        m_numBytesLastSector = m_numBytesPerSector;
    }
}

void zvMemoryTrack::appendTrack(zvMemoryTrack* other)
{
    if (!other || other == this)
    {
        return;
    }
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    const int num = other->m_sectors.getSize();
    for (int i = 0; i < num; ++i)
    {
        const int held = (i == num - 1) ? other->m_numBytesLastSector : other->m_numBytesPerSector;
        // The bytes are copied through write, so the two tracks may differ in sector size.
        write(other->m_sectors[i], held);
        heap.freeBlock(other->m_sectors[i], other->m_numBytesPerSector);
    }
    // The sectors were freed in the loop, so the array must be emptied before clear, which would
    // free them again.
    other->m_sectors.clearAndDeallocate();
    other->clear();
}

void zvMemoryTrack::clear()
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int i = 0; i < m_sectors.getSize(); ++i)
    {
        heap.freeBlock(m_sectors[i], m_numBytesPerSector);
    }
    m_sectors.clearAndDeallocate();
    m_numBytesRead = 0;
    m_numSectorsUnloaded = 0;
    m_numBytesLastSector = m_numBytesPerSector;
}
