#pragma once

// Contact points as closest-point queries report them: with the two
// innermost bodies (zvpCdPoint), or reduced to the two root collidables and
// the innermost keys (zvpRootCdPoint).

#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Rigidsim/Collide/Shape/zvpShapeKey.h>

class zvpCdBody;
class zvpCollidable;

struct zvpCdPoint
{
    zvContactPoint m_contact;
    /// The normal before welding changed it.
    zvVector4f m_unweldedNormal;
    const zvpCdBody* m_cdBodyA;
    const zvpCdBody* m_cdBodyB;
};
static_assert(sizeof(zvpCdPoint) == 64, "zvpCdPoint layout (64-bit)");

struct zvpRootCdPoint
{
    zvContactPoint m_contact;
    const zvpCollidable* m_rootCollidableA;
    zvpShapeKey m_shapeKeyA;
    const zvpCollidable* m_rootCollidableB;
    zvpShapeKey m_shapeKeyB;
};
static_assert(sizeof(zvpRootCdPoint) == 64, "zvpRootCdPoint layout (64-bit)");
