#pragma once

// A container of exactly one child, key 0; embedded in the wrapper shapes.

#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvpSingleShapeContainer : public zvpShapeContainer
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvpSingleShapeContainer)

    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpSingleShapeContainer(zvFinishFlag) {}
    ZV_FORCE_INLINE zvpSingleShapeContainer() : m_childShape(ZV_NULL) {}
    zvpSingleShapeContainer(const zvpShape* s, ReferencePolicy ref = REFERENCE_POLICY_INCREMENT);
    /// Removes one reference from a non-null child.
    ~zvpSingleShapeContainer() override;

    int getNumChildShapes() const override { return 1; }
    zvpShapeKey getFirstKey() const override { return 0; }
    zvpShapeKey getNextKey(zvpShapeKey) const override { return ZV_INVALID_SHAPE_KEY; }
    zvUint32 getCollisionFilterInfo(zvpShapeKey) const override { return 0; }
    /// The one child; the buffer is not used. A key other than 0 asserts.
    const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override;
    bool isWeldingEnabled() const override { return true; }

    ZV_FORCE_INLINE const zvpShape* getChild() const { return m_childShape; }
    ZV_FORCE_INLINE const zvpShape* operator->() const { return m_childShape; }

    const zvpShape* m_childShape;

private:
    zvpSingleShapeContainer(const zvpSingleShapeContainer&) = delete;
    zvpSingleShapeContainer& operator=(const zvpSingleShapeContainer&) = delete;
};
static_assert(sizeof(zvpSingleShapeContainer) == 16, "zvpSingleShapeContainer layout (64-bit)");
