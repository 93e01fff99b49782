/*
 * Clones one data world into another and checks that classes, values and the links between objects
 * arrive. Tests create classes and objects in m_src with makeClass and make, clone through
 * deepCopyWorld or a zvDataWorldCloner, and read the copy from the contents of m_dst. Where the
 * contents are read, the top object was made first, and its copy is what getContents returns. The
 * last test uses worlds of its own on a heap that refuses one block at a time, and compares source
 * and copy as a whole.
 */
#include <Common/Serialize/Data/Util/zvDataWorldCloner.h>

#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Data/Util/zvDataObjectUtil.h>

#include <Support/zvDataWorldCompare.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    typedef zvTypeManager::Type Type;

    class ClonerTest : public ::testing::Test
    {
    protected:
        ClonerTest() : m_src(new zvDataWorldDict()), m_dst(new zvDataWorldDict()) {}
        ~ClonerTest() override
        {
            m_src->removeReference();
            m_dst->removeReference();
        }

        struct Member
        {
            const char* name;
            Type* type;
        };
        // The member types must come from the type manager of the same world w. That is why
        // intType and types serve m_src only, and classes for m_dst take their types from m_dst
        // directly.
        static zvDataClassImpl* makeClass(zvDataWorldDict* w, const char* name, const char* parent,
                                          std::initializer_list<Member> members)
        {
            zvDataClass::Cinfo ci;
            ci.name = name;
            ci.parent = parent;
            for (const Member& m : members)
            {
                ci.members.pushBack({m.name, m.type, ZV_NULL});
            }
            return w->newClass(ci);
        }
        zvDataObject make(const char* className)
        {
            return zvDataObject(m_src->newObject(zvDataClass(m_src->findClass(className)), false));
        }
        Type* intType() { return m_src->m_typeManager.getTerminalType(zvTypeManager::SUB_TYPE_INT); }
        zvTypeManager& types() { return m_src->m_typeManager; }

        zvDataWorldDict* m_src;
        zvDataWorldDict* m_dst;
    };
} // namespace

TEST_F(ClonerTest, SharedTargetsStaySharedAndCyclesStayCycles)
{
    // The class can point to itself because makeClassPointer takes a name, which need not belong
    // to an existing class yet.
    makeClass(m_src, "N", ZV_NULL,
              {{"v", intType()}, {"p", types().makeClassPointer("N")}, {"q", types().makeClassPointer("N")}});
    zvDataObject top = make("N");
    zvDataObject shared = make("N");
    top["v"].setInt64(0x100000001ll);
    top["p"].setObject(shared);
    top["q"].setObject(shared);
    // Closes the cycle: top reaches shared through two members, and shared leads back to top.
    shared["p"].setObject(top);

    EXPECT_EQ(ZV_SUCCESS, zvDataObjectUtil::deepCopyWorld(*m_dst, *m_src));
    zvDataObject c = m_dst->getContents();
    ASSERT_FALSE(c.isNull());
    EXPECT_NE(top.getHandle(), c.getHandle());
    // All 64 bits of an integer arrive.
    EXPECT_EQ(0x100000001ll, c["v"].asInt());
    zvDataObject cp = c["p"].asObject();
    // Equal handles show that the shared object was copied once, not once for each member that
    // points to it.
    EXPECT_EQ(cp.getHandle(), c["q"].asObject().getHandle());
    EXPECT_EQ(c.getHandle(), cp["p"].asObject().getHandle());
    EXPECT_TRUE(cp["q"].asObject().isNull());
}

TEST_F(ClonerTest, MissingParentsAreCreatedFirstAndPresentClassesReused)
{
    makeClass(m_src, "Base", ZV_NULL, {{"a", intType()}});
    makeClass(m_src, "Target", ZV_NULL, {{"t", intType()}});
    makeClass(m_src, "Derived", "Base", {{"b", intType()}, {"to", types().makeClassPointer("Target")}});
    // The destination already has Base, with the same member as in the source.
    zvDataClassImpl* present =
        makeClass(m_dst, "Base", ZV_NULL, {{"a", m_dst->m_typeManager.getTerminalType(zvTypeManager::SUB_TYPE_INT)}});
    zvDataObject top = make("Derived");
    // The member a is inherited from Base, so its value arrives only if the parent's members are
    // copied as well.
    top["a"].setInt(3);
    top["b"].setInt(4);

    zvDataWorldCloner cloner(*m_dst, *m_src);
    EXPECT_EQ(ZV_SUCCESS, cloner.clone());
    zvDataClassImpl* derived = m_dst->findClass("Derived");
    ASSERT_NE(ZV_NULL, derived);
    // The same pointer as before the clone: the class was neither replaced nor doubled, and
    // Derived is attached to it.
    EXPECT_EQ(present, m_dst->findClass("Base"));
    EXPECT_EQ(present, derived->getParent());
    // Classes that members refer to come along, even without an object.
    EXPECT_NE(ZV_NULL, m_dst->findClass("Target"));
    zvDataObject c = m_dst->getContents();
    EXPECT_EQ(3, c["a"].asInt());
    EXPECT_EQ(4, c["b"].asInt());
}

TEST_F(ClonerTest, ArraysOfStructsKeepEachElementsArray)
{
    makeClass(m_src, "S", ZV_NULL, {{"ints", types().makeArray(intType())}, {"x", intType()}});
    makeClass(m_src, "H", ZV_NULL,
              {{"items", types().makeArray(types().getClassType("S"))}, {"wide", types().makeArray(intType())}});
    zvDataObject top = make("H");
    zvDataArray items = top["items"].asArray();
    items.setSize(2);
    // Different lengths make it visible if the two elements ended up sharing or swapping their
    // inner arrays.
    const int sizes[2] = {3, 1};
    for (int i = 0; i < 2; i++)
    {
        zvDataObject row = items[i].asObject();
        row["x"].setInt(10 + i);
        zvDataArray ints = row["ints"].asArray();
        ints.setSize(sizes[i]);
        for (int j = 0; j < sizes[i]; j++)
        {
            ints[j].setInt(100 * i + j);
        }
    }
    zvDataArray wide = top["wide"].asArray();
    wide.setSize(1);
    // A negative value wider than 32 bits, so both the sign and the upper half have to survive.
    wide[0].setInt64(-0x123456789ll);

    EXPECT_EQ(ZV_SUCCESS, zvDataObjectUtil::deepCopyWorld(*m_dst, *m_src));
    zvDataObject c = m_dst->getContents();
    zvDataArray ci = c["items"].asArray();
    ASSERT_EQ(2, ci.getSize());
    for (int i = 0; i < 2; i++)
    {
        zvDataObject row = ci[i].asObject();
        EXPECT_EQ(10 + i, row["x"].asInt());
        zvDataArray ints = row["ints"].asArray();
        ASSERT_EQ(sizes[i], ints.getSize());
        // The last value of each inner array: 0 + 3 - 1 = 2 for the first element and 100 + 1 - 1
        // = 100 for the second.
        EXPECT_EQ(100 * i + sizes[i] - 1, ints[sizes[i] - 1].asInt());
    }
    EXPECT_EQ(-0x123456789ll, c["wide"].asArray()[0].asInt64());
}

TEST_F(ClonerTest, UncopiableMembersAndMisuseAreReported)
{
    makeClass(m_src, "N", ZV_NULL, {{"v", intType()}, {"w", intType()}});
    make("N")["v"].setInt(1);
    // The destination's N lacks w, so that member of the source has nowhere to go and the clone
    // must fail.
    makeClass(m_dst, "N", ZV_NULL, {{"v", m_dst->m_typeManager.getTerminalType(zvTypeManager::SUB_TYPE_INT)}});
    {
        zvTest::MessageCapture cap;
        zvDataWorldCloner cloner(*m_dst, *m_src);
        EXPECT_EQ(ZV_FAILURE, cloner.clone());
        EXPECT_TRUE(cap.hasId(0x7D8B0FE4));
    }
    zvTest::MessageCapture cap;
    // Constructing a second cloner on the same pair is enough to raise the message; clone is not
    // called.
    zvDataWorldCloner again(*m_dst, *m_src);
    EXPECT_TRUE(cap.hasId(0x48E8992D));
}

// Each block of a clone refused in turn: the clone either fails or copies the whole world. A string,
// a sized array or a tuple the destination was refused is a loss the clone must see.
TEST(zvDataWorldCloner, ACloneRefusedAnyBlockFailsOrCopiesTheWholeWorld)
{
    zvTest::FailingAllocator counting;
    zvTest::RefuseOneAllocator refusing(counting);
    // From here on the router's heap is the refusing allocator, which passes requests on to the
    // counting one. Both worlds of each clone therefore live on it.
    zvTest::ScopedHeap heap(refusing);
    zvDataWorldDict* src = new zvDataWorldDict();
    zvTypeManager& types = src->m_typeManager;
    Type* const intType = types.getTerminalType(zvTypeManager::SUB_TYPE_INT);
    Type* const text = types.getTerminalType(zvTypeManager::SUB_TYPE_CSTRING);
    Type* const real = types.getTerminalType(zvTypeManager::SUB_TYPE_REAL);
    {
        zvDataClass::Cinfo s;
        s.name = "S";
        s.members.pushBack({"ints", types.makeArray(intType), ZV_NULL});
        s.members.pushBack({"name", text, ZV_NULL});
        s.members.pushBack({"x", intType, ZV_NULL});
        ASSERT_NE(ZV_NULL, src->newClass(s));
        // The members of T cover the kinds of storage a clone has to allocate: strings, tuples,
        // arrays of strings, of structs and of arrays, and a pointer to another object.
        zvDataClass::Cinfo t;
        t.name = "T";
        t.members.pushBack({"label", text, ZV_NULL});
        t.members.pushBack({"pos", types.makeTuple(real, 4), ZV_NULL});
        t.members.pushBack({"tag", types.makeTuple(intType, 3), ZV_NULL});
        t.members.pushBack({"names", types.makeArray(text), ZV_NULL});
        t.members.pushBack({"items", types.makeArray(types.getClassType("S")), ZV_NULL});
        t.members.pushBack({"rows", types.makeArray(types.makeArray(intType)), ZV_NULL});
        t.members.pushBack({"next", types.makeClassPointer("T"), ZV_NULL});
        ASSERT_NE(ZV_NULL, src->newClass(t));
    }
    {
        zvDataObject top(src->newObject(zvDataClass(src->findClass("T")), false));
        zvDataObject other(src->newObject(zvDataClass(src->findClass("T")), false));
        // Two objects that point at each other, so refusals also strike while a cycle is being
        // copied.
        top["next"].setObject(other);
        other["next"].setObject(top);
        for (zvDataObject o : {top, other})
        {
            o["label"].setString("a label long enough to need a block of its own");
            const zvReal pos[4] = {1, 2, 3, 4};
            o["pos"].setVec(pos, 4);
            zvDataArray tag = o["tag"].asArray();
            for (int i = 0; i < 3; i++)
            {
                tag[i].setInt(7 + i);
            }
            zvDataArray names = o["names"].asArray();
            names.setSize(3);
            for (int i = 0; i < 3; i++)
            {
                names[i].setString(i == 1 ? "second name" : "another name");
            }
            zvDataArray items = o["items"].asArray();
            items.setSize(2);
            for (int i = 0; i < 2; i++)
            {
                zvDataObject row = items[i].asObject();
                row["x"].setInt(10 + i);
                row["name"].setString("row name");
                zvDataArray ints = row["ints"].asArray();
                ints.setSize(5);
                for (int j = 0; j < 5; j++)
                {
                    ints[j].setInt(100 * i + j);
                }
            }
            zvDataArray rows = o["rows"].asArray();
            rows.setSize(2);
            for (int i = 0; i < 2; i++)
            {
                zvDataArray r = rows[i].asArray();
                r.setSize(4 + i);
                // Runs over all 4 + i elements: four in the first row, five in the second. The
                // values are j - i, so the second row starts at -1.
                for (int j = 0; j <= 3 + i; j++)
                {
                    r[j].setInt(j - i);
                }
            }
        }
    }
    // A clone with nothing refused comes first. It shows that this source can be copied completely
    // and that the comparison then returns an empty string, so a difference found later is due to
    // a refusal.
    zvDataWorldDict* whole = new zvDataWorldDict();
    ASSERT_EQ(ZV_SUCCESS, zvDataObjectUtil::deepCopyWorld(*whole, *src));
    ASSERT_EQ("", zvTest::compareDataWorlds(*src, *whole));
    whole->removeReference();

    int failures = 0;
    bool refusedPastTheEnd = false;
    // Each pass refuses one block further into the clone. The loop ends after the first pass that
    // finished without reaching its refused block.
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        zvTest::MessageCapture capture;
        zvDataWorldDict* dst = new zvDataWorldDict();
        // The index is absolute, so the blocks handed out so far are added: with 500 behind it,
        // refuse 3 stops block 503, the fourth the clone asks for. The destination is created
        // earlier and is not affected.
        refusing.m_refuse = refusing.m_count + refuse;
        const zvResult r = zvDataObjectUtil::deepCopyWorld(*dst, *src);
        // Must be read before m_refuse is reset: compared with -1 it would be false each time and
        // the loop would not end.
        refusedPastTheEnd = refusing.m_count <= refusing.m_refuse;
        refusing.m_refuse = -1;
        if (r.isSuccess())
        {
            // Success is accepted only with a complete copy; a refusal that merely lost a string
            // or an array shows up as a difference here.
            EXPECT_EQ("", zvTest::compareDataWorlds(*src, *dst)) << "refusing block " << refuse;
        }
        else
        {
            failures++;
        }
        dst->removeReference();
    }
    EXPECT_GT(failures, 0) << "no refusal reached the clone";
    src->removeReference();
}
