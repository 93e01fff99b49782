/*
 * Checks how singletons are started and shut down, first on small hand-made lists and then on the
 * real base system. A list node carries a name, a create function and the address of the instance
 * pointer. A create function returns null while something it needs is absent, and the system is
 * expected to come back to it later. The hand-made lists share s_a, s_b and the logs of creations
 * and releases, so a test resets what it reads before using it.
 */
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/DebugUtil/TraceStream/zvTraceStream.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Hardware/zvHardwareInfo.h>
#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // Logs its id when destroyed, so that the order of releases can be compared with the order of
    // creation.
    struct Probe : public zvReferencedObject
    {
        explicit Probe(int id) : m_id(id) {}
        ~Probe() override { s_released.push_back(m_id); }
        int m_id;
        static std::vector<int> s_released;
    };
    std::vector<int> Probe::s_released;

    zvReferencedObject* s_a = ZV_NULL;
    zvReferencedObject* s_b = ZV_NULL;
    std::vector<char> s_created;

    zvReferencedObject* createA()
    {
        s_created.push_back('A');
        return new Probe('A');
    }
    zvReferencedObject* createB()
    {
        // B needs A.
        if (s_a == ZV_NULL)
        {
            return ZV_NULL;
        }
        s_created.push_back('B');
        return new Probe('B');
    }
    // This and createCycleB each wait for the other's pointer, so neither can succeed, in whatever
    // order the list is walked.
    zvReferencedObject* createCycleA()
    {
        return s_b ? new Probe('A') : ZV_NULL;
    }
    zvReferencedObject* createCycleB()
    {
        return s_a ? new Probe('B') : ZV_NULL;
    }

    // A node takes an untyped address of the instance pointer. Through it the system stores the
    // instance and sets the pointer back to null on quit.
    void** slot(zvReferencedObject** p)
    {
        return reinterpret_cast<void**>(p);
    }

    std::vector<std::string> names(zvSingletonInitNode* list)
    {
        std::vector<std::string> out;
        for (; list; list = list->m_next)
        {
            out.push_back(list->m_name);
        }
        return out;
    }
} // namespace

TEST(zvBaseSystem, SingletonsFollowTheirDependencies)
{
    s_a = s_b = ZV_NULL;
    s_created.clear();
    Probe::s_released.clear();
    zvSingletonInitNode* list = ZV_NULL;
    zvSingletonInitNode a("A", createA, slot(&s_a), true);
    zvSingletonInitNode b("B", createB, slot(&s_b), true);
    zvSingletonInitNode shared("Shared", ZV_NULL, slot(&s_b), true);
    a.pushFront(list);
    b.pushFront(list); // B is first on the list but needs A

    zvBaseSystem::initSingletons(list);
    // B is tried first but returns null, as s_a is still null; A is made next, and B on a later
    // try. The failed try leaves no record, because createB logs only after its check.
    EXPECT_EQ(s_created, (std::vector<char>{'A', 'B'}));
    // The list started as B, A and now follows the order of creation. Quitting releases in the
    // reverse order, so B goes before the A it depends on.
    EXPECT_EQ(names(list), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(zvSingletonInitNode::findByName(list, "B"), &b);
    EXPECT_EQ(zvSingletonInitNode::findByName(list, "C"), nullptr);

    zvBaseSystem::quitSingletons(list);
    EXPECT_EQ(Probe::s_released, (std::vector<int>{'B', 'A'}));
    EXPECT_EQ(s_a, nullptr);
    EXPECT_EQ(s_b, nullptr);
}

TEST(zvBaseSystem, SingletonCycleIsReportedAndEnds)
{
    s_a = s_b = ZV_NULL;
    zvSingletonInitNode* list = ZV_NULL;
    zvSingletonInitNode a("A", createCycleA, slot(&s_a), true);
    zvSingletonInitNode b("B", createCycleB, slot(&s_b), true);
    a.pushFront(list);
    b.pushFront(list);
    zvTest::MessageCapture cap;
    zvBaseSystem::initSingletons(list);
    // Once neither singleton can be made, the loop has to end with a single report instead of
    // running on. Both nodes stay on the list with their pointers null.
    EXPECT_EQ(cap.countId(0x14DB3060), 1);
    EXPECT_TRUE(cap.contains("cycle detected in singleton construction"));
    EXPECT_EQ(s_a, nullptr);
    EXPECT_EQ(s_b, nullptr);
    EXPECT_EQ(names(list).size(), 2u);
}

TEST(zvBaseSystem, SyncTakesOverNamedInstances)
{
    s_a = s_b = ZV_NULL;
    // Plays the instance that another module has already created; its slot is a local pointer,
    // apart from s_a.
    zvReferencedObject* otherA = new Probe('a');
    zvReferencedObject* otherSlot = otherA;
    zvSingletonInitNode* other = ZV_NULL;
    zvSingletonInitNode oa("A", createA, slot(&otherSlot), true);
    oa.pushFront(other);

    zvSingletonInitNode* own = ZV_NULL;
    zvSingletonInitNode a("A", createA, slot(&s_a), true);
    zvSingletonInitNode b("B", createB, slot(&s_b), true);
    a.pushFront(own);
    b.pushFront(own);
    zvBaseSystem::syncSingletons(own, other);
    EXPECT_EQ(s_a, otherA);
    // Sync finds the node of the same name, takes over its pointer and adds a reference: 1 from
    // the creation above plus 1 for the own list.
    EXPECT_EQ(otherA->getReferenceCount(), 2);
    s_created.clear();
    // B is missing in the other module: created here.
    zvBaseSystem::initSingletons(own);
    // The slot of A is already filled, so init passes over it and createA does not run.
    EXPECT_EQ(s_created, (std::vector<char>{'B'}));
    EXPECT_NE(s_b, nullptr);
    // B was made here and not taken over, so it is released by hand. The unsync then has only the
    // reference on A to give back, which brings the count from 2 to 1.
    s_b->removeReference();
    s_b = ZV_NULL;
    zvBaseSystem::unsyncSingletons(own, other);
    EXPECT_EQ(s_a, nullptr);
    EXPECT_EQ(otherA->getReferenceCount(), 1);
    otherA->removeReference();
}

TEST(zvBaseSystemDeathTest, EmptySingletonListPrintsItsBanner)
{
    // In this style the child runs the test binary afresh rather than going on from a fork, which
    // could inherit locks held by other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A death test matches its pattern against the child's stderr, so the child first points
    // stdout there to have a banner printed on either stream seen.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            zvSingletonInitNode* empty = ZV_NULL;
            zvBaseSystem::initSingletons(empty);
        },
        "The singletons list is empty - the static variable constructors have");
}

namespace
{
    int s_featureCalls = 0;
    // Counts its calls, so that a second init can be shown not to run it again.
    void productFeatures()
    {
        s_featureCalls++;
    }
    int silentReport(const char*, void*)
    {
        return 0;
    }
} // namespace

TEST(zvBaseSystemDeathTest, InitAndQuitAreIdempotent)
{
    // The child quits before any init, then initialises twice and quits twice. The second init
    // must keep the same hardware info instance and leave the feature count at 1, and the second
    // quit must succeed with nothing left to release. It ends through _Exit, which skips static
    // destructors and exit handlers, so the exit code depends on these checks alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in a child process: init replaces the error handler and the router.
    EXPECT_EXIT(
        {
            int failures = 0;
            auto check = [&](bool ok, const char* what)
            {
                // Failures are counted and not asserted, because a failed expectation inside the
                // child would not reach the parent. The exit code carries the result, and the text
                // on stderr names the step.
                if (!ok)
                {
                    std::fprintf(stderr, "check failed: %s\n", what);
                    failures++;
                }
            };
            zvMemoryRouter* router = zvMemoryRouter::getInstancePtr();
            zvMemoryRouter::setThreadRouter(ZV_NULL);
            zvBaseSystem::setProductFeaturesFunction(productFeatures);
            zvModuleRegistration::registerModule();
            check(zvBaseSystem::quit() == ZV_SUCCESS, "quit before init");
            check(!zvBaseSystem::isInitialized(), "not initialised");
            check(zvBaseSystem::init(router, silentReport) == ZV_SUCCESS, "init");
            check(zvBaseSystem::isInitialized(), "initialised");
            zvHardwareInfo* hw = zvHardwareInfo::getInstancePtr();
            zvTraceStream* trace = zvTraceStream::getInstancePtr();
            check(hw != ZV_NULL && trace != ZV_NULL, "singletons created");
            check(zvDummySingleton::getInstancePtr() != ZV_NULL, "dummy created");
            check(zvFileSystem::getInstancePtr() != ZV_NULL, "file system installed");
            check(s_featureCalls == 1, "features ran");
            zvDefaultClassNameRegistry* classNames = zvDefaultClassNameRegistry::getInstancePtr();
            check(classNames != ZV_NULL && classNames->getClassByName("zvReferencedObject") != ZV_NULL,
                  "base classes registered by name");
            zvTypeInfoRegistry* typeInfos = zvTypeInfoRegistry::getInstancePtr();
            check(typeInfos != ZV_NULL && typeInfos->getTypeInfo("zvGeometry") != ZV_NULL,
                  "base type infos registered");
            check(zvMemoryRouter::getInstancePtr() == router, "router installed");
            check(zvBaseSystem::init(router, silentReport) == ZV_SUCCESS, "second init");
            check(zvHardwareInfo::getInstancePtr() == hw, "nothing recreated");
            check(s_featureCalls == 1, "features once");
            check(zvBaseSystem::quit() == ZV_SUCCESS, "quit");
            check(zvHardwareInfo::getInstancePtr() == ZV_NULL, "released");
            check(zvFileSystem::getInstancePtr() == ZV_NULL, "file system released");
            check(zvMemoryRouter::getInstancePtr() == ZV_NULL, "router cleared");
            check(zvBaseSystem::quit() == ZV_SUCCESS, "second quit");
            std::fflush(stderr);
            std::_Exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
