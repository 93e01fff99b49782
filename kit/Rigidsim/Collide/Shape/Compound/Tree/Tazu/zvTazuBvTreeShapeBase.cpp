/*
 * Keeps a code alive through a counted reference, mirrors its frame and data pointer, and cuts
 * query boxes down to the code's domain. The mirrors are taken once, in the constructor, so they
 * go stale if the code's data changes without another copyCodeInfo.
 */
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvTazuBvTreeShapeBase.h>

#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Common/Base/System/Error/zvError.h>

zvTazuBvTreeShapeBase::zvTazuBvTreeShapeBase(zvcdShapeType::ShapeTypeEnum type, const zvpTazuCode* code)
    : zvpBvTreeShape(type, BVTREE_TAZU), m_code(code), m_tazuData(ZV_NULL), m_tazuDataSize(0)
{
    m_codeInfoCopy.setZero();
    ZV_ASSERT(0xcf45fedb, code != ZV_NULL, "You can not supply a null TazuCode. Was the TAZU setup correctly?.");
    if (m_code)
    {
        m_code->addReference();
        copyCodeInfo();
    }
}

zvTazuBvTreeShapeBase::~zvTazuBvTreeShapeBase()
{
    if (m_code)
        m_code->removeReference();
}

void zvTazuBvTreeShapeBase::copyCodeInfo()
{
    m_codeInfoCopy = m_code->m_info.m_offset;
    m_tazuData = m_code->m_data.begin();
    m_tazuDataSize = zvUint32(m_code->m_data.getSize());
}

bool zvTazuBvTreeShapeBase::clipToDomain(const zvAabb& aabb, zvAabb& clipped) const
{
    const zvReal scale = m_codeInfoCopy.getComponent<3>();
    // The domain is 2^24 steps wide on each axis: a scale of 1024 steps per unit gives 16384
    // units. A scale of 0 or less shrinks it to the offset point.
    const zvReal extent = scale > 0.0f ? zvReal(1 << 24) / scale : 0.0f;
    zvVector4f domainMax;
    domainMax.setAdd(m_codeInfoCopy, zvVector4f(extent, extent, extent, extent));
    // The query box goes second so that a NaN lane stays NaN, and then counts as outside.
    clipped.m_min.setMax(m_codeInfoCopy, aabb.m_min);
    clipped.m_max.setMin(domainMax, aabb.m_max);
    for (int i = 0; i < 3; ++i)
    {
        // Equality passes, so a box that only touches the domain still counts as inside.
        if (!(clipped.m_min.getComponent(i) <= clipped.m_max.getComponent(i)))
            return false;
    }
    return true;
}
