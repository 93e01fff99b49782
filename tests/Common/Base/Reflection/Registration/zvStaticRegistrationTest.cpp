/*
 * Tests the start-up registration of the base library from end to end, along with the class
 * records it supplies. Tests on the Registered fixture run after registerModule and inspect the
 * global lists: libraries, classes, type infos, singletons and exit hooks. The zvBaseRecords tests
 * read the records directly and check sizes, defaults, enums and older versions. Death tests cover
 * what can only be seen in a process that ends: exit hook order, initialisation without
 * registration and a missing resource.
 */
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Container/String/zvStringObject.h>
#include <Common/Base/Math/Vector/zvVectorConstants.h>
#include <Common/Base/Math/Vector/zvVectorConstantsDouble.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Tracker/Default/zvDefaultMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionOlderRecords.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamColorTable.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrame.h>

#include "zvBaseRecordsGolden.h"

#include <Support/zvRecordsGolden.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    // Compares by address and takes a null list as empty.
    bool contains(const zvClass* const* list, const zvClass* k)
    {
        for (; list != nullptr && *list != nullptr; ++list)
        {
            if (*list == k)
            {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> singletonNames()
    {
        std::vector<std::string> out;
        // The bound of 1000 names ends the loop if the links ever form a circle, so the test fails
        // on the comparison and does not hang.
        for (zvSingletonInitNode* n = zvSingletonInitNode::s_head; n != nullptr && out.size() < 1000; n = n->m_next)
        {
            out.push_back(n->m_name);
        }
        return out;
    }

    std::vector<std::string> exitHookNames()
    {
        // Lists the hooks from the head, with the same bound against a circular list.
        std::vector<std::string> out;
        for (auto* h = zvStaticRegistration::getExitHooks(); h != nullptr && out.size() < 1000; h = h->m_next)
        {
            out.push_back(h->m_name);
        }
        return out;
    }

    // Written by the registration unit below and read by the first fixture test. They record that
    // the unit ran, and whether it ran before any exit hook existed.
    bool s_moduleUnitRan = false;
    bool s_moduleUnitRanFirst = false;
} // namespace

// The test binary's own unit: the module's units run before any library's.
ZV_REGISTRATION_UNIT(zvBaseTestsModule, 100)
{
    // Only the first run may record the order. By a second run the libraries have added their
    // hooks, and the flag would wrongly turn false.
    if (!s_moduleUnitRan)
    {
        s_moduleUnitRanFirst = zvStaticRegistration::getExitHooks() == nullptr;
        s_moduleUnitRan = true;
    }
}

namespace
{
    struct Registered : public ::testing::Test
    {
        // One registration serves the whole suite; the tests only read the global lists or repeat
        // the call.
        static void SetUpTestSuite() { zvModuleRegistration::registerModule(); }
    };
} // namespace

TEST_F(Registered, ModuleListsItsLibrariesAndFindsEveryBaseRecord)
{
    EXPECT_TRUE(s_moduleUnitRan);
    EXPECT_TRUE(s_moduleUnitRanFirst);
    const char* const* libs = zvModuleRegistration::getLibraryNames();
    ASSERT_NE(libs[0], nullptr);
    EXPECT_STREQ(libs[0], "zvBase");
    // The list of library names ends with a null entry, so this also proves that zvBase is the
    // only library.
    EXPECT_EQ(libs[1], nullptr);

    const zvStaticClassNameRegistry* names = zvStaticRegistration::getStaticClassNameRegistry();
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names->getName(), "zv_2014.1.0-r1");
    int n = 0;
    // Each listed class must be in the combined static list and must also be what its name
    // resolves to. The second check would catch two classes sharing a name, since the lookup
    // returns the first.
    for (const zvClass* const* k = zvBaseClassRegistration::getListedClassList(); *k != nullptr; ++k, ++n)
    {
        EXPECT_TRUE(contains(zvStaticRegistration::getStaticClassList(), *k)) << (*k)->getName();
        EXPECT_EQ(names->getClassByName((*k)->getName()), *k) << (*k)->getName();
    }
    EXPECT_EQ(n, 70);
}

TEST_F(Registered, ASecondCallChangesNothing)
{
    // Copies of the names are taken before the repeated call, because the lists themselves are
    // global and would change in place. Comparing whole vectors catches a changed order as well as
    // an added entry.
    const std::vector<std::string> singletons = singletonNames();
    const std::vector<std::string> hooks = exitHookNames();
    zvModuleRegistration::registerModule();
    EXPECT_EQ(singletonNames(), singletons);
    EXPECT_EQ(exitHookNames(), hooks);
}

TEST_F(Registered, SingletonListHoldsTheBaseNamesInReverseLinkOrder)
{
    // Link order of the base library's singletons; the tracker's layout-handler
    // manager is linked last, so it heads the list.
    const std::vector<std::string> linkOrder = {"zvReferencedObjectLock",
                                                "zvDummySingleton",
                                                "zvError",
                                                "zvUuidPseudoRandomGenerator",
                                                "zvFileSystem",
                                                "zvHardwareInfo",
                                                "zvDefaultClassNameRegistry",
                                                "zvTypeInfoRegistry",
                                                "zvVtableClassRegistry",
                                                "zvTraceStream",
                                                "zvTrackerExternalLayoutHandlerManager"};
    // Each singleton is linked in at the head, so walking the list gives the link order backwards.
    const std::vector<std::string> expected(linkOrder.rbegin(), linkOrder.rend());
    EXPECT_EQ(singletonNames(), expected);
}

TEST_F(Registered, RegistryFillPairsTheListsEntryByEntry)
{
    // The two lists run in parallel: the type info at index i belongs to the class at index i.
    // Classes without type info must therefore come after the paired ones, or each later pair
    // would be shifted.
    const zvClass* const* classes = zvStaticRegistration::getStaticClassList();
    const zvTypeInfo* const* infos = zvStaticRegistration::getStaticTypeInfoList();
    int numInfos = 0;
    int numVtables = 0;
    for (; infos[numInfos] != nullptr; ++numInfos)
    {
        // Stops the test before getName is called on a null class, should the class list be the
        // shorter one.
        ASSERT_NE(classes[numInfos], nullptr);
        EXPECT_STREQ(infos[numInfos]->getTypeName(), classes[numInfos]->getName());
        // The comparison counts as 1 or 0, so this adds up the type infos that carry a vtable.
        numVtables += infos[numInfos]->getVtable() != nullptr;
    }
    // Counting goes on from the end of the pairs, so the difference below is the number of classes
    // without type info.
    int numClasses = numInfos;
    while (classes[numClasses] != nullptr)
    {
        numClasses++;
    }
    EXPECT_EQ(numClasses - numInfos, 1); // zvLocalFrame alone has no type info
    EXPECT_EQ(classes[numInfos], &zvLocalFrameClass);
    EXPECT_EQ(numVtables, 7);

    // Fresh local registries, so the counts below come from this one fill and not from what the
    // global registries hold.
    zvVtableClassRegistry vtables;
    zvTypeInfoRegistry typeInfos;
    zvDynamicClassNameRegistry classNames("zv_2014.1.0-r1");
    zvStaticRegistration::fillRegistries(&classNames, &typeInfos, &vtables);
    EXPECT_EQ(vtables.getNumRegistered(), numVtables);
    EXPECT_EQ(typeInfos.getNumRegistered(), numInfos);
    EXPECT_EQ(classNames.getNumRegistered(), numClasses);
    EXPECT_EQ(typeInfos.findTypeInfo("zvLocalFrame"), nullptr);
    EXPECT_EQ(classNames.findClass("zvLocalFrame"), &zvLocalFrameClass);
    // A vtable has to lead back to the class paired with its type info, which shows that the fill
    // did not mix up indexes.
    EXPECT_EQ(vtables.findClassOfVtable(zvStringObjectTypeInfo.getVtable()), &zvStringObjectClass);

    // Records in neither list stay unknown.
    for (const char* name : {"zvOstream", "zvBufferedStreamWriter", "zvArrayStreamWriter", "zvDefaultMemoryTracker"})
    {
        EXPECT_EQ(classNames.findClass(name), nullptr) << name;
        EXPECT_EQ(typeInfos.findTypeInfo(name), nullptr) << name;
    }
    zvArray<const zvClass*> all;
    classNames.getClasses(all);
    // These records are looked for by address, so a listed record that merely has the same name
    // does not count as a match.
    for (const zvClass* older : std::initializer_list<const zvClass*>{
             &zvClassWithVtableClass, &zvClassWithDefaultsClass, &zvClassMember20Class, &zvClassEnumItemOlderClass,
             &zvClassEnum12Class, &zvClassMember24Class, &zvClassVersion0Class, zvDefaultMemoryTracker::staticClass()})
    {
        for (const zvClass* k : all)
        {
            EXPECT_NE(k, older) << older->getName();
        }
    }
    // The cast gives the null argument a definite pointer type for choosing the constructor. The
    // object reports its own record through getReflectedClass, yet its vtable is unknown to the
    // registry because the record is in neither list.
    zvOstream os(static_cast<zvStreamWriter*>(nullptr));
    EXPECT_EQ(os.getReflectedClass(), &zvOstreamClass);
    EXPECT_EQ(vtables.getClassFromVirtualInstance(&os), nullptr);
}

TEST_F(Registered, GoldenBaseRecords)
{
    // The empty vector means that no golden row may be left unbuilt; differences in the built rows
    // are reported by the checker itself.
    EXPECT_EQ(zvTest::expectRecordsMatchGolden(zvBaseClassRegistration::getClassList(), zvBaseRecordsGolden),
              std::vector<std::string>{});
}

TEST(zvBaseRecords, SizesAndOffsetsFitTheirFieldsAndMemberSizesFollowTheTypeTable)
{
    for (const zvClass* const* p = zvBaseClassRegistration::getClassList(); *p != nullptr; ++p)
    {
        const zvClass& k = **p;
        EXPECT_GT(k.getObjectSize(), 0) << k.getName();
        for (int i = 0; i < k.getNumDeclaredMembers(); ++i)
        {
            const zvClassMember& m = k.getDeclaredMember(i);
            EXPECT_LT(m.getOffset(), k.getObjectSize()) << k.getName() << "." << m.getName();
            // An array size of 0 marks a plain member, which still takes up one unit. A struct of
            // 16 bytes with array size 3 must report 48 bytes, and with array size 0 it must
            // report 16.
            const int count = m.getCstyleArraySize() > 0 ? m.getCstyleArraySize() : 1;
            // The size of one element depends on the kind of type: a struct asks its class, an
            // enum or flags member is stored as its subtype, and the rest use the type table.
            int unit = -1;
            if (m.getType() == zvClassMember::TYPE_STRUCT)
            {
                unit = m.getClass()->getObjectSize();
            }
            else if (m.getType() == zvClassMember::TYPE_ENUM || m.getType() == zvClassMember::TYPE_FLAGS)
            {
                unit = zvClassMember::getTypeProperties(m.getSubType()).m_size;
            }
            else
            {
                unit = zvClassMember::getTypeProperties(m.getType()).m_size;
            }
            EXPECT_EQ(m.getSizeInBytes(), unit * count) << k.getName() << "." << m.getName();
            // The offset must lie strictly inside the object, while the end of the member may
            // coincide with the end of the object.
            EXPECT_LE(m.getOffset() + m.getSizeInBytes(), k.getObjectSize()) << k.getName() << "." << m.getName();
        }
    }
}

TEST(zvBaseRecords, AlignmentFlagsOnlyRaise)
{
    struct Row
    {
        zvClassMember::Type type;
        int flags;
        int expected;
    };
    // The expected value is the larger of the type's own alignment and the flags. ALIGN_8 lifts a
    // UINT8 to 8 but leaves a VECTOR4 at 16, and with ALIGN_8 and ALIGN_32 both set the result is
    // 32.
    const Row rows[] = {{zvClassMember::TYPE_UINT8, zvClassMember::ALIGN_8, 8},
                        {zvClassMember::TYPE_UINT8, zvClassMember::ALIGN_16, 16},
                        {zvClassMember::TYPE_INT32, zvClassMember::ALIGN_32, 32},
                        {zvClassMember::TYPE_VECTOR4, zvClassMember::ALIGN_8, 16},
                        {zvClassMember::TYPE_MATRIX4, zvClassMember::ALIGN_16, 16},
                        {zvClassMember::TYPE_UINT8, zvClassMember::ALIGN_8 | zvClassMember::ALIGN_32, 32}};
    for (const Row& r : rows)
    {
        // Starts from an empty void member, so that the type and flags set next are the only
        // inputs to the alignment.
        zvClassMember m = ZV_REFLECT_MEMBER("m", ZV_NULL, ZV_NULL, TYPE_VOID, TYPE_VOID, 0, 0, 0);
        m.setType(r.type);
        m.setFlags(r.flags);
        EXPECT_EQ(m.getAlignment(), r.expected) << int(r.type) << " " << r.flags;
    }
}

TEST(zvBaseRecords, MemberTypeAndSubtypeShareOneEnumRecord)
{
    const zvClassMember* type = zvClassMemberClass.getDeclaredMemberByName("type");
    const zvClassMember* subtype = zvClassMemberClass.getDeclaredMemberByName("subtype");
    ASSERT_TRUE(type != nullptr && subtype != nullptr);
    EXPECT_NE(type->getEnumClass(), nullptr);
    // Equal addresses are required here, not just equal items: both members must point to the
    // record found under the name Type.
    EXPECT_EQ(type->getEnumClass(), subtype->getEnumClass());
    EXPECT_EQ(type->getEnumClass(), zvClassMemberClass.getDeclaredEnumByName("Type"));
}

TEST(zvBaseRecords, ContactPointMaterialDefaultsToZeroUserDataOnly)
{
    const zvClass& k = zvContactPointMaterialClass;
    ASSERT_EQ(k.getNumDeclaredMembers(), 5);
    // Only member 0 has a default. A default of zero must still yield a readable pointer, so a
    // caller can tell it from having no default, which the loop checks for members 1 to 4.
    EXPECT_TRUE(k.hasDeclaredDefault(0));
    const zvUlong* zero = static_cast<const zvUlong*>(k.getDeclaredDefault(0));
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(*zero, 0u);
    for (int i = 1; i < 5; ++i)
    {
        EXPECT_FALSE(k.hasDeclaredDefault(i)) << i;
    }
}

TEST(zvBaseRecords, VectorConstantTables)
{
    // The kit's table starts with an unused entry: table entry i is index i + 1.
    auto f = [](int i) { return g_vectorConstants[i + 1].v; };
    auto d = [](int i) { return g_vectorConstantsDouble[i + 1].v; };
    // Each lane is tested on its own, so a table entry with one wrong component is caught. The
    // float and double tables must agree on entries 1, 15, 28 and 44.
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(f(1)[lane], 0.0f);
        EXPECT_EQ(f(15)[lane], 0.0f);
        EXPECT_EQ(d(1)[lane], 0.0);
        EXPECT_EQ(d(15)[lane], 0.0);
        EXPECT_EQ(f(28)[lane], lane == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(d(28)[lane], lane == 0 ? 1.0 : 0.0);
        // Shifting by the lane gives the expected vector 1, 2, 4, 8.
        EXPECT_EQ(f(44)[lane], zvReal(1 << lane));
        EXPECT_EQ(d(44)[lane], zvDouble64(1 << lane));
        // Comparing bit patterns demands the exact stored value; a decimal literal could hide a
        // difference in the last bits through rounding.
        EXPECT_EQ(std::bit_cast<zvUint32>(f(32)[lane]), 0x7F7FFFEEu);
        EXPECT_EQ(std::bit_cast<zvUint32>(f(33)[lane]), 0x5F7FFFF0u);
        EXPECT_EQ(std::bit_cast<zvUint32>(f(47)[lane]), 0x4EEA6000u);
        EXPECT_EQ(std::bit_cast<zvUint64>(d(32)[lane]), 0x7FEFFCD7672F2096ull);
        EXPECT_EQ(std::bit_cast<zvUint64>(d(33)[lane]), 0x5F22087C1AEB65DCull);
    }
    EXPECT_EQ(f(26)[0], 1.0f / 226.0f);
}

TEST(zvBaseRecords, OlderReflectionRecords)
{
    // The class update finds both fields through the hasVtable layout.
    const zvClass* v = zvClassVersion0_staticClass();
    EXPECT_EQ(v, &zvClassWithVtableClass);
    ASSERT_NE(v->getMemberByName("hasVtable"), nullptr);
    ASSERT_NE(v->getMemberByName("numImplementedInterfaces"), nullptr);
    // The old hasVtable field lies at the offset where today's zvClass keeps m_defaults, so the
    // two layouts share that place.
    EXPECT_EQ(v->getMemberByName("hasVtable")->getOffset(), int(offsetof(zvClass, m_defaults)));
    // Wrapping the literal in a std::string compares the characters; two plain char pointers would
    // be compared by address.
    EXPECT_EQ(zvClassWithDefaultsClass.getDeclaredMember(6).getName(), std::string("defaults"));

    const zvClassEnum* type20 = zvClassMember20Class.getDeclaredEnumByName("Type");
    const zvClassEnum* type24 = zvClassMember24Class.getDeclaredEnumByName("Type");
    ASSERT_TRUE(type20 != nullptr && type24 != nullptr);
    // The count includes TYPE_MAX, which is last: 33 items put it at index 32, and its value
    // equals that index. The later record has two more types, giving 35 items and the value 34.
    EXPECT_EQ(type20->getNumItems(), 33);
    EXPECT_STREQ(type20->getItem(32).getName(), "TYPE_MAX");
    EXPECT_EQ(type20->getItem(32).getValue(), 32);
    EXPECT_EQ(type24->getNumItems(), 35);
    EXPECT_STREQ(type24->getItem(34).getName(), "TYPE_MAX");
    EXPECT_EQ(type24->getItem(34).getValue(), 34);
    EXPECT_EQ(zvClassMember20Class.getDeclaredMemberByName("attributes"), nullptr);
    EXPECT_EQ(zvClassMember24Class.getDeclaredEnumByName("FlagValues")->getNumItems(), 5);

    // Version 0 of the 48-byte record has version 1's members.
    EXPECT_EQ(zvClassVersion0Class.getDescribedVersion(), 0);
    EXPECT_EQ(zvClassClass.getDescribedVersion(), 1);
    // Fatal on a mismatch, because the loop uses one index for both records and takes its limit
    // from only one of them.
    ASSERT_EQ(zvClassVersion0Class.getNumDeclaredMembers(), zvClassClass.getNumDeclaredMembers());
    for (int i = 0; i < zvClassClass.getNumDeclaredMembers(); ++i)
    {
        const zvClassMember& a = zvClassVersion0Class.getDeclaredMember(i);
        const zvClassMember& b = zvClassClass.getDeclaredMember(i);
        EXPECT_STREQ(a.getName(), b.getName());
        EXPECT_EQ(a.getType(), b.getType());
        EXPECT_EQ(a.getOffset(), b.getOffset());
    }
    // The member descriptions agree in name, type and offset, but the old record must describe its
    // members with the older member class.
    EXPECT_EQ(zvClassVersion0Class.getDeclaredMemberByName("declaredMembers")->getClass(), &zvClassMember24Class);
}

namespace
{
    // The hooks print to stderr because a death test matches its pattern against that stream.
    void hookA()
    {
        std::fprintf(stderr, "ran A\n");
    }
    void hookB()
    {
        std::fprintf(stderr, "ran B\n");
    }
    // Static storage is required: the hooks are linked through their last field and are still used
    // while the process exits.
    zvStaticRegistration::ExitHook s_hookA = {"test A", hookA, nullptr};
    zvStaticRegistration::ExitHook s_hookB = {"test B", hookB, nullptr};

    // A reporter that discards its text, so that nothing but the message about the empty singleton
    // list is of interest.
    int silentReport(const char*, void*)
    {
        return 0;
    }
} // namespace

TEST(zvStaticRegistrationDeathTest, ExitHooksRunInReverseAtExit)
{
    // In this style the child process starts the test binary anew and runs only this test, so its
    // hook list does not depend on tests that ran earlier.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Hook A is added twice but must run once and keep its first place, so B, added after it, runs
    // before it. The module's own hooks were registered earlier and therefore follow. With tracing
    // on, the name of a hook is printed before its function runs, and the closing $ rules out
    // further output.
    EXPECT_EXIT(
        {
            zvModuleRegistration::registerModule();
            zvStaticRegistration::addExitHook(s_hookA);
            zvStaticRegistration::addExitHook(s_hookB);
            zvStaticRegistration::addExitHook(s_hookA);
            zvStaticRegistration::setExitTrace(true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "exit hook: test B\nran B\nexit hook: test A\nran A\nexit hook: tracker snapshot allocator\n"
        "exit hook: job-queue thread-index slot\n.*exit hook: memory-router thread-local slot\n"
        "exit hook: monitor-stream thread-local slot\nexit hook: zvStackTracer\n$");
}

TEST(zvStaticRegistrationDeathTest, InitWithoutTheModuleRegistrationStops)
{
    // Essential here: a plain fork would inherit the singletons already registered by earlier
    // tests, and the list would not be empty.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dup2 call sends stdout to stderr, since EXPECT_DEATH looks only at stderr and the
    // message would otherwise be missed if it went to stdout.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            zvMemoryRouter* router = zvMemoryRouter::getInstancePtr();
            zvMemoryRouter::setThreadRouter(nullptr);
            zvBaseSystem::init(router, silentReport);
        },
        "The singletons list is empty - the static variable constructors have");
}

TEST(zvStaticRegistrationDeathTest, AMissingStartupResourceStopsWithAMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A present resource must let the call return; this runs in the test process itself, so
    // stopping here would end the whole run.
    zvStaticRegistration::requireStartupResource(true, "a slot that exists");
    EXPECT_DEATH(zvStaticRegistration::requireStartupResource(false, "the monitor-stream thread-local slot"),
                 "start-up cannot continue without the monitor-stream thread-local slot");
}

TEST(zvBaseRecords, StreamsAndTheColorTableReturnTheirRecords)
{
    zvArray<char> bytes;
    // The writer only borrows the array, so it is released first and the array is emptied by the
    // test at the end. Both heap objects are given up through removeReference, not delete, because
    // they are reference counted.
    zvArrayStreamWriter* writer = new zvArrayStreamWriter(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
    EXPECT_EQ(writer->getReflectedClass(), &zvArrayStreamWriterClass);
    writer->removeReference();
    zvMonitorStreamColorTable* table = new zvMonitorStreamColorTable();
    EXPECT_EQ(table->getReflectedClass(), &zvMonitorStreamColorTableClass);
    table->removeReference();
    bytes.clearAndDeallocate();
}
