/*
 * Keeps cells as variable-length word blocks and recovers a cell's length from flag bits instead
 * of a stored count. Allocation flags the last polygon word, and counting and freeing both scan
 * forward to that flag through the same search. Views point straight into the word store, so they
 * have to be fetched again after an allocation, which may move it.
 */
#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsCollection.h>

#include <Common/Base/Types/zvHandle.h>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    const zvUint32 kEnd = zvUint32(END_BLOCK_FLAG);
    const zvUint32 kPayloadEnd = zvUint32(END_PAYLOAD_FLAG);
} // namespace

zvcdConvexCellsCollection::CellId zvcdConvexCellsCollection::allocCell(int numPolys)
{
    ZV_ASSERT(0x6C2E9A11, numPolys >= 0 && numPolys <= MAX_BLOCK_REQUEST - 2, "numPolys >= 0");
    if (numPolys < 0 || numPolys > MAX_BLOCK_REQUEST - 2)
    {
        return INVALID_CELL_ID;
    }
    // Six polygons take 8 words, and one takes the minimum of 4, which leaves a spare word after
    // the payload.
    int allocSize = numPolys + 2 > MIN_BLOCK_SIZE ? numPolys + 2 : MIN_BLOCK_SIZE;
    const CellId id = allocBlock(allocSize);
    if (id == INVALID_CELL_ID)
    {
        return INVALID_CELL_ID;
    }
    // polys starts at the label word, so polys[numPolys] is the last polygon id, or the label word
    // itself when there are no polygons. Cutting polys[0] down to its block flags leaves the cell
    // without label, leaf or visited flag.
    zvUint32* polys = &word(id + 1);
    polys[0] &= zvUint32(BLOCK_FLAGS_MASK);
    polys[numPolys] |= kPayloadEnd;
    for (int k = 0; k < numPolys; k++)
    {
        ZV_ASSERT(0x6C2E9A12, !(polys[k] & kPayloadEnd), "!(polys[k] & END_PAYLOAD_FLAG)");
    }
    ZV_ASSERT(0x6C2E9A13, polys[allocSize - Cell::BOUNDARY_POLY_OFFSET] & kEnd,
              "polys[allocSize - zvcdConvexCellsCollection::Cell::BOUNDARY_POLY_OFFSET] & END_BLOCK_FLAG");
    for (int k = 0; k < allocSize - Cell::BOUNDARY_POLY_OFFSET; k++)
    {
        ZV_ASSERT(0x6C2E9A14, !(polys[k] & kEnd), "!(polys[k] & END_BLOCK_FLAG)");
    }
    return id;
}

int zvcdConvexCellsCollection::findPayloadEnd(CellId cellId) const
{
    if (!isAllocatedBlock(cellId))
    {
        if (cellId == INVALID_CELL_ID)
        {
            zvHandleUtil::reportInvalid();
        }
        else
        {
            ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
        }
        return -1;
    }
    const zvUint32 end = zvUint32(getStorageSize()) - MIN_BLOCK_SIZE;
    for (zvUint32 i = cellId + 1; i < end; i++)
    {
        const zvUint32 w = word(i);
        // The payload flag is tested first because a block without spare words carries both flags
        // on its last word.
        if (w & kPayloadEnd)
        {
            return int(i - cellId);
        }
        if (w & kEnd)
        {
            break;
        }
    }
    return -1;
}

void zvcdConvexCellsCollection::freeCell(CellId cellId)
{
    ZV_ASSERT(0x072E86D4, cellId != INVALID_CELL_ID, "blockAddr != INVALID_BLOCK_ADDR");
    if (cellId == INVALID_CELL_ID)
    {
        return;
    }
    const int offset = findPayloadEnd(cellId);
    if (offset >= 0)
    {
        freeBlock(cellId, offset + 1);
    }
}

zvcdConvexCellsCollection::Cell zvcdConvexCellsCollection::accessCell(CellId cellId)
{
    const bool valid = isAllocatedBlock(cellId);
    if (!valid)
    {
        if (cellId == INVALID_CELL_ID)
        {
            zvHandleUtil::reportInvalid();
        }
        else
        {
            ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
        }
    }
    return Cell(valid ? &word(cellId) : ZV_NULL);
}

int zvcdConvexCellsCollection::getNumBoundaryPolygons(CellId cellId) const
{
    const int offset = findPayloadEnd(cellId);
    // The offset counts the label word too: six polygons end at offset 7 and give 6.
    return offset >= 1 ? offset - 1 : 0;
}
