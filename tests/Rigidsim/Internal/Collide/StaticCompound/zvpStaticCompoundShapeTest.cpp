/*
 * Pins down the static compound with a few hand-placed instances: how keys are packed, how flags
 * and disabled keys are stored, how children come back in the compound's space, and what rays and
 * box queries report. The tests add their instances first and bake before casting or querying, as
 * a baked compound refuses additions. Children are real boxes, spheres, lists and meshes, or a
 * stub that has keys but no geometry when only the key arithmetic matters. Refusals and warnings
 * are checked through the return value, the captured message ids, or both.
 */
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpAabbCastCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Dynamics/World/zvpMeshTestShapes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
    typedef zvpStaticCompoundShape Shape;
    typedef Shape::Instance Instance;
    // Passed for compounds whose children the test itself holds, among them stubs living on the
    // stack.
    constexpr auto IGNORE = zvpShapeContainer::REFERENCE_POLICY_IGNORE;

    // The turn is about the y axis, in radians, so boxes in a row along x stay level.
    zvQsTransformf placed(float x, float y, float z, float angle = 0.0f, zvVector4f scale = zvVector4f(1, 1, 1, 0))
    {
        zvQuaternionf q;
        q.setAxisAngle(zvVector4f(0.0f, 1.0f, 0.0f, 0.0f), angle);
        zvQsTransformf t;
        t.set(zvVector4f(x, y, z, 0.0f), q, scale);
        return t;
    }

    zvQsTransformf identity()
    {
        zvQsTransformf t;
        t.setIdentity();
        return t;
    }

    /// A container with given keys and no geometry, counting how often it is asked for its size.
    class KeyedShape : public zvpShape, public zvpShapeContainer
    {
    public:
        explicit KeyedShape(std::vector<zvpShapeKey> keys) : zvpShape(zvcdShapeType::COLLECTION), m_keys(keys) {}
        const zvpShapeContainer* getContainer() const override { return this; }
        zvReal getMaximumProjection(const zvVector4f&) const override { return 1.0f; }
        int getNumChildShapes() const override
        {
            // Counted in a const method, hence the mutable field. The container test uses it to
            // see that a shared child isn't measured once per instance.
            ++m_sizeCalls;
            return int(m_keys.size());
        }
        zvpShapeKey getFirstKey() const override { return m_keys.empty() ? ZV_INVALID_SHAPE_KEY : m_keys[0]; }
        zvpShapeKey getNextKey(zvpShapeKey key) const override
        {
            // Looks the key up and returns the one after it; the last key and an unknown key both
            // end the walk. The keys must be distinct: with {1, 1} the search would always stop at
            // the first 1 and the walk would never end.
            auto it = std::find(m_keys.begin(), m_keys.end(), key);
            return it == m_keys.end() || it + 1 == m_keys.end() ? ZV_INVALID_SHAPE_KEY : *(it + 1);
        }
        // There are no children to give, so this stub only suits tests of keys, flags and counts,
        // not of rays.
        const zvpShape* getChildShape(zvpShapeKey, zvpShapeBufferStorage&) const override { return ZV_NULL; }

        std::vector<zvpShapeKey> m_keys;
        mutable int m_sizeCalls = 0;
    };

    int flagsOf(const Shape& s, int i)
    {
        return s.getInstances()[i].getFlags();
    }

    // The 24 payload bits kept in a vector's w, where the compound packs its per-instance bits.
    // The mask drops whatever lies above them.
    int wordOf(const zvVector4f& v)
    {
        return v.getInt24W() & 0xFFFFFF;
    }

    /// Holds the one reference a new shape comes with.
    template <typename T> struct Owned
    {
        template <typename... A> explicit Owned(A&&... args) : m_shape(new T(std::forward<A>(args)...)) {}
        ~Owned() { m_shape->removeReference(); }
        T* operator->() const { return m_shape; }
        T* get() const { return m_shape; }
        T* m_shape;
    };

    // A unit cube and a sphere of the same width. The raw pointers are read from the owners, so
    // they have to stay declared after them.
    struct Boxes
    {
        Owned<zvpBoxShape> m_box{zvVector4f(0.5f, 0.5f, 0.5f, 0.0f)};
        Owned<zvpSphereShape> m_sphere{0.5f};
        zvpBoxShape* box = m_box.get();
        zvpSphereShape* sphere = m_sphere.get();
    };
} // namespace

TEST(zvpStaticCompoundShape, KeySpaceGrowsWithTheInstanceCountAndTheLargestChildKey)
{
    Boxes b;
    Shape s(IGNORE);
    // No instance yet, so no key layout: the answer is -1 rather than 0 bits.
    EXPECT_EQ(s.getNumBitsForChildShapeKey(), -1);
    EXPECT_EQ(s.addInstance(b.box, identity()), 0);
    // A single convex shape has only child key 0 but still takes one bit, so instance i starts at
    // key 2 * i.
    EXPECT_EQ(s.getNumBitsForChildShapeKey(), 1);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(s.addInstance(b.box, placed(2.0f * zvReal(i), 0, 0)), i);
    s.bake();
    ASSERT_TRUE(s.isBaked());
    EXPECT_EQ(s.getFirstKey(), 0u);
    // Instance 1 follows instance 0 directly, at 1 << 1 = 2; the odd keys in between belong to no
    // child and are skipped.
    EXPECT_EQ(s.getNextKey(0), 2u);
    {
        zvTest::MessageCapture capture;
        // An addition after baking is refused with -1 and a message, and the instance count below
        // stays at 8.
        EXPECT_EQ(s.addInstance(b.box, identity()), -1);
        EXPECT_EQ(capture.countId(0x153EA950), 1);
    }
    EXPECT_EQ(s.getInstances().getSize(), 8);

    // A container whose largest key is 0x7FFFFFFF takes 31 child bits: one instance fits, a second does not.
    KeyedShape wide({0, 0x7FFFFFFF});
    Shape w(IGNORE);
    EXPECT_EQ(w.addInstance(&wide, identity()), 0);
    EXPECT_EQ(w.getNumBitsForChildShapeKey(), 31);
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(w.addInstance(b.box, identity()), -1);
        EXPECT_EQ(capture.countId(0x699EC93D), 1);
    }
    // The refused instance must leave neither an entry nor a changed bit count behind.
    EXPECT_EQ(w.getInstances().getSize(), 1);
    EXPECT_EQ(w.getNumBitsForChildShapeKey(), 31);

    // An empty key walk counts as key 0; key 4 needs 3 bits.
    KeyedShape empty({});
    KeyedShape four({0, 4});
    Shape e(IGNORE);
    e.addInstance(&empty, identity());
    EXPECT_EQ(e.getNumBitsForChildShapeKey(), 1);
    e.addInstance(&four, identity());
    // The wider child changes the layout for all instances: instance 1 starts at key 2 with 1
    // child bit and at key 8 with 3. Keys composed before the last addition therefore can't be
    // kept.
    EXPECT_EQ(e.getNumBitsForChildShapeKey(), 3);

    // A shape added to itself would make every query recurse.
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(e.addInstance(&e, identity()), -1);
        EXPECT_EQ(capture.countId(0x40BD67F4), 1);
    }
}

// Each case gives a child and a transform, with the exact flags and the number of warnings that
// adding them must produce.
TEST(zvpStaticCompoundShape, InstanceFlagsFollowTheTransform)
{
    Boxes b;
    struct Case
    {
        const char* m_what;
        const zvpShape* m_shape;
        zvQsTransformf m_transform;
        int m_flags;
        int m_warnings;
    };
    // A shift of 0.0005 stays below the threshold, so the instance counts as having no transform
    // at all.
    zvQsTransformf nearIdentity = placed(0.0005f, 0, 0);
    const int T = Instance::FLAG_HAS_TRANSFORM, S = Instance::FLAG_HAS_SCALE, F = Instance::FLAG_HAS_FLIP;
    const int L = Instance::FLAG_IS_LEAF;
    // The flip flag follows the sign of the product of the scales. (-1, 1, 1) gives -1 and sets
    // it; (-1, -1, 1) gives +1, which is just a half turn, so only the scale flag is set. Uneven
    // scale is fine for a box but brings a warning for a sphere.
    const Case cases[] = {
        {"within 0.001 of the identity", b.box, nearIdentity, L, 0},
        {"moved", b.box, placed(1, 0, 0), L | T, 0},
        {"mirrored in x", b.box, placed(0, 0, 0, 0, zvVector4f(-1, 1, 1, 0)), L | T | S | F, 0},
        {"mirrored in x and y", b.box, placed(0, 0, 0, 0, zvVector4f(-1, -1, 1, 0)), L | T | S, 0},
        {"a box scaled unevenly", b.box, placed(0, 0, 0, 0, zvVector4f(2, 3, 4, 0)), L | T | S, 0},
        {"a sphere scaled unevenly", b.sphere, placed(0, 0, 0, 0, zvVector4f(2, 3, 4, 0)), L | T | S, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        // A fresh compound for each case keeps the instance under test at index 0 and the warnings
        // apart.
        Shape s(IGNORE);
        zvTest::MessageCapture capture;
        ASSERT_EQ(s.addInstance(c.m_shape, c.m_transform), 0);
        EXPECT_EQ(flagsOf(s, 0), c.m_flags);
        EXPECT_EQ(capture.countId(0xABBABCF3), c.m_warnings);
    }
}

// Covers the three places a disabled key can be recorded: bits packed into an instance's
// transform, the shared table for large child keys, and the disabled flag of a leaf instance.
TEST(zvpStaticCompoundShape, DisabledKeysLiveInThePackedWordsOrTheKeyTable)
{
    Boxes b;
    std::vector<zvpShapeKey> keys;
    // The largest key, 299, needs 9 child bits, so instance 1 starts at 512 and instance 2 at
    // 1024.
    for (zvpShapeKey k = 0; k < 300; ++k)
        keys.push_back(k);
    KeyedShape many(keys);
    Shape s(IGNORE);
    s.addInstance(&many, identity());
    s.addInstance(&many, placed(5, 0, 0));
    s.addInstance(b.box, placed(10, 0, 0));
    s.bake();
    const Instance& a = s.getInstances()[0];

    struct Case
    {
        zvpShapeKey m_child;
        bool m_inTranslation;
        int m_bit;
    };
    // These are the edges of the packed range. Child 12 takes the top bit of the translation word,
    // 13 the lowest bit of the scale word, and 36 the top bit there, 36 - 13 = 23. Child 37 is the
    // first that has to go to the table.
    for (const Case& c : {Case{12, true, 23}, Case{13, false, 0}, Case{36, false, 23}})
    {
        SCOPED_TRACE(c.m_child);
        const zvpShapeKey key = s.composeShapeKey(0, c.m_child);
        s.setShapeKeyEnabled(key, false);
        EXPECT_FALSE(s.isShapeKeyEnabled(key));
        const int word = wordOf(c.m_inTranslation ? a.m_transform.m_translation : a.m_transform.m_scale);
        EXPECT_EQ((word >> c.m_bit) & 1, 1);
        s.setShapeKeyEnabled(key, true);
        EXPECT_TRUE(s.isShapeKeyEnabled(key));
    }
    // Enabled again one by one: the flag stays, every key reports enabled.
    EXPECT_TRUE(a.hasFlag(Instance::FLAG_HAS_DISABLED_SMALL_KEYS));
    EXPECT_TRUE(s.m_disabledLargeShapeKeyTable.isEmpty());

    // Large keys of both instances: the first enabling keeps the first flag, the second clears only its own.
    const zvpShapeKey largeA = s.composeShapeKey(0, 37), largeB = s.composeShapeKey(1, 200);
    s.setShapeKeyEnabled(largeA, false);
    s.setShapeKeyEnabled(largeB, false);
    EXPECT_TRUE(s.m_disabledLargeShapeKeyTable.exists(largeA));
    EXPECT_FALSE(s.isShapeKeyEnabled(largeA));
    EXPECT_FALSE(s.isShapeKeyEnabled(largeB));
    s.setShapeKeyEnabled(largeA, true);
    EXPECT_TRUE(a.hasFlag(Instance::FLAG_HAS_DISABLED_LARGE_KEYS));
    s.setShapeKeyEnabled(largeB, true);
    EXPECT_TRUE(s.m_disabledLargeShapeKeyTable.isEmpty());
    EXPECT_FALSE(s.getInstances()[1].hasFlag(Instance::FLAG_HAS_DISABLED_LARGE_KEYS));
    // This flag can outlive the last disabled key of its instance too. The answer then comes from
    // the table, which is empty, so the key below counts as enabled.
    EXPECT_TRUE(a.hasFlag(Instance::FLAG_HAS_DISABLED_LARGE_KEYS));
    EXPECT_TRUE(s.isShapeKeyEnabled(largeA));

    // A leaf instance's key switches the whole instance.
    const zvpShapeKey leaf = s.composeShapeKey(2, 0);
    s.setShapeKeyEnabled(leaf, false);
    EXPECT_TRUE(s.getInstances()[2].hasFlag(Instance::FLAG_IS_DISABLED));
    EXPECT_FALSE(s.isShapeKeyEnabled(leaf));

    // Everything enabled again; the leaf and transform flags and the stored size stay.
    const_cast<Instance&>(s.getInstances()[2]).setStoredShapeSize(96);
    // Together with the leaf disabled above, this puts one key into each of the three places, so a
    // reset that forgets one of them fails below.
    s.setShapeKeyEnabled(s.composeShapeKey(1, 5), false);
    s.setShapeKeyEnabled(largeB, false);
    s.enableAllInstancesAndShapeKeys();
    EXPECT_EQ(flagsOf(s, 2), Instance::FLAG_IS_LEAF | Instance::FLAG_HAS_TRANSFORM);
    EXPECT_EQ(s.getInstances()[2].getStoredShapeSize(), 96);
    EXPECT_EQ(flagsOf(s, 1), Instance::FLAG_HAS_TRANSFORM);
    EXPECT_EQ(wordOf(s.getInstances()[1].m_transform.m_scale), 0);
    EXPECT_TRUE(s.m_disabledLargeShapeKeyTable.isEmpty());
    for (zvpShapeKey k : {s.composeShapeKey(1, 5), largeB, leaf})
        EXPECT_TRUE(s.isShapeKeyEnabled(k)) << k;
}

TEST(zvpStaticCompoundShape, ListChildrenKeepTheirOwnEnabledBits)
{
    Boxes b;
    // All 300 entries point at the same box, since only the keys matter here.
    std::vector<const zvpShape*> children(300, b.box);
    Owned<zvpListShape> list(children.data(), 300);
    // Disabled in the list itself, without telling the compound. The compound must ask its child
    // as well as its own bits, for small keys and for keys beyond the packed range such as 299.
    list->disableChild(4);
    Shape s;
    s.addInstance(list.get(), identity());
    s.bake();
    EXPECT_FALSE(s.isShapeKeyEnabled(s.composeShapeKey(0, 4)));
    EXPECT_TRUE(s.isShapeKeyEnabled(s.composeShapeKey(0, 5)));
    EXPECT_TRUE(s.isShapeKeyEnabled(s.composeShapeKey(0, 299)));
}

TEST(zvpStaticCompoundShape, TheContainerPlacesEveryChildInTheCompoundsSpace)
{
    Boxes b;
    KeyedShape ten({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    Shape counted(IGNORE);
    for (int i = 0; i < 3; ++i)
        counted.addInstance(&ten, placed(zvReal(i), 0, 0));
    counted.addInstance(b.box, identity());
    // Three times ten keys, plus one for the box.
    EXPECT_EQ(counted.getNumChildShapes(), 31);
    // One call in total for three instances of the same shape, adding them included.
    EXPECT_EQ(ten.m_sizeCalls, 1);

    Shape s(IGNORE);
    s.addInstance(b.box, placed(3, 0, 0, 0.5f));
    s.addInstance(b.box, identity());
    s.bake();
    zvpShapeBufferStorage buffer;
    const zvpShape* moved = s.getChildShape(s.composeShapeKey(0, 0), buffer);
    // A moved child is returned as a wrapper built in the caller's buffer. It is good only until
    // the buffer is used again, which the last lookup below does once the wrapper is finished
    // with.
    ASSERT_EQ(static_cast<const void*>(moved), static_cast<const void*>(buffer.m_data));
    ASSERT_EQ(moved->getType(), zvcdShapeType::CONVEX_TRANSFORM);
    const zvpConvexTransformShape* wrapper = static_cast<const zvpConvexTransformShape*>(moved);
    EXPECT_NE(wrapper->getChildShape(), b.box); // a copy behind the wrapper, not the stored box
    EXPECT_EQ(wrapper->getChildShape()->getType(), zvcdShapeType::BOX);
    zvAabb box;
    moved->getAabb(zvTransformf::getIdentity(), 0.0f, box);
    zvVector4f centre;
    // The box turns about its own centre, so the centre lands exactly at the translation, x = 3.
    box.getCenter(centre);
    EXPECT_NEAR(centre.getComponent<0>(), 3.0f, 1e-5f);
    // Without a transform there is nothing to wrap, and the stored box itself comes back.
    EXPECT_EQ(s.getChildShape(s.composeShapeKey(1, 0), buffer), b.box);

    // Filter info: the instance's bits, OR the child's under the mask; a leaf never asks a child.
    Shape f(IGNORE);
    const zvpShape* pair[2] = {b.box, b.box};
    Owned<zvpListShape> list(pair, 2);
    f.addInstance(list.get(), identity());
    f.addInstance(b.box, identity());
    f.bake();
    // Instances are handed out read-only; the cast is how the test sets the filter fields in
    // place.
    Instance& li = const_cast<Instance&>(f.getInstances()[0]);
    li.m_filterInfo = 0x100;
    // A mask of 0 drops whatever the child reports: 0x100 | (child & 0) = 0x100.
    li.m_childFilterInfoMask = 0;
    EXPECT_EQ(f.getCollisionFilterInfo(f.composeShapeKey(0, 1)), 0x100u);
    const_cast<Instance&>(f.getInstances()[1]).m_filterInfo = 7;
    EXPECT_EQ(f.getCollisionFilterInfo(f.composeShapeKey(1, 0)), 7u);
}

TEST(zvpStaticCompoundShape, ClosestRayFindsTheNearerInstanceWithinTheCallersFraction)
{
    Boxes b;
    Shape s(IGNORE);
    // The farther box is added first, so returning the first instance that is hit would give the
    // wrong key.
    s.addInstance(b.box, placed(6, 0, 0));
    s.addInstance(b.box, placed(3, 0, 0));
    s.addInstance(b.box, placed(9, 0, 0, 0.7f, zvVector4f(2, 1, 3, 0)));
    s.bake();
    zvpShapeRayCastInput ray;
    ray.m_from.set(0, 0, 0, 0);
    ray.m_to.set(10, 0, 0, 0);
    zvpShapeRayCastOutput out;
    ASSERT_TRUE(s.castRay(ray, out));
    // The box at x = 3 has its near face at 2.5, a quarter of the way along a ray of length 10.
    EXPECT_NEAR(out.m_hitFraction, 0.25f, 1e-5f);
    EXPECT_EQ(out.m_shapeKeys[0], s.composeShapeKey(1, 0));
    // The path ends after the compound's own key, because the leaf lies directly below it.
    EXPECT_EQ(out.m_shapeKeys[1], ZV_INVALID_SHAPE_KEY);
    EXPECT_NEAR(out.m_normal.getComponent<0>(), -1.0f, 1e-5f);

    // With the caller's limit at 0.2 nothing is reached; the fraction stays.
    zvpShapeRayCastOutput limited;
    // A fraction of 0.2 ends the search at x = 2, short of the face at 2.5. The incoming fraction
    // is thus an input as well, and a miss leaves it as it was.
    limited.m_hitFraction = 0.2f;
    EXPECT_FALSE(s.castRay(ray, limited));
    EXPECT_EQ(limited.m_hitFraction, 0.2f);

    // The scaled, rotated instance from the other side: a unit normal.
    s.setInstanceEnabled(0, false);
    s.setInstanceEnabled(1, false);
    zvpShapeRayCastOutput far;
    ASSERT_TRUE(s.castRay(ray, far));
    EXPECT_EQ(far.m_shapeKeys[0], s.composeShapeKey(2, 0));
    // Uneven scale changes the length of a transformed normal, so it has to be normalised again
    // after leaving the child's space.
    EXPECT_NEAR(far.m_normal.length<3>().getReal(), 1.0f, 1e-4f);
}

TEST(zvpStaticCompoundShape, BoxQueriesStopAtTheCapacityAndSkipDisabledInstances)
{
    Boxes b;
    Shape s(IGNORE);
    for (int i = 0; i < 5; ++i)
        s.addInstance(b.box, placed(zvReal(i) * 2.0f, 0, 0));
    s.bake();
    // Spans all five boxes, centred at x = 0, 2, 4, 6 and 8.
    zvAabb all;
    all.m_min.set(-1, -1, -1, 0);
    all.m_max.set(9, 1, 1, 0);
    zvpShapeKey keys[5];
    // Five keys match but only three may be written; the return value is the number written, not
    // the number found.
    EXPECT_EQ(s.queryAabbImpl(all, keys, 3), 3u);
    s.setInstanceEnabled(2, false);
    zvArray<zvpShapeKey> found;
    s.queryAabb(all, found);
    std::vector<zvpShapeKey> got(found.begin(), found.end());
    // Sorted because the order in which the tree yields keys isn't part of the promise. Keys are
    // twice the index, so the missing 4 is the disabled instance 2.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<zvpShapeKey>{0, 2, 6, 8}));

    Shape empty(IGNORE);
    // With no instances the result is the lowest value, which leaves a maximum taken over several
    // shapes unchanged.
    EXPECT_EQ(empty.getMaximumProjection(zvVector4f(1, 0, 0, 0)), -ZV_REAL_MAX);
}

TEST(zvpStaticCompoundShape, ADisabledMeshKeyIsNeverHitWhileItsNeighboursAre)
{
    // 128 triangles, so keys above 36 go through the key table.
    zvTest::TazuGrid grid(8);
    Shape s;
    s.addInstance(grid.m_shape, placed(0, 1, 0, 0.4f));
    s.bake();
    bool sawLargeKey = false;
    // Two spots far apart on the grid, meant to reach a small key and a large one; the last check
    // confirms that a large one did come up.
    for (float x : {0.3f, 3.5f})
    {
        SCOPED_TRACE(x);
        const float z = x < 1.0f ? 0.4f : 6.4f;
        zvpShapeRayCastInput ray;
        ray.m_from.set(x, 5.0f, z, 0.0f);
        ray.m_to.set(x, -5.0f, z, 0.0f);
        zvpShapeRayCastOutput first;
        ASSERT_TRUE(s.castRay(ray, first));
        const zvpShapeKey key = first.m_shapeKeys[0];
        // Masking removes the instance bits, leaving the triangle's own key to compare with the
        // packed limit of 36.
        sawLargeKey = sawLargeKey || (key & s.m_childShapeKeyMask) > 36;
        s.setShapeKeyEnabled(key, false);
        zvpShapeRayCastOutput second;
        // With its triangle gone the ray may pass through or meet another one. Either is right, as
        // long as the disabled key doesn't come back.
        if (s.castRay(ray, second))
        {
            EXPECT_NE(second.m_shapeKeys[0], key);
        }
        zvArray<zvpShapeKey> keys;
        zvAabb around;
        around.m_min.set(x - 0.1f, -5.0f, z - 0.1f, 0.0f);
        around.m_max.set(x + 0.1f, 5.0f, z + 0.1f, 0.0f);
        s.queryAabb(around, keys);
        EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 0);
        // The narrow column still touches other triangles, so an empty result would mean that the
        // whole instance had been dropped.
        EXPECT_FALSE(keys.isEmpty());
        // Enabled again so that the third cast can expect the first key, and so that the next spot
        // starts with the full mesh.
        s.setShapeKeyEnabled(key, true);
        zvpShapeRayCastOutput third;
        ASSERT_TRUE(s.castRay(ray, third));
        EXPECT_EQ(third.m_shapeKeys[0], key);
    }
    EXPECT_TRUE(sawLargeKey);
}

TEST(zvpStaticCompoundShape, NestedAndListChildrenReportWhatTheyCannotDo)
{
    Boxes b;
    zvTest::TazuGrid grid(3); // 18 triangles under a tree
    std::vector<const zvpShape*> children(6, b.box);
    Owned<zvpListShape> list(children.data(), 6);
    Shape s;
    s.addInstance(grid.m_shape, identity());
    s.addInstance(list.get(), placed(10, 0, 0));
    s.bake();

    // A nested tree answering more keys than the room left: the room is taken, with the warning.
    zvAabb overMesh;
    // Covers the grid but stays well away from the list at x = 10, so the four keys can only come
    // from the mesh.
    overMesh.m_min.set(-1, -1, -1, 0);
    overMesh.m_max.set(4, 1, 4, 0);
    zvpShapeKey room[4];
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(s.queryAabbImpl(overMesh, room, 4), 4u);
        EXPECT_EQ(capture.countId(0xC87124A7), 1);
    }
    // A list has no tree: all its enabled keys, and the warning once per process.
    list->disableChild(2);
    zvAabb overList;
    overList.m_min.set(9, -1, -1, 0);
    overList.m_max.set(11, 1, 1, 0);
    zvTest::MessageCapture capture;
    for (int pass = 0; pass < 2; ++pass)
    {
        zvArray<zvpShapeKey> keys;
        s.queryAabb(overList, keys);
        EXPECT_EQ(keys.getSize(), 5) << pass;
        EXPECT_EQ(std::count(keys.begin(), keys.end(), s.composeShapeKey(1, 2)), 0) << pass;
    }
    // At most one rather than exactly one, because another test in the same process may already
    // have used up the warning.
    EXPECT_LE(capture.countId(0x6C407E42), 1);

    // A child that cannot go to the co-processor (a list of 300 for the collection agent): the earlier instance
    // keeps its stored size, the warning names the instance.
    zvpShape::CalcSizeForSpuInput in;
    in.m_midphaseAgent3Registered = true;
    std::vector<const zvpShape*> many(300, b.box);
    Owned<zvpListShape> big(many.data(), 300);
    Shape tooBig(IGNORE);
    // The small box goes first, so its size has been worked out and stored by the time the list
    // makes the call fail.
    tooBig.addInstance(b.box, identity());
    tooBig.addInstance(big.get(), placed(5, 0, 0));
    {
        zvTest::MessageCapture spuCapture;
        EXPECT_EQ(tooBig.calcSizeForSpu(in, 256), -1);
        EXPECT_EQ(spuCapture.countId(0xDBC05911), 1);
        EXPECT_TRUE(spuCapture.contains("zvpStaticCompoundShape instance 1 cannot be processed on SPU."));
    }
    // A result of -1 doesn't roll back earlier instances, so a stored size alone doesn't prove
    // that the whole compound fits.
    EXPECT_GT(tooBig.getInstances()[0].getStoredShapeSize(), 0);
}
