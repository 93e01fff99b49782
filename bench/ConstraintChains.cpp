// Chain tools over bodies out of any world. Chain finding: one
// findChainBetweenEntities call between two seeded random bodies of a random
// tree of 10^3 or 10^4 bodies joined by ball-and-socket constraints listed in
// shuffled order; each call numbers the bodies and links of the whole list,
// so the time grows with the tree, not with the path. Chain building: one
// buildPoweredChain over a row of 100 or 1,000 motored hinges, the chain
// released again. Mapping: one zvpPoweredChainMapper::create over 10 or 100
// seeded pairs of a random tree of 1,000 motored hinges, the mapper released
// again. No peer library offers these tools.

#include <Support/BenchSupport.h>

#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>
#include <Physics/Constraint/Motor/zvpPositionConstraintMotor.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Utilities/Constraint/Chain/zvpConstraintChainUtil.h>
#include <Rigidsim/Utilities/Constraint/Chain/zvpPoweredChainMapper.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
    /// A motored hinge data, shared by every constraint of a bench list.
    zvpConstraintData* motoredHinge()
    {
        zvpLimitedHingeConstraintData* data = new zvpLimitedHingeConstraintData();
        data->setInBodySpace(zvVector4f(0.5f, 0, 0), zvVector4f(-0.5f, 0, 0), zvVector4f(0, 0, 1), zvVector4f(0, 0, 1),
                             zvVector4f(1, 0, 0), zvVector4f(1, 0, 0));
        zvpPositionConstraintMotor* motor = new zvpPositionConstraintMotor();
        data->setMotor(motor);
        motor->removeReference();
        return data;
    }

    /// Bodies out of any world, each hanging from a random earlier one (or, as a row, from the one before)
    /// through constraints over one shared data.
    struct Tree
    {
        Tree(int numBodies, zvpConstraintData* data, bool row = false, bool shuffled = true)
            : m_box(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f))
        {
            zvpRigidBodyCinfo info;
            info.m_shape = m_box;
            for (int i = 0; i < numBodies; i++)
                m_bodies.push_back(new zvpRigidBody(info));
            std::mt19937 rng(62);
            std::vector<zvpConstraintInstance*> links;
            for (int i = 1; i < numBodies; i++)
                links.push_back(
                    new zvpConstraintInstance(m_bodies[row ? i - 1 : int(rng() % zvUint32(i))], m_bodies[i], data));
            data->removeReference();
            if (shuffled)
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
        Tree tree(n, new zvpBallAndSocketConstraintData());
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

    void BM_BuildPoweredChain(benchmark::State& state)
    {
        const int links = int(state.range(0));
        Tree row(links + 1, motoredHinge(), true, false);
        for (auto _ : state)
        {
            zvpConstraintChainInstance* chain = zvpConstraintChainUtil::buildPoweredChain(row.m_constraints, false);
            benchmark::DoNotOptimize(chain);
            chain->removeReference();
        }
        state.SetItemsProcessed(state.iterations() * links);
    }

    void BM_MapperCreate(benchmark::State& state)
    {
        const int numPairs = int(state.range(0));
        Tree tree(1000, motoredHinge());
        std::mt19937 rng(6217);
        zvArray<zvpPoweredChainMapper::ChainEndpoints> pairs;
        for (int i = 0; i < numPairs; ++i)
        {
            const int from = int(rng() % 1000u);
            const int to = (from + 1 + int(rng() % 999u)) % 1000;
            pairs.pushBack({tree.m_bodies[from], tree.m_bodies[to]});
        }
        for (auto _ : state)
        {
            zvpPoweredChainMapper* mapper =
                zvpPoweredChainMapper::create({false, false}, tree.m_constraints, pairs, ZV_NULL);
            benchmark::DoNotOptimize(mapper);
            mapper->removeReference();
        }
        state.SetItemsProcessed(state.iterations() * numPairs);
    }
} // namespace

BENCHMARK(BM_FindChainInTree)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPoweredChain)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapperCreate)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

ZV_BENCHMARK_MAIN();
