/*
 * Checks the solver rows that zvSimpleContactGroup::buildJacobian writes for a contact atom, and
 * the state it writes back into that atom. The tests fill a Contact, run build() on a Fixture,
 * compare the row types and then read rows through their offsets. Contact rows come first in point
 * order; friction rows follow once pushed() has set impulses from an earlier step. Rows live in
 * the fixture's buffer, which the next build() reuses, so a reference to one lasts only until
 * then. The last test recomputes effective masses in double and compares them with the rows.
 */
#include <Rigidsim/Internal/Solver/Contact/zvpSimpleContactConstraintInfo.h>

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchema.h>

#include <Physics/ConstraintSolver/zvpSolverTestUtil.h>
#include <Rigidsim/Internal/Solver/Contact/zvpContactTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using zvpTest::Body;
using zvpTest::Contact;
using zvpTest::Fixture;

namespace
{
    constexpr int HEADER_BYTES = int(sizeof(zvpJacobianHeaderSchema));
    constexpr int SINGLE = zvpJacobianSchema::SCHEMA_TYPE_SINGLE_CONTACT;
    constexpr int LIMITED = zvpJacobianSchema::SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE;
    constexpr int PAIR = zvpJacobianSchema::SCHEMA_TYPE_PAIR_CONTACT;
    constexpr int FRICTION_2D = zvpJacobianSchema::SCHEMA_TYPE_2D_FRICTION;
    constexpr int FRICTION_3D = zvpJacobianSchema::SCHEMA_TYPE_3D_FRICTION;
    constexpr int ROLLING = zvpJacobianSchema::SCHEMA_TYPE_2D_ROLLING_FRICTION;

    // Both vectors have one entry per row behind the optional header, in buffer order. A pair row
    // covers two points, so a row index equals a point index only while no pair comes before it.
    struct Built
    {
        std::vector<int> m_types;
        std::vector<int> m_offsets;
    };

    // Rewinds the buffer, runs the builder and walks what it wrote. If nothing was written,
    // written() is 0, the loop is not entered and both vectors stay empty. The builder also
    // updates the atom, so a second build of the same Contact starts from the changed state.
    Built build(Fixture& f, Contact& c, bool header = true)
    {
        f.rewind();
        zvSimpleContactGroup::buildJacobian(&c.m_atom, f.m_in, header, f.m_out);
        Built b;
        for (int at = header ? HEADER_BYTES : 0; at < f.written();)
        {
            b.m_types.push_back(f.typeAt(at));
            b.m_offsets.push_back(at);
            // The row's own type gives the step to the next one, so rows of different lengths can
            // follow each other. Plain points of 48 bytes are found at HEADER_BYTES, HEADER_BYTES
            // + 48 and so on.
            at += zvpJacobianSchema::getSize(reinterpret_cast<const zvpJacobianSchema*>(f.m_buffer + at));
        }
        return b;
    }

    std::vector<int> repeat(int type, int n)
    {
        return std::vector<int>(size_t(n), type);
    }

    // The w lane carries a scalar beside the direction in xyz: the right-hand side in m_linear0,
    // the diagonal or its damped inverse in m_angular.
    zvReal w(const zvVector4f& v)
    {
        return v.getComponent<3>();
    }
} // namespace

TEST(zvSimpleContactGroup, PlainPointsCheckTheAccessorEveryEighth)
{
    Fixture f;
    Contact c(10);
    const Built b = build(f, c);
    // No impulse applied yet: no friction at all.
    std::vector<int> expected = repeat(SINGLE, 10);
    // The eighth row is marked by its type plus one. Ten points reach index 7 but not index 15, so
    // a single row is marked.
    expected[7] = SINGLE + 1;
    EXPECT_EQ(b.m_types, expected);
    EXPECT_EQ(f.written(), HEADER_BYTES + 10 * 48);
    const auto& h = f.at<zvpJacobianHeaderSchema>(0);
    EXPECT_EQ(h.m_type, zvpJacobianSchema::SCHEMA_TYPE_HEADER);
    // Results go straight back into the atom: the base is the first point's properties and the
    // stride is the 20 that Contact sets, so result k lands in props(k).
    EXPECT_EQ(static_cast<void*>(h.m_solverResultInMainMemory), static_cast<void*>(&c.props(0)));
    EXPECT_EQ(h.m_solverResultStriding, 20);
}

TEST(zvSimpleContactGroup, NoPointsWriteNothingAndTooManyAreClamped)
{
    Fixture f;
    // Without active points even the header is left out, although the atom has 16 reserved slots.
    Contact none(0);
    zvTest::MessageCapture messages;
    build(f, none);
    EXPECT_EQ(f.written(), 0);
    EXPECT_TRUE(messages.contains("zvSimpleContactGroup::buildJacobian called with no active constraints"));

    messages.clear();
    // Five active points against two reserved ones. Contact fills just the reserved slots, so rows
    // for points 2 to 4 would be built from places the atom does not own.
    Contact over(5, 2);
    const Built b = build(f, over);
    EXPECT_EQ(b.m_types, repeat(SINGLE, 2));
    EXPECT_TRUE(messages.contains("more active points than reserved"));
}

TEST(zvSimpleContactGroup, PairsAndLimits)
{
    // The flag on point k asks for one row shared with point k - 1. That works only if point k - 1
    // was just written as a plain single row and neither point has an impulse limit; otherwise
    // point k gets its own row and a message is raised.
    const zvUint8 pair = zvpContactPointProperties::CONTACT_USES_SOLVER_PATH2;
    // flags and maxImpulse list just the points that differ from a plain one, and 20 in types is
    // the plain single row. A pair takes the raised type when either of its points is the eighth:
    // a flag on index 8 gives seven singles and the pair 7, 8, while a flag on index 7 gives six
    // singles and the pair 6, 7.
    struct Case
    {
        const char* name;
        int n;
        std::vector<std::pair<int, zvUint8>> flags;
        std::vector<std::pair<int, int>> maxImpulse; ///< point, code
        std::vector<int> types;
        const char* report;
    } cases[] = {
        {"pair", 2, {{1, pair}}, {}, {PAIR}, nullptr},
        {"the partner's accessor bit", 9, {{8, pair}}, {}, {20, 20, 20, 20, 20, 20, 20, PAIR + 1}, nullptr},
        {"the own accessor bit", 8, {{7, pair}}, {}, {20, 20, 20, 20, 20, 20, PAIR + 1}, nullptr},
        {"first point", 2, {{0, pair}}, {}, {20, 20}, "Previous jacobian not initialized"},
        {"after a pair", 3, {{1, pair}, {2, pair}}, {}, {PAIR, 20}, "Previous jacobian not initialized"},
        {"limited itself", 2, {{1, pair}}, {{1, 3}}, {20, LIMITED}, "setMaxImpulsePerStep"},
        {"limited partner", 2, {{1, pair}}, {{0, 3}}, {LIMITED, 20}, "ZV_GET_SCHEMA_TYPE(this)"},
        {"limited eighth", 8, {}, {{7, 1}}, {20, 20, 20, 20, 20, 20, 20, LIMITED + 1}, nullptr},
    };
    for (const Case& t : cases)
    {
        SCOPED_TRACE(t.name);
        Fixture f;
        Contact c(t.n);
        for (auto [k, bits] : t.flags)
            c.props(k).m_flags = bits;
        for (auto [k, code] : t.maxImpulse)
            c.props(k).m_maxImpulse.m_value = zvUint8(code);
        // The capture starts after the atom is set up, so it holds what the build reports and
        // nothing else.
        zvTest::MessageCapture messages;
        const Built b = build(f, c);
        EXPECT_EQ(b.m_types, t.types);
        if (t.report)
            EXPECT_TRUE(messages.contains(t.report)) << messages.text();
        else
            EXPECT_TRUE(messages.lines().empty()) << messages.text();
        // The limit is the float at byte 44 of its row. Point k can index m_offsets directly
        // because no case with a limit ends up with a pair row.
        for (auto [k, code] : t.maxImpulse)
            EXPECT_FLOAT_EQ(f.floatAt(b.m_offsets[size_t(k)] + 44), zvUFloat8::decode(code));
    }
}

TEST(zvSimpleContactGroup, MaxImpulseBytesDecodeIntoTheLimit)
{
    // Both ends of the code range are tried. The tolerance is relative: 0.00001 for code 1, about
    // 1000 for code 255. Code 0, as in a fresh Contact, gives a plain row without a limit.
    for (auto [code, value] : {std::pair<int, zvReal>{1, 0.01f}, {255, 999936.0f}})
    {
        Fixture f;
        Contact c(1);
        c.props(0).m_maxImpulse.m_value = zvUint8(code);
        const Built b = build(f, c);
        ASSERT_EQ(b.m_types, std::vector<int>{LIMITED});
        EXPECT_NEAR(f.floatAt(HEADER_BYTES + 44), value, value * 1e-3f);
    }
}

TEST(zvSimpleContactGroup, RecoveryOfTheDistanceOffset)
{
    // The offset is kept negative and the row aims at distance minus new offset. In the first case
    // 5% of 0.1 is 0.005, so the offset becomes -0.095 and the target -0.01 + 0.095 = 0.085. In
    // the third the allowance is 2 x 0.005 + 0.0167 = 0.0267, but the point is 0.4 deeper than its
    // offset, so the offset jumps to -0.495 and a target of -0.005 is left.
    const zvReal dt = 1.0f / 60.0f;
    struct Case
    {
        const char* name;
        zvReal distance, offset, residual;
        zvReal newOffset, target;
    } cases[] = {
        // 5% of the offset per step, at most one frame time.
        {"recovers 5%", -0.01f, -0.1f, 0.0f, -0.095f, -0.01f + 0.1f - 0.005f},
        {"capped at dt", 0.0f, -1.0f, -1.0f, -1.0f + dt, 1.0f - dt},
        // Deeper than the last solve predicted by more than 2 x recovery + dt: taken at once.
        {"deep penetration", -0.5f, -0.1f, 0.0f, -0.495f, -0.005f},
        {"never above -eps", 0.1f, 0.0f, 0.0f, -1.1920929e-7f, 0.1f},
    };
    for (const Case& t : cases)
    {
        SCOPED_TRACE(t.name);
        Fixture f;
        Contact c(1);
        c.point(0).setDistance(zvSimdReal(t.distance));
        c.props(0).m_solverDistance = t.offset;
        c.props(0).m_internalSolverData = t.residual;
        build(f, c);
        EXPECT_NEAR(c.props(0).m_solverDistance, t.newOffset, 1e-6f);
        // The tolerance above would let the last case pass with an offset up to about 8.8e-7, so
        // the sign needs a check of its own.
        EXPECT_LE(c.props(0).m_solverDistance, -1.1920929e-7f);
        // The row stores the negated target times the right-hand-side factor, so a positive target
        // of 0.085 appears as -0.085 x m_rhsFactor.
        EXPECT_NEAR(w(f.at<zvpJacobianSingleContactSchema>(HEADER_BYTES).m_jac.m_linear0),
                    -t.target * f.m_in.m_rhsFactor, 1e-4f);
    }

    // A disabled point aims at a distance that no velocity reaches.
    Fixture f;
    Contact c(1);
    // The disabled point keeps its row directly behind the header, so rows and points still match
    // up.
    c.props(0).m_flags = zvpContactPointProperties::CONTACT_IS_DISABLED;
    build(f, c);
    EXPECT_FLOAT_EQ(w(f.at<zvpJacobianSingleContactSchema>(HEADER_BYTES).m_jac.m_linear0),
                    -1.8446726e19f * f.m_in.m_rhsFactor);
}

TEST(zvSimpleContactGroup, FrictionFollowsTheGroup)
{
    // One point: a 2-D friction, never a twist; with a rolling multiplier the rolling schema first.
    {
        Fixture f;
        Contact c(1);
        // The impulse has to be set before the build, since the budget is taken from it: about 0.5
        // x 2 = 1 here. The check below decodes the stored friction because the assigned 0.5
        // passes through an encoded form that need not hold it exactly.
        c.pushed(2.0f);
        c.m_atom.m_info.m_biNormalAxis = 0;
        Built b = build(f, c);
        EXPECT_EQ(b.m_types, (std::vector<int>{SINGLE, FRICTION_2D}));
        const auto& fr = f.at<zvpJacobian2dFrictionSchema>(b.m_offsets[1]);
        // Budget = friction x impulse / n.
        EXPECT_NEAR(fr.m_maxFrictionImpulse, zvUFloat8::decode(c.props(0).m_friction.m_value) * 2.0f, 1e-5f);
        EXPECT_EQ(fr.m_contactInfo, &c.m_atom.m_info);
        EXPECT_EQ(zvpGetFrictionSchemaInfo(reinterpret_cast<const zvpJacobianSchema*>(&fr)), &c.m_atom.m_info);

        // Copied by value, because fr refers to the buffer that the next build overwrites.
        const zvReal budget = fr.m_maxFrictionImpulse;
        c.m_atom.m_info.m_rollingFrictionMultiplier = 0.5f;
        b = build(f, c);
        EXPECT_EQ(b.m_types, (std::vector<int>{SINGLE, ROLLING, FRICTION_2D}));
        const auto& r = f.at<zvpJacobian2dRollingFrictionSchema>(b.m_offsets[1]);
        EXPECT_NEAR(r.m_maxFrictionImpulse, 0.5f * budget, 1e-5f);
        // The row takes over the multiplier's raw 16 bits, not its value as a float.
        EXPECT_EQ(r.m_rollingFrictionMultiplier, zvUint16(c.m_atom.m_info.m_rollingFrictionMultiplier.getBits()));
    }
    // Two points apart, radius to be measured: the twist row joins, the bit is consumed.
    {
        Fixture f;
        Contact c(2);
        c.pushed(1.0f);
        // The points lie at x = 0 and x = 0.2, so each is 0.1 from their centre, which is the
        // radius expected below.
        c.m_atom.m_info.m_flags = zvpSimpleContactConstraintDataInfo::ZV_FLAG_RECOMPUTE_RADIUS;
        const Built b = build(f, c);
        EXPECT_EQ(b.m_types, (std::vector<int>{SINGLE, SINGLE, FRICTION_3D}));
        EXPECT_EQ(f.written(), b.m_offsets[2] + 160);
        EXPECT_NEAR(c.m_atom.m_info.m_contactRadius, 0.1f, 1e-6f);
        EXPECT_EQ(c.m_atom.m_info.m_flags, 0);
        const auto& fr = f.at<zvpJacobian3dFrictionSchema>(b.m_offsets[2]);
        EXPECT_FLOAT_EQ(fr.m_twistScale, c.m_atom.m_info.m_contactRadius);
        EXPECT_EQ(fr.m_contactInfo, &c.m_atom.m_info);
    }
    // Two coincident points: radius 0, only 2-D friction, the bit stays.
    {
        Fixture f;
        Contact c(2);
        c.pushed(1.0f);
        c.point(1) = c.point(0);
        c.m_atom.m_info.m_flags = zvpSimpleContactConstraintDataInfo::ZV_FLAG_RECOMPUTE_RADIUS;
        // A nonzero start value shows that the 0 below was measured and stored, not left over from
        // the zeroed block.
        c.m_atom.m_info.m_contactRadius = 5.0f;
        const Built b = build(f, c);
        EXPECT_EQ(b.m_types, (std::vector<int>{SINGLE, SINGLE, FRICTION_2D}));
        EXPECT_EQ(c.m_atom.m_info.m_contactRadius, 0.0f);
        EXPECT_EQ(c.m_atom.m_info.m_flags, zvpSimpleContactConstraintDataInfo::ZV_FLAG_RECOMPUTE_RADIUS);
    }
    // A stored radius of zero without the bit would divide the twist's mass by zero: 2-D only.
    {
        Fixture f;
        // The zeroed atom supplies both the radius of 0 and the unset flag.
        Contact c(2);
        c.pushed(1.0f);
        const Built b = build(f, c);
        EXPECT_EQ(b.m_types, (std::vector<int>{SINGLE, SINGLE, FRICTION_2D}));
    }
}

TEST(zvSimpleContactGroup, FrictionDirections)
{
    // The stored axis x works for an upward normal: kept, with the rows' right-hand sides from the memory.
    {
        Fixture f;
        Contact c(1);
        c.pushed(1.0f);
        zvpSimpleContactConstraintDataInfo& info = c.m_atom.m_info;
        info.m_biNormalAxis = 0;
        // Entry 2 feeds the first friction row and entry 3 the second. Such values belong to the
        // directions they were gathered along, so they may be used again only while the axis is
        // kept.
        info.m_data[2] = 0.25f;
        info.m_data[3] = -0.5f;
        const Built b = build(f, c);
        const auto& fr = f.at<zvpJacobian2dFrictionSchema>(b.m_offsets[1]);
        EXPECT_EQ(info.m_biNormalAxis, 0);
        EXPECT_FLOAT_EQ(w(fr.m_jac[0].m_linear0), 0.25f * f.m_in.m_frictionRhsFactor);
        EXPECT_FLOAT_EQ(w(fr.m_jac[1].m_linear0), -0.5f * f.m_in.m_frictionRhsFactor);
        // t1 = x cross n = z, t0 = n cross t1 = x.
        EXPECT_TRUE(fr.m_jac[1].m_linear0.allEqual<3>(zvVector4f(0.0f, 0.0f, 1.0f), zvSimdReal(1e-6f)));
        // The type rule's epsilon and type byte sit in x of the first row.
        EXPECT_TRUE(fr.m_jac[0].m_linear0.allEqual<3>(zvVector4f(1.0f, 0.0f, 0.0f), zvSimdReal(1e-5f)));
    }
    // The stored axis parallel to the normal: it switches to the normal's smallest component and the
    // friction memory of the rows is cleared. A new atom's axis 3 always switches.
    for (zvUint16 stored : {zvUint16(1), zvUint16(3)})
    {
        // The case labelled 1 stores axis 2. Whichever axis was stored, x is the smallest
        // component of the normal (0, 0.2, 0.98), so axis 0 is chosen.
        SCOPED_TRACE(stored);
        Fixture f;
        Contact c(1);
        c.pushed(1.0f);
        c.point(0).setNormalOnly(zvVector4f(0.0f, 0.2f, std::sqrt(0.96f)));
        zvpSimpleContactConstraintDataInfo& info = c.m_atom.m_info;
        info.m_biNormalAxis = stored == 1 ? 2 : stored; // z is 0.98 of the normal: nearly parallel
        // A marker beside the entries that are reset: clearing the friction memory must leave this
        // one alone.
        info.m_data[1] = 7.0f;
        info.m_data[2] = 0.25f;
        info.m_data[3] = 0.5f;
        info.m_rhsRolling[0] = 1.0f;
        info.m_rhsRolling[1] = 2.0f;
        build(f, c);
        EXPECT_EQ(info.m_biNormalAxis, 0);
        EXPECT_EQ(info.m_data[2], 0.0f);
        EXPECT_EQ(info.m_data[3], 0.0f);
        EXPECT_EQ(info.m_rhsRolling[0].getReal(), 0.0f);
        EXPECT_EQ(info.m_rhsRolling[1].getReal(), 0.0f);
        EXPECT_EQ(info.m_data[1], 7.0f);
    }
    // Normals that cancel out: friction along y with no budget.
    {
        Fixture f;
        Contact c(2);
        c.pushed(1.0f);
        // The two normals sum to zero and leave no direction to build tangents from, so y takes
        // the place of the normal. Both tangents are then perpendicular to y, and the budget is
        // exactly 0 although both points were pushed.
        c.point(0).setNormalOnly(zvVector4f(0.1f, 0.0f, 0.0f));
        c.point(1).setNormalOnly(zvVector4f(-0.1f, 0.0f, 0.0f));
        zvTest::MessageCapture messages; // the short normals are reported by the rows
        const Built b = build(f, c);
        ASSERT_EQ(b.m_types.back(), FRICTION_2D);
        const auto& fr = f.at<zvpJacobian2dFrictionSchema>(b.m_offsets.back());
        EXPECT_EQ(fr.m_maxFrictionImpulse, 0.0f);
        EXPECT_NEAR(fr.m_jac[0].m_linear0.dot<3>(zvVector4f(0.0f, 1.0f, 0.0f)).getReal(), 0.0f, 1e-6f);
        EXPECT_NEAR(fr.m_jac[1].m_linear0.dot<3>(zvVector4f(0.0f, 1.0f, 0.0f)).getReal(), 0.0f, 1e-6f);
    }
}

namespace
{
    /// w1^T R diag(I) R^T w2 of a body in double.
    double bilinear(const Body& b, const zvpTest::Vec3d& w1, const zvpTest::Vec3d& w2)
    {
        const zvpTest::Vec3d inertia = zvpTest::toD(b.m_invInertia);
        double sum = 0.0;
        for (int k = 0; k < 3; k++)
        {
            // Summing down column k applies the transposed rotation, which brings the world
            // vectors into the body's axes, where the inverse inertia is diagonal. With no
            // rotation, w1 = w2 = (0, 0, 2) and 0.5 about z, the result is 2 x 2 x 0.5 = 2.
            double l1 = 0.0, l2 = 0.0;
            for (int r = 0; r < 3; r++)
            {
                l1 += double(b.m_rotation.getElement(r, k)) * w1[r];
                l2 += double(b.m_rotation.getElement(r, k)) * w2[r];
            }
            sum += l1 * l2 * inertia[k];
        }
        return sum;
    }

    /// J1 M^-1 J2^T of two contact rows at points p1, p2 with normals n1, n2.
    double coupling(const Body& a, const Body& b, const zvContactPoint& c1, const zvContactPoint& c2)
    {
        using zvpTest::cross;
        using zvpTest::toD;
        auto sub = [](const zvpTest::Vec3d& x, const zvpTest::Vec3d& y) {
            return zvpTest::Vec3d{x[0] - y[0], x[1] - y[1], x[2] - y[2]};
        };
        const zvpTest::Vec3d n1 = toD(c1.m_separatingNormal), n2 = toD(c2.m_separatingNormal);
        const zvpTest::Vec3d ca = toD(a.m_centerOfMass), cb = toD(b.m_centerOfMass);
        const zvpTest::Vec3d p1 = toD(c1.m_position), p2 = toD(c2.m_position);
        const double dot = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
        // The entries of body b have the opposite sign to those of body a, but they are multiplied
        // in pairs, so the signs cancel and the terms add up. The same point passed twice gives a
        // row's diagonal: point (1, 0, 0), normal y, both centres at the origin and unit inverse
        // masses and inertias give 1 + 1 + 2 = 4.
        return bilinear(a, cross(sub(p1, ca), n1), cross(sub(p2, ca), n2)) +
               bilinear(b, cross(sub(p1, cb), n1), cross(sub(p2, cb), n2)) + dot * (a.m_invMass + b.m_invMass);
    }
} // namespace

TEST(zvSimpleContactGroup, DiagonalsAndPairInverseAgainstTheFullInertia)
{
    std::mt19937 rng(37);
    // Inverse masses and inertias start at 0.2, which keeps the diagonals above zero for the
    // divisions below.
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), pos(0.2f, 2.0f);
    for (int trial = 0; trial < 50; trial++)
    {
        SCOPED_TRACE(trial);
        Body a, b;
        a.m_rotation = zvpTest::randomRotation(rng);
        b.m_rotation = zvpTest::randomRotation(rng);
        a.m_invInertia = zvVector4f(pos(rng), pos(rng), pos(rng));
        b.m_invInertia = zvVector4f(pos(rng), pos(rng), pos(rng));
        a.m_invMass = pos(rng);
        b.m_invMass = pos(rng);
        a.m_centerOfMass = zvVector4f(u(rng), u(rng) + 1.0f, u(rng));
        b.m_centerOfMass = zvVector4f(u(rng), u(rng) - 1.0f, u(rng));
        Fixture f(a, b);
        Contact c(4);
        for (int k = 0; k < 4; k++)
        {
            zvVector4f n(u(rng) * 0.3f, 1.0f, u(rng) * 0.3f);
            n.normalize<3>();
            // w holds the distance and is written after normalising, so it is -0.01 whatever the
            // scaling did to it.
            n.setW(zvSimdReal(-0.01f));
            c.point(k) = zvContactPoint(zvVector4f(u(rng), u(rng) * 0.1f, u(rng)), n);
        }
        // Points 0 and 1 share row 0, which moves point 2 to row 1 and point 3 to row 2; hence the
        // k - 1 below. No impulse is set, so no friction row follows.
        c.props(1).m_flags = zvpContactPointProperties::CONTACT_USES_SOLVER_PATH2;
        const Built built = build(f, c);
        ASSERT_EQ(built.m_types, (std::vector<int>{PAIR, SINGLE, SINGLE}));
        const double damping = f.m_in.m_virtMassFactor;

        // Singles: the diagonal and damping / diagonal.
        for (int k = 2; k < 4; k++)
        {
            const auto& row = f.at<zvpJacobianSingleContactSchema>(built.m_offsets[size_t(k - 1)]).m_jac;
            const double d = coupling(a, b, c.point(k), c.point(k));
            EXPECT_NEAR(w(row.m_angular[1]), d, 1e-5 * d);
            EXPECT_NEAR(w(row.m_angular[0]), damping / d, 1e-5 * damping / d);
        }
        // The pair: damping x the inverse of [[D1, 0.99 M], [0.99 M, D2]].
        const auto& pair = f.at<zvpJacobianPairContactSchema>(built.m_offsets[0]);
        const double d1 = coupling(a, b, c.point(0), c.point(0)), d2 = coupling(a, b, c.point(1), c.point(1));
        // For two equal points D1, D2 and M are the same and the determinant would be zero. The
        // factor 0.99 leaves D x D x (1 - 0.9801), so the pair can still be inverted.
        const double m = 0.99 * coupling(a, b, c.point(0), c.point(1));
        const double s = damping / (d1 * d2 - m * m);
        // Inverting a 2 x 2 matrix swaps the diagonal, so the first point's row holds D2 and the
        // second's holds D1.
        EXPECT_NEAR(w(pair.m_jac[0].m_angular[1]), s * d2, 1e-5 * std::abs(s * d2));
        EXPECT_NEAR(w(pair.m_jac[1].m_angular[1]), s * d1, 1e-5 * std::abs(s * d1));
        // M can come close to zero, so the tolerance is scaled by the diagonals and not by the
        // expected value itself.
        EXPECT_NEAR(pair.m_offDiag, -m * s, 1e-5 * std::abs(s * std::sqrt(d1 * d2)));
    }
}
