/*
 * Checks the null contact manager and its factory, the null collision filter, and the table from
 * which a dispatcher picks a contact manager factory for two response types. The factories here
 * hand out a manager that is their own member, so the manager lives exactly as long as its factory
 * and callers receive no reference to it.
 */
#include <Rigidsim/Dynamics/World/ContactMgr/zvpNullContactMgr.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Collide/Shape/zvpSingleShapeContainer.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    /// Stands for the simple-constraint and report factories; tells its managers apart by type.
    class TypedFactory : public zvpContactMgrFactory
    {
    public:
        // The manager is a member, so its memory goes away with the factory. Marking it as not
        // owned keeps reference counting from trying to free it separately.
        explicit TypedFactory(int type) : m_mgr(type) { m_mgr.setNotOwned(); }
        zvpContactMgr* createContactMgr(const zvpCollidable&, const zvpCollidable&, const zvpCollisionInput&) override
        {
            return &m_mgr;
        }
        class Mgr : public zvpNullContactMgr
        {
        public:
            explicit Mgr(int type) { m_type = type; }
        } m_mgr;
    };
} // namespace

TEST(zvpNullContactMgr, FactoryHandsOutItsOneManager)
{
    zvpNullContactMgrFactory* factory = new zvpNullContactMgrFactory;
    zvpCollidable a, b;
    zvpCollisionInput input;
    zvpContactMgr* first = factory->createContactMgr(a, b, input);
    zvpContactMgr* second = factory->createContactMgr(b, a, input);
    EXPECT_EQ(&factory->m_contactMgr, first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(zvpContactMgr::TYPE_NULL_CONTACT_MGR, first->m_type);
    EXPECT_EQ(0xFFFF0001u, first->m_memSizeAndRefCount) << "no reference added";

    // Starts as a failure so that the success seen below must have been written by the call.
    zvResult r = ZV_FAILURE;
    first->reserveContactPoints(r, 10);
    EXPECT_EQ(ZV_SUCCESS, r);
    factory->removeReference();
}

TEST(zvpNullContactMgr, NullFilterAcceptsEveryQuery)
{
    const zvpNullCollisionFilter filter;
    EXPECT_EQ(zvUint32(zvpCollisionFilter::ZV_FILTER_NULL), filter.m_type);
    zvpCollidable a, b;
    // All bits are set, so the pair is not accepted merely because its filter info is zero.
    a.m_broadPhaseHandle.m_collisionFilterInfo = 0xFFFFFFFF;
    zvpCollisionInput input;
    zvpSingleShapeContainer container;
    zvpShapeRayCastInput shapeRay;
    zvpWorldRayCastInput worldRay;
    worldRay.m_filterInfo = 0x12345678;
    EXPECT_TRUE(filter.isCollisionEnabled(a, b));
    EXPECT_TRUE(filter.isCollisionEnabled(input, a, b, container, container, 0, 1));
    EXPECT_TRUE(filter.isCollisionEnabled(input, a, b, container, 2));
    EXPECT_TRUE(filter.isCollisionEnabled(shapeRay, container, 3));
    EXPECT_TRUE(filter.isCollisionEnabled(worldRay, a));
}

TEST(zvpNullContactMgr, RegistrationLetsTheLaterResponseTypeWin)
{
    zvpCollisionDispatcher* d = new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL);
    TypedFactory* simple = new TypedFactory(zvpContactMgr::TYPE_SIMPLE_CONSTRAINT_CONTACT_MGR);
    TypedFactory* report = new TypedFactory(zvpContactMgr::TYPE_REPORT_CONTACT_MGR);
    // Registration takes over the caller's reference, leaving one per table cell. Row 1 and column
    // 1 hold six such cells each and share (1, 1), so the count is 6 + 6 - 1 = 11.
    zvpRegisterWorldContactMgrFactories(*d, simple, report);
    // Type 1 keeps the cells of the pairs that hold no 2 or 3: (1, b) and (b, 1) for b of 0, 1, 4..7.
    EXPECT_EQ(11, simple->getReferenceCount()) << "the caller's reference was handed over";

    zvpCollidable a, b;
    zvpCollisionInput input;
    // Reads the manager's type to tell which factory sits in a cell; the collidables only fill the
    // parameters.
    const auto mgrType = [&](int ra, int rb)
    { return d->getContactMgrFactory(ra, rb)->createContactMgr(a, b, input)->m_type; };
    struct Row
    {
        int m_a, m_b, m_type;
    };
    // Type 3 overrides 2, and 2 overrides 1, whichever side it is on: (1, 2) and (2, 1) give the
    // report manager, while (2, 3) gives the null one.
    const Row rows[] = {
        {1, 1, zvpContactMgr::TYPE_SIMPLE_CONSTRAINT_CONTACT_MGR},
        {1, 3, zvpContactMgr::TYPE_NULL_CONTACT_MGR},
        {3, 1, zvpContactMgr::TYPE_NULL_CONTACT_MGR},
        {2, 1, zvpContactMgr::TYPE_REPORT_CONTACT_MGR},
        {1, 2, zvpContactMgr::TYPE_REPORT_CONTACT_MGR},
        {2, 3, zvpContactMgr::TYPE_NULL_CONTACT_MGR},
        {3, 3, zvpContactMgr::TYPE_NULL_CONTACT_MGR},
        {0, 1, zvpContactMgr::TYPE_SIMPLE_CONSTRAINT_CONTACT_MGR},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.m_type, mgrType(row.m_a, row.m_b)) << row.m_a << ", " << row.m_b;
    zvpContactMgr* none = d->getContactMgrFactory(3, 1)->createContactMgr(a, b, input);
    EXPECT_EQ(none, d->getContactMgrFactory(1, 3)->createContactMgr(b, a, input)) << "every pair shares one manager";

    // This extra reference lets the count be read after the dispatcher is gone: 11 + 1 = 12, and
    // the dispatcher gives back 11, leaving 1.
    simple->addReference();
    d->removeReference();
    EXPECT_EQ(1, simple->getReferenceCount()) << "the dispatcher kept the factories alive";
    simple->removeReference();
}
