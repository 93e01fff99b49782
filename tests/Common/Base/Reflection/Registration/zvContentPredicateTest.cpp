/*
 * Tests two lookup structures of the reflection registration: the global linked list of content
 * predicates and the class name registry built over a null-terminated array. The predicate test
 * compares list lengths with the length at its start, so predicates registered elsewhere do not
 * disturb it, though id 7 must still be free.
 */
#include <Common/Base/Reflection/Registration/zvContentPredicate.h>
#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    bool isRootContainer(const void*, const zvClass& klass)
    {
        return std::strcmp(klass.getName(), "zvRootLevelContainer") == 0;
    }
    bool never(const void*, const zvClass&)
    {
        return false;
    }
    int listLength()
    {
        int n = 0;
        // The limit of 100 ends the count even if a wrong link has made the list circular.
        for (const zvContentPredicate* p = zvContentPredicate::getFirst(); p != nullptr && n < 100; p = p->m_next)
        {
            n++;
        }
        return n;
    }
} // namespace

TEST(zvContentPredicate, ListIsNewestFirstAndRegisteringTwiceLinksOnce)
{
    // Static, because registration links these objects themselves into a list that outlives the
    // test.
    static zvContentPredicate first;
    static zvContentPredicate second;
    const int before = listLength();
    EXPECT_EQ(zvContentPredicate::find(7), nullptr);
    first.registerPredicate(7, "seven", never);
    second.registerPredicate(7, "sevenAgain", isRootContainer);
    EXPECT_EQ(zvContentPredicate::getFirst(), &second);
    // Both predicates have id 7; the search starts at the newest, so second hides first.
    EXPECT_EQ(zvContentPredicate::find(7), &second);
    second.registerPredicate(7, "sevenAgain", isRootContainer);
    EXPECT_EQ(listLength(), before + 2);
    EXPECT_TRUE(second.hasId(7));
    // The null object is harmless because isRootContainer looks only at the class name.
    EXPECT_FALSE(second.test(nullptr, zvReferencedObjectClass));

    // A chain whose ids are registered already leaves the list alone.
    static zvContentPredicate chainA;
    static zvContentPredicate chainB;
    chainA.m_id = 7;
    chainA.m_next = &chainB;
    chainB.m_id = zvContentPredicate::HAS_ROOT_LEVEL_CONTAINER;
    chainB.m_predicateName = "hasRootLevelContainer";
    chainB.m_test = isRootContainer;
    chainB.m_next = nullptr;
    // chainA is passed over because id 7 is taken, yet the walk must still reach chainB behind it.
    // Only chainB is added, which gives before + 3.
    zvContentPredicate::registerPredicates(&chainA);
    EXPECT_EQ(listLength(), before + 3);
    EXPECT_EQ(zvContentPredicate::find(zvContentPredicate::HAS_ROOT_LEVEL_CONTAINER), &chainB);
    zvContentPredicate::registerPredicates(&chainA);
    EXPECT_EQ(listLength(), before + 3);
}

TEST(zvStaticClassNameRegistry, FindsTheFirstClassOfANameAndListsInOrder)
{
    // zvAabb appears twice on purpose: lookup by name gives one class, while getClasses keeps the
    // repetition.
    const zvClass* const list[] = {&zvAabbClass, &zvColorClass, &zvAabbClass, nullptr};
    zvStaticClassNameRegistry reg(list, -1, "zv_2014.1.0-r1");
    EXPECT_STREQ(reg.getName(), "zv_2014.1.0-r1");
    EXPECT_EQ(reg.getClassByName("zvColor"), &zvColorClass);
    EXPECT_EQ(reg.getClassByName("zvAabb"), &zvAabbClass);
    EXPECT_EQ(reg.getClassByName("zvMissing"), nullptr);
    EXPECT_EQ(reg.getClassByName(nullptr), nullptr);
    zvArray<const zvClass*> out;
    // An element already in the array shows that getClasses appends: 1 + 3 entries give 4, and
    // zvColor moves from index 1 to 2.
    out.pushBack(&zvUFloat8Class);
    reg.getClasses(out);
    ASSERT_EQ(out.getSize(), 4);
    EXPECT_EQ(out[0], &zvUFloat8Class);
    EXPECT_EQ(out[2], &zvColorClass);

    // A null list acts as an empty one: lookups give null and out keeps its 4 elements.
    zvStaticClassNameRegistry empty(nullptr, -1, "zv_2014.1.0-r1");
    EXPECT_EQ(empty.getClassByName("zvAabb"), nullptr);
    empty.getClasses(out);
    EXPECT_EQ(out.getSize(), 4);
}
