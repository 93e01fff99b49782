#pragma once

// Base of every physics shape: the query interface of zvpShapeBase plus the
// child container, the maximum projection, the co-processor size query and
// one user word.

#include <Rigidsim/Collide/Shape/zvpShapeBase.h>

class zvpShapeContainer;

class zvpShape : public zvpShapeBase
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpShape(zvFinishFlag f) : zvpShapeBase(f) {}
    /// Passed through unchanged to the co-processor size query; no shape reads it.
    struct CalcSizeForSpuInput
    {
        bool m_midphaseAgent3Registered = false;
        bool m_isFixedOrKeyframed = false;
        bool m_hasDynamicMotionSaved = false;
        bool m_isSpuFlagged = false;
    };

    ZV_FORCE_INLINE explicit zvpShape(zvcdShapeType::ShapeTypeEnum type = zvcdShapeType::INVALID)
        : zvpShapeBase(type), m_userData(0)
    {
    }

    /// Casts the active lanes one by one through castRay.
    zvVector4fComparison castRayBundle(const zvpShapeRayBundleCastInput& input, zvpShapeRayBundleCastOutput& output,
                                       zvVector4fComparison mask) const override;

    /// The container face of a compound shape; null for leaves.
    virtual const zvpShapeContainer* getContainer() const { return ZV_NULL; }

    /// Largest projection of the shape on direction; the default projects the
    /// corners of the box under the identity.
    virtual zvReal getMaximumProjection(const zvVector4f& direction) const;

    /// Bytes the shape needs on the co-processor, or -1 when it cannot go there.
    virtual int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const;

    ZV_FORCE_INLINE zvUlong getUserData() const { return m_userData; }
    ZV_FORCE_INLINE void setUserData(zvUlong data) { m_userData = data; }

    /// Caller's value; 0 after construction.
    zvUlong m_userData;
};
static_assert(sizeof(zvpShape) == 24, "zvpShape layout (64-bit): header, then the pointer-sized user word");
