/*
 * Checks that a box cast on a tree shape turns into one box query and a delivery of keys. castAabb
 * has to query the tree with the box enclosing the start and end positions, then pass the returned
 * keys to the collector in order. A fake tree with a chosen key count records the boxes it is
 * asked for, so query and delivery are checked without real geometry.
 */
#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpAabbCastCollector.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /// Answers numKeys keys 0..numKeys-1 for every box and remembers the boxes.
    class FakeTree : public zvpBvTreeShape
    {
    public:
        explicit FakeTree(zvUint32 numKeys) : m_numKeys(numKeys) {}

        const zvpShapeContainer* getContainer() const override { return ZV_NULL; }
        void queryAabb(const zvAabb& aabb, zvArray<zvpShapeKey>& hits) const override
        {
            for (zvUint32 i = 0; i < m_numKeys; ++i)
                hits.pushBack(i);
            m_boxes.push_back(aabb);
        }
        // Writes at most maxNumKeys keys but returns the full count, so a result above maxNumKeys
        // tells the caller that its buffer was too small.
        zvUint32 queryAabbImpl(const zvAabb& aabb, zvpShapeKey* hits, int maxNumKeys) const override
        {
            m_boxes.push_back(aabb);
            for (zvUint32 i = 0; i < m_numKeys && i < zvUint32(maxNumKeys); ++i)
                hits[i] = i;
            return m_numKeys;
        }

        zvUint32 m_numKeys;
        mutable std::vector<zvAabb> m_boxes;
    };

    struct Collector : public zvpAabbCastCollector
    {
        void addLeaf(zvpShapeKey key) override { m_keys.push_back(key); }
        std::vector<zvpShapeKey> m_keys;
    };
} // namespace

TEST(zvpBvTreeShape, CastQueriesTheSweptBox)
{
    struct Case
    {
        zvVector4f to, min, max;
    };
    // The target is where the box's centre ends up, not an offset. The start box 0..1 has its
    // centre at 0.5, so x = 5 moves it by 4.5 and the swept maximum is 5.5. In the last row x
    // moves by -2, which lowers only the minimum, while z moves by 3, which raises only the
    // maximum.
    const Case cases[] = {
        {zvVector4f(5, 0.5f, 0.5f), zvVector4f(0, 0, 0), zvVector4f(5.5f, 1, 1)},
        {zvVector4f(0.5f, 0.5f, 0.5f), zvVector4f(0, 0, 0), zvVector4f(1, 1, 1)},
        {zvVector4f(-1.5f, 0.5f, 3.5f), zvVector4f(-2, 0, 0), zvVector4f(1, 1, 4)},
    };
    for (const Case& c : cases)
    {
        const FakeTree tree(3);
        Collector collector;
        tree.castAabb(zvAabb(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1)), c.to, collector);
        ASSERT_EQ(tree.m_boxes.size(), 1u);
        EXPECT_TRUE(tree.m_boxes[0].m_min.allEqual<3>(c.min, zvSimdReal(1e-6f)));
        EXPECT_TRUE(tree.m_boxes[0].m_max.allEqual<3>(c.max, zvSimdReal(1e-6f)));
        EXPECT_EQ(collector.m_keys, (std::vector<zvpShapeKey>{0, 1, 2}));
    }
    const FakeTree tree(0);
    EXPECT_EQ(tree.getType(), zvcdShapeType::BV_TREE);
    EXPECT_EQ(tree.m_bvTreeType, zvpBvTreeShape::BVTREE_USER);
    EXPECT_EQ(tree.calcSizeForSpu(zvpShape::CalcSizeForSpuInput(), 1000), -1);
}

TEST(zvpBvTreeShape, OverflowWarnsAndStillDeliversEveryKey)
{
    const FakeTree tree(3000);
    Collector collector;
    zvTest::MessageCapture cap;
    tree.castAabb(zvAabb(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1)), zvVector4f(0.5f, 0.5f, 0.5f), collector);
    EXPECT_TRUE(cap.contains("queryAabb produced too many results (3000)"));
    EXPECT_TRUE(cap.hasId(0x16A02337));
    ASSERT_EQ(collector.m_keys.size(), 3000u);
    for (zvUint32 i = 0; i < 3000; ++i)
        ASSERT_EQ(collector.m_keys[i], i);
}
