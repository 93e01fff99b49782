/*
 * Tests the access marks that a world and its broadphase carry, and the guards that consult them.
 * Most tests put the marks into a known state, call one world operation, then read mark counts and
 * captured reports. Where the order of two marks matters, a probe replaces the error handler and
 * samples the state at the moment of a report, since the end state alone would look the same
 * either way. Marks are paired by hand, so each test undoes its own, and a mark left over would
 * disturb the calls that follow.
 */
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Object/zvReferencedObjectLock.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Error/zvDefaultError.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpIslandTestWorld.h>
#include <Support/zvpTestWorld.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
    typedef zvTest::TestWorld TestWorld;

    /// Runs a probe at every report while it lives, so a test can see the
    /// state at the moment an operation met a broken mark.
    class ReportProbe
    {
    public:
        // The extra reference keeps the previous handler alive while it is replaced; the
        // destructor then hands that same handler back. Probes therefore have to nest, with the
        // last one created destroyed first.
        explicit ReportProbe(std::function<void(int id)> probe) : m_probe(std::move(probe))
        {
            m_previous = zvError::getInstancePtr();
            m_previous->addReference();
            zvError::replaceInstance(new zvDefaultError(&ReportProbe::onLine, this));
        }
        ~ReportProbe() { zvError::replaceInstance(m_previous); }

    private:
        // Takes the hexadecimal id after the first "[0x" in the text, so "[0xF0232344]" yields
        // 0xF0232344. Text without such a bracket still runs the probe, with id 0.
        static int onLine(const char* text, void* self)
        {
            unsigned id = 0;
            if (const char* bracket = std::strstr(text, "[0x"))
                id = unsigned(std::strtoul(bracket + 3, ZV_NULL, 16));
            static_cast<ReportProbe*>(self)->m_probe(int(id));
            return 0;
        }
        std::function<void(int)> m_probe;
        zvError* m_previous;
    };
} // namespace

TEST(zvpWorldMarks, WriteMarkTakesWorldThenBroadPhaseAndReleasesInReverse)
{
    TestWorld world;
    std::vector<int> worldMarksAtReport;
    {
        // A read mark on the broadphase makes its write mark report: by then the world must be marked.
        world.broadPhaseCheck().markForRead();
        // Each report appends the world's mark count at that instant. The first entry is the
        // telling one: 1 means the world was marked before the broadphase was touched, 0 would
        // mean the reverse order.
        ReportProbe probe([&](int) { worldMarksAtReport.push_back(world->m_multiThreadCheck.getMarkCount()); });
        world->markForWrite();
    }
    ASSERT_FALSE(worldMarksAtReport.empty());
    EXPECT_EQ(1, worldMarksAtReport.front()) << "the world is marked first";
    // The broadphase now carries the read mark set above as well as the write mark from the
    // world's call, so the marks come off one by one instead of through the world.
    world->m_multiThreadCheck.unmarkForWrite();
    world.broadPhaseCheck().unmarkForRead();
    world.broadPhaseCheck().unmarkForWrite();
    EXPECT_EQ(zvMultiThreadCheck::UNMARKED, world.broadPhaseCheck().getThreadId());

    worldMarksAtReport.clear();
    // Marking the world's own check directly bypasses the broadphase, which sets up the mismatch
    // that the unmark must report.
    world->m_multiThreadCheck.markForWrite();
    {
        // The broadphase holds no mark: its unmark reports, and the world must still be marked.
        ReportProbe probe([&](int) { worldMarksAtReport.push_back(world->m_multiThreadCheck.getMarkCount()); });
        world->unmarkForWrite();
    }
    ASSERT_FALSE(worldMarksAtReport.empty());
    EXPECT_EQ(1, worldMarksAtReport.front()) << "the broadphase is unmarked first";
    EXPECT_EQ(0, world->m_multiThreadCheck.getMarkCount());
}

TEST(zvpWorldMarks, ReadMarksAreRecursiveOnBoth)
{
    TestWorld world;
    zvTest::MessageCapture capture;
    // Even with THIS_OBJECT_ONLY the broadphase is marked read-only along with the world.
    world->markForRead(zvMultiThreadCheck::THIS_OBJECT_ONLY);
    EXPECT_EQ(zvMultiThreadCheck::MARKED_RO, world->m_multiThreadCheck.getThreadId());
    EXPECT_EQ(zvMultiThreadCheck::MARKED_RO, world.broadPhaseCheck().getThreadId());
    world->unmarkForRead();
    EXPECT_EQ(zvMultiThreadCheck::UNMARKED, world->m_multiThreadCheck.getThreadId());
    EXPECT_EQ(zvMultiThreadCheck::UNMARKED, world.broadPhaseCheck().getThreadId());
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(zvpWorldMarks, LockIsReferenceLockWriteMarkAndCount)
{
    TestWorld world;
    // Locking the world counts on this singleton, so it is created before the lock and destroyed
    // only after the unlock.
    zvReferencedObjectLock::create();
    world->lock();
    EXPECT_EQ(1, world->m_isLocked);
    EXPECT_EQ(1, zvReferencedObjectLock::getInstance().getLockCount());
    EXPECT_TRUE(world->m_multiThreadCheck.isMarkedForWrite());
    // One lock call leaves one mark on the broadphase too, because it goes through the world's
    // write mark.
    EXPECT_EQ(1, world.broadPhaseCheck().getMarkCount());
    world->unlock();
    EXPECT_EQ(0, world->m_isLocked);
    EXPECT_EQ(0, zvReferencedObjectLock::getInstance().getLockCount());
    EXPECT_EQ(0, world->m_multiThreadCheck.getMarkCount());
    zvReferencedObjectLock::destroy();
}

TEST(zvpWorldMarks, AccessCheckingSwitch)
{
    TestWorld world;
    zvTest::MessageCapture capture;
    EXPECT_EQ(zvpWorld::MT_ACCESS_CHECKING_ENABLED, world->getMultithreadedAccessChecking());
    world->setMultithreadedAccessChecking(zvpWorld::MT_ACCESS_CHECKING_DISABLED);
    EXPECT_EQ(zvpWorld::MT_ACCESS_CHECKING_DISABLED, world->getMultithreadedAccessChecking());
    // The switch has to reach both checks. The getter compares them, and reports nothing as long
    // as they agree.
    EXPECT_FALSE(world.broadPhaseCheck().isCheckingEnabled());
    world->setMultithreadedAccessChecking(zvpWorld::MT_ACCESS_CHECKING_ENABLED);
    EXPECT_TRUE(world.broadPhaseCheck().isCheckingEnabled());
    EXPECT_EQ(0, capture.countId(0xAD906241));

    // Disabling only the world's check splits the two states. The getter then answers with the
    // world's state and reports the difference.
    world->m_multiThreadCheck.disableChecks();
    EXPECT_EQ(zvpWorld::MT_ACCESS_CHECKING_DISABLED, world->getMultithreadedAccessChecking());
    EXPECT_EQ(1, capture.countId(0xAD906241)) << "the world's and the broadphase's states differ";
}

TEST(zvpWorldMarks, GuardsOnMarksAndSimulationType)
{
    struct Row
    {
        int m_simulationType;
        bool m_markForWrite;
        bool m_markForRead;
        bool m_reports;
    };
    // Either kind of mark satisfies the guard. With no mark it reports for the continuous
    // simulation but not for the multithreaded one.
    const Row rows[] = {
        {zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, false, false, true},
        {zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, true, false, false},
        {zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, false, true, false},
        {zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED, false, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.m_simulationType << row.m_markForWrite << row.m_markForRead);
        TestWorld::Options options;
        options.m_simulationType = row.m_simulationType;
        TestWorld world(options);
        if (row.m_markForWrite)
            world->markForWrite();
        if (row.m_markForRead)
            world->markForRead();
        // Starts after the marks are set, so only the guards' own reports are counted.
        zvTest::MessageCapture capture;
        world->checkMarkedOrMultithreaded();
        EXPECT_EQ(row.m_reports ? 1 : 0, capture.countId(0xF0232344));
        capture.clear();
        // Returns true even while a mark is held; the report is the only sign of it, so callers
        // cannot branch on the result.
        EXPECT_TRUE(world->checkUnmarked());
        EXPECT_EQ(row.m_markForWrite || row.m_markForRead ? 1 : 0, capture.countId(0xF032E323));
        if (row.m_markForWrite)
            world->unmarkForWrite();
        if (row.m_markForRead)
            world->unmarkForRead();
    }
}

TEST(zvpWorldMarks, ConstraintModificationSection)
{
    {
        // Without the section (not multithreaded): nothing, not even a report.
        TestWorld world;
        // With default options there is no section to enter, so begin and end must leave even the
        // island's own mark untouched.
        zvpSimulationIsland island(&*world);
        zvTest::MessageCapture capture;
        world->beginConstraintModification(&island);
        EXPECT_EQ(0, island.m_islandAccessMark.getMarkCount());
        world->endConstraintModification(&island);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
    TestWorld::Options options;
    options.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
    options.m_withSections = true;
    TestWorld world(options);
    zvpSimulationIsland island(&*world);
    {
        zvTest::MessageCapture capture;
        world->beginConstraintModification(&island);
        // The report does not stop the call: the island and the world's fixed island are both
        // marked anyway, and the end call must take both marks off again.
        EXPECT_EQ(1, capture.countId(0xF02134ED)) << "neither the write mark nor a collide job";
        EXPECT_EQ(1, island.m_islandAccessMark.getMarkCount());
        EXPECT_EQ(1, world.m_fixedIsland.m_islandAccessMark.getMarkCount());
        world->endConstraintModification(&island);
        EXPECT_EQ(1, capture.countId(0xF02134FD));
        EXPECT_EQ(0, island.m_islandAccessMark.getMarkCount());
        EXPECT_EQ(0, world.m_fixedIsland.m_islandAccessMark.getMarkCount());
    }
    {
        zvTest::MessageCapture capture;
        // Either condition silences the reports: first the world's write mark, then, with that
        // mark gone, a running collision job on the island.
        world->markForWrite();
        world->beginConstraintModification(&island);
        world->endConstraintModification(&island);
        world->unmarkForWrite();
        island.m_collisionJobRunning = 1; // a collide job holds the island
        world->beginConstraintModification(&island);
        world->endConstraintModification(&island);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
}

TEST(zvpWorldMarks, SortingABodysCollisionEntriesNeedsTheWorldMarkedForWriting)
{
    zvModuleRegistration::registerModule();
    zvTest::IslandWorld w;
    zvpRigidBody* body = w.add();
    // Created but not added, so it has no world whose mark could be checked.
    zvpRigidBody* outside = w.newBody();
    zvTest::MessageCapture capture;
    body->getCollidableRw()->getCollisionEntriesDeterministic();
    outside->getCollidableRw()->getCollisionEntriesDeterministic();
    EXPECT_EQ(0, capture.countId(0xF043D534)) << "written under the write mark, or outside any world";

    // The helper world starts out marked for writing. That mark is swapped for a read mark around
    // the second round and put back before the helper is destroyed.
    w.world()->unmarkForWrite();
    w.world()->markForRead();
    body->getCollidableRw()->getCollisionEntriesDeterministic();
    outside->getCollidableRw()->getCollisionEntriesDeterministic();
    w.world()->unmarkForRead();
    w.world()->markForWrite();
    // The capture covers both rounds, so a total of 1 also rules out a report from the body that
    // has no world.
    EXPECT_EQ(1, capture.countId(0xF043D534)) << "only the body in the read-marked world";
}
