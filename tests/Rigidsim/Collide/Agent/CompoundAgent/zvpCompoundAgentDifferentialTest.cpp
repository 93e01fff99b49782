// The tree agents on a mesh of a few thousand triangles over a seeded walk
// of a box: the children each agent holds against a brute-force loop over
// every triangle for the same box, the points of the bv-tree agent against
// its child agents run directly, and the agentless queries against a
// brute-force loop over the triangles; the compressed mesh and static
// compound agents on real shapes of the same surface against loops over
// their children.

#include <Rigidsim/Collide/Agent/CompoundAgent/BvCompressedMesh/zvpBvCompressedMeshAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/BvTree/zvpBvTreeAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/BvTreeStream/zvpBvTreeStreamAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/StaticCompound/zvpStaticCompoundAgent.h>

#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentTestUtil.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentUtil.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpBvTreeAgent3.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpDefaultBvCompressedMeshShapeCinfo.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace
{
    constexpr int SIDE = 32; // 32 x 32 quads: 2048 triangles
    // Length of one walk. The agentless comparisons take half of it, since they run every child
    // three times a step.
    constexpr int NUM_STEPS = 120;

    // Stays within 0.3 of zero. The mesh vertices, the compound's boxes and the walking box all
    // take their height from here, which keeps them on one surface.
    zvReal heightAt(zvReal x, zvReal z)
    {
        return 0.3f * std::sin(0.7f * x) * std::cos(0.5f * z);
    }

    // The caller owns the reference to the new mesh.
    zvpSimpleMeshShape* makeMesh()
    {
        zvpSimpleMeshShape* mesh = new zvpSimpleMeshShape(0.0f);
        // One vertex more than quads in each direction: 33 x 33 = 1089.
        for (int z = 0; z <= SIDE; ++z)
            for (int x = 0; x <= SIDE; ++x)
                mesh->m_vertices.pushBack(zvVector4f(zvReal(x), heightAt(zvReal(x), zvReal(z)), zvReal(z)));
        for (int z = 0; z < SIDE; ++z)
            for (int x = 0; x < SIDE; ++x)
            {
                // Vertices were added row by row, 33 to a row. For x = 2, z = 1 the corners are a
                // = 35, b = 36, c = 68 and d = 69.
                const int a = z * (SIDE + 1) + x, b = a + 1, c = a + SIDE + 1, d = c + 1;
                // Both triangles wind the same way, with normals towards +y: for the first, (c -
                // a) x (b - a) is z cross x.
                mesh->m_triangles.pushBack({a, c, b, 0});
                mesh->m_triangles.pushBack({b, c, d, 0});
            }
        return mesh;
    }

    /// Every point a collector sees, as (distance, x, y, z).
    struct PointList : zvpCdPointCollector
    {
        void addCdPoint(const zvpCdPoint& p) override
        {
            const zvVector4f& x = p.m_contact.getPosition();
            m_points.push_back(
                {p.m_contact.getDistance(), x.getComponent<0>(), x.getComponent<1>(), x.getComponent<2>()});
            // Keeps the smallest distance seen, whatever the order of the points. For a linear
            // cast this is the nearest hit, which the cast comparison reads.
            m_earlyOutDistance = zvMin2(m_earlyOutDistance, p.m_contact.getDistance());
        }
        // A tree and a plain loop reach the children in different orders; sorting by distance and
        // then position makes the two lists comparable.
        std::vector<std::array<zvReal, 4>> sorted() const
        {
            std::vector<std::array<zvReal, 4>> v = m_points;
            std::sort(v.begin(), v.end());
            return v;
        }
        std::vector<std::array<zvReal, 4>> m_points;
    };

    /// The same surface as a compressed mesh.
    zvpBvCompressedMeshShape* makeCompressedMesh(const zvpSimpleMeshShape& mesh)
    {
        zvGeometry geometry;
        for (const zvVector4f& v : mesh.m_vertices)
            geometry.m_vertices.pushBack(v);
        for (const zvpSimpleMeshShape::Triangle& t : mesh.m_triangles)
            geometry.m_triangles.expandBy(1)->set(t.m_a, t.m_b, t.m_c, 0);
        // The cinfo takes the geometry by pointer, so the geometry must stay alive while the shape
        // is constructed.
        zvpDefaultBvCompressedMeshShapeCinfo cinfo(&geometry);
        return new zvpBvCompressedMeshShape(cinfo);
    }

    /// Boxes sunk into the surface at every other vertex, each turned about y, as a static compound.
    zvpStaticCompoundShape* makeCompound(const zvpBoxShape* box)
    {
        // Every instance refers to the caller's one box, which must outlive the compound. The
        // caller owns the returned reference.
        zvpStaticCompoundShape* compound = new zvpStaticCompoundShape();
        // The fixed seed gives the same turns on each call, so separate walks of the compound case
        // meet the same shape.
        zvPseudoRandomGenerator random(77);
        // Odd coordinates 1, 3, ... 31 in both directions make 16 x 16 = 256 instances.
        for (int z = 1; z < SIDE; z += 2)
            for (int x = 1; x < SIDE; x += 2)
            {
                zvQuaternionf q;
                q.setAxisAngle(zvVector4f(0, 1, 0), random.getRandRange(-3.0f, 3.0f));
                zvQsTransformf t;
                t.set(zvVector4f(zvReal(x), heightAt(zvReal(x), zvReal(z)), zvReal(z)), q, zvVector4f(1, 1, 1));
                compound->addInstance(box, t);
            }
        compound->bake();
        return compound;
    }

    enum TreeB
    {
        BRUTE_FORCE_TREE,
        COMPRESSED_MESH,
        STATIC_COMPOUND
    };

    /// A box walking over the mesh, held by a brute-force tree or by one of the real tree shapes.
    struct MeshWalk : zvTest::AgentDispatcher
    {
        // The mesh is built for every kind of tree: the brute-force tree runs over it and the
        // compressed mesh is made from it. m_shapeB and m_children always describe the same shape,
        // the real one if there is one and the mesh otherwise, so a loop over m_children covers
        // what a query of m_shapeB can return.
        explicit MeshWalk(TreeB treeB = BRUTE_FORCE_TREE)
            : m_mesh(makeMesh()), m_tree(m_mesh->getContainer()), m_box(zvVector4f(0.6f, 0.3f, 0.45f), 0.02f),
              m_childBox(zvVector4f(0.5f, 0.2f, 0.3f), 0.02f),
              m_real(treeB == COMPRESSED_MESH   ? static_cast<zvpBvTreeShape*>(makeCompressedMesh(*m_mesh))
                     : treeB == STATIC_COMPOUND ? makeCompound(&m_childBox)
                                                : ZV_NULL),
              m_shapeB(m_real ? m_real : static_cast<const zvpBvTreeShape*>(&m_tree)),
              m_children(m_real ? m_real->getContainer() : m_mesh->getContainer()), m_a(&m_box), m_b(m_shapeB)
        {
            m_input.m_filter = &m_filter;
        }
        ~MeshWalk()
        {
            // Done in the destructor's body, before the members go, so the compound is released
            // while m_childBox still exists.
            if (m_real)
                m_real->removeReference();
            m_mesh->removeReference();
        }

        /// Moves the box to its pose of step s (a random walk near the surface), swept from the last pose.
        void advance()
        {
            const zvVector4f from = m_position;
            // The ranges lean forward by 0.05 a step on average in x and in z, about 6 units over
            // 120 steps, so the box moves on to new triangles and does not just jitter in place.
            m_position.add(zvVector4f(m_random.getRandRange(-0.25f, 0.35f), 0.0f, m_random.getRandRange(-0.2f, 0.3f)));
            // The two clamps keep x and z within 2 to 30, so the box stays over the mesh and away
            // from its rim. They also set y to 0, which does not matter because the height is
            // replaced just below.
            m_position.setMin(m_position, zvVector4f(SIDE - 2.0f, 0, SIDE - 2.0f));
            m_position.setMax(m_position, zvVector4f(2.0f, 0, 2.0f));
            const zvReal x = m_position.getComponent<0>(), z = m_position.getComponent<2>();
            // The centre lies 0 to 0.5 above the surface and the box is 0.3 high from its centre,
            // so some steps cut into the mesh and others hover over it.
            m_position.setComponent<1>(heightAt(x, z) + m_random.getRandRange(0.0f, 0.5f));
            zvQuaternionf q;
            q.setAxisAngle(zvVector4f(0, 1, 0), m_random.getRandRange(-3.0f, 3.0f));
            m_a.sweep(from, m_position, m_time);
            m_a.m_motion.initMotionState(m_position, q);
            // Written after initMotionState, so that the path from the last position to the new
            // one is what stands. The fourth component of the first centre takes the step's start
            // time.
            m_a.m_motion.m_sweptTransform.m_centerOfMass0.setXYZ_W(from, zvSimdReal(m_time));
            m_a.m_motion.m_sweptTransform.m_centerOfMass1.setXYZ_W(m_position, zvSimdReal(1.0f));
            m_input.m_stepInfo = zvStepInfo(m_time, m_time + 1.0f);
            // The next step starts where this one ended, so the step intervals join without gaps.
            m_time += 1.0f;
        }

        std::vector<zvUint32> sorted(std::vector<zvUint32> keys) const
        {
            std::sort(keys.begin(), keys.end());
            return keys;
        }

        // Members are initialised in this order: m_tree, m_real and m_children read m_mesh, m_real
        // may take the address of m_childBox, and m_shapeB and m_children read m_real. Reordering
        // them would read members not yet set.
        zvpSimpleMeshShape* m_mesh;
        zvTest::CountingTree m_tree;
        zvpBoxShape m_box;
        /// The compound's instance; it outlives the compound.
        zvpBoxShape m_childBox;
        // Null for the brute-force tree; otherwise this object owns the reference.
        zvpBvTreeShape* m_real;
        const zvpBvTreeShape* m_shapeB;
        const zvpShapeContainer* m_children;
        zvTest::KeyFilter m_filter;
        zvTest::MovingBody m_a, m_b;
        // A fixed seed makes a failing step repeatable and gives each new MeshWalk the same path,
        // as long as nothing else draws numbers from it.
        zvPseudoRandomGenerator m_random{491};
        zvVector4f m_position = zvVector4f(4, 0.5f, 4);
        zvReal m_time = 0.0f;
    };
} // namespace

TEST(zvpCompoundAgentDifferential, TreeAgentsHoldTheBruteForceKeysOfTheirQueryBox)
{
    enum Kind
    {
        BV_TREE_AGENT,
        STREAM_AGENT,
        AGENT3
    };
    for (Kind kind : {BV_TREE_AGENT, STREAM_AGENT, AGENT3})
    {
        // Each kind gets a fresh scene, and therefore the same walk.
        MeshWalk w;
        zvpCollisionDispatcher::AgentFuncs logging;
        logging.m_createFunc = zvTest::LoggingAgent::create;
        // Children are recorded in two places: the bv-tree agent's go to g_agent2Log through this
        // registration, while those of the stream agent and of agent 3 go to g_childLog through
        // the one below.
        w.m_dispatcher->registerCollisionAgent2(logging, zvcdShapeType::BOX, zvcdShapeType::TRIANGLE);
        zvTest::g_agent2Log = zvTest::Agent2Log();
        zvTest::registerRecordingAgent3Children(w.m_dispatcher, zvcdShapeType::BOX, zvcdShapeType::TRIANGLE);

        // Agent 3 has no object, so the pointer stays null for it, and the null later selects its
        // own way of being destroyed.
        zvpCollisionAgent* agent = kind == BV_TREE_AGENT ? zvpBvTreeAgent::create(w.m_a, w.m_b, w.m_input, &w.m_mgr)
                                   : kind == STREAM_AGENT
                                       ? zvpBvTreeStreamAgent::create(w.m_a, w.m_b, w.m_input, &w.m_mgr)
                                       : ZV_NULL;
        zvpAgent3ProcessInput in;
        in.m_bodyA = &static_cast<const zvpCdBody&>(w.m_a);
        in.m_bodyB = &static_cast<const zvpCdBody&>(w.m_b);
        in.m_overrideBodyA = ZV_NULL;
        in.m_input = &w.m_input;
        in.m_contactMgr = &w.m_mgr;
        in.m_distAtT1 = 0.0f;
        zvpAgentEntry entry{};
        // Agent 3 keeps its state in this buffer and in the entry; create, process and destroy
        // must all be given the same two.
        alignas(16) char data[zvpAgentNnTrack::MIDPHASE_NET_SIZE];
        zvpAgentData* agent3 = reinterpret_cast<zvpAgentData*>(data);
        if (kind == AGENT3)
            zvpMidphaseAgent3_create(in, &entry, agent3);

        for (int s = 0; s < NUM_STEPS; ++s)
        {
            w.advance();
            // Emptied every step, so that the logs hold just the children run in this one.
            zvTest::g_agent2Log.processed.clear();
            zvTest::g_childLog.processed.clear();
            std::vector<zvUint32> held, expected;
            if (kind == AGENT3)
            {
                // The caller of agent 3 supplies the relative transform and the motion estimate,
                // so both are worked out again after each move.
                in.m_aTb.setMulInverseMul(w.m_a.m_motion.getTransform(), w.m_b.m_motion.getTransform());
                zvAgentNnMachine_CalcLinearMotionEstimate(w.m_a, w.m_b, 1.0f, in.m_linearTimInfo);
                zvVector4f plane;
                zvpBvTreeAgent3_process(in, &entry, agent3, &plane, *w.m_output);
                // Agent 3 queries afresh each step, so its expected keys come from the box it last
                // asked for.
                expected = w.m_tree.bruteForce(w.m_tree.m_lastQuery);
                held = zvTest::ChildLog::keysB(zvTest::g_childLog.processed);
            }
            else
            {
                agent->processCollision(w.m_a, w.m_b, w.m_input, *w.m_output);
                // The cached box may date from an earlier step. The agent has to hold the keys of
                // that box, not those of the body's present one, so the brute-force loop uses it
                // too.
                const zvAabb& cached = kind == BV_TREE_AGENT ? static_cast<zvpBvTreeAgent*>(agent)->m_cachedAabb
                                                             : static_cast<zvpBvTreeStreamAgent*>(agent)->m_cachedAabb;
                expected = w.m_tree.bruteForce(cached);
                held = kind == BV_TREE_AGENT ? zvTest::g_agent2Log.processed
                                             : zvTest::ChildLog::keysB(zvTest::g_childLog.processed);
            }
            // Compared as vectors, so a wrong order or a repeated key fails as well as a wrong
            // set.
            EXPECT_EQ(expected, held) << "agent " << kind << ", step " << s;
        }
        // The cache spares some queries of the caching agents.
        if (kind == AGENT3)
            EXPECT_EQ(NUM_STEPS, w.m_tree.m_numQueries);
        else
            EXPECT_LT(w.m_tree.m_numQueries, NUM_STEPS) << kind;

        if (agent)
            agent->cleanup(ZV_NULL);
        else
            zvpMidphaseAgent3_destroy(&entry, agent3, &w.m_mgr, ZV_NULL, w.m_dispatcher);
        // Each child created during the walk must have been destroyed by now, including those
        // dropped on the way.
        EXPECT_TRUE(zvTest::g_agent2Log.live.empty());
        EXPECT_TRUE(zvTest::g_childLog.live.empty());
    }
}

TEST(zvpCompoundAgentDifferential, BvTreeAgentPointsAreThoseOfItsChildAgentsRunDirectly)
{
    MeshWalk w;
    zvpCollisionAgent* tree = zvpBvTreeAgent::create(w.m_a, w.m_b, w.m_input, &w.m_mgr);
    // Agents owned by the test, one for each key the tree agent holds at the current step.
    std::map<zvUint32, zvpCollisionAgent*> reference;
    auto referenceOutput = std::make_unique<zvpProcessCollisionOutput>();
    int totalPoints = 0;
    for (int s = 0; s < NUM_STEPS; ++s)
    {
        w.advance();
        w.m_output->reset();
        tree->processCollision(w.m_a, w.m_b, w.m_input, *w.m_output);

        // The same children, kept by hand in key order.
        std::map<zvUint32, zvpCollisionAgent*> next;
        // Read after the tree has processed, so this is the set of children that made its points
        // in this step. An agent already kept is carried over, because a child agent may hold
        // state from earlier steps; a new key gets a new agent.
        for (const zvpBvTreeAgent::zvpBvAgentEntryInfo& e : static_cast<zvpBvTreeAgent*>(tree)->m_collisionPartners)
        {
            auto it = reference.find(e.m_key);
            zvpCompoundChildBody child(w.m_b, *w.m_mesh->getContainer(), e.m_key);
            next[e.m_key] = it != reference.end()
                                ? it->second
                                : w.m_dispatcher->getNewCollisionAgent(w.m_a, child, w.m_input, &w.m_mgr);
            if (it != reference.end())
                reference.erase(it);
        }
        // What is left belongs to keys the tree agent has dropped.
        for (auto& [key, agent] : reference)
            agent->cleanup(ZV_NULL);
        // Afterwards next holds just the pointers cleaned up above, and it goes out of scope with
        // the step.
        reference.swap(next);
        referenceOutput->reset();
        // The map runs in ascending key order, so point i below matches point i of the tree agent
        // only if that one runs its children in the same order.
        for (auto& [key, agent] : reference)
        {
            zvpCompoundChildBody child(w.m_b, *w.m_mesh->getContainer(), key);
            agent->processCollision(w.m_a, child, w.m_input, *referenceOutput);
        }

        // Stops the test on a mismatch, since the loop below indexes both outputs with one count.
        ASSERT_EQ(referenceOutput->getNumContactPoints(), w.m_output->getNumContactPoints()) << "step " << s;
        for (int i = 0; i < w.m_output->getNumContactPoints(); ++i)
        {
            const zvContactPoint& got = w.m_output->m_contactPoints[i].m_contact;
            const zvContactPoint& want = referenceOutput->m_contactPoints[i].m_contact;
            // No tolerance: the same child code on the same input has to give the same bits.
            EXPECT_TRUE(got.getPosition().allExactlyEqual<3>(want.getPosition())) << "step " << s;
            EXPECT_EQ(want.getDistance(), got.getDistance()) << "step " << s;
        }
        totalPoints += w.m_output->getNumContactPoints();
    }
    // More than 30 points over the walk, so the comparison cannot pass on empty outputs alone.
    EXPECT_GT(totalPoints, NUM_STEPS / 4);
    tree->cleanup(ZV_NULL);
    for (auto& [key, agent] : reference)
        agent->cleanup(ZV_NULL);
}

namespace
{
    /// Closest points, penetrations and linear casts of the walking box against the tree equal a loop over
    /// every child; returns the number of steps whose cast hit.
    int expectAgentlessQueriesMatchALoop(MeshWalk& w, zvpCollisionDispatcher::LinearCastFunc linearCast)
    {
        zvpLinearCastCollisionInput cast;
        cast.m_dispatcher = w.m_dispatcher;
        // This input is separate from w.m_input and needs its own filter; a cast without one runs
        // no child.
        cast.m_filter = &w.m_filter;
        int hits = 0;
        for (int s = 0; s < NUM_STEPS / 2; ++s)
        {
            w.advance();
            const zvpShapeContainer& children = *w.m_children;
            // Calls run with each child's functions and a body that lives for that one call. The
            // loop asks no filter, which matches the tree's side as long as m_filter refuses no
            // key.
            auto forEveryChild = [&](auto run)
            {
                for (zvpShapeKey k = children.getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = children.getNextKey(k))
                {
                    zvpCompoundChildBody child(w.m_b, children, k);
                    run(zvpStaticAgentFuncs(w.m_input, w.m_a, child), static_cast<const zvpCdBody&>(child));
                }
            };

            PointList closest, closestLoop;
            zvpBvTreeAgent::queryClosestPoints(w.m_a, w.m_b, w.m_input, closest);
            forEveryChild([&](const zvpCollisionDispatcher::AgentFuncs& f, const zvpCdBody& child)
                          { f.m_getClosestPointsFunc(w.m_a, child, w.m_input, closestLoop); });
            EXPECT_EQ(closestLoop.sorted(), closest.sorted()) << "step " << s;

            zvTest::CountingPairCollector pairs, pairsLoop;
            zvpBvTreeAgent::queryPenetrations(w.m_a, w.m_b, w.m_input, pairs);
            forEveryChild([&](const zvpCollisionDispatcher::AgentFuncs& f, const zvpCdBody& child)
                          { f.m_getPenetrationsFunc(w.m_a, child, w.m_input, pairsLoop); });
            EXPECT_EQ(pairsLoop.m_pairs, pairs.m_pairs) << "step " << s;

            // The path drops 1.5 from at most 0.5 above the surface, with up to 1 sideways, so
            // many casts end in a hit. The draws come from the walk's own generator, so the walk
            // here differs from the one in the other tests.
            cast.setPathAndTolerance(zvVector4f(w.m_random.getRandRange(-1, 1), -1.5f, w.m_random.getRandRange(-1, 1)),
                                     0.05f);
            PointList castHits, castLoop;
            linearCast(w.m_a, w.m_b, cast, castHits, ZV_NULL);
            forEveryChild([&](const zvpCollisionDispatcher::AgentFuncs& f, const zvpCdBody& child)
                          { f.m_linearCastFunc(w.m_a, child, cast, castLoop, ZV_NULL); });
            // Only the nearest hit is compared: the tree may skip children beyond it, while the
            // loop casts all of them and can collect more points.
            EXPECT_EQ(castLoop.m_earlyOutDistance, castHits.m_earlyOutDistance) << "step " << s;
            hits += !castHits.m_points.empty();
        }
        return hits;
    }
} // namespace

TEST(zvpCompoundAgentDifferential, AgentlessQueriesMatchALoopOverEveryTriangle)
{
    MeshWalk w;
    // At least one cast must have hit, or the equal results would prove little.
    EXPECT_GT(expectAgentlessQueriesMatchALoop(w, zvpBvTreeAgent::queryLinearCast), 0);
}

TEST(zvpCompoundAgentDifferential, RealTreeShapesAgreeWithALoopOverTheirChildren)
{
    struct Case
    {
        TreeB treeB;
        zvpCollisionDispatcher::CreateFunc create;
        zvpCollisionDispatcher::LinearCastFunc cast;
    };
    const Case cases[] = {
        {COMPRESSED_MESH, zvpBvCompressedMeshAgent::create, zvpBvCompressedMeshAgent::queryLinearCast},
        {STATIC_COMPOUND, zvpStaticCompoundAgent::create, zvpStaticCompoundAgent::queryLinearCast},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.treeB);
        {
            MeshWalk w(c.treeB);
            zvpShapeBufferStorage buffer;
            const zvpShapeType childType = w.m_children->getChildShape(w.m_children->getFirstKey(), buffer)->getType();
            zvpCollisionDispatcher::AgentFuncs logging;
            logging.m_createFunc = zvTest::LoggingAgent::create;
            // Registered for the first child's type alone; a child of another type would not be
            // logged and would show up as a missing key below.
            w.m_dispatcher->registerCollisionAgent2(logging, zvcdShapeType::BOX, childType);
            zvTest::g_agent2Log = zvTest::Agent2Log();

            zvpCollisionAgent* agent = c.create(w.m_a, w.m_b, w.m_input, &w.m_mgr);
            int held = 0;
            for (int s = 0; s < NUM_STEPS; ++s)
            {
                w.advance();
                zvTest::g_agent2Log.processed.clear();
                agent->processCollision(w.m_a, w.m_b, w.m_input, *w.m_output);
                // The agent holds one child for each key of the tree's query of its box. The trees round
                // their boxes outwards (by up to about one percent of the mesh's 32 m): every child whose own
                // box meets the query box is held, and none whose box stays clear of it by more than that.
                const zvAabb& cached = static_cast<zvpBvTreeAgent*>(agent)->m_cachedAabb;
                zvArray<zvpShapeKey> queried;
                w.m_shapeB->queryAabb(cached, queried);
                const std::set<zvUint32> keys(zvTest::g_agent2Log.processed.begin(),
                                              zvTest::g_agent2Log.processed.end());
                // The set drops repeats, so equal sizes mean that no child was processed twice.
                EXPECT_EQ(keys.size(), zvTest::g_agent2Log.processed.size()) << "step " << s;
                EXPECT_EQ(std::set<zvUint32>(queried.begin(), queried.end()), keys) << "step " << s;
                zvAabb grown = cached;
                // One percent of 32 is 0.32, so a margin of 0.4 covers the rounding.
                grown.m_min.sub(zvVector4f(0.4f, 0.4f, 0.4f));
                grown.m_max.add(zvVector4f(0.4f, 0.4f, 0.4f));
                zvTransformf identity;
                identity.setIdentity();
                for (zvpShapeKey k = w.m_children->getFirstKey(); k != ZV_INVALID_SHAPE_KEY;
                     k = w.m_children->getNextKey(k))
                {
                    zvAabb box;
                    // Taken without a transform or tolerance, in the shape's own space, which is
                    // also that of the cached box.
                    w.m_children->getChildShape(k, buffer)->getAabb(identity, 0.0f, box);
                    if (box.overlaps(cached))
                    {
                        EXPECT_TRUE(keys.count(k)) << "step " << s << ", key " << k;
                    }
                    else if (!box.overlaps(grown))
                    {
                        // A box that meets the grown box but not the cached one is left unchecked,
                        // since rounding may bring it in or not.
                        EXPECT_FALSE(keys.count(k)) << "step " << s << ", key " << k;
                    }
                }
                held += int(keys.size());
            }
            // More than one child a step on average, so the walk did not pass by holding nothing.
            EXPECT_GT(held, NUM_STEPS);
            agent->cleanup(ZV_NULL);
            EXPECT_TRUE(zvTest::g_agent2Log.live.empty());
        }
        // A second scene whose dispatcher has no logging agent registered, so the queries compare
        // the real child functions.
        MeshWalk w(c.treeB);
        EXPECT_GT(expectAgentlessQueriesMatchALoop(w, c.cast), 0);
    }
}
