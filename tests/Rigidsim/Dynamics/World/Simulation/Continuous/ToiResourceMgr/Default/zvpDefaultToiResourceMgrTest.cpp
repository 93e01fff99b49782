/*
 * Checks the default manager of time-of-impact resources: its begin call fills in the limits and
 * takes a scratchpad from the thread's solver allocator, and its end call gives the block back. A
 * recording allocator stands in for the solver allocator and can grant more than requested, less,
 * or nothing, while its event list shows each block taken and returned. The remaining tests cover
 * the listener answers and where the class record can be found.
 */
#include <Rigidsim/Dynamics/World/Simulation/Continuous/ToiResourceMgr/Default/zvpDefaultToiResourceMgr.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    /// Grants the request plus m_extra bytes (less for a negative value), or nothing when m_fail is set.
    class GrantingAllocator : public zvTest::RecordingAllocator
    {
    public:
        // The size goes both ways: the request comes in and the granted size goes out. With
        // m_extra at 128, a request of 131072 becomes 131200, and a block of that size is really
        // allocated and recorded.
        void* allocateBuffer(int& size) override
        {
            if (m_fail)
                return ZV_NULL;
            size += m_extra;
            return allocateBlock(size);
        }
        int m_extra = 0;
        bool m_fail = false;
    };

    /// Serves the thread's solver allocator from a GrantingAllocator while it lives.
    struct SolverAllocatorScope
    {
        GrantingAllocator m_allocator;
        zvMemoryAllocator* m_previous;

        // The current allocator is saved in the initializer, before the body replaces it.
        SolverAllocatorScope() : m_previous(&zvMemoryRouter::getInstance().solver())
        {
            zvMemoryRouter::getInstance().setSolver(&m_allocator);
        }
        // The destructor body runs before the members are destroyed, so the router is switched
        // back while m_allocator still exists. Blocks taken within the scope must be returned
        // before it ends.
        ~SolverAllocatorScope() { zvMemoryRouter::getInstance().setSolver(m_previous); }
    };

    /// The default manager never reads the event.
    const zvpToiEvent& noEvent()
    {
        // Merely an aligned, non-null address with no object behind it; the reference may be
        // passed on but not read through.
        return *reinterpret_cast<const zvpToiEvent*>(alignof(std::max_align_t));
    }
} // namespace

TEST(zvpDefaultToiResourceMgr, SetsTheLimitsAndFreesExactlyTheGrantedBlock)
{
    SolverAllocatorScope scope;
    scope.m_allocator.m_extra = 128;
    zvpDefaultToiResourceMgr* mgr = new zvpDefaultToiResourceMgr;
    EXPECT_EQ(mgr->getScratchpadCapacity(), 131072);
    EXPECT_EQ(mgr->getReflectedClass(), &zvpDefaultToiResourceMgrClass);

    zvArray<zvpEntity*> entities;
    zvpToiResources res = {};
    zvResult status = ZV_FAILURE;
    mgr->beginToiAndSetupResources(status, noEvent(), entities, res);
    ASSERT_EQ(status, ZV_SUCCESS);
    const int limits[6] = {res.m_minPriorityToProcess,   res.m_maxNumActiveEntities,
                           res.m_maxNumConstraints,      res.m_maxNumEntities,
                           res.m_numToiSolverIterations, res.m_numForcedToiFinalSolverIterations};
    const int expectedLimits[6] = {zvpToiResources::PRIORITY_TOI, 1000, 1000, 1000, 3, 4};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(limits[i], expectedLimits[i]) << i;
    // Six priorities map to three classes: the first four share class 0, and the last two get
    // classes 1 and 2.
    const zvUint8 classes[6] = {0, 0, 0, 0, 1, 2};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(res.m_priorityClassMap[i], classes[i]) << i;
    for (int i = 0; i < 3; i++)
        EXPECT_FLOAT_EQ(res.m_priorityClassRatios[i], 0.3333f) << i;
    // The resources report the requested capacity, not the 131200 bytes that were granted.
    EXPECT_EQ(res.m_scratchpadSize, 131072);

    ASSERT_EQ(scope.m_allocator.m_events.size(), 1u);
    const GrantingAllocator::Event taken = scope.m_allocator.m_events[0];
    EXPECT_EQ(taken.m_ptr, res.m_scratchpad);
    EXPECT_EQ(taken.m_size, 131072 + 128);

    // The block must be freed with its granted size of 131200. Since m_scratchpadSize holds only
    // 131072, the manager has to remember the larger figure itself.
    mgr->endToiAndFreeResources(noEvent(), entities, res);
    ASSERT_EQ(scope.m_allocator.m_events.size(), 2u);
    EXPECT_FALSE(scope.m_allocator.m_events[1].m_isAlloc);
    EXPECT_EQ(scope.m_allocator.m_events[1].m_ptr, taken.m_ptr);
    EXPECT_EQ(scope.m_allocator.m_events[1].m_size, taken.m_size);
    mgr->removeReference();
}

// Runs two failures. With fail true there is no block and no event; with fail false the grant is
// 131072 - 16 = 131056 bytes, too short, so it is freed at once and leaves two events. Both end in
// a failure status and a null scratchpad.
TEST(zvpDefaultToiResourceMgr, NullOrShortScratchpadIsNotKept)
{
    for (const bool fail : {true, false})
    {
        SolverAllocatorScope scope;
        scope.m_allocator.m_fail = fail;
        scope.m_allocator.m_extra = -16;
        zvpDefaultToiResourceMgr mgr;
        zvArray<zvpEntity*> entities;
        zvpToiResources res = {};
        zvResult status = ZV_SUCCESS;
        mgr.beginToiAndSetupResources(status, noEvent(), entities, res);
        EXPECT_EQ(status, ZV_FAILURE) << fail;
        EXPECT_EQ(res.m_scratchpad, nullptr) << fail;
        // A short block went straight back; nothing is left to free.
        const size_t events = scope.m_allocator.m_events.size();
        EXPECT_EQ(events, fail ? 0u : 2u);
        // The end call must also be harmless after a failed begin: with a null scratchpad it frees
        // nothing, so the event count stays put.
        mgr.endToiAndFreeResources(noEvent(), entities, res);
        EXPECT_EQ(scope.m_allocator.m_events.size(), events) << fail;
    }
}

TEST(zvpDefaultToiResourceMgr, AnswersOfTheListenerOperations)
{
    zvpDefaultToiResourceMgr mgr;
    zvArray<zvpToiResourceMgr::ConstraintViolationInfo> violations;
    EXPECT_EQ(mgr.cannotSolve(violations), ZV_TOI_LISTENER_RESPONSE_CONTINUE);
    zvTest::MessageCapture capture;
    EXPECT_EQ(mgr.resourcesDepleted(), 1);
    EXPECT_TRUE(capture.contains("TOI Resources depleted!"));
}

// Its record is reached only through code that names it: neither static list of the module holds it.
TEST(zvpDefaultToiResourceMgr, RecordIsInNeitherStaticList)
{
    // Registration comes first, so that a missing entry cannot be explained by lists that were not
    // yet set up.
    zvModuleRegistration::registerModule();
    EXPECT_EQ(nullptr, zvStaticRegistration::getStaticClassNameRegistry()->getClassByName("zvpDefaultToiResourceMgr"));
    // Both lists end with a null pointer. This one is searched by record address, the type list
    // below by name.
    for (const zvClass* const* c = zvStaticRegistration::getStaticClassList(); *c != nullptr; ++c)
        EXPECT_NE(*c, &zvpDefaultToiResourceMgrClass);
    for (const zvTypeInfo* const* t = zvStaticRegistration::getStaticTypeInfoList(); *t != nullptr; ++t)
        EXPECT_STRNE("zvpDefaultToiResourceMgr", (*t)->getTypeName());
    EXPECT_STREQ("zvpDefaultToiResourceMgr", zvpDefaultToiResourceMgrClass.getName());
    // Its stored class chain is the reference-counted base's, not the manager interface's.
    EXPECT_EQ(&zvReferencedObjectClass, zvpDefaultToiResourceMgrClass.getParent());
}
