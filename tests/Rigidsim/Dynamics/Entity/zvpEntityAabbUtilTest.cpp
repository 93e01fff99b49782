/*
 * Checks how a collidable's bounding boxes are computed, quantised to an integer grid and stored.
 * A typical test wraps a shape in a Body, describes the step in a motion state, calls
 * updateCollidableAabb and reads the result back from the collidable's bounding volume data.
 * Expected coordinates come from grid(), which repeats the quantisation set up by makeInput(), so
 * the two must change together. Shapes with children also fill a per-child cache, provided Body
 * allocated room for it. Messages are matched by id through a MessageCapture that is created
 * before the call under test.
 */
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>

#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    // Grid: (x + 100) x 1000 on every axis.
    zvpCollisionInput makeInput(zvReal tolerance = 0.0f)
    {
        zvpCollisionInput in;
        in.m_tolerance = tolerance;
        // The low and high offsets are equal, so minima and maxima quantise by the same formula: x
        // = -3.5 becomes 96500 and x = 4.5 becomes 104500. World coordinates below -100 fall off
        // the grid and clamp to 0.
        in.m_aabb32Info.m_bitOffsetLow = zvVector4f(100, 100, 100);
        in.m_aabb32Info.m_bitOffsetHigh = zvVector4f(100, 100, 100);
        in.m_aabb32Info.m_bitScale = zvVector4f(1000, 1000, 1000);
        return in;
    }

    /// The grid coordinate of x, in the same float arithmetic as the kit.
    zvUint32 grid(float x)
    {
        const float v = (x + 100.0f) * 1000.0f;
        // Clamping has to come before the cast, because converting a negative or too large float
        // to an unsigned integer is undefined. The upper limit is 2^31 - 2^17, which a float holds
        // exactly. The cast drops the fraction.
        return zvUint32(std::fmin(std::fmax(v, 0.0f), 2147352576.0f));
    }

    // Start and end of the step coincide with an identity rotation, so the state describes no
    // motion. Tests that need motion overwrite single members afterwards.
    zvMotionState restingState(const zvVector4f& position, zvReal radius)
    {
        zvMotionState ms;
        zvQuaternionf q;
        q.setIdentity();
        ms.initMotionState(position, q);
        ms.m_objectRadius = radius;
        return ms;
    }

    /// A collection that claims a child count and yields its own number of keys.
    class KeyedCollection : public zvpShapeCollection
    {
    public:
        // The claimed count is independent of the number of children, which lets a test make
        // getNumChildShapes() disagree with the key iteration.
        KeyedCollection(std::vector<const zvpShape*> children, int claimed)
            : m_children(std::move(children)), m_claimed(claimed)
        {
        }
        int getNumChildShapes() const override { return m_claimed; }
        zvpShapeKey getFirstKey() const override { return m_children.empty() ? ZV_INVALID_SHAPE_KEY : KEY_BASE; }
        zvpShapeKey getNextKey(zvpShapeKey k) const override
        {
            // With three children the keys run 0x1200, 0x1201, 0x1202; the next step gives 3 < 3,
            // which is false, and ends the iteration with the invalid key.
            return k + 1 - KEY_BASE < m_children.size() ? k + 1 : ZV_INVALID_SHAPE_KEY;
        }
        const zvpShape* getChildShape(zvpShapeKey k, zvpShapeBufferStorage&) const override
        {
            // There is no range check, so k must come from getFirstKey() or getNextKey(). The
            // children are complete objects, which is why the storage buffer stays unused.
            return m_children[k - KEY_BASE];
        }
        // Keys with a distinct high part, so the stored low byte shows.
        static constexpr zvpShapeKey KEY_BASE = 0x1200;

        // Borrowed pointers: the collection takes no references, so the Children object that owns
        // the shapes has to outlive it.
        std::vector<const zvpShape*> m_children;
        int m_claimed;
    };

    /// Boxes of half extent 0.5 centred at the given x positions.
    struct Children
    {
        explicit Children(std::initializer_list<float> xs)
        {
            m_box = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f);
            for (float x : xs)
                m_shapes.push_back(new zvpConvexTranslateShape(m_box, zvVector4f(x, 0, 0)));
        }
        // Drops the references taken by the constructor. The translated shapes go first because
        // they were built on m_box.
        ~Children()
        {
            for (const zvpShape* s : m_shapes)
                s->removeReference();
            m_box->removeReference();
        }
        std::vector<const zvpShape*> m_shapes;
        zvpBoxShape* m_box;
    };

    struct alignas(16) Body
    {
        // With cacheRoom 0 no child cache is allocated, and a collection is then handled as one
        // shape.
        explicit Body(const zvpShape* shape, int cacheRoom = 0) : m_collidable(shape, ZV_NULL)
        {
            if (cacheRoom > 0)
                m_collidable.allocateBoundingVolumeData(cacheRoom);
        }
        zvpCollidable m_collidable;
    };
} // namespace

TEST(zvpEntityAabbUtil, EncodingShiftsAndClamps)
{
    // Grid = world coordinates, so the differences are exact.
    zvpCollisionInput::Aabb32Info info;
    // Offset 0 and scale 1 make a grid unit equal a world unit, so the rows below can be checked
    // by hand.
    info.m_bitOffsetLow.setZero();
    info.m_bitOffsetHigh.setZero();
    info.m_bitScale = zvVector4f(1, 1, 1);
    struct Row
    {
        float m_expandedMinX;
        int m_shift;
        // The expansion is stored as one byte per side, shifted right until the largest one fits.
        // From 1000 down to 745 is 255, which fits with shift 0; down to 744 is 256, giving 128 at
        // shift 1; down to 0 is 1000, giving 250 at shift 2.
        int m_byte;
    } rows[] = {{1000.0f, 0, 0}, {745.0f, 0, 255}, {744.0f, 1, 128}, {700.0f, 1, 150}, {0.0f, 2, 250}};
    for (const Row& r : rows)
    {
        zvAabbUint32 out = {};
        // A marker value: encodeAabbs must leave the key byte alone, as the check at the end of
        // the loop body confirms.
        out.m_shapeKeyByte = 0x5A;
        const zvAabb a(zvVector4f(1000, 10, 10), zvVector4f(2000, 20, 20));
        const zvAabb e(zvVector4f(r.m_expandedMinX, 10, 10), zvVector4f(2000, 20, 20));
        zvpEntityAabbUtil::encodeAabbs(info, a, e, out);
        EXPECT_EQ(1000u, out.m_min[0]);
        EXPECT_EQ(2000u, out.m_max[0]);
        EXPECT_EQ(r.m_shift, out.m_expansionShift) << r.m_expandedMinX;
        EXPECT_EQ(r.m_byte, out.m_expansionMin[0]) << r.m_expandedMinX;
        // The boxes differ only in minimum x, so the other sides must encode 0 even when the
        // shared shift is not 0. The OR is 0 only if each operand is.
        EXPECT_EQ(0, out.m_expansionMin[1] | out.m_expansionMax[0] | out.m_expansionMax[2]);
        EXPECT_EQ(0x5A, out.m_shapeKeyByte);
    }

    // Coordinates are clamped into [0, 2147352576]; an expanded box smaller than the box asserts.
    zvTest::MessageCapture capture;
    zvAabbUint32 out = {};
    const zvAabb huge(zvVector4f(-5, 0, 0), zvVector4f(3e9f, 1e30f, 1));
    zvpEntityAabbUtil::encodeAabbs(info, huge, huge, out);
    EXPECT_EQ(0u, out.m_min[0]);
    EXPECT_EQ(2147352576u, out.m_max[0]);
    EXPECT_EQ(2147352576u, out.m_max[1]);
    // Clamping is silent. This has to be checked before the next calls, which raise messages into
    // the same capture.
    EXPECT_EQ(0, capture.count("[0x"));
    // Minimum x is 1100 against 1000 for the box itself, so the expansion on that side would be
    // -100, which an unsigned byte cannot express.
    const zvAabb smaller(zvVector4f(1100, 10, 10), zvVector4f(2000, 20, 20));
    zvpEntityAabbUtil::encodeAabbs(info, zvAabb(zvVector4f(1000, 10, 10), zvVector4f(2000, 20, 20)), smaller, out);
    EXPECT_TRUE(capture.hasId(0xf0ed3454));
    const zvAabb inverted(zvVector4f(1, 0, 0), zvVector4f(0, 1, 1));
    zvpEntityAabbUtil::encodeAabbs(info, inverted, inverted, out);
    EXPECT_TRUE(capture.hasId(0x4868f301));
}

TEST(zvpEntityAabbUtil, SingleBoxAtRestAndMoving)
{
    const zvpCollisionInput input = makeInput();
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(1, 1, 1), 0.0f);
    Body body(box);
    zvpCollidableBoundingVolumeData& d = body.m_collidable.m_boundingVolumeData;

    // The box's corners lie sqrt(3), about 1.73, from its centre, so a radius of 1.8 encloses it.
    // The spare room must not show up as expansion while the body rests.
    zvMotionState ms = restingState(zvVector4f(2, 0, 0), 1.8f);
    zvpEntityAabbUtil::updateCollidableAabb(input, ms, body.m_collidable);
    EXPECT_TRUE(d.isValid());
    EXPECT_EQ(grid(1.0f), d.m_min[0]);
    EXPECT_EQ(grid(3.0f), d.m_max[0]);
    EXPECT_EQ(0, d.m_expansionShift);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(0, d.m_expansionMin[i] | d.m_expansionMax[i]);

    // Moved along +x without turning: the box reaches back to the start only.
    ms.m_sweptTransform.m_centerOfMass0 = zvVector4f(1.9f, 0, 0);
    zvpEntityAabbUtil::updateCollidableAabb(input, ms, body.m_collidable);
    EXPECT_NE(0, d.m_expansionMin[0]);
    EXPECT_EQ(0, d.m_expansionMin[1] | d.m_expansionMin[2]);
    EXPECT_EQ(0, d.m_expansionMax[0] | d.m_expansionMax[1] | d.m_expansionMax[2]);
    const zvUint32 decoded = zvUint32(d.m_expansionMin[0]) << d.m_expansionShift;
    // The start box begins at 0.9 and the current one at 1.0, about 100 grid units apart. The two
    // checks together demand the true distance rounded down to a multiple of 2^shift, never
    // rounded up.
    EXPECT_LE(decoded, d.m_min[0] - grid(0.9f));
    EXPECT_GT(decoded + (1u << d.m_expansionShift), d.m_min[0] - grid(0.9f));

    // A box wholly outside the radius box asserts and still produces data.
    zvTest::MessageCapture capture;
    ms = restingState(zvVector4f(0, 0, 0), 0.1f);
    // Only the transform moves; the centre of mass stays at the origin. The radius box spans -0.1
    // to 0.1 while the shape spans 4 to 6 on x.
    ms.m_transform.m_translation = zvVector4f(5, 0, 0);
    // Clears the result of the previous update, so that isValid() below can only be true if this
    // call wrote new data.
    d.invalidate();
    zvpEntityAabbUtil::updateCollidableAabb(input, ms, body.m_collidable);
    EXPECT_TRUE(capture.hasId(0x366ca7b2));
    EXPECT_TRUE(d.isValid());
    box->removeReference();
}

TEST(zvpEntityAabbUtil, ChildCacheSortedByMinimumX)
{
    const zvpCollisionInput input = makeInput();
    Children c({4.0f, -3.0f, 1.0f});
    KeyedCollection* shape = new KeyedCollection(c.m_shapes, 3);
    Body body(shape, 3);
    zvpCollidableBoundingVolumeData& d = body.m_collidable.m_boundingVolumeData;
    zvpEntityAabbUtil::updateCollidableAabb(input, restingState(zvVector4f(0, 0, 0), 5.0f), body.m_collidable);

    ASSERT_EQ(3, d.m_numChildShapeAabbs);
    const zvpShapeKey k = KeyedCollection::KEY_BASE;
    // Keys follow child order, so the children at 4, -3 and 1 have keys k, k + 1 and k + 2.
    // Sorting by minimum x gives -3.5, 0.5, 3.5, and the key array has to be reordered together
    // with the boxes.
    const zvpShapeKey keys[] = {k + 1, k + 2, k};
    const float minX[] = {-3.5f, 0.5f, 3.5f};
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(keys[i], d.m_childShapeKeys[i]);
        // Only the low byte of the key fits in the record: 0x1201 is stored as 0x01. The full key
        // stays in the parallel array at the same index.
        EXPECT_EQ(zvUint8(keys[i]), d.m_childShapeAabbs[i].m_shapeKeyByte);
        EXPECT_EQ(grid(minX[i]), d.m_childShapeAabbs[i].m_min[0]);
        EXPECT_EQ(grid(minX[i] + 1.0f), d.m_childShapeAabbs[i].m_max[0]);
    }
    EXPECT_EQ(grid(-3.5f), d.m_min[0]);
    EXPECT_EQ(grid(4.5f), d.m_max[0]);
    shape->removeReference();
}

TEST(zvpEntityAabbUtil, ChildCacheEdgeCases)
{
    const zvpCollisionInput input = makeInput();
    Children c({4.0f, -3.0f, 1.0f});
    const zvMotionState ms = restingState(zvVector4f(7, 8, 9), 5.0f);

    // No key at all: the box collapses to the centre of mass.
    {
        // The cache has room for two records, so the empty result comes from the missing keys and
        // not from a lack of space.
        KeyedCollection* empty = new KeyedCollection({}, 0);
        Body body(empty, 2);
        zvpEntityAabbUtil::updateCollidableAabb(input, ms, body.m_collidable);
        const zvpCollidableBoundingVolumeData& d = body.m_collidable.m_boundingVolumeData;
        EXPECT_EQ(0, d.m_numChildShapeAabbs);
        EXPECT_EQ(grid(7), d.m_min[0]);
        EXPECT_EQ(grid(7), d.m_max[0]);
        EXPECT_EQ(grid(9), d.m_min[2]);
        EXPECT_EQ(grid(9), d.m_max[2]);
        empty->removeReference();
    }

    // Fewer keys than claimed, more keys than claimed, more children than room:
    // only records that exist and fit are stored, still sorted.
    struct Row
    {
        int m_claimed;
        int m_room;
        zvUint32 m_id;
        // The collection yields three keys in each row, so the stored count is the smallest of
        // three, the claimed count and the room.
        int m_stored;
    } rows[] = {{5, 5, 0xad808141, 3}, {2, 5, 0xad808141, 2}, {3, 2, 0xad808142, 2}};
    for (const Row& r : rows)
    {
        zvTest::MessageCapture capture;
        KeyedCollection* shape = new KeyedCollection(c.m_shapes, r.m_claimed);
        Body body(shape, r.m_room);
        zvpEntityAabbUtil::updateCollidableAabb(input, ms, body.m_collidable);
        const zvpCollidableBoundingVolumeData& d = body.m_collidable.m_boundingVolumeData;
        EXPECT_TRUE(capture.hasId(r.m_id)) << r.m_claimed << " " << r.m_room;
        ASSERT_EQ(r.m_stored, d.m_numChildShapeAabbs);
        for (int i = 0; i + 1 < r.m_stored; i++)
            EXPECT_LE(d.m_childShapeAabbs[i].m_min[0], d.m_childShapeAabbs[i + 1].m_min[0]);
        EXPECT_FALSE(capture.hasId(0xf0341232));
        // The entity's box still covers every child visited.
        EXPECT_EQ(grid(7 - 3.5f), d.m_min[0]);
        shape->removeReference();
    }

    // A static compound, or no cache room, takes the single path.
    {
        KeyedCollection* shape = new KeyedCollection(c.m_shapes, 3);
        Body noRoom(shape);
        zvpEntityAabbUtil::updateCollidableAabb(input, ms, noRoom.m_collidable);
        EXPECT_EQ(0, noRoom.m_collidable.m_boundingVolumeData.m_numChildShapeAabbs);
        EXPECT_TRUE(noRoom.m_collidable.m_boundingVolumeData.isValid());
        // Only the type tag changes; the children and keys stay the same. With room for three
        // records, the tag alone must select the single path.
        shape->setType(zvcdShapeType::STATIC_COMPOUND);
        Body compound(shape, 3);
        // A known starting value, so that 0 after the update shows the call stored no child
        // records.
        compound.m_collidable.m_boundingVolumeData.m_numChildShapeAabbs = 0;
        zvpEntityAabbUtil::updateCollidableAabb(input, ms, compound.m_collidable);
        EXPECT_EQ(0, compound.m_collidable.m_boundingVolumeData.m_numChildShapeAabbs);
        EXPECT_TRUE(compound.m_collidable.m_boundingVolumeData.isValid());
        shape->removeReference();
    }
}

namespace
{
    zvQuaternionf randomRotation(std::mt19937& rng)
    {
        // Four independent normal draws, normalised, are spread evenly over all rotations.
        std::normal_distribution<float> n;
        zvVector4f v(n(rng), n(rng), n(rng), n(rng));
        v.normalize<4>();
        zvQuaternionf q;
        q.m_vec = v;
        return q;
    }

    // Undoes the expansion encoding: minimum 1000 with byte 250 and shift 2 gives 1000 - 1000 = 0.
    // The subtraction does not wrap, because the stored distance is rounded down and reaches to a
    // coordinate clamped at 0 or above.
    void decode(const zvpCollidableBoundingVolumeData& d, zvUint64 lo[3], zvUint64 hi[3])
    {
        for (int i = 0; i < 3; i++)
        {
            lo[i] = zvUint64(d.m_min[i]) - (zvUint64(d.m_expansionMin[i]) << d.m_expansionShift);
            hi[i] = zvUint64(d.m_max[i]) + (zvUint64(d.m_expansionMax[i]) << d.m_expansionShift);
        }
    }
} // namespace

// Over seeded motions of a box and a two-child collection: the stored box is
// the current one, and the decoded expanded box holds the step-start box to
// within the rounding of the expansion (less than 2^shift grid units).
TEST(zvpEntityAabbUtil, ExpandedBoxCoversTheStepOverSeededMotions)
{
    const zvpCollisionInput input = makeInput(0.02f);
    // Half the input tolerance, the share that goes to one collidable. A wrong share would be
    // noticed: 0.01 is 10 grid units, and the comparison with the stored box allows 1.
    const zvReal h = 0.01f;
    // The fixed seed makes a failing iteration repeatable with the same toolchain. Many draws sit
    // in argument lists, whose evaluation order the compiler may choose, so adding or moving a
    // draw changes the motions after it.
    std::mt19937 rng(20261219);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    zvpBoxShape* single = new zvpBoxShape(zvVector4f(0.7f, 0.3f, 1.1f), 0.0f);
    Children c({-0.6f, 0.9f});
    KeyedCollection* pair = new KeyedCollection(c.m_shapes, 2);

    zvTest::MessageCapture capture;
    for (int iter = 0; iter < 400; iter++)
    {
        const bool collection = (iter & 1) != 0;
        const zvpShape* shape = collection ? static_cast<const zvpShape*>(pair) : single;
        Body body(shape, collection ? 2 : 0);

        const zvVector4f comLocal(0.2f * u(rng), 0.2f * u(rng), 0.2f * u(rng));
        const zvQuaternionf q1 = randomRotation(rng);
        // The turn lies between 0 and 1 radian. The axis has a z of at least 1 before normalising,
        // so its length cannot be 0.
        const float angle = 0.5f * (u(rng) + 1.0f);
        zvVector4f axis(u(rng), u(rng), u(rng) + 2.0f);
        axis.normalize<3>();
        zvQuaternionf turn, q0;
        turn.setAxisAngle(axis, angle);
        q0.setMul(q1, turn);
        q0.normalize();

        zvMotionState ms;
        // Has to come before the members below are set: it fills the transform that com1 is
        // computed from, and the sweep values that are then replaced.
        ms.initMotionState(zvVector4f(10 * u(rng), 10 * u(rng), 10 * u(rng)), q1);
        zvSweptTransformf& st = ms.m_sweptTransform;
        st.m_centerOfMassLocal = comLocal;
        zvVector4f com1;
        com1.setRotatedDir(ms.m_transform.getRotation(), comLocal);
        com1.add(ms.m_transform.m_translation);
        zvVector4f com0(com1);
        com0.add(zvVector4f(2 * u(rng), 2 * u(rng), 2 * u(rng)));
        st.m_centerOfMass1.setXYZ_W(com1, zvSimdReal(60.0f));
        st.m_centerOfMass0.setXYZ_W(com0, zvSimdReal(1.0f));
        st.m_rotation0 = q0;
        st.m_rotation1 = q1;
        // The w component carries the size of the turn and must match the angle between q0 and q1
        // built above.
        ms.m_deltaAngle.set(0, 0, 0, angle);
        // The radius counts from the centre of mass, not from the shape's origin, so the offset
        // between them, at most about 0.35, is added.
        ms.m_objectRadius = 1.5f + comLocal.length<3>().getReal();

        zvTransformf start;
        start.m_rotation.setFromQuaternion(q0);
        zvVector4f rotatedCom;
        rotatedCom.setRotatedDir(start.m_rotation, comLocal);
        // Solves for the translation that puts the local centre of mass at com0 under the start
        // rotation, giving the transform the body had when the step began.
        start.m_translation.setSub(com0, rotatedCom);

        zvpEntityAabbUtil::updateCollidableAabb(input, ms, body.m_collidable);
        const zvpCollidableBoundingVolumeData& d = body.m_collidable.m_boundingVolumeData;

        zvAabb now, then;
        shape->getAabb(ms.m_transform, h, now);
        shape->getAabb(start, h, then);
        zvUint64 lo[3], hi[3];
        decode(d, lo, hi);
        // The most that rounding down can lose on a side: with shift 3 the stored distance may be
        // up to 7 units short. The extra 1 in the checks covers float rounding.
        const zvUint64 slack = (zvUint64(1) << d.m_expansionShift) - 1;
        for (int i = 0; i < 3; i++)
        {
            // One grid unit of float rounding between the shape's and our own quantisation.
            EXPECT_NEAR(double(grid(now.m_min.getComponent(i))), double(d.m_min[i]), 1.0) << iter;
            EXPECT_NEAR(double(grid(now.m_max.getComponent(i))), double(d.m_max[i]), 1.0) << iter;
            EXPECT_LE(lo[i], zvUint64(grid(then.m_min.getComponent(i))) + slack + 1) << iter << " axis " << i;
            EXPECT_GE(hi[i] + slack + 1, zvUint64(grid(then.m_max.getComponent(i)))) << iter << " axis " << i;
        }

        if (!collection)
        {
            // Each decoded expansion lies less than 2^shift below the true one.
            zvAabb expanded;
            zvpEntityAabbUtil::calcExpandedAabb(now, ms, h, expanded);
            zvAabbUint32 exact = {};
            // Passing the expanded box as both arguments yields its grid coordinates in m_min and
            // m_max directly, without the loss of the byte encoding.
            zvpEntityAabbUtil::encodeAabbs(input.m_aabb32Info, expanded, expanded, exact);
            for (int i = 0; i < 3; i++)
            {
                const zvUint64 trueMin = d.m_min[i] - exact.m_min[i];
                const zvUint64 trueMax = exact.m_max[i] - d.m_max[i];
                const zvUint64 gotMin = zvUint64(d.m_expansionMin[i]) << d.m_expansionShift;
                const zvUint64 gotMax = zvUint64(d.m_expansionMax[i]) << d.m_expansionShift;
                EXPECT_LE(gotMin, trueMin);
                // Bounds the loss from the other side, so an encoder that used too small an
                // expansion would fail: a true distance of 301 at shift 1 must decode to 300.
                EXPECT_LT(trueMin - gotMin, zvUint64(1) << d.m_expansionShift);
                EXPECT_LE(gotMax, trueMax);
                EXPECT_LT(trueMax - gotMax, zvUint64(1) << d.m_expansionShift);
            }
        }
        else
        {
            ASSERT_EQ(2, d.m_numChildShapeAabbs);
            EXPECT_LE(d.m_childShapeAabbs[0].m_min[0], d.m_childShapeAabbs[1].m_min[0]);
        }
    }
    // The capture spans all iterations, so a single message from any of these ordinary motions
    // fails the test.
    EXPECT_EQ(0, capture.count("[0x")) << capture.text();
    pair->removeReference();
    single->removeReference();
}
