/*
 * Drives a collision dispatcher through its public calls and checks the tables it fills: which
 * agent record answers for a pair of shape types, how directly the cell was filled, and which
 * message ids are reported. Most tests build their own dispatcher, register shape hierarchies or
 * agents, and then read the cells back. Order matters in them, because alternate types must be
 * known before agents are registered and a later registration overwrites an earlier one. Expected
 * record numbers start after the built-in records: 1 for agent2 and 2 for agent3. Later tests
 * cover the quality records, factory reference counts, null agent warnings and the debug printout.
 */
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpRegisterAlternateShapeTypes.h>
#include <Rigidsim/Collide/Dispatch/zvpShapeTypeName.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
    typedef zvpCollisionDispatcher D;

    /// Agent2 records told apart by their flag bytes only.
    D::AgentFuncs agent2(bool predictive = true)
    {
        D::AgentFuncs f;
        f.m_createFunc = zvpNullAgent::createNullAgent;
        f.m_isPredictive = predictive ? 1 : 0;
        return f;
    }

    zvpAgentData* createA(const zvpAgent3Input&, zvpAgentEntry*, zvpAgentData* d)
    {
        return d;
    }
    // Does the same as createA; it exists so that a record can differ from the previous one by its
    // create function alone, which the reuse check in the agent3 test depends on.
    zvpAgentData* createB(const zvpAgent3Input&, zvpAgentEntry*, zvpAgentData* d)
    {
        return d;
    }

    D::Agent3Funcs agent3(D::Agent3CreateFunc create = createA)
    {
        D::Agent3Funcs f;
        f.m_createFunc = create;
        f.m_isPredictive = 1;
        return f;
    }

    std::unique_ptr<D, void (*)(D*)> makeDispatcher()
    {
        // The deleter gives back the creator's reference instead of calling delete, because the
        // dispatcher is reference counted.
        return {new D(zvpNullAgent::createNullAgent, ZV_NULL), [](D* d) { d->removeReference(); }};
    }

    // The error handler is one instance shared by the whole process, so a test that counts
    // messages switches its ids on first and doesn't depend on what earlier tests left disabled.
    void enable(std::initializer_list<zvUint32> ids)
    {
        for (zvUint32 id : ids)
            zvError::getInstance().setEnabled(int(id), true);
    }

    constexpr int SPHERE = zvcdShapeType::SPHERE, BOX = zvcdShapeType::BOX, CAPSULE = zvcdShapeType::CAPSULE,
                  CONVEX = zvcdShapeType::CONVEX, ALL = zvcdShapeType::ALL_SHAPE_TYPES;
} // namespace

TEST(zvpCollisionDispatcher, FreshTablesHoldTheBridgeAndTheNullAgent)
{
    auto d = makeDispatcher();
    // These counts fix the numbering used by the other tests: the next agent2 record gets index 1
    // and the next agent3 record gets index 2.
    EXPECT_EQ(1, d->getNumAgent2Types());
    EXPECT_EQ(2, d->getNumAgent3Types());
    for (int a = 0; a < ZV_MAX_SHAPE_TYPE; ++a)
        for (int b = 0; b < ZV_MAX_SHAPE_TYPE; ++b)
            for (bool pred : {false, true})
            {
                ASSERT_EQ(ZV_AGENT_TYPE_BRIDGE, d->getAgent3Type(a, b, pred));
                ASSERT_EQ(zvpNullAgent::createNullAgent, d->getCreateFunc(a, b, pred));
                // Priority measures how indirectly a cell was filled. An untouched cell holds 100,
                // a direct registration gives 0 and one reached through ALL or one alternate step
                // gives 1, so a lower number means a more specific source.
                ASSERT_EQ(100, d->getDebugEntry(a, b, true, pred).m_priority);
            }
    EXPECT_EQ(D::IS_NOT_SYMMETRIC, d->getAgent3Funcs(ZV_AGENT_TYPE_BRIDGE).m_symmetric);
}

TEST(zvpCollisionDispatcher, GeneralAfterSpecificWarnsOncePerOverwrittenCell)
{
    enable({0x62B50E8A});
    {
        // Specific last: it wins and nothing is reported.
        auto d = makeDispatcher();
        zvTest::MessageCapture capture;
        // The general registration becomes record 1 and the BOX one record 2. BOX against SPHERE
        // ends at 2 while CAPSULE against SPHERE keeps 1, since only the named cell is replaced.
        d->registerCollisionAgent(agent2(), ALL, SPHERE);
        d->registerCollisionAgent(agent2(), BOX, SPHERE);
        EXPECT_EQ(2, d->m_agent2Types[BOX][SPHERE]);
        EXPECT_EQ(1, d->m_agent2Types[CAPSULE][SPHERE]);
        EXPECT_EQ(0, capture.countId(0x62B50E8A));
    }
    for (bool checks : {true, false})
    {
        auto d = makeDispatcher();
        // Checks affect the reporting alone: with them off the same cell is still overwritten by
        // record 2, but the count of messages is 0 instead of 4.
        d->setEnableChecks(checks);
        zvTest::MessageCapture capture;
        d->registerCollisionAgent(agent2(), BOX, SPHERE);
        d->registerCollisionAgent(agent2(), ALL, SPHERE);
        EXPECT_EQ(2, d->m_agent2Types[BOX][SPHERE]) << "the last registration wins";
        // One overwritten cell in each of the four tables.
        EXPECT_EQ(checks ? 4 : 0, capture.countId(0x62B50E8A));
        // The cell's debug entry describes the registration that filled it last, so it has gone
        // from priority 0 with type BOX to priority 1 with type ALL.
        EXPECT_EQ(1, d->getDebugEntry(BOX, SPHERE, false, false).m_priority);
        EXPECT_EQ(ALL, d->getDebugEntry(BOX, SPHERE, false, false).m_typeA);
    }
}

TEST(zvpCollisionDispatcher, AlternateTypesFillDerivedCellsOneStepLower)
{
    enable({0x62B50E8A});
    auto d = makeDispatcher();
    // The hierarchy has to come before the agents, because filling the cells of derived types
    // happens during agent registration. The relation runs one way: a sphere counts as a convex,
    // not the reverse.
    d->registerAlternateShapeType(SPHERE, CONVEX);
    EXPECT_TRUE(d->hasAlternateType(SPHERE, CONVEX));
    EXPECT_FALSE(d->hasAlternateType(CONVEX, SPHERE));

    d->registerCollisionAgent(agent2(), CONVEX, BOX);
    // No agent was registered for SPHERE, yet its cell holds record 1, taken from CONVEX. The
    // entry keeps CONVEX as the source type and priority 1, while the CONVEX cell itself has
    // priority 0.
    EXPECT_EQ(1, d->m_agent2Types[SPHERE][BOX]);
    EXPECT_EQ(1, d->getDebugEntry(SPHERE, BOX, false, false).m_priority);
    EXPECT_EQ(CONVEX, d->getDebugEntry(SPHERE, BOX, false, false).m_typeA);
    EXPECT_EQ(0, d->getDebugEntry(CONVEX, BOX, false, false).m_priority);
    // CAPSULE was not declared as a convex in this dispatcher, so its cell still holds record 0.
    EXPECT_EQ(0, d->m_agent2Types[CAPSULE][BOX]);

    zvTest::MessageCapture capture;
    // A direct registration at priority 0 replaces the derived one at priority 1. Going from
    // general to specific is the expected order, so no message is counted.
    d->registerCollisionAgent(agent2(), SPHERE, BOX);
    EXPECT_EQ(2, d->m_agent2Types[SPHERE][BOX]);
    EXPECT_EQ(0, capture.countId(0x62B50E8A));
}

TEST(zvpCollisionDispatcher, Agent3RegistrationAndItsSwappedPartner)
{
    auto d = makeDispatcher();
    // Two different types take two records. The flipped partner is stored first at 2 and the
    // requested order at 3, and the call returns the index of the requested one.
    EXPECT_EQ(3, d->registerAgent3(agent3(), BOX, SPHERE)) << "the swapped partner takes index 2";
    EXPECT_EQ(D::IS_SYMMETRIC_AND_FLIPPED, d->getAgent3Funcs(2).m_symmetric);
    EXPECT_EQ(D::IS_SYMMETRIC, d->getAgent3Funcs(3).m_symmetric);
    EXPECT_EQ(2, d->getAgent3Type(SPHERE, BOX, false));
    EXPECT_EQ(3, d->getAgent3Type(BOX, SPHERE, true));

    // With equal types the swapped pair is the same cell, so one record is enough and the index
    // moves from 3 to 4.
    EXPECT_EQ(4, d->registerAgent3(agent3(), BOX, BOX));
    D::Agent3Funcs ignore = agent3();
    // Without the symmetric version just one record is added, at 5, and the CAPSULE against BOX
    // cell stays on the bridge until something is registered for it.
    ignore.m_ignoreSymmetricVersion = 1;
    EXPECT_EQ(5, d->registerAgent3(ignore, BOX, CAPSULE));
    EXPECT_EQ(ZV_AGENT_TYPE_BRIDGE, d->getAgent3Type(CAPSULE, BOX, false));
    EXPECT_EQ(D::IS_NOT_SYMMETRIC, d->getAgent3Funcs(5).m_symmetric);

    // Reusing the previous record: same functions required.
    D::Agent3Funcs reuse = ignore;
    reuse.m_reusePreviousEntry = 1;
    {
        zvTest::MessageCapture capture;
        // Reuse points another cell at the last record instead of appending one, so the returned
        // index is 5 again.
        EXPECT_EQ(5, d->registerAgent3(reuse, CAPSULE, BOX));
        EXPECT_FALSE(capture.hasId(0xF0653DE9));
    }
    reuse.m_createFunc = createB;
    zvTest::MessageCapture capture;
    d->registerAgent3(reuse, CAPSULE, CAPSULE);
    EXPECT_TRUE(capture.hasId(0xF0653DE9));
    // Two built-in records, two for BOX against SPHERE, one for BOX against BOX and one for BOX
    // against CAPSULE make 6; neither reuse call added a record, not even the one that was
    // reported.
    EXPECT_EQ(6, d->getNumAgent3Types());
}

TEST(zvpCollisionDispatcher, HierarchyMistakesAreReported)
{
    {
        auto d = makeDispatcher();
        // With an agent already in the tables, a new alternate type comes too late to affect the
        // cells filled for it, and the dispatcher reports that order.
        d->registerCollisionAgent(agent2(), BOX, BOX);
        zvTest::MessageCapture capture;
        d->registerAlternateShapeType(SPHERE, CONVEX);
        EXPECT_TRUE(capture.hasId(0x70111344));
    }
    {
        // A cycle found while propagating the masks.
        auto d = makeDispatcher();
        zvTest::MessageCapture capture;
        d->registerAlternateShapeType(SPHERE, CONVEX);
        d->registerAlternateShapeType(CONVEX, SPHERE);
        d->registerAlternateShapeType(SPHERE, BOX);
        EXPECT_TRUE(capture.hasId(0x33AF9996));
    }
    {
        // A cycle found while filling a table: reported and stopped.
        auto d = makeDispatcher();
        d->registerAlternateShapeType(SPHERE, CONVEX);
        d->registerAlternateShapeType(CONVEX, SPHERE);
        // The capture opens after the cycle exists, so the message must come from the fill.
        // Filling CONVEX leads to SPHERE, which leads back to CONVEX, and would not end without a
        // stop.
        zvTest::MessageCapture capture;
        d->registerCollisionAgent(agent2(), CONVEX, BOX);
        EXPECT_TRUE(capture.hasId(0x76E7DD75));
    }
    {
        auto d = makeDispatcher();
        zvTest::MessageCapture capture;
        // The list size goes 0, 1, 1 over these three calls: a type as its own alternate adds
        // nothing, the first pair is stored, and its repeat takes the same place.
        d->registerAlternateShapeType(SPHERE, SPHERE);
        d->registerAlternateShapeType(SPHERE, CONVEX);
        d->registerAlternateShapeType(SPHERE, CONVEX);
        EXPECT_TRUE(capture.hasId(0x350560C3));
        EXPECT_EQ(1, capture.countId(0x3E3A6C67));
        EXPECT_EQ(1, d->m_shapeInheritance.getSize())
            << "the self-alternate is refused, the duplicate replaces the first entry";
    }
}

TEST(zvpCollisionDispatcher, OutOfRangeRequestsAreRefused)
{
    auto d = makeDispatcher();
    struct Case
    {
        const char* name;
        zvUint32 id;
        // A plain function pointer, so the lambdas below can't capture anything and get the
        // dispatcher as an argument.
        void (*run)(D& d);
    };
    // The values sit just outside the accepted ranges. Shape type -1 is a valid wildcard, so -2 is
    // the first negative refused; responses index an 8 by 8 table, so 8 and -1 are its nearest
    // misses.
    const Case cases[] = {
        {"type A 35", 0x53270A5C, [](D& d) { d.registerCollisionAgent(agent2(), 35, BOX); }},
        {"type B -2", 0x328325A1, [](D& d) { d.registerCollisionAgent(agent2(), BOX, -2); }},
        {"agent3 type 40", 0x53270A5C, [](D& d) { d.registerAgent3(agent3(), 40, BOX); }},
        {"alternate 35", 0x549A2997, [](D& d) { d.registerAlternateShapeType(BOX, 35); }},
        {"response 8", 0x14B1AD5B, [](D& d) { d.registerContactMgrFactoryForPair(ZV_NULL, 8, 0); }},
        {"response -1", 0x478D2D55, [](D& d) { d.registerContactMgrFactory(ZV_NULL, -1); }},
    };
    for (const Case& c : cases)
    {
        zvTest::MessageCapture capture;
        // The cases share one dispatcher, so the unchanged counts of 1 and 2 also show that no
        // earlier case left a record behind.
        c.run(*d);
        EXPECT_TRUE(capture.hasId(c.id)) << c.name;
        EXPECT_EQ(1, d->getNumAgent2Types()) << c.name;
        EXPECT_EQ(2, d->getNumAgent3Types()) << c.name;
    }
    // Readers of a type beyond the table answer record 0.
    zvTest::MessageCapture capture;
    EXPECT_EQ(0, d->getAgent3Type(35, 0, false));
    EXPECT_EQ(zvpNullAgent::createNullAgent, d->getCreateFunc(0, 200, true));
    EXPECT_TRUE(capture.hasId(0x76474747));
    EXPECT_TRUE(capture.hasId(0x1921F43F));
}

TEST(zvpCollisionDispatcher, RecordArraysStopAtTheirLimits)
{
    auto d = makeDispatcher();
    zvTest::MessageCapture capture;
    // Record 0 is already taken, so starting at 1 fills the array exactly to its limit.
    // Registering the same pair again still uses a new record each time.
    for (int i = 1; i < ZV_MAX_AGENT2_TYPES; ++i)
        d->registerCollisionAgent(agent2(), BOX, BOX);
    EXPECT_FALSE(capture.hasId(0xAD000301));
    d->registerCollisionAgent(agent2(), SPHERE, SPHERE);
    EXPECT_TRUE(capture.hasId(0xAD000301));
    EXPECT_EQ(ZV_MAX_AGENT2_TYPES, d->getNumAgent2Types());
    // The refused registration leaves the cell alone: it still names record 0 rather than an index
    // past the end of the array.
    EXPECT_EQ(0, d->m_agent2Types[SPHERE][SPHERE]);

    // Equal types need no swapped partner, so each call uses one index and returns i. The loop can
    // start at 2 because the agent2 registrations above used no agent3 records.
    for (int i = 2; i < ZV_MAX_AGENT3_TYPES; ++i)
        EXPECT_EQ(i, d->registerAgent3(agent3(), BOX, BOX));
    EXPECT_FALSE(capture.hasId(0xF0180404));
    // A full agent3 array is signalled to the caller by -1 as well as by a message, and the cell
    // keeps the bridge.
    EXPECT_EQ(-1, d->registerAgent3(agent3(), SPHERE, SPHERE));
    EXPECT_TRUE(capture.hasId(0xF0180404));
    EXPECT_EQ(ZV_AGENT_TYPE_BRIDGE, d->getAgent3Type(SPHERE, SPHERE, false));
}

TEST(zvpCollisionDispatcher, RandomRegistrationsMatchTheModelOfTheFill)
{
    // The fixed seed repeats the same draws from run to run with a given standard library, so a
    // failing round can be reproduced.
    std::mt19937 rng(2701);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 20; ++round)
    {
        auto d = makeDispatcher();
        // Random order often puts a general registration after a specific one. The table contents
        // don't depend on the checks, so the reports are turned off.
        d->setEnableChecks(false);
        // An acyclic hierarchy (alternates have higher numbers), shallow enough for the fill's depth limit.
        std::vector<std::pair<int, int>> inheritance;
        for (int i = 0; i < 4; ++i)
        {
            // The alternate is drawn above the primary, so following alternates only goes upward
            // and can't loop. With four pairs a chain has at most four steps.
            const int primary = pick(0, 33), alternate = pick(primary + 1, 34);
            d->registerAlternateShapeType(primary, alternate);
            inheritance.emplace_back(primary, alternate);
        }
        // covers[t][s]: a registration for type t fills the cells of type s.
        bool covers[ZV_MAX_SHAPE_TYPE][ZV_MAX_SHAPE_TYPE] = {};
        for (int t = 0; t < ZV_MAX_SHAPE_TYPE; ++t)
            covers[t][t] = true;
        // One pass may miss a chain whose pairs come in the wrong order. With (3,10) then (10,20),
        // the first pass sets covers[10][3] and covers[20][10], and only the second sets
        // covers[20][3]. The pass count is far above the four steps possible.
        for (int pass = 0; pass < ZV_MAX_SHAPE_TYPE; ++pass)
            for (auto [p, a] : inheritance)
                for (int t = 0; t < ZV_MAX_SHAPE_TYPE; ++t)
                    if (covers[t][a])
                        covers[t][p] = true;
        for (int s = 0; s < ZV_MAX_SHAPE_TYPE; ++s)
            for (int t = 0; t < ZV_MAX_SHAPE_TYPE; ++t)
                ASSERT_EQ(covers[t][s], d->hasAlternateType(s, t)) << s << " as " << t;

        // Zero stands for the built-in record 0, which is what an untouched cell must hold.
        int model[ZV_MAX_SHAPE_TYPE][ZV_MAX_SHAPE_TYPE] = {};
        // The loop counter doubles as the record index, since this dispatcher starts with record 0
        // only and each registration appends one.
        for (int r = 1; r < 40; ++r)
        {
            // A draw of -1 leaves that side unrestricted, so the model skips its covers test. The
            // pair isn't mirrored: registering (a, b) fills [a][b] and the types derived from
            // them, not [b][a].
            const int a = pick(-1, 34), b = pick(-1, 34);
            d->registerCollisionAgent2(agent2(false), a, b);
            for (int x = 0; x < ZV_MAX_SHAPE_TYPE; ++x)
                for (int y = 0; y < ZV_MAX_SHAPE_TYPE; ++y)
                    if ((a < 0 || covers[a][x]) && (b < 0 || covers[b][y]))
                        model[x][y] = r;
        }
        for (int x = 0; x < ZV_MAX_SHAPE_TYPE; ++x)
            for (int y = 0; y < ZV_MAX_SHAPE_TYPE; ++y)
                ASSERT_EQ(model[x][y], d->m_agent2Types[x][y]) << "round " << round << " cell " << x << "," << y;
    }
}

TEST(zvpCollisionDispatcher, QualityRecordsFollowTheWorldSettings)
{
    auto d = makeDispatcher();
    D::InitCollisionQualityInfo s;
    s.m_gravityLength = 10.0f;
    s.m_collisionTolerance = 0.1f;
    s.m_minDeltaTime = 0.02f;
    s.m_maxLinearVelocity = 100.0f;
    s.m_numToisTillAllowedPenetrationSimplifiedToi = 3.0f;
    s.m_numToisTillAllowedPenetrationToi = 3.0f;
    s.m_numToisTillAllowedPenetrationToiHigher = 5.0f;
    s.m_numToisTillAllowedPenetrationToiForced = 11.0f;
    // Half of gravity times the squared time step: 0.5 * 10 * 0.02 * 0.02 = 0.002. With rejection
    // on, the PSI distances become -0.002 and -0.004; with it off both equal the collision
    // tolerance of 0.1.
    const zvReal x = 0.5f * 10.0f * 0.02f * 0.02f;

    for (bool rejects : {false, true})
    {
        s.m_rejectDubiousContactPoints = s.m_rejectManyContactPoints = rejects;
        s.m_wantContinuousCollisionDetection = 0;
        d->initCollisionQualityInfo(s);
        const zvpCollisionQualityInfo& psi = *d->getCollisionQualityInfo(D::COLLISION_QUALITY_PSI);
        EXPECT_FLOAT_EQ(rejects ? -x : 0.1f, psi.m_dubiousDistance);
        EXPECT_FLOAT_EQ(rejects ? -2 * x : 0.1f, psi.m_rejectManyDistance);
        // The limits are compared bit for bit, which a float comparison with a tolerance would not
        // do. Copying the bytes avoids reading a float through an integer pointer and needs zvReal
        // to be 4 bytes wide.
        zvUint32 bits[3];
        std::memcpy(&bits[0], &psi.m_separationLimit, 4);
        std::memcpy(&bits[1], &psi.m_toiSeparationLimit, 4);
        std::memcpy(&bits[2], &psi.m_toiAccuracyFactor, 4);
        EXPECT_EQ(0xE02D78ECu, bits[0]);
        EXPECT_EQ(0xDF0AC723u, bits[1]);
        EXPECT_EQ(0x5E8AC723u, bits[2]);
        for (int level = 2; level <= 5; ++level)
        {
            EXPECT_EQ(0, d->getCollisionQualityInfo(level)->m_continuous) << level;
            EXPECT_EQ(1.0f, d->getCollisionQualityInfo(level)->m_safeTimeFactor) << level;
        }
    }

    s.m_wantContinuousCollisionDetection = 1;
    // The same dispatcher is initialized again, so its records must be rewritten and not kept from
    // the discrete passes. The reject flags are still on from the last pass of the loop.
    d->initCollisionQualityInfo(s);
    struct Row
    {
        int level;
        zvReal n, sep, sepPerToi, toiSep, toiSepPerToi, k;
    };
    // The per-step limit is spread over n - 1 steps so that the sum ends at -1: for level 2, -0.5
    // + 2 * -0.25, and for level 5, -0.4 + 10 * -0.06.
    const Row rows[] = {{2, 3, -0.5f, -0.5f / 2, -0.25f, -0.35f / 2, 2},
                        {3, 3, -0.5f, -0.5f / 2, -0.25f, -0.35f / 2, 2},
                        {4, 5, -0.5f, -0.5f / 4, -0.25f, -0.35f / 4, 1},
                        {5, 11, -0.4f, -0.6f / 10, -0.2f, -0.42f / 10, 1}};
    for (const Row& r : rows)
    {
        const zvpCollisionQualityInfo& q = *d->getCollisionQualityInfo(r.level);
        EXPECT_EQ(1, q.m_continuous) << r.level;
        EXPECT_EQ(r.level == 2 ? 1 : 0, q.m_simplifiedToi) << r.level;
        EXPECT_FLOAT_EQ(r.sep, q.m_separationLimit) << r.level;
        EXPECT_FLOAT_EQ(r.sepPerToi, q.m_separationLimitPerToi) << r.level;
        EXPECT_FLOAT_EQ(r.toiSep, q.m_toiSeparationLimit) << r.level;
        EXPECT_FLOAT_EQ(r.toiSepPerToi, q.m_toiSeparationLimitPerToi) << r.level;
        // This is the time to cross k per-step distances at the maximum speed: 2 * 0.25 / 100 =
        // 0.005 for level 2 and 1 * 0.06 / 100 = 0.0006 for level 5.
        EXPECT_FLOAT_EQ(r.k * -r.sepPerToi / 100.0f, q.m_toiTimeLimit) << r.level;
        EXPECT_FLOAT_EQ(-r.sepPerToi, q.m_separationCap) << r.level;
        EXPECT_FLOAT_EQ(5.0f / 100.0f, q.m_safeTimeFactor) << r.level;
    }
    const zvpCollisionQualityInfo& character = *d->getCollisionQualityInfo(D::COLLISION_QUALITY_CHARACTER);
    EXPECT_FLOAT_EQ(0.01f, character.m_createDistance);
    EXPECT_FLOAT_EQ(0.001f, character.m_dubiousDistance);
    EXPECT_FLOAT_EQ(-0.4f, character.m_separationLimit);

    // The quality index doesn't depend on which body comes first.
    EXPECT_EQ(6, d->getCollisionQualityIndex(0, 8));
    EXPECT_EQ(6, d->getCollisionQualityIndex(8, 0));
    EXPECT_EQ(0, d->getCollisionQualityIndex(0, 0));
    zvTest::MessageCapture capture;
    EXPECT_EQ(D::COLLISION_QUALITY_PSI, d->getCollisionQualityIndex(-1, 3)) << "an unset quality type collides as PSI";
    EXPECT_TRUE(capture.hasId(0xF056AEF3));
}

TEST(zvpCollisionDispatcher, FactoryCellsHoldOneReferenceEach)
{
    struct Factory : public zvpContactMgrFactory
    {
        zvpContactMgr* createContactMgr(const zvpCollidable&, const zvpCollidable&, const zvpCollisionInput&) override
        {
            return ZV_NULL;
        }
    };
    Factory* defaultFactory = new Factory;
    Factory* special = new Factory;
    {
        D d(zvpNullAgent::createNullAgent, defaultFactory);
        // The creator holds one reference and each of the 8 * 8 response cells holds another, so
        // the count starts at 65.
        EXPECT_EQ(1 + 64, defaultFactory->getReferenceCount());
        d.registerContactMgrFactoryForPair(special, 2, 3);
        // Registering (2, 3) also fills (3, 2), which adds two references.
        EXPECT_EQ(special, d.getContactMgrFactory(3, 2));
        EXPECT_EQ(1 + 2, special->getReferenceCount());
        d.registerContactMgrFactory(special, 5);
        // Response 5 takes its whole row and column: 8 + 8 - 1 = 15 cells, the shared cell counted
        // once. None of them is (2, 3) or (3, 2), so the default factory loses 17 references in
        // total.
        EXPECT_EQ(1 + 2 + 15, special->getReferenceCount());
        EXPECT_EQ(1 + 64 - 17, defaultFactory->getReferenceCount());
        // This dispatcher lives on the stack and ends with the scope instead of through
        // removeReference, so it is marked before its destructor runs. The destructor then
        // releases the cells, leaving one reference per factory.
        d.setNotOwned();
    }
    EXPECT_EQ(1, defaultFactory->getReferenceCount());
    EXPECT_EQ(1, special->getReferenceCount());
    defaultFactory->removeReference();
    special->removeReference();
}

TEST(zvpCollisionDispatcher, NullAgentAndMissingAgent3WarnOnce)
{
    enable({0x3AD17E8A, 0x3AD17E8B, 0x3AD17E8C, 0x3AD17E8D, 0x523361DF});
    auto d = makeDispatcher();
    zvpSphereShape sphere(1.0f);
    zvpBoxShape box(zvVector4f(1, 1, 1, 0));
    zvTransformf identity;
    identity.setIdentity();
    zvpCollidable a(&sphere, &identity), b(&box, &identity);
    zvpCollisionInput input;
    input.m_dispatcher = d.get();

    zvTest::MessageCapture capture;
    zvpCollisionAgent* first = d->getNewCollisionAgent(a, b, input, ZV_NULL);
    zvpCollisionAgent* second = d->getNewCollisionAgent(b, a, input, ZV_NULL);
    // Both orders of the pair give the same shared null agent, and the second request adds no
    // further warning.
    EXPECT_EQ(first, second);
    EXPECT_EQ(zvpNullAgent::getNullAgent(), first);
    EXPECT_EQ(1, capture.countId(0x3AD17E8A));
    EXPECT_TRUE(capture.contains("zvcdShapeType::SPHERE vs zvcdShapeType::BOX"));
    first->cleanup(ZV_NULL);

    struct Collector : zvpCdPointCollector
    {
        void addCdPoint(const zvpCdPoint&) override { ADD_FAILURE(); }
    } points;
    // The second pass shows that the warnings are not repeated. The collectors fail the test if
    // called, since a null agent has no points or pairs to report.
    for (int i = 0; i < 2; ++i)
    {
        d->getClosestPoints(&sphere, identity, &box, identity, 1.0f, points);
        const D::AgentFuncs& f = d->getAgent2Funcs(SPHERE, BOX, false);
        zvpLinearCastCollisionInput cast;
        f.m_linearCastFunc(a, b, cast, points, ZV_NULL);
    }
    struct Pairs : zvpCdBodyPairCollector
    {
        void addCdBodyPair(const zvpCdBody&, const zvpCdBody&) override { ADD_FAILURE(); }
    } pairs;
    d->getPenetrations(&sphere, identity, &box, identity, 1.0f, pairs);
    // A different pair is used here, so the single warning is counted per message and not per pair
    // of types.
    d->getPenetrations(&box, identity, &box, identity, 1.0f, pairs);
    for (zvUint32 id : {0x3AD17E8Bu, 0x3AD17E8Cu, 0x3AD17E8Du})
        EXPECT_EQ(1, capture.countId(id)) << std::hex << id;

    // Record 0 of the agent3 tables: no agent in the entry.
    const D::Agent3FuncsIntern& missing = d->getAgent3Funcs(0);
    zvpAgent3Input in{};
    in.m_bodyA = &a;
    in.m_bodyB = &b;
    // The entry starts as STREAM_CALL so that the change to STREAM_NULL is visible. The agent data
    // begins 16 bytes in, and getting the same pointer back means that no data was stored for the
    // missing agent.
    alignas(16) zvUint8 entry[64] = {zvAgent3::STREAM_CALL};
    for (int i = 0; i < 2; ++i)
    {
        zvpAgentData* data = reinterpret_cast<zvpAgentData*>(entry + 16);
        EXPECT_EQ(data, missing.m_createFunc(in, reinterpret_cast<zvpAgentEntry*>(entry), data));
        EXPECT_EQ(zvAgent3::STREAM_NULL, entry[0]);
    }
    EXPECT_EQ(1, capture.countId(0x523361DF));
}

TEST(zvpCollisionDispatcher, AlternateTypeHierarchyOfTheKit)
{
    auto d = makeDispatcher();
    zvTest::MessageCapture capture;
    zvpRegisterAlternateShapeTypes(d.get());
    // These are the direct pairs only: 9 types to CONVEX, CONVEX to SPHERE_REP, 5 to COLLECTION, 4
    // to BV_TREE and 2 to HEIGHT_FIELD. The SPHERE_REP entries of the nine convex types follow
    // from propagation.
    EXPECT_EQ(21, d->m_shapeInheritance.getSize());
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    EXPECT_TRUE(d->hasAlternateType(zvcdShapeType::BOX, zvcdShapeType::SPHERE_REP)) << "through CONVEX";
    EXPECT_TRUE(d->hasAlternateType(zvcdShapeType::TAZU, zvcdShapeType::BV_TREE));
    EXPECT_TRUE(d->hasAlternateType(zvcdShapeType::PLANE, zvcdShapeType::HEIGHT_FIELD));
    EXPECT_FALSE(d->hasAlternateType(zvcdShapeType::LIST, zvcdShapeType::CONVEX));

    // The full table: each type's alternates besides itself.
    namespace S = zvcdShapeType;
    std::vector<std::vector<int>> expected(ZV_MAX_SHAPE_TYPE);
    for (int t : {S::SPHERE, S::CYLINDER, S::TRIANGLE, S::BOX, S::CAPSULE, S::CONVEX_VERTICES, S::CONVEX_TRANSLATE,
                  S::CONVEX_TRANSFORM, S::CONVEX_PIECE})
        expected[t] = {S::CONVEX, S::SPHERE_REP};
    expected[S::CONVEX] = {S::SPHERE_REP};
    for (int t : {S::TRIANGLE_COLLECTION, S::LIST, S::EXTENDED_MESH, S::COMPRESSED_MESH,
                  S::TRI_SAMPLED_HEIGHT_FIELD_COLLECTION})
        expected[t] = {S::COLLECTION};
    for (int t : {S::TAZU, S::STATIC_COMPOUND, S::BV_COMPRESSED_MESH, S::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE})
        expected[t] = {S::BV_TREE};
    expected[S::PLANE] = expected[S::SAMPLED_HEIGHT_FIELD] = {S::HEIGHT_FIELD};
    for (int t = 0; t < ZV_MAX_SHAPE_TYPE; ++t)
    {
        // The mask includes the type's own bit, so BOX has three bits: its own, CONVEX and
        // SPHERE_REP. The one is widened before the shift because type numbers go past 31.
        zvUint64 mask = zvUint64(1) << t;
        for (int a : expected[t])
            mask |= zvUint64(1) << a;
        EXPECT_EQ(mask, d->m_hasAlternateType[t]) << zvpGetShapeTypeName(t);
    }

    // The hierarchy is transitive whatever the order of registration.
    std::vector<zvpCollisionDispatcher::ShapeInheritance> pairs;
    for (int i = 0; i < d->m_shapeInheritance.getSize(); ++i)
        pairs.push_back(d->m_shapeInheritance[i]);
    for (unsigned seed : {1u, 7u, 12345u})
    {
        std::mt19937 rng(seed);
        std::shuffle(pairs.begin(), pairs.end(), rng);
        // A new dispatcher is needed for each order, since the masks build up. CONVEX to
        // SPHERE_REP may come before or after BOX to CONVEX, and BOX must gain both bits either
        // way.
        auto shuffled = makeDispatcher();
        for (const auto& p : pairs)
            shuffled->registerAlternateShapeType(p.m_primaryType, p.m_alternateType);
        for (int t = 0; t < ZV_MAX_SHAPE_TYPE; ++t)
            EXPECT_EQ(d->m_hasAlternateType[t], shuffled->m_hasAlternateType[t]) << "seed " << seed << " type " << t;
    }
}

TEST(zvpCollisionDispatcher, DebugPrintListsRegisteredCells)
{
    auto d = makeDispatcher();
    d->registerCollisionAgent(agent2(false), BOX, SPHERE);
    // The capture has to be open before printing, because the table is checked through the
    // messages it collects.
    zvTest::MessageCapture capture;
    d->debugPrintTable();
    EXPECT_EQ(1, capture.count("<0:zvcdShapeType::BOX-zvcdShapeType::SPHERE>"))
        << "a plain record shows in the discrete table only";
    EXPECT_TRUE(capture.contains("Entries for (discrete)zvcdShapeType::BOX"));
}
