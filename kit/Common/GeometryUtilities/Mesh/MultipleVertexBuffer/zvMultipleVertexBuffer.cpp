/*
 * Gathers elements from several vertex buffers into one view for the time of a lock. lock and
 * partialLock translate the request into m_lockedElements, and lockElements sorts those by
 * underlying buffer, locks each buffer once and fills the caller's entries. An entry points
 * straight at underlying data where type and count agree, else at the scratch buffer
 * m_lockedBuffer. unlock works from this stored state rather than from the caller's record, so one
 * lock can be open at a time. Buffers and elements are added first, then completeConstruction
 * opens the object for locking and cloning.
 */
#include <Common/GeometryUtilities/Mesh/MultipleVertexBuffer/zvMultipleVertexBuffer.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>
#include <Common/GeometryUtilities/Mesh/Utils/VertexBufferUtil/zvMeshVertexBufferUtil.h>

namespace
{
    typedef zvVertexFormat VF;
    typedef zvMeshVertexBuffer::LockedVertices::Buffer Buffer;

    /// The per-buffer records of a lock, from the thread's heap.
    struct HeapLockedVertices : public zvMeshVertexBuffer::LockedVertices
    {
        ZV_DECLARE_CLASS_ALLOCATOR(HeapLockedVertices)
    };

    // Marks an element that needs scratch space before its scratch index is known. It differs from
    // -1, which means the caller works on underlying data, so the second pass in lockElements can
    // tell the two apart.
    const zvInt8 EMULATION_PENDING = -2;

    // A single four-component vector can be shown as one to four floats by changing only the
    // described type and count. Pointer and stride stay those of the underlying buffer, so no
    // scratch copy is needed.
    bool isVectorInPlace(const VF::Element& u, const VF::Element& f)
    {
        return u.m_dataType == VF::TYPE_VECTOR4 && u.m_numValues == 1 && f.m_dataType == VF::TYPE_FLOAT32 &&
               f.m_numValues <= 4;
    }
} // namespace

zvMultipleVertexBuffer::zvMultipleVertexBuffer(const zvVertexFormat& format, int numVertices)
    : m_vertexFormat(format), m_numVertices(numVertices)
{
    m_lockedElements.setSize(format.getNumElements());
}

zvMultipleVertexBuffer::~zvMultipleVertexBuffer()
{
    if (m_isLocked)
    {
        // Scratch contents are dropped here without being converted back; only unlock does that.
        if (m_lockedBuffer != ZV_NULL)
            m_lockedBuffer->removeReference();
        for (VertexBufferInfo& info : m_vertexBufferInfos)
        {
            if (info.m_isLocked)
                info.m_vertexBuffer->unlock(*info.m_lockedVertices);
        }
        // The records go last because the unlock calls above still read them.
        releaseRecords();
    }
    for (int i = m_vertexBufferInfos.getSize() - 1; i >= 0; --i)
    {
        if (m_vertexBufferInfos[i].m_vertexBuffer != ZV_NULL)
            m_vertexBufferInfos[i].m_vertexBuffer->removeReference();
    }
}

zvResult zvMultipleVertexBuffer::addVertexBuffer(zvMeshVertexBuffer* vertexBuffer)
{
    ZV_ASSERT(0x24532423, !m_constructionComplete, "!m_constructionComplete");
    // The underlying buffer may be larger but not smaller: for a combined count of 100, a buffer
    // of 120 is accepted and one of 80 is refused.
    const bool enough = vertexBuffer != ZV_NULL && vertexBuffer->getNumVertices() >= m_numVertices;
    ZV_ASSERT(0xBD838DDC, enough, "vertexBuffer->getNumVertices() >= m_numVertices");
    if (!enough || m_constructionComplete)
        return ZV_FAILURE;
    VertexBufferInfo info;
    info.m_vertexBuffer = vertexBuffer;
    // VertexBufferInfo copies its pointer without counting, so this one reference belongs to the
    // array entry until the destructor drops it.
    vertexBuffer->addReference();
    m_vertexBufferInfos.pushBack(info);
    return ZV_SUCCESS;
}

// Both indices are stored in 8 bits and are not compared with the added buffers here; lockElements
// checks the buffer index at each lock.
void zvMultipleVertexBuffer::addElement(int vertexBufferIndex, int elementIndex)
{
    ZV_ASSERT(0x24532423, !m_constructionComplete, "!m_constructionComplete");
    ElementInfo info;
    info.m_vertexBufferIndex = zvUint8(vertexBufferIndex);
    info.m_elementIndex = zvUint8(elementIndex);
    m_elementInfos.pushBack(info);
}

void zvMultipleVertexBuffer::completeConstruction()
{
    ZV_ASSERT(0x24532423, !m_constructionComplete, "!m_constructionComplete");
    // One unsharable buffer makes the whole unsharable, since clone would otherwise hand out the
    // same mutable data twice. With no buffers the result stays true.
    m_isSharable = true;
    for (VertexBufferInfo& info : m_vertexBufferInfos)
    {
        if (!info.m_vertexBuffer->isSharable())
        {
            m_isSharable = false;
            break;
        }
    }
    m_constructionComplete = true;
}

bool zvMultipleVertexBuffer::isConsistent() const
{
    if (m_vertexFormat.m_numElements < 0 || m_vertexFormat.m_numElements > VF::MAX_ELEMENTS || m_numVertices < 0)
        return false;
    for (const ElementInfo& info : m_elementInfos)
    {
        // The element index is held against the format maximum, not against the number of elements
        // the named buffer has.
        if (info.m_vertexBufferIndex >= m_vertexBufferInfos.getSize() || info.m_elementIndex >= VF::MAX_ELEMENTS)
            return false;
    }
    for (const VertexBufferInfo& info : m_vertexBufferInfos)
    {
        if (info.m_vertexBuffer == ZV_NULL)
            return false;
    }
    return true;
}

void zvMultipleVertexBuffer::finishLoaded(zvMultipleVertexBuffer& buffer, int finishFlag)
{
    if (finishFlag == 0)
        return;
    // Lock records are not stored; a buffer stored while locked would otherwise unlock garbage.
    const bool wasLocked = buffer.m_isLocked || buffer.m_lockedBuffer != ZV_NULL;
    buffer.m_isLocked = false;
    buffer.m_lockedBuffer = ZV_NULL;
    for (VertexBufferInfo& info : buffer.m_vertexBufferInfos)
    {
        info.m_lockedVertices = ZV_NULL;
        info.m_isLocked = false;
    }
    if (wasLocked || !buffer.m_constructionComplete || !buffer.isConsistent())
    {
        ZV_WARN(0x193BE90B, "Loaded zvMultipleVertexBuffer names elements or buffers it lacks; it refuses every lock");
        // lock, partialLock and clone all test this flag, so clearing it is enough to make them
        // refuse.
        buffer.m_constructionComplete = false;
    }
}

// The caller owns one reference to the result in both cases: an added one on this object when it
// is sharable, or the initial one of a new copy. Null is returned before construction is complete.
zvMeshVertexBuffer* zvMultipleVertexBuffer::clone()
{
    ZV_ASSERT(0x24532423, m_constructionComplete, "m_constructionComplete");
    if (!m_constructionComplete)
        return ZV_NULL;
    if (m_isSharable)
    {
        addReference();
        return this;
    }
    zvMultipleVertexBuffer* copy = new zvMultipleVertexBuffer(m_vertexFormat, m_numVertices);
    for (VertexBufferInfo& info : m_vertexBufferInfos)
    {
        VertexBufferInfo copied;
        copied.m_vertexBuffer = info.m_vertexBuffer->clone();
        // Pushed directly because clone already returned a reference for the copy to own;
        // addVertexBuffer would add a second one that nobody drops.
        copy->m_vertexBufferInfos.pushBack(copied);
    }
    copy->m_elementInfos = m_elementInfos;
    // Works out sharability afresh from the cloned buffers, and lets the copy be locked.
    copy->completeConstruction();
    return copy;
}

zvMeshVertexBuffer::LockResult zvMultipleVertexBuffer::lock(const LockInput& input, LockedVertices& out)
{
    ZV_ASSERT(0x24532423, m_constructionComplete, "m_constructionComplete");
    if (!m_constructionComplete)
        return RESULT_FAILURE;
    if (m_isLocked)
    {
        ZV_ASSERT(0x193BE906, false, "\"Already locked\"");
        return RESULT_FAILURE;
    }
    m_writeLock = (input.m_lockFlags & ACCESS_WRITE) != 0;
    // Format elements without an element info are left out, so the smaller of the two counts
    // decides how many entries the caller gets.
    const int n = zvMin2(m_vertexFormat.getNumElements(), m_elementInfos.getSize());
    m_lockedElements.setSize(n);
    for (int i = 0; i < n; ++i)
    {
        LockedElement& le = m_lockedElements[i];
        le.m_vertexBufferIndex = m_elementInfos[i].m_vertexBufferIndex;
        le.m_elementIndex = m_elementInfos[i].m_elementIndex;
        le.m_vertexFormatIndex = zvUint8(i);
        // Output entry i is format element i, a link that survives the later sort because it is
        // stored with the element.
        le.m_outputBufferIndex = zvUint8(i);
        le.m_lockFlags = zvUint8(input.m_lockFlags);
        le.m_emulatedIndex = -1;
    }
    return lockElements(input, out);
}

// Output entries follow the order of the request, not of the format: asking for elements 3 and 0
// gives element 3 in entry 0 and element 0 in entry 1. Each element carries its own access flags.
// A refused index returns before any underlying buffer is touched.
zvMeshVertexBuffer::LockResult zvMultipleVertexBuffer::partialLock(const LockInput& input,
                                                                   const PartialLockInput& partial, LockedVertices& out)
{
    ZV_ASSERT(0x24532423, m_constructionComplete, "m_constructionComplete");
    if (!m_constructionComplete)
        return RESULT_FAILURE;
    if (m_isLocked)
    {
        ZV_ASSERT(0x193BE907, false, "\"Already locked\"");
        return RESULT_FAILURE;
    }
    const int n = partial.m_numLockFlags;
    if (n < 0 || n > VF::MAX_ELEMENTS)
    {
        ZV_ASSERT(0x193BE908, false, "partial.m_numLockFlags >= 0 && partial.m_numLockFlags <= 32");
        return RESULT_FAILURE;
    }
    bool write = false;
    m_lockedElements.setSize(n);
    for (int j = 0; j < n; ++j)
    {
        const int e = partial.m_elementIndices[j];
        if (e < 0 || e >= m_elementInfos.getSize() || e >= m_vertexFormat.getNumElements())
        {
            ZV_ASSERT(0x193BE909, false, "elementIndex >= 0 && elementIndex < m_elementInfos.getSize()");
            return RESULT_FAILURE;
        }
        LockedElement& le = m_lockedElements[j];
        le.m_vertexBufferIndex = m_elementInfos[e].m_vertexBufferIndex;
        le.m_elementIndex = m_elementInfos[e].m_elementIndex;
        le.m_vertexFormatIndex = zvUint8(e);
        le.m_outputBufferIndex = zvUint8(j);
        le.m_lockFlags = partial.m_lockFlags[j];
        le.m_emulatedIndex = -1;
        // A single written element is enough to make unlock advance the update count.
        write = write || (partial.m_lockFlags[j] & ACCESS_WRITE) != 0;
    }
    m_writeLock = write;
    return lockElements(input, out);
}

// Call only after the underlying buffers are unlocked, since their unlock takes these records.
// Buffers that took no part in the lock have a record too, and it is freed here as well.
void zvMultipleVertexBuffer::releaseRecords()
{
    for (VertexBufferInfo& info : m_vertexBufferInfos)
    {
        delete static_cast<HeapLockedVertices*>(info.m_lockedVertices);
        info.m_lockedVertices = ZV_NULL;
        info.m_isLocked = false;
    }
}

zvMeshVertexBuffer::LockResult zvMultipleVertexBuffer::lockElements(const LockInput& input, LockedVertices& out)
{
    const int numBuffers = m_vertexBufferInfos.getSize();
    const int n = m_lockedElements.getSize();
    // All checks come before the records are allocated and the first buffer is locked, so these
    // returns have nothing to undo.
    for (int i = 0; i < n; ++i)
    {
        // Element infos that name no buffer or element would index past the underlying records.
        if (m_lockedElements[i].m_vertexBufferIndex >= numBuffers)
        {
            ZV_ASSERT(0x193BE90A, false, "lockedElement.m_vertexBufferIndex < m_vertexBufferInfos.getSize()");
            return RESULT_FAILURE;
        }
        // A loaded buffer may hold fewer vertices than the combined one; reading it would run past its end.
        zvMeshVertexBuffer* underlying = m_vertexBufferInfos[m_lockedElements[i].m_vertexBufferIndex].m_vertexBuffer;
        if (underlying->getNumVertices() < m_numVertices)
        {
            ZV_ASSERT(0xBD838DDC, false, "vertexBuffer->getNumVertices() >= m_numVertices");
            return RESULT_FAILURE;
        }
    }
    // Each buffer gets a record, even if no requested element lives in it; m_isLocked tells which
    // of them really need an unlock.
    for (VertexBufferInfo& info : m_vertexBufferInfos)
        info.m_lockedVertices = new HeapLockedVertices();
    // A negative count means up to the end of the combined buffer: with 100 vertices and start
    // vertex 30 it becomes 70. The underlying buffers get the input unchanged.
    const int numVertices = input.m_numVertices >= 0 ? input.m_numVertices : m_numVertices - input.m_startVertex;

    // Sorting brings all elements of one buffer together, so that each buffer gets a single
    // partialLock; a second one would meet an already locked buffer. The element index as second
    // key puts duplicates side by side for the assertion below.
    zvAlgorithm::sort(m_lockedElements.begin(), n,
                      [](const LockedElement& a, const LockedElement& b)
                      {
                          return a.m_vertexBufferIndex < b.m_vertexBufferIndex ||
                                 (a.m_vertexBufferIndex == b.m_vertexBufferIndex &&
                                  a.m_elementIndex < b.m_elementIndex);
                      });

    // Each round handles one run of elements with the same buffer. Sorted (buffer, element) pairs
    // (0,1), (0,2), (1,0) give a first run with end 2 and locked entries 0 and 1, then a second
    // run with entry 0 of buffer 1.
    for (int start = 0; start < n;)
    {
        const int vb = m_lockedElements[start].m_vertexBufferIndex;
        PartialLockInput partial;
        int end = start;
        for (; end < n && m_lockedElements[end].m_vertexBufferIndex == vb; ++end)
        {
            LockedElement& cur = m_lockedElements[end];
            ZV_ASSERT(0x3424234, end == start || m_lockedElements[end - 1].m_elementIndex != cur.m_elementIndex,
                      "cur[-1].m_elementIndex != cur[0].m_elementIndex");
            const int k = end - start;
            partial.m_elementIndices[k] = cur.m_elementIndex;
            partial.m_lockFlags[k] = cur.m_lockFlags;
            // The underlying buffer fills its entries in request order, so position k in the run
            // is where this element's pointer will be found.
            cur.m_lockedBufferIndex = zvUint8(k);
        }
        partial.m_numLockFlags = end - start;
        VertexBufferInfo& info = m_vertexBufferInfos[vb];
        const LockResult result = info.m_vertexBuffer->partialLock(input, partial, *info.m_lockedVertices);
        if (result != RESULT_SUCCESS)
        {
            // Undoes the runs locked so far. The buffer that failed is not marked yet, so it is
            // not unlocked, and m_isLocked of the combined buffer is still false, which leaves it
            // ready for another attempt.
            for (VertexBufferInfo& other : m_vertexBufferInfos)
            {
                if (other.m_isLocked)
                    other.m_vertexBuffer->unlock(*other.m_lockedVertices);
            }
            releaseRecords();
            return result;
        }
        info.m_isLocked = true;
        start = end;
    }

    out.m_numBuffers = n;
    out.m_numVertices = numVertices;
    // Entries may point into different buffers or into scratch memory, so no common interleaved
    // layout can be promised.
    out.m_isInterleaved = false;
    zvVertexFormat conversion;
    bool pending = false;
    for (int i = 0; i < n; ++i)
    {
        LockedElement& le = m_lockedElements[i];
        const Buffer& u =
            m_vertexBufferInfos[le.m_vertexBufferIndex].m_lockedVertices->m_buffers[le.m_lockedBufferIndex];
        const VF::Element& f = m_vertexFormat.m_elements[le.m_vertexFormatIndex];
        Buffer& o = out.m_buffers[le.m_outputBufferIndex];
        // Starts as a plain view of the underlying data, which is final when type and count
        // already agree.
        o = u;
        if (u.m_element.m_dataType == f.m_dataType && u.m_element.m_numValues == f.m_numValues)
            continue;
        if (isVectorInPlace(u.m_element, f))
        {
            o.m_element.m_dataType = f.m_dataType;
            o.m_element.m_numValues = f.m_numValues;
            continue;
        }
        // Only the description can be set now. Start and stride must wait until all converted
        // elements are collected, because the scratch layout depends on the whole set.
        conversion.addElement(f);
        o.m_element = f;
        le.m_emulatedIndex = EMULATION_PENDING;
        pending = true;
    }

    if (pending)
    {
        // Ordering may move elements, so their scratch indices are looked up by usage and
        // sub-usage afterwards instead of being counted while adding.
        conversion.makeCanonicalOrder();
        // Holds just the locked range: scratch vertex 0 corresponds to the start vertex of the
        // lock.
        m_lockedBuffer = new zvMemoryMeshVertexBuffer(conversion, numVertices);
        for (int i = 0; i < n; ++i)
        {
            LockedElement& le = m_lockedElements[i];
            if (le.m_emulatedIndex != EMULATION_PENDING)
                continue;
            const VF::Element& f = m_vertexFormat.m_elements[le.m_vertexFormatIndex];
            le.m_emulatedIndex = zvInt8(conversion.findElementIndex(VF::ComponentUsage(f.m_usage), f.m_subUsage));
            ZV_ASSERT(0x3422342, le.m_emulatedIndex >= 0, "lockedElement.m_emulatedIndex >= 0");
            if (le.m_emulatedIndex < 0)
                continue;
            Buffer scratch;
            m_lockedBuffer->getElementBuffer(le.m_emulatedIndex, scratch);
            // An element locked for discard skips the copy in, so its caller starts from the
            // zeroed vertices of the new scratch buffer.
            if ((le.m_lockFlags & ACCESS_WRITE_DISCARD) == 0)
            {
                const Buffer& u =
                    m_vertexBufferInfos[le.m_vertexBufferIndex].m_lockedVertices->m_buffers[le.m_lockedBufferIndex];
                zvMeshVertexBufferUtil::convert(u, scratch, numVertices);
            }
            Buffer& o = out.m_buffers[le.m_outputBufferIndex];
            o.m_start = scratch.m_start;
            o.m_stride = scratch.m_stride;
        }
    }
    m_isLocked = true;
    return RESULT_SUCCESS;
}

// Converted elements must be written back before the underlying buffers are unlocked, because
// their recorded pointers are valid only during that lock. The records are freed last for the same
// reason.
void zvMultipleVertexBuffer::unlock(const LockedVertices& /*lockedVertices*/)
{
    if (!m_isLocked)
    {
        ZV_ASSERT(0x32424, false, "\"The buffer isn't locked\"");
        return;
    }
    if (m_lockedBuffer != ZV_NULL)
    {
        for (const LockedElement& le : m_lockedElements)
        {
            // Read-only elements have nothing to write back, and a negative index means the caller
            // wrote to the underlying data directly.
            if ((le.m_lockFlags & ACCESS_WRITE) == 0 || le.m_emulatedIndex < 0)
                continue;
            Buffer scratch;
            m_lockedBuffer->getElementBuffer(le.m_emulatedIndex, scratch);
            const Buffer& u =
                m_vertexBufferInfos[le.m_vertexBufferIndex].m_lockedVertices->m_buffers[le.m_lockedBufferIndex];
            zvMeshVertexBufferUtil::convert(scratch, u, m_lockedBuffer->getNumVertices());
        }
        m_lockedBuffer->removeReference();
        m_lockedBuffer = ZV_NULL;
    }
    for (VertexBufferInfo& info : m_vertexBufferInfos)
    {
        if (info.m_isLocked)
            info.m_vertexBuffer->unlock(*info.m_lockedVertices);
    }
    releaseRecords();
    if (m_writeLock)
    {
        ++m_updateCount;
        // After 0xFFFFFFFF the increment wraps to 0, which is replaced by 1 to keep 0 out of the
        // sequence.
        m_updateCount = m_updateCount == 0 ? 1 : m_updateCount;
    }
    m_isLocked = false;
}

void zvMultipleVertexBuffer::getElementVectorArray(const LockedVertices& lockedVertices, int bufferIndex,
                                                   zvFloat32* out)
{
    // Each vertex is handled as a whole zvVector4f, so the caller's array needs four floats per
    // locked vertex even for elements with fewer values, at that type's alignment. The entry
    // describes its own type and stride, so direct and scratch entries need no separate handling.
    zvMeshVertexBufferUtil::readElementVectors(lockedVertices, bufferIndex, reinterpret_cast<zvVector4f*>(out));
}

void zvMultipleVertexBuffer::setElementVectorArray(const LockedVertices& lockedVertices, int bufferIndex,
                                                   const zvFloat32* in)
{
    zvMeshVertexBufferUtil::writeElementVectors(lockedVertices, bufferIndex, reinterpret_cast<const zvVector4f*>(in));
}

void zvMultipleVertexBuffer::getElementIntArray(const LockedVertices& lockedVertices, int bufferIndex, int* out)
{
    zvMeshVertexBufferUtil::readElementInts(lockedVertices, bufferIndex, out);
}

void zvMultipleVertexBuffer::setElementIntArray(const LockedVertices& lockedVertices, int bufferIndex, const int* in)
{
    zvMeshVertexBufferUtil::writeElementInts(lockedVertices, bufferIndex, in);
}
