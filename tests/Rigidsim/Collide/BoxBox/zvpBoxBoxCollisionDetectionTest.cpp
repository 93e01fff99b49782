/*
 * Exercises box against box contact generation at two levels. The early tests set up a detector by
 * hand through BoxPair, run its axis check and feature search separately, and compare the stored
 * separations with plain projections. The later ones go through Stack, which builds a fresh
 * detector for each step but keeps one manifold and one contact manager across steps, so contact
 * ids can be followed from step to step. In both cases the axis check has to fill the separations
 * before a search can choose from them, unless the test writes them itself.
 */
#include <Rigidsim/Collide/BoxBox/zvpBoxBoxCollisionDetection.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>

#include <Common/Base/Math/zvMath.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    // The detector keeps pointers to m_a and m_b of this very object, so a copied pair would still
    // look at the poses of the one it was copied from. Build it in place and leave it there.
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
            // This is inverse(A) times B, which expresses B in A's space. With A at identity it
            // equals B's own pose.
            m_det.m_aTb.setMulInverseMul(m_a, m_b);
            m_det.m_halfExtentsA = halfA;
            m_det.m_halfExtentsB = halfB;
            // The fourth lane holds the largest float, so a lane by lane comparison against the
            // tolerance is not decided by w.
            m_det.m_tolerance4.set(tolerance, tolerance, tolerance, zvSimdReal_Max.getReal());
            // Half extents grown by the tolerance: a unit half extent with the default tolerance
            // gives 1.1 on each axis.
            m_det.m_boundaryA.setAdd(halfA, m_det.m_tolerance4);
            m_det.m_boundaryB.setAdd(halfB, m_det.m_tolerance4);
            m_det.m_minEdgeNormalLength.setAll(0.01f);
            m_det.calcRelativeTranslations();
            // The marker value lets a test see whether checkIntersection stored anything in a
            // group or left before reaching it.
            for (auto& s : m_det.m_separations)
                s.setAll(12345.0f);
        }
    };

    // Builds a pose from a rotation about the axis, in radians, and a translation. Several tests
    // pass an angle of zero to get boxes that stay aligned.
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
    // Along x the gap is 2.5 - 1 - 1 = 0.5, well over the tolerance of 0.1, so the check must fail
    // before it stores even the face axes.
    BoxPair p(s_unit, s_unit, pose(zvVector4f(0, 0, 1), 0.0f, zvVector4f(2.5f, 0, 0)));
    EXPECT_EQ(ZV_FAILURE, p.m_det.checkIntersection(p.m_det.m_tolerance4));
    for (const auto& s : p.m_det.m_separations)
        EXPECT_EQ(12345.0f, s.getComponent(0));

    // Here the gap is 2.05 - 1 - 1 = 0.05. The boxes do not touch, yet they lie within the
    // tolerance, and that counts as success.
    BoxPair touching(s_unit, s_unit, pose(zvVector4f(0, 0, 1), 0.0f, zvVector4f(2.05f, 0, 0)));
    EXPECT_EQ(ZV_SUCCESS, touching.m_det.checkIntersection(touching.m_det.m_tolerance4));
    // Unrotated boxes: every e_i x c_i is degenerate and stored so it is never chosen.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(zvpBoxBoxCollisionDetection::PARALLEL_EDGE_SEPARATION,
                  touching.m_det.m_separations[2 + i].getComponent(i));
}

TEST(zvpBoxBoxCollisionDetection, RestingBoxGivesNearestVertexOfB)
{
    // B's lower face lies at 1.45 - 0.5 = 0.95, so it is 0.05 inside A's top at 1. B is offset
    // towards positive x, y and z, which makes its nearest corner the one at its negative end on
    // all three axes.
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
    // The contact lies on B's corner: 0.3 - 0.5 = -0.2, 0.2 - 0.5 = -0.3 and 1.45 - 0.5 = 0.95.
    EXPECT_NEAR(-0.2f, cp.getPosition().getComponent(0), 1e-5f);
    EXPECT_NEAR(-0.3f, cp.getPosition().getComponent(1), 1e-5f);
    EXPECT_NEAR(0.95f, cp.getPosition().getComponent(2), 1e-5f);
    // The normal points from B down to A, and its w component carries the signed distance,
    // negative when the boxes overlap.
    EXPECT_NEAR(-1.0f, cp.getSeparatingNormal().getComponent(2), 1e-6f);
    EXPECT_NEAR(-0.05f, cp.getSeparatingNormal().getComponent(3), 1e-5f);

    // The same pair once remembered.
    manifold.m_contactPoints[0] = fcp;
    // The two counts go together: this entry is a face against a vertex, so it has to be counted
    // in both.
    manifold.m_numPoints = manifold.m_numFaceVertexPoints = 1;
    // The separations are computed afresh because a search can overwrite lanes it has used up, as
    // the boxes placed far apart in the next test show.
    p.m_det.checkIntersection(p.m_det.m_tolerance4);
    EXPECT_EQ(zvpBoxBoxCollisionDetection::ALREADY_IN_MANIFOLD, p.m_det.findFeaturePointPair(manifold, fcp, fpp));
    EXPECT_EQ(1, manifold.m_numPoints);
}

TEST(zvpBoxBoxCollisionDetection, BestAxisTiesAndRejections)
{
    // A quarter turn about z lays B's y axis along A's x axis, so the face of A in x and the face
    // of B in y both really have a separation of 1.9 - 2 = -0.1.
    BoxPair p(s_unit, s_unit, pose(zvVector4f(0, 0, 1), 0.5f * 3.14159265f, zvVector4f(1.9f, 0, 0)));
    zvpBoxBoxManifold manifold;
    zvpFeatureContactPoint fcp;
    zvpBoxBoxFeaturePointPair fpp;
    // Writes the separations directly, so a tie can be staged exactly without rounding from the
    // axis check. The edge groups get the value that is never chosen, which leaves the six face
    // axes to compete. The manifold stays empty, so no candidate is turned down as already held.
    auto chosen = [&](float faceAx, float faceBx, float faceBy)
    {
        p.m_det.m_separations[0].set(faceAx, -2, -2, 0);
        p.m_det.m_separations[1].set(faceBx, faceBy, -2, 0);
        for (int g = 2; g < 5; ++g)
            p.m_det.m_separations[g].setAll(zvpBoxBoxCollisionDetection::PARALLEL_EDGE_SEPARATION);
        p.m_det.findFeaturePointPair(manifold, fcp, fpp);
        return int(fcp.m_featureIndexA);
    };
    // Lane y of group 1 comes back as 5 and lane x of group 0 as 0. With both at -0.1, the winner
    // depends only on where the equal values sit.
    EXPECT_EQ(5, chosen(-0.1f, -2, -0.1f)) << "different lanes: the larger code, face of B";
    EXPECT_EQ(0, chosen(-0.1f, -0.1f, -2)) << "same lane: the earlier group";

    // Boxes far apart with every axis left open: each candidate fails, eight lanes are used up.
    BoxPair far(s_unit, s_unit, pose(zvVector4f(1, 1, 0), 0.3f, zvVector4f(10, 7, 5)));
    // Zero in all lanes makes the fifteen axes equally good, so the search has to work through
    // candidates one after another instead of settling on a clear best.
    for (auto& s : far.m_det.m_separations)
        s.setZero();
    zvTest::MessageCapture cap;
    EXPECT_EQ(zvpBoxBoxCollisionDetection::NOT_FOUND, far.m_det.findFeaturePointPair(manifold, fcp, fpp));
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    // A rejected candidate is marked by writing -zvSimdReal_Max into its lane, so counting those
    // lanes tells how many tries were made. The search gives up after eight although seven of the
    // fifteen are still open.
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
        // A very short random vector has no dependable direction, so it is dropped before
        // normalizing.
        if (axis.lengthSquared<3>().getReal() < 0.01f)
            continue;
        axis.normalize<3>();
        const zvVector4f ha(0.5f + std::fabs(u(rng)), 0.5f + std::fabs(u(rng)), 0.5f + std::fabs(u(rng)));
        const zvVector4f hb(0.5f + std::fabs(u(rng)), 0.5f + std::fabs(u(rng)), 0.5f + std::fabs(u(rng)));
        // The huge tolerance keeps any axis from ending the check early, so all five groups are
        // filled and can be compared even when the boxes are apart.
        BoxPair p(ha, hb, pose(axis, 3.0f * u(rng), zvVector4f(2 * u(rng), 2 * u(rng), 2 * u(rng))), 1e30f);
        ASSERT_EQ(ZV_SUCCESS, p.m_det.checkIntersection(p.m_det.m_tolerance4));
        const zvRotationf& r = p.m_det.m_aTb.getRotation();
        const zvVector4f& t = p.m_det.m_translationA;
        double c[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                c[j][i] = r.getElement(i, j); // c[j] is B's axis j
        // The separating axis formula in A's space: the distance of the centres along l, less the
        // reach of each box along l. For unit boxes 2.5 apart in x and l along x it gives 2.5 - 1
        // - 1 = 0.5. The axis l must have unit length, or the result is scaled by its length.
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
                // The cross product of a unit axis with c_j has no component along i and just
                // swaps the other two, one with its sign changed. For i = 0 it is (0, -c.z, c.y).
                const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
                l[i1] = -c[j][i2];
                l[i2] = c[j][i1];
                // Both edges are unit vectors, so this length is the sine of the angle between
                // them and goes to zero as they become parallel.
                const double len = std::sqrt(l[i1] * l[i1] + l[i2] * l[i2]);
                const float stored = p.m_det.m_separations[2 + i].getComponent(j);
                if (len < 0.0011)
                    continue; // near the degenerate threshold either answer is right
                for (double& x : l)
                    x /= len;
                // Dividing by a short length magnifies rounding, so the allowed error grows with 1
                // / len: about 0.002 for perpendicular edges and about 0.1 when len is 0.01.
                EXPECT_NEAR(separation(l), stored, 1e-3 * (1.0 + 1.0 / len)) << trial << " edge " << i << j;
            }
    }
}

TEST(zvpBoxBoxManifold, AddRefusesDuplicatesAndANinthPoint)
{
    zvpBoxBoxManifold m;
    const zvpCdBody body;
    zvTest::MessageCapture cap;
    // The return value is the slot the point went into, counted from 0, and -1 stands for a
    // refusal.
    for (int i = 0; i < zvpBoxBoxManifold::MAX_POINTS; ++i)
        EXPECT_EQ(i, m.addPoint(body, body, {zvUint8(i), 0x70, zvUint16(i)}));
    EXPECT_TRUE(m.isFull());
    // The held entry has contact id 3 and this one has id 0, so the two feature indices alone
    // decide what counts as a duplicate.
    EXPECT_EQ(-1, m.addPoint(body, body, {3, 0x70, 0})) << "a pair already held";
    EXPECT_EQ(-1, m.addPoint(body, body, {0x81, 0x12, 0})) << "a ninth pair";
    // Each refusal reports one message. The sum of both ids is checked, so the test does not
    // depend on which refusal uses which id.
    EXPECT_EQ(2, cap.countId(0x5B0B0A10) + cap.countId(0x5B0B0A11));
    EXPECT_EQ(8, m.m_numPoints);

    // Removing a point must drop the complete flag, otherwise a manifold with a corner missing
    // would still pass for finished.
    m.setComplete(true);
    EXPECT_EQ(2, m.removePoint(2));
    EXPECT_FALSE(m.isComplete());
    EXPECT_EQ(7, m.m_numPoints);
    EXPECT_EQ(7, m.m_contactPoints[2].m_featureIndexA) << "the last entry fills the slot";
    EXPECT_EQ(0, m.m_numFaceVertexPoints);
}

namespace
{
    // Stands in for a real contact manager: it hands out ids, records removals and can be told to
    // refuse. The remaining overrides exist only because the base class demands them.
    class CountingContactMgr : public zvpContactMgr
    {
    public:
        CountingContactMgr() : zvpContactMgr(TYPE_NULL_CONTACT_MGR) {}
        zvUint16 addContactPoint(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&,
                                 zvpProcessCollisionOutput&, const zvpGskCache*, zvContactPoint&) override
        {
            // Counts requests, including refused ones, so a test can tell a refusal from never
            // having been asked.
            ++m_added;
            return m_refuse ? zvUint16(ZV_INVALID_CONTACT_POINT) : m_nextId++;
        }
        void reserveContactPoints(zvResult& r, int) override { r = ZV_SUCCESS; }
        void removeContactPoint(zvUint16 id, zvpConstraintOwner*) override { m_removed.push_back(id); }
        void processContact(const zvpCollidable&, const zvpCollidable&, const zvpProcessCollisionInput&,
                            zvpProcessCollisionData&) override
        {
        }
        int addToi(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&, zvpProcessCollisionOutput&,
                   zvReal, zvContactPoint&, const zvpGskCache&, zvReal&, zvpContactPointProperties&) override
        {
            return 0;
        }
        void removeToi(zvpConstraintOwner*, zvpContactPointProperties&) override {}

        bool m_refuse = false;
        int m_added = 0;
        // Ids only go up and are not given out again, so an unchanged id proves that a point was
        // kept rather than removed and added anew. Starting at 10 keeps them apart from slot
        // numbers 0 to 7.
        zvUint16 m_nextId = 10;
        std::vector<zvUint16> m_removed;
    };

    /// Box B (half 0.5) over box A (half 2, 2, 0.5 unless given), stepped like the agent does.
    struct Stack
    {
        zvVector4f m_halfA = zvVector4f(2, 2, 0.5f);
        zvVector4f m_halfB = zvVector4f(0.5f, 0.5f, 0.5f);
        zvTransformf m_a = zvTransformf::getIdentity();
        zvpBoxBoxManifold m_manifold;
        CountingContactMgr m_mgr;
        zvpProcessCollisionInput m_input;
        zvpProcessCollisionOutput m_output;
        zvpCdBody m_body;
        /// B's travel relative to A over the last step, as the agents hand it on.
        zvVector4f m_motion = zvVector4f(0, 0, 0, 0);

        // This has to agree with the 0.1 that step passes to BoxPair, since the detector gets its
        // tolerance from both places.
        Stack() { m_input.m_tolerance = 0.1f; }

        // Runs one step and returns the number of points. Only the manifold, the contact manager
        // and the settings carry over; the output is reset first, so it holds the points of this
        // step alone.
        int step(const zvTransformf& b)
        {
            BoxPair p(m_halfA, m_halfB, b, 0.1f, m_a);
            p.m_det.m_bodyA = p.m_det.m_bodyB = &m_body;
            p.m_det.m_env = &m_input;
            p.m_det.m_contactMgr = &m_mgr;
            p.m_det.m_result = &m_output;
            p.m_det.m_motion = m_motion;
            m_output.reset();
            return p.m_det.calcManifold(m_manifold);
        }
        // Sorted, so that two steps compare equal even if the manifold lists its points in another
        // order.
        std::vector<zvUint16> ids() const
        {
            std::vector<zvUint16> r;
            for (int i = 0; i < m_output.getNumContactPoints(); ++i)
                r.push_back(m_output.m_contactPoints[i].m_contactPointId);
            std::sort(r.begin(), r.end());
            return r;
        }
    };

    zvTransformf resting(float tiltAboutX = 0.0f)
    {
        // Half the height of a cube of half extent 0.5 turned about x. Placed with it, the lowest
        // part of B is always 0.01 inside A's top at 0.5: the centre is at z 0.99 without tilt and
        // at about 1.098 for a tilt of 0.25.
        const float lowest = 0.5f * (std::cos(tiltAboutX) + std::sin(std::fabs(tiltAboutX)));
        return pose(zvVector4f(1, 0, 0), tiltAboutX, zvVector4f(0.3f, 0.2f, 0.5f + lowest - 0.01f));
    }
} // namespace

TEST(zvpBoxBoxManifold, RestingBoxKeepsFourPointsAndTheirIds)
{
    Stack s;
    EXPECT_EQ(4, s.step(resting()));
    EXPECT_EQ(4, s.m_manifold.m_numFaceVertexPoints);
    EXPECT_TRUE(s.m_manifold.isComplete());
    const std::vector<zvUint16> first = s.ids();
    EXPECT_EQ((std::vector<zvUint16>{10, 11, 12, 13}), first);
    for (int i = 0; i < 4; ++i)
    {
        const zvContactPoint& c = s.m_output.m_contactPoints[i].m_contact;
        EXPECT_NEAR(-1.0f, c.getSeparatingNormal().getComponent(2), 1e-6f);
        EXPECT_NEAR(-0.01f, c.getSeparatingNormal().getComponent(3), 1e-5f);
        EXPECT_NEAR(0.49f, c.getPosition().getComponent(2), 1e-5f) << "B's corner";
    }
    // Repeating the same pose must neither add nor remove anything, so the manager still counts
    // four requests afterwards.
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(4, s.step(resting()));
        EXPECT_EQ(first, s.ids());
    }
    EXPECT_EQ(4, s.m_mgr.m_added);
    EXPECT_TRUE(s.m_mgr.m_removed.empty());

    // Lifted clear: each point is removed once and nothing is searched for.
    zvTransformf lifted = resting();
    // B's underside is now at 1.3 - 0.5 = 0.8, which is 0.3 above A and out of tolerance.
    lifted.getTranslation().setComponent(2, 1.3f);
    EXPECT_EQ(0, s.step(lifted));
    std::vector<zvUint16> removed = s.m_mgr.m_removed;
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(first, removed);
    EXPECT_EQ(0, s.m_manifold.m_numPoints);
    EXPECT_EQ(0.0f, s.m_manifold.m_cachedNormal.getComponent(3));
}

TEST(zvpBoxBoxManifold, BoxSquareOnAnEqualBoxGetsFourPointsWhateverItsRoundingTilt)
{
    // Two unit boxes of a column in a dropped pile, as a step left them: A 2 cm above B, B turned by a few
    // 1e-7 radians by the rounding of its integration. The corners of the touching faces are equally deep
    // but for that rounding, and all four must join the first one found.
    zvTransformf a, b;
    a.setIdentity();
    a.getTranslation().set(0x1.8p-1f, 0x1.8da20cp+3f, 0x1.8p-1f);
    // Hexadecimal floats keep each bit of the pose, as the case depends on tilts of about 2e-7
    // that a rounded decimal could lose. Each group of three is a column. Up is y in this test,
    // not z.
    const float r[9] = {0x1p+0f,        -0x1.b2e64p-23f, -0x1.dda1bcp-41f, 0x1.b2e64p-23f, 0x1p+0f,
                        0x1.146b2p-23f, 0x1.cef50cp-41f, -0x1.146b2p-23f,  0x1p+0f};
    zvRotationf rot;
    for (int i = 0; i < 3; ++i)
        rot.setColumn(i, zvVector4f(r[3 * i], r[3 * i + 1], r[3 * i + 2]));
    b.set(rot, zvVector4f(0x1.7fff58p-1f, 0x1.6cfa34p+3f, 0x1.7fff52p-1f));
    Stack s;
    s.m_halfA = zvVector4f(0.5f, 0.5f, 0.5f);
    s.m_a = a;
    EXPECT_EQ(4, s.step(b));
    EXPECT_EQ(4, s.m_manifold.m_numFaceVertexPoints);
    EXPECT_TRUE(s.m_manifold.isComplete());
}

TEST(zvpBoxBoxManifold, DeepOverlapHoldsOnePointForEachCorner)
{
    // An equal box square over the other and up to 0.16 m into it, as a box falling onto a column lands in
    // one step: each corner of the touching faces is one contact, whichever box's vertex stands for it,
    // however far apart the two vertices lie along the normal.
    const float overlaps[] = {0.01f, 0.09f, 0.12f, 0.16f};
    // The stack's tolerance is 0.1, so two of the overlaps lie below it and two above. In the
    // deeper ones, the vertices of A and B at the same corner are farther apart than the
    // tolerance, yet must not count twice.
    for (const float overlap : overlaps)
    {
        Stack s;
        s.m_halfA = zvVector4f(0.5f, 0.5f, 0.5f);
        EXPECT_EQ(4, s.step(pose(zvVector4f(0, 0, 1), 0.0f, zvVector4f(0.0f, 0.0f, 1.0f - overlap))))
            << overlap;
        EXPECT_EQ(4, s.m_manifold.m_numFaceVertexPoints) << overlap;
        EXPECT_TRUE(s.m_manifold.isComplete()) << overlap;
        for (int i = 0; i < s.m_output.getNumContactPoints(); ++i)
            EXPECT_NEAR(-overlap, s.m_output.m_contactPoints[i].m_contact.getSeparatingNormal().getComponent(3),
                        1e-5f)
                << overlap;
    }
}

TEST(zvpBoxBoxManifold, SmallTiltedBoxKeepsTheFourCornersOfItsFace)
{
    // A box of 0.101 m edges, just over the tolerance, turned 10 degrees about x and 1 cm into a larger box:
    // the four corners of its lower face lie 0.101 m apart along its edges, and each is its own contact,
    // though two neighbours across the turned edge lie only 0.0995 m apart across the contact plane.
    const float h = 0.0505f, tilt = 10.0f * 3.14159265f / 180.0f;
    Stack s;
    s.m_halfB = zvVector4f(h, h, h);
    EXPECT_EQ(4, s.step(pose(zvVector4f(1, 0, 0), tilt,
                             zvVector4f(0.3f, 0.2f, 0.5f + h * (std::cos(tilt) + std::sin(tilt)) - 0.01f))));
    EXPECT_EQ(4, s.m_manifold.m_numFaceVertexPoints);
    EXPECT_TRUE(s.m_manifold.isComplete());
}

TEST(zvpBoxBoxManifold, FaceClosingFastGetsItsCornersPastTheTolerance)
{
    // B turned 0.002 rad about a diagonal comes face down towards A with its lowest corner 0.0999 m away and
    // the other three of that face 1.4 to 2.8 mm past the tolerance, as a box falling onto a column meets it.
    const zvTransformf turned = pose(zvVector4f(0.70710678f, 0.70710678f, 0), 0.002f, zvVector4f(0.3f, 0.2f, 0));
    float lowest = 1e9f;
    // The three low bits of c choose the signs of a corner, so 0 to 7 visits all eight. Taking the
    // minimum after the turn gives the height needed to place the lowest corner exactly 0.0999
    // above A.
    for (int c = 0; c < 8; ++c)
    {
        zvVector4f corner(c & 1 ? 0.5f : -0.5f, c & 2 ? 0.5f : -0.5f, c & 4 ? 0.5f : -0.5f), p;
        p.setRotatedDir(turned.getRotation(), corner);
        lowest = std::min(lowest, p.getComponent(2));
    }
    zvTransformf b = turned;
    b.getTranslation().setComponent(2, 0.5f + 0.0999f - lowest);

    struct Case
    {
        const char* m_what;
        zvVector4f m_motion;
        int m_points;
    };
    // The farthest corner is about 2.8 mm past the tolerance. Motion towards A of 0.21 m in the
    // step or a turn worth 0.01 m covers that, and 0.5 mm does not even cover the 1.4 mm of the
    // nearer ones. Sliding and leaving bring no corner closer along the normal, so they must not
    // widen the search.
    const Case cases[] = {
        {"at rest", zvVector4f(0, 0, 0, 0), 1},
        {"closing 12.6 m/s", zvVector4f(0, 0, -0.21f, 0), 4},
        {"sliding across at 12.6 m/s", zvVector4f(0.21f, 0, 0, 0), 1},
        {"leaving at 12.6 m/s", zvVector4f(0, 0, 0.21f, 0), 1},
        {"turning by 0.01 m", zvVector4f(0, 0, 0, 0.01f), 4},
        {"closing 0.5 mm", zvVector4f(0, 0, -0.0005f, 0), 1},
    };
    for (const Case& c : cases)
    {
        // A new stack for each case keeps points from an earlier motion out of the next one.
        Stack s;
        s.m_motion = c.m_motion;
        EXPECT_EQ(c.m_points, s.step(b)) << c.m_what;
        EXPECT_EQ(c.m_points, s.m_manifold.m_numFaceVertexPoints) << c.m_what;
        EXPECT_EQ(c.m_points == 4, s.m_manifold.isComplete()) << c.m_what;
        float least = 1e9f, most = -1e9f;
        for (int i = 0; i < s.m_output.getNumContactPoints(); ++i)
        {
            const float d = s.m_output.m_contactPoints[i].m_contact.getSeparatingNormal().getComponent(3);
            least = std::min(least, d);
            most = std::max(most, d);
        }
        EXPECT_NEAR(0.0999f, least, 1e-5f) << c.m_what;
        if (c.m_points == 4)
        {
            // The farthest corner is at 0.0999 + 0.0028 = 0.1027, so corners taken in early must
            // report their true distance and not one cut to the tolerance.
            EXPECT_GT(most, 0.1025f) << c.m_what << ": the corners keep their own distances";
            EXPECT_LT(most, 0.1029f) << c.m_what;
        }
    }
}

TEST(zvpBoxBoxManifold, TiltedBoxOnAnEdgeNeverCompletes)
{
    Stack s;
    // Stepping several times shows that the manifold does not slowly gather points or become
    // complete while the pose stays the same.
    for (int k = 0; k < 4; ++k)
    {
        s.step(resting(0.25f));
        EXPECT_FALSE(s.m_manifold.isComplete()) << k;
        EXPECT_LE(s.m_manifold.m_numPoints, 2) << k;
    }
    // Both corners of the resting edge are equally deep: the first found stays the only one, as the
    // face axis cannot beat its own depth and the tilted faces are not completed.
    EXPECT_EQ(1, s.m_manifold.m_numFaceVertexPoints);
}

TEST(zvpBoxBoxManifold, RefusingContactManagerLeavesItEmpty)
{
    Stack s;
    s.m_mgr.m_refuse = true;
    EXPECT_EQ(0, s.step(resting()));
    EXPECT_EQ(0, s.m_manifold.m_numPoints);
    EXPECT_EQ(0, s.m_manifold.m_numFaceVertexPoints);
    // Without this check the test would also pass if no contact had ever been requested.
    EXPECT_GT(s.m_mgr.m_added, 0);
}
