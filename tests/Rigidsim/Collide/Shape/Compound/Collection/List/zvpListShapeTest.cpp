/*
 * Checks a list shape's child switching, key walk, ray casts, cached box, handling of null
 * children and SPU size. A child's key is its index in the list, and it stays the same when other
 * children are disabled or null. Spheres owns the children through unique_ptr while the list
 * merely counts references to them, so the fixture is declared first and goes last. Messages are
 * captured to tell a refused call from one that took effect.
 */
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Filter/zvpRayShapeCollectionFilter.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Shape/zvpShapeTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
    /// n spheres of radius 0.4 at x = 0, 1, 2, ... (owned by the fixture).
    struct Spheres
    {
        explicit Spheres(int n)
        {
            // Neighbours are 1 apart with radius 0.4, so they never overlap, and a ray across the
            // row at a whole x can meet just one of them.
            for (int i = 0; i < n; ++i)
                owned.push_back(std::make_unique<zvShapeTest::OffsetSphere>(zvVector4f(zvReal(i), 0, 0), 0.4f));
            for (auto& s : owned)
                ptrs.push_back(s.get());
        }
        // Allocated one by one, so the addresses in ptrs stay valid however this vector is stored.
        std::vector<std::unique_ptr<zvShapeTest::OffsetSphere>> owned;
        std::vector<const zvpShape*> ptrs;
    };

    std::vector<zvpShapeKey> keysOf(const zvpShapeContainer& c)
    {
        std::vector<zvpShapeKey> keys;
        for (zvpShapeKey k = c.getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = c.getNextKey(k))
            keys.push_back(k);
        return keys;
    }

    struct RejectKey : public zvpRayShapeCollectionFilter
    {
        explicit RejectKey(zvpShapeKey k) : m_key(k) {}
        bool isCollisionEnabled(const zvpShapeRayCastInput&, const zvpShapeContainer&, zvpShapeKey key) const override
        {
            // Turns down one child by its key and lets all others through.
            return key != m_key;
        }
        zvpShapeKey m_key;
    };
} // namespace

TEST(zvpListShape, OnlyTheFirst256ChildrenCanBeSwitched)
{
    Spheres s(300);
    const zvpListShape::ChildInfo* before = ZV_NULL;
    zvpListShape list(s.ptrs.data(), 300);
    before = list.m_childInfo.begin();
    EXPECT_EQ(list.getType(), zvcdShapeType::LIST);
    EXPECT_EQ(list.m_collectionType, zvpShapeCollection::COLLECTION_LIST);
    // One reference held by the fixture and one by the list.
    EXPECT_EQ(s.owned[0]->getReferenceCount(), 2);
    {
        zvTest::MessageCapture cap;
        // Both 299 and 256 are real children, but beyond the 256 that have an enable bit. They and
        // the negative index are reported and change nothing.
        list.disableChild(299);
        list.disableChild(256);
        list.enableChild(-1);
        EXPECT_EQ(cap.count("You can only disable the first 256 children"), 3);
        EXPECT_TRUE(cap.hasId(0xf0f34fe5));
        EXPECT_TRUE(cap.hasId(0xf0f34fe6));
    }
    list.disableChild(5);
    const std::vector<zvpShapeKey> keys = keysOf(list);
    // Just child 5 is gone, and the walk still reaches the last child, which can't be switched
    // off.
    EXPECT_EQ(keys.size(), 299u);
    EXPECT_EQ(keys.back(), 299u);
    EXPECT_EQ(list.getNumChildShapes(), 299);
    // Switching children must not move the child array.
    EXPECT_EQ(list.m_childInfo.begin(), before);
}

TEST(zvpListShape, DisablingAndEnablingCountOnce)
{
    Spheres s(4);
    zvpListShape list(s.ptrs.data(), 4);
    list.disableChild(3);
    // Repeating a call leaves the counter alone: it follows changes of state, not calls. Otherwise
    // the number of children would drift.
    list.disableChild(3);
    EXPECT_EQ(list.m_numDisabledChildren, 1);
    list.enableChild(3);
    list.enableChild(3);
    EXPECT_EQ(list.m_numDisabledChildren, 0);

    list.disableChild(1);
    list.disableChild(2);
    // From key 0 the walk has to step over two disabled neighbours in a row to reach 3.
    EXPECT_EQ(keysOf(list), (std::vector<zvpShapeKey>{0, 3}));
    EXPECT_EQ(list.getNextKey(3), ZV_INVALID_SHAPE_KEY);
    EXPECT_EQ(list.getNumChildShapes(), 2);

    // A disabled child still counts for the box.
    zvAabb aabb;
    list.getAabb(zvTransformf::getIdentity(), 0.0f, aabb);
    EXPECT_TRUE(aabb.m_min.allEqual<3>(zvVector4f(-0.4f, -0.4f, -0.4f), zvSimdReal(1e-6f)));
    EXPECT_TRUE(aabb.m_max.allEqual<3>(zvVector4f(3.4f, 0.4f, 0.4f), zvSimdReal(1e-6f)));

    // Rays skip disabled children.
    zvpShapeRayCastOutput out;
    // At x = 1 the ray passes through the disabled child alone; the spheres at 0 and 2 end 0.6
    // away from it.
    EXPECT_FALSE(list.castRay(zvShapeTest::ray(zvVector4f(1, -5, 0), zvVector4f(1, 5, 0)), out));
    ASSERT_TRUE(list.castRay(zvShapeTest::ray(zvVector4f(3, -5, 0), zvVector4f(3, 5, 0)), out));
    EXPECT_EQ(out.m_shapeKeys[0], 3u);
}

TEST(zvpListShape, SetEnabledChildrenCountsOnlyBitsOfChildren)
{
    Spheres s(10);
    zvpListShape list(s.ptrs.data(), 10);
    zvBitField bits(10, 1);
    // The low four bits are 0101, so children 1 and 3 are off. Bits 10 to 31 are set but belong to
    // no child, and counting them would spoil the number of disabled children.
    bits.m_storage.m_words[0] = 0xFFFFFFF5u;
    list.setEnabledChildren(bits);
    EXPECT_EQ(list.m_numDisabledChildren, 2);
    EXPECT_EQ(keysOf(list), (std::vector<zvpShapeKey>{0, 2, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(list.getNumChildShapes(), 8);
}

TEST(zvpListShape, OversizedBitFieldWritesNothingPastTheWords)
{
    Spheres s(300);
    zvpListShape* list = new zvpListShape(s.ptrs.data(), 300);
    zvBitField bits(300, 0);
    zvTest::MessageCapture cap;
    // All 300 bits are 0, yet only the first 256 children have a bit to clear. The remaining 44
    // stay enabled, starting at key 256.
    list->setEnabledChildren(bits);
    EXPECT_TRUE(cap.contains("Your bitfield is too large, you can only disable 256 children"));
    EXPECT_EQ(list->m_numDisabledChildren, 256);
    EXPECT_EQ(list->getNumChildShapes(), 44);
    EXPECT_EQ(keysOf(*list).front(), 256u);
    // Destroys the list while the fixture still exists, so the next line can see that the child's
    // reference was returned.
    list->removeReference();
    EXPECT_EQ(s.owned[0]->getReferenceCount(), 1);
}

TEST(zvpListShape, RayCastClosestFilteredAndMissUntouched)
{
    Spheres s(3);
    zvpListShape list(s.ptrs.data(), 3);

    // Along -x the last child is hit first; the closest hit wins.
    zvpShapeRayCastOutput out;
    ASSERT_TRUE(list.castRay(zvShapeTest::ray(zvVector4f(5, 0, 0), zvVector4f(-5, 0, 0)), out));
    EXPECT_EQ(out.m_shapeKeys[0], 2u);
    EXPECT_EQ(out.m_shapeKeys[1], ZV_INVALID_SHAPE_KEY);
    // The sphere at x = 2 faces the ray with its surface at 2.4, which is 2.6 along a ray of
    // length 10.
    EXPECT_NEAR(out.m_hitFraction, (5.0f - 2.4f) / 10.0f, 1e-5f);
    // The key depth is back at its starting level once the cast is over.
    EXPECT_EQ(out.m_shapeKeyIndex, 0);

    const RejectKey rejectFirst(0);
    zvpShapeRayCastInput in = zvShapeTest::ray(zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0));
    // The input keeps a plain pointer, so the filter must live until the cast is done.
    in.m_rayShapeCollectionFilter = &rejectFirst;
    zvpShapeRayCastOutput filtered;
    ASSERT_TRUE(list.castRay(in, filtered));
    // Going in +x, child 0 would be hit first; with it rejected, the next one along wins.
    EXPECT_EQ(filtered.m_shapeKeys[0], 1u);

    zvpShapeRayCastOutput miss;
    // Recognisable values that a cast is unlikely to write by chance. The fraction is below 1, as
    // if an earlier hit had been found.
    miss.m_hitFraction = 0.75f;
    miss.m_shapeKeys[0] = 77;
    miss.m_shapeKeys[1] = 5;
    miss.m_shapeKeyIndex = 1;
    unsigned char before[sizeof(zvpShapeRayCastOutput)];
    std::memcpy(before, &miss, sizeof(before));
    EXPECT_FALSE(list.castRay(zvShapeTest::ray(zvVector4f(-5, 3, 0), zvVector4f(5, 3, 0)), miss));
    // Compares the raw bytes of the whole structure, so a write to any field during a miss would
    // show up.
    EXPECT_EQ(std::memcmp(before, &miss, sizeof(before)), 0);

    const zvpCollidable collidable(&list, &zvTransformf::getIdentity());
    zvpClosestRayHitCollector collector;
    // The same ray as the first cast, so the collector's closest hit has to name the same child.
    list.castRayWithCollector(zvShapeTest::ray(zvVector4f(5, 0, 0), zvVector4f(-5, 0, 0)), collidable, collector);
    ASSERT_TRUE(collector.hasHit());
    EXPECT_EQ(collector.getHit().m_shapeKeys[0], 2u);
}

TEST(zvpListShape, LoadedListComputesItsCachedBox)
{
    Spheres s(2);
    zvpListShape list(s.ptrs.data(), 2);
    // The two spheres cover -0.4 to 1.4 in x, hence the centre 0.5 and half extent 0.9.
    EXPECT_TRUE(list.m_aabbCenter.allEqual<3>(zvVector4f(0.5f, 0, 0), zvSimdReal(1e-6f)));
    EXPECT_TRUE(list.m_aabbHalfExtents.allEqual<3>(zvVector4f(0.9f, 0.4f, 0.4f), zvSimdReal(1e-6f)));
    // A zero half extent stands for a box not computed yet, as in a list that was just loaded.
    list.m_aabbHalfExtents.setZero();
    list.m_aabbCenter.setZero();
    zvAabb aabb;
    list.getAabb(zvTransformf::getIdentity(), 0.0f, aabb);
    // Asking for the box also fills the cached members again, not just the returned value.
    EXPECT_TRUE(list.m_aabbHalfExtents.allEqual<3>(zvVector4f(0.9f, 0.4f, 0.4f), zvSimdReal(1e-6f)));
    EXPECT_TRUE(list.m_aabbCenter.allEqual<3>(zvVector4f(0.5f, 0, 0), zvSimdReal(1e-6f)));
}

TEST(zvpListShape, NullChildrenAreSkippedEverywhere)
{
    zvpSphereShape* a = new zvpSphereShape(1.0f);
    zvpBoxShape* b = new zvpBoxShape(zvVector4f(1, 1, 1), 0.0f);
    const zvpShape* shapes[3] = {a, ZV_NULL, b};
    zvTest::MessageCapture cap;
    zvpListShape* list = new zvpListShape(shapes, 3);
    EXPECT_TRUE(cap.contains("A zvpListShape child cannot be NULL"));
    // The null keeps its slot, so the box shape has key 2 and not 1.
    EXPECT_EQ(keysOf(*list), (std::vector<zvpShapeKey>{0, 2}));
    EXPECT_EQ(list->getNumChildShapes(), 2);
    zvpShapeBufferStorage buffer;
    EXPECT_EQ(list->getChildShape(1, buffer), nullptr);
    // An index past the end gives null in the same way as an empty slot.
    EXPECT_EQ(list->getChildShape(3, buffer), nullptr);
    zvpShapeRayCastOutput out;
    EXPECT_TRUE(list->castRay(zvShapeTest::ray(zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0)), out));
    EXPECT_EQ(list->calcSizeForSpu(zvpShape::CalcSizeForSpuInput(), 1000), int(sizeof(zvpListShape)));
    list->removeReference();
    // Back to the creator's single reference: the list released the two real children and stepped
    // over the null.
    EXPECT_EQ(a->getReferenceCount(), 1);
    EXPECT_EQ(b->getReferenceCount(), 1);
    a->removeReference();
    b->removeReference();

    zvTest::MessageCapture empty;
    // A length of 0 is reported, but the list still works as an empty one with no first key.
    zvpListShape none(shapes, 0);
    EXPECT_TRUE(empty.hasId(0x221e5b17));
    EXPECT_EQ(none.getFirstKey(), ZV_INVALID_SHAPE_KEY);
}

TEST(zvpListShape, SizeForSpuLimits)
{
    Spheres s(300);
    zvpListShape list(s.ptrs.data(), 300);
    zvpShape::CalcSizeForSpuInput input;
    // With this flag set, 300 children are refused under an id of their own. Without it, the
    // second call gets as far as the children and fails on child 0.
    input.m_midphaseAgent3Registered = true;
    zvTest::MessageCapture cap;
    EXPECT_EQ(list.calcSizeForSpu(input, 1000), -1);
    EXPECT_TRUE(cap.hasId(0x0f0345d7));
    // The offset sphere of the tests cannot go to the co-processor.
    EXPECT_EQ(list.calcSizeForSpu(zvpShape::CalcSizeForSpuInput(), 1000), -1);
    EXPECT_TRUE(cap.contains("Listshape child 0 cannot be processed on SPU."));
}
