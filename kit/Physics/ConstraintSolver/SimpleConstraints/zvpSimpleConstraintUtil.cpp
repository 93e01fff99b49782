/*
 * Prepares a contact between two bodies once and then solves impulses against the prepared data.
 * buildInfo has to run first, because the velocity, impulse and solve functions read the Jacobian
 * columns, inverse-mass products and inverses it stores. solveContact projects the relative
 * velocity onto the basis, finds three impulses, limits them by friction and the cap, and passes
 * them to applyContactImpulse, which changes both velocities. getInverseEffectiveMass stands apart
 * and works from mass and inertia that are not inverted.
 */
#include <Physics/ConstraintSolver/SimpleConstraints/zvpSimpleConstraintUtil.h>

#include <Common/Base/System/Error/zvError.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
    // Floor under values about to be inverted. With two immovable bodies K00 is 0, and its stored
    // reciprocal becomes about 7.04e13 instead of infinity.
    constexpr zvReal EPS_SQRD = 1.4210855e-14f;
    /// The floor of the cubed guard: its single-precision product is below the normal range and flushes to zero
    /// in the kit's threads, so the inversion's zero-determinant rule is the one that acts.
    constexpr zvReal MIN_DETERMINANT = 0.0f;
    /// 2^64: the factor of a zero determinant.
    constexpr zvReal ZERO_DETERMINANT_FACTOR = 1.8446726e19f;

    // Has no guard against zero, so callers floor or test the argument first.
    ZV_FORCE_INLINE zvReal recip(zvReal x)
    {
        return zvSimdReal(x).reciprocal().getReal();
    }

    // Keep col within 0 to 2: component 3 of rows 0 and 1 holds stored reciprocals, not entries of
    // K.
    ZV_FORCE_INLINE zvReal k(const zvpSimpleConstraintInfo& info, int row, int col)
    {
        return info.m_massMatrix[row].getComponent(col);
    }

    // Adds this body's angular share to kBlock, so the linear share must already be there and each
    // body must be passed once.
    void buildBody(const zvpSimpleConstraintInfoInitInput& in, const zvMatrix3f& basis,
                   zvpSimpleConstraintInfo::BodyInfo& body, zvMatrix3f& kBlock)
    {
        zvVector4f arm[3];
        for (int i = 0; i < 3; i++)
        {
            // A spin w moves the contact point along b_i at b_i . (w x r) = w . (r x b_i), so this
            // cross product is the angular Jacobian. With r = (1, 0, 0) and b_i = (0, 1, 0) it is
            // (0, 0, 1), and a spin of 2 about z gives a speed of 2 along y.
            arm[i].setCross(in.m_massRelPos, basis.getColumn(i));
            arm[i].zeroComponent3();
            body.m_invIjac[i].set(in.m_invInertia[0].dot<3>(arm[i]), in.m_invInertia[1].dot<3>(arm[i]),
                                  in.m_invInertia[2].dot<3>(arm[i]), zvSimdReal_0);
        }
        body.m_jacT.setColumns(arm[0], arm[1], arm[2]);
        zvMatrix3f add;
        for (int i = 0; i < 3; i++)
        {
            zvVector4f col;
            // Entry j of column i is arm[j] . W arm[i], the velocity along axis j caused by a unit
            // impulse along axis i through this body's rotation.
            col.set(arm[0].dot<3>(body.m_invIjac[i]), arm[1].dot<3>(body.m_invIjac[i]),
                    arm[2].dot<3>(body.m_invIjac[i]), zvSimdReal_0);
            add.setColumn(i, col);
        }
        kBlock.add(add);
        body.m_invMasses = in.m_invMasses;
        body.m_mass = recip(std::max(in.m_invMasses.getComponent<3>(), EPS_SQRD));
        body.m_transform = in.m_transform;
    }
} // namespace

void zvpSimpleConstraintUtil::buildInfo(const zvpSimpleConstraintInfoInitInput& inputA,
                                        const zvpSimpleConstraintInfoInitInput& inputB, const zvMatrix3f& basis,
                                        zvpSimpleConstraintInfo& info)
{
    zvMatrix3f kMatrix;
    kMatrix.setIdentity();
    // The linear share of K is a plain multiple of the identity because the basis is taken to be
    // orthonormal. Two bodies of inverse mass 0.5 put 1 on the diagonal.
    kMatrix.mulScalar(zvSimdReal(inputA.m_invMasses.getComponent<3>() + inputB.m_invMasses.getComponent<3>()));
    info.m_base = basis;
    buildBody(inputA, basis, info.m_bodyInfo[0], kMatrix);
    buildBody(inputB, basis, info.m_bodyInfo[1], kMatrix);

    // Column i of the sum holds row i of K.
    for (int i = 0; i < 3; i++)
        info.m_massMatrix[i] = kMatrix.getColumn(i);
    invert3x3Info(info.m_massMatrix, info.m_invMass, MIN_DETERMINANT);

    const zvReal det2 = k(info, 1, 1) * k(info, 2, 2) - k(info, 1, 2) * k(info, 2, 1);
    info.m_massMatrix[0].setComponent<3>(recip(std::max(k(info, 0, 0), EPS_SQRD)));
    // The determinant of a 2 x 2 block scales with the square of K, hence the squared floor.
    info.m_massMatrix[1].setComponent<3>(recip(std::max(det2, EPS_SQRD * EPS_SQRD)));
}

void zvpSimpleConstraintUtil::invert3x3Info(const zvVector4f* m, zvVector4f* out, zvReal minDeterminant)
{
    zvVector4f c0, c1, c2;
    // Cross products of two rows are the cofactors of the third. For diag(2, 4, 5), c0 is (20, 0,
    // 0), the determinant 40 and out[0] becomes (0.5, 0, 0).
    c0.setCross(m[1], m[2]);
    c1.setCross(m[2], m[0]);
    c2.setCross(m[0], m[1]);
    const zvReal det = std::max(m[0].dot<3>(c0).getReal(), minDeterminant);
    // The finite factor keeps a zero K harmless: its cofactors are 0, and 0 times 2^64 is 0, where
    // 0 times infinity would be NaN.
    const zvReal factor = det == 0.0f ? std::copysign(ZERO_DETERMINANT_FACTOR, det) : recip(det);
    out[0].setMul(c0, zvSimdReal(factor));
    out[1].setMul(c1, zvSimdReal(factor));
    out[2].setMul(c2, zvSimdReal(factor));
    ZV_ASSERT(0x3C1D7A01, out[0].isOk<3>() && out[1].isOk<3>() && out[2].isOk<3>(), "Inverted matrix is invalid");
}

zvVector4f zvpSimpleConstraintUtil::computeRelativeVelocity(const zvpSimpleConstraintInfo& info,
                                                            const zvpBodyVelocity& velA, const zvpBodyVelocity& velB)
{
    zvVector4f dv;
    dv.setSub(velA.m_linear, velB.m_linear);
    zvVector4f u, angA, angB;
    u.setRotatedInverseDir(info.m_base, dv);
    angA.setRotatedInverseDir(info.m_bodyInfo[0].m_jacT, velA.m_angular);
    angB.setRotatedInverseDir(info.m_bodyInfo[1].m_jacT, velB.m_angular);
    u.add(angA);
    // Body B's columns are built with the same sign as A's, so its angular part is subtracted
    // here.
    u.sub(angB);
    return u;
}

void zvpSimpleConstraintUtil::applyContactImpulse(const zvpSimpleConstraintInfo& info, const zvVector4f& impulse,
                                                  zvpBodyVelocity& velA, zvpBodyVelocity& velB)
{
    zvVector4f p;
    p.setRotatedDir(info.m_base, impulse);
    const zvpSimpleConstraintInfo::BodyInfo& a = info.m_bodyInfo[0];
    const zvpSimpleConstraintInfo::BodyInfo& b = info.m_bodyInfo[1];
    velA.m_linear.addMul(p, a.m_invMasses.broadcast<3>());
    velB.m_linear.subMul(p, b.m_invMasses.broadcast<3>());
    const zvSimdReal l[3] = {impulse.broadcast<0>(), impulse.broadcast<1>(), impulse.broadcast<2>()};
    for (int i = 0; i < 3; i++)
    {
        velA.m_angular.addMul(a.m_invIjac[i], l[i]);
        velB.m_angular.subMul(b.m_invIjac[i], l[i]);
    }
    // The multiply-adds above run over all four lanes, so w is cleared; anything a caller kept
    // there is lost.
    velA.m_linear.zeroComponent3();
    velA.m_angular.zeroComponent3();
    velB.m_linear.zeroComponent3();
    velB.m_angular.zeroComponent3();
}

zvReal zvpSimpleConstraintUtil::solveContact(const zvpSimpleConstraintInfo& info,
                                             zvpSimpleConstraintUtilCollideParams& params, zvpBodyVelocity& velA,
                                             zvpBodyVelocity& velB)
{
    const zvVector4f u = computeRelativeVelocity(info, velA, velB);
    zvReal n = u.getComponent<0>();
    const zvReal t1 = u.getComponent<1>();
    const zvReal t2 = u.getComponent<2>();
    // A contact separating faster than the limit is treated as moving at the limit. If the limit
    // already meets the wanted extra velocity there is nothing to push, and the return leaves the
    // velocities and m_maxImpulseReached as they were.
    if (n > params.m_separatingVelocityLimit)
    {
        n = params.m_separatingVelocityLimit;
        if (params.m_separatingVelocityLimit >= params.m_extraSeparatingVelocity)
            return 0.0f;
    }

    const zvReal e = params.m_restitution;
    const zvReal mu = params.m_friction;
    const zvReal maxImpulse = params.m_maxImpulse;
    // Wanted change of velocity per axis. With n = -4, restitution 0.5 and no extra velocity the
    // normal entry is 6, which turns -4 into +2; the tangents aim for zero slip.
    zvReal delta[3] = {params.m_extraSeparatingVelocity - n * (1.0f + e), -t1, -t2};
    const zvReal restitutionPart = e * -n;
    const zvVector4f deltaV(delta[0], delta[1], delta[2], 0.0f);
    zvReal l0 = info.m_invMass[0].dot<3>(deltaV).getReal();
    zvReal l1 = info.m_invMass[1].dot<3>(deltaV).getReal();
    zvReal l2 = info.m_invMass[2].dot<3>(deltaV).getReal();
    params.m_maxImpulseReached = l0 > maxImpulse;
    if (params.m_maxImpulseReached)
    {
        // All three impulses shrink together, so the ratio of tangent to normal, and with it the
        // cone test below, stays the same. A cap of 10 turns (20, 4, 0) into (10, 2, 0).
        const zvReal s = maxImpulse / l0;
        l0 *= s;
        l1 *= s;
        l2 *= s;
    }

    // Keeps delta equal to the velocity change still wanted after an impulse l along one axis.
    // Each impulse must be subtracted before the next axis is solved.
    const auto subColumn = [&](int col, zvReal l)
    {
        for (int r = 0; r < 3; r++)
            delta[r] -= l * k(info, r, col);
    };
    const zvReal invK00 = info.m_massMatrix[0].getComponent<3>();
    // Squares save the root but hide the sign of l0, so a pulling normal impulse needs its own
    // test.
    if (l1 * l1 + l2 * l2 > mu * mu * l0 * l0 || l0 < 0.0f)
    {
        // Outside the cone or pulling: normal first, then the tangents clipped to the cone, then what the
        // tangential impulse took from the normal velocity. A cap met on the way stays reported: the later tests
        // find the impulse already at the limit and would clear it.
        l0 = delta[0] * invK00;
        bool limited = l0 > maxImpulse;
        l0 = std::min(l0, maxImpulse);
        subColumn(0, l0);

        const zvReal invDet2 = info.m_massMatrix[1].getComponent<3>();
        // Cramer's rule on the tangent block, using K21 for both off-diagonal entries because K is
        // symmetric. With K11 = K22 = 2, K21 = 1 and delta (3, 0) the determinant is 3 and the
        // impulses are 2 and -1.
        l1 = (k(info, 2, 2) * delta[1] - k(info, 2, 1) * delta[2]) * invDet2;
        l2 = (k(info, 1, 1) * delta[2] - k(info, 2, 1) * delta[1]) * invDet2;
        const zvReal tangentSqrd = l1 * l1 + l2 * l2;
        const zvReal coneSqrd = (mu * l0) * (mu * l0);
        if (coneSqrd < tangentSqrd)
        {
            // The strict test above means tangentSqrd is positive here. A cone radius of 3 with
            // tangents (3, 4) gives s = 0.6 and (1.8, 2.4).
            const zvReal s = std::sqrt(coneSqrd / tangentSqrd);
            l1 *= s;
            l2 *= s;
        }
        subColumn(1, l1);
        subColumn(2, l2);

        // Leaves the bounce out of the correction: friction may use up the restitution part before
        // normal impulse is added, and the floor at 0 means none is taken back.
        zvReal extra = std::max((delta[0] - restitutionPart) * invK00, 0.0f);
        if (l0 + extra > maxImpulse)
        {
            limited = true;
            extra = maxImpulse - l0;
        }
        l0 += extra;
        subColumn(0, extra);

        // Remaining slip counts at most up to the slip the contact started with. No subColumn
        // follows, as delta is not read again.
        const zvReal slip = std::sqrt(std::min(delta[1] * delta[1] + delta[2] * delta[2], t1 * t1 + t2 * t2));
        l0 += slip * invK00 * params.m_slipToNormalImpulseFactor;
        limited |= l0 > maxImpulse;
        params.m_maxImpulseReached = limited;
        l0 = std::min(l0, maxImpulse);
    }

    applyContactImpulse(info, zvVector4f(l0, l1, l2, 0.0f), velA, velB);
    return l0;
}

zvReal zvpSimpleConstraintUtil::getInverseEffectiveMass(const BodyMass& body, const zvVector4f& linear,
                                                        const zvVector4f& angular)
{
    zvVector4f a;
    // The stored inertia is a diagonal in the body's own frame, so the angular part is rotated
    // there first. With no rotation, mass 2, a unit linear part, angular (0, 0, 1) and z inertia 4
    // the result is 0.5 + 0.25 = 0.75.
    a.setRotatedInverseDir(*body.m_rotation, angular);
    const zvVector4f& im = body.m_inertiaAndMass;
    zvReal sum = linear.lengthSquared<3>().getReal() / std::max(im.getComponent<3>(), FLT_EPSILON);
    for (int i = 0; i < 3; i++)
    {
        const zvReal ai = a.getComponent(i);
        sum += ai * ai / std::max(im.getComponent(i), FLT_EPSILON);
    }
    return sum;
}
