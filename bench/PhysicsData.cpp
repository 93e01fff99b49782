// Splitting one physics system of 10^4 unit boxes and 5,000 ball-and-socket
// joints between seeded random pairs into its joined groups and lone bodies
// (time per split; the outputs are released outside the timing). Bullet has
// no operation that builds systems from groups; the closest is the grouping
// alone, btUnionFind over the same pairs as its island manager runs it
// (reset, unite every joined pair, sort into islands), shown beside ours when
// the build finds Bullet. Ours also copies the system, builds every output
// system and keeps every reference.

#include <Support/BenchSupport.h>

#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>
#include <Rigidsim/Utilities/Serialize/zvpPhysicsData.h>

#include <benchmark/benchmark.h>

#include <random>
#include <utility>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionDispatch/btUnionFind.h>
#endif

namespace
{
    constexpr int NUM_BODIES = 10000;
    constexpr int NUM_JOINTS = 5000;

    /// Seeded pairs of distinct bodies, shared by both sides.
    std::vector<std::pair<int, int>> jointPairs()
    {
        std::mt19937 rng(64);
        std::uniform_int_distribution<int> pick(0, NUM_BODIES - 1);
        std::vector<std::pair<int, int>> pairs;
        while (int(pairs.size()) < NUM_JOINTS)
        {
            const int a = pick(rng), b = pick(rng);
            if (a != b)
                pairs.emplace_back(a, b);
        }
        return pairs;
    }

    struct Scene
    {
        Scene() : m_box(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f))), m_system(new zvpPhysicsSystem)
        {
            zvpRigidBodyCinfo info;
            info.m_shape = m_box;
            info.m_mass = 1.0f;
            info.m_inertiaTensor.setDiagonal(0.2f, 0.2f, 0.2f);
            std::vector<zvpRigidBody*> bodies;
            for (int i = 0; i < NUM_BODIES; i++)
            {
                info.m_position = zvVector4f(float(i % 100), float(i / 100), 0.0f);
                zvpRigidBody* body = new zvpRigidBody(info);
                m_system->addRigidBody(body);
                body->removeReference();
                bodies.push_back(body);
            }
            for (const auto& [a, b] : jointPairs())
            {
                zvpBallAndSocketConstraintData* data = new zvpBallAndSocketConstraintData;
                data->setInBodySpace(zvVector4f(0.5f, 0, 0), zvVector4f(-0.5f, 0, 0));
                zvpConstraintInstance* joint = new zvpConstraintInstance(bodies[a], bodies[b], data);
                data->removeReference();
                m_system->addConstraint(joint);
                joint->removeReference();
            }
        }
        ~Scene()
        {
            m_system->removeReference();
            m_box->removeReference();
        }
        zvpBoxShape* m_box;
        zvpPhysicsSystem* m_system;
    };

    void release(zvpPhysicsData::SplitPhysicsSystemsOutput& out)
    {
        for (zvpPhysicsSystem* s : {out.m_unconstrainedFixedBodies, out.m_unconstrainedKeyframedBodies,
                                    out.m_unconstrainedMovingBodies, out.m_phantoms})
        {
            if (s != ZV_NULL)
                s->removeReference();
        }
        for (zvpPhysicsSystem* s : out.m_constrainedSystems)
            s->removeReference();
        out.m_constrainedSystems.clear();
    }

    void BM_SplitIntoSystems(benchmark::State& state)
    {
        Scene scene;
        int groups = 0;
        for (auto _ : state)
        {
            zvpPhysicsData::SplitPhysicsSystemsOutput out;
            zvpPhysicsData::splitIntoSystems(scene.m_system, &out);
            groups = out.m_constrainedSystems.getSize();
            state.PauseTiming();
            release(out);
            state.ResumeTiming();
        }
        state.counters["groups"] = groups;
        state.SetItemsProcessed(state.iterations() * NUM_BODIES);
    }
    BENCHMARK(BM_SplitIntoSystems)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_BULLET)
    void BM_BulletUnionFindIslands(benchmark::State& state)
    {
        const std::vector<std::pair<int, int>> pairs = jointPairs();
        btUnionFind islands;
        for (auto _ : state)
        {
            islands.reset(NUM_BODIES);
            for (const auto& [a, b] : pairs)
                islands.unite(a, b);
            islands.sortIslands();
            benchmark::DoNotOptimize(islands.getElement(0).m_id);
        }
        state.SetItemsProcessed(state.iterations() * NUM_BODIES);
    }
    BENCHMARK(BM_BulletUnionFindIslands)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
