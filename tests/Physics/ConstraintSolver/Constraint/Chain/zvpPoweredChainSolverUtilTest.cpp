/*
 * Checks a direct solver for chains whose links have three linear rows followed by three motor
 * rows, where a motor row can be free or held at a bound. PoweredChain builds the schema, moves
 * the bodies to the solver context and computes the link velocities, which leaves a view ready for
 * use. The tests then edit bounds or states inside the schema and run single steps:
 * forwardSubstitute fills m_gTempBuffer before a search for a motor to hold or release, and
 * refactorizeFrom has to follow a state set by hand before the factorization is used again. Others
 * run the whole solve or the export.
 */
#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainBuildJacobian.h>
#include <Physics/ConstraintSolver/Constraint/Chain/zvpPoweredChainSolverUtil.h>
#include <Physics/ConstraintSolver/Solve/zvpChainSolvers.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverExport.h>
#include <Physics/ConstraintSolver/Support/zvpSolverHarness.h>

#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    namespace U = zvpPoweredChainSolverUtil;
    typedef zvp3dAngularMotorSolverInfo Motor;

    /// n links of free unit bodies along x hung from the fixed body 0, pivots at the midpoints; every motor
    /// free with wide bounds and a unit tau and damping; link 0's first motor drives at unit velocity.
    struct PoweredChain
    {
        zvpTest::ChainBodies m_chain;
        std::vector<Motor> m_motors;
        std::vector<zvUint8> m_status;
        zvpJacobianPoweredChainSchema* m_schema;
        zvpSolverInfo m_info = zvpTest::defaultSolverInfo();
        zvpChainSolverInfo m_view;

        explicit PoweredChain(int n, zvReal angularRhs = 0.0f)
            : m_chain(zvpTest::fixedThenFree(n)), m_motors(n), m_status(n, 0xEE)
        {
            // The schema starts with 32 header bytes, then come the linear rows with 144 bytes per
            // link, then the angular rows. For n = 3 the linear rows start at byte 32 and the
            // angular rows at 32 + 432 = 464; the build gets the end of the angular rows in
            // m_jacobiansEnd.
            char* s = m_chain.schema();
            auto* linear = reinterpret_cast<zvp1Lin2AngJacobian*>(s + 32);
            auto* angular = reinterpret_cast<zvp2AngJacobian*>(s + 32 + 144 * n);
            for (int i = 0; i < n; i++)
            {
                const zvVector4f pivot(zvReal(i) + 0.5f, 0.0f, 0.0f);
                zvpBuildPoweredChainLinkRows(pivot, pivot, 1.0f, m_chain.link(i), linear + 3 * i);
                for (int k = 0; k < 3; k++)
                {
                    zvVector4f axis(0.0f, 0.0f, 0.0f);
                    axis.setComponent(k, 1.0f);
                    angular[3 * i + k] = zvpTest::angularRow(axis, 1.0f, angularRhs);
                }
                // Zero bytes put the motors in state 0, which is the free state. The loop below
                // then sets the bounds, maximum before minimum.
                std::memset(static_cast<void*>(&m_motors[i]), 0, sizeof(Motor));
                for (zvp1dMotorSolverInfo& m : m_motors[i].m_motorInfos)
                    m = {1e6f, -1e6f, 0.0f, 1.0f, 1.0f};
            }
            // With angularRhs at 0 this is the one drive in the chain. It makes the impulse of
            // link 0's first motor positive, which the bound tests rely on when they derive a
            // maximum from it.
            m_motors[0].m_motorInfos[0].m_velocity = 1.0f;
            zvpPoweredChainBuildJacobianParams p = {};
            p.m_numConstraints = n;
            p.m_tau = 0.6f;
            p.m_damping = 1.0f;
            p.m_cfm = {0.0f, 1.0f, 0.0f, 1.0f};
            p.m_accumulators = m_chain.m_offsets.data();
            p.m_accumsBase = m_chain.base();
            p.m_motorsState = m_motors.data();
            p.m_childConstraintStatusWriteBackBuffer = m_status.data();
            p.m_jacobiansEnd = angular + 3 * n;
            zvTest::MessageCapture messages;
            zvpBuildPoweredChainJacobian(p, m_chain.m_out);
            EXPECT_TRUE(messages.lines().empty()) << messages.text();
            m_schema = reinterpret_cast<zvpJacobianPoweredChainSchema*>(s);
            // The accumulators may change only now: the build above worked from the state
            // buildAccumulator left, while the velocities below are computed in the solver context
            // with zero sums.
            m_chain.toSolverContext();
            m_view.set(m_info, m_chain.base(), *m_schema);
            U::computeVelocities(zvSolverStepTemp::forSubStep(0), m_view, m_view.m_velocitiesBuffer);
        }

        // Refers to the copy inside the schema, so edits reach the searches and the solve.
        // m_motors is just the input of the build.
        Motor& motor(int i) { return m_schema->getMotors()[i]; }
        zvpConstraintChainMatrix6Triple& triple(int i) { return m_schema->getTriples()[i]; }

        /// The impulses of the current factorization: forward, then back substitution.
        std::vector<zvVector8f> impulses()
        {
            const int n = m_view.m_numLinks;
            U::forwardSubstitute(m_view, m_view.m_gTempBuffer);
            // Entry i + 1 of m_gTempBuffer belongs to link i. The extra zero entry x[n] lets the
            // last link use the same formula as the others: for n = 2, x[1] = g[2] - 0 and x[0] =
            // g[1] - M[0] x[1].
            std::vector<zvVector8f> x(n + 1);
            x[n].setZero();
            for (int i = n - 1; i >= 0; i--)
            {
                zvVector8f t;
                triple(i).m_multiplier.multiplyVector(x[i + 1].m_lin, x[i + 1].m_ang, t.m_lin, t.m_ang);
                x[i].m_lin.setSub(m_view.m_gTempBuffer[i + 1].m_lin, t.m_lin);
                x[i].m_ang.setSub(m_view.m_gTempBuffer[i + 1].m_ang, t.m_ang);
            }
            return x;
        }
    };
} // namespace

// Inside 105 % of the bounds neither search changes a state and the solve refactorizes nothing.
TEST(zvpPoweredChain, ImpulsesInsideTheBoundsKeepTheFactorization)
{
    PoweredChain c(3);
    // triple(3) is one past the last of the three triples and serves only as an end address, so
    // the copy covers the whole factorization.
    std::vector<unsigned char> before(reinterpret_cast<unsigned char*>(&c.triple(0)),
                                      reinterpret_cast<unsigned char*>(&c.triple(3)));
    // Starting at 0 instead of -1 proves that the release search itself reports that it found
    // nothing.
    int link = 0, row = 0;
    U::forwardSubstitute(c.m_view, c.m_view.m_gTempBuffer);
    U::findMotorToRelease(c.m_view, link, row);
    EXPECT_EQ(link, -1);
    U::findMotorToHold(c.m_view, link, row);
    EXPECT_EQ(link, -1);

    std::vector<zvpSolverElemTemp> temps(18, {0.0f});
    zvpSolvePoweredChain(c.m_info, zvSolverStepTemp::forSubStep(0), c.m_chain.base(), *c.m_schema, temps.data());
    EXPECT_EQ(std::memcmp(before.data(), &c.triple(0), before.size()), 0);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(c.motor(i).m_state, 0);
    // Each link has six results, linear rows first, so index 3 is link 0's first motor row, the
    // driven one.
    EXPECT_GT(temps[3].m_impulseApplied, 0.0f);
}

// 1.04 times the maximum stays free, 1.06 times is held at the maximum.
TEST(zvpPoweredChain, HoldsBeyondFivePercent)
{
    for (zvReal over : {1.04f, 1.06f})
    {
        PoweredChain c(2);
        // impulses() also leaves the forward pass in m_gTempBuffer for the search below.
        const zvReal impulse = c.impulses()[0].m_ang.getComponent(0);
        ASSERT_GT(impulse, 0.0f);
        // Makes the impulse exceed the bound by the factor over. For an impulse of 1 and over =
        // 1.06 the bound is 0.943, and 1.05 * 0.943 = 0.991 is below 1, so the row is held. For
        // 1.04 the limit is 1.05 * 0.962 = 1.010 and the row stays free.
        c.motor(0).m_motorInfos[0].m_maxImpulse = impulse / over;
        int link, row;
        U::findMotorToHold(c.m_view, link, row);
        if (over < 1.05f)
        {
            EXPECT_EQ(link, -1);
            EXPECT_EQ(c.motor(0).getState(0), Motor::MOTOR_STATE_FREE);
        }
        else
        {
            EXPECT_EQ(link, 0);
            EXPECT_EQ(row, 0);
            EXPECT_EQ(c.motor(0).getState(0), Motor::MOTOR_STATE_AT_MAX);
        }
    }
}

// In the solve a motor far past its bound is held, and the state stays in the schema for the next pass.
TEST(zvpPoweredChain, SolveHoldsAMotorPastItsBound)
{
    PoweredChain c(2);
    const zvReal impulse = c.impulses()[0].m_ang.getComponent(0);
    // Half the impulse as maximum puts the motor at twice its bound, far beyond the 5 % margin.
    c.motor(0).m_motorInfos[0].m_maxImpulse = 0.5f * impulse;
    std::vector<zvpSolverElemTemp> temps(12, {0.0f});
    zvpSolvePoweredChain(c.m_info, zvSolverStepTemp::forSubStep(0), c.m_chain.base(), *c.m_schema, temps.data());
    EXPECT_EQ(c.motor(0).getState(0), Motor::MOTOR_STATE_AT_MAX);
    EXPECT_EQ(c.motor(1).m_state, 0);
    for (const zvpSolverElemTemp& t : temps)
        EXPECT_TRUE(std::isfinite(t.m_impulseApplied));
}

// A row held at 0 over resting bodies produces u = 0; it is released only when its free right-hand side v
// lies strictly below.
TEST(zvpPoweredChain, ReleasesOnlyAStrictCrossing)
{
    for (zvReal rhs : {0.0f, -0.5f})
    {
        PoweredChain c(2, rhs);
        // A maximum of 0 together with the state AT_MAX holds the row at zero impulse.
        c.motor(0).m_motorInfos[0] = {0.0f, -1e6f, 0.0f, 1.0f, 1.0f};
        c.motor(0).setState(0, Motor::MOTOR_STATE_AT_MAX);
        // The constructor factorized with free motors, so after the state is set by hand the
        // triples have to be rebuilt from link 0.
        U::refactorizeFrom(0, 2, c.m_view.m_motorsState, c.m_view.m_triples);
        U::computeVelocities(zvSolverStepTemp::forSubStep(0), c.m_view, c.m_view.m_velocitiesBuffer);
        // Only the held row: the free rows' own right-hand sides would move the chain.
        for (int i = 0; i < 2; i++)
            c.m_view.m_velocitiesBuffer[i].setZero();
        U::forwardSubstitute(c.m_view, c.m_view.m_gTempBuffer);
        int link, row;
        U::findMotorToRelease(c.m_view, link, row);
        // For a right-hand side of 0, v equals u and the row stays held; for -0.5, v lies below u
        // = 0 and the row is freed.
        EXPECT_EQ(link, rhs < 0.0f ? 0 : -1) << rhs;
        EXPECT_EQ(c.motor(0).getState(0), rhs < 0.0f ? Motor::MOTOR_STATE_FREE : Motor::MOTOR_STATE_AT_MAX) << rhs;
    }
}

// A change at link k redoes the links from max(k - 1, 0) on. The identity serves as a marker:
// after a restart for link 3, links 0 and 1 still hold it, and links 2 to 4 have their old pivots
// back bit for bit. Link 2 has to come out right while link 1 holds the marker, so the restart
// must not depend on an earlier m_invPivot.
TEST(zvpPoweredChain, RefactorizationRestartsOneLinkBeforeTheChange)
{
    struct Case
    {
        int m_from;
        int m_firstRedone;
    };
    for (const Case& k : {Case{0, 0}, Case{1, 0}, Case{3, 2}})
    {
        PoweredChain c(5);
        std::vector<zvMatrix6f> pivots;
        for (int i = 0; i < 5; i++)
        {
            pivots.push_back(c.triple(i).m_invPivot);
            c.triple(i).m_invPivot.setIdentity();
        }
        U::refactorizeFrom(k.m_from, 5, c.m_view.m_motorsState, c.m_view.m_triples);
        for (int i = 0; i < 5; i++)
        {
            zvMatrix6f identity;
            identity.setIdentity();
            const zvMatrix6f& expected = i < k.m_firstRedone ? identity : pivots[i];
            EXPECT_EQ(std::memcmp(&c.triple(i).m_invPivot, &expected, sizeof(expected)), 0) << k.m_from << " " << i;
        }
    }
}

// State 2 rows lose their couplings like held rows, but no search enters or leaves that state.
TEST(zvpPoweredChain, DisabledRowsAreMaskedButNeverChosen)
{
    Motor m = {};
    m.setState(1, Motor::MOTOR_STATE_DISABLED);
    zvMatrix6f coupling, previous;
    for (int r = 0; r < 6; r++)
        for (int t = 0; t < 6; t++)
        {
            coupling.setElement(r, t, 1.0f + r + 6 * t);
            previous.setElement(r, t, 1.0f + r + 6 * t);
        }
    // Motor k is index 3 + k of the 6 x 6 block, so motor 1 clears row 4 here but column 4 in the
    // previous coupling. The elements are the distinct values 1 to 36, so a wrong row, a wrong
    // column or a transposed mask shows.
    U::maskCoupling(m, coupling);
    U::maskPreviousCoupling(m, previous);
    for (int r = 0; r < 6; r++)
        for (int t = 0; t < 6; t++)
        {
            EXPECT_EQ(coupling.getElement(r, t), r == 4 ? 0.0f : 1.0f + r + 6 * t);
            EXPECT_EQ(previous.getElement(r, t), t == 4 ? 0.0f : 1.0f + r + 6 * t);
        }

    PoweredChain c(2);
    c.motor(0).setState(0, Motor::MOTOR_STATE_DISABLED);
    // With both bounds at 1e-9 there is almost no room, so it is the state and not the margin that
    // has to keep the row from being chosen.
    c.motor(0).m_motorInfos[0].m_maxImpulse = 1e-9f;
    c.motor(0).m_motorInfos[0].m_minImpulse = 1e-9f;
    U::refactorizeFrom(0, 2, c.m_view.m_motorsState, c.m_view.m_triples);
    U::forwardSubstitute(c.m_view, c.m_view.m_gTempBuffer);
    int link, row;
    U::findMotorToHold(c.m_view, link, row);
    EXPECT_EQ(link, -1);
    U::findMotorToRelease(c.m_view, link, row);
    EXPECT_EQ(link, -1);
    EXPECT_EQ(c.motor(0).getState(0), Motor::MOTOR_STATE_DISABLED);
}

// The states are set before the schema is copied into the stream, because the export reads the
// copy. The copy still refers to c.m_status, where the results arrive. That buffer was filled with
// 0xEE, so even the zero state must have been written.
TEST(zvpPoweredChain, ExportCopiesEveryMotorState)
{
    PoweredChain c(3);
    c.motor(0).m_state = 0x01;
    c.motor(1).m_state = 0x2C;
    c.motor(2).m_state = 0x00;
    // Leaves 64 bytes beyond the schema: 32 for the header schema in front and 32 for the end
    // schema behind. The type is the first byte of a schema, so a single byte marks each of them
    // in the zeroed stream.
    std::vector<zvVector4f> stream(4 + c.m_schema->m_size / 16);
    auto* bytes = reinterpret_cast<unsigned char*>(stream.data());
    std::memset(bytes, 0, stream.size() * 16);
    bytes[0] = zvpJacobianSchema::SCHEMA_TYPE_HEADER;
    std::memcpy(bytes + 32, c.m_schema, c.m_schema->m_size);
    bytes[32 + c.m_schema->m_size] = zvpJacobianSchema::SCHEMA_TYPE_END;
    std::vector<zvpSolverElemTemp> temps(18, {0.0f});
    zvpExportSolverResults(c.m_info, temps.data(), reinterpret_cast<zvpJacobianSchema*>(bytes), c.m_chain.base());
    EXPECT_EQ(c.m_status, (std::vector<zvUint8>{0x01, 0x2C, 0x00}));
}
