/*
 * Starts a shape record empty and, at its end, gives back the shape reference, which the
 * constructor itself does not take.
 */
#include <Rigidsim/Collide/Shape/Misc/ShapeInfo/zvpShapeInfo.h>

#include <Rigidsim/Collide/Shape/zvpShape.h>

zvpShapeInfo::zvpShapeInfo() : m_shape(ZV_NULL), m_isHierarchicalCompound(false), m_zvdShapesCollected(false)
{
    m_transform.setIdentity();
}

zvpShapeInfo::~zvpShapeInfo()
{
    m_childTransforms.clearAndDeallocate();
    m_childShapeNames.clearAndDeallocate();
    if (m_shape != ZV_NULL)
        m_shape->removeReference();
}
