/*
 * Checks the parts of a broadphase that need no bodies: how the sweep gets into the factory slot,
 * which capabilities it reports, how its lock behaves before and after multithreading is enabled,
 * and what a fresh typed handle holds. Tests that need a sweep get one with its grid already set
 * and drop it with removeReference() at the end. The factory slot is static, so what the first
 * test puts there outlives that test.
 */
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Walks the linked list of components and compares names by content. Returns the first match,
    // or ZV_NULL when the list ends without one.
    zvOptionalComponent* findComponent(const char* name)
    {
        for (zvOptionalComponent* c = zvOptionalComponent::getFirst(); c != ZV_NULL; c = c->getNext())
        {
            if (std::strcmp(c->getName(), name) == 0)
            {
                return c;
            }
        }
        return ZV_NULL;
    }

    // The offset is the negated minimum and the scale is 0x7FFE0000 over the extent of 20, so -10
    // maps to 0 and 10 to 0x7FFE0000. The caller holds the reference and must release it.
    zvpBroadPhase* makeSweep(int markers = 0)
    {
        zvpBroadPhase* bp = zvp3AxisSweep_create(zvVector4f(-10, -10, -10), zvVector4f(10, 10, 10), markers);
        zvVector4f lo(10, 10, 10), scale(0x7FFE0000 / 20.0f, 0x7FFE0000 / 20.0f, 0x7FFE0000 / 20.0f), hi;
        hi.set(10 + 20.0f / 0x7FFE0000, 10 + 20.0f / 0x7FFE0000, 10 + 20.0f / 0x7FFE0000, 0);
        bp->set32BitOffsetAndScale(lo, hi, scale);
        return bp;
    }
} // namespace

TEST(zvpBroadPhase, SweepComponentFillsFactorySlotWhenRequested)
{
    zvOptionalComponent& registered = zvp3AxisSweep_registerComponent();
    zvOptionalComponent* listed = findComponent("zvp3AxisSweep");
    ASSERT_EQ(listed, &registered);

    // Emptied first, so that a filled slot afterwards can only come from request().
    zvpBroadPhase::s_createSweepBroadPhaseFunction = ZV_NULL;
    listed->request();
    ASSERT_NE(zvpBroadPhase::s_createSweepBroadPhaseFunction, nullptr);
    EXPECT_TRUE(listed->isRequested());

    // Created through the slot rather than by name, which is what has to turn isUsed() true.
    zvpBroadPhase* bp = zvpBroadPhase::s_createSweepBroadPhaseFunction(zvVector4f(-1, -1, -1), zvVector4f(1, 1, 1), 0);
    EXPECT_TRUE(listed->isUsed());
    EXPECT_EQ(bp->getType(), zvpBroadPhase::BROADPHASE_SWEEP_16BIT);
    EXPECT_EQ(bp->getSize(), int(sizeof(zvp3AxisSweep)));
    bp->removeReference();
}

TEST(zvpBroadPhase, CapabilityMask)
{
    zvpBroadPhase* bp = makeSweep();
    // 0x101B has bits 0, 1, 3, 4 and 12 set. A change to the supported capabilities has to change
    // this number too.
    EXPECT_EQ(bp->getCapabilities(), 0x101Bu);
    // Asking for no capability gives null, as an unsupported one does. A supported one gives the
    // broadphase itself.
    EXPECT_EQ(bp->getBroadPhaseWithCapability(0), nullptr);
    EXPECT_EQ(bp->getBroadPhaseWithCapability(zvpBroadPhase::CAPABILITY_RAY_CAST), bp);
    EXPECT_EQ(bp->getBroadPhaseWithCapability(zvpBroadPhase::CAPABILITY_RAY_BUNDLE), nullptr);
    bp->removeReference();
}

TEST(zvpBroadPhase, LockWithoutMultiThreadingOnlyMarks)
{
    zvpBroadPhase* bp = makeSweep();
    EXPECT_EQ(bp->getCriticalSection(), nullptr);
    // There is no critical section yet, so this pair of calls must work without one.
    bp->lock();
    bp->unlock();

    bp->enableMultiThreading(0);
    zvCriticalSection* first = bp->getCriticalSection();
    ASSERT_NE(first, nullptr);
    // Enabling twice must keep the first section, since a thread may already hold a pointer to it.
    bp->enableMultiThreading(0);
    EXPECT_EQ(bp->getCriticalSection(), first);

    zvTest::MessageCapture cap;
    bp->lock();
    bp->unlock();
    // Each lock() mark has to be undone by its unlock(), so the count is back at 0 and no message
    // was raised.
    EXPECT_EQ(bp->getMultiThreadCheck().getMarkCount(), 0);
    EXPECT_TRUE(cap.lines().empty());
    bp->removeReference();
}

TEST(zvpBroadPhase, TypedHandleDefaults)
{
    zvpTypedBroadPhaseHandle h(BROAD_PHASE_PHANTOM);
    EXPECT_EQ(h.m_id, 0u);
    EXPECT_EQ(h.getType(), BROAD_PHASE_PHANTOM);
    // 127 is the offset of a handle that no owner has claimed, which is why isOwnerSet() is false
    // below.
    EXPECT_EQ(h.m_ownerOffset, 127);
    EXPECT_FALSE(h.isOwnerSet());
    EXPECT_EQ(h.m_objectQualityType, -1);
    EXPECT_EQ(h.m_collisionFilterInfo, 0u);
}
