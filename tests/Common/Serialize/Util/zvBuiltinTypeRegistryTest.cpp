/*
 * Checks the registry that bundles the class name, type info and vtable registries, and then the
 * class name registries by themselves. The fixture swaps the process-wide static lists for two
 * small ones, and its tests install fresh singletons before building the bundle, which fills them
 * from those lists. Look-ups are compared by address, so the tests can tell which of two records
 * with one name was kept. The lists, the singletons and the update function are shared by the
 * whole process, so they are put back or cleared at the end.
 */
#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    struct Plain
    {
        zvInt32 m_a;
    };
    // The polymorphic base gives objects of this type a virtual table, which Plain does not have.
    struct Virtual : public zvReferencedObject
    {
        zvInt32 m_b = 0;
    };

    const void* virtualTable()
    {
        Virtual v;
        // Reads the first pointer-sized word of a live object, relying on the compiler placing the
        // table pointer there. The table belongs to the class, not to v, so the address stays good
        // after v is gone.
        return *reinterpret_cast<const void* const*>(&v);
    }

    const zvClass s_plainClass("zvBtrPlain", ZV_NULL, sizeof(Plain), ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL,
                               ZV_NULL, 0, 0);
    // Same name and layout as s_plainClass but another address, which lets a test see that a later
    // registration replaced an earlier one.
    const zvClass s_plainAgain("zvBtrPlain", ZV_NULL, sizeof(Plain), ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL,
                               ZV_NULL, 0, 0);
    const zvClass s_virtualClass("zvBtrVirtual", ZV_NULL, sizeof(Virtual), ZV_NULL, 1, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL,
                                 ZV_NULL, 0, 0);
    const zvTypeInfo s_plainInfo("zvBtrPlain", "!zvBtrPlain", ZV_NULL, ZV_NULL, ZV_NULL, sizeof(Plain));
    // Not const, unlike s_plainInfo, because its table address is only found at run time and is
    // written in SetUp().
    zvTypeInfo s_virtualInfo("zvBtrVirtual", "!zvBtrVirtual", ZV_NULL, ZV_NULL, ZV_NULL, sizeof(Virtual));

    // Installs small static lists and empty registry singletons, and puts the
    // module's own back afterwards.
    class BuiltinRegistry : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Has to happen before a registry is filled from the lists, since type and table are
            // linked through this field.
            s_virtualInfo.m_vtable = virtualTable();
            m_savedClasses = zvStaticRegistration::getStaticClassList();
            m_savedInfos = zvStaticRegistration::getStaticTypeInfoList();
            zvStaticRegistration::setStaticLists(m_classes, m_infos);
        }
        void TearDown() override
        {
            // The bundle goes first, then the three registries it was built over.
            zvBuiltinTypeRegistry::replaceInstance(ZV_NULL);
            zvDefaultClassNameRegistry::replaceInstance(ZV_NULL);
            zvTypeInfoRegistry::replaceInstance(ZV_NULL);
            zvVtableClassRegistry::replaceInstance(ZV_NULL);
            // The installed lists are members of this fixture, so the saved ones must be back
            // before the fixture object is destroyed.
            zvStaticRegistration::setStaticLists(m_savedClasses, m_savedInfos);
        }
        static void createRegistries()
        {
            // The three start out empty; building a zvDefaultBuiltinTypeRegistry afterwards is
            // what fills them, so call this first.
            zvDefaultClassNameRegistry::replaceInstance(new zvDefaultClassNameRegistry());
            zvTypeInfoRegistry::replaceInstance(new zvTypeInfoRegistry(1, 1));
            zvVtableClassRegistry::replaceInstance(new zvVtableClassRegistry());
        }

        // The lists are passed on without a length; the null entry marks the end.
        const zvClass* m_classes[3] = {&s_plainClass, &s_virtualClass, ZV_NULL};
        const zvTypeInfo* m_infos[3] = {&s_plainInfo, &s_virtualInfo, ZV_NULL};
        const zvClass* const* m_savedClasses = ZV_NULL;
        const zvTypeInfo* const* m_savedInfos = ZV_NULL;
    };
} // namespace

TEST_F(BuiltinRegistry, ComesLastAndFillsTheThreeRegistriesFromTheStaticLists)
{
    // Creation needs all three registries and gives null with none of them present, and again
    // below with two.
    EXPECT_EQ(zvBuiltinTypeRegistry::create(), nullptr);
    zvDefaultClassNameRegistry::replaceInstance(new zvDefaultClassNameRegistry());
    zvTypeInfoRegistry::replaceInstance(new zvTypeInfoRegistry(1, 1));
    EXPECT_EQ(zvBuiltinTypeRegistry::create(), nullptr) << "the vtable registry is still missing";
    zvVtableClassRegistry::replaceInstance(new zvVtableClassRegistry());

    zvBuiltinTypeRegistry::replaceInstance(static_cast<zvBuiltinTypeRegistry*>(zvBuiltinTypeRegistry::create()));
    zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
    ASSERT_NE(builtin, nullptr);
    // The bundle hands out the installed singleton itself, not a copy.
    EXPECT_EQ(builtin->getClassNameRegistry(), zvDefaultClassNameRegistry::getInstancePtr());
    EXPECT_EQ(builtin->getClassNameRegistry()->getClassByName("zvBtrVirtual"), &s_virtualClass);
    EXPECT_EQ(builtin->getTypeInfoRegistry()->getTypeInfo("zvBtrPlain"), &s_plainInfo);
    Virtual live;
    EXPECT_EQ(builtin->getVtableClassRegistry()->getClassFromVirtualInstance(&live), &s_virtualClass);
    EXPECT_EQ(builtin->getVtableClassRegistry()->getNumRegistered(), 1) << "the plain class has no table";
}

TEST_F(BuiltinRegistry, AddTypeChecksTheNameAndRegistersEverywhere)
{
    createRegistries();
    zvDefaultBuiltinTypeRegistry builtin;
    // The object lives on the stack, so reference counting must not try to delete it.
    builtin.setNotOwned();
    const zvTypeInfo renamed("zvBtrOther", "!zvBtrOther", ZV_NULL, ZV_NULL, ZV_NULL, sizeof(Plain));
    {
        zvTest::MessageCapture cap;
        // The names differ, zvBtrOther against zvBtrPlain, which is reported through the check
        // quoted below.
        builtin.addType(&renamed, &s_plainClass);
        EXPECT_TRUE(cap.hasId(0x3BCD08A0));
        EXPECT_TRUE(cap.contains("info && klass && zvString::strCmp(info->getTypeName(), klass->getName()) == 0"));
        // Emptied so that the final check sees only reports from the two matching pairs.
        cap.clear();
        builtin.addType(&s_plainInfo, &s_plainAgain);
        builtin.addType(&s_virtualInfo, &s_virtualClass);
        EXPECT_TRUE(cap.lines().empty());
    }
    EXPECT_EQ(builtin.getClassNameRegistry()->getClassByName("zvBtrPlain"), &s_plainAgain) << "the later record wins";
    EXPECT_EQ(builtin.getTypeInfoRegistry()->getTypeInfo("zvBtrVirtual"), &s_virtualInfo);
    EXPECT_EQ(builtin.getVtableClassRegistry()->getClassFromVtable(virtualTable()), &s_virtualClass);
}

TEST_F(BuiltinRegistry, ReinitializeSwapsInFreshRegistriesAndKeepsHeldOnesAlive)
{
    createRegistries();
    zvDefaultBuiltinTypeRegistry builtin;
    builtin.setNotOwned();
    zvDynamicClassNameRegistry* before = builtin.getClassNameRegistry();
    // Without this reference the old registry could be destroyed by reinitialize(), and the checks
    // on it below would read freed memory.
    before->addReference();
    before->registerClass(&s_plainAgain, "zvBtrExtra");

    builtin.reinitialize();
    zvDynamicClassNameRegistry* after = builtin.getClassNameRegistry();
    EXPECT_NE(after, before);
    EXPECT_EQ(after->getClassByName("zvBtrExtra"), nullptr) << "a fresh registry holds only the static lists";
    EXPECT_EQ(after->getClassByName("zvBtrPlain"), &s_plainClass);
    EXPECT_EQ(builtin.getTypeInfoRegistry()->getTypeInfo("zvBtrVirtual"), &s_virtualInfo);
    // The one reference left is the test's own, so the bundle and the singleton have both let go.
    EXPECT_EQ(before->getReferenceCount(), 1) << "the replaced registry lives on while it is held";
    EXPECT_EQ(before->getClassByName("zvBtrExtra"), &s_plainAgain);
    // Drops the last reference; before must not be used after this.
    before->removeReference();
}

TEST(zvDynamicClassNameRegistry, MergesUnderOwnNamesAndAppends)
{
    zvStringMap<const zvClass*> map;
    map.insert("someOtherKey", &s_virtualClass);
    map.insert("zvBtrPlain", &s_plainClass);
    zvDefaultClassNameRegistry reg;
    // The map's keys are ignored and each class goes in under its own name, so "someOtherKey"
    // finds nothing afterwards.
    reg.mergeMap(map);
    EXPECT_EQ(reg.getClassByName("zvBtrVirtual"), &s_virtualClass);
    EXPECT_EQ(reg.getClassByName("someOtherKey"), nullptr);

    const zvClass* twice[] = {&s_plainClass, &s_plainAgain, ZV_NULL};
    zvStaticClassNameRegistry listed(twice, -1, "zv_2014.1.0-r1");
    reg.merge(listed);
    // The two names are zvBtrVirtual, from the map, and zvBtrPlain, which replaces its earlier
    // entry instead of adding one.
    EXPECT_EQ(reg.getNumRegistered(), 2) << "a class listed twice is registered once";
    EXPECT_EQ(reg.getClassByName("zvBtrPlain"), &s_plainAgain) << "the later registration wins";

    zvArray<const zvClass*> out;
    out.pushBack(&s_virtualClass);
    reg.getClasses(out);
    // One entry was there before and two are appended. Only the first position is checked, so the
    // order of the appended classes is left open.
    ASSERT_EQ(out.getSize(), 3);
    EXPECT_EQ(out[0], &s_virtualClass) << "earlier contents are kept";
}

namespace
{
    // The update function is a plain function pointer with no user data, so what it saw is kept in
    // globals.
    int s_updates = 0;
    int s_updatedVersion = 0;
    void countUpdate(zvClass* const*, int version)
    {
        ++s_updates;
        s_updatedVersion = version;
    }
} // namespace

TEST(zvStaticClassNameRegistry, NotReadyListIsUpdatedOnItsFirstLookUpOnce)
{
    // The function is shared by all static class name registries, so the old one is kept and set
    // again at the end.
    const zvStaticClassNameRegistry::UpdateFunction saved = zvStaticClassNameRegistry::getUpdateFunction();
    zvStaticClassNameRegistry::setUpdateFunction(countUpdate);
    s_updates = 0;
    const zvClass* list[] = {&s_plainClass, ZV_NULL};
    {
        // Without the fourth argument the list counts as ready, and a look-up runs no update.
        zvStaticClassNameRegistry ready(list, 3, "old");
        EXPECT_EQ(ready.getClassByName("zvBtrPlain"), &s_plainClass);
        EXPECT_EQ(s_updates, 0);
    }
    zvStaticClassNameRegistry old(list, 3, "old", false);
    EXPECT_EQ(s_updates, 0) << "nothing runs before the first look-up";
    EXPECT_EQ(old.getClassByName("zvBtrPlain"), &s_plainClass);
    EXPECT_EQ(old.getClassByName("zvBtrPlain"), &s_plainClass);
    zvArray<const zvClass*> all;
    old.getClasses(all);
    // Two look-ups and one getClasses() came before this, yet the update ran once: the first
    // look-up made the registry ready.
    EXPECT_EQ(s_updates, 1);
    // The version handed to the function is the one given to the constructor.
    EXPECT_EQ(s_updatedVersion, 3);
    EXPECT_TRUE(old.isReady());
    zvStaticClassNameRegistry::setUpdateFunction(saved);
}
