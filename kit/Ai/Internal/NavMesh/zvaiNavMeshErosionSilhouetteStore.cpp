/*
 * Keeps the silhouette loops that cut each face and hands them to the cutter. Every loop's points
 * are appended to one shared array, and from then on a loop is just a start and a count in it,
 * which several faces can share. A face gets a loop either directly or by the index of a loop
 * stored earlier. The selector first lists the faces that have loops, then copies out the loops of
 * one face at a time.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshErosionSilhouetteStore.h>

#include <Common/Base/System/Error/zvError.h>

typedef zvaiNavMeshErosion::Util Util;

Util::SilhouetteStore::SilhouetteStore(int numFaces) : m_facesWithLoops(numFaces, 0) {}

bool Util::SilhouetteStore::checkFace(int face) const
{
    const bool inRange = face >= 0 && face < m_facesWithLoops.getSize();
    ZV_ASSERT(0x48D17976, inRange, "m_storage.isBitInRange(index)");
    return inRange;
}

// The start is the array's size before the append: with 10 points stored, a loop of 4 becomes {10,
// 4}. Ranges hold indices rather than pointers, so they stay valid when the array grows.
Util::LoopRange Util::SilhouetteStore::appendPoints(const zvArray<zvVector4f>& loopPoints)
{
    const LoopRange range = {m_points.getSize(), loopPoints.getSize()};
    m_points.append(loopPoints.begin(), loopPoints.getSize());
    return range;
}

// The multimap entry and the face's bit are set together, so a face listed by
// getFacesWithSilhouettes has at least one loop to gather.
void Util::SilhouetteStore::insertFaceLoop(int face, const LoopRange& range)
{
    m_faceLoops.insert(zvUint32(face), range);
    m_facesWithLoops.set(face);
}

void Util::SilhouetteStore::addSilhouetteForFace(int face, const zvArray<zvVector4f>& loopPoints)
{
    // The check comes before the append, so a refused face leaves no points behind.
    if (checkFace(face))
    {
        insertFaceLoop(face, appendPoints(loopPoints));
    }
}

int Util::SilhouetteStore::addLoop(const zvArray<zvVector4f>& loopPoints)
{
    m_loops.pushBack(appendPoints(loopPoints));
    return m_loops.getSize() - 1;
}

int Util::SilhouetteStore::addLoops(const zvArray<zvArray<zvVector4f>>& loopList)
{
    // With 3 loops stored, a list of 2 gets indices 3 and 4 and the result is 3. An empty list
    // returns the index that the next loop would get.
    const int first = m_loops.getSize();
    for (const zvArray<zvVector4f>& loop : loopList)
    {
        addLoop(loop);
    }
    return first;
}

void Util::SilhouetteStore::assignLoopToFace(int face, int loopIndex)
{
    const bool loopInRange = loopIndex >= 0 && loopIndex < m_loops.getSize();
    ZV_ASSERT(0x394E9C6C, loopInRange, "i >= 0 && i < m_size");
    if (!loopInRange || !checkFace(face))
    {
        return;
    }
    const LoopRange range = m_loops[loopIndex];
    // The multimap accepts equal pairs, so a repeat has to be caught here. Ranges are compared,
    // not points: two loops stored separately with the same points both cut the face.
    if (m_faceLoops.countKeyValue(zvUint32(face), range) == 0)
    {
        insertFaceLoop(face, range);
    }
}

int Util::SilhouetteStore::getNumSilhouettesForFace(int face) const
{
    // The empty key would probe for a free slot, not for a face.
    return face < 0 ? 0 : m_faceLoops.countKey(zvUint32(face));
}

void Util::SilhouetteStore::gatherSilhouettesForFace(int face, zvArray<zvArray<zvVector4f>>& out) const
{
    if (face < 0)
    {
        return;
    }
    for (FaceLoopMap::Iterator it = m_faceLoops.findKey(zvUint32(face)); m_faceLoops.isValid(it);
         it = m_faceLoops.findNextIndex(it, zvUint32(face)))
    {
        const LoopRange range = m_faceLoops.getValue(it);
        // Growing by size constructs the new array; expanding would leave its bytes raw.
        const int n = out.getSize();
        out.setSize(n + 1);
        if (out.getSize() == n)
        {
            // Out of memory: the cut's watch has seen the refusal.
            return;
        }
        out.back().append(m_points.begin() + range.m_start, range.m_count);
    }
}

template <typename T> void Util::SilhouetteStore::appendSetBits(zvArray<T>& out) const
{
    const int numFaces = m_facesWithLoops.getSize();
    const zvBitFieldWordArray& words = m_facesWithLoops.m_storage.m_words;
    for (int w = 0; w * 32 < numFaces; ++w)
    {
        zvUint32 bits = words[w];
        const int left = numFaces - w * 32;
        // The last word may be only partly in use: for 40 faces the second word has 8 left and the
        // mask is 0xFF.
        if (left < 32)
        {
            bits &= (1u << left) - 1u;
        }
        while (bits != 0)
        {
            const int bit = __builtin_ctz(bits);
            out.pushBack(T(w * 32 + bit));
            // Clears the lowest set bit, so the loop runs once per set bit, in rising order.
            bits &= bits - 1u;
        }
    }
}

void Util::SilhouetteStore::getFacesWithSilhouettes(zvArray<zvInt32>& out) const
{
    appendSetBits(out);
}

void Util::SilhouetteStore::getFacesWithSilhouettes(zvArray<zvaiPackedKey>& out) const
{
    appendSetBits(out);
}

void Util::ErosionSelector::getUpdatedFaces(zvaiNavMeshCutter* /*cutter*/, zvArray<zvaiPackedKey>& cutFaceKeysOut,
                                            zvArray<zvaiPackedKey>& /*uncutFaceKeysOut*/,
                                            const zvBitField* /*sectionsToStep*/)
{
    m_store->getFacesWithSilhouettes(cutFaceKeysOut);
}

void Util::ErosionSelector::gatherSilhouettesForFace(const zvaiNavMeshCutter* /*cutter*/, zvaiPackedKey faceKey,
                                                     const zvaiSilhouetteGenerationParameters& /*params*/,
                                                     zvArray<zvArray<zvVector4f>>& silhouettesOut,
                                                     zvArray<zvInt32>& materialIdsOut)
{
    // The store only appends, so the results of an earlier call have to go first.
    for (int i = silhouettesOut.getSize() - 1; i >= 0; --i)
    {
        silhouettesOut[i].clearAndDeallocate();
    }
    silhouettesOut.clear();
    materialIdsOut.clear();
    ZV_ASSERT(0x583F16BC, faceKey != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    if (faceKey == ZVAI_INVALID_PACKED_KEY)
    {
        return;
    }
    const int face = int(faceKey & 0x3FFFFF);
    const int n = m_store->getNumSilhouettesForFace(face);
    if (silhouettesOut.getCapacity() < n)
    {
        silhouettesOut.reserve(n);
    }
    m_store->gatherSilhouettesForFace(face, silhouettesOut);
    // Sized by what was gathered, not by n, so that both outputs keep the same length when the
    // store stops early.
    materialIdsOut.setSize(silhouettesOut.getSize());
    for (zvInt32& material : materialIdsOut)
    {
        material = m_material;
    }
}
