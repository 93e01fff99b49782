/*
 * Searches for the unit direction in A's space that separates two convex shapes most, or along
 * which they overlap least, using support queries alone. Every candidate passes through one test
 * that updates a shared record, and the search steers by that record: the axis directions pick a
 * start, then tilted candidates around the current best refine it. The result is the best
 * direction tried, not a proven optimum.
 */
#include <Rigidsim/Internal/Collide/Gjk/Penetration/zvpSeparatingDirectionSearch.h>

#include <Common/Base/Math/Vector/zvVectorConstants.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>

void zvpSeparatingDirectionSearch::evaluateSeparatingDirection(const zvpConvexShape* shapeA,
                                                               const zvpConvexShape* shapeB, const zvTransformf& aTb,
                                                               const zvVector4f& d, Candidate& record)
{
    // A is queried against d and B along it, so (a - b) . d is the smallest gap along d over all
    // point pairs. If A starts at 1 along d and B ends at 3, the separation is -2, an overlap of
    // 2.
    zvVector4f minusD;
    minusD.setNeg<4>(d);
    zvcdVertex a, b;
    shapeA->getSupportingVertex(minusD, a);
    zvVector4f dB;
    dB.setRotatedInverseDir(aTb.getRotation(), d);
    shapeB->getSupportingVertex(dB, b);
    zvVector4f bInA, ab;
    bInA.setTransformedPos(aTb, b);
    ab.setSub(a, bInA);
    const zvReal separation = ab.dot<3>(d).getReal();
    if (separation > record.m_directionAndSeparation.getComponent<3>())
    {
        record.m_vertexA = a;
        record.m_vertexBinB = b;
        record.m_directionAndSeparation.setXYZ_W(d, zvSimdReal(separation));
    }
}

void zvpSeparatingDirectionSearch::searchSeparatingDirection(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB,
                                                             const zvTransformf& aTb, zvVector4f& vertexA,
                                                             zvVector4f& vertexBinB, zvpGskOut& out)
{
    ZV_ASSERT(0x64211C2F, (reinterpret_cast<zvUlong>(&out.m_distance) & 3) == 0,
              "pointer must be aligned to native size of zvFloat32.");
    Candidate record;
    record.m_vertexA.setZero();
    record.m_vertexBinB.setZero();
    record.m_directionAndSeparation.setZero();
    record.m_directionAndSeparation.setW(zvSimdReal::getConstant<ZV_QUADREAL_MINUS_MAX>());

    for (int axis = 0; axis < 3; ++axis)
    {
        zvVector4f d;
        d.setZero();
        d.setComponent(axis, 1.0f);
        evaluateSeparatingDirection(shapeA, shapeB, aTb, d, record);
        d.setNeg<4>(d);
        evaluateSeparatingDirection(shapeA, shapeB, aTb, d, record);
    }

    // Steps 0.99, 0.49005, ...: ten passes before the spread falls under 0.001.
    zvReal b = 1.0f;
    while (b > 0.001f)
    {
        const zvReal c = 0.99f * b;
        zvVector4f d;
        // The centre is read once per pass, so all four candidates surround the same direction
        // even when one of them improves the record midway.
        d.setXYZ_0(record.m_directionAndSeparation);
        const zvReal x = d.getComponent<0>(), y = d.getComponent<1>(), z = d.getComponent<2>();
        zvVector4f l, o;
        // Both choices are perpendicular to d; taking the longer keeps the normalisation away from
        // zero. For d = (0, 1, 0) the first would be the zero vector, so the second gives (-1, 0,
        // 0).
        if (x * x + z * z > x * x + y * y)
            l.set(-z, 0.0f, x, 0.0f);
        else
            l.set(-y, x, 0.0f, 0.0f);
        l.normalize<3>();
        o.setCross(d, l);
        const zvSimdReal step(c);
        zvVector4f candidates[4];
        candidates[0].setAddMul(d, l, step);
        candidates[1].setSubMul(d, l, step);
        candidates[2].setAddMul(d, o, step);
        candidates[3].setSubMul(d, o, step);
        // All four lie at the same distance from the origin: one factor normalises them.
        const zvSimdReal factor = candidates[0].lengthInverse<3>();
        for (zvVector4f& candidate : candidates)
        {
            candidate.mul(factor);
            evaluateSeparatingDirection(shapeA, shapeB, aTb, candidate, record);
        }
        b = 0.5f * c;
    }

    vertexA = record.m_vertexA;
    vertexBinB = record.m_vertexBinB;
    out.m_normalInA = record.m_directionAndSeparation;
    out.m_pointAinA = record.m_vertexA;
    out.m_distance = record.m_directionAndSeparation.getComponent<3>();
}
