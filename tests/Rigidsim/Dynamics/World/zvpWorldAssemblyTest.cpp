#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/BroadPhaseBorder/zvpBroadPhaseBorder.h>
#include <Rigidsim/Dynamics/World/Extension/zvpWorldExtension.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldDeletionListener.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Maintenance/zvpWorldMaintenanceMgr.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintTestSupport.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Exact bit patterns are compared where a rounding difference in the last place matters. For
    // example 0x426FFFFF is the float just below 60, which is what inverting a slightly rounded-up
    // 1/60 gives.
    zvUint32 bits(zvReal f)
    {
        return std::bit_cast<zvUint32>(f);
    }

    /// Stands in for the simulation classes: every kind's slot hands out a
    /// counted object, and the world's release must give each back.
    struct SimulationDouble : zvReferencedObject
    {
        // The world pointer is kept without taking a reference, so the double does not keep its
        // world alive. The counter is shared by every double in the process, so a world leaked by
        // an earlier test also shows in it.
        explicit SimulationDouble(zvpWorld* world) : m_world(world) { ++s_alive; }
        ~SimulationDouble() override { --s_alive; }
        zvpWorld* m_world;
        // Starts at a value the tests never expect, so reading 0.0001 later proves that the world
        // called the slot.
        zvReal m_psiSnap = -1.0f;
        zvpWorld::SimulationClock m_clock = {0.0f, 0.0f, -1.0f};
        std::vector<zvReal> m_warps;
        static inline int s_alive = 0;
    };

    // Valid only for pointers that createDouble made. The two types are unrelated, so the cast
    // merely takes back the pointer that was disguised there; a real simulation passed in would be
    // misread.
    SimulationDouble* asDouble(zvpSimulation* simulation)
    {
        return reinterpret_cast<SimulationDouble*>(simulation);
    }

    // The new object starts with one reference, which belongs to the world. The release slot drops
    // it, and that destroys the double and lowers s_alive.
    zvpSimulation* createDouble(zvpWorld* world)
    {
        return reinterpret_cast<zvpSimulation*>(new SimulationDouble(world));
    }

    /// Runs the start-up registration (the broadphase kinds) and installs the
    /// double in every simulation slot for its lifetime.
    struct SimulationSlots
    {
        // The initialiser list copies the hooks before the body runs, so the destructor restores
        // the state from before the registration. The broadphase factories are not among the saved
        // values; a test that changes them has to put them back itself.
        SimulationSlots()
            : m_saved(zvpWorld::s_simulationSlots), m_savedReset(zvpBodyWorldOperations::s_resetCollisionInformation),
              m_savedCollide(zvpBodyWorldOperations::s_collideEntity)
        {
            // Registration comes before the assignments below, so whatever it writes into the
            // simulation slots is replaced by the double.
            zvModuleRegistration::registerModule();
            zvpWorld::SimulationSlots& s = zvpWorld::s_simulationSlots;
            // One factory serves the three kinds, so the object a world receives does not tell
            // which kind was asked for; tests read m_simulationType for that.
            s.m_createDiscrete = s.m_createContinuous = s.m_createMultithreaded = &createDouble;
            s.m_release = [](zvpSimulation* simulation) { asDouble(simulation)->removeReference(); };
            s.m_setFrameMarkerPsiSnap = [](zvpSimulation* simulation, zvReal snap)
            { asDouble(simulation)->m_psiSnap = snap; };
            // The cast is needed because asDouble takes a non-const pointer; the clock is only
            // read here.
            s.m_getClock = [](const zvpSimulation* simulation, zvpWorld::SimulationClock& clock)
            { clock = asDouble(const_cast<zvpSimulation*>(simulation))->m_clock; };
            s.m_setClock = [](zvpSimulation* simulation, const zvpWorld::SimulationClock& clock)
            { asDouble(simulation)->m_clock = clock; };
            // Shifts are appended rather than overwritten, so a test can tell one warp from two
            // and see that none happened.
            s.m_warpTime = [](zvpSimulation* simulation, zvReal shift)
            { asDouble(simulation)->m_warps.push_back(shift); };
            // The double is no simulation: the entity hooks a real simulation installed must not reach it.
            s.m_removeToiEventsOfEntities = ZV_NULL;
            s.m_resetCollisionInformation = ZV_NULL;
            zvpBodyWorldOperations::s_resetCollisionInformation = ZV_NULL;
            zvpBodyWorldOperations::s_collideEntity = ZV_NULL;
        }
        // Worlds must be gone by now, since their doubles are given back through m_release.
        // Declaring the slots first in a test is enough, as locals are destroyed in reverse order.
        ~SimulationSlots()
        {
            zvpWorld::s_simulationSlots = m_saved;
            zvpBodyWorldOperations::s_resetCollisionInformation = m_savedReset;
            zvpBodyWorldOperations::s_collideEntity = m_savedCollide;
        }
        zvpWorld::SimulationSlots m_saved;
        zvpBodyWorldOperations::EntityFunc m_savedReset;
        zvpBodyWorldOperations::EntityFunc m_savedCollide;
    };

    /// Runs f with the heap refusing the request counted refuse, its messages captured; refusing keeps the count.
    /// Whether f reported anything.
    template <typename F>
    bool runRefusing(zvTest::RefuseOneAllocator& refusing, int refuse, F&& f)
    {
        // A count of -1 matches no request, so the same helper also serves for a run in which
        // nothing is refused.
        refusing.m_refuse = refuse;
        // The capture is made before the refusing heap goes in, so memory its construction may
        // need is not counted among the requests of f.
        zvTest::MessageCapture capture;
        zvTest::ScopedHeap scope(refusing);
        f();
        return !capture.lines().empty();
    }

    // Apart from the simulation type these are the defaults, so the border with its six phantoms
    // is present and counts in m_phantoms and in the broadphase.
    zvpWorldCinfo discreteCinfo()
    {
        zvpWorldCinfo c;
        c.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
        return c;
    }

    // The caller owns the one reference of the new world and must call removeReference on it.
    zvpWorld* build(const zvpWorldCinfo& info, zvUint32 version = zvpWorld::KIT_VERSION)
    {
        return new zvpWorld(info, version);
    }

    /// A world of boxes: the test keeps a reference on every body it makes.
    class Scene
    {
    public:
        // The world is marked for write for the whole life of the scene, so tests add and remove
        // without marking it themselves. The shared box is one unit wide, so two of them overlap
        // when their centres are less than one unit apart on each axis.
        explicit Scene(const zvpWorldCinfo& info = discreteCinfo())
            : m_shape(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f)), m_world(build(info))
        {
            m_world->markForWrite();
        }
        // The world goes first, while the references in m_bodies still keep its bodies readable.
        // The bodies follow, and the shape they point to is released last.
        ~Scene()
        {
            m_world->unmarkForWrite();
            m_world->removeReference();
            for (zvpRigidBody* body : m_bodies)
                body->removeReference();
            m_shape->removeReference();
        }
        Scene(const Scene&) = delete;
        Scene& operator=(const Scene&) = delete;

        // Makes the body but does not add it to the world. Uids are given on adding, so in a fresh
        // world, with bodies added in the order they were made, m_bodies[i] has uid i + 1, the uid
        // 0 being the world's own fixed body.
        zvpRigidBody* body(const zvVector4f& position, int motionType = zvpMotion::MOTION_DYNAMIC,
                           bool withShape = true)
        {
            zvpRigidBodyCinfo c;
            c.m_shape = withShape ? m_shape : ZV_NULL;
            c.m_position = position;
            c.m_motionType = zvInt8(motionType);
            zvpRigidBody* b = new zvpRigidBody(c);
            m_bodies.push_back(b);
            return b;
        }

        /// The agents as pairs of uids, smaller first.
        std::set<std::pair<zvUint32, zvUint32>> agentPairs() const
        {
            // A set with the smaller uid first folds the two views of one agent: body 1 listing
            // partner 2 and body 2 listing partner 1 both give (1, 2).
            std::set<std::pair<zvUint32, zvUint32>> pairs;
            for (const zvpRigidBody* b : m_bodies)
            {
                // Bodies outside the world are not asked for their entries. An agent wrongly left
                // behind by a removal still shows up, through the partner that is still in the
                // world.
                if (b->getWorld() != m_world)
                    continue;
                for (const zvpLinkedCollidable::CollisionEntry& e : b->getCollidable()->getCollisionEntries())
                {
                    const zvUint32 other = zvpGetRigidBodyFromCollidable(e.m_partner)->getUid();
                    pairs.insert({std::min(b->getUid(), other), std::max(b->getUid(), other)});
                }
            }
            return pairs;
        }

        /// The movable islands as sets of uids, after the pending split checks ran.
        std::set<std::set<zvUint32>> partition() const
        {
            // Removals and batches may only flag an island for a split check. Without running the
            // checks here the result would depend on the order of adds instead of on what touches
            // what. Although the method is const, this call does change the world.
            zvpWorldOperationUtil::splitSimulationIslands(m_world);
            std::set<std::set<zvUint32>> islands;
            // The fixed island is in neither list, so fixed bodies do not appear in the result.
            for (const auto* list : {&m_world->m_activeSimulationIslands, &m_world->m_inactiveSimulationIslands})
                for (const zvpSimulationIsland* island : *list)
                {
                    std::set<zvUint32> uids;
                    for (const zvpEntity* e : island->m_entities)
                        uids.insert(e->getUid());
                    // Sets of sets forget the order of islands and of bodies within them, so two
                    // worlds filled in different ways can be compared directly.
                    islands.insert(uids);
                }
            return islands;
        }

        zvpBoxShape* m_shape;
        zvpWorld* m_world;
        std::vector<zvpRigidBody*> m_bodies;
    };

    /// Four boxes 0.6 apart along x, each overlapping its neighbours, in a world whose pair lists have no
    /// room of their own; m_had is their agents.
    struct RowScene : Scene
    {
        // Centres lie at 0, 0.6, 1.2 and 1.8 with boxes one unit wide. Neighbours overlap by 0.4
        // while the next but one is 0.2 away, which gives the three agents (1,2), (2,3) and (3,4).
        RowScene() : Scene(rowCinfo())
        {
            for (int i = 0; i < 4; i++)
            {
                m_row[i] = body(zvVector4f(0.6f * float(i), 0, 0));
                m_world->addEntity(m_row[i]);
            }
            m_had = agentPairs();
        }
        // Static because it is called to build the Scene base, before the RowScene members exist.
        static zvpWorldCinfo rowCinfo()
        {
            zvpWorldCinfo info = discreteCinfo();
            // With room for a single pair the lists must grow from the heap as soon as a box has
            // two partners, which gives the refusal tests requests to refuse.
            info.m_broadPhaseQuerySize = 1;
            return info;
        }

        zvpRigidBody* m_row[4];
        std::set<std::pair<zvUint32, zvUint32>> m_had;
    };

    // A warning that fires once stays switched off afterwards. Switching the ids on again makes
    // the counts independent of which tests ran earlier in the same process.
    void enableIds(std::initializer_list<zvUint32> ids)
    {
        for (zvUint32 id : ids)
            zvError::getInstance().setEnabled(int(id), true);
    }
} // namespace

// Pins the values a world gets from untouched construction data, then checks that releasing the
// world also gives back its simulation.
TEST(zvpWorldAssembly, DefaultCinfoBuildsAContinuousWorld)
{
    SimulationSlots slots;
    zvTest::MessageCapture capture;
    const zvpWorldCinfo info;
    zvpWorld* world = build(info);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();

    EXPECT_EQ(world->m_simulationType, zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS);
    ASSERT_NE(world->m_simulation, nullptr);
    EXPECT_EQ(asDouble(world->m_simulation)->m_world, world);
    EXPECT_EQ(asDouble(world->m_simulation)->m_psiSnap, 0.0001f);
    ASSERT_NE(world->m_broadPhase, nullptr);
    EXPECT_EQ(world->m_broadPhase->getType(), zvpBroadPhase::BROADPHASE_SWEEP_16BIT);
    zvVector4f lo, hi;
    world->m_broadPhase->getExtents(lo, hi);
    EXPECT_EQ(lo.getComponent<0>(), -500.0f);
    EXPECT_EQ(hi.getComponent<2>(), 500.0f);
    EXPECT_EQ(world->m_collisionFilter->m_type, zvpCollisionFilter::ZV_FILTER_NULL);
    EXPECT_NE(world->m_convexListFilter, nullptr);
    // The collision input must share the world's own filter and step info by pointer. Copies would
    // go stale when the world changes its filter or its time step.
    EXPECT_EQ(world->m_collisionInput->m_filter, world->m_collisionFilter);
    EXPECT_EQ(world->m_collisionInput->m_dynamicsInfo, &world->m_dynamicsStepInfo);

    ASSERT_NE(world->m_fixedRigidBody, nullptr);
    // Uid 0 belongs to the world's own fixed body, so the first body a user adds gets uid 1.
    EXPECT_EQ(world->m_fixedRigidBody->getUid(), 0u);
    ASSERT_EQ(world->m_fixedIsland->m_entities.getSize(), 1);
    EXPECT_EQ(world->m_fixedIsland->m_entities[0], world->m_fixedRigidBody);
    // The fixed island sits in neither the active nor the inactive list, so it has no slot number
    // there.
    EXPECT_EQ(world->m_fixedIsland->m_storageIndex, ZV_INVALID_OBJECT_INDEX);
    EXPECT_TRUE(world->m_activeSimulationIslands.isEmpty());
    EXPECT_TRUE(world->m_inactiveSimulationIslands.isEmpty());

    const zvStepInfo& step = world->m_dynamicsStepInfo.m_stepInfo;
    EXPECT_EQ(step.m_startTime, 0.0f);
    // These are the bits of 1/60 as a float; the inverse on the next line comes out one step below
    // 60 because this value is rounded up.
    EXPECT_EQ(bits(step.m_endTime), 0x3C888889u);
    EXPECT_EQ(bits(step.m_invDeltaTime), 0x426FFFFFu);
    const zvpSolverInfo& solver = world->m_dynamicsStepInfo.m_solverInfo;
    EXPECT_EQ(solver.m_tau, 0.6f);
    EXPECT_EQ(solver.m_damping, 1.0f);
    EXPECT_EQ(solver.m_numSteps, 4);
    EXPECT_EQ(solver.m_invNumSteps, 0.25f);
    // The expected thresholds are recomputed here with the same float operations, because the
    // comparisons are exact. For level 3 the sleep threshold is 0.25 * 0.016 / 0.2, about 0.02,
    // and the inverse velocity threshold is 1 / (0.017 * 9.8), about 6.
    const zvReal g = 9.8f, s = 0.25f * 0.016f;
    EXPECT_EQ(solver.m_deactivationInfo[3].m_linearVelocityThresholdInv, 1.0f / (0.017f * g));
    EXPECT_EQ(solver.m_deactivationInfo[3].m_relativeSleepVelocityThreshold, s / 0.2f);
    // The product is grouped as a square of 4 * 0.02, about 0.0064. Another grouping could round
    // differently and fail the exact comparison.
    EXPECT_EQ(solver.m_deactivationInfo[2].m_maxDistSqrd[1], (4.0f * 0.02f) * (4.0f * 0.02f));
    EXPECT_EQ(world->m_broadPhaseQuerySize, 1024);
    EXPECT_EQ(world->m_broadPhaseUpdateSize, 512);
    // The simulation's clocks start at 33 although the step info above starts at 0. It is also the
    // time that the maintenance test sees the clocks return to.
    EXPECT_EQ(asDouble(world->m_simulation)->m_clock.m_currentTime, 33.0f);
    EXPECT_EQ(asDouble(world->m_simulation)->m_clock.m_currentPsiTime, 33.0f);
    ASSERT_NE(world->m_broadPhaseBorder, nullptr);
    EXPECT_EQ(world->m_broadPhaseBorder->m_type, zvpWorldCinfo::BROADPHASE_BORDER_ASSERT);
    // One phantom for each face of the broadphase box.
    EXPECT_EQ(world->m_phantoms.getSize(), 6);

    // This drops the last reference, so the world is destroyed and must call the release slot;
    // otherwise the double would still be counted below.
    world->removeReference();
    EXPECT_EQ(SimulationDouble::s_alive, 0);
}

TEST(zvpWorldAssembly, ZeroGravityAndOddQuerySize)
{
    SimulationSlots slots;
    zvpWorldCinfo info = discreteCinfo();
    // The thresholds divide by a multiple of gravity, so zero needs a substitute. Level 4 shows
    // 9.81 in use, giving 1 / (0.02 * 9.81), about 5.1, whereas the default gravity in the test
    // above is 9.8.
    info.m_gravity.setZero();
    // An odd size shows that the update size is half of it rounded down: 1023 gives 511.
    info.m_broadPhaseQuerySize = 1023;
    zvTest::MessageCapture capture;
    zvpWorld* world = build(info);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    const zvpSolverInfo& solver = world->m_dynamicsStepInfo.m_solverInfo;
    EXPECT_EQ(solver.m_deactivationInfo[4].m_linearVelocityThresholdInv, 1.0f / (0.02f * 9.81f));
    // The pattern is a finite float of about 2.1e37. Infinity would have the bits 0x7F800000.
    EXPECT_EQ(bits(solver.m_deactivationInfo[0].m_relativeSleepVelocityThreshold), 0x7D7FFFEEu);
    EXPECT_EQ(world->m_broadPhaseUpdateSize, 511);
    world->removeReference();
}

TEST(zvpWorldAssembly, ConstructionReportsEachBadValue)
{
    // m_change edits one aspect of the discrete defaults. m_ids lists the expected reports with
    // repetition, so an id written twice must be reported twice.
    struct Case
    {
        const char* m_name;
        void (*m_change)(zvpWorldCinfo&);
        std::vector<zvUint32> m_ids;
    };
    // The tolerance and resting velocity cases set gravity themselves, since gravity decides
    // whether a value is reported: the same resting velocity of 0.1 is reported under -9.81 and
    // accepted without gravity.
    const std::vector<Case> cases = {
        {"small tolerance",
         [](zvpWorldCinfo& c) { c.m_gravity.set(0, -9.81f, 0, 0), c.m_collisionTolerance = 0.0001f; },
         {0xF0DE4354}},
        {"big tolerance",
         [](zvpWorldCinfo& c) { c.m_gravity.set(0, -9.81f, 0, 0), c.m_collisionTolerance = 1.0f; },
         {0xF0DE4355}},
        {"resting velocity",
         [](zvpWorldCinfo& c) { c.m_gravity.set(0, -9.81f, 0, 0), c.m_contactRestingVelocity = 0.1f; },
         {0xF0DE4356}},
        {"resting velocity without gravity",
         [](zvpWorldCinfo& c) { c.m_gravity.setZero(), c.m_contactRestingVelocity = 0.1f; },
         {}},
        {"flat world",
         [](zvpWorldCinfo& c)
         { c.m_broadPhaseWorldAabb.m_max.setComponent<0>(c.m_broadPhaseWorldAabb.m_min.getComponent<0>()); },
         {0x1570B067}},
        {"markers", [](zvpWorldCinfo& c) { c.m_broadPhaseNumMarkers = 4; }, {0x465FE452}},
        {"job sizes",
         [](zvpWorldCinfo& c)
         {
             // Two bad job sizes share one id, so the expected count is 2 and a check that stopped
             // at the first would fail.
             c.m_maxSectorsPerMidphaseCollideTask = 0;
             c.m_maxEntriesPerToiNarrowphaseCollideTask = 0;
         },
         {0x34FEBC22, 0x34FEBC22}},
        {"TOI counts",
         [](zvpWorldCinfo& c)
         {
             // Each of the four counts has an id of its own, so setting them together shows that
             // one report does not suppress the next.
             c.m_numToisTillAllowedPenetrationSimplifiedToi = c.m_numToisTillAllowedPenetrationToi = 1.0f;
             c.m_numToisTillAllowedPenetrationToiHigher = c.m_numToisTillAllowedPenetrationToiForced = 1.0f;
         },
         {0xAF2141E0, 0xAF2141E1, 0xAF2141E2, 0xAF2141E3}},
        {"deactivation without islands", [](zvpWorldCinfo& c) { c.m_enableSimulationIslands = false; }, {0xAD678954}},
        {"invalid simulation type", [](zvpWorldCinfo& c) { c.m_simulationType = 0; }, {0xF032ED54}},
        {"no solver iterations", [](zvpWorldCinfo& c) { c.m_solverIterations = 0; }, {0x2F41A5E1}},
        {"no solver micro-steps", [](zvpWorldCinfo& c) { c.m_solverMicrosteps = -2; }, {0x2F41A5E2}},
    };
    // Each id is counted in each case, also where zero is expected, so a value that sets off the
    // warning of another case fails. Messages with other ids are not looked at.
    const std::vector<zvUint32> watched = {0xF0DE4354, 0xF0DE4355, 0xF0DE4356, 0x1570B067, 0x465FE452,
                                           0x34FEBC22, 0xAF2141E0, 0xAF2141E1, 0xAF2141E2, 0xAF2141E3,
                                           0xAD678954, 0xF032ED54, 0x2F41A5E1, 0x2F41A5E2};
    SimulationSlots slots;
    for (const Case& c : cases)
    {
        // Fresh construction data for each case, so that changes do not add up from one case to
        // the next.
        zvpWorldCinfo info = discreteCinfo();
        c.m_change(info);
        zvTest::MessageCapture capture;
        zvpWorld* world = build(info);
        for (zvUint32 id : watched)
        {
            const int expected = int(std::count(c.m_ids.begin(), c.m_ids.end(), id));
            EXPECT_EQ(capture.countId(id), expected) << c.m_name << " " << std::hex << id << "\n" << capture.text();
        }
        // Stored values that divide are kept usable.
        EXPECT_GE(world->m_dynamicsStepInfo.m_solverInfo.m_numSteps, 1) << c.m_name;
        // Matters for the case that passes -2 micro-steps: the value is reported, and the world
        // must still store at least 1.
        EXPECT_GE(world->m_dynamicsStepInfo.m_solverInfo.m_numMicroSteps, 1) << c.m_name;
        // Deactivation depends on islands. When only the islands are switched off, the world must
        // switch deactivation off with them.
        EXPECT_EQ(world->m_wantDeactivation, info.m_enableSimulationIslands) << c.m_name;
        world->removeReference();
    }
}

// A differing version is reported but does not stop construction, and a negative query size
// becomes 0 rather than reaching the pair lists as a negative capacity.
TEST(zvpWorldAssembly, VersionMismatchAndNegativeQuerySize)
{
    SimulationSlots slots;
    zvpWorldCinfo info = discreteCinfo();
    info.m_broadPhaseQuerySize = -7;
    zvTest::MessageCapture capture;
    zvpWorld* world = build(info, 20140101);
    EXPECT_TRUE(capture.hasId(0x53C94B42));
    EXPECT_TRUE(
        capture.contains("** Zentov libs built with version [20140100], used with code built with [20140101]. **"));
    EXPECT_EQ(world->m_broadPhaseQuerySize, 0);
    EXPECT_EQ(world->m_broadPhaseUpdateSize, 0);
    world->removeReference();
}

// Builds worlds with one factory missing at a time. Construction must report it once, and the
// usual add, remove and teardown must still work without that part.
TEST(zvpWorldAssembly, EmptySlotsAreReportedAndTheWorldStaysUsable)
{
    // m_id does double duty: it is the report expected and, for the three simulation cases, it
    // selects which slot is emptied.
    struct Case
    {
        int m_simulationType;
        int m_broadPhaseType;
        bool m_clearSweep;
        zvUint32 m_id;
    };
    const Case cases[] = {
        {zvpWorldCinfo::SIMULATION_TYPE_DISCRETE, zvpWorldCinfo::BROADPHASE_TYPE_SAP, true, 0x7372AB86},
        {zvpWorldCinfo::SIMULATION_TYPE_DISCRETE, zvpWorldCinfo::BROADPHASE_TYPE_TREE, false, 0x3A6E4912},
        {zvpWorldCinfo::SIMULATION_TYPE_DISCRETE, zvpWorldCinfo::BROADPHASE_TYPE_SAP, false, 0x3965F694},
        {zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, zvpWorldCinfo::BROADPHASE_TYPE_SAP, false, 0x09D83A22},
        {zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED, zvpWorldCinfo::BROADPHASE_TYPE_SAP, false, 0x2727D0E1},
    };
    zvpBoxShape* shape = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f);
    for (const Case& c : cases)
    {
        // Constructed anew in each pass, which refills the simulation slot that the previous pass
        // emptied.
        SimulationSlots slots;
        // The broadphase factories are outside what SimulationSlots restores, so they are kept by
        // hand.
        const zvpBroadPhase::CreateSweepBroadPhaseFunc sweep = zvpBroadPhase::s_createSweepBroadPhaseFunction;
        const zvpBroadPhase::CreateTreeBroadPhaseFunc tree = zvpBroadPhase::s_createTreeBroadPhaseFunction;
        if (c.m_clearSweep)
            zvpBroadPhase::s_createSweepBroadPhaseFunction = ZV_NULL;
        if (c.m_broadPhaseType == zvpWorldCinfo::BROADPHASE_TYPE_TREE)
            zvpBroadPhase::s_createTreeBroadPhaseFunction = ZV_NULL;
        if (c.m_id == 0x3965F694)
            zvpWorld::s_simulationSlots.m_createDiscrete = ZV_NULL;
        if (c.m_id == 0x09D83A22)
            zvpWorld::s_simulationSlots.m_createContinuous = ZV_NULL;
        if (c.m_id == 0x2727D0E1)
            zvpWorld::s_simulationSlots.m_createMultithreaded = ZV_NULL;

        zvpWorldCinfo info;
        info.m_simulationType = zvInt8(c.m_simulationType);
        info.m_broadPhaseType = zvInt8(c.m_broadPhaseType);
        zvTest::MessageCapture capture;
        zvpWorld* world = build(info);
        // The factories go back right after construction, before the checks, so that the next pass
        // and later tests find them in place.
        zvpBroadPhase::s_createSweepBroadPhaseFunction = sweep;
        zvpBroadPhase::s_createTreeBroadPhaseFunction = tree;
        EXPECT_EQ(capture.countId(c.m_id), 1) << std::hex << c.m_id << "\n" << capture.text();

        // Bodies still come and go, without the missing part.
        world->markForWrite();
        zvpRigidBodyCinfo bc;
        bc.m_shape = shape;
        // Both bodies come from the same construction data and so coincide. Where a broadphase and
        // a simulation exist, adding them also runs the pair handling.
        zvpRigidBody* a = new zvpRigidBody(bc);
        zvpRigidBody* b = new zvpRigidBody(bc);
        zvpEntity* pair[] = {a, b};
        world->addEntityBatch(pair, 2);
        // Takes a out and puts it back in one line. Had the removal not reported DONE, a null
        // would be added and the check on a's world would still describe what happened to a.
        world->addEntity(world->removeEntity(a) == zvpWorld::DONE ? a : ZV_NULL);
        EXPECT_EQ(a->getWorld(), world);
        world->unmarkForWrite();
        // Destroys the world with both bodies inside. The test's own references keep them
        // readable, so it can check that teardown cleared their world pointer.
        world->removeReference();
        EXPECT_EQ(a->getWorld(), nullptr);
        a->removeReference();
        b->removeReference();
    }
    shape->removeReference();
}

// A hybrid broadphase is the tree factory called with a sweep as its child, a plain tree the same
// factory called with null. A wrapper around the factory records which child it was given.
TEST(zvpWorldAssembly, HybridHandsTheSweepToTheTreeFactory)
{
    SimulationSlots slots;
    // A lambda that becomes a plain function pointer cannot capture, so the record and the
    // original factory are statics it can reach without capturing.
    static std::vector<int> s_childTypes;
    const zvpBroadPhase::CreateTreeBroadPhaseFunc tree = zvpBroadPhase::s_createTreeBroadPhaseFunction;
    ASSERT_NE(tree, nullptr);
    static zvpBroadPhase::CreateTreeBroadPhaseFunc s_tree = tree;
    zvpBroadPhase::s_createTreeBroadPhaseFunction = [](zvpBroadPhase* child)
    {
        // Null is recorded as -1, so the plain tree leaves an entry too. The expected list is
        // therefore the sweep's type, then -1, in the order of the loop below.
        s_childTypes.push_back(child ? int(child->getType()) : -1);
        return s_tree(child);
    };
    for (int type : {zvpWorldCinfo::BROADPHASE_TYPE_HYBRID, zvpWorldCinfo::BROADPHASE_TYPE_TREE})
    {
        zvpWorldCinfo info = discreteCinfo();
        info.m_broadPhaseType = zvInt8(type);
        zvpWorld* world = build(info);
        EXPECT_NE(world->m_broadPhase, nullptr);
        world->removeReference();
    }
    zvpBroadPhase::s_createTreeBroadPhaseFunction = tree;
    EXPECT_EQ(s_childTypes, (std::vector<int>{int(zvpBroadPhase::BROADPHASE_SWEEP_16BIT), -1}));
}

namespace
{
    // One log shared by the extension and the listener, so that the order between their callbacks
    // can be checked as well as the calls themselves.
    std::vector<std::string> s_teardown;

    struct Extension : zvpWorldExtension
    {
        explicit Extension(int id) : zvpWorldExtension(id) {}
        void performAttachments(zvpWorld*) override {}
        void performDetachments(zvpWorld* world) override
        {
            // The world must still have its main parts while extensions detach. If one were
            // already gone, the entry would get the suffix broken and the comparison of the log
            // would fail.
            const bool intact = world->m_broadPhase && world->m_collisionDispatcher && world->m_simulation;
            s_teardown.push_back("detach " + std::to_string(m_id) + (intact ? "" : " broken"));
        }
    };

    struct DeletionListener : zvpWorldDeletionListener
    {
        void worldDeletedCallback(zvpWorld* world) override
        {
            const bool intact = world->m_broadPhase && world->m_collisionDispatcher && world->m_simulation;
            s_teardown.push_back(std::string("deleted") + (intact ? "" : " broken"));
        }
        void worldRemoveAllCallback(zvpWorld* world) override
        {
            // The size tells when the callback comes. A 1 means that only the world's own fixed
            // body is left, so the user's bodies have already gone out.
            s_teardown.push_back("removeAll " + std::to_string(world->m_fixedIsland->m_entities.getSize()));
        }
    };
} // namespace

// Checks that removeAll empties the world but leaves it usable, and that destruction runs
// removeAll again, detaches the extensions and then tells the deletion listener.
TEST(zvpWorldAssembly, RemoveAllAndTeardownOrder)
{
    SimulationSlots slots;
    s_teardown.clear();
    // Declared outside the block below, because the world calls it from its destructor at the end
    // of that block.
    DeletionListener listener;
    // The ids descend, so the expected detach 7 before detach 3 shows the order of adding and not
    // an order by id.
    Extension* first = new Extension(7);
    Extension* second = new Extension(3);
    {
        Scene scene;
        zvpWorld* world = scene.m_world;
        world->addWorldDeletionListener(&listener);
        world->addWorldExtension(first);
        world->addWorldExtension(second);
        // The boxes at 0 and 0.5 overlap and make the one agent expected below. The fixed box and
        // the shapeless body are far away and add none.
        zvpRigidBody* bodies[] = {scene.body(zvVector4f(0, 0, 0)), scene.body(zvVector4f(0.5f, 0, 0)),
                                  scene.body(zvVector4f(9, 0, 0), zvpMotion::MOTION_FIXED),
                                  scene.body(zvVector4f(20, 0, 0), zvpMotion::MOTION_DYNAMIC, false)};
        world->addEntityBatch(reinterpret_cast<zvpEntity* const*>(bodies), 4);
        // An inactive body gives removeAll an inactive island to empty as well.
        world->addEntity(scene.body(zvVector4f(-9, 0, 0)), ZV_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
        EXPECT_EQ(scene.agentPairs().size(), 1u);

        world->removeAll();
        EXPECT_EQ(s_teardown, (std::vector<std::string>{"removeAll 1"}));
        for (const zvpRigidBody* b : scene.m_bodies)
            EXPECT_EQ(b->getWorld(), nullptr);
        EXPECT_TRUE(world->m_activeSimulationIslands.isEmpty());
        EXPECT_TRUE(world->m_inactiveSimulationIslands.isEmpty());
        EXPECT_EQ(world->m_fixedIsland->m_entities.getSize(), 1);
        // Zero includes the border's phantoms: removeAll takes them out of the broadphase along
        // with the bodies.
        EXPECT_EQ(world->m_broadPhase->getNumObjects(), 0);
        // The test gives up its references while the world still has to detach both extensions, so
        // the world's own references must carry them until then.
        first->removeReference();
        second->removeReference();
    }
    EXPECT_EQ(s_teardown, (std::vector<std::string>{"removeAll 1", "removeAll 1", "detach 7", "detach 3", "deleted"}));
}

TEST(zvpWorldAssembly, WithoutIslandsRemoveAllDropsTheIslandAndTheNextAddBringsItBack)
{
    SimulationSlots slots;
    zvpWorldCinfo info = discreteCinfo();
    // Deactivation is switched off as well, because asking for it without islands is reported
    // during construction.
    info.m_enableSimulationIslands = false;
    info.m_enableDeactivation = false;
    Scene scene(info);
    zvpWorld* world = scene.m_world;
    // Without islands the world makes its single active island at construction. removeAll drops
    // it, and both ways of adding, alone and as a batch, must make it again before they can place
    // a movable body.
    ASSERT_EQ(world->m_activeSimulationIslands.getSize(), 1);
    zvpRigidBody* a = scene.body(zvVector4f(0, 0, 0));
    zvpEntity* batch[] = {a, scene.body(zvVector4f(3, 0, 0))};
    world->addEntityBatch(batch, 2);
    EXPECT_EQ(world->m_activeSimulationIslands[0]->m_entities.getSize(), 2);
    world->removeAll();
    EXPECT_TRUE(world->m_activeSimulationIslands.isEmpty());

    world->addEntity(a);
    ASSERT_EQ(world->m_activeSimulationIslands.getSize(), 1);
    EXPECT_EQ(a->getSimulationIsland(), world->m_activeSimulationIslands[0]);
    EXPECT_EQ(a->getSimulationIsland()->m_storageIndex, 0);
    world->removeAll();
    world->addEntityBatch(batch, 2);
    EXPECT_EQ(world->m_activeSimulationIslands.getSize(), 1);
}

namespace
{
    /// Refuses the request m_offset after the m_nth (from 0) request of m_size, passing the rest on.
    class RefuseNearSize : public zvTest::ForwardingAllocator
    {
    public:
        // m_left is -1 until the awaited request is seen and then counts the requests still to let
        // through.
        RefuseNearSize(zvMemoryAllocator& next, int size, int nth, int offset)
            : ForwardingAllocator(next), m_size(size), m_nth(nth), m_left(-1), m_offset(offset)
        {
        }
        // With offset 0 the matching request sets m_left to 0 and is refused at once. With offset
        // 1 it sets m_left to 1 and passes, leaving 0, so the next request is refused whatever its
        // size. Both end with m_left at -1, and since m_seen has moved past m_nth the allocator
        // does not arm again.
        void* allocateBlock(int size) override
        {
            // The order of the tests matters: m_seen advances only for requests of the exact size
            // that arrive while the allocator is not armed.
            if (m_left < 0 && size == m_size && m_seen++ == m_nth)
                m_left = m_offset;
            if (m_left >= 0 && m_left-- == 0)
            {
                m_refused++;
                return ZV_NULL;
            }
            return m_next.allocateBlock(size);
        }
        const int m_size, m_nth;
        int m_left, m_offset;
        int m_seen = 0;
        // Tests compare this with 1 to prove that the intended request was made and refused;
        // otherwise a test could pass without having tried the failure.
        int m_refused = 0;
    };
} // namespace

// A world without islands whose one island, or that island's place in the list, is refused: the world is
// built (with a warning) as removeAll leaves it, and an add or a change to dynamic that needs the island
// leaves its entity out of the world, or its type as it was, instead of writing through a null island.
TEST(zvpWorldAssembly, WithoutIslandsARefusedIslandLeavesTheEntityOut)
{
    SimulationSlots slots;
    zvpWorldCinfo info = discreteCinfo();
    info.m_enableSimulationIslands = false;
    info.m_enableDeactivation = false;
    enum What
    {
        BUILD,
        ADD,
        BATCH,
        MAKE_DYNAMIC
    };
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const What what : {BUILD, ADD, BATCH, MAKE_DYNAMIC})
        for (const int offset : {0, 1}) // the island, then its list's growth
        {
            SCOPED_TRACE(testing::Message() << "case " << what << ", offset " << offset);
            // The world's fixed island is the first island it builds.
            RefuseNearSize refusing(heap, int(sizeof(zvpSimulationIsland)), what == BUILD ? 1 : 0, offset);
            zvTest::MessageCapture capture;
            // A pointer, because the BUILD case constructs the scene inside a short heap scope
            // while the scene must live on after it.
            std::unique_ptr<Scene> scene;
            if (what == BUILD)
            {
                zvTest::ScopedHeap scope(refusing);
                scene = std::make_unique<Scene>(info);
            }
            else
                scene = std::make_unique<Scene>(info);
            zvpWorld* world = scene->m_world;
            zvpRigidBody* a = scene->body(zvVector4f(0, 0, 0));
            zvpRigidBody* b = scene->body(zvVector4f(3, 0, 0));
            if (what == MAKE_DYNAMIC)
            {
                // The body starts out dynamic and is then fixed, so it has a motion to return to.
                // A body created fixed would be refused the change for another reason.
                world->addEntity(a);
                a->setMotionType(zvpMotion::MOTION_FIXED);
            }
            if (what != BUILD)
            {
                // Drops the island made at construction, so the next movable body needs a new one
                // and makes the request that is to be refused. The fixed body added back below
                // goes to the fixed island and needs none.
                world->removeAll();
                if (what == MAKE_DYNAMIC)
                    world->addEntity(a);
                // With its capacity cut to nothing the list must ask the heap for room when the
                // island is put in. That is the request after the island's own, the one offset 1
                // refuses.
                world->m_activeSimulationIslands.optimizeCapacity(0, true);
                zvTest::ScopedHeap scope(refusing);
                if (what == ADD)
                    EXPECT_EQ(ZV_NULL, world->addEntity(a));
                else if (what == BATCH)
                {
                    zvpEntity* batch[] = {a, b};
                    world->addEntityBatch(batch, 2);
                }
                else
                    a->setMotionType(zvpMotion::MOTION_DYNAMIC);
            }
            EXPECT_EQ(1, refusing.m_refused);
            EXPECT_TRUE(world->m_activeSimulationIslands.isEmpty());
            if (what == BUILD)
            {
                EXPECT_TRUE(capture.hasId(0x5A17E00D)) << capture.text();
            }
            if (what == MAKE_DYNAMIC)
            {
                EXPECT_TRUE(capture.hasId(0x5A17E002)) << capture.text();
                EXPECT_EQ(zvpMotion::MOTION_FIXED, a->getMotionType());
                EXPECT_EQ(world->m_fixedIsland, a->getSimulationIsland());
                // The refusing heap is no longer in place here, so the very change that failed
                // must now succeed and bring the island back.
                a->setMotionType(zvpMotion::MOTION_DYNAMIC);
            }
            else
            {
                EXPECT_EQ(ZV_NULL, a->getWorld());
                EXPECT_EQ(ZV_NULL, b->getWorld());
                world->addEntity(a);
            }
            // Given the room, the island comes back.
            ASSERT_EQ(1, world->m_activeSimulationIslands.getSize());
            EXPECT_EQ(world->m_activeSimulationIslands[0], a->getSimulationIsland());
            EXPECT_EQ(0, a->getSimulationIsland()->m_storageIndex);
        }
}

// A batch's new island, or its place in the full list of islands, refused: the batch's movable bodies stay
// out of the world rather than in an island no list holds.
TEST(zvpWorldAssembly, ABatchRefusedItsIslandLeavesItsMovableBodiesOut)
{
    SimulationSlots slots;
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const int offset : {0, 1})
    {
        SCOPED_TRACE(offset);
        Scene scene;
        zvpWorld* world = scene.m_world;
        // The third body is fixed and goes to the existing fixed island, so it enters the world
        // although the island for the other two is refused.
        zvpEntity* batch[] = {scene.body(zvVector4f(0, 0, 0)), scene.body(zvVector4f(3, 0, 0)),
                              scene.body(zvVector4f(6, 0, 0), zvpMotion::MOTION_FIXED)};
        world->m_activeSimulationIslands.optimizeCapacity(0, true);
        RefuseNearSize refusing(heap, int(sizeof(zvpSimulationIsland)), 0, offset);
        {
            zvTest::ScopedHeap scope(refusing);
            world->addEntityBatch(batch, 3);
        }
        EXPECT_EQ(1, refusing.m_refused);
        EXPECT_EQ(ZV_NULL, batch[0]->getWorld());
        EXPECT_EQ(ZV_NULL, batch[1]->getWorld());
        EXPECT_EQ(world, batch[2]->getWorld());
        EXPECT_TRUE(world->m_activeSimulationIslands.isEmpty());
        // The fixed body is taken out first, so that the whole batch can be added again without an
        // element that is already in the world.
        world->removeEntity(batch[2]);
        world->addEntityBatch(batch, 3);
        // One island serves both movable bodies although they do not touch, because a batch puts
        // its movable bodies in a common island.
        ASSERT_EQ(1, world->m_activeSimulationIslands.getSize());
        EXPECT_EQ(world->m_activeSimulationIslands[0], batch[1]->getSimulationIsland());
    }
}

namespace
{
    /// Every entity of the list the world holds: in its island's list at its own slot, that island in the
    /// world's list of its kind at its own slot.
    void expectListed(zvpWorld* world, zvpEntity* const* entities, int numEntities)
    {
        // The ASSERT macros leave only this function, not the test. The caller therefore looks at
        // HasFailure before it goes on with the world.
        for (int i = 0; i < numEntities; ++i)
        {
            const zvpEntity* entity = entities[i];
            if (entity->getWorld() == ZV_NULL)
                continue;
            const zvpSimulationIsland* island = entity->getSimulationIsland();
            ASSERT_NE(ZV_NULL, island);
            // The slot is checked against the list's size first, so that a stale number fails the
            // test instead of reading past the end.
            ASSERT_LT(int(entity->m_storageIndex), island->m_entities.getSize()) << "entity " << i;
            EXPECT_EQ(entity, island->m_entities[entity->m_storageIndex]) << "entity " << i;
            if (island != world->m_fixedIsland)
            {
                // The island's own flag chooses the list, so an island whose flag disagrees with
                // the list that holds it fails as well.
                const auto& list = island->m_isInActiveIslandsArray ? world->m_activeSimulationIslands
                                                                    : world->m_inactiveSimulationIslands;
                ASSERT_LT(int(island->m_storageIndex), list.getSize()) << "entity " << i;
                EXPECT_EQ(island, list[island->m_storageIndex]) << "entity " << i;
            }
        }
    }
} // namespace

// An entity added alone, and a batch of movable bodies and a fixed one, with and without islands, under each
// heap request refused in turn (bodies without shapes, so that only the islands take room): every body is in
// the world and listed by its island, or out of it, and the world validates and lets them go.
TEST(zvpWorldAssembly, AnAddUnderEachRefusedRequestListsItsEntitiesOrLeavesThemOut)
{
    SimulationSlots slots;
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const bool batched : {false, true})
        for (const bool islands : {true, false})
            for (int refuse = 0;; ++refuse)
            {
                SCOPED_TRACE(testing::Message() << (batched ? "batch" : "alone") << ", "
                                                << (islands ? "islands" : "no islands") << ", request " << refuse);
                zvpWorldCinfo info = discreteCinfo();
                info.m_enableSimulationIslands = islands;
                Scene scene(info);
                zvpWorld* world = scene.m_world;
                zvpEntity* entities[] = {scene.body(zvVector4f(0, 0, 0), zvpMotion::MOTION_DYNAMIC, false),
                                         scene.body(zvVector4f(3, 0, 0), zvpMotion::MOTION_DYNAMIC, false),
                                         scene.body(zvVector4f(6, 0, 0), zvpMotion::MOTION_FIXED, false)};
                // Added alone, only the first body counts. The other two are made but never enter
                // the world, so they are left out of the checks.
                const int numEntities = batched ? 3 : 1;
                zvTest::RefuseOneAllocator refusing(heap);
                runRefusing(refusing, refuse,
                            [&]
                            {
                                if (batched)
                                    world->addEntityBatch(entities, 3);
                                else
                                    world->addEntity(entities[0]);
                            });
                expectListed(world, entities, numEntities);
                {
                    zvTest::MessageCapture capture;
                    // validateWorld reports through messages, so an empty capture is what counts
                    // as a valid world.
                    zvpWorldOperationUtil::validateWorld(world);
                    EXPECT_TRUE(capture.lines().empty()) << capture.text();
                }
                // A failure ends the loop here, because removing bodies from a world whose lists
                // disagree could do further damage, and the loop has no other bound.
                if (::testing::Test::HasFailure())
                    break;
                for (int i = 0; i < numEntities; ++i)
                    if (entities[i]->getWorld() != ZV_NULL)
                        world->removeEntity(entities[i]);
                // The count tells whether the refusal was reached. If an add makes three requests,
                // passes 0 to 2 refuse one each, and pass 3 finds a count of 3, no greater than 3,
                // and stops. The last pass thus runs without a refusal.
                if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                    break;
            }
}

TEST(zvpWorldAssembly, LockedWorldAssertsOnDestruction)
{
    SimulationSlots slots;
    zvpWorld* world = build(discreteCinfo());
    zvTest::MessageCapture capture;
    world->lock();
    world->removeReference();
    // The world has lost its last reference by now, so what lock() took cannot be given back
    // through it. It is cleared here for the tests that follow.
    zvReferencedObject::unlockAll();
    EXPECT_EQ(capture.countId(0xF0DF2321), 1);
}

// Follows uids and islands through a series of batches: mixed, fixed only, asleep, with elements
// that cannot be taken, and too large.
TEST(zvpWorldAssembly, BatchFillsIslandsInArrayOrder)
{
    SimulationSlots slots;
    Scene scene;
    zvpWorld* world = scene.m_world;
    const zvVector4f far(100, 0, 0);

    // Two dynamic and one fixed with activation.
    zvpEntity* mixed[] = {scene.body(zvVector4f(0, 0, 0)), scene.body(zvVector4f(10, 0, 0), zvpMotion::MOTION_FIXED),
                          scene.body(zvVector4f(20, 0, 0))};
    // Uids follow the array, fixed bodies included, and start at 1 because the world's own body
    // has 0.
    world->addEntityBatch(mixed, 3);
    EXPECT_EQ(mixed[0]->getUid(), 1u);
    EXPECT_EQ(mixed[1]->getUid(), 2u);
    EXPECT_EQ(mixed[2]->getUid(), 3u);
    EXPECT_EQ(mixed[1]->getSimulationIsland(), world->m_fixedIsland);
    ASSERT_EQ(world->m_activeSimulationIslands.getSize(), 1);
    const zvpSimulationIsland* island = world->m_activeSimulationIslands[0];
    EXPECT_EQ(mixed[0]->getSimulationIsland(), island);
    EXPECT_EQ(mixed[2]->getSimulationIsland(), island);
    // The two bodies are 20 apart, yet the batch puts them in one island. The flag and its counter
    // leave it to the later split check to separate them.
    EXPECT_TRUE(island->m_needsSplitCheck);
    EXPECT_EQ(island->m_splitCheckCounter, 1);
    EXPECT_EQ(island->m_storageIndex, 0);

    // Fixed only: no island.
    zvpEntity* fixedOnly[] = {scene.body(zvVector4f(30, 0, 0), zvpMotion::MOTION_FIXED)};
    world->addEntityBatch(fixedOnly, 1);
    EXPECT_EQ(world->m_activeSimulationIslands.getSize() + world->m_inactiveSimulationIslands.getSize(), 1);

    // Without activation: inactive; a shapeless body gets a uid but no broadphase entry.
    const int objects = world->m_broadPhase->getNumObjects();
    // The fixed-only body took uid 4, so these two get 5 and 6. The second has no shape, so the
    // broadphase grows by one object, not two.
    zvpEntity* asleep[] = {scene.body(zvVector4f(40, 0, 0)), scene.body(far, zvpMotion::MOTION_DYNAMIC, false)};
    world->addEntityBatch(asleep, 2, ZV_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
    ASSERT_EQ(world->m_inactiveSimulationIslands.getSize(), 1);
    EXPECT_EQ(asleep[0]->getSimulationIsland(), world->m_inactiveSimulationIslands[0]);
    EXPECT_FALSE(asleep[0]->isActive());
    EXPECT_EQ(asleep[1]->getUid(), 6u);
    EXPECT_EQ(world->m_broadPhase->getNumObjects(), objects + 1);

    // Elements it cannot take are skipped; the rest goes in.
    zvpRigidBody* fresh = scene.body(zvVector4f(50, 0, 0));
    // Null and a body already in the world are reported under different ids. The new body still
    // gets uid 7, so skipped elements use up no uid.
    zvpEntity* bad[] = {ZV_NULL, mixed[0], fresh};
    zvTest::MessageCapture capture;
    world->addEntityBatch(bad, 3);
    EXPECT_EQ(capture.countId(0xAD5FBD63), 1);
    EXPECT_EQ(capture.countId(0xAD5FBD64), 1);
    EXPECT_EQ(fresh->getWorld(), world);
    EXPECT_EQ(fresh->getUid(), 7u);
    EXPECT_EQ(mixed[0]->getUid(), 1u);

    zvpEntity* leaving[] = {mixed[0], ZV_NULL, fresh};
    world->removeEntityBatch(leaving, 3);
    EXPECT_EQ(capture.countId(0xADB7D62A), 1);
    EXPECT_EQ(mixed[0]->getWorld(), nullptr);
    EXPECT_EQ(fresh->getWorld(), nullptr);
    // Only the scene's own reference is left, so the world has given back the one it took on
    // adding.
    EXPECT_EQ(fresh->getReferenceCount(), 1);
    // mixed[0] has already left, so removing it again is reported under another id than the null
    // element was.
    world->removeEntityBatch(leaving, 1);
    EXPECT_EQ(capture.countId(0xADB7D62B), 1);

    // Counts a deferred record cannot hold refuse the whole batch.
    std::vector<zvpEntity*> many(0xFFFF, mixed[0]);
    world->addEntityBatch(many.data(), int(many.size()));
    EXPECT_EQ(capture.countId(0xF0FF0040), 1);
    EXPECT_EQ(mixed[0]->getWorld(), nullptr);
}

TEST(zvpWorldAssembly, BatchesQueuedWhileLockedRunAfterTheLock)
{
    SimulationSlots slots;
    Scene scene;
    zvpWorld* world = scene.m_world;
    std::vector<zvpEntity*> batch = {scene.body(zvVector4f(0, 0, 0)), scene.body(zvVector4f(0.5f, 0, 0))};
    world->lockCriticalOperations();
    world->addEntityBatch(batch.data(), 2);
    // The caller's array is emptied before the queue runs, so the deferred add works only if the
    // queue kept a copy of the pointers.
    batch.clear();
    EXPECT_EQ(scene.m_bodies[0]->getWorld(), nullptr);
    world->unlockAndAttemptToExecutePendingOperations();
    EXPECT_EQ(scene.m_bodies[1]->getWorld(), world);
    EXPECT_EQ(scene.agentPairs().size(), 1u);

    zvpEntity* both[] = {scene.m_bodies[0], scene.m_bodies[1]};
    world->lockCriticalOperations();
    // The removal is deferred in the same way: the body still has its world until the lock is
    // given back.
    world->removeEntityBatch(both, 2);
    EXPECT_EQ(scene.m_bodies[0]->getWorld(), world);
    world->unlockAndAttemptToExecutePendingOperations();
    EXPECT_EQ(scene.m_bodies[0]->getWorld(), nullptr);
    // Neither the world nor the queue may keep a reference once the operations have run.
    EXPECT_EQ(scene.m_bodies[0]->getReferenceCount(), 1);
}

TEST(zvpWorldAssembly, OverflowingPairBuffersWarnOncePerCallSite)
{
    // Nine ids for the nine kinds of call below: entities added, moved and removed, phantoms added
    // and removed, singly and in batches.
    const zvUint32 ids[] = {0x4DBA340C, 0x72EE3C4D, 0x02B1BAA5, 0x5CBF6F5A, 0x7F0E28CF,
                            0x25CDB682, 0x6B92DD43, 0x61EC48E6, 0x2C7B712F};
    SimulationSlots slots;
    enableIds({ids[0], ids[1], ids[2], ids[3], ids[4], ids[5], ids[6], ids[7], ids[8]});
    zvpWorldCinfo info = discreteCinfo();
    info.m_broadPhaseQuerySize = 1;
    // The border's faces touch one another and would use up the phantom insertion's warning.
    info.m_broadPhaseBorderBehaviour = zvpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
    Scene scene(info);
    zvpWorld* world = scene.m_world;
    zvTest::MessageCapture capture;
    // The second run repeats each overflow, so a count of 1 shows that a warning is given the
    // first time and not again.
    for (int run = 0; run < 2; run++)
    {
        // Four touching boxes further down x, two touching the single body.
        std::vector<zvpEntity*> batch;
        for (zvReal x : {-3.0f, -3.1f, -3.2f, -3.3f, 0.3f, 0.4f})
            batch.push_back(scene.body(zvVector4f(x, 0, 0)));
        world->addEntityBatch(batch.data(), int(batch.size()));
        // At 0.05 this box overlaps the ones at 0.3 and 0.4. That makes two pairs, one more than
        // the room given.
        zvpRigidBody* single = scene.body(zvVector4f(0.05f, 0, 0));
        world->addEntity(single);
        // A step that started far down x sweeps the box over the four.
        single->getCollidableRw()->m_boundingVolumeData.invalidate();
        // Only the centre at the start of the step moves, to -5. The swept box then reaches from
        // there to the body's place at 0.05 and takes in the four boxes around -3, which are new
        // pairs for the update.
        single->getMotion()->m_motionState.getSweptTransform().m_centerOfMass0.set(-5, 0, 0, 0);
        zvpWorldOperationUtil::updateEntityBroadPhase(world, single);
        world->removeEntity(single);

        // Phantoms over the four, as a batch and one alone.
        const zvAabb around(zvVector4f(-4, -1, -1), zvVector4f(-2, 1, 1));
        zvpPhantom* phantoms[] = {new zvpAabbPhantom(around), new zvpAabbPhantom(around)};
        zvpAabbPhantom* alone = new zvpAabbPhantom(around);
        world->addPhantomBatch(phantoms, 2);
        world->addPhantom(alone);
        world->removePhantom(alone);
        world->removePhantomBatch(phantoms, 2);
        // The cast gives the list's elements one common type. These are the test's own references;
        // the world has already let the phantoms go.
        for (zvpPhantom* p : {phantoms[0], phantoms[1], static_cast<zvpPhantom*>(alone)})
            p->removeReference();
        world->removeEntityBatch(batch.data(), int(batch.size()));
    }
    for (zvUint32 id : ids)
        EXPECT_EQ(capture.countId(id), 1) << std::hex << id << "\n" << capture.text();
}

// Fills two worlds with the same boxes, one as a batch and one body at a time, and checks that
// they agree with each other and with a direct test of each pair.
TEST(zvpWorldAssembly, BatchAndSingleAddsAgreeWithBruteForce)
{
    SimulationSlots slots;
    constexpr int N = 2000;
    // The constant seed gives the same positions on each run, so a failure can be repeated.
    std::mt19937 random(48);
    std::uniform_real_distribution<zvReal> coordinate(-22.0f, 22.0f);
    std::vector<zvVector4f> positions;
    for (int i = 0; i < N; i++)
        positions.emplace_back(coordinate(random), coordinate(random), coordinate(random), 0.0f);

    Scene batched, single;
    std::vector<zvpEntity*> entities;
    for (int i = 0; i < N; i++)
    {
        entities.push_back(batched.body(positions[i]));
        // Both scenes take the positions in the same order, so body i has uid i + 1 in each and
        // pairs can be compared by uid.
        single.m_world->addEntity(single.body(positions[i]));
    }
    batched.m_world->addEntityBatch(entities.data(), N);

    const auto pairs = batched.agentPairs();
    EXPECT_EQ(pairs, single.agentPairs());
    // The batch begins with one large island and the single adds with many that merge. After the
    // split checks both must reach the same grouping.
    EXPECT_EQ(batched.partition(), single.partition());

    // Boxes of half extent 0.5 plus half the tolerance; the broadphase grid
    // decides pairs within its quantum of touching either way.
    const zvReal reach = 1.0f + batched.m_world->m_collisionInput->m_tolerance;
    const zvReal quantum = 0.05f;
    int certain = 0;
    for (int i = 0; i < N; i++)
        for (int j = i + 1; j < N; j++)
        {
            // The gap is the largest over the three axes, since boxes are apart as soon as one
            // axis separates them. Centres 0.4, 0.2 and 1.5 apart have a gap of 0.5 less the
            // tolerance, set by the last axis alone.
            zvReal gap = -1e30f;
            for (int a = 0; a < 3; a++)
            {
                const zvReal d = std::abs(positions[i].getComponent(a) - positions[j].getComponent(a));
                gap = std::max(gap, d - reach);
            }
            // Since i < j, the pair already has the smaller uid first, as agentPairs stores it.
            const bool agent = pairs.count({zvUint32(i + 1), zvUint32(j + 1)}) != 0;
            if (gap < -quantum)
            {
                EXPECT_TRUE(agent) << i << " " << j;
                certain++;
            }
            else if (gap > quantum)
            {
                EXPECT_FALSE(agent) << i << " " << j;
            }
        }
    // Guards against an empty check. 2000 unit boxes in a cube of side 44 give somewhat under 200
    // overlapping pairs even without the tolerance.
    EXPECT_GT(certain, 100);

    // Half of them leave: as a batch, or one by one.
    std::vector<zvpEntity*> half;
    // Each second body leaves, so many agents lose just one of their two bodies and the islands
    // left behind may have to split.
    for (int i = 0; i < N; i += 2)
    {
        half.push_back(entities[i]);
        single.m_world->removeEntity(single.m_bodies[i]);
    }
    batched.m_world->removeEntityBatch(half.data(), int(half.size()));
    EXPECT_EQ(batched.agentPairs(), single.agentPairs());
    EXPECT_EQ(batched.partition(), single.partition());
    EXPECT_EQ(batched.m_world->m_broadPhase->getNumObjects(), single.m_world->m_broadPhase->getNumObjects());
}

namespace
{
    // Counts by size: the bytes in the sectors are added up and divided by the size of one entry.
    // This relies on the sectors holding whole entries.
    int numAgents(const zvpAgentNnTrack& track)
    {
        int bytes = 0;
        for (int s = 0; s < track.m_sectors.getSize(); s++)
            bytes += track.getSectorSize(s);
        return bytes / track.getEntrySize();
    }

    int numAgents(const zvpSimulationIsland* island)
    {
        return numAgents(island->m_narrowphaseAgentTrack) + numAgents(island->m_midphaseAgentTrack);
    }
} // namespace

// An agent must not stay in the fixed island. When the keyframed body that links two boxes becomes
// fixed, each agent has to move to the island of its movable partner.
TEST(zvpWorldAssembly, KeyframedBecomingFixedHandsItsAgentsToThePartners)
{
    SimulationSlots slots;
    Scene scene;
    zvpWorld* world = scene.m_world;
    zvpRigidBody* keyframed = scene.body(zvVector4f(0, 0, 0), zvpMotion::MOTION_KEYFRAMED);
    // Each side box overlaps the middle one by 0.1, while the two are 1.8 apart and have no agent
    // together. Only the keyframed body holds the three in one island.
    zvpRigidBody* left = scene.body(zvVector4f(-0.9f, 0, 0));
    zvpRigidBody* right = scene.body(zvVector4f(0.9f, 0, 0));
    zvpEntity* all[] = {keyframed, left, right};
    world->addEntityBatch(all, 3);
    zvpWorldOperationUtil::splitSimulationIslands(world);
    ASSERT_EQ(scene.agentPairs().size(), 2u);
    ASSERT_EQ(left->getSimulationIsland(), keyframed->getSimulationIsland());

    zvTest::MessageCapture capture;
    keyframed->setMotionType(zvpMotion::MOTION_FIXED);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    EXPECT_EQ(keyframed->getMotionType(), zvpMotion::MOTION_FIXED);
    EXPECT_EQ(keyframed->getQualityType(), 0);
    EXPECT_EQ(keyframed->getSimulationIsland(), world->m_fixedIsland);
    EXPECT_EQ(numAgents(world->m_fixedIsland), 0);
    // With the link gone the two boxes are unconnected, so the split check must separate them,
    // each keeping its own agent.
    zvpWorldOperationUtil::splitSimulationIslands(world);
    EXPECT_NE(left->getSimulationIsland(), right->getSimulationIsland());
    EXPECT_EQ(numAgents(left->getSimulationIsland()), 1);
    EXPECT_EQ(numAgents(right->getSimulationIsland()), 1);
    EXPECT_EQ(scene.agentPairs().size(), 2u);
}

TEST(zvpWorldAssembly, MotionTypeChangesThatAreRefusedOrStayInTheIsland)
{
    SimulationSlots slots;
    Scene scene;
    zvpWorld* world = scene.m_world;
    zvpRigidBody* fixed = scene.body(zvVector4f(5, 0, 0), zvpMotion::MOTION_FIXED);
    zvpRigidBody* box = scene.body(zvVector4f(0, 0, 0), zvpMotion::MOTION_BOX_INERTIA);
    world->addEntity(fixed);
    world->addEntity(box);
    box->setLinearVelocity(zvVector4f(1, 2, 3));

    zvTest::MessageCapture capture;
    // This body was created fixed and has no movable motion to go back to, so the change is
    // reported and it stays as it was.
    fixed->setMotionType(zvpMotion::MOTION_DYNAMIC);
    EXPECT_EQ(capture.countId(0x7585F7AB), 1);
    EXPECT_EQ(fixed->getMotionType(), zvpMotion::MOTION_FIXED);
    EXPECT_EQ(fixed->getSimulationIsland(), world->m_fixedIsland);

    // The world's own body must stay fixed, since other parts of the world rely on it being in the
    // fixed island.
    world->m_fixedRigidBody->setMotionType(zvpMotion::MOTION_KEYFRAMED);
    EXPECT_EQ(capture.countId(0xAD4848B3), 1);
    EXPECT_EQ(world->m_fixedRigidBody->getMotionType(), zvpMotion::MOTION_FIXED);

    // Between movable types the island and the velocities stay; keyframed and back restores the saved motion.
    const zvpSimulationIsland* island = box->getSimulationIsland();
    // The last step returns from keyframed to box inertia. Keyframing put the old motion aside,
    // and coming back must use it up, which the null m_savedMotion below shows.
    for (int type : {zvpMotion::MOTION_SPHERE_INERTIA, zvpMotion::MOTION_KEYFRAMED, zvpMotion::MOTION_BOX_INERTIA})
    {
        box->setMotionType(zvpMotion::MotionType(type));
        EXPECT_EQ(box->getMotionType(), type);
        EXPECT_EQ(box->getSimulationIsland(), island);
        EXPECT_EQ(box->getLinearVelocity().getComponent<1>(), 2.0f) << type;
    }
    EXPECT_EQ(box->getMotion()->m_savedMotion, nullptr);
    EXPECT_EQ(capture.countId(0xAD4BB4DE), 0);

    // A quality set by hand that disagrees with the old type.
    box->getCollidableRw()->getBroadPhaseHandle()->m_objectQualityType = 0;
    box->setMotionType(zvpMotion::MOTION_KEYFRAMED);
    // The single change reports the mismatch twice. The new quality comes from the new type and
    // not from the value set by hand.
    EXPECT_EQ(capture.countId(0xAD4BB4DE), 2);
    EXPECT_EQ(box->getQualityType(), 1);
    EXPECT_TRUE(capture.text().find("Old quality type doesn't correspond") != std::string::npos);
}

// A constraint must be owned by the island of a movable body. The test follows the owner while one
// body becomes fixed, and then through changes made under a lock.
TEST(zvpWorldAssembly, ConstraintsFollowAMotionTypeChangeAndLockedChanges)
{
    SimulationSlots slots;
    Scene scene;
    zvpWorld* world = scene.m_world;
    zvpRigidBody* keyframed = scene.body(zvVector4f(0, 0, 0), zvpMotion::MOTION_KEYFRAMED);
    // The bodies are 5 apart and have no agent, so the island they share below can come only from
    // the constraint.
    zvpRigidBody* dynamic = scene.body(zvVector4f(5, 0, 0));
    world->addEntity(keyframed);
    world->addEntity(dynamic);
    zvTest::FakeConstraintData* data = new zvTest::FakeConstraintData();
    zvpConstraintInstance* constraint = new zvpConstraintInstance(keyframed, dynamic, data);
    // The instance keeps its own reference on the data, so the test can give up its own here.
    data->removeReference();

    zvTest::MessageCapture capture;
    zvpWorldOperationUtil::addConstraintToCriticalLockedIsland(world, constraint, true);
    EXPECT_EQ(constraint->getOwner(), dynamic->getSimulationIsland());
    EXPECT_EQ(keyframed->getSimulationIsland(), dynamic->getSimulationIsland());
    // The second add is reported and must change nothing; the count of one constraint further down
    // confirms it.
    zvpWorldOperationUtil::addConstraintToCriticalLockedIsland(world, constraint, true);
    EXPECT_EQ(capture.countId(0xAD000103), 1);

    keyframed->setMotionType(zvpMotion::MOTION_FIXED);
    EXPECT_EQ(keyframed->getSimulationIsland(), world->m_fixedIsland);
    EXPECT_EQ(constraint->getOwner(), dynamic->getSimulationIsland());
    EXPECT_EQ(dynamic->getSimulationIsland()->m_numConstraints, 1);

    world->lockCriticalOperations();
    // Removal takes effect at once even under the lock: the owner is cleared, and the island is
    // flagged because its two bodies may no longer belong together.
    zvpWorldOperationUtil::removeConstraintFromCriticalLockedIsland(world, constraint, true);
    EXPECT_EQ(constraint->getOwner(), nullptr);
    EXPECT_TRUE(dynamic->getSimulationIsland()->m_needsSplitCheck);
    zvpWorldOperationUtil::addConstraintToCriticalLockedIsland(world, constraint, true);
    EXPECT_EQ(capture.countId(0xF0EE3234), 1);
    // Clears what the locked add may have left, so that no constraint remains once the pending
    // operations have run.
    zvpWorldOperationUtil::removeConstraintImmediately(world, constraint);
    world->unlockAndAttemptToExecutePendingOperations();
    EXPECT_EQ(constraint->getOwner(), nullptr);
    constraint->removeReference();
}

namespace
{
    /// Forbids pairs whose two collidables carry the same non-zero filter info.
    struct SameInfoFilter : zvpNullCollisionFilter
    {
        // Zero is a wildcard: 0 meets everything, 5 meets 7, and 5 does not meet 5. Only this
        // overload is replaced; the other queries keep the answers of the null filter.
        bool isCollisionEnabled(const zvpCollidable& a, const zvpCollidable& b) const override
        {
            const zvUint32 info = a.getBroadPhaseHandle()->getCollisionFilterInfo();
            return info == 0 || info != b.getBroadPhaseHandle()->getCollisionFilterInfo();
        }
    };

    // Changes only the stored number. Existing agents stay as they are until a filter update looks
    // at the object again.
    void setInfo(zvpWorldObject* object, zvUint32 info)
    {
        object->getCollidableRw()->getBroadPhaseHandle()->setCollisionFilterInfo(info);
    }

    std::pair<zvUint32, zvUint32> uidPair(const zvpEntity* a, const zvpEntity* b)
    {
        return {std::min(a->getUid(), b->getUid()), std::max(a->getUid(), b->getUid())};
    }
} // namespace

TEST(zvpWorldAssembly, FilterUpdatesFollowTheFilter)
{
    SimulationSlots slots;
    Scene scene;
    zvpWorld* world = scene.m_world;
    // The boxes stand 0.9 apart, so a touches b and b touches c, while a and c do not meet. That
    // gives two agents.
    zvpRigidBody* a = scene.body(zvVector4f(0, 0, 0));
    zvpRigidBody* b = scene.body(zvVector4f(0.9f, 0, 0));
    zvpRigidBody* c = scene.body(zvVector4f(1.8f, 0, 0));
    zvpEntity* all[] = {a, b, c};
    world->addEntityBatch(all, 3);
    zvpWorldOperationUtil::splitSimulationIslands(world);
    ASSERT_EQ(scene.agentPairs().size(), 2u);

    zvTest::MessageCapture capture;
    SameInfoFilter* filter = new SameInfoFilter();
    world->setCollisionFilter(filter, false);
    EXPECT_EQ(capture.countId(0x4A5454CB), 1);
    // The world and its collision input hold the filter separately, and both must switch, or new
    // pairs would still be judged by the old filter.
    EXPECT_EQ(world->m_collisionInput->m_filter, filter);

    // Forbidding a touching pair removes its agent and asks for a split check; undoing recreates it.
    setInfo(a, 5);
    setInfo(b, 5);
    // The flag is cleared first, so that finding it set below can be traced to the update.
    a->getSimulationIsland()->m_needsSplitCheck = 0;
    world->updateCollisionFilterOnEntity(a, ZV_UPDATE_FILTER_ON_ENTITY_FULL_CHECK,
                                         ZV_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS);
    EXPECT_EQ(scene.agentPairs(), (std::set<std::pair<zvUint32, zvUint32>>{uidPair(b, c)}));
    EXPECT_TRUE(a->getSimulationIsland()->m_needsSplitCheck);
    setInfo(b, 0);
    world->updateCollisionFilterOnEntity(a, ZV_UPDATE_FILTER_ON_ENTITY_FULL_CHECK,
                                         ZV_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS);
    EXPECT_EQ(scene.agentPairs().size(), 2u);

    // The disable-only world mode removes what the filter forbids and a changed quality, and creates nothing.
    setInfo(c, 5);
    setInfo(b, 5);
    zvpCollisionDispatcher* dispatcher = world->m_collisionDispatcher;
    const int qa = a->getQualityType(), qb = b->getQualityType();
    // A reference into the live table. The cell is switched to the other quality, so the existing
    // agent of a and b no longer matches what the table asks for.
    zvUint8& quality = dispatcher->m_collisionQualityTable[qa][qb];
    const zvUint8 oldQuality = quality;
    quality = zvUint8(oldQuality == zvpCollisionDispatcher::COLLISION_QUALITY_PSI
                          ? zvpCollisionDispatcher::COLLISION_QUALITY_TOI
                          : zvpCollisionDispatcher::COLLISION_QUALITY_PSI);
    // The table is read in either order of the two bodies, so the mirrored cell must change too.
    dispatcher->m_collisionQualityTable[qb][qa] = quality;
    // With 0 on a the filter allows a and b, so their agent can go only because of the changed
    // quality. The agent of b and c goes because both carry 5.
    setInfo(a, 0);
    world->updateCollisionFilterOnWorld(ZV_UPDATE_FILTER_ON_WORLD_DISABLE_ENTITY_ENTITY_COLLISIONS_ONLY,
                                        ZV_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS);
    EXPECT_TRUE(scene.agentPairs().empty());
    EXPECT_GE(capture.countId(0xAD381441), 1);

    // A full update, deferred while locked, ends with a fresh world's agents under the new filter.
    setInfo(b, 0);
    world->lockCriticalOperations();
    world->updateCollisionFilterOnWorld(ZV_UPDATE_FILTER_ON_WORLD_FULL_CHECK,
                                        ZV_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS);
    // Still empty under the lock: the update waits in the queue, and the agents appear only after
    // the unlock.
    EXPECT_TRUE(scene.agentPairs().empty());
    world->unlockAndAttemptToExecutePendingOperations();
    EXPECT_EQ(scene.agentPairs().size(), 2u);
    for (const zvpLinkedCollidable::CollisionEntry& e : a->getCollidable()->getCollisionEntries())
    {
        // The new agents must take the quality from the table as it is now, not the one their
        // predecessors had.
        EXPECT_EQ(e.m_agentEntry->m_collisionQualityIndex, quality);
    }
    // Writes the mirrored cell first and then, through the reference, the cell itself, so the
    // table is as it was before the next checks.
    quality = dispatcher->m_collisionQualityTable[qb][qa] = oldQuality;

    // Entities of another world are refused untouched.
    Scene other;
    zvpRigidBody* stranger = other.body(zvVector4f(0, 0, 0));
    other.m_world->addEntity(stranger);
    world->updateCollisionFilterOnEntity(stranger, ZV_UPDATE_FILTER_ON_ENTITY_FULL_CHECK,
                                         ZV_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS);
    EXPECT_EQ(capture.countId(0xAD000103), 1);

    // A quality outside the table is reported and its agents go.
    a->getCollidableRw()->getBroadPhaseHandle()->m_objectQualityType = 12;
    world->updateCollisionFilterOnEntity(a, ZV_UPDATE_FILTER_ON_ENTITY_DISABLE_ENTITY_ENTITY_COLLISIONS_ONLY,
                                         ZV_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS);
    EXPECT_GE(capture.countId(0xF056AEF3), 1);
    EXPECT_TRUE(a->getCollidable()->getCollisionEntries().isEmpty());
    // The quality is put back, because later calls would otherwise report the value outside the
    // table again.
    a->getCollidableRw()->getBroadPhaseHandle()->m_objectQualityType = zvInt8(qa);

    // Null does not leave the world without a filter: one that allows everything takes its place,
    // as at construction.
    world->setCollisionFilter(ZV_NULL);
    EXPECT_EQ(world->m_collisionFilter->m_type, zvpCollisionFilter::ZV_FILTER_NULL);
    filter->removeReference();
}

TEST(zvpWorldAssembly, FilterUpdatesReachPhantomsAndPhantomBatches)
{
    SimulationSlots slots;
    Scene scene;
    zvpWorld* world = scene.m_world;
    SameInfoFilter* filter = new SameInfoFilter();
    world->setCollisionFilter(filter);
    // The world holds its own reference on the filter, so the test needs none.
    filter->removeReference();
    zvpRigidBody* a = scene.body(zvVector4f(0, 0, 0));
    world->addEntity(a);
    // The first phantom covers -1 to 1 and holds the box. The second starts at 0.5, so the two
    // phantoms overlap between 0.5 and 1.
    zvpAabbPhantom* first = new zvpAabbPhantom(zvAabb(zvVector4f(-1, -1, -1), zvVector4f(1, 1, 1)));
    zvpAabbPhantom* second = new zvpAabbPhantom(zvAabb(zvVector4f(0.5f, -1, -1), zvVector4f(3, 1, 1)));
    zvpPhantom* both[] = {first, second};
    // Under the lock the batch is only queued, which is why the phantom has no world until the
    // unlock.
    world->lockCriticalOperations();
    world->addPhantomBatch(both, 2);
    EXPECT_EQ(first->getWorld(), nullptr);
    world->unlockAndAttemptToExecutePendingOperations();
    EXPECT_EQ(second->getWorld(), world);
    ASSERT_EQ(first->getOverlappingCollidables().getSize(), 2); // the body and the other phantom
    EXPECT_TRUE(second->isOverlappingCollidableAdded(first->getCollidable()));

    // Forbidden from the entity's side, then allowed again from the phantom's side.
    setInfo(a, 7);
    setInfo(first, 7);
    // The update names the body only, yet it has to reach the phantom's list, since the overlap is
    // stored on the phantom's side.
    world->updateCollisionFilterOnEntity(a, ZV_UPDATE_FILTER_ON_ENTITY_FULL_CHECK,
                                         ZV_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS);
    EXPECT_FALSE(first->isOverlappingCollidableAdded(a->getCollidable()));
    setInfo(a, 0);
    // Now the phantoms carry the same number and the box carries 0. One update of the first
    // phantom must bring the box back and drop the second phantom, from both phantoms' lists.
    setInfo(second, 7);
    world->updateCollisionFilterOnPhantom(first, ZV_UPDATE_COLLECTION_FILTER_IGNORE_SHAPE_COLLECTIONS);
    EXPECT_TRUE(first->isOverlappingCollidableAdded(a->getCollidable()));
    EXPECT_FALSE(first->isOverlappingCollidableAdded(second->getCollidable()));
    EXPECT_FALSE(second->isOverlappingCollidableAdded(first->getCollidable()));

    // removeAll takes the phantoms out first, as one batch.
    world->removeAll();
    EXPECT_EQ(first->getWorld(), nullptr);
    EXPECT_EQ(second->getWorld(), nullptr);
    // Empty includes the phantoms of the border, which removeAll takes out as well.
    EXPECT_TRUE(world->m_phantoms.isEmpty());
    EXPECT_EQ(first->getReferenceCount(), 1);
    first->removeReference();
    second->removeReference();
}

TEST(zvpWorldAssembly, MotionTypeChangesReapplyTheFilter)
{
    SimulationSlots slots;
    Scene scene;
    zvpWorld* world = scene.m_world;
    zvpRigidBody* fixed = scene.body(zvVector4f(0, 0, 0), zvpMotion::MOTION_FIXED);
    zvpRigidBody* body = scene.body(zvVector4f(0.9f, 0, 0));
    world->addEntity(fixed);
    world->addEntity(body);
    ASSERT_EQ(scene.agentPairs().size(), 1u);
    // Two fixed bodies do not collide: the agent goes with the change and comes back with the way back.
    body->setMotionType(zvpMotion::MOTION_FIXED);
    EXPECT_TRUE(scene.agentPairs().empty());
    // The body was created dynamic, so the way back is open to it, unlike for a body created
    // fixed.
    body->setMotionType(zvpMotion::MOTION_DYNAMIC);
    EXPECT_EQ(scene.agentPairs().size(), 1u);
}

// Time is stored as floats that lose precision as they grow, so at a limit everything that carries
// a time is moved back together. The test checks both sides of the limit, with and without a time
// to simulate until.
TEST(zvpWorldAssembly, MaintenanceResetsTheTimeAtItsLimit)
{
    SimulationSlots slots;
    Scene scene;
    zvpWorld* world = scene.m_world;
    zvpRigidBody* awake = scene.body(zvVector4f(0, 0, 0));
    zvpRigidBody* asleep = scene.body(zvVector4f(10, 0, 0));
    world->addEntity(awake);
    world->addEntity(asleep, ZV_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
    SimulationDouble* simulation = asDouble(world->m_simulation);
    zvpWorldMaintenanceMgr* manager = world->m_maintenanceMgr;

    // -1 means that no end time is set and must stay -1. A real end time moves with the rest: 70
    // becomes 40.
    for (zvReal untilTime : {-1.0f, 70.0f})
        for (zvReal start : {62.99f, 63.0f})
        {
            // The limit itself counts: at 62.99 nothing moves, and at 63 the time goes back to 33.
            const bool resets = start >= 63.0f;
            const zvReal end = start + 1.0f / 60.0f;
            world->m_dynamicsStepInfo.m_stepInfo = zvStepInfo(start, end);
            simulation->m_clock = {start, start, untilTime};
            simulation->m_warps.clear();
            // The fourth component of this centre holds the base time of the motion, which
            // getBaseTime reads back further down.
            for (zvpRigidBody* body : {awake, asleep})
                body->getMotion()->m_motionState.getSweptTransform().m_centerOfMass0.setComponent(3, start);
            zvStepInfo step(start, end);
            manager->performMaintenance(world, step);

            // At 63 the shift is 33 - 63 = -30.
            const zvReal shift = resets ? 33.0f - start : 0.0f;
            EXPECT_EQ(step.m_startTime, resets ? 33.0f : start) << start;
            // The length is taken from the rounded end and start, not from 1/60. At 63 the sum is
            // rounded, so the two can differ in the last bits and the exact comparison would fail.
            EXPECT_EQ(step.m_endTime, resets ? 33.0f + (end - start) : end);
            if (resets)
            {
                EXPECT_EQ(world->m_collisionInput->m_stepInfo.m_startTime, 33.0f);
            }
            EXPECT_EQ(simulation->m_clock.m_currentPsiTime, step.m_startTime);
            EXPECT_EQ(simulation->m_clock.m_currentTime, start + shift);
            EXPECT_EQ(simulation->m_clock.m_simulateUntilTime, untilTime < 0.0f ? -1.0f : untilTime + shift);
            // One warp with this shift, or none at all; a second call to the slot would move the
            // simulation's times twice.
            EXPECT_EQ(simulation->m_warps, resets ? std::vector<zvReal>{shift} : std::vector<zvReal>{});
            EXPECT_EQ(awake->getMotion()->m_motionState.getSweptTransform().getBaseTime().getReal(), start + shift);
            // Bodies in inactive islands are not visited, so this one keeps its old base time.
            EXPECT_EQ(asleep->getMotion()->m_motionState.getSweptTransform().getBaseTime().getReal(), start);
        }
}

namespace
{
    /// Records the bodies it is given instead of acting on them.
    struct RecordingBorder : zvpBroadPhaseBorder
    {
        using zvpBroadPhaseBorder::zvpBroadPhaseBorder;
        // The body stays in the world because nothing is done to it, so one body can be reported
        // several times and the order can be read afterwards.
        void maxPositionExceededCallback(zvpEntity* entity) override { m_uids.push_back(entity->getUid()); }
        std::vector<zvUint32> m_uids;
    };
} // namespace

// Checks where the six faces lie, what each behaviour does with a body that reaches one, and how
// postponed bodies are handled after a step.
TEST(zvpWorldAssembly, BorderFacesAndBehaviours)
{
    SimulationSlots slots;
    const zvUint32 ids[] = {0xF013323D, 0x267BC474, 0x65567363};
    struct Case
    {
        int m_behaviour;
        int m_expectedMotion; // -1: removed, 0: unchanged
        std::vector<zvUint32> m_ids;
    };
    // The first behaviour reports and then fixes the body like the second one, so it gives both
    // ids. The value 4 still builds a border, but the body there is neither reported nor changed.
    const Case cases[] = {
        {zvpWorldCinfo::BROADPHASE_BORDER_ASSERT, zvpMotion::MOTION_FIXED, {0xF013323D, 0x267BC474}},
        {zvpWorldCinfo::BROADPHASE_BORDER_FIX_ENTITY, zvpMotion::MOTION_FIXED, {0x267BC474}},
        {zvpWorldCinfo::BROADPHASE_BORDER_REMOVE_ENTITY, -1, {0x65567363}},
        {4, 0, {}},
    };
    for (const Case& c : cases)
    {
        zvpWorldCinfo info = discreteCinfo();
        info.m_broadPhaseBorderBehaviour = zvInt8(c.m_behaviour);
        Scene scene(info);
        zvpWorld* world = scene.m_world;
        zvpBroadPhaseBorder* border = world->m_broadPhaseBorder;
        ASSERT_NE(border, nullptr);
        if (c.m_behaviour == zvpWorldCinfo::BROADPHASE_BORDER_ASSERT)
        {
            // +x, -x, +y, -y, +z, -z, flat on their own axis.
            const zvAabb& box = info.m_broadPhaseWorldAabb;
            for (int face = 0; face < zvpBroadPhaseBorder::NUM_FACES; face++)
            {
                const zvAabb& f = border->m_phantoms[face]->getAabb();
                // Faces come in pairs for each axis, the upper side first. Face 3 has axis 1 and
                // is odd, so it lies at the lower y side.
                const int axis = face / 2;
                const zvReal side = (face & 1) ? box.m_min.getComponent(axis) : box.m_max.getComponent(axis);
                EXPECT_EQ(f.m_min.getComponent(axis), side) << face;
                EXPECT_EQ(f.m_max.getComponent(axis), side) << face;
                EXPECT_EQ(f.m_min.getComponent((axis + 1) % 3), box.m_min.getComponent((axis + 1) % 3));
                EXPECT_EQ(border->m_phantoms[face]->getCollidable()->getBroadPhaseHandle()->getType(),
                          BROAD_PHASE_BORDER);
            }
        }
        zvTest::MessageCapture capture;
        // A phantom at the edge is ignored; a body there is handled once.
        zvpAabbPhantom* phantom = new zvpAabbPhantom(zvAabb(zvVector4f(498, 0, 0), zvVector4f(501, 1, 1)));
        world->addPhantom(phantom);
        // The box reaches from 499.3 to 500.3 and so crosses the upper x side at 500.
        zvpRigidBody* body = scene.body(zvVector4f(499.8f, 0, 0));
        const int before = body->getMotionType();
        world->addEntity(body);
        for (zvUint32 id : ids)
        {
            // Ids not listed for the case are expected zero times, so a behaviour that also
            // reports as another one would fail.
            EXPECT_EQ(capture.countId(id), int(std::count(c.m_ids.begin(), c.m_ids.end(), id)))
                << c.m_behaviour << " " << std::hex << id << "\n"
                << capture.text();
        }
        if (c.m_expectedMotion < 0)
        {
            EXPECT_EQ(body->getWorld(), nullptr);
            // A body of another world is left alone.
            Scene other;
            zvpRigidBody* stranger = other.body(zvVector4f(0, 0, 0));
            other.m_world->addEntity(stranger);
            // Called directly, because this body never touches the border's own phantoms. The
            // border must act on bodies of its own world only.
            border->maxPositionExceededCallback(stranger);
            EXPECT_EQ(stranger->getWorld(), other.m_world);
        }
        else
        {
            // An expected motion of 0 stands for unchanged, so the type read before the add is
            // used for the comparison.
            EXPECT_EQ(body->getMotionType(), c.m_expectedMotion ? c.m_expectedMotion : before) << c.m_behaviour;
        }
        world->removePhantom(phantom);
        phantom->removeReference();
    }

    zvpWorldCinfo none = discreteCinfo();
    none.m_broadPhaseBorderBehaviour = zvpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
    Scene scene(none);
    EXPECT_EQ(scene.m_world->m_broadPhaseBorder, nullptr);
    EXPECT_TRUE(scene.m_world->m_phantoms.isEmpty());

    // Postponed bodies are handled after the step in ascending uid, even when reported twice.
    std::vector<zvpRigidBody*> bodies;
    // Spaced 3 apart so that they do not touch, and added in order, so the uids run from 1 to 7.
    for (int i = 0; i < 7; i++)
    {
        bodies.push_back(scene.body(zvVector4f(zvReal(3 * i), 0, 0)));
        scene.m_world->addEntity(bodies.back());
    }
    RecordingBorder* border = new RecordingBorder(scene.m_world, zvpWorldCinfo::BROADPHASE_BORDER_REMOVE_ENTITY, true);
    // Reported out of order and with 3 given twice. The result must be sorted and keep the
    // repetition: 3, 3, 5, 7.
    for (zvUint32 uid : {7u, 3u, 5u, 3u})
    {
        zvpCollidableAddedEvent event = {border->m_phantoms[0], bodies[uid - 1]->getCollidable(), ZV_COLLIDABLE_ACCEPT};
        border->collidableAddedCallback(event);
    }
    EXPECT_TRUE(border->m_uids.empty());
    // Ends the step by hand, as the double never steps. Postponed bodies are handed on only here,
    // since the world must not lose bodies in the middle of a step.
    zvpWorldCallbackUtil::fireWorldPostSimulation(scene.m_world);
    EXPECT_EQ(border->m_uids, (std::vector<zvUint32>{3, 3, 5, 7}));
    // Two references are left, the scene's and the world's. Those taken while the body waited,
    // once per report, have been given back.
    EXPECT_EQ(bodies[2]->getReferenceCount(), 2);
    // Takes the faces out of the world before the last reference goes.
    border->deactivate();
    EXPECT_TRUE(scene.m_world->m_phantoms.isEmpty());
    border->removeReference();
}

// A batch of two boxes whose first heap request, its broadphase handles' list, is refused, and then its
// boxes' bounds: the batch adds the boxes without writing through a list that could not grow, or leaves
// them out, and the world validates and lets them go.
TEST(zvpWorldAssembly, ABatchRefusedItsHandleListsWritesNoPointThroughThem)
{
    SimulationSlots slots;
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const int refuse : {0, 1})
    {
        SCOPED_TRACE(refuse);
        Scene scene;
        zvpWorld* world = scene.m_world;
        zvpEntity* batch[] = {scene.body(zvVector4f(0, 0, 0)), scene.body(zvVector4f(3, 0, 0))};
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        {
            // This capture takes the messages that the refused batch may give, so that the one
            // made after it sees only what validateWorld reports.
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            world->addEntityBatch(batch, 2);
        }
        zvTest::MessageCapture capture;
        zvpWorldOperationUtil::validateWorld(world);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        for (zvpEntity* entity : batch)
            if (entity->getWorld() != ZV_NULL)
                world->removeEntity(entity);
    }
}

// The removal of that batch refused its handles' list (its one heap request): the boxes leave one by one,
// each out of the world and its island, and the world validates.
TEST(zvpWorldAssembly, ABatchRemovalRefusedItsHandleListRemovesEveryBody)
{
    SimulationSlots slots;
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    Scene scene;
    zvpWorld* world = scene.m_world;
    zvpEntity* batch[] = {scene.body(zvVector4f(0, 0, 0)), scene.body(zvVector4f(3, 0, 0))};
    world->addEntityBatch(batch, 2);
    ASSERT_EQ(world, batch[0]->getWorld());
    ASSERT_EQ(world, batch[1]->getWorld());
    zvTest::RefuseOneAllocator refusing(heap);
    refusing.m_refuse = 0;
    {
        zvTest::MessageCapture capture;
        zvTest::ScopedHeap scope(refusing);
        world->removeEntityBatch(batch, 2);
    }
    // Proves that the removal asked the heap at all, so that the refusal was really tried.
    EXPECT_GE(refusing.m_count, 1);
    for (zvpEntity* entity : batch)
    {
        EXPECT_EQ(ZV_NULL, entity->getWorld());
        EXPECT_EQ(ZV_NULL, entity->getSimulationIsland());
    }
    zvTest::MessageCapture capture;
    zvpWorldOperationUtil::validateWorld(world);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

// A row of four touching boxes, the world's pair lists without room of their own, one box removed alone and
// two as a batch under each heap request refused in turn: a box leaves the world with its agents, or stays
// in it with them and in the broadphase, so that the agents are always the broadphase's overlaps of the
// boxes in the world, and the world validates.
TEST(zvpWorldAssembly, ARemovalRefusedItsPairsRoomLeavesNoAgentBehind)
{
    SimulationSlots slots;
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const bool batched : {false, true})
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << (batched ? "batch" : "alone") << ", request " << refuse);
            RowScene scene;
            zvpWorld* world = scene.m_world;
            zvpRigidBody* const* row = scene.m_row;
            const auto& had = scene.m_had;
            ASSERT_EQ(had.size(), 3u) << "neighbours overlap";
            // The two middle boxes take part in all three agents. Removing both must leave none,
            // and removing only the second must leave (3,4).
            zvpEntity* leaving[] = {row[1], row[2]};
            zvTest::RefuseOneAllocator refusing(heap);
            runRefusing(refusing, refuse,
                        [&]
                        {
                            if (batched)
                                world->removeEntityBatch(leaving, 2);
                            else
                                world->removeEntity(row[1]);
                        });
            // The expected agents are worked out from which boxes really left, so the check fits
            // each outcome a refusal may have.
            auto expected = had;
            for (zvpRigidBody* body : scene.m_row)
            {
                // A handle id of 0 means that the body is not in the broadphase. It must agree
                // with the body's world pointer, or the broadphase would hold a body the world has
                // let go.
                const bool inBroadPhase = body->getCollidable()->getBroadPhaseHandle()->m_id != 0;
                EXPECT_EQ(inBroadPhase, body->getWorld() == world) << "body " << body->getUid();
                if (body->getWorld() == ZV_NULL)
                    for (auto it = expected.begin(); it != expected.end();)
                        it = it->first == body->getUid() || it->second == body->getUid() ? expected.erase(it) : ++it;
            }
            EXPECT_EQ(scene.agentPairs(), expected);
            zvTest::MessageCapture capture;
            zvpWorldOperationUtil::validateWorld(world);
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
}

// The second of a row of four touching boxes given a box as wide as the row, the world's pair lists without room
// of their own, under each heap request refused in turn: the body has the new shape, in the broadphase with the
// agents of its new overlaps (or out of it, reported, with none, as any body the broadphase refused), or,
// reported, keeps the old shape with its agents, in the broadphase once, and the world validates.
TEST(zvpWorldAssembly, AShapeChangeRefusedItsPairsRoomKeepsTheAgentsOfTheShapeItHas)
{
    SimulationSlots slots;
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    // Around its centre at 0.6 the wide box covers -0.6 to 1.8 and so reaches the fourth box,
    // which starts at 1.3. The three old agents stay and (2,4) is added.
    zvpBoxShape* wide = new zvpBoxShape(zvVector4f(1.2f, 0.5f, 0.5f), 0.0f);
    // Filled by the first pass, which refuses nothing, and then the measure for all later ones.
    std::set<std::pair<zvUint32, zvUint32>> reshaped;
    for (int refuse = -1;; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        RowScene scene;
        zvpWorld* world = scene.m_world;
        zvpRigidBody* const* row = scene.m_row;
        const auto& had = scene.m_had;
        ASSERT_EQ(had.size(), 3u) << "neighbours overlap";
        const int numObjects = world->m_broadPhase->getNumObjects();
        zvTest::RefuseOneAllocator refusing(heap);
        const bool reported = runRefusing(refusing, refuse, [&] { row[1]->setShape(wide); });
        const auto agents = scene.agentPairs();
        if (refuse < 0)
        {
            // Without refusals: the wide box reaches the fourth.
            ASSERT_EQ(agents.size(), 4u);
            reshaped = agents;
        }
        const bool changed = row[1]->getCollidable()->getShape() == wide;
        const bool inBroadPhase = row[1]->getCollidable()->getBroadPhaseHandle()->m_id != 0;
        // The count includes the border's phantoms, so it is compared with the value from before.
        // It may differ only by the reshaped body, and one entered twice would show as one too
        // many.
        EXPECT_EQ(world->m_broadPhase->getNumObjects(), numObjects - 1 + int(inBroadPhase));
        if (!changed)
        {
            EXPECT_TRUE(reported && inBroadPhase);
            EXPECT_EQ(agents, had);
        }
        else if (inBroadPhase)
        {
            // Every agent is one of the new shape's overlaps; one whose contact manager the heap refused is
            // left out by the agents' own set-up, as for a body added.
            EXPECT_TRUE(std::includes(reshaped.begin(), reshaped.end(), agents.begin(), agents.end()));
            // The full set is demanded of the pass without a refusal. Later passes may lack an
            // agent but, by the line above, never have one too many.
            EXPECT_TRUE(agents == reshaped || refuse >= 0);
        }
        else
        {
            // A body that has the new shape but is out of the broadphase must have lost its
            // agents, while those between the other boxes stay, here (3,4).
            auto expected = had;
            for (auto it = expected.begin(); it != expected.end();)
                it = it->first == row[1]->getUid() || it->second == row[1]->getUid() ? expected.erase(it) : ++it;
            EXPECT_TRUE(reported);
            EXPECT_EQ(agents, expected);
        }
        zvTest::MessageCapture capture;
        zvpWorldOperationUtil::validateWorld(world);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        if (::testing::Test::HasFailure() || (refuse >= 0 && refusing.m_count <= refuse))
            break;
    }
    // The test's reference keeps the shape through the passes; the scenes that used it are gone by
    // now.
    wide->removeReference();
}
