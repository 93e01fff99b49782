#include <Ai/Pathfinding/NavVolume/zvaiNavVolume.h>

zvaiNavVolume::zvaiNavVolume() : m_res{0, 0, 0}, m_userData(0)
{
    m_aabb.setEmpty();
    m_quantizationScale.set(1.0f, 1.0f, 1.0f, 0.0f);
    m_quantizationOffset.setZero();
}

zvaiNavVolume::~zvaiNavVolume()
{
    m_cells.clearAndDeallocate();
    m_edges.clearAndDeallocate();
    m_streamingSets.clearAndDeallocate();
}

void zvaiNavVolume::getCellAabb(int cell, zvAabb& aabbOut) const
{
    const Cell& c = m_cells[cell];
    const zvVector4f lo(float(c.m_min[0]), float(c.m_min[1]), float(c.m_min[2]), 0.0f);
    const zvVector4f hi(float(c.m_max[0]), float(c.m_max[1]), float(c.m_max[2]), 0.0f);
    aabbOut.m_min.setAddMul(m_quantizationOffset, lo, m_quantizationScale);
    aabbOut.m_max.setAddMul(m_quantizationOffset, hi, m_quantizationScale);
}

zvVector4f zvaiNavVolume::calcCellVolume(const zvaiNavVolume& volume, int cell)
{
    zvAabb box;
    volume.getCellAabb(cell, box);
    zvVector4f extent;
    extent.setSub(box.m_max, box.m_min);
    zvVector4f out;
    out.setAll(extent.getComponent<0>() * extent.getComponent<1>() * extent.getComponent<2>());
    return out;
}
