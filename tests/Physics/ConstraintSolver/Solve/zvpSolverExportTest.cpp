/*
 * Builds Jacobian schema streams by hand, runs zvpExportSolverResults over them and compares the
 * stored impulses, residuals and breach lists with values computed in double precision. Scene owns
 * the stream, the solver info, three accumulators, the temps and the results. A test adds a header
 * and the schemas after it, calls end() to close the stream, then run(). The export writes its
 * breach list over the start of the same buffer, so header bytes, and rows that the list reaches,
 * must be read before the run.
 */
#include <Physics/ConstraintSolver/Solve/zvpSolverExport.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianChainSchemas.h>
#include <Physics/Constraint/Atom/zvpSimpleContactConstraintDataInfo.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
    typedef zvpJacobianSchema S;

    // The tolerance is relative above 1 and absolute below it: 2.0 may be off by 2e-6, while 0.016
    // may be off by 1e-6, not 1.6e-8. Residuals near zero come from cancelling float terms, so a
    // purely relative bound would be too tight.
    void expectRel(double actual, double expected)
    {
        EXPECT_NEAR(actual, expected, 1e-6 * std::max(1.0, std::fabs(expected)));
    }

    // Sums x, y and z only. The w components hold right-hand sides and limits, which must not leak
    // into a velocity product.
    double dot(const zvVector4f& a, const zvVector4f& b)
    {
        double s = 0.0;
        for (int i = 0; i < 3; i++)
            s += double(a.getComponent(i)) * double(b.getComponent(i));
        return s;
    }

    // A made-up address that serves purely as an identity: the tests store it in headers and
    // compare it, and it must not be dereferenced.
    zvpConstraintInstance* const INSTANCE = reinterpret_cast<zvpConstraintInstance*>(std::uintptr_t(0x1234560));

    /// A schema buffer written by hand, the dummy and two bodies in the solver context, temps and results.
    struct Scene
    {
        zvpSolverInfo m_info;
        zvpVelocityAccumulator m_accumulators[3];
        // Filled by add() without a bounds check, so a test has to stay below 4096 bytes. The
        // longest stream here takes 32 + 40 * 48 + 16 = 1968.
        alignas(16) unsigned char m_buffer[4096];
        int m_used = 0;
        // Byte offset and type of each added schema, kept aside until end() writes the type bytes.
        std::vector<std::pair<int, int>> m_types;
        zvpSolverElemTemp m_temps[64];
        zvpSolverResults m_results[64];

        Scene()
        {
            std::memset(static_cast<void*>(&m_info), 0, sizeof(m_info));
            // With a step of 0.01 these give rhs factors of 0.02 and, for friction, 0.04. They
            // differ from each other and from the bare step, so a residual that uses the wrong
            // factor shows up.
            m_info.m_dampDivTau = 2.0f;
            m_info.m_dampDivFrictionTau = 4.0f;
            m_info.m_deltaTime = 0.01f;
            m_info.m_numSteps = 3;
            // Entry 0 is the dummy and keeps zero velocities; headers refer to entries 1 and 2.
            std::memset(static_cast<void*>(m_accumulators), 0, sizeof(m_accumulators));
            for (zvpVelocityAccumulator& a : m_accumulators)
                a.setTypeAndContext(zvpVelocityAccumulator::ZV_RIGID_BODY,
                                    zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER);
            bodyA().m_sumLinearVel.set(0.5f, -1.0f, 2.0f);
            bodyA().m_sumAngularVel.set(0.3f, 0.2f, -0.7f);
            bodyB().m_sumLinearVel.set(-0.25f, 0.75f, 0.1f);
            bodyB().m_sumAngularVel.set(-0.4f, 0.9f, 0.6f);
            // Non-zero filler, so that a walk that strays outside the written schemas does not
            // find harmless zeros.
            std::memset(m_buffer, 0xCD, sizeof(m_buffer));
            // Each temp gets its own value, 0.5, 0.75, 1.0 and so on, so a test can tell from a
            // stored impulse which temp it came from. The values are exact in binary.
            for (int i = 0; i < 64; i++)
                m_temps[i].m_impulseApplied = 0.5f + 0.25f * zvReal(i);
            // Entries the export does not write stay zero, which several tests check.
            std::memset(static_cast<void*>(m_results), 0, sizeof(m_results));
        }

        zvpVelocityAccumulator& bodyA() { return m_accumulators[1]; }
        zvpVelocityAccumulator& bodyB() { return m_accumulators[2]; }

        /// A zeroed schema of the given size at the end of the stream; end() puts the type into its first byte.
        template <class T> T& add(int type, int size = sizeof(T))
        {
            // The returned reference points into the member array and stays valid while more
            // schemas are added.
            unsigned char* p = m_buffer + m_used;
            std::memset(p, 0, size);
            m_types.push_back({m_used, type});
            m_used += size;
            return *reinterpret_cast<T*>(p);
        }
        // Starts a new group: the schemas after it store into results and use bodies 1 and 2. A
        // null pointer means that nothing is stored for the group. The striding has to fit in one
        // byte.
        void header(zvpSolverResults* results, int striding = sizeof(zvpSolverResults))
        {
            zvpJacobianHeaderSchema& h = add<zvpJacobianHeaderSchema>(S::SCHEMA_TYPE_HEADER);
            h.m_solverResultStriding = zvUint8(striding);
            h.m_bodyAIndex = 1;
            h.m_bodyBIndex = 2;
            h.m_solverResultInMainMemory = results;
            h.m_constraintInstance = INSTANCE;
        }
        // Call it after the schemas have been filled in. The type byte overlaps the lowest byte of
        // the first float in a row, so setting that float later would wipe the type. Calling it
        // again is harmless to earlier schemas, because the same types are written once more.
        void end()
        {
            add<zvpJacobianGotoSchema>(S::SCHEMA_TYPE_END, 16);
            for (const auto& t : m_types)
                m_buffer[t.first] = zvUint8(t.second);
        }
        /// A row with distinct parts; its first float keeps the type byte.
        zvp1Lin2AngJacobian& row(int type, int size, zvReal rhs = 0.8f, zvReal limit = 100.0f)
        {
            // A size above that of the plain row leaves the extra fields zero. The right-hand side
            // sits in w of the linear part and the limit in w of the second angular part.
            zvp1Lin2AngJacobian& j = add<zvp1Lin2AngJacobian>(type, size);
            j.m_linear0.set(0.0f, 0.6f, 0.8f, rhs);
            j.m_angular[0].set(0.1f, -0.2f, 0.3f, 0.9f);
            j.m_angular[1].set(-0.3f, 0.5f, 0.2f, limit);
            return j;
        }

        // Run a scene once only: the breach count and elements replace the start of the stream,
        // header included.
        zvpImpulseLimitBreachedHeader* run()
        {
            return zvpExportSolverResults(m_info, m_temps, reinterpret_cast<zvpJacobianSchema*>(m_buffer),
                                          m_accumulators);
        }
        // The list has a 16-byte head followed by 24-byte elements, so element 1 starts at byte
        // 40. It is meaningful only after run() and for i below count().
        const zvpImpulseLimitBreachedElem& element(int i) const
        {
            return *reinterpret_cast<const zvpImpulseLimitBreachedElem*>(m_buffer + 16 + 24 * i);
        }
        zvUint32 count() const
        {
            zvUint32 c;
            std::memcpy(&c, m_buffer, 4);
            return c;
        }

        // The linear part acts on the velocity of A minus that of B, while each angular part acts
        // on its own body. For the default row this is 0.47 - 0.22 + 0.69 = 0.94.
        double linearJv(const zvp1Lin2AngJacobian& j)
        {
            zvVector4f d;
            d.setSub(bodyA().m_sumLinearVel, bodyB().m_sumLinearVel);
            return dot(j.m_linear0, d) + dot(j.m_angular[0], bodyA().m_sumAngularVel) +
                   dot(j.m_angular[1], bodyB().m_sumAngularVel);
        }
        double angularJv(const zvp2AngJacobian& j)
        {
            return dot(j.m_angular[0], bodyA().m_sumAngularVel) + dot(j.m_angular[1], bodyB().m_sumAngularVel);
        }
        // The accumulators hold velocities summed over the solver steps, so J.v is multiplied by
        // the whole frame, 3 * 0.01 = 0.03, and not by one step.
        double frameTime() const { return m_info.m_numSteps * double(m_info.m_deltaTime); }
        double cRhs() const { return double(m_info.m_dampDivTau) * m_info.m_deltaTime; }
        double cFric() const { return double(m_info.m_dampDivFrictionTau) * m_info.m_deltaTime; }
        double t(int i) const { return m_temps[i].m_impulseApplied; }
    };

    // One schema type with its byte size and the formula its residual must follow. A wrong size
    // would put the END schema in the wrong place for the walk.
    struct ResidualCase
    {
        int m_type;
        int m_size;
        /// 0: r cRhs; 1: r h; 2: times the second temp; 3: motor with the target at m_motorOffset.
        int m_rule;
        int m_motorOffset;
        // Selects the row layout without a linear part, where the right-hand side is in w of the
        // second angular vector.
        bool m_angular;
    };
} // namespace

class zvpSolverExportResiduals : public ::testing::TestWithParam<ResidualCase>
{
};

TEST_P(zvpSolverExportResiduals, ResidualIsRhsTimesFactorMinusVelocityTimesFrameTime)
{
    const ResidualCase c = GetParam();
    Scene s;
    s.header(s.m_results);
    double rhs, jv;
    if (c.m_angular)
    {
        zvp2AngJacobian& j = s.add<zvp2AngJacobian>(c.m_type, c.m_size);
        j.m_angular[0].set(0.1f, -0.2f, 0.3f, 0.9f);
        j.m_angular[1].set(-0.3f, 0.5f, 0.2f, 0.8f);
        rhs = j.getRhs().getReal();
        // Read before end() changes the lowest byte of the first float. That shifts 0.1 by about
        // 1e-6 at most, far too little to matter once multiplied by the velocity and the frame
        // time.
        jv = s.angularJv(j);
    }
    else
    {
        zvp1Lin2AngJacobian& j = s.row(c.m_type, c.m_size);
        rhs = j.getRhs().getReal();
        jv = s.linearJv(j);
    }
    // The header takes 32 bytes, so the schema under test starts right behind it.
    const unsigned char* schema = s.m_buffer + 32;
    // The target is written as raw little-endian float bytes because its offset depends on the
    // motor schema: 56 in the linear one, 40 in the angular one.
    if (c.m_rule == 3)
        std::memcpy(const_cast<unsigned char*>(schema) + c.m_motorOffset, "\0\0\x40\x40", 4); // target 3
    s.end();
    s.run();

    const double h = s.m_info.m_deltaTime, steps = s.m_info.m_numSteps, T = s.frameTime();
    double expected = 0.0;
    // With rhs 0.8 and J.v 0.94, rule 0 gives 0.8 * 0.02 - 0.94 * 0.03 = -0.0122. The linear motor
    // adds its target once per step: ((3 * 3 + 0.8) * 0.01 - 0.0282) * 0.75 = 0.05235.
    switch (c.m_rule)
    {
    case 0:
        expected = rhs * s.cRhs() - jv * T;
        break;
    case 1:
        expected = rhs * h - jv * T;
        break;
    case 2:
        expected = (rhs * s.cRhs() - jv * T) * s.t(1);
        break;
    case 3:
        expected = ((3.0 * steps + rhs) * h - jv * T) * s.t(1);
        break;
    }
    expectRel(s.m_results[0].m_impulseApplied, s.t(0));
    expectRel(s.m_results[0].m_internalSolverData, expected);
    // Friction and motor schemas use a second temp as a factor but still store one result, so the
    // next entry must stay untouched.
    EXPECT_EQ(s.m_results[1].m_impulseApplied, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    zvpSolverExport, zvpSolverExportResiduals,
    ::testing::Values(ResidualCase{S::SCHEMA_TYPE_1D_BILATERAL, 48, 0, 0, false},
                      ResidualCase{S::SCHEMA_TYPE_1D_BILATERAL_WITH_IMPULSE_LIMIT, 48, 0, 0, false},
                      ResidualCase{S::SCHEMA_TYPE_1D_BILATERAL_USER_TAU, 64, 0, 0, false},
                      ResidualCase{S::SCHEMA_TYPE_1D_LINEAR_LIMITS, 64, 0, 0, false},
                      ResidualCase{S::SCHEMA_TYPE_SINGLE_CONTACT, 48, 0, 0, false},
                      ResidualCase{S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE_AND_ACCESSOR_CHECK, 48, 0, 0, false},
                      ResidualCase{S::SCHEMA_TYPE_1D_FRICTION, 64, 2, 0, false},
                      ResidualCase{S::SCHEMA_TYPE_1D_LINEAR_MOTOR, 80, 3, 56, false},
                      ResidualCase{S::SCHEMA_TYPE_1D_ANGULAR, 32, 1, 0, true},
                      ResidualCase{S::SCHEMA_TYPE_1D_ANGULAR_LIMITS, 48, 1, 0, true},
                      ResidualCase{S::SCHEMA_TYPE_1D_ANGULAR_FRICTION, 48, 2, 0, true},
                      ResidualCase{S::SCHEMA_TYPE_1D_ANGULAR_MOTOR, 64, 3, 40, true}));

TEST(zvpSolverExport, PairContactPulleyAndThreeAxisSchemas)
{
    Scene s;
    s.header(s.m_results);
    zvpJacobianPairContactSchema& pair = s.add<zvpJacobianPairContactSchema>(S::SCHEMA_TYPE_PAIR_CONTACT);
    pair.m_jac[0].m_linear0.set(0.0f, 0.0f, 1.0f, 0.4f);
    pair.m_jac[1].m_linear0.set(1.0f, 0.0f, 0.0f, -0.2f);
    pair.m_jac[1].m_angular[1].set(0.0f, 1.0f, 0.0f, 0.0f);
    zvp2Lin2AngJacobian& pulley = s.add<zvp2Lin2AngJacobian>(S::SCHEMA_TYPE_1D_PULLEY);
    pulley.m_linear[0].set(0.0f, 1.0f, 0.0f, 0.3f);
    pulley.m_linear[1].set(0.0f, 0.0f, 2.0f, 0.0f);
    // A very high threshold keeps the ball-socket impulses from counting as a breach, which the
    // final check for an empty list relies on.
    s.add<zvpStableBallSocketSchema>(S::SCHEMA_TYPE_STABLE_BALL_SOCKET).m_breachImpulseSqrd2 = 1e30f;
    s.add<zvpStableStiffSpringSchema>(S::SCHEMA_TYPE_STABLE_STIFF_SPRING);
    s.add<zvpDeformableAngSchema>(S::SCHEMA_TYPE_DEFORMABLE_ANGULAR);
    s.end();
    s.run();

    const double T = s.frameTime();
    expectRel(s.m_results[0].m_internalSolverData,
              pair.m_jac[0].getRhs().getReal() * s.cRhs() - s.linearJv(pair.m_jac[0]) * T);
    expectRel(s.m_results[1].m_internalSolverData, -0.2 * s.cRhs() - s.linearJv(pair.m_jac[1]) * T);
    // Unlike an ordinary row, a pulley has a separate linear part for each body and adds both,
    // with no A minus B. J.v is -0.8, so the residual is 0.3 * 0.02 + 0.8 * 0.03 = 0.03.
    const double pulleyJv = 1.0 * (-1.0) + 2.0 * 0.1; // y of A's sum, z of B's sum
    expectRel(s.m_results[2].m_internalSolverData, pulley.m_linear[0].getW().getReal() * s.cRhs() - pulleyJv * T);
    // Temps 0-1 pair, 2 pulley, 3-5 ball-socket, 6 spring, 7-9 deformable.
    for (int i = 0; i < 3; i++)
        expectRel(s.m_results[i].m_impulseApplied, s.t(i));
    // These schemas store one impulse per temp and leave the residual at zero.
    for (int i = 3; i < 10; i++)
    {
        expectRel(s.m_results[i].m_impulseApplied, s.t(i));
        EXPECT_EQ(s.m_results[i].m_internalSolverData, 0.0f);
    }
    EXPECT_EQ(s.count(), 0u);
}

TEST(zvpSolverExport, NullResultsStillConsumeTheTemps)
{
    Scene s;
    s.header(nullptr);
    s.row(S::SCHEMA_TYPE_1D_BILATERAL, 48);
    s.row(S::SCHEMA_TYPE_1D_FRICTION, 64);
    s.add<zvpStableAngularSchema3d>(S::SCHEMA_TYPE_STABLE_ANGULAR_3D);
    s.header(s.m_results);
    s.row(S::SCHEMA_TYPE_1D_BILATERAL, 48);
    s.end();
    s.run();
    // The group without results uses one temp for the bilateral row, two for friction and three
    // for the angular schema, so the next row must read temp 6, which is 2.0. Skipping the temps
    // along with the results would give 0.5.
    expectRel(s.m_results[0].m_impulseApplied, s.t(6));
    EXPECT_EQ(s.m_results[1].m_impulseApplied, 0.0f);
}

// Three impulse-limited rows with the limit 10; temps 0.5 + 0.25 i, so set them by hand.
TEST(zvpSolverExport, ImpulseLimitedRowsBreachOnceAfterTheLast)
{
    Scene s;
    s.header(s.m_results);
    for (int i = 0; i < 3; i++)
        s.row(S::SCHEMA_TYPE_1D_BILATERAL_WITH_IMPULSE_LIMIT, 48, 0.8f, 10.0f);
    s.row(S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE, 48, 0.5f, 4.0f);
    s.row(S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE, 48, 0.5f, 4.0f);
    s.end();
    // Breaching starts above 0.99 * 10 = 9.9. The first and third rows exceed that in magnitude
    // and the second does not, yet the three adjacent rows must yield a single element for the
    // constraint.
    s.m_temps[0].m_impulseApplied = -9.95f;
    s.m_temps[1].m_impulseApplied = 3.0f;
    s.m_temps[2].m_impulseApplied = 9.95f;
    s.m_temps[3].m_impulseApplied = 0.99f * 4.0f; // exactly 0.99 x limit: no breach
    s.m_temps[4].m_impulseApplied = 3.97f;
    // The returned list is the start of the stream itself, not a separate allocation.
    EXPECT_EQ(static_cast<void*>(s.run()), static_cast<void*>(s.m_buffer));
    ASSERT_EQ(s.count(), 2u);
    EXPECT_EQ(s.element(0).m_type, 0u);
    EXPECT_EQ(s.element(0).m_constraintInstance, INSTANCE);
    // An element for a whole constraint names no single result, whereas one for a contact point
    // refers to the result of its own row.
    EXPECT_EQ(s.element(0).m_solverResult, nullptr);
    EXPECT_EQ(s.element(1).m_type, zvpImpulseLimitBreachedElem::TYPE_CONTACT_POINT);
    EXPECT_EQ(s.element(1).m_solverResult, &s.m_results[4]);
    expectRel(s.m_results[4].m_impulseApplied, 3.97);
}

// Back-to-back breaching rows are the densest list: every row must still be read before it is overwritten.
TEST(zvpSolverExport, DenseBreachListNeverOverwritesUnreadSchemas)
{
    Scene s;
    s.header(s.m_results);
    const int n = 40;
    // Each temp is at least 0.5 against a limit of 0.1, so every row breaches. Element i ends at
    // byte 40 + 24i and row i at 80 + 48i, so the list stays behind the reader as long as a row is
    // read before its element is written.
    for (int i = 0; i < n; i++)
        s.row(S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE, 48, 0.1f * zvReal(i), 0.1f);
    s.end();
    // Reference residuals from an untouched copy of the stream.
    std::vector<double> expected(n);
    // This must come before run(): 40 elements fill the first 976 bytes and destroy about the
    // first twenty rows.
    for (int i = 0; i < n; i++)
    {
        const zvp1Lin2AngJacobian& j = *reinterpret_cast<const zvp1Lin2AngJacobian*>(s.m_buffer + 32 + 48 * i);
        expected[i] = j.getRhs().getReal() * s.cRhs() - s.linearJv(j) * s.frameTime();
    }
    zvTest::MessageCapture capture;
    s.run();
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    ASSERT_EQ(s.count(), zvUint32(n));
    for (int i = 0; i < n; i++)
    {
        expectRel(s.m_results[i].m_internalSolverData, expected[i]);
        EXPECT_EQ(s.element(i).m_solverResult, &s.m_results[i]);
    }
}

TEST(zvpSolverExport, EndOnlyAndGotoFirstStreams)
{
    Scene endOnly;
    endOnly.end();
    std::memset(endOnly.m_buffer + 1, 0xCD, 15); // only the type byte says END
    endOnly.run();
    EXPECT_EQ(endOnly.count(), 0u);

    Scene s;
    // The offset counts from the start of the goto schema itself: its own 16 bytes plus the 32
    // skipped ones. The skipped bytes still hold the filler, so reading them as a schema would go
    // wrong.
    s.add<zvpJacobianGotoSchema>(S::SCHEMA_TYPE_GOTO).m_offset = 48;
    s.m_used += 32; // skipped bytes
    s.header(s.m_results);
    s.row(S::SCHEMA_TYPE_1D_BILATERAL, 48);
    s.end();
    s.run();
    expectRel(s.m_results[0].m_impulseApplied, s.t(0));
}

TEST(zvpSolverExport, AddVelocityChangesAPrivateCopy)
{
    // Both selector values are expected to give the same shift in the residual.
    for (int selector : {1, 2})
    {
        Scene s;
        const zvVector4f before = s.bodyB().m_sumLinearVel;
        s.header(s.m_results);
        zvpJacobianAddVelocitySchema& v = s.add<zvpJacobianAddVelocitySchema>(S::SCHEMA_TYPE_ADD_VELOCITY);
        v.m_bodyIndex = selector;
        v.m_velocity.set(0.0f, 1.0f, 0.0f, 0.0f);
        zvp1Lin2AngJacobian& j = s.row(S::SCHEMA_TYPE_1D_BILATERAL, 48);
        s.header(s.m_results + 1);
        zvp1Lin2AngJacobian& k = s.row(S::SCHEMA_TYPE_1D_BILATERAL, 48);
        s.end();
        s.run();
        // The added velocity may affect only what the export reads. The caller's accumulator must
        // stay bit for bit the same.
        EXPECT_TRUE(s.bodyB().m_sumLinearVel.allExactlyEqual<4>(before));
        const double plain = j.getRhs().getReal() * s.cRhs() - s.linearJv(j) * s.frameTime();
        // B's summed velocity gains (tiny x from the type byte, 1, 0): the row's linear part sees -0.6 of it.
        const double added = -dot(j.m_linear0, v.m_velocity) * -s.frameTime();
        expectRel(s.m_results[0].m_internalSolverData, plain + added);
        // The next header restores the real bodies.
        expectRel(s.m_results[1].m_internalSolverData, k.getRhs().getReal() * s.cRhs() - s.linearJv(k) * s.frameTime());
    }
}

TEST(zvpSolverExport, FrictionMemoryGoesIntoTheContactInfo)
{
    Scene s;
    zvpSimpleContactConstraintDataInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    s.header(s.m_results);
    zvpJacobian3dFrictionSchema& f = s.add<zvpJacobian3dFrictionSchema>(S::SCHEMA_TYPE_3D_FRICTION);
    for (int i = 0; i < 2; i++)
    {
        f.m_jac[i].m_linear0.set(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, 0.0f, 0.3f + zvReal(i));
        f.m_jac[i].m_angular[0].set(0.1f, 0.2f, 0.3f, 0.0f);
    }
    f.m_twist.m_angular[0].set(0.0f, 0.0f, 1.0f, 0.0f);
    f.m_twist.m_angular[1].set(0.0f, 0.0f, -1.0f, 0.7f);
    f.m_contactInfo = &info;
    zvpJacobian2dRollingFrictionSchema& r =
        s.add<zvpJacobian2dRollingFrictionSchema>(S::SCHEMA_TYPE_2D_ROLLING_FRICTION);
    r.m_jac[0].m_angular[0].set(1.0f, 0.0f, 0.0f, 0.0f);
    r.m_jac[0].m_angular[1].set(-1.0f, 0.0f, 0.0f, 0.25f);
    r.m_jac[1].m_angular[0].set(0.0f, 1.0f, 0.0f, 0.0f);
    r.m_jac[1].m_angular[1].set(0.0f, -1.0f, 0.0f, -0.5f);
    r.m_contactInfo = &info;
    zvpSimpleContactConstraintDataInfo info2d;
    std::memset(static_cast<void*>(&info2d), 0, sizeof(info2d));
    s.header(s.m_results);
    zvpJacobian2dFrictionSchema& f2 = s.add<zvpJacobian2dFrictionSchema>(S::SCHEMA_TYPE_2D_FRICTION);
    // The rows go in reversed order, so that mixing up the two residual slots of the contact info
    // is noticed.
    f2.m_jac[0] = f.m_jac[1];
    f2.m_jac[1] = f.m_jac[0];
    f2.m_contactInfo = &info2d;
    s.end();
    s.run();

    const double T = s.frameTime(), h = s.m_info.m_deltaTime;
    // Temps 0 to 2 are the two linear impulses and the twist impulse, whose squares sum to 0.25 +
    // 0.5625 + 1 = 1.8125. Temp 3 is the factor applied to the three residuals below.
    expectRel(info.m_data[0], s.t(0) * s.t(0) + s.t(1) * s.t(1) + s.t(2) * s.t(2));
    expectRel(info.m_data[1], (0.7 * s.cFric() - s.angularJv(f.m_twist) * T) * s.t(3));
    expectRel(info.m_data[2], (f.m_jac[0].getRhs().getReal() * s.cFric() - s.linearJv(f.m_jac[0]) * T) * s.t(3));
    expectRel(info.m_data[3], (1.3 * s.cFric() - s.linearJv(f.m_jac[1]) * T) * s.t(3));
    // Rolling temps 4-6; the halves keep 8 bits of mantissa.
    const double q0 = (0.25 * h - s.angularJv(r.m_jac[0]) * T) * s.t(6);
    const double q1 = (-0.5 * h - s.angularJv(r.m_jac[1]) * T) * s.t(6);
    EXPECT_NEAR(info.m_rhsRolling[0].getReal(), q0, std::fabs(q0) / 128);
    EXPECT_NEAR(info.m_rhsRolling[1].getReal(), q1, std::fabs(q1) / 128);
    const double sq = s.t(4) * s.t(4) + s.t(5) * s.t(5);
    EXPECT_NEAR(info.m_internalData1.getReal(), sq, sq / 128);
    // Friction stores into the contact info only and leaves the header's results alone.
    EXPECT_EQ(s.m_results[0].m_impulseApplied, 0.0f);

    // 2-D friction, temps 7-9: the rows swapped, the clip ratio in the third temp.
    expectRel(info2d.m_data[0], s.t(7) * s.t(7) + s.t(8) * s.t(8));
    expectRel(info2d.m_data[2], (1.3 * s.cFric() - s.linearJv(f2.m_jac[0]) * T) * s.t(9));
    expectRel(info2d.m_data[3], (f2.m_jac[1].getRhs().getReal() * s.cFric() - s.linearJv(f2.m_jac[1]) * T) * s.t(9));
    // There is no twist row in the 2-D schema, so its slot stays zero.
    EXPECT_EQ(info2d.m_data[1], 0.0f);
}

// Link 0 joins bodies 1 and 2, link 1 bodies 2 and 1: each row's residual uses its own link's bodies.
TEST(zvpSolverExport, ChainRowsTakeTheirBodiesFromTheOffsetTable)
{
    Scene s;
    s.header(s.m_results);
    const int n = 2;
    void* chain =
        &s.add<unsigned char>(S::SCHEMA_TYPE_BALL_SOCKET_CHAIN, zvpJacobianBallSocketChainSchema::getSizeOf(n));
    const zvpVelocityAccumulatorOffset step = sizeof(zvpVelocityAccumulator);
    // Two links need three bodies, given as byte offsets from the start of the accumulators. Going
    // back to body 1 swaps the roles of A and B in the second link.
    const zvpVelocityAccumulatorOffset offsets[] = {step, 2 * step, step};
    zvpJacobianBallSocketChainSchema::initBase(chain, n, offsets, 1.0f, 1.0f);
    zvp1Lin2AngJacobian* rows = static_cast<zvpJacobianBallSocketChainSchema*>(chain)->getElements();
    for (int r = 0; r < 3 * n; r++)
        rows[r].m_linear0.set(1.0f, 0.0f, 0.0f, 0.8f);
    s.header(s.m_results + 10);
    s.row(S::SCHEMA_TYPE_1D_BILATERAL, 48);
    s.end();
    s.run();
    // J.v = +-(0.5 - -0.25); T = 3 x 0.01.
    expectRel(s.m_results[0].m_internalSolverData, 0.8f * 0.01f - 0.75f * 0.03f);
    expectRel(s.m_results[3].m_internalSolverData, 0.8f * 0.01f + 0.75f * 0.03f);
    expectRel(s.m_results[5].m_impulseApplied, s.t(5));
    // The six chain rows use temps 0 to 5. This also shows that the walk steps over the whole
    // chain to reach the next header.
    expectRel(s.m_results[10].m_impulseApplied, s.t(6));

    // A size field below one block ends the walk instead of stalling it.
    Scene bad;
    bad.header(bad.m_results);
    bad.add<unsigned char>(S::SCHEMA_TYPE_POWERED_CHAIN, 80);
    bad.end();
    zvTest::MessageCapture capture;
    bad.run();
    EXPECT_TRUE(capture.contains("unknown zvpJacobianSchema"));
}

TEST(zvpSolverExport, UnreadableStreamsStoreTheCountSoFar)
{
    for (int unknownType : {4, int(S::SCHEMA_TYPE_NP_STABLE_BALL_SOCKET), 38, 44, 200})
    {
        zvTest::MessageCapture capture;
        Scene s;
        s.header(s.m_results);
        // The impulse of 0.5 exceeds the limit of 0.1, so one breach is already recorded when the
        // walk meets the unknown type.
        s.row(S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE, 48, 0.5f, 0.1f);
        s.add<zvpStableBallSocketSchema>(unknownType, 128);
        s.row(S::SCHEMA_TYPE_1D_BILATERAL, 48);
        s.end();
        s.run();
        EXPECT_TRUE(capture.contains("unknown zvpJacobianSchema")) << unknownType;
        EXPECT_EQ(s.count(), 1u);
        // Without a known type the size of the schema is unknown too, so the walk stops and the
        // valid row behind it is not exported.
        EXPECT_EQ(s.m_results[1].m_impulseApplied, 0.0f);
    }
    {
        zvTest::MessageCapture capture;
        Scene s;
        // There is no header in front of this row, so the export has neither bodies nor a place
        // for results and must stop before storing anything.
        s.row(S::SCHEMA_TYPE_1D_BILATERAL, 48);
        s.end();
        s.run();
        EXPECT_TRUE(capture.contains("SCHEMA_TYPE_HEADER"));
        EXPECT_EQ(s.count(), 0u);
        EXPECT_EQ(s.m_results[0].m_impulseApplied, 0.0f);
    }
}

// The list lives at the start the walk was given; a stream that jumps back before it would have its unread
// schemas overwritten, so the element is reported and dropped.
TEST(zvpSolverExport, BreachBehindTheReadCursorIsRefused)
{
    Scene s;
    s.header(s.m_results);
    s.row(S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE, 48, 0.5f, 0.1f);
    s.end();
    s.m_used = 256;
    // The goto at byte 256 leads back to the header at byte 0. The second END behind it is never
    // reached, as the walk finishes at the first one.
    s.add<zvpJacobianGotoSchema>(S::SCHEMA_TYPE_GOTO).m_offset = -256;
    s.end();
    // Covers the 32-byte header, the 48-byte row and the 16-byte END, taken after the last end()
    // so that the type bytes are included.
    unsigned char before[96];
    std::memcpy(before, s.m_buffer, sizeof(before));
    zvTest::MessageCapture capture;
    zvpExportSolverResults(s.m_info, s.m_temps, reinterpret_cast<zvpJacobianSchema*>(s.m_buffer + 256),
                           s.m_accumulators);
    EXPECT_TRUE(capture.contains("would overwrite unread Jacobian schemas"));
    EXPECT_EQ(std::memcmp(before, s.m_buffer, sizeof(before)), 0);
    // Only the breach element is dropped; the impulse of the row is still stored.
    expectRel(s.m_results[0].m_impulseApplied, s.t(0));
}
