#pragma once

// A moving frame (a section, a platform): local points map to world points
// by R p + t, and the frame moves with a linear and an angular velocity, so
// avoidance can run relative to it.

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

struct zvaiReferenceFrame
{
    zvaiReferenceFrame() : m_linearVelocity(0.0f, 0.0f, 0.0f, 0.0f), m_angularVelocity(0.0f, 0.0f, 0.0f, 0.0f)
    {
        m_transform.setIdentity();
    }
    explicit zvaiReferenceFrame(zvFinishFlag) {}

    const zvTransformf& getTransform() const { return m_transform; }

    /// Reports a transform that is not ok and NaN velocities.
    void validate() const;
    bool isMoving() const;

    /// R^T (p - t).
    void transformPointToLocal(const zvVector4f& p, zvVector4f& pointOut) const;
    /// A world velocity at a world point, relative to the moving frame, in local axes.
    void transformVelocityToLocal(const zvVector4f& p, const zvVector4f& v, zvVector4f& velocityOut) const;
    /// Velocity w carries the angular speed about up; it becomes relative to the frame.
    void transformStateToLocal(const zvVector4f& position, const zvVector4f& forward, const zvVector4f& velocity,
                               const zvVector4f& up, zvVector4f& positionOut, zvVector4f& forwardOut,
                               zvVector4f& velocityOut, zvVector4f& upOut) const;
    /// v_f + w x (R p_l) + R v_l.
    void transformVelocityToWorld(const zvVector4f& localPoint, const zvVector4f& localVelocity,
                                  zvVector4f& velocityOut) const;
    void transformStateToWorld(const zvVector4f& localPosition, const zvVector4f& localDirection,
                               const zvVector4f& localVelocity, const zvVector4f& up, zvVector4f& positionOut,
                               zvVector4f& directionOut, zvVector4f& velocityOut) const;

    zvTransformf m_transform;
    zvVector4f m_linearVelocity;
    zvVector4f m_angularVelocity;
};
