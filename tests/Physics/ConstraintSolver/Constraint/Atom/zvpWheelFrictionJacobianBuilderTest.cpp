/*
 * Checks the wheel friction builder in three situations: unusable input, two independent friction
 * directions, and two directions coupled through the bodies' rotation. Unusable input still yields
 * a 16-byte empty shift schema, and valid input a 112-byte friction schema with two 48-byte rows
 * followed by the coupling entry, the impulse limit and the atom pointer. The expected numbers are
 * recomputed from the bodies themselves, and the friction schema is read back mostly by byte
 * offset.
 */
#include <Physics/ConstraintSolver/Constraint/Atom/zvpWheelFrictionJacobianBuilder.h>
#include <Physics/Constraint/Atom/zvpWheelFrictionConstraintAtom.h>

#include <Physics/ConstraintSolver/zvpSolverTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdint>

using zvpTest::Body;
using zvpTest::Fixture;

namespace
{
    zvpWheelFrictionConstraintAtom makeAtom(zvUint8 forwardAxis, zvUint8 sideAxis, zvReal maxForce = 300.0f)
    {
        zvpWheelFrictionConstraintAtom atom;
        atom.m_isEnabled = 1;
        // The axis numbers select columns of the rotation handed to the builder, so 0 to 2 are
        // valid and the two must differ.
        atom.m_forwardAxis = forwardAxis;
        atom.m_sideAxis = sideAxis;
        atom.m_maxFrictionForce = maxForce;
        return atom;
    }

    zvTransformf contactAt(const zvRotationf& axes, const zvVector4f& p)
    {
        zvTransformf t;
        t.set(axes, p);
        return t;
    }

    Body fixedDummy()
    {
        Body b;
        // A keyframed body adds no inverse mass, which leaves the wheel alone to determine the
        // effective mass.
        b.m_kind = zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY;
        return b;
    }
} // namespace

TEST(zvpWheelFrictionSchema, OffOrUnusableAxesWriteAnEmptyShift)
{
    struct Case
    {
        zvUint8 enabled, forward, side;
        zvReal maxForce;
        bool reported;
    } cases[] = {
        {0, 0, 2, 300.0f, false}, // disabled
        {1, 0, 2, 0.0f, false},   // no friction force
        {1, 1, 1, 300.0f, true},  // one column twice: singular pair
        {1, 3, 0, 300.0f, true},  // past the frame
        {1, 0, 200, 300.0f, true},
    };
    for (const Case& c : cases)
    {
        // Names the failing row by its axes: forward 3 with side 0 shows as 3000.
        SCOPED_TRACE(int(c.forward) * 1000 + c.side);
        Fixture f;
        zvpWheelFrictionConstraintAtom atom = makeAtom(c.forward, c.side, c.maxForce);
        atom.m_isEnabled = c.enabled;
        zvTest::MessageCapture messages;
        zvpBuildWheelFrictionSchema(Body::identityRotation(), atom, f.m_in,
                                    contactAt(Body::identityRotation(), zvVector4f(0, 0, 0)), f.m_out);
        EXPECT_EQ(f.written(), 16);
        EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_SHIFT_SOLVER_RESULTS_POINTER);
        // A zero here makes the shift empty. The 16 bytes are still written, so the schema stream
        // stays well formed.
        EXPECT_EQ(f.m_buffer[4], 0);
        // Only bad axes raise the message; a disabled atom or a zero force is a normal state and
        // stays silent.
        EXPECT_EQ(messages.hasId(0x5E1A0C02), c.reported);
    }
}

TEST(zvpWheelFrictionSchema, PerpendicularAxesThroughTheCentreOfMassDecouple)
{
    std::mt19937 rng(7);
    Body wheel;
    wheel.m_centerOfMass.set(1, 2, 3);
    wheel.m_invMass = 0.25f;
    wheel.m_rotation = zvpTest::randomRotation(rng);
    Fixture f(wheel, fixedDummy());
    const zvpWheelFrictionConstraintAtom atom = makeAtom(0, 2);
    zvpBuildWheelFrictionSchema(Body::identityRotation(), atom, f.m_in,
                                contactAt(Body::identityRotation(), wheel.m_centerOfMass), f.m_out);
    ASSERT_EQ(f.written(), 112);
    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_WHEEL_FRICTION);
    EXPECT_EQ(f.floatAt(12), 0.0f);
    EXPECT_EQ(f.floatAt(60), 0.0f);
    EXPECT_EQ(f.floatAt(96), 0.0f); // k = 0
    // Only the inverse mass of 0.25 is left on each diagonal, so the entries are 0.9 / 0.25 = 3.6.
    // With k = 0 the uncoupled values at 28 and 76 equal the coupled ones at 44 and 92.
    EXPECT_NEAR(f.floatAt(28), 0.9f / 0.25f, 1e-3f);
    EXPECT_NEAR(f.floatAt(44), 0.9f / 0.25f, 1e-3f);
    EXPECT_NEAR(f.floatAt(76), 0.9f / 0.25f, 1e-3f);
    EXPECT_NEAR(f.floatAt(92), 0.9f / 0.25f, 1e-3f);
    EXPECT_FLOAT_EQ(f.floatAt(100), f.m_in.m_microStepDeltaTime * 300.0f);
    const auto& schema = f.at<zvpJacobianWheelFrictionSchema>(0);
    // The schema keeps the address of the caller's atom and not a copy, so the atom must outlive
    // the schema.
    EXPECT_EQ(schema.m_frictionAtom, &atom);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&schema.m_frictionAtom) - reinterpret_cast<std::uintptr_t>(f.m_buffer),
              104u);
}

// The stored entries are the inverse of [[diag_f, k], [k, diag_s]] times the virtual-mass factor, with the
// diagonals and the coupling k measured in double from the bodies.
TEST(zvpWheelFrictionSchema, StoresTheInverseOfTheCoupledMatrix)
{
    std::mt19937 rng(36);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int trial = 0; trial < 20; trial++)
    {
        Body a, b;
        a.m_rotation = zvpTest::randomRotation(rng);
        b.m_rotation = zvpTest::randomRotation(rng);
        a.m_centerOfMass.set(u(rng), u(rng) + 1.0f, u(rng));
        b.m_centerOfMass.set(u(rng), u(rng) - 2.0f, u(rng));
        // The random part stays smaller than the constant, so each inverse inertia is positive and
        // the matrix can be inverted.
        a.m_invInertia.set(0.5f + u(rng) * 0.3f, 1.0f, 0.8f);
        b.m_invInertia.set(0.2f, 0.3f + u(rng) * 0.1f, 0.1f);
        a.m_invMass = 0.5f;
        b.m_invMass = 0.1f;
        const zvRotationf axes = zvpTest::randomRotation(rng);
        const zvVector4f p(u(rng), u(rng), u(rng));
        Fixture f(a, b);
        const zvpWheelFrictionConstraintAtom atom = makeAtom(2, 0);
        zvpBuildWheelFrictionSchema(axes, atom, f.m_in, contactAt(Body::identityRotation(), p), f.m_out);
        ASSERT_EQ(f.written(), 112);

        // Columns 2 and 0 match the forward and side axes given to makeAtom above.
        const zvVector4f& fw = axes.getColumn<2>();
        const zvVector4f& sd = axes.getColumn<0>();
        zvVector4f sum;
        sum.setAdd(fw, sd);
        const double df = zvpTest::linearDiag(a, b, fw, p, p);
        const double ds = zvpTest::linearDiag(a, b, sd, p, p);
        // linearDiag adds the masses once, as for a unit direction; |f + s|^2 = 2 for the perpendicular axes.
        const double masses = 0.5 + 0.1;
        // Expanding the quadratic form for f + s gives df + ds + 2k. linearDiag counts the masses
        // once where the form needs them twice, so 0.6 is added before solving for k.
        const double k = 0.5 * (zvpTest::linearDiag(a, b, sum, p, p) + masses - df - ds);
        const double inv00 = f.floatAt(44), inv11 = f.floatAt(92), inv01 = f.floatAt(96);
        // Multiplying the matrix by the stored entries must give 0.9 on the diagonal and 0 off it.
        EXPECT_NEAR(df * inv00 + k * inv01, 0.9, 1e-3);
        EXPECT_NEAR(k * inv01 + ds * inv11, 0.9, 1e-3);
        EXPECT_NEAR(df * inv01 + k * inv11, 0.0, 1e-3);
        // Offsets 28 and 76 hold each direction's effective mass as if the other were absent, so k
        // doesn't appear.
        EXPECT_NEAR(f.floatAt(28), 0.9 / df, 1e-3 / df);
        EXPECT_NEAR(f.floatAt(76), 0.9 / ds, 1e-3 / ds);
    }
}
