#pragma once

// Frame construction shared by the joint set-ups: frames keep the principal
// axis in column 0, a perpendicular in column 1 and their cross product in
// column 2; world-space input is expressed in each body.

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/Math/zvMath.h>
#include <Physics/Constraint/Atom/zvpConstraintAtom.h>

#include <bit>

namespace zvpConstraintFrameUtil
{
    /// pi as a float (bit pattern 0x40490FDB).
    inline constexpr zvReal PI = std::bit_cast<zvReal>(0x40490FDBu);

    /// Both frame rotations orthonormal within 1e-5.
    ZV_FORCE_INLINE bool areOrthonormal(const zvRotationf& a, const zvRotationf& b)
    {
        return a.isOrthonormal(1e-5f) && b.isOrthonormal(1e-5f);
    }

    /// Estimate-plus-Newton normalisation of x, y, z; a zero vector stays zero.
    ZV_FORCE_INLINE zvVector4f normalized(const zvVector4f& v)
    {
        zvVector4f n;
        n.setNormalized<3>(v);
        return n;
    }

    /// The normalised perpendicular: (-z, 0, x) when y^2 < z^2, else (-y, x, 0).
    ZV_FORCE_INLINE zvVector4f perpendicular(const zvVector4f& axis)
    {
        zvVector4f p;
        zvVector4Util::computeUnitPerpendicular(axis, p);
        return p;
    }

    /// |a . b| (x, y, z).
    ZV_FORCE_INLINE zvReal absDot(const zvVector4f& a, const zvVector4f& b)
    {
        return zvMath::fabs(a.dot<3>(b).getReal());
    }

    /// Columns c0, c1 and c0 x c1.
    ZV_FORCE_INLINE void setColumns(const zvVector4f& c0, const zvVector4f& c1, zvMatrix3f& out)
    {
        zvVector4f c2;
        c2.setCross(c0, c1);
        out.setColumns(c0, c1, c2);
    }

    /// Column 0 the axis as given, column 1 its normalised perpendicular, column 2 their cross product.
    ZV_FORCE_INLINE void setAxisFrame(const zvVector4f& axis, zvMatrix3f& out)
    {
        setColumns(axis, perpendicular(axis), out);
    }

    /// Columns of world (world directions) expressed in the body: R^T world.
    ZV_FORCE_INLINE void toBody(const zvTransformf& body, const zvMatrix3f& world, zvMatrix3f& out)
    {
        out.setTransposeMul(body.getRotation(), world);
    }

    ZV_FORCE_INLINE zvVector4f directionInBody(const zvTransformf& body, const zvVector4f& direction)
    {
        zvVector4f d;
        d.setRotatedInverseDir(body.getRotation(), direction);
        return d;
    }

    /// R^T (point - t).
    ZV_FORCE_INLINE zvVector4f pointInBody(const zvTransformf& body, const zvVector4f& point)
    {
        zvVector4f p;
        p.setTransformedInversePos(body, point);
        return p;
    }

    /// Frames in both bodies from world columns and a world pivot.
    ZV_FORCE_INLINE void toBodies(const zvTransformf& bodyA, const zvTransformf& bodyB, const zvMatrix3f& world,
                                  const zvVector4f& pivot, zvpSetLocalTransformsConstraintAtom& transforms)
    {
        toBody(bodyA, world, transforms.m_transformA.getRotation());
        toBody(bodyB, world, transforms.m_transformB.getRotation());
        transforms.m_transformA.setTranslation(pointInBody(bodyA, pivot));
        transforms.m_transformB.setTranslation(pointInBody(bodyB, pivot));
    }

    /// World columns (normalised axis0, normalised axis1, their cross product) expressed in both bodies.
    ZV_FORCE_INLINE void axesToBodies(const zvTransformf& bodyA, const zvTransformf& bodyB, const zvVector4f& axis0,
                                      const zvVector4f& axis1, zvMatrix3f& rotationA, zvMatrix3f& rotationB)
    {
        zvMatrix3f world;
        setColumns(normalized(axis0), normalized(axis1), world);
        toBody(bodyA, world, rotationA);
        toBody(bodyB, world, rotationB);
    }

    /// The squared length is within 1e-5 of 1.
    ZV_FORCE_INLINE bool isUnitLength(const zvVector4f& v)
    {
        return !(zvMath::fabs(v.lengthSquared<3>().getReal() - 1.0f) > 1e-5f);
    }

    /// A frame from a world axis (setAxisFrame) and a world pivot, expressed in the body.
    ZV_FORCE_INLINE void setAxisFrameInBody(const zvTransformf& body, const zvVector4f& axis, const zvVector4f& pivot,
                                            zvTransformf& frameOut)
    {
        zvMatrix3f world;
        setAxisFrame(axis, world);
        toBody(body, world, frameOut.getRotation());
        frameOut.setTranslation(pointInBody(body, pivot));
    }

    /// Pivots stored; per body, columns (normalised axis, normalised perpendicular, their cross product).
    ZV_FORCE_INLINE void setBodyFrames(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvVector4f& axisA,
                                       const zvVector4f& axisB, const zvVector4f& perpA, const zvVector4f& perpB,
                                       zvpSetLocalTransformsConstraintAtom& transforms)
    {
        transforms.m_transformA.setTranslation(pivotA);
        transforms.m_transformB.setTranslation(pivotB);
        setColumns(normalized(axisA), normalized(perpA), transforms.m_transformA.getRotation());
        setColumns(normalized(axisB), normalized(perpB), transforms.m_transformB.getRotation());
    }
} // namespace zvpConstraintFrameUtil
