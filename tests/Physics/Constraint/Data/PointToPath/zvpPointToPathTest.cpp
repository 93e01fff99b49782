#include <Physics/Constraint/Data/PointToPath/zvpLinearParametricCurve.h>
#include <Physics/Constraint/Data/PointToPath/zvpPointToPathConstraintData.h>
#include <Physics/Constraint/Data/Util/zvpConstraintDataUtils.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
    struct Curve
    {
        Curve() : m_curve(new zvpLinearParametricCurve) {}
        ~Curve() { m_curve->removeReference(); }
        zvpLinearParametricCurve* operator->() const { return m_curve; }
        zvpLinearParametricCurve* m_curve;
    };

    void expectPoint(const zvVector4f& p, float x, float y, float z, float tolerance = 1e-6f)
    {
        EXPECT_NEAR(p.getComponent(0), x, tolerance);
        EXPECT_NEAR(p.getComponent(1), y, tolerance);
        EXPECT_NEAR(p.getComponent(2), z, tolerance);
    }

    /// (0,0,0), (2,0,0), (2,2,0).
    void corner(zvpLinearParametricCurve* c)
    {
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
    c->getPoint(1.5f, p);
    expectPoint(p, 2, 1, 0);
    c->getPoint(5.0f, p);
    expectPoint(p, 2, 2, 0);
    c->getPoint(-0.5f, p);
    expectPoint(p, -1, 0, 0);
    EXPECT_FLOAT_EQ(c->getLengthFromStart(1.5f), 3.0f);
    EXPECT_FLOAT_EQ(c->getEnd(), 2.0f);

    EXPECT_FLOAT_EQ(c->getNearestPoint(0.0f, zvVector4f(3, 1, 0), p), 1.5f);
    expectPoint(p, 2, 1, 0);

    c->getTangent(0.995f, p);
    const float n = 1.0f / std::sqrt(0.75f * 0.75f + 0.25f * 0.25f);
    expectPoint(p, 0.75f * n, 0.25f * n, 0, 1e-3f);
    c->getTangent(0.5f, p);
    expectPoint(p, 1, 0, 0, 1e-3f);

    // The copy keeps the curve's smoothing.
    c->setSmoothingFactor(0.2f);
    zvpParametricCurve* copy = c->clone();
    EXPECT_EQ(static_cast<zvpLinearParametricCurve*>(copy)->getSmoothingFactor(), 0.2f);
    copy->removeReference();
}

TEST(zvpLinearParametricCurve, DegenerateCurvesAnswerNeutrally)
{
    Curve single;
    single->addPoint(zvVector4f(1, 2, 3));
    zvVector4f p;
    single->getPoint(0.5f, p);
    expectPoint(p, 1, 2, 3);
    single->getTangent(0.5f, p);
    expectPoint(p, 0, 0, 0);
    EXPECT_EQ(single->getLengthFromStart(0.5f), 0.0f);
    {
        zvTest::MessageCapture capture;
        single->getNearestPoint(0.0f, zvVector4f(0, 0, 0), p);
        EXPECT_TRUE(capture.hasId(0x5967b43a));
    }

    // A zero-length segment in the middle: no division by zero.
    Curve repeated;
    repeated->addPoint(zvVector4f(0, 0, 0));
    repeated->addPoint(zvVector4f(1, 0, 0));
    repeated->addPoint(zvVector4f(1, 0, 0));
    repeated->addPoint(zvVector4f(1, 1, 0));
    const zvReal u = repeated->getNearestPoint(0.0f, zvVector4f(0.5f, 0.2f, 0), p);
    EXPECT_TRUE(std::isfinite(u));
    expectPoint(p, 0.5f, 0, 0);
    repeated->getTangent(1.5f, p);
    EXPECT_TRUE(std::isfinite(p.getComponent(0)));
}

TEST(zvpLinearParametricCurve, ClosedLoopRetriesAcrossTheSeamOnce)
{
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
    expectPoint(p, 0.2f, 0, 0, 1e-5f);
    EXPECT_TRUE(u < 0.25f || u > 3.75f);
}

TEST(zvpLinearParametricCurve, NearestMatchesBruteForceOnRandomPolylines)
{
    // Gently bending open polylines and queries close to a segment's inner part, away from the
    // corner regions where the search answers a point just beside the corner.
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int trial = 0; trial < 300; ++trial)
    {
        Curve c;
        const int n = 2 + int(rng() % 7);
        std::vector<zvVector4f> points;
        for (int i = 0; i < n; ++i)
        {
            const zvVector4f q(float(i) * 3.0f + 0.5f * unit(rng), 0.5f * unit(rng), 0.5f * unit(rng));
            points.push_back(q);
            c->addPoint(q);
        }
        const int segment = int(rng() % unsigned(n - 1));
        zvVector4f query = points[segment];
        zvVector4f d = points[segment + 1];
        d.sub(points[segment]);
        query.addMul(d, zvSimdReal(0.1f + 0.8f * (0.5f + 0.5f * unit(rng))));
        query.add(zvVector4f(0.05f * unit(rng), 0.05f * unit(rng), 0.05f * unit(rng)));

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
        c->getNearestPoint(float(rng() % unsigned(n)), query, nearest);
        nearest.sub(query);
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
    data->getRuntimeInfo(false, runtime);
    EXPECT_EQ(runtime.m_sizeOfRuntime, 68);
    EXPECT_EQ(runtime.m_numSolverResults, 8);

    data->m_maxFrictionForce = 2.5f;
    data->m_angularConstrainedDOF = zvpPointToPathConstraintData::CONSTRAIN_ORIENTATION_TO_PATH;
    data->m_transform_OS_KS[1].setTranslation(zvVector4f(0, 7, 0));
    auto* copy = static_cast<zvpPointToPathConstraintData*>(zvpConstraintDataUtils::copyConstraintData(data));
    EXPECT_NE(copy->getPath(), data->getPath());
    EXPECT_EQ(copy->getPath()->getEnd(), 2.0f);
    EXPECT_EQ(copy->m_maxFrictionForce, 2.5f);
    EXPECT_EQ(copy->m_angularConstrainedDOF, zvpPointToPathConstraintData::CONSTRAIN_ORIENTATION_TO_PATH);
    EXPECT_EQ(copy->m_transform_OS_KS[1].getTranslation().getComponent(1), 7.0f);
    EXPECT_EQ(copy->m_atoms.m_bridgeAtom.m_constraintData, copy);
    copy->removeReference();
    data->removeReference();
}
