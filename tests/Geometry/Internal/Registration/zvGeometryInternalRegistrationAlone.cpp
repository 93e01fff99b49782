// Looks records up only by name through the registries, so this program
// names no tree symbol: the module's static lists must bring the records,
// their type infos and the tracker layouts in on their own.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
    // The library's records in link order.
    const char* const s_geometryRecords[] = {
        "zvcdStaticTreeDefaultTreeStorage32",
        "zvcdStaticTreeDefaultTreeStorage4",
        "zvcdStaticTreeDefaultTreeStorage5",
        "zvcdStaticTreeDefaultTreeStorage6",
        "zvcdStaticTreeTreezvcdStaticTreeDynamicStorage32",
        "zvcdStaticTreeTreezvcdStaticTreeDynamicStorage4",
        "zvcdStaticTreeTreezvcdStaticTreeDynamicStorage5",
        "zvcdStaticTreeTreezvcdStaticTreeDynamicStorage6",
        "zvcdStaticTreeDynamicStorage32",
        "zvcdStaticTreeDynamicStorage4",
        "zvcdStaticTreeDynamicStorage5",
        "zvcdStaticTreeDynamicStorage6",
        "zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis4",
        "zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis5",
        "zvcdStaticTreeDynamicStoragezvcdStaticTreeCodec3Axis6",
        "zvcdStaticTreeDynamicStoragezvcdStaticTreeCodecRaw",
        "zvcdStaticTreeCodec3Axis",
        "zvcdStaticTreeCodec3Axis4",
        "zvcdStaticTreeCodec3Axis5",
        "zvcdStaticTreeCodec3Axis6",
        "zvcdStaticTreeCodecRaw",
        "zvcdStaticPvsBlockHeader",
        "zvcdStaticPvs",
        "zvcdStaticMeshTreeBaseSectionSharedVertices",
        "zvcdStaticMeshTreeBaseSectionPrimitives",
        "zvcdStaticMeshTreeBaseSectionDataRuns",
        "zvcdStaticMeshTreeBaseSection",
        "zvcdStaticMeshTreeBasePrimitive",
        "zvcdStaticMeshTreeBase",
        "zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedshort",
        "zvcdStaticMeshTreeDefaultDataRun",
        "zvcdSimdTreeNode",
        "zvcdSimdTree",
        "zvcdFourAabb",
        "zvcdDynamicTreeDefaultTree32Storage",
        "zvcdDynamicTreeDefaultTree48Storage",
        "zvcdDynamicTreeDefaultTreeInt16Storage",
        "zvcdDynamicTreeDefaultTreePtrStorage",
        "zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage16",
        "zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorage32",
        "zvcdDynamicTreeTreezvcdDynamicTreeDynamicStorageInt16",
        "zvcdDynamicTreeTreezvcdDynamicTreeDynamicStoragePtr",
        "zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodec32",
        "zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecInt16",
        "zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUint",
        "zvcdDynamicTreeDefaultDynamicStoragezvcdDynamicTreeCodecRawUlong",
        "zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodec32",
        "zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecInt16",
        "zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUint",
        "zvcdDynamicTreeDynamicStorage0zvcdDynamicTreeAnisotropicMetriczvcdDynamicTreeCodecRawUlong",
        "zvcdDynamicTreeDynamicStorage16",
        "zvcdDynamicTreeDynamicStorage32",
        "zvcdDynamicTreeDynamicStorageInt16",
        "zvcdDynamicTreeDynamicStoragePtr",
        "zvcdDynamicTreeCodec18",
        "zvcdDynamicTreeCodec32",
        "zvcdDynamicTreeCodecInt16IntAabb",
        "zvcdDynamicTreeCodecInt16",
        "zvcdDynamicTreeCodecRawUint",
        "zvcdDynamicTreeCodecRawUlong",
        "zvcdDynamicTreeCodecRawunsignedint",
        "zvcdDynamicTreeCodecRawunsignedlong",
        "zvcdDynamicTreeAnisotropicMetric",
        "zvcdDynamicTreeBalanceMetric",
        "zvcdDynamicTreeCentroidMetric",
        "zvcdAdf",
        "zvcdStaticAabbTree",
        "zvcdDynamicAabbTree"};

    // The three classes whose type infos carry a virtual table.
    const char* const s_virtualRecords[] = {"zvcdSimdTree", "zvcdStaticAabbTree", "zvcdDynamicAabbTree"};

    // Walks the tracker's linked list of registered types from its head and compares whole names
    // with strcmp, so asking for "zvcdSimdTree" is not answered by "zvcdSimdTree::Node". A list
    // node without a definition is skipped before its name is read, and a name that is not found
    // gives false.
    bool hasLayout(const char* name)
    {
        for (auto* n = zvMemoryTracker::getRegisteredTypes(); n != nullptr; n = n->m_next)
        {
            if (n->m_definition != nullptr && std::strcmp(n->m_definition->m_typeName, name) == 0)
            {
                return true;
            }
        }
        return false;
    }
} // namespace

// Checks one set of names along several routes: the static name registry, three registries filled
// on the spot, the module's class list and the tracker's layout list. The routes have to agree
// with one another, so a record that is present in one but missing or different in another fails
// here.
TEST(zvGeometryInternalRegistration, RegistriesFindEveryRecordInLinkOrder)
{
    // Comes before the name registry, the class list and the tracker list are read, so the checks
    // below see the state after start-up.
    zvModuleRegistration::registerModule();
    const zvStaticClassNameRegistry* names = zvStaticRegistration::getStaticClassNameRegistry();
    // Stops the test on null, since the loops below call through this pointer.
    ASSERT_NE(names, nullptr);

    // The three registries are locals that hold only what the one fillRegistries call puts into
    // them, apart from anything their own constructors add.
    zvVtableClassRegistry vtables;
    zvTypeInfoRegistry typeInfos;
    zvDynamicClassNameRegistry classNames("zv_2014.1.0-r1");
    zvStaticRegistration::fillRegistries(&classNames, &typeInfos, &vtables);
    // For one name, the static registry and the filled dynamic registry must lead to the same
    // record, and the type info found under that name must report the object size the record
    // reports.
    for (const char* name : s_geometryRecords)
    {
        const zvClass* k = names->getClassByName(name);
        // An assertion rather than an expectation, because the next line dereferences the record.
        // A missing name therefore ends the whole test, not just this round of the loop.
        ASSERT_NE(k, nullptr) << name;
        EXPECT_STREQ(k->getName(), name);
        // Compares addresses, so a second record with the same name and content would not pass.
        EXPECT_EQ(classNames.findClass(name), k) << name;
        const zvTypeInfo* t = typeInfos.findTypeInfo(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->getSize(), k->getObjectSize()) << name;
    }

    // The module's class list holds the virtual-table group first; within
    // each group the geometry rows keep their link order.
    const std::set<std::string> virtuals(std::begin(s_virtualRecords), std::end(s_virtualRecords));
    // Builds the wanted order in two steps: the 3 names with a virtual table first, then the other
    // 65 of the 68 in link order. For example zvcdSimdTree, at index 32 of s_geometryRecords,
    // moves to index 0 here, and zvcdStaticTreeDefaultTreeStorage32 moves from index 0 to index 3.
    std::vector<std::string> expected(std::begin(s_virtualRecords), std::end(s_virtualRecords));
    for (const char* name : s_geometryRecords)
    {
        // Leaves out the names already placed at the front; without this test they would be
        // expected twice.
        if (virtuals.count(name) == 0)
        {
            expected.push_back(name);
        }
    }
    const std::set<std::string> ours(std::begin(s_geometryRecords), std::end(s_geometryRecords));
    std::vector<std::string> listed;
    // The class list ends with a null pointer and has no separate count.
    for (const zvClass* const* c = zvStaticRegistration::getStaticClassList(); *c != nullptr; ++c)
    {
        // Rows with names outside s_geometryRecords are dropped, so such rows may stand before,
        // between or after the geometry rows without affecting the comparison.
        if (ours.count((*c)->getName()) != 0)
        {
            listed.push_back((*c)->getName());
        }
    }
    // Comparing whole vectors covers order, missing rows and duplicates at once: a record listed
    // twice would make listed longer than expected.
    EXPECT_EQ(listed, expected);

    for (const char* name : s_virtualRecords)
    {
        // Goes from name to type info to table address and back to a class. The class found by
        // address must be the very object the static registry returns for the name.
        const zvTypeInfo* t = typeInfos.findTypeInfo(name);
        ASSERT_NE(t, nullptr) << name;
        ASSERT_NE(t->getVtable(), nullptr) << name;
        EXPECT_EQ(vtables.findClassOfVtable(t->getVtable()), names->getClassByName(name)) << name;
    }

    // Tracker layouts of both scopes arrive with the start-up as well.
    for (const char* layout : {"zvcdStaticTree::DefaultTreeStorage6", "zvcdSimdTree::Node", "zvcdStaticAabbTree",
                               "zvcdDynamicTree::DefaultTree48Storage", "zvcdAabbTreeQueries::AabbCollector"})
    {
        // Layout names keep their C++ scope, whereas record names are run together: the tracker
        // knows "zvcdSimdTree::Node", the class registry "zvcdSimdTreeNode". A name must therefore
        // be written in the form its own list uses.
        EXPECT_TRUE(hasLayout(layout)) << layout;
    }
    // The shape root's records and layouts belong to the geometry collide library's lists.
    EXPECT_EQ(names->getClassByName("zvcdShape"), nullptr);
    // Because hasLayout matches whole names, a longer name that merely starts with these letters
    // would not make this fail.
    EXPECT_FALSE(hasLayout("zvcdShape"));
    // The base library's records are still there beside the geometry ones.
    EXPECT_NE(names->getClassByName("zvUuid"), nullptr);
}
