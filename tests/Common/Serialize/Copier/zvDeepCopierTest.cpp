#include <Common/Serialize/Copier/zvDeepCopier.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Copier/zvObjectCopier.h>
#include <Common/Serialize/Copier/zvRelocationInfo.h>

#include "zvCopierTestClasses.h"

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <vector>

using namespace zvCopierTest;

namespace
{
    zvInt32 trailerCount(void* block)
    {
        const int size = zvMemoryRouter::getEasyAllocSize(zvMemoryRouter::getInstance().heap(), block);
        zvInt32 n;
        std::memcpy(&n, static_cast<char*>(block) + size - 4, 4);
        return n;
    }
} // namespace

TEST(zvDeepCopier, sharedPointersAndCyclesAreCopiedOncePerObject)
{
    Classes c;
    Node a{1, ZV_NULL, ZV_NULL}, b{2, ZV_NULL, ZV_NULL};
    a.m_next = &b;
    a.m_other = &b;
    b.m_next = &a;
    b.m_other = &b;
    Node* ca = static_cast<Node*>(zvDeepCopier::cloneObject(&a, c.node.m_class));
    ASSERT_NE(ca, nullptr);
    Node* cb = ca->m_next;
    EXPECT_NE(cb, &b);
    EXPECT_EQ(ca->m_other, cb);
    EXPECT_EQ(cb->m_next, ca);
    EXPECT_EQ(cb->m_other, cb);
    EXPECT_EQ(ca->m_id, 1);
    EXPECT_EQ(cb->m_id, 2);
    // Two objects, each its own 16-byte-padded parts, then a lone count of 0.
    EXPECT_EQ(zvMemoryRouter::getEasyAllocSize(zvMemoryRouter::getInstance().heap(), ca), 2 * 32 + 4);
    EXPECT_EQ(trailerCount(ca), 0);
    EXPECT_TRUE(zvDeepCopier::freeClone(ca).isSuccess());
}

TEST(zvDeepCopier, eachRefusedAllocationGivesNullOrACorrectCopyAndLeaksNothing)
{
    // A chain whose every node also points at a scattered earlier one, so the copy queues,
    // fixes up and revisits objects in every order.
    Classes c;
    const int numNodes = 300;
    std::vector<Node> nodes(numNodes);
    for (int i = 0; i < numNodes; ++i)
    {
        nodes[size_t(i)] = Node{i, i + 1 < numNodes ? &nodes[size_t(i) + 1] : ZV_NULL,
                                &nodes[size_t((zvUint64(i) * 2654435761u) % zvUint64(i + 1))]};
    }
    bool refusedPastTheEnd = false;
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        zvTest::FailingAllocator counting;
        zvTest::RefuseOneAllocator refusing(counting);
        refusing.m_refuse = refuse;
        void* clone;
        {
            zvTest::ScopedHeap heap(refusing);
            clone = zvDeepCopier::cloneObject(nodes.data(), c.node.m_class);
            refusedPastTheEnd = refusing.m_count <= refuse;
            if (clone != ZV_NULL)
            {
                const char* begin = static_cast<const char*>(clone);
                const char* end = begin + numNodes * 32;
                const Node* copy = static_cast<const Node*>(clone);
                for (int i = 0; i < numNodes; ++i, copy = copy->m_next)
                {
                    ASSERT_NE(copy, nullptr) << refuse << " " << i;
                    ASSERT_EQ(copy->m_id, i) << refuse;
                    const char* other = reinterpret_cast<const char*>(copy->m_other);
                    ASSERT_TRUE(other >= begin && other < end) << refuse << " " << i;
                    EXPECT_EQ(copy->m_other->m_id, nodes[size_t(i)].m_other->m_id) << refuse << " " << i;
                }
                EXPECT_EQ(copy, nullptr) << refuse;
                EXPECT_TRUE(zvDeepCopier::freeClone(clone).isSuccess());
            }
        }
        EXPECT_TRUE(clone != ZV_NULL || !refusedPastTheEnd);
        EXPECT_EQ(counting.getNumBlocksInUse(), 0) << refuse;
    }
}

TEST(zvDeepCopier, cloneEqualsTheSourceAndDropsFunctionPointers)
{
    Classes c;
    for (unsigned seed = 1; seed <= 10; ++seed)
    {
        AllFixture f(c, seed, seed == 5);
        All* clone = static_cast<All*>(zvDeepCopier::cloneObject(&f.obj, c.all.m_class));
        ASSERT_NE(clone, nullptr);
        std::string why;
        EXPECT_TRUE(equalByRecord(&f.obj, clone, c.all.m_class, why)) << seed << ": " << why;
        EXPECT_EQ(clone->m_fn, nullptr);
        if (f.obj.m_node != ZV_NULL)
        {
            // The node ring is part of the clone.
            EXPECT_NE(clone->m_node, f.obj.m_node);
            EXPECT_EQ(clone->m_node->m_next->m_next->m_next, clone->m_node);
        }
        zvDeepCopier::freeClone(clone);
    }
}

TEST(zvDeepCopier, previousCopiesArePointedAtAndGainTheNewCopies)
{
    Classes c;
    Node y{2, ZV_NULL, ZV_NULL};
    Node x{1, &y, &y};
    zvDeepCopier::CopyMap copies;
    Node* cy = static_cast<Node*>(zvDeepCopier::cloneObject(&y, c.node.m_class, &copies));
    ASSERT_NE(cy, nullptr);
    EXPECT_EQ(copies.getWithDefault(&y, ZV_NULL), cy);
    Node* cx = static_cast<Node*>(zvDeepCopier::cloneObject(&x, c.node.m_class, &copies));
    ASSERT_NE(cx, nullptr);
    EXPECT_EQ(cx->m_next, cy);
    EXPECT_EQ(cx->m_other, cy);
    EXPECT_EQ(zvMemoryRouter::getEasyAllocSize(zvMemoryRouter::getInstance().heap(), cx), 32 + 4);
    EXPECT_EQ(copies.getWithDefault(&x, ZV_NULL), cx);
    {
        zvTest::MessageCapture capture;
        Node* again = static_cast<Node*>(zvDeepCopier::cloneObject(&x, c.node.m_class, &copies));
        EXPECT_TRUE(capture.hasId(0x67A10C3B));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->m_next, cy);
        zvDeepCopier::freeClone(again);
    }
    zvDeepCopier::freeClone(cx);
    zvDeepCopier::freeClone(cy);
}

namespace
{
    /// Plain data, a gap, pointers of every kind the copier follows or drops,
    /// an embedded struct and a size that is no multiple of 16.
    struct Flat
    {
        zvBool m_flag;
        zvInt16 m_shorts[3];
        zvInt32 m_count;
        void (*m_fn)();
        void* m_opaque;
        zvInt32* m_raw;
        Flat* m_next;
        All* m_all;
        Point m_point;
        zvReal m_vec[4];
        zvInt32 m_tail;
    };
} // namespace

// Objects made only of plain data and pointers are copied without the object
// copier's member walk; their bytes must still be the copier's, with every
// pointer word the copy of what the source points at.
TEST(zvDeepCopier, plainObjectsCopyAsTheObjectCopierWritesThem)
{
    Classes c;
    TestClass flat("CpFlat", int(sizeof(Flat)),
                   {member("flag", M::TYPE_BOOL, M::TYPE_VOID, offsetof(Flat, m_flag)),
                    member("shorts", M::TYPE_INT16, M::TYPE_VOID, offsetof(Flat, m_shorts), ZV_NULL, ZV_NULL, 3),
                    member("count", M::TYPE_INT32, M::TYPE_VOID, offsetof(Flat, m_count)),
                    member("fn", M::TYPE_FUNCTIONPOINTER, M::TYPE_VOID, offsetof(Flat, m_fn)),
                    member("opaque", M::TYPE_POINTER, M::TYPE_VOID, offsetof(Flat, m_opaque)),
                    member("raw", M::TYPE_POINTER, M::TYPE_INT32, offsetof(Flat, m_raw)),
                    member("next", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Flat, m_next)),
                    member("all", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Flat, m_all), &c.all.m_class),
                    member("point", M::TYPE_STRUCT, M::TYPE_VOID, offsetof(Flat, m_point), &c.point.m_class),
                    member("vec", M::TYPE_VECTOR4, M::TYPE_VOID, offsetof(Flat, m_vec)),
                    member("tail", M::TYPE_INT32, M::TYPE_VOID, offsetof(Flat, m_tail))});
    flat.m_members[6].m_class = &flat.m_class;
    ASSERT_NE(sizeof(Flat) % 16, 0u);
    AllFixture all(c, 3);
    zvInt32 rawTarget = 7;
    Flat objs[3];
    // The gaps hold a pattern: the copies must have zeros there.
    std::memset(static_cast<void*>(objs), 0xA5, sizeof(objs));
    for (int i = 0; i < 3; ++i)
    {
        objs[i].m_flag = i != 1;
        objs[i].m_shorts[0] = zvInt16(i - 300);
        objs[i].m_shorts[2] = zvInt16(i + 300);
        objs[i].m_count = 1000 * i;
        objs[i].m_fn = +[] {};
        objs[i].m_opaque = &rawTarget;
        objs[i].m_raw = i == 0 ? &rawTarget : ZV_NULL;
        objs[i].m_next = i < 2 ? &objs[i + 1] : ZV_NULL;
        objs[i].m_all = i == 2 ? &all.obj : ZV_NULL;
        objs[i].m_point = Point{i, 0.5f * zvReal(i)};
        for (int k = 0; k < 4; ++k)
            objs[i].m_vec[k] = zvReal(i * 4 + k);
        objs[i].m_tail = -i;
    }
    // The chain comes first and the object that needs the full walk last,
    // so the plain copies are placed before any byte is written.
    char* clone = static_cast<char*>(zvDeepCopier::cloneObject(&objs[0], flat.m_class));
    ASSERT_NE(clone, nullptr);
    const int stride = (int(sizeof(Flat)) + 15) & ~15;
    zvObjectCopier copier(zvStructureLayout::HostLayoutRules, zvStructureLayout::HostLayoutRules);
    for (int i = 0; i < 3; ++i)
    {
        zvArrayStreamWriter::ByteArray bytes;
        zvArrayStreamWriter writer(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
        zvRelocationInfo reloc;
        ASSERT_TRUE(copier.copyToLayout(&objs[i], flat.m_class, &writer, flat.m_class, reloc).isSuccess());
        ASSERT_EQ(bytes.getSize(), stride);
        // Where the copier left zeros for a pointer, the clone holds its target's copy.
        const void* raw = objs[i].m_raw;
        const void* next = i < 2 ? clone + (i + 1) * stride : ZV_NULL;
        const void* allCopy = i == 2 ? clone + 3 * stride : ZV_NULL;
        std::memcpy(bytes.begin() + offsetof(Flat, m_raw), &raw, sizeof(raw));
        std::memcpy(bytes.begin() + offsetof(Flat, m_next), &next, sizeof(next));
        std::memcpy(bytes.begin() + offsetof(Flat, m_all), &allCopy, sizeof(allCopy));
        EXPECT_EQ(std::memcmp(clone + i * stride, bytes.begin(), size_t(stride)), 0) << i;
    }
    std::string why;
    EXPECT_TRUE(equalByRecord(&all.obj, clone + 3 * stride, c.all.m_class, why)) << why;
    zvDeepCopier::freeClone(clone);

    // Now the walked object comes second, and the last plain copy, placed
    // after it, points back at the first: the plain copies queued before the
    // walk keep their places, and those after it follow the walked copy.
    objs[0].m_all = &all.obj;
    objs[2].m_all = ZV_NULL;
    objs[2].m_next = &objs[0];
    clone = static_cast<char*>(zvDeepCopier::cloneObject(&objs[0], flat.m_class));
    ASSERT_NE(clone, nullptr);
    const Flat* copies[3] = {reinterpret_cast<const Flat*>(clone), ZV_NULL, ZV_NULL};
    copies[1] = copies[0]->m_next;
    ASSERT_EQ(reinterpret_cast<const char*>(copies[1]), clone + stride);
    copies[2] = copies[1]->m_next;
    EXPECT_GT(reinterpret_cast<const char*>(copies[2]), clone + 3 * stride);
    EXPECT_EQ(copies[2]->m_next, copies[0]);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(copies[i]->m_count, 1000 * i) << i;
        EXPECT_EQ(copies[i]->m_tail, -i) << i;
    }
    ASSERT_EQ(reinterpret_cast<const char*>(copies[0]->m_all), clone + 2 * stride);
    EXPECT_TRUE(equalByRecord(&all.obj, copies[0]->m_all, c.all.m_class, why)) << why;
    EXPECT_EQ(copies[2]->m_all, nullptr);
    zvDeepCopier::freeClone(clone);
}

namespace
{
    struct Big;
    struct Mixed;
    /// Three classes that point at each other: Small and Big copy through
    /// the tight path, Mixed (a pointer of no class) and All (arrays and
    /// strings) through the general one.
    struct Small
    {
        zvInt32 m_id;
        Small* m_small;
        Big* m_big;
    };
    struct Big
    {
        zvInt64 m_id;
        Small* m_links[3];
        Big* m_big;
        Mixed* m_mixed;
        zvInt32 m_tail;
    };
    struct Mixed
    {
        zvInt32 m_id;
        zvInt32* m_raw;
        Small* m_small;
        All* m_all;
    };

    struct MixedGraph
    {
        MixedGraph(const Classes& c, int n, unsigned seed, bool withAll)
            : small("CpSmall", int(sizeof(Small)),
                    {member("id", M::TYPE_INT32, M::TYPE_VOID, offsetof(Small, m_id)),
                     member("small", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Small, m_small)),
                     member("big", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Small, m_big))}),
              big("CpBig", int(sizeof(Big)),
                  {member("id", M::TYPE_INT64, M::TYPE_VOID, offsetof(Big, m_id)),
                   member("links", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Big, m_links), ZV_NULL, ZV_NULL, 3),
                   member("big", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Big, m_big)),
                   member("mixed", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Big, m_mixed)),
                   member("tail", M::TYPE_INT32, M::TYPE_VOID, offsetof(Big, m_tail))}),
              mixed("CpMixed", int(sizeof(Mixed)),
                    {member("id", M::TYPE_INT32, M::TYPE_VOID, offsetof(Mixed, m_id)),
                     member("raw", M::TYPE_POINTER, M::TYPE_INT32, offsetof(Mixed, m_raw)),
                     member("small", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Mixed, m_small)),
                     member("all", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Mixed, m_all), &c.all.m_class)}),
              all(c, seed), smalls(size_t(n)), bigs(size_t(n)), mixeds(size_t(n / 8 + 1))
        {
            small.m_members[1].m_class = &small.m_class;
            small.m_members[2].m_class = &big.m_class;
            big.m_members[1].m_class = &small.m_class;
            big.m_members[2].m_class = &big.m_class;
            big.m_members[3].m_class = &mixed.m_class;
            mixed.m_members[2].m_class = &small.m_class;
            std::mt19937 random(seed);
            // The Small objects make a chain from the first; a fifth of the other pointers are null,
            // and Mixed objects are rare, so long runs stay plain.
            const auto pick = [&random](auto& objects) -> decltype(&objects[0])
            { return random() % 5 == 0 ? ZV_NULL : &objects[random() % objects.size()]; };
            for (int i = 0; i < n; ++i)
            {
                smalls[size_t(i)] =
                    Small{i, i + 1 < n ? &smalls[size_t(i) + 1] : ZV_NULL, pick(bigs)};
                Big& b = bigs[size_t(i)];
                b = Big{-i, {pick(smalls), pick(smalls), pick(smalls)}, pick(bigs), ZV_NULL, 7 * i};
                b.m_mixed = random() % 16 == 0 ? pick(mixeds) : ZV_NULL;
            }
            for (size_t i = 0; i < mixeds.size(); ++i)
            {
                mixeds[i] = Mixed{zvInt32(i), &raw, pick(smalls), withAll ? &all.obj : ZV_NULL};
            }
        }

        TestClass small, big, mixed;
        AllFixture all;
        zvInt32 raw = 5;
        std::vector<Small> smalls;
        std::vector<Big> bigs;
        std::vector<Mixed> mixeds;
    };
} // namespace

namespace
{
    /// Compares two clones word by word, pointers into them as offsets, and frees both; the count of
    /// pointers into the clone.
    int expectSameBlocks(const char* tight, const char* general)
    {
        EXPECT_NE(tight, nullptr);
        EXPECT_NE(general, nullptr);
        if (tight == ZV_NULL || general == ZV_NULL)
        {
            return 0;
        }
        const int size = zvMemoryRouter::getEasyAllocSize(zvMemoryRouter::getInstance().heap(), tight);
        EXPECT_EQ(zvMemoryRouter::getEasyAllocSize(zvMemoryRouter::getInstance().heap(), general), size);
        int inside = 0;
        for (int at = 0; at + 8 <= size; at += 8)
        {
            zvUlong a, b;
            std::memcpy(&a, tight + at, 8);
            std::memcpy(&b, general + at, 8);
            if (a >= zvUlong(tight) && a < zvUlong(tight) + zvUlong(size))
            {
                ++inside;
                EXPECT_EQ(a - zvUlong(tight), b - zvUlong(general)) << "at " << at;
            }
            else
            {
                EXPECT_EQ(a, b) << "at " << at;
            }
        }
        EXPECT_EQ(std::memcmp(tight + (size & ~7), general + (size & ~7), size_t(size & 7)), 0);
        zvDeepCopier::freeClone(const_cast<char*>(tight));
        zvDeepCopier::freeClone(const_cast<char*>(general));
        return inside;
    }
} // namespace

TEST(zvDeepCopier, plainObjectsOfSeveralClassesCopyAsThroughTheGeneralPath)
{
    // Copies looked up in an (empty) map of earlier copies take the general
    // path; without one, plain objects take the tight path. Both must give
    // the same block, pointers into it compared as offsets. The sizes grow,
    // so the scratch sized by the last clone grows during the tight path.
    Classes c;
    const int sizes[] = {1, 40, 700, 5000};
    for (const bool withAll : {false, true})
    {
        for (const int n : sizes)
        {
            MixedGraph g(c, n, unsigned(n) + (withAll ? 1u : 0u), withAll);
            zvDeepCopier::CopyMap none;
            const char* tight = static_cast<const char*>(zvDeepCopier::cloneObject(&g.smalls[0], g.small.m_class));
            const char* general =
                static_cast<const char*>(zvDeepCopier::cloneObject(&g.smalls[0], g.small.m_class, &none));
            SCOPED_TRACE(testing::Message() << n << " " << withAll);
            EXPECT_GE(expectSameBlocks(tight, general), n - 1);
        }
    }
}

namespace
{
    /// Two pointers and nothing else: an address 8 bytes into an element of
    /// an array of them is an object too (its second word and the next
    /// element's first), so pointers can lead into the array between starts.
    struct Pair
    {
        Pair* m_a;
        Pair* m_b;
    };
} // namespace

TEST(zvDeepCopier, objectsLaidOutAsAnArrayCopyAsThroughTheGeneralPath)
{
    // Objects queued in the order they lie in an array are found without the
    // address table; pointers between element starts, runs broken off and
    // arrays walked backwards or by every other element must find the same
    // copies as the general path, which keeps every object in the table.
    TestClass pair("CpPair", int(sizeof(Pair)),
                   {member("a", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Pair, m_a)),
                    member("b", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Pair, m_b))});
    pair.m_members[0].m_class = &pair.m_class;
    pair.m_members[1].m_class = &pair.m_class;
    const int n = 300;
    struct Case
    {
        const char* name;
        /// The element a's pointer of element i leads to, or -1 for null.
        int (*next)(int i);
        /// Where b leads: 0 none, 1 a scattered element, 2 between two elements, 3 both by turns.
        int between;
        int first;
    };
    const Case cases[] = {
        {"forward", [](int i) { return i + 1 < n ? i + 1 : -1; }, 1, 0},
        {"forward, b between elements", [](int i) { return i + 1 < n ? i + 1 : -1; }, 2, 0},
        {"forward, b by turns", [](int i) { return i + 1 < n ? i + 1 : -1; }, 3, 0},
        {"backward", [](int i) { return i - 1; }, 3, n - 1},
        {"every other", [](int i) { return i + 2 < n ? i + 2 : (i % 2 == 0 ? 1 : -1); }, 3, 0},
        {"broken off every 7", [](int i) { return i % 7 == 6 ? (i + 9) % n : (i + 1 < n ? i + 1 : -1); }, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Pair> pairs(size_t(n) + 1, Pair{ZV_NULL, ZV_NULL});
        std::mt19937 random(17);
        for (int i = 0; i < n; ++i)
        {
            const int to = c.next(i);
            pairs[size_t(i)].m_a = to >= 0 ? &pairs[size_t(to)] : ZV_NULL;
            const int k = int(random() % unsigned(n));
            const bool between = c.between == 2 || (c.between == 3 && random() % 2 == 0);
            pairs[size_t(i)].m_b = c.between == 0 ? ZV_NULL
                                   : between
                                       ? reinterpret_cast<Pair*>(reinterpret_cast<char*>(&pairs[size_t(k)]) + 8)
                                       : &pairs[size_t(k)];
        }
        zvDeepCopier::CopyMap none;
        const char* tight =
            static_cast<const char*>(zvDeepCopier::cloneObject(&pairs[size_t(c.first)], pair.m_class));
        const char* general =
            static_cast<const char*>(zvDeepCopier::cloneObject(&pairs[size_t(c.first)], pair.m_class, &none));
        EXPECT_GT(expectSameBlocks(tight, general), 0);
    }
}

namespace
{
    struct Virt
    {
        Virt() : m_value(0), m_link(ZV_NULL) {}
        /// The finishing constructor: sets the virtual table, keeps the members.
        explicit Virt(int) {}
        virtual ~Virt() {}
        virtual int kind() const { return 42; }
        zvInt32 m_value;
        Virt* m_link;
    };

    int s_cleanups = 0;
    void finishVirt(void* p, int)
    {
        ::new (p) Virt(0);
    }
    void cleanupVirt(void* p)
    {
        static_cast<Virt*>(p)->~Virt();
        ++s_cleanups;
    }

    struct VirtFixture
    {
        VirtFixture()
            : klass("CpVirt", int(sizeof(Virt)),
                    {member("value", M::TYPE_INT32, M::TYPE_VOID, offsetIn(&a.m_value)),
                     member("link", M::TYPE_POINTER, M::TYPE_STRUCT, offsetIn(&a.m_link))}),
              typeInfo("CpVirt", "!CpVirt", finishVirt, cleanupVirt, vtableOf(a), int(sizeof(Virt)))
        {
            klass.m_members[1].m_class = &klass.m_class;
            klass.m_class.m_numImplementedInterfaces = 1;
            a.m_value = 1;
            b.m_value = 2;
            a.m_link = &b;
            b.m_link = &a;
            vtables = new zvVtableClassRegistry();
            typeInfos = new zvTypeInfoRegistry();
            typeInfos->registerTypeInfo(&typeInfo);
        }
        ~VirtFixture()
        {
            vtables->removeReference();
            typeInfos->removeReference();
        }
        int offsetIn(const void* field) const
        {
            return int(static_cast<const char*>(field) - reinterpret_cast<const char*>(&a));
        }
        static const void* vtableOf(const Virt& v)
        {
            const void* w;
            std::memcpy(&w, static_cast<const void*>(&v), sizeof(w));
            return w;
        }

        Virt a, b;
        TestClass klass;
        zvTypeInfo typeInfo;
        zvVtableClassRegistry* vtables;
        zvTypeInfoRegistry* typeInfos;
    };
} // namespace

TEST(zvDeepCopier, typeInfoRegistryFinishesCopiesAndFreeCloneCleansThemUp)
{
    VirtFixture f;
    f.vtables->registerVtable(VirtFixture::vtableOf(f.a), &f.klass.m_class);
    s_cleanups = 0;
    Virt* clone = static_cast<Virt*>(zvDeepCopier::cloneObject(&f.a, f.klass.m_class, ZV_NULL, f.vtables, f.typeInfos));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->kind(), 42);
    EXPECT_EQ(clone->m_value, 1);
    EXPECT_EQ(clone->m_link->m_value, 2);
    EXPECT_EQ(clone->m_link->m_link, clone);
    ASSERT_EQ(trailerCount(clone), 2);
    // The pairs sit just before the count: {type info, object} per copy.
    const int size = zvMemoryRouter::getEasyAllocSize(zvMemoryRouter::getInstance().heap(), clone);
    const char* pairs = reinterpret_cast<const char*>(clone) + size - 4 - 2 * 16;
    const void* words[4];
    std::memcpy(words, pairs, sizeof(words));
    EXPECT_EQ(words[0], &f.typeInfo);
    EXPECT_EQ(words[1], clone);
    EXPECT_EQ(words[2], &f.typeInfo);
    EXPECT_EQ(words[3], clone->m_link);
    EXPECT_TRUE(zvDeepCopier::freeClone(clone).isSuccess());
    EXPECT_EQ(s_cleanups, 2);
}

TEST(zvDeepCopier, withoutTypeInfoRegistryVirtualTableWordsStayZero)
{
    VirtFixture f;
    f.vtables->registerVtable(VirtFixture::vtableOf(f.a), &f.klass.m_class);
    void* clone = zvDeepCopier::cloneObject(&f.a, f.klass.m_class, ZV_NULL, f.vtables);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(VirtFixture::vtableOf(*static_cast<Virt*>(clone)), nullptr);
    EXPECT_EQ(trailerCount(clone), 0);
    zvDeepCopier::freeClone(clone);
}

TEST(zvDeepCopier, virtualObjectsWithoutTheirActualClassFailTheClone)
{
    VirtFixture f;
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(zvDeepCopier::cloneObject(&f.a, f.klass.m_class), nullptr);
        EXPECT_TRUE(capture.hasId(0x9A2B381C));
    }
    {
        // The registry does not know the class.
        zvTest::MessageCapture capture;
        EXPECT_EQ(zvDeepCopier::cloneObject(&f.a, f.klass.m_class, ZV_NULL, f.vtables, f.typeInfos), nullptr);
        EXPECT_TRUE(capture.hasId(0x40A12B56));
    }
}

TEST(zvDeepCopier, anEmptyClassGivesNull)
{
    TestClass empty("CpEmpty", 0, {});
    char nothing = 0;
    zvTest::MessageCapture capture;
    EXPECT_EQ(zvDeepCopier::cloneObject(&nothing, empty.m_class), nullptr);
    EXPECT_FALSE(capture.hasId(0x24C38635)) << capture.text();
}
