/*
 * Exercises three duties of a collidable: finding its owner through a small stored offset,
 * managing the box cache for child shapes, and reporting shape set-ups that are slow. Allocation
 * sizes are observed by putting a recording heap in the memory router for a limited scope, and
 * reports are observed through captured message ids. Refused calls are also examined for what they
 * leave behind.
 */
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Takes the router's heap for its own lifetime. m_saved is initialised before the constructor
    // body installs the new heap, so the destructor can put the old one back. Blocks taken from it
    // should be returned within the same scope.
    struct ScopedRecordingHeap : zvTest::RecordingAllocator
    {
        ScopedRecordingHeap() : m_saved(&zvMemoryRouter::getInstance().heap())
        {
            zvMemoryRouter::getInstance().setHeap(this);
        }
        ~ScopedRecordingHeap() override { zvMemoryRouter::getInstance().setHeap(m_saved); }
        zvMemoryAllocator* m_saved;
    };
} // namespace

TEST(zvpCollidable, OwnerLiesASignedByteAway)
{
    // The leading int puts the owner's address below the collidable's, which makes the stored
    // offset negative.
    struct Owner
    {
        int m_before;
        zvpCollidable m_collidable;
    } owner;
    EXPECT_EQ(static_cast<void*>(&owner.m_collidable), owner.m_collidable.getOwner())
        << "its own owner until one is set";
    EXPECT_TRUE(owner.m_collidable.setOwner(&owner));
    EXPECT_EQ(static_cast<void*>(&owner), owner.m_collidable.getOwner());
    EXPECT_LT(owner.m_collidable.m_ownerOffset, 0);

    // Static storage lies far from the stack object, well outside the -128 to 127 that a signed
    // byte can hold.
    static char far[1024];
    zvTest::MessageCapture capture;
    EXPECT_FALSE(owner.m_collidable.setOwner(far));
    EXPECT_EQ(static_cast<void*>(&owner), owner.m_collidable.getOwner()) << "a refused owner leaves the old one";
    EXPECT_FALSE(capture.lines().empty());
}

TEST(zvpCollidable, ChildBoxCacheAllocation)
{
    zvpCollidable c;
    // A reference, so the expectations below see each change made through c.
    const zvpCollidable::BoundingVolumeData& d = c.m_boundingVolumeData;
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(c.allocateBoundingVolumeData(0));
        EXPECT_EQ(ZV_NULL, d.m_childShapeAabbs);
        EXPECT_EQ(ZV_NULL, d.m_childShapeKeys);
        EXPECT_EQ(0, d.m_capacityChildShapeAabbs);
        // The capture spans both calls, so the id may come from either the empty allocation or
        // this free.
        c.freeBoundingVolumeData();
        EXPECT_TRUE(capture.hasId(0xAF35FE31));
    }
    {
        ScopedRecordingHeap heap;
        EXPECT_TRUE(c.allocateBoundingVolumeData(5));
        ASSERT_EQ(2u, heap.m_events.size());
        // Boxes are allocated first and keys second. The box count is exact, while five keys are
        // rounded up to room for eight.
        EXPECT_EQ(5 * int(sizeof(zvAabbUint32)), heap.m_events[0].m_size);
        EXPECT_EQ(8 * int(sizeof(zvpShapeKey)), heap.m_events[1].m_size);
        EXPECT_EQ(5, d.m_numChildShapeAabbs);
        EXPECT_EQ(5, d.m_capacityChildShapeAabbs);

        // The first cache is still held here, so a second request is refused instead of replacing
        // it.
        zvTest::MessageCapture capture;
        EXPECT_FALSE(c.allocateBoundingVolumeData(3));
        EXPECT_TRUE(capture.hasId(0xAD808123));
        c.freeBoundingVolumeData();
        // Two allocations and two frees; the refused request added no event.
        ASSERT_EQ(4u, heap.m_events.size());
        EXPECT_EQ(heap.m_events[1].m_size, heap.m_events[3].m_size) << "frees repeat the rounded key count";
        EXPECT_EQ(ZV_NULL, d.m_childShapeAabbs);
    }
    zvTest::MessageCapture capture;
    // 0x10000 is 65536, one more than the largest 16-bit count.
    EXPECT_FALSE(c.allocateBoundingVolumeData(0x10000)) << "a count that does not fit 16 bits is refused";
    EXPECT_TRUE(capture.hasId(0xAD808124));
    EXPECT_EQ(ZV_NULL, d.m_childShapeAabbs);
    EXPECT_EQ(0, d.m_capacityChildShapeAabbs);
}

TEST(zvpCollidable, PerformanceCheckWarnsAboutSlowSetUps)
{
    zvpSphereShape sphere(1.0f);
    zvTransformf identity;
    identity.setIdentity();
    struct Case
    {
        int children;
        bool quiet;
    };
    // The two cases sit on either side of the limit: 100 children pass quietly and 101 give
    // exactly one warning.
    for (Case c : {Case{100, true}, Case{101, false}})
    {
        std::vector<const zvpShape*> shapes(size_t(c.children), &sphere);
        zvpListShape list(shapes.data(), c.children);
        zvpCollidable collidable(&list, &identity);
        zvTest::MessageCapture capture;
        EXPECT_EQ(c.quiet, collidable.checkPerformance()) << c.children;
        EXPECT_EQ(c.quiet ? 0 : 1, capture.countId(0x2FF8C16C)) << c.children;
    }
    zvpTransformShape transform(&sphere, identity);
    zvpCollidable root(&transform, &identity);
    zvTest::MessageCapture capture;
    EXPECT_FALSE(root.checkPerformance());
    EXPECT_TRUE(capture.hasId(0x2FF8C16F));
    // A collidable without a shape also answers false.
    zvpCollidable empty;
    EXPECT_FALSE(empty.checkPerformance());
}
