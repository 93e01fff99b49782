// The whole patch catalogue against the classes the kit registers: a program
// of its own because it links every kit library, so that the class-name
// registry holds every class the libraries reflect.
//
// For every registered class the catalogue patches and every older version
// it passes through, the manager's own backwards run derives that version
// from the current class, and the catalogue then brings it forward again.
// A record transcribed wrongly shows as a derivation assertion, a class that
// comes out different from the current one, or a class the run loses.

#include <Common/Compat/zvCompat.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/TypeManager/zvTypeManager.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
    typedef zvVersionPatchManager::PatchInfo PatchInfo;

    /// The probe class that names the version under test: its one patch
    /// depends on the class at that version, so the manager derives it.
    const char* const PROBE = "zvCompatCatalogueProbe";

    /// The probe comes from the test, every other class from the registry.
    class ProbeWrapper : public zvVersionPatchManager::ClassWrapper
    {
    public:
        explicit ProbeWrapper(zvClassNameRegistry* registry) : m_registry(new zvDefaultClassWrapper(registry))
        {
            setNotOwned();
        }
        ~ProbeWrapper() override { m_registry->removeReference(); }
        zvDataClassImpl* wrapClass(zvDataWorld& world, const char* name) override
        {
            if (std::strcmp(name, PROBE) != 0)
            {
                return m_registry->wrapClass(world, name);
            }
            if (zvDataClassImpl* found = world.findClass(name))
            {
                return found;
            }
            zvDataClass::Cinfo ci;
            ci.name = PROBE;
            ci.version = 1;
            return world.newClass(ci);
        }
        zvDefaultClassWrapper* m_registry;
    };

    /// Classes whose registered record disagrees with where the catalogue
    /// takes them: the catalogue's rows stand as the older releases stored
    /// them, so these are the current records' to settle. A version whose
    /// only problem is one of these classes is listed, not failed.
    const char* const s_recordsBehindTheCatalogue[] = {
        // The catalogue stores the slots' mediators; the kit rebuilds them for
        // the loaded sections and stores none.
        "zvaiStreamingCollectionInstanceInfo"};

    /// Classes the catalogue's older worlds hold that the kit has no record
    /// of yet: a forward run that fails only because it meets them is listed,
    /// not failed.
    const char* const s_classesNotYetRecorded[] = {"zvaiSilhouetteMerger", "zvaiPathFollowingProperties"};

    template <size_t N> bool listed(const char* const (&names)[N], const std::string& name)
    {
        return std::find(std::begin(names), std::end(names), name) != std::end(names);
    }

    bool recordBehind(const std::string& name)
    {
        return listed(s_recordsBehindTheCatalogue, name);
    }

    /// Whether every message of a failed forward run is a class-not-registered
    /// report naming a class the kit has no record of yet.
    bool failsOnlyOnClassesNotYetRecorded(const std::string& problems)
    {
        if (problems.rfind("the forward run fails", 0) != 0)
        {
            return false;
        }
        const std::string marker = "Class ";
        bool any = false;
        for (size_t at = problems.find("\n    "); at != std::string::npos; at = problems.find("\n    ", at + 1))
        {
            const size_t end = problems.find('\n', at + 1);
            const std::string line = problems.substr(at + 5, end == std::string::npos ? end : end - at - 5);
            const size_t name = line.find(marker);
            if (line.find("[0x3F79DDB0]") == std::string::npos || name == std::string::npos)
            {
                return false;
            }
            const size_t nameEnd = line.find(' ', name + marker.size());
            if (!listed(s_classesNotYetRecorded, line.substr(name + marker.size(), nameEnd - name - marker.size())))
            {
                return false;
            }
            any = true;
        }
        return any;
    }

    /// The identifiers a derivation or a forward run must not report.
    const zvUint32 s_derivationIds[] = {0x1A158D75, 0x415EE5A6, 0x415EE5A7, 0x415EE5A8, 0x2EAA1FBB, 0x243646E8,
                                        0x265CC0F9, 0x39EDB60C, 0x13821FCE, 0x3F79DDB0, 0x3F79DDB1};

    /// The versions of the registered classes the catalogue passes through:
    /// every source (name, version) of an update whose chain ends at a class
    /// of the registry.
    std::vector<std::pair<std::string, int>> versionsToCheck(const zvVersionPatchManager& man,
                                                             const zvClassNameRegistry& registry,
                                                             std::set<std::string>& classesOut)
    {
        std::vector<std::pair<std::string, int>> out;
        for (int i = 0; i < man.getNumPatches(); i++)
        {
            const PatchInfo* p = man.getPatch(i);
            if (p->oldVersion == ZV_CLASS_ADDED || p->newVersion == ZV_CLASS_REMOVED ||
                !registry.getClassByName(p->newName))
            {
                continue;
            }
            classesOut.insert(p->newName);
            out.emplace_back(p->oldName, p->oldVersion);
        }
        return out;
    }

    /// The declared members of a class, "name:legacy type" each, sorted.
    std::set<std::string> membersOf(const zvDataClassImpl* c)
    {
        std::set<std::string> out;
        const zvDataClass cls(const_cast<zvDataClassImpl*>(c));
        for (int i = 0; i < cls.getNumDeclaredMembers(); i++)
        {
            zvDataClass::MemberInfo info;
            cls.getDeclaredMemberInfo(i, info);
            if (info.m_type && !info.m_type->isVoid())
            {
                out.insert(std::string(info.m_name) + ":" + info.m_type->asString().cString());
            }
        }
        return out;
    }

    /// What differs between the patched classes of the world and the current
    /// ones; the names of the classes that differ go to differingOut.
    std::string differences(zvDataWorldDict& world, zvClassNameRegistry& registry, std::set<std::string>& differingOut)
    {
        std::string text;
        zvDataWorldDict* current = new zvDataWorldDict();
        zvDefaultClassWrapper* wrapper = new zvDefaultClassWrapper(&registry);
        zvArray<zvDataClassImpl*> classes;
        world.getAllClasses(classes);
        for (const zvDataClassImpl* c : classes)
        {
            const zvDataClassImpl* now = wrapper->wrapClass(*current, c->getName());
            if (!now)
            {
                continue;
            }
            const std::set<std::string> patched = membersOf(c);
            const std::set<std::string> wanted = membersOf(now);
            std::string line;
            for (const std::string& m : patched)
            {
                line += wanted.count(m) ? "" : " +" + m;
            }
            for (const std::string& m : wanted)
            {
                line += patched.count(m) ? "" : " -" + m;
            }
            const char* parent = c->getParent() ? c->getParent()->getName() : "none";
            const char* parentNow = now->getParent() ? now->getParent()->getName() : "none";
            if (std::strcmp(parent, parentNow) != 0)
            {
                line += std::string(" parent ") + parent + " not " + parentNow;
            }
            if (!line.empty())
            {
                text += "\n    " + std::string(c->getName()) + ":" + line;
                differingOut.insert(c->getName());
            }
        }
        wrapper->removeReference();
        current->removeReference();
        return text;
    }

    /// Derives the class at the version, patches it forward and checks the
    /// result against the current class; the text of what went wrong.
    std::string checkVersion(zvVersionPatchManager& man, zvClassNameRegistry& registry, const char* name, int version,
                             std::set<std::string>& differingOut)
    {
        const zvVersionPatchManager::DependsPatch depends = {name, version};
        const PatchInfo::Component components[] = {{zvVersionPatchManager::PATCH_DEPENDS, &depends}};
        const PatchInfo probe = {PROBE, PROBE, 0, 1, components, 1};
        man.addPatch(&probe);
        std::string problems;
        zvTest::MessageCapture cap;
        if (man.recomputePatchDependencies() != ZV_SUCCESS)
        {
            problems = "the catalogue does not order with the probe";
        }
        zvDataWorldDict* world = new zvDataWorldDict();
        {
            zvDataClass::Cinfo ci;
            ci.name = PROBE;
            ci.version = 0;
            world->newClass(ci);
            ProbeWrapper wrapper(&registry);
            if (problems.empty() && man.applyPatches(*world, &wrapper) != ZV_SUCCESS)
            {
                problems = "the forward run fails";
            }
            if (problems.empty() && !world->findClass(name) && !world->findClass(PROBE))
            {
                problems = "the run loses the class";
            }
            // A second run compares every class the first one patched with
            // its current definition.
            if (problems.empty() && man.applyPatches(*world, &wrapper) != ZV_SUCCESS)
            {
                problems = "the patched classes do not load as current";
            }
            if (cap.hasId(0x265CC0F9) || cap.hasId(0x39EDB60C))
            {
                problems += differences(*world, registry, differingOut);
            }
        }
        world->removeReference();
        for (zvUint32 id : s_derivationIds)
        {
            if (cap.hasId(id))
            {
                char buf[32];
                std::snprintf(buf, sizeof(buf), " [0x%08X]", id);
                problems += buf;
            }
        }
        if (!problems.empty())
        {
            // The first line of every message says which class and record.
            for (const std::string& line : cap.lines())
            {
                if (line.find("[0x") != std::string::npos)
                {
                    problems += "\n    " + line.substr(0, 300);
                }
            }
        }
        man.removePatches(PROBE);
        return problems;
    }

    /// Every class the module's static lists hold, in the registries a loader
    /// reads, as the start-up fills them.
    zvClassNameRegistry* moduleRegistry()
    {
        static zvClassNameRegistry* s_registry = []
        {
            zvModuleRegistration::registerModule();
            zvDefaultClassNameRegistry::replaceInstance(new zvDefaultClassNameRegistry());
            zvTypeInfoRegistry::replaceInstance(new zvTypeInfoRegistry(1, 1));
            zvVtableClassRegistry::replaceInstance(new zvVtableClassRegistry());
            zvBuiltinTypeRegistry::replaceInstance(new zvDefaultBuiltinTypeRegistry());
            zvStaticRegistration::fillRegistrySingletons();
            return zvBuiltinTypeRegistry::getInstance().getClassNameRegistry();
        }();
        return s_registry;
    }
} // namespace

TEST(zvCompatCatalogue, EveryRegisteredClassIsAtTheVersionTheCatalogueEndsItAt)
{
    zvVersionPatchManager* man = new zvVersionPatchManager();
    ASSERT_EQ(ZV_SUCCESS, zvCompatRegisterVersionPatches(*man, true));
    zvClassNameRegistry* registry = moduleRegistry();
    ASSERT_NE(ZV_NULL, registry);
    // A chain ends at a version some patch reaches and none starts from.
    std::set<std::pair<std::string, int>> reached;
    std::set<std::pair<std::string, int>> left;
    for (int i = 0; i < man->getNumPatches(); i++)
    {
        const PatchInfo* p = man->getPatch(i);
        if (p->oldVersion != ZV_CLASS_ADDED)
        {
            left.emplace(p->oldName, p->oldVersion);
        }
        if (p->newVersion != ZV_CLASS_REMOVED)
        {
            reached.emplace(p->newName ? p->newName : p->oldName, p->newVersion);
        }
    }
    std::string wrong;
    int checked = 0;
    for (const auto& [name, version] : reached)
    {
        const zvClass* current = left.count({name, version}) ? ZV_NULL : registry->getClassByName(name.c_str());
        if (!current)
        {
            continue;
        }
        checked++;
        if (current->getDescribedVersion() != version)
        {
            wrong += name + ": the catalogue ends at " + std::to_string(version) + ", the record is at " +
                     std::to_string(current->getDescribedVersion()) + "\n";
        }
    }
    EXPECT_LT(20, checked);
    EXPECT_EQ("", wrong);
    man->removeReference();
}

TEST(zvCompatCatalogue, EveryPatchedRegisteredClassComesBackToItsCurrentDefinition)
{
    zvVersionPatchManager* man = new zvVersionPatchManager();
    {
        zvTest::MessageCapture cap;
        ASSERT_EQ(ZV_SUCCESS, zvCompatRegisterVersionPatches(*man, true));
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
    }
    zvClassNameRegistry* registry = moduleRegistry();
    ASSERT_NE(ZV_NULL, registry);
    std::set<std::string> classes;
    const std::vector<std::pair<std::string, int>> versions = versionsToCheck(*man, *registry, classes);
    // The registry grows as libraries reflect more classes; it already holds
    // physics and scene-data classes the catalogue patches.
    EXPECT_LT(20, int(classes.size()));
    std::string failures;
    std::string behind;
    int failed = 0;
    for (const auto& [name, version] : versions)
    {
        std::set<std::string> differing;
        const std::string problems = checkVersion(*man, *registry, name.c_str(), version, differing);
        if (problems.empty())
        {
            continue;
        }
        const bool onlyBehind = (!differing.empty() && std::all_of(differing.begin(), differing.end(), recordBehind) &&
                                 problems.find("the forward run fails") == std::string::npos) ||
                                failsOnlyOnClassesNotYetRecorded(problems);
        (onlyBehind ? behind : failures) += name + " v" + std::to_string(version) + ": " + problems + "\n";
        failed += onlyBehind ? 0 : 1;
    }
    if (!behind.empty())
    {
        std::printf("Versions that meet a current record behind the catalogue:\n%s", behind.c_str());
    }
    EXPECT_EQ(0, failed) << "of " << versions.size() << " versions of " << classes.size() << " classes\n" << failures;
    man->removeReference();
}

namespace
{
    struct OldMember
    {
        const char* name;
        int code;
        const char* cls;
        int tuples;
    };

    struct OldClass
    {
        const char* name;
        int version;
        const char* parent;
        std::vector<OldMember> members;
    };

    constexpr int ARR = LEGACY_TYPE_ARRAY;
    constexpr int TUP = LEGACY_TYPE_TUPLE;

    /// A world of the classes as an older release stored them, with one
    /// object of the last class; classes the catalogue never changed come
    /// from the registry. The reports of patching it forward and of loading
    /// the result against the current classes.
    std::string patchOlderFile(zvClassNameRegistry& registry, std::initializer_list<const char*> unchanged,
                               const std::vector<OldClass>& classes, const char* fillArray)
    {
        zvVersionPatchManager* man = new zvVersionPatchManager();
        zvCompatRegisterVersionPatches(*man, true);
        zvDataWorldDict* world = new zvDataWorldDict();
        zvDefaultClassWrapper* wrapper = new zvDefaultClassWrapper(&registry);
        for (const char* name : unchanged)
        {
            wrapper->wrapClass(*world, name);
        }
        for (const OldClass& c : classes)
        {
            zvDataClass::Cinfo ci;
            ci.name = c.name;
            ci.version = c.version;
            ci.parent = c.parent;
            zvDataClass cls(world->newClass(ci));
            for (const OldMember& m : c.members)
            {
                world->addClassMember(cls, m.name,
                                      world->getTypeManager().getTypeFromLegacyCode(m.code, m.cls, m.tuples), ZV_NULL);
            }
        }
        zvDataObject obj(world->newObject(zvDataClass(world->findClass(classes.back().name)), false));
        obj[fillArray].asArray().setSize(2);
        const zvDataObject::Handle handle = obj.getHandle();
        std::string reports;
        {
            zvTest::MessageCapture cap;
            if (man->applyPatches(*world, wrapper) != ZV_SUCCESS)
            {
                reports += "the forward run fails\n";
            }
            if (man->applyPatches(*world, wrapper) != ZV_SUCCESS)
            {
                reports += "the patched classes do not load as current\n";
            }
            for (const std::string& line : cap.lines())
            {
                reports += line.substr(0, 300) + "\n";
            }
        }
        const zvDataObject patched = world->findObject(handle);
        if (patched.isNull() || patched[fillArray].asArray().getSize() != 2)
        {
            reports += std::string("the object loses its ") + fillArray + "\n";
        }
        wrapper->removeReference();
        world->removeReference();
        man->removeReference();
        return reports;
    }
} // namespace

// Older files as the releases wrote them: every element class at its own
// version beside its holder. They patch forward and load with no report.
TEST(zvCompatCatalogue, OlderFilesOfTheSectionClassesLoadWithoutMismatch)
{
    zvClassNameRegistry* registry = moduleRegistry();
    ASSERT_NE(ZV_NULL, registry);
    EXPECT_EQ(
        "",
        patchOlderFile(
            *registry, {"zvBaseObject", "zvReferencedObject", "zvAabb"},
            {{"zvaiNavVolumeCell",
              0,
              ZV_NULL,
              {{"min", LEGACY_TYPE_INT | TUP, ZV_NULL, 3},
               {"max", LEGACY_TYPE_INT | TUP, ZV_NULL, 3},
               {"numEdges", LEGACY_TYPE_INT, ZV_NULL, 0},
               {"startEdgeIndex", LEGACY_TYPE_INT, ZV_NULL, 0},
               {"data", LEGACY_TYPE_INT, ZV_NULL, 0}}},
             {"zvaiNavVolumeEdge", 0, ZV_NULL, {{"oppositeCell", LEGACY_TYPE_INT, ZV_NULL, 0}}},
             {"zvaiNavVolumeFI", 0, ZV_NULL, {{"a", LEGACY_TYPE_INT, ZV_NULL, 0}, {"b", LEGACY_TYPE_INT, ZV_NULL, 0}}},
             {"zvaiNavVolume",
              0,
              "zvReferencedObject",
              {{"cells", LEGACY_TYPE_STRUCT | ARR, "zvaiNavVolumeCell", 0},
               {"edges", LEGACY_TYPE_STRUCT | ARR, "zvaiNavVolumeEdge", 0},
               {"cellIndices", LEGACY_TYPE_STRUCT | ARR, "zvaiNavVolumeFI", 0},
               {"cellRegions", LEGACY_TYPE_INT | ARR, ZV_NULL, 0},
               {"aabb", LEGACY_TYPE_STRUCT, "zvAabb", 0},
               {"res", LEGACY_TYPE_INT | TUP, ZV_NULL, 3},
               {"inputFilename", LEGACY_TYPE_CSTRING, ZV_NULL, 0}}}},
            "cells"));
    EXPECT_EQ("", patchOlderFile(
                      *registry, {"zvBaseObject", "zvReferencedObject"},
                      {{"zvaiDirectedGraphExplicitCostNode",
                        0,
                        ZV_NULL,
                        {{"edgeStartIndex", LEGACY_TYPE_INT, ZV_NULL, 0}, {"numEdges", LEGACY_TYPE_INT, ZV_NULL, 0}}},
                       {"zvaiDirectedGraphExplicitCostEdge",
                        0,
                        ZV_NULL,
                        {{"cost", LEGACY_TYPE_REAL, ZV_NULL, 0}, {"target", LEGACY_TYPE_INT, ZV_NULL, 0}}},
                       {"zvaiDirectedGraphExplicitCost",
                        0,
                        "zvReferencedObject",
                        {{"positions", LEGACY_TYPE_VEC_4 | ARR, ZV_NULL, 0},
                         {"nodes", LEGACY_TYPE_STRUCT | ARR, "zvaiDirectedGraphExplicitCostNode", 0},
                         {"edges", LEGACY_TYPE_STRUCT | ARR, "zvaiDirectedGraphExplicitCostEdge", 0}}}},
                      "nodes"));
}
