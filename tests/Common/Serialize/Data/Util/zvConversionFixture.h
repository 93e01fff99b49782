/*
 * Pairs native structs with hand-written reflection data and gives conversion tests a closed set
 * of types to work on. Each struct has a member table built with offsetof and a zvClass that
 * points to it; s_allClasses gathers the classes, and SetUp registers each one with a finish
 * function, a cleanup function and, for the node types, a virtual table address. Those functions
 * bump global counters, so a test can see how often the code under test called them. Source
 * objects come from make and arrayOf, which work on the dictionary world and are therefore usable
 * only between SetUp and TearDown.
 */
#pragma once

// A small family of reflected test classes, registered as the only classes
// of the built-in registries while a test runs, and a dictionary world that
// describes them, for the tests that turn data objects into native ones.

#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassMemberAccessor.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

// The node has a virtual table and the sample holds containers; their offsets
// are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace zvCvTest
{
    typedef zvClassMember M;

    struct Plain
    {
        zvInt32 m_a;
    };
    struct Derived : Plain
    {
        zvInt32 m_b;
    };
    struct Other
    {
        zvInt32 m_x;
    };

    /// Counted; owning pointers are released with the node, as a smart pointer
    /// would. Packfile data objects are not owned (size half 0) and may be
    /// cleaned in any order, so those are left alone.
    class Node : public zvReferencedObject
    {
    public:
        // Weak is left out because the node does not own it, and plain because Plain has no
        // reference count to drop. Releasing next may destroy that node, whose destructor then
        // releases its own next, so a chain unwinds recursively from its head.
        ~Node() override
        {
            release(m_next);
            release(m_other);
        }
        static void release(Node* n)
        {
            // Stays 0 for a null pointer, so the test below also covers that case. Otherwise it
            // receives the 32 bits that follow the virtual table pointer, whose upper half is the
            // size: 0x00300001 has size 0x30 and is released, while 0x00000001 has size 0 and is
            // left alone.
            zvUint32 word = 0;
            if (n)
            {
                std::memcpy(&word, reinterpret_cast<const char*>(n) + sizeof(void*), sizeof(word));
            }
            if (word >> 16)
            {
                n->removeReference();
            }
        }
        // The initial values matter to vtableOf, which builds a temporary node and destroys it at
        // once: the destructor must find null pointers there.
        zvInt32 m_value = 0;
        Node* m_next = ZV_NULL;
        Node* m_weak = ZV_NULL;
        Plain* m_plain = ZV_NULL;
        Node* m_other = ZV_NULL;
    };
    // Adds no data. It differs from its base in its virtual table and in the reflection class,
    // which carries the post-finish attribute.
    class PostNode : public Node
    {
    };

    struct Inner
    {
        zvInt32 m_p;
        zvInt32 m_q;
    };
    // Mixes scalars, a string, arrays, an embedded struct and a C array in one class. The string
    // and the arrays need a destructor call, which is why SetUp gives this class a real cleanup
    // although it has no virtual table.
    struct Members
    {
        zvHalf m_half;
        zvBool m_flag;
        zvStringPtr m_name;
        zvArray<zvInt32> m_ints;
        zvArray<zvInt32> m_empty;
        zvArray<zvInt32> m_absent;
        zvInt32 m_withDefault;
        Inner m_inner;
        zvInt32 m_fixed[3];
        zvInt64 m_wide;
        zvArray<Inner> m_inners;
    };
    /// A relative array's header: element count, then offset from the header.
    struct RelHeader
    {
        zvUint16 size;
        // Counted from this header and not from the start of the object. In Rel, r16 sits at byte
        // 4 and rr at byte 8, so elements starting at byte 20 would have offset 16 for r16 but 12
        // for rr.
        zvUint16 offset;
    };
    struct Rel
    {
        zvInt32 m_a;
        RelHeader m_r16;
        RelHeader m_rr;
        zvInt32 m_b;
        zvInt32 m_c;
    };
    // Five 4-byte fields with 4-byte alignment leave no padding, so the first byte after the
    // object is at 20.
    static_assert(sizeof(Rel) == 20, "a 20-byte class with two relative arrays");
    /// Counted, with a relative array that can make its block too large for the reference word.
    class BigNode : public Node
    {
    public:
        // The 16-bit count allows up to 65535 one-byte elements. Together with the node in front
        // of them, such a block is larger than a 16-bit size can state.
        RelHeader m_bytes;
    };
    // This struct and the three after it each hold a single member of a kind that no other class
    // here uses, so a test can try that kind by itself.
    struct WithCstr
    {
        const char* m_s;
    };
    struct WithVariant
    {
        zvVariant m_v;
    };
    struct WithSimple
    {
        zvClassMemberAccessor::SimpleArray m_s;
    };
    struct WithHomog
    {
        zvClassMemberAccessor::HomogeneousArray m_h;
    };

    // The counters are inline variables, so all sources that include this header share one copy.
    // SetUp sets them to zero, and within a test they add up over all conversions.
    inline int g_postFinishCalls = 0;
    inline int g_finishCalls = 0;
    inline int g_cleanupCalls = 0;
    inline void postFinish(void* object)
    {
        g_postFinishCalls++;
        // Leaves a trace in the object itself: a value of 7 becomes 1007 after one call and 2007
        // after two, so a missed or repeated call can be told from the value.
        static_cast<Node*>(object)->m_value += 1000;
    }
    inline const zvPostFinishAttribute s_postFinishAttr = {reinterpret_cast<void*>(&postFinish)};
    // The attribute is found by its name and held as an object pointer plus the class that
    // describes it. The pointer is not const there, hence the cast. Of the classes below, only
    // s_postNodeClass refers to this set.
    inline const zvCustomAttributesAttribute s_postAttrs[] = {
        {"zv.PostFinish", {const_cast<zvPostFinishAttribute*>(&s_postFinishAttr), &zvPostFinishAttributeClass}}};
    inline const zvCustomAttributes s_postAttributes = {s_postAttrs, 1};

    // An entry gives the name, the class of an embedded or pointed-to struct, the type and
    // subtype, the C array size, the flags and the offset. The number of entries is passed to the
    // zvClass by hand, so a new entry also needs that count raised.
    inline const zvClassMember s_plainMembers[] = {
        ZV_REFLECT_MEMBER("a", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Plain, m_a))};
    inline const zvClass s_plainClass("zvCvPlain", ZV_NULL, sizeof(Plain), ZV_NULL, 0, ZV_NULL, 0, s_plainMembers, 1,
                                      ZV_NULL, ZV_NULL, 0, 0);
    inline const zvClassMember s_derivedMembers[] = {
        ZV_REFLECT_MEMBER("b", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Derived, m_b))};
    // Lists only b; the inherited a is reached through the parent class given here.
    inline const zvClass s_derivedClass("zvCvDerived", &s_plainClass, sizeof(Derived), ZV_NULL, 0, ZV_NULL, 0,
                                        s_derivedMembers, 1, ZV_NULL, ZV_NULL, 0, 0);
    inline const zvClassMember s_otherMembers[] = {
        ZV_REFLECT_MEMBER("x", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Other, m_x))};
    inline const zvClass s_otherClass("zvCvOther", ZV_NULL, sizeof(Other), ZV_NULL, 0, ZV_NULL, 0, s_otherMembers, 1,
                                      ZV_NULL, ZV_NULL, 0, 0);

    // The node's table refers to the node's own class, so the name has to be declared before the
    // table; only its address is needed at that point.
    extern const zvClass s_nodeClass;
    inline const zvClassMember s_nodeMembers[] = {
        ZV_REFLECT_MEMBER("value", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Node, m_value)),
        ZV_REFLECT_MEMBER("next", &s_nodeClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0, offsetof(Node, m_next)),
        ZV_REFLECT_MEMBER("weak", &s_nodeClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, M::NOT_OWNED,
                          offsetof(Node, m_weak)),
        ZV_REFLECT_MEMBER("plain", &s_plainClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0, offsetof(Node, m_plain)),
        ZV_REFLECT_MEMBER("other", &s_nodeClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0, offsetof(Node, m_other))};
    inline const zvClass s_nodeClass("zvCvNode", &zvReferencedObjectClass, sizeof(Node), ZV_NULL, 0, ZV_NULL, 0,
                                     s_nodeMembers, 5, ZV_NULL, ZV_NULL, 0, 0);
    inline const zvClass s_postNodeClass("zvCvPostNode", &s_nodeClass, sizeof(PostNode), ZV_NULL, 0, ZV_NULL, 0,
                                         ZV_NULL, 0, ZV_NULL, &s_postAttributes, 0, 0);

    /// Inner's q defaults to 42; Members' withDefault to 5.
    struct InnerDefaults
    {
        // One slot per member, in the order of the member table: -1 for a member without a
        // default, otherwise the byte offset of the value from the start of this struct.
        zvInt32 m_index[2];
        zvInt32 m_q;
    };
    // With two 4-byte slots in front, m_q lies at offset 8, so the index reads {-1, 8}: p has no
    // default and q finds 42 at byte 8.
    inline const InnerDefaults s_innerDefaults = {{-1, offsetof(InnerDefaults, m_q)}, 42};
    inline const zvClassMember s_innerMembers[] = {
        ZV_REFLECT_MEMBER("p", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Inner, m_p)),
        ZV_REFLECT_MEMBER("q", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Inner, m_q))};
    inline const zvClass s_innerClass("zvCvInner", ZV_NULL, sizeof(Inner), ZV_NULL, 0, ZV_NULL, 0, s_innerMembers, 2,
                                      &s_innerDefaults, ZV_NULL, 0, 0);

    struct MembersDefaults
    {
        zvInt32 m_index[11];
        zvInt32 m_withDefault;
    };
    // The seventh slot belongs to withDefault, the seventh entry of the member table, and holds
    // 44, the size of the eleven slots before the value. The slot for inner is -1; the 42 for its
    // q is stated by Inner's own class. Adding or moving a member means changing the slots in
    // step.
    inline const MembersDefaults s_membersDefaults = {
        {-1, -1, -1, -1, -1, -1, offsetof(MembersDefaults, m_withDefault), -1, -1, -1, -1}, 5};
    inline const zvClassMember s_membersMembers[] = {
        ZV_REFLECT_MEMBER("half", ZV_NULL, ZV_NULL, TYPE_HALF, TYPE_VOID, 0, 0, offsetof(Members, m_half)),
        ZV_REFLECT_MEMBER("flag", ZV_NULL, ZV_NULL, TYPE_BOOL, TYPE_VOID, 0, 0, offsetof(Members, m_flag)),
        ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_STRINGPTR, TYPE_VOID, 0, 0, offsetof(Members, m_name)),
        ZV_REFLECT_MEMBER("ints", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_INT32, 0, 0, offsetof(Members, m_ints)),
        ZV_REFLECT_MEMBER("empty", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_INT32, 0, 0, offsetof(Members, m_empty)),
        ZV_REFLECT_MEMBER("absent", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_INT32, 0, 0, offsetof(Members, m_absent)),
        ZV_REFLECT_MEMBER("withDefault", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          offsetof(Members, m_withDefault)),
        ZV_REFLECT_MEMBER("inner", &s_innerClass, ZV_NULL, TYPE_STRUCT, TYPE_VOID, 0, 0, offsetof(Members, m_inner)),
        ZV_REFLECT_MEMBER("fixed", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 3, 0, offsetof(Members, m_fixed)),
        ZV_REFLECT_MEMBER("wide", ZV_NULL, ZV_NULL, TYPE_INT64, TYPE_VOID, 0, 0, offsetof(Members, m_wide)),
        ZV_REFLECT_MEMBER("inners", &s_innerClass, ZV_NULL, TYPE_ARRAY, TYPE_STRUCT, 0, 0,
                          offsetof(Members, m_inners))};
    inline const zvClass s_membersClass("zvCvMembers", ZV_NULL, sizeof(Members), ZV_NULL, 0, ZV_NULL, 0,
                                        s_membersMembers, 11, &s_membersDefaults, ZV_NULL, 0, 2);

    inline const zvClassMember s_relMembers[] = {
        ZV_REFLECT_MEMBER("a", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Rel, m_a)),
        ZV_REFLECT_MEMBER("r16", ZV_NULL, ZV_NULL, TYPE_RELARRAY, TYPE_INT16, 0, 0, offsetof(Rel, m_r16)),
        ZV_REFLECT_MEMBER("rr", ZV_NULL, ZV_NULL, TYPE_RELARRAY, TYPE_REAL, 0, 0, offsetof(Rel, m_rr)),
        ZV_REFLECT_MEMBER("b", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Rel, m_b)),
        ZV_REFLECT_MEMBER("c", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Rel, m_c))};
    inline const zvClass s_relClass("zvCvRel", ZV_NULL, sizeof(Rel), ZV_NULL, 0, ZV_NULL, 0, s_relMembers, 5, ZV_NULL,
                                    ZV_NULL, 0, 0);

    inline const zvClassMember s_bigNodeMembers[] = {
        ZV_REFLECT_MEMBER("bytes", ZV_NULL, ZV_NULL, TYPE_RELARRAY, TYPE_UINT8, 0, 0, offsetof(BigNode, m_bytes))};
    inline const zvClass s_bigNodeClass("zvCvBigNode", &s_nodeClass, sizeof(BigNode), ZV_NULL, 0, ZV_NULL, 0,
                                        s_bigNodeMembers, 1, ZV_NULL, ZV_NULL, 0, 0);

    inline const zvClassMember s_cstrMembers[] = {
        ZV_REFLECT_MEMBER("s", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0, offsetof(WithCstr, m_s))};
    inline const zvClass s_cstrClass("zvCvCstr", ZV_NULL, sizeof(WithCstr), ZV_NULL, 0, ZV_NULL, 0, s_cstrMembers, 1,
                                     ZV_NULL, ZV_NULL, 0, 0);
    inline const zvClassMember s_variantMembers[] = {
        ZV_REFLECT_MEMBER("v", ZV_NULL, ZV_NULL, TYPE_VARIANT, TYPE_VOID, 0, 0, offsetof(WithVariant, m_v))};
    inline const zvClass s_variantClass("zvCvVariant", ZV_NULL, sizeof(WithVariant), ZV_NULL, 0, ZV_NULL, 0,
                                        s_variantMembers, 1, ZV_NULL, ZV_NULL, 0, 0);
    inline const zvClassMember s_simpleMembers[] = {
        ZV_REFLECT_MEMBER("s", ZV_NULL, ZV_NULL, TYPE_SIMPLEARRAY, TYPE_INT32, 0, 0, offsetof(WithSimple, m_s))};
    inline const zvClass s_simpleClass("zvCvSimple", ZV_NULL, sizeof(WithSimple), ZV_NULL, 0, ZV_NULL, 0,
                                       s_simpleMembers, 1, ZV_NULL, ZV_NULL, 0, 0);
    inline const zvClassMember s_homogMembers[] = {ZV_REFLECT_MEMBER("h", &s_plainClass, ZV_NULL, TYPE_HOMOGENEOUSARRAY,
                                                                     TYPE_STRUCT, 0, 0, offsetof(WithHomog, m_h))};
    inline const zvClass s_homogClass("zvCvHomog", ZV_NULL, sizeof(WithHomog), ZV_NULL, 0, ZV_NULL, 0, s_homogMembers,
                                      1, ZV_NULL, ZV_NULL, 0, 0);

    // A class has to be listed here to be registered and described in the world. The list also
    // sets the length of m_infos, whose initializer spells out one row per class and must grow or
    // shrink with it.
    inline const zvClass* const s_allClasses[] = {&s_plainClass,    &s_derivedClass, &s_otherClass,   &s_nodeClass,
                                                  &s_postNodeClass, &s_innerClass,   &s_membersClass, &s_relClass,
                                                  &s_cstrClass,     &s_variantClass, &s_simpleClass,  &s_homogClass,
                                                  &s_bigNodeClass};
    constexpr int NUM_CLASSES = int(sizeof(s_allClasses) / sizeof(s_allClasses[0]));

    // Builds a T in local storage and reads the pointer at its start, so T must be default
    // constructible and keep its virtual table pointer first. The read comes before the destructor
    // call, because destroying the base parts may leave a base's table in that place.
    template <typename T> const void* vtableOf()
    {
        alignas(T) unsigned char storage[sizeof(T)];
        T* t = new (storage) T();
        const void* vtable = *reinterpret_cast<const void* const*>(t);
        t->~T();
        return vtable;
    }
    /// The objects finished by finishVirtual, in order.
    inline std::vector<const void*> g_finishedObjects;
    template <typename T> void finishVirtual(void* p, int)
    {
        g_finishCalls++;
        g_finishedObjects.push_back(p);
        // A virtual table address is valid only in the running program, so it is written into the
        // loaded object here. Only the first pointer is replaced; the member values already in the
        // block stay as they were, which constructing a new T over them would not ensure.
        const void* vtable = vtableOf<T>();
        std::memcpy(p, &vtable, sizeof(vtable));
    }
    inline void finishPlain(void*, int)
    {
        g_finishCalls++;
    }
    template <typename T> void cleanup(void* p)
    {
        g_cleanupCalls++;
        // Runs the destructor without freeing the block. For the node types the destructor is
        // virtual and the call goes through the object's table, so finishVirtual must have run on
        // it first.
        static_cast<T*>(p)->~T();
    }
    inline void cleanupPlain(void*)
    {
        g_cleanupCalls++;
    }

    /// Installs registries holding only the test classes and a dictionary
    /// world describing them; puts the module's own registries back afterwards.
    class ConversionTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            g_postFinishCalls = g_finishCalls = g_cleanupCalls = 0;
            // The current lists are fetched before they are swapped for the empty ones, since
            // TearDown hands these same pointers back.
            m_savedClasses = zvStaticRegistration::getStaticClassList();
            m_savedInfos = zvStaticRegistration::getStaticTypeInfoList();
            zvStaticRegistration::setStaticLists(m_noClasses, m_noInfos);
            zvDefaultClassNameRegistry::replaceInstance(new zvDefaultClassNameRegistry());
            zvTypeInfoRegistry::replaceInstance(new zvTypeInfoRegistry(1, 1));
            zvVtableClassRegistry::replaceInstance(new zvVtableClassRegistry());
            zvBuiltinTypeRegistry::replaceInstance(new zvDefaultBuiltinTypeRegistry());
            for (int i = 0; i < NUM_CLASSES; i++)
            {
                const zvClass* k = s_allClasses[i];
                // The defaults suit classes with neither a virtual table nor anything to destroy.
                // The branches below pick out the exceptions by the address of the class, so a new
                // class with virtual functions or containers needs its own branch.
                zvTypeInfo::FinishLoadedObjectFunction finish = &finishPlain;
                zvTypeInfo::CleanupLoadedObjectFunction clean = &cleanupPlain;
                const void* vtable = ZV_NULL;
                if (k == &s_nodeClass)
                {
                    finish = &finishVirtual<Node>;
                    clean = &cleanup<Node>;
                    vtable = vtableOf<Node>();
                }
                else if (k == &s_postNodeClass)
                {
                    finish = &finishVirtual<PostNode>;
                    clean = &cleanup<PostNode>;
                    vtable = vtableOf<PostNode>();
                }
                else if (k == &s_bigNodeClass)
                {
                    finish = &finishVirtual<BigNode>;
                    clean = &cleanup<BigNode>;
                    vtable = vtableOf<BigNode>();
                }
                else if (k == &s_membersClass)
                {
                    clean = &cleanup<Members>;
                }
                m_infos[i] = zvTypeInfo(k->getName(), ZV_NULL, finish, clean, vtable, k->getObjectSize());
                // The registry is given the address of an element of the fixture, not of a
                // temporary. The array must stay in place until TearDown has replaced the
                // registries.
                zvBuiltinTypeRegistry::getInstance().addType(&m_infos[i], k);
            }
            m_world = new zvDataWorldDict();
            for (const zvClass* k : s_allClasses)
            {
                // The lookup skips a class the world already knows by that name, for instance one
                // brought in with an earlier class that refers to it, so no name is wrapped twice.
                if (!m_world->findClass(k->getName()))
                {
                    m_world->wrapClass(*k);
                }
            }
        }
        // Runs after the locals of the test body are gone but before the fixture's members are
        // destroyed, so data object handles belong in locals: one kept in a member would outlast
        // the world released here. The saved static lists go back last, once the test registries
        // have been replaced.
        void TearDown() override
        {
            m_world->removeReference();
            zvBuiltinTypeRegistry::replaceInstance(ZV_NULL);
            zvDefaultClassNameRegistry::replaceInstance(ZV_NULL);
            zvTypeInfoRegistry::replaceInstance(ZV_NULL);
            zvVtableClassRegistry::replaceInstance(ZV_NULL);
            zvStaticRegistration::setStaticLists(m_savedClasses, m_savedInfos);
        }

        const zvClassNameRegistry* classes() { return zvBuiltinTypeRegistry::getInstance().getClassNameRegistry(); }
        const zvTypeInfoRegistry* types() { return zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry(); }

        // Expects the reflected name, such as "zvCvNode", not the name of the C++ struct. The
        // object lives in m_world, so objects made in one test can refer to each other.
        zvDataObject make(const char* className)
        {
            return zvDataObject(m_world->newObject(zvDataClass(m_world->findClass(className)), false));
        }
        /// An array member sized n.
        zvDataArray arrayOf(const zvDataObject& obj, const char* member, int n)
        {
            // Callers fill the elements through the returned handle, and the values show up in
            // obj. With n = 0 the member has still been touched, unlike one that is never asked
            // for.
            zvDataArray a = obj[member].asArray();
            a.setSize(n);
            return a;
        }

        zvDataWorldDict* m_world = ZV_NULL;
        zvTypeInfo m_infos[NUM_CLASSES] = {
            {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0}, {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0},
            {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0}, {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0},
            {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0}, {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0},
            {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0}, {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0},
            {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0}, {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0},
            {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0}, {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0},
            {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0}};
        // The list is passed without a length, so a single null entry stands for an empty one. As
        // a member it lasts until TearDown has put the saved lists back.
        const zvClass* m_noClasses[1] = {ZV_NULL};
        const zvTypeInfo* m_noInfos[1] = {ZV_NULL};
        const zvClass* const* m_savedClasses = ZV_NULL;
        const zvTypeInfo* const* m_savedInfos = ZV_NULL;
    };
} // namespace zvCvTest
