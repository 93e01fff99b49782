/*
 * Runs the stiff spring, deformable, rack-and-pinion and cog wheel schema builders against a
 * Fixture and checks what lands in its output buffer. Results are read back as schema structs or
 * as raw floats at byte offsets, where offset 12 of a 1D row is its right-hand side. The gear
 * builders also keep an angle offset, a previous angle and a revolution count in the fixture's
 * runtime memory, so what a second build gives depends on the first. Builds append to the buffer
 * unless it is rewound, which is why some reads start at 64.
 */
#include <Physics/ConstraintSolver/Constraint/Atom/zvpCompositeAtomBuilders.h>

#include <Physics/Constraint/Atom/zvpConstraintAtom.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>

#include <Physics/ConstraintSolver/zvpSolverTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using zvpTest::Body;
using zvpTest::Fixture;

namespace
{
    template <class T> T runtimeAt(const Fixture& f, int offset)
    {
        // Copying the bytes avoids reading a T through a pointer into raw storage, so no alignment
        // or aliasing rule is broken whatever the offset.
        T v;
        std::memcpy(&v, f.m_runtime + offset, sizeof(T));
        return v;
    }
    template <class T> void setRuntime(Fixture& f, int offset, T v)
    {
        std::memcpy(f.m_runtime + offset, &v, sizeof(T));
    }

    /// A frame whose first column is the given unit axis and whose other two turn by angle about it.
    zvTransformf wheelFrame(const zvVector4f& axis, zvReal angle, const zvVector4f& pivot)
    {
        zvVector4f u, v;
        // The perpendicular is computed from the axis alone, so two frames with the same axis and
        // different angles differ by exactly that turn. The gear tests rely on this when they
        // compare two builds. With v = axis x u the columns are right-handed, as a rotation needs.
        zvVector4Util::computeUnitPerpendicular(axis, u);
        v.setCross(axis, u);
        zvRotationf turn;
        turn.setAxisAngle(axis, angle);
        zvRotationf r;
        zvVector4f c1, c2;
        c1.setRotatedDir(turn, u);
        c2.setRotatedDir(turn, v);
        r.setColumns(axis, c1, c2);
        return zvTransformf(r, pivot);
    }

    zvTransformf plainFrame(const zvVector4f& pivot)
    {
        zvTransformf t;
        t.setIdentity();
        t.setTranslation(pivot);
        return t;
    }
} // namespace

TEST(zvpStiffSpringSchema, LeversAndLengths)
{
    Fixture f;
    zvpStiffSpringConstraintAtom atom;
    atom.m_length = 1.5f;
    atom.m_maxLength = 2.0f;
    zvpBuildStiffSpringSchema(atom, f.m_in, zvVector4f(1e-8f, 0, 0), zvVector4f(0, 0, -3), f.m_out);
    ASSERT_EQ(f.written(), 48);
    const auto& s = f.at<zvpStableStiffSpringSchema>(0);
    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_STABLE_STIFF_SPRING);
    EXPECT_EQ(s.m_length, 1.5f);
    EXPECT_EQ(s.m_maxLength, 2.0f);
    EXPECT_FLOAT_EQ(s.m_tauTimesInvDeltaTime, 36.0f);
    // A lever holds its unit direction in xyz and its length in w. Even an arm of 1e-8 must
    // normalise to exactly (1, 0, 0) instead of being taken for zero, while (0, 0, -3) becomes
    // direction (0, 0, -1) with length 3.
    EXPECT_TRUE(s.m_leverA.allExactlyEqual<3>(zvVector4f(1, 0, 0)));
    EXPECT_NEAR(s.m_leverA.getComponent<3>(), 1e-8f, 1e-13f);
    EXPECT_TRUE(s.m_leverB.allEqual<4>(zvVector4f(0, 0, -1, 3), zvSimdReal(1e-6f)));
}

TEST(zvpDeformableSchemas, LinearOffsetSplitByInverseMass)
{
    struct Case
    {
        const char* name;
        bool keyframedA, keyframedB;
        zvReal shareA; // of the offset at 96; the rest at 112
    };
    // The cases cover one zero inverse mass, two, and none. With both bodies keyframed a plain
    // ratio of inverse masses would be 0 / 0, so an even split is expected there.
    for (const Case c : {Case{"B keyframed", false, true, 0.0f}, Case{"both keyframed: even", true, true, 0.5f},
                         Case{"equal masses", false, false, 0.5f}})
    {
        Body a, b;
        if (c.keyframedA)
            a.m_kind = zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY;
        if (c.keyframedB)
            b.m_kind = zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY;
        // Body B's centre is at y = 2 and both pivots are at y = 1, so B's lever points down with
        // length 1, the (0, -1, 0, 1) checked below.
        b.m_centerOfMass.set(0, 2, 0);
        Fixture f(a, b);
        zvpDeformableLinConstraintAtom atom;
        // Clears the fields this test never sets, so the builder doesn't read indeterminate
        // values.
        std::memset(static_cast<void*>(&atom), 0, sizeof(atom));
        atom.m_offset.set(0, 0, 2, 7);
        atom.m_yieldStrengthDiag.set(60, 120, 180, 5);
        zvpBuildDeformableLinSchema(atom, f.m_in, zvVector4f(0, 1, 0), zvVector4f(0, 1, 0), f.m_out);
        ASSERT_EQ(f.written(), 128) << c.name;
        const auto& s = f.at<zvpDeformableLinSchema>(0);
        EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_DEFORMABLE_LINEAR);
        // Strengths are scaled by 1/60 on the way into the schema: the y entry of 120 comes out as
        // 2.
        EXPECT_NEAR(s.m_yieldStrengthDiag.getComponent<1>(), 2.0f, 1e-5f);
        EXPECT_FLOAT_EQ(s.m_ultimateStrengthDiag.getComponent<3>(), 0.6f);
        EXPECT_FLOAT_EQ(s.m_ultimateStrengthOffDiag.getComponent<3>(), 36.0f);
        EXPECT_TRUE(s.m_leverB.allEqual<4>(zvVector4f(0, -1, 0, 1), zvSimdReal(1e-6f)));
        // The two parts add up to the atom's z offset of 2: a share of 0.5 gives 1 and 1, a share
        // of 0 gives 0 and 2.
        EXPECT_NEAR(s.m_offsetA.getComponent<2>(), 2.0f * c.shareA, 1e-5f) << c.name;
        EXPECT_NEAR(s.m_offsetB.getComponent<2>(), 2.0f * (1.0f - c.shareA), 1e-5f) << c.name;
        EXPECT_NEAR(s.m_offsetA.getComponent<3>(), 2.0f, 1e-6f);
        // The w of B's offset carries the atom's own offset w unchanged, whatever the split.
        EXPECT_EQ(s.m_offsetB.getComponent<3>(), 7.0f);
        // Catches a NaN or infinity in any of the four components, which the case without inverse
        // mass could produce.
        EXPECT_TRUE(s.m_offsetA.isOk<4>() && s.m_offsetB.isOk<4>());
    }
}

TEST(zvpDeformableSchemas, AngularRestRotation)
{
    zvpDeformableAngConstraintAtom atom;
    std::memset(static_cast<void*>(&atom), 0, sizeof(atom));
    atom.m_yieldStrengthDiag.set(1, 1, 1, 0.25f);
    zvMatrix3f rot;
    rot.setIdentity();
    struct Case
    {
        zvQuaternionf offset;
        bool keyframedB;
    };
    zvQuaternionf quarter;
    // The rest rotation is 0.5 rad about z, so its quaternion holds the sine and cosine of 0.25.
    quarter.setAxisAngle(zvVector4f(0, 0, 1), 0.5f);
    zvQuaternionf identity;
    identity.setIdentity();
    for (const Case& c : {Case{identity, false}, Case{quarter, true}})
    {
        Body b;
        if (c.keyframedB)
            b.m_kind = zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY;
        Fixture f(Body(), b);
        atom.setOffset(c.offset);
        zvpBuildDeformableAngSchema(rot, rot, atom, f.m_in, f.m_out);
        ASSERT_EQ(f.written(), 128);
        const auto& s = f.at<zvpDeformableAngSchema>(0);
        EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_DEFORMABLE_ANGULAR);
        EXPECT_FLOAT_EQ(s.m_yieldStrengthOffDiag.getComponent<3>(), 36.0f);
        EXPECT_EQ(s.m_ultimateStrengthOffDiag.getComponent<3>(), 0.25f);
        const zvReal sinHalf = c.keyframedB ? std::sin(0.25f) : 0.0f;
        // 1 - 2 sin^2(half) is the cosine of the full rest angle: 1 for the identity and about
        // 0.878 for 0.5 rad.
        EXPECT_NEAR(s.m_ultimateStrengthDiag.getComponent<3>(), 1.0f - 2.0f * sinHalf * sinHalf, 1e-6f);
        // B keyframed (m_B = 0): body A keeps none of the rest rotation, body B all of it, inverted.
        EXPECT_TRUE(s.m_offsetA.allEqual<4>(zvVector4f(0, 0, 0, 1), zvSimdReal(1e-6f)));
        // The inverse of a unit quaternion negates its vector part, hence the minus on z: about
        // (0, 0, -0.247, 0.969).
        const zvVector4f expectedB =
            c.keyframedB ? zvVector4f(0, 0, -sinHalf, std::cos(0.25f)) : zvVector4f(0, 0, 0, 1);
        EXPECT_TRUE(s.m_offsetB.allEqual<4>(expectedB, zvSimdReal(1e-6f)));
    }
}

namespace
{
    constexpr zvReal s_radius = 0.5f;

    zvpRackAndPinionConstraintAtom rackAtom(bool screw, zvReal radius = s_radius)
    {
        zvpRackAndPinionConstraintAtom atom;
        atom.m_pinionRadiusOrScrewPitch = radius;
        atom.m_isScrew = screw;
        // Three 4-byte values sit side by side in the runtime at 8, 12 and 16. The tests below
        // read and write these same offsets directly, so they must change together.
        atom.m_memOffsetToInitialAngleOffset = 8;
        atom.m_memOffsetToPrevAngle = 12;
        atom.m_memOffsetToRevolutionCounter = 16;
        return atom;
    }

    /// Pinion turning about z at the origin, rack shifting along x.
    void buildRack(Fixture& f, zvReal pinionAngle, const zvpRackAndPinionConstraintAtom& atom)
    {
        // Only the pinion's angle varies between calls. The rack frame is unrotated and stays 0.3
        // along x, so a change in the right-hand side comes from the pinion or from the runtime.
        const zvTransformf pinion = wheelFrame(zvVector4f(0, 0, 1), pinionAngle, zvVector4f(0, 0, 0));
        const zvTransformf rack = plainFrame(zvVector4f(0.3f, -s_radius, 0));
        zvpBuildRackAndPinionSchema(pinion, rack, atom, f.m_in, f.m_out);
    }
} // namespace

TEST(zvpRackAndPinionSchema, FirstStepIsAtRestAndTurningShiftsTheTarget)
{
    Fixture f;
    const zvpRackAndPinionConstraintAtom atom = rackAtom(false);
    buildRack(f, 0.4f, atom);
    ASSERT_EQ(f.written(), 64);
    EXPECT_EQ(f.typeAt(0), zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL_USER_TAU);
    // The first build picks the stored angle offset so that the current pose counts as the rest
    // pose, which leaves no error to correct.
    EXPECT_NEAR(f.floatAt(12), 0.0f, 1e-4f);
    EXPECT_EQ(f.floatAt(48), 0.6f);
    EXPECT_EQ(f.floatAt(52), 1.0f);
    EXPECT_NE(runtimeAt<zvReal>(f, 8), 0.0f);

    // There is no rewind, so this second schema starts at byte 64. The pinion has turned by 0.1
    // since the first build, which gives 0.1 * 0.5 * 36 = 1.8 in magnitude.
    buildRack(f, 0.5f, atom);
    const zvReal turned = f.floatAt(64 + 12);
    EXPECT_NEAR(std::fabs(turned), 0.1f * s_radius * 36.0f, 1e-3f);
}

TEST(zvpRackAndPinionSchema, AJumpFrom3ToMinus3IsOneRevolution)
{
    Fixture f;
    const zvpRackAndPinionConstraintAtom atom = rackAtom(false);
    buildRack(f, 0.0f, atom); // initialise
    const zvReal offset = runtimeAt<zvReal>(f, 8);
    // Replaces only the previous angle, so the next build sees a jump from 3 to -3 while the
    // stored offset remains that of the first build.
    setRuntime<zvReal>(f, 12, 3.0f);
    f.rewind();
    // The frames measure the pinion's turn itself.
    buildRack(f, -3.0f, atom);
    EXPECT_NEAR(runtimeAt<zvReal>(f, 12), -3.0f, 1e-4f);
    // A change of -6 exceeds half a turn, so it is read as a step of about +0.283 across the wrap
    // and the counter goes up by one.
    EXPECT_EQ(runtimeAt<zvInt32>(f, 16), 1);
    EXPECT_EQ(runtimeAt<zvReal>(f, 8), offset);
    // phi keeps growing: (-3 - offset + 2 pi) r, the rack at rest gives rhs (d - phi) rhsFactor.
    const zvReal phi = (-3.0f - offset + 6.28318531f) * s_radius;
    // The first build's zero error implies an offset of -0.6, so phi is about 1.94 and the
    // right-hand side about -59.1. Without the counted revolution phi would be -1.2 and the result
    // 54.
    EXPECT_NEAR(f.floatAt(12), (0.3f - phi) * 36.0f, 2e-3f);
}

TEST(zvpGearSchemas, DegenerateSetUpsWarnAndWriteNothing)
{
    struct Case
    {
        const char* name;
        const char* message;
    };
    // Row order matters: the switch below picks the set-up by index, and its default branch serves
    // the last two rows. A new row needs its own set-up and a higher loop bound.
    const Case cases[] = {
        {"screw 85 degrees off", "rackShiftAxis and pinionRotationAxis should be parallel for screw constraint."},
        {"rack parallel to pinion axis", "rackShiftAxis and pinionRotationAxis cannot be parallel"},
        {"zero pinion radius", "Pinion radius, screw pitch cannot be zero."},
        {"cog pivots 1e-8 apart", "cog wheel pivots are too close to each other."},
        {"cog pivot on the other axis", "One wheel's pivot is oriented on the other wheel's axis."}};
    for (int i = 0; i < 5; i++)
    {
        Fixture f;
        // A known zero pattern lets the final loop detect a single changed byte, so a rejected
        // build can't leave a half-initialised angle state behind.
        std::memset(f.m_runtime, 0, sizeof(f.m_runtime));
        zvTest::MessageCapture capture;
        const zvReal deg85 = 85.0f * 3.14159265f / 180.0f;
        const zvVector4f x(1, 0, 0);
        switch (i)
        {
        case 0:
            zvpBuildRackAndPinionSchema(wheelFrame(x, 0, zvVector4f(0, 0, 0)),
                                        wheelFrame(zvVector4f(std::cos(deg85), std::sin(deg85), 0), 0, x),
                                        rackAtom(true), f.m_in, f.m_out);
            break;
        case 1:
            zvpBuildRackAndPinionSchema(wheelFrame(x, 0, zvVector4f(0, 0, 0)), wheelFrame(x, 0, x), rackAtom(false),
                                        f.m_in, f.m_out);
            break;
        case 2:
            buildRack(f, 0.2f, rackAtom(false, 0.0f));
            break;
        default:
        {
            zvpCogWheelConstraintAtom cog;
            cog.m_cogWheelRadiusA = 1.0f;
            cog.m_cogWheelRadiusB = 1.0f;
            cog.m_memOffsetToInitialAngleOffset = 8;
            cog.m_memOffsetToPrevAngle = 16;
            cog.m_memOffsetToRevolutionCounter = 24;
            const zvVector4f z(0, 0, 1);
            // Row 3 puts the pivots almost on top of each other. Row 4 moves wheel B two units
            // along z, which is wheel A's own axis, so no sideways direction between the wheels
            // exists.
            const zvVector4f pB = i == 3 ? zvVector4f(1e-8f, 0, 0) : zvVector4f(0, 0, 2);
            zvpBuildCogWheelSchema(wheelFrame(z, 0, zvVector4f(0, 0, 0)), wheelFrame(z, 0, pB), cog, f.m_in, f.m_out);
        }
        }
        EXPECT_EQ(f.written(), 0) << cases[i].name;
        EXPECT_TRUE(capture.contains(cases[i].message)) << cases[i].name << capture.text();
        for (unsigned char byte : f.m_runtime)
            ASSERT_EQ(byte, 0) << cases[i].name; // the runtime is kept
    }
}

TEST(zvpCogWheelSchema, SideBySideWheels)
{
    // Flipping wheel B's axis must not change the row. Each pass has a new Fixture, so the angle
    // state of one sign can't leak into the other.
    for (zvReal axisBSign : {1.0f, -1.0f})
    {
        Fixture f;
        zvpCogWheelConstraintAtom cog;
        cog.m_cogWheelRadiusA = 1.0f;
        cog.m_cogWheelRadiusB = 2.0f;
        cog.m_memOffsetToInitialAngleOffset = 8;
        cog.m_memOffsetToPrevAngle = 16;
        cog.m_memOffsetToRevolutionCounter = 24;
        const zvVector4f z(0, 0, 1), zB(0, 0, axisBSign);
        // Radii 1 and 2 with pivots 3 apart make the rims touch at (1, 0, 0).
        const zvTransformf wheelB = wheelFrame(zB, 0, zvVector4f(3, 0, 0));
        zvpBuildCogWheelSchema(wheelFrame(z, 0, zvVector4f(0, 0, 0)), wheelB, cog, f.m_in, f.m_out);
        ASSERT_EQ(f.written(), 64);
        EXPECT_NEAR(f.floatAt(12), 0.0f, 1e-5f);
        // Contact tangent of wheel A (z x x = y) is the row direction either way.
        EXPECT_NEAR(f.floatAt(4), 1.0f, 1e-6f);
        // Contact points: (1, 0, 0) on A and (1, 0, 0) on B; the lever arms cross y.
        EXPECT_NEAR(f.at<zvp1Lin2AngJacobian>(0).m_angular[0].getComponent<2>(), 1.0f, 1e-6f);
        // Turning wheel A by 0.1 moves its rim by 0.1.
        zvpBuildCogWheelSchema(wheelFrame(z, 0.1f, zvVector4f(0, 0, 0)), wheelB, cog, f.m_in, f.m_out);
        EXPECT_NEAR(std::fabs(f.floatAt(64 + 12)), 0.1f * 36.0f, 1e-3f);
    }
}
