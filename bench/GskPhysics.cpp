// Physics-side convex distance: cached closest points, penetration, the
// discrete agent step and the time of impact, against Bullet and libccd.

#include <Rigidsim/Collide/Agent3/zvpAgent3.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpGskAgentUtil.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Internal/Collide/Gjk/Continuous/zvpContinuousGsk.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifold.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGsk.h>

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#endif

#if defined(ZV_BENCH_HAVE_LIBCCD)
#include <ccd/ccd.h>
#endif

namespace
{
    // Half extents of both boxes in all the benchmarks that use makePoses, for each library. The
    // distances passed to makePoses depend on them: the smallest, 0.4, decides when overlap is
    // certain, and the half diagonal, about 0.95, when separation is.
    const float s_half[3] = {0.5f, 0.7f, 0.4f};

    // One placement of box B in the frame of box A, stored twice: as a ready transform, and as the
    // axis, angle and position it was made from, which toBullet uses. The two forms must describe
    // the same placement for the comparison to hold.
    struct Pose
    {
        zvTransformf m_aTb;
        float m_axis[3];
        float m_angle;
        float m_pos[3];
    };

    /// Random relative poses of two boxes whose centres are about `distance` apart.
    std::vector<Pose> makePoses(int n, float distance)
    {
        // The fixed seed gives each library the same poses. It also means that two calls with
        // different distances produce the same rotations and directions, and only the length of
        // the offset changes.
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<Pose> poses(n);
        for (Pose& p : poses)
        {
            zvVector4f axis(u(rng), u(rng), u(rng), 0);
            axis.setNormalized<3, ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>(axis);
            zvVector4f dir(u(rng), u(rng), u(rng), 0);
            dir.setNormalized<3, ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>(dir);
            p.m_angle = 3.0f * u(rng);
            zvQuaternionf q;
            q.setAxisAngle(axis, p.m_angle);
            zvVector4f t;
            // The direction has unit length, so this sets the centre distance. At 2.5 the boxes
            // are apart in any rotation, since two half diagonals add up to about 1.9. At 0.6 they
            // overlap in any rotation, since each contains a sphere of radius 0.4 and 0.4 + 0.4
            // exceeds 0.6.
            t.setMul(dir, zvSimdReal(distance));
            p.m_aTb.set(q, t);
            for (int k = 0; k < 3; ++k)
            {
                p.m_axis[k] = axis.getComponent(k);
                p.m_pos[k] = t.getComponent(k);
            }
        }
        return poses;
    }

    // Gives each pose its own cache, set up before timing and kept for the whole run. What a call
    // leaves in the cache is there again when the same pose comes round 64 iterations later.
    // BM_ClosestPointsCold runs the same query without that history.
    void BM_ClosestPointsWarm(benchmark::State& state)
    {
        zvpBoxShape a(zvVector4f(s_half[0], s_half[1], s_half[2], 0)),
            b(zvVector4f(s_half[0], s_half[1], s_half[2], 0));
        const std::vector<Pose> poses = makePoses(64, 2.5f);
        std::vector<zvpGskCache> caches(64);
        for (int i = 0; i < 64; ++i)
            caches[i].init(&a, &b, poses[i].m_aTb);
        zvTransformf identity;
        identity.setIdentity();
        size_t i = 0;
        for (auto _ : state)
        {
            // Masking with 63 cycles through the entries because 64 is a power of two; the mask
            // and the sizes of poses and caches have to change together.
            const size_t k = i++ & 63;
            zvpGsk::GetClosesetPointInput in = {&poses[k].m_aTb, &identity, &a, &b, 10.0f};
            zvVector4f n, p;
            benchmark::DoNotOptimize(zvpGsk::getClosestPointUsingCache(in, caches[k], n, p));
            benchmark::DoNotOptimize(n);
        }
    }
    BENCHMARK(BM_ClosestPointsWarm)->MinTime(0.05);

    void BM_ClosestPointsCold(benchmark::State& state)
    {
        zvpBoxShape a(zvVector4f(s_half[0], s_half[1], s_half[2], 0)),
            b(zvVector4f(s_half[0], s_half[1], s_half[2], 0));
        const std::vector<Pose> poses = makePoses(64, 2.5f);
        zvTransformf identity;
        identity.setIdentity();
        size_t i = 0;
        for (auto _ : state)
        {
            const Pose& pose = poses[i++ & 63];
            // Created and initialized inside the loop, so each query starts from the initial cache
            // and the time includes init().
            zvpGskCache cache;
            cache.init(&a, &b, pose.m_aTb);
            zvpGsk::GetClosesetPointInput in = {&pose.m_aTb, &identity, &a, &b, 10.0f};
            zvVector4f n, p;
            benchmark::DoNotOptimize(zvpGsk::getClosestPointUsingCache(in, cache, n, p));
            benchmark::DoNotOptimize(n);
        }
    }
    BENCHMARK(BM_ClosestPointsCold)->MinTime(0.05);

    void BM_Penetration(benchmark::State& state)
    {
        zvpBoxShape a(zvVector4f(s_half[0], s_half[1], s_half[2], 0)),
            b(zvVector4f(s_half[0], s_half[1], s_half[2], 0));
        // At this distance the boxes overlap in each pose, so the loop measures penetration and
        // never a separated pair.
        const std::vector<Pose> poses = makePoses(64, 0.6f);
        size_t i = 0;
        for (auto _ : state)
        {
            const Pose& pose = poses[i++ & 63];
            zvpGskCache cache;
            cache.init(&a, &b, pose.m_aTb);
            zvpGsk gsk;
            // Takes the cache as its starting point, so the cache must have been initialized for
            // the same shapes and transform first. Both steps are timed, as in the cold query.
            gsk.init(&a, &b, pose.m_aTb, cache);
            zvVector4f plane;
            benchmark::DoNotOptimize(gsk.getClosestFeature(&a, &b, pose.m_aTb, plane));
            benchmark::DoNotOptimize(plane);
        }
    }
    BENCHMARK(BM_Penetration)->MinTime(0.05);

    class CountingContactMgr : public zvpContactMgr
    {
    public:
        CountingContactMgr() : zvpContactMgr(TYPE_NULL_CONTACT_MGR) {}
        void processContact(const zvpCollidable&, const zvpCollidable&, const zvpProcessCollisionInput&,
                            zvpProcessCollisionData&) override
        {
        }
        zvUint16 addContactPoint(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&,
                                 zvpProcessCollisionOutput&, const zvpGskCache*, zvContactPoint&) override
        {
            // Ids run from 0 to 32767 and then start over: 32768 & 0x7FFF is 0. They are not
            // tracked, so an id may be handed out again while an earlier holder still has it.
            return zvUint16(m_next++ & 0x7FFF);
        }
        void reserveContactPoints(zvResult& r, int) override { r = ZV_SUCCESS; }
        void removeContactPoint(zvUint16, zvpConstraintOwner*) override {}
        int addToi(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&, zvpProcessCollisionOutput&,
                   zvReal, zvContactPoint&, const zvpGskCache&, zvReal&, zvpContactPointProperties&) override
        {
            return 1; // keep the output empty so every iteration reports again
        }
        void removeToi(zvpConstraintOwner*, zvpContactPointProperties&) override {}
        int m_next = 0;
    };

    // Repeats the discrete collision step on a pair that does not move. Cache, manifold and normal
    // live outside the loop and carry over, so after the first iterations the work is that of a
    // settled contact rather than of a new one.
    void BM_AgentStepSteady(benchmark::State& state)
    {
        zvpBoxShape a(zvVector4f(1, 1, 1, 0), 0.01f), b(zvVector4f(4, 4, 0.5f, 0), 0.01f);
        zvTransformf tA, tB;
        tA.setIdentity();
        tB.setIdentity();
        // Puts the top face of B at -1.52 + 0.5 = -1.02 and the bottom face of A at -1, by the
        // half extents. The faces are 0.02 apart, within both the tolerance of 0.1 and the create
        // distance of 0.05. A lies wholly above B's larger face.
        tB.setTranslation(zvVector4f(0.1f, 0.2f, -1.52f, 0));
        zvpCdBody bodyA(&a, &tA), bodyB(&b, &tB);
        zvpCollisionQualityInfo quality;
        // Clears all the fields first, so the ones not assigned below are zero instead of
        // indeterminate.
        std::memset(&quality, 0, sizeof(quality));
        quality.m_createDistance = quality.m_dubiousDistance = 0.05f;
        zvpProcessCollisionInput input;
        input.m_tolerance = 0.1f;
        input.m_collisionQualityInfo = &quality;
        CountingContactMgr mgr;
        zvpAgent3ProcessInput pair{};
        pair.m_bodyA = &bodyA;
        pair.m_bodyB = &bodyB;
        pair.m_input = &input;
        pair.m_contactMgr = &mgr;
        // Must agree with the transforms the bodies point to. With A at identity it equals tB. The
        // cache is initialized from it next, so this has to come first.
        pair.m_aTb.setMulInverseMul(tA, tB);
        zvpGskCache cache;
        cache.init(&a, &b, pair.m_aTb);
        zvpGskManifold manifold;
        manifold.init();
        zvVector4f normal;
        normal.setZero();
        zvpProcessCollisionOutput out;
        // Remembers the start of the output array for the rewind in the loop.
        zvpProcessCdPoint* points = out.m_contactPoints;
        for (auto _ : state)
        {
            // Rewinds the output, so the points of one iteration overwrite those of the last.
            // Without it they would pile up past the end of the array.
            out.m_firstFreeContactPoint = points;
            zvpGskAgentUtil::processCollision(pair, ZV_NULL, &cache, cache, manifold, normal, 0, out);
            benchmark::DoNotOptimize(out.m_firstFreeContactPoint);
        }
    }
    BENCHMARK(BM_AgentStepSteady)->MinTime(0.05);

    // Sets up a motion in a straight line from p0 to p1 with no rotation. The clearing has to come
    // first, as it would wipe the values written after it. The plain transform is placed at p0, so
    // it agrees with the start of the sweep; BM_TimeOfImpact derives the relative transform from
    // it.
    void sweep(zvMotionState& ms, const zvVector4f& p0, const zvVector4f& p1)
    {
        std::memset(static_cast<void*>(&ms), 0, sizeof(ms));
        zvSweptTransformf& st = ms.getSweptTransform();
        st.m_centerOfMass0.setXYZ_W(p0, zvSimdReal(0.0f));
        st.m_centerOfMass1.setXYZ_W(p1, zvSimdReal(1.0f));
        st.m_rotation0.setIdentity();
        st.m_rotation1.setIdentity();
        st.m_centerOfMassLocal.setZero();
        ms.getTransform().setIdentity();
        ms.getTransform().setTranslation(p0);
        ms.m_deltaAngle.setZero();
        ms.m_objectRadius = 1.0f;
    }

    void BM_TimeOfImpact(benchmark::State& state)
    {
        zvpSphereShape sphere(0.5f);
        zvpBoxShape box(zvVector4f(1, 1, 1, 0));
        zvMotionState msA, msB;
        // The sphere travels 4 units along x towards a resting box whose near face is at x = -1.
        // By the half extents it touches when its centre reaches x = -1.5, which is 1.5 / 4 =
        // 0.375 of the way. The offsets in y and z keep the contact inside the face.
        sweep(msA, zvVector4f(-3, 0.2f, 0.1f, 0), zvVector4f(1, 0.2f, 0.1f, 0));
        sweep(msB, zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 0, 0));
        zvpCdBody bodyA(&sphere, &msA), bodyB(&box, &msB);
        zvpCollisionQualityInfo quality;
        std::memset(&quality, 0, sizeof(quality));
        quality.m_safeTimeFactor = 0.1f;
        quality.m_minTimeFactor = 0.001f;
        quality.m_toiAccuracyFactor = 0.2f;
        quality.m_toiTimeLimit = 1e-3f;
        zvpProcessCollisionInput input;
        input.m_tolerance = 0.1f;
        input.m_stepInfo = zvStepInfo(0.0f, 1.0f);
        input.m_collisionQualityInfo = &quality;
        CountingContactMgr mgr;
        zvpAgent3ProcessInput pair{};
        pair.m_bodyA = &bodyA;
        pair.m_bodyB = &bodyB;
        pair.m_input = &input;
        pair.m_contactMgr = &mgr;
        // The relative placement at the start of the sweep: B sits at (3, -0.2, -0.1) as seen from
        // A.
        pair.m_aTb.setMulInverseMul(msA.getTransform(), msB.getTransform());
        zvpGskCache start;
        start.init(&sphere, &box, pair.m_aTb);
        // The travel is B's motion relative to A: B rests and A moves by +4 in x, hence -4. It has
        // to be changed along with the end points given to sweep().
        const zvVector4f travel(-4, 0, 0, 0), allowed(0.05f, 0.05f, 0.05f, 0.05f);
        zvpProcessCollisionOutput out;
        for (auto _ : state)
        {
            // The cache and the normal go into the call as modifiable objects, so both are set
            // afresh; otherwise an iteration could start from where the previous one ended.
            zvpGskCache cache = start;
            // Points from the box towards the sphere, with the starting gap in w: the centre
            // distance of 3 along x less the box's 1 and the sphere's 0.5 is 1.5.
            zvVector4f normal(-1, 0, 0, 1.5f);
            zvpContinuousGsk::processCollisionContinuous(pair, travel, allowed, 0.005f, 0.0f, cache, normal, out);
            benchmark::DoNotOptimize(normal);
        }
    }
    BENCHMARK(BM_TimeOfImpact)->MinTime(0.05);

#if defined(ZV_BENCH_HAVE_BULLET)
    // Null stands for box A, which sits at identity. For B the rotation is built from the stored
    // axis and angle, the same values that went into m_aTb.
    btTransform toBullet(const Pose* p)
    {
        btTransform t;
        t.setIdentity();
        if (p)
        {
            t.setRotation(btQuaternion(btVector3(p->m_axis[0], p->m_axis[1], p->m_axis[2]), p->m_angle));
            t.setOrigin(btVector3(p->m_pos[0], p->m_pos[1], p->m_pos[2]));
        }
        return t;
    }

    // Runs the whole detector on the poses for the given distance. Which part dominates depends on
    // that distance: separated boxes are settled by GJK, while overlapping ones go on to the
    // penetration solver.
    void bulletClosest(benchmark::State& state, float distance)
    {
        btBoxShape a(btVector3(s_half[0], s_half[1], s_half[2])), b(btVector3(s_half[0], s_half[1], s_half[2]));
        // With a zero margin GJK works on the full box and has no outer layer to absorb a shallow
        // overlap, so overlapping poses need the penetration solver.
        a.setMargin(0.0f);
        b.setMargin(0.0f);
        const std::vector<Pose> poses = makePoses(64, distance);
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver epa;
        size_t i = 0;
        for (auto _ : state)
        {
            const Pose& pose = poses[i++ & 63];
            // A new detector each time, so no separating axis carries over between poses. That
            // makes this the counterpart of the cold query, not of the warm one.
            btGjkPairDetector gjk(&a, &b, &simplex, &epa);
            btGjkPairDetector::ClosestPointInput in;
            in.m_transformA = toBullet(ZV_NULL);
            in.m_transformB = toBullet(&pose);
            btPointCollector out;
            gjk.getClosestPoints(in, out, ZV_NULL);
            benchmark::DoNotOptimize(out.m_distance);
        }
    }
    void BM_BulletClosestPoints(benchmark::State& state)
    {
        bulletClosest(state, 2.5f);
    }
    BENCHMARK(BM_BulletClosestPoints)->MinTime(0.05);
    void BM_BulletPenetrationEpa(benchmark::State& state)
    {
        bulletClosest(state, 0.6f);
    }
    BENCHMARK(BM_BulletPenetrationEpa)->MinTime(0.05);

    void BM_BulletTimeOfImpact(benchmark::State& state)
    {
        btSphereShape sphere(0.5f);
        btBoxShape box(btVector3(1, 1, 1));
        box.setMargin(0.0f);
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver epa;
        // The same sweep as in BM_TimeOfImpact, so the expected fraction is again about 0.375. The
        // box does not move, which is why b is passed as both its start and its end.
        btTransform fromA, toA, b;
        fromA.setIdentity();
        fromA.setOrigin(btVector3(-3, 0.2f, 0.1f));
        toA.setIdentity();
        toA.setOrigin(btVector3(1, 0.2f, 0.1f));
        b.setIdentity();
        for (auto _ : state)
        {
            btContinuousConvexCollision ccd(&sphere, &box, &simplex, &epa);
            // calcTimeOfImpact writes its answer here, so each iteration gets a new one.
            btConvexCast::CastResult result;
            benchmark::DoNotOptimize(ccd.calcTimeOfImpact(fromA, toA, b, b, result));
            benchmark::DoNotOptimize(result.m_fraction);
        }
    }
    BENCHMARK(BM_BulletTimeOfImpact)->MinTime(0.05);
#endif

#if defined(ZV_BENCH_HAVE_LIBCCD)
    // What libccd passes back to the support function as an opaque object. It holds no size
    // because both boxes use s_half.
    struct CcdBox
    {
        const Pose* m_pose; // null for A
    };

    // Returns the corner of the box farthest along dir, in A's frame. The direction is turned into
    // the box's own frame, each axis picks the corner side by sign, and the corner is carried
    // back. For box A, dir (1, -2, 0) gives (0.5, -0.7, 0.4), as zero counts as positive. Only
    // signs matter, so dir need not have unit length.
    void ccdSupport(const void* obj, const ccd_vec3_t* dir, ccd_vec3_t* out)
    {
        const CcdBox* box = static_cast<const CcdBox*>(obj);
        zvVector4f d(float(dir->v[0]), float(dir->v[1]), float(dir->v[2]), 0.0f);
        // A direction is only rotated, whereas the corner further down takes the full transform
        // with its translation.
        if (box->m_pose)
            d.setRotatedInverseDir(box->m_pose->m_aTb.getRotation(), d);
        zvVector4f p(d.getComponent<0>() >= 0 ? s_half[0] : -s_half[0],
                     d.getComponent<1>() >= 0 ? s_half[1] : -s_half[1],
                     d.getComponent<2>() >= 0 ? s_half[2] : -s_half[2], 0.0f);
        if (box->m_pose)
            p.setTransformedPos(box->m_pose->m_aTb, p);
        out->v[0] = p.getComponent<0>();
        out->v[1] = p.getComponent<1>();
        out->v[2] = p.getComponent<2>();
    }

    void BM_CcdPenetrationEpa(benchmark::State& state)
    {
        const std::vector<Pose> poses = makePoses(64, 0.6f);
        ccd_t ccd;
        // Resets the whole structure to defaults, support functions included, so it must run
        // before they are assigned.
        CCD_INIT(&ccd);
        ccd.support1 = ccdSupport;
        ccd.support2 = ccdSupport;
        size_t i = 0;
        for (auto _ : state)
        {
            const Pose& pose = poses[i++ & 63];
            // Both are cheap views made per iteration; b points into poses, which stays unchanged
            // during the loop.
            const CcdBox a = {ZV_NULL}, b = {&pose};
            ccd_real_t depth;
            ccd_vec3_t dir, pos;
            // libccd fills in depth, dir and pos only if the objects intersect. The distance of
            // 0.6 guarantees that, so depth holds a result when it is read below.
            benchmark::DoNotOptimize(ccdGJKPenetration(&a, &b, &ccd, &depth, &dir, &pos));
            benchmark::DoNotOptimize(depth);
        }
    }
    BENCHMARK(BM_CcdPenetrationEpa)->MinTime(0.05);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
