/*
 * Holds one child and releases one reference to it on destruction, whichever policy it was built
 * with.
 */
#include <Rigidsim/Collide/Shape/zvpSingleShapeContainer.h>

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Common/Base/System/Error/zvError.h>

zvpSingleShapeContainer::zvpSingleShapeContainer(const zvpShape* s, ReferencePolicy ref) : m_childShape(s)
{
    // Without the increment, the container takes over a reference the caller already holds,
    // because the destructor removes one either way.
    if (ref == REFERENCE_POLICY_INCREMENT && s)
        s->addReference();
}

zvpSingleShapeContainer::~zvpSingleShapeContainer()
{
    if (m_childShape)
        m_childShape->removeReference();
}

const zvpShape* zvpSingleShapeContainer::getChildShape(zvpShapeKey key, zvpShapeBufferStorage&) const
{
    ZV_ASSERT(0xDB10E5F9, key == 0, "The shape key does not belong to this container");
    return m_childShape;
}
