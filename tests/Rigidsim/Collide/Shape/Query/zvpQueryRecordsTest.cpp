/*
 * Pins down the starting values of the collidable, its broad phase handle, the cast inputs and the
 * closest-hit collectors, then how collectors accept and forget results. Owners are found through
 * a small byte offset stored in the handle, so its limits are tested at both ends. Message ids
 * stand for the misuse reports, and captures are opened just before the calls they watch.
 */
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpLinearCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace
{
    // Comparing bit patterns makes the check exact and lets floats share an integer column with
    // the other values.
    zvUint32 bits(float f)
    {
        return std::bit_cast<zvUint32>(f);
    }

    /// A collector that forgot its own allocator declaration.
    struct BiggerCollector : zvpClosestCdPointCollector
    {
        char m_extra[48];
    };
} // namespace

TEST(zvpQueryRecords, InitialValues)
{
    alignas(16) zvTransformf transform = zvTransformf::getIdentity();
    zvpCollidable c(ZV_NULL, &transform, 2);
    const zvpTypedBroadPhaseHandle& h = c.m_broadPhaseHandle;
    zvpLinearCastInput cast;
    zvpWorldRayCastInput ray;
    zvpClosestCdPointCollector points;
    zvpClosestRayHitCollector hits;
    zvpTypedBroadPhaseHandle lone(3);
    // Values are widened to 64 bits so one table can hold them all. Signed fields go through int64
    // first, so that -1 is sign-extended the same way on both sides.
    struct Row
    {
        const char* m_what;
        std::uint64_t m_got;
        std::uint64_t m_want;
    } rows[] = {
        {"collidable key", c.getShapeKey(), 0xFFFFFFFFu},
        {"motion word", std::uint64_t(reinterpret_cast<std::uintptr_t>(c.getMotionState())),
         std::uint64_t(reinterpret_cast<std::uintptr_t>(&transform) | 1)},
        {"parent", std::uint64_t(reinterpret_cast<std::uintptr_t>(c.getParent())), 0},
        {"owner offset", std::uint64_t(c.m_ownerOffset), 0},
        {"ppu flags", c.m_forceCollideOntoPpu, zvpCollidable::FORCE_PPU_SHAPE_UNCHECKED},
        {"ppu flag value", zvpCollidable::FORCE_PPU_SHAPE_UNCHECKED, 8},
        {"spu size", c.m_shapeSizeOnSpu, 0},
        {"handle id", h.m_id, 0},
        {"handle type", std::uint64_t(h.m_type), 2},
        {"quality type", std::uint64_t(std::int64_t(h.m_objectQualityType)), std::uint64_t(std::int64_t(-1))},
        {"filter info", h.m_collisionFilterInfo, 0},
        {"box min[0]", c.m_boundingVolumeData.m_min[0], 1},
        {"box max[0]", c.m_boundingVolumeData.m_max[0], 0},
        {"penetration", bits(c.m_allowedPenetrationDepth), bits(-1.0f)},
        {"lone handle offset", std::uint64_t(lone.m_ownerOffset), 127},
        {"lone handle quality", std::uint64_t(std::int64_t(lone.m_objectQualityType)), std::uint64_t(std::int64_t(-1))},
        {"cast penetration", bits(cast.m_maxExtraPenetration), 0x34000000},
        {"cast tolerance", bits(cast.m_startPointTolerance), 0x34000000},
        {"ray filter flag", ray.m_enableShapeCollectionFilter, 0},
        {"ray filter info", ray.m_filterInfo, 0},
        {"ray user data", ray.m_userData, 0},
        {"point early out", bits(points.m_earlyOutDistance), 0x7F7FFFEE},
        {"point distance", bits(points.m_hitPoint.m_contact.getDistance()), 0x7F7FFFEE},
        {"ray early out", bits(hits.m_earlyOutHitFraction), bits(1.0f)},
        {"ray fraction", bits(hits.m_rayHit.m_hitFraction), bits(1.0f)},
        {"ray extra info", std::uint64_t(std::int64_t(hits.m_rayHit.m_extraInfo)), std::uint64_t(std::int64_t(-1))},
        {"ray key 0", hits.m_rayHit.m_shapeKeys[0], 0xFFFFFFFFu},
        {"ray key index", std::uint64_t(hits.m_rayHit.m_shapeKeyIndex), 0},
    };
    // The bounding box starts inverted, with a min of 1 above a max of 0. A lone handle starts
    // with offset 127, a value setOwner refuses as a real offset, while the handle inside a
    // collidable already has its owner set.
    for (const Row& r : rows)
        EXPECT_EQ(r.m_want, r.m_got) << r.m_what;
    // The motion word holds the transform's address with the low bit set, which 16-byte alignment
    // leaves free; getTransform must return the address without that bit.
    EXPECT_EQ(&transform, &c.getTransform());
    // The handle's offset leads back to the collidable that holds it.
    EXPECT_EQ(static_cast<void*>(&c), h.getOwner());
    EXPECT_FALSE(points.hasHit());
    EXPECT_FALSE(hits.hasHit());
}

TEST(zvpQueryRecords, CollectorsTakeTheFirstResultAndForgetOnReset)
{
    alignas(16) zvTransformf transform = zvTransformf::getIdentity();
    zvpCollidable a(ZV_NULL, &transform), b(ZV_NULL, &transform);
    zvpCdPoint p;
    p.m_contact.setPosition(zvVector4f(1, 2, 3));
    // A distance near the largest real: a first point is taken whatever its distance.
    p.m_contact.setSeparatingNormal(zvVector4f(0, 1, 0, 3.0e38f));
    p.m_unweldedNormal = zvVector4f(0, 1, 0);
    p.m_cdBodyA = &a;
    p.m_cdBodyB = &b;
    zvpClosestCdPointCollector points;
    points.addCdPoint(p);
    ASSERT_TRUE(points.hasHit());
    // Body a has no parent, so it is its own root.
    EXPECT_EQ(&a, points.getHit().m_rootCollidableA);
    EXPECT_EQ(3.0e38f, points.m_earlyOutDistance);
    points.reset();
    EXPECT_FALSE(points.hasHit());
    zvTest::MessageCapture capture;
    // Asking for a hit after reset is reported through a message, and the calls still return.
    points.getHit();
    points.getHitContact();
    EXPECT_TRUE(capture.hasId(0x41384CE1));
    EXPECT_TRUE(capture.hasId(0x7368E429));

    zvpShapeRayCastCollectorOutput out;
    zvpClosestRayHitCollector hits;
    // A ray hit has to be strictly nearer than the current fraction, which starts at 1, so a hit
    // at exactly 1 is not taken while 0.99 is.
    out.m_hitFraction = 1.0f;
    hits.addRayHit(a, out);
    EXPECT_FALSE(hits.hasHit());
    out.m_hitFraction = 0.99f;
    hits.addRayHit(a, out);
    ASSERT_TRUE(hits.hasHit());
    EXPECT_EQ(0.99f, hits.m_earlyOutHitFraction);
    hits.reset();
    EXPECT_FALSE(hits.hasHit());
    EXPECT_EQ(1.0f, hits.m_earlyOutHitFraction);
}

TEST(zvpQueryRecords, HandleOwnerRangeAndCollectorSizes)
{
    struct alignas(16) Block
    {
        char m_bytes[512];
    } block;
    // Starting 200 bytes into the block keeps every tested owner address inside it, from 200 - 128
    // = 72 to 200 + 127 = 327.
    zvpTypedBroadPhaseHandle* h = ::new (block.m_bytes + 200) zvpTypedBroadPhaseHandle(1);
    const struct
    {
        int m_delta;
        bool m_ok;
    } rows[] = {{-127, true}, {126, true}, {-128, false}, {127, false}, {0, true}};
    for (const auto& r : rows)
    {
        // 5 is not among the deltas, so finding it afterwards shows that a refused setOwner left
        // the old offset in place.
        h->m_ownerOffset = 5;
        zvTest::MessageCapture capture;
        EXPECT_EQ(r.m_ok, h->setOwner(block.m_bytes + 200 + r.m_delta)) << r.m_delta;
        EXPECT_EQ(!r.m_ok, capture.hasId(0xFE456F34)) << r.m_delta;
        EXPECT_EQ(r.m_ok ? r.m_delta : 5, int(h->m_ownerOffset)) << r.m_delta;
    }

    zvpCdPointCollector* sound = new zvpClosestCdPointCollector;
    zvpCdPointCollector* bigger = new BiggerCollector;
    zvTest::MessageCapture capture;
    // The matching collector goes first: the capture gathers messages, so after the larger one is
    // deleted the absence check would no longer mean anything.
    delete sound;
    EXPECT_FALSE(capture.hasId(0x6C787B7F));
    delete bigger;
    EXPECT_TRUE(capture.hasId(0x6C787B7F));
}
