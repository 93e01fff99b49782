/*
 * Exercises a data world that stores classes, objects and arrays, by writing through value handles
 * and reading the result back through handles, class queries and world searches. A test first
 * describes a class to the world, then makes objects or arrays of it, and the types they use come
 * from that world's own type manager. Several tests provoke refusals and count the reported
 * messages, and one compares a long seeded run of writes and reads with a plain map model. The
 * later tests swap in heaps that refuse chosen blocks and check that earlier data stays whole.
 * Handles made inside a test must go before its world does, except where the teardown test keeps
 * one on purpose.
 */
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Data/Util/zvDataHandleMap.h>

#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
    typedef zvTypeManager::Type Type;

    // Gives each test a fresh world. Handles that are locals of a test body are destroyed before
    // the fixture, so they are gone by the time the destructor lets go of the world.
    class DictWorldTest : public ::testing::Test
    {
    protected:
        DictWorldTest() : m_world(new zvDataWorldDict()) {}
        ~DictWorldTest() override
        {
            if (m_world)
            {
                // Construction left the fixture with one reference; giving it up is what frees the
                // world and its contents.
                m_world->removeReference();
            }
        }

        // Types belong to this world's manager, which is why the tests can compare types by
        // pointer.
        zvTypeManager& types() { return m_world->m_typeManager; }
        Type* terminal(zvTypeManager::SubType s) { return types().getTerminalType(s); }
        Type* intType() { return terminal(zvTypeManager::SUB_TYPE_INT); }
        Type* realType() { return terminal(zvTypeManager::SUB_TYPE_REAL); }
        Type* stringType() { return terminal(zvTypeManager::SUB_TYPE_CSTRING); }

        // One member declaration. The default is untyped: the tests point it at a zvInt64 for an
        // integer, a zvReal for a real and the characters themselves for a string, and null
        // declares no default.
        struct Member
        {
            const char* name;
            Type* type;
            const void* def;
        };

        // Declares a class and then adds its members one at a time. The name must be new to the
        // world and a named parent must already exist in it, because newClass returns null
        // otherwise.
        zvDataClassDict* makeClass(const char* name, const char* parent, std::initializer_list<Member> members,
                                   int version = 0)
        {
            zvDataClass::Cinfo ci;
            ci.name = name;
            ci.parent = parent;
            ci.version = version;
            zvDataClassDict* cls = static_cast<zvDataClassDict*>(m_world->newClass(ci));
            for (const Member& m : members)
            {
                // The name goes in as the world's interned pointer, as do the names the tests
                // later pass to findDeclaration and removeMember.
                cls->addMember(m_world->intern(m.name), m.type, m.def);
            }
            return cls;
        }

        // Wraps the raw object in a handle at once, so the test's reference lasts as long as the
        // handle.
        zvDataObject make(zvDataClassDict* cls) { return zvDataObject(m_world->newObject(zvDataClass(cls), false)); }

        zvDataWorldDict* m_world;
    };

    struct WrapBase
    {
        zvInt32 m_base;
    };
    struct WrapTarget
    {
        zvInt32 m_x;
    };
    // Does not derive from WrapBase in C++. It repeats m_base as its first field, and
    // s_wrappedClass names s_wrapBaseClass as its parent.
    struct Wrapped
    {
        zvInt32 m_base;
        zvInt32 m_count;
        zvReal m_value;
        zvInt32 m_skipped;
        WrapTarget* m_target;
        WrapTarget* m_renamed;
    };

    // Gives m_renamed another class name: its reflected class is WrapTarget, yet wrapping is
    // expected to describe it as a pointer to zvRenamedTarget.
    zvDataObjectTypeAttribute s_renameAttr = {"zvRenamedTarget"};
    const zvCustomAttributesAttribute s_renameEntry = {"zv.DataObjectType", {&s_renameAttr, ZV_NULL}};
    const zvCustomAttributes s_renameAttrs = {&s_renameEntry, 1};

    constexpr zvClassMember s_baseMembers[] = {ZV_MEMBER(WrapBase, m_base, INT32, VOID)};
    constexpr zvClassMember s_targetMembers[] = {ZV_MEMBER(WrapTarget, m_x, INT32, VOID)};
    // The final argument is the version; the wrap test reads back 2 for this class and 3 for
    // Wrapped.
    const zvClass s_wrapBaseClass("WrapBase", ZV_NULL, sizeof(WrapBase), ZV_NULL, 0, ZV_NULL, 0, s_baseMembers, 1,
                                  ZV_NULL, ZV_NULL, 0, 2);
    const zvClass s_wrapTargetClass("WrapTarget", ZV_NULL, sizeof(WrapTarget), ZV_NULL, 0, ZV_NULL, 0, s_targetMembers,
                                    1, ZV_NULL, ZV_NULL, 0, 0);
    // Leaves out m_base, which reaches Wrapped through the parent class. m_skipped carries the
    // ignore flag and is expected to keep its place in the wrapped class, with a void type.
    const zvClassMember s_wrappedMembers[] = {
        ZV_MEMBER(Wrapped, m_count, INT32, VOID),
        ZV_MEMBER(Wrapped, m_value, REAL, VOID),
        ZV_MEMBER(Wrapped, m_skipped, INT32, VOID, ZV_NULL, ZV_NULL, zvClassMember::SERIALIZE_IGNORED),
        ZV_MEMBER(Wrapped, m_target, POINTER, STRUCT, &s_wrapTargetClass),
        ZV_MEMBER(Wrapped, m_renamed, POINTER, STRUCT, &s_wrapTargetClass, ZV_NULL, 0, &s_renameAttrs),
    };
    // The count of 5 must match the length of s_wrappedMembers.
    const zvClass s_wrappedClass("Wrapped", &s_wrapBaseClass, sizeof(Wrapped), ZV_NULL, 0, ZV_NULL, 0, s_wrappedMembers,
                                 5, ZV_NULL, ZV_NULL, 0, 3);

    // Returns a null handle when the array cannot be made, so tests that may meet a refusal check
    // isNull first. n is the starting number of elements.
    zvDataArray newArray(zvDataWorldDict* world, Type* element, int n = 0)
    {
        return zvDataArray(zvDataArrayDictCreate(world, element, n));
    }
} // namespace

// Interning gives equal texts one pointer, and a class name holder hands out that same pointer
// while counting its users.
TEST_F(DictWorldTest, NamesAreInternedAndClassNamesShareHolders)
{
    zvDataWorldDict::ObjectTracker& t = *m_world->m_tracker;
    std::string a = "zvAlpha", b = "zvAlpha";
    const char* ia = t.intern(a.c_str());
    EXPECT_NE(ia, a.c_str());
    EXPECT_EQ(ia, t.intern(b.c_str()));
    EXPECT_EQ(ZV_NULL, t.intern(ZV_NULL));

    InternedStringRefCounted* h1 = t.getClassNameHolder("zvAlpha");
    // The count is taken after the first request, so the check measures what the second request
    // adds without assuming a starting value.
    const int count = h1->getReferenceCount();
    InternedStringRefCounted* h2 = t.getClassNameHolder(b.c_str());
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(count + 1, h2->getReferenceCount());
    EXPECT_EQ(ia, h1->getString());
    // Each getClassNameHolder call added a reference, so both are given back even though h1 and h2
    // are the same holder.
    h1->removeReference();
    h2->removeReference();

    // The static holder's word records its own size and one reference.
    EXPECT_EQ(0x00180001u, InternedStringRefCounted::getEmpty().m_memSizeAndRefCount);
    // A class without a name uses the shared empty holder, yet getName answers null and not an
    // empty string.
    zvDataClassDict* nameless = new zvDataClassDict(m_world, ZV_NULL, 0);
    EXPECT_EQ(&InternedStringRefCounted::getEmpty(), nameless->getNameHolder());
    EXPECT_EQ(ZV_NULL, nameless->getName());
    // No handle holds this class, so the test takes and gives up a reference itself.
    nameless->addReference();
    nameless->removeReference();
}

// The name lives in a shared holder, so one rename shows up in the class itself and in the parent
// seen from Sub. The name table must follow: the new key is present and the old one is gone.
TEST_F(DictWorldTest, RenamingAClassNameReachesEveryHolderAndRefusesNamesInUse)
{
    zvDataClassDict* a = makeClass("A", ZV_NULL, {});
    zvDataClassDict* sub = makeClass("Sub", "A", {});
    makeClass("B", ZV_NULL, {});
    zvDataWorldDict::ObjectTracker& t = *m_world->m_tracker;

    // Interned beforehand, so that the parent's name can be compared by pointer below.
    const char* renamed = t.intern("Renamed");
    t.renameClassName(a->getName(), renamed);
    EXPECT_STREQ("Renamed", a->getName());
    EXPECT_EQ(renamed, sub->getParent()->getName());
    EXPECT_TRUE(t.m_internedClassNames.hasKey("Renamed"));
    EXPECT_FALSE(t.m_internedClassNames.hasKey("A"));

    // Collects the messages reported from here on, so that an expected refusal can be checked by
    // its text.
    zvTest::MessageCapture cap;
    t.renameClassName(renamed, t.intern("B"));
    EXPECT_TRUE(cap.contains("m_internedClassNames.getWithDefault(newName, ZV_NULL) == ZV_NULL\nCannot rename "
                             "'Renamed' to 'B'.\nThe class name 'B' is still in use."))
        << cap.text();
    // The refused rename changed nothing: the class keeps the name from the first rename.
    EXPECT_STREQ("Renamed", a->getName());
}

// Members are numbered from the ancestor down. P gives a=0 and shared=1, and C continues with
// shared=2, b=3 and c=4, so both declarations of shared keep their own index.
TEST_F(DictWorldTest, ClassMembersListInheritedFirstAndFindTheNearestDeclaration)
{
    zvDataClassDict* parent = makeClass("P", ZV_NULL, {{"a", intType(), ZV_NULL}, {"shared", intType(), ZV_NULL}});
    zvDataClassDict* child =
        makeClass("C", "P", {{"shared", realType(), ZV_NULL}, {"b", stringType(), ZV_NULL}, {"c", intType(), ZV_NULL}});

    EXPECT_EQ(parent->getNumDeclaredMembers(), parent->getNumMembers());
    EXPECT_EQ(1, parent->getMemberIndexByName("shared"));
    ASSERT_EQ(5, child->getNumMembers());
    EXPECT_EQ(0, child->getMemberIndexByName("a"));
    // A lookup by name prefers the class's own declaration: 2 is C's real member, while P's
    // integer of the same name stays at 1.
    EXPECT_EQ(2, child->getMemberIndexByName("shared"));
    EXPECT_EQ(realType(), child->findDeclaration(m_world->intern("shared"))->m_type);
    EXPECT_EQ(-1, child->getMemberIndexByName("missing"));

    zvDataClass::MemberInfo info;
    child->getMemberInfo(0, info);
    // Asked for a single member, the class reports as owner the one that declared it, here the
    // parent.
    EXPECT_EQ(parent, info.m_owner);
    EXPECT_STREQ("a", info.m_name);
    zvArray<zvDataClass::MemberInfo> all;
    // getAllMemberInfo fills an array that the caller has already sized to the member count.
    all.setSize(child->getNumMembers());
    child->getAllMemberInfo(all);
    const char* expected[] = {"a", "shared", "shared", "b", "c"};
    for (int i = 0; i < 5; i++)
    {
        EXPECT_STREQ(expected[i], all[i].m_name);
        // Unlike the single query above, the full listing names the queried class as owner, even
        // for the inherited a and shared.
        EXPECT_EQ(child, all[i].m_owner);
    }

    EXPECT_TRUE(child->isSuperClass(child));
    // The receiver is the candidate ancestor and the argument the descendant; a class also counts
    // as its own superclass.
    EXPECT_FALSE(child->isSuperClass(parent));
    EXPECT_TRUE(parent->isSuperClass(child));

    // The result does not tell whether something was removed: b answers false here and is gone
    // from the declarations, while shared, which P declares as well, answers true below.
    EXPECT_FALSE(child->removeMember(m_world->intern("b")));
    ASSERT_EQ(2, child->getNumDeclaredMembers());
    // The remaining declarations close up in their old order, so c moves from index 2 to 1.
    child->getDeclaredMemberInfo(0, info);
    EXPECT_STREQ("shared", info.m_name);
    child->getDeclaredMemberInfo(1, info);
    EXPECT_STREQ("c", info.m_name);
    EXPECT_TRUE(child->removeMember(m_world->intern("shared")));

    zvTest::MessageCapture cap;
    child->addMember(m_world->intern("c"), intType(), ZV_NULL);
    EXPECT_EQ(1, cap.count("already have member"));
    // Index 7 is past the last member. The query reports that and returns null.
    EXPECT_EQ(ZV_NULL, child->getMemberHandle(7));
    EXPECT_EQ(1, cap.count("memberIndex >= 0 && memberIndex < numMembers"));
}

// Reading a member that was not written gives its default and files that value in the object, so a
// read changes what later iteration finds.
TEST_F(DictWorldTest, UnsetMembersReadTheirDefaultsAndAreThenStored)
{
    const zvInt64 seven = 7;
    makeClass("Inner", ZV_NULL, {{"x", intType(), &seven}});
    zvDataClassDict* cls = makeClass("Outer", ZV_NULL,
                                     {{"i", intType(), &seven},
                                      {"r", realType(), ZV_NULL},
                                      {"s", stringType(), "text"},
                                      {"in", types().getClassType("Inner"), ZV_NULL}});
    zvDataObject obj = make(cls);

    // A new object holds no entries, whatever its class declares.
    EXPECT_FALSE(obj.isValid(obj.getMemberIterator()));
    // An unset member counts as present when its class gives it a default, so i is there and r is
    // not.
    EXPECT_TRUE(obj.hasMember("i"));
    EXPECT_FALSE(obj.hasMember("r"));
    EXPECT_EQ(7, obj["i"].asInt());
    zvDataObject::Iterator it = obj.getMemberIterator();
    ASSERT_TRUE(obj.isValid(it));
    EXPECT_STREQ("i", obj.getMemberName(it));
    // The read of i created the one entry; the hasMember calls created none.
    EXPECT_FALSE(obj.isValid(obj.getNextMember(it)));
    EXPECT_STREQ("text", obj["s"].asString());

    // A member that holds a class by value gets its object on the first read. That object is
    // marked as implicitly created and is found by a search for its class like one made directly.
    zvDataObject embedded = obj["in"].asObject();
    ASSERT_FALSE(embedded.isNull());
    EXPECT_TRUE(embedded.isCreatedImplicitly());
    EXPECT_EQ(7, embedded["x"].asInt());
    zvArray<zvDataObjectImpl*> found;
    m_world->findObjectsByExactClass("Inner", found);
    ASSERT_EQ(1, found.getSize());
    EXPECT_EQ(embedded.getImplementation(), found[0]);
    // An unknown member name gives a null value, and asking for it adds no member.
    EXPECT_TRUE(obj["nope"].isNull());
    EXPECT_FALSE(obj.hasMember("nope"));
}

// Each write is judged against the member's declared type: some values are converted, others are
// refused with a message.
TEST_F(DictWorldTest, WritesFollowTheDeclaredType)
{
    Type* realArray = types().makeArray(realType());
    Type* vec4 = types().makeTuple(realType(), 4);
    zvDataClassDict* cls = makeClass("W", ZV_NULL,
                                     {{"r", realType(), ZV_NULL},
                                      {"s", stringType(), ZV_NULL},
                                      {"ra", realArray, ZV_NULL},
                                      {"v", vec4, ZV_NULL},
                                      {"third", intType(), ZV_NULL}});
    zvDataObject obj = make(cls);

    obj["r"].setInt(3);
    EXPECT_EQ(3.0f, obj["r"].asReal());

    obj["s"].setString("first");
    // The second write replaces the first; the read must give the new text.
    obj["s"].setString("second");
    EXPECT_STREQ("second", obj["s"].asString());
    {
        zvTest::MessageCapture cap;
        // The mismatched write does more than report: the text stored before is gone and the
        // member reads as null.
        obj["s"].setInt64(5);
        EXPECT_EQ(1, cap.count("Mismatched types"));
        EXPECT_EQ(ZV_NULL, obj["s"].asString());
    }
    {
        zvTest::MessageCapture cap;
        zvDataArray ints = newArray(m_world, intType());
        // An array of integers is not accepted where reals are declared, and the member stays
        // unset.
        obj["ra"].setArray(ints);
        EXPECT_EQ(1, cap.count("!\"Array assignment of different types\""));
        EXPECT_FALSE(obj["ra"].isSet());
    }
    const zvReal four[4] = {1, 2, 3, 4};
    obj["v"].setVec(four, 4);
    ASSERT_NE(ZV_NULL, obj["v"].asVec(4));
    EXPECT_EQ(4.0f, obj["v"].asVec(4)[3]);
    // Asking for a length other than the tuple's gives null and not a partial vector.
    EXPECT_EQ(ZV_NULL, obj["v"].asVec(5));

    // Entries keep first-touch order; removal moves the last into the gap.
    obj["third"].setInt(9);
    // r was touched first and third last, so third takes over r's place at the front and iteration
    // now begins with it.
    obj.removeMember("r");
    EXPECT_STREQ("third", obj.getMemberName(obj.getMemberIterator()));
}

// The world's newArray files the new array in the member before returning it, so the caller gets a
// bare pointer to an array the object owns.
TEST_F(DictWorldTest, NewArrayStoresTheArrayInTheObject)
{
    Type* ints = types().makeArray(intType());
    zvDataClassDict* cls = makeClass("N", ZV_NULL, {{"ia", ints, ZV_NULL}});
    zvDataObject obj = make(cls);
    zvDataObject::Value v = obj["ia"];
    zvDataClass::MemberInfo info;
    // newArray needs the member's handle together with its description, and the description is
    // looked up through that same handle.
    obj.getImplementation()->getMemberInfo(v.m_handle, info);
    zvDataArrayImpl* a = m_world->newArray(obj, v.m_handle, info);
    ASSERT_NE(ZV_NULL, a);
    EXPECT_EQ(a, obj["ia"].asArray().getImplementation());
    // The one reference is the object's. The handle made by the read above has already been
    // released at the end of its statement.
    EXPECT_EQ(1, a->getReferenceCount());
}

// Assigning treats the two kinds of member differently: text is copied into the target, while an
// array is shared between source and target.
TEST_F(DictWorldTest, AssignGivesEachObjectItsOwnCopy)
{
    Type* realArray = types().makeArray(realType());
    zvDataClassDict* cls = makeClass("A", ZV_NULL, {{"s", stringType(), ZV_NULL}, {"ra", realArray, ZV_NULL}});
    zvDataObject src = make(cls);
    zvDataObject dst = make(cls);
    src["s"].setString("hello");
    dst["s"].assign(src["s"]);
    // The pointers differ, which is why changing the source's text leaves the target's alone.
    EXPECT_NE(src["s"].asString(), dst["s"].asString());
    src["s"].setString("changed");
    EXPECT_STREQ("hello", dst["s"].asString());

    zvDataArray a = src["ra"].asArray();
    dst["ra"].assign(src["ra"]);
    // Source and target now give the same array implementation.
    EXPECT_EQ(a.getImplementation(), dst["ra"].asArray().getImplementation());
    src.getImplementation()->clearMembers();
    // Clearing the source's members drops its hold on the array, and the target can still use it.
    EXPECT_EQ(0, dst["ra"].asArray().getSize());
}

// An integer array stores 4 bytes per element until a value needs more, and then moves to 8 bytes
// for the whole array.
TEST_F(DictWorldTest, IntegerArraysWidenOnceAndNarrowOnSetAll)
{
    zvDataArray a = newArray(m_world, intType());
    a.setSize(3);
    for (int i = 0; i < 3; i++)
    {
        a[i].setInt(i + 1);
    }
    EXPECT_EQ(4, a.getStoredIntegerSize());
    zvTest::MessageCapture cap;
    // 1 << 40 does not fit in 32 bits, so this write widens the storage and reports it. The next
    // write finds the storage already wide, hence one message for the two writes.
    a[0].setInt64(zvInt64(1) << 40);
    a[1].setInt64(2);
    EXPECT_EQ(1, cap.count("Converting DataObjectArray from 32-bit to 64-bit. If this is intended, always use 64-bit "
                           "values"));
    EXPECT_EQ(8, a.getStoredIntegerSize());
    EXPECT_EQ(zvInt64(1) << 40, a[0].asInt64());
    EXPECT_EQ(2, a[1].asInt64());
    // Element 2 was not written after the widening, so this shows that the old values were carried
    // over.
    EXPECT_EQ(3, a[2].asInt64());

    const zvInt32 v[2] = {-5, 6};
    // Replacing the contents from 32-bit values brings the storage back to 4 bytes per element,
    // and the size becomes the count given.
    a.getImplementation()->setAll(v, 2);
    EXPECT_EQ(4, a.getStoredIntegerSize());
    EXPECT_EQ(2, a.getSize());
    EXPECT_EQ(-5, a[0].asInt64());
}

TEST_F(DictWorldTest, PackedArraysAndViews)
{
    zvDataArray bytes = newArray(m_world, terminal(zvTypeManager::SUB_TYPE_BYTE));
    bytes.setSize(1);
    // A byte keeps the low eight bits, so 0x1FF becomes 0xFF. It reads back as 255 and not as -1.
    bytes[0].setInt(0x1FF);
    EXPECT_EQ(0xFF, bytes[0].asInt());
    EXPECT_EQ(0xFF, bytes[0].asInt64());

    zvDataArray vecs = newArray(m_world, types().makeTuple(realType(), 4));
    const zvReal reals[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // The count is in tuples: 12 reals make 3 elements of 4.
    vecs.getImplementation()->setAll(reals, 3);
    zvStridedBasicArray s;
    ASSERT_TRUE(vecs.asStridedBasicArray(s).isSuccess());
    EXPECT_EQ(11, s.m_type);
    EXPECT_EQ(4, s.m_tupleSize);
    EXPECT_EQ(3, s.m_size);
    // Stride in bytes from one tuple to the next: 4 reals of 4 bytes.
    EXPECT_EQ(16, s.m_stride);

    // A view of tuple 1, which covers reals 4 to 7 of the array, so view[1] is 5.
    zvDataArray view = vecs[1].asArray();
    EXPECT_EQ(4, view.getSize());
    EXPECT_EQ(5.0f, view[1].asReal());
    zvTest::MessageCapture cap;
    const zvReal five[5] = {};
    // Five values would run past the view's four. The whole write is refused, and real 8, the
    // first of the next tuple, is unchanged.
    view.getImplementation()->setAll(five, 5);
    EXPECT_EQ(1, cap.count("n <= m_size"));
    EXPECT_EQ(8.0f, vecs[2].asVec()[0]);
    // Reading outside the view is reported and gives zero.
    EXPECT_EQ(0.0f, view[4].asReal());
    EXPECT_EQ(1, cap.count("i >= 0 && i < m_size"));
}

// An inner array is made on the first request for its slot, and the second request returns the
// same one.
TEST_F(DictWorldTest, ArrayOfArraysCreatesMissingInnersAndReleasesThemOnce)
{
    zvDataArray outer = newArray(m_world, types().makeArray(intType()));
    outer.setSize(2);
    zvDataArrayImpl* inner = outer.getImplementation()->asArray(0);
    ASSERT_NE(ZV_NULL, inner);
    EXPECT_EQ(inner, outer.getImplementation()->asArray(0));
    zvDataArray held(inner);
    // One reference belongs to the outer array and one to held.
    EXPECT_EQ(2, inner->getReferenceCount());
    outer.clear();
    EXPECT_EQ(0, outer.getSize());
    // Clearing the outer array gives up exactly its own reference, so the inner one lives on
    // through held.
    EXPECT_EQ(1, inner->getReferenceCount());
}

// Elements of an unknown class are refused whether held by value or by pointer, and also when the
// starting size is 0.
TEST_F(DictWorldTest, ArraysOfMissingClassesAreRefused)
{
    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_NULL, zvDataArrayDictCreate(m_world, types().getClassType("X"), 2));
    EXPECT_EQ(ZV_NULL, zvDataArrayDictCreate(m_world, types().makeClassPointer("X"), 0));
    EXPECT_EQ(2, cap.count("Couldn't find class 'X'"));
}

TEST_F(DictWorldTest, WorldFindsObjectsByClassAndCasts)
{
    zvDataClassDict* base = makeClass("Base", ZV_NULL, {});
    zvDataClassDict* derived = makeClass("Derived", "Base", {});
    zvDataClassDict* other = makeClass("Other", ZV_NULL, {});
    zvDataObject first = make(base);
    zvDataObject second = make(derived);
    zvDataObject third = make(base);
    // The first object made in the world is its contents.
    EXPECT_EQ(first.getImplementation(), m_world->getContents().getImplementation());

    zvArray<zvDataObjectImpl*> found;
    m_world->findObjectsByBaseClass("Base", found);
    ASSERT_EQ(3, found.getSize());
    // Expected order: objects of Base itself, the later one first, then those of the derived
    // class.
    EXPECT_EQ(third.getImplementation(), found[0]);
    EXPECT_EQ(first.getImplementation(), found[1]);
    EXPECT_EQ(second.getImplementation(), found[2]);

    m_world->castObject(second, zvDataClass(other));
    // The cast moves the object to Other in the world's searches, but the object still reports the
    // class it was made with.
    EXPECT_EQ(derived, second.getImplementation()->getClass());
    m_world->findObjectsByExactClass("Other", found);
    ASSERT_EQ(1, found.getSize());
    EXPECT_EQ(second.getImplementation(), found[0]);
    m_world->findObjectsByExactClass("Derived", found);
    // found is reused without being cleared here, so each search must replace the previous
    // results.
    EXPECT_EQ(0, found.getSize());

    zvArray<zvDataClassImpl*> classes;
    m_world->getAllClasses(classes);
    std::set<std::string> names;
    for (zvDataClassImpl* c : classes)
    {
        // Gathered in a set because the order of getAllClasses is not part of what is tested.
        names.insert(c->getName());
    }
    EXPECT_EQ((std::set<std::string>{"Base", "Derived", "Other"}), names);
    EXPECT_EQ(base, m_world->findClass("Base"));
    EXPECT_EQ(ZV_NULL, m_world->findClass(ZV_NULL));

    zvTest::MessageCapture cap;
    zvDataClass::Cinfo nameless;
    // Three refusals follow, each returning null: a class without a name, a name already taken and
    // a parent that does not exist.
    EXPECT_EQ(ZV_NULL, m_world->newClass(nameless));
    zvDataClass::Cinfo again;
    again.name = "Base";
    EXPECT_EQ(ZV_NULL, m_world->newClass(again));
    EXPECT_EQ(1, cap.count("m_tracker->findTrackedClass(cinfo.name) == ZV_NULL"));
    zvDataClass::Cinfo orphan;
    orphan.name = "Orphan";
    orphan.parent = "NoSuchParent";
    EXPECT_EQ(ZV_NULL, m_world->newClass(orphan));
    EXPECT_EQ(1, cap.count("parent != ZV_NULL"));
}

// Two objects point at each other, so reference counting alone would keep them alive; the world
// must free them when it goes. It runs without the fixture because it supplies its own storage and
// chooses when the world ends.
TEST(DictWorldTeardownTest, CyclesAreFreedAndOutsideHandlesStaySafeToRelease)
{
    zvTest::ScopedRecordingHeap heap;
    // The world gets its own recorded allocator, kept apart from the recorded general heap, so the
    // two logs are checked separately.
    zvTest::RecordingAllocator storage;
    zvDataObject survivor;
    zvTest::MessageCapture cap;
    {
        zvDataWorldDict* world = new zvDataWorldDict(storage);
        zvTypeManager& tm = world->m_typeManager;
        zvDataClass::Cinfo ci;
        ci.name = "Node";
        zvDataClassDict* node = static_cast<zvDataClassDict*>(world->newClass(ci));
        node->addMember(world->intern("next"), tm.makeClassPointer("Node"), ZV_NULL);
        node->addMember(world->intern("name"), tm.getTerminalType(zvTypeManager::SUB_TYPE_CSTRING), ZV_NULL);
        zvDataObject a(world->newObject(zvDataClass(node), false));
        zvDataObject b(world->newObject(zvDataClass(node), false));
        a["next"].setObject(b);
        b["next"].setObject(a);
        a["name"].setString("a");
        survivor = b;
        // Dropping both handles first leaves survivor as the one reference from outside, which is
        // the 1 in the expected message.
        a = zvDataObject();
        b = zvDataObject();
        world->removeReference();
    }
    EXPECT_EQ(1, cap.count("The object of class Node is about to be removed and all references to it will be "
                           "invalid.\nHowever, the object is referenced (1) from outside the world and it will lead "
                           "to unexpected behavior or crash."));
    // Released after the world has gone and before the logs are read, so whatever this frees is
    // part of the balance.
    survivor = zvDataObject();

    // Adds 1 per allocation and takes 1 off per release for each address, so an address handed out
    // twice and returned twice still sums to 0. An empty log fails, since it would prove nothing.
    auto balanced = [](const std::vector<zvTest::RecordingAllocator::Event>& events)
    {
        std::map<void*, int> live;
        for (const auto& e : events)
        {
            live[e.m_ptr] += e.m_isAlloc ? 1 : -1;
        }
        for (const auto& kv : live)
        {
            if (kv.second != 0)
                return false;
        }
        return !events.empty();
    };
    EXPECT_TRUE(balanced(storage.m_events));
    EXPECT_TRUE(balanced(heap.m_events));
}

// Runs random operations on four objects and one array beside plain containers. A key in a model
// map means that the object holds an entry, so a read that files a default has to add the key as
// well.
TEST_F(DictWorldTest, SeededWritesAndReadsMatchAModel)
{
    const zvInt64 defInt = 11;
    const zvReal defReal = 2.5f;
    makeClass("Root", ZV_NULL, {{"i", intType(), &defInt}, {"s", stringType(), "d"}});
    zvDataClassDict* leaf = makeClass("Leaf", "Root", {{"r", realType(), &defReal}, {"j", intType(), ZV_NULL}});

    // The fixed seed makes the run repeatable, and the step number in a failure says where it went
    // wrong.
    std::mt19937 rng(1234);
    struct Model
    {
        std::map<std::string, zvInt64> ints;
        std::map<std::string, zvReal> reals;
        std::map<std::string, std::string> strings;
    };
    std::vector<zvDataObject> objects;
    std::vector<Model> models(4);
    for (int i = 0; i < 4; i++)
    {
        objects.push_back(make(leaf));
    }
    zvDataArray arr = newArray(m_world, intType());
    std::vector<zvInt64> arrModel;

    for (int step = 0; step < 2000; step++)
    {
        const int k = int(rng() % 4);
        zvDataObject& o = objects[k];
        Model& m = models[k];
        switch (rng() % 9)
        {
        case 0:
        {
            const zvInt32 v = zvInt32(rng());
            o["i"].setInt(v);
            m.ints["i"] = v;
            break;
        }
        case 1:
        {
            // Shifted by 20 so that values commonly need more than 32 bits; the later check
            // expects them back in full.
            const zvInt64 v = zvInt64(rng()) << 20;
            o["j"].setInt64(v);
            m.ints["j"] = v;
            break;
        }
        case 2:
        {
            // Eighths are exact in binary floating point, so the reals can be compared for
            // equality.
            const zvReal v = zvReal(rng() % 1000) / 8;
            o["r"].setReal(v);
            m.reals["r"] = v;
            break;
        }
        case 3:
        {
            const std::string v = std::to_string(rng() % 100);
            o["s"].setString(v.c_str());
            m.strings["s"] = v;
            break;
        }
        case 4:
        {
            const char* names[] = {"i", "j", "r", "s"};
            const char* n = names[rng() % 4];
            // The member may not be set at this point; the erase calls then do nothing, and the
            // entry count below checks that the object agrees.
            o.removeMember(n);
            m.ints.erase(n);
            m.reals.erase(n);
            m.strings.erase(n);
            break;
        }
        case 5:
        {
            // Where the model has no value, the default is expected. The model then records it,
            // because the read has just stored it in the object too.
            const zvInt64 expected = m.ints.count("i") ? m.ints["i"] : defInt;
            ASSERT_EQ(expected, o["i"].asInt()) << step;
            m.ints["i"] = expected;
            // j is declared without a default, so it reads as 0.
            const zvInt64 j = m.ints.count("j") ? m.ints["j"] : 0;
            ASSERT_EQ(j, o["j"].asInt()) << step;
            m.ints["j"] = j;
            break;
        }
        case 6:
        {
            const zvReal expected = m.reals.count("r") ? m.reals["r"] : defReal;
            ASSERT_EQ(expected, o["r"].asReal()) << step;
            m.reals["r"] = expected;
            const std::string s = m.strings.count("s") ? m.strings["s"] : "d";
            ASSERT_STREQ(s.c_str(), o["s"].asString()) << step;
            m.strings["s"] = s;
            break;
        }
        case 7:
        {
            const int n = int(rng() % 6);
            arr.setSize(n);
            // Mirrors setSize: shrinking drops the tail and growing adds zeros.
            arrModel.resize(std::size_t(n), 0);
            if (n > 0)
            {
                const int idx = int(rng() % zvUint32(n));
                // About half of the values fit in 32 bits and the rest are shifted by 24, so the
                // array has to cope with a change of element width on the way.
                const zvInt64 v = (rng() % 2) ? zvInt64(zvInt32(rng())) : zvInt64(rng()) << 24;
                arr[idx].setInt64(v);
                arrModel[std::size_t(idx)] = v;
            }
            break;
        }
        default:
        {
            ASSERT_EQ(int(arrModel.size()), arr.getSize());
            for (int i = 0; i < arr.getSize(); i++)
            {
                ASSERT_EQ(arrModel[std::size_t(i)], arr[i].asInt64()) << step;
            }
            break;
        }
        }
        // Counts the stored entries by iteration after each step, which catches an entry that was
        // lost or filed twice even when the values read correctly.
        int entries = 0;
        for (zvDataObject::Iterator it = o.getMemberIterator(); o.isValid(it); it = o.getNextMember(it))
        {
            entries++;
        }
        ASSERT_EQ(int(m.ints.size() + m.reals.size() + m.strings.size()), entries) << step;
    }
}

// An array of structs stores a column for each member, and a row is an object made on request that
// reads and writes through those columns.
TEST_F(DictWorldTest, StructArraysHoldOneColumnPerMember)
{
    const zvInt64 five = 5;
    zvDataClassDict* s = makeClass("S", ZV_NULL, {{"a", intType(), &five}, {"b", realType(), ZV_NULL}});
    zvDataClassDict* other = makeClass("O", ZV_NULL, {});
    zvDataArray arr = newArray(m_world, types().getClassType("S"), 3);
    ASSERT_FALSE(arr.isNull());
    EXPECT_EQ(3, arr.getSize());
    EXPECT_EQ(s, arr.getClass().getImplementation());
    for (int i = 0; i < 3; i++)
    {
        zvDataObject row = arr[i].asObject();
        EXPECT_EQ(5, row["a"].asInt());
        EXPECT_EQ(0.0f, row["b"].asReal());
    }

    const zvInt64 eight = 8;
    // The class gains a member after the array was made. The existing array must still serve it.
    s->addMember(m_world->intern("c"), intType(), &eight);
    {
        zvDataObject row = arr[2].asObject();
        // The member has a default, yet the row reports it as absent at first; reading still gives
        // 8.
        EXPECT_FALSE(row.hasMember("c"));
        EXPECT_EQ(8, row["c"].asInt());
        row["c"].setInt(9);
    }
    zvDataArray c = arr.getMemberColumn("c");
    ASSERT_FALSE(c.isNull());
    EXPECT_EQ(3, c.getSize());
    // The write through the row reached element 2 of the new column, which spans all three rows.
    EXPECT_EQ(9, c[2].asInt64());

    zvDataObject r0 = arr[0].asObject();
    zvDataObject r0again = arr[0].asObject();
    // Each request for a row makes a separate object, so two handles to the same row differ.
    EXPECT_NE(r0.getHandle(), r0again.getHandle());

    zvDataObject src = make(s);
    src["a"].setInt(42);
    // Copies the object's member values into row 1.
    arr.getImplementation()->setObject(1, src.getImplementation());
    EXPECT_EQ(42, arr[1].asObject()["a"].asInt());

    zvTest::MessageCapture cap;
    zvDataObject stranger = make(other);
    // An object of another class is refused, and the message names the class check.
    arr.getImplementation()->setObject(0, stranger.getImplementation());
    EXPECT_EQ(1, cap.count("val->getClass() == m_class"));
    EXPECT_TRUE(arr.getMemberColumn("nothing").isNull());
    EXPECT_EQ(1, cap.count("i >= 0 && i < m_size"));

    zvArray<zvDataObjectImpl*> found;
    m_world->findObjectsByBaseClass("S", found);
    int rows = 0;
    for (zvDataObjectImpl* o : found)
    {
        // The search returns bare pointers. Wrapping each one takes a reference and gives it up
        // again at the end of the pass.
        const zvDataObject held(o);
        // src is of class S too and turns up in the search, so it is left out of the count of
        // rows.
        rows += o != src.getImplementation();
    }
    EXPECT_EQ(3, rows);
}

// A row's own operations: narrow integers are stored sign-extended, halves come back as stored, names interned.
TEST_F(DictWorldTest, StructRowsStoreNarrowIntegersSignExtendedAndReadHalves)
{
    zvDataClassDict* s = makeClass("S", ZV_NULL, {{"a", intType(), ZV_NULL}, {"h", intType(), ZV_NULL}});
    zvDataArray arr = newArray(m_world, types().getClassType("S"), 2);
    zvDataObject row(arr.getImplementation()->asObject(1));
    zvDataStructRowDict* impl = static_cast<zvDataStructRowDict*>(row.getImplementation());
    // A member handle here is the address of the member's declaration, found through the interned
    // name.
    const auto handle = [&](const char* name)
    { return reinterpret_cast<zvDataObject::MemberHandle>(s->findDeclaration(m_world->intern(name))); };

    // Must read back as -2 and not as 65534, its unsigned 16-bit pattern.
    impl->setInt16(handle("a"), zvInt16(-2));
    EXPECT_EQ(-2, row["a"].asInt());
    impl->setInt8(handle("a"), zvInt8(-3));
    EXPECT_EQ(-3, arr.getMemberColumn("a")[1].asInt64());
    // Row 1 was written, so row 0 of the same column stays 0.
    EXPECT_EQ(0, arr.getMemberColumn("a")[0].asInt64());

    zvHalf half;
    half.setBits(zvInt16(0xC100));
    impl->setHalf(handle("h"), half);
    // Compared as bits, because the member is an integer and the half must come back as the same
    // pattern.
    EXPECT_EQ(half.getBits(), impl->asHalf(handle("h")).getBits());
    EXPECT_EQ(m_world->intern("a"), impl->internName("a"));
}

// The array is still made when one member's class is unknown: that member gets no column and one
// message, and the others work as usual.
TEST_F(DictWorldTest, StructMembersOfMissingClassesHaveNoColumn)
{
    makeClass("T", ZV_NULL, {{"d", types().getClassType("Missing"), ZV_NULL}, {"e", intType(), ZV_NULL}});
    zvTest::MessageCapture cap;
    zvDataArray arr = newArray(m_world, types().getClassType("T"), 2);
    ASSERT_FALSE(arr.isNull());
    EXPECT_EQ(1, cap.count("dc"));
    zvDataObject row = arr[1].asObject();
    EXPECT_TRUE(row["d"].asObject().isNull());
    // Writing to the member without a column has no effect on it, and e can still be written and
    // read.
    row["d"].setObject(zvDataObject());
    row["e"].setInt(3);
    EXPECT_EQ(3, row["e"].asInt());
    EXPECT_FALSE(row.hasMember("d"));
}

TEST_F(DictWorldTest, TupleArraysAndTheirViews)
{
    zvDataArray arr = newArray(m_world, types().makeTuple(intType(), 3));
    ASSERT_FALSE(arr.isNull());
    // The size counts tuples, so this makes room for 2 times 3 integers.
    arr.setSize(2);
    EXPECT_EQ(2, arr.getSize());
    zvDataArray view = arr[1].asArray();
    EXPECT_EQ(3, view.getSize());
    EXPECT_EQ(intType(), view.getType());
    // The view writes straight into the array: index 2 of tuple 1 is the sixth integer.
    view[2].setInt(7);
    EXPECT_EQ(7, arr[1].asArray()[2].asInt());

    zvTest::MessageCapture cap;
    // A view has a fixed length, so a size other than its own is refused.
    view.setSize(2);
    EXPECT_EQ(1, cap.count("n == getSize()"));
    const zvInt32 four[4] = {1, 2, 3, 4};
    // The view starts at integer 3, and 3 + 4 = 7 exceeds the 6 stored. Nothing is written, so the
    // 7 stays; three values end exactly at 6 and are accepted.
    view.getImplementation()->setAll(four, 4);
    EXPECT_EQ(1, cap.count("m_owner->m_impl->getSize() >= (m_baseIndex + n)"));
    EXPECT_EQ(7, view[2].asInt());
    view.getImplementation()->setAll(four, 3);
    EXPECT_EQ(3, view[2].asInt());

    makeClass("P2", ZV_NULL, {{"x", intType(), ZV_NULL}, {"y", realType(), ZV_NULL}});
    zvDataArray points = newArray(m_world, types().makeTuple(types().getClassType("P2"), 2));
    points.setSize(1);
    zvDataArrayImpl* first = points.getImplementation()->getMemberColumn("x");
    // Has to be checked before the next column is requested, because that request reuses the same
    // array object.
    EXPECT_EQ(intType(), first->getType()->getParent());
    zvDataArrayImpl* second = points.getImplementation()->getMemberColumn("y");
    // The pointer from the first request now describes y. Code that needs two columns at once
    // cannot hold on to both results.
    EXPECT_EQ(first, second);
    EXPECT_EQ(realType(), second->getType()->getParent());
}

// Wrapping a reflected class also makes the world class of its parent, and the members follow the
// same ancestor-first numbering.
TEST_F(DictWorldTest, WrapClassDescribesAReflectedClassAndItsAncestors)
{
    zvDataClassImpl* cls = m_world->wrapClass(s_wrappedClass);
    ASSERT_NE(ZV_NULL, cls);
    EXPECT_EQ(cls, m_world->findClass("Wrapped"));
    EXPECT_EQ(3, cls->getVersion());
    ASSERT_NE(ZV_NULL, cls->getParent());
    EXPECT_STREQ("WrapBase", cls->getParent()->getName());
    EXPECT_EQ(2, cls->getParent()->getVersion());
    // One member from the parent and five of its own.
    ASSERT_EQ(6, cls->getNumMembers());

    zvDataClass::MemberInfo info;
    // The m_ prefix of the C++ fields is dropped.
    const char* names[] = {"base", "count", "value", "skipped", "target", "renamed"};
    for (int i = 0; i < 6; i++)
    {
        cls->getMemberInfo(i, info);
        EXPECT_STREQ(names[i], info.m_name);
        // The reflected classes here supply no defaults, so no member has a value pointer.
        EXPECT_EQ(ZV_NULL, info.m_valuePtr);
    }
    cls->getMemberInfo(1, info);
    EXPECT_TRUE(info.m_type->isInt());
    cls->getMemberInfo(2, info);
    EXPECT_TRUE(info.m_type->isReal());
    cls->getMemberInfo(3, info);
    // The ignored member keeps its index but has no usable type.
    EXPECT_TRUE(info.m_type->isVoid());
    cls->getMemberInfo(4, info);
    EXPECT_EQ(types().makeClassPointer("WrapTarget"), info.m_type);
    cls->getMemberInfo(5, info);
    // The attribute's class name replaces the reflected one.
    EXPECT_EQ(types().makeClassPointer("zvRenamedTarget"), info.m_type);

    zvTest::MessageCapture cap;
    // The name is taken by the first wrap, so the second is refused.
    EXPECT_EQ(ZV_NULL, m_world->wrapClass(s_wrappedClass));
    EXPECT_EQ(1, cap.count("m_tracker->findTrackedClass(klass.getName()) == ZV_NULL"));
}

TEST(zvDataWorldDict, AWrapTheHeapRefusesPartOfIsNoClass)
{
    // The reflected class and its parent wrapped by a new world under each heap request refused in turn: the class
    // with all six members and its parent, or none, never a class short of a member nor an assert.
    int numMembers = -1;
    bool withParent = false;
    const int refused = zvTest::underEachRefusal(
        [&]
        {
            // The body runs once for each refused request, so the results are reset; -1 stands for
            // no class made.
            numMembers = -1;
            withParent = false;
            zvDataWorldDict* world = new zvDataWorldDict();
            if (world == ZV_NULL)
                return;
            // The world may exist although something it needs was refused; then it is just
            // released.
            if (world->isOk())
            {
                if (const zvDataClassImpl* cls = world->wrapClass(s_wrappedClass))
                {
                    numMembers = cls->getNumMembers();
                    withParent = cls->getParent() != ZV_NULL && cls->getParent()->getNumDeclaredMembers() == 1;
                }
            }
            world->removeReference();
        },
        [&](bool wasRefused, const zvTest::MessageCapture&)
        {
            // A refused run may end without a class. A run without a refusal must deliver one, and
            // a class that was delivered must be complete in both cases.
            if (!wasRefused || numMembers != -1)
            {
                EXPECT_EQ(numMembers, 6);
                EXPECT_TRUE(withParent);
            }
        });
    // Makes sure that the harness really refused something.
    EXPECT_GT(refused, 0);
}

TEST(zvDataWorldDict, ANameThatCannotBeCopiedIsNotKeptAndLaterNamesStillAre)
{
    zvTest::FailingAllocator failing;
    zvDataWorldDict world(failing);
    const char* kept = world.intern("kept");
    ASSERT_NE(kept, nullptr);
    // From here the next allocation fails.
    failing.setAllocationsBeforeFailure(0);
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(world.intern("lost"), nullptr);
        EXPECT_EQ(capture.countId(0x5D1C0103), 1);
    }
    failing.setAllocationsBeforeFailure(0x7FFFFFFF);
    // The earlier name still gives its old pointer after the failure.
    EXPECT_EQ(world.intern("kept"), kept);
    // The failed attempt left nothing behind, so the same text is interned normally once memory is
    // back.
    const char* later = world.intern("lost");
    ASSERT_NE(later, nullptr);
    EXPECT_STREQ(later, "lost");
    EXPECT_EQ(world.intern("lost"), later);
}

// An object's entries share its block until its class outgrows them; a
// refused move keeps the entries it has, and every block goes back.
TEST(zvDataWorldDict, AnObjectsEntriesShareItsBlockUntilItsClassGainsMembers)
{
    zvTest::FailingAllocator heap;
    {
        zvTest::ScopedHeap scope(heap);
        zvDataWorldDict* world = new zvDataWorldDict();
        zvTypeManager& t = world->m_typeManager;
        Type* const intType = t.getTerminalType(zvTypeManager::SUB_TYPE_INT);
        zvDataClass::Cinfo ci;
        ci.name = "Pair";
        ci.version = 1;
        // The class has two members before the object is made, so the object has room for two
        // entries from the start.
        ci.members.pushBack({"a", intType, ZV_NULL});
        ci.members.pushBack({"b", intType, ZV_NULL});
        zvDataClass cls(world->newClass(ci));
        {
            // The handles live in an inner block so that they are gone before the world is
            // released.
            zvDataObject obj(world->newObject(cls, false));
            const int before = heap.getNumAllocations();
            obj["a"].setInt(7);
            obj["b"].setInt(2);
            EXPECT_EQ(heap.getNumAllocations() - before, 0);
            obj.getImplementation()->clearMembers();
            EXPECT_FALSE(obj.getImplementation()->isSet(obj["a"].m_handle));
            obj["a"].setInt(8);
            // Clearing the members keeps the room, so setting one again still allocates nothing.
            EXPECT_EQ(heap.getNumAllocations() - before, 0);

            // The object was made for two members. The values it holds must survive when the class
            // grows and the entries need more room.
            world->addClassMember(cls, "c", intType, ZV_NULL);
            obj["c"].setInt(9);
            world->addClassMember(cls, "d", intType, ZV_NULL);
            world->addClassMember(cls, "e", intType, ZV_NULL);
            obj["d"].setInt(10);
            EXPECT_EQ(obj["a"].asInt(), 8);
            EXPECT_EQ(obj["c"].asInt(), 9);
            EXPECT_EQ(obj["d"].asInt(), 10);

            // Made when the class has five members and then filled, so a sixth entry needs a new
            // block.
            zvDataObject full(world->newObject(cls, false));
            const char* names[] = {"a", "b", "c", "d", "e"};
            for (int i = 0; i < 5; i++)
            {
                full[names[i]].setInt64(i + 1);
            }
            world->addClassMember(cls, "f", intType, ZV_NULL);
            heap.setAllocationsBeforeFailure(0);
            {
                zvTest::MessageCapture capture;
                full["f"].setInt(6);
                // With that block refused, f stays unset, and the five earlier values are checked
                // once memory is back.
                EXPECT_FALSE(full.getImplementation()->isSet(full["f"].m_handle));
            }
            heap.setAllocationsBeforeFailure(0x7FFFFFFF);
            for (int i = 0; i < 5; i++)
            {
                EXPECT_EQ(full[names[i]].asInt(), i + 1);
            }
        }
        world->removeReference();
    }
    EXPECT_EQ(heap.getNumBlocksInUse(), 0);
}

TEST(zvDataWorldDict, AVectorsRealsShareItsArraysBlockUntilTheArrayGrows)
{
    zvTest::FailingAllocator heap;
    {
        zvTest::ScopedHeap scope(heap);
        zvDataWorldDict* world = new zvDataWorldDict();
        zvTypeManager& t = world->m_typeManager;
        zvDataClass::Cinfo ci;
        ci.name = "Point";
        ci.version = 1;
        ci.members.pushBack({"v", t.makeTuple(t.getTerminalType(zvTypeManager::SUB_TYPE_REAL), 4), ZV_NULL});
        zvDataClass cls(world->newClass(ci));
        {
            zvDataObject obj(world->newObject(cls, false));
            const zvReal four[4] = {1, 2, 3, 4};
            const int before = heap.getNumAllocations();
            obj["v"].setVec(four, 4);
            // One block holds both the array and its four reals.
            EXPECT_EQ(heap.getNumAllocations() - before, 1);
            zvDataArrayImpl* a = obj.getImplementation()->asArray(obj["v"].m_handle);
            ASSERT_NE(a, ZV_NULL);

            // Growth refused: the reals stay where and as they were.
            heap.setAllocationsBeforeFailure(0);
            {
                zvTest::MessageCapture capture;
                a->setSize(64);
            }
            heap.setAllocationsBeforeFailure(0x7FFFFFFF);
            ASSERT_EQ(a->getSize(), 4);
            EXPECT_EQ(a->asReal(3), 4.0f);

            // The first four reals are carried over and the new elements are zero.
            a->setSize(10);
            ASSERT_EQ(a->getSize(), 10);
            for (int i = 0; i < 4; i++)
            {
                EXPECT_EQ(a->asReal(i), four[i]);
            }
            EXPECT_EQ(a->asReal(9), 0.0f);
            zvReal many[40];
            for (int i = 0; i < 40; i++)
            {
                many[i] = zvReal(i) * 0.5f;
            }
            a->setAll(many, 40);
            ASSERT_EQ(a->getSize(), 40);
            EXPECT_EQ(a->asReal(39), 19.5f);
        }
        world->removeReference();
    }
    EXPECT_EQ(heap.getNumBlocksInUse(), 0);
}

namespace
{
    /// Runs body on a new world once per block it takes after arming, the heap refusing that one block each
    /// run (body arms with refusing.m_refuse = refusing.m_count + refuse), until a run takes no more; every
    /// block must go back with the world.
    template <typename F> void refuseEachBlockInTurn(F&& body)
    {
        // Set when a run ends without reaching its refused block, which means the body has no
        // further block to refuse.
        bool refusedPastTheEnd = false;
        for (int refuse = 0; !refusedPastTheEnd; ++refuse)
        {
            zvTest::FailingAllocator counting;
            // Requests pass through refusing to counting, so counting sees just the blocks really
            // handed out and can tell whether they came back.
            zvTest::RefuseOneAllocator refusing(counting);
            {
                zvTest::ScopedHeap scope(refusing);
                zvDataWorldDict* world = new zvDataWorldDict();
                body(*world, refusing, refuse);
                // Blocks are numbered from 0. With 10 taken before arming and refuse at 2, block
                // 12 is refused; a run that ends with a count of 12 never asked for it and is the
                // last. This has to be read before m_refuse is reset.
                refusedPastTheEnd = refusing.m_count <= refusing.m_refuse;
                // Stops the refusals before the world is torn down.
                refusing.m_refuse = -1;
                world->removeReference();
            }
            EXPECT_EQ(counting.getNumBlocksInUse(), 0) << refuse;
        }
    }
} // namespace

// An insert whose entry or head is refused files nothing: it says so, and every handle
// filed before it, including those sharing its first word, is still found with its value.
TEST(zvDataHandleMap, ARefusedInsertFilesNothingAndKeepsTheOthersFindable)
{
    refuseEachBlockInTurn(
        [](zvDataWorldDict&, zvTest::RefuseOneAllocator& refusing, int refuse)
        {
            zvTest::MessageCapture capture;
            zvDataHandleMap<int> map;
            char words[32];
            // Neighbouring handles share their first word: 2 and 3 both use words + 1 and differ
            // in the second word, so the map has to tell them apart by both.
            auto handle = [&](int i) { return zvDataObject::Handle{words + i / 2, words + 16 + i % 2}; };
            refusing.m_refuse = refusing.m_count + refuse;
            std::vector<bool> filed;
            for (int i = 0; i < 24; i++)
            {
                int* got = map.insert(handle(i), 100 + i);
                // A null result marks a refused insert, and the second loop expects to find
                // exactly the handles that were accepted.
                filed.push_back(got != nullptr);
                if (got)
                {
                    EXPECT_EQ(*got, 100 + i) << refuse;
                }
            }
            int numFiled = 0;
            for (int i = 0; i < 24; i++)
            {
                const int* found = map.find(handle(i));
                ASSERT_EQ(found != nullptr, bool(filed[i])) << refuse << " " << i;
                if (found)
                {
                    EXPECT_EQ(*found, 100 + i) << refuse;
                    EXPECT_EQ(map.getEntry(map.indexOf(handle(i))).m_handle, handle(i));
                    numFiled++;
                }
            }
            EXPECT_EQ(map.getSize(), numFiled) << refuse;
        });
}

// A member write whose block is refused leaves the member unset or written whole, asserts
// nothing, and every block goes back with the world.
TEST(zvDataWorldDict, EachRefusedBlockOfAnObjectsMemberWritesLeavesNothingHalfWrittenOrLeaked)
{
    refuseEachBlockInTurn(
        [](zvDataWorldDict& w, zvTest::RefuseOneAllocator& refusing, int refuse)
        {
            zvDataWorldDict* world = &w;
            zvTypeManager& t = world->m_typeManager;
            Type* const intType = t.getTerminalType(zvTypeManager::SUB_TYPE_INT);
            Type* const realType = t.getTerminalType(zvTypeManager::SUB_TYPE_REAL);
            zvDataClass::Cinfo ci;
            ci.name = "Sample";
            ci.members.pushBack({"i", intType, ZV_NULL});
            ci.members.pushBack({"r", realType, ZV_NULL});
            ci.members.pushBack({"s", t.getTerminalType(zvTypeManager::SUB_TYPE_CSTRING), ZV_NULL});
            ci.members.pushBack({"v", t.makeTuple(realType, 4), ZV_NULL});
            ci.members.pushBack({"a", t.makeArray(intType), ZV_NULL});
            zvDataClass cls(world->newClass(ci));
            {
                zvDataObject obj(world->newObject(cls, false));
                ASSERT_FALSE(obj.isNull());
                // Armed once the class and the object exist, so the refusals fall on the member
                // writes.
                refusing.m_refuse = refusing.m_count + refuse;
                const zvReal vec[4] = {1, 2, 3, 4};
                obj["i"].setInt(3);
                obj["r"].setReal(2.5f);
                obj["s"].setString("text");
                obj["v"].setVec(vec, 4);
                // Written twice, so that a vector refused the first time can still be stored, and
                // a stored one is overwritten.
                obj["v"].setVec(vec, 4);
                obj["i"].setInt64(5);
                const zvDataObjectImpl* impl = obj.getImplementation();
                if (impl->isSet(obj["v"].m_handle))
                {
                    const zvReal* got = obj["v"].asVec(4);
                    ASSERT_NE(got, nullptr) << refuse;
                    EXPECT_EQ(got[3], 4.0f) << refuse;
                }
                if (impl->isSet(obj["i"].m_handle))
                {
                    // If i is set it must hold the last value written; the 3 from the first write
                    // would be a half-done result.
                    EXPECT_EQ(obj["i"].asInt(), 5) << refuse;
                }
            }
        });
}

// Growing a class's declarations, a struct array's columns or a basic array keeps the old
// records whole when the block is refused: the array's rows stay as many as every column holds.
TEST(zvDataWorldDict, EachRefusedBlockOfGrowingDeclarationsAndArraysKeepsTheOldRecords)
{
    refuseEachBlockInTurn(
        [](zvDataWorldDict& w, zvTest::RefuseOneAllocator& refusing, int refuse)
        {
            zvDataWorldDict* world = &w;
            zvTypeManager& t = world->m_typeManager;
            Type* const intType = t.getTerminalType(zvTypeManager::SUB_TYPE_INT);
            zvDataClass::Cinfo ci;
            ci.name = "Row";
            zvDataClass cls(world->newClass(ci));
            Type* const rowType = t.getClassType("Row");
            // Containers of the base layer report their refusals.
            zvTest::MessageCapture capture;
            refusing.m_refuse = refusing.m_count + refuse;
            const char* names[] = {"a", "b", "c"};
            for (const char* name : names)
            {
                world->addClassMember(cls, name, intType, ZV_NULL);
            }
            // May be lower than 3, because the refused block can belong to one of the added
            // members.
            const int declared = cls.getImplementation()->getNumMembers();
            zvDataArrayImpl* rows = zvDataArrayDictCreate(world, rowType, 0);
            zvDataArrayImpl* ints = zvDataArrayDictCreate(world, intType, 0);
            if (rows)
            {
                // The array comes back as a bare pointer, so the test takes a reference for the
                // time it uses it and gives it up at the end.
                rows->addReference();
                rows->setSize(5);
                const int n = rows->getSize();
                zvDataArrayDictStruct* s = static_cast<zvDataArrayDictStruct*>(rows);
                for (int i = 0; i < s->m_columns.getSize(); i++)
                {
                    // Whether the resize succeeded or was refused, no column may be longer or
                    // shorter than the array claims.
                    EXPECT_EQ(s->m_columns[i].m_array->getSize(), n) << refuse;
                }
                // A write to the last row is tried when the array did grow and has a column.
                if (n == 5 && s->m_columns.getSize() > 0)
                {
                    s->m_columns[0].m_array->setInt64(4, 7);
                }
                rows->removeReference();
            }
            if (ints)
            {
                ints->addReference();
                // The third value needs 64 bits, so the array must be filled with wide storage.
                const zvInt64 values[] = {1, 2, zvInt64(1) << 40};
                ints->setAll(values, 3);
                if (ints->getSize() == 3)
                {
                    ints->setInt64(2, zvInt64(1) << 41);
                }
                ints->removeReference();
            }
            EXPECT_LE(declared, 3) << refuse;
        });
}

TEST_F(DictWorldTest, EachRefusedBlockOfAStructArrayGivesNoColumnWithoutItsRows)
{
    // A struct array of three rows is made while each of its blocks is refused in turn: the array is
    // made whole or not at all, and it and its columns are freed whole afterwards.
    const zvInt64 five = 5;
    makeClass("S", ZV_NULL, {{"a", intType(), &five}, {"b", realType(), ZV_NULL}, {"c", intType(), ZV_NULL}});
    Type* rowType = types().getClassType("S");
    bool whole = false;
    // Refuses block 0, then 1 and so on until the array is made without meeting a refusal. The
    // limit of 1000 ends the loop if that does not happen.
    for (int refuse = 0; !whole && refuse < 1000; ++refuse)
    {
        SCOPED_TRACE(refuse);
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvDataArray arr;
        {
            zvTest::MessageCapture quiet;
            zvTest::ScopedHeap scope(refusing);
            arr = newArray(m_world, rowType, 3);
        }
        // No more than refuse blocks were requested, so none was refused.
        whole = refusing.m_count <= refuse;
        // Checks both directions: an array without a refusal, and a null handle with one.
        EXPECT_EQ(whole, !arr.isNull()) << "made whole or not at all";
        if (whole)
        {
            for (const char* name : {"a", "b", "c"})
            {
                EXPECT_EQ(3, arr.getMemberColumn(name).getSize()) << name;
            }
            zvDataObject row = arr[2].asObject();
            EXPECT_EQ(5, row["a"].asInt());
        }
    }
    // Fails if the loop stopped at its limit and not at a complete array.
    EXPECT_TRUE(whole);
}
