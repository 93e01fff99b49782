// 100,000 stored nav meshes of version 13, each with two faces and two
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

BENCHMARK(BM_PatchesNavMeshChainOfSet10)->Unit(benchmark::kMillisecond);

ZV_BENCHMARK_MAIN();
