// A loaded world of 100,000 objects of one class brought from version 1 to
// version 4 by three patches: a member added with a default, the member
// renamed, and a function over every object that combines it with a stored
// member. The time per object covers choosing the patches, deriving and
// comparing the old definition and carrying the three patches out; building
// the world is not timed. No peer library does this.

#include <Support/BenchBuiltinRegistry.h>
#include <Support/BenchSupport.h>

#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Version/zvVersionPatchManager.h>

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
    const int NUM_OBJECTS = 100000;
    const char* const CLASS_NAME = "zvBenchPatched";

    typedef zvVersionPatchManager::PatchInfo PatchInfo;

    const zvInt64 s_seven = 7;
    const zvVersionPatchManager::MemberAddedPatch s_add = {"m", LEGACY_TYPE_INT, ZV_NULL, 0, &s_seven};
    const zvVersionPatchManager::MemberRenamedPatch s_rename = {"m", "n"};

    void combine(zvDataObject& obj)
    {
        obj["n"].setInt64(obj["n"].asInt() + obj["x"].asInt());
    }
    const zvVersionPatchManager::FunctionPatch s_function = {"zvBenchPatched_3_to_4", combine};

    const PatchInfo::Component s_addComponents[] = {{zvVersionPatchManager::PATCH_MEMBER_ADDED, &s_add}};
    const PatchInfo::Component s_renameComponents[] = {{zvVersionPatchManager::PATCH_MEMBER_RENAMED, &s_rename}};
    const PatchInfo::Component s_functionComponents[] = {{zvVersionPatchManager::PATCH_FUNCTION, &s_function}};
    const PatchInfo s_patches[] = {
        {CLASS_NAME, CLASS_NAME, 1, 2, s_addComponents, 1},
        {CLASS_NAME, CLASS_NAME, 2, 3, s_renameComponents, 1},
        {CLASS_NAME, CLASS_NAME, 3, 4, s_functionComponents, 1},
    };

    /// The current definition: version 4 with the stored member and the renamed one.
    class CurrentClass : public zvVersionPatchManager::ClassWrapper
    {
    public:
        zvDataClassImpl* wrapClass(zvDataWorld& world, const char* name) override
        {
            if (zvDataClassImpl* found = world.findClass(name))
            {
                return found;
            }
            if (std::strcmp(name, CLASS_NAME) != 0)
            {
                return ZV_NULL;
            }
            zvTypeManager::Type* intType = world.getTypeManager().getTerminalType(zvTypeManager::SUB_TYPE_INT);
            zvDataClass::Cinfo ci;
            ci.name = CLASS_NAME;
            ci.version = 4;
            ci.members.pushBack({"x", intType, ZV_NULL});
            ci.members.pushBack({"n", intType, ZV_NULL});
            return world.newClass(ci);
        }
    };

    zvDataWorldDict* makeWorld()
    {
        zvDataWorldDict* world = new zvDataWorldDict();
        zvDataClass::Cinfo ci;
        ci.name = CLASS_NAME;
        ci.version = 1;
        ci.members.pushBack({"x", world->getTypeManager().getTerminalType(zvTypeManager::SUB_TYPE_INT), ZV_NULL});
        const zvDataClass cls(world->newClass(ci));
        for (int i = 0; i < NUM_OBJECTS; i++)
        {
            const zvDataObject obj(world->newObject(cls, false));
            obj["x"].setInt(i);
        }
        return world;
    }

    void BM_VersionPatchThreePatches(benchmark::State& state)
    {
        BenchEmptyBuiltinRegistry::install();
        zvVersionPatchManager* manager = new zvVersionPatchManager();
        for (const PatchInfo& p : s_patches)
        {
            manager->addPatch(&p);
        }
        if (manager->recomputePatchDependencies() != ZV_SUCCESS)
        {
            state.SkipWithError("the patches did not order");
        }
        CurrentClass* current = new CurrentClass();
        zvInt64 check = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            zvDataWorldDict* world = makeWorld();
            state.ResumeTiming();
            if (manager->applyPatches(*world, current) != ZV_SUCCESS)
            {
                state.SkipWithError("patching failed");
            }
            state.PauseTiming();
            check = world->getContents()["n"].asInt();
            world->removeReference();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(check);
        current->removeReference();
        manager->removeReference();
        state.SetItemsProcessed(state.iterations() * NUM_OBJECTS);
    }
} // namespace

BENCHMARK(BM_VersionPatchThreePatches)->Unit(benchmark::kMillisecond);

ZV_BENCHMARK_MAIN();
