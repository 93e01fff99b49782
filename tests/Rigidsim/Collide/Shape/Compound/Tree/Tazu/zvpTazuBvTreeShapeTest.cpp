/*
 * Tests a bounding volume tree shape that finds children by walking a byte code, and the modifiers
 * that switch terminals of that code off and on again. A hand-written code and a collection of
 * five spheres are shared by the fixture's tests, so expected keys and byte offsets can be worked
 * out from the split planes. Queries report the keys of cells they reach, while ray casts go on to
 * test the children. Modifiers record byte offsets when constructed, overwrite those bytes with
 * zero when applied and put the saved bytes back when undone. Undo calls have to run in the
 * reverse order of the apply calls when modifiers overlap.
 */
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpRemoveTerminalsTazuModifier.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpRemoveTerminalsTazuModifier2.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpAabbCastCollector.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Common/Base/Container/BitField/zvBitField.h>

#include <Rigidsim/Internal/Collide/Tazu/zvpTazuTestCodes.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuTestShapes.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayBundleCastInput.h>
#include <Rigidsim/Collide/Shape/zvpShapeTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace zvTazuTest;

namespace
{
    // Five children along x at 25, 75, ..., 225 (radius 10, y = z = 128), key = index.
    // The code splits x at 100, then at 50 and at 150 and 200; terminal i sits in the
    // cell of child i. Byte 4 starts the low half (keys 0, 1), byte 10 the high half.
    const std::vector<zvUint8> kFiveCode = {0x10, 100, 100, 0x06,                     //
                                            0x10, 50,  50,  0x01, 0x30, 0x31,         //
                                            0x10, 150, 150, 0x01, 0x32,               //
                                            0x10, 200, 200, 0x01, 0x33, 0x34};

    // Keys run from 0 to n - 1 and equal the index in m_spheres. An empty collection has no first
    // key, and a key past the end gives a null child.
    class IndexCollection : public zvpShapeCollection
    {
    public:
        explicit IndexCollection(int n)
        {
            for (int i = 0; i < n; ++i)
                m_spheres.emplace_back(new zvShapeTest::OffsetSphere(zvVector4f(25.0f + 50.0f * i, 128, 128), 10));
        }
        ~IndexCollection() override
        {
            // The spheres are reference counted, so each pointer is taken out of its unique_ptr
            // and given up through removeReference; otherwise the unique_ptr would delete the
            // object itself.
            for (auto& s : m_spheres)
                s.release()->removeReference();
        }
        int getNumChildShapes() const override { return int(m_spheres.size()); }
        zvpShapeKey getFirstKey() const override { return m_spheres.empty() ? ZV_INVALID_SHAPE_KEY : 0; }
        zvpShapeKey getNextKey(zvpShapeKey k) const override
        {
            return k + 1 < m_spheres.size() ? k + 1 : ZV_INVALID_SHAPE_KEY;
        }
        // The buffer stays unused because the children already exist as objects, so the returned
        // pointer is valid as long as the collection lives.
        const zvpShape* getChildShape(zvpShapeKey k, zvpShapeBufferStorage&) const override
        {
            return k < m_spheres.size() ? m_spheres[k].get() : ZV_NULL;
        }
        std::vector<std::unique_ptr<zvShapeTest::OffsetSphere>> m_spheres;
    };

    // The shape refers to the code and the collection, which are members here. Its reference is
    // dropped in the destructor body, before the members are destroyed.
    struct Fixture : public ::testing::Test
    {
        Fixture() : m_code(kFiveCode), m_collection(5)
        {
            m_shape = new zvpTazuBvTreeShape(&m_collection, m_code);
        }
        ~Fixture() override { m_shape->removeReference(); }

        // Hits arrive in the order the tree is walked, so they are sorted to make comparisons
        // independent of it.
        std::vector<zvUint32> query(const zvAabb& b) const
        {
            zvArray<zvpShapeKey> hits;
            m_shape->queryAabb(b, hits);
            std::vector<zvUint32> k = keys(hits);
            std::sort(k.begin(), k.end());
            return k;
        }
        // Returns a copy, so bytes taken before a modification can be compared with those after
        // it.
        std::vector<zvUint8> bytes() const { return std::vector<zvUint8>(m_code.get()->m_data.begin(), m_code.get()->m_data.end()); }

        Code m_code;
        IndexCollection m_collection;
        zvpTazuBvTreeShape* m_shape;
    };

    typedef std::vector<zvUint32> Keys;
    const Keys kAll = {0, 1, 2, 3, 4};
}

// The alias gives these tests a suite name of their own while they share one fixture class.
typedef Fixture TazuBvTreeShape;

TEST_F(TazuBvTreeShape, HeaderAndQueriesInsideAndOutsideTheDomain)
{
    EXPECT_EQ(m_shape->getType(), zvcdShapeType::TAZU);
    EXPECT_EQ(m_shape->m_bvTreeType, zvpBvTreeShape::BVTREE_TAZU);
    EXPECT_FALSE(m_shape->isConvex());
    EXPECT_EQ(m_shape->getContainer(), static_cast<const zvpShapeContainer*>(&m_collection));
    // The data is three bytes longer than the code written above: 21 + 3 = 24.
    EXPECT_EQ(m_shape->m_tazuDataSize, zvUint32(kFiveCode.size() + 3));
    EXPECT_EQ(m_shape->m_tazuData, m_code.get()->m_data.begin());

    EXPECT_EQ(query(everything()), kAll);
    // The range 60 to 90 lies between the splits at 50 and 100, which leaves the cell of key 1.
    EXPECT_EQ(query(box(60, 0, 0, 90, 255, 255)), Keys{1});
    // Wholly outside the domain [0, 256) on each side, and a NaN box.
    EXPECT_EQ(query(box(-100, -100, -100, -50, -50, -50)), Keys{});
    EXPECT_EQ(query(box(300, 0, 0, 400, 255, 255)), Keys{});
    // The box ends at z = -1, so z alone rules it out even though x and y span the domain.
    EXPECT_EQ(query(box(0, 0, 0, 255, 255, -1)), Keys{});
    const zvReal nan = std::numeric_limits<zvReal>::quiet_NaN();
    EXPECT_EQ(query(box(nan, 0, 0, 255, 255, 255)), Keys{});
    zvpShapeKey buffer[4];
    EXPECT_EQ(m_shape->queryAabbImpl(box(-100, -100, -100, -50, -50, -50), buffer, 4), 0u);
    // A box sticking out of the domain is clipped, not dropped.
    EXPECT_EQ(query(box(-1000, -1000, -1000, 60, 1000, 1000)), (Keys{0, 1}));

    zvArray<zvpShapeKey> obb;
    // The box reaches 20 from the origin on each axis, far from the spheres at y = z = 128. Key 0
    // is still reported because the code splits along x alone.
    m_shape->queryObb(zvTransformf::getIdentity(), zvVector4f(20, 20, 20), 0.0f, obb);
    std::vector<zvUint32> obbKeys = keys(obb);
    std::sort(obbKeys.begin(), obbKeys.end());
    EXPECT_EQ(obbKeys, Keys{0});

    zvAabb b;
    m_shape->getAabb(zvTransformf::getIdentity(), 0.0f, b);
    // The bounds come from the spheres, not from the domain: 25 - 10 = 15 and 225 + 10 = 235.
    EXPECT_FLOAT_EQ(b.m_min.getComponent<0>(), 15.0f);
    EXPECT_FLOAT_EQ(b.m_max.getComponent<0>(), 235.0f);
}

TEST_F(TazuBvTreeShape, QueryAabbImplKeepsTheFirstKeysAndCountsAll)
{
    zvpShapeKey all[8];
    // The full answer gives the reference order; the short buffer below must hold the start of it.
    ASSERT_EQ(m_shape->queryAabbImpl(everything(), all, 8), 5u);
    // The filler value reveals a write past the capacity of 2 given below, which is smaller than
    // the array.
    zvpShapeKey buffer[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    zvTest::MessageCapture cap;
    // The return value is the number of hits found, not the number stored, so a caller can detect
    // a short buffer by comparing it with the capacity.
    EXPECT_EQ(m_shape->queryAabbImpl(everything(), buffer, 2), 5u);
    EXPECT_EQ(buffer[0], all[0]);
    EXPECT_EQ(buffer[1], all[1]);
    EXPECT_EQ(buffer[2], 0xAAAAu);
    // Three keys are dropped but the warning comes once per query.
    EXPECT_EQ(cap.count("[0x67756543]"), 1);
    EXPECT_TRUE(cap.contains("Hit array is too small and some zvpShapeKeys have been ignored."));
    // No room at all still counts.
    EXPECT_EQ(m_shape->queryAabbImpl(everything(), ZV_NULL, 0), 5u);
}

TEST_F(TazuBvTreeShape, CastAabbSweepsThroughTheCode)
{
    struct Leaves : public zvpAabbCastCollector
    {
        void addLeaf(zvpShapeKey key) override { m_keys.push_back(key); }
        std::vector<zvUint32> m_keys;
    } leaves;
    // A box at x 10..20 moved to centre x 65 sweeps the cells of keys 0 and 1.
    m_shape->castAabb(box(10, 120, 120, 20, 130, 130), zvVector4f(65, 125, 125), leaves);
    std::sort(leaves.m_keys.begin(), leaves.m_keys.end());
    EXPECT_EQ(leaves.m_keys, (Keys{0, 1}));
}

TEST_F(TazuBvTreeShape, RayCastsReachTheChildrenThroughTheCode)
{
    zvpShapeRayCastInput in;
    in.m_from.set(0, 128, 128);
    in.m_to.set(255, 128, 128);
    zvpShapeRayCastOutput out;
    ASSERT_TRUE(m_shape->castRay(in, out));
    // The ray is 255 long and meets sphere 0 at x = 25 - 10 = 15.
    EXPECT_NEAR(out.m_hitFraction, 15.0f / 255.0f, 1e-5f);
    EXPECT_EQ(out.m_shapeKeys[0], 0u);
    // The key path has one level here, and the invalid key marks its end.
    EXPECT_EQ(out.m_shapeKeys[1], ZV_INVALID_SHAPE_KEY);

    // From the far end the nearest child is key 4.
    zvpShapeRayCastInput back = in;
    back.m_from = in.m_to;
    back.m_to = in.m_from;
    zvpShapeRayCastOutput outBack;
    ASSERT_TRUE(m_shape->castRay(back, outBack));
    EXPECT_EQ(outBack.m_shapeKeys[0], 4u);

    zvTazuTest::AllHitsCollector collector;
    zvpCdBody body(m_shape, &zvTransformf::getIdentity());
    m_shape->castRayWithCollector(in, body, collector);
    std::vector<zvUint32> hitKeys(collector.m_keys.begin(), collector.m_keys.end());
    std::sort(hitKeys.begin(), hitKeys.end());
    EXPECT_EQ(hitKeys, kAll);

    // A ray above every child misses.
    zvpShapeRayCastInput above = in;
    // The spheres reach up to y = 138. The code does not split along y, so this ray still passes
    // through their cells and the miss is decided by the children.
    above.m_from.set(0, 200, 128);
    above.m_to.set(255, 200, 128);
    zvpShapeRayCastOutput missOut;
    EXPECT_FALSE(m_shape->castRay(above, missOut));

    zvpShapeRayBundleCastInput bundle;
    // Ray 1 is the one passing above the spheres, so the result mask holds x, z and w without y.
    zvVector4f from[4] = {in.m_from, above.m_from, in.m_from, in.m_from};
    zvVector4f to[4] = {in.m_to, above.m_to, in.m_to, in.m_to};
    bundle.m_from.set(from[0], from[1], from[2], from[3]);
    bundle.m_to.set(to[0], to[1], to[2], to[3]);
    zvpShapeRayBundleCastOutput bundleOut;
    zvVector4fComparison active;
    active.set<zvVector4ComparisonMask::MASK_XYZW>();
    EXPECT_EQ(m_shape->castRayBundle(bundle, bundleOut, active).getMask(), zvVector4ComparisonMask::MASK_XZW);
}

TEST_F(TazuBvTreeShape, CalcSizeForSpuFollowsTheBuildType)
{
    zvpShape::CalcSizeForSpuInput input;
    struct Case
    {
        zvpTazuCode::BuildType type;
        zvUint32 id;
    };
    // Each build type is refused with -1 but under its own message id, which tells the cases
    // apart.
    for (const Case& c : {Case{zvpTazuCode::BUILT_WITHOUT_CHUNK_SUBDIVISION, 0xdafe5c0du},
                          Case{zvpTazuCode::BUILD_NOT_SET, 0x54e4345du},
                          // The test collection has no compact copy.
                          Case{zvpTazuCode::BUILT_WITH_CHUNK_SUBDIVISION, 0xdbc05911u}})
    {
        // The type is changed in the code object the shape already uses, so one shape serves the
        // three cases. A fresh capture per round keeps an earlier id from satisfying a later
        // check.
        m_code.get()->m_buildType = c.type;
        zvTest::MessageCapture cap;
        EXPECT_EQ(m_shape->calcSizeForSpu(input, 1000), -1);
        EXPECT_TRUE(cap.hasId(c.id)) << int(c.type);
    }
}

TEST(TazuBvTreeShapeNullCode, AssertsAndAnswersEmpty)
{
    IndexCollection collection(5);
    zvTest::MessageCapture cap;
    // Construction reports the null code but still yields an object, which then has to answer
    // every call below with an empty result.
    zvpTazuBvTreeShape* shape = new zvpTazuBvTreeShape(&collection, ZV_NULL);
    EXPECT_TRUE(cap.hasId(0xcf45fedb));
    EXPECT_TRUE(cap.contains("You can not supply a null TazuCode. Was the TAZU setup correctly?."));

    zvArray<zvpShapeKey> hits;
    // The two queries share one hit array and report different ids; the array must still be empty
    // after both.
    shape->queryAabb(everything(), hits);
    EXPECT_TRUE(cap.hasId(0xcf45fede));
    shape->queryObb(zvTransformf::getIdentity(), zvVector4f(20, 20, 20), 0.0f, hits);
    EXPECT_TRUE(cap.hasId(0xcf45fedd));
    EXPECT_EQ(hits.getSize(), 0);
    zvpShapeKey buffer[2];
    EXPECT_EQ(shape->queryAabbImpl(everything(), buffer, 2), 0u);

    zvpShapeRayCastInput in;
    in.m_from.set(0, 128, 128);
    in.m_to.set(255, 128, 128);
    zvpShapeRayCastOutput out;
    EXPECT_FALSE(shape->castRay(in, out));
    zvTazuTest::AllHitsCollector collector;
    zvpCdBody body(shape, &zvTransformf::getIdentity());
    shape->castRayWithCollector(in, body, collector);
    EXPECT_TRUE(collector.m_keys.empty());
    shape->removeReference();
}

typedef Fixture TazuRemoveTerminals;

TEST_F(TazuRemoveTerminals, ApplyWritesReturnBytesAndUndoRestores)
{
    const std::vector<zvUint8> original = bytes();
    // Key 1 has its terminal at byte 9 and key 2 at byte 14. Their siblings stay, so neither
    // removal can move up to a parent node.
    zvArray<zvpShapeKey> remove;
    remove.pushBack(1);
    remove.pushBack(2);
    zvpRemoveTerminalsTazuModifier* mod = new zvpRemoveTerminalsTazuModifier(m_code, m_collection, remove);
    ASSERT_EQ(mod->m_removeInfo.getSize(), 2);
    // The list is needed during the constructor's walk; afterwards the pointer is null, so the
    // modifier does not hold on to the local array.
    EXPECT_EQ(mod->m_tempShapesToRemove, nullptr);
    // An entry holds the byte offset above its low 8 bits. The low byte is room for the
    // overwritten code byte and is zero until the modifier is applied.
    EXPECT_EQ(mod->m_removeInfo[0], 9u << 8);
    EXPECT_EQ(mod->m_removeInfo[1], 14u << 8);

    mod->doRemoveTerminals(m_code.get());
    EXPECT_EQ(bytes()[9], 0);
    EXPECT_EQ(bytes()[14], 0);
    // Applying stores the old byte in the entry, 0x0900 becoming 0x0931, and writes zero into the
    // code.
    EXPECT_EQ(mod->m_removeInfo[0], (9u << 8) | 0x31);
    EXPECT_EQ(query(everything()), (Keys{0, 3, 4}));

    // Applying again keeps the bytes saved the first time.
    mod->doRemoveTerminals(m_code.get());
    // The code byte is already zero at the second apply. Saving that zero over 0x32 would make the
    // terminal impossible to restore.
    EXPECT_EQ(mod->m_removeInfo[1], (14u << 8) | 0x32);

    zvTest::MessageCapture cap;
    mod->undoRemoveTerminals(m_code.get());
    EXPECT_EQ(bytes(), original);
    EXPECT_EQ(query(everything()), kAll);
    EXPECT_EQ(cap.lines().size(), 0u);

    // A second undo finds live bytes: reported for each entry, the code left alone.
    mod->undoRemoveTerminals(m_code.get());
    EXPECT_EQ(cap.count("[0x317CA32C]"), 2);
    EXPECT_EQ(bytes(), original);
    mod->removeReference();
}

TEST_F(TazuRemoveTerminals, RemovingEverythingPatchesTheRootAndTheBoxConstructorWalksOnlyItsBox)
{
    zvArray<zvpShapeKey> remove;
    for (zvpShapeKey k : kAll)
        remove.pushBack(k);
    zvpRemoveTerminalsTazuModifier all(m_code, m_collection, remove);
    // When both halves of a node go completely, the node itself is recorded instead of its
    // children. With all five keys listed this climbs to the root, so one entry at offset 0
    // replaces five.
    ASSERT_EQ(all.m_removeInfo.getSize(), 1);
    EXPECT_EQ(all.m_removeInfo[0], 0u);
    all.doRemoveTerminals(m_code.get());
    EXPECT_EQ(bytes()[0], 0);
    EXPECT_EQ(query(everything()), Keys{});
    all.undoRemoveTerminals(m_code.get());
    EXPECT_EQ(query(everything()), kAll);

    // Only the low half is walked, so only its subtree is recorded.
    zvpRemoveTerminalsTazuModifier boxed(m_code, box(0, 0, 0, 90, 255, 255), remove);
    // The list names all five keys, but the box ends at x = 90, before the split at 100. The walk
    // meets keys 0 and 1, whose common node starts at byte 4.
    ASSERT_EQ(boxed.m_removeInfo.getSize(), 1);
    EXPECT_EQ(boxed.m_removeInfo[0], 4u << 8);

    // An empty key list with a container records nothing and its undo changes nothing.
    const std::vector<zvUint8> original = bytes();
    zvArray<zvpShapeKey> none;
    zvpRemoveTerminalsTazuModifier empty(m_code, m_collection, none);
    EXPECT_EQ(empty.m_removeInfo.getSize(), 0);
    empty.doRemoveTerminals(m_code.get());
    empty.undoRemoveTerminals(m_code.get());
    EXPECT_EQ(bytes(), original);
}

TEST_F(TazuRemoveTerminals, UndoOutOfOrderIsReportedAndKeepsTheCodeSound)
{
    const std::vector<zvUint8> original = bytes();
    zvArray<zvpShapeKey> low;
    low.pushBack(0);
    low.pushBack(1);
    // Both modifiers are built from the intact code and record the same node at byte 4, so their
    // entries overlap. The first one applied saves the live byte; the second finds a zero there.
    zvpRemoveTerminalsTazuModifier a(m_code, m_collection, low);
    zvpRemoveTerminalsTazuModifier b(m_code, m_collection, low);
    a.doRemoveTerminals(m_code.get());
    b.doRemoveTerminals(m_code.get());
    EXPECT_EQ(query(everything()), (Keys{2, 3, 4}));

    zvTest::MessageCapture cap;
    a.undoRemoveTerminals(m_code.get());
    b.undoRemoveTerminals(m_code.get());
    // The undo of a restores byte 4, so b then meets a live byte, reports it and leaves it alone.
    // Writing its own saved zero there would remove keys 0 and 1 again.
    EXPECT_EQ(cap.count("[0x317CA32C]"), 1);
    EXPECT_TRUE(cap.contains("Inconsistent use of undoRemoveTerminals."));
    EXPECT_EQ(bytes(), original);

    // The right order is silent.
    zvTest::MessageCapture cap2;
    a.doRemoveTerminals(m_code.get());
    b.doRemoveTerminals(m_code.get());
    // Undoing b first finds the byte still zero, as b left it; a then puts the live byte back.
    b.undoRemoveTerminals(m_code.get());
    a.undoRemoveTerminals(m_code.get());
    EXPECT_EQ(cap2.lines().size(), 0u);
    EXPECT_EQ(bytes(), original);
}

TEST_F(TazuRemoveTerminals, EntriesPastAShorterCodeAreSkipped)
{
    zvArray<zvpShapeKey> remove;
    remove.pushBack(2);
    zvpRemoveTerminalsTazuModifier mod(m_code, m_collection, remove);
    // The entry points at byte 14, which does not exist in the one-terminal code below, so apply
    // and undo both have to skip it.
    ASSERT_EQ(mod.m_removeInfo.getSize(), 1);
    Code small({0x35});
    const std::vector<zvUint8> before(small.get()->m_data.begin(), small.get()->m_data.end());
    mod.doRemoveTerminals(small.get());
    mod.undoRemoveTerminals(small.get());
    EXPECT_EQ(std::vector<zvUint8>(small.get()->m_data.begin(), small.get()->m_data.end()), before);

    // Null codes are refused.
    mod.doRemoveTerminals(ZV_NULL);
    zvpRemoveTerminalsTazuModifier nullCode(ZV_NULL, m_collection, remove);
    EXPECT_EQ(nullCode.m_removeInfo.getSize(), 0);
}

TEST_F(TazuRemoveTerminals, BitFieldModifierRemovesClearBitsAndKeepsKeysBeyondIt)
{
    // The second modifier class takes the keys to keep: a set bit keeps its key and a clear bit
    // removes it, the reverse of the key list above.
    zvBitField enabled(5, 1);
    enabled.clear(1);
    enabled.clear(2);
    zvpRemoveTerminalsTazuModifier2 mod(m_code, enabled);
    // As with the key list, the field is needed during construction and is not referenced
    // afterwards.
    EXPECT_EQ(mod.m_enabledKeys, nullptr);
    mod.doRemoveTerminals(m_code.get());
    EXPECT_EQ(query(everything()), (Keys{0, 3, 4}));
    mod.undoRemoveTerminals(m_code.get());
    EXPECT_EQ(query(everything()), kAll);

    // Keys 3 and 4 lie past a 3-bit field: reported and kept.
    zvBitField shortField(3, 1);
    shortField.clear(1);
    zvTest::MessageCapture cap;
    zvpRemoveTerminalsTazuModifier2 shortMod(m_code, shortField);
    // The 3-bit field covers keys 0 to 2, so keys 3 and 4 give one report each. They count as
    // enabled, which leaves key 1 as the one removed.
    EXPECT_EQ(cap.count("[0x5C19B563]"), 2);
    shortMod.doRemoveTerminals(m_code.get());
    EXPECT_EQ(query(everything()), (Keys{0, 2, 3, 4}));
    shortMod.undoRemoveTerminals(m_code.get());
}
