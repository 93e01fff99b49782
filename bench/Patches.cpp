// Three figures of the version patch catalogue.
//
// Registration: the start-up sequence over the whole catalogue (59
// functions, 1,187 records), emptying the manager first, registering and
// ordering the records, as a program's product-feature start-up runs it.
//
// Motions: 10,000 stored motions of version 0 brought through set 1's motion
// chain with the whole catalogue registered: the saved motion moves to the
// motion base class, the half-precision gravity factor the first step adds
// becomes a real, and the motion type is renumbered.
//
// Nav meshes: 100,000 stored nav meshes of version 13, each with two faces and two
// edges carrying user data, brought through set 10's nav-mesh chain: the
// mesh step copies the faces' and edges' data into the new strided arrays,
// the face and edge steps drop the data. The records are the catalogue's own
// (its AI registration of set 10); the time per mesh covers choosing the
// patches, deriving and comparing the old definitions and running them over
// the meshes and their 400,000 struct elements. Building the world is not
// timed. No peer library does this.

#include <Support/BenchBuiltinRegistry.h>
#include <Support/BenchSupport.h>

#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/zvCompat.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Version/zvVersionPatchManager.h>

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
    const int NUM_MESHES = 100000;
    const int ELEMENTS_PER_ARRAY = 2;

    zvTypeManager::Type* intType(zvDataWorld& world)
    {
        return world.getTypeManager().getTerminalType(zvTypeManager::SUB_TYPE_INT);
    }

    zvTypeManager::Type* structArray(zvDataWorld& world, const char* cls)
    {
        return world.getTypeManager().getTypeFromLegacyCode(LEGACY_TYPE_STRUCT | LEGACY_TYPE_ARRAY, cls);
    }

    /// The current definitions the chain ends at.
    class CurrentClasses : public zvVersionPatchManager::ClassWrapper
    {
    public:
        zvDataClassImpl* wrapClass(zvDataWorld& world, const char* name) override
        {
            if (zvDataClassImpl* found = world.findClass(name))
            {
                return found;
            }
            zvDataClass::Cinfo ci;
            ci.name = name;
            if (std::strcmp(name, "zvaiNavMeshFace") == 0)
            {
                ci.version = 6;
                ci.members.pushBack({"startEdgeIndex", intType(world), ZV_NULL});
            }
            else if (std::strcmp(name, "zvaiNavMeshEdge") == 0)
            {
                ci.version = 8;
                ci.members.pushBack({"a", intType(world), ZV_NULL});
            }
            else if (std::strcmp(name, "zvaiNavMesh") == 0)
            {
                wrapClass(world, "zvaiNavMeshFace");
                wrapClass(world, "zvaiNavMeshEdge");
                zvTypeManager::Type* ints =
                    world.getTypeManager().getTypeFromLegacyCode(LEGACY_TYPE_INT | LEGACY_TYPE_ARRAY, ZV_NULL);
                ci.version = 14;
                ci.members.pushBack({"faces", structArray(world, "zvaiNavMeshFace"), ZV_NULL});
                ci.members.pushBack({"edges", structArray(world, "zvaiNavMeshEdge"), ZV_NULL});
                ci.members.pushBack({"faceData", ints, ZV_NULL});
                ci.members.pushBack({"edgeData", ints, ZV_NULL});
                ci.members.pushBack({"faceDataStriding", intType(world), ZV_NULL});
                ci.members.pushBack({"edgeDataStriding", intType(world), ZV_NULL});
            }
            else
            {
                return ZV_NULL;
            }
            return world.newClass(ci);
        }
    };

    zvDataClass addClass(zvDataWorldDict& world, const char* name, int version,
                         std::initializer_list<std::pair<const char*, zvTypeManager::Type*>> members)
    {
        zvDataClass::Cinfo ci;
        ci.name = name;
        ci.version = version;
        for (const auto& m : members)
        {
            ci.members.pushBack({m.first, m.second, ZV_NULL});
        }
        return zvDataClass(world.newClass(ci));
    }

    zvDataWorldDict* makeWorld()
    {
        zvDataWorldDict* world = new zvDataWorldDict();
        addClass(*world, "zvaiNavMeshFace", 5, {{"startEdgeIndex", intType(*world)}, {"data", intType(*world)}});
        addClass(*world, "zvaiNavMeshEdge", 7,
                 {{"a", intType(*world)}, {"data", intType(*world)}, {"padding", intType(*world)}});
        const zvDataClass mesh = addClass(
            *world, "zvaiNavMesh", 13,
            {{"faces", structArray(*world, "zvaiNavMeshFace")}, {"edges", structArray(*world, "zvaiNavMeshEdge")}});
        for (int i = 0; i < NUM_MESHES; i++)
        {
            const zvDataObject obj(world->newObject(mesh, false));
            for (const char* member : {"faces", "edges"})
            {
                const zvDataArray a = obj[member].asArray();
                a.setSize(ELEMENTS_PER_ARRAY);
                for (int j = 0; j < ELEMENTS_PER_ARRAY; j++)
                {
                    a[j].asObject()["data"].setInt(i + j);
                }
            }
        }
        return world;
    }

    void BM_PatchesNavMeshChainOfSet10(benchmark::State& state)
    {
        BenchEmptyBuiltinRegistry::install();
        zvVersionPatchManager* manager = new zvVersionPatchManager();
        registerAiPatchesSet10(*manager);
        if (manager->recomputePatchDependencies() != ZV_SUCCESS)
        {
            state.SkipWithError("the patches did not order");
        }
        CurrentClasses* current = new CurrentClasses();
        zvInt64 check = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            zvDataWorldDict* world = makeWorld();
            state.ResumeTiming();
            const zvResult result = manager->applyPatches(*world, current);
            state.PauseTiming();
            zvArray<zvDataObjectImpl*> meshes;
            world->findObjectsByExactClass("zvaiNavMesh", meshes);
            if (!meshes.isEmpty())
            {
                const zvDataArray data = zvDataObject(meshes[0])["faceData"].asArray();
                check = meshes.getSize() + data[1].asInt() - data[0].asInt();
            }
            world->removeReference();
            if (result != ZV_SUCCESS || check != NUM_MESHES + 1)
            {
                state.SkipWithError("patching failed");
                break;
            }
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(check);
        current->removeReference();
        manager->removeReference();
        state.SetItemsProcessed(state.iterations() * NUM_MESHES);
    }
} // namespace

namespace
{
    void BM_PatchesRegisterWholeCatalogue(benchmark::State& state)
    {
        zvVersionPatchManager* manager = new zvVersionPatchManager();
        for (auto _ : state)
        {
            if (zvCompatRegisterVersionPatches(*manager, true) != ZV_SUCCESS)
            {
                state.SkipWithError("the catalogue did not order");
                break;
            }
        }
        benchmark::DoNotOptimize(manager->getNumPatches());
        manager->removeReference();
        state.SetItemsProcessed(state.iterations() * 1187);
    }

    const int NUM_MOTIONS = 10000;

    /// The motion classes where set 1's chain ends.
    class CurrentMotionClasses : public zvVersionPatchManager::ClassWrapper
    {
    public:
        zvDataClassImpl* wrapClass(zvDataWorld& world, const char* name) override
        {
            if (zvDataClassImpl* found = world.findClass(name))
            {
                return found;
            }
            zvDataClass::Cinfo ci;
            ci.name = name;
            // The motion classes the first step depends on keep their version.
            if (std::strcmp(name, "zvpMaxSizeMotion") == 0 || std::strcmp(name, "zvpKeyframedRigidMotion") == 0)
            {
                return world.newClass(ci);
            }
            if (std::strcmp(name, "zvpMotion") != 0)
            {
                return ZV_NULL;
            }
            ci.version = 3;
            ci.members.pushBack({"type", intType(world), ZV_NULL});
            ci.members.pushBack({"savedMotion",
                                 world.getTypeManager().getTypeFromLegacyCode(LEGACY_TYPE_OBJECT, "zvpMotion"),
                                 ZV_NULL});
            ci.members.pushBack(
                {"gravityFactor", world.getTypeManager().getTerminalType(zvTypeManager::SUB_TYPE_REAL), ZV_NULL});
            return world.newClass(ci);
        }
    };

    zvDataWorldDict* makeMotionWorld()
    {
        zvDataWorldDict* world = new zvDataWorldDict();
        addClass(*world, "zvpKeyframedRigidMotion", 0, {});
        addClass(*world, "zvpMaxSizeMotion", 0, {});
        const zvDataClass motion = addClass(
            *world, "zvpMotion", 0,
            {{"type", intType(*world)},
             {"savedMotion", world->getTypeManager().getTypeFromLegacyCode(LEGACY_TYPE_OBJECT, "zvpMaxSizeMotion")}});
        for (int i = 0; i < NUM_MOTIONS; i++)
        {
            const zvDataObject obj(world->newObject(motion, false));
            obj["type"].setInt(i % 10);
        }
        return world;
    }

    void BM_PatchesMotionChainOfSet1(benchmark::State& state)
    {
        BenchEmptyBuiltinRegistry::install();
        zvVersionPatchManager* manager = new zvVersionPatchManager();
        if (zvCompatRegisterVersionPatches(*manager, true) != ZV_SUCCESS)
        {
            state.SkipWithError("the catalogue did not order");
        }
        CurrentMotionClasses* current = new CurrentMotionClasses();
        zvInt64 check = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            zvDataWorldDict* world = makeMotionWorld();
            state.ResumeTiming();
            const zvResult result = manager->applyPatches(*world, current);
            state.PauseTiming();
            zvArray<zvDataObjectImpl*> motions;
            world->findObjectsByExactClass("zvpMotion", motions);
            check = motions.getSize();
            // Old type 9 is 7 now, and no other old type becomes 7.
            int sevens = 0;
            for (zvDataObjectImpl* m : motions)
            {
                sevens += zvDataObject(m)["type"].asInt() == 7 ? 1 : 0;
            }
            const bool renumbered = sevens == NUM_MOTIONS / 10;
            world->removeReference();
            if (result != ZV_SUCCESS || check != NUM_MOTIONS || !renumbered)
            {
                state.SkipWithError("patching failed");
                break;
            }
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(check);
        current->removeReference();
        manager->removeReference();
        state.SetItemsProcessed(state.iterations() * NUM_MOTIONS);
    }
} // namespace

BENCHMARK(BM_PatchesRegisterWholeCatalogue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatchesMotionChainOfSet1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatchesNavMeshChainOfSet10)->Unit(benchmark::kMillisecond);

ZV_BENCHMARK_MAIN();
