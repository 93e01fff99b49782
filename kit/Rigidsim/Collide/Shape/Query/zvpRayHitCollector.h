#pragma once

// Receives every hit of a ray cast. Shapes take m_earlyOutHitFraction as the
// early-out fraction of each cast that reports here; a collector lowers it to
// stop later, farther hits.

#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>

class zvpCdBody;

class zvpRayHitCollector
{
public:
    ZV_FORCE_INLINE zvpRayHitCollector() : m_earlyOutHitFraction(1.0f) {}

    /// hit is given in the space of cdBody's root (normal rotated to world).
    virtual void addRayHit(const zvpCdBody& cdBody, const zvpShapeRayCastCollectorOutput& hit) = 0;
    virtual ~zvpRayHitCollector() {}

    ZV_FORCE_INLINE void reset() { m_earlyOutHitFraction = 1.0f; }

    /// Writes the key path of a body chain, root first, ending with
    /// ZV_INVALID_SHAPE_KEY, into at most maxKeys entries; returns the number
    /// of entries written including the terminator (0 when maxKeys < 1).
    static int shapeKeysFromCdBody(zvpShapeKey* keysOut, int maxKeys, const zvpCdBody& cdBody);

    zvReal m_earlyOutHitFraction;
};
