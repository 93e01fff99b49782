#include <Rigidsim/Collide/BoxBox/zvpBoxBoxCollisionDetection.h>

#include <Common/Base/Math/zvMath.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    struct BoxPair
    {
        zvTransformf m_a, m_b;
        zvpBoxBoxCollisionDetection m_det;

        BoxPair(const zvVector4f& halfA, const zvVector4f& halfB, const zvTransformf& b, float tolerance = 0.1f,
                const zvTransformf& a = zvTransformf::getIdentity())
            : m_a(a), m_b(b)
        {
            m_det.m_transformA = &m_a;
            m_det.m_transformB = &m_b;
            m_det.m_aTb.setMulInverseMul(m_a, m_b);
            m_det.m_halfExtentsA = halfA;
            m_det.m_halfExtentsB = halfB;
            m_det.m_tolerance4.set(tolerance, tolerance, tolerance, zvSimdReal_Max.getReal());
            m_det.m_boundaryA.setAdd(halfA, m_det.m_tolerance4);
            m_det.m_boundaryB.setAdd(halfB, m_det.m_tolerance4);
            m_det.m_minEdgeNormalLength.setAll(0.01f);
            m_det.calcRelativeTranslations();
            for (auto& s : m_det.m_separations)
                s.setAll(12345.0f);
        }
    };

    zvTransformf pose(const zvVector4f& axis, float angle, const zvVector4f& t)
    {
        zvQuaternionf q;
        q.setAxisAngle(axis, angle);
        zvTransformf x;
        x.set(q, t);
        return x;
    }

    const zvVector4f s_unit(1, 1, 1);
} // namespace

TEST(zvpBoxBoxCollisionDetection, GapBeyondToleranceWritesNoGroup)
{
    BoxPair p(s_unit, s_unit, pose(zvVector4f(0, 0, 1), 0.0f, zvVector4f(2.5f, 0, 0)));
    EXPECT_EQ(ZV_FAILURE, p.m_det.checkIntersection(p.m_det.m_tolerance4));
    for (const auto& s : p.m_det.m_separations)
        EXPECT_EQ(12345.0f, s.getComponent(0));

    BoxPair touching(s_unit, s_unit, pose(zvVector4f(0, 0, 1), 0.0f, zvVector4f(2.05f, 0, 0)));
    EXPECT_EQ(ZV_SUCCESS, touching.m_det.checkIntersection(touching.m_det.m_tolerance4));
    // Unrotated boxes: every e_i x c_i is degenerate and stored so it is never chosen.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(zvpBoxBoxCollisionDetection::PARALLEL_EDGE_SEPARATION,
                  touching.m_det.m_separations[2 + i].getComponent(i));
}

TEST(zvpBoxBoxCollisionDetection, RestingBoxGivesNearestVertexOfB)
{
    BoxPair p(zvVector4f(2, 2, 1), zvVector4f(0.5f, 0.5f, 0.5f),
              pose(zvVector4f(0, 0, 1), 0.0f, zvVector4f(0.3f, 0.2f, 1.45f)));
    ASSERT_EQ(ZV_SUCCESS, p.m_det.checkIntersection(p.m_det.m_tolerance4));
    zvpBoxBoxManifold manifold;
    zvpFeatureContactPoint fcp;
    zvpBoxBoxFeaturePointPair fpp;
    ASSERT_EQ(zvpBoxBoxCollisionDetection::NEW_POINT, p.m_det.findFeaturePointPair(manifold, fcp, fpp));
    EXPECT_EQ(2, fcp.m_featureIndexA) << "face z of A wins the tie with face z of B";
    EXPECT_EQ(0x70, fcp.m_featureIndexB) << "the corner of B towards A's centre";
    EXPECT_NEAR(-0.05f, fpp.m_distance.getComponent(0), 1e-5f);

    int found = 0;
    zvContactPoint cp;
    p.m_det.calcClosestPoint(found, cp);
    ASSERT_EQ(1, found);
    EXPECT_NEAR(-0.2f, cp.getPosition().getComponent(0), 1e-5f);
    EXPECT_NEAR(-0.3f, cp.getPosition().getComponent(1), 1e-5f);
    EXPECT_NEAR(0.95f, cp.getPosition().getComponent(2), 1e-5f);
    EXPECT_NEAR(-1.0f, cp.getSeparatingNormal().getComponent(2), 1e-6f);
    EXPECT_NEAR(-0.05f, cp.getSeparatingNormal().getComponent(3), 1e-5f);

    // The same pair once remembered.
    manifold.m_contactPoints[0] = fcp;
    manifold.m_numPoints = manifold.m_numFaceVertexPoints = 1;
    p.m_det.checkIntersection(p.m_det.m_tolerance4);
    EXPECT_EQ(zvpBoxBoxCollisionDetection::ALREADY_IN_MANIFOLD, p.m_det.findFeaturePointPair(manifold, fcp, fpp));
    EXPECT_EQ(1, manifold.m_numPoints);
}

TEST(zvpBoxBoxCollisionDetection, BestAxisTiesAndRejections)
{
    BoxPair p(s_unit, s_unit, pose(zvVector4f(0, 0, 1), 0.5f * 3.14159265f, zvVector4f(1.9f, 0, 0)));
    zvpBoxBoxManifold manifold;
    zvpFeatureContactPoint fcp;
    zvpBoxBoxFeaturePointPair fpp;
    auto chosen = [&](float faceAx, float faceBx, float faceBy)
    {
        p.m_det.m_separations[0].set(faceAx, -2, -2, 0);
        p.m_det.m_separations[1].set(faceBx, faceBy, -2, 0);
        for (int g = 2; g < 5; ++g)
            p.m_det.m_separations[g].setAll(zvpBoxBoxCollisionDetection::PARALLEL_EDGE_SEPARATION);
        p.m_det.findFeaturePointPair(manifold, fcp, fpp);
        return int(fcp.m_featureIndexA);
    };
    EXPECT_EQ(5, chosen(-0.1f, -2, -0.1f)) << "different lanes: the larger code, face of B";
    EXPECT_EQ(0, chosen(-0.1f, -0.1f, -2)) << "same lane: the earlier group";

    // Boxes far apart with every axis left open: each candidate fails, eight lanes are used up.
    BoxPair far(s_unit, s_unit, pose(zvVector4f(1, 1, 0), 0.3f, zvVector4f(10, 7, 5)));
    for (auto& s : far.m_det.m_separations)
        s.setZero();
    zvTest::MessageCapture cap;
    EXPECT_EQ(zvpBoxBoxCollisionDetection::NOT_FOUND, far.m_det.findFeaturePointPair(manifold, fcp, fpp));
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    int used = 0;
    for (const auto& s : far.m_det.m_separations)
        for (int k = 0; k < 3; ++k)
            used += s.getComponent(k) == -zvSimdReal_Max.getReal();
    EXPECT_EQ(8, used);
}

TEST(zvpBoxBoxCollisionDetection, SeparationsMatchAxisProjections)
{
    std::mt19937 rng(35);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int trial = 0; trial < 300; ++trial)
    {
        zvVector4f axis(u(rng), u(rng), u(rng));
        if (axis.lengthSquared<3>().getReal() < 0.01f)
            continue;
        axis.normalize<3>();
        const zvVector4f ha(0.5f + std::fabs(u(rng)), 0.5f + std::fabs(u(rng)), 0.5f + std::fabs(u(rng)));
        const zvVector4f hb(0.5f + std::fabs(u(rng)), 0.5f + std::fabs(u(rng)), 0.5f + std::fabs(u(rng)));
        BoxPair p(ha, hb, pose(axis, 3.0f * u(rng), zvVector4f(2 * u(rng), 2 * u(rng), 2 * u(rng))), 1e30f);
        ASSERT_EQ(ZV_SUCCESS, p.m_det.checkIntersection(p.m_det.m_tolerance4));
        const zvRotationf& r = p.m_det.m_aTb.getRotation();
        const zvVector4f& t = p.m_det.m_translationA;
        double c[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                c[j][i] = r.getElement(i, j); // c[j] is B's axis j
        auto separation = [&](const double* l)
        {
            double rA = 0, rB = 0, proj = 0;
            for (int k = 0; k < 3; ++k)
            {
                rA += ha.getComponent(k) * std::fabs(l[k]);
                rB += hb.getComponent(k) * std::fabs(c[k][0] * l[0] + c[k][1] * l[1] + c[k][2] * l[2]);
                proj += t.getComponent(k) * l[k];
            }
            return std::fabs(proj) - rA - rB;
        };
        for (int k = 0; k < 3; ++k)
        {
            const double e[3] = {k == 0 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0};
            EXPECT_NEAR(separation(e), p.m_det.m_separations[0].getComponent(k), 1e-4) << trial;
            EXPECT_NEAR(separation(c[k]), p.m_det.m_separations[1].getComponent(k), 1e-4) << trial;
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
            {
                // e_i x c_j
                double l[3] = {0, 0, 0};
                const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
                l[i1] = -c[j][i2];
                l[i2] = c[j][i1];
                const double len = std::sqrt(l[i1] * l[i1] + l[i2] * l[i2]);
                const float stored = p.m_det.m_separations[2 + i].getComponent(j);
                if (len < 0.0011)
                    continue; // near the degenerate threshold either answer is right
                for (double& x : l)
                    x /= len;
                EXPECT_NEAR(separation(l), stored, 1e-3 * (1.0 + 1.0 / len)) << trial << " edge " << i << j;
            }
    }
}
