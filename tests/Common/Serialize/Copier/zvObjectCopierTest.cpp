#include <Common/Serialize/Copier/zvObjectCopier.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Copier/zvRelocationInfo.h>

#include "zvCopierTestClasses.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <set>

using namespace zvCopierTest;

namespace
{
    const zvStructureLayout::LayoutRules& s_host = zvStructureLayout::HostLayoutRules;
    const zvUint32 s_rangeIds[] = {0x4EA064F8, 0x68CA252C, 0x747A20CD, 0x24C38635, 0x3FE40756};

    /// One copy into a fresh array stream.
    struct Copy
    {
        Copy(const void* obj, const zvClass& in, const zvClass& out,
             const zvStructureLayout::LayoutRules& rules = zvStructureLayout::HostLayoutRules, int flags = 0)
            : writer(&bytes, zvArrayStreamWriter::ARRAY_BORROW)
        {
            zvObjectCopier copier(s_host, rules, flags);
            result = copier.copyToLayout(obj, in, &writer, out, reloc);
        }
        const unsigned char* at(int pos) const { return reinterpret_cast<const unsigned char*>(bytes.begin()) + pos; }
        template <typename T> T read(int pos) const
        {
            T v;
            std::memcpy(&v, at(pos), sizeof(T));
            return v;
        }
        bool hasLocalAt(int pos) const
        {
            for (const auto& l : reloc.m_local)
                if (l.m_sourceOffset == pos)
                    return true;
            return false;
        }
        int localTarget(int pos) const
        {
            for (const auto& l : reloc.m_local)
                if (l.m_sourceOffset == pos)
                    return l.m_targetOffset;
            return -1;
        }
        /// The output in a buffer of its own with its pointers resolved, as the deep copier makes it.
        zvTest::ZeroedBlock resolved() const
        {
            zvTest::ZeroedBlock block(size_t(bytes.getSize()));
            std::memcpy(block.get(), bytes.begin(), size_t(bytes.getSize()));
            reloc.resolve(block.get());
            return block;
        }
        std::set<int> globalPositions() const
        {
            std::set<int> s;
            for (const auto& g : reloc.m_global)
                s.insert(g.m_sourceOffset);
            return s;
        }

        zvArrayStreamWriter::ByteArray bytes;
        zvArrayStreamWriter writer;
        zvRelocationInfo reloc;
        zvResult result = ZV_FAILURE;
    };

    /// The source's fixed part as a host-to-host copy must show it: pointer
    /// words zero, capacities size | 0x80000000, padding zero.
    void expectedImage(const char* src, const zvClass& k, unsigned char* out)
    {
        std::memset(out, 0, size_t(k.getObjectSize()));
        for (int i = 0; i < k.getNumMembers(); ++i)
        {
            const zvClassMember& m = k.getMember(i);
            const char* s = src + m.getOffset();
            unsigned char* d = out + m.getOffset();
            const int size = zvStructureLayout::getMemberSize(m, s_host, m.getType());
            switch (m.getType())
            {
            case M::TYPE_POINTER:
            case M::TYPE_FUNCTIONPOINTER:
            case M::TYPE_CSTRING:
            case M::TYPE_STRINGPTR:
            case M::TYPE_VARIANT:
                break;
            case M::TYPE_ARRAY:
            case M::TYPE_SIMPLEARRAY:
            {
                zvInt32 n = 0;
                if (m.getSubType() != M::TYPE_VOID)
                    std::memcpy(&n, s + 8, 4);
                std::memcpy(d + 8, &n, 4);
                if (m.getType() == M::TYPE_ARRAY)
                {
                    const zvUint32 cap = zvUint32(n) | 0x80000000u;
                    std::memcpy(d + 12, &cap, 4);
                }
                break;
            }
            case M::TYPE_HOMOGENEOUSARRAY:
            {
                const void* klass;
                std::memcpy(&klass, s, 8);
                if (klass != ZV_NULL)
                    std::memcpy(d + 16, s + 16, 4);
                break;
            }
            case M::TYPE_STRUCT:
                expectedImage(s, m.getStructClass(), d);
                break;
            case M::TYPE_RELARRAY:
                std::memcpy(d, s, 2); // the offset is the tail's, checked apart
                break;
            default:
                std::memcpy(d, s, size_t(size));
                break;
            }
        }
    }

    /// Masks the relative-array offset words, which point at the tails.
    void maskRelOffsets(const zvClass& k, unsigned char* img, int base = 0)
    {
        for (int i = 0; i < k.getNumMembers(); ++i)
        {
            const zvClassMember& m = k.getMember(i);
            if (m.getType() == M::TYPE_RELARRAY)
                std::memset(img + base + m.getOffset() + 2, 0, 2);
            else if (m.getType() == M::TYPE_STRUCT)
                maskRelOffsets(m.getStructClass(), img, base + m.getOffset());
        }
    }

    void expectPaddedParts(const Copy& c, int fixedEnd)
    {
        EXPECT_EQ(c.bytes.getSize() % 16, 0);
        for (int p = fixedEnd; p < ((fixedEnd + 15) & ~15); ++p)
            EXPECT_EQ(*c.at(p), 0x7F) << "at " << p;
    }
} // namespace

TEST(zvObjectCopier, hostToHostFixedPartMatchesTheSourceOverTheTestClasses)
{
    Classes c;
    for (unsigned seed : {1u, 2u, 3u})
    {
        for (bool empty : {false, true})
        {
            AllFixture f(c, seed, empty);
            struct Case
            {
                const void* obj;
                const zvClass* k;
            } cases[] = {{&f.obj, &c.all.m_class},
                         {&f.obj.m_point, &c.point.m_class},
                         {&f.nodes[0], &c.node.m_class},
                         {&f.obj.m_withRel, &c.withRel.m_class}};
            for (const Case& cs : cases)
            {
                zvTest::MessageCapture capture;
                Copy copy(cs.obj, *cs.k, *cs.k);
                ASSERT_TRUE(copy.result.isSuccess()) << cs.k->getName();
                std::vector<unsigned char> want(size_t(cs.k->getObjectSize()));
                expectedImage(static_cast<const char*>(cs.obj), *cs.k, want.data());
                std::vector<unsigned char> got(copy.at(0), copy.at(0) + cs.k->getObjectSize());
                maskRelOffsets(*cs.k, got.data());
                EXPECT_EQ(got, want) << cs.k->getName() << " seed " << seed;
                for (zvUint32 id : s_rangeIds)
                    EXPECT_FALSE(capture.hasId(id)) << std::hex << id;
                for (const auto& l : copy.reloc.m_local)
                    EXPECT_LT(l.m_targetOffset, copy.bytes.getSize());
                ASSERT_EQ(copy.reloc.m_finish.getSize(), 1);
                EXPECT_EQ(copy.reloc.m_finish[0].m_sourceOffset, 0);
                EXPECT_STREQ(copy.reloc.m_finish[0].m_className, cs.k->getName());
                if (cs.k == &c.point.m_class)
                    expectPaddedParts(copy, cs.k->getObjectSize());
            }
        }
    }
}

TEST(zvObjectCopier, everyPointerOfTheObjectIsRecordedAtItsField)
{
    Classes c;
    AllFixture f(c, 7);
    Copy copy(&f.obj, c.all.m_class, c.all.m_class);
    ASSERT_TRUE(copy.result.isSuccess());
    for (size_t off :
         {offsetof(All, m_cstr), offsetof(All, m_stringPtr), offsetof(All, m_points), offsetof(All, m_ints),
          offsetof(All, m_strings), offsetof(All, m_nodes), offsetof(All, m_simple), offsetof(All, m_homog) + 8})
        EXPECT_TRUE(copy.hasLocalAt(int(off))) << off;
    const std::set<int> globals = copy.globalPositions();
    for (size_t off :
         {offsetof(All, m_node), offsetof(All, m_homog), offsetof(All, m_variant), offsetof(All, m_variant) + 8})
        EXPECT_TRUE(globals.count(int(off))) << off;
    // Neither the function pointer nor the array of void elements is followed.
    EXPECT_FALSE(copy.hasLocalAt(int(offsetof(All, m_fn))));
    EXPECT_FALSE(globals.count(int(offsetof(All, m_fn))));
    EXPECT_FALSE(copy.hasLocalAt(int(offsetof(All, m_voidArray))));
    // The strings are written whole, and where the Locals say.
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.at(copy.localTarget(offsetof(All, m_cstr)))), f.text.c_str());
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.at(copy.localTarget(offsetof(All, m_stringPtr)))), f.owned.c_str());
}

TEST(zvObjectCopier, emptyArraysAndStringPtrWordsZeroAndOneWriteNothing)
{
    Classes c;
    for (zvUlong word : {zvUlong(0), zvUlong(1)})
    {
        AllFixture f(c, 3, true);
        f.obj.m_stringPtr = word;
        Copy copy(&f.obj, c.all.m_class, c.all.m_class);
        ASSERT_TRUE(copy.result.isSuccess());
        const int a = int(offsetof(All, m_points));
        EXPECT_EQ(copy.read<zvUint64>(a), 0u);
        EXPECT_EQ(copy.read<zvInt32>(a + 8), 0);
        EXPECT_EQ(copy.read<zvUint32>(a + 12), 0x80000000u);
        EXPECT_FALSE(copy.hasLocalAt(a));
        EXPECT_FALSE(copy.hasLocalAt(int(offsetof(All, m_stringPtr))));
        EXPECT_EQ(copy.reloc.m_local.getSize(), 0);
    }
}

namespace
{
    struct Named
    {
        char* m_name;
        zvInt32 m_value;
    };
    struct NamedList
    {
        ArrayHeader<Named> m_items;
    };
} // namespace

TEST(zvObjectCopier, arrayOfStructsWritesAllFixedPartsBeforeTheirPointers)
{
    TestClass named("CpNamed", int(sizeof(Named)),
                    {member("name", M::TYPE_CSTRING, M::TYPE_VOID, offsetof(Named, m_name)),
                     member("value", M::TYPE_INT32, M::TYPE_VOID, offsetof(Named, m_value))});
    TestClass list("CpNamedList", int(sizeof(NamedList)),
                   {member("items", M::TYPE_ARRAY, M::TYPE_STRUCT, 0, &named.m_class)});
    char a[] = "first", b[] = "second";
    Named items[2] = {{a, 1}, {b, 2}};
    NamedList obj{{items, 2, 2}};
    Copy copy(&obj, list.m_class, list.m_class);
    ASSERT_TRUE(copy.result.isSuccess());
    const int table = copy.localTarget(0);
    ASSERT_GE(table, 16);
    EXPECT_EQ(copy.read<zvInt32>(table + 8), 1);
    EXPECT_EQ(copy.read<zvInt32>(table + 16 + 8), 2);
    const int s0 = copy.localTarget(table), s1 = copy.localTarget(table + 16);
    EXPECT_GE(s0, table + 32);
    EXPECT_GT(s1, s0);
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.at(s0)), "first");
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.at(s1)), "second");
}

TEST(zvObjectCopier, relativeArrayInAStructMemberGetsItsPairAtTheFieldsOwnPosition)
{
    Classes c;
    AllFixture f(c, 11);
    Copy copy(&f.obj, c.all.m_class, c.all.m_class);
    ASSERT_TRUE(copy.result.isSuccess());
    const int field = int(offsetof(All, m_withRel) + offsetof(WithRel, m_relSize));
    EXPECT_EQ(copy.read<zvInt16>(field), 3);
    const int tail = field + copy.read<zvUint16>(field + 2);
    EXPECT_GE(tail, int(sizeof(All)));
    EXPECT_EQ(tail % 16, 0);
    EXPECT_EQ(std::memcmp(copy.at(tail), f.obj.m_withRel.m_relData, sizeof(f.obj.m_withRel.m_relData)), 0);
}

TEST(zvObjectCopier, resolvedHostCopyEqualsTheSourceMemberByMember)
{
    Classes c;
    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        AllFixture f(c, seed, seed % 8 == 0);
        Copy copy(&f.obj, c.all.m_class, c.all.m_class);
        ASSERT_TRUE(copy.result.isSuccess());
        zvTest::ZeroedBlock block = copy.resolved();
        std::string why;
        EXPECT_TRUE(equalByRecord(&f.obj, block.get(), c.all.m_class, why)) << "seed " << seed << ": " << why;
    }
}

namespace
{
    /// The test classes laid out for other rules (a second, independent graph).
    struct TargetClasses : Classes
    {
        explicit TargetClasses(const zvStructureLayout::LayoutRules& rules)
        {
            zvStructureLayout::ClassesDone done;
            EXPECT_TRUE(zvStructureLayout(rules).computeLayout(all.m_class, done, true).isSuccess());
        }
    };

    zvStructureLayout::LayoutRules rules(int p, int le)
    {
        return zvStructureLayout::LayoutRules{zvUint8(p), zvUint8(le), 0, 1};
    }

    int offsetIn(const zvClass& k, const char* name)
    {
        return k.getMemberByName(name)->getOffset();
    }
} // namespace

TEST(zvObjectCopier, fourBytePointersNarrowPlaceholdersGlobalsAndUlongs)
{
    Classes c;
    TargetClasses t(rules(4, 1));
    AllFixture f(c, 5);
    zvTest::MessageCapture capture;
    Copy copy(&f.obj, c.all.m_class, t.all.m_class, rules(4, 1));
    ASSERT_TRUE(copy.result.isSuccess());
    for (zvUint32 id : s_rangeIds)
        EXPECT_FALSE(capture.hasId(id));
    const zvClass& k = t.all.m_class;
    // Every pointer word is 4 bytes: the array header is {ptr, size, cap} in 12.
    const int pts = offsetIn(k, "points");
    EXPECT_EQ(copy.read<zvUint32>(pts), 0u);
    EXPECT_EQ(copy.read<zvInt32>(pts + 4), f.obj.m_points.m_size);
    EXPECT_EQ(copy.read<zvUint32>(pts + 8), zvUint32(f.obj.m_points.m_size) | 0x80000000u);
    const int ul = offsetIn(k, "ulongs");
    EXPECT_EQ(copy.read<zvUint32>(ul), zvUint32(f.obj.m_ulongs[0]));
    EXPECT_EQ(copy.read<zvUint32>(ul + 4), zvUint32(f.obj.m_ulongs[1]));
    // The node pointers in their array table step by 4.
    const int table = copy.localTarget(offsetIn(k, "nodes"));
    ASSERT_GT(table, 0);
    const std::set<int> g = copy.globalPositions();
    EXPECT_TRUE(g.count(table));
    EXPECT_TRUE(g.count(table + 4));
    EXPECT_FALSE(g.count(table + 8)); // a null element
    EXPECT_TRUE(g.count(offsetIn(k, "variant") + 4));
    EXPECT_EQ(copy.read<zvInt32>(offsetIn(k, "last")), f.obj.m_last);
}

TEST(zvObjectCopier, otherByteOrderSwapsNumbersAndArrayElementsButNotStrings)
{
    Classes c;
    TargetClasses t(rules(8, 0));
    AllFixture f(c, 9);
    Copy copy(&f.obj, c.all.m_class, t.all.m_class, rules(8, 0));
    ASSERT_TRUE(copy.result.isSuccess());
    const zvClass& k = t.all.m_class;
    EXPECT_EQ(copy.read<zvUint32>(offsetIn(k, "i32")), __builtin_bswap32(zvUint32(f.obj.m_i32)));
    EXPECT_EQ(copy.read<zvUint16>(offsetIn(k, "i16")), __builtin_bswap16(zvUint16(f.obj.m_i16)));
    EXPECT_EQ(copy.read<zvUint64>(offsetIn(k, "i64")), __builtin_bswap64(zvUint64(f.obj.m_i64)));
    zvUint32 realBits;
    std::memcpy(&realBits, &f.obj.m_vec[2], 4);
    EXPECT_EQ(copy.read<zvUint32>(offsetIn(k, "vec") + 8), __builtin_bswap32(realBits));
    EXPECT_EQ(copy.read<zvUint32>(offsetIn(k, "points") + 8), __builtin_bswap32(zvUint32(f.obj.m_points.m_size)));
    const int ints = copy.localTarget(offsetIn(k, "ints"));
    for (int i = 0; i < f.obj.m_ints.m_size; ++i)
        EXPECT_EQ(copy.read<zvUint32>(ints + 4 * i), __builtin_bswap32(zvUint32(f.ints[size_t(i)])));
    const int ul = offsetIn(k, "ulongs");
    EXPECT_EQ(copy.read<zvUint64>(ul), __builtin_bswap64(zvUint64(f.obj.m_ulongs[0])));
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.at(copy.localTarget(offsetIn(k, "cstr")))), f.text.c_str());
}

namespace
{
    struct Small
    {
        zvInt32 m_a;
        zvInt32 m_b;
        zvInt32 m_c;
    };

    struct SmallDefaults
    {
        zvInt32 m_entries[3];
        zvInt32 m_bValue;
    };
} // namespace

TEST(zvObjectCopier, missingOrRetypedSourceMembersGetTheTargetDefaultOrZeros)
{
    TestClass src("CpSmall", 12,
                  {member("a", M::TYPE_INT32, M::TYPE_VOID, 0), member("b", M::TYPE_INT32, M::TYPE_VOID, 4),
                   member("c", M::TYPE_INT32, M::TYPE_VOID, 8)});
    // Target: a is unchanged, b is renamed (so missing) with a default, c changed its type.
    static const SmallDefaults defaults{{-1, 12, -1}, 0x1234};
    TestClass dst("CpSmall", 12,
                  {member("a", M::TYPE_INT32, M::TYPE_VOID, 0), member("bb", M::TYPE_INT32, M::TYPE_VOID, 4),
                   member("c", M::TYPE_UINT32, M::TYPE_VOID, 8)});
    dst.m_class.m_defaults = &defaults;
    Small obj{5, 6, 7};
    Copy copy(&obj, src.m_class, dst.m_class);
    ASSERT_TRUE(copy.result.isSuccess());
    EXPECT_EQ(copy.read<zvInt32>(0), 5);
    EXPECT_EQ(copy.read<zvInt32>(4), 0x1234);
    EXPECT_EQ(copy.read<zvInt32>(8), 0);
}

TEST(zvObjectCopier, nestedStructDefaultsSitAtTheirMembersOffsets)
{
    // The point's x has no default, y has one: y must land at its own offset 4.
    static const struct
    {
        zvInt32 m_entries[2];
        zvReal m_y;
    } pointDefaults{{-1, 8}, 2.5f};
    TestClass point("CpPoint", 8,
                    {member("x", M::TYPE_INT32, M::TYPE_VOID, 0), member("y", M::TYPE_REAL, M::TYPE_VOID, 4)});
    point.m_class.m_defaults = &pointDefaults;
    TestClass src("CpHolder", 4, {member("a", M::TYPE_INT32, M::TYPE_VOID, 0)});
    TestClass dst(
        "CpHolder", 12,
        {member("a", M::TYPE_INT32, M::TYPE_VOID, 0), member("p", M::TYPE_STRUCT, M::TYPE_VOID, 4, &point.m_class)});
    zvInt32 obj = 3;
    Copy copy(&obj, src.m_class, dst.m_class);
    ASSERT_TRUE(copy.result.isSuccess());
    EXPECT_EQ(copy.read<zvInt32>(4), 0);
    EXPECT_EQ(copy.read<zvReal>(8), 2.5f);
}

namespace
{
    struct Enums16
    {
        zvUint16 m_colour;
        zvUint16 m_bits;
    };
} // namespace

TEST(zvObjectCopier, enumsAndFlagsAreRemappedByName)
{
    static const zvClassEnum::Item colourOut[] = {{10, "RED"}, {20, "GREEN"}};
    static const zvClassEnum::Item bitsOut[] = {{4, "BIT_A"}, {1, "BIT_C"}};
    static const zvClassEnum enumsOut[] = {{"Colour", colourOut, 2, ZV_NULL, 0}, {"Bits", bitsOut, 2, ZV_NULL, 0}};
    TestClass src("CpEnums", 4,
                  {member("colour", M::TYPE_ENUM, M::TYPE_UINT16, 0, ZV_NULL, &s_enums[0]),
                   member("bits", M::TYPE_FLAGS, M::TYPE_UINT16, 2, ZV_NULL, &s_enums[1])});
    // The colour's storage shrank to 8 bits: its neighbour at 1 must stay untouched.
    TestClass dst("CpEnums", 4,
                  {member("colour", M::TYPE_ENUM, M::TYPE_UINT8, 0, ZV_NULL, &enumsOut[0]),
                   member("spare", M::TYPE_UINT8, M::TYPE_VOID, 1),
                   member("bits", M::TYPE_FLAGS, M::TYPE_UINT16, 2, ZV_NULL, &enumsOut[1])});
    struct Row
    {
        zvUint16 colour, bits;
        zvUint8 wantColour;
        zvUint16 wantBits;
        zvUint32 warning;
    } rows[] = {
        {GREEN, BIT_A | BIT_C, 20, 5, 0},
        {BLUE, 0, 0, 0, 0x337D3F12},             // the target lacks the item
        {7, 0, 0, 0, 0x337D3F13},                // the value has no source name
        {RED, BIT_B | BIT_A, 10, 4, 0x718F5BFD}, // BIT_B is no longer a flag
        {RED, 8 | BIT_C, 10, 8 | 1, 0x718F5BFE}, // bit 8 is nobody's: kept
    };
    for (const Row& r : rows)
    {
        zvTest::MessageCapture capture;
        Enums16 obj{r.colour, r.bits};
        Copy copy(&obj, src.m_class, dst.m_class);
        ASSERT_TRUE(copy.result.isSuccess());
        EXPECT_EQ(*copy.at(0), r.wantColour) << r.colour;
        EXPECT_EQ(*copy.at(1), 0) << r.colour;
        EXPECT_EQ(copy.read<zvUint16>(2), r.wantBits) << r.bits;
        if (r.warning != 0)
        {
            EXPECT_TRUE(capture.hasId(r.warning)) << std::hex << r.warning << "\n" << capture.text();
        }
        else
        {
            EXPECT_FALSE(capture.hasId(0x337D3F12) || capture.hasId(0x337D3F13) || capture.hasId(0x718F5BFD) ||
                         capture.hasId(0x718F5BFE))
                << capture.text();
        }
        if (r.warning == 0x337D3F12)
        {
            EXPECT_TRUE(capture.contains("couldn't convert CpEnums::Colour BLUE to a value"));
        }
        if (r.warning == 0x718F5BFE)
        {
            EXPECT_TRUE(capture.contains("Propagating unknown nonconflicting flag bits in CpEnums::bits(8)"))
                << capture.text();
        }
    }
}

TEST(zvObjectCopier, overlappingTargetMembersFailTheCopy)
{
    TestClass src("CpSmall", 12,
                  {member("a", M::TYPE_INT32, M::TYPE_VOID, 0, ZV_NULL, ZV_NULL, 2),
                   member("b", M::TYPE_INT32, M::TYPE_VOID, 8)});
    TestClass overlapping("CpSmall", 12,
                          {member("a", M::TYPE_INT32, M::TYPE_VOID, 0, ZV_NULL, ZV_NULL, 2),
                           member("b", M::TYPE_INT32, M::TYPE_VOID, 4)});
    TestClass tooSmall("CpSmall", 8,
                       {member("a", M::TYPE_INT32, M::TYPE_VOID, 0, ZV_NULL, ZV_NULL, 2),
                        member("b", M::TYPE_INT32, M::TYPE_VOID, 8)});
    Small obj{1, 2, 3};
    for (const TestClass* t : {&overlapping, &tooSmall})
    {
        zvTest::MessageCapture capture;
        Copy copy(&obj, src.m_class, t->m_class);
        EXPECT_TRUE(copy.result.isFailure());
        EXPECT_TRUE(capture.hasId(0x7E43C55A) || capture.hasId(0x7ADC789F)) << capture.text();
    }
}

// The scratch starts on the thread's stack allocator and grows on the heap; either way the stack is
// given back in order, so the next stack block lands where it would have before the copy.
TEST(zvObjectCopier, partsLargerThanTheScratchBufferAreCopiedWholeAndTheStackIsGivenBack)
{
    Classes c;
    AllFixture f(c, 13);
    f.ints.resize(3000);
    for (size_t i = 0; i < f.ints.size(); ++i)
        f.ints[i] = zvInt32(i * 7);
    f.obj.m_ints = {f.ints.data(), 3000, 3000};
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    void* before = stack.allocateBlock(16);
    stack.freeBlock(before, 16);
    Copy copy(&f.obj, c.all.m_class, c.all.m_class);
    void* after = stack.allocateBlock(16);
    stack.freeBlock(after, 16);
    EXPECT_EQ(before, after);
    ASSERT_TRUE(copy.result.isSuccess());
    zvTest::ZeroedBlock block = copy.resolved();
    std::string why;
    EXPECT_TRUE(equalByRecord(&f.obj, block.get(), c.all.m_class, why)) << why;
}
