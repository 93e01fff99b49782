/*
 * Drives zvpPredGskAgent3 on a small box over a ground box and checks when it searches for
 * contacts, when it outputs its stored manifold and how contact ids stay in step with the manager.
 * The agent's memory lives from create through each process call to cleanup, so what one step
 * leaves in the cache and manifold affects the next. A prediction passed to process decides the
 * path, and the fourth component of the normal, which holds the distance, shows which path ran.
 */
#include <Rigidsim/Collide/Agent3/PredGskAgent3/zvpPredGskAgent3.h>

#include <Rigidsim/Collide/Agent3/BoxBoxAgent3/zvpBoxBoxAgent3.h>
#include <Rigidsim/Collide/Agent3/CapsuleTriangleAgent3/zvpCapsuleTriangleAgent3.h>
#include <Rigidsim/Collide/Agent3/PredGskCylinderAgent3/zvpPredGskCylinderAgent3.h>
#include <Rigidsim/Collide/Agent3/zvpAgent3TestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // A base of its own, listed before Agent3Pair: bases are built in the order they are listed,
    // and the pair's constructor receives pointers to both shapes.
    struct GroundAndBox
    {
        zvpBoxShape m_ground{zvVector4f(2.0f, 0.5f, 2.0f), 0.0f};
        zvpBoxShape m_box{zvVector4f(0.5f, 0.5f, 0.5f), 0.0f};
    };

    /// A unit box (B) resting 0.01 deep on a ground slab (A) whose top is y = 0.5, off centre so that
    /// every triangle of the ground's face a search may pick holds the whole box.
    struct BoxOnGround : GroundAndBox, zvTest::Agent3Pair
    {
        // With y = 0.99 the box bottom is at 0.49, which is 0.01 under the ground's top; y = 1.3
        // leaves a gap of 0.3.
        explicit BoxOnGround(zvReal y = 0.99f) : Agent3Pair(&m_ground, &m_box, zvVector4f(X, y, 0)) {}
        static constexpr zvReal X = 1.2f;
        const zvpCollisionQualityInfo& quality() const { return *m_input.m_collisionQualityInfo; }
        zvpPredGskAgent3Data& agent() { return *zvpPredGskAgent3::dataOf(data()); }
    };

    /// Tilts the box onto each bottom corner in turn, then lays it flat: the manifold collects its corners.
    void rockToFourPoints(BoxOnGround& p)
    {
        // Each row is the angle about z, then about x. An angle of 0.002 moves a corner by about
        // 0.5 * 0.002 = 0.001, so the two together put the lowest corner near 0.012 deep and the
        // opposite one near 0.008. The closing zero row brings the four corners back to 0.01.
        const zvReal tilts[][2] = {{0.002f, 0.002f}, {-0.002f, 0.002f}, {0.002f, -0.002f}, {-0.002f, -0.002f}, {0, 0}};
        for (const auto& t : tilts)
        {
            zvQuaternionf qx, qz, q;
            qx.setAxisAngle(zvVector4f(1, 0, 0), t[1]);
            qz.setAxisAngle(zvVector4f(0, 0, 1), t[0]);
            q.setMul(qx, qz);
            p.m_b.m_motion.initMotionState(zvVector4f(BoxOnGround::X, 0.99f, 0), q);
            // The agent's memory is kept between these calls, so points found at one tilt can
            // still be there at the next.
            p.process();
        }
    }
} // namespace

TEST(zvpPredGskAgent3, RegisteredForConvexPairsInTheirStep)
{
    zvTest::AgentDispatcher d;
    struct Case
    {
        int typeA, typeB;
        bool predictive;
        zvpCollisionDispatcher::Agent3ProcessFunc process;
        int symmetric;
    };
    // Two boxes get different functions by the predictive flag alone. Capsule and triangle share
    // one function, with the second order marked as flipped; the cylinder rows carry no such mark
    // in either order.
    const Case cases[] = {
        {zvcdShapeType::SPHERE, zvcdShapeType::CONVEX_VERTICES, true, zvpPredGskAgent3_process, 0},
        {zvcdShapeType::BOX, zvcdShapeType::BOX, true, zvpPredGskAgent3_process, 0},
        {zvcdShapeType::BOX, zvcdShapeType::BOX, false, zvpBoxBoxAgent3_process, 0},
        {zvcdShapeType::CYLINDER, zvcdShapeType::BOX, true, zvpPredGskCylinderAgent3_process, 0},
        {zvcdShapeType::BOX, zvcdShapeType::CYLINDER, true, zvpPredGskCylinderAgent3_process, 0},
        {zvcdShapeType::CAPSULE, zvcdShapeType::TRIANGLE, false, zvpCapsuleTriangleAgent3_process,
         zvpCollisionDispatcher::IS_SYMMETRIC},
        {zvcdShapeType::TRIANGLE, zvcdShapeType::CAPSULE, false, zvpCapsuleTriangleAgent3_process,
         zvpCollisionDispatcher::IS_SYMMETRIC_AND_FLIPPED},
    };
    for (const Case& c : cases)
    {
        const int type = d.m_dispatcher->getAgent3Type(c.typeA, c.typeB, c.predictive);
        const zvpCollisionDispatcher::Agent3FuncsIntern& f = d.m_dispatcher->getAgent3Funcs(type);
        EXPECT_EQ(c.process, f.m_processFunc) << c.typeA << " " << c.typeB << " " << c.predictive;
        EXPECT_EQ(c.symmetric, f.m_symmetric) << c.typeA << " " << c.typeB;
    }
    // One record serves the cylinder in either order.
    EXPECT_EQ(d.m_dispatcher->getAgent3Type(zvcdShapeType::CYLINDER, zvcdShapeType::SPHERE, true),
              d.m_dispatcher->getAgent3Type(zvcdShapeType::SPHERE, zvcdShapeType::CYLINDER, true));
}

TEST(zvpPredGskAgent3, FirstStepRunsUnlessThePredictionIsBeyondRejectMany)
{
    struct Case
    {
        const char* name;
        zvReal predictedOverRejectMany; // added to m_rejectManyDistance; huge negative: no prediction
        bool fullStep;
    };
    // Equality still runs the full step, so a prediction has to be greater than the limit to skip
    // it.
    const Case cases[] = {{"no prediction", -1e30f, true}, {"equal", 0.0f, true}, {"beyond", 0.01f, false}};
    for (const Case& c : cases)
    {
        BoxOnGround p;
        EXPECT_EQ(16, p.create()) << c.name;
        EXPECT_EQ(0, p.entry()->m_numContactPoints);
        // The weld flag has to start clear: a set flag forces the search, and the last case would
        // then find a point.
        EXPECT_EQ(0, p.agent().m_cache.m_gskFlags & zvpGskCache::GSK_FLAGS_WELD_MODIFIED);
        const zvReal predicted = c.predictedOverRejectMany < -1e29f
                                     ? zvTest::Agent3Pair::NO_PREDICTION
                                     : p.quality().m_rejectManyDistance + c.predictedOverRejectMany;
        const int size = p.process(predicted);
        if (c.fullStep)
        {
            ASSERT_EQ(1, p.numPoints()) << c.name;
            EXPECT_NEAR(-0.01f, p.minDistance(), 1e-4f);
            EXPECT_NEAR(-0.01f, p.m_normal.getComponent<3>(), 1e-4f);
            EXPECT_EQ(32, size);
            EXPECT_EQ(1, p.entry()->m_numContactPoints);
        }
        else
        {
            EXPECT_EQ(0, p.numPoints()) << c.name;
            // Exact comparison: with the search skipped, the prediction itself is left as the
            // distance, where a search would have written about -0.01.
            EXPECT_EQ(predicted, p.m_normal.getComponent<3>());
            EXPECT_EQ(16, size);
        }
        p.cleanup();
        EXPECT_TRUE(p.m_mgr.m_live.empty());
    }
}

TEST(zvpPredGskAgent3, KeptManifoldIsOutputWithoutASearchUntilAWeldForcesOne)
{
    BoxOnGround p;
    p.create();
    rockToFourPoints(p);
    const int kept = p.numPoints();
    ASSERT_EQ(4, kept);
    std::set<zvUint16> ids;
    for (int i = 0; i < kept; ++i)
        ids.insert(p.m_output->m_contactPoints[i].m_contactPointId);
    EXPECT_EQ(p.m_mgr.m_live, ids);
    EXPECT_GE(96, p.process());

    // Beyond reject-many: the same points from their vertex ids; the search would rewrite the
    // normal's distance, the kept manifold leaves the prediction there.
    const zvVector4f normal = p.m_normal;
    // Far from the true distance of -0.01, so the value found in the normal afterwards tells which
    // path ran.
    const zvReal predicted = p.quality().m_rejectManyDistance + 0.5f;
    for (int step = 0; step < 3; ++step)
    {
        p.process(predicted);
        ASSERT_EQ(kept, p.numPoints());
        EXPECT_EQ(kept, p.entry()->m_numContactPoints);
        for (int i = 0; i < kept; ++i)
        {
            EXPECT_EQ(1u, ids.count(p.m_output->m_contactPoints[i].m_contactPointId));
            EXPECT_NEAR(-0.01f, p.m_output->m_contactPoints[i].m_contact.getDistance(), 1e-4f);
        }
        EXPECT_TRUE(p.m_normal.allEqual<3>(normal, zvSimdReal(0.0f)));
        EXPECT_EQ(predicted, p.m_normal.getComponent<3>());
    }

    // A welded last step forces the search whatever the prediction.
    p.agent().m_cache.m_gskFlags |= zvpGskCache::GSK_FLAGS_WELD_MODIFIED;
    // Same prediction as in the kept steps; the distance going back to -0.01 shows that the search
    // ran.
    p.process(predicted);
    EXPECT_NEAR(-0.01f, p.m_normal.getComponent<3>(), 1e-4f);
    p.cleanup();
    EXPECT_TRUE(p.m_mgr.m_live.empty());
    EXPECT_EQ(0, p.entry()->m_numContactPoints);
}

TEST(zvpPredGskAgent3, ContinuousSearchStartsOnlyBelowTheMinimumSeparation)
{
    struct Case
    {
        const char* name;
        int predicted; // 0: just below the minimum separation, 1: equal to it, 2: equal to reject-many
        bool toi;
    };
    const Case cases[] = {{"below", 0, true}, {"equal", 1, false}, {"reject many", 2, false}};
    for (const Case& c : cases)
    {
        // The box falls from 3 to 0.9 within the step: a time of impact with the ground.
        BoxOnGround p(0.9f);
        // The init call comes before the lookup because it sets up the quality infos; the input is
        // then pointed at the continuous one.
        zvpCollisionDispatcher::InitCollisionQualityInfo init;
        init.m_wantContinuousCollisionDetection = 1;
        p.m_dispatcher->initCollisionQualityInfo(init);
        const zvpCollisionQualityInfo& q =
            *p.m_dispatcher->getCollisionQualityInfo(zvpCollisionDispatcher::COLLISION_QUALITY_TOI);
        ASSERT_TRUE(q.m_continuous);
        p.m_input.m_collisionQualityInfo = &q;
        // The box bottom starts at 2.5, which is 2.0 above the ground, and ends at 0.4, which is
        // 0.1 inside it.
        p.m_b.sweep(zvVector4f(BoxOnGround::X, 3.0f, 0), zvVector4f(BoxOnGround::X, 0.9f, 0), 0.0f);
        p.create();
        const zvReal w = 2.0f; // the gap at the step's start
        const zvReal allowed = 0.05f;
        // The smaller bound applies. The second one includes w, so w has to match the distance put
        // into the normal before process runs.
        const zvReal minSeparation = zvMin2(q.m_separationLimit * allowed, q.m_separationLimitPerToi * allowed + w);
        // nextafter gives the closest value below the limit, so the first two cases are one
        // representable step apart and pin the comparison as strict.
        const zvReal predicted = c.predicted == 0   ? std::nextafter(minSeparation, -1e30f)
                                 : c.predicted == 1 ? minSeparation
                                                    : q.m_rejectManyDistance;
        // Keeps the three predictions at or below reject-many, so the full step runs in each case
        // and also reaches the final depth of 0.1.
        ASSERT_LE(minSeparation, q.m_rejectManyDistance);
        p.m_normal.set(0, -1, 0, w);
        p.process(predicted);
        EXPECT_EQ(c.toi ? 1 : 0, p.m_mgr.m_tois) << c.name;
        // Every case but the last ends with the full step's normal.
        EXPECT_NEAR(-0.1f, p.m_normal.getComponent<3>(), 1e-3f) << c.name;
        p.cleanup();
    }
}

TEST(zvpPredGskAgent3, PointIdOperations)
{
    BoxOnGround p;
    p.create();
    rockToFourPoints(p);
    zvpGskManifold& m = p.agent().m_manifold;
    ASSERT_EQ(4, m.m_numContactPoints);
    const zvUint16 first = m.m_contactPoints[0].m_id;
    const zvUint16 second = m.m_contactPoints[1].m_id;

    // Committing with nothing pending reports and changes nothing.
    alignas(16) zvUint8 before[96];
    std::memcpy(before, p.data(), sizeof(before));
    {
        zvTest::MessageCapture cap;
        zvpPredGskAgent3_commitPotential(p.entry(), p.data(), 77);
        EXPECT_EQ(1, cap.countId(0xF0DE2EAD));
        EXPECT_TRUE(cap.contains("Cannot find contact point in agent, maybe the memory is corrupt"));
    }
    EXPECT_EQ(0, std::memcmp(before, p.data(), sizeof(before)));

    zvpPredGskAgent3_createZombie(p.entry(), p.data(), second);
    // The vertex counts drop to zero but the id stays, so cleanup can still give it back to the
    // manager.
    EXPECT_EQ(0, m.m_contactPoints[1].m_dimA + m.m_contactPoints[1].m_dimB);
    EXPECT_EQ(second, m.m_contactPoints[1].m_id);

    zvpPredGskAgent3_removePoint(p.entry(), p.data(), 999); // unknown: nothing
    EXPECT_EQ(4, m.m_numContactPoints);
    zvpPredGskAgent3_removePoint(p.entry(), p.data(), first);
    EXPECT_EQ(3, m.m_numContactPoints);
    EXPECT_EQ(3, p.entry()->m_numContactPoints);
    // Cleanup can give back only ids still in the manifold, so the removed one has to leave the
    // live set here for the last check to find it empty.
    p.m_mgr.m_live.erase(first); // the caller removed it from the manager

    // A point waiting for its id gets the committed one.
    const zvUint16 held = m.m_contactPoints[2].m_id;
    // The invalid id marks the point as waiting. Committing the id it had before keeps the
    // manifold in line with the manager, which still lists that id as live.
    m.m_contactPoints[2].m_id = ZV_INVALID_CONTACT_POINT;
    zvpPredGskAgent3_commitPotential(p.entry(), p.data(), held);
    EXPECT_EQ(held, m.m_contactPoints[2].m_id);
    p.cleanup();
    EXPECT_TRUE(p.m_mgr.m_live.empty());
}

TEST(zvpPredGskAgent3, SeparatingNormalFromTheCache)
{
    BoxOnGround p(1.3f);
    p.create();
    zvpAgent3ProcessInput in;
    p.fill(in);
    zvVector4f n;
    // No step has been processed, so the search starts from the cache as create left it. The box
    // bottom is at 0.8, hence 0.3.
    zvpPredGskAgent3_sepNormal(in, p.entry(), p.data(), n);
    EXPECT_NEAR(0.3f, n.getComponent<3>(), 1e-4f);
    EXPECT_NEAR(1.0f, std::fabs(n.getComponent<1>()), 1e-4f);
}
