/*
 * Checks zvpSolverGetToiVelocities, which walks a stream of schemas, writes relative velocities of
 * the constraint rows into a caller's array and returns how many it wrote. The tests append
 * schemas to a ToiStream at a moving end offset; walk() then terminates the buffer and runs the
 * function on two bodies whose velocities are known, so the expected values can be worked out by
 * hand. Covered are the capacity of the output, schemas that are jumped over or yield nothing, and
 * streams on which the walk stops early, with or without a message.
 */
#include <Physics/ConstraintSolver/Solve/zvpSolverToi.h>

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    typedef zvpJacobianSchema S;

    /// A schema stream written by hand and two solver-context bodies: A moves along x and spins about its
    /// principal z, its orientation a quarter turn about z; B moves along y.
    struct ToiStream
    {
        // Schemas are placed here by cast, hence the alignment for their vector members. The bytes
        // start at 0, so fields a helper leaves alone read as 0. Appending does not check the
        // size: a test's schemas must fit in 1024 bytes.
        alignas(16) unsigned char m_buffer[1024];
        // Offset of the next free byte; the appending helpers advance it.
        int m_end = 0;
        zvpVelocityAccumulator m_bodies[2];
        zvpSolverInfo m_info;

        ToiStream()
        {
            std::memset(m_buffer, 0, sizeof(m_buffer));
            // Has to come before the setters below, whose type, context and orientation it would
            // wipe.
            std::memset(static_cast<void*>(m_bodies), 0, sizeof(m_bodies));
            for (zvpVelocityAccumulator& b : m_bodies)
            {
                b.setTypeAndContext(zvpVelocityAccumulator::ZV_RIGID_BODY,
                                    zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER);
                b.m_orientation.setIdentity();
            }
            m_bodies[0].m_linearVel = zvVector4f(1.0f, 0.0f, 0.0f);
            m_bodies[0].m_angularVel = zvVector4f(0.0f, 0.0f, 1.0f);
            m_bodies[0].m_orientation.setAxisAngle(zvVector4f(0.0f, 0.0f, 1.0f), zvSimdReal(0.5f * 3.14159265f));
            m_bodies[1].m_linearVel = zvVector4f(0.0f, 0.5f, 0.0f);
        }

        // The returned reference points into the buffer, so a caller fills in fields after the
        // type is stamped. Clearing the whole struct through it erases that stamp.
        template <class T> T& add(S::SchemaType type)
        {
            T& s = *reinterpret_cast<T*>(m_buffer + m_end);
            S::setTypeInFirstFloat(&s, type);
            m_end += int(sizeof(T));
            return s;
        }
        void header()
        {
            zvpJacobianHeaderSchema& h = add<zvpJacobianHeaderSchema>(S::SCHEMA_TYPE_HEADER);
            h.m_type = S::SCHEMA_TYPE_HEADER;
            h.m_bodyAIndex = 0;
            h.m_bodyBIndex = 1;
        }
        /// Pivot velocity (1, 0, 0) - (0, 0.5, 0) + rot(q_A, (0, 0, 1) x (2, 0, 0)) = (-1, -0.5, 0).
        void ballSocket()
        {
            zvpStableBallSocketSchema& s = add<zvpStableBallSocketSchema>(S::SCHEMA_TYPE_STABLE_BALL_SOCKET);
            s.m_leverA = zvVector4f(1.0f, 0.0f, 0.0f, 2.0f);
            s.m_leverB = zvVector4f(0.0f, 1.0f, 0.0f, 3.0f);
        }
        /// Row along y: s = -0.5.
        void row(S::SchemaType type)
        {
            // The contact and bilateral types share this layout here, which relies on their
            // Jacobians sitting at the same place. With y as the direction, s = 0 - 0.5; zero
            // angular parts keep A's spin out of the result.
            zvp1Lin2AngJacobian& j = add<zvpJacobianSingleContactSchema>(type).m_jac;
            j.m_linear0.setComponent<1>(1.0f);
            j.m_angular[0].setZero();
            j.m_angular[1].setZero();
        }
        // For schemas whose content does not matter: steps by the size table instead of a struct
        // and writes the type byte at the start.
        void plain(S::SchemaType type)
        {
            m_end += S::s_sizes[type];
            m_buffer[m_end - S::s_sizes[type]] = type;
        }
        // Leaves m_end where it is, so a later append overwrites the terminator.
        void end() { m_buffer[m_end] = S::SCHEMA_TYPE_END; }

        int walk(int capacity, zvReal* out)
        {
            end();
            return zvpSolverGetToiVelocities(m_info, reinterpret_cast<const zvpJacobianSchema*>(m_buffer), m_bodies,
                                             capacity, out);
        }
    };
} // namespace

// The ball socket yields three values and the contact one. With room for 3 the contact is dropped.
// With room for 2 the ball socket is not split and the walk ends there, so the contact, which
// would fit, is not written either.
TEST(zvpSolverGetToiVelocities, BallSocketAndContactNeedRoomForAllTheirRows)
{
    struct Case
    {
        int m_capacity;
        int m_count;
    };
    for (const Case& c : {Case{256, 4}, Case{4, 4}, Case{3, 3}, Case{2, 0}})
    {
        ToiStream s;
        s.header();
        s.ballSocket();
        s.row(S::SCHEMA_TYPE_SINGLE_CONTACT);
        zvReal out[8] = {};
        zvTest::MessageCapture capture;
        ASSERT_EQ(s.walk(c.m_capacity, out), c.m_count) << c.m_capacity;
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        const zvReal expected[4] = {-1.0f, -0.5f, 0.0f, -0.5f};
        for (int i = 0; i < c.m_count; i++)
            EXPECT_NEAR(out[i], expected[i], 1e-5f) << c.m_capacity << " " << i;
    }
}

TEST(zvpSolverGetToiVelocities, ContactsCountOnlyApproachingRows)
{
    ToiStream s;
    s.m_bodies[1].m_linearVel = zvVector4f(0.0f, -0.5f, 0.0f); // separating along y
    s.header();
    s.row(S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE);
    s.row(S::SCHEMA_TYPE_1D_BILATERAL);
    zvReal out[4];
    // Here s = 0 - (-0.5) = 0.5. The separating contact still takes a slot but holds 0, while the
    // bilateral row keeps its positive value.
    ASSERT_EQ(s.walk(4, out), 2);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[1], 0.5f, 1e-5f);
}

TEST(zvpSolverGetToiVelocities, GotoAndSkippedSchemasAreWalkedOver)
{
    ToiStream s;
    s.header();
    zvpJacobianGotoSchema& jump = s.add<zvpJacobianGotoSchema>(S::SCHEMA_TYPE_GOTO);
    jump.m_type = S::SCHEMA_TYPE_GOTO;
    // Counted from the start of the goto schema: 16 bytes for itself plus 48 for the row.
    jump.m_offset = 16 + 48; // over a row that must not be read
    s.row(S::SCHEMA_TYPE_1D_BILATERAL);
    s.plain(S::SCHEMA_TYPE_1D_ANGULAR);
    s.plain(S::SCHEMA_TYPE_1D_ANGULAR);
    s.plain(S::SCHEMA_TYPE_SET_MASS);
    s.row(S::SCHEMA_TYPE_1D_BILATERAL);
    s.row(S::SCHEMA_TYPE_1D_BILATERAL);
    s.header(); // the next constraint
    s.row(S::SCHEMA_TYPE_1D_BILATERAL);
    zvReal out[8];
    zvTest::MessageCapture capture;
    // The two rows after the set-mass schema count. Reading the jumped row, or going on past the
    // second header, would add one more.
    EXPECT_EQ(s.walk(8, out), 2);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(zvpSolverGetToiVelocities, FrictionEndsTheWalk)
{
    struct Case
    {
        S::SchemaType m_after;
        bool m_reported;
    };
    for (const Case& c : {Case{S::SCHEMA_TYPE_HEADER, false}, Case{S::SCHEMA_TYPE_2D_ROLLING_FRICTION, false},
                          Case{S::SCHEMA_TYPE_1D_BILATERAL, true}})
    {
        ToiStream s;
        s.header();
        s.row(S::SCHEMA_TYPE_SINGLE_CONTACT);
        s.plain(S::SCHEMA_TYPE_2D_FRICTION);
        s.plain(c.m_after);
        zvReal out[4];
        zvTest::MessageCapture capture;
        // The contact before the friction gives the count of 1 whatever follows; the schema after
        // it decides just whether a message appears.
        EXPECT_EQ(s.walk(4, out), 1) << int(c.m_after);
        EXPECT_EQ(capture.contains("this schema should be at the end of the list"), c.m_reported) << int(c.m_after);
    }
}

TEST(zvpSolverGetToiVelocities, CentreOfMassChangeActsOnCopiesOnly)
{
    ToiStream s;
    s.header();
    // Linear velocity of A gains columns x angular velocity: (0, 0, 1) -> column 2 = (0, 3, 0).
    zvpJacobianSetCenterOfMassSchema& com = s.add<zvpJacobianSetCenterOfMassSchema>(S::SCHEMA_TYPE_SET_CENTER_OF_MASS);
    // This also clears the type written by add(), so it is set again below.
    std::memset(static_cast<void*>(&com), 0, sizeof(com));
    com.m_rotationA[2] = zvVector4f(0.0f, 3.0f, 0.0f);
    reinterpret_cast<unsigned char*>(&com)[0] = S::SCHEMA_TYPE_SET_CENTER_OF_MASS;
    s.row(S::SCHEMA_TYPE_1D_BILATERAL);
    zvReal out[2];
    zvTest::MessageCapture capture;
    ASSERT_EQ(s.walk(2, out), 1);
    // The modifier is reported and still applied: for the walk A moves at 0 + 3 along y, so the
    // row gives 3 - 0.5 = 2.5. The accumulator itself must still show 0 afterwards.
    EXPECT_TRUE(capture.contains("SetCenterOfMass modifier is not supported in TOI-quality constraints."));
    EXPECT_NEAR(out[0], 3.0f - 0.5f, 1e-5f);
    EXPECT_EQ(s.m_bodies[0].m_linearVel.getComponent<1>(), 0.0f);
}

TEST(zvpSolverGetToiVelocities, BadStreamsStopWithoutReadingOn)
{
    zvReal out[4];
    {
        ToiStream s; // END first
        EXPECT_EQ(s.walk(4, out), 0);
    }
    {
        // A first schema that is no header: its index bytes would pick arbitrary accumulators.
        ToiStream s;
        s.row(S::SCHEMA_TYPE_1D_BILATERAL);
        s.m_buffer[4] = 0xFF;
        zvTest::MessageCapture capture;
        EXPECT_EQ(s.walk(4, out), 0);
        EXPECT_TRUE(capture.contains("does not start with a SCHEMA_TYPE_HEADER"));
    }
    // The row before the unknown type is kept and the one after it is not read, so the count is 1
    // and not 2.
    for (S::SchemaType unknown : {S::SCHEMA_TYPE_1D_PULLEY, S::SCHEMA_TYPE_NP_STABLE_BALL_SOCKET,
                                  S::SCHEMA_TYPE_STABLE_ANGULAR_3D, S::SchemaType(200)})
    {
        ToiStream s;
        s.header();
        s.row(S::SCHEMA_TYPE_1D_BILATERAL);
        s.m_buffer[s.m_end] = unknown;
        s.m_end += 16;
        s.row(S::SCHEMA_TYPE_1D_BILATERAL);
        zvTest::MessageCapture capture;
        EXPECT_EQ(s.walk(4, out), 1) << int(unknown);
        EXPECT_EQ(capture.count("Internal Error, unknown JacobianSchema in getVelocity"), 1) << int(unknown);
    }
}
