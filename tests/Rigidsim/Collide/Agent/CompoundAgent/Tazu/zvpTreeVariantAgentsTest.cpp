// The tree agents with their own linear casts: the box-cast collector, the
// pair choice of two trees, and where the registrations put them.

#include <Rigidsim/Collide/Agent/CompoundAgent/BvCompressedMesh/zvpBvCompressedMeshAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/StaticCompound/zvpStaticCompoundAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/Tazu/zvpTazuAgent.h>

#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentTestUtil.h>

#include <Rigidsim/Collide/Agent/CompoundAgent/BvTreeStream/zvpBvTreeStreamAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/List/zvpListAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/ShapeCollection/zvpShapeCollectionAgent.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgent.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

namespace
{
    // Centres lie at x = 0, 1, ... n - 1, so key order is also the order in which a cast along +x
    // meets the boxes.
    std::vector<zvVector4f> row(int n)
    {
        std::vector<zvVector4f> centres;
        for (int i = 0; i < n; ++i)
            centres.push_back(zvVector4f(zvReal(i), 0, 0));
        return centres;
    }

    /// A sphere body A against a tree body B of the given type over a row of n boxes along x.
    struct CastPair : zvTest::AgentDispatcher
    {
        // The tree is built over the list's container and the bodies point at members, so the
        // list, tree and sphere must be declared ahead of the bodies.
        CastPair(int n, zvcdShapeType::ShapeTypeEnum type)
            : m_list(zvTest::makeBoxList(row(n))), m_tree(m_list->getContainer(), type), m_a(&m_sphere), m_b(&m_tree)
        {
            zvTest::registerLoggingChildren(m_dispatcher);
            m_cast.m_dispatcher = m_dispatcher;
            m_cast.m_filter = &m_filter;
            // From x = -2 a path of 8 ends at x = 6, beyond the last centre of the longest row
            // used here (x = 4), so a cast without hits passes every box.
            m_cast.setPathAndTolerance(zvVector4f(8, 0, 0, 0), 0.05f);
            m_a.place(zvVector4f(-2, 0, 0));
        }
        ~CastPair() { m_list->removeReference(); }

        zvpListShape* m_list;
        zvTest::CountingTree m_tree;
        zvpSphereShape m_sphere{0.3f};
        zvTest::KeyFilter m_filter;
        zvTest::MovingBody m_a, m_b;
        zvpLinearCastCollisionInput m_cast;
    };

    // Takes the index at run time, which lets the tests loop over the four lanes of the early-out
    // fraction.
    zvReal lane(const zvVector4f& v, int i)
    {
        return v.getComponent(i);
    }
} // namespace

TEST(zvpTreeVariantAgents, CastCollectorRunsFilteredLeavesAndNeverRaisesItsEarlyOut)
{
    CastPair p(4, zvcdShapeType::BV_TREE);
    // Child 1 reports a hit at fraction 0.5 and child 2 at 0.7; keys not listed here report none.
    zvTest::g_queryLog.castHits = {{1, 0.5f}, {2, 0.7f}};
    zvTest::CountingPointCollector hits;

    // Without a filter in the cast input nothing is cast.
    p.m_cast.m_filter = ZV_NULL;
    zvpBvTreeAgent::LinearCastAabbCastCollector unfiltered(p.m_a, p.m_b, p.m_cast, hits, ZV_NULL);
    unfiltered.addLeaf(1);
    EXPECT_TRUE(zvTest::g_queryLog.casts.empty());

    p.m_cast.m_filter = &p.m_filter;
    p.m_filter.m_refused = {3};
    zvpBvTreeAgent::LinearCastAabbCastCollector collector(p.m_a, p.m_b, p.m_cast, hits, ZV_NULL);
    // The fraction after each leaf: 0 misses and leaves 1.0, 1 hits at 0.5, 2 hits at 0.7 but must
    // not raise it, 3 is refused, and the second 0 misses again.
    const zvReal expected[] = {1.0f, 0.5f, 0.5f, 0.5f, 0.5f};
    const zvpShapeKey leaves[] = {0, 1, 2, 3, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(1.0f, lane(collector.m_earlyOutFraction, i));
    for (int k = 0; k < 5; ++k)
    {
        // addLeaf is called by hand in place of a tree, so the fraction can be read after each
        // leaf.
        collector.addLeaf(leaves[k]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(expected[k], lane(collector.m_earlyOutFraction, i)) << "leaf " << k << " lane " << i;
    }
    // Leaf 2 is cast although 0.5 was already found, and leaf 0 is cast twice: the collector
    // itself neither prunes by fraction nor remembers keys. Skipping far leaves is left to the
    // tree that reads the fraction.
    EXPECT_EQ((std::vector<zvUint32>{0, 1, 2, 0}), zvTest::g_queryLog.casts);
}

TEST(zvpTreeVariantAgents, BoxCastThroughTheTreeSkipsLeavesBeyondTheNearestHit)
{
    // The same row of boxes in a static compound: its keys are the instance ids shifted by one child bit.
    // Each cube is turned a quarter about x, which leaves it where it was but makes every instance a placed
    // child that the logging agent sees.
    CastPair p(5, zvcdShapeType::BV_COMPRESSED_MESH);
    // The box outlives the compound, which lets go of it when it goes.
    zvpBoxShape box(zvVector4f(0.4f, 0.4f, 0.4f), 0.0f);
    zvpStaticCompoundShape compound;
    for (const zvVector4f& c : row(5))
    {
        zvQuaternionf quarter;
        quarter.setAxisAngle(zvVector4f(1, 0, 0), 1.5707964f);
        zvQsTransformf t;
        t.set(c, quarter, zvVector4f(1, 1, 1));
        compound.addInstance(&box, t);
    }
    // Comes after the last instance is added and before a body or a cast uses the compound.
    compound.bake();
    zvTest::MovingBody staticCompound(&compound);
    struct Case
    {
        const zvpCdBody& b;
        zvpCollisionDispatcher::LinearCastFunc cast;
        std::vector<zvUint32> keys;
    };
    // Both rows describe the same five boxes. Instance 3 shifted by one bit is key 6, hence 0, 2,
    // 4, 6, 8 for the compound against 0 to 4 for the mesh.
    const Case cases[] = {{p.m_b, zvpBvCompressedMeshAgent::queryLinearCast, zvTest::keyRange(0, 5)},
                          {staticCompound, zvpStaticCompoundAgent::queryLinearCast, {0, 2, 4, 6, 8}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.b.getShape()->getType());
        // The log and the planned hits are shared by the cases; the hit set further down would
        // otherwise cut short the full cast of the next case.
        zvTest::g_queryLog.casts.clear();
        zvTest::g_queryLog.castHits.clear();
        zvTest::CountingPointCollector hits;
        c.cast(p.m_a, c.b, p.m_cast, hits, ZV_NULL);
        // No child reports a hit, so the early-out stays at the end of the path and every box is
        // cast, in order along x.
        EXPECT_EQ(c.keys, zvTest::g_queryLog.casts);

        // A hit at 0.2 on the first box: the next box is first reached at about 0.29.
        zvTest::g_queryLog.casts.clear();
        // Key 0 is the first box in both shapes, so one entry serves both. In the compound the
        // second box begins at 1 - 0.4 = 0.6; the sphere of radius 0.3 touches it with its centre
        // at 0.3, after 2.3 of 8 units, which is 0.2875 and beyond 0.2.
        zvTest::g_queryLog.castHits = {{0, 0.2f}};
        zvTest::CountingPointCollector nearest;
        c.cast(p.m_a, c.b, p.m_cast, nearest, ZV_NULL);
        EXPECT_EQ((std::vector<zvUint32>{0}), zvTest::g_queryLog.casts);
    }
}

TEST(zvpTreeVariantAgents, TwoCompressedMeshesQueryBodyAUnlessItHasFewerChildren)
{
    CastPair p(3, zvcdShapeType::BV_COMPRESSED_MESH);
    zvpListShape* smaller = zvTest::makeBoxList(row(2));
    zvpListShape* same = zvTest::makeBoxList(row(3));
    zvTest::CountingTree smallTree(smaller->getContainer(), zvcdShapeType::BV_COMPRESSED_MESH);
    zvTest::CountingTree sameTree(same->getContainer(), zvcdShapeType::BV_COMPRESSED_MESH);
    zvTest::MovingBody small(&smallTree), equal(&sameTree);

    // Three children against three is a tie and goes to body A; in the next call body A has two
    // against three, so body B is queried.
    zvpCollisionAgent* tie = zvpBvCompressedMeshAgent::createForTwoMeshes(p.m_b, equal, p.m_input, &p.m_mgr);
    zvpCollisionAgent* fewer = zvpBvCompressedMeshAgent::createForTwoMeshes(small, p.m_b, p.m_input, &p.m_mgr);
    // The dynamic type shows the choice: the symmetric wrapper runs the agent with the bodies
    // swapped, so A's tree is queried, while the plain agent queries B's.
    EXPECT_EQ(typeid(zvpSymmetricAgent<zvpBvCompressedMeshAgent>), typeid(*tie));
    EXPECT_EQ(typeid(zvpBvCompressedMeshAgent), typeid(*fewer));
    tie->cleanup(ZV_NULL);
    fewer->cleanup(ZV_NULL);
    smaller->removeReference();
    same->removeReference();
}

TEST(zvpTreeVariantAgents, TwoTazuTreesQueryTheLongerCodeAndCountAMissingCodeAsEmpty)
{
    zvTest::AgentDispatcher d;
    zvpListShape* list = zvTest::makeBoxList(row(6));
    zvpTazuCompilerInput cin;
    zvpTazuCode* code = zvpTazuUtility::buildTazuCode(list->getContainer(), cin);
    ASSERT_NE(nullptr, code);
    // Both shapes share one code, so their lengths are equal and the first pair below is a tie.
    zvpTazuBvTreeShape* a = new zvpTazuBvTreeShape(list, code);
    zvpTazuBvTreeShape* b = new zvpTazuBvTreeShape(list, code);
    zvpTazuBvTreeShape* noCode;
    {
        // This capture ends with the block, so whatever the constructor reports cannot be mistaken
        // for the message expected from createForTwoTrees.
        zvTest::MessageCapture capture;
        noCode = new zvpTazuBvTreeShape(list, ZV_NULL);
    }
    zvTest::MovingBody bodyA(a), bodyB(b), bodyNone(noCode);

    zvpCollisionAgent* tie = zvpTazuAgent::createForTwoTrees(bodyA, bodyB, d.m_input, &d.m_mgr);
    EXPECT_EQ(typeid(zvpSymmetricAgent<zvpTazuAgent>), typeid(*tie));
    zvTest::MessageCapture capture;
    // Body A counts as length zero here, less than B's code, so the plain agent that queries B is
    // made and the absent code is reported.
    zvpCollisionAgent* missing = zvpTazuAgent::createForTwoTrees(bodyNone, bodyB, d.m_input, &d.m_mgr);
    EXPECT_TRUE(capture.hasId(0xEC6C2E4D));
    EXPECT_EQ(typeid(zvpTazuAgent), typeid(*missing));

    // Teardown runs from user to used: agents, then tree shapes, then the code and the list they
    // were made from.
    tie->cleanup(ZV_NULL);
    missing->cleanup(ZV_NULL);
    for (zvpShape* s : {static_cast<zvpShape*>(a), static_cast<zvpShape*>(b), static_cast<zvpShape*>(noCode)})
        s->removeReference();
    code->removeReference();
    list->removeReference();
}

TEST(zvpTreeVariantAgents, TazuAgentObjectsCastTheSweptBoxOnlyTheAgentlessCastRunsTheMachine)
{
    // The object's cast is the bv-tree agent's: one query of the swept box.
    CastPair p(5, zvcdShapeType::TAZU);
    zvpCollisionAgent* object = zvpNewAgent<zvpTazuAgent>(&p.m_mgr);
    zvTest::CountingPointCollector hits;
    object->linearCast(p.m_a, p.m_b, p.m_cast, hits, ZV_NULL);
    // The counter belongs to the tree's box query, so exactly one call means the object took the
    // whole swept box at once and did not split the path.
    EXPECT_EQ(1, p.m_tree.m_numQueries);
    EXPECT_EQ(zvTest::keyRange(0, 5), zvTest::g_queryLog.casts);
    object->cleanup(ZV_NULL);

    // The agentless Tazu cast walks the code: no query, every child on the path.
    zvpTazuCompilerInput cin;
    zvpTazuCode* code = zvpTazuUtility::buildTazuCode(p.m_list->getContainer(), cin);
    // The walk needs a shape that carries real code; the counting tree above just goes by the Tazu
    // type.
    zvpTazuBvTreeShape* tazu = new zvpTazuBvTreeShape(p.m_list, code);
    zvTest::MovingBody tazuBody(tazu);
    zvTest::g_queryLog.casts.clear();
    zvpTazuAgent::queryLinearCast(p.m_a, tazuBody, p.m_cast, hits, ZV_NULL);
    std::vector<zvUint32> cast = zvTest::g_queryLog.casts;
    // The order in which the code is walked is not part of the check. Sorting keeps repeats, so a
    // child cast twice would still fail.
    std::sort(cast.begin(), cast.end());
    EXPECT_EQ(zvTest::keyRange(0, 5), cast);
    tazu->removeReference();
    code->removeReference();
}

TEST(zvpTreeVariantAgents, RegistrationPutsEachFamilyInItsCells)
{
    // Unlike CastPair, nothing here registers logging children, so the cells looked up are the
    // ones the dispatcher was set up with.
    zvTest::AgentDispatcher d;
    struct Case
    {
        zvpShapeType a, b;
        zvpCollisionDispatcher::CreateFunc create;
        zvpCollisionDispatcher::LinearCastFunc cast;
    };
    // A collection agent wants the collection as body A and a tree agent wants the tree as body B,
    // so a pair in the other order gets the flipped functions. Creation and cast can come from
    // different classes: a box against a Tazu tree creates the stream agent but casts with
    // zvpTazuAgent.
    const Case cases[] = {
        {zvcdShapeType::SPHERE, zvcdShapeType::COLLECTION, zvpShapeCollectionAgent::createFlipped,
         zvpShapeCollectionAgent::queryLinearCastFlipped},
        {zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_COLLECTION, zvcdShapeType::BOX, zvpShapeCollectionAgent::create,
         zvpShapeCollectionAgent::queryLinearCast},
        {zvcdShapeType::SPHERE, zvcdShapeType::BV_TREE, zvpBvTreeStreamAgent::create, zvpBvTreeAgent::queryLinearCast},
        {zvcdShapeType::BV_TREE, zvcdShapeType::BOX, zvpBvTreeStreamAgent::createFlipped,
         zvpBvTreeAgent::queryLinearCastFlipped},
        {zvcdShapeType::BOX, zvcdShapeType::TAZU, zvpBvTreeStreamAgent::create, zvpTazuAgent::queryLinearCast},
        {zvcdShapeType::TAZU, zvcdShapeType::TAZU, zvpTazuAgent::createForTwoTrees, zvpTazuAgent::queryLinearCast},
        {zvcdShapeType::SPHERE, zvcdShapeType::LIST, zvpListAgent::create, zvpListAgent::queryLinearCast},
        {zvcdShapeType::SPHERE, zvcdShapeType::STATIC_COMPOUND, zvpStaticCompoundAgent::create,
         zvpStaticCompoundAgent::queryLinearCast},
        {zvcdShapeType::BV_COMPRESSED_MESH, zvcdShapeType::BV_COMPRESSED_MESH,
         zvpBvCompressedMeshAgent::createForTwoMeshes, zvpBvCompressedMeshAgent::queryLinearCast},
    };
    for (const Case& c : cases)
    {
        const zvpCollisionDispatcher::AgentFuncs& f = d.m_dispatcher->getAgent2Funcs(c.a, c.b, false);
        EXPECT_EQ(c.create, f.m_createFunc) << c.a << ", " << c.b;
        EXPECT_EQ(c.cast, f.m_linearCastFunc) << c.a << ", " << c.b;
        // The create function must be the same for both values of the last argument; the cast
        // function is compared for false alone.
        EXPECT_EQ(c.create, d.m_dispatcher->getAgent2Funcs(c.a, c.b, true).m_createFunc) << c.a << ", " << c.b;
    }
}
