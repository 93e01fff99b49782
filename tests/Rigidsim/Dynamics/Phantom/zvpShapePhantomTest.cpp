/*
 * Runs the same checks on the simple and the caching shape phantom: linear casts, penetration
 * queries, shape and transform changes, cloning, and use outside a world. The ShapePhantom fixture
 * owns the world and three shapes, and its test parameter picks the class that make() and add()
 * build. Collectors receive the query results, and the shared log records the order of listener
 * calls. A separate test covers what only the caching class does, which is to keep a collision
 * agent for each overlap, and counts those agents through a static counter.
 */
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpLinearCastInput.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpCachingShapePhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpSimpleShapePhantom.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpPhantomTestWorld.h>

#include "zvpPhantomTestSupport.h"

#include <gtest/gtest.h>

using namespace zvTest;

namespace
{
    // Leaves the rotation at identity, so the tests can reason about positions along the axes
    // alone.
    zvTransformf at(const zvVector4f& position)
    {
        zvTransformf t;
        t.setIdentity();
        t.setTranslation(position);
        return t;
    }

    /// Records the partner of every pair and raises the early-out flag on the first one.
    struct EarlyOutCollector : public zvpCdBodyPairCollector
    {
        // With m_stopAtFirst false the flag stays at 0 and the query goes on to the end; with it
        // true, one partner is recorded and the query is expected to stop.
        void addCdBodyPair(const zvpCdBody&, const zvpCdBody& b) override
        {
            m_partners.push_back(b.getRootCollidable());
            m_earlyOut = m_stopAtFirst ? 1 : 0;
        }
        std::vector<const zvpCollidable*> m_partners;
        bool m_stopAtFirst = true;
    };

    /// Counts the agents alive, so a test can see each detail make and release one.
    class CountingAgent : public zvpCollisionAgent
    {
    public:
        // Matches the dispatcher's create function, so each agent the phantom asks for passes
        // through here and is counted. The query methods below do nothing, since only lifetimes
        // matter.
        static zvpCollisionAgent* create(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&, zvpContactMgr*)
        {
            s_live++;
            return new CountingAgent;
        }
        void getPenetrations(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&,
                             zvpCdBodyPairCollector&) override
        {
        }
        void getClosestPoints(const zvpCdBody&, const zvpCdBody&, const zvpCollisionInput&,
                              zvpCdPointCollector&) override
        {
        }
        void linearCast(const zvpCdBody&, const zvpCdBody&, const zvpLinearCastCollisionInput&, zvpCdPointCollector&,
                        zvpCdPointCollector*) override
        {
        }
        void processCollision(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&,
                              zvpProcessCollisionOutput&) override
        {
        }
        // The count falls here and not in a destructor, so an agent that is dropped without
        // cleanup() still shows as alive. Releasing the creation reference then frees the object.
        void cleanup(zvpConstraintOwner*) override
        {
            s_live--;
            removeReference();
        }
        static inline int s_live = 0;
    };

    enum Kind
    {
        SIMPLE,
        CACHING
    };

    // Every TEST_P below runs once per Kind. The shapes are made with one reference each, held by
    // the fixture.
    struct ShapePhantom : ::testing::TestWithParam<Kind>
    {
        ShapePhantom()
            : m_sphere(new zvpSphereShape(0.5f)), m_box(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f))),
              m_wall(new zvpBoxShape(zvVector4f(0.25f, 4.0f, 4.0f)))
        {
        }
        // This body runs before the members are destroyed, so m_world still exists here, and
        // whatever in it still uses a shape must hold a reference of its own.
        ~ShapePhantom() override
        {
            m_sphere->removeReference();
            m_box->removeReference();
            m_wall->removeReference();
        }

        // The caller owns the one reference to the result and must release it, unlike with add(),
        // where the world keeps the phantom alive.
        zvpShapePhantom* make(const zvpShape* shape, const zvVector4f& position, Kind kind)
        {
            if (kind == SIMPLE)
                return newPhantom<zvpSimpleShapePhantom>(shape, at(position));
            return newPhantom<zvpCachingShapePhantom>(shape, at(position));
        }
        /// A phantom in the world; the world holds the only reference.
        zvpShapePhantom* add(const zvpShape* shape, const zvVector4f& position, Kind kind)
        {
            zvpShapePhantom* p = make(shape, position, kind);
            m_world->addPhantom(p);
            p->removeReference();
            return p;
        }

        PhantomWorld m_world;
        zvpSphereShape* m_sphere;
        zvpBoxShape* m_box;
        zvpBoxShape* m_wall;
        std::vector<std::string> m_log;
    };
} // namespace

// The wall is 0.5 thick and centred at x = 8, far from the sphere at the origin. The cast has to
// widen the phantom's broadphase volume over the whole path to find it, and the overlap list still
// holds the wall afterwards.
TEST_P(ShapePhantom, LinearCastFindsAWallTheStartPoseDoesNotOverlap)
{
    zvpShapePhantom* p = add(m_sphere, zvVector4f(0, 0, 0), GetParam());
    StaticBody* wall = m_world.addBox(m_wall, zvVector4f(8, 0, 0));
    ASSERT_FALSE(p->isOverlappingCollidableAdded(&wall->m_collidable));

    zvpLinearCastInput input;
    input.m_to = zvVector4f(12, 0, 0);
    zvpClosestCdPointCollector hit;
    p->setPositionAndLinearCast(zvVector4f(1, 0, 0), input, hit, ZV_NULL);
    EXPECT_TRUE(p->isOverlappingCollidableAdded(&wall->m_collidable));
    // Must hold before getHit() is used, so the test ends here if there was no hit.
    ASSERT_TRUE(hit.hasHit());
    EXPECT_EQ(hit.getHit().m_rootCollidableB, &wall->m_collidable);
    // The sphere touches the wall's face at x = 7.75 after 6.25 of the 11 to go.
    EXPECT_NEAR(hit.getHitContact().getDistance(), 6.25f / 11.0f, 1e-3f);
    // The phantom stays at the start of the cast, x = 1, and is not moved on to the hit or to
    // m_to.
    EXPECT_FLOAT_EQ(p->getTransform().getTranslation().getComponent<0>(), 1.0f);
}

// Boxes of half width 0.5 at x = 0, 0.3 and 0.6 all penetrate the phantom's box at the origin. A
// full query gives the order, and a query that stops early must return its first partner, which is
// the last entry in the phantom's list.
TEST_P(ShapePhantom, PenetrationsWalkLastToFirstAndStopAtTheEarlyOut)
{
    zvpShapePhantom* p = add(m_box, zvVector4f(0, 0, 0), GetParam());
    std::vector<StaticBody*> bodies;
    for (int i = 0; i < 3; i++)
        bodies.push_back(m_world.addBox(m_box, zvVector4f(0.3f * float(i), 0, 0)));
    // Orders the list first; without this the queries would give the warning that the next test
    // looks for.
    p->ensureDeterministicOrder();

    EarlyOutCollector all;
    all.m_stopAtFirst = false;
    p->getPenetrations(all);
    ASSERT_EQ(all.m_partners.size(), 3u);

    EarlyOutCollector first;
    p->getPenetrations(first);
    ASSERT_EQ(first.m_partners.size(), 1u);
    EXPECT_EQ(first.m_partners[0], all.m_partners[0]);
    // Each class has its own list of details, so the phantom is cast to its real class before the
    // last entry is read.
    const zvpCollidable* last =
        GetParam() == SIMPLE ? static_cast<zvpSimpleShapePhantom*>(p)->getCollisionDetails().back().m_collidable
                             : static_cast<zvpCachingShapePhantom*>(p)->getCollisionDetails().back().m_collidable;
    EXPECT_EQ(first.m_partners[0], last);
}

TEST_P(ShapePhantom, PenetrationsOverAnUnorderedListWarnOncePerProcess)
{
    // The suite runs once for each kind in one process, so the second run would find the warning
    // already used up if it were not enabled again.
    zvError::getInstancePtr()->setEnabled(0x5fe59c18, true);
    zvpShapePhantom* p = add(m_box, zvVector4f(0, 0, 0), GetParam());
    m_world.addBox(m_box, zvVector4f(0.5f, 0, 0));
    MessageCapture cap;
    EarlyOutCollector collector;
    // The list was never put in order, and a single overlap is enough to bring the warning. The
    // second query must add no further message.
    p->getPenetrations(collector);
    p->getPenetrations(collector);
    EXPECT_EQ(cap.countId(0x5fe59c18), 1);
}

// An AABB phantom is in the broadphase but has no shape, and its box surrounds this phantom.
// Neither its arrival nor its departure may reach the listener, so the log stays empty.
TEST_P(ShapePhantom, ShapelessCollidablesNeverReachTheListOrTheListeners)
{
    zvpShapePhantom* p = add(m_box, zvVector4f(0, 0, 0), GetParam());
    RecordingOverlapListener listener(m_log, "l");
    p->addPhantomOverlapListener(&listener);
    zvpAabbPhantom* shapeless = newPhantom<zvpAabbPhantom>(box(-1, -1, -1, 1, 1, 1));
    m_world->addPhantom(shapeless);
    EXPECT_FALSE(p->isOverlappingCollidableAdded(shapeless->getCollidable()));
    m_world->removePhantom(shapeless);
    shapeless->removeReference();
    EXPECT_TRUE(m_log.empty());
    // The phantom lives on in the fixture's world after this local listener is gone.
    p->removePhantomOverlapListener(&listener);
}

// While the world is locked, setShape() returns POSTPONED, keeps the old shape and calls nobody.
// The unlock applies the change and calls the listeners, and without a lock the same happens
// inside the call, which returns DONE.
TEST_P(ShapePhantom, SetShapeWaitsForTheUnlockAndTellsTheWorldFirst)
{
    zvpShapePhantom* p = add(m_sphere, zvVector4f(0, 0, 0), GetParam());
    RecordingPhantomListener worldListener(m_log, "world"), own(m_log, "own");
    m_world->addPhantomListener(&worldListener);
    p->addPhantomListener(&own);

    m_world->lockCriticalOperations();
    EXPECT_EQ(p->setShape(m_box), zvpWorldObject::POSTPONED);
    EXPECT_EQ(p->getCollidable()->getShape(), m_sphere);
    EXPECT_TRUE(m_log.empty());
    m_world->unlockAndAttemptToExecutePendingOperations();
    EXPECT_EQ(p->getCollidable()->getShape(), m_box);
    EXPECT_EQ(m_log, (std::vector<std::string>{"world shape", "own shape"}));

    // Cleared so that the second change is compared with its own two calls only.
    m_log.clear();
    EXPECT_EQ(p->setShape(m_sphere), zvpWorldObject::DONE);
    EXPECT_EQ(p->getCollidable()->getShape(), m_sphere);
    EXPECT_EQ(m_log, (std::vector<std::string>{"world shape", "own shape"}));
    p->removePhantomListener(&own);
    m_world->removePhantomListener(&worldListener);
}

// The rotation is the identity scaled by 1.001. That is reported but not refused: the phantom
// still moves to x = 5 and picks up the body there.
TEST_P(ShapePhantom, SetTransformTakesARotationThatIsNotOrthonormal)
{
    zvpShapePhantom* p = add(m_box, zvVector4f(0, 0, 0), GetParam());
    StaticBody* body = m_world.addBox(m_box, zvVector4f(5, 0, 0));
    zvTransformf t = at(zvVector4f(5, 0, 0));
    t.getRotation().setMulScalar(t.getRotation(), zvSimdReal(1.001f));
    MessageCapture cap;
    p->setTransform(t);
    EXPECT_TRUE(cap.hasId(0xad6bd8ad));
    EXPECT_FLOAT_EQ(p->getTransform().getTranslation().getComponent<0>(), 5.0f);
    EXPECT_TRUE(p->isOverlappingCollidableAdded(&body->m_collidable));
}

TEST_P(ShapePhantom, QueriesOutsideAWorldReportAndReturn)
{
    zvpShapePhantom* p = make(m_box, zvVector4f(0, 0, 0), GetParam());
    // Each class reports under its own id, and the three queries below must each report once,
    // which gives the count of 3.
    const zvUint32 id = GetParam() == SIMPLE ? 0x2fe9081e : 0x14a410e1;
    MessageCapture cap;
    EarlyOutCollector pairs;
    zvpClosestCdPointCollector points;
    zvpLinearCastInput input;
    input.m_to = zvVector4f(1, 0, 0);
    p->getPenetrations(pairs);
    p->getClosestPoints(points);
    p->setPositionAndLinearCast(zvVector4f(0, 0, 0), input, points, ZV_NULL);
    EXPECT_EQ(cap.countId(id), 3);
    EXPECT_TRUE(pairs.m_partners.empty());
    p->removeReference();
}

// The clone takes over shape, transform and filter info but neither the world nor the overlaps,
// although it stands exactly where the original overlaps a body.
TEST_P(ShapePhantom, CloneKeepsShapeTransformAndFilterInfo)
{
    // One branch is cast to the base class because the two phantom pointer types have no common
    // type for the conditional operator; the other branch then converts by itself.
    zvpShapePhantom* p =
        GetParam() == SIMPLE
            ? static_cast<zvpShapePhantom*>(newPhantom<zvpSimpleShapePhantom>(m_box, at(zvVector4f(1, 2, 3)), 0x77u))
            : newPhantom<zvpCachingShapePhantom>(m_box, at(zvVector4f(1, 2, 3)), 0x77u);
    m_world->addPhantom(p);
    m_world.addBox(m_box, zvVector4f(1, 2, 3));
    zvpShapePhantom* c = static_cast<zvpShapePhantom*>(p->clone());
    // The clone is in no world, so it needs the same write marking that newPhantom() gives.
    c->markForWrite();
    EXPECT_EQ(c->getPhantomType(), p->getPhantomType());
    EXPECT_EQ(c->getWorld(), nullptr);
    EXPECT_EQ(c->getCollidable()->getShape(), m_box);
    EXPECT_EQ(c->getCollidable()->getBroadPhaseHandle()->getCollisionFilterInfo(), 0x77u);
    EXPECT_FLOAT_EQ(c->getTransform().getTranslation().getComponent<2>(), 3.0f);
    const zvpCollidable* body = &m_world.m_bodies[0]->m_collidable;
    EXPECT_TRUE(p->isOverlappingCollidableAdded(body));
    EXPECT_FALSE(c->isOverlappingCollidableAdded(body));
    c->removeReference();
    p->removeReference();
}

// The parameter names end up in the test names, so a failure shows which kind it came from.
INSTANTIATE_TEST_SUITE_P(Kinds, ShapePhantom, ::testing::Values(SIMPLE, CACHING),
                         [](const ::testing::TestParamInfo<Kind>& info)
                         { return info.param == SIMPLE ? "Simple" : "Caching"; });

// Follows the agent count through each way a detail can go: three overlaps make three agents,
// removing one body leaves two, and removing the phantom leaves none.
TEST(CachingShapePhantom, EveryDetailHoldsOneAgentUntilItGoesOrThePhantomDies)
{
    PhantomWorld world;
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f));
    zvpSphereShape* sphere = new zvpSphereShape(0.5f);
    world.m_dispatcher->setEnableChecks(false);
    zvpCollisionDispatcher::AgentFuncs funcs;
    funcs.m_createFunc = CountingAgent::create;
    // Registered before the phantom meets any body, so that the sphere phantom's pairs with the
    // boxes get counted agents from the start.
    world.m_dispatcher->registerCollisionAgent2(funcs, zvcdShapeType::SPHERE, zvcdShapeType::BOX);

    zvpCachingShapePhantom* p = newPhantom<zvpCachingShapePhantom>(sphere, at(zvVector4f(0, 0, 0)));
    world->addPhantom(p);
    std::vector<StaticBody*> bodies;
    for (int i = 0; i < 3; i++)
        bodies.push_back(world.addBox(box, zvVector4f(0.2f * float(i), 0, 0)));
    EXPECT_EQ(CountingAgent::s_live, 3);
    world.removeBody(bodies[1]);
    EXPECT_EQ(CountingAgent::s_live, 2);
    world->removePhantom(p);
    EXPECT_EQ(CountingAgent::s_live, 0);

    // Details the phantom still holds when it dies release their agents with it.
    p->m_world = world.world();
    for (int i = 0; i < 3; i++)
        p->addOverlappingCollidable(&bodies[0]->m_collidable);
    // The phantom must look as if it were outside any world when it dies, since it is not in this
    // world's list.
    p->m_world = ZV_NULL;
    EXPECT_EQ(CountingAgent::s_live, 3);
    // Drops the last reference, so the phantom's destruction alone has to release the three
    // agents.
    p->removeReference();
    EXPECT_EQ(CountingAgent::s_live, 0);
    box->removeReference();
    sphere->removeReference();
}
