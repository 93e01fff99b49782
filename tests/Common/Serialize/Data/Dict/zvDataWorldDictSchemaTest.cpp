/*
 * Exercises schema changes on a world that already holds classes and objects: adding, renaming and
 * removing members, and reparenting, copying, renaming and removing classes. The tests change the
 * schema through the world, then look at the same change from several sides, such as class
 * handles, live objects, struct array columns, type records and the tracker, which have to agree.
 * Refused changes are recognised by the text of the logged assertion. The last two tests repeat a
 * rename and a removal while the allocator refuses one block further on in each round, until a
 * round finishes without reaching the refused block.
 */
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
    typedef zvTypeManager::Type Type;

    class DictSchemaTest : public ::testing::Test
    {
    protected:
        DictSchemaTest() : m_world(new zvDataWorldDict()) {}
        ~DictSchemaTest() override { m_world->removeReference(); }

        // A type belongs to the manager that made it, and addClassMember rejects one from
        // elsewhere, so a test using a second world must pass that world here.
        Type* intType(zvDataWorldDict* w = ZV_NULL)
        {
            return (w ? w : m_world)->m_typeManager.getTerminalType(zvTypeManager::SUB_TYPE_INT);
        }
        Type* stringType() { return m_world->m_typeManager.getTerminalType(zvTypeManager::SUB_TYPE_CSTRING); }

        // The parent is given by name, so the tests create parents before their subclasses. A null
        // parent makes a root class.
        zvDataClass makeClass(const char* name, const char* parent, int version = 0, zvDataWorldDict* w = ZV_NULL)
        {
            zvDataClass::Cinfo ci;
            ci.name = name;
            ci.parent = parent;
            ci.version = version;
            return zvDataClass((w ? w : m_world)->newClass(ci));
        }
        zvDataObject make(const zvDataClass& cls) { return zvDataObject(m_world->newObject(cls, false)); }
        // Makes an array of n structs of the class, whose members can be reached by row or as a
        // column. Tests use it to see that schema changes reach array storage as well as single
        // objects.
        zvDataArray structArray(const char* cls, int n)
        {
            return zvDataArray(zvDataArrayDictCreate(m_world, m_world->m_typeManager.getClassType(cls), n));
        }
        /// Names of the declared members, joined.
        static std::string declared(const zvDataClass& c)
        {
            std::string s;
            for (int i = 0; i < c.getNumDeclaredMembers(); i++)
            {
                // Only members the class declares itself are listed; inherited ones are left out,
                // which lets the tests tell a changed declaration from a changed value.
                zvDataClass::MemberInfo info;
                c.getDeclaredMemberInfo(i, info);
                s += std::string(s.empty() ? "" : ",") + info.m_name;
            }
            return s;
        }
        // Objects of subclasses count too: an object of A is found under P while A derives from P.
        int countObjects(const char* cls)
        {
            zvArray<zvDataObjectImpl*> found;
            m_world->findObjectsByBaseClass(cls, found);
            return found.getSize();
        }

        zvDataWorldDict* m_world;
    };
} // namespace

TEST_F(DictSchemaTest, AddingADeclaredMemberReplacesItsTypeAndDefault)
{
    zvDataClass a = makeClass("A", ZV_NULL);
    // Defaults are passed by address: an int default points at a zvInt64, while a text default is
    // the character pointer itself.
    const zvInt64 three = 3;
    m_world->addClassMember(a, "m", intType(), &three);
    zvDataObject obj = make(a);
    obj["m"].setInt(11);
    EXPECT_EQ(11, obj["m"].asInt());

    // Same type: the stored value stays; only the default changes.
    const zvInt64 four = 4;
    m_world->addClassMember(a, "m", intType(), &four);
    EXPECT_EQ(1, a.getNumDeclaredMembers());
    EXPECT_EQ(11, obj["m"].asInt());
    // The new default reaches only objects made afterwards: obj still reads 11, a fresh object
    // reads 4.
    EXPECT_EQ(4, make(a)["m"].asInt());

    // Another type: an int read as a text would be a wild pointer, so the value goes.
    m_world->addClassMember(a, "m", stringType(), "seven");
    zvDataClass::MemberInfo info;
    a.getDeclaredMemberInfo(0, info);
    EXPECT_EQ(stringType(), info.m_type);
    EXPECT_STREQ("seven", obj["m"].asString());

    zvTest::MessageCapture cap;
    // A type record from a separate manager is refused, so the member f is not added and the
    // declared count stays at 1.
    zvTypeManager foreign;
    m_world->addClassMember(a, "f", foreign.getTerminalType(zvTypeManager::SUB_TYPE_INT), ZV_NULL);
    EXPECT_EQ(1, cap.count("m_typeManager.isOwned(type)"));
    EXPECT_EQ(1, a.getNumDeclaredMembers());
}

// Base declares m, A derives from Base and B from A. Renaming through A must reach the objects of
// A and B and the rows of B, but neither the objects nor the declaration of Base.
TEST_F(DictSchemaTest, RenamingAnInheritedMemberRenamesValuesAndColumnsButNotDeclarations)
{
    zvDataClass base = makeClass("Base", ZV_NULL);
    m_world->addClassMember(base, "m", intType(), ZV_NULL);
    zvDataClass a = makeClass("A", "Base");
    zvDataClass b = makeClass("B", "A");
    zvDataObject oa = make(a);
    zvDataObject ob = make(b);
    zvDataObject obase = make(base);
    oa["m"].setInt(1);
    ob["m"].setInt(2);
    obase["m"].setInt(3);
    zvDataArray rows = structArray("B", 2);
    rows[1].asObject()["m"].setInt(5);

    zvTest::MessageCapture cap;
    m_world->renameClassMember(a, "m", "n");
    // A does not declare m, so the search among its own declarations fails and asserts once; the
    // values below are renamed all the same.
    EXPECT_EQ(1, cap.count("idx >= 0"));
    EXPECT_EQ("m", declared(base));
    // The class has a single member, so the iterator's starting position is that member.
    EXPECT_STREQ("n", oa.getMemberName(oa.getMemberIterator()));
    EXPECT_STREQ("n", ob.getMemberName(ob.getMemberIterator()));
    EXPECT_STREQ("m", obase.getMemberName(obase.getMemberIterator()));
    EXPECT_TRUE(rows.getMemberColumn("m").isNull());
    // The column moves to the new name with its contents: row 1 still holds the 5 written under m.
    EXPECT_EQ(5, rows.getMemberColumn("n")[1].asInt());

    // Declared by the class itself: the declaration follows.
    cap.clear();
    m_world->renameClassMember(base, "m", "k");
    EXPECT_EQ(0, cap.count("idx >= 0"));
    EXPECT_EQ("k", declared(base));
    // Only obase is read here, since the values of oa and ob already went from m to n in the first
    // rename.
    EXPECT_EQ(3, obase["k"].asInt());

    m_world->renameClassMember(base, "absent", "x");
    EXPECT_EQ(1, cap.count("c->getMemberIndexByName(oldName) != -1"));
}

TEST_F(DictSchemaTest, RemovingAMemberDropsValuesAndColumnsOfSubclasses)
{
    zvDataClass a = makeClass("A", ZV_NULL);
    m_world->addClassMember(a, "s", stringType(), ZV_NULL);
    // k is declared after s, so removing s also shows that a later member keeps its value when an
    // earlier one goes.
    m_world->addClassMember(a, "k", intType(), ZV_NULL);
    zvDataClass b = makeClass("B", "A");
    zvDataObject ob = make(b);
    ob["s"].setString("text");
    ob["k"].setInt(9);
    zvDataArray rows = structArray("B", 1);
    rows[0].asObject()["s"].setString("row");

    m_world->removeClassMember(a, "s");
    EXPECT_EQ("k", declared(a));
    EXPECT_FALSE(ob.hasMember("s"));
    EXPECT_EQ(9, ob["k"].asInt());
    EXPECT_TRUE(rows.getMemberColumn("s").isNull());

    // Changing the version touches only the number; stored values are not reset.
    m_world->setClassVersion(a, 7);
    EXPECT_EQ(7, a.getVersion());
    EXPECT_EQ(9, ob["k"].asInt());
}

// B derives from A and C from B, so removing A has to take all three classes, their objects and
// their type records, while Other and its object stay.
TEST_F(DictSchemaTest, RemovingAClassRemovesSubclassesAndAllTheirObjects)
{
    zvDataClass a = makeClass("A", ZV_NULL);
    m_world->addClassMember(a, "next", m_world->m_typeManager.makeClassPointer("A"), ZV_NULL);
    zvDataClass b = makeClass("B", "A");
    zvDataClass c = makeClass("C", "B");
    zvDataClass other = makeClass("Other", ZV_NULL);
    zvDataObject top = make(a);
    zvDataObject ob = make(b);
    zvDataObject oc = make(c);
    make(other);
    // A cycle through a member typed by the removed class itself.
    top["next"].setObject(ob);
    ob["next"].setObject(top);
    // The first object made in the world serves as its contents, which is why getContents becomes
    // null once top is removed.
    EXPECT_EQ(top.getImplementation(), m_world->getContents().getImplementation());
    const zvDataObject held = oc;
    // Dropping these handles leaves held as the sole outside reference, so the warning below names
    // one object, of class C, with a count of 1. The objects of A and B now refer only to each
    // other.
    top = zvDataObject();
    ob = zvDataObject();
    oc = zvDataObject();

    zvTest::MessageCapture cap;
    m_world->removeClass(a);
    // removeClass also empties the handle it was given.
    EXPECT_TRUE(a.isNull());
    for (const char* name : {"A", "B", "C"})
    {
        EXPECT_EQ(ZV_NULL, m_world->findClass(name)) << name;
    }
    EXPECT_EQ(ZV_NULL, m_world->m_typeManager.m_classMap.getWithDefault("A", ZV_NULL));
    EXPECT_NE(ZV_NULL, m_world->findClass("Other"));
    EXPECT_EQ(1, countObjects("Other"));
    EXPECT_TRUE(m_world->getContents().isNull());
    EXPECT_EQ(ZV_NULL, m_world->m_tracker->m_internedClassNames.getWithDefault(m_world->intern("B"), ZV_NULL));

    // The held object is emptied, not freed: it answers as an object without members.
    EXPECT_EQ(1, cap.count("The object of class C is about to be removed and all references to it will be invalid.\n"
                           "However, the object is referenced (1) from outside the world"));
    // The message contains a line break but is captured as one entry, so this proves that nothing
    // else was logged.
    EXPECT_EQ(1, cap.lines().size()) << cap.text();
    EXPECT_TRUE(held.getImplementation()->accessByName("next").isNull());
}

TEST_F(DictSchemaTest, SettingANullParentMakesARootClass)
{
    zvDataClass p = makeClass("P", ZV_NULL);
    m_world->addClassMember(p, "pm", intType(), ZV_NULL);
    zvDataClass q = makeClass("Q", ZV_NULL);
    zvDataClass a = makeClass("A", "P");
    make(a);
    EXPECT_EQ(1, countObjects("P"));

    m_world->setClassParent(a, q);
    EXPECT_STREQ("Q", a.getParent().getName());
    EXPECT_EQ(0, countObjects("P"));
    EXPECT_EQ(1, countObjects("Q"));

    // A null class handle as the parent means no parent. The move also takes the object of A out
    // of the count for Q.
    zvDataClass none;
    m_world->setClassParent(a, none);
    EXPECT_TRUE(a.getParent().isNull());
    EXPECT_EQ(0, countObjects("Q"));
    EXPECT_EQ(-1, a.getMemberIndexByName("pm"));

    // A class under its own subclass is refused.
    zvTest::MessageCapture cap;
    // This first move is legal because A is a root by now. It puts Q under A, so the next call
    // would close a loop; it is refused and A stays a root.
    m_world->setClassParent(q, a);
    m_world->setClassParent(a, q);
    EXPECT_EQ(1, cap.count("!klass.isSuperClass(newParent)"));
    EXPECT_TRUE(a.getParent().isNull());
}

// Only the parent and classes embedded by value come along. Part is embedded and gets copied;
// Pointee is reached through a pointer and as an array element, and neither brings it over.
TEST_F(DictSchemaTest, CopyingAClassBringsItsParentAndByValueMemberClasses)
{
    zvDataWorldDict* other = new zvDataWorldDict();
    zvTypeManager& ot = other->m_typeManager;
    zvDataClass base = makeClass("Base", ZV_NULL, 2, other);
    other->addClassMember(base, "b", intType(other), ZV_NULL);
    zvDataClass part = makeClass("Part", ZV_NULL, 1, other);
    zvDataClass pointee = makeClass("Pointee", ZV_NULL, 1, other);
    zvDataClass a = makeClass("A", "Base", 5, other);
    other->addClassMember(a, "part", ot.getClassType("Part"), ZV_NULL);
    other->addClassMember(a, "ptr", ot.makeClassPointer("Pointee"), ZV_NULL);
    other->addClassMember(a, "parts", ot.makeArray(ot.getClassType("Pointee")), ZV_NULL);
    (void)part;
    (void)pointee;

    zvDataClassImpl* copied = m_world->copyClassFromWorld("A", *other);
    ASSERT_NE(ZV_NULL, copied);
    const zvDataClass c(copied);
    EXPECT_EQ(5, c.getVersion());
    EXPECT_STREQ("Base", c.getParent().getName());
    EXPECT_EQ(2, c.getParent().getVersion());
    EXPECT_EQ("part,ptr,parts", declared(c));
    EXPECT_NE(ZV_NULL, m_world->findClass("Part"));
    EXPECT_EQ(ZV_NULL, m_world->findClass("Pointee"));
    zvDataClass::MemberInfo info;
    c.getDeclaredMemberInfo(1, info);
    // The copied member must use a type record of the receiving world. It equals the source record
    // in structure but is owned by this world's manager.
    EXPECT_TRUE(m_world->m_typeManager.isOwned(info.m_type));
    EXPECT_TRUE(info.m_type->isEqual(ot.makeClassPointer("Pointee")));

    zvArray<zvDataClassImpl*> before;
    m_world->getAllClasses(before);
    // Copying a class that is already there returns the existing one and adds nothing, hence the
    // equal class counts before and after.
    EXPECT_EQ(copied, m_world->copyClassFromWorld("A", *other));
    zvArray<zvDataClassImpl*> after;
    m_world->getAllClasses(after);
    EXPECT_EQ(before.getSize(), after.getSize());
    other->removeReference();
}

TEST_F(DictSchemaTest, RenamingAClassShowsTheNewNameEverywhere)
{
    zvDataClass a = makeClass("A", ZV_NULL);
    zvDataClass b = makeClass("B", "A");
    zvDataClass holder = makeClass("H", ZV_NULL);
    // The pointer type is taken before the rename and checked after it: its parent is the record
    // of class A, which must show the new name without the type being built again.
    Type* ptr = m_world->m_typeManager.makeClassPointer("A");
    m_world->addClassMember(holder, "p", ptr, ZV_NULL);
    zvDataObject oa = make(a);

    m_world->renameClass(a, "Renamed");
    EXPECT_STREQ("Renamed", a.getName());
    EXPECT_STREQ("Renamed", oa.getClass().getName());
    EXPECT_STREQ("Renamed", b.getParent().getName());
    EXPECT_STREQ("Renamed", ptr->getParent()->getTypeName());
    EXPECT_EQ(a.getImplementation(), m_world->findClass("Renamed"));
    EXPECT_EQ(ZV_NULL, m_world->findClass("A"));
    EXPECT_EQ(1, countObjects("Renamed"));

    zvTest::MessageCapture cap;
    // B is already in use, so the rename is refused and the class keeps its current name.
    m_world->renameClass(a, "B");
    EXPECT_EQ(1, cap.count("findTrackedClass(newName) == ZV_NULL"));
    EXPECT_STREQ("Renamed", a.getName());
}

// A rename refused any block in turn keeps the class whole under one name, which the tracker, the type
// records, the name holder and the objects agree on; a rename asked again without refusals then goes through.
TEST(DictSchemaRefusal, ARenameRefusedAnyBlockKeepsOneNameEverywhere)
{
    zvTest::FailingAllocator counting;
    zvTest::RefuseOneAllocator refusing(counting);
    // Installed last and so destroyed first: the heap stops using the refusing allocator before
    // that allocator and the one it wraps go away.
    zvTest::ScopedHeap heap(refusing);
    const char* const longName = "ANameLongEnoughToTakeBlocksOfItsOwn";
    bool refusedPastTheEnd = false;
    int kept = 0;
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        zvDataWorldDict* world = new zvDataWorldDict();
        zvTest::MessageCapture capture;
        zvDataClass a;
        Type* ptr = ZV_NULL;
        {
            zvDataClass::Cinfo ci;
            ci.name = "A";
            a = zvDataClass(world->newClass(ci));
            ASSERT_FALSE(a.isNull());
            ptr = world->m_typeManager.makeClassPointer("A");
            ASSERT_NE(ZV_NULL, ptr);
            // Gives the rename a live object to deal with. The handle ends with this block, before
            // the world is released.
            zvDataObject o(world->newObject(a, false));
            ASSERT_FALSE(o.isNull());

            // The refused block is numbered from the current count, so building the world is not
            // disturbed. With a count of 100 and refuse at 2, block 102 fails; if the count ends
            // at 102 or less, the rename never asked for that block and the loop ends after this
            // round.
            refusing.m_refuse = refusing.m_count + refuse;
            world->renameClass(a, longName);
            refusedPastTheEnd = refusing.m_count <= refusing.m_refuse;
            refusing.m_refuse = -1;
        }
        // Either name is a valid outcome after a refusal. Whichever the handle shows, the tracker
        // and type record must show it too, and the other name must be unknown to the world.
        const std::string name = a.getName();
        const std::string other = name == "A" ? longName : "A";
        kept += name == "A";
        EXPECT_TRUE(name == "A" || name == longName) << name << ", refusing block " << refuse;
        EXPECT_EQ(a.getImplementation(), world->findClass(name.c_str())) << "refusing block " << refuse;
        EXPECT_EQ(ZV_NULL, world->findClass(other.c_str())) << "refusing block " << refuse;
        EXPECT_EQ(name, ptr->getParent()->getTypeName()) << "refusing block " << refuse;
        EXPECT_TRUE(world->m_tracker->m_internedClassNames.hasKey(name.c_str())) << "refusing block " << refuse;
        EXPECT_FALSE(world->m_tracker->m_internedClassNames.hasKey(other.c_str())) << "refusing block " << refuse;
        if (name == "A")
        {
            world->renameClass(a, "B");
            EXPECT_STREQ("B", a.getName()) << "refusing block " << refuse;
            EXPECT_STREQ("B", ptr->getParent()->getTypeName()) << "refusing block " << refuse;
            EXPECT_EQ(a.getImplementation(), world->findClass("B")) << "refusing block " << refuse;
        }
        // The class handle outlives the block above, so it is emptied before the world is
        // released.
        a = zvDataClass();
        world->removeReference();
    }
    // Without this the test could pass with no rename ever having been stopped by a refusal.
    EXPECT_GT(kept, 0) << "no refusal reached the rename";
}

// A removal of a class with subclasses and objects, refused any block in turn, goes whole or leaves everything as it
// was, said: the tracker, the type records and the objects agree on the classes there, never a class gone from one
// and kept by the other.
TEST(DictSchemaRefusal, ARemovalRefusedAnyBlockRemovesTheClassesWholeOrNone)
{
    zvTest::FailingAllocator counting;
    zvTest::RefuseOneAllocator refusing(counting);
    zvTest::ScopedHeap heap(refusing);
    bool refusedPastTheEnd = false;
    int kept = 0;
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        SCOPED_TRACE(::testing::Message() << "refusing block " << refuse);
        zvDataWorldDict* world = new zvDataWorldDict();
        zvDataClass a;
        zvResult removed = ZV_FAILURE;
        {
            zvTest::MessageCapture capture;
            zvDataClass::Cinfo ci;
            for (const char* name : {"A", "B", "C", "Other"})
            {
                ci.name = name;
                // Builds the chain A, B, C, with Other as a separate root.
                ci.parent = name[0] == 'B' ? "A" : name[0] == 'C' ? "B" : ZV_NULL;
                zvDataClass cls(world->newClass(ci));
                ASSERT_FALSE(cls.isNull());
                if (name[0] == 'A')
                {
                    a = cls;
                    world->addClassMember(a, "next", world->m_typeManager.makeClassPointer("A"), ZV_NULL);
                }
                for (int i = 0; i < 3; ++i)
                {
                    // The handle is dropped at once and the world keeps the object. With three per
                    // class, that makes nine under A and three under Other.
                    zvDataObject o(world->newObject(cls, false));
                    ASSERT_FALSE(o.isNull());
                }
            }

            refusing.m_refuse = refusing.m_count + refuse;
            removed = world->removeClass(a);
            refusedPastTheEnd = refusing.m_count <= refusing.m_refuse;
            refusing.m_refuse = -1;
            // Running out of memory has to be reported as such, not surface as a failed assertion.
            EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
            if (removed != ZV_SUCCESS)
            {
                EXPECT_FALSE(refusedPastTheEnd);
                EXPECT_TRUE(capture.contains("Out of memory")) << capture.text();
            }
        }
        zvArray<zvDataObjectImpl*> found;
        world->findObjectsByBaseClass("Other", found);
        EXPECT_EQ(3, found.getSize());
        const bool whole = removed == ZV_SUCCESS;
        kept += whole ? 0 : 1;
        // From here on each check compares against whole, so one set of lines covers both
        // outcomes: everything gone after success, everything present after failure.
        EXPECT_EQ(whole, a.isNull());
        for (const char* name : {"A", "B", "C"})
        {
            EXPECT_EQ(whole, world->findClass(name) == ZV_NULL) << name;
            EXPECT_EQ(whole, !world->m_tracker->m_internedClassNames.hasKey(name)) << name;
        }
        EXPECT_EQ(whole, world->m_typeManager.m_classMap.getWithDefault("A", ZV_NULL) == ZV_NULL);
        if (!whole)
        {
            // found still holds the three objects of Other, so it is emptied to count those of A,
            // B and C alone.
            found.clear();
            world->findObjectsByBaseClass("A", found);
            EXPECT_EQ(9, found.getSize());
            EXPECT_STREQ("B", zvDataClass(world->findClass("C")).getParent().getName());
            EXPECT_STREQ("A", zvDataClass(world->findClass("B")).getParent().getName());
            // Asked again with every block granted, it goes.
            EXPECT_EQ(ZV_SUCCESS, world->removeClass(a));
            EXPECT_EQ(ZV_NULL, world->findClass("C"));
            EXPECT_EQ(ZV_NULL, world->m_typeManager.m_classMap.getWithDefault("A", ZV_NULL));
        }
        // No class handle needs emptying first, as in the rename test: a successful removal has
        // already made it null.
        world->removeReference();
        // Stops at the first failing round, so that later rounds do not repeat the same failure.
        if (::testing::Test::HasFailure())
        {
            break;
        }
    }
    EXPECT_GT(kept, 0) << "no refusal reached the removal";
}
