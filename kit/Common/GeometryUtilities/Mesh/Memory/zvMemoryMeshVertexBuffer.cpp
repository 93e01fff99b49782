/*
 * Keeps vertices interleaved in one byte block and hands out start pointers and strides into it.
 * setVertexFormat fixes the layout and resets the count, so it comes before setNumVerticesAndZero,
 * which sizes the block from the stride. Both kinds of lock check the layout again and then share
 * fillLocked, which sets m_locked; further locks fail until unlock clears it. Loaded buffers pass
 * through finishLoaded, which makes the same layout check and reverses values marked as big-endian
 * in place.
 */
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>

#include <Common/GeometryUtilities/Mesh/Utils/VertexBufferUtil/zvMeshVertexBufferUtil.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>
#include <utility>

namespace
{
    typedef zvVertexFormat VF;

    /// The largest block an array can hold, in bytes.
    constexpr zvInt64 MAX_MEMORY_BYTES = zvInt64(0x3FFFFFF0);

    void reverseBytes(zvUint8* p, int width, int count)
    {
        for (int i = 0; i < count; ++i, p += width)
        {
            // Swaps from both ends inward: with width 4, bytes 11 22 33 44 become 44 33 22 11.
            for (int a = 0, b = width - 1; a < b; ++a, --b)
            {
                std::swap(p[a], p[b]);
            }
        }
    }

    /// Machine order for one element's stored values. A UINT8_DWORD element is whole words,
    /// so its words are reversed within its padded size.
    void reverseElement(zvUint8* p, const VF::Element& e)
    {
        const int nv = e.m_numValues;
        switch (e.m_dataType)
        {
        case VF::TYPE_INT16:
        case VF::TYPE_UINT16:
        case VF::TYPE_FLOAT16:
            reverseBytes(p, 2, nv);
            break;
        case VF::TYPE_INT32:
        case VF::TYPE_UINT32:
        case VF::TYPE_FLOAT32:
            reverseBytes(p, 4, nv);
            break;
        case VF::TYPE_ARGB32:
            // The colour is one packed 32-bit word, so the number of values plays no part.
            reverseBytes(p, 4, 1);
            break;
        case VF::TYPE_VECTOR4:
            // Each value is four 4-byte components, so 2 values mean 8 words to reverse.
            reverseBytes(p, 4, 4 * nv);
            break;
        case VF::TYPE_UINT8_DWORD:
            // Rounds up to whole words: 5 values fill two words, so 8 bytes are reversed.
            reverseBytes(p, 4, (nv + 3) / 4);
            break;
        default:
            break;
        }
    }
} // namespace

void zvMemoryMeshVertexBuffer_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<zvMemoryMeshVertexBuffer>(object, finishFlag, &zvMemoryMeshVertexBuffer::finishLoaded);
}

void zvMemoryMeshVertexBuffer_cleanup(void* object)
{
    zvCleanupInPlace<zvMemoryMeshVertexBuffer>(object);
}

const void* zvMemoryMeshVertexBuffer_getVtable()
{
    return zvVtableOf<zvMemoryMeshVertexBuffer>();
}

zvMemoryMeshVertexBuffer::zvMemoryMeshVertexBuffer()
    : m_vertexStride(0), m_locked(false), m_numVertices(0), m_isBigEndian(false), m_isSharable(true)
{
    std::memset(m_elementOffsets, 0, sizeof(m_elementOffsets));
}

zvMemoryMeshVertexBuffer::zvMemoryMeshVertexBuffer(const zvVertexFormat& format, int numVertices)
    : zvMemoryMeshVertexBuffer()
{
    // The format must come first. In the other order the block would be sized with a stride of 0,
    // and setting the format would then reset the count.
    setVertexFormat(format);
    setNumVerticesAndZero(numVertices);
}

zvMemoryMeshVertexBuffer::~zvMemoryMeshVertexBuffer()
{
    ZV_ASSERT(0xD8279A06, m_locked == false, "m_locked == false");
    m_memory.clearAndDeallocate();
}

// Places VECTOR4 elements first, at multiples of 16, then the others in format order, and returns
// the stride. offsetsOut is indexed by position in the format, not by placement, and needs room
// for every element. One VECTOR4 value and three FLOAT32 values get offsets 0 and 16; the data
// ends at 28 and the stride becomes 32.
int zvMemoryMeshVertexBuffer::calculateElementOffsets(const zvVertexFormat& format, int* offsetsOut)
{
    const int n = format.getNumElements();
    int offset = 0;
    int alignment = 4;
    for (int i = 0; i < n; ++i)
    {
        const VF::Element& e = format.m_elements[i];
        if (e.m_dataType == VF::TYPE_VECTOR4)
        {
            offsetsOut[i] = offset;
            offset += 16 * int(e.m_numValues);
            alignment = 16;
        }
    }
    for (int i = 0; i < n; ++i)
    {
        const VF::Element& e = format.m_elements[i];
        if (e.m_dataType != VF::TYPE_VECTOR4)
        {
            offsetsOut[i] = offset;
            // Padding each element to 4 bytes keeps the next one aligned: 6 bytes at offset 0 put
            // the next element at 8.
            offset = (offset + e.calculateSize() + 3) & ~3;
        }
    }
    // The mask works because alignment is 4 or 16, both powers of two. Rounding the stride keeps
    // VECTOR4 elements at multiples of 16 from the block's start in every vertex.
    return (offset + alignment - 1) & ~(alignment - 1);
}

int zvMemoryMeshVertexBuffer::findElementOffset(const zvVertexFormat& format, zvVertexFormat::ComponentUsage usage,
                                                int subUsage)
{
    const int index = format.findElementIndex(usage, subUsage);
    if (index < 0)
    {
        return -1;
    }
    int offsets[VF::MAX_ELEMENTS];
    // An element's place depends on the VECTOR4 elements and on those before it, so the whole
    // layout is worked out to answer for one.
    calculateElementOffsets(format, offsets);
    return offsets[index];
}

void zvMemoryMeshVertexBuffer::setVertexFormat(const zvVertexFormat& format)
{
    ZV_ASSERT(0xD8279A07, !m_locked, "!m_locked");
    ZV_ASSERT(0xD8279A08, format.isCanonicalOrder(), "format.isCanonicalOrder()");
    m_format = format;
    // Bytes stored under the old stride mean nothing under the new one, so count and contents are
    // dropped.
    m_numVertices = 0;
    m_memory.clear();
    std::memset(m_elementOffsets, 0, sizeof(m_elementOffsets));
    m_vertexStride = calculateElementOffsets(m_format, m_elementOffsets);
    // Decides whether clone may return this same object instead of a copy.
    m_isSharable = m_format.getSharingType() == VF::SHARING_ALL_SHARED;
}

// Returns the count in force afterwards: the old one when the request is refused, 0 when memory
// runs out. Existing vertices are not kept, even when the count shrinks.
int zvMemoryMeshVertexBuffer::setNumVerticesAndZero(int numVertices)
{
    // 50,000,000 vertices of 64 bytes make 3,200,000,000, which would wrap in 32 bits and pass the
    // limit check.
    const zvInt64 bytes = zvInt64(numVertices) * zvInt64(m_vertexStride);
    if (numVertices < 0 || bytes > MAX_MEMORY_BYTES)
    {
        ZV_ASSERT(0xD8279A09, false, "numVertices >= 0 && numVertices * m_vertexStride fits in one block");
        return m_numVertices;
    }
    const int size = int(bytes);
    // Whole 16-byte units: 100 bytes become 112. The limit is itself a multiple of 16, so rounding
    // cannot exceed it.
    const int rounded = (size + 15) & ~15;
    // Growth at least doubles the capacity, so repeated small increases do not reallocate each
    // time: capacity 64 with 112 needed reserves 128.
    if (m_memory.getCapacity() < rounded && m_memory.reserve(zvMax2(2 * m_memory.getCapacity(), rounded)).isFailure())
    {
        m_memory.clear();
        m_numVertices = 0;
        return 0;
    }
    if (rounded > 0)
    {
        // Clears the padding too, writing within the reserved capacity before the size is set.
        std::memset(m_memory.begin(), 0, size_t(rounded));
    }
    m_memory.setSize(size);
    m_numVertices = numVertices;
    return numVertices;
}

void zvMemoryMeshVertexBuffer::useExternalBuffer(void* data, int numVertices, int bufferSize)
{
    ZV_ASSERT(0xD8279A0A, bufferSize >= 0, "size >= 0");
    // The size must match exactly: 10 vertices with a stride of 32 need 320 bytes, no more and no
    // less.
    const bool sizesAgree = zvInt64(numVertices) * zvInt64(m_vertexStride) == zvInt64(bufferSize);
    ZV_ASSERT(0xD8279A0B, sizesAgree, "numVertices * m_vertexStride == bufferSize");
    // The vertex count stays, so a block too small for it would hand out pointers past its end.
    const bool holdsCount = numVertices >= m_numVertices;
    ZV_ASSERT(0xD8279A0C, holdsCount, "numVertices >= m_numVertices");
    // A refused block leaves the current storage in place. Null data is accepted only with a size
    // of 0.
    if (bufferSize < 0 || !sizesAgree || !holdsCount || (data == ZV_NULL && bufferSize > 0))
    {
        return;
    }
    // The block replaces the owned storage, which would otherwise leak.
    m_memory.clearAndDeallocate();
    // The block is borrowed, so it must outlive its use here. It must not lie inside the old
    // storage, which has just been freed.
    m_memory.setDataUserFree(static_cast<zvUint8*>(data), bufferSize, bufferSize);
}

// Describes one element starting at vertex 0. It neither checks nor sets m_locked, so no unlock
// belongs to it, and a bad index leaves bufferOut untouched.
void zvMemoryMeshVertexBuffer::getElementBuffer(int elementIndex, LockedVertices::Buffer& bufferOut)
{
    if (elementIndex < 0 || elementIndex >= m_format.getNumElements())
    {
        ZV_ASSERT(0xD8279A35, false, "elementIndex >= 0 && elementIndex < m_format.m_numElements");
        return;
    }
    bufferOut.m_start = m_memory.begin() == ZV_NULL ? ZV_NULL : m_memory.begin() + m_elementOffsets[elementIndex];
    bufferOut.m_stride = m_vertexStride;
    bufferOut.m_element = m_format.m_elements[elementIndex];
}

zvMeshVertexBuffer* zvMemoryMeshVertexBuffer::clone()
{
    if (m_isSharable)
    {
        // The added reference lets the caller release the result just like a separate copy.
        addReference();
        return this;
    }
    zvMemoryMeshVertexBuffer* copy = new zvMemoryMeshVertexBuffer(m_format, m_numVertices);
    // The smaller size keeps the copy inside both blocks, also when the new buffer got no memory
    // or an external block is larger than the count needs.
    const int bytes = zvMin2(copy->m_memory.getSize(), m_memory.getSize());
    if (bytes > 0)
    {
        std::memcpy(copy->m_memory.begin(), m_memory.begin(), size_t(bytes));
    }
    return copy;
}

// Recomputes the layout from the format and compares it with the stored stride and offsets, since
// a loaded object brings its own values for both.
bool zvMemoryMeshVertexBuffer::isLayoutValid() const
{
    // Has to come first: the loops and the local offsets array below rely on this bound.
    if (m_format.m_numElements < 0 || m_format.m_numElements > VF::MAX_ELEMENTS)
    {
        return false;
    }
    for (int i = 0; i < m_format.m_numElements; ++i)
    {
        if (m_format.m_elements[i].m_dataType >= VF::TYPE_LAST)
        {
            return false;
        }
    }
    int offsets[VF::MAX_ELEMENTS];
    if (calculateElementOffsets(m_format, offsets) != m_vertexStride)
    {
        return false;
    }
    for (int i = 0; i < m_format.m_numElements; ++i)
    {
        if (offsets[i] != m_elementOffsets[i])
        {
            return false;
        }
    }
    // A block larger than needed is fine; one too small for the count would let locks point past
    // its end.
    if (m_numVertices < 0 || zvInt64(m_numVertices) * zvInt64(m_vertexStride) > zvInt64(m_memory.getSize()))
    {
        return false;
    }
    return m_memory.getSize() <= m_memory.getCapacity() && (m_memory.getSize() == 0 || m_memory.begin() != ZV_NULL);
}

void zvMemoryMeshVertexBuffer::finishLoaded(zvMemoryMeshVertexBuffer& buffer, int finishFlag)
{
    if (finishFlag == 0)
    {
        return;
    }
    // The layout must hold before any byte is reversed, because the loop below follows the stored
    // offsets and stride without further checks.
    if (!buffer.isLayoutValid())
    {
        ZV_WARN(0xD8279A0D, "Loaded zvMemoryMeshVertexBuffer has an inconsistent layout; it refuses every lock");
        return;
    }
    // A zero stride means only empty elements: whatever the count, no byte is stored.
    if (!buffer.m_isBigEndian || buffer.m_vertexStride == 0)
    {
        return;
    }
    const int n = buffer.m_format.m_numElements;
    zvUint8* vertex = buffer.m_memory.begin();
    // Run this once per loaded object: m_isBigEndian stays set, and a second pass would reverse
    // the values back.
    for (int v = 0; v < buffer.m_numVertices; ++v, vertex += buffer.m_vertexStride)
    {
        for (int i = 0; i < n; ++i)
        {
            reverseElement(vertex + buffer.m_elementOffsets[i], buffer.m_format.m_elements[i]);
        }
    }
}

// Both locks end here. The caller must already have checked the locked flag, the layout and each
// element index; only the vertex range is checked here.
zvMeshVertexBuffer::LockResult zvMemoryMeshVertexBuffer::fillLocked(const LockInput& input, const int* elementIndices,
                                                                    int numElements, zvUint32 rangeId,
                                                                    LockedVertices& out)
{
    const int start = input.m_startVertex;
    // A negative count means everything from the start vertex on: with 100 vertices and start 40
    // it gives 60. A start past the end makes the count negative, which the range check refuses.
    const zvInt64 count = input.m_numVertices < 0 ? zvInt64(m_numVertices) - start : zvInt64(input.m_numVertices);
    const bool inRange = start >= 0 && count >= 0 && zvInt64(start) + count <= m_numVertices;
    ZV_ASSERT(rangeId, inRange,
              "input.m_startVertex >= 0 && input.m_startVertex + input.m_numVertices <= m_numVertices");
    if (!inRange)
    {
        return RESULT_FAILURE;
    }
    zvUint8* base = m_memory.begin();
    out.m_isInterleaved = true;
    out.m_numVertices = int(count);
    out.m_numBuffers = numElements;
    for (int i = 0; i < numElements; ++i)
    {
        const int e = elementIndices[i];
        LockedVertices::Buffer& b = out.m_buffers[i];
        // Start vertex 2, stride 32 and element offset 16 give byte 80. An empty block yields null
        // instead of null plus an offset.
        b.m_start = base == ZV_NULL ? ZV_NULL : base + zvInt64(start) * m_vertexStride + m_elementOffsets[e];
        b.m_stride = m_vertexStride;
        b.m_element = m_format.m_elements[e];
    }
    // Set only on success, so a failed lock needs no unlock.
    m_locked = true;
    return RESULT_SUCCESS;
}

zvMeshVertexBuffer::LockResult zvMemoryMeshVertexBuffer::lock(const LockInput& input, LockedVertices& lockedVerticesOut)
{
    if (m_locked)
    {
        ZV_ASSERT(0x7BBA546B, false, "m_locked == false");
        return RESULT_FAILURE;
    }
    // Refuses without an assert; for a loaded buffer, finishLoaded has already given the warning.
    if (!isLayoutValid())
    {
        return RESULT_FAILURE;
    }
    // A full lock is a partial lock that lists every element in format order.
    int all[VF::MAX_ELEMENTS];
    for (int i = 0; i < m_format.m_numElements; ++i)
    {
        all[i] = i;
    }
    return fillLocked(input, all, m_format.m_numElements, 0x827DAABB, lockedVerticesOut);
}

zvMeshVertexBuffer::LockResult zvMemoryMeshVertexBuffer::partialLock(const LockInput& input,
                                                                     const PartialLockInput& partialInput,
                                                                     LockedVertices& lockedVerticesOut)
{
    if (m_locked)
    {
        ZV_ASSERT(0x7BBA546A, false, "m_locked == false");
        return RESULT_FAILURE;
    }
    if (!isLayoutValid())
    {
        return RESULT_FAILURE;
    }
    const int numListed = partialInput.m_numLockFlags;
    // Checked before the list is read, so the loop below cannot run past MAX_ELEMENTS entries.
    if (numListed < 0 || numListed > VF::MAX_ELEMENTS)
    {
        ZV_ASSERT(0xD8279A36, false, "partialInput.m_numLockFlags >= 0 && partialInput.m_numLockFlags <= 32");
        return RESULT_FAILURE;
    }
    // All indices are checked before anything is filled in, so a bad one leaves the output
    // untouched. Duplicates pass and give buffers with the same start.
    for (int i = 0; i < numListed; ++i)
    {
        const int elementIndex = partialInput.m_elementIndices[i];
        if (elementIndex < 0 || elementIndex >= m_format.m_numElements)
        {
            ZV_ASSERT(0xD8279A35, false, "elementIndex >= 0 && elementIndex < m_format.m_numElements");
            return RESULT_FAILURE;
        }
    }
    // Output buffer i belongs to the i-th listed element, not to element i of the format. An empty
    // list still locks the buffer.
    return fillLocked(input, partialInput.m_elementIndices, numListed, 0x827EAABB, lockedVerticesOut);
}

// Callers write straight into the block, so there is nothing to copy back and the record is
// ignored.
void zvMemoryMeshVertexBuffer::unlock(const LockedVertices& /*lockedVertices*/)
{
    ZV_ASSERT(0xBD838DDD, m_locked, "m_locked");
    m_locked = false;
}

void zvMemoryMeshVertexBuffer::getElementVectorArray(const LockedVertices& lockedVertices, int bufferIndex,
                                                     zvFloat32* out)
{
    // The cast treats the floats as whole zvVector4f values, so out must be aligned and sized for
    // them even when the element has fewer components.
    zvMeshVertexBufferUtil::readElementVectors(lockedVertices, bufferIndex, reinterpret_cast<zvVector4f*>(out));
}

void zvMemoryMeshVertexBuffer::setElementVectorArray(const LockedVertices& lockedVertices, int bufferIndex,
                                                     const zvFloat32* in)
{
    // As with reading, the input must be laid out and aligned as zvVector4f values.
    zvMeshVertexBufferUtil::writeElementVectors(lockedVertices, bufferIndex, reinterpret_cast<const zvVector4f*>(in));
}

void zvMemoryMeshVertexBuffer::getElementIntArray(const LockedVertices& lockedVertices, int bufferIndex, int* out)
{
    zvMeshVertexBufferUtil::readElementInts(lockedVertices, bufferIndex, out);
}

void zvMemoryMeshVertexBuffer::setElementIntArray(const LockedVertices& lockedVertices, int bufferIndex, const int* in)
{
    zvMeshVertexBufferUtil::writeElementInts(lockedVertices, bufferIndex, in);
}
