/*
 * Checks with googletest what shapes, shape collections, hit collectors and bodies do by default,
 * at their limits and when misused. Small local shapes and filters stand at one end of a ray or
 * distance query and a collector or output struct at the other, so the tests can compare
 * fractions, key paths and untouched memory. Misuse is checked through zvTest::MessageCapture,
 * which has to exist before the call whose message is wanted. The not-implemented flags are shared
 * by the whole program rather than held per shape, so they are cleared before each reading.
 * Expected hit fractions come from rays that mostly run from x = -5 to x = 5, ten units long.
 */
#include <Rigidsim/Collide/Shape/zvpShape.h>

#include "zvpShapeTestUtil.h"

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidableBoundingVolumeData.h>
#include <Rigidsim/Collide/Dispatch/zvpShapeTypeName.h>
#include <Rigidsim/Collide/Filter/zvpRayShapeCollectionFilter.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayBundleCastInput.h>
#include <Rigidsim/Collide/Shape/zvpShapeDepthUtil.h>
#include <Rigidsim/Collide/Shape/zvpSingleShapeContainer.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace zvShapeTest;

namespace
{
    /// A shape that overrides nothing.
    class BareShape : public zvpShape
    {
    };

    /// A shape whose box is fixed, to check the projection default.
    class FixedBoxShape : public zvpShape
    {
    public:
        FixedBoxShape(const zvVector4f& mn, const zvVector4f& mx) : m_box(mn, mx) {}
        // Ignores both the transform and the tolerance, so a projection computed from this box
        // depends on nothing but the two corners given to the constructor.
        void getAabb(const zvTransformf&, zvReal, zvAabb& out) const override { out = m_box; }
        zvAabb m_box;
    };

    /// A convex shape without a size of its own.
    class SizelessConvex : public zvpConvexShape
    {
    public:
        SizelessConvex() : zvpConvexShape(zvcdShapeType::CONVEX, 0.0f) {}
        void getFirstVertex(zvVector4f& v) const override { v.setZero(); }
    };

    // Turns every child down and counts the questions, which lets a test tell "asked and refused"
    // from "never asked".
    class RefuseAll : public zvpRayShapeCollectionFilter
    {
    public:
        bool isCollisionEnabled(const zvpShapeRayCastInput&, const zvpShapeContainer&, zvpShapeKey) const override
        {
            ++m_asked;
            return false;
        }
        // Mutable because isCollisionEnabled is const in the filter interface, yet has to count.
        mutable int m_asked = 0;
    };

    // Turns down exactly one key, so a cast has to carry on with the remaining children after a
    // refusal.
    class RefuseKey : public zvpRayShapeCollectionFilter
    {
    public:
        explicit RefuseKey(zvpShapeKey key) : m_key(key) {}
        bool isCollisionEnabled(const zvpShapeRayCastInput&, const zvpShapeContainer&, zvpShapeKey key) const override
        {
            return key != m_key;
        }
        zvpShapeKey m_key;
    };

    /// Records every ray hit with the key path of its body.
    class RecordingCollector : public zvpRayHitCollector
    {
    public:
        // Leaves m_earlyOutHitFraction alone, unlike zvpClosestRayHitCollector. Farther hits
        // therefore keep arriving until a test lowers the fraction by hand.
        void addRayHit(const zvpCdBody& body, const zvpShapeRayCastCollectorOutput& hit) override
        {
            m_fractions.push_back(hit.m_hitFraction);
            m_keys.push_back(body.getShapeKey());
        }
        std::vector<zvReal> m_fractions;
        std::vector<zvpShapeKey> m_keys;
    };

    // Compares raw bytes, so a change to any field is noticed, including those a test does not
    // name. Use it on a struct and an earlier copy of it.
    bool sameBits(const void* a, const void* b, size_t n)
    {
        return std::memcmp(a, b, n) == 0;
    }
} // namespace

TEST(zvpShapeBase, EachDefaultSetsItsBitAndGivesTheEmptyResult)
{
    BareShape s;
    EXPECT_EQ(s.m_type, zvcdShapeType::INVALID);
    EXPECT_EQ(s.m_dispatchType, zvcdShapeDispatchType::USER);
    EXPECT_EQ(s.m_bitsPerKey, 0);
    EXPECT_EQ(s.m_shapeInfoCodecType, 0);
    EXPECT_EQ(s.m_userData, 0u);
    EXPECT_FALSE(s.isConvex());

    zvpShapeBase& base = s;
    // Four different non-zero components, so that zeroing, overwriting or swapping any one of them
    // shows up in the exact comparison below.
    const zvVector4f marker(7, 8, 9, 10);
    struct Row
    {
        zvUint32 bit;
        bool (*call)(const zvpShapeBase&, zvVector4f&);
    };
    // Each row pairs the flag bit expected from one default method with a call to that method. The
    // lambdas capture nothing, which is what lets them convert to plain function pointers. They
    // take the marker in through v and hand the method's output back through it, so the loop can
    // check for all rows that nothing was written. Rows whose method has no vector output simply
    // leave v as it is.
    static const Row rows[] = {
        {0x1,
         [](const zvpShapeBase& b, zvVector4f& v)
         {
             zvcdVertex o = v;
             b.getSupportingVertex(v, o);
             v = o;
             return true;
         }},
        {0x2,
         [](const zvpShapeBase& b, zvVector4f& v)
         {
             zvpVertexId id = 0;
             zvcdVertex o = v;
             b.convertVertexIdsToVertices(&id, 1, &o);
             v = o;
             return true;
         }},
        {0x4,
         [](const zvpShapeBase& b, zvVector4f& v)
         {
             // Starts at one point so that the row can check the count is still 1 afterwards,
             // besides the result being 0.
             zvUint8 n = 1;
             zvVector4f p = v, nrm = v;
             zvpVertexId id = 0;
             const bool r = b.weldContactPoint(&id, n, p, ZV_NULL, ZV_NULL, ZV_NULL, nrm) == 0;
             v = p;
             return r && n == 1;
         }},
        {0x8,
         [](const zvpShapeBase& b, zvVector4f& v)
         {
             b.getCentre(v);
             return true;
         }},
        {0x10, [](const zvpShapeBase& b, zvVector4f&) { return b.getNumCollisionSpheres() == 0; }},
        {0x20,
         [](const zvpShapeBase& b, zvVector4f&)
         {
             zvSphere sp[1];
             return b.getCollisionSpheres(sp) == ZV_NULL;
         }},
        {0x40,
         [](const zvpShapeBase& b, zvVector4f& v)
         {
             // Both corners start as the marker. The minimum goes back through v for the loop to
             // check, and comparing the maximum with it covers the second corner too.
             zvAabb box(v, v);
             b.getAabb(zvTransformf::getIdentity(), 0, box);
             v = box.m_min;
             return box.m_max.allExactlyEqual<4>(box.m_min);
         }},
        {0x80,
         [](const zvpShapeBase& b, zvVector4f&)
         {
             zvpShapeRayCastOutput o;
             return !b.castRay(ray(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0)), o) && o.m_hitFraction == 1.0f;
         }},
        {0x100,
         [](const zvpShapeBase& b, zvVector4f&)
         {
             RecordingCollector c;
             // The casts choose the constructor taking a shape and a transform; bare nulls would
             // not say which pointer types are meant.
             zvpCdBody body(static_cast<const zvpShape*>(ZV_NULL), static_cast<const zvTransformf*>(ZV_NULL));
             b.castRayWithCollector(ray(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0)), body, c);
             return c.m_fractions.empty();
         }},
        {0x200,
         [](const zvpShapeBase& b, zvVector4f&)
         {
             zvpShapeRayBundleCastInput in;
             zvpShapeRayBundleCastOutput out;
             zvVector4fComparison all;
             all.set<zvVector4ComparisonMask::MASK_XYZW>();
             // The qualified name switches off virtual dispatch, so the zvpShapeBase body runs
             // even where a derived class overrides castRayBundle. All four lanes are active, and
             // still no lane may report a hit.
             return b.zvpShapeBase::castRayBundle(in, out, all).getMask() == 0;
         }},
    };
    for (const Row& row : rows)
    {
        // Clear, call, read: the order matters, because a bit left over from an earlier row or
        // test would make the equality with row.bit fail.
        zvpShapeBase::clearNotImplementedFlags();
        zvVector4f v = marker;
        EXPECT_TRUE(row.call(base, v)) << std::hex << row.bit;
        EXPECT_TRUE(v.allExactlyEqual<4>(marker)) << "output untouched, bit " << std::hex << row.bit;
        EXPECT_EQ(zvpShapeBase::getNotImplementedFlags(), row.bit);
    }
    EXPECT_EQ(s.getContainer(), ZV_NULL);
    EXPECT_EQ(s.calcSizeForSpu(zvpShape::CalcSizeForSpuInput(), 1000), -1);
}

TEST(zvpShapeBase, ConvexGetObjectSizeReportsNotImplementedAsError)
{
    SizelessConvex c;
    EXPECT_TRUE(c.isConvex());
    EXPECT_EQ(c.m_type, zvcdShapeType::CONVEX);
    // This default reports through the message system and returns 0, so the capture has to be in
    // place before getObjectSize is called.
    zvTest::MessageCapture cap;
    EXPECT_EQ(c.getObjectSize(), 0);
    EXPECT_TRUE(cap.contains("[0x97EF335C] Error: Not implemented"));
}

TEST(zvpShapeBase, ConvexDefaultsAndRadiusSetter)
{
    OffsetSphere s(zvVector4f(1, 2, 3), 0.5f);
    zvVector4f c;
    s.getCentre(c);
    EXPECT_TRUE(c.allEqual<3>(zvVector4f(1, 2, 3), 1e-6f));
    // The direction is not normalised, so its length scales the radius as well: the centre gives 2
    // * 2 = 4 and the radius 0.5 * 2 = 1, 5 in all.
    EXPECT_FLOAT_EQ(s.getMaximumProjection(zvVector4f(0, 2, 0)), 2 * 2 + 0.5f * 2);
    zvUint8 n = 3;
    zvVector4f p(1, 1, 1), nrm(0, 1, 0);
    EXPECT_EQ(s.weldContactPoint(ZV_NULL, n, p, ZV_NULL, ZV_NULL, ZV_NULL, nrm),
              zvpConvexShape::WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED);
    EXPECT_EQ(n, 3);

    zvTest::MessageCapture cap;
    s.setRadius(0.25f);
    EXPECT_EQ(s.getRadius(), 0.25f);
    EXPECT_TRUE(cap.lines().empty());
    // A negative radius is reported but still stored; the setter neither clamps nor rejects it.
    s.setRadius(-1.0f);
    EXPECT_TRUE(cap.hasId(0x20B67DE1));
    EXPECT_EQ(s.getRadius(), -1.0f);
    // The warning depends on the shape's type. The earlier change to 0.25 was silent, while the
    // same setter warns once the type is CONVEX_VERTICES.
    s.setType(zvcdShapeType::CONVEX_VERTICES);
    s.setRadius(0.1f);
    EXPECT_TRUE(cap.contains("[0xCF7E3E10] Warning: Changing convex radius of that shape after creation can generate "
                             "inconsistent collisions"));
}

TEST(zvpShapeBase, ShapeTypeNames)
{
    EXPECT_STREQ(zvpGetShapeTypeName(zvcdShapeType::SPHERE), "zvcdShapeType::SPHERE");
    EXPECT_STREQ(zvpGetShapeTypeName(zvcdShapeType::MULTI_RAY), "zvcdShapeType::MULTI_RAY");
    EXPECT_STREQ(zvpGetShapeTypeName(zvcdShapeType::INVALID), "zvcdShapeType::INVALID");
    // MAX_SPU_SHAPE_TYPE shares its value with BV_TREE, and a lookup by value can return just one
    // name. MAX_PPU_SHAPE_TYPE, by contrast, comes back under its own name.
    EXPECT_STREQ(zvpGetShapeTypeName(zvcdShapeType::MAX_SPU_SHAPE_TYPE), "zvcdShapeType::BV_TREE");
    EXPECT_STREQ(zvpGetShapeTypeName(zvcdShapeType::MAX_PPU_SHAPE_TYPE), "zvcdShapeType::MAX_PPU_SHAPE_TYPE");
    EXPECT_STREQ(zvpGetShapeTypeName(zvcdShapeType::ALL_SHAPE_TYPES), "zvcdShapeType::ALL_SHAPE_TYPES");
    // Numbers outside the table give a null pointer and not a fallback string, so callers that
    // print the name must check for it. The last value is the most negative int, which catches a
    // range check that tests only the upper end.
    for (int outside : {36, -2, 200, int(0x80000000)})
        EXPECT_EQ(nullptr, zvpGetShapeTypeName(outside)) << outside;
}

TEST(zvpShapeBase, DefaultMaximumProjectionTakesTheFurthestBoxCorner)
{
    FixedBoxShape s(zvVector4f(-1, -2, -3), zvVector4f(1, 2, 3));
    // Each axis picks the corner side matching the sign of the direction: x takes 1 and y takes
    // -2, so 1 * 1 + (-1) * (-2) = 3, and z adds nothing.
    EXPECT_FLOAT_EQ(s.getMaximumProjection(zvVector4f(1, -1, 0)), 3.0f);
    // -0 selects the negative side: the same value for a box symmetric about 0.
    EXPECT_FLOAT_EQ(s.getMaximumProjection(zvVector4f(-0.0f, 0, 1)), 3.0f);
    FixedBoxShape shifted(zvVector4f(1, 1, 1), zvVector4f(2, 3, 4));
    // The furthest point along -x is the side at x = 1, which gives -1. A projection may be
    // negative when the box lies wholly behind the origin, so it must not be clamped to zero.
    EXPECT_FLOAT_EQ(shifted.getMaximumProjection(zvVector4f(-1, 0, 0)), -1.0f);
}

TEST(zvpShapeBase, DefaultBundleCastTouchesOnlyActiveLanes)
{
    zvpBoxShape box(zvVector4f(1, 1, 1));
    zvpShapeRayBundleCastInput in;
    // The first three rays enter the box at x = -1, a fraction of 4 / 10 = 0.4. The fourth runs at
    // y = 3, above the box, and misses.
    in.m_from.set(zvVector4f(-5, 0, 0), zvVector4f(-5, 0.5f, 0), zvVector4f(-5, 0, 0.5f), zvVector4f(-5, 3, 0));
    in.m_to.set(zvVector4f(5, 0, 0), zvVector4f(5, 0.5f, 0), zvVector4f(5, 0, 0.5f), zvVector4f(5, 3, 0));
    for (int mask : {4, 8, 15})
    {
        zvpShapeRayBundleCastOutput out;
        zvpShapeRayBundleCastOutput before = out;
        zvVector4fComparison m;
        m.set(mask);
        const int hit = box.castRayBundle(in, out, m).getMask();
        // Bit i of the mask stands for lane i, and lane 3 can never hit: mask 4 gives 4, mask 8
        // gives 0 and mask 15 gives 7. Lanes that are inactive or miss must keep their output byte
        // for byte.
        EXPECT_EQ(hit, mask & 7) << mask;
        for (int i = 0; i < 4; ++i)
        {
            if (hit & (1 << i))
                EXPECT_NEAR(out.m_outputs[i].m_hitFraction, 0.4f, 1e-5f);
            else
                EXPECT_TRUE(sameBits(&out.m_outputs[i], &before.m_outputs[i], sizeof(zvpShapeRayCastOutput))) << i;
        }
    }
}

TEST(zvpShapeKeys, KeyPathIsGuardedAtEightLevels)
{
    zvpShapeRayCastOutput out;
    zvpShapeKey guard = 0xA5A5A5A5;
    // Seven steps down from index 0 reach index 7, the last valid slot of the eight.
    for (int i = 0; i < 7; ++i)
        out.changeLevel(1);
    out.setKey(77);
    EXPECT_EQ(out.m_shapeKeys[7], 77u);
    {
        zvTest::MessageCapture cap;
        // The step past the end is reported but still taken, so that a matching step back up
        // returns to the right level. While the index is out of range, setKey must drop its write.
        out.changeLevel(1);
        EXPECT_TRUE(cap.contains("unsigned(m_shapeKeyIndex+delta) < MAX_HIERARCHY_DEPTH"));
    }
    out.setKey(guard);
    // The word after the array is the index itself: it must still read 8.
    EXPECT_EQ(out.m_shapeKeyIndex, 8);
    out.changeLevel(-1);
    EXPECT_EQ(out.m_shapeKeyIndex, 7);
    EXPECT_EQ(out.m_shapeKeys[7], 77u);
    {
        zvTest::MessageCapture cap;
        zvpShapeRayCastOutput fresh;
        // Going above the top trips the same assertion, since -1 cast to unsigned is a huge number
        // and one comparison covers both ends. The count of 1 also shows that the dropped setKey
        // adds no second message of that text.
        fresh.changeLevel(-1);
        fresh.setKey(guard);
        EXPECT_EQ(cap.count("MAX_HIERARCHY_DEPTH"), 1);
        EXPECT_EQ(fresh.m_shapeKeys[0], ZV_INVALID_SHAPE_KEY);
    }
}

TEST(zvpShapeKeys, ShapeKeysFromCdBody)
{
    zvTransformf t = zvTransformf::getIdentity();
    zvpCollidable root(ZV_NULL, &t);
    zvpShapeKey keys[8];
    // The returned count includes the closing ZV_INVALID_SHAPE_KEY, so a root body without a
    // parent gives 1 and not 0.
    EXPECT_EQ(zvpRayHitCollector::shapeKeysFromCdBody(keys, 8, root), 1);
    EXPECT_EQ(keys[0], ZV_INVALID_SHAPE_KEY);

    zvpCdBody a(&root);
    a.setShape(ZV_NULL, 5);
    zvpCdBody b(&a);
    b.setShape(ZV_NULL, 9);
    // The walk goes from the deepest body up through its parents, but the keys come out root side
    // first: 5 from a, then 9 from b, then the terminator.
    EXPECT_EQ(zvpRayHitCollector::shapeKeysFromCdBody(keys, 8, b), 3);
    EXPECT_EQ(keys[0], 5u);
    EXPECT_EQ(keys[1], 9u);
    EXPECT_EQ(keys[2], ZV_INVALID_SHAPE_KEY);

    // A sentinel to prove that maxKeys bounds the writes. The terminator takes one of the allowed
    // entries, so a limit of 1 leaves room for no key, and a limit of 2 keeps 5 and loses the
    // deeper 9.
    keys[1] = 1234;
    EXPECT_EQ(zvpRayHitCollector::shapeKeysFromCdBody(keys, 1, b), 1);
    EXPECT_EQ(keys[0], ZV_INVALID_SHAPE_KEY);
    EXPECT_EQ(keys[1], 1234u);
    EXPECT_EQ(zvpRayHitCollector::shapeKeysFromCdBody(keys, 2, b), 2);
    EXPECT_EQ(keys[0], 5u);
    EXPECT_EQ(keys[1], ZV_INVALID_SHAPE_KEY);

    // Ten levels below the root: asserts, writes at most maxKeys entries.
    std::vector<zvpCdBody> chain;
    // Each body keeps a pointer to its parent inside this same vector. Without the reserve, a
    // growing vector would move the bodies and leave those pointers dangling.
    chain.reserve(10);
    const zvpCdBody* parent = &root;
    for (int i = 0; i < 10; ++i)
    {
        chain.emplace_back(parent);
        chain.back().setShape(ZV_NULL, zvpShapeKey(100 + i));
        parent = &chain.back();
    }
    // Ten keys and a terminator need eleven entries, but the limit passed is 8. The pattern in the
    // remaining entries shows whether anything was written beyond the limit.
    zvpShapeKey big[12];
    for (zvpShapeKey& k : big)
        k = 0xEEEEEEEE;
    zvTest::MessageCapture cap;
    const int n = zvpRayHitCollector::shapeKeysFromCdBody(big, 8, chain.back());
    EXPECT_TRUE(cap.hasId(0xAD765433));
    EXPECT_EQ(n, 8);
    EXPECT_EQ(big[7], ZV_INVALID_SHAPE_KEY);
    EXPECT_EQ(big[8], 0xEEEEEEEEu);
}

TEST(zvpShapeCollection, CastRayKeepsTheNearerChildAndItsKey)
{
    // Along the ray, s0 is entered at x = 3, a fraction of 8 / 10 = 0.8, and s1 at x = -1, which
    // is 0.4. s2 lies off the path. The farther sphere comes first, so the later, nearer hit has
    // to replace both fraction and key.
    OffsetSphere s0(zvVector4f(4, 0, 0), 1), s1(zvVector4f(0, 0, 0), 1), s2(zvVector4f(0, 5, 0), 1);
    Collection coll({&s0, &s1, &s2});
    const zvpShapeRayCastInput in = ray(zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0));

    zvpShapeRayCastOutput out;
    ASSERT_TRUE(coll.castRay(in, out));
    EXPECT_NEAR(out.m_hitFraction, 0.4f, 1e-5f);
    EXPECT_EQ(out.m_shapeKeys[0], Collection::keyOf(1));
    // The key after the child's own ends the path, and the index is back at 0, so an enclosing
    // container can go on using the same output at its own level.
    EXPECT_EQ(out.m_shapeKeys[1], ZV_INVALID_SHAPE_KEY);
    EXPECT_EQ(out.m_shapeKeyIndex, 0);
    EXPECT_EQ(out.m_extraInfo, -1);

    // A filter refusing the nearer child leaves the farther one.
    RefuseKey refuse(Collection::keyOf(1));
    zvpShapeRayCastInput filtered = in;
    filtered.m_rayShapeCollectionFilter = &refuse;
    zvpShapeRayCastOutput out2;
    ASSERT_TRUE(coll.castRay(filtered, out2));
    EXPECT_NEAR(out2.m_hitFraction, 0.8f, 1e-5f);
    EXPECT_EQ(out2.m_shapeKeys[0], Collection::keyOf(0));
}

TEST(zvpShapeCollection, MissOrRefusedKeysLeaveTheOutputAsItWas)
{
    OffsetSphere s0(zvVector4f(4, 0, 0), 1), s1(zvVector4f(0, 0, 0), 1);
    Collection coll({&s0, &s1});
    RefuseAll refuse;
    zvpShapeRayCastInput refused = ray(zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0));
    refused.m_rayShapeCollectionFilter = &refuse;
    const zvpShapeRayCastInput miss = ray(zvVector4f(-5, 3, 0), zvVector4f(5, 3, 0));
    Collection empty({});

    struct Row
    {
        const zvpShape* shape;
        const zvpShapeRayCastInput* input;
    } rows[] = {{&coll, &refused}, {&coll, &miss}, {&empty, &miss}};
    for (const Row& row : rows)
    {
        zvpShapeRayCastOutput out;
        // Values a fresh output would not have, so a cast that resets the output on a miss is
        // caught too. At 0.9 both spheres, at 0.8 and 0.4, would still count as nearer, which
        // leaves the filter as the reason the refused row finds nothing.
        out.m_hitFraction = 0.9f;
        out.m_shapeKeys[0] = 42;
        const zvpShapeRayCastOutput before = out;
        EXPECT_FALSE(row.shape->castRay(*row.input, out));
        EXPECT_TRUE(sameBits(&out, &before, sizeof(out)));
    }
    // One question per child, from the single row that uses this filter.
    EXPECT_EQ(refuse.m_asked, 2);
}

TEST(zvpShapeCollection, CastRayWithCollectorVisitsChildrenWithTheirBodies)
{
    OffsetSphere s0(zvVector4f(4, 0, 0), 1), s1(zvVector4f(0, 0, 0), 1);
    Collection coll({&s0, &s1});
    zvTransformf t;
    t.set(zvQuaternionf::getIdentity(), zvVector4f(0, 0, 0));
    zvpCollidable root(&coll, &t);

    zvpClosestRayHitCollector closest;
    coll.castRayWithCollector(ray(zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0)), root, closest);
    ASSERT_TRUE(closest.hasHit());
    EXPECT_NEAR(closest.getHit().m_hitFraction, 0.4f, 1e-5f);
    // The closest collector lowers its own early-out fraction to the hit it keeps, which is how
    // later children get cut off.
    EXPECT_NEAR(closest.m_earlyOutHitFraction, 0.4f, 1e-5f);
    EXPECT_EQ(closest.getHit().m_shapeKeys[0], Collection::keyOf(1));
    EXPECT_EQ(closest.getHit().m_shapeKeys[1], ZV_INVALID_SHAPE_KEY);
    EXPECT_EQ(closest.getHit().m_rootCollidable, &root);

    // Farther hits after a nearer one are cut by the early-out fraction.
    Collection reversed({&s1, &s0});
    RecordingCollector all;
    zvpCollidable root2(&reversed, &t);
    reversed.castRayWithCollector(ray(zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0)), root2, all);
    EXPECT_EQ(all.m_fractions.size(), 2u);
    all.m_earlyOutHitFraction = 0.5f;
    all.m_fractions.clear();
    reversed.castRayWithCollector(ray(zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0)), root2, all);
    ASSERT_EQ(all.m_fractions.size(), 1u);
    EXPECT_EQ(all.m_keys[0], Collection::keyOf(0));

    zvTest::MessageCapture cap;
    RecordingCollector wrong;
    // The body passed in must hold the collection being cast against. root2 holds reversed, so
    // casting coll with it is reported.
    coll.castRayWithCollector(ray(zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0)), root2, wrong);
    EXPECT_TRUE(cap.hasId(0x5C50F827));
}

TEST(zvpShapeCollection, BoxAndProjection)
{
    Collection empty({});
    zvAabb box;
    empty.getAabb(zvTransformf::getIdentity(), 0.0f, box);
    // An empty collection gives an inverted box, minimum above maximum. That is the neutral start
    // for merging: the first child box added replaces both corners. The projection of -ZV_REAL_MAX
    // plays the same part for a maximum.
    EXPECT_TRUE(box.m_min.allExactlyEqual<4>(zvVector4f(_mm_set1_ps(ZV_REAL_MAX))));
    EXPECT_TRUE(box.m_max.allExactlyEqual<4>(zvVector4f(_mm_set1_ps(-ZV_REAL_MAX))));
    EXPECT_EQ(empty.getMaximumProjection(zvVector4f(1, 0, 0)), -ZV_REAL_MAX);
    // ZV_REAL_MAX is this rounded literal, slightly below the largest finite float, so FLT_MAX
    // cannot stand in for it in exact comparisons.
    EXPECT_EQ(box.m_min.getComponent<0>(), 3.40282e38f);

    OffsetSphere s0(zvVector4f(4, 0, 0), 1), s1(zvVector4f(0, -2, 0), 0.5f);
    Collection coll({&s0, &s1});
    coll.getAabb(zvTransformf::getIdentity(), 0.1f, box);
    // The union of both spheres, widened by the tolerance of 0.1. The lowest x is s1's, 0 - 0.5 -
    // 0.1 = -0.6; the lowest y is -2 - 0.5 - 0.1 = -2.6; the highest x is s0's, 4 + 1 + 0.1 = 5.1.
    EXPECT_TRUE(box.m_min.allEqual<3>(zvVector4f(-0.6f, -2.6f, -1.1f), 1e-6f));
    EXPECT_TRUE(box.m_max.allEqual<3>(zvVector4f(5.1f, 1.1f, 1.1f), 1e-6f));
    // The largest child projection wins: s1 gives 2 + 0.5 = 2.5 and s0 only 1. No tolerance enters
    // here.
    EXPECT_FLOAT_EQ(coll.getMaximumProjection(zvVector4f(0, -1, 0)), 2.5f);
    EXPECT_EQ(coll.getContainer(), static_cast<const zvpShapeContainer*>(&coll));
    EXPECT_EQ(coll.getNumChildShapes(), 2);
    EXPECT_EQ(coll.m_type, zvcdShapeType::COLLECTION);
    EXPECT_EQ(coll.m_collectionType, zvpShapeCollection::COLLECTION_USER);
}

TEST(zvpShapeCollection, WeldingSetUpAssertsAndWeldingFlagFollowsTheSwitch)
{
    Collection coll({});
    EXPECT_TRUE(coll.isWeldingEnabled());
    coll.m_disableWelding = true;
    EXPECT_FALSE(coll.isWeldingEnabled());
    zvTest::MessageCapture cap;
    coll.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_TWO_SIDED);
    coll.setWeldingInfo(0, 3);
    // The capture adds up over both calls, one assertion from each.
    EXPECT_EQ(cap.count("Shape does not support welding."), 2);
}

TEST(zvpShapeDepthUtil, DepthOverNestedContainers)
{
    zvpSphereShape sphere(1.0f);
    Collection inner({&sphere});
    Collection outer({&inner, &sphere});
    Collection empty({});
    EXPECT_EQ(zvpShapeDepthUtil::getShapeDepth(&sphere), 0);
    EXPECT_EQ(zvpShapeDepthUtil::getShapeDepth(&inner), 1);
    // A container counts one more than its deepest child: inner gives 1 and the bare sphere 0, so
    // outer is 2. An empty container still counts as one level.
    EXPECT_EQ(zvpShapeDepthUtil::getShapeDepth(&outer), 2);
    EXPECT_EQ(zvpShapeDepthUtil::getShapeDepth(&empty), 1);
}

TEST(zvpSingleShapeContainer, OneChildUnderKeyZero)
{
    // Created on the heap because it is reference counted. The creator holds one reference and the
    // container adds its own, giving 2. Leaving the scope drops the container's, and the final
    // removeReference gives up the last one.
    zvpSphereShape* sphere = new zvpSphereShape(1.0f);
    {
        zvpSingleShapeContainer single(sphere);
        EXPECT_EQ(sphere->getReferenceCount(), 2);
        EXPECT_EQ(single.getNumChildShapes(), 1);
        EXPECT_EQ(single.getFirstKey(), 0u);
        EXPECT_EQ(single.getNextKey(0), ZV_INVALID_SHAPE_KEY);
        zvpShapeBufferStorage buffer;
        // The child already exists in memory, so getChildShape returns the stored pointer and must
        // not build anything in the buffer. The fill pattern would reveal a write to its first
        // byte.
        std::memset(&buffer, 0x5A, sizeof(buffer));
        EXPECT_EQ(single.getChildShape(0, buffer), sphere);
        EXPECT_EQ(buffer.m_data[0], 0x5A);
        zvTest::MessageCapture cap;
        // A key other than 0 is reported, yet the one child is still returned.
        EXPECT_EQ(single.getChildShape(3, buffer), sphere);
        EXPECT_TRUE(cap.hasId(0xDB10E5F9));
    }
    EXPECT_EQ(sphere->getReferenceCount(), 1);
    sphere->removeReference();
}

TEST(zvpCollectors, FreshStateAndClosestSelection)
{
    zvpClosestRayHitCollector rays;
    EXPECT_FALSE(rays.hasHit());
    EXPECT_EQ(rays.m_earlyOutHitFraction, 1.0f);
    EXPECT_EQ(rays.getHit().m_hitFraction, 1.0f);
    EXPECT_EQ(rays.getHit().m_extraInfo, -1);
    EXPECT_EQ(rays.getHit().m_shapeKeys[0], ZV_INVALID_SHAPE_KEY);

    zvTransformf t = zvTransformf::getIdentity();
    zvpCollidable root(ZV_NULL, &t);
    zvpShapeRayCastCollectorOutput hit;
    hit.m_hitFraction = 1.0f;
    // A hit must be strictly nearer than the current fraction. The starting value is 1.0, so a hit
    // at exactly 1.0 is dropped, while 0.99 is taken.
    rays.addRayHit(root, hit);
    EXPECT_FALSE(rays.hasHit());
    hit.m_hitFraction = 0.99f;
    hit.m_extraInfo = 3;
    rays.addRayHit(root, hit);
    EXPECT_TRUE(rays.hasHit());
    EXPECT_EQ(rays.getHit().m_extraInfo, 3);
    hit.m_extraInfo = 4;
    rays.addRayHit(root, hit);
    EXPECT_EQ(rays.getHit().m_extraInfo, 3) << "ties keep the first";
    rays.reset();
    EXPECT_FALSE(rays.hasHit());

    zvpClosestCdPointCollector points;
    EXPECT_FALSE(points.hasHit());
    EXPECT_EQ(points.m_earlyOutDistance, ZV_REAL_MAX);
    EXPECT_EQ(points.m_hitPoint.m_contact.getDistance(), ZV_REAL_MAX);
    {
        zvTest::MessageCapture cap;
        // Reading a result before any hit is misuse; each of the two getters reports it under its
        // own id.
        points.getHit();
        points.getHitContact();
        EXPECT_TRUE(cap.hasId(0x41384CE1));
        EXPECT_TRUE(cap.hasId(0x7368E429));
    }
    zvpCollidable rootB(ZV_NULL, &t);
    zvpCdBody childA(&root);
    childA.setShape(ZV_NULL, 6);
    zvpCdPoint p;
    p.m_contact.m_position.set(1, 2, 3);
    // The fourth component of the separating normal is the contact distance, here 0.5, and it
    // becomes the collector's early-out distance.
    p.m_contact.m_separatingNormal.set(0, 1, 0, 0.5f);
    p.m_unweldedNormal.set(0, 0, 1);
    // The body is a child, not a root. The collector has to walk up to root for the collidable and
    // keep the child's key 6 beside it.
    p.m_cdBodyA = &childA;
    p.m_cdBodyB = &rootB;
    points.addCdPoint(p);
    ASSERT_TRUE(points.hasHit());
    EXPECT_EQ(points.getHit().m_rootCollidableA, &root);
    EXPECT_EQ(points.getHit().m_shapeKeyA, 6u);
    EXPECT_EQ(points.getHit().m_rootCollidableB, &rootB);
    EXPECT_EQ(points.m_earlyOutDistance, 0.5f);
    p.m_contact.m_separatingNormal.set(0, 1, 0, 0.5f);
    p.m_unweldedNormal.set(1, 0, 0);
    points.addCdPoint(p);
    EXPECT_EQ(points.getUnweldedNormal().getComponent<2>(), 1.0f) << "ties keep the first";
    // A negative distance ranks as nearer than 0.5 and is stored with its sign.
    p.m_contact.m_separatingNormal.set(0, 1, 0, -0.25f);
    points.addCdPoint(p);
    EXPECT_EQ(points.m_earlyOutDistance, -0.25f);
    points.reset();
    EXPECT_FALSE(points.hasHit());
    EXPECT_EQ(points.m_earlyOutDistance, ZV_REAL_MAX);
}

TEST(zvpCdBody, TransformAndMotionWords)
{
    // The alignment keeps the low bits of the address zero. The body marks a plain transform by
    // storing its address plus one in m_motion, and getTransform must give the unmarked address
    // back.
    alignas(16) zvTransformf t;
    t.set(zvQuaternionf::getIdentity(), zvVector4f(1, 2, 3));
    zvpCdBody body(static_cast<const zvpShape*>(ZV_NULL), &t);
    EXPECT_EQ(reinterpret_cast<zvUlong>(body.m_motion), reinterpret_cast<zvUlong>(&t) + 1);
    EXPECT_EQ(&body.getTransform(), &t);
    zvpCdBody none(static_cast<const zvpShape*>(ZV_NULL), static_cast<const zvTransformf*>(ZV_NULL));
    zvTest::MessageCapture cap;
    none.getTransform();
    EXPECT_TRUE(
        cap.contains("You cannot call getTransform() on a zvpCdBody with null m_motion (eg, a zvpAabbPhantom)"));

    const zvpCollidableBoundingVolumeData bv;
    EXPECT_FALSE(bv.isValid());
    // A minimum of 1 above a maximum of 0 is an inverted range, the state a new volume has while
    // isValid is false.
    EXPECT_EQ(bv.m_min[0], 1u);
    EXPECT_EQ(bv.m_max[0], 0u);
    EXPECT_EQ(bv.m_childShapeAabbs, ZV_NULL);

    zvpCollidable c(ZV_NULL, &t, 1);
    const char* handle = reinterpret_cast<const char*>(c.getBroadPhaseHandle());
    // The handle finds its collidable through a byte offset relative to itself, so the sum is done
    // on char pointers. The handle must stay inside its owner for the offset to hold.
    EXPECT_EQ(handle + c.getBroadPhaseHandle()->m_ownerOffset, reinterpret_cast<const char*>(&c));
}
