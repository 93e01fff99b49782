/*
 * Keeps one process-wide tolerance in an atomic and passes corners to the library's triangle test
 * with whichever tolerance the caller supplies.
 */
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpTriangleDegeneracy.h>

#include <Geometry/Internal/Util/zvcdTriangleUtil.h>

#include <atomic>

namespace
{
    std::atomic<zvReal> s_tolerance{1e-7f};
}

zvReal zvpTriangleDegeneracy::getTolerance()
{
    // Relaxed order is enough, since no other data is published with this value.
    return s_tolerance.load(std::memory_order_relaxed);
}

void zvpTriangleDegeneracy::setTolerance(zvReal tolerance)
{
    s_tolerance.store(tolerance, std::memory_order_relaxed);
}

bool zvpTriangleDegeneracy::isDegenerate(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                         zvReal tolerance)
{
    return zvcdTriangleUtil::isDegenerate(a, b, c, zvSimdReal(tolerance)) != 0;
}
