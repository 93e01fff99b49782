/*
 * Exercises zvcdStaticMeshTree on small trees that the test encoder builds with one, two or three
 * sections, from key arithmetic and iteration to vertex decoding, data runs and the check on
 * loaded data. The expected numbers rest on one shared layout: section 0 holds a quad, a custom
 * hull and a triangle, section 1 six custom primitives, and section 2 six mixed primitives ending
 * in an invalid one. A key joins the section from bit 8 up, the primitive in bits 1 to 7 and the
 * triangle in bit 0. Tests of damaged data alter a freshly encoded tree, and reports are counted
 * by id through a MessageCapture.
 */
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTree.h>
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeTestEncoder.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
    // Adds nothing to the base run; its zvUint32 value lets a lookup's result tell which run
    // answered.
    struct TestRun : public zvcdStaticMeshTreeBase::PrimitiveDataRunBase<zvUint32>
    {
    };
    typedef zvcdStaticMeshTree<zvcdStaticMeshTreeCommonConfig<zvUint32, zvUint64, 11, 21>, TestRun> Tree;
    typedef zvcdStaticMeshTreeBase Base;
    typedef Base::Primitive Primitive;
    namespace enc = zvcdStaticMeshTreeTest;

    // Compares x, y and z only; w is ignored.
    void expectNear(const zvVector4f& expected, const zvVector4f& actual, float tolerance = 1e-5f)
    {
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(expected.getComponent(a), actual.getComponent(a), tolerance) << "axis " << a;
        }
    }

    // Works out by hand what a packed vertex should decode to: the section's codec parameters hold
    // the offset in entries 0 to 2 and the scale in 3 to 5.
    zvVector4f packed(const Base::Section& s, float x, float y, float z)
    {
        return zvVector4f(s.m_codecParms[0] + x * s.m_codecParms[3], s.m_codecParms[1] + y * s.m_codecParms[4],
                          s.m_codecParms[2] + z * s.m_codecParms[5]);
    }

    /// An array header as a damaged file leaves it: the owned data let go, the stored fields as given.
    template <typename T> void loadedHeader(zvArray<T>& a, T* data, int size)
    {
        // The owned block has to be released first, because the copy below overwrites the only
        // pointer to it.
        a.clearAndDeallocate();
        struct Header
        {
            T* m_data;
            int m_size;
            // The flag stops the array from freeing memory it does not own, such as s_filePacked.
            // The struct must match the member layout of zvArray, since its bytes are copied over
            // the array as they are.
            int m_capacityAndFlags;
        } h = {data, size, zvArray<T>::DONT_DEALLOCATE_FLAG};
        std::memcpy(static_cast<void*>(&a), &h, sizeof(h));
    }
    // Static storage, so the pointer stays valid for as long as a damaged array header refers to
    // it.
    zvUint32 s_filePacked[4];

    std::vector<zvUint32> keysOf(const Tree& t)
    {
        std::vector<zvUint32> keys;
        // 0xFFFFFFFF marks the end of the enumeration. The limit of 1000 keys ends the loop even
        // if getNextKey were to run in a circle.
        for (zvUint32 k = t.getFirstKey(); k != 0xFFFFFFFFu && keys.size() < 1000; k = t.getNextKey(k))
        {
            keys.push_back(k);
        }
        return keys;
    }
} // namespace

TEST(zvcdStaticMeshTree, RangeWordsAndDataRunsKeepTheOtherBits)
{
    Base::SectionRange r;
    // The offset takes the upper 24 bits and the count the lower 8, so this stores 0x12345678.
    // Each setter must then leave the other part alone.
    r.set(0x123456, 0x78);
    r.setOffset(0xABCDEF);
    EXPECT_EQ(0xABCDEF78u, r.m_data);
    r.setCount(0x9A);
    EXPECT_EQ(0xABCDEF9Au, r.m_data);
    EXPECT_EQ(0xABCDEFu, r.getOffset());

    zvTest::MessageCapture capture;
    TestRun run;
    run.m_value = 7;
    run.setIndex(255);
    run.setCount(1);
    EXPECT_EQ(0, capture.countId(0x5D3B88CE) + capture.countId(0x84FECDC3));
    // 255 was the last index accepted without a report. An index of 256 and a negative count are
    // each reported under their own id.
    run.setIndex(256);
    run.setCount(-1);
    EXPECT_EQ(1, capture.countId(0x5D3B88CE));
    EXPECT_EQ(1, capture.countId(0x84FECDC3));
}

TEST(zvcdStaticMeshTree, PrimitiveTypesFromTheirBytes)
{
    struct Case
    {
        int a, b, c, d;
        Primitive::Type type;
    };
    // A quad has c != d, a triangle repeats its last byte (c == d), and a custom primitive repeats
    // it twice (b == c == d). The bytes DE AD DE AD mean invalid only as a full match: changing
    // just the last one gives a quad or a triangle again.
    const Case cases[] = {
        {5, 7, 9, 9, Primitive::TRIANGLE},
        {5, 9, 9, 9, Primitive::CUSTOM},
        {5, 5, 5, 5, Primitive::CUSTOM},
        {0xDE, 0xAD, 0xDE, 0xAD, Primitive::INVALID},
        {0xDE, 0xAD, 0xDE, 0xAE, Primitive::QUAD},
        {0xDE, 0xAD, 0xDE, 0xDE, Primitive::TRIANGLE},
        {0xDE, 0xAD, 0xAD, 0xAD, Primitive::CUSTOM},
        {1, 2, 3, 4, Primitive::QUAD},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.type, enc::primitive(c.a, c.b, c.c, c.d).getType())
            << c.a << " " << c.b << " " << c.c << " " << c.d;
    }
    EXPECT_EQ(0, Primitive::getNumTriangles(Primitive::INVALID));
    EXPECT_EQ(1, Primitive::getNumTriangles(Primitive::TRIANGLE));
    EXPECT_EQ(2, Primitive::getNumTriangles(Primitive::QUAD));
    EXPECT_EQ(0, Primitive::getNumTriangles(Primitive::CUSTOM));
}

TEST(zvcdStaticMeshTree, KeysInEnumerationOrder)
{
    Tree empty;
    EXPECT_EQ(0xFFFFFFFFu, empty.getFirstKey());

    Tree one;
    enc::encode(one, 1);
    // The quad takes keys 0 and 1, one per triangle. The custom primitive and the triangle take
    // one even key each, so 3 is skipped.
    EXPECT_EQ((std::vector<zvUint32>{0x0, 0x1, 0x2, 0x4}), keysOf(one));
    EXPECT_EQ(0u, one.getNextKey(0x0) - 1);

    Tree three;
    enc::encode(three, 3);
    const std::vector<zvUint32> keys = keysOf(three);
    // Section 0 supplies four keys and section 1 six, which puts the first keys of sections 1 and
    // 2 at positions 4 and 10.
    EXPECT_EQ(0x100u, keys[4]);
    EXPECT_EQ(0x200u, keys[10]);
    // Section 2: triangle, quad (two keys), triangle, triangle, quad (two keys), invalid.
    EXPECT_EQ((std::vector<zvUint32>{0x200, 0x202, 0x203, 0x204, 0x206, 0x208, 0x209, 0x20A}),
              std::vector<zvUint32>(keys.begin() + 10, keys.end()));
    EXPECT_EQ(0x20Au, three.m_maxKeyValue);
    // 0x20A is 522, which lies between 512 and 1023 and so takes ten bits.
    EXPECT_EQ(10, three.m_bitsPerKey);

    EXPECT_EQ(0x20Bu, Base::ExpandedPrimitiveKey(2, 5, 1).getKey());
    // A negative section yields the invalid key instead of being shifted into the upper bits.
    EXPECT_EQ(0xFFFFFFFFu, Base::ExpandedPrimitiveKey(-1, 5, 1).getKey());
    // Two sections of three primitives: the largest key is (1 << 8) | (2 << 1).
    EXPECT_EQ(260u, Tree::getPrimitiveKey(1, 2));
    // The width leaves room for at least one value above the largest key: 255 would fit in eight
    // bits but gets nine, and 1 gets two.
    EXPECT_EQ(9, Base::getBitsPerKey(260));
    EXPECT_EQ(1, Base::getBitsPerKey(0));
    EXPECT_EQ(2, Base::getBitsPerKey(1));
    EXPECT_EQ(9, Base::getBitsPerKey(255));

    EXPECT_EQ(&three.m_sections[2], three.getSectionOfLeaf(three.m_nodes[4]));
    // Primitive 0 of section 2 is a triangle, so there is no second key 0x201 to visit.
    EXPECT_EQ(0x202u, three.nextRawKey(0x200));

    zvTest::MessageCapture capture;
    // Node 0 is the root and not a leaf, so it names no section.
    EXPECT_EQ(nullptr, three.getSectionOfLeaf(three.m_nodes[0]));
    EXPECT_EQ(1, capture.countId(0x49273727));
    EXPECT_EQ(0xFFFFFFFFu, three.getNextKey(0xFFFFFFFFu));
    EXPECT_EQ(1, capture.countId(0x5A51ED2E));
    // 0x300 would be section 3, one past the last of the three.
    EXPECT_EQ(0xFFFFFFFFu, three.getNextKey(0x300));
    EXPECT_EQ(1, capture.countId(0x27D161E5));
}

TEST(zvcdStaticMeshTree, IteratorStepsThroughTrianglesPrimitivesAndSections)
{
    Tree t;
    enc::encode(t, 2);
    Tree::PrimitiveIterator it(t);
    ASSERT_TRUE(it.isValid());
    std::vector<int> steps;
    std::vector<zvUint32> keys{it.getKey()};
    // next() returns 1 for a step to the second triangle, 2 for the next primitive, 3 for the next
    // section and 0 at the end. The key is read only after a step that succeeded.
    for (int r = it.next(); r != 0; r = it.next())
    {
        steps.push_back(r);
        keys.push_back(it.getKey());
    }
    EXPECT_EQ((std::vector<int>{1, 2, 2, 3, 2, 2, 2, 2, 2}), steps);
    EXPECT_EQ((std::vector<zvUint32>{0, 1, 2, 4, 0x100, 0x102, 0x104, 0x106, 0x108, 0x10A}), keys);
    EXPECT_FALSE(it.isValid());

    Tree one;
    enc::encode(one, 1);
    Tree::PrimitiveIterator last(one);
    // Starts from the second triangle of the quad, to show that nextPrimitive() clears the
    // triangle bit and goes to 0x2.
    EXPECT_EQ(1, last.next());
    EXPECT_TRUE(last.nextPrimitive());
    EXPECT_EQ(0x2u, last.getKey());
    EXPECT_TRUE(last.nextPrimitive());
    EXPECT_EQ(0x4u, last.getKey());
    // Reaching the end still answers true.
    EXPECT_TRUE(last.nextPrimitive());
    EXPECT_FALSE(last.isValid());

    zvTest::MessageCapture capture;
    Tree empty;
    Tree::PrimitiveIterator none(empty);
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(0, none.next());
    EXPECT_FALSE(none.nextPrimitive());
    // One report from next() and one from nextPrimitive(); creating the iterator and asking
    // isValid() add none.
    EXPECT_EQ(2, capture.countId(0xB1FC1A9F));
}

TEST(zvcdStaticMeshTree, SlotsAndTrianglesDecodeFromPackedAndSharedVertices)
{
    Tree t;
    enc::encode(t, 3);
    const Base::Section& s0 = t.m_sections[0];
    zvVector4f v[4];
    // The return value is the number of triangles, two for this quad, while four vertices are
    // written.
    ASSERT_EQ(2, t.getPrimitiveVertices(0x0, v));
    expectNear(packed(s0, 1, 2, 3), v[0]);
    // Slot N - 1 is the last packed vertex, slot N the first index entry.
    expectNear(packed(s0, 2047, 2047, 1023), v[2]);
    expectNear(zvVector4f(4, 4, 4), v[3]);

    zvVector4f tri[3];
    // The second triangle of a quad is made of corners 0, 2 and 3.
    ASSERT_EQ(1, t.getTriangleVertices(0x1, tri));
    expectNear(v[0], tri[0]);
    expectNear(v[2], tri[1]);
    expectNear(v[3], tri[2]);
    // Bit 0 on a triangle gives (b0, b2, b2).
    ASSERT_EQ(1, t.getTriangleVertices(0x5, tri));
    expectNear(zvVector4f(8, 0, 0), tri[1]);
    expectNear(zvVector4f(8, 0, 0), tri[2]);

    // Section 2 reads its page: entry 0 names word 2 of page 1.
    ASSERT_EQ(1, t.getPrimitiveVertices(0x200, v));
    expectNear(packed(t.m_sections[2], 10, 20, 30), v[0]);
    expectNear(zvVector4f(8, 8, 8), v[2]);
    // A triangle repeats its last slot, so the fourth vertex equals the third.
    expectNear(v[2], v[3]);

    // The iterator decodes the same slots.
    Tree::PrimitiveIterator it(t);
    it.selectSection(2, 0);
    zvVector4f w[4];
    ASSERT_EQ(1, it.getPrimitiveVertices(0, w));
    for (int i = 0; i < 4; ++i)
    {
        // Zero tolerance: both routes must give identical floats.
        expectNear(v[i], w[i], 0.0f);
    }
}

TEST(zvcdStaticMeshTree, FailedDecodesWriteNothing)
{
    Tree t;
    enc::encode(t, 3);
    zvTest::MessageCapture capture;
    const zvVector4f marker(-7, -7, -7, -7);
    struct Case
    {
        zvUint32 key;
        zvUint32 id;
    };
    // In order: the custom primitive of section 0, the invalid primitive of section 2, a section
    // past the end, and primitive 127 of a section that holds three.
    const Case cases[] = {{0x2, 0xEB8E802F}, {0x20A, 0xEB8E802F}, {0x300, 0x27D161E5}, {0x0FE, 0x27D161E6}};
    for (const Case& c : cases)
    {
        capture.clear();
        zvVector4f v[4] = {marker, marker, marker, marker};
        EXPECT_EQ(0, t.getPrimitiveVertices(c.key, v)) << std::hex << c.key;
        EXPECT_EQ(0, t.getTriangleVertices(c.key, v));
        // One report from each of the two calls, which is why the capture is cleared at the start
        // of every case.
        EXPECT_EQ(2, capture.countId(c.id)) << std::hex << c.key;
        for (const zvVector4f& x : v)
        {
            EXPECT_EQ(-7.0f, x.getComponent<0>());
        }
    }
    Tree::PrimitiveIterator it(t);
    zvVector4f v[4] = {marker, marker, marker, marker};
    // A new iterator stands in section 0, where primitive 1 is the custom one. It has no triangle
    // vertices, so the marker must survive.
    EXPECT_EQ(0, it.getPrimitiveVertices(1, v));
    EXPECT_EQ(-7.0f, v[0].getComponent<0>());
}

TEST(zvcdStaticMeshTree, CustomPrimitivesOfEveryKindAndMethod)
{
    Tree t;
    enc::encode(t, 2);
    zvVector4f out[Tree::CUSTOM_VERTEX_BUFFER_SIZE];

    // Global hull with one tag.
    EXPECT_EQ(3, t.decodeCustomPrimitiveVertices(0, 1, out));
    expectNear(zvVector4f(2, 1, 1), out[1]);
    EXPECT_EQ(0.5f, t.getCustomPrimitiveTag(0, 1, 0));

    // Local modes decode in the leaf's box, found by descending the section tree.
    zvAabb box;
    ASSERT_TRUE(t.getCustomPrimitiveAabb(1, 0, box));
    const Base::Section& s1 = t.m_sections[1];
    zvAabb manual = s1.m_domain;
    // Each node's box is packed relative to its parent's, so the boxes have to be unpacked from
    // the top down, beginning with the domain as the root's box. Stepping by node + 1 follows
    // first children, which works only while the leaf of primitive 0 lies on that path; otherwise
    // the loop would not meet its exit.
    for (int node = 1;; node = (node + 1))
    {
        zvAabb child;
        s1.m_nodes[node].unpackAabb(manual, child);
        manual = child;
        if (node == Tree::findSectionLeafOfPrimitive(s1, 0))
        {
            break;
        }
    }
    EXPECT_EQ(manual.m_min.getComponent<0>(), box.m_min.getComponent<0>());
    // Makes sure that the leaf's box really differs from the section's domain; if they were equal,
    // the decodes below could not tell which one was used.
    EXPECT_LT(s1.m_domain.m_min.getComponent<0>(), box.m_min.getComponent<0>());

    const float ext = box.m_max.getComponent<0>() - box.m_min.getComponent<0>();
    const float x0 = box.m_min.getComponent<0>();
    // Method 1, 3 vertices: elements 1, 0, 3 (each holds x = element + 1).
    ASSERT_EQ(3, t.decodeCustomPrimitiveVertices(1, 0, out));
    // The first vertex, for example, is element 1 with x = 2, expected at the box minimum plus
    // 2/2047 of the box's width.
    const float e4[] = {2, 1, 4};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(x0 + e4[k] * ext * (1.0f / 2047), out[k].getComponent<0>(), 1e-5f) << k;
    }
    // Method 2, 5 vertices: elements 3, 2, 1, 0, 7.
    ASSERT_TRUE(t.getCustomPrimitiveAabb(1, 1, box));
    // The box was fetched again above because primitive 1 sits in its own leaf. This method has 5
    // bits for x, hence the division by 31.
    ASSERT_EQ(5, t.decodeCustomPrimitiveVertices(1, 1, out));
    const float e2[] = {4, 3, 2, 1, 8};
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_NEAR(box.m_min.getComponent<0>() +
                        e2[k] * (box.m_max.getComponent<0>() - box.m_min.getComponent<0>()) * (1.0f / 31),
                    out[k].getComponent<0>(), 1e-5f)
            << k;
    }

    // A box of 4 stored corners gives 8.
    ASSERT_EQ(8, t.decodeCustomPrimitiveVertices(1, 2, out));
    // c0 + the sums of the edges to c1, c2, c3.
    const int sums[4][3] = {{1, 2, 0}, {2, 3, 0}, {1, 3, 0}, {1, 2, 3}};
    for (int i = 0; i < 4; ++i)
    {
        for (int a = 0; a < 3; ++a)
        {
            float expected = out[0].getComponent(a);
            // A zero ends the list of corners, which is unambiguous because corner 0 is the base
            // and never a term. Row 0 gives corner 4 as c1 + c2 - c0, and the last row gives
            // corner 7 as c1 + c2 + c3 - 2 * c0.
            for (int j = 0; j < 3 && sums[i][j]; ++j)
            {
                expected += out[sums[i][j]].getComponent(a) - out[0].getComponent(a);
            }
            EXPECT_NEAR(expected, out[4 + i].getComponent(a), 1e-5f) << "corner " << 4 + i;
        }
    }
    expectNear(zvVector4f(1, 2, 4), out[7], 1e-4f);

    // Header fields and tags of the cylinder.
    EXPECT_EQ(4, t.getCustomPrimitiveType(1, 3));
    EXPECT_EQ(0, t.getCustomPrimitiveCompression(1, 3));
    EXPECT_EQ(2, t.getCustomPrimitiveNumTags(1, 3));
    EXPECT_EQ(2, t.getCustomPrimitiveNumVertices(1, 3));
    EXPECT_EQ(0.25f, t.getCustomPrimitiveTag(1, 3, 0));
    EXPECT_EQ(0.5f, t.getCustomPrimitiveTag(1, 3, 1));
    // The last two custom primitives have the smallest vertex counts, one and two.
    EXPECT_EQ(1, t.decodeCustomPrimitiveVertices(1, 4, out));
    EXPECT_EQ(2, t.decodeCustomPrimitiveVertices(1, 5, out));

    zvTest::MessageCapture capture;
    // Only tags 0 and 1 exist, so index 2 is reported and answered with 0.
    EXPECT_EQ(0.0f, t.getCustomPrimitiveTag(1, 3, 2));
    EXPECT_EQ(1, capture.countId(0x48F9BB47));
    // Primitive 0 of section 0 is the quad; asking for it as a custom primitive is reported and
    // gives no vertices.
    EXPECT_EQ(0, t.decodeCustomPrimitiveVertices(0, 0, out));
    EXPECT_EQ(1, capture.countId(0xEB8E813F));

    // Method 3 is reported and gives no vertices.
    t.m_sharedVerticesIndex[s1.m_sharedVertices.getFirst() + 0] = enc::header(1, 3, 0, 3);
    // A marker, so that the last check can show the output was not touched.
    out[0] = zvVector4f(-7, -7, -7);
    EXPECT_EQ(0, t.decodeCustomPrimitiveVertices(1, 0, out));
    EXPECT_TRUE(capture.contains("Compression method #3 not implemented"));
    EXPECT_EQ(1, capture.countId(0x902F09ED));
    EXPECT_EQ(-7.0f, out[0].getComponent<0>());
}

TEST(zvcdStaticMeshTree, SectionTreeDescentStopsAtAnEarlyLeaf)
{
    Tree t;
    enc::encode(t, 2);
    Base::Section& s1 = t.m_sections[1];
    zvAabb box;
    // Node 0 needs no descent steps beyond the root, and its box reaches the domain's upper z
    // bound.
    ASSERT_TRUE(Tree::computeSectionNodeAabb(s1, 0, box));
    EXPECT_EQ(s1.m_domain.m_max.getComponent<2>(), box.m_max.getComponent<2>());

    zvTest::MessageCapture capture;
    // Node 1 becomes a leaf: node 2 below it no longer exists.
    s1.m_nodes[1].setLeafData(0);
    EXPECT_FALSE(Tree::computeSectionNodeAabb(s1, 2, box));
    EXPECT_EQ(1, capture.countId(0x27412AC3));
    // An index past the node array is refused with the same id as the unreachable node, so the
    // count rises to 2.
    EXPECT_FALSE(Tree::computeSectionNodeAabb(s1, 99, box));
    EXPECT_EQ(2, capture.countId(0x27412AC3));
    EXPECT_EQ(-1, Tree::findSectionLeafOfPrimitive(s1, 100));
}

TEST(zvcdStaticMeshTree, RunLookupBisectsOnlyAboveFourRuns)
{
    Tree t;
    enc::encode(t, 3);
    // Looks up by key here and by section and primitive on the next line. Key 0x2 is primitive 1
    // of section 0.
    EXPECT_EQ(0x00010211u, t.getPrimitiveDataValue(0x2));
    EXPECT_EQ(0x00020322u, t.getPrimitiveDataValue(0, 2));
    EXPECT_EQ(0x43u, t.getPrimitiveDataValue(2, 4));
    EXPECT_EQ(0x44u, t.getPrimitiveDataValue(2, 5));

    // Run 2 now also covers primitive 0: with five runs bisection meets it first,
    // with four the scan finds run 0.
    Base::Section& s2 = t.m_sections[2];
    // Run positions are relative to the section's first run, so that has to be added to reach the
    // shared array.
    TestRun& mid = t.m_primitiveDataRuns[s2.m_dataRuns.getFirst() + 2];
    mid.setIndex(0);
    mid.setCount(3);
    EXPECT_EQ(0x42u, t.getPrimitiveDataValue(2, 0));
    // Dropping to four runs switches the lookup to the scan from the front, where run 0 wins.
    // Overlapping runs make the two searches visible; with runs that do not overlap both would
    // agree.
    s2.m_dataRuns.setCount(4);
    EXPECT_EQ(0x40u, t.getPrimitiveDataValue(2, 0));

    zvTest::MessageCapture capture;
    // Primitive 5 belonged to the fifth run, which the shortened count has cut off, so the lookup
    // reports a miss and returns 0.
    EXPECT_EQ(0u, t.getPrimitiveDataValue(2, 5));
    EXPECT_EQ(1, capture.countId(0xB4544B72));
}

TEST(zvcdStaticMeshTree, MemoryStatisticsAndClear)
{
    Tree t;
    enc::encode(t, 3);
    Base::MemoryStatistics m;
    t.getMemoryStatistics(m);
    int sectionNodes = 0;
    for (const Base::Section& s : t.m_sections)
    {
        sectionNodes += s.m_nodes.getSize();
    }
    // Five top-level nodes of 5 bytes, plus 4 bytes for each section node.
    EXPECT_EQ(5 * 5 + 4 * sectionNodes, m.m_collision);
    // The terms include 96 bytes for each of three sections, 4 for each of 3 + 6 + 6 = 15
    // primitives, 4 for each of five packed vertices, 8 per shared vertex and 2 for each of 23
    // shared index entries.
    EXPECT_EQ(144 + 96 * 3 + 4 * 15 + 4 * 5 + 8 * t.m_sharedVertices.getSize() + 2 * 23, m.m_geometry);
    EXPECT_EQ(8 * 8, m.m_data);
    EXPECT_EQ(m.m_collision + m.m_geometry + m.m_data, m.m_total);

    t.clear();
    EXPECT_EQ(0xFFFFFFFFu, t.getFirstKey());
    EXPECT_EQ(0, t.m_sharedVertices.getSize() + t.m_primitiveDataRuns.getSize() + t.m_nodes.getSize());
    EXPECT_EQ(0u, t.m_maxKeyValue);
    // Clearing must also reset the domain to an invalid box, not just empty the arrays.
    EXPECT_FALSE(t.m_domain.isValid());
}

TEST(zvcdStaticMeshTree, LoadCheckRefusesEveryReadOutsideTheArrays)
{
    {
        // The undamaged tree has to pass first; otherwise the refusals below would prove nothing
        // about the damage.
        Tree t;
        enc::encode(t, 3);
        Tree::LoadFault fault;
        EXPECT_TRUE(t.checkLoadedTree(fault));
    }
    typedef std::function<void(Tree&)> Mutation;
    auto sec = [](Tree& t, int i) -> Base::Section& { return t.m_sections[i]; };
    // Returns a reference to an entry counted from the section's first shared index, so a case can
    // overwrite a vertex index or a custom header in place.
    auto rec = [](Tree& t, int section, int entry) -> zvUint16&
    { return t.m_sharedVerticesIndex[t.m_sections[section].m_sharedVertices.getFirst() + entry]; };
    // Each case breaks one thing, often by the smallest step. Six primitives from offset 10 end at
    // 16 in an array of 15, leaf value 3 is one past primitives 0 to 2, and 129 primitives exceed
    // the 128 that seven key bits can number. Four runs in section 2 leave primitive 5 uncovered.
    const std::pair<const char*, Mutation> cases[] = {
        {"no primitives", [&](Tree& t) { sec(t, 0).m_primitives.setCount(0); }},
        {"129 primitives", [&](Tree& t) { sec(t, 1).m_primitives.setCount(129); }},
        {"primitives past the array", [&](Tree& t) { sec(t, 2).m_primitives.setOffset(10); }},
        {"packed past the array", [&](Tree& t) { sec(t, 2).m_firstPackedVertex = 4; }},
        {"shared indices past the array", [&](Tree& t) { sec(t, 2).m_numSharedIndices = 4; }},
        {"slot past the entries", [&](Tree& t) { sec(t, 0).m_numSharedIndices = 1; }},
        {"shared vertex past the page", [&](Tree& t) { rec(t, 2, 0) = 500; }},
        {"page past the array", [&](Tree& t) { sec(t, 2).m_page = 2; }},
        {"custom slot among packed", [&](Tree& t) { t.m_primitives[1] = enc::primitive(2, 0, 0, 0); }},
        {"custom record past the entries", [&](Tree& t) { sec(t, 0).m_numSharedIndices = 4; }},
        {"custom tags past the entries", [&](Tree& t) { rec(t, 1, 12) = enc::header(3, 1, 3, 2); }},
        {"255 custom vertices", [&](Tree& t) { rec(t, 1, 4) = enc::header(0, 0, 0, 255); }},
        {"custom block past the page", [&](Tree& t) { rec(t, 1, 5) = 65535; }},
        {"custom block past the array", [&](Tree& t) { sec(t, 1).m_page = 1; }},
        {"runs past the array", [&](Tree& t) { sec(t, 2).m_dataRuns.setCount(6); }},
        {"runs not covering", [&](Tree& t) { sec(t, 2).m_dataRuns.setCount(4); }},
        {"run with a gap", [&](Tree& t) { t.m_primitiveDataRuns[1].setIndex(3); }},
        {"top offset past the nodes", [&](Tree& t) { t.m_nodes[2].setChildOffset(4); }},
        {"top leaf past the sections", [&](Tree& t) { t.m_nodes[4].setLeafData(3); }},
        {"section offset past the nodes", [&](Tree& t) { sec(t, 1).m_nodes[0].setChildOffset(254); }},
        {"section leaf past the primitives", [&](Tree& t) { sec(t, 0).m_nodes[1].setLeafData(3); }},
        {"bits per key", [&](Tree& t) { t.m_bitsPerKey = 33; }},
        {"runs without data", [&](Tree& t) { loadedHeader(t.m_primitiveDataRuns, static_cast<TestRun*>(ZV_NULL), 2); }},
        {"sections without data",
         [&](Tree& t) { loadedHeader(t.m_sections, static_cast<Base::Section*>(ZV_NULL), 3); }},
        {"negative size", [&](Tree& t) { loadedHeader(t.m_packedVertices, s_filePacked, -1); }},
    };
    for (const auto& c : cases)
    {
        // A fresh tree per case keeps one damage from hiding the next.
        Tree t;
        enc::encode(t, 3);
        c.second(t);
        // Starts empty, so a non-null m_what afterwards must have been set by the check.
        Tree::LoadFault fault = {ZV_NULL, -1};
        EXPECT_FALSE(t.checkLoadedTree(fault)) << c.first;
        EXPECT_NE(nullptr, fault.m_what) << c.first;
        // What a refused shape does: emptied, without following a header that names no data.
        t.clear();
        EXPECT_EQ(0xFFFFFFFFu, t.getFirstKey());
    }
}
