/*
 * Checks a polyline curve and the constraint data that holds a point on such a curve. The curve
 * tests query positions, lengths, tangents and nearest points directly, also for degenerate points
 * and wild starting guesses. The constraint tests hand a curve to the data, build solver rows into
 * a fixture's buffer and compare row types, directions and right-hand sides with values worked out
 * by hand. Rows are found by byte offset, so the total length is checked before they are read.
 * Curves and data are reference counted, and the creator's reference has to be released once.
 */
#include <Physics/Constraint/Data/PointToPath/zvpLinearParametricCurve.h>
#include <Physics/Constraint/Data/PointToPath/zvpPointToPathConstraintData.h>
#include <Physics/Constraint/Data/Util/zvpConstraintDataUtils.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpBuildJacobianFromAtoms.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Physics/ConstraintSolver/zvpSolverTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
    // Holds the creator's reference to a curve for one scope and drops it at the end. It must not
    // be copied, because each holder releases one reference.
    struct Curve
    {
        Curve() : m_curve(new zvpLinearParametricCurve) {}
        ~Curve() { m_curve->removeReference(); }
        zvpLinearParametricCurve* operator->() const { return m_curve; }
        zvpLinearParametricCurve* m_curve;
    };

    // Compares the first three components only; the fourth is ignored, so the same helper serves
    // points, tangents and rotation columns.
    void expectPoint(const zvVector4f& p, float x, float y, float z, float tolerance = 1e-6f)
    {
        EXPECT_NEAR(p.getComponent(0), x, tolerance);
        EXPECT_NEAR(p.getComponent(1), y, tolerance);
        EXPECT_NEAR(p.getComponent(2), z, tolerance);
    }

    /// (0,0,0), (2,0,0), (2,2,0).
    void corner(zvpLinearParametricCurve* c)
    {
        // Both segments are 2 long, so the whole curve has length 4. The parameter advances by 1
        // per segment whatever the segment's length: 0 is the first point, 1 the corner and 2 the
        // end.
        c->addPoint(zvVector4f(0, 0, 0));
        c->addPoint(zvVector4f(2, 0, 0));
        c->addPoint(zvVector4f(2, 2, 0));
    }
} // namespace

TEST(zvpLinearParametricCurve, PointsLengthsNearestAndTangents)
{
    Curve c;
    corner(c.m_curve);
    zvVector4f p;
    // The whole part of the parameter picks the segment and the rest is the fraction along it: 1.5
    // is halfway up the second segment, (2, 1, 0).
    c->getPoint(1.5f, p);
    expectPoint(p, 2, 1, 0);
    // The two ends behave differently. Past the end, 5.0 gives the last point, while before the
    // start the first segment is extended: -0.5 times its length 2 gives x = -1.
    c->getPoint(5.0f, p);
    expectPoint(p, 2, 2, 0);
    c->getPoint(-0.5f, p);
    expectPoint(p, -1, 0, 0);
    // The full first segment (2) plus half of the second (1) makes 3.
    EXPECT_FLOAT_EQ(c->getLengthFromStart(1.5f), 3.0f);
    EXPECT_FLOAT_EQ(c->getEnd(), 2.0f);

    // The guess 0 starts on the first segment, so the search has to move on to the second, where
    // the projection falls at y = 1, giving parameter 1 + 1/2.
    EXPECT_FLOAT_EQ(c->getNearestPoint(0.0f, zvVector4f(3, 1, 0), p), 1.5f);
    expectPoint(p, 2, 1, 0);

    // This close to the corner the tangent blends the directions of both segments, here 0.75 x and
    // 0.25 y. The blend has length 0.79, so after normalising it is about (0.949, 0.316, 0).
    c->getTangent(0.995f, p);
    const float n = 1.0f / std::sqrt(0.75f * 0.75f + 0.25f * 0.25f);
    expectPoint(p, 0.75f * n, 0.25f * n, 0, 1e-3f);
    // In the middle of a segment the corner has no influence and the tangent is the plain segment
    // direction.
    c->getTangent(0.5f, p);
    expectPoint(p, 1, 0, 0, 1e-3f);

    // The copy keeps the curve's smoothing.
    c->setSmoothingFactor(0.2f);
    // The clone comes with a reference of its own, which has to be released separately from the
    // original's.
    zvpParametricCurve* copy = c->clone();
    EXPECT_EQ(static_cast<zvpLinearParametricCurve*>(copy)->getSmoothingFactor(), 0.2f);
    copy->removeReference();
}

TEST(zvpLinearParametricCurve, DegenerateCurvesAnswerNeutrally)
{
    // One point makes no segment. Position still answers with that point, while tangent and length
    // fall back to zero instead of dividing by a missing segment length.
    Curve single;
    single->addPoint(zvVector4f(1, 2, 3));
    zvVector4f p;
    single->getPoint(0.5f, p);
    expectPoint(p, 1, 2, 3);
    single->getTangent(0.5f, p);
    expectPoint(p, 0, 0, 0);
    EXPECT_EQ(single->getLengthFromStart(0.5f), 0.0f);
    {
        // The capture has its own scope, so it covers just the nearest-point search, which has to
        // report that a single point is not enough.
        zvTest::MessageCapture capture;
        single->getNearestPoint(0.0f, zvVector4f(0, 0, 0), p);
        EXPECT_TRUE(capture.hasId(0x5967b43a));
    }

    // A zero-length segment in the middle: no division by zero.
    Curve repeated;
    // Points 1 and 2 coincide, so the segment from parameter 1 to 2 has length zero. The query
    // (0.5, 0.2, 0) projects onto the segment before it, at (0.5, 0, 0).
    repeated->addPoint(zvVector4f(0, 0, 0));
    repeated->addPoint(zvVector4f(1, 0, 0));
    repeated->addPoint(zvVector4f(1, 0, 0));
    repeated->addPoint(zvVector4f(1, 1, 0));
    const zvReal u = repeated->getNearestPoint(0.0f, zvVector4f(0.5f, 0.2f, 0), p);
    EXPECT_TRUE(std::isfinite(u));
    expectPoint(p, 0.5f, 0, 0);
    // Parameter 1.5 lies inside the zero-length segment, which has no direction of its own; the
    // result only has to be finite.
    repeated->getTangent(1.5f, p);
    EXPECT_TRUE(std::isfinite(p.getComponent(0)));
}

// A damaged file or runtime hands the curve any guess and any points: the search stays on the polyline and ends.
TEST(zvpLinearParametricCurve, WildGuessesAndPointsStayOnThePolyline)
{
    Curve c;
    corner(c.m_curve);
    zvVector4f p;
    // In C++ converting a float that does not fit the integer type is undefined, and so is
    // converting NaN or infinity. Even 3e9 exceeds the 32-bit signed maximum of 2147483647, so a
    // guess has to be limited before it can serve as a segment index.
    for (zvReal guess :
         {1e30f, 3e9f, -1e30f, std::numeric_limits<zvReal>::quiet_NaN(), std::numeric_limits<zvReal>::infinity()})
    {
        SCOPED_TRACE(guess);
        // Whatever the guess, the answer has to be the projection onto the second segment, (2, 1,
        // 0), with a parameter within the curve's range of 0 to 2.
        const zvReal t = c->getNearestPoint(guess, zvVector4f(2.5f, 1, 0), p);
        EXPECT_GE(t, 0.0f);
        EXPECT_LE(t, 2.0f);
        expectPoint(p, 2, 1, 0);
    }
    // Five points give parameters 0 to 4. The NaN and infinite points spoil the segments that
    // touch them, and the guesses start before, beside and after those segments.
    Curve broken;
    broken->addPoint(zvVector4f(0, 0, 0));
    broken->addPoint(zvVector4f(1, 0, 0));
    broken->addPoint(zvVector4f(std::numeric_limits<zvReal>::quiet_NaN(), 0, 0));
    broken->addPoint(zvVector4f(std::numeric_limits<zvReal>::infinity(), 1, 0));
    broken->addPoint(zvVector4f(3, 0, 0));
    for (zvReal guess : {0.0f, 1.5f, 3.5f})
    {
        const zvReal t = broken->getNearestPoint(guess, zvVector4f(2, 0.5f, 0), p);
        // Written as a negated range check so that NaN passes: both comparisons are false for it.
        // A number outside 0 to 4 fails.
        EXPECT_FALSE(t < 0.0f || t > 4.0f) << t;
    }
}

TEST(zvpLinearParametricCurve, ClosedLoopRetriesAcrossTheSeamOnce)
{
    // A square of side 4 whose last point repeats the first, so parameters 0 and 4 name the same
    // place.
    Curve loop;
    loop->addPoint(zvVector4f(0, 0, 0));
    loop->addPoint(zvVector4f(4, 0, 0));
    loop->addPoint(zvVector4f(4, 4, 0));
    loop->addPoint(zvVector4f(0, 4, 0));
    loop->addPoint(zvVector4f(0, 0, 0));
    loop->setClosedLoop(true);
    zvVector4f p;
    // Near the seam either answer is the same point; the search must end.
    const zvReal u = loop->getNearestPoint(0.0f, zvVector4f(0.2f, -0.1f, 0), p);
    // The query projects onto the first segment at x = 0.2, which is parameter 0.05. A search that
    // crosses the seam may stop on the other side, hence the two accepted ranges below.
    expectPoint(p, 0.2f, 0, 0, 1e-5f);
    EXPECT_TRUE(u < 0.25f || u > 3.75f);
}

TEST(zvpLinearParametricCurve, NearestMatchesBruteForceOnRandomPolylines)
{
    // Gently bending open polylines and queries close to a segment's inner part, away from the
    // corner regions where the search answers a point just beside the corner.
    std::mt19937 rng(42);
    // The generator has a fixed seed, so a failing trial number can be reproduced.
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int trial = 0; trial < 300; ++trial)
    {
        Curve c;
        // Gives 2 to 8 points, so there is at least one segment to choose from.
        const int n = 2 + int(rng() % 7);
        std::vector<zvVector4f> points;
        for (int i = 0; i < n; ++i)
        {
            // Points are 3 apart in x and shifted by at most 0.5 each, so neighbours stay about 2
            // to 4 apart. The polyline never doubles back, and no segment has zero length, which
            // the division in the reference search needs.
            const zvVector4f q(float(i) * 3.0f + 0.5f * unit(rng), 0.5f * unit(rng), 0.5f * unit(rng));
            points.push_back(q);
            c->addPoint(q);
        }
        const int segment = int(rng() % unsigned(n - 1));
        zvVector4f query = points[segment];
        zvVector4f d = points[segment + 1];
        d.sub(points[segment]);
        // The fraction runs from 0.1 to 0.9 of the chosen segment, which keeps the query off both
        // corners.
        query.addMul(d, zvSimdReal(0.1f + 0.8f * (0.5f + 0.5f * unit(rng))));
        query.add(zvVector4f(0.05f * unit(rng), 0.05f * unit(rng), 0.05f * unit(rng)));

        // Reference answer: project the query onto each segment, clamp the fraction to 0..1 so the
        // point stays on the segment, and keep the smallest distance.
        float best = 1e30f;
        for (int i = 0; i + 1 < n; ++i)
        {
            zvVector4f e = points[i + 1];
            e.sub(points[i]);
            zvVector4f r = query;
            r.sub(points[i]);
            const float u = std::clamp(r.dot<3>(e).getReal() / e.dot<3>(e).getReal(), 0.0f, 1.0f);
            zvVector4f q = points[i];
            q.addMul(e, zvSimdReal(u));
            q.sub(query);
            best = std::min(best, q.length<3>().getReal());
        }
        zvVector4f nearest;
        // The guess is a random point index from 0 to n - 1, so the search may start several
        // segments away from the answer.
        c->getNearestPoint(float(rng() % unsigned(n)), query, nearest);
        nearest.sub(query);
        // Distances are compared rather than positions, as two different spots can be equally
        // near.
        EXPECT_NEAR(nearest.length<3>().getReal(), best, 1e-4f) << trial;
    }
}

TEST(zvpPointToPathConstraintData, AnswersAndCopies)
{
    zvpPointToPathConstraintData* data = new zvpPointToPathConstraintData;
    EXPECT_FALSE(data->isValid());
    zvpLinearParametricCurve* path = new zvpLinearParametricCurve;
    corner(path);
    data->setPath(path);
    // The data holds its own reference to the path, so the test can give up the one from new and
    // still use the path through the data.
    path->removeReference();
    EXPECT_TRUE(data->isValid());
    zvpConstraintData::ConstraintInfo info = {};
    data->getConstraintInfo(info);
    EXPECT_EQ(info.m_maxSizeOfSchema, 0);
    EXPECT_EQ(info.m_sizeOfSchemas, 384);
    EXPECT_EQ(info.m_numSolverResults, 8);
    EXPECT_EQ(info.m_numSolverElemTemps, 8);
    EXPECT_EQ(info.m_atoms->getType(), zvpConstraintAtom::TYPE_BRIDGE);
    zvpConstraintData::RuntimeInfo runtime;
    // The runtime is requested even though the caller passes false. It needs 68 bytes: eight
    // solver results of 8 bytes, then the 4-byte path parameter kept between builds at offset 64.
    data->getRuntimeInfo(false, runtime);
    EXPECT_EQ(runtime.m_sizeOfRuntime, 68);
    EXPECT_EQ(runtime.m_numSolverResults, 8);

    // Gives three settings values that can be recognised in the copy.
    data->m_maxFrictionForce = 2.5f;
    data->m_angularConstrainedDOF = zvpPointToPathConstraintData::CONSTRAIN_ORIENTATION_TO_PATH;
    data->m_transform_OS_KS[1].setTranslation(zvVector4f(0, 7, 0));
    auto* copy = static_cast<zvpPointToPathConstraintData*>(zvpConstraintDataUtils::copyConstraintData(data));
    // The path is cloned, not shared: a different object with the same end parameter 2.
    EXPECT_NE(copy->getPath(), data->getPath());
    EXPECT_EQ(copy->getPath()->getEnd(), 2.0f);
    EXPECT_EQ(copy->m_maxFrictionForce, 2.5f);
    EXPECT_EQ(copy->m_angularConstrainedDOF, zvpPointToPathConstraintData::CONSTRAIN_ORIENTATION_TO_PATH);
    EXPECT_EQ(copy->m_transform_OS_KS[1].getTranslation().getComponent(1), 7.0f);
    // The bridge atom holds a pointer to its data. A plain memory copy would leave it on the
    // original, and the solver would then build the rows of the wrong constraint.
    EXPECT_EQ(copy->m_atoms.m_bridgeAtom.m_constraintData, copy);
    copy->removeReference();
    data->removeReference();
}

TEST(zvpPointToPathConstraintData, WorldSpaceSetUpPutsTheAttachmentFrameOnTheNearestPathPoint)
{
    Curve c;
    corner(c.m_curve);
    zvpPointToPathConstraintData* data = new zvpPointToPathConstraintData;
    // Body A is shifted by 1 in z and body B by 1 in x, so a result left in the wrong space shows
    // up in the numbers.
    zvTransformf a, b, pathFrame;
    a.setIdentity();
    a.setTranslation(zvVector4f(0, 0, 1));
    b.setIdentity();
    b.setTranslation(zvVector4f(1, 0, 0));
    pathFrame.setIdentity();
    pathFrame.setTranslation(zvVector4f(0, 1, 0));
    // The path starts at (1, 1, 0) in world; the pivot lies above its first segment at x = 1.5.
    data->setInWorldSpace(a, b, zvVector4f(1.5f, 1.2f, 0.3f), c.m_curve, pathFrame);
    // Set-up keeps the caller's curve itself, unlike copying the data, which clones it.
    EXPECT_EQ(data->getPath(), c.m_curve);
    expectPoint(data->m_transform_OS_KS[1].getTranslation(), 0, 1, 0);
    // Tangent x, binormal x cross y = z, third x cross z = -y; origin (1.5, 1, 0) in world, taken into body A.
    const zvTransformf& frame = data->m_transform_OS_KS[0];
    // In path space the pivot is (0.5, 0.2, 0.3), and its nearest point is (0.5, 0, 0), world
    // (1.5, 1, 0). Taking off A's translation (0, 0, 1) leaves z = -1.
    expectPoint(frame.getTranslation(), 1.5f, 1, -1);
    expectPoint(frame.getRotation().getColumn<0>(), 1, 0, 0);
    expectPoint(frame.getRotation().getColumn<1>(), 0, 0, 1);
    expectPoint(frame.getRotation().getColumn<2>(), 0, -1, 0);

    zvTest::MessageCapture capture;
    // Body-space set-up reports a message but still stores both pivots, and it resets the
    // rotations that the world-space call had left.
    data->setInBodySpace(zvVector4f(1, 2, 3), zvVector4f(4, 5, 6), c.m_curve);
    EXPECT_TRUE(capture.hasId(0xf03421de));
    expectPoint(data->m_transform_OS_KS[0].getTranslation(), 1, 2, 3);
    expectPoint(data->m_transform_OS_KS[1].getTranslation(), 4, 5, 6);
    EXPECT_TRUE(data->m_transform_OS_KS[0].getRotation().isOrthonormal(0.0f));
    EXPECT_EQ(data->m_transform_OS_KS[1].getRotation().getElement(1, 1), 1.0f);
    data->removeReference();
}

TEST(zvpPointToPathConstraintData, RowsHoldThePointOnThePathAndTheFrameAlongIt)
{
    Curve c;
    corner(c.m_curve);
    zvpPointToPathConstraintData* data = new zvpPointToPathConstraintData;
    data->setPath(c.m_curve);
    data->m_maxFrictionForce = 6.0f;
    data->m_angularConstrainedDOF = zvpPointToPathConstraintData::CONSTRAIN_ORIENTATION_TO_PATH;
    // Attachment point (0.5, 0.1, 0.2), frame turned 0.1 rad about z; both bodies at the origin.
    zvRotationf r;
    r.setAxisAngle(zvVector4f(0, 0, 1), 0.1f);
    data->m_transform_OS_KS[0].set(r, zvVector4f(0.5f, 0.1f, 0.2f));

    zvpTest::Fixture f;
    zvpSolverResults* results = reinterpret_cast<zvpSolverResults*>(f.m_runtime);
    // Has to be written before the build: the friction row takes its right-hand side from this
    // stored value, 36 * 0.25 = 9.
    results[0].m_internalSolverData = 0.25f;
    data->buildJacobian(f.m_in, f.m_out);

    // Nearest point (0.5, 0, 0) at parameter 0.25; tangent x, perpendicular y, binormal z;
    // p0 = o - 0.5 x. Right-hand sides: 36 times the gaps and the dot products.
    zvReal parameter;
    // The parameter sits right behind the eight results. It is 0.25 because x = 0.5 is a quarter
    // of the first segment's length 2.
    std::memcpy(&parameter, f.m_runtime + 64, 4);
    EXPECT_FLOAT_EQ(parameter, 0.25f);
    // A 32-byte header, then friction at 32, two linear rows at 96 and 144, three angular rows at
    // 192, 224 and 256, and the end limits at 288, which finish at 352. The reads below rely on
    // these offsets, so a mismatch stops the test here.
    ASSERT_EQ(f.written(), 32 + 64 + 2 * 48 + 3 * 32 + 64);
    EXPECT_EQ(f.typeAt(32), zvpJacobianSchema::SCHEMA_TYPE_1D_FRICTION);
    const auto& friction = f.at<zvpJacobian1dFrictionSchema>(32);
    expectPoint(friction.m_jac.m_linear0, 1, 0, 0, 1e-5f);
    EXPECT_FLOAT_EQ(friction.m_jac.getRhs().getReal(), 36.0f * 0.25f);
    // The limit is a force in the data but an impulse in the row: 6 times a step of 1/60 is 0.1.
    EXPECT_FLOAT_EQ(friction.m_maxFrictionImpulse, 6.0f / 60.0f);

    struct Linear
    {
        int offset;
        float x, y, z, rhs;
    };
    // The attachment point is off the path by 0.1 in y and 0.2 in z, giving -36 * 0.1 and -36 *
    // 0.2.
    for (const Linear& l : {Linear{96, 0, 1, 0, -3.6f}, Linear{144, 0, 0, 1, -7.2f}})
    {
        EXPECT_EQ(f.typeAt(l.offset), zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL);
        const zvp1Lin2AngJacobian& jac = f.at<zvpJacobian1dBilateralSchema>(l.offset).m_jac;
        expectPoint(jac.m_linear0, l.x, l.y, l.z, 1e-5f);
        EXPECT_NEAR(jac.getRhs().getReal(), l.rhs, 1e-5f);
    }

    // About a1 drives t.a2 (0); about -a2 drives t.a1 (-sin 0.1); about a0 drives a2.(-z) (-1).
    const float s = std::sin(0.1f), co = std::cos(0.1f);
    struct Angular
    {
        int offset;
        float x, y, z, rhs;
    };
    // The turned frame has the columns a0 = (0.995, 0.0998, 0), a1 = (-0.0998, 0.995, 0) and a2 =
    // (0, 0, 1). The second row's right-hand side is therefore 36 * 0.0998, about 3.59.
    for (const Angular& g :
         {Angular{192, -s, co, 0, 0.0f}, Angular{224, 0, 0, -1, 36.0f * s}, Angular{256, co, s, 0, 36.0f}})
    {
        EXPECT_EQ(f.typeAt(g.offset), zvpJacobianSchema::SCHEMA_TYPE_1D_ANGULAR);
        const zvp2AngJacobian& jac = f.at<zvpJacobian1dAngularSchema>(g.offset).m_jac;
        expectPoint(jac.m_angular[0], g.x, g.y, g.z, 1e-5f);
        EXPECT_NEAR(jac.getRhs().getReal(), g.rhs, 1e-4f);
    }

    // The ends of the open path: [0, 4] along x from p0, the point 0.5 along.
    EXPECT_EQ(f.typeAt(288), zvpJacobianSchema::SCHEMA_TYPE_1D_LINEAR_LIMITS);
    const auto& ends = f.at<zvpJacobian1dLinearLimitsSchema>(288);
    expectPoint(ends.m_jac.m_linear0, 1, 0, 0, 1e-5f);
    // The point is 0.5 along the path, so 36 * 0.5 = 18. The range is the path's total length 4,
    // scaled by the same 36 and negated.
    EXPECT_FLOAT_EQ(ends.m_jac.getRhs().getReal(), 18.0f);
    EXPECT_FLOAT_EQ(ends.m_minRhs, 0.0f);
    EXPECT_FLOAT_EQ(ends.m_maxRhs, -4.0f * 36.0f);
    data->removeReference();
}

TEST(zvpPointToPathConstraintData, RowsFollowFrictionOrientationModeAndLoop)
{
    typedef zvpPointToPathConstraintData D;
    struct Case
    {
        zvReal friction;
        int mode;
        bool closed;
        int bytes;
    };
    // Zero friction leaves out the 64-byte friction row, a closed path the 64-byte end limits.
    // Allowing spin takes two angular rows of 32 bytes instead of three. The totals are 128, 192
    // and 256.
    const Case cases[] = {
        {0.0f, D::CONSTRAIN_ORIENTATION_NONE, true, 32 + 2 * 48},
        {0.0f, D::CONSTRAIN_ORIENTATION_NONE, false, 32 + 2 * 48 + 64},
        {1.0f, D::CONSTRAIN_ORIENTATION_ALLOW_SPIN, true, 32 + 64 + 2 * 48 + 2 * 32},
    };
    for (const Case& k : cases)
    {
        Curve c;
        corner(c.m_curve);
        // The flag alone decides about the end limits; this curve's last point does not meet its
        // first.
        c->setClosedLoop(k.closed);
        D* data = new D;
        data->setPath(c.m_curve);
        data->m_maxFrictionForce = k.friction;
        data->m_angularConstrainedDOF = zvInt8(k.mode);
        zvpTest::Fixture f;
        data->buildJacobian(f.m_in, f.m_out);
        EXPECT_EQ(f.written(), k.bytes);
        // The solver reaches the same rows through the bridge atom (the headers point at different runtimes).
        zvpConstraintData::ConstraintInfo info;
        data->getConstraintInfo(info);
        zvpTest::Fixture walk;
        zvpBuildJacobianFromAtoms(info.m_atoms, int(info.m_sizeOfAllAtoms), walk.m_in, walk.m_out);
        // Stops on a wrong length, so the comparison below stays within bytes that both builds
        // have written.
        ASSERT_EQ(walk.written(), k.bytes);
        EXPECT_EQ(walk.typeAt(0), f.typeAt(0));
        // Starts behind the 32-byte header, whose contents differ between the two fixtures.
        EXPECT_EQ(std::memcmp(walk.m_buffer + 32, f.m_buffer + 32, size_t(k.bytes - 32)), 0);
        data->removeReference();
    }

    // Without a path nothing is built and nothing crashes.
    D* empty = new D;
    zvpTest::Fixture f;
    zvTest::MessageCapture capture;
    empty->buildJacobian(f.m_in, f.m_out);
    EXPECT_TRUE(capture.hasId(0x2b7f0e41));
    EXPECT_EQ(f.written(), 0);
    empty->removeReference();
}
