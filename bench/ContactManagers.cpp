// One step of contact management for 10^4 box pairs with 4-point manifolds:
// the agent adds four points, processes them, the solver set-up settles the
// new points, and the points go again; against the peer's persistent
// manifold adding and refreshing the same points.

#include <Support/BenchSupport.h>

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactEvents.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleConstraintContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#if ZV_BENCH_HAVE_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace
{
    constexpr int NUM_PAIRS = 10000;
    constexpr int NUM_POINTS = 4;

    // Corners in x and z of the unit face shared by two stacked boxes, in order around it. Both
    // scenes use them, so they add the same points.
    const zvReal s_corners[NUM_POINTS][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};

    /// Adds and removes at once, as the world's island does inside the narrow phase.
    class BenchIsland : public zvpSimulationIsland
    {
    public:
        // There is no world behind this island; the overrides below do without one and pass null
        // where the utility asks for it.
        BenchIsland() : zvpSimulationIsland(ZV_NULL) {}
        void addConstraintToCriticalLockedIsland(zvpConstraintInstance* c) override
        {
            zvpWorldConstraintUtil::addConstraint(ZV_NULL, c);
        }
        void removeConstraintFromCriticalLockedIsland(zvpConstraintInstance* c) override
        {
            zvpWorldConstraintUtil::removeConstraintImmediately(c);
        }
        void addCallbackRequest(zvpConstraintInstance* c, int request) override
        {
            // A constraint without internal data has nowhere to keep the request, so the call does
            // nothing then. Or-ing keeps requests made earlier, and the cast keeps the low eight
            // bits.
            if (c->m_internal != ZV_NULL)
                c->m_internal->m_callbackRequest |= zvUint8(request);
        }
    };

    // Rebuilds the accumulator from the body's motion. The rows are set to identity because the
    // scene gives its bodies no rotation, and the angular velocity stays zero from the memset,
    // which therefore has to come first.
    void fillAccumulator(const zvpRigidBody* body, zvpVelocityAccumulator& acc)
    {
        std::memset(&acc, 0, sizeof(acc));
        acc.setTypeAndContext(zvpVelocityAccumulator::ZV_RIGID_BODY,
                              zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
        acc.m_linearVel = body->getMotion()->getLinearVelocity();
        acc.m_invMasses = body->getMotion()->m_inertiaAndMassInv;
        acc.m_worldToPrincipal0.set(1, 0, 0, 0);
        acc.m_worldToPrincipal1.set(0, 1, 0, 0);
        acc.m_worldToPrincipal2.set(0, 0, 1, 0);
        acc.m_centerOfMassInWorld = body->getMotion()->getCenterOfMassInWorld();
    }

    struct OurScene
    {
        // Bodies go in pairs, a at index 2i and b at 2i + 1. Unit boxes at y = 0 and y = 1 touch
        // at y = 0.5, and a spacing of 3 in x keeps the pairs apart. m_island is declared before
        // m_output, so it exists when its address is passed on.
        OurScene()
            : m_shape(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f)),
              m_output(new zvpProcessCollisionOutput(&m_island))
        {
            zvpRigidBodyCinfo info;
            info.m_shape = m_shape;
            info.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
            info.m_mass = 1.0f;
            info.m_restitution = 0.2f;
            for (int i = 0; i < NUM_PAIRS; ++i)
            {
                info.m_position.set(zvReal(i) * 3.0f, 0.0f, 0.0f);
                zvpRigidBody* a = new zvpRigidBody(info);
                info.m_position.set(zvReal(i) * 3.0f, 1.0f, 0.0f);
                // b moves down onto a at 0.5. The same info serves all bodies, so the velocity is
                // cleared again before the next a is made from it.
                info.m_linearVelocity.set(0.0f, -0.5f, 0.0f);
                zvpRigidBody* b = new zvpRigidBody(info);
                info.m_linearVelocity.setZero();
                // The bodies join no world, so their ids and their island are set by hand. Ids 2i
                // and 2i + 1 are unique within the scene.
                a->m_uid = zvUint32(2 * i);
                b->m_uid = zvUint32(2 * i + 1);
                a->m_simulationIsland = &m_island;
                b->m_simulationIsland = &m_island;
                m_bodies.push_back(a);
                m_bodies.push_back(b);
                // b is passed as the first body and a as the second; step() has to keep this order
                // in its calls and accumulators.
                m_mgrs.push_back(new zvpSimpleConstraintContactMgr(ZV_NULL, b, a));
            }
        }
        ~OurScene()
        {
            // Managers go before the bodies they were made for, and the shape goes last, after the
            // bodies that use it. The island pointer was set by hand, so it is cleared by hand
            // before a body is released.
            for (zvpSimpleConstraintContactMgr* m : m_mgrs)
                delete m;
            for (zvpRigidBody* b : m_bodies)
            {
                b->m_simulationIsland = ZV_NULL;
                b->removeReference();
            }
            m_shape->removeReference();
        }

        // Runs one pair at a time through add, process, settle and remove. Each stage uses what
        // the one before left in m_output or the manager, so the order is fixed. m_in's time step
        // must have been set by the caller.
        void step()
        {
            for (int i = 0; i < NUM_PAIRS; ++i)
            {
                zvpSimpleConstraintContactMgr* m = m_mgrs[size_t(i)];
                zvpRigidBody* b = m_bodies[size_t(2 * i + 1)];
                zvpRigidBody* a = m_bodies[size_t(2 * i)];
                // All pairs share one output, so it is rewound first; otherwise the points of the
                // last pair would be processed again and the array would run full.
                m_output->m_firstFreeContactPoint = m_output->m_contactPoints;
                for (int k = 0; k < NUM_POINTS; ++k)
                {
                    // Takes the slot and advances the end, so that the range from m_contactPoints
                    // up to m_firstFreeContactPoint covers the added points.
                    zvpProcessCdPoint& p = *m_output->m_firstFreeContactPoint++;
                    p.m_contact = zvContactPoint(zvVector4f(zvReal(i) * 3.0f + s_corners[k][0], 0.5f, s_corners[k][1]),
                                                 zvVector4f(0, 1, 0, -0.01f));
                    // The id is kept in the point, because the removal at the end of the pair
                    // finds its contacts by it.
                    p.m_contactPointId = m->addContactPoint(*b->getCollidable(), *a->getCollidable(), m_input,
                                                            *m_output, ZV_NULL, p.m_contact);
                }
                m->processContact(*b->getCollidable(), *a->getCollidable(), m_input, *m_output);

                // b is body A here, as in the manager's constructor.
                fillAccumulator(b, m_accA);
                fillAccumulator(a, m_accB);
                m_in.m_bodyA = &m_accA;
                m_in.m_bodyB = &m_accB;
                m_in.m_constraintInstance = &m->m_constraint;
                zvpSimpleContactConstraintData::fireManifoldEvent(&m->m_contactConstraintData, m_in,
                                                                  m->m_contactConstraintData.m_atom,
                                                                  zvpContactPointEvent::TYPE_MANIFOLD);
                // Leaves the manager without the points of this pass, so the next one again
                // measures adding new points and not updating old ones.
                for (const zvpProcessCdPoint* p = m_output->m_contactPoints; p != m_output->m_firstFreeContactPoint;
                     ++p)
                    m->removeContactPoint(p->m_contactPointId, &m_island);
            }
        }

        BenchIsland m_island;
        zvpBoxShape* m_shape;
        std::unique_ptr<zvpProcessCollisionOutput> m_output;
        zvpProcessCollisionInput m_input;
        zvpVelocityAccumulator m_accA, m_accB;
        zvpConstraintQueryIn m_in{};
        std::vector<zvpRigidBody*> m_bodies;
        std::vector<zvpSimpleConstraintContactMgr*> m_mgrs;
    };

    void BM_ContactManagerStep(benchmark::State& state)
    {
        OurScene scene;
        // Set once before the loop, since step() fills in only the bodies and the constraint.
        scene.m_in.m_substepDeltaTime = 1.0f / 60.0f;
        for (auto _ : state)
            scene.step();
        // Counts pairs, as BM_PeerManifoldStep does, so the two rates compare directly.
        state.SetItemsProcessed(state.iterations() * NUM_PAIRS);
    }
    BENCHMARK(BM_ContactManagerStep)->Unit(benchmark::kMillisecond);

#if ZV_BENCH_HAVE_BULLET
    struct PeerScene
    {
        PeerScene()
        {
            // Sized in full before the first manifold is made, because the manifolds keep the
            // addresses of these objects and a later growth would move them.
            m_objects.resize(2 * NUM_PAIRS);
            for (int i = 0; i < NUM_PAIRS; ++i)
            {
                btTransform ta, tb;
                ta.setIdentity();
                tb.setIdentity();
                ta.setOrigin(btVector3(btScalar(i) * 3.0f, 0.0f, 0.0f));
                tb.setOrigin(btVector3(btScalar(i) * 3.0f, 1.0f, 0.0f));
                // The upper box is at 2i and the lower at 2i + 1, the reverse of
                // OurScene::m_bodies. The upper one is still the first body of its pair in both
                // scenes.
                m_objects[size_t(2 * i)].setWorldTransform(tb);
                m_objects[size_t(2 * i + 1)].setWorldTransform(ta);
                m_manifolds.emplace_back(new btPersistentManifold(&m_objects[size_t(2 * i)],
                                                                  &m_objects[size_t(2 * i + 1)], 0, 0.02f, 0.02f));
            }
        }

        void step()
        {
            for (int i = 0; i < NUM_PAIRS; ++i)
            {
                btPersistentManifold& m = *m_manifolds[size_t(i)];
                const btTransform& tb = m_objects[size_t(2 * i)].getWorldTransform();
                const btTransform& ta = m_objects[size_t(2 * i + 1)].getWorldTransform();
                for (int k = 0; k < NUM_POINTS; ++k)
                {
                    const btVector3 world(btScalar(i) * 3.0f + s_corners[k][0], 0.5f, s_corners[k][1]);
                    btManifoldPoint pt(tb.invXform(world), ta.invXform(world), btVector3(0, 1, 0), -0.01f);
                    pt.m_positionWorldOnA = world;
                    pt.m_positionWorldOnB = world;
                    pt.m_combinedFriction = 0.5f;
                    pt.m_combinedRestitution = 0.2f;
                    m.addManifoldPoint(pt);
                }
                // Recomputes world positions and distances from the local points and drops points
                // beyond the 0.02 threshold. Both local points come from the same world point, so
                // the distance goes from -0.01 to about 0 and all four stay.
                m.refreshContactPoints(tb, ta);
                // Empties the manifold, as the removals do in OurScene. Otherwise the next pass
                // would meet four full slots and have to replace points.
                m.clearManifold();
            }
        }

        std::vector<btCollisionObject> m_objects;
        std::vector<std::unique_ptr<btPersistentManifold>> m_manifolds;
    };

    void BM_PeerManifoldStep(benchmark::State& state)
    {
        PeerScene scene;
        for (auto _ : state)
            scene.step();
        state.SetItemsProcessed(state.iterations() * NUM_PAIRS);
    }
    BENCHMARK(BM_PeerManifoldStep)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
