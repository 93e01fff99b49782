/*
 * Checks lookup by class name and by entry name in a root-level container, the references its
 * entries hold, and the same lookups after a save and load. The fixture fills one container with
 * three entries in a fixed order, and the lookup tests depend on that order because a search
 * resumes behind a given previous object. The load test passes the container through a native view
 * into a dictionary copy, then builds both packfile data and live objects from that copy. The last
 * test calls the class name predicate without any container.
 */
#include <Common/Serialize/Resource/zvRootLevelContainer.h>

#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Data/Native/zvDataWorldNative.h>
#include <Common/Serialize/Data/Util/zvDataObjectUtil.h>
#include <Common/Serialize/Resource/zvResource.h>

#include <Support/zvTestSupport.h>

#include "../ResourceDatabase/zvResourceTestClasses.h"

using namespace zvRdbTest;

namespace
{
    class RootLevelContainerTest : public RegisteredTest
    {
    protected:
        void SetUp() override
        {
            RegisteredTest::SetUp();
            m_first = new Target();
            m_derived = new DerivedTarget();
            m_second = new Target();
            m_container = new zvRootLevelContainer();
            add("first", m_first, &zvRdbTargetClass);
            // Set through its base class, stored under its own.
            add("derived", m_derived, &zvRdbTargetClass);
            add(ZV_NULL, m_second, &zvRdbTargetClass);
        }
        // The container is a plain object freed with delete, while the targets are reference
        // counted. Deleting it drops the references of its entries; the calls after it give up the
        // fixture's own.
        void TearDown() override
        {
            delete m_container;
            m_first->removeReference();
            m_derived->removeReference();
            m_second->removeReference();
            RegisteredTest::TearDown();
        }
        void add(const char* name, zvReferencedObject* object, const zvClass* klass)
        {
            m_container->m_namedVariants.pushBack(zvRootLevelContainer::NamedVariant(name, object, klass));
        }

        Target* m_first = ZV_NULL;
        DerivedTarget* m_derived = ZV_NULL;
        Target* m_second = ZV_NULL;
        zvRootLevelContainer* m_container = ZV_NULL;
    };
} // namespace

TEST_F(RootLevelContainerTest, LookUpsEnumerateExactMatchesInListOrder)
{
    const zvRootLevelContainer& c = *m_container;
    EXPECT_STREQ("zvRdbDerivedTarget", c.m_namedVariants[1].m_className.cString());

    // The base class name finds no derived object.
    EXPECT_EQ(m_first, c.findObjectByType("zvRdbTarget"));
    // The previous object is skipped and the search goes on behind it: from entry 0 it passes the
    // derived object in entry 1 and stops at entry 2.
    EXPECT_EQ(m_second, c.findObjectByType("zvRdbTarget", m_first));
    EXPECT_EQ(ZV_NULL, c.findObjectByType("zvRdbTarget", m_second));
    EXPECT_EQ(m_derived, c.findObjectByType("zvRdbDerivedTarget"));
    EXPECT_EQ(ZV_NULL, c.findObjectByType("zvRdbTargetX"));

    EXPECT_EQ(m_derived, c.findObjectByName("derived"));
    EXPECT_EQ(ZV_NULL, c.findObjectByName("derived", m_derived));
    // The previous object only marks a position and need not match the name itself: entry 0 is
    // called "first", yet the search for "derived" starts behind it.
    EXPECT_EQ(m_derived, c.findObjectByName("derived", m_first));
    // The unnamed entry answers to no name.
    EXPECT_EQ(ZV_NULL, c.findObjectByName(""));
    EXPECT_EQ(ZV_NULL, c.findObjectByName("null"));

    // A previous object that is not held ends both searches.
    Target* stranger = new Target();
    // The stranger has the wanted class, so the null result comes from its having no position in
    // the list.
    EXPECT_EQ(ZV_NULL, c.findObjectByType("zvRdbTarget", stranger));
    EXPECT_EQ(ZV_NULL, c.findObjectByName("first", stranger));
    stranger->removeReference();

    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_NULL, c.findObjectByType(ZV_NULL));
    EXPECT_EQ(ZV_NULL, c.findObjectByName(ZV_NULL));
    EXPECT_TRUE(cap.hasId(0x07649EF4));
    EXPECT_TRUE(cap.hasId(0x07649EF5));
    EXPECT_TRUE(cap.contains("typeName"));
    EXPECT_TRUE(cap.contains("objectName"));

    // Without the virtual-table registry's answer the stored class name is used.
    zvVtableClassRegistry::replaceInstance(new zvVtableClassRegistry());
    EXPECT_STREQ("zvRdbDerivedTarget", c.m_namedVariants[1].getTypeName());
    EXPECT_EQ(m_derived, c.findObjectByType("zvRdbDerivedTarget"));
}

TEST_F(RootLevelContainerTest, EntriesHoldOneReferenceEach)
{
    // One reference belongs to the fixture and one to the entry; the temporary NamedVariant built
    // in add() has left none behind.
    EXPECT_EQ(2, m_first->getReferenceCount());
    add("again", m_first, &zvRdbTargetClass);
    zvRefVariant shared(m_second, &zvRdbTargetClass);
    m_container->m_namedVariants.pushBack(zvRootLevelContainer::NamedVariant("shared", shared));
    EXPECT_EQ(3, m_first->getReferenceCount());
    // The shared variant keeps its own reference.
    EXPECT_EQ(4, m_second->getReferenceCount());
    EXPECT_STREQ("zvRdbTarget", m_container->m_namedVariants[4].m_className.cString());

    // Overwriting entry 3 releases the old object and takes the new one: m_first falls from 3 to 2
    // and m_second rises from 4 to 5.
    m_container->m_namedVariants[3].set("again", m_second, &zvRdbTargetClass);
    EXPECT_EQ(2, m_first->getReferenceCount());
    EXPECT_EQ(5, m_second->getReferenceCount());

    // Afterwards m_second stands at 2, for the fixture and the local variant. The new empty
    // container gives TearDown a valid object to delete.
    delete m_container;
    m_container = new zvRootLevelContainer();
    EXPECT_EQ(1, m_first->getReferenceCount());
    EXPECT_EQ(1, m_derived->getReferenceCount());
    EXPECT_EQ(2, m_second->getReferenceCount());
}

TEST_F(RootLevelContainerTest, ALoadedContainerFindsItsEntries)
{
    m_first->m_value = 3;
    zvDataWorldNative* view = new zvDataWorldNative();
    view->setContents(m_container, zvRootLevelContainerClass);
    zvDataWorldDict* saved = new zvDataWorldDict();
    ASSERT_EQ(ZV_SUCCESS, zvDataObjectUtil::deepCopyWorld(*saved, *view));

    zvPackfileData* data = zvDataObjectUtil::toPackfileData(saved->getContents());
    ASSERT_NE(ZV_NULL, data);
    const zvRootLevelContainer* loaded = static_cast<const zvRootLevelContainer*>(
        data->getContentsPointer("zvRootLevelContainer", &zvTypeInfoRegistry::getInstance()));
    ASSERT_NE(ZV_NULL, loaded);
    const Target* first = static_cast<const Target*>(loaded->findObjectByName("first"));
    ASSERT_NE(ZV_NULL, first);
    // A different address together with the stored value 3 shows a rebuilt object, not the live
    // one behind the view.
    EXPECT_NE(m_first, first);
    EXPECT_EQ(3, first->m_value);
    EXPECT_EQ(first, loaded->findObjectByType("zvRdbTarget"));
    EXPECT_NE(ZV_NULL, loaded->findObjectByType("zvRdbTarget", first));
    EXPECT_NE(ZV_NULL, loaded->findObjectByType("zvRdbDerivedTarget"));
    EXPECT_STREQ("zvRdbDerivedTarget", loaded->m_namedVariants[1].m_className.cString());
    data->removeReference();

    zvObjectResource* live = zvDataObjectUtil::toObjectResource(saved->getContents());
    ASSERT_NE(ZV_NULL, live);
    const zvRootLevelContainer* c =
        static_cast<const zvRootLevelContainer*>(live->getContentsPointer("zvRootLevelContainer", ZV_NULL));
    ASSERT_NE(ZV_NULL, c);
    // Here the loaded entry is the sole holder, whereas the live m_derived also has the fixture's
    // reference and stands at 2.
    EXPECT_EQ(1, static_cast<const Target*>(c->findObjectByName("derived"))->getReferenceCount());
    live->removeReference();

    saved->removeReference();
    view->removeReference();
}

TEST(zvRootLevelContainerPredicate, HoldsForTheContainerClassNameOnly)
{
    EXPECT_TRUE(isRootLevelContainerPredicate(ZV_NULL, zvRootLevelContainerClass));
    EXPECT_FALSE(isRootLevelContainerPredicate(ZV_NULL, zvRootLevelContainerNamedVariantClass));
    // One letter too many, one too few, another case and no letters at all: the name has to match
    // in full.
    for (const char* name : {"zvRootLevelContainerX", "zvRootLevelContaine", "zvrootlevelcontainer", ""})
    {
        const zvClass other(name, ZV_NULL, 1, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 0);
        EXPECT_FALSE(isRootLevelContainerPredicate(&other, other)) << name;
    }
}
