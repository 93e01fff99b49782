#pragma once

ZV_FORCE_INLINE void zvQuaternionf::setMul(const zvQuaternionf& a, const zvQuaternionf& b)
{
    const zvSimdReal wa = a.m_vec.getW(), wb = b.m_vec.getW();
    zvVector4f v;
    v.setCross(a.m_vec, b.m_vec);
    v.addMul(b.m_vec, wa);
    v.addMul(a.m_vec, wb);
    const zvSimdReal w = wa * wb - a.m_vec.dot<3>(b.m_vec);
    m_vec.setXYZ_W(v, w);
}

ZV_FORCE_INLINE void zvQuaternionf::setInverseMul(const zvQuaternionf& a, const zvQuaternionf& b)
{
    const zvSimdReal wa = a.m_vec.getW(), wb = b.m_vec.getW();
    zvVector4f v;
    v.setCross(b.m_vec, a.m_vec);
    v.addMul(b.m_vec, wa);
    v.subMul(a.m_vec, wb);
    const zvSimdReal w = wa * wb + a.m_vec.dot<3>(b.m_vec);
    m_vec.setXYZ_W(v, w);
}

ZV_FORCE_INLINE void zvQuaternionf::setMulInverse(const zvQuaternionf& a, const zvQuaternionf& b)
{
    const zvSimdReal wa = a.m_vec.getW(), wb = b.m_vec.getW();
    zvVector4f c;
    c.setCross(a.m_vec, b.m_vec);
    zvVector4f v;
    v.setMul(a.m_vec, wb);
    v.subMul(b.m_vec, wa);
    v.sub(c);
    const zvSimdReal w = wa * wb + a.m_vec.dot<3>(b.m_vec);
    m_vec.setXYZ_W(v, w);
}

/// 2*((v.p) v + (w*w - 0.5) p +- w (v x p))
ZV_FORCE_INLINE void zvVector4f::setRotatedDirQuaternion(const zvQuaternionf& q, const zvVector4f& p)
{
    const zvSimdReal w = q.m_vec.getW();
    zvVector4f c;
    c.setCross(q.m_vec, p);
    zvVector4f r;
    r.setMul(q.m_vec, q.m_vec.dot<3>(p));
    r.addMul(p, w * w - zvSimdReal_Inv_2);
    r.addMul(c, w);
    m_quad = _mm_add_ps(r.m_quad, r.m_quad);
}

ZV_FORCE_INLINE void zvVector4f::setRotatedInverseDirQuaternion(const zvQuaternionf& q, const zvVector4f& p)
{
    const zvSimdReal w = q.m_vec.getW();
    zvVector4f c;
    c.setCross(q.m_vec, p);
    zvVector4f r;
    r.setMul(q.m_vec, q.m_vec.dot<3>(p));
    r.addMul(p, w * w - zvSimdReal_Inv_2);
    r.subMul(c, w);
    m_quad = _mm_add_ps(r.m_quad, r.m_quad);
}
