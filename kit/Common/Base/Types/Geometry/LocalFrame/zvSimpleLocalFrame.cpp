/*
 * Gives the local frame its reference counting and its proximity query, and describes its fields
 * to the reflection system. A frame holds one reference to each child and one to its group, taken
 * in addChildFrame and setGroup and given back in the destructor, while the parent link holds
 * none. A query passes from parent to child, with the point moved into each frame's space on the
 * way.
 */
#include <Common/Base/Types/Geometry/LocalFrame/zvSimpleLocalFrame.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrameCollector.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrameGroup.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // NOT_OWNED on the parent matches the destructor, which releases the children and the group
    // but not the parent.
    constexpr zvClassMember s_members[] = {
        ZV_MEMBER(zvSimpleLocalFrame, m_transform, TRANSFORM, VOID),
        ZV_MEMBER(zvSimpleLocalFrame, m_children, ARRAY, POINTER, &zvLocalFrameClass),
        ZV_MEMBER(zvSimpleLocalFrame, m_parentFrame, POINTER, STRUCT, &zvLocalFrameClass, ZV_NULL,
                  zvClassMember::NOT_OWNED),
        ZV_MEMBER(zvSimpleLocalFrame, m_group, POINTER, STRUCT, &zvLocalFrameGroupClass),
        ZV_MEMBER(zvSimpleLocalFrame, m_name, STRINGPTR, VOID),
    };
} // namespace

ZV_CLASS_RECORD(zvSimpleLocalFrame, zvSimpleLocalFrame, &zvLocalFrameClass, 1, 0, ZV_NULL, s_members, ZV_NULL);
ZV_TYPE_INFO(zvSimpleLocalFrame, zvSimpleLocalFrame, zvSimpleLocalFrame_finishCtor, zvSimpleLocalFrame_cleanup);

const zvClass* zvSimpleLocalFrame_staticClass()
{
    return &zvSimpleLocalFrameClass;
}
void zvSimpleLocalFrame_finishCtor(void* object, int flag)
{
    zvFinishInPlace<zvSimpleLocalFrame>(object, flag);
}
void zvSimpleLocalFrame_cleanup(void* object)
{
    zvCleanupInPlace<zvSimpleLocalFrame>(object);
}
const void* zvSimpleLocalFrame_getVtable()
{
    return zvVtableOf<zvSimpleLocalFrame>();
}

zvSimpleLocalFrame::~zvSimpleLocalFrame()
{
    for (int i = 0; i < m_children.getSize(); ++i)
    {
        if (m_children[i] != ZV_NULL)
        {
            m_children[i]->removeReference();
        }
    }
    if (m_group != ZV_NULL)
    {
        m_group->removeReference();
    }
    m_children.clearAndDeallocate();
}

const zvClass* zvSimpleLocalFrame::getReflectedClass() const
{
    return &zvSimpleLocalFrameClass;
}

void zvSimpleLocalFrame::getNearbyFrames(const zvVector4f& point, zvReal maxDistance,
                                         zvLocalFrameCollector& collector) const
{
    zvVector4f diff;
    diff.setSub(point, m_transform.getTranslation());
    const zvReal lenSq = diff.lengthSquared<3>().getReal();
    // The length is the square times the inverse root: 25 * 0.2 = 5. A zero square has no finite
    // inverse root, so a point exactly on the origin is given distance 0 directly.
    const zvReal d = lenSq > 0.0f ? lenSq * diff.lengthSquared<3>().sqrtInverse().getReal() : 0.0f;
    if (d <= maxDistance)
    {
        collector.addFrame(this, d);
    }
    if (m_children.getSize() > 0)
    {
        zvVector4f local;
        // Children take the point in their parent's space, which is this frame's. They are asked
        // even when this frame is too far away, because a child may lie nearer to the point.
        local.setTransformedInversePos(m_transform, point);
        for (int i = 0; i < m_children.getSize(); ++i)
        {
            m_children[i]->getNearbyFrames(local, maxDistance, collector);
        }
    }
}

void zvSimpleLocalFrame::setGroup(const zvLocalFrameGroup* group)
{
    if (group != ZV_NULL)
    {
        // The new reference is taken before the old one is released. Setting the same group again
        // with a count of 1 then goes 1, 2, 1, and never reaches 0 in between.
        group->addReference();
    }
    if (m_group != ZV_NULL)
    {
        m_group->removeReference();
    }
    m_group = group;
}

void zvSimpleLocalFrame::addChildFrame(zvLocalFrame* child)
{
    child->addReference();
    m_children.pushBack(child);
    child->setParentFrame(this);
}
