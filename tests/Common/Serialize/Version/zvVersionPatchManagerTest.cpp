/*
 * Exercises zvVersionPatchManager: registering patches, ordering them, and bringing the classes
 * and objects of a data world up to current versions. Patches are registered with addPatch,
 * recomputePatchDependencies sorts them and builds the index by source version, and applyPatches
 * then works on a world. Current definitions come either from a TableWrapper filled by the test or
 * from the class-name registry of a built-in registry that the fixture installs for its lifetime.
 * The manager keeps pointers to the patch records, so these live in the fixture's deques, in
 * statics or in locals that outlast their registration. Expected failures are checked by captured
 * message identifiers and texts.
 */
#include <Common/Serialize/Version/zvVersionPatchManager.h>

#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
    typedef zvVersionPatchManager::PatchInfo PatchInfo;
    typedef PatchInfo::Component Component;

    // One text per class name, as the patch sets share them.
    const char* const A = "A";
    const char* const B = "B";
    const char* const D = "D";

    /// Current class definitions for the patcher, as the reflection would give them.
    class TableWrapper : public zvVersionPatchManager::ClassWrapper
    {
    public:
        struct Member
        {
            const char* name;
            int legacyType;
            const char* typeName;
        };
        struct Current
        {
            int version;
            const char* parent;
            std::vector<Member> members;
        };

        // A class the world already has is returned as it is, whatever its version, so asking
        // twice adds nothing. Otherwise the parent is brought in first, since the new class refers
        // to it by name. An unknown class or parent gives ZV_NULL. A class is in the world only
        // after newClass, so a table whose parents form a circle would recurse without end.
        zvDataClassImpl* wrapClass(zvDataWorld& world, const char* name) override
        {
            if (zvDataClassImpl* found = world.findClass(name))
            {
                return found;
            }
            auto it = m_classes.find(name);
            if (it == m_classes.end())
            {
                return ZV_NULL;
            }
            if (it->second.parent && !wrapClass(world, it->second.parent))
            {
                return ZV_NULL;
            }
            zvDataClass::Cinfo ci;
            ci.name = name;
            ci.version = it->second.version;
            ci.parent = it->second.parent;
            for (const Member& m : it->second.members)
            {
                ci.members.pushBack(
                    {m.name, world.getTypeManager().getTypeFromLegacyCode(m.legacyType, m.typeName), ZV_NULL});
            }
            // Refused a member or its type, the class would be another one.
            for (const zvDataClass::Cinfo::Member& m : ci.members)
            {
                if (m.type == ZV_NULL)
                {
                    return ZV_NULL;
                }
            }
            // A member the heap refused to append is missing from the list, which the loop above
            // cannot notice; comparing the counts catches it.
            return ci.members.getSize() == int(it->second.members.size()) ? world.newClass(ci) : ZV_NULL;
        }

        // The key is the text of the name, so a lookup works whichever string holds it. Tests edit
        // this table between runs to change what counts as the current version.
        std::map<std::string, Current> m_classes;
    };

    /// A built-in registry whose class names are the test's reflected classes.
    class TestBuiltinRegistry : public zvBuiltinTypeRegistry
    {
    public:
        // The names registry starts with the one reference of its creation, which the destructor
        // gives back. Only this registry is provided; the other two getters return ZV_NULL.
        TestBuiltinRegistry() : m_names(new zvDynamicClassNameRegistry("test")) {}
        ~TestBuiltinRegistry() override { m_names->removeReference(); }
        zvTypeInfoRegistry* getTypeInfoRegistry() override { return ZV_NULL; }
        zvDynamicClassNameRegistry* getClassNameRegistry() override { return m_names; }
        zvVtableClassRegistry* getVtableClassRegistry() override { return ZV_NULL; }
        void reinitialize() override {}

        zvDynamicClassNameRegistry* m_names;
    };

    class PatchManagerTest : public ::testing::Test
    {
    protected:
        PatchManagerTest()
            : m_mgr(new zvVersionPatchManager()), m_world(new zvDataWorldDict()), m_builtin(new TestBuiltinRegistry()),
              m_savedBuiltin(zvBuiltinTypeRegistry::getInstancePtr())
        {
            if (m_savedBuiltin)
            {
                m_savedBuiltin->addReference();
            }
            // m_builtin now has two references, one that goes with the installed instance and one
            // that the fixture releases itself. The saved registry got an extra one above for the
            // same reason: it has to survive being replaced until the destructor installs it
            // again.
            m_builtin->addReference();
            zvBuiltinTypeRegistry::replaceInstance(m_builtin);
            // The wrapper is a plain member of the fixture, so its lifetime must not be ended by a
            // reference count.
            m_wrapper.setNotOwned();
        }
        ~PatchManagerTest() override
        {
            // The earlier registry goes back in before the fixture drops its own reference to the
            // test's one. The manager is released in this body as well, while m_patches and the
            // other deques its records live in still exist, because members are destroyed only
            // after the body has run.
            zvBuiltinTypeRegistry::replaceInstance(m_savedBuiltin);
            m_builtin->removeReference();
            if (m_world)
            {
                m_world->removeReference();
            }
            m_mgr->removeReference();
        }

        // Builds a patch record without registering it, which lets a test choose the order of
        // registration later. The record points into the component vector stored in m_components,
        // so the vector is moved there first and the pointer taken afterwards. Without components
        // the pointer is ZV_NULL and the count 0.
        const PatchInfo* patch(const char* oldName, const char* newName, int oldVersion, int newVersion,
                               std::vector<Component> components = {})
        {
            m_components.push_back(std::move(components));
            const std::vector<Component>& c = m_components.back();
            m_patches.push_back(
                {oldName, newName, oldVersion, newVersion, c.empty() ? ZV_NULL : c.data(), int(c.size())});
            return &m_patches.back();
        }
        const PatchInfo* add(const char* oldName, const char* newName, int oldVersion, int newVersion,
                             std::vector<Component> components = {})
        {
            const PatchInfo* p = patch(oldName, newName, oldVersion, newVersion, std::move(components));
            m_mgr->addPatch(p);
            return p;
        }
        // The returned component points at the entry just stored in m_depends, so it can be passed
        // on by value and still be valid when the patches are sorted and applied.
        Component depends(const char* name, int version)
        {
            m_depends.push_back({name, version});
            return {zvVersionPatchManager::PATCH_DEPENDS, &m_depends.back()};
        }
        /// "A1>2" per patch, in the registry's order.
        std::string order() const
        {
            std::string s;
            for (int i = 0; i < m_mgr->getNumPatches(); i++)
            {
                const PatchInfo* p = m_mgr->getPatch(i);
                // The name is written before both versions, so an update reads "A1>A2". A missing
                // old name becomes "+" and a missing new name "-". The constants for added and
                // removed classes are both -1, so a removal of A at version 1 reads "A1>--1" and
                // an addition at version 5 reads "+-1>A5".
                s += std::string(s.empty() ? "" : " ") + (p->oldName ? p->oldName : "+") +
                     std::to_string(p->oldVersion) + ">" + (p->newName ? p->newName : "-") +
                     std::to_string(p->newVersion);
            }
            return s;
        }
        zvDataClass worldClass(const char* name, int version, const char* parent = ZV_NULL)
        {
            zvDataClass::Cinfo ci;
            ci.name = name;
            ci.version = version;
            ci.parent = parent;
            return zvDataClass(m_world->newClass(ci));
        }

        zvVersionPatchManager* m_mgr;
        zvDataWorldDict* m_world;
        TestBuiltinRegistry* m_builtin;
        zvBuiltinTypeRegistry* m_savedBuiltin;
        TableWrapper m_wrapper;
        // These are deques because appending to one leaves the earlier elements where they are. In
        // a vector, growth would move the records and leave the manager, and the records that
        // point to each other, with dangling pointers.
        std::deque<PatchInfo> m_patches;
        std::deque<std::vector<Component>> m_components;
        std::deque<zvVersionPatchManager::DependsPatch> m_depends;
    };
} // namespace

TEST_F(PatchManagerTest, UidsNumberNamesInFirstUseAndForgetThemOnClear)
{
    zvReferencedObject* created = zvVersionPatchManager::create();
    EXPECT_EQ(0, static_cast<zvVersionPatchManager*>(created)->getNumPatches());
    created->removeReference();
    std::string a = "A";
    // The version fills the upper 32 bits and the number of the name the lower 32. A is seen first
    // and gets 0, B gets 1, and A at version 7 is 7 shifted up with 0 below it. Version -1 fills
    // the upper half with ones.
    EXPECT_EQ(0x0000000100000000ull, m_mgr->getUid(a.c_str(), 1));
    EXPECT_EQ(0x0000000100000001ull, m_mgr->getUid("B", 1));
    EXPECT_EQ(0x0000000700000000ull, m_mgr->getUid("A", 7));
    EXPECT_EQ(0xFFFFFFFF00000000ull, m_mgr->getUid("A", -1));
    // Changing the caller's string afterwards shows that the table keeps a copy of the text and
    // not the pointer it was given.
    a = "overwritten";
    EXPECT_STREQ("A", m_mgr->getClassName(0x0000000700000000ull));
    EXPECT_EQ(7, zvVersionPatchManager::getVersion(0x0000000700000000ull));
    EXPECT_EQ(-1, zvVersionPatchManager::getVersion(0xFFFFFFFF00000001ull));

    zvTest::MessageCapture cap;
    // Only the numbers 0 and 1 have been handed out, so number 2 has no name: the lookup returns
    // ZV_NULL with one message.
    EXPECT_EQ(ZV_NULL, m_mgr->getClassName(0x0000000100000002ull));
    EXPECT_EQ(1, cap.countId(0x5E0C0A02));

    m_mgr->clearPatches();
    // Clearing also drops the numbering, so B, now the first name seen, gets the 0 that belonged
    // to A.
    EXPECT_EQ(0x0000000100000000ull, m_mgr->getUid("B", 1));
}

TEST_F(PatchManagerTest, ValidationRefusesTheWrongShapesWithTheirTexts)
{
    struct Row
    {
        const char* oldName;
        const char* newName;
        int oldVersion;
        int newVersion;
        zvUint32 id;
        const char* text;
    };
    // A row with identifier 0 is a valid patch. The added and removed constants are equal, so the
    // source version is looked at first: the second row, with both versions at that value, is
    // reported as a faulty addition. The texts, double spaces included, are compared as they
    // stand.
    const Row rows[] = {
        {A, A, ZV_CLASS_ADDED, 1, 0x21BE641E,
         "false\nFound incorrectly defined patch. Add new class patch (ZV_CLASS_ADDED) has 'source' class name  set "
         "to 'A', but must be ZV_NULL."},
        {ZV_NULL, A, ZV_CLASS_ADDED, ZV_CLASS_REMOVED, 0x66920794,
         "Add new class patch (ZV_CLASS_ADDED) has 'destination' class version set to ZV_CLASS_REMOVED."},
        {ZV_NULL, ZV_NULL, ZV_CLASS_ADDED, 1, 0x60DC0F50,
         "Add new class patch (ZV_CLASS_ADDED) has 'destination' class name set to null."},
        {ZV_NULL, ZV_NULL, 3, ZV_CLASS_REMOVED, 0x7178F8CF,
         "Remove class patch (ZV_CLASS_REMOVED) has 'source' class name set to null."},
        {A, B, 3, ZV_CLASS_REMOVED, 0x69E2D0B3,
         "false\nFound incorrectly defined patch. Remove class patch (ZV_CLASS_REMOVED) has 'destination' class name "
         " set to 'B', but must be ZV_NULL."},
        {ZV_NULL, A, 1, 2, 0x42F53922, "Update class patch has 'source' class name set to ZV_NULL."},
        {ZV_NULL, A, ZV_CLASS_ADDED, 1, 0, ZV_NULL},
        {A, ZV_NULL, 3, ZV_CLASS_REMOVED, 0, ZV_NULL},
        {A, ZV_NULL, 3, 4, 0, ZV_NULL},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.text ? r.text : "valid");
        zvTest::MessageCapture cap;
        // The manager is not cleared between rows and valid patches pile up, so each row is
        // compared with the count just before it.
        const int before = m_mgr->getNumPatches();
        add(r.oldName, r.newName, r.oldVersion, r.newVersion);
        if (r.id)
        {
            EXPECT_EQ(before, m_mgr->getNumPatches());
            EXPECT_EQ(1, cap.countId(r.id));
            EXPECT_EQ(1, cap.count(r.text));
        }
        else
        {
            EXPECT_EQ(before + 1, m_mgr->getNumPatches());
            EXPECT_TRUE(cap.lines().empty()) << cap.text();
        }
    }
}

TEST_F(PatchManagerTest, RemovingByPrefixKeepsRemovalPatchesAndOrderIsComputedAgain)
{
    add(ZV_NULL, "zvxMesh", ZV_CLASS_ADDED, 1);
    add("zvxMeshSection", "zvxMeshSection", 1, 2);
    add("zvxOther", "zvxOther", 1, 2);
    add("zvxMesh", ZV_NULL, 3, ZV_CLASS_REMOVED);
    // The addition of zvxMesh and the update of zvxMeshSection both go, as their new names begin
    // with the prefix. The removal patch has no new name and stays, although its old name matches.
    m_mgr->removePatches("zvxMesh");
    EXPECT_EQ(2, m_mgr->getNumPatches());
    std::string kept = order();
    EXPECT_NE(std::string::npos, kept.find("zvxOther1>zvxOther2"));
    EXPECT_NE(std::string::npos, kept.find("zvxMesh3>-"));

    const zvUint64 uid = m_mgr->getUid("zvxOther", 1);
    // The index by source version exists only after a recompute. Until then a lookup gives -1, and
    // the addPatch at the end of this test makes the computed index invalid again.
    EXPECT_EQ(-1, m_mgr->getPatchIndex(uid));
    ASSERT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
    EXPECT_STREQ("zvxOther", m_mgr->getPatch(m_mgr->getPatchIndex(uid))->oldName);
    add(A, A, 1, 2);
    EXPECT_EQ(-1, m_mgr->getPatchIndex(uid));
}

TEST_F(PatchManagerTest, OrderFollowsVersionChainsDependenciesAndReAddedClasses)
{
    add(A, A, 2, 3);
    add(A, A, 1, 2);
    ASSERT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
    EXPECT_EQ("A1>A2 A2>A3", order());

    // B's patch needs A at exactly version 2, so it has to run after A1>A2 has produced that
    // version and before A2>A3 replaces it.
    add(B, B, 1, 2, {depends(A, 2)});
    ASSERT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
    EXPECT_EQ("A1>A2 B1>B2 A2>A3", order());

    m_mgr->clearPatches();
    // The addition is registered before the removal on purpose. The old class has to go before a
    // new one can take its name, so the sort swaps them.
    add(ZV_NULL, A, ZV_CLASS_ADDED, 5);
    add(A, ZV_NULL, 1, ZV_CLASS_REMOVED);
    ASSERT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
    EXPECT_EQ("A1>--1 +-1>A5", order());

    m_mgr->clearPatches();
    add(ZV_NULL, D, ZV_CLASS_ADDED, 3);
    ASSERT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
    // The index is keyed by the source class and version. A patch that adds a class has no source,
    // so it is ordered but gets no entry.
    EXPECT_EQ(0, m_mgr->m_patchIndexFromUid.getSize());
    m_mgr->clearPatches();
    EXPECT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
}

// Tables of different libraries spell a class name in strings of their own:
// a re-added class still follows the removal of the old one when the two
// names are equal text at different addresses.
TEST_F(PatchManagerTest, ReAddedClassFollowsTheRemovalWhateverStringHoldsTheName)
{
    // Two named arrays are distinct objects with distinct addresses, while equal string literals
    // may share one. The assert below makes sure the test really has two addresses.
    static const char removedName[] = "A";
    static const char addedName[] = "A";
    ASSERT_NE(static_cast<const void*>(removedName), static_cast<const void*>(addedName));
    add(ZV_NULL, addedName, ZV_CLASS_ADDED, 5);
    add(removedName, ZV_NULL, 1, ZV_CLASS_REMOVED);
    ASSERT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
    EXPECT_EQ("A1>--1 +-1>A5", order());
}

TEST_F(PatchManagerTest, DuplicatesAndSurvivingReAddedClassesFail)
{
    {
        zvTest::MessageCapture cap;
        add(ZV_NULL, D, ZV_CLASS_ADDED, 1);
        add(ZV_NULL, D, ZV_CLASS_ADDED, 1);
        EXPECT_EQ(ZV_FAILURE, m_mgr->recomputePatchDependencies());
        EXPECT_EQ(1, cap.countId(0x6B12698F));
        EXPECT_EQ(1, cap.count("false\nFound duplicated patch for new class 'D' (version 1).\nMake sure you register "
                               "the new class patch once with zvVersionPatchManager."));
    }
    m_mgr->clearPatches();
    {
        zvTest::MessageCapture cap;
        add(A, A, 1, 2);
        // Two patches clash when they start from the same class and version, even though they lead
        // to different versions: from A at version 1 there would be two ways on.
        add(A, A, 1, 3);
        EXPECT_EQ(ZV_FAILURE, m_mgr->recomputePatchDependencies());
        EXPECT_EQ(1, cap.countId(0x6A12698E));
        EXPECT_EQ(1, cap.count("Found duplicated patch for class 'A' (version 1).\nMake sure you register the patch "
                               "once with zvVersionPatchManager."));
        // A failed run keeps registration order, and leaves no source index that would pass for computed.
        EXPECT_EQ("A1>A2 A1>A3", order());
        EXPECT_EQ(-1, m_mgr->getPatchIndex(m_mgr->getUid(A, 1)));
    }
    m_mgr->clearPatches();
    {
        zvTest::MessageCapture cap;
        add(A, ZV_NULL, 1, ZV_CLASS_REMOVED);
        // Removing A once and adding it again once is allowed. Here two additions, at versions 5
        // and 6, would both leave a class A behind, and that is the conflict reported.
        add(ZV_NULL, A, ZV_CLASS_ADDED, 5);
        add(ZV_NULL, A, ZV_CLASS_ADDED, 6);
        EXPECT_EQ(ZV_FAILURE, m_mgr->recomputePatchDependencies());
        EXPECT_EQ(1, cap.countId(0x4A21C0FC));
        EXPECT_EQ(1, cap.count("false\nFound conflict in registered patches for class 'A'.\nThe class patch for "
                               "version 5 conflicts with patch for new class version 6."));
    }
}

TEST_F(PatchManagerTest, PatchesDependingOnEachOtherAreReportedOnceAndStillOrdered)
{
    // Each patch wants the other class still at version 1, so whichever runs first breaks the
    // condition of the second. The circle is reported, but it does not make the sort fail, and
    // both patches are indexed.
    add(A, A, 1, 2, {depends(B, 1)});
    add(B, B, 1, 2, {depends(A, 1)});
    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
    EXPECT_EQ(1, cap.countId(0x6171E278));
    EXPECT_EQ(1, cap.count("false\nCircular: A(1)...B(1)...A(1)..."));
    EXPECT_EQ(2, m_mgr->m_patchIndexFromUid.getSize());

    // Choosing the patches for such a world ends: each dependency is followed once.
    m_wrapper.m_classes["A"] = {2, ZV_NULL, {}};
    m_wrapper.m_classes["B"] = {2, ZV_NULL, {}};
    worldClass(A, 1);
    worldClass(B, 1);
    m_mgr->applyPatches(*m_world, &m_wrapper);
    EXPECT_EQ(2, m_world->findClass(A)->getVersion());
    EXPECT_EQ(2, m_world->findClass(B)->getVersion());
}

TEST_F(PatchManagerTest, SeededChainsWithDependenciesAlwaysSortConsistently)
{
    // The fixed seed makes the generator produce the same numbers in each run. The names contain
    // the round number, so no two rounds share a class name.
    std::mt19937 rng(0x5eed93);
    for (int round = 0; round < 60; round++)
    {
        m_mgr->clearPatches();
        const int numClasses = 1 + int(rng() % 6);
        std::vector<std::string> names;
        std::vector<int> steps;
        std::vector<int> sequence; // class of each step, in a schedule all dependencies follow
        for (int c = 0; c < numClasses; c++)
        {
            names.push_back("C" + std::to_string(round) + "_" + std::to_string(c));
            steps.push_back(1 + int(rng() % 5));
            // The class number is entered once per step, so shuffling gives a random interleaving
            // in which the steps of one class still run in version order. With steps {2, 1} the
            // schedule might be 0, 1, 0.
            sequence.insert(sequence.end(), steps.back(), c);
        }
        std::shuffle(sequence.begin(), sequence.end(), rng);

        struct Made
        {
            const PatchInfo* info;
            int cls;
            int from;
            std::vector<std::pair<int, int>> deps;
        };
        std::vector<Made> made;
        std::vector<int> version(numClasses, 0);
        for (int c : sequence)
        {
            // A dependency names the version another class has at this point of the schedule.
            std::vector<Component> comps;
            std::vector<std::pair<int, int>> deps;
            for (int other = 0; other < numClasses; other++)
            {
                if (other != c && rng() % 3 == 0)
                {
                    // Since the version is the one the schedule has reached here, the schedule
                    // itself satisfies the dependencies. No circle can arise, which is why the
                    // sort is expected to stay silent. The list of names is complete by now, so
                    // the text pointers are not moved by growth.
                    comps.push_back(depends(names[other].c_str(), version[other]));
                    deps.push_back({other, version[other]});
                }
            }
            const PatchInfo* p =
                patch(names[c].c_str(), names[c].c_str(), version[c], version[c] + 1, std::move(comps));
            made.push_back({p, c, version[c], deps});
            version[c]++;
        }
        std::vector<const PatchInfo*> shuffled;
        for (const Made& m : made)
        {
            shuffled.push_back(m.info);
        }
        // Registering in a second random order keeps the sort from passing just because the
        // patches arrived in a valid sequence.
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        for (const PatchInfo* p : shuffled)
        {
            m_mgr->addPatch(p);
        }

        zvTest::MessageCapture cap;
        ASSERT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
        std::map<std::pair<int, int>, int> position; // (class, from version) -> place
        auto placeOf = [&position](int cls, int from) { return position.at(std::make_pair(cls, from)); };
        for (const Made& m : made)
        {
            const int at = m_mgr->getPatchIndex(m_mgr->getUid(m.info->oldName, m.info->oldVersion));
            ASSERT_GE(at, 0);
            // The index found through the source version must lead back to the very record that
            // was registered, not to an equal one.
            EXPECT_EQ(m.info, m_mgr->getPatch(at));
            position[{m.cls, m.from}] = at;
        }
        for (const Made& m : made)
        {
            const int at = placeOf(m.cls, m.from);
            // Versions start at 0, so the first step of a class has no predecessor to compare
            // with.
            if (m.from > 0)
            {
                EXPECT_LT(placeOf(m.cls, m.from - 1), at) << "round " << round;
            }
            for (const auto& [other, v] : m.deps)
            {
                // A dependency on version v bounds the patch from both sides. If another class has
                // three steps and is needed at version 2, its step from 1 to 2 has to come earlier
                // and its step from 2 to 3 later. At version 0 there is no earlier step, and at
                // the last version no later one.
                if (v > 0)
                {
                    EXPECT_LT(placeOf(other, v - 1), at) << "round " << round;
                }
                if (v < steps[other])
                {
                    EXPECT_GT(placeOf(other, v), at) << "round " << round;
                }
            }
        }
    }
}

namespace
{
    // A's current definition, reached through the built-in class-name registry.
    struct CurrentA
    {
        zvInt32 m_n;
    };
    constexpr zvClassMember s_currentAMembers[] = {ZV_MEMBER(CurrentA, m_n, INT32, VOID)};
    const zvClass s_currentA("A", ZV_NULL, sizeof(CurrentA), ZV_NULL, 0, ZV_NULL, 0, s_currentAMembers, 1, ZV_NULL,
                             ZV_NULL, 0, 3);

    // The value objects receive for the added member. The patch stores only its address, so it has
    // to live as long as the patch.
    const zvInt64 s_five = 5;
    const zvVersionPatchManager::MemberAddedPatch s_addM = {"m", LEGACY_TYPE_INT, ZV_NULL, 0, &s_five};
    const zvVersionPatchManager::MemberRenamedPatch s_renameMN = {"m", "n"};
    const Component s_addMComponents[] = {{zvVersionPatchManager::PATCH_MEMBER_ADDED, &s_addM}};
    const Component s_renameComponents[] = {{zvVersionPatchManager::PATCH_MEMBER_RENAMED, &s_renameMN}};
    const PatchInfo s_a1to2 = {A, A, 1, 2, s_addMComponents, 1};
    const PatchInfo s_a2to3 = {A, A, 2, 3, s_renameComponents, 1};

    /// A at version 3 in the class-name registry, with the patches 1 to 2 and 2 to 3 (registered last first).
    void registerCurrentAAndItsChain(zvDynamicClassNameRegistry& names, zvVersionPatchManager& mgr)
    {
        names.registerClass(&s_currentA);
        // The later step goes in first, so the chain works only because of the recompute that
        // follows. A fatal assertion here returns from this helper alone, which is why callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE.
        mgr.addPatch(&s_a2to3);
        mgr.addPatch(&s_a1to2);
        ASSERT_EQ(ZV_SUCCESS, mgr.recomputePatchDependencies());
    }

    // Shared by the tests that use recordM, so it has to be cleared before a run whose calls are
    // to be counted.
    std::vector<std::pair<std::string, zvInt64>> s_seen;
    void recordM(zvDataObject& obj)
    {
        s_seen.push_back({obj.getClass().getName(), obj["m"].asInt()});
        // The increment exposes a second visit: an object met again would be recorded with 6
        // instead of 5 and end at 7.
        obj["m"].setInt(obj["m"].asInt() + 1);
    }

    /// A 1 to 2 adds m, runs recordM on every object of A and its subclass B, then renames m to n.
    void addFunctionPatchOfA(zvVersionPatchManager& mgr, TableWrapper& wrapper)
    {
        static const zvVersionPatchManager::FunctionPatch fn = {"A_1_to_2", recordM};
        // The order of the components matters. recordM reads "m", which exists only after the
        // first component has added it and before the third renames it. The records are static
        // because the manager goes on pointing at them after this helper returns.
        static const Component comps[] = {{zvVersionPatchManager::PATCH_MEMBER_ADDED, &s_addM},
                                          {zvVersionPatchManager::PATCH_FUNCTION, &fn},
                                          {zvVersionPatchManager::PATCH_MEMBER_RENAMED, &s_renameMN}};
        static const PatchInfo a1to2 = {A, A, 1, 2, comps, 3};
        mgr.addPatch(&a1to2);
        ASSERT_EQ(ZV_SUCCESS, mgr.recomputePatchDependencies());
        wrapper.m_classes["A"] = {2, ZV_NULL, {{"n", LEGACY_TYPE_INT, ZV_NULL}}};
        // B has no patch of its own and is already current at version 1. It changes only through
        // its parent, so its objects must still get the new member and be passed to the function.
        wrapper.m_classes["B"] = {1, "A", {}};
    }
} // namespace

TEST_F(PatchManagerTest, WorldsAtCurrentVersionsTakeNoPatch)
{
    ASSERT_NO_FATAL_FAILURE(registerCurrentAAndItsChain(*m_builtin->m_names, *m_mgr));
    zvDataClass a = worldClass(A, 3);
    // The stored class has the member of the current definition, so the comparison at version 3
    // finds no difference and the run stays silent.
    m_world->addClassMember(a, "n", m_world->m_typeManager.getTerminalType(zvTypeManager::SUB_TYPE_INT), ZV_NULL);
    zvDataObject obj(m_world->newObject(a, false));
    obj["n"].setInt(8);

    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_SUCCESS, m_mgr->applyPatches(*m_world));
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    EXPECT_EQ(3, a.getVersion());
    EXPECT_EQ(8, obj["n"].asInt());
}

TEST_F(PatchManagerTest, OldVersionsArePatchedThroughTheChainAndCheckedAgainstTheCurrentClass)
{
    ASSERT_NO_FATAL_FAILURE(registerCurrentAAndItsChain(*m_builtin->m_names, *m_mgr));
    zvDataClass a = worldClass(A, 1);
    zvDataObject obj(m_world->newObject(a, false));

    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_SUCCESS, m_mgr->applyPatches(*m_world));
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    EXPECT_EQ(3, a.getVersion());
    EXPECT_EQ(1, a.getNumDeclaredMembers());
    EXPECT_EQ(0, a.getDeclaredMemberIndexByName("n"));
    // The step from 1 to 2 gives the object m with the value 5, and the step from 2 to 3 renames
    // the member. The value has to come through the rename.
    EXPECT_EQ(5, obj["n"].asInt());

    // A stored class that differs from what the patches derive is reported and still patched.
    m_world->removeReference();
    m_world = new zvDataWorldDict();
    zvDataClass stale = worldClass(A, 1);
    // No patch accounts for q. The class derived backwards from the current definition has no
    // members at version 1, so the stored one does not match. That yields a message but not a
    // failure, and the version still reaches 3.
    m_world->addClassMember(stale, "q", m_world->m_typeManager.getTerminalType(zvTypeManager::SUB_TYPE_REAL), ZV_NULL);
    cap.clear();
    EXPECT_EQ(ZV_SUCCESS, m_mgr->applyPatches(*m_world));
    EXPECT_EQ(1, cap.countId(0x265CC0F9));
    EXPECT_EQ(1, cap.count("The class A when run through the patching system does not match the currrent class."));
    EXPECT_EQ(3, stale.getVersion());
}

TEST_F(PatchManagerTest, FunctionsRunOncePerObjectOfTheClassAndSubclassesBetweenTheirComponents)
{
    ASSERT_NO_FATAL_FAILURE(addFunctionPatchOfA(*m_mgr, m_wrapper));
    zvDataClass a = worldClass(A, 1);
    zvDataClass b = worldClass(B, 1, A);
    std::vector<zvDataObject> objects;
    for (const zvDataClass& c : {a, b, b})
    {
        objects.emplace_back(m_world->newObject(c, false));
    }

    s_seen.clear();
    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_SUCCESS, m_mgr->applyPatches(*m_world, &m_wrapper));
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    ASSERT_EQ(3u, s_seen.size());
    // The order in which objects are visited is not part of the contract tested here, so the
    // records are sorted before they are compared.
    std::sort(s_seen.begin(), s_seen.end());
    EXPECT_EQ((std::vector<std::pair<std::string, zvInt64>>{{"A", 5}, {"B", 5}, {"B", 5}}), s_seen);
    for (const zvDataObject& o : objects)
    {
        EXPECT_EQ(6, o["n"].asInt());
        // The only reference left is the one held by the objects vector, so the run has let go of
        // the handles it used.
        EXPECT_EQ(1, o.getImplementation()->getExternalReferenceCount());
    }
}

TEST_F(PatchManagerTest, APatchRunTheHeapRefusesPartOfFailsSaidBeforeItsFunctionsRun)
{
    // The run of the test above under each heap request refused in turn, on a world made beforehand: the world
    // patched whole, every object seen once by the function, or a failure said; never a success with the added
    // member missing or an object the function never saw, nor a function run on a class left part patched.
    ASSERT_NO_FATAL_FAILURE(addFunctionPatchOfA(*m_mgr, m_wrapper));
    std::vector<zvDataObject> objects;
    zvResult result = ZV_FAILURE;
    const int refused = zvTest::underEachRefusal(
        [&]
        {
            // The handles go before the world they belong to. The setup builds a fresh world for
            // each round because the previous run may have patched the old one, wholly or in part.
            objects.clear();
            m_world->removeReference();
            m_world = new zvDataWorldDict();
            zvDataClass a = worldClass(A, 1);
            zvDataClass b = worldClass(B, 1, A);
            for (const zvDataClass& c : {a, b, b})
                objects.emplace_back(m_world->newObject(c, false));
            s_seen.clear();
        },
        [&] { result = m_mgr->applyPatches(*m_world, &m_wrapper); },
        [&](bool wasRefused, const zvTest::MessageCapture& messages)
        {
            if (result != ZV_SUCCESS)
            {
                // A failure is acceptable only if a request was in fact refused; the run without a
                // refusal has to succeed.
                EXPECT_TRUE(wasRefused);
                EXPECT_TRUE(messages.contains("Out of memory")) << messages.text();
                EXPECT_EQ(0, messages.countId(0x3F79DDB0)) << "a registered class said unregistered" << messages.text();
                // Either the function did not run at all or it saw all three objects. One or two
                // would mean that it stopped halfway.
                EXPECT_TRUE(s_seen.empty() || s_seen.size() == 3u) << s_seen.size();
                return;
            }
            EXPECT_EQ(3u, s_seen.size());
            for (const zvDataObject& o : objects)
                EXPECT_EQ(6, o["n"].asInt());
        });
    // Without at least one refused request the checks above would have covered only the ordinary
    // run.
    EXPECT_GT(refused, 0);
    objects.clear();
}

TEST_F(PatchManagerTest, MissingPatchesAndUnknownClassesFail)
{
    m_wrapper.m_classes["A"] = {2, ZV_NULL, {}};
    // The only patch starts at version 7, so nothing leads from the stored version 1 to the
    // current version 2.
    add(A, ZV_NULL, 7, ZV_CLASS_REMOVED);
    ASSERT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
    worldClass(A, 1);
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(ZV_FAILURE, m_mgr->applyPatches(*m_world, &m_wrapper));
        EXPECT_EQ(1, cap.countId(0x3F79DDB1));
        EXPECT_EQ(1, cap.count("Source contains A version 1, but  2 is the current version.\nMake sure required "
                               "patches are registered to update this class."));
    }
    m_world->removeReference();
    m_world = new zvDataWorldDict();
    worldClass("Unknown", 4);
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(ZV_FAILURE, m_mgr->applyPatches(*m_world, &m_wrapper));
        EXPECT_EQ(1, cap.countId(0x3F79DDB0));
        EXPECT_EQ(1, cap.count("Class Unknown is not registered."));
    }
    // Under development: not patched, and nothing to fail on.
    m_world->removeReference();
    m_world = new zvDataWorldDict();
    worldClass("Draft", -3);
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(ZV_SUCCESS, m_mgr->applyPatches(*m_world, &m_wrapper));
        EXPECT_EQ(1, cap.countId(0x34A667CA));
        EXPECT_EQ(1, cap.count("Loading class Draft which is marked as under development (negative version number)."));
        EXPECT_EQ(-3, m_world->findClass("Draft")->getVersion());
    }
    {
        zvTest::MessageCapture cap;
        // The patch is added without another recompute, so the run meets an order that is out of
        // date and reports that.
        add(B, B, 1, 2);
        m_mgr->applyPatches(*m_world, &m_wrapper);
        EXPECT_EQ(1, cap.countId(0x30173B35));
    }
}

TEST_F(PatchManagerTest, AMissingDependencyClassIsCopiedInFromTheCurrentDefinitions)
{
    // The world has no B, but A's patch needs it at version 3. The wrapper has B at just that
    // version, so it can be brought in as it stands, with no patch to run on it.
    add(A, A, 1, 2, {depends(B, 3)});
    ASSERT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
    m_wrapper.m_classes["A"] = {2, ZV_NULL, {}};
    m_wrapper.m_classes["B"] = {3, ZV_NULL, {{"b", LEGACY_TYPE_REAL, ZV_NULL}}};
    zvDataClass a = worldClass(A, 1);
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(ZV_SUCCESS, m_mgr->applyPatches(*m_world, &m_wrapper));
        EXPECT_EQ(0, cap.countId(0x3F79DDB1)) << cap.text();
    }
    ASSERT_NE(ZV_NULL, m_world->findClass(B));
    EXPECT_EQ(3, m_world->findClass(B)->getVersion());
    EXPECT_EQ(0, m_world->findClass(B)->getDeclaredMemberIndexByName("b"));
    EXPECT_EQ(2, a.getVersion());

    m_world->removeReference();
    m_world = new zvDataWorldDict();
    worldClass(A, 1);
    // B is still needed at version 3, but its definition is now at 4 and no patch leads from 3 to
    // 4. The run fails on a class that the world never contained.
    m_wrapper.m_classes["B"].version = 4;
    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_FAILURE, m_mgr->applyPatches(*m_world, &m_wrapper));
    EXPECT_EQ(1, cap.count("Source contains B version 3, but  4 is the current version."));
}

TEST_F(PatchManagerTest, ApplyingEveryPatchFailsOnPresentAddedClassesMissingDependenciesAndMissingClasses)
{
    add(ZV_NULL, A, ZV_CLASS_ADDED, 1);
    ASSERT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
    worldClass(A, 1);
    {
        zvTest::MessageCapture cap;
        // With the last argument false, the registered patches are applied even if the world does
        // not name their classes. The addition of A then meets the A that is already there.
        EXPECT_EQ(ZV_FAILURE, m_mgr->applyPatches(*m_world, ZV_NULL, false));
        EXPECT_EQ(1, cap.countId(0x437782DB));
        EXPECT_EQ(1, cap.count("false\nUnable to apply 'ZV_CLASS_ADDED' patch for class 'A', version 00000001.\nThe "
                               "class 'A' exists in the provided world.\nYou probably should call "
                               "zvVersionPatchManager::applyPatches() with 'usePatchesForWorldClassesOnly' set to "
                               "true."));
    }

    m_mgr->clearPatches();
    add(A, A, 1, 2, {depends(B, 3)});
    ASSERT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(ZV_FAILURE, m_mgr->applyPatches(*m_world, ZV_NULL, false));
        // A plain report: identifier 0 and no source position before the text.
        const std::vector<std::string> lines = cap.lines();
        EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                                   [](const std::string& l) {
                                       // rfind with position 0 can match only at the start of the
                                       // line, so this tests for a prefix.
                                       return l.rfind("Could not find patch dependency B v3 when updating A v1 to A v2",
                                                      0) == 0;
                                   }));
        EXPECT_EQ(1, cap.countId(0x217729AA));
        // The dependency is checked before the class is touched, so A is still at version 1.
        EXPECT_EQ(1, m_world->findClass(A)->getVersion());
    }

    // A patch of a class the world lacks stops before its components run.
    static const zvVersionPatchManager::FunctionPatch fn = {"D_1_to_2", recordM};
    static const Component comps[] = {{zvVersionPatchManager::PATCH_FUNCTION, &fn}};
    static const PatchInfo d1to2 = {D, D, 1, 2, comps, 1};
    m_mgr->clearPatches();
    m_mgr->addPatch(&d1to2);
    ASSERT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
    s_seen.clear();
    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_FAILURE, m_mgr->applyPatches(*m_world, ZV_NULL, false));
    EXPECT_EQ(1, cap.count("worldToUpdate.findClass(className) != ZV_NULL\nCannot find class D"));
    EXPECT_TRUE(s_seen.empty());
}

namespace
{
    // s_inside counts the threads currently in slowPatch, s_overlaps the entries that found
    // another one there, and s_calls the finished calls. They are atomic so that the counts stay
    // right even if the runs did overlap.
    std::atomic<int> s_inside{0};
    std::atomic<int> s_overlaps{0};
    std::atomic<int> s_calls{0};
    zvVersionPatchManager* s_lockedManager = ZV_NULL;
    TableWrapper* s_nestedWrapper = ZV_NULL;

    void slowPatch(zvDataObject& obj)
    {
        // fetch_add returns the value before the addition, so anything but 0 means another call is
        // still inside. The sleep below keeps a call in there long enough for an overlap to show.
        if (s_inside.fetch_add(1) != 0)
        {
            s_overlaps++;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        obj["m"].setInt(1);
        s_calls++;
        s_inside.fetch_sub(1);
    }

    void nestedPatch(zvDataObject&)
    {
        // Patching a second world from inside a patch takes the lock again on this thread.
        zvDataWorldDict* inner = new zvDataWorldDict();
        zvDataClass::Cinfo ci;
        ci.name = "B";
        ci.version = 1;
        inner->newClass(ci);
        // A successful nested run adds 100, so a total of exactly 100 at the end shows one call
        // that succeeded, while a failed inner run would leave 0.
        s_calls += s_lockedManager->applyPatches(*inner, s_nestedWrapper) == ZV_SUCCESS ? 100 : 0;
        inner->removeReference();
    }
} // namespace

TEST_F(PatchManagerTest, PatchRunsOfTwoThreadsNeverOverlapAndNestedRunsDoNotDeadlock)
{
    static const zvVersionPatchManager::FunctionPatch slow = {"A_1_to_2", slowPatch};
    static const Component slowComps[] = {{zvVersionPatchManager::PATCH_MEMBER_ADDED, &s_addM},
                                          {zvVersionPatchManager::PATCH_FUNCTION, &slow}};
    static const PatchInfo a1to2 = {A, A, 1, 2, slowComps, 2};
    static const zvVersionPatchManager::FunctionPatch nested = {"C_1_to_2", nestedPatch};
    static const Component nestedComps[] = {{zvVersionPatchManager::PATCH_FUNCTION, &nested}};
    static const PatchInfo c1to2 = {"C", "C", 1, 2, nestedComps, 1};
    static const PatchInfo b1to2 = {B, B, 1, 2, ZV_NULL, 0};
    m_mgr->addPatch(&a1to2);
    m_mgr->addPatch(&c1to2);
    m_mgr->addPatch(&b1to2);
    ASSERT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
    m_wrapper.m_classes["A"] = {2, ZV_NULL, {{"m", LEGACY_TYPE_INT, ZV_NULL}}};
    m_wrapper.m_classes["B"] = {2, ZV_NULL, {}};
    m_wrapper.m_classes["C"] = {2, ZV_NULL, {}};

    s_inside = 0;
    s_overlaps = 0;
    s_calls = 0;
    auto run = [this](zvResult* result)
    {
        // Each thread sets up its own memory routing before it allocates anything, and being
        // declared first, the router is destroyed last.
        zvTest::ScopedThreadRouter router;
        zvDataWorldDict* w = new zvDataWorldDict();
        zvDataClass::Cinfo ci;
        ci.name = A;
        ci.version = 1;
        zvDataClass a(w->newClass(ci));
        for (int i = 0; i < 20; i++)
        {
            // Twenty objects give each run twenty calls of slowPatch one after another, 40 for the
            // two threads, and so many chances to overlap.
            w->newObject(a, false);
        }
        *result = m_mgr->applyPatches(*w, &m_wrapper);
        w->removeReference();
    };
    zvResult r1 = ZV_FAILURE, r2 = ZV_FAILURE;
    std::thread t1(run, &r1);
    std::thread t2(run, &r2);
    // The results and counters are read only after both threads have been joined; until then the
    // threads may still be writing them.
    t1.join();
    t2.join();
    EXPECT_EQ(ZV_SUCCESS, r1);
    EXPECT_EQ(ZV_SUCCESS, r2);
    EXPECT_EQ(40, s_calls.load());
    EXPECT_EQ(0, s_overlaps.load());

    // Set only now, since nestedPatch is reached through C's patch and the two threads above have
    // worlds with A alone.
    s_lockedManager = m_mgr;
    s_nestedWrapper = &m_wrapper;
    s_calls = 0;
    zvDataClass c = worldClass("C", 1);
    m_world->newObject(c, false);
    EXPECT_EQ(ZV_SUCCESS, m_mgr->applyPatches(*m_world, &m_wrapper));
    EXPECT_EQ(100, s_calls.load());
}

// A world that names only P, whose patch needs H at version 1: the run reaches
// E's added patch through H's and K's later patches, while the H and K it
// derives at version 1 still hold and derive from E. E stays for them: H keeps
// its member of E and K its parent, and the run reports no mismatch.
TEST_F(PatchManagerTest, DerivedClassesKeepTheClassesTheyStillHoldOrDeriveFrom)
{
    const char* const E = "E";
    const char* const H = "H";
    const char* const K = "K";
    const char* const P = "P";
    static const zvVersionPatchManager::MemberAddedPatch s_eA = {"a", LEGACY_TYPE_INT, ZV_NULL, 0, ZV_NULL};
    static const zvVersionPatchManager::MemberAddedPatch s_hX = {"x", LEGACY_TYPE_INT, ZV_NULL, 0, ZV_NULL};
    static const zvVersionPatchManager::MemberAddedPatch s_kY = {"y", LEGACY_TYPE_INT, ZV_NULL, 0, ZV_NULL};
    // Version 0 is an ordinary version here: E is added at 0, and the dependencies of H and K name
    // that version.
    add(ZV_NULL, E, ZV_CLASS_ADDED, 0, {{zvVersionPatchManager::PATCH_MEMBER_ADDED, &s_eA}});
    add(H, H, 1, 2, {{zvVersionPatchManager::PATCH_MEMBER_ADDED, &s_hX}, depends(E, 0)});
    add(K, K, 1, 2, {{zvVersionPatchManager::PATCH_MEMBER_ADDED, &s_kY}, depends(E, 0)});
    add(P, P, 0, 1, {depends(H, 1), depends(K, 1)});
    ASSERT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
    m_wrapper.m_classes[E] = {0, ZV_NULL, {{"a", LEGACY_TYPE_INT, ZV_NULL}}};
    // Taking back the patch from 1 to 2 removes x but leaves e, whose type is E. K likewise loses
    // y but keeps E as its parent. Both version 1 forms therefore need E in place, although only
    // the later patches list it as a dependency.
    m_wrapper.m_classes[H] = {2, ZV_NULL, {{"e", LEGACY_TYPE_STRUCT, E}, {"x", LEGACY_TYPE_INT, ZV_NULL}}};
    m_wrapper.m_classes[K] = {2, E, {{"y", LEGACY_TYPE_INT, ZV_NULL}}};
    m_wrapper.m_classes[P] = {1, ZV_NULL, {}};
    worldClass(P, 0);

    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_SUCCESS, m_mgr->applyPatches(*m_world, &m_wrapper));
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    const zvDataClassImpl* h = m_world->findClass(H);
    const zvDataClassImpl* k = m_world->findClass(K);
    ASSERT_NE(ZV_NULL, h);
    ASSERT_NE(ZV_NULL, k);
    // The world started with P alone. H was brought in at version 1 for P's patch and then taken
    // on to its current version.
    EXPECT_EQ(2, h->getVersion());
    EXPECT_LE(0, h->getDeclaredMemberIndexByName("e"));
    ASSERT_NE(ZV_NULL, k->getParent());
    EXPECT_STREQ(E, k->getParent()->getName());
}

TEST_F(PatchManagerTest, NamesTheHeapRefusesAPlaceInTheTableFailTheOrderAndTheRunAsOutOfMemory)
{
    // Two class names of one length that no other block of a run shares: the copies the table would
    // keep of them are refused, so neither name gets a number of its own. The table takes its copies
    // from the heap it was made under, so each case makes it again under the refusing heap and again
    // after it, while the refusing heap still lives.
    static const char* const P = "PatchedClassWhoseNameCopyIsRefused_1";
    static const char* const Q = "PatchedClassWhoseNameCopyIsRefused_2";
    // The size of one copied name as the heap sees it: the text, its terminating zero and the
    // router's block header. Both names have the same length, so refusing this single size hits
    // both copies and leaves other requests alone.
    const int block = int(std::strlen(P)) + 1 + zvMemoryRouter::BLOCK_HEADER_SIZE;
    struct Row
    {
        const char* what;
        std::vector<PatchInfo> patches;
        zvUint32 falseReport; // what the two classes taken as one would report; 0 for a silent wrong chain
    };
    const std::vector<Row> rows = {
        {"added classes",
         {{ZV_NULL, P, ZV_CLASS_ADDED, 1, ZV_NULL, 0}, {ZV_NULL, Q, ZV_CLASS_ADDED, 1, ZV_NULL, 0}},
         0x6B12698F},
        {"updated classes", {{P, P, 1, 2, ZV_NULL, 0}, {Q, Q, 1, 2, ZV_NULL, 0}}, 0x6A12698E},
        {"a chain through another class", {{Q, B, 2, 3, ZV_NULL, 0}, {A, P, 1, 2, ZV_NULL, 0}}, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), block);
        zvTest::MessageCapture cap;
        {
            zvTest::ScopedHeap scope(refusing);
            m_mgr->clearPatches();
            for (const PatchInfo& p : row.patches)
            {
                // The manager receives the addresses of the entries in rows, so it has to be
                // cleared before rows goes away; the last line of the loop does that.
                m_mgr->addPatch(&p);
            }
            EXPECT_EQ(ZV_FAILURE, m_mgr->recomputePatchDependencies());
            // A failed run keeps registration order.
            EXPECT_EQ(&row.patches[0], m_mgr->getPatch(0));
        }
        // Shows that a request of the computed size really occurred. If the header size or the
        // name copy changed, the test would otherwise run with nothing refused.
        EXPECT_GE(refusing.m_refused, 1);
        EXPECT_EQ(1, cap.countId(0x30173B38)) << cap.text();
        if (row.falseReport)
        {
            EXPECT_EQ(0, cap.countId(row.falseReport)) << cap.text();
        }
        // Given their places, the same classes order cleanly; a chain between them would have put the
        // first patch last.
        m_mgr->clearPatches();
        for (const PatchInfo& p : row.patches)
        {
            m_mgr->addPatch(&p);
        }
        EXPECT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
        EXPECT_EQ(&row.patches[0], m_mgr->getPatch(0));
        m_mgr->clearPatches();
    }

    // A world class whose name is refused a place can be neither checked nor patched: the run fails.
    worldClass(A, 1);
    worldClass(P, 1);
    zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), block);
    zvTest::MessageCapture cap;
    {
        zvTest::ScopedHeap scope(refusing);
        m_mgr->clearPatches();
        ASSERT_NO_FATAL_FAILURE(registerCurrentAAndItsChain(*m_builtin->m_names, *m_mgr));
        EXPECT_EQ(ZV_FAILURE, m_mgr->applyPatches(*m_world));
    }
    // The table made under the refusing heap is replaced here, before that allocator is destroyed
    // at the end of the test.
    m_mgr->clearPatches();
    EXPECT_GE(refusing.m_refused, 1);
    EXPECT_EQ(1, cap.countId(0x30173B38)) << cap.text();
}

TEST_F(PatchManagerTest, AnAddedClassTheHeapRefusesFailsTheRunSaidWithoutAnAssert)
{
    // A's patch needs D, which a patch adds: the forward run makes D in the world. Under each heap request refused
    // in turn, on a world made beforehand, the run succeeds with D there or fails said as out of memory; a D the
    // heap refused is not a patch out of order (an assert).
    add(ZV_NULL, D, ZV_CLASS_ADDED, 1);
    add(A, A, 1, 2, {depends(D, 1)});
    ASSERT_EQ(ZV_SUCCESS, m_mgr->recomputePatchDependencies());
    // Both current definitions agree with the ends of the patches, A at 2 and D at 1, so a run
    // without a refusal has nothing to fail on.
    m_wrapper.m_classes[A] = {2, ZV_NULL, {}};
    m_wrapper.m_classes[D] = {1, ZV_NULL, {}};
    zvResult result = ZV_FAILURE;
    const int refused = zvTest::underEachRefusal(
        [&]
        {
            // The world is replaced for each round, so a D added by the previous run cannot pass
            // for one made by this run.
            m_world->removeReference();
            m_world = new zvDataWorldDict();
            worldClass(A, 1);
        },
        [&] { result = m_mgr->applyPatches(*m_world, &m_wrapper); },
        [&](bool wasRefused, const zvTest::MessageCapture& messages)
        {
            if (result == ZV_SUCCESS)
            {
                // Success has to mean that the addition really happened; a run that skipped it and
                // still moved A on would be caught here.
                EXPECT_NE(ZV_NULL, m_world->findClass(D));
                return;
            }
            EXPECT_TRUE(wasRefused);
            EXPECT_TRUE(messages.contains("Out of memory")) << messages.text();
            EXPECT_EQ(0, messages.countId(0x3F79DDB0)) << "a registered class said unregistered" << messages.text();
        });
    EXPECT_GT(refused, 0);
}
