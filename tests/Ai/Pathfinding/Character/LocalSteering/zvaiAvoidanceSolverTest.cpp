#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolver.h>

#include <Ai/Pathfinding/Character/LocalSteering/Sampling/zvaiVelocityCandidateGenerator.h>
#include <Ai/Pathfinding/Character/LocalSteering/Sampling/zvaiVelocityCandidateScores.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceTestScene.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Math/Collide/zvLineSegmentUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <bit>
#include <limits>
#include <utility>
#include <vector>

namespace
{
    const zvReal s_overlap = 1.0f / 127.0f;
    const zvReal s_noContact = 1.8446726e19f;

    // A frame with F = x, R = -y (up z), as the solver builds it for a desired velocity along x.
    struct StageFixture
    {
        explicit StageFixture(zvReal maxSpeed = 4.0f, zvReal desiredSpeed = 2.0f,
                              const zvVector4f& velocity = zvVector4f(0, 0, 0))
        {
            frame.m_forward = zvVector4f(1, 0, 0);
            frame.m_right = zvVector4f(0, -1, 0);
            frame.m_up = zvVector4f(0, 0, 1);
            frame.m_maxSpeed = maxSpeed;
            frame.m_desiredSpeed = desiredSpeed;
            generator.init(frame.m_forward, frame.m_right, velocity, zvSimdReal(maxSpeed), zvSimdReal(desiredSpeed));
            times.fill(s_noContact);
            adjustments.fill(0.0f);
            push.setZero();
        }
        zvVector4f candidate(int i) const
        {
            zvVector4f v;
            generator.getCandidateVelocity(i, v);
            return v;
        }

        zvaiAvoidanceSolver::Frame frame;
        zvaiVelocityCandidateGenerator generator;
        zvaiVelocityCandidateScores times;
        zvaiVelocityCandidateScores adjustments;
        zvVector4f push;
    };

    zvaiAvoidanceSolver::ObstacleAgent agentAt(const zvVector4f& p, const zvVector4f& v, zvUint16 priority = 1,
                                               zvReal weight = 0.5f)
    {
        zvaiAvoidanceSolver::ObstacleAgent a;
        a.m_position = p;
        a.m_velocity = v;
        a.m_forward.setZero();
        a.m_avoidanceProperties = ZV_NULL;
        a.m_priority = priority;
        a.m_radius = 0.5f;
        a.m_boundaryRadius = 0.5f;
        a.m_weight = weight;
        return a;
    }
} // namespace

TEST(zvaiAvoidanceSolverTest, WithoutObstaclesTheDeltaIsExactlyDesiredMinusCurrent)
{
    zvaiTest::AvoidanceScene scene;
    scene.setAgent(zvVector4f(1, 2, 0), zvVector4f(0.3f, -0.7f, 0), 0.5f);
    const zvVector4f desired(1.1f, 0.9f, 0);
    zvResult result = ZV_FAILURE;
    int index = -1;
    scene.solve(desired, &result, &index);
    EXPECT_TRUE(result.isSuccess());
    EXPECT_EQ(1, index);
    zvVector4f expected;
    expected.setSub(desired, scene.m_agent.m_velocity);
    EXPECT_TRUE(scene.m_lastDelta.allExactlyEqual<3>(expected));

    // Faster than the maximum speed: still offered unchanged.
    const zvVector4f fast(20.0f, 0, 0);
    scene.solve(fast, &result, &index);
    EXPECT_EQ(1, index);
    expected.setSub(fast, scene.m_agent.m_velocity);
    EXPECT_TRUE(scene.m_lastDelta.allExactlyEqual<3>(expected));
}

TEST(zvaiAvoidanceSolverTest, ADesiredVelocityBelowTheThresholdStopsTheAgent)
{
    zvaiTest::AvoidanceScene scene;
    scene.setAgent(zvVector4f(0, 0, 0), zvVector4f(1.5f, 0.5f, 0), 0.5f);
    zvResult result = ZV_FAILURE;
    int index = -1;
    const zvVector4f chosen = scene.solve(zvVector4f(5e-6f, 0, 0), &result, &index);
    EXPECT_TRUE(result.isSuccess());
    EXPECT_EQ(3, index);
    EXPECT_TRUE(chosen.allEqual<3>(zvVector4f(0, 0, 0), zvSimdReal(1e-6f)));
}

TEST(zvaiAvoidanceSolverTest, OverlapFailsMarksCandidatesNotMovingAwayAndPushesOut)
{
    StageFixture f;
    const zvVector4f me(0, 0, 0), centre(0.6f, 0, 0);
    const bool penetrated = zvaiAvoidanceSolver::scoreMovingDisc(f.frame, f.generator, me, centre, 1.0f,
                                                                 zvVector4f(0, 0, 0), 100.0f, f.times, f.push);
    EXPECT_TRUE(penetrated);
    // g = (-0.6, 0): push along -x by sqrt(1 - 0.36) * 100.
    EXPECT_NEAR(-80.0f, f.push.getComponent<0>(), 1e-3f);
    EXPECT_NEAR(0.0f, f.push.getComponent<1>(), 1e-5f);
    for (int i = 0; i < 128; ++i)
    {
        // Towards the disc: the overlap time, or sooner for a candidate deepening the overlap by
        // more than 1 cm in that time.
        const zvReal closing = f.candidate(i).getComponent<0>();
        const bool towards = closing * -0.6f <= 0.0f;
        const zvReal expected = !towards         ? s_noContact
                                : closing > 0.0f ? zvMin2(s_overlap, 0.01f / closing)
                                                 : s_overlap;
        EXPECT_NEAR(expected, f.times.get(i), expected * 1e-5f) << i;
    }

    zvaiTest::AvoidanceScene scene;
    scene.addSphere(zvVector4f(0.6f, 0, 0), 0.5f, zvVector4f(0, 0, 0));
    zvResult result = ZV_SUCCESS;
    const zvVector4f chosen = scene.solve(zvVector4f(2, 0, 0), &result);
    EXPECT_TRUE(result.isFailure());
    EXPECT_LT(chosen.getComponent<0>(), 0.0f);
}

TEST(zvaiAvoidanceSolverTest, MovingDiscContactTimeMatchesTheClosedForm)
{
    StageFixture f;
    // A disc of radius 1 four units ahead; candidate 1 moves at 2 along x: contact after 1.5 s.
    zvaiAvoidanceSolver::scoreMovingDisc(f.frame, f.generator, zvVector4f(0, 0, 0), zvVector4f(4, 0, 0), 1.0f,
                                         zvVector4f(0, 0, 0), 100.0f, f.times, f.push);
    EXPECT_NEAR(1.5f, f.times.get(1), 1e-5f);
    EXPECT_EQ(s_noContact, f.times.get(3));
    // Moving away from the disc never touches it.
    for (int i = 0; i < 128; ++i)
    {
        if (f.candidate(i).getComponent<0>() < 0.0f)
        {
            EXPECT_EQ(s_noContact, f.times.get(i)) << i;
        }
    }
}

TEST(zvaiAvoidanceSolverTest, BoundariesAreOneSided)
{
    // Boundary along x from (5, 1) to (-5, 1): its front (left of start -> end from above) is -y.
    const zvaiAvoidanceSolver::BoundaryObstacle wall = {zvVector4f(5, 1, 0), zvVector4f(-5, 1, 0)};
    {
        StageFixture f;
        EXPECT_FALSE(zvaiAvoidanceSolver::scoreBoundaryObstacle(f.frame, f.generator, zvVector4f(0, 0, 0), wall, 0.5f,
                                                                10.0f, 100.0f, f.times, f.push));
        // Candidates heading +y (R = -y, so K < 0) reach the line.
        int hits = 0;
        for (int i = 0; i < 128; ++i)
            hits += f.times.get(i) < s_noContact ? 1 : 0;
        EXPECT_GT(hits, 0);
    }
    {
        // Behind the boundary and clear of it: untouched.
        StageFixture f;
        EXPECT_FALSE(zvaiAvoidanceSolver::scoreBoundaryObstacle(f.frame, f.generator, zvVector4f(0, 2, 0), wall, 0.5f,
                                                                10.0f, 100.0f, f.times, f.push));
        for (int i = 0; i < 128; ++i)
            EXPECT_EQ(s_noContact, f.times.get(i)) << i;
    }
    for (const zvReal y : {0.8f, 1.2f})
    {
        // Overlapping from either side: pushed towards the front (-y).
        StageFixture f;
        EXPECT_TRUE(zvaiAvoidanceSolver::scoreBoundaryObstacle(f.frame, f.generator, zvVector4f(0, y, 0), wall, 0.5f,
                                                               10.0f, 100.0f, f.times, f.push));
        EXPECT_LT(f.push.getComponent<1>(), 0.0f) << y;
        EXPECT_NEAR(0.0f, f.push.getComponent<0>(), 1e-4f);
    }
}

// A disc past the end of a boundary (beside a doorway's jamb) that overlaps only the end point is
// pushed out from that point, as from the point boundary it touches, not sideways along the
// segment's normal by the radius less its distance from the line.
TEST(zvaiAvoidanceSolverTest, PastASegmentsEndTheOverlapIsPushedOutFromTheEndPoint)
{
    // From (0, 2) to (0, 0): the front is +x.
    const zvaiAvoidanceSolver::BoundaryObstacle jamb = {zvVector4f(0, 2, 0), zvVector4f(0, 0, 0)};
    const zvVector4f position(0.08f, -0.3f, 0);
    StageFixture f;
    EXPECT_TRUE(zvaiAvoidanceSolver::scoreBoundaryObstacle(f.frame, f.generator, position, jamb, 0.35f, 10.0f, 100.0f,
                                                           f.times, f.push));
    StageFixture point;
    const zvaiAvoidanceSolver::BoundaryObstacle end = {zvVector4f(0, 0, 0), zvVector4f(0, 0, 0)};
    zvaiAvoidanceSolver::scoreBoundaryObstacle(point.frame, point.generator, position, end, 0.35f, 10.0f, 100.0f,
                                               point.times, point.push);
    EXPECT_NEAR(f.push.getComponent<0>(), point.push.getComponent<0>(), 1e-4f);
    EXPECT_NEAR(f.push.getComponent<1>(), point.push.getComponent<1>(), 1e-4f);
    EXPECT_LT(f.push.getComponent<1>(), 0.0f);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(f.times.get(i), point.times.get(i)) << i;
}

// A wall's corner is the end of one segment and the start of the next: overlapping the corner
// alone, the agent is pushed out of it once, as by either segment alone, and not twice as hard.
TEST(zvaiAvoidanceSolverTest, ACornerTwoSegmentsShareIsPushedOutOnce)
{
    // (0, 1) -> (0, 0) fronts +x and (0, 0) -> (-1, 0) fronts -y: the corner at the origin juts out.
    const zvaiAvoidanceSolver::BoundaryObstacle walls[] = {{zvVector4f(0, 1, 0), zvVector4f(0, 0, 0)},
                                                           {zvVector4f(0, 0, 0), zvVector4f(-1, 0, 0)}};
    const zvVector4f position(0.3f, -0.2f, 0);
    StageFixture both, first, second;
    EXPECT_TRUE(zvaiAvoidanceSolver::scoreBoundaryObstacles(both.frame, both.generator, position, walls, 2, 0.4f, 10.0f,
                                                            100.0f, both.times, both.push));
    zvaiAvoidanceSolver::scoreBoundaryObstacles(first.frame, first.generator, position, walls, 1, 0.4f, 10.0f, 100.0f,
                                                first.times, first.push);
    zvaiAvoidanceSolver::scoreBoundaryObstacles(second.frame, second.generator, position, walls + 1, 1, 0.4f, 10.0f,
                                                100.0f, second.times, second.push);
    EXPECT_GT(first.push.length<3>().getReal(), 1.0f);
    for (const StageFixture* alone : {&first, &second})
    {
        EXPECT_EQ(both.push.getComponent<0>(), alone->push.getComponent<0>());
        EXPECT_EQ(both.push.getComponent<1>(), alone->push.getComponent<1>());
        for (int i = 0; i < 128; ++i)
            EXPECT_EQ(both.times.get(i), alone->times.get(i)) << i;
    }
    // The whole solve takes the corner once too: its choice is that of the corner alone.
    zvaiTest::AvoidanceScene corner, one;
    for (zvaiTest::AvoidanceScene* scene : {&corner, &one})
        scene->setAgent(position, zvVector4f(0, 0, 0), 0.4f);
    corner.addBoundary(walls[0].m_start, walls[0].m_end);
    corner.addBoundary(walls[1].m_start, walls[1].m_end);
    one.addBoundary(walls[0].m_start, walls[0].m_end);
    int cornerIndex = -1, oneIndex = -1;
    corner.solve(zvVector4f(-1, 1, 0), ZV_NULL, &cornerIndex);
    one.solve(zvVector4f(-1, 1, 0), ZV_NULL, &oneIndex);
    EXPECT_EQ(cornerIndex, oneIndex);
}

// Squeezed between a jamb it overlaps and a neighbour it touches on the other side (a doorway of
// the crowd sample), the agent no longer takes the push out of the jamb at full speed into the
// neighbour: a candidate reaching the neighbour sooner scores worse, and one deepening an overlap
// faster counts as meeting it sooner.
TEST(zvaiAvoidanceSolverTest, SqueezedBetweenAJambAndANeighbourTheAgentDoesNotStepIntoTheNeighbour)
{
    zvaiTest::AvoidanceScene scene;
    scene.m_properties->m_movementProperties.m_maxVelocity = 2.0f;
    // The jamb x = 1 (front -x) overlapped by 3.9 cm; neighbours 0.3 mm and 1.5 mm away.
    const zvVector4f me(0.689f, 0.1408f, 0), myVelocity(-0.1062f, -1.4121f, 0);
    scene.setAgent(me, myVelocity, 0.35f);
    scene.addBoundary(zvVector4f(1, 0, 0), zvVector4f(1, 1, 0));
    scene.addBoundary(zvVector4f(-1, 1, 0), zvVector4f(-1, 0, 0));
    const zvVector4f left(0.0441f, 0.4138f, 0), leftVelocity(0.6346f, -0.6816f, 0);
    const zvVector4f below(1.0805f, -0.4413f, 0), belowVelocity(0.9589f, -0.9962f, 0);
    scene.addNeighbor(left, leftVelocity, 0.35f);
    scene.addNeighbor(below, belowVelocity, 0.35f);
    zvResult result = ZV_SUCCESS;
    const zvVector4f chosen = scene.solve(zvVector4f(-0.6186f, -1.3665f, 0), &result);
    EXPECT_TRUE(result.isFailure());
    // A step of 1/30 s on the chosen velocity, each neighbour keeping its own: the agent goes no
    // deeper into either neighbour, nor into the jamb, than a few millimetres (the push's full
    // speed took it 4.7 cm into the first).
    const zvReal dt = 1.0f / 30.0f;
    zvVector4f next;
    next.setAddMul(me, chosen, zvSimdReal(dt));
    for (const auto& [p, v] : {std::pair{left, leftVelocity}, std::pair{below, belowVelocity}})
    {
        zvVector4f q;
        q.setAddMul(p, v, zvSimdReal(dt));
        EXPECT_GT(next.distanceTo(q).getReal() - 0.7f, -0.005f);
    }
    EXPECT_LT(next.getComponent<0>() - me.getComponent<0>(), 0.01f);
}

// The scoring of a segment in front of the agent looks only at the blocks of candidates whose
// directions can reach it: every candidate whose path clearly passes within the radius of the
// segment, ahead, must still get a contact time, and every one that clearly misses none, at each
// of the three speed templates and for segments near, far, long and short.
TEST(zvaiAvoidanceSolverTest, EveryCandidateThatReachesASegmentInFrontGetsAContactTime)
{
    zvPseudoRandomGenerator random(0x5E6A11u);
    int reached = 0, missed = 0;
    for (int scene = 0; scene < 600; ++scene)
    {
        // Desired speeds of 0.5, 2 and 3.5 out of 4 pick the low, middle and high templates.
        const zvReal desired = 0.5f + 1.5f * zvReal(scene % 3);
        StageFixture f(4.0f, desired, zvVector4f(random.getRandRange(-2, 2), random.getRandRange(-2, 2), 0));
        const zvReal r = random.getRandRange(0.1f, 0.6f);
        const double ax = random.getRandRange(-4, 4), ay = random.getRandRange(-4, 4);
        const double len = random.getRandRange(0.2f, 6.0f), angle = random.getRandRange(0.0f, 6.2831853f);
        const double bx = ax + len * std::cos(angle), by = ay + len * std::sin(angle);
        const zvaiAvoidanceSolver::BoundaryObstacle wall = {zvVector4f(zvReal(ax), zvReal(ay), 0),
                                                            zvVector4f(zvReal(bx), zvReal(by), 0)};
        // The front is to the left of start -> end seen from above; keep only agents in front, clear of the line.
        const double mx = bx - ax, my = by - ay;
        const double front = (ax * my - ay * mx) / len;
        if (!(front > double(r) * 1.02 + 1e-3))
            continue;
        if (zvaiAvoidanceSolver::scoreBoundaryObstacle(f.frame, f.generator, zvVector4f(0, 0, 0), wall, r, 100.0f,
                                                       100.0f, f.times, f.push))
            continue;
        for (int i = 0; i < 128; ++i)
        {
            const zvVector4f v = f.candidate(i);
            const double vx = v.getComponent<0>(), vy = v.getComponent<1>();
            const double speed = std::sqrt(vx * vx + vy * vy);
            if (!(speed > 1e-6))
                continue;
            // The closest approach of the ray from the origin to the segment, sampled finely.
            double closest = 1e30;
            for (int s = 0; s <= 400; ++s)
            {
                const double t = s / 400.0;
                const double px = ax + t * mx, py = ay + t * my;
                const double along = (px * vx + py * vy) / speed;
                const double off = along > 0 ? std::fabs(px * vy - py * vx) / speed : std::sqrt(px * px + py * py);
                closest = std::fmin(closest, off);
            }
            if (closest < 0.98 * double(r))
            {
                ++reached;
                EXPECT_LT(f.times.get(i), s_noContact) << "scene " << scene << " candidate " << i;
            }
            else if (closest > 1.02 * double(r) + 0.02)
            {
                ++missed;
                EXPECT_EQ(s_noContact, f.times.get(i)) << "scene " << scene << " candidate " << i;
            }
        }
    }
    EXPECT_GT(reached, 2000);
    EXPECT_GT(missed, 2000);
}

TEST(zvaiAvoidanceSolverTest, BoundariesOutOfRangeAreSkippedButPointBoundariesNever)
{
    const zvaiAvoidanceSolver::BoundaryObstacle wall = {zvVector4f(5, 3, 0), zvVector4f(-5, 3, 0)};
    struct Row
    {
        zvReal range;
        bool expectHits;
    } rows[] = {{2.9f, false}, {3.1f, true}};
    for (const Row& row : rows)
    {
        StageFixture f;
        zvaiAvoidanceSolver::scoreBoundaryObstacle(f.frame, f.generator, zvVector4f(0, 0, 0), wall, 0.5f, row.range,
                                                   100.0f, f.times, f.push);
        bool hit = false;
        for (int i = 0; i < 128; ++i)
            hit |= f.times.get(i) < s_noContact;
        EXPECT_EQ(row.expectHits, hit) << row.range;
    }
    StageFixture f;
    const zvaiAvoidanceSolver::BoundaryObstacle point = {zvVector4f(3, 0, 0), zvVector4f(3, 0, 0)};
    zvaiAvoidanceSolver::scoreBoundaryObstacle(f.frame, f.generator, zvVector4f(0, 0, 0), point, 0.5f, 0.1f, 100.0f,
                                               f.times, f.push);
    EXPECT_NEAR(1.25f, f.times.get(1), 1e-5f);
}

// A segment whose nearer end lies within a few ulps of the range is scored exactly when its
// closest point is within it, near the origin and far from it.
TEST(zvaiAvoidanceSolverTest, BoundariesAtTheRangeAreScoredAsTheirClosestPointSays)
{
    const float stretches[] = {-3e-7f, -1e-7f, 0.0f, 1e-7f, 3e-7f};
    int scored = 0, skipped = 0;
    for (const zvVector4f& offset : {zvVector4f(0, 0, 0), zvVector4f(-3000.5f, 1250.25f, 0)})
    {
        for (int row = 0; row < 8; ++row)
        {
            // A wall ahead and to the left, its nearer end at the range.
            const zvVector4f start(2.0f + 0.37f * float(row), 1.5f + 0.21f * float(row), 0);
            zvVector4f p = offset, a, b;
            a.setAdd(offset, start);
            b.setAdd(a, zvVector4f(1.0f, 2.0f, 0));
            zvVector4f toA;
            toA.setSub(a, p);
            for (float stretch : stretches)
            {
                const zvReal range = toA.length<3>().getReal() * (1.0f + stretch);
                zvVector4f closest;
                zvLineSegmentUtil::closestPointLineSeg(p, a, b, closest);
                const bool inRange = !(closest.distanceToSquared(p).getReal() > range * range);
                StageFixture f;
                const zvaiAvoidanceSolver::BoundaryObstacle wall = {a, b};
                zvaiAvoidanceSolver::scoreBoundaryObstacle(f.frame, f.generator, p, wall, 0.5f, range, 100.0f, f.times,
                                                           f.push);
                bool hit = false;
                for (int i = 0; i < 128; ++i)
                    hit |= f.times.get(i) < s_noContact;
                EXPECT_EQ(inRange, hit) << row << " " << stretch;
                (inRange ? scored : skipped) += 1;
            }
        }
    }
    // Both outcomes occur at the range.
    EXPECT_GT(scored, 10);
    EXPECT_GT(skipped, 10);
}

TEST(zvaiAvoidanceSolverTest, EffortFactorFollowsPriorityWeightAndSpeed)
{
    StageFixture f;
    const zvaiAvoidanceSolver::ObstacleAgent still = agentAt(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0));
    const zvaiAvoidanceSolver::ObstacleAgent other = agentAt(zvVector4f(3, 0, 0), zvVector4f(0, 0, 0));
    EXPECT_FLOAT_EQ(2.0f, zvaiAvoidanceSolver::calcEffortFactor(f.frame, still, other));
    const zvaiAvoidanceSolver::ObstacleAgent higher = agentAt(zvVector4f(3, 0, 0), zvVector4f(0, 0, 0), 2);
    EXPECT_FLOAT_EQ(1.0f, zvaiAvoidanceSolver::calcEffortFactor(f.frame, still, higher));
    const zvaiAvoidanceSolver::ObstacleAgent ignored = agentAt(zvVector4f(3, 0, 0), zvVector4f(0, 0, 0), 1, 0.0f);
    EXPECT_EQ(0.0f, zvaiAvoidanceSolver::calcEffortFactor(f.frame, still, ignored));
    // Faster than the neighbour: l = (|v_o| (1 - K) + |v_me| K) / (|v_me| K).
    const zvaiAvoidanceSolver::ObstacleAgent fast = agentAt(zvVector4f(0, 0, 0), zvVector4f(2, 0, 0));
    const zvaiAvoidanceSolver::ObstacleAgent slow = agentAt(zvVector4f(3, 0, 0), zvVector4f(-1, 0, 0), 1, 0.25f);
    EXPECT_NEAR((1.0f * 0.75f + 0.5f) / 0.5f, zvaiAvoidanceSolver::calcEffortFactor(f.frame, fast, slow), 1e-6f);

    // With the lower priority the relative velocity is the candidate minus the neighbour's:
    // head-on at closing speed 2 + 1 from 3 apart with radii summing to 1 meets after 2/3 s.
    StageFixture g(4.0f, 2.0f, zvVector4f(2, 0, 0));
    const zvaiAvoidanceSolver::ObstacleAgent me = agentAt(zvVector4f(0, 0, 0), zvVector4f(2, 0, 0));
    const zvaiAvoidanceSolver::ObstacleAgent oncoming = agentAt(zvVector4f(3, 0, 0), zvVector4f(-1, 0, 0), 2);
    EXPECT_FALSE(zvaiAvoidanceSolver::scoreAgentObstacle(g.frame, g.generator, me, oncoming, 100.0f, 1.0f, g.times,
                                                         g.adjustments, g.push));
    EXPECT_NEAR(2.0f / 3.0f, g.times.get(1), 1e-5f);
    // A neighbour of weight 0 changes nothing.
    StageFixture h;
    EXPECT_FALSE(zvaiAvoidanceSolver::scoreAgentObstacle(h.frame, h.generator, still, ignored, 100.0f, 1.0f, h.times,
                                                         h.adjustments, h.push));
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(s_noContact, h.times.get(i));
}

// Two agents closing head on at 2 m/s each, the neighbour 4 m ahead and off the line by y. A pair
// that passes clear keeps its side; on a collision course (|y| below the radius sum, 1 m) every
// pair keeps to its left whichever side the small miss lies: a side taken from the miss would
// differ from pair to pair in two opposing streams.
TEST(zvaiAvoidanceSolverTest, OnACollisionCourseEveryPairKeepsToItsLeft)
{
    const struct Row
    {
        zvReal y;
        bool penalisesRight;
    } rows[] = {{0.1f, true}, {-0.1f, true}, {0.0f, true}, {-1.5f, true}, {1.5f, false}};
    for (const Row& row : rows)
    {
        StageFixture f(4.0f, 2.0f, zvVector4f(2, 0, 0));
        const zvaiAvoidanceSolver::ObstacleAgent me = agentAt(zvVector4f(0, 0, 0), zvVector4f(2, 0, 0));
        const zvaiAvoidanceSolver::ObstacleAgent other = agentAt(zvVector4f(4, row.y, 0), zvVector4f(-2, 0, 0));
        EXPECT_FALSE(zvaiAvoidanceSolver::scoreAgentObstacle(f.frame, f.generator, me, other, 100.0f, 1.0f, f.times,
                                                             f.adjustments, f.push));
        int left = 0, right = 0;
        for (int i = 0; i < 128; ++i)
        {
            // Candidates that step clearly sideways.
            const zvReal x = f.candidate(i).getComponent<0>(), y = f.candidate(i).getComponent<1>();
            if (std::fabs(y) > 0.5f && std::fabs(x) < 0.3f * std::fabs(y))
                (y < 0.0f ? right : left) += f.adjustments.get(i) < 0.0f ? 1 : 0;
        }
        // Moving left is +y (R = -y).
        EXPECT_EQ(row.penalisesRight, right > 0) << row.y;
        EXPECT_EQ(row.penalisesRight, left == 0) << row.y;
    }
}

TEST(zvaiAvoidanceSolverTest, TiesGoToTheEarlierBlockAndTheHigherLane)
{
    zvaiAvoidanceProperties* properties = new zvaiAvoidanceProperties();
    properties->m_wallFollowingAngle = 0.0f;
    const zvVector4f plane(0, 0, 0, 0);
    {
        StageFixture f;
        f.adjustments.set(4 * 9 + 2, 1e30f);
        f.adjustments.set(4 * 5 + 2, 1e30f);
        EXPECT_EQ(4 * 5 + 2, zvaiAvoidanceSolver::chooseBestCandidate(f.frame, f.generator, f.times, f.adjustments,
                                                                      f.push, *properties, 0.5f, plane));
    }
    {
        StageFixture f;
        f.adjustments.set(4 * 5 + 1, 1e30f);
        f.adjustments.set(4 * 7 + 2, 1e30f);
        f.adjustments.set(4 * 3 + 0, 1e30f);
        EXPECT_EQ(4 * 7 + 2, zvaiAvoidanceSolver::chooseBestCandidate(f.frame, f.generator, f.times, f.adjustments,
                                                                      f.push, *properties, 0.5f, plane));
    }
    properties->removeReference();
}

TEST(zvaiAvoidanceSolverTest, NanScoresStopTheAgentAndFail)
{
    zvaiTest::AvoidanceScene scene;
    scene.m_properties->m_collisionPenalty = std::numeric_limits<zvReal>::quiet_NaN();
    scene.setAgent(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), 0.5f);
    scene.addSphere(zvVector4f(5, 0, 0), 0.5f, zvVector4f(0, 0, 0));
    zvTest::MessageCapture capture;
    zvResult result = ZV_SUCCESS;
    int index = -1;
    const zvVector4f chosen = scene.solve(zvVector4f(2, 0, 0), &result, &index);
    EXPECT_TRUE(capture.hasId(0x02842FB1));
    EXPECT_TRUE(capture.hasId(0xFABB2300));
    EXPECT_TRUE(result.isFailure());
    EXPECT_EQ(3, index);
    EXPECT_TRUE(chosen.allEqual<3>(zvVector4f(0, 0, 0), zvSimdReal(1e-6f)));
}

TEST(zvaiAvoidanceSolverTest, AWallAheadGivesADirectionAlongIt)
{
    // Wall at x = 1 facing the agent; the full-speed ring meets it within the look-ahead.
    StageFixture f(4.0f, 2.0f, zvVector4f(1, 0, 0));
    const zvaiAvoidanceSolver::BoundaryObstacle wall = {zvVector4f(1, -5, 0), zvVector4f(1, 5, 0)};
    zvaiAvoidanceSolver::scoreBoundaryObstacle(f.frame, f.generator, zvVector4f(0, 0, 0), wall, 0.3f, 5.0f, 100.0f,
                                               f.times, f.push);
    zvReal along = 0.0f, across = 0.0f;
    ASSERT_TRUE(zvaiAvoidanceSolver::findWallFollowingDirection(f.generator, f.times, 0.5f, 0.1f, along, across));
    EXPECT_NEAR(1.0f, along * along + across * across, 1e-4f);
    EXPECT_LT(std::fabs(along), 0.2f);
    // Nothing near: no wall direction.
    StageFixture open(4.0f, 2.0f, zvVector4f(1, 0, 0));
    EXPECT_FALSE(
        zvaiAvoidanceSolver::findWallFollowingDirection(open.generator, open.times, 0.5f, 0.1f, along, across));
}

TEST(zvaiAvoidanceSolverTest, WallFactorAtTheDefaultAngle)
{
    EXPECT_NEAR(0.990008f, zvaiAvoidanceSolver::calcWallFactor(0.1f), 1e-6f);
    EXPECT_EQ(1.0f, zvaiAvoidanceSolver::calcWallFactor(0.0f));
}

TEST(zvaiAvoidanceSolverTest, AnAgentSteersAroundASphereInItsWay)
{
    zvaiTest::AvoidanceScene scene;
    scene.setAgent(zvVector4f(0, 0, 0), zvVector4f(2, 0, 0), 0.5f);
    scene.addSphere(zvVector4f(2, 0, 0), 0.5f, zvVector4f(0, 0, 0));
    zvResult result = ZV_FAILURE;
    const zvVector4f chosen = scene.solve(zvVector4f(2, 0, 0), &result);
    EXPECT_TRUE(result.isSuccess());
    // The straight-on candidate would hit within half a second; the choice turns or slows.
    const bool turns = std::fabs(chosen.getComponent<1>()) > 0.3f;
    const bool slows = chosen.getComponent<0>() < 1.0f;
    EXPECT_TRUE(turns || slows) << chosen.getComponent<0>() << " " << chosen.getComponent<1>();
}

TEST(zvaiAvoidancePairPropertiesTest, AddPairStoresBothSharesAndReports)
{
    zvaiAvoidancePairProperties* pairs = new zvaiAvoidancePairProperties();
    zvTest::MessageCapture capture;
    pairs->addPair(1, 2, 0.3f);
    ASSERT_EQ(2, pairs->m_avoidancePairDataMap.getSize());
    EXPECT_EQ((2u << 16) | 1u, pairs->m_avoidancePairDataMap[0].m_key);
    EXPECT_FLOAT_EQ(0.3f, pairs->m_avoidancePairDataMap[0].m_weight);
    EXPECT_FLOAT_EQ(-0.4216f, pairs->m_avoidancePairDataMap[0].m_cosViewAngle);
    EXPECT_EQ((1u << 16) | 2u, pairs->m_avoidancePairDataMap[1].m_key);
    EXPECT_FLOAT_EQ(0.7f, pairs->m_avoidancePairDataMap[1].m_weight);
    zvaiAvoidancePairProperties::PairData data;
    ASSERT_TRUE(pairs->getPairData(1, 2, data));
    EXPECT_FLOAT_EQ(0.3f, data.m_weight);
    EXPECT_FALSE(pairs->getPairData(1, 3, data));
    EXPECT_EQ(0, capture.count("[0x"));

    pairs->addPair(3, 3, 0.5f);
    EXPECT_FALSE(capture.hasId(0x2C86B12E));
    pairs->addPair(4, 4, 0.25f);
    pairs->addPair(5, 5, 0.75f);
    EXPECT_EQ(2, capture.countId(0x2C86B12E));
    EXPECT_EQ(5, pairs->m_avoidancePairDataMap.getSize());

    pairs->addPair(2, 1, 0.5f);
    EXPECT_TRUE(capture.hasId(0x31F04771));
    pairs->addPair(7, 8, 1.5f);
    EXPECT_TRUE(capture.hasId(0x55678C15));
    pairs->removeReference();
}

TEST(zvaiAvoidancePairPropertiesTest, ABorrowedViewFreesNothing)
{
    zvaiAvoidancePairProperties::PairData records[2] = {{(2u << 16) | 1u, 0.2f, -0.4216f},
                                                        {(1u << 16) | 2u, 0.8f, -0.4216f}};
    zvaiAvoidancePairProperties* view = new zvaiAvoidancePairProperties(records, 2);
    EXPECT_EQ(records, view->m_avoidancePairDataMap.begin());
    zvaiAvoidancePairProperties::PairData data;
    ASSERT_TRUE(view->getPairData(2, 1, data));
    EXPECT_FLOAT_EQ(0.8f, data.m_weight);
    view->removeReference();
    EXPECT_FLOAT_EQ(0.2f, records[0].m_weight);

    zvTest::MessageCapture capture;
    zvaiAvoidancePairProperties* bad = new zvaiAvoidancePairProperties(records, -1);
    EXPECT_TRUE(capture.contains("Array size and capacity must be non-negative."));
    EXPECT_EQ(0, bad->m_avoidancePairDataMap.getSize());
    bad->removeReference();
}

// A wall kilometres long whose nearer end lies just inside the range test's shortcut, the character
// at the origin, while the closest point the exact test computes (rounded at the size of the far
// end) lies past the range: the exact test skips such a wall, so it must not be scored.
TEST(zvaiAvoidanceSolverTest, LongWallsAtTheRangeAreScoredAsTheirClosestPointSays)
{
    zvPseudoRandomGenerator rng(7);
    const zvVector4f p(0, 0, 0);
    int candidates = 0, divergent = 0;
    for (int it = 0; it < 400000 && divergent == 0; ++it)
    {
        const float range = 0.5f + 2.5f * rng.nextReal01();
        const float range2 = range * range;
        const float accept = range2 - 1e-4f * (range2 + range * (0.0f + 3.0f * range));
        const float angle = 6.2831853f * rng.nextReal01();
        const float nearer = std::sqrt(accept) * (0.999f + 0.00099f * rng.nextReal01());
        const zvVector4f b(nearer * std::cos(angle), nearer * std::sin(angle), 0);
        const float tilt = (2.0f * rng.nextReal01() - 1.0f) * 1e-3f;
        const float length = 5000.0f;
        const zvVector4f a(b.getComponent<0>() - length * (-std::sin(angle) + tilt * std::cos(angle)),
                           b.getComponent<1>() - length * (std::cos(angle) + tilt * std::sin(angle)), 0);
        for (int side = 0; side < 2; ++side)
        {
            const zvVector4f& s = side ? b : a;
            const zvVector4f& e = side ? a : b;
            zvVector4f closest;
            zvLineSegmentUtil::closestPointLineSeg(p, s, e, closest);
            if (!(closest.distanceToSquared(p).getReal() > range2))
            {
                continue; // in range by the exact test
            }
            ++candidates;
            StageFixture f;
            const zvaiAvoidanceSolver::BoundaryObstacle wall = {s, e};
            zvaiAvoidanceSolver::scoreBoundaryObstacle(f.frame, f.generator, p, wall, 0.5f, range, 100.0f, f.times,
                                                       f.push);
            bool hit = false;
            for (int i = 0; i < 128; ++i)
                hit |= f.times.get(i) < s_noContact;
            if (hit)
            {
                ++divergent;
                ADD_FAILURE() << "scored a wall the exact test skips: range " << range << " a (" << s.getComponent<0>()
                              << ", " << s.getComponent<1>() << ") b (" << e.getComponent<0>() << ", "
                              << e.getComponent<1>() << ")";
            }
        }
    }
    EXPECT_GT(candidates, 0);
    EXPECT_EQ(divergent, 0);
}

// The list scorer may take segments in another order and leave candidates alone; its times, push
// and answer must be those of scoring each boundary in turn, bit for bit: walls at random,
// grazing ones just beyond the radius, long ones spanning more than a half turn, overlapping
// ones, points, walls about the range and through the agent among them, short lists and lists
// longer than it holds back, at every template.
TEST(zvaiAvoidanceSolverTest, ABoundaryListScoresAsEachBoundaryInTurn)
{
    struct Row
    {
        zvReal maxSpeed, desiredSpeed;
        int numBoundaries;
        zvReal spread, radius;
    };
    const Row rows[] = {{4.0f, 3.9f, 40, 3.0f, 0.5f},  {4.0f, 2.0f, 40, 1.5f, 0.5f}, {4.0f, 0.5f, 24, 1.0f, 0.5f},
                        {1.5f, 1.5f, 150, 4.0f, 0.5f}, {4.0f, 0.0f, 16, 2.0f, 0.5f}, {4.0f, 3.0f, 40, 6.5f, 0.5f},
                        {4.0f, 3.0f, 8, 7.0f, 0.5f},   {4.0f, 3.9f, 4, 2.5f, 0.5f},  {4.0f, 2.0f, 4, 1.5f, 0.5f},
                        {4.0f, 2.0f, 12, 2.0f, 0.0f}};
    zvPseudoRandomGenerator rng(0x5E61157u);
    int overlapping = 0, grazing = 0;
    for (const Row& row : rows)
    {
        for (int scene = 0; scene < 40; ++scene)
        {
            const zvVector4f velocity(rng.getRandRange(-1, 1), rng.getRandRange(-1, 1), 0);
            StageFixture ordered(row.maxSpeed, row.desiredSpeed, velocity);
            StageFixture listed(row.maxSpeed, row.desiredSpeed, velocity);
            const zvReal r = row.radius;
            std::vector<zvaiAvoidanceSolver::BoundaryObstacle> walls;
            for (int i = 0; i < row.numBoundaries; ++i)
            {
                zvVector4f a(rng.getRandRange(-row.spread, row.spread), rng.getRandRange(-row.spread, row.spread), 0);
                zvVector4f d(rng.getRandRange(-1.5f, 1.5f), rng.getRandRange(-1.5f, 1.5f), 0);
                const int kind = int(rng.getRand32() % 8);
                if (kind == 0)
                {
                    d.setZero(); // a point
                }
                else if (kind == 4 && r == 0.0f)
                {
                    // A wall whose line runs exactly through the agent: its signed distance is a zero.
                    a = zvVector4f(-1.0f, 0, 0);
                    d = zvVector4f(rng.getRand32() % 2 ? 2.0f : -2.0f, 0, 0);
                    if (d.getComponent<0>() < 0.0f)
                        a = zvVector4f(1.0f, 0, 0);
                }
                else if (kind <= 3)
                {
                    // A wall in front whose line passes just beyond the radius (or just inside), or a
                    // long one a little farther that spans more than a half turn seen from the agent.
                    const bool grazes = kind <= 2;
                    const zvReal angle = rng.getRandRange(0.0f, 6.2831853f);
                    const zvVector4f n(std::cos(angle), std::sin(angle), 0);
                    const zvReal sigma =
                        grazes ? r * (1.0f + rng.getRandRange(-0.01f, 0.02f)) : rng.getRandRange(0.55f, 1.2f);
                    const zvReal length = grazes ? 1.0f : rng.getRandRange(2.0f, 6.0f);
                    const zvReal along = rng.getRandRange(-0.5f, 0.5f) * length;
                    // Walkable to the left of start -> end: the agent at the origin on n's far side.
                    a = zvVector4f(-sigma * n.getComponent<0>() - (along + 0.5f * length) * n.getComponent<1>(),
                                   -sigma * n.getComponent<1>() + (along + 0.5f * length) * n.getComponent<0>(), 0);
                    d = zvVector4f(length * n.getComponent<1>(), -length * n.getComponent<0>(), 0);
                    grazing += grazes && sigma > r ? 1 : 0;
                }
                zvVector4f b;
                b.setAdd(a, d);
                walls.push_back({a, b});
            }
            const zvVector4f p(0, 0, 0);
            const zvReal range = 0.5f + 5.0f;
            bool expected = false;
            for (const zvaiAvoidanceSolver::BoundaryObstacle& w : walls)
                expected |= zvaiAvoidanceSolver::scoreBoundaryObstacle(ordered.frame, ordered.generator, p, w, r, range,
                                                                       100.0f, ordered.times, ordered.push);
            const bool got = zvaiAvoidanceSolver::scoreBoundaryObstacles(listed.frame, listed.generator, p,
                                                                         walls.data(), int(walls.size()), r, range,
                                                                         100.0f, listed.times, listed.push);
            overlapping += expected ? 1 : 0;
            EXPECT_EQ(expected, got);
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ(std::bit_cast<zvUint32>(ordered.times.get(i)), std::bit_cast<zvUint32>(listed.times.get(i)))
                    << "speed " << row.desiredSpeed << " scene " << scene << " candidate " << i;
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(std::bit_cast<zvUint32>(ordered.push.getComponent(c)),
                          std::bit_cast<zvUint32>(listed.push.getComponent(c)));
        }
    }
    // Both the overlaps that fix the order and the grazing walls that test the bound occur.
    EXPECT_GT(overlapping, 20);
    EXPECT_GT(grazing, 200);
}

namespace
{
    /// The solve composed from its public stages, every candidate scored: the frame, the candidates
    /// and the scores of solveSingleAgent, then each obstacle in its order and the choice.
    int solveByStages(const zvaiTest::AvoidanceScene& scene, const zvVector4f& wanted, bool& failed, zvVector4f& delta)
    {
        // The solver sees the desired velocity as the current one plus the change asked for.
        zvVector4f desired;
        delta.setSub(wanted, scene.m_agent.m_velocity);
        desired.setAdd(scene.m_agent.m_velocity, delta);
        const zvaiAvoidanceSolver::SteeringAgent& agent = scene.m_agent;
        const zvaiAvoidanceProperties& properties = *scene.m_properties;
        const zvVector4f up = scene.m_world.m_up;
        zvaiAvoidanceSolver::Frame frame;
        frame.m_up = up;
        const zvReal desiredLength = desired.length<3, ZV_ACCURACY_FULL>().getReal();
        if (desiredLength >= 1e-5f)
        {
            frame.m_forward.setMul(desired, zvSimdReal(1.0f / desiredLength));
            frame.m_forward.zeroComponent3();
            frame.m_desiredSpeed = desiredLength;
        }
        else
        {
            frame.m_forward.set(up.getComponent<1>(), up.getComponent<2>(), up.getComponent<0>(), 0.0f);
            frame.m_desiredSpeed = 0.0f;
        }
        frame.m_maxSpeed = properties.m_movementProperties.m_maxVelocity;
        zvVector4f velocity = agent.m_velocity;
        const zvReal speed = velocity.length<3, ZV_ACCURACY_FULL>().getReal();
        if (speed > frame.m_maxSpeed)
            velocity.mul(zvSimdReal(frame.m_maxSpeed / speed));
        frame.m_right.setCross(frame.m_forward, up);
        frame.m_right.normalize<3, ZV_ACCURACY_FULL>();
        frame.m_right.zeroComponent3();
        zvaiVelocityCandidateScores times, adjustments;
        times.fill(s_noContact);
        adjustments.fill(0.0f);
        const zvReal h = properties.m_velocityHysteresis;
        if (frame.m_desiredSpeed >= 1e-5f)
            adjustments.getBlock(0).set(h, h, h, 0.0f);
        else
            adjustments.getBlock(0).set(0.0f, 0.0f, 0.0f, h);
        zvaiVelocityCandidateGenerator generator;
        generator.init(frame.m_forward, frame.m_right, velocity, zvSimdReal(frame.m_maxSpeed),
                       zvSimdReal(frame.m_desiredSpeed));
        zvVector4f push(0.0f, 0.0f, 0.0f, 0.0f);
        const zvReal penalty = properties.m_penetrationPenalty;
        failed = zvaiAvoidanceSolver::scoreBoundaryObstacles(
            frame, generator, agent.m_position, scene.m_boundaries.data(), int(scene.m_boundaries.size()),
            agent.m_boundaryRadius, agent.m_boundaryRadius + agent.m_localSteeringInput.m_distToLocalGoal, penalty,
            times, push);
        for (const zvaiAvoidanceSolver::SphereObstacle& sphere : scene.m_spheres)
            failed |= zvaiAvoidanceSolver::scoreMovingDisc(
                frame, generator, agent.m_position, sphere.m_sphere.getPosition(),
                agent.m_radius + sphere.m_sphere.getRadius().getReal(), sphere.m_velocity, penalty, times, push);
        for (const zvaiAvoidanceSolver::ObstacleAgent& other : scene.m_neighbors)
            failed |= zvaiAvoidanceSolver::scoreAgentObstacle(frame, generator, agent, other, penalty,
                                                              properties.m_sidednessChangingPenalty, times, adjustments,
                                                              push);
        int best =
            zvaiAvoidanceSolver::chooseBestCandidate(frame, generator, times, adjustments, push, properties,
                                                     agent.m_radius, agent.m_localSteeringInput.m_localGoalPlane);
        if (best < 0)
        {
            best = 3;
            failed = true;
        }
        if (best != 1)
        {
            zvVector4f chosen;
            generator.getCandidateVelocity(best, chosen);
            delta.setSub(chosen, agent.m_velocity);
        }
        return best;
    }
} // namespace

// The solver scores only the candidates that can still win; its answer must be that of scoring
// them all: walls at random, through the agent, grazing it and beyond the range, points, lists
// longer than are held back, neighbours (overlapping ones, ignored ones, more than are prepared at
// once) and spheres, at every template, with and without wall following and a goal plane.
TEST(zvaiAvoidanceSolverTest, TheChoiceIsThatOfScoringEveryCandidate)
{
    struct Row
    {
        zvReal desiredSpeed;
        int numBoundaries, numNeighbors, numSpheres;
        zvReal spread, wallFollowingAngle;
        bool goalPlane;
    };
    const Row rows[] = {{3.9f, 32, 0, 0, 4.0f, 0.35f, false}, {2.0f, 32, 0, 0, 3.0f, 0.35f, true},
                        {0.5f, 24, 0, 1, 2.0f, 0.35f, false}, {0.0f, 16, 3, 0, 3.0f, 0.35f, false},
                        {3.0f, 40, 8, 0, 2.5f, 0.0f, true},   {1.5f, 100, 0, 0, 5.0f, 0.35f, false},
                        {3.0f, 8, 16, 2, 1.2f, 0.35f, true},  {2.5f, 6, 70, 0, 8.0f, 0.35f, false},
                        {3.9f, 0, 20, 0, 3.0f, 0.35f, false}, {1.0f, 12, 6, 0, 3.0f, 0.35f, true}};
    zvPseudoRandomGenerator rng(0xB0A2D5u);
    int pruned = 0, overlapped = 0;
    for (const Row& row : rows)
    {
        for (int scene = 0; scene < 60; ++scene)
        {
            zvaiTest::AvoidanceScene s;
            const zvVector4f velocity(rng.getRandRange(-2, 2), rng.getRandRange(-2, 2), 0);
            const zvReal angle = rng.getRandRange(0.0f, 6.2831853f);
            const zvVector4f desired(row.desiredSpeed * std::cos(angle), row.desiredSpeed * std::sin(angle), 0);
            s.m_properties->m_wallFollowingAngle = row.wallFollowingAngle;
            s.setAgent(zvVector4f(0, 0, 0), velocity, 0.5f);
            s.m_agent.m_localSteeringInput.m_distToLocalGoal = 5.0f;
            if (row.goalPlane)
            {
                // The local goal ahead along the desired direction, about a metre away.
                s.m_agent.m_localSteeringInput.m_localGoalPlane =
                    zvVector4f(std::cos(angle), std::sin(angle), 0, -rng.getRandRange(0.5f, 2.0f));
            }
            for (int i = 0; i < row.numBoundaries; ++i)
            {
                const zvVector4f a(rng.getRandRange(-row.spread, row.spread), rng.getRandRange(-row.spread, row.spread),
                                   0);
                zvVector4f d(rng.getRandRange(-1.5f, 1.5f), rng.getRandRange(-1.5f, 1.5f), 0);
                if (rng.getRand32() % 8 == 0)
                    d.setZero();
                zvVector4f b;
                b.setAdd(a, d);
                s.addBoundary(a, b);
            }
            for (int i = 0; i < row.numNeighbors; ++i)
            {
                const zvVector4f p(rng.getRandRange(-row.spread, row.spread), rng.getRandRange(-row.spread, row.spread),
                                   0);
                zvaiAvoidanceSolver::ObstacleAgent& o =
                    s.addNeighbor(p, zvVector4f(rng.getRandRange(-2, 2), rng.getRandRange(-2, 2), 0), 0.5f);
                o.m_weight = rng.getRand32() % 6 == 0 ? 0.0f : rng.getRandRange(0.2f, 1.0f);
                o.m_priority = zvUint16(rng.getRand32() % 3);
            }
            for (int i = 0; i < row.numSpheres; ++i)
                s.addSphere(zvVector4f(rng.getRandRange(-3, 3), rng.getRandRange(-3, 3), 0), 0.6f,
                            zvVector4f(rng.getRandRange(-1, 1), rng.getRandRange(-1, 1), 0));
            zvResult result = ZV_SUCCESS;
            int index = -1;
            s.solve(desired, &result, &index);
            bool failed = false;
            zvVector4f delta;
            const int expected = solveByStages(s, desired, failed, delta);
            ASSERT_EQ(expected, index) << "speed " << row.desiredSpeed << " scene " << scene;
            EXPECT_EQ(failed, result.isFailure());
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(std::bit_cast<zvUint32>(delta.getComponent(c)),
                          std::bit_cast<zvUint32>(s.m_lastDelta.getComponent(c)));
            overlapped += failed ? 1 : 0;
            pruned += expected / 4 >= 1 && expected / 4 < 24 ? 1 : 0;
        }
    }
    // Both overlaps (which overwrite times) and choices outside block 0 and the ring occur.
    EXPECT_GT(overlapped, 60);
    EXPECT_GT(pruned, 60);
}
