// Templates of zvcdGskImpl (included by zvcdGskImpl.h).

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/Math/Vector/zvVector4.h>

namespace zvcdGskDetail
{
    ZV_FORCE_INLINE bool isFinite3(const zvVector4f& v)
    {
        const __m128 a = zvSseMath::quadAbs(v.m_quad);
        return (_mm_movemask_ps(_mm_cmplt_ps(a, _mm_set1_ps(3.40282347e38f))) & 7) == 7;
    }
}

template <typename SHAPE_INTERFACE>
int zvcdGskImpl::getClosestPointUsingCache(const SHAPE_INTERFACE& shapeInterface, const void* shapeA, const void* shapeB,
                                           const zvcdGsk::GetClosestPointInput& input, zvcdGsk::Cache& cache,
                                           zvcdGsk::GetClosestPointOutput& output)
{
    zvcdVertex verticesB[4];
    int dimA, dimB;
    shapeInterface.getCachedVertices(cache, shapeA, shapeB, dimA, m_verticesA, dimB, verticesB);
    const int status = getClosestPoint(shapeInterface, shapeA, shapeB, input, verticesB, dimA, dimB, output);
    writeCache(dimA, dimB, status, cache);
    return status;
}

template <typename SHAPE_INTERFACE>
int zvcdGskImpl::getClosestPoint(const SHAPE_INTERFACE& shapeInterface, const void* shapeA, const void* shapeB,
                                 const zvcdGsk::GetClosestPointInput& input, const zvcdVertex* verticesBinB, int& dimAInOut,
                                 int& dimBInOut, zvcdGsk::GetClosestPointOutput& output)
{
    ZV_ASSERT(0x2F0E3A01, input.m_aTb.isOk(), "input.m_aTb.isOk()");
    ZV_ASSERT(0x2F0E3A02, input.m_aTb.getRotation().isOk(), "input.m_aTb.getRotation().isOk()");
    int dimA = dimAInOut;
    int dimB = dimBInOut;
    ZV_ASSERT(0x2F0E3A03, dimA > 0 && dimA <= 3 && dimB > 0 && dimB <= 3, "dimA>0 && dimA<=3 && dimB>0 && dimB<=3");
    // Slots beyond four do not exist; an invalid pair reaches the reduction, which reports penetration.
    dimA = zvClamp(dimA, 0, 4);
    dimB = zvClamp(dimB, 0, 4);
    if (dimB >= 1)
        zvVector4Util::transformPoints(input.m_aTb, verticesBinB, dimB, m_verticesBinA);
    else
        ZV_ASSERT(0x2F0E3A04, false, "At least one element required");
    m_lastDimB = dimB;

    // The loop has no iteration limit: the growing tolerance ends it, so it must grow.
    float growth = input.m_epsilonGrowth;
    if (!(growth > 1.0f))
        growth = 1.4f;
    const zvSimdReal epsGrowth(growth);
    zvSimdReal eps(1e-5f);
    int status = zvcdGsk::STATUS_OK;

    for (;;)
    {
        eps = eps * epsGrowth;
        zvVector4f p;
        const int r = reduceDimension(dimA, dimB, p, false);
        const zvSimdReal len2 = p.lengthSquared<3>();
        const zvSimdReal inv = len2.sqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
        zvVector4f n;
        n.setMul(p, inv);
        zvVector4f ab;
        ab.setSub(m_verticesA[0], m_verticesBinA[0]);
        const zvSimdReal d = ab.dot<3>(p) * inv;
        const zvSimdReal eps2 = eps * eps;

        // Unordered comparisons count as "less than", so a NaN direction goes to the touching branch.
        if (r != REDUCE_DIMENSION_OK || !(d.getReal() >= eps.getReal()) || !(len2.getReal() >= (eps2 * eps2).getReal()))
        {
            if (!input.m_computePenetration)
            {
                if (dimA + dimB > 4)
                {
                    if (dimA > dimB)
                    {
                        dimA = 3;
                        dimB = 1;
                    }
                    else
                    {
                        dimA = 1;
                        dimB = 3;
                    }
                }
                status = zvcdGsk::STATUS_OVERLAPPING;
            }
            else
            {
                ZV_TIMER_BEGIN("TtPenetration");
                zvVector4f scratch;
                status = solvePenetration(shapeInterface, shapeA, shapeB, input, &dimA, &dimB, output, &scratch);
                zvVector4f distance;
                zvVector4::storeTo(output.m_distance, distance);
                const float dist = distance.getComponent<0>();
                ZV_ASSERT(0x2F0E3A05, dist > -1000 && dist < 1000, "output.getDistance().getReal()>-1000 && output.getDistance().getReal()<1000");
                ZV_TIMER_END();
            }
            break;
        }

        zvVector4f negN;
        negN.setNeg<4>(n);
        zvcdVertex newA, newB, newBinA;
        shapeInterface.getSupportingVertices(shapeA, negN, shapeB, &input.m_aTb, newA, newB, newBinA);
        newBinA.setXYZ_W(newBinA, newB);

        zvVector4f diff;
        diff.setSub(newA, newBinA);
        const zvSimdReal t0 = n.dot<3>(diff);
        auto towardsA = [&](const zvVector4f& v) {
            zvVector4f t;
            t.setSub(newA, v);
            return -n.dot<3>(t);
        };
        auto towardsB = [&](const zvVector4f& v) {
            zvVector4f t;
            t.setSub(newBinA, v);
            return n.dot<3>(t);
        };
        const zvSimdReal tA = towardsA(m_verticesA[0]);
        const zvSimdReal tB = towardsB(m_verticesBinA[0]);

        // Plain float comparisons: a NaN never counts as progress, so the loop cannot cycle on it.
        const float epsF = eps.getReal();
        const int g = (input.m_earlyOutDistance.getComponent<0>() < t0.getReal() ? 1 : 0) | (epsF < tA.getReal() ? 2 : 0) |
                      (epsF < tB.getReal() ? 4 : 0);
        bool converged = (g == 0);
        if (!converged && (g & 1))
        {
            output.m_distance.setAll(t0);
            output.m_normalInA = n;
            status = zvcdGsk::STATUS_PD_DISTANCE_TOO_BIG;
            break;
        }
        if (!converged)
        {
            const bool addToB = g == 4 || (g == 6 && tB.getReal() > tA.getReal());
            if (!addToB)
            {
                if ((dimA >= 2 && towardsA(m_verticesA[1]).getReal() < epsF) || (dimA == 3 && towardsA(m_verticesA[2]).getReal() < epsF))
                    converged = true;
                else
                {
                    for (int i = 0; i < dimA; ++i)
                        ZV_ASSERT(0x2F0E3A06, newA.getId() != m_verticesA[i].getId(), "newVertexA.getId() != m_verticesA[i].getId()");
                    m_verticesA[dimA] = newA;
                    dimA += 1;
                    continue;
                }
            }
            else
            {
                if ((dimB >= 2 && towardsB(m_verticesBinA[1]).getReal() < epsF) || (dimB == 3 && towardsB(m_verticesBinA[2]).getReal() < epsF))
                    converged = true;
                else
                {
                    for (int i = 0; i < dimB; ++i)
                        ZV_ASSERT(0x2F0E3A07, newBinA.getId() != m_verticesBinA[i].getId(),
                                  "newVertexBinA.getId() != m_verticesBinA[i].getId()");
                    m_verticesBinA[dimB] = newBinA;
                    dimB += 1;
                    continue;
                }
            }
        }

        output.m_distance.setAll(d);
        output.m_normalInA = n;
        if (dimA == 1)
            output.m_pointAinA = m_verticesA[0];
        else if (dimB == 1)
            output.m_pointAinA.setAddMul(m_verticesBinA[0], n, d);
        else
            output.m_pointAinA = m_pointOnA;
        status = zvcdGsk::STATUS_OK;
        break;
    }

    if (status < zvcdGsk::STATUS_PD_DISTANCE_TOO_BIG)
    {
        const zvSimdReal l2 = output.m_normalInA.lengthSquared<3>();
        const float len = (l2 * l2.sqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>()).getReal();
        ZV_ASSERT(0x2F0E3A08, len < 1.1f && len > 0.9f,
                  "result >= zvcdGsk::STATUS_PD_DISTANCE_TOO_BIG || (output.m_normalInA.length<3>().getReal() < 1.1f && "
                  "output.m_normalInA.length<3>().getReal() > 0.9f)");
    }
    dimAInOut = dimA;
    dimBInOut = dimB;
    return status;
}

template <typename SHAPE_INTERFACE>
bool zvcdGskImpl::rayCast(const SHAPE_INTERFACE& shapeInterface, const void* shapeA, const void* shapeB,
                          const zvcdGsk::RayCastInput& input, const zvcdGsk::Cache& cache, zvVector4f& fractionInOut,
                          zvVector4f& normalOut)
{
    ZV_ASSERT(0x2F0E3A10, shapeA != ZV_NULL, "shapeA != ZV_NULL");
    if (shapeA == ZV_NULL)
        return false;
    // Non-finite input never converges (NaN defeats the stall test): no hit.
    if (!zvcdGskDetail::isFinite3(input.m_from) || !zvcdGskDetail::isFinite3(input.m_direction) ||
        !zvcdGskDetail::isFinite3(input.m_radiusAndTolerance))
        return false;

    const zvVector4f& dir = input.m_direction;
    const zvSimdReal len2 = dir.lengthSquared<3>();
    if (len2.isLess(zvSimdReal_EpsSqrd))
        return false;
    const zvSimdReal invLen = len2.sqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    const zvSimdReal radius = input.m_radiusAndTolerance.getX();
    const zvSimdReal touch2 = input.m_radiusAndTolerance.getY();

    zvSimdReal lambda = zvSimdReal_0;
    zvVector4f x = input.m_from;
    zvVector4f candidateNormal;
    candidateNormal.setZero();

    {
        int cdA = 0, cdB = 0;
        zvcdVertex cachedB[4];
        shapeInterface.getCachedVertices(cache, shapeA, shapeB, cdA, m_verticesA, cdB, cachedB);
    }
    zvVector4f v;
    v.setSub(x, m_verticesA[0]);
    zvVector4f n;
    n.setNormalized<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(v);

    int dimA = 0;
    int dimB = 1;
    zvSimdReal d(1e7f);
    zvSimdReal thr = zvSimdReal_EpsSqrd;
    int stalls = 0;

    if (!(d * d).isLessEqual(touch2))
    {
        for (;;)
        {
            zvcdVertex sa, sb, sbInA;
            shapeInterface.getSupportingVertices(shapeA, v, shapeB, &input.m_aTb, sa, sb, sbInA);
            zvcdVertex w;
            w.setSub(sa, sbInA);
            w.setWBits(0x7FC00000);
            m_verticesA[dimA] = w;

            bool joins = true;
            const zvSimdReal vw = v.dot<3>(w) + thr;
            for (int i = 0; i < dimA; ++i)
                if (!v.dot<3>(m_verticesA[i]).isLess(vw))
                    joins = false;
            if (joins)
                dimA += 1;

            zvVector4f wr;
            wr.setAddMul(w, n, radius);
            zvVector4f xw;
            xw.setSub(x, wr);
            const zvSimdReal s = xw.dot<3>(v);
            if (s.isGreaterZero())
            {
                const zvSimdReal vd = v.dot<3>(dir);
                if (vd.isGreaterEqualZero())
                    return false;
                lambda = lambda - s * vd.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>();
                if (lambda.isGreaterEqual(zvSimdReal_1))
                    return false;
                x.setAddMul(input.m_from, dir, lambda);
                candidateNormal = n;
            }

            ZV_ASSERT(0x2F0E3A11, dimA <= 4, "dimA <= 4");
            const zvVector4f vOld = v;
            m_verticesBinA[0] = x;
            dimB = 1;
            if (reduceDimension(dimA, dimB, m_searchDirection, true) != REDUCE_DIMENSION_OK)
                break;
            dimB = 1;
            v.setNeg<4>(m_searchDirection);
            m_searchDirection = v;
            m_lastDimB = 1;
            if (!zvcdGskDetail::isFinite3(v))
                return false;
            n.setNormalized<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(v);

            for (int i = 0; i < dimA; ++i)
            {
                zvVector4f xa;
                xa.setSub(x, m_verticesA[i]);
                zvSimdReal di;
                di.setAbs(xa.dot<3>(n));
                d.setMin(d, di);
            }

            thr = thr * zvSimdReal_2;
            zvVector4f dv;
            dv.setSub(v, vOld);
            if (dv.lengthSquared<3>().isLess(thr))
            {
                stalls += 1;
                if (stalls >= 3)
                    break;
            }
            if ((d * d).isLessEqual(touch2))
                break;
        }
    }

    if (lambda.isLess(fractionInOut.getX()) && (zvSimdReal_1 - lambda).isGreaterEqual(zvSimdReal_Eps * invLen))
    {
        fractionInOut.setAll(lambda);
        normalOut = candidateNormal;
        return true;
    }
    return false;
}
