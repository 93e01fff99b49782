/*
 * Drives the constraint solver over small hand-built schema streams and checks the accumulators
 * and impulses it leaves behind. Many checks run one stream along two routes, such as the full
 * solve against its passes and integrations called one by one, and demand equal bytes; others pin
 * numbers small enough to work out by hand. A case combines a stream, bodies whose index 0 is the
 * dummy and whose real bodies start at 1, and temps that start at zero and carry the accumulated
 * impulses from pass to pass. Bodies in the build context go through applyVelField first, which
 * switches them to the solver context. The closing tests cut a batch stream into parts and compare
 * them with the uncut pass.
 */
#include <Physics/ConstraintSolver/Solve/zvpSolver.h>

#include <Physics/ConstraintSolver/Solve/zvpSolverFunction.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianChainSchemas.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>

#include <Physics/ConstraintSolver/Support/zvpSolverHarness.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using zvpTest::SchemaStream;
using zvpTest::SolverBodies;
typedef zvpJacobianSchema S;
typedef zvpVelocityAccumulator Acc;

namespace
{
    /// A stream whose result depends on the step record and on the order of passes and integrations: an
    /// add-velocity modifier (reads the step index), an angular motor (reads the step number) and a
    /// bilateral row pulling body 1 towards body 2.
    SchemaStream stepSensitiveStream()
    {
        SchemaStream s;
        s.header(1, 2);
        zvpJacobianAddVelocitySchema add;
        // Clears the whole schema first, so that fields not assigned below are zero rather than
        // stack contents; otherwise two streams built by this function could differ and the byte
        // comparisons would fail at random.
        std::memset(static_cast<void*>(&add), 0, sizeof(add));
        add.m_velocity.set(0.0f, 0.5f, 0.25f, 0.0f);
        add.m_bodyIndex = 0;
        s.add(S::SCHEMA_TYPE_ADD_VELOCITY, add);
        zvpJacobian1dAngularMotorSchema motor;
        std::memset(static_cast<void*>(&motor), 0, sizeof(motor));
        motor.m_jac = zvpTest::angularRow(zvVector4f(0.0f, 0.6f, 0.8f), 0.5f, 0.1f);
        // The limits are far wider than the impulses this small motor needs, so the result follows
        // from its velocity, tau and damping and not from clipping.
        motor.m_maxImpulse = 100.0f;
        motor.m_minImpulse = -100.0f;
        motor.m_velocity = 0.3f;
        motor.m_tau = 0.8f;
        motor.m_damping = 1.0f;
        s.add(S::SCHEMA_TYPE_1D_ANGULAR_MOTOR, motor);
        zvpJacobian1dBilateralSchema row;
        row.m_jac = zvpTest::linearRow(zvVector4f(0.0f, 0.8f, 0.6f), 0.5f, 0.7f);
        s.add(S::SCHEMA_TYPE_1D_BILATERAL, row);
        s.end();
        return s;
    }

    /// Build-context bodies with some velocity and rotation, as the builders leave them.
    SolverBodies buildContextBodies()
    {
        // Two real bodies give three accumulators, because index 0 is the dummy. The loop
        // therefore runs to 3 and puts the dummy into the build context too.
        SolverBodies bodies(2);
        for (int i = 0; i < 3; i++)
        {
            Acc& a = bodies[i];
            a.m_context = Acc::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS;
            // applyVelField derives the orientation from this rotation, so it has to hold a valid
            // one before the walk.
            a.getWorldToPrincipal().setIdentity();
            a.m_gravityFactor = 1.0f;
        }
        bodies[1].m_linearVel.set(0.2f, -0.1f, 0.0f);
        bodies[2].m_angularVel.set(0.0f, 0.0f, 0.4f);
        // Uneven lanes make the result depend on which inverse mass meets which axis; with equal
        // values a mix-up of lanes would stay hidden.
        bodies[2].m_invMasses.set(0.5f, 0.5f, 2.0f, 0.25f);
        return bodies;
    }

    // What a solve leaves behind: the raw bytes of the accumulators and the temps. Bytes are kept
    // so that two routes are compared bit for bit, in every field of the accumulators and without
    // a tolerance.
    struct FrameResult
    {
        std::vector<unsigned char> m_accumulators;
        std::vector<zvpSolverElemTemp> m_temps;
    };

    // The integrations have negative values so that they can share one list with the passes, whose
    // entries are sub-step indices from 0 upwards. The list {0, INTERMEDIATE, 1, LAST} thus reads
    // as pass 0, integrate, pass 1, final integrate.
    enum Op
    {
        INTERMEDIATE = -1,
        LAST = -2
    };

    /// The frame done by hand: one entry per pass (its sub-step index) or integration.
    FrameResult byHand(const zvpSolverInfo& info, const std::vector<int>& ops)
    {
        const SchemaStream stream = stepSensitiveStream();
        SolverBodies bodies = buildContextBodies();
        // The temps outlive the loop over the operations: a later pass continues from the impulses
        // an earlier one accumulated, as it has to for the result to equal that of the full solve.
        FrameResult run{{}, std::vector<zvpSolverElemTemp>(8, {0.0f})};
        // The step's whole gravity before the first sub-step, none at the sub-steps' ends.
        zvVector4f gravity;
        gravity.setZero();
        zvVector4f scale;
        // The factor for the summed velocities in the last integration: the inverse integrate
        // factor times the inverse number of sub-steps, the same in all lanes.
        scale.setAll(info.m_invIntegrateVelocityFactor.getComponent<0>() * info.m_invNumSteps);
        // Has to run before the first pass, since it moves the bodies from the build context to
        // the solver context and adds gravity. The null end means that the walk stops at the
        // terminating accumulator.
        zvSolver::applyVelField(info, info.m_globalAccelerationPerStep, bodies.data(), nullptr);
        for (int op : ops)
        {
            if (op == INTERMEDIATE)
                zvSolver::integrateVelocities(zvSolver::IntermediateStep(), info, gravity, scale, bodies.data(),
                                              nullptr);
            else if (op == LAST)
                zvSolver::integrateVelocities(zvSolver::LastStep(), info, gravity, scale, bodies.data(), nullptr);
            else
                zvSolver::stepJacobian(info, zvSolverStepTemp::forSubStep(op), stream.schemas(), bodies.data(),
                                       run.m_temps.data());
        }
        // Taken after the last operation, because the bytes are a snapshot of the bodies at the
        // time of the call.
        run.m_accumulators = bodies.bytes();
        return run;
    }

    // The counterpart of byHand: the same stream, bodies and zeroed temps, but a single call that
    // has to find the order of passes and integrations by itself. Both build their input afresh,
    // so neither run sees what the other has changed.
    FrameResult fullSolve(const zvpSolverInfo& info)
    {
        const SchemaStream stream = stepSensitiveStream();
        SolverBodies bodies = buildContextBodies();
        FrameResult run{{}, std::vector<zvpSolverElemTemp>(8, {0.0f})};
        zvpSolveConstraints(info, stream.schemas(), bodies.data(), run.m_temps.data());
        run.m_accumulators = bodies.bytes();
        return run;
    }

    // Unpacks the impulses into plain floats, which gtest can compare with == and print when they
    // differ. The comparison stays exact.
    std::vector<float> floats(const std::vector<zvpSolverElemTemp>& temps)
    {
        std::vector<float> f;
        for (const zvpSolverElemTemp& t : temps)
            f.push_back(t.m_impulseApplied);
        return f;
    }
} // namespace

// Compares the full solve with a written-out list of operations. Micro steps repeat the pass with
// the same sub-step index and without an integration between them: 1 x 3 gives 0, 0, 0, LAST. The
// last sub-step ends in LAST, earlier ones in INTERMEDIATE.
TEST(zvpSolveConstraints, RunsPassesAndIntegrationsInFrameOrder)
{
    struct Case
    {
        int m_steps;
        int m_microSteps;
        std::vector<int> m_ops;
    };
    // The third row shows that zero micro steps still give one pass per sub-step, the same list as
    // for one. The fourth has no sub-steps, so nothing is left but the preparation by
    // applyVelField.
    const Case cases[] = {
        {1, 3, {0, 0, 0, LAST}},
        {2, 1, {0, INTERMEDIATE, 1, LAST}},
        {2, 0, {0, INTERMEDIATE, 1, LAST}},
        {0, 1, {}},
    };
    for (const Case& c : cases)
    {
        // The helper is asked for at least one sub-step and the counts are overwritten afterwards.
        // For the case with zero sub-steps the other step fields, such as m_invNumSteps, thus keep
        // the values made for one.
        zvpSolverInfo info = zvpTest::defaultSolverInfo(c.m_steps > 0 ? c.m_steps : 1, 1);
        info.m_numSteps = c.m_steps;
        info.m_numMicroSteps = c.m_microSteps;
        const FrameResult expected = byHand(info, c.m_ops);
        const FrameResult actual = fullSolve(info);
        SCOPED_TRACE(testing::Message() << c.m_steps << " x " << c.m_microSteps);
        EXPECT_EQ(actual.m_accumulators, expected.m_accumulators);
        EXPECT_EQ(floats(actual.m_temps), floats(expected.m_temps));
    }
    // The step records matter: another order of records gives another result.
    const zvpSolverInfo info = zvpTest::defaultSolverInfo(2, 1);
    // The same operations with the sub-step indices 0 and 1 exchanged. Were the results equal
    // here, the comparisons above could not notice a solve that hands the wrong step record to a
    // pass.
    EXPECT_NE(fullSolve(info).m_accumulators, byHand(info, {1, INTERMEDIATE, 0, LAST}).m_accumulators);
}

// With zero sub-steps neither a pass nor an integration may run, which shows in untouched temps
// and a zero velocity sum, while the switch of context and the step's gravity still happen.
TEST(zvpSolveConstraints, NoSubStepsOnlyPreparesTheAccumulators)
{
    zvpSolverInfo info = zvpTest::defaultSolverInfo();
    info.m_numSteps = 0;
    const FrameResult run = fullSolve(info);
    for (float t : floats(run.m_temps))
        EXPECT_EQ(t, 0.0f);
    // Reads the saved bytes as accumulators again; the pointer is valid as long as run is alive.
    // Index 1 is the first real body.
    const Acc* bodies = reinterpret_cast<const Acc*>(run.m_accumulators.data());
    EXPECT_EQ(bodies[1].m_context, Acc::ACCUMULATOR_CONTEXT_SOLVER);
    // The body starts at -0.1 in this component and has a gravity factor of 1, so the whole
    // gravity of the step is added once, unscaled.
    EXPECT_FLOAT_EQ(bodies[1].m_linearVel.getComponent<1>(),
                    -0.1f + info.m_globalAccelerationPerStep.getComponent<1>());
    // The body moves at 0.2 along this axis, so a single integration would have made the sum
    // nonzero.
    EXPECT_EQ(bodies[1].m_sumLinearVel.getComponent<0>(), 0.0f);
}

// Each entry function has to build the step record it stands for. The batch call with 2 and 7 must
// equal a step with the record of sub-step 2, so the 7 has no influence here. The TOI call must
// equal sub-step 0 with its step number set to zero.
TEST(zvpSolveConstraints, EntryPassesUseTheirStepRecords)
{
    const zvpSolverInfo info = zvpTest::defaultSolverInfo();
    const SchemaStream stream = stepSensitiveStream();
    // Gives each entry function fresh bodies and temps, so that a difference in the returned bytes
    // can come from the step record alone.
    auto runPass = [&](auto&& pass)
    {
        SolverBodies bodies(2);
        std::vector<zvpSolverElemTemp> temps(8, {0.0f});
        pass(bodies.data(), temps.data());
        return bodies.bytes();
    };
    const auto batch =
        runPass([&](Acc* a, zvpSolverElemTemp* t) { zvpSolveConstraintsBatch(info, 2, 7, stream.schemas(), a, t); });
    const auto step =
        runPass([&](Acc* a, zvpSolverElemTemp* t)
                { zvpSolveConstraintsStep(info, zvSolverStepTemp::forSubStep(2), stream.schemas(), a, t); });
    const auto toi =
        runPass([&](Acc* a, zvpSolverElemTemp* t) { zvpSolveConstraintsToi(info, stream.schemas(), a, t); });
    const auto zeroStep = runPass(
        [&](Acc* a, zvpSolverElemTemp* t)
        {
            zvSolverStepTemp record = zvSolverStepTemp::forSubStep(0);
            // The angular motor in the stream reads the step number, which is why clearing this
            // field is enough to change the result.
            record.m_stepNumber.setZero();
            zvSolver::stepJacobian(info, record, stream.schemas(), a, t);
        });
    EXPECT_EQ(batch, step);
    EXPECT_EQ(toi, zeroStep);
    // Keeps the two equalities above meaningful: if the stream ignored its step record, all four
    // results would agree.
    EXPECT_NE(toi, batch);
}

namespace
{
    /// Body 1 gets a bilateral row wanting 2 along x with effective mass 1.
    zvpJacobian1dBilateralSchema wantTwo()
    {
        zvpJacobian1dBilateralSchema row;
        row.m_jac = zvpTest::linearRow(zvVector4f(0.0f, 1.0f, 0.0f), 1.0f, 2.0f);
        return row;
    }

    // The outcome of one or more passes without gravity or integration: body bytes for exact
    // comparison and the accumulated impulses, one float per temp slot.
    struct PassResult
    {
        std::vector<unsigned char> m_bodies;
        std::vector<float> m_temps;
    };

    // Runs the stream the given number of times on the same bodies and temps, always with the
    // record of sub-step 0. Since both persist between passes, the second pass answers to the
    // velocities and impulses of the first. The eight temp slots limit how many rows a stream may
    // hold.
    PassResult pass(const SchemaStream& stream, int passes = 1)
    {
        const zvpSolverInfo info = zvpTest::defaultSolverInfo();
        SolverBodies bodies(2);
        std::vector<zvpSolverElemTemp> temps(8, {0.0f});
        for (int i = 0; i < passes; i++)
            zvSolver::stepJacobian(info, zvSolverStepTemp::forSubStep(0), stream.schemas(), bodies.data(),
                                   temps.data());
        return {bodies.bytes(), floats(temps)};
    }

    /// Contacts with lever arms on both bodies, so that every lane of the rules takes part.
    zvpJacobianSingleContactSchema sampleSingleContact()
    {
        zvpJacobianSingleContactSchema single;
        single.m_jac = zvpTest::linearRow(zvVector4f(0.0f, 1.0f, 0.0f), 0.7f, 1.5f, 0.9f);
        // set() writes all four lanes, so the fourth components repeat the 0.7 and 0.9 that were
        // given to linearRow; other numbers here would replace those.
        single.m_jac.m_angular[0].set(0.2f, 0.0f, -0.3f, 0.7f);
        single.m_jac.m_angular[1].set(-0.1f, 0.0f, 0.4f, 0.9f);
        return single;
    }

    // Two rows along different directions, tied together by a nonzero off-diagonal term, so that
    // the solve of one row has to take the other into account. Only the second row gets a lever
    // arm set here.
    zvpJacobianPairContactSchema samplePairContact()
    {
        zvpJacobianPairContactSchema pair;
        std::memset(static_cast<void*>(&pair), 0, sizeof(pair));
        pair.m_jac[0] = zvpTest::linearRow(zvVector4f(0.0f, 1.0f, 0.0f), 0.4f, 1.0f, 0.45f);
        pair.m_jac[1] = zvpTest::linearRow(zvVector4f(0.6f, 0.8f, 0.0f), 0.3f, 2.0f, 0.35f);
        // The last lane repeats the 0.3 passed to linearRow, for the same reason as in the single
        // contact.
        pair.m_jac[1].m_angular[0].set(0.1f, 0.2f, 0.3f, 0.3f);
        pair.m_offDiag = -0.05f;
        return pair;
    }
} // namespace

TEST(zvSolverStepJacobian, EndOnlyStreamTouchesNothing)
{
    SchemaStream s;
    s.end();
    const SolverBodies untouched(2);
    const PassResult r = pass(s);
    EXPECT_EQ(r.m_bodies, untouched.bytes());
    EXPECT_EQ(r.m_temps, std::vector<float>(8, 0.0f));
}

// The stream opens with a goto, which is accepted as a start, and no header has chosen a body pair
// yet. The row then works on dummies that do not move: the relative velocity stays 0 and each pass
// adds the full 2, giving 4. With real bodies the second pass would bring the sum back to 0.
TEST(zvSolverStepJacobian, RowsBeforeTheFirstHeaderActOnZeroDummies)
{
    SchemaStream s;
    s.gotoBy(16);
    s.add(S::SCHEMA_TYPE_1D_BILATERAL, wantTwo());
    s.end();
    const PassResult r = pass(s, 2);
    // Compared with freshly built bodies, index 0 included, so the rows have not written to any
    // accumulator.
    EXPECT_EQ(r.m_bodies, SolverBodies(2).bytes());
    EXPECT_FLOAT_EQ(r.m_temps[0], 4.0f);
}

TEST(zvSolverStepJacobian, BilateralRowMovesBothBodiesAndAccumulates)
{
    SchemaStream s;
    s.header(1, 2);
    s.add(S::SCHEMA_TYPE_1D_BILATERAL, wantTwo());
    s.end();
    const PassResult once = pass(s);
    const Acc* bodies = reinterpret_cast<const Acc*>(once.m_bodies.data());
    // Exact equality is possible because 2 and the masses involved have no rounding in binary.
    EXPECT_EQ(bodies[1].m_linearVel.getComponent<1>(), 2.0f);
    EXPECT_EQ(bodies[2].m_linearVel.getComponent<1>(), -2.0f);
    EXPECT_FLOAT_EQ(once.m_temps[0], 2.0f);
    // The second pass sees a relative velocity of 4 and pulls back by 2.
    EXPECT_FLOAT_EQ(pass(s, 2).m_temps[0], 0.0f);
}

// A goto of 16 and a shift schema between two rows must change neither the bodies nor the place of
// the temps. The first row leaves 2 and the second -2, so both slots are nonzero and a displaced
// one would show.
TEST(zvSolverStepJacobian, GotoSixteenAndShiftAreNoSchemas)
{
    SchemaStream plain;
    plain.header(1, 2);
    plain.add(S::SCHEMA_TYPE_1D_BILATERAL, wantTwo());
    plain.add(S::SCHEMA_TYPE_1D_BILATERAL, wantTwo());
    plain.end();

    SchemaStream jumps;
    jumps.header(1, 2);
    jumps.gotoBy(16);
    jumps.add(S::SCHEMA_TYPE_1D_BILATERAL, wantTwo());
    zvpJacobianShiftSolverResultsPointerSchema shift;
    std::memset(static_cast<void*>(&shift), 0, sizeof(shift));
    // A pass that obeyed this count would store the second row's impulse further on than slot 1,
    // and the comparison of the temps would fail.
    shift.m_numSolverResultsToSkip = 3;
    // raw() takes no type argument, unlike add(), so the type is written into the schema by hand.
    shift.m_type = S::SCHEMA_TYPE_SHIFT_SOLVER_RESULTS_POINTER;
    jumps.raw(shift);
    jumps.add(S::SCHEMA_TYPE_1D_BILATERAL, wantTwo());
    jumps.end();

    const PassResult a = pass(plain), b = pass(jumps);
    EXPECT_EQ(a.m_bodies, b.m_bodies);
    EXPECT_EQ(a.m_temps, b.m_temps);
}

// The types with an accessor check are fed the same schema data as the types without, and must
// leave the same bytes and impulses. Three passes let the accumulated impulse of one pass enter
// the next, so more than the first solve from zero is compared.
TEST(zvSolverStepJacobian, AccessorCheckTypesSolveLikeTheirTwins)
{
    const zvpJacobianSingleContactSchema single = sampleSingleContact();
    const zvpJacobianPairContactSchema pair = samplePairContact();
    const std::pair<S::SchemaType, S::SchemaType> twins[] = {
        {S::SCHEMA_TYPE_SINGLE_CONTACT, S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_ACCESSOR_CHECK},
        {S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE,
         S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE_AND_ACCESSOR_CHECK},
        {S::SCHEMA_TYPE_PAIR_CONTACT, S::SCHEMA_TYPE_PAIR_CONTACT_WITH_ACCESSOR_CHECK}};
    for (const auto& [plainType, checkedType] : twins)
    {
        SchemaStream a, b;
        // Builds both streams with one body, so that they differ in nothing but the type given to
        // add().
        for (auto [stream, type] : {std::pair{&a, plainType}, std::pair{&b, checkedType}})
        {
            stream->header(1, 2);
            // Relies on the order of the enumerators: the two pair types have to lie above the
            // four single contact types. A new type placed in between would be given the wrong
            // schema.
            if (type >= S::SCHEMA_TYPE_PAIR_CONTACT)
                stream->add(type, pair);
            else
                stream->add(type, single);
            stream->end();
        }
        const PassResult ra = pass(a, 3), rb = pass(b, 3);
        EXPECT_EQ(ra.m_bodies, rb.m_bodies) << int(plainType);
        EXPECT_EQ(ra.m_temps, rb.m_temps) << int(plainType);
        // Two passes that do nothing would agree as well; a nonzero impulse shows that the contact
        // was solved.
        EXPECT_NE(ra.m_temps[0], 0.0f);
    }
}

// An unknown type is reported once and ends the pass at that point. Two passes thus give two
// messages, and the row behind the unknown schema never gets to write its slot 1. The next pass
// starts from the beginning of the stream again.
TEST(zvSolverStepJacobian, UnknownTypeEndsThePassAndIntegrationStillRuns)
{
    for (int type : {4, 17, 19, 33, 36, 37, 38, 44, 200})
    {
        SchemaStream s;
        s.header(1, 2);
        s.add(S::SCHEMA_TYPE_1D_BILATERAL, wantTwo());
        // The type is the first byte of a schema, so writing this byte is enough to make one up.
        // The 16 bytes added next keep the following row at a plausible distance, where a pass
        // that carried on would find and solve it.
        s.m_bytes[s.m_size] = zvUint8(type);
        s.m_size += 16;
        s.add(S::SCHEMA_TYPE_1D_BILATERAL, wantTwo());
        s.end();
        zvTest::MessageCapture messages;
        const PassResult r = pass(s, 2);
        EXPECT_EQ(messages.count("Internal Error, unknown JacobianSchema in solver"), 2) << type;
        EXPECT_EQ(r.m_temps[1], 0.0f) << type;
    }
    // The full solve still integrates after every sub-step.
    SchemaStream s;
    s.header(1, 2);
    s.m_bytes[s.m_size] = 17;
    s.m_size += 16;
    s.end();
    const zvpSolverInfo info = zvpTest::defaultSolverInfo();
    SolverBodies bodies = buildContextBodies();
    std::vector<zvpSolverElemTemp> temps(8, {0.0f});
    zvTest::MessageCapture messages;
    zvpSolveConstraints(info, s.schemas(), bodies.data(), temps.data());
    // One message per sub-step: the error ends a pass but not the solve, otherwise the count would
    // stay at one.
    EXPECT_EQ(messages.count("unknown JacobianSchema"), info.m_numSteps);
    // The stream contains no row that could move a body, so a nonzero sum can only come from the
    // integrations, which add up the velocity set at the start and gravity.
    EXPECT_NE(bodies[1].m_sumLinearVel.getComponent<1>(), 0.0f);
}

// An offset of zero would send the pass to the same goto again and again. It is reported instead,
// and the pass ends there: the row before it has left its 2, the row behind it nothing.
TEST(zvSolverStepJacobian, GotoByZeroReportsAndEndsThePass)
{
    SchemaStream s;
    s.header(1, 2);
    s.add(S::SCHEMA_TYPE_1D_BILATERAL, wantTwo());
    s.gotoBy(0);
    s.add(S::SCHEMA_TYPE_1D_BILATERAL, wantTwo());
    s.end();
    zvTest::MessageCapture messages;
    const PassResult r = pass(s);
    EXPECT_EQ(messages.count("Jacobian schema offset 0 does not advance"), 1);
    EXPECT_FLOAT_EQ(r.m_temps[0], 2.0f);
    EXPECT_EQ(r.m_temps[1], 0.0f);
}

// A row as the very first schema makes the pass refuse the whole stream, with a message and
// without a trace in bodies or temps. A goto in first place is accepted, as the test with the
// dummies shows.
TEST(zvSolverStepJacobian, StreamThatDoesNotStartWithAHeaderIsNotSolved)
{
    SchemaStream s;
    s.add(S::SCHEMA_TYPE_1D_BILATERAL, wantTwo());
    s.end();
    zvTest::MessageCapture messages;
    const PassResult r = pass(s);
    EXPECT_TRUE(messages.contains("zvSolver::stepJacobian: The input schema does not start with a SCHEMA_TYPE_HEADER"));
    EXPECT_EQ(r.m_bodies, SolverBodies(2).bytes());
    EXPECT_EQ(r.m_temps[0], 0.0f);
}

// Two links on the fixed dummy with zero right-hand sides: each chain solves to nothing and the pass goes
// on past its size and its temps.
TEST(zvSolverStepJacobian, ChainsAreSteppedOverBySizeAndLinks)
{
    // A chain type and the number of temp slots it takes per link. The product with the link count
    // tells where the row behind the chain stores its impulse.
    struct Case
    {
        S::SchemaType m_type;
        int m_tempsPerLink;
    };
    const Case cases[] = {{S::SCHEMA_TYPE_STIFF_SPRING_CHAIN, 1},
                          {S::SCHEMA_TYPE_BALL_SOCKET_CHAIN, 3},
                          {S::SCHEMA_TYPE_STABILIZED_BALL_SOCKET_CHAIN, 3},
                          {S::SCHEMA_TYPE_POWERED_CHAIN, 6}};
    const int n = 2;
    // Two links join three bodies, hence n + 1 offsets. All are zero and so refer to accumulator
    // 0, the dummy.
    const zvpVelocityAccumulatorOffset offsets[n + 1] = {};
    const zvp3dAngularMotorSolverInfo motors[n] = {};
    for (const Case& c : cases)
    {
        SchemaStream s;
        s.header(1, 2);
        // The chain is built in place at the end of the stream, because its size depends on the
        // number of links. The stream's own size grows only after initBase has filled in m_size;
        // until then the chain is not part of the stream.
        void* chain = s.m_bytes + s.m_size;
        int size = 0;
        switch (c.m_type)
        {
        case S::SCHEMA_TYPE_STIFF_SPRING_CHAIN:
        {
            zvpJacobianStiffSpringChainSchema::initBase(chain, n, offsets, 1.0f, 1.0f);
            auto* schema = static_cast<zvpJacobianStiffSpringChainSchema*>(chain);
            for (int i = 0; i < n; i++)
                schema->getTriples()[i] = {0.0f, 1.0f, 0.0f};
            size = schema->m_size;
            break;
        }
        case S::SCHEMA_TYPE_BALL_SOCKET_CHAIN:
            zvpJacobianBallSocketChainSchema::initBase(chain, n, offsets, 1.0f, 1.0f);
            size = static_cast<zvpJacobianBallSocketChainSchema*>(chain)->m_size;
            break;
        case S::SCHEMA_TYPE_STABILIZED_BALL_SOCKET_CHAIN:
            zvpJacobianStabilizedBallSocketChainSchema::initBase(chain, n, offsets, 1.0f, 1.0f, 0.0f, 1.0f);
            size = static_cast<zvpJacobianStabilizedBallSocketChainSchema*>(chain)->m_size;
            break;
        default:
        {
            // A status pointer at byte 8: read as a size, it would throw the pass off.
            static zvUint8 status[n];
            // The schema keeps pointers, and the pass runs after this block has closed. The status
            // array is static and the motors live outside the loop, so both still exist by then.
            zvpJacobianPoweredChainSchema::initBase(chain, n, offsets, 1.0f, 1.0f, motors, status);
            size = static_cast<zvpJacobianPoweredChainSchema*>(chain)->m_size;
        }
        }
        s.m_size += size;
        s.add(S::SCHEMA_TYPE_1D_BILATERAL, wantTwo());
        s.end();
        // The eight slots of pass() would not do: two links of the powered chain take 2 x 6 = 12,
        // which puts the row's impulse in slot 12.
        std::vector<zvpSolverElemTemp> temps(16, {0.0f});
        SolverBodies bodies(2);
        zvTest::MessageCapture messages;
        zvSolver::stepJacobian(zvpTest::defaultSolverInfo(), zvSolverStepTemp::forSubStep(0), s.schemas(),
                               bodies.data(), temps.data());
        // Checks both strides at once. A wrong byte size would miss the row altogether, and a
        // wrong slot count would put its 2 elsewhere; for the ball socket chain it belongs in slot
        // 2 x 3 = 6.
        EXPECT_FLOAT_EQ(temps[n * c.m_tempsPerLink].m_impulseApplied, 2.0f) << int(c.m_type);
        EXPECT_EQ(temps[0].m_impulseApplied, 0.0f) << int(c.m_type);
        EXPECT_FALSE(messages.contains("unknown")) << messages.text();
    }
}

// ---- Velocity integration and gravity

namespace
{
    // Copies a default body out of the harness and returns it by value, so that tests can lay out
    // plain arrays of their own, with or without a terminator.
    zvpVelocityAccumulator buildContextBody(const zvRotationf& worldToPrincipal)
    {
        SolverBodies bodies(1);
        Acc a = bodies[1];
        a.m_context = Acc::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS;
        a.getWorldToPrincipal() = worldToPrincipal;
        return a;
    }

    // Solver info for testing the clamp. Inverse thresholds of 1 make the weighted speed the plain
    // sum of linear and angular speed per component. A slow body is scaled by the first argument;
    // one whose weighted speed lies below the second is stopped. Just entry 0 of the deactivation
    // table is changed, the one these bodies use.
    zvpSolverInfo clampInfo(zvReal slow, zvReal sleep)
    {
        zvpSolverInfo info = zvpTest::defaultSolverInfo();
        zvpSolverInfo::DeactivationInfo& r = info.m_deactivationInfo[0];
        r.m_linearVelocityThresholdInv = 1.0f;
        r.m_angularVelocityThresholdInv = 1.0f;
        r.m_slowObjectVelocityMultiplier = slow;
        r.m_relativeSleepVelocityThreshold = sleep;
        return info;
    }
} // namespace

TEST(zvSolverApplyVelField, OrientationFromTheRotationColumns)
{
    const zvpSolverInfo info = zvpTest::defaultSolverInfo();
    zvVector4f gravity;
    gravity.setZero();
    zvRotationf identity;
    identity.setIdentity();
    // Half a turn about x: the trace is not positive, x is the largest diagonal element.
    zvRotationf halfTurn;
    // The diagonal is 1, -1, -1, so the trace is -1 and the branch for a positive trace cannot be
    // taken. The result has to be (1, 0, 0, 0), while the identity, with a trace of 3, gives (0,
    // 0, 0, 1).
    halfTurn.setColumns(zvVector4f(1.0f, 0.0f, 0.0f), zvVector4f(0.0f, -1.0f, 0.0f), zvVector4f(0.0f, 0.0f, -1.0f));
    const std::pair<const zvRotationf*, zvQuaternionf> cases[] = {{&identity, zvQuaternionf(0, 0, 0, 1)},
                                                                  {&halfTurn, zvQuaternionf(1, 0, 0, 0)}};
    for (const auto& [rotation, expected] : cases)
    {
        Acc bodies[2] = {buildContextBody(*rotation), buildContextBody(*rotation)};
        // The second element is there as the terminator. The walk gets a null end and would
        // otherwise run past the array.
        bodies[1].m_type = Acc::ZV_END_OF_ACCUMULATORS;
        zvSolver::applyVelField(info, gravity, bodies, nullptr);
        EXPECT_TRUE(bodies[0].m_orientation.m_vec.allExactlyEqual<4>(expected.m_vec));
        EXPECT_EQ(bodies[0].m_context, Acc::ACCUMULATOR_CONTEXT_SOLVER);
        // The gravity vector is zero in this test and serves as the expected value: the walk
        // starts the velocity sum at zero.
        EXPECT_TRUE(bodies[0].m_sumLinearVel.allExactlyEqual<4>(gravity));
    }
}

// Body 0 gets half of the gravity through its factor: 0.5 x -2 = -1. Keyframed and no-gravity
// bodies get none, yet the no-gravity body is still moved to the solver context. Body 4 lies
// behind the terminator and keeps its build context.
TEST(zvSolverApplyVelField, GravityOnlyForPlainRigidBodiesAndTheWalkStopsAtItsBounds)
{
    const zvpSolverInfo info = zvpTest::defaultSolverInfo();
    const zvVector4f gravity(0.0f, -2.0f, 0.0f);
    zvRotationf identity;
    identity.setIdentity();
    Acc bodies[5];
    for (Acc& a : bodies)
        a = buildContextBody(identity);
    bodies[0].m_gravityFactor = 0.5f;
    bodies[1].m_type = Acc::ZV_KEYFRAMED_RIGID_BODY;
    bodies[2].m_type = Acc::ZV_NO_GRAVITY_RIGID_BODY;
    bodies[3].m_type = Acc::ZV_END_OF_ACCUMULATORS;
    bodies[4].m_type = Acc::ZV_RIGID_BODY;
    zvSolver::applyVelField(info, gravity, bodies, nullptr);
    EXPECT_FLOAT_EQ(bodies[0].m_linearVel.getComponent<1>(), -1.0f);
    EXPECT_EQ(bodies[1].m_linearVel.getComponent<1>(), 0.0f);
    EXPECT_EQ(bodies[2].m_linearVel.getComponent<1>(), 0.0f);
    EXPECT_EQ(bodies[2].m_context, Acc::ACCUMULATOR_CONTEXT_SOLVER);
    EXPECT_EQ(bodies[4].m_context, Acc::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);

    // A bound stops the walk before it, even without a terminator.
    Acc bounded[2] = {buildContextBody(identity), buildContextBody(identity)};
    // The end pointer is exclusive: with bounded + 1 the walk handles element 0 and leaves element
    // 1 alone.
    zvSolver::applyVelField(info, gravity, bounded, bounded + 1);
    EXPECT_EQ(bounded[1].m_context, Acc::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
}

// A type that is not known stops both walks with a message, and the bodies behind it stay as they
// were. The array has no terminator and the end is null, so here the unknown type in the middle is
// what ends the walk.
TEST(zvSolverIntegrate, UnknownAccumulatorTypeEndsTheWalks)
{
    const zvpSolverInfo info = zvpTest::defaultSolverInfo();
    zvRotationf identity;
    identity.setIdentity();
    Acc bodies[3] = {buildContextBody(identity), buildContextBody(identity), buildContextBody(identity)};
    bodies[1].m_type = 7;
    zvTest::MessageCapture messages;
    zvSolver::applyVelField(info, info.m_globalAccelerationPerSubStep, bodies, nullptr);
    EXPECT_TRUE(messages.contains("zvSolver::applyVelField: Unknown accumulator type"));
    EXPECT_EQ(bodies[2].m_context, Acc::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
    bool finished = false;
    // A recognisable velocity on the body behind the unknown one; an integration that went on
    // would change it.
    bodies[2].m_linearVel.set(3.0f, 0.0f, 0.0f);
    // The error shows in the return value of 1, and the finished flag is left at false.
    EXPECT_EQ(zvSolver::integrateStepVelocities(info, 0, bodies, nullptr, finished), 1);
    EXPECT_TRUE(messages.contains("zvSolver::integrateVelocities: Unknown accumulator type"));
    EXPECT_EQ(bodies[2].m_linearVel.getComponent<0>(), 3.0f);
    EXPECT_FALSE(finished);
}

TEST(zvSolverIntegrate, AbsurdVelocitiesAreRepairedAndTheSleepTestUsesTheOldValues)
{
    const zvReal nan = std::numeric_limits<zvReal>::quiet_NaN();
    // One component that is not a number, and two at the limit with either sign. The values of
    // exactly 1e6 trigger the repair too, and for the negative one the magnitude counts.
    const zvVector4f cases[] = {zvVector4f(nan, 0.0f, 0.0f), zvVector4f(0.0f, 0.0f, 1e6f),
                                zvVector4f(0.0f, -1e6f, 0.0f)};
    // With thresholds of 1e-7 the weighted speed of 1e6 is 0.1: a sleep test on the repaired values
    // would zero them.
    zvpSolverInfo info = clampInfo(0.5f, 0.0f);
    // The old speed is weighted as 1e6 x 1e-7 = 0.1, which is slow but above the sleep threshold
    // of 0. The body is therefore damped, not stopped, and the repaired 1 becomes 1 x 0.5 = 0.5.
    info.m_deactivationInfo[0].m_linearVelocityThresholdInv = 1e-7f;
    for (const zvVector4f& v : cases)
    {
        SolverBodies bodies(1);
        bodies[1].m_linearVel = v;
        zvTest::MessageCapture messages;
        zvSolver::checkAndClampVelocities(info, bodies[1]);
        EXPECT_EQ(messages.count("NaN velocity or velocity > 1e6f detected, something is seriously wrong (bad inertia "
                                 "tensors?). Linear and angular velocities will be set to (1,0,0)."),
                  1);
        const zvVector4f one(1.0f, 0.0f, 0.0f, 0.0f);
        // The case that is not a number never counts as slow, as comparisons with it are false,
        // and so both repaired velocities keep their full length.
        if (std::isnan(v.getComponent<0>()))
        {
            EXPECT_TRUE(bodies[1].m_linearVel.allExactlyEqual<4>(one));
            EXPECT_TRUE(bodies[1].m_angularVel.allExactlyEqual<4>(one));
        }
        else // The old weighted speed (0.1) is slow: the repaired values are scaled.
            EXPECT_FLOAT_EQ(bodies[1].m_linearVel.getComponent<0>(), 0.5f);
    }
}

// Both velocities are scaled by the same factor, chosen from the weighted speed: 1 for a fast
// body, the slow multiplier of 0.9 for a slow one, and 0 below the sleep threshold.
TEST(zvSolverIntegrate, SlowBodiesAreDampedOrStopped)
{
    struct Case
    {
        zvVector4f m_linear;
        zvReal m_sleep;
        zvReal m_expectedScale;
    };
    // The first two rows have a weighted speed of 0.5. Against a threshold of 0.1 the body is
    // damped, against 0.6 it is stopped. In the third the last component reaches 1.5 + 1.5 = 3,
    // and this single fast component keeps the whole body from being damped, although the first is
    // still at 0.5.
    const Case cases[] = {
        {zvVector4f(0.25f, 0.25f, 0.25f), 0.1f, 0.9f},
        {zvVector4f(0.25f, 0.25f, 0.25f), 0.6f, 0.0f},
        {zvVector4f(0.25f, 0.0f, 1.5f), 0.1f, 1.0f},
    };
    for (const Case& c : cases)
    {
        const zvpSolverInfo info = clampInfo(0.9f, c.m_sleep);
        SolverBodies bodies(1);
        bodies[1].m_linearVel = c.m_linear;
        bodies[1].m_angularVel = c.m_linear; // weighted speed 2 x 0.25 = 0.5
        zvSolver::checkAndClampVelocities(info, bodies[1]);
        for (const zvVector4f* v : {&bodies[1].m_linearVel, &bodies[1].m_angularVel})
        {
            EXPECT_FLOAT_EQ(v->getComponent<0>(), 0.25f * c.m_expectedScale);
            EXPECT_FLOAT_EQ(v->getComponent<2>(), c.m_linear.getComponent<2>() * c.m_expectedScale);
        }
    }
}

TEST(zvSolverIntegrate, SumVelocityFormsAndKeyframedBodies)
{
    // Makes the clamp neutral, so that the numbers below come from the integration alone. With
    // inverse thresholds of 0 the weighted speed is 0, which is slow but not below -1; the
    // multiplier of 1 then changes nothing.
    zvpSolverInfo info = clampInfo(1.0f, -1.0f);
    info.m_deactivationInfo[0].m_linearVelocityThresholdInv = 0.0f;
    info.m_deactivationInfo[0].m_angularVelocityThresholdInv = 0.0f;
    info.m_integrateVelocityFactor.setAll(0.5f);
    const zvVector4f gravity(0.0f, -1.0f, 0.0f);
    zvVector4f scale;
    scale.setAll(0.25f);
    SolverBodies bodies(3);
    bodies[1].m_linearVel.set(3.0f, 0.0f, 0.0f);
    bodies[1].m_sumLinearVel.set(1.0f, 0.0f, 0.0f);
    bodies[2] = bodies[1];
    bodies[2].m_type = Acc::ZV_KEYFRAMED_RIGID_BODY;
    // Above the limit at which other bodies are repaired. The keyframed body keeps this speed: the
    // sum below is computed from the full 2e6, and no message appears.
    bodies[2].m_linearVel.set(2e6f, 0.0f, 0.0f);
    bodies[3] = bodies[1];
    bodies[3].m_type = Acc::ZV_NO_GRAVITY_RIGID_BODY;
    // Copied before the first integration, so that the intermediate and the last form start from
    // the same state.
    SolverBodies last = bodies;
    zvTest::MessageCapture messages;
    zvSolver::integrateVelocities(zvSolver::IntermediateStep(), info, gravity, scale, bodies.data(), nullptr);
    // v' = 3 - 1 = 2, s' = 1 + 0.5 x 2 = 2: v = 4 and gravity for type 0 only.
    EXPECT_FLOAT_EQ(bodies[1].m_linearVel.getComponent<0>(), 4.0f);
    EXPECT_FLOAT_EQ(bodies[1].m_linearVel.getComponent<1>(), -1.0f);
    EXPECT_FLOAT_EQ(bodies[1].m_sumLinearVel.getComponent<0>(), 2.0f);
    EXPECT_EQ(bodies[3].m_linearVel.getComponent<1>(), 0.0f);
    EXPECT_EQ(bodies[2].m_linearVel.getComponent<1>(), 0.0f);
    EXPECT_FLOAT_EQ(bodies[2].m_sumLinearVel.getComponent<0>(), 1.0f + 0.5f * (2e6f - 1.0f));
    EXPECT_TRUE(messages.lines().empty()) << messages.text();

    zvSolver::integrateVelocities(zvSolver::LastStep(), info, gravity, scale, last.data(), nullptr);
    // The last form does not add the sum back, so the velocity is 2 where the intermediate form
    // gave 4. The sum of 2 is multiplied by the scale instead: 2 x 0.25 = 0.5. Gravity is not
    // added either.
    EXPECT_FLOAT_EQ(last[1].m_linearVel.getComponent<0>(), 2.0f);
    EXPECT_FLOAT_EQ(last[1].m_sumLinearVel.getComponent<0>(), 0.5f);
    EXPECT_EQ(last[1].m_linearVel.getComponent<1>(), 0.0f);

    bool finished = false;
    // With a single sub-step, index 0 is also the last one, and the call has to report that the
    // solve is finished.
    info.m_numSteps = 1;
    zvSolver::integrateStepVelocities(info, 0, bodies.data(), nullptr, finished);
    EXPECT_TRUE(finished);
}

// The pass keeps a contact group's bodies in registers; the result is the one of the solves called in order.
TEST(zvSolverStepJacobian, ContactGroupMatchesTheSolvesInOrder)
{
    const zvpJacobianSingleContactSchema single = sampleSingleContact();
    const zvpJacobianPairContactSchema pair = samplePairContact();
    zvpJacobian3dFrictionSchema friction;
    std::memset(static_cast<void*>(&friction), 0, sizeof(friction));
    friction.m_jac[0] = zvpTest::linearRow(zvVector4f(0.0f, 0.0f, 1.0f), 0.5f, 0.3f, 0.5f);
    friction.m_jac[1] = zvpTest::linearRow(zvVector4f(1.0f, 0.0f, 0.0f), 0.5f, -0.2f, 0.5f);
    friction.m_twist = zvpTest::angularRow(zvVector4f(0.0f, 1.0f, 0.0f), 0.6f, 0.5f);
    friction.m_maxFrictionImpulse = 0.4f;
    friction.m_twistScale = 0.5f;

    SchemaStream s;
    s.header(1, 2);
    // These references point into the byte array of the stream. Later calls of add() write behind
    // them and do not move them, so they can be used for the direct calls below.
    const auto& s0 = s.add(S::SCHEMA_TYPE_SINGLE_CONTACT, single);
    const auto& s1 = s.add(S::SCHEMA_TYPE_SINGLE_CONTACT, single);
    const auto& p = s.add(S::SCHEMA_TYPE_PAIR_CONTACT, pair);
    const auto& f = s.add(S::SCHEMA_TYPE_3D_FRICTION, friction);
    s.end();

    const zvpSolverInfo info = zvpTest::defaultSolverInfo();
    const zvSolverStepTemp step = zvSolverStepTemp::forSubStep(0);
    SolverBodies passed(2), called(2);
    // Both sets of bodies start with the same motion, linear for one body and angular for the
    // other, so the contacts have a relative velocity to work on from the first pass.
    for (SolverBodies* b : {&passed, &called})
    {
        (*b)[1].m_linearVel.set(0.1f, -0.5f, 0.2f);
        (*b)[2].m_angularVel.set(0.3f, 0.0f, -0.1f);
    }
    std::vector<zvpSolverElemTemp> passTemps(8, {0.0f}), callTemps(8, {0.0f});
    for (int i = 0; i < 2; i++)
    {
        zvSolver::stepJacobian(info, step, s.schemas(), passed.data(), passTemps.data());
        Acc& a = called[1];
        Acc& b = called[2];
        // The slots have to match what the pass hands out in stream order: one for each single
        // contact, two for the pair, and friction from slot 4 on.
        zvpSolveSingleContactImpulse(info, step, s0, a, b, &callTemps[0]);
        zvpSolveSingleContactImpulse(info, step, s1, a, b, &callTemps[1]);
        zvpSolvePairContact(info, step, p, a, b, &callTemps[2]);
        zvpSolve3dFriction(info, step, f, a, b, &callTemps[4]);
    }
    // Compared bit for bit: keeping the bodies in registers may not change the order of the
    // arithmetic.
    EXPECT_EQ(passed.bytes(), called.bytes());
    EXPECT_EQ(floats(passTemps), floats(callTemps));
}

namespace
{
    /// Constraints on disjoint body pairs (1-2, 3-4, ...), each a header, contacts and friction of varied
    /// sizes, as a batch task holds them.
    SchemaStream disjointContacts(int numConstraints, std::vector<int>& headerOffsets)
    {
        const zvpJacobianSingleContactSchema single = sampleSingleContact();
        const zvpJacobianPairContactSchema pair = samplePairContact();
        zvpJacobian2dFrictionSchema friction;
        std::memset(static_cast<void*>(&friction), 0, sizeof(friction));
        friction.m_jac[0] = zvpTest::linearRow(zvVector4f(0.0f, 0.0f, 1.0f), 0.5f, 0.3f, 0.5f);
        friction.m_jac[1] = zvpTest::linearRow(zvVector4f(1.0f, 0.0f, 0.0f), 0.5f, -0.2f, 0.5f);
        friction.m_maxFrictionImpulse = 0.4f;
        SchemaStream s;
        for (int c = 0; c < numConstraints; c++)
        {
            // Noted before header() is called, as that call moves m_size on. The offsets later
            // tell whether a part begins at a constraint.
            headerOffsets.push_back(s.m_size);
            // Constraint 0 joins bodies 1 and 2, constraint 1 bodies 3 and 4, and so on. No body
            // is shared, which is what makes the order of the constraints irrelevant to the
            // result.
            s.header(2 * c + 1, 2 * c + 2);
            // One to three single contacts in turn, and a pair on odd constraints. Constraint 5,
            // for example, gets three contacts, a pair and friction, so byte sizes and temp counts
            // differ and the parts cannot be found by a constant stride.
            for (int k = 0; k <= c % 3; k++)
                s.add(S::SCHEMA_TYPE_SINGLE_CONTACT, single);
            if (c % 2 == 1)
                s.add(S::SCHEMA_TYPE_PAIR_CONTACT, pair);
            s.add(S::SCHEMA_TYPE_2D_FRICTION, friction);
        }
        s.end();
        return s;
    }

    // Bodies with velocities that grow with their index, so that a part which worked on the wrong
    // pair would give other bytes. The dummy at index 0 keeps its default state.
    SolverBodies movingBodies(int numBodies)
    {
        SolverBodies bodies(numBodies);
        for (int i = 1; i <= numBodies; i++)
        {
            bodies[i].m_linearVel.set(0.1f * float(i), -0.5f, 0.2f);
            bodies[i].m_angularVel.set(0.3f, 0.05f * float(i), -0.1f);
        }
        return bodies;
    }
} // namespace

// A batch task's solve cut into parts: each part begins at a constraint's header, and the parts solved in
// any order, each with its own temporaries, give the bits of the whole pass.
TEST(zvpFindSolveParts, PartsInAnyOrderGiveTheWholePass)
{
    // m_numStarted is the number of parts that receive at least one constraint. It falls below
    // m_numParts when there are too few constraints: two constraints for four parts start two.
    struct Case
    {
        int m_numConstraints;
        int m_numParts;
        int m_numStarted;
    };
    // More parts than constraints leaves the last parts empty.
    for (const Case c : {Case{6, 2, 2}, Case{7, 3, 3}, Case{8, 4, 4}, Case{2, 4, 2}})
    {
        std::vector<int> headers;
        const SchemaStream s = disjointContacts(c.m_numConstraints, headers);
        ASSERT_LE(s.m_size, int(sizeof(s.m_bytes)));
        // Holds the beginnings of parts 1 to 3. Part 0 needs no entry, since it begins at the
        // stream itself with temp 0; four parts are the most that fit.
        const zvpJacobianSchema* starts[3];
        int temps[3];
        ASSERT_TRUE(zvpFindSolveParts(s.schemas(), c.m_numParts, starts, temps)) << c.m_numConstraints;
        std::vector<const zvpJacobianSchema*> begins = {s.schemas()};
        std::vector<int> tempStarts = {0};
        for (int j = 1; j < c.m_numParts; j++)
        {
            // A null start marks a part without constraints. It is left out here, so the end of
            // the part before it becomes the next real beginning or null.
            if (starts[j - 1] == nullptr)
                continue;
            const int offset = int(reinterpret_cast<const unsigned char*>(starts[j - 1]) - s.m_bytes);
            EXPECT_NE(std::find(headers.begin(), headers.end(), offset), headers.end()) << j;
            // Beginnings have to rise strictly; two equal ones would mean an empty part that is
            // not marked as such.
            EXPECT_GT(offset, int(reinterpret_cast<const unsigned char*>(begins.back()) - s.m_bytes)) << j;
            begins.push_back(starts[j - 1]);
            tempStarts.push_back(temps[j - 1]);
        }
        EXPECT_EQ(int(begins.size()), c.m_numStarted) << c.m_numConstraints;

        const zvpSolverInfo info = zvpTest::defaultSolverInfo();
        SolverBodies whole = movingBodies(2 * c.m_numConstraints);
        SolverBodies parts = movingBodies(2 * c.m_numConstraints);
        // Eight slots per constraint leave room for three single contacts, the two of a pair and
        // the friction.
        std::vector<zvpSolverElemTemp> wholeTemps(8 * c.m_numConstraints, {0.0f});
        std::vector<zvpSolverElemTemp> partTemps = wholeTemps;
        for (int pass = 0; pass < 2; pass++)
        {
            zvpSolveConstraintsBatch(info, 0, 0, s.schemas(), whole.data(), wholeTemps.data());
            // Runs the parts from last to first, the reverse of the whole pass. The second round
            // starts from the impulses of the first, so a part with a wrong temp start would
            // continue from foreign values.
            for (int j = int(begins.size()) - 1; j >= 0; j--)
            {
                // A part ends where the next one begins. The last has no successor and gets null,
                // which lets it run to the end schema of the stream.
                const zvpJacobianSchema* end = j + 1 < int(begins.size()) ? begins[size_t(j + 1)] : nullptr;
                zvpSolveConstraintsBatchPart(info, 0, begins[size_t(j)], end, parts.data(),
                                             partTemps.data() + tempStarts[size_t(j)]);
            }
        }
        EXPECT_EQ(whole.bytes(), parts.bytes()) << c.m_numConstraints;
        EXPECT_EQ(floats(wholeTemps), floats(partTemps)) << c.m_numConstraints;
        // Makes sure that the solve changed the bodies, since two idle runs would match as well.
        EXPECT_NE(whole.bytes(), movingBodies(2 * c.m_numConstraints).bytes());
    }
}

// Schemas that may act beyond their two bodies and temporaries keep the task whole.
TEST(zvpFindSolveParts, OnlyContactsAndTheirFrictionAreCut)
{
    std::vector<int> headers;
    SchemaStream s = disjointContacts(4, headers);
    const zvpJacobianSchema* starts[3] = {};
    int temps[3] = {};
    // Asking for a single part gives false even for a stream that could be cut, as there is no cut
    // to make.
    EXPECT_FALSE(zvpFindSolveParts(s.schemas(), 1, starts, temps));

    SchemaStream withRow;
    withRow.header(1, 2);
    // One bilateral row is enough to refuse the cut for the whole stream, although the second
    // constraint consists of a contact alone.
    withRow.add(S::SCHEMA_TYPE_1D_BILATERAL, wantTwo());
    withRow.header(3, 4);
    withRow.add(S::SCHEMA_TYPE_SINGLE_CONTACT, sampleSingleContact());
    withRow.end();
    EXPECT_FALSE(zvpFindSolveParts(withRow.schemas(), 2, starts, temps));

    SchemaStream gotoFirst;
    // The schemas behind the goto could be cut, but a stream that does not open with a header is
    // refused as well.
    gotoFirst.gotoBy(16);
    gotoFirst.header(1, 2);
    gotoFirst.add(S::SCHEMA_TYPE_SINGLE_CONTACT, sampleSingleContact());
    gotoFirst.end();
    EXPECT_FALSE(zvpFindSolveParts(gotoFirst.schemas(), 2, starts, temps));
    // The array was cleared at the start, and after the three refusals its first entry is still
    // null.
    EXPECT_EQ(starts[0], nullptr);
}
