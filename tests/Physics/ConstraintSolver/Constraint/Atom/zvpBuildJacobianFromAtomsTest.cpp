/*
 * Walks packed lists of constraint atoms through zvpBuildJacobianFromAtoms and checks the schemas
 * written and how far the solver-result cursor moved. AtomList packs the input, walk() runs the
 * builder on a Fixture and steps through the output buffer by schema size, and Walked holds what
 * was found. The two streams must stay in step: an atom that yields no row still has to account
 * for its results, mostly through a shift schema. Where exact bytes matter, a test builds a
 * reference with a lower-level builder, or with a second walk, and compares memory. The angular
 * measurement tests call the zvpMeasure functions directly and feed them state through the
 * fixture's runtime bytes.
 */
#include <Physics/ConstraintSolver/Constraint/Atom/zvpBuildJacobianFromAtoms.h>

#include <Physics/Constraint/Atom/zvpBridgeAtoms.h>
#include <Physics/Constraint/Atom/zvpConstraintAtom.h>
#include <Physics/Constraint/Atom/zvpModifierConstraintAtoms.h>
#include <Physics/Constraint/Atom/zvpMotorConstraintAtoms.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpAtomJacobianBuilders.h>
#include <Physics/ConstraintSolver/Jacobian/zvpElementaryRowBuilders.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchema.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Physics/ConstraintSolver/Jacobian/zvpLimitFrictionBuilders.h>
#include <Rigidsim/Internal/Solver/Contact/zvpSimpleContactConstraintInfo.h>

#include <Physics/ConstraintSolver/zvpSolverTestUtil.h>
#include <Rigidsim/Internal/Solver/Contact/zvpContactTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using zvpTest::Body;
using zvpTest::Fixture;

namespace
{
    /// An atom list packed as constraint data packs it.
    struct AtomList
    {
        // Zero-filled on purpose: bytes behind the last atom read as type 0, which the walk takes
        // as padding. The 16-byte alignment matches the boundaries that the walk steps to. A list
        // has to fit in these 512 bytes.
        alignas(16) unsigned char m_bytes[512] = {};
        int m_size = 0;

        // Appends a bytewise copy and returns a reference to that copy. Later changes to the
        // caller's atom do not reach the list, so a test that wants to alter a packed atom does it
        // through the returned reference.
        template <class T> T& add(const T& atom)
        {
            std::memcpy(static_cast<void*>(m_bytes + m_size), &atom, sizeof(T));
            T& placed = *reinterpret_cast<T*>(m_bytes + m_size);
            m_size += int(sizeof(T));
            return placed;
        }
        // Moves the size alone, since the bytes behind the last atom are still zero from the
        // initialiser.
        void zeros(int n) { m_size += n; }
        // Points into this object, so a list used as a modifier's child has to outlive the walk of
        // the outer list and must not be moved.
        const zvpConstraintAtom* atoms() const { return reinterpret_cast<const zvpConstraintAtom*>(m_bytes); }
    };

    // What one walk produced: the schema types in buffer order, one count per shift schema, and
    // the distance in bytes that the runtime cursor travelled.
    struct Walked
    {
        std::vector<int> m_types;
        std::vector<int> m_shiftCounts;
        long m_resultBytes;
    };

    // Builds the list from a rewound fixture, then decodes the output by hopping from schema to
    // schema. A test may therefore call it repeatedly on one fixture, but has to copy bytes it
    // wants to keep before the next call.
    Walked walk(Fixture& f, const AtomList& list)
    {
        f.rewind();
        zvpBuildJacobianFromAtoms(list.atoms(), list.m_size, f.m_in, f.m_out);
        Walked w;
        // The stride comes from the schema itself, so a size that disagrees with what a builder
        // wrote would make the next type wrong and show up in the type list.
        for (int at = 0; at < f.written();)
        {
            auto* s = reinterpret_cast<const zvpJacobianSchema*>(f.m_buffer + at);
            w.m_types.push_back(f.typeAt(at));
            // A shift schema holds the number of results it skips in the byte at offset 4.
            if (f.typeAt(at) == zvpJacobianSchema::SCHEMA_TYPE_SHIFT_SOLVER_RESULTS_POINTER)
                w.m_shiftCounts.push_back(f.m_buffer[at + 4]);
            EXPECT_EQ(at % 16, 0);
            at += zvpJacobianSchema::getSize(s);
        }
        // The builder advances this pointer past the results it assigns, so the difference is
        // bytes consumed, at 8 bytes per ordinary result.
        w.m_resultBytes = static_cast<unsigned char*>(f.m_out.m_constraintRuntime) - f.m_runtime;
        // The two runtime cursors have to move together; a builder that advanced just one of them
        // would fail here.
        EXPECT_EQ(f.m_out.m_constraintRuntimeInMainMemory, f.m_out.m_constraintRuntime);
        return w;
    }

    zvRotationf rotationAbout(const zvVector4f& axis, zvReal angle)
    {
        zvRotationf r;
        r.setAxisAngle(axis, angle);
        return r;
    }

    constexpr int HEADER = zvpJacobianSchema::SCHEMA_TYPE_HEADER;
    constexpr int SHIFT = zvpJacobianSchema::SCHEMA_TYPE_SHIFT_SOLVER_RESULTS_POINTER;
    constexpr int ANGULAR = zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR;
    // Offset of the first schema behind the leading header, used below to look past it.
    constexpr int HEADER_BYTES = int(sizeof(zvpJacobianHeaderSchema));
} // namespace

// The header is written even with no atoms to follow. It points at the start of the runtime with a
// stride of 8, which is why n ordinary results appear as 8 x n bytes in the other tests.
TEST(zvpBuildJacobianFromAtoms, EmptyListWritesTheHeaderAlone)
{
    Fixture f;
    AtomList list;
    const Walked w = walk(f, list);
    EXPECT_EQ(w.m_types, std::vector<int>{HEADER});
    EXPECT_EQ(w.m_resultBytes, 0);
    const auto& h = f.at<zvpJacobianHeaderSchema>(0);
    EXPECT_EQ(h.m_bodyAIndex, 1);
    EXPECT_EQ(h.m_bodyBIndex, 2);
    EXPECT_EQ(static_cast<void*>(h.m_solverResultInMainMemory), static_cast<void*>(f.m_runtime));
    EXPECT_EQ(h.m_solverResultStriding, 8);
}

// The spring is 12 bytes: the zero word behind it pads to the next boundary and ends the list.
TEST(zvpBuildJacobianFromAtoms, StiffSpringBlockEndsOnItsPadding)
{
    Fixture f;
    AtomList list;
    list.add(zvpSetLocalTranslationsConstraintAtom());
    list.add(zvpSetupStabilizationAtom());
    zvpStiffSpringConstraintAtom spring;
    spring.m_length = 2.0f;
    spring.m_maxLength = 3.0f;
    list.add(spring);
    // The 12 bytes of the spring and these 4 fill the last 16 of the 80, so the two atoms before
    // it take 64. Reading the zero word at offset 76 steps the walk to 80, the end.
    list.zeros(4);
    ASSERT_EQ(list.m_size, 80);
    zvTest::MessageCapture messages;
    const Walked w = walk(f, list);
    EXPECT_EQ(w.m_types, (std::vector<int>{HEADER, zvpJacobianSchema::SCHEMA_TYPE_STABLE_STIFF_SPRING}));
    EXPECT_EQ(w.m_resultBytes, 8);
    EXPECT_EQ(f.at<zvpStableStiffSpringSchema>(HEADER_BYTES).m_length, 2.0f);
    // Padding must not be mistaken for an unknown atom type, which would be reported.
    EXPECT_TRUE(messages.lines().empty()) << messages.text();
}

TEST(zvpBuildJacobianFromAtoms, HingeListWritesTwoAngularRowsAndTheBallSocket)
{
    Fixture f;
    AtomList list;
    zvpSetLocalTransformsConstraintAtom transforms;
    transforms.m_transformA.setIdentity();
    transforms.m_transformB.setIdentity();
    list.add(transforms);
    list.add(zvpSetupStabilizationAtom());
    zvp2dAngConstraintAtom ang;
    // Leaving axis 0 free constrains the other two, hence two angular rows.
    ang.m_freeRotationAxis = 0;
    list.add(ang);
    list.add(zvpBallSocketConstraintAtom());
    ASSERT_EQ(list.m_size, 192);
    const Walked w = walk(f, list);
    // Stops the test before the iterator arithmetic below could run past a shorter list.
    ASSERT_GE(w.m_types.size(), 4u);
    EXPECT_EQ(std::vector<int>(w.m_types.begin(), w.m_types.begin() + 3), (std::vector<int>{HEADER, ANGULAR, ANGULAR}));
    // The old ball-socket method: three rows.
    EXPECT_EQ(w.m_types.size(), 6u);
    // Two angular rows and three ball-socket rows give 5 results, 5 x 8 = 40.
    EXPECT_EQ(w.m_resultBytes, 40);
}

// Unlike the empty list, this one does not even get a header: neither the schema cursor nor the
// runtime cursor moves.
TEST(zvpBuildJacobianFromAtoms, LoneIgnoreModifierMovesNoCursor)
{
    Fixture f;
    AtomList list;
    list.add(zvpIgnoreModifierConstraintAtom());
    const Walked w = walk(f, list);
    EXPECT_EQ(f.written(), 0);
    EXPECT_EQ(w.m_resultBytes, 0);
}

// Without an enabled stabilisation atom the ball socket sees zero levers and unbounded impulses.
TEST(zvpBuildJacobianFromAtoms, DisabledStabilizationLeavesTheDefaults)
{
    Body a, b;
    a.m_centerOfMass = zvVector4f(1.0f, 0.0f, 0.0f);
    b.m_invInertia = zvVector4f(2.0f, 3.0f, 4.0f);
    Fixture f(a, b);
    AtomList list;
    zvpSetupStabilizationAtom stab;
    // The limits are filled in while the atom stays disabled, so a walk that read them without
    // looking at the flag would produce different bytes.
    stab.m_maxAngle = 0.1f;
    stab.m_maxLinImpulse = 5.0f;
    list.add(stab);
    zvpBallSocketConstraintAtom ball;
    ball.m_solvingMethod = zvpConstraintAtom::METHOD_STABILIZED;
    ball.m_enableLinearImpulseLimit = true;
    list.add(ball);
    walk(f, list);
    // Skips the header, because the direct build below writes the ball-socket schema alone, at
    // offset 0. The copy is needed since that build reuses the same buffer.
    std::vector<unsigned char> walked(f.m_buffer + HEADER_BYTES, f.m_buffer + f.written());

    f.rewind();
    const zvVector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    zvpBuildBallSocketJacobian(ball, f.m_in, f.m_transforms[0], f.m_transforms[1], zero, zero, zvSimdReal(ZV_REAL_MAX),
                               zvSimdReal(ZV_REAL_MAX), f.m_out);
    EXPECT_EQ(walked, std::vector<unsigned char>(f.m_buffer, f.m_buffer + f.written()));
    EXPECT_EQ(f.at<zvpStableBallSocketSchema>(0).m_maxLinearImpulse, 3.40282e38f);

    // Enabled, the same atom bounds the linear impulse by the smaller of its limit and the angle budget.
    list = AtomList();
    stab.m_enabled = true;
    list.add(stab);
    list.add(ball);
    walk(f, list);
    EXPECT_EQ(f.at<zvpStableBallSocketSchema>(HEADER_BYTES).m_maxLinearImpulse, 5.0f);
}

namespace
{
    // Plays the callback of a bridge atom. It writes its own header with a null result pointer and
    // a shift of 4, and leaves the runtime cursor alone, so the test can tell its output from that
    // of the walk.
    void bridgedBuilder(zvpConstraintData*, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
    {
        zvpWriteJacobianHeaderSchema(in, out.m_jacobianSchemas, ZV_NULL, 8);
        zvpWriteShiftSolverResultsSchema(out.m_jacobianSchemas, 4);
    }
} // namespace

TEST(zvpBuildJacobianFromAtoms, BridgeLeavesOnlyTheBridgedSchemas)
{
    Fixture f;
    AtomList list;
    zvpBridgeConstraintAtom bridge;
    bridge.m_buildJacobianFunc = bridgedBuilder;
    list.add(bridge);
    const Walked w = walk(f, list);
    EXPECT_EQ(w.m_types, (std::vector<int>{HEADER, SHIFT}));
    // The null pointer shows that the header left in the buffer is the callback's and not one that
    // the walk wrote.
    EXPECT_EQ(f.at<zvpJacobianHeaderSchema>(0).m_solverResultInMainMemory, nullptr);
    // The callback never touches the runtime cursor, and its shift of 4 would stand for just 32
    // bytes. This advance is therefore made by the walk itself. The cursor is compared as an
    // address and not read through here.
    EXPECT_EQ(w.m_resultBytes, 800000);
}

TEST(zvpBuildJacobianFromAtoms, UnknownTypesEndTheWalk)
{
    struct Case
    {
        zvUint16 type;
        bool contactReport;
    } cases[] = {
        {40, false}, {zvpConstraintAtom::TYPE_OVERWRITE_PIVOT, false}, {zvpConstraintAtom::TYPE_CONTACT, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        Fixture f;
        AtomList list;
        zvpLinConstraintAtom lin;
        lin.m_axisIndex = 0;
        // Changing the type in the packed copy keeps the atom's size. The valid atom added next
        // would give a bilateral row if the walk went on, so a lone header proves that it stopped.
        list.add(lin).m_type = c.type;
        list.add(lin);
        zvTest::MessageCapture messages;
        const Walked w = walk(f, list);
        EXPECT_EQ(w.m_types, std::vector<int>{HEADER});
        EXPECT_EQ(w.m_resultBytes, 0);
        EXPECT_TRUE(messages.contains("0\nIllegal atom type: " + std::to_string(c.type))) << messages.text();
        // A contact type raises this extra report besides the illegal-type one; the other two
        // types must not.
        EXPECT_EQ(messages.contains("currentAtom->m_type != zvpConstraintAtom::TYPE_CONTACT"), c.contactReport);
    }
}

// Constraint data never puts padding on a boundary; a loaded list might, and the walk must move on.
TEST(zvpBuildJacobianFromAtoms, ZeroWordOnABoundaryStepsSixteen)
{
    Fixture f;
    AtomList list;
    // Rounding offset 0 up to a multiple of 16 gives 0 again, so a walk that merely aligned its
    // cursor would never leave this word. It has to step a full 16 bytes to reach the atom behind
    // it.
    list.zeros(16);
    zvpLinConstraintAtom lin;
    lin.m_axisIndex = 1;
    list.add(lin);
    const Walked w = walk(f, list);
    EXPECT_EQ(w.m_types, (std::vector<int>{HEADER, zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL}));
    EXPECT_EQ(w.m_resultBytes, 8);
}

TEST(zvpBuildJacobianFromAtoms, AtomPastTheEndIsNotRead)
{
    Fixture f;
    AtomList list;
    list.add(zvpLinConstraintAtom());
    // Cuts the stated size below that of the atom while its bytes stay in the buffer. A walk that
    // ignored the size would still find a valid atom and write a row.
    list.m_size = 8;
    zvTest::MessageCapture messages;
    const Walked w = walk(f, list);
    EXPECT_EQ(w.m_types, std::vector<int>{HEADER});
    EXPECT_TRUE(messages.contains("The atom runs past the end of the atom list."));
}

// Stored axis fields outside the frame: reported, and a shift keeps the results in step.
TEST(zvpBuildJacobianFromAtoms, AxisOutsideTheFrameShiftsOverTheResults)
{
    zvpLinConstraintAtom lin;
    lin.m_axisIndex = 3;
    zvpLinFrictionConstraintAtom friction;
    // Enabled and with a force above zero, so that the shift can come from the bad axis alone. A
    // disabled or zero-force friction atom shifts over the same 2 results. The angular limit below
    // is enabled for the same reason.
    friction.m_isEnabled = 1;
    friction.m_frictionAxis = 7;
    friction.m_maxFrictionForce = 1.0f;
    zvp2dAngConstraintAtom ang2d;
    ang2d.m_freeRotationAxis = 4;
    zvpAngConstraintAtom ang;
    ang.m_firstConstrainedAxis = 2;
    // A count of 6 exceeds the three columns of the frame, yet the atom is still charged with 6
    // results.
    ang.m_numConstrainedAxes = 6;
    zvpAngLimitConstraintAtom limit;
    limit.m_isEnabled = 1;
    limit.m_limitAxis = 9;
    zvpTwistLimitConstraintAtom twist;
    twist.m_twistAxis = 0;
    // The twist axis is valid here and the reference axis is not, so both fields have to be
    // checked.
    twist.m_refAxis = 3;
    zvpConeLimitConstraintAtom cone;
    cone.m_twistAxisInA = 5;
    cone.m_refAxisInB = 0;

    struct Case
    {
        const char* name;
        AtomList list;
        // Results the atom owns, which a single shift must cover. Friction owns two per axis, the
        // limits one.
        int results;
    } cases[7];
    cases[0] = {"lin", {}, 1};
    cases[0].list.add(lin);
    cases[1] = {"friction", {}, 2};
    cases[1].list.add(friction);
    cases[2] = {"2d", {}, 2};
    cases[2].list.add(ang2d);
    cases[3] = {"ang", {}, 6};
    cases[3].list.add(ang);
    cases[4] = {"limit", {}, 1};
    cases[4].list.add(limit);
    cases[5] = {"twist", {}, 1};
    cases[5].list.add(twist);
    cases[6] = {"cone", {}, 1};
    cases[6].list.add(cone);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        zvTest::MessageCapture messages;
        const Walked w = walk(f, c.list);
        EXPECT_EQ(w.m_types, (std::vector<int>{HEADER, SHIFT}));
        EXPECT_EQ(w.m_shiftCounts, std::vector<int>{c.results});
        // For the angular atom this is 6 x 8 = 48 bytes, the same advance as six real rows would
        // make.
        EXPECT_EQ(w.m_resultBytes, 8 * c.results);
        EXPECT_TRUE(messages.contains("The atom's axis index must select column 0, 1 or 2 of the frame."));
    }
}

// A gear that disables its constraint writes nothing and still owns its result.
TEST(zvpBuildJacobianFromAtoms, DisabledGearStillMovesTheResults)
{
    Fixture f;
    AtomList list;
    zvpRackAndPinionConstraintAtom gear;
    gear.m_pinionRadiusOrScrewPitch = 1.0f;
    gear.m_isScrew = false;
    // Byte offsets of the gear's stored state: two 4-byte angles and then the revolution counter.
    gear.m_memOffsetToInitialAngleOffset = 0;
    gear.m_memOffsetToPrevAngle = 4;
    gear.m_memOffsetToRevolutionCounter = 8;
    list.add(gear);
    zvTest::MessageCapture messages;
    const Walked w = walk(f, list);
    // No shift schema appears here, in contrast to the disabled limits, frictions and motors. The
    // runtime cursor still moves by one result, so the two have to be checked separately.
    EXPECT_EQ(w.m_types, std::vector<int>{HEADER});
    EXPECT_EQ(w.m_resultBytes, 8);
    EXPECT_TRUE(messages.contains("cannot be parallel")) << messages.text();
}

TEST(zvpBuildJacobianFromAtoms, TwoAxisAngularAtomIsTheTwoDimensionalOne)
{
    Body a, b;
    // Two unrelated orientations, so that a swapped axis or a wrong sign changes the row bytes
    // instead of vanishing in aligned frames.
    a.m_rotation = rotationAbout(zvVector4f(0.6f, 0.0f, 0.8f), 0.3f);
    b.m_rotation = rotationAbout(zvVector4f(0.0f, 0.8f, 0.6f), -0.7f);
    Fixture f(a, b);
    AtomList angList, twoDList;
    zvpAngConstraintAtom ang;
    // Starting at axis 0 with two axes constrains 0 and 1, which is what a free axis 2 means for
    // the other atom.
    ang.m_firstConstrainedAxis = 0;
    ang.m_numConstrainedAxes = 2;
    angList.add(ang);
    zvp2dAngConstraintAtom twoD;
    twoD.m_freeRotationAxis = 2;
    twoDList.add(twoD);
    walk(f, angList);
    const std::vector<unsigned char> fromAng(f.m_buffer + HEADER_BYTES, f.m_buffer + f.written());
    const Walked w = walk(f, twoDList);
    EXPECT_EQ(fromAng, std::vector<unsigned char>(f.m_buffer + HEADER_BYTES, f.m_buffer + f.written()));
    EXPECT_EQ(w.m_resultBytes, 16);
}

namespace
{
    // Seeds the angle remembered from the previous step. It is kept negated in the second word of
    // the first 8-byte result, so a last angle of 3 is stored as -3 at byte 4.
    void setLastAngle(Fixture& f, zvReal last)
    {
        const zvReal stored = -last;
        std::memcpy(f.m_runtime + 4, &stored, 4);
    }
} // namespace

TEST(zvpBuildJacobianFromAtoms, AngularLimitUnwrapsTowardsTheLastAngle)
{
    Body b;
    b.m_rotation = rotationAbout(zvVector4f(1.0f, 0.0f, 0.0f), 3.0f);
    Fixture f(Body(), b);
    zvpAngLimitConstraintAtom limit;
    limit.m_isEnabled = 1;
    limit.m_limitAxis = 0;
    limit.m_minAngle = -1.0f;
    limit.m_maxAngle = 1.0f;
    limit.m_angularLimitsTauFactor = 0.5f;
    const zvMatrix3f& rotA = f.m_transforms[0].getRotation();
    const zvMatrix3f& rotB = f.m_transforms[1].getRotation();

    struct Case
    {
        // B is turned by 3 radians, which measures as -3. Adding a full turn gives 3.283, and the
        // candidate nearer to the last angle wins. From 0 the distances are 3 and 3.283, so -3
        // stays; from 3 they are 6 and 0.283, so 3.283 is taken. A huge or NaN last angle is
        // reported and the plain -3 is used.
        zvReal last, expected;
        bool tooLarge;
    } cases[] = {{0.0f, -3.0f, false},
                 {3.0f, 6.2831853f - 3.0f, false},
                 {-3.0f, -3.0f, false},
                 {1e15f, -3.0f, true},
                 {std::nanf(""), -3.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.last);
        setLastAngle(f, c.last);
        zvTest::MessageCapture messages;
        zvp1dAngularLimitInfo info;
        ASSERT_TRUE(zvpMeasureAngLimit(limit, rotA, rotB, f.m_in, f.m_runtime, info));
        EXPECT_NEAR(info.m_computedAngle, c.expected, 2e-4f);
        // The atom's factor of 0.5 scales a solver tau of 0.6, the value that a factor of 1 yields
        // in the twist test.
        EXPECT_FLOAT_EQ(info.m_tauFactor, 0.3f);
        EXPECT_EQ(messages.contains("The last angle is too large."), c.tooLarge);
    }

    // Once disabled, the atom is not measured but still owns one result, which a shift skips.
    limit.m_isEnabled = 0;
    AtomList list;
    list.add(limit);
    const Walked w = walk(f, list);
    EXPECT_EQ(w.m_shiftCounts, std::vector<int>{1});
}

TEST(zvpBuildJacobianFromAtoms, OppositeTwistAxesGiveNoStiffness)
{
    Body b;
    // Half a turn about z maps the x axis to its opposite, so the two twist axes point against
    // each other. The measurement still succeeds, and a tau of 0 takes the stiffness out of the
    // row.
    b.m_rotation = rotationAbout(zvVector4f(0.0f, 0.0f, 1.0f), 3.14159265f);
    Fixture f(Body(), b);
    zvpTwistLimitConstraintAtom twist;
    twist.m_twistAxis = 0;
    twist.m_refAxis = 1;
    twist.m_angularLimitsTauFactor = 1.0f;
    zvp1dAngularLimitInfo info;
    ASSERT_TRUE(
        zvpMeasureTwistLimit(twist, f.m_transforms[0].getRotation(), f.m_transforms[1].getRotation(), f.m_in, info));
    EXPECT_NEAR(info.m_tauFactor, 0.0f, 1e-6f);

    // Turned by 0.4 about the shared twist axis: the full tau and that angle.
    Body turned;
    turned.m_rotation = rotationAbout(zvVector4f(1.0f, 0.0f, 0.0f), 0.4f);
    Fixture g(Body(), turned);
    ASSERT_TRUE(
        zvpMeasureTwistLimit(twist, g.m_transforms[0].getRotation(), g.m_transforms[1].getRotation(), g.m_in, info));
    EXPECT_NEAR(info.m_tauFactor, 0.6f, 1e-5f);
    // The absolute value is compared because this test does not fix the sign convention of the
    // twist angle.
    EXPECT_NEAR(std::fabs(info.m_computedAngle), 0.4f, 1e-4f);
}

TEST(zvpBuildJacobianFromAtoms, ConeLimitMeasurement)
{
    zvpConeLimitConstraintAtom cone;
    cone.m_twistAxisInA = 0;
    cone.m_refAxisInB = 0;
    cone.m_memOffsetToAngleOffset = 0;
    cone.m_angularLimitsTauFactor = 1.0f;
    {
        // Parallel axes: one shift over the result.
        Fixture f;
        AtomList list;
        cone.m_angleMeasurementMode = zvpConeLimitConstraintAtom::ZERO_WHEN_VECTORS_ALIGNED;
        list.add(cone);
        const Walked w = walk(f, list);
        EXPECT_EQ(w.m_types, (std::vector<int>{HEADER, SHIFT}));
        EXPECT_EQ(w.m_shiftCounts, std::vector<int>{1});
        EXPECT_EQ(w.m_resultBytes, 8);
    }
    {
        // Perpendicular axes measure 0 from the perpendicular and pi/2 from the aligned position.
        Fixture f;
        // Column 0 against column 1 of the same frame: the axes are x and y, so the constrained
        // direction lies along z.
        cone.m_refAxisInB = 1;
        zvp1dAngularLimitInfo info;
        const zvMatrix3f& r = f.m_transforms[0].getRotation();
        cone.m_angleMeasurementMode = zvpConeLimitConstraintAtom::ZERO_WHEN_VECTORS_PERPENDICULAR;
        ASSERT_TRUE(zvpMeasureConeLimit(cone, r, r, f.m_in, f.m_runtime, info));
        EXPECT_NEAR(info.m_computedAngle, 0.0f, 1e-5f);
        // The measurement mode flips the direction as well as moving the zero: +z here, -z in the
        // aligned mode below.
        EXPECT_NEAR(info.m_constrainedDofW.getComponent<2>(), 1.0f, 1e-5f);
        cone.m_angleMeasurementMode = zvpConeLimitConstraintAtom::ZERO_WHEN_VECTORS_ALIGNED;
        ASSERT_TRUE(zvpMeasureConeLimit(cone, r, r, f.m_in, f.m_runtime, info));
        EXPECT_NEAR(info.m_computedAngle, 1.5707963f, 1e-5f);
        EXPECT_NEAR(info.m_constrainedDofW.getComponent<2>(), -1.0f, 1e-5f);
    }
}

// The stored angle offset relaxes by at least half a frame and never drops below epsilon.
TEST(zvpBuildJacobianFromAtoms, ConeAngleOffsetRelaxes)
{
    Fixture f;
    zvpConeLimitConstraintAtom cone;
    cone.m_twistAxisInA = 0;
    cone.m_refAxisInB = 1;
    cone.m_angleMeasurementMode = zvpConeLimitConstraintAtom::ZERO_WHEN_VECTORS_ALIGNED;
    // Keeps the stored offset clear of the first result, whose second word holds the last angle.
    cone.m_memOffsetToAngleOffset = 16;
    cone.m_angularLimitsTauFactor = 1.0f;
    const zvMatrix3f& r = f.m_transforms[0].getRotation();
    struct Case
    {
        // The step is the larger of 5% of the offset and half a frame of 1/60, which is 1/120.
        // From 1.0 it is 0.05, leaving 0.95 and an angle of pi/2 - 0.95. From 0.001 it is 1/120,
        // which would go below zero: the stored value stops at epsilon, while the angle still uses
        // the full step.
        zvReal offset, expectedOffset, expectedAngle;
    } cases[] = {{1.0f, 0.95f, 1.5707963f - 1.0f + 0.05f},
                 {0.001f, 1.1920929e-7f, 1.5707963f - 0.001f + 1.0f / 120.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        std::memcpy(f.m_runtime + 16, &c.offset, 4);
        // Each measurement may depend on the remembered angle, so it is put back to 0 and no full
        // turn is added to the expected value.
        setLastAngle(f, 0.0f);
        zvp1dAngularLimitInfo info;
        ASSERT_TRUE(zvpMeasureConeLimit(cone, r, r, f.m_in, f.m_runtime, info));
        zvReal stored;
        std::memcpy(&stored, f.m_runtime + 16, 4);
        EXPECT_NEAR(stored, c.expectedOffset, 1e-6f);
        EXPECT_NEAR(info.m_computedAngle, c.expectedAngle, 1e-5f);
    }
}

namespace
{
    /// One random atom and the schema types and result count the walk must give it.
    struct Expected
    {
        std::vector<int> m_types;
        int m_results = 0;
        // One schema however many results it skips, so the count goes to the results and not to
        // the types.
        void shift(int n)
        {
            m_types.push_back(SHIFT);
            m_results += n;
        }
        // Rows and results are counted apart because a friction row owns two results.
        void rows(int type, int n, int results)
        {
            m_types.insert(m_types.end(), n, type);
            m_results += results;
        }
    };

    // Appends one atom and records what the walk owes for it. The random draws happen in a fixed
    // order, so adding, removing or reordering one changes the lists that follow from the same
    // seed.
    void addRandomAtom(std::mt19937& rng, AtomList& list, Expected& e)
    {
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        const bool on = pick(2) == 0;
        switch (pick(10))
        {
        case 0:
        {
            zvpLinConstraintAtom a;
            a.m_axisIndex = zvUint8(pick(3));
            list.add(a);
            e.rows(zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL, 1, 1);
            break;
        }
        case 1:
        {
            zvp2dAngConstraintAtom a;
            a.m_freeRotationAxis = zvUint8(pick(3));
            list.add(a);
            e.rows(ANGULAR, 2, 2);
            break;
        }
        case 2:
        {
            zvpAngConstraintAtom a;
            // First axis and count are drawn independently. First 2 with count 3 runs past column
            // 2, and the table still expects three rows, so the sum of the two must not be treated
            // as a bad axis.
            a.m_firstConstrainedAxis = zvUint8(pick(3));
            a.m_numConstrainedAxes = zvUint8(1 + pick(3));
            list.add(a);
            e.rows(ANGULAR, a.m_numConstrainedAxes, a.m_numConstrainedAxes);
            break;
        }
        case 3:
        {
            zvpAngLimitConstraintAtom a;
            a.m_isEnabled = on;
            a.m_limitAxis = zvUint8(pick(3));
            a.m_minAngle = -0.5f;
            a.m_maxAngle = 0.5f;
            a.m_angularLimitsTauFactor = 1.0f;
            list.add(a);
            if (on)
                e.rows(zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR_LIMITS, 1, 1);
            else
                e.shift(1);
            break;
        }
        case 4:
        {
            zvpConeLimitConstraintAtom a;
            a.m_twistAxisInA = zvUint8(pick(3));
            a.m_refAxisInB = zvUint8(pick(3));
            a.m_angleMeasurementMode = zvUint8(pick(2));
            a.m_memOffsetToAngleOffset = 0;
            a.m_angularLimitsTauFactor = 1.0f;
            list.add(a);
            // Both frames turn alike: equal columns are parallel.
            if (a.m_twistAxisInA == a.m_refAxisInB)
                e.shift(1);
            else
                e.rows(zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR_LIMITS, 1, 1);
            break;
        }
        case 5:
        {
            zvpLinFrictionConstraintAtom a;
            a.m_isEnabled = on;
            a.m_frictionAxis = zvUint8(pick(3));
            // A zero maximum force is handled like a disabled atom: no row, and a shift over both
            // results.
            a.m_maxFrictionForce = pick(2) ? 10.0f : 0.0f;
            list.add(a);
            if (on && a.m_maxFrictionForce > 0.0f)
                e.rows(zvpJacobianSchema::SCHEMA_TYPE_1D_FRICTION, 1, 2);
            else
                e.shift(2);
            break;
        }
        case 6:
        {
            zvpAngFrictionConstraintAtom a;
            a.m_isEnabled = on;
            a.m_firstFrictionAxis = 0;
            a.m_numFrictionAxes = zvUint8(1 + pick(3));
            a.m_maxFrictionTorque = 2.0f;
            list.add(a);
            if (on)
                e.rows(zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR_FRICTION, a.m_numFrictionAxes,
                       2 * a.m_numFrictionAxes);
            else
                e.shift(2 * a.m_numFrictionAxes);
            break;
        }
        case 7:
        {
            zvpAngMotorConstraintAtom a;
            a.m_isEnabled = on;
            a.m_motorAxis = zvUint8(pick(3));
            // Without a motor there is nothing to drive, so the outcome is a shift of 2 whether
            // the atom is enabled or not.
            a.m_motor = ZV_NULL;
            list.add(a);
            e.shift(2);
            break;
        }
        case 8:
        {
            zvpRagdollMotorConstraintAtom a;
            a.m_isEnabled = on;
            // The six results of this atom take 6 x 8 = 48 bytes; its own state is placed right
            // behind that.
            a.m_initializedOffset = 48;
            a.m_previousTargetAnglesOffset = 52;
            a.m_target_bRca.setIdentity();
            a.m_motors[0] = a.m_motors[1] = a.m_motors[2] = ZV_NULL;
            list.add(a);
            if (on)
            {
                // Enabled, the three missing motors are skipped one at a time; disabled, the atom
                // is skipped as a whole. The results advance is 48 bytes both ways, but the schema
                // types differ.
                for (int k = 0; k < 3; k++)
                    e.shift(2);
            }
            else
                e.shift(6);
            break;
        }
        default:
        {
            zvpTwistLimitConstraintAtom a;
            a.m_twistAxis = zvUint8(pick(3));
            // Adding 1 or 2 modulo 3 picks a reference axis that differs from the twist axis.
            // Twist axis 2, for example, gets 0 or 1.
            a.m_refAxis = zvUint8((a.m_twistAxis + 1 + pick(2)) % 3);
            a.m_angularLimitsTauFactor = 1.0f;
            list.add(a);
            e.rows(zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR_LIMITS, 1, 1);
            break;
        }
        }
    }
} // namespace

// Random lists against the table: schema types and results advance agree, schemas stay aligned.
TEST(zvpBuildJacobianFromAtoms, RandomListsFollowTheAtomTable)
{
    // The seed is fixed, and the standard defines the output of mt19937, so taking remainders
    // instead of using a library distribution yields the same lists on every platform.
    std::mt19937 rng(20261219);
    for (int round = 0; round < 200; round++)
    {
        SCOPED_TRACE(round);
        Body a, b;
        a.m_rotation = rotationAbout(zvVector4f(0.48f, 0.6f, 0.64f), zvReal(rng() % 628) * 0.01f);
        // The expectations rely on equal frames: equal columns are parallel for the cone limit,
        // and twist axes never oppose each other. The identity transforms below carry the body
        // rotations over unchanged.
        b.m_rotation = a.m_rotation;
        // A new fixture per round keeps remembered angles and offsets of one list out of the next.
        Fixture f(a, b);
        zvpSetLocalTransformsConstraintAtom frames;
        frames.m_transformA.setIdentity();
        frames.m_transformB.setIdentity();
        AtomList list;
        list.add(frames);
        Expected e;
        e.m_types.push_back(HEADER);
        const int count = 1 + int(rng() % 4);
        for (int k = 0; k < count; k++)
            addRandomAtom(rng, list, e);
        zvTest::MessageCapture messages;
        const Walked w = walk(f, list);
        EXPECT_EQ(w.m_types, e.m_types);
        EXPECT_EQ(w.m_resultBytes, 8 * e.m_results);
        // 6 is the most that one atom of the table skips, so a larger count would mean a wrong or
        // merged shift.
        for (int n : w.m_shiftCounts)
            EXPECT_LE(n, 6);
    }
}

TEST(zvpBuildJacobianFromAtoms, MassChangerWrapsItsChildInSetMass)
{
    Fixture f;
    AtomList child;
    zvpLinConstraintAtom lin;
    lin.m_axisIndex = 0;
    child.add(lin);
    AtomList list;
    zvpMassChangerModifierConstraintAtom changer;
    changer.m_child = const_cast<zvpConstraintAtom*>(child.atoms());
    changer.m_childSize = zvUint16(child.m_size);
    // Kept so that the factor can be changed in the packed atom between the two walks.
    zvpMassChangerModifierConstraintAtom& placed = list.add(changer);
    const int setMass = zvpJacobianSchema::SCHEMA_TYPE_SET_MASS;
    // The child gets a header of its own behind the first mass change, and the closing mass change
    // follows its last row.
    const std::vector<int> types{HEADER, setMass, HEADER, zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL, setMass};

    // Unit factors: both SET_MASS schemas are the same bytes.
    Walked w = walk(f, list);
    EXPECT_EQ(w.m_types, types);
    EXPECT_EQ(w.m_resultBytes, 8);
    const int size = int(sizeof(zvpJacobianSetMassSchema));
    // The closing schema is located from the end of the output. The offset holds for the second
    // walk too, as that one writes the same sequence of schemas.
    const int last = f.written() - size;
    EXPECT_EQ(std::memcmp(f.m_buffer + HEADER_BYTES, f.m_buffer + last, size), 0);

    // Halved masses: the first carries the scaled values and the child's row sees them; the last restores.
    placed.m_factorA = zvVector4f(0.5f, 0.5f, 0.5f, 0.5f);
    w = walk(f, list);
    EXPECT_EQ(w.m_types, types);
    EXPECT_NE(std::memcmp(f.m_buffer + HEADER_BYTES, f.m_buffer + last, size), 0);
    zvpJacobianSetMassSchema restored;
    // The reference uses the bodies' own inverse masses, so equality shows that the scaling ends
    // with the child.
    zvpSetMassSchema(f.m_bodies[0].m_invMasses, f.m_bodies[1].m_invMasses, restored);
    EXPECT_EQ(std::memcmp(&restored, f.m_buffer + last, size), 0);
}

TEST(zvpBuildJacobianFromAtoms, CenterOfMassChangerUndoesItsShift)
{
    Body a;
    a.m_angularVel = zvVector4f(0.0f, 0.0f, 2.0f);
    Fixture f(a);
    AtomList child;
    child.add(zvpBallSocketConstraintAtom());
    AtomList list;
    zvpCenterOfMassChangerModifierConstraintAtom changer;
    changer.m_displacementA = zvVector4f(1.0f, 0.0f, 0.0f);
    changer.m_child = const_cast<zvpConstraintAtom*>(child.atoms());
    changer.m_childSize = zvUint16(child.m_size);
    list.add(changer);
    const Walked w = walk(f, list);
    const int setCom = zvpJacobianSchema::SCHEMA_TYPE_SET_CENTER_OF_MASS;
    ASSERT_GE(w.m_types.size(), 4u);
    EXPECT_EQ(w.m_types[1], setCom);
    EXPECT_EQ(w.m_types[2], HEADER);
    EXPECT_EQ(w.m_types.back(), setCom);
    // Three ball-socket rows, 3 x 8 bytes; the header and the two centre-of-mass schemas own no
    // results.
    EXPECT_EQ(w.m_resultBytes, 24);

    // The two schemas carry K and -K.
    zvMatrix3f k, negK, zero;
    zero.setZero();
    zvMatrix3f cross;
    cross.setCrossSkewSymmetric(zvVector4f(1.0f, 0.0f, 0.0f));
    k.setMulByTranspose(cross, f.m_bodies[0].getWorldToPrincipal());
    negK.setZero();
    // Computed as 0 - K because the comparison is bytewise and the sign of a zero counts: 0 - 0
    // gives +0, whereas negating 0 gives -0.
    negK.sub(k);
    zvpJacobianSetCenterOfMassSchema first, second;
    // The opening schema holds -K and the closing one +K, so their effects cancel. Body B is not
    // displaced and gets the zero matrix in both.
    zvpSetCenterOfMassSchema(negK, zero, first);
    zvpSetCenterOfMassSchema(k, zero, second);
    const int size = int(sizeof(zvpJacobianSetCenterOfMassSchema));
    EXPECT_EQ(std::memcmp(&first, f.m_buffer + HEADER_BYTES, size), 0);
    EXPECT_EQ(std::memcmp(&second, f.m_buffer + f.written() - size, size), 0);
}

namespace
{
    // Links a child to a modifier and appends it. The modifier is taken by value, so the caller's
    // object stays unlinked and just the packed copy points at the child, which has to stay alive
    // during the walk.
    template <class M> M& wrap(AtomList& list, M modifier, zvpConstraintAtom* child, int childSize)
    {
        modifier.m_child = child;
        modifier.m_childSize = zvUint16(childSize);
        return list.add(modifier);
    }

    constexpr int CONTACT = zvpJacobianSchema::SCHEMA_TYPE_SINGLE_CONTACT;
    constexpr int ADD_VELOCITY = zvpJacobianSchema::SCHEMA_TYPE_ADD_VELOCITY;
} // namespace

TEST(zvpBuildJacobianFromAtoms, MassChangerOverViscousSurfaceOverContact)
{
    Fixture f;
    zvpTest::Contact contact(1);
    zvpSimpleContactConstraintDataInfo& info = contact.m_atom.m_info;
    // Non-zero starting values, so that the clearing done by the viscous modifier can be seen
    // afterwards.
    info.m_rhsRolling[0] = 1.0f;
    info.m_rhsRolling[1] = 2.0f;
    for (int i = 0; i < 4; i++)
        info.m_data[i] = zvReal(i + 1);
    AtomList viscous, list;
    wrap(viscous, zvpViscousSurfaceModifierConstraintAtom(), &contact.m_atom, 0);
    wrap(list, zvpMassChangerModifierConstraintAtom(), const_cast<zvpConstraintAtom*>(viscous.atoms()), viscous.m_size);
    const Walked w = walk(f, list);
    const int setMass = zvpJacobianSchema::SCHEMA_TYPE_SET_MASS;
    // The viscous surface adds no schema of its own. It acts by changing the contact atom's stored
    // info before the contact is built.
    EXPECT_EQ(w.m_types, (std::vector<int>{HEADER, setMass, HEADER, CONTACT, setMass}));
    // Contact results live in the contact point properties, so the constraint runtime is not used.
    EXPECT_EQ(w.m_resultBytes, 0);
    // The contact's own header points at its properties.
    EXPECT_EQ(static_cast<void*>(f.at<zvpJacobianHeaderSchema>(HEADER_BYTES + 32).m_solverResultInMainMemory),
              static_cast<void*>(&contact.props(0)));
    EXPECT_EQ(info.m_rhsRolling[0].getReal(), 0.0f);
    EXPECT_EQ(info.m_rhsRolling[1].getReal(), 0.0f);
    // The first data word survives while the three after it are cleared.
    EXPECT_EQ(info.m_data[0], 1.0f);
    EXPECT_EQ(info.m_data[1], 0.0f);
    EXPECT_EQ(info.m_data[2], 0.0f);
    EXPECT_EQ(info.m_data[3], 0.0f);
}

TEST(zvpBuildJacobianFromAtoms, MovingSurfaceAddsItsTangentialVelocity)
{
    struct Case
    {
        // Index 0 marks the fixed world, which cannot be given a velocity, so the change goes to B
        // with the opposite sign. The contact normal is y here: (1, 2, 3) loses its 2 and leaves
        // (1, 0, 3).
        zvUint32 indexA;
        int moved;
        zvVector4f added;
    } cases[] = {
        // Body A is the fixed world: B moves the other way, by -(v - (v.n) n) with v = -velocity.
        {0, 1, zvVector4f(1.0f, 0.0f, 3.0f)},
        {1, 0, zvVector4f(-1.0f, 0.0f, -3.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.indexA);
        Fixture f;
        f.m_in.m_accumulatorIndexA = c.indexA;
        zvpTest::Contact contact(1);
        AtomList list;
        zvpMovingSurfaceModifierConstraintAtom surface;
        surface.m_velocity = zvVector4f(1.0f, 2.0f, 3.0f);
        wrap(list, surface, &contact.m_atom, 0);
        const Walked w = walk(f, list);
        EXPECT_EQ(w.m_types, (std::vector<int>{HEADER, ADD_VELOCITY, CONTACT, ADD_VELOCITY}));
        const auto& h = f.at<zvpJacobianHeaderSchema>(0);
        EXPECT_EQ(static_cast<void*>(h.m_solverResultInMainMemory), static_cast<void*>(&contact.props(0)));
        EXPECT_EQ(h.m_solverResultStriding, 20);
        const auto& add = f.at<zvpJacobianAddVelocitySchema>(HEADER_BYTES);
        // Behind the 32 bytes of the first velocity schema and the 48 of the contact row. This
        // schema takes the added velocity away again.
        const auto& back = f.at<zvpJacobianAddVelocitySchema>(HEADER_BYTES + 32 + 48);
        // x carries the type byte.
        EXPECT_TRUE(add.m_velocity.allEqual<3>(c.added, zvSimdReal(1e-4f)));
        zvVector4f negated;
        negated.setNeg<4>(c.added);
        EXPECT_TRUE(back.m_velocity.allEqual<3>(negated, zvSimdReal(1e-4f)));
        EXPECT_EQ(add.m_bodyIndex, c.moved);
        EXPECT_EQ(back.m_bodyIndex, c.moved);
    }
}

TEST(zvpBuildJacobianFromAtoms, SoftContactLowersOnlyOffsetsAboveItsBound)
{
    Fixture f;
    zvpTest::Contact contact(2);
    for (int k = 0; k < 2; k++)
        contact.point(k).setDistance(zvSimdReal(-0.2f));
    // -0.01 lies above the bound of -0.195 and is lowered to it; -0.5 lies below and is kept.
    contact.props(0).m_solverDistance = -0.01f;
    contact.props(1).m_solverDistance = -0.5f;
    AtomList list;
    zvpSoftContactModifierConstraintAtom soft;
    soft.m_tau = 0.5f;
    soft.m_maxAcceleration = 9.0f; // bound = dt^2 x 9 / 0.5 - 0.2 = -0.195
    wrap(list, soft, &contact.m_atom, 0);
    const Walked w = walk(f, list);
    EXPECT_EQ(w.m_types, (std::vector<int>{HEADER, CONTACT, CONTACT}));
    // Then the build recovers 5% of each: point 0 from the bound, point 1 from its own offset.
    EXPECT_NEAR(contact.props(0).m_solverDistance, -0.195f + 0.00975f, 1e-6f);
    // 5% of 0.5 would be 0.025, but the expected gain is 1/60, about 0.0167, so the recovery in
    // one step has a ceiling. Point 0 stays under it with 0.05 x 0.195 = 0.00975.
    EXPECT_NEAR(contact.props(1).m_solverDistance, -0.5f + 1.0f / 60.0f, 1e-6f);
    // The rows see the softened damping.
    const zvReal soft0 = f.at<zvpJacobianSingleContactSchema>(HEADER_BYTES).m_jac.m_angular[0].getComponent<3>();
    // A second contact is needed: the walk above has already changed the stored state of the first
    // one.
    zvpTest::Contact plain(2);
    f.rewind();
    zvSimpleContactGroup::buildJacobian(&plain.m_atom, f.m_in, true, f.m_out);
    EXPECT_NEAR(soft0, 0.5f * f.at<zvpJacobianSingleContactSchema>(HEADER_BYTES).m_jac.m_angular[0].getComponent<3>(),
                1e-6f);
}

TEST(zvpBuildJacobianFromAtoms, ContactModifiersWithoutAContactBuildTheChildUnchanged)
{
    struct Case
    {
        zvUint16 type;
        const char* report;
    } cases[] = {
        {zvpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT, "The modifier cannot find the contact atom."},
        {zvpConstraintAtom::TYPE_MODIFIER_VISCOUS_SURFACE, "The modifier cannot find the contact atom."},
        {zvpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE, "Surface velocity modifier must be the last modifier."},
    };
    Fixture f;
    AtomList child;
    zvpLinConstraintAtom lin;
    lin.m_axisIndex = 1;
    child.add(lin);
    // Reference output: the child built without a modifier around it.
    walk(f, child);
    std::vector<unsigned char> unchanged(f.m_buffer, f.m_buffer + f.written());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        AtomList list;
        zvpSoftContactModifierConstraintAtom soft; // the largest of the three heads
        soft.m_type = c.type;
        // One head is reused for the three types, so the stated size has to follow the type. The
        // list size is cut to the same value below, or the walk would read leftover bytes of the
        // larger head as another atom.
        soft.m_modifierAtomSize = c.type == zvpConstraintAtom::TYPE_MODIFIER_VISCOUS_SURFACE ? 32 : 48;
        soft.m_tau = 0.5f;
        wrap(list, soft, const_cast<zvpConstraintAtom*>(child.atoms()), child.m_size);
        list.m_size = soft.m_modifierAtomSize;
        zvTest::MessageCapture messages;
        const Walked w = walk(f, list);
        EXPECT_TRUE(messages.contains(c.report)) << messages.text();
        EXPECT_EQ(w.m_types, (std::vector<int>{HEADER, zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL}));
        // Must stop the test on a mismatch, since the comparison below reads as many bytes as the
        // reference holds.
        ASSERT_EQ(size_t(f.written()), unchanged.size());
        EXPECT_EQ(
            std::memcmp(f.m_buffer + HEADER_BYTES, unchanged.data() + HEADER_BYTES, unchanged.size() - HEADER_BYTES),
            0);
    }
}
