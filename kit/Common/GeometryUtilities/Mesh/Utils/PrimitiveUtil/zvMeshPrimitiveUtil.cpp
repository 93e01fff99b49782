#include <Common/GeometryUtilities/Mesh/Utils/PrimitiveUtil/zvMeshPrimitiveUtil.h>

#include <Common/Base/System/Error/zvError.h>

namespace
{
    typedef zvMeshSection S;

    constexpr int INDEX_OVERFLOW_WARNING = 0x72922222;

    /// Shown once per process: the warning disables itself.
    void warnIndexOverflowOnce()
    {
        zvError* handler = zvError::getInstancePtr();
        if (handler != ZV_NULL && !handler->isEnabled(INDEX_OVERFLOW_WARNING))
        {
            return;
        }
        ZV_WARN(INDEX_OVERFLOW_WARNING, "mesh section index range overflow!");
        if (handler != ZV_NULL)
        {
            handler->setEnabled(INDEX_OVERFLOW_WARNING, false);
        }
    }

    template <typename Map>
    void copyPrimitivesImpl(const void* srcIndices, int srcPrimitiveType, int srcIndexType, int numPrimitives,
                            void* dstIndices, int dstPrimitiveType, int dstIndexType, Map map)
    {
        zvMeshPrimitiveUtil::PrimitiveProvider reader(const_cast<void*>(srcIndices), srcPrimitiveType, srcIndexType);
        zvMeshPrimitiveUtil::PrimitiveProvider writer(dstIndices, dstPrimitiveType, dstIndexType);
        for (int i = 0; i < numPrimitives; ++i)
        {
            reader.readPrimitive();
            int a, b, c;
            if (!map(reader.m_a, reader.m_b, reader.m_c, a, b, c))
            {
                continue;
            }
            writer.writePrimitive(a, b, c);
        }
    }

    /// The section's indices as a triangle list, appended; Narrow keeps the low bits of what Out cannot hold.
    template <typename Out> void appendSection(const zvMeshSection& section, zvArray<Out>& out)
    {
        const int type = section.m_primitiveType;
        const int indexType = section.m_indexType;
        if (indexType > S::INDEX_TYPE_UINT32)
        {
            ZV_ASSERT(0x00034234, false, "Unknown index type");
            return;
        }
        const bool isStrip = type == S::PRIMITIVE_TYPE_TRIANGLE_STRIP;
        if (type != S::PRIMITIVE_TYPE_TRIANGLE_LIST && !isStrip)
        {
            if (indexType == S::INDEX_TYPE_NONE)
            {
                ZV_ASSERT(0x00243432, false, "Unhandled type");
            }
            else
            {
                ZV_ASSERT(0x03421423, false, "Unhandled index type");
            }
            return;
        }
        if (indexType != S::INDEX_TYPE_NONE && section.m_indices == ZV_NULL)
        {
            return;
        }
        const int n = section.m_numIndices > 0 ? int(section.m_numIndices) : 0;
        const zvInt64 numOut64 = isStrip ? (n >= 3 ? 3 * (zvInt64(n) - 2) : 0) : n;
        if (numOut64 == 0 || numOut64 > zvInt64(out.CAPACITY_MASK) - out.getSize())
        {
            return;
        }
        const int numOut = int(numOut64);
        const zvUint16* i16 = static_cast<const zvUint16*>(section.m_indices);
        const zvUint32* i32 = static_cast<const zvUint32*>(section.m_indices);
        const zvUint32 start = zvUint32(section.m_vertexStartIndex);
        auto at = [&](int p) -> zvUint32
        {
            return indexType == S::INDEX_TYPE_NONE     ? start + zvUint32(p)
                   : indexType == S::INDEX_TYPE_UINT16 ? zvUint32(i16[p])
                                                       : i32[p];
        };
        const int first = out.getSize();
        if (out.expandBy(numOut) == ZV_NULL)
        {
            return;
        }
        Out* dst = out.begin() + first;
        bool overflow = false;
        auto put = [&](int j, zvUint32 v)
        {
            if constexpr (sizeof(Out) == 2)
            {
                overflow |= v > 0xFFFFu;
            }
            dst[j] = Out(v);
        };
        if (!isStrip)
        {
            for (int j = 0; j < n; ++j)
            {
                put(j, at(j));
            }
        }
        else
        {
            for (int k = 2, j = 0; k < n; ++k, j += 3)
            {
                const bool odd = (k & 1) != 0;
                put(j, at(k - 2));
                put(j + 1, at(odd ? k : k - 1));
                put(j + 2, at(odd ? k - 1 : k));
            }
        }
        if (overflow)
        {
            warnIndexOverflowOnce();
        }
    }
} // namespace

int zvMeshPrimitiveUtil::PrimitiveProvider::readIndex()
{
    const int pos = m_pos++;
    if (m_ptr == ZV_NULL)
    {
        return pos;
    }
    if (m_indexType == S::INDEX_TYPE_UINT16)
    {
        return static_cast<const zvUint16*>(m_ptr)[pos];
    }
    return int(static_cast<const zvUint32*>(m_ptr)[pos]);
}

void zvMeshPrimitiveUtil::PrimitiveProvider::writeIndex(int index)
{
    const int pos = m_pos++;
    if (m_ptr == ZV_NULL)
    {
        return;
    }
    if (m_indexType == S::INDEX_TYPE_UINT16)
    {
        static_cast<zvUint16*>(m_ptr)[pos] = zvUint16(index);
    }
    else
    {
        static_cast<zvUint32*>(m_ptr)[pos] = zvUint32(index);
    }
}

void zvMeshPrimitiveUtil::PrimitiveProvider::readPrimitive()
{
    switch (m_primitiveType)
    {
    case S::PRIMITIVE_TYPE_POINT_LIST:
        m_a = m_b = m_c = readIndex();
        break;
    case S::PRIMITIVE_TYPE_LINE_LIST:
        m_a = readIndex();
        m_b = m_c = readIndex();
        break;
    case S::PRIMITIVE_TYPE_TRIANGLE_LIST:
        m_a = readIndex();
        m_b = readIndex();
        m_c = readIndex();
        break;
    case S::PRIMITIVE_TYPE_TRIANGLE_STRIP:
        if (m_numPrimitives == 0)
        {
            m_a = readIndex();
            m_b = readIndex();
            m_c = readIndex();
        }
        else if ((m_numPrimitives & 1) != 0)
        {
            // Previous (even) triangle was (s_k-1, s_k, s_k+1); this one is (s_k, s_k+2, s_k+1).
            const int next = readIndex();
            m_a = m_b;
            m_b = next;
        }
        else
        {
            // Previous (odd) triangle was (s_k-1, s_k+1, s_k); this one is (s_k, s_k+1, s_k+2).
            const int next = readIndex();
            m_a = m_c;
            m_c = next;
        }
        break;
    default:
        ZV_ASSERT(0x7E4161A5, false, "false");
        return;
    }
    ++m_numPrimitives;
}

void zvMeshPrimitiveUtil::PrimitiveProvider::writePrimitive(int a, int b, int c)
{
    switch (m_primitiveType)
    {
    case S::PRIMITIVE_TYPE_POINT_LIST:
        writeIndex(a);
        break;
    case S::PRIMITIVE_TYPE_LINE_LIST:
        writeIndex(a);
        writeIndex(b);
        break;
    case S::PRIMITIVE_TYPE_TRIANGLE_LIST:
        writeIndex(a);
        writeIndex(b);
        writeIndex(c);
        break;
    case S::PRIMITIVE_TYPE_TRIANGLE_STRIP:
        if (m_numPrimitives == 0)
        {
            writeIndex(a);
            writeIndex(b);
            writeIndex(c);
        }
        else
        {
            auto inPrevious = [this](int i) { return i == m_a || i == m_b || i == m_c; };
            writeIndex(!inPrevious(a) ? a : !inPrevious(b) ? b : c);
        }
        break;
    default:
        ZV_ASSERT(0x7E4161A5, false, "false");
        return;
    }
    m_a = a;
    m_b = b;
    m_c = c;
    ++m_numPrimitives;
}

int zvMeshPrimitiveUtil::getNumVerticesPerPrimitive(int primitiveType)
{
    switch (primitiveType)
    {
    case S::PRIMITIVE_TYPE_UNKNOWN:
        return 0;
    case S::PRIMITIVE_TYPE_POINT_LIST:
        return 1;
    case S::PRIMITIVE_TYPE_LINE_LIST:
        return 2;
    case S::PRIMITIVE_TYPE_TRIANGLE_LIST:
    case S::PRIMITIVE_TYPE_TRIANGLE_STRIP:
        return 3;
    default:
        ZV_ASSERT(0xDD827296, false, "Unknown type");
        return 0;
    }
}

int zvMeshPrimitiveUtil::calculateNumIndices(int primitiveType, int numPrimitives)
{
    switch (primitiveType)
    {
    case S::PRIMITIVE_TYPE_POINT_LIST:
        return numPrimitives;
    case S::PRIMITIVE_TYPE_LINE_LIST:
        return 2 * numPrimitives;
    case S::PRIMITIVE_TYPE_TRIANGLE_LIST:
        return 3 * numPrimitives;
    case S::PRIMITIVE_TYPE_TRIANGLE_STRIP:
        return numPrimitives + 2;
    default:
        ZV_ASSERT(0x31432423, false, "Unknown primitive type");
        return 0;
    }
}

int zvMeshPrimitiveUtil::calculateNumPrimitives(int primitiveType, int numIndices)
{
    switch (primitiveType)
    {
    case S::PRIMITIVE_TYPE_POINT_LIST:
        return numIndices;
    case S::PRIMITIVE_TYPE_LINE_LIST:
        return numIndices / 2;
    case S::PRIMITIVE_TYPE_TRIANGLE_LIST:
        return numIndices / 3;
    case S::PRIMITIVE_TYPE_TRIANGLE_STRIP:
        return numIndices - 2;
    default:
        ZV_ASSERT(0x31432423, false, "Unknown primitive type");
        return 0;
    }
}

void zvMeshPrimitiveUtil::copyPrimitives(const void* srcIndices, int srcPrimitiveType, int srcIndexType,
                                         int numPrimitives, void* dstIndices, int dstPrimitiveType, int dstIndexType,
                                         int indexOffset)
{
    copyPrimitivesImpl(srcIndices, srcPrimitiveType, srcIndexType, numPrimitives, dstIndices, dstPrimitiveType,
                       dstIndexType,
                       [indexOffset](int a, int b, int c, int& oa, int& ob, int& oc)
                       {
                           oa = a + indexOffset;
                           ob = b + indexOffset;
                           oc = c + indexOffset;
                           return true;
                       });
}

void zvMeshPrimitiveUtil::copyRemappedPrimitives(const void* srcIndices, int srcPrimitiveType, int srcIndexType,
                                                 int numPrimitives, void* dstIndices, int dstPrimitiveType,
                                                 int dstIndexType, const int* remap)
{
    copyPrimitivesImpl(
        srcIndices, srcPrimitiveType, srcIndexType, numPrimitives, dstIndices, dstPrimitiveType, dstIndexType,
        [remap](int a, int b, int c, int& oa, int& ob, int& oc)
        {
            // A primitive that was not read (unknown type) keeps -1 and is not mapped.
            if (a < 0 || b < 0 || c < 0)
            {
                return false;
            }
            oa = remap[a];
            ob = remap[b];
            oc = remap[c];
            ZV_ASSERT(0x70FD2364, (oa >= 0) && (ob >= 0) && (oc >= 0), "(vidxA >= 0) && (vidxB >= 0) && (vidxC >= 0)");
            return true;
        });
}

void zvMeshPrimitiveUtil::appendIndices16(const zvMeshSection& section, zvArray<zvUint16>& indicesOut)
{
    appendSection(section, indicesOut);
}

void zvMeshPrimitiveUtil::appendIndices32(const zvMeshSection& section, zvArray<zvUint32>& indicesOut)
{
    appendSection(section, indicesOut);
}

void zvMeshPrimitiveUtil::appendSectionIndices16(zvMeshShape* shape, int sectionIndex, zvArray<zvUint16>& indicesOut)
{
    zvMeshSection section;
    shape->lockSection(sectionIndex, zvMeshShape::ACCESS_INDICES, section);
    appendIndices16(section, indicesOut);
    shape->unlockSection(section);
}

void zvMergeMeshPrimitvesCalculator::addSection(int numIndices, int primitiveType, int indexType)
{
    m_total += numIndices;
    m_indexType = zvMax2(int(m_indexType), indexType);
    const bool isTriangles =
        m_primitiveType == S::PRIMITIVE_TYPE_TRIANGLE_LIST || m_primitiveType == S::PRIMITIVE_TYPE_TRIANGLE_STRIP;
    switch (primitiveType)
    {
    case S::PRIMITIVE_TYPE_POINT_LIST:
        if (isTriangles)
            m_primitiveType = S::PRIMITIVE_TYPE_TRIANGLE_LIST;
        else if (m_primitiveType != S::PRIMITIVE_TYPE_LINE_LIST)
            m_primitiveType = S::PRIMITIVE_TYPE_POINT_LIST;
        break;
    case S::PRIMITIVE_TYPE_LINE_LIST:
        m_primitiveType = isTriangles ? S::PRIMITIVE_TYPE_TRIANGLE_LIST : S::PRIMITIVE_TYPE_LINE_LIST;
        break;
    case S::PRIMITIVE_TYPE_TRIANGLE_STRIP:
        if (m_primitiveType != S::PRIMITIVE_TYPE_UNKNOWN && m_primitiveType != S::PRIMITIVE_TYPE_TRIANGLE_STRIP)
            m_primitiveType = S::PRIMITIVE_TYPE_TRIANGLE_LIST;
        else
            m_primitiveType = S::PRIMITIVE_TYPE_TRIANGLE_STRIP;
        break;
    default:
        m_primitiveType = S::PRIMITIVE_TYPE_TRIANGLE_LIST;
        break;
    }
}
