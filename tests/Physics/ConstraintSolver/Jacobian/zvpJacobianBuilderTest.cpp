/*
 * Checks the functions that write constraint solver schemas and Jacobian rows into a byte stream,
 * and the array that records violated constraints. The builder tests make a Fixture, whose m_in
 * carries the two bodies and the build settings and whose m_out carries the write cursor, call a
 * builder, then read fields back by byte offset; written() tells how far the cursor has moved.
 * Expected diagonals come from separate test helpers, so a mistake in a builder is not repeated in
 * the expectation. Each MessageCapture is created before the calls whose reports it has to
 * collect.
 */
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>

#include <Physics/ConstraintSolver/zvpSolverTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>
#include <vector>

using zvpTest::Body;
using zvpTest::Fixture;

namespace
{
    /// Distinct stand-ins; builders never dereference the instance.
    alignas(16) char instances[512];
    // The pointers are only compared, so one byte of spacing is enough to tell them apart. The
    // index must stay below 512; the largest used here is 320, from the eight-thread recorder
    // test.
    zvpConstraintInstance* instance(int i)
    {
        return reinterpret_cast<zvpConstraintInstance*>(instances + i);
    }
} // namespace

// Goes through the m_beginConstraints callback in the query input rather than calling the writer
// directly, so the hook-up of that callback is covered as well. Rewinding must take back exactly
// the 32 bytes that the header added.
TEST(zvpJacobianHeader, WritesIndicesResultsInstanceAndStriding)
{
    Fixture f;
    // The header keeps 16 bits of an accumulator index, so 0x12345 is chosen to lose its top digit
    // and read back as 0x2345, without a report.
    f.m_in.m_accumulatorIndexA = 0x12345;
    f.m_in.m_accumulatorIndexB = 7;
    f.m_in.m_constraintInstance = instance(3);
    zvpSolverResults results[4];
    zvTest::MessageCapture capture;
    f.m_in.m_beginConstraints(f.m_in, f.m_out.m_jacobianSchemas, results, 8);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    ASSERT_EQ(f.written(), 32);
    const auto& h = f.at<zvpJacobianHeaderSchema>(0);
    EXPECT_EQ(h.m_type, zvpJacobianSchema::SCHEMA_TYPE_HEADER);
    EXPECT_EQ(h.m_solverResultStriding, 8);
    EXPECT_EQ(h.m_bodyAIndex, 0x2345);
    EXPECT_EQ(h.m_bodyBIndex, 7);
    EXPECT_EQ(h.m_solverResultInMainMemory, results);
    EXPECT_EQ(h.m_constraintInstance, instance(3));
    zvpRewindJacobianHeader(f.m_out.m_jacobianSchemas);
    EXPECT_EQ(f.written(), 0);
}

// Separates two outcomes. Alignment faults are reported but the pointer is still stored, while a
// striding that does not fit its field stores a null pointer, so no results are addressed with a
// truncated step. The header takes its 32 bytes in either outcome, which keeps the stream layout
// intact.
TEST(zvpJacobianHeader, BadResultsOrStridingReported)
{
    alignas(16) zvpSolverResults results[2];
    // Two bytes past a 16-byte boundary is off even the 4-byte alignment of a float.
    zvpSolverResults* misaligned = reinterpret_cast<zvpSolverResults*>(reinterpret_cast<char*>(results) + 2);
    struct Case
    {
        zvpSolverResults* results;
        int striding;
        const char* message;
        zvpSolverResults* stored;
    };
    // 252 is the largest multiple of four that fits in 8 bits, so it is the last silent striding.
    // 256 would be cut to 0 and 3836 to 252, a plausible value, so the report cannot depend on how
    // the cut result looks. 70000 gets a differently worded message.
    const Case cases[] = {
        {misaligned, 8, "Solver results not sufficiently aligned", misaligned},
        {results, 6, "Solver results striding produces not native alignment", results},
        {results, 256, "Solver results striding to large.", nullptr},
        {results, 3836, "Solver results striding to large.", nullptr},
        {results, 70000, "Solver results striding too large", nullptr},
        {results, 252, nullptr, results},
    };
    for (const Case& c : cases)
    {
        Fixture f;
        zvTest::MessageCapture capture;
        zvpWriteJacobianHeaderSchema(f.m_in, f.m_out.m_jacobianSchemas, c.results, c.striding);
        if (c.message)
            EXPECT_TRUE(capture.contains(c.message)) << c.striding << capture.text();
        else
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        EXPECT_EQ(f.at<zvpJacobianHeaderSchema>(0).m_solverResultInMainMemory, c.stored) << c.striding;
        EXPECT_EQ(f.written(), 32);
    }
    // The inner form skips the entry checks but not the 8-bit field.
    Fixture f;
    zvTest::MessageCapture capture;
    zvpWriteJacobianHeaderSchemaNoEntryChecks(f.m_in, f.m_out.m_jacobianSchemas, misaligned, 8);
    EXPECT_TRUE(capture.lines().empty());
    // The cursor was not rewound after the previous call, so this second header lies at offset 32.
    // 512 would be cut to 0 in the 8-bit field, hence the null pointer expected there.
    zvpWriteJacobianHeaderSchemaNoEntryChecks(f.m_in, f.m_out.m_jacobianSchemas, results, 512);
    EXPECT_TRUE(capture.contains("Solver results striding to large."));
    EXPECT_EQ(f.at<zvpJacobianHeaderSchema>(32).m_solverResultInMainMemory, nullptr);
}

TEST(zvpJacobianShift, CountsFrom0To255)
{
    Fixture f;
    zvTest::MessageCapture capture;
    zvpWriteShiftSolverResultsSchema(f.m_out.m_jacobianSchemas, 0);
    zvpWriteShiftSolverResultsSchema(f.m_out.m_jacobianSchemas, 255);
    EXPECT_TRUE(capture.lines().empty());
    // The first count that 8 bits cannot hold. It is reported once, yet the schema is still
    // written with its type byte, so three schemas of 16 bytes give 48.
    zvpWriteShiftSolverResultsSchema(f.m_out.m_jacobianSchemas, 256);
    EXPECT_EQ(capture.count("numSolverResultsToSkip == (int) (zvUint8) numSolverResultsToSkip"), 1);
    EXPECT_EQ(f.written(), 48);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(f.typeAt(16 * i), zvpJacobianSchema::SCHEMA_TYPE_SHIFT_SOLVER_RESULTS_POINTER);
    EXPECT_EQ(f.at<zvpJacobianShiftSolverResultsPointerSchema>(0).m_numSolverResultsToSkip, 0);
    EXPECT_EQ(f.at<zvpJacobianShiftSolverResultsPointerSchema>(16).m_numSolverResultsToSkip, 255);
}

namespace
{
    struct RowCase
    {
        const char* name;
        Body a;
        Body b;
        zvVector4f dir;
        zvVector4f pivotA;
        zvVector4f pivotB;
    };

    // Yields seven cases: one axis-aligned pair, then six rotated pairs with unequal inertias,
    // masses and centers. The generator has a fixed seed, so a failure repeats with the same
    // numbers. The direction is normalized because the linear row builder reports linear parts
    // that are not of unit length.
    std::vector<RowCase> rowCases()
    {
        std::mt19937 rng(20261219);
        std::vector<RowCase> cases;
        Body unit;
        cases.push_back({"unit bodies", unit, unit, zvVector4f(1, 0, 0), zvVector4f(0, 1, 0), zvVector4f(0, -1, 0)});
        for (int i = 0; i < 6; i++)
        {
            Body a, b;
            a.m_rotation = zvpTest::randomRotation(rng);
            b.m_rotation = zvpTest::randomRotation(rng);
            a.m_invInertia.set(0.5f + i, 2.0f, 0.25f);
            b.m_invInertia.set(3.0f, 0.1f * (i + 1), 1.5f);
            a.m_invMass = 0.3f;
            b.m_invMass = 2.0f;
            a.m_centerOfMass.set(1.0f, -2.0f, 0.5f * i);
            b.m_centerOfMass.set(-0.5f, 1.0f, 2.0f);
            // Only the last pair has a keyframed body B. It still has the inverse mass 2.0 set
            // above, so this case fails if a builder and the brute-force helper disagree on how
            // the body kind affects the diagonal.
            if (i == 5)
                b.m_kind = zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY;
            zvVector4f dir(0.3f, -0.8f, 0.2f + 0.1f * i);
            dir.normalize<3, ZV_ACCURACY_FULL>();
            cases.push_back({"rotated bodies", a, b, dir, zvVector4f(0.2f, 0.4f, -1.0f), zvVector4f(1.5f, 0.0f, 0.3f)});
        }
        return cases;
    }
} // namespace

TEST(zvpJacobianRows, LinearRowMatchesBruteForceEffectiveMass)
{
    for (const RowCase& c : rowCases())
    {
        Fixture f(c.a, c.b);
        zvp1Lin2AngJacobian row;
        zvTest::MessageCapture capture;
        // The effective mass is the factor passed here divided by the diagonal, so 0.9 over a
        // diagonal of 4 would give 0.225. The right-hand side passes through unscaled and must
        // come back as exactly -3.
        zvpSetLinearRow(c.dir, c.pivotA, c.pivotB, zvSimdReal(0.9f), zvSimdReal(-3.0f), f.m_in, row);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        const double diag = zvpTest::linearDiag(c.a, c.b, c.dir, c.pivotA, c.pivotB);
        EXPECT_NEAR(row.getDiag().getReal(), diag, 2e-6 * diag) << c.name;
        EXPECT_NEAR(row.getEffectiveMass().getReal(), 0.9 / diag, 2e-5 / diag) << c.name;
        EXPECT_EQ(row.getRhs().getReal(), -3.0f);
        EXPECT_TRUE(row.m_linear0.allExactlyEqual<3>(c.dir));
        EXPECT_EQ(zvpJacobianGetDiag(row, *f.m_in.m_bodyA, *f.m_in.m_bodyB).getReal(), row.getDiag().getReal())
            << c.name << ": the built row's diagonal comes back from its parts";
    }
}

// An angular row takes no scale factor, so its effective mass is the plain reciprocal of the
// diagonal. The builder adds 1.1920929e-7 to that diagonal before inverting, and the expected
// value has to include the same amount.
TEST(zvpJacobianRows, AngularRowMatchesBruteForceEffectiveMass)
{
    for (const RowCase& c : rowCases())
    {
        Fixture f(c.a, c.b);
        zvp2AngJacobian row;
        const zvSimdReal mass = zvpBuild1dAngularJacobian(c.dir, f.m_in, row);
        const double diag = zvpTest::angularDiag(c.a, c.b, c.dir) + 1.1920929e-7;
        EXPECT_NEAR(mass.getReal(), 1.0 / diag, 2e-5 / diag) << c.name;
        EXPECT_EQ(row.getEffectiveMass().getReal(), mass.getReal());
    }
    // No inertia at all: the diagonal is the guard alone.
    Body still;
    // With zero inverse inertia on both bodies the division is 1 / 1.1920929e-7, about 8388608.
    // The tolerance of 100 is small beside that, but leaves room for an approximate reciprocal.
    still.m_invInertia.setZero();
    Fixture f(still, still);
    zvp2AngJacobian row;
    EXPECT_NEAR(zvpBuild1dAngularJacobian(zvVector4f(0, 0, 1), f.m_in, row).getReal(), 1.0 / 1.1920929e-7, 1e2);
}

// Squared lengths of 1.005 and 0.995 pass in silence and 1.02 is reported. The diagonal remains
// 2.0 for all three, so the length of the direction does not enter it; a direction that is not of
// unit length gives a row whose mass does not match it.
TEST(zvpJacobianRows, UnitLengthCheckAndKeyframedFloor)
{
    struct Case
    {
        zvReal lengthSquared;
        bool reported;
    };
    for (const Case c : {Case{1.005f, false}, Case{0.995f, false}, Case{1.02f, true}})
    {
        Fixture f;
        zvp1Lin2AngJacobian row;
        zvTest::MessageCapture capture;
        const zvVector4f dir(std::sqrt(c.lengthSquared), 0.0f, 0.0f);
        zvpSetLinearRow(dir, zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), zvSimdReal_1, zvSimdReal_0, f.m_in, row);
        EXPECT_EQ(capture.contains("To call getDiag, the length of the linear part must be 1.0f"), c.reported);
        EXPECT_NEAR(row.getDiag().getReal(), 2.0f, 1e-6f); // built either way
    }
    // Two keyframed bodies add nothing to the diagonal, which would make the reciprocal infinite.
    // The linear row holds the diagonal at 1.4210855e-14 instead, giving a finite mass of about
    // 7.04e13.
    Body keyframed;
    keyframed.m_kind = zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY;
    Fixture f(keyframed, keyframed);
    zvp1Lin2AngJacobian row;
    zvpSetLinearRow(zvVector4f(0, 1, 0), zvVector4f(1, 0, 0), zvVector4f(0, 0, 1), zvSimdReal_1, zvSimdReal_0, f.m_in,
                    row);
    EXPECT_EQ(row.getDiag().getReal(), 1.4210855e-14f);
    EXPECT_TRUE(std::isfinite(row.getEffectiveMass().getReal()));
    EXPECT_NEAR(row.getEffectiveMass().getReal(), 1.0f / 1.4210855e-14f, 1e8f);
}

// Breaks a different rule on each body: the context of A and the type of B. The last expectation
// shows that a report names the body at fault, since the type of A is still valid.
TEST(zvpJacobianRows, ContextAndKindChecks)
{
    Fixture f;
    f.m_bodies[0].m_context = zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER;
    f.m_bodies[1].m_type = zvpVelocityAccumulator::ZV_END_OF_ACCUMULATORS;
    zvTest::MessageCapture capture;
    zvpCheckBuildContext(f.m_in);
    EXPECT_TRUE(capture.contains("m_context == ACCUMULATOR_CONTEXT_BUILD_JACOBIANS"));
    EXPECT_TRUE(capture.contains("zvpVelocityAccumulator::ZV_NO_GRAVITY_RIGID_BODY >= in.m_bodyB->m_type"));
    EXPECT_FALSE(capture.contains("in.m_bodyA->m_type"));
}

// The counter goes on past the 128 slots, so 130 means that two constraints were counted but not
// stored. A reader must limit its loop to the smaller of the counter and 128.
TEST(zvpViolatedConstraintArray, CountsEveryRecorderAndKeepsTheFirst128)
{
    zvpViolatedConstraintArray array;
    array.reset();
    for (int i = 0; i < 130; i++)
        array.record(instance(i));
    EXPECT_EQ(array.m_numConstraints.load(), 130);
    for (int i = 0; i < 128; i++)
        EXPECT_EQ(array.m_constraints[i], instance(i));
}

TEST(zvpViolatedConstraintArray, ThreadsAreCountedExactly)
{
    // Two threads make 80 records and fit in the array; eight make 320 and overflow it while they
    // are still competing for slots.
    for (int threads : {2, 8})
    {
        zvpViolatedConstraintArray array;
        array.reset();
        // Clears the slots so that one which is never written shows up as null below.
        std::fill(std::begin(array.m_constraints), std::end(array.m_constraints), nullptr);
        const int perThread = 40;
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; t++)
            pool.emplace_back(
                [&array, t]
                {
                    for (int i = 0; i < perThread; i++)
                        array.record(instance(1 + t * perThread + i));
                });
        for (std::thread& th : pool)
            th.join();
        const int total = threads * perThread;
        EXPECT_EQ(array.m_numConstraints.load(), total);
        std::set<zvpConstraintInstance*> seen;
        for (int i = 0; i < std::min(total, 128); i++)
            seen.insert(array.m_constraints[i]);
        EXPECT_EQ(int(seen.size()), std::min(total, 128)); // no slot written twice, none left empty
        // The size check alone would miss a single empty slot, because null counts as one element
        // of the set: 79 pointers and a null also make 80.
        EXPECT_FALSE(seen.count(nullptr));
    }
}

TEST(zvpBallSocketRows, AxisRowsEqualTheGeneralLinearRow)
{
    std::mt19937 rng(7);
    Body a, b;
    a.m_rotation = zvpTest::randomRotation(rng);
    b.m_rotation = zvpTest::randomRotation(rng);
    a.m_invInertia.set(0.5f, 2.0f, 3.0f);
    b.m_invInertia.set(1.5f, 0.25f, 1.0f);
    a.m_centerOfMass.set(0.3f, -1.0f, 0.2f);
    b.m_centerOfMass.set(2.0f, 0.5f, -0.7f);
    Fixture f(a, b);
    const zvVector4f pA(1.0f, 0.2f, 0.1f), pB(1.1f, 0.1f, 0.0f);
    zvpBuildBallSocketRows(pA, pB, f.m_in, f.m_out, zvSimdReal_Max, zvSimdReal_1);
    for (int i = 0; i < 3; i++)
    {
        zvp1Lin2AngJacobian general;
        const zvp1Lin2AngJacobian& row = f.at<zvp1Lin2AngJacobian>(48 * i);
        // The comparisons below cover all four components, and the fourth ones hold scalars such
        // as the right-hand side. The general row is therefore given 0.9 and the right-hand side
        // of the row under test; otherwise equal directions would still fail.
        zvpSetLinearRow(zvMatrix3f::getIdentity().getColumn(i), pA, pB, zvSimdReal(0.9f), row.getRhs(), f.m_in,
                        general);
        for (int body = 0; body < 2; body++)
            EXPECT_TRUE(general.m_angular[body].allEqual<4>(row.m_angular[body], zvSimdReal(1e-6f))) << i << body;
        EXPECT_TRUE(general.m_linear0.allEqual<4>(row.m_linear0, zvSimdReal(1e-6f))) << i; // type bits aside
    }
}

// The pivots are 0.5 apart along x, so only the x row gets a target: 0.5 * 36 = 18. The squared
// gap of 0.25 exceeds the limit of 0.01, so the constraint is recorded once for the whole joint,
// not once per row.
TEST(zvpBallSocketRows, ThreeAxisRowsFromTheGap)
{
    Body a, b;
    a.m_centerOfMass.set(0, 0, 0);
    b.m_centerOfMass.set(2, 0, 0);
    b.m_angularVel.set(0, 0, 1);
    Fixture f(a, b);
    zvpViolatedConstraintArray violated;
    violated.reset();
    f.m_in.m_violatedConstraints = &violated;
    f.m_in.m_maxConstraintViolationSqrd.setAll(0.01f);
    f.m_in.m_constraintInstance = instance(9);
    const zvVector4f pA(1, 0, 0), pB(1.5f, 0, 0);
    zvpBuildBallSocketRows(pA, pB, f.m_in, f.m_out, zvSimdReal_Max, zvSimdReal_1);
    ASSERT_EQ(f.written(), 144);
    // The rows target the present gap; the pivot's rotation (0,-0.5,0) is already in their velocity.
    const zvReal expected[3] = {0.5f * 36.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(f.typeAt(48 * i), zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL);
        EXPECT_NEAR(f.floatAt(48 * i + 12), expected[i], 1e-4f) << i;
        EXPECT_NEAR(f.floatAt(48 * i + 44), zvpTest::linearDiag(a, b, zvMatrix3f::getIdentity().getColumn(i), pA, pB),
                    1e-5);
    }
    EXPECT_EQ(violated.m_numConstraints.load(), 1);
    EXPECT_EQ(violated.m_constraints[0], instance(9));

    // Rewinding makes the second set of rows start at offset 0 again. With a finite impulse limit
    // the type changes, and byte 44 of the row holds the limit where the unlimited row held its
    // diagonal.
    f.rewind();
    f.m_in.m_violatedConstraints = nullptr;
    zvpBuildBallSocketRows(pA, pB, f.m_in, f.m_out, zvSimdReal(25.0f), zvSimdReal_1);
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(f.typeAt(48 * i), zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL_WITH_IMPULSE_LIMIT);
        EXPECT_EQ(f.floatAt(48 * i + 44), 25.0f);
    }
}
