/*
 * Checks the search for a path of constraints between two entities, first on small fixed graphs
 * and then on random ones. Trees have exactly one path between two entities, so there the result
 * is compared with that of a simple independent search. Graphs with cycles may have several, so
 * there only the properties of a valid path are checked, along with agreement between a fresh and
 * a reused search object. A last test covers the step from a collidable to its rigid body.
 */
#include <Rigidsim/Utilities/Constraint/Chain/zvpConstraintChainUtil.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Utilities/Constraint/Chain/zvpConstraintChainSearch.h>
#include <Support/zvTestSupport.h>

#include "../../../Dynamics/Entity/zvpEntityTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace
{
    using zvTest::TestConstraint;
    using zvTest::TestEntity;

    /// Entities and the constraints between them, listed in a zvArray as the chain code takes them.
    class Graph
    {
    public:
        // The uid of an entity equals its index, which the tree test uses to get from a
        // constraint's entities back to graph indices.
        explicit Graph(int numEntities)
        {
            for (int i = 0; i < numEntities; ++i)
                m_entities.push_back(new TestEntity(zvUint32(i)));
        }
        // Constraints are released before the entities they refer to.
        ~Graph()
        {
            for (zvpConstraintInstance* c : m_constraints)
                c->removeReference();
            for (TestEntity* e : m_entities)
                e->removeReference();
        }
        // The destructor releases plain pointers, so a copy of the graph would release them a
        // second time.
        Graph(const Graph&) = delete;
        Graph& operator=(const Graph&) = delete;

        // The constraint goes into m_constraints, from which the destructor releases it, and into
        // m_list, which is handed to the search. Entity a becomes entity A, so link(2, 1) and
        // link(1, 2) differ only in naming.
        zvpConstraintInstance* link(int a, int b)
        {
            zvpConstraintInstance* c = new TestConstraint(m_entities[a], m_entities[b], zvUint32(m_list.getSize()));
            m_constraints.push_back(c);
            m_list.pushBack(c);
            return c;
        }
        zvpEntity* operator[](int i) const { return m_entities[i]; }

        std::vector<TestEntity*> m_entities;
        std::vector<zvpConstraintInstance*> m_constraints;
        zvArray<zvpConstraintInstance*> m_list;
    };

    std::vector<zvpEntity*> toVector(const zvArray<zvpEntity*>& a)
    {
        return std::vector<zvpEntity*>(a.begin(), a.end());
    }
    std::vector<zvpConstraintInstance*> toVector(const zvArray<zvpConstraintInstance*>& a)
    {
        return std::vector<zvpConstraintInstance*>(a.begin(), a.end());
    }

    /// The path runs between the ends, visits no entity twice, and constraint i links entities i, i + 1.
    void expectSimplePath(const zvArray<zvpEntity*>& entities, const zvArray<zvpConstraintInstance*>& constraints,
                          const zvpEntity* first, const zvpEntity* second)
    {
        // Comes first because the code below relies on it: there is at least one entity, and index
        // i + 1 is valid for every constraint.
        ASSERT_EQ(constraints.getSize() + 1, entities.getSize());
        EXPECT_EQ(entities[0], first);
        EXPECT_EQ(entities.back(), second);
        // A set drops repeats, so an entity visited twice makes it smaller than the array.
        EXPECT_EQ(std::set<zvpEntity*>(entities.begin(), entities.end()).size(), size_t(entities.getSize()));
        for (int i = 0; i < constraints.getSize(); ++i)
        {
            const zvpConstraintInstance* c = constraints[i];
            const bool forward = c->getEntityA() == entities[i] && c->getEntityB() == entities[i + 1];
            const bool backward = c->getEntityB() == entities[i] && c->getEntityA() == entities[i + 1];
            EXPECT_TRUE(forward || backward) << i;
        }
    }
} // namespace

TEST(zvpConstraintChainUtil, FindsThePathInEitherListOrder)
{
    Graph g(5);
    zvpConstraintInstance* k1 = g.link(0, 1);
    // Names entity 2 first, so the path from 0 to 2 has to cross this constraint from B to A.
    zvpConstraintInstance* k2 = g.link(2, 1);
    zvArray<zvpEntity*> entities;
    zvArray<zvpConstraintInstance*> constraints;
    ASSERT_TRUE(
        zvpConstraintChainUtil::findChainBetweenEntities(g.m_list, g[0], g[2], entities, constraints).isSuccess());
    EXPECT_EQ(toVector(entities), (std::vector<zvpEntity*>{g[0], g[1], g[2]}));
    EXPECT_EQ(toVector(constraints), (std::vector<zvpConstraintInstance*>{k1, k2}));

    zvArray<zvpConstraintInstance*> reversed;
    reversed.pushBack(k2);
    reversed.pushBack(k1);
    // A leftover entry that must be gone after the next search, since a successful search replaces
    // the contents instead of appending to them.
    entities.pushBack(g[4]);
    ASSERT_TRUE(
        zvpConstraintChainUtil::findChainBetweenEntities(reversed, g[0], g[2], entities, constraints).isSuccess());
    EXPECT_EQ(toVector(entities), (std::vector<zvpEntity*>{g[0], g[1], g[2]})) << "old contents replaced";
    EXPECT_EQ(toVector(constraints), (std::vector<zvpConstraintInstance*>{k1, k2}));

    zvArray<zvpEntity*> neighbours;
    zvArray<zvpConstraintInstance*> links;
    zvpConstraintChainUtil::collectEntityLinks(reversed, g[1], neighbours, links);
    // Neighbours come in the order of the constraint list, not of the uids, and entry i of both
    // arrays belongs together. The reversed list has k2 first, so entity 2 comes before 0.
    EXPECT_EQ(toVector(neighbours), (std::vector<zvpEntity*>{g[2], g[0]}));
    EXPECT_EQ(toVector(links), (std::vector<zvpConstraintInstance*>{k2, k1}));
}

TEST(zvpConstraintChainUtil, FailuresLeaveTheArraysAlone)
{
    Graph g(5);
    g.link(0, 1);
    g.link(2, 3);
    zvArray<zvpEntity*> entities;
    entities.pushBack(g[4]);
    zvArray<zvpConstraintInstance*> constraints;
    constraints.pushBack(g.m_list[0]);
    struct Row
    {
        int m_first, m_second;
        bool m_reported;
    } rows[] = {{0, 3, false}, {3, 0, false}, {0, 4, false}, {4, 1, false}, {1, 1, true}};
    for (const Row& r : rows)
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvpConstraintChainUtil::findChainBetweenEntities(g.m_list, g[r.m_first], g[r.m_second], entities,
                                                                     constraints)
                        .isFailure());
        EXPECT_EQ(capture.countId(0xABBA3BB3), r.m_reported ? 1 : 0);
        EXPECT_EQ(toVector(entities), (std::vector<zvpEntity*>{g[4]}));
        EXPECT_EQ(toVector(constraints), (std::vector<zvpConstraintInstance*>{g.m_list[0]}));
    }
}

TEST(zvpConstraintChainUtil, TreePathsMatchAParentWalk)
{
    std::mt19937 rng(6201);
    for (int trial = 0; trial < 20; ++trial)
    {
        // Gives 2 to 200 entities. At least two are needed, as the choice of the second end takes
        // a remainder by n - 1.
        const int n = 2 + int(rng() % 199);
        Graph g(n);
        // A random tree: entity i hangs from one before it; links listed shuffled, ends in random order.
        std::vector<std::pair<int, int>> edges;
        for (int i = 1; i < n; ++i)
            edges.push_back({int(rng() % zvUint32(i)), i});
        std::shuffle(edges.begin(), edges.end(), rng);
        for (auto [a, b] : edges)
            rng() % 2 ? g.link(a, b) : g.link(b, a);

        for (int pair = 0; pair < 10; ++pair)
        {
            const int from = int(rng() % zvUint32(n));
            // Picks an end other than from by drawing from n - 1 values and skipping one. With n =
            // 5 and from = 2 the draws 0, 1, 2, 3 become 0, 1, 3, 4.
            int to = int(rng() % zvUint32(n - 1));
            to += to >= from ? 1 : 0;
            // Brute force: parents towards `from`, then walk up from `to`.
            std::vector<int> parent(n, -2);
            std::vector<zvpConstraintInstance*> up(n, nullptr);
            parent[from] = -1;
            // Sweeps over all constraints until a sweep adds nothing. The list is shuffled, so a
            // constraint may come up before either of its ends has been reached and needs a later
            // sweep.
            for (bool grew = true; grew;)
            {
                grew = false;
                for (zvpConstraintInstance* c : g.m_constraints)
                {
                    const int a = int(c->getEntityA()->getUid()), b = int(c->getEntityB()->getUid());
                    for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}})
                        if (parent[x] != -2 && parent[y] == -2)
                        {
                            parent[y] = x;
                            up[y] = c;
                            grew = true;
                        }
                }
            }
            std::vector<zvpEntity*> expectedEntities;
            std::vector<zvpConstraintInstance*> expectedConstraints;
            // The walk goes from the far end to the root, so entries are inserted at the front to
            // give the order from first to second. The root has no constraint in up, which leaves
            // one constraint fewer than entities.
            for (int at = to; at != -1; at = parent[at])
            {
                expectedEntities.insert(expectedEntities.begin(), g[at]);
                if (up[at] != nullptr)
                    expectedConstraints.insert(expectedConstraints.begin(), up[at]);
            }
            zvArray<zvpEntity*> entities;
            zvArray<zvpConstraintInstance*> constraints;
            ASSERT_TRUE(
                zvpConstraintChainUtil::findChainBetweenEntities(g.m_list, g[from], g[to], entities, constraints)
                    .isSuccess());
            EXPECT_EQ(toVector(entities), expectedEntities) << trial << " " << from << " " << to;
            EXPECT_EQ(toVector(constraints), expectedConstraints) << trial;
        }
    }
}

TEST(zvpConstraintChainUtil, PathsInGraphsWithCyclesAreSimple)
{
    std::mt19937 rng(6202);
    for (int trial = 0; trial < 20; ++trial)
    {
        const int n = 3 + int(rng() % 60);
        // Entities n and n + 1 are a linked pair apart from the rest.
        Graph g(n + 2);
        g.link(n, n + 1);
        for (int i = 1; i < n; ++i)
            g.link(int(rng() % zvUint32(i)), i);
        // Up to n further links on top of a tree create cycles, and the same pair may be linked
        // more than once. Draws with equal ends are skipped.
        for (int extra = 0; extra < n; ++extra)
        {
            const int a = int(rng() % zvUint32(n)), b = int(rng() % zvUint32(n));
            if (a != b)
                g.link(a, b);
        }
        std::vector<zvpConstraintInstance*> order(g.m_list.begin(), g.m_list.end());
        std::shuffle(order.begin(), order.end(), rng);
        zvArray<zvpConstraintInstance*> list;
        for (zvpConstraintInstance* c : order)
            list.pushBack(c);
        // One search reused over every pair, failed searches in between, answers as a fresh search's.
        zvpConstraintChainSearch reused(list);
        for (int pair = 0; pair < 10; ++pair)
        {
            const int from = int(rng() % zvUint32(n));
            // Steps 1 to n - 1 places onward and wraps round, so it never lands on from. With n =
            // 5 and from = 3 the results are 4, 0, 1 and 2.
            const int to = (from + 1 + int(rng() % zvUint32(n - 1))) % n;
            zvArray<zvpEntity*> entities;
            zvArray<zvpConstraintInstance*> constraints;
            ASSERT_TRUE(zvpConstraintChainUtil::findChainBetweenEntities(list, g[from], g[to], entities, constraints)
                            .isSuccess());
            expectSimplePath(entities, constraints, g[from], g[to]);
            zvArray<zvpEntity*> reusedEntities;
            zvArray<zvpConstraintInstance*> reusedConstraints;
            ASSERT_TRUE(reused.find(g[from], g[to], reusedEntities, reusedConstraints).isSuccess());
            EXPECT_EQ(toVector(reusedEntities), toVector(entities));
            EXPECT_EQ(toVector(reusedConstraints), toVector(constraints));
            // The target is one of the separate pair, so this search has to fail. It runs after
            // the comparisons so that the next pair shows whether a failed search left anything
            // behind in the reused object.
            EXPECT_TRUE(reused.find(g[to], g[n + pair % 2], reusedEntities, reusedConstraints).isFailure());
        }
    }
}

TEST(zvpGetRigidBody, OnlyAnEntitysCollidableHasABody)
{
    TestEntity* entity = new TestEntity(1);
    // The two pointers have different types, so their addresses are compared as void pointers.
    EXPECT_EQ(static_cast<void*>(zvpGetRigidBody(entity->getCollidable())), static_cast<void*>(entity));
    // This collidable is of phantom type and belongs to no entity, so the result must be null,
    // just as for a null argument.
    zvpCollidable phantomSide(BROAD_PHASE_PHANTOM);
    EXPECT_EQ(zvpGetRigidBody(&phantomSide), nullptr);
    EXPECT_EQ(zvpGetRigidBody(nullptr), nullptr);
    entity->removeReference();
}
