/*
 * Turns a buffer's flat index array into triangles for lists and strips; other types yield none.
 */
#include <Common/SceneData/Mesh/zvxIndexBuffer.h>

int zvxIndexBuffer::getNumTriangles() const
{
    const int n = getNumIndices();
    switch (m_indexType)
    {
    case INDEX_TYPE_TRI_LIST:
        return n / 3;
    case INDEX_TYPE_TRI_STRIP:
        return n > 2 ? n - 2 : 0;
    default:
        return 0;
    }
}

bool zvxIndexBuffer::getTriangleIndices(int t, zvUint32& a, zvUint32& b, zvUint32& c) const
{
    const zvInt64 n = getNumIndices();
    zvInt64 first = -1;
    zvInt64 step = 1;
    if (m_indexType == INDEX_TYPE_TRI_LIST)
    {
        // Widened first because t * 3 can exceed an int, as with t = 800000000.
        first = zvInt64(t) * 3;
    }
    else if (m_indexType == INDEX_TYPE_TRI_STRIP)
    {
        first = t;
    }
    // Catches unsupported types and negative t through first, and incomplete triangles through the
    // end. A list of 7 indices has triangle 1 at 3 to 5, but triangle 2 would need index 8.
    if (first < 0 || first + 2 * step >= n)
    {
        a = b = c = zvUint32(-1);
        return false;
    }
    a = getIndex(int(first));
    b = getIndex(int(first + 1));
    c = getIndex(int(first + 2));
    return true;
}
