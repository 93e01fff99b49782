#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

zvaiNavMeshCutter::zvaiNavMeshCutter(const zvaiStreamingCollection* collection) : m_collection(collection)
{
    m_up.set(0.0f, 0.0f, 1.0f, 0.0f);
}

zvaiNavMeshCutter::~zvaiNavMeshCutter()
{
    m_pieces.clearAndDeallocate();
    m_meshInfos.clearAndDeallocate();
}

void zvaiNavMeshCutter::recordCutPiece(zvaiPackedKey originalKey, zvaiPackedKey pieceKey)
{
    const int section = int(zvaiGetRuntimeIdFromPacked(originalKey));
    const zvaiNavMeshInstance* instance = m_collection && section < m_collection->getNumInstanceInfos()
                                              ? m_collection->m_instances[section].m_instancePtr
                                              : ZV_NULL;
    const int original = int(zvaiGetIndexFromPacked(originalKey));
    const int piece = int(zvaiGetIndexFromPacked(pieceKey));
    if (instance == ZV_NULL || section != int(zvaiGetRuntimeIdFromPacked(pieceKey)) ||
        original >= instance->getNumOriginalFaces() || piece < instance->getNumOriginalFaces())
    {
        return;
    }
    Piece entry = {originalKey, pieceKey};
    m_pieces.pushBack(entry);
    if (m_meshInfos.getSize() <= section)
    {
        m_meshInfos.setSize(section + 1);
    }
    zvArray<zvInt32>& magic = m_meshInfos[section].m_magic;
    const int oldSize = magic.getSize();
    const int size = zvMax2(instance->getNumFaces(), piece + 1);
    if (oldSize < size)
    {
        magic.setSize(size);
        for (int i = oldSize; i < size; ++i)
        {
            magic[i] = -1;
        }
    }
    magic[piece] = original;
    if (magic[original] == -1 || (magic[original] >= 0 && piece < magic[original]))
    {
        magic[original] = piece;
    }
}

const zvaiNavMeshInstance* zvaiNavMeshCutter::originalFaceInstance(zvaiPackedKey faceKey) const
{
    ZV_ASSERT(0x1E5B2A01, faceKey != ZVAI_INVALID_PACKED_KEY, "instance");
    const int section = int(faceKey >> ZVAI_NUM_BITS_FOR_INDEX);
    const zvaiNavMeshInstance* instance = m_collection && section < m_collection->getNumInstanceInfos()
                                              ? m_collection->m_instances[section].m_instancePtr
                                              : ZV_NULL;
    ZV_ASSERT(0x1E5B2A01, instance, "instance");
    if (instance == ZV_NULL)
    {
        return ZV_NULL;
    }
    const int f = int(faceKey & (ZVAI_MAX_NUM_FACES - 1));
    ZV_ASSERT(0x1E5B2A02, f < instance->getNumOriginalFaces(), "Must query an original face");
    return f < instance->getNumOriginalFaces() ? instance : ZV_NULL;
}

void zvaiNavMeshCutter::getCutPieces(zvaiPackedKey faceKey, zvArray<zvaiPackedKey>& piecesOut) const
{
    for (int i = 0; i < m_pieces.getSize(); ++i)
    {
        if (m_pieces[i].m_original == faceKey)
        {
            piecesOut.pushBack(m_pieces[i].m_piece);
        }
    }
}

zvaiPackedKey zvaiNavMeshCutter::getClosestPointOnOriginalFace(const zvVector4f& point, zvaiPackedKey faceKey,
                                                               zvVector4f& pointOut) const
{
    const zvaiNavMeshInstance* instance = originalFaceInstance(faceKey);
    if (instance == ZV_NULL)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    const int f = int(faceKey & (ZVAI_MAX_NUM_FACES - 1));
    if ((instance->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) == 0)
    {
        zvaiNavMeshUtils::getClosestPointOnFaceLocal(*instance, point, f, pointOut);
        return faceKey;
    }
    zvaiPackedKey best = ZVAI_INVALID_PACKED_KEY;
    zvReal bestDistance = 0.0f;
    for (int i = 0; i < m_pieces.getSize(); ++i)
    {
        if (m_pieces[i].m_original != faceKey)
        {
            continue;
        }
        zvVector4f candidate;
        zvaiNavMeshUtils::getClosestPointOnFaceLocal(*instance, point,
                                                     int(m_pieces[i].m_piece & (ZVAI_MAX_NUM_FACES - 1)), candidate);
        const zvReal d = candidate.distanceToSquared(point).getReal();
        if (best == ZVAI_INVALID_PACKED_KEY || d < bestDistance)
        {
            best = m_pieces[i].m_piece;
            bestDistance = d;
            pointOut = candidate;
        }
    }
    return best;
}

zvaiPackedKey zvaiNavMeshCutter::getClosestBoundaryEdgeOnOriginalFace(const zvVector4f& point, zvaiPackedKey faceKey,
                                                                      const zvVector4f& up, zvVector4f& pointOut) const
{
    const zvaiNavMeshInstance* instance = originalFaceInstance(faceKey);
    if (instance == ZV_NULL)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    const int section = int(faceKey >> ZVAI_NUM_BITS_FOR_INDEX);
    const int f = int(faceKey & (ZVAI_MAX_NUM_FACES - 1));
    if ((instance->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) == 0)
    {
        const int e = zvaiNavMeshUtils::getClosestBoundaryEdgeOnFaceLocal(*instance, f, point, up, pointOut);
        return e < 0 ? ZVAI_INVALID_PACKED_KEY : zvaiGetPackedKey(section, e);
    }
    zvaiPackedKey best = ZVAI_INVALID_PACKED_KEY;
    for (int i = 0; i < m_pieces.getSize(); ++i)
    {
        if (m_pieces[i].m_original != faceKey)
        {
            continue;
        }
        zvVector4f candidate;
        const int e = zvaiNavMeshUtils::getClosestBoundaryEdgeOnFaceLocal(
            *instance, int(m_pieces[i].m_piece & (ZVAI_MAX_NUM_FACES - 1)), point, up, candidate);
        if (e >= 0 && (best == ZVAI_INVALID_PACKED_KEY || candidate.getComponent<3>() < pointOut.getComponent<3>()))
        {
            best = zvaiGetPackedKey(section, e);
            pointOut = candidate;
        }
    }
    return best;
}
