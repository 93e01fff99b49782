// A container tree saved through a native view of the live tree and loaded
// back as packfile data and as live objects. The view is first copied into a
// dictionary world, as a writer and a reader would: the copy, like the
// writers, leaves out the members the view presents as void.

#include <Common/Serialize/ResourceDatabase/zvMemoryResourceContainer.h>

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Data/Native/zvDataWorldNative.h>
#include <Common/Serialize/Data/Util/zvDataObjectUtil.h>
#include <Common/Serialize/Resource/zvResource.h>

#include <Support/zvTestSupport.h>

#include "zvResourceTestClasses.h"

using namespace zvRdbTest;

namespace
{
    // Builds the tree root with children a and b, where a holds the container a1 and the resource
    // t with value 7. SetUp also makes the dictionary copy, so each test starts from m_saved and
    // can load it as often as it needs.
    class LoadTest : public RegisteredTest
    {
    protected:
        void SetUp() override
        {
            RegisteredTest::SetUp();
            m_root = new zvMemoryResourceContainer("root");
            zvResourceContainer* a = m_root->createContainer("a");
            a->createContainer("a1");
            m_root->createContainer("b");
            Target* t = new Target();
            t->m_value = 7;
            // The external id "other" names nothing in this tree. The link is never resolved here;
            // it only has to come through saving and loading as two strings.
            a->createResource("t", t, &zvRdbTargetClass)->addExternalLink("slot.target", "other");
            // The handle has its own reference by now, so the live tree alone keeps the object
            // alive.
            t->removeReference();
            m_world = new zvDataWorldNative();
            m_world->setContents(m_root, zvMemoryResourceContainerClass);
            m_saved = new zvDataWorldDict();
            ASSERT_EQ(ZV_SUCCESS, zvDataObjectUtil::deepCopyWorld(*m_saved, *m_world));
        }
        // Released in the reverse order of creation, so the view goes before the tree it looks at.
        void TearDown() override
        {
            m_saved->removeReference();
            m_world->removeReference();
            m_root->removeReference();
            RegisteredTest::TearDown();
        }

        /// Every container's children name it as their parent.
        static void expectParentsBack(zvResourceContainer* root)
        {
            zvArray<zvResourceContainer*> all;
            root->getAllContainersRecursively(all);
            // The four are root, a, a1 and b. The fixed number keeps the loop below from passing
            // on an empty or partly loaded tree.
            ASSERT_EQ(4, all.getSize());
            for (zvResourceContainer* c : all)
            {
                // A null name matches any child, so passing the last result back in visits the
                // children one after the other until null.
                for (zvResourceContainer* k = c->findContainerByName(ZV_NULL, ZV_NULL); k != ZV_NULL;
                     k = c->findContainerByName(ZV_NULL, k))
                {
                    EXPECT_EQ(c, k->getParent());
                }
            }
        }

        zvMemoryResourceContainer* m_root = ZV_NULL;
        zvDataWorldNative* m_world = ZV_NULL;
        zvDataWorldDict* m_saved = ZV_NULL;
    };
} // namespace

TEST_F(LoadTest, TheParentIsNotSavedAndFinishingPointsChildrenBack)
{
    EXPECT_TRUE(m_world->getContents()["parent"].getType()->isVoid());
    EXPECT_FALSE(m_saved->getContents().hasMember("parent"));

    zvPackfileData* data = zvDataObjectUtil::toPackfileData(m_saved->getContents());
    ASSERT_NE(ZV_NULL, data);
    // The contents are asked for under the base class name, although the saved object is a
    // zvMemoryResourceContainer.
    zvResourceContainer* loaded = static_cast<zvResourceContainer*>(
        data->getContentsPointer("zvResourceContainer", &zvTypeInfoRegistry::getInstance()));
    ASSERT_NE(ZV_NULL, loaded);
    EXPECT_NE(static_cast<zvResourceContainer*>(m_root), loaded);
    EXPECT_EQ(ZV_NULL, loaded->getParent());
    expectParentsBack(loaded);

    zvStringBuf buffer;
    zvResourceContainer* a = loaded->findContainerByName("a", ZV_NULL);
    ASSERT_NE(ZV_NULL, a);
    EXPECT_STREQ("a1", a->findContainerByName(ZV_NULL, ZV_NULL)->getName(buffer));
    zvResourceHandle* h = a->findResourceByName("t", &zvRdbTargetClass, ZV_NULL);
    ASSERT_NE(ZV_NULL, h);
    EXPECT_EQ(7, static_cast<Target*>(h->getObject())->m_value);
    const zvMemoryResourceHandle* mh = static_cast<const zvMemoryResourceHandle*>(h);
    ASSERT_EQ(1, mh->m_references.getSize());
    EXPECT_STREQ("slot.target", mh->m_references[0].m_memberName.cString());
    EXPECT_STREQ("other", mh->m_references[0].m_externalId.cString());
    // The loaded tree belongs to the data, so a, h and mh are not used after this. The variables
    // data and loaded are set again for the second load.
    data->removeReference();

    // Finished without the flag, the loaded parents stay as stored: none.
    zvTypeInfoRegistry unfixed(0, 1);
    // Takes over the same type infos as the global registry; the difference lies in the
    // constructor's arguments above.
    unfixed.merge(zvTypeInfoRegistry::getInstance());
    data = zvDataObjectUtil::toPackfileData(m_saved->getContents());
    ASSERT_NE(ZV_NULL, data);
    loaded = static_cast<zvResourceContainer*>(data->getContentsPointer(ZV_NULL, &unfixed));
    ASSERT_NE(ZV_NULL, loaded);
    EXPECT_EQ(ZV_NULL, loaded->findContainerByName("a", ZV_NULL)->getParent());
    data->removeReference();
}

TEST_F(LoadTest, LiveLoadedHandlesHoldOneReference)
{
    zvObjectResource* res = zvDataObjectUtil::toObjectResource(m_saved->getContents());
    ASSERT_NE(ZV_NULL, res);
    // Stealing hands the contents to the caller, so the tree outlives the resource released on the
    // next line and has to be released separately.
    zvMemoryResourceContainer* loaded =
        static_cast<zvMemoryResourceContainer*>(res->stealContentsPointer("zvMemoryResourceContainer", ZV_NULL));
    res->removeReference();
    ASSERT_NE(ZV_NULL, loaded);
    expectParentsBack(loaded);
    Target* t = static_cast<Target*>(
        loaded->findContainerByName("a", ZV_NULL)->findResourceByName("t", ZV_NULL, ZV_NULL)->getObject());
    ASSERT_NE(ZV_NULL, t);
    EXPECT_EQ(7, t->m_value);
    EXPECT_EQ(1, t->getReferenceCount());
    // Raises the count to 2 so that the object survives the release of the tree and its count can
    // still be read.
    t->addReference();
    loaded->removeReference();
    // The tree let go of exactly its one reference.
    EXPECT_EQ(1, t->getReferenceCount());
    t->removeReference();
}
