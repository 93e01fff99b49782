/*
 * Lays vertex elements out over five typed arrays and copies vertices between buffers.
 * setVertexCountAndFormat assigns offsets and strides and then sizes the arrays; homeStride and
 * dataPtr make the same choice of array from type and component count, so they must be changed
 * together. Data access goes through isLayoutValid, and a buffer that fails it yields null
 * pointers and takes part in no copy. Copying has a fast path for equal descriptions and a
 * per-element path that matches by usage.
 */
#include <Common/SceneData/Mesh/zvxVertexBuffer.h>

#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    typedef zvxVertexDescription D;

    /// The home array's stride for a declaration's type and count, null when it has none.
    const zvUint32* homeStride(const zvxVertexBuffer::VertexData& d, int type, int n)
    {
        switch (type)
        {
        case D::ZVX_DT_UINT8:
            return &d.m_uint8Stride;
        case D::ZVX_DT_INT16:
            return &d.m_uint16Stride;
        case D::ZVX_DT_UINT32:
            return &d.m_uint32Stride;
        case D::ZVX_DT_FLOAT:
            // Three- and four-component floats share the vector array, where both take 16 bytes.
            if (n == 3 || n == 4)
                return &d.m_vectorStride;
            return n <= 2 ? &d.m_floatStride : ZV_NULL;
        default:
            return ZV_NULL;
        }
    }

    bool holds(zvInt64 bytes, zvUint32 numVerts, zvUint32 stride)
    {
        // Widened to 64 bits so the product cannot wrap: 0x10000000 vertices of stride 16 need
        // 2^32 bytes, which would read as 0 in 32 bits.
        return bytes >= zvInt64(numVerts) * zvInt64(stride);
    }
} // namespace

void zvxVertexBuffer::VertexData::clear()
{
    m_vectorData.clear();
    m_floatData.clear();
    m_uint32Data.clear();
    m_uint16Data.clear();
    m_uint8Data.clear();
    m_numVerts = 0;
    // The strides must return to 0 as well, because setVertexCountAndFormat adds element sizes
    // onto them.
    m_vectorStride = m_floatStride = m_uint32Stride = m_uint16Stride = m_uint8Stride = 0;
}

void zvxVertexBuffer::VertexData::setVertexCount(int n)
{
    m_numVerts = zvUint32(n);
    // Strides are in bytes while this array counts 4-byte words: 10 vertices of stride 32 give 80
    // words.
    m_vectorData.setSize(int(m_numVerts * m_vectorStride / 4));
    m_floatData.setSize(int(m_numVerts * m_floatStride / 4));
    m_uint32Data.setSize(int(m_numVerts * m_uint32Stride / 4));
    m_uint16Data.setSize(int(m_numVerts * m_uint16Stride / 2));
    m_uint8Data.setSize(int(m_numVerts * m_uint8Stride));
}

void zvxVertexBuffer::VertexData::addVertices(int n)
{
    // The strides stay as they are, so vertex i keeps its byte position and the new vertices
    // follow at the end.
    setVertexCount(int(m_numVerts) + n);
}

bool zvxVertexBuffer::isLayoutValid() const
{
    const VertexData& d = m_data;
    // The count has to fit an int, as getVertexCount returns one. Arrays may be longer than needed
    // but not shorter.
    if (d.m_numVerts > 0x7FFFFFFFu || !holds(zvInt64(d.m_vectorData.getSize()) * 4, d.m_numVerts, d.m_vectorStride) ||
        !holds(zvInt64(d.m_floatData.getSize()) * 4, d.m_numVerts, d.m_floatStride) ||
        !holds(zvInt64(d.m_uint32Data.getSize()) * 4, d.m_numVerts, d.m_uint32Stride) ||
        !holds(zvInt64(d.m_uint16Data.getSize()) * 2, d.m_numVerts, d.m_uint16Stride) ||
        !holds(zvInt64(d.m_uint8Data.getSize()), d.m_numVerts, d.m_uint8Stride))
    {
        return false;
    }
    for (int i = 0; i < m_desc.m_decls.getSize(); ++i)
    {
        const ElementDecl& e = m_desc.m_decls[i];
        const zvUint32* stride = homeStride(d, e.m_type, e.m_numElements);
        // An element with no home array has no data to misplace, so it does not make the buffer
        // invalid.
        if (stride == ZV_NULL)
            continue;
        const int size = zvxVertexDescription::getElementSize(e.m_type, e.m_numElements);
        // With a stride of 32, a float3 at offset 16 ends at 32 and passes; at offset 20 it would
        // end at 36 and fail. The sum is 64-bit, so a huge offset cannot wrap past the test.
        if (e.m_byteStride != *stride || zvInt64(e.m_byteOffset) + size > zvInt64(*stride))
        {
            return false;
        }
    }
    return true;
}

const void* zvxVertexBuffer::dataPtr(const ElementDecl& decl, bool report) const
{
    const VertexData& d = m_data;
    const void* base;
    switch (decl.m_type)
    {
    case D::ZVX_DT_UINT8:
        base = d.m_uint8Data.begin();
        break;
    case D::ZVX_DT_INT16:
        base = d.m_uint16Data.begin();
        break;
    case D::ZVX_DT_UINT32:
        base = d.m_uint32Data.begin();
        break;
    case D::ZVX_DT_FLOAT:
        if (decl.m_numElements == 3 || decl.m_numElements == 4)
        {
            base = d.m_vectorData.begin();
        }
        else if (decl.m_numElements <= 2)
        {
            base = d.m_floatData.begin();
        }
        else
        {
            if (report)
                ZV_WARN(0x00234FCF, "zvxVertexBuffer::getVertexDataPtr : Invalid numElements for ElementDecl");
            return ZV_NULL;
        }
        break;
    default:
        if (report)
            ZV_WARN(0x00234FCE, "zvxVertexBuffer::getVertexDataPtr : Invalid ElementDecl");
        return ZV_NULL;
    }
    // The whole layout is checked on each call, so fetch the pointer once per element and step by
    // the stride rather than asking again for each vertex.
    if (base == ZV_NULL || !isLayoutValid())
    {
        return ZV_NULL;
    }
    return static_cast<const zvUint8*>(base) + decl.m_byteOffset;
}

const void* zvxVertexBuffer::getVertexDataPtr(const ElementDecl& decl) const
{
    return dataPtr(decl, true);
}

void* zvxVertexBuffer::getVertexDataPtr(const ElementDecl& decl)
{
    return const_cast<void*>(dataPtr(decl, true));
}

void zvxVertexBuffer::setVertexCountAndFormat(int n, const zvxVertexDescription& format)
{
    // A matching count and format keep the stored vertex data; otherwise the layout is rebuilt
    // from nothing.
    if (zvUint32(n) == m_data.m_numVerts && format == m_desc)
    {
        return;
    }
    // The format may be our own description: take its declarations before ours go.
    const int numDecls = format.m_decls.getSize();
    zvArray<ElementDecl> decls;
    decls.reserveExactly(numDecls);
    for (int i = 0; i < numDecls; ++i)
    {
        decls.pushBack(ElementDecl());
        ElementDecl& e = decls.back();
        e.m_type = format.m_decls[i].m_type;
        e.m_usage = format.m_decls[i].m_usage;
        e.m_numElements = format.m_decls[i].m_numElements;
        e.m_channelID = format.m_decls[i].m_channelID.cString();
    }
    m_desc.m_decls.clear();
    m_data.clear();

    VertexData& d = m_data;
    // First pass: each element is placed at the stride reached so far in its home array. For
    // float3, float3, float2 the offsets are 0, 16 and 0, leaving a vector stride of 32 and a
    // float stride of 8.
    for (int i = 0; i < numDecls; ++i)
    {
        ElementDecl& e = decls[i];
        zvUint32* stride = const_cast<zvUint32*>(homeStride(d, e.m_type, e.m_numElements));
        e.m_byteOffset = 0;
        if (stride != ZV_NULL)
        {
            e.m_byteOffset = *stride;
            *stride += zvUint32(zvxVertexDescription::getElementSize(e.m_type, e.m_numElements));
        }
    }
    // A second pass, because a stride is final only once every declaration has been counted: in
    // the example the first float3 would have recorded 16 instead of 32.
    for (int i = 0; i < numDecls; ++i)
    {
        ElementDecl& e = decls[i];
        const zvUint32* stride = homeStride(d, e.m_type, e.m_numElements);
        e.m_byteStride = stride != ZV_NULL ? *stride : 0;
    }
    m_desc.m_decls.swap(decls);
    // Comes last, since the array sizes depend on the finished strides.
    d.setVertexCount(n);
}

void zvxVertexBuffer::copyVertex(const zvxVertexBuffer& other, int from, int to)
{
    // The unsigned casts turn a negative index into a huge one, so one comparison rejects both
    // ends.
    if (zvUint32(to) >= m_data.m_numVerts || zvUint32(from) >= other.m_data.m_numVerts)
    {
        ZV_WARN(0x0EFE34CE, "zvxVertexBuffer::copyVertex: 'to' or 'from' index of of range");
        return;
    }
    if (!isLayoutValid() || !other.isLayoutValid())
    {
        return;
    }
    // Equal descriptions put each element in the same place, so one vertex's slice of each array
    // is copied whole.
    if (m_desc == other.m_desc)
    {
        const VertexData& s = other.m_data;
        VertexData& d = m_data;
        auto copy = [&](void* dst, const void* src, zvUint32 stride)
        {
            if (stride != 0)
                std::memcpy(static_cast<zvUint8*>(dst) + zvInt64(to) * stride,
                            static_cast<const zvUint8*>(src) + zvInt64(from) * stride, stride);
        };
        copy(d.m_uint8Data.begin(), s.m_uint8Data.begin(), d.m_uint8Stride);
        copy(d.m_uint16Data.begin(), s.m_uint16Data.begin(), d.m_uint16Stride);
        copy(d.m_uint32Data.begin(), s.m_uint32Data.begin(), d.m_uint32Stride);
        copy(d.m_floatData.begin(), s.m_floatData.begin(), d.m_floatStride);
        copy(d.m_vectorData.begin(), s.m_vectorData.begin(), d.m_vectorStride);
        return;
    }
    // One counter for each usage value up to 256; larger values share slot 0. It tells which
    // occurrence to look for, so the second texture coordinate here takes the second one of the
    // other buffer.
    int counters[257] = {};
    for (int i = 0; i < m_desc.m_decls.getSize(); ++i)
    {
        const ElementDecl& q = m_desc.m_decls[i];
        const int usage = q.m_usage <= 256 ? q.m_usage : 0;
        const ElementDecl* r =
            other.m_desc.findElementDecl(zvxVertexDescription::DataUsage(q.m_usage), counters[usage]);
        if (r == ZV_NULL)
            continue;
        // A mismatch does not advance the counter, so the next element here with that usage is
        // tried against the same source element.
        if (r->m_type != q.m_type)
        {
            ZV_WARN(0x0EFE34CE, "copyVertex does not support differemt base types.");
            continue;
        }
        counters[usage]++;
        // The smaller of the two element sizes: a source with more components must not run past our slot.
        const int size = zvMin2(zvxVertexDescription::getElementSize(q.m_type, r->m_numElements),
                                zvxVertexDescription::getElementSize(q.m_type, q.m_numElements));
        // The size is 0 for an element without a usable type or component count, and the copy
        // below is then skipped.
        ZV_ASSERT(0x3A6E6CAE, size > 0, "size > 0");
        const zvUint8* src = static_cast<const zvUint8*>(other.dataPtr(*r, true));
        zvUint8* dst = static_cast<zvUint8*>(const_cast<void*>(dataPtr(q, true)));
        if (size > 0 && src != ZV_NULL && dst != ZV_NULL)
        {
            // Each side steps by its own stride, since the two arrays may hold different sets of
            // elements.
            std::memcpy(dst + zvInt64(q.m_byteStride) * to, src + zvInt64(r->m_byteStride) * from, size_t(size));
        }
    }
}

void zvxVertexBuffer::copyFrom(const zvxVertexBuffer& other, bool resize)
{
    // Taken before the resize, which may rebuild this buffer's offsets and strides.
    const bool same = m_desc == other.m_desc;
    if (resize)
    {
        // Only the count comes from the other buffer; the format stays this one's.
        setVertexCountAndFormat(other.getVertexCount(), m_desc);
    }
    if (same)
    {
        if (!isLayoutValid() || !other.isLayoutValid())
            return;
        // Without a resize the shorter buffer sets the limit: 6 vertices copied into 10 leave the
        // last 4 as they were.
        const zvInt64 n = zvMin2(m_data.m_numVerts, other.m_data.m_numVerts);
        const VertexData& s = other.m_data;
        VertexData& d = m_data;
        auto copy = [&](void* dst, const void* src, zvUint32 stride)
        {
            if (stride != 0 && n > 0)
                std::memcpy(dst, src, size_t(n * stride));
        };
        copy(d.m_uint8Data.begin(), s.m_uint8Data.begin(), d.m_uint8Stride);
        copy(d.m_uint16Data.begin(), s.m_uint16Data.begin(), d.m_uint16Stride);
        copy(d.m_uint32Data.begin(), s.m_uint32Data.begin(), d.m_uint32Stride);
        copy(d.m_floatData.begin(), s.m_floatData.begin(), d.m_floatStride);
        copy(d.m_vectorData.begin(), s.m_vectorData.begin(), d.m_vectorStride);
        return;
    }
    // The formats differ, so vertices go one by one; an index past this buffer's count is refused
    // by copyVertex with a warning.
    for (int i = 0; i < other.getVertexCount(); ++i)
    {
        copyVertex(other, i, i);
    }
}

void zvxVertexBuffer::addVertices(int n)
{
    ZV_ASSERT(0x01A3E32E, n >= 0, "n >= 0");
    if (n > 0)
    {
        m_data.addVertices(n);
    }
}
