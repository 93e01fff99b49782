/*
 * Checks the manager that keeps one shared record for each serialized type, so that two types of
 * one manager can be compared by pointer. The tests reach the same type by different ways, such as
 * the make calls, legacy codes, expression text and copies from another manager, and expect the
 * same record. Others rename and remove classes and watch what happens to the types built on them.
 * The last two refuse one heap block after another. Types belong to their manager, so tests
 * release managers and never types.
 */
#include <Common/Serialize/TypeManager/zvTypeManager.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
    typedef zvTypeManager::Type Type;

    std::string expressionOf(const Type* t)
    {
        // The inner block ends the stream's life before the array is read, so whatever the stream
        // does on destruction is done by then.
        zvArray<char> text;
        {
            zvOstream os(text);
            t->writeTypeExpression(os);
        }
        // The length is passed along, so the copy does not depend on a terminating zero in the
        // array.
        std::string s(text.begin(), text.getSize());
        text.clearAndDeallocate();
        return s;
    }

    std::string describe(const Type* t)
    {
        // The named string keeps the characters alive until they are copied into the return value.
        const zvStringPtr s = t->asString();
        return s.cString();
    }

    // Gives each test a manager of its own, so classes, renames and removals of one test cannot be
    // seen by another. The destructor gives up the reference taken by new, and types taken from tm
    // must not be used after that.
    struct TypeManagerTest : ::testing::Test
    {
        TypeManagerTest() : tm(new zvTypeManager()) {}
        ~TypeManagerTest() override { tm->removeReference(); }

        Type* real() { return tm->getTerminalType(zvTypeManager::SUB_TYPE_REAL); }
        Type* integer() { return tm->getTerminalType(zvTypeManager::SUB_TYPE_INT); }

        zvTypeManager* tm;
    };
} // namespace

TEST_F(TypeManagerTest, InterningGivesOneRecordPerType)
{
    // The comparisons in this test are between pointers: equal contents in two records would fail.
    EXPECT_EQ(tm->makeTerminalArray(zvTypeManager::SUB_TYPE_INT), tm->makeArray(integer()));
    Type* vec4 = tm->makeTuple(real(), 4);
    EXPECT_EQ(vec4, tm->getTypeFromLegacyCode(LEGACY_TYPE_VEC_4, ZV_NULL));
    EXPECT_EQ(vec4, tm->getTypeFromExpression("{4}r"));
    EXPECT_TRUE(vec4->isVec());
    EXPECT_EQ(tm->getTypeFromLegacyCode(LEGACY_TYPE_VEC_12, ZV_NULL), tm->getTypeFromExpression("{12}r"));
    EXPECT_EQ(tm->makeClassPointer("A"), tm->makePointer(tm->getClassType("A")));
    EXPECT_NE(tm->makeTuple(integer(), 3), tm->makeTuple(integer(), 4));
    for (int sub = 0; sub < zvTypeManager::SUB_TYPE_COUNT; ++sub)
    {
        // Walks the whole enum. The values from void to cstring have a terminal record, and the
        // others, class among them, give null.
        const bool terminal = sub >= zvTypeManager::SUB_TYPE_VOID && sub <= zvTypeManager::SUB_TYPE_CSTRING;
        EXPECT_EQ(terminal, tm->getTerminalType(zvTypeManager::SubType(sub)) != ZV_NULL) << sub;
    }
    EXPECT_EQ(nullptr, tm->makeTerminalArray(zvTypeManager::SUB_TYPE_CLASS));
}

TEST_F(TypeManagerTest, LegacyCodesBothWays)
{
    // 0x19 is 0x10 for an array plus 9 for a class held by value; the table below has 9 for the
    // bare class.
    Type* mesh = tm->getTypeFromLegacyCode(0x19, "zvxMesh");
    ASSERT_TRUE(mesh && mesh->isArray());
    EXPECT_EQ(tm->getClassType("zvxMesh"), mesh->getParent());

    // The code is 0x30 plus 8. No class name is given, so the pointer goes to the generic class,
    // and the count of 5 leaves no trace in the result.
    Type* objects = tm->getTypeFromLegacyCode(0x38, ZV_NULL, 5);
    ASSERT_TRUE(objects && objects->isArray());
    EXPECT_EQ(tm->makePointer(tm->getHomogenousClass()), objects->getParent());

    EXPECT_EQ(tm->makeTuple(integer(), 3), tm->getTypeFromLegacyCode(0x22, ZV_NULL, 3));
    {
        zvTest::MessageCapture cap;
        // A code without a type gives null together with a report.
        EXPECT_EQ(nullptr, tm->getTypeFromLegacyCode(11, ZV_NULL));
        EXPECT_TRUE(cap.hasId(0x02434332));
        EXPECT_TRUE(cap.contains("!\"Couldn't setup type\""));
    }

    struct Row
    {
        Type* type;
        int code;
        const char* name;
        int count;
    };
    // The way back to codes loses detail. An array of arrays and an array of int pairs both become
    // 0x10, without the element type, and a pointer to int becomes 0. The vectors of 4 and 16
    // reals report a count of 0 because the code itself fixes their size, while three ints need
    // 0x22 and the count 3.
    const Row rows[] = {
        {tm->makeTuple(integer(), 3), 0x22, ZV_NULL, 3},
        {tm->makeTuple(real(), 4), 4, ZV_NULL, 0},
        {tm->makeTuple(real(), 16), 7, ZV_NULL, 0},
        {tm->makeArray(tm->makeTuple(real(), 8)), 0x15, ZV_NULL, 0},
        {tm->makeArray(tm->makeArray(integer())), 0x10, ZV_NULL, 0},
        {tm->makeArray(tm->makeTuple(integer(), 2)), 0x10, ZV_NULL, 0},
        {tm->makeClassPointer("zvxMesh"), 8, "zvxMesh", 0},
        {tm->makeArray(tm->makeClassPointer("zvxMesh")), 0x18, "zvxMesh", 0},
        {tm->getClassType("zvxMesh"), 9, "zvxMesh", 0},
        {tm->makeTuple(tm->getTerminalType(zvTypeManager::SUB_TYPE_CSTRING), 2), 0x2A, ZV_NULL, 2},
        {tm->makePointer(integer()), 0, ZV_NULL, 0},
        {tm->getTerminalType(zvTypeManager::SUB_TYPE_BYTE), 1, ZV_NULL, 0},
    };
    for (const Row& r : rows)
    {
        // Both start with values the function never has to return, so an output it left alone
        // would be noticed.
        const char* name = "unset";
        int count = -1;
        EXPECT_EQ(r.code, zvTypeManager::getLegacyTypeCode(r.type, name, count)) << describe(r.type);
        EXPECT_EQ(r.count, count) << describe(r.type);
        if (r.name)
        {
            EXPECT_STREQ(r.name, name);
        }
        else
        {
            EXPECT_EQ(nullptr, name);
        }
    }
}

TEST_F(TypeManagerTest, ExpressionsAndReadableForms)
{
    struct Row
    {
        const char* expression;
        const char* readable;
    };
    // An expression reads from the outside in: [] is an array, * a pointer, {n} a tuple of n, and
    // C up to the semicolon a class name. Thus []*CzvxMesh; is an array of pointers to zvxMesh.
    // The last row has a tuple size of nine digits, which is still accepted; ten digits are
    // refused in the next test.
    const Row rows[] = {
        {"[]*CzvxMesh;", "[]*class zvxMesh"},
        {"{4}r", "{4}real"},
        {"[][]b", "[][]byte"},
        {"{3}{4}r", "{3}{4}real"},
        {"*s", "*cstring"},
        {"v", "void"},
        {"[]Cns::Inner_2;", "[]class ns::Inner_2"},
        {"{123456789}i", "{123456789}int"},
    };
    for (const Row& r : rows)
    {
        Type* t = tm->getTypeFromExpression(r.expression);
        ASSERT_NE(nullptr, t) << r.expression;
        EXPECT_EQ(r.expression, expressionOf(t));
        // Parsing the written text again must lead to the same record, not just to an equal one.
        EXPECT_EQ(t, tm->getTypeFromExpression(expressionOf(t).c_str()));
        EXPECT_EQ(r.readable, describe(t));
    }
    // The generic class has no name to print, so it has a readable form of its own.
    EXPECT_EQ("homogeneous/variant class", describe(tm->getHomogenousClass()));
    EXPECT_EQ("*homogeneous/variant class", describe(tm->makePointer(tm->getHomogenousClass())));
    // A leading zero makes the count octal.
    EXPECT_EQ(tm->makeTuple(integer(), 8), tm->getTypeFromExpression("{010}i"));
    EXPECT_EQ(tm->makeTuple(integer(), 10), tm->getTypeFromExpression("{10}i"));
}

TEST_F(TypeManagerTest, BadExpressionsGiveNull)
{
    struct Row
    {
        const char* expression;
        zvUint32 id; // 0: no report
        const char* text;
    };
    const std::string deep = std::string(70, '*') + "i";
    // 65 arrays take 130 characters, against 70 for the pointers, and both must hit the nesting
    // limit. The 63 levels at the end of the test must pass.
    std::string nestedArrays;
    for (int i = 0; i < 65; ++i)
    {
        nestedArrays += "[]";
    }
    nestedArrays += "r";
    // The rows for deep and nestedArrays hold pointers into those strings, which therefore must
    // not change or go away while the table is used. C9a; has the shape of a class expression and
    // fails the later name check, hence its different id. An exclamation mark gives null without a
    // report, also after an array prefix.
    const Row rows[] = {
        {"{0}i", 0x23423AA4, "tupleSize > 0"},
        {"{1234567890}i", 0x00242343, "!\"Couldn't parse tuple size\""},
        {"{}i", 0x00242343, "Couldn't parse tuple size"},
        {"{4r", 0x00242343, "Couldn't parse tuple size"},
        {"C;", 0x3243A2A4, "!\"Unable to parse class name\""},
        {"CA", 0x3243A2A4, "Unable to parse class name"},
        {"C-;", 0x3243A2A4, "Unable to parse class name"},
        {"C9a;", 0x23432A23, "_isValidClassName(clsName)"},
        {"xi", 0x00243243, "!\"Unknown expression character\""},
        {"", 0x00243243, "Unknown expression character"},
        {"[", 0x324243A2, "typeExpression[1] == ']'"},
        {"*[", 0x324243A2, "typeExpression[1] == ']'"},
        {"!", 0, ""},
        {"[]!", 0, ""},
        {deep.c_str(), 0x00243244, "!\"Type expression nested too deeply\""},
        {nestedArrays.c_str(), 0x00243244, "Type expression nested too deeply"},
    };
    for (const Row& r : rows)
    {
        // A new capture for each row, so a message from an earlier row cannot satisfy this one,
        // and the silent rows can be checked for zero lines.
        zvTest::MessageCapture cap;
        EXPECT_EQ(nullptr, tm->getTypeFromExpression(r.expression)) << r.expression;
        if (r.id)
        {
            EXPECT_TRUE(cap.hasId(r.id)) << r.expression;
            EXPECT_TRUE(cap.contains(r.text)) << r.expression;
        }
        else
        {
            EXPECT_EQ(0, int(cap.lines().size())) << r.expression;
        }
    }
    // A wrong second character is reported and skipped, as stored files expect.
    zvTest::MessageCapture cap;
    EXPECT_EQ(tm->makeArray(integer()), tm->getTypeFromExpression("[xi"));
    EXPECT_TRUE(cap.hasId(0x324243A2));
    // 63 levels still parse.
    EXPECT_NE(nullptr, tm->getTypeFromExpression((std::string(63, '*') + "i").c_str()));
}

TEST_F(TypeManagerTest, RenameKeepsTheRecord)
{
    Type* a = tm->getClassType("A");
    Type* arrayOfA = tm->makeArray(a);
    // The name changes inside the record. Pointers to it stay good, and the array built on it
    // prints the new name without being touched.
    tm->renameClass("A", "B");
    EXPECT_EQ(a, tm->getClassType("B"));
    EXPECT_STREQ("B", a->getTypeName());
    EXPECT_EQ("[]class B", describe(arrayOfA));
    // Looking up the array under the new name must find the old record. A second one would break
    // comparison by pointer.
    EXPECT_EQ(arrayOfA, tm->makeArray(tm->getClassType("B")));
    // The old name is free again, so asking for it makes a new class that has nothing to do with
    // the renamed one.
    Type* newA = tm->getClassType("A");
    EXPECT_NE(a, newA);

    zvTest::MessageCapture cap;
    // B is taken by now. The refused call must leave both classes under the names they had.
    tm->renameClass("A", "B");
    EXPECT_TRUE(cap.hasId(0x01232131));
    EXPECT_TRUE(cap.contains("!\"Can only rename to a new unique name\""));
    EXPECT_EQ(newA, tm->getClassType("A"));
    EXPECT_EQ(a, tm->getClassType("B"));
    tm->renameClass("Missing", "C");
    EXPECT_TRUE(cap.hasId(0x324A234A));
    // A class name may not start with a digit. The capture is shared by the three refused renames,
    // which works because each reports an id of its own.
    tm->renameClass("A", "1bad");
    EXPECT_TRUE(cap.hasId(0x04234324));
    EXPECT_EQ(newA, tm->getClassType("A"));
}

TEST_F(TypeManagerTest, RemoveClassInvalidatesItsTypes)
{
    Type* a = tm->getClassType("A");
    Type* arrayOfA = tm->makeArray(a);
    // Two steps away from the class, so the removal has to follow the chain to its end and not
    // just look at the direct parent.
    Type* tupleOfPointers = tm->makeTuple(tm->makePointer(a), 3);
    Type* arrayOfB = tm->makeArray(tm->getClassType("B"));

    zvArray<Type*> found;
    tm->findTypesWithTerminal(a, found);
    EXPECT_EQ(4, found.getSize()); // A, []A, *A, {3}*A

    // Taken before the removal. Four records end in A, so the count must be lower by four after
    // the collection.
    const int usedBefore = tm->m_typeFreeList.getNumUsedElements();
    // Removal marks the class and the types built on it as invalid but leaves the records
    // readable, which is why isValid can still be asked here.
    tm->removeClass(a);
    EXPECT_FALSE(arrayOfA->isValid());
    EXPECT_FALSE(tupleOfPointers->isValid());
    EXPECT_TRUE(arrayOfB->isValid());
    {
        zvTest::MessageCapture cap;
        EXPECT_FALSE(tm->isOwned(arrayOfA));
        EXPECT_TRUE(cap.hasId(0x32423423));
        EXPECT_TRUE(cap.contains("type->isValid()"));
    }
    // The array still holds the four types of A, and a size of 2, for B and its array, shows that
    // the call replaces old contents instead of adding to them.
    tm->findTypesWithTerminal(tm->getClassType("B"), found);
    EXPECT_EQ(2, found.getSize());
    found.clearAndDeallocate();

    // Gives the invalid records back to the free list. From here on a, arrayOfA and
    // tupleOfPointers must not be used.
    tm->garbageCollect();
    EXPECT_EQ(usedBefore - 4, tm->m_typeFreeList.getNumUsedElements());
    // The name can be used again after the removal and gets a valid record that further types can
    // be built on.
    Type* a2 = tm->getClassType("A");
    EXPECT_TRUE(a2->isValid());
    EXPECT_STREQ("A", a2->getTypeName());
    EXPECT_TRUE(tm->isOwned(tm->makeArray(a2)));
    EXPECT_EQ(arrayOfB, tm->makeArray(tm->getClassType("B")));

    zvTest::MessageCapture cap;
    // Built-in terminals cannot be removed: the call reports and int stays valid.
    tm->removeClass(integer());
    EXPECT_TRUE(cap.hasId(0x02343432));
    EXPECT_TRUE(integer()->isValid());
}

TEST_F(TypeManagerTest, ReplaceAndCopy)
{
    Type* arrayOfInt = tm->makeArray(integer());
    // Putting in the parent a type already has gives back the same record.
    EXPECT_EQ(arrayOfInt, tm->replaceParent(arrayOfInt, integer()));
    EXPECT_EQ(tm->makeArray(real()), tm->replaceParent(arrayOfInt, real()));
    // Just the element type is exchanged; the tuple keeps its size of 3.
    EXPECT_EQ(tm->makeTuple(real(), 3), tm->replaceParent(tm->makeTuple(integer(), 3), real()));
    {
        zvTest::MessageCapture cap;
        // A terminal has no parent to exchange, so the result is null.
        EXPECT_EQ(nullptr, tm->replaceParent(integer(), real()));
        EXPECT_TRUE(cap.hasId(0x02344234));
        EXPECT_TRUE(cap.contains("!\"Cannot replace with a terminal type\""));
    }
    Type* chain = tm->getTypeFromExpression("[]{3}*CA;");
    // The class at the end is swapped and the array, tuple and pointer around it are built again,
    // so the result equals the parsed form with B.
    EXPECT_EQ(tm->getTypeFromExpression("[]{3}*CB;"), tm->replaceTerminal(chain, tm->getClassType("B")));
    EXPECT_EQ(chain, tm->replaceTerminal(chain, tm->getClassType("A")));

    zvTypeManager* other = new zvTypeManager();
    Type* foreign = other->getTypeFromExpression("[]*CA;");
    EXPECT_EQ(tm->getTypeFromExpression("[]*CA;"), tm->copyType(foreign));
    // Copying a type into the manager that already owns it gives the type itself.
    EXPECT_EQ(chain, tm->copyType(chain));
    // The generic class maps to this manager's generic class.
    Type* generic = other->makeArray(other->makePointer(other->getHomogenousClass()));
    EXPECT_EQ(tm->makeArray(tm->makePointer(tm->getHomogenousClass())), tm->copyType(generic));
    other->removeReference();
}

// Random chains in two managers: isEqual agrees with a structural walk,
// copies compare equal and interning twice gives one record.
TEST(zvTypeManagerPropertyTest, EqualityCopyAndInterning)
{
    // A fixed seed, so a failing pair comes back on the next run.
    std::mt19937 rng(0x7E11u);
    zvTypeManager* a = new zvTypeManager();
    zvTypeManager* b = new zvTypeManager();
    const char* names[] = {"A", "B", "ns::C"};

    // Builds a type from its end outwards. One case in seven ends in the generic class, two in a
    // named class and four in one of the sub types 1 to 5. Then zero to five pointers, arrays or
    // tuples of size 1 to 3 are wrapped around it. The same generator state leads to the same
    // shape in either manager.
    auto randomChain = [&](zvTypeManager* tm, std::mt19937& r)
    {
        Type* t = ZV_NULL;
        switch (r() % 7)
        {
        case 0:
            t = tm->getHomogenousClass();
            break;
        case 1:
        case 2:
            t = tm->getClassType(names[r() % 3]);
            break;
        default:
            t = tm->getTerminalType(zvTypeManager::SubType(1 + r() % 5));
            break;
        }
        const int depth = int(r() % 6);
        for (int i = 0; i < depth; ++i)
        {
            switch (r() % 3)
            {
            case 0:
                t = tm->makePointer(t);
                break;
            case 1:
                t = tm->makeArray(t);
                break;
            default:
                t = tm->makeTuple(t, 1 + int(r() % 3));
                break;
            }
        }
        return t;
    };
    // The reference answer for isEqual, found by walking both parent chains in step without using
    // the manager.
    auto bruteEqual = [](const Type* x, const Type* y)
    {
        for (; x && y; x = x->m_parent, y = y->m_parent)
        {
            if (x->m_subType != y->m_subType)
                return false;
            if (x->isTuple() && x->getTupleSize() != y->getTupleSize())
                return false;
            if (x->isClass())
            {
                // A class without a name, the generic one, matches any class. A class is the end
                // of its chain, so the walk can stop here.
                if (!x->getTypeName() || !y->getTypeName())
                    return true;
                if (std::strcmp(x->getTypeName(), y->getTypeName()) != 0)
                    return false;
            }
        }
        // Both chains must end at the same step; a longer one is a different type.
        return !x && !y;
    };

    int equalPairs = 0;
    for (int i = 0; i < 3000; ++i)
    {
        // The copies are made before the first draw, so the three generators produce the same
        // sequence. Two build the chain twice in one manager, and the third can repeat it in the
        // other.
        std::mt19937 replay(rng());
        const std::mt19937 replay2 = replay;
        std::mt19937 replayAgain = replay;
        Type* x = randomChain(a, replay);
        Type* again = randomChain(a, replayAgain);
        EXPECT_EQ(x, again);
        // Every other pair is built from the same draws in the other manager.
        std::mt19937 replay3(rng());
        // Two independent chains are seldom equal, so without this the equal case would hardly be
        // tested. The odd rounds keep their own draws.
        if (i % 2 == 0)
        {
            replay3 = replay2;
        }
        Type* y = randomChain(b, replay3);
        const bool expected = bruteEqual(x, y);
        equalPairs += expected;
        EXPECT_EQ(expected, x->isEqual(y)) << describe(x) << " vs " << describe(y);
        // Equality must hold in both directions, also when just one side has the generic class.
        EXPECT_EQ(expected, y->isEqual(x));
        Type* copy = a->copyType(y);
        ASSERT_NE(nullptr, copy);
        EXPECT_TRUE(copy->isEqual(y));
        EXPECT_TRUE(a->isOwned(copy));
        // Chains that end in the generic class are left out of the trip through expression text.
        if (copy->findTerminal() != a->getHomogenousClass())
        {
            EXPECT_EQ(copy, a->getTypeFromExpression(expressionOf(copy).c_str()));
        }
    }
    // The 1500 even rounds are equal by construction. A count above that shows that at least one
    // independent pair came out equal as well.
    EXPECT_GT(equalPairs, 1500);
    a->removeReference();
    b->removeReference();
}

TEST(TypeManagerRefusal, EachRefusedBlockGivesNullAndKeepsWhatWasMade)
{
    // Every block a manager's construction and a few types take is refused in turn: the manager says
    // it is not ok when a built-in record was refused, a type whose record or filing was refused is
    // null and never found afterwards, and everything made before stays the one record of its type.
    bool whole = false;
    // Each round refuses the request with the number refuse, counted from 0, and the loop ends
    // after the first round in which that number was not reached. The bound of 1000 keeps a
    // manager that never gets there from looping forever.
    for (int refuse = 0; !whole && refuse < 1000; ++refuse)
    {
        SCOPED_TRACE(refuse);
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvTest::MessageCapture quiet;
        // The manager is created, used and released while this heap is in place. Locals go in
        // reverse order, so the scope ends before the allocator it refers to.
        zvTest::ScopedHeap scope(refusing);
        zvTypeManager* tm = new zvTypeManager();
        if (tm == ZV_NULL)
        {
            // The block of the manager itself was refused, so there is nothing to check or
            // release.
            continue;
        }
        if (tm->isOk())
        {
            Type* real = tm->getTerminalType(zvTypeManager::SUB_TYPE_REAL);
            std::vector<Type*> made;
            // Enough types that a refusal can strike at many points, each leaving a different set
            // of records behind.
            for (int n = 1; n <= 40; ++n)
            {
                made.push_back(tm->makeTuple(real, n));
            }
            Type* node = tm->getClassType("zvNode");
            Type* nodePointer = node ? tm->makePointer(node) : ZV_NULL;
            for (int n = 1; n <= 40; ++n)
            {
                // A null entry is a type whose block was refused and is skipped. Those that were
                // made must keep their size and be found again as the same record.
                if (made[n - 1] != ZV_NULL)
                {
                    EXPECT_EQ(made[n - 1]->getTupleSize(), n);
                    EXPECT_EQ(tm->makeTuple(real, n), made[n - 1]) << "one record per type";
                }
            }
            if (node != ZV_NULL)
            {
                EXPECT_STREQ(node->getTypeName(), "zvNode");
                EXPECT_EQ(tm->getClassType("zvNode"), node);
            }
            // With 12 requests, numbered 0 to 11, the round with refuse 12 is the first without a
            // refusal. The count is read after the lookups above, so their requests are included.
            whole = refusing.m_count <= refuse;
            if (whole)
            {
                // With nothing refused no null is excused any more: the pointer and all forty
                // tuples must exist.
                EXPECT_TRUE(nodePointer != ZV_NULL && nodePointer->getParent() == node);
                EXPECT_EQ(std::count(made.begin(), made.end(), nullptr), 0);
            }
        }
        tm->removeReference();
    }
    EXPECT_TRUE(whole);
}

TEST(TypeManagerRefusal, ARemovedClassTheHeapRefusesALocalListOfIsWholeOrUntouched)
{
    // A class with an array and a pointer of it removed under each heap request refused in turn (the dictionary
    // world removes a class so, and the version patcher's derivation of older classes through it): the class and
    // its types all gone, or all still there and the removal failed, never a crash on a list the heap refused.
    bool whole = false;
    for (int refuse = 0; !whole && refuse < 100; ++refuse)
    {
        SCOPED_TRACE(refuse);
        // The manager and its three types are made before the refusing heap is in place, so the
        // refusals strike the removal alone.
        zvTypeManager* tm = new zvTypeManager();
        Type* a = tm->getClassType("A");
        Type* arrayOfA = tm->makeArray(a);
        Type* pointerToA = tm->makePointer(a);
        zvResult removed = ZV_FAILURE;
        {
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            zvTest::MessageCapture quiet;
            zvTest::ScopedHeap scope(refusing);
            removed = tm->removeClass(a);
            // Read inside the block, because the allocator ends with it.
            whole = refusing.m_count <= refuse;
        }
        // The array and the pointer must share one fate. The next two checks tie it to the
        // returned result and to the class, which rules out a removal that stopped halfway.
        EXPECT_EQ(arrayOfA->isValid(), pointerToA->isValid());
        EXPECT_EQ(removed.isSuccess(), !arrayOfA->isValid());
        EXPECT_EQ(removed.isSuccess(), !a->isValid());
        if (whole)
        {
            // Without this a removal that failed every time would pass, since an untouched class
            // also satisfies the three checks above.
            EXPECT_FALSE(arrayOfA->isValid());
        }
        tm->removeReference();
    }
    // Fails if the 100 rounds ran out before one of them got through without a refusal.
    EXPECT_TRUE(whole);
}
