#pragma once

// A named coordinate frame in a tree of parent and child frames, optionally
// tagged with a group. Abstract: zvSimpleLocalFrame stores the data.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvClass;
class zvLocalFrameCollector;
class zvLocalFrameGroup;

class zvLocalFrame : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvLocalFrame)

    zvLocalFrame() {}
    ~zvLocalFrame() override {}

    virtual void getLocalTransform(zvTransformf& transformOut) const = 0;
    virtual void setLocalTransform(const zvTransformf& transform) = 0;
    virtual void getLocalPosition(zvVector4f& positionOut) const;
    /// Reports this frame and its descendants within maxDistance of point (in the parent's space).
    virtual void getNearbyFrames(const zvVector4f& point, zvReal maxDistance,
                                 zvLocalFrameCollector& collector) const = 0;
    virtual const char* getName() const = 0;
    virtual const zvLocalFrame* getParentFrame() const = 0;
    virtual void setParentFrame(const zvLocalFrame* parent) = 0;
    virtual int getNumChildFrames() const = 0;
    virtual zvLocalFrame* getChildFrame(int i) const = 0;
    virtual const zvLocalFrameGroup* getGroup() const = 0;
    virtual void setGroup(const zvLocalFrameGroup* group) = 0;
    /// Appends the subtree in pre-order, growing the array through allocator.
    virtual void getDescendants(zvArrayBase<const zvLocalFrame*>& descendants, zvMemoryAllocator& allocator) const;

    /// The frame's transform in the space of the root of its tree. Cyclic
    /// parents are reported and the local transform is the answer.
    void getTransformToRoot(zvTransformf& transformOut) const;
    /// The frame's origin in the space of the root of its tree; cyclic parents as above.
    void getPositionInRoot(zvVector4f& positionOut) const;

    /// True when following the parents never ends.
    bool hasCyclicParents() const;
};

extern zvClass zvLocalFrameClass;
const zvClass* zvLocalFrame_staticClass();
