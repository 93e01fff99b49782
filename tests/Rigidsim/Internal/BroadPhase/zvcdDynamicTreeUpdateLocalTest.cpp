// Local re-insertion of the 48-byte dynamic tree storage, which the tree
// broadphase uses for predicted boxes.

#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    typedef zvcdDynamicTree::DefaultTree48Storage Storage;

    // Compares x, y and z only, and lets faces touch: an inner box equal to the outer one is
    // contained.
    bool contains(const zvAabb& outer, const zvAabb& inner)
    {
        return outer.m_min.lessEqual(inner.m_min).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
               inner.m_max.lessEqual(outer.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
    }

    /// Links agree both ways, every inner box holds its children, and the leaves are counted.
    int validate(const Storage& t)
    {
        int leaves = 0;
        // Index 0 means "no node", so an empty tree yields 0 leaves. It is also the parent
        // expected of the root.
        for (zvUint32 n = t.getRoot(); n != 0; n = t.nextNode(n, 0))
        {
            const Storage::Node& node = t.getNode(n);
            if (n == t.getRoot())
            {
                EXPECT_EQ(node.m_parent, 0u);
            }
            if (node.isLeaf())
            {
                leaves++;
                continue;
            }
            for (zvUint32 c : node.m_children)
            {
                // These checks do not stop the walk, so one call reports all broken links and
                // still returns a count.
                EXPECT_EQ(t.getNode(c).m_parent, n);
                EXPECT_TRUE(contains(node.m_aabb, t.getNode(c).m_aabb)) << n << " " << c;
            }
        }
        return leaves;
    }
} // namespace

TEST(zvcdDynamicTreeUpdateLocal, KeepsTheTreeValidAndTheLeafItsIndex)
{
    Storage t;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(-50, 50), ext(0.1f, 3), jitter(-1, 1);
    std::vector<zvUint32> leaves;
    // The leaf data is the position in leaves, which lets a later check tell that an index still
    // names the same object.
    for (zvUint32 i = 0; i < 64; i++)
    {
        const float x = pos(rng), y = pos(rng), z = pos(rng);
        leaves.push_back(
            t.insert(zvAabb(zvVector4f(x, y, z), zvVector4f(x + ext(rng), y + ext(rng), z + ext(rng))), i));
    }
    for (int step = 0; step < 500; step++)
    {
        const size_t k = rng() % leaves.size();
        zvAabb b = t.getNode(leaves[k]).m_aabb;
        // Every fifth step moves up to 30 per axis, far across the tree; the others stay within
        // 0.5, close to the old place.
        const float s = (step % 5 == 0) ? 30.0f : 0.5f;
        const zvVector4f d(jitter(rng) * s, jitter(rng) * s, jitter(rng) * s);
        // Both corners move by the same d, so the box keeps its extent up to rounding.
        b.m_min.add(d);
        b.m_max.add(d);
        t.updateLocal(leaves[k], b);
        ASSERT_EQ(validate(t), 64) << step;
        // leaves is never refreshed after an update, so this fails if a re-insertion gives the
        // leaf another node.
        ASSERT_EQ(t.getLeafData(leaves[k]), zvUint32(k));
        ASSERT_TRUE(t.getNode(leaves[k]).m_aabb.m_min.allExactlyEqual<3>(b.m_min));
    }

    // A non-finite box is reported and the leaf keeps its box.
    zvTest::MessageCapture cap;
    // A copy, because a reference would follow the node and compare it with itself.
    const zvAabb before = t.getNode(leaves[0]).m_aabb;
    t.updateLocal(leaves[0], zvAabb(zvVector4f(0, 0, 0), zvVector4f(std::nanf(""), 1, 1)));
    EXPECT_TRUE(cap.hasId(0xefb14a15));
    EXPECT_TRUE(t.getNode(leaves[0]).m_aabb.m_max.allExactlyEqual<3>(before.m_max));
    EXPECT_EQ(validate(t), 64);
}
