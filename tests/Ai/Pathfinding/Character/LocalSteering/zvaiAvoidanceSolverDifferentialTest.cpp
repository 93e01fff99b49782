/*
 * Checks the avoidance solver's choice among 128 candidate velocities against a separate scoring
 * of the same candidates. For a pseudo-random scene, evaluate lets the solver choose, rebuilds the
 * candidates and runs boundaries, spheres and neighbours through Reference, which lowers a
 * collision time per candidate and gathers pushes and adjustments before score combines them. The
 * choice passes if its reference score is close to the best one, since rounding may decide near
 * ties. A second test pins the choices in five scenes, so the order of the random draws is part of
 * the test data.
 */
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolver.h>

#include <Ai/Pathfinding/Character/LocalSteering/Sampling/zvaiVelocityCandidateGenerator.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceTestScene.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// A scalar double-precision evaluation of the scoring formulas over the same
// 128 candidates, in world coordinates rather than the solver's candidate
// plane, as a reference for the four-wide single-precision solver.
namespace
{
    struct D3
    {
        double x = 0, y = 0, z = 0;
    };
    D3 d3(const zvVector4f& v)
    {
        return {v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()};
    }
    D3 operator+(D3 a, D3 b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    D3 operator-(D3 a, D3 b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    D3 operator*(double s, D3 a)
    {
        return {s * a.x, s * a.y, s * a.z};
    }
    double dot(D3 a, D3 b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    D3 cross(D3 a, D3 b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    double len(D3 a)
    {
        return std::sqrt(dot(a, a));
    }
    // A zero vector stays zero instead of turning into NaN, so coinciding centres give no push
    // direction.
    D3 unit(D3 a)
    {
        const double l = len(a);
        return l > 0 ? (1.0 / l) * a : D3{};
    }

    const double s_overlap = 1.0 / 127.0;
    // Collision times below this floor score alike, which bounds the collision term at 10000 times
    // m_collisionPenalty and avoids dividing by zero.
    const double s_contactFloor = 1e-4;
    const double s_overlapSlop = 0.01;

    /// The time of an overlap for a candidate deepening it at closing.
    double overlapTime(double closing)
    {
        // Faster approach gives a shorter time and so a larger penalty. At closing speed 1 the
        // 0.01 is capped to 1/127, about 0.0079; at speed 2 the result is 0.005. The cap holds up
        // to a speed of 1.27.
        return closing > 0 ? std::min(s_overlap, s_overlapSlop / closing) : s_overlap;
    }

    // T only goes down, so it ends as the earliest collision per candidate, while push and adj add
    // up over the obstacles. The axes, speeds, c, T and adj have to be filled before the first
    // obstacle is added, and score is meaningful after the last.
    struct Reference
    {
        D3 up, F, R, push;
        double S, sd;
        D3 c[128];
        double T[128], adj[128];
        bool penetrated = false;
        /// Boundary corners that pushed: a corner two segments share pushes once.
        std::vector<D3> corners;

        D3 proj(D3 v) const { return v - dot(v, up) * up; }

        void disc(D3 P, D3 Q, double rho, D3 u, double pen, bool pushes = true)
        {
            const D3 g = proj(P - Q);
            // t0 is the squared distance less the squared radius sum, so it is negative on
            // overlap. The push then has the strength sqrt(-t0) * pen: for rho = 1 and distance
            // 0.6 that is 0.8 * pen, away from the disc's centre. Candidates that move apart keep
            // their time.
            const double t0 = dot(g, g) - rho * rho;
            if (t0 < 0)
            {
                if (pushes)
                    push = push + (std::sqrt(-t0) * pen) * unit(g);
                for (int k = 0; k < 128; ++k)
                    if (dot(c[k] - u, g) <= 0)
                        T[k] = std::min(T[k], overlapTime(-dot(c[k] - u, unit(g))));
                penetrated = true;
                return;
            }
            for (int k = 0; k < 128; ++k)
            {
                const D3 w = proj(c[k] - u);
                // Solves |g + w t| = rho for the first contact; b < 0 means approaching. With g =
                // (3, 0), rho = 1 and w = (-1, 0): t0 = 8, a = 1, b = -3, dd = 1 and t = (3 - 1) /
                // 1 = 2. A zero w has b = 0 and does not reach the division by a.
                const double a = dot(w, w), b = dot(w, g), dd = b * b - a * t0;
                if (dd > 0 && b < 0)
                    T[k] = std::min(T[k], (-b - std::sqrt(dd)) / a);
            }
        }

        void boundary(D3 P, D3 A, D3 B, double r, double range, double pen)
        {
            P = proj(P);
            A = proj(A);
            B = proj(B);
            // A segment without length has no normal, so it is handled as a resting disc around
            // its point.
            if (A.x == B.x && A.y == B.y && A.z == B.z)
            {
                disc(P, B, r, D3{}, pen);
                return;
            }
            const D3 ab = B - A;
            const double t = std::clamp(dot(P - A, ab) / dot(ab, ab), 0.0, 1.0);
            const D3 closest = A + t * ab;
            if (dot(P - closest, P - closest) > range * range)
                return;
            if (S == 0)
                return;
            // Positions are relative to B from here on, which puts A at M. sigma is the signed
            // distance from the segment's line, positive in front.
            const D3 G = P - B, M = A - B;
            const double mLen = len(M);
            const D3 n = unit(M);
            const D3 nu = unit(cross(up, B - A));
            const double sigma = dot(G, nu);
            if (r <= std::fabs(sigma))
            {
                if (sigma < 0)
                    return;
                // X is the point of the disc nearest the line; u is where its path crosses the
                // line, 0 at B and 1 at A, and the disc is then tested against that single point.
                // With A = (-1, 0), B = (1, 0), P = (0, 3), r = 1, S = 2 and c = (0, -2): X = (-1,
                // 2), u = 0.5, e = -3, dd = 1 and the time is (3 - 1) / 2 = 1.
                const D3 X = G - r * nu;
                for (int k = 0; k < 128; ++k)
                {
                    const D3 w = (1.0 / S) * c[k];
                    const double cm = dot(cross(M, w), up);
                    // Motion parallel to the line has no crossing, so the end met first is used: A
                    // when moving from A towards B.
                    double u = cm == 0 ? (dot(w, M) < 0 ? 1.0 : 0.0) : dot(cross(X, w), up) / cm;
                    u = std::clamp(u, 0.0, 1.0);
                    const D3 delta = G - u * M;
                    const double e = dot(delta, w), w2 = dot(w, w);
                    const double dd = e * e - w2 * (dot(delta, delta) - r * r);
                    if (dd > 0 && e < 0)
                        T[k] = std::min(T[k], (-e - std::sqrt(dd)) / (w2 * S));
                }
                return;
            }
            const double lambda = dot(G, n);
            // dl is how far the centre lies beyond the nearer end, and 0 beside the segment. It
            // separates overlapping an end point from overlapping the face.
            const double dl = lambda < 0 ? lambda : (lambda > mLen ? lambda - mLen : 0.0);
            if (dl != 0 && dl * dl + sigma * sigma < r * r)
            {
                // Overlapping the end point alone: out from that point, once for a shared corner.
                const D3 corner = lambda < 0 ? B : A;
                // Two walls meeting in a corner would otherwise push twice as hard. The candidate
                // times are still lowered on a repeat, which changes nothing.
                bool pushes = true;
                for (const D3& seen : corners)
                    pushes = pushes && !(seen.x == corner.x && seen.y == corner.y && seen.z == corner.z);
                if (pushes)
                    corners.push_back(corner);
                disc(P, corner, r, D3{}, pen, pushes);
            }
            else if (dl * dl + sigma * sigma < r * r)
            {
                // A centre slightly behind the line is still pushed out through the front: sigma =
                // -0.2 with r = 0.5 gives 0.7 * pen.
                push = push + ((r - sigma) * pen) * nu;
                for (int k = 0; k < 128; ++k)
                    if (dot(c[k], nu) <= 0)
                        T[k] = std::min(T[k], overlapTime(-dot(c[k], nu)));
                penetrated = true;
            }
            else if (sigma >= 0)
            {
                disc(P, lambda < 0 ? B : A, r, D3{}, pen);
            }
        }

        void agent(const zvaiAvoidanceSolver::ObstacleAgent& me, const zvaiAvoidanceSolver::ObstacleAgent& o,
                   double pen, double sidedness)
        {
            const double K = o.m_weight;
            if (K == 0)
                return;
            const D3 vm = proj(d3(me.m_velocity)), vo = proj(d3(o.m_velocity));
            // The relative velocity used below is l * c + (1 - l) * vm - vo. With K = 0.5 and
            // equal speeds l = 2, which gives 2c - vm - vo and leaves half of the change to the
            // neighbour. Speeds 2 and 1 give l = 1.5, and a moving character meeting a resting
            // neighbour gets l = 1 and carries it all. A neighbour with a higher m_priority value
            // also leaves l at 1.
            double l = 1;
            if (!(me.m_priority < o.m_priority))
            {
                if (len(vm) > len(vo))
                {
                    const double h = len(vm) * K;
                    l = (len(vo) * (1 - K) + h) / h;
                }
                else
                {
                    l = 1 / K;
                }
            }
            const D3 O = (1 - l) * vm - vo;
            const D3 g = proj(d3(me.m_position) - d3(o.m_position));
            const double B = double(me.m_radius) + o.m_radius;
            const double t0 = dot(g, g) - B * B;
            if (t0 <= 0)
            {
                push = push + (std::sqrt(-t0) * pen / l) * unit(g);
                for (int k = 0; k < 128; ++k)
                    if (dot(l * c[k] + O, g) <= 0)
                        T[k] = std::min(T[k], overlapTime(-dot(l * c[k] + O, unit(g))));
                penetrated = true;
                return;
            }
            const D3 G = vm - vo;
            const double miss = std::fabs(dot(cross(up, unit(G)), g));
            // X decides the side to pass on. On a collision course both characters of a pair use g
            // cross up with opposite g, so they turn to matching sides; a course that already
            // misses keeps the side it has.
            D3 X = cross(g, up);
            // On a collision course every pair keeps the head-on side.
            if (miss >= B && dot(X, G) < 0)
                X = -1.0 * X;
            const double W = std::max(miss, B);
            const double Gg = dot(G, g);
            // With a positive sidedness this is negative only while closing in. For g = (4, 0), G
            // = (-2, 0) and B = 1 the course is dead centre, W = 1 and beta = sidedness * 4 / -8 =
            // -0.5 * sidedness. A wider miss weakens it through W.
            const double beta = Gg != 0 ? sidedness * dot(G, G) * B / (Gg * W) : 0;
            for (int k = 0; k < 128; ++k)
            {
                const D3 w = l * c[k] + O;
                if (beta < 0 && dot(X, w) < 0)
                    adj[k] += beta;
                const double a = dot(w, w), b = dot(w, g), dd = b * b - a * t0;
                if (dd >= 0 && -b - std::sqrt(dd) > 0)
                    T[k] = std::min(T[k], a == 0 ? 3.4e38 : (-b - std::sqrt(dd)) / a);
            }
        }

        double score(int k, const zvaiAvoidanceProperties& props) const
        {
            const double s = sd != 0 ? sd : S;
            const double cf = dot(c[k], F), cr = dot(c[k], R);
            const double target = sd == 0 ? 0.0 : 2 * cf;
            // Without obstacles this peaks at the desired velocity: with s = 2, cf = 2 gives 4 - 2
            // = 2, while cf = 1 and cf = 3 both give 1.5. With no desired speed the target term
            // drops out and standing still scores best.
            const double d = target - (cf * cf + props.m_dodgingPenalty * cr * cr) / s + dot(c[k], push);
            return adj[k] + d - props.m_collisionPenalty / std::max(T[k], s_contactFloor);
        }
    };

    /// The SIMD choice and the reference scores of one scene.
    struct Evaluation
    {
        int chosen;
        int best;
        double chosenScore, bestScore;
    };

    Evaluation evaluate(zvaiTest::AvoidanceScene& scene, const zvVector4f& desired)
    {
        int chosen = -1;
        scene.solve(desired, ZV_NULL, &chosen);
        const zvaiAvoidanceSolver::SteeringAgent& a = scene.m_agent;
        const zvaiAvoidanceProperties& props = *scene.m_properties;
        // The candidates exactly as the solver places them.
        const zvVector4f up = scene.m_world.m_up;
        const zvVector4f d = desired;
        zvaiAvoidanceSolver::Frame frame;
        const zvReal dl = d.length<3, ZV_ACCURACY_FULL>().getReal();
        if (dl >= 1e-5f)
        {
            frame.m_forward.setMul(d, zvSimdReal(1.0f / dl));
            frame.m_forward.zeroComponent3();
            frame.m_desiredSpeed = dl;
        }
        else
        {
            // Rotating the components of up by one place gives (0, 1, 0) for up = (0, 0, 1), a
            // forward axis perpendicular to up although there is no desired direction.
            frame.m_forward.set(up.getComponent<1>(), up.getComponent<2>(), up.getComponent<0>(), 0.0f);
            frame.m_desiredSpeed = 0.0f;
        }
        frame.m_maxSpeed = props.m_movementProperties.m_maxVelocity;
        zvVector4f v = a.m_velocity;
        const zvReal speed = v.length<3, ZV_ACCURACY_FULL>().getReal();
        if (speed > frame.m_maxSpeed)
            v.mul(zvSimdReal(frame.m_maxSpeed / speed));
        frame.m_right.setCross(frame.m_forward, up);
        frame.m_right.normalize<3, ZV_ACCURACY_FULL>();
        zvaiVelocityCandidateGenerator generator;
        generator.init(frame.m_forward, frame.m_right, v, zvSimdReal(frame.m_maxSpeed),
                       zvSimdReal(frame.m_desiredSpeed));

        Reference ref;
        ref.up = d3(up);
        ref.F = d3(frame.m_forward);
        ref.R = d3(frame.m_right);
        ref.S = frame.m_maxSpeed;
        ref.sd = frame.m_desiredSpeed;
        for (int k = 0; k < 128; ++k)
        {
            zvVector4f ck;
            generator.getCandidateVelocity(k, ck);
            ref.c[k] = d3(ck);
            ref.T[k] = 1.8446726e19;
            ref.adj[k] = 0;
        }
        const double h = props.m_velocityHysteresis;
        // The bonus favours the current, desired and heading candidates, or the stop candidate
        // when no motion is wanted. It is assigned, not added, so it has to come before agent
        // lowers adj.
        if (ref.sd >= 1e-5)
            ref.adj[0] = ref.adj[1] = ref.adj[2] = h;
        else
            ref.adj[3] = h;
        const double pen = props.m_penetrationPenalty;
        const D3 P = d3(a.m_position);
        for (int b = 0; b < a.m_numBoundaryObstacles; ++b)
            ref.boundary(P, d3(a.m_boundaryObstacles[b].m_start), d3(a.m_boundaryObstacles[b].m_end),
                         a.m_boundaryRadius, double(a.m_boundaryRadius) + a.m_localSteeringInput.m_distToLocalGoal,
                         pen);
        for (int s = 0; s < a.m_numSphereObstacles; ++s)
            ref.disc(P, d3(a.m_sphereObstacles[s].m_sphere.getPosition()),
                     double(a.m_radius) + a.m_sphereObstacles[s].m_sphere.getRadius().getReal(),
                     d3(a.m_sphereObstacles[s].m_velocity), pen);
        for (int n = 0; n < a.m_numNearbyAgents; ++n)
            ref.agent(a, a.m_nearbyAgents[n], pen, props.m_sidednessChangingPenalty);

        Evaluation e;
        e.chosen = chosen;
        e.best = 0;
        for (int k = 1; k < 128; ++k)
            if (ref.score(k, props) > ref.score(e.best, props))
                e.best = k;
        e.bestScore = ref.score(e.best, props);
        e.chosenScore = ref.score(chosen, props);
        return e;
    }

    /// A vector of (x, y) drawn in that order: argument order is unspecified, so every draw is a statement.
    zvVector4f drawXY(zvPseudoRandomGenerator& rng, zvReal lo, zvReal hi)
    {
        const zvReal x = rng.getRandRange(lo, hi);
        const zvReal y = rng.getRandRange(lo, hi);
        return zvVector4f(x, y, 0);
    }

    void randomScene(zvPseudoRandomGenerator& rng, zvaiTest::AvoidanceScene& scene, zvVector4f& desired)
    {
        // Reference has no term for wall following, so it is switched off for the comparison.
        scene.m_properties->m_wallFollowingAngle = 0.0f;
        const zvVector4f velocity = drawXY(rng, -3, 3);
        const zvReal radius = rng.getRandRange(0.3f, 0.7f);
        scene.setAgent(zvVector4f(0, 0, 0), velocity, radius);
        scene.m_agent.m_priority = zvUint16(rng.getRand32() % 3);
        scene.m_agent.m_localSteeringInput.m_distToLocalGoal = rng.getRandRange(0, 3);
        const zvReal angle = rng.getRandRange(-3.1415f, 3.1415f);
        // About one scene in twenty has no desired velocity, which exercises the fallback axis and
        // the stop bonus. The second draw is made only in the other scenes.
        const zvReal speed = (rng.getRand32() % 20) == 0 ? 0.0f : rng.getRandRange(0.1f, 7.0f);
        desired = zvVector4f(speed * std::cos(angle), speed * std::sin(angle), 0);
        // A weight of 0 makes agent skip the neighbour, and 1 gives l = 1 whatever the priorities.
        const zvReal weights[4] = {0.5f, 0.25f, 1.0f, 0.0f};
        for (int n = int(rng.getRand32() % 9); n > 0; --n)
        {
            const zvVector4f position = drawXY(rng, -4, 4);
            const zvVector4f v = drawXY(rng, -3, 3);
            const zvReal r = rng.getRandRange(0.3f, 0.7f);
            zvaiAvoidanceSolver::ObstacleAgent& o = scene.addNeighbor(position, v, r);
            o.m_priority = zvUint16(rng.getRand32() % 3);
            o.m_weight = weights[rng.getRand32() % 4];
        }
        for (int b = int(rng.getRand32() % 5); b > 0; --b)
        {
            const zvVector4f start = drawXY(rng, -4, 4);
            const zvVector4f end = drawXY(rng, -4, 4);
            scene.addBoundary(start, end);
        }
        for (int s = int(rng.getRand32() % 4); s > 0; --s)
        {
            const zvVector4f centre = drawXY(rng, -4, 4);
            const zvReal r = rng.getRandRange(0.2f, 1.0f);
            const zvVector4f v = drawXY(rng, -2, 2);
            scene.addSphere(centre, r, v);
        }
    }
} // namespace

TEST(zvaiAvoidanceSolverDifferentialTest, TheChoiceScoresWithinAToleranceOfTheReferenceBest)
{
    zvPseudoRandomGenerator rng(0x5EED0113u);
    int exact = 0;
    double worst = 0;
    for (int i = 0; i < 500; ++i)
    {
        zvaiTest::AvoidanceScene scene;
        zvVector4f desired;
        randomScene(rng, scene, desired);
        const Evaluation e = evaluate(scene, desired);
        // The gap cannot be negative, as the best is a maximum over all candidates, the chosen one
        // included. Identical choices are only counted for the printout, not required.
        const double gap = e.bestScore - e.chosenScore;
        worst = std::max(worst, gap);
        exact += e.chosen == e.best ? 1 : 0;
        EXPECT_LE(gap, 1e-3) << "scene " << i << ": chose " << e.chosen << " (" << e.chosenScore << "), reference "
                             << e.best << " (" << e.bestScore << ")";
    }
    std::printf("differential: %d of 500 identical choices, largest score gap %.3g\n", exact, worst);
}

// Five fixed scenes: the chosen candidate and velocity, pinned with tolerances
// since reciprocal and square-root estimates may differ between processors.
TEST(zvaiAvoidanceSolverGoldenTest, FixedScenesKeepTheirChoice)
{
    struct Golden
    {
        int index;
        zvReal vx, vy;
    };
    // Rows belong to scenes by position, so a changed seed, draw order or range in randomScene
    // makes them stale. Indices from 96 on are ring candidates.
    const Golden golden[5] = {{39, -2.28589f, 2.33330f},
                              {115, -3.98644f, 3.99861f},
                              {25, -4.65838f, 2.24642f},
                              {55, 3.92326f, -0.96943f},
                              {100, 0.58568f, 5.61583f}};
    zvPseudoRandomGenerator rng(0x601DE113u);
    for (int i = 0; i < 5; ++i)
    {
        zvaiTest::AvoidanceScene scene;
        zvVector4f desired;
        randomScene(rng, scene, desired);
        // Make every scene crowded: a neighbour coming head-on along the desired direction.
        zvVector4f ahead = desired;
        ahead.normalize<3>();
        zvVector4f at, towards;
        at.setMul(ahead, zvSimdReal(2.0f));
        // The sideways offset grows from 0 in scene 0 to 0.4 in scene 4, so the scenes differ in
        // how squarely the two meet.
        at.addMul(zvVector4f(-ahead.getComponent<1>(), ahead.getComponent<0>(), 0), zvSimdReal(0.1f * zvReal(i)));
        towards.setMul(ahead, zvSimdReal(-1.5f));
        scene.addNeighbor(at, towards, 0.5f);
        int index = -1;
        const zvVector4f chosen = scene.solve(desired, ZV_NULL, &index);
        EXPECT_EQ(golden[i].index, index) << i;
        EXPECT_NEAR(golden[i].vx, chosen.getComponent<0>(), 1e-3f) << i;
        EXPECT_NEAR(golden[i].vy, chosen.getComponent<1>(), 1e-3f) << i;
    }
}
