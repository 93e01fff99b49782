/*
 * Checks the lists of callbacks and extensions that a world keeps, and how it reports misuse of
 * them. A table drives one sequence of adds and removals over the listener arrays, using plain
 * addresses in place of real listeners. Extensions follow different rules, counting references and
 * filling a freed slot from the end, so they have a test of their own that logs attach and detach
 * calls. The last test overfills the violated constraint array and checks what reaches a live
 * listener. Message captures are scoped tightly, so a count covers just the calls made since the
 * capture began or was cleared.
 */
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>
#include <Rigidsim/Dynamics/World/Extension/zvpWorldExtension.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpTestWorld.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    /// Every listener array as the same operations over a placeholder pointer.
    struct ArrayRow
    {
        // Used as the trace label, so a failure inside the shared loop names the array it came
        // from.
        const char* m_name;
        // Plain function pointers suffice because the lambdas that fill them capture nothing. The
        // void pointer lets one loop serve unrelated listener types.
        void (*m_add)(zvpWorld&, void*);
        void (*m_remove)(zvpWorld&, void*);
        int (*m_size)(const zvpWorld&);
        void* (*m_at)(const zvpWorld&, int);
        zvUint32 m_addId;
        const char* m_addText;
        zvUint32 m_removeId;
        const char* m_removeText;
    };

// The static_cast from void* turns any address into a listener pointer without looking at the
// object, so a row may be handed the address of an int. MEMBER is both stringized for the label
// and used to reach the array, which keeps the two in step.
#define ROW(NAME, TYPE, MEMBER, ADD_ID, ADD_TEXT, REMOVE_ID, REMOVE_TEXT)                                              \
    ArrayRow                                                                                                           \
    {                                                                                                                  \
#MEMBER, [](zvpWorld & w, void* l) { w.add##NAME(static_cast<TYPE*>(l)); }, [](zvpWorld & w, void* l)          \
        { w.remove##NAME(static_cast<TYPE*>(l)); }, [](const zvpWorld& w)                                              \
        { return w.MEMBER.getSize(); }, [](const zvpWorld& w, int i)                                                   \
        { return static_cast<void*>(w.MEMBER[i]); }, ADD_ID, ADD_TEXT, REMOVE_ID, REMOVE_TEXT                          \
    }

    // Ids are not unique across rows: the post simulation and post integrate rows share both ids
    // and texts, and the deletion and impulse limit rows share ids but differ in text. The test
    // therefore needs a fresh capture for each row and checks the text as well as the id.
    const ArrayRow s_arrays[] = {
        ROW(ActionListener, zvpActionListener, m_actionListeners, 0x7D1E9387,
            "You tried to add a world action listener twice", 0x52E10E50,
            "You tried to remove a world action listener, which was never added"),
        ROW(EntityListener, zvpEntityListener, m_entityListeners, 0x41FECF63,
            "You tried to add a world entity listener twice", 0x7E5DCF64,
            "You tried to remove a world entity listener, which was never added"),
        ROW(PhantomListener, zvpPhantomListener, m_phantomListeners, 0x4AA03AAF, "zvpPhantomListener", 0x25CE777C,
            "You tried to remove a zvpPhantomListener, which was never added"),
        ROW(WorldConstraintListener, zvpConstraintListener, m_constraintListeners, 0x1A5B73B6,
            "You tried to add a world constraint listener twice", 0x14E7D731,
            "You tried to remove a world constraint listener, which was never added"),
        ROW(WorldDeletionListener, zvpWorldDeletionListener, m_worldDeletionListeners, 0x2AD1617F,
            "You tried to add a world deletion listener twice", 0x12F005E2,
            "You tried to remove a world deletion listener, which was never added"),
        ROW(IslandActivationListener, zvpIslandActivationListener, m_islandActivationListeners, 0x1A14BF93,
            "You tried to add a world activation listener twice", 0x137408F4,
            "You tried to remove a world activation listener, which was never added"),
        ROW(WorldPostSimulationListener, zvpWorldPostSimulationListener, m_worldPostSimulationListeners, 0x619DAE7F,
            "You tried to add a world post simulation listener twice", 0x5EB3CB29,
            "You tried to remove a world post simulation listener, which was never added"),
        ROW(WorldPostIntegrateListener, zvpWorldPostIntegrateListener, m_worldPostIntegrateListeners, 0x619DAE7F,
            "You tried to add a world post simulation listener twice", 0x5EB3CB29,
            "You tried to remove a world post simulation listener, which was never added"),
        ROW(WorldPostCollideListener, zvpWorldPostCollideListener, m_worldPostCollideListeners, 0x63A352B1,
            "You tried to add a world post detection listener twice", 0x67C333B0,
            "You tried to remove a world post detection listener, which was never added"),
        ROW(IslandPostIntegrateListener, zvpIslandPostIntegrateListener, m_islandPostIntegrateListeners, 0x4654251A,
            "You tried to add a island post simulation listener twice", 0x143FDEF2,
            "You tried to remove a island post simulation listener, which was never added"),
        ROW(IslandPostCollideListener, zvpIslandPostCollideListener, m_islandPostCollideListeners, 0x5C983E76,
            "You tried to add a island post detection listener twice", 0x60701A8C,
            "You tried to remove a island post detection listener, which was never added"),
        ROW(ContactListener, zvpContactListener, m_contactListeners, 0x1DEBCC37,
            "You tried to add a world collision listener twice", 0x6C3FE017,
            "You tried to remove a world collision listener, which was never added"),
        ROW(ContactImpulseLimitBreachedListener, zvpContactImpulseLimitBreachedListener,
            m_contactImpulseLimitBreachedListeners, 0x2AD1617F,
            "You tried to add a zvpContactImpulseLimitBreachedListener twice", 0x12F005E2,
            "You tried to remove a zvpContactImpulseLimitBreachedListener, which was never added"),
    };
#undef ROW

    class Extension : public zvpWorldExtension
    {
    public:
        // The log is borrowed and must outlive the extension; several extensions write to one log
        // so that their relative order shows.
        Extension(int id, std::vector<std::string>* log) : zvpWorldExtension(id), m_log(log) {}
        void performAttachments(zvpWorld* world) override
        {
            // Comparing with m_world pins the order: the world must be stored before this callback
            // runs, or the suffix spoils the expected log entry.
            m_log->push_back("attach " + std::to_string(m_id) + (world == m_world ? "" : " (world not set)"));
        }
        void performDetachments(zvpWorld* world) override
        {
            // The mirror case: m_world must still be set during the callback and is cleared only
            // afterwards, which the extension test confirms by finding it null.
            m_log->push_back("detach " + std::to_string(m_id) + (world == m_world ? "" : " (world cleared early)"));
        }
        std::vector<std::string>* m_log;
    };

    class ViolationCounter : public zvpConstraintListener
    {
    public:
        void constraintViolatedCallback(zvpConstraintInstance* c) override { m_seen.push_back(c); }
        std::vector<zvpConstraintInstance*> m_seen;
    };
} // namespace

TEST(zvpWorldListeners, EveryArrayReportsDuplicatesAndMissingRemovals)
{
    zvTest::TestWorld world;
    world->markForWrite();
    // Only the addresses matter. They are distinct, so a slot can be matched to the add that
    // filled it.
    int a = 0, b = 0;
    for (const ArrayRow& row : s_arrays)
    {
        SCOPED_TRACE(row.m_name);
        zvTest::MessageCapture capture;
        row.m_add(*world, &a);
        row.m_add(*world, &b);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        // The duplicate is reported yet still stored, so the array now reads a, b, a.
        row.m_add(*world, &a);
        EXPECT_EQ(1, capture.countId(row.m_addId));
        EXPECT_TRUE(capture.contains(row.m_addText));
        ASSERT_EQ(3, row.m_size(*world)) << "a duplicate is registered again";

        capture.clear();
        // Removal nulls the first match and shifts nothing: a, b, a becomes null, b, a. Code that
        // walks these arrays has to expect null slots, and indices held by a running loop stay
        // valid.
        row.m_remove(*world, &a);
        EXPECT_EQ(3, row.m_size(*world)) << "removal keeps the slot";
        EXPECT_EQ(ZV_NULL, row.m_at(*world, 0));
        EXPECT_EQ(&b, row.m_at(*world, 1));
        EXPECT_EQ(&a, row.m_at(*world, 2)) << "the first slot holding it is cleared";
        EXPECT_TRUE(capture.lines().empty()) << capture.text();

        // This address was not added, so the removal must report and leave both the size and the
        // surviving second entry alone.
        int missing = 0;
        row.m_remove(*world, &missing);
        EXPECT_EQ(1, capture.countId(row.m_removeId));
        EXPECT_TRUE(capture.contains(row.m_removeText));
        EXPECT_EQ(3, row.m_size(*world));
        EXPECT_EQ(&a, row.m_at(*world, 2)) << "a missing remove changes nothing";
    }
    world->unmarkForWrite();
}

TEST(zvpWorldListeners, ExtensionsAttachDetachAndCountReferences)
{
    zvTest::TestWorld world;
    world->markForWrite();
    std::vector<std::string> log;
    // Each extension starts with one reference, held by the test. Attaching adds one, hence the
    // count of 2 below.
    Extension* e[3] = {new Extension(1, &log), new Extension(2, &log), new Extension(3, &log)};
    for (Extension* x : e)
        world->addWorldExtension(x);
    EXPECT_EQ((std::vector<std::string>{"attach 1", "attach 2", "attach 3"}), log);
    EXPECT_EQ(2, e[0]->getReferenceCount());
    EXPECT_EQ(&*world, e[1]->m_world);
    EXPECT_EQ(e[1], world->findWorldExtension(2));
    EXPECT_EQ(ZV_NULL, world->findWorldExtension(7));
    {
        zvTest::MessageCapture capture;
        // The id -1 gets a report on top of the null result, whereas an unknown id such as 7 is
        // only expected to give null.
        EXPECT_EQ(ZV_NULL, world->findWorldExtension(-1));
        EXPECT_EQ(1, capture.countId(0x3A89E12D));
        // A repeated add reports but still appends and takes another reference: four entries, and
        // a count of 3 for the third extension.
        world->addWorldExtension(e[2]);
        EXPECT_EQ(1, capture.countId(0x34A7E8B5));
        EXPECT_EQ(4, world->m_worldExtensions.getSize()) << "appended again";
        EXPECT_EQ(3, e[2]->getReferenceCount());
        // One removal takes out one copy and one reference, so the array is back to extensions 1,
        // 2, 3 and the third has a count of 2.
        world->removeWorldExtension(e[2]); // the later copy stays
    }
    // Drops the entries made by the duplicate add and its removal, so the next comparison sees a
    // single detach.
    log.clear();
    // Unlike the listener arrays, this one shrinks at once and does not keep order: 1, 2, 3
    // becomes 3, 2.
    world->removeWorldExtension(e[0]);
    EXPECT_EQ((std::vector<std::string>{"detach 1"}), log);
    EXPECT_EQ(ZV_NULL, e[0]->m_world);
    EXPECT_EQ(1, e[0]->getReferenceCount());
    ASSERT_EQ(2, world->m_worldExtensions.getSize());
    EXPECT_EQ(e[2], world->m_worldExtensions[0]) << "the last moves into the freed slot";
    EXPECT_EQ(e[1], world->m_worldExtensions[1]);
    {
        zvTest::MessageCapture capture;
        // A second removal must not release a reference again; the count of 1 checked at the end
        // would otherwise fail.
        world->removeWorldExtension(e[0]);
        EXPECT_EQ(1, capture.countId(0x34A7E8B2));
        EXPECT_EQ(2, world->m_worldExtensions.getSize());
    }
    world->removeWorldExtension(e[1]);
    world->removeWorldExtension(e[2]);
    for (Extension* x : e)
    {
        EXPECT_EQ(1, x->getReferenceCount());
        x->removeReference();
    }
    world->unmarkForWrite();
}

TEST(zvpWorldListeners, ViolatedConstraintsReportTheFirst128OncePerRun)
{
    // The report is expected once per run, so it is switched on first; were it already disabled in
    // this process, the count below would be 0.
    zvError::getInstance().setEnabled(int(0x34FE3455), true);
    zvTest::TestWorld world;
    world->markForWrite();
    ViolationCounter listener, removed;
    world->addWorldConstraintListener(&removed);
    world->addWorldConstraintListener(&listener);
    // Removed before anything fires, this listener leaves a null slot behind. The firing pass must
    // skip it and then compact the array from two slots to one.
    world->removeWorldConstraintListener(&removed);

    // Distinct addresses stand for constraints and are only compared here. With 200 of them
    // against a capacity of 128, the last 72 are dropped.
    std::vector<int> fakeConstraints(200);
    const auto record = [&]
    {
        for (int& c : fakeConstraints)
            world->m_violatedConstraintArray->record(reinterpret_cast<zvpConstraintInstance*>(&c));
    };
    zvTest::MessageCapture capture;
    record();
    world->fireViolatedConstraintCallbacks();
    ASSERT_EQ(128u, listener.m_seen.size());
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(reinterpret_cast<zvpConstraintInstance*>(&fakeConstraints[i]), listener.m_seen[i]);
    EXPECT_TRUE(removed.m_seen.empty());
    EXPECT_EQ(1, world->m_constraintListeners.getSize()) << "the pass compacts removed slots";
    // Firing empties the array, which lets the second round record from the start again.
    EXPECT_EQ(0, world->m_violatedConstraintArray->m_numConstraints.load());
    record();
    // The second round goes through the other entry point and delivers 128 more, 256 in total. It
    // overflows again, but the capture spans both rounds and still holds one report.
    world->processViolatedConstraints();
    EXPECT_EQ(256u, listener.m_seen.size());
    EXPECT_EQ(1, capture.countId(0x34FE3455)) << "once per run";
    EXPECT_EQ(0, world->m_violatedConstraintArray->m_numConstraints.load());
    world->unmarkForWrite();
}
