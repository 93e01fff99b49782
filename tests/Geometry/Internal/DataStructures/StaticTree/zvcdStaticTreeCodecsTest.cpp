/*
 * Tests how a box is packed into three bytes relative to its parent box, and how nodes store a
 * child offset or leaf data beside those bytes. Each byte holds two 4-bit steps that move the
 * parent's faces inward, so a decoded box stays inside the parent and has to contain the child it
 * was packed from. The later tests cover the value limits of the three node sizes, the messages
 * for wrong use, and the empty state of a tree storage.
 */
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeStorages.h>

#include <Geometry/Internal/Support/zvcdTreeTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>

using namespace zvcdTreeTest;
using namespace zvcdStaticTree;

namespace
{
    // In each byte the high nibble moves the minimum up and the low nibble moves the maximum down.
    Codec3Axis code(zvUint8 x, zvUint8 y, zvUint8 z)
    {
        Codec3Axis c;
        c.m_xyz[0] = x;
        c.m_xyz[1] = y;
        c.m_xyz[2] = z;
        return c;
    }

    // Equal faces count as contained, which matters for a child that fills its parent on some
    // axis.
    bool contains(const zvAabb& outer, const zvAabb& inner)
    {
        return outer.m_min.lessEqual(inner.m_min).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
               inner.m_max.lessEqual(outer.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
    }
} // namespace

TEST(zvcdStaticTreeCodec, DecodeSteps)
{
    // The x extent of 226 makes one step of 1/226 equal to about one unit, so the expected x
    // values are easy to follow.
    const zvAabb parent = box(0, 10, -5, 226, 20, 5);
    const float k = std::bit_cast<float>(Codec3Axis::STEP_BITS);
    EXPECT_EQ(1.0f / 226.0f, k);
    zvAabb out;
    code(0x00, 0x00, 0x00).unpackAabb(parent, out);
    EXPECT_TRUE(sameBox(parent, out));

    code(0xF0, 0x0F, 0x00).unpackAabb(parent, out);
    // Nibble 15 moves the face by 225 of the 226 parts. The comparison is exact, so the extent is
    // multiplied by the step first: another grouping could round differently.
    EXPECT_EQ(225.0f * (226.0f * k), out.m_min.getComponent<0>());
    EXPECT_EQ(226.0f, out.m_max.getComponent<0>());
    EXPECT_EQ(10.0f, out.m_min.getComponent<1>());
    // On y the maximum moves down by 225/226 of 10, from 20 to about 10.04, and the minimum stays
    // at 10.
    EXPECT_EQ(20.0f - 225.0f * (10.0f * k), out.m_max.getComponent<1>());

    // 0xFF on an axis with extent inverts it: packing never produces that.
    code(0xFF, 0x00, 0x00).unpackAabb(parent, out);
    // Both faces move 225 units, so the minimum ends near 225 and the maximum near 1.
    EXPECT_GT(out.m_min.getComponent<0>(), out.m_max.getComponent<0>());
}

TEST(zvcdStaticTreeCodec, PackingTheParentAndFlatAxes)
{
    const zvAabb parent = box(0, 3, -5, 10, 3, 5);
    Codec3Axis c;
    zvTest::MessageCapture cap;
    c.packAabb(parent, parent);
    EXPECT_EQ(0x00, c.m_xyz[0]);
    // The y axis has no extent, so any nibble decodes to 3 and the packer ends at the largest one.
    // On x and z the child fills the parent, so no step is possible.
    EXPECT_EQ(0xFF, c.m_xyz[1]);
    EXPECT_EQ(0x00, c.m_xyz[2]);
    zvAabb out;
    c.unpackAabb(parent, out);
    EXPECT_TRUE(sameBox(parent, out));
    EXPECT_TRUE(cap.lines().empty());
}

TEST(zvcdStaticTreeCodec, RoundTripsStayInsideTheParentAndContainTheChild)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    zvTest::MessageCapture cap;
    for (int i = 0; i < 3000; ++i)
    {
        const zvAabb parent = randomBox(rng, 1000.0f, i % 10 == 0 ? 0.001f : 200.0f);
        zvVector4f a, b, ext;
        ext.setSub(parent.m_max, parent.m_min);
        a.set(u(rng), u(rng), u(rng));
        b.set(u(rng), u(rng), u(rng));
        zvVector4f lo, hi;
        lo.setMin(a, b);
        hi.setMax(a, b);
        // Every seventh child has no size, so both faces must be packed around a single point.
        if (i % 7 == 0)
            hi = lo;
        zvAabb child;
        child.m_min.setAddMul(parent.m_min, ext, lo);
        child.m_max.setAddMul(parent.m_min, ext, hi);
        // Rounding in the multiply and add can put a face just outside the parent, which packing
        // reports, so both are clamped. The last step keeps the minimum from passing the maximum
        // after that.
        child.m_min.setMax(child.m_min, parent.m_min);
        child.m_max.setMin(child.m_max, parent.m_max);
        child.m_min.setMin(child.m_min, child.m_max);

        Codec3Axis c;
        c.packAabb(parent, child);
        zvAabb out;
        c.unpackAabb(parent, out);
        ASSERT_TRUE(contains(parent, out)) << i;
        ASSERT_TRUE(contains(out, child)) << i;
        // Tightest: one more step of either nibble on any axis no longer contains the child.
        for (int a = 0; a < 3; ++a)
        {
            // Adding 16 raises the high nibble and tests the minimum; adding 1 raises the low
            // nibble and tests the maximum.
            for (const int step : {16, 1})
            {
                const int nibble = step == 16 ? c.m_xyz[a] >> 4 : c.m_xyz[a] & 15;
                // A nibble of 15 has no tighter step, and adding to it would carry out of the
                // nibble: 0x0F + 1 becomes 0x10, which changes the other face.
                if (nibble == 15)
                    continue;
                Codec3Axis tighter = c;
                tighter.m_xyz[a] = zvUint8(tighter.m_xyz[a] + step);
                zvAabb t;
                tighter.unpackAabb(parent, t);
                EXPECT_TRUE(step == 16 ? t.m_min.getComponent(a) > child.m_min.getComponent(a)
                                       : child.m_max.getComponent(a) > t.m_max.getComponent(a))
                    << i << " axis " << a << " step " << step;
            }
        }
    }
    EXPECT_TRUE(cap.lines().empty());
}

TEST(zvcdStaticTreeCodec, ChildOutsideTheParentIsReported)
{
    Codec3Axis c;
    zvTest::MessageCapture cap;
    // The child reaches x = 2 but the parent ends at 1. Steps only move inward from the parent's
    // faces, so no code can cover this child.
    c.packAabb(box(0, 0, 0, 1, 1, 1), box(0.5f, 0.5f, 0.5f, 2, 1, 1));
    EXPECT_TRUE(cap.hasId(0x7ce24e84));
    EXPECT_TRUE(cap.contains("Invalid encoding (unpacked child AABB does not contain source child AABB."));
}

TEST(zvcdStaticTreeCodec, DecodingIntoTheParentIsReportedAndStillRight)
{
    const zvAabb parent = box(0, 0, 0, 100, 50, 10);
    const Codec3Axis c = code(0x37, 0xA1, 0x5C);
    zvAabb expected;
    // The expected box is decoded into a separate output first, because the call below overwrites
    // its own parent.
    c.unpackAabb(parent, expected);
    zvAabb inPlace = parent;
    zvTest::MessageCapture cap;
    c.unpackAabb(inPlace, inPlace);
    EXPECT_TRUE(cap.hasId(0xf9acfca1));
    EXPECT_TRUE(cap.contains("Aliasing detected."));
    EXPECT_TRUE(sameBox(expected, inPlace));
}

namespace
{
    // One offset and one data value for a node size, each with whether it fits. The kind, 4, 5 or
    // 6, selects the codec type.
    struct LimitCase
    {
        int m_kind;
        int m_offset;
        bool m_offsetFits;
        zvUint32 m_data;
        bool m_dataFits;
    };

    template <typename NODE> void checkLimits(const LimitCase& c)
    {
        // A zeroed node is a leaf, so a rejected offset shows by the node still being a leaf. The
        // second node is first made internal, so rejected data shows by it still being internal.
        NODE n = {};
        {
            zvTest::MessageCapture cap;
            EXPECT_EQ(c.m_offsetFits, n.setChildOffset(c.m_offset)) << c.m_kind << " offset " << c.m_offset;
            if (c.m_offsetFits)
            {
                EXPECT_TRUE(n.isInternal());
                EXPECT_EQ(c.m_offset, n.getChildOffset());
                EXPECT_TRUE(cap.lines().empty());
            }
            else
            {
                EXPECT_TRUE(cap.contains("Delta overflow"));
                EXPECT_TRUE(cap.hasId(0x49273727));
                EXPECT_FALSE(n.isInternal()) << "node left unchanged";
            }
        }
        NODE m = {};
        m.setChildOffset(2);
        zvTest::MessageCapture cap;
        EXPECT_EQ(c.m_dataFits, m.setLeafData(c.m_data)) << c.m_kind << " data " << c.m_data;
        if (c.m_dataFits)
        {
            EXPECT_FALSE(m.isInternal());
            EXPECT_EQ(c.m_data, m.getLeafData());
            EXPECT_TRUE(cap.lines().empty());
        }
        else
        {
            EXPECT_TRUE(cap.contains("Data overflow"));
            EXPECT_TRUE(m.isInternal()) << "node left unchanged";
        }
    }
} // namespace

TEST(zvcdStaticTreeCodec, OffsetAndDataLimitsOfEachKind)
{
    // Offsets must be even, which fits pre-order trees, where a first subtree of k leaves has 2k -
    // 1 nodes and the second child lies 2k away. The largest data value is half the largest
    // offset: 254 and 127, 0xFFFE and 0x7FFF, 0xFFFFFE and 0x7FFFFF.
    const LimitCase cases[] = {
        {4, 2, true, 0, true},
        {4, 254, true, 127, true},
        {4, 256, false, 128, false},
        {4, 3, false, 64, true},
        {5, 0xFFFE, true, 0x7FFF, true},
        {5, 0x10000, false, 0x8000, false},
        {5, 7, false, 0, true},
        {6, 0xFFFFFE, true, 0x7FFFFF, true},
        {6, 0x1000000, false, 0x800000, false},
        {6, 0x12345, false, 0x123456, true},
        {6, 2, true, 0xFFFFFFFF, false},
    };
    for (const LimitCase& c : cases)
    {
        if (c.m_kind == 4)
            checkLimits<Codec3Axis4>(c);
        else if (c.m_kind == 5)
            checkLimits<Codec3Axis5>(c);
        else
            checkLimits<Codec3Axis6>(c);
    }
}

TEST(zvcdStaticTreeCodec, WrongNodeTypeIsReported)
{
    Codec3Axis6 n = {};
    n.setLeafData(5);
    {
        zvTest::MessageCapture cap;
        n.getChildOffset();
        EXPECT_TRUE(cap.contains("Node is not internal"));
        EXPECT_TRUE(cap.hasId(0x49273727));
    }
    n.setChildOffset(4);
    zvTest::MessageCapture cap;
    n.getLeafData();
    EXPECT_TRUE(cap.contains("Node is not a leaf"));
    Codec3Axis4 m = {};
    m.getChildOffset();
    // Counts the getLeafData call on an internal node and the getChildOffset call on a zeroed
    // leaf. The first message went to the earlier capture, whose scope has ended.
    EXPECT_EQ(2, cap.countId(0x49273727));
}

TEST(zvcdStaticTreeStorage, ClearedStorageIsEmpty)
{
    DefaultTreeStorage6 s;
    EXPECT_EQ(0, s.getNumNodes());
    zvAabb empty;
    empty.setEmpty();
    EXPECT_TRUE(sameBox(empty, s.m_domain));
    // The fourth components are checked on their own, as an empty domain is inverted there too.
    EXPECT_EQ(ZV_REAL_MAX, s.m_domain.m_min.getComponent<3>());
    EXPECT_EQ(-ZV_REAL_MAX, s.m_domain.m_max.getComponent<3>());
    s.m_nodes.setSize(3);
    s.m_domain = box(0, 0, 0, 1, 1, 1);
    // Clearing must reset the domain as well as the nodes, giving the same state as a new storage.
    s.clear();
    EXPECT_EQ(0, s.getNumNodes());
    EXPECT_TRUE(sameBox(empty, s.m_domain));
    EXPECT_STREQ("zvcdStaticTree::DefaultTreeStorage6::getTypeIdentifier", DefaultTreeStorage6::getTypeIdentifier());
}
