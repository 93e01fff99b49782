/*
 * Calls the phantom and border broadphase listeners directly with a hand-made pair of handles and
 * reads the result from the phantoms' overlap lists. Two phantoms lend their own handles to the
 * pair, and the listener's add and remove calls take the place of a broadphase reporting overlaps.
 * The handles' type and owner offset are changed in place to steer which side, if either, gets
 * told.
 */
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpPhantomBroadPhaseListener.h>

#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseHandlePair.h>
#include <Rigidsim/Collide/BroadPhase/zvpTypedBroadPhaseHandle.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    // Holds the creation reference of two phantoms and releases both at the end of the test; a
    // copy would release them a second time, so copying is deleted.
    struct Pair
    {
        Pair() : m_a(new zvpAabbPhantom(zvAabb())), m_b(new zvpAabbPhantom(zvAabb())) {}
        ~Pair()
        {
            m_a->removeReference();
            m_b->removeReference();
        }
        Pair(const Pair&) = delete;
        Pair& operator=(const Pair&) = delete;

        zvpTypedBroadPhaseHandle* handle(zvpAabbPhantom* p) { return p->getCollidableRw()->getBroadPhaseHandle(); }
        zvpTypedBroadPhaseHandlePair pair() { return zvpTypedBroadPhaseHandlePair(handle(m_a), handle(m_b)); }
        int overlapsOf(const zvpAabbPhantom* p) const { return p->getOverlappingCollidables().getSize(); }

        zvpAabbPhantom* m_a;
        zvpAabbPhantom* m_b;
    };
} // namespace

TEST(zvpPhantomBroadPhaseListener, EachPhantomSideIsTold)
{
    Pair p;
    zvpPhantomBroadPhaseListener& listener = *new zvpPhantomBroadPhaseListener;
    zvpTypedBroadPhaseHandlePair pair = p.pair();
    listener.addCollisionPair(pair);
    ASSERT_EQ(p.overlapsOf(p.m_a), 1);
    ASSERT_EQ(p.overlapsOf(p.m_b), 1);
    // Each phantom lists the other one's collidable, not its own.
    EXPECT_EQ(p.m_a->getOverlappingCollidables()[0], p.m_b->getCollidable());
    EXPECT_EQ(p.m_b->getOverlappingCollidables()[0], p.m_a->getCollidable());
    listener.removeCollisionPair(pair);
    EXPECT_EQ(p.overlapsOf(p.m_a), 0);
    EXPECT_EQ(p.overlapsOf(p.m_b), 0);
    listener.removeReference();
}

TEST(zvpPhantomBroadPhaseListener, BorderListenerIgnoresBorderPairs)
{
    Pair p;
    zvpBroadPhaseBorderListener& listener = *new zvpBroadPhaseBorderListener;
    p.handle(p.m_a)->setType(zvpWorldObject::BROAD_PHASE_BORDER);
    zvpTypedBroadPhaseHandlePair pair = p.pair();
    // Border and phantom: only the border side hears of it.
    listener.addCollisionPair(pair);
    EXPECT_EQ(p.overlapsOf(p.m_a), 1);
    EXPECT_EQ(p.overlapsOf(p.m_b), 0);
    listener.removeCollisionPair(pair);
    EXPECT_EQ(p.overlapsOf(p.m_a), 0);
    // Two border handles: nothing.
    p.handle(p.m_b)->setType(zvpWorldObject::BROAD_PHASE_BORDER);
    // The pair is the one built before m_b was retyped, so the new type has to be seen through the
    // handle.
    listener.addCollisionPair(pair);
    EXPECT_EQ(p.overlapsOf(p.m_a), 0);
    EXPECT_EQ(p.overlapsOf(p.m_b), 0);
    listener.removeReference();
}

TEST(zvpPhantomBroadPhaseListener, UnsetOwnerIsReported)
{
    Pair p;
    zvpPhantomBroadPhaseListener& listener = *new zvpPhantomBroadPhaseListener;
    const zvInt8 saved = p.handle(p.m_b)->m_ownerOffset;
    p.handle(p.m_b)->m_ownerOffset = zvpTypedBroadPhaseHandle::OFFSET_INVALID;
    zvpTypedBroadPhaseHandlePair pair = p.pair();
    zvTest::MessageCapture capture;
    listener.addCollisionPair(pair);
    EXPECT_TRUE(capture.hasId(0xFE456F35));
    // One ownerless side silences the whole pair: m_a, whose offset is intact, isn't told either.
    EXPECT_EQ(p.overlapsOf(p.m_a), 0);
    EXPECT_EQ(p.overlapsOf(p.m_b), 0);
    // Restored before p releases the phantoms.
    p.handle(p.m_b)->m_ownerOffset = saved;
    listener.removeReference();
}
