#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpTriangleDegeneracy.h>

#include <atomic>

namespace
{
    std::atomic<zvReal> s_tolerance{1e-7f};
}

zvReal zvpTriangleDegeneracy::getTolerance()
{
    return s_tolerance.load(std::memory_order_relaxed);
}

void zvpTriangleDegeneracy::setTolerance(zvReal tolerance)
{
    s_tolerance.store(tolerance, std::memory_order_relaxed);
}

bool zvpTriangleDegeneracy::isDegenerate(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                         zvReal tolerance)
{
    if (!(tolerance >= 0.0f))
        return false;

    zvVector4f ab, ac, ba, bc, ka, kb;
    ab.setSub(a, b);
    ac.setSub(a, c);
    ka.setCross(ab, ac);
    ba.setSub(b, a);
    bc.setSub(b, c);
    kb.setCross(ba, bc);
    if (ka.lengthSquared<3>().getReal() < tolerance || kb.lengthSquared<3>().getReal() < tolerance)
        return true;

    // Lagrange's identity |u|^2 |w|^2 - (u.w)^2 = |u x w|^2, summed in double.
    alignas(16) zvReal u[4], w[4];
    ab.store<4, ZV_IO_VECTOR_ALIGNED>(u);
    zvVector4f cb;
    cb.setSub(c, b);
    cb.store<4, ZV_IO_VECTOR_ALIGNED>(w);
    const int order[3] = {1, 0, 2};
    double uu = 0.0, ww = 0.0, uw = 0.0;
    for (int i : order)
    {
        uu += double(u[i] * u[i]);
        ww += double(w[i] * w[i]);
        uw += double(u[i] * w[i]);
    }
    const zvReal p = zvReal(uu * ww);
    const zvReal q = zvReal(uw * uw);
    if (p != p || q != q)
        return false;
    return p - q == 0.0f;
}
