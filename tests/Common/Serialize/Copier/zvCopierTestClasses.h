/*
 * Gives the copier tests a source object with known reflection data and a way to judge its copy.
 * Classes pairs the plain structs with hand-built member tables, AllFixture fills an All and owns
 * what its pointers lead to, and equalByRecord walks a table and passes each member to
 * equalMember, which calls back for structs, array elements and pointer targets. Members are read
 * as raw bytes at recorded offsets, so structs, tables and comparison must change together. The
 * comparison is not symmetric: the first object is the source, and some of its members must come
 * out empty in the second.
 */
#pragma once

// Reflected test classes covering every member kind the copiers handle, and
// helpers to fill them from a seed and compare copies member by member.

#include <Common/Base/Reflection/zvClass.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace zvCopierTest
{
    typedef zvClassMember M;

    // Puts the arguments into the field order of zvClassMember. A cArray of 0 means a single
    // value, not a C array. The offset is narrowed to 16 bits, so a reflected struct must stay
    // below 64 KiB.
    inline zvClassMember member(const char* name, int type, int subtype, int offset, const zvClass* k = ZV_NULL,
                                const zvClassEnum* e = ZV_NULL, int cArray = 0, int flags = 0)
    {
        return zvClassMember{
            name, k, e, zvUint8(type), zvUint8(subtype), zvInt16(cArray), zvUint16(flags), zvUint16(offset), ZV_NULL};
    }

    struct Point
    {
        zvInt32 m_x;
        zvReal m_y;
    };

    // Two links allow chains, rings and shared targets. With 8-byte pointers there is a 4-byte gap
    // after m_id and the size is 24.
    struct Node
    {
        zvInt32 m_id;
        Node* m_next;
        Node* m_other;
    };

    // Stands in for an array object as a bare view: it owns nothing, and the fixture's vectors
    // keep the elements alive. equalMember expects the size directly after the data pointer.
    template <typename T> struct ArrayHeader
    {
        T* m_data;
        zvInt32 m_size;
        zvInt32 m_capacityAndFlags;
    };

    // Has no capacity word, but its size sits where ArrayHeader has it, so one case in equalMember
    // serves both.
    template <typename T> struct SimpleArrayHeader
    {
        T* m_data;
        zvInt32 m_size;
    };

    // The element class is chosen at run time by the first word. With 8-byte pointers the data
    // pointer is at 8 and the size at 16, the offsets equalMember reads.
    struct HomogeneousHeader
    {
        const zvClass* m_class;
        void* m_data;
        zvInt32 m_size;
    };

    struct VariantWords
    {
        void* m_object;
        const zvClass* m_class;
    };

    enum Colour
    {
        RED = 1,
        GREEN = 2,
        BLUE = 3
    };

    // One bit per value, so the range 0 to 7 drawn by the fixture covers each combination.
    enum Bits
    {
        BIT_A = 1,
        BIT_B = 2,
        BIT_C = 4
    };

    /// A struct holding a relative array of int32, whose elements follow it.
    struct WithRel
    {
        zvInt32 m_tag;
        zvInt16 m_relSize;
        // Distance in bytes from m_relSize, not from the start of the struct: the data at 8 minus
        // the size field at 4 gives 4.
        zvUint16 m_relOffset;
        zvInt32 m_relData[3];
    };

    struct All
    {
        zvBool m_bool;
        zvInt16 m_i16;
        zvInt32 m_i32;
        zvInt64 m_i64;
        zvReal m_reals[3];
        alignas(16) zvReal m_vec[4];
        char* m_cstr;
        // Held as an integer because the lowest bit is a flag beside the address. The text must
        // therefore start at an even address; 0 and 1 both mean no string.
        zvUlong m_stringPtr;
        Node* m_node;
        void (*m_fn)();
        ArrayHeader<Point> m_points;
        ArrayHeader<zvInt32> m_ints;
        ArrayHeader<char*> m_strings;
        ArrayHeader<Node*> m_nodes;
        // Its table entry gives no element type, so a copy must come out with size 0 whatever the
        // source holds.
        ArrayHeader<zvInt32> m_voidArray;
        SimpleArrayHeader<zvUint16> m_simple;
        HomogeneousHeader m_homog;
        VariantWords m_variant;
        zvUint8 m_colour;
        zvUint16 m_bits;
        zvUlong m_ulongs[2];
        Point m_point;
        WithRel m_withRel;
        zvInt32 m_last;
    };

    inline const zvClassEnum::Item s_colourItems[] = {{RED, "RED"}, {GREEN, "GREEN"}, {BLUE, "BLUE"}};
    inline const zvClassEnum::Item s_bitItems[] = {{BIT_A, "BIT_A"}, {BIT_B, "BIT_B"}, {BIT_C, "BIT_C"}};
    // Classes refers to these by position, 0 for Colour and 1 for Bits, and each count must match
    // its item table.
    inline const zvClassEnum s_enums[] = {{"Colour", s_colourItems, 3, ZV_NULL, 0},
                                          {"Bits", s_bitItems, 3, ZV_NULL, 0}};

    /// A writable class record over its own member table.
    struct TestClass
    {
        // The table address is taken from m_members after the move, since the parameter is gone
        // once the constructor returns.
        TestClass(const char* name, int size, std::vector<zvClassMember> members, const zvClass* parent = ZV_NULL)
            : m_members(std::move(members))
        {
            m_class.m_name = name;
            m_class.m_parent = parent;
            m_class.m_objectSize = size;
            m_class.m_declaredMembers = m_members.data();
            m_class.m_numDeclaredMembers = int(m_members.size());
        }
        // A memberwise copy would leave the record pointing at the source's table, which may be
        // destroyed first. Class pointers inside the members are copied as they are, so a class
        // that refers to itself still names the source's record.
        TestClass(const TestClass& o) : m_members(o.m_members), m_class(o.m_class)
        {
            m_class.m_declaredMembers = m_members.data();
        }
        // The class record points into this vector, so replacing or growing it means setting the
        // record's pointer and count again.
        std::vector<zvClassMember> m_members;
        zvClass m_class;
    };

    // Member tables and fixtures keep addresses of the records in here, so a Classes object must
    // stay in place and outlive whatever uses it.
    struct Classes
    {
        TestClass point{"CpPoint",
                        int(sizeof(Point)),
                        {member("x", M::TYPE_INT32, M::TYPE_VOID, offsetof(Point, m_x)),
                         member("y", M::TYPE_REAL, M::TYPE_VOID, offsetof(Point, m_y))}};
        TestClass node{"CpNode", int(sizeof(Node)), {}};
        // The class size stops where the elements begin, at byte 8, so a copier can reach them
        // only through the relative offset and not by copying the struct's own size.
        TestClass withRel{"CpWithRel",
                          int(offsetof(WithRel, m_relData)),
                          {member("tag", M::TYPE_INT32, M::TYPE_VOID, offsetof(WithRel, m_tag)),
                           member("rel", M::TYPE_RELARRAY, M::TYPE_INT32, offsetof(WithRel, m_relSize))}};
        TestClass all{"CpAll", int(sizeof(All)), {}};

        Classes()
        {
            node.m_members = {member("id", M::TYPE_INT32, M::TYPE_VOID, offsetof(Node, m_id)),
                              member("next", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Node, m_next), &node.m_class),
                              member("other", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Node, m_other), &node.m_class)};
            // The record still holds the address and count of the empty table it was built with,
            // so both are set anew after the assignment.
            node.m_class.m_declaredMembers = node.m_members.data();
            node.m_class.m_numDeclaredMembers = 3;
            // For arrays and pointers the type names the container and the subtype what it holds.
            // Struct elements and pointer targets also need their class record, and enums their
            // item table.
            all.m_members = {
                member("bool", M::TYPE_BOOL, M::TYPE_VOID, offsetof(All, m_bool)),
                member("i16", M::TYPE_INT16, M::TYPE_VOID, offsetof(All, m_i16)),
                member("i32", M::TYPE_INT32, M::TYPE_VOID, offsetof(All, m_i32)),
                member("i64", M::TYPE_INT64, M::TYPE_VOID, offsetof(All, m_i64)),
                member("reals", M::TYPE_REAL, M::TYPE_VOID, offsetof(All, m_reals), ZV_NULL, ZV_NULL, 3),
                member("vec", M::TYPE_VECTOR4, M::TYPE_VOID, offsetof(All, m_vec)),
                member("cstr", M::TYPE_CSTRING, M::TYPE_VOID, offsetof(All, m_cstr)),
                member("stringPtr", M::TYPE_STRINGPTR, M::TYPE_VOID, offsetof(All, m_stringPtr)),
                member("node", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(All, m_node), &node.m_class),
                member("fn", M::TYPE_FUNCTIONPOINTER, M::TYPE_VOID, offsetof(All, m_fn)),
                member("points", M::TYPE_ARRAY, M::TYPE_STRUCT, offsetof(All, m_points), &point.m_class),
                member("ints", M::TYPE_ARRAY, M::TYPE_INT32, offsetof(All, m_ints)),
                member("strings", M::TYPE_ARRAY, M::TYPE_CSTRING, offsetof(All, m_strings)),
                member("nodes", M::TYPE_ARRAY, M::TYPE_POINTER, offsetof(All, m_nodes), &node.m_class),
                member("voidArray", M::TYPE_ARRAY, M::TYPE_VOID, offsetof(All, m_voidArray)),
                member("simple", M::TYPE_SIMPLEARRAY, M::TYPE_UINT16, offsetof(All, m_simple)),
                member("homog", M::TYPE_HOMOGENEOUSARRAY, M::TYPE_VOID, offsetof(All, m_homog)),
                member("variant", M::TYPE_VARIANT, M::TYPE_VOID, offsetof(All, m_variant)),
                member("colour", M::TYPE_ENUM, M::TYPE_UINT8, offsetof(All, m_colour), ZV_NULL, &s_enums[0]),
                member("bits", M::TYPE_FLAGS, M::TYPE_UINT16, offsetof(All, m_bits), ZV_NULL, &s_enums[1]),
                member("ulongs", M::TYPE_ULONG, M::TYPE_VOID, offsetof(All, m_ulongs), ZV_NULL, ZV_NULL, 2),
                member("point", M::TYPE_STRUCT, M::TYPE_VOID, offsetof(All, m_point), &point.m_class),
                member("withRel", M::TYPE_STRUCT, M::TYPE_VOID, offsetof(All, m_withRel), &withRel.m_class),
                member("last", M::TYPE_INT32, M::TYPE_VOID, offsetof(All, m_last)),
            };
            all.m_class.m_declaredMembers = all.m_members.data();
            all.m_class.m_numDeclaredMembers = int(all.m_members.size());
        }
    };

    /// An All with everything it points to, filled from a seed.
    struct AllFixture
    {
        // With empty set, the pointers and arrays are null or of length zero while plain values
        // are still drawn. The class records are stored by address, so the Classes passed in must
        // outlive the fixture.
        explicit AllFixture(const Classes& c, unsigned seed, bool empty = false)
        {
            std::mt19937 rng(seed);
            // Every value comes from this one generator, so adding or removing a draw changes all
            // that follow for the same seed. The distribution's results also depend on the
            // standard library.
            auto r = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
            std::memset(&obj, 0, sizeof(obj));
            // Padding filled with a pattern: the copy must write zeros there.
            std::memset(&obj, 0xA5, sizeof(obj));
            const int n = empty ? 0 : r(1, 5);
            obj.m_bool = r(0, 1) != 0;
            obj.m_i16 = zvInt16(r(-30000, 30000));
            obj.m_i32 = r(-1000000, 1000000);
            // The low 30 bits of the shifted part are zero, so the second draw fits in without
            // overlap: 3 and 7 give 3 * 2^30 + 7 = 3221225479, which needs more than 32 bits.
            obj.m_i64 = (zvInt64(r(0, 1 << 30)) << 30) | r(0, 1000);
            for (zvReal& x : obj.m_reals)
                x = zvReal(r(-100, 100)) * 0.25f;
            for (zvReal& x : obj.m_vec)
                x = zvReal(r(-100, 100)) * 0.5f;
            text = "text" + std::to_string(r(0, 999));
            obj.m_cstr = empty ? ZV_NULL : text.data();
            owned = "owned" + std::to_string(r(0, 999));
            // An empty string is stored as 0 or 1 at random, to cover both forms; otherwise the
            // flag bit is set on top of the text's address.
            obj.m_stringPtr = empty ? zvUlong(r(0, 1)) : zvUlong(owned.data()) | 1;
            // The vector gets its final size before any address is taken, because growing it later
            // would leave the links dangling.
            nodes.resize(3);
            for (int i = 0; i < 3; ++i)
            {
                nodes[i].m_id = r(0, 100);
                // The links form a ring, 0 to 1 to 2 and back to 0, so a copier that does not
                // remember visited objects would not come to an end.
                nodes[i].m_next = &nodes[(i + 1) % 3];
                nodes[i].m_other = ZV_NULL;
            }
            obj.m_node = empty ? ZV_NULL : &nodes[0];
            // The plus sign turns the lambda into a plain function pointer. It is not null, so the
            // comparison can tell that the copier dropped it.
            obj.m_fn = empty ? ZV_NULL : +[] {};
            points.resize(n);
            for (Point& p : points)
                p = Point{r(-9, 9), zvReal(r(-9, 9))};
            obj.m_points = {points.data(), n, n};
            ints.resize(n);
            for (zvInt32& v : ints)
                v = r(-50, 50);
            obj.m_ints = {ints.data(), n, n};
            // Sized before the loop because short strings may keep their characters inside the
            // string object, and moving it would invalidate the pointers.
            strs.resize(n);
            strPtrs.resize(n);
            for (int i = 0; i < n; ++i)
            {
                strs[i] = "s" + std::to_string(r(0, 99999));
                // The second entry is null whenever there are at least two, so null strings inside
                // an array are covered.
                strPtrs[i] = (i == 1) ? ZV_NULL : strs[i].data();
            }
            obj.m_strings = {strPtrs.data(), n, n};
            nodePtrs.resize(n);
            for (int i = 0; i < n; ++i)
                nodePtrs[i] = (i == 2) ? ZV_NULL : &nodes[i % 3];
            obj.m_nodes = {nodePtrs.data(), n, n};
            // Borrows the storage of m_ints; without an element type nothing in it can be copied.
            obj.m_voidArray = {ints.data(), n, n};
            shorts.resize(n);
            for (zvUint16& v : shorts)
                v = zvUint16(r(0, 65535));
            obj.m_simple = {shorts.data(), n};
            homogPoints.resize(n);
            for (Point& p : homogPoints)
                p = Point{r(-9, 9), zvReal(r(-9, 9))};
            obj.m_homog = {empty ? ZV_NULL : &c.point.m_class, homogPoints.data(), empty ? 0 : n};
            variantPoint = Point{r(-9, 9), 1.5f};
            obj.m_variant = empty ? VariantWords{ZV_NULL, ZV_NULL} : VariantWords{&variantPoint, &c.point.m_class};
            obj.m_colour = zvUint8(r(1, 3));
            obj.m_bits = zvUint16(r(0, 7));
            obj.m_ulongs[0] = zvUlong(r(0, 1 << 30));
            obj.m_ulongs[1] = zvUlong(r(0, 1 << 30));
            obj.m_point = Point{r(-9, 9), zvReal(r(-9, 9))};
            obj.m_withRel.m_tag = r(0, 99);
            // An empty array keeps a valid offset and filled elements, so just the size tells that
            // there is nothing to copy.
            obj.m_withRel.m_relSize = zvInt16(empty ? 0 : 3);
            obj.m_withRel.m_relOffset = zvUint16(offsetof(WithRel, m_relData) - offsetof(WithRel, m_relSize));
            for (zvInt32& v : obj.m_withRel.m_relData)
                v = r(-99, 99);
            obj.m_last = r(0, 1 << 20);
        }

        // obj points into the other members, so a copied fixture would refer to the storage of the
        // first one.
        AllFixture(const AllFixture&) = delete;

        All obj;
        std::string text, owned;
        std::vector<Node> nodes;
        std::vector<Point> points, homogPoints;
        std::vector<zvInt32> ints;
        std::vector<std::string> strs;
        std::vector<char*> strPtrs;
        std::vector<Node*> nodePtrs;
        std::vector<zvUint16> shorts;
        Point variantPoint;
    };

    // A C array size of 0 marks a single value, which still has to be visited once.
    inline int count(const zvClassMember& m)
    {
        return m.getCstyleArraySize() ? m.getCstyleArraySize() : 1;
    }

    /// Compares two objects through their (host) class record, following
    /// arrays, strings and structs; class-typed pointers must be equal or
    /// point to equal objects when followPointers is set.
    inline bool equalByRecord(const void* a, const void* b, const zvClass& k, std::string& why, int depth = 0);

    /// The same record, or a copy of it.
    inline bool sameClass(const zvClass* a, const zvClass* b)
    {
        if (a == b)
            return true;
        // Two distinct records match by name, object size and number of members; the members
        // themselves are not compared.
        return a && b && std::strcmp(a->getName(), b->getName()) == 0 && a->getObjectSize() == b->getObjectSize() &&
               a->getNumMembers() == b->getNumMembers();
    }

    // Both pointers lead to the member itself, not to the object around it. Depth counts the
    // pointers followed so far.
    inline bool equalMember(const char* pa, const char* pb, const zvClassMember& m, std::string& why, int depth)
    {
        auto ptr = [](const char* at)
        {
            const char* p;
            std::memcpy(&p, at, sizeof(p));
            return p;
        };
        auto i32 = [](const char* at)
        {
            zvInt32 v;
            std::memcpy(&v, at, 4);
            return v;
        };
        // Returns false so that a case can record the reason and leave in one statement. The name
        // given is that of the innermost member that differs.
        auto fail = [&why, &m](const char* what)
        {
            why = std::string(m.getName()) + ": " + what;
            return false;
        };
        switch (m.getType())
        {
        case M::TYPE_CSTRING:
        {
            const char *x = ptr(pa), *y = ptr(pb);
            if ((x == ZV_NULL) != (y == ZV_NULL) || (x && std::strcmp(x, y) != 0))
                return fail("string");
            return true;
        }
        case M::TYPE_STRINGPTR:
        {
            const zvUlong x = zvUlong(ptr(pa)), y = zvUlong(ptr(pb));
            // Both forms of no string in the source, 0 and 1, must become a plain 0 in the copy.
            if (x < 2)
                return y == 0 ? true : fail("stringptr");
            // The flag bit is cleared on both sides before reading, so 0x1001 and 0x1000 lead to
            // the same text and the flag itself is not compared.
            if (y < 2 || std::strcmp((const char*)(x & ~zvUlong(1)), (const char*)(y & ~zvUlong(1))) != 0)
                return fail("stringptr text");
            return true;
        }
        case M::TYPE_FUNCTIONPOINTER:
            return ptr(pb) == ZV_NULL ? true : fail("function pointer not null");
        case M::TYPE_POINTER:
            if (m.getSubType() == M::TYPE_VOID)
                return ptr(pb) == ZV_NULL ? true : fail("void pointer");
            if ((ptr(pa) == ZV_NULL) != (ptr(pb) == ZV_NULL))
                return fail("pointer null-ness");
            // The limit ends the walk on rings. From an All at depth 0, the three nodes are
            // compared at depths 1 to 3 and the first again at 4, where links are checked just for
            // being null or not.
            if (ptr(pa) != ZV_NULL && depth < 4 && m.hasClass() &&
                !equalByRecord(ptr(pa), ptr(pb), m.getStructClass(), why, depth + 1))
                return false;
            return true;
        case M::TYPE_ARRAY:
        case M::TYPE_SIMPLEARRAY:
        {
            // The size follows the data pointer in both array headers. An array of no element type
            // is expected to be empty in the copy.
            const int na = m.getSubType() == M::TYPE_VOID ? 0 : i32(pa + sizeof(void*));
            if (i32(pb + sizeof(void*)) != na)
                return fail("array size");
            if (na == 0)
                return true;
            const int es =
                m.getSubType() == M::TYPE_STRUCT ? m.getStructClass().getObjectSize() : m.getArrayMemberSize();
            // Rewrites the array member as a description of one element: the subtype becomes the
            // type, and the C array size is cleared. The new subtype keeps pointer elements from
            // being taken for void pointers, and the kept name lets a failure report the array.
            zvClassMember em = m;
            em.m_type = m.m_subtype;
            em.m_subtype = M::TYPE_STRUCT;
            em.m_cArraySize = 0;
            for (int i = 0; i < na; ++i)
            {
                const char* ea = ptr(pa) + i * es;
                const char* eb = ptr(pb) + i * es;
                if (m.getSubType() == M::TYPE_STRUCT)
                {
                    // Elements lie in the array itself, so going into them does not use up a level
                    // of depth.
                    if (!equalByRecord(ea, eb, m.getStructClass(), why, depth))
                        return false;
                }
                else if (!equalMember(ea, eb, em, why, depth))
                    return false;
            }
            return true;
        }
        case M::TYPE_HOMOGENEOUSARRAY:
        {
            const zvClass* ka = (const zvClass*)ptr(pa);
            // Without a class the elements cannot be interpreted, so all that is asked of the copy
            // is a size of 0.
            if (ka == ZV_NULL)
                return i32(pb + 2 * sizeof(void*)) == 0 ? true : fail("homogeneous size");
            if (!sameClass(ka, (const zvClass*)ptr(pb)) || i32(pb + 2 * sizeof(void*)) != i32(pa + 2 * sizeof(void*)))
                return fail("homogeneous header");
            // Elements are spaced by the source class's object size on both sides. The literal 8
            // is the size of the class pointer in front of the data pointer.
            for (int i = 0; i < i32(pa + 2 * sizeof(void*)); ++i)
                if (!equalByRecord(ptr(pa + 8) + i * ka->getObjectSize(), ptr(pb + 8) + i * ka->getObjectSize(), *ka,
                                   why, depth))
                    return false;
            return true;
        }
        case M::TYPE_VARIANT:
        {
            // A deep copy clones the class record and the object too.
            const zvClass* ka = (const zvClass*)ptr(pa + 8);
            if (!sameClass(ka, (const zvClass*)ptr(pb + 8)))
                return fail("variant class");
            if ((ptr(pa) == ZV_NULL) != (ptr(pb) == ZV_NULL))
                return fail("variant object");
            // The copy may share the source's object; two different objects must be equal by the
            // class stored beside them.
            if (ptr(pa) != ZV_NULL && ptr(pa) != ptr(pb) && !equalByRecord(ptr(pa), ptr(pb), *ka, why, depth + 1))
                return false;
            return true;
        }
        case M::TYPE_STRUCT:
            // Also handles C arrays of structs, stepping by the size in the class record.
            for (int i = 0; i < count(m); ++i)
                if (!equalByRecord(pa + i * m.getStructClass().getObjectSize(),
                                   pb + i * m.getStructClass().getObjectSize(), m.getStructClass(), why, depth))
                    return false;
            return true;
        case M::TYPE_RELARRAY:
        {
            zvInt16 sa, sb;
            zvUint16 oa, ob;
            std::memcpy(&sa, pa, 2);
            std::memcpy(&sb, pb, 2);
            std::memcpy(&oa, pa + 2, 2);
            std::memcpy(&ob, pb + 2, 2);
            if (sa != sb)
                return fail("relarray size");
            // Each side applies its own offset from its own size field, so the offsets may differ
            // as long as the elements agree. For the fixture's three int32 values this compares 12
            // bytes.
            return std::memcmp(pa + oa, pb + ob, size_t(sa) * m.getArrayMemberSize()) == 0 ? true
                                                                                           : fail("relarray data");
        }
        default:
        {
            const int size = m.getSizeInBytes();
            // Floats are compared by their bits, so 0.0 and -0.0 would count as different.
            return std::memcmp(pa, pb, size_t(size)) == 0 ? true : fail("bytes");
        }
        }
    }

    // Stops at the first member that differs. Gaps between members are not looked at, so tests
    // that care about padding must compare the bytes themselves.
    inline bool equalByRecord(const void* a, const void* b, const zvClass& k, std::string& why, int depth)
    {
        for (int i = 0; i < k.getNumMembers(); ++i)
        {
            const zvClassMember& m = k.getMember(i);
            if (!equalMember(static_cast<const char*>(a) + m.getOffset(), static_cast<const char*>(b) + m.getOffset(),
                             m, why, depth))
                return false;
        }
        return true;
    }
} // namespace zvCopierTest
