/*
 * Pins down the world-construction record: its constructor values, reflected class record, solver
 * presets, box sizing, copying and release, repair after loading, and the limits applied when a
 * world is made from bad values. The first tests inspect the record alone; the last builds a world
 * from it and steps it. Comparisons of whole records go through the reflected class, which
 * supplies each member's name, offset and size, so they follow that record instead of a
 * handwritten list. Expected error messages are counted by a capture object that has to exist
 * before the call under test.
 */
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Filter/zvpConvexListFilter.h>
#include <Rigidsim/Dynamics/World/Memory/zvWorldMemoryAvailableWatchDog.h>
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include "zvpStepTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
    typedef zvpWorldCinfo C;

    // Exposes the exact IEEE 754 pattern of a real, so an expectation can demand one specific
    // float where a rounded decimal would hide which neighbour is meant. It also separates 0.0
    // from -0.0, which compare equal as floats.
    zvUint32 bits(zvReal f)
    {
        return std::bit_cast<zvUint32>(f);
    }

    /// A member's value in the record's bytes, widened, and its value in the
    /// record's defaults table (when it has one).
    struct MemberValue
    {
        bool m_found = false;
        std::vector<unsigned char> m_bytes;
    };

    // Copies the raw bytes at the member's reflected offset. The base must point at the start of a
    // zvpWorldCinfo, since the offset is added without any type check. An unknown name gives
    // m_found false and no bytes.
    MemberValue memberBytes(const void* base, const char* name)
    {
        MemberValue v;
        const zvClassMember* m = zvpWorldCinfoClass.getDeclaredMemberByName(name);
        if (!m)
            return v;
        v.m_found = true;
        const unsigned char* p = static_cast<const unsigned char*>(base) + m->m_offset;
        v.m_bytes.assign(p, p + m->getSizeInBytes());
        return v;
    }

    // A member with no entry in the defaults table comes back with m_found false, which keeps "no
    // default" distinct from a default whose bytes are zero. An unknown name gives the same
    // result, so callers pass names taken from the class record or known to be in it.
    MemberValue defaultBytes(const char* name)
    {
        MemberValue v;
        const int i = zvpWorldCinfoClass.getDeclaredMemberIndexByName(name);
        if (i < 0)
            return v;
        const void* d = zvpWorldCinfoClass.getDeclaredDefault(i);
        if (!d)
            return v;
        v.m_found = true;
        const unsigned char* p = static_cast<const unsigned char*>(d);
        v.m_bytes.assign(p, p + zvpWorldCinfoClass.getDeclaredMember(i).getSizeInBytes());
        return v;
    }

    /// Names of the members whose values differ (padding is not compared).
    std::string differingMembers(const C& a, const C& b)
    {
        // Builds a space-separated list, so equal records give "" and a failed expectation prints
        // the names at fault. The comparison is bytewise: pointer members are compared by address,
        // and 0.0 differs from -0.0.
        std::string out;
        for (int i = 0; i < zvpWorldCinfoClass.getNumDeclaredMembers(); ++i)
        {
            const char* name = zvpWorldCinfoClass.getDeclaredMember(i).m_name;
            if (memberBytes(&a, name).m_bytes != memberBytes(&b, name).m_bytes)
                out += std::string(out.empty() ? "" : " ") + name;
        }
        return out;
    }

    // Appends a fixed tag to a shared log when destroyed, so a test can see both that the object
    // died and in which order. The log is not owned and must outlive the object. It may be null
    // here, whereas the two classes below write to it unconditionally.
    class CountedFilter : public zvpNullCollisionFilter
    {
    public:
        explicit CountedFilter(std::vector<const char*>* log = ZV_NULL) : m_log(log) {}
        ~CountedFilter() override
        {
            if (m_log)
                m_log->push_back("collisionFilter");
        }
        std::vector<const char*>* m_log;
    };
    class CountedListFilter : public zvpDefaultConvexListFilter
    {
    public:
        explicit CountedListFilter(std::vector<const char*>* log) : m_log(log) {}
        ~CountedListFilter() override { m_log->push_back("convexListFilter"); }
        std::vector<const char*>* m_log;
    };
    class CountedWatchDog : public zvWorldMemoryAvailableWatchDog
    {
    public:
        explicit CountedWatchDog(std::vector<const char*>* log) : m_log(log) {}
        ~CountedWatchDog() override { m_log->push_back("memoryWatchDog"); }
        std::vector<const char*>* m_log;
    };
} // namespace

TEST(zvpWorldCinfo, DefaultsEqualTheConstructorTable)
{
    const C c;
    EXPECT_EQ(0.0f, c.m_gravity.getComponent<0>());
    // The pattern is the float nearest -9.8, so default gravity points down the y axis.
    EXPECT_EQ(0xC11CCCCDu, bits(c.m_gravity.getComponent<1>()));
    EXPECT_EQ(0.0f, c.m_gravity.getComponent<2>());
    EXPECT_EQ(0.0f, c.m_gravity.getComponent<3>());
    EXPECT_EQ(1024, c.m_broadPhaseQuerySize);
    EXPECT_EQ(1.0f, c.m_contactRestingVelocity);
    EXPECT_EQ(C::BROADPHASE_TYPE_SAP, c.m_broadPhaseType);
    EXPECT_EQ(C::BROADPHASE_BORDER_ASSERT, c.m_broadPhaseBorderBehaviour);
    EXPECT_FALSE(c.m_mtPostponeAndSortBroadPhaseBorderCallbacks);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(-500.0f, c.m_broadPhaseWorldAabb.m_min.getComponent(i));
        EXPECT_EQ(500.0f, c.m_broadPhaseWorldAabb.m_max.getComponent(i));
    }
    // The fourth lane of the default box is 0, unlike the box written by setBroadPhaseWorldSize,
    // which fills all four lanes.
    EXPECT_EQ(0.0f, c.m_broadPhaseWorldAabb.m_min.getComponent<3>());
    EXPECT_EQ(0.0f, c.m_broadPhaseWorldAabb.m_max.getComponent<3>());
    EXPECT_EQ(0.1f, c.m_collisionTolerance);
    EXPECT_EQ(ZV_NULL, c.m_collisionFilter);
    EXPECT_EQ(ZV_NULL, c.m_convexListFilter);
    EXPECT_EQ(200.0f, c.m_expectedMaxLinearVelocity);
    EXPECT_EQ(250, c.m_sizeOfToiEventQueue);
    // The pattern is the float nearest 1/30, about 0.0333.
    EXPECT_EQ(0x3D088889u, bits(c.m_expectedMinPsiDeltaTime));
    EXPECT_EQ(ZV_NULL, c.m_memoryWatchDog);
    EXPECT_EQ(0, c.m_broadPhaseNumMarkers);
    EXPECT_EQ(C::CONTACT_POINT_REJECT_MANY, c.m_contactPointGeneration);
    EXPECT_FALSE(c.m_allowToSkipConfirmedCallbacks);
    EXPECT_EQ(0.6f, c.m_solverTau);
    EXPECT_EQ(1.0f, c.m_solverDamp);
    EXPECT_EQ(4, c.m_solverIterations);
    EXPECT_EQ(1, c.m_solverMicrosteps);
    // This is 2^64 * (1 - 2^-20), about 1.8446726e19: a huge but finite limit, just below 2^64.
    EXPECT_EQ(0x5F7FFFF0u, bits(c.m_maxConstraintViolation));
    EXPECT_FALSE(c.m_forceCoherentConstraintOrderingInSolver);
    // The two edge thresholds are the floats nearest 0.524 and 0.698.
    EXPECT_EQ(0x3F0624DDu, bits(c.m_snapCollisionToConvexEdgeThreshold));
    EXPECT_EQ(0x3F32B021u, bits(c.m_snapCollisionToConcaveEdgeThreshold));
    EXPECT_FALSE(c.m_enableToiWeldRejection);
    EXPECT_FALSE(c.m_enableDeprecatedWelding);
    EXPECT_EQ(0.01f, c.m_iterativeLinearCastEarlyOutDistance);
    EXPECT_EQ(20, c.m_iterativeLinearCastMaxIterations);
    EXPECT_EQ(0, c.m_deactivationNumInactiveFramesSelectFlag0);
    EXPECT_EQ(0, c.m_deactivationNumInactiveFramesSelectFlag1);
    EXPECT_EQ(0, c.m_deactivationIntegrateCounter);
    EXPECT_TRUE(c.m_shouldActivateOnRigidBodyTransformChange);
    EXPECT_EQ(0.02f, c.m_deactivationReferenceDistance);
    EXPECT_EQ(0.2f, c.m_toiCollisionResponseRotateNormal);
    EXPECT_FALSE(c.m_useCompoundSpuElf);
    EXPECT_EQ(2, c.m_maxSectorsPerMidphaseCollideTask);
    EXPECT_EQ(4, c.m_maxSectorsPerNarrowphaseCollideTask);
    EXPECT_TRUE(c.m_processToisMultithreaded);
    EXPECT_EQ(4, c.m_maxEntriesPerToiMidphaseCollideTask);
    EXPECT_EQ(12, c.m_maxEntriesPerToiNarrowphaseCollideTask);
    EXPECT_EQ(0, c.m_maxNumToiCollisionPairsSinglethreaded);
    EXPECT_EQ(3.0f, c.m_numToisTillAllowedPenetrationSimplifiedToi);
    EXPECT_EQ(3.0f, c.m_numToisTillAllowedPenetrationToi);
    EXPECT_EQ(4.0f, c.m_numToisTillAllowedPenetrationToiHigher);
    EXPECT_EQ(20.0f, c.m_numToisTillAllowedPenetrationToiForced);
    EXPECT_TRUE(c.m_enableDeactivation);
    EXPECT_EQ(C::SIMULATION_TYPE_CONTINUOUS, c.m_simulationType);
    EXPECT_TRUE(c.m_enableSimulationIslands);
    EXPECT_EQ(64u, c.m_minDesiredIslandSize);
    EXPECT_TRUE(c.m_processActionsInSingleThread);
    EXPECT_FALSE(c.m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob);
    // The pattern is the float nearest 0.0001.
    EXPECT_EQ(0x38D1B717u, bits(c.m_frameMarkerPsiSnap));
    EXPECT_FALSE(c.m_fireCollisionCallbacks);
    // A new record starts with one reference, belonging to whoever created it, even when it lives
    // on the stack.
    EXPECT_EQ(1, c.getReferenceCount());
}

TEST(zvpWorldCinfo, ClassRecordDefaultsFollowTheReflectedColumn)
{
    const zvClass& r = zvpWorldCinfoClass;
    zvTest::expectSoundClassRecord(r);
    EXPECT_STREQ("zvpWorldCinfo", r.getName());
    EXPECT_EQ(18, r.getDescribedVersion());
    // Adding or removing a reflected member changes this count. A new member must also have a
    // default equal to the constructor's value, or be entered among the exceptions below.
    EXPECT_EQ(54, r.getNumDeclaredMembers());
    EXPECT_EQ(5, r.getNumDeclaredEnums());
    EXPECT_EQ(int(sizeof(C)), r.getObjectSize());
    EXPECT_EQ(&r, C().getReflectedClass());

    // Members without a default load as zero; the rest equal the constructor
    // unless stored data from before the member existed must load otherwise.
    const char* const none[] = {"contactRestingVelocity",
                                "broadPhaseType",
                                "broadPhaseBorderBehaviour",
                                "broadPhaseWorldAabb",
                                "collisionFilter",
                                "convexListFilter",
                                "memoryWatchDog",
                                "broadPhaseNumMarkers",
                                "contactPointGeneration",
                                "solverTau",
                                "simulationType"};
    const C c;
    for (int i = 0; i < r.getNumDeclaredMembers(); ++i)
    {
        const char* name = r.getDeclaredMember(i).m_name;
        SCOPED_TRACE(name);
        const bool hasNone = std::find_if(std::begin(none), std::end(none),
                                          [&](const char* n) { return std::strcmp(n, name) == 0; }) != std::end(none);
        const MemberValue d = defaultBytes(name);
        if (hasNone)
        {
            EXPECT_FALSE(d.m_found);
            continue;
        }
        ASSERT_TRUE(d.m_found);
        // These three do have defaults, but ones that differ from the constructor's 1.0, 4 and 12,
        // so they are checked by value after the loop. Of the 54 members, 11 have no default and 3
        // are exempt here, leaving 40 compared byte for byte.
        if (std::strcmp(name, "solverDamp") == 0 || std::strcmp(name, "maxEntriesPerToiMidphaseCollideTask") == 0 ||
            std::strcmp(name, "maxEntriesPerToiNarrowphaseCollideTask") == 0)
            continue;
        EXPECT_EQ(memberBytes(&c, name).m_bytes, d.m_bytes);
    }

    // Both lambdas read the bytes without checking for an empty vector. That holds because the
    // ASSERT_TRUE in the loop ends the test if a member outside the list lacks a default.
    const auto real = [](const MemberValue& v) { return *reinterpret_cast<const zvReal*>(v.m_bytes.data()); };
    const auto int32 = [](const MemberValue& v) { return *reinterpret_cast<const zvInt32*>(v.m_bytes.data()); };
    EXPECT_EQ(0.6f, real(defaultBytes("solverDamp"))) << "not the constructor's 1.0";
    // The -1 marks a value absent from the stored data; the loading test below shows it being
    // replaced by the constructor's 4 and 12.
    EXPECT_EQ(-1, int32(defaultBytes("maxEntriesPerToiMidphaseCollideTask")));
    EXPECT_EQ(-1, int32(defaultBytes("maxEntriesPerToiNarrowphaseCollideTask")));
    // Loaded without the member, the generation is 0: accept always.
    EXPECT_EQ(ZV_NULL, zvpWorldCinfoClass.getDeclaredDefault(r.getDeclaredMemberIndexByName("contactPointGeneration")));
    EXPECT_EQ(0, C::CONTACT_POINT_ACCEPT_ALWAYS);
}

TEST(zvpWorldCinfo, SolverPresets)
{
    struct Row
    {
        C::SolverType m_type;
        zvUint32 m_tau;
        zvUint32 m_damp;
        int m_iterations;
    };
    // Tau is 0.3, 0.6 or 0.9 and damp 0.9, 1.0 or 1.1 for soft, medium and hard. The stiffness
    // sets both values and the iteration count is independent of it, which gives the nine
    // combinations below.
    constexpr zvUint32 SOFT = 0x3E99999A, MEDIUM = 0x3F19999A, HARD = 0x3F666666;
    constexpr zvUint32 SOFT_D = 0x3F666666, MEDIUM_D = 0x3F800000, HARD_D = 0x3F8CCCCD;
    const Row rows[] = {
        {C::SOLVER_TYPE_2ITERS_SOFT, SOFT, SOFT_D, 2},       {C::SOLVER_TYPE_2ITERS_MEDIUM, MEDIUM, MEDIUM_D, 2},
        {C::SOLVER_TYPE_2ITERS_HARD, HARD, HARD_D, 2},       {C::SOLVER_TYPE_4ITERS_SOFT, SOFT, SOFT_D, 4},
        {C::SOLVER_TYPE_4ITERS_MEDIUM, MEDIUM, MEDIUM_D, 4}, {C::SOLVER_TYPE_4ITERS_HARD, HARD, HARD_D, 4},
        {C::SOLVER_TYPE_8ITERS_SOFT, SOFT, SOFT_D, 8},       {C::SOLVER_TYPE_8ITERS_MEDIUM, MEDIUM, MEDIUM_D, 8},
        {C::SOLVER_TYPE_8ITERS_HARD, HARD, HARD_D, 8},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(int(row.m_type));
        C c;
        c.setupSolverInfo(row.m_type);
        EXPECT_EQ(row.m_tau, bits(c.m_solverTau));
        EXPECT_EQ(row.m_damp, bits(c.m_solverDamp));
        EXPECT_EQ(row.m_iterations, c.m_solverIterations);
        const C untouched;
        // Putting the three solver fields back to their defaults leaves any remaining difference
        // attributable to the preset, so the list of differing members must be empty.
        c.m_solverTau = untouched.m_solverTau, c.m_solverDamp = untouched.m_solverDamp;
        c.m_solverIterations = untouched.m_solverIterations;
        EXPECT_EQ("", differingMembers(c, untouched)) << "a preset changes nothing else";
    }
    // A default record already has the values of the medium preset with 4 iterations: tau 0.6,
    // damp 1.0. An invalid type must therefore leave exactly those values, along with one reported
    // message.
    const C medium;
    for (C::SolverType bad : {C::SOLVER_TYPE_INVALID, C::SOLVER_TYPE_MAX_ID})
    {
        C c;
        zvTest::MessageCapture capture;
        c.setupSolverInfo(bad);
        EXPECT_EQ(1, capture.countId(0x32BA3A5B));
        EXPECT_TRUE(capture.contains("Unknown solver type"));
        EXPECT_EQ("", differingMembers(c, medium));
    }
}

TEST(zvpWorldCinfo, WorldSizeWritesAllFourLanes)
{
    C c;
    // The size is the full edge length, centred on the origin: 1000 gives -500 to 500.
    c.setBroadPhaseWorldSize(1000.0f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(-500.0f, c.m_broadPhaseWorldAabb.m_min.getComponent(i));
        EXPECT_EQ(500.0f, c.m_broadPhaseWorldAabb.m_max.getComponent(i));
    }
}

TEST(zvpWorldCinfo, CopyCountsReferencesAndDestructionReleasesInOrder)
{
    std::vector<const char*> released;
    CountedFilter* filter = new CountedFilter(&released);
    CountedListFilter* listFilter = new CountedListFilter(&released);
    CountedWatchDog* watchDog = new CountedWatchDog(&released);
    {
        C* original = new C;
        // Plain pointer assignment adds no reference, so the record takes over the one each object
        // was created with. The test must not release these objects itself.
        original->m_collisionFilter = filter;
        original->m_convexListFilter = listFilter;
        original->m_memoryWatchDog = watchDog;
        original->m_solverIterations = 7;
        {
            // Copying adds one reference to each of the three objects, taking them from 1 to 2,
            // and the copy's destructor gives them back. Sharing the pointers without counting
            // would release them twice.
            C copy(*original);
            EXPECT_EQ(2, filter->getReferenceCount());
            EXPECT_EQ(2, listFilter->getReferenceCount());
            EXPECT_EQ(2, watchDog->getReferenceCount());
            EXPECT_EQ(7, copy.m_solverIterations);
            EXPECT_EQ(filter, copy.m_collisionFilter);
            EXPECT_EQ(1, copy.getReferenceCount()) << "a copy is a new object";
            copy.setNotOwned();
        }
        EXPECT_EQ(1, filter->getReferenceCount());
        EXPECT_TRUE(released.empty());
        original->removeReference(); // the original's references were the creators'
    }
    // Dropping the original's single reference destroys it, and with it the last reference to each
    // object. The release order runs opposite to the order in which the pointers were assigned
    // above.
    EXPECT_EQ((std::vector<const char*>{"memoryWatchDog", "convexListFilter", "collisionFilter"}), released);
}

TEST(zvpWorldCinfo, LoadingRepairsOnlyWithTheFlag)
{
    // Enabled explicitly, so that the count of one below does not depend on whether this message
    // was switched off earlier.
    zvError::getInstance().setEnabled(int(0xF03243ED), true);
    alignas(C) unsigned char storage[sizeof(C)];
    // Imitates a record read from stored data: built in place, given the values that old data
    // would load with, then stripped of its virtual table pointer. No virtual call may be made on
    // it until zvpWorldCinfo_finishCtor has run. The storage is reused, so each case has to clean
    // up before the next one begins.
    const auto loaded = [&](int flag)
    {
        C* c = new (storage) C;
        c->m_contactRestingVelocity = 0.0f;
        c->m_maxEntriesPerToiMidphaseCollideTask = -1;
        c->m_maxEntriesPerToiNarrowphaseCollideTask = -1;
        std::memset(storage, 0, sizeof(void*)); // the loader brings no virtual table
        zvpWorldCinfo_finishCtor(storage, flag);
        return c;
    };
    {
        zvTest::MessageCapture capture;
        C* c = loaded(1);
        EXPECT_EQ(1.0f, c->m_contactRestingVelocity);
        EXPECT_EQ(4, c->m_maxEntriesPerToiMidphaseCollideTask);
        EXPECT_EQ(12, c->m_maxEntriesPerToiNarrowphaseCollideTask);
        // Three fields are repaired, yet one message is expected.
        EXPECT_EQ(1, capture.countId(0xF03243ED));
        EXPECT_EQ(&zvpWorldCinfoClass, c->getReflectedClass()) << "virtual table restored";
        zvpWorldCinfo_cleanup(storage);
    }
    {
        zvTest::MessageCapture capture;
        // With flag 0 the loaded values must survive unchanged and unreported, even though they
        // are the same ones that flag 1 replaces.
        C* c = loaded(0);
        EXPECT_EQ(0.0f, c->m_contactRestingVelocity);
        EXPECT_EQ(-1, c->m_maxEntriesPerToiMidphaseCollideTask);
        EXPECT_EQ(-1, c->m_maxEntriesPerToiNarrowphaseCollideTask);
        EXPECT_EQ(0, capture.countId(0xF03243ED));
        zvpWorldCinfo_cleanup(storage);
    }
}

// A damaged record makes a world of bounded cost: a non-finite or inverted
// box gives way to the default one, counts past their limits are clamped,
// each reported once, and the world steps.
TEST(zvpWorldCinfo, WorldsMadeFromDamagedRecordsAreBounded)
{
    zvModuleRegistration::registerModule();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* name;
        // A plain function pointer accepts only lambdas without captures, so the NaN and infinity
        // are passed in as arguments.
        void (*damage)(C& c, float nan, float inf);
        zvUint32 id;
    };
    const Row rows[] = {
        {"nan box", [](C& c, float n, float) { c.m_broadPhaseWorldAabb.m_min.setAll(n); }, 0x1570B067},
        {"infinite box", [](C& c, float, float i) { c.m_broadPhaseWorldAabb.m_max.setAll(i); }, 0x1570B067},
        {"inverted box",
         [](C& c, float, float)
         {
             c.m_broadPhaseWorldAabb.m_min.setAll(10.0f);
             c.m_broadPhaseWorldAabb.m_max.setAll(-10.0f);
         },
         0x1570B067},
        {"box of infinite span",
         [](C& c, float, float)
         {
             // Each corner is finite, but the span is not: 3e38 - (-3e38) = 6e38 exceeds the
             // largest float, about 3.4e38, and overflows to infinity. Checking the corners alone
             // would let this box through.
             c.m_broadPhaseWorldAabb.m_min.setAll(-3e38f);
             c.m_broadPhaseWorldAabb.m_max.setAll(3e38f);
         },
         0x1570B067},
        {"query size", [](C& c, float, float) { c.m_broadPhaseQuerySize = 0x7FFFFFFF; }, 0x2F41A5E5},
        {"solver iterations", [](C& c, float, float) { c.m_solverIterations = 0x7FFFFFFF; }, 0x2F41A5E3},
        {"solver micro-steps", [](C& c, float, float) { c.m_solverMicrosteps = 0x7FFFFFFF; }, 0x2F41A5E4},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        C c;
        c.m_simulationType = C::SIMULATION_TYPE_CONTINUOUS;
        row.damage(c, nan, inf);
        // The capture has to be open before the pile is built, because the message is raised while
        // the world is being made from the record.
        zvTest::MessageCapture capture;
        zvTest::Pile pile(c);
        EXPECT_EQ(1, capture.countId(row.id)) << capture.text();
        const zvpWorld* w = pile.m_world;
        const C defaults;
        if (row.id == 0x1570B067)
        {
            // Only x, y and z are compared; the fourth lane carries no extent.
            EXPECT_TRUE(w->m_broadPhaseExtents[0].allExactlyEqual<3>(defaults.m_broadPhaseWorldAabb.m_min));
            EXPECT_TRUE(w->m_broadPhaseExtents[1].allExactlyEqual<3>(defaults.m_broadPhaseWorldAabb.m_max));
        }
        // The limits are checked for every row, so a damaged box must not disturb the counts
        // either.
        EXPECT_LE(w->m_broadPhaseQuerySize, C::MAX_BROADPHASE_QUERY_SIZE);
        EXPECT_LE(w->m_dynamicsStepInfo.m_solverInfo.m_numSteps, C::MAX_SOLVER_ITERATIONS);
        EXPECT_LE(w->m_dynamicsStepInfo.m_solverInfo.m_numMicroSteps, C::MAX_SOLVER_MICROSTEPS);
        // Four boxes stand 1.5 apart along x and start at height 1.0. After 30 steps their centres
        // must lie between 0.45 and 0.55, which shows the world really simulates rather than
        // merely being constructed.
        for (int i = 0; i < 4; i++)
            pile.addBox(1.5f * float(i), 1.0f, 0.0f);
        for (int i = 0; i < 30; i++)
            ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, pile.step());
        for (const zvpRigidBody* b : pile.m_bodies)
            EXPECT_NEAR(0.5f, b->getPosition().getComponent<1>(), 0.05f) << "the boxes rest on the ground";
    }
}
