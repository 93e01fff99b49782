/*
 * Tests the continuous collision step, which finds when two moving convex shapes first touch,
 * against times worked out from the geometry. A test sets the motion of both bodies, may change
 * the quality values, and then runs the scene; that fills the cache and the starting normal from
 * the transforms at the step start before the continuous step uses them. Impacts go to a recording
 * contact manager, whose counters show whether one was added or replaced, and to the output, which
 * keeps its event from one run to the next. The last parts test the feature plane and the vertex
 * search directly.
 */
#include <Rigidsim/Collide/Agent3/zvpAgent3.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Internal/Collide/Gjk/Continuous/zvpContinuousGsk.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGsk.h>

#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    // Counts impact events and keeps the last one's values. It grants no ordinary contact points:
    // adding returns the invalid id and reserving fails.
    class ToiRecorder : public zvpContactMgr
    {
    public:
        ToiRecorder() : zvpContactMgr(TYPE_NULL_CONTACT_MGR) {}
        void processContact(const zvpCollidable&, const zvpCollidable&, const zvpProcessCollisionInput&,
                            zvpProcessCollisionData&) override
        {
        }
        zvUint16 addContactPoint(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&,
                                 zvpProcessCollisionOutput&, const zvpGskCache*, zvContactPoint&) override
        {
            return ZV_INVALID_CONTACT_POINT;
        }
        void reserveContactPoints(zvResult& r, int) override { r = ZV_FAILURE; }
        void removeContactPoint(zvUint16, zvpConstraintOwner*) override {}
        int addToi(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&, zvpProcessCollisionOutput&,
                   zvReal toi, zvContactPoint&, const zvpGskCache&, zvReal&, zvpContactPointProperties& props) override
        {
            ++m_adds;
            m_lastToi = toi;
            m_lastSolverDistance = props.m_solverDistance;
            return m_refuse ? 1 : 0;
        }
        void removeToi(zvpConstraintOwner*, zvpContactPointProperties&) override { ++m_removes; }
        // The counts run on over all runs of a scene, so a test that runs twice expects totals.
        int m_adds = 0, m_removes = 0;
        zvReal m_lastToi = 0.0f, m_lastSolverDistance = 0.0f;
        bool m_refuse = false;
    };

    /// A body moving linearly from p0 to p1 over the step [0, 1].
    void sweep(zvMotionState& ms, const zvVector4f& p0, const zvVector4f& p1, zvReal objectRadius)
    {
        // Clears every field not set below. Since this wipes the whole motion, a test must call
        // sweep before it adds a rotation of its own.
        std::memset(static_cast<void*>(&ms), 0, sizeof(ms));
        zvSweptTransformf& st = ms.getSweptTransform();
        // Only xyz comes from the caller; the w of p0 and p1 is ignored, and 0 and 1 are stored to
        // suit the step [0, 1].
        st.m_centerOfMass0.setXYZ_W(p0, zvSimdReal(0.0f));
        st.m_centerOfMass1.setXYZ_W(p1, zvSimdReal(1.0f));
        st.m_rotation0.setIdentity();
        st.m_rotation1.setIdentity();
        st.m_centerOfMassLocal.setZero();
        ms.getTransform().setIdentity();
        // The transform must match the start of the sweep, because run takes the relative
        // placement of the bodies from it.
        ms.getTransform().setTranslation(p0);
        ms.m_deltaAngle.setZero();
        ms.m_objectRadius = objectRadius;
    }

    // The bodies and the pair point at other members of the same scene, so a Scene has to stay
    // where it was constructed. The shapes are not owned and must outlive it, which the tests
    // ensure by declaring them first.
    struct Scene
    {
        Scene(const zvpConvexShape* a, const zvpConvexShape* b) : m_bodyA(a, &m_msA), m_bodyB(b, &m_msB)
        {
            std::memset(&m_quality, 0, sizeof(m_quality));
            m_quality.m_safeTimeFactor = 0.1f;
            m_quality.m_minTimeFactor = 0.001f;
            // Together with the tolerance of 0.05 that run passes on, this gives the distance
            // accuracy the tests allow for: 0.2 * 0.05 = 0.01.
            m_quality.m_toiAccuracyFactor = 0.2f;
            m_quality.m_toiTimeLimit = 1e-3f;
            m_input.m_tolerance = 0.1f;
            m_input.m_stepInfo = zvStepInfo(0.0f, 1.0f);
            m_input.m_collisionQualityInfo = &m_quality;
            m_pair.m_bodyA = &m_bodyA;
            m_pair.m_bodyB = &m_bodyB;
            m_pair.m_input = &m_input;
            m_pair.m_contactMgr = &m_mgr;
        }
        /// Cache and separating normal at the step start, then the continuous step.
        void run(zvReal advance = 0.005f, zvReal toiSeparation = 0.0f)
        {
            // B's placement as seen from A. Nothing here resets m_output, so an event from an
            // earlier run is still there and competes with the new one.
            m_pair.m_aTb.setMulInverseMul(m_msA.getTransform(), m_msB.getTransform());
            const zvpConvexShape* a = static_cast<const zvpConvexShape*>(m_bodyA.getShape());
            const zvpConvexShape* b = static_cast<const zvpConvexShape*>(m_bodyB.getShape());
            m_cache.init(a, b, m_pair.m_aTb);
            zvpGsk::GetClosesetPointInput in = {&m_pair.m_aTb, &m_msA.getTransform(), a, b, 1e30f};
            zvVector4f p;
            // Gives m_normal its value, which the continuous step below starts from; the cache
            // must have been initialised by then.
            zvpGsk::getClosestPointUsingCache(in, m_cache, m_normal, p);
            zvVector4f travel;
            // The travel is B's motion minus A's. When A moves 4 along +x and B rests, it is (-4,
            // 0, 0).
            travel.setSub(m_msB.getSweptTransform().m_centerOfMass1, m_msB.getSweptTransform().m_centerOfMass0);
            zvVector4f travelA;
            travelA.setSub(m_msA.getSweptTransform().m_centerOfMass1, m_msA.getSweptTransform().m_centerOfMass0);
            travel.sub(travelA);
            // The centres carry the step's values in w, and the travel must be a plain
            // displacement.
            travel.setComponent<3>(0.0f);
            zvpContinuousGsk::processCollisionContinuous(m_pair, travel, zvVector4f(0.05f, 0.05f, 0.05f, 0.05f),
                                                         advance, toiSeparation, m_cache, m_normal, m_output);
        }

        zvMotionState m_msA, m_msB;
        zvpCdBody m_bodyA, m_bodyB;
        zvpCollisionQualityInfo m_quality;
        zvpProcessCollisionInput m_input;
        ToiRecorder m_mgr;
        zvpAgent3ProcessInput m_pair;
        zvpProcessCollisionOutput m_output;
        zvpGskCache m_cache;
        zvVector4f m_normal;
    };
} // namespace

TEST(zvpContinuousGsk, SphereAtConstantSpeedHitsAtTheAnalyticTime)
{
    zvpSphereShape sphere(0.5f);
    zvpBoxShape box(zvVector4f(1, 1, 1, 0));
    Scene s(&sphere, &box);
    // The front of the sphere starts at x = -2.5 and the box face lies at -1. The small offsets in
    // y and z keep the hit off the middle of the face without changing its time.
    sweep(s.m_msA, zvVector4f(-3, 0.2f, 0.1f, 0), zvVector4f(1, 0.2f, 0.1f, 0), 0.5f);
    sweep(s.m_msB, zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 0, 0), 1.8f);
    s.run();
    ASSERT_EQ(1, s.m_mgr.m_adds);
    // Gap 1.5 closed at 4 per step.
    const zvReal accuracy = 0.2f * 0.05f;
    // The time is 1.5 / 4 = 0.375. An error of 0.01 in distance at speed 4 is one of 0.0025 in
    // time.
    EXPECT_NEAR(0.375f, s.m_output.m_toi.m_time, accuracy / 4.0f);
    EXPECT_EQ(321.0f, s.m_mgr.m_lastSolverDistance);
    // The normal points from the box to the sphere, so an approach shows as a negative separating
    // velocity.
    EXPECT_NEAR(-1.0f, s.m_output.m_toi.m_contactPoint.m_separatingNormal.getComponent<0>(), 1e-4f);
    EXPECT_NEAR(-1.0f, s.m_output.m_toi.m_contactPoint.m_position.getComponent<0>(), accuracy);
    EXPECT_NEAR(-4.0f, s.m_output.m_toi.m_separatingVelocity, 1e-3f);

    // An output that already holds an earlier event gets no new one.
    const zvReal earlier = 0.2f;
    // At 0.2 the stored event comes before the impact at 0.375, so the manager must not be called
    // again.
    s.m_output.m_toi.m_time = earlier;
    s.run();
    EXPECT_EQ(1, s.m_mgr.m_adds);
    EXPECT_EQ(earlier, s.m_output.m_toi.m_time);

    // A later event replaces the earlier one through the manager.
    s.m_output.m_toi.m_time = 0.9f;
    s.run();
    EXPECT_EQ(2, s.m_mgr.m_adds);
    // The one removal belongs to this run; the first run found no event to replace.
    EXPECT_EQ(1, s.m_mgr.m_removes);
    EXPECT_NEAR(0.375f, s.m_output.m_toi.m_time, accuracy / 4.0f);
}

TEST(zvpContinuousGsk, SeparatingPairMakesNoEvent)
{
    zvpSphereShape sphere(0.5f);
    zvpBoxShape box(zvVector4f(1, 1, 1, 0));
    Scene s(&sphere, &box);
    sweep(s.m_msA, zvVector4f(-3, 0, 0, 0), zvVector4f(-6, 0, 0, 0), 0.5f);
    sweep(s.m_msB, zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 0, 0), 1.8f);
    s.run();
    EXPECT_EQ(0, s.m_mgr.m_adds);
    EXPECT_EQ(3.40282e38f, s.m_output.m_toi.m_time);

    // Passing by without coming close: no event either.
    sweep(s.m_msA, zvVector4f(-3, 3, 0, 0), zvVector4f(3, 3, 0, 0), 0.5f);
    // The sphere crosses the whole width of the box, but its lowest point stays at y = 2.5 and the
    // box ends at y = 1, so the gap never falls below 1.5.
    s.run();
    EXPECT_EQ(0, s.m_mgr.m_adds);
}

TEST(zvpContinuousGsk, StartInsideTheSeparationKeepsTheMinimumOffset)
{
    zvpSphereShape sphere(0.5f);
    zvpBoxShape box(zvVector4f(1, 1, 1, 0));
    Scene s(&sphere, &box);
    // The starting gap is 1.505 - 0.5 - 1 = 0.005, no more than the default advance of run.
    sweep(s.m_msA, zvVector4f(-1.505f, 0, 0, 0), zvVector4f(0, 0, 0, 0), 0.5f);
    sweep(s.m_msB, zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 0, 0), 1.8f);
    s.run();
    ASSERT_EQ(1, s.m_mgr.m_adds);
    // At a speed of about 1.5 the gap alone would close in some 0.0033. The event has to lie near
    // the start, yet not before the time limit of 0.001.
    EXPECT_GE(s.m_output.m_toi.m_time, s.m_quality.m_toiTimeLimit);
    EXPECT_LT(s.m_output.m_toi.m_time, 0.01f);
}

TEST(zvpContinuousGsk, ZeroSafetyValuesWarnAndStillEnd)
{
    zvpSphereShape sphere(0.5f);
    zvpBoxShape box(zvVector4f(1, 1, 1, 0));
    Scene s(&sphere, &box);
    // Replaces the values the Scene constructor has set, so it has to stand between the
    // construction and the run.
    s.m_quality.m_safeTimeFactor = 0.0f;
    s.m_quality.m_minTimeFactor = 0.0f;
    sweep(s.m_msA, zvVector4f(-3, 0, 0, 0), zvVector4f(1, 0, 0, 0), 0.5f);
    sweep(s.m_msB, zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 0, 0), 1.8f);
    // Must exist before the run, to catch the warning that the run gives.
    zvTest::MessageCapture cap;
    // Advancing to 0.1 with no minimum step would stall there for ever: t could no longer move.
    s.run(0.1f, 0.0f);
    EXPECT_TRUE(cap.hasId(0x2a5e1d50));
    ASSERT_EQ(1, s.m_mgr.m_adds);
    // Converged once the gap is within the accuracy: at most that gap early, at speed 4.
    EXPECT_NEAR(0.375f, s.m_output.m_toi.m_time, 1.01f * 0.01f / 4.0f);
}

TEST(zvpContinuousGsk, FeaturePlaneOfEachDimensionPair)
{
    // Along z, the normal expected in every case below, including the one where the line between
    // two vertices runs almost at right angles to it.
    const zvVector4f hint(0, 0, 1, 0);
    struct Case
    {
        const char* name;
        // The number of vertices in each feature: 1 for a vertex, 2 for an edge, 3 for a face.
        // Only that many entries of a and b are filled in.
        int dimA, dimB;
        zvVector4f a[3], b[3];
        // The plane holds the normal in xyz and the distance from B's feature to A's along it in
        // w. The point lies on A's feature: in the edge-edge case, (0, 0, 1) on A's edge, 1 above
        // B's.
        zvVector4f plane, point;
    } cases[] = {
        {"vertex-vertex along the line",
         1,
         1,
         {zvVector4f(0, 0, 2)},
         {zvVector4f(0, 0, 0)},
         zvVector4f(0, 0, 1, 2),
         zvVector4f(0, 0, 2)},
        {"vertex-vertex across the hint",
         1,
         1,
         {zvVector4f(2, 0, 0.001f)},
         {zvVector4f(0, 0, 0)},
         zvVector4f(0, 0, 1, 0.001f),
         zvVector4f(2, 0, 0.001f)},
        {"vertex-edge",
         1,
         2,
         {zvVector4f(0.5f, 0, 1)},
         {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0)},
         zvVector4f(0, 0, 1, 1),
         zvVector4f(0.5f, 0, 1)},
        {"edge-vertex",
         2,
         1,
         {zvVector4f(0, 0, 1), zvVector4f(1, 0, 1)},
         {zvVector4f(0.5f, 0, 0)},
         zvVector4f(0, 0, 1, 1),
         zvVector4f(0.5f, 0, 1)},
        {"edge-edge",
         2,
         2,
         {zvVector4f(-1, 0, 1), zvVector4f(1, 0, 1)},
         {zvVector4f(0, -1, 0), zvVector4f(0, 1, 0)},
         zvVector4f(0, 0, 1, 1),
         zvVector4f(0, 0, 1)},
        {"vertex-face",
         1,
         3,
         {zvVector4f(0.2f, 0.2f, 0.5f)},
         {zvVector4f(0, 0, 0), zvVector4f(0, 1, 0), zvVector4f(1, 0, 0)},
         zvVector4f(0, 0, 1, 0.5f),
         zvVector4f(0.2f, 0.2f, 0.5f)},
        {"face-vertex",
         3,
         1,
         {zvVector4f(0, 0, 1), zvVector4f(1, 0, 1), zvVector4f(0, 1, 1)},
         {zvVector4f(0.2f, 0.2f, 0)},
         zvVector4f(0, 0, 1, 1),
         zvVector4f(0.2f, 0.2f, 1)},
    };
    for (const Case& c : cases)
    {
        zvVector4f point, plane;
        // The expected normal does not follow the winding: B's face is wound towards -z and A's
        // towards +z, yet both cases expect +z.
        zvpGsk::calcFeaturePlane(c.a, c.b, c.dimA, c.dimB, hint, point, plane);
        EXPECT_TRUE(plane.allEqual<4>(c.plane, zvSimdReal(1e-5f))) << c.name;
        EXPECT_TRUE(point.allEqual<3>(c.point, zvSimdReal(1e-5f))) << c.name;
    }
}

#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Rigidsim/Internal/Collide/Gjk/Continuous/zvp4dGsk.h>

namespace
{
    /// A bar of half length 1 spinning a quarter turn about z over the step; a wall face at y = 0.8.
    void spinningBar(Scene& s, zvReal quarterTurns)
    {
        // Sets the motion back to rest first, since sweep would erase the rotation. The radius is
        // the distance of the bar's corner from the z axis it turns about: the root of 1 + 0.01.
        sweep(s.m_msA, zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 0, 0), std::sqrt(1.01f));
        const zvReal angle = quarterTurns * 1.5707964f;
        s.m_msA.getSweptTransform().m_rotation1.setAxisAngle(zvVector4f(0, 0, 1, 0), angle);
        // The same turn a second time, as a vector along z with the angle again in w; it has to
        // agree with the end rotation above.
        s.m_msA.m_deltaAngle = zvVector4f(0, 0, angle, angle);
        sweep(s.m_msB, zvVector4f(0, 1.3f, 0, 0), zvVector4f(0, 1.3f, 0, 0), 5.1f);
    }

    /// Normalised time at which the bar's corner (1, 0.1) reaches y = 0.8, by bisection on the sweep.
    zvReal cornerTime(const zvMotionState& ms)
    {
        // The bisection needs the corner below the wall at the start and above it at the end, with
        // one crossing between. A quarter turn meets this: the height goes from 0.1 to 1, and its
        // slight drop near the end stays well above 0.8.
        zvReal lo = 0.0f, hi = 1.0f;
        for (int i = 0; i < 40; ++i)
        {
            const zvReal mid = 0.5f * (lo + hi);
            zvTransformf t;
            // Uses the sweep's own interpolation instead of a sine formula, so the expected time
            // follows the same motion as the bodies. The crossing comes at a turn of about 47
            // degrees, a little past half the step.
            zvSweptTransformfUtil::calcTransformAtTime(ms.getSweptTransform(), mid, t);
            zvVector4f c;
            c.setTransformedPos(t, zvVector4f(1.0f, 0.1f, 0.1f, 0));
            (c.getComponent<1>() < 0.8f ? lo : hi) = mid;
        }
        return 0.5f * (lo + hi);
    }
} // namespace

TEST(zvpContinuousGsk, SpinningBarHitsTheWall)
{
    zvpBoxShape bar(zvVector4f(1, 0.1f, 0.1f, 0)), wall(zvVector4f(5, 0.5f, 5, 0));
    Scene s(&bar, &wall);
    spinningBar(s, 1.0f);
    // Neither centre moves, so the travel is zero and the whole approach comes from the rotation.
    s.run();
    ASSERT_EQ(1, s.m_mgr.m_adds);
    // The accuracy is 0.01 in distance; the corner moves at about 1 per unit time there.
    EXPECT_NEAR(cornerTime(s.m_msA), s.m_output.m_toi.m_time, 0.012f);
    EXPECT_NEAR(-1.0f, s.m_output.m_toi.m_contactPoint.m_separatingNormal.getComponent<1>(), 1e-3f);

    // Turning only a tenth of a quarter: the corner stays far from the wall.
    Scene slow(&bar, &wall);
    // Nine degrees lift the corner only to about 0.16 + 0.10 = 0.26, far below 0.8. A new scene is
    // used because the first one still holds its event and its count.
    spinningBar(slow, 0.1f);
    slow.run();
    EXPECT_EQ(0, slow.m_mgr.m_adds);
}

TEST(zvpContinuousGsk, VertexSearchEdgeCases)
{
    zvMotionState a, b;
    sweep(a, zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 0, 0), 1.0f);
    sweep(b, zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 0, 0), 1.0f);
    // The first call is told of two vertices only, so the third is not part of it.
    zvVector4f verts[3] = {zvVector4f(0, 0, 0.5f), zvVector4f(0, 0, 2), zvVector4f(0, 0, 0.001f)};
    const zvVector4f plane[2] = {zvVector4f(0, 0, 1, 0), zvVector4f(0, 0, 0, 0)};
    zvp4dGskVertexCollidePointsInput in;
    // The input is cleared before its fields are filled, so those not named below are zero.
    std::memset(static_cast<void*>(&in), 0, sizeof(in));
    in.m_motionA = &a;
    in.m_motionB = &b;
    in.m_verticesA = verts;
    in.m_numVerticesAllocated = in.m_numVertices = 2;
    in.m_rotationWeight = 0.0f;
    in.m_invRotationWeight = 1.0f / 1.4210855e-14f;
    in.m_planeB = plane;
    in.m_stepInfo = zvStepInfo(0.0f, 1.0f);
    in.m_maxApproachSpeed = 1.0f;
    const zvp4dGskTolerances tol = {0.01f, 0.02f, 0.001f, 0.001f, 0.005f};
    zvp4dGskVertexCollidePointsOutput out;

    // No rotation and no travel: nothing reaches the plane, every vertex is discarded.
    zvp4dGsk::vertexCollidePoints(in, tol, out);
    EXPECT_EQ(1.0f, out.m_time);
    // The search writes to its input: discarded vertices are taken off the count, which ends at
    // zero, and the time stays at the end of the step.
    EXPECT_EQ(0, in.m_numVertices);

    // A vertex already within the separation is returned at once with the start time.
    verts[0] = zvVector4f(0, 0, 0.5f);
    verts[1] = zvVector4f(0, 0, 0.001f);
    // The same input is used again, so the vertices, the pointer and the emptied count are all set
    // anew.
    in.m_verticesA = verts;
    in.m_numVertices = 2;
    // A start other than zero shows that the returned time is really the start time and not a
    // default.
    in.m_startTime = 0.25f;
    zvp4dGsk::vertexCollidePoints(in, tol, out);
    EXPECT_EQ(0.25f, out.m_time);
    // The height tells which vertex was returned: the second, at 0.001, and not the first, at 0.5.
    EXPECT_NEAR(0.001f, out.m_vertex.getComponent<2>(), 1e-7f);
}
