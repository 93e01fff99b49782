#pragma once

// Four points in transposed form: one vector of the four x values, one of
// the y values, one of the z values.

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Container/Array/zvArray.h>

class zvFourTransposedPoints
{
public:
    zvFourTransposedPoints() = default;

    ZV_FORCE_INLINE void set(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2, const zvVector4f& p3)
    {
        __m128 a = p0.m_quad, b = p1.m_quad, c = p2.m_quad, d = p3.m_quad;
        _MM_TRANSPOSE4_PS(a, b, c, d);
        m_vertices[0].m_quad = a;
        m_vertices[1].m_quad = b;
        m_vertices[2].m_quad = c;
    }
    /// The four points (w lanes 0).
    ZV_FORCE_INLINE void extract(zvVector4f& p0, zvVector4f& p1, zvVector4f& p2, zvVector4f& p3) const
    {
        __m128 a = m_vertices[0].m_quad, b = m_vertices[1].m_quad, c = m_vertices[2].m_quad, d = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(a, b, c, d);
        p0.m_quad = a;
        p1.m_quad = b;
        p2.m_quad = c;
        p3.m_quad = d;
    }
    /// Each coordinate vector minus the point's broadcast coordinate.
    ZV_FORCE_INLINE void setSub(const zvFourTransposedPoints& a, const zvVector4f& p)
    {
        m_vertices[0].setSub(a.m_vertices[0], p.broadcast<0>());
        m_vertices[1].setSub(a.m_vertices[1], p.broadcast<1>());
        m_vertices[2].setSub(a.m_vertices[2], p.broadcast<2>());
    }
    /// Coordinate i of each point = column i of the rotation . the point.
    ZV_FORCE_INLINE void setRotatedInverseDir(const zvMatrix3f& r, const zvFourTransposedPoints& a)
    {
        const zvVector4f x = a.m_vertices[0], y = a.m_vertices[1], z = a.m_vertices[2];
        const zvVector4f* c[3] = {&r.m_col0, &r.m_col1, &r.m_col2};
        for (int i = 0; i < 3; i++)
        {
            zvVector4f v;
            v.setMul(x, c[i]->broadcast<0>());
            v.addMul(y, c[i]->broadcast<1>());
            v.addMul(z, c[i]->broadcast<2>());
            m_vertices[i] = v;
        }
    }
    /// The inverse of a transform: translation subtracted, then the transposed rotation.
    ZV_FORCE_INLINE void setTransformedInversePos(const zvTransformf& t, const zvFourTransposedPoints& a)
    {
        zvFourTransposedPoints d;
        d.setSub(a, t.m_translation);
        setRotatedInverseDir(t.m_rotation, d);
    }

    zvVector4f m_vertices[3];
};
static_assert(sizeof(zvFourTransposedPoints) == 48 && alignof(zvFourTransposedPoints) == 16);

namespace zvVector4Util
{
    /// Appends ceil(count / 4) blocks; a last partial block repeats its last point. Fails when the array cannot grow.
    zvResult packTransposedVertices(const zvVector4f* points, int count, zvArray<zvFourTransposedPoints>& blocks);
    /// Writes count vertices with their index in w, padded to a multiple of 4 by repeating the last one.
    void unpackTransposedVertices(const zvFourTransposedPoints* blocks, int count, zvVector4f* out);
}
