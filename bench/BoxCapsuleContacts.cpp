// Contact geometry of box and capsule pairs, on the same poses as the peer:
// the box pair's separating-axis test with its feature pair (resting and
// rotating poses) against the peer's box-box detector, and the capsule pair's
// closest point against the peer's GJK pair detector.

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/BoxBox/zvpBoxBoxCollisionDetection.h>
#include <Rigidsim/Collide/Util/zvpCapsuleContactUtil.h>
#include <Common/Base/Math/zvMath.h>
#include <Support/BenchContactMgr.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#endif

namespace
{
    // Must stay a power of two: the loops pick a pose with i & (NUM_POSES - 1), so index 64 wraps
    // to 0 and 65 to 1.
    constexpr int NUM_POSES = 64;
    // The top of box A is at z = 0.5 and box B reaches 0.5 down from its centre, so the two just
    // touch when B's centre is at z = 1.
    constexpr float HALF_A[3] = {2.0f, 2.0f, 0.5f};
    constexpr float HALF_B[3] = {0.5f, 0.5f, 0.5f};
    constexpr float CAPSULE_HALF_LENGTH = 1.0f, CAPSULE_RADIUS = 0.3f;

    // A pose in neither library's types, turned into each one's transform by toKit and toBullet.
    // The axis need not have unit length; the angle is in radians.
    struct Pose
    {
        float m_axis[3];
        float m_angle;
        float m_pos[3];
    };

    /// Box B on box A: flat and slightly sunk, or turned about z and tilted a little.
    std::vector<Pose> boxPoses(bool rotating)
    {
        // A fresh generator with a fixed seed on each call gives both libraries the same poses.
        std::mt19937 rng(35);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<Pose> poses(NUM_POSES);
        for (Pose& p : poses)
        {
            const float tilt = rotating ? 0.05f * u(rng) : 0.0f;
            // The centre height lies between 0.985 and 0.995, so a flat box is sunk by 0.005 to
            // 0.015. With x and y within 1 of the origin, B reaches at most about 1.71 out even
            // when turned, and so stays over A's half width of 2. The braces fix the order of the
            // random draws.
            p = {{tilt, 0.0f, 1.0f}, rotating ? 3.0f * u(rng) : 0.0f, {u(rng), u(rng), 0.99f + 0.005f * u(rng)}};
        }
        return poses;
    }

    /// Capsule B near capsule A (along x at the origin), some touching, some apart.
    std::vector<Pose> capsulePoses()
    {
        std::mt19937 rng(36);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<Pose> poses(NUM_POSES);
        // The height runs from 0.1 to 0.9 while the two radii add up to 0.6, which gives both
        // overlapping and separate capsules.
        for (Pose& p : poses)
            p = {{u(rng), u(rng), 1.0f}, 3.0f * u(rng), {u(rng), u(rng), 0.5f + 0.4f * u(rng)}};
        return poses;
    }

    zvTransformf toKit(const Pose& p)
    {
        zvVector4f axis(p.m_axis[0], p.m_axis[1], p.m_axis[2]);
        // The axis is (tilt, 0, 1) or random, so it is scaled to unit length before it is used for
        // a rotation.
        axis.normalize<3>();
        zvQuaternionf q;
        q.setAxisAngle(axis, p.m_angle);
        zvTransformf t;
        t.set(q, zvVector4f(p.m_pos[0], p.m_pos[1], p.m_pos[2]));
        return t;
    }

    void runKitBoxBox(benchmark::State& state, bool rotating)
    {
        std::vector<zvTransformf> poses;
        for (const Pose& p : boxPoses(rotating))
            poses.push_back(toKit(p));
        const zvTransformf& a = zvTransformf::getIdentity();
        // Stays empty, so each pose's feature pair is found with no earlier contact points to go
        // by. The persistent case is measured by runKitManifold.
        const zvpBoxBoxManifold manifold;
        size_t i = 0;
        int found = 0;
        for (auto _ : state)
        {
            const zvTransformf& b = poses[i++ & (NUM_POSES - 1)];
            // The detector is filled in by hand, and its setup is part of the timed work. The
            // relative transform, extents, tolerance and boundaries all have to be in place before
            // calcRelativeTranslations and the tests after it.
            zvpBoxBoxCollisionDetection det;
            det.m_transformA = &a;
            det.m_transformB = &b;
            // Places B in A's space: the inverse of A's transform times B's.
            det.m_aTb.setMulInverseMul(a, b);
            det.m_halfExtentsA.set(HALF_A[0], HALF_A[1], HALF_A[2]);
            det.m_halfExtentsB.set(HALF_B[0], HALF_B[1], HALF_B[2]);
            det.m_tolerance4.set(0.1f, 0.1f, 0.1f, zvSimdReal_Max.getReal());
            // The extents grown by the tolerance of 0.1: (2.1, 2.1, 0.6) for A and 0.6 on each
            // axis for B.
            det.m_boundaryA.setAdd(det.m_halfExtentsA, det.m_tolerance4);
            det.m_boundaryB.setAdd(det.m_halfExtentsB, det.m_tolerance4);
            det.m_minEdgeNormalLength.setAll(0.01f);
            det.calcRelativeTranslations();
            // The feature pair is sought just for boxes that pass the axis test within the
            // tolerance; a separated pose costs the test alone.
            if (det.checkIntersection(det.m_tolerance4) == ZV_SUCCESS)
            {
                zvpFeatureContactPoint fcp;
                zvpBoxBoxFeaturePointPair fpp;
                found += det.findFeaturePointPair(manifold, fcp, fpp);
                benchmark::DoNotOptimize(fpp.m_distance);
            }
        }
        benchmark::DoNotOptimize(found);
        state.SetItemsProcessed(state.iterations());
    }
    /// The persistent update an agent runs each step: a resting box keeps its four points, a
    /// turning one renews them. Counts manifold updates.
    void runKitManifold(benchmark::State& state, bool rotating)
    {
        zvBench::AcceptingContactMgr mgr;
        std::vector<zvTransformf> poses;
        for (const Pose& p : boxPoses(rotating))
            poses.push_back(toKit(p));
        const zvTransformf& a = zvTransformf::getIdentity();
        zvpProcessCollisionInput input;
        input.m_tolerance = 0.1f;
        zvpProcessCollisionOutput output;
        zvpCdBody body;
        // One manifold for each pose, kept across iterations, so that a later visit finds the
        // points left by the earlier one.
        std::vector<zvpBoxBoxManifold> manifolds(NUM_POSES);
        size_t i = 0;
        for (auto _ : state)
        {
            const size_t k = i++ & (NUM_POSES - 1);
            const zvTransformf& b = poses[k];
            zvpBoxBoxCollisionDetection det;
            // One body stands for both sides; the geometry comes from the transforms and extents
            // set below.
            det.m_bodyA = det.m_bodyB = &body;
            det.m_env = &input;
            det.m_contactMgr = &mgr;
            det.m_result = &output;
            det.m_transformA = &a;
            det.m_transformB = &b;
            det.m_aTb.setMulInverseMul(a, b);
            det.m_halfExtentsA.set(HALF_A[0], HALF_A[1], HALF_A[2]);
            det.m_halfExtentsB.set(HALF_B[0], HALF_B[1], HALF_B[2]);
            det.m_tolerance4.set(0.1f, 0.1f, 0.1f, zvSimdReal_Max.getReal());
            det.m_boundaryA.setAdd(det.m_halfExtentsA, det.m_tolerance4);
            det.m_boundaryB.setAdd(det.m_halfExtentsB, det.m_tolerance4);
            det.m_minEdgeNormalLength.setAll(0.01f);
            // The output is shared by all iterations, so it is reset before the detector writes to
            // it again.
            output.reset();
            // Rotating: each pose's manifold sees the next pose's turn (a new pose every step).
            benchmark::DoNotOptimize(det.calcManifold(manifolds[rotating ? (k + i / NUM_POSES) & (NUM_POSES - 1) : k]));
        }
        state.SetItemsProcessed(state.iterations());
    }
    void BM_KitManifoldResting(benchmark::State& state)
    {
        runKitManifold(state, false);
    }
    void BM_KitManifoldRotating(benchmark::State& state)
    {
        runKitManifold(state, true);
    }
    BENCHMARK(BM_KitManifoldResting)->MinTime(0.1);
    BENCHMARK(BM_KitManifoldRotating)->MinTime(0.1);

    void BM_KitBoxBoxResting(benchmark::State& state)
    {
        runKitBoxBox(state, false);
    }
    void BM_KitBoxBoxRotating(benchmark::State& state)
    {
        runKitBoxBox(state, true);
    }
    BENCHMARK(BM_KitBoxBoxResting)->MinTime(0.1);
    BENCHMARK(BM_KitBoxBoxRotating)->MinTime(0.1);

    void BM_KitCapsuleCapsule(benchmark::State& state)
    {
        // Both end points of each capsule in world space, pose p at 2p and 2p + 1. They are
        // computed before the loop, so the timing covers the closest-point query alone.
        std::vector<zvVector4f> ends;
        for (const Pose& p : capsulePoses())
        {
            const zvTransformf t = toKit(p);
            zvVector4f e0, e1;
            e0.setTransformedPos(t, zvVector4f(-CAPSULE_HALF_LENGTH, 0, 0));
            e1.setTransformedPos(t, zvVector4f(CAPSULE_HALF_LENGTH, 0, 0));
            ends.push_back(e0);
            ends.push_back(e1);
        }
        const zvVector4f a[2] = {zvVector4f(-CAPSULE_HALF_LENGTH, 0, 0), zvVector4f(CAPSULE_HALF_LENGTH, 0, 0)};
        size_t i = 0;
        for (auto _ : state)
        {
            // Iteration 65 masks to pose 1 and so reads the ends at 2 and 3.
            const zvVector4f* b = &ends[2 * (i++ & (NUM_POSES - 1))];
            zvpCapsuleContactUtil::ContactPoint cp;
            benchmark::DoNotOptimize(
                zvpCapsuleContactUtil::closestPointCapsuleCapsule(a, CAPSULE_RADIUS, b, CAPSULE_RADIUS, 0.1f, cp));
            benchmark::DoNotOptimize(cp);
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_KitCapsuleCapsule)->MinTime(0.1);

#if defined(ZV_BENCH_HAVE_BULLET)
    // Builds the same rotation and position as toKit, with the axis again scaled to unit length
    // first.
    btTransform toBullet(const Pose& p)
    {
        btTransform t;
        btVector3 axis(p.m_axis[0], p.m_axis[1], p.m_axis[2]);
        t.setRotation(btQuaternion(axis.normalized(), p.m_angle));
        t.setOrigin(btVector3(p.m_pos[0], p.m_pos[1], p.m_pos[2]));
        return t;
    }

    void runBulletBoxBox(benchmark::State& state, bool rotating)
    {
        // btBoxShape takes half extents, so the values go in unchanged.
        btBoxShape a(btVector3(HALF_A[0], HALF_A[1], HALF_A[2])), b(btVector3(HALF_B[0], HALF_B[1], HALF_B[2]));
        std::vector<btTransform> poses;
        for (const Pose& p : boxPoses(rotating))
            poses.push_back(toBullet(p));
        btDiscreteCollisionDetectorInterface::ClosestPointInput in;
        in.m_transformA.setIdentity();
        // The limit is a squared distance: 0.01 matches the tolerance of 0.1 used on the other
        // side.
        in.m_maximumDistanceSquared = 0.01f;
        size_t i = 0;
        for (auto _ : state)
        {
            in.m_transformB = poses[i++ & (NUM_POSES - 1)];
            btBoxBoxDetector det(&a, &b);
            // Keeps the deepest of the points reported to it, so a face contact with several
            // points ends as one distance.
            btPointCollector out;
            det.getClosestPoints(in, out, nullptr);
            benchmark::DoNotOptimize(out.m_distance);
        }
        state.SetItemsProcessed(state.iterations());
    }
    void BM_BulletBoxBoxResting(benchmark::State& state)
    {
        runBulletBoxBox(state, false);
    }
    void BM_BulletBoxBoxRotating(benchmark::State& state)
    {
        runBulletBoxBox(state, true);
    }
    BENCHMARK(BM_BulletBoxBoxResting)->MinTime(0.1);
    BENCHMARK(BM_BulletBoxBoxRotating)->MinTime(0.1);

    void BM_BulletCapsuleCapsule(benchmark::State& state)
    {
        // The height of a Bullet capsule is the distance between the centres of its end spheres,
        // hence twice the half length and no radius added.
        btCapsuleShapeX a(CAPSULE_RADIUS, 2 * CAPSULE_HALF_LENGTH), b(CAPSULE_RADIUS, 2 * CAPSULE_HALF_LENGTH);
        std::vector<btTransform> poses;
        for (const Pose& p : capsulePoses())
            poses.push_back(toBullet(p));
        // The simplex and penetration solvers are built once and reused by the detector of each
        // iteration; the penetration solver comes in when the capsules overlap too deeply for GJK
        // alone.
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver epa;
        btGjkPairDetector::ClosestPointInput in;
        in.m_transformA.setIdentity();
        size_t i = 0;
        for (auto _ : state)
        {
            // The transform is handed over as it is, so placing the capsule is part of the timed
            // query here, whereas the kit's loop starts from finished end points.
            in.m_transformB = poses[i++ & (NUM_POSES - 1)];
            btGjkPairDetector gjk(&a, &b, &simplex, &epa);
            btPointCollector out;
            gjk.getClosestPoints(in, out, nullptr);
            benchmark::DoNotOptimize(out.m_distance);
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_BulletCapsuleCapsule)->MinTime(0.1);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
