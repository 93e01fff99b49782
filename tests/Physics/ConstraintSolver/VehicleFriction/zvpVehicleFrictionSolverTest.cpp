/*
 * Tests two-axle vehicle friction at three levels: the precomputed curve and load factors, the
 * clipping of one axle's impulses onto that curve, and a whole solve. Expected results are
 * recomputed here in double precision from the effective masses of the side and forward rows.
 * makeCinfo supplies the common vehicle, and VehicleScene joins its description to a moving
 * chassis, ground accumulators, parameters and a status. Solve tests adjust the scene's fields,
 * call solve() and read the impulses from the status. That status survives between calls, so slips
 * and delayed impulses left by one solve feed the next.
 */
#include <Physics/ConstraintSolver/VehicleFriction/zvpVehicleFrictionSolver.h>

#include <Physics/ConstraintSolver/zvpSolverTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using zvpTest::Body;

namespace
{
    typedef zvpVehicleFrictionDescription::Cinfo Cinfo;
    typedef zvpVehicleFrictionDescription::AxisDescription AxisDescription;

    /// Axles at x = +-1.5 (forward x, up y, side z); both wheels' lever along the surface motion is 0.4 in y.
    Cinfo makeCinfo(zvReal frontX = 1.5f, zvReal rearX = -1.5f)
    {
        Cinfo c;
        std::memset(static_cast<void*>(&c), 0, sizeof(c));
        c.m_wheelPosition[0].set(frontX, 0, 0);
        c.m_wheelPosition[1].set(rearX, 0, 0);
        c.m_chassisCenterOfMass.setZero();
        c.m_effectiveMassDirection.set(1, 0, 0);
        c.m_axleDistanceDirection.set(1, 0, 0);
        c.m_wheelUpDirection.set(0, 1, 0);
        c.m_chassisInvInertia[0].set(0.002f, 0, 0);
        c.m_chassisInvInertia[1].set(0, 0.001f, 0);
        c.m_chassisInvInertia[2].set(0, 0, 0.0015f);
        c.m_chassisMassInv = 0.001f;
        // Inertia 16 and radius 0.4 go with the surface inertia of 40 that the load factor test
        // expects and that DF contains as 1 / 40.
        c.m_wheelAxleInertia[0] = c.m_wheelAxleInertia[1] = 16.0f;
        c.m_wheelRadius[0] = c.m_wheelRadius[1] = 0.4f;
        // An equalizer of 0.2 leaves 0.8 of an axle's own load in place and spreads 0.2 of the
        // total load over both axles by position.
        c.m_frictionEqualizer = 0.2f;
        return c;
    }

    /// A cinfo whose effective mass is exactly the chassis mass (the lever is parallel to the surface
    /// motion), so the mass ratio is the axle inertia.
    Cinfo ratioCinfo(zvReal ratio)
    {
        Cinfo c = makeCinfo();
        // Raising the wheels by their radius puts the contacts at y = 1 - 1 = 0, level with the
        // centre of mass. The chassis inertia then adds nothing and the ratio is 1 * ratio / 1.
        c.m_wheelPosition[0].set(1.5f, 1.0f, 0);
        c.m_wheelPosition[1].set(-1.5f, 1.0f, 0);
        c.m_chassisMassInv = 1.0f;
        c.m_wheelRadius[0] = c.m_wheelRadius[1] = 1.0f;
        c.m_wheelAxleInertia[0] = c.m_wheelAxleInertia[1] = ratio;
        return c;
    }

    zvpVehicleFrictionDescription describe(const Cinfo& cinfo)
    {
        zvpVehicleFrictionDescription d;
        zvpVehicleFrictionSolver::initDescription(cinfo, d);
        return d;
    }

    // The chassis of makeCinfo: I = (0.002, 0.001, 0.0015), m = 0.001, centre at the origin, contacts at
    // (+-1.5, -0.5, 0); its side rows have angular parts (-0.5, -+1.5, 0), its forward rows (0, 0, 0.5).
    constexpr double I1 = 0.002, I2 = 0.001, I3 = 0.0015, M = 0.001;
    // The diagonal of the side matrix: 0.0005 + 0.00225 + 0.001 = 0.00375, the velocity change at
    // a contact per unit of side impulse there.
    constexpr double DS_CHASSIS = 0.25 * I1 + 2.25 * I2 + M;
    // The coupling between the axles. Their angular parts about y have opposite signs, so that
    // product is subtracted: 0.0005 - 0.00225 + 0.001 = -0.00075.
    constexpr double C_CHASSIS = 0.25 * I1 - 2.25 * I2 + M;
    // The forward row adds the wheel's own inverse surface inertia to the chassis terms: 0.000375
    // + 0.001 + 0.025 = 0.026375.
    constexpr double DF = 0.25 * I3 + M + 1.0 / 40.0;
    constexpr double DT = 1.0 / 60.0;

    // m_params holds pointers to the accumulators inside this object, so use a scene where it was
    // constructed: the params of a copy would still point into the source.
    struct VehicleScene
    {
        zvpVehicleFrictionDescription m_description = describe(makeCinfo());
        zvpVelocityAccumulator m_chassis;
        zvpVelocityAccumulator m_grounds[2];
        zvpVelocityAccumulator m_groundAtStart;
        zvpVehicleFrictionSolverParams m_params;
        zvpVehicleFrictionStatus m_status;
        zvpVehicleStepInfo m_step = {zvReal(DT), 60.0f};

        explicit VehicleScene(const Body& ground = fixedDummy())
        {
            Body chassis;
            chassis.m_invInertia.set(zvReal(I1), zvReal(I2), zvReal(I3));
            chassis.m_invMass = zvReal(M);
            // The source of the numbers in the tests: both contacts move forward at 0.5 and
            // sideways at 0.1, since the chassis does not spin.
            chassis.m_linearVel.set(0.5f, 0.0f, 0.1f);
            zvpTest::buildAccumulator(chassis, m_chassis);
            zvpTest::buildAccumulator(ground, m_grounds[0]);
            zvpTest::buildAccumulator(ground, m_grounds[1]);
            zvpTest::buildAccumulator(ground, m_groundAtStart);
            std::memset(static_cast<void*>(&m_params), 0, sizeof(m_params));
            // A zero status stands for a vehicle without history: no slip, no delayed impulse and
            // no rhs memory.
            std::memset(static_cast<void*>(&m_status), 0, sizeof(m_status));
            m_params.m_chassis = &m_chassis;
            // Read from the accumulator, so m_chassis must already have been built.
            m_params.m_chassisLinearVelocity = m_chassis.m_linearVel;
            m_params.m_chassisAngularVelocity = m_chassis.m_angularVel;
            // Well above the forward speed of 0.5, so the rhs memory is kept unless a test lowers
            // this limit.
            m_params.m_maxVelocityForPositionalFriction = 10.0f;
            for (int i = 0; i < 2; i++)
            {
                zvpVehicleFrictionSolverAxleParams& a = m_params.m_axle[i];
                a.m_contactPoint.set(i == 0 ? 1.5f : -1.5f, -0.5f, 0.0f);
                a.m_sideDirection.set(0, 0, 1);
                a.m_forwardDirection.set(1, 0, 0);
                a.m_groundBody = &m_grounds[i];
                a.m_groundBodyAtStart = &m_groundAtStart;
                a.m_frictionCoefficient = 1.0f;
                a.m_maxFrictionCoefficient = 2.0f;
                // Equal loads stay 5000 after redistribution: 0.8 * 5000 + 0.1 * 10000. With
                // friction 1 an axle can take 5000 / 60 = 83.3 of impulse, more than the 33.3 and
                // 40 that stop the side motion over a fixed ground.
                a.m_wheelDownForce = 5000.0f;
            }
        }

        static Body fixedDummy()
        {
            Body b;
            b.m_kind = zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY;
            return b;
        }

        void shareGround() { m_params.m_axle[1].m_groundBody = &m_grounds[0]; }
        void solve() { zvpVehicleFrictionSolver::solve(m_step, m_description, m_params, m_status); }
        // The status reports a force; multiplying by the step length turns it back into the
        // impulse the expectations use.
        double sideImpulse(int axle) const { return m_status.m_axis[axle].m_side_force * DT; }
    };

    /// s = side velocity 0.1 plus a quarter of the rhs memory (0.1 after the first step's sum).
    constexpr double FIRST_STEP_SIDE_RESIDUAL = 0.1 + 0.25 * 0.1;
} // namespace

// The curve has 16 points whose x grows geometrically from ratio / 16 to 1, with y = 1 - (1 -
// x)^(1 / ratio). For ratio 8, x starts at 0.5 and grows by 2^(1/15), about 1.047, per point.
TEST(zvpVehicleFrictionInit, TheFrictionCurveMatchesADoubleReference)
{
    for (double ratio : {0.5, 2.0, 8.0, 15.9})
    {
        SCOPED_TRACE(ratio);
        zvTest::MessageCapture messages;
        const zvpVehicleFrictionDescription d = describe(ratioCinfo(zvReal(ratio)));
        EXPECT_TRUE(messages.lines().empty());
        const AxisDescription& a = d.m_axleDescr[1];
        const double xStart = double(zvReal(ratio) / 16.0f);
        // The exponent is 1/15 rounded to float. Using that value rather than the double 1/15
        // matters because the step is compared for exact equality below.
        const double xStep = std::pow(1.0 / xStart, 0.06666667014360428);
        EXPECT_FLOAT_EQ(a.m_wheelChassisMassRatio, zvReal(ratio));
        EXPECT_EQ(a.m_xStart, zvReal(xStart));
        EXPECT_EQ(a.m_xStep, zvReal(xStep));
        for (int j = 0; j < 15; j++)
            EXPECT_NEAR(a.m_frictionCircleYtab[j], 1.0 - std::pow(1.0 - xStart * std::pow(xStep, j), 1.0 / ratio), 1e-6)
                << j;
        // The last point is checked apart and exactly: x computed by repeated steps could round
        // above 1, which would give pow a negative base and a NaN.
        EXPECT_EQ(a.m_frictionCircleYtab[15], 1.0f);
    }
}

// 16 or more has no real table; 0 makes the step infinite. Both are reported and limited.
TEST(zvpVehicleFrictionInit, MassRatiosOutsideTheCurveAreLimited)
{
    for (zvReal ratio : {16.0f, 40.0f, 0.0f, -1.0f, std::nanf("")})
    {
        SCOPED_TRACE(ratio);
        zvTest::MessageCapture messages;
        const zvpVehicleFrictionDescription d = describe(ratioCinfo(ratio));
        EXPECT_TRUE(messages.hasId(0x5E1A0C03));
        for (const AxisDescription& a : d.m_axleDescr)
        {
            // A NaN fails both comparisons, so they also show that a NaN ratio was replaced.
            EXPECT_GT(a.m_wheelChassisMassRatio, 0.0f);
            EXPECT_LT(a.m_wheelChassisMassRatio, 16.0f);
            EXPECT_TRUE(std::isfinite(a.m_xStep));
            for (zvReal y : a.m_frictionCircleYtab)
                EXPECT_TRUE(std::isfinite(y));
        }
    }
}

TEST(zvpVehicleFrictionInit, LoadFactorsFollowTheAxlePositions)
{
    // Wheels at 1 and -3 make the split uneven, so swapped axles would show up in the factors
    // below.
    const zvpVehicleFrictionDescription d = describe(makeCinfo(1.0f, -3.0f));
    EXPECT_FLOAT_EQ(d.m_wheelDistance, 4.0f);
    EXPECT_FLOAT_EQ(d.m_chassisMassInv, 0.001f);
    for (const AxisDescription& a : d.m_axleDescr)
    {
        EXPECT_FLOAT_EQ(a.m_wheelDownForceFactor, 0.8f);
        EXPECT_FLOAT_EQ(a.m_wheelSurfaceInertia, 40.0f);
        EXPECT_FLOAT_EQ(a.m_wheelSurfaceInertiaInv, 1.0f / 40.0f);
        EXPECT_FLOAT_EQ(a.m_wheelRadiusInv, 2.5f);
        EXPECT_FLOAT_EQ(a.m_wheelChassisMassRatio, (0.001f + 0.16f * 0.0015f) * 40.0f);
    }
    // An axle's share is the other axle's distance from the centre of mass over the wheel
    // distance: 3 / 4 in front and 1 / 4 at the rear, each scaled by the equalizer 0.2.
    EXPECT_FLOAT_EQ(d.m_axleDescr[0].m_wheelDownForceSumFactor, 0.75f * 0.2f);
    EXPECT_FLOAT_EQ(d.m_axleDescr[1].m_wheelDownForceSumFactor, 0.25f * 0.2f);

    zvTest::MessageCapture messages;
    // With both axles at one place there is no distance to divide by. After the report, each axle
    // gets an even half: 0.5 * 0.2 = 0.1.
    const zvpVehicleFrictionDescription same = describe(makeCinfo(1.0f, 1.0f));
    EXPECT_TRUE(messages.contains("The distance between the axles must be non zero"));
    for (const AxisDescription& a : same.m_axleDescr)
        EXPECT_FLOAT_EQ(a.m_wheelDownForceSumFactor, 0.1f);
}

TEST(zvpVehicleFrictionClip, InsideTheCircleNothingChanges)
{
    const zvpVehicleFrictionDescription d = describe(makeCinfo());
    zvpVehicleFrictionSolver::AxleBlock block = {};
    block.m_forwardImpulse = 3.0f;
    block.m_sideImpulse = -4.0f;
    block.m_maxImpulse = 10.0f;
    block.m_maxImpulseInv = 0.1f;
    // Starts nonzero to show that clipping clears the excess rather than leaving it alone. The
    // impulses are 0.3 and -0.4 of the maximum, a length of 0.5 and so inside the circle.
    block.m_forwardImpulseExcess = 7.0f;
    zvpVehicleFrictionStatus::AxisStatus status = {};
    zvpVehicleFrictionSolver::clipAxleImpulses(block, d.m_axleDescr[0], status);
    EXPECT_EQ(block.m_forwardImpulse, 3.0f);
    EXPECT_EQ(block.m_sideImpulse, -4.0f);
    EXPECT_EQ(block.m_forwardImpulseExcess, 0.0f);
    EXPECT_FLOAT_EQ(status.m_relativeForwardForce, 0.3f);
    EXPECT_FLOAT_EQ(status.m_relativeSideForce, -0.4f);
    EXPECT_EQ(status.m_skid_energy_density, 0.0f);
}

// Outside the circle the projection lands on the polyline of the curve's points, near the unit circle.
TEST(zvpVehicleFrictionClip, ProjectionLandsOnTheFrictionCurve)
{
    std::mt19937 rng(3601);
    // A radius of at least 1 keeps the points off the circle's inside, and ratios between 0.05 and
    // 15 stay within the range that gets a curve without limiting.
    std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f), radius(1.0f, 20.0f), ratio(0.05f, 15.0f);
    for (int trial = 0; trial < 300; trial++)
    {
        const AxisDescription a = describe(ratioCinfo(ratio(rng))).m_axleDescr[0];
        const zvReal phiAngle = angle(rng), r = radius(rng);
        const zvReal sigma = r * std::cos(phiAngle), phi = r * std::sin(phiAngle);
        zvReal side, forward;
        zvpVehicleFrictionSolver::projectOnFrictionCircle(a, sigma, phi, side, forward);
        SCOPED_TRACE(testing::Message() << "sigma " << sigma << " phi " << phi);
        ASSERT_LE(std::fabs(side), 1.1f);
        ASSERT_LE(std::fabs(forward), 1.1f);
        EXPECT_NEAR(std::hypot(side, forward), 1.0, 0.05);
        // Between p_(j-1) and p_j for some j, with the origin before p_0.
        bool onSegment = false;
        // Walks the polyline with points (x_j * sigma, y_j * phi), from the origin to (sigma, phi)
        // itself, where x and y both reach 1.
        double x0 = 0.0, y0 = 0.0, xj = a.m_xStart;
        for (int j = 0; j < 16 && !onSegment; j++, xj *= a.m_xStep)
        {
            const double x1 = xj * sigma, y1 = a.m_frictionCircleYtab[j] * phi;
            const double dx = x1 - x0, dy = y1 - y0;
            // The position along the segment of the foot of the perpendicular from the result: 0
            // at its start, 1 at its end. The result counts as on the segment when t is in that
            // range and the foot is less than 1e-4 away.
            const double t = ((side - x0) * dx + (forward - y0) * dy) / (dx * dx + dy * dy);
            const double ex = x0 + t * dx - side, ey = y0 + t * dy - forward;
            onSegment = t > -1e-3 && t < 1.0 + 1e-3 && std::hypot(ex, ey) < 1e-4;
            x0 = x1;
            y0 = y1;
        }
        EXPECT_TRUE(onSegment);
    }
}

TEST(zvpVehicleFrictionClip, NonFinitePointsAreReported)
{
    const AxisDescription a = describe(makeCinfo()).m_axleDescr[0];
    for (zvReal bad : {std::numeric_limits<zvReal>::infinity(), std::nanf("")})
    {
        zvTest::MessageCapture messages;
        // The outputs start at 5 so that the zeros expected below can only come from the call.
        zvReal side = 5.0f, forward = 5.0f;
        zvpVehicleFrictionSolver::projectOnFrictionCircle(a, bad, 0.5f, side, forward);
        EXPECT_TRUE(messages.contains("zvMath::isFinite(w0)"));
        EXPECT_EQ(side, 0.0f);
        EXPECT_EQ(forward, 0.0f);
    }
}

// Both axles inside: axle 0 takes -s/DS, axle 1 sees axle 0's impulse through the coupling. A shared ground
// body adds its own terms to the coupling (ground body: m 0.01, I (0.01, 0.02, 0.03), centre (0, -2, 0), so
// its side rows have angular parts (-1.5, +-1.5, 0)).
TEST(zvpVehicleFrictionSolve, SideImpulsesOfTwoAxlesInsideTheirCircles)
{
    Body ground;
    ground.m_invMass = 0.01f;
    ground.m_invInertia.set(0.01f, 0.02f, 0.03f);
    ground.m_centerOfMass.set(0, -2, 0);
    // For the moving ground these give 0.0775 on the diagonal and -0.0125 for the coupling, both
    // far larger than the chassis terms.
    const double dsGround = 2.25 * 0.01 + 2.25 * 0.02 + 0.01;
    const double cGround = 2.25 * 0.01 - 2.25 * 0.02 + 0.01;
    // A moving ground always enlarges ds. It enters c only when shared, because an impulse on one
    // of two separate grounds does not move the other.
    struct Case
    {
        bool dynamicGround, shared;
        double ds, c;
    } cases[] = {{false, false, DS_CHASSIS, C_CHASSIS},
                 {true, false, DS_CHASSIS + dsGround, C_CHASSIS},
                 {true, true, DS_CHASSIS + dsGround, C_CHASSIS + cGround}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shared);
        VehicleScene scene(c.dynamicGround ? ground : VehicleScene::fixedDummy());
        if (c.shared)
            scene.shareGround();
        scene.solve();
        const double s = FIRST_STEP_SIDE_RESIDUAL;
        // With a fixed ground, axle 0 gets -0.125 / 0.00375 = -33.3. The negative coupling raises
        // axle 1's residual to 0.125 + 0.00075 * 33.3 = 0.15, so it gets -40.
        const double side0 = -s / c.ds;
        const double side1 = -(s + c.c * side0) / c.ds;
        EXPECT_NEAR(scene.sideImpulse(0), side0, 1e-3 * std::fabs(side0));
        EXPECT_NEAR(scene.sideImpulse(1), side1, 1e-3 * std::fabs(side1));
        for (int i = 0; i < 2; i++)
        {
            const zvpVehicleFrictionStatus::AxisStatus& st = scene.m_status.m_axis[i];
            EXPECT_EQ(st.m_forward_slip_velocity, 0.0f);
            EXPECT_EQ(st.m_side_slip_velocity, 0.0f);
            EXPECT_EQ(st.m_delayed_forward_impulse, 0.0f);
            // The relative force is the impulse over the largest one, 5000 / 60 = 83.3; over a
            // fixed ground axle 0 reads -33.3 / 83.3 = -0.4.
            EXPECT_NEAR(st.m_relativeSideForce, scene.sideImpulse(i) / (5000.0 * DT), 1e-5);
            EXPECT_NEAR(st.m_sideRhs, 0.1, 1e-6);
        }
    }
}

TEST(zvpVehicleFrictionSolve, TheForwardImpulseComesOneCallLate)
{
    VehicleScene scene;
    // Plays the part of a slip left by an earlier call. The first solve turns it into a delayed
    // impulse of -0.3 / 0.026375, about -11.4, and leaves the chassis at exactly 0.5.
    scene.m_status.m_axis[0].m_forward_slip_velocity = -0.3f;
    scene.solve();
    EXPECT_EQ(scene.m_chassis.m_linearVel.getComponent<0>(), 0.5f);
    const zvReal delayed = scene.m_status.m_axis[0].m_delayed_forward_impulse;
    EXPECT_NEAR(delayed, -0.3 / DF, 1e-3);
    // With the slip cleared, the second solve only has the stored impulse to apply and creates
    // none: the speed becomes 0.5 - 11.4 * 0.001, about 0.4886, and the delayed impulse ends at 0.
    scene.m_status.m_axis[0].m_forward_slip_velocity = 0.0f;
    scene.solve();
    EXPECT_NEAR(scene.m_chassis.m_linearVel.getComponent<0>(), 0.5 + delayed * M, 1e-6);
    EXPECT_EQ(scene.m_status.m_axis[0].m_delayed_forward_impulse, 0.0f);
}

TEST(zvpVehicleFrictionSolve, FastAxlesDropTheRhsMemory)
{
    for (zvReal limit : {0.5f, 0.6f})
    {
        SCOPED_TRACE(limit);
        VehicleScene scene;
        scene.m_params.m_maxVelocityForPositionalFriction = limit; // axle 0 moves forward at 0.5
        scene.m_params.m_axle[1].m_velocitySlip = 1;               // keeps a forward memory
        scene.solve();
        // The limit itself counts as fast: at 0.5 the memory of both axles is zeroed, while at 0.6
        // it is kept.
        const bool dropped = limit <= 0.5f;
        for (const zvpVehicleFrictionStatus::AxisStatus& st : scene.m_status.m_axis)
            EXPECT_EQ(st.m_sideRhs == 0.0f, dropped);
        EXPECT_EQ(scene.m_status.m_axis[1].m_forwardRhs == 0.0f, dropped);
    }
}

// A side matrix without an inverse (both contacts at one point) falls back to the identity.
TEST(zvpVehicleFrictionSolve, ASingularSideMatrixIsReported)
{
    VehicleScene scene;
    // Equal contacts give equal side rows, so the coupling equals the diagonal and the determinant
    // ds * ds - c * c is zero.
    scene.m_params.m_axle[1].m_contactPoint = scene.m_params.m_axle[0].m_contactPoint;
    zvTest::MessageCapture messages;
    scene.solve();
    EXPECT_TRUE(messages.contains(
        "determinant of vehicle friction matrix = 0, maybe your position of the wheels are not set correctly"));
    for (int i = 0; i < 2; i++)
        EXPECT_TRUE(std::isfinite(scene.sideImpulse(i)));
}

// Axle 1 carries little or no load, so it saturates: it is solved first, its rhs memory shrinks by q, and
// axle 0 then sees its clipped impulse. An unloaded axle leaves nothing non-finite in the status.
TEST(zvpVehicleFrictionSolve, ASaturatedAxleIsSolvedFirst)
{
    for (zvReal load : {50.0f, 0.0f})
    {
        SCOPED_TRACE(load);
        VehicleScene scene;
        // Switches off load sharing so that each axle carries just its own load. With the usual
        // factors, axle 1 at 50 would get 0.8 * 50 + 0.1 * 5050 = 545.
        scene.m_description.m_axleDescr[0].m_wheelDownForceSumFactor = 0.0f;
        scene.m_description.m_axleDescr[1].m_wheelDownForceSumFactor = 0.0f;
        scene.m_description.m_axleDescr[0].m_wheelDownForceFactor = 1.0f;
        scene.m_description.m_axleDescr[1].m_wheelDownForceFactor = 1.0f;
        scene.m_params.m_axle[1].m_wheelDownForce = load;
        scene.solve();

        const double s = FIRST_STEP_SIDE_RESIDUAL, ds = DS_CHASSIS, c = C_CHASSIS;
        const double p1 = load * DT;
        const double det = ds * ds - c * c;
        // Solves both rows together, before any clipping. Since the matrix is symmetric with equal
        // diagonals this reduces to -s / (ds + c) = -0.125 / 0.003, about -41.7.
        const double step8Side1 = -(-c * s + ds * s) / det;
        // The square of how far the impulse exceeds its limit: for load 50, 41.7 / 0.833 = 50, so
        // q is 2500 and the memory falls from 0.1 to 0.00004. The tiny addend keeps load 0 from
        // dividing by zero.
        const double q1 = std::pow(step8Side1 / (p1 + 1.4210855e-14), 2);
        const zvpVehicleFrictionStatus::AxisStatus& st1 = scene.m_status.m_axis[1];
        // At load 0 the expected value is around 1e-32, so the relative tolerance alone would be
        // too tight; 1e-30 covers that case.
        EXPECT_NEAR(st1.m_sideRhs, 0.1 / q1, 1e-3 * 0.1 / q1 + 1e-30);
        EXPECT_NEAR(scene.m_status.m_axis[0].m_sideRhs, 0.1, 1e-6);
        // The margin of 1.1 is needed because the clipped point lies on a polyline that only
        // approximates the unit circle.
        EXPECT_LE(std::fabs(scene.sideImpulse(1)), 1.1 * p1 + 1e-6);

        // Takes the clipped impulse actually reported, so the check on axle 0 tests the order of
        // solving and not the exact projection.
        const double side1 = scene.sideImpulse(1);
        const double side0 = -(s + c * side1) / ds;
        EXPECT_NEAR(scene.sideImpulse(0), side0, 1e-3 * std::fabs(side0));
        EXPECT_NEAR(scene.m_status.m_axis[0].m_side_slip_velocity, s + c * side1 + c * side0, 1e-4);
        for (const zvpVehicleFrictionStatus::AxisStatus& st : scene.m_status.m_axis)
            for (zvReal v : {st.m_forward_slip_velocity, st.m_side_slip_velocity, st.m_skid_energy_density,
                             st.m_side_force, st.m_delayed_forward_impulse, st.m_sideRhs, st.m_forwardRhs,
                             st.m_relativeSideForce, st.m_relativeForwardForce})
                EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(st1.m_skid_energy_density > 0.0f, load > 0.0f); // the skid scales with P
    }
}

// With the velocity-slip flag the forward slip is the contact's own forward velocity: the correction b is
// limited by mu0 N DF with N from the redistributed load, the curve sees -vF, and the forward force is ignored.
TEST(zvpVehicleFrictionSolve, VelocitySlipTakesTheForwardVelocity)
{
    VehicleScene scene;
    zvpVehicleFrictionSolverAxleParams& axle = scene.m_params.m_axle[0];
    axle.m_velocitySlip = 1;
    // Large enough to swamp the result if the forward force were used at all.
    axle.m_forwardForce = 1e6f;
    axle.m_frictionCoefficient = 0.01f;
    axle.m_frictionSlope = 10.0f;
    // High enough that the friction of about 5.16 computed below is not capped.
    axle.m_maxFrictionCoefficient = 100.0f;
    axle.m_wheelDownForce = 6000.0f;
    scene.m_params.m_axle[1].m_wheelDownForce = 4000.0f;
    scene.solve();

    // The redistributed load on axle 0 as an impulse: (1000 + 4800) / 60, about 96.7.
    const double n = (0.1 * 10000.0 + 0.8 * 6000.0) * DT;
    // The first term stops the forward speed of 0.5, about -18.96. The second is the correction at
    // its limit: 0.01 * 96.7 * DF, divided by DF, leaves 0.967, for a total near -19.92.
    const double forward = -0.5 / DF - 0.01 * n;
    // Friction grows with slip speed, here the length of the forward 0.5 and the side residual
    // 0.125, about 0.515: 0.01 + 10 * 0.515 is about 5.16. The limit mu * n is then near 499, so
    // nothing is clipped.
    const double mu = 0.01 + 10.0 * std::sqrt(0.25 + FIRST_STEP_SIDE_RESIDUAL * FIRST_STEP_SIDE_RESIDUAL);
    const zvpVehicleFrictionStatus::AxisStatus& st = scene.m_status.m_axis[0];
    EXPECT_NEAR(st.m_delayed_forward_impulse, forward, 1e-3 * std::fabs(forward));
    EXPECT_NEAR(st.m_relativeForwardForce, forward / (mu * n), 1e-3 * std::fabs(forward / (mu * n)));
    EXPECT_NEAR(st.m_forwardRhs, 0.5, 1e-6);
}
