/*
 * Sizes, allocates and fills one block that holds the pieces of a cut face first and the vertices
 * behind them. allocateData has to succeed before the writer's addPiece can append pieces, and
 * addPiece stops at the vertex offset.
 */
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <cstring>

int zvaiFaceCutResults::calcDataSize(int numFaces, int numEdges, int numVertices)
{
    // A negative vertex count reserves one vertex per edge. The count is rounded up to a multiple
    // of four, so 5 vertices take 8 places, or 128 bytes.
    const int v = ((numVertices < 0 ? numEdges : numVertices) + 3) & ~3;
    return 16 * v + getVertexOffset(numFaces, numEdges);
}

bool zvaiFaceCutResults::allocateData(int numFaces, int numEdges, int numVertices)
{
    releaseData();
    // The counts are kept in 16 bits: a larger record could not address its own vertices.
    if (numFaces > 0x7FFF || numEdges > 0x7FFF || numVertices > 0x7FFF || numFaces < 0 || numEdges < 0)
    {
        return false;
    }
    m_numFaces = zvInt16(numFaces);
    m_numEdges = zvInt16(numEdges);
    m_numVertices = zvInt16(numVertices < 0 ? 0 : numVertices);
    const int size = calcDataSize(numFaces, numEdges, numVertices);
    if (size <= 15)
    {
        return true;
    }
    m_data = static_cast<zvUint8*>(zvMemoryRouter::getInstance().heap().allocateBlock(size));
    if (m_data == ZV_NULL)
    {
        return false;
    }
    // Set only once the block exists, because releaseData passes this size back to the heap.
    m_dataSize = size;
    return true;
}

void zvaiFaceCutResults::releaseData()
{
    if (m_data)
    {
        zvMemoryRouter::getInstance().heap().freeBlock(m_data, m_dataSize);
    }
    m_data = ZV_NULL;
    m_dataSize = 0;
}

bool zvaiFaceCutResultsWriter::addPiece(int n, zvInt32 faceData, const zvInt32* vertexIndices,
                                        const zvInt32* connections, const zvUint8* connectBytes)
{
    const int limit = zvaiFaceCutResults::getVertexOffset(m_results.m_numFaces, m_results.m_numEdges);
    // A refused piece leaves both the data and m_offset untouched.
    if (n < 0 || n > limit || m_results.m_data == ZV_NULL || m_offset + zvaiFaceCutResults::getPieceSize(n) > limit)
    {
        return false;
    }
    const int size = zvaiFaceCutResults::getPieceSize(n);
    zvUint8* p = m_results.m_data + m_offset;
    const zvInt32 header[2] = {n, faceData};
    std::memcpy(p, header, sizeof(header));
    std::memcpy(p + 8, vertexIndices, 4 * size_t(n));
    std::memcpy(p + 8 + 4 * n, connections, 4 * size_t(n));
    // The fill also covers the connect bytes, so it must come before their copy; afterwards only
    // the padding keeps 0xFF. With n = 3 those bytes start at 32.
    std::memset(p + 8 + 8 * n, 0xFF, size_t(size - 8 - 8 * n));
    std::memcpy(p + 8 + 8 * n, connectBytes, size_t(n));
    m_offset += size;
    return true;
}
