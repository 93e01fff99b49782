/*
 * Writes binary values and arrays to one reference-counted stream writer, reversing the bytes of
 * each element when the swap flag is set. The typed write calls funnel into writeArrayGeneric,
 * while writeRaw goes straight to the writer and ignores the flag. The constructors differ in
 * where the writer comes from; without one, writes return 0 and isOk is false.
 */
#include <Common/Base/System/Io/OArchive/zvOArchive.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/Io/Writer/Buffered/zvBufferedStreamWriter.h>

#include <algorithm>
#include <cstring>

namespace
{
    constexpr int SWAP_BUFFER_SIZE = 512;
}

zvOArchive::zvOArchive(zvStreamWriter* writer, bool byteSwap) : m_writer(writer), m_byteSwap(byteSwap)
{
    if (m_writer)
    {
        m_writer->addReference();
    }
}

zvOArchive::zvOArchive(const char* filename, bool byteSwap) : m_writer(ZV_NULL), m_byteSwap(byteSwap)
{
    zvFileSystem* fs = zvFileSystem::getInstancePtr();
    if (fs && filename)
    {
        // The pointer is stored without addReference, yet the destructor releases it, so the
        // archive takes over the reference that comes with the opened writer.
        m_writer = fs->openWriter(filename, zvFileSystem::OPEN_BUFFERED | zvFileSystem::OPEN_REPLACE_EXISTING);
    }
}

zvOArchive::zvOArchive(void* mem, int memSize, bool byteSwap)
    : m_writer(new zvBufferedStreamWriter(mem, memSize, false)), m_byteSwap(byteSwap)
{
}

zvOArchive::zvOArchive(zvArray<char>& array, bool byteSwap)
    : m_writer(new zvArrayStreamWriter(&array, zvArrayStreamWriter::ARRAY_BORROW)), m_byteSwap(byteSwap)
{
}

zvOArchive::~zvOArchive()
{
    if (m_writer)
    {
        m_writer->removeReference();
    }
}

bool zvOArchive::isOk() const
{
    return m_writer && m_writer->isOk();
}

void zvOArchive::setStreamWriter(zvStreamWriter* writer)
{
    // The new reference is taken before the old one is dropped, so passing the writer already held
    // cannot destroy it in between.
    if (writer)
    {
        writer->addReference();
    }
    if (m_writer)
    {
        m_writer->removeReference();
    }
    m_writer = writer;
}

int zvOArchive::writeRaw(const void* buf, int nbytes)
{
    return m_writer ? m_writer->write(buf, nbytes) : 0;
}

int zvOArchive::writeArrayDoubleAsFloat32(const zvDouble64* a, int n)
{
    int r = 0;
    for (int i = 0; i < n; ++i)
    {
        r = writeFloat32(zvFloat32(a[i]));
    }
    return r;
}

int zvOArchive::writeArrayGeneric(const void* data, int elemSize, int count)
{
    if (!m_writer)
    {
        return 0;
    }
    // The product is formed in 64 bits: 300,000,000 elements of 8 bytes give 2,400,000,000, which
    // exceeds the int range and returns 0 with nothing written.
    const zvInt64 total = zvInt64(elemSize) * count;
    if (total <= 0 || total > ZV_INT32_MAX)
    {
        return 0;
    }
    const int n = int(total);
    if (!m_byteSwap)
    {
        return m_writer->write(data, n);
    }
    // No element may straddle two blocks, since each block is reversed on its own; 1, 2, 4 and 8
    // all divide 512.
    ZV_ASSERT(0x14A08FB1, SWAP_BUFFER_SIZE % elemSize == 0, "BUFSIZE % elemSize == 0");
    ZV_ASSERT(0x7405771D, (n % SWAP_BUFFER_SIZE) % elemSize == 0, "leftoverBytes % elemSize == 0");
    const char* src = static_cast<const char*>(data);
    char buf[SWAP_BUFFER_SIZE];
    int result = 0;
    // With 300 elements of 4 bytes, the 1200 bytes go out as blocks of 512, 512 and 176. The swap
    // works on the copy in buf, so the caller's data stays unchanged.
    for (int done = 0; done < n;)
    {
        const int block = zvMin2(SWAP_BUFFER_SIZE, n - done);
        std::memcpy(buf, src + done, size_t(block));
        switch (elemSize)
        {
        case 1:
            break;
        case 2:
        case 4:
        case 8:
            for (int e = 0; e + elemSize <= block; e += elemSize)
            {
                std::reverse(buf + e, buf + e + elemSize);
            }
            break;
        default:
            ZV_ASSERT(0x2CBAF98F, false,
                      "0"
                          << "\n"
                          << "elemsize " << elemSize
                          << " not handled.\nelemsize must be a power of two and no greater than 8 (64 bits)");
            break;
        }
        result = m_writer->write(buf, block);
        done += block;
    }
    return result;
}
