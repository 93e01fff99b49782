/*
 * Stores the faces of a hull as one run of vertex ids plus a count per face, and checks whether
 * they enclose a solid. Faces are found only by adding up the counts before them, so both arrays
 * must grow together, which addFace takes care of.
 */
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesConnectivity.h>

#include <Common/Base/Container/PointerMap/zvMap.h>

zvpConvexVerticesConnectivity::~zvpConvexVerticesConnectivity() {}

void zvpConvexVerticesConnectivity::clear()
{
    m_vertexIndices.clear();
    m_numVerticesPerFace.clear();
}

void zvpConvexVerticesConnectivity::addFace(const int* indices, int numIndices)
{
    const bool countOk = numIndices < 256 && numIndices >= 3;
    ZV_ASSERT(0x32424234, countOk, "numIndices<256 && numIndices>=3");
    if (!countOk || indices == ZV_NULL)
    {
        return;
    }
    m_numVerticesPerFace.pushBack(zvUint8(numIndices));
    zvUint16* dst = m_vertexIndices.expandBy(numIndices);
    if (dst == ZV_NULL)
    {
        // Keep the two arrays consistent when the indices could not be stored.
        m_numVerticesPerFace.popBack();
        return;
    }
    for (int i = 0; i < numIndices; ++i)
    {
        // Ids wrap at 65536, so 65537 would be stored as 1.
        dst[i] = zvUint16(indices[i] & 0xFFFF);
    }
}

// Records for each edge the directions in which faces walk it. The face (0, 1, 2) gives edge 0-2
// bit 1 and edges 0-1 and 1-2 bit 2; a tetrahedron ends with six edges, all at 3. With no faces
// the answer is true.
bool zvpConvexVerticesConnectivity::isClosed() const
{
    // Undirected edge -> bit 2 when walked from the smaller id to the larger, bit 1 the other way.
    zvMap<zvUint32, zvUint32> edges;
    const int numFaces = m_numVerticesPerFace.getSize();
    const int numIndices = m_vertexIndices.getSize();
    int faceStart = 0;
    for (int f = 0; f < numFaces; ++f)
    {
        const int n = m_numVerticesPerFace[f];
        const bool inside = faceStart + n <= numIndices;
        ZV_ASSERT(0x34234, inside, "faceStart + numFaceIndices <= m_vertexIndices.getSize()");
        if (!inside)
        {
            return false;
        }
        if (n == 0)
        {
            continue;
        }
        const zvUint16* face = m_vertexIndices.begin() + faceStart;
        // Starting from the last vertex makes the closing edge the first one walked.
        zvUint32 a = face[n - 1];
        for (int i = 0; i < n; ++i)
        {
            const zvUint32 b = face[i];
            const zvUint32 lo = a < b ? a : b;
            const zvUint32 hi = a < b ? b : a;
            const zvUint32 key = ((lo << 16) | hi) + 1;
            // An edge from a vertex to itself gets bit 1 each time and can never reach 3, so a
            // face that repeats a vertex in a row is not closed.
            const zvUint32 bit = a < b ? 2u : 1u;
            const int it = edges.findKey(key);
            if (edges.isValid(it))
            {
                const zvUint32 v = edges.getValue(it);
                // The same direction twice means two neighbours wound against each other, or a
                // third face on the edge.
                if (v & bit)
                {
                    return false;
                }
                edges.setValue(it, v | bit);
            }
            else
            {
                edges.insert(key, bit);
            }
            a = b;
        }
        faceStart += n;
    }
    for (int it = edges.getIterator(); edges.isValid(it); it = edges.getNext(it))
    {
        // A value of 1 or 2 is an open border: only one face uses that edge.
        if (edges.getValue(it) != 3)
        {
            return false;
        }
    }
    return true;
}
