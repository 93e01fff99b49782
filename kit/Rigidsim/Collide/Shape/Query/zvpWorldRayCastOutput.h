#pragma once

// A ray-cast output that also names the root collidable that was hit.

#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>

class zvpCollidable;

struct zvpWorldRayCastOutput : public zvpShapeRayCastOutput
{
    ZV_FORCE_INLINE zvpWorldRayCastOutput() : m_rootCollidable(ZV_NULL) {}

    ZV_FORCE_INLINE void reset()
    {
        zvpShapeRayCastOutput::reset();
        m_rootCollidable = ZV_NULL;
    }
    ZV_FORCE_INLINE bool hasHit() const { return m_rootCollidable != ZV_NULL; }

    const zvpCollidable* m_rootCollidable;
};
static_assert(sizeof(zvpWorldRayCastOutput) == 80, "zvpWorldRayCastOutput layout (64-bit)");
