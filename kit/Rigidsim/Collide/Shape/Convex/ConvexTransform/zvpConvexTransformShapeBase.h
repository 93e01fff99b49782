#pragma once

// Base of the convex wrappers that move (and scale) one convex child and
// are convex themselves. The child is key 0.

#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>
#include <Rigidsim/Collide/Shape/zvpSingleShapeContainer.h>

class zvpConvexTransformShapeBase : public zvpConvexShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpConvexTransformShapeBase(zvFinishFlag f) : zvpConvexShape(f), m_childShape(f) {}
    /// REFERENCE_POLICY_INCREMENT adds a reference to a non-null child; the destructor removes one.
    zvpConvexTransformShapeBase(zvcdShapeType::ShapeTypeEnum type, zvReal radius, const zvpConvexShape* childShape,
                                zvpShapeContainer::ReferencePolicy referencePolicy);

    const zvpShapeContainer* getContainer() const override { return &m_childShape; }

    ZV_FORCE_INLINE const zvpConvexShape* getChildShape() const
    {
        return static_cast<const zvpConvexShape*>(m_childShape.getChild());
    }

    zvpSingleShapeContainer m_childShape;
    /// Written by calcSizeForSpu only; not serialised.
    mutable zvInt32 m_childShapeSizeForSpu;

protected:
    /// The co-processor size of this object of selfSize bytes plus its child;
    /// the warnings start with prefix. -1 when the child cannot go or does not fit.
    int calcSizeWithChild(const CalcSizeForSpuInput& input, int spuBufferSizeLeft, int selfSize, int warningId,
                          const char* prefix) const;

    /// True while id is enabled in the error handler; the caller then warns and calls disableWarning(id).
    static bool isWarningEnabled(int id);
    static void disableWarning(int id);
};
static_assert(sizeof(zvpConvexTransformShapeBase) == 56, "zvpConvexTransformShapeBase layout (64-bit)");
