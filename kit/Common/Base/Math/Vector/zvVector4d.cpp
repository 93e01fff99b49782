/*
 * Defines the double-precision vector members that need the full matrix, quaternion and transform
 * types, plus checked access to the constant table. Most transforms delegate to the transform
 * object and write into this vector. The inverse forms spelled out here undo the steps in reverse
 * order.
 */
#include <Common/Base/Math/Vector/zvVector4d.h>
#include <Common/Base/Math/Matrix/zvTransformd.h>
#include <Common/Base/Math/QTransform/zvQTransformd.h>
#include <Common/Base/Math/QsTransform/zvQsTransformd.h>
#include <Common/Base/Math/Quaternion/zvQuaterniond.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

void initVectorConstantsDouble() {}

const zvQuadDoubleConstant& zvGetVectorConstantDoubleChecked(int k)
{
    ZV_ASSERT(0x2771FAA0, k > ZV_QUADREAL_BEGIN && k < ZV_QUADREAL_END, "unknown vector constant");
    // Repeats the asserted range so that execution continuing past the assert still cannot index
    // outside the table.
    if (k <= ZV_QUADREAL_BEGIN || k >= ZV_QUADREAL_END)
        return g_vectorConstantsDouble[0];
    return g_vectorConstantsDouble[k];
}

const zvVector4d& zvVector4d::getConstant(int k)
{
    return *reinterpret_cast<const zvVector4d*>(&zvGetVectorConstantDoubleChecked(k));
}

void zvVector4d::set(const zvVector4f& v)
{
    m_xy = _mm_cvtps_pd(v.m_quad);
    // _mm_cvtps_pd widens only the two low floats, so z and w are first moved down.
    m_zw = _mm_cvtps_pd(_mm_movehl_ps(v.m_quad, v.m_quad));
}

void zvVector4d::setRotatedDir(const zvMatrix3d& r, const zvVector4d& v)
{
    r.multiplyVector(v, *this);
}

void zvVector4d::setRotatedInverseDir(const zvMatrix3d& r, const zvVector4d& v)
{
    // The three dot products are held in locals before set writes, so v may be this vector.
    const zvDouble64 x = r.m_col0.dot<3>(v).getReal();
    const zvDouble64 y = r.m_col1.dot<3>(v).getReal();
    const zvDouble64 z = r.m_col2.dot<3>(v).getReal();
    set(x, y, z, 0.0);
}

void zvVector4d::setTransformedPos(const zvTransformd& t, const zvVector4d& p)
{
    t.transformPosition(p, *this);
}

void zvVector4d::setTransformedInversePos(const zvTransformd& t, const zvVector4d& p)
{
    t.transformInversePosition(p, *this);
}

void zvVector4d::setRotatedDirQuaternion(const zvQuaterniond& q, const zvVector4d& v)
{
    q.rotateDirection(v, *this);
}

void zvVector4d::setRotatedInverseDirQuaternion(const zvQuaterniond& q, const zvVector4d& v)
{
    q.rotateInverseDirection(v, *this);
}

void zvVector4d::setTransformedPos(const zvQTransformd& t, const zvVector4d& p)
{
    t.transformPosition(p, *this);
}

void zvVector4d::setTransformedInversePos(const zvQTransformd& t, const zvVector4d& p)
{
    // A local difference leaves p untouched, even when p is this vector.
    zvVector4d d;
    d.setSub(p, t.m_translation);
    t.m_rotation.rotateInverseDirection(d, *this);
}

void zvVector4d::setTransformedPosQs(const zvQsTransformd& t, const zvVector4d& p)
{
    t.transformPosition(p, *this);
}

void zvVector4d::setTransformedInversePosQs(const zvQsTransformd& t, const zvVector4d& p)
{
    zvVector4d d;
    d.setSub(p, t.m_translation);
    zvVector4d r;
    t.m_rotation.rotateInverseDirection(d, r);
    zvVector4d inv;
    // No zero check is made, so x, y and z of the scale must be nonzero. Scale is undone last
    // because the forward transform applies it first.
    inv.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(t.m_scale);
    setMul(inv, r);
}
