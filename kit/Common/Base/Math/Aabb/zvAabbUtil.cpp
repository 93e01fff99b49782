/*
 * Builds boxes around point sets, carries boxes through transforms, and prepares the sample
 * transforms of a moving body's step. The point functions grow an empty box point by point. The
 * transform functions reduce a box to center and half extents, so that the eight corners need not
 * be transformed. The sweep setup picks how many intermediate transforms to record from the
 * rotation angle of the step.
 */
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Base/Math/QTransform/zvQTransformf.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>

#include <bit>

namespace
{
    ZV_FORCE_INLINE void finishPointBox(int count, zvAabb& out)
    {
        // With no points the box keeps the inverted extremes from setEmpty, so callers can still
        // recognise it with isEmpty.
        if (count > 0)
        {
            out.m_min.setXYZ_0(out.m_min);
            out.m_max.setXYZ_0(out.m_max);
        }
    }

    /// sum over the columns of |column * half extent component|
    ZV_FORCE_INLINE void rotateHalfExtents(const zvMatrix3f& r, const zvVector4f& he, zvVector4f& out)
    {
        // Taking absolute values before summing gives the farthest reach on each axis. For a
        // quarter turn about z, half extents (1, 2, 3) give columns (0, 1, 0), (-2, 0, 0) and (0,
        // 0, 3), hence (2, 1, 3).
        zvVector4f c0, c1, c2;
        c0.setMul(r.m_col0, he.broadcast<0>());
        c1.setMul(r.m_col1, he.broadcast<1>());
        c2.setMul(r.m_col2, he.broadcast<2>());
        c0.setAbs(c0);
        c1.setAbs(c1);
        c2.setAbs(c2);
        out.setAdd(c0, c1);
        out.add(c2);
    }

    void transformCenterAndExtent(const zvTransformf& t, const zvVector4f& center, const zvVector4f& halfExtent, zvAabb& out)
    {
        zvVector4f c, h;
        c.setTransformedPos(t, center);
        rotateHalfExtents(t.m_rotation, halfExtent, h);
        // The result encloses the rotated box and can be larger than it: a cube of half extent 1
        // turned 45 degrees about z reaches about 1.414 on x and y.
        out.m_min.setSub(c, h);
        out.m_max.setAdd(c, h);
    }

    /// Start-of-step style evaluation: linear blend of the rotations, normalised.
    void linearTransformAt(const zvSweptTransformf& st, zvSimdReal time, zvTransformf& out)
    {
        const zvSimdReal u = zvSweptTransformfUtil::getInterpolationValue(st, time, zvSimdReal_0);
        zvQuaternionf q;
        q.m_vec.setInterpolate(st.m_rotation0.m_vec, st.m_rotation1.m_vec, u);
        // A blend of two different unit quaternions is shorter than one, about 0.924 halfway
        // between rotations 90 degrees apart, and would otherwise give a scaled matrix.
        q.normalize();
        out.m_rotation.setFromQuaternion(q);
        zvVector4f c;
        c.setInterpolate(st.m_centerOfMass0, st.m_centerOfMass1, u);
        zvVector4f r;
        r.setRotatedDir(out.m_rotation, st.m_centerOfMassLocal);
        // The blended position is that of the center of mass, so the rotated local offset is
        // subtracted to get the body's origin.
        out.m_translation.setSub(c, r);
    }
}

void zvAabbUtil::calcAabbOfPoints(const zvVector4f* points, int count, zvAabb& out)
{
    out.setEmpty();
    for (int i = 0; i < count; i++)
        out.includePoint(points[i]);
    finishPointBox(count, out);
}

void zvAabbUtil::calcAabbOfPointPointers(const zvVector4f* const* points, int count, zvAabb& out)
{
    out.setEmpty();
    for (int i = 0; i < count; i++)
        out.includePoint(*points[i]);
    finishPointBox(count, out);
}

void zvAabbUtil::calcAabbOfFloat3Array(const zvFloat32* first, int count, int strideBytes, zvAabb& out)
{
    out.setEmpty();
    const char* p = reinterpret_cast<const char*>(first);
    // The stride is in bytes and three floats are taken per step, so positions may sit among other
    // vertex data.
    for (int i = 0; i < count; i++, p += strideBytes)
    {
        zvVector4f v;
        v.load<3, ZV_IO_ELEMENT_ALIGNED>(reinterpret_cast<const zvFloat32*>(p));
        out.includePoint(v);
    }
    finishPointBox(count, out);
}

void zvAabbUtil::transformAabb(const zvTransformf& t, const zvAabb& box, zvAabb& out)
{
    zvVector4f c, h;
    box.getCenter(c);
    box.getHalfExtents(h);
    transformCenterAndExtent(t, c, h, out);
}

void zvAabbUtil::transformAabbExpanded(const zvTransformf& t, const zvAabb& box, const zvVector4f& extra, zvAabb& out)
{
    zvVector4f c, h, hw;
    box.getCenter(c);
    box.getHalfExtents(h);
    zvVector4f center;
    center.setTransformedPos(t, c);
    rotateHalfExtents(t.m_rotation, h, hw);
    // Added after the rotation, so extra widens the box along the target space's axes, not the
    // box's own.
    hw.add(extra);
    out.m_min.setSub(center, hw);
    out.m_max.setAdd(center, hw);
}

void zvAabbUtil::transformAabbByQTransform(const zvQTransformf& t, const zvAabb& box, zvAabb& out)
{
    zvTransformf m;
    m.m_rotation.setFromQuaternion(t.m_rotation);
    m.m_translation = t.m_translation;
    transformAabb(m, box, out);
}

void zvAabbUtil::transformAabbByQsTransform(const zvQsTransformf& t, const zvAabb& box, zvAabb& out)
{
    zvTransformf m;
    m.m_rotation.setFromQuaternion(t.m_rotation);
    m.m_translation = t.m_translation;
    zvVector4f c, h;
    box.getCenter(c);
    box.getHalfExtents(h);
    // Scale applies in the box's local space, before rotation, to the center as well as the
    // extents.
    c.mul(t.m_scale);
    h.mul(t.m_scale);
    // A negative scale mirrors the box: half extent 3 scaled by -2 becomes -6 and is made 6 again,
    // while the center keeps its sign.
    h.setAbs(h);
    transformCenterAndExtent(m, c, h, out);
}

void zvAabbUtil::transformAabbCenterHalfExtents(const zvTransformf& t, const zvVector4f& halfExtents, const zvVector4f& center,
                                                zvAabb& out)
{
    transformCenterAndExtent(t, center, halfExtents, out);
}

void zvAabbUtil::initSweptAabbInput(const zvMotionState* ms, SweptAabbInput& out)
{
    const zvSweptTransformf& st = ms->m_sweptTransform;
    out.m_motionState = ms;
    out.m_endTransform = ms->m_transform;
    out.m_numTransforms = 0;

    const zvSimdReal t0 = st.getBaseTime();
    // The start is evaluated from the sweep at its base time, while the end is copied from the
    // motion state's current transform.
    linearTransformAt(st, t0, out.m_startTransform);

    const zvSimdReal d = st.getInvDeltaTime();
    // A zero inverse duration leaves no time span to sample, so the count stays 0; returning here
    // also keeps zero from the unchecked reciprocal below.
    if (d.isEqualZero())
        return;

    const zvSimdReal a = ms->m_deltaAngle.getW();
    const zvSimdReal piOver8(std::bit_cast<zvReal>(0x3EC90FDBu));
    const zvSimdReal piOver4 = zvSimdReal_PiQuarter;
    const zvSimdReal one = zvSimdReal_1;
    zvSimdReal dt;
    dt.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(d);

    if (a.isLessEqual(piOver8))
    {
        zvSimdReal f;
        // The divisor is the small-angle form of cos(a). No rotation gives a factor of 1, and a =
        // pi/8 gives about 1 / 0.923 = 1.084.
        f.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(one - zvSimdReal_Inv_2 * a * a);
        out.m_transforms[0] = out.m_startTransform;
        out.m_transforms[0].m_translation.setW(f);
        out.m_numTransforms = 1;
    }
    else if (a.isLessEqual(piOver4))
    {
        zvSimdReal f;
        // Sampling mid-step halves the angle to either end, so this approximates 1 / cos(a/2); at
        // a = pi/4 the factor again reaches about 1.084.
        f.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(one - zvSimdReal(0.125f) * a * a);
        linearTransformAt(st, t0 + zvSimdReal_Inv_2 * dt, out.m_transforms[0]);
        out.m_transforms[0].m_translation.setW(f);
        out.m_numTransforms = 1;
    }
    else
    {
        zvSimdReal invPiOver8;
        invPiOver8.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(piOver8);
        // This is 1 + a / (pi/8), and the loop takes each whole k below it. For a = 1.0, n is
        // about 3.55, so k runs 1 to 3 and samples at about 0.28, 0.56 and 0.85 of the step.
        const zvSimdReal n = (piOver8 + a) * invPiOver8;
        zvSimdReal invN;
        invN.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(n);
        const zvSimdReal factor(std::bit_cast<zvReal>(0x3F8A8C15u));
        for (int k = 1; zvSimdReal(zvReal(k)).isLess(n); k++)
        {
            if (out.m_numTransforms >= SweptAabbInput::MAX_TRANSFORMS)
            {
                // The record has room for four: the sweep is covered as far as they reach.
                ZV_ASSERT(0x5E1A9B07, false, "The fixed-capacity Transforms array to small. Make it larger.");
                break;
            }
            zvTransformf& t = out.m_transforms[out.m_numTransforms++];
            linearTransformAt(st, t0 + zvSimdReal(zvReal(k)) * invN * dt, t);
            // The factor goes in last because linearTransformAt writes the whole translation, w
            // included.
            t.m_translation.setW(factor);
        }
    }
}
