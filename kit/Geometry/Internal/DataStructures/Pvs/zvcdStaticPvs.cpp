#include <Geometry/Internal/DataStructures/Pvs/zvcdStaticPvs.h>

zvcdStaticPvs::zvcdStaticPvs() : m_bytesPerCells(0), m_cellsPerBlock(0) {}

zvcdStaticPvs::~zvcdStaticPvs()
{
    // Explicit so the order does not hang on the declaration order.
    m_blocks.clearAndDeallocate();
    m_map.clearAndDeallocate();
    m_pvs.clearAndDeallocate();
    m_cells.releaseNodes();
}
