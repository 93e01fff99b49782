/*
 * Computes the friction impulses of a two-axle vehicle between its chassis and the ground bodies.
 * initDescription turns wheel geometry into per-axle constants and a tabulated friction curve, and
 * has to run before solve, which reads them. solve builds a forward and a side row per axle,
 * estimates the impulses, tests them against the friction limit and clips them along the curve
 * where they exceed it. Side impulses act at once, but forward impulses wait in the status until
 * the next call, so the same initialised status must be passed on from step to step.
 */
#include <Physics/ConstraintSolver/VehicleFriction/zvpVehicleFrictionSolver.h>

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverFunction.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>
#include <utility>

namespace
{
    constexpr zvReal EPS = 1.1920929e-7f;
    constexpr zvReal EPS_SQRD = 1.4210855e-14f;
    /// From 16 on the friction curve has no real value; 16 - EPS rounds to 16, so this is the float below it.
    const zvReal MAX_MASS_RATIO = std::nextafter(16.0f, 0.0f);

    typedef zvpVehicleFrictionDescription::AxisDescription AxisDescription;
    typedef zvpVehicleFrictionStatus::AxisStatus AxisStatus;
    typedef zvpVehicleFrictionSolver::AxleBlock AxleBlock;

    // Inverse mass the chassis shows at the wheel's contact, found as m_chassisMassInv + a .
    // (invInertia * a) with a = r x direction. r runs from the centre of mass to the point one
    // radius below the wheel centre. With an inverse mass of 0.001, a diagonal inverse inertia of
    // 0.001 and a unit arm square to the direction, the result is 0.002.
    zvReal effectiveInvMass(const zvpVehicleFrictionDescription::Cinfo& cinfo, int axle)
    {
        zvVector4f r = cinfo.m_wheelPosition[axle];
        r.subMul(cinfo.m_wheelUpDirection, zvSimdReal(cinfo.m_wheelRadius[axle]));
        r.sub(cinfo.m_chassisCenterOfMass);
        zvVector4f a;
        a.setCross(r, cinfo.m_effectiveMassDirection);
        zvVector4f ia;
        ia.set(cinfo.m_chassisInvInertia[0].dot<3>(a), cinfo.m_chassisInvInertia[1].dot<3>(a),
               cinfo.m_chassisInvInertia[2].dot<3>(a), zvSimdReal_0);
        return cinfo.m_chassisMassInv + a.dot<3>(ia).getReal();
    }

    // Tabulates y = 1 - (1 - x)^(1/ratio) at 16 values of x spaced geometrically from ratio/16 to
    // 1. A ratio of 1 starts at x = 0.0625, grows by about 1.203 per entry and gives y = x.
    // projectOnFrictionCircle regenerates the same x values from m_xStart and m_xStep, so both
    // loops must keep the same spacing.
    void initFrictionCurve(AxisDescription& axle, zvReal ratio)
    {
        // The range test is negated so that NaN, which fails both comparisons, enters the branch
        // as well.
        if (!(ratio > EPS && ratio < 16.0f))
        {
            ZV_ASSERT(0x5E1A0C03, false, "The wheel to chassis mass ratio must lie inside (0, 16)");
            ratio = ratio > EPS ? MAX_MASS_RATIO : EPS; // NaN goes to the lower bound too
        }
        axle.m_wheelChassisMassRatio = ratio;
        const double xStart = double(ratio / 16.0f);
        const double xStep = std::pow(1.0 / xStart, 0.06666667014360428);
        axle.m_xStart = zvReal(xStart);
        axle.m_xStep = zvReal(xStep);
        const double exponent = 1.0 / double(ratio);
        for (int j = 0; j < 15; j++)
        {
            const double x = xStart * std::pow(xStep, j);
            axle.m_frictionCircleYtab[j] = zvReal(1.0 - std::pow(1.0 - x, exponent));
        }
        // Set directly because the rounded exponent lies a little above 1/15: the computed x would
        // pass 1 and pow of a negative base would give NaN.
        axle.m_frictionCircleYtab[15] = 1.0f;
    }

    // Expects in.m_bodyA and in.m_bodyB to be set to the chassis and this axle's ground body
    // already. Both rows use the contact point as pivot on both bodies.
    void buildRows(const zvpVehicleFrictionSolverAxleParams& axle, zvpConstraintQueryIn& in, AxleBlock& block)
    {
        zvpCheckBuildContext(in);
        const zvSimdReal one = zvSimdReal_1;
        const zvVector4f& p = axle.m_contactPoint;
        zvpSetLinearRow(axle.m_forwardDirection, p, p, one, zvSimdReal_0, in, block.m_forwardRow);
        zvpSetLinearRow(axle.m_sideDirection, p, p, one, zvSimdReal_0, in, block.m_sideRow);
    }

    /// The side impulse of an axle inside its circle; a point on its edge is projected onto the curve.
    void solveSideInside(AxleBlock& block, const AxisDescription& descr)
    {
        // The ratios use the side impulse left by the coupled solve, so that must be stored first.
        // Strictly inside the circle it is then replaced by the one-row answer: residual 2 and
        // diagonal 4 give -0.5. The forward impulse is read but not changed.
        const zvReal phi = block.m_forwardImpulse * block.m_maxImpulseInv;
        const zvReal sigma = block.m_sideImpulse * block.m_maxImpulseInv;
        if (phi * phi + sigma * sigma >= 1.0f)
        {
            zvReal sideFactor, forwardFactor;
            zvpVehicleFrictionSolver::projectOnFrictionCircle(descr, sigma, phi, sideFactor, forwardFactor);
            // sideFactor carries the sign of sigma; the absolute value keeps the lower bound of
            // the clamp below the upper one.
            const zvReal limit = std::fabs(block.m_maxImpulse * sideFactor);
            block.m_sideImpulse = zvpVehicleFrictionSolver::clamp(block.m_sideImpulse, -limit, limit);
        }
        else
            block.m_sideImpulse = -block.m_sideResidual / block.m_sideDiag;
    }
} // namespace

// A NaN value fails both comparisons and is returned unchanged, so callers can't rely on this to
// remove it.
zvReal zvpVehicleFrictionSolver::clamp(zvReal value, zvReal minimum, zvReal maximum)
{
    return value < minimum ? minimum : (value > maximum ? maximum : value);
}

// Takes the matrix as (a, b, c, d) in row order; (2, 1, 1, 1) has determinant 1 and inverts to (1,
// -1, -1, 2). The negated test also rejects a NaN determinant. On failure `out` stays untouched,
// so the caller must fill it.
zvResult zvpVehicleFrictionSolver::invert2x2(const zvVector4f& m, zvReal epsilon, zvVector4f& out)
{
    const zvReal a = m.getComponent<0>(), b = m.getComponent<1>(), c = m.getComponent<2>(), d = m.getComponent<3>();
    const zvReal det = a * d - b * c;
    if (!(std::fabs(det) > epsilon))
        return ZV_FAILURE;
    const zvReal inv = 1.0f / det;
    out.set(d * inv, -b * inv, -c * inv, a * inv);
    return ZV_SUCCESS;
}

// Velocity change along one row per unit impulse on the other, through body A alone. m_invMasses
// holds the inverse inertia in x, y, z and the inverse mass in w.
zvReal zvpVehicleFrictionSolver::getMassCoupling(const zvp1Lin2AngJacobian& j0, const zvp1Lin2AngJacobian& j1,
                                                 const zvpVelocityAccumulator& a)
{
    zvVector4f ang;
    ang.setMul(j0.m_angular[0], j1.m_angular[0]);
    ang.mul(a.m_invMasses);
    return (ang.horizontalAdd<3>() + j0.m_linear0.dot<3>(j1.m_linear0) * a.m_invMasses.getW()).getReal();
}

// Adds the path through body B, for rows that share both bodies. A flipped linear direction on B
// would cancel in the product, hence the plus sign.
zvReal zvpVehicleFrictionSolver::getMassCoupling(const zvp1Lin2AngJacobian& j0, const zvp1Lin2AngJacobian& j1,
                                                 const zvpVelocityAccumulator& a, const zvpVelocityAccumulator& b)
{
    zvVector4f ang;
    ang.setMul(j0.m_angular[1], j1.m_angular[1]);
    ang.mul(b.m_invMasses);
    const zvSimdReal termB = ang.horizontalAdd<3>() + j0.m_linear0.dot<3>(j1.m_linear0) * b.m_invMasses.getW();
    return getMassCoupling(j0, j1, a) + termB.getReal();
}

zvReal zvpVehicleFrictionSolver::getRelativeVelocity(const zvp1Lin2AngJacobian& row, const zvpVelocityAccumulator& a,
                                                     const zvpVelocityAccumulator& b)
{
    return zvpRowVelocity(row, a, b).getReal();
}

// Wheel radius and axle inertia must be non-zero, as both end up as divisors.
void zvpVehicleFrictionSolver::initDescription(const zvpVehicleFrictionDescription::Cinfo& cinfo,
                                               zvpVehicleFrictionDescription& description)
{
    description.m_chassisMassInv = cinfo.m_chassisMassInv;
    zvReal e[2];
    for (int i = 0; i < 2; i++)
    {
        AxisDescription& axle = description.m_axleDescr[i];
        axle.m_wheelRadius = cinfo.m_wheelRadius[i];
        axle.m_wheelRadiusInv = 1.0f / cinfo.m_wheelRadius[i];
        axle.m_wheelSurfaceInertia = cinfo.m_wheelAxleInertia[i] / cinfo.m_wheelRadius[i];
        axle.m_wheelSurfaceInertiaInv = 1.0f / axle.m_wheelSurfaceInertia;
        e[i] = cinfo.m_axleDistanceDirection.dot<3>(cinfo.m_wheelPosition[i]).getReal();
    }
    description.m_wheelDistance = std::fabs(e[0] - e[1]);

    // k blends an axle's own load with a lever-based share of the total. For e = {1.5, -1} and k =
    // 0.5 the sum factors are 0.2 and 0.3, so loads of 5000 each become 4500 and 5500. The total
    // is kept when e[0] and e[1] differ in sign.
    const zvReal k = cinfo.m_frictionEqualizer;
    for (AxisDescription& axle : description.m_axleDescr)
        axle.m_wheelDownForceFactor = 1.0f - k;
    if (description.m_wheelDistance > 0.0f)
    {
        description.m_axleDescr[0].m_wheelDownForceSumFactor = std::fabs(e[1] / description.m_wheelDistance) * k;
        description.m_axleDescr[1].m_wheelDownForceSumFactor = std::fabs(e[0] / description.m_wheelDistance) * k;
    }
    else
    {
        ZV_ASSERT(0x5E1A0C04, false, "The distance between the axles must be non zero");
        // Without a distance there is no lever to split by: share the redistributed load evenly.
        for (AxisDescription& axle : description.m_axleDescr)
            axle.m_wheelDownForceSumFactor = 0.5f * k;
    }

    for (int i = 0; i < 2; i++)
    {
        AxisDescription& axle = description.m_axleDescr[i];
        initFrictionCurve(axle, effectiveInvMass(cinfo, i) * axle.m_wheelSurfaceInertia);
    }
}

// Walks outward along the curve scaled by the two ratios until a point lies beyond length 1, then
// interpolates between it and the point before. The walk starts at the origin, so a first point
// already outside still has a predecessor. Callers come here when the squared length of the ratios
// isn't below 1; NaN or overflow yields zero factors, hence no impulse.
void zvpVehicleFrictionSolver::projectOnFrictionCircle(const AxisDescription& axle, zvReal sideRatio,
                                                       zvReal forwardRatio, zvReal& sideFactor, zvReal& forwardFactor)
{
    zvReal prevX = 0.0f, prevY = 0.0f, prevLength = 0.0f;
    zvReal x = 0.0f, y = 0.0f, length = 0.0f;
    zvReal xj = axle.m_xStart;
    for (int j = 0; j < 16; j++, xj *= axle.m_xStep)
    {
        prevX = x;
        prevY = y;
        prevLength = length;
        x = xj * sideRatio;
        y = axle.m_frictionCircleYtab[j] * forwardRatio;
        const zvReal lengthSqrd = x * x + y * y;
        if (!zvMath::isFinite(lengthSqrd))
        {
            ZV_ASSERT(0x5E1A0C05, false, "zvMath::isFinite(w0)");
            sideFactor = forwardFactor = 0.0f;
            return;
        }
        length = std::sqrt(lengthSqrd);
        if (length > 1.0f)
            break;
    }
    // The weights add up to 1 and put the interpolated length at about 1: lengths 0.9 and 1.2 give
    // 2/3 and 1/3, and 0.6 + 0.4 = 1. If the walk ends without passing 1, g may be zero or the
    // weights may extrapolate, which the EPS floor and the clamp to 1.1 contain.
    const zvReal m = length - 1.0f;
    const zvReal l = prevLength - 1.0f;
    zvReal g = m - l;
    if (std::fabs(g) <= EPS)
        g = EPS;
    const zvReal wPrev = m / g, wNext = -l / g;
    sideFactor = clamp(prevX * wPrev + x * wNext, -1.1f, 1.1f);
    forwardFactor = clamp(prevY * wPrev + y * wNext, -1.1f, 1.1f);
}

// Reports the unclipped ratios in the status, then pulls both impulses back to the curve if they
// lie outside. m_forwardImpulseExcess is written on both paths because solve turns it into slip
// velocity.
void zvpVehicleFrictionSolver::clipAxleImpulses(AxleBlock& block, const AxisDescription& axle, AxisStatus& status)
{
    // The square of this bound, about 3.4028e38, still fits a float, so one large ratio can't
    // overflow by itself.
    const zvReal big = 1.8446726e19f;
    const zvReal phi = clamp(block.m_forwardImpulse * block.m_maxImpulseInv, -big, big);
    const zvReal sigma = clamp(block.m_sideImpulse * block.m_maxImpulseInv, -big, big);
    status.m_relativeForwardForce = phi;
    status.m_relativeSideForce = sigma;
    if (phi * phi + sigma * sigma < 1.0f)
    {
        block.m_forwardImpulseExcess = 0.0f;
        return;
    }
    zvReal sideFactor, forwardFactor;
    projectOnFrictionCircle(axle, sigma, phi, sideFactor, forwardFactor);
    const zvReal side = block.m_maxImpulse * sideFactor;
    const zvReal forward = block.m_maxImpulse * forwardFactor;
    block.m_forwardImpulseExcess = block.m_forwardImpulse - forward;
    zvReal w = block.m_forwardVelocity * block.m_forwardVelocity + block.m_sideResidual * block.m_sideResidual;
    if (std::fabs(w) <= EPS)
        w = EPS;
    // Needs the unclipped side impulse, so it has to come before the impulses are overwritten
    // below.
    const zvReal sideSkid = block.m_sideDiag * (block.m_sideImpulse - side) * block.m_maxImpulse;
    const zvReal forwardSkid = block.m_forwardDiag * block.m_forwardImpulseExcess * block.m_maxImpulse;
    status.m_skid_energy_density = std::sqrt((sideSkid * sideSkid + forwardSkid * forwardSkid) / w);
    block.m_sideImpulse = side;
    block.m_forwardImpulse = forward;
}

void zvpVehicleFrictionSolver::solve(const zvpVehicleStepInfo& stepInfo,
                                     const zvpVehicleFrictionDescription& description,
                                     const zvpVehicleFrictionSolverParams& params, zvpVehicleFrictionStatus& status)
{
    const zvReal dt = stepInfo.m_deltaTime;
    zvpVelocityAccumulator& chassis = *params.m_chassis;
    AxleBlock blocks[2];

    zvpConstraintQueryIn in;
    in.m_bodyA = &chassis;
    for (int i = 0; i < 2; i++)
    {
        const zvpVehicleFrictionSolverAxleParams& axle = params.m_axle[i];
        AxleBlock& block = blocks[i];
        AxisStatus& st = status.m_axis[i];
        in.m_bodyB = axle.m_groundBody;
        buildRows(axle, in, block);
        // The wheel can spin along the forward direction, so its inverse surface inertia adds to
        // the row's diagonal; the side row has no such term.
        block.m_forwardDiag =
            block.m_forwardRow.getDiag().getReal() + description.m_axleDescr[i].m_wheelSurfaceInertiaInv;
        block.m_sideDiag = block.m_sideRow.getDiag().getReal();

        const zvpVelocityAccumulator& ground = *axle.m_groundBodyAtStart;
        // Sums the sliding velocity at the start of the step over successive calls, a measure of
        // drift that the solve below works against. It uses the velocities from the parameters,
        // not the accumulators, which may already hold other impulses.
        st.m_sideRhs += zvpRowVelocity(block.m_sideRow, params.m_chassisLinearVelocity, params.m_chassisAngularVelocity,
                                       ground.m_linearVel, ground.m_angularVel)
                            .getReal();
        st.m_forwardRhs += zvpRowVelocity(block.m_forwardRow, params.m_chassisLinearVelocity,
                                          params.m_chassisAngularVelocity, ground.m_linearVel, ground.m_angularVel)
                               .getReal();
    }

    zvpVelocityAccumulator& ground0 = *params.m_axle[0].m_groundBody;
    zvpVelocityAccumulator& ground1 = *params.m_axle[1].m_groundBody;
    // Both side rows always meet in the chassis; they also meet in the ground body when both axles
    // stand on the same one, which is decided by address.
    zvReal coupling = &ground0 == &ground1 ? getMassCoupling(blocks[0].m_sideRow, blocks[1].m_sideRow, chassis, ground0)
                                           : getMassCoupling(blocks[0].m_sideRow, blocks[1].m_sideRow, chassis);

    // Applies the forward impulses saved by the previous call. This must precede the velocity
    // reads below, or the forward solve would not see their effect.
    for (int i = 0; i < 2; i++)
    {
        const zvReal p = status.m_axis[i].m_delayed_forward_impulse;
        if (p != 0.0f)
            zvpApplyRowImpulse(blocks[i].m_forwardRow, zvSimdReal(p), chassis, *params.m_axle[i].m_groundBody);
    }

    const zvReal loadSum = params.m_axle[0].m_wheelDownForce + params.m_axle[1].m_wheelDownForce;
    for (int i = 0; i < 2; i++)
    {
        const zvpVehicleFrictionSolverAxleParams& axle = params.m_axle[i];
        const AxisDescription& descr = description.m_axleDescr[i];
        AxleBlock& block = blocks[i];
        AxisStatus& st = status.m_axis[i];
        st.m_skid_energy_density = 0.0f;
        const zvReal load =
            descr.m_wheelDownForceSumFactor * loadSum + descr.m_wheelDownForceFactor * axle.m_wheelDownForce;
        const zvReal normalImpulse = std::fabs(load) * dt;

        block.m_forwardVelocity = getRelativeVelocity(block.m_forwardRow, chassis, *axle.m_groundBody);
        block.m_sideResidual = getRelativeVelocity(block.m_sideRow, chassis, *axle.m_groundBody) + 0.25f * st.m_sideRhs;
        zvReal slip, slipSpeed, forceTerm;
        if (axle.m_velocitySlip)
        {
            // The impulse limit times the diagonal is a velocity, the unit of b. With velocity 1,
            // both diagonals 2, no stored drift and a wide limit, b is 0.5, slip is -1.5 and the
            // forward impulse becomes -0.75.
            const zvReal limit = axle.m_frictionCoefficient * normalImpulse * block.m_forwardDiag;
            const zvReal b = 0.5f * (1.0f / block.m_sideDiag) * block.m_forwardDiag *
                             (block.m_forwardVelocity + 0.5f * st.m_forwardRhs);
            slip = -block.m_forwardVelocity - clamp(b, -limit, limit);
            slipSpeed = -block.m_forwardVelocity;
            forceTerm = 0.0f;
        }
        else
        {
            st.m_forwardRhs = 0.0f;
            // Picks up the slip left over by the previous call, so it must be read before the
            // status is rewritten further down.
            slip = slipSpeed = st.m_forward_slip_velocity;
            forceTerm = axle.m_forwardForce;
        }
        zvReal mu = axle.m_frictionCoefficient;
        // Lets friction vary with sliding speed: coefficient 1, slope -0.1 and slip components 3
        // and 4 give 1 - 0.1 * 5 = 0.5. With a zero slope the maximum coefficient is not applied.
        if (axle.m_frictionSlope != 0.0f)
            mu = clamp(mu + axle.m_frictionSlope *
                                std::sqrt(slipSpeed * slipSpeed + block.m_sideResidual * block.m_sideResidual),
                       0.0f, axle.m_maxFrictionCoefficient);
        block.m_maxImpulse = mu * normalImpulse;
        // The small term keeps the inverse finite for a wheel without load or friction. The ratios
        // then become huge, and clipping scales the impulses by a limit of 0.
        block.m_maxImpulseInv = 1.0f / (block.m_maxImpulse + EPS_SQRD);
        block.m_forwardImpulse = slip / block.m_forwardDiag + dt * forceTerm;
    }

    zvReal m00 = blocks[0].m_sideDiag, m11 = blocks[1].m_sideDiag;
    const zvReal thresholds[2] = {params.m_axle[0].m_sideVelocityThreshold, params.m_axle[1].m_sideVelocityThreshold};
    if (thresholds[0] + thresholds[1] > 0.0f)
    {
        const zvReal v = (std::fabs(params.m_axle[0].m_wheelDownForce) + std::fabs(params.m_axle[1].m_wheelDownForce)) *
                         description.m_chassisMassInv * dt;
        zvReal r[2];
        for (int i = 0; i < 2; i++)
        {
            const zvReal t = std::max(thresholds[i], 0.0f);
            // Raises the diagonal, and so weakens the side impulse, when the load's velocity
            // change v is below the threshold: t = 0.5 and v = 0.1 give a factor of 5. The cap
            // also covers v = 0.
            r[i] = v == 0.0f ? 10000.0f : (v >= t ? 1.0f : std::min(t / v, 10000.0f));
            blocks[i].m_sideDiag *= r[i];
        }
        // m00 and m11 were copied before the loop and need the same scaling. Scaling the coupling
        // by the root of both factors multiplies the determinant by r[0] * r[1], so its sign is
        // kept.
        m00 *= r[0];
        m11 *= r[1];
        coupling *= std::sqrt(r[0] * r[1]);
    }

    zvVector4f inverse;
    if (invert2x2(zvVector4f(m00, coupling, coupling, m11), 0.0f, inverse) == ZV_FAILURE)
    {
        ZV_ASSERT(
            0x5E1A0C06, false,
            "determinant of vehicle friction matrix = 0, maybe your position of the wheels are not set correctly");
        inverse.set(1.0f, 0.0f, 0.0f, 1.0f);
    }
    // These coupled impulses decide which branch runs below and how far stored drift is cut; the
    // branches then work out the side impulses axle by axle.
    const zvReal s0 = blocks[0].m_sideResidual, s1 = blocks[1].m_sideResidual;
    blocks[0].m_sideImpulse = -(inverse.getComponent<0>() * s0 + inverse.getComponent<1>() * s1);
    blocks[1].m_sideImpulse = -(inverse.getComponent<2>() * s0 + inverse.getComponent<3>() * s1);

    zvReal q[2];
    for (int i = 0; i < 2; i++)
    {
        const zvReal phi = blocks[i].m_forwardImpulse * blocks[i].m_maxImpulseInv;
        const zvReal sigma = blocks[i].m_sideImpulse * blocks[i].m_maxImpulseInv;
        q[i] = phi * phi + sigma * sigma;
    }
    // The forward speed of axle 0 decides for both axles. This step's residuals already contain
    // the drift, so clearing it takes effect from the next call.
    if (std::fabs(blocks[0].m_forwardVelocity) >= params.m_maxVelocityForPositionalFriction)
        for (AxisStatus& st : status.m_axis)
            st.m_sideRhs = st.m_forwardRhs = 0.0f;

    // Both axles must be within their limits; a NaN ratio fails the test and takes the clipping
    // branch.
    if (q[0] <= 1.0f && q[1] <= 1.0f)
    {
        for (int i = 0; i < 2; i++)
        {
            AxleBlock& block = blocks[i];
            // Axle 0 is solved first, so axle 1 can respond to the side velocity that impulse
            // causes at its own contact.
            if (i == 1)
                block.m_sideResidual += coupling * blocks[0].m_sideImpulse;
            solveSideInside(block, description.m_axleDescr[i]);
            AxisStatus& st = status.m_axis[i];
            st.m_relativeSideForce = block.m_sideImpulse * block.m_maxImpulseInv;
            st.m_relativeForwardForce = block.m_forwardImpulse * block.m_maxImpulseInv;
            st.m_forward_slip_velocity = 0.0f;
            st.m_side_slip_velocity = 0.0f;
        }
    }
    else
    {
        for (int i = 0; i < 2; i++)
            if (q[i] > 1.0f)
            {
                // Keeps drift from piling up while a wheel slides: impulses at twice the limit
                // give q = 4 and leave a quarter of it.
                status.m_axis[i].m_sideRhs /= q[i];
                status.m_axis[i].m_forwardRhs /= q[i];
            }
        // The axle further over its limit goes first, and its clipped side impulse reaches the
        // other through the coupling. On a tie axle 1 leads.
        const int first = q[0] > q[1] ? 0 : 1;
        const int second = 1 - first;
        for (int i : {first, second})
        {
            AxleBlock& block = blocks[i];
            block.m_sideImpulse = -block.m_sideResidual / block.m_sideDiag;
            clipAxleImpulses(block, description.m_axleDescr[i], status.m_axis[i]);
            blocks[second].m_sideResidual += coupling * block.m_sideImpulse;
        }
        for (int i = 0; i < 2; i++)
        {
            // Converts the forward impulse that was cut off back into a velocity, which the next
            // call uses as slip for an axle without m_velocitySlip.
            status.m_axis[i].m_forward_slip_velocity = blocks[i].m_forwardDiag * blocks[i].m_forwardImpulseExcess;
            status.m_axis[i].m_side_slip_velocity = blocks[i].m_sideResidual;
        }
    }

    for (int i = 0; i < 2; i++)
    {
        AxisStatus& st = status.m_axis[i];
        // The forward impulse is just stored here; applying it now as well would count it twice,
        // since the next call applies it.
        st.m_delayed_forward_impulse = blocks[i].m_forwardImpulse;
        st.m_side_force = stepInfo.m_invDeltaTime * blocks[i].m_sideImpulse;
        zvpApplyRowImpulse(blocks[i].m_sideRow, zvSimdReal(blocks[i].m_sideImpulse), chassis,
                           *params.m_axle[i].m_groundBody);
    }
}
