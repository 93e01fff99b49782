#pragma once

// What a ray cast reports: the hit normal and fraction (the collector output),
// and for the closest-hit form the key path of the leaf that was hit.
//
// m_hitFraction is both input and output: a cast reports only hits strictly
// nearer than the value it finds there, and lowers it.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Rigidsim/Collide/Shape/zvpShapeKey.h>

struct zvpShapeRayCastCollectorOutput
{
    ZV_FORCE_INLINE zvpShapeRayCastCollectorOutput() { reset(); }

    ZV_FORCE_INLINE void reset()
    {
        m_normal.setZero();
        m_hitFraction = 1.0f;
        m_extraInfo = -1;
        m_pad[0] = 0;
        m_pad[1] = 0;
    }
    ZV_FORCE_INLINE bool hasHit() const { return m_hitFraction < 1.0f; }

    /// Surface normal at the hit, unit length in x, y, z.
    zvVector4f m_normal;
    zvReal m_hitFraction;
    /// Shape-specific information about the hit; -1 when the shape gives none.
    zvInt32 m_extraInfo;
    zvInt32 m_pad[2];
};
static_assert(sizeof(zvpShapeRayCastCollectorOutput) == 32);

struct zvpShapeRayCastOutput : public zvpShapeRayCastCollectorOutput
{
    enum
    {
        MAX_HIERARCHY_DEPTH = 8
    };

    ZV_FORCE_INLINE zvpShapeRayCastOutput() { resetKeys(); }

    ZV_FORCE_INLINE void reset()
    {
        zvpShapeRayCastCollectorOutput::reset();
        resetKeys();
    }
    ZV_FORCE_INLINE void resetKeys()
    {
        m_shapeKeys[0] = ZV_INVALID_SHAPE_KEY;
        m_shapeKeyIndex = 0;
    }

    /// Moves the level at which the shape being cast writes its key. A level
    /// outside 0..7 asserts; the index still moves so that raising and
    /// lowering stay paired, but no key is ever written outside the array.
    void changeLevel(int delta);
    /// Writes key at the current level; nothing when the level lies outside the array.
    ZV_FORCE_INLINE void setKey(zvpShapeKey key)
    {
        if (unsigned(m_shapeKeyIndex) < unsigned(MAX_HIERARCHY_DEPTH))
            m_shapeKeys[m_shapeKeyIndex] = key;
    }

    zvpShapeKey m_shapeKeys[MAX_HIERARCHY_DEPTH];
    zvInt32 m_shapeKeyIndex;
};
static_assert(sizeof(zvpShapeRayCastOutput) == 80);
