// Agent dispatch for 10^4 box pairs: finding the agent of a pair, creating
// and destroying its agent entry, against the peer's dispatcher; and the
// discrete pass over a track whose pairs the separating-normal cache skips.

#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#endif

namespace
{
    // Measures the fixed cost of agent dispatch with the collision work itself stubbed out. Scene
    // registers a minimal box agent and lays out paired boxes; the benchmarks then look up the
    // agent type, create and destroy track entries, or process a filled track. BulletScene places
    // equal boxes at the same positions, so its two benchmarks mirror the lookup and
    // create/destroy ones. A type must be looked up before an entry can be created, and the
    // created entry pointers are kept because destruction needs them.
    constexpr int NUM_PAIRS = 10000;

    /// Keeps a GSK-cache-sized state, like the convex agent3s.
    zvpAgentData* boxCreate(const zvpAgent3Input&, zvpAgentEntry*, zvpAgentData* data)
    {
        // Cleared on creation, so that no entry starts with bytes left by an earlier one in the
        // reused slot. The pointer returned lies 16 bytes on, just past this state.
        std::memset(static_cast<void*>(data), 0, 16);
        return reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(data) + 16);
    }
    // Nothing to free: the agent's state is 16 plain bytes inside the entry and owns no other
    // memory.
    void boxDestroy(zvpAgentEntry*, zvpAgentData*, zvpContactMgr*, zvpConstraintOwner*, zvpCollisionDispatcher*) {}
    // Produces no contact points, so a pass that does reach the agent measures the machine around
    // it and not box collision.
    zvpAgentData* boxProcess(const zvpAgent3ProcessInput&, zvpAgentEntry*, zvpAgentData* data, zvVector4f*,
                             zvpProcessCollisionOutput&)
    {
        return data;
    }
    zvpAgentData* boxCleanup(zvpAgentEntry*, zvpAgentData* data, zvpContactMgr*, zvpConstraintOwner*)
    {
        return data;
    }
    void boxSepNormal(const zvpAgent3Input&, zvpAgentEntry*, zvpAgentData*, zvVector4f& n)
    {
        // A fixed answer, independent of the bodies. Its fourth component, 1.0, is well above the
        // 0.1 tolerance that Scene sets.
        n.set(0, 1, 0, 1.0f);
    }

    // A contact manager that keeps nothing: points get the invalid id, reservations fail and
    // removals do nothing. Create calls can thus be given a manager without adding contact
    // bookkeeping to the timing.
    class QuietContactMgr : public zvpContactMgr
    {
    public:
        QuietContactMgr() : zvpContactMgr(TYPE_NULL_CONTACT_MGR) {}
        zvUint16 addContactPoint(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&,
                                 zvpProcessCollisionOutput&, const zvpGskCache*, zvContactPoint&) override
        {
            return ZV_INVALID_CONTACT_POINT;
        }
        void reserveContactPoints(zvResult& r, int) override { r = ZV_FAILURE; }
        void removeContactPoint(zvUint16, zvpConstraintOwner*) override {}
        void processContact(const zvpCollidable&, const zvpCollidable&, const zvpProcessCollisionInput&,
                            zvpProcessCollisionData&) override
        {
        }
        int addToi(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&, zvpProcessCollisionOutput&,
                   zvReal, zvContactPoint&, const zvpGskCache&, zvReal&, zvpContactPointProperties&) override
        {
            return 1;
        }
        void removeToi(zvpConstraintOwner*, zvpContactPointProperties&) override {}
    };

    /// 2 x 10^4 resting boxes paired off, and a dispatcher with one agent3 for box pairs.
    struct Scene
    {
        // The flag decides whether the box agent offers a separating-normal function. The lookup
        // and create benchmarks leave it out, and the skipping benchmark asks for it.
        explicit Scene(bool withSeparatingNormal)
            : dispatcher(new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL)),
              box(zvVector4f(0.5f, 0.5f, 0.5f, 0))
        {
            // The stock agents go in first, so this bulk registration cannot replace the box agent
            // registered below.
            zvpAgentRegisterUtil::registerAllAgents(dispatcher);
            zvpCollisionDispatcher::Agent3Funcs f;
            f.m_createFunc = boxCreate;
            f.m_destroyFunc = boxDestroy;
            f.m_processFunc = boxProcess;
            f.m_cleanupFunc = boxCleanup;
            f.m_sepNormalFunc = withSeparatingNormal ? boxSepNormal : ZV_NULL;
            f.m_isPredictive = 1;
            dispatcher->registerAgent3(f, zvcdShapeType::BOX, zvcdShapeType::BOX);
            // Must come before getCollisionQualityInfo, whose result the input keeps for all the
            // benchmarks.
            dispatcher->initCollisionQualityInfo(zvpCollisionDispatcher::InitCollisionQualityInfo());
            input.m_dispatcher = dispatcher;
            input.m_tolerance = 0.1f;
            input.m_stepInfo = zvStepInfo(0.0f, 1.0f / 60.0f);
            input.m_collisionQualityInfo = dispatcher->getCollisionQualityInfo(1);
            for (int i = 0; i < 2 * NUM_PAIRS; ++i)
            {
                // The deque leaves existing elements where they are when it grows at the end. Each
                // body stores the address of its motion, and entries store addresses of bodies, so
                // a growing vector would leave them dangling.
                motions.emplace_back();
                // Unit boxes one apart along x, so neighbours just touch: pair 3 is bodies 6 and
                // 7, whose faces meet at x = 6.5.
                motions.back().initMotionState(zvVector4f(zvReal(i), 0, 0), zvQuaternionf::getIdentity());
                bodies.emplace_back(BROAD_PHASE_ENTITY);
                zvpLinkedCollidable& c = bodies.back();
                c.setShape(&box);
                c.setMotionState(&motions.back());
                c.getBroadPhaseHandle()->m_objectQualityType = 2;
            }
        }
        // Releases the reference the constructor took with new. A copied Scene would release it
        // twice and hold pointers into the first one, so pass it by reference.
        ~Scene() { dispatcher->removeReference(); }

        // Pair i is bodies 2i and 2i + 1, so i must stay below NUM_PAIRS and no body belongs to
        // two pairs.
        zvpLinkedCollidable& a(int i) { return bodies[size_t(2 * i)]; }
        zvpLinkedCollidable& b(int i) { return bodies[size_t(2 * i + 1)]; }

        zvpCollisionDispatcher* dispatcher;
        zvpBoxShape box;
        zvpProcessCollisionInput input;
        QuietContactMgr mgr;
        std::deque<zvMotionState> motions;
        // Declared after the box and the motions, so the bodies are destroyed before the things
        // they point to.
        std::deque<zvpLinkedCollidable> bodies;
    };

    void BM_KitFindAgent(benchmark::State& state)
    {
        Scene s(false);
        for (auto _ : state)
            for (int i = 0; i < NUM_PAIRS; ++i)
            {
                int type, flipped;
                zvAgentNnMachine_GetAgentType(&s.a(i), &s.b(i), s.input, type, flipped);
                // Uses both outputs, so the lookup cannot be optimised away.
                benchmark::DoNotOptimize(type + flipped);
            }
        // The rate flag divides by the elapsed seconds and the invert flag turns the result over,
        // leaving nanoseconds per pair. With 100 iterations the value is 0.001; if they take 0.02
        // s the rate is 0.05 and the counter shows 20.
        state.counters["ns/pair"] = benchmark::Counter(double(NUM_PAIRS) * state.iterations() / 1e9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    BENCHMARK(BM_KitFindAgent)->MinTime(0.2);

    void BM_KitCreateDestroyAgent(benchmark::State& state)
    {
        Scene s(false);
        // Shared by all iterations. Each one empties it again, so every iteration starts with no
        // entries.
        zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK);
        std::vector<zvpAgentNnEntry*> entries(NUM_PAIRS);
        for (auto _ : state)
        {
            for (int i = 0; i < NUM_PAIRS; ++i)
            {
                int type, flipped;
                // Looked up inside the timed loop, so the figure covers finding the agent as well
                // as making the entry, as findAlgorithm does on the peer's side.
                zvAgentNnMachine_GetAgentType(&s.a(i), &s.b(i), s.input, type, flipped);
                entries[size_t(i)] =
                    zvAgentNnMachine_CreateAgent(track, &s.a(i), &s.a(i), &s.b(i), &s.b(i), 0, type, s.input, &s.mgr);
            }
            // Destroying from the back frees each slot without a move, as the peer frees its algorithms.
            for (int i = NUM_PAIRS - 1; i >= 0; --i)
                zvAgentNnMachine_DestroyAgentEntry(track, entries[size_t(i)], s.dispatcher, ZV_NULL);
        }
        state.counters["ns/pair"] = benchmark::Counter(double(NUM_PAIRS) * state.iterations() / 1e9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    BENCHMARK(BM_KitCreateDestroyAgent)->MinTime(0.2);

    void BM_KitProcessTrackDiscreteTimSkipped(benchmark::State& state)
    {
        // With the separating-normal function registered, the entries can be handled as
        // zvpAgentNnMachineTimEntry below.
        Scene s(true);
        zvpAgentNnTrack track(ZV_AGENT3_NARROWPHASE_TRACK);
        std::vector<zvpAgentNnEntry*> entries(NUM_PAIRS);
        for (int i = 0; i < NUM_PAIRS; ++i)
        {
            // The dispatcher numbers its agents as they register: ask it for the box pair's.
            int type, flipped;
            zvAgentNnMachine_GetAgentType(&s.a(i), &s.b(i), s.input, type, flipped);
            zvpAgentNnEntry* e =
                zvAgentNnMachine_CreateAgent(track, &s.a(i), &s.a(i), &s.b(i), &s.b(i), 0, type, s.input, &s.mgr);
            entries[size_t(i)] = e;
            zvpAgentNnMachineTimEntry* tim = static_cast<zvpAgentNnMachineTimEntry*>(e);
            // Plants a cache entry by hand: it is stamped with the start of the first step and
            // claims a distance of 0.5 against a tolerance of 0.1. The value is not measured,
            // since the boxes of a pair really touch.
            tim->m_timeOfSeparatingNormal = s.input.m_stepInfo.m_startTime;
            tim->m_separatingNormal.set(1, 0, 0, 0.5f);
        }
        zvReal t = 0.0f;
        int skipped = 0;
        for (auto _ : state)
        {
            // Each pass validates the cache for the next step.
            s.input.m_stepInfo = zvStepInfo(t, t + 1.0f / 60.0f);
            // Keeps the count of the latest pass only. It is reported as a counter, so a value
            // below 10000 shows that some entries were not skipped and the timing means something
            // else.
            skipped = zvAgentNnMachine_ProcessTrackDiscrete(ZV_NULL, track, s.input);
            // The same sum as the end of the step just made, so the next step starts exactly where
            // this one stopped.
            t += 1.0f / 60.0f;
        }
        state.counters["skipped"] = skipped;
        state.counters["ns/entry"] = benchmark::Counter(double(NUM_PAIRS) * state.iterations() / 1e9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        // A track is emptied before it is destroyed.
        for (int i = NUM_PAIRS - 1; i >= 0; --i)
            zvAgentNnMachine_DestroyAgentEntry(track, entries[size_t(i)], s.dispatcher, ZV_NULL);
        zvAgentNnMachine_DestroyTrack(track, s.dispatcher, ZV_NULL);
    }
    BENCHMARK(BM_KitProcessTrackDiscreteTimSkipped)->MinTime(0.2);

#if defined(ZV_BENCH_HAVE_BULLET)
    struct BulletScene
    {
        // The objects are all created at once and the vector never grows, so the addresses used by
        // the benchmarks stay valid.
        BulletScene() : dispatcher(&config), box(btVector3(0.5f, 0.5f, 0.5f)), objects(size_t(2 * NUM_PAIRS))
        {
            for (size_t i = 0; i < objects.size(); ++i)
            {
                btTransform t;
                t.setIdentity();
                t.setOrigin(btVector3(btScalar(i), 0, 0));
                objects[i].setCollisionShape(&box);
                objects[i].setWorldTransform(t);
            }
        }
        // Declared before the dispatcher, which is built from its address and must be destroyed
        // first.
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher;
        btBoxShape box;
        std::vector<btCollisionObject> objects;
    };

    // Counterpart of BM_KitFindAgent: reads the create function for two shape types from the
    // configuration and creates nothing.
    void BM_BulletFindAgent(benchmark::State& state)
    {
        BulletScene s;
        for (auto _ : state)
            for (int i = 0; i < NUM_PAIRS; ++i)
                benchmark::DoNotOptimize(s.config.getCollisionAlgorithmCreateFunc(
                    s.objects[size_t(2 * i)].getCollisionShape()->getShapeType(),
                    s.objects[size_t(2 * i + 1)].getCollisionShape()->getShapeType()));
        state.counters["ns/pair"] = benchmark::Counter(double(NUM_PAIRS) * state.iterations() / 1e9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    BENCHMARK(BM_BulletFindAgent)->MinTime(0.2);

    void BM_BulletCreateDestroyAgent(benchmark::State& state)
    {
        BulletScene s;
        std::vector<btCollisionAlgorithm*> algorithms(NUM_PAIRS);
        for (auto _ : state)
        {
            for (int i = 0; i < NUM_PAIRS; ++i)
            {
                const btCollisionObject& a = s.objects[size_t(2 * i)];
                const btCollisionObject& b = s.objects[size_t(2 * i + 1)];
                // The wrappers only describe the two objects for this one call, so they can live
                // on the stack and end with the loop body.
                btCollisionObjectWrapper wa(ZV_NULL, a.getCollisionShape(), &a, a.getWorldTransform(), -1, -1);
                btCollisionObjectWrapper wb(ZV_NULL, b.getCollisionShape(), &b, b.getWorldTransform(), -1, -1);
                algorithms[size_t(i)] = s.dispatcher.findAlgorithm(&wa, &wb, ZV_NULL, BT_CONTACT_POINT_ALGORITHMS);
            }
            // Runs backwards, matching the order in which the other create/destroy benchmark
            // empties its track.
            for (int i = NUM_PAIRS - 1; i >= 0; --i)
            {
                // The dispatcher supplied the memory, so the object is ended in two steps: the
                // destructor first, then the memory goes back to the dispatcher. A plain delete
                // would hand it to the wrong allocator.
                algorithms[size_t(i)]->~btCollisionAlgorithm();
                s.dispatcher.freeCollisionAlgorithm(algorithms[size_t(i)]);
            }
        }
        state.counters["ns/pair"] = benchmark::Counter(double(NUM_PAIRS) * state.iterations() / 1e9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    BENCHMARK(BM_BulletCreateDestroyAgent)->MinTime(0.2);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
