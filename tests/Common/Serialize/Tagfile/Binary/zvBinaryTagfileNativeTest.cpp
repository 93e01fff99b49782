// Live reflected objects saved through the native world, read into a
// dictionary world and saved again from it.

#include "zvBinaryTagfileTestUtil.h"

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Serialize/Data/Native/zvDataWorldNative.h>

#include <Support/zvDataWorldCompare.h>
#include <Support/zvTestRegistries.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

// The records hold containers; their offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

using namespace zvTagfileTest;

namespace
{
    struct Leaf
    {
        zvInt32 m_id;
        const char* m_name;
    };
    struct Inner
    {
        zvInt32 m_a;
        zvArray<zvInt32> m_values;
        zvArray<zvVector4f> m_points;
    };
    struct Point
    {
        zvReal m_x;
        zvReal m_y;
    };
    struct Graph
    {
        zvInt32 m_count;
        zvReal m_scale;
        zvUint8 m_flag;
        const char* m_title;
        const char* m_nothing;
        Point m_origin;
        Leaf* m_first;
        Leaf* m_second;
        Leaf* m_null;
        Graph* m_self;
        Graph* m_next;
        zvArray<Inner> m_inners;
        zvArray<zvInt32> m_ints32;
        zvArray<zvInt64> m_ints64;
        zvArray<zvVector4f> m_vecs;
        zvArray<Leaf*> m_leaves;
        zvArray<const char*> m_names;
    };

    // The number of entries is repeated by hand in s_leafClass, so a member added here also needs
    // the 2 there raised; the Inner and Point tables work the same way.
    const zvClassMember s_leafMembers[] = {
        ZV_REFLECT_MEMBER("id", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Leaf, m_id)),
        ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0, offsetof(Leaf, m_name))};
    const zvClass s_leafClass("zvTfLeaf", ZV_NULL, sizeof(Leaf), ZV_NULL, 0, ZV_NULL, 0, s_leafMembers, 2, ZV_NULL,
                              ZV_NULL, 0, 3);
    const zvClassMember s_innerMembers[] = {
        ZV_REFLECT_MEMBER("a", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Inner, m_a)),
        ZV_REFLECT_MEMBER("values", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_INT32, 0, 0, offsetof(Inner, m_values)),
        ZV_REFLECT_MEMBER("points", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_VECTOR4, 0, 0, offsetof(Inner, m_points))};
    const zvClass s_innerClass("zvTfInner", ZV_NULL, sizeof(Inner), ZV_NULL, 0, ZV_NULL, 0, s_innerMembers, 3, ZV_NULL,
                               ZV_NULL, 0, 0);
    const zvClassMember s_pointMembers[] = {
        ZV_REFLECT_MEMBER("x", ZV_NULL, ZV_NULL, TYPE_REAL, TYPE_VOID, 0, 0, offsetof(Point, m_x)),
        ZV_REFLECT_MEMBER("y", ZV_NULL, ZV_NULL, TYPE_REAL, TYPE_VOID, 0, 0, offsetof(Point, m_y))};
    const zvClass s_pointClass("zvTfPoint", ZV_NULL, sizeof(Point), ZV_NULL, 0, ZV_NULL, 0, s_pointMembers, 2, ZV_NULL,
                               ZV_NULL, 0, 1);
    // Declared ahead because the table and the class need each other: the "self" and "next"
    // entries take the address of the class, and the class takes the table.
    extern const zvClass s_graphClass;
    const zvClassMember s_graphMembers[] = {
        ZV_REFLECT_MEMBER("count", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Graph, m_count)),
        ZV_REFLECT_MEMBER("scale", ZV_NULL, ZV_NULL, TYPE_REAL, TYPE_VOID, 0, 0, offsetof(Graph, m_scale)),
        ZV_REFLECT_MEMBER("flag", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, 0, offsetof(Graph, m_flag)),
        ZV_REFLECT_MEMBER("title", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0, offsetof(Graph, m_title)),
        ZV_REFLECT_MEMBER("nothing", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0, offsetof(Graph, m_nothing)),
        ZV_REFLECT_MEMBER("origin", &s_pointClass, ZV_NULL, TYPE_STRUCT, TYPE_VOID, 0, 0, offsetof(Graph, m_origin)),
        ZV_REFLECT_MEMBER("first", &s_leafClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0, offsetof(Graph, m_first)),
        ZV_REFLECT_MEMBER("second", &s_leafClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0, offsetof(Graph, m_second)),
        ZV_REFLECT_MEMBER("null", &s_leafClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0, offsetof(Graph, m_null)),
        ZV_REFLECT_MEMBER("self", &s_graphClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0, offsetof(Graph, m_self)),
        ZV_REFLECT_MEMBER("next", &s_graphClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0, offsetof(Graph, m_next)),
        ZV_REFLECT_MEMBER("inners", &s_innerClass, ZV_NULL, TYPE_ARRAY, TYPE_STRUCT, 0, 0, offsetof(Graph, m_inners)),
        ZV_REFLECT_MEMBER("ints32", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_INT32, 0, 0, offsetof(Graph, m_ints32)),
        ZV_REFLECT_MEMBER("ints64", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_INT64, 0, 0, offsetof(Graph, m_ints64)),
        ZV_REFLECT_MEMBER("vecs", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_VECTOR4, 0, 0, offsetof(Graph, m_vecs)),
        ZV_REFLECT_MEMBER("leaves", &s_leafClass, ZV_NULL, TYPE_ARRAY, TYPE_POINTER, 0, 0, offsetof(Graph, m_leaves)),
        ZV_REFLECT_MEMBER("names", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_CSTRING, 0, 0, offsetof(Graph, m_names))};
    // The count is taken from the table itself, 17 entries at present, so a new member needs only
    // its entry above.
    const zvClass s_graphClass("zvTfGraph", ZV_NULL, sizeof(Graph), ZV_NULL, 0, ZV_NULL, 0, s_graphMembers,
                               int(sizeof(s_graphMembers) / sizeof(s_graphMembers[0])), ZV_NULL, ZV_NULL, 0, 2);

    /// Registries holding only the test classes; the module's own come back afterwards.
    class NativeTagfile : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The test registries have to be in place before the infos are added through them and
            // before the world is made.
            m_registries = std::make_unique<zvTest::ScopedTestRegistries>();
            const zvClass* classes[] = {&s_leafClass, &s_innerClass, &s_pointClass, &s_graphClass};
            for (int i = 0; i < 4; i++)
            {
                // Name and size come from the class record, so the type info and the class cannot
                // disagree; the remaining fields stay null.
                m_infos[i].m_typeName = classes[i]->getName();
                m_infos[i].m_size = classes[i]->getObjectSize();
                m_registries->add(&m_infos[i], classes[i]);
            }
            m_world = new zvDataWorldNative();
        }
        void TearDown() override
        {
            // The world goes first, while the registries it was created under are still in place.
            m_world->removeReference();
            m_registries.reset();
        }

        zvTypeInfo m_infos[4] = {{ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0},
                                 {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0},
                                 {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0},
                                 {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0}};
        std::unique_ptr<zvTest::ScopedTestRegistries> m_registries;
        zvDataWorldNative* m_world = ZV_NULL;
    };
} // namespace

TEST_F(NativeTagfile, LiveGraphRoundTripsThroughADictionaryWorldByteForByte)
{
    // This leaf is reached by m_first, m_second and an element of m_leaves, so the test can tell
    // one shared object from three equal copies.
    Leaf shared = {7, "shared"};
    Leaf other = {-8, "Graph"};
    Graph next{};
    next.m_count = 2;
    next.m_title = "second graph";
    Graph g{};
    g.m_count = 1000;
    g.m_scale = -2.5f;
    g.m_flag = 0xFE;
    // Text equal to a class name, like the repeated "second graph" below, makes one string serve
    // two purposes in the file.
    g.m_title = "zvTfLeaf";
    g.m_origin = {1.5f, 0.0f};
    g.m_first = &shared;
    g.m_second = &shared;
    g.m_self = &g;
    g.m_next = &next;
    // Closes a cycle of two graphs, besides the pointer of g to itself, so a save that followed
    // pointers without remembering objects would not end.
    next.m_next = &g;
    next.m_first = &other;
    g.m_inners.setSize(2);
    for (int i = 0; i < 2; i++)
    {
        Inner& in = g.m_inners[i];
        // Each element is constructed in place and destroyed by hand at the end of the test, since
        // its own arrays hold storage.
        new (&in) Inner();
        in.m_a = i;
        // Element 0 gets two entries and element 1 three. For i = 1 the values are -5, 5 and 15,
        // and the last of them is looked up after the load. The fourth real of each point is i, so
        // one array has only zeros there and the other only ones.
        for (int k = 0; k <= i + 1; k++)
        {
            in.m_values.pushBack(k * 10 - 5);
            in.m_points.pushBack(zvVector4f(zvReal(k), 1, 2, zvReal(i)));
        }
    }
    g.m_ints32.pushBack(-1);
    g.m_ints32.pushBack(1 << 30);
    // Does not fit in 32 bits, so a load that narrowed the array would lose the value.
    g.m_ints64.pushBack(zvInt64(1) << 50);
    g.m_ints64.pushBack(-3);
    g.m_vecs.pushBack(zvVector4f(1, 2, 3, 0));
    g.m_vecs.pushBack(zvVector4f(4, 5, 6, 0));
    g.m_leaves.pushBack(&other);
    // A null between two valid pointers must keep its place, as must the null text between the
    // empty and the filled one below.
    g.m_leaves.pushBack(ZV_NULL);
    g.m_leaves.pushBack(&shared);
    g.m_names.pushBack("");
    g.m_names.pushBack(ZV_NULL);
    g.m_names.pushBack("second graph");

    // The world is set on the live object g, which therefore has to outlive its use.
    m_world->setContents(&g, s_graphClass);
    Bytes first;
    ASSERT_TRUE(save(m_world->getContents(), first).isSuccess());

    DictWorld dict;
    const zvDataObject back = load(first, *dict);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(zvTest::compareDataWorlds(*m_world, *dict), "");
    Bytes second;
    ASSERT_TRUE(save(back, second).isSuccess());
    // Compared as hex text so that a failure prints readable bytes. Equality means that the
    // dictionary world kept what the native one had written, down to order and integer widths.
    EXPECT_EQ(hex(second), hex(first));

    // Handles are made afresh by each lookup, so identity is tested on the implementation behind
    // them.
    EXPECT_EQ(back["first"].asObject().getImplementation(), back["second"].asObject().getImplementation());
    EXPECT_EQ(back["self"].asObject().getImplementation(), back.getImplementation());
    EXPECT_EQ(back["next"].asObject()["next"].asObject().getImplementation(), back.getImplementation());
    // Each array keeps the element width of its source: 8 bytes for the zvInt64 array and 4 for
    // the zvInt32 one, though -3 alone would fit either.
    EXPECT_EQ(back["ints64"].asArray().getStoredIntegerSize(), 8);
    EXPECT_EQ(back["ints32"].asArray().getStoredIntegerSize(), 4);
    EXPECT_EQ(back["flag"].asInt(), 0xFE);
    EXPECT_EQ(back["origin"].asObject()["x"].asReal(), 1.5f);
    const zvDataArray inners = back["inners"].asArray();
    ASSERT_EQ(inners.getSize(), 2);
    EXPECT_EQ(inners[1].asObject()["values"].asArray()[2].asInt(), 15);

    // The dictionary world compares equal to itself after a second load.
    DictWorld again;
    ASSERT_FALSE(load(second, *again).isNull());
    EXPECT_EQ(zvTest::compareDataWorlds(*dict, *again), "");

    // The destructors run before the storage is released, so the arrays inside each element free
    // their own blocks first.
    for (Inner& in : g.m_inners)
    {
        in.~Inner();
    }
    g.m_inners.clearAndDeallocate();
}

TEST_F(NativeTagfile, ComparisonNamesTheFirstDifference)
{
    Leaf leaf = {1, "a"};
    Graph g{};
    g.m_first = &leaf;
    m_world->setContents(&g, s_graphClass);
    DictWorld dict;
    const zvDataObject back = load(save(m_world->getContents()), *dict);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(zvTest::compareDataWorlds(*m_world, *dict), "");
    // Changes the live object only. The native world reads through to it and sees 2, while the
    // dictionary world holds the 1 it loaded; the message gives the first world's value first.
    leaf.m_id = 2;
    EXPECT_EQ(zvTest::compareDataWorlds(*m_world, *dict), "contents.first.id: 2 against 1");
}
