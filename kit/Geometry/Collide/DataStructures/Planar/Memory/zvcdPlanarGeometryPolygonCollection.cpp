/*
 * Adds, measures, removes, packs and checks polygons kept as variable-length blocks in one array
 * of 32-bit words, where a polygon's id is the index of its first word. A polygon with n boundary
 * planes has 2n + 4 payload words; a flag marks the last of them, and findPayloadEnd searches for
 * it when a count or size is needed. A second flag ends the block, which may reach past the
 * payload. compact moves polygons, so ids taken before it must not be used afterwards.
 */
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPolygonCollection.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollection.h>

#include <emmintrin.h>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    const zvUint32 kEnd = zvUint32(END_BLOCK_FLAG);
    const zvUint32 kPayloadEnd = zvUint32(END_PAYLOAD_FLAG);
    const zvUint32 kFlags = zvUint32(BLOCK_FLAGS_MASK);
} // namespace

zvcdPlanarGeometryPolygonCollection::PolygonId
zvcdPlanarGeometryPolygonCollection::addPolygon(zvUint32 supportPlaneId, zvUint32 materialId, int numBoundaryPlanes)
{
    ZV_ASSERT(0x0E2B5D72, numBoundaryPlanes >= 0 && numBoundaryPlanes <= (MAX_BLOCK_REQUEST - 4) / 2,
              "numBoundaryPlanes >= 0");
    if (numBoundaryPlanes < 0 || numBoundaryPlanes > (MAX_BLOCK_REQUEST - 4) / 2)
    {
        return INVALID_POLYGON_ID;
    }
    // 4 boundary planes ask for 12 words, with the payload ending at offset 11. The limit above is
    // tested on the count itself, so this multiplication cannot overflow.
    int allocSize = 2 * numBoundaryPlanes + 4;
    const PolygonId id = allocBlock(allocSize);
    if (id == INVALID_POLYGON_ID)
    {
        return INVALID_POLYGON_ID;
    }
    Polygon polygon(&word(id));
    polygon.setMaterialId(materialId);
    polygon.setSupportPlaneId(supportPlaneId);
    const zvUint32 last = id + 2 * zvUint32(numBoundaryPlanes) + 3;
    // ORed in because this word can also be the block's last and then already carries the block's
    // end flag. The boundary planes' words are not filled in here.
    word(last) |= kPayloadEnd;
    // The block's flags are checked on every polygon: the words' flags are
    // gathered without a branch, and only a flag out of place walks the block
    // again to report each word that holds one.
    const zvUint32 blockLast = id + zvUint32(allocSize) - 1;
    zvUint32 inPayload = 0;
    for (zvUint32 k = id + 3; k < last; k++)
    {
        inPayload |= word(k);
    }
    zvUint32 inBlock = inPayload;
    for (zvUint32 k = last; k < blockLast; k++)
    {
        inBlock |= word(k);
    }
    // The payload's last word is left out of inPayload, since it rightly holds that flag.
    if (ZV_UNLIKELY((inPayload & kPayloadEnd) || (inBlock & kEnd) || !(word(blockLast) & kEnd)))
    {
        reportMisplacedFlags(id, last, blockLast);
    }
    return id;
}

void zvcdPlanarGeometryPolygonCollection::reportMisplacedFlags(PolygonId id, zvUint32 last, zvUint32 blockLast) const
{
    for (zvUint32 k = id + 3; k < last; k++)
    {
        ZV_ASSERT(0x0E2B5D73, !(word(k) & kPayloadEnd), "!(planes[k] & END_PAYLOAD_FLAG)");
    }
    ZV_ASSERT(0x0E2B5D74, word(blockLast) & kEnd, "planes[allocSize - 4] & END_BLOCK_FLAG");
    for (zvUint32 k = id + 3; k < blockLast; k++)
    {
        ZV_ASSERT(0x0E2B5D75, !(word(k) & kEnd), "!(planes[k] & END_BLOCK_FLAG)");
    }
}

zvcdPlanarGeometryPolygonCollection::Polygon zvcdPlanarGeometryPolygonCollection::reportUnallocated()
{
    ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
    return Polygon(ZV_NULL);
}

// Returns the offset of the payload's last word from the id, or -1 for an id that is not an
// allocated block or a block that ends without a payload end.
int zvcdPlanarGeometryPolygonCollection::findPayloadEnd(PolygonId id) const
{
    const bool valid = isAllocatedBlock(id);
    ZV_ASSERT(0x394E9C6C, valid, "i >= 0 && i < m_size");
    if (!valid)
    {
        return -1;
    }
    const zvUint32 end = zvUint32(getStorageSize()) - MIN_BLOCK_SIZE;
    // The first word holding either flag decides: the payload's end, or the
    // block's end without one. Four words at a time while all four lie before
    // the trailing sentinel (a polygon takes 4 to 20 words mostly), then the rest.
    const zvUint32* w = reinterpret_cast<const zvUint32*>(getWords());
    zvUint32 i = id;
    for (; i + 4 <= end; i += 4)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
        // movemask collects sign bits, so the shifts by 2 and 1 test bits 29 and 30; moving either
        // flag means changing its shift. For id 100 and 8 words, the first four show nothing and
        // the next four have lane 3 set: 104 + 3 - 100 = 7.
        const int payloadEnds = _mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(v, 2)));
        const int blockEnds = _mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(v, 1)));
        if (const int any = payloadEnds | blockEnds)
        {
            const int j = __builtin_ctz(unsigned(any));
            return (payloadEnds >> j) & 1 ? int(i + zvUint32(j) - id) : -1;
        }
    }
    for (; i < end; i++)
    {
        if (w[i] & kPayloadEnd)
        {
            return int(i - id);
        }
        if (w[i] & kEnd)
        {
            break;
        }
    }
    return -1;
}

int zvcdPlanarGeometryPolygonCollection::getNumBoundaryPlanes(PolygonId id) const
{
    const int offset = findPayloadEnd(id);
    // A polygon's payload ends on an odd word from 3 on.
    ZV_ASSERT(0x0E2B5D76, offset >= 3 && (offset & 1), "polygon payload end");
    // Offset 7 gives 2 planes and offset 3 gives none; a failed search also gives 0.
    return offset >= 3 ? (offset - 3) / 2 : 0;
}

void zvcdPlanarGeometryPolygonCollection::removePolygon(PolygonId id)
{
    ZV_ASSERT(0x072E86D4, id != INVALID_POLYGON_ID, "blockAddr != INVALID_BLOCK_ADDR");
    if (id == INVALID_POLYGON_ID)
    {
        return;
    }
    const int offset = findPayloadEnd(id);
    ZV_ASSERT(0x7B3F2C46, offset >= 0, "m_storage[blockAddr + payloadLen - 1] & END_PAYLOAD_FLAG");
    if (offset >= 0)
    {
        freeBlock(id, offset + 1);
    }
}

// Rebuilds the store in a fresh array, with the polygons in their old order and no gaps between
// them. m_storage is not touched while the copy is built, so a return from the loop loses nothing.
void zvcdPlanarGeometryPolygonCollection::compact()
{
    zvArray<zvInt32> fresh;
    if (fresh.reserve(4) != ZV_SUCCESS)
    {
        return;
    }
    fresh.append(m_storage.begin(), 4);
    for (PolygonId id = getFirstPolygonId(); id != INVALID_POLYGON_ID; id = getNextPolygonId(id))
    {
        const zvUint32 size = 2 * zvUint32(getNumBoundaryPlanes(id)) + 4;
        ZV_ASSERT(0x0E2B5D77, size >= zvUint32(MIN_BLOCK_SIZE), "size >= MIN_BLOCK_SIZE");
        zvInt32* dst = fresh.expandBy(int(size));
        if (!dst)
        {
            return;
        }
        const zvUint32* src = &word(id);
        for (zvUint32 i = 0; i < size; i++)
        {
            // Old flags are stripped from each word, then the last word gets both, so a block now
            // ends exactly with its payload.
            dst[i] = zvInt32(src[i] & ~kFlags);
        }
        dst[size - 1] = zvInt32(zvUint32(dst[size - 1]) | kEnd | kPayloadEnd);
    }
    const zvInt32 tail[4] = {0, 0, 4, zvInt32(kEnd)};
    fresh.append(tail, 4);
    if (fresh.getSize() < 8)
    {
        return; // out of memory: the store stays as it was
    }
    clearIndex();
    // A loaded store does not own its words: drop them rather than hand them on.
    m_storage.clearAndDeallocate();
    m_storage.swap(fresh);
    m_storage.optimizeCapacity(0);
}

// Returns null when no fault is found. A negative numPlanes skips the plane ids and checks only
// the structure.
const char* zvcdPlanarGeometryPolygonCollection::findLoadedFault(int numPlanes) const
{
    if (validate() != ZV_SUCCESS)
    {
        return "";
    }
    const zvUint32* words = reinterpret_cast<const zvUint32*>(getWords());
    for (PolygonId id = getFirstPolygonId(); id != 0; id = getNextPolygonId(id))
    {
        // validate saw END_BLOCK_FLAG on the block's last word, so the walk stays inside.
        zvUint32 end = id;
        while (!(words[end] & (END_PAYLOAD_FLAG | END_BLOCK_FLAG)))
        {
            end++;
        }
        const zvUint32 offset = end - id;
        if (!(words[end] & END_PAYLOAD_FLAG) || offset < 3 || !(offset & 1))
        {
            return "a polygon without a payload end";
        }
        // Plane ids sit at offset 3 and then at 4, 6, 8 and so on. With the payload end at offset
        // 7, the words at 3, 4 and 6 are checked.
        for (zvUint32 w = id + 3; numPlanes >= 0 && w <= end; w += (w == id + 3) ? 1 : 2)
        {
            // The orientation bit is dropped: 0x10000007 means plane 7 and needs at least 8
            // planes.
            const zvUint32 index = (words[w] & PAYLOAD_MASK) & ~zvUint32(FLIPPED_PLANE_FLAG);
            if (index == zvUint32(INVALID_PLANE_ID) || index >= zvUint32(numPlanes))
            {
                return "a polygon names a plane outside the planes collection";
            }
        }
    }
    return ZV_NULL;
}

void zvcdPlanarGeometryPolygonCollection::finishLoaded(int finishFlag)
{
    if (!finishFlag)
    {
        return;
    }
    const char* fault = findLoadedFault(-1);
    ZV_ASSERT(0x3C5B8E11, fault == ZV_NULL || *fault == 0, "the loaded polygon collection is damaged: " << fault);
    // Any non-null result empties the whole store, even one that the assert lets pass.
    if (fault != ZV_NULL)
    {
        clear();
    }
}
