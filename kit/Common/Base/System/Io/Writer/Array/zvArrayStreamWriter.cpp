/*
 * Writes into a byte array at an offset, overwriting what is there and growing the array only when
 * a write passes its end. Room comes from reserveWithTerminator, which asks for one byte more than
 * the text; write and seek then set the size unchecked and store the zero themselves. The offset
 * starts at the array's size, and code that shrinks the array from outside must call seek before
 * the next write.
 */
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>

#include <cstring>

zvArrayStreamWriter::zvArrayStreamWriter(ByteArray* array, ArrayOwnership ownership)
    : m_arr(array), m_allocator(&ByteArray::getAllocator()), m_offset(array ? array->getSize() : 0),
      m_ownership(ownership), m_lostBytes(false)
{
    if (m_arr && reserveWithTerminator(m_arr->getSize()))
    {
        m_arr->begin()[m_arr->getSize()] = 0;
    }
}

zvArrayStreamWriter::~zvArrayStreamWriter()
{
    if (m_ownership == ARRAY_TAKE)
    {
        delete m_arr;
    }
}

bool zvArrayStreamWriter::reserveWithTerminator(int n)
{
    // Staying strictly below the mask leaves room for the terminator: n = CAPACITY_MASK - 1 passes
    // and reserves CAPACITY_MASK bytes.
    if (n < 0 || n >= zvArrayBase<char>::CAPACITY_MASK)
    {
        return false;
    }
    return m_arr->reserve(n + 1).isSuccess();
}

int zvArrayStreamWriter::write(const void* buf, int nbytes)
{
    if (!m_arr || nbytes <= 0)
    {
        return 0;
    }
    const int size = m_arr->getSize();
    ZV_ASSERT(0x170CE358, size >= m_offset, "Array size has changed without a call to seek");
    // With size 10 and offset 8, writing 5 bytes grows the size to 13, while writing 2 only
    // overwrites.
    if (size - m_offset < nbytes)
    {
        // Summed in 64 bits, because offset plus nbytes can exceed an int before the limit is
        // tested.
        const zvInt64 wanted = zvInt64(m_offset) + nbytes;
        if (wanted >= zvArrayBase<char>::CAPACITY_MASK || !reserveWithTerminator(int(wanted)))
        {
            // As a full disk: nothing of this write lands, and the stream says so from now on.
            m_lostBytes = true;
            return 0;
        }
        const int newSize = int(wanted);
        m_arr->setSizeUnchecked(newSize);
        if (size < m_offset)
        {
            // Never expose what the storage held before.
            std::memset(m_arr->begin() + size, 0, size_t(m_offset - size));
        }
        m_arr->begin()[newSize] = 0;
    }
    else if (size < m_arr->getCapacity())
    {
        m_arr->begin()[size] = 0;
    }
    std::memcpy(m_arr->begin() + m_offset, buf, size_t(nbytes));
    m_offset += nbytes;
    return nbytes;
}

zvResult zvArrayStreamWriter::seek(int offset, int whence)
{
    if (!m_arr)
    {
        return ZV_FAILURE;
    }
    const int size = m_arr->getSize();
    zvInt64 target;
    switch (whence)
    {
    case STREAM_SET:
        target = offset;
        break;
    case STREAM_CUR:
        target = zvInt64(m_offset) + offset;
        break;
    case STREAM_END:
        // The offset counts backwards from the end: with size 10, an offset of 3 gives 7 and -5
        // gives 15.
        target = zvInt64(size) - offset;
        break;
    default:
        ZV_ASSERT(0x55F1B803, false, "Bad 'whence' passed to seek()");
        target = m_offset;
        break;
    }
    if (target < 0)
    {
        return ZV_FAILURE;
    }
    if (target > size)
    {
        if (target >= zvArrayBase<char>::CAPACITY_MASK || !reserveWithTerminator(int(target)))
        {
            return ZV_FAILURE;
        }
        // The extra byte is the terminator: going from size 10 to target 15 zeroes bytes 10 to 15.
        std::memset(m_arr->begin() + size, 0, size_t(target - size + 1));
        m_arr->setSizeUnchecked(int(target));
    }
    m_offset = int(target);
    return ZV_SUCCESS;
}

void zvArrayStreamWriter::clear()
{
    if (!m_arr)
    {
        return;
    }
    // m_lostBytes is not reset, so after a lost write isOk stays false even for the emptied array.
    m_arr->clear();
    m_offset = 0;
    if (reserveWithTerminator(0))
    {
        m_arr->begin()[0] = 0;
    }
}

const zvClass* zvArrayStreamWriter::getReflectedClass() const
{
    return &zvArrayStreamWriterClass;
}
