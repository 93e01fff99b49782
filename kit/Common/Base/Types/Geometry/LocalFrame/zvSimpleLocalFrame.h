/*
 * Declares the concrete frame, whose accessors read and write its fields directly and whose links
 * have different ownership. Children and group are counted references, so they are changed through
 * addChildFrame and setGroup; the parent is a plain back pointer.
 */
#pragma once

// The local frame that stores its transform, children, parent, group and name.

#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrame.h>

class zvTypeInfo;

class zvSimpleLocalFrame : public zvLocalFrame
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvSimpleLocalFrame)

    zvSimpleLocalFrame() : m_parentFrame(ZV_NULL), m_group(ZV_NULL) { m_transform.setIdentity(); }
    // Writes nothing to m_parentFrame or m_group, unlike the default constructor. The destructor
    // reads m_group, so the memory must already hold valid pointers.
    explicit zvSimpleLocalFrame(zvFinishFlag) {}
    /// Releases the children and the group; the parent pointer is left as it is.
    ~zvSimpleLocalFrame() override;

    const zvClass* getReflectedClass() const override;

    void getLocalTransform(zvTransformf& transformOut) const override { transformOut = m_transform; }
    void setLocalTransform(const zvTransformf& transform) override { m_transform = transform; }
    void getLocalPosition(zvVector4f& positionOut) const override { positionOut = m_transform.getTranslation(); }
    void getNearbyFrames(const zvVector4f& point, zvReal maxDistance, zvLocalFrameCollector& collector) const override;
    const char* getName() const override { return m_name.cString(); }
    const zvLocalFrame* getParentFrame() const override { return m_parentFrame; }
    // Stores the pointer only: it takes no reference and does not add this frame to the parent's
    // children. Use addChildFrame to make both links.
    void setParentFrame(const zvLocalFrame* parent) override { m_parentFrame = parent; }
    int getNumChildFrames() const override { return m_children.getSize(); }
    zvLocalFrame* getChildFrame(int i) const override { return m_children[i]; }
    const zvLocalFrameGroup* getGroup() const override { return m_group; }
    void setGroup(const zvLocalFrameGroup* group) override;

    /// Adds child (one reference held) and makes this frame its parent.
    void addChildFrame(zvLocalFrame* child);

    zvTransformf m_transform;
    zvArray<zvLocalFrame*> m_children;
    // Not counted: the parent already holds a reference to its child, and one in each direction
    // would keep both alive.
    const zvLocalFrame* m_parentFrame;
    const zvLocalFrameGroup* m_group;
    zvStringPtr m_name;
};

// The s_members table in the .cpp lists all five fields, so a changed field must be updated there
// as well; this check catches only changes that alter the size.
static_assert(sizeof(zvSimpleLocalFrame) == 128,
              "vptr, word, 64-byte transform, children, parent, group, name (64-bit)");

extern zvClass zvSimpleLocalFrameClass;
extern zvTypeInfo zvSimpleLocalFrameTypeInfo;
const zvClass* zvSimpleLocalFrame_staticClass();
void zvSimpleLocalFrame_finishCtor(void* object, int finishFlag);
void zvSimpleLocalFrame_cleanup(void* object);
const void* zvSimpleLocalFrame_getVtable();
