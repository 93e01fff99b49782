/*
 * Reads binary values through a reference-counted stream reader. The typed reads, single or array,
 * all end in readArrayGeneric, which handles short input and byte swapping in one place; readRaw
 * goes past both. The archive owns one reference on its reader and gives it up when the reader is
 * replaced or the archive is destroyed.
 */
#include <Common/Base/System/Io/IArchive/zvIArchive.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>

#include <algorithm>
#include <cstring>

zvIArchive::zvIArchive(zvStreamReader* reader, bool byteSwap) : m_reader(reader), m_byteSwap(byteSwap)
{
    if (m_reader)
    {
        m_reader->addReference();
    }
}

zvIArchive::zvIArchive(const char* filename, bool byteSwap) : m_reader(ZV_NULL), m_byteSwap(byteSwap)
{
    zvFileSystem* fs = zvFileSystem::getInstancePtr();
    if (fs && filename)
    {
        m_reader = fs->openReader(filename, zvFileSystem::OPEN_BUFFERED);
    }
}

zvIArchive::zvIArchive(const void* mem, int memSize, bool byteSwap)
    : m_reader(new zvMemoryStreamReader(mem, memSize, zvMemoryStreamReader::MEMORY_INPLACE)), m_byteSwap(byteSwap)
{
}

zvIArchive::~zvIArchive()
{
    if (m_reader)
    {
        m_reader->removeReference();
    }
}

bool zvIArchive::isOk() const
{
    return m_reader && m_reader->isOk();
}

void zvIArchive::setStreamReader(zvStreamReader* reader)
{
    // Adding before removing keeps the reader alive when the one already in use is set again.
    if (reader)
    {
        reader->addReference();
    }
    if (m_reader)
    {
        m_reader->removeReference();
    }
    m_reader = reader;
}

int zvIArchive::readRaw(void* buf, int nbytes)
{
    return m_reader ? m_reader->read(buf, nbytes) : 0;
}

void zvIArchive::readArrayDoubleFromFloat32(zvDouble64* a, int n)
{
    // Reading one by one limits the damage of short input: values before the gap stay good, and
    // the missing ones become NaN, which is what an all-ones float is.
    for (int i = 0; i < n; ++i)
    {
        a[i] = zvDouble64(readFloat32());
    }
}

int zvIArchive::readArrayGeneric(void* buf, int elemSize, int count)
{
    // The product is formed in 64 bits so that it cannot wrap: 300,000,000 elements of 8 bytes
    // exceed the int range and are refused, with buf left untouched.
    const zvInt64 total = zvInt64(elemSize) * count;
    if (total <= 0 || total > ZV_INT32_MAX)
    {
        return 0;
    }
    const int n = int(total);
    const int got = m_reader ? m_reader->read(buf, n) : 0;
    if (got < n)
    {
        std::memset(buf, 0xFF, size_t(n));
        return zvMax2(got, 0);
    }
    if (m_byteSwap)
    {
        char* p = static_cast<char*>(buf);
        switch (elemSize)
        {
        case 1:
            break;
        case 2:
        case 4:
        case 8:
            for (int e = 0; e < n; e += elemSize)
            {
                // With elemSize 4, the bytes 12 34 56 78 become 78 56 34 12.
                std::reverse(p + e, p + e + elemSize);
            }
            break;
        default:
            ZV_ASSERT(0x3D71710D, false,
                      "0"
                          << "\n"
                          << "elemsize " << elemSize
                          << " not handled.\nelemsize must be a power of two and no greater than 8 (64 bits)");
            break;
        }
    }
    return got;
}
