/*
 * Holds the single child of a moving or scaling convex wrapper and works out how much co-processor
 * memory the pair needs. The derived class passes its own size to calcSizeWithChild, which asks
 * the child, reports a child that cannot go, and remembers its size when it has to be fetched
 * separately.
 */
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShapeBase.h>

#include <Rigidsim/Collide/Dispatch/zvpShapeTypeName.h>
#include <Common/Base/System/Error/zvError.h>

zvpConvexTransformShapeBase::zvpConvexTransformShapeBase(zvcdShapeType::ShapeTypeEnum type, zvReal radius,
                                                         const zvpConvexShape* childShape,
                                                         zvpShapeContainer::ReferencePolicy referencePolicy)
    : zvpConvexShape(type, radius), m_childShape(childShape, referencePolicy), m_childShapeSizeForSpu(0)
{
}

int zvpConvexTransformShapeBase::calcSizeWithChild(const CalcSizeForSpuInput& input, int spuBufferSizeLeft,
                                                   int selfSize, int warningId, const char* prefix) const
{
    const zvpShape* child = m_childShape.getChild();
    if (!child)
        return -1;
    // A budget smaller than selfSize makes rest negative, and any child size then fails the fit
    // test below.
    const int rest = spuBufferSizeLeft - selfSize;
    const int childSize = child->calcSizeForSpu(input, rest);
    const char* typeName = zvpGetShapeTypeName(child->getType());
    if (!typeName)
        typeName = "(unnamed type)";
    if (childSize < 0)
    {
        ZV_WARN(warningId, prefix << typeName << ") cannot be processed on SPU.");
        return -1;
    }
    if (childSize > rest)
    {
        ZV_WARN(warningId, prefix << typeName << ") will not fit on SPU.");
        return -1;
    }
    // A child lying directly behind this object travels with it: sizes 128 and 112 give 240 and a
    // stored size of 0. Elsewhere in memory the result is 128 and the child's 112 is stored.
    if (reinterpret_cast<const char*>(child) == reinterpret_cast<const char*>(this) + selfSize)
    {
        m_childShapeSizeForSpu = 0;
        return childSize + selfSize;
    }
    m_childShapeSizeForSpu = childSize;
    return selfSize;
}

bool zvpConvexTransformShapeBase::isWarningEnabled(int id)
{
    zvError* handler = zvError::getInstancePtr();
    // With no handler to ask, the warning counts as enabled.
    return handler == ZV_NULL || handler->isEnabled(id);
}

void zvpConvexTransformShapeBase::disableWarning(int id)
{
    if (zvError* handler = zvError::getInstancePtr())
        handler->setEnabled(id, false);
}
