// Chain finding: one findChainBetweenEntities call between two seeded
// random bodies of a random tree of 10^3 or 10^4 bodies joined by
// ball-and-socket constraints listed in shuffled order. Each call numbers
// the bodies and links of the whole list, so the time grows with the tree,
// not with the path. No peer library offers the same search.

#include <Support/BenchSupport.h>

#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Utilities/Constraint/Chain/zvpConstraintChainUtil.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
    /// Bodies out of any world, each hanging from a random earlier one.
    struct Tree
    {
        explicit Tree(int numBodies) : m_box(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f))
        {
            zvpRigidBodyCinfo info;
            info.m_shape = m_box;
            for (int i = 0; i < numBodies; i++)
                m_bodies.push_back(new zvpRigidBody(info));
            zvpBallAndSocketConstraintData* data = new zvpBallAndSocketConstraintData();
            std::mt19937 rng(62);
            std::vector<zvpConstraintInstance*> links;
            for (int i = 1; i < numBodies; i++)
                links.push_back(new zvpConstraintInstance(m_bodies[rng() % zvUint32(i)], m_bodies[i], data));
            data->removeReference();
            std::shuffle(links.begin(), links.end(), rng);
            for (zvpConstraintInstance* c : links)
                m_constraints.pushBack(c);
        }
        ~Tree()
        {
            for (zvpConstraintInstance* c : m_constraints)
                c->removeReference();
            for (zvpRigidBody* b : m_bodies)
                b->removeReference();
            m_box->removeReference();
        }
        zvpBoxShape* m_box;
        std::vector<zvpRigidBody*> m_bodies;
        zvArray<zvpConstraintInstance*> m_constraints;
    };

    void BM_FindChainInTree(benchmark::State& state)
    {
        const int n = int(state.range(0));
        Tree tree(n);
        std::mt19937 rng(6201);
        zvArray<zvpEntity*> entities;
        zvArray<zvpConstraintInstance*> constraints;
        long pathLinks = 0;
        for (auto _ : state)
        {
            const int from = int(rng() % zvUint32(n));
            const int to = (from + 1 + int(rng() % zvUint32(n - 1))) % n;
            zvpConstraintChainUtil::findChainBetweenEntities(tree.m_constraints, tree.m_bodies[from], tree.m_bodies[to],
                                                             entities, constraints);
            pathLinks += constraints.getSize();
            benchmark::DoNotOptimize(constraints.begin());
        }
        state.counters["links/path"] = benchmark::Counter(double(pathLinks), benchmark::Counter::kAvgIterations);
    }
} // namespace

BENCHMARK(BM_FindChainInTree)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

ZV_BENCHMARK_MAIN();
