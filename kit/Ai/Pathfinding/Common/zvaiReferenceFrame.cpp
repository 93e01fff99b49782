/*
 * Converts points, directions and velocities between world space and a frame that itself travels
 * and spins. Going to local takes away the frame's own motion at the point as well as its
 * rotation, and going to world adds both back, so the two state methods undo each other, up to
 * rounding, when given the same up vector. The frame's velocities are held in world axes.
 */
#include <Ai/Pathfinding/Common/zvaiReferenceFrame.h>

#include <Common/Base/System/Error/zvError.h>

void zvaiReferenceFrame::validate() const
{
    ZV_ASSERT(0x4DFA1870, m_transform.isOk(), "zvaiReferenceFrame::m_transform invalid");
    ZV_ASSERT(0x4DFA1871, m_linearVelocity.isOk<3>(), "zvaiReferenceFrame::m_linearVelocity invalid");
    ZV_ASSERT(0x4DFA1872, m_angularVelocity.isOk<3>(), "zvaiReferenceFrame::m_angularVelocity invalid");
}

// The limit applies to squared lengths, so it stands for a speed of about 0.000345: 0.0003 squares
// to 9e-8 and counts as still. A NaN velocity fails its comparison and does not count as moving.
bool zvaiReferenceFrame::isMoving() const
{
    const zvReal eps = 1.1920929e-7f;
    return m_linearVelocity.lengthSquared<3>().getReal() > eps || m_angularVelocity.lengthSquared<3>().getReal() > eps;
}

void zvaiReferenceFrame::transformPointToLocal(const zvVector4f& p, zvVector4f& pointOut) const
{
    pointOut.setTransformedInversePos(m_transform, p);
}

void zvaiReferenceFrame::transformVelocityToLocal(const zvVector4f& p, const zvVector4f& v,
                                                  zvVector4f& velocityOut) const
{
    zvVector4f pl, wl, vl, vfl, spin;
    pl.setTransformedInversePos(m_transform, p);
    wl.setRotatedInverseDir(m_transform.getRotation(), m_angularVelocity);
    vl.setRotatedInverseDir(m_transform.getRotation(), v);
    vfl.setRotatedInverseDir(m_transform.getRotation(), m_linearVelocity);
    // With an unrotated frame, a spin of 1 about z and the local point (2, 0, 0), the cross
    // product is (0, 2, 0); a world velocity of (0, 2, 0) then comes out as zero, since the point
    // just rides along.
    spin.setCross(wl, pl);
    spin.add(vfl);
    velocityOut.setSub(vl, spin);
}

void zvaiReferenceFrame::transformStateToLocal(const zvVector4f& position, const zvVector4f& forward,
                                               const zvVector4f& velocity, const zvVector4f& up,
                                               zvVector4f& positionOut, zvVector4f& forwardOut, zvVector4f& velocityOut,
                                               zvVector4f& upOut) const
{
    zvVector4f localVelocity;
    transformVelocityToLocal(position, velocity, localVelocity);
    // A turn of 0.5 about up in a frame spinning at 2 about up becomes -1.5.
    const zvSimdReal w = velocity.getW() - m_angularVelocity.dot<3>(up);
    positionOut.setTransformedInversePos(m_transform, position);
    forwardOut.setRotatedInverseDir(m_transform.getRotation(), forward);
    upOut.setRotatedInverseDir(m_transform.getRotation(), up);
    velocityOut.setXYZ_W(localVelocity, w);
}

void zvaiReferenceFrame::transformVelocityToWorld(const zvVector4f& localPoint, const zvVector4f& localVelocity,
                                                  zvVector4f& velocityOut) const
{
    zvVector4f rp, spin, rv;
    // Rotated without the translation, because the cross product needs the arm from the frame's
    // origin, not a world position.
    rp.setRotatedDir(m_transform.getRotation(), localPoint);
    spin.setCross(m_angularVelocity, rp);
    rv.setRotatedDir(m_transform.getRotation(), localVelocity);
    velocityOut.setAdd(m_linearVelocity, spin);
    velocityOut.add(rv);
}

void zvaiReferenceFrame::transformStateToWorld(const zvVector4f& localPosition, const zvVector4f& localDirection,
                                               const zvVector4f& localVelocity, const zvVector4f& up,
                                               zvVector4f& positionOut, zvVector4f& directionOut,
                                               zvVector4f& velocityOut) const
{
    zvVector4f worldVelocity;
    transformVelocityToWorld(localPosition, localVelocity, worldVelocity);
    // Here up must be the world vector, not the upOut of transformStateToLocal, because it is
    // multiplied with the world angular velocity.
    const zvSimdReal w = localVelocity.getW() + m_angularVelocity.dot<3>(up);
    positionOut.setTransformedPos(m_transform, localPosition);
    directionOut.setRotatedDir(m_transform.getRotation(), localDirection);
    velocityOut.setXYZ_W(worldVelocity, w);
}
