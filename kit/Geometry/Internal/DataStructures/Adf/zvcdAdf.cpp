/*
 * Starts out as a field without samples: empty domain, zero accuracy, scale and value range.
 */
#include <Geometry/Internal/DataStructures/Adf/zvcdAdf.h>

zvcdAdf::zvcdAdf() : m_accuracy(0.0f)
{
    m_domain.setEmpty();
    m_origin.setZero();
    m_scale.setZero();
    m_range[0] = 0.0f;
    m_range[1] = 0.0f;
}

zvcdAdf::~zvcdAdf()
{
    m_voxels.clearAndDeallocate();
    m_nodes.clearAndDeallocate();
}
