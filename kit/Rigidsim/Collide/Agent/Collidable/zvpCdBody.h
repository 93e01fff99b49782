#pragma once

// One level of a body chain: the shape met at this level, its key in the
// parent's container, the world transform of the level and the parent body.
// Compound shapes build child bodies on the stack while they descend; the
// root of a chain is a zvpCollidable.

#include <Rigidsim/Collide/Shape/zvpShapeKey.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/SweptTransform/zvMotionState.h>

class zvpShape;
class zvpCollidable;

class zvpCdBody
{
public:
    zvpCdBody() = default;
    /// A root level over a motion state (whose transform comes first).
    ZV_FORCE_INLINE zvpCdBody(const zvpShape* shape, const zvMotionState* motionState)
        : m_shape(shape), m_shapeKey(ZV_INVALID_SHAPE_KEY), m_motion(motionState), m_parent(ZV_NULL)
    {
    }
    /// A root level over a plain transform: the address is kept with bit 0 set.
    ZV_FORCE_INLINE zvpCdBody(const zvpShape* shape, const zvTransformf* transform)
        : m_shape(shape), m_shapeKey(ZV_INVALID_SHAPE_KEY), m_motion(markTransform(transform)), m_parent(ZV_NULL)
    {
    }
    /// A child level below parent, sharing the parent's motion; the shape and key come with
    /// setShape, a transform of its own (a wrapper moving its child) with setTransform.
    ZV_FORCE_INLINE explicit zvpCdBody(const zvpCdBody* parent)
        : m_shape(ZV_NULL), m_shapeKey(ZV_INVALID_SHAPE_KEY), m_motion(parent->m_motion), m_parent(parent)
    {
    }

    ZV_FORCE_INLINE void setShape(const zvpShape* shape, zvpShapeKey key)
    {
        m_shape = shape;
        m_shapeKey = key;
    }
    ZV_FORCE_INLINE void setShape(const zvpShape* shape) { m_shape = shape; }
    ZV_FORCE_INLINE const zvpShape* getShape() const { return m_shape; }
    ZV_FORCE_INLINE zvpShapeKey getShapeKey() const { return m_shapeKey; }
    ZV_FORCE_INLINE const zvpCdBody* getParent() const { return m_parent; }
    ZV_FORCE_INLINE void setParent(const zvpCdBody* parent) { m_parent = parent; }

    /// Stores a plain transform (bit 0 set in the motion word).
    ZV_FORCE_INLINE void setTransform(const zvTransformf* transform) { m_motion = markTransform(transform); }
    ZV_FORCE_INLINE void setMotionState(const zvMotionState* motionState) { m_motion = motionState; }
    ZV_FORCE_INLINE const void* getMotionState() const { return m_motion; }

    /// The world transform of this level. A body without one asserts and
    /// answers the identity. Inline: contact and solver loops ask for it per
    /// body and per point.
    ZV_FORCE_INLINE const zvTransformf& getTransform() const
    {
        if (ZV_UNLIKELY(m_motion == ZV_NULL))
        {
            return transformWithoutMotion();
        }
        return *reinterpret_cast<const zvTransformf*>(reinterpret_cast<zvUlong>(m_motion) & ~zvUlong(1));
    }

    /// The body without a parent at the top of this chain.
    const zvpCdBody* getRootCdBody() const;
    /// The root of the chain as a collidable (every chain a query sees starts at one).
    const zvpCollidable* getRootCollidable() const;

    ZV_FORCE_INLINE static const void* markTransform(const zvTransformf* t)
    {
        return t ? reinterpret_cast<const void*>(reinterpret_cast<zvUlong>(t) | 1u) : ZV_NULL;
    }

    const zvpShape* m_shape = ZV_NULL;
    zvpShapeKey m_shapeKey = ZV_INVALID_SHAPE_KEY;
    /// A motion state, or a plain transform with bit 0 set.
    const void* m_motion = ZV_NULL;
    const zvpCdBody* m_parent = ZV_NULL;

private:
    /// Reports the missing transform and answers the identity.
    static const zvTransformf& transformWithoutMotion();
};
static_assert(sizeof(zvpCdBody) == 32, "zvpCdBody layout (64-bit): shape, key, motion, parent");
