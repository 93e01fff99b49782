#pragma once

// Small pieces of closed-form geometry the simple-pair agents share.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>

#include <cmath>

namespace zvpConvexAgentGeometry
{
    ZV_FORCE_INLINE const zvpConvexShape* convexOf(const zvpCdBody& body)
    {
        return static_cast<const zvpConvexShape*>(body.getShape());
    }
    ZV_FORCE_INLINE zvReal radiusOf(const zvpCdBody& body)
    {
        return convexOf(body)->getRadius();
    }
    /// count points of the shape's frame moved into the body's world frame.
    ZV_FORCE_INLINE void toWorld(const zvpCdBody& body, const zvVector4f* local, int count, zvVector4f* world)
    {
        for (int i = 0; i < count; ++i)
            world[i].setTransformedPos(body.getTransform(), local[i]);
    }

    /// The point of a sphere centre at offset d (squared length s) from the closest point q of B's
    /// core: normal d / |d| (fallback when s is 0), distance |d| - R, position q + rB * normal.
    ZV_FORCE_INLINE void pointFromCentreOffset(const zvVector4f& q, const zvVector4f& d, zvReal s, zvReal rB, zvReal R,
                                               const zvVector4f& fallbackNormal, zvContactPoint& pointOut)
    {
        zvVector4f normal;
        zvReal len = 0.0f;
        if (s > 0.0f)
        {
            len = std::sqrt(s);
            normal.setMul(d, zvSimdReal(1.0f / len));
        }
        else
            normal = fallbackNormal;
        pointOut.m_position.setAddMul(q, normal, zvSimdReal(rB));
        pointOut.m_separatingNormal.setXYZ_W(normal, zvSimdReal(len - R));
    }
} // namespace zvpConvexAgentGeometry
