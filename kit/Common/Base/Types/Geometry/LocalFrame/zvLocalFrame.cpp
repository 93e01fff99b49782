/*
 * Implements the parts of a local frame that need only its virtual accessors: walks down through
 * the children and up through the parents. The two root queries call hasCyclicParents first,
 * because their own loops end only at a null parent. They then fold one parent's local transform
 * at a time into the output and cache nothing, so a changed transform shows in the next call.
 */
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrame.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>

extern zvClass zvReferencedObjectClass;

ZV_CLASS_RECORD(zvLocalFrame, zvLocalFrame, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);

const zvClass* zvLocalFrame_staticClass()
{
    return &zvLocalFrameClass;
}

void zvLocalFrame::getLocalPosition(zvVector4f& positionOut) const
{
    zvTransformf t;
    getLocalTransform(t);
    positionOut = t.getTranslation();
}

// A child is listed before its own children, and this frame is left out: with children A and C,
// where A has the child B, the array gains A, B, C. Null children are skipped.
void zvLocalFrame::getDescendants(zvArrayBase<const zvLocalFrame*>& descendants, zvMemoryAllocator& allocator) const
{
    const int n = getNumChildFrames();
    for (int i = 0; i < n; ++i)
    {
        const zvLocalFrame* child = getChildFrame(i);
        if (child != ZV_NULL)
        {
            descendants._pushBack(allocator, child);
            child->getDescendants(descendants, allocator);
        }
    }
}

bool zvLocalFrame::hasCyclicParents() const
{
    // Two walkers, one twice as fast: they meet only on a cycle.
    const zvLocalFrame* slow = this;
    const zvLocalFrame* fast = this;
    while (fast != ZV_NULL && fast->getParentFrame() != ZV_NULL)
    {
        slow = slow->getParentFrame();
        fast = fast->getParentFrame()->getParentFrame();
        // Tested after the step, since both walkers start on this frame. If A and B are each
        // other's parent, the pair goes from (A, A) to (B, A) to (A, A), and the second pass finds
        // the cycle.
        if (slow == fast)
        {
            return true;
        }
    }
    return false;
}

void zvLocalFrame::getTransformToRoot(zvTransformf& transformOut) const
{
    if (hasCyclicParents())
    {
        ZV_ASSERT(0x5C1D0F3A, false,
                  "The parents of local frame '" << (getName() ? getName() : "")
                                                 << "' form a cycle; the frame has no root.");
        getLocalTransform(transformOut);
        return;
    }
    // From the frame up: result = P(parent) x L(this), built iteratively.
    getLocalTransform(transformOut);
    for (const zvLocalFrame* f = getParentFrame(); f != ZV_NULL; f = f->getParentFrame())
    {
        zvTransformf parent;
        f->getLocalTransform(parent);
        // A separate result keeps setMul from writing to the operand it is still reading.
        zvTransformf product;
        product.setMul(parent, transformOut);
        transformOut = product;
    }
}

void zvLocalFrame::getPositionInRoot(zvVector4f& positionOut) const
{
    // Written before the cycle test, so the early return still leaves the local position in the
    // output.
    getLocalPosition(positionOut);
    if (hasCyclicParents())
    {
        ZV_ASSERT(0x5C1D0F3A, false,
                  "The parents of local frame '" << (getName() ? getName() : "")
                                                 << "' form a cycle; the frame has no root.");
        return;
    }
    for (const zvLocalFrame* f = getParentFrame(); f != ZV_NULL; f = f->getParentFrame())
    {
        zvTransformf t;
        f->getLocalTransform(t);
        zvVector4f p;
        p.setTransformedPos(t, positionOut);
        positionOut = p;
    }
}
