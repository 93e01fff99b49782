#include <Ai/Pathfinding/NavVolume/zvaiNavVolume.h>

#include <utility>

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

void zvaiNavVolume::getPointFromQuantized(zvVector4f& point) const
{
    zvVector4f local;
    local.setAddMul(m_quantizationOffset, point, m_quantizationScale);
    point = local;
}

void zvaiNavVolume::setAabb(const zvAabb& aabb, bool updateQuantization)
{
    m_aabb = aabb;
    if (updateQuantization)
    {
        updateQuantizationValues();
    }
}

void zvaiNavVolume::setResolution(int x, int y, int z, bool updateQuantization)
{
    m_res[0] = x;
    m_res[1] = y;
    m_res[2] = z;
    if (updateQuantization)
    {
        updateQuantizationValues();
    }
}

void zvaiNavVolume::updateQuantizationValues()
{
    const zvSimdReal half(0.5f);
    zvVector4f centre;
    centre.setAdd(m_aabb.m_min, m_aabb.m_max);
    centre.mul(half);
    zvVector4f halfExtents;
    halfExtents.setSub(m_aabb.m_max, m_aabb.m_min);
    halfExtents.mul(half);
    const zvVector4f res(static_cast<float>(m_res[0]), static_cast<float>(m_res[1]), static_cast<float>(m_res[2]),
                         1.0f);
    zvVector4f extents;
    extents.setAdd(halfExtents, halfExtents);
    m_quantizationScale.setDiv<ZV_ACCURACY_FULL, ZV_DIV_RESULT_ZERO>(extents, res);
    m_quantizationScale.setComponent<3>(0.0f);
    m_quantizationOffset.setSub(centre, halfExtents);
    m_quantizationOffset.setComponent<3>(0.0f);
}

void zvaiNavVolume::copy(const zvaiNavVolume& other)
{
    if (&other == this)
    {
        return;
    }
    m_cells = other.m_cells;
    m_edges = other.m_edges;
    zvaiStreamingSet::copySets(m_streamingSets, other.m_streamingSets);
    m_aabb = other.m_aabb;
    m_quantizationScale = other.m_quantizationScale;
    m_quantizationOffset = other.m_quantizationOffset;
    for (int i = 0; i < 3; ++i)
    {
        m_res[i] = other.m_res[i];
    }
    m_userData = other.m_userData;
}

void zvaiNavVolume::swap(zvaiNavVolume& other)
{
    m_cells.swap(other.m_cells);
    m_edges.swap(other.m_edges);
    m_streamingSets.swap(other.m_streamingSets);
    std::swap(m_aabb, other.m_aabb);
    std::swap(m_quantizationScale, other.m_quantizationScale);
    std::swap(m_quantizationOffset, other.m_quantizationOffset);
    for (int i = 0; i < 3; ++i)
    {
        std::swap(m_res[i], other.m_res[i]);
    }
    std::swap(m_userData, other.m_userData);
}

void zvaiNavVolume::clear()
{
    m_cells.clearAndDeallocate();
    m_edges.clearAndDeallocate();
    m_res[0] = m_res[1] = m_res[2] = -1;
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
